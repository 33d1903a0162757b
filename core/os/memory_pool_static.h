#pragma once

// The static pool: ordinary heap blocks that never move. Every `memnew`,
// container node, string buffer and `memnew_arr` comes from here. The platform
// installs the one implementation at core start-up; the last pool constructed
// is the singleton.

#include <cstddef>

class MemoryPoolStatic {
	static MemoryPoolStatic *singleton;

public:
	// Inline: every allocation asks for it.
	static MemoryPoolStatic *get_singleton() { return singleton; }

	// Block of at least p_bytes bytes; null on failure.
	virtual void *alloc(size_t p_bytes, const char *p_description) = 0;
	// Resizes (p_memory may be null); keeps the contents up to the smaller
	// size; null on failure, the old block then stays valid.
	virtual void *realloc(void *p_memory, size_t p_bytes) = 0;
	virtual void free(void *p_ptr) = 0;

	virtual size_t get_available_mem() const = 0;
	virtual size_t get_total_usage() = 0;
	virtual size_t get_max_usage() = 0;

	// Listing of live blocks, for pools that keep one.
	virtual int get_alloc_count() = 0;
	virtual void *get_alloc_ptr(int p_alloc_idx) = 0;
	virtual const char *get_alloc_description(int p_alloc_idx) = 0;
	virtual size_t get_alloc_size(int p_alloc_idx) = 0;

	virtual void dump_mem_to_file(const char *p_file) = 0;

	MemoryPoolStatic();
	virtual ~MemoryPoolStatic();
};
