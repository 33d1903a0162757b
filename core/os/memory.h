#pragma once

// Allocation forms of the whole engine.
//
// `memnew(T(...))` / `memdelete(p)`: one object in the static pool.
// `memnew_arr(T, n)` / `memdelete_arr(p)`: a counted array. Its block starts
// with a 16-byte header whose first 32-bit word is the element count; the
// other 12 bytes are zero. The elements start right after the header:
//
//   [ uint32 count | 12 bytes zero ][ element 0 ][ element 1 ] ...
//   ^ block                          ^ pointer handed out
//
// `Memory::*_static` front the static pool and report when none is installed.
//
// `MID` is a shared handle to one block of the dynamic pool: one pointer to a
// record { int32 atomic share count, uint64 pool ID } (static pool, described
// "MID::Data"); the block is freed when the last handle lets go. `MID_Lock`
// keeps the block locked in place (and its address valid) while it lives.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory_pool_dynamic.h"
#include "core/safe_refcount.h"
#include "core/typedefs.h"

class MID {
	struct Data {
		int32_t refcount; // atomic: handles sharing this record
		MemoryPoolDynamic::ID id; // INVALID_ID while there is no block
	};

	mutable Data *data = nullptr;

	void unref();
	void ref(Data *p_data);

	friend class MID_Lock;
	friend class Memory;

	// Takes ownership of a fresh record (count 1).
	explicit MID(Data *p_data) :
			data(p_data) {}

public:
	bool is_valid() const { return data && data->id != MemoryPoolDynamic::INVALID_ID; }
	// The block's address (only while it is locked); null when not valid.
	void *get();
	// 0 when not valid.
	size_t get_size() const;
	bool is_locked() const;
	// The block's address and size without locking it (see
	// MemoryPoolDynamic::peek); null when not valid or when the pool cannot.
	_FORCE_INLINE_ void *peek(size_t *r_size) const {
		if (!is_valid()) {
			return nullptr;
		}
		return MemoryPoolDynamic::peek_singleton(data->id, r_size);
	}
	// peek() without is_valid()'s test of the ID: an ID of INVALID_ID is
	// never current (the pool skips the stamp that would spell it), so the
	// pool's own lookup refuses it. For the interpreter's element reads.
	_FORCE_INLINE_ void *_peek_unchecked(size_t *r_size) const {
		return data ? MemoryPoolDynamic::peek_singleton(data->id, r_size) : nullptr;
	}
	// Gives the handle a block of p_size bytes (new or resized); 0 does nothing.
	Error _resize(size_t p_size);
	// Resizes the block of a valid handle unless it is locked, in one pass
	// through the pool where is_locked() and _resize() take two, and
	// without the pool's mutex where the block grows in the room it has:
	// only for the handle's one holder (see grow_in_room). Reports
	// nothing for ERR_LOCKED, nor for ERR_INVALID_PARAMETER (no pool, or
	// not valid): the caller gives its own. ERR_OUT_OF_MEMORY (the pool
	// reported it) when the block cannot have that size.
	// The pool's grow_in_room for this handle's block (see there): true
	// when it grew where it lies.
	_FORCE_INLINE_ bool _grow_in_room(size_t p_size) {
		MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
		return pool && is_valid() && pool->grow_in_room(data->id, p_size);
	}
	_FORCE_INLINE_ Error _resize_unless_locked(size_t p_size) {
		MemoryPoolDynamic *pool = MemoryPoolDynamic::get_singleton();
		if (!pool || !is_valid()) {
			return ERR_INVALID_PARAMETER;
		}
		if (pool->grow_in_room(data->id, p_size)) {
			return OK;
		}
		const Error err = pool->realloc_unless_locked(data->id, p_size);
		return err == OK || err == ERR_LOCKED || err == ERR_INVALID_PARAMETER ? err : ERR_OUT_OF_MEMORY;
	}

	MID() {}
	MID(const MID &p_mid) { ref(p_mid.data); }
	MID &operator=(const MID &p_mid) {
		ref(p_mid.data);
		return *this;
	}
	~MID() { unref(); }
};

// Keeps a dynamic block locked (not movable) while alive; `data()` is its
// address. Assigning an empty lock releases one before its end of scope.
class MID_Lock {
	MID mid;

public:
	void *data() { return mid.get(); }

	MID_Lock &operator=(const MID_Lock &p_lock);

	explicit MID_Lock(const MID &p_mid);
	MID_Lock(const MID_Lock &p_lock);
	MID_Lock() {}
	~MID_Lock();
};

class Memory {
	Memory();

public:
	// Lets the C heap keep what it frees (up to 64 MiB) instead of giving
	// its top back to the system, and serve requests below 32 MiB itself.
	// The renderer sets this at start; see memory.cpp.
	static void keep_freed_heap();
	static void *alloc_static(size_t p_bytes, const char *p_descr = "");
	static void *realloc_static(void *p_memory, size_t p_bytes);
	static void free_static(void *p_ptr);
	static size_t get_static_mem_available();
	static size_t get_static_mem_usage();
	static size_t get_static_mem_max_usage();
	static void dump_static_mem_to_file(const char *p_file);

