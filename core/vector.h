#pragma once
#ifndef ORVANE_CORE_VECTOR_H
#define ORVANE_CORE_VECTOR_H

// Copy-on-write array.
//
// A Vector is one pointer. Empty vectors hold no block; otherwise the pointer
// leads into a heap block shared by every copy:
//
//   offset 0: uint32 share count (atomic; the number of Vectors on the block)
//   offset 4: int32  element count (> 0)
//   offset 8: the elements, element i at 8 + i * sizeof(T)
//
// A vector of text elements (CharType, the String's) has 8 more header bytes
// in front of those: at offset 0 the hash of the text as String::hash()
// gives it, or 0 while it is not known, and at offset 4 the piece offset
// (below); the share count, element count and elements then start 8 bytes
// later. Every write to the
// elements, and every move to a private block, sets the hash to 0 first, so a
// non-zero one always belongs to the elements as they are. A shared block is
// never written, so its hash once found holds for all its sharers; the word
// is read and written with relaxed atomics, as two sharers on two threads may
// both fill it in (with the same value).
//
// The block's size is the smallest power of two at or above HEADER_SIZE + n * sizeof(T),
// so a run of appends asks the allocator for more only when it crosses a power
// of two (a block of up to 1 KB then moves to a fresh one, a larger one is
// reallocated). `_ptr` points at element 0 (block + HEADER_SIZE), which keeps reads to one load.
//
// A shared block (count above 1) is never written: the first writing operation
// on one of its sharers moves that sharer to a private copy. A count that has
// dropped to 0 is never raised again, so a copy taken while the last owner
// frees the block stays empty; a block at count 1 is freed without lowering
// it, since only its one owner reaches it then. Elements are moved bytewise
// when the block is reallocated, so T must stay valid when its bytes move.
//
// Text pieces: a split makes its pieces side by side in one allocation
// (_make_pieces), each a block with a header of its own and the byte
// distance from the allocation's start in its piece offset (0 for a block
// of its own, which every other text block is). The allocation starts with
// an atomic count of the pieces still held; the last piece's release frees
// it. A piece is never grown, shrunk or reallocated where it lies: any
// change of its size first moves it to a block of its own (copied as a
// shared block is), so a piece's room is exactly its elements. Writing its
// elements in place, sharing it and moving it are as for any block. Memory
// held by a kept piece is bounded by the allocation, at most
// PIECES_LIMIT bytes.
//
// Lasting text blocks: a text block may be made lasting (_make_lasting),
// for texts kept for the whole run (a script's literals). Its share count
// is then LASTING_COUNT, a value with the top bit set that no count of
// sharers reaches: copying such a block and releasing it leave the count
// alone (no locked step), and it is never freed, written or reallocated
// where it lies (a write moves the writer to a private copy, as for any
// shared block). A copy or a release that read the count before it became
// lasting and steps it after still leaves the top bit set, so the block
// stays lasting whatever the order of those steps on other threads.
//
// Reports name the failed condition; an out-of-range element access returns a
// per-thread dummy element (reset to T() each time) instead of touching memory
// outside the block.

#include <new>
#include <type_traits>
#include <utility>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/safe_refcount.h"
#include "core/sort.h"
#include "core/typedefs.h"

// Destroys p_count elements in a row, as the vectors and arrays of the
// engine destroy theirs; a type may release a run of its values its own way
// (String does: see String::_destroy_run).
template <class T>
struct ElementRun {
	static void destroy(T *p_elements, int p_count) {
		for (int i = 0; i < p_count; i++) {
			p_elements[i].~T();
		}
	}
};

template <class T>
class Vector {
public:
	// Whether the block carries the text hash word (see header).
	static constexpr bool HAS_HASH = std::is_same<T, CharType>::value;

private:
	static constexpr size_t HEADER_SIZE = HAS_HASH ? 16 : 8;
	// Largest block: its power-of-two size must fit the allocator's 32 bits.
	static constexpr uint64_t MAX_BLOCK_SIZE = 0x80000000ull;
	// Blocks up to this size grow by a fresh allocation and a copy, larger
	// ones by a reallocation (see resize).
	static constexpr size_t SMALL_BLOCK_SIZE = 1024;

