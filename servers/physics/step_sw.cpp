#include "servers/physics/step_sw.h"

#include "core/os/memory.h"
#include "servers/physics/body_pair_sw.h"

#include <mutex>

namespace {
struct ConstraintNodeSlot {
	ConstraintNodeSlot *next;
};
// Slots are carved from blocks, each as large as all made before it (256
// slots at first, at most 8,192, a MiB): a pile whose pair count keeps
// growing to n asks the heap about log n times rather than once per few
// hundred new pairs. A block is its header followed by its slots.
struct ConstraintNodeBlock {
	ConstraintNodeBlock *next;
	static constexpr size_t FIRST_SLOTS = 256;
	static constexpr size_t MOST_SLOTS = 8192;
};
typedef void *ConstraintNodeSlotMemory[ConstraintNodeAllocator::SLOT_SIZE / sizeof(void *)]; // pointer-aligned, as a node needs
static_assert(sizeof(ConstraintNodeBlock) % alignof(ConstraintNodeSlotMemory) == 0, "slots follow the header aligned");
std::mutex constraint_node_mutex;
ConstraintNodeSlot *constraint_node_free = nullptr; // reachable for ever: slots are never returned
ConstraintNodeBlock *constraint_node_blocks = nullptr;
size_t constraint_node_slots_made = 0;
} // namespace

void *ConstraintNodeAllocator::alloc(size_t p_bytes) {
	CHECK_COND_V(p_bytes > SLOT_SIZE, nullptr);
	std::lock_guard<std::mutex> lock(constraint_node_mutex);
	if (!constraint_node_free) {
		size_t count = CLAMP(constraint_node_slots_made, ConstraintNodeBlock::FIRST_SLOTS, ConstraintNodeBlock::MOST_SLOTS);
		void *mem = Memory::alloc_static(sizeof(ConstraintNodeBlock) + count * sizeof(ConstraintNodeSlotMemory), "");
		CHECK_NULL_V(mem, nullptr);
		ConstraintNodeBlock *block = static_cast<ConstraintNodeBlock *>(mem);
		block->next = constraint_node_blocks;
		constraint_node_blocks = block;
		ConstraintNodeSlotMemory *slots = reinterpret_cast<ConstraintNodeSlotMemory *>(block + 1);
		// Handed out first to last.
		for (size_t i = count; i-- > 0;) {
			ConstraintNodeSlot *slot = reinterpret_cast<ConstraintNodeSlot *>(slots[i]);
			slot->next = constraint_node_free;
			constraint_node_free = slot;
		}
		constraint_node_slots_made += count;
	}
	ConstraintNodeSlot *slot = constraint_node_free;
	constraint_node_free = slot->next;
	return slot;
}

void ConstraintNodeAllocator::free(void *p_ptr) {
	if (!p_ptr)
		return;
	std::lock_guard<std::mutex> lock(constraint_node_mutex);
	ConstraintNodeSlot *slot = static_cast<ConstraintNodeSlot *>(p_ptr);
	slot->next = constraint_node_free;
	constraint_node_free = slot;
}

static inline bool _step3d_dynamic(const BodySW *p_body) {
	return p_body->get_mode() != PhysicsServer::BODY_MODE_STATIC && p_body->get_mode() != PhysicsServer::BODY_MODE_KINEMATIC;
}

