// PacketPeer::get_var on a packet of arbitrary bytes: the decoder's error or
// a value, never a read past the packet, and the packet consumed either way.
// A value that decodes goes back out through put_var as one packet. (Whether
// every encoding decodes again is the decode_variant target's check.)

#include "core/io/packet_peer.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Serves one packet at a time; records the last packet put.
struct OnePacketPeer : public PacketPeer {
	mutable const uint8_t *data = nullptr;
	mutable int size = -1; // -1: nothing waiting
	std::string put;

	int get_available_packet_count() const override { return size >= 0 ? 1 : 0; }
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override {
		if (size < 0)
			return ERR_UNAVAILABLE;
		*r_buffer = data;
		r_buffer_size = size;
		size = -1;
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
		put.assign((const char *)p_buffer, (size_t)p_buffer_size);
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 20; }
};

OnePacketPeer *peer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::init();
	peer = memnew(OnePacketPeer);
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		memdelete(peer);
		ObjectTypeDB::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	// A private copy of exactly the input's size, so that any read past the
	// packet lands outside the allocation.
	std::string packet((const char *)p_data, p_size);
	peer->data = (const uint8_t *)packet.data();
	peer->size = (int)p_size;
	Variant v;
	Error err = peer->get_var(v);
	if (peer->get_available_packet_count() != 0) {
		fprintf(stderr, "get_var left the packet waiting\n");
		abort();
	}
	if (err != OK) {
		return 0;
	}
	peer->put.clear();
	if (peer->put_var(v) != OK) {
		return 0; // values nesting past the encoder's depth limit
	}
	if (peer->put.empty() || peer->put.size() % 4) {
		fprintf(stderr, "put_var made a packet that is not whole words\n");
		abort();
	}
	return 0;
}
