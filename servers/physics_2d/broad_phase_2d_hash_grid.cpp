#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = nullptr;

size_t BroadPhase2DHashGrid::PairList::lower_bound(ID p_id) const {
	auto less = [](const PairEntry &p_entry, ID p_key) { return p_entry.partner_id < p_key; };
	return std::lower_bound(entries.begin(), entries.end(), p_id, less) - entries.begin();
}

int BroadPhase2DHashGrid::PairList::find(const Element *p_partner) const {
	size_t i = lower_bound(p_partner->self);
	return (i < entries.size() && entries[i].partner == p_partner) ? int(i) : -1;
}

void BroadPhase2DHashGrid::PairList::reserve_neighbours() {
	// Room for the neighbours of a body in a pile with the gaps they leave
	// (up to live * 2 + 8 before they go): the list then seldom grows, and a
	// pile that settles allocates nothing.
	if (entries.capacity() < 32) {
		entries.reserve(32);
		hot.reserve(32);
	}
}

void BroadPhase2DHashGrid::PairList::insert(Element *p_partner) {
	if (entries.capacity() == 0)
		reserve_neighbours();
	// A full array with gaps drops them rather than grow (entries arrive
	// only between the walks of a move).
	if (entries.size() == entries.capacity() && size_t(live) < entries.size())
		drop_gaps();
	size_t i = lower_bound(p_partner->self);
	PairEntry entry{ p_partner, nullptr, p_partner->self };
	uint32_t word = p_partner->slot;
	live++;
	// A gap at the entry's place (the first entry of an id not below its
	// own) or just before it keeps the order.
	if (i < entries.size() && !entries[i].partner) {
		entries[i] = entry;
		hot[i] = word;
		return;
	}
	if (i > 0 && !entries[i - 1].partner) {
		entries[i - 1] = entry;
		hot[i - 1] = word;
		return;
	}
	if (entries.size() == entries.capacity() && entries.size() >= 64) {
		// A list this long is a floor's or a wall's, which gains partners
		// for as long as a pile forms: four times the room, so that it
		// reaches its size in a few growths early in the pile's life.
		entries.reserve(entries.size() * 4);
		hot.reserve(entries.size() * 4);
	}
	entries.insert(entries.begin() + i, entry);
	hot.insert(hot.begin() + i, word);
}

void BroadPhase2DHashGrid::PairList::erase_at(int p_index) {
	entries[p_index].partner = nullptr;
	entries[p_index].ud = nullptr;
	hot[p_index] = GAP_SLOT;
	live--;
	while (!entries.empty() && !entries.back().partner) {
		entries.pop_back();
		hot.pop_back();
	}
}

void BroadPhase2DHashGrid::PairList::erase(const Element *p_partner) {
	int i = find(p_partner);
	if (i >= 0) {
		erase_at(i);
		compact_if_sparse();
	}
}

void BroadPhase2DHashGrid::PairList::compact_if_sparse() {
	if (entries.size() > size_t(live) * 2 + 8)
		drop_gaps();
}

void BroadPhase2DHashGrid::PairList::drop_gaps() {
	size_t to = 0;
	for (size_t from = 0; from < entries.size(); from++) {
		if (entries[from].partner) {
			entries[to] = entries[from];
			hot[to] = hot[from];
			to++;
		}
	}
	entries.resize(to);
	hot.resize(to);
}

size_t BroadPhase2DHashGrid::ElementSet::lower_bound(ID p_id) const {
	auto less = [](const BinEntry &p_entry, ID p_key) { return p_entry.id < p_key; };
	return std::lower_bound(entries.begin(), entries.end(), p_id, less) - entries.begin();
}

bool BroadPhase2DHashGrid::ElementSet::has(const Element *p_element) const {
	size_t i = lower_bound(p_element->self);
	return i < entries.size() && entries[i].element == p_element;
}

void BroadPhase2DHashGrid::ElementSet::insert(Element *p_element) {
	size_t i = lower_bound(p_element->self);
	BinEntry entry{ p_element, p_element->owner, p_element->self, p_element->slot };
	live++;
	// A gap at the element's place (the first entry of an id not below its
	// own) or just before it keeps the order.
	if (i < entries.size() && !entries[i].element) {
		entries[i] = entry;
		return;
	}
	if (i > 0 && !entries[i - 1].element) {
		entries[i - 1] = entry;
		return;
	}
	entries.insert(entries.begin() + i, entry);
}

void BroadPhase2DHashGrid::ElementSet::erase(const Element *p_element) {
	size_t i = lower_bound(p_element->self);
	if (i >= entries.size() || entries[i].element != p_element)
		return;
	entries[i].element = nullptr;
	entries[i].owner = nullptr;
	live--;
	if (live == 0) {
		entries.clear();
		return;
	}
	while (!entries.back().element)
		entries.pop_back();
	if (entries.size() > size_t(live) * 2 + 8) {
		entries.erase(std::remove_if(entries.begin(), entries.end(), [](const BinEntry &p_entry) { return !p_entry.element; }), entries.end());
	}
}

int BroadPhase2DHashGrid::BinArrays::class_of(size_t p_bytes) {
	int k = 5; // 32 bytes, room for the free list's link
	while ((size_t(1) << k) < p_bytes)
		k++;
	return k;
}

void *BroadPhase2DHashGrid::BinArrays::take(size_t p_bytes) {
	// Out of memory is std::vector's own answer, as with its own allocator.
	int k = class_of(p_bytes);
	if (k >= CLASSES)
		throw std::bad_alloc();
	if (free_head[k]) {
		void *block = free_head[k];
		free_head[k] = *static_cast<void **>(block);
		return block;
	}
	size_t size = size_t(1) << k;
	if (left < size) {
		// What is left of the slab is too small for the block: it stays
		// unused (less than half of all the slabs, as each doubles them).
		if (ahead && ahead_bytes >= size) {
			cursor = ahead;
			left = ahead_bytes;
			ahead = nullptr;
			ahead_bytes = 0;
		} else {
			size_t slab = MAX(MAX(made, size_t(64) << 10), size);
			unsigned char *bytes = static_cast<unsigned char *>(memalloc(slab));
			if (!bytes)
				throw std::bad_alloc();
			slabs.push_back(bytes);
			made += slab;
			cursor = bytes;
			left = slab;
		}
	}
	void *block = cursor;
	cursor += size;
	left -= size;
	return block;
}

