#pragma once

// StaticBlockStash<SIZE, CAPACITY>: freed static-pool blocks of SIZE bytes
// kept on one thread for the next objects of that size.
//
// Objects made and freed in step, many a frame (a script's suspended-call
// states, signal connections made at every wait), are served by the C
// library from its per-thread cache or from a search of its bins depending
// on how the heap happened to lie; a stash of a few dozen blocks keeps them
// off the heap altogether. The owner declares one stash per kind as a
// thread_local and releases it at the thread's end (its destructor) and,
// for the main thread, before the static pool goes (release()); a stash
// released after the pool is gone leaves its blocks to the process's end.
// Any thread may free a block another thread kept: each is a static-pool
// block of its own. Under the address sanitizer a kept block stays poisoned
// until it is taken again.

#include "core/os/memory.h"
#include "core/os/memory_pool_static.h"
#include "core/sanitizer_build.h"

#include <cstddef>
#ifdef ORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

inline void static_block_stash_freeing_nothing(void *) {}

// FREEING is told of each block the stash frees, before it goes.
template <size_t SIZE, int CAPACITY, void (*FREEING)(void *) = static_block_stash_freeing_nothing>
class StaticBlockStash {
	void *blocks[CAPACITY];
	int count = 0;

public:
	StaticBlockStash() = default;
	StaticBlockStash(const StaticBlockStash &) = delete;
	StaticBlockStash &operator=(const StaticBlockStash &) = delete;
	~StaticBlockStash() { release(); }

	// A kept block of SIZE bytes, or null when none is kept.
	void *take() {
		if (count == 0) {
			return nullptr;
		}
		void *const block = blocks[--count];
#ifdef ORVANE_ASAN
		ASAN_UNPOISON_MEMORY_REGION(block, SIZE);
#endif
		return block;
	}

	// Keeps p_block (a static-pool block of SIZE bytes whose object is
	// destroyed); false when the stash is full, and the caller frees it.
	bool keep(void *p_block) {
		if (count == CAPACITY) {
			return false;
		}
#ifdef ORVANE_ASAN
		ASAN_POISON_MEMORY_REGION(p_block, SIZE);
#endif
		blocks[count++] = p_block;
		return true;
	}

	// Every kept block back to the static pool, while there is one.
	void release() {
		if (!MemoryPoolStatic::get_singleton()) {
			count = 0;
			return;
		}
		while (count > 0) {
			void *const block = blocks[--count];
#ifdef ORVANE_ASAN
			ASAN_UNPOISON_MEMORY_REGION(block, SIZE);
#endif
			FREEING(block);
			Memory::free_static(block);
		}
	}
};
