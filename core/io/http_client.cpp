/*
 * Drives an HTTP/1.1 client as a state machine whose current step is held in status. connect()
 * starts name resolution or the TCP connection, and poll() moves on through resolving, connecting,
 * the TLS handshake and reading the response headers. request() needs CONNECTED and sends the
 * whole request in one write; read_response_body_chunk() needs BODY and brings the client back to
 * CONNECTED once the body is used up, so the same connection can carry the next request. Response
 * bytes come in through _read(), which hides the difference between blocking and polled mode.
 * Failure paths that drop the connection call close() first and set their error status after it,
 * because close() itself sets DISCONNECTED.
 */
#include "core/io/http_client.h"

#include <cstring>

#include "core/io/stream_peer_ssl.h"
#include "core/os/os.h"
#include "core/object_type_db.h"
#include "core/print_string.h"

// Result codes without an exported name.
static constexpr Error ERR_CANT_CONNECT = (Error)25;
static constexpr Error ERR_CONNECTION_ERROR = (Error)27;

// Indexed by Method, so the order here must match the enum in the header; request() checks the
// index against METHOD_MAX before using it.
static const char *_method_words[HTTPClient::METHOD_MAX] = {
	"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "CONNECT"
};

// Whether p_text holds a character that ends or cuts a line of the request.
static bool _breaks_line(const String &p_text) {
	const CharType *c = p_text.ptr();
	// The loop runs by length, not up to a terminator, so a NUL inside the text is found too. For
	// an empty string the body never runs and the pointer is not read.
	for (int i = 0; i < p_text.length(); i++) {
		if (c[i] == '\r' || c[i] == '\n' || c[i] == 0) {
			return true;
		}
	}
	return false;
}

// The TCP stream is made here once and reused: close() disconnects it but keeps the object.
// connect() checks for a null stream, in case none could be made.
HTTPClient::HTTPClient() {
	tcp_stream = StreamPeerTCP::create_ref();
}

// A lookup still under way holds an item in the resolver's queue, which has to be given back. The
// singleton is tested because the resolver may already be gone when the client is destroyed.
HTTPClient::~HTTPClient() {
	if (resolving != IP::RESOLVER_INVALID_ID && IP::get_singleton()) {
		IP::get_singleton()->erase_resolve_item(resolving);
	}
}

// The two modes give different promises. Blocking mode is all or nothing: r_received is p_bytes on
// success and 0 on any error. Polled mode may return OK with 0 bytes, meaning nothing has arrived
// yet, or an error together with some bytes, so body readers look at r_received before they look
// at the error.
Error HTTPClient::_read(uint8_t *p_buffer, int p_bytes, int &r_received) {
	r_received = 0;
	if (blocking) {
		Error err = connection->get_data(p_buffer, p_bytes);
		if (err == OK) {
			r_received = p_bytes;
		}
		return err;
	}
	// Bytes that arrived before the peer closed are kept with the error.
	Error err = connection->get_partial_data(p_buffer, p_bytes, r_received);
	// Callers use the count to advance pointers and lower their remaining counts, so a value
	// outside 0..p_bytes is turned into 0 before it can reach them.
	if (r_received < 0 || r_received > p_bytes) {
		r_received = 0;
	}
	return err;
}

Error HTTPClient::connect(const String &p_host, int p_port, bool p_ssl, bool p_verify_host) {
	// Checked before close(), so a bad port leaves an existing connection untouched.
	ERR_PORT_OUT_OF_RANGE_V(p_port, 1, "HTTP connect", ERR_INVALID_PARAMETER);
	close();
	connect_port = p_port;
	connect_host = p_host;
	if (connect_host.begins_with("http://")) {
		connect_host = connect_host.substr(7, connect_host.length() - 7);
	} else if (connect_host.begins_with("https://")) {
		connect_host = connect_host.substr(8, connect_host.length() - 8);
	}
	use_ssl = p_ssl;
	verify_host = p_verify_host;
	CHECK_COND_V(tcp_stream.is_null(), ERR_UNCONFIGURED);
	// Must follow close(), which clears connection. Until a TLS handshake succeeds, this is the
	// plain TCP stream.
	connection = tcp_stream;
	tcp_stream->set_wait_limit_msec(blocking ? 0 : WAIT_LIMIT_MSEC);

	// A literal address skips the resolver and goes straight to CONNECTING; a name is queued, and
	// poll() starts the TCP connection once the answer is there.
	if (connect_host.is_valid_ip_address()) {
		Error err = tcp_stream->connect(IP_Address(connect_host), (uint16_t)p_port);
		if (err != OK) {
			status = STATUS_CANT_CONNECT;
			return err;
		}
		status = STATUS_CONNECTING;
	} else {
		IP *ip = IP::get_singleton();
		resolving = ip ? ip->resolve_hostname_queue_item(connect_host) : IP::RESOLVER_INVALID_ID;
		status = STATUS_RESOLVING;
	}
	return OK;
}