void BroadPhase2DHashGrid::BinArrays::reserve(size_t p_bytes) {
	if (made >= p_bytes || ahead)
		return;
	// At least as large as every slab before together, as take's own.
	size_t slab = MAX(p_bytes - made, MAX(made, size_t(64) << 10));
	unsigned char *bytes = static_cast<unsigned char *>(memalloc(slab));
	if (!bytes)
		return; // the slabs grow as the blocks are taken
	slabs.push_back(bytes);
	made += slab;
	ahead = bytes;
	ahead_bytes = slab;
}

void BroadPhase2DHashGrid::BinArrays::give(void *p_block, size_t p_bytes) {
	int k = class_of(p_bytes);
	*static_cast<void **>(p_block) = free_head[k];
	free_head[k] = p_block;
}

BroadPhase2DHashGrid::BinArrays::~BinArrays() {
	for (void *slab : slabs)
		memfree(slab);
}

// Thomas Wang's 64-bit to 32-bit integer hash of the cell key (y in the high half).
static inline uint32_t _bp2d_cell_hash(int32_t p_x, int32_t p_y) {
	uint64_t k = (uint64_t(uint32_t(p_y)) << 32) | uint64_t(uint32_t(p_x));
	k = (~k) + (k << 18);
	k = k ^ (k >> 31);
	k = k * 21;
	k = k ^ (k >> 11);
	k = k + (k << 6);
	k = k ^ (k >> 22);
	return uint32_t(k);
}

static inline bool _bp2d_finite(const Rect2 &p_r) {
	return std::isfinite(p_r.pos.x) && std::isfinite(p_r.pos.y) && std::isfinite(p_r.size.x) && std::isfinite(p_r.size.y);
}

// Strict overlap: rectangles that only touch do not overlap.
static inline bool _bp2d_overlap(const Rect2 &a, const Rect2 &b) {
	return !(a.pos.x >= b.pos.x + b.size.x || b.pos.x >= a.pos.x + a.size.x || a.pos.y >= b.pos.y + b.size.y || b.pos.y >= a.pos.y + a.size.y);
}

// Fat boxes meet when they overlap or touch.
static inline bool _bp2d_fat_meet(const BroadPhase2DHashGrid::SlotBounds &a, const BroadPhase2DHashGrid::SlotBounds &b) {
	return !(a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y || b.max_y < a.min_y);
}

// The cell of a coordinate already divided by the cell size. Cell
// coordinates are kept well inside int32 so that +1 never overflows.
// Inside the range the floor is the truncation, less one for a negative
// coordinate with a fraction (a float past 2^23 has none).
static inline int32_t _bp2d_cell_of_scaled(real_t p_v) {
	if (!(p_v >= -1073741824.0f))
		return -1073741824;
	if (p_v >= 1073741824.0f)
		return 1073741823;
	int32_t c = int32_t(p_v);
	return c - int32_t(real_t(c) > p_v);
}

static inline int32_t _bp2d_cell(real_t p_v, real_t p_cs) {
	return _bp2d_cell_of_scaled(float(p_v / p_cs));
}

_FORCE_INLINE_ bool BroadPhase2DHashGrid::_is_in_grid(const Rect2 &p_rect) {
	return p_rect != Rect2() && _bp2d_finite(p_rect);
}

void BroadPhase2DHashGrid::Grid::set_cell_size(int p_size) {
	cell_size = p_size;
	cell_scale = (p_size & (p_size - 1)) == 0 ? 1.0f / real_t(p_size) : 0;
}

