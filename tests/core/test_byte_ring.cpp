#include "core/byte_ring.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/core_test_support.h"

namespace {

std::string take(ByteRing &p_ring, int p_count) {
	std::string out((size_t)p_count, '\0');
	int n = p_ring.read((uint8_t *)&out[0], p_count);
	out.resize((size_t)n);
	return out;
}

int put(ByteRing &p_ring, const std::string &p_text) {
	return p_ring.write((const uint8_t *)p_text.data(), (int)p_text.size());
}

TEST(ByteRing, NewRingHoldsOneByte) {
	ByteRing ring;
	EXPECT_EQ(ring.size(), 1u);
	EXPECT_EQ(ring.space_left(), 1);
	EXPECT_EQ(put(ring, "ab"), 1);
	EXPECT_EQ(ring.space_left(), 0);
	EXPECT_EQ(take(ring, 5), "a");
}

// A full ring uses every byte, and writes and reads wrap at the end.
TEST(ByteRing, FillsCompletelyAndWraps) {
	ByteRing ring;
	ASSERT_TRUE(ring.resize(3)); // 8 bytes
	EXPECT_EQ(put(ring, "abcdef"), 6);
	EXPECT_EQ(take(ring, 4), "abcd");
	// Positions 6..7 then 0..3: the write wraps.
	EXPECT_EQ(put(ring, "ghijklmnop"), 6);
	EXPECT_EQ(ring.data_left(), 8);
	EXPECT_EQ(ring.space_left(), 0);
	EXPECT_EQ(put(ring, "x"), 0);

	uint8_t peeked[3];
	ASSERT_TRUE(ring.peek(peeked, 2, 3));
	EXPECT_EQ(std::string((const char *)peeked, 3), "ghi");
	EXPECT_FALSE(ring.peek(peeked, 6, 3)); // past what is held: nothing copied
	EXPECT_EQ(take(ring, 20), "efghijkl");
	EXPECT_EQ(ring.data_left(), 0);
	EXPECT_EQ(ring.space_left(), 8);
}

TEST(ByteRing, ResizeKeepsOldestBytesThatFit) {
	struct Case {
		int power;
		const char *kept;
	};
	const Case cases[] = {
		{ 4, "cdefg" }, // larger: all kept
		{ 2, "cdef" }, // smaller: the newest dropped
		{ 0, "c" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.power);
		ByteRing ring;
		ASSERT_TRUE(ring.resize(3));
		put(ring, "abcdef");
		take(ring, 2);
		put(ring, "g"); // held: "cdefg", straddling no edge yet
		ASSERT_TRUE(ring.resize(c.power));
		EXPECT_EQ(ring.size(), 1u << c.power);
		EXPECT_EQ(take(ring, 100), c.kept);
		EXPECT_EQ(put(ring, "z"), 1); // positions stay consistent after the move
		EXPECT_EQ(take(ring, 1), "z");
	}
}

TEST(ByteRing, RefusesPowersOutOfRangeAndClears) {
	ByteRing ring;
	ASSERT_TRUE(ring.resize(2));
	put(ring, "abc");
	EXPECT_FALSE(ring.resize(-1));
	EXPECT_FALSE(ring.resize(31));
	EXPECT_EQ(ring.size(), 4u);
	EXPECT_EQ(ring.data_left(), 3);
	ring.clear();
	EXPECT_EQ(ring.data_left(), 0);
	EXPECT_EQ(ring.space_left(), 4);
	EXPECT_EQ(put(ring, "wxyz"), 4);
	EXPECT_EQ(take(ring, 4), "wxyz");
}

} // namespace
