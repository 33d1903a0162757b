#pragma once

// A debugging host for the tests, on a loopback port: it accepts one game,
// collects the messages the game sends (a name, a count N, then N values,
// each in a packet of its own) and sends commands (one Array per packet).
// Framing is done here with plain sockets, independent of the engine's
// stream classes; the values themselves use the engine's encoding
// (core/io/marshalls.h), which has tests of its own.
//
// Every wait has a time limit; nothing here blocks for ever.

#include "core/array.h"
#include "core/io/marshalls.h"
#include "core/variant.h"
#include "tests/drivers/unix/net_test_util.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RemoteDebugTestHost {
public:
	struct Message {
		std::string name;
		std::vector<Variant> values;
	};

	RemoteDebugTestHost() {
		listen_fd = net_test_bound_socket(SOCK_STREAM, listen_port);
		if (listen_fd >= 0) {
			thread = std::thread([this]() { _serve(); });
		}
	}

	~RemoteDebugTestHost() {
		stopping = true;
		if (thread.joinable()) {
			thread.join();
		}
		drop();
		if (listen_fd >= 0) {
			::close(listen_fd);
		}
		std::lock_guard<std::mutex> l(mutex);
		messages.clear(); // Variants go while the engine still runs
	}

	int port() const { return listen_fd >= 0 ? listen_port : 0; }
	std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

	bool wait_connected(double p_seconds = 5) {
		std::unique_lock<std::mutex> l(mutex);
		return cond.wait_for(l, _secs(p_seconds), [this]() { return conn >= 0; });
	}

	// Sends one command: an Array of the name and the arguments.
	bool send(const std::string &p_name, const std::vector<Variant> &p_args = {}) {
		Array a;
		a.push_back(String(p_name.c_str()));
		for (const Variant &v : p_args) {
			a.push_back(v);
		}
		return send_value(a);
	}

	// Any value as one packet (commands that are not arrays, for the checks).
	bool send_value(const Variant &p_value) {
		int len = 0;
		if (encode_variant(p_value, nullptr, len) != OK) {
			return false;
		}
		std::string frame(4 + (size_t)len, '\0');
		_le32(&frame[0], (uint32_t)len);
		if (encode_variant(p_value, (uint8_t *)&frame[4], len) != OK) {
			return false;
		}
		return send_raw(frame);
	}

	// Bytes as they are, framing included.
	bool send_raw(const std::string &p_bytes) {
		std::lock_guard<std::mutex> l(write_mutex);
		int fd = conn;
		size_t done = 0;
		while (fd >= 0 && done < p_bytes.size()) {
			ssize_t n = ::send(fd, p_bytes.data() + done, p_bytes.size() - done, MSG_NOSIGNAL);
			if (n <= 0) {
				return false;
			}
			done += (size_t)n;
		}
		return fd >= 0;
	}

	// The next message called p_name after the one last waited for (other
	// messages in between are passed over but kept); false after the limit.
	bool wait_message(const std::string &p_name, Message &r_message, double p_seconds = 5) {
		std::unique_lock<std::mutex> l(mutex);
		size_t found = 0;
		bool ok = cond.wait_for(l, _secs(p_seconds), [&]() {
			for (size_t i = cursor; i < messages.size(); i++) {
				if (messages[i].name == p_name) {
					found = i;
					return true;
				}
			}
			return false;
		});
		if (ok) {
			r_message = messages[found];
			cursor = found + 1;
		}
		return ok;
	}

	// Every message received so far.
	std::vector<Message> received() {
		std::lock_guard<std::mutex> l(mutex);
		return messages;
	}
	std::vector<Message> received(const std::string &p_name) {
		std::vector<Message> r;
		for (const Message &m : received()) {
			if (m.name == p_name) {
				r.push_back(m);
			}
		}
		return r;
	}

	// True when the game closed the connection or sent something that is
	// not a message.
	bool saw_end() {
		std::lock_guard<std::mutex> l(mutex);
		return ended;
	}
	std::string protocol_fault() {
		std::lock_guard<std::mutex> l(mutex);
		return fault;
	}

	// Closes the connection to the game.
	void drop() {
		std::lock_guard<std::mutex> l(write_mutex);
		if (conn >= 0) {
			::shutdown(conn, SHUT_RDWR);
		}
	}

private:
	int listen_fd = -1;
	int listen_port = 0;
	std::atomic<int> conn{ -1 };
	std::atomic<bool> stopping{ false }; // set by the destructor, read by the serving thread
	std::thread thread;
	std::mutex write_mutex;

	std::mutex mutex;
	std::condition_variable cond;
	std::vector<Message> messages;
	size_t cursor = 0;
	bool ended = false;
	std::string fault;

	static std::chrono::milliseconds _secs(double p_seconds) { return std::chrono::milliseconds((int64_t)(p_seconds * 1000)); }

	static void _le32(char *p_dst, uint32_t p_v) {
		for (int i = 0; i < 4; i++) {
			p_dst[i] = (char)(p_v >> (8 * i));
		}
	}

	bool _read(void *p_dst, size_t p_len) {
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
		return true;
	}

	bool _read_value(Variant &r_value) {
		uint8_t lb[4];
		if (!_read(lb, 4)) {
			return false;
		}
		uint32_t len = (uint32_t)lb[0] | (uint32_t)lb[1] << 8 | (uint32_t)lb[2] << 16 | (uint32_t)lb[3] << 24;
		if (len > (1u << 24)) {
			_fail("frame of " + std::to_string(len) + " bytes");
			return false;
		}
		std::vector<uint8_t> buf(len);
		if (len && !_read(buf.data(), len)) {
			return false;
		}
		if (decode_variant(r_value, buf.data(), (int)len) != OK) {
			_fail("a packet that does not decode");
			return false;
		}
		return true;
	}

	void _fail(const std::string &p_what) {
		std::lock_guard<std::mutex> l(mutex);
		fault = p_what;
	}

	void _serve() {
		while (!stopping) {
			struct pollfd pfd = { listen_fd, POLLIN, 0 };
			if (::poll(&pfd, 1, 50) > 0) {
				int fd = ::accept(listen_fd, nullptr, nullptr);
				if (fd >= 0) {
					std::lock_guard<std::mutex> l(mutex);
					conn = fd;
					cond.notify_all();
					break;
				}
			}
		}
		while (!stopping) {
			Variant name, count;
			if (!_read_value(name) || !_read_value(count)) {
				break;
			}
			if (name.get_type() != Variant::STRING || count.get_type() != Variant::INT || (int)count < 0) {
				_fail("a message that does not start with a name and a count");
				break;
			}
			Message m;
			m.name = ((String)name).utf8().get_data();
			bool ok = true;
			for (int i = 0; i < (int)count && ok; i++) {
				Variant v;
				ok = _read_value(v);
				m.values.push_back(v);
			}
			if (!ok) {
				break;
			}
			std::lock_guard<std::mutex> l(mutex);
			messages.push_back(m);
			cond.notify_all();
		}
		std::lock_guard<std::mutex> l(mutex);
		ended = true;
		cond.notify_all();
		std::lock_guard<std::mutex> w(write_mutex);
		if (conn >= 0) {
			::close(conn);
			conn = -1;
		}
	}
};
