/*
 * Exercises the FastLZ codec directly, then the Compression wrapper that offers it beside zlib's
 * deflate. Hand-written streams pin the FastLZ byte format from the decoder's side, and round
 * trips then check that the encoder and decoder agree. The wrapper tests size their buffers with
 * get_max_compressed_buffer_size or a fixed larger size, compress, and decompress to a stated
 * plain size, which the block must fill exactly. Generated input depends only on size and seed, so
 * a failing case repeats.
 */
#include "core/io/compression.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/io/fastlz.h"
#include "tests/support/core_test_support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Text-like data: a small alphabet with repeats at many distances, plus a
// stretch of noise, so both literals and matches occur.
Bytes sample(size_t p_size, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	Bytes b(p_size);
	for (size_t i = 0; i < p_size; i++) {
		// The copied byte lies 1 to 64 places back, so nothing is copied before index 64: at i =
		// 64 the farthest source is index 0.
		if (i >= 64 && rng() % 3 == 0) {
			b[i] = b[i - 1 - rng() % 64];
		} else {
			b[i] = (uint8_t)('a' + rng() % 8);
		}
	}
	// For 5000 bytes this overwrites 2500 to 3124 with noise; below 8 bytes p_size / 8 is 0 and
	// there is none.
	for (size_t i = p_size / 2; i < p_size / 2 + p_size / 8; i++) {
		b[i] = (uint8_t)rng();
	}
	return b;
}

// Returns just the bytes decoded, so a rejected stream, for which the decoder returns 0, comes
// back empty. The spare byte keeps the buffer non-empty even at capacity 0.
Bytes fastlz_decode(const Bytes &p_stream, int p_cap) {
	Bytes out((size_t)p_cap + 1);
	int n = fastlz_decompress(p_stream.data(), (int)p_stream.size(), out.data(), p_cap);
	out.resize((size_t)n);
	return out;
}

TEST(FastLZ, HandMadeStreamsDecode) {
	Bytes far;
	// A control byte below 32 starts a literal run one longer than its value, so 31 carries 32
	// bytes. 256 such runs give 8192 bytes, just enough for the match added below to reach back to
	// the first byte.
	for (int i = 0; i < 8192; i += 32) {
		far.push_back(31);
		for (int j = 0; j < 32; j++) {
			far.push_back((uint8_t)(i + j));
		}
	}
	far[0] |= 1 << 5; // level 2
	// A far match: distance 8192 + 0, length 3.
	far.insert(far.end(), { 0x3F, 0xFF, 0x00, 0x00 });

	struct Case {
		const char *name;
		Bytes stream;
		Bytes expected;
	};
	// In a match, the top three control bits plus 2 give the length, and the low five bits with
	// the next byte give the distance less one. Thus 0x40 0x01 is length 2 + 2 = 4 at distance 2.
	// Top bits of 7 mean 9 plus extra length bytes, which come before the distance byte. The very
	// first control byte is a literal run whose top bits hold the level less one.
	const Case cases[] = {
		{ "one literal, level 1", { 0x00, 'x' }, { 'x' } },
		{ "one literal, level 2", { 0x20, 'x' }, { 'x' } },
		// 'A', then a match of 9 + 255 + 35 = 299 at distance 1.
		{ "level 2 continuation bytes", { 0x20, 'A', 0xE0, 0xFF, 0x23, 0x00 }, Bytes(300, 'A') },
		// 'A', then 264 + 35 at distance 1 in two level 1 matches.
		{ "level 1 split match", { 0x00, 'A', 0xE0, 0xFF, 0x00, 0xE0, 0x1A, 0x00 }, Bytes(300, 'A') },
		// "ab", then a 4-byte match at distance 2.
		{ "overlapping copy", { 0x01, 'a', 'b', 0x40, 0x01 }, { 'a', 'b', 'a', 'b', 'a', 'b' } },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(fastlz_decode(c.stream, 1000), c.expected) << c.name;
	}

	Bytes got = fastlz_decode(far, 9000);
	ASSERT_EQ(got.size(), 8195u);
	EXPECT_EQ(Bytes(got.end() - 3, got.end()), Bytes(got.begin(), got.begin() + 3));
}

