#pragma once

// The broad phase as a grid of square cells kept in a fixed, prime-sized
// hash table of bins (one bin per occupied cell, freed when it empties),
// with a second, finer grid beside it that finds each element's neighbours.
//
// What the callers see is the grid's: two elements have a pair exactly
// when their objects differ, they are not both static and they share at
// least one (real or virtual) cell; the pair callback fires when the bounds
// of such a couple start to overlap (strictly), the unpair callback when
// they stop or stop sharing a cell, and the events of one call come in the
// grid's order (below). Nothing but those callbacks and the culls' answers
// depends on how the pairs are found.
//
// Invariants:
// - An element with non-zero bounds that covers at most MAX_ELEMENT_CELLS
//   cells is in exactly the cells its bounds cover, in the set of each bin
//   that matches its static flag. An element covering more is "large": it
//   is in no cell but in large_elements, and shares a virtual cell with
//   every other element that has non-zero bounds, so a huge shape (or a
//   scaled line) costs one list entry instead of millions of bins. The
//   culls walk these cells.
// - Every element in the grid keeps a fat box around its bounds (grown by
//   an eighth of its larger side and stretched four times its last move
//   ahead, for elements that are neither static nor large; chosen by the
//   instructions of piles of 2,000 and 5,000 boxes), and is in the cells of the
//   near grid (cells half the grid's) that the fat box covers, or,
//   past MAX_ELEMENT_CELLS of them, in near_large. Two elements that could
//   pair keep each other in their near lists exactly while their fat boxes
//   meet (closed). A move within the fat box tests only the near list; a
//   move out of it makes a new fat box and looks its neighbours up in the
//   near grid. Without it every move tested every element that shared a
//   cell: about a hundred for a box of 16 in a pile in cells of 128.
// - A near entry's overlap flag is set exactly while the two bounds overlap
//   strictly, on both sides, and the entry keeps what the pair callback
//   returned.
// - Bounds equal to the zero rectangle, or with a NaN or infinite
//   coordinate, mean "in no cell".
// Everything keyed by element (a cell's elements, an element's near list)
// is sorted by element id, so every walk is in a fixed order that does not
// depend on where the allocator put things.
//
// The order of the events of one move (or of the moves that set_static and
// remove make), as the grid gives them: first the overlapping pairs that
// lose their last shared cell, those with a large side in id order, then
// the others by the last cell they shared (x, then y) and in it dynamic
// partners before static ones, each by id; then every other change of
// overlap, in id order.

#include "core/map.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

#include <vector>

class BroadPhase2DHashGrid : public BroadPhase2DSW {
public:
	// Past this many cells an element leaves the grid for the large list, and
	// a cull walks every element instead of the cells; the same for the near
	// grid.
	static constexpr int64_t MAX_ELEMENT_CELLS = 4096;
	// The near grid's cells are this many times smaller than the grid's
	// (2 against 4: a pile of 5,000 boxes of 16 steps a fifth faster, the
	// smaller piles the same).
	static constexpr int NEAR_CELLS_PER_CELL = 2;

	// Every element's bounds as the far corners, in one dense array indexed
	// by the element's slot (slots of removed elements are handed out
	// again): the motion check reads its partners' bounds from here instead
	// of from each partner's record. max = pos + size, the same sum the
	// strict overlap test makes. The fat box is kept the same way.
	struct SlotBounds {
		real_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
	};
	// A near entry's word beside it: the partner's slot and the overlap flag.
	static constexpr uint32_t OVERLAP_BIT = 0x80000000u;
	static constexpr uint32_t SLOT_MASK = 0x7FFFFFFFu;
	// The slot no element takes: bounds that overlap nothing, for the word
	// beside a gap in a near list.
	static constexpr uint32_t GAP_SLOT = 0;

private:
	struct Element;

