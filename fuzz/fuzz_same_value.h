// Deep equality of values for the round-trip oracles of the text-form fuzz
// targets. Variant's own == compares arrays, dictionaries and image data by
// identity, which two loads never share; here they compare by content
// (dictionaries as maps, whatever their key order), and
// reals by their bits (so -0.0 differs from 0.0, and a NaN equals itself;
// a dictionary key holding a NaN is compared by content alone, its value
// being out of every lookup's reach).
// The components of vectors, colours, transforms and their arrays compare
// as floats do, except that a NaN equals a NaN.
#pragma once

#include "core/dictionary.h"
#include "core/image.h"
#include "core/os/input_event.h"
#include "core/variant.h"

#include <cmath>
#include <cstring>

template <class T>
inline bool fuzz_same_floats(const T &p_a, const T &p_b) {
	static_assert(sizeof(T) % sizeof(float) == 0, "a value made of floats");
	float a[sizeof(T) / sizeof(float)], b[sizeof(T) / sizeof(float)];
	memcpy(a, &p_a, sizeof(T));
	memcpy(b, &p_b, sizeof(T));
	for (size_t i = 0; i < sizeof(T) / sizeof(float); i++) {
		if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) {
			return false;
		}
	}
	return true;
}

template <class T>
inline bool fuzz_same_float_array(const DVector<T> &p_a, const DVector<T> &p_b) {
	if (p_a.size() != p_b.size()) {
		return false;
	}
	for (int i = 0; i < p_a.size(); i++) {
		if (!fuzz_same_floats(p_a[i], p_b[i])) {
			return false;
		}
	}
	return true;
}

inline bool fuzz_same_value(const Variant &p_a, const Variant &p_b, int p_depth = 0) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	if (p_depth > 256) {
		return false; // deeper than any text the readers accept
	}
	switch (p_a.get_type()) {
		case Variant::REAL: {
			double a = p_a;
			double b = p_b;
			return memcmp(&a, &b, sizeof(double)) == 0;
		}
		case Variant::VECTOR2:
			return fuzz_same_floats<Vector2>(p_a, p_b);
		case Variant::RECT2:
			return fuzz_same_floats<Rect2>(p_a, p_b);
		case Variant::VECTOR3:
			return fuzz_same_floats<Vector3>(p_a, p_b);
		case Variant::MATRIX32:
			return fuzz_same_floats<Matrix32>(p_a, p_b);
		case Variant::PLANE:
			return fuzz_same_floats<Plane>(p_a, p_b);
		case Variant::QUAT:
			return fuzz_same_floats<Quat>(p_a, p_b);
		case Variant::_AABB:
			return fuzz_same_floats<AABB>(p_a, p_b);
		case Variant::MATRIX3:
			return fuzz_same_floats<Matrix3>(p_a, p_b);
		case Variant::TRANSFORM:
			return fuzz_same_floats<Transform>(p_a, p_b);
		case Variant::COLOR:
			return fuzz_same_floats<Color>(p_a, p_b);
		case Variant::REAL_ARRAY:
			return fuzz_same_float_array<real_t>(p_a, p_b);
		case Variant::VECTOR2_ARRAY:
			return fuzz_same_float_array<Vector2>(p_a, p_b);
		case Variant::VECTOR3_ARRAY:
			return fuzz_same_float_array<Vector3>(p_a, p_b);
		case Variant::COLOR_ARRAY:
			return fuzz_same_float_array<Color>(p_a, p_b);
		case Variant::ARRAY: {
			Array a = p_a;
			Array b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!fuzz_same_value(a[i], b[i], p_depth + 1)) {
					return false;
				}
			}
			return true;
		}
		case Variant::DICTIONARY: {
			// As maps: a dictionary's key order follows the history of its
			// table, not only its content.
			Dictionary a = p_a;
			Dictionary b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			List<Variant> ka, kb;
			a.get_key_list(&ka);
			b.get_key_list(&kb);
			// A key holding a NaN equals nothing, itself included: no lookup
			// finds it or reaches its value (the writers store Nil under it).
			// Such keys must come back as often and with the same content.
			List<Variant> lost_a, lost_b;
			for (const List<Variant>::Element *E = ka.front(); E; E = E->next()) {
				if (!a.has(E->get())) {
					lost_a.push_back(E->get());
				}
			}
			for (const List<Variant>::Element *E = kb.front(); E; E = E->next()) {
				if (!b.has(E->get())) {
					lost_b.push_back(E->get());
				}
			}
			if (lost_a.size() != lost_b.size()) {
				return false;
			}
			auto count_like = [p_depth](const List<Variant> &p_keys, const Variant &p_like) {
				int count = 0;
				for (const List<Variant>::Element *F = p_keys.front(); F; F = F->next()) {
					count += fuzz_same_value(F->get(), p_like, p_depth + 1);
				}
				return count;
			};
			for (const List<Variant>::Element *E = lost_a.front(); E; E = E->next()) {
				if (count_like(lost_a, E->get()) != count_like(lost_b, E->get())) {
					return false;
				}
			}
			for (const List<Variant>::Element *E = ka.front(); E; E = E->next()) {
				const Variant &key = E->get();
				Variant::Type t = key.get_type();
				bool by_identity = t == Variant::ARRAY || t == Variant::DICTIONARY || t == Variant::IMAGE;
				if (!by_identity && !a.has(key)) {
					continue; // matched above
				}
				if (!by_identity) {
					if (!b.has(key) || !fuzz_same_value(a[key], b[key], p_depth + 1)) {
						return false;
					}
					continue;
				}
				// Container keys hash by identity: find the equal one by content.
				bool found = false;
				for (const List<Variant>::Element *F = kb.front(); F && !found; F = F->next()) {
					found = fuzz_same_value(key, F->get(), p_depth + 1) && fuzz_same_value(a[key], b[F->get()], p_depth + 1);
				}
				if (!found) {
					return false;
				}
			}
			return true;
		}
		case Variant::IMAGE: {
			Image a = p_a;
			Image b = p_b;
			if (a.empty() || b.empty()) {
				return a.empty() == b.empty();
			}
			DVector<uint8_t> da = a.get_data();
			DVector<uint8_t> db = b.get_data();
			return a.get_format() == b.get_format() && a.get_width() == b.get_width() && a.get_height() == b.get_height() &&
					a.get_mipmaps() == b.get_mipmaps() && da.size() == db.size() &&
					(da.size() == 0 || memcmp(da.read().ptr(), db.read().ptr(), da.size()) == 0);
		}
		default:
			return p_a == p_b;
	}
}
