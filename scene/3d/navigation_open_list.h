#ifndef ORVANE_SCENE_3D_NAVIGATION_OPEN_LIST_H
#define ORVANE_SCENE_3D_NAVIGATION_OPEN_LIST_H

// The open list of the navigation path searches (3D and 2D).
//
// The search's rule is that of a plain list in insertion order scanned in
// full at every step: the entry with the least cost wins, only costs below
// 1e30 can win (so infinite and NaN costs never do), and among equal costs
// the earliest entry wins. Entries are never moved when a polygon's cost
// drops, and one polygon may hold several entries (the first ring of a
// search appends a polygon once per edge it shares with the start).
//
// This list gives the same picks in O(log n) per step: a binary heap of
// entries keyed on (cost, insertion sequence). A polygon has at most one live
// entry in the heap, for its earliest entry: `open_index` is that entry's
// sequence (-1 while it has none) and `open_key` its key. A cost change
// pushes a new entry with the new key and the same sequence; the old one
// goes stale (its key or sequence no longer the polygon's) and is dropped
// when it reaches the top, so the heap never writes to the polygons while it
// sifts. A polygon's later entries wait in `waiting` (in insertion order) and
// enter the heap when its earlier entry is removed. The plain scan is kept as
// a reference mode for tests, which prove both give identical paths.
//
// P needs `int open_index` and `real_t open_key`; the caller sets
// open_index to -1 on every polygon before a search and passes each
// polygon's current cost, computed the same way every time, to append() and
// cost_changed().

#include "core/list.h"
#include "core/math/math_defs.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

template <class P>
class NavigationOpenList {
	struct Entry {
		real_t key; // the cost, or +inf when it can never be picked
		uint32_t seq;
		P *poly;
	};

	bool plain;
	uint32_t next_seq = 0;

	// Heap mode.
	std::vector<Entry> heap;
	std::vector<Entry> waiting;

	// Reference mode: the list and the element the last pick found.
	List<P *> list;
	typename List<P *>::Element *picked = nullptr;

	static real_t _key(real_t p_cost) {
		return p_cost < real_t(1e30) ? p_cost : std::numeric_limits<real_t>::infinity();
	}
	// The heap's order: the top is the least (key, seq). A type of its own,
	// so that the heap algorithms inline it.
	struct After {
		bool operator()(const Entry &a, const Entry &b) const { return a.key > b.key || (a.key == b.key && a.seq > b.seq); }
	};
	static bool _live(const Entry &e) {
		return e.poly->open_index == (int)e.seq && e.poly->open_key == e.key;
	}
	void _push(const Entry &p_e) {
		p_e.poly->open_index = (int)p_e.seq;
		p_e.poly->open_key = p_e.key;
		heap.push_back(p_e);
		std::push_heap(heap.begin(), heap.end(), After());
	}

public:
	explicit NavigationOpenList(bool p_plain)
	    : plain(p_plain) {}

	void append(P *p_poly, real_t p_cost) {
		const Entry e = { _key(p_cost), next_seq++, p_poly };
		if (plain) {
			list.push_back(p_poly);
		} else if (p_poly->open_index != -1) {
			waiting.push_back(e);
		} else {
			_push(e);
		}
	}

	// The polygon's cost changed; it may or may not hold an entry.
	void cost_changed(P *p_poly, real_t p_cost) {
		if (plain || p_poly->open_index == -1) {
			return; // the list reads costs at every scan; waiting entries at their push
		}
		const real_t key = _key(p_cost);
		if (key != p_poly->open_key) {
			_push(Entry{ key, (uint32_t)p_poly->open_index, p_poly });
		}
	}

	bool is_empty() const { return plain ? list.empty() : heap.empty(); }

	// The polygon to expand next, or null when no entry can be picked. The
	// cost function is used by the reference mode only.
	template <class F>
	P *pick(const F &p_cost) {
		if (plain) {
			picked = nullptr;
			real_t least = real_t(1e30);
			for (typename List<P *>::Element *E = list.front(); E; E = E->next()) {
				const real_t cost = p_cost(E->get());
				if (cost < least) {
					least = cost;
					picked = E;
				}
			}
			return picked ? picked->get() : nullptr;
		}
		while (!heap.empty() && !_live(heap[0])) {
			std::pop_heap(heap.begin(), heap.end(), After());
			heap.pop_back();
		}
		if (heap.empty() || !(heap[0].key < real_t(1e30))) {
			return nullptr;
		}
		return heap[0].poly;
	}

	// Removes the polygon's entry that the last pick returned (its earliest
	// one); a later entry of the same polygon then takes its place.
	template <class F>
	void remove(P *p_poly, const F &p_cost) {
		if (plain) {
			list.erase(picked);
			picked = nullptr;
			return;
		}
		if (p_poly->open_index == -1) {
			return;
		}
		p_poly->open_index = -1; // its heap entry is stale from here on
		for (size_t w = 0; w < waiting.size(); w++) {
			if (waiting[w].poly == p_poly) {
				Entry e = waiting[w];
				waiting.erase(waiting.begin() + w);
				e.key = _key(p_cost(p_poly));
				_push(e);
				break;
			}
		}
	}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_OPEN_LIST_H
