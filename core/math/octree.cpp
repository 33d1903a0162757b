#include "core/math/octree.h"

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/ustring.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

// Factor on an element's longest side before the placement test, and the
// share of an octant's edge it must exceed to be stored there.
static const real_t PLACEMENT_FACTOR = 1.01;
static const real_t PLACEMENT_SHARE = 0.25;
// A box whose three sizes are all at or below this has no surface: it is
// kept by id but placed nowhere.
static const real_t NO_SURFACE = 0.00001;

bool OctreeBase::_box_has_surface(const AABB &p_box) {
	return !(p_box.size.x <= NO_SURFACE && p_box.size.y <= NO_SURFACE && p_box.size.z <= NO_SURFACE);
}

// Strict on every axis: boxes that share only a face do not overlap.
bool OctreeBase::_boxes_overlap(const AABB &p_a, const AABB &p_b) {
	return p_a.pos.x < p_b.pos.x + p_b.size.x && p_b.pos.x < p_a.pos.x + p_a.size.x &&
	       p_a.pos.y < p_b.pos.y + p_b.size.y && p_b.pos.y < p_a.pos.y + p_a.size.y &&
	       p_a.pos.z < p_b.pos.z + p_b.size.z && p_b.pos.z < p_a.pos.z + p_a.size.z;
}

// Every comparison with a NaN is false, so the range tests alone would let a
// NaN position through; it is refused with the sizes. A box inside every
// range (which no NaN is) passes at once; the rest are told apart below.
bool OctreeBase::_check_box(const AABB &p_aabb) {
	if (_box_passes_door(p_aabb))
		return true;
	CHECK_COND_V(p_aabb.pos.x > 1e15 || p_aabb.pos.x < -1e15, false);
	CHECK_COND_V(p_aabb.pos.y > 1e15 || p_aabb.pos.y < -1e15, false);
	CHECK_COND_V(p_aabb.pos.z > 1e15 || p_aabb.pos.z < -1e15, false);
	CHECK_COND_V(p_aabb.size.x > 1e15 || p_aabb.size.x < 0.0, false);
	CHECK_COND_V(p_aabb.size.y > 1e15 || p_aabb.size.y < 0.0, false);
	CHECK_COND_V(p_aabb.size.z > 1e15 || p_aabb.size.z < 0.0, false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.x), false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.y), false);
	CHECK_COND_V(Math::is_nan(p_aabb.size.z), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.x), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.y), false);
	CHECK_COND_V(Math::is_nan(p_aabb.pos.z), false);
	return true;
}

// Grows (or starts) the root until it encloses p_box. False, with the root
// as it was, when that would take an edge beyond 1e15.
bool OctreeBase::_ensure_valid_root(const AABB &p_box) {
	if (!root) {
		AABB base(Vector3(), Vector3(root_edge, root_edge, root_edge));
		while (!base.encloses(p_box)) {
			if (base.size.x > COORD_LIMIT) {
				EXPLAIN("Octree upper size limit reeached, does the AABB supplied contain NAN?");
				PRINT_ERROR("Method/Function Failed.");
				return false;
			}
			if (Math::abs(base.pos.x) >= Math::abs(base.pos.x + base.size.x)) {
				base.size *= 2.0;
			} else {
				base.pos -= base.size;
				base.size *= 2.0;
			}
		}
		root = _octant_take();
		root->box = base;
		return true;
	}

	// Check the whole chain of new parents first, so that a refused box
	// leaves the tree untouched.
	AABB probe = root->box;
	int grow = 0;
	while (!probe.encloses(p_box)) {
		if (probe.size.x > COORD_LIMIT) {
			EXPLAIN("Octree upper size limit reeached, does the AABB supplied contain NAN?");
			PRINT_ERROR("Method/Function Failed.");
			return false;
		}
		if (Math::abs(probe.pos.x) < Math::abs(probe.pos.x + probe.size.x))
			probe.pos -= probe.size;
		probe.size *= 2.0;
		grow++;
	}
	for (int i = 0; i < grow; i++) {
		Octant *gp = _octant_take();
		root->parent = gp;
		if (Math::abs(root->box.pos.x) >= Math::abs(root->box.pos.x + root->box.size.x)) {
			gp->box.pos = root->box.pos;
			gp->box.size = root->box.size * 2.0;
			gp->children[0] = root;
			root->parent_index = 0;
		} else {
			gp->box.pos = root->box.pos - root->box.size;
			gp->box.size = root->box.size * 2.0;
			gp->children[7] = root;
			root->parent_index = 7;
		}
		gp->child_count = 1;
		root = gp;
	}
	return true;
}

void OctreeBase::_place_in_octant(Element *p_element, Octant *p_octant) {
	Member *m = _member_take(p_element, p_octant, p_element->pairable ? p_octant->pairable_members : p_octant->members);
	p_element->octant_owners.push_back(m);

	if (!p_element->common_parent) {
		p_element->common_parent = p_octant;
		p_element->container_box = p_octant->box;
	} else {
		p_element->container_box.merge_with(p_octant->box);
	}

	if (moving) {
		p_octant->move_new = moving;
		p_octant->move_new_placement = moving;
	}
	if (use_pairs && p_octant->child_count > 0) {
		pass_stamp++;
		// A placement the move keeps met its octant's descendants before,
		// and will not part from them.
		if (moving && p_octant->move_old_placement == moving)
			return;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i])
				_pair_element(p_element, p_octant->children[i]);
		}
	}
}

void OctreeBase::_insert_element(Element *p_element, Octant *p_octant) {
	real_t element_size = p_element->box.get_longest_axis_size() * PLACEMENT_FACTOR;

	if (element_size > p_octant->box.size.x * PLACEMENT_SHARE) {
		_place_in_octant(p_element, p_octant);
	} else {
		bool first_descent = !p_element->common_parent;
		int splits = 0;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i]) {
				if (_boxes_overlap(p_octant->children[i]->box, p_element->box)) {
					_insert_element(p_element, p_octant->children[i]);
					splits++;
				}
				continue;
			}
			AABB child_box = p_octant->box;
			child_box.size *= 0.5;
			if (i & 1)
				child_box.pos.x += child_box.size.x;
			if (i & 2)
				child_box.pos.y += child_box.size.y;
			if (i & 4)
				child_box.pos.z += child_box.size.z;
			if (!_boxes_overlap(child_box, p_element->box))
				continue;
			Octant *child = _octant_take();
			child->box = child_box;
			child->parent = p_octant;
			child->parent_index = i;
			p_octant->children[i] = child;
			p_octant->child_count++;
			_insert_element(p_element, child);
			splits++;
		}
		if (splits == 0) {
			// A box flat on the plane that divides the children overlaps none
			// of them strictly: keep it here rather than nowhere, so every
			// element with a surface has a placement.
			_place_in_octant(p_element, p_octant);
		} else if (first_descent && splits > 1) {
			p_element->common_parent = p_octant;
		}
	}

	if (moving)
		p_octant->move_new = moving;
	if (!use_pairs)
		return;
	// An octant on the way to the old placements as well: its members were
	// met before and will not be parted from.
	if (moving && p_octant->move_old == moving)
		return;
	_meet_members(p_element, p_octant->pairable_members, true, false);
	if (p_element->pairable)
		_meet_members(p_element, p_octant->members, true, false);
}

// A link's key: its record's overlap flag in the top bit, the near bit
// (the two fat boxes meet) below it, the other element's slot in the rest.
static constexpr uint32_t OCTREE_KEY_OVERLAP = 0x80000000u;
static constexpr uint32_t OCTREE_KEY_NEAR = 0x40000000u;
static constexpr uint32_t OCTREE_KEY_SLOT = 0x3FFFFFFFu;
// The fat box's margin, as a share of the box's longest side.
static const real_t OCTREE_FAT_SHARE = 0.125;

// Elements are copied only into the map, while they have no links yet; a
// copy of a view with a block would give the block two owners.
OctreeBase::PairLinks::PairLinks(const PairLinks &p_other) {
	*this = p_other;
}

OctreeBase::PairLinks &OctreeBase::PairLinks::operator=(const PairLinks &p_other) {
	CHECK_COND_V(p_other.capacity != 0 || capacity != 0, *this);
	return *this;
}

// A chunk for a pool that has made p_made objects of p_object_bytes: room
// for as many again (at least p_first, at most 64 MiB, at least one),
// returned with the count in r_count; null when the heap refuses.
void *OctreeBase::_chunk_take(size_t p_object_bytes, uint32_t p_made, uint32_t p_first, uint32_t &r_count) {
	static const size_t CHUNK_LIMIT = size_t(64) << 20;
	size_t count = p_made > p_first ? p_made : p_first;
	if (count * p_object_bytes > CHUNK_LIMIT)
		count = CHUNK_LIMIT / p_object_bytes;
	if (count == 0)
		count = 1;
	Chunk *chunk = static_cast<Chunk *>(memalloc(sizeof(Chunk) + count * p_object_bytes));
	CHECK_NULL_V(chunk, nullptr);
	chunk->next = chunks;
	chunks = chunk;
	r_count = uint32_t(count);
	return chunk + 1;
}

