/*
 * Tests the dynamic pool, which hands out IDs in place of pointers, and the MID handles built on
 * it. An ID holds a chunk number in its low 16 bits and a stamp above them, so an old ID stops
 * matching once its chunk is used again. The memory behind an ID can be reached only while it is
 * locked, which leaves the pool free to move unlocked blocks. The pool takes its memory from the
 * static pool, whose requests TestMemoryPool records and ScopedAllocFailure refuses. Most tests
 * also compare the exact list of reported errors.
 */
#include "core/os/memory_pool_dynamic_static.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "tests/support/core_test_support.h"

// Each test works on a pool of its own: the installed singleton stays the
// engine's, so IDs and usage figures start fresh here.
class DynamicPool : public ::testing::Test {
protected:
	MemoryPoolDynamicStatic *pool = nullptr;
	ErrorCapture *capture = nullptr;

	void SetUp() override {
		// Capturing starts before the pool is made, because its constructor already reports an
		// error here. The list is then cleared so that tests see only their own errors.
		capture = new ErrorCapture;
		pool = memnew(MemoryPoolDynamicStatic);
		// A second pool is refused as the singleton, and says so.
		EXPECT_NE(MemoryPoolDynamic::get_singleton(), pool);
		EXPECT_EQ(capture->texts(), (std::vector<std::string>{ "Condition ' singleton!=__null ' is true." }));
		capture->clear();
	}
	void TearDown() override {
		// Deleting a pool that never became the singleton must leave the installed one in place.
		MemoryPoolDynamic *installed = MemoryPoolDynamic::get_singleton();
		memdelete(pool);
		EXPECT_EQ(MemoryPoolDynamic::get_singleton(), installed);
		delete capture;
	}
};

TEST_F(DynamicPool, IdsCarryChunkAndStamp) {
	MemoryPoolDynamic::ID a = pool->alloc(10, "a");
	MemoryPoolDynamic::ID b = pool->alloc(20, "b");
	// Chunk 1 with stamp 2, then chunk 2 with stamp 3: 2 << 16 | 1 = 0x20001.
	EXPECT_EQ(a, 0x20001u);
	EXPECT_EQ(b, 0x30002u);
	EXPECT_EQ(pool->get_size(a), 10u);
	EXPECT_STREQ(pool->get_description(b), "b");
	pool->free(a);
	pool->free(b);
	EXPECT_EQ(capture->count(), 0u);
}

TEST_F(DynamicPool, FreedIdsStayInvalidAfterTheChunkIsReused) {
	MemoryPoolDynamic::ID a = pool->alloc(8, "");
	pool->free(a);
	EXPECT_FALSE(pool->is_valid(a));
	EXPECT_EQ(pool->get_size(a), 0u);
	// Only get_size reports the dead ID; is_valid answers false in silence.
	EXPECT_EQ(capture->texts(), (std::vector<std::string>{ "Condition ' !c ' is true. returned: 0" }));

	// Walk the scan round to chunk 1 again.
	std::vector<MemoryPoolDynamic::ID> ids;
	MemoryPoolDynamic::ID reuse = MemoryPoolDynamic::INVALID_ID;
	// The search for a free chunk carries on from the last one used, so chunk 1 comes up again
	// only after the others have had their turn.
	for (int i = 0; i < MemoryPoolDynamicStatic::MAX_CHUNKS; i++) {
		MemoryPoolDynamic::ID id = pool->alloc(1, "");
		ids.push_back(id);
		if ((id & 0xFFFF) == (a & 0xFFFF)) {
			reuse = id;
			break;
		}
	}
	ASSERT_NE(reuse, MemoryPoolDynamic::INVALID_ID);
	// The chunk is the same but the stamp is new, and that is what keeps the old ID invalid.
	EXPECT_NE(reuse >> 16, a >> 16);
	EXPECT_FALSE(pool->is_valid(a));
	EXPECT_TRUE(pool->is_valid(reuse));
	for (MemoryPoolDynamic::ID id : ids) {
		pool->free(id);
	}
}

