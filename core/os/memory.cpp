#include "core/os/memory.h"

#include "core/os/memory_pool_static.h"

void *operator new(size_t p_size, const char *p_description) {
	return Memory::alloc_static(p_size, p_description);
}

void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) {
	return p_allocfunc(p_size);
}

void operator delete(void *p_mem, const char *p_description) {
	Memory::free_static(p_mem);
}

void operator delete(void *p_mem, void *(*p_allocfunc)(size_t p_size)) {
	Memory::free_static(p_mem);
}

void *Memory::alloc_static(size_t p_bytes, const char *p_descr) {
	CHECK_COND_V(!MemoryPoolStatic::get_singleton(), __null);
	return MemoryPoolStatic::get_singleton()->alloc(p_bytes, p_descr);
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	CHECK_COND_V(!MemoryPoolStatic::get_singleton(), __null);
	return MemoryPoolStatic::get_singleton()->realloc(p_memory, p_bytes);
}

void Memory::free_static(void *p_ptr) {
	CHECK_COND(!MemoryPoolStatic::get_singleton());
	MemoryPoolStatic::get_singleton()->free(p_ptr);
}

size_t Memory::get_static_mem_available() {
	CHECK_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_available_mem();
}

size_t Memory::get_static_mem_max_usage() {
	CHECK_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_max_usage();
}

size_t Memory::get_static_mem_usage() {
	CHECK_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_total_usage();
}

void Memory::dump_static_mem_to_file(const char *p_file) {
	if (MemoryPoolStatic::get_singleton()) {
		MemoryPoolStatic::get_singleton()->dump_mem_to_file(p_file);
	}
}

bool _memnew_arr_size(size_t p_elements, size_t p_size, size_t *r_bytes) {
	if (p_elements > UINT32_MAX) {
		return false; // the header keeps the count in 32 bits
	}
	size_t bytes;
	if (__builtin_mul_overflow(p_elements, p_size, &bytes)) {
		return false;
	}
	if (__builtin_add_overflow(bytes, (size_t)MEMNEW_ARR_HEADER_SIZE, &bytes)) {
		return false;
	}
	*r_bytes = bytes;
	return true;
}