void HTTPClient::set_connection(const Ref<StreamPeer> &p_connection) {
	close();
	connection = p_connection;
	// An already open stream (a tunnel, a test double) takes requests at once.
	if (connection.is_valid()) {
		status = STATUS_CONNECTED;
	}
}

void HTTPClient::_set_connection(REF p_connection) {
	set_connection(Ref<StreamPeer>(p_connection));
}

// Returns the client to DISCONNECTED from any state and drops what was half read. It also runs at
// the start of connect() and set_connection(), so nothing of an earlier connection leaks into the
// next. The host, port and TLS choices are kept.
void HTTPClient::close() {
	if (tcp_stream.is_valid() && tcp_stream->get_status() != StreamPeerTCP::STATUS_NONE) {
		tcp_stream->disconnect();
	}
	connection = Ref<StreamPeer>();
	// If this stayed set, the next connection's poll() in CONNECTING would go on with the old
	// handshake instead of looking at the TCP status.
	handshake = Ref<StreamPeerSSL>();
	status = STATUS_DISCONNECTED;
	if (resolving != IP::RESOLVER_INVALID_ID) {
		if (IP::get_singleton()) {
			IP::get_singleton()->erase_resolve_item(resolving);
		}
		resolving = IP::RESOLVER_INVALID_ID;
	}
	response_headers.clear();
	header_bytes.clear();
	chunk_buffer.clear();
	reading_trailer = false;
	body_length = 0;
	body_remaining = 0;
	chunk_remaining = 0;
	status_code = 0;
}

Error HTTPClient::request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body) {
	// _request() casts a plain int from scripts to Method, so the range has to be checked before
	// the word table is indexed.
	CHECK_INDEX_V(p_method, METHOD_MAX, ERR_INVALID_PARAMETER);
	// clang-format off
	CHECK_COND_V(status!=STATUS_CONNECTED, ERR_INVALID_PARAMETER);
	// clang-format on
	CHECK_COND_V(connection.is_null(), ERR_INVALID_DATA);
	// A line break in the request line or a header would end it early and
	// start a line the caller never meant (a header of a player's name, a
	// second request); a NUL cuts the text at many servers. Such a request
	// is refused before anything is sent, the connection left as it is.
	String unsafe;
	if (_breaks_line(p_url)) {
		unsafe = "the URL";
	} else if (_breaks_line(connect_host)) {
		unsafe = "the host name";
	}
	for (int i = 0; i < p_headers.size() && unsafe.empty(); i++) {
		if (_breaks_line(p_headers[i])) {
			unsafe = "header " + itos(i) + " (\"" + p_headers[i].c_escape() + "\")";
		}
	}
	if (!unsafe.empty()) {
		PRINT_ERROR("HTTP request refused: " + unsafe + " holds a carriage return, line feed or NUL character.");
		return ERR_INVALID_PARAMETER;
	}

	String text = String(_method_words[p_method]) + " " + p_url + " HTTP/1.1\r\n";
	text += "Host: " + connect_host + ":" + itos(connect_port) + "\r\n";
	bool has_length = false;
	for (int i = 0; i < p_headers.size(); i++) {
		text += p_headers[i] + "\r\n";
		if (p_headers[i].find("Content-Length:") == 0) {
			has_length = true;
		}
	}
	// Content-Length counts bytes, not characters: a body of "é" has length 1 as a String but 2 in
	// UTF-8. This copy serves only for the count; the body itself is encoded below with the rest
	// of the text. An empty body gets no length header, and one supplied by the caller is not
	// doubled.
	CharString body = p_body.utf8();
	if (p_body.length() && !has_length) {
		text += "Content-Length: " + itos(body.length()) + "\r\n";
	}
	text += "\r\n";
	text += p_body;

	CharString out = text.utf8();
	Error err = connection->put_data((const uint8_t *)out.get_data(), out.length());
	if (err != OK) {
		close();
		status = STATUS_CONNECTION_ERROR;
		return err;
	}
	// Nothing of the response is read here; the following poll() calls collect the headers.
	status = STATUS_REQUESTING;
	return OK;
}