OctreeBase::Octant *OctreeBase::_octant_take() {
	if (!free_octants) {
		uint32_t count = 0;
		void *memory = _chunk_take(sizeof(Octant), octants_made, 32, count);
		CHECK_NULL_V(memory, nullptr);
		Octant *octants = static_cast<Octant *>(memory);
		for (uint32_t i = count; i-- > 0;) {
			Octant *o = new (&octants[i]) Octant;
			o->parent = free_octants;
			free_octants = o;
		}
		octants_made += count;
	}
	octant_count++;
	Octant *o = free_octants;
	free_octants = o->parent;
	*o = Octant();
	return o;
}

void OctreeBase::_octant_release(Octant *p_octant) {
	octant_count--;
	p_octant->parent = free_octants;
	free_octants = p_octant;
}

OctreeBase::Member *OctreeBase::_member_take(Element *p_element, Octant *p_octant, MemberList &p_list) {
	if (!free_members) {
		uint32_t count = 0;
		void *memory = _chunk_take(sizeof(Member), members_made, 64, count);
		CHECK_NULL_V(memory, nullptr);
		Member *members = static_cast<Member *>(memory);
		for (uint32_t i = count; i-- > 0;) {
			Member *m = new (&members[i]) Member;
			m->next = free_members;
			free_members = m;
		}
		members_made += count;
	}
	Member *m = free_members;
	free_members = m->next;
	m->element = p_element;
	m->octant = p_octant;
	m->slot = p_element->slot;
	m->next = nullptr;
	m->prev = p_list.last;
	if (p_list.last)
		p_list.last->next = m;
	else
		p_list.first = m;
	p_list.last = m;
	if (p_list.used == p_list.capacity) {
		const uint32_t grown = p_list.capacity ? p_list.capacity * 2 : 8;
		uint32_t *slots = _slot_array_take(grown);
		if (p_list.slots) {
			memcpy(slots, p_list.slots, sizeof(uint32_t) * p_list.used);
			_slot_array_give(p_list.slots, p_list.capacity);
		}
		p_list.slots = slots;
		p_list.capacity = grown;
	}
	m->at = p_list.used;
	p_list.slots[p_list.used++] = m->slot;
	p_list.live++;
	return m;
}

void OctreeBase::_member_release(Member *p_member, MemberList &p_list) {
	if (p_member->prev)
		p_member->prev->next = p_member->next;
	else
		p_list.first = p_member->next;
	if (p_member->next)
		p_member->next->prev = p_member->prev;
	else
		p_list.last = p_member->prev;
	p_list.slots[p_member->at] = SLOT_HOLE;
	p_list.live--;
	if (!p_list.live) {
		_slot_array_give(p_list.slots, p_list.capacity);
		p_list.slots = nullptr;
		p_list.used = p_list.capacity = 0;
	} else if (p_list.live * 2 < p_list.used) {
		uint32_t k = 0;
		for (Member *m = p_list.first; m; m = m->next) {
			p_list.slots[k] = m->slot;
			m->at = k++;
		}
		p_list.used = k;
	}
	p_member->element = nullptr;
	p_member->octant = nullptr;
	p_member->prev = nullptr;
	p_member->next = free_members;
	free_members = p_member;
}

// A list's slot array of p_capacity entries (8 times a power of two): one
// given back before, else one of a new chunk of them.
uint32_t *OctreeBase::_slot_array_take(uint32_t p_capacity) {
	int size = 0;
	while ((8u << size) < p_capacity)
		size++;
	CHECK_COND_V(size >= SLOT_ARRAY_SIZES, nullptr);
	if (!free_slot_arrays[size]) {
		const size_t bytes = sizeof(uint32_t) * (size_t(8) << size);
		uint32_t count = 0;
		uint8_t *memory = static_cast<uint8_t *>(_chunk_take(bytes, slot_arrays_made[size], uint32_t(MAX(size_t(1), size_t(4096) / bytes)), count));
		CHECK_NULL_V(memory, nullptr);
		for (uint32_t i = count; i-- > 0;)
			_slot_array_give(reinterpret_cast<uint32_t *>(memory + i * bytes), 8u << size);
		slot_arrays_made[size] += count;
	}
	void *array = free_slot_arrays[size];
	memcpy(&free_slot_arrays[size], array, sizeof(void *));
	return static_cast<uint32_t *>(array);
}

void OctreeBase::_slot_array_give(uint32_t *p_array, uint32_t p_capacity) {
	int size = 0;
	while ((8u << size) < p_capacity)
		size++;
	memcpy(p_array, &free_slot_arrays[size], sizeof(void *));
	free_slot_arrays[size] = p_array;
}

uint32_t OctreeBase::_slot_take() {
	if (free_slot_count)
		return free_slots[--free_slot_count];
	CHECK_COND_V(slot_high > OCTREE_KEY_SLOT, OCTREE_KEY_SLOT + 1);
	if (slot_high == slot_capacity) {
		uint32_t capacity = slot_capacity ? slot_capacity * 2 : 64;
		SlotBox *boxes = static_cast<SlotBox *>(memrealloc(slot_boxes, sizeof(SlotBox) * capacity));
		CHECK_NULL_V(boxes, OCTREE_KEY_SLOT + 1);
		slot_boxes = boxes;
		SlotBox *fat_boxes = static_cast<SlotBox *>(memrealloc(slot_fat_boxes, sizeof(SlotBox) * capacity));
		CHECK_NULL_V(fat_boxes, OCTREE_KEY_SLOT + 1);
		slot_fat_boxes = fat_boxes;
		CullRecord *cull = static_cast<CullRecord *>(memrealloc(slot_cull, sizeof(CullRecord) * capacity));
		CHECK_NULL_V(cull, OCTREE_KEY_SLOT + 1);
		slot_cull = cull;
		// Every released slot fits, since no more slots than that exist.
		free_slots = static_cast<uint32_t *>(memrealloc(free_slots, sizeof(uint32_t) * capacity));
		slot_capacity = capacity;
	}
	slot_boxes[slot_high] = SlotBox{ { 0, 0, 0, 0 }, { 0, 0, 0, 1 } };
	slot_fat_boxes[slot_high] = SlotBox{ { 0, 0, 0, 0 }, { 0, 0, 0, 1 } };
	new (&slot_cull[slot_high]) CullRecord;
	return slot_high++;
}

void OctreeBase::_slot_release(uint32_t p_slot) {
	free_slots[free_slot_count++] = p_slot;
}

void OctreeBase::_set_box(Element &p_element, const AABB &p_box) {
	// A new or parked element has no last move.
	Vector3 moved = _box_has_surface(p_element.box) ? p_box.pos - p_element.box.pos : Vector3();
	p_element.box = p_box;
	slot_cull[p_element.slot].box = p_box;
	SlotBox &box = slot_boxes[p_element.slot];
	SlotBox &fat = slot_fat_boxes[p_element.slot];
	const real_t max[3] = { p_box.pos.x + p_box.size.x, p_box.pos.y + p_box.size.y, p_box.pos.z + p_box.size.z };
	bool inside = true;
	for (int i = 0; i < 3; i++) {
		box.min[i] = p_box.pos[i];
		box.max[i] = max[i];
		inside = inside && fat.min[i] <= box.min[i] && box.max[i] <= fat.max[i];
	}
	if (inside)
		return;
	real_t longest = p_box.get_longest_axis_size();
	real_t margin = longest * OCTREE_FAT_SHARE;
	for (int i = 0; i < 3; i++) {
		real_t ahead = moved[i] * 8;
		ahead = ahead > 4 * longest ? 4 * longest : (ahead < -4 * longest ? -4 * longest : ahead);
		fat.min[i] = box.min[i] - margin + (ahead < 0 ? ahead : 0);
		fat.max[i] = box.max[i] + margin + (ahead > 0 ? ahead : 0);
	}
	p_element.near_stale = true;
}

// Four lanes of a slot box's corner, read without assuming alignment.
typedef real_t _octree_lanes __attribute__((vector_size(4 * sizeof(real_t))));
static inline _octree_lanes _octree_load(const real_t *p_src) {
	_octree_lanes v;
	memcpy(&v, p_src, sizeof(v));
	return v;
}

// Whether every lane of a comparison holds: one mask instruction with SSE,
// else the four lanes in turn.
static_assert(sizeof(real_t) == 4, "the overlap check compares four float lanes");
typedef int32_t _octree_mask __attribute__((vector_size(16)));
static inline bool _octree_all_lanes(_octree_mask p_mask) {
#if defined(__SSE__)
	return _mm_movemask_ps(reinterpret_cast<__m128>(p_mask)) == 0xF;
#else
	return (p_mask[0] & p_mask[1] & p_mask[2] & p_mask[3]) != 0;
#endif
}

