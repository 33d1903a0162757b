#pragma once

// The red-black tree under Map and Set.
//
// Every element is also threaded into a doubly linked list in key order
// (`_next`, `_prev`), so iteration from the smallest key to the largest is a
// pointer walk. The tree hangs from the left link of a root sentinel, a full
// element allocated by the first insertion: every real element therefore has
// a parent, and a rotation at the tree's root needs no special case.
//
// Missing children point to one nil element, `_GlobalNilClass::_nil`, shared
// by every map and set and set up before any of them exists. It is BLACK and
// its links point to itself. The nil element is never written: erase passes
// the parent of a removed leaf along explicitly instead of parking it in the
// nil's parent link, so trees on different threads never race on it. It is
// const, so a stray write faults at once instead of corrupting other trees.
//
// Element layout, in order: colour, right, left, parent, _next, _prev, then
// the key (and a Map's value).
//
// Red-black rules between calls: the tree's root and the nil are BLACK, no
// RED element has a RED child, and every path from an element down to the nil
// passes the same number of BLACK elements.

#include "core/error_macros.h"
#include "core/os/memory.h"

#include <cstdint>
#include <new>
#include <utility>

struct _RBLinks {
	enum Color {
		RED = 0,
		BLACK = 1
	};

	int color;
	_RBLinks *right;
	_RBLinks *left;
	_RBLinks *parent;
	_RBLinks *_next;
	_RBLinks *_prev;
};

struct _GlobalNilClass {
	static const _RBLinks _nil;
};

inline const _RBLinks _GlobalNilClass::_nil = {
	_RBLinks::BLACK,
	const_cast<_RBLinks *>(&_GlobalNilClass::_nil),
	const_cast<_RBLinks *>(&_GlobalNilClass::_nil),
	const_cast<_RBLinks *>(&_GlobalNilClass::_nil),
	nullptr,
	nullptr,
};

// E derives from _RBLinks, is default-constructible (the root sentinel) and
// constructible from a key, and exposes `_key`. Only C's `<` is used.
template <class E, class K, class C, class A>
class _RBTree {
public:
	typedef _RBLinks Links;

	Links *_root;
	Links *_nil;
	int size_cache;

	static inline E *_elem(Links *p_links) { return static_cast<E *>(p_links); }
	static inline const E *_elem(const Links *p_links) { return static_cast<const E *>(p_links); }

	_RBTree()
	    : _root(nullptr), _nil(const_cast<Links *>(&_GlobalNilClass::_nil)), size_cache(0) {}

	~_RBTree() { clear(); }

	// False only when memory runs out.
	bool _create_root() {
		if (_root) {
			return true;
		}
		void *mem = A::alloc(sizeof(E));
		if (!mem) {
			return false;
		}
		E *r = new (mem) E();
		r->parent = r->left = r->right = _nil;
		r->color = Links::BLACK;
		r->_next = r->_prev = nullptr;
		_root = r;
		return true;
	}

	void _free_root() {
		if (_root) {
			E *r = _elem(_root);
			r->~E();
			A::free(r);
			_root = nullptr;
		}
	}

	// The nil element is BLACK already and is never written.
	inline void _set_color(Links *p_node, int p_color) {
		if (p_node == _nil) {
			CHECK_COND(p_color == Links::RED);
			return;
		}
		p_node->color = p_color;
	}

	inline void _rotate_left(Links *p_node) {
		Links *r = p_node->right;
		p_node->right = r->left;
		if (r->left != _nil) {
			r->left->parent = p_node;
		}
		r->parent = p_node->parent;
		if (p_node == p_node->parent->left) {
			p_node->parent->left = r;
		} else {
			p_node->parent->right = r;
		}
		r->left = p_node;
		p_node->parent = r;
	}

	inline void _rotate_right(Links *p_node) {
		Links *l = p_node->left;
		p_node->left = l->right;
		if (l->right != _nil) {
			l->right->parent = p_node;
		}
		l->parent = p_node->parent;
		if (p_node == p_node->parent->right) {
			p_node->parent->right = l;
		} else {
			p_node->parent->left = l;
		}
		l->right = p_node;
		p_node->parent = l;
	}

