/*
 * Writes files through FileAccessCompressed, then checks both the raw bytes on disk and what a
 * reader gives back. The layout is a 16-byte header (magic, mode, block size, total length), a
 * table of 32-bit compressed block lengths, the blocks, and the magic again. le32 and put32 read
 * and patch those fields directly, so the layout is checked without help from the class. When
 * writing, configure comes before reopen, and the result is known after close.
 */
#include "core/io/file_access_compressed.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "tests/support/core_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The i * 7 part repeats after 256 bytes; the i >> 5 part varies it, so data taken from a
// neighbouring 4096-byte block shows up as a mismatch. Byte 40 is 280 ^ 1 = 281, stored as 25.
Bytes pattern(size_t p_size) {
	Bytes b(p_size);
	for (size_t i = 0; i < p_size; i++) {
		b[i] = (uint8_t)((i * 7) ^ (i >> 5));
	}
	return b;
}

uint32_t le32(const Bytes &p_b, size_t p_at) {
	return (uint32_t)p_b[p_at] | ((uint32_t)p_b[p_at + 1] << 8) | ((uint32_t)p_b[p_at + 2] << 16) | ((uint32_t)p_b[p_at + 3] << 24);
}

void put32(Bytes &r_b, size_t p_at, uint32_t p_v) {
	for (int i = 0; i < 4; i++) {
		r_b[p_at + i] = (uint8_t)(p_v >> (8 * i));
	}
}

Error write_compressed(const String &p_path, const Bytes &p_plain, Compression::Mode p_mode, int p_block = 4096, const char *p_magic = "OCMP") {
	FileAccessCompressed fc;
	fc.configure(p_magic, p_mode, p_block);
	Error err = fc.reopen(p_path, FileAccess::WRITE);
	if (err != OK) {
		return err;
	}
	for (uint8_t b : p_plain) {
		fc.store_8(b);
	}
	// Writing can still fail inside close, so the error is read after it, not before.
	fc.close();
	return fc.get_error();
}

class FileAccessCompressedTest : public ::testing::Test {
protected:
	TempDir tmp{ "orvane_compressed" };
};

TEST_F(FileAccessCompressedTest, LayoutAndRoundTrip) {
	for (Compression::Mode mode : { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE }) {
		for (size_t size : { 0, 1, 10, 15, 4095, 4096, 8192, 10000 }) {
			SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << size);
			Bytes plain = pattern(size);
			ASSERT_EQ(write_compressed(tmp.spath("f"), plain, mode), OK);

			Bytes file = TempDir::read(tmp.path("f"));
			// A length that is an exact multiple still gets one more block: 4095 gives 1, 4096
			// gives 2, 8192 gives 3 and 10000 also 3.
			uint32_t blocks = (uint32_t)size / 4096 + 1;
			ASSERT_GE(file.size(), 16u + 4 * blocks + 4);
			EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "OCMP");
			EXPECT_EQ(le32(file, 4), (uint32_t)mode);
			EXPECT_EQ(le32(file, 8), 4096u);
			EXPECT_EQ(le32(file, 12), size);
			size_t sum = 0;
			for (uint32_t i = 0; i < blocks; i++) {
				sum += le32(file, 16 + 4 * i);
			}
			// With 3 blocks the table fills bytes 16 to 27 and the blocks start at 28; the last 4
			// bytes are the closing magic.
			EXPECT_EQ(file.size(), 16 + 4 * blocks + sum + 4);
			EXPECT_EQ(std::string(file.end() - 4, file.end()), "OCMP");

			// Byte by byte, then all at once.
			FileAccessCompressed fc;
			ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::READ), OK);
			EXPECT_EQ(fc.get_len(), size);
			Bytes back;
			for (size_t i = 0; i < size; i++) {
				back.push_back(fc.get_8());
			}
			EXPECT_EQ(back, plain);
			EXPECT_FALSE(fc.eof_reached());
			EXPECT_EQ(fc.get_pos(), size);
			EXPECT_EQ(fc.get_8(), 0);
			EXPECT_TRUE(fc.eof_reached());
			EXPECT_EQ(fc.get_error(), ERR_FILE_EOF);

			fc.seek(0);
			EXPECT_FALSE(fc.eof_reached());
			Bytes all(size + 100);
			EXPECT_EQ(fc.get_buffer(all.data(), (int)all.size()), (int)size);
			EXPECT_TRUE(fc.eof_reached());
			all.resize(size);
			EXPECT_EQ(all, plain);
		}
	}
}

