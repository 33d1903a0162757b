/*
 * Runs the HTTP client through its states and compares what it sends, what it hands back and what
 * it reports with exact expected values. Most tests put a stream held in memory under the client:
 * the response is loaded first, a request moves the client to the requesting state, and polling
 * plus body reads then consume the scripted bytes. Some tests use real loopback sockets instead,
 * either a port with no listener or a Python server shared by one suite. The order is the same in
 * both setups: connected, request, poll past the headers, read the body until the status changes.
 * The final status must be checked separately, because the helper that reads a body returns
 * whatever it got, even after an error.
 */
#include "core/io/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// The length is passed explicitly because bodies may hold zero bytes: pattern() puts one at index
// 0 and again at 251.
std::string bytes_of(const DVector<uint8_t> &p_array) {
	if (p_array.size() == 0)
		return std::string();
	DVector<uint8_t>::Read r = p_array.read();
	return std::string((const char *)r.ptr(), (size_t)p_array.size());
}

// The period of 251 does not divide the 4096-byte read size, so a lost, repeated or swapped piece
// changes the text. Byte 4096 is 4096 % 251 = 80, not 0.
std::string pattern(int p_n) {
	std::string out((size_t)p_n, '\0');
	for (int i = 0; i < p_n; i++)
		out[(size_t)i] = (char)(i % 251);
	return out;
}

// Decodes each entry as UTF-8 and keeps the order, which the refusal reports rely on when they
// number a header. An entry ends at its first zero byte, since it goes through c_str().
Vector<String> strings(const std::vector<std::string> &p_list) {
	Vector<String> out;
	for (const std::string &s : p_list)
		out.push_back(String::utf8(s.c_str()));
	return out;
}

std::string repeat(const std::string &p_text, int p_times) {
	std::string out;
	for (int i = 0; i < p_times; i++)
		out += p_text;
	return out;
}

// An open stream in memory: reads hand out `incoming` (at most `chunk`
// bytes a read, then `end_error` once it is used up); writes go to `sent`.
class ScriptedStream : public StreamPeer {
public:
	std::string incoming;
	size_t pos = 0; // bytes of `incoming` already read
	std::string sent;
	// The default is far larger than any scripted response, so a read is then limited only by the
	// caller's buffer and the bytes left. Small values such as 1 or 3 split lines and terminators
	// across reads.
	int chunk = 1 << 30;
	Error end_error = OK; // OK: an open stream with nothing more yet

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		sent.append((const char *)p_data, (size_t)p_bytes);
		return OK;
	}
	// Takes the whole buffer in one go, so a request is complete in `sent` as soon as request()
	// returns.
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		if ((int)(incoming.size() - pos) < p_bytes)
			return end_error != OK ? end_error : ERR_FILE_EOF;
		int n = 0;
		return get_partial_data(p_buffer, p_bytes, n);
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		// Consumed bytes are dropped in blocks, so long inputs stay linear.
		r_received = std::min({ p_bytes, chunk, (int)(incoming.size() - pos) });
		// Zero bytes with OK means "nothing yet, ask again". The end error appears only when no
		// scripted byte is left, so data queued before a close is still delivered first.
		if (r_received == 0 && p_bytes > 0 && end_error != OK)
			return end_error;
		memcpy(p_buffer, incoming.data() + pos, (size_t)r_received);
		pos += (size_t)r_received;
		// Using up the input also empties `incoming`, and the chunked test depends on that when it
		// checks that nothing is left over. Otherwise the front is cut off only after more than
		// 65536 read bytes, since erasing on each small read would move the remaining text every
		// time.
		if (pos > 65536 || pos == incoming.size()) {
			incoming.erase(0, pos);
			pos = 0;
		}
		return OK;
	}
};

class HTTPClientTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_virtual_type<StreamPeer>();
		ObjectTypeDB::register_type<HTTPClient>();
	}

	// A client that sent one GET over a scripted stream holding p_response.
	Ref<HTTPClient> scripted(Ref<ScriptedStream> &r_stream, const std::string &p_response, int p_chunk = 1 << 30) {
		// Checks here are EXPECT, not ASSERT, because a fatal assertion needs a function returning
		// void. Setup failures are therefore recorded but the test goes on.
		Ref<HTTPClient> http(memnew(HTTPClient));
		r_stream = Ref<ScriptedStream>(memnew(ScriptedStream));
		r_stream->incoming = p_response;
		r_stream->chunk = p_chunk;
		// Handing over an open stream makes the client connected without connect(), so no host
		// name is ever set.
		http->set_connection(r_stream);
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
		EXPECT_EQ(http->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
		return http;
	}

	// Polls past the header block, then reads the whole body; bounded.
	static std::string read_all(Ref<HTTPClient> p_http, std::vector<int> *r_pieces = nullptr) {
		// A response without a body leaves the requesting state for another one than the body
		// state, and the second loop is then skipped and the result is empty. Both loops have a
		// limit, so a stuck client shows up as a wrong status or body rather than a hang.
		for (int i = 0; i < 10000 && p_http->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
			p_http->poll();
			if (p_http->get_status() == HTTPClient::STATUS_REQUESTING)
				usleep(100);
		}
		std::string body;
		for (int i = 0; i < 100000 && p_http->get_status() == HTTPClient::STATUS_BODY; i++) {
			// An empty piece is not the end of the body, only a moment without data. The loop ends
			// when the status changes, be it to connected, disconnected or an error.
			DVector<uint8_t> piece = p_http->read_response_body_chunk();
			if (piece.size() && r_pieces)
				r_pieces->push_back(piece.size());
			if (!piece.size())
				usleep(100);
			body += bytes_of(piece);
		}
		return body;
	}
};

// Compares the full request text, including header order: Host, the caller's headers, then the
// generated Content-Length. The host part is empty because the stream was set directly. The length
// counts UTF-8 bytes, so two two-byte characters give 4. An empty body adds no length line, and
// only the exact spelling "Content-Length" from the caller suppresses the generated one.
TEST_F(HTTPClientTest, RequestText) {
	struct Case {
		const char *name;
		std::vector<std::string> headers;
		String body;
		std::string expected;
	} cases[] = {
		{ "no body", {}, "", "GET /index.html HTTP/1.1\r\nHost: :80\r\n\r\n" },
		{ "ascii body", {}, "abc", "GET /index.html HTTP/1.1\r\nHost: :80\r\nContent-Length: 3\r\n\r\nabc" },
		{ "two-byte characters", {}, String::utf8("\xc3\xa9\xc3\xa9"), "GET /index.html HTTP/1.1\r\nHost: :80\r\nContent-Length: 4\r\n\r\n\xc3\xa9\xc3\xa9" },
		{ "caller's length", { "Content-Length: 3" }, "abc", "GET /index.html HTTP/1.1\r\nHost: :80\r\nContent-Length: 3\r\n\r\nabc" },
		{ "lower-case length is not the caller's", { "content-length: 3" }, "abc", "GET /index.html HTTP/1.1\r\nHost: :80\r\ncontent-length: 3\r\nContent-Length: 3\r\n\r\nabc" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<HTTPClient> http(memnew(HTTPClient));
		Ref<ScriptedStream> stream(memnew(ScriptedStream));
		http->set_connection(stream);
		ASSERT_EQ(http->request(HTTPClient::METHOD_GET, "/index.html", strings(c.headers), c.body), OK);
		EXPECT_EQ(stream->sent, c.expected);
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_REQUESTING);
	}
}

// A URL, host or header holding CR or LF would end its line early and start
// one the caller never wrote (a String cannot hold the NUL also refused): refused with a report, nothing sent,
// the connection still ready for a sound request.
TEST_F(HTTPClientTest, LineBreaksInTheRequestLineOrHeadersAreRefused) {
	struct Case {
		const char *name;
		String url;
		std::vector<std::string> headers;
		const char *report;
	} cases[] = {
		{ "CR LF in the query", String("/score?name=bob\r\nX-Injected: yes"), {}, "HTTP request refused: the URL holds a carriage return, line feed or NUL character." },
		{ "LF alone in the URL", String("/a\nb"), {}, "HTTP request refused: the URL holds a carriage return, line feed or NUL character." },
		{ "CR LF in a header", "/", { "Accept: */*", "X-Name: bob\r\nX-Injected: yes" }, "HTTP request refused: header 1 (\"X-Name: bob\\r\\nX-Injected: yes\") holds a carriage return, line feed or NUL character." },
		{ "CR alone in a header", "/", { "X-Name: a\rb" }, "HTTP request refused: header 0 (\"X-Name: a\\rb\") holds a carriage return, line feed or NUL character." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<HTTPClient> http(memnew(HTTPClient));
		Ref<ScriptedStream> stream(memnew(ScriptedStream));
		http->set_connection(stream);
		ErrorCapture errors;
		// The body holds line breaks and a blank line on purpose: its extent is given by
		// Content-Length, so it is not subject to the check, and the refusal must come from the
		// URL or header alone.
		EXPECT_EQ(http->request(HTTPClient::METHOD_GET, c.url, strings(c.headers), "body\r\n\r\nmay hold anything"), ERR_INVALID_PARAMETER);
		// Exactly one report is expected per refusal. Header numbers count from 0, so the second
		// entry is "header 1", and the line breaks are shown escaped.
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.report });
		EXPECT_EQ(stream->sent, "");
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
		// The same client and stream are reused. As `sent` was still empty, a full match proves
		// that no part of the refused request leaked out. The body a, CR, LF, b makes the length
		// 4.
		ASSERT_EQ(http->request(HTTPClient::METHOD_GET, "/ok", strings({ "X-Name: bob" }), "a\r\nb"), OK);
		EXPECT_EQ(stream->sent, "GET /ok HTTP/1.1\r\nHost: :80\r\nX-Name: bob\r\nContent-Length: 4\r\n\r\na\r\nb");
	}
}

