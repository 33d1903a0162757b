#pragma once

// Array and DVector values written as literals: arr({ 1, "a" }),
// dv({ 1.5f, 2.0f }), dv<uint8_t>({ 1, 2 }).

#include <initializer_list>

#include "core/array.h"
#include "core/dvector.h"
#include "core/variant.h"

inline Array arr(std::initializer_list<Variant> p_items, bool p_shared = false) {
	Array a(p_shared);
	for (const Variant &v : p_items) {
		a.push_back(v);
	}
	return a;
}

template <class T>
DVector<T> dv(std::initializer_list<T> p_items) {
	DVector<T> d;
	for (const T &v : p_items) {
		d.push_back(v);
	}
	return d;
}
