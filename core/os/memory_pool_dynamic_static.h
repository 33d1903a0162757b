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
// Every operation runs under the pool's recursive mutex.

#include <type_traits>

#include "core/os/memory_pool_dynamic.h"
#include "core/os/thread_safe.h"

class MemoryPoolDynamicStatic : public MemoryPoolDynamic, public ThreadSafe {
public:
	enum {
		MAX_CHUNKS = 65536
	};

private:
	// All-zero bytes are a free chunk: the table is never constructed. The
	// table is the one peek_direct reads.
	typedef TableEntry Chunk;
	static_assert(sizeof(Chunk) == 40, "the table is 65536 chunks of 40 bytes");
	static_assert(std::is_trivial<Chunk>::value, "zero-filled memory must be a valid table");

	Chunk *chunk; // MAX_CHUNKS entries from calloc, or null
	uint64_t last_check;
	int last_alloc;
	uint32_t total_usage;
	uint32_t max_usage;

	Chunk *get_chunk(ID p_id);
	const Chunk *get_chunk(ID p_id) const;

public:
	ID alloc(size_t p_amount, const char *p_description) override;
	void free(ID p_id) override;
	Error realloc(ID p_id, size_t p_amount) override;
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
