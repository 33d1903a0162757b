#pragma once

// The base of everything the 3D solver works on: body contact pairs, area
// overlap pairs and joints. island_step says which step placed the
// constraint in an island, so nothing needs clearing between steps. serial
// orders constraints in the bodies' lists by creation, never by address,
// so that islands (and so results) do not depend on where the allocator
// put things.
//
// The priority says how many blocks of iterations solve the constraint in
// a step; it is clamped when stored, so a script's huge value cannot make
// a step run for ever.

#include "core/map.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/slot_allocator.h"
#include "core/typedefs.h"

#include <cstdint>
#include <mutex>

class BodySW;

// 48 bytes with no holes, so that a contact pair's own state and its first
// contact follow in the fewest cache lines (what the step reads of every
// pair, every step); the handle a joint has lives in the joint.
class ConstraintSW {
	BodySW **_body_ptr;
	uint64_t island_step = 0;
	uint64_t serial;
	int _body_count;
	int priority = 1;

	static uint64_t _next_serial() {
		static uint64_t counter = 0; // the engine runs on one thread at a time
		return ++counter;
	}

protected:
	// Set by a setup after which solve would do nothing (a contact pair
	// whose shapes do not touch, an area pair), or by a solve after which
	// every later solve of the same step would do nothing (a contact pair
	// none of whose contacts needed an impulse): the step then leaves the
	// constraint out of the solver's passes, from the next one on.
	bool solve_idle = false;
	// Set by the contact pairs (BodyPairSW), which the step may solve two
	// at a time.
	bool body_pair = false;

	ConstraintSW(BodySW **p_body_ptr = nullptr, int p_body_count = 0)
	    : _body_ptr(p_body_ptr), serial(_next_serial()), _body_count(p_body_count) {}

public:
	static constexpr int MAX_PRIORITY = 64;

	_FORCE_INLINE_ uint64_t get_serial() const { return serial; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }

	_FORCE_INLINE_ BodySW **get_body_ptr() const { return _body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return _body_count; }

	// Kept within 1..MAX_PRIORITY (0 and below solve as 1 anyway).
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = CLAMP(p_priority, 1, MAX_PRIORITY); }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	// Prepares this step (true: there is work); the step ignores the answer
	// and calls solve once per iteration whatever it was.
	virtual bool setup(float p_step) = 0;
	_FORCE_INLINE_ bool is_solve_idle() const { return solve_idle; }
	_FORCE_INLINE_ bool is_body_pair() const { return body_pair; }
	virtual void solve(float p_step) = 0;

	virtual ~ConstraintSW() {}
};

static_assert(sizeof(void *) != 8 || sizeof(ConstraintSW) == 48, "a constraint's own state is three 16-byte rows");

// Orders constraint maps and sets by creation.
struct ConstraintSWCmp {
	_FORCE_INLINE_ bool operator()(const ConstraintSW *a, const ConstraintSW *b) const { return a->get_serial() < b->get_serial(); }
};

// The nodes of the bodies' constraint maps and the areas' constraint sets.
// Contact pairs come and go every step in a busy scene, and each one adds a
// node to two of these trees: the nodes come from one free list (slots of
// one size, kept for the life of the process and shared under a lock, since
// servers on other threads may use it too), so that churn allocates
// nothing once the list has grown to the most pairs seen at once. Blocks
// grow with the pool (256 slots at first, at most 8,192, a MiB): a pile
// whose pair count keeps growing to n asks the heap about log n times
// rather than once per few hundred new pairs.
struct ConstraintNodePolicy : SlotPolicy {
	static constexpr size_t SLOT_SIZE = 128;
	static constexpr size_t FIRST_SLOTS = 256;
	static constexpr size_t MOST_SLOTS = 8192;
	typedef std::mutex Lock;
	static constexpr const char *NAME = "ConstraintNodeAllocator";
};
typedef SharedSlotAllocator<ConstraintNodePolicy> ConstraintNodeAllocator;

typedef Set<ConstraintSW *, ConstraintSWCmp, ConstraintNodeAllocator> ConstraintSet;
static_assert(sizeof(ConstraintSet::Element) <= ConstraintNodeAllocator::SLOT_SIZE, "a constraint set node fits a slot");

// A body's constraints, each with the body's index in the constraint's
// body array, in creation order (the order of their serials). The entries
// are one array, so the island walk reads them in a row instead of
// climbing a tree. A new constraint is the newest, so it goes at the end;
// one that ends leaves a hole that keeps its serial (the array stays
// sorted for the search), and the holes are closed up, in order, once
// they are more than half of the array. A moving body's first ROOM
// entries live in its own record, right after the list (a box in a pile or
// a sphere in a heap has fewer); a static body has no room of its own (a
// grid map holds thousands of them, most touching nothing); a list that
// outgrows its room takes a larger array from a store shared by all bodies,
// and keeps it until the body goes.
class ConstraintList {
public:
	struct Entry {
		ConstraintSW *constraint; // null: a hole
		BodySW *other; // of a two-body constraint, the other body, else null (for fetching ahead)
		uint64_t serial;
		int index;
		_FORCE_INLINE_ ConstraintSW *key() const { return constraint; }
		_FORCE_INLINE_ int get() const { return index; }
	};

	enum {
		ROOM = 12 // the entries of a moving body's own room
	};

private:
	Entry *entries = nullptr;
	int used = 0; // entries in the array, holes included
	int holes = 0;
	int capacity = 0;
	int block_class = -1; // the shared store's class of the block in use, -1: the room (or none)

	static int _class_capacity(int p_class);
	static Entry *_block_take(int p_class);
	static void _block_release(int p_class, Entry *p_block);

	int _find(uint64_t p_serial) const; // the first entry whose serial is not below it
	void _close_holes();

public:
	// Live constraints.
	_FORCE_INLINE_ int size() const { return used - holes; }
	_FORCE_INLINE_ bool empty() const { return used == holes; }
	// The oldest live constraint's entry, or null.
	const Entry *front() const;
	// The array itself, holes included, for walks by index.
	_FORCE_INLINE_ int slots() const { return used; }
	_FORCE_INLINE_ const Entry *ptr() const { return entries; }

	// Adds the constraint, or gives it the new index if it is there.
	// False when the array cannot grow (out of memory): nothing changes.
	bool set(ConstraintSW *p_constraint, int p_index);
	void erase(ConstraintSW *p_constraint);

	// No room: the first constraint takes an array from the store.
	ConstraintList() {}
	// p_room: p_capacity entries, held as long as the list.
	ConstraintList(Entry *p_room, int p_capacity)
	    : entries(p_room), capacity(p_capacity) {}
	ConstraintList(const ConstraintList &) = delete;
	ConstraintList &operator=(const ConstraintList &) = delete;
	~ConstraintList();
};
