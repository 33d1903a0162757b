#pragma once

// VMap<K, V>: a map kept as one Vector of {key, value} pairs in strictly
// increasing key order (by `<`), found by binary search. Compact and cheap to
// read for small, read-mostly tables; inserting and erasing shift the vector.
// The pairs share storage between copies like any Vector and are copied at
// the first write.

#include "core/pair.h"
#include "core/typedefs.h"
#include "core/vector.h"

template <class K, class V>
class VMap {
public:
	struct _Pair {
		K key;
		V value;

		_Pair()
		    : key(), value() {}
		_Pair(const K &p_key, const V &p_value)
		    : key(p_key), value(p_value) {}
	};

private:
	Vector<_Pair> _data;

	// Index of p_key, or where it would go: the last probed middle, plus one
	// when that key is less than p_key (0 for an empty vector).
	_FORCE_INLINE_ int _find(const K &p_key, bool &r_exact) const {
		r_exact = false;
		if (_data.empty()) {
			return 0;
		}
		int low = 0;
		int high = _data.size() - 1;
		const _Pair *a = _data.ptr();
		int middle = 0;

		while (low <= high) {
			middle = (low + high) / 2;
			if (p_key < a[middle].key) {
				high = middle - 1;
			} else if (a[middle].key < p_key) {
				low = middle + 1;
			} else {
				r_exact = true;
				return middle;
			}
		}

		if (a[middle].key < p_key) {
			middle++;
		}
		return middle;
	}

public:
	// Index of p_key, or -1.
	_FORCE_INLINE_ int _find_exact(const K &p_key) const {
		bool exact;
		int pos = _find(p_key, exact);
		return exact ? pos : -1;
	}

	int insert(const K &p_key, const V &p_val) {
		bool exact;
		int pos = _find(p_key, exact);
		if (exact) {
			_data[pos].value = p_val;
			return pos;
		}
		_data.insert(pos, _Pair(p_key, p_val));
		return pos;
	}

	bool has(const K &p_key) const { return _find_exact(p_key) != -1; }

	void erase(const K &p_key) {
		int pos = _find_exact(p_key);
		if (pos < 0) {
			return;
		}
		_data.remove(pos);
	}

	int find(const K &p_key) const { return _find_exact(p_key); }

	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	void clear() { _data.clear(); }

	// Read access to the pairs by index, in key order.
	_FORCE_INLINE_ const _Pair *get_array() const { return _data.ptr(); }
	_FORCE_INLINE_ const _Pair &get_pair(int p_index) const { return _data[p_index]; }
	_FORCE_INLINE_ const K &getk(int p_index) const { return _data[p_index].key; }
	_FORCE_INLINE_ const V &getv(int p_index) const { return _data[p_index].value; }

	// The value under p_key; inserts a default value when absent. Writable,
	// so a shared vector is copied first.
	V &operator[](const K &p_key) {
		bool exact;
		int pos = _find(p_key, exact);
		if (!exact) {
			_data.insert(pos, _Pair(p_key, V()));
		}
		return _data[pos].value;
	}

	// The key must be present; a missing key yields the report and the dummy
	// of the vector's out-of-range access.
	const V &operator[](const K &p_key) const {
		int pos = _find_exact(p_key);
		return _data[pos].value;
	}
};
