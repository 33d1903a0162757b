#pragma once

#include <type_traits>

#include "core/typedefs.h"

// SortArray: the engine's one sorting algorithm, an introsort over a plain
// array. Ranges are [first, last). The quicksort phase stops at ranges of
// INTROSORT_THRESHOLD elements or fewer and is bounded to 2 * floor(log2 n)
// levels, after which it switches to heap sort; a single insertion pass over
// the whole array finishes the job.
//
// Comparators answer "must a come before b" (a strict weak order). The sort
// still never reads or writes outside [0, n) when a comparator breaks that
// order (a script callback, floats holding NaN): the scans that would
// otherwise rely on a sentinel element stop at the range bounds. With a
// consistent comparator those bounds are never reached, so the result is the
// same element for element. The default comparators on integers, enumerations
// and pointers cannot break the order, and skip those checks. The sort is not
// stable.

template <class T>
struct _DefaultComparator {
	inline bool operator()(const T &a, const T &b) const { return (a < b); }
};

template <class T>
struct Comparator {
	inline bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};

// True when C is certain to be a strict weak order over T: the default
// comparators on integers, enumerations and pointers. Only then do the scans
// drop their range checks.
template <class T, class C>
struct _SortOrderIsTrusted : std::false_type {};
template <class T>
struct _SortOrderIsTrusted<T, _DefaultComparator<T>> : std::bool_constant<std::is_integral<T>::value || std::is_enum<T>::value || std::is_pointer<T>::value> {};
template <class T>
struct _SortOrderIsTrusted<T, Comparator<T>> : std::bool_constant<std::is_integral<T>::value || std::is_enum<T>::value || std::is_pointer<T>::value> {};

template <class T, class C = _DefaultComparator<T>>
class SortArray {
	static constexpr bool TRUSTED = _SortOrderIsTrusted<T, C>::value;

	enum {
		INTROSORT_THRESHOLD = 16
	};

	static inline void _swap(T &a, T &b) {
		T tmp = a;
		a = b;
		b = tmp;
	}

public:
	C compare;

	// The median of a, b and c by the comparator (ties resolve to the order
	// below, which fixes the pivot, and so the result, for equal keys).
	inline const T &median_of_3(const T &a, const T &b, const T &c) const {
		if (compare(a, b)) {
			if (compare(b, c)) {
				return b;
			} else if (compare(a, c)) {
				return c;
			} else {
				return a;
			}
		} else if (compare(a, c)) {
			return a;
		} else if (compare(b, c)) {
			return c;
		} else {
			return b;
		}
	}

	// floor(log2 n) for n >= 1, 0 for n <= 1.
	static inline int bitlog(int n) {
		int k;
		for (k = 0; n != 1 && n > 0; n >>= 1) {
			++k;
		}
		return k;
	}

	// Heap with the "greatest" element (by the comparator) on top.
	inline void push_heap(int p_first, int p_hole_idx, int p_top_index, T p_value, T *p_array) {
		int parent = (p_hole_idx - 1) / 2;
		while (p_hole_idx > p_top_index && compare(p_array[p_first + parent], p_value)) {
			p_array[p_first + p_hole_idx] = p_array[p_first + parent];
			p_hole_idx = parent;
			parent = (p_hole_idx - 1) / 2;
		}
		p_array[p_first + p_hole_idx] = p_value;
	}

	inline void pop_heap(int p_first, int p_last, int p_result, T p_value, T *p_array) {
		p_array[p_result] = p_array[p_first];
		adjust_heap(p_first, 0, p_last - p_first, p_value, p_array);
	}

	inline void pop_heap(int p_first, int p_last, T *p_array) {
		pop_heap(p_first, p_last - 1, p_last - 1, p_array[p_last - 1], p_array);
	}

	// Moves the hole at p_hole_idx down to a leaf, always taking the larger
	// child (the right one unless it comes before the left one), then lets
	// p_value rise back up, never above the starting hole.
	inline void adjust_heap(int p_first, int p_hole_idx, int p_len, T p_value, T *p_array) {
		int top_index = p_hole_idx;
		int second_child = 2 * p_hole_idx + 2;

		while (second_child < p_len) {
			if (compare(p_array[p_first + second_child], p_array[p_first + (second_child - 1)])) {
				second_child--;
			}
			p_array[p_first + p_hole_idx] = p_array[p_first + second_child];
			p_hole_idx = second_child;
			second_child = 2 * (second_child + 1);
		}

		if (second_child == p_len) {
			p_array[p_first + p_hole_idx] = p_array[p_first + (second_child - 1)];
			p_hole_idx = second_child - 1;
		}
		push_heap(p_first, p_hole_idx, top_index, p_value, p_array);
	}

	inline void make_heap(int p_first, int p_last, T *p_array) {
		if (p_last - p_first < 2) {
			return;
		}
		int len = p_last - p_first;
		int parent = (len - 2) / 2;

		while (true) {
			adjust_heap(p_first, parent, len, p_array[p_first + parent], p_array);
			if (parent == 0) {
				return;
			}
			parent--;
		}
	}

	inline void sort_heap(int p_first, int p_last, T *p_array) {
		while (p_last - p_first > 1) {
			pop_heap(p_first, p_last--, p_array);
		}
	}

	// After the call the smallest (middle - first) elements of [first, last)
	// are sorted in [first, middle); the rest follow in no particular order.
	inline void partial_sort(int p_first, int p_last, int p_middle, T *p_array) {
		make_heap(p_first, p_middle, p_array);
		for (int i = p_middle; i < p_last; i++) {
			if (compare(p_array[i], p_array[p_first])) {
				pop_heap(p_first, p_middle, i, p_array[i], p_array);
			}
		}
		sort_heap(p_first, p_middle, p_array);
	}

