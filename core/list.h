#pragma once

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/sort.h"

#include <new>

// List<T, A>: a doubly linked list that owns its elements.
//
// The list object is one pointer, `_data`, to a header {first, last,
// size_cache}; the header exists exactly while the list has elements: it is
// allocated with the first element and freed with the last, so an empty list
// costs one pointer and no allocation. Each element is one allocation of the
// allocator holding {value, next_link, prev_link, data}, where `data` points
// back to the header of the owning list; that back pointer is how erase()
// and move_to_front() refuse elements of another list. Element addresses are
// stable for the element's whole life, across sort_custom() and moves too.
// Copies are deep: no storage is shared between lists.

template <class T, class A = DefaultAllocator>
class List {
	struct _Data;

public:
	class Element {
	private:
		friend class List<T, A>;

		T value;
		Element *next_link;
		Element *prev_link;
		_Data *data;

	public:
		inline const Element *next() const { return next_link; }
		inline Element *next() { return next_link; }
		inline const Element *prev() const { return prev_link; }
		inline Element *prev() { return prev_link; }

		inline const T &operator*() const { return value; }
		inline const T *operator->() const { return &value; }
		inline T &operator*() { return value; }
		inline T *operator->() { return &value; }

		inline T &get() { return value; }
		inline const T &get() const { return value; }
		inline void set(const T &p_value) { value = p_value; }

		Element()
		    : value(), next_link(nullptr), prev_link(nullptr), data(nullptr) {}
		explicit Element(const T &p_value)
		    : value(p_value), next_link(nullptr), prev_link(nullptr), data(nullptr) {}
	};

private:
	struct _Data {
		Element *first;
		Element *last;
		int size_cache;

		bool erase(const Element *p_I) {
			// clang-format off
			CHECK_COND_V(!p_I, false);
			CHECK_COND_V(p_I->data!=this, false);
			// clang-format on

			if (first == p_I) {
				first = p_I->next_link;
			}
			if (last == p_I) {
				last = p_I->prev_link;
			}
			if (p_I->prev_link) {
				p_I->prev_link->next_link = p_I->next_link;
			}
			if (p_I->next_link) {
				p_I->next_link->prev_link = p_I->prev_link;
			}

			Element *e = const_cast<Element *>(p_I);
			e->~Element();
			A::free(e);
			size_cache--;
			return true;
		}
	};

	_Data *_data;

	static Element *_alloc_element(const T &p_value) {
		void *mem = A::alloc(sizeof(Element));
		if (!mem) {
			return nullptr;
		}
		return new (mem) Element(p_value);
	}

	// Creates the header for the first element; false when out of memory.
	bool _ensure_data() {
		if (_data) {
			return true;
		}
		void *mem = A::alloc(sizeof(_Data));
		if (!mem) {
			return false;
		}
		_data = new (mem) _Data;
		_data->first = nullptr;
		_data->last = nullptr;
		_data->size_cache = 0;
		return true;
	}

	void _free_data_if_empty() {
		if (_data && _data->size_cache == 0) {
			_data->~_Data();
			A::free(_data);
			_data = nullptr;
		}
	}

	// Compares element pointers by applying C to their values, so that
	// sort_custom() moves pointers and never copies a value.
	template <class C>
	struct AuxiliaryComparator {
		C compare;
		inline bool operator()(const Element *a, const Element *b) const {
			return compare(a->value, b->value);
		}
	};

	// The dummy that an out-of-range operator[] yields after its report, so
	// that nothing is read or written through a missing element. It is reset
	// on every such call; writes into it are lost.
	static T &_dummy() {
		static thread_local T aux;
		aux = T();
		return aux;
	}

public:
	inline const Element *front() const { return _data ? _data->first : nullptr; }
	inline Element *front() { return _data ? _data->first : nullptr; }
	inline const Element *back() const { return _data ? _data->last : nullptr; }
	inline Element *back() { return _data ? _data->last : nullptr; }