	mutable T *_ptr = nullptr;

	// Stands for the element an out-of-range access yields (see header).
	struct _Dummy {
		operator T &() const {
			static thread_local T dummy;
			dummy = T();
			return dummy;
		}
	};

	_FORCE_INLINE_ uint32_t *_get_hash_word() const {
		return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(_ptr) - 16);
	}
	// The elements are about to change: the hash word no longer holds.
	_FORCE_INLINE_ void _forget_hash() {
		if constexpr (HAS_HASH) {
			if (_ptr) {
				__atomic_store_n(_get_hash_word(), 0u, __ATOMIC_RELAXED);
			}
		}
	}

	_FORCE_INLINE_ uint32_t *_get_refcount() const {
		return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(_ptr) - 8);
	}
	_FORCE_INLINE_ int *_get_size() const {
		return reinterpret_cast<int *>(reinterpret_cast<uint8_t *>(_ptr) - 4);
	}
	_FORCE_INLINE_ void *_get_block() const {
		return reinterpret_cast<uint8_t *>(_ptr) - HEADER_SIZE;
	}
	// The piece offset of a text block (see header); written when the block
	// is made, never changed after.
	_FORCE_INLINE_ static uint32_t *_piece_offset_of(void *p_block) {
		return reinterpret_cast<uint32_t *>(p_block) + 1;
	}
	_FORCE_INLINE_ bool _is_piece() const {
		if constexpr (HAS_HASH) {
			return _ptr && *_piece_offset_of(_get_block()) != 0;
		}
		return false;
	}
	// Fills a new block's text header: no known hash, a block of its own.
	_FORCE_INLINE_ static void _init_text_header(void *p_block) {
		if constexpr (HAS_HASH) {
			reinterpret_cast<uint32_t *>(p_block)[0] = 0;
			*_piece_offset_of(p_block) = 0;
		}
	}
	// A text block's memory given back: the allocation of pieces once its
	// last piece goes (the acquire load orders the other pieces' releases
	// before the free, as for a block's own count).
	static void _free_text_block(void *p_block) {
		if constexpr (HAS_HASH) {
			const uint32_t offset = *_piece_offset_of(p_block);
			if (offset) {
				uint8_t *const pieces = reinterpret_cast<uint8_t *>(p_block) - offset;
				uint32_t *const held = reinterpret_cast<uint32_t *>(pieces);
				if (atomic_load(held) != 1 && atomic_decrement(held) > 0) {
					return;
				}
				Memory::free_static(pieces);
				return;
			}
		}
		Memory::free_static(p_block);
	}
	_FORCE_INLINE_ static T *_elements_of(void *p_block) {
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(p_block) + HEADER_SIZE);
	}

	// Block size for p_elements elements; false when it would not fit.
	_FORCE_INLINE_ static bool _get_alloc_size(int p_elements, size_t *r_size) {
		uint64_t bytes = HEADER_SIZE + (uint64_t)(uint32_t)p_elements * sizeof(T);
		if (bytes > MAX_BLOCK_SIZE) {
			return false;
		}
		// bytes is at least the header's 8: the next power of two at or above
		// it, by its highest set bit.
		*r_size = (size_t)1 << (64 - __builtin_clzll(bytes - 1));
		return true;
	}

	// A lasting text block's count (see header): the top bit set, with room
	// below for the steps of copies and releases already under way.
	static constexpr uint32_t LASTING_COUNT = 0xC0000000u;
	_FORCE_INLINE_ static bool _count_is_lasting(uint32_t p_count) { return HAS_HASH && (int32_t)p_count < 0; }

	void _unref(T *p_data);
	void _copy_from(const Vector &p_from);
	Error _copy_on_write();

