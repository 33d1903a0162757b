#include "servers/physics_2d/step_2d_sw.h"

static inline bool _step2d_dynamic(const Body2DSW *p_body) {
	return p_body->get_mode() != Physics2DServer::BODY_MODE_STATIC && p_body->get_mode() != Physics2DServer::BODY_MODE_KINEMATIC;
}

// How far ahead the walks over the bodies ask for them.
static constexpr size_t STEP2D_AHEAD = 6;
// The most constraints in a run of islands solved as one.
static constexpr size_t STEP2D_RUN = 256;
// Below this many awake bodies a step's bodies, pairs and grid records stay
// in the cache from one pass to the next, and asking for them ahead only
// costs the asking: a pile of 100 boxes steps about 5% faster without it,
// 500 the same, while piles of 2,000 and 5,000 step up to a tenth slower
// without it once deep.
static constexpr size_t STEP2D_FETCH_AHEAD_FROM = 1024;

// Every cache line of a body, asked for ahead of its turn.
static inline void _step2d_prefetch(const Body2DSW *p_body) {
	const char *at = reinterpret_cast<const char *>(p_body);
	for (size_t i = 0; i < sizeof(Body2DSW); i += 64)
		__builtin_prefetch(at + i);
}

// The same chains, in the same order, as the recursive walk: place a body,
// then for each of its constraints (in map order) not yet placed, place the
// constraint and walk its other dynamic bodies before the next constraint.
void Step2DSW::_populate_island(Body2DSW *p_body, Body2DSW **p_island, Constraint2DSW **p_constraint_island) {
	stack.clear();
	auto place = [&](Body2DSW *b) {
		b->set_island_step(_step);
		b->set_island_next(*p_island);
		*p_island = b;
		placed_bodies.push_back(b);
		// A body without constraints has nothing to walk (a box falling
		// alone): no frame.
		const Body2DConstraintList &list = b->get_constraint_map();
		if (list.empty())
			return;
		// Made in place: a frame built aside and copied in is read back in
		// wider words than it was written in, and the copy waits for the
		// writes to land.
		stack.emplace_back();
		stack.back().body = b;
		// The walk reads every constraint of the body next, scattered on
		// the heap: ask for them all at once rather than one miss at a time.
		for (const Body2DConstraintList::Entry &E : list)
			__builtin_prefetch(E.constraint);
	};
	place(p_body);
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (f.c) {
			// Walking the bodies of constraint f.c.
			Constraint2DSW *c = f.c;
			int own = f.own_index;
			int count = c->get_body_count();
			Body2DSW *const *bodies = c->get_body_ptr();
			bool pushed = false;
			while (f.next_body < count) {
				int i = f.next_body++;
				if (i == own)
					continue;
				Body2DSW *b = bodies[i];
				// A joint may still hold a body that has left this space
				// (its node left the tree): it is no part of the island.
				if (b->get_island_step() == _step || !_step2d_dynamic(b) || b->get_space() != stepping)
					continue;
				place(b); // invalidates f
				pushed = true;
				break;
			}
			if (pushed)
				continue;
			Frame &g = stack.back();
			g.c = nullptr;
			g.next_constraint++;
			continue;
		}
		// The body's constraints in turn, until one leads to a body to
		// place (walked first) or none is left.
		const Body2DConstraintList &list = f.body->get_constraint_map();
		const int n = list.size();
		int next = f.next_constraint;
		bool descend = false;
		while (!descend) {
			while (next < n && list[next].constraint->get_island_step() == _step)
				next++;
			if (next == n)
				break;
			const Body2DConstraintList::Entry &E = list[next];
			Constraint2DSW *c = E.constraint;
			c->set_island_step(_step);
			c->set_island_next(*p_constraint_island);
			*p_constraint_island = c;
			placed.push_back(c);
			if (c->get_body_count() == 2) {
				// A contact pair or a two-body joint: its other body is all
				// there is to walk, so the constraint is done once that body
				// is placed (or found placed, fixed or elsewhere).
				next++;
				Body2DSW *b = c->get_body_ptr()[1 - E.index];
				if (b->get_island_step() != _step && _step2d_dynamic(b) && b->get_space() == stepping) {
					f.next_constraint = next;
					place(b); // invalidates f
					descend = true;
				}
				continue;
			}
			f.next_constraint = next;
			f.c = c;
			f.own_index = E.index;
			f.next_body = 0;
			descend = true;
		}
		if (!descend)
			stack.pop_back();
	}
}