	// Selection by heap: the (middle - first) smallest elements of
	// [first, last) end up in [first, middle) as a heap with their greatest
	// on top.
	inline void partial_select(int p_first, int p_middle, int p_last, T *p_array) {
		make_heap(p_first, p_middle, p_array);
		for (int i = p_middle; i < p_last; i++) {
			if (compare(p_array[i], p_array[p_first])) {
				pop_heap(p_first, p_middle, i, p_array[i], p_array);
			}
		}
	}

	// Hoare partition around p_pivot. The scans are bounded by the range so
	// that an inconsistent comparator cannot carry them outside it.
	_FORCE_INLINE_ int partitioner(int p_first, int p_last, const T &p_pivot, T *p_array) {
		const int unmodified_first = p_first;
		const int unmodified_last = p_last;

		while (true) {
			while (compare(p_array[p_first], p_pivot)) {
				if constexpr (!TRUSTED) {
					if (p_first == unmodified_last - 1) {
						break;
					}
				}
				p_first++;
			}
			p_last--;
			while (compare(p_pivot, p_array[p_last])) {
				if constexpr (!TRUSTED) {
					if (p_last == unmodified_first) {
						break;
					}
				}
				p_last--;
			}

			if (!(p_first < p_last)) {
				return p_first;
			}

			_swap(p_array[p_first], p_array[p_last]);
			p_first++;
		}
	}

	inline void introsort(int p_first, int p_last, T *p_array, int p_max_depth) {
		while (p_last - p_first > INTROSORT_THRESHOLD) {
			if (p_max_depth == 0) {
				partial_sort(p_first, p_last, p_last, p_array);
				return;
			}

			p_max_depth--;

			const T pivot = median_of_3(
			    p_array[p_first],
			    p_array[p_first + (p_last - p_first) / 2],
			    p_array[p_last - 1]);
			int cut = partitioner(p_first, p_last, pivot, p_array);

			introsort(cut, p_last, p_array, p_max_depth);
			p_last = cut;
		}
	}

	// Introselect: position p_nth ends up holding what a full sort would put
	// there, nothing before it comes after it and nothing after it before it.
	inline void introselect(int p_first, int p_nth, int p_last, T *p_array, int p_max_depth) {
		while (p_last - p_first > 3) {
			if (p_max_depth == 0) {
				partial_select(p_first, p_nth + 1, p_last, p_array);
				_swap(p_array[p_first], p_array[p_nth]);
				return;
			}

			p_max_depth--;

			const T pivot = median_of_3(
			    p_array[p_first],
			    p_array[p_first + (p_last - p_first) / 2],
			    p_array[p_last - 1]);
			int cut = partitioner(p_first, p_last, pivot, p_array);

			if (cut <= p_nth) {
				p_first = cut;
			} else {
				p_last = cut;
			}
		}

		insertion_sort(p_first, p_last, p_array);
	}

	// Inserts p_value moving left from p_last while it comes before its left
	// neighbour. A consistent comparator stops at an element that is not after
	// p_value; p_floor is the last position the scan may reach regardless.
	inline void unguarded_linear_insert(int p_last, T p_value, T *p_array, int p_floor = 0) {
		int next = p_last - 1;
		while ((TRUSTED || p_last > p_floor) && compare(p_value, p_array[next])) {
			p_array[p_last] = p_array[next];
			p_last = next;
			next--;
		}
		p_array[p_last] = p_value;
	}

	inline void linear_insert(int p_first, int p_last, T *p_array) {
		T val = p_array[p_last];
		if (compare(val, p_array[p_first])) {
			for (int i = p_last; i > p_first; i--) {
				p_array[i] = p_array[i - 1];
			}

			p_array[p_first] = val;
		} else {
			unguarded_linear_insert(p_last, val, p_array, p_first);
		}
	}

	inline void insertion_sort(int p_first, int p_last, T *p_array) {
		if (p_first == p_last) {
			return;
		}
		for (int i = p_first + 1; i != p_last; i++) {
			linear_insert(p_first, i, p_array);
		}
	}

	// After introsort every element lies within INTROSORT_THRESHOLD places of
	// its final position and the first run holds the minimum, so the elements
	// past it need no lower bound check for a consistent comparator; the
	// floor at p_first only matters for an inconsistent one.
	inline void unguarded_insertion_sort(int p_first, int p_last, T *p_array, int p_floor) {
		for (int i = p_first; i != p_last; i++) {
			unguarded_linear_insert(i, p_array[i], p_array, p_floor);
		}
	}

	inline void final_insertion_sort(int p_first, int p_last, T *p_array) {
		if (p_last - p_first > INTROSORT_THRESHOLD) {
			insertion_sort(p_first, p_first + INTROSORT_THRESHOLD, p_array);
			unguarded_insertion_sort(p_first + INTROSORT_THRESHOLD, p_last, p_array, p_first);
		} else {
			insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort_range(int p_first, int p_last, T *p_array) {
		if (p_first != p_last) {
			introsort(p_first, p_last, p_array, bitlog(p_last - p_first) * 2);
			final_insertion_sort(p_first, p_last, p_array);
		}
	}

	inline void sort(T *p_array, int p_len) {
		sort_range(0, p_len, p_array);
	}

	inline void nth_element(int p_first, int p_last, int p_nth, T *p_array) {
		if (p_first == p_last || p_nth == p_last) {
			return;
		}
		introselect(p_first, p_nth, p_last, p_array, bitlog(p_last - p_first) * 2);
	}

	inline void select_nth(int p_first, int p_last, int p_nth, T *p_array) {
		nth_element(p_first, p_last, p_nth, p_array);
	}
};
