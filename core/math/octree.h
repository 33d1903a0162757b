#pragma once

// A loose octree of boxes with optional pairing, one per 3D scenario.
//
// Shape of the data: a hierarchy of cubes (octants), each child one eighth of
// its parent; child slot bit 0 is the upper half along x, bit 1 along y, bit 2
// along z. An element is placed in the highest octants whose edge is below
// four times its longest side (times 1.01), so a big element sits high and a
// small one is pushed down, possibly into several siblings at once. Every
// placement is one `Member`: an owner record in the element and an entry in the
// octant; `container_box` is the union of the placement cubes, so a move that
// stays inside it touches no octant.
//
// Pairing: two elements that meet on the way down (one stored in an octant
// the other passes or lies under) and whose type bits and masks accept each
// other form a candidate pair, reference counted by the number of meetings.
// The overlap check after every change calls the pair callback when a
// candidate pair's boxes start to overlap (strictly, touching faces do not)
// and the unpair callback when they stop or the pair goes away.
//
// Elements live inside the nodes of an ordered map keyed by id, so their
// addresses are stable; ids run upward from 1 and are never reused (0 is the
// invalid id). Pair records come from a slot pool the tree keeps for its
// whole life (freed records go to its free list), found by key in an open-addressed
// table, so pairing and unpairing in a busy scene allocate nothing once the
// blocks and the table have grown to the scene's size. Every walk is stamped
// with a 64-bit pass number instead of a visited set.
//
// Each element keeps its records as an array of links in the order they
// were made: beside each link, a key holds the other element's slot in a
// dense array of boxes and copies of the record's overlap flag and near
// bit, so the overlap check after a move reads one small box per record it
// visits and touches the record itself only when the overlap changes. A record that ends leaves a hole in both
// arrays (its slot is cleared); an array closes its holes, in order, once
// they are more than half of it. The arrays are blocks of the tree's link
// store, in size classes with free lists, so an element whose candidates
// grow takes a block another element gave back.
//
// Boxes are checked at the door: a position outside ±1e15, a size outside
// 0..1e15 or any non-finite component is refused, and a root that would have
// to grow past an edge of 1e15 to enclose a box refuses that box too, so a
// bad box can neither make the root grow without bound nor land outside it.
//
// The typed `Octree<T, use_pairs>` below is a thin front over the untyped
// core, so only one copy of the tree code is compiled.

#include "core/list.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/slot_allocator.h"
#include "core/vector.h"

typedef uint32_t OctreeElementID;

class OctreeBase {
public:
	typedef void *(*RawPairCallback)(void *p_userdata, OctreeElementID p_id_a, void *p_a, int p_subindex_a, OctreeElementID p_id_b, void *p_b, int p_subindex_b);
	typedef void (*RawUnpairCallback)(void *p_userdata, OctreeElementID p_id_a, void *p_a, int p_subindex_a, OctreeElementID p_id_b, void *p_b, int p_subindex_b, void *p_pair_data);

	// Largest coordinate and size accepted, and the largest root edge.
	static constexpr double COORD_LIMIT = 1e15;

private:
	struct Element;
	struct Octant;
	struct PairData;

	// One record as seen from one of its two elements (the other
	// element's slot and the record's flags are in the link's key).
	struct PairLink {
		PairData *pair = nullptr; // null: a hole left by a record that ended
	};

	// Every element's box as its two corners, in one array indexed by the
	// element's slot (slots of erased elements are reused), so the overlap
	// check reads a partner's box from a small dense block instead of from
	// the element's map node. max is pos + size, as the overlap test sums it.
	// Each corner fills four lanes, the fourth 0 in min and 1 in max so that
	// it always passes, and the check compares a whole corner at once.
	//
	// In a second array by slot, the element's fat box (the same four-lane
	// corners): the box grown by an eighth of its
	// longest side, and along the way it last moved by eight times that
	// move (at most four times its longest side, so that a falling body
	// makes it again, each time a walk over all its links, every several
	// steps rather than every two or three), made again only when the box
	// leaves it.
	// Every element's box lies inside its fat box. Two elements whose fat
	// boxes are apart (not even touching) cannot overlap until one of them
	// leaves its fat box, so each link carries a "near" bit (fat boxes
	// meet), kept in step on both sides whenever either fat box is made
	// again, and the overlap check after a move reads only the near links
	// and those still marked overlapping: no other can have changed. Links
	// are still visited in their order, so the callbacks come in the order
	// a full check gives them. The check reads the boxes and the refresh of
	// the near bits the fat boxes: apart, each reads two neighbours' entries
	// (elements made one after the other) from one cache line.
	struct SlotBox {
		real_t min[4];
		real_t max[4];
	};
	static_assert(sizeof(SlotBox) == 8 * sizeof(real_t), "a slot box is two corners of four lanes: half a cache line");