// The same chains, in the same order, as the recursive walk: place a body,
// then for each of its constraints (in map order) not yet placed, place the
// constraint and walk its other dynamic bodies before the next constraint.
void StepSW::_populate_island(BodySW *p_body, BodySW **p_island, ConstraintSW **p_constraint_island) {
	stack.clear();
	auto place = [&](BodySW *b) {
		b->set_island_step(_step);
		b->set_island_next(*p_island);
		*p_island = b;
		stack.push_back(Frame{ b, b->get_constraint_map().front(), nullptr, 0 });
	};
	place(p_body);
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (f.c) {
			// Walking the bodies of constraint f.c.
			ConstraintSW *c = f.c;
			int own = f.E->get();
			bool pushed = false;
			while (f.next_body < c->get_body_count()) {
				int i = f.next_body++;
				if (i == own)
					continue;
				BodySW *b = c->get_body_ptr()[i];
				// A joint may still hold a body that has left this space
				// (its node left the tree): it is no part of the island.
				if (b->get_island_step() == _step || !_step3d_dynamic(b) || b->get_space() != stepping)
					continue;
				place(b); // invalidates f
				pushed = true;
				break;
			}
			if (pushed)
				continue;
			Frame &g = stack.back();
			g.c = nullptr;
			g.E = g.E->next();
			continue;
		}
		if (!f.E) {
			stack.pop_back();
			continue;
		}
		ConstraintSW *c = f.E->key();
		if (c->get_island_step() == _step) {
			f.E = f.E->next();
			continue;
		}
		c->set_island_step(_step);
		c->set_island_next(*p_constraint_island);
		*p_constraint_island = c;
		f.c = c;
		f.next_body = 0;
	}
}

void StepSW::_setup_island(ConstraintSW *p_island, float p_delta) {
	for (ConstraintSW *ci = p_island; ci; ci = ci->get_island_next()) {
		ci->setup(p_delta);
		if (!ci->is_solve_idle())
			solving.push_back(ci);
	}
	island_ends.push_back(solving.size());
}

// Whether p_a and p_b share no body that an impulse moves (static and
// kinematic bodies keep their velocities whatever is applied to them): then
// solving one and then the other, in either order, gives the same
// velocities bit for bit.
static bool _step3d_commute(const ConstraintSW *p_a, const ConstraintSW *p_b) {
	BodySW *const *a = p_a->get_body_ptr();
	BodySW *const *b = p_b->get_body_ptr();
	for (int i = 0; i < p_a->get_body_count(); i++) {
		if (!_step3d_dynamic(a[i]))
			continue;
		for (int j = 0; j < p_b->get_body_count(); j++) {
			if (a[i] == b[j])
				return false;
		}
	}
	return true;
}

// The island walk strings a body's constraints one after the other, so
// neighbours in the solving order mostly share a body. For a contact pair
// whose next constraint shares one, this looks a few places further for a
// pair that shares nothing with it and commutes with every constraint in
// between, and moves it next: each pass then solves what it solved before,
// in an order that gives the same results, with more neighbours that the
// solver can take two at a time.
static void _step3d_pair_up(ConstraintSW **p_island, size_t p_count) {
	const size_t LOOK_AHEAD = 8;
	for (size_t k = 0; k + 1 < p_count; k++) {
		ConstraintSW *c = p_island[k];
		if (!c->is_body_pair())
			continue;
		if (p_island[k + 1]->is_body_pair() && _step3d_commute(c, p_island[k + 1])) {
			k++;
			continue;
		}
		size_t end = MIN(p_count, k + 1 + LOOK_AHEAD);
		for (size_t j = k + 2; j < end; j++) {
			ConstraintSW *q = p_island[j];
			if (!q->is_body_pair() || !_step3d_commute(c, q))
				continue;
			bool moves = true;
			for (size_t m = k + 1; m < j && moves; m++)
				moves = _step3d_commute(q, p_island[m]);
			if (!moves)
				continue;
			for (size_t m = j; m > k + 1; m--)
				p_island[m] = p_island[m - 1];
			p_island[k + 1] = q;
			k++;
			break;
		}
	}
}