	// In-order neighbours by climbing the tree; null past either end.
	inline Links *_successor(Links *p_node) const {
		Links *node = p_node;
		if (node->right != _nil) {
			node = node->right;
			while (node->left != _nil) {
				node = node->left;
			}
			return node;
		}
		while (node == node->parent->right) {
			node = node->parent;
		}
		return node->parent == _root ? nullptr : node->parent;
	}

	inline Links *_predecessor(Links *p_node) const {
		Links *node = p_node;
		if (node->left != _nil) {
			node = node->left;
			while (node->right != _nil) {
				node = node->right;
			}
			return node;
		}
		while (node == node->parent->left) {
			node = node->parent;
			if (node == _root) {
				return nullptr;
			}
		}
		return node->parent == _root ? nullptr : node->parent;
	}

	E *find(const K &p_key) const {
		if (!_root) {
			return nullptr;
		}
		C less;
		Links *node = _root->left;
		while (node != _nil) {
			const E *e = _elem(node);
			if (less(p_key, e->_key)) {
				node = node->left;
			} else if (less(e->_key, p_key)) {
				node = node->right;
			} else {
				return const_cast<E *>(e);
			}
		}
		return nullptr;
	}

	// Plain binary-tree insertion with threading; the root sentinel must
	// exist. Null only when memory runs out.
	E *_insert(const K &p_key, bool &r_exists) {
		C less;
		Links *new_parent = _root;
		Links *node = _root->left;

		while (node != _nil) {
			new_parent = node;
			const E *e = _elem(node);
			if (less(p_key, e->_key)) {
				node = node->left;
			} else if (less(e->_key, p_key)) {
				node = node->right;
			} else {
				r_exists = true;
				return _elem(node);
			}
		}
		r_exists = false;

		E *new_node = _new_leaf(p_key);
		if (!new_node) {
			return nullptr;
		}
		new_node->parent = new_parent;

		if (new_parent == _root || less(p_key, _elem(new_parent)->_key)) {
			new_parent->left = new_node;
		} else {
			new_parent->right = new_node;
		}

		new_node->_next = _successor(new_node);
		new_node->_prev = _predecessor(new_node);
		if (new_node->_next) {
			new_node->_next->_prev = new_node;
		}
		if (new_node->_prev) {
			new_node->_prev->_next = new_node;
		}
		return new_node;
	}

	// A RED element with no children or neighbours yet; null when memory
	// runs out.
	E *_new_leaf(const K &p_key) {
		void *mem = A::alloc(sizeof(E));
		if (!mem) {
			return nullptr;
		}
		E *e = new (mem) E(p_key);
		e->color = Links::RED;
		e->left = e->right = _nil;
		e->_next = e->_prev = nullptr;
		return e;
	}

	// Inserts p_key or finds it; restores the red-black rules for a new
	// element. Null only when memory runs out.
	E *_insert_rb(const K &p_key, bool &r_exists) {
		E *new_node = _insert(p_key, r_exists);
		if (!new_node || r_exists) {
			return new_node;
		}
		size_cache++;
		_insert_fix(new_node);
		return new_node;
	}

	// Inserts p_key as the in-order neighbour just after p_prev (before the
	// smallest key when p_prev is null) with no search, when the key lies
	// strictly between p_prev's and its successor's; any other key goes in
	// as _insert_rb puts it. p_prev must be an element of this tree and the
	// root sentinel must exist. Null only when memory runs out.
	E *_insert_after_rb(Links *p_prev, const K &p_key, bool &r_exists) {
		C less;
		Links *next = p_prev ? p_prev->_next : front();
		if ((p_prev && !less(_elem(p_prev)->_key, p_key)) || (next && !less(p_key, _elem(next)->_key))) {
			return _insert_rb(p_key, r_exists);
		}
		r_exists = false;
		E *new_node = _new_leaf(p_key);
		if (!new_node) {
			return nullptr;
		}
		// The free slot between two in-order neighbours: p_prev's right link
		// when it has no right subtree, else the left link of its successor
		// (the leftmost element of that subtree, so its left link is free).
		if (p_prev && p_prev->right == _nil) {
			new_node->parent = p_prev;
			p_prev->right = new_node;
		} else if (next) {
			new_node->parent = next;
			next->left = new_node;
		} else {
			new_node->parent = _root;
			_root->left = new_node;
		}
		new_node->_prev = p_prev;
		new_node->_next = next;
		if (p_prev) {
			p_prev->_next = new_node;
		}
		if (next) {
			next->_prev = new_node;
		}
		size_cache++;
		_insert_fix(new_node);
		return new_node;
	}

