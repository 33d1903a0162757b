#pragma once

// Pooled array: bulk data (bytes, numbers, strings, vectors, colours) kept in
// the dynamic pool, whose blocks may move while nobody holds them locked.
//
// A DVector is one MID. Its block, sized exactly (no rounding):
//
//   offset 0:      uint32 share count (atomic; DVectors sharing the block)
//   offset HEADER: the elements, element i at HEADER + i * sizeof(T)
//
// HEADER is 4 bytes for every element type aligned to 4 or less (bytes,
// integers, reals, vectors of reals, colours): a 10-byte array takes a 14-byte
// block. Types that need more alignment (pointers inside a String, doubles)
// start at their alignment instead, so that no element is misaligned.
//
// Elements are reached only through a Read or Write accessor, which keeps the
// block locked in place while it lives, or through the element-at-a-time
// `set` and `operator[]` (and the interpreter's `_peek_elements`), which look
// without the lock where the pool allows it (MID::peek), as copies take and
// drop their share of the block. Copies share the block; the first writer takes a
// private copy. While any Read or Write lives the block cannot be resized.
//
// `dvector_lock` (core/os/memory.h), when installed, is held around sharing,
// releasing and copying; the share count is atomic without it, and a count
// that fell to 0 is never raised again.

#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/safe_refcount.h"
#include "core/typedefs.h"
#include "core/vector.h"

template <class T>
class DVector {
	static constexpr size_t HEADER = alignof(T) > 4 ? alignof(T) : 4;

	mutable MID mem;

	static uint32_t *_count_of(void *p_block) { return reinterpret_cast<uint32_t *>(p_block); }
	static T *_elements_of(void *p_block) { return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(p_block) + HEADER); }

	// Bytes of a block of p_elements elements; false when it does not fit.
	static bool _block_size(int p_elements, size_t *r_bytes) {
		uint64_t bytes = HEADER + (uint64_t)(uint32_t)p_elements * sizeof(T);
		if (bytes > 0xFFFFFFF0ull) {
			return false;
		}
		*r_bytes = (size_t)bytes;
		return true;
	}

	static void _destroy(T *p_elems, int p_from, int p_to) {
		if constexpr (!std::is_trivially_destructible<T>::value) {
			ElementRun<T>::destroy(p_elems + p_from, p_to - p_from);
		}
	}
	static void _construct(T *p_elems, int p_from, int p_to) {
		if constexpr (!std::is_trivially_default_constructible<T>::value) {
			for (int i = p_from; i < p_to; i++) {
				new ((void *)&p_elems[i]) T;
			}
		}
	}

	static void _array_lock() {
		if (dvector_lock) {
			dvector_lock->lock();
		}
	}
	static void _array_unlock() {
		if (dvector_lock) {
			dvector_lock->unlock();
		}
	}

	// The elements a block of p_bytes holds.
	static int _elements_in(size_t p_bytes) { return p_bytes < HEADER ? 0 : (int)((p_bytes - HEADER) / sizeof(T)); }

	int _size_unlocked() const { return _elements_in(mem.get_size()); }
	// size() under the array lock, out of line so that size() itself goes
	// in line.
	__attribute__((noinline)) int _size_locked() const {
		_array_lock();
		int s = _size_unlocked();
		_array_unlock();
		return s;
	}

	Error _copy_on_write();

