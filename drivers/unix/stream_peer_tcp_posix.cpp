#include "drivers/unix/stream_peer_tcp_posix.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/os/memory.h"

static void _set_ip_addr_port(struct sockaddr_in &r_addr, const IP_Address &p_host, uint16_t p_port) {
	memset(&r_addr, 0, sizeof(r_addr));
	r_addr.sin_family = AF_INET;
	r_addr.sin_port = htons(p_port);
	// The four bytes of the address are in network order already.
	memcpy(&r_addr.sin_addr, &p_host.host, 4);
}

StreamPeerTCP *StreamPeerTCPPosix::_create() {
	return memnew(StreamPeerTCPPosix);
}

void StreamPeerTCPPosix::make_default() {
	StreamPeerTCP::_create = StreamPeerTCPPosix::_create;
}

Error StreamPeerTCPPosix::_block(int p_sockfd, bool p_read, bool p_write, int p_limit_msec) const {
	struct pollfd pfd;
	pfd.fd = p_sockfd;
	pfd.events = 0;
	if (p_read) {
		pfd.events |= POLLIN;
	}
	if (p_write) {
		pfd.events |= POLLOUT;
	}
	pfd.revents = 0;
	int ret;
	do {
		ret = ::poll(&pfd, 1, p_limit_msec > 0 ? p_limit_msec : -1);
	} while (ret < 0 && errno == EINTR);
	if (ret == 0) {
		return ERR_TIMEOUT;
	}
	return ret < 0 ? FAILED : OK;
}

Error StreamPeerTCPPosix::_poll_connection(bool p_block) const {
	CHECK_COND_V(status != STATUS_CONNECTING || sockfd == -1, FAILED);

	if (p_block) {
		_block(sockfd, false, true);
	}

	// The attempt has ended when the socket reports its result: 0 for a
	// completed connection, the connect error otherwise. While it is still
	// under way nothing is pending and the socket is not writable.
	struct pollfd pfd;
	pfd.fd = sockfd;
	pfd.events = POLLOUT;
	pfd.revents = 0;
	int ret = ::poll(&pfd, 1, 0);
	if (ret <= 0) {
		return OK; // still connecting (or poll interrupted: look again later)
	}

	struct sockaddr_in their_addr;
	_set_ip_addr_port(their_addr, peer_host, peer_port);
	if (::connect(sockfd, (struct sockaddr *)&their_addr, sizeof(their_addr)) == 0 || errno == EISCONN) {
		status = STATUS_CONNECTED;
		return OK;
	}
	if (errno == EINPROGRESS || errno == EALREADY || errno == EINTR) {
		return OK;
	}
	// Refused, unreachable or timed out: the attempt is over for good.
	status = STATUS_ERROR;
	::close(sockfd);
	sockfd = -1;
	return OK;
}

Error StreamPeerTCPPosix::connect(const IP_Address &p_host, uint16_t p_port) {
	CHECK_COND_V(p_host.host == 0, ERR_INVALID_PARAMETER);

	// A socket left from an earlier connection is closed first, not leaked.
	if (sockfd != -1) {
		_close();
	}

	sockfd = ::socket(AF_INET, SOCK_STREAM, 0);
	if (sockfd == -1) {
		PRINT_ERROR("Socket creation failed!");
		disconnect();
		return FAILED;
	}

	::fcntl(sockfd, F_SETFL, O_NONBLOCK);

	struct sockaddr_in their_addr;
	_set_ip_addr_port(their_addr, p_host, p_port);

	errno = 0;
	if (::connect(sockfd, (struct sockaddr *)&their_addr, sizeof(their_addr)) == -1 && errno != EINPROGRESS) {
		PRINT_ERROR("Connection to remote host failed!");
		disconnect();
		return FAILED;
	}

	status = errno == EINPROGRESS ? STATUS_CONNECTING : STATUS_CONNECTED;
	peer_host = p_host;
	peer_port = p_port;
	return OK;
}

