#include "servers/physics/broad_phase_loose_grid.h"

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/math/octree.h"
#include "core/os/memory.h"
#include "servers/physics/collision_object_sw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A grid coordinate from a scaled position, held within ±2^62 (a box near
// the size limit measured in the cells of a fine level passes any integer;
// NaN goes to the low end). Monotonic, so a range of cells clamps to the
// range of the clamped cells.
static inline int64_t _grid_coord(double p_scaled) {
	const double limit = 4611686018427387904.0; // 2^62
	if (!(p_scaled > -limit))
		return -(int64_t(1) << 62);
	if (p_scaled > limit)
		return int64_t(1) << 62;
	// The floor, without the library's call: the truncation is exact here,
	// and one less below zero when it was not whole.
	const int64_t whole = int64_t(p_scaled);
	return whole - int64_t(double(whole) > p_scaled);
}

// floorf, inline (up to the sign of a zero, which compares equal).
static inline float _loose_grid_floor(float p_x) {
	// From 2^23 up every float is whole; a NaN stays what it is.
	if (!(std::fabs(p_x) < 8388608.0f))
		return p_x;
	const float whole = float(int32_t(p_x));
	return whole > p_x ? whole - 1.0f : whole;
}

// A box whose three sizes are all at or below this has no surface: it is
// kept by id but placed nowhere.
static const real_t LOOSE_GRID_NO_SURFACE = 0.00001;
static const real_t LOOSE_GRID_COORD_LIMIT = 1e15;
// The fat box's margin, as a share of the box's longest side, and how far
// ahead of the last move it reaches: that move times LOOSE_GRID_AHEAD, at
// most LOOSE_GRID_AHEAD_MOST of the side.
static const float LOOSE_GRID_FAT_SHARE = 0.0625f;
static const float LOOSE_GRID_AHEAD = 4.0f;
static const float LOOSE_GRID_AHEAD_MOST = 0.5f;

// 2^p_exponent for p_exponent within -1022..1023: multiplying by it is
// ldexp, as exactly, without the call.
static inline double _loose_grid_pow2(int p_exponent) {
	const uint64_t bits = uint64_t(1023 + p_exponent) << 52;
	double scale;
	memcpy(&scale, &bits, sizeof(scale));
	return scale;
}

static inline bool _loose_grid_has_surface(const AABB &p_box) {
	return !(p_box.size.x <= LOOSE_GRID_NO_SURFACE && p_box.size.y <= LOOSE_GRID_NO_SURFACE && p_box.size.z <= LOOSE_GRID_NO_SURFACE);
}

// Touching counts: fat boxes that share a face are neighbours.
template <class B>
static inline bool _loose_grid_meet(const B &p_a, const B &p_b) {
	return p_a.min[0] <= p_b.max[0] && p_b.min[0] <= p_a.max[0] && p_a.min[1] <= p_b.max[1] && p_b.min[1] <= p_a.max[1] && p_a.min[2] <= p_b.max[2] && p_b.min[2] <= p_a.max[2];
}

// Strict on every axis: boxes that share only a face do not overlap.
template <class B>
static inline bool _loose_grid_overlap(const B &p_a, const B &p_b) {
	return p_a.min[0] < p_b.max[0] && p_b.min[0] < p_a.max[0] && p_a.min[1] < p_b.max[1] && p_b.min[1] < p_a.max[1] && p_a.min[2] < p_b.max[2] && p_b.min[2] < p_a.max[2];
}

static inline uint64_t _loose_grid_mix(uint64_t p_key) {
	return hash_one_uint64(p_key);
}

static const uint64_t LOOSE_GRID_HASH_X = 0x9E3779B97F4A7C15ULL;
static const uint64_t LOOSE_GRID_HASH_Y = 0xC2B2AE3D27D4EB4FULL;
static const uint64_t LOOSE_GRID_HASH_Z = 0x165667B19E3779F9ULL;

static const uint64_t LOOSE_GRID_HASH_MIX = 0x9FB21C651E98DF25ULL;

// A cell's key has each coordinate spread by its product already; one more
// product carries the level and the low bits up into the bits taken.
static inline uint32_t _loose_grid_cell_mix(uint64_t p_key) {
	return uint32_t((p_key * LOOSE_GRID_HASH_MIX) >> 32);
}

static inline uint64_t _loose_grid_cell_hash(int p_level, int64_t p_x, int64_t p_y, int64_t p_z) {
	return _loose_grid_cell_mix(uint64_t(p_x) * LOOSE_GRID_HASH_X ^ uint64_t(p_y) * LOOSE_GRID_HASH_Y ^ uint64_t(p_z) * LOOSE_GRID_HASH_Z ^ uint64_t(p_level));
}