	// A growable array of links that keeps their order; erasing leaves a
	// hole, and the holes are closed up once they outnumber the links. The
	// memory is one block of the tree's link store (its keys, the live
	// bits of a large block, then its links), so the array is only a view: the tree takes
	// and returns its block, and an element copied into the map must not
	// have one yet.
	struct PairLinks {
		PairLink *data = nullptr;
		// Beside each link, its other_slot with the overlap flag in the top
		// bit and the near bit below it (0 for a hole): the overlap check
		// reads a link's key, and the link itself only on a change.
		uint32_t *keys = nullptr;
		// One bit a link, set when its key is near or overlapping: the
		// overlap check after a move visits the set bits only, so it costs
		// the few links that can have changed, not every candidate (a pile
		// gives each element a hundred or more, of which a handful are near).
		// Up to LINK_INLINE_BITS links the bits are the inline words below,
		// read with the element itself; beyond, words after the block's keys.
		uint64_t *live_bits = nullptr;
		uint64_t inline_bits[4] = {};
		int size = 0; // slots in use, holes included
		int capacity = 0; // 0, or LINK_BASE << size_class
		int holes = 0;
		int size_class = -1; // the store's class of the block, -1 for none

		int live() const { return size - holes; }
		PairLinks() {}
		PairLinks(const PairLinks &p_other);
		PairLinks &operator=(const PairLinks &p_other);
	};

	// The link store: blocks in size classes of 8, 16, 32, ... links (each
	// twice the last, so that a block in use is at least half full). A
	// block given back goes on its class's free list; a class with an
	// empty list carves a run of new blocks from the link chunks, which
	// every class shares (see _link_run_take), so elements whose
	// candidates grow trade blocks among themselves and the heap sees a
	// call only when the links' memory doubles.
	enum {
		LINK_BASE = 8,
		LINK_CLASSES = 25, // up to 8 << 24 links an element
	};
	// Every pool of the tree (placements, octants, link blocks; the pair
	// records have their own, below) carves its objects from chunks that live as long as the
	// tree, each chunk as big as everything the pool made before it (at
	// least a pool's first size, at most 64 MiB), so a tree that grows to n
	// objects asks the heap about log n times per pool, and a pile that is
	// still building (its candidates growing step by step) only now and
	// then.
	struct Chunk {
		Chunk *next;
		uint64_t pad; // keeps what follows 16-byte aligned
	};
	static_assert(sizeof(Chunk) == 16, "chunk contents start 16 bytes in");
	// A link is a pointer, and a block's keys (a multiple of 8 four-byte
	// keys) and live bits (whole words) end where links may start: a pile's thousands of elements with a hundred candidates each
	// keep 12 bytes a candidate, not 20.
	static_assert(sizeof(PairLink) == 8, "PairLink is a pointer");

	// One placement: the element's entry in an octant's list (linked in
	// the order the entries were made) and its owner record in the element.
	// Placements, like octants, come from free lists the tree keeps until it
	// is destroyed, so an element moving across octants allocates nothing
	// once the lists have grown.
	struct Member {
		Element *element = nullptr;
		Octant *octant = nullptr;
		Member *prev = nullptr;
		Member *next = nullptr; // also the free list's link
		uint32_t slot = 0; // the element's, so a cull reads its CullRecord alone
		uint32_t at = 0; // its entry in its list's slots
	};