Error StreamPeerTCPPosix::_transfer(uint8_t *p_buffer, int p_bytes, int &r_done, bool p_block, bool p_write) {
	r_done = 0;
	if (!is_connected()) {
		return FAILED;
	}
	if (status == STATUS_CONNECTING) {
		// Waits for the attempt to end when blocking; otherwise moves nothing
		// until a later call finds it complete.
		if (_poll_connection(p_block) != OK) {
			return FAILED;
		}
		if (status != STATUS_CONNECTED) {
			return status == STATUS_ERROR ? FAILED : OK;
		}
	}
	if (sockfd == -1) {
		return FAILED;
	}

	errno = 0;
	int done = 0;
	while (done < p_bytes) {
		size_t want = (size_t)(p_bytes - done);
		// MSG_NOSIGNAL: a closed peer gives an error here, not SIGPIPE.
		ssize_t bytes = p_write ? ::send(sockfd, p_buffer + done, want, MSG_NOSIGNAL) : ::recv(sockfd, p_buffer + done, want, 0);
		if (bytes > 0) {
			done += (int)bytes;
		} else if (bytes == 0 && !p_write) {
			// Orderly close by the other end.
			_close();
			r_done = done;
			return ERR_FILE_EOF;
		} else if (bytes < 0 && errno == EINTR) {
			continue;
		} else if (bytes < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			if (!p_block) {
				break;
			}
			if (_block(sockfd, !p_write, p_write, wait_limit_msec) == ERR_TIMEOUT) {
				disconnect();
				PRINT_ERROR(String("The peer did not ") + (p_write ? "read" : "send") + " for " + itos(wait_limit_msec) + " ms: disconnected.");
				r_done = done;
				return ERR_TIMEOUT;
			}
		} else {
			perror("shit?");
			disconnect();
			PRINT_ERROR("Server disconnected!\n");
			return FAILED;
		}
	}

	r_done = done;
	return OK;
}

void StreamPeerTCPPosix::set_nodelay(bool p_enabled) {
	CHECK_COND(!is_connected());
	int flag = p_enabled ? 1 : 0;
	::setsockopt(sockfd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof(int));
}

bool StreamPeerTCPPosix::is_connected() const {
	if (status == STATUS_NONE || status == STATUS_ERROR) {
		return false;
	}
	if (status != STATUS_CONNECTED) {
		return true;
	}
	return sockfd != -1;
}

StreamPeerTCP::Status StreamPeerTCPPosix::get_status() const {
	if (status == STATUS_CONNECTING) {
		_poll_connection(false);
	}
	return status;
}

void StreamPeerTCPPosix::_close() const {
	if (sockfd != -1) {
		::close(sockfd);
	}
	sockfd = -1;
	status = STATUS_NONE;
	peer_host = IP_Address();
	peer_port = 0;
}

void StreamPeerTCPPosix::disconnect() {
	_close();
}

IP_Address StreamPeerTCPPosix::get_connected_host() const {
	return peer_host;
}

uint16_t StreamPeerTCPPosix::get_connected_port() const {
	return peer_port;
}

// The send path never writes through the buffer: the cast only lets both
// directions share one loop.
Error StreamPeerTCPPosix::put_data(const uint8_t *p_data, int p_bytes) {
	int total;
	return _transfer(const_cast<uint8_t *>(p_data), p_bytes, total, true, true);
}

Error StreamPeerTCPPosix::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	return _transfer(const_cast<uint8_t *>(p_data), p_bytes, r_sent, false, true);
}

Error StreamPeerTCPPosix::get_data(uint8_t *p_buffer, int p_bytes) {
	int total;
	return _transfer(p_buffer, p_bytes, total, true, false);
}

Error StreamPeerTCPPosix::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	return _transfer(p_buffer, p_bytes, r_received, false, false);
}

void StreamPeerTCPPosix::set_socket(int p_sockfd, IP_Address p_host, int p_port) {
	if (sockfd != -1 && sockfd != p_sockfd) {
		_close();
	}
	sockfd = p_sockfd;
	::fcntl(sockfd, F_SETFL, O_NONBLOCK);
	status = STATUS_CONNECTING;
	peer_host = p_host;
	peer_port = (uint16_t)p_port;
}

StreamPeerTCPPosix::~StreamPeerTCPPosix() {
	_close();
}