// Script entry point: copies the script array into the Vector that request() takes and leaves all
// checks to it.
Error HTTPClient::_request(int p_method, const String &p_url, const DVector<String> &p_headers, const String &p_body) {
	Vector<String> headers;
	for (int i = 0; i < p_headers.size(); i++) {
		headers.push_back(p_headers[i]);
	}
	return request((Method)p_method, p_url, headers, p_body);
}

Error HTTPClient::send_body_text(const String &p_body) {
	return OK;
}

Error HTTPClient::send_body_data(const DVector<uint8_t> &p_body) {
	return OK;
}

// Called by poll() once TCP is connected. In blocking mode the handshake is finished within this
// call; otherwise it is only started, and the status stays CONNECTING until _poll_handshake() ends
// it.
Error HTTPClient::_setup_ssl() {
	Ref<StreamPeerSSL> ssl = StreamPeerSSL::create_ref();
	if (ssl.is_null()) {
		// No TLS driver: refuse rather than speak plain text to a TLS port.
		close();
		status = STATUS_SSL_HANDSHAKE_ERROR;
		PRINT_ERROR("TLS was requested but no TLS stream is available.");
		return ERR_CANT_CONNECT;
	}
	// The chain is checked only together with the host name: a valid
	// certificate of some other host proves nothing.
	const String host = verify_host ? connect_host : String();
	if (blocking) {
		return _ssl_done(ssl, ssl->connect(tcp_stream, verify_host, host));
	}
	// A frame loop polls: the handshake moves a step per poll and never
	// waits for the server.
	handshake = ssl;
	handshake_deadline_msec = OS::get_singleton()->get_ticks_msec() + WAIT_LIMIT_MSEC;
	Error err = ssl->start_handshake(tcp_stream, verify_host, host);
	// ERR_BUSY means the handshake goes on at the next poll. Any other result, success included,
	// is final and goes to _ssl_done().
	return err == ERR_BUSY ? OK : _ssl_done(ssl, err);
}

Error HTTPClient::_poll_handshake() {
	// A reference of its own is needed: _ssl_done() takes the stream by reference and clears the
	// handshake member first, so passing the member itself would hand over a stream that has just
	// become null.
	Ref<StreamPeerSSL> ssl = handshake;
	Error err = ssl->poll_handshake();
	if (err == ERR_BUSY) {
		// The deadline is looked at only while the handshake is still busy, so one that completes
		// late but within this step still counts. Started at tick 10000, it times out at the first
		// busy poll at 13000 or later.
		if (OS::get_singleton()->get_ticks_msec() < handshake_deadline_msec) {
			return OK;
		}
		PRINT_ERROR(String("The TLS handshake did not end within ") + itos(WAIT_LIMIT_MSEC) + " ms: disconnected.");
		err = ERR_TIMEOUT;
	}
	return _ssl_done(ssl, err);
}

Error HTTPClient::_ssl_done(const Ref<StreamPeerSSL> &p_ssl, Error p_err) {
	handshake = Ref<StreamPeerSSL>();
	if (p_err != OK) {
		close();
		status = STATUS_SSL_HANDSHAKE_ERROR;
		return ERR_CANT_CONNECT;
	}
	print_line("SSL! TURNED ON!");
	// From here on reads and writes go through TLS. tcp_stream remains the transport below it and
	// is what close() disconnects.
	connection = p_ssl;
	status = STATUS_CONNECTED;
	return OK;
}