// The island's chain runs from the last constraint placed to the first, so
// the array is walked backwards; the constraints a few places ahead are
// fetched while the current one is set up.
void Step2DSW::_setup_island(size_t p_from, size_t p_to, float p_delta) {
	bool only_pairs = true;
	Constraint2DSW *const *island = placed.data();
	for (size_t k = p_to; k-- > p_from;) {
		if (k >= p_from + 4)
			__builtin_prefetch(island[k - 4]);
		Constraint2DSW *ci = island[k];
		// A contact pair's setup without the virtual call: most of the
		// pairs of a pile answer from its first tests.
		if (ci->is_body_pair() ? static_cast<BodyPair2DSW *>(ci)->BodyPair2DSW::setup(p_delta) : ci->setup(p_delta)) {
			solving.push_back(ci);
			only_pairs = only_pairs && ci->is_body_pair();
		}
	}
	island_ends.push_back(solving.size());
	island_only_pairs.push_back(only_pairs);
}

void Step2DSW::_solve_island(size_t p_from, size_t p_to, int p_iterations, float p_delta) {
	Constraint2DSW *const *island = solving.data();
	for (int i = 0; i < p_iterations; i++) {
		for (size_t k = p_from; k < p_to; k++)
			island[k]->solve(p_delta);
	}
}