// The octree's door, and then a box with a surface may not reach beyond
// +-1e15 (the octree's root could not grow to enclose it).
bool BroadPhaseLooseGrid::_box_fits_checked(const AABB &p_aabb) {
	if (!OctreeBase::_check_box(p_aabb))
		return false;
	if (!_loose_grid_has_surface(p_aabb))
		return true;
	const Vector3 end = p_aabb.pos + p_aabb.size;
	if (end.x > LOOSE_GRID_COORD_LIMIT || end.y > LOOSE_GRID_COORD_LIMIT || end.z > LOOSE_GRID_COORD_LIMIT) {
		EXPLAIN("Octree upper size limit reeached, does the AABB supplied contain NAN?");
		PRINT_ERROR("Method/Function Failed.");
		return false;
	}
	return true;
}

// The two tables below (ids, cells) are open addressing with linear
// probing over a power-of-two size.

// The first free place from p_home on.
template <class T, class IsFree>
static uint32_t _probe_free(const std::vector<T> &p_table, uint64_t p_home, IsFree p_is_free) {
	const uint32_t mask = uint32_t(p_table.size()) - 1;
	uint32_t i = uint32_t(p_home) & mask;
	while (!p_is_free(p_table[i]))
		i = (i + 1) & mask;
	return i;
}

// Frees place p_at: each entry after it whose probe would pass the gap
// moves back into it, so every entry stays reachable from its home.
template <class T, class IsFree, class Home>
static void _probe_erase(std::vector<T> &p_table, uint32_t p_at, IsFree p_is_free, Home p_home) {
	const uint32_t mask = uint32_t(p_table.size()) - 1;
	uint32_t at = p_at;
	for (uint32_t j = (at + 1) & mask; !p_is_free(p_table[j]); j = (j + 1) & mask) {
		const uint32_t home = uint32_t(p_home(p_table[j])) & mask;
		const bool stays = at <= j ? (at < home && home <= j) : (at < home || home <= j);
		if (stays)
			continue;
		p_table[at] = p_table[j];
		at = j;
	}
	p_table[at] = T();
}

uint32_t BroadPhaseLooseGrid::_find_in_table(ID p_id) const {
	if (ids.empty() || !p_id)
		return NONE;
	const uint32_t mask = uint32_t(ids.size()) - 1;
	for (uint32_t i = uint32_t(_loose_grid_mix(p_id)) & mask;; i = (i + 1) & mask) {
		if (ids[i].id == p_id)
			return ids[i].slot;
		if (!ids[i].id)
			return NONE;
	}
}

void BroadPhaseLooseGrid::_id_insert(ID p_id, uint32_t p_slot) {
	if ((id_count + 1) * 2 > ids.size()) {
		std::vector<IdSlot> old;
		old.swap(ids);
		ids.assign(old.empty() ? 64 : old.size() * 2, IdSlot());
		id_count = 0;
		for (const IdSlot &s : old) {
			if (s.id)
				_id_insert(s.id, s.slot);
		}
	}
	const uint32_t i = _probe_free(ids, _loose_grid_mix(p_id), [](const IdSlot &p_s) { return !p_s.id; });
	ids[i].id = p_id;
	ids[i].slot = p_slot;
	id_count++;
}

void BroadPhaseLooseGrid::_id_erase(ID p_id) {
	const uint32_t mask = uint32_t(ids.size()) - 1;
	uint32_t i = uint32_t(_loose_grid_mix(p_id)) & mask;
	while (ids[i].id != p_id)
		i = (i + 1) & mask;
	_probe_erase(
	    ids, i, [](const IdSlot &p_s) { return !p_s.id; }, [](const IdSlot &p_s) { return _loose_grid_mix(p_s.id); });
	id_count--;
}

uint32_t BroadPhaseLooseGrid::_cell_find(int p_level, int64_t p_x, int64_t p_y, int64_t p_z) const {
	if (cells.empty())
		return NONE;
	return _cell_probe(uint32_t(_loose_grid_cell_hash(p_level, p_x, p_y, p_z)), p_level, p_x, p_y, p_z);
}

void BroadPhaseLooseGrid::_cell_add(uint32_t p_slot) {
	Element &e = elements[p_slot];
	const auto cell_free = [](const Cell &p_c) { return p_c.head == NONE; };
	uint32_t c = _cell_find(e.level, e.cell[0], e.cell[1], e.cell[2]);
	if (c == NONE) {
		if ((cell_count + 1) * 2 > cells.size()) {
			std::vector<Cell> old;
			old.swap(cells);
			cells.assign(old.empty() ? 256 : old.size() * 2, Cell());
			for (const Cell &o : old) {
				if (o.head != NONE)
					cells[_probe_free(cells, _loose_grid_cell_hash(o.level, o.x, o.y, o.z), cell_free)] = o;
			}
		}
		c = _probe_free(cells, _loose_grid_cell_hash(e.level, e.cell[0], e.cell[1], e.cell[2]), cell_free);
		cells[c].x = e.cell[0];
		cells[c].y = e.cell[1];
		cells[c].z = e.cell[2];
		cells[c].level = e.level;
		cells[c].bounds = fat_boxes[p_slot];
		cell_count++;
	} else {
		cell_links[cells[c].head].prev = p_slot;
		_cell_grow(c, fat_boxes[p_slot]);
	}
	cell_links[p_slot].prev = NONE;
	cell_links[p_slot].next = cells[c].head;
	cells[c].head = p_slot;

	std::vector<uint32_t> &members = level_members[e.level];
	int64_t(&range)[2][3] = level_cells[e.level];
	for (int i = 0; i < 3; i++) {
		range[0][i] = members.empty() ? e.cell[i] : MIN(range[0][i], e.cell[i]);
		range[1][i] = members.empty() ? e.cell[i] : MAX(range[1][i], e.cell[i]);
	}
	e.level_index = uint32_t(members.size());
	members.push_back(p_slot);
	const Box &fat = fat_boxes[p_slot];
	for (int i = 0; i < 3; i++)
		level_half[e.level][i] = MAX(level_half[e.level][i], (double(fat.max[i]) - double(fat.min[i])) * 0.5);
	level_bits[e.level / 64] |= uint64_t(1) << (e.level % 64);
}

