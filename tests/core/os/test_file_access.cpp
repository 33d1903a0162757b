/*
 * Tests what FileAccess builds on top of single-byte reads and writes, and how DirAccess
 * normalises paths. BytesFile supplies those byte operations over a vector in memory, so a test
 * can fill the bytes and read them through the base, or store through the base and inspect the
 * bytes. Reading and writing share one position, so a test that stores first must seek back before
 * it reads.
 */
#include "core/os/file_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/dir_access.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// A file over a byte vector with only the byte operations, so everything
// above them is the base's. The end flag rises on a read past the end.
class BytesFile : public FileAccess {
public:
	std::vector<uint8_t> data;
	// The position and end flag are mutable because the const get_8 moves one and raises the
	// other.
	mutable size_t pos = 0;
	mutable bool eof = false;

	explicit BytesFile(std::vector<uint8_t> p_data = {}) :
			data(std::move(p_data)) {}
	explicit BytesFile(const std::string &p_text) :
			data(p_text.begin(), p_text.end()) {}

	Error _open(const String &, int) override { return OK; }
	uint64_t _get_modified_time(const String &) override { return 0; }
	void close() override {}
	bool is_open() const override { return true; }
	// Clearing the flag lets a file that was read to its end be read again.
	void seek(size_t p_position) override {
		pos = p_position;
		eof = false;
	}
	// The offset is added to the size, so -4 stands four bytes before the end.
	void seek_end(int64_t p_position) override { pos = data.size() + p_position; }
	size_t get_pos() const override { return pos; }
	size_t get_len() const override { return data.size(); }
	bool eof_reached() const override { return eof; }
	// Reading the last byte leaves eof down; only the next read raises it, returning 0 without
	// moving pos.
	uint8_t get_8() const override {
		if (pos >= data.size()) {
			eof = true;
			return 0;
		}
		return data[pos++];
	}
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	// Overwrites inside the data and grows it at or past the end. After a seek beyond the end the
	// gap is filled with zeros, since resize zeroes the new bytes.
	void store_8(uint8_t p_byte) override {
		if (pos >= data.size()) {
			data.resize(pos + 1);
		}
		data[pos++] = p_byte;
	}
	bool file_exists(const String &) override { return false; }
	using FileAccess::fix_path;
	void set_kind(AccessType p_kind) { _set_access_type(p_kind); }
};

TEST(FileAccess, ByteOrder) {
	BytesFile f(std::vector<uint8_t>{ 0x01, 0x02 });
	// The low byte comes first by default: 0x01 + 0x02 * 256 = 513. With the swap on, the same
	// bytes give 1 * 256 + 2 = 258.
	EXPECT_EQ(f.get_16(), 513);
	f.seek(0);
	f.set_endian_swap(true);
	EXPECT_EQ(f.get_16(), 258);

	BytesFile w;
	w.store_32(0x11223344);
	w.set_endian_swap(true);
	w.store_32(0x11223344);
	w.store_64(0x0102030405060708ull);
	EXPECT_EQ(w.data, (std::vector<uint8_t>{ 0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4, 5, 6, 7, 8 }));

	// Skips the two 32-bit values. The swap setting governs reads as well as writes, so it has to
	// match the one each value was stored with.
	w.seek(8);
	EXPECT_EQ(w.get_64(), 0x0102030405060708ull);
	w.set_endian_swap(false);
	w.seek(0);
	EXPECT_EQ(w.get_32(), 0x11223344u);

	BytesFile r;
	r.store_float(1.5f);
	r.store_double(-2.25);
	r.seek(0);
	EXPECT_EQ(r.get_float(), 1.5f);
	EXPECT_EQ(r.get_double(), -2.25);
}

TEST(FileAccess, Lines) {
	struct Case {
		std::string bytes;
		std::vector<std::string> lines;
	};
	// A line feed or a zero byte ends a line, and a carriage return is dropped without ending one.
	const Case cases[] = {
		{ "ab\r\ncd", { "ab", "cd" } },
		{ "a\rb\n", { "ab", "" } }, // the read after the last line end gives ""
		{ std::string("ab\0cd", 5), { "ab", "cd" } },
		{ "caf\xC3\xA9\n\nx", { "caf\xC3\xA9", "", "x" } }, // decoded as UTF-8
	};
	for (const Case &c : cases) {
		BytesFile f(c.bytes);
		std::vector<std::string> got;
		// The end flag rises only on a read past the end, so a file that finishes with a line feed
		// goes round once more and yields an empty last line.
		while (!f.eof_reached()) {
			got.push_back(u8(f.get_line()));
		}
		EXPECT_EQ(got, c.lines) << c.bytes;
	}
}