	// What a cull reads of an element, in a third array by slot beside the
	// boxes: its box as it was given, the object and sub-index it returns,
	// its type bits and the stamp of the last cull that met it. A cull
	// walking its members then reads one small record an element from a
	// dense block, not the element's map node, and writes nothing there.
	struct CullRecord {
		AABB box;
		uint32_t type_bits = 0;
		int sub_index = 0;
		void *object = nullptr;
		uint64_t stamp = 0;
	};

	// Beside the links, the members' slots in the list's order, for the
	// culls: a cull reads them side by side and fetches the records ahead
	// instead of waiting on each link in turn. A member taken out leaves a
	// hole (SLOT_HOLE) until the holes are half of the entries, when the
	// entries are made again from the links; the array goes with the last
	// member. Arrays are cut from chunks of the tree's, by size (8 entries
	// times a power of two); one given back waits in its size's free list
	// for the next list that grows to that size.
	enum : uint32_t { SLOT_HOLE = ~uint32_t(0) };
	struct MemberList {
		Member *first = nullptr;
		Member *last = nullptr;
		uint32_t *slots = nullptr;
		uint32_t used = 0; // entries, holes among them
		uint32_t live = 0;
		uint32_t capacity = 0;
		bool empty() const { return first == nullptr; }
	};

	// A growable array of pointers whose clear keeps the memory: the owner
	// records of an element (in the order its octants were filled), and a
	// move's scratch list of old octants.
	template <class T>
	struct PtrArray {
		T **data = nullptr;
		int size = 0;
		int capacity = 0;

		bool empty() const { return size == 0; }
		void push_back(T *p_item) {
			if (size == capacity) {
				int grown = capacity ? capacity * 2 : 8;
				data = static_cast<T **>(memrealloc(data, sizeof(T *) * grown));
				capacity = grown;
			}
			data[size++] = p_item;
		}
		void clear() { size = 0; }
		PtrArray() {}
		PtrArray(const PtrArray &p_other) { *this = p_other; }
		PtrArray &operator=(const PtrArray &p_other) {
			if (this != &p_other) {
				size = 0;
				for (int i = 0; i < p_other.size; i++)
					push_back(p_other.data[i]);
			}
			return *this;
		}
		~PtrArray() {
			if (data)
				memfree(data);
		}
	};

	struct Octant {
		AABB box; // always a cube
		uint64_t last_stamp = 0;
		Octant *parent = nullptr; // also the free list's link
		Octant *children[8] = {};
		int child_count = 0;
		int parent_index = -1;
		MemberList pairable_members;
		MemberList members;
		// Marks of the move under way (see move()): on the way from the
		// element's old placements up to where it is inserted again, one
		// of those placements, on the way to the new ones, one of those.
		uint64_t move_old = 0;
		uint64_t move_old_placement = 0;
		uint64_t move_new = 0;
		uint64_t move_new_placement = 0;
	};

	struct Element {
		OctreeBase *octree = nullptr;
		void *object = nullptr;
		int sub_index = 0;
		bool pairable = false;
		uint32_t pair_mask = 0;
		uint32_t type_bits = 0;
		uint64_t last_stamp = 0;
		OctreeElementID id = 0;
		uint32_t slot = 0;
		bool near_stale = false; // the fat box was made again since the links' near bits
		Octant *common_parent = nullptr;
		AABB box;
		AABB container_box;
		PairLinks pairs;
		PtrArray<Member> octant_owners;
		// The elements moved just before and after this one the last time
		// it moved (null when unknown or erased since): a scene moves its
		// elements in the same order step after step, so a move asks for
		// what the next ones will read while it works.
		Element *moved_before = nullptr;
		Element *moved_after = nullptr;
	};

	// A pair's key: the larger id in the high half, the smaller in the low
	// half. Ids are never 0, so neither is a key: 0 marks a free table slot.
	static uint64_t _pair_key(OctreeElementID p_a, OctreeElementID p_b) {
		return p_a < p_b ? (uint64_t(p_b) << 32) | p_a : (uint64_t(p_a) << 32) | p_b;
	}