public:
	// A writable pointer: whatever is written through it may change the text.
	_FORCE_INLINE_ T *ptr() {
		_forget_hash();
		return _ptr;
	}
	_FORCE_INLINE_ const T *ptr() const { return _ptr; }

	_FORCE_INLINE_ int size() const { return _ptr ? *_get_size() : 0; }
	// Whether another vector shares the block, so that a write copies it
	// first.
	_FORCE_INLINE_ bool is_shared() const { return _ptr && atomic_load(_get_refcount()) > 1; }
	_FORCE_INLINE_ bool empty() const { return _ptr == nullptr; }

	// The text hash word of the block (HAS_HASH vectors only): 0 while not
	// known, and always 0 with no block. Setting it on a shared block is
	// allowed; p_hash must be String::hash() of the elements as they are.
	_FORCE_INLINE_ uint32_t _get_known_hash() const {
		static_assert(HAS_HASH, "only text blocks carry a hash word");
		return _ptr ? __atomic_load_n(_get_hash_word(), __ATOMIC_RELAXED) : 0u;
	}
	_FORCE_INLINE_ void _set_known_hash(uint32_t p_hash) const {
		static_assert(HAS_HASH, "only text blocks carry a hash word");
		if (_ptr) {
			__atomic_store_n(_get_hash_word(), p_hash, __ATOMIC_RELAXED);
		}
	}
	_FORCE_INLINE_ void clear() { resize(0); }

	// Releases the text vectors p_at(0) .. p_at(p_count - 1) as their
	// destructors would, in their stead: their lives end here. Neighbours that are pieces of
	// one allocation (see header), each held by its vector alone, give the
	// allocation's count of pieces back in one step instead of one each: a
	// split's pieces dropped together take one locked step per allocation,
	// none when they are all that is left of it. At a count of 1 no other
	// vector holds the piece, so none can take or drop a share meanwhile.
	template <class F>
	static void _release_run(int p_count, F p_at) {
		static_assert(HAS_HASH, "only text blocks are made as pieces");
		int i = 0;
		while (i < p_count) {
			Vector &v = p_at(i++);
			T *const data = v._ptr;
			if (!data) {
				continue;
			}
			void *const block = reinterpret_cast<uint8_t *>(data) - HEADER_SIZE;
			const uint32_t offset = *_piece_offset_of(block);
			if (!offset || atomic_load(reinterpret_cast<uint32_t *>(data) - 2) != 1) {
				v._unref(data);
				continue;
			}
			uint8_t *const pieces = reinterpret_cast<uint8_t *>(block) - offset;
			uint32_t run = 1;
			while (i < p_count) {
				Vector &w = p_at(i);
				T *const next = w._ptr;
				if (next) {
					void *const next_block = reinterpret_cast<uint8_t *>(next) - HEADER_SIZE;
					const uint32_t next_offset = *_piece_offset_of(next_block);
					if (!next_offset || reinterpret_cast<uint8_t *>(next_block) - next_offset != pieces ||
					    atomic_load(reinterpret_cast<uint32_t *>(next) - 2) != 1) {
						break;
					}
					run++;
				}
				i++;
			}
			uint32_t *const held = reinterpret_cast<uint32_t *>(pieces);
			if (atomic_load(held) == run || __atomic_sub_fetch(held, run, __ATOMIC_ACQ_REL) == 0) {
				Memory::free_static(pieces);
			}
		}
	}

	// Makes this vector's text block lasting (see header): from then on it
	// is never freed, and no copy or release of it touches its count. For a
	// text kept for the rest of the run, held by the caller while this
	// runs. False, with nothing changed, for no block and for a piece
	// (whose memory is its allocation's).
	bool _make_lasting() const {
		static_assert(HAS_HASH, "only text blocks are made lasting");
		if (!_ptr || _is_piece()) {
			return false;
		}
		uint32_t *const refc = _get_refcount();
		uint32_t count = __atomic_load_n(refc, __ATOMIC_RELAXED);
		while (!_count_is_lasting(count)) {
			if (__atomic_compare_exchange_n(refc, &count, LASTING_COUNT, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
				break;
			}
		}
		return true;
	}
	// Whether the block is a piece of a split's allocation (see header)
	// that no other vector shares.
	_FORCE_INLINE_ bool _is_lone_text_piece() const { return _is_piece() && atomic_load(_get_refcount()) == 1; }
	_FORCE_INLINE_ bool _is_lasting() const {
		static_assert(HAS_HASH, "only text blocks are made lasting");
		return _ptr && _count_is_lasting(__atomic_load_n(_get_refcount(), __ATOMIC_RELAXED));
	}

	// Largest allocation _make_pieces makes: below the size the C library
	// serves from its large-block bins, and the most a kept piece can hold.
	static constexpr size_t PIECES_LIMIT = 960;
	// Bytes a piece of p_size elements (terminator included) takes in an
	// allocation of pieces.
	static constexpr size_t _piece_bytes(int p_size) {
		return (HEADER_SIZE + (size_t)(uint32_t)p_size * sizeof(T) + 15) & ~(size_t)15;
	}
	// Text blocks for p_count pieces side by side in one allocation (see
	// header), piece i of p_sizes[i] elements (at least 1), each holding
	// one share, its elements left for the caller to fill; r_elements[i]
	// receives piece i's first element, to be handed to a vector by
	// _adopt_piece. The sizes must fit in PIECES_LIMIT with the count's 16
	// bytes. False, with nothing allocated, when the memory is refused.
	static bool _make_pieces(const int *p_sizes, int p_count, T **r_elements) {
		static_assert(HAS_HASH, "only text blocks are made as pieces");
		size_t total = 16;
		for (int i = 0; i < p_count; i++) {
			total += _piece_bytes(p_sizes[i]);
		}
		CHECK_COND_V(total > PIECES_LIMIT || p_count <= 0, false);
		uint8_t *const pieces = reinterpret_cast<uint8_t *>(Memory::alloc_static(total, ""));
		if (!pieces) {
			return false;
		}
		*reinterpret_cast<uint32_t *>(pieces) = (uint32_t)p_count;
		size_t at = 16;
		for (int i = 0; i < p_count; i++) {
			uint32_t *const header = reinterpret_cast<uint32_t *>(pieces + at);
			header[0] = 0; // no known hash
			header[1] = (uint32_t)at;
			header[2] = 1;
			header[3] = (uint32_t)p_sizes[i];
			r_elements[i] = _elements_of(pieces + at);
			at += _piece_bytes(p_sizes[i]);
		}
		return true;
	}
	// Takes over a piece _make_pieces made (its one share); what this
	// vector held is released first.
	void _adopt_piece(T *p_elements) {
		_unref(_ptr);
		_ptr = p_elements;
	}

	Error resize(int p_size);
	bool push_back(T p_elem); // true when it failed
	// push_back's path that needs no allocator call (see there), p_elem
	// copied straight into the room after the last element; false, with
	// nothing done, where push_back must grow or copy the block (which may
	// move the elements p_elem may be one of, so it takes its copy first).
	_FORCE_INLINE_ bool _append_in_room(const T &p_elem) {
		if (!_ptr) {
			return false;
		}
		const int s = *_get_size();
		const uint64_t last = HEADER_SIZE + (uint64_t)(uint32_t)s * sizeof(T) - 1; // s >= 1
		if (!(((last ^ (last + sizeof(T))) <= last) & (__atomic_load_n(_get_refcount(), __ATOMIC_RELAXED) == 1)) || _is_piece()) {
			return false;
		}
		_forget_hash();
		new ((void *)&_ptr[s]) T(p_elem);
		*_get_size() = s + 1;
		return true;
	}
	void remove(int p_index);
	Error insert(int p_pos, const T &p_val);
	int find(const T &p_val) const;
	void invert();

	// Introsort (core/sort.h), not stable. Sorting writes, so a shared block
	// is copied first (through the writable operator[]).
	template <class C>
	void sort_custom() {
		int len = size();
		if (len == 0) {
			return;
		}
		T *data = &operator[](0);
		if (data != _ptr) {
			return; // the copy failed and operator[] reported it
		}
		SortArray<T, C> sorter;
		sorter.sort(data, len);
	}

	void sort() { sort_custom<_DefaultComparator<T>>(); }

	_FORCE_INLINE_ T &operator[](int p_index) {
		_Dummy aux;
		CHECK_COND_V_ACCESS(p_index<0 || p_index>=size(), aux);
		CHECK_COND_V_ACCESS(_copy_on_write() != OK, aux);
		return _ptr[p_index];
	}

	_FORCE_INLINE_ const T &operator[](int p_index) const {
		_Dummy aux;
		CHECK_COND_V_ACCESS(p_index<0 || p_index>=size(), aux);
		return _ptr[p_index];
	}

	_FORCE_INLINE_ const T &get(int p_index) const { return operator[](p_index); }

	_FORCE_INLINE_ void set(int p_index, const T &p_elem) {
		operator[](p_index) = p_elem;
	}

	_FORCE_INLINE_ Vector() {}
	_FORCE_INLINE_ Vector(const Vector &p_from) { _copy_from(p_from); }
	_FORCE_INLINE_ void operator=(const Vector &p_from) { _copy_from(p_from); }
	// A move hands the block over without touching its share count; the
	// source is left empty.
	_FORCE_INLINE_ Vector(Vector &&p_from) noexcept :
			_ptr(p_from._ptr) { p_from._ptr = nullptr; }
	_FORCE_INLINE_ void operator=(Vector &&p_from) noexcept {
		if (this != &p_from) {
			T *old = _ptr;
			_ptr = p_from._ptr;
			p_from._ptr = nullptr;
			_unref(old);
		}
	}
	_FORCE_INLINE_ ~Vector() { _unref(_ptr); }
};