TEST_F(DynamicPool, AddressOnlyWhileLocked) {
	MemoryPoolDynamic::ID a = pool->alloc(16, "");
	EXPECT_EQ(pool->get(a), nullptr);
	EXPECT_EQ(pool->lock(a), OK);
	void *addr = pool->get(a);
	EXPECT_NE(addr, nullptr);
	EXPECT_TRUE(pool->is_locked(a));
	// Growing could move the block away from the address handed out above, so it is refused until
	// the lock is released.
	EXPECT_EQ(pool->realloc(a, 64), ERR_LOCKED);
	EXPECT_EQ(pool->get_size(a), 16u);
	EXPECT_EQ(pool->get(a), addr);
	EXPECT_EQ(pool->unlock(a), OK);
	EXPECT_EQ(pool->get(a), nullptr);
	EXPECT_EQ(pool->unlock(a), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pool->realloc(a, 64), OK);
	EXPECT_EQ(pool->get_size(a), 64u);
	EXPECT_EQ(capture->texts(), (std::vector<std::string>{
										"Condition ' c->lock==0 ' is true. returned: __null",
										"Condition ' c->lock > 0 ' is true. returned: ERR_LOCKED",
										"Condition ' c->lock==0 ' is true. returned: __null",
										"Condition ' c->lock<=0 ' is true. returned: ERR_INVALID_PARAMETER",
								}));
	EXPECT_EQ(capture->get()[0].file, "core/os/memory_pool_dynamic_static.cpp");
	pool->free(a);
}

// A block grown a few bytes at a time keeps its exact size and usage while
// its static block grows by half again, so it moves only now and then; one
// that shrinks gives its room back.
TEST_F(DynamicPool, GrownBlocksHaveRoomAndExactFigures) {
	MemoryPoolDynamic::ID a = pool->alloc(8, "");
	MemoryPoolDynamic::ID other = pool->alloc(100, "");
	// get returns null for an unlocked block, so the address is taken under a short lock. It is
	// used afterwards only for comparison, never to reach the memory.
	auto address = [&]() {
		pool->lock(a);
		uint8_t *at = (uint8_t *)pool->get(a);
		pool->unlock(a);
		return at;
	};
	auto fill = [&](size_t p_from, size_t p_to) {
		pool->lock(a);
		uint8_t *at = (uint8_t *)pool->get(a);
		for (size_t i = p_from; i < p_to; i++) {
			// Gives each position a byte that follows from its index, so bytes lost or shifted by
			// a move show up in the check further down.
			at[i] = (uint8_t)(i * 31);
		}
		pool->unlock(a);
	};
	fill(0, 8);
	int moves = 0;
	uint8_t *was = address();
	TestMemoryPool::get()->begin_recording();
	for (size_t size = 12; size <= 4000; size += 4) {
		ASSERT_EQ(pool->realloc(a, size), OK);
		fill(size - 4, size);
		EXPECT_EQ(pool->get_size(a), size);
		// Usage counts the sizes asked for, not the spare room behind them; the 100 is the other
		// block.
		EXPECT_EQ(pool->get_total_usage(), size + 100);
		uint8_t *now = address();
		moves += now != was;
		was = now;
	}
	const std::vector<size_t> asked = TestMemoryPool::get()->end_recording();
	// 8 bytes to 4,000 by half again each time: 16 static blocks, not 998.
	EXPECT_EQ(asked.size(), 16u);
	EXPECT_EQ(asked.front(), 12u);
	// The static pool may extend a block where it stands, so there can be fewer moves than
	// requests.
	EXPECT_LE(moves, 16);
	EXPECT_EQ(pool->get_max_usage(), 4100u);
	pool->lock(a);
	const uint8_t *bytes = (const uint8_t *)pool->get(a);
	for (size_t i = 0; i < 4000; i++) {
		ASSERT_EQ(bytes[i], (uint8_t)(i * 31)) << i;
	}
	pool->unlock(a);

	// Shrinking asks the static pool for the exact size; growing again from
	// there starts new room.
	TestMemoryPool::get()->begin_recording();
	EXPECT_EQ(pool->realloc(a, 1000), OK);
	EXPECT_EQ(pool->realloc(a, 1000), OK);
	EXPECT_EQ(pool->realloc(a, 1004), OK);
	EXPECT_EQ(pool->realloc(a, 1400), OK);
	// 1000 is the shrink, and repeating it asks for nothing. 1004 does not fit, so 1000 * 1.5 =
	// 1500 is requested, and 1400 then fits inside that.
	EXPECT_EQ(TestMemoryPool::get()->end_recording(), (std::vector<size_t>{ 1000, 1500 }));
	EXPECT_EQ(pool->get_size(a), 1400u);
	EXPECT_EQ(pool->get_total_usage(), 1500u);
	EXPECT_EQ(pool->get_max_usage(), 4100u);
	pool->free(a);
	pool->free(other);
	EXPECT_EQ(pool->get_total_usage(), 0u);
	EXPECT_EQ(capture->count(), 0u);
}

