#pragma once

// A remote file server for the tests, on a loopback port: it serves the files
// of a folder ("res://a/b" is <root>/a/b) to one client over the remote file
// system protocol, records what it was asked, and can misbehave on purpose.
// It speaks the protocol with plain sockets, independent of the engine's
// stream classes, so the client is tested against a separate peer.

#include "tests/drivers/unix/net_test_util.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

class RemoteFSTestServer {
public:
	enum Fault {
		NO_FAULT,
		OVERSIZED_BLOCK, // a block claims one byte more than a page
		DUPLICATE_BLOCK, // every block is sent twice
		SHORT_BLOCK, // a page that is not the last comes one byte short
		UNKNOWN_ID, // an open is answered for a file that does not exist
		CLOSE_ON_BLOCK, // the connection is closed instead of a block
		STALL_ON_BLOCK, // block requests are never answered
	};

	struct BlockRequest {
		int32_t id;
		uint64_t offset;
		int32_t count;
	};

	RemoteFSTestServer(const std::string &p_root, const std::string &p_password = "", Fault p_fault = NO_FAULT) :
			root(p_root), password(p_password), fault(p_fault) {
		listen_fd = net_test_bound_socket(SOCK_STREAM, listen_port);
		if (listen_fd >= 0) {
			thread = std::thread([this]() { _serve(); });
		}
	}

	~RemoteFSTestServer() {
		stopping = true;
		if (thread.joinable()) {
			thread.join();
		}
		if (listen_fd >= 0) {
			::close(listen_fd);
		}
	}

	int port() const { return listen_fd >= 0 ? listen_port : 0; }

	// What the client sent, in order.
	std::string handshake_password() {
		std::lock_guard<std::mutex> l(mutex);
		return got_password;
	}
	std::vector<std::string> opened_paths() {
		std::lock_guard<std::mutex> l(mutex);
		return opened;
	}
	std::vector<BlockRequest> block_requests() {
		std::lock_guard<std::mutex> l(mutex);
		return blocks;
	}
	std::vector<int32_t> closed_ids() {
		std::lock_guard<std::mutex> l(mutex);
		return closed;
	}
	// Every byte after the handshake.
	std::string raw_requests() {
		std::lock_guard<std::mutex> l(mutex);
		return raw;
	}

private:
	std::string root;
	std::string password;
	Fault fault;
	int listen_fd = -1;
	int listen_port = 0;
	int conn = -1;
	std::atomic<bool> stopping{ false }; // set by the destructor, read by the serving thread
	std::thread thread;

	std::mutex mutex;
	std::string got_password;
	std::vector<std::string> opened;
	std::vector<BlockRequest> blocks;
	std::vector<int32_t> closed;
	std::string raw;
	std::map<int32_t, std::string> open_files;

	// Reads exactly p_len bytes; false when the client went away or the
	// server is stopping.
	bool _read(void *p_dst, size_t p_len, bool p_record = true) {
		uint8_t *dst = (uint8_t *)p_dst;
		size_t done = 0;
		while (done < p_len) {
			struct pollfd pfd = { conn, POLLIN, 0 };
			int r = ::poll(&pfd, 1, 50);
			if (stopping) {
				return false;
			}
			if (r <= 0) {
				continue;
			}
			ssize_t n = ::recv(conn, dst + done, p_len - done, 0);
			if (n <= 0) {
				return false;
			}
			done += (size_t)n;
		}
		if (p_record) {
			std::lock_guard<std::mutex> l(mutex);
			raw.append((const char *)dst, p_len);
		}
		return true;
	}
	bool _read32(int32_t &r_v, bool p_record = true) {
		uint8_t b[4];
		if (!_read(b, 4, p_record)) {
			return false;
		}
		r_v = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
		return true;
	}
	bool _read64(uint64_t &r_v) {
		uint8_t b[8];
		if (!_read(b, 8)) {
			return false;
		}
		r_v = 0;
		for (int i = 7; i >= 0; i--) {
			r_v = r_v << 8 | b[i];
		}
		return true;
	}
	bool _read_path(std::string &r_path) {
		int32_t len = 0;
		if (!_read32(len) || len < 0 || len > 4096) {
			return false;
		}
		r_path.assign((size_t)len, '\0');
		return len == 0 || _read(&r_path[0], (size_t)len);
	}

