#pragma once

// The record behind an Array, and the inline element accessors of the
// script interpreter's index paths. Only core/array.cpp and code that calls
// those accessors include this.

#include "core/array.h"
#include "core/variant.h"
#include "core/vector.h"

#include <atomic>

struct ArrayPrivate {
	std::atomic<uint32_t> refcount;
	Vector<Variant> array;
	bool shared;
};

inline const Variant *Array::_get_ptr(int p_idx) const {
	const Vector<Variant> &a = _p->array;
	return (uint32_t)p_idx < (uint32_t)a.size() ? a.ptr() + p_idx : nullptr;
}

inline Variant *Array::_get_ptrw(int p_idx) {
	Vector<Variant> &a = _p->array;
	return (uint32_t)p_idx < (uint32_t)a.size() && !a.is_shared() ? a.ptr() + p_idx : nullptr;
}

inline void Array::_take_shares(uint32_t p_count) const {
	_p->refcount.fetch_add(p_count, std::memory_order_relaxed);
}

inline bool Array::_held_elsewhere() const {
	return _p->refcount.load(std::memory_order_acquire) > 1;
}

inline bool Array::_shared_record() const {
	return _p->shared;
}

inline bool Array::_same_record(const Array &p_array) const {
	return _p == p_array._p;
}