// Whether two fat boxes meet, touching included (the fourth lanes pass).
static inline bool _octree_fat_near(const real_t *p_min_a, const real_t *p_max_a, const real_t *p_min_b, const real_t *p_max_b) {
	return _octree_all_lanes((_octree_load(p_min_a) <= _octree_load(p_max_b)) & (_octree_load(p_min_b) <= _octree_load(p_max_a)));
}

// After the element's fat box was made again: every link's near bit, on
// both sides. The keys alone tell which bits change; each change then
// reads the link's record and the partner's key, all at random places, so
// the changes are gathered in batches and taken in stages, each asking for
// what the next one reads, and their misses overlap instead of coming one
// after the other (bits only: no callback comes from here, so their order
// does not matter).
void OctreeBase::_refresh_near(Element *p_element) {
	enum {
		BATCH = 64
	};
	p_element->near_stale = false;
	const SlotBox *fat_boxes = slot_fat_boxes;
	const _octree_lanes fat_min = _octree_load(fat_boxes[p_element->slot].min);
	const _octree_lanes fat_max = _octree_load(fat_boxes[p_element->slot].max);
	PairLinks &links = p_element->pairs;
	const uint32_t *keys = links.keys;
	int changed[BATCH];
	PairData *records[BATCH];
	int i = 0;
	while (i < links.size) {
		// A hole's key 0 reads as a link to slot 0 that is not near: when
		// slot 0's fat box is near, the record (none) tells it apart.
		int count = 0;
		for (; i < links.size && count < BATCH; i++) {
			const uint32_t key = keys[i];
			const SlotBox &o = fat_boxes[key & OCTREE_KEY_SLOT];
			bool near = _octree_all_lanes((fat_min <= _octree_load(o.max)) & (_octree_load(o.min) <= fat_max));
			if (near != ((key & OCTREE_KEY_NEAR) != 0))
				changed[count++] = i;
		}
		int live = 0;
		for (int k = 0; k < count; k++) {
			PairData *pd = links.data[changed[k]].pair;
			if (!pd)
				continue;
			__builtin_prefetch(pd);
			changed[live] = changed[k];
			records[live++] = pd;
		}
		for (int k = 0; k < live; k++) {
			const PairData *pd = records[k];
			__builtin_prefetch(&(pd->first == p_element ? pd->second : pd->first)->pairs);
		}
		for (int k = 0; k < live; k++) {
			const PairData *pd = records[k];
			const PairLinks &other = pd->first == p_element ? pd->second->pairs : pd->first->pairs;
			const int other_index = pd->first == p_element ? pd->second_index : pd->first_index;
			__builtin_prefetch(&other.keys[other_index], 1);
			__builtin_prefetch(&other.live_bits[other_index >> 6], 1);
		}
		for (int k = 0; k < live; k++) {
			const PairData *pd = records[k];
			_links_set_key(links, changed[k], keys[changed[k]] ^ OCTREE_KEY_NEAR);
			PairLinks &other = pd->first == p_element ? pd->second->pairs : pd->first->pairs;
			const int other_index = pd->first == p_element ? pd->second_index : pd->first_index;
			_links_set_key(other, other_index, other.keys[other_index] ^ OCTREE_KEY_NEAR);
		}
	}
}

// A run of link blocks: from what is left of the link chunk in use, or
// from a new one, as big as all link chunks before it (at least 64 KiB and
// the run, at most 64 MiB unless the run is larger). Every class carves
// its runs from the same chunks, so a pile whose elements climb from class
// to class asks the heap as the links' whole memory doubles, not as each
// class does. r_count is at least one block, and at most p_count.
uint8_t *OctreeBase::_link_run_take(size_t p_block_bytes, uint32_t p_count, uint32_t &r_count) {
	size_t left = size_t(link_arena_end - link_arena_next);
	if (left < p_block_bytes) {
		static const size_t LINK_CHUNK_LIMIT = size_t(64) << 20;
		size_t bytes = 0;
		uint8_t *chunk = nullptr;
		if (p_block_bytes > LINK_CHUNK_LIMIT) {
			uint32_t one = 0;
			chunk = static_cast<uint8_t *>(_chunk_take(p_block_bytes, 1, 1, one));
			bytes = p_block_bytes;
		} else {
			size_t want = p_block_bytes * p_count;
			size_t made = link_arena_made > want ? link_arena_made : want;
			made = made < 65536 ? 65536 : (made > LINK_CHUNK_LIMIT ? LINK_CHUNK_LIMIT : made);
			uint32_t got = 0;
			chunk = static_cast<uint8_t *>(_chunk_take(1, uint32_t(made), uint32_t(made), got));
			bytes = got;
		}
		CHECK_NULL_V(chunk, nullptr);
		link_arena_next = chunk;
		link_arena_end = chunk + bytes;
		link_arena_made += bytes;
		left = bytes;
	}
	size_t fit = left / p_block_bytes;
	r_count = fit < p_count ? uint32_t(fit) : p_count;
	uint8_t *run = link_arena_next;
	link_arena_next += size_t(r_count) * p_block_bytes;
	return run;
}

void *OctreeBase::_link_block_take(int p_class) {
	if (!free_link_blocks[p_class]) {
		size_t block_bytes = _link_block_bytes(LINK_BASE << p_class);
		uint32_t count = 0;
		// As many as the class made before, and a first run of about 16 KiB.
		uint32_t first_run = block_bytes < 16384 ? uint32_t(16384 / block_bytes) : 1;
		uint32_t run = link_blocks_made[p_class] > first_run ? link_blocks_made[p_class] : first_run;
		uint8_t *first = _link_run_take(block_bytes, run, count);
		CHECK_NULL_V(first, nullptr);
		// Threaded so that the blocks are handed out in address order.
		for (uint32_t i = count; i-- > 0;)
			_link_block_release(p_class, first + i * block_bytes);
		link_blocks_made[p_class] += count;
	}
	void *block = free_link_blocks[p_class];
	free_link_blocks[p_class] = *static_cast<void **>(block);
	return block;
}

void OctreeBase::_link_block_release(int p_class, void *p_block) {
	*static_cast<void **>(p_block) = free_link_blocks[p_class];
	free_link_blocks[p_class] = p_block;
}

// Moves the links into a block of the next class, keeping their order.
bool OctreeBase::_links_grow(PairLinks &p_links) {
	int size_class = p_links.size_class + 1;
	CHECK_COND_V(size_class >= LINK_CLASSES, false);
	void *block = _link_block_take(size_class);
	if (!block)
		return false;
	int capacity = LINK_BASE << size_class;
	uint32_t *keys = static_cast<uint32_t *>(block);
	uint64_t *block_bits = reinterpret_cast<uint64_t *>(keys + capacity);
	PairLink *data = reinterpret_cast<PairLink *>(block_bits + _link_block_bit_words(capacity));
	for (int i = 0; i < p_links.size; i++) {
		keys[i] = p_links.keys[i];
		data[i] = p_links.data[i];
	}
	uint64_t *live_bits = p_links.inline_bits;
	if (_link_block_bit_words(capacity)) {
		// Out of the inline words, or from the smaller block's.
		live_bits = block_bits;
		const size_t old_words = p_links.capacity ? _link_bit_words(p_links.capacity) : 0;
		for (size_t w = 0; w < _link_bit_words(capacity); w++)
			live_bits[w] = w < old_words ? p_links.live_bits[w] : 0;
	}
	if (p_links.capacity)
		_link_block_release(p_links.size_class, p_links.keys);
	p_links.keys = keys;
	p_links.live_bits = live_bits;
	p_links.data = data;
	p_links.capacity = capacity;
	p_links.size_class = size_class;
	return true;
}

void OctreeBase::_links_release(PairLinks &p_links) {
	if (p_links.capacity)
		_link_block_release(p_links.size_class, p_links.keys);
	p_links.data = nullptr;
	p_links.keys = nullptr;
	p_links.live_bits = nullptr;
	for (uint64_t &word : p_links.inline_bits)
		word = 0;
	p_links.size = p_links.capacity = p_links.holes = 0;
	p_links.size_class = -1;
}

// Writes a link's key and its live bit with it.
void OctreeBase::_links_set_key(PairLinks &p_links, int p_index, uint32_t p_key) {
	p_links.keys[p_index] = p_key;
	const uint64_t bit = uint64_t(1) << (p_index & 63);
	uint64_t &word = p_links.live_bits[p_index >> 6];
	word = (p_key & (OCTREE_KEY_NEAR | OCTREE_KEY_OVERLAP)) ? (word | bit) : (word & ~bit);
}

void OctreeBase::_links_push(PairLinks &p_links, PairData *p_pair, uint32_t p_other_slot, bool p_near, int *r_index) {
	if (p_links.size == p_links.capacity && !_links_grow(p_links)) {
		*r_index = -1;
		return;
	}
	p_links.data[p_links.size].pair = p_pair;
	_links_set_key(p_links, p_links.size, p_other_slot | (p_near ? OCTREE_KEY_NEAR : 0));
	*r_index = p_links.size++;
}