// grow_in_room and realloc_unless_locked: what each does and refuses, and
// that neither reports (their callers do).
TEST_F(DynamicPool, GrowingInRoomAndUnlessLocked) {
	MemoryPoolDynamic::ID a = pool->alloc(100, "");
	// A fresh block has no room to spare.
	EXPECT_FALSE(pool->grow_in_room(a, 101));
	EXPECT_EQ(pool->realloc(a, 104), OK); // room for 150
	EXPECT_TRUE(pool->grow_in_room(a, 104));
	EXPECT_TRUE(pool->grow_in_room(a, 150));
	EXPECT_EQ(pool->get_size(a), 150u);
	EXPECT_EQ(pool->get_total_usage(), 150u);
	EXPECT_EQ(pool->get_max_usage(), 150u);
	EXPECT_FALSE(pool->grow_in_room(a, 151));
	EXPECT_FALSE(pool->grow_in_room(a, 149)); // smaller: realloc's
	pool->lock(a);
	// A locked block is refused even at the size it already has.
	EXPECT_FALSE(pool->grow_in_room(a, 150));
	EXPECT_EQ(pool->realloc_unless_locked(a, 160), ERR_LOCKED);
	EXPECT_EQ(pool->get_size(a), 150u);
	pool->unlock(a);
	EXPECT_EQ(pool->realloc_unless_locked(a, 160), OK);
	EXPECT_EQ(pool->get_size(a), 160u);
	// Freed at once, this ID stands for one that was valid and no longer is.
	const MemoryPoolDynamic::ID gone = pool->alloc(10, "");
	pool->free(gone);
	EXPECT_FALSE(pool->grow_in_room(gone, 10));
	EXPECT_EQ(pool->realloc_unless_locked(gone, 10), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pool->get_total_usage(), 160u);
	EXPECT_EQ(capture->count(), 0u);

	// The static pool refusing the room, then the exact size too: the
	// block stays as it was.
	// (room for 225 now, taken by 160 bytes)
	TestMemoryPool::get()->begin_recording();
	{
		ScopedAllocFailure fail;
		EXPECT_EQ(pool->realloc(a, 300), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(pool->realloc(a, 230), ERR_OUT_OF_MEMORY);
	}
	// Half again of 160 is 240. That is too little for 300, so 300 is asked for once; for 230 the
	// pool tries 240 and then falls back to exactly 230.
	EXPECT_EQ(TestMemoryPool::get()->end_recording(), (std::vector<size_t>{ 300, 240, 230 }));
	EXPECT_EQ(pool->get_size(a), 160u);
	EXPECT_EQ(pool->get_total_usage(), 160u);
	EXPECT_EQ(capture->texts(), (std::vector<std::string>{
										"Condition ' !new_mem ' is true. returned: ERR_OUT_OF_MEMORY",
										"Condition ' !new_mem ' is true. returned: ERR_OUT_OF_MEMORY",
								}));
	pool->free(a);
}

TEST_F(DynamicPool, InvalidIdReports) {
	// Names chunk 7 with stamp 7, which this new pool has not handed out. Each call reports once
	// and returns its own failure value; is_locked reports as well, unlike is_valid.
	const MemoryPoolDynamic::ID bad = 0x70007;
	EXPECT_EQ(pool->lock(bad), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pool->unlock(bad), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pool->realloc(bad, 4), ERR_INVALID_PARAMETER);
	EXPECT_EQ(pool->get(bad), nullptr);
	EXPECT_FALSE(pool->is_locked(bad));
	EXPECT_STREQ(pool->get_description(bad), "");
	pool->free(bad);
	EXPECT_EQ(capture->texts(), (std::vector<std::string>{
										"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
										"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
										"Condition ' !c ' is true. returned: ERR_INVALID_PARAMETER",
										"Condition ' !c ' is true. returned: __null",
										"Condition ' !c ' is true. returned: false",
										"Condition ' !c ' is true. returned: \"\"",
										"Condition ' !c ' is true.",
								}));
}

TEST_F(DynamicPool, FreeingALockedBlockFreesItAndSaysSo) {
	MemoryPoolDynamic::ID a = pool->alloc(16, "");
	pool->lock(a);
	// The lock does not keep the block alive: the ID is dead afterwards, and the error is only a
	// notice.
	pool->free(a);
	EXPECT_FALSE(pool->is_valid(a));
	EXPECT_EQ(capture->texts(), (std::vector<std::string>{ "Freed ID Still locked" }));
}

TEST_F(DynamicPool, UsageFigures) {
	MemoryPoolDynamic::ID a = pool->alloc(100, "");
	MemoryPoolDynamic::ID b = pool->alloc(50, "");
	pool->free(a);
	EXPECT_EQ(pool->get_total_usage(), 50u);
	// The maximum is the peak of 100 + 50 and does not come down when blocks are freed.
	EXPECT_EQ(pool->get_max_usage(), 150u);
	pool->free(b);
}

TEST_F(DynamicPool, RunningOutOfChunks) {
	std::vector<MemoryPoolDynamic::ID> ids;
	for (int i = 0; i < MemoryPoolDynamicStatic::MAX_CHUNKS; i++) {
		ids.push_back(pool->alloc(1, ""));
		ASSERT_NE(ids.back(), MemoryPoolDynamic::INVALID_ID);
	}
	EXPECT_EQ(pool->alloc(1, ""), MemoryPoolDynamic::INVALID_ID);
	ASSERT_EQ(capture->count(), 1u);
	EXPECT_EQ(capture->get()[0].error, "Method/Function Failed, returning: INVALID_ID");
	EXPECT_EQ(capture->get()[0].detail, "Out of dynamic Memory IDs");
	EXPECT_FALSE(_err_error_exists);

	pool->free(ids[1234]);
	MemoryPoolDynamic::ID again = pool->alloc(1, "");
	// With every other chunk taken, the search has to find the one just freed.
	EXPECT_EQ(again & 0xFFFF, ids[1234] & 0xFFFF);
	EXPECT_EQ(pool->alloc(1, ""), MemoryPoolDynamic::INVALID_ID);
	// The old ID is dead, so the new one takes its place for the loop that frees them all.
	ids[1234] = again;
	for (MemoryPoolDynamic::ID id : ids) {
		pool->free(id);
	}
}

TEST_F(DynamicPool, NoLiveIdEverEqualsInvalidId) {
	// Stamp 0xFFFF in chunk 0xFFFF would spell 0xFFFFFFFF. Normally chunk c
	// gets stamp c + 1; one refused allocation moves the scan on without
	// taking a stamp, so from then on chunk c gets stamp c.
	{
		ScopedAllocFailure fail;
		EXPECT_EQ(pool->alloc(1, ""), MemoryPoolDynamic::INVALID_ID);
	}
	MemoryPoolDynamic::ID last = 0;
	// The refused request passed over chunk 1, so these 0xFFFE allocations take chunks 2 to
	// 0xFFFF. Freeing each at once does not hold the search back, since it goes on from the last
	// chunk.
	for (int i = 0; i < 0xFFFE; i++) {
		last = pool->alloc(1, "");
		ASSERT_NE(last, MemoryPoolDynamic::INVALID_ID);
		ASSERT_TRUE(pool->is_valid(last));
		pool->free(last);
	}
	EXPECT_EQ(last & 0xFFFF, 0xFFFFu);
	EXPECT_NE(last, MemoryPoolDynamic::INVALID_ID);
	// This stamp needs a seventeenth bit, so the ID has to be wider than 32 bits.
	EXPECT_EQ(last >> 16, 0x10000u); // the stamp after the skipped one
}

TEST(MID, HandlesShareOneBlockUntilTheLastGoes) {
	ErrorCapture quiet;
	MID a = Memory::alloc_dynamic(32, "test");
	ASSERT_TRUE(a.is_valid());
	EXPECT_EQ(a.get_size(), 32u);
	// Taken with the 32-byte block in place, and compared with again at the end of the test.
	size_t usage = Memory::get_dynamic_mem_usage();
	{
		// Copies refer to the same block. When b and c go, a still holds it, so the usage must not
		// change.
		MID b = a;
		MID c;
		c = b;
		EXPECT_EQ(c.get_size(), 32u);
	}
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage);
	{
		MID_Lock lock(a);
		EXPECT_TRUE(a.is_locked());
		EXPECT_NE(lock.data(), nullptr);
		// A handle reports a locked block as ERR_OUT_OF_MEMORY, where the pool itself says
		// ERR_LOCKED.
		EXPECT_EQ(a._resize(64), ERR_OUT_OF_MEMORY);
		// Assigning an empty lock releases the old one before the scope ends.
		lock = MID_Lock();
		EXPECT_FALSE(a.is_locked());
	}
	EXPECT_EQ(a._resize(64), OK);
	EXPECT_EQ(a.get_size(), 64u);
	a = MID();
	// The last handle frees the whole grown block of 64 bytes, which leaves the usage 32 below the
	// figure taken while it was still 32 bytes.
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), usage - 32);
}