TEST_F(HTTPClientTest, RequestPreconditions) {
	Ref<HTTPClient> http(memnew(HTTPClient));
	ErrorCapture errors;
	// The client is unconnected too, yet the report names the method: the method range is checked
	// before the status.
	EXPECT_EQ(http->request(HTTPClient::METHOD_MAX, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(http->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(http->poll(), ERR_UNCONFIGURED);
	http->set_read_chunk_size(255);
	http->set_read_chunk_size(16777217);
	// Five calls were made but four reports are expected, because poll() on an unconfigured client
	// returns its error silently.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                              "Index p_method out of size (METHOD_MAX).",
	                              "Condition ' status!=STATUS_CONNECTED ' is true. returned: ERR_INVALID_PARAMETER",
	                              "Condition ' p_size<256 || p_size>(1<<24) ' is true.",
	                              "Condition ' p_size<256 || p_size>(1<<24) ' is true.",
	                          }));
	errors.clear();
	// Both limits are inclusive: 256 and 1<<24 = 16777216 pass, while 255 and 16777217 were
	// refused above.
	http->set_read_chunk_size(256);
	http->set_read_chunk_size(16777216);
	EXPECT_EQ(errors.count(), 0u);
	DVector<uint8_t> none = http->read_response_body_chunk();
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(errors.texts()[0], "Condition ' status !=STATUS_BODY ' is true. returned: ByteArray()");
}

TEST_F(HTTPClientTest, ResponseHeaders) {
	Ref<ScriptedStream> stream;
	// One byte per read makes the end of the header block arrive in separate reads.
	Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 404 Not Found\nX-A: 1\nX-A: 2\nServer:  test \n\n", 1);
	read_all(http);
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED); // LF LF ends it too
	EXPECT_EQ(http->get_response_code(), 404);
	EXPECT_EQ(http->get_response_body_length(), 0);
	Dictionary d = http->call("get_response_headers_as_dictionary");
	// Four lines give two entries: the status line is not one, and the repeated X-A keeps its last
	// value. Spaces around a value are trimmed, so "  test " becomes "test".
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(u8(d["X-A"]), "2");
	EXPECT_EQ(u8(d["Server"]), "test");
	List<String> again;
	// The headers can be taken once per response. The dictionary call above already took them, so
	// a second request for them fails.
	EXPECT_EQ(http->get_response_headers(&again), ERR_INVALID_PARAMETER);

	http = scripted(stream, "SPDY nonsense\r\nTransfer-Encoding: Chunked\r\n\r\n");
	TestOS::get()->begin_capture();
	read_all(http);
	EXPECT_EQ(TestOS::get()->end_capture(), "TRANSFER ENCODING: Chunked\n");
	// This is a fresh client, so 200 is what it reports when the first line is not an HTTP status
	// line, not a leftover of the 404. The value "Chunked" with a capital does not switch on
	// chunked reading.
	EXPECT_EQ(http->get_response_code(), 200);
	EXPECT_FALSE(http->is_response_chunked());
	DVector<String> lines = http->call("get_response_headers");
	ASSERT_EQ(lines.size(), 2);
	EXPECT_EQ(u8(lines[0]), "SPDY nonsense");
}

