#include "drivers/openssl/stream_peer_openssl.h"

#include "core/globals.h"
#include "core/os/file_access.h"
#include "core/print_string.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstdio>

// Result codes without an exported name.
static constexpr Error ERR_CANT_CONNECT = (Error)25;
static constexpr Error ERR_CONNECTION_ERROR = (Error)27;

// The custom I/O type: the library's source/sink flag with number 100.
static constexpr int BIO_TYPE_STREAMPEER = BIO_TYPE_SOURCE_SINK | 100;

Vector<X509 *> StreamPeerOpenSSL::certs;
bool StreamPeerOpenSSL::trust_system_store = false;
BIO_METHOD *StreamPeerOpenSSL::_bio_method = nullptr;

StreamPeerSSL *StreamPeerOpenSSL::_create_func() {
	return memnew(StreamPeerOpenSSL);
}

/* Certificates */

int StreamPeerOpenSSL::load_certs_from_file(const String &p_path) {
	int before = certs.size();
	Vector<uint8_t> data = FileAccess::get_file_as_array(p_path);
	if (data.size()) {
		// Read as one zero-terminated text: a zero byte inside ends it.
		data.push_back(0);
		BIO *mem = BIO_new(BIO_s_mem());
		if (mem) {
			BIO_puts(mem, (const char *)data.ptr());
			while (true) {
				X509 *cert = PEM_read_bio_X509(mem, nullptr, nullptr, nullptr);
				if (!cert) {
					break;
				}
				certs.push_back(cert);
			}
			BIO_free(mem);
		}
		ERR_clear_error(); // the end of the PEM text is reported as an error
	}
	print_line("Loaded certs from '" + p_path + "':  " + itos(certs.size()));
	return certs.size() - before;
}

void StreamPeerOpenSSL::initialize_ssl() {
	StreamPeerSSL::_create = _create_func;

	// The library initialises itself on first use; this makes it explicit
	// and loads the error texts the reports below print.
	OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);

	if (!_bio_method) {
		_bio_method = BIO_meth_new(BIO_TYPE_STREAMPEER, "streampeer glue");
		if (_bio_method) {
			BIO_meth_set_write(_bio_method, _bio_write);
			BIO_meth_set_read(_bio_method, _bio_read);
			BIO_meth_set_puts(_bio_method, _bio_puts);
			BIO_meth_set_gets(_bio_method, _bio_gets);
			BIO_meth_set_ctrl(_bio_method, _bio_ctrl);
			BIO_meth_set_create(_bio_method, _bio_create);
			BIO_meth_set_destroy(_bio_method, _bio_destroy);
		}
	}

	String certs_path = GLOBAL_DEF("ssl/certificates", "");
	if (Globals::get_singleton()) {
		Globals::get_singleton()->set_custom_property_info("ssl/certificates", PropertyInfo(Variant::STRING, "ssl/certificates", PROPERTY_HINT_FILE, "*.crt"));
	}
	if (certs_path != "") {
		load_certs_from_file(certs_path);
	}
	String config_path = GLOBAL_DEF("ssl/config", "");
	if (Globals::get_singleton()) {
		Globals::get_singleton()->set_custom_property_info("ssl/config", PropertyInfo(Variant::STRING, "ssl/config", PROPERTY_HINT_FILE, "*.cnf"));
	}
	if (config_path != "") {
		load_certs_from_file(config_path);
	}
	trust_system_store = certs_path == "" && config_path == "";
}

void StreamPeerOpenSSL::finalize_ssl() {
	for (int i = 0; i < certs.size(); i++) {
		X509_free(certs[i]);
	}
	certs.clear();
	// The factory and the I/O method table stay: streams made later work
	// but trust nothing.
}

/* Verification */

