// HTTPClient reading a response from a scripted stream, against a model.
//
// Input: byte 0 picks the read size (1..128, bits 0-6) and blocking mode
// (bit 7); the rest is what the server sends, followed by end of stream.
// The model, written apart from the client:
//   - the header block ends at the first LF LF or CR LF CR LF, and the client
//     must not take a byte past it;
//   - a sized body is the bytes after the block up to Content-Length, in
//     pieces of 4096 that blocking mode delivers only whole; the client
//     ends CONNECTED when all arrived, DISCONNECTED otherwise;
//   - a chunked body is decoded here (size lines of hex digits at most 32
//     bytes with CR LF, values up to 2^24, data then CR LF, a zero chunk,
//     trailer lines up to a blank one): the client delivers exactly the whole
//     chunks before the point where the model stops, and ends CONNECTED for
//     a complete body, CONNECTION_ERROR for a malformed one, DISCONNECTED
//     when the stream ended first.

#include "core/io/http_client.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ScriptedStream : public StreamPeer {
	std::string incoming;
	size_t pos = 0;
	int chunk = 1;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		if (incoming.size() - pos < (size_t)p_bytes)
			return ERR_FILE_EOF;
		memcpy(p_buffer, incoming.data() + pos, (size_t)p_bytes);
		pos += (size_t)p_bytes;
		return OK;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		size_t n = std::min({ (size_t)p_bytes, (size_t)chunk, incoming.size() - pos });
		r_received = (int)n;
		if (n == 0 && p_bytes > 0)
			return ERR_FILE_EOF;
		memcpy(p_buffer, incoming.data() + pos, n);
		pos += n;
		return OK;
	}
};

void fail(const char *p_what) {
	fprintf(stderr, "%s\n", p_what);
	abort();
}

enum Outcome {
	COMPLETE,
	MALFORMED,
	ENDED,
};

int hex_value(char c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

Outcome model_chunked(const std::string &p_rest, std::string &r_body) {
	size_t at = 0;
	while (true) {
		// A size line holds at least one byte before its CR LF, so a bare
		// CR LF does not end one.
		size_t eol = p_rest.find("\r\n", at + 1);
		if (eol == std::string::npos)
			return p_rest.size() - at > 32 ? MALFORMED : ENDED;
		if (eol - at + 2 > 32)
			return MALFORMED;
		uint64_t size = 0;
		for (size_t i = at; i < eol; i++) {
			int v = hex_value(p_rest[i]);
			if (v < 0)
				return MALFORMED;
			size = std::min<uint64_t>(size * 16 + (uint64_t)v, (1u << 24) + 1);
		}
		if (size > (1u << 24))
			return MALFORMED;
		at = eol + 2;
		if (size == 0)
			break;
		if (p_rest.size() - at < size + 2)
			return ENDED;
		if (p_rest.compare(at + size, 2, "\r\n") != 0)
			return MALFORMED;
		r_body += p_rest.substr(at, size);
		at += size + 2;
	}
	while (true) {
		size_t eol = p_rest.find("\r\n", at);
		if (eol == std::string::npos)
			return p_rest.size() - at > (size_t)HTTPClient::MAX_HEADER_BYTES ? MALFORMED : ENDED;
		if (eol - at + 2 > (size_t)HTTPClient::MAX_HEADER_BYTES)
			return MALFORMED;
		if (eol == at)
			return COMPLETE;
		at = eol + 2;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::init();
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 200000)
		return 0;
	Ref<ScriptedStream> stream(memnew(ScriptedStream));
	stream->incoming.assign((const char *)p_data + 1, p_size - 1);
	stream->chunk = 1 + (p_data[0] & 0x7f);
	Ref<HTTPClient> http(memnew(HTTPClient));
	const bool blocking = p_data[0] & 0x80;
	http->set_blocking_mode(blocking);
	http->set_connection(stream);
	if (http->request(HTTPClient::METHOD_GET, "/", Vector<String>()) != OK)
		fail("request over an open stream failed");

	const std::string &in = stream->incoming;
	size_t header_end = std::string::npos;
	for (size_t i = 1; i < in.size(); i++) {
		if ((in[i] == '\n' && in[i - 1] == '\n') || (i >= 3 && in.compare(i - 3, 4, "\r\n\r\n") == 0)) {
			header_end = i + 1;
			break;
		}
	}

	// Every poll takes at least one byte until the block ends or is refused.
	for (size_t i = 0; i <= in.size() + 1 && http->get_status() == HTTPClient::STATUS_REQUESTING; i++)
		http->poll();
	HTTPClient::Status st = http->get_status();
	if (st == HTTPClient::STATUS_REQUESTING)
		fail("header reading did not finish");
	if (header_end == std::string::npos || header_end > (size_t)HTTPClient::MAX_HEADER_BYTES) {
		if (st != HTTPClient::STATUS_CONNECTION_ERROR)
			fail("a missing or oversized header block was accepted");
		return 0;
	}
	if (st == HTTPClient::STATUS_CONNECTION_ERROR)
		return 0; // a refused Content-Length
	if (stream->pos != header_end)
		fail("header reading took bytes past the blank line");
	std::string rest = in.substr(header_end);
	// Taken now: a close at the end of the body resets them.
	const bool chunked = http->is_response_chunked();
	const size_t length = (size_t)http->get_response_body_length();

	std::string body;
	for (size_t i = 0; i <= rest.size() + 2 && http->get_status() == HTTPClient::STATUS_BODY; i++) {
		DVector<uint8_t> piece = http->read_response_body_chunk();
		if (piece.size()) {
			DVector<uint8_t>::Read r = piece.read();
			body.append((const char *)r.ptr(), (size_t)piece.size());
		}
	}
	st = http->get_status();

	std::string expected;
	Outcome outcome;
	if (chunked) {
		outcome = model_chunked(rest, expected);
	} else {
		// Pieces of at most the read chunk size (4096). A blocking read
		// delivers a piece only whole; a non-blocking one whatever came.
		size_t got = 0;
		while (got < length) {
			size_t n = std::min<size_t>(length - got, 4096);
			size_t have = rest.size() - got;
			if (have < n) {
				got += blocking ? 0 : have;
				break;
			}
			got += n;
		}
		expected = rest.substr(0, got);
		outcome = rest.size() >= length ? COMPLETE : ENDED;
	}
	HTTPClient::Status want = outcome == COMPLETE ? HTTPClient::STATUS_CONNECTED : outcome == MALFORMED ? HTTPClient::STATUS_CONNECTION_ERROR
	                                                                                                    : HTTPClient::STATUS_DISCONNECTED;
	if (st != want) {
		fprintf(stderr, "status %d, model %d\n", (int)st, (int)want);
		fail("final status differs from the model");
	}
	if (body != expected)
		fail("body differs from the model");
	return 0;
}
