#pragma once

// The broad phase as a grid of square cells kept in a fixed, prime-sized
// hash table of bins (one bin per occupied cell, freed when it empties).
//
// Invariants:
// - An element with non-zero bounds that covers at most MAX_ELEMENT_CELLS
//   cells is in exactly the cells its bounds cover, in the set of each bin
//   that matches its static flag, with count 1. An element covering more is
//   "large": it is in no cell but in large_elements, and shares a virtual
//   cell with every other element that has non-zero bounds, so a huge shape
//   (or a scaled line) costs one list entry instead of millions of bins.
// - Two elements have a pair record exactly when their objects differ, they
//   are not both static and they share at least one (real or virtual) cell;
//   shared_cells counts those cells. The pair callback fires when the
//   bounds of a paired couple start to overlap (strictly), the unpair
//   callback when they stop or the record goes.
// - Bounds equal to the zero rectangle, or with a NaN or infinite
//   coordinate, mean "in no cell".
// Everything keyed by element (a cell's elements, an element's pairs) is
// sorted by element id, so every walk is in a fixed order that does not
// depend on where the allocator put things.

#include "core/map.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

#include <vector>

class BroadPhase2DHashGrid : public BroadPhase2DSW {
public:
	// Past this many cells an element leaves the grid for the large list, and
	// a cull walks every element instead of the cells.
	static constexpr int64_t MAX_ELEMENT_CELLS = 4096;

	// Every element's bounds as the far corners, in one dense array indexed
	// by the element's slot (slots of removed elements are handed out
	// again): the motion check reads its partners' bounds from here instead
	// of from each partner's record. max = pos + size, the same sum the
	// strict overlap test makes.
	struct SlotBounds {
		real_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
	};
	// A pair entry's word beside it: the partner's slot and the overlap flag.
	static constexpr uint32_t OVERLAP_BIT = 0x80000000u;
	static constexpr uint32_t SLOT_MASK = 0x7FFFFFFFu;
	// The slot no element takes: bounds that overlap nothing, for the word
	// beside a gap in a pair list.
	static constexpr uint32_t GAP_SLOT = 0;

private:
	struct PairData;
	struct Element;

	// An element's pairs, kept sorted by the partner's id in one array: the
	// motion check walks it on every move, and an array walk costs a fraction
	// of a tree walk; insertions and removals happen only when pairs change.
	// Beside each entry, in an array of its own that the motion check alone
	// reads, is one word: the partner's bounds slot (see slot_bounds) and
	// the pair's overlap flag, kept equal to data->colliding on both sides.
	// A removed pair leaves a gap, as a cell's element does (see
	// ElementSet): partner and data null, the id kept for the search, the
	// word GAP_SLOT with the flag clear, so the motion check never stops at
	// it. Moving every later entry instead made freeing a pile quadratic (a
	// floor paired with every box lost one entry from the front per box).
	// The gaps go in one pass once they outnumber the pairs, but never from
	// the list of an element whose pairs are being walked; an array never
	// ends in a gap; a pair entering where a gap lies at or just before its
	// place takes the gap.
	struct PairEntry {
		Element *partner; // null for a gap
		PairData *data;
		ID partner_id;
	};
	struct PairList {
		std::vector<PairEntry> entries;
		std::vector<uint32_t> hot; // partner's slot | OVERLAP_BIT when overlapping
		int live = 0; // entries that are not gaps
		size_t lower_bound(ID p_id) const;
		int find(const Element *p_partner) const; // index, or -1
		void insert(Element *p_partner, PairData *p_data);
		// Leaves a gap: every other index stays valid.
		void erase_at(int p_index);
		// erase_at, then the gaps go if they outnumber the pairs.
		void erase(const Element *p_partner);
		void compact_if_sparse();
		int size() const { return live; }
		int length() const { return int(entries.size()); } // gaps included
		bool colliding(int p_index) const { return (hot[p_index] & OVERLAP_BIT) != 0; }
		void set_colliding(int p_index, bool p_colliding) { hot[p_index] = (hot[p_index] & SLOT_MASK) | (p_colliding ? OVERLAP_BIT : 0); }
	};