void BroadPhaseLooseGrid::_cell_bound(uint32_t p_cell) {
	Cell &cell = cells[p_cell];
	cell.bounds = fat_boxes[cell.head];
	for (uint32_t slot = cell_links[cell.head].next; slot != NONE; slot = cell_links[slot].next)
		_cell_grow(p_cell, fat_boxes[slot]);
}

void BroadPhaseLooseGrid::_cell_grow(uint32_t p_cell, const Box &p_fat) {
	Box &bounds = cells[p_cell].bounds;
	for (int i = 0; i < 3; i++) {
		bounds.min[i] = MIN(bounds.min[i], p_fat.min[i]);
		bounds.max[i] = MAX(bounds.max[i], p_fat.max[i]);
	}
}

void BroadPhaseLooseGrid::_cell_remove(uint32_t p_slot) {
	Element &e = elements[p_slot];
	CellLink &link = cell_links[p_slot];
	if (link.next != NONE)
		cell_links[link.next].prev = link.prev;
	const uint32_t c = _cell_find(e.level, e.cell[0], e.cell[1], e.cell[2]);
	CHECK_COND(c == NONE);
	if (link.prev != NONE) {
		cell_links[link.prev].next = link.next;
	} else {
		cells[c].head = link.next;
	}
	link.prev = link.next = NONE;
	if (cells[c].head == NONE) {
		_probe_erase(
		    cells, c, [](const Cell &p_c) { return p_c.head == NONE; }, [](const Cell &p_c) { return _loose_grid_cell_hash(p_c.level, p_c.x, p_c.y, p_c.z); });
		cell_count--;
	} else {
		_cell_bound(c);
	}

	std::vector<uint32_t> &members = level_members[e.level];
	const uint32_t last = members.back();
	members[e.level_index] = last;
	elements[last].level_index = e.level_index;
	members.pop_back();
	if (members.empty()) {
		level_bits[e.level / 64] &= ~(uint64_t(1) << (e.level % 64));
		for (int i = 0; i < 3; i++)
			level_half[e.level][i] = 0;
	}
}

// The fat box of the element's box, ahead along p_moved when given, and
// the level and cell it belongs in.
void BroadPhaseLooseGrid::_set_fat_box(uint32_t p_slot, const float *p_moved) {
	const Box &b = boxes[p_slot];
	Box &f = fat_boxes[p_slot];
	float longest = 0;
	for (int i = 0; i < 3; i++)
		longest = MAX(longest, b.max[i] - b.min[i]);
	const float margin = longest * LOOSE_GRID_FAT_SHARE;
	double extent = 0, reach = 0;
	double centre[3];
	for (int i = 0; i < 3; i++) {
		float ahead = p_moved ? p_moved[i] * LOOSE_GRID_AHEAD : 0;
		const float most = longest * LOOSE_GRID_AHEAD_MOST;
		ahead = ahead > most ? most : (ahead < -most ? -most : ahead);
		f.min[i] = b.min[i] - margin + (ahead < 0 ? ahead : 0);
		f.max[i] = b.max[i] + margin + (ahead > 0 ? ahead : 0);
		extent = MAX(extent, double(f.max[i]) - double(f.min[i]));
		centre[i] = (double(f.min[i]) + double(f.max[i])) * 0.5;
		reach = MAX(reach, std::fabs(centre[i]));
	}
	// Cells at least as wide as the fat box, and few enough that a cell's
	// coordinates stay far inside 64 bits.
	int level_extent = 0, level_reach = 0;
	std::frexp(extent, &level_extent);
	std::frexp(reach, &level_reach);
	int level = MAX(level_extent, level_reach - 40);
	level = CLAMP(level, -LEVEL_BIAS, LEVELS - LEVEL_BIAS - 1);
	Element &e = elements[p_slot];
	e.level = level + LEVEL_BIAS;
	const double to_cells = _loose_grid_pow2(-level);
	for (int i = 0; i < 3; i++) {
		e.cell[i] = _grid_coord(centre[i] * to_cells);
		// For a fat box that stays in its cell (one that moves is counted
		// again as it enters the next).
		level_half[e.level][i] = MAX(level_half[e.level][i], (double(f.max[i]) - double(f.min[i])) * 0.5);
	}
}