// Takes at most one state transition per call, so a caller repeats it until the status it waits
// for appears. In CONNECTED and BODY it does nothing, and the error states report their error
// again each time.
Error HTTPClient::poll() {
	switch (status) {
		case STATUS_DISCONNECTED:
			return ERR_UNCONFIGURED;
		case STATUS_RESOLVING: {
			// clang-format off
			CHECK_COND_V(resolving==IP::RESOLVER_INVALID_ID, ERR_BUG);
			// clang-format on
			IP *ip = IP::get_singleton();
			IP::ResolverStatus rstatus = ip ? ip->get_resolve_item_status(resolving) : IP::RESOLVER_STATUS_NONE;
			if (rstatus == IP::RESOLVER_STATUS_WAITING) {
				return OK;
			}
			if (rstatus == IP::RESOLVER_STATUS_DONE) {
				// The address must be fetched before the item is erased, since erasing gives the
				// queue item up.
				IP_Address host = ip->get_resolve_item_address(resolving);
				Error err = tcp_stream->connect(host, (uint16_t)connect_port);
				ip->erase_resolve_item(resolving);
				resolving = IP::RESOLVER_INVALID_ID;
				if (err != OK) {
					status = STATUS_CANT_CONNECT;
					return err;
				}
				status = STATUS_CONNECTING;
				return OK;
			}
			if (ip) {
				ip->erase_resolve_item(resolving);
			}
			// Cleared before close(), which would otherwise erase the same item a second time.
			resolving = IP::RESOLVER_INVALID_ID;
			close();
			status = STATUS_CANT_RESOLVE;
			return ERR_CANT_RESOLVE;
		}
		case STATUS_CANT_RESOLVE:
			return ERR_CANT_RESOLVE;
		case STATUS_CONNECTING: {
			// Must come before the TCP status test: TCP stays connected during the handshake, so
			// that test would call _setup_ssl() again on every poll.
			if (handshake.is_valid()) {
				return _poll_handshake();
			}
			switch (tcp_stream->get_status()) {
				case StreamPeerTCP::STATUS_CONNECTING:
					return OK;
				case StreamPeerTCP::STATUS_CONNECTED:
					if (use_ssl) {
						return _setup_ssl();
					}
					status = STATUS_CONNECTED;
					return OK;
				default:
					close();
					status = STATUS_CANT_CONNECT;
					return ERR_CANT_CONNECT;
			}
		}
		case STATUS_CANT_CONNECT:
			return ERR_CANT_CONNECT;
		case STATUS_CONNECTED:
			return OK;
		case STATUS_REQUESTING:
			return _poll_headers();
		case STATUS_BODY:
			return OK;
		case STATUS_CONNECTION_ERROR:
			return ERR_CONNECTION_ERROR;
		case STATUS_SSL_HANDSHAKE_ERROR:
			// Every call reports the failure, like the other error statuses.
			return ERR_CANT_CONNECT;
	}
	return ERR_BUG;
}

Error HTTPClient::_refuse_response(const String &p_why) {
	close();
	status = STATUS_CONNECTION_ERROR;
	PRINT_ERROR(p_why.utf8().get_data());
	return ERR_INVALID_DATA;
}

// Reads one byte at a time so that it stops exactly behind the blank line and leaves the body in
// the stream. When no byte is waiting it returns OK, and header_bytes keeps the partial block for
// the next poll.
Error HTTPClient::_poll_headers() {
	CHECK_COND_V(connection.is_null(), ERR_BUG);
	while (true) {
		uint8_t byte;
		int received = 0;
		Error err = _read(&byte, 1, received);
		if (err != OK) {
			close();
			status = STATUS_CONNECTION_ERROR;
			return ERR_CONNECTION_ERROR;
		}
		if (received == 0) {
			return OK;
		}
		// One byte more than any block allowed: refuse before storing it.
		if (header_bytes.size() >= MAX_HEADER_BYTES) {
			return _refuse_response("Response header block exceeds " + itos(MAX_HEADER_BYTES) + " bytes.");
		}
		header_bytes.push_back(byte);
		int hs = header_bytes.size();
		// Accepts both LF LF and CR LF CR LF as the end of the block. The size tests keep the
		// indexes from going below zero.
		if ((hs >= 2 && header_bytes[hs - 2] == '\n' && header_bytes[hs - 1] == '\n') ||
		    (hs >= 4 && header_bytes[hs - 4] == '\r' && header_bytes[hs - 3] == '\n' && header_bytes[hs - 2] == '\r' && header_bytes[hs - 1] == '\n')) {
			break;
		}
	}
	// A header block is text: a zero byte would end it early and leave the
	// rest of it in the connection, and undecodable text would lose it all.
	int hs = header_bytes.size();
	if (memchr(header_bytes.ptr(), 0, hs)) {
		return _refuse_response("Response header block contains a zero byte.");
	}
	String block;
	if (block.parse_utf8((const char *)header_bytes.ptr(), hs)) {
		return _refuse_response("Response header block is not valid UTF-8.");
	}
	header_bytes.clear();
	return _parse_headers(block);
}

