/*
 * Checks how PacketPeerStream cuts a byte stream into packets, each a four-byte little-endian
 * length followed by its payload. Received bytes wait in a ring buffer until a frame is whole, and
 * both counting and fetching packets poll the stream for more. The first fixture feeds it from
 * memory, which makes split reads, size limits and failures exact. The second builds on the first
 * and joins two packet streams by a loopback TCP connection, where arrival takes time and tests
 * have to poll until a condition holds.
 */
#include "core/io/packet_peer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/marshalls.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/object_type_db.h"
#include "tests/drivers/unix/net_test_util.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// A stream in memory: `incoming` is handed out by partial reads, at most
// `chunk` bytes per read; `sent` records every put_data, one entry each.
class MemoryStream : public StreamPeer {
public:
	std::string incoming;
	int chunk = 1 << 30;
	std::vector<std::string> sent;
	// Anything but OK makes partial reads fail before they deliver a byte; writes are not
	// affected.
	Error read_error = OK;

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		sent.push_back(std::string((const char *)p_data, (size_t)p_bytes));
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	// Hands out the least of the room offered, chunk and what is left: with 44 bytes waiting and a
	// chunk of 7, one read moves 7. A drained stream answers OK with zero bytes, as "nothing yet"
	// rather than an error.
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		if (read_error != OK)
			return read_error;
		int n = std::min({ p_bytes, chunk, (int)incoming.size() });
		memcpy(p_buffer, incoming.data(), (size_t)n);
		incoming.erase(0, (size_t)n);
		r_received = n;
		return OK;
	}
};

// Builds the wire form by hand, independently of put_packet: "one" becomes 03 00 00 00 followed by
// its three letters.
std::string frame(const std::string &p_payload) {
	uint8_t len[4];
	encode_uint32((uint32_t)p_payload.size(), len);
	return std::string((const char *)len, 4) + p_payload;
}

// Copies the payload out at once, so callers never hold a pointer into the packet stream's own
// memory. An empty result means either an empty packet or a failure, and r_err decides which.
std::string packet_text(const Ref<PacketPeerStream> &p_pps, Error &r_err) {
	const uint8_t *buf = nullptr;
	int size = -1;
	r_err = p_pps->get_packet(&buf, size);
	return r_err == OK ? std::string((const char *)buf, (size_t)size) : std::string();
}

class PacketStreamMemory : public ObjectTest {
protected:
	Ref<PacketPeerStream> pps;
	Ref<MemoryStream> stream;
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_virtual_type<StreamPeer>();
		ObjectTypeDB::register_virtual_type<PacketPeer>();
		ObjectTypeDB::register_type<PacketPeerStream>();
		pps = Ref<PacketPeerStream>(memnew(PacketPeerStream));
		stream = Ref<MemoryStream>(memnew(MemoryStream));
	}
};

TEST_F(PacketStreamMemory, WithoutAStreamEveryOperationIsUnconfigured) {
	ErrorCapture errors;
	EXPECT_EQ(pps->get_available_packet_count(), 0);
	const uint8_t *buf = nullptr;
	int size = 0;
	EXPECT_EQ(pps->get_packet(&buf, size), ERR_UNCONFIGURED);
	uint8_t one = 1;
	EXPECT_EQ(pps->put_packet(&one, 1), ERR_UNCONFIGURED);
	Variant raw = pps->call("get_packet");
	EXPECT_EQ(DVector<uint8_t>(raw).size(), 0);
	EXPECT_EQ((int)pps->call("get_packet_error"), (int)ERR_UNCONFIGURED);
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.texts()[0], "Condition ' peer.is_null() ' is true. returned: ERR_UNCONFIGURED");
}

