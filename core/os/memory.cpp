/*
 * Connects the engine's allocation calls to the two memory pools and implements the shared handles
 * to dynamic blocks. Static requests go straight to the installed static pool. A dynamic block is
 * reached through a small counted record, itself taken from the static pool, which holds the
 * block's pool ID; handles share the record, so a block given or resized through one handle is
 * seen by the others. Locks hold a handle of their own, which keeps the block alive as long as it
 * is locked.
 */
#include "core/os/memory.h"

#include "core/os/memory_pool_dynamic.h"
#include "core/os/memory_pool_static.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Mutex *dvector_lock = nullptr;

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
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	CHECK_COND_V(!pool, __null);
	return pool->alloc(p_bytes, p_descr);
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	CHECK_COND_V(!pool, __null);
	return pool->realloc(p_memory, p_bytes);
}

void Memory::free_static(void *p_ptr) {
	MemoryPoolStatic *pool = MemoryPoolStatic::get_singleton();
	CHECK_COND(!pool);
	pool->free(p_ptr);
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

// Unlike the calls above, this stays silent when no pool is installed.
void Memory::dump_static_mem_to_file(const char *p_file) {
	if (MemoryPoolStatic::get_singleton()) {
		MemoryPoolStatic::get_singleton()->dump_mem_to_file(p_file);
	}
}

// Computes count * size + header with each step checked, and writes r_bytes only on success. Ten
// elements of 4 bytes give 40 + 16 = 56.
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

MID Memory::alloc_dynamic(size_t p_bytes, const char *p_descr) {
	MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
	CHECK_COND_V(!pool, MID());
	MemoryPoolDynamic::ID id = pool->alloc(p_bytes, p_descr);

	// The record is made even if the pool refused the block; it then carries INVALID_ID, and a
	// later _resize() can still give it a block.
	MID::Data *data = (MID::Data *)Memory::alloc_static(sizeof(MID::Data), "MID::Data");
	if (!data) {
		// No record to hold the block: give it back and hand out nothing.
		if (id != MemoryPoolDynamic::INVALID_ID) {
			pool->free(id);
		}
		return MID();
	}
	data->refcount = 1;
	data->id = id;
	return MID(data);
}

// The handle comes by value, so the block has an extra share for the length of the call. Without a
// block this fails, where _resize() would make one.
Error Memory::realloc_dynamic(MID p_mid, size_t p_bytes) {
	MemoryPoolDynamic::ID id = p_mid.data ? p_mid.data->id : MemoryPoolDynamic::INVALID_ID;
	if (id == MemoryPoolDynamic::INVALID_ID) {
		return ERR_INVALID_PARAMETER;
	}
	MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
	CHECK_COND_V(!pool, ERR_UNCONFIGURED);
	return pool->realloc(id, p_bytes);
}

size_t Memory::get_dynamic_mem_available() {
	MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
	CHECK_COND_V(!pool, 0);
	return pool->get_available_mem();
}

size_t Memory::get_dynamic_mem_usage() {
	MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
	CHECK_COND_V(!pool, 0);
	return pool->get_total_usage();
}

// Drops this handle's share and leaves it empty. Only the handle that brings the count to 0 frees
// anything: the block first, as its ID is in the record, then the record. If the dynamic pool is
// already gone, just the record is freed.
void MID::unref() {
	if (!data) {
		return;
	}
	if (atomic_decrement(&data->refcount) == 0) {
		if (data->id != MemoryPoolDynamic::INVALID_ID && MemoryPoolDynamic::get_singleton()) {
			MemoryPoolDynamic::get_singleton()->free(data->id);
		}
		Memory::free_static(data);
	}
	data = nullptr;
}

void MID::ref(Data *p_data) {
	// Covers self-assignment too: with a count of 1, unref() would free the record about to be
	// taken again.
	if (data == p_data) {
		return;
	}
	unref();
	if (!p_data) {
		return;
	}
	// A record whose count already fell to 0 is being freed: stay empty.
	if (atomic_conditional_increment(&p_data->refcount) > 0) {
		data = p_data;
	}
}

void *MID::get() {
	if (!is_valid() || !MemoryPoolDynamic::get_singleton()) {
		return nullptr;
	}
	return MemoryPoolDynamic::get_singleton()->get(data->id);
}

size_t MID::get_size() const {
	if (!is_valid() || !MemoryPoolDynamic::get_singleton()) {
		return 0;
	}
	return MemoryPoolDynamic::get_singleton()->get_size(data->id);
}

bool MID::is_locked() const {
	if (!is_valid() || !MemoryPoolDynamic::get_singleton()) {
		return false;
	}
	return MemoryPoolDynamic::get_singleton()->is_locked(data->id);
}

Error MID::_resize(size_t p_size) {
	if (p_size == 0) {
		return OK;
	}
	MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
	CHECK_COND_V(!pool, ERR_UNCONFIGURED);
	// An empty handle gets a record of its own; handles copied from it while it was empty do not
	// share it.
	if (!data) {
		data = (Data *)Memory::alloc_static(sizeof(Data), "MID::Data");
		CHECK_COND_V(!data, ERR_OUT_OF_MEMORY);
		data->refcount = 1;
		data->id = MemoryPoolDynamic::INVALID_ID;
	}
	if (data->id == MemoryPoolDynamic::INVALID_ID) {
		data->id = pool->alloc(p_size, "Unnamed MID");
		// On failure the record stays with INVALID_ID, so the handle is not valid but can be
		// resized again.
		CHECK_COND_V(data->id==MemoryPoolDynamic::INVALID_ID, ERR_OUT_OF_MEMORY);
	} else {
		// The pool reports its own failure.
		if (pool->realloc(data->id, p_size) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
	}
	return OK;
}

MID_Lock &MID_Lock::operator=(const MID_Lock &p_lock) {
	if (this == &p_lock) {
		return *this;
	}
	// The old block is unlocked before `mid` changes, since the assignment may drop its last share
	// and free it.
	if (mid.is_valid()) {
		MemoryPoolDynamic::get_singleton()->unlock(mid.data->id);
	}
	mid = p_lock.mid;
	if (mid.is_valid()) {
		MemoryPoolDynamic::get_singleton()->lock(mid.data->id);
	}
	return *this;
}

MID_Lock::MID_Lock(const MID &p_mid) {
	mid = p_mid;
	if (mid.is_valid()) {
		MemoryPoolDynamic::get_singleton()->lock(mid.data->id);
	}
}

// A copy takes a lock of its own, so each of the two releases one.
MID_Lock::MID_Lock(const MID_Lock &p_lock) :
		MID_Lock(p_lock.mid) {
}

// This body runs before `mid` is destroyed, so the block is unlocked while its share is still
// held.
MID_Lock::~MID_Lock() {
	if (mid.is_valid()) {
		MemoryPoolDynamic::get_singleton()->unlock(mid.data->id);
	}
}

// Work that frees and retakes a lot of memory in turn (a software GL
// driver's per-frame blocks: tens a frame at ten thousand sprites; a level
// freed and the next one loaded) would otherwise shrink the heap past
// glibc's 128 KiB trim threshold and grow it again: two system calls and
// fresh zeroed pages each time. These are where glibc's own adaptive
// thresholds end after the first large block is freed, set from the start.
void Memory::keep_freed_heap() {
#if defined(__GLIBC__)
	// 32 << 20 is 33,554,432 bytes. Setting either value also turns off glibc's own adjustment of
	// the thresholds, so both stay as given.
	mallopt(M_MMAP_THRESHOLD, 32 << 20);
	mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
