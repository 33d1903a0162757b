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
// This list gives the same picks in O(log n) per step: a four-way heap of
// entries ordered on (cost, insertion sequence), both packed in one 64-bit
// word (the cost's bits above the sequence: costs are never negative, and a
// cost that can never win is +inf, so the bits order as the floats do; the
// sequence names the polygon). A
// polygon has at most one live entry in the heap, for its earliest entry:
// its open entry (kept by the caller, see below) holds that entry's order
// (`none` while it has none). A cost change pushes a new entry with the new
// cost and the same sequence; the old one goes stale (its order no longer
// the polygon's) and is dropped when it reaches the top, so the heap never
// writes to the open entries while it sifts. A polygon's later entries wait
// in `waiting` (in insertion order) and
// enter the heap when its earlier entry is removed. The plain scan is kept as
// a reference mode for tests, which prove both give identical paths.
//
// Polygons go by number. The caller keeps their open entries by number (in
// an array, or in a larger record per number, Stride bytes apart), sets
// a polygon's to `none` when it reaches it for the first time in a search,
// and passes each polygon's current cost, computed the same way every time,
// to append() and cost_changed().

#include "core/list.h"
#include "core/math/math_defs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// Plain: the reference mode (see above). Stride: the bytes from one
// polygon's open entry to the next number's.
template <bool Plain, size_t Stride>
class NavigationOpenList {
public:
	static constexpr uint64_t none = ~0ull;

private:
	// An entry is its order: the cost's bits (+inf when it can never win)
	// above the sequence, which names the polygon in `numbers`.
	typedef uint64_t Entry;

	// The open entries by number: the one of number n at open + n * Stride
	// bytes.
	char *open = nullptr;
	uint64_t &_open(uint32_t p_number) const { return *reinterpret_cast<uint64_t *>(open + (size_t)p_number * Stride); }

	// Heap mode: `count` entries from h[0], the top, then `pad` sentinels
	// (above every entry: no cost's bits are all ones), so that a missing
	// child reads as one. The children of place i are places 4i + 1 to
	// 4i + 4, which share one 32-byte block: h + 1 starts one in `storage`.
	// Four ways halve the levels a refill walks down, each level's four
	// loads going out together.
	static constexpr Entry sentinel = ~0ull;
	static constexpr size_t pad = 4;
	std::unique_ptr<Entry[]> storage;
	Entry *h = nullptr;
	size_t room = 0; // places from h on, sentinels included
	size_t count = 0;
	std::vector<Entry> waiting;
	// The polygon of each sequence, `appended` of them, in room that
	// reset() makes for the most appends a search can make, so that an
	// append checks for no growth.
	std::unique_ptr<uint32_t[]> numbers;
	size_t numbers_room = 0;
	uint32_t appended = 0;

	// Reference mode: the list and the element the last pick found.
	List<uint32_t> list;
	typename List<uint32_t>::Element *picked = nullptr;

	static constexpr uint32_t infinite_bits = 0x7f800000u;

	static uint64_t _order(real_t p_cost, uint32_t p_seq) {
		// +0 for -0 (the sum below), +inf for what cannot win.
		const float key = p_cost < real_t(1e30) ? float(p_cost + real_t(0)) : std::numeric_limits<float>::infinity();
		uint32_t bits;
		memcpy(&bits, &key, sizeof(bits));
		return ((uint64_t)bits << 32) | p_seq;
	}
	uint32_t _number(Entry p_e) const { return numbers[(uint32_t)p_e]; }
	bool _live(Entry p_e) const { return _open(_number(p_e)) == p_e; }

