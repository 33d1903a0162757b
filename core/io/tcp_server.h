#ifndef ORVANE_CORE_IO_TCP_SERVER_H
#define ORVANE_CORE_IO_TCP_SERVER_H

// TCP_Server: the platform-neutral listening socket. Like StreamPeerTCP it
// holds no socket; the platform installs `_create`. Each accepted connection
// comes out as a StreamPeerTCP that lives on independently of the server.

#include "core/io/stream_peer_tcp.h"

class TCP_Server : public Reference {
	OV_CLASS(TCP_Server, Reference);

protected:
	static TCP_Server *(*_create)();
	static void _bind_methods();

	// Script form of listen: an empty array passes no host list.
	Error _listen(int p_port, const DVector<String> &p_accepted_hosts = DVector<String>());

public:
	// Opens a listening socket on every local address at the port, replacing
	// one already open. p_accepted_hosts: dotted addresses allowed to
	// connect, null (or empty) for any.
	virtual Error listen(uint16_t p_port, const List<String> *p_accepted_hosts = nullptr) = 0;
	// Whether a connection waits, tested without waiting.
	virtual bool is_connection_available() const = 0;
	// Accepts one waiting connection; a null reference when none waits.
	virtual Ref<StreamPeerTCP> take_connection() = 0;
	virtual void stop() = 0;

	static TCP_Server *create();
	static Ref<TCP_Server> create_ref();

	TCP_Server() {}
};

#endif // ORVANE_CORE_IO_TCP_SERVER_H