	// A new handle holding a new dynamic block. The handle is returned even
	// when the pool refused the block (it is then not valid), and is empty
	// when not even its record could be made.
	static MID alloc_dynamic(size_t p_bytes, const char *p_descr = "");
	static Error realloc_dynamic(MID p_mid, size_t p_bytes);
	static size_t get_dynamic_mem_available();
	static size_t get_dynamic_mem_usage();
};

class Mutex;
// Process-wide lock of the pooled arrays, taken only when installed (nothing
// installs it by default: their share counts are atomic without it).
extern Mutex *dvector_lock;

// Allocator of container nodes and buffers.
class DefaultAllocator {
public:
	_FORCE_INLINE_ static void *alloc(size_t p_memory) { return Memory::alloc_static(p_memory, ""); }
	_FORCE_INLINE_ static void free(void *p_ptr) { Memory::free_static(p_ptr); }
};

void *operator new(size_t p_size, const char *p_description);
void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size));
// Matching forms, called only if a constructor throws (the engine never does).
void operator delete(void *p_mem, const char *p_description);
void operator delete(void *p_mem, void *(*p_allocfunc)(size_t p_size));

#define memalloc(m_size) Memory::alloc_static(m_size, "")
#define memrealloc(m_mem, m_size) Memory::realloc_static(m_mem, m_size)
#define memfree(m_size) Memory::free_static(m_size)

_ALWAYS_INLINE_ void movemem_system(void *p_to, const void *p_from, size_t p_count) {
	memmove(p_to, p_from, p_count);
}
_ALWAYS_INLINE_ void copymem(void *p_to, const void *p_from, size_t p_count) {
	memcpy(p_to, p_from, p_count);
}
_ALWAYS_INLINE_ void zeromem(void *p_to, size_t p_count) {
	memset(p_to, 0, p_count);
}

// Object hooks: the object model adds overloads for its own base class (found
// by argument-dependent lookup at instantiation); everything else passes.
_ALWAYS_INLINE_ void postinitialize_handler(void *) {}
_ALWAYS_INLINE_ bool predelete_handler(void *) {
	return true;
}

template <class T>
_ALWAYS_INLINE_ T *_post_initialize(T *p_obj) {
	postinitialize_handler(p_obj);
	return p_obj;
}

#define memnew(m_class) _post_initialize(new ("") m_class)
#define memnew_allocator(m_class, m_allocator) _post_initialize(new (m_allocator::alloc) m_class)
#define memnew_placement(m_placement, m_class) _post_initialize(new (m_placement) m_class)

// The block address of an object: for polymorphic classes the most-derived
// object's address, so that deleting through a secondary base frees the
// right block.
template <class T>
_ALWAYS_INLINE_ void *_memory_block_of(T *p_obj) {
	if constexpr (std::is_polymorphic<T>::value) {
		return dynamic_cast<void *>(p_obj);
	} else {
		return (void *)p_obj;
	}
}

template <class T>
void memdelete(T *p_class) {
	if (!predelete_handler(p_class)) {
		return; // the object refused deletion, or its class kept the block
	}
	void *block = _memory_block_of(p_class);
	p_class->~T();
	Memory::free_static(block);
}

template <class T, class A>
void memdelete_allocator(T *p_class) {
	if (!predelete_handler(p_class)) {
		return;
	}
	void *block = _memory_block_of(p_class);
	p_class->~T();
	A::free(block);
}

#define memdelete_notnull(m_v) \
	{                          \
		if (m_v) {             \
			memdelete(m_v);    \
		}                      \
	}

#define MEMNEW_ARR_HEADER_SIZE 16

// Bytes of a counted array of p_elements elements of p_size bytes, header
// included; false when the count or the product does not fit.
bool _memnew_arr_size(size_t p_elements, size_t p_size, size_t *r_bytes);

template <class T>
T *memnew_arr_template(size_t p_elements, const char *p_descr = "") {
	if (p_elements == 0) {
		return nullptr;
	}
	size_t len = 0;
	CHECK_COND_V(!_memnew_arr_size(p_elements, sizeof(T), &len), nullptr);
	T *failptr = nullptr; // named in the report below
	uint8_t *mem = (uint8_t *)Memory::alloc_static(len, p_descr);
	CHECK_COND_V(!mem, failptr);
	memset(mem, 0, MEMNEW_ARR_HEADER_SIZE);
	*(uint32_t *)mem = (uint32_t)p_elements;
	T *elems = (T *)(mem + MEMNEW_ARR_HEADER_SIZE);
	if constexpr (!std::is_trivially_constructible<T>::value) {
		for (size_t i = 0; i < p_elements; i++) {
			new (&elems[i]) T;
		}
	}
	return elems;
}

#define memnew_arr(m_class, m_count) memnew_arr_template<m_class>(m_count)

// Element count stored in the header of a counted array.
template <typename T>
size_t memarr_len(const T *p_class) {
	const uint8_t *ptr = (const uint8_t *)p_class;
	return *(const uint32_t *)(ptr - MEMNEW_ARR_HEADER_SIZE);
}

template <typename T>
void memdelete_arr(T *p_class) {
	if (!p_class) {
		return;
	}
	uint8_t *block = (uint8_t *)p_class - MEMNEW_ARR_HEADER_SIZE;
	if constexpr (!std::is_trivially_destructible<T>::value) {
		uint32_t elem_count = *(uint32_t *)block;
		for (uint32_t i = 0; i < elem_count; i++) {
			p_class[i].~T();
		}
	}
	Memory::free_static(block);
}