	// Room for twice as many entries, the entries and sentinels copied.
	[[gnu::noinline]] void _grow() {
		const size_t want = MAX(size_t(64), 2 * room);
		std::unique_ptr<Entry[]> more(new Entry[want + 4]);
		// h + 1 on a 32-byte boundary: h at 8 bytes below one.
		const uintptr_t at = reinterpret_cast<uintptr_t>(more.get());
		const size_t skip = ((32 - ((at + 8) & 31)) & 31) / sizeof(Entry);
		Entry *moved = more.get() + skip;
		if (h) {
			memcpy(moved, h, (count + pad) * sizeof(Entry));
		}
		for (size_t i = h ? count + pad : 0; i < want; i++) {
			moved[i] = sentinel;
		}
		storage = std::move(more);
		h = moved;
		room = want;
	}
	// Pushes p_e, an entry of polygon p_number (r_top: see pick()).
	void _push(Entry p_e, uint32_t p_number, bool &r_top) {
		if (r_top) {
			// The picked polygon's entry at the top leaves for this one (which
			// may be that polygon's next entry); remove() marks the picked
			// polygon as without one.
			r_top = false;
			_open(p_number) = p_e;
			_refill_top(count, p_e);
			return;
		}
		_open(p_number) = p_e;
		if (__builtin_expect(count + pad >= room, 0)) {
			_grow();
		}
		_sift_up(count++, p_e);
	}
	// Puts p_e at place p_i and raises it to where it belongs.
	void _sift_up(size_t p_i, Entry p_e) {
		size_t i = p_i;
		while (i > 0) {
			const size_t parent = (i - 1) >> 2;
			if (h[parent] <= p_e) {
				break;
			}
			h[i] = h[parent];
			i = parent;
		}
		h[i] = p_e;
	}
	// Fills the top's place of a heap of p_n entries with p_e: the hole goes
	// down along the least children to the bottom (the sentinels after the
	// last entry stand in for missing children) and p_e rises from there.
	// An entry that belongs near the bottom, as most new ones do, is
	// compared little on the way up.
	void _refill_top(size_t p_n, Entry p_e) {
		size_t i = 0;
		for (size_t c = 1; c < p_n; c = 4 * i + 1) {
			const Entry a = h[c];
			const Entry b = h[c + 1];
			const Entry x = h[c + 2];
			const Entry y = h[c + 3];
			const bool ab = b < a;
			const bool xy = y < x;
			const Entry lo1 = ab ? b : a;
			const Entry lo2 = xy ? y : x;
			const size_t i1 = c + ab;
			const size_t i2 = c + 2 + xy;
			const bool second = lo2 < lo1;
			h[i] = second ? lo2 : lo1;
			// Without a branch, which would go either way as often.
			i = i1 + ((i2 - i1) & (size_t(0) - size_t(second)));
		}
		_sift_up(i, p_e);
	}
	// Drops the top.
	void _pop() {
		const Entry last = h[--count];
		h[count] = sentinel;
		if (count) {
			_refill_top(count, last);
		}
	}

public:
	// Starts a search over the open entries from that of number 0 on, which
	// appends no more than p_most entries.
	void reset(uint64_t *p_open, size_t p_most) {
		open = reinterpret_cast<char *>(p_open);
		if (!h) {
			_grow();
		}
		for (size_t i = 0; i < count; i++) {
			h[i] = sentinel;
		}
		count = 0;
		waiting.clear();
		if (p_most > numbers_room) {
			numbers_room = MAX(p_most, 2 * numbers_room);
			numbers.reset(new uint32_t[numbers_room]);
		}
		appended = 0;
		list.clear();
		picked = nullptr;
	}

	void append(uint32_t p_number, real_t p_cost, bool &r_top) {
		const Entry e = _order(p_cost, appended);
		numbers[appended++] = p_number;
		if constexpr (Plain) {
			list.push_back(p_number);
		} else if (_open(p_number) != none) {
			waiting.push_back(e);
		} else {
			_push(e, p_number, r_top);
		}
	}
	// append() for a polygon reached for the first time in the search, whose
	// open entry the caller has not set: it has no entry yet.
	void append_first(uint32_t p_number, real_t p_cost, bool &r_top) {
		if constexpr (Plain) {
			_open(p_number) = none;
			append(p_number, p_cost, r_top);
		} else {
			const Entry e = _order(p_cost, appended);
			numbers[appended++] = p_number;
			_push(e, p_number, r_top);
		}
	}

	// The polygon's cost changed; it may or may not hold an entry.
	void cost_changed(uint32_t p_number, real_t p_cost, bool &r_top) {
		const uint64_t current = _open(p_number);
		if (Plain || current == none) {
			return; // the list reads costs at every scan; waiting entries at their push
		}
		const Entry e = _order(p_cost, (uint32_t)current);
		if (e != current) {
			_push(e, p_number, r_top);
		}
	}

	bool is_empty() const { return Plain ? list.empty() : !count; }

	// The polygon to expand next (false when no entry can be picked). The
	// cost function is used by the reference mode only. Its entry stays at
	// the top while the polygon is expanded, and the expansion's first push
	// takes that place: the caller notes, in the `r_top` it passes to the
	// pushing calls, whether the top is still the picked polygon's entry
	// (true from a pick until such a push, false before the first pick), so
	// that the note stays in a register.
	template <class F>
	bool pick(const F &p_cost, uint32_t &r_number) {
		if constexpr (Plain) {
			picked = nullptr;
			real_t least = real_t(1e30);
			for (typename List<uint32_t>::Element *E = list.front(); E; E = E->next()) {
				const real_t cost = p_cost(E->get());
				if (cost < least) {
					least = cost;
					picked = E;
				}
			}
			if (!picked) {
				return false;
			}
			r_number = picked->get();
			return true;
		}
		while (count && !_live(h[0])) {
			_pop();
		}
		if (!count || (uint32_t)(h[0] >> 32) == infinite_bits) {
			return false;
		}
		r_number = _number(h[0]);
		return true;
	}

	// Removes the polygon's entry that the last pick returned (its earliest
	// one); a later entry of the same polygon then takes its place.
	template <class F>
	void remove(uint32_t p_number, const F &p_cost, bool &r_top) {
		if constexpr (Plain) {
			list.erase(picked);
			picked = nullptr;
			return;
		}
		// Its entry is stale from here on, or left already for a push.
		_open(p_number) = none;
		if (__builtin_expect(!waiting.empty(), 0)) {
			r_top = _push_waiting(p_number, p_cost, r_top);
		}
	}

private:
	// Only a search's first ring leaves entries waiting: out of the way of
	// the steps.
	template <class F>
	[[gnu::noinline]] bool _push_waiting(uint32_t p_number, const F &p_cost, bool p_top) {
		for (size_t w = 0; w < waiting.size(); w++) {
			if (_number(waiting[w]) == p_number) {
				const uint32_t seq = (uint32_t)waiting[w];
				waiting.erase(waiting.begin() + w);
				_push(_order(p_cost(p_number), seq), p_number, p_top);
				break;
			}
		}
		return p_top;
	}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_OPEN_LIST_H