	// An element's near list, kept sorted by the partner's id in one array:
	// the motion check walks it on every move. Beside each entry, in an
	// array of its own that the motion check alone reads, is one word: the
	// partner's bounds slot (see slot_bounds) and the overlap flag, kept
	// equal on both sides. A removed entry leaves a gap, as a cell's element
	// does (see ElementSet): partner null, the id kept for the search, the
	// word GAP_SLOT with the flag clear, so the motion check never stops at
	// it. Moving every later entry instead made freeing a pile quadratic (a
	// sensor near every box lost one entry from the front per box). The
	// gaps go in one pass once they outnumber the entries, but never from
	// the list of an element whose entries are being walked; an array never
	// ends in a gap; an entry arriving where a gap lies at or just before
	// its place takes the gap.
	struct PairEntry {
		Element *partner; // null for a gap
		void *ud;         // what the pair callback returned, while overlapping
		ID partner_id;
	};
	struct PairList {
		std::vector<PairEntry> entries;
		std::vector<uint32_t> hot; // partner's slot | OVERLAP_BIT when overlapping
		int live = 0;              // entries that are not gaps
		size_t lower_bound(ID p_id) const;
		int find(const Element *p_partner) const; // index, or -1
		void insert(Element *p_partner);
		void reserve_neighbours();
		// Leaves a gap: every other index stays valid.
		void erase_at(int p_index);
		// erase_at, then the gaps go if they outnumber the entries.
		void erase(const Element *p_partner);
		void compact_if_sparse();
		void drop_gaps();
		int size() const { return live; }
		int length() const { return int(entries.size()); } // gaps included
		bool colliding(int p_index) const { return (hot[p_index] & OVERLAP_BIT) != 0; }
		void set_colliding(int p_index, bool p_colliding) { hot[p_index] = (hot[p_index] & SLOT_MASK) | (p_colliding ? OVERLAP_BIT : 0); }
	};

	// Where the bins' arrays live: blocks of a power of two bytes, carved
	// from slabs the broad phase keeps for its whole life (each as large as
	// those before it together, 64 KB at first), with a free list per size.
	// A pile that forms fills ever more cells ever more densely, and every
	// bin's array grew on its own from the heap, several times a step while
	// 5,000 boxes landed; now a pile allocates a few slabs in its whole run.
	struct BinArrays {
		static constexpr int CLASSES = 48;
		void *free_head[CLASSES] = {};
		std::vector<void *> slabs;
		unsigned char *cursor = nullptr;
		size_t left = 0;
		size_t made = 0; // bytes in slabs
		// A slab made ahead by reserve, taken up when the cursor's runs out.
		unsigned char *ahead = nullptr;
		size_t ahead_bytes = 0;
		static int class_of(size_t p_bytes);
		void *take(size_t p_bytes);
		// Slabs of p_bytes in all, the new one kept for when the cursor's
		// runs out; nothing while a slab made ahead waits.
		void reserve(size_t p_bytes);
		void give(void *p_block, size_t p_bytes);
		BinArrays() = default;
		BinArrays(const BinArrays &) = delete;
		BinArrays &operator=(const BinArrays &) = delete;
		~BinArrays();
	};
	template <class T>
	struct BinAllocator {
		using value_type = T;
		BinArrays *arrays;
		explicit BinAllocator(BinArrays *p_arrays) :
				arrays(p_arrays) {}
		template <class U>
		BinAllocator(const BinAllocator<U> &p_other) :
				arrays(p_other.arrays) {}
		T *allocate(size_t p_count) { return static_cast<T *>(arrays->take(p_count * sizeof(T))); }
		void deallocate(T *p_block, size_t p_count) { arrays->give(p_block, p_count * sizeof(T)); }
		template <class U>
		bool operator==(const BinAllocator<U> &p_other) const { return arrays == p_other.arrays; }
		template <class U>
		bool operator!=(const BinAllocator<U> &p_other) const { return arrays != p_other.arrays; }
	};