public:
	class Read {
		friend class DVector;
		MID_Lock lock;
		const T *mem = nullptr;

	public:
		_FORCE_INLINE_ const T &operator[](int p_index) const { return mem[p_index]; }
		_FORCE_INLINE_ const T *ptr() const { return mem; }
	};

	class Write {
		friend class DVector;
		MID_Lock lock;
		T *mem = nullptr;

	public:
		_FORCE_INLINE_ T &operator[](int p_index) const { return mem[p_index]; }
		_FORCE_INLINE_ T *ptr() const { return mem; }
	};

	Read read() const {
		Read r;
		if (mem.is_valid()) {
			r.lock = MID_Lock(mem);
			void *block = r.lock.data();
			r.mem = block ? _elements_of(block) : nullptr;
		}
		return r;
	}

	// Private copy first. When that copy cannot be made the result is empty
	// (null pointer): writing into the shared block would change the other
	// sharers.
	Write write() {
		Write w;
		if (_copy_on_write() != OK) {
			return w;
		}
		if (mem.is_valid()) {
			w.lock = MID_Lock(mem);
			void *block = w.lock.data();
			w.mem = block ? _elements_of(block) : nullptr;
		}
		return w;
	}

	void copy_on_write() { _copy_on_write(); }

	void reference(const DVector &p_dvector);
	void unreference();

	int size() const {
		size_t bytes;
		if (!dvector_lock && mem.peek(&bytes)) {
			return _elements_in(bytes);
		}
		return _size_locked();
	}

	Error resize(int p_size);

	void set(int p_index, const T &p_val);

	T operator[](int p_index) const {
		T aux = T();
		// In place where the pool allows it: this array's handle keeps the
		// block, and no resize runs while an element is read.
		size_t bytes;
		if (void *block = mem.peek(&bytes)) {
			if (p_index >= 0 && p_index < _elements_in(bytes)) {
				return _elements_of(block)[p_index];
			}
		}
		CHECK_COND_V(p_index<0 || p_index>=size(), aux);
		MID_Lock lock(mem);
		return _elements_of(lock.data())[p_index];
	}
	T get(int p_index) const { return operator[](p_index); }

	// The elements and their count, found as operator[] finds them (no
	// lock); null where the pool cannot say. For the script interpreter's
	// element paths, which read and write one element right away.
	_FORCE_INLINE_ const T *_peek_elements(int *r_count) const {
		size_t bytes;
		void *block = mem.peek(&bytes);
		if (!block) {
			return nullptr;
		}
		*r_count = _elements_in(bytes);
		return _elements_of(block);
	}
	// The same to write in place, as set() does: null also while
	// dvector_lock is installed or another array shares the block.
	_FORCE_INLINE_ T *_peek_elements_w(int *r_count) {
		size_t bytes;
		void *block = dvector_lock ? nullptr : mem.peek(&bytes);
		if (!block || atomic_load(_count_of(block)) > 1) {
			return nullptr;
		}
		*r_count = _elements_in(bytes);
		return _elements_of(block);
	}

	// Element p_index where it lies, found as _peek_elements finds it, or
	// null where the pool cannot say or p_index is out of range. A block
	// is never smaller than its share count (HEADER), so one unsigned
	// comparison bounds the index. For the interpreter's int and real
	// array reads and writes.
	_FORCE_INLINE_ const T *_peek_at(int p_index) const {
		size_t bytes;
		void *block = mem._peek_unchecked(&bytes);
		if (!block || (size_t)(uint32_t)p_index >= (bytes - HEADER) / sizeof(T)) {
			return nullptr;
		}
		return &_elements_of(block)[p_index];
	}
	// The same to write in place, as set() does: null also while
	// dvector_lock is installed or another array shares the block.
	_FORCE_INLINE_ T *_peek_at_w(int p_index) {
		size_t bytes;
		void *block = dvector_lock ? nullptr : mem._peek_unchecked(&bytes);
		if (!block || (size_t)(uint32_t)p_index >= (bytes - HEADER) / sizeof(T) || atomic_load(_count_of(block)) > 1) {
			return nullptr;
		}
		return &_elements_of(block)[p_index];
	}

	void push_back(const T &p_val) {
		// An array that alone holds its block, which has room for one more
		// (see MemoryPoolDynamicStatic): the block grows where it lies and
		// the element is made in it, as resize and set would, in one look.
		size_t bytes;
		if (void *block = dvector_lock ? nullptr : mem.peek(&bytes)) {
			const int at = _elements_in(bytes);
			size_t new_bytes;
			if (at > 0 && atomic_load(_count_of(block)) <= 1 && _block_size(at + 1, &new_bytes) && mem._grow_in_room(new_bytes)) {
				new ((void *)&_elements_of(block)[at]) T(p_val);
				return;
			}
		}
		// p_val may live in this array's block: copy it before the block moves.
		T val = p_val;
		const int at = size();
		if (resize(at + 1) != OK) {
			return;
		}
		// The block is this array's alone after the resize: the new element
		// is written in place where the pool allows it, as set() would.
		int count = 0;
		if (T *elems = _peek_elements_w(&count)) {
			if (count == at + 1) {
				elems[at] = val;
				return;
			}
		}
		set(size() - 1, val);
	}

	void append_array(const DVector<T> &p_arr) {
		int ds = p_arr.size();
		if (ds == 0) {
			return;
		}
		int bs = size();
		// Keeps the source's block alive and unchanged even when it is this
		// very array.
		DVector<T> src = p_arr;
		if (resize(bs + ds) != OK) {
			return;
		}
		Write w = write();
		Read r = src.read();
		if (!w.ptr() || !r.ptr()) {
			return;
		}
		for (int i = 0; i < ds; i++) {
			w[bs + i] = r[i];
		}
	}

	DVector() {}
	DVector(const DVector &p_dvector) { reference(p_dvector); }
	DVector &operator=(const DVector &p_dvector) {
		reference(p_dvector);
		return *this;
	}
	~DVector() { unreference(); }
};