	// The elements of one cell of one kind, sorted by id, each with its
	// count. An array rather than a tree: entering a cell allocates nothing
	// once the bin's array has grown, and bins are reused with their arrays.
	// A removed element leaves a gap (element null, its id kept, so the
	// array stays sorted for the search) instead of moving every later
	// entry: removing n elements in id order cost O(n^2) moves. The gaps go
	// in one pass once they outnumber the elements, an element entering
	// where a gap lies at or just before its place takes the gap, and walks
	// skip them.
	struct BinEntry {
		Element *element; // null for a gap
		CollisionObject2DSW *owner;
		ID id;
		int rc;
	};
	struct ElementSet {
		std::vector<BinEntry> entries;
		int live = 0; // entries that are not gaps
		size_t lower_bound(ID p_id) const;
		BinEntry *find(const Element *p_element);
		bool has(const Element *p_element) const;
		BinEntry *insert(Element *p_element); // with count 0
		void erase(const Element *p_element);
		bool empty() const { return live == 0; }
		int size() const { return live; }
		// The elements in id order, the gaps skipped.
		struct Iterator {
			const BinEntry *at;
			const BinEntry *end;
			const BinEntry &operator*() const { return *at; }
			const BinEntry *operator->() const { return at; }
			Iterator &operator++() {
				do {
					++at;
				} while (at != end && !at->element);
				return *this;
			}
			bool operator!=(const Iterator &p_other) const { return at != p_other.at; }
		};
		Iterator begin() const {
			Iterator it{ entries.data(), entries.data() + entries.size() };
			while (it.at != it.end && !it.at->element)
				++it.at;
			return it;
		}
		Iterator end() const { return Iterator{ entries.data() + entries.size(), entries.data() + entries.size() }; }
	};

	struct Element {
		ID self = 0;
		CollisionObject2DSW *owner = nullptr;
		bool _static = false;
		bool large = false; // in large_elements instead of cells
		Rect2 aabb;         // as given to move (zero when not in the grid)
		uint32_t slot = 0;  // in slot_bounds, for the element's whole life
		int subindex = 0;
		uint64_t pass = 0;
		PairList paired;
	};

	struct PairData {
		bool colliding = false;
		int rc = 1;
		void *ud = nullptr;
	};

	struct PosBin {
		int32_t x = 0, y = 0;
		ElementSet object_set;
		ElementSet static_object_set;
		// The object every element of the bin belongs to, while they all
		// belong to one (mixed is then false; it stays true until the bin
		// empties): an element entering such a bin of its own object's
		// elements (a body with many shapes) has no one to pair with, and
		// the walk over them is skipped.
		CollisionObject2DSW *sole_owner = nullptr;
		bool mixed = false;
		PosBin *next = nullptr;
	};

	struct CellRange {
		int64_t fx = 0, fy = 0, tx = -1, ty = -1; // empty by default
		int64_t count() const { return (tx < fx || ty < fy) ? 0 : (tx - fx + 1) * (ty - fy + 1); }
	};

	Map<ID, Element> element_map;

	std::vector<SlotBounds> slot_bounds;
	std::vector<uint32_t> free_slots;
	void _set_bounds(Element &p_elem, const Rect2 &p_aabb);
	Map<ID, Element *> large_elements;
	ID current = 0;
	uint64_t pass = 1;
	int cell_size = 128;
	uint32_t hash_table_size = 0;
	PosBin **hash_table = nullptr;

	// Pair records and bins freed in one step are mostly needed again in the
	// next (boxes in a pile cross cell borders back and forth), so they are
	// kept here for reuse instead of going back to the heap. Nothing orders
	// by their addresses, so reuse does not change any walk.
	std::vector<PairData *> free_pair_data;
	std::vector<PosBin *> free_bins;
	PairData *_new_pair_data();
	void _free_pair_data(PairData *p_data);
	PosBin *_new_bin();
	void _free_bin(PosBin *p_bin);

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	static bool _is_in_grid(const Rect2 &p_rect);
	CellRange _cells(const Rect2 &p_rect) const;
	PosBin *_find_bin(int32_t p_x, int32_t p_y, uint32_t &r_idx) const;

	void _pair_attempt(Element *p_elem, Element *p_with);
	void _unpair_attempt(Element *p_elem, Element *p_with);
	void _check_motion(Element *p_elem);
	void _enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	// Adds (p_add) or takes away the virtual cell every couple shares where
	// one side is large, for p_elem at the given presence and size.
	void _large_relations(Element *p_elem, bool p_present, bool p_large, bool p_add);
	bool _can_pair(const Element *p_a, const Element *p_b) const;
	template <class Test>
	void _cull_cell(PosBin *p_bin, const Test &p_test, CollisionObject2DSW **p_results, int p_max, int *p_indices, int &r_count);
	template <class Test>
	int _cull_all(const Test &p_test, CollisionObject2DSW **p_results, int p_max, int *p_indices);

public:
	ID create(CollisionObject2DSW *p_object, int p_subindex = 0) override;
	void move(ID p_id, const Rect2 &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObject2DSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override {}

	// Consistency walk for tests and the fuzz target: every invariant above.
	// Returns false (and prints which) on the first broken one.
	bool check_invariants() const;
	int get_pair_count() const; // pair records, each counted once
	int get_bin_count() const;
	uint32_t get_bucket_count() const { return hash_table_size; }
	int get_cell_size() const { return cell_size; }
	// One cell: a piece's walk visits two or three cells.
	real_t get_segment_piece_length() const override { return real_t(cell_size); }

	static BroadPhase2DSW *_create();

	BroadPhase2DHashGrid();
	~BroadPhase2DHashGrid();
};
