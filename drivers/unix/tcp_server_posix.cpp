#include "drivers/unix/tcp_server_posix.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/os/memory.h"
#include "core/print_string.h"
#include "drivers/unix/stream_peer_tcp_posix.h"

TCP_Server *TCPServerPosix::_create() {
	return memnew(TCPServerPosix);
}

void TCPServerPosix::make_default() {
	TCP_Server::_create = TCPServerPosix::_create;
}

Error TCPServerPosix::listen(uint16_t p_port, const List<String> *p_accepted_hosts) {
	printf("********* listening on port %i\n", p_port);

	int sockfd = ::socket(AF_INET, SOCK_STREAM, 0);
	CHECK_COND_V(sockfd == -1, FAILED);

	::fcntl(sockfd, F_SETFL, O_NONBLOCK);

	int reuse = 1;
	if (::setsockopt(sockfd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0) {
		printf("REUSEADDR failed!");
	}

	struct sockaddr_in my_addr;
	memset(&my_addr, 0, sizeof(my_addr));
	my_addr.sin_family = AF_INET;
	my_addr.sin_port = htons(p_port);
	my_addr.sin_addr.s_addr = INADDR_ANY;

	if (::bind(sockfd, (struct sockaddr *)&my_addr, sizeof(my_addr)) != -1) {
		// The system's largest queue of connections waiting to be taken: with
		// a queue of one, a burst of connects has the system drop the others'
		// first packets, and each of those clients waits for a retransmit
		// (a second or more) before it gets through.
		if (::listen(sockfd, SOMAXCONN) == -1) {
			::close(sockfd);
			FAIL_NOW_V(FAILED);
		}
	} else {
		::close(sockfd);
		return ERR_ALREADY_IN_USE;
	}

	if (listen_sockfd != -1) {
		puts("FAILED");
		stop();
	}

	listen_sockfd = sockfd;
	accepted_hosts.clear();
	if (p_accepted_hosts) {
		for (const List<String>::Element *E = p_accepted_hosts->front(); E; E = E->next()) {
			accepted_hosts.push_back(E->get());
		}
	}
	printf("OK! %i\n", listen_sockfd);
	return OK;
}

bool TCPServerPosix::is_connection_available() const {
	if (listen_sockfd == -1) {
		return false;
	}

	struct pollfd pfd;
	pfd.fd = listen_sockfd;
	pfd.events = POLLIN;
	pfd.revents = 0;

	int ret = ::poll(&pfd, 1, 0);
	if (ret < 0) {
		// Reported in the form of a failed check, but the answer is "no
		// connection": the error code as a bool would read as true.
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' ret < 0 ' is true. returned: FAILED");
		return false;
	}

	if (ret && (pfd.revents & POLLIN)) {
		printf("has connection!\n");
		return true;
	}
	return false;
}

Ref<StreamPeerTCP> TCPServerPosix::take_connection() {
	if (!is_connection_available()) {
		return Ref<StreamPeerTCP>();
	}

	struct sockaddr_in their_addr;
	socklen_t sin_size = sizeof(their_addr);
	int fd = ::accept(listen_sockfd, (struct sockaddr *)&their_addr, &sin_size);
	CHECK_COND_V(fd == -1, Ref<StreamPeerTCP>());
	::fcntl(fd, F_SETFL, O_NONBLOCK);

	IP_Address ip;
	memcpy(&ip.host, &their_addr.sin_addr, 4);

	if (!accepted_hosts.empty()) {
		String text = ip;
		bool allowed = false;
		for (const List<String>::Element *E = accepted_hosts.front(); E; E = E->next()) {
			if (E->get() == text) {
				allowed = true;
				break;
			}
		}
		if (!allowed) {
			::close(fd);
			return Ref<StreamPeerTCP>();
		}
	}

	Ref<StreamPeerTCPPosix> conn = memnew(StreamPeerTCPPosix);
	conn->set_socket(fd, ip, ntohs(their_addr.sin_port));
	return conn;
}

void TCPServerPosix::stop() {
	if (listen_sockfd != -1) {
		print_line("CLOSING CONNECTION");
		int ret = ::close(listen_sockfd);
		CHECK_COND(ret!=0);
	}
	listen_sockfd = -1;
}

TCPServerPosix::~TCPServerPosix() {
	stop();
}