TEST_F(HTTPClientTest, SizedBodyComesInReadChunkPieces) {
	Ref<ScriptedStream> stream;
	std::string body = pattern(10000);
	Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + body);
	std::vector<int> pieces;
	EXPECT_EQ(read_all(http, &pieces), body);
	// With the read size left untouched, 10000 bytes split into 4096 + 4096 + 1808; the last piece
	// is cut to what remains of the declared length.
	EXPECT_EQ(pieces, (std::vector<int>{ 4096, 4096, 1808 }));
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, PeerClosingDuringTheBody) {
	Ref<ScriptedStream> stream;
	Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
	// Set after the request, and seen by the client only once the 9 scripted body bytes are used
	// up. Those bytes are kept though 100 were promised, and the client ends disconnected rather
	// than in the error state.
	stream->end_error = ERR_FILE_EOF;
	EXPECT_EQ(read_all(http), "only this");
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_DISCONNECTED);
}

// Sizes are hexadecimal: 1a is 26, and 1000001 is 16777217, one past the largest chunk. The long
// size line has 32 digits and is refused for its length, although its value is only 1. The bad
// terminator case expects an empty body, so a chunk is not handed out before the CR LF after it
// has been checked. The two endless trailers differ in shape: one line of 70000 bytes, and 7000
// lines of 11 bytes, 77000 in total, so short lines do not evade the limit.
TEST_F(HTTPClientTest, ChunkedBodies) {
	struct Case {
		const char *name;
		std::string chunks;
		std::string body;
		HTTPClient::Status status;
		const char *error;
	} cases[] = {
		{ "hex either case", "1a\r\n" + std::string(26, 'x') + "\r\n1A\r\n" + std::string(26, 'y') + "\r\n0\r\n\r\n",
		  std::string(26, 'x') + std::string(26, 'y'), HTTPClient::STATUS_CONNECTED, nullptr },
		{ "trailer lines are read off", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n", "abc", HTTPClient::STATUS_CONNECTED, nullptr },
		{ "extension", "3;name=v\r\nabc\r\n0\r\n\r\n", "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Chunk len not in hex!!" },
		{ "too big", "1000001\r\n", "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Chunk too big!! >16mb" },
		{ "long size line", std::string(31, '0') + "1\r\n", "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Invalid chunk hex len" },
		{ "bad terminator", "3\r\nabcXY", "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP Invalid chunk terminator (not \\r\\n)" },
		{ "endless trailer", "0\r\n" + std::string(70000, 'T'), "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP trailer section too long" },
		{ "endless trailer lines", "0\r\n" + repeat("X-More: 1\r\n", 7000), "", HTTPClient::STATUS_CONNECTION_ERROR, "HTTP trailer section too long" },
	};
	// Each case runs with unlimited reads and with 3 bytes a read, so size lines, data and
	// terminators are also met in fragments. The outcome must not depend on the split.
	for (int chunk : { 1 << 30, 3 }) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(c.name) + " read size " + std::to_string(chunk));
			Ref<ScriptedStream> stream;
			// The response also declares Content-Length: 5, which matches none of the bodies:
			// chunked framing has to take precedence over it.
			Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + c.chunks, chunk);
			ErrorCapture errors;
			TestOS::get()->begin_capture();
			std::string body = read_all(http);
			TestOS::get()->end_capture();
			EXPECT_TRUE(http->is_response_chunked());
			EXPECT_EQ(body, c.body);
			EXPECT_EQ(http->get_status(), c.status);
			if (c.error) {
				ASSERT_EQ(errors.count(), 1u);
				EXPECT_EQ(errors.texts()[0], c.error);
			} else {
				EXPECT_EQ(errors.count(), 0u);
				EXPECT_TRUE(stream->incoming.empty()); // nothing left for the next response
			}
		}
	}
	// The largest chunk allowed.
	Ref<ScriptedStream> stream;
	// Its size line reads 1000000 in hexadecimal, which is 1<<24 = 16777216, the exact limit that
	// the "too big" case exceeds by one.
	std::string big(1 << 24, 'b');
	Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000\r\n" + big + "\r\n0\r\n\r\n");
	TestOS::get()->begin_capture();
	EXPECT_EQ(read_all(http).size(), big.size());
	TestOS::get()->end_capture();
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
}