template <class T>
void Vector<T>::_unref(T *p_data) {
	if (!p_data) {
		return;
	}
	uint8_t *block = reinterpret_cast<uint8_t *>(p_data) - HEADER_SIZE;
	uint32_t *refc = reinterpret_cast<uint32_t *>(p_data) - 2;
	// A count of 1 is this vector's own share: no other vector holds the
	// block, so none can take or drop a share meanwhile, and the block is
	// freed without the locked decrement. The acquire load orders the last
	// other sharer's release of its share before the elements are destroyed.
	// A lasting block (see header) is left as it is.
	const uint32_t count = atomic_load(refc);
	if (count != 1 && (_count_is_lasting(count) || atomic_decrement(refc) > 0)) {
		return; // other owners remain, or the block lasts
	}
	if constexpr (!std::is_trivially_destructible<T>::value) {
		ElementRun<T>::destroy(p_data, *(reinterpret_cast<int *>(p_data) - 1));
	}
	_free_text_block(block);
}

template <class T>
void Vector<T>::_copy_from(const Vector &p_from) {
	if (_ptr == p_from._ptr) {
		return; // same block, or both empty
	}
	_unref(_ptr);
	_ptr = nullptr;
	if (!p_from._ptr) {
		return;
	}
	if constexpr (HAS_HASH) {
		// atomic_conditional_increment, which a lasting block (a count
		// below 0 as a signed value) shares without a step of its count.
		uint32_t *const refc = p_from._get_refcount();
		uint32_t count = __atomic_load_n(refc, __ATOMIC_RELAXED);
		while ((int32_t)count > 0 && !__atomic_compare_exchange_n(refc, &count, count + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
		}
		if (count != 0) {
			_ptr = p_from._ptr;
		}
		return;
	}
	if (atomic_conditional_increment(p_from._get_refcount()) > 0) {
		_ptr = p_from._ptr;
	}
}

// Gives this vector a private block when its block is shared. On failure
// (allocation refused) the vector keeps sharing and nothing may be written.
template <class T>
Error Vector<T>::_copy_on_write() {
	if (!_ptr) {
		return OK;
	}
	if (atomic_load(_get_refcount()) <= 1) {
		_forget_hash(); // a write follows
		return OK; // sole owner
	}
	int current_size = *_get_size();
	size_t alloc_size = 0;
	CHECK_COND_V(!_get_alloc_size(current_size, &alloc_size), ERR_OUT_OF_MEMORY);
	void *mem_new = Memory::alloc_static(alloc_size, "");
	CHECK_COND_V(!mem_new, ERR_OUT_OF_MEMORY);

	T *_data = _elements_of(mem_new);
	_init_text_header(mem_new);
	*(reinterpret_cast<uint32_t *>(_data) - 2) = 1;
	*(reinterpret_cast<int *>(_data) - 1) = current_size;
	if constexpr (std::is_trivially_copyable<T>::value) {
		memcpy((void *)_data, (const void *)_ptr, (size_t)current_size * sizeof(T));
	} else {
		for (int i = 0; i < current_size; i++) {
			new ((void *)&_data[i]) T(_ptr[i]);
		}
	}
	_unref(_ptr);
	_ptr = _data;
	return OK;
}

template <class T>
Error Vector<T>::resize(int p_size) {
	CHECK_COND_V(p_size<0, ERR_INVALID_PARAMETER);

	int current_size = size();
	if (p_size == current_size) {
		return OK;
	}
	if (p_size == 0) {
		// A shared block is not copied just to be dropped.
		_unref(_ptr);
		_ptr = nullptr;
		return OK;
	}

	size_t alloc_size = 0;
	CHECK_COND_V(!_get_alloc_size(p_size, &alloc_size), ERR_OUT_OF_MEMORY);

	if (current_size > 0 && ((p_size > current_size && atomic_load(_get_refcount()) > 1) || _is_piece())) {
		// A shared block about to grow (the first append to a copy of a
		// text) is copied straight into a private block of the new size,
		// not into one of its own size that the growth then moves again; a
		// piece (see header) leaves its place for a block of its own the
		// same way, whether it grows or shrinks.
		void *mem_new = Memory::alloc_static(alloc_size, "");
		CHECK_COND_V(!mem_new, ERR_OUT_OF_MEMORY);
		T *data = _elements_of(mem_new);
		_init_text_header(mem_new);
		*(reinterpret_cast<uint32_t *>(data) - 2) = 1;
		*(reinterpret_cast<int *>(data) - 1) = p_size;
		const int kept = p_size < current_size ? p_size : current_size;
		if constexpr (std::is_trivially_copyable<T>::value) {
			memcpy((void *)data, (const void *)_ptr, (size_t)kept * sizeof(T));
		} else {
			for (int i = 0; i < kept; i++) {
				new ((void *)&data[i]) T(_ptr[i]);
			}
		}
		if constexpr (!std::is_trivially_default_constructible<T>::value) {
			for (int i = kept; i < p_size; i++) {
				new ((void *)&data[i]) T;
			}
		}
		_unref(_ptr);
		_ptr = data;
		return OK;
	}

	Error cow_err = _copy_on_write();
	if (cow_err != OK) {
		return cow_err;
	}

	if (p_size > current_size) {
		if (current_size == 0) {
			void *block = Memory::alloc_static(alloc_size, "");
			_ptr = block ? _elements_of(block) : nullptr;
			CHECK_COND_V(!_ptr, ERR_OUT_OF_MEMORY);
			_init_text_header(block);
			*_get_refcount() = 1;
			*_get_size() = 0;
		} else {
			size_t old_alloc_size = 0;
			_get_alloc_size(current_size, &old_alloc_size);
			// Within one power of two the block already has room; asking the
			// allocator again would only cost time.
			if (alloc_size != old_alloc_size) {
				// Its name is part of the failure report.
				void *_ptrnew = nullptr;
				if (alloc_size <= SMALL_BLOCK_SIZE) {
					// A small block moves to a fresh one: the C library hands
					// those out from its per-thread cache, while growing one in
					// place takes its slow path whenever the next chunk is in
					// use (the usual case for a string built by appends).
					_ptrnew = Memory::alloc_static(alloc_size, "");
					CHECK_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
					memcpy(_ptrnew, _get_block(), HEADER_SIZE + (size_t)current_size * sizeof(T));
					Memory::free_static(_get_block());
				} else {
					_ptrnew = Memory::realloc_static(_get_block(), alloc_size);
					CHECK_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
				}
				_ptr = _elements_of(_ptrnew);
			}
		}
		if constexpr (!std::is_trivially_default_constructible<T>::value) {
			for (int i = current_size; i < p_size; i++) {
				new ((void *)&_ptr[i]) T;
			}
		}
		*_get_size() = p_size;
	} else {
		if constexpr (!std::is_trivially_destructible<T>::value) {
			for (int i = p_size; i < current_size; i++) {
				_ptr[i].~T();
			}
		}
		// The elements beyond p_size are gone: the count follows at once, so a
		// failed shrink below leaves a consistent (if roomy) block.
		*_get_size() = p_size;

		size_t old_alloc_size = 0;
		_get_alloc_size(current_size, &old_alloc_size);
		if (alloc_size != old_alloc_size) {
			void *_ptrnew = Memory::realloc_static(_get_block(), alloc_size);
			CHECK_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
			_ptr = _elements_of(_ptrnew);
		}
	}
	return OK;
}

template <class T>
bool Vector<T>::push_back(T p_elem) {
	// Fast path: a private block with room left in its power of two needs no
	// allocator call, so the append is a store and a count update.
	//
	// Room test without finding the power of two: the block is the smallest
	// power of two holding `used` bytes, so one more element fits exactly when
	// used - 1 and used - 1 + sizeof(T) have the same highest set bit, that is
	// when their XOR (which then lacks that bit) is not above used - 1. This
	// keeps a bit scan off every append.
	//
	// The share count is read plainly (relaxed): at 1 no other vector can
	// raise it while this one is being written.
	if (_ptr) {
		const int s = *_get_size();
		const uint64_t last = HEADER_SIZE + (uint64_t)(uint32_t)s * sizeof(T) - 1; // s >= 1
		if (((last ^ (last + sizeof(T))) <= last) & (__atomic_load_n(_get_refcount(), __ATOMIC_RELAXED) == 1) && !_is_piece()) {
			_forget_hash();
			new ((void *)&_ptr[s]) T(std::move(p_elem));
			*_get_size() = s + 1;
			return false;
		}
	}
	Error err = resize(size() + 1);
	CHECK_COND_V(err, true);
	// resize left the block private, so the last element is written directly.
	_ptr[size() - 1] = std::move(p_elem);
	return false;
}

template <class T>
void Vector<T>::remove(int p_index) {
	CHECK_INDEX(p_index, size());
	if (_copy_on_write() != OK) {
		return;
	}
	int len = size();
	for (int i = p_index; i < len - 1; i++) {
		_ptr[i] = _ptr[i + 1];
	}
	// One element fewer in a block that keeps its power of two (see
	// header) needs no allocator call: the last element goes in place, as
	// resize() would drop it.
	size_t alloc_size = 0, shrunk_size = 0;
	if (len > 1 && _get_alloc_size(len, &alloc_size) && _get_alloc_size(len - 1, &shrunk_size) && alloc_size == shrunk_size) {
		if constexpr (!std::is_trivially_destructible<T>::value) {
			_ptr[len - 1].~T();
		}
		*_get_size() = len - 1;
		return;
	}
	resize(len - 1);
}

template <class T>
Error Vector<T>::insert(int p_pos, const T &p_val) {
	CHECK_INDEX_V(p_pos, size()+1, ERR_INVALID_PARAMETER);
	// p_val may be an element of this vector: copy it before anything moves.
	T val = p_val;
	Error err = resize(size() + 1);
	if (err != OK) {
		return err;
	}
	for (int i = size() - 1; i > p_pos; i--) {
		_ptr[i] = _ptr[i - 1];
	}
	_ptr[p_pos] = val;
	return OK;
}

template <class T>
int Vector<T>::find(const T &p_val) const {
	int len = size();
	for (int i = 0; i < len; i++) {
		if (_ptr[i] == p_val) {
			return i;
		}
	}
	return -1;
}

template <class T>
void Vector<T>::invert() {
	int len = size();
	if (len < 2) {
		return;
	}
	if (_copy_on_write() != OK) {
		return;
	}
	for (int i = 0; i < len / 2; i++) {
		SWAP(_ptr[i], _ptr[len - i - 1]);
	}
}

#endif // ORVANE_CORE_VECTOR_H