BroadPhase2DHashGrid::CellRange BroadPhase2DHashGrid::Grid::cells_of(real_t p_min_x, real_t p_min_y, real_t p_max_x, real_t p_max_y) const {
	CellRange r;
	if (cell_scale != 0) {
		// A power of two divides exactly as it scales: the same cells as
		// below, without four divisions on every move.
		r.fx = _bp2d_cell_of_scaled(p_min_x * cell_scale);
		r.fy = _bp2d_cell_of_scaled(p_min_y * cell_scale);
		r.tx = _bp2d_cell_of_scaled(p_max_x * cell_scale);
		r.ty = _bp2d_cell_of_scaled(p_max_y * cell_scale);
		return r;
	}
	real_t cs = real_t(cell_size);
	r.fx = _bp2d_cell(p_min_x, cs);
	r.fy = _bp2d_cell(p_min_y, cs);
	r.tx = _bp2d_cell(p_max_x, cs);
	r.ty = _bp2d_cell(p_max_y, cs);
	return r;
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::Grid::find_bin(int32_t p_x, int32_t p_y, uint32_t &r_idx) const {
	r_idx = _bp2d_cell_hash(p_x, p_y) % table_size;
	PosBin *pb = table[r_idx];
	while (pb && (pb->x != p_x || pb->y != p_y))
		pb = pb->next;
	return pb;
}

void BroadPhase2DHashGrid::_set_bounds(Element &p_elem, const Rect2 &p_aabb) {
	p_elem.aabb = p_aabb;
	SlotBounds &b = slot_bounds[p_elem.slot];
	b.min_x = p_aabb.pos.x;
	b.min_y = p_aabb.pos.y;
	b.max_x = p_aabb.pos.x + p_aabb.size.x;
	b.max_y = p_aabb.pos.y + p_aabb.size.y;
}

bool BroadPhase2DHashGrid::_can_pair(const Element *p_a, const Element *p_b) const {
	return p_a != p_b && p_a->owner != p_b->owner && !(p_a->_static && p_b->_static);
}

// The fat box of p_aabb: an eighth of the larger side around it, and four
// times the last move (from p_old) more ahead, so that a body falling or
// sliding keeps its box for a few steps. Static and large elements keep
// their bounds: they move seldom, and a large element's neighbours are
// everyone.
BroadPhase2DHashGrid::SlotBounds BroadPhase2DHashGrid::_fat_box(bool p_still, const Rect2 &p_aabb, const Rect2 &p_old) {
	SlotBounds f{ p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y };
	if (p_still)
		return f;
	real_t m = 0.125f * MAX(p_aabb.size.x, p_aabb.size.y);
	real_t dx = 4 * (p_aabb.pos.x - p_old.pos.x), dy = 4 * (p_aabb.pos.y - p_old.pos.y);
	f.min_x -= m - MIN(dx, real_t(0));
	f.min_y -= m - MIN(dy, real_t(0));
	f.max_x += m + MAX(dx, real_t(0));
	f.max_y += m + MAX(dy, real_t(0));
	return f;
}

// Whether the element may keep its fat box for p_aabb: the box holds the
// bounds, and is not grown past its margin and four times the move by more
// than four margins (a fast move that has ended gives its stretch back).
_FORCE_INLINE_ bool BroadPhase2DHashGrid::_fat_still_fits(const Element &p_elem, const Rect2 &p_aabb) const {
	const SlotBounds &f = fat_bounds[p_elem.slot];
	real_t x1 = p_aabb.pos.x + p_aabb.size.x, y1 = p_aabb.pos.y + p_aabb.size.y;
	if (!(p_aabb.pos.x >= f.min_x && p_aabb.pos.y >= f.min_y && x1 <= f.max_x && y1 <= f.max_y))
		return false;
	if (p_elem._static || p_elem.large)
		return true;
	real_t m = 0.125f * MAX(p_aabb.size.x, p_aabb.size.y);
	real_t dx = std::fabs(p_aabb.pos.x - p_elem.aabb.pos.x), dy = std::fabs(p_aabb.pos.y - p_elem.aabb.pos.y);
	return f.max_x - f.min_x <= p_aabb.size.x + 6 * m + 4 * dx && f.max_y - f.min_y <= p_aabb.size.y + 6 * m + 4 * dy;
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_new_bin() {
	if (!free_bins) {
		PosBin *pb = memnew(PosBin(&bin_arrays));
		pb->object_set.entries.reserve(8); // a few bodies at once, made with the bin
		return pb;
	}
	PosBin *pb = free_bins;
	free_bins = pb->next;
	// Both sets are empty (a bin is freed only then); the rest starts anew.
	pb->x = pb->y = 0;
	pb->sole_owner = nullptr;
	pb->mixed = false;
	pb->next = nullptr;
	return pb;
}

void BroadPhase2DHashGrid::_free_bin(PosBin *p_bin) {
	p_bin->next = free_bins;
	free_bins = p_bin;
}

// Puts the element into the cells of p_cells that p_keep does not hold
// (it is in those already).
void BroadPhase2DHashGrid::_enter_cells(Grid &p_grid, Element *p_elem, const CellRange &p_cells, const CellRange &p_keep, bool p_near) {
	for (int64_t i = p_cells.fx; i <= p_cells.last_x(); i++) {
		for (int64_t j = p_cells.fy; j <= p_cells.ty; j++) {
			if (p_keep.has(int32_t(i), int32_t(j)))
				continue;
			uint32_t idx;
			PosBin *pb = p_grid.find_bin(int32_t(i), int32_t(j), idx);
			if (!pb) {
				pb = _new_bin();
				pb->x = int32_t(i);
				pb->y = int32_t(j);
				pb->next = p_grid.table[idx];
				p_grid.table[idx] = pb;
			}
			(p_elem->_static ? pb->static_object_set : pb->object_set).insert(p_elem);
			if (p_near && !pb->mixed) {
				if (!pb->sole_owner)
					pb->sole_owner = p_elem->owner;
				else if (pb->sole_owner != p_elem->owner)
					pb->mixed = true;
			}
		}
	}
}

// Takes the element out of the cells of p_cells that p_keep does not hold.
void BroadPhase2DHashGrid::_exit_cells(Grid &p_grid, Element *p_elem, const CellRange &p_cells, const CellRange &p_keep) {
	for (int64_t i = p_cells.fx; i <= p_cells.last_x(); i++) {
		for (int64_t j = p_cells.fy; j <= p_cells.ty; j++) {
			if (p_keep.has(int32_t(i), int32_t(j)))
				continue;
			uint32_t idx;
			PosBin *pb = p_grid.find_bin(int32_t(i), int32_t(j), idx);
			CHECK_CONTINUE(!pb);
			(p_elem->_static ? pb->static_object_set : pb->object_set).erase(p_elem);
			if (pb->object_set.empty() && pb->static_object_set.empty()) {
				if (p_grid.table[idx] == pb) {
					p_grid.table[idx] = pb->next;
				} else {
					PosBin *px = p_grid.table[idx];
					while (px && px->next != pb)
						px = px->next;
					CHECK_CONTINUE(!px);
					px->next = pb->next;
				}
				_free_bin(pb);
			}
		}
	}
}

// Every element that may pair with p_elem and whose fat box meets p_fat
// (the fat box p_elem is about to take), into near_found, each once.
void BroadPhase2DHashGrid::_find_near(Element *p_elem, const SlotBounds &p_fat, const CellRange &p_cells, bool p_large) {
	near_found.clear();
	near_pass++;
	uint64_t *stamps = near_stamps.data();
	const SlotBounds *fats = fat_bounds.data();
	// Judged from the dense arrays: the element is read only once taken.
	// The element itself is skipped by its slot, and two static elements
	// never meet here (a static one looks at no static set).
	auto consider = [&](Element *o, CollisionObject2DSW *p_owner, uint32_t p_slot) {
		if (stamps[p_slot] == near_pass)
			return;
		stamps[p_slot] = near_pass;
		if (p_slot != p_elem->slot && p_owner != p_elem->owner && _bp2d_fat_meet(p_fat, fats[p_slot]))
			near_found.push_back(o);
	};
	if (p_large) {
		for (Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
			Element *o = &E->get();
			if (_is_in_grid(o->aabb) && !(o->_static && p_elem->_static))
				consider(o, o->owner, o->slot);
		}
		return;
	}
	for (int64_t i = p_cells.fx; i <= p_cells.last_x(); i++) {
		for (int64_t j = p_cells.fy; j <= p_cells.ty; j++) {
			uint32_t idx;
			PosBin *pb = near_grid.find_bin(int32_t(i), int32_t(j), idx);
			if (!pb || (!pb->mixed && pb->sole_owner == p_elem->owner))
				continue; // nothing there, or only its own object's elements
			for (const BinEntry &F : pb->object_set)
				consider(F.element, F.owner, F.slot);
			if (!p_elem->_static) {
				for (const BinEntry &F : pb->static_object_set)
					consider(F.element, F.owner, F.slot);
			}
		}
	}
	for (Element *o : near_large) {
		if (!(o->_static && p_elem->_static))
			consider(o, o->owner, o->slot);
	}
}

// The overlapping pairs of p_elem that lose their last shared cell when it
// takes the bounds p_aabb (in the grid or not, large or in p_cells), as
// the grid ends them: those with a large side first, in id order, as the
// virtual cell goes; then the others cell by cell as the element leaves its
// old cells (x, then y), in a cell the dynamic partners before the static
// ones, each by id. Called while the element still has its old bounds and
// cells.
void BroadPhase2DHashGrid::_unpair_lost(Element *p_elem, const Rect2 &p_aabb, bool p_in, bool p_large, const CellRange &p_cells) {
	PairList &list = p_elem->paired;
	exits.clear();
	auto end_pair = [&](Element *p_partner, int p_index, void *p_ud) {
		list.set_colliding(p_index, false);
		list.entries[p_index].ud = nullptr;
		int k = p_partner->paired.find(p_elem);
		p_partner->paired.set_colliding(k, false);
		p_partner->paired.entries[k].ud = nullptr;
		if (unpair_callback)
			unpair_callback(p_elem->owner, p_elem->subindex, p_partner->owner, p_partner->subindex, p_ud, unpair_userdata);
	};
	for (int i = 0; i < list.length(); i++) {
		if (!list.colliding(i))
			continue;
		Element *o = list.entries[i].partner;
		if (p_in && (p_large || o->large || p_cells.meets(o->cells)))
			continue; // still shares a cell
		if (p_elem->large || o->large) {
			end_pair(o, i, list.entries[i].ud);
			continue;
		}
		ExitEvent ev;
		ev.x = MIN(p_elem->cells.tx, o->cells.tx);
		ev.y = MIN(p_elem->cells.ty, o->cells.ty);
		ev._static = o->_static;
		ev.id = o->self;
		ev.partner = o;
		ev.ud = list.entries[i].ud;
		exits.push_back(ev);
	}
	if (exits.empty())
		return;
	std::sort(exits.begin(), exits.end(), [](const ExitEvent &a, const ExitEvent &b) {
		if (a.x != b.x)
			return a.x < b.x;
		if (a.y != b.y)
			return a.y < b.y;
		if (a._static != b._static)
			return !a._static;
		return a.id < b.id;
	});
	for (const ExitEvent &ev : exits)
		end_pair(ev.partner, list.find(ev.partner), ev.ud);
}

// The first entry from p_from on whose overlap flag disagrees with the
// strict overlap test of _bp2d_overlap (on the far corners), or p_count. No
// calls and no early outs inside: the loop keeps everything in registers
// and has one branch that is nearly always taken the same way. The four
// tests that part a from a partner's bounds b (a.min_x >= b.max_x,
// b.min_x >= a.max_x, a.min_y >= b.max_y, b.min_y >= a.max_y) are made at
// once, as { b.min_x, b.min_y, -b.max_x, -b.max_y } >= { a.max_x, a.max_y,
// -a.min_x, -a.min_y }: a negation is exact, and a NaN compares false
// either way.
static inline int _bp2d_next_change(const uint32_t *p_hot, int p_from, int p_count, const BroadPhase2DHashGrid::SlotBounds *p_bounds, const BroadPhase2DHashGrid::SlotBounds &p_a) {
	static_assert(sizeof(BroadPhase2DHashGrid::SlotBounds) == sizeof(_sw2d_lane), "a slot's bounds are four floats");
	const _sw2d_lane flip = { 1, 1, -1, -1 };
	const _sw2d_lane ends = _sw2d_lane{ p_a.max_x, p_a.max_y, p_a.min_x, p_a.min_y } * flip;
	for (int i = p_from; i < p_count; i++) {
		uint32_t h = p_hot[i];
		_sw2d_lane b;
		memcpy(&b, &p_bounds[h & BroadPhase2DHashGrid::SLOT_MASK], sizeof(b));
		uint32_t overlap = _sw2d_lane_mask(b * flip >= ends) == 0;
		if (overlap != (h >> 31))
			return i;
	}
	return p_count;
}

void BroadPhase2DHashGrid::_check_motion(Element *p_elem) {
	// The callbacks make and delete pair objects but never touch the grid,
	// so the arrays stay as they are during the walk. A gap's word never
	// disagrees with the overlap test.
	const SlotBounds a = slot_bounds[p_elem->slot];
	PairList &list = p_elem->paired;
	int count = list.length();
	for (int i = _bp2d_next_change(list.hot.data(), 0, count, slot_bounds.data(), a); i < count; i = _bp2d_next_change(list.hot.data(), i + 1, count, slot_bounds.data(), a)) {
		uint32_t &h = list.hot[i];
		bool overlap = (h & OVERLAP_BIT) == 0;
		PairEntry &P = list.entries[i];
		Element *partner = P.partner;
		h = (h & SLOT_MASK) | (overlap ? OVERLAP_BIT : 0);
		int k = partner->paired.find(p_elem);
		partner->paired.set_colliding(k, overlap);
		if (overlap) {
			void *ud = pair_callback ? pair_callback(p_elem->owner, p_elem->subindex, partner->owner, partner->subindex, pair_userdata) : nullptr;
			P.ud = ud;
			partner->paired.entries[k].ud = ud;
		} else {
			void *ud = P.ud;
			P.ud = nullptr;
			partner->paired.entries[k].ud = nullptr;
			if (unpair_callback)
				unpair_callback(p_elem->owner, p_elem->subindex, partner->owner, partner->subindex, ud, unpair_userdata);
		}
	}
}

BroadPhase2DSW::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex) {
	// A slot must fit beside the overlap flag in a near entry's word.
	CHECK_COND_V(free_slots.empty() && slot_bounds.size() > SLOT_MASK, 0);
	current++;
	Element &e = element_map.insert(current, Element())->get();
	e.self = current;
	e.owner = p_object;
	e.subindex = p_subindex;
	if (free_slots.empty()) {
		e.slot = uint32_t(slot_bounds.size());
		slot_bounds.push_back(SlotBounds());
		fat_bounds.push_back(SlotBounds());
		near_stamps.push_back(0);
	} else {
		e.slot = free_slots.back();
		free_slots.pop_back();
		slot_bounds[e.slot] = SlotBounds();
		fat_bounds[e.slot] = SlotBounds();
	}
	size_t page = current >> ID_PAGE_BITS;
	if (page >= id_pages.size())
		id_pages.resize(page + 1, nullptr);
	if (!id_pages[page])
		id_pages[page] = memnew(IdPage);
	id_pages[page]->at[current & ((1 << ID_PAGE_BITS) - 1)] = &e;
	id_pages[page]->live++;
	// The moves' scratch: room for a neighbourhood of every element up to
	// many times a dense pile's (about 30), made here rather than in a step.
	const size_t room = MIN(size_t(element_map.size()), size_t(256));
	if (near_found.capacity() < room) {
		const size_t grown = MIN(MAX(room, near_found.capacity() * 2), size_t(256));
		near_found.reserve(grown);
		exits.reserve(grown);
	}
	return current;
}

void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Element *E = _element(p_id);
	CHECK_COND(!E);
	Element &e = *E;
	// A rectangle with a NaN or infinite coordinate takes the element out of
	// the grid: it can overlap nothing meaningfully.
	Rect2 aabb = _bp2d_finite(p_aabb) ? p_aabb : Rect2();
	if (aabb == e.aabb)
		return;
	if (e.cells.count() && _is_in_grid(aabb)) {
		// Within the same cells and the fat box no pair begins or ends for
		// want of a shared cell, and the near list holds every partner the
		// new bounds can overlap: only the overlaps can change.
		CellRange to = grid.cells_of(aabb.pos.x, aabb.pos.y, aabb.pos.x + aabb.size.x, aabb.pos.y + aabb.size.y);
		if (to == e.cells && _fat_still_fits(e, aabb)) {
			_set_bounds(e, aabb);
			_check_motion(&e);
			return;
		}
	}
	_move_slow(e, aabb);
}