	// A pair's record; its reference count lives in its table slot.
	struct PairData {
		bool overlapping = false;
		Element *first = nullptr;
		Element *second = nullptr;
		void *callback_data = nullptr;
		int first_index = -1; // this record's link in first->pairs
		int second_index = -1; // and in second->pairs
		uint64_t key = 0;
		uint32_t number = 0; // its place in the pool, as its slot names it
	};
	// A record's slot is one cache line; the pool's free list links through
	// its first word, and its number outlives it there, for the next record
	// the slot holds.
	static_assert(sizeof(PairData) <= 64 && offsetof(PairData, number) >= sizeof(void *), "a pair record fits a cache line and keeps its number while free");

	// Records are numbered in the order their slots are first handed out:
	// each run of PAIR_BLOCK_SIZE numbers lies side by side in one block
	// (blocks of 256 records at first, each then as big as all before it
	// together, at most 2^20 records, 64 MiB) and is one entry of
	// pair_block_table.
	enum {
		PAIR_BLOCK_SIZE = 256
	};
	struct PairBlock {
		alignas(64) uint8_t record[PAIR_BLOCK_SIZE][64];
	};
	struct PairPolicy : SlotPolicy {
		static constexpr size_t SLOT_SIZE = 64;
		static constexpr size_t SLOT_ALIGN = 64;
		static constexpr size_t FIRST_SLOTS = PAIR_BLOCK_SIZE;
		static constexpr size_t MOST_SLOTS = size_t(PAIR_BLOCK_SIZE) << 12;
		static constexpr const char *NAME = "OctreePairs";
	};
	static_assert(PairPolicy::MOST_SLOTS % PAIR_BLOCK_SIZE == 0, "every block holds whole runs");

	// Open addressing with linear probing; a power-of-two size kept at
	// most half full. The slot holds the record's reference count beside
	// its key, so the commonest change, a placement meeting a partner it
	// already has a record with (or leaving one it keeps), touches the
	// table only, and the record is read when it is made or ends. The
	// record is named by its number: block record / PAIR_BLOCK_SIZE of
	// pair_block_table, entry record % PAIR_BLOCK_SIZE.
	struct PairSlot {
		uint64_t key = 0;
		uint32_t record = 0;
		int32_t ref_count = 0;
	};
	static_assert(sizeof(PairSlot) == 16, "four pair slots a cache line");

	Map<OctreeElementID, Element> elements_by_id;
	// Beside the map, its elements by id in an open-addressed table
	// (linear probing, a power-of-two size at most half full), so a move
	// finds its element with one or two reads instead of a climb down the
	// tree.
	struct ElementSlot {
		OctreeElementID id = 0; // 0: free
		Element *element = nullptr;
	};
	ElementSlot *element_slots = nullptr;
	uint32_t element_slot_count = 0; // 0 or a power of two
	Chunk *chunks = nullptr; // every pool's, freed with the tree
	Octant *free_octants = nullptr;
	uint32_t octants_made = 0;
	Member *free_members = nullptr;
	uint32_t members_made = 0;
	uint32_t link_blocks_made[LINK_CLASSES] = {};
	uint8_t *link_arena_next = nullptr; // the free end of the link chunk in use
	uint8_t *link_arena_end = nullptr;
	size_t link_arena_made = 0; // bytes of every link chunk so far
	PtrArray<Member> old_members; // a move's copy of the placements it leaves, reused
	PtrArray<Octant> old_octants; // and of those of their octants it keeps, reused
	SlotBox *slot_boxes = nullptr;
	SlotBox *slot_fat_boxes = nullptr;
	CullRecord *slot_cull = nullptr;
	uint32_t slot_capacity = 0;
	uint32_t slot_high = 0; // slots below it have been handed out
	uint32_t *free_slots = nullptr; // a stack of the erased elements' slots
	uint32_t free_slot_count = 0;
	PairSlot *pair_slots = nullptr;
	uint32_t pair_slot_count = 0; // 0 or a power of two
	uint32_t pair_record_count = 0;
	SlotAllocator<PairPolicy> pair_pool;
	PairBlock **pair_block_table = nullptr; // every run of numbers, in order
	uint32_t pair_block_count = 0;
	uint32_t pair_block_capacity = 0;
	void *free_link_blocks[LINK_CLASSES] = {}; // each block's first word links the list
	RawPairCallback pair_callback = nullptr;
	RawUnpairCallback unpair_callback = nullptr;
	void *pair_user_data = nullptr;
	void *unpair_user_data = nullptr;
	OctreeElementID next_element_id = 1;
	uint64_t pass_stamp = 1;
	uint64_t move_counter = 0;
	uint64_t moving = 0; // the move under way's mark, 0 outside a move
	Element *last_moved = nullptr;
	real_t root_edge = 1.0;
	Octant *root = nullptr;
	int octant_count = 0;
	int overlap_count = 0;
	bool use_pairs = false;