// Visits every placed element whose fat box may meet p_box (and so every
// one whose box may): at each level in use, the cells whose elements'
// fat boxes can reach it, or the level's elements when they are fewer.
template <bool p_fat_boxes, class F>
void BroadPhaseLooseGrid::_query(const Box &p_box, F p_visit) {
	for (int word = 0; word < LEVELS / 64; word++) {
		for (uint64_t bits = level_bits[word]; bits; bits &= bits - 1) {
			const int level = word * 64 + __builtin_ctzll(bits);
			const int shift = level - LEVEL_BIAS;
			// A fat box meets p_box only if its centre lies within the
			// level's widest half extent of it (widened by a hair for the
			// rounding of the sums).
			int64_t lo[3], hi[3];
			double count = 1;
			const double to_cells = _loose_grid_pow2(-shift);
			for (int i = 0; i < 3; i++) {
				const double half = level_half[level][i] * (1 + 1e-9) + 1e-30;
				const double min = double(p_box.min[i]), max = double(p_box.max[i]);
				lo[i] = _grid_coord((min - half - std::fabs(min) * 1e-12) * to_cells);
				hi[i] = _grid_coord((max + half + std::fabs(max) * 1e-12) * to_cells);
			}
			// A box of negative size has an empty range of cells on some
			// axis: its level's elements are visited (the caller's test
			// decides), and the range is never walked column by column.
			const bool empty = hi[0] < lo[0] || hi[1] < lo[1] || hi[2] < lo[2];
			if (!empty) {
				// Only cells within the level's occupied range exist.
				count = 1;
				for (int i = 0; i < 3; i++) {
					lo[i] = MAX(lo[i], level_cells[level][0][i]);
					hi[i] = MIN(hi[i], level_cells[level][1][i]);
					if (hi[i] < lo[i])
						count = 0;
					count *= double(hi[i]) - double(lo[i]) + 1;
				}
				if (count == 0)
					continue;
			}
			const std::vector<uint32_t> &members = level_members[level];
			if (empty || count > double(members.size())) {
				for (uint32_t slot : members)
					p_visit(slot);
				continue;
			}
			// The cells' hashes along a column: the x and y terms once, the
			// z term a sum (the products wrap as the hash's do). Every
			// cell's home place is asked for first, and then the first
			// element of each cell found, so that the lines come in
			// together rather than one probe after another; the walks down
			// the cells' lists come last (the caller's test takes the
			// elements in any order).
			const uint32_t mask = uint32_t(cells.size()) - 1;
			for (int64_t x = lo[0]; x <= hi[0]; x++) {
				for (int64_t y = lo[1]; y <= hi[1]; y++) {
					const uint64_t column = uint64_t(x) * LOOSE_GRID_HASH_X ^ uint64_t(y) * LOOSE_GRID_HASH_Y ^ uint64_t(level);
					uint64_t z_term = uint64_t(lo[2]) * LOOSE_GRID_HASH_Z;
					for (int64_t z = lo[2]; z <= hi[2]; z++, z_term += LOOSE_GRID_HASH_Z)
						__builtin_prefetch(&cells[_loose_grid_cell_mix(column ^ z_term) & mask]);
				}
			}
			// Cells found past the first 32 are walked as they are found.
			uint32_t heads[32];
			uint32_t head_count = 0;
			for (int64_t x = lo[0]; x <= hi[0]; x++) {
				for (int64_t y = lo[1]; y <= hi[1]; y++) {
					const uint64_t column = uint64_t(x) * LOOSE_GRID_HASH_X ^ uint64_t(y) * LOOSE_GRID_HASH_Y ^ uint64_t(level);
					uint64_t z_term = uint64_t(lo[2]) * LOOSE_GRID_HASH_Z;
					for (int64_t z = lo[2]; z <= hi[2]; z++, z_term += LOOSE_GRID_HASH_Z) {
						const uint32_t c = _cell_probe(_loose_grid_cell_mix(column ^ z_term), level, x, y, z);
						if (c == NONE)
							continue;
						if (p_fat_boxes && !_loose_grid_meet(p_box, cells[c].bounds))
							continue;
						const uint32_t head = cells[c].head;
						if (head_count == sizeof(heads) / sizeof(heads[0])) {
							for (uint32_t slot = head; slot != NONE; slot = cell_links[slot].next)
								p_visit(slot);
							continue;
						}
						__builtin_prefetch(&fat_boxes[head]);
						__builtin_prefetch(&cell_links[head]);
						heads[head_count++] = head;
					}
				}
			}
			for (uint32_t i = 0; i < head_count; i++) {
				for (uint32_t slot = heads[i]; slot != NONE; slot = cell_links[slot].next)
					p_visit(slot);
			}
		}
	}
}