template <class T>
void DVector<T>::reference(const DVector &p_dvector) {
	if (&p_dvector == this) {
		return;
	}
	unreference();

	_array_lock();
	if (!p_dvector.mem.is_valid()) {
		_array_unlock();
		return;
	}
	// Take the handle first, then a share of the block; a block whose share
	// count already fell to 0 is on its way out and is not taken.
	// The count is reached without the pool's lock where the pool allows
	// it: the handle keeps the block, and no resize runs while a sharer is
	// copied.
	MID handle = p_dvector.mem;
	if (handle.is_valid()) {
		size_t bytes;
		void *block = dvector_lock ? nullptr : handle.peek(&bytes);
		if (!block) {
			MID_Lock lock(handle);
			block = lock.data();
		}
		if (block && atomic_conditional_increment(_count_of(block)) > 0) {
			mem = handle;
		}
	}
	_array_unlock();
}

template <class T>
void DVector<T>::unreference() {
	_array_lock();
	if (!mem.is_valid()) {
		mem = MID();
		_array_unlock();
		return;
	}
	// As in reference(); a block whose count falls to 0 is this array's
	// alone (a count of 0 is never raised again).
	size_t bytes;
	if (void *block = dvector_lock ? nullptr : mem.peek(&bytes)) {
		if (atomic_decrement(_count_of(block)) == 0) {
			_destroy(_elements_of(block), 0, _elements_in(bytes));
		}
	} else {
		MID_Lock lock(mem);
		block = lock.data();
		if (block && atomic_decrement(_count_of(block)) == 0) {
			_destroy(_elements_of(block), 0, _size_unlocked());
		}
	}
	mem = MID(); // frees the pool block when this was the last handle
	_array_unlock();
}

template <class T>
Error DVector<T>::_copy_on_write() {
	if (!mem.is_valid()) {
		return OK;
	}
	// A block this array alone holds, seen where the pool answers without
	// its lock: nothing to copy, as the locked look below would find. Every
	// resize (each push_back) asks this first.
	size_t bytes;
	if (void *block = dvector_lock ? nullptr : mem.peek(&bytes)) {
		if (atomic_load(_count_of(block)) <= 1) {
			return OK;
		}
	}
	_array_lock();
	MID_Lock lock(mem);
	void *block = lock.data();
	if (!block || atomic_load(_count_of(block)) <= 1) {
		_array_unlock();
		return OK;
	}

	int count = _size_unlocked();
	MID mem_new = Memory::alloc_dynamic(mem.get_size(), "");
	if (!mem_new.is_valid()) {
		_array_unlock();
		CHECK_COND_V(!mem_new.is_valid(), ERR_OUT_OF_MEMORY);
	}
	{
		MID_Lock dst_lock(mem_new);
		void *dst = dst_lock.data();
		*_count_of(dst) = 1;
		T *src_elems = _elements_of(block);
		T *dst_elems = _elements_of(dst);
		if constexpr (std::is_trivially_copyable<T>::value) {
			memcpy((void *)dst_elems, (const void *)src_elems, (size_t)count * sizeof(T));
		} else {
			for (int i = 0; i < count; i++) {
				new ((void *)&dst_elems[i]) T(src_elems[i]);
			}
		}
	}
	// The other sharers may have let go meanwhile: then the old elements are
	// this array's to destroy.
	if (atomic_decrement(_count_of(block)) == 0) {
		_destroy(_elements_of(block), 0, count);
	}
	lock = MID_Lock();
	mem = mem_new;
	_array_unlock();
	return OK;
}

