#pragma once

// Set<T, C, A>: an ordered set, the same threaded red-black tree as Map
// (core/rb_tree.h) with elements that hold a key only. Element addresses
// never change while the element is in the set; copies are deep. T must be
// default-constructible (the root sentinel holds one).

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"
#include "core/sort.h"

template <class T, class C = Comparator<T>, class A = DefaultAllocator>
class Set {
public:
	class Element : public _RBLinks {
	private:
		friend class Set<T, C, A>;
		friend class _RBTree<Element, T, C, A>;

		T _key;

	public:
		inline const Element *next() const { return static_cast<const Element *>(_next); }
		inline Element *next() { return static_cast<Element *>(_next); }
		inline const Element *prev() const { return static_cast<const Element *>(_prev); }
		inline Element *prev() { return static_cast<Element *>(_prev); }

		inline const T &get() const { return _key; }
		inline const T &key() const { return _key; }

		Element()
		    : _key() {}
		explicit Element(const T &p_key)
		    : _key(p_key) {}
	};

private:
	typedef _RBTree<Element, T, C, A> Tree;
	Tree _data;

	void _copy_from(const Set &p_set) {
		clear();
		for (const Element *I = p_set.front(); I; I = I->next()) {
			insert(I->_key);
		}
	}

public:
	const Element *find(const T &p_value) const { return _data.find(p_value); }
	Element *find(const T &p_value) { return _data.find(p_value); }
	inline bool has(const T &p_value) const { return _data.find(p_value) != nullptr; }

	// Adds p_value unless present; the element either way. Null only when
	// memory runs out.
	Element *insert(const T &p_value) {
		if (!_data._create_root()) {
			return nullptr;
		}
		bool exists;
		return _data._insert_rb(p_value, exists);
	}

	// As insert, for a value known to come just after p_prev (first when
	// p_prev is null): no search, so filling a set in order costs O(1)
	// amortised per value. A value out of that place is still inserted
	// where it belongs. p_prev must be an element of this set.
	Element *insert_after(Element *p_prev, const T &p_value) {
		if (!_data._create_root()) {
			return nullptr;
		}
		bool exists;
		return _data._insert_after_rb(p_prev, p_value, exists);
	}

	// Fills an empty set with the p_count values p_value_at(i), given in
	// strictly increasing order, as a balanced tree made in one pass (no
	// search, no rebalancing). A set that is not empty, or values out of
	// order, are filled by plain inserts instead. False when memory runs
	// out (see _RBTree::_build_sorted).
	template <class ValueAt>
	bool build_sorted(int p_count, const ValueAt &p_value_at) {
		return _data._build_sorted(p_count, p_value_at, [](Element *, int) {});
	}
	// The same for values the caller knows to be strictly increasing
	// (already checked, or read from a sorted container): they are not
	// checked again. Values out of order make a broken set.
	template <class ValueAt>
	bool build_from_ascending(int p_count, const ValueAt &p_value_at) {
		return _data._build_sorted(p_count, p_value_at, [](Element *, int) {}, true);
	}

	void erase(Element *p_element) {
		if (!_data._root || !p_element) {
			return;
		}
		_data._erase(p_element);
	}

	bool erase(const T &p_value) {
		Element *e = find(p_value);
		if (!e) {
			return false;
		}
		_data._erase(e);
		return true;
	}

	inline Element *front() { return _data.front(); }
	inline const Element *front() const { return _data.front(); }
	inline Element *back() { return _data.back(); }
	inline const Element *back() const { return _data.back(); }

	inline bool empty() const { return _data.size_cache == 0; }
	inline int size() const { return _data.size_cache; }

	void clear() { _data.clear(); }

	// Tree height in elements and a full walk of the tree's rules, for tests.
	int _get_height() const { return _data._root ? _data._height(_data._root->left) : 0; }
	bool _is_valid() const { return _data._is_valid(); }

	void operator=(const Set &p_set) {
		if (this != &p_set) {
			_copy_from(p_set);
		}
	}

	Set(const Set &p_set) { _copy_from(p_set); }
	Set() {}
	~Set() { clear(); }
};
