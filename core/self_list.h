#pragma once

#include "core/error_macros.h"

// SelfList<T>: an intrusive doubly linked list. The link is a member of the
// listed object, so putting an object into a list or taking it out never
// allocates. A member is in no list (`_root` null) or in exactly one.
// SelfList<T>::List keeps only its first member: new members go to the front
// and there is neither a count nor a last pointer.

template <class T>
class SelfList {
public:
	class List {
		SelfList<T> *_first;

	public:
		void add(SelfList<T> *p_elem) {
			// clang-format off
			CHECK_COND(p_elem->_root);
			// clang-format on

			p_elem->_root = this;
			p_elem->_next = _first;
			p_elem->_prev = nullptr;
			if (_first) {
				_first->_prev = p_elem;
			}
			_first = p_elem;
		}

		void remove(SelfList<T> *p_elem) {
			// clang-format off
			CHECK_COND(p_elem->_root!=this);
			// clang-format on

			if (p_elem->_next) {
				p_elem->_next->_prev = p_elem->_prev;
			}
			if (p_elem->_prev) {
				p_elem->_prev->_next = p_elem->_next;
			}
			if (_first == p_elem) {
				_first = p_elem->_next;
			}

			p_elem->_next = nullptr;
			p_elem->_prev = nullptr;
			p_elem->_root = nullptr;
		}

		inline SelfList<T> *first() { return _first; }
		inline const SelfList<T> *first() const { return _first; }

		List()
		    : _first(nullptr) {}

		// Members still in the list are reported and left as they are: their
		// `_root` keeps pointing here, so they must not be used afterwards.
		~List() {
			if (_first) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' _first!=__null ' is true.");
				return;
			}
			_err_clear_pending();
		}
	};

private:
	List *_root;
	T *_self;
	SelfList<T> *_next;
	SelfList<T> *_prev;

public:
	inline bool in_list() const { return _root; }
	inline SelfList<T> *next() { return _next; }
	inline SelfList<T> *prev() { return _prev; }
	inline const SelfList<T> *next() const { return _next; }
	inline const SelfList<T> *prev() const { return _prev; }
	inline T *self() const { return _self; }

	SelfList(T *p_self)
	    : _root(nullptr), _self(p_self), _next(nullptr), _prev(nullptr) {}

	SelfList(const SelfList &) = delete;
	SelfList &operator=(const SelfList &) = delete;

	~SelfList() {
		if (_root) {
			_root->remove(this);
		}
	}
};
