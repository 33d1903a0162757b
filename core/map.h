#pragma once

// Map<K, V, C, A>: an ordered map, a red-black tree whose elements are also
// threaded in key order (see core/rb_tree.h for the shape and the rules).
// Element addresses never change while the element is in the map; copies are
// deep. Keys and values must be default-constructible (the root sentinel
// holds one of each). C orders keys with `<`; A allocates every element.

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"
#include "core/sort.h"

template <class K, class V, class C = Comparator<K>, class A = DefaultAllocator>
class Map {
public:
	class Element : public _RBLinks {
	private:
		friend class Map<K, V, C, A>;
		friend class _RBTree<Element, K, C, A>;

		K _key;
		V _value;

	public:
		inline const Element *next() const { return static_cast<const Element *>(_next); }
		inline Element *next() { return static_cast<Element *>(_next); }
		inline const Element *prev() const { return static_cast<const Element *>(_prev); }
		inline Element *prev() { return static_cast<Element *>(_prev); }

		inline const K &key() const { return _key; }
		inline V &value() { return _value; }
		inline const V &value() const { return _value; }
		inline V &get() { return _value; }
		inline const V &get() const { return _value; }

		Element()
		    : _key(), _value() {}
		explicit Element(const K &p_key)
		    : _key(p_key), _value() {}
	};

private:
	typedef _RBTree<Element, K, C, A> Tree;
	Tree _data;

	void _copy_from(const Map &p_map) {
		clear();
		for (const Element *I = p_map.front(); I; I = I->next()) {
			insert(I->_key, I->_value);
		}
	}

	// What the read-only operator[] yields after reporting a missing key, so
	// that nothing is read through a null element. Reset on every such call.
	static const V &_dummy() {
		static thread_local V aux;
		aux = V();
		return aux;
	}

public:
	const Element *find(const K &p_key) const { return _data.find(p_key); }
	Element *find(const K &p_key) { return _data.find(p_key); }
	inline bool has(const K &p_key) const { return _data.find(p_key) != nullptr; }

	// Adds p_key or finds it, and in both cases assigns p_value. Null only
	// when memory runs out.
	Element *insert(const K &p_key, const V &p_value) {
		if (!_data._create_root()) {
			return nullptr;
		}
		bool exists;
		Element *e = _data._insert_rb(p_key, exists);
		if (e) {
			e->_value = p_value;
		}
		return e;
	}

	// As insert, for a key known to come just after p_prev (first when
	// p_prev is null): no search, so filling a map in key order costs
	// O(1) amortised per key. A key out of that place is still inserted
	// where it belongs. p_prev must be an element of this map.
	Element *insert_after(Element *p_prev, const K &p_key, const V &p_value) {
		if (!_data._create_root()) {
			return nullptr;
		}
		bool exists;
		Element *e = _data._insert_after_rb(p_prev, p_key, exists);
		if (e) {
			e->_value = p_value;
		}
		return e;
	}

	// Fills an empty map with p_count entries, the keys p_key_at(i) in
	// strictly increasing order with the values p_value_at(i), as a balanced
	// tree made in one pass (no search, no rebalancing). A map that is not
	// empty, or keys out of order, are filled by plain inserts instead. False
	// when memory runs out (see _RBTree::_build_sorted).
	template <class KeyAt, class ValueAt>
	bool build_sorted(int p_count, const KeyAt &p_key_at, const ValueAt &p_value_at) {
		return _data._build_sorted(p_count, p_key_at, [&p_value_at](Element *e, int i) { e->_value = p_value_at(i); });
	}
	// The same for keys the caller knows to be strictly increasing (already
	// checked, or read from a sorted container): they are not checked
	// again. Keys out of order make a broken map.
	template <class KeyAt, class ValueAt>
	bool build_from_ascending(int p_count, const KeyAt &p_key_at, const ValueAt &p_value_at) {
		return _data._build_sorted(p_count, p_key_at, [&p_value_at](Element *e, int i) { e->_value = p_value_at(i); }, true);
	}

	void erase(Element *p_element) {
		if (!_data._root || !p_element) {
			return;
		}
		_data._erase(p_element);
	}

	bool erase(const K &p_key) {
		Element *e = find(p_key);
		if (!e) {
			return false;
		}
		_data._erase(e);
		return true;
	}

	// A missing root or key is reported and yields a reset dummy value.
	const V &operator[](const K &p_key) const {
		if (!_data._root) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !_data._root ' is true. returned: *(V*)__null");
			return _dummy();
		}
		const Element *e = find(p_key);
		if (!e) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !e ' is true. returned: *(V*)__null");
			return _dummy();
		}
		_err_clear_pending();
		return e->_value;
	}

	V &operator[](const K &p_key) {
		if (!_data._create_root()) {
			return const_cast<V &>(_dummy());
		}
		Element *e = find(p_key);
		if (!e) {
			bool exists;
			e = _data._insert_rb(p_key, exists);
			if (!e) {
				return const_cast<V &>(_dummy());
			}
		}
		return e->_value;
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

	void operator=(const Map &p_map) {
		if (this != &p_map) {
			_copy_from(p_map);
		}
	}

	Map(const Map &p_map) { _copy_from(p_map); }
	Map() {}
	~Map() { clear(); }
};
