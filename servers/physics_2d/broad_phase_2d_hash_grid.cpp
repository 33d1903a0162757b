#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include "core/globals.h"
#include "core/math/math_funcs.h"

#include <algorithm>
#include <cmath>

BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = nullptr;

size_t BroadPhase2DHashGrid::PairList::lower_bound(ID p_id) const {
	auto less = [](const PairEntry &p_entry, ID p_key) { return p_entry.partner_id < p_key; };
	return std::lower_bound(entries.begin(), entries.end(), p_id, less) - entries.begin();
}

int BroadPhase2DHashGrid::PairList::find(const Element *p_partner) const {
	size_t i = lower_bound(p_partner->self);
	return (i < entries.size() && entries[i].partner == p_partner) ? int(i) : -1;
}

void BroadPhase2DHashGrid::PairList::insert(Element *p_partner, PairData *p_data) {
	size_t i = lower_bound(p_partner->self);
	PairEntry entry{ p_partner, p_data, p_partner->self };
	uint32_t word = p_partner->slot | (p_data->colliding ? OVERLAP_BIT : 0);
	live++;
	// A gap at the pair's place (the first entry of an id not below its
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
	entries.insert(entries.begin() + i, entry);
	hot.insert(hot.begin() + i, word);
}

void BroadPhase2DHashGrid::PairList::erase_at(int p_index) {
	entries[p_index].partner = nullptr;
	entries[p_index].data = nullptr;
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
	if (entries.size() <= size_t(live) * 2 + 8)
		return;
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

BroadPhase2DHashGrid::BinEntry *BroadPhase2DHashGrid::ElementSet::find(const Element *p_element) {
	size_t i = lower_bound(p_element->self);
	return (i < entries.size() && entries[i].element == p_element) ? &entries[i] : nullptr;
}

bool BroadPhase2DHashGrid::ElementSet::has(const Element *p_element) const {
	size_t i = lower_bound(p_element->self);
	return i < entries.size() && entries[i].element == p_element;
}

BroadPhase2DHashGrid::BinEntry *BroadPhase2DHashGrid::ElementSet::insert(Element *p_element) {
	size_t i = lower_bound(p_element->self);
	BinEntry entry{ p_element, p_element->owner, p_element->self, 0 };
	live++;
	// A gap at the element's place (the first entry of an id not below its
	// own) or just before it keeps the order.
	if (i < entries.size() && !entries[i].element) {
		entries[i] = entry;
		return &entries[i];
	}
	if (i > 0 && !entries[i - 1].element) {
		entries[i - 1] = entry;
		return &entries[i - 1];
	}
	return &*entries.insert(entries.begin() + i, entry);
}

void BroadPhase2DHashGrid::ElementSet::erase(const Element *p_element) {
	size_t i = lower_bound(p_element->self);
	if (i >= entries.size() || entries[i].element != p_element)
		return;
	entries[i].element = nullptr;
	entries[i].owner = nullptr;
	entries[i].rc = 0;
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

// Cell coordinates are kept well inside int32 so that +1 never overflows.
static inline int64_t _bp2d_cell(real_t p_v, real_t p_cs) {
	double c = std::floor(double(float(p_v / p_cs)));
	if (c < -1073741824.0)
		return -1073741824;
	if (c > 1073741823.0)
		return 1073741823;
	return int64_t(c);
}

bool BroadPhase2DHashGrid::_is_in_grid(const Rect2 &p_rect) {
	return p_rect != Rect2() && _bp2d_finite(p_rect);
}

BroadPhase2DHashGrid::CellRange BroadPhase2DHashGrid::_cells(const Rect2 &p_rect) const {
	CellRange r;
	real_t cs = real_t(cell_size);
	r.fx = _bp2d_cell(p_rect.pos.x, cs);
	r.fy = _bp2d_cell(p_rect.pos.y, cs);
	r.tx = _bp2d_cell(p_rect.pos.x + p_rect.size.x, cs);
	r.ty = _bp2d_cell(p_rect.pos.y + p_rect.size.y, cs);
	return r;
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_find_bin(int32_t p_x, int32_t p_y, uint32_t &r_idx) const {
	r_idx = _bp2d_cell_hash(p_x, p_y) % hash_table_size;
	PosBin *pb = hash_table[r_idx];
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

BroadPhase2DHashGrid::PairData *BroadPhase2DHashGrid::_new_pair_data() {
	if (free_pair_data.empty())
		return memnew(PairData);
	PairData *pd = free_pair_data.back();
	free_pair_data.pop_back();
	*pd = PairData();
	return pd;
}

void BroadPhase2DHashGrid::_free_pair_data(PairData *p_data) {
	free_pair_data.push_back(p_data);
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_new_bin() {
	if (free_bins.empty())
		return memnew(PosBin);
	PosBin *pb = free_bins.back();
	free_bins.pop_back();
	// Both sets are empty (a bin is freed only then); the rest starts anew.
	pb->x = pb->y = 0;
	pb->sole_owner = nullptr;
	pb->mixed = false;
	pb->next = nullptr;
	return pb;
}

void BroadPhase2DHashGrid::_free_bin(PosBin *p_bin) {
	free_bins.push_back(p_bin);
}

void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
	int E = p_elem->paired.find(p_with);
	CHECK_COND(p_elem->_static && p_with->_static);
	if (E >= 0) {
		p_elem->paired.entries[E].data->rc++;
		return;
	}
	PairData *pd = _new_pair_data();
	p_elem->paired.insert(p_with, pd);
	p_with->paired.insert(p_elem, pd);
}

void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
	int idx = p_elem->paired.find(p_with);
	bool E = idx >= 0;
	CHECK_COND(!E);
	PairData *pd = p_elem->paired.entries[idx].data;
	pd->rc--;
	if (pd->rc > 0)
		return;
	if (pd->colliding && unpair_callback)
		unpair_callback(p_elem->owner, p_elem->subindex, p_with->owner, p_with->subindex, pd->ud, unpair_userdata);
	_free_pair_data(pd);
	p_elem->paired.erase_at(idx);
	p_with->paired.erase(p_elem);
}

// The first entry from p_from on whose overlap flag disagrees with the
// strict overlap test of _bp2d_overlap (on the far corners), or p_count. No
// calls and no early outs inside: the loop keeps everything in registers
// and has one branch that is nearly always taken the same way.
static inline int _bp2d_next_change(const uint32_t *p_hot, int p_from, int p_count, const BroadPhase2DHashGrid::SlotBounds *p_bounds, const BroadPhase2DHashGrid::SlotBounds &p_a) {
	const real_t ax0 = p_a.min_x, ay0 = p_a.min_y, ax1 = p_a.max_x, ay1 = p_a.max_y;
	for (int i = p_from; i < p_count; i++) {
		uint32_t h = p_hot[i];
		const BroadPhase2DHashGrid::SlotBounds &b = p_bounds[h & BroadPhase2DHashGrid::SLOT_MASK];
		uint32_t overlap = uint32_t(!(ax0 >= b.max_x)) & uint32_t(!(b.min_x >= ax1)) & uint32_t(!(ay0 >= b.max_y)) & uint32_t(!(b.min_y >= ay1));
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
	int count = p_elem->paired.length();
	for (int i = _bp2d_next_change(p_elem->paired.hot.data(), 0, count, slot_bounds.data(), a); i < count; i = _bp2d_next_change(p_elem->paired.hot.data(), i + 1, count, slot_bounds.data(), a)) {
		uint32_t &h = p_elem->paired.hot[i];
		bool overlap = (h & OVERLAP_BIT) == 0;
		const PairEntry &P = p_elem->paired.entries[i];
		Element *partner = P.partner;
		PairData *pd = P.data;
		h = (h & SLOT_MASK) | (overlap ? OVERLAP_BIT : 0);
		partner->paired.set_colliding(partner->paired.find(p_elem), overlap);
		if (overlap) {
			if (pair_callback)
				pd->ud = pair_callback(p_elem->owner, p_elem->subindex, partner->owner, partner->subindex, pair_userdata);
			pd->colliding = true;
		} else {
			if (unpair_callback)
				unpair_callback(p_elem->owner, p_elem->subindex, partner->owner, partner->subindex, pd->ud, unpair_userdata);
			pd->colliding = false;
		}
	}
}

void BroadPhase2DHashGrid::_enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	CellRange cr = _cells(p_rect);
	for (int64_t i = cr.fx; i <= cr.tx; i++) {
		for (int64_t j = cr.fy; j <= cr.ty; j++) {
			uint32_t idx;
			PosBin *pb = _find_bin(int32_t(i), int32_t(j), idx);
			if (!pb) {
				pb = _new_bin();
				pb->x = int32_t(i);
				pb->y = int32_t(j);
				pb->next = hash_table[idx];
				hash_table[idx] = pb;
			}
			ElementSet &set = p_static ? pb->static_object_set : pb->object_set;
			BinEntry *E = set.find(p_elem);
			if (!E)
				E = set.insert(p_elem);
			E->rc++;
			if (E->rc != 1)
				continue;
			if (!pb->mixed) {
				if (!pb->sole_owner)
					pb->sole_owner = p_elem->owner;
				else if (pb->sole_owner != p_elem->owner)
					pb->mixed = true;
				if (!pb->mixed)
					continue; // only its own object's elements here
			}
			for (const BinEntry &F : pb->object_set) {
				if (F.owner != p_elem->owner)
					_pair_attempt(p_elem, F.element);
			}
			if (!p_static) {
				for (const BinEntry &F : pb->static_object_set) {
					if (F.owner != p_elem->owner)
						_pair_attempt(p_elem, F.element);
				}
			}
		}
	}
}

void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	CellRange cr = _cells(p_rect);
	for (int64_t i = cr.fx; i <= cr.tx; i++) {
		for (int64_t j = cr.fy; j <= cr.ty; j++) {
			uint32_t idx;
			PosBin *pb = _find_bin(int32_t(i), int32_t(j), idx);
			CHECK_CONTINUE(!pb);
			ElementSet &set = p_static ? pb->static_object_set : pb->object_set;
			BinEntry *E = set.find(p_elem);
			CHECK_CONTINUE(!E);
			E->rc--;
			if (E->rc == 0) {
				set.erase(p_elem);
				// Only partners in this cell lose a shared cell. The element's
				// own pairs are walked rather than the cell, so the elements
				// of its own object (a body with many shapes, all in a few
				// cells) cost nothing: freeing such a body is linear. The
				// order is the cell's: dynamic partners, then static ones,
				// each by id, as the pair list is.
				// A pair that goes leaves a gap in the element's own list
				// (the list is not compacted during the walk, so k stays
				// valid); its partner's list may close its gaps.
				for (int want_static = 0; want_static < (p_static ? 1 : 2); want_static++) {
					ElementSet &partners = want_static ? pb->static_object_set : pb->object_set;
					for (int k = 0; k < p_elem->paired.length(); k++) {
						Element *partner = p_elem->paired.entries[k].partner;
						if (partner && partner->_static == bool(want_static) && partners.has(partner))
							_unpair_attempt(p_elem, partner);
					}
				}
				p_elem->paired.compact_if_sparse();
			}
			if (pb->object_set.empty() && pb->static_object_set.empty()) {
				if (hash_table[idx] == pb) {
					hash_table[idx] = pb->next;
				} else {
					PosBin *px = hash_table[idx];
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

void BroadPhase2DHashGrid::_large_relations(Element *p_elem, bool p_present, bool p_large, bool p_add) {
	if (!p_present)
		return;
	if (p_large) {
		// Everything present shares the virtual cell with a large element.
		for (Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
			Element *o = &E->get();
			if (!_can_pair(p_elem, o) || !_is_in_grid(o->aabb))
				continue;
			if (p_add)
				_pair_attempt(p_elem, o);
			else
				_unpair_attempt(p_elem, o);
		}
	} else {
		for (Map<ID, Element *>::Element *E = large_elements.front(); E; E = E->next()) {
			Element *o = E->get();
			if (!_can_pair(p_elem, o))
				continue;
			if (p_add)
				_pair_attempt(p_elem, o);
			else
				_unpair_attempt(p_elem, o);
		}
	}
	p_elem->paired.compact_if_sparse();
}

BroadPhase2DSW::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex) {
	// A slot must fit beside the overlap flag in a pair's word.
	CHECK_COND_V(free_slots.empty() && slot_bounds.size() > SLOT_MASK, 0);
	current++;
	Element &e = element_map.insert(current, Element())->get();
	e.self = current;
	e.owner = p_object;
	e.subindex = p_subindex;
	if (free_slots.empty()) {
		e.slot = uint32_t(slot_bounds.size());
		slot_bounds.push_back(SlotBounds());
	} else {
		e.slot = free_slots.back();
		free_slots.pop_back();
		slot_bounds[e.slot] = SlotBounds();
	}
	return current;
}

void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();
	// A rectangle with a NaN or infinite coordinate takes the element out of
	// the grid: it can overlap nothing meaningfully.
	Rect2 aabb = _bp2d_finite(p_aabb) ? p_aabb : Rect2();
	if (aabb == e.aabb)
		return;
	if (!e.large && _is_in_grid(e.aabb) && _is_in_grid(aabb)) {
		// Within the same cells, entering and leaving them would cancel out
		// (every count up by one, then down again; the large elements' pairs
		// the same): only the overlaps can change.
		CellRange from = _cells(e.aabb), to = _cells(aabb);
		if (from.fx == to.fx && from.fy == to.fy && from.tx == to.tx && from.ty == to.ty && to.count() <= MAX_ELEMENT_CELLS) {
			_set_bounds(e, aabb);
			_check_motion(&e);
			return;
		}
	}

	bool old_in = _is_in_grid(e.aabb);
	bool old_large = e.large;
	bool new_in = _is_in_grid(aabb);
	bool new_large = new_in && _cells(aabb).count() > MAX_ELEMENT_CELLS;

	// Enter before leaving, so cells both rectangles cover keep their pairs.
	if (new_in && !new_large)
		_enter_grid(&e, aabb, e._static);
	if (new_in && new_large && !old_large)
		large_elements.insert(e.self, &e);
	e.large = new_large;
	_large_relations(&e, new_in, new_large, true);
	e.large = old_large;
	_large_relations(&e, old_in, old_large, false);
	if (old_in && !old_large)
		_exit_grid(&e, e.aabb, e._static);
	if (old_large && !new_large)
		large_elements.erase(e.self);
	e.large = new_large;
	_set_bounds(e, aabb);
	_check_motion(&e);
}

void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND(!E);
	Element &e = E->get();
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
	Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND(!E);
	if (_is_in_grid(E->get().aabb))
		move(p_id, Rect2());
	free_slots.push_back(E->get().slot);
	element_map.erase(E);
}

CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND_V(!E, nullptr);
	return E->get().owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND_V(!E, false);
	return E->get()._static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	CHECK_COND_V(!E, -1);
	return E->get().subindex;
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
	CellRange cr = _cells(p_aabb);
	if (cr.count() > MAX_ELEMENT_CELLS || cr.count() > int64_t(element_map.size()) * 4 + 64)
		return _cull_all(test, p_results, p_max_results, p_result_indices);
	int count = 0;
	for (int64_t i = cr.fx; i <= cr.tx; i++) {
		for (int64_t j = cr.fy; j <= cr.ty; j++) {
			uint32_t idx;
			PosBin *pb = _find_bin(int32_t(i), int32_t(j), idx);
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

	real_t cs = real_t(cell_size);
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
		PosBin *pb = _find_bin(int32_t(x), int32_t(y), idx);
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
	for (uint32_t i = 0; i < hash_table_size; i++) {
		for (PosBin *pb = hash_table[i]; pb; pb = pb->next)
			n++;
	}
	return n;
}

bool BroadPhase2DHashGrid::check_invariants() const {
	// Cells shared by two elements, counted from the bins.
	Map<uint64_t, int> shared;
	for (uint32_t i = 0; i < hash_table_size; i++) {
		for (PosBin *pb = hash_table[i]; pb; pb = pb->next) {
			if (pb->object_set.empty() && pb->static_object_set.empty()) {
				PRINT_ERROR("broad phase: empty bin kept");
				return false;
			}
			if (_bp2d_cell_hash(pb->x, pb->y) % hash_table_size != i) {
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
					CellRange cr = _cells(e->aabb);
					if (E->rc != 1 || E->id != e->self || E->owner != e->owner || e->_static != (s == 1) || e->large || !_is_in_grid(e->aabb) || pb->x < cr.fx || pb->x > cr.tx || pb->y < cr.fy || pb->y > cr.ty) {
						PRINT_ERROR("broad phase: element in a cell it does not cover");
						return false;
					}
					if (!pb->mixed && e->owner != pb->sole_owner) {
						PRINT_ERROR("broad phase: a bin of one object holds another's element");
						return false;
					}
				}
				if (live != set.live) {
					PRINT_ERROR("broad phase: a cell's count of elements out of step");
					return false;
				}
			}
			const ElementSet *sets[2] = { &pb->object_set, &pb->static_object_set };
			for (int s = 0; s < 2; s++) {
				for (const BinEntry &A : *sets[s]) {
					for (int t = 0; t < 2; t++) {
						for (const BinEntry &B : *sets[t]) {
							if (A.id < B.id && _can_pair(A.element, B.element))
								shared[(uint64_t(A.id) << 32) | B.id]++;
						}
					}
				}
			}
		}
	}
	for (const Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
		const Element *a = &E->get();
		if (_is_in_grid(a->aabb) && !a->large) {
			CellRange cr = _cells(a->aabb);
			if (cr.count() > MAX_ELEMENT_CELLS) {
				PRINT_ERROR("broad phase: large element kept in cells");
				return false;
			}
		}
		if (a->large != (large_elements.has(a->self)) || (a->large && !_is_in_grid(a->aabb))) {
			PRINT_ERROR("broad phase: large list out of step");
			return false;
		}
		if (a->slot >= slot_bounds.size()) {
			PRINT_ERROR("broad phase: slot out of range");
			return false;
		}
		if (a->slot == GAP_SLOT) {
			PRINT_ERROR("broad phase: an element in the gaps' slot");
			return false;
		}
		const SlotBounds &sb = slot_bounds[a->slot];
		if (sb.min_x != a->aabb.pos.x || sb.min_y != a->aabb.pos.y || sb.max_x != a->aabb.pos.x + a->aabb.size.x || sb.max_y != a->aabb.pos.y + a->aabb.size.y) {
			PRINT_ERROR("broad phase: slot bounds out of step with an element's bounds");
			return false;
		}
		int live = 0;
		for (int pi = 0; pi < a->paired.length(); pi++) {
			const PairEntry *P = &a->paired.entries[pi];
			if (pi > 0 && !(a->paired.entries[pi - 1].partner_id < P->partner_id)) {
				PRINT_ERROR("broad phase: pair list out of order");
				return false;
			}
			if (!P->partner) {
				if (P->data || a->paired.hot[pi] != GAP_SLOT || pi + 1 == a->paired.length()) {
					PRINT_ERROR("broad phase: a gap in a pair list holds a pair, has a word or ends the list");
					return false;
				}
				continue;
			}
			live++;
			const Element *b = P->partner;
			int expect = 0;
			if (a->self < b->self) {
				const Map<uint64_t, int>::Element *S = shared.find((uint64_t(a->self) << 32) | b->self);
				expect = S ? S->get() : 0;
			} else {
				const Map<uint64_t, int>::Element *S = shared.find((uint64_t(b->self) << 32) | a->self);
				expect = S ? S->get() : 0;
			}
			if ((a->large || b->large) && _is_in_grid(a->aabb) && _is_in_grid(b->aabb))
				expect++;
			int q = b->paired.find(a);
			if (q < 0 || b->paired.entries[q].data != P->data || P->data->rc != expect || !_can_pair(a, b) ||
			    P->data->colliding != _bp2d_overlap(a->aabb, b->aabb) || a->paired.colliding(pi) != P->data->colliding || P->partner_id != b->self ||
			    (a->paired.hot[pi] & SLOT_MASK) != b->slot) {
				PRINT_ERROR("broad phase: pair record out of step with the cells");
				return false;
			}
		}
		if (live != a->paired.live) {
			PRINT_ERROR("broad phase: a pair list's count of pairs out of step");
			return false;
		}
	}
	// Every couple sharing a cell has a record.
	for (const Map<uint64_t, int>::Element *S = shared.front(); S; S = S->next()) {
		const Map<ID, Element>::Element *A = element_map.find(ID(S->key() >> 32));
		const Map<ID, Element>::Element *B = element_map.find(ID(S->key() & 0xFFFFFFFF));
		if (!A || !B || A->get().paired.find(&B->get()) < 0) {
			PRINT_ERROR("broad phase: missing pair record");
			return false;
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
	hash_table_size = Math::larger_prime(uint32_t(table));
	if (hash_table_size == 0)
		hash_table_size = 6151;
	int64_t cs = int64_t(GLOBAL_DEF("physics_2d/cell_size", 128));
	if (cs < 1 || cs > (1 << 24)) {
		PRINT_ERROR("\"physics_2d/cell_size\" out of range (1 to 16777216); using 128.");
		cs = 128;
	}
	cell_size = int(cs);
	// The gaps' slot: bounds from +inf to -inf, which overlap nothing.
	slot_bounds.push_back(SlotBounds{ INFINITY, INFINITY, -INFINITY, -INFINITY });
	hash_table = memnew_arr(PosBin *, hash_table_size);
	for (uint32_t i = 0; i < hash_table_size; i++)
		hash_table[i] = nullptr;
}

BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	for (uint32_t i = 0; i < hash_table_size; i++) {
		while (hash_table[i]) {
			PosBin *pb = hash_table[i];
			hash_table[i] = pb->next;
			memdelete(pb);
		}
	}
	memdelete_arr(hash_table);
	for (Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
		for (const PairEntry &P : E->get().paired.entries) {
			// Each record is shared by two elements: delete it from the lower id's side.
			if (P.partner && E->get().self < P.partner->self)
				memdelete(P.data);
		}
	}
	for (PairData *pd : free_pair_data)
		memdelete(pd);
	for (PosBin *pb : free_bins)
		memdelete(pb);
}
