/*
 * Runs the TCP client and server peers over real loopback sockets and checks status changes,
 * transfers, error codes and script calls. The pair fixture starts a listening server; a test that
 * needs a connection then starts a connect, waits until the server sees it, takes it, and waits
 * until the client reports it is connected. A connect can return before it has finished, so such
 * states are polled for with a time limit instead of being checked once. A second fixture starts
 * with no sockets and covers refused connects, switched-off factories, script calls and port
 * ranges, the last for UDP and HTTP objects too.
 */
#include "drivers/unix/stream_peer_tcp_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/io/http_client.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_test_util.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

const IP_Address LOOPBACK(127, 0, 0, 1);

// A connected client and the server side of the same connection.
class TCPPair : public ObjectTest {
protected:
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client;
	// Null until connect_pair has taken the connection; what client writes is read here, and the
	// other way round.
	Ref<StreamPeerTCP> accepted;
	int port = 0;

	void SetUp() override {
		ObjectTest::SetUp();
		server = TCP_Server::create_ref();
		client = StreamPeerTCP::create_ref();
		ASSERT_TRUE(server.is_valid());
		ASSERT_TRUE(client.is_valid());
		listen();
		ASSERT_NE(port, 0);
	}

	// Listens on a port of the system's choosing; port 0 when that failed.
	void listen(const List<String> *p_hosts = nullptr) {
		// A listen prints, and the capture swallows that text. Only one stdout capture can be open
		// at a time in googletest, so call this with none open.
		testing::internal::CaptureStdout();
		// The lambda hands back the error of listen, which tells the helper whether the port could
		// be used. A null host list lets the loopback client in.
		port = net_test_listen_on_free_port(SOCK_STREAM, [&](int p_port) { return server->listen(p_port, p_hosts); });
		testing::internal::GetCapturedStdout();
	}