	// The elements of one cell of one kind, sorted by id. An array rather
	// than a tree: entering a cell allocates nothing once the bin's array
	// has grown, and bins are reused with their arrays. A removed element
	// leaves a gap (element null, its id kept, so the array stays sorted for
	// the search) instead of moving every later entry: removing n elements
	// in id order cost O(n^2) moves. The gaps go in one pass once they
	// outnumber the elements, an element entering where a gap lies at or
	// just before its place takes the gap, and walks skip them.
	// The owner and slot beside the element let a near look-up judge an
	// entry from the dense arrays without reading the element itself.
	struct BinEntry {
		Element *element; // null for a gap
		CollisionObject2DSW *owner;
		ID id;
		uint32_t slot;
	};
	struct ElementSet {
		std::vector<BinEntry, BinAllocator<BinEntry>> entries;
		explicit ElementSet(BinArrays *p_arrays) :
				entries(BinAllocator<BinEntry>(p_arrays)) {}
		int live = 0; // entries that are not gaps
		size_t lower_bound(ID p_id) const;
		bool has(const Element *p_element) const;
		void insert(Element *p_element);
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

	// A rectangle of cells, both ends included; empty when from exceeds to.
	struct CellRange {
		int32_t fx = 0, fy = 0, tx = -1, ty = -1; // empty by default
		int64_t count() const { return (tx < fx || ty < fy) ? 0 : (int64_t(tx) - fx + 1) * (int64_t(ty) - fy + 1); }
		// The last column a walk over the cells visits: none when either
		// axis is empty, so an empty range of rows is not walked column by
		// column (the columns of a box of negative height can be billions).
		int64_t last_x() const { return ty < fy ? int64_t(fx) - 1 : tx; }
		bool has(int32_t p_x, int32_t p_y) const { return p_x >= fx && p_x <= tx && p_y >= fy && p_y <= ty; }
		bool meets(const CellRange &p_other) const { return !(p_other.tx < fx || tx < p_other.fx || p_other.ty < fy || ty < p_other.fy); }
		bool operator==(const CellRange &p_other) const { return fx == p_other.fx && fy == p_other.fy && tx == p_other.tx && ty == p_other.ty; }
	};

	struct Element {
		ID self = 0;
		CollisionObject2DSW *owner = nullptr;
		bool _static = false;
		bool large = false;      // in large_elements instead of cells
		bool near_large = false; // in near_large instead of the near grid's cells
		Rect2 aabb;              // as given to move (zero when not in the grid)
		CellRange cells;         // of aabb in the grid, while in it and not large
		CellRange near_cells;    // of the fat box in the near grid, while in it
		uint32_t slot = 0;       // in slot_bounds and fat_bounds, for the element's whole life
		int near_large_index = -1;
		int subindex = 0;
		uint64_t pass = 0; // of the last cull that met it
		PairList paired;        // the near list
	};

	// One occupied cell. sole_owner and mixed serve the near grid: the
	// object every element of the bin belongs to, while they all belong to
	// one (mixed is then false; it stays true until the bin empties): an
	// element looking for neighbours in such a bin of its own object's
	// elements (a body with many shapes) has no one to pair with, and the
	// walk over them is skipped.
	struct PosBin {
		int32_t x = 0, y = 0;
		ElementSet object_set;
		ElementSet static_object_set;
		CollisionObject2DSW *sole_owner = nullptr;
		bool mixed = false;
		PosBin *next = nullptr;
		explicit PosBin(BinArrays *p_arrays) :
				object_set(p_arrays), static_object_set(p_arrays) {}
	};

	// One of the two grids: the bins of its cells in a hash table of fixed
	// size.
	struct Grid {
		int cell_size = 128;
		// 1 / cell_size while that is a power of two: scaling by it gives
		// the same coordinates as the division, which cells_of makes only
		// for other sizes.
		real_t cell_scale = 0;
		void set_cell_size(int p_size);
		uint32_t table_size = 0;
		PosBin **table = nullptr;
		CellRange cells_of(real_t p_min_x, real_t p_min_y, real_t p_max_x, real_t p_max_y) const;
		PosBin *find_bin(int32_t p_x, int32_t p_y, uint32_t &r_idx) const;
	};

