#ifndef ORVANE_DRIVERS_UNIX_PACKET_PEER_UDP_POSIX_H
#define ORVANE_DRIVERS_UNIX_PACKET_PEER_UDP_POSIX_H

// PacketPeerUDPPosix: an IPv4 datagram socket with a queue of received
// packets in one byte ring, so that polling allocates nothing.
//
// Each queued packet is a 12-byte header followed by its payload:
//
//   offset size  content
//   0      4     source IPv4 address, the four bytes as received
//   4      4     source port, 32-bit, host byte order
//   8      4     payload length in bytes, 32-bit, host byte order
//   12     len   payload (0 bytes for an empty datagram)
//
// `queue_count` counts the packets in the ring. A datagram is received only
// when the ring has room for a header and at least one payload byte, and is
// cut to that room (and to the 65536-byte receive buffer); a ring without
// that room leaves the datagrams waiting in the socket.

#include "core/byte_ring.h"
#include "core/io/packet_peer_udp.h"

class PacketPeerUDPPosix : public PacketPeerUDP {
	OV_CLASS(PacketPeerUDPPosix, PacketPeerUDP);

public:
	enum {
		PACKET_BUFFER_SIZE = 65536,
		HEADER_SIZE = 12,
		// The ring of a closed peer: 256 bytes.
		CLOSED_RING_POWER = 8,
	};

private:
	mutable ByteRing rb;
	mutable uint8_t recv_buffer[PACKET_BUFFER_SIZE];
	mutable uint8_t packet_buffer[PACKET_BUFFER_SIZE];
	mutable IP_Address packet_ip;
	mutable int packet_port = 0;
	mutable int queue_count = 0;
	mutable int sockfd = -1; // -1 when none
	IP_Address peer_addr; // destination of put_packet
	int peer_port = 0;

	static PacketPeerUDP *_create();
	int _get_socket() const;

protected:
	// Receives every datagram waiting (the first one waiting for it when
	// p_wait) into the queue. FAILED, with the peer closed, on a socket
	// error or when there is no socket.
	virtual Error _poll(bool p_wait) const;
	// Appends one packet to the queue; false when the ring lacks room for
	// its header and payload.
	bool _queue_packet(const IP_Address &p_from, int p_port, const uint8_t *p_data, int p_len) const;
	// Takes the oldest queued packet into packet_buffer (handed out in
	// r_buffer). Every length read back from the ring is checked against
	// what it holds; a queue that does not add up is dropped with
	// ERR_FILE_CORRUPT.
	Error _take_packet(const uint8_t **r_buffer, int &r_len) const;
	// Sizes the ring for a receive buffer of p_size bytes: the smallest
	// power of two strictly greater than it. False beyond 2^30 bytes.
	bool _resize_ring(int p_size) const;

public:
	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;

	Error listen(int p_port, int p_recv_buffer_size = 65536) override;
	void close() override;
	Error wait() override;
	bool is_listening() const override;
	IP_Address get_packet_address() const override;
	int get_packet_port() const override;
	void set_send_address(const IP_Address &p_address, int p_port) override;

	static void make_default();

	PacketPeerUDPPosix();
	~PacketPeerUDPPosix();
};

#endif // ORVANE_DRIVERS_UNIX_PACKET_PEER_UDP_POSIX_H