// Each response must be refused while the headers are read, before any body is handed out. The
// length 2147483648 is one more than a signed 32-bit int can hold. The endless block has no
// terminating blank line, so it can only be stopped by the size limit.
TEST_F(HTTPClientTest, HostileHeadersAreRefused) {
	struct Case {
		const char *name;
		std::string response;
		const char *detail;
	} cases[] = {
		{ "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "Invalid Content-Length: -5" },
		{ "length past 2^31", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", "Invalid Content-Length: 2147483648" },
		{ "length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", "Invalid Content-Length: 12abc" },
		{ "endless header block", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'h'), "Response header block exceeds 65536 bytes." },
		// A zero byte would end the block early and leave the rest, the
		// body included, in the connection.
		{ "zero byte", std::string("HTTP/1.1 200 OK\r\nX: a") + '\0' + "b\r\nContent-Length: 2\r\n\r\nhi", "Response header block contains a zero byte." },
		{ "invalid UTF-8", "HTTP/1.1 200 OK\r\nX: \xff\xfe\r\nContent-Length: 2\r\n\r\nhi", "Response header block is not valid UTF-8." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<ScriptedStream> stream;
		Ref<HTTPClient> http = scripted(stream, c.response);
		ErrorCapture errors;
		Error last = OK;
		TestOS::get()->begin_capture();
		// Polls directly instead of using read_all(), because the return code of the poll that
		// refuses the response is needed. No sleep is needed, as the whole response is already in
		// memory.
		for (int i = 0; i < 200000 && http->get_status() == HTTPClient::STATUS_REQUESTING; i++)
			last = http->poll();
		TestOS::get()->end_capture();
		EXPECT_EQ(last, ERR_INVALID_DATA);
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
		// Polling a failed client again returns an error but adds no report, which the count of
		// one below confirms.
		EXPECT_EQ(http->poll(), (Error)27);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.detail);
	}
	// The largest length that fits is taken at its word.
	Ref<ScriptedStream> stream;
	Ref<HTTPClient> http = scripted(stream, "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n");
	// One poll is enough, since the stream gives up the complete header block at once. No body
	// follows; only the accepted length matters here.
	http->poll();
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_BODY);
	EXPECT_EQ(http->get_response_body_length(), 2147483647);
}

TEST_F(HTTPClientTest, ConnectErrors) {
	Ref<HTTPClient> http(memnew(HTTPClient));
	// The prefix goes, TLS stays off: the plain connection is tried at once.
	int port = net_test_free_port(SOCK_STREAM);
	ASSERT_NE(port, 0);
	ASSERT_EQ(http->connect("https://127.0.0.1", port), OK);
	Error err = OK;
	// Waits up to about five seconds at one millisecond a step. After the loop, err holds the
	// result of the poll that left the connecting state.
	for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		err = http->poll();
		usleep(1000);
	}
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CANT_CONNECT);
	EXPECT_EQ(err, (Error)25);
	// The failure is lasting: another poll gives the same code instead of trying again.
	EXPECT_EQ(http->poll(), (Error)25);
}

// Against a real HTTP/1.1 server on loopback (tests/data/http_test_server.py,
// run with python3), one keep-alive connection for several requests.
class HTTPClientServer : public HTTPClientTest {
protected:
	// Shared by the tests of this suite, so the Python process starts once. Each test still has
	// its own client and connection.
	static ChildProcess *server;
	static int port;

	static void SetUpTestSuite() {
		server = new ChildProcess;
		std::string line;
		// The first line of the child's output is its port number. If the start or the read fails,
		// port stays 0, which SetUp() turns into a failure of each test.
		if (server->start({ "python3", test_source_dir() + "/tests/data/http_test_server.py" }) && server->read_line(line))
			port = atoi(line.c_str());
	}
	static void TearDownTestSuite() {
		delete server;
		server = nullptr;
	}

	Ref<HTTPClient> http;

	// A fatal failure in SetUp() keeps the test body from running, so the tests can count on a
	// connected client. The numeric address needs no resolver, which is why only the connecting
	// state is waited for.
	void SetUp() override {
		HTTPClientTest::SetUp();
		ASSERT_NE(port, 0) << "the python3 test server did not start";
		http = Ref<HTTPClient>(memnew(HTTPClient));
		ASSERT_EQ(http->connect("127.0.0.1", port), OK);
		for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
			http->poll();
			usleep(1000);
		}
		ASSERT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
	}

	// Needs a connected client. Once the body has been read to its end the client is connected
	// again, so calls can follow one another on the same connection. Output is captured because
	// the client prints a line for a Transfer-Encoding header.
	std::string get(const char *p_url, std::vector<int> *r_pieces = nullptr) {
		EXPECT_EQ(http->request(HTTPClient::METHOD_GET, p_url, Vector<String>()), OK);
		TestOS::get()->begin_capture();
		std::string body = read_all(http, r_pieces);
		TestOS::get()->end_capture();
		return body;
	}
};