TEST_F(PacketStreamMemory, FramesAreCountedAndServedInOrder) {
	pps->set_stream_peer(stream);
	std::string p10(10, 'a'), p20(20, 'b');
	// Three whole frames of 14, 4 and 24 bytes, then half a length word: 44 bytes, which take
	// seven reads of at most 7.
	stream->incoming = frame(p10) + frame("") + frame(p20) + std::string("\x05\x00", 2);
	stream->chunk = 7; // frames arrive cut at odd places
	// Each count polls once; enough polls to drain the stream.
	for (int i = 0; i < 20; i++)
		pps->get_available_packet_count();
	// The empty frame counts as a packet, and the two stray bytes do not.
	EXPECT_EQ(pps->get_available_packet_count(), 3);
	Error err;
	EXPECT_EQ(packet_text(pps, err), p10);
	EXPECT_EQ(packet_text(pps, err), "");
	EXPECT_EQ(err, OK);
	EXPECT_EQ(packet_text(pps, err), p20);
	ErrorCapture errors;
	// Only the two stray bytes remain, too few even for a length word.
	packet_text(pps, err);
	EXPECT_EQ(err, ERR_UNAVAILABLE);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' remaining<4 ' is true. returned: ERR_UNAVAILABLE");
}

TEST_F(PacketStreamMemory, FramesLongerThanTheRingAreNeverDelivered) {
	struct Case {
		const char *name;
		std::string bytes;
	} cases[] = {
		{ "length word FF FF FF FF", std::string("\xff\xff\xff\xff", 4) + "tail" },
		{ "length 2^31", std::string("\x00\x00\x00\x80", 4) + "tail" },
		{ "70,000-byte frame", frame(std::string(70000, 'x')) + frame("next") },
	};
	// The first two lengths are traps for integer arithmetic: FF FF FF FF is -1 when read as
	// signed, and adding the 4 header bytes in 32 bits wraps it to 3, while 2^31 turns negative.
	// The third is an ordinary length whose frame of 70,004 bytes can never fit in a ring of
	// 65,536.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case needs a fresh pair, because a refused frame stays at the front and would block
		// the next case.
		Ref<PacketPeerStream> p(memnew(PacketPeerStream));
		Ref<MemoryStream> s(memnew(MemoryStream));
		s->incoming = c.bytes;
		p->set_stream_peer(s);
		ErrorCapture errors;
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(p->get_available_packet_count(), 0);
		Error err;
		packet_text(p, err);
		EXPECT_EQ(err, ERR_UNAVAILABLE);
		packet_text(p, err); // nothing was consumed: the same refusal again
		EXPECT_EQ(err, ERR_UNAVAILABLE);
		// One report for each fetch; the four counts above stay silent.
		EXPECT_EQ(errors.count(), 2u);
	}
}

TEST_F(PacketStreamMemory, PutPacketWritesOneFrameWithinTheLimit) {
	pps->set_stream_peer(stream);
	EXPECT_EQ(pps->get_max_packet_size(), 65536);
	// An empty packet succeeds without writing a frame, although an empty frame that arrives is
	// delivered as a packet.
	EXPECT_EQ(pps->put_packet(nullptr, 0), OK);
	EXPECT_TRUE(stream->sent.empty());

	// The limit includes the length word: 65536 - 4 leaves 65532 bytes of payload.
	std::string big(65532, 'q');
	EXPECT_EQ(pps->put_packet((const uint8_t *)big.data(), (int)big.size()), OK);
	// The length and the payload must reach the stream in a single write.
	ASSERT_EQ(stream->sent.size(), 1u);
	EXPECT_EQ(stream->sent[0], frame(big));

	ErrorCapture errors;
	std::string over(65533, 'q');
	// One byte more makes 65533 + 4 = 65537, past the limit.
	EXPECT_EQ(pps->put_packet((const uint8_t *)over.data(), (int)over.size()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pps->put_packet((const uint8_t *)over.data(), -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                              "Condition ' p_buffer_size+4 > temp_buffer.size() ' is true. returned: ERR_INVALID_PARAMETER",
	                              "Condition ' p_buffer_size<0 ' is true. returned: ERR_INVALID_PARAMETER",
	                          }));
	EXPECT_EQ(stream->sent.size(), 1u);

	// A failing stream stops the write before anything is sent.
	stream->read_error = ERR_FILE_EOF;
	// The error is set on the read side only, so this shows that put_packet polls for input before
	// it writes.
	EXPECT_EQ(pps->put_packet((const uint8_t *)"a", 1), ERR_FILE_EOF);
	EXPECT_EQ(stream->sent.size(), 1u);
}

