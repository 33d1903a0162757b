// Compressed translations: the message hash against published FNV-1 values,
// Smaz decoding at its edges, lookups in tables built by a test-only
// generator that keeps the format's invariants, and lookups in malformed
// tables, which must answer "not found" without reading outside the arrays.

#include "core/compressed_translation.h"
#include "tests/support/object_test_support.h"
#include "tests/support/phash_builder.h"
#include "tests/support/string_test_util.h"

#include <string>
#include <vector>

namespace {

class CompressedTranslationTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_type<Translation>();
		ObjectTypeDB::register_type<PHashTranslation>();
	}

	Ref<PHashTranslation> make(const Tables &p_tables) {
		Ref<PHashTranslation> t;
		t.instance();
		t->set("hash_table", p_tables.hash_table);
		t->set("bucket_table", p_tables.bucket_table);
		t->set("strings", p_tables.strings);
		return t;
	}
};

TEST(CompressedTranslationHash, FnvVectorsAndSignExtension) {
	// Published FNV-1 32-bit values, reached by starting from the offset basis.
	EXPECT_EQ(PHashTranslation::message_hash(0x811c9dc5u, "a"), 0x050c5d7eu);
	EXPECT_EQ(PHashTranslation::message_hash(0x811c9dc5u, "foobar"), 0x31f0b262u);
	EXPECT_EQ(PHashTranslation::message_hash(0, ""), 16777619u);
	EXPECT_EQ(PHashTranslation::message_hash(77, ""), 77u);
	// 0xC3 contributes 0xFFFFFFC3 to the XOR.
	EXPECT_EQ(PHashTranslation::message_hash(1, "\xC3"), 0x01000193u ^ 0xFFFFFFC3u);
}

