#ifndef ORVANE_DRIVERS_OPENSSL_STREAM_PEER_OPENSSL_H
#define ORVANE_DRIVERS_OPENSSL_STREAM_PEER_OPENSSL_H

// StreamPeerOpenSSL: the TLS client stream over another StreamPeer.
//
// The TLS library reads and writes records through a custom I/O object
// ("streampeer glue") whose read and write call the wrapped stream's waiting
// get_data and put_data, so every transfer here waits until it is whole;
// only get_partial_data reads through the wrapped stream's partial read and
// returns at once with what has arrived (possibly nothing).
//
// Trust comes from the certificates loaded at start-up from the files named
// by "ssl/certificates" and "ssl/config" (`certs`, shared by every stream)
// when either is set; a project that sets neither trusts the system's store
// (the library's default locations, which SSL_CERT_FILE and SSL_CERT_DIR
// move) instead, so that it need not ship a bundle or turn checks off to
// reach a server any browser trusts. With validation on, the server's
// chain is checked against them and, for a non-empty host name, the leaf
// certificate's names are matched by the library's own host checker
// (wildcards only as a whole left-most label). Whatever the caller asks,
// the session is TLS 1.2 or newer and carries the host name as SNI.
//
// It registers under its base's name: scripts see "StreamPeerSSL".

#include "core/io/stream_peer_ssl.h"
#include "core/vector.h"

#include <openssl/ssl.h>

class StreamPeerOpenSSL : public StreamPeerSSL {
	Status status = STATUS_DISCONNECTED;
	String hostname;
	int max_cert_chain_depth = 9;
	SSL_CTX *ctx = nullptr;
	SSL *ssl = nullptr;
	BIO *bio = nullptr; // owned by `ssl`
	bool connected = false;
	bool check_hostname = false;
	// True while get_partial_data runs: the glue reads without waiting.
	bool partial_io = false;
	bool handshaking = false; // between start_handshake and its end
	Ref<StreamPeer> base;

	static Vector<X509 *> certs;
	// Neither setting named a file when the library was set up.
	static bool trust_system_store;
	static BIO_METHOD *_bio_method;

	static int _cert_verify_callback(X509_STORE_CTX *p_store_ctx, void *p_arg);
	static int _bio_write(BIO *p_bio, const char *p_buf, int p_num);
	static int _bio_read(BIO *p_bio, char *p_buf, int p_size);
	static int _bio_puts(BIO *p_bio, const char *p_str);
	static int _bio_gets(BIO *p_bio, char *p_buf, int p_size);
	static long _bio_ctrl(BIO *p_bio, int p_cmd, long p_num, void *p_ptr);
	static int _bio_create(BIO *p_bio);
	static int _bio_destroy(BIO *p_bio);

	void _print_error(int p_result);
	// Sets up the library objects of a connection attempt over p_base.
	Error _setup(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname);
	// Reports the handshake's final result; on failure releases the attempt.
	Error _finish(int p_result);
	// Frees the library objects of a connection attempt and the wrapped
	// stream; leaves `status` alone.
	void _release();

public:
	Error accept(Ref<StreamPeer> p_base) override;
	Error connect(Ref<StreamPeer> p_base, bool p_validate_certs = true, const String &p_for_hostname = String()) override;
	Error start_handshake(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname) override;
	Error poll_handshake() override;
	Status get_status() const override { return status; }
	void disconnect() override;

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;

	// Appends the PEM certificates of one file to `certs` and prints the
	// running total; returns how many this file added.
	static int load_certs_from_file(const String &p_path);
	static int get_cert_count() { return certs.size(); }
	static void initialize_ssl();
	static void finalize_ssl();
	static StreamPeerSSL *_create_func();

	StreamPeerOpenSSL() {}
	~StreamPeerOpenSSL();
};

#endif // ORVANE_DRIVERS_OPENSSL_STREAM_PEER_OPENSSL_H