// A Content-Length value: decimal digits only, at most 2^31 - 1.
static bool _parse_content_length(const String &p_text, int &r_length) {
	// Ten digits are enough for 2147483647 and keep the sum far below the int64_t limit, so it
	// cannot overflow before the range test. "2147483648" passes here and is refused by that test;
	// an eleven-character value is refused here even if it only has leading zeros.
	if (p_text.length() == 0 || p_text.length() > 10) {
		return false;
	}
	int64_t v = 0;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		if (c < '0' || c > '9') {
			return false;
		}
		v = v * 10 + (c - '0');
	}
	if (v > 0x7fffffff) {
		return false;
	}
	r_length = (int)v;
	return true;
}

Error HTTPClient::_parse_headers(const String &p_block) {
	body_length = 0;
	chunked_body = false;
	reading_trailer = false;
	body_remaining = 0;
	chunk_remaining = 0;
	response_headers.clear();
	status_code = 200;

	Vector<String> lines = p_block.split("\n");
	for (int i = 0; i < lines.size(); i++) {
		// Splitting at LF leaves the CR at the end of each line; stripping removes it, and the
		// closing blank line becomes empty and is skipped.
		String s = lines[i].strip_edges();
		if (s.length() == 0) {
			continue;
		}
		if (s.begins_with("Content-Length:")) {
			String value = s.substr(s.find(":") + 1, s.length()).strip_edges();
			int length = 0;
			if (!_parse_content_length(value, length)) {
				// A negative, fractional or oversized length cannot be
				// honoured; reading on would misframe every later response.
				return _refuse_response("Invalid Content-Length: " + value);
			}
			body_length = length;
			body_remaining = body_length;
		}
		if (s.begins_with("Transfer-Encoding:")) {
			String encoding = s.substr(s.find(":") + 1, s.length()).strip_edges();
			print_line("TRANSFER ENCODING: " + encoding);
			if (encoding == "chunked") {
				chunked_body = true;
			}
		}
		// The status line is kept out of the header list. "HTTP/1.1 404 Not Found" splits at
		// spaces into words with "404" at index 1, which gives 404.
		if (i == 0 && lines[i].begins_with("HTTP")) {
			Vector<String> words = lines[i].split(" ");
			if (words.size() > 1) {
				status_code = words[1].to_int();
			}
		} else {
			response_headers.push_back(s);
		}
	}
	// With a zero length and no chunked encoding there is nothing to read, so the client is at
	// once ready for another request.
	status = (body_length || chunked_body) ? STATUS_BODY : STATUS_CONNECTED;
	return OK;
}

Error HTTPClient::get_response_headers(List<String> *r_response) {
	CHECK_NULL_V(r_response, ERR_INVALID_PARAMETER);
	// No stored headers, either because none came or because an earlier call took them, is
	// reported as an error and the caller's list is left alone. Lines are appended to whatever
	// that list already holds.
	if (!response_headers.size()) {
		return ERR_INVALID_PARAMETER;
	}
	for (int i = 0; i < response_headers.size(); i++) {
		r_response->push_back(response_headers[i]);
	}
	response_headers.clear();
	return OK;
}

DVector<String> HTTPClient::_get_response_headers() {
	List<String> lines;
	get_response_headers(&lines);
	DVector<String> out;
	for (List<String>::Element *E = lines.front(); E; E = E->next()) {
		out.push_back(E->get());
	}
	return out;
}

// Takes the lines out of the same store as the list form, so whichever of the two is called second
// comes back empty.
Dictionary HTTPClient::_get_response_headers_as_dictionary() {
	List<String> lines;
	get_response_headers(&lines);
	Dictionary out;
	for (List<String>::Element *E = lines.front(); E; E = E->next()) {
		const String &line = E->get();
		int colon = line.find(":");
		if (colon < 0) {
			continue;
		}
		out[line.substr(0, colon).strip_edges()] = line.substr(colon + 1, line.length()).strip_edges();
	}
	return out;
}

void HTTPClient::_body_read_failed(Error p_err) {
	close();
	// An end of stream counts as a disconnect, anything else as a connection error. Either way the
	// status leaves BODY, which ends a caller's read loop.
	status = p_err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
}

DVector<uint8_t> HTTPClient::_chunk_error(const char *p_message) {
	PRINT_ERROR(p_message);
	status = STATUS_CONNECTION_ERROR;
	return DVector<uint8_t>();
}

