#include "core/os/memory_pool_dynamic_static.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

#include <cstdlib>

// Holds the pool's mutex for one call, on every way out.
#define _POOL_LOCK_ ThreadSafeMethod _pool_lock_(this);

MemoryPoolDynamicStatic::Chunk *MemoryPoolDynamicStatic::get_chunk(ID p_id) {
	if (!chunk) {
		return nullptr;
	}
	uint64_t check = p_id >> 16;
	Chunk *c = &chunk[p_id & 0xFFFF];
	if (c->mem == nullptr || c->check != check) {
		return nullptr;
	}
	return c;
}

const MemoryPoolDynamicStatic::Chunk *MemoryPoolDynamicStatic::get_chunk(ID p_id) const {
	return const_cast<MemoryPoolDynamicStatic *>(this)->get_chunk(p_id);
}

MemoryPoolDynamic::ID MemoryPoolDynamicStatic::alloc(size_t p_amount, const char *p_description) {
	_POOL_LOCK_

	int idx = -1;
	for (int i = 0; chunk && i < MAX_CHUNKS; i++) {
		last_alloc++;
		if (last_alloc >= MAX_CHUNKS) {
			last_alloc = 0;
		}
		if (chunk[last_alloc].mem == nullptr) {
			idx = last_alloc;
			break;
		}
	}
	if (idx == -1) {
		_err_set_last_error("Out of dynamic Memory IDs");
		_err_error_exists = true;
		FAIL_NOW_V(INVALID_ID);
	}
	if (p_amount > UINT32_MAX) {
		return INVALID_ID; // sizes are 32-bit; the static pool refuses too
	}

	Chunk &c = chunk[idx];
	c.mem = Memory::alloc_static(p_amount, "");
	if (!c.mem) {
		return INVALID_ID;
	}

	c.size = (uint32_t)p_amount;
	c.room = (uint32_t)p_amount;
	last_check++;
	// Stamp 0xFFFF in chunk 0xFFFF would spell INVALID_ID; skip that stamp.
	if (((last_check << 16) + (uint64_t)idx) == INVALID_ID) {
		last_check++;
	}
	c.check = last_check;
	c.descr = p_description;
	c.lock = 0;
	_add_usage(c.size);
	return (c.check << 16) + (uint64_t)idx;
}

void MemoryPoolDynamicStatic::free(ID p_id) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	CHECK_COND(!c);

	_add_usage(0u - c->size);
	Memory::free_static(c->mem);
	c->mem = nullptr;
	if (c->lock > 0) {
		PRINT_ERROR("Freed ID Still locked");
	}
}

Error MemoryPoolDynamicStatic::realloc(ID p_id, size_t p_amount) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, ERR_INVALID_PARAMETER);
	CHECK_COND_V(c->lock > 0, ERR_LOCKED);
	return _resize_chunk(c, p_amount);
}

Error MemoryPoolDynamicStatic::realloc_unless_locked(ID p_id, size_t p_amount) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	if (!c) {
		return ERR_INVALID_PARAMETER;
	}
	if (c->lock > 0) {
		return ERR_LOCKED;
	}
	return _resize_chunk(c, p_amount);
}

// An unlocked chunk's block to p_amount bytes, under the pool's mutex.
Error MemoryPoolDynamicStatic::_resize_chunk(Chunk *c, size_t p_amount) {
	CHECK_COND_V(p_amount > UINT32_MAX, ERR_OUT_OF_MEMORY);

	// Within the room it has (and not smaller than now): the block stays.
	if (p_amount < c->size || p_amount > c->room) {
		size_t want = p_amount;
		if (p_amount > c->size) {
			const size_t roomy = (size_t)c->size + c->size / 2;
			if (roomy > p_amount && roomy <= ROOMY_LIMIT) {
				want = roomy;
			}
		}
		void *new_mem = Memory::realloc_static(c->mem, want);
		if (!new_mem && want != p_amount) {
			// No room to spare: the exact size may still be had.
			want = p_amount;
			new_mem = Memory::realloc_static(c->mem, want);
		}
		CHECK_COND_V(!new_mem, ERR_OUT_OF_MEMORY);
		c->mem = new_mem;
		c->room = (uint32_t)want;
	}

	_add_usage((uint32_t)p_amount - c->size);
	c->size = (uint32_t)p_amount;
	return OK;
}

