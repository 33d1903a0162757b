#ifndef ORVANE_CORE_IO_HTTP_CLIENT_H
#define ORVANE_CORE_IO_HTTP_CLIENT_H

// HTTPClient: HTTP/1.1 over one TCP connection, optionally inside TLS, as a
// polled state machine. Nothing runs in the background:
//
//   connect -> poll until CONNECTED -> request -> poll until the headers are
//   read (BODY, or CONNECTED when there is no body) -> read_response_body_chunk
//   until the status leaves BODY -> request again on the same connection.
//
// Host names go through the resolver's query slots; reads go through the
// StreamPeer interface: partial (return at once) by default, full (wait for
// the count) in blocking mode. The request is always one full write.
//
// What a server sends is bounded before it is stored: the header block to
// MAX_HEADER_BYTES, a Content-Length to 0..2^31-1 decimal, a chunk to 2^24
// bytes with a size line of at most 32 bytes, and the trailer section after
// the last chunk (read and dropped so the next response starts clean) to
// MAX_HEADER_BYTES.

#include "core/io/ip.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/reference.h"
#include "core/vector.h"

class HTTPClient : public Reference {
	OV_CLASS(HTTPClient, Reference);

public:
	enum Method {
		METHOD_GET,
		METHOD_HEAD,
		METHOD_POST,
		METHOD_PUT,
		METHOD_DELETE,
		METHOD_OPTIONS,
		METHOD_TRACE,
		METHOD_CONNECT,
		METHOD_MAX,
	};

	enum Status {
		STATUS_DISCONNECTED,
		STATUS_RESOLVING,
		STATUS_CANT_RESOLVE,
		STATUS_CONNECTING,
		STATUS_CANT_CONNECT,
		STATUS_CONNECTED,
		STATUS_REQUESTING,
		STATUS_BODY,
		STATUS_CONNECTION_ERROR,
		STATUS_SSL_HANDSHAKE_ERROR,
	};

	// Names of HTTP status codes, for scripts; the client compares with none.
	enum ResponseCode {
		RESPONSE_CONTINUE = 100,
		RESPONSE_SWITCHING_PROTOCOLS = 101,
		RESPONSE_PROCESSING = 102,
		RESPONSE_OK = 200,
		RESPONSE_CREATED = 201,
		RESPONSE_ACCEPTED = 202,
		RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
		RESPONSE_NO_CONTENT = 204,
		RESPONSE_RESET_CONTENT = 205,
		RESPONSE_PARTIAL_CONTENT = 206,
		RESPONSE_MULTI_STATUS = 207,
		RESPONSE_IM_USED = 226,
		RESPONSE_MULTIPLE_CHOICES = 300,
		RESPONSE_MOVED_PERMANENTLY = 301,
		RESPONSE_FOUND = 302,
		RESPONSE_SEE_OTHER = 303,
		RESPONSE_NOT_MODIFIED = 304,
		RESPONSE_USE_PROXY = 305,
		RESPONSE_TEMPORARY_REDIRECT = 307,
		RESPONSE_BAD_REQUEST = 400,
		RESPONSE_UNAUTHORIZED = 401,
		RESPONSE_PAYMENT_REQUIRED = 402,
		RESPONSE_FORBIDDEN = 403,
		RESPONSE_NOT_FOUND = 404,
		RESPONSE_METHOD_NOT_ALLOWED = 405,
		RESPONSE_NOT_ACCEPTABLE = 406,
		RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
		RESPONSE_REQUEST_TIMEOUT = 408,
		RESPONSE_CONFLICT = 409,
		RESPONSE_GONE = 410,
		RESPONSE_LENGTH_REQUIRED = 411,
		RESPONSE_PRECONDITION_FAILED = 412,
		RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
		RESPONSE_REQUEST_URI_TOO_LONG = 414,
		RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
		RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
		RESPONSE_EXPECTATION_FAILED = 417,
		RESPONSE_UNPROCESSABLE_ENTITY = 422,
		RESPONSE_LOCKED = 423,
		RESPONSE_FAILED_DEPENDENCY = 424,
		RESPONSE_UPGRADE_REQUIRED = 426,
		RESPONSE_INTERNAL_SERVER_ERROR = 500,
		RESPONSE_NOT_IMPLEMENTED = 501,
		RESPONSE_BAD_GATEWAY = 502,
		RESPONSE_SERVICE_UNAVAILABLE = 503,
		RESPONSE_GATEWAY_TIMEOUT = 504,
		RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
		RESPONSE_INSUFFICIENT_STORAGE = 507,
		RESPONSE_NOT_EXTENDED = 510,
	};