// The island's chain is its run of placed bodies backwards.
void Step2DSW::_check_suspend(size_t p_from, size_t p_to, float p_delta) {
	Body2DSW *const *bodies = placed_bodies.data();
	const bool ahead = fetch_ahead; // read once: as far as the compiler knows, the calls below could change it
	bool can_sleep = true;
	for (size_t k = p_to; k-- > p_from;) {
		if (ahead && k >= p_from + STEP2D_AHEAD)
			_step2d_prefetch(bodies[k - STEP2D_AHEAD]);
		Body2DSW *b = bodies[k];
		if (!_step2d_dynamic(b))
			continue;
		if (!b->sleep_test(p_delta))
			can_sleep = false; // every body is still tested: the test keeps its still time
	}
	for (size_t k = p_to; k-- > p_from;) {
		Body2DSW *b = bodies[k];
		if (!_step2d_dynamic(b))
			continue;
		if (b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

void Step2DSW::_gather_active(Space2DSW *p_space) {
	if (active_space == p_space && active_changes == p_space->get_active_list_changes())
		return;
	active.clear();
	for (const SelfList<Body2DSW> *b = p_space->get_active_body_list().first(); b; b = b->next())
		active.push_back(b->self());
	active_space = p_space;
	active_changes = p_space->get_active_list_changes();
}

template <class T>
static void _step2d_room(std::vector<T> &r_array, size_t p_count) {
	if (r_array.capacity() < p_count)
		r_array.reserve(MAX(p_count, r_array.capacity() + r_array.capacity() / 2));
}

// Room from what the space knows: every object once in the arrays of
// bodies and islands, the space's pair room in those of constraints (two
// contacts a pair), so that the arrays reach their size while a pile's
// first rows land instead of growing while it forms.
void Step2DSW::_make_room(const Space2DSW *p_space) {
	const size_t bodies = size_t(p_space->get_objects().size());
	const size_t pairs = size_t(p_space->get_pair_room());
	_step2d_room(stack, bodies);
	_step2d_room(active, bodies);
	_step2d_room(placed_bodies, bodies);
	_step2d_room(body_island_starts, bodies);
	_step2d_room(placed_island_starts, bodies);
	_step2d_room(island_ends, bodies);
	_step2d_room(island_only_pairs, bodies);
	_step2d_room(solver_scratch.bodies, bodies + 2); // and the batches' two records past them
	_step2d_room(placed, pairs);
	_step2d_room(solving, pairs);
	_step2d_room(solver_scratch.pairs, pairs);
	_step2d_room(solver_scratch.contacts, pairs * 2);
	_step2d_room(solver_scratch.wave, bodies);
	_step2d_room(solver_scratch.group_of, pairs);
	_step2d_room(solver_scratch.fill, pairs + 1);
	_step2d_room(solver_scratch.next, pairs);
	_step2d_room(solver_scratch.ordered, pairs);
	_step2d_room(solver_scratch.units, pairs);
	_step2d_room(solver_scratch.batches, pairs / 4);
	_step2d_room(solver_scratch.quads, pairs / 4);
}

void Step2DSW::step(Space2DSW *p_space, float p_delta, int p_iterations) {
	p_space->lock();
	p_space->setup();
	stepping = p_space;
	_make_room(p_space);

	// Force integration. Neither a body's force integration nor its
	// velocity integration below adds to the active list or takes another
	// body from it (the pairs its moves make or end change no body's
	// activity; a kinematic body that stops takes only itself off, which
	// the list's walk allowed for by reading the next body first), so the
	// array is the list for the whole step.
	_gather_active(p_space);
	Body2DSW *const *bodies = active.data();
	const size_t active_count = active.size();
	const bool ahead = active_count >= STEP2D_FETCH_AHEAD_FROM;
	fetch_ahead = ahead;
	for (size_t k = 0; k < active_count; k++) {
		if (ahead && k + STEP2D_AHEAD < active_count)
			_step2d_prefetch(bodies[k + STEP2D_AHEAD]);
		bodies[k]->integrate_forces(p_delta);
	}
	p_space->set_active_objects(int(active_count));

	// Islands.
	Body2DSW *island_list = nullptr;
	Constraint2DSW *constraint_island_list = nullptr;
	placed.clear();
	placed_island_starts.clear();
	placed_bodies.clear();
	body_island_starts.clear();
	int island_count = 0;
	for (size_t k = 0; k < active_count; k++) {
		Body2DSW *body = bodies[k];
		if (body->get_island_step() != _step) {
			Body2DSW *island = nullptr;
			Constraint2DSW *constraint_island = nullptr;
			size_t start = placed.size();
			body_island_starts.push_back(placed_bodies.size());
			_populate_island(body, &island, &constraint_island);
			island->set_island_list_next(island_list);
			island_list = island;
			if (constraint_island) {
				constraint_island->set_island_list_next(constraint_island_list);
				constraint_island_list = constraint_island;
				placed_island_starts.push_back(start);
				island_count++;
			}
		}
	}
	p_space->set_island_count(island_count);

	// Moved areas re-test all their pairs, each as an island of one.
	const SelfList<Area2DSW>::List &aml = p_space->get_moved_area_list();
	while (aml.first()) {
		Area2DSW *area = aml.first()->self();
		for (const Set<Constraint2DSW *, Constraint2DSWCmp>::Element *E = area->get_constraints().front(); E; E = E->next()) {
			Constraint2DSW *c = E->get();
			if (c->get_island_step() == _step)
				continue;
			c->set_island_step(_step);
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
			placed_island_starts.push_back(placed.size());
			placed.push_back(c);
		}
		p_space->area_remove_from_moved_list(&area->get_moved_link());
	}

	solving.clear();
	island_ends.clear();
	island_only_pairs.clear();
	// The island list runs from the last island placed to the first.
	for (size_t i = placed_island_starts.size(); i-- > 0;)
		_setup_island(placed_island_starts[i], i + 1 < placed_island_starts.size() ? placed_island_starts[i + 1] : placed.size(), p_delta);
	// Islands share no moving body, so a run of islands made only of
	// contact pairs is solved as one: each body still takes its impulses in
	// its island's order, and the pairs of different islands fill batches
	// together (most islands of a landing pile are a box or two on the
	// floor). A run stops at STEP2D_RUN constraints, so that what its
	// passes read stays in the cache.
	size_t from = 0;
	size_t run_from = 0;
	for (size_t i = 0; i < island_ends.size(); i++) {
		size_t end = island_ends[i];
		if (dense_islands && island_only_pairs[i]) {
			if (end - run_from > STEP2D_RUN && from > run_from) {
				BodyPair2DSW::solve_island(solving.data() + run_from, from - run_from, p_iterations, solver_scratch);
				run_from = from;
			}
		} else {
			if (from > run_from)
				BodyPair2DSW::solve_island(solving.data() + run_from, from - run_from, p_iterations, solver_scratch);
			_solve_island(from, end, p_iterations, p_delta);
			run_from = end;
		}
		from = end;
	}
	if (from > run_from)
		BodyPair2DSW::solve_island(solving.data() + run_from, from - run_from, p_iterations, solver_scratch);

	// Velocity integration.
	for (size_t k = 0; k < active_count; k++) {
		if (ahead) {
			if (k + STEP2D_AHEAD < active_count)
				_step2d_prefetch(bodies[k + STEP2D_AHEAD]);
			if (k + STEP2D_AHEAD / 2 < active_count)
				bodies[k + STEP2D_AHEAD / 2]->prefetch_shapes();
			if (k + 2 < active_count)
				bodies[k + 2]->prefetch_elements(false);
			if (k + 1 < active_count)
				bodies[k + 1]->prefetch_elements(true);
		}
		bodies[k]->integrate_velocities(p_delta);
	}

	// The island list runs from the last island found to the first.
	(void)island_list;
	for (size_t i = body_island_starts.size(); i-- > 0;)
		_check_suspend(body_island_starts[i], i + 1 < body_island_starts.size() ? body_island_starts[i + 1] : placed_bodies.size(), p_delta);

	p_space->update();
	p_space->unlock();
	_step++;
}