TEST(CompressedTranslationSmaz, Decoding) {
	struct Case {
		const char *name;
		std::vector<uint8_t> in;
		int capacity;
		std::string out;
	} cases[] = {
		{ "codebook entries", { 1, 0, 7 }, 16, "the and" },
		{ "verbatim byte", { 254, 'Q' }, 4, "Q" },
		{ "verbatim zero byte", { 254, 0 }, 1, std::string(1, '\0') },
		{ "run of length 0 copies one byte", { 255, 0, 'x' }, 4, "x" },
		{ "run of three", { 255, 2, 'a', 'b', 'c' }, 3, "abc" },
		{ "cut at the last whole token", { 1, 1 }, 5, "the" },
		{ "verbatim byte without room", { 254, 'Q' }, 0, "" },
		{ "run without room", { 0, 255, 2, 'a', 'b', 'c' }, 3, " " },
		{ "verbatim byte past the input", { 0, 254 }, 4, " " },
		{ "run past the input", { 255, 5, 'a' }, 8, "" },
		{ "run without its length", { 255 }, 8, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> buf(c.capacity + 1, 0xEE);
		int n = PHashTranslation::smaz_decompress(c.in.data(), (int)c.in.size(), buf.data(), c.capacity);
		EXPECT_EQ(std::string((const char *)buf.data(), n), c.out);
		EXPECT_EQ(buf[c.capacity], 0xEE);
	}
	EXPECT_EQ(smaz_entry(21), "\r\n");
	EXPECT_EQ(smaz_entry(67), "http://");
}

TEST_F(CompressedTranslationTest, GeneratedTablesAnswerEveryMessage) {
	std::vector<Message> messages;
	for (int i = 0; i < 300; i++) {
		std::string n = std::to_string(i);
		messages.push_back({ "Message " + n, "the translation of message " + n + " in the other tongue", i % 2 == 0 });
	}
	messages.push_back({ "Caf\xC3\xA9", "K\xC3\xA4"
	                                    "ffchen",
	                     false });
	messages.push_back({ "", "empty source", true });
	messages.push_back({ "plain", "the and", false }); // valid tokens, stored plain

	for (int slots : { 1, 7, 512 }) {
		SCOPED_TRACE(slots);
		Ref<PHashTranslation> t = make(generate(messages, slots));
		for (const Message &m : messages) {
			EXPECT_EQ(u8(t->get_message(String::utf8(m.src.c_str()))), m.text);
		}
	}
	// Scripts reach the packed lookup through the base class's method.
	Ref<PHashTranslation> t = make(generate(messages, 7));
	EXPECT_EQ(u8(t->call("get_message", "Message 12")), "the translation of message 12 in the other tongue");

	// The inherited table is never consulted.
	Ref<PHashTranslation> empty;
	empty.instance();
	empty->add_message("Message 1", "x");
	EXPECT_FALSE(empty->get_message("Message 1"));
	EXPECT_EQ(empty->get_save_type(), "Translation");
}

TEST_F(CompressedTranslationTest, DecodedLengthCapsTheText) {
	// Entry layout: count, seed, key_hash, offset, stored, decoded.
	Tables t = generate({ { "k", "12345", false } }, 1);
	t.strings = ByteArray();
	for (int b : { 1, 0, 1, 0, 1 }) { // "the the the"
		t.strings.push_back((uint8_t)b);
	}
	t.bucket_table.set(5, 7);
	EXPECT_EQ(u8(make(t)->get_message("k")), "the the");
	// A decoded length far past what five bytes can yield decodes them all
	// without allocating for the claimed size.
	t.bucket_table.set(5, 0x7fffffff);
	EXPECT_EQ(u8(make(t)->get_message("k")), "the the the");
	// A decoded zero byte ends the text.
	t = generate({ { "k", "ab", false } }, 1);
	t.strings = ByteArray();
	for (int b : { 254, 0, 254, (int)'x' }) {
		t.strings.push_back((uint8_t)b);
	}
	t.bucket_table.set(4, 4);
	t.bucket_table.set(5, 2);
	EXPECT_EQ(u8(make(t)->get_message("k")), "");
}

// Arrays from a file may point anywhere: every such lookup is "not found".
TEST_F(CompressedTranslationTest, MalformedTablesAreNotFound) {
	const Tables good = generate({ { "k", "the value", true } }, 1);
	struct Case {
		const char *name;
		int table; // 0 hash, 1 bucket
		int index;
		int value;
	} cases[] = {
		{ "slot past the bucket table", 0, 0, 1000 },
		{ "slot on the last element", 0, 0, 5 },
		{ "negative slot", 0, 0, -7 },
		{ "offset past the strings", 1, 3, 1000 },
		{ "negative offset", 1, 3, -1 },
		{ "length past the strings", 1, 4, 1000 },
		{ "negative stored length", 1, 4, -2 },
		{ "negative decoded length", 1, 5, -3 },
		{ "huge offset and length", 1, 3, 0x7fffffff },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Tables t = good;
		t.hash_table = IntArray();
		t.bucket_table = IntArray();
		for (int i = 0; i < good.hash_table.size(); i++) {
			t.hash_table.push_back(good.hash_table.get(i));
		}
		for (int i = 0; i < good.bucket_table.size(); i++) {
			t.bucket_table.push_back(good.bucket_table.get(i));
		}
		(c.table == 0 ? t.hash_table : t.bucket_table).set(c.index, c.value);
		EXPECT_FALSE(make(t)->get_message("k"));
	}
	// An entry count past the table still finds records that are whole.
	Tables t = generate({ { "k", "v", false } }, 1);
	t.bucket_table.set(0, 3);
	EXPECT_EQ(u8(make(t)->get_message("k")), "v");
}

TEST_F(CompressedTranslationTest, PropertiesPrintTheirSizes) {
	Tables t = generate({ { "k", "v", false } }, 3);
	Ref<PHashTranslation> tr;
	tr.instance();
	TestOS *os = static_cast<TestOS *>(OS::get_singleton());
	os->begin_capture();
	tr->set("hash_table", t.hash_table);
	tr->set("bucket_table", t.bucket_table);
	tr->set("strings", t.strings);
	tr->set("load_from", Variant());
	EXPECT_EQ(os->end_capture(),
	          "translation: loaded hash table of size: 3\n"
	          "translation: loaded bucket table of size: 6\n"
	          "translation: loaded string table of size: 1\n"
	          "generating\n");
	EXPECT_EQ(IntArray(tr->get("hash_table")).size(), 3);
	EXPECT_EQ(ByteArray(tr->get("strings")).size(), 1);
}

} // namespace