int StreamPeerOpenSSL::_cert_verify_callback(X509_STORE_CTX *p_store_ctx, void *p_arg) {
	StreamPeerOpenSSL *self = (StreamPeerOpenSSL *)p_arg;

	int valid = X509_verify_cert(p_store_ctx) == 1;
	if (!valid) {
		print_line(String("Cause: ") + X509_verify_cert_error_string(X509_STORE_CTX_get_error(p_store_ctx)));
		ERR_print_errors_fp(stdout);
	}
	// The leaf, whatever certificate the chain walk stopped at.
	X509 *server_cert = X509_STORE_CTX_get0_cert(p_store_ctx);
	CHECK_COND_V(!server_cert, 0);
	// The subject is not printed: certificate contents stay out of logs.
	print_line("VALID: " + itos(valid));
	if (!valid) {
		return 0;
	}
	if (!self->check_hostname) {
		return 1;
	}

	CharString host = self->hostname.utf8();
	int match;
	if (self->hostname.is_valid_ip_address()) {
		match = X509_check_ip_asc(server_cert, host.get_data(), 0);
	} else {
		match = X509_check_host(server_cert, host.get_data(), host.length(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
	}
	if (match != 1) {
		self->status = STATUS_ERROR_HOSTNAME_MISMATCH;
		return 0;
	}
	return 1;
}

/* Custom I/O over the wrapped stream */

// The glue's data is the TLS stream itself: it reads through `base`.
int StreamPeerOpenSSL::_bio_write(BIO *p_bio, const char *p_buf, int p_num) {
	if (!p_buf || p_num <= 0) {
		return 0;
	}
	StreamPeerOpenSSL *self = (StreamPeerOpenSSL *)BIO_get_data(p_bio);
	StreamPeer *sp = self ? self->base.ptr() : nullptr;
	// clang-format off
	CHECK_COND_V(sp == __null, 0);
	// clang-format on
	BIO_clear_retry_flags(p_bio);
	return sp->put_data((const uint8_t *)p_buf, p_num) == OK ? p_num : -1;
}

int StreamPeerOpenSSL::_bio_read(BIO *p_bio, char *p_buf, int p_size) {
	if (!p_buf || p_size <= 0) {
		return 0;
	}
	StreamPeerOpenSSL *self = (StreamPeerOpenSSL *)BIO_get_data(p_bio);
	StreamPeer *sp = self ? self->base.ptr() : nullptr;
	// clang-format off
	CHECK_COND_V(sp == __null, 0);
	// clang-format on
	BIO_clear_retry_flags(p_bio);
	if (self->partial_io) {
		int got = 0;
		if (sp->get_partial_data((uint8_t *)p_buf, p_size, got) != OK && got <= 0) {
			return -1;
		}
		if (got <= 0) {
			BIO_set_retry_read(p_bio); // nothing yet: the library asks again later
			return -1;
		}
		return got > p_size ? -1 : got;
	}
	return sp->get_data((uint8_t *)p_buf, p_size) == OK ? p_size : -1;
}

int StreamPeerOpenSSL::_bio_puts(BIO *p_bio, const char *p_str) {
	return p_str ? _bio_write(p_bio, p_str, (int)strlen(p_str)) : 0;
}

int StreamPeerOpenSSL::_bio_gets(BIO *p_bio, char *p_buf, int p_size) {
	return -1;
}

long StreamPeerOpenSSL::_bio_ctrl(BIO *p_bio, int p_cmd, long p_num, void *p_ptr) {
	return p_cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int StreamPeerOpenSSL::_bio_create(BIO *p_bio) {
	BIO_set_init(p_bio, 1);
	BIO_set_data(p_bio, nullptr);
	BIO_clear_flags(p_bio, ~0);
	return 1;
}

int StreamPeerOpenSSL::_bio_destroy(BIO *p_bio) {
	if (!p_bio) {
		return 0;
	}
	BIO_set_data(p_bio, nullptr);
	BIO_set_init(p_bio, 0);
	BIO_clear_flags(p_bio, ~0);
	return 1;
}

/* Connection */

Error StreamPeerOpenSSL::accept(Ref<StreamPeer> p_base) {
	return ERR_UNAVAILABLE;
}

void StreamPeerOpenSSL::_release() {
	handshaking = false;
	if (ssl) {
		SSL_free(ssl); // frees `bio` too
		ssl = nullptr;
		bio = nullptr;
	}
	if (ctx) {
		SSL_CTX_free(ctx);
		ctx = nullptr;
	}
	base = Ref<StreamPeer>();
	connected = false;
	check_hostname = false;
}

Error StreamPeerOpenSSL::_setup(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname) {
	if (connected) {
		disconnect();
	}
	_release(); // what a failed attempt left
	handshaking = false;
	hostname = p_for_hostname;
	status = STATUS_DISCONNECTED;
	CHECK_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
	CHECK_COND_V(!_bio_method, ERR_UNCONFIGURED);
	// A valid chain for some other host proves nothing about this one.
	if (p_validate_certs && p_for_hostname.empty()) {
		PRINT_ERROR("Validating certificates needs the server's host name: pass it as for_hostname (or turn validate_certs off).");
		return ERR_INVALID_PARAMETER;
	}

	ctx = SSL_CTX_new(TLS_client_method());
	CHECK_COND_V(!ctx, ERR_CANT_CREATE);
	// Older protocol versions have known breaks; no server we talk to needs them.
	SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
	base = p_base;
	check_hostname = !p_for_hostname.empty();

	if (p_validate_certs) {
		X509_STORE *store = SSL_CTX_get_cert_store(ctx);
		for (int i = 0; i < certs.size(); i++) {
			X509_STORE_add_cert(store, certs[i]);
		}
		// A store that cannot be read only leaves fewer chains trusted.
		if (trust_system_store && SSL_CTX_set_default_verify_paths(ctx) != 1) {
			ERR_clear_error();
		}
		SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
		SSL_CTX_set_cert_verify_callback(ctx, _cert_verify_callback, this);
		SSL_CTX_set_verify_depth(ctx, max_cert_chain_depth + 1);
	}

	ssl = SSL_new(ctx);
	bio = ssl ? BIO_new(_bio_method) : nullptr;
	if (!bio) {
		_release();
		CHECK_COND_V(!bio, ERR_CANT_CREATE);
	}
	BIO_set_data(bio, this);
	SSL_set_bio(ssl, bio, bio);
	SSL_set_mode(ssl, SSL_MODE_AUTO_RETRY);
	// The server picks its certificate by this name. An address is not a
	// name and is not sent.
	if (check_hostname && !p_for_hostname.is_valid_ip_address()) {
		SSL_set_tlsext_host_name(ssl, p_for_hostname.utf8().get_data());
	}

	return OK;
}

Error StreamPeerOpenSSL::_finish(int p_result) {
	print_line("CONNECTION RESULT: " + itos(p_result));
	if (p_result <= 0) {
		ERR_print_errors_fp(stdout);
		_print_error(p_result);
	}
	X509 *peer = SSL_get1_peer_certificate(ssl);
	if (peer) {
		print_line("cert_ok: " + itos(SSL_get_verify_result(ssl) == X509_V_OK));
		X509_free(peer);
	}
	if (p_result != 1) {
		// The mismatch status set by the callback stays for get_status.
		_release();
		return ERR_CANT_CONNECT;
	}
	connected = true;
	status = STATUS_CONNECTED;
	return OK;
}

Error StreamPeerOpenSSL::connect(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname) {
	Error err = _setup(p_base, p_validate_certs, p_for_hostname);
	if (err != OK) {
		return err;
	}
	return _finish(SSL_connect(ssl));
}

Error StreamPeerOpenSSL::start_handshake(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname) {
	Error err = _setup(p_base, p_validate_certs, p_for_hostname);
	if (err != OK) {
		return err;
	}
	handshaking = true;
	return poll_handshake();
}

Error StreamPeerOpenSSL::poll_handshake() {
	if (!handshaking) {
		return connected ? OK : ERR_UNCONFIGURED;
	}
	// Records are read with the partial read, so a step never waits for
	// bytes that have not arrived; the library keeps its place between steps.
	partial_io = true;
	int result = SSL_connect(ssl);
	partial_io = false;
	if (result != 1) {
		int ssl_err = SSL_get_error(ssl, result);
		if (ssl_err == SSL_ERROR_WANT_READ || ssl_err == SSL_ERROR_WANT_WRITE) {
			return ERR_BUSY;
		}
	}
	handshaking = false;
	return _finish(result);
}

void StreamPeerOpenSSL::disconnect() {
	if (!connected) {
		return;
	}
	SSL_shutdown(ssl);
	_release();
	status = STATUS_DISCONNECTED;
}

StreamPeerOpenSSL::~StreamPeerOpenSSL() {
	disconnect();
	_release();
}

void StreamPeerOpenSSL::_print_error(int p_result) {
	if (!ssl) {
		return;
	}
	switch (SSL_get_error(ssl, p_result)) {
		case SSL_ERROR_NONE:
			PRINT_ERROR("NO ERROR: The TLS/SSL I/O operation completed");
			break;
		case SSL_ERROR_SSL:
			PRINT_ERROR("A failure in the SSL library occurred, usually a protocol error.");
			break;
		case SSL_ERROR_WANT_READ:
		case SSL_ERROR_WANT_WRITE:
			PRINT_ERROR("The operation did not complete.");
			break;
		case SSL_ERROR_WANT_X509_LOOKUP:
			PRINT_ERROR("The operation did not complete because an application callback set by SSL_CTX_set_client_cert_cb() has asked to be called again.");
			break;
		case SSL_ERROR_SYSCALL:
			PRINT_ERROR("Some I/O error occurred. The OpenSSL error queue may contain more information on the error.");
			break;
		case SSL_ERROR_ZERO_RETURN:
			PRINT_ERROR("The TLS/SSL connection has been closed.");
			break;
		case SSL_ERROR_WANT_CONNECT:
		case SSL_ERROR_WANT_ACCEPT:
			PRINT_ERROR("The connect/accept operation did not complete");
			break;
		default:
			break;
	}
}

/* Transfers */

Error StreamPeerOpenSSL::put_data(const uint8_t *p_data, int p_bytes) {
	CHECK_COND_V(!connected, ERR_UNCONFIGURED);
	while (p_bytes > 0) {
		int ret = SSL_write(ssl, p_data, p_bytes);
		if (ret <= 0) {
			_print_error(ret);
			disconnect();
			return ERR_CONNECTION_ERROR;
		}
		p_data += ret;
		p_bytes -= ret;
	}
	return OK;
}

Error StreamPeerOpenSSL::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	CHECK_COND_V(!connected, ERR_UNCONFIGURED);
	if (p_bytes == 0) {
		r_sent = 0;
		return OK;
	}
	Error err = put_data(p_data, p_bytes);
	if (err != OK) {
		return err;
	}
	r_sent = p_bytes;
	return OK;
}

Error StreamPeerOpenSSL::get_data(uint8_t *p_buffer, int p_bytes) {
	CHECK_COND_V(!connected, ERR_UNCONFIGURED);
	while (p_bytes > 0) {
		int ret = SSL_read(ssl, p_buffer, p_bytes);
		if (ret <= 0) {
			_print_error(ret);
			disconnect();
			return ERR_CONNECTION_ERROR;
		}
		p_buffer += ret;
		p_bytes -= ret;
	}
	return OK;
}

Error StreamPeerOpenSSL::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	r_received = 0;
	CHECK_COND_V(!connected, ERR_UNCONFIGURED);
	if (p_bytes <= 0) {
		return OK;
	}
	// One read of what the library holds or can decrypt from the bytes that
	// have arrived; a record still on its way is finished by a later call.
	partial_io = true;
	int ret = SSL_read(ssl, p_buffer, p_bytes);
	partial_io = false;
	if (ret > 0) {
		r_received = ret;
		return OK;
	}
	int ssl_err = SSL_get_error(ssl, ret);
	if (ssl_err == SSL_ERROR_WANT_READ || ssl_err == SSL_ERROR_WANT_WRITE) {
		return OK;
	}
	_print_error(ret);
	disconnect();
	return ssl_err == SSL_ERROR_ZERO_RETURN ? ERR_FILE_EOF : ERR_CONNECTION_ERROR;
}