void BroadPhaseLooseGrid::_set_overlap(uint32_t p_pair, bool p_overlap) {
	Pair &pair = pairs[p_pair];
	Element &a = elements[pair.a];
	Element &b = elements[pair.b];
	if (p_overlap) {
		pair.data = pair_callback ? pair_callback(a.object, a.subindex, b.object, b.subindex, pair_userdata) : nullptr;
		overlap_count++;
		link_store[a.link_first + pair.index_a].other |= LINK_OVERLAP;
		link_store[b.link_first + pair.index_b].other |= LINK_OVERLAP;
	} else {
		if (unpair_callback)
			unpair_callback(a.object, a.subindex, b.object, b.subindex, pair.data, unpair_userdata);
		pair.data = nullptr;
		overlap_count--;
		link_store[a.link_first + pair.index_a].other &= ~LINK_OVERLAP;
		link_store[b.link_first + pair.index_b].other &= ~LINK_OVERLAP;
	}
}

// Appends a link, moving the element's links to a block of the next class
// when its block is full; returns the link's index.
uint32_t BroadPhaseLooseGrid::_link_push(uint32_t p_slot, const Link &p_link) {
	Element &e = elements[p_slot];
	const uint32_t capacity = e.link_class < 0 ? 0 : uint32_t(LINK_BASE) << e.link_class;
	if (e.link_count == capacity) {
		const int size_class = e.link_class + 1;
		CHECK_COND_V(size_class >= LINK_CLASSES, NONE);
		uint32_t first;
		if (free_link_blocks[size_class].empty()) {
			first = uint32_t(link_store.size());
			link_store.resize(link_store.size() + (size_t(LINK_BASE) << size_class));
		} else {
			first = free_link_blocks[size_class].back();
			free_link_blocks[size_class].pop_back();
		}
		for (uint32_t i = 0; i < e.link_count; i++)
			link_store[first + i] = link_store[e.link_first + i];
		if (e.link_class >= 0)
			free_link_blocks[e.link_class].push_back(e.link_first);
		e.link_first = first;
		e.link_class = size_class;
	}
	link_store[e.link_first + e.link_count] = p_link;
	return e.link_count++;
}

// Takes a link out of an element's links, keeping the order of the rest.
void BroadPhaseLooseGrid::_link_erase(uint32_t p_slot, uint32_t p_index) {
	Element &e = elements[p_slot];
	Link *links = _links(p_slot);
	e.link_count--;
	for (uint32_t i = p_index; i < e.link_count; i++) {
		links[i] = links[i + 1];
		Pair &moved = pairs[links[i].pair];
		if (moved.a == p_slot)
			moved.index_a = i;
		else
			moved.index_b = i;
	}
}

void BroadPhaseLooseGrid::_links_release(uint32_t p_slot) {
	Element &e = elements[p_slot];
	if (e.link_class >= 0)
		free_link_blocks[e.link_class].push_back(e.link_first);
	e.link_first = e.link_count = 0;
	e.link_class = -1;
}

void BroadPhaseLooseGrid::_pair_free(uint32_t p_pair) {
	pairs[p_pair] = Pair();
	free_pairs.push_back(p_pair);
}

void BroadPhaseLooseGrid::_link_new(uint32_t p_a, uint32_t p_b) {
	uint32_t number;
	if (free_pairs.empty()) {
		number = uint32_t(pairs.size());
		pairs.push_back(Pair());
	} else {
		number = free_pairs.back();
		free_pairs.pop_back();
	}
	// The later created element is the callbacks' first, whichever found
	// the other.
	const bool swap = elements[p_a].id < elements[p_b].id;
	const uint32_t a = swap ? p_b : p_a;
	const uint32_t b = swap ? p_a : p_b;
	const uint32_t index_found = _link_push(p_a, { p_b, number });
	const uint32_t index_other = _link_push(p_b, { p_a, number });
	Pair &pair = pairs[number];
	pair.a = a;
	pair.b = b;
	pair.data = nullptr;
	pair.index_a = swap ? index_other : index_found;
	pair.index_b = swap ? index_found : index_other;
}

