#include "servers/physics/step_sw.h"

#include "core/os/memory.h"
#include "servers/physics/body_pair_sw.h"

#include <cstring>
#include <mutex>

// The bodies' constraint arrays beyond their inline entries: blocks in
// size classes of 24, 48, 96, ... entries, shared by every body of every
// space under one lock. A body that outgrows its block trades
// it for one of the next class, and a block given back goes on its class's
// free list; a class with an empty list carves a run of blocks from one
// chunk, as big as all that class made before (at least about 16 KiB, at
// most 4 MiB unless one block is larger), so the bodies of a pile that is
// still building take their blocks from a few allocations.
namespace {
std::mutex constraint_block_mutex;
struct ConstraintBlockChunk {
	ConstraintBlockChunk *next;
	uint64_t pad; // keeps the blocks 16-byte aligned
};
enum {
	CONSTRAINT_BLOCK_CLASSES = 20
};
ConstraintBlockChunk *constraint_block_chunks = nullptr; // reachable for ever: blocks are never returned
void *constraint_block_free[CONSTRAINT_BLOCK_CLASSES] = {};
size_t constraint_blocks_made[CONSTRAINT_BLOCK_CLASSES] = {};
} // namespace

int ConstraintList::_class_capacity(int p_class) {
	return ROOM << (p_class + 1);
}

ConstraintList::Entry *ConstraintList::_block_take(int p_class) {
	CHECK_COND_V(p_class >= CONSTRAINT_BLOCK_CLASSES, nullptr);
	std::lock_guard<std::mutex> lock(constraint_block_mutex);
	if (!constraint_block_free[p_class]) {
		const size_t block_bytes = sizeof(Entry) * size_t(_class_capacity(p_class));
		size_t count = constraint_blocks_made[p_class];
		count = MAX(count, size_t(16384) / block_bytes);
		count = MIN(count, size_t(4 << 20) / block_bytes);
		count = MAX(count, size_t(1));
		void *mem = Memory::alloc_static(sizeof(ConstraintBlockChunk) + count * block_bytes, "");
		CHECK_NULL_V(mem, nullptr);
		ConstraintBlockChunk *chunk = static_cast<ConstraintBlockChunk *>(mem);
		chunk->next = constraint_block_chunks;
		constraint_block_chunks = chunk;
		unsigned char *blocks = reinterpret_cast<unsigned char *>(chunk + 1);
		for (size_t i = count; i-- > 0;) {
			void *block = blocks + i * block_bytes;
			*static_cast<void **>(block) = constraint_block_free[p_class];
			constraint_block_free[p_class] = block;
		}
		constraint_blocks_made[p_class] += count;
	}
	void *block = constraint_block_free[p_class];
	constraint_block_free[p_class] = *static_cast<void **>(block);
	return static_cast<Entry *>(block);
}

void ConstraintList::_block_release(int p_class, Entry *p_block) {
	std::lock_guard<std::mutex> lock(constraint_block_mutex);
	*reinterpret_cast<void **>(p_block) = constraint_block_free[p_class];
	constraint_block_free[p_class] = p_block;
}