	// Fills an empty tree with p_count elements whose keys p_key_at(i)
	// yields in strictly increasing order, handing each new element with
	// its index to p_made(e, i), in key order, as soon as it is made. The
	// elements are allocated in key order and linked into a balanced tree
	// in the same pass, with no search and no rotation: every level but the
	// deepest is full, the deepest level is RED when it is not full and
	// every other element BLACK, so every path to the nil passes the same
	// number of BLACK elements. A tree that is not empty, or keys out of
	// that order, take the plain inserts instead (the same elements, another
	// shape). False when memory runs out: a build then frees what it made
	// and leaves the tree as it was (p_made has seen the elements made
	// until then), the plain inserts keep what they made. p_known_sorted:
	// the caller vouches for the order (keys it has already checked or
	// taken from a sorted container), and the keys are not read twice.
	template <class KeyAt, class Made>
	bool _build_sorted(int p_count, const KeyAt &p_key_at, const Made &p_made, bool p_known_sorted = false) {
		if (p_count <= 0) {
			return true;
		}
		if (!_create_root()) {
			return false;
		}
		C less;
		bool sorted = size_cache == 0;
		if (sorted && !p_known_sorted) {
			K prev = p_key_at(0);
			for (int i = 1; i < p_count; i++) {
				K key = p_key_at(i);
				if (!less(prev, key)) {
					sorted = false;
					break;
				}
				prev = std::move(key);
			}
		}
		if (!sorted) {
			for (int i = 0; i < p_count; i++) {
				bool exists;
				E *e = _insert_rb(p_key_at(i), exists);
				if (!e) {
					return false;
				}
				p_made(e, i);
			}
			return true;
		}
		// Levels of a tree of p_count elements built this way; the deepest
		// (levels - 1) is full only when p_count is 2^levels - 1.
		int levels = 0;
		while ((int64_t(1) << levels) - 1 < int64_t(p_count)) {
			levels++;
		}
		_SortedBuild<KeyAt, Made> build{ p_key_at, p_made, (int64_t(1) << levels) - 1 == int64_t(p_count) ? -1 : levels - 1 };
		Links *top = _build_range(build, p_count, 0);
		if (build.failed) {
			Links *e = build.last;
			while (e) {
				Links *prev = e->_prev;
				E *f = _elem(e);
				f->~E();
				A::free(f);
				e = prev;
			}
			return false;
		}
		top->parent = _root;
		_root->left = top;
		size_cache = p_count;
		return true;
	}

	template <class KeyAt, class Made>
	struct _SortedBuild {
		const KeyAt &key_at;
		const Made &made;
		int red_depth;
		int next = 0;            // the index of the next element to make
		Links *last = nullptr;   // the element made last
		bool failed = false;
	};