	// Appends a copy of p_value; null only when memory runs out.
	Element *push_back(const T &p_value) {
		if (!_ensure_data()) {
			return nullptr;
		}
		Element *n = _alloc_element(p_value);
		if (!n) {
			_free_data_if_empty();
			return nullptr;
		}
		n->prev_link = _data->last;
		n->next_link = nullptr;
		n->data = _data;

		if (_data->last) {
			_data->last->next_link = n;
		}
		_data->last = n;
		if (!_data->first) {
			_data->first = n;
		}
		_data->size_cache++;
		return n;
	}

	void pop_back() {
		if (_data && _data->last) {
			erase(_data->last);
		}
	}

	// Prepends a copy of p_value; null only when memory runs out.
	Element *push_front(const T &p_value) {
		if (!_ensure_data()) {
			return nullptr;
		}
		Element *n = _alloc_element(p_value);
		if (!n) {
			_free_data_if_empty();
			return nullptr;
		}
		n->prev_link = nullptr;
		n->next_link = _data->first;
		n->data = _data;

		if (_data->first) {
			_data->first->prev_link = n;
		}
		_data->first = n;
		if (!_data->last) {
			_data->last = n;
		}
		_data->size_cache++;
		return n;
	}

	void pop_front() {
		if (_data && _data->first) {
			erase(_data->first);
		}
	}

	// Inserts a copy of p_value after p_element (at the back for null).
	Element *insert_after(Element *p_element, const T &p_value) {
		// clang-format off
		CHECK_COND_V(p_element && (!_data || p_element->data!=_data), nullptr);
		// clang-format on
		if (!p_element) {
			return push_back(p_value);
		}
		Element *n = _alloc_element(p_value);
		if (!n) {
			return nullptr;
		}
		n->data = _data;
		n->prev_link = p_element;
		n->next_link = p_element->next_link;
		if (p_element->next_link) {
			p_element->next_link->prev_link = n;
		} else {
			_data->last = n;
		}
		p_element->next_link = n;
		_data->size_cache++;
		return n;
	}

	// Inserts a copy of p_value before p_element (at the front for null).
	Element *insert_before(Element *p_element, const T &p_value) {
		// clang-format off
		CHECK_COND_V(p_element && (!_data || p_element->data!=_data), nullptr);
		// clang-format on
		if (!p_element) {
			return push_front(p_value);
		}
		Element *n = _alloc_element(p_value);
		if (!n) {
			return nullptr;
		}
		n->data = _data;
		n->next_link = p_element;
		n->prev_link = p_element->prev_link;
		if (p_element->prev_link) {
			p_element->prev_link->next_link = n;
		} else {
			_data->first = n;
		}
		p_element->prev_link = n;
		_data->size_cache++;
		return n;
	}

	// The first element whose value == p_val, or null.
	template <class T_v>
	Element *find(const T_v &p_val) {
		Element *it = front();
		while (it) {
			if (it->value == p_val) {
				return it;
			}
			it = it->next();
		}
		return nullptr;
	}

	// Unlinks, destroys and frees p_I; false (with a report) for a null
	// element or one that belongs to another list. The header goes with the
	// last element.
	bool erase(const Element *p_I) {
		if (!_data) {
			return false;
		}
		bool ret = _data->erase(p_I);
		_free_data_if_empty();
		return ret;
	}

	// Erases the first element whose value == p_value; false when none.
	bool erase(const T &p_value) {
		Element *I = find(p_value);
		return I ? erase(I) : false;
	}

	void clear() {
		while (front()) {
			erase(front());
		}
	}

	inline int size() const { return _data ? _data->size_cache : 0; }
	inline bool empty() const { return !_data || !_data->size_cache; }

	void move_to_front(Element *p_I) {
		// clang-format off
		CHECK_NULL(p_I);
		CHECK_COND(p_I->data!=_data);
		// clang-format on
		if (_data->first == p_I) {
			return;
		}
		// Unlink; p_I is not first, so it has a previous element.
		p_I->prev_link->next_link = p_I->next_link;
		if (p_I->next_link) {
			p_I->next_link->prev_link = p_I->prev_link;
		} else {
			_data->last = p_I->prev_link;
		}
		p_I->prev_link = nullptr;
		p_I->next_link = _data->first;
		_data->first->prev_link = p_I;
		_data->first = p_I;
	}

