/*
 * Runs StreamPeerOpenSSL, and HTTPClient on top of it, against real TLS servers on loopback and
 * checks results, states and printed text. The suite's set-up makes the certificates once; each
 * test's set-up then empties the trust store and loads the test CA, and tests that need another
 * store empty it again. Most tests start an s_server child, open a TCP stream to it and hand that
 * stream to the TLS peer. The trust store, the two certificate environment variables and the
 * output capture belong to the whole process, so they are set before the connection that depends
 * on them and undone afterwards.
 */
#include "drivers/openssl/stream_peer_openssl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "core/globals.h"
#include "core/io/http_client.h"
#include "core/io/stream_peer_tcp.h"
#include "core/object_type_db.h"
#include "drivers/openssl/register_openssl.h"
#include "tests/drivers/unix/net_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/object_test_support.h"

namespace {

const StreamPeerSSL::Status DISCONNECTED = StreamPeerSSL::STATUS_DISCONNECTED;
const StreamPeerSSL::Status CONNECTED = StreamPeerSSL::STATUS_CONNECTED;
const StreamPeerSSL::Status MISMATCH = StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH;

// True only when the program started and exited with 0. The && keeps wait() from being called on a
// child that never started.
bool run(const std::vector<std::string> &p_argv, const std::string &p_cwd) {
	ChildProcess child;
	return child.start(p_argv, p_cwd) && child.wait() == 0;
}

// A test CA, a second CA nobody trusts, and server certificates made with the
// openssl program in a fresh temporary directory, once for the suite:
//   good.crt     localhost and 127.0.0.1, from the test CA
//   expired.crt  the same names, its validity ended a day ago
//   stray.crt    the same names, from the untrusted CA
// All share server.key.
class TLSFixture : public ObjectTest {
protected:
	// Stays empty until mkdtemp succeeds, which is how TearDownTestSuite knows whether there is a
	// directory to remove.
	static std::string dir;
	// Stays false if the directory or a single openssl command fails; SetUp then fails each test
	// with a message.
	static bool made;

