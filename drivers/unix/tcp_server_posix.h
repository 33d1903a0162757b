#ifndef ORVANE_DRIVERS_UNIX_TCP_SERVER_POSIX_H
#define ORVANE_DRIVERS_UNIX_TCP_SERVER_POSIX_H

// TCPServerPosix: a non-blocking listening IPv4 socket with a backlog of one
// pending connection. Accepted sockets go to new StreamPeerTCPPosix objects.

#include "core/io/tcp_server.h"

class TCPServerPosix : public TCP_Server {
	OV_CLASS(TCPServerPosix, TCP_Server);

	int listen_sockfd = -1; // -1 when not listening
	// Dotted addresses allowed to connect; empty accepts any host.
	List<String> accepted_hosts;

	static TCP_Server *_create();

public:
	Error listen(uint16_t p_port, const List<String> *p_accepted_hosts = nullptr) override;
	bool is_connection_available() const override;
	Ref<StreamPeerTCP> take_connection() override;
	void stop() override;

	static void make_default();

	TCPServerPosix() {}
	~TCPServerPosix();
};

#endif // ORVANE_DRIVERS_UNIX_TCP_SERVER_POSIX_H
