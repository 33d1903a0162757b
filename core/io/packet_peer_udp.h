#ifndef ORVANE_CORE_IO_PACKET_PEER_UDP_H
#define ORVANE_CORE_IO_PACKET_PEER_UDP_H

// PacketPeerUDP: the platform-neutral UDP socket as a PacketPeer, one
// datagram per packet. It listens on a port and queues what arrives with
// each sender's address and port; it sends to a destination set beforehand.
// The socket, the queue, the destination and the last sender belong to the
// platform object made through `_create`.

#include "core/io/ip_address.h"
#include "core/io/packet_peer.h"

class PacketPeerUDP : public PacketPeer {
	OV_CLASS(PacketPeerUDP, PacketPeer);

protected:
	static PacketPeerUDP *(*_create)();
	static void _bind_methods();

	String _get_packet_ip() const;
	// The four bytes of the sender's address read as one little-endian word.
	int _get_packet_address() const;

public:
	// A dotted address is used as it is (0.0.0.0 included); any other text
	// is resolved through IP. A name that does not resolve returns
	// ERR_CANT_RESOLVE and keeps the old destination.
	virtual Error _set_send_address(const String &p_address, int p_port);

	// Opens the socket on every local address at the port (closing any
	// socket open before) and sizes the receive queue from p_recv_buffer_size.
	virtual Error listen(int p_port, int p_recv_buffer_size = 65536) = 0;
	// Closes the socket and drops every queued datagram.
	virtual void close() = 0;
	// Blocks until a datagram waits in the system, then queues all waiting.
	virtual Error wait() = 0;
	virtual bool is_listening() const = 0;
	// Sender of the last packet taken; 0.0.0.0 and 0 before any.
	virtual IP_Address get_packet_address() const = 0;
	virtual int get_packet_port() const = 0;
	virtual void set_send_address(const IP_Address &p_address, int p_port) = 0;

	static PacketPeerUDP *create();
	static Ref<PacketPeerUDP> create_ref();

	PacketPeerUDP() {}
};

#endif // ORVANE_CORE_IO_PACKET_PEER_UDP_H