	// The next p_count (at least 1) elements, made in key order, as a
	// balanced subtree whose top lies at p_depth; _nil once memory has run
	// out.
	template <class KeyAt, class Made>
	Links *_build_range(_SortedBuild<KeyAt, Made> &r_build, int p_count, int p_depth) {
		const int left_count = (p_count - 1) / 2;
		const int right_count = p_count - 1 - left_count;
		Links *left = left_count ? _build_range(r_build, left_count, p_depth + 1) : _nil;
		if (r_build.failed) {
			return _nil;
		}
		E *node = _new_leaf(r_build.key_at(r_build.next));
		if (!node) {
			r_build.failed = true;
			return _nil;
		}
		node->_prev = r_build.last;
		if (r_build.last) {
			r_build.last->_next = node;
		}
		r_build.last = node;
		r_build.made(node, r_build.next++);
		Links *right = right_count ? _build_range(r_build, right_count, p_depth + 1) : _nil;
		if (r_build.failed) {
			return _nil;
		}
		node->left = left;
		node->right = right;
		if (left != _nil) {
			left->parent = node;
		}
		if (right != _nil) {
			right->parent = node;
		}
		node->color = p_depth == r_build.red_depth ? Links::RED : Links::BLACK;
		return node;
	}

	// Restores the red-black rules above a new RED element.
	void _insert_fix(Links *p_node) {
		Links *node = p_node;
		while (node->parent->color == Links::RED) {
			Links *parent = node->parent;
			Links *grand = parent->parent;
			if (parent == grand->left) {
				Links *aux = grand->right;
				if (aux->color == Links::RED) {
					_set_color(parent, Links::BLACK);
					_set_color(aux, Links::BLACK);
					_set_color(grand, Links::RED);
					node = grand;
				} else {
					if (node == parent->right) {
						node = parent;
						_rotate_left(node);
					}
					_set_color(node->parent, Links::BLACK);
					_set_color(node->parent->parent, Links::RED);
					_rotate_right(node->parent->parent);
				}
			} else {
				Links *aux = grand->left;
				if (aux->color == Links::RED) {
					_set_color(parent, Links::BLACK);
					_set_color(aux, Links::BLACK);
					_set_color(grand, Links::RED);
					node = grand;
				} else {
					if (node == parent->left) {
						node = parent;
						_rotate_right(node);
					}
					_set_color(node->parent, Links::BLACK);
					_set_color(node->parent->parent, Links::RED);
					_rotate_left(node->parent->parent);
				}
			}
		}
		_set_color(_root->left, Links::BLACK);
	}

	// Deletion repair. p_parent is p_node's parent, passed along because
	// p_node may be the nil element, whose links are never written.
	void _erase_fix(Links *p_node, Links *p_parent) {
		Links *node = p_node;
		Links *parent = p_parent;
		Links *root = _root->left;

		while (node != root && node->color == Links::BLACK) {
			if (node == parent->left) {
				Links *sibling = parent->right;
				if (sibling->color == Links::RED) {
					_set_color(sibling, Links::BLACK);
					_set_color(parent, Links::RED);
					_rotate_left(parent);
					sibling = parent->right;
				}
				if (sibling->left->color == Links::BLACK && sibling->right->color == Links::BLACK) {
					_set_color(sibling, Links::RED);
					node = parent;
					parent = node->parent;
				} else {
					if (sibling->right->color == Links::BLACK) {
						_set_color(sibling->left, Links::BLACK);
						_set_color(sibling, Links::RED);
						_rotate_right(sibling);
						sibling = parent->right;
					}
					_set_color(sibling, parent->color);
					_set_color(parent, Links::BLACK);
					_set_color(sibling->right, Links::BLACK);
					_rotate_left(parent);
					node = _root->left;
					break;
				}
			} else {
				Links *sibling = parent->left;
				if (sibling->color == Links::RED) {
					_set_color(sibling, Links::BLACK);
					_set_color(parent, Links::RED);
					_rotate_right(parent);
					sibling = parent->left;
				}
				if (sibling->left->color == Links::BLACK && sibling->right->color == Links::BLACK) {
					_set_color(sibling, Links::RED);
					node = parent;
					parent = node->parent;
				} else {
					if (sibling->left->color == Links::BLACK) {
						_set_color(sibling->right, Links::BLACK);
						_set_color(sibling, Links::RED);
						_rotate_left(sibling);
						sibling = parent->left;
					}
					_set_color(sibling, parent->color);
					_set_color(parent, Links::BLACK);
					_set_color(sibling->left, Links::BLACK);
					_rotate_right(parent);
					node = _root->left;
					break;
				}
			}
		}

		if (node != _nil) {
			_set_color(node, Links::BLACK);
		}
	}

