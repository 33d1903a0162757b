#pragma once

// The base of everything the 2D solver works on: body contact pairs, area
// overlap pairs and joints. The step strings constraints into islands with
// the links kept here; island_stamp says which step wrote them, so nothing
// needs clearing between steps. serial orders constraints in the bodies'
// maps by creation, never by address, so that islands (and so results) do
// not depend on where the allocator put things.

#include "core/rid.h"
#include "core/typedefs.h"

#include <cstdint>

class Body2DSW;

class Constraint2DSW {
	Body2DSW **_body_ptr;
	int _body_count;
	uint64_t island_step = 0;
	Constraint2DSW *island_next = nullptr;
	Constraint2DSW *island_list_next = nullptr;
	RID self;
	uint64_t serial;
	bool body_pair = false;

	static uint64_t _next_serial() {
		static uint64_t counter = 0; // the engine runs on one thread at a time
		return ++counter;
	}

protected:
	Constraint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0)
	    : _body_ptr(p_body_ptr), _body_count(p_body_count), serial(_next_serial()) {}
	void _set_body_pair() { body_pair = true; }

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ uint64_t get_serial() const { return serial; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ Constraint2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Constraint2DSW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Constraint2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Constraint2DSW *p_next) { island_list_next = p_next; }

	// A contact pair between two bodies (BodyPair2DSW): the step solves
	// islands made only of these on dense copies of their data.
	_FORCE_INLINE_ bool is_body_pair() const { return body_pair; }

	_FORCE_INLINE_ Body2DSW **get_body_ptr() const { return _body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return _body_count; }

	// Prepares this step. False only when solve would change nothing this
	// step: the step then leaves the constraint out of the iterations.
	virtual bool setup(float p_step) = 0;
	virtual void solve(float p_step) = 0;

	virtual ~Constraint2DSW() {}
};

// Orders constraint maps and sets by creation.
struct Constraint2DSWCmp {
	_FORCE_INLINE_ bool operator()(const Constraint2DSW *a, const Constraint2DSW *b) const { return a->get_serial() < b->get_serial(); }
};