void BroadPhase2DHashGrid::_move_slow(Element &e, const Rect2 &p_aabb) {
	const bool old_in = _is_in_grid(e.aabb);
	const bool new_in = _is_in_grid(p_aabb);
	if (!e._static && old_in != new_in) {
		dynamic_in_grid += new_in ? 1 : -1;
		if (new_in)
			bin_arrays.reserve(size_t(dynamic_in_grid) * BIN_BYTES_PER_ELEMENT);
	}
	CellRange new_cells;
	bool new_large = false;
	if (new_in) {
		CellRange c = grid.cells_of(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y);
		new_large = c.count() > MAX_ELEMENT_CELLS;
		if (!new_large)
			new_cells = c;
	}

	// A new fat box: its neighbours join the near list before any event,
	// so that the motion check below sees every partner the new bounds can
	// overlap.
	const bool refat = !new_in || !old_in || e.large != new_large || !_fat_still_fits(e, p_aabb);
	SlotBounds fat;
	CellRange fat_cells;
	bool fat_large = false;
	if (new_in && refat) {
		if (!old_in && !e._static)
			e.paired.reserve_neighbours(); // before the steps, not in them
		fat = _fat_box(e._static || new_large, p_aabb, old_in ? e.aabb : p_aabb);
		CellRange c = near_grid.cells_of(fat.min_x, fat.min_y, fat.max_x, fat.max_y);
		fat_large = c.count() > MAX_ELEMENT_CELLS;
		if (!fat_large)
			fat_cells = c;
		_find_near(&e, fat, fat_cells, fat_large);
		for (Element *o : near_found) {
			if (e.paired.find(o) < 0) {
				e.paired.insert(o);
				o->paired.insert(&e);
			}
		}
	}

	// The pairs that lose their last shared cell, then the cells.
	if (old_in)
		_unpair_lost(&e, p_aabb, new_in, new_large, new_cells);
	if (old_in && !e.large)
		_exit_cells(grid, &e, e.cells, new_cells);
	if (new_in && !new_large)
		_enter_cells(grid, &e, new_cells, e.cells, false);
	if (new_large && !e.large)
		large_elements.insert(e.self, &e);
	if (e.large && !new_large)
		large_elements.erase(e.self);
	e.large = new_large;
	e.cells = new_cells;
	_set_bounds(e, p_aabb);

	// Every other change of overlap. Out of the grid every pair has ended
	// above (the zero bounds in the slot could still test as overlapping).
	if (new_in)
		_check_motion(&e);

	if (!refat)
		return;
	// The partners whose fat boxes no longer meet the new one leave the
	// near list (none of them overlaps now), and the element moves in the
	// near grid.
	PairList &list = e.paired;
	for (int i = 0; i < list.length(); i++) {
		Element *o = list.entries[i].partner;
		if (o && (!new_in || !_bp2d_fat_meet(fat, fat_bounds[o->slot]))) {
			list.erase_at(i);
			o->paired.erase(&e);
		}
	}
	list.compact_if_sparse();
	if (old_in && !e.near_large)
		_exit_cells(near_grid, &e, e.near_cells, fat_cells);
	if (new_in && !fat_large)
		_enter_cells(near_grid, &e, fat_cells, e.near_large ? CellRange() : e.near_cells, true);
	bool now_near_large = new_in && fat_large;
	if (now_near_large && !e.near_large) {
		e.near_large_index = int(near_large.size());
		near_large.push_back(&e);
	} else if (!now_near_large && e.near_large) {
		Element *last = near_large.back();
		near_large[e.near_large_index] = last;
		last->near_large_index = e.near_large_index;
		near_large.pop_back();
		e.near_large_index = -1;
	}
	e.near_large = now_near_large;
	e.near_cells = fat_cells;
	fat_bounds[e.slot] = new_in ? fat : SlotBounds();
}