TEST(MID, ResizeOfAnEmptyHandleMakesItsBlock) {
	MID m;
	EXPECT_FALSE(m.is_valid());
	EXPECT_EQ(m.get_size(), 0u);
	EXPECT_EQ(m.get(), nullptr);
	// An empty handle resized to 0 stays empty; only a size above 0 makes a block.
	EXPECT_EQ(m._resize(0), OK);
	EXPECT_FALSE(m.is_valid());
	EXPECT_EQ(m._resize(12), OK);
	EXPECT_TRUE(m.is_valid());
	EXPECT_EQ(m.get_size(), 12u);
	// Unlike _resize, realloc_dynamic needs a block that already exists.
	EXPECT_EQ(Memory::realloc_dynamic(MID(), 8), ERR_INVALID_PARAMETER);
}

TEST(MID, AllocationFailures) {
	ErrorCapture capture;
	{
		// The record cannot be made: an empty handle, nothing leaked.
		ScopedAllocFailure fail(1);
		MID m = Memory::alloc_dynamic(8, "");
		EXPECT_FALSE(m.is_valid());
	}
	{
		ScopedAllocFailure fail(0);
		MID m = Memory::alloc_dynamic(8, "");
		EXPECT_FALSE(m.is_valid());
		MID n;
		EXPECT_EQ(n._resize(8), ERR_OUT_OF_MEMORY);
	}
	// The one error comes from _resize; both alloc_dynamic calls fail without reporting and show
	// it only by an empty handle.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Condition ' !data ' is true. returned: ERR_OUT_OF_MEMORY" }));
	MID ok;
	{
		// One request gets through before the refusals begin. In _resize that is the record, so
		// what fails here is the block, as the message about data->id shows.
		ScopedAllocFailure fail(1);
		EXPECT_EQ(ok._resize(8), ERR_OUT_OF_MEMORY);
	}
	EXPECT_EQ(capture.texts().back(), "Condition ' data->id==MemoryPoolDynamic::INVALID_ID ' is true. returned: ERR_OUT_OF_MEMORY");
}