// Returns one whole chunk per call. An empty result with the status still BODY means that more
// data is needed, not that the body has ended. chunk_buffer serves in turn for a size line, a
// chunk and trailer lines, so it is cleared at each change. For "5\r\nhello\r\n0\r\n\r\n" the size
// line sets chunk_remaining to 7, "hello" is returned, and the next call reads the zero size and
// the blank line and sets CONNECTED.
DVector<uint8_t> HTTPClient::_read_chunked() {
	while (true) {
		if (chunk_remaining == 0) {
			// A size line, or after the last chunk a trailer line.
			uint8_t byte;
			int received = 0;
			Error err = _read(&byte, 1, received);
			if (received == 0) {
				if (err != OK) {
					_body_read_failed(err);
				}
				return DVector<uint8_t>();
			}
			chunk_buffer.push_back(byte);
			int cs = chunk_buffer.size();
			if (reading_trailer) {
				// The whole section counts, not each line: a server sending
				// short lines for ever must not hold the reader.
				if (++trailer_bytes > MAX_HEADER_BYTES) {
					return _chunk_error("HTTP trailer section too long");
				}
				if (cs >= 2 && chunk_buffer[cs - 2] == '\r' && chunk_buffer[cs - 1] == '\n') {
					// Two bytes are just CR LF, the blank line that ends the section; a longer
					// line is a trailer field and is dropped.
					bool blank = cs == 2;
					chunk_buffer.clear();
					if (blank) {
						reading_trailer = false;
						status = STATUS_CONNECTED;
						return DVector<uint8_t>();
					}
				}
				continue;
			}
			if (cs > 32) {
				return _chunk_error("HTTP Invalid chunk hex len");
			}
			// At least one character must precede CR LF for this to be a size line.
			if (cs >= 3 && chunk_buffer[cs - 2] == '\r' && chunk_buffer[cs - 1] == '\n') {
				int len = 0;
				for (int i = 0; i < cs - 2; i++) {
					uint8_t c = chunk_buffer[i];
					int v;
					if (c >= '0' && c <= '9') {
						v = c - '0';
					} else if (c >= 'a' && c <= 'f') {
						v = c - 'a' + 10;
					} else if (c >= 'A' && c <= 'F') {
						v = c - 'A' + 10;
					} else {
						return _chunk_error("HTTP Chunk len not in hex!!");
					}
					len = len * 16 + v;
					// Tested after every digit, so len is at most 2^24 before the next
					// multiplication and cannot overflow an int. "1000000" is exactly 2^24 and
					// passes; "1000001" is refused.
					if (len > MAX_CHUNK_SIZE) {
						return _chunk_error("HTTP Chunk too big!! >16mb");
					}
				}
				chunk_buffer.clear();
				if (len == 0) {
					// The body ends with optional trailer lines and a blank
					// line; they belong to this response, so read them off.
					reading_trailer = true;
					trailer_bytes = 0;
					continue;
				}
				// The two extra bytes are the CR LF behind the data, read along with it and
				// checked before the chunk is handed out.
				chunk_remaining = len + 2;
				if (chunk_buffer.resize(chunk_remaining) != OK) {
					chunk_remaining = 0;
					return _chunk_error("HTTP chunk buffer could not be allocated");
				}
			}
			continue;
		}

		int received = 0;
		// The write position follows from what is still missing: with a buffer of 7 and 4 bytes
		// remaining, reading goes on at offset 3. A chunk can thus arrive over several calls.
		Error err = _read(chunk_buffer.ptr() + (chunk_buffer.size() - chunk_remaining), chunk_remaining, received);
		chunk_remaining -= received;
		if (chunk_remaining == 0) {
			int cs = chunk_buffer.size();
			if (chunk_buffer[cs - 2] != '\r' || chunk_buffer[cs - 1] != '\n') {
				return _chunk_error("HTTP Invalid chunk terminator (not \\r\\n)");
			}
			DVector<uint8_t> out;
			if (out.resize(cs - 2) == OK && cs > 2) {
				DVector<uint8_t>::Write w = out.write();
				memcpy(w.ptr(), chunk_buffer.ptr(), cs - 2);
			}
			chunk_buffer.clear();
			return out;
		}
		// Reached only while the chunk is incomplete; an error that came along with its last bytes
		// does not stop the chunk from being returned above.
		if (err != OK) {
			_body_read_failed(err);
		}
		return DVector<uint8_t>();
	}
}