	static void _put32(std::string &r_out, int32_t p_v) {
		for (int i = 0; i < 4; i++) {
			r_out.push_back((char)((uint32_t)p_v >> (8 * i)));
		}
	}
	static void _put64(std::string &r_out, uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			r_out.push_back((char)(p_v >> (8 * i)));
		}
	}
	bool _send(const std::string &p_bytes) {
		size_t done = 0;
		while (done < p_bytes.size()) {
			ssize_t n = ::send(conn, p_bytes.data() + done, p_bytes.size() - done, MSG_NOSIGNAL);
			if (n <= 0) {
				return false;
			}
			done += (size_t)n;
		}
		return true;
	}

	bool _file(const std::string &p_path, std::string &r_contents) {
		std::string rel = p_path.compare(0, 6, "res://") == 0 ? p_path.substr(6) : p_path;
		if (rel.find("..") != std::string::npos) {
			return false;
		}
		std::ifstream f(root + "/" + rel, std::ios::binary);
		if (!f) {
			return false;
		}
		r_contents.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
		return true;
	}

	void _serve() {
		while (!stopping && conn < 0) {
			struct pollfd pfd = { listen_fd, POLLIN, 0 };
			if (::poll(&pfd, 1, 50) > 0) {
				conn = ::accept(listen_fd, nullptr, nullptr);
			}
		}
		if (conn < 0) {
			return;
		}
		_session();
		::close(conn);
	}

	void _session() {
		int32_t plen = 0;
		if (!_read32(plen, false) || plen < 0 || plen > 4096) {
			return;
		}
		std::string pass((size_t)plen, '\0');
		if (plen > 0 && !_read(&pass[0], (size_t)plen, false)) {
			return;
		}
		{
			std::lock_guard<std::mutex> l(mutex);
			got_password = pass;
		}
		std::string answer;
		_put32(answer, pass == password ? 0 : 1);
		if (!_send(answer) || pass != password) {
			return;
		}

		while (!stopping) {
			int32_t id = 0, cmd = 0;
			if (!_read32(id) || !_read32(cmd)) {
				return;
			}
			std::string out;
			if (cmd == 0) { // open
				std::string path, contents;
				if (!_read_path(path)) {
					return;
				}
				{
					std::lock_guard<std::mutex> l(mutex);
					opened.push_back(path);
				}
				_put32(out, fault == UNKNOWN_ID ? id + 1000 : id);
				_put32(out, 0);
				if (_file(path, contents)) {
					open_files[id] = contents;
					_put32(out, 0);
					_put64(out, contents.size());
				} else {
					_put32(out, 7); // file not found
				}
			} else if (cmd == 1) { // page
				uint64_t offset = 0;
				int32_t count = 0;
				if (!_read64(offset) || !_read32(count)) {
					return;
				}
				{
					std::lock_guard<std::mutex> l(mutex);
					blocks.push_back({ id, offset, count });
				}
				if (fault == STALL_ON_BLOCK) {
					continue;
				}
				if (fault == CLOSE_ON_BLOCK) {
					return;
				}
				const std::string &contents = open_files[id];
				std::string bytes = offset < contents.size() ? contents.substr(offset, (size_t)count) : std::string();
				if (fault == SHORT_BLOCK && bytes.size() == (size_t)count) {
					bytes.pop_back();
				}
				std::string one;
				_put32(one, id);
				_put32(one, 1);
				_put64(one, offset);
				_put32(one, fault == OVERSIZED_BLOCK ? count + 1 : (int32_t)bytes.size());
				one += bytes;
				out = fault == DUPLICATE_BLOCK ? one + one : one;
			} else if (cmd == 2) { // close
				std::lock_guard<std::mutex> l(mutex);
				closed.push_back(id);
				continue;
			} else if (cmd == 3 || cmd == 4) { // exists, modified time
				std::string path, contents;
				if (!_read_path(path)) {
					return;
				}
				bool exists = _file(path, contents);
				_put32(out, id);
				_put32(out, cmd == 3 ? 2 : 3);
				if (cmd == 3) {
					_put32(out, exists ? 1 : 0);
				} else {
					_put64(out, exists ? 1234567890123ull : 0);
				}
			} else {
				return;
			}
			if (!_send(out)) {
				return;
			}
		}
	}
};
