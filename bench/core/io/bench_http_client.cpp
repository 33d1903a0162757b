// HTTP download over loopback: one GET of an N-byte sized body on a
// keep-alive connection, by HTTPClient (blocking reads, 64 KiB pieces)
// beside libcurl's easy interface (64 KiB buffer) against the same
// in-process server. Before timing each side fetches once and must receive
// exactly the body the server sends.

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/io/http_client.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_test_util.h"

namespace {

std::string body_of(size_t p_size) {
	// The low byte of i * 7 + (i >> 8) shifts by one after each 256 bytes: index 0 gives 0, index
	// 256 gives 1793, stored as 1. Neighbouring 256-byte blocks therefore differ, so the
	// comparison with the received body notices a block out of place.
	std::string out(p_size, '\0');
	for (size_t i = 0; i < p_size; i++)
		out[i] = (char)(i * 7 + (i >> 8));
	return out;
}

// Answers every request on every connection with the same sized body.
class LoopbackServer {
	int listen_fd = -1;
	std::atomic<bool> stop{ false };
	std::thread thread;
	std::vector<std::thread> connections;
	std::string reply;

	void serve(int p_fd) {
		// Bytes carry over between reads because a request head may arrive in several pieces, or
		// several heads in one. A GET has no body, so the blank line ends it.
		std::string pending;
		char buf[4096];
		while (!stop) {
			struct pollfd pfd = { p_fd, POLLIN, 0 };
			// The 100 ms limit lets an idle connection notice stop even while the client keeps its
			// end open.
			if (::poll(&pfd, 1, 100) <= 0)
				continue;
			ssize_t n = ::recv(p_fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			pending.append(buf, (size_t)n);
			size_t end;
			while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
				// For "GET / HTTP/1.1" followed directly by the blank line, end is 14 and 18 bytes
				// go; whatever follows belongs to the next request.
				pending.erase(0, end + 4);
				size_t sent = 0;
				while (sent < reply.size()) {
					// send may take only part of a large reply, hence the offset. MSG_NOSIGNAL
					// turns a closed peer into an error return instead of a SIGPIPE that would end
					// the process.
					ssize_t w = ::send(p_fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
					if (w <= 0)
						break;
					sent += (size_t)w;
				}
			}
		}
		::close(p_fd);
	}

public:
	int port = 0;

	explicit LoopbackServer(const std::string &p_body) {
		reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(p_body.size()) + "\r\n\r\n" + p_body;
		listen_fd = net_test_bound_socket(SOCK_STREAM, port);
		// Started last, since the thread reads listen_fd and reply without a lock.
		thread = std::thread([this]() {
			while (!stop) {
				struct pollfd pfd = { listen_fd, POLLIN, 0 };
				if (::poll(&pfd, 1, 100) <= 0)
					continue;
				int fd = ::accept(listen_fd, nullptr, nullptr);
				if (fd >= 0)
					connections.emplace_back([this, fd]() { serve(fd); });
			}
		});
	}
	~LoopbackServer() {
		// The accepting thread is joined first so that connections can no longer grow while it is
		// walked; the listening socket closes once nothing polls it.
		stop = true;
		thread.join();
		for (std::thread &t : connections)
			t.join();
		if (listen_fd >= 0)
			::close(listen_fd);
	}
};

// A null r_body counts the bytes without collecting them, which keeps the string appends out of
// the timed loop.
bool engine_fetch(Ref<HTTPClient> &p_http, std::string *r_body, size_t &r_size) {
	r_size = 0;
	if (p_http->request(HTTPClient::METHOD_GET, "/", Vector<String>()) != OK)
		return false;
	while (p_http->get_status() == HTTPClient::STATUS_REQUESTING)
		p_http->poll();
	while (p_http->get_status() == HTTPClient::STATUS_BODY) {
		DVector<uint8_t> piece = p_http->read_response_body_chunk();
		r_size += (size_t)piece.size();
		if (r_body && piece.size()) {
			DVector<uint8_t>::Read r = piece.read();
			r_body->append((const char *)r.ptr(), (size_t)piece.size());
		}
	}
	// Back in STATUS_CONNECTED, the client can send the next request on the same connection.
	return p_http->get_status() == HTTPClient::STATUS_CONNECTED;
}

Ref<HTTPClient> engine_client(int p_port) {
	Ref<HTTPClient> http(memnew(HTTPClient));
	http->set_blocking_mode(true);
	http->set_read_chunk_size(1 << 16);
	http->connect("127.0.0.1", p_port);
	// Sleeps at most 5000 times 100 microseconds, about half a second; the caller must check the
	// status afterwards.
	for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		http->poll();
		usleep(100);
	}
	return http;
}

void BM_HTTPClient_Download(benchmark::State &state) {
	const std::string body = body_of((size_t)state.range(0));
	LoopbackServer server(body);
	Ref<HTTPClient> http = engine_client(server.port);
	std::string got;
	size_t size = 0;
	if (http->get_status() != HTTPClient::STATUS_CONNECTED || !engine_fetch(http, &got, size) || got != body) {
		state.SkipWithError("HTTPClient did not receive the body");
		return;
	}
	for (auto _ : state) {
		engine_fetch(http, nullptr, size);
		benchmark::DoNotOptimize(size);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)body.size());
}
BENCHMARK(BM_HTTPClient_Download)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// libcurl treats any return other than the number of bytes handed over as a write error and ends
// the transfer.
size_t curl_collect(char *p_data, size_t p_size, size_t p_count, void *p_user) {
	std::string *out = (std::string *)p_user;
	if (out)
		out->append(p_data, p_size * p_count);
	return p_size * p_count;
}

size_t curl_count(char *p_data, size_t p_size, size_t p_count, void *p_user) {
	*(size_t *)p_user += p_size * p_count;
	return p_size * p_count;
}

void BM_Curl_Download(benchmark::State &state) {
	const std::string body = body_of((size_t)state.range(0));
	LoopbackServer server(body);
	CURL *curl = curl_easy_init();
	std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/";
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1L << 16);
	std::string got;
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl_collect);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
	if (curl_easy_perform(curl) != CURLE_OK || got != body) {
		state.SkipWithError("libcurl did not receive the body");
		curl_easy_cleanup(curl);
		return;
	}
	size_t size = 0;
	// Callback and user pointer change together, because curl_count writes through the pointer as
	// a size_t.
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl_count);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &size);
	for (auto _ : state) {
		// curl_count only adds, so the total restarts here; engine_fetch resets its own.
		size = 0;
		curl_easy_perform(curl); // the same connection is kept alive
		benchmark::DoNotOptimize(size);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)body.size());
	curl_easy_cleanup(curl);
}
BENCHMARK(BM_Curl_Download)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace
