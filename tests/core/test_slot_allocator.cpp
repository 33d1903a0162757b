#include "core/slot_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/core_test_support.h"

namespace {

// Blocks of 4, then as many as made before (4, 8), at most 16 slots.
struct GrowingKept : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 32;
	static constexpr size_t FIRST_SLOTS = 4;
	static constexpr size_t MOST_SLOTS = 16;
	static constexpr bool COUNT_LIVE = true;
};

struct FixedIdle : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 48;
	static constexpr size_t FIRST_SLOTS = 5;
	static constexpr size_t MOST_SLOTS = 5;
	static constexpr SlotRelease RELEASE = SlotRelease::IDLE;
	static constexpr bool COUNT_LIVE = true;
	static constexpr bool RELEASE_WHEN_EMPTY = true;
};

struct FreedCached : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 16;
	static constexpr size_t FIRST_SLOTS = 2;
	static constexpr size_t MOST_SLOTS = 8;
	static constexpr SlotRelease RELEASE = SlotRelease::FREE;
	static constexpr int CACHE_BLOCKS = 2;
};

struct LineAligned : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 64;
	static constexpr size_t SLOT_ALIGN = 64;
	static constexpr size_t FIRST_SLOTS = 3;
	static constexpr size_t MOST_SLOTS = 3;
};

struct SharedBatched : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 32;
	static constexpr size_t FIRST_SLOTS = 64;
	static constexpr size_t MOST_SLOTS = 64;
	static constexpr SlotRelease RELEASE = SlotRelease::IDLE;
	static constexpr bool COUNT_LIVE = true;
	static constexpr bool RELEASE_WHEN_EMPTY = true;
	typedef SlotSpinLock Lock;
	static constexpr bool BATCHES = true;
};

// The free list and the blocks as the allocator's invariant describes them,
// written without its code: the last slot given back comes first, then the
// newest block's uncut slots in address order, then a new block, whose size
// the model predicts and whose address it learns.
class SlotModel {
	size_t slot_size, first_slots, most_slots;
	std::vector<uint8_t *> free_stack;
	uint8_t *next = nullptr;
	uint8_t *end = nullptr;
	size_t made = 0;

public:
	std::vector<std::pair<uint8_t *, size_t>> blocks; // first slot, slots

	SlotModel(size_t p_slot_size, size_t p_first, size_t p_most)
	    : slot_size(p_slot_size), first_slots(p_first), most_slots(p_most) {}

	// The slot expected next, or null when a new block is due.
	uint8_t *expected() const {
		if (!free_stack.empty()) {
			return free_stack.back();
		}
		return next != end ? next : nullptr;
	}
	size_t next_block_slots() const { return std::min(std::max(made, first_slots), most_slots); }
	void took(uint8_t *p_slot) {
		if (!free_stack.empty()) {
			free_stack.pop_back();
		} else if (next != end) {
			next += slot_size;
		} else {
			const size_t count = next_block_slots();
			blocks.push_back({ p_slot, count });
			made += count;
			next = p_slot + slot_size;
			end = p_slot + count * slot_size;
		}
	}
	void gave(uint8_t *p_slot) { free_stack.push_back(p_slot); }
	size_t cut() const { return made - size_t(end - next) / slot_size; }
};

bool is_poisoned(const void *p_ptr, size_t p_bytes) {
#ifdef ORVANE_ASAN
	return __asan_region_is_poisoned(const_cast<void *>(p_ptr), p_bytes) != nullptr;
#else
	(void)p_ptr;
	(void)p_bytes;
	return false;
#endif
}

bool is_wholly_poisoned(const void *p_ptr, size_t p_bytes) {
#ifdef ORVANE_ASAN
	for (size_t i = 0; i < p_bytes; i++) {
		if (!__asan_address_is_poisoned(static_cast<const uint8_t *>(p_ptr) + i)) {
			return false;
		}
	}
	return true;
#else
	(void)p_ptr;
	(void)p_bytes;
	return true;
#endif
}

} // namespace

TEST(SlotAllocator, RandomTakesAndGivesFollowTheModel) {
	TestMemoryPool *pool = TestMemoryPool::get();
	std::mt19937 rng(101);
	SlotAllocator<GrowingKept> slots;
	SlotModel model(GrowingKept::SLOT_SIZE, GrowingKept::FIRST_SLOTS, GrowingKept::MOST_SLOTS);
	std::vector<uint8_t *> live;
	std::vector<size_t> asked;
	for (int step = 0; step < 4000; step++) {
		// Mostly takes at first, then a churn that drifts back down.
		const bool take = live.empty() || rng() % 100 < (step < 1500 ? 70u : 45u);
		if (take) {
			uint8_t *want = model.expected();
			const size_t block_slots = model.next_block_slots();
			pool->begin_recording();
			uint8_t *got = static_cast<uint8_t *>(slots.take());
			const std::vector<size_t> sizes = pool->end_recording();
			ASSERT_NE(got, nullptr);
			if (want) {
				ASSERT_EQ(got, want) << "step " << step;
				ASSERT_TRUE(sizes.empty());
			} else {
				// A new block: one heap call of its header and slots, apart
				// from every block before it.
				ASSERT_EQ(sizes, std::vector<size_t>{ 16 + block_slots * GrowingKept::SLOT_SIZE });
				for (const auto &b : model.blocks) {
					ASSERT_TRUE(got + block_slots * GrowingKept::SLOT_SIZE <= b.first || got >= b.first + b.second * GrowingKept::SLOT_SIZE);
				}
				asked.push_back(block_slots);
			}
			ASSERT_EQ(reinterpret_cast<uintptr_t>(got) % 16, 0u);
			ASSERT_FALSE(is_poisoned(got, GrowingKept::SLOT_SIZE));
			memset(got, 0xA5, GrowingKept::SLOT_SIZE); // the whole slot is the caller's
			model.took(got);
			live.push_back(got);
		} else {
			const size_t i = rng() % live.size();
			uint8_t *slot = live[i];
			live[i] = live.back();
			live.pop_back();
			slots.give(slot);
			ASSERT_TRUE(is_wholly_poisoned(slot, GrowingKept::SLOT_SIZE));
			model.gave(slot);
		}
		ASSERT_EQ(slots.get_live_slots(), int64_t(live.size()));
		ASSERT_EQ(slots.get_slots_cut(), model.cut());
		ASSERT_EQ(slots.get_block_count(), int(model.blocks.size()));
	}
	// Block sizes: 4, 4, 8, 16, then 16 each.
	ASSERT_GE(asked.size(), 5u);
	EXPECT_EQ(std::vector<size_t>(asked.begin(), asked.begin() + 5), (std::vector<size_t>{ 4, 4, 8, 16, 16 }));
	EXPECT_EQ(slots.get_idle_block_count(), 0);
	// A pool that ends with slots handed out keeps its blocks for them.
	for (uint8_t *slot : live) {
		slots.give(slot);
	}
}

TEST(SlotAllocator, NewUncutSlotsArePoisoned) {
	SlotAllocator<GrowingKept> slots;
	uint8_t *first = static_cast<uint8_t *>(slots.take());
	ASSERT_NE(first, nullptr);
	// The rest of the first block waits, poisoned, behind the one taken.
	EXPECT_TRUE(is_wholly_poisoned(first + GrowingKept::SLOT_SIZE, (GrowingKept::FIRST_SLOTS - 1) * GrowingKept::SLOT_SIZE));
	slots.give(first);
}