// Clears the slot; trailing holes are dropped at once, and once the holes
// outnumber the live links the array closes up, keeping the order and
// telling each moved record its new index.
void OctreeBase::_links_erase(Element *p_element, int p_index) {
	PairLinks &links = p_element->pairs;
	links.data[p_index].pair = nullptr;
	_links_set_key(links, p_index, 0);
	links.holes++;
	while (links.size > 0 && !links.data[links.size - 1].pair) {
		links.size--;
		links.holes--;
	}
	if (links.holes <= 8 || links.holes * 2 <= links.size)
		return;
	int kept = 0;
	for (int i = 0; i < links.size; i++) {
		PairLink &link = links.data[i];
		if (!link.pair)
			continue;
		if (link.pair->first == p_element)
			link.pair->first_index = kept;
		else
			link.pair->second_index = kept;
		links.keys[kept] = links.keys[i];
		links.data[kept++] = link;
	}
	for (int w = 0; w * 64 < links.size; w++)
		links.live_bits[w] = 0;
	for (int i = 0; i < kept; i++)
		_links_set_key(links, i, links.keys[i]);
	links.size = kept;
	links.holes = 0;
}

// A 64-bit finaliser: neighbouring ids land far apart in the table.
static inline uint64_t _octree_hash_key(uint64_t p_key) {
	p_key ^= p_key >> 33;
	p_key *= 0xff51afd7ed558ccdULL;
	p_key ^= p_key >> 33;
	p_key *= 0xc4ceb9fe1a85ec53ULL;
	p_key ^= p_key >> 33;
	return p_key;
}

OctreeBase::Element *OctreeBase::_element_find(OctreeElementID p_id) const {
	if (!element_slot_count || !p_id)
		return nullptr;
	uint32_t mask = element_slot_count - 1;
	for (uint32_t i = uint32_t(_octree_hash_key(p_id)) & mask;; i = (i + 1) & mask) {
		const ElementSlot &slot = element_slots[i];
		if (slot.id == p_id)
			return slot.element;
		if (slot.id == 0)
			return nullptr;
	}
}

// Room for p_elements without passing half full; false when the heap
// refuses (the table is then as it was).
bool OctreeBase::_element_index_reserve(uint32_t p_elements) {
	if (uint64_t(p_elements) * 2 <= element_slot_count)
		return true;
	uint32_t count = element_slot_count ? element_slot_count : 64;
	while (uint64_t(p_elements) * 2 > count) {
		CHECK_COND_V(count >= (1u << 31), false);
		count *= 2;
	}
	ElementSlot *slots = static_cast<ElementSlot *>(memalloc(sizeof(ElementSlot) * count));
	CHECK_NULL_V(slots, false);
	for (uint32_t i = 0; i < count; i++)
		slots[i] = ElementSlot();
	uint32_t mask = count - 1;
	for (uint32_t j = 0; j < element_slot_count; j++) {
		if (!element_slots[j].id)
			continue;
		uint32_t i = uint32_t(_octree_hash_key(element_slots[j].id)) & mask;
		while (slots[i].id)
			i = (i + 1) & mask;
		slots[i] = element_slots[j];
	}
	if (element_slots)
		memfree(element_slots);
	element_slots = slots;
	element_slot_count = count;
	return true;
}

void OctreeBase::_element_index_insert(OctreeElementID p_id, Element *p_element) {
	uint32_t mask = element_slot_count - 1;
	uint32_t i = uint32_t(_octree_hash_key(p_id)) & mask;
	while (element_slots[i].id)
		i = (i + 1) & mask;
	element_slots[i].id = p_id;
	element_slots[i].element = p_element;
}

// Closes the probe run behind the slot, as _pair_erase does.
void OctreeBase::_element_index_erase(OctreeElementID p_id) {
	if (!element_slot_count)
		return;
	uint32_t mask = element_slot_count - 1;
	uint32_t i = uint32_t(_octree_hash_key(p_id)) & mask;
	while (element_slots[i].id != p_id) {
		if (!element_slots[i].id)
			return;
		i = (i + 1) & mask;
	}
	for (uint32_t j = (i + 1) & mask; element_slots[j].id; j = (j + 1) & mask) {
		uint32_t home = uint32_t(_octree_hash_key(element_slots[j].id)) & mask;
		bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
		if (stays)
			continue;
		element_slots[i] = element_slots[j];
		i = j;
	}
	element_slots[i] = ElementSlot();
}

// The key's slot, or null; then r_free (when asked) is the free slot
// that ended the probe, where an insertion into the table as it is goes.
OctreeBase::PairSlot *OctreeBase::_pair_find(uint64_t p_key, uint32_t *r_free) const {
	if (!pair_slot_count) {
		if (r_free)
			*r_free = 0;
		return nullptr;
	}
	uint32_t mask = pair_slot_count - 1;
	for (uint32_t i = uint32_t(_octree_hash_key(p_key)) & mask;; i = (i + 1) & mask) {
		PairSlot &slot = pair_slots[i];
		if (slot.key == p_key)
			return &slot;
		if (slot.key == 0) {
			if (r_free)
				*r_free = i;
			return nullptr;
		}
	}
}

// A new record for a key that has none, from the free list, with a
// reference count of 1; p_free is where _pair_find's probe for the key
// ended (unless the table grows first).
OctreeBase::PairData *OctreeBase::_pair_insert(uint64_t p_key, uint32_t p_free) {
	bool probe = false;
	if ((pair_record_count + 1) * 2 > pair_slot_count) {
		probe = true;
		uint32_t count = pair_slot_count ? pair_slot_count * 2 : 64;
		PairSlot *slots = memnew_arr(PairSlot, count);
		uint32_t mask = count - 1;
		for (uint32_t j = 0; j < pair_slot_count; j++) {
			if (!pair_slots[j].key)
				continue;
			uint32_t i = uint32_t(_octree_hash_key(pair_slots[j].key)) & mask;
			while (slots[i].key)
				i = (i + 1) & mask;
			slots[i] = pair_slots[j];
		}
		if (pair_slots)
			memdelete_arr(pair_slots);
		pair_slots = slots;
		pair_slot_count = count;
	}
	// Room for the run a first-cut slot may start, before the slot is taken.
	if (pair_block_count == pair_block_capacity) {
		const uint32_t capacity = pair_block_capacity ? pair_block_capacity * 2 : 16;
		PairBlock **table = static_cast<PairBlock **>(memrealloc(pair_block_table, sizeof(PairBlock *) * capacity));
		CHECK_NULL_V(table, nullptr);
		pair_block_table = table;
		pair_block_capacity = capacity;
	}
	const uint32_t cut = uint32_t(pair_pool.get_slots_cut());
	void *slot = pair_pool.take();
	CHECK_NULL_V(slot, nullptr);
	uint32_t number;
	if (pair_pool.get_slots_cut() != cut) {
		// Handed out for the first time: the next number, in address order
		// within its run.
		number = cut;
		if (number % PAIR_BLOCK_SIZE == 0)
			pair_block_table[pair_block_count++] = static_cast<PairBlock *>(slot);
	} else {
		number = static_cast<PairData *>(slot)->number;
	}
	PairData *pd = new (slot) PairData;
	pd->key = p_key;
	pd->number = number;

	uint32_t i = p_free;
	if (probe) {
		uint32_t mask = pair_slot_count - 1;
		i = uint32_t(_octree_hash_key(p_key)) & mask;
		while (pair_slots[i].key)
			i = (i + 1) & mask;
	}
	pair_slots[i].key = p_key;
	pair_slots[i].record = number;
	pair_slots[i].ref_count = 1;
	pair_record_count++;
	return pd;
}

// Takes the record out of the table (closing the probe run behind it) and
// returns it to the free list; p_slot is its table slot, when known.
void OctreeBase::_pair_erase(PairData *p_pair, PairSlot *p_slot) {
	uint32_t mask = pair_slot_count - 1;
	uint32_t i;
	if (p_slot) {
		i = uint32_t(p_slot - pair_slots);
	} else {
		i = uint32_t(_octree_hash_key(p_pair->key)) & mask;
		while (pair_slots[i].key != p_pair->key)
			i = (i + 1) & mask;
	}
	for (uint32_t j = (i + 1) & mask; pair_slots[j].key; j = (j + 1) & mask) {
		uint32_t home = uint32_t(_octree_hash_key(pair_slots[j].key)) & mask;
		// The entry at j may fill the gap at i unless its home lies
		// cyclically in (i, j].
		bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
		if (stays)
			continue;
		pair_slots[i] = pair_slots[j];
		i = j;
	}
	pair_slots[i] = PairSlot();
	pair_record_count--;
	pair_pool.give(p_pair);
}

