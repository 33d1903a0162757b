// One datagram out and back in over loopback: the UDP peer (put_packet, then
// get_packet through its receive queue) beside plain sendto/recvfrom on two
// sockets. The ratio is the cost of the queue and the peer's bookkeeping.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "drivers/unix/packet_peer_udp_posix.h"
#include "tests/drivers/unix/net_test_util.h"

namespace {

// Runs both peers on one thread, sending one datagram and polling until it is received before the
// next is sent, so the iterations don't overlap.
void BM_PacketPeerUDP_RoundTrip(benchmark::State &state) {
	const int size = (int)state.range(0);
	Ref<PacketPeerUDP> receiver = PacketPeerUDP::create_ref();
	Ref<PacketPeerUDP> sender = PacketPeerUDP::create_ref();
	int port = net_test_listen_on_free_port(SOCK_DGRAM, [&](int p_port) { return receiver->listen(p_port); });
	if (port == 0) {
		state.SkipWithError("listen failed");
		return;
	}
	// The destination is set once, outside the timed loop; every put_packet below relies on it.
	sender->set_send_address(IP_Address(127, 0, 0, 1), port);
	std::string payload((size_t)size, 'p');
	for (auto _ : state) {
		sender->put_packet((const uint8_t *)payload.data(), size);
		const uint8_t *buf = nullptr;
		int len = 0;
		while (receiver->get_packet(&buf, len) != OK) {
		}
		benchmark::DoNotOptimize(buf);
	}
	// Payload bytes count once per iteration, although each datagram is both sent and received:
	// 1000 iterations at 1024 give 1024000 bytes.
	state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PacketPeerUDP_RoundTrip)->Arg(64)->Arg(1024);

void BM_RawSendtoRecvfrom_RoundTrip(benchmark::State &state) {
	const int size = (int)state.range(0);
	int rx = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	int tx = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t alen = sizeof(addr);
	// The port is still zero from the memset, so bind lets the system pick a free one. getsockname
	// then writes it into addr, which sendto uses as its destination.
	if (::bind(rx, (struct sockaddr *)&addr, sizeof(addr)) != 0 || ::getsockname(rx, (struct sockaddr *)&addr, &alen) != 0) {
		state.SkipWithError("bind failed");
		return;
	}
	std::string payload((size_t)size, 'p');
	// 65536 bytes exceed the largest UDP payload, so no datagram is truncated.
	static uint8_t buffer[65536];
	for (auto _ : state) {
		::sendto(tx, payload.data(), (size_t)size, 0, (struct sockaddr *)&addr, sizeof(addr));
		struct sockaddr_in from;
		// recvfrom overwrites the length with the address size, so it starts afresh each
		// iteration.
		socklen_t from_len = sizeof(from);
		ssize_t got;
		// MSG_DONTWAIT returns -1 at once while nothing has arrived, so this loop polls as the
		// peer's does instead of sleeping in the kernel.
		while ((got = ::recvfrom(rx, buffer, sizeof(buffer), MSG_DONTWAIT, (struct sockaddr *)&from, &from_len)) < 0) {
		}
		benchmark::DoNotOptimize(got);
	}
	state.SetBytesProcessed(state.iterations() * size);
	::close(rx);
	::close(tx);
}
BENCHMARK(BM_RawSendtoRecvfrom_RoundTrip)->Arg(64)->Arg(1024);

} // namespace