	// Needs a listening server. The order matters: the server has nothing to take before the
	// client has started to connect.
	void connect_pair() {
		ASSERT_EQ(client->connect(LOOPBACK, port), OK);
		StreamPeerTCP::Status st = client->get_status();
		// A loopback connect may be complete or still under way when the call returns, so both
		// states are right here.
		EXPECT_TRUE(st == StreamPeerTCP::STATUS_CONNECTING || st == StreamPeerTCP::STATUS_CONNECTED);
		ASSERT_TRUE(net_test_wait_for([&]() { return server->is_connection_available(); }));
		accepted = server->take_connection();
		ASSERT_TRUE(accepted.is_valid());
		// The server can hold the connection before the client object has noticed that its connect
		// is complete, and get_status is polled until it has.
		ASSERT_TRUE(net_test_wait_for([&]() { return client->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
	}

	// Collects p_count bytes from p_peer with partial reads, bounded in time.
	std::string read_partial(Ref<StreamPeerTCP> p_peer, int p_count) {
		std::string got;
		// Returning true ends the wait, so an error stops it early. A result shorter than p_count
		// therefore means an error or a timeout, and the caller's comparison shows it.
		net_test_wait_for([&]() {
			uint8_t buf[256];
			int n = 0;
			// Never asks for more than is still missing, so bytes of a later message stay in the
			// stream. For 300 bytes the first read asks for 256; if it gets them all, the next
			// asks for 44.
			int want = p_count - (int)got.size();
			if (p_peer->get_partial_data(buf, want < 256 ? want : 256, n) != OK)
				return true;
			got.append((const char *)buf, (size_t)n);
			return (int)got.size() >= p_count;
		});
		return got;
	}
};

TEST_F(TCPPair, ConnectAcceptAndExchange) {
	connect_pair();
	EXPECT_EQ(u8(accepted->get_connected_host()), "127.0.0.1");
	// The accepted side sees the client's own port, which the system picked, so the test can only
	// say that it is not 0. The client sees the listening port, which is known.
	EXPECT_NE(accepted->get_connected_port(), 0);
	EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	EXPECT_TRUE(accepted->is_connected());
	EXPECT_EQ(u8(client->get_connected_host()), "127.0.0.1");
	EXPECT_EQ(client->get_connected_port(), port);
	{
		// set_nodelay is checked through the error reports: no report means the option was set on
		// an open connection.
		ErrorCapture errors;
		client->set_nodelay(true);
		EXPECT_EQ(errors.count(), 0u);
	}

	// Nothing waiting: a partial read moves nothing and succeeds.
	uint8_t buf[64];
	// Starts at -1 so that the 0 checked below must have been written by the call.
	int n = -1;
	EXPECT_EQ(accepted->get_partial_data(buf, sizeof(buf), n), OK);
	EXPECT_EQ(n, 0);

	const std::string hello = "hello world";
	ASSERT_EQ(client->put_data((const uint8_t *)hello.data(), (int)hello.size()), OK);
	ASSERT_EQ(accepted->get_data(buf, (int)hello.size()), OK);
	EXPECT_EQ(std::string((const char *)buf, hello.size()), hello);

	int sent = 0;
	// A partial write may take fewer bytes than offered; five fit in the send buffer of an idle
	// connection, so all of them go at once.
	ASSERT_EQ(client->put_partial_data((const uint8_t *)"12345", 5, sent), OK);
	EXPECT_EQ(sent, 5);
	EXPECT_EQ(read_partial(accepted, 5), "12345");

	// A blocking write larger than the socket buffers, read back whole.
	std::string big(300000, '\0');
	// The i / 256 term keeps the pattern from repeating every 256 bytes, so a lost or doubled
	// block shows. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in eight bits.
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (char)(i * 7 + i / 256);
	std::string got(big.size(), '\0');
	Error read_err = FAILED;
	// The reader needs its own thread: put_data blocks until everything is handed over, and with
	// nobody reading it would wait forever once the socket buffers are full. This transfer also
	// runs from server to client, opposite to the ones above.
	std::thread reader([&]() { read_err = client->get_data((uint8_t *)&got[0], (int)got.size()); });
	EXPECT_EQ(accepted->put_data((const uint8_t *)big.data(), (int)big.size()), OK);
	// read_err and got are written by the thread without a lock, so they may be looked at only
	// after the join.
	reader.join();
	EXPECT_EQ(read_err, OK);
	// Compared as a bool, so a mismatch does not print 300000 bytes.
	EXPECT_TRUE(got == big);
}

TEST_F(TCPPair, PeerClosingEndsReadsWithEOF) {
	connect_pair();
	client->disconnect();
	// The side that disconnects forgets its address and port at once, without waiting for the
	// other end.
	EXPECT_EQ(client->get_status(), StreamPeerTCP::STATUS_NONE);
	EXPECT_EQ(u8(client->get_connected_host()), "0.0.0.0");
	EXPECT_EQ(client->get_connected_port(), 0);

	Error err = OK;
	// Until the close arrives, a partial read succeeds with 0 bytes, so the reads go on until the
	// first error, which has to be the end of the stream.
	ASSERT_TRUE(net_test_wait_for([&]() {
		uint8_t buf[16];
		int n = 0;
		err = accepted->get_partial_data(buf, sizeof(buf), n);
		return err != OK;
	}));
	EXPECT_EQ(err, ERR_FILE_EOF);
	// Reading the end of the stream also closes this side, so the write below fails as on a peer
	// that was never connected.
	EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_NONE);
	EXPECT_EQ(accepted->get_connected_port(), 0);
	uint8_t b = 0;
	EXPECT_EQ(accepted->put_data(&b, 1), FAILED);
}

// The last bytes a peer sent before closing reach a script's partial read,
// together with the end of the stream.
TEST_F(TCPPair, LastBytesBeforeCloseAreNotLost) {
	ObjectTypeDB::register_virtual_type<StreamPeer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	connect_pair();
	const char last[] = "last words";
	// The - 1 leaves out the terminating zero: 10 of the 11 bytes in the array are sent.
	ASSERT_EQ(client->put_data((const uint8_t *)last, sizeof(last) - 1), OK);
	client->disconnect();
	usleep(50000); // both the bytes and the close have arrived
	// Asks for 100 bytes when only 10 are coming, so this one read takes the data and also meets
	// the end. The script form returns a pair, the error code first and then the bytes.
	Array r = accepted->call("get_partial_data", 100);
	ASSERT_EQ(r.size(), 2);
	EXPECT_EQ((int)r[0], ERR_FILE_EOF);
	DVector<uint8_t> got = r[1];
	ASSERT_EQ(got.size(), (int)sizeof(last) - 1);
	EXPECT_EQ(memcmp(got.read().ptr(), last, sizeof(last) - 1), 0);
}

// Writing into a connection the other end has closed fails with an error
// code; the broken pipe raises no signal that would end the process.
TEST_F(TCPPair, WritingToAClosedPeerFailsWithoutSignal) {
	connect_pair();
	client->disconnect();
	std::string chunk(4096, 'x');
	Error err = OK;
	{
		ErrorCapture errors;
		// The first writes after the close can still succeed, because the system accepts them
		// before it learns that the other end is gone. Writing is repeated until an error comes
		// back.
		net_test_wait_for([&]() {
			err = accepted->put_data((const uint8_t *)chunk.data(), (int)chunk.size());
			return err != OK;
		});
		EXPECT_EQ(err, FAILED);
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Server disconnected!\n");
	}
	// The failed write has closed the peer as well.
	EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_NONE);
}

TEST_F(TCPPair, AcceptedHostsFilterConnections) {
	struct Case {
		const char *host;
		bool accepted;
	};
	const Case cases[] = { { "10.9.9.9", false }, { "127.0.0.1", true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.host);
		List<String> hosts;
		// This first entry never matches a loopback client, so the second one decides each case,
		// and the accepted case also shows that the list is searched past its first entry.
		hosts.push_back("192.0.2.1");
		hosts.push_back(c.host);
		server->stop();
		listen(&hosts);
		ASSERT_NE(port, 0);
		Ref<StreamPeerTCP> peer = StreamPeerTCP::create_ref();
		ASSERT_EQ(peer->connect(LOOPBACK, port), OK);
		// The system completes the connection before the host list is looked at, so one is
		// available in both cases. The list takes effect in take_connection, which returns null
		// for a host that is not on it.
		ASSERT_TRUE(net_test_wait_for([&]() { return server->is_connection_available(); }));
		EXPECT_EQ(server->take_connection().is_valid(), c.accepted);
	}
}

// A burst of connects completes before the server takes any of them: the
// system queues them all instead of dropping all but the first and making
// each of the others wait for a retransmit.
TEST_F(TCPPair, BurstOfConnectsIsQueued) {
	const int count = 40;
	// Holds a reference to each client, so that none is destroyed and closed before the server
	// takes it.
	std::vector<Ref<StreamPeerTCP>> clients;
	for (int i = 0; i < count; i++) {
		clients.push_back(StreamPeerTCP::create_ref());
		ASSERT_EQ(clients.back()->connect(LOOPBACK, port), OK);
	}
	int connected = 0;
	net_test_wait_for([&]() {
		// Each poll counts afresh; adding to the old count would count the same client again.
		connected = 0;
		for (Ref<StreamPeerTCP> &c : clients)
			connected += c->get_status() == StreamPeerTCP::STATUS_CONNECTED;
		return connected == count;
	});
	EXPECT_EQ(connected, count);

	testing::internal::CaptureStdout(); // "has connection!" per take
	int taken = 0;
	// The count is tested first, so the server is not asked for a 41st connection; a null result
	// ends the loop early and makes the check below fail.
	while (taken < count && server->take_connection().is_valid())
		taken++;
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(taken, count);
}

TEST_F(TCPPair, ServerErrorsAndReplacement) {
	EXPECT_TRUE(server->take_connection().is_null()); // nothing waiting

	// A port someone else listens on.
	int used_port = 0;
	int used = net_test_bound_socket(SOCK_STREAM, used_port);
	ASSERT_GE(used, 0);
	Ref<TCP_Server> other = TCP_Server::create_ref();
	{
		ErrorCapture errors;
		// A port in use is an ordinary outcome, told by the return code alone and not by an error
		// report.
		EXPECT_EQ(other->listen(used_port), ERR_ALREADY_IN_USE);
		EXPECT_EQ(errors.count(), 0u);
	}
	::close(used);
	EXPECT_FALSE(other->is_connection_available());

	// Listening again replaces the old socket and says so.
	testing::internal::CaptureStdout();
	// The server has been listening since SetUp, so this call meets an open socket.
	int port2 = net_test_listen_on_free_port(SOCK_STREAM, [&](int p_port) { return server->listen(p_port); });
	std::string out = testing::internal::GetCapturedStdout();
	ASSERT_NE(port2, 0);
	EXPECT_NE(out.find("********* listening on port " + std::to_string(port2) + "\n"), std::string::npos);
	EXPECT_NE(out.find("FAILED\n"), std::string::npos);
	server->stop();
	EXPECT_FALSE(server->is_connection_available());
	// The first port is free again once the server moved away from it.
	EXPECT_EQ(other->listen(port), OK);
}

class TCPPeerErrors : public ObjectTest {};

TEST_F(TCPPeerErrors, RefusedAndUnconnectedPeers) {
	Ref<StreamPeerTCP> peer = StreamPeerTCP::create_ref();
	uint8_t buf[4] = {};
	int n = 0;
	EXPECT_EQ(peer->get_status(), StreamPeerTCP::STATUS_NONE);
	// Without a connection the data calls answer with FAILED, while set_nodelay below shows its
	// failure as a report.
	EXPECT_EQ(peer->put_data(buf, 4), FAILED);
	EXPECT_EQ(peer->get_partial_data(buf, 4, n), FAILED);
	{
		ErrorCapture errors;
		peer->set_nodelay(true);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !is_connected() ' is true." });
		EXPECT_EQ(peer->connect(IP_Address(), 80), ERR_INVALID_PARAMETER);
		// Has to be an ASSERT, because the next line reads the second report.
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.get()[1].error, "Condition ' p_host.host == 0 ' is true. returned: ERR_INVALID_PARAMETER");
	}