ChildProcess *HTTPClientServer::server = nullptr;
int HTTPClientServer::port = 0;

TEST_F(HTTPClientServer, SizedAndChunkedBodiesOnOneConnection) {
	for (bool blocking : { false, true }) {
		SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
		// In non-blocking mode the piece sizes depend on how the bytes arrive, so there only the
		// joined body is compared.
		http->set_blocking_mode(blocking);
		std::vector<int> pieces;
		EXPECT_EQ(get("/sized?n=10000", &pieces), pattern(10000));
		EXPECT_EQ(http->get_response_code(), 200);
		EXPECT_EQ(http->get_response_body_length(), 10000);
		if (blocking) { // the whole count is waited for
			EXPECT_EQ(pieces, (std::vector<int>{ 4096, 4096, 1808 }));
		}
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);

		EXPECT_EQ(get("/chunked?n=5000&c=700"), pattern(5000));
		EXPECT_TRUE(http->is_response_chunked());
		EXPECT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
	}
	// The trailer was consumed: the next response starts clean.
	EXPECT_EQ(get("/sized?n=3"), pattern(3));
	EXPECT_EQ(http->get_response_code(), 200);
}

TEST_F(HTTPClientServer, RedirectIsFollowedByTheCaller) {
	EXPECT_EQ(get("/redirect"), "");
	EXPECT_EQ(http->get_response_code(), 302);
	Dictionary headers = http->call("get_response_headers_as_dictionary");
	String location = headers["Location"];
	EXPECT_EQ(u8(location), "/sized?n=10");
	// The location is a path on the same server and can be requested as it stands over the open
	// connection. The temporary string lives until the full expression ends, so its pointer stays
	// valid during the call.
	EXPECT_EQ(get(u8(location).c_str()), pattern(10));
}

TEST_F(HTTPClientServer, PostBodyArrivesWhole) {
	// The text has 5 characters but 6 UTF-8 bytes. A length counted in characters would cut off
	// the last letter in the server's echo.
	ASSERT_EQ(http->request(HTTPClient::METHOD_POST, "/form", Vector<String>(), String::utf8("na\xc3\xafve")), OK);
	EXPECT_EQ(read_all(http), "POST /form\nna\xc3\xafve\n");
}

} // namespace

namespace {

// Host names go through the resolver's query slots (the platform resolver,
// asked only for "localhost").
TEST_F(HTTPClientServer, HostNamesAreResolvedThroughTheQueue) {
	// Created before the client connects by name, because the lookup is queued with this object.
	// It belongs to the test and is deleted at its end.
	IP *ip = IP::create();
	ASSERT_NE(ip, nullptr);
	Ref<HTTPClient> named(memnew(HTTPClient));
	ASSERT_EQ(named->connect("http://localhost", port), OK);
	EXPECT_EQ(named->get_status(), HTTPClient::STATUS_RESOLVING);
	for (int i = 0; i < 5000 && (named->get_status() == HTTPClient::STATUS_RESOLVING || named->get_status() == HTTPClient::STATUS_CONNECTING); i++) {
		named->poll();
		usleep(1000);
	}
	ASSERT_EQ(named->get_status(), HTTPClient::STATUS_CONNECTED);
	ASSERT_EQ(named->request(HTTPClient::METHOD_GET, "/sized?n=5", Vector<String>()), OK);
	EXPECT_EQ(read_all(named), pattern(5));

	// Every slot taken: the client still starts, and its first poll says why
	// it cannot go on.
	std::vector<IP::ResolverID> taken;
	for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++)
		taken.push_back(ip->resolve_hostname_queue_item("localhost"));
	{
		ErrorCapture errors;
		// Reconnects the client that was just in use. The failed queueing is not visible in the
		// return value or the status, only in the invalid id that the next poll finds.
		ASSERT_EQ(named->connect("localhost", port), OK); // the resolver reports the full table
		EXPECT_EQ(named->get_status(), HTTPClient::STATUS_RESOLVING);
		EXPECT_EQ(named->poll(), ERR_BUG);
		// The first report comes from the resolver during connect(), the second from poll().
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.texts()[1], "Condition ' resolving==IP::RESOLVER_INVALID_ID ' is true. returned: ERR_BUG");
	}
	// Gives back the slots taken above. The client is then closed while the resolver still exists,
	// and the resolver goes last.
	for (IP::ResolverID id : taken)
		ip->erase_resolve_item(id);
	named->close();
	memdelete(ip);
}

} // namespace
