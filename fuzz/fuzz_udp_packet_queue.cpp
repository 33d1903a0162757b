// The receive queue of the UDP peer: datagrams of any length and source go
// into the byte ring as header + payload, and come out again through the
// header parser. Fed directly rather than through a loopback socket: the
// socket adds only the system call in front of the same queueing code, and
// a socket per input would make each run a thousand times slower.
//
// Input: byte 0 picks the receive buffer size (so the ring's size, from 1
// byte to 128 KiB); then a list of operations. Operation byte even: queue a
// datagram whose length is the next two bytes (capped by what is left of the
// input) from an address and port made of the following bytes. Odd: take a
// packet. Every packet taken must equal the oldest queued one that fitted,
// byte for byte, with its source; a datagram that did not fit is refused
// without touching the queue.

#include "drivers/unix/packet_peer_udp_posix.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

struct FuzzUDPPeer : public PacketPeerUDPPosix {
	using PacketPeerUDPPosix::_queue_packet;
	using PacketPeerUDPPosix::_resize_ring;
	using PacketPeerUDPPosix::_take_packet;
};

struct Queued {
	uint32_t host;
	int port;
	std::string data;
};

FuzzUDPPeer *peer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::init();
	peer = memnew(FuzzUDPPeer);
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		memdelete(peer);
		ObjectTypeDB::cleanup();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	peer->close();
	static const int sizes[] = { 0, 1, 12, 13, 64, 100, 128, 300, 1024, 4096, 65536, 70000 };
	int buffer_size = sizes[p_data[0] % (sizeof(sizes) / sizeof(sizes[0]))];
	if (!peer->_resize_ring(buffer_size)) {
		abort();
	}

	std::deque<Queued> model;
	size_t pos = 1;
	while (pos < p_size) {
		uint8_t op = p_data[pos++];
		if ((op & 1) == 0) {
			size_t len = 0;
			if (pos + 2 <= p_size) {
				len = p_data[pos] | (p_data[pos + 1] << 8);
				pos += 2;
			}
			uint32_t host = 0;
			int port = op >> 1;
			for (int i = 0; i < 4 && pos < p_size; i++) {
				host = (host << 8) | p_data[pos++];
			}
			if (len > p_size - pos) {
				len = p_size - pos;
			}
			IP_Address ip;
			ip.host = host;
			bool fits = peer->_queue_packet(ip, port, p_data + pos, (int)len);
			if (fits) {
				model.push_back({ host, port, std::string((const char *)p_data + pos, len) });
			}
			pos += len;
		} else {
			const uint8_t *buf = nullptr;
			int len = -1;
			Error err = peer->_take_packet(&buf, len);
			if (model.empty()) {
				if (err != ERR_UNAVAILABLE) {
					fprintf(stderr, "a packet came out of an empty queue\n");
					abort();
				}
				continue;
			}
			Queued expected = model.front();
			model.pop_front();
			if (err != OK || len != (int)expected.data.size() || (len > 0 && memcmp(buf, expected.data.data(), (size_t)len) != 0) || peer->get_packet_address().host != expected.host || peer->get_packet_port() != expected.port) {
				fprintf(stderr, "queued packet came out changed\n");
				abort();
			}
		}
	}
	return 0;
}