	// Nobody listens: the attempt ends in ERROR, never stays CONNECTING.
	int closed_port = 0;
	// Holding the port without listening keeps other programs from taking it, so a connect to it
	// is refused.
	int holder = net_test_hold_unlistened_port(closed_port);
	ASSERT_GE(holder, 0);
	ErrorCapture errors;
	Error err = peer->connect(LOOPBACK, closed_port);
	// The refusal can come at once or later. At once, connect returns FAILED and the peer stays at
	// NONE; later, connect returns OK and polling the status finds ERROR.
	if (err == OK) {
		ASSERT_TRUE(net_test_wait_for([&]() { return peer->get_status() != StreamPeerTCP::STATUS_CONNECTING; }));
		EXPECT_EQ(peer->get_status(), StreamPeerTCP::STATUS_ERROR);
		EXPECT_FALSE(peer->is_connected());
	} else {
		EXPECT_EQ(err, FAILED);
		EXPECT_EQ(peer->get_status(), StreamPeerTCP::STATUS_NONE);
	}
	EXPECT_EQ(peer->put_data(buf, 4), FAILED);
	// Disconnecting also clears the ERROR state.
	peer->disconnect();
	EXPECT_EQ(peer->get_status(), StreamPeerTCP::STATUS_NONE);
	::close(holder);
}