TEST_F(FileAccessCompressedTest, ReadsAtTheEnd) {
	Bytes plain = pattern(10);
	ASSERT_EQ(write_compressed(tmp.spath("f"), plain, Compression::MODE_FASTLZ), OK);
	FileAccessCompressed fc;
	ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::READ), OK);

	uint8_t buf[100];
	EXPECT_EQ(fc.get_buffer(buf, 10), 10);
	EXPECT_FALSE(fc.eof_reached()); // exactly the rest: the end is met by the next read
	EXPECT_EQ(fc.get_buffer(buf, 1), 0);
	EXPECT_TRUE(fc.eof_reached());

	fc.seek(10);
	EXPECT_EQ(fc.get_pos(), 10u);
	EXPECT_FALSE(fc.eof_reached());
	EXPECT_EQ(fc.get_8(), 0);
	EXPECT_TRUE(fc.eof_reached());

	ErrorCapture errors;
	fc.seek(3);
	// Offset 10 is the length and a legal target; 11 is refused with one error and leaves the
	// position at 3.
	fc.seek(11);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(fc.get_pos(), 3u);
	EXPECT_EQ(fc.get_8(), plain[3]);
}

// Random seeks across blocks against the plain bytes.
TEST_F(FileAccessCompressedTest, SeeksAcrossBlocks) {
	Bytes plain = pattern(20000);
	ASSERT_EQ(write_compressed(tmp.spath("f"), plain, Compression::MODE_DEFLATE, 1000), OK);
	FileAccessCompressed fc;
	ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::READ), OK);
	std::mt19937 rng(1);
	for (int i = 0; i < 200; i++) {
		size_t at = rng() % plain.size();
		// Up to 2999 bytes can touch four blocks of 1000: from offset 999 the read ends at 3997.
		// Near the end the read is cut short: offset 19500 with n = 2000 expects 500.
		int n = (int)(rng() % 3000);
		fc.seek(at);
		Bytes got((size_t)n);
		int read = fc.get_buffer(got.data(), n);
		int expected = (int)std::min<size_t>((size_t)n, plain.size() - at);
		ASSERT_EQ(read, expected) << at;
		EXPECT_TRUE(std::equal(got.begin(), got.begin() + read, plain.begin() + (long)at)) << at;
	}
	fc.seek_end(-1);
	EXPECT_EQ(fc.get_8(), plain.back());
}