	void move_to_back(Element *p_I) {
		// clang-format off
		CHECK_NULL(p_I);
		CHECK_COND(p_I->data!=_data);
		// clang-format on
		if (_data->last == p_I) {
			return;
		}
		p_I->next_link->prev_link = p_I->prev_link;
		if (p_I->prev_link) {
			p_I->prev_link->next_link = p_I->next_link;
		} else {
			_data->first = p_I->next_link;
		}
		p_I->next_link = nullptr;
		p_I->prev_link = _data->last;
		_data->last->next_link = p_I;
		_data->last = p_I;
	}

	// Reverses the order of the elements by relinking them.
	void invert() {
		if (size() < 2) {
			return;
		}
		Element *it = _data->first;
		while (it) {
			Element *n = it->next_link;
			it->next_link = it->prev_link;
			it->prev_link = n;
			it = n;
		}
		Element *f = _data->first;
		_data->first = _data->last;
		_data->last = f;
	}

	// Walks from the front. An index outside 0 .. size() - 1 is reported and
	// yields a reset dummy value.
	T &operator[](int p_index) {
		// clang-format off
		if (p_index<0 || p_index>=size()) {
			T &aux = _dummy();
			CHECK_COND_V(p_index<0 || p_index>=size(), aux);
		}
		// clang-format on
		_err_clear_pending();
		Element *I = front();
		for (int c = 0; c < p_index; c++) {
			I = I->next_link;
		}
		return I->value;
	}

	const T &operator[](int p_index) const {
		// clang-format off
		if (p_index<0 || p_index>=size()) {
			const T &aux = _dummy();
			CHECK_COND_V(p_index<0 || p_index>=size(), aux);
		}
		// clang-format on
		_err_clear_pending();
		const Element *I = front();
		for (int c = 0; c < p_index; c++) {
			I = I->next_link;
		}
		return I->value;
	}

	// Sorts by C, moving element pointers, not values: element addresses stay
	// valid. Not stable.
	template <class C>
	void sort_custom() {
		int s = size();
		if (s < 2) {
			return;
		}

		Element **aux_buffer = memnew_arr_template<Element *>(s, "");
		if (!aux_buffer) {
			return;
		}

		int idx = 0;
		for (Element *E = front(); E; E = E->next_link) {
			aux_buffer[idx++] = E;
		}

		SortArray<Element *, AuxiliaryComparator<C>> sort;
		sort.sort(aux_buffer, s);

		_data->first = aux_buffer[0];
		aux_buffer[0]->prev_link = nullptr;
		aux_buffer[0]->next_link = aux_buffer[1];

		_data->last = aux_buffer[s - 1];
		aux_buffer[s - 1]->prev_link = aux_buffer[s - 2];
		aux_buffer[s - 1]->next_link = nullptr;

		for (int i = 1; i < s - 1; i++) {
			aux_buffer[i]->prev_link = aux_buffer[i - 1];
			aux_buffer[i]->next_link = aux_buffer[i + 1];
		}

		memdelete_arr(aux_buffer);
	}

	void sort() { sort_custom<Comparator<T>>(); }

	void operator=(const List &p_list) {
		if (this == &p_list) {
			return;
		}
		clear();
		for (const Element *it = p_list.front(); it; it = it->next()) {
			push_back(it->value);
		}
	}

	List(const List &p_list)
	    : _data(nullptr) {
		for (const Element *it = p_list.front(); it; it = it->next()) {
			push_back(it->value);
		}
	}

	List()
	    : _data(nullptr) {}

	~List() {
		clear();
		if (_data) {
			CHECK_COND(_data->size_cache);
			A::free(_data);
		}
	}
};