// Exposes the class-wide factories to switch them off and back on.
struct TCPFactory : StreamPeerTCP {
	// Returns a reference to the function pointer itself, so a test can assign to it as well as
	// read it.
	static StreamPeerTCP *(*&slot())() { return _create; }
};
struct ServerFactory : TCP_Server {
	static TCP_Server *(*&slot())() { return _create; }
};
struct UDPFactory : PacketPeerUDP {
	static PacketPeerUDP *(*&slot())() { return _create; }
};

TEST_F(TCPPeerErrors, NoFactoryMeansNoObject) {
	// These pointers are shared by the whole process, so they are saved here and put back at the
	// end for the tests that follow. The checks between are EXPECT, since an ASSERT would return
	// before the restore.
	auto tcp = TCPFactory::slot();
	auto srv = ServerFactory::slot();
	auto udp = UDPFactory::slot();
	TCPFactory::slot() = nullptr;
	ServerFactory::slot() = nullptr;
	UDPFactory::slot() = nullptr;
	EXPECT_EQ(StreamPeerTCP::create(), nullptr);
	EXPECT_TRUE(StreamPeerTCP::create_ref().is_null());
	EXPECT_EQ(TCP_Server::create(), nullptr);
	EXPECT_TRUE(TCP_Server::create_ref().is_null());
	EXPECT_EQ(PacketPeerUDP::create(), nullptr);
	EXPECT_TRUE(PacketPeerUDP::create_ref().is_null());
	TCPFactory::slot() = tcp;
	ServerFactory::slot() = srv;
	UDPFactory::slot() = udp;
}

