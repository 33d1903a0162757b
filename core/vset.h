#pragma once

// VSet<T>: a set kept as one Vector<T> in strictly increasing order (by
// `<`), found by binary search; see VMap for the trade-off.

#include "core/typedefs.h"
#include "core/vector.h"

template <class T>
class VSet {
	Vector<T> _data;

	// Index of p_val, or where it would go (see VMap::_find).
	_FORCE_INLINE_ int _find(const T &p_val, bool &r_exact) const {
		r_exact = false;
		if (_data.empty()) {
			return 0;
		}
		int low = 0;
		int high = _data.size() - 1;
		const T *a = _data.ptr();
		int middle = 0;

		while (low <= high) {
			middle = (low + high) / 2;
			if (p_val < a[middle]) {
				high = middle - 1;
			} else if (a[middle] < p_val) {
				low = middle + 1;
			} else {
				r_exact = true;
				return middle;
			}
		}

		if (a[middle] < p_val) {
			middle++;
		}
		return middle;
	}

public:
	// Index of p_val, or -1.
	_FORCE_INLINE_ int find(const T &p_val) const {
		bool exact;
		int pos = _find(p_val, exact);
		return exact ? pos : -1;
	}

	void insert(const T &p_val) {
		bool exact;
		int pos = _find(p_val, exact);
		if (exact) {
			return;
		}
		_data.insert(pos, p_val);
	}

	bool has(const T &p_val) const { return find(p_val) != -1; }

	void erase(const T &p_val) {
		int pos = find(p_val);
		if (pos < 0) {
			return;
		}
		_data.remove(pos);
	}

	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	void clear() { _data.clear(); }

	_FORCE_INLINE_ const T &operator[](int p_index) const { return _data[p_index]; }
};