void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Element *E = _element(p_id);
	CHECK_COND(!E);
	Element &e = *E;
	if (e._static == p_static)
		return;
	Rect2 aabb = e.aabb;
	if (_is_in_grid(aabb))
		move(p_id, Rect2()); // drops every pair, with unpair callbacks for the overlapping ones
	e._static = p_static;
	if (_is_in_grid(aabb))
		move(p_id, aabb);
}

void BroadPhase2DHashGrid::remove(ID p_id) {
	Element *E = _element(p_id);
	CHECK_COND(!E);
	if (_is_in_grid(E->aabb))
		move(p_id, Rect2());
	free_slots.push_back(E->slot);
	IdPage *page = id_pages[p_id >> ID_PAGE_BITS];
	page->at[p_id & ((1 << ID_PAGE_BITS) - 1)] = nullptr;
	if (--page->live == 0) {
		memdelete(page);
		id_pages[p_id >> ID_PAGE_BITS] = nullptr;
	}
	element_map.erase(p_id);
}

CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	const Element *E = _element(p_id);
	CHECK_COND_V(!E, nullptr);
	return E->owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	const Element *E = _element(p_id);
	CHECK_COND_V(!E, false);
	return E->_static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	const Element *E = _element(p_id);
	CHECK_COND_V(!E, -1);
	return E->subindex;
}

