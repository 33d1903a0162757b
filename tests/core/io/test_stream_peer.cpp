#include "core/io/stream_peer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/array.h"
#include "core/object_type_db.h"
#include "tests/support/object_test_support.h"

namespace {

// An in-memory stream: reads come from `incoming`, writes go to `sent`;
// `fail` makes every operation fail with that code, `partial_limit` caps
// what a partial operation moves.
class MemoryStream : public StreamPeer {
public:
	std::string incoming;
	std::string sent;
	Error fail = OK;
	int partial_limit = 1 << 30;
	int calls = 0;
	// Dynamic memory in use when a read first asked for bytes; 0 before.
	size_t memory_at_first_read = 0;

	void note_read() {
		calls++;
		if (!memory_at_first_read)
			memory_at_first_read = Memory::get_dynamic_mem_usage();
	}

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		calls++;
		if (fail != OK)
			return fail;
		sent.append((const char *)p_data, (size_t)p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		calls++;
		r_sent = p_bytes < partial_limit ? p_bytes : partial_limit;
		if (fail != OK)
			return fail;
		sent.append((const char *)p_data, (size_t)r_sent);
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		note_read();
		int n = p_bytes < (int)incoming.size() ? p_bytes : (int)incoming.size();
		memcpy(p_buffer, incoming.data(), (size_t)n);
		incoming.erase(0, (size_t)n);
		if (fail != OK)
			return fail;
		return n == p_bytes ? OK : ERR_FILE_EOF;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		note_read();
		int n = p_bytes < (int)incoming.size() ? p_bytes : (int)incoming.size();
		if (n > partial_limit)
			n = partial_limit;
		memcpy(p_buffer, incoming.data(), (size_t)n);
		incoming.erase(0, (size_t)n);
		r_received = n;
		return fail;
	}
};

DVector<uint8_t> bytes(const std::string &p_text) {
	DVector<uint8_t> out;
	out.resize((int)p_text.size());
	DVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_text.size(); i++)
		w[(int)i] = (uint8_t)p_text[i];
	return out;
}

std::string text(const DVector<uint8_t> &p_bytes) {
	std::string out;
	DVector<uint8_t>::Read r = p_bytes.read();
	for (int i = 0; i < p_bytes.size(); i++)
		out.push_back((char)r[i]);
	return out;
}

class StreamPeerScript : public ObjectTest {
protected:
	Ref<MemoryStream> stream;
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_virtual_type<StreamPeer>();
		stream = Ref<MemoryStream>(memnew(MemoryStream));
	}
	Variant call(const char *p_method, const Variant &p_arg) {
		return stream->call(p_method, p_arg);
	}
};

TEST_F(StreamPeerScript, PutDataAndPartialPut) {
	EXPECT_EQ((int)call("put_data", bytes("")), OK);
	EXPECT_EQ(stream->calls, 0); // an empty array never reaches the stream
	EXPECT_EQ((int)call("put_data", bytes("0123456789")), OK);
	EXPECT_EQ(stream->sent, "0123456789");

	Array r = call("put_partial_data", bytes(""));
	EXPECT_EQ(r.size(), 2);
	EXPECT_EQ((int)r[0], 0);
	EXPECT_EQ((int)r[1], 0);

	stream->partial_limit = 3;
	r = call("put_partial_data", bytes("abcdef"));
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ((int)r[1], 3);

	// A failed partial put reports 0 sent, whatever the stream said.
	stream->fail = FAILED;
	r = call("put_partial_data", bytes("abcdef"));
	EXPECT_EQ((int)r[0], FAILED);
	EXPECT_EQ((int)r[1], 0);
	EXPECT_EQ((int)call("put_data", bytes("x")), FAILED);
}

TEST_F(StreamPeerScript, GetDataKeepsSizeOnFailure) {
	stream->incoming = "hello";
	Array r = call("get_data", 5);
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ(text(r[1]), "hello");

	r = call("get_data", 0);
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ(DVector<uint8_t>(r[1]).size(), 0);

	// The remote end closed early: the full-size array comes back anyway.
	stream->incoming = "ab";
	r = call("get_data", 6);
	EXPECT_EQ((int)r[0], ERR_FILE_EOF);
	EXPECT_EQ(DVector<uint8_t>(r[1]).size(), 6);

	int before = stream->calls;
	r = call("get_data", -1);
	EXPECT_EQ((int)r[0], ERR_OUT_OF_MEMORY);
	EXPECT_EQ(DVector<uint8_t>(r[1]).size(), 0);
	EXPECT_EQ(stream->calls, before); // the stream is not touched
}

TEST_F(StreamPeerScript, GetPartialDataShrinksToWhatArrived) {
	stream->incoming = "12345";
	Array r = call("get_partial_data", 100);
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ(text(r[1]), "12345");

	r = call("get_partial_data", 100);
	EXPECT_EQ((int)r[0], OK);
	EXPECT_EQ(DVector<uint8_t>(r[1]).size(), 0);

	// Bytes handed over together with an error (the peer's last ones
	// before it closed) are returned with the error, not dropped.
	stream->incoming = "xyz";
	stream->fail = ERR_FILE_EOF;
	r = call("get_partial_data", 100);
	EXPECT_EQ((int)r[0], ERR_FILE_EOF);
	EXPECT_EQ(text(r[1]), "xyz");
	r = call("get_partial_data", 100);
	EXPECT_EQ((int)r[0], ERR_FILE_EOF);
	EXPECT_EQ(DVector<uint8_t>(r[1]).size(), 0);

	r = call("get_partial_data", -4);
	EXPECT_EQ((int)r[0], ERR_OUT_OF_MEMORY);
}

// A read asking for far more than has arrived holds only what came: the
// array grows with the data instead of being sized to the count first. The
// bytes cross the edges where it grows.
TEST_F(StreamPeerScript, LargeReadsGrowWithTheData) {
	struct Case {
		const char *method;
		int count;
		int waiting;
		int expected_size;
	};
	const Case cases[] = {
		{ "get_data", 8 << 20, 8 << 20, 8 << 20 },
		{ "get_data", 200000, 200000, 200000 },
		{ "get_partial_data", 0x7fffffff, 5, 5 },
		{ "get_partial_data", 8 << 20, 300000, 300000 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.count));
		std::string waiting((size_t)c.waiting, '\0');
		for (size_t i = 0; i < waiting.size(); i++)
			waiting[i] = (char)(i * 131 + i / 65536);
		stream->incoming = waiting;
		stream->memory_at_first_read = 0;
		size_t before = Memory::get_dynamic_mem_usage();

		Array r = call(c.method, c.count);
		EXPECT_EQ((int)r[0], OK);
		EXPECT_TRUE(text(r[1]) == waiting.substr(0, (size_t)c.expected_size));
		ASSERT_NE(stream->memory_at_first_read, 0u);
		EXPECT_LT(stream->memory_at_first_read - before, (size_t)(1 << 20));
	}
}

} // namespace