void OctreeBase::_pair_set_overlap(PairData *p_pair, bool p_overlap, Element *p_a, Element *p_b) {
	if (p_overlap) {
		if (pair_callback)
			p_pair->callback_data = pair_callback(pair_user_data, p_a->id, p_a->object, p_a->sub_index, p_b->id, p_b->object, p_b->sub_index);
		overlap_count++;
	} else {
		if (unpair_callback)
			unpair_callback(unpair_user_data, p_a->id, p_a->object, p_a->sub_index, p_b->id, p_b->object, p_b->sub_index, p_pair->callback_data);
		overlap_count--;
	}
	p_pair->overlapping = p_overlap;
	PairLinks &first = p_pair->first->pairs;
	PairLinks &second = p_pair->second->pairs;
	const uint32_t key_first = first.keys[p_pair->first_index];
	const uint32_t key_second = second.keys[p_pair->second_index];
	_links_set_key(first, p_pair->first_index, p_overlap ? (key_first | OCTREE_KEY_OVERLAP) : (key_first & ~OCTREE_KEY_OVERLAP));
	_links_set_key(second, p_pair->second_index, p_overlap ? (key_second | OCTREE_KEY_OVERLAP) : (key_second & ~OCTREE_KEY_OVERLAP));
}

void OctreeBase::_pair_reference(Element *p_a, Element *p_b) {
	if (p_a == p_b || (p_a->object && p_a->object == p_b->object))
		return;
	if (!(p_b->pair_mask & p_a->type_bits) && !(p_a->pair_mask & p_b->type_bits))
		return;

	uint64_t key = _pair_key(p_a->id, p_b->id);
	uint32_t free_slot = 0;
	PairSlot *slot = _pair_find(key, &free_slot);
	if (slot) {
		slot->ref_count++;
		return;
	}
	PairData *pd = _pair_insert(key, free_slot);
	if (!pd)
		return; // out of memory for a record: the pair is not tracked
	pd->first = p_a;
	pd->second = p_b;
	const SlotBox &fat_a = slot_fat_boxes[p_a->slot];
	const SlotBox &fat_b = slot_fat_boxes[p_b->slot];
	bool near = _octree_fat_near(fat_a.min, fat_a.max, fat_b.min, fat_b.max);
	_links_push(p_a->pairs, pd, p_b->slot, near, &pd->first_index);
	_links_push(p_b->pairs, pd, p_a->slot, near, &pd->second_index);
	if (pd->first_index < 0 || pd->second_index < 0) {
		// Out of memory for a link: no record, rather than a half-linked one.
		if (pd->first_index >= 0)
			_links_erase(p_a, pd->first_index);
		if (pd->second_index >= 0)
			_links_erase(p_b, pd->second_index);
		_pair_erase(pd);
	}
}

void OctreeBase::_pair_unreference(Element *p_a, Element *p_b) {
	if (p_a == p_b)
		return;
	PairSlot *slot = _pair_find(_pair_key(p_a->id, p_b->id));
	if (!slot)
		return;
	if (--slot->ref_count > 0)
		return;
	PairData *pd = _pair_record(slot->record);

	if (pd->overlapping)
		_pair_set_overlap(pd, false, p_a, p_b);
	_links_erase(pd->first, pd->first_index);
	_links_erase(pd->second, pd->second_index);
	_pair_erase(pd, slot);
}

// Meets (or parts from) the elements of one member list in their order:
// with p_stamped, those this pass met already are passed over and the rest
// stamped. A run of members is gathered first and their table slots asked
// for at once, so that the misses of a run overlap instead of coming one
// after the other; the references themselves are made in the list's order.
void OctreeBase::_meet_members(Element *p_element, const MemberList &p_list, bool p_reference, bool p_stamped) {
	enum {
		RUN = 16
	};
	Element *run[RUN];
	const Member *m = p_list.first;
	while (m) {
		int count = 0;
		for (; m && count < RUN; m = m->next) {
			Element *e = m->element;
			if (p_stamped) {
				if (e->last_stamp == pass_stamp)
					continue;
				e->last_stamp = pass_stamp;
			}
			run[count++] = e;
		}
		if (pair_slot_count) {
			const uint32_t mask = pair_slot_count - 1;
			for (int i = 0; i < count; i++)
				__builtin_prefetch(&pair_slots[uint32_t(_octree_hash_key(_pair_key(p_element->id, run[i]->id))) & mask]);
		}
		for (int i = 0; i < count; i++) {
			if (p_reference)
				_pair_reference(p_element, run[i]);
			else
				_pair_unreference(p_element, run[i]);
		}
	}
}

void OctreeBase::_pair_element(Element *p_element, Octant *p_octant) {
	_meet_members(p_element, p_octant->pairable_members, true, true);
	if (p_element->pairable)
		_meet_members(p_element, p_octant->members, true, true);
	p_octant->last_stamp = pass_stamp;
	if (p_octant->child_count == 0)
		return;
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i])
			_pair_element(p_element, p_octant->children[i]);
	}
}

void OctreeBase::_unpair_element(Element *p_element, Octant *p_octant) {
	_meet_members(p_element, p_octant->pairable_members, false, true);
	if (p_element->pairable)
		_meet_members(p_element, p_octant->members, false, true);
	p_octant->last_stamp = pass_stamp;
	if (p_octant->child_count == 0)
		return;
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i])
			_unpair_element(p_element, p_octant->children[i]);
	}
}

void OctreeBase::_element_check_pairs(Element *p_element) {
	if (p_element->near_stale)
		_refresh_near(p_element);
	// A callback may not reach back into this octree, so the links stay put.
	const _octree_lanes box_min = _octree_load(slot_boxes[p_element->slot].min);
	const _octree_lanes box_max = _octree_load(slot_boxes[p_element->slot].max);
	const SlotBox *boxes = slot_boxes;
	PairLink *links = p_element->pairs.data;
	const uint32_t *keys = p_element->pairs.keys;
	const uint64_t *live_bits = p_element->pairs.live_bits;
	const int words = (p_element->pairs.size + 63) / 64;
	// Only near links can have started to overlap, and only links marked
	// overlapping can have stopped (a refresh may just have found the fat
	// boxes of such a pair apart); a hole is neither, and the live bits
	// name the others. They are visited in their order, so the callbacks
	// come in the order of the links. The partners' boxes are asked for
	// first, so that their misses overlap, then each is checked: one
	// corner against the other in four lanes at once, all six comparisons
	// made (the fourth lanes always pass).
	for (int w = 0; w < words; w++) {
		for (uint64_t bits = live_bits[w]; bits; bits &= bits - 1)
			__builtin_prefetch(&boxes[keys[w * 64 + __builtin_ctzll(bits)] & OCTREE_KEY_SLOT]);
	}
	for (int w = 0; w < words; w++) {
		// A change clears or sets only the bit of the link checked.
		for (uint64_t bits = live_bits[w]; bits; bits &= bits - 1) {
			const int i = w * 64 + __builtin_ctzll(bits);
			const uint32_t key = keys[i];
			const SlotBox &o = boxes[key & OCTREE_KEY_SLOT];
			bool overlap = _octree_all_lanes((box_min < _octree_load(o.max)) & (_octree_load(o.min) < box_max));
			if (overlap == ((key & OCTREE_KEY_OVERLAP) != 0))
				continue;
			PairData *pd = links[i].pair;
			_pair_set_overlap(pd, overlap, pd->first, pd->second);
		}
	}
}

bool OctreeBase::_remove_element_from_octant(Element *p_element, Octant *p_octant, Octant *p_limit) {
	bool deleted = false;
	Octant *octant = p_octant;
	while (octant && octant != p_limit) {
		bool unpaired = false;
		// An octant on the way to the move's new placements keeps meeting
		// its members (and so do all above it, up to the move's limit).
		bool kept = moving && octant->move_new == moving;
		if (use_pairs && octant->last_stamp != pass_stamp && !kept) {
			_meet_members(p_element, octant->pairable_members, false, false);
			if (p_element->pairable)
				_meet_members(p_element, octant->members, false, false);
			octant->last_stamp = pass_stamp;
			unpaired = true;
		}

		bool removed = false;
		Octant *parent = octant->parent;
		if (octant->child_count == 0 && octant->members.empty() && octant->pairable_members.empty()) {
			if (octant == root) {
				root = nullptr;
			} else {
				CHECK_INDEX_V(octant->parent_index, 8, deleted);
				parent->children[octant->parent_index] = nullptr;
				parent->child_count--;
			}
			_octant_release(octant);
			removed = true;
			deleted = true;
		}
		if (!unpaired && !removed)
			break;
		octant = parent;
	}
	return deleted;
}

void OctreeBase::_remove_element(Element *p_element) {
	pass_stamp++;
	for (int k = 0; k < p_element->octant_owners.size; k++)
		_remove_element_from_octant(p_element, p_element->octant_owners.data[k]->octant, nullptr);

	for (int k = 0; k < p_element->octant_owners.size; k++) {
		Member *m = p_element->octant_owners.data[k];
		Octant *o = m->octant;
		pass_stamp++;
		if (use_pairs && o->child_count > 0) {
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_element(p_element, o->children[i]);
			}
		}
		_member_release(m, p_element->pairable ? o->pairable_members : o->members);
	}
	p_element->octant_owners.clear();

	if (use_pairs) {
		bool remaining = p_element->pairs.live() > 0;
		CHECK_COND(remaining);
	}
}