template <class Test>
void BroadPhase2DHashGrid::_cull_cell(PosBin *p_bin, const Test &p_test, CollisionObject2DSW **p_results, int p_max, int *p_indices, int &r_count) {
	for (int s = 0; s < 2; s++) {
		const ElementSet &set = s == 0 ? p_bin->object_set : p_bin->static_object_set;
		for (ElementSet::Iterator E = set.begin(); E != set.end() && r_count < p_max; ++E) {
			Element *e = E->element;
			if (e->pass == pass)
				continue;
			e->pass = pass;
			if (!p_test(e->aabb))
				continue;
			p_results[r_count] = e->owner;
			if (p_indices)
				p_indices[r_count] = e->subindex;
			r_count++;
		}
	}
}

template <class Test>
int BroadPhase2DHashGrid::_cull_all(const Test &p_test, CollisionObject2DSW **p_results, int p_max, int *p_indices) {
	int count = 0;
	for (Map<ID, Element>::Element *E = element_map.front(); E && count < p_max; E = E->next()) {
		Element *e = &E->get();
		if (!_is_in_grid(e->aabb) || e->pass == pass)
			continue;
		e->pass = pass;
		if (!p_test(e->aabb))
			continue;
		p_results[count] = e->owner;
		if (p_indices)
			p_indices[count] = e->subindex;
		count++;
	}
	return count;
}

int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	pass++;
	if (p_max_results <= 0 || !_bp2d_finite(p_aabb))
		return 0;
	auto test = [&p_aabb](const Rect2 &r) { return _bp2d_overlap(r, p_aabb); };
	CellRange cr = grid.cells_of(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.x + p_aabb.size.x, p_aabb.pos.y + p_aabb.size.y);
	if (cr.count() > MAX_ELEMENT_CELLS || cr.count() > int64_t(element_map.size()) * 4 + 64)
		return _cull_all(test, p_results, p_max_results, p_result_indices);
	int count = 0;
	for (int64_t i = cr.fx; i <= cr.last_x(); i++) {
		for (int64_t j = cr.fy; j <= cr.ty; j++) {
			uint32_t idx;
			PosBin *pb = grid.find_bin(int32_t(i), int32_t(j), idx);
			if (pb)
				_cull_cell(pb, test, p_results, p_max_results, p_result_indices, count);
		}
	}
	for (Map<ID, Element *>::Element *E = large_elements.front(); E && count < p_max_results; E = E->next()) {
		Element *e = E->get();
		if (e->pass == pass)
			continue;
		e->pass = pass;
		if (!test(e->aabb))
			continue;
		p_results[count] = e->owner;
		if (p_result_indices)
			p_result_indices[count] = e->subindex;
		count++;
	}
	return count;
}

