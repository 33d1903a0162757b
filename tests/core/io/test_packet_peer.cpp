/*
 * Exercises the part of PacketPeer that needs no transport: variants sent as packets, packets
 * decoded back, and the methods that scripts call by name. The peer under test keeps its packets
 * in two queues, so a test loads inbox or inspects outbox directly. get_var() and put_var() reach
 * those queues through the get_packet() and put_packet() overridden here, and call() takes the
 * script route, where an error has to be asked for separately.
 */
#include "core/io/packet_peer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "tests/support/object_test_support.h"

namespace {

// Packets in memory: `inbox` is served oldest first, `outbox` records what
// was put.
class MemoryPacketPeer : public PacketPeer {
public:
	mutable std::deque<std::string> inbox;
	mutable std::string current;
	std::deque<std::string> outbox;
	int put_calls = 0;

	int get_available_packet_count() const override { return (int)inbox.size(); }
	// The bytes move into current before the pop, so the pointer handed out stays good until the
	// next successful call replaces them. An empty inbox leaves both outputs untouched.
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) const override {
		if (inbox.empty())
			return ERR_UNAVAILABLE;
		current = inbox.front();
		inbox.pop_front();
		*r_buffer = (const uint8_t *)current.data();
		r_buffer_size = (int)current.size();
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
		put_calls++;
		outbox.push_back(std::string((const char *)p_buffer, (size_t)p_buffer_size));
		return OK;
	}
	int get_max_packet_size() const override { return 512; }
};

// Encodes in two passes: with a null buffer encode_variant only stores the size in len, and the
// second call fills a string of that size. The integer 7 gives 8 bytes.
std::string encoded(const Variant &p_value) {
	int len = 0;
	encode_variant(p_value, nullptr, len);
	std::string out((size_t)len, '\0');
	encode_variant(p_value, (uint8_t *)&out[0], len);
	return out;
}

class PacketPeerDefaults : public ObjectTest {
protected:
	Ref<MemoryPacketPeer> peer;
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_virtual_type<PacketPeer>();
		peer = Ref<MemoryPacketPeer>(memnew(MemoryPacketPeer));
	}
};

TEST_F(PacketPeerDefaults, PutVarSendsTheBinaryFormAlone) {
	EXPECT_EQ(peer->put_var(7), OK);
	ASSERT_EQ(peer->outbox.size(), 1u);
	// Type word 2, then the value 7, both little-endian. The explicit length 8 is needed because
	// the literal contains zero bytes.
	EXPECT_EQ(peer->outbox[0], std::string("\x02\x00\x00\x00\x07\x00\x00\x00", 8));

	Variant v = peer->call("put_var", "hi");
	EXPECT_EQ((int)v, OK);
	EXPECT_EQ(peer->outbox[1], encoded("hi"));

	// An empty array is not sent at all.
	EXPECT_EQ(peer->put_packet_buffer(DVector<uint8_t>()), OK);
	EXPECT_EQ(peer->put_calls, 2);
}

TEST_F(PacketPeerDefaults, GetVarDecodesAndConsumes) {
	Array arr;
	arr.push_back(1);
	arr.push_back("two");
	peer->inbox.push_back(encoded(arr));
	peer->inbox.push_back(encoded(3.5));
	Variant out;
	ASSERT_EQ(peer->get_var(out), OK);
	EXPECT_EQ(out.get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(out).size(), 2);
	EXPECT_EQ((double)peer->call("get_var"), 3.5);
	EXPECT_EQ(peer->get_var(out), ERR_UNAVAILABLE);
}

// Truncated and corrupted packets: the decoder's error, never a read past
// the packet, and the packet is gone either way.
TEST_F(PacketPeerDefaults, BadPacketsReportAndAreDropped) {
	const std::string str = encoded("hello world");
	const std::string cases[] = {
		std::string(),
		std::string("\x02\x00", 2), // cut inside the type word
		str.substr(0, 4), // type word only
		str.substr(0, str.size() - 4), // string cut short
		std::string("\xff\x00\x00\x00\x00\x00\x00\x00", 8), // unknown type
		std::string("\x04\x00\x00\x00\xff\xff\xff\x7f", 8), // length far past the end
	};
	for (const std::string &bad : cases) {
		SCOPED_TRACE(bad.size());
		ErrorCapture errors;
		peer->inbox.push_back(bad);
		Variant out = 42;
		EXPECT_NE(peer->get_var(out), OK);
		// A failed decode must leave the caller's variable as it was.
		EXPECT_EQ((int)out, 42);
		EXPECT_TRUE(peer->inbox.empty());
		EXPECT_TRUE(peer->call("get_var").get_type() == Variant::NIL);
	}
}

TEST_F(PacketPeerDefaults, ScriptGetPacketRecordsTheError) {
	peer->inbox.push_back("abc");
	DVector<uint8_t> got = peer->call("get_packet");
	EXPECT_EQ(got.size(), 3);
	EXPECT_EQ((int)peer->call("get_packet_error"), OK);

	// The script form returns bytes alone, so an empty array can mean an empty packet or a
	// failure; get_packet_error tells them apart.
	got = peer->call("get_packet");
	EXPECT_EQ(got.size(), 0);
	EXPECT_EQ((int)peer->call("get_packet_error"), ERR_UNAVAILABLE);
	// get_var failing leaves the recorded error alone.
	peer->inbox.push_back("zz");
	{
		ErrorCapture errors;
		peer->call("get_var");
	}
	EXPECT_EQ((int)peer->call("get_packet_error"), ERR_UNAVAILABLE);

	EXPECT_EQ((int)peer->call("put_packet", got), OK); // empty: nothing sent
	EXPECT_EQ(peer->put_calls, 0);
	EXPECT_EQ((int)peer->call("get_available_packet_count"), 0);
}

} // namespace