TEST_F(FileAccessCompressedTest, WriterSeeksOverwriteAndMagicIsConfigured) {
	FileAccessCompressed fc;
	fc.configure("RS", Compression::MODE_FASTLZ, 16);
	ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::WRITE), OK);
	fc.store_32(0x11223344);
	// store_32 put down 44 33 22 11. Overwriting byte 0 gives AA 33 22 11, read later as
	// 0x112233AA, and the length stays 4.
	fc.seek(0);
	fc.store_8(0xAA);
	EXPECT_EQ(fc.get_len(), 4u);
	fc.close();
	ASSERT_EQ(fc.get_error(), OK);
	EXPECT_EQ(std::string((const char *)TempDir::read(tmp.path("f")).data(), 4), "RS  ");

	// The same wrapper reads what it just wrote.
	ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::READ), OK);
	EXPECT_EQ(fc.get_32(), 0x112233AAu);
	fc.close();

	fc.configure("RSCCX", Compression::MODE_FASTLZ, 16);
	ASSERT_EQ(fc.reopen(tmp.spath("g"), FileAccess::WRITE), OK);
	fc.close();
	EXPECT_EQ(std::string((const char *)TempDir::read(tmp.path("g")).data(), 4), "RSCC");

	FileAccessCompressed other; // expects "OCMP"
	EXPECT_EQ(other.reopen(tmp.spath("g"), FileAccess::READ), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(other.is_open());

	ErrorCapture errors;
	EXPECT_EQ(other.reopen(tmp.spath("g"), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
	FileAccessCompressed unconfigured;
	// A block size of 0 is refused before the file is created, which the exists check confirms.
	unconfigured.configure("OCMP", Compression::MODE_FASTLZ, 0);
	EXPECT_EQ(unconfigured.reopen(tmp.spath("h"), FileAccess::WRITE), ERR_UNCONFIGURED);
	EXPECT_FALSE(FileAccess::exists(tmp.spath("h")));
}

// The file size limit makes the disk refuse bytes past 4096, as a full disk
// would.
TEST_F(FileAccessCompressedTest, FailedFinalWriteIsReported) {
	FileAccessCompressed fc;
	fc.configure("OCMP", Compression::MODE_DEFLATE, 4096);
	ASSERT_EQ(fc.reopen(tmp.spath("f"), FileAccess::WRITE), OK);
	// Random bytes hardly deflate, so the output stays far above the 4096-byte limit. The limit is
	// set after the stores so that close is what runs into it.
	std::mt19937 rng(3);
	for (int i = 0; i < 20000; i++) {
		fc.store_8((uint8_t)rng());
	}

	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	// SIGXFSZ ends the process by default; when it is ignored, a write past the limit fails with
	// an error instead.
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	// Lowering the soft limit alone lets an unprivileged process raise it again. Limit and handler
	// belong to the whole process, so both are put back right after close.
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	{
		ErrorCapture errors;
		fc.close();
	}
	setrlimit(RLIMIT_FSIZE, &old_limit);
	signal(SIGXFSZ, old_handler);
	EXPECT_EQ(fc.get_error(), ERR_FILE_CANT_WRITE);
}

// Headers, tables and blocks damaged in the ways a reader must survive.
TEST_F(FileAccessCompressedTest, DamagedFiles) {
	Bytes plain = pattern(10000);
	ASSERT_EQ(write_compressed(tmp.spath("good"), plain, Compression::MODE_FASTLZ), OK);
	const Bytes good = TempDir::read(tmp.path("good"));

	struct Case {
		const char *name;
		void (*damage)(Bytes &);
		Error open_error;
	};
	// Offsets: 4 mode, 8 block size, 12 total, 16 first table entry, 28 first block. Block size 1
	// would need 10001 table entries, 40004 bytes, more than the file has. A total of 10050 still
	// means 3 blocks, so the table fits, but the last block would have to give 1858 bytes and
	// holds 1808.
	const Case cases[] = {
		{ "block size 0", [](Bytes &b) { put32(b, 8, 0); }, ERR_FILE_CORRUPT },
		{ "huge block size", [](Bytes &b) { put32(b, 8, 0x7fffffff); }, ERR_FILE_CORRUPT },
		{ "unknown mode", [](Bytes &b) { put32(b, 4, 7); }, ERR_FILE_CORRUPT },
		{ "negative total", [](Bytes &b) { put32(b, 12, 0xffffffff); }, ERR_FILE_CORRUPT },
		{ "table beyond the file", [](Bytes &b) { put32(b, 8, 1); }, ERR_FILE_CORRUPT },
		{ "length beyond the file", [](Bytes &b) { put32(b, 16, 0x7fffffff); }, ERR_FILE_CORRUPT },
		{ "truncated header", [](Bytes &b) { b.resize(10); }, ERR_FILE_CORRUPT },
		{ "truncated blocks", [](Bytes &b) { b.resize(b.size() - 40); }, ERR_FILE_CORRUPT },
		// These open: the damage shows when the block is read.
		{ "corrupt first block", [](Bytes &b) { b[16 + 4 * 3] = 0xE0; }, OK },
		{ "total larger than stored", [](Bytes &b) { put32(b, 12, 10050); }, OK },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes bad = good;
		c.damage(bad);
		TempDir::write(tmp.path("bad"), bad);
		ErrorCapture errors;
		FileAccessCompressed fc;
		ASSERT_EQ(fc.reopen(tmp.spath("bad"), FileAccess::READ), c.open_error);
		if (c.open_error != OK) {
			EXPECT_FALSE(fc.is_open());
			continue;
		}
		Bytes all(20000);
		int n = fc.get_buffer(all.data(), (int)all.size());
		EXPECT_LT(n, 10050);
		EXPECT_TRUE(fc.eof_reached());
		// End of file is set as well, yet the error stays ERR_FILE_CORRUPT, so a caller can tell
		// damage from a normal end.
		EXPECT_EQ(fc.get_error(), ERR_FILE_CORRUPT);
		EXPECT_EQ(fc.get_8(), 0);
		EXPECT_GT(errors.count(), 0u);
	}
}

} // namespace