TEST(SlotAllocator, IdleBlocksAreCutAgainFromTheOldest) {
	TestMemoryPool *pool = TestMemoryPool::get();
	SlotAllocator<FixedIdle> slots;
	std::vector<void *> first_fill;
	for (int i = 0; i < 12; i++) { // three blocks of five
		first_fill.push_back(slots.take());
	}
	EXPECT_EQ(slots.get_block_count(), 3);
	EXPECT_EQ(slots.get_idle_block_count(), 0);
	// Given back in a shuffled order: the last one sends every block idle.
	std::vector<void *> order = first_fill;
	std::shuffle(order.begin(), order.end(), std::mt19937(7));
	for (size_t i = 0; i < order.size(); i++) {
		slots.give(order[i]);
		EXPECT_EQ(slots.get_idle_block_count(), i + 1 == order.size() ? 3 : 0);
	}
	EXPECT_EQ(slots.get_live_slots(), 0);
	for (void *p : first_fill) {
		EXPECT_TRUE(is_wholly_poisoned(p, FixedIdle::SLOT_SIZE));
	}
	// Filled again: the same slots in the same order, no heap call, until
	// the idle blocks are used up.
	pool->begin_recording();
	std::vector<void *> second_fill;
	for (int i = 0; i < 15; i++) {
		second_fill.push_back(slots.take());
	}
	EXPECT_TRUE(pool->end_recording().empty());
	EXPECT_EQ(std::vector<void *>(second_fill.begin(), second_fill.begin() + 12), first_fill);
	EXPECT_EQ(slots.get_block_count(), 3);
	EXPECT_EQ(slots.get_idle_block_count(), 0);
	pool->begin_recording();
	void *fourth = slots.take();
	EXPECT_EQ(pool->end_recording(), std::vector<size_t>{ 16 + 5 * FixedIdle::SLOT_SIZE });
	EXPECT_EQ(slots.get_block_count(), 4);
	slots.give(fourth);
	for (void *p : second_fill) {
		slots.give(p);
	}
	EXPECT_EQ(slots.get_idle_block_count(), 4);
}

TEST(SlotAllocator, FreedBlocksOfTheLargestSizeAreCachedForTheNextPool) {
	TestMemoryPool *pool = TestMemoryPool::get();
	std::set<uint8_t *> largest; // first slots of the blocks of 8
	std::vector<size_t> sizes;
	{
		SlotAllocator<FreedCached> slots;
		pool->begin_recording();
		uint8_t *prev = nullptr;
		for (int i = 0; i < 2 + 2 + 4 + 8 + 8 + 8; i++) {
			uint8_t *s = static_cast<uint8_t *>(slots.take());
			if (i >= 8 && (i - 8) % 8 == 0) {
				largest.insert(s);
			}
			EXPECT_NE(s, prev);
			prev = s;
		}
		sizes = pool->end_recording();
		EXPECT_EQ(slots.get_block_count(), 6);
		// The slots' contents need no walk: the owner drops them all at once.
		slots.release_all();
		EXPECT_EQ(slots.get_block_count(), 0);
		for (uint8_t *s : largest) {
			EXPECT_TRUE(is_wholly_poisoned(s, 8 * FreedCached::SLOT_SIZE));
		}
	}
	EXPECT_EQ(sizes, (std::vector<size_t>{ 16 + 32, 16 + 32, 16 + 64, 16 + 128, 16 + 128, 16 + 128 }));
	// Two of the three largest were kept: a new pool growing that far takes
	// them instead of asking the heap, then asks it for the third.
	SlotAllocator<FreedCached> next;
	pool->begin_recording();
	std::vector<uint8_t *> firsts;
	for (int i = 0; i < 2 + 2 + 4 + 8 + 8 + 8; i++) {
		uint8_t *s = static_cast<uint8_t *>(next.take());
		if (i >= 8 && (i - 8) % 8 == 0) {
			firsts.push_back(s);
		}
	}
	EXPECT_EQ(pool->end_recording(), (std::vector<size_t>{ 16 + 32, 16 + 32, 16 + 64, 16 + 128 }));
	ASSERT_EQ(firsts.size(), 3u);
	EXPECT_EQ(largest.count(firsts[0]), 1u);
	EXPECT_EQ(largest.count(firsts[1]), 1u);
	next.release_all();
}