TEST_F(TCPPeerErrors, ScriptMethods) {
	ObjectTypeDB::register_virtual_type<StreamPeer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	ObjectTypeDB::register_create_type<TCP_Server>();

	// The script name creates the platform's subclass, as the type check below shows.
	Object *obj = ObjectTypeDB::instance("StreamPeerTCP");
	ASSERT_NE(obj, nullptr);
	Ref<StreamPeerTCP> peer = Ref<StreamPeerTCP>(obj->cast_to<StreamPeerTCP>());
	ASSERT_TRUE(peer.is_valid());
	EXPECT_EQ(u8(peer->get_type()), "StreamPeerTCPPosix");
	{
		ErrorCapture errors;
		EXPECT_EQ((int)peer->call("connect", "0.0.0.0", 80), ERR_INVALID_PARAMETER);
		EXPECT_EQ((int)peer->call("connect", "localhost", 80), ERR_INVALID_PARAMETER); // names are not looked up
	}
	EXPECT_EQ((int)peer->call("get_status"), 0);
	EXPECT_EQ(u8(peer->call("get_connected_host")), "0.0.0.0");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("StreamPeerTCP", "STATUS_ERROR"), 3);
	EXPECT_FALSE(ObjectTypeDB::can_instance("StreamPeer"));

	Object *sobj = ObjectTypeDB::instance("TCP_Server");
	ASSERT_NE(sobj, nullptr);
	Ref<TCP_Server> server = Ref<TCP_Server>(sobj->cast_to<TCP_Server>());
	testing::internal::CaptureStdout();
	// accepted_hosts defaults to none
	int port = net_test_listen_on_free_port(SOCK_STREAM, [&](int p_port) { return (Error)(int)server->call("listen", p_port); });
	testing::internal::GetCapturedStdout();
	EXPECT_NE(port, 0);
	EXPECT_EQ((Object *)server->call("take_connection"), nullptr);
	EXPECT_FALSE((bool)server->call("is_connection_available"));
	server->call("stop");
}

