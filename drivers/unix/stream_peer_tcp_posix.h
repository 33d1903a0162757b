#ifndef ORVANE_DRIVERS_UNIX_STREAM_PEER_TCP_POSIX_H
#define ORVANE_DRIVERS_UNIX_STREAM_PEER_TCP_POSIX_H

// StreamPeerTCPPosix: a TCP client or accepted connection over a
// non-blocking IPv4 socket, so that status checks and partial reads never
// stall a frame. The waiting operations poll the socket until done.

#include "core/io/stream_peer_tcp.h"

class StreamPeerTCPPosix : public StreamPeerTCP {
	OV_CLASS(StreamPeerTCPPosix, StreamPeerTCP);

	mutable Status status = STATUS_NONE;
	mutable int sockfd = -1; // -1 when none
	mutable IP_Address peer_host; // 0.0.0.0 when none
	mutable uint16_t peer_port = 0;
	int wait_limit_msec = 0; // 0: no limit

	// Waits until the socket is readable and/or writable: without time limit,
	// or ERR_TIMEOUT after p_limit_msec (when above 0).
	Error _block(int p_sockfd, bool p_read, bool p_write, int p_limit_msec = 0) const;
	// Completes a connection in progress when it has ended (waiting for it
	// when asked): CONNECTED on success, ERROR when the attempt failed.
	Error _poll_connection(bool p_block) const;
	// Closes and forgets the socket: status NONE, address and port 0.
	void _close() const;

	// The send (p_write) or receive loop shared by the four data operations:
	// with p_block it returns only when all p_bytes moved or it failed;
	// without, it stops at the first "would block". A receive of 0 bytes is
	// the other end closing: ERR_FILE_EOF, with the socket closed here too.
	Error _transfer(uint8_t *p_buffer, int p_bytes, int &r_done, bool p_block, bool p_write);

	static StreamPeerTCP *_create();

public:
	Error connect(const IP_Address &p_host, uint16_t p_port) override;
	bool is_connected() const override;
	Status get_status() const override;
	void disconnect() override;
	IP_Address get_connected_host() const override;
	uint16_t get_connected_port() const override;
	void set_nodelay(bool p_enabled) override;
	void set_wait_limit_msec(int p_msec) override { wait_limit_msec = p_msec > 0 ? p_msec : 0; }

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;

	// Adopts an accepted socket: non-blocking, status CONNECTING until the
	// first check finds it connected.
	void set_socket(int p_sockfd, IP_Address p_host, int p_port);

	static void make_default();

	StreamPeerTCPPosix() {}
	~StreamPeerTCPPosix();
};

#endif // ORVANE_DRIVERS_UNIX_STREAM_PEER_TCP_POSIX_H