// The frame takes 4 + 65532 = 65536 bytes, exactly the ring's size. A ring that kept one slot free
// to tell full from empty would never complete it.
TEST_F(PacketStreamMemory, AFullRingHoldsOneMaximalFrame) {
	pps->set_stream_peer(stream);
	std::string big(65532, 'z');
	stream->incoming = frame(big);
	EXPECT_EQ(pps->get_available_packet_count(), 1);
	Error err;
	EXPECT_EQ(packet_text(pps, err), big);
}

TEST_F(PacketStreamMemory, InputBufferSizes) {
	struct Case {
		int max_size;
		int expected;
	} cases[] = {
		{ 100, 128 },
		{ 124, 256 },
		{ 0, 8 },
		{ -4, 1 },
		{ 1 << 30, 1 << PacketPeerStream::MAX_BUFFER_PO2 }, // clamped
		{ 0x7fffffff, 1 << PacketPeerStream::MAX_BUFFER_PO2 },
	};
	// The ring size is the power of two strictly above the requested payload plus 4: 100 + 4 = 104
	// gives 128, but 124 + 4 is already 128 and so gives 256. A request of -4 adds up to 0 and
	// gives 1. The last two rows must be clamped without the addition overflowing.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.max_size);
		pps->set_input_buffer_max_size(c.max_size);
		EXPECT_EQ(pps->get_max_packet_size(), c.expected);
	}

	pps->set_input_buffer_max_size(100);
	pps->set_stream_peer(stream);
	stream->incoming = "abc";
	// Moves the three bytes from the stream into the ring. They are less than a length word, yet
	// enough to make the resize below refuse.
	pps->get_available_packet_count();
	ErrorCapture errors;
	pps->set_input_buffer_max_size(1000);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' ring_buffer.data_left() ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "Buffer in use, resizing would cause loss of data");
	EXPECT_EQ(pps->get_max_packet_size(), 128);
}

TEST_F(PacketStreamMemory, ReplacingTheStreamDropsBufferedBytes) {
	pps->set_stream_peer(stream);
	stream->incoming = frame("one");
	// The count also pulls the frame into the ring, which is what the rest of the test relies on.
	EXPECT_EQ(pps->get_available_packet_count(), 1);
	pps->set_stream_peer(stream); // the same stream: kept
	EXPECT_EQ(pps->get_available_packet_count(), 1);
	{
		ErrorCapture errors;
		pps->set_stream_peer(Ref<StreamPeer>());
		// A Reference that is no StreamPeer converts to a null reference, so it meets the same
		// refusal as an explicit null.
		pps->call("set_stream_peer", Variant(Ref<Reference>(memnew(Reference))));
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' p_peer.is_null() ' is true.", "Condition ' p_peer.is_null() ' is true." }));
		EXPECT_EQ(pps->get_available_packet_count(), 1);
	}
	Ref<MemoryStream> other(memnew(MemoryStream));
	pps->set_stream_peer(other);
	// Bytes left from the old stream would be taken for the start of the new one's first frame, so
	// they have to go.
	EXPECT_EQ(pps->get_available_packet_count(), 0);
}

TEST_F(PacketStreamMemory, UndecodablePayloadIsConsumed) {
	pps->set_stream_peer(stream);
	// The first payload is a lone type word of an unknown type. Its frame length is right, so the
	// place where the next frame starts is still known after decoding fails.
	stream->incoming = frame(std::string("\xff\x00\x00\x00", 4)) + frame(std::string("\x02\x00\x00\x00\x07\x00\x00\x00", 8));
	Variant v;
	EXPECT_NE(pps->get_var(v), OK);
	EXPECT_EQ(pps->get_available_packet_count(), 1);
	EXPECT_EQ(pps->get_var(v), OK);
	EXPECT_EQ((int)v, 7);
}

