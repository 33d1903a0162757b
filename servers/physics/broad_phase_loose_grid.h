#pragma once

// The 3D broad phase of the spaces: a loose hashed grid of fat boxes, whose
// pairs are kept as links between neighbours.
//
// Each element placed (a box with a surface) has a fat box around its box:
// grown by a sixteenth of its longest side, and ahead along its last move by
// up to half that side. It is made again only when the box leaves it. The fat box
// lives in one cell of one level of the grid: the level whose cells are the
// smallest power of two at least as wide as the fat box, the cell the one
// that holds its centre. A query looks at the cells of each level whose
// centres could be near enough, by the widest fat box the level holds. Only
// the occupied cells exist, in one open-addressed table over every level.
// Each keeps the bounds of its elements' fat boxes, so that a search for
// neighbours passes over a cell whose bounds it misses.
//
// Two elements are neighbours (one record, a link on each side) exactly
// while their fat boxes meet (touching included) and they may pair: their
// objects differ and they are not both static. A box lies inside its fat
// box, so two elements whose boxes overlap are always neighbours, and the
// check after a move reads the element's links only; a move that leaves the
// fat box asks the grid for the fat boxes meeting the new one (new
// neighbours) and drops the links whose fat boxes part. A pile of bodies
// keeps each one's links to the dozen it touches, at any size of the pile,
// and a body falling freely makes its fat box again every few steps.
//
// Pairing is the one the space expects: the pair callback fires when the
// boxes of two neighbours start to overlap (strictly: touching faces do not
// overlap), the unpair callback when they stop, when either leaves the
// grid (no surface, removed) or changes its static flag. The later created
// of the two is the callbacks' first. Callbacks for one call come in the
// order of the element's links, which is the order they were made.
//
// Boxes are checked at the door as the scenario octree checks them: a
// position outside +-1e15, a size outside 0..1e15 or a non-finite value is
// refused, and so is a box with a surface reaching beyond +-1e15.
//
// Element ids count from 1 and are never reused; slots, records, cells and
// links are reused, so a scene in steady state allocates nothing.

#include "servers/physics/broad_phase_sw.h"

#include <cmath>
#include <cstdint>
#include <vector>

class BroadPhaseLooseGrid : public BroadPhaseSW {
	enum : uint32_t {
		NONE = 0xFFFFFFFFu,
		// A link's overlap flag, beside the other element's slot.
		LINK_OVERLAP = 0x80000000u,
		LINK_SLOT = 0x7FFFFFFFu,
	};
	static constexpr int LEVELS = 128; // cell edges 2^-64 .. 2^63
	static constexpr int LEVEL_BIAS = 64;

	struct Link {
		uint32_t other; // the other element's slot, with LINK_OVERLAP
		uint32_t pair;
	};

	struct Pair {
		uint32_t a = NONE; // the later created element (NONE: a free record)
		uint32_t b = NONE;
		uint32_t index_a = 0; // the record's link in a's links
		uint32_t index_b = 0;
		void *data = nullptr;
	};

	struct Box {
		float min[3];
		float max[3];
	};

	struct Element {
		CollisionObjectSW *object = nullptr;
		ID id = 0; // 0: a free slot
		int subindex = 0;
		bool is_static = true;
		bool placed = false;
		int level = 0;
		int64_t cell[3] = {};
		uint32_t level_index = 0; // in its level's members
		// Its links: a block of the link store, of LINK_BASE << link_class.
		uint32_t link_first = 0;
		uint32_t link_count = 0;
		int link_class = -1; // -1: no block
	};

	// An element's place in the list of its cell's elements.
	struct CellLink {
		uint32_t prev = NONE;
		uint32_t next = NONE;
	};

	// One line each: a probe that finds the cell has its bounds too.
	struct alignas(64) Cell {
		int64_t x = 0, y = 0, z = 0;
		int32_t level = 0;
		uint32_t head = NONE; // NONE: a free table slot
		// The smallest box around the fat boxes of the cell's elements.
		Box bounds = {};
	};

	struct IdSlot {
		ID id = 0; // 0: free
		uint32_t slot = 0;
	};

	enum {
		LINK_BASE = 4,
		LINK_CLASSES = 28,
	};