// Ports past 16 bits wrapped to other ports (70000 to 4464): each way in
// from scripts refuses a port outside the range with a report, opening and
// sending nothing; 0 is refused where it names no port (a destination).
TEST_F(TCPPeerErrors, PortsOutsideTheirRangeAreRefused) {
	ObjectTypeDB::register_virtual_type<StreamPeer>();
	ObjectTypeDB::register_create_type<StreamPeerTCP>();
	ObjectTypeDB::register_create_type<TCP_Server>();
	ObjectTypeDB::register_virtual_type<PacketPeer>();
	ObjectTypeDB::register_create_type<PacketPeerUDP>();
	ObjectTypeDB::register_type<HTTPClient>();
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	Ref<TCP_Server> server = TCP_Server::create_ref();
	Ref<PacketPeerUDP> udp = PacketPeerUDP::create_ref();
	Ref<HTTPClient> http(memnew(HTTPClient));
	// The object pointers are borrowed from the references above, which outlive the table. A NIL
	// first argument marks a method that is called with the port alone.
	struct Case {
		Object *object;
		const char *method;
		Variant first;
		int port;
		const char *report;
	} cases[] = {
		{ udp.ptr(), "listen", Variant(), 70001, "UDP listen refused: port 70001 is outside 0 to 65535." },
		{ udp.ptr(), "listen", Variant(), -1, "UDP listen refused: port -1 is outside 0 to 65535." },
		{ udp.ptr(), "set_send_address", "127.0.0.1", 70000, "UDP send address refused: port 70000 is outside 1 to 65535." },
		{ udp.ptr(), "set_send_address", "127.0.0.1", 0, "UDP send address refused: port 0 is outside 1 to 65535." },
		{ server.ptr(), "listen", Variant(), 70002, "TCP listen refused: port 70002 is outside 0 to 65535." },
		{ server.ptr(), "listen", Variant(), -5, "TCP listen refused: port -5 is outside 0 to 65535." },
		{ tcp.ptr(), "connect", "127.0.0.1", 70002, "TCP connect refused: port 70002 is outside 1 to 65535." },
		{ tcp.ptr(), "connect", "127.0.0.1", 0, "TCP connect refused: port 0 is outside 1 to 65535." },
		{ http.ptr(), "connect", "127.0.0.1", 65536, "HTTP connect refused: port 65536 is outside 1 to 65535." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.port));
		ErrorCapture errors;
		testing::internal::CaptureStdout();
		Variant result = c.first.get_type() == Variant::NIL ? c.object->call(c.method, c.port) : c.object->call(c.method, c.first, c.port);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // no "listening on port"
		EXPECT_EQ((int)result, ERR_INVALID_PARAMETER);
		// Comparing the whole list also proves that a refusal reports exactly once.
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.report });
	}
	EXPECT_FALSE(udp->is_listening());
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	EXPECT_EQ(http->get_status(), HTTPClient::STATUS_DISCONNECTED);

	// A refused destination keeps the one set before: the datagram still
	// arrives there.
	int to_port = 0;
	int to = net_test_bound_socket(SOCK_DGRAM, to_port);
	ASSERT_GE(to, 0);
	udp->set_send_address(IP_Address(127, 0, 0, 1), to_port);
	{
		ErrorCapture errors;
		// The low 16 bits of this number are to_port again: 5000 would become 70536, which wraps
		// to 5000. The report shows that it was refused and not wrapped.
		udp->set_send_address(IP_Address(127, 0, 0, 1), to_port + 65536);
		EXPECT_EQ(errors.count(), 1u);
	}
	ASSERT_EQ(udp->put_packet((const uint8_t *)"k", 1), OK);
	char got = 0;
	// MSG_DONTWAIT makes recv return at once while nothing has arrived, which leaves the waiting
	// to the helper and its time limit.
	ASSERT_TRUE(net_test_wait_for([&]() { return ::recv(to, &got, 1, MSG_DONTWAIT) == 1; }));
	EXPECT_EQ(got, 'k');
	::close(to);
}

} // namespace