	Element *_element_find(OctreeElementID p_id) const;
	bool _element_index_reserve(uint32_t p_elements);
	void _element_index_insert(OctreeElementID p_id, Element *p_element);
	void _element_index_erase(OctreeElementID p_id);

	static bool _box_has_surface(const AABB &p_box);
	static bool _boxes_overlap(const AABB &p_a, const AABB &p_b);
	bool _ensure_valid_root(const AABB &p_box);
	void _insert_element(Element *p_element, Octant *p_octant);
	void _place_in_octant(Element *p_element, Octant *p_octant);
	Octant *_octant_take();
	void _octant_release(Octant *p_octant);
	Member *_member_take(Element *p_element, Octant *p_octant, MemberList &p_list);
	void _member_release(Member *p_member, MemberList &p_list);
	enum { SLOT_ARRAY_SIZES = 28 };
	void *free_slot_arrays[SLOT_ARRAY_SIZES] = {};
	uint32_t slot_arrays_made[SLOT_ARRAY_SIZES] = {};
	uint32_t *_slot_array_take(uint32_t p_capacity);
	void _slot_array_give(uint32_t *p_array, uint32_t p_capacity);
	uint32_t _slot_take();
	void _slot_release(uint32_t p_slot);
	void _set_box(Element &p_element, const AABB &p_box);
	void _refresh_near(Element *p_element);
	void *_chunk_take(size_t p_object_bytes, uint32_t p_made, uint32_t p_first, uint32_t &r_count);
	uint8_t *_link_run_take(size_t p_block_bytes, uint32_t p_count, uint32_t &r_count);
	void *_link_block_take(int p_class);
	void _link_block_release(int p_class, void *p_block);
	bool _links_grow(PairLinks &p_links);
	void _links_release(PairLinks &p_links);
	enum {
		LINK_INLINE_BITS = 256 // as many as PairLinks::inline_bits holds
	};
	// The live bits' words of a block of p_capacity links (none when inline).
	static size_t _link_block_bit_words(int p_capacity) { return p_capacity <= LINK_INLINE_BITS ? 0 : size_t(p_capacity + 63) / 64; }
	static size_t _link_bit_words(int p_capacity) { return p_capacity <= LINK_INLINE_BITS ? LINK_INLINE_BITS / 64 : _link_block_bit_words(p_capacity); }
	static size_t _link_block_bytes(int p_capacity) { return (sizeof(uint32_t) + sizeof(PairLink)) * size_t(p_capacity) + sizeof(uint64_t) * _link_block_bit_words(p_capacity); }
	static void _links_set_key(PairLinks &p_links, int p_index, uint32_t p_key);
	void _links_push(PairLinks &p_links, PairData *p_pair, uint32_t p_other_slot, bool p_near, int *r_index);
	static void _links_erase(Element *p_element, int p_index);
	PairSlot *_pair_find(uint64_t p_key, uint32_t *r_free = nullptr) const;
	PairData *_pair_record(uint32_t p_record) const { return reinterpret_cast<PairData *>(pair_block_table[p_record / PAIR_BLOCK_SIZE]->record[p_record % PAIR_BLOCK_SIZE]); }
	PairData *_pair_insert(uint64_t p_key, uint32_t p_free);
	void _pair_erase(PairData *p_pair, PairSlot *p_slot = nullptr);
	void _pair_set_overlap(PairData *p_pair, bool p_overlap, Element *p_a, Element *p_b);
	void _pair_reference(Element *p_a, Element *p_b);
	void _pair_unreference(Element *p_a, Element *p_b);
	void _meet_members(Element *p_element, const MemberList &p_list, bool p_reference, bool p_stamped);
	void _pair_element(Element *p_element, Octant *p_octant);
	void _unpair_element(Element *p_element, Octant *p_octant);
	void _element_check_pairs(Element *p_element);
	void _move_order_note(Element *p_element);
	void _remove_element(Element *p_element);
	bool _remove_element_from_octant(Element *p_element, Octant *p_octant, Octant *p_limit);
	void _optimize();

