#include "core/kept_blocks.h"

#include <gtest/gtest.h>

#include "tests/support/core_test_support.h"

namespace {

// A block grows by doubling and keeps the elements asked to be kept; a
// request that fits returns the same block as it is; blocks are apart; a
// trim gives every block back only above its cap, after which a block is
// taken afresh.
TEST(KeptBlocks, KeepWhatIsAskedAndGiveBackAboveTheCap) {
	KeptBlocks<2> blocks;
	EXPECT_EQ(blocks.held(), 0u);

	int *a = blocks.room<int>(0, 10);
	ASSERT_NE(a, nullptr);
	for (int i = 0; i < 10; i++) {
		a[i] = i * 7;
	}
	const size_t first = blocks.held();
	EXPECT_GE(first, 10 * sizeof(int));

	// Fits: the same block, untouched.
	EXPECT_EQ(blocks.room<int>(0, 5), a);
	EXPECT_EQ(a[9], 63);
	EXPECT_EQ(blocks.held(), first);

	// Grows, keeping the first ten.
	int *grown = blocks.room<int>(0, 5000, 10);
	ASSERT_NE(grown, nullptr);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(grown[i], i * 7) << i;
	}
	EXPECT_GE(blocks.held(), 5000 * sizeof(int));

	// A second block, and a count of nothing still gets one.
	uint8_t *b = blocks.room<uint8_t>(1, 0);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(static_cast<void *>(b), static_cast<void *>(grown));

	const size_t held = blocks.held();
	blocks.trim(held);
	EXPECT_EQ(blocks.held(), held);
	blocks.trim(held - 1);
	EXPECT_EQ(blocks.held(), 0u);
	EXPECT_NE(blocks.room<int>(0, 3), nullptr);

	// Counts whose bytes overflow are refused, and the block stays.
	const size_t before = blocks.held();
	EXPECT_EQ(blocks.room<uint64_t>(0, ~size_t(0) / 4), nullptr);
	EXPECT_EQ(blocks.held(), before);
}

} // namespace