// Two packet streams over a real loopback TCP connection.
class PacketStreamTCP : public PacketStreamMemory {
protected:
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client, accepted;
	Ref<PacketPeerStream> remote;

	// Listening has to come before connecting. Both ends are then waited for, since the connection
	// can still be in progress when connect returns. Afterwards pps speaks for the client end and
	// remote for the accepted end.
	void SetUp() override {
		PacketStreamMemory::SetUp();
		server = TCP_Server::create_ref();
		client = StreamPeerTCP::create_ref();
		ASSERT_TRUE(server.is_valid() && client.is_valid());
		int port = net_test_free_port(SOCK_STREAM);
		ASSERT_NE(port, 0);
		ASSERT_EQ(server->listen(port), OK);
		ASSERT_EQ(client->connect(IP_Address(127, 0, 0, 1), port), OK);
		ASSERT_TRUE(net_test_wait_for([&]() { return server->is_connection_available(); }));
		accepted = server->take_connection();
		ASSERT_TRUE(accepted.is_valid());
		ASSERT_TRUE(net_test_wait_for([&]() { return client->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
		pps->set_stream_peer(client);
		remote = Ref<PacketPeerStream>(memnew(PacketPeerStream));
		remote->set_stream_peer(accepted);
	}

	// Writes to the accepted end beneath remote's framing, so a test chooses the bytes and where
	// they are cut; they arrive at pps. A failed ASSERT leaves only this helper, not the calling
	// test.
	void send_raw(const std::string &p_bytes) {
		ASSERT_EQ(accepted->put_data((const uint8_t *)p_bytes.data(), (int)p_bytes.size()), OK);
	}
};

TEST_F(PacketStreamTCP, VariantsTravelAsLengthPrefixedFrames) {
	EXPECT_EQ(remote->put_var(7), OK);
	std::string raw(12, '\0');
	// Reads from the client socket itself, before pps has polled it; a poll would have moved these
	// bytes into its ring. The length word 8 covers the type word and the value.
	ASSERT_EQ(client->get_data((uint8_t *)&raw[0], 12), OK);
	EXPECT_EQ(raw, std::string("\x08\x00\x00\x00\x02\x00\x00\x00\x07\x00\x00\x00", 12));

	EXPECT_EQ(pps->put_var("hello"), OK);
	EXPECT_EQ(pps->put_var(42), OK);
	ASSERT_TRUE(net_test_wait_for([&]() { return remote->get_available_packet_count() == 2; }));
	Variant v;
	ASSERT_EQ(remote->get_var(v), OK);
	EXPECT_EQ(String(v), String("hello"));
	ASSERT_EQ(remote->get_var(v), OK);
	EXPECT_EQ((int)v, 42);
}

TEST_F(PacketStreamTCP, AFrameSplitAcrossReadsWaitsForItsLastByte) {
	std::string payload(300, 'p');
	std::string f = frame(payload);
	// Length word cut in two, then the payload minus one byte, then the rest.
	const size_t cuts[] = { 2, 4, f.size() - 1, f.size() };
	size_t done = 0;
	for (size_t cut : cuts) {
		// The frame has 304 bytes, so the pieces are 2, 2, 299 and 1 bytes long.
		send_raw(f.substr(done, cut - done));
		done = cut;
		if (cut < f.size()) {
			usleep(20000); // let the bytes arrive, to be sure the count saw them
			EXPECT_EQ(pps->get_available_packet_count(), 0);
			ErrorCapture errors;
			Error err;
			// A refused fetch must not use up the partial frame, or the payload compared at the
			// end would be damaged.
			packet_text(pps, err);
			EXPECT_EQ(err, ERR_UNAVAILABLE);
		}
	}
	ASSERT_TRUE(net_test_wait_for([&]() { return pps->get_available_packet_count() == 1; }));
	Error err;
	EXPECT_EQ(packet_text(pps, err), payload);
}

TEST_F(PacketStreamTCP, OversizedFrameFromThePeerIsRefused) {
	pps->set_input_buffer_max_size(100); // 128-byte ring
	send_raw(frame("small") + frame(std::string(200, 'x')) + frame("after"));
	// Counting stops at the 200-byte frame, so "small" is the only packet seen.
	ASSERT_TRUE(net_test_wait_for([&]() { return pps->get_available_packet_count() == 1; }));
	Error err;
	EXPECT_EQ(packet_text(pps, err), "small");
	ErrorCapture errors;
	// The oversized frame is not skipped, so "after" stays unreachable behind it however often the
	// stream is polled.
	for (int i = 0; i < 50; i++) {
		EXPECT_EQ(pps->get_available_packet_count(), 0);
		packet_text(pps, err);
		EXPECT_EQ(err, ERR_UNAVAILABLE);
	}
	ASSERT_FALSE(errors.get().empty());
	EXPECT_EQ(errors.get()[0].detail, "Packet of 200 bytes exceeds the limit of 124 bytes.");
}

TEST_F(PacketStreamTCP, ClosedStreamStillServesBufferedPackets) {
	send_raw(frame("last"));
	ASSERT_TRUE(net_test_wait_for([&]() { return pps->get_available_packet_count() == 1; }));
	accepted->disconnect();
	// A first write after the other side has closed can still succeed in TCP, hence the loop until
	// one fails.
	ASSERT_TRUE(net_test_wait_for([&]() { return pps->put_packet((const uint8_t *)"x", 1) != OK; }));
	Error err;
	EXPECT_EQ(packet_text(pps, err), "last");
}

// A peer that sends its last packets and closes at once: the read that
// meets the close also brings those packets, and every one is delivered.
// Half the rounds wait until the close has surely arrived with the data
// (the read then always meets both), half poll at once (the race).
TEST_F(PacketStreamTCP, PacketsSentJustBeforeTheCloseAreDelivered) {
	int port = net_test_free_port(SOCK_STREAM);
	ASSERT_NE(port, 0);
	Ref<TCP_Server> listener = TCP_Server::create_ref();
	ASSERT_EQ(listener->listen(port), OK);
	int delivered = 0;
	const int rounds = 24;
	for (int round = 0; round < rounds; round++) {
		SCOPED_TRACE(round);
		Ref<StreamPeerTCP> out = StreamPeerTCP::create_ref();
		ASSERT_EQ(out->connect(IP_Address(127, 0, 0, 1), port), OK);
		ASSERT_TRUE(net_test_wait_for([&]() { return listener->is_connection_available(); }));
		Ref<StreamPeerTCP> in = listener->take_connection();
		ASSERT_TRUE(in.is_valid());
		ASSERT_TRUE(net_test_wait_for([&]() { return out->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
		Ref<PacketPeerStream> sender(memnew(PacketPeerStream));
		sender->set_stream_peer(out);
		Ref<PacketPeerStream> receiver(memnew(PacketPeerStream));
		receiver->set_stream_peer(in);

		for (const char *word : { "one", "two", "bye" }) {
			ASSERT_EQ(sender->put_var(word), OK);
		}
		// An orderly TCP close still sends the data already queued, so the three frames travel
		// ahead of it.
		out->disconnect();
		if (round % 2 == 0) {
			usleep(20000);
		}
		// Polls until the close is seen; the packets must be there by then.
		ASSERT_TRUE(net_test_wait_for([&]() {
			receiver->get_available_packet_count();
			return in->get_status() != StreamPeerTCP::STATUS_CONNECTED;
		}));
		EXPECT_EQ(receiver->get_available_packet_count(), 3);
		std::string words;
		Variant v;
		// The get_var check ends the loop on a failure even while packets are still counted.
		while (receiver->get_available_packet_count() > 0 && receiver->get_var(v) == OK) {
			words += u8(String(v)) + " ";
		}
		EXPECT_EQ(words, "one two bye ");
		delivered += words == "one two bye ";
		// The close is reported once the packets are out.
		EXPECT_NE(receiver->put_var("late"), OK);
	}
	EXPECT_EQ(delivered, rounds);
	listener->stop();
}

} // namespace