	// Largest response header block, and largest trailer section, in bytes.
	static constexpr int MAX_HEADER_BYTES = 64 * 1024;
	// Largest chunk of a chunked body: 16 MiB.
	static constexpr int MAX_CHUNK_SIZE = 1 << 24;
	// Out of blocking mode, the longest the waiting steps (sending a
	// request) wait for a server that neither answers nor reads, and the
	// longest the TLS handshake, which runs a step per poll, may take, in
	// milliseconds; then the connection fails.
	static constexpr int WAIT_LIMIT_MSEC = 3000;

private:
	Status status = STATUS_DISCONNECTED;
	IP::ResolverID resolving = IP::RESOLVER_INVALID_ID;
	int connect_port = 80;
	String connect_host; // without a leading "http://" or "https://"
	bool use_ssl = false;
	bool verify_host = true;
	bool blocking = false;
	Vector<uint8_t> header_bytes;
	bool chunked_body = false;
	// A size line being read, or the chunk being read plus its CR LF.
	Vector<uint8_t> chunk_buffer;
	int chunk_remaining = 0;      // 0 while a size line is read
	bool reading_trailer = false; // after the zero-size chunk
	int trailer_bytes = 0;        // of the trailer section so far
	int body_length = 0;
	int body_remaining = 0;
	Ref<StreamPeerTCP> tcp_stream; // made once, reused by every connection
	Ref<StreamPeer> connection;    // tcp_stream, or the TLS stream around it
	// Out of blocking mode: the TLS stream whose handshake is under way
	// (status stays STATUS_CONNECTING), and when it must be done by.
	Ref<StreamPeerSSL> handshake;
	uint64_t handshake_deadline_msec = 0;
	int status_code = 0;
	Vector<String> response_headers;
	int read_chunk_size = 4096; // 256 .. 2^24

	Error _read(uint8_t *p_buffer, int p_bytes, int &r_received);
	Error _setup_ssl();
	Error _poll_handshake();
	// Ends a handshake: the TLS stream becomes the connection, or the
	// client closes with the handshake error.
	Error _ssl_done(const Ref<StreamPeerSSL> &p_ssl, Error p_err);
	Error _poll_headers();
	Error _parse_headers(const String &p_block);
	// Closes and reports a response that cannot be read safely.
	Error _refuse_response(const String &p_why);
	DVector<uint8_t> _read_chunked();
	DVector<uint8_t> _chunk_error(const char *p_message);
	void _body_read_failed(Error p_err);

	DVector<String> _get_response_headers();
	Dictionary _get_response_headers_as_dictionary();
	Error _request(int p_method, const String &p_url, const DVector<String> &p_headers, const String &p_body);
	void _set_connection(REF p_connection);

protected:
	static void _bind_methods();

public:
	Error connect(const String &p_host, int p_port, bool p_ssl = false, bool p_verify_host = true);
	// Closes, then talks over p_connection, an open stream: CONNECTED (a
	// null one leaves the client DISCONNECTED).
	void set_connection(const Ref<StreamPeer> &p_connection);
	Error request(Method p_method, const String &p_url, const Vector<String> &p_headers, const String &p_body = String());
	Error send_body_text(const String &p_body);
	Error send_body_data(const DVector<uint8_t> &p_body);
	void close();

	Status get_status() const { return status; }
	bool has_response() const { return response_headers.size() != 0; }
	bool is_response_chunked() const { return chunked_body; }
	int get_response_code() const { return status_code; }
	int get_response_body_length() const { return body_length; }
	// Moves the header lines out: a second call finds none.
	Error get_response_headers(List<String> *r_response);
	DVector<uint8_t> read_response_body_chunk();

	void set_read_chunk_size(int p_size);
	void set_blocking_mode(bool p_enable) {
		blocking = p_enable;
		if (tcp_stream.is_valid()) {
			tcp_stream->set_wait_limit_msec(blocking ? 0 : WAIT_LIMIT_MSEC);
		}
	}
	bool is_blocking_mode_enabled() const { return blocking; }

	Error poll();

	HTTPClient();
	~HTTPClient();
};

#endif // ORVANE_CORE_IO_HTTP_CLIENT_H