template <class T>
Error DVector<T>::resize(int p_size) {
	CHECK_COND_V(p_size<0, ERR_INVALID_PARAMETER);
	// A block with elements that this array alone holds, grown: the steps
	// below come to one pass through the pool, which grows the block in the
	// room it keeps where it can (see MemoryPoolDynamicStatic). A locked
	// block, or one the pool does not answer for, takes those steps with
	// their reports.
	size_t bytes;
	if (void *block = dvector_lock ? nullptr : mem.peek(&bytes)) {
		const int cur = _elements_in(bytes);
		size_t new_bytes;
		if (p_size > cur && cur > 0 && atomic_load(_count_of(block)) <= 1 && _block_size(p_size, &new_bytes)) {
			const Error grown = mem._resize_unless_locked(new_bytes);
			if (grown == OK) {
				if constexpr (!std::is_trivially_default_constructible<T>::value) {
					// Where it lies now, as set() writes (this thread alone
					// resizes the block); locked where the pool no longer
					// answers.
					size_t now;
					if (void *grown_block = mem.peek(&now)) {
						_construct(_elements_of(grown_block), cur, p_size);
					} else {
						MID_Lock lock(mem);
						_construct(_elements_of(lock.data()), cur, p_size);
					}
				}
				return OK;
			}
			if (grown == ERR_OUT_OF_MEMORY) {
				FAIL_NOW_V(ERR_OUT_OF_MEMORY);
			}
		}
	}
	int cur_size = size();
	if (p_size == cur_size) {
		return OK;
	}
	if (p_size == 0) {
		unreference();
		return OK;
	}

	Error err = _copy_on_write();
	if (err != OK) {
		return err;
	}

	CHECK_COND_V(mem.is_locked(), ERR_LOCKED);

	size_t new_bytes = 0;
	CHECK_COND_V(!_block_size(p_size, &new_bytes), ERR_OUT_OF_MEMORY);

	if (cur_size == 0) {
		// First block (or one without elements): a fresh one.
		unreference();
		MID mem_new = Memory::alloc_dynamic(new_bytes, "");
		CHECK_COND_V(!mem_new.is_valid(), ERR_OUT_OF_MEMORY);
		// Nobody else holds the new block's handle, and nothing resizes it
		// meanwhile: it is filled where the pool shows it without its lock,
		// else locked.
		size_t bytes;
		if (void *block = dvector_lock ? nullptr : mem_new.peek(&bytes)) {
			*_count_of(block) = 1;
			_construct(_elements_of(block), 0, p_size);
		} else {
			MID_Lock lock(mem_new);
			block = lock.data();
			*_count_of(block) = 1;
			_construct(_elements_of(block), 0, p_size);
		}
		mem = mem_new;
		return OK;
	}

	if (p_size > cur_size) {
		if (mem._resize(new_bytes) != OK) {
			FAIL_NOW_V(ERR_OUT_OF_MEMORY);
		}
		// Elements made by no constructor (numbers, vectors, colours) need
		// no locked look at the block.
		if constexpr (!std::is_trivially_default_constructible<T>::value) {
			MID_Lock lock(mem);
			_construct(_elements_of(lock.data()), cur_size, p_size);
		}
		return OK;
	}

	{
		MID_Lock lock(mem);
		_destroy(_elements_of(lock.data()), p_size, cur_size);
	}
	if (mem._resize(new_bytes) != OK) {
		// The block keeps its old size, so its tail must hold live elements
		// again.
		MID_Lock lock(mem);
		_construct(_elements_of(lock.data()), p_size, cur_size);
		FAIL_NOW_V(ERR_OUT_OF_MEMORY);
	}
	return OK;
}

template <class T>
void DVector<T>::set(int p_index, const T &p_val) {
	// In place where the pool allows it and this array is the block's only
	// sharer (no copy to make first).
	size_t bytes;
	void *block = dvector_lock ? nullptr : mem.peek(&bytes);
	if (block) {
		if (p_index >= 0 && p_index < _elements_in(bytes) && atomic_load(_count_of(block)) <= 1) {
			_elements_of(block)[p_index] = p_val;
			return;
		}
	}
	CHECK_COND(p_index<0 || p_index>=size());
	if (_copy_on_write() != OK) {
		return;
	}
	MID_Lock lock(mem);
	_elements_of(lock.data())[p_index] = p_val;
}