// After the element's fat box was made again: the links whose fat boxes
// parted go (their pairs, if overlapping, end first), in order, and the
// grid gives the new neighbours.
void BroadPhaseLooseGrid::_refresh(uint32_t p_slot) {
	Element &e = elements[p_slot];
	const Box fat = fat_boxes[p_slot];
	stamp++;
	stamps[p_slot] = stamp;
	uint32_t kept = 0;
	for (uint32_t r = 0; r < e.link_count; r++) {
		const Link link = _links(p_slot)[r];
		const uint32_t other = link.other & LINK_SLOT;
		if (_loose_grid_meet(fat, fat_boxes[other])) {
			stamps[other] = stamp;
			// The record names the link's place, which changes only
			// once a link before it went.
			if (kept != r) {
				Pair &pair = pairs[link.pair];
				if (pair.a == p_slot)
					pair.index_a = kept;
				else
					pair.index_b = kept;
				_links(p_slot)[kept] = link;
			}
			kept++;
			continue;
		}
		if (link.other & LINK_OVERLAP) {
			// Reached through the record, so both flags clear: the link
			// is still at r on this side.
			Pair &pair = pairs[link.pair];
			if (pair.a == p_slot)
				pair.index_a = r;
			else
				pair.index_b = r;
			_set_overlap(link.pair, false);
		}
		const Pair &pair = pairs[link.pair];
		_link_erase(other, pair.a == other ? pair.index_a : pair.index_b);
		_pair_free(link.pair);
	}
	e.link_count = kept;

	CollisionObjectSW *object = e.object;
	const bool is_static = e.is_static;
	// The boxes first: most of the cells' elements are too far, and their
	// records need not be read.
	_query<true>(fat, [&](uint32_t p_other) {
		if (!_loose_grid_meet(fat, fat_boxes[p_other]) || stamps[p_other] == stamp)
			return;
		stamps[p_other] = stamp;
		const Element &o = elements[p_other];
		if (o.object == object || (is_static && o.is_static))
			return;
		scratch.push_back(p_other);
	});
	// Made after the walk, which reads the links' arrays through the
	// elements, in an order of the scene rather than of the hash table:
	// by the partner's centre in regions four times the element's longest
	// side (z, then y, then x), each region in the order the partners were
	// created. The space solves a body's contacts in the order they were
	// made, and a pile settles better with neighbours taken region by
	// region than in the table's order.
	const Box &box = boxes[p_slot];
	float longest = 0;
	for (int i = 0; i < 3; i++)
		longest = MAX(longest, box.max[i] - box.min[i]);
	const float region = 4 * longest;
	std::sort(scratch.begin(), scratch.end(), [&](uint32_t p_a, uint32_t p_b) {
		const Box &a = boxes[p_a];
		const Box &b = boxes[p_b];
		for (int i = 2; i >= 0; i--) {
			const float ra = _loose_grid_floor((a.min[i] + a.max[i]) * 0.5f / region);
			const float rb = _loose_grid_floor((b.min[i] + b.max[i]) * 0.5f / region);
			if (ra != rb)
				return ra < rb;
		}
		return elements[p_a].id < elements[p_b].id;
	});
	for (uint32_t other : scratch)
		_link_new(p_slot, other);
	scratch.clear();
}

// The overlap of the element's box with each neighbour's, in link order.
void BroadPhaseLooseGrid::_check(uint32_t p_slot) {
	const Box box = boxes[p_slot];
	const Link *links = _links(p_slot);
	const uint32_t count = elements[p_slot].link_count;
	for (uint32_t i = 0; i < count; i++) {
		const Link link = links[i];
		const bool overlap = _loose_grid_overlap(box, boxes[link.other & LINK_SLOT]);
		if (overlap != ((link.other & LINK_OVERLAP) != 0))
			_set_overlap(link.pair, overlap);
	}
}

// Every link goes, in order, ending its pair first if it overlaps.
void BroadPhaseLooseGrid::_unplace(uint32_t p_slot) {
	for (uint32_t i = 0; i < elements[p_slot].link_count; i++) {
		const Link link = _links(p_slot)[i];
		if (link.other & LINK_OVERLAP)
			_set_overlap(link.pair, false);
		const uint32_t other = link.other & LINK_SLOT;
		const Pair &pair = pairs[link.pair];
		_link_erase(other, pair.a == other ? pair.index_a : pair.index_b);
		_pair_free(link.pair);
	}
	elements[p_slot].link_count = 0;
}

void BroadPhaseLooseGrid::_place(uint32_t p_slot) {
	_set_fat_box(p_slot, nullptr);
	_cell_add(p_slot);
	elements[p_slot].placed = true;
	_refresh(p_slot);
	_check(p_slot);
}

BroadPhaseSW::ID BroadPhaseLooseGrid::create(CollisionObjectSW *p_object, int p_subindex) {
	uint32_t slot;
	if (free_slots.empty()) {
		slot = uint32_t(elements.size());
		CHECK_COND_V(slot > LINK_SLOT, 0);
		elements.emplace_back();
		boxes.push_back(Box());
		fat_boxes.push_back(Box());
		stamps.push_back(0);
		cell_links.push_back(CellLink());
	} else {
		slot = free_slots.back();
		free_slots.pop_back();
	}
	const ID id = ++last_id;
	Element &e = elements[slot];
	e.object = p_object;
	e.id = id;
	e.subindex = p_subindex;
	e.is_static = true;
	e.placed = false;
	stamps[slot] = 0;
	_id_insert(id, slot);
	return id;
}