	// Removes p_node without moving any other element: when it has two
	// children its in-order successor is spliced out and then takes over its
	// position, links and colour.
	void _erase(E *p_node) {
		Links *z = p_node;
		Links *rp = (z->left == _nil || z->right == _nil) ? z : z->_next;
		Links *node = (rp->left == _nil) ? rp->right : rp->left;
		Links *parent = rp->parent;

		if (node != _nil) {
			node->parent = parent;
		}
		if (parent == _root || rp == parent->left) {
			parent->left = node;
		} else {
			parent->right = node;
		}

		if (rp != z) {
			if (rp->color == Links::BLACK) {
				_erase_fix(node, parent);
			}

			rp->left = z->left;
			rp->right = z->right;
			rp->parent = z->parent;
			rp->color = z->color;
			if (z->left != _nil) {
				z->left->parent = rp;
			}
			if (z->right != _nil) {
				z->right->parent = rp;
			}
			if (z == z->parent->left) {
				z->parent->left = rp;
			} else {
				z->parent->right = rp;
			}
		} else if (z->color == Links::BLACK) {
			_erase_fix(node, parent);
		}

		if (z->_next) {
			z->_next->_prev = z->_prev;
		}
		if (z->_prev) {
			z->_prev->_next = z->_next;
		}

		p_node->~E();
		A::free(p_node);
		size_cache--;
	}

	void _cleanup_tree(Links *p_node) {
		if (p_node == _nil) {
			return;
		}
		_cleanup_tree(p_node->left);
		_cleanup_tree(p_node->right);
		E *e = _elem(p_node);
		e->~E();
		A::free(e);
	}

	void clear() {
		if (!_root) {
			return;
		}
		_cleanup_tree(_root->left);
		_root->left = _nil;
		size_cache = 0;
		_free_root();
	}

	E *front() const {
		if (!_root) {
			return nullptr;
		}
		Links *e = _root->left;
		if (e == _nil) {
			return nullptr;
		}
		while (e->left != _nil) {
			e = e->left;
		}
		return _elem(e);
	}

	E *back() const {
		if (!_root) {
			return nullptr;
		}
		Links *e = _root->left;
		if (e == _nil) {
			return nullptr;
		}
		while (e->right != _nil) {
			e = e->right;
		}
		return _elem(e);
	}

	// Tree height in elements (0 when empty), for consistency checks.
	int _height(const Links *p_node) const {
		if (p_node == _nil) {
			return 0;
		}
		int l = _height(p_node->left);
		int r = _height(p_node->right);
		return 1 + (l > r ? l : r);
	}

	// Black height when the red-black rules and the key order hold below
	// p_node, -1 otherwise. Walks the whole tree: for tests and debugging.
	int _check_node(const Links *p_node) const {
		if (p_node == _nil) {
			return 1;
		}
		C less;
		if (p_node->left != _nil && (p_node->left->parent != p_node || !less(_elem(p_node->left)->_key, _elem(p_node)->_key))) {
			return -1;
		}
		if (p_node->right != _nil && (p_node->right->parent != p_node || !less(_elem(p_node)->_key, _elem(p_node->right)->_key))) {
			return -1;
		}
		if (p_node->color == Links::RED && (p_node->left->color == Links::RED || p_node->right->color == Links::RED)) {
			return -1;
		}
		int l = _check_node(p_node->left);
		int r = _check_node(p_node->right);
		if (l < 0 || r < 0 || l != r) {
			return -1;
		}
		return l + (p_node->color == Links::BLACK ? 1 : 0);
	}

	bool _is_valid() const {
		if (!_root) {
			return size_cache == 0;
		}
		if (_root->left->color != Links::BLACK || _check_node(_root->left) < 0) {
			return false;
		}
		int count = 0;
		const Links *prev = nullptr;
		for (const Links *e = front(); e; e = e->_next) {
			if (e->_prev != prev) {
				return false;
			}
			prev = e;
			count++;
		}
		return count == size_cache;
	}
};
