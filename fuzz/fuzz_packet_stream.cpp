// PacketPeerStream framing against a model. The input's first byte picks
// the largest read the stream hands out (1..256); the rest is the byte
// stream. The ring is 256 bytes, so frames wrap and some are too long. The
// model walks the same bytes as plain frames: every frame of at most 252
// payload bytes that is wholly there comes out in order, byte for byte, and
// the first longer frame stops delivery for good.

#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FeedStream : public StreamPeer {
	std::string incoming;
	size_t pos = 0;
	int chunk = 1;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		int n = std::min({ p_bytes, chunk, (int)(incoming.size() - pos) });
		if (n > 0)
			memcpy(p_buffer, incoming.data() + pos, (size_t)n);
		pos += (size_t)std::max(n, 0);
		r_received = std::max(n, 0);
		return OK;
	}
};

void fail(const char *p_what) {
	fprintf(stderr, "%s\n", p_what);
	abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::init();
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 8192)
		return 0;
	const int ring = 256;
	std::string bytes((const char *)p_data + 1, p_size - 1);

	std::vector<std::string> expected;
	for (size_t at = 0; at + 4 <= bytes.size();) {
		uint32_t len = decode_uint32((const uint8_t *)bytes.data() + at);
		if ((uint64_t)len + 4 > (uint64_t)ring || at + 4 + len > bytes.size())
			break;
		expected.push_back(bytes.substr(at + 4, len));
		at += 4 + len;
	}

	Ref<FeedStream> stream(memnew(FeedStream));
	stream->incoming = bytes;
	stream->chunk = 1 + p_data[0];
	Ref<PacketPeerStream> pps(memnew(PacketPeerStream));
	pps->set_input_buffer_max_size(ring - 5);
	if (pps->get_max_packet_size() != ring)
		fail("unexpected ring size");
	pps->set_stream_peer(stream);

	size_t got = 0;
	// Each round reads at least one byte or serves a packet while anything
	// is left to do, so the bound is never reached by a working stream.
	for (size_t round = 0; round < 2 * bytes.size() + 8; round++) {
		size_t read_before = stream->pos, got_before = got;
		int count = pps->get_available_packet_count();
		if (count < 0 || (size_t)count > expected.size() - got)
			fail("count beyond the model");
		const uint8_t *buf = nullptr;
		int size = -1;
		if (pps->get_packet(&buf, size) == OK) {
			if (got >= expected.size())
				fail("packet the model does not have");
			if (std::string((const char *)buf, (size_t)size) != expected[got])
				fail("packet differs from the model");
			got++;
		} else if (count != 0) {
			fail("counted a packet that get_packet refused");
		}
		if (stream->pos == read_before && got == got_before)
			break; // stalled: drained, or blocked by a frame that never fits
	}
	if (got != expected.size())
		fail("a whole frame was not delivered");
	return 0;
}
