// Compressed translations: the message hash against published FNV-1 values,
// Smaz decoding at its edges, lookups in tables built by a test-only
// generator that keeps the format's invariants, and lookups in malformed
// tables, which must answer "not found" without reading outside the arrays.

#include "core/compressed_translation.h"
#include "tests/support/object_test_support.h"

#include <map>
#include <string>
#include <vector>

namespace {

std::string u8(const String &p_s) {
	return p_s.utf8().get_data();
}

std::string smaz_entry(int p_token) {
	uint8_t in = (uint8_t)p_token;
	uint8_t out[8];
	int n = PHashTranslation::smaz_decompress(&in, 1, out, 8);
	return std::string((const char *)out, n);
}

// Greedy Smaz encoder: the longest codebook entry at each position, else the
// byte verbatim (254).
std::vector<uint8_t> smaz_encode(const std::string &p_text) {
	static std::vector<std::string> book;
	if (book.empty()) {
		for (int i = 0; i < 254; i++) {
			book.push_back(smaz_entry(i));
		}
	}
	std::vector<uint8_t> out;
	size_t i = 0;
	while (i < p_text.size()) {
		int best = -1;
		size_t best_len = 0;
		for (int c = 0; c < 254; c++) {
			const std::string &e = book[c];
			if (e.size() > best_len && p_text.compare(i, e.size(), e) == 0) {
				best = c;
				best_len = e.size();
			}
		}
		if (best >= 0) {
			out.push_back((uint8_t)best);
			i += best_len;
		} else {
			out.push_back(254);
			out.push_back((uint8_t)p_text[i]);
			i++;
		}
	}
	return out;
}

struct Message {
	std::string src;
	std::string text;
	bool compress;
};

struct Tables {
	IntArray hash_table;
	IntArray bucket_table;
	ByteArray strings;
};

// Builds the three arrays the way an outside producer must: slot by the
// seed-0 hash, per bucket the first seed that tells its messages apart.
Tables generate(const std::vector<Message> &p_messages, int p_slots) {
	std::vector<std::vector<const Message *>> slots(p_slots);
	for (const Message &m : p_messages) {
		slots[PHashTranslation::message_hash(0, m.src.c_str()) % (uint32_t)p_slots].push_back(&m);
	}
	std::vector<int> ht(p_slots, -1);
	std::vector<int> bt;
	std::vector<uint8_t> st;
	for (int s = 0; s < p_slots; s++) {
		if (slots[s].empty()) {
			continue;
		}
		uint32_t seed = 0;
		while (true) {
			std::map<uint32_t, int> seen;
			bool ok = true;
			for (const Message *m : slots[s]) {
				ok = ok && seen[PHashTranslation::message_hash(seed, m->src.c_str())]++ == 0;
			}
			if (ok) {
				break;
			}
			seed++;
		}
		ht[s] = (int)bt.size();
		bt.push_back((int)slots[s].size());
		bt.push_back((int)seed);
		for (const Message *m : slots[s]) {
			std::vector<uint8_t> bytes(m->text.begin(), m->text.end());
			if (m->compress) {
				bytes = smaz_encode(m->text);
				EXPECT_NE(bytes.size(), m->text.size()) << m->text; // equal lengths would mean plain text
			}
			bt.push_back((int)PHashTranslation::message_hash(seed, m->src.c_str()));
			bt.push_back((int)st.size());
			bt.push_back((int)bytes.size());
			bt.push_back((int)m->text.size());
			st.insert(st.end(), bytes.begin(), bytes.end());
		}
	}
	Tables t;
	for (int v : ht) {
		t.hash_table.push_back(v);
	}
	for (int v : bt) {
		t.bucket_table.push_back(v);
	}
	for (uint8_t v : st) {
		t.strings.push_back(v);
	}
	return t;
}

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
	messages.push_back({ "Caf\xC3\xA9", "K\xC3\xA4" "ffchen", false });
	messages.push_back({ "", "empty source", true });
	messages.push_back({ "plain", "the and", false }); // valid tokens, stored plain

	for (int slots : { 1, 7, 512 }) {
		SCOPED_TRACE(slots);
		Ref<PHashTranslation> t = make(generate(messages, slots));
		for (const Message &m : messages) {
			EXPECT_EQ(u8(t->get_message(String::utf8(m.src.c_str()))), m.text);
		}
	}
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
