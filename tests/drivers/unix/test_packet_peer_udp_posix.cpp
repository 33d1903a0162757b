#include "drivers/unix/packet_peer_udp_posix.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_test_util.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// A listening peer on a free port and a raw socket to send to it from.
class UDPPeer : public ObjectTest {
protected:
	Ref<PacketPeerUDP> peer;
	int port = 0;
	int sender = -1;
	int sender_port = 0;

	void SetUp() override {
		ObjectTest::SetUp();
		peer = PacketPeerUDP::create_ref();
		ASSERT_TRUE(peer.is_valid());
		EXPECT_FALSE(peer->is_listening());
		listen(65536);
		sender = net_test_bound_socket(SOCK_DGRAM, sender_port);
		ASSERT_GE(sender, 0);
	}
	void TearDown() override {
		if (sender >= 0)
			::close(sender);
		ObjectTest::TearDown();
	}
	void listen(int p_buffer) {
		testing::internal::CaptureStdout();
		port = net_test_listen_on_free_port(SOCK_DGRAM, [&](int p_port) { return peer->listen(p_port, p_buffer); });
		testing::internal::GetCapturedStdout();
		ASSERT_NE(port, 0);
		EXPECT_TRUE(peer->is_listening());
	}
	void send(const std::string &p_data) {
		ASSERT_TRUE(net_test_send_to(sender, port, p_data.data(), p_data.size()));
	}
	bool wait_count(int p_count) {
		return net_test_wait_for([&]() { return peer->get_available_packet_count() >= p_count; });
	}
	std::string take() {
		const uint8_t *buf = nullptr;
		int len = -1;
		Error err = peer->get_packet(&buf, len);
		EXPECT_EQ(err, OK);
		return err == OK ? std::string((const char *)buf, (size_t)len) : std::string("<error>");
	}
};

TEST_F(UDPPeer, DatagramsQueueInOrderWithTheirSender) {
	EXPECT_EQ(u8(peer->get_packet_address()), "0.0.0.0");
	EXPECT_EQ(peer->get_packet_port(), 0);
	send("one");
	send("");
	send("three");
	ASSERT_TRUE(wait_count(3));
	EXPECT_EQ(peer->get_available_packet_count(), 3);
	EXPECT_EQ(take(), "one");
	EXPECT_EQ(u8(peer->get_packet_address()), "127.0.0.1");
	EXPECT_EQ(peer->get_packet_port(), sender_port);
	// An empty datagram is an empty packet; the peer stays open.
	EXPECT_EQ(take(), "");
	EXPECT_TRUE(peer->is_listening());
	EXPECT_EQ(take(), "three");
	const uint8_t *buf = nullptr;
	int len = 0;
	EXPECT_EQ(peer->get_packet(&buf, len), ERR_UNAVAILABLE);
	EXPECT_EQ(peer->get_max_packet_size(), 512);
	EXPECT_EQ(peer->call("get_packet_address").get_type(), Variant::INT);
	EXPECT_EQ((int)peer->call("get_packet_address"), 0x0100007f); // 127,0,0,1 read little-endian
	EXPECT_EQ(u8(peer->call("get_packet_ip")), "127.0.0.1");
}

// With a 100-byte buffer the ring is 128 bytes: two 50-byte datagrams (62
// bytes each with the header) fill it; the third waits in the socket until
// there is room, and comes out whole.
TEST_F(UDPPeer, FullRingLeavesDatagramsInTheSocket) {
	listen(100);
	const std::string a(50, 'a'), b(50, 'b'), c(50, 'c');
	send(a);
	send(b);
	send(c);
	ASSERT_TRUE(wait_count(2));
	EXPECT_EQ(peer->get_available_packet_count(), 2);
	EXPECT_EQ(take(), a);
	// Room again: the poll of this call takes c.
	EXPECT_EQ(take(), b);
	EXPECT_EQ(take(), c);
}

// A datagram longer than the room in the ring is cut to that room.
TEST_F(UDPPeer, OversizedDatagramsAreCutToTheRing) {
	struct Case {
		int buffer; // receive buffer asked of listen; 0: closed, then sending
		int ring;
		int sent;
		int kept;
	};
	const Case cases[] = {
		{ 100, 128, 200, 116 },
		{ 0, 256, 300, 244 },
		{ 65536, 131072, 60000, 60000 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.ring);
		int target = port;
		if (c.buffer) {
			listen(c.buffer);
			target = port;
		} else {
			// A closed peer that sends gets a 256-byte ring and receives the
			// reply on the port the system gave it.
			peer->close();
			EXPECT_FALSE(peer->is_listening());
			int listener_port = 0;
			int listener = net_test_bound_socket(SOCK_DGRAM, listener_port);
			ASSERT_GE(listener, 0);
			peer->set_send_address(IP_Address(127, 0, 0, 1), listener_port);
			ASSERT_EQ(peer->put_packet((const uint8_t *)"hi", 2), OK);
			EXPECT_TRUE(peer->is_listening());
			struct sockaddr_in from;
			socklen_t from_len = sizeof(from);
			char tmp[8];
			ASSERT_EQ(::recvfrom(listener, tmp, sizeof(tmp), 0, (struct sockaddr *)&from, &from_len), 2);
			::close(listener);
			target = ntohs(from.sin_port);
		}
		std::string big((size_t)c.sent, '\0');
		for (int i = 0; i < c.sent; i++)
			big[(size_t)i] = (char)(i % 251);
		ASSERT_TRUE(net_test_send_to(sender, target, big.data(), big.size()));
		ASSERT_TRUE(wait_count(1));
		EXPECT_EQ(take(), big.substr(0, (size_t)c.kept));
	}
}