void BroadPhaseLooseGrid::move(ID p_id, const AABB &p_aabb) {
	if (!_box_fits(p_aabb))
		return;
	const uint32_t slot = _find(p_id);
	Element *found = slot == NONE ? nullptr : &elements[slot];
	CHECK_COND(!found);
	const bool surface = _loose_grid_has_surface(p_aabb);
	if (!surface) {
		if (found->placed) {
			_unplace(slot);
			_cell_remove(slot);
			found->placed = false;
		}
		return;
	}
	Box &box = boxes[slot];
	float moved[3];
	for (int i = 0; i < 3; i++) {
		const float min = p_aabb.pos[i];
		moved[i] = min - box.min[i];
		box.min[i] = min;
		box.max[i] = p_aabb.pos[i] + p_aabb.size[i];
	}
	if (!found->placed) {
		_place(slot);
		return;
	}
	const Box &fat = fat_boxes[slot];
	const bool inside = fat.min[0] <= box.min[0] && box.max[0] <= fat.max[0] && fat.min[1] <= box.min[1] && box.max[1] <= fat.max[1] && fat.min[2] <= box.min[2] && box.max[2] <= fat.max[2];
	if (!inside) {
		const int level = found->level;
		const int64_t cell[3] = { found->cell[0], found->cell[1], found->cell[2] };
		_set_fat_box(slot, moved);
		if (found->level != level || found->cell[0] != cell[0] || found->cell[1] != cell[1] || found->cell[2] != cell[2]) {
			const int new_level = found->level;
			const int64_t new_cell[3] = { found->cell[0], found->cell[1], found->cell[2] };
			found->level = level;
			found->cell[0] = cell[0];
			found->cell[1] = cell[1];
			found->cell[2] = cell[2];
			_cell_remove(slot);
			found->level = new_level;
			found->cell[0] = new_cell[0];
			found->cell[1] = new_cell[1];
			found->cell[2] = new_cell[2];
			_cell_add(slot);
		} else {
			_cell_bound(_cell_find(level, cell[0], cell[1], cell[2]));
		}
		_refresh(slot);
	}
	_check(slot);
}

void BroadPhaseLooseGrid::set_static(ID p_id, bool p_static) {
	CollisionObjectSW *it = _object_of(p_id);
	CHECK_COND(!it);
	const uint32_t slot = _find(p_id);
	Element &e = elements[slot];
	if (e.is_static == p_static)
		return;
	if (e.placed)
		_unplace(slot);
	e.is_static = p_static;
	if (e.placed) {
		_refresh(slot);
		_check(slot);
	}
}

void BroadPhaseLooseGrid::remove(ID p_id) {
	const uint32_t slot = _find(p_id);
	const Element *E = slot == NONE ? nullptr : &elements[slot];
	CHECK_COND(!E);
	if (E->placed) {
		_unplace(slot);
		_cell_remove(slot);
	}
	_id_erase(p_id);
	_links_release(slot);
	elements[slot] = Element();
	free_slots.push_back(slot);
}

CollisionObjectSW *BroadPhaseLooseGrid::_object_of(ID p_id) const {
	const uint32_t slot = _find(p_id);
	const Element *E = slot == NONE ? nullptr : &elements[slot];
	CHECK_COND_V(!E, __null);
	return E->object;
}

CollisionObjectSW *BroadPhaseLooseGrid::get_object(ID p_id) const {
	CollisionObjectSW *it = _object_of(p_id);
	CHECK_COND_V(!it, __null);
	return it;
}

bool BroadPhaseLooseGrid::_is_pairable(ID p_id) const {
	const uint32_t slot = _find(p_id);
	const Element *E = slot == NONE ? nullptr : &elements[slot];
	CHECK_COND_V(!E, false);
	return !E->is_static;
}

bool BroadPhaseLooseGrid::is_static(ID p_id) const {
	return !_is_pairable(p_id);
}

int BroadPhaseLooseGrid::get_subindex(ID p_id) const {
	const uint32_t slot = _find(p_id);
	const Element *E = slot == NONE ? nullptr : &elements[slot];
	CHECK_COND_V(!E, -1);
	return E->subindex;
}

// The placed elements that p_test picks among those whose boxes may meet
// p_bounds, each once, in slot order, at most p_max_results of them.
template <class T>
int BroadPhaseLooseGrid::_cull(const AABB &p_bounds, const T &p_test, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	if (p_max_results <= 0 || (level_bits[0] == 0 && level_bits[1] == 0))
		return 0;
	Box bounds;
	for (int i = 0; i < 3; i++) {
		bounds.min[i] = p_bounds.pos[i];
		bounds.max[i] = p_bounds.pos[i] + p_bounds.size[i];
	}
	stamp++;
	_query<false>(bounds, [&](uint32_t p_slot) {
		if (stamps[p_slot] == stamp)
			return;
		stamps[p_slot] = stamp;
		if (p_test(boxes[p_slot]))
			scratch.push_back(p_slot);
	});
	std::sort(scratch.begin(), scratch.end());
	int count = 0;
	for (uint32_t slot : scratch) {
		if (count >= p_max_results)
			break;
		if (p_result_indices)
			p_result_indices[count] = elements[slot].subindex;
		p_results[count++] = elements[slot].object;
	}
	scratch.clear();
	return count;
}

