#ifndef SORT_GUARDED_H
#define SORT_GUARDED_H

#include <utility>

// In-place introsort that never leaves [0, n), whatever the comparator
// answers: every scan is bounded by the range, each partition step shrinks
// the range by at least one element, and the depth limit (2 log2 n) hands
// over to heap sort. A strict weak order gives a sorted range; any other
// comparator (scripts, mixed kinds) gives some permutation of the elements
// and terminates in O(n log n) comparisons. Not stable.
//
// Elements are exchanged with an unqualified swap(), so a type may provide a
// cheap one found by argument-dependent lookup.

template <class T, class Less>
class SortGuarded {
	T *a;
	Less &less;

	static void _swap(T &p_a, T &p_b) {
		using std::swap;
		swap(p_a, p_b);
	}

	void _insertion(int p_lo, int p_hi) {
		for (int i = p_lo + 1; i < p_hi; i++) {
			int j = i;
			while (j > p_lo && less(a[j], a[j - 1])) {
				_swap(a[j], a[j - 1]);
				j--;
			}
		}
	}

	void _sift_down(int p_lo, int p_root, int p_n) {
		int root = p_root;
		for (;;) {
			int child = 2 * root + 1;
			if (child >= p_n) {
				return;
			}
			if (child + 1 < p_n && less(a[p_lo + child], a[p_lo + child + 1])) {
				child++;
			}
			if (!less(a[p_lo + root], a[p_lo + child])) {
				return;
			}
			_swap(a[p_lo + root], a[p_lo + child]);
			root = child;
		}
	}

	void _heap(int p_lo, int p_hi) {
		const int n = p_hi - p_lo;
		for (int i = n / 2 - 1; i >= 0; i--) {
			_sift_down(p_lo, i, n);
		}
		for (int end = n - 1; end > 0; end--) {
			_swap(a[p_lo], a[p_lo + end]);
			_sift_down(p_lo, 0, end);
		}
	}

	// Puts the median of three at p_mid and returns it by value: the pivot is
	// a copy, so the swaps of the partition cannot change it.
	T _median(int p_lo, int p_mid, int p_hi) {
		if (less(a[p_mid], a[p_lo])) {
			_swap(a[p_mid], a[p_lo]);
		}
		if (less(a[p_hi], a[p_mid])) {
			_swap(a[p_hi], a[p_mid]);
			if (less(a[p_mid], a[p_lo])) {
				_swap(a[p_mid], a[p_lo]);
			}
		}
		return a[p_mid];
	}

	void _introsort(int p_lo, int p_hi, int p_depth) {
		while (p_hi - p_lo > 16) {
			if (p_depth == 0) {
				_heap(p_lo, p_hi);
				return;
			}
			p_depth--;
			const T pivot = _median(p_lo, p_lo + (p_hi - p_lo) / 2, p_hi - 1);
			int i = p_lo;
			int j = p_hi - 1;
			for (;;) {
				while (i < p_hi && less(a[i], pivot)) {
					i++;
				}
				while (j > p_lo && less(pivot, a[j])) {
					j--;
				}
				if (i >= j) {
					break;
				}
				_swap(a[i], a[j]);
				i++;
				j--;
			}
			// A consistent order puts the cut strictly inside; clamping keeps
			// both halves smaller than the range for any other comparator.
			int cut = i;
			if (cut <= p_lo) {
				cut = p_lo + 1;
			} else if (cut >= p_hi) {
				cut = p_hi - 1;
			}
			if (cut - p_lo < p_hi - cut) {
				_introsort(p_lo, cut, p_depth);
				p_lo = cut;
			} else {
				_introsort(cut, p_hi, p_depth);
				p_hi = cut;
			}
		}
		_insertion(p_lo, p_hi);
	}

public:
	SortGuarded(T *p_array, Less &p_less) :
			a(p_array), less(p_less) {}

	void sort(int p_n) {
		if (p_n < 2) {
			return;
		}
		int depth = 0;
		for (int n = p_n; n > 1; n >>= 1) {
			depth += 2;
		}
		_introsort(0, p_n, depth);
	}
};

template <class T, class Less>
void sort_guarded(T *p_array, int p_n, Less &p_less) {
	SortGuarded<T, Less>(p_array, p_less).sort(p_n);
}

#endif // SORT_GUARDED_H