int ConstraintList::_find(uint64_t p_serial) const {
	// Mostly the newest: look at the end first.
	if (!used || entries[used - 1].serial < p_serial)
		return used;
	int lo = 0, hi = used - 1;
	while (lo < hi) {
		int mid = (lo + hi) / 2;
		if (entries[mid].serial < p_serial)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo;
}

void ConstraintList::_close_holes() {
	int kept = 0;
	for (int i = 0; i < used; i++) {
		if (entries[i].constraint)
			entries[kept++] = entries[i];
	}
	used = kept;
	holes = 0;
}

const ConstraintList::Entry *ConstraintList::front() const {
	for (int i = 0; i < used; i++) {
		if (entries[i].constraint)
			return &entries[i];
	}
	return nullptr;
}

bool ConstraintList::set(ConstraintSW *p_constraint, int p_index) {
	uint64_t serial = p_constraint->get_serial();
	int at = _find(serial);
	if (at < used && entries[at].serial == serial) {
		// There, or a hole it left: serials are never shared.
		if (!entries[at].constraint) {
			entries[at].constraint = p_constraint;
			holes--;
		}
		entries[at].index = p_index;
		entries[at].other = p_constraint->get_body_count() == 2 && (p_index == 0 || p_index == 1) ? p_constraint->get_body_ptr()[1 - p_index] : nullptr;
		return true;
	}
	if (used == capacity) {
		if (holes) {
			_close_holes();
			at = _find(serial);
		} else {
			Entry *bigger = _block_take(block_class + 1);
			if (!bigger)
				return false;
			if (used)
				memcpy(static_cast<void *>(bigger), entries, sizeof(Entry) * size_t(used));
			if (block_class >= 0)
				_block_release(block_class, entries);
			entries = bigger;
			block_class++;
			capacity = _class_capacity(block_class);
		}
	}
	memmove(entries + at + 1, entries + at, sizeof(Entry) * size_t(used - at));
	BodySW *other = p_constraint->get_body_count() == 2 && (p_index == 0 || p_index == 1) ? p_constraint->get_body_ptr()[1 - p_index] : nullptr;
	entries[at] = Entry{ p_constraint, other, serial, p_index };
	used++;
	return true;
}

void ConstraintList::erase(ConstraintSW *p_constraint) {
	int at = _find(p_constraint->get_serial());
	if (at >= used || entries[at].constraint != p_constraint)
		return;
	entries[at].constraint = nullptr;
	entries[at].other = nullptr; // may go before the hole does
	holes++;
	while (used > 0 && !entries[used - 1].constraint) {
		used--;
		holes--;
	}
	if (holes > 4 && holes * 2 > used)
		_close_holes();
}

ConstraintList::~ConstraintList() {
	if (block_class >= 0)
		_block_release(block_class, entries);
}

static inline bool _step3d_dynamic(const BodySW *p_body) {
	return p_body->get_mode() != PhysicsServer::BODY_MODE_STATIC && p_body->get_mode() != PhysicsServer::BODY_MODE_KINEMATIC;
}

// Fetches what a coming loop turn will read, so that its cache misses
// overlap the work before it.
#define STEP3D_PREFETCH(m_ptr) __builtin_prefetch(m_ptr)
static const size_t STEP3D_AHEAD = 4;
static const size_t STEP3D_AHEAD_TWICE = 2 * STEP3D_AHEAD;
// How many set-up constraints wait for their islands' solves at the most
// (a pair of one contact is five lines: about a third of a megabyte of
// pairs, which a core's own cache still holds).
static const size_t STEP3D_SOLVE_RUN = 1024;
// Islands that follow each other are solved together while they hold at
// most this many constraints: the groups of a run are as many as its
// longest chain needs, or its constraints fill (see _group_by_height), so
// the more islands a run holds side by side, the fuller its batches. A
// pile of 1,000 spheres landing took about 10% less a step than in runs of
// 128, and 1,000 spheres settling in a box about a fifth less at the 95th
// percentile step (runs of 2,048 measured no better at 1,000 spheres
// landing).
static const size_t STEP3D_SOLVE_TOGETHER = 1024;
// For loops that do little with each body (the sleep test, the search for
// the next island's first body): further on, so the lines arrive in time.
static const size_t STEP3D_AHEAD_CHEAP = 4 * STEP3D_AHEAD;

// A constraint's first two cache lines: its links and stamp, its flags,
// and a contact pair's bodies.
static inline void _step3d_prefetch_constraint(const ConstraintSW *p_constraint) {
	STEP3D_PREFETCH(p_constraint);
	STEP3D_PREFETCH(reinterpret_cast<const char *>(p_constraint) + 64);
}

// Depth first, in the order of the recursive walk: place a body, then for
// each of its constraints (in creation order) not yet placed, place the
// constraint and walk its other dynamic bodies before the next constraint.
void StepSW::_populate_island(BodySW *p_body) {
	stack.clear();
	auto place = [&](BodySW *b) __attribute__((always_inline)) {
		b->set_island_step(_step);
		placed_bodies.push_back(b);
		const ConstraintList &list = b->get_constraint_map();
		for (int k = 0; k < list.slots(); k++) {
			const ConstraintList::Entry &e = list.ptr()[k];
			if (!e.constraint)
				continue;
			// The walk reads the constraint's stamp and links, in its first
			// line; the set-up fetches the rest again when it comes to it.
			STEP3D_PREFETCH(e.constraint);
			if (e.other)
				e.other->prefetch_island_fields();
		}
		// Each field stored in place: a frame made aside and copied in was
		// read back as wide loads across its narrower stores, which the
		// processor cannot forward (a stall of every placement).
		Frame &top = stack.emplace_back();
		top.body = b;
		top.next = 0;
		top.c = nullptr;
		top.other = nullptr;
		top.own = 0;
		top.next_body = 0;
	};
	place(p_body);
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (f.c) {
			// Walking the bodies of constraint f.c.
			ConstraintSW *c = f.c;
			bool pushed = false;
			if (f.other) {
				// Two bodies: only the other one, as the entry named it.
				BodySW *b = f.other;
				f.other = nullptr;
				f.next_body = c->get_body_count();
				if (b->get_island_step() != _step && _step3d_dynamic(b) && b->get_space() == stepping) {
					place(b); // invalidates f
					continue;
				}
			}
			while (f.next_body < c->get_body_count()) {
				int i = f.next_body++;
				if (i == f.own)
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
			g.next++;
			continue;
		}
		const ConstraintList &list = f.body->get_constraint_map();
		if (f.next >= list.slots()) {
			stack.pop_back();
			continue;
		}
		const ConstraintList::Entry &E = list.ptr()[f.next];
		ConstraintSW *c = E.constraint;
		if (!c) {
			f.next++;
			continue;
		}
		// Only its bodies' walks place a constraint, so one whose other
		// body is still to be placed is too: it and that body are placed
		// at once, with no wait for the constraint's own lines.
		BodySW *o = E.other;
		if (o && o->get_island_step() != _step && _step3d_dynamic(o) && o->get_space() == stepping) {
			c->set_island_step(_step);
			placed_constraints.push_back(c);
			f.c = c;
			f.own = E.index;
			f.other = nullptr;
			f.next_body = 2; // both its bodies walked
			place(o); // invalidates f
			continue;
		}
		if (c->get_island_step() == _step) {
			f.next++;
			continue;
		}
		c->set_island_step(_step);
		placed_constraints.push_back(c);
		f.c = c;
		f.own = E.index;
		f.other = E.other;
		f.next_body = 0;
	}
}

// The constraints of an island were chained newest first: set up in that
// order (the set-ups' impulses on shared bodies add up in it). The islands
// are set up last to first, so the set-ups walk the placed constraints
// from the end of the array to its start, and what is fetched ahead may
// belong to the next island (most islands of a pile still landing hold a
// body on the floor and one or two constraints).
void StepSW::_setup_island(const Island &p_island, float p_delta) {
	ConstraintSW *const *placed = placed_constraints.data();
	for (size_t k = p_island.constraint_end; k-- > p_island.constraint_begin;) {
		if (k >= STEP3D_AHEAD)
			_step3d_prefetch_constraint(placed[k - STEP3D_AHEAD]);
		// Then, for a contact pair whose first lines came in, the rest of
		// what its set-up reads, in three stages.
		if (k >= STEP3D_AHEAD - 1) {
			const ConstraintSW *ahead = placed[k - (STEP3D_AHEAD - 1)];
			if (ahead->is_body_pair())
				static_cast<const BodyPairSW *>(ahead)->prefetch_setup_contacts();
		}
		if (k >= STEP3D_AHEAD / 2) {
			const ConstraintSW *ahead = placed[k - STEP3D_AHEAD / 2];
			if (ahead->is_body_pair())
				static_cast<const BodyPairSW *>(ahead)->prefetch_setup_shapes();
		}
		if (k >= STEP3D_AHEAD / 4) {
			const ConstraintSW *ahead = placed[k - STEP3D_AHEAD / 4];
			if (ahead->is_body_pair())
				static_cast<const BodyPairSW *>(ahead)->prefetch_setup_shape_objects();
		}
		ConstraintSW *ci = placed[k];
		ci->setup(p_delta);
		if (ci->is_solve_idle())
			continue;
		solving.push_back(ci);
		// Written in place, field by field, as the walk's frames are.
		SolveTag &tag = solving_tags.emplace_back();
		tag.moving[0] = nullptr;
		tag.moving[1] = nullptr;
		tag.wide = ci->get_body_count() > 2;
		tag.batched = false;
		tag.slots = 0;
		if (ci->is_body_pair() && static_cast<const BodyPairSW *>(ci)->has_collided() && !static_cast<const BodyPairSW *>(ci)->is_guarded()) {
			tag.batched = true;
			tag.slots = uint8_t(static_cast<const BodyPairSW *>(ci)->get_solving_count());
		}
		if (!tag.wide) {
			for (int i = 0; i < ci->get_body_count(); i++) {
				BodySW *b = ci->get_body_ptr()[i];
				tag.moving[i] = _step3d_dynamic(b) ? b : nullptr;
			}
		}
	}
	island_ends.push_back(solving.size());
}

// Calls p_f on each body of p_c that its impulses move (of a constraint
// with more than two bodies, each rigid or character body it lists; static
// and kinematic bodies keep their velocities whatever is applied to them).
template <class F>
static _FORCE_INLINE_ void _step3d_each_moving(const StepSW::SolveTag &p_tag, const ConstraintSW *p_c, F p_f) {
	if (!p_tag.wide) {
		if (p_tag.moving[0])
			p_f(p_tag.moving[0]);
		if (p_tag.moving[1])
			p_f(p_tag.moving[1]);
		return;
	}
	BodySW *const *b = p_c->get_body_ptr();
	for (int i = 0; i < p_c->get_body_count(); i++) {
		if (_step3d_dynamic(b[i]))
			p_f(b[i]);
	}
}

// Room for at least p_count, taken at least twice as large as before, so
// that a count creeping up step by step asks the heap now and then.
template <class T>
static void _step3d_reserve(std::vector<T> &p_vector, size_t p_count) {
	if (p_vector.capacity() < p_count)
		p_vector.reserve(MAX(p_count, p_vector.capacity() * 2));
}

// The island walk strings a body's constraints one after the other, so
// neighbours in the solving order mostly share a body. A pass only has to
// keep, for every body, the order of the impulses it gets: constraints
// that share no moving body give the same velocities, bit for bit, in
// either order. So the island (or a run of islands, which share no moving
// body) is put in groups of up to eight constraints that share no moving
// body, each constraint in a later group than the constraint before it on
// each of its bodies (by their chains' heights, see _group_by_height; with
// a constraint of more than two bodies, each constraint in the island's
// order in a group with room after the last group that took one of its
// bodies), and the groups are taken in turn, each in the island's order. A
// body's constraints still come in the island's order, and the contact
// pairs of a group are solved together (BodyPairSW::Batch). Done once a
// step, after the set-up; the passes keep the order, less the constraints
// that leave.
// A batch runs all its lanes over as many slots as its pair with the most
// contacts taking part, so in the island's order a constraint takes the
// first group it may join, unless it is a pair with more contacts taking
// part than any in that group: then the first of the next few groups with
// room that holds a pair with as many, or else a new group. (Taking the
// first group always, a pile of 1,000 spheres left 29% of its batches' lane
// slots empty.)
static const uint32_t STEP3D_BATCH = BodyPairSW::Batch::LANES;
static const uint32_t STEP3D_LOOK_FURTHER = 16; // groups with room looked at past the first
static const uint32_t STEP3D_POOL = 2 * STEP3D_BATCH; // ready constraints a group is chosen from

// Room to order an island of p_count constraints, taken at least twice as
// large as before, as _step3d_reserve takes it.
void StepSW::_size_order_arrays(size_t p_count) {
	_step3d_reserve(units, p_count);
	if (group_of.size() < p_count) {
		const size_t room = MAX(p_count, group_of.size() * 2);
		group_of.resize(room);
		group_fill.resize(room);
		group_next.resize(room + 1);
		group_slots.resize(room);
		ordered.resize(room);
		ordered_batched.resize(room);
		order_after.resize(2 * room);
		order_height.resize(room);
		order_waiting.resize(room);
		bucket_head.resize(room + 1);
		bucket_link.resize(room);
		bucket_full.resize(room / 64 + 1);
	}
}

// Each constraint, in the island's order, in the first group with room
// after the last group that took one of its bodies (see _order_island);
// fills group_of and group_fill, and returns the group count.
uint32_t StepSW::_group_in_order(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count) {
	// A body's solve wave is one more than the last group that took it.
	for (size_t k = 0; k < p_count; k++)
		_step3d_each_moving(p_tags[k], p_island[k], [](BodySW *b) { b->set_solve_wave(0); });
	uint32_t groups = 0;
	uint32_t *fill = group_fill.data();
	uint32_t *slots = group_slots.data();
	// For a full group, a group after it that may have room (each a
	// shortcut along the chain of full groups).
	uint32_t *next = group_next.data();
	for (size_t k = 0; k < p_count; k++) {
		uint32_t earliest = 0;
		_step3d_each_moving(p_tags[k], p_island[k], [&](BodySW *b) { earliest = MAX(earliest, b->get_solve_wave()); });
		uint32_t g = earliest;
		while (g < groups && fill[g] == STEP3D_BATCH)
			g = next[g];
		for (uint32_t h = earliest; h < groups && fill[h] == STEP3D_BATCH && next[h] != g;) {
			uint32_t after = next[h];
			next[h] = g;
			h = after;
		}
		// The slots it needs of its batch: none for what is solved alone.
		const uint32_t pair_slots = p_tags[k].slots;
		if (g < groups && pair_slots > slots[g]) {
			uint32_t h = g + 1;
			g = groups;
			for (uint32_t looked = 0; h < groups && looked < STEP3D_LOOK_FURTHER;) {
				if (fill[h] == STEP3D_BATCH) {
					h = next[h];
				} else if (slots[h] >= pair_slots) {
					g = h;
					break;
				} else {
					h++;
					looked++;
				}
			}
		}
		if (g == groups) {
			slots[groups] = 0;
			fill[groups++] = 0;
		}
		slots[g] = MAX(slots[g], pair_slots);
		if (++fill[g] == STEP3D_BATCH)
			next[g] = g + 1;
		group_of[k] = g;
		const uint32_t wave = g + 1;
		_step3d_each_moving(p_tags[k], p_island[k], [&](BodySW *b) { b->set_solve_wave(wave); });
	}

	return groups;
}

// As many constraints a group as the chains allow, the longest chains
// first: a constraint is ready once the constraint before it on each of its
// moving bodies (in the island's order) is in an earlier group, and each
// group takes up to a batch of the ready ones whose longest chain of
// followers (its height) is longest. Each body still sees its constraints in
// the island's order. Taken in the island's order instead, a constraint
// took the first group with room, and the groups a pile's short chains
// filled pushed its long ones later and later: a pile of 1,000 spheres
// landing made 1.76 times as many groups as its longest chain, and its last
// groups held one pair each, solved alone, 9% of its pairs and more of its
// solve than all its batches. Of the two batches' worth of ready ones
// highest up, a group takes those with the fewest contacts taking part
// that still make a full batch with the highest one: piles of 500 and
// 1,000 spheres landing ran 15% of their batches' lane slots empty, from
// 20% when each group took the highest ready ones whatever their contacts
// (four batches' worth made 13.5%, no faster). Fills group_of and
// group_fill, and returns the group count. Two moving bodies a constraint
// at most.
uint32_t StepSW::_group_by_height(const SolveTag *p_tags, size_t p_count) {
	static const uint32_t NONE = UINT32_MAX;
	uint32_t *after = order_after.data(); // by constraint, the next on moving[0] and on moving[1]
	uint32_t *height = order_height.data();
	uint8_t *waiting = order_waiting.data(); // its constraints before it not yet in a group
	uint32_t *head = bucket_head.data(); // by height, the ready constraints, linked through bucket_link
	uint32_t *link = bucket_link.data();
	// A body's solve wave is here one more than the last constraint on it.
	for (size_t k = 0; k < p_count; k++) {
		for (int i = 0; i < 2; i++) {
			if (p_tags[k].moving[i])
				p_tags[k].moving[i]->set_solve_wave(0);
		}
	}
	for (uint32_t k = 0; k < uint32_t(p_count); k++) {
		after[2 * k] = after[2 * k + 1] = NONE;
		waiting[k] = 0;
		for (int i = 0; i < 2; i++) {
			BodySW *b = p_tags[k].moving[i];
			if (!b || (i == 1 && b == p_tags[k].moving[0]))
				continue;
			const uint32_t last = b->get_solve_wave();
			if (last) {
				const uint32_t before = last - 1;
				after[2 * before + (p_tags[before].moving[0] == b ? 0 : 1)] = k;
				waiting[k]++;
			}
			b->set_solve_wave(k + 1);
		}
	}
	uint32_t top = 0;
	for (uint32_t k = uint32_t(p_count); k-- > 0;) {
		uint32_t h = 0;
		for (int j = 0; j < 2; j++) {
			const uint32_t s = after[2 * k + j];
			if (s != NONE)
				h = MAX(h, height[s]);
		}
		height[k] = h + 1;
		top = MAX(top, h + 1);
	}
	// Which buckets hold any, a bit each, for the highest at or below a
	// height without a walk over the empty ones (an island of a thousand
	// spheres has chains hundreds long, and most of a group's search went
	// down empty buckets).
	uint64_t *full = bucket_full.data();
	for (uint32_t w = 0; w <= top / 64; w++)
		full[w] = 0;
	const auto highest = [full](uint32_t p_at_most) {
		uint32_t w = p_at_most / 64;
		uint64_t m = full[w] & (~uint64_t(0) >> (63 - p_at_most % 64));
		while (!m) {
			if (!w)
				return uint32_t(0);
			m = full[--w];
		}
		return w * 64 + 63 - uint32_t(__builtin_clzll(m));
	};
	const auto push = [&](uint32_t p_k) {
		const uint32_t h = height[p_k];
		link[p_k] = head[h];
		if (head[h] == NONE)
			full[h / 64] |= uint64_t(1) << (h % 64);
		head[h] = p_k;
	};
	for (uint32_t h = 0; h <= top; h++)
		head[h] = NONE;
	// Pushed last to first, so that each bucket gives its constraints in
	// the island's order.
	for (uint32_t k = uint32_t(p_count); k-- > 0;) {
		if (!waiting[k])
			push(k);
	}
	uint32_t *fill = group_fill.data();
	uint32_t groups = 0;
	for (size_t left = p_count; left;) {
		// The highest ready ones, up to STEP3D_POOL of them, looked at where
		// they wait: each with the one before it in its bucket (NONE for the
		// bucket's head) and its height.
		uint32_t pool[STEP3D_POOL], before[STEP3D_POOL], pool_height[STEP3D_POOL];
		uint32_t pooled = 0;
		uint32_t with_slots[5] = {}; // the pool's constraints by contacts taking part
		// A first batch's worth whose contacts are no more than the highest
		// one's makes the group as it is: no more are looked at.
		uint32_t look = STEP3D_BATCH;
		for (uint32_t h = highest(top); h && pooled < look; h = h > 1 ? highest(h - 1) : 0) {
			for (uint32_t q = head[h], prev = NONE; q != NONE && pooled < look; prev = q, q = link[q]) {
				const uint32_t slots = MIN(uint32_t(p_tags[q].slots), 4u);
				if (pooled && slots > p_tags[pool[0]].slots)
					look = STEP3D_POOL;
				pool[pooled] = q;
				before[pooled] = prev;
				pool_height[pooled++] = h;
				with_slots[slots]++;
			}
		}
		// A batch runs all its lanes over as many slots as its pair with
		// the most contacts taking part: of the pool, the batch with the
		// fewest slots that holds the highest one, the higher first.
		uint32_t most = UINT32_MAX;
		if (pooled > STEP3D_BATCH) {
			uint32_t within = 0;
			for (uint32_t m = 0; m <= 4; m++) {
				within += with_slots[m];
				if (m >= p_tags[pool[0]].slots && within >= STEP3D_BATCH) {
					most = m;
					break;
				}
			}
		}
		uint32_t picked[STEP3D_BATCH];
		uint32_t picked_at[STEP3D_BATCH];
		uint32_t count = 0;
		for (uint32_t i = 0; i < pooled && count < STEP3D_BATCH; i++) {
			const uint32_t q = pool[i];
			if (p_tags[q].slots <= most) {
				group_of[q] = groups;
				picked_at[count] = i;
				picked[count++] = q;
			}
		}
		// Out of their buckets, the last first: the one before each is
		// still there then.
		for (uint32_t i = count; i-- > 0;) {
			const uint32_t at = picked_at[i];
			const uint32_t q = pool[at], h = pool_height[at];
			if (before[at] == NONE)
				head[h] = link[q];
			else
				link[before[at]] = link[q];
			if (head[h] == NONE)
				full[h / 64] &= ~(uint64_t(1) << (h % 64));
		}
		fill[groups++] = count;
		left -= count;
		// Their followers are ready from the next group on, each lower
		// than the constraint before it.
		for (uint32_t i = 0; i < count; i++) {
			for (int j = 0; j < 2; j++) {
				const uint32_t s = after[2 * picked[i] + j];
				if (s != NONE && !--waiting[s])
					push(s);
			}
		}
	}
	return groups;
}

void StepSW::_order_island(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count) {
	units.clear();
	batch_count = 0;
	narrow_count = 0;
	single_pairs = 0;
	any_wide = false;
	// Each unit written in place, field by field, as the walk's frames are.
	const auto add_unit = [this](ConstraintSW *p_single, uint32_t p_batch, bool p_narrow) {
		SolveUnit &unit = units.emplace_back();
		unit.single = p_single;
		unit.batch = p_batch;
		unit.narrow = p_narrow;
	};
	if (p_count == 1) {
		// One group of one, solved alone (a body on the floor, say).
		add_unit(p_island[0], 0, false);
		return;
	}
	_size_order_arrays(p_count);

	for (size_t k = 0; k < p_count; k++)
		any_wide |= p_tags[k].wide;
	const uint32_t groups = any_wide ? _group_in_order(p_island, p_tags, p_count) : _group_by_height(p_tags, p_count);
	uint32_t *fill = group_fill.data();

	// By group, each in the island's order: a stable counting sort, where
	// fill[g] becomes where group g begins.
	uint32_t at = 0;
	for (uint32_t g = 0; g < groups; g++) {
		const uint32_t n = fill[g];
		fill[g] = at;
		at += n;
	}
	for (size_t k = 0; k < p_count; k++) {
		const uint32_t at_k = fill[group_of[k]]++;
		ordered[at_k] = p_island[k];
		ordered_batched[at_k] = p_tags[k].batched;
	}

	// Each group's contact pairs as one batch; one alone is solved alone.
	size_t k = 0;
	for (uint32_t g = 0; g < groups; g++) {
		const size_t group_end = fill[g];
		BodyPairSW *pairs[STEP3D_BATCH];
		int pair_count = 0;
		for (; k < group_end; k++) {
			ConstraintSW *c = ordered[k];
			if (ordered_batched[k])
				pairs[pair_count++] = static_cast<BodyPairSW *>(c);
			else
				add_unit(c, 0, false);
		}
		if (pair_count == 1) {
			add_unit(pairs[0], 0, false);
			single_pairs++;
		} else if (pair_count > BodyPairSW::NarrowBatch::LANES) {
			if (batch_count == batches.size())
				batches.emplace_back();
			BodyPairSW::batch_begin(batches[batch_count], pairs, pair_count, batch_spare);
			add_unit(nullptr, uint32_t(batch_count), false);
			batch_count++;
		} else if (pair_count > 1) {
			if (narrow_count == narrow_batches.size())
				narrow_batches.emplace_back();
			BodyPairSW::batch_begin(narrow_batches[narrow_count], pairs, pair_count, batch_spare);
			add_unit(nullptr, uint32_t(narrow_count), true);
			narrow_count++;
		}
	}
}

// Calls p_f on each body of p_c that its impulses move.
template <class F>
static _FORCE_INLINE_ void _step3d_each_moving_of(const ConstraintSW *p_c, F p_f) {
	BodySW *const *b = p_c->get_body_ptr();
	for (int i = 0; i < p_c->get_body_count(); i++) {
		if (_step3d_dynamic(b[i]))
			p_f(b[i]);
	}
}

// Pass after pass, each body sees the impulses of its units in the
// units' order. The first pass of a unit may not run before the units
// ahead of it in its pass that share a moving body with it, and a later
// pass of it only after those of the pass before that follow it: nothing
// else. So each (pass, unit) takes a wave, one more than the last wave
// that took any of its moving bodies, and the waves run in turn: the
// (pass, unit)s of a wave share no moving body, and every body sees the
// same impulses in the same order, so the results are those of the
// passes one after the other, bit for bit. A unit that leaves in a pass is
// passed over from then on, as the passes would leave it out. In a chain
// (a stack of boxes, a row of links) each pass waits on the one before
// only a unit or two back, so a wave holds several units, and its contact
// pairs are solved two at a time, side by side. Returns how many units
// are left, at the front of units in their order.
size_t StepSW::_solve_singles_by_wave(int p_iterations, float p_delta) {
	static const uint32_t NONE_WAITING = UINT32_MAX;
	const size_t n = units.size();
	const size_t entries = n * size_t(p_iterations);
	if (wave_of.size() < entries) {
		const size_t room = MAX(entries, wave_of.size() * 2);
		wave_of.resize(room);
		wave_order.resize(room);
		wave_begin.resize(room + 1);
	}
	if (unit_live.size() < n) {
		const size_t room = MAX(n, unit_live.size() * 2);
		unit_live.resize(room);
		unit_moving.resize(room * 2);
	}
	SolveUnit *u = units.data();
	// Each unit's moving bodies (at most two: see the caller), null for none.
	BodySW **moving = unit_moving.data();
	for (size_t k = 0; k < n; k++) {
		BodySW **m = moving + 2 * k;
		m[0] = m[1] = nullptr;
		int i = 0;
		_step3d_each_moving_of(u[k].single, [&](BodySW *b) {
			b->set_solve_wave(0);
			m[i++] = b;
		});
	}
	uint32_t waves = 0;
	uint32_t *wave = wave_of.data();
	for (int i = 0; i < p_iterations; i++) {
		for (size_t k = 0; k < n; k++) {
			BodySW *const *m = moving + 2 * k;
			const uint32_t w = MAX(m[0] ? m[0]->get_solve_wave() : 0, m[1] ? m[1]->get_solve_wave() : 0);
			*wave++ = w;
			for (int j = 0; j < 2; j++) {
				if (m[j])
					m[j]->set_solve_wave(w + 1);
			}
			waves = MAX(waves, w + 1);
		}
	}
	// By wave, each in (pass, unit) order: a stable counting sort of the
	// units' indices.
	uint32_t *begin = wave_begin.data();
	for (uint32_t w = 0; w <= waves; w++)
		begin[w] = 0;
	for (size_t e = 0; e < entries; e++)
		begin[wave_of[e] + 1]++;
	for (uint32_t w = 0; w < waves; w++)
		begin[w + 1] += begin[w];
	uint32_t *order = wave_order.data();
	for (size_t e = 0, i = 0; i < size_t(p_iterations); i++) {
		for (uint32_t k = 0; k < n; k++, e++)
			order[begin[wave_of[e]]++] = k;
	}
	for (size_t k = 0; k < n; k++)
		unit_live[k] = 1;

	// A contact pair waiting for another to be solved with. It may wait
	// past the end of its wave, until a unit that shares a moving body
	// with it (which must come after it) or one to be solved with.
	uint32_t waiting = NONE_WAITING;
	const auto solve_waiting = [&]() {
		ConstraintSW *c = u[waiting].single;
		c->solve(p_delta);
		unit_live[waiting] = !c->is_solve_idle();
		waiting = NONE_WAITING;
	};
	for (size_t at = 0; at < entries; at++) {
		const uint32_t k = order[at];
		if (!unit_live[k])
			continue;
		ConstraintSW *c = u[k].single;
		if (waiting != NONE_WAITING) {
			BodySW *const *m = moving + 2 * k, *const *mw = moving + 2 * waiting;
			if ((m[0] && (m[0] == mw[0] || m[0] == mw[1])) || (m[1] && (m[1] == mw[0] || m[1] == mw[1])))
				solve_waiting();
		}
		if (c->is_body_pair() && static_cast<BodyPairSW *>(c)->has_collided()) {
			if (waiting == NONE_WAITING) {
				waiting = k;
				continue;
			}
			BodyPairSW *first = static_cast<BodyPairSW *>(u[waiting].single), *pair = static_cast<BodyPairSW *>(c);
			BodyPairSW::solve_two(*first, *pair);
			unit_live[waiting] = !first->is_solve_idle();
			unit_live[k] = !pair->is_solve_idle();
			waiting = NONE_WAITING;
			continue;
		}
		c->solve(p_delta);
		unit_live[k] = !c->is_solve_idle();
	}
	if (waiting != NONE_WAITING)
		solve_waiting();
	size_t kept = 0;
	for (size_t k = 0; k < n; k++) {
		u[kept] = u[k];
		kept += unit_live[k];
	}
	return kept;
}

void StepSW::_solve_island(ConstraintSW **p_island, SolveTag *p_tags, size_t p_count, int p_iterations, float p_delta) {
	_order_island(p_island, p_tags, p_count);

	// The first block of iterations walks the units. A constraint whose
	// solve found it idle leaves at once (a batch when all its pairs have):
	// the others keep their order, so the results are those of solving it
	// for nothing.
	size_t unit_count = units.size();
	SolveUnit *u = units.data();
	// A batch unit's batch, of either width, handed to p_f.
	const auto with_batch = [this](const SolveUnit &p_unit, auto &&p_f) {
		if (p_unit.narrow)
			return p_f(narrow_batches[p_unit.batch]);
		return p_f(batches[p_unit.batch]);
	};
	// Without batches, a chain of constraints solved alone with contact
	// pairs among them runs its passes by wave (the same results, see
	// _solve_singles_by_wave). With batches, their lanes already keep the
	// processor busy, and the waves measured slower (a pile of 1,000
	// spheres 9% a step); without contact pairs nothing is solved side by
	// side, and a chain of 50 hinges took 4% longer a step. (A
	// constraint of more than two bodies keeps the passes as they are.)
	const bool by_wave = single_pairs > 1 && !any_wide && !batch_count && !narrow_count && p_iterations > 1;
	if (by_wave)
		unit_count = _solve_singles_by_wave(p_iterations, p_delta);
	for (int i = 0; !by_wave && i < p_iterations && unit_count; i++) {
		size_t kept = 0;
		for (size_t k = 0; k < unit_count; k++) {
			// A batch's velocity places come a few turns before its bodies'
			// velocities, which they point to.
			if (k + STEP3D_AHEAD_TWICE < unit_count && !u[k + STEP3D_AHEAD_TWICE].single)
				with_batch(u[k + STEP3D_AHEAD_TWICE], [](const auto &b) { BodyPairSW::batch_prefetch(b); });
			if (k + STEP3D_AHEAD < unit_count) {
				const SolveUnit &ahead = u[k + STEP3D_AHEAD];
				if (ahead.single)
					_step3d_prefetch_constraint(ahead.single);
				else
					with_batch(ahead, [](const auto &b) { BodyPairSW::batch_prefetch_bodies(b); });
			}
			const SolveUnit unit = u[k];
			bool keep;
			if (unit.single) {
				unit.single->solve(p_delta);
				keep = !unit.single->is_solve_idle();
			} else {
				keep = with_batch(unit, [](auto &b) { return BodyPairSW::batch_solve(b); });
			}
			u[kept] = unit;
			kept += keep;
		}
		unit_count = kept;
	}
	for (size_t b = 0; b < batch_count; b++)
		BodyPairSW::batch_end(batches[b]);
	for (size_t b = 0; b < narrow_count; b++)
		BodyPairSW::batch_end(narrow_batches[b]);

	// Then blocks of iterations; before each, the constraints whose
	// priority is below its level leave the island (the others keep their
	// order).
	size_t count = 0;
	for (size_t k = 0; k < unit_count; k++) {
		if (u[k].single) {
			p_island[count++] = u[k].single;
			continue;
		}
		with_batch(u[k], [&](const auto &b) {
			for (int i = 0; i < b.count; i++) {
				if (!b.pairs[i]->is_solve_idle())
					p_island[count++] = b.pairs[i];
			}
		});
	}
	for (int level = 2; count; level++) {
		size_t kept = 0;
		for (size_t k = 0; k < count; k++) {
			if (p_island[k]->get_priority() >= level)
				p_island[kept++] = p_island[k];
		}
		count = kept;
		for (int i = 0; i < p_iterations && count; i++) {
			kept = 0;
			for (size_t k = 0; k < count; k++) {
				if (k + STEP3D_AHEAD < count)
					_step3d_prefetch_constraint(p_island[k + STEP3D_AHEAD]);
				ConstraintSW *c = p_island[k];
				c->solve(p_delta);
				p_island[kept] = c;
				kept += !c->is_solve_idle();
			}
			count = kept;
		}
	}
}

// The bodies of an island were chained newest first, and are tested and
// put to sleep or woken in that order.
void StepSW::_check_suspend(const Island &p_island, float p_delta) {
	BodySW *const *placed = placed_bodies.data();
	bool can_sleep = true;
	for (size_t k = p_island.body_end; k-- > p_island.body_begin;) {
		// The islands are tested last to first, so the bodies come from the
		// end of the array to its start.
		if (k >= STEP3D_AHEAD_CHEAP)
			placed[k - STEP3D_AHEAD_CHEAP]->prefetch_sleep_fields();
		BodySW *b = placed[k];
		if (!_step3d_dynamic(b))
			continue;
		if (!b->sleep_test(p_delta))
			can_sleep = false; // every body is still tested: the test keeps its still time
	}
	for (size_t k = p_island.body_end; k-- > p_island.body_begin;) {
		BodySW *b = placed[k];
		if (!_step3d_dynamic(b))
			continue;
		if (b->is_active() == can_sleep)
			b->set_active(!can_sleep);
	}
}

void StepSW::_reserve_for(size_t p_objects) {
	// What the step fills per body is bounded by the space's objects; the
	// constraints are not, but piles seldom keep more than a few for each
	// body, and past that the arrays double as they fill.
	_step3d_reserve(active, p_objects);
	_step3d_reserve(placed_bodies, p_objects);
	_step3d_reserve(stack, p_objects);
	_step3d_reserve(islands, p_objects);
	_step3d_reserve(island_ends, p_objects);
	const size_t constraints = p_objects * CONSTRAINTS_AHEAD;
	_step3d_reserve(placed_constraints, constraints);
	_step3d_reserve(solving, constraints);
	_step3d_reserve(solving_tags, constraints);
	_size_order_arrays(constraints);
	// A run of islands solved together makes a batch of each of its groups
	// of five to eight pairs and a narrow one of each of two to four: room
	// for a run of the constraints expected, or of STEP3D_SOLVE_TOGETHER,
	// where most groups are full (else ragdolls that pile up late in a
	// scene still add batches then).
	const size_t run = MIN(constraints, STEP3D_SOLVE_TOGETHER);
	_step3d_reserve(batches, run / STEP3D_BATCH);
	_step3d_reserve(narrow_batches, run / (2 * STEP3D_BATCH));
}

void StepSW::step(SpaceSW *p_space, float p_delta, int p_iterations) {
	p_space->lock();
	p_space->setup();
	stepping = p_space;
	_reserve_for(size_t(p_space->get_objects().size()));

	// Force integration; the callee may not leave the list, the next is read after.
	const SelfList<BodySW>::List *body_list = &p_space->get_active_body_list();
	const SelfList<BodySW> *b = body_list->first();
	active.clear();
	if (b)
		b->self()->prefetch_integration_fields();
	while (b) {
		// The next body's lines, its link among them, come in while this
		// one is integrated.
		if (b->next())
			b->next()->self()->prefetch_integration_fields();
		b->self()->integrate_forces(p_delta);
		active.push_back(b->self());
		b = b->next();
	}
	const size_t active_count = active.size();
	p_space->set_active_objects(int(active_count));

	// Islands, in the order their first bodies come in the list.
	placed_bodies.clear();
	placed_constraints.clear();
	islands.clear();
	int island_count = 0;
	for (size_t k = 0; k < active_count; k++) {
		if (k + STEP3D_AHEAD_CHEAP < active_count)
			active[k + STEP3D_AHEAD_CHEAP]->prefetch_island_fields();
		BodySW *body = active[k];
		if (body->get_island_step() == _step)
			continue;
		Island &island = islands.emplace_back();
		island.body_begin = placed_bodies.size();
		island.constraint_begin = placed_constraints.size();
		_populate_island(body);
		island.body_end = placed_bodies.size();
		island.constraint_end = placed_constraints.size();
		island_count += island.constraint_end > island.constraint_begin;
	}
	p_space->set_island_count(island_count);
	const size_t body_islands = islands.size();

	// Moved areas re-test all their pairs, each as an island of one.
	const SelfList<AreaSW>::List &aml = p_space->get_moved_area_list();
	while (aml.first()) {
		AreaSW *area = aml.first()->self();
		for (const ConstraintSet::Element *E = area->get_constraints().front(); E; E = E->next()) {
			ConstraintSW *c = E->get();
			if (c->get_island_step() == _step)
				continue;
			c->set_island_step(_step);
			size_t at = placed_constraints.size();
			placed_constraints.push_back(c);
			islands.push_back(Island{ 0, 0, at, at + 1 });
		}
		p_space->area_remove_from_moved_list(&area->get_moved_link());
	}

	// Set up the newest island first, as they were chained (those without
	// constraints add an empty run, as nothing), and solve them in that
	// order. Islands share no moving body, so an island's solve reads
	// nothing another's set-up writes, and the islands set up so far are
	// solved once they hold STEP3D_SOLVE_RUN constraints: their pairs are
	// still in the cache. Those that follow each other are solved
	// together, as one, up to STEP3D_SOLVE_TOGETHER constraints: each
	// body's constraints still come in its island's order, and the many
	// small islands of a pile still landing fill the same batches, where
	// one island alone would leave many pairs in groups of their own.
	solving.clear();
	solving_tags.clear();
	island_ends.clear();
	size_t begin = 0; // the first constraint not yet solved
	size_t solved_islands = 0;
	auto solve_set_up = [&]() {
		size_t run_end = begin;
		for (; solved_islands < island_ends.size(); solved_islands++) {
			const size_t end = island_ends[solved_islands];
			if (end - begin > STEP3D_SOLVE_TOGETHER && run_end > begin) {
				_solve_island(solving.data() + begin, solving_tags.data() + begin, run_end - begin, p_iterations, p_delta);
				begin = run_end;
			}
			run_end = end;
		}
		if (run_end > begin)
			_solve_island(solving.data() + begin, solving_tags.data() + begin, run_end - begin, p_iterations, p_delta);
		begin = run_end;
	};
	for (size_t k = islands.size(); k-- > 0;) {
		if (islands[k].constraint_end == islands[k].constraint_begin)
			continue;
		_setup_island(islands[k], p_delta);
		if (solving.size() - begin >= STEP3D_SOLVE_RUN)
			solve_set_up();
	}
	solve_set_up();

	// Velocity integration; a body may leave the list (only itself), so a
	// body that left it before its turn is passed over, as a walk of the
	// list would.
	// The bodies twice as far on, and the shape lists of those half as far,
	// whose pointers that fetch brought in.
	for (size_t k = 0; k < active_count; k++) {
		if (k + STEP3D_AHEAD_TWICE < active_count)
			active[k + STEP3D_AHEAD_TWICE]->prefetch_integration_fields();
		if (k + STEP3D_AHEAD < active_count)
			active[k + STEP3D_AHEAD]->prefetch_shapes();
		BodySW *body = active[k];
		if (body->get_active_link().in_list())
			body->integrate_velocities(p_delta);
	}

	for (size_t k = body_islands; k-- > 0;)
		_check_suspend(islands[k], p_delta);

	p_space->update();
	p_space->unlock();
	_step++;
}