TEST(FastLZ, MalformedStreamsFail) {
	const struct {
		const char *name;
		Bytes stream;
		int cap;
	} cases[] = {
		{ "level 3", { 0x40, 'x' }, 10 },
		{ "literal past the input", { 0x05, 'a', 'b' }, 10 },
		{ "match before the start", { 0x00, 'a', 0x20, 0x05 }, 10 },
		{ "missing distance byte", { 0x20, 'a', 0x20 }, 10 },
		{ "level 1 long match without its distance", { 0x00, 'a', 0xE0, 0x05 }, 100 },
		{ "unended level 2 continuation", { 0x20, 'a', 0xE0, 0xFF, 0xFF }, 100000 },
		{ "missing far distance bytes", { 0x20, 'a', 0x3F, 0xFF, 0x00 }, 100000 },
		{ "output past the capacity", { 0x20, 'A', 0xE0, 0xFF, 0x23, 0x00 }, 299 },
		{ "empty", {}, 10 },
	};
	// The capacity row reuses the valid 300-byte stream with room for 299: output that does not
	// fit makes the whole decode return 0, not a shortened result.
	for (const auto &c : cases) {
		Bytes out((size_t)c.cap + 1);
		EXPECT_EQ(fastlz_decompress(c.stream.data(), (int)c.stream.size(), out.data(), c.cap), 0) << c.name;
	}
}

TEST(FastLZ, RoundTripsAtBothLevels) {
	Bytes runs(300, 'z');
	const struct {
		const char *name;
		Bytes plain;
		int level;
	} cases[] = {
		{ "300 equal bytes", runs, 1 },
		{ "text", sample(5000, 1), 1 },
		{ "largest level 1 input", sample(65535, 2), 1 },
		{ "smallest level 2 input", sample(65536, 3), 2 },
		{ "equal bytes, level 2", Bytes(100000, 7), 2 },
		{ "far repeats", [] {
		     Bytes b = sample(30000, 4);
		     b.insert(b.end(), b.begin(), b.begin() + 20000);
		     b.insert(b.end(), b.begin(), b.begin() + 20000);
		     return b;
		 }(),
		  2 },
	};
	for (const auto &c : cases) {
		// Deliberately roomier than the bound checked below, so an encoder that exceeds the bound
		// fails the comparison before it can overrun the buffer. For 5000 bytes this is 5566
		// against 5300.
		Bytes stream(c.plain.size() + c.plain.size() / 10 + 66);
		int n = fastlz_compress(c.plain.data(), (int)c.plain.size(), stream.data());
		ASSERT_GT(n, 0) << c.name;
		EXPECT_LE(n, Compression::get_max_compressed_buffer_size((int)c.plain.size(), Compression::MODE_FASTLZ)) << c.name;
		EXPECT_EQ((stream[0] >> 5) + 1, c.level) << c.name;
		stream.resize((size_t)n);
		EXPECT_EQ(fastlz_decode(stream, (int)c.plain.size()), c.plain) << c.name;
	}
}

// The expected sizes fit n + n * 6 / 100 in integer arithmetic, with a floor of 66. 63 gives 63 +
// 3 = 66, level with the floor, and 64 gives 67, the first size above it.
TEST(Compression, WorstCaseSizes) {
	const struct {
		int size;
		Compression::Mode mode;
		int expected;
	} cases[] = {
		{ 0, Compression::MODE_FASTLZ, 66 },
		{ 63, Compression::MODE_FASTLZ, 66 },
		{ 64, Compression::MODE_FASTLZ, 67 },
		{ 1000, Compression::MODE_FASTLZ, 1060 },
		{ 4096, Compression::MODE_FASTLZ, 4341 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Compression::get_max_compressed_buffer_size(c.size, c.mode), c.expected) << c.size;
	}
}

// Both modes, sizes across the 16-byte rule and block sizes.
TEST(Compression, RoundTrips) {
	for (Compression::Mode mode : { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE }) {
		for (int size : { 0, 1, 10, 15, 16, 17, 4096, 70000 }) {
			Bytes plain = sample((size_t)size, (uint32_t)size);
			Bytes packed((size_t)Compression::get_max_compressed_buffer_size(size, mode));
			int n = Compression::compress(packed.data(), plain.data(), size, mode);
			ASSERT_GT(n, 0);
			// FastLZ input under 16 bytes is handled as a 16-byte block. The 16 guard bytes leave
			// room for a full block written by mistake: at size 10 it would stay inside the buffer
			// but change byte 10 from 0xEE.
			Bytes back((size_t)size + 16, 0xEE);
			EXPECT_EQ(Compression::decompress(back.data(), size, packed.data(), n, mode), OK) << mode << " " << size;
			EXPECT_EQ(Bytes(back.begin(), back.begin() + size), plain) << mode << " " << size;
			// Nothing of the zero fill reaches past the size asked for.
			EXPECT_EQ(back[(size_t)size], 0xEE) << mode << " " << size;
		}
	}
}