	static void SetUpTestSuite() {
		// A writable array, because mkdtemp replaces the X's in place with the name it chose.
		char tmpl[] = "/tmp/orvane_tls_XXXXXX";
		if (!mkdtemp(tmpl))
			return;
		dir = tmpl;
		// The temporary stream closes at the semicolon, so the file is complete before openssl
		// reads it. The address needs an IP entry of its own: a DNS entry does not match a
		// connection made to an address.
		std::ofstream(dir + "/ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
		const std::string days = "2";
		// The order matters: both CAs and the signing request must exist before the three x509
		// commands use them, and the && chain stops at the first failure. -nodes leaves the keys
		// unencrypted, so no command waits for a passphrase. "-days -1" puts the end of validity
		// before the moment of signing.
		made = run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-subj", "/CN=Orvane Test CA", "-days", days }, dir) &&
		       run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.crt", "-subj", "/CN=Untrusted CA", "-days", days }, dir) &&
		       run({ "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost" }, dir) &&
		       run({ "openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out", "good.crt", "-days", days, "-extfile", "ext" }, dir) &&
		       run({ "openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out", "expired.crt", "-days", "-1", "-extfile", "ext" }, dir) &&
		       run({ "openssl", "x509", "-req", "-in", "server.csr", "-CA", "other.crt", "-CAkey", "other.key", "-CAcreateserial", "-out", "stray.crt", "-days", days, "-extfile", "ext" }, dir);
	}

	static void TearDownTestSuite() {
		// Runs from "/" so that the command does not stand in the directory it deletes.
		if (!dir.empty())
			run({ "rm", "-rf", dir }, "/");
	}

	ChildProcess server;
	int port = 0;

	// The system store the library falls back to, moved into the test's
	// directory: empty unless a test installs a CA there.
	static void set_system_store(const std::string &p_file, const std::string &p_dir) {
		// OpenSSL reads both variables when it loads its default paths, so a change counts only
		// for a store filled afterwards. The 1 overwrites a value already set.
		setenv("SSL_CERT_FILE", (dir + "/" + p_file).c_str(), 1);
		setenv("SSL_CERT_DIR", (dir + "/" + p_dir).c_str(), 1);
	}

	void SetUp() override {
		ObjectTest::SetUp();
		// A fatal failure here skips the test body, but gtest still calls TearDown.
		ASSERT_TRUE(made) << "the openssl program could not make the test certificates";
		set_system_store("no-such-file.pem", "no-such-dir");
		ObjectTypeDB::register_virtual_type<StreamPeer>();
		TestOS::get()->begin_capture();
		register_openssl();
		// Clears whatever is loaded so far, so that the test CA below is the one certificate the
		// test begins with.
		StreamPeerOpenSSL::finalize_ssl();
		EXPECT_EQ(StreamPeerOpenSSL::load_certs_from_file(String::utf8((dir + "/ca.crt").c_str())), 1);
		TestOS::get()->end_capture();
	}

	void TearDown() override {
		// Leaves no certificate behind for the next test, whichever files this one loaded.
		StreamPeerOpenSSL::finalize_ssl();
		unsetenv("SSL_CERT_FILE");
		unsetenv("SSL_CERT_DIR");
		ObjectTest::TearDown();
	}

	// An s_server on loopback with p_cert, answering HTTP/1.0 GETs (-www).
	void start_server(const char *p_cert) {
		// A new port for each start, so a server started after another one does not have to bind
		// the port just used.
		port = net_test_free_port(SOCK_STREAM);
		// A fatal assertion leaves only this helper; the calling test carries on and fails at its
		// connection.
		ASSERT_NE(port, 0);
		// The certificate and key names are relative and resolve because the child runs in dir.
		// -tlsextdebug prints the extensions the client sends, which ServerNameIsSent looks for.
		ASSERT_TRUE(server.start({ "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", p_cert, "-key", "server.key", "-www", "-tlsextdebug" }, dir));
		// Without this wait the client could connect before the server listens and be refused.
		ASSERT_TRUE(server.wait_for_line("ACCEPT")) << "s_server did not start";
	}

	// Returns a stream whose TCP connection is already up, since connect() may return OK while it
	// is still in progress. The checks are EXPECT because gtest's ASSERT macros cannot be used in
	// a function that returns a value.
	Ref<StreamPeerTCP> tcp_to_server() {
		Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
		EXPECT_EQ(tcp->connect(IP_Address(127, 0, 0, 1), port), OK);
		EXPECT_TRUE(net_test_wait_for([&]() { return tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
		return tcp;
	}
};

std::string TLSFixture::dir;
bool TLSFixture::made = false;

TEST_F(TLSFixture, ValidationOfChainAndHost) {
	// A chain that fails leaves the peer DISCONNECTED, while a good chain for another host gives
	// MISMATCH. Names compare without regard to case, and "localhost" does not cover
	// "sub.localhost".
	struct Case {
		const char *cert;
		bool validate;
		const char *host;
		Error result;
		StreamPeerSSL::Status status;
		const char *cause; // a line the failure prints, or null
	} cases[] = {
		{ "good.crt", true, "localhost", OK, CONNECTED, nullptr },
		{ "good.crt", true, "LOCALHOST", OK, CONNECTED, nullptr },
		{ "good.crt", true, "127.0.0.1", OK, CONNECTED, nullptr },
		{ "good.crt", true, "wrong.example", (Error)25, MISMATCH, nullptr },
		{ "good.crt", true, "127.0.0.2", (Error)25, MISMATCH, nullptr },
		{ "good.crt", true, "sub.localhost", (Error)25, MISMATCH, nullptr },
		{ "expired.crt", true, "localhost", (Error)25, DISCONNECTED, "Cause: certificate has expired" },
		{ "stray.crt", true, "localhost", (Error)25, DISCONNECTED, "Cause: unable to get local issuer certificate" },
		{ "stray.crt", false, "localhost", OK, CONNECTED, nullptr }, // asked for no checks
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.cert) + " " + c.host + (c.validate ? "" : " unvalidated"));
		start_server(c.cert);
		Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
		ASSERT_TRUE(tls.is_valid());
		// Starts before the handshake because the cause of a failed chain goes to the captured
		// output, not to the returned error.
		TestOS::get()->begin_capture();
		ErrorCapture errors;
		Error err = tls->connect(tcp_to_server(), c.validate, c.host);
		std::string out = TestOS::get()->end_capture();
		EXPECT_EQ(err, c.result);
		EXPECT_EQ(tls->get_status(), c.status);
		if (c.cause) {
			EXPECT_NE(out.find(std::string(c.cause) + "\n"), std::string::npos) << out;
		}
		// The subjects made in SetUpTestSuite all contain "CN", so finding it would mean one was
		// printed.
		EXPECT_EQ(out.find("CN"), std::string::npos) << "a certificate subject was printed: " << out;
		if (err == OK) {
			const char get[] = "GET / HTTP/1.0\r\n\r\n";
			// Minus one leaves out the string's terminating zero: 19 bytes in the array, 18 sent.
			EXPECT_EQ(tls->put_data((const uint8_t *)get, sizeof(get) - 1), OK);
			// Nine zeroed bytes for a read of eight, so the reply is always terminated for the
			// string comparison.
			char reply[9] = {};
			EXPECT_EQ(tls->get_data((uint8_t *)reply, 8), OK);
			EXPECT_STREQ(reply, "HTTP/1.0");
			tls->disconnect();
			tls->disconnect(); // the second does nothing
			EXPECT_EQ(tls->get_status(), DISCONNECTED);
		}
		// The same ChildProcess member serves the next case, so this server has to end first.
		server.stop();
	}
}

TEST_F(TLSFixture, ServerNameIsSent) {
	start_server("good.crt");
	Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
	TestOS::get()->begin_capture();
	ASSERT_EQ(tls->connect(tcp_to_server(), true, "localhost"), OK);
	TestOS::get()->end_capture();
	// The evidence is in the server's output, which comes from another process and may arrive
	// after connect() has returned.
	EXPECT_TRUE(server.wait_for_line("server name", 5000));
}

// Validation is on by default, and then the host name is required: a chain
// that is valid for some other host proves nothing.
TEST_F(TLSFixture, ValidationWithoutAHostNameIsRefused) {
	start_server("good.crt");
	Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
	// The script binding's defaults: validate, no host name.
	MethodBind *connect = ObjectTypeDB::get_method("StreamPeerSSL", "connect");
	ASSERT_NE(connect, nullptr);
	ASSERT_EQ(connect->get_default_argument_count(), 2);
	// The index counts from the method's first argument: 0 is the stream, which has no default, so
	// validation is 1 and the host name 2.
	EXPECT_EQ(connect->get_default_argument(1), Variant(true));
	EXPECT_EQ(connect->get_default_argument(2), Variant(String()));

	for (bool through_script : { true, false }) {
		SCOPED_TRACE(through_script ? "script defaults" : "direct");
		// Made anew in each round, so the count of one below is for this call alone.
		ErrorCapture errors;
		Error err;
		if (through_script) {
			Variant stream = Variant(tcp_to_server());
			// Holds pointers only, so the stream Variant must live until the call is over. Passing
			// one argument leaves the other two to the defaults.
			const Variant *args[1] = { &stream };
			Variant::CallError ce;
			err = (Error)(int)tls->call("connect", args, 1, ce);
			// Shows that the call itself went through, so the error checked below came from
			// connect() and not from a failed binding.
			EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		} else {
			err = tls->connect(tcp_to_server(), true, "");
		}
		EXPECT_EQ(err, ERR_INVALID_PARAMETER);
		EXPECT_EQ(tls->get_status(), DISCONNECTED);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_NE(errors.texts()[0].find("pass it as for_hostname"), std::string::npos) << errors.texts()[0];
	}
}

TEST_F(TLSFixture, NoTrustedCertificatesFailsEveryChain) {
	// Drops the CA that SetUp loaded. The environment already points at paths that do not exist,
	// so nothing is left for the chain to lead to.
	StreamPeerOpenSSL::finalize_ssl();
	start_server("good.crt");
	Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
	TestOS::get()->begin_capture();
	ErrorCapture errors;
	EXPECT_NE(tls->connect(tcp_to_server(), true, "localhost"), OK);
	TestOS::get()->end_capture();
	EXPECT_EQ(tls->get_status(), DISCONNECTED);
}

// A project that names no certificate file trusts the system's store: the
// test CA installed as a system would install it (one bundle file, or a
// directory of hashed names) makes the test server's chain valid. A project
// that names its own file trusts that alone, even with the CA in the system
// store.
TEST_F(TLSFixture, SystemStoreWhenTheProjectNamesNoCertificates) {
	ASSERT_TRUE(run({ "mkdir", "-p", "hashed" }, dir));
	ASSERT_TRUE(run({ "cp", "ca.crt", "hashed/ca.pem" }, dir));
	// OpenSSL looks certificates up in a directory by a hash of the subject, so ca.pem is not
	// found there until rehash adds a link with such a name.
	ASSERT_TRUE(run({ "openssl", "rehash", "hashed" }, dir));
	// Null when a Globals already exists, so the end of the test deletes only one it made itself.
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	struct Case {
		const char *certificates; // "ssl/certificates"
		const char *config; // "ssl/config"
		const char *store_file;
		const char *store_dir;
		// Whether the chain of good.crt, signed by ca.crt, should validate. The rows that name
		// other.crt expect false although the CA is in both system places, which shows that the
		// two sources are not merged.
		bool trusted;
	} cases[] = {
		{ "", "", "ca.crt", "no-such-dir", true },
		{ "", "", "no-such-file.pem", "hashed", true },
		{ "", "", "other.crt", "no-such-dir", false },
		{ "", "", "no-such-file.pem", "no-such-dir", false },
		{ "other.crt", "", "ca.crt", "hashed", false },
		{ "", "other.crt", "ca.crt", "hashed", false },
		{ "ca.crt", "", "no-such-file.pem", "no-such-dir", true },
		{ "", "ca.crt", "no-such-file.pem", "no-such-dir", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string("certificates '") + c.certificates + "' config '" + c.config + "' store " + c.store_file + " " + c.store_dir);
		// An empty name must stay an empty setting; joined to dir it would name the directory
		// itself.
		auto setting = [](const char *p_file) { return p_file[0] ? String::utf8((dir + "/" + p_file).c_str()) : String(); };
		Globals::get_singleton()->set("ssl/certificates", setting(c.certificates));
		Globals::get_singleton()->set("ssl/config", setting(c.config));
		set_system_store(c.store_file, c.store_dir);
		TestOS::get()->begin_capture();
		// Comes after the settings and the environment are in place and before the new start.
		// Without it the CA from SetUp or an earlier row would stay loaded and the untrusted rows
		// would connect.
		StreamPeerOpenSSL::finalize_ssl();
		StreamPeerOpenSSL::initialize_ssl();
		start_server("good.crt");
		Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
		ErrorCapture errors;
		Error err = tls->connect(tcp_to_server(), true, "localhost");
		std::string out = TestOS::get()->end_capture();
		EXPECT_EQ(err, c.trusted ? OK : (Error)25) << out;
		EXPECT_EQ(tls->get_status(), c.trusted ? CONNECTED : DISCONNECTED);
		// Compares both ways: the line must be there for a trusted chain and absent for the
		// others.
		EXPECT_EQ(out.find("VALID: 1\n") != std::string::npos, c.trusted) << out;
		tls->disconnect();
		server.stop();
	}
	Globals::get_singleton()->set("ssl/certificates", String());
	Globals::get_singleton()->set("ssl/config", String());
	if (own_globals) {
		memdelete(own_globals);
	}
}

TEST_F(TLSFixture, UnconnectedStream) {
	Ref<StreamPeerSSL> tls = StreamPeerSSL::create_ref();
	EXPECT_EQ(tls->get_status(), DISCONNECTED);
	// Called before the ErrorCapture exists, so it has no part in the count of two below.
	EXPECT_EQ(tls->accept(Ref<StreamPeer>()), ERR_UNAVAILABLE);
	ErrorCapture errors;
	uint8_t b = 0;
	int n = -1;
	EXPECT_EQ(tls->put_data(&b, 1), ERR_UNCONFIGURED);
	EXPECT_EQ(tls->get_partial_data(&b, 1, n), ERR_UNCONFIGURED);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !connected ' is true. returned: ERR_UNCONFIGURED");
	tls->disconnect();
}

TEST_F(TLSFixture, CertificateFilesAddUp) {
	// Removes the CA from SetUp so that the totals below start from zero.
	StreamPeerOpenSSL::finalize_ssl();
	std::string bundle = dir + "/bundle.crt", two = dir + "/two.crt", ca, other;
	{
		std::stringstream a, b;
		a << std::ifstream(dir + "/ca.crt").rdbuf();
		b << std::ifstream(dir + "/other.crt").rdbuf();
		ca = a.str();
		other = b.str();
	}
	// The CA appears twice and counts twice, hence 3. As above, the stream closes at the
	// semicolon, before the file is loaded.
	std::ofstream(bundle) << ca << other << ca;
	std::ofstream(two) << "junk before\n"
	                   << other << "junk between\n"
	                   << ca;
	TestOS::get()->begin_capture();
	EXPECT_EQ(StreamPeerOpenSSL::load_certs_from_file(String::utf8(bundle.c_str())), 3);
	EXPECT_EQ(StreamPeerOpenSSL::load_certs_from_file(String::utf8(two.c_str())), 2);
	ErrorCapture errors;
	EXPECT_EQ(StreamPeerOpenSSL::load_certs_from_file(String::utf8((dir + "/missing.crt").c_str())), 0);
	std::string out = TestOS::get()->end_capture();
	// The return value counts one file, the printed number is the running total: 3, then 3 + 2 =
	// 5, and still 5 after the missing file, which returns 0.
	EXPECT_EQ(out, "Loaded certs from '" + bundle + "':  3\nLoaded certs from '" + two + "':  5\nLoaded certs from '" + dir + "/missing.crt':  5\n");
	EXPECT_EQ(StreamPeerOpenSSL::get_cert_count(), 5);
}

// Out of blocking mode the handshake takes a step per poll: a server that
// accepts and then says nothing never holds a poll, and after the client's
// wait limit the handshake fails.
TEST_F(TLSFixture, SilentServerEndsTheHandshake) {
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	// The port is still zero from the memset, so the system picks a free one; getsockname then
	// writes it into addr for the connect below.
	ASSERT_EQ(::bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0);
	ASSERT_EQ(::getsockname(fd, (struct sockaddr *)&addr, &len), 0);
	// Nothing calls accept(). The kernel completes the TCP connection from the backlog, so the
	// client gets as far as TLS and waits there.
	ASSERT_EQ(::listen(fd, 1), 0); // the handshake never gets an answer
	Ref<HTTPClient> http(memnew(HTTPClient));
	ASSERT_FALSE(http->is_blocking_mode_enabled());
	TestOS::get()->begin_capture();
	ErrorCapture errors;
	ASSERT_EQ(http->connect("127.0.0.1", ntohs(addr.sin_port), true, true), OK);
	// Well inside the wait limit: a poll that waited for the server would
	// come back with the handshake failed.
	for (int i = 0; i < 20; i++) {
		EXPECT_EQ(http->poll(), OK);
		ASSERT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTING);
		usleep(1000);
	}
	Error err = OK;
	// At least 10 seconds of sleeps, well past the 3000 ms limit, yet bounded. The loop stops when
	// the status changes, so err keeps the result of the poll that ended the handshake.
	for (int i = 0; i < 10000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		err = http->poll();
		usleep(1000);
	}
	TestOS::get()->end_capture();
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
	EXPECT_EQ(err, (Error)25);
	std::vector<std::string> texts = errors.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), "The TLS handshake did not end within 3000 ms: disconnected."), texts.end());
	::close(fd);
}