int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	pass++;
	if (p_max_results <= 0 || !std::isfinite(p_from.x) || !std::isfinite(p_from.y) || !std::isfinite(p_to.x) || !std::isfinite(p_to.y))
		return 0;
	Vector2 dir = p_to - p_from;
	if (dir == Vector2())
		return 0;
	auto test = [&p_from, &p_to](const Rect2 &r) { return r.intersects_segment(p_from, p_to); };

	real_t cs = real_t(grid.cell_size);
	int64_t px = _bp2d_cell(p_from.x, cs), py = _bp2d_cell(p_from.y, cs);
	int64_t ex = _bp2d_cell(p_to.x, cs), ey = _bp2d_cell(p_to.y, cs);
	int64_t walk = (px > ex ? px - ex : ex - px) + (py > ey ? py - ey : ey - py) + 2;
	if (walk > MAX_ELEMENT_CELLS || walk > int64_t(element_map.size()) * 4 + 64)
		return _cull_all(test, p_results, p_max_results, p_result_indices);

	dir.normalize();
	if (dir.x == 0)
		dir.x = 0.000001f;
	if (dir.y == 0)
		dir.y = 0.000001f;
	Vector2 delta = Vector2(cs / std::fabs(dir.x), cs / std::fabs(dir.y));
	int64_t stepx = dir.x < 0 ? -1 : 1, stepy = dir.y < 0 ? -1 : 1;
	Vector2 max;
	max.x = stepx < 0 ? (real_t(px) * cs - p_from.x) / dir.x : (real_t(px + 1) * cs - p_from.x) / dir.x;
	max.y = stepy < 0 ? (real_t(py) * cs - p_from.y) / dir.y : (real_t(py + 1) * cs - p_from.y) / dir.y;

	int count = 0;
	auto visit = [&](int64_t x, int64_t y) {
		uint32_t idx;
		PosBin *pb = grid.find_bin(int32_t(x), int32_t(y), idx);
		if (pb)
			_cull_cell(pb, test, p_results, p_max_results, p_result_indices, count);
	};
	visit(px, py);
	bool reached_x = false, reached_y = false;
	// The walk ends once both axes reached their end cell; the bound only
	// guards against a float step that never arrives.
	for (int64_t guard = 0; guard < walk * 2 + 4; guard++) {
		if (max.x < max.y) {
			max.x += delta.x;
			px += stepx;
		} else {
			max.y += delta.y;
			py += stepy;
		}
		if (stepx > 0 ? px >= ex : px <= ex)
			reached_x = true;
		if (stepy > 0 ? py >= ey : py <= ey)
			reached_y = true;
		visit(px, py);
		if (reached_x && reached_y)
			break;
	}
	for (Map<ID, Element *>::Element *E = large_elements.front(); E && count < p_max_results; E = E->next()) {
		Element *e = E->get();
		if (e->pass == pass)
			continue;
		e->pass = pass;
		if (!test(e->aabb))
			continue;
		p_results[count] = e->owner;
		if (p_result_indices)
			p_result_indices[count] = e->subindex;
		count++;
	}
	return count;
}

void BroadPhase2DHashGrid::prefetch(ID p_id, bool p_lists) const {
	const Element *e = _element(p_id);
	if (!e)
		return;
	if (!p_lists) {
		const char *at = reinterpret_cast<const char *>(e);
		for (size_t i = 0; i < sizeof(Element); i += 64)
			__builtin_prefetch(at + i);
		return;
	}
	__builtin_prefetch(e->paired.hot.data());
	__builtin_prefetch(e->paired.entries.data());
}

void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

int BroadPhase2DHashGrid::get_pair_count() const {
	int n = 0;
	for (const Map<ID, Element>::Element *E = element_map.front(); E; E = E->next())
		n += E->get().paired.size();
	return n / 2;
}

int BroadPhase2DHashGrid::get_bin_count() const {
	int n = 0;
	for (uint32_t i = 0; i < grid.table_size; i++) {
		for (PosBin *pb = grid.table[i]; pb; pb = pb->next)
			n++;
	}
	return n;
}