void StepSW::_solve_island(ConstraintSW **p_island, size_t p_count, int p_iterations, float p_delta) {
	_step3d_pair_up(p_island, p_count);

	// Blocks of iterations; after each, the constraints whose priority is
	// below the next level leave the island (the others keep their order).
	// A constraint whose solve found it idle leaves at once: the others
	// keep their order, so the results are those of solving it for nothing.
	// Two contact pairs in a row that share no moving body are solved
	// together, which gives the same results as one after the other.
	int level = 1;
	while (p_count) {
		for (int i = 0; i < p_iterations && p_count; i++) {
			size_t kept = 0;
			for (size_t k = 0; k < p_count; k++) {
				ConstraintSW *c = p_island[k];
				ConstraintSW *n = k + 1 < p_count ? p_island[k + 1] : nullptr;
				if (n && c->is_body_pair() && n->is_body_pair() && BodyPairSW::independent(static_cast<BodyPairSW *>(c), static_cast<BodyPairSW *>(n))) {
					BodyPairSW::solve_two(static_cast<BodyPairSW *>(c), static_cast<BodyPairSW *>(n), p_delta);
					p_island[kept] = c;
					kept += !c->is_solve_idle();
					p_island[kept] = n;
					kept += !n->is_solve_idle();
					k++;
					continue;
				}
				c->solve(p_delta);
				p_island[kept] = c;
				kept += !c->is_solve_idle();
			}
			p_count = kept;
		}
		level++;
		size_t kept = 0;
		for (size_t k = 0; k < p_count; k++) {
			if (p_island[k]->get_priority() >= level)
				p_island[kept++] = p_island[k];
		}
		p_count = kept;
	}
}

void StepSW::_check_suspend(BodySW *p_island, float p_delta) {
	bool can_sleep = true;
	for (BodySW *b = p_island; b; b = b->get_island_next()) {
		if (!_step3d_dynamic(b))
			continue;
		if (!b->sleep_test(p_delta))
			can_sleep = false; // every body is still tested: the test keeps its still time
	}
	for (BodySW *b = p_island; b; b = b->get_island_next()) {
		if (!_step3d_dynamic(b))
			continue;
		if (b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

void StepSW::step(SpaceSW *p_space, float p_delta, int p_iterations) {
	p_space->lock();
	p_space->setup();
	stepping = p_space;

	// Force integration; the callee may not leave the list, the next is read after.
	const SelfList<BodySW>::List *body_list = &p_space->get_active_body_list();
	const SelfList<BodySW> *b = body_list->first();
	int active_count = 0;
	while (b) {
		b->self()->integrate_forces(p_delta);
		b = b->next();
		active_count++;
	}
	p_space->set_active_objects(active_count);

	// Islands.
	BodySW *island_list = nullptr;
	ConstraintSW *constraint_island_list = nullptr;
	b = body_list->first();
	int island_count = 0;
	while (b) {
		BodySW *body = b->self();
		if (body->get_island_step() != _step) {
			BodySW *island = nullptr;
			ConstraintSW *constraint_island = nullptr;
			_populate_island(body, &island, &constraint_island);
			island->set_island_list_next(island_list);
			island_list = island;
			if (constraint_island) {
				constraint_island->set_island_list_next(constraint_island_list);
				constraint_island_list = constraint_island;
				island_count++;
			}
		}
		b = b->next();
	}
	p_space->set_island_count(island_count);

	// Moved areas re-test all their pairs, each as an island of one.
	const SelfList<AreaSW>::List &aml = p_space->get_moved_area_list();
	while (aml.first()) {
		AreaSW *area = aml.first()->self();
		for (const ConstraintSet::Element *E = area->get_constraints().front(); E; E = E->next()) {
			ConstraintSW *c = E->get();
			if (c->get_island_step() == _step)
				continue;
			c->set_island_step(_step);
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
		}
		p_space->area_remove_from_moved_list(&area->get_moved_link());
	}

	solving.clear();
	island_ends.clear();
	for (ConstraintSW *ci = constraint_island_list; ci; ci = ci->get_island_list_next())
		_setup_island(ci, p_delta);
	size_t begin = 0;
	for (size_t end : island_ends) {
		_solve_island(solving.data() + begin, end - begin, p_iterations, p_delta);
		begin = end;
	}

	// Velocity integration; a body may leave the list, so the next is read first.
	b = body_list->first();
	while (b) {
		const SelfList<BodySW> *n = b->next();
		b->self()->integrate_velocities(p_delta);
		b = n;
	}

	for (BodySW *bi = island_list; bi; bi = bi->get_island_list_next())
		_check_suspend(bi, p_delta);

	p_space->update();
	p_space->unlock();
	_step++;
}
