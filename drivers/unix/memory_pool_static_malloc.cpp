#include "drivers/unix/memory_pool_static_malloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error_macros.h"
#include "core/os/memory.h"

// Bytes in front of each payload (at most; the alignment gap is 1 to 16).
static const size_t PAD = 16;

// The payload address for a C-library block: the next multiple of 16 strictly
// after it.
static inline uint8_t *payload_of(void *p_raw, uint8_t *r_offset) {
	uint8_t offset = (uint8_t)(PAD - ((uintptr_t)p_raw & 0xF));
	*r_offset = offset;
	return (uint8_t *)p_raw + offset;
}

void *MemoryPoolStaticMalloc::alloc(size_t p_bytes, const char *p_description) {
	void *ptr = _alloc(p_bytes, p_description);
	CHECK_COND_V(!ptr, ptr);
	return ptr;
}

void *MemoryPoolStaticMalloc::_alloc(size_t p_bytes, const char *p_description) {
	// The pool's sizes are 32-bit: a request whose padded size does not fit is
	// refused like a failed allocation, under the report text that tools
	// watching the log already know for it.
	if (p_bytes > (size_t)UINT32_MAX - PAD) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bytes==0 ' is true. returned: 0");
		return 0;
	}

	void *mem = malloc(p_bytes + PAD);
	CHECK_COND_V(!mem, 0);

	uint8_t offset;
	uint8_t *payload = payload_of(mem, &offset);
	payload[-1] = offset;
	return payload;
}

void *MemoryPoolStaticMalloc::realloc(void *p_memory, size_t p_bytes) {
	return _realloc(p_memory, p_bytes);
}

void *MemoryPoolStaticMalloc::_realloc(void *p_memory, size_t p_bytes) {
	if (p_memory == nullptr) {
		return alloc(p_bytes, "");
	}
	CHECK_COND_V(p_bytes > (size_t)UINT32_MAX - PAD, __null);

	uint8_t *payload = (uint8_t *)p_memory;
	uint8_t old_offset = payload[-1];
	void *ptr = ::realloc(payload - old_offset, p_bytes + PAD);
	CHECK_COND_V(ptr == __null, __null);

	uint8_t new_offset;
	uint8_t *new_payload = payload_of(ptr, &new_offset);
	if (new_offset != old_offset) {
		// The C library kept the bytes at the old offset from its new start.
		memmove(new_payload, (uint8_t *)ptr + old_offset, p_bytes);
		new_payload[-1] = new_offset;
	}
	return new_payload;
}

void MemoryPoolStaticMalloc::free(void *p_ptr) {
	CHECK_COND(!MemoryPoolStatic::get_singleton());
	_free(p_ptr);
}

void MemoryPoolStaticMalloc::_free(void *p_ptr) {
	CHECK_COND(p_ptr==0);
	uint8_t *payload = (uint8_t *)p_ptr;
	::free(payload - payload[-1]);
}

size_t MemoryPoolStaticMalloc::get_available_mem() const {
	return 0xFFFFFFFF;
}

size_t MemoryPoolStaticMalloc::get_total_usage() {
	return 0;
}

size_t MemoryPoolStaticMalloc::get_max_usage() {
	return 0;
}

int MemoryPoolStaticMalloc::get_alloc_count() {
	return 0;
}

void *MemoryPoolStaticMalloc::get_alloc_ptr(int p_alloc_idx) {
	return nullptr;
}

const char *MemoryPoolStaticMalloc::get_alloc_description(int p_alloc_idx) {
	return "";
}

size_t MemoryPoolStaticMalloc::get_alloc_size(int p_alloc_idx) {
	return 0;
}

void MemoryPoolStaticMalloc::dump_mem_to_file(const char *p_file) {
}

MemoryPoolStaticMalloc::MemoryPoolStaticMalloc() {
}

MemoryPoolStaticMalloc::~MemoryPoolStaticMalloc() {
}