bool MemoryPoolDynamicStatic::grow_in_room(ID p_id, size_t p_amount) {
	Chunk *c = get_chunk(p_id);
	if (!c || __atomic_load_n(&c->lock, __ATOMIC_RELAXED) > 0 || p_amount < c->size || p_amount > c->room) {
		return false;
	}
	_add_usage((uint32_t)p_amount - c->size);
	c->size = (uint32_t)p_amount;
	return true;
}

void MemoryPoolDynamicStatic::_add_usage(uint32_t p_delta) {
	const uint32_t total = total_usage.fetch_add(p_delta, std::memory_order_relaxed) + p_delta;
	uint32_t peak = max_usage.load(std::memory_order_relaxed);
	while (total > peak && !max_usage.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {
	}
}

bool MemoryPoolDynamicStatic::is_valid(ID p_id) {
	_POOL_LOCK_
	return get_chunk(p_id) != nullptr;
}

size_t MemoryPoolDynamicStatic::get_size(ID p_id) const {
	_POOL_LOCK_
	const Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, 0);
	return c->size;
}

const char *MemoryPoolDynamicStatic::get_description(ID p_id) const {
	_POOL_LOCK_
	const Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, "");
	return c->descr;
}

Error MemoryPoolDynamicStatic::lock(ID p_id) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, ERR_INVALID_PARAMETER);
	// Atomic, as grow_in_room reads it without the mutex.
	__atomic_fetch_add(&c->lock, 1, __ATOMIC_RELAXED);
	return OK;
}

void *MemoryPoolDynamicStatic::get(ID p_id) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, __null);
	CHECK_COND_V(c->lock==0, __null);
	return c->mem;
}

Error MemoryPoolDynamicStatic::unlock(ID p_id) {
	_POOL_LOCK_
	Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, ERR_INVALID_PARAMETER);
	CHECK_COND_V(c->lock<=0, ERR_INVALID_PARAMETER);
	__atomic_fetch_sub(&c->lock, 1, __ATOMIC_RELAXED);
	return OK;
}

bool MemoryPoolDynamicStatic::is_locked(ID p_id) const {
	_POOL_LOCK_
	const Chunk *c = get_chunk(p_id);
	CHECK_COND_V(!c, false);
	return c->lock > 0;
}

void *MemoryPoolDynamicStatic::peek(ID p_id, size_t *r_size) const {
	const Chunk *c = get_chunk(p_id);
	if (!c) {
		return nullptr;
	}
	*r_size = c->size;
	return c->mem;
}

size_t MemoryPoolDynamicStatic::get_available_mem() const {
	return Memory::get_static_mem_available();
}

size_t MemoryPoolDynamicStatic::get_total_usage() const {
	_POOL_LOCK_
	return total_usage.load(std::memory_order_relaxed);
}

size_t MemoryPoolDynamicStatic::get_max_usage() const {
	_POOL_LOCK_
	return max_usage.load(std::memory_order_relaxed);
}

MemoryPoolDynamicStatic::MemoryPoolDynamicStatic() {
	chunk = (Chunk *)calloc(MAX_CHUNKS, sizeof(Chunk));
	_publish_peek_table(chunk);
	last_check = 1;
	last_alloc = 0;
	total_usage = 0;
	max_usage = 0;
}

MemoryPoolDynamicStatic::~MemoryPoolDynamicStatic() {
	// Blocks still live are not freed one by one: the static pool goes next.
	_publish_peek_table(nullptr);
	::free(chunk);
}