DVector<uint8_t> HTTPClient::read_response_body_chunk() {
	// clang-format off
	CHECK_COND_V(status !=STATUS_BODY, ByteArray());
	// clang-format on
	CHECK_COND_V(connection.is_null(), DVector<uint8_t>());
	if (chunked_body) {
		return _read_chunked();
	}

	// With the default size of 4096, a body of 10000 bytes comes in pieces of at most 4096, 4096
	// and 1808 bytes. In polled mode a piece may be shorter or empty, depending on what has
	// arrived.
	int n = body_remaining < read_chunk_size ? body_remaining : read_chunk_size;
	DVector<uint8_t> out;
	if (out.resize(n) != OK) {
		return DVector<uint8_t>();
	}
	int got = 0;
	{
		// The inner scope ends this write access before the array is resized below.
		DVector<uint8_t>::Write w = out.write();
		while (n > 0) {
			int received = 0;
			Error err = _read(w.ptr() + got, n, received);
			if (received == 0) {
				if (err != OK) {
					_body_read_failed(err);
				}
				break;
			}
			got += received;
			n -= received;
			body_remaining -= received;
		}
	}
	if (got != out.size()) {
		out.resize(got);
	}
	// The status test matters: after a failed read, close() has set body_remaining to 0, and
	// without the test the failure would be overwritten with CONNECTED.
	if (status == STATUS_BODY && body_remaining == 0) {
		status = STATUS_CONNECTED;
	}
	return out;
}

// Applies to bodies with a Content-Length; chunked bodies come in the sizes the server chose. A
// value outside 256..2^24 leaves the old setting in place.
void HTTPClient::set_read_chunk_size(int p_size) {
	// clang-format off
	CHECK_COND(p_size<256 || p_size>(1<<24));
	// clang-format on
	read_chunk_size = p_size;
}