void OctreeBase::_optimize() {
	while (root && root->child_count < 2 && root->members.empty() && root->pairable_members.empty()) {
		Octant *new_root = nullptr;
		if (root->child_count == 1) {
			for (int i = 0; i < 8; i++) {
				if (root->children[i]) {
					new_root = root->children[i];
					root->children[i] = nullptr;
					break;
				}
			}
			CHECK_COND(!new_root);
			new_root->parent = nullptr;
			new_root->parent_index = -1;
		}
		_octant_release(root);
		root = new_root;
	}
}

OctreeElementID OctreeBase::_create(void *p_object, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask) {
	CHECK_COND_V(!_check_box(p_aabb), 0);
	bool surface = _box_has_surface(p_aabb);
	// Grown before the id is taken, so a refused box consumes none.
	if (surface && !_ensure_valid_root(p_aabb))
		return 0;

	// Room in the index first: a refusal there leaves no element behind.
	if (!_element_index_reserve(uint32_t(elements_by_id.size()) + 1))
		return 0;
	OctreeElementID id = next_element_id++;
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.insert(id, Element());
	CHECK_NULL_V(E, 0);
	Element &e = E->get();
	_element_index_insert(id, &e);
	e.slot = _slot_take();
	_set_box(e, p_aabb);
	e.object = p_object;
	e.sub_index = p_subindex;
	e.octree = this;
	e.pairable = p_pairable;
	e.type_bits = p_type_bits;
	e.pair_mask = p_pair_mask;
	e.id = id;
	CullRecord &cull = slot_cull[e.slot];
	cull.object = p_object;
	cull.sub_index = p_subindex;
	cull.type_bits = p_type_bits;
	cull.stamp = 0;

	if (surface) {
		_insert_element(&e, root);
		if (use_pairs)
			_element_check_pairs(&e);
	}
	return id;
}

void *OctreeBase::_get(OctreeElementID p_id) const {
	const Element *E = _element_find(p_id);
	CHECK_COND_V(!E, __null);
	return E->object;
}

bool OctreeBase::is_pairable(OctreeElementID p_id) const {
	const Element *E = _element_find(p_id);
	CHECK_COND_V(!E, false);
	return E->pairable;
}

AABB OctreeBase::get_aabb(OctreeElementID p_id) const {
	const Element *e = _element_find(p_id);
	CHECK_COND_V(!e, AABB());
	return e->box;
}

// Notes that p_element moves after the last element moved, and asks for
// the memory the next two moves will read, in two stages: the next
// element's near links (its record was asked for one move ago) and its
// boxes, and the record of the one after it.
void OctreeBase::_move_order_note(Element *p_element) {
	Element *before = last_moved;
	if (before != p_element && before && before->moved_after != p_element) {
		if (before->moved_after)
			before->moved_after->moved_before = nullptr;
		if (p_element->moved_before)
			p_element->moved_before->moved_after = nullptr;
		before->moved_after = p_element;
		p_element->moved_before = before;
	}
	last_moved = p_element;
	Element *next = p_element->moved_after;
	if (!next)
		return;
	__builtin_prefetch(&slot_boxes[next->slot]);
	__builtin_prefetch(&slot_fat_boxes[next->slot]);
	if (use_pairs) {
		const PairLinks &links = next->pairs;
		const int words = (links.size + 63) / 64;
		for (int w = 0; w < words; w++) {
			for (uint64_t bits = links.live_bits[w]; bits; bits &= bits - 1)
				__builtin_prefetch(&links.keys[w * 64 + __builtin_ctzll(bits)]);
		}
	}
	if (Element *after = next->moved_after) {
		const char *record = reinterpret_cast<const char *>(after);
		for (size_t offset = 0; offset < sizeof(Element); offset += 64)
			__builtin_prefetch(record + offset);
	}
}

void OctreeBase::move(OctreeElementID p_id, const AABB &p_aabb) {
	if (!_check_box(p_aabb))
		return;
	// Most often the element moved after the last one the last time.
	Element *found = last_moved && last_moved->moved_after && last_moved->moved_after->id == p_id ? last_moved->moved_after : _element_find(p_id);
	CHECK_COND(!found);
	Element &e = *found;
	_move_order_note(found);

	bool old_has_surface = _box_has_surface(e.box);
	bool new_has_surface = _box_has_surface(p_aabb);

	if (old_has_surface != new_has_surface) {
		if (old_has_surface) {
			_remove_element(&e);
			e.common_parent = nullptr;
			_set_box(e, AABB());
			_optimize();
		} else {
			if (!_ensure_valid_root(p_aabb))
				return;
			e.common_parent = nullptr;
			_set_box(e, p_aabb);
			_insert_element(&e, root);
			if (use_pairs)
				_element_check_pairs(&e);
		}
		return;
	}
	if (!old_has_surface)
		return;

	if (e.container_box.encloses(p_aabb)) {
		_set_box(e, p_aabb);
		if (use_pairs)
			_element_check_pairs(&e);
		return;
	}

	AABB combined = e.box;
	combined.merge_with(p_aabb);
	if (!_ensure_valid_root(combined))
		return;

	// clang-format off
	CHECK_COND(e.octant_owners.empty());
	// clang-format on

	// The old placements; their members go back to the free list below,
	// after the new placements are made.
	PtrArray<Member> &owners = old_members;
	owners = e.octant_owners;
	Octant *common_parent = e.common_parent;
	CHECK_COND(!common_parent);

	pass_stamp++;
	while (common_parent && !common_parent->box.encloses(p_aabb))
		common_parent = common_parent->parent;
	CHECK_COND(!common_parent);

	// The octants from the old placements up to the common parent are
	// marked, and the insertion marks those it passes and places in: the
	// meetings on the way to both (and below a placement kept) would be
	// counted up and down again, so they are left as they are. The other
	// references are made and dropped in their usual order, so records are
	// made in the same order as a full re-insertion makes them.
	moving = ++move_counter;
	for (int k = 0; k < owners.size; k++) {
		Octant *o = owners.data[k]->octant;
		o->move_old_placement = moving;
		for (Octant *up = o; up && up != common_parent->parent && up->move_old != moving; up = up->parent)
			up->move_old = moving;
	}

	e.octant_owners.clear();
	e.common_parent = nullptr;
	_set_box(e, p_aabb);
	_insert_element(&e, common_parent);

	pass_stamp++;
	old_octants.clear();
	for (int k = 0; k < owners.size; k++) {
		Member *m = owners.data[k];
		Octant *o = m->octant;
		_member_release(m, e.pairable ? o->pairable_members : o->members);
		if (!_remove_element_from_octant(&e, o, common_parent->parent))
			old_octants.push_back(o);
	}

	if (use_pairs) {
		for (int k = 0; k < old_octants.size; k++) {
			Octant *o = old_octants.data[k];
			pass_stamp++;
			if (o->child_count == 0 || o->move_new_placement == moving)
				continue;
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_element(&e, o->children[i]);
			}
		}
	}
	moving = 0;
	if (use_pairs)
		_element_check_pairs(&e);
	_optimize();
}

void OctreeBase::set_pairable(OctreeElementID p_id, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask) {
	Element *found = _element_find(p_id);
	CHECK_COND(!found);
	Element &e = *found;
	if (p_pairable == e.pairable && e.type_bits == p_type_bits && e.pair_mask == p_pair_mask)
		return;

	bool surface = _box_has_surface(e.box);
	if (surface)
		_remove_element(&e);

	e.pairable = p_pairable;
	e.type_bits = p_type_bits;
	slot_cull[e.slot].type_bits = p_type_bits;
	e.pair_mask = p_pair_mask;
	e.common_parent = nullptr;

	if (surface) {
		// The root already encloses the box, so this cannot be refused.
		_ensure_valid_root(e.box);
		_insert_element(&e, root);
		if (use_pairs)
			_element_check_pairs(&e);
	}
}

void OctreeBase::erase(OctreeElementID p_id) {
	typename Map<OctreeElementID, Element>::Element *E = elements_by_id.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();
	if (_box_has_surface(e.box))
		_remove_element(&e);
	if (e.moved_before)
		e.moved_before->moved_after = nullptr;
	if (e.moved_after)
		e.moved_after->moved_before = nullptr;
	if (last_moved == &e)
		last_moved = nullptr;
	_links_release(e.pairs);
	_slot_release(e.slot);
	_element_index_erase(p_id);
	elements_by_id.erase(E);
	_optimize();
}

