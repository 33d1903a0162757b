#pragma once

// Helpers of the socket tests: ports from the system (never a fixed number,
// so parallel test processes do not collide) and bounded waits for what
// another socket does.
//
// A port the system hands out and that is then released is free only for a
// moment: another process may take it before the engine's listen does. So an
// engine socket listens through net_test_listen_on_free_port, which moves on
// to another port when the one it tried is taken, and a port that must stay
// without a listener is held by a bound socket that never listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "core/error_list.h"

// A port the system just handed out for p_type (SOCK_STREAM or SOCK_DGRAM)
// and released again; 0 when none could be had. Racy on its own: see above.
inline int net_test_free_port(int p_type) {
	int fd = ::socket(AF_INET, p_type, 0);
	if (fd < 0)
		return 0;
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	int port = 0;
	if (::bind(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0 && ::getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
		port = ntohs(addr.sin_port);
	::close(fd);
	return port;
}

// A socket of p_type bound to a system-chosen loopback port (and listening
// when it is a stream); its port in r_port. -1 on failure.
inline int net_test_bound_socket(int p_type, int &r_port) {
	r_port = 0;
	int fd = ::socket(AF_INET, p_type, 0);
	if (fd < 0)
		return -1;
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if (::bind(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || ::getsockname(fd, (struct sockaddr *)&addr, &len) != 0 ||
			(p_type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
		::close(fd);
		return -1;
	}
	r_port = ntohs(addr.sin_port);
	return fd;
}

// Calls p_listen(port) (an engine listen, returning Error) with ports the
// system just handed out until one is not taken in the meantime; answers the
// port it listens on, or 0 when the listen failed otherwise or every try
// found its port taken.
template <class F>
int net_test_listen_on_free_port(int p_type, F p_listen) {
	for (int attempt = 0; attempt < 32; attempt++) {
		int port = net_test_free_port(p_type);
		if (port == 0)
			continue;
		Error err = p_listen(port);
		if (err == OK)
			return port;
		// The TCP server and the UDP peer report a taken port differently.
		if (err != ERR_ALREADY_IN_USE && err != ERR_UNAVAILABLE)
			return 0;
	}
	return 0;
}

// A TCP port on which nobody listens for as long as the returned socket (bound
// there, never listening) stays open: a connect to it is refused. -1 on failure.
inline int net_test_hold_unlistened_port(int &r_port) {
	r_port = 0;
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0)
		return -1;
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if (::bind(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || ::getsockname(fd, (struct sockaddr *)&addr, &len) != 0) {
		::close(fd);
		return -1;
	}
	r_port = ntohs(addr.sin_port);
	return fd;
}

// Sends one datagram from p_fd to 127.0.0.1:p_port.
inline bool net_test_send_to(int p_fd, int p_port, const void *p_data, size_t p_len) {
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)p_port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return ::sendto(p_fd, p_data, p_len, 0, (struct sockaddr *)&addr, sizeof(addr)) == (ssize_t)p_len;
}

// Polls p_done every millisecond, at most p_max_ms times; true once it held.
inline bool net_test_wait_for(const std::function<bool()> &p_done, int p_max_ms = 5000) {
	for (int i = 0; i < p_max_ms; i++) {
		if (p_done())
			return true;
		usleep(1000);
	}
	return p_done();
}