TEST(Compression, DeflateIsZlibStream) {
	Bytes plain = sample(10000, 9);
	Bytes packed((size_t)Compression::get_max_compressed_buffer_size(10000, Compression::MODE_DEFLATE));
	int n = Compression::compress(packed.data(), plain.data(), 10000, Compression::MODE_DEFLATE);
	Bytes back(10000);
	// zlib reads this length as the capacity and overwrites it with the size produced; theirs_len
	// below works the same way, which is why it, not the vector's size, is passed on.
	uLongf back_len = 10000;
	ASSERT_EQ(uncompress(back.data(), &back_len, packed.data(), (uLong)n), Z_OK);
	EXPECT_EQ(back, plain);

	Bytes theirs(compressBound(10000));
	uLongf theirs_len = theirs.size();
	ASSERT_EQ(compress2(theirs.data(), &theirs_len, plain.data(), 10000, 9), Z_OK);
	Bytes mine(10000);
	EXPECT_EQ(Compression::decompress(mine.data(), 10000, theirs.data(), (int)theirs_len, Compression::MODE_DEFLATE), OK);
	EXPECT_EQ(mine, plain);
}

TEST(Compression, BadBlocksAndModesAreReported) {
	Bytes plain = sample(4096, 5);
	Bytes packed(8192);
	int fz = Compression::compress(packed.data(), plain.data(), 4096, Compression::MODE_FASTLZ);
	Bytes zpacked(8192);
	int dz = Compression::compress(zpacked.data(), plain.data(), 4096, Compression::MODE_DEFLATE);
	Bytes out(8192);

	struct Case {
		const char *name;
		const uint8_t *src;
		int src_size;
		int dst_size;
		Compression::Mode mode;
		Error expected;
		const char *message;
	};
	// The plain block is 4096 bytes, so 4000 and 5000 sit on either side of it. Too little room
	// stops inflate early, while too much lets the stream end before the block is full, and the
	// two are told apart by message. The messages quote the source text of the failed condition,
	// so rewording a condition means updating its row here.
	const Case cases[] = {
		{ "truncated deflate", zpacked.data(), dz / 2, 4096, Compression::MODE_DEFLATE, ERR_FILE_CORRUPT, "Condition ' err!=1 ' is true." },
		{ "deflate into a smaller block", zpacked.data(), dz, 4000, Compression::MODE_DEFLATE, ERR_FILE_CORRUPT, "Condition ' err!=1 ' is true." },
		{ "deflate into a larger block", zpacked.data(), dz, 5000, Compression::MODE_DEFLATE, ERR_FILE_CORRUPT, "Condition ' !whole ' is true. returned: ERR_FILE_CORRUPT" },
		{ "truncated fastlz", packed.data(), fz / 2, 4096, Compression::MODE_FASTLZ, ERR_FILE_CORRUPT, "Condition ' count != p_dst_max ' is true. returned: ERR_FILE_CORRUPT" },
		{ "fastlz into a larger block", packed.data(), fz, 5000, Compression::MODE_FASTLZ, ERR_FILE_CORRUPT, "Condition ' count != p_dst_max ' is true. returned: ERR_FILE_CORRUPT" },
		{ "short fastlz block", packed.data(), 1, 4, Compression::MODE_FASTLZ, ERR_FILE_CORRUPT, "Condition ' count != FASTLZ_MIN_INPUT ' is true. returned: ERR_FILE_CORRUPT" },
		{ "unknown mode", packed.data(), fz, 4096, (Compression::Mode)2, ERR_INVALID_PARAMETER, "Method/Function Failed." },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		EXPECT_EQ(Compression::decompress(out.data(), c.dst_size, c.src, c.src_size, c.mode), c.expected) << c.name;
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.message }) << c.name;
	}

	ErrorCapture errors;
	EXPECT_EQ(Compression::compress(out.data(), plain.data(), 10, (Compression::Mode)2), -1);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(10, (Compression::Mode)2), -1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: -1", "Method/Function Failed, returning: -1" }));
}

TEST(Compression, ZlibOutOfMemoryIsASetUpFailure) {
	Bytes plain(100, 1), out(1000);
	// Declared after the buffers, so their own allocation is not affected. The size query for
	// deflate also returns -1 here, so a caller has to check it before using it as a buffer
	// length.
	ScopedAllocFailure fail;
	EXPECT_EQ(Compression::compress(out.data(), plain.data(), 100, Compression::MODE_DEFLATE), -1);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(100, Compression::MODE_DEFLATE), -1);
}

} // namespace