TEST_F(UDPPeer, CloseAndListenDropTheQueue) {
	send("stale");
	ASSERT_TRUE(wait_count(1));
	listen(65536);
	EXPECT_EQ(peer->get_available_packet_count(), 0);
	send("fresh");
	ASSERT_TRUE(wait_count(1));
	EXPECT_EQ(take(), "fresh");

	peer->close();
	EXPECT_FALSE(peer->is_listening());
	// A poll without a socket fails and keeps the peer closed.
	const uint8_t *buf = nullptr;
	int len = 0;
	EXPECT_EQ(peer->get_packet(&buf, len), FAILED);
	EXPECT_EQ(peer->get_available_packet_count(), 0);
}

TEST_F(UDPPeer, ListenErrors) {
	int used_port = 0;
	int used = net_test_bound_socket(SOCK_DGRAM, used_port);
	ASSERT_GE(used, 0);
	EXPECT_EQ(peer->listen(used_port), ERR_UNAVAILABLE);
	EXPECT_FALSE(peer->is_listening());
	::close(used);

	ErrorCapture errors;
	EXPECT_EQ(peer->listen(port, 1 << 30), ERR_INVALID_PARAMETER);
	EXPECT_EQ(peer->listen(port, -1), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(peer->is_listening());
}

TEST_F(UDPPeer, VariantsTravelAsOneDatagramEach) {
	Ref<PacketPeerUDP> out = PacketPeerUDP::create_ref();
	out->set_send_address(IP_Address(127, 0, 0, 1), port);
	Array value;
	value.push_back("cmd");
	value.push_back(42);
	ASSERT_EQ(out->put_var(value), OK);
	ASSERT_EQ(out->put_var(7), OK);
	ASSERT_TRUE(wait_count(2));

	Variant got;
	ASSERT_EQ(peer->get_var(got), OK);
	ASSERT_EQ(got.get_type(), Variant::ARRAY);
	EXPECT_EQ(u8(Array(got)[0]), "cmd");
	// The bare binary form, no length word in front.
	EXPECT_EQ(take(), std::string("\x02\x00\x00\x00\x07\x00\x00\x00", 8));

	// A datagram that is not a value: the decoder's error, and it is gone.
	send(std::string("\x04\x00\x00\x00\xff\xff\x00\x00", 8));
	ASSERT_TRUE(wait_count(1));
	ErrorCapture errors;
	EXPECT_NE(peer->get_var(got), OK);
	EXPECT_EQ(peer->get_available_packet_count(), 0);
}

// Resolves from a table, so that no test waits on a name server.
class TableIP : public IP {
public:
	int asked = 0;
	IP_Address _resolve_hostname(const String &p_hostname) override {
		asked++;
		return p_hostname == "peer.test" ? IP_Address(127, 0, 0, 1) : IP_Address();
	}
	void get_local_addresses(List<IP_Address> *) const override {}
};

TEST_F(UDPPeer, SendAddressByTextOrName) {
	ASSERT_EQ(IP::get_singleton(), nullptr);
	TableIP *ip = memnew(TableIP);
	Ref<PacketPeerUDP> out = PacketPeerUDP::create_ref();

	EXPECT_EQ((int)out->call("set_send_address", "127.0.0.1", port), OK);
	EXPECT_EQ(ip->asked, 0);
	EXPECT_EQ((int)out->call("set_send_address", "peer.test", port), OK);
	EXPECT_EQ((int)out->call("set_send_address", "peer.test", port), OK);
	EXPECT_EQ(ip->asked, 1);
	// An unknown name: 26, and the earlier destination stays.
	EXPECT_EQ((int)out->call("set_send_address", "unknown.test", 9), 26);
	ASSERT_EQ(out->put_packet((const uint8_t *)"x", 1), OK);
	ASSERT_TRUE(wait_count(1));
	EXPECT_EQ(take(), "x");
	memdelete(ip);
}

} // namespace

namespace {

TEST_F(UDPPeer, ScriptListenDefaultsAndWait) {
	ObjectTypeDB::register_virtual_type<PacketPeer>();
	ObjectTypeDB::register_create_type<PacketPeerUDP>();
	Object *obj = ObjectTypeDB::instance("PacketPeerUDP");
	ASSERT_NE(obj, nullptr);
	Ref<PacketPeerUDP> other = Ref<PacketPeerUDP>(obj->cast_to<PacketPeerUDP>());
	testing::internal::CaptureStdout();
	int other_port = net_test_listen_on_free_port(SOCK_DGRAM, [&](int p_port) { return (Error)(int)other->call("listen", p_port); });
	std::string out = testing::internal::GetCapturedStdout();
	ASSERT_NE(other_port, 0);
	// Only a listen that bound its port prints.
	EXPECT_EQ(out, "UDP Connection listening on port " + std::to_string(other_port) + "  bufsize 65536 \n");

	// wait returns once a datagram is there, with it queued.
	ASSERT_TRUE(net_test_send_to(sender, other_port, "w", 1));
	EXPECT_EQ((int)other->call("wait"), OK);
	EXPECT_EQ(other->get_available_packet_count(), 1);
	DVector<uint8_t> got = other->call("get_packet");
	EXPECT_EQ(got.size(), 1);
	EXPECT_EQ((int)other->call("get_packet_error"), OK);
	other->call("close");
	EXPECT_FALSE((bool)other->call("is_listening"));
}

} // namespace
