/*
 * Checks the malloc-backed static pool directly: alignment, resizing, usage figures and refused
 * calls. The fixture fetches it from behind the installed test pool, which stays the singleton
 * throughout. Blocks taken from this pool must go back to it.
 */
#include "drivers/unix/memory_pool_static_malloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "tests/support/core_test_support.h"

// The installed static pool is the test pool; these tests talk straight to
// the malloc pool behind it, the one core initialisation made.
class MallocPool : public ::testing::Test {
protected:
	MemoryPoolStatic *installed = nullptr;
	MemoryPoolStaticMalloc *pool = nullptr;

	void SetUp() override {
		installed = MemoryPoolStatic::get_singleton();
		pool = TestMemoryPool::get()->get_base_as<MemoryPoolStaticMalloc>();
		ASSERT_NE(pool, nullptr);
	}
};

TEST_F(MallocPool, BlocksAreAlignedWithTheirOffsetInFront) {
	std::vector<uint8_t *> blocks;
	// A request for zero bytes still has to yield a block that can be freed.
	for (size_t size : { 0, 1, 7, 16, 33, 4096 }) {
		uint8_t *p = (uint8_t *)pool->alloc(size, "descr");
		ASSERT_NE(p, nullptr);
		EXPECT_EQ((uintptr_t)p % 16, 0u);
		// The byte in front holds the offset, so it is at least 1. A start already on a multiple
		// of 16 moves on by the full 16.
		EXPECT_GE(p[-1], 1);
		EXPECT_LE(p[-1], 16);
		blocks.push_back(p);
	}
	for (uint8_t *p : blocks) {
		pool->free(p);
	}
}

TEST_F(MallocPool, ReallocKeepsTheBytes) {
	uint8_t *p = (uint8_t *)pool->realloc(nullptr, 24);
	ASSERT_NE(p, nullptr);
	for (int i = 0; i < 24; i++) {
		p[i] = (uint8_t)(i * 7);
	}
	for (size_t size : { 1000, 100000, 12 }) {
		p = (uint8_t *)pool->realloc(p, size);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ((uintptr_t)p % 16, 0u);
		// The last step shrinks the block to 12 bytes, so only these survive all sizes.
		for (int i = 0; i < 12; i++) {
			ASSERT_EQ(p[i], (uint8_t)(i * 7));
		}
	}
	pool->free(p);
}

TEST_F(MallocPool, FiguresAndRefusals) {
	EXPECT_EQ(pool->get_available_mem(), 0xFFFFFFFFu);
	EXPECT_EQ(pool->get_total_usage(), 0u);
	EXPECT_EQ(pool->get_max_usage(), 0u);
	EXPECT_EQ(pool->get_alloc_count(), 0);

	ErrorCapture capture;
	EXPECT_EQ(pool->alloc((size_t)UINT32_MAX, ""), nullptr);
	pool->free(nullptr);
	// The refused allocation reports twice, then free(nullptr) once, in call order.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{
										"Condition ' p_bytes==0 ' is true. returned: 0",
										"Condition ' !ptr ' is true. returned: ptr",
										"Condition ' p_ptr==0 ' is true.",
								}));
	EXPECT_EQ(capture.get()[0].file, "drivers/unix/memory_pool_static_malloc.cpp");
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), installed);
}
