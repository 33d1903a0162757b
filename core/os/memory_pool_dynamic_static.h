#pragma once

// The dynamic pool over the static pool.
//
// A fixed table of 65536 chunks (40 bytes each, 2.6 MB); a live block
// occupies one. Its ID is
//
//   bits 0-15:  chunk index
//   bits 16-63: the low 48 bits of the chunk's stamp (`check`)
//
// and is valid while that chunk holds a block (`mem` not null) whose full
// stamp equals ID >> 16. Every allocation takes a fresh stamp, so an ID stops
// being valid the moment its block is freed and stays invalid after the chunk
// is reused. Lookups index the table directly: no search, no hashing.
//
// The table is taken zero-filled from the C library (calloc) rather than
// cleared by a constructor: for a block this size the system hands out fresh
// zero pages, so start-up neither writes 2.6 MB nor faults in pages that no
// block ever uses. Without a table (calloc refused) every allocation fails
// as when all chunks are taken.
//
// A block that grows by realloc gets room to grow in: its static block is
// made half as large again as the old size (up to ROOMY_LIMIT), so a block
// grown a few bytes at a time (a pooled array's push_back) moves and copies
// only now and then, not at every step. The block's size, its usage figures
// and what peek() answers stay the exact byte count asked for; a block that
// shrinks gives its room back (its static block is cut to the new size).
//
// Every operation runs under the pool's recursive mutex but grow_in_room,
// which the one holder of a block's handle calls to grow it within its room:
// it touches only that block's chunk, which no other thread reads or writes
// while the holder keeps the handle (alloc's scan reads the `mem` of other
// chunks, which it does not change), and the usage figures, which are atomic.

#include <atomic>
#include <type_traits>

#include "core/os/memory_pool_dynamic.h"
#include "core/os/thread_safe.h"

class MemoryPoolDynamicStatic : public MemoryPoolDynamic, public ThreadSafe {
public:
	enum {
		MAX_CHUNKS = 65536
	};
	// Largest static block made with room to spare; a larger block grows
	// to the exact size asked for.
	static constexpr size_t ROOMY_LIMIT = 256u << 20;

private:
	// All-zero bytes are a free chunk: the table is never constructed. The
	// table is the one peek_direct reads.
	typedef TableEntry Chunk;
	static_assert(sizeof(Chunk) == 40, "the table is 65536 chunks of 40 bytes");
	static_assert(std::is_trivial<Chunk>::value, "zero-filled memory must be a valid table");

	Chunk *chunk; // MAX_CHUNKS entries from calloc, or null
	uint64_t last_check;
	int last_alloc;
	// Atomic: grow_in_room changes them without the mutex.
	std::atomic<uint32_t> total_usage;
	std::atomic<uint32_t> max_usage;

	// total_usage changed by p_delta (modulo 2^32), max_usage raised to the
	// new total.
	void _add_usage(uint32_t p_delta);

	Chunk *get_chunk(ID p_id);
	const Chunk *get_chunk(ID p_id) const;
	Error _resize_chunk(Chunk *p_chunk, size_t p_amount);

public:
	ID alloc(size_t p_amount, const char *p_description) override;
	void free(ID p_id) override;
	Error realloc(ID p_id, size_t p_amount) override;
	Error realloc_unless_locked(ID p_id, size_t p_amount) override;
	bool grow_in_room(ID p_id, size_t p_amount) override;
	bool is_valid(ID p_id) override;
	size_t get_size(ID p_id) const override;
	const char *get_description(ID p_id) const override;

	Error lock(ID p_id) override;
	void *get(ID p_ID) override;
	Error unlock(ID p_id) override;
	bool is_locked(ID p_id) const override;
	// Blocks move only in realloc, so a holder of a handle may look without
	// the mutex: its chunk is not freed or moved under it, and alloc and
	// free of other blocks touch other chunks.
	void *peek(ID p_id, size_t *r_size) const override;

	size_t get_available_mem() const override;
	size_t get_total_usage() const override;
	size_t get_max_usage() const;

	MemoryPoolDynamicStatic();
	~MemoryPoolDynamicStatic() override;
};