// The members, then the pairable members, each met once a pass: those of
// the mask's types that p_keep takes, in their order.
template <class Keep>
bool OctreeBase::_cull_members(Octant *p_octant, const Keep &p_keep, void **p_result, int *r_count, int p_max, int *p_subindex, uint32_t p_mask) {
	for (int pass = 0; pass < 2; pass++) {
		const MemberList &list = pass == 0 ? p_octant->members : p_octant->pairable_members;
		const uint32_t *slots = list.slots;
		const uint32_t used = list.used;
		for (uint32_t k = 0; k < used; k++) {
			if (k + 4 < used && slots[k + 4] != SLOT_HOLE) {
				const char *ahead = reinterpret_cast<const char *>(&slot_cull[slots[k + 4]]);
				__builtin_prefetch(ahead);
				__builtin_prefetch(ahead + sizeof(CullRecord) - 1);
			}
			if (slots[k] == SLOT_HOLE)
				continue;
			CullRecord &e = slot_cull[slots[k]];
			if (e.stamp == pass_stamp || !(e.type_bits & p_mask))
				continue;
			e.stamp = pass_stamp;
			if (!p_keep(e.box))
				continue;
			if (*r_count >= p_max)
				return false;
			if (p_subindex)
				p_subindex[*r_count] = e.sub_index;
			p_result[*r_count] = e.object;
			(*r_count)++;
		}
	}
	return true;
}

template <class Test, class OctantTest>
void OctreeBase::_cull(Octant *p_octant, const Test &p_test, const OctantTest &p_octant_test, void **p_result, int *r_count, int p_max, int *p_subindex, uint32_t p_mask) {
	if (*r_count >= p_max)
		return;
	if (!_cull_members(p_octant, p_test, p_result, r_count, p_max, p_subindex, p_mask))
		return;
	for (int i = 0; i < 8; i++) {
		if (p_octant->children[i] && p_octant_test(p_octant->children[i]->box))
			_cull(p_octant->children[i], p_test, p_octant_test, p_result, r_count, p_max, p_subindex, p_mask);
	}
}

// Whether p_inner lies within p_outer, faces included (false where either
// is not a number).
bool OctreeBase::_box_within(const AABB &p_inner, const AABB &p_outer) {
	return p_inner.pos.x >= p_outer.pos.x && p_inner.pos.y >= p_outer.pos.y && p_inner.pos.z >= p_outer.pos.z &&
	       p_inner.pos.x + p_inner.size.x <= p_outer.pos.x + p_outer.size.x &&
	       p_inner.pos.y + p_inner.size.y <= p_outer.pos.y + p_outer.size.y &&
	       p_inner.pos.z + p_inner.size.z <= p_outer.pos.z + p_outer.size.z;
}

template <class Test, class Holds>
void OctreeBase::_cull_held(Octant *p_octant, const AABB *p_held, const Test &p_test, const Holds &p_holds, void **p_result, int *r_count, int p_max, uint32_t p_mask) {
	if (*r_count >= p_max)
		return;
	const auto keep = [&](const AABB &p_box) { return (p_held && _box_within(p_box, *p_held)) || p_test(p_box); };
	if (!_cull_members(p_octant, keep, p_result, r_count, p_max, nullptr, p_mask))
		return;
	for (int i = 0; i < 8; i++) {
		Octant *child = p_octant->children[i];
		if (!child)
			continue;
		const AABB *held = p_held && _box_within(child->box, *p_held) ? p_held : nullptr;
		if (!held) {
			if (!p_test(child->box))
				continue;
			if (p_holds(child->box))
				held = &child->box;
		}
		_cull_held(child, held, p_test, p_holds, p_result, r_count, p_max, p_mask);
	}
}

// Whether an octant's span along one axis may hold an element whose span
// the query's overlaps. Strict like the element test, except where the
// query is flat along the axis: lying on the plane that divides two
// octants, it strictly overlaps neither, yet an element straddling that
// plane is placed in both and overlaps the query; so there the octant's
// faces count.
static inline bool _octree_query_span_reaches(real_t p_from, real_t p_to, real_t p_octant_from, real_t p_octant_to) {
	if (p_from == p_to)
		return p_octant_from <= p_from && p_from <= p_octant_to;
	return p_from < p_octant_to && p_octant_from < p_to;
}

