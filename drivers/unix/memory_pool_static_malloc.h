#pragma once

// The static pool over the C library's allocator.
//
// Each block handed out sits inside a C-library allocation 16 bytes larger
// than asked. The address handed out is the first 16-byte-aligned address
// strictly after the allocation's start; the byte just before it holds the
// distance back to that start (1 to 16):
//
//   [ 1..16 bytes, last one = offset ][ payload, 16-byte aligned ... ]
//   ^ malloc result                    ^ handed out
//
// The pool keeps no list of blocks and no usage figures, and takes no lock of
// its own: malloc, realloc and free are safe from any thread, and between
// them the pool only reads and writes the block it was given. A recursive
// mutex around each call cost about a seventh of the instructions of a
// restart of the demo's 3D level (some 13,000 blocks made and freed) and
// guarded nothing the C library does not.

#include "core/os/memory_pool_static.h"

class MemoryPoolStaticMalloc : public MemoryPoolStatic {
	void *_alloc(size_t p_bytes, const char *p_description);
	void *_realloc(void *p_memory, size_t p_bytes);
	void _free(void *p_ptr);

public:
	void *alloc(size_t p_bytes, const char *p_description) override;
	void *realloc(void *p_memory, size_t p_bytes) override;
	void free(void *p_ptr) override;

	size_t get_available_mem() const override;
	size_t get_total_usage() override;
	size_t get_max_usage() override;

	int get_alloc_count() override;
	void *get_alloc_ptr(int p_alloc_idx) override;
	const char *get_alloc_description(int p_alloc_idx) override;
	size_t get_alloc_size(int p_alloc_idx) override;

	void dump_mem_to_file(const char *p_file) override;

	MemoryPoolStaticMalloc();
	~MemoryPoolStaticMalloc() override;
};