TEST(FileAccess, CsvRecords) {
	struct Case {
		std::string text;
		std::vector<std::string> fields;
	};
	// A doubled quote stands for one quote, and commas inside quotes belong to the field. A line
	// break inside quotes continues the record, but the break itself is left out.
	const Case cases[] = {
		{ "a,\"b,c\",\"d\"\"e\"", { "a", "b,c", "d\"e" } },
		{ "a,,b", { "a", "", "b" } },
		{ "\"\"", { "\"" } },
		{ "", { "" } },
		{ "\"multi\nline\",x", { "multiline", "x" } },
		// The file ends inside an open quoted field: what is there is kept.
		{ "a,\"open", { "a", "open" } },
		{ "a,\"open\n", { "a", "open" } },
	};
	for (const Case &c : cases) {
		BytesFile f(c.text);
		Vector<String> got = f.get_csv_line();
		std::vector<std::string> fields;
		for (int i = 0; i < got.size(); i++) {
			fields.push_back(u8(got[i]));
		}
		EXPECT_EQ(fields, c.fields) << c.text;
	}
}

TEST(FileAccess, PascalStrings) {
	BytesFile f;
	f.store_pascal_string("");
	EXPECT_EQ(f.data, (std::vector<uint8_t>{ 0, 0, 0, 0 }));
	f.store_pascal_string(String::utf8("h\xC3\xA9"));
	f.seek(0);
	EXPECT_EQ(u8(f.get_pascal_string()), "");
	EXPECT_EQ(u8(f.get_pascal_string()), "h\xC3\xA9");

	// A length that claims more than the file holds is refused, not read.
	const std::vector<uint8_t> bad_lengths[] = {
		{ 0xFF, 0xFF, 0xFF, 0xFF, 'a' },
		{ 0x05, 0x00, 0x00, 0x00, 'a', 'b' },
		{ 0x00, 0x00, 0x00, 0x80 },
	};
	for (const std::vector<uint8_t> &bytes : bad_lengths) {
		BytesFile g(bytes);
		ErrorCapture errors;
		EXPECT_EQ(u8(g.get_pascal_string()), "");
		EXPECT_EQ(errors.count(), 1u);
	}
	// Truncated length prefix.
	BytesFile t(std::vector<uint8_t>{ 0x01, 0x00 });
	EXPECT_EQ(u8(t.get_pascal_string()), "");
}

TEST(FileAccess, BufferCountsTheFailedRead) {
	BytesFile f(std::string("abc"));
	uint8_t buf[8];
	EXPECT_EQ(f.get_buffer(buf, 0), 0);
	// The end test precedes each read, so the read that fails is counted.
	EXPECT_EQ(f.get_buffer(buf, 8), 4);
	EXPECT_EQ(std::string((char *)buf, 3), "abc");
}

TEST(FileAccess, StoreStringAndLine) {
	BytesFile f;
	f.store_string("");
	f.store_line(String::utf8("x\xC3\xA9"));
	EXPECT_EQ(std::string(f.data.begin(), f.data.end()), "x\xC3\xA9\n");
}

TEST(FileAccess, FixPath) {
	BytesFile f;
	EXPECT_EQ(u8(f.fix_path("a\\b\\c")), "a/b/c");
	EXPECT_EQ(u8(f.fix_path("res://x")), "res://x");
}

TEST(FileAccess, CreateOutOfRange) {
	ErrorCapture errors;
	EXPECT_EQ(FileAccess::create(FileAccess::ACCESS_MAX), nullptr);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Index p_access out of size (ACCESS_MAX).");
}

TEST(DirAccess, NormalizePath) {
	struct Case {
		const char *in;
		const char *out;
	};
	// Each ".." removes the part before it, or is dropped when there is none, so a path cannot
	// climb above its start: "/a/b/../../.." stays at "/". A trailing slash is kept.
	const Case cases[] = {
		{ "a/./b/../c/", "a/c/" },
		{ "/x//y", "/x/y" },
		{ "/", "/" },
		{ "../a", "a" },
		{ "a/b", "a/b" },
		{ "a/..", "" },
		{ "", "" },
		{ "/a/b/../../..", "/" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(DirAccess::normalize_path(c.in)), c.out) << c.in;
	}
}

// 32 parts are accepted unchanged; the 33rd makes the whole path come back empty, with an error.
TEST(DirAccess, NormalizePathDepthLimit) {
	String p32, p33;
	for (int i = 0; i < 32; i++) {
		p32 += "d/";
	}
	p33 = p32 + "e";
	EXPECT_EQ(DirAccess::normalize_path(p32), p32);
	ErrorCapture errors;
	EXPECT_EQ(u8(DirAccess::normalize_path(p33)), "");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Directory depth too deep.");
}

} // namespace