bool BroadPhase2DHashGrid::check_invariants() const {
	// Each element's count of cells in each grid, from the bins.
	Map<ID, int64_t> in_cells, in_near_cells;
	for (int g = 0; g < 2; g++) {
		const Grid &gr = g == 0 ? grid : near_grid;
		for (uint32_t i = 0; i < gr.table_size; i++) {
			for (PosBin *pb = gr.table[i]; pb; pb = pb->next) {
				if (pb->object_set.empty() && pb->static_object_set.empty()) {
					PRINT_ERROR("broad phase: empty bin kept");
					return false;
				}
				if (_bp2d_cell_hash(pb->x, pb->y) % gr.table_size != i) {
					PRINT_ERROR("broad phase: bin in the wrong bucket");
					return false;
				}
				for (int s = 0; s < 2; s++) {
					const ElementSet &set = s == 0 ? pb->object_set : pb->static_object_set;
					int live = 0;
					for (int k = 0; k < int(set.entries.size()); k++) {
						const BinEntry *E = &set.entries[k];
						const Element *e = E->element;
						if (k > 0 && !(set.entries[k - 1].id < E->id)) {
							PRINT_ERROR("broad phase: a cell's elements out of order");
							return false;
						}
						if (!e) {
							if (k + 1 == int(set.entries.size())) {
								PRINT_ERROR("broad phase: a cell's array ends in a gap");
								return false;
							}
							continue;
						}
						live++;
						const CellRange &cr = g == 0 ? e->cells : e->near_cells;
						if (E->id != e->self || E->owner != e->owner || E->slot != e->slot || e->_static != (s == 1) || (g == 0 ? e->large : e->near_large) || !_is_in_grid(e->aabb) || !cr.has(pb->x, pb->y)) {
							PRINT_ERROR("broad phase: element in a cell it does not cover");
							return false;
						}
						if (g == 1 && !pb->mixed && e->owner != pb->sole_owner) {
							PRINT_ERROR("broad phase: a bin of one object holds another's element");
							return false;
						}
						Map<ID, int64_t> &counts = g == 0 ? in_cells : in_near_cells;
						Map<ID, int64_t>::Element *C = counts.find(e->self);
						if (C)
							C->get()++;
						else
							counts.insert(e->self, 1);
					}
					if (live != set.live) {
						PRINT_ERROR("broad phase: a cell's count of elements out of step");
						return false;
					}
				}
			}
		}
	}
	for (const Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
		const Element *a = &E->get();
		bool in = _is_in_grid(a->aabb);
		if (_element(a->self) != a) {
			PRINT_ERROR("broad phase: an id's page does not give its element");
			return false;
		}
		CellRange cr = in ? grid.cells_of(a->aabb.pos.x, a->aabb.pos.y, a->aabb.pos.x + a->aabb.size.x, a->aabb.pos.y + a->aabb.size.y) : CellRange();
		bool large = in && cr.count() > MAX_ELEMENT_CELLS;
		const Map<ID, int64_t>::Element *C = in_cells.find(a->self);
		if (a->large != large || a->large != large_elements.has(a->self) || !(a->cells == (in && !large ? cr : CellRange())) || (C ? C->get() : 0) != a->cells.count()) {
			PRINT_ERROR("broad phase: an element's cells or the large list out of step");
			return false;
		}
		if (a->slot >= slot_bounds.size() || a->slot == GAP_SLOT) {
			PRINT_ERROR("broad phase: slot out of range, or the gaps' slot");
			return false;
		}
		const SlotBounds &sb = slot_bounds[a->slot];
		if (sb.min_x != a->aabb.pos.x || sb.min_y != a->aabb.pos.y || sb.max_x != a->aabb.pos.x + a->aabb.size.x || sb.max_y != a->aabb.pos.y + a->aabb.size.y) {
			PRINT_ERROR("broad phase: slot bounds out of step with an element's bounds");
			return false;
		}
		const SlotBounds &fb = fat_bounds[a->slot];
		CellRange fr = in ? near_grid.cells_of(fb.min_x, fb.min_y, fb.max_x, fb.max_y) : CellRange();
		bool near_large_now = in && fr.count() > MAX_ELEMENT_CELLS;
		const Map<ID, int64_t>::Element *N = in_near_cells.find(a->self);
		bool listed = a->near_large_index >= 0 && a->near_large_index < int(near_large.size()) && near_large[a->near_large_index] == a;
		if ((in && !(fb.min_x <= sb.min_x && fb.min_y <= sb.min_y && sb.max_x <= fb.max_x && sb.max_y <= fb.max_y)) || a->near_large != near_large_now || a->near_large != listed ||
		        !(a->near_cells == (in && !near_large_now ? fr : CellRange())) || (N ? N->get() : 0) != a->near_cells.count()) {
			PRINT_ERROR("broad phase: a fat box, its near cells or the near list of large ones out of step");
			return false;
		}
		int live = 0;
		for (int pi = 0; pi < a->paired.length(); pi++) {
			const PairEntry *P = &a->paired.entries[pi];
			if (pi > 0 && !(a->paired.entries[pi - 1].partner_id < P->partner_id)) {
				PRINT_ERROR("broad phase: near list out of order");
				return false;
			}
			if (!P->partner) {
				if (P->ud || a->paired.hot[pi] != GAP_SLOT || pi + 1 == a->paired.length()) {
					PRINT_ERROR("broad phase: a gap in a near list holds a pair, has a word or ends the list");
					return false;
				}
				continue;
			}
			live++;
			const Element *b = P->partner;
			int q = b->paired.find(a);
			bool overlap = _bp2d_overlap(a->aabb, b->aabb);
			if (q < 0 || !_can_pair(a, b) || !in || !_is_in_grid(b->aabb) || !_bp2d_fat_meet(fb, fat_bounds[b->slot]) || a->paired.colliding(pi) != overlap ||
			        b->paired.colliding(q) != overlap || b->paired.entries[q].ud != P->ud || (!overlap && P->ud) || P->partner_id != b->self ||
			        (a->paired.hot[pi] & SLOT_MASK) != b->slot) {
				PRINT_ERROR("broad phase: near entry out of step with the bounds");
				return false;
			}
		}
		if (live != a->paired.live) {
			PRINT_ERROR("broad phase: a near list's count out of step");
			return false;
		}
		// Every couple whose fat boxes meet keeps each other.
		if (!in)
			continue;
		for (const Map<ID, Element>::Element *F = E->next(); F; F = F->next()) {
			const Element *b = &F->get();
			if (_can_pair(a, b) && _is_in_grid(b->aabb) && _bp2d_fat_meet(fb, fat_bounds[b->slot]) && a->paired.find(b) < 0) {
				PRINT_ERROR("broad phase: missing near entry");
				return false;
			}
		}
	}
	return true;
}

BroadPhase2DSW *BroadPhase2DHashGrid::_create() {
	return memnew(BroadPhase2DHashGrid);
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid() {
	// A table size past the largest known prime would give 0 buckets, and a
	// cell size of 0 or less would divide by zero: both are clamped.
	int64_t table = int64_t(GLOBAL_DEF("physics_2d/bp_hash_table_size", 4096));
	if (table < 1 || table > (1 << 24)) {
		PRINT_ERROR("\"physics_2d/bp_hash_table_size\" out of range (1 to 16777216); using 4096.");
		table = 4096;
	}
	uint32_t table_size = Math::larger_prime(uint32_t(table));
	if (table_size == 0)
		table_size = 6151;
	int64_t cs = int64_t(GLOBAL_DEF("physics_2d/cell_size", 128));
	if (cs < 1 || cs > (1 << 24)) {
		PRINT_ERROR("\"physics_2d/cell_size\" out of range (1 to 16777216); using 128.");
		cs = 128;
	}
	grid.set_cell_size(int(cs));
	near_grid.set_cell_size(MAX(1, int(cs) / NEAR_CELLS_PER_CELL));
	for (Grid *g : { &grid, &near_grid }) {
		g->table_size = table_size;
		g->table = memnew_arr(PosBin *, table_size);
		for (uint32_t i = 0; i < table_size; i++)
			g->table[i] = nullptr;
	}
	// The gaps' slot: bounds from +inf to -inf, which overlap nothing.
	slot_bounds.push_back(SlotBounds{ INFINITY, INFINITY, -INFINITY, -INFINITY });
	fat_bounds.push_back(SlotBounds{ INFINITY, INFINITY, -INFINITY, -INFINITY });
	near_stamps.push_back(0);
}

BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	for (Grid *g : { &grid, &near_grid }) {
		for (uint32_t i = 0; i < g->table_size; i++) {
			while (g->table[i]) {
				PosBin *pb = g->table[i];
				g->table[i] = pb->next;
				memdelete(pb);
			}
		}
		memdelete_arr(g->table);
	}
	while (free_bins) {
		PosBin *pb = free_bins;
		free_bins = pb->next;
		memdelete(pb);
	}
	for (IdPage *page : id_pages) {
		if (page)
			memdelete(page);
	}
}
