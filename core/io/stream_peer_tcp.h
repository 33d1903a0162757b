#ifndef ORVANE_CORE_IO_STREAM_PEER_TCP_H
#define ORVANE_CORE_IO_STREAM_PEER_TCP_H

// StreamPeerTCP: the platform-neutral TCP client stream. It holds no socket:
// the platform installs `_create` at core start-up and makes the objects.
//
// Status: NONE (new, disconnected or closed by the other end) -> connect ->
// CONNECTING (or straight to CONNECTED) -> a status check, read or write
// finds the attempt complete -> CONNECTED, or failed -> ERROR. Any status
// returns to NONE on disconnect; a send or receive failure disconnects.

#include "core/io/ip_address.h"
#include "core/io/stream_peer.h"

class StreamPeerTCP : public StreamPeer {
	OV_CLASS(StreamPeerTCP, StreamPeer);

public:
	enum Status {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

protected:
	// Makes a new, unreferenced platform peer; null until the platform sets it.
	static StreamPeerTCP *(*_create)();
	static void _bind_methods();
	// The scripts' connect: a port outside 1 to 65535 is refused.
	Error _connect(const IP_Address &p_host, int p_port);

public:
	// Starts a connection without waiting for it. OK: CONNECTING or
	// CONNECTED. The address 0.0.0.0 is refused with ERR_INVALID_PARAMETER.
	virtual Error connect(const IP_Address &p_host, uint16_t p_port) = 0;
	virtual bool is_connected() const = 0;
	// While connecting, first checks the attempt once without waiting.
	virtual Status get_status() const = 0;
	virtual void disconnect() = 0;
	virtual IP_Address get_connected_host() const = 0;
	virtual uint16_t get_connected_port() const = 0;
	// True sends small writes at once; only for a connected peer.
	virtual void set_nodelay(bool p_enabled) = 0;
	// The longest a waiting read or write (get_data, put_data) waits for the
	// peer without progress, in milliseconds; 0 (the default) waits as long
	// as it takes. Past it the operation fails and the peer is disconnected:
	// a caller on the main loop cannot be held by a peer that stopped
	// reading or sending.
	virtual void set_wait_limit_msec(int p_msec) = 0;

	// A new platform peer, or null when no factory is installed.
	static StreamPeerTCP *create();
	static Ref<StreamPeerTCP> create_ref();

	StreamPeerTCP() {}
};

#endif // ORVANE_CORE_IO_STREAM_PEER_TCP_H