int BroadPhaseLooseGrid::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	AABB bounds(p_from, Vector3());
	bounds.expand_to(p_to);
	return _cull(
	    bounds, [&](const Box &p_box) {
		    AABB box(Vector3(p_box.min[0], p_box.min[1], p_box.min[2]), Vector3(p_box.max[0] - p_box.min[0], p_box.max[1] - p_box.min[1], p_box.max[2] - p_box.min[2]));
		    return box.intersects_segment(p_from, p_to);
	    },
	    p_results, p_max_results, p_result_indices);
}

int BroadPhaseLooseGrid::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	Box query;
	for (int i = 0; i < 3; i++) {
		query.min[i] = p_aabb.pos[i];
		query.max[i] = p_aabb.pos[i] + p_aabb.size[i];
	}
	return _cull(
	    p_aabb, [&](const Box &p_box) { return _loose_grid_overlap(query, p_box); }, p_results, p_max_results, p_result_indices);
}

void BroadPhaseLooseGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhaseLooseGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

bool BroadPhaseLooseGrid::check_consistency() const {
	int overlapping = 0;
	uint32_t live_links = 0, placed = 0;
	for (uint32_t s = 0; s < elements.size(); s++) {
		const Element &e = elements[s];
		if (!e.id) {
			if (e.link_count || e.link_class >= 0 || e.placed)
				return false;
			continue;
		}
		if (_find(e.id) != s)
			return false;
		if (!e.placed) {
			if (e.link_count)
				return false;
			continue;
		}
		placed++;
		const Box &b = boxes[s];
		const Box &f = fat_boxes[s];
		for (int i = 0; i < 3; i++) {
			if (!(f.min[i] <= b.min[i] && b.max[i] <= f.max[i]))
				return false;
		}
		// In the cell its fat box's centre gives, and listed there.
		const uint32_t c = _cell_find(e.level, e.cell[0], e.cell[1], e.cell[2]);
		if (c == NONE)
			return false;
		bool listed = false;
		for (uint32_t k = cells[c].head; k != NONE; k = cell_links[k].next)
			listed = listed || k == s;
		const Box &bounds = cells[c].bounds;
		for (int i = 0; i < 3; i++) {
			if (!(bounds.min[i] <= f.min[i] && f.max[i] <= bounds.max[i]))
				return false;
		}
		if (!listed || level_members[e.level].size() <= e.level_index || level_members[e.level][e.level_index] != s)
			return false;
		const double edge = std::ldexp(1.0, e.level - LEVEL_BIAS);
		for (int i = 0; i < 3; i++) {
			if (e.cell[i] < level_cells[e.level][0][i] || e.cell[i] > level_cells[e.level][1][i])
				return false;
			const double half = (double(f.max[i]) - double(f.min[i])) * 0.5;
			if (2 * half > edge || half > level_half[e.level][i])
				return false;
			const double centre = (double(f.min[i]) + double(f.max[i])) * 0.5;
			if (_grid_coord(centre / edge) != e.cell[i])
				return false;
		}
		// Exactly the neighbours a scan of every fat box finds, once each,
		// each record naming this link.
		uint32_t neighbours = 0;
		for (uint32_t t = 0; t < elements.size(); t++) {
			const Element &o = elements[t];
			if (t == s || !o.id || !o.placed || o.object == e.object || (o.is_static && e.is_static))
				continue;
			neighbours += _loose_grid_meet(f, fat_boxes[t]);
		}
		if (neighbours != e.link_count || e.link_count > (e.link_class < 0 ? 0u : uint32_t(LINK_BASE) << e.link_class))
			return false;
		const Link *links = link_store.data() + e.link_first;
		for (uint32_t i = 0; i < e.link_count; i++) {
			const Link &link = links[i];
			const uint32_t other = link.other & LINK_SLOT;
			if (other >= elements.size() || !elements[other].placed || !_loose_grid_meet(f, fat_boxes[other]))
				return false;
			for (uint32_t j = 0; j < i; j++) {
				if ((links[j].other & LINK_SLOT) == other)
					return false;
			}
			if (link.pair >= pairs.size())
				return false;
			const Pair &pair = pairs[link.pair];
			if (!((pair.a == s && pair.b == other && pair.index_a == i) || (pair.b == s && pair.a == other && pair.index_b == i)))
				return false;
			const bool overlap = (link.other & LINK_OVERLAP) != 0;
			if (overlap != _loose_grid_overlap(b, boxes[other]))
				return false;
			overlapping += overlap;
			live_links++;
		}
	}
	uint32_t listed = 0;
	for (int level = 0; level < LEVELS; level++) {
		listed += uint32_t(level_members[level].size());
		if (((level_bits[level / 64] >> (level % 64)) & 1) != !level_members[level].empty())
			return false;
	}
	uint32_t free_records = 0;
	for (const Pair &pair : pairs)
		free_records += pair.a == NONE;
	return listed == placed && overlapping % 2 == 0 && overlapping / 2 == overlap_count && free_records == free_pairs.size() &&
	       live_links == 2 * (pairs.size() - free_pairs.size());
}

BroadPhaseSW *BroadPhaseLooseGrid::_create() {
	return memnew(BroadPhaseLooseGrid);
}