TEST(SlotAllocator, EveryCutSlotSkipsOnlyWhatThePoisonMarks) {
	SlotAllocator<FreedCached> slots;
	std::vector<uint8_t *> taken;
	for (int i = 0; i < 10; i++) {
		taken.push_back(static_cast<uint8_t *>(slots.take()));
		memset(taken.back(), 0, FreedCached::SLOT_SIZE);
	}
	slots.give(taken[3]);
	slots.give(taken[7]);
	std::set<const uint8_t *> seen;
	EXPECT_TRUE(slots.every_cut_slot([&](const uint8_t *p_slot) {
		seen.insert(p_slot);
		return true;
	}));
	std::set<const uint8_t *> expected(taken.begin(), taken.end());
#ifdef ORVANE_ASAN
	expected.erase(taken[3]);
	expected.erase(taken[7]);
#endif
	EXPECT_EQ(seen, expected);
	int visits = 0;
	EXPECT_FALSE(slots.every_cut_slot([&](const uint8_t *) { return ++visits < 2; }));
	EXPECT_EQ(visits, 2);
	slots.release_all();
}

TEST(SlotAllocator, WiderAlignmentAndAHeapThatRefuses) {
	SlotAllocator<LineAligned> slots;
	std::vector<void *> taken;
	for (int i = 0; i < 7; i++) {
		void *s = slots.take();
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 64, 0u);
		taken.push_back(s);
	}
	// A full pool whose heap refuses: null, and the pool still works after.
	for (int i = 0; i < 2; i++) {
		taken.push_back(slots.take());
	}
	{
		ScopedAllocFailure refuse;
		ErrorCapture errors;
		EXPECT_EQ(slots.take(), nullptr);
		EXPECT_EQ(slots.get_block_count(), 3);
	}
	slots.give(taken[4]);
	EXPECT_EQ(slots.take(), taken[4]);
	void *s = slots.take();
	EXPECT_NE(s, nullptr);
	EXPECT_EQ(slots.get_block_count(), 4);
}

TEST(SharedSlotAllocator, RefusesOversizeAndKeepsThreadsApart) {
	typedef SharedSlotAllocator<SharedBatched> Shared;
	{
		ErrorCapture errors;
		EXPECT_EQ(Shared::alloc(Shared::SLOT_SIZE + 1), nullptr);
		EXPECT_FALSE(errors.texts().empty());
	}
	EXPECT_EQ(Shared::get_live_slots(), 0);
	// Two threads, one in batches and one without, each writing its mark in
	// every slot it holds: a slot handed to both would show the other's.
	std::atomic<bool> clash{ false };
	auto work = [&](uint8_t p_mark, bool p_batch) {
		std::vector<uint8_t *> held;
		std::mt19937 rng(p_mark);
		for (int round = 0; round < 40; round++) {
			std::unique_ptr<Shared::Batch> batch(p_batch ? new Shared::Batch : nullptr);
			for (int i = 0; i < 200; i++) {
				if (held.empty() || rng() % 3 != 0) {
					uint8_t *s = static_cast<uint8_t *>(Shared::alloc(Shared::SLOT_SIZE));
					ASSERT_NE(s, nullptr);
					memset(s, p_mark, Shared::SLOT_SIZE);
					held.push_back(s);
				} else {
					uint8_t *s = held.back();
					held.pop_back();
					for (size_t k = 0; k < Shared::SLOT_SIZE; k++) {
						if (s[k] != p_mark) {
							clash = true;
						}
					}
					Shared::free(s);
				}
			}
		}
		for (uint8_t *s : held) {
			Shared::free(s);
		}
	};
	std::thread a(work, uint8_t(1), true);
	std::thread b(work, uint8_t(2), false);
	a.join();
	b.join();
	EXPECT_FALSE(clash);
	// The last slot back sent every block idle.
	EXPECT_EQ(Shared::get_live_slots(), 0);
	EXPECT_GT(Shared::get_block_count(), 0);
	EXPECT_EQ(Shared::get_idle_block_count(), Shared::get_block_count());
	Shared::free(nullptr);
}