void HTTPClient::_bind_methods() {
	// The two defaults belong to the last two parameters: no TLS, and host verification on.
	// Methods whose C++ types do not suit scripts are bound through their underscore wrappers.
	ObjectTypeDB::bind_method(_MD("connect:Error", "host", "port", "use_ssl"), &HTTPClient::connect, DEFVAL(false), DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("set_connection", "connection:StreamPeer"), &HTTPClient::_set_connection);
	ObjectTypeDB::bind_method(_MD("request", "method", "url", "headers", "body"), &HTTPClient::_request, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("send_body_text", "body"), &HTTPClient::send_body_text);
	ObjectTypeDB::bind_method(_MD("send_body_data", "body"), &HTTPClient::send_body_data);
	ObjectTypeDB::bind_method(_MD("close"), &HTTPClient::close);
	ObjectTypeDB::bind_method(_MD("has_response"), &HTTPClient::has_response);
	ObjectTypeDB::bind_method(_MD("is_response_chunked"), &HTTPClient::is_response_chunked);
	ObjectTypeDB::bind_method(_MD("get_response_code"), &HTTPClient::get_response_code);
	ObjectTypeDB::bind_method(_MD("get_response_headers"), &HTTPClient::_get_response_headers);
	ObjectTypeDB::bind_method(_MD("get_response_headers_as_dictionary"), &HTTPClient::_get_response_headers_as_dictionary);
	ObjectTypeDB::bind_method(_MD("get_response_body_length"), &HTTPClient::get_response_body_length);
	ObjectTypeDB::bind_method(_MD("read_response_body_chunk"), &HTTPClient::read_response_body_chunk);
	ObjectTypeDB::bind_method(_MD("set_read_chunk_size", "bytes"), &HTTPClient::set_read_chunk_size);
	ObjectTypeDB::bind_method(_MD("set_blocking_mode", "enabled"), &HTTPClient::set_blocking_mode);
	ObjectTypeDB::bind_method(_MD("is_blocking_mode_enabled"), &HTTPClient::is_blocking_mode_enabled);
	ObjectTypeDB::bind_method(_MD("get_status"), &HTTPClient::get_status);
	ObjectTypeDB::bind_method(_MD("poll:Error"), &HTTPClient::poll);

	// Scripts see the enums only through these bindings, so a new method, status or response code
	// needs a line here as well as in the header.
	BIND_CONSTANT(METHOD_GET);
	BIND_CONSTANT(METHOD_HEAD);
	BIND_CONSTANT(METHOD_POST);
	BIND_CONSTANT(METHOD_PUT);
	BIND_CONSTANT(METHOD_DELETE);
	BIND_CONSTANT(METHOD_OPTIONS);
	BIND_CONSTANT(METHOD_TRACE);
	BIND_CONSTANT(METHOD_CONNECT);
	BIND_CONSTANT(METHOD_MAX);

	BIND_CONSTANT(STATUS_DISCONNECTED);
	BIND_CONSTANT(STATUS_RESOLVING);
	BIND_CONSTANT(STATUS_CANT_RESOLVE);
	BIND_CONSTANT(STATUS_CONNECTING);
	BIND_CONSTANT(STATUS_CANT_CONNECT);
	BIND_CONSTANT(STATUS_CONNECTED);
	BIND_CONSTANT(STATUS_REQUESTING);
	BIND_CONSTANT(STATUS_BODY);
	BIND_CONSTANT(STATUS_CONNECTION_ERROR);
	BIND_CONSTANT(STATUS_SSL_HANDSHAKE_ERROR);

	BIND_CONSTANT(RESPONSE_CONTINUE);
	BIND_CONSTANT(RESPONSE_SWITCHING_PROTOCOLS);
	BIND_CONSTANT(RESPONSE_PROCESSING);
	BIND_CONSTANT(RESPONSE_OK);
	BIND_CONSTANT(RESPONSE_CREATED);
	BIND_CONSTANT(RESPONSE_ACCEPTED);
	BIND_CONSTANT(RESPONSE_NON_AUTHORITATIVE_INFORMATION);
	BIND_CONSTANT(RESPONSE_NO_CONTENT);
	BIND_CONSTANT(RESPONSE_RESET_CONTENT);
	BIND_CONSTANT(RESPONSE_PARTIAL_CONTENT);
	BIND_CONSTANT(RESPONSE_MULTI_STATUS);
	BIND_CONSTANT(RESPONSE_IM_USED);
	BIND_CONSTANT(RESPONSE_MULTIPLE_CHOICES);
	BIND_CONSTANT(RESPONSE_MOVED_PERMANENTLY);
	BIND_CONSTANT(RESPONSE_FOUND);
	BIND_CONSTANT(RESPONSE_SEE_OTHER);
	BIND_CONSTANT(RESPONSE_NOT_MODIFIED);
	BIND_CONSTANT(RESPONSE_USE_PROXY);
	BIND_CONSTANT(RESPONSE_TEMPORARY_REDIRECT);
	BIND_CONSTANT(RESPONSE_BAD_REQUEST);
	BIND_CONSTANT(RESPONSE_UNAUTHORIZED);
	BIND_CONSTANT(RESPONSE_PAYMENT_REQUIRED);
	BIND_CONSTANT(RESPONSE_FORBIDDEN);
	BIND_CONSTANT(RESPONSE_NOT_FOUND);
	BIND_CONSTANT(RESPONSE_METHOD_NOT_ALLOWED);
	BIND_CONSTANT(RESPONSE_NOT_ACCEPTABLE);
	BIND_CONSTANT(RESPONSE_PROXY_AUTHENTICATION_REQUIRED);
	BIND_CONSTANT(RESPONSE_REQUEST_TIMEOUT);
	BIND_CONSTANT(RESPONSE_CONFLICT);
	BIND_CONSTANT(RESPONSE_GONE);
	BIND_CONSTANT(RESPONSE_LENGTH_REQUIRED);
	BIND_CONSTANT(RESPONSE_PRECONDITION_FAILED);
	BIND_CONSTANT(RESPONSE_REQUEST_ENTITY_TOO_LARGE);
	BIND_CONSTANT(RESPONSE_REQUEST_URI_TOO_LONG);
	BIND_CONSTANT(RESPONSE_UNSUPPORTED_MEDIA_TYPE);
	BIND_CONSTANT(RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE);
	BIND_CONSTANT(RESPONSE_EXPECTATION_FAILED);
	BIND_CONSTANT(RESPONSE_UNPROCESSABLE_ENTITY);
	BIND_CONSTANT(RESPONSE_LOCKED);
	BIND_CONSTANT(RESPONSE_FAILED_DEPENDENCY);
	BIND_CONSTANT(RESPONSE_UPGRADE_REQUIRED);
	BIND_CONSTANT(RESPONSE_INTERNAL_SERVER_ERROR);
	BIND_CONSTANT(RESPONSE_NOT_IMPLEMENTED);
	BIND_CONSTANT(RESPONSE_BAD_GATEWAY);
	BIND_CONSTANT(RESPONSE_SERVICE_UNAVAILABLE);
	BIND_CONSTANT(RESPONSE_GATEWAY_TIMEOUT);
	BIND_CONSTANT(RESPONSE_HTTP_VERSION_NOT_SUPPORTED);
	BIND_CONSTANT(RESPONSE_INSUFFICIENT_STORAGE);
	BIND_CONSTANT(RESPONSE_NOT_EXTENDED);
}