	// One octant's own members that p_keep takes; false once the result is full.
	template <class Keep>
	bool _cull_members(Octant *p_octant, const Keep &p_keep, void **p_result, int *r_count, int p_max, int *p_subindex, uint32_t p_mask);
	// p_test picks the elements; p_octant_test the octants walked into,
	// which must pass every octant that may hold an element p_test picks.
	template <class Test, class OctantTest>
	void _cull(Octant *p_octant, const Test &p_test, const OctantTest &p_octant_test, void **p_result, int *r_count, int p_max, int *p_subindex, uint32_t p_mask);
	// As _cull with one test for elements and octants, where p_holds tells
	// of a box that every box within it passes p_test: under an octant
	// whose box it holds (p_held, the box of the highest such octant over
	// p_octant, or null), an element or a child octant whose box lies
	// within that box is taken without p_test. The same elements in the
	// same order.
	template <class Test, class Holds>
	void _cull_held(Octant *p_octant, const AABB *p_held, const Test &p_test, const Holds &p_holds, void **p_result, int *r_count, int p_max, uint32_t p_mask);
	static bool _box_within(const AABB &p_inner, const AABB &p_outer);

protected:
	void _set_pair_callback(RawPairCallback p_callback, void *p_userdata) {
		pair_callback = p_callback;
		pair_user_data = p_userdata;
	}
	void _set_unpair_callback(RawUnpairCallback p_callback, void *p_userdata) {
		unpair_callback = p_callback;
		unpair_user_data = p_userdata;
	}
	OctreeElementID _create(void *p_object, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask);
	void *_get(OctreeElementID p_id) const;

	int _cull_aabb(const AABB &p_aabb, void **p_result, int p_max, int *p_subindex, uint32_t p_mask);
	int _cull_segment(const Vector3 &p_from, const Vector3 &p_to, void **p_result, int p_max, int *p_subindex, uint32_t p_mask);
	int _cull_point(const Vector3 &p_point, void **p_result, int p_max, int *p_subindex, uint32_t p_mask);
	int _cull_convex(const Vector<Plane> &p_planes, void **p_result, int p_max, uint32_t p_mask);

public:
	// Whether a box passes the door: finite, within 1e15, no negative
	// size; a refused one is reported. Other broad phases that must refuse
	// what the tree refuses ask it too.
	static bool _check_box(const AABB &p_aabb);
	// The same test without the report, for a caller that says once what
	// the door would say at every move.
	static bool _box_passes_door(const AABB &p_aabb) {
		return p_aabb.pos.x >= -1e15 && p_aabb.pos.x <= 1e15 && p_aabb.pos.y >= -1e15 && p_aabb.pos.y <= 1e15 && p_aabb.pos.z >= -1e15 && p_aabb.pos.z <= 1e15 &&
		       p_aabb.size.x >= 0.0 && p_aabb.size.x <= 1e15 && p_aabb.size.y >= 0.0 && p_aabb.size.y <= 1e15 && p_aabb.size.z >= 0.0 && p_aabb.size.z <= 1e15;
	}

	void move(OctreeElementID p_id, const AABB &p_aabb);
	void set_pairable(OctreeElementID p_id, bool p_pairable, uint32_t p_type_bits, uint32_t p_pair_mask);
	void erase(OctreeElementID p_id);

	bool is_pairable(OctreeElementID p_id) const;
	AABB get_aabb(OctreeElementID p_id) const;
	bool has_element(OctreeElementID p_id) const { return _element_find(p_id) != nullptr; }

	bool has_root() const { return root != nullptr; }
	int get_octant_count() const { return octant_count; }
	int get_pair_count() const { return overlap_count; }
	// Candidate pairs recorded (overlapping or not); for tests.
	int get_record_count() const { return int(pair_record_count); }
	int get_element_count() const { return elements_by_id.size(); }
	uint64_t get_pass() const { return pass_stamp; }
	// The root cube, or the zero box when the tree is empty.
	AABB get_root_box() const { return root ? root->box : AABB(); }

