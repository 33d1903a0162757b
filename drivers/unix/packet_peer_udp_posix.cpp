#include "drivers/unix/packet_peer_udp_posix.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/os/memory.h"

static_assert(PacketPeerUDPPosix::HEADER_SIZE == 3 * sizeof(uint32_t), "address, port and length words");

PacketPeerUDP *PacketPeerUDPPosix::_create() {
	return memnew(PacketPeerUDPPosix);
}

void PacketPeerUDPPosix::make_default() {
	PacketPeerUDP::_create = PacketPeerUDPPosix::_create;
}

int PacketPeerUDPPosix::_get_socket() const {
	if (sockfd != -1) {
		return sockfd;
	}
	sockfd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	CHECK_COND_V(sockfd == -1, -1);
	return sockfd;
}

bool PacketPeerUDPPosix::_resize_ring(int p_size) const {
	if (p_size < 0 || p_size >= (1 << ByteRing::MAX_POWER)) {
		return false;
	}
	// One more than the index of the highest set bit: 2^power > p_size.
	int power = 0;
	while (power < 31 && ((uint32_t)p_size >> power) != 0) {
		power++;
	}
	return rb.resize(power);
}

bool PacketPeerUDPPosix::_queue_packet(const IP_Address &p_from, int p_port, const uint8_t *p_data, int p_len) const {
	if (p_len < 0 || (int64_t)rb.space_left() < (int64_t)HEADER_SIZE + p_len) {
		return false;
	}
	uint8_t header[HEADER_SIZE];
	uint32_t port = (uint32_t)p_port;
	uint32_t len = (uint32_t)p_len;
	memcpy(header, &p_from.host, 4);
	memcpy(header + 4, &port, 4);
	memcpy(header + 8, &len, 4);
	rb.write(header, HEADER_SIZE);
	rb.write(p_data, p_len);
	queue_count++;
	return true;
}

Error PacketPeerUDPPosix::_take_packet(const uint8_t **r_buffer, int &r_len) const {
	r_len = 0;
	if (queue_count <= 0) {
		return ERR_UNAVAILABLE;
	}
	uint8_t header[HEADER_SIZE];
	uint32_t port = 0;
	uint32_t len = 0;
	if (rb.peek(header, 0, HEADER_SIZE)) {
		memcpy(&port, header + 4, 4);
		memcpy(&len, header + 8, 4);
	}
	if (rb.data_left() < HEADER_SIZE || len > PACKET_BUFFER_SIZE || (int64_t)len > (int64_t)rb.data_left() - HEADER_SIZE) {
		// Cannot happen while the ring only ever holds whole packets written
		// by _queue_packet; refuse rather than read past what it holds.
		rb.clear();
		queue_count = 0;
		PRINT_ERROR("Received packet queue is inconsistent: dropped.");
		return ERR_FILE_CORRUPT;
	}
	rb.read(nullptr, HEADER_SIZE);
	rb.read(packet_buffer, (int)len);
	memcpy(&packet_ip.host, header, 4);
	packet_port = (int)port;
	queue_count--;
	*r_buffer = packet_buffer;
	r_len = (int)len;
	return OK;
}

Error PacketPeerUDPPosix::_poll(bool p_wait) const {
	if (sockfd == -1) {
		const_cast<PacketPeerUDPPosix *>(this)->close();
		return FAILED;
	}

	bool block = p_wait;
	while (true) {
		int space = rb.space_left();
		if (space <= HEADER_SIZE) {
			// No room for a header and one byte: a receive now would cut the
			// next datagram to nothing. It stays in the socket.
			return OK;
		}
		int limit = space - HEADER_SIZE;
		if (limit > PACKET_BUFFER_SIZE) {
			limit = PACKET_BUFFER_SIZE;
		}

		struct sockaddr_in from;
		socklen_t from_len = sizeof(from);
		memset(&from, 0, sizeof(from));
		ssize_t ret = ::recvfrom(sockfd, recv_buffer, (size_t)limit, block ? 0 : MSG_DONTWAIT, (struct sockaddr *)&from, &from_len);
		if (ret < 0) {
			if (errno == EINTR) {
				continue;
			}
			if (errno == EAGAIN || errno == EWOULDBLOCK) {
				return OK;
			}
			const_cast<PacketPeerUDPPosix *>(this)->close();
			return FAILED;
		}
		block = false;
		// An empty datagram (ret 0) is a packet like any other: UDP has no
		// closing. recvfrom never returns more than the limit; check anyway.
		if (ret > limit) {
			ret = limit;
		}
		IP_Address ip;
		if (from_len >= sizeof(struct sockaddr_in) && from.sin_family == AF_INET) {
			memcpy(&ip.host, &from.sin_addr, 4);
		}
		_queue_packet(ip, ntohs(from.sin_port), recv_buffer, (int)ret);
	}
}