	Map<ID, Element> element_map;
	// The element of each id, by the id's high bits then its low ten: a move
	// finds its element in two loads instead of a walk down the map. A page
	// goes when its last element does (ids are never handed out again).
	static constexpr int ID_PAGE_BITS = 10;
	struct IdPage {
		Element *at[1 << ID_PAGE_BITS] = {};
		int live = 0;
	};
	std::vector<IdPage *> id_pages;
	Element *_element(ID p_id) const {
		size_t page = p_id >> ID_PAGE_BITS;
		return page < id_pages.size() && id_pages[page] ? id_pages[page]->at[p_id & ((1 << ID_PAGE_BITS) - 1)] : nullptr;
	}

	std::vector<SlotBounds> slot_bounds;
	std::vector<SlotBounds> fat_bounds;
	std::vector<uint64_t> near_stamps; // by slot: the near look-up that last met the element
	std::vector<uint32_t> free_slots;
	void _set_bounds(Element &p_elem, const Rect2 &p_aabb);
	Map<ID, Element *> large_elements;
	std::vector<Element *> near_large;
	ID current = 0;
	uint64_t pass = 1;
	uint64_t near_pass = 1;
	Grid grid;
	Grid near_grid;

	// Bins freed in one step are mostly needed again in the next (boxes in
	// a pile cross cell borders back and forth), so they are kept here for
	// reuse instead of going back to the heap. Nothing orders by their
	// addresses, so reuse does not change any walk.
	PosBin *free_bins = nullptr; // linked by next, the last freed first
	BinArrays bin_arrays; // destroyed after the bins (the destructor frees them)
	// The slabs keep BIN_BYTES_PER_ELEMENT for every element in the grid
	// that is not static (a box in a pile draws about 880 bytes: its cells'
	// arrays in both grids, with their gaps and free blocks), made as the
	// elements enter the grid: a pile that forms draws on what its bodies
	// brought instead of growing the slabs in its last rows.
	static constexpr size_t BIN_BYTES_PER_ELEMENT = 1536;
	int dynamic_in_grid = 0;
	PosBin *_new_bin();
	void _free_bin(PosBin *p_bin);
	void _enter_cells(Grid &p_grid, Element *p_elem, const CellRange &p_cells, const CellRange &p_keep, bool p_near);
	void _exit_cells(Grid &p_grid, Element *p_elem, const CellRange &p_cells, const CellRange &p_keep);

	// The scratch of a move: partners found near, and the pairs that lose
	// their last shared cell with their keys. Kept from move to move.
	struct ExitEvent {
		int32_t x, y; // the last cell shared
		bool _static;
		ID id;
		Element *partner;
		void *ud;
	};
	std::vector<Element *> near_found;
	std::vector<ExitEvent> exits;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	static bool _is_in_grid(const Rect2 &p_rect);
	bool _can_pair(const Element *p_a, const Element *p_b) const;
	static SlotBounds _fat_box(bool p_still, const Rect2 &p_aabb, const Rect2 &p_old);
	bool _fat_still_fits(const Element &p_elem, const Rect2 &p_aabb) const;
	void _find_near(Element *p_elem, const SlotBounds &p_fat, const CellRange &p_cells, bool p_large);
	void _unpair_lost(Element *p_elem, const Rect2 &p_aabb, bool p_in, bool p_large, const CellRange &p_cells);
	void _check_motion(Element *p_elem);
	void _move_slow(Element &e, const Rect2 &p_aabb);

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

	void prefetch(ID p_id, bool p_lists) const override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override {}

	// Consistency walk for tests and the fuzz target: every invariant above.
	// Returns false (and prints which) on the first broken one.
	bool check_invariants() const;
	int get_pair_count() const; // near entries, each couple counted once
	int get_bin_count() const;  // of the grid the culls walk
	uint32_t get_bucket_count() const { return grid.table_size; }
	int get_cell_size() const { return grid.cell_size; }
	// One cell: a piece's walk visits two or three cells.
	real_t get_segment_piece_length() const override { return real_t(grid.cell_size); }

	static BroadPhase2DSW *_create();

	BroadPhase2DHashGrid();
	~BroadPhase2DHashGrid();
};