	// Walks every structural invariant; for tests and the fuzz target only.
	bool check_consistency() const;

	explicit OctreeBase(real_t p_root_edge, bool p_use_pairs);
	OctreeBase(const OctreeBase &) = delete;
	OctreeBase &operator=(const OctreeBase &) = delete;
	~OctreeBase();
};

template <class T, bool USE_PAIRS = false>
class Octree : public OctreeBase {
public:
	typedef void *(*PairCallback)(void *p_userdata, OctreeElementID p_id_a, T *p_a, int p_subindex_a, OctreeElementID p_id_b, T *p_b, int p_subindex_b);
	typedef void (*UnpairCallback)(void *p_userdata, OctreeElementID p_id_a, T *p_a, int p_subindex_a, OctreeElementID p_id_b, T *p_b, int p_subindex_b, void *p_pair_data);

private:
	PairCallback typed_pair = nullptr;
	UnpairCallback typed_unpair = nullptr;
	void *typed_pair_userdata = nullptr;
	void *typed_unpair_userdata = nullptr;

	static void *_pair_trampoline(void *p_self, OctreeElementID p_id_a, void *p_a, int p_sa, OctreeElementID p_id_b, void *p_b, int p_sb) {
		Octree *self = static_cast<Octree *>(p_self);
		return self->typed_pair(self->typed_pair_userdata, p_id_a, static_cast<T *>(p_a), p_sa, p_id_b, static_cast<T *>(p_b), p_sb);
	}
	static void _unpair_trampoline(void *p_self, OctreeElementID p_id_a, void *p_a, int p_sa, OctreeElementID p_id_b, void *p_b, int p_sb, void *p_data) {
		Octree *self = static_cast<Octree *>(p_self);
		self->typed_unpair(self->typed_unpair_userdata, p_id_a, static_cast<T *>(p_a), p_sa, p_id_b, static_cast<T *>(p_b), p_sb, p_data);
	}

public:
	OctreeElementID create(T *p_object, const AABB &p_aabb = AABB(), int p_subindex = 0, bool p_pairable = false, uint32_t p_type_bits = 0, uint32_t p_pair_mask = 0) {
		return _create(p_object, p_aabb, p_subindex, p_pairable, p_type_bits, p_pair_mask);
	}
	T *get(OctreeElementID p_id) const { return static_cast<T *>(_get(p_id)); }

	void set_pair_callback(PairCallback p_callback, void *p_userdata) {
		typed_pair = p_callback;
		typed_pair_userdata = p_userdata;
		_set_pair_callback(p_callback ? _pair_trampoline : nullptr, this);
	}
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
		typed_unpair = p_callback;
		typed_unpair_userdata = p_userdata;
		_set_unpair_callback(p_callback ? _unpair_trampoline : nullptr, this);
	}

	// Each query returns how many objects it wrote, at most p_max, each once.
	int cull_aabb(const AABB &p_aabb, T **p_result, int p_max, int *p_subindex = nullptr, uint32_t p_mask = 0xFFFFFFFF) {
		return _cull_aabb(p_aabb, reinterpret_cast<void **>(p_result), p_max, p_subindex, p_mask);
	}
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, T **p_result, int p_max, int *p_subindex = nullptr, uint32_t p_mask = 0xFFFFFFFF) {
		return _cull_segment(p_from, p_to, reinterpret_cast<void **>(p_result), p_max, p_subindex, p_mask);
	}
	int cull_point(const Vector3 &p_point, T **p_result, int p_max, int *p_subindex = nullptr, uint32_t p_mask = 0xFFFFFFFF) {
		return _cull_point(p_point, reinterpret_cast<void **>(p_result), p_max, p_subindex, p_mask);
	}
	int cull_convex(const Vector<Plane> &p_planes, T **p_result, int p_max, uint32_t p_mask = 0xFFFFFFFF) {
		return _cull_convex(p_planes, reinterpret_cast<void **>(p_result), p_max, p_mask);
	}

	explicit Octree(real_t p_root_edge = 1.0)
	    : OctreeBase(p_root_edge, USE_PAIRS) {}
};