TEST_F(TLSFixture, HTTPClientOverTLS) {
	start_server("good.crt");
	Ref<HTTPClient> http(memnew(HTTPClient));
	TestOS::get()->begin_capture();
	ASSERT_EQ(http->connect("127.0.0.1", port, true, true), OK);
	// The bound turns a handshake that never ends into a failed assertion below instead of a hang.
	for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		http->poll();
		usleep(1000);
	}
	ASSERT_EQ(http->get_status(), HTTPClient::STATUS_CONNECTED);
	ASSERT_EQ(http->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
		http->poll();
		usleep(1000);
	}
	std::string out = TestOS::get()->end_capture();
	EXPECT_NE(out.find("SSL! TURNED ON!\n"), std::string::npos);
	EXPECT_EQ(http->get_response_code(), 200);

	// A server whose chain does not lead to the trusted CA.
	server.stop();
	start_server("stray.crt");
	TestOS::get()->begin_capture();
	ErrorCapture errors;
	// Reuses the client that has just finished a request, so this also covers connecting again
	// after a successful session.
	ASSERT_EQ(http->connect("127.0.0.1", port, true, true), OK);
	Error err = OK;
	for (int i = 0; i < 5000 && http->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		err = http->poll();
		usleep(1000);
	}
	TestOS::get()->end_capture();
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
	EXPECT_EQ(err, (Error)25);
}

} // namespace