int OctreeBase::_cull_aabb(const AABB &p_aabb, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	const Vector3 to = p_aabb.pos + p_aabb.size;
	_cull(
	    root, [&](const AABB &p_box) { return _boxes_overlap(p_aabb, p_box); },
	    [&](const AABB &p_box) {
		    return _octree_query_span_reaches(p_aabb.pos.x, to.x, p_box.pos.x, p_box.pos.x + p_box.size.x) &&
		           _octree_query_span_reaches(p_aabb.pos.y, to.y, p_box.pos.y, p_box.pos.y + p_box.size.y) &&
		           _octree_query_span_reaches(p_aabb.pos.z, to.z, p_box.pos.z, p_box.pos.z + p_box.size.z);
	    },
	    p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

int OctreeBase::_cull_segment(const Vector3 &p_from, const Vector3 &p_to, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	auto test = [&](const AABB &p_box) { return p_box.intersects_segment(p_from, p_to); };
	_cull(root, test, test, p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

int OctreeBase::_cull_point(const Vector3 &p_point, void **p_result, int p_max, int *p_subindex, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	auto test = [&](const AABB &p_box) {
		return p_box.pos.x <= p_point.x && p_point.x <= p_box.pos.x + p_box.size.x &&
		       p_box.pos.y <= p_point.y && p_point.y <= p_box.pos.y + p_box.size.y &&
		       p_box.pos.z <= p_point.z && p_point.z <= p_box.pos.z + p_box.size.z;
	};
	_cull(root, test, test, p_result, &count, p_max, p_subindex, p_mask);
	return count;
}

// AABB::intersects_convex_shape for a frustum's few planes, each plane's
// corner choice made once per cull: the corner against the normal is the
// centre plus the half extents times the plane's signs (-1 where the
// normal's component is above 0, as there), the same floats, and every
// plane is asked (no box is over one plane and not over it), so the answer
// is the same without a branch per plane. Four planes a step, one a lane;
// a lane past the last plane has a zero normal and d 1, never over.
namespace {
typedef real_t OctreePlaneLanes __attribute__((vector_size(4 * sizeof(real_t))));
typedef int32_t OctreePlaneMask __attribute__((vector_size(4 * sizeof(int32_t))));
static_assert(sizeof(real_t) == sizeof(int32_t), "one mask lane a plane lane");

struct OctreeConvexPlanes {
	enum { MOST = 8 };
	static constexpr real_t HOLD_ROOM = real_t(1) / 65536;
	OctreePlaneLanes nx[MOST / 4], ny[MOST / 4], nz[MOST / 4], d[MOST / 4];
	OctreePlaneLanes sx[MOST / 4], sy[MOST / 4], sz[MOST / 4];
	OctreePlaneLanes ax[MOST / 4], ay[MOST / 4], az[MOST / 4], ad[MOST / 4];
	int steps = 0;

	explicit OctreeConvexPlanes(const Plane *p_planes, int p_count) {
		steps = (p_count + 3) / 4;
		for (int i = 0; i < steps * 4; i++) {
			const int step = i / 4, lane = i % 4;
			const Plane p = i < p_count ? p_planes[i] : Plane(Vector3(), 1);
			nx[step][lane] = p.normal.x;
			ny[step][lane] = p.normal.y;
			nz[step][lane] = p.normal.z;
			d[step][lane] = p.d;
			sx[step][lane] = p.normal.x > 0 ? -1 : 1;
			sy[step][lane] = p.normal.y > 0 ? -1 : 1;
			sz[step][lane] = p.normal.z > 0 ? -1 : 1;
			ax[step][lane] = Math::abs(p.normal.x);
			ay[step][lane] = Math::abs(p.normal.y);
			az[step][lane] = Math::abs(p.normal.z);
			ad[step][lane] = Math::abs(p.d);
		}
	}
	bool meets(const AABB &p_box) const {
		const Vector3 half_extents = p_box.size * 0.5;
		const Vector3 ofs = p_box.pos + half_extents;
		OctreePlaneMask over = {};
		for (int i = 0; i < steps; i++) {
			const OctreePlaneLanes x = sx[i] * half_extents.x + ofs.x;
			const OctreePlaneLanes y = sy[i] * half_extents.y + ofs.y;
			const OctreePlaneLanes z = sz[i] * half_extents.z + ofs.z;
			over |= (nx[i] * x + ny[i] * y + nz[i] * z - d[i]) > real_t(0);
		}
		return !(over[0] | over[1] | over[2] | over[3]);
	}
	// Whether every box within p_box (a finite one) meets the planes: the
	// corner of p_box farthest along each normal lies under its plane by
	// more than HOLD_ROOM of the sizes of the distance's terms (|n.x| |x| +
	// |n.y| |y| + |n.z| |z| + |d|, x the larger in size of the box's two
	// ends along the axis). A box within it has its corners as far under or
	// farther in exact arithmetic, and the roundings of both distances (the
	// corners made from the centre and half extents, three products and
	// three sums) come to a few units in the last place of those terms, far
	// under the room; so meets() passes every such box.
	bool holds(const AABB &p_box) const {
		const Vector3 half_extents = p_box.size * 0.5;
		const Vector3 ofs = p_box.pos + half_extents;
		const Vector3 end = p_box.pos + p_box.size;
		const real_t mx = MAX(Math::abs(p_box.pos.x), Math::abs(end.x));
		const real_t my = MAX(Math::abs(p_box.pos.y), Math::abs(end.y));
		const real_t mz = MAX(Math::abs(p_box.pos.z), Math::abs(end.z));
		OctreePlaneMask under = { -1, -1, -1, -1 };
		for (int i = 0; i < steps; i++) {
			const OctreePlaneLanes x = ofs.x - sx[i] * half_extents.x;
			const OctreePlaneLanes y = ofs.y - sy[i] * half_extents.y;
			const OctreePlaneLanes z = ofs.z - sz[i] * half_extents.z;
			const OctreePlaneLanes room = (ax[i] * mx + ay[i] * my + az[i] * mz + ad[i]) * HOLD_ROOM;
			// (False where a lane is not a number.)
			under &= (nx[i] * x + ny[i] * y + nz[i] * z - d[i]) < -room;
		}
		return under[0] & under[1] & under[2] & under[3];
	}
};
} // namespace

int OctreeBase::_cull_convex(const Vector<Plane> &p_planes, void **p_result, int p_max, uint32_t p_mask) {
	if (!root)
		return 0;
	pass_stamp++;
	int count = 0;
	const Plane *planes = p_planes.empty() ? nullptr : &p_planes[0];
	int plane_count = p_planes.size();
	if (plane_count <= OctreeConvexPlanes::MOST) {
		const OctreeConvexPlanes convex(planes, plane_count);
		auto test = [&](const AABB &p_box) { return convex.meets(p_box); };
		auto holds = [&](const AABB &p_box) { return convex.holds(p_box); };
		_cull_held(root, holds(root->box) ? &root->box : nullptr, test, holds, p_result, &count, p_max, p_mask);
		return count;
	}
	auto test = [&](const AABB &p_box) { return p_box.intersects_convex_shape(planes, plane_count); };
	_cull(root, test, test, p_result, &count, p_max, nullptr, p_mask);
	return count;
}

bool OctreeBase::check_consistency() const {
	int overlapping = 0;
	uint32_t records = 0;
	for (uint32_t i = 0; i < pair_slot_count; i++) {
		const PairSlot &slot = pair_slots[i];
		if (!slot.key)
			continue;
		records++;
		if (slot.record >= pair_pool.get_slots_cut())
			return false;
		const PairData *pd = _pair_record(slot.record);
		if (pd->key != slot.key || pd->number != slot.record || slot.ref_count <= 0 || _pair_find(slot.key) != &slot)
			return false;
		if (pd->first_index < 0 || pd->first_index >= pd->first->pairs.size || pd->second_index < 0 || pd->second_index >= pd->second->pairs.size)
			return false;
		const PairLink &a = pd->first->pairs.data[pd->first_index];
		const PairLink &b = pd->second->pairs.data[pd->second_index];
		const uint32_t key_a = pd->first->pairs.keys[pd->first_index];
		const uint32_t key_b = pd->second->pairs.keys[pd->second_index];
		if (a.pair != pd || b.pair != pd || (key_a & OCTREE_KEY_SLOT) != pd->second->slot || (key_b & OCTREE_KEY_SLOT) != pd->first->slot)
			return false;
		if (((key_a & OCTREE_KEY_OVERLAP) != 0) != pd->overlapping || ((key_b & OCTREE_KEY_OVERLAP) != 0) != pd->overlapping)
			return false;
		if (pd->overlapping)
			overlapping++;
	}
	if (records != pair_record_count || overlapping != overlap_count)
		return false;
	if (last_moved && _element_find(last_moved->id) != last_moved)
		return false;
	uint32_t links = 0;
	uint32_t indexed = 0;
	for (uint32_t i = 0; i < element_slot_count; i++)
		indexed += element_slots[i].id != 0;
	if (indexed != uint32_t(elements_by_id.size()))
		return false;
	for (const typename Map<OctreeElementID, Element>::Element *E = elements_by_id.front(); E; E = E->next()) {
		const Element &e = E->get();
		if (_element_find(E->key()) != &e)
			return false;
		if ((e.moved_after && e.moved_after->moved_before != &e) || (e.moved_before && e.moved_before->moved_after != &e))
			return false;
		bool placed = !e.octant_owners.empty();
		if (placed != _box_has_surface(e.box))
			return false;
		for (int k = 0; k < e.octant_owners.size; k++) {
			const Member *m = e.octant_owners.data[k];
			const MemberList &list = e.pairable ? m->octant->pairable_members : m->octant->members;
			if (m->element != &e || m->slot != e.slot || (m->prev ? m->prev->next != m : list.first != m) || (m->next ? m->next->prev != m : list.last != m))
				return false;
			// Its entry holds its slot, after the one before it.
			if (m->at >= list.used || list.used > list.capacity || list.live > list.used || list.slots[m->at] != m->slot || (m->prev && m->prev->at >= m->at))
				return false;
		}
		const SlotBox &box = slot_boxes[e.slot];
		if (box.min[0] != e.box.pos.x || box.min[1] != e.box.pos.y || box.min[2] != e.box.pos.z || box.min[3] != 0 ||
		    box.max[0] != e.box.pos.x + e.box.size.x || box.max[1] != e.box.pos.y + e.box.size.y || box.max[2] != e.box.pos.z + e.box.size.z || box.max[3] != 1)
			return false;
		const CullRecord &cull = slot_cull[e.slot];
		if (memcmp(&cull.box, &e.box, sizeof(AABB)) != 0 || cull.object != e.object || cull.sub_index != e.sub_index || cull.type_bits != e.type_bits)
			return false;
		const SlotBox &fat = slot_fat_boxes[e.slot];
		if (fat.min[3] != 0 || fat.max[3] != 1)
			return false;
		for (int i = 0; i < 3; i++) {
			if (!(fat.min[i] <= box.min[i] && box.max[i] <= fat.max[i]))
				return false;
		}
		int holes = 0;
		for (int i = 0; i < e.pairs.size; i++) {
			const PairLink &link = e.pairs.data[i];
			holes += link.pair == nullptr;
			uint32_t key = 0;
			if (link.pair) {
				const PairData *pd = link.pair;
				const bool first = pd->first == &e;
				if (!(first ? pd->first_index == i : (pd->second == &e && pd->second_index == i)))
					return false;
				const uint32_t other_slot = first ? pd->second->slot : pd->first->slot;
				// Near when the fat boxes meet (for a link whose element
				// has yet to check its pairs, after a move, either way);
				// an overlapping pair is always near.
				const SlotBox &o = slot_fat_boxes[other_slot];
				bool near = _octree_fat_near(fat.min, fat.max, o.min, o.max);
				if (e.near_stale)
					near = (e.pairs.keys[i] & OCTREE_KEY_NEAR) != 0;
				if (pd->overlapping && !near)
					return false;
				key = other_slot | (pd->overlapping ? OCTREE_KEY_OVERLAP : 0) | (near ? OCTREE_KEY_NEAR : 0);
			}
			if (e.pairs.keys[i] != key)
				return false;
			const bool live = (e.pairs.live_bits[i >> 6] >> (i & 63)) & 1;
			if (live != ((key & (OCTREE_KEY_NEAR | OCTREE_KEY_OVERLAP)) != 0))
				return false;
		}
		// No bit past the last link.
		if (e.pairs.capacity) {
			for (int i = e.pairs.size; i < int(_link_bit_words(e.pairs.capacity)) * 64; i++) {
				if ((e.pairs.live_bits[i >> 6] >> (i & 63)) & 1)
					return false;
			}
		}
		if (holes != e.pairs.holes)
			return false;
		links += e.pairs.live();
	}
	return links == pair_record_count * 2;
}

OctreeBase::OctreeBase(real_t p_root_edge, bool p_use_pairs)
    : root_edge(p_root_edge),
      use_pairs(p_use_pairs) {
}

OctreeBase::~OctreeBase() {
	// Octants, placements and link blocks go with their chunks, pair
	// records with their pool; the elements' link arrays are views into
	// the link blocks; the member lists' slot arrays are cut from chunks.
	root = nullptr;
	free_octants = nullptr;
	octant_count = 0;
	free_members = nullptr;
	if (pair_slots)
		memdelete_arr(pair_slots);
	if (pair_block_table)
		memfree(pair_block_table);
	if (element_slots)
		memfree(element_slots);
	elements_by_id.clear();
	while (chunks) {
		Chunk *next = chunks->next;
		memfree(chunks);
		chunks = next;
	}
	if (slot_boxes)
		memfree(slot_boxes);
	if (slot_fat_boxes)
		memfree(slot_fat_boxes);
	if (slot_cull)
		memfree(slot_cull);
	if (free_slots)
		memfree(free_slots);
}