	std::vector<Element> elements; // by slot
	// Every element's links, in blocks of size classes; a block given back
	// goes on its class's list for the next element that needs one.
	std::vector<Link> link_store;
	std::vector<uint32_t> free_link_blocks[LINK_CLASSES];
	std::vector<Box> boxes; // by slot: max is pos + size
	std::vector<Box> fat_boxes; // by slot
	// By slot, the last walk that met the element: apart from the
	// records, so that a walk over the neighbours of a move reads only
	// the boxes and these.
	std::vector<uint64_t> stamps;
	std::vector<CellLink> cell_links; // by slot, apart for the same reason
	std::vector<uint32_t> free_slots;
	std::vector<Pair> pairs;
	std::vector<uint32_t> free_pairs;
	std::vector<IdSlot> ids; // open addressing, a power of two, at most half full
	uint32_t id_count = 0;
	std::vector<Cell> cells; // open addressing, a power of two, at most half full
	uint32_t cell_count = 0;
	std::vector<uint32_t> level_members[LEVELS];
	uint64_t level_bits[LEVELS / 64] = {};
	// The widest half extent of a fat box along each axis at each level
	// since the level was last empty.
	double level_half[LEVELS][3] = {};
	// The lowest and highest cell coordinates along each axis at each
	// level since the level was last empty.
	int64_t level_cells[LEVELS][2][3] = {};
	std::vector<uint32_t> scratch; // a query's finds
	ID last_id = 0;
	uint64_t stamp = 0;
	int overlap_count = 0;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	uint32_t _find(ID p_id) const {
		// Until slots are reused, an element's slot is its id less one: its
		// record, which the caller reads next, answers without the table.
		if (p_id && p_id - 1 < elements.size() && elements[p_id - 1].id == p_id)
			return p_id - 1;
		return _find_in_table(p_id);
	}
	uint32_t _find_in_table(ID p_id) const;
	void _id_insert(ID p_id, uint32_t p_slot);
	void _id_erase(ID p_id);
	uint32_t _cell_find(int p_level, int64_t p_x, int64_t p_y, int64_t p_z) const;
	// The cell's place from its hash, in a table that is not empty.
	uint32_t _cell_probe(uint32_t p_hash, int p_level, int64_t p_x, int64_t p_y, int64_t p_z) const {
		const uint32_t mask = uint32_t(cells.size()) - 1;
		for (uint32_t i = p_hash & mask;; i = (i + 1) & mask) {
			const Cell &c = cells[i];
			if (c.head == NONE)
				return NONE;
			if (c.z == p_z && c.x == p_x && c.y == p_y && c.level == p_level)
				return i;
		}
	}
	void _cell_add(uint32_t p_slot);
	void _cell_grow(uint32_t p_cell, const Box &p_fat);
	void _cell_bound(uint32_t p_cell);
	void _cell_remove(uint32_t p_slot);
	void _set_fat_box(uint32_t p_slot, const float *p_moved);
	// With p_fat_boxes, p_visit wants only the elements whose fat boxes
	// meet p_box, and cells whose bounds do not are passed over.
	template <bool p_fat_boxes, class F>
	void _query(const Box &p_box, F p_visit);
	void _set_overlap(uint32_t p_pair, bool p_overlap);
	Link *_links(uint32_t p_slot) { return link_store.data() + elements[p_slot].link_first; }
	uint32_t _link_push(uint32_t p_slot, const Link &p_link);
	void _link_erase(uint32_t p_slot, uint32_t p_index);
	void _links_release(uint32_t p_slot);
	void _pair_free(uint32_t p_pair);
	void _link_new(uint32_t p_a, uint32_t p_b);
	void _refresh(uint32_t p_slot);
	void _check(uint32_t p_slot);
	void _unplace(uint32_t p_slot);
	void _place(uint32_t p_slot);
	static bool _box_fits(const AABB &p_aabb) {
		// Every box of a scene of ordinary size: each bound well inside the
		// limits (a NaN fails these and takes the full checks), so the end too.
		const float near = 1e14f;
		const Vector3 &pos = p_aabb.pos, &size = p_aabb.size;
		if (std::fabs(pos.x) <= near && std::fabs(pos.y) <= near && std::fabs(pos.z) <= near && size.x >= 0 && size.x <= near && size.y >= 0 && size.y <= near && size.z >= 0 && size.z <= near)
			return true;
		return _box_fits_checked(p_aabb);
	}
	static bool _box_fits_checked(const AABB &p_aabb);
	bool _is_pairable(ID p_id) const;
	CollisionObjectSW *_object_of(ID p_id) const;
	template <class T>
	int _cull(const AABB &p_bounds, const T &p_test, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices);

public:
	ID create(CollisionObjectSW *p_object, int p_subindex = 0) override;
	void move(ID p_id, const AABB &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObjectSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override {}

	// Every structural invariant, neighbours against a scan of all fat
	// boxes (tests, fuzzing); and the overlapping pairs.
	bool check_consistency() const;
	int get_pair_count() const { return overlap_count; }

	static BroadPhaseSW *_create();
};