int PacketPeerUDPPosix::get_available_packet_count() const {
	if (_poll(false) != OK) {
		return 0;
	}
	return queue_count;
}

Error PacketPeerUDPPosix::get_packet(const uint8_t **r_buffer, int &r_buffer_size) const {
	Error err = _poll(false);
	if (err != OK) {
		return err;
	}
	return _take_packet(r_buffer, r_buffer_size);
}

Error PacketPeerUDPPosix::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	CHECK_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && !p_buffer), ERR_INVALID_PARAMETER);
	int sock = _get_socket();
	CHECK_COND_V(sock == -1, FAILED);

	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)peer_port);
	memcpy(&addr.sin_addr, &peer_addr.host, 4);

	errno = 0;
	ssize_t err;
	while ((err = ::sendto(sock, p_buffer, (size_t)p_buffer_size, 0, (struct sockaddr *)&addr, sizeof(addr))) != p_buffer_size) {
		if (err < 0 && (errno == EAGAIN || errno == EINTR)) {
			continue;
		}
		return FAILED;
	}
	return OK;
}

int PacketPeerUDPPosix::get_max_packet_size() const {
	return 512;
}

Error PacketPeerUDPPosix::listen(int p_port, int p_recv_buffer_size) {
	ERR_PORT_OUT_OF_RANGE_V(p_port, 0, "UDP listen", ERR_INVALID_PARAMETER);
	close();
	CHECK_COND_V(p_recv_buffer_size < 0 || p_recv_buffer_size >= (1 << ByteRing::MAX_POWER), ERR_INVALID_PARAMETER);

	int sock = _get_socket();
	if (sock == -1) {
		return ERR_CANT_CREATE;
	}

	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)p_port);
	addr.sin_addr.s_addr = INADDR_ANY;
	if (::bind(sock, (struct sockaddr *)&addr, sizeof(addr)) == -1) {
		close();
		return ERR_UNAVAILABLE;
	}
	printf("UDP Connection listening on port %i  bufsize %i \n", p_port, p_recv_buffer_size);
	if (!_resize_ring(p_recv_buffer_size)) {
		close();
		return ERR_OUT_OF_MEMORY;
	}
	return OK;
}

void PacketPeerUDPPosix::close() {
	if (sockfd != -1) {
		::close(sockfd);
	}
	sockfd = -1;
	rb.clear();
	rb.resize(CLOSED_RING_POWER);
	queue_count = 0;
}

Error PacketPeerUDPPosix::wait() {
	return _poll(true);
}

bool PacketPeerUDPPosix::is_listening() const {
	return sockfd != -1;
}

IP_Address PacketPeerUDPPosix::get_packet_address() const {
	return packet_ip;
}

int PacketPeerUDPPosix::get_packet_port() const {
	return packet_port;
}

void PacketPeerUDPPosix::set_send_address(const IP_Address &p_address, int p_port) {
	// A refused port keeps the address set before.
	ERR_PORT_OUT_OF_RANGE_V(p_port, 1, "UDP send address", );
	peer_addr = p_address;
	peer_port = p_port;
}

PacketPeerUDPPosix::PacketPeerUDPPosix() {
	// The closed state: a peer that only sends still receives the replies.
	rb.resize(CLOSED_RING_POWER);
}

PacketPeerUDPPosix::~PacketPeerUDPPosix() {
	close();
}
