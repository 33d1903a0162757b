// GridMap: keys and cells, the octants' server objects as the recording
// visual and physics servers see them (calls per octant, transforms,
// world entry and exit), settings, the mesh-library link, areas, baking,
// the stored form (including a scene saved and loaded in both formats) and
// the script interface.

#include "modules/gridmap/grid_map.h"
#include "modules/gridmap/register_types.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/light.h"
#include "scene/resources/material.h"
#include "tests/modules/gridmap/grid_map_test.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

using gridmap_test::v3;

namespace {

// A square of two triangles in the xz plane, extents +-p_half, facing up.
Ref<Mesh> quad_mesh(float p_half = 1, const Ref<Material> &p_material = Ref<Material>(), float p_y = 0) {
	DVector<Vector3> v;
	const Vector3 a(-p_half, p_y, -p_half), b(p_half, p_y, -p_half), c(p_half, p_y, p_half), d(-p_half, p_y, p_half);
	for (const Vector3 &p : { a, b, c, a, c, d })
		v.push_back(p);
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = v;
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	if (p_material.is_valid())
		m->surface_set_material(0, p_material);
	return m;
}

// Item 0: floor (mesh and box shape); 1: wall (mesh, no shape); 2: empty.
Ref<MeshLibrary> library() {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, quad_mesh());
	Ref<BoxShape> box = memnew(BoxShape);
	lib->set_item_shape(0, box);
	lib->create_item(1);
	lib->set_item_mesh(1, quad_mesh(0.5));
	lib->create_item(2);
	return lib;
}

// A multimesh's bounds are the box of every instance's turned mesh.
void expect_bounds_of_every_instance(const gridmap_test::ServerMultiMesh &p_mm, const AABB &p_mesh_box) {
	AABB expected = p_mm->get_instance_transform(0).xform(p_mesh_box);
	for (int i = 1; i < p_mm->get_instance_count(); i++)
		expected.merge_with(p_mm->get_instance_transform(i).xform(p_mesh_box));
	const AABB got = p_mm->get_aabb();
	for (int a = 0; a < 3; a++) {
		EXPECT_NEAR(got.pos[a], expected.pos[a], 1e-5) << a;
		EXPECT_NEAR(got.size[a], expected.size[a], 1e-5) << a;
	}
}

} // namespace

class GridMapNodeTest : public GridMapTest {
protected:
	GridMap *map = nullptr;
	void SetUp() override {
		GridMapTest::SetUp();
		map = memnew(GridMap);
		map->set_name("Map");
	}
	void TearDown() override {
		if (map && !map->get_parent())
			memdelete(map);
		map = nullptr;
		GridMapTest::TearDown();
	}
	void enter() {
		root()->add_child(map);
		flush();
	}
	const GridMap::Octant &octant(int x, int y, int z, int area = 0) {
		const GridMap::OctantKey k = GridMap::OctantKey::make(x, y, z, area);
		EXPECT_TRUE(map->get_octant_map().has(k));
		return map->get_octant_map()[k];
	}
	std::vector<std::string> octant_keys() {
		std::vector<std::string> out;
		for (const GridMap::OctantMap::Element *E = map->get_octant_map().front(); E; E = E->next())
			out.push_back(std::to_string(E->key().area()) + ":" + std::to_string(E->key().x()) + "," + std::to_string(E->key().y()) + "," + std::to_string(E->key().z()));
		return out;
	}
	// The instance transforms of one item's multimesh in an octant.
	std::vector<Transform> instances(const GridMap::Octant &g, int item) {
		std::vector<Transform> out;
		const gridmap_test::ServerMultiMesh mm{ g.items[item].multimesh };
		for (int i = 0; i < mm->get_instance_count(); i++)
			out.push_back(mm->get_instance_transform(i));
		return out;
	}
};

// --- keys and cells ---

TEST_F(GridMapNodeTest, KeysPackSixteenBitsAndOrderByZThenYThenXUnsigned) {
	EXPECT_EQ(GridMap::IndexKey::make(1, -2, 3).key, 0x00000003FFFE0001ull);
	EXPECT_EQ(GridMap::OctantKey::make(-1, 0, 0, 7).key, 0x000700000000FFFFull);
	EXPECT_EQ(GridMap::Cell::make(5, 10).cell, 655365u);
	EXPECT_EQ(GridMap::Cell::make(5, 33).orientation(), 1);

	map->set_cell_item(5, 5, 0, 1);
	map->set_cell_item(0, 0, 1, 1);
	map->set_cell_item(100, 0, 0, 1);
	map->set_cell_item(-1, 0, 0, 1);
	std::vector<std::string> order;
	for (const GridMap::CellMap::Element *E = map->get_cell_map().front(); E; E = E->next())
		order.push_back(std::to_string(E->key().x()) + "," + std::to_string(E->key().y()) + "," + std::to_string(E->key().z()));
	EXPECT_EQ(order, (std::vector<std::string>{ "100,0,0", "-1,0,0", "5,5,0", "0,0,1" }));
}

TEST(GridMapOctantDivider, TruncatesLikeIntegerDivisionForEveryStoredCoordinate) {
	for (int size : { 1, 2, 3, 4, 5, 7, 8, 16, 31, 100, 1000, 1023, 1024 }) {
		const GridMap::OctantDivider div(size);
		int wrong = 0, first_wrong = 0;
		for (int v = GridMap::CELL_COORD_MIN; v <= -GridMap::CELL_COORD_MIN; v++)
			if (div(v) != v / size && wrong++ == 0)
				first_wrong = v;
		EXPECT_EQ(wrong, 0) << "size " << size << ", first at " << first_wrong;
	}
}

TEST_F(GridMapNodeTest, CellsSetReadAndEmptyWithOctantsMadeAndDroppedAtOnce) {
	EXPECT_EQ(map->get_cell_item(0, 0, 0), GridMap::INVALID_CELL_ITEM);
	EXPECT_EQ(map->get_cell_item_orientation(0, 0, 0), -1);
	map->set_cell_item(1, 2, 3, 5, 7);
	EXPECT_EQ(map->get_cell_item(1, 2, 3), 5);
	EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 7);
	map->set_cell_item(1, 2, 3, 5, 23);
	EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 23);
	map->set_cell_item(1, 2, 3, -1, 100); // emptying takes no turn
	EXPECT_EQ(map->get_cell_item(1, 2, 3), -1);
	map->set_cell_item(1, 2, 3, 5, 7);
	map->set_cell_item(1, 2, 3, -1);
	EXPECT_EQ(map->get_cell_item(1, 2, 3), -1);
	EXPECT_TRUE(map->get_octant_map().empty());

	ErrorCapture errors;
	map->set_cell_item(9, 9, 9, -1); // emptying an empty cell
	EXPECT_TRUE(errors.texts().empty());
	EXPECT_TRUE(map->get_octant_map().empty());

	// Octant 0 spans -3..3; -4 and -7 are in -1, 4 in 1.
	for (int x : { -7, -4, -3, 0, 3, 4 })
		map->set_cell_item(x, 0, 0, 0);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:0,0,0", "0:1,0,0", "0:-1,0,0" }));
	EXPECT_EQ(octant(0, 0, 0).items[0].cells.size(), 3);
	EXPECT_EQ(octant(-1, 0, 0).items[0].cells.size(), 2);
}

// A coordinate the 16-bit key cannot hold, or an item the 16-bit cell cannot
// hold, is refused: stored, it would alias another cell or change item at
// the next rebuild.
TEST_F(GridMapNodeTest, CoordinatesOutsideSixteenBitsAndItemsAbove65535AreRefused) {
	struct Case {
		int x, y, z, item;
		const char *message;
	} cases[] = {
		{ 1048576, 0, 0, 1, "Index ((p_x<0)?(-(p_x)):(p_x)) out of size (1<<20)." },
		{ 0, -1048576, 0, 1, "Index ((p_y<0)?(-(p_y)):(p_y)) out of size (1<<20)." },
		{ 0, 0, INT32_MIN, 1, "Index ((p_z<0)?(-(p_z)):(p_z)) out of size (1<<20)." },
		{ 40000, 0, 0, 1, "Condition ' (p_x) < CELL_COORD_MIN || (p_x) > CELL_COORD_MAX ' is true." },
		{ 0, -32769, 0, 1, "Condition ' (p_y) < CELL_COORD_MIN || (p_y) > CELL_COORD_MAX ' is true." },
		{ 0, 0, 0, 65536, "Condition ' p_item > ITEM_MAX ' is true." },
	};
	map->set_cell_item(-25536, 0, 0, 3); // what x = 40000 would alias
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		ErrorCapture errors;
		map->set_cell_item(c.x, c.y, c.z, c.item);
		ASSERT_EQ(errors.texts().size(), 1u);
		EXPECT_EQ(errors.texts()[0], c.message);
		EXPECT_EQ(map->get_cell_item(c.x, c.y, c.z), -1);
	}
	EXPECT_EQ(map->get_cell_map().size(), 1);
	EXPECT_EQ(map->get_cell_item(-25536, 0, 0), 3);
	map->set_cell_item(-32768, 32767, -32768, 65535, 3);
	EXPECT_EQ(map->get_cell_item(-32768, 32767, -32768), 65535);

	// A turn outside the 24 the cell can mean (its five bits would keep 100
	// as 4 and -1 as 31) is refused, and the cell keeps what it held.
	for (int orientation : { 24, 31, 32, 100, -1, INT32_MIN }) {
		SCOPED_TRACE(orientation);
		ErrorCapture errors;
		map->set_cell_item(-25536, 0, 0, 4, orientation);
		map->set_cell_item(7, 0, 0, 4, orientation);
		EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Index p_orientation out of size (ORIENTATION_COUNT)."));
		EXPECT_EQ(map->get_cell_item(-25536, 0, 0), 3);
		EXPECT_EQ(map->get_cell_item_orientation(-25536, 0, 0), 0);
		EXPECT_EQ(map->get_cell_item(7, 0, 0), -1);
	}
}

// The cells' tree elements come from shared slots: every cell holds two
// (map and set) and every item record's set one root, freed slots are
// reused before a new block is taken, and once the last cell of every map is
// gone the blocks stay, idle, and the next map is cut from them in order
// before any new block is taken, however the cells were made.
TEST_F(GridMapNodeTest, CellSlotsAreReusedAndTheirBlocksKeptForTheNextMap) {
	ASSERT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	// Earlier tests of this process may have left idle blocks.
	const int held = GridMapCellAllocator::get_block_count();
	ASSERT_EQ(GridMapCellAllocator::get_idle_block_count(), held);
	const auto expected_slots = [this]() {
		int64_t n = map->get_cell_map().size() * 2 + 1;
		for (const GridMap::OctantMap::Element *O = map->get_octant_map().front(); O; O = O->next())
			n += O->get().items.size();
		return n;
	};
	const auto blocks_for = [](int64_t p_slots) {
		return int((p_slots + GridMapCellAllocator::BLOCK_SLOTS - 1) / GridMapCellAllocator::BLOCK_SLOTS);
	};
	const auto blocks_in_use = []() {
		return GridMapCellAllocator::get_block_count() - GridMapCellAllocator::get_idle_block_count();
	};
	for (int x = 0; x < 3000; x++)
		map->set_cell_item(x, x % 3, 0, x % 2);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), expected_slots());
	const int blocks = blocks_in_use();
	EXPECT_EQ(blocks, blocks_for(expected_slots()));
	EXPECT_EQ(GridMapCellAllocator::get_block_count(), std::max(held, blocks));

	for (int x = 0; x < 3000; x += 2)
		map->set_cell_item(x, x % 3, 0, -1);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), expected_slots());
	for (int x = 0; x < 3000; x += 2)
		map->set_cell_item(x, x % 3, 0, 1);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), expected_slots());
	EXPECT_EQ(blocks_in_use(), blocks);

	// A second map loaded from the first one's data, then both gone.
	const Variant stored = map->get("data");
	const int64_t first = expected_slots();
	GridMap *copy = memnew(GridMap);
	copy->set("data", stored);
	// The load makes the cell map at its first use (here its size), each
	// item record's set at its own first use (here a walk of every record),
	// the same set placing the cells makes.
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), first);
	EXPECT_EQ(copy->get_cell_map().size(), 3000);
	EXPECT_EQ(copy->get_cell_item(2, 2, 0), 1);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), first + 3000 + 1);
	int64_t records = 0, filed = 0;
	for (const GridMap::OctantMap::Element *O = copy->get_octant_map().front(); O; O = O->next())
		for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next(), records++) {
			const int count = I->get().cells.size();
			int walked = 0;
			for (const GridMap::CellSet::Element *F = I->get().cells.front(); F; F = F->next(), walked++)
				EXPECT_EQ(copy->get_cell_item(F->get().x(), F->get().y(), F->get().z()), I->key());
			EXPECT_EQ(walked, count);
			EXPECT_TRUE(I->get().cells._is_valid());
			filed += walked;
		}
	EXPECT_EQ(filed, 3000);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), first + 2 * 3000 + 1 + records);
	// An edit of a record not used yet files it first.
	GridMap *other = memnew(GridMap);
	other->set("data", stored);
	other->set_cell_item(4, 1, 0, -1);
	const GridMap::Octant &g = other->get_octant_map()[GridMap::OctantKey::make(1, 0, 0, 0)];
	EXPECT_EQ(g.items[1].cells.size(), 3);
	EXPECT_FALSE(g.items[1].cells.has(GridMap::IndexKey::make(4, 1, 0)));
	EXPECT_TRUE(g.items[1].cells.has(GridMap::IndexKey::make(6, 0, 0)));
	EXPECT_TRUE(g.items[1].cells._is_valid());
	memdelete(other);
	map->clear();
	EXPECT_GT(GridMapCellAllocator::get_live_slots(), 0);
	memdelete(copy);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	const int kept = GridMapCellAllocator::get_block_count();
	EXPECT_GE(kept, blocks);
	EXPECT_EQ(GridMapCellAllocator::get_idle_block_count(), kept);

	// The next load takes idle blocks from their start: no new block, and
	// its slots as packed as in fresh blocks.
	GridMap *again = memnew(GridMap);
	again->set("data", stored);
	EXPECT_EQ(again->get_cell_map().size(), 3000);
	EXPECT_EQ(GridMapCellAllocator::get_block_count(), kept);
	EXPECT_EQ(blocks_in_use(), blocks_for(GridMapCellAllocator::get_live_slots()));
	memdelete(again);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	EXPECT_EQ(GridMapCellAllocator::get_idle_block_count(), kept);

	ErrorCapture errors;
	EXPECT_EQ(GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE + 1), nullptr);
	EXPECT_EQ(errors.texts().size(), 1u);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), 0);
}

// Two threads taking and giving back slots at once, one of them holding the
// pool in a batch for each round, get distinct slots and leave every block
// idle.
TEST_F(GridMapNodeTest, SlotsTakenOnTwoThreadsAtOnceAreDistinct) {
	ASSERT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	std::atomic<int> bad{ 0 };
	const auto work = [&bad](uintptr_t p_tag, bool p_batch) {
		std::vector<void *> slots;
		for (int round = 0; round < 20; round++) {
			std::unique_ptr<GridMapCellAllocator::Batch> batch(p_batch ? new GridMapCellAllocator::Batch : nullptr);
			for (int i = 0; i < 2000; i++) {
				void *slot = GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE);
				*static_cast<uintptr_t *>(slot) = p_tag;
				slots.push_back(slot);
			}
			// Nested batches and the counters inside one.
			GridMapCellAllocator::Batch inner;
			if (GridMapCellAllocator::get_live_slots() < 2000)
				bad++;
			for (void *slot : slots) {
				if (*static_cast<uintptr_t *>(slot) != p_tag)
					bad++;
				GridMapCellAllocator::free(slot);
			}
			slots.clear();
		}
	};
	std::thread other(work, uintptr_t(1), false);
	work(2, true);
	other.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	EXPECT_EQ(GridMapCellAllocator::get_idle_block_count(), GridMapCellAllocator::get_block_count());
}

// Inside a batch the slots come as they do outside one: a freed slot first,
// then the newest block in order, across block ends, with the counters
// right at every step.
TEST_F(GridMapNodeTest, SlotsInABatchComeInTheOrderTheyWouldWithoutOne) {
	ASSERT_EQ(GridMapCellAllocator::get_live_slots(), 0);
	const int n = GridMapCellAllocator::BLOCK_SLOTS * 2 + 10;
	for (const bool batched : { false, true }) {
		SCOPED_TRACE(batched ? "batch" : "no batch");
		std::unique_ptr<GridMapCellAllocator::Batch> batch(batched ? new GridMapCellAllocator::Batch : nullptr);
		std::vector<uint8_t *> slots;
		int block_ends = 0;
		for (int i = 0; i < n; i++) {
			slots.push_back(static_cast<uint8_t *>(GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE)));
			if (i > 0 && slots[i] != slots[i - 1] + GridMapCellAllocator::SLOT_SIZE)
				block_ends++;
		}
		EXPECT_EQ(block_ends, 2); // three blocks, each cut in order
		EXPECT_EQ(GridMapCellAllocator::get_live_slots(), n);
		EXPECT_EQ(std::set<uint8_t *>(slots.begin(), slots.end()).size(), size_t(n));

		GridMapCellAllocator::free(slots[5]);
		EXPECT_EQ(GridMapCellAllocator::get_live_slots(), n - 1);
		EXPECT_EQ(GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE), slots[5]);
		uint8_t *next = static_cast<uint8_t *>(GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE));
		EXPECT_EQ(next, slots[n - 1] + GridMapCellAllocator::SLOT_SIZE);
		slots.push_back(next);
		{
			ErrorCapture errors;
			EXPECT_EQ(GridMapCellAllocator::alloc(GridMapCellAllocator::SLOT_SIZE + 1), nullptr);
			EXPECT_EQ(errors.texts().size(), 1u);
		}
		EXPECT_EQ(GridMapCellAllocator::get_live_slots(), n + 1);
		for (uint8_t *slot : slots)
			GridMapCellAllocator::free(slot);
		EXPECT_EQ(GridMapCellAllocator::get_live_slots(), 0);
		EXPECT_EQ(GridMapCellAllocator::get_idle_block_count(), GridMapCellAllocator::get_block_count());
	}
}

// The octant records' slots: none overlaps another across block ends, a
// freed one is handed out again first, and a request larger than a slot is
// refused. Every octant and item record of a map, made and freed by a load
// and by edits, comes from them (the octant tests below run under the
// address sanitizer, which faults on a slot read after it is freed).
TEST_F(GridMapNodeTest, RecordSlotsNeverOverlapAndComeBackFirst) {
	const int n = GridMapRecordAllocator::BLOCK_SLOTS * 2 + 10;
	std::vector<uint8_t *> slots;
	for (int i = 0; i < n; i++) {
		slots.push_back(static_cast<uint8_t *>(GridMapRecordAllocator::alloc(GridMapRecordAllocator::SLOT_SIZE)));
		ASSERT_NE(slots.back(), nullptr);
		std::memset(slots.back(), i & 0xFF, GridMapRecordAllocator::SLOT_SIZE);
	}
	std::vector<uint8_t *> sorted = slots;
	std::sort(sorted.begin(), sorted.end());
	for (size_t i = 1; i < sorted.size(); i++)
		ASSERT_GE(sorted[i], sorted[i - 1] + GridMapRecordAllocator::SLOT_SIZE);
	for (int i = 0; i < n; i++)
		ASSERT_EQ(slots[i][GridMapRecordAllocator::SLOT_SIZE - 1], i & 0xFF);

	GridMapRecordAllocator::free(slots[7]);
	GridMapRecordAllocator::free(slots[n - 3]);
	EXPECT_EQ(GridMapRecordAllocator::alloc(sizeof(GridMap::Octant)), slots[n - 3]);
	EXPECT_EQ(GridMapRecordAllocator::alloc(1), slots[7]);
	{
		ErrorCapture errors;
		EXPECT_EQ(GridMapRecordAllocator::alloc(GridMapRecordAllocator::SLOT_SIZE + 1), nullptr);
		EXPECT_EQ(errors.texts().size(), 1u);
	}
	for (uint8_t *slot : slots)
		GridMapRecordAllocator::free(slot);
}

// Once the last octant of every map is gone the record blocks stay, idle,
// and the next map's octants and item records are cut from them in the
// order it makes them (its octants in key order, then each octant's items),
// not taken back from the free list through the old map's slots, however
// the old map made and freed them.
TEST_F(GridMapNodeTest, RecordSlotsOfAFreedMapAreCutAgainInOrder) {
	ASSERT_EQ(GridMapRecordAllocator::get_live_slots(), 0);
	GridMap *old = memnew(GridMap);
	for (int i = 0; i < 600; i++)
		old->set_cell_item((i * 37) % 97 - 48, i % 5, (i * 11) % 29 - 14, i % 3);
	for (int i = 0; i < 600; i += 7)
		old->set_cell_item((i * 37) % 97 - 48, i % 5, (i * 11) % 29 - 14, -1);
	const Variant stored = old->get("data");
	ASSERT_GT(GridMapRecordAllocator::get_live_slots(), GridMapRecordAllocator::BLOCK_SLOTS * 2);
	memdelete(old);
	EXPECT_EQ(GridMapRecordAllocator::get_live_slots(), 0);
	EXPECT_EQ(GridMapRecordAllocator::get_idle_block_count(), GridMapRecordAllocator::get_block_count());

	map->set("data", stored);
	std::vector<const void *> made;
	for (const GridMap::OctantMap::Element *O = map->get_octant_map().front(); O; O = O->next())
		made.push_back(O);
	for (const GridMap::OctantMap::Element *O = map->get_octant_map().front(); O; O = O->next())
		for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next())
			made.push_back(I);
	ASSERT_GT(made.size(), size_t(GridMapRecordAllocator::BLOCK_SLOTS * 2));
	// Within a block each slot follows the last; a new block may lie anywhere.
	size_t steps_back = 0;
	for (size_t i = 1; i < made.size(); i++)
		steps_back += static_cast<const uint8_t *>(made[i]) < static_cast<const uint8_t *>(made[i - 1]);
	EXPECT_LE(steps_back, size_t(GridMapRecordAllocator::get_block_count()));
}

// --- octants against the recording servers ---

TEST_F(GridMapNodeTest, RebuildCallsPerOctantAcrossBordersAndTransformCosts) {
	map->set_theme(library());
	enter();
	clear_logs();
	// Octant 0 gets two floor cells, octant 1 one floor cell, octant -1 a wall.
	map->set_cell_item(0, 0, 0, 0);
	map->set_cell_item(3, 0, 0, 0);
	map->set_cell_item(4, 0, 0, 0);
	map->set_cell_item(-4, 0, 0, 1);
	for (int i = 0; i < 50; i++)
		map->set_cell_item(i * 8, 40, 0, 1);
	EXPECT_TRUE(map->is_awaiting_update());
	for (int i = 0; i < 50; i++)
		map->set_cell_item(i * 8, 40, 0, -1);
	clear_logs();
	flush();
	EXPECT_FALSE(map->is_awaiting_update());

	// The first rebuild makes the body of each octant with a shape (the
	// wall's octant has none), so there is nothing to clear.
	struct Expect {
		int x, item, cells, shapes;
	} expects[] = { { 0, 0, 2, 2 }, { 1, 0, 1, 1 }, { -1, 1, 1, 0 } };
	for (const Expect &e : expects) {
		SCOPED_TRACE(e.x);
		const GridMap::Octant &g = octant(e.x, 0, 0);
		EXPECT_EQ(g.static_body.is_valid(), e.shapes > 0);
		const std::string body = gridmap_test::id(g.static_body);
		const std::string mm = gridmap_test::id(g.items[e.item].multimesh);
		EXPECT_EQ(ps->log.count("body_create(" + body + ","), e.shapes > 0);
		EXPECT_EQ(ps->log.count("body_set_space(" + body + ",space)"), e.shapes > 0);
		EXPECT_EQ(ps->log.count("body_add_shape(" + body + ","), e.shapes);
		EXPECT_EQ(vs->log.count("multimesh_instance_set_transform(" + mm + ","), e.cells);
		EXPECT_EQ(vs->log.count("multimesh_instance_set_color(" + mm + ","), e.cells);
	}
	EXPECT_EQ(ps->log.filtered("body_add_shape(" + gridmap_test::id(octant(0, 0, 0).static_body)),
	    (std::vector<std::string>{ "body_add_shape(" + gridmap_test::id(octant(0, 0, 0).static_body) + ",(1,1,1))",
	        "body_add_shape(" + gridmap_test::id(octant(0, 0, 0).static_body) + ",(7,1,1))" }));
	EXPECT_EQ(ps->log.count("body_clear_shapes("), 0);
	EXPECT_EQ(ps->log.calls.size(), 9u); // two bodies made, placed and put in the space; three shapes
	// A second rebuild clears the body's shapes before it adds them again.
	clear_logs();
	map->set_cell_item(1, 0, 0, 0);
	flush();
	EXPECT_EQ(ps->log.filtered("body_clear_shapes("), (std::vector<std::string>{ "body_clear_shapes(" + gridmap_test::id(octant(0, 0, 0).static_body) + ")" }));
	EXPECT_EQ(ps->log.count("body_add_shape("), 3);
	EXPECT_EQ(ps->log.calls.size(), 4u);
	map->set_cell_item(1, 0, 0, -1);
	flush();

	// Moving the node: one body state per body and one instance transform
	// per octant item; a transform notification with the same transform
	// costs nothing.
	clear_logs();
	map->set_translation(Vector3(10, 0, 0));
	flush();
	EXPECT_EQ(ps->log.count("body_set_state("), 2);
	EXPECT_EQ(vs->log.count("instance_set_transform("), 3);
	EXPECT_EQ(vs->log.count("instance_set_transform(" + gridmap_test::id(octant(1, 0, 0).items[0].multimesh_instance) + ",(10,0,0))"), 1);
	clear_logs();
	map->set_translation(Vector3(10, 0, 0));
	map->notification(Spatial::NOTIFICATION_TRANSFORM_CHANGED);
	flush();
	EXPECT_TRUE(ps->log.calls.empty());
	EXPECT_TRUE(vs->log.calls.empty());

	// The last cell of octant 1 takes its body and instance along.
	const RID body1 = octant(1, 0, 0).static_body;
	const RID inst1 = octant(1, 0, 0).items[0].multimesh_instance;
	clear_logs();
	map->set_cell_item(4, 0, 0, -1);
	EXPECT_EQ(ps->log.count("free(" + gridmap_test::id(body1) + ")"), 1);
	EXPECT_EQ(vs->log.count("free(" + gridmap_test::id(inst1) + ")"), 1);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:0,0,0", "0:-1,0,0" }));
}

TEST_F(GridMapNodeTest, CellTransformsFollowCentringOrientationScaleAndClip) {
	map->set_theme(library());
	enter();
	map->set_cell_item(1, 0, -1, 1);
	flush();
	EXPECT_EQ(instances(octant(0, 0, 0), 1)[0], Transform(Matrix3(), Vector3(3, 1, -1)));
	map->set_center_y(false);
	flush();
	EXPECT_EQ(instances(octant(0, 0, 0), 1)[0].origin, Vector3(3, 0, -1));

	map->set_cell_scale(0.5);
	map->set_cell_item(1, 0, -1, 1, 1);
	flush();
	EXPECT_EQ(instances(octant(0, 0, 0), 1)[0].basis, Matrix3(0, -0.5, 0, 0.5, 0, 0, 0, 0, 0.5));

	// Clip on y above floor 2: y = 3 zeroed; 2 and -5 kept. Below: y = 1 zeroed.
	map->set_cell_scale(1);
	map->clear();
	for (int y : { 3, 2, -5, 1 })
		map->set_cell_item(0, y, 0, 1);
	map->set_clip(true, true, 2, Vector3::AXIS_Y);
	const Matrix3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
	auto basis_at = [&](int y) {
		const GridMap::OctantKey k = GridMap::OctantKey::make(0, y / 4, 0, 0);
		const GridMap::Octant &g = map->get_octant_map()[k];
		int i = 0;
		for (const GridMap::CellSet::Element *E = g.items[1].cells.front(); E; E = E->next(), i++)
			if (E->get().y() == y)
				return gridmap_test::ServerMultiMesh{ g.items[1].multimesh }.get_instance_transform(i).basis;
		return Matrix3();
	};
	EXPECT_EQ(basis_at(3), zero);
	EXPECT_EQ(basis_at(2), Matrix3());
	EXPECT_EQ(basis_at(-5), Matrix3());
	map->set_clip(true, false, 2, Vector3::AXIS_Y);
	EXPECT_EQ(basis_at(1), zero);
	EXPECT_EQ(basis_at(2), Matrix3());
	EXPECT_EQ(basis_at(3), Matrix3());
}

// The bounds the multimesh gets: the union of the mesh box under every
// instance transform, whatever the orientation, scale or clip.
TEST_F(GridMapNodeTest, MultimeshBoundsCoverEveryCellsTurnedMesh) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, quad_mesh(0.75f, Ref<Material>(), 0.3f)); // off-centre in y
	map->set_theme(lib);
	map->set_cell_scale(0.5f);
	enter();
	struct Case {
		const char *name;
		bool clip;
	} cases[] = { { "no clip", false }, { "clip above y 1", true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		map->clear();
		const int cells[][4] = { { 0, 0, 0, 0 }, { 1, 0, 0, 4 }, { 2, 1, 3, 5 }, { 3, 2, 1, 16 }, { 0, 3, 2, 23 }, { -3, 1, 0, 9 } };
		for (const auto &cell : cells)
			map->set_cell_item(cell[0], cell[1], cell[2], 0, cell[3]);
		map->set_clip(c.clip, true, 1, Vector3::AXIS_Y);
		flush();
		const GridMap::Octant &g = octant(0, 0, 0);
		const gridmap_test::ServerMultiMesh mm{ g.items[0].multimesh };
		ASSERT_EQ(mm->get_instance_count(), 6);
		expect_bounds_of_every_instance(mm, lib->get_item_mesh(0)->get_aabb());
	}
}

// An octant of more cells than a rebuild turns at once (an octant of 8
// holds up to 512): every instance gets its own cell's transform, an
// orientation past the table is reported at each of its cells, and the
// bounds cover every turned mesh.
TEST_F(GridMapNodeTest, LargeOctantsGetEveryCellsTransformAndBounds) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, quad_mesh(0.75f, Ref<Material>(), 0.3f));
	map->set_theme(lib);
	map->set_octant_size(8);
	map->set_cell_scale(0.5f);
	enter();
	const int count = 300, floor = 3;
	int past_table = 0;
	// Turns past the table come only from stored files (the setter refuses
	// them): the cells are given as the stored form, x and y, z, and item
	// and turn a word each.
	DVector<int> words;
	for (int i = 0; i < count; i++) {
		const int orientation = (i * 7) % 28;
		past_table += orientation >= 24 && (i / 8) % 8 <= floor;
		words.push_back((i % 8) | (((i / 8) % 8) << 16));
		words.push_back(i / 64);
		words.push_back(orientation << 16);
	}
	Dictionary stored;
	stored["cells"] = words;
	bool valid = false;
	map->set("data", stored, &valid);
	ASSERT_TRUE(valid);
	ErrorCapture errors;
	map->set_clip(true, true, floor, Vector3::AXIS_Y);
	const GridMap::Octant &g = octant(0, 0, 0);
	const gridmap_test::ServerMultiMesh mm{ g.items[0].multimesh };
	ASSERT_EQ(mm->get_instance_count(), count);
	EXPECT_EQ(int(errors.count()), past_table);
	int i = 0;
	for (const GridMap::CellSet::Element *E = g.items[0].cells.front(); E; E = E->next(), i++) {
		const GridMap::IndexKey k = E->get();
		const int orientation = map->get_cell_item_orientation(k.x(), k.y(), k.z());
		Matrix3 basis(0, 0, 0, 0, 0, 0, 0, 0, 0);
		if (k.y() <= floor) {
			basis = Matrix3();
			if (orientation < 24)
				basis.set_orthogonal_index(orientation);
			basis.scale(Vector3(0.5f, 0.5f, 0.5f));
		}
		const Transform want(basis, Vector3(k.x() * 2 + 1, k.y() * 2 + 1, k.z() * 2 + 1));
		ASSERT_EQ(mm->get_instance_transform(i), want) << i;
	}
	expect_bounds_of_every_instance(mm, lib->get_item_mesh(0)->get_aabb());
}

// Chunks whose cells share one turn take their bounds from the least and
// greatest coordinates: cells on both sides of 0, and a chunk of mixed
// turns between them, still give every cell its turn and the box of every
// turned mesh.
TEST_F(GridMapNodeTest, BoundsOfChunksOfOneTurnCoverEveryCell) {
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, quad_mesh(0.75f, Ref<Material>(), 0.3f)); // off-centre in y
	map->set_theme(lib);
	map->set_octant_size(8);
	map->set_cell_scale(0.5f);
	enter();
	struct Case {
		const char *name;
		int odd_cell; // the one cell of another orientation, or -1
	} cases[] = { { "one orientation", -1 }, { "one other in the second chunk", 100 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		map->clear();
		// Octant 0 spans -7..7: 300 cells from its lowest corner up.
		for (int i = 0; i < 300; i++)
			map->set_cell_item(i % 15 - 7, (i / 15) % 15 - 7, i / 225 - 7, 0, i == c.odd_cell ? 3 : 10);
		flush();
		const GridMap::Octant &g = octant(0, 0, 0);
		const gridmap_test::ServerMultiMesh mm{ g.items[0].multimesh };
		ASSERT_EQ(mm->get_instance_count(), 300);
		// Each turn's basis is made from the first cell that has it.
		int i = 0;
		for (const GridMap::CellSet::Element *E = g.items[0].cells.front(); E; E = E->next(), i++) {
			const GridMap::IndexKey k = E->get();
			Matrix3 basis;
			basis.set_orthogonal_index(map->get_cell_item_orientation(k.x(), k.y(), k.z()));
			basis.scale(Vector3(0.5f, 0.5f, 0.5f));
			ASSERT_EQ(mm->get_instance_transform(i), Transform(basis, Vector3(k.x() * 2 + 1, k.y() * 2 + 1, k.z() * 2 + 1))) << i;
		}
		expect_bounds_of_every_instance(mm, lib->get_item_mesh(0)->get_aabb());
	}
}

// A rebuild of most of the map walks the cell map once; a rebuild of a few
// octants searches their cells. Both give the instances a fresh load gives.
TEST_F(GridMapNodeTest, RebuildsOfFewOrManyOctantsGiveTheSameInstances) {
	map->set_theme(library());
	enter();
	for (int i = 0; i < 300; i++)
		map->set_cell_item((i * 7) % 23 - 11, (i * 5) % 9 - 4, (i * 3) % 13 - 6, i % 2, i % 24);
	flush();
	// One cell of one octant: a small share of the cells is dirty.
	map->set_cell_item(1, 1, 1, 1, 5);
	map->set_cell_item(-9, 2, 5, -1);
	flush();
	EXPECT_FALSE(map->is_awaiting_update());

	GridMap *loaded = memnew(GridMap);
	loaded->set_theme(library());
	loaded->set("data", map->get("data"));
	root()->add_child(loaded);
	flush();
	const auto shown = [](const GridMap *p_map) {
		std::map<std::pair<uint64_t, int>, std::vector<Transform>> out;
		for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next())
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
				std::vector<Transform> &xforms = out[{ O->key().key, I->key() }];
				const gridmap_test::ServerMultiMesh mm{ I->get().multimesh };
				for (int i = 0; i < mm.get_instance_count(); i++)
					xforms.push_back(mm.get_instance_transform(i));
			}
		return out;
	};
	const auto edited = shown(map);
	EXPECT_GT(edited.size(), 20u);
	EXPECT_TRUE(edited == shown(loaded));

	// A load edited before it enters the world: the cells the load
	// collected are stale, and the entry walks the cell map instead.
	GridMap *reloaded = memnew(GridMap);
	reloaded->set_theme(library());
	reloaded->set("data", map->get("data"));
	reloaded->set_cell_item(-9, 2, 5, 0, 3);
	reloaded->set_cell_item(-9, 2, 5, -1);
	root()->add_child(reloaded);
	flush();
	EXPECT_TRUE(edited == shown(reloaded));

	for (GridMap *m : { loaded, reloaded }) {
		root()->remove_child(m);
		memdelete(m);
	}
}

// What a map shows and collides with, octant by octant: each item's
// instances (transform and colour) and bounds, and the body's shapes in
// their order.
struct GridMapShownState {
	struct Item {
		std::vector<Transform> xforms;
		std::vector<Color> colors;
		AABB bounds;
		// The item's instance: where it stands and in which scenario.
		Transform placed;
		RID scenario;
		bool operator==(const Item &p) const { return xforms == p.xforms && colors == p.colors && bounds == p.bounds && placed == p.placed && scenario == p.scenario; }
	};
	std::map<uint64_t, std::map<int, Item>> items;
	std::map<uint64_t, std::vector<std::pair<RID, Transform>>> shapes;
	// Each body's place and space.
	std::map<uint64_t, std::pair<Transform, RID>> bodies;
	bool operator==(const GridMapShownState &p) const { return items == p.items && shapes == p.shapes && bodies == p.bodies; }

	explicit GridMapShownState(const GridMap *p_map) {
		VisualServer *vs = VisualServer::get_singleton();
		PhysicsServer *ps = PhysicsServer::get_singleton();
		for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next()) {
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
				Item &item = items[O->key().key][I->key()];
				const RID mm = I->get().multimesh;
				for (int i = 0; i < vs->multimesh_get_instance_count(mm); i++) {
					item.xforms.push_back(vs->multimesh_instance_get_transform(mm, i));
					item.colors.push_back(vs->multimesh_instance_get_color(mm, i));
				}
				item.bounds = vs->multimesh_get_aabb(mm, AABB());
				item.placed = vs->instance_get_transform(I->get().multimesh_instance);
				item.scenario = vs->instance_get_scenario(I->get().multimesh_instance);
			}
			const RID body = O->get().static_body;
			if (body.is_valid())
				bodies[O->key().key] = { Transform(ps->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)), ps->body_get_space(body) };
			std::vector<std::pair<RID, Transform>> &list = shapes[O->key().key];
			for (int i = 0; body.is_valid() && i < ps->body_get_shape_count(body); i++)
				list.push_back({ ps->body_get_shape(body, i), ps->body_get_shape_transform(body, i) });
		}
	}
};

TEST_F(GridMapNodeTest, LoadsShowAndCollideAsTheEditsTheyWereSavedFrom) {
	// Items 0 and 3 have shapes of their own; cells of 0, 1 and 3 alternate
	// along rows that cross octant borders, in every turn.
	Ref<MeshLibrary> lib = library();
	lib->create_item(3);
	lib->set_item_mesh(3, quad_mesh(0.25, Ref<Material>(), 0.5));
	Ref<BoxShape> small = memnew(BoxShape);
	small->set_extents(Vector3(0.25, 0.25, 0.25));
	lib->set_item_shape(3, small);
	const int items[] = { 0, 1, 3, 0, 3 };
	const Transform moved(Matrix3(Vector3(0, 1, 0), 0.5f), Vector3(3, -2, 7));
	struct Case {
		const char *name;
		int octant_size;
		bool clip;
		bool load_in_world;
		Transform placed; // both maps'
		// Loaded in the world at `moved`, then taken out, placed and
		// brought back before the rebuild that follows the load.
		bool moved_before_rebuild;
	} cases[] = {
		{ "octant size 1", 1, false, false, Transform(), false },
		{ "octant size 4", 4, false, false, Transform(), false },
		{ "octant size 8", 8, false, false, Transform(), false },
		{ "octant size 4, clipped above y 0", 4, true, false, Transform(), false },
		{ "octant size 4, loaded in the world", 4, false, true, Transform(), false },
		{ "octant size 2, clipped, loaded in the world", 2, true, true, Transform(), false },
		{ "octant size 4, moved", 4, false, false, moved, false },
		{ "octant size 4, loaded in the world, moved and back before the rebuild", 4, false, true, Transform(), true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		GridMap *edited = memnew(GridMap);
		GridMap *loaded = memnew(GridMap);
		for (GridMap *m : { edited, loaded }) {
			m->set_theme(lib);
			m->set_octant_size(c.octant_size);
			m->set_transform(c.placed);
			if (c.clip)
				m->set_clip(true, true, 0, Vector3::AXIS_Y);
		}
		root()->add_child(edited);
		for (int i = 0; i < 400; i++)
			edited->set_cell_item(i % 19 - 9, (i / 19) % 5 - 2, i / 95 - 2, items[i % 5], (i * 7) % 24);
		flush();
		if (c.moved_before_rebuild)
			loaded->set_transform(moved);
		if (c.load_in_world)
			root()->add_child(loaded);
		loaded->set("data", edited->get("data"));
		if (c.moved_before_rebuild) {
			root()->remove_child(loaded);
			loaded->set_transform(c.placed);
		}
		if (!c.load_in_world || c.moved_before_rebuild)
			root()->add_child(loaded);
		flush();
		const GridMapShownState want(edited);
		EXPECT_GE(want.items.size(), 3u);
		EXPECT_TRUE(GridMapShownState(loaded) == want);
		// Editing a loaded map files its cells from the load.
		for (GridMap *m : { edited, loaded }) {
			m->set_cell_item(0, 0, 0, 3, 2);
			m->set_cell_item(1, 0, 0, -1);
		}
		flush();
		EXPECT_TRUE(GridMapShownState(loaded) == GridMapShownState(edited));
		for (GridMap *m : { edited, loaded }) {
			root()->remove_child(m);
			memdelete(m);
		}
	}
}

// A load outside the world leaves each record's multimesh and instance to
// the world entry that fills it, which makes the instance once its
// multimesh is filled; whatever reads or edits the map first finds them
// made, each once, and a map freed before it is shown made none.
TEST_F(GridMapNodeTest, ALoadOutsideTheWorldMakesEachRecordsObjectsWhereItFillsThem) {
	const Ref<MeshLibrary> lib = library();
	GridMap *edited = memnew(GridMap);
	edited->set_theme(lib);
	root()->add_child(edited);
	for (int i = 0; i < 60; i++)
		edited->set_cell_item((i % 12) * 3 - 18, 0, (i / 12) * 5 - 10, i % 3 ? 1 : 0, i % 24);
	flush();
	const Variant data = edited->get("data");
	enum First {
		SHOWN,
		READ,
		EDITED,
		FREED,
	};
	const struct {
		const char *name;
		First first;
	} cases[] = {
		{ "shown", SHOWN },
		{ "octants read before it is shown", READ },
		{ "edited before it is shown", EDITED },
		{ "freed unshown", FREED },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		clear_logs();
		ErrorCapture errors;
		GridMap *loaded = memnew(GridMap);
		loaded->set_theme(lib);
		loaded->set("data", data);
		EXPECT_EQ(vs->log.count("multimesh_create("), 0);
		EXPECT_EQ(vs->log.count("instance_create("), 0);
		if (c.first == FREED) {
			memdelete(loaded);
			EXPECT_EQ(vs->log.count("multimesh_create("), 0);
			EXPECT_EQ(vs->log.count("free("), 0);
			EXPECT_EQ(errors.count(), 0u);
			continue;
		}
		if (c.first == READ) {
			for (const GridMap::OctantMap::Element *O = loaded->get_octant_map().front(); O; O = O->next())
				for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
					EXPECT_EQ(vs->instance_get_base(I->get().multimesh_instance), I->get().multimesh);
					EXPECT_FALSE(vs->instance_get_scenario(I->get().multimesh_instance).is_valid());
				}
		}
		if (c.first == EDITED) {
			for (GridMap *m : { edited, loaded }) {
				m->set_cell_item(0, 0, 0, 0, 3);
				m->set_cell_item(1, 0, 0, 1);
			}
		}
		root()->add_child(loaded);
		flush();
		EXPECT_TRUE(GridMapShownState(loaded) == GridMapShownState(edited));
		const RID scenario = loaded->get_world()->get_scenario();
		int records = 0;
		for (const GridMap::OctantMap::Element *O = loaded->get_octant_map().front(); O; O = O->next())
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
				const std::string mm = gridmap_test::id(I->get().multimesh);
				const std::string inst = gridmap_test::id(I->get().multimesh_instance);
				const auto at = [&](const std::string &p_call) {
					return std::find(vs->log.calls.begin(), vs->log.calls.end(), p_call) - vs->log.calls.begin();
				};
				records++;
				EXPECT_EQ(vs->log.count("multimesh_create(" + mm + ")"), 1);
				EXPECT_EQ(vs->log.count("instance_create(" + inst + ")"), 1);
				EXPECT_EQ(vs->log.count("instance_set_base(" + inst + ","), 1);
				if (c.first == SHOWN) {
					EXPECT_LT(at("multimesh_create(" + mm + ")"), at("multimesh_set_instance_count(" + mm + "," + std::to_string(I->get().cells.size()) + ")"));
					EXPECT_LT(at("multimesh_set_instance_count(" + mm + "," + std::to_string(I->get().cells.size()) + ")"), at("instance_create(" + inst + ")"));
					EXPECT_LT(at("instance_set_base(" + inst + "," + mm + ")"), at("instance_set_scenario(" + inst + "," + gridmap_test::id(scenario) + ")"));
					EXPECT_LT(at("instance_set_scenario(" + inst + "," + gridmap_test::id(scenario) + ")"), std::ptrdiff_t(vs->log.calls.size()));
				}
			}
		EXPECT_GT(records, 8);
		EXPECT_EQ(errors.count(), 0u);
		root()->remove_child(loaded);
		memdelete(loaded);
	}
	root()->remove_child(edited);
	memdelete(edited);
}

TEST_F(GridMapNodeTest, WorldExitDetachesEverythingAndEntryRestoresAndRebuilds) {
	map->set_theme(library());
	map->set_cell_item(0, 0, 0, 0);
	EXPECT_FALSE(map->is_awaiting_update()); // outside the world nothing is queued
	EXPECT_TRUE(octant(0, 0, 0).dirty);
	enter();
	EXPECT_FALSE(octant(0, 0, 0).dirty);
	const GridMap::Octant &g = octant(0, 0, 0);
	const RID scenario = map->get_world()->get_scenario();
	EXPECT_EQ(ps->body_get_space(g.static_body), map->get_world()->get_space());

	clear_logs();
	root()->remove_child(map);
	EXPECT_EQ(ps->log.filtered("body_set_space"), (std::vector<std::string>{ "body_set_space(" + gridmap_test::id(g.static_body) + ",none)" }));
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.items[0].multimesh_instance) + ",0)"), 1);
	map->set_cell_item(1, 0, 0, 1);
	clear_logs();
	enter();
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.items[1].multimesh_instance) + "," + gridmap_test::id(scenario)), 1);
	EXPECT_EQ(ps->log.count("body_add_shape("), 1);
	EXPECT_FALSE(octant(0, 0, 0).dirty);
}

// Under a baked light with use_baked_light set, every item instance takes the
// light, whether its record was made by an edit or by a stored load in the
// world or outside it, and loses it when the map leaves the world.
TEST_F(GridMapNodeTest, ItemInstancesTakeTheBakedLightAboveTheMapHoweverTheyAreMade) {
	const Ref<MeshLibrary> lib = library();
	GridMap *saved = memnew(GridMap);
	saved->set_theme(lib);
	for (int i = 0; i < 12; i++)
		saved->set_cell_item(i * 3 - 18, 0, i % 2, i % 2);
	const Variant data = saved->get("data");
	memdelete(saved);
	BakedLightInstance *light = memnew(BakedLightInstance);
	light->set_baked_light(Ref<BakedLight>(memnew(BakedLight)));
	root()->add_child(light);
	enum Made {
		EDITED_IN_THE_WORLD,
		LOADED_IN_THE_WORLD,
		LOADED_THEN_SHOWN,
	};
	const struct {
		const char *name;
		Made made;
	} cases[] = {
		{ "edited in the world", EDITED_IN_THE_WORLD },
		{ "loaded in the world", LOADED_IN_THE_WORLD },
		{ "loaded, then shown", LOADED_THEN_SHOWN },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		GridMap *m = memnew(GridMap);
		m->set_theme(lib);
		m->set_use_baked_light(true);
		if (c.made == LOADED_THEN_SHOWN)
			m->set("data", data);
		light->add_child(m);
		if (c.made == EDITED_IN_THE_WORLD)
			for (int i = 0; i < 12; i++)
				m->set_cell_item(i * 3 - 18, 0, i % 2, i % 2);
		if (c.made == LOADED_IN_THE_WORLD)
			m->set("data", data);
		flush();
		std::vector<RID> instances;
		for (const GridMap::OctantMap::Element *O = m->get_octant_map().front(); O; O = O->next())
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next())
				instances.push_back(I->get().multimesh_instance);
		EXPECT_GT(instances.size(), 4u);
		for (const RID &inst : instances)
			EXPECT_EQ(vs->instance_geometry_get_baked_light(inst), light->get_instance());
		light->remove_child(m);
		for (const RID &inst : instances)
			EXPECT_EQ(vs->instance_geometry_get_baked_light(inst), RID());
		memdelete(m);
	}
	root()->remove_child(light);
	memdelete(light);
}

// While collisions are shown, a loaded map outlines its octants' shapes as
// the map it was saved from does: each octant has its outline's mesh and
// instance, and the octants with a shape draw it.
TEST_F(GridMapNodeTest, LoadsWhileCollisionsAreShownOutlineTheirOctantsAsTheEdits) {
	tree->set_debug_collisions_hint(true);
	const Ref<MeshLibrary> lib = library();
	GridMap *edited = memnew(GridMap);
	GridMap *loaded = memnew(GridMap);
	for (GridMap *m : { edited, loaded })
		m->set_theme(lib);
	root()->add_child(edited);
	// Item 0 has a shape, item 1 none; octants of both signs.
	for (int i = 0; i < 120; i++)
		edited->set_cell_item(i % 11 - 5, 0, i / 11 - 5, (i % 3) ? 1 : 0);
	edited->set_cell_item(20, 0, 20, 1);
	flush();
	loaded->set("data", edited->get("data"));
	root()->add_child(loaded);
	flush();
	const GridMap::OctantMap &want = edited->get_octant_map();
	const GridMap::OctantMap &got = loaded->get_octant_map();
	ASSERT_EQ(got.size(), want.size());
	int outlined = 0;
	for (const GridMap::OctantMap::Element *W = want.front(), *G = got.front(); W && G; W = W->next(), G = G->next()) {
		SCOPED_TRACE(std::to_string(W->key().x()) + "," + std::to_string(W->key().z()));
		EXPECT_EQ(G->key().key, W->key().key);
		EXPECT_TRUE(W->get().debug_mesh.is_valid());
		EXPECT_TRUE(G->get().debug_mesh.is_valid());
		EXPECT_TRUE(G->get().debug_instance.is_valid());
		EXPECT_EQ(vs->mesh_get_surface_count(G->get().debug_mesh), vs->mesh_get_surface_count(W->get().debug_mesh));
		outlined += vs->mesh_get_surface_count(W->get().debug_mesh) > 0;
	}
	EXPECT_GE(outlined, 4);
	EXPECT_LT(outlined, int(want.size()));
	for (GridMap *m : { edited, loaded }) {
		root()->remove_child(m);
		memdelete(m);
	}
	tree->set_debug_collisions_hint(false);
}

TEST_F(GridMapNodeTest, DestroyingAMapInTheWorldLeavesNothingInTheServers) {
	map->set_theme(library());
	enter();
	tree->set_debug_collisions_hint(true);
	for (int x = -10; x <= 10; x += 3)
		map->set_cell_item(x, 0, x, x & 1);
	map->create_area(1, AABB(Vector3(0, 0, 0), Vector3(4, 4, 4)));
	flush();
	memdelete(map);
	map = nullptr;
	tree->set_debug_collisions_hint(false);
	// Every body, instance, debug mesh and portal made is freed exactly once.
	std::map<std::string, int> made;
	for (const std::string &c : ps->log.filtered("body_create("))
		made[c.substr(12, c.find(',') - 12)]++;
	for (const char *kind : { "instance_create(", "mesh_create(", "multimesh_create(", "portal_create(" })
		for (const std::string &c : vs->log.filtered(kind))
			made[c.substr(strlen(kind), c.find(')') - strlen(kind))]++;
	ASSERT_FALSE(made.empty());
	for (const auto &m : made) {
		SCOPED_TRACE(m.first);
		EXPECT_EQ(ps->log.count("free(" + m.first + ")") + vs->log.count("free(" + m.first + ")"), m.second);
	}
}

// Cells far apart, one to an octant (a scattered map): each octant holds its
// multimesh and instance in the visual server, a body only once an item of
// it has a shape, and no engine object of its own.
TEST_F(GridMapNodeTest, AnOctantOfOneCellHoldsOnlyWhatItDrawsAndCollides) {
	map->set_theme(library());
	enter();
	vs->log.calls.clear();
	ps->log.calls.clear();
	const int objects = ObjectDB::get_object_count();
	const int64_t records = GridMapRecordAllocator::get_live_slots();
	const int64_t cells = GridMapCellAllocator::get_live_slots();
	for (int i = 0; i < 16; i++)
		map->set_cell_item(i * 8, 0, 0, i & 1); // item 0 has a shape, item 1 none
	flush();
	ASSERT_EQ(map->get_octant_map().size(), 16);
	EXPECT_EQ(ObjectDB::get_object_count(), objects);
	// Three record slots an octant (its element, which holds the octant, and
	// its item map's root and element) and three cell slots (the cell map's
	// element and the item's cell set, root and element), beside the roots
	// of the map's octant and cell maps.
	EXPECT_EQ(GridMapRecordAllocator::get_live_slots() - records, 3 * 16 + 1);
	EXPECT_EQ(GridMapCellAllocator::get_live_slots() - cells, 3 * 16 + 1);
	EXPECT_EQ(vs->log.count("multimesh_create("), 16);
	EXPECT_EQ(vs->log.count("instance_create("), 16);
	EXPECT_EQ(ps->log.count("body_create("), 8);
	const RID space = map->get_world()->get_space();
	for (int i = 0; i < 16; i++) {
		SCOPED_TRACE(i);
		const GridMap::Octant &g = octant(i * 2, 0, 0);
		EXPECT_EQ(gridmap_test::ServerMultiMesh{ g.items.front()->get().multimesh }.get_instance_count(), 1);
		if (i & 1) {
			EXPECT_FALSE(g.static_body.is_valid());
			continue;
		}
		ASSERT_TRUE(g.static_body.is_valid());
		EXPECT_EQ(ps->body_get_space(g.static_body), space);
		EXPECT_EQ(ps->body_get_shape_count(g.static_body), 1);
		EXPECT_EQ(ps->body_get_object_instance_ID(g.static_body), map->get_instance_ID());
	}
	// A shaped cell in an octant without a body: the rebuild makes it, in
	// the world and holding the shape.
	ps->log.calls.clear();
	map->set_cell_item(8, 1, 0, 0);
	flush();
	const RID body = octant(2, 0, 0).static_body;
	ASSERT_TRUE(body.is_valid());
	EXPECT_EQ(ps->log.filtered("body_"), (std::vector<std::string>{ "body_create(" + gridmap_test::id(body) + ",0,0)", "body_set_state(" + gridmap_test::id(body) + ",0,(0,0,0))",
	                                           "body_set_space(" + gridmap_test::id(body) + ",space)", "body_add_shape(" + gridmap_test::id(body) + ",(17,3,1))" }));
	EXPECT_EQ(ps->body_get_shape_count(body), 1);
	// Leaving and entering the world move only the bodies there are.
	root()->remove_child(map);
	EXPECT_EQ(ps->log.count("body_set_space("), 1 + 9);
	enter();
	EXPECT_EQ(ps->body_get_space(body), space);
}

// --- settings ---

TEST_F(GridMapNodeTest, SettingsRebuildAndRefuseValuesThatCannotWork) {
	GridMap fresh;
	EXPECT_EQ(fresh.get_cell_size(), 2.0f);
	EXPECT_EQ(fresh.get_octant_size(), 4);
	EXPECT_TRUE(fresh.get_center_x() && fresh.get_center_y() && fresh.get_center_z());
	EXPECT_EQ(fresh.get_cell_scale(), 1.0f);
	EXPECT_TRUE(fresh.get_theme().is_null());

	map->set_cell_item(5, 0, 0, 1);
	map->set_cell_item(9, 0, 0, 1);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:1,0,0", "0:2,0,0" }));
	const RID old_instance = octant(1, 0, 0).items[1].multimesh_instance;
	map->set_octant_size(8);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:0,0,0", "0:1,0,0" }));
	EXPECT_EQ(vs->log.count("free(" + gridmap_test::id(old_instance) + ")"), 1);

	// Same value: still rebuilt.
	clear_logs();
	map->set_cell_size(2);
	EXPECT_EQ(vs->log.count("free("), 4); // two instances and their multimeshes
	EXPECT_EQ(vs->log.count("instance_create("), 2);
	EXPECT_EQ(vs->log.count("multimesh_create("), 2);

	struct Bad {
		const char *what;
		std::function<void()> set;
	} bad[] = {
		{ "octant 0", [&] { map->set_octant_size(0); } },
		{ "octant -3", [&] { map->set_octant_size(-3); } },
		{ "octant 1025", [&] { map->set_octant_size(1025); } },
		{ "cell size 0", [&] { map->set_cell_size(0); } },
		{ "cell size -2", [&] { map->set_cell_size(-2); } },
		{ "cell size 1e-7", [&] { map->set_cell_size(1e-7f); } },
		{ "cell size 2e6", [&] { map->set_cell_size(2e6f); } },
		{ "cell size NaN", [&] { map->set_cell_size(NAN); } },
		{ "cell size inf", [&] { map->set_cell_size(INFINITY); } },
		{ "stored octant 0", [&] { map->set("cell/octant_size", 0); } },
		{ "cell scale NaN", [&] { map->set_cell_scale(NAN); } },
		{ "cell scale 0", [&] { map->set_cell_scale(0); } },
		{ "cell scale -1", [&] { map->set_cell_scale(-1); } },
		{ "cell scale 1e-7", [&] { map->set_cell_scale(1e-7f); } },
		{ "cell scale 2e6", [&] { map->set_cell_scale(2e6f); } },
		{ "stored cell scale 0", [&] { map->set("cell/scale", 0); } },
	};
	for (const Bad &b : bad) {
		SCOPED_TRACE(b.what);
		ErrorCapture errors;
		clear_logs();
		b.set();
		EXPECT_EQ(errors.texts().size(), 1u);
		EXPECT_TRUE(vs->log.calls.empty());
	}
	EXPECT_EQ(map->get_octant_size(), 8);
	EXPECT_EQ(map->get_cell_size(), 2.0f);
	EXPECT_EQ(map->get_cell_scale(), 1.0f);
	EXPECT_EQ(map->get_cell_item(9, 0, 0), 1);
	// The ends of the range are taken.
	for (float v : { 1e-6f, 1e6f }) {
		ErrorCapture errors;
		map->set_cell_size(v);
		map->set_cell_scale(v);
		EXPECT_EQ(errors.count(), 0u) << v;
		EXPECT_EQ(map->get_cell_size(), v);
		EXPECT_EQ(map->get_cell_scale(), v);
	}
}

TEST_F(GridMapNodeTest, LibraryChangesRebuildUntilAnotherLibraryIsSet) {
	Ref<MeshLibrary> lib = library();
	map->set_theme(lib);
	map->set_cell_item(0, 0, 0, 2);
	EXPECT_TRUE(octant(0, 0, 0).items[2].mesh.is_null());
	lib->set_item_mesh(2, quad_mesh());
	EXPECT_TRUE(octant(0, 0, 0).items[2].mesh.is_valid());

	map->set_theme(library());
	const Ref<Mesh> before = octant(0, 0, 0).items[2].mesh;
	clear_logs();
	lib->set_item_mesh(2, Ref<Mesh>());
	EXPECT_TRUE(ps->log.calls.empty());
	EXPECT_EQ(octant(0, 0, 0).items[2].mesh, before);
}

// --- areas ---

TEST_F(GridMapNodeTest, AreasAreCreatedInOrderOfChecksAndSplitOctants) {
	EXPECT_EQ(map->create_area(1, AABB(Vector3(0, 0, 0), Vector3(4, 2, 4))), OK);
	EXPECT_EQ(map->area_get_name(1), "Area 1");
	EXPECT_EQ(map->area_get_bounds(1), AABB(Vector3(0, 0, 0), Vector3(4, 2, 4)));
	EXPECT_FALSE(map->area_is_exterior_portal(1));
	EXPECT_EQ(map->area_get_portal_disable_distance(1), 0.0f);
	EXPECT_EQ(map->area_get_portal_disable_color(1), Color(0, 0, 0, 1));
	EXPECT_EQ(map->get_unused_area_id(), 2);

	struct Case {
		int id;
		AABB box;
		Error err;
		const char *message; // "" for none
	} cases[] = {
		{ 1, AABB(Vector3(), Vector3(0, 0, 0)), ERR_ALREADY_EXISTS, "Condition ' area_map.has(p_id) ' is true. returned: ERR_ALREADY_EXISTS" },
		{ 0, AABB(Vector3(9, 9, 9), Vector3(1, 1, 1)), ERR_INVALID_PARAMETER, "Condition ' p_id==0 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 7, AABB(Vector3(9, 9, 9), Vector3(1, 0.00001, 1)), ERR_INVALID_PARAMETER, "Condition ' p_bounds.has_no_area() ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 3, AABB(Vector3(3, 0, 0), Vector3(2, 2, 2)), ERR_INVALID_PARAMETER, "" },
		// Ids and bounds a 16-bit field cannot hold.
		{ 40000, AABB(Vector3(20, 0, 0), Vector3(1, 1, 1)), ERR_INVALID_PARAMETER, "Condition ' p_id < -32768 || p_id > 32767 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ 8, AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)), ERR_INVALID_PARAMETER, "*" },
		{ 8, AABB(Vector3(0, 0, 50), Vector3(1, NAN, 1)), ERR_INVALID_PARAMETER, "*" },
		{ 8, AABB(Vector3(0, 0, 50), Vector3(1, 1e30, 1)), ERR_INVALID_PARAMETER, "*" },
		{ 8, AABB(Vector3(32767, 0, 0), Vector3(2, 1, 1)), ERR_INVALID_PARAMETER, "*" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		ErrorCapture errors;
		EXPECT_EQ(map->create_area(c.id, c.box), c.err);
		if (std::string(c.message).empty()) {
			EXPECT_TRUE(errors.texts().empty());
		} else {
			ASSERT_EQ(errors.texts().size(), 1u);
			if (std::string(c.message) != "*") {
				EXPECT_EQ(errors.texts()[0], c.message);
			}
			if (c.id == 0) {
				EXPECT_EQ(errors.get()[0].detail, "ID 0 is taken as global area, start from 1");
			}
		}
	}
	EXPECT_EQ(map->get_area_map().size(), 1);

	EXPECT_EQ(map->create_area(2, AABB(Vector3(4, 0, 0), Vector3(2, 2, 2))), OK); // shares x = 4
	EXPECT_EQ(map->create_area(-1, AABB(Vector3(-1.5, 0, 0), Vector3(1, 0.00002, 1))), OK);
	EXPECT_EQ(map->area_get_bounds(-1).pos.x, -1.0f);

	map->set_cell_item(1, 1, 1, 0);
	map->set_cell_item(4, 0, 0, 0);
	map->set_cell_item(20, 0, 0, 0);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:5,0,0", "1:0,0,0", "2:1,0,0" }));
	map->erase_area(1);
	EXPECT_EQ(octant_keys(), (std::vector<std::string>{ "0:0,0,0", "0:5,0,0", "2:1,0,0" }));
	EXPECT_EQ(map->get_unused_area_id(), 3);

	// Exterior-portal flag: an equal value rebuilds nothing.
	clear_logs();
	map->area_set_exterior_portal(2, false);
	EXPECT_TRUE(vs->log.calls.empty());
	map->area_set_exterior_portal(2, true);
	EXPECT_EQ(vs->log.count("instance_create("), 3);

	ErrorCapture errors;
	EXPECT_EQ(map->area_get_name(99), "");
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !area_map.has(p_area) ' is true. returned: \"\"" }));

	// clear frees each area's portal once.
	std::vector<RID> portals;
	for (const Map<int, GridMap::Area *>::Element *E = map->get_area_map().front(); E; E = E->next())
		portals.push_back(E->get()->base_portal);
	ASSERT_EQ(portals.size(), 2u); // areas -1 and 2
	clear_logs();
	map->clear();
	EXPECT_TRUE(map->get_area_map().empty());
	for (const RID &p : portals)
		EXPECT_EQ(vs->log.count("free(" + gridmap_test::id(p) + ")"), 1);
}

// --- baking ---

class GridMapBakeTest : public GridMapNodeTest {
protected:
	std::vector<Color> baked_colors(const GridMap::Octant &g) {
		std::vector<Color> out;
		for (int s = 0; s < g.baked_mesh->get_surface_count(); s++) {
			const Array a = g.baked_mesh->surface_get_arrays(s);
			const DVector<Color> c = a[Mesh::ARRAY_COLOR];
			for (int i = 0; i < c.size(); i++)
				out.push_back(c[i]);
		}
		return out;
	}
	// The library with a roof item twice the floor's width: the rays from
	// the floor's corners then meet the roof inside it, never on its edge,
	// where whether a ray hits depends on the rounding of the build.
	enum {
		ROOF = 3,
	};
	static Ref<MeshLibrary> roofed_library() {
		Ref<MeshLibrary> lib = library();
		lib->create_item(ROOF);
		lib->set_item_mesh(ROOF, quad_mesh(2));
		return lib;
	}
	static GridMap::BakeLight directional(const Vector3 &p_dir, float p_darkening) {
		GridMap::BakeLight l;
		l.type = VisualServer::LIGHT_DIRECTIONAL;
		l.dir = p_dir;
		l.param[5] = p_darkening;
		return l;
	}
};

// bake_geometry shades against the light nodes among the map's children:
// a directional light shining down from above (its z axis up) darkens the
// roofed floor by its shadow darkening; an omni light child changes nothing.
TEST_F(GridMapBakeTest, BakeUsesTheLightChildren) {
	map->set_theme(roofed_library());
	map->set_cell_item(0, 0, 0, 0);
	map->set_cell_item(0, 2, 0, ROOF);
	enter();
	DirectionalLight *sun = memnew(DirectionalLight);
	Matrix3 up;
	up.set_axis(1, Vector3(0, 0, -1));
	up.set_axis(2, Vector3(0, 1, 0));
	sun->set_transform(Transform(up, Vector3(0, 10, 0)));
	sun->set_parameter(Light::PARAM_SHADOW_DARKENING, 0.25);
	map->add_child(sun);
	map->add_child(memnew(OmniLight));
	flush();
	map->bake_geometry();
	const std::vector<Color> col0 = baked_colors(octant(0, 0, 0));
	ASSERT_EQ(col0.size(), 12u);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(col0[i], Color(0.25, 0.25, 0.25, 1)) << i;
}

TEST_F(GridMapBakeTest, EmptyMapBakesNothingAndPrintsNothing) {
	ErrorCapture errors;
	map->bake_geometry();
	EXPECT_TRUE(errors.texts().empty());
	EXPECT_TRUE(map->get_octant_map().empty());
}

TEST_F(GridMapBakeTest, ShadingDependsOnBlockingDirectionalLightsInTheMapsFrame) {
	// Floor cells at y = 0 and a roof at y = 2 over cell x = 0.
	map->set_theme(roofed_library());
	map->set_cell_item(0, 0, 0, 0);
	map->set_cell_item(8, 0, 0, 0);
	map->set_cell_item(0, 2, 0, ROOF);
	const std::vector<std::string> keys = octant_keys();
	ASSERT_EQ(keys.size(), 2u);

	struct Case {
		const char *what;
		Vector<GridMap::BakeLight> lights;
		float under_roof; // colour of the floor cell under the roof
		float open;       // colour of the floor cell in the open
	};
	auto lights = [](std::initializer_list<GridMap::BakeLight> p_l) {
		Vector<GridMap::BakeLight> v;
		for (const GridMap::BakeLight &l : p_l)
			v.push_back(l);
		return v;
	};
	GridMap::BakeLight omni = directional(Vector3(0, 1, 0), 0.25);
	omni.type = VisualServer::LIGHT_OMNI;
	const Case cases[] = {
		{ "no light", lights({}), 1, 1 },
		{ "omni only", lights({ omni }), 1, 1 },
		{ "darkening 0", lights({ directional(Vector3(0, 1, 0), 0) }), 0, 1 },
		{ "darkening 0.25", lights({ directional(Vector3(0, 1, 0), 0.25) }), 0.25, 1 },
		{ "two lights", lights({ directional(Vector3(0, 1, 0), 0.25), directional(Vector3(0, 1, 0), 0.6) }), 0.6, 1 },
		{ "two lights reversed", lights({ directional(Vector3(0, 1, 0), 0.6), directional(Vector3(0, 1, 0), 0.25) }), 0.6, 1 },
		// The segment runs from the vertex along the light, not toward a
		// point fixed in space: a light from below is blocked by nothing.
		{ "from below", lights({ directional(Vector3(0, -1, 0), 0.25) }), 1, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		map->_bake_with_lights(c.lights);
		// Octant 0 holds the roofed floor and the roof; read the floor's
		// vertices (the first cell in key order, y = 0).
		const GridMap::Octant &g0 = octant(0, 0, 0);
		const std::vector<Color> col0 = baked_colors(g0);
		ASSERT_EQ(col0.size(), 12u);
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(col0[i], Color(c.under_roof, c.under_roof, c.under_roof, 1)) << i;
		const std::vector<Color> col2 = baked_colors(octant(2, 0, 0));
		ASSERT_EQ(col2.size(), 6u);
		for (const Color &cl : col2)
			EXPECT_EQ(cl, Color(c.open, c.open, c.open, 1));
	}

	// The node turned upside down: the light's world direction "up" is
	// "down" in the map's frame, so the wide lower cell is no longer shaded,
	// and the narrow one above it is shaded by it instead.
	map->set_cell_item(0, 0, 0, ROOF);
	map->set_cell_item(0, 2, 0, 1);
	enter();
	map->set_rotation(Vector3(Math_PI, 0, 0));
	flush();
	map->_bake_with_lights(lights({ directional(Vector3(0, 1, 0), 0.25) }));
	// Item order: the narrow cell (item 1) first, then the wide one.
	const std::vector<Color> col0 = baked_colors(octant(0, 0, 0));
	ASSERT_EQ(col0.size(), 12u);
	EXPECT_EQ(col0[0], Color(0.25, 0.25, 0.25, 1));
	EXPECT_EQ(col0[6], Color(1, 1, 1, 1));
}

TEST_F(GridMapBakeTest, BakedOctantsShowOnlyTheBakedInstanceUntilBakingIsTurnedOff) {
	map->set_theme(library());
	enter();
	map->set_cell_item(0, 0, 0, 0);
	map->set_cell_item(4, 0, 0, 1);
	map->set_cell_item(8, 0, 0, 1);
	flush();
	PrintCapture out;
	map->bake_geometry();
	EXPECT_EQ(out.lines, (std::vector<std::string>{ "baking 0/3", "baking 1/3", "baking 2/3" }));
	const GridMap::Octant &g = octant(1, 0, 0);
	ASSERT_TRUE(g.baked_mesh.is_valid());
	const RID scenario = map->get_world()->get_scenario();
	const RID first_baked = g.baked_instance;

	// Baking again frees the first bake's instance first.
	clear_logs();
	map->bake_geometry();
	EXPECT_EQ(vs->log.count("free(" + gridmap_test::id(first_baked) + ")"), 1);
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.baked_instance) + "," + gridmap_test::id(scenario) + ")"), 1);
	EXPECT_EQ(vs->log.filtered("instance_set_scenario(" + gridmap_test::id(g.items[1].multimesh_instance) + ",").back(), "instance_set_scenario(" + gridmap_test::id(g.items[1].multimesh_instance) + ",0)");

	// A baked octant placed at the octant's origin: key (1, 0, 0), size 4, cell 2.
	clear_logs();
	map->set_transform(Transform(Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0), Vector3())); // 90 degrees about y
	flush();
	const std::vector<std::string> placed = vs->log.filtered("instance_set_transform(" + gridmap_test::id(g.baked_instance) + ",");
	ASSERT_EQ(placed.size(), 1u);
	EXPECT_EQ(placed[0], "instance_set_transform(" + gridmap_test::id(g.baked_instance) + ",(0,0,-8))");

	clear_logs();
	map->set_bake(false);
	EXPECT_TRUE(g.baked_mesh.is_null());
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.items[1].multimesh_instance) + "," + gridmap_test::id(scenario) + ")"), 1);
}

// Line surfaces are baked as lines beside the triangles, not appended to a
// triangle surface.
TEST_F(GridMapBakeTest, LineSurfacesKeepTheirOwnSurface) {
	Ref<Mesh> mesh = quad_mesh();
	{
		DVector<Vector3> v;
		v.push_back(Vector3(0, 0, 0));
		v.push_back(Vector3(0, 1, 0));
		Array arr;
		arr.resize(Mesh::ARRAY_MAX);
		arr[Mesh::ARRAY_VERTEX] = v;
		mesh->add_surface(Mesh::PRIMITIVE_LINES, arr);
	}
	Ref<MeshLibrary> lib = library();
	lib->set_item_mesh(1, mesh);
	map->set_theme(lib);
	map->set_cell_item(0, 0, 0, 1);
	map->bake_geometry();
	const Ref<Mesh> baked = octant(0, 0, 0).baked_mesh;
	ASSERT_EQ(baked->get_surface_count(), 2);
	EXPECT_EQ(baked->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(baked->surface_get_primitive_type(1), Mesh::PRIMITIVE_TRIANGLES);

	// Lines only: no triangle to shade against; every vertex is reported
	// and keeps its colour, and the bake still gives the octant its mesh.
	Ref<Mesh> lines_only = memnew(Mesh);
	{
		DVector<Vector3> v;
		v.push_back(Vector3(0, 0, 0));
		v.push_back(Vector3(0, 1, 0));
		Array arr;
		arr.resize(Mesh::ARRAY_MAX);
		arr[Mesh::ARRAY_VERTEX] = v;
		lines_only->add_surface(Mesh::PRIMITIVE_LINES, arr);
	}
	lib->set_item_mesh(1, lines_only);
	ErrorCapture errors;
	map->bake_geometry();
	EXPECT_EQ(errors.texts(), (std::vector<std::string>(2, "Condition ' normal== Vector3() ' is true. Continuing..:")));
	ASSERT_TRUE(octant(0, 0, 0).baked_mesh.is_valid());
	EXPECT_EQ(octant(0, 0, 0).baked_mesh->get_surface_count(), 1);
}

TEST_F(GridMapBakeTest, BakedLightMeshesApplyTheCellScale) {
	map->set_theme(library());
	map->set_cell_scale(0.5);
	for (int x = 0; x < 5; x++)
		map->set_cell_item(x, 0, 0, x == 2 ? 2 : 1, x == 1 ? 1 : 0);
	const Array a = map->_get_baked_light_meshes();
	ASSERT_EQ(a.size(), 8);
	EXPECT_EQ(Transform(a[2]), Transform(Matrix3(0, -0.5, 0, 0.5, 0, 0, 0, 0, 0.5), Vector3(3, 1, 1)));
	EXPECT_EQ(Transform(a[0]).basis, Matrix3(0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5));
}

// --- stored form ---

class GridMapStoredTest : public GridMapNodeTest {
protected:
	// Whether the map took the property.
	bool store(const char *p_name, const Variant &p_value) {
		bool valid = false;
		map->set(p_name, p_value, &valid);
		return valid;
	}
	std::vector<int> cells() {
		const Dictionary d = map->get("data");
		const DVector<int> c = d["cells"];
		std::vector<int> out;
		for (int i = 0; i < c.size(); i++)
			out.push_back(c[i]);
		return out;
	}
	static Dictionary data(const std::vector<int> &p_cells) {
		DVector<int> c;
		for (int v : p_cells)
			c.push_back(v);
		Dictionary d;
		d["cells"] = c;
		return d;
	}
};

TEST_F(GridMapStoredTest, PropertyListHasTenEntriesThenFivePerArea) {
	List<PropertyInfo> list;
	map->get_property_list(&list);
	std::vector<std::string> names;
	bool after_category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (after_category && !String(E->get().name).begins_with("script/"))
			names.push_back(std::string(String(E->get().name).utf8().get_data()) + "/" + std::to_string(E->get().type) + "/" + std::to_string(E->get().usage));
		if (E->get().name == "GridMap" && E->get().usage == PROPERTY_USAGE_SECTION)
			after_category = true;
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "theme/theme/18/7", "theme/bake/1/7", "lighting/bake/1/7", "cell/size/3/7", "cell/octant_size/2/7",
	                     "cell/center_x/1/7", "cell/center_y/1/7", "cell/center_z/1/7", "cell/scale/3/7", "data/20/1" }));
	const Dictionary d = map->get("data");
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(DVector<int>(d["cells"]).size(), 0);

	map->create_area(-2, AABB(Vector3(), Vector3(1, 1, 1)));
	list.clear();
	map->get_property_list(&list);
	std::vector<std::string> tail;
	for (const List<PropertyInfo>::Element *E = list.back(); tail.size() < 5; E = E->prev())
		if (!String(E->get().name).begins_with("script/"))
			tail.insert(tail.begin(), String(E->get().name).utf8().get_data());
	EXPECT_EQ(tail, (std::vector<std::string>{ "areas/-2/bounds", "areas/-2/name", "areas/-2/disable_distance", "areas/-2/disable_color", "areas/-2/exterior_portal" }));
}

TEST_F(GridMapStoredTest, CellsEncodeAsThreeWordsInKeyOrder) {
	struct Case {
		int x, y, z, item, orientation;
		std::vector<int> words;
	} cases[] = {
		{ 0, 0, 0, 7, 0, { 0, 0, 7 } },
		{ 1, -2, 3, 5, 10, { -131071, 3, 655365 } },
		{ -1, 0, -1, 0, 0, { 65535, 65535, 0 } },
		{ 2, 1, 0, 3, 16, { 65538, 0, 1048579 } },
	};
	for (const Case &c : cases) {
		map->clear();
		map->set_cell_item(c.x, c.y, c.z, c.item, c.orientation);
		EXPECT_EQ(cells(), c.words);
		map->clear();
		EXPECT_TRUE(store("data", data(c.words)));
		EXPECT_EQ(map->get_cell_item(c.x, c.y, c.z), c.item);
		EXPECT_EQ(map->get_cell_item_orientation(c.x, c.y, c.z), c.orientation);
	}
	map->clear();
	map->set_cell_item(0, 0, -1, 1);
	map->set_cell_item(0, 0, 5, 2);
	EXPECT_EQ(cells(), (std::vector<int>{ 0, 5, 2, 0, 65535, 1 }));
}

TEST_F(GridMapStoredTest, DataWritesReplaceOrKeepCellsAsTheValueSays) {
	map->set_cell_item(1, 1, 1, 4);
	ErrorCapture errors;
	EXPECT_FALSE(store("data", data({ 1, 2, 3, 4 })));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' amount%3 ' is true. returned: false" }));
	EXPECT_EQ(map->get_cell_item(1, 1, 1), 4);
	errors.clear();

	EXPECT_TRUE(store("data", Dictionary())); // no "cells": kept
	EXPECT_EQ(map->get_cell_item(1, 1, 1), 4);
	EXPECT_TRUE(store("data", 42)); // not a dictionary
	EXPECT_EQ(map->get_cell_item(1, 1, 1), 4);
	// The later of two equal keys wins; high bits are dropped and written 0.
	EXPECT_TRUE(store("data", data({ 0, 0, 1, 0, 0, 2, 0, int(0xFFFF0000u), int(0xFFFF0003u) })));
	EXPECT_EQ(map->get_cell_item(0, 0, 0), 3);
	EXPECT_EQ(map->get_cell_item_orientation(0, 0, 0), 31);
	EXPECT_EQ(cells(), (std::vector<int>{ 0, 0, 0x1F0003 }));
	// Cells in key order are read again from the stored array when the cell
	// map is first used: their high bits are dropped then too, and writes
	// to the array after the load change nothing.
	{
		DVector<int> words;
		{
			const Dictionary d = data({ 0, 0, int(0xFFE00003u), 1, int(0xFFFF0000u), 0x50002 });
			words = d["cells"];
			EXPECT_TRUE(store("data", d));
		}
		words.set(2, 7);
		words.set(3, 2);
		EXPECT_EQ(map->get_cell_item(0, 0, 0), 3);
		EXPECT_EQ(map->get_cell_item(1, 0, 0), 2);
		EXPECT_EQ(map->get_cell_item_orientation(1, 0, 0), 5);
		EXPECT_EQ(map->get_cell_item(2, 0, 0), GridMap::INVALID_CELL_ITEM);
		EXPECT_EQ(cells(), (std::vector<int>{ 0, 0, 3, 1, 0, 0x50002 }));
	}
	EXPECT_TRUE(store("data", data({})));
	EXPECT_TRUE(map->get_cell_map().empty());
	EXPECT_TRUE(errors.texts().empty());
}

// Every octant's items and each item's cells, as "area:x,y,z item=[keys]".
static std::vector<std::string> grid_map_filing(const GridMap *p_map) {
	std::vector<std::string> out;
	for (const GridMap::OctantMap::Element *O = p_map->get_octant_map().front(); O; O = O->next()) {
		const GridMap::OctantKey k = O->key();
		std::string line = std::to_string(k.area()) + ":" + std::to_string(k.x()) + "," + std::to_string(k.y()) + "," + std::to_string(k.z());
		for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
			line += " " + std::to_string(I->key()) + "=[";
			for (const GridMap::CellSet::Element *C = I->get().cells.front(); C; C = C->next())
				line += std::to_string(C->get().key) + " ";
			line += "]";
		}
		out.push_back(line);
	}
	return out;
}

TEST_F(GridMapStoredTest, StoredCellsInAnyOrderAreFiledAsPlacingThemWould) {
	// Items alternate inside octants and along runs of x, octant borders
	// and the area's border cut the runs, and negative coordinates sort
	// after the positive ones.
	struct Placed {
		int x, y, z, item, orientation;
	};
	std::vector<Placed> placed = {
		{ 0, 0, 0, 1, 0 }, { 1, 0, 0, 2, 3 }, { 2, 0, 0, 1, 0 }, { 3, 0, 0, 1, 5 }, { 4, 0, 0, 2, 0 }, { 5, 0, 0, 2, 0 },
		{ 6, 0, 0, 1, 0 }, { 9, 0, 0, 1, 0 }, { -1, 0, 0, 2, 0 }, { -2, 0, 0, 2, 1 }, { 0, 1, 0, 1, 0 }, { 1, 1, 0, 1, 0 },
		{ 0, 0, 1, 2, 0 }, { -5, 2, -3, 1, 7 }, { 4, 0, 1, 1, 0 }, { 300, -7, 12, 3, 0 },
	};
	// A long row of mixed items: hundreds of octant and item records in one
	// load at octant size 1.
	for (int i = 0; i < 150; i++)
		placed.push_back({ i * 2 - 100, 5, 7, 1 + i % 3, 0 });
	struct Case {
		const char *order;
		int octant_size;
	} cases[] = { { "keys", 1 }, { "keys", 2 }, { "keys", 4 }, { "reversed", 2 }, { "reversed with an earlier twin", 4 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.order) + ", octant size " + std::to_string(c.octant_size));
		GridMap *ref = memnew(GridMap);
		for (GridMap *m : { ref, map }) {
			m->clear();
			m->set_octant_size(c.octant_size);
			ASSERT_EQ(m->create_area(1, AABB(Vector3(8, -2, -2), Vector3(4, 4, 6))), OK);
		}
		for (const Placed &p : placed)
			ref->set_cell_item(p.x, p.y, p.z, p.item, p.orientation);
		const Dictionary stored = ref->get("data");
		const DVector<int> words = stored["cells"];
		std::vector<int> saved;
		std::vector<std::array<int, 3>> triples;
		for (int i = 0; i + 2 < words.size(); i += 3) {
			triples.push_back({ words[i], words[i + 1], words[i + 2] });
			saved.insert(saved.end(), { words[i], words[i + 1], words[i + 2] });
		}
		if (std::string(c.order) != "keys")
			std::reverse(triples.begin(), triples.end());
		if (std::string(c.order) == "reversed with an earlier twin")
			triples.insert(triples.begin(), { triples[3][0], triples[3][1], 9 });
		std::vector<int> flat;
		for (const auto &t : triples)
			flat.insert(flat.end(), t.begin(), t.end());

		EXPECT_TRUE(store("data", data(flat)));
		EXPECT_EQ(grid_map_filing(map), grid_map_filing(ref));
		EXPECT_EQ(cells(), saved);
		// A load fills the trees in key order without searching them.
		EXPECT_TRUE(map->get_cell_map()._is_valid());
		for (const GridMap::OctantMap::Element *O = map->get_octant_map().front(); O; O = O->next())
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next())
				EXPECT_TRUE(I->get().cells._is_valid());
		memdelete(ref);
	}
}

// Stored cells out of key order whose keys span little or all of each axis,
// differ only in the high bits of one, or repeat (the later kept), are
// filed and saved as the same cells placed one by one in that order. The
// spans and counts include those where the bits that differ among the keys
// and an index into the cells take 33 bits and more than 64.
TEST_F(GridMapStoredTest, StoredCellsOutOfOrderAreSortedWhateverTheirKeysSpan) {
	struct Placed {
		int x, y, z, item;
	};
	const int lo = GridMap::CELL_COORD_MIN, hi = GridMap::CELL_COORD_MAX;
	// 2^16 + 3 cells, the widest keys first and last, one key twice.
	const auto many_over_every_axis = [&]() {
		std::vector<Placed> cells = { { hi, hi, hi, 1 } };
		for (int i = 0; i < 65536; i++)
			cells.push_back({ 40 - i % 83, (i / 83) % 97 - 50, 30 - i / (83 * 97), 1 + i % 3 });
		cells.push_back({ lo, lo, lo, 2 });
		cells.push_back({ 40, -50, 30, 3 });
		return cells;
	};
	const struct {
		const char *name;
		std::vector<Placed> cells;
	} cases[] = {
		{ "one key three times", { { 3, 4, 5, 1 }, { 3, 4, 5, 2 }, { 3, 4, 5, 3 } } },
		{ "x over its whole range", { { hi, 0, 0, 1 }, { 0, 0, 0, 1 }, { lo, 0, 0, 2 }, { -1, 0, 0, 1 }, { 1, 0, 0, 2 } } },
		{ "every axis over its whole range",
		        { { hi, hi, hi, 1 }, { lo, lo, lo, 2 }, { lo, hi, lo, 1 }, { hi, lo, hi, 2 }, { 0, 0, 0, 1 }, { -1, -1, -1, 2 }, { lo, lo, hi, 1 } } },
		{ "z in its high bits only", { { 2, 1, 0x4100, 1 }, { 2, 1, 0x0100, 2 }, { 2, 1, -0x7F00, 1 }, { 2, 1, 0x2100, 2 } } },
		{ "twins first, last and in a run of three",
		        { { 9, 0, 0, 1 }, { 9, 0, 0, 2 }, { 5, 0, 0, 1 }, { 7, 1, 0, 1 }, { 7, 1, 0, 2 }, { 7, 1, 0, 3 }, { 6, 0, 0, 1 }, { 0, 2, 0, 1 }, { 0, 2, 0, 2 } } },
		{ "x over its whole range and y over fifteen bits, three cells", { { hi, 0x7FFF, 0, 1 }, { lo, 0, 0, 2 }, { 0, 0x4000, 0, 1 } } },
		{ "more than 2^16 cells over every axis", many_over_every_axis() },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		GridMap *ref = memnew(GridMap);
		std::vector<int> flat;
		for (const Placed &p : c.cells) {
			ref->set_cell_item(p.x, p.y, p.z, p.item);
			const GridMap::IndexKey k = GridMap::IndexKey::make(p.x, p.y, p.z);
			flat.insert(flat.end(), { int(uint32_t(k.key)), int(uint32_t(k.key >> 32)), p.item });
		}
		map->clear();
		EXPECT_TRUE(store("data", data(flat)));
		EXPECT_EQ(grid_map_filing(map), grid_map_filing(ref));
		const Dictionary saved = ref->get("data");
		const DVector<int> words = saved["cells"];
		std::vector<int> expected;
		for (int i = 0; i < words.size(); i++)
			expected.push_back(words[i]);
		EXPECT_EQ(cells(), expected);
		memdelete(ref);
	}
}

// Loads into maps without areas show, collide, file and save their cells as
// the edits they were saved from, whether the cells fill the box of octants
// they span or lie far apart, cross octant 0 (which holds cells of both
// signs) on each axis, hold items whose low bytes are the same or more
// kinds than a byte numbers, or come in key order, reversed (each row's
// cells cross their octants backwards) or shuffled, at octant sizes whose
// cells are ranked within their octant in one or two counting passes or
// not at all (1024, sorted first).
TEST_F(GridMapStoredTest, LoadsWithoutAreasShowAndFileTheirCellsAsTheEdits) {
	struct Placed {
		int x, y, z, item, orientation;
	};
	Ref<MeshLibrary> lib = library();
	for (int item = 3; item < 300; item++) {
		lib->create_item(item);
		lib->set_item_mesh(item, quad_mesh(0.25f + 0.001f * item));
	}
	// Every cell of a box around the origin, items and turns cycling.
	const auto box = [](int p_half, const std::vector<int> &p_items) {
		std::vector<Placed> cells;
		int i = 0;
		for (int z = -p_half; z <= p_half; z++)
			for (int y = -2; y <= 2; y++)
				for (int x = -p_half; x <= p_half; x++, i++)
					cells.push_back({ x, y, z, p_items[size_t(i) % p_items.size()], (i * 7) % 24 });
		return cells;
	};
	std::vector<int> many;
	for (int item = 3; item < 300; item++)
		many.push_back(item);
	std::vector<Placed> far = box(3, { 0, 1, 2 });
	for (const Placed &p : std::vector<Placed>{ { 30000, 5, -30000, 1, 3 }, { -32768, -32768, -32768, 0, 0 }, { 32767, 32767, 32767, 2, 9 } })
		far.push_back(p);
	lib->create_item(513);
	lib->set_item_mesh(513, quad_mesh(0.75));
	lib->create_item(1025);
	lib->set_item_mesh(1025, quad_mesh(0.8f));
	for (int item : { 257, 513, 1025 })
		lib->set_item_shape(item, Ref<BoxShape>(memnew(BoxShape)));
	// Both signs of x and z around the borders of octants 128 cells wide.
	std::vector<Placed> wide;
	for (int x : { -300, -256, -255, -129, -128, -127, -1, 0, 1, 127, 128, 255, 256, 300 })
		for (int z : { -130, -128, -1, 0, 127, 128 })
			wide.push_back({ x, (x + z) % 3 - 1, z, int(wide.size() % 3), int(wide.size() % 24) });
	const struct {
		const char *name;
		int octant_size;
		std::vector<Placed> cells;
	} cases[] = {
		{ "both signs on every axis, octant size 1", 1, box(4, { 0, 1, 2 }) },
		{ "both signs on every axis, octant size 3", 3, box(7, { 2, 0, 0, 1 }) },
		{ "both signs on every axis, octant size 4, one item", 4, box(6, { 1 }) },
		{ "both signs on every axis, octant size 8", 8, box(9, { 0, 1, 2, 1 }) },
		{ "both signs on every axis, octant size 16", 16, box(17, { 1, 2 }) },
		{ "both signs of two axes, octant size 128", 128, wide },
		{ "items with the same low byte", 2, box(5, { 1, 257, 513, 1025, 257 }) },
		{ "more kinds than a byte numbers", 4, box(5, many) },
		{ "a box and three cells far from it", 4, far },
		{ "octant size 1024 across both signs",
		        1024, { { -1500, 0, 0, 1, 0 }, { -1024, 0, 0, 1, 1 }, { -1023, 0, 0, 2, 0 }, { -1, 0, 0, 1, 0 }, { 0, 0, 0, 1, 2 }, { 1023, 0, 0, 2, 0 }, { 1024, 0, -1, 1, 0 }, { 2000, -1, 0, 0, 5 } } },
	};
	const auto words_of = [](const Variant &p_data) {
		const Dictionary d = p_data;
		const DVector<int> words = d["cells"];
		std::vector<int> out;
		for (int i = 0; i < words.size(); i++)
			out.push_back(words[i]);
		return out;
	};
	for (const auto &c : cases) {
		GridMap *edited = memnew(GridMap);
		edited->set_theme(lib);
		edited->set_octant_size(c.octant_size);
		root()->add_child(edited);
		for (const Placed &p : c.cells)
			edited->set_cell_item(p.x, p.y, p.z, p.item, p.orientation);
		flush();
		const std::vector<int> saved = words_of(edited->get("data"));
		for (const char *order : { "key order", "reversed", "shuffled" }) {
			SCOPED_TRACE(std::string(c.name) + ", " + order);
			std::vector<std::array<int, 3>> triples;
			for (size_t i = 0; i + 2 < saved.size(); i += 3)
				triples.push_back({ saved[i], saved[i + 1], saved[i + 2] });
			if (std::string(order) == "reversed")
				std::reverse(triples.begin(), triples.end());
			if (std::string(order) == "shuffled")
				for (size_t i = triples.size(); i > 1; i--)
					std::swap(triples[i - 1], triples[(i * 2654435761u) % i]);
			std::vector<int> flat;
			for (const auto &t : triples)
				flat.insert(flat.end(), t.begin(), t.end());
			GridMap *loaded = memnew(GridMap);
			loaded->set_theme(lib);
			loaded->set_octant_size(c.octant_size);
			loaded->set("data", data(flat));
			EXPECT_EQ(grid_map_filing(loaded), grid_map_filing(edited));
			root()->add_child(loaded);
			flush();
			EXPECT_TRUE(GridMapShownState(loaded) == GridMapShownState(edited));
			EXPECT_EQ(grid_map_filing(loaded), grid_map_filing(edited));
			EXPECT_EQ(words_of(loaded->get("data")), saved);
			root()->remove_child(loaded);
			memdelete(loaded);
		}
		root()->remove_child(edited);
		memdelete(edited);
	}
}

// A load whose cells span every axis at octant size 1 and hold tens of
// thousands of items (more octants times kinds than 64 bits count) is
// filed as placing its cells one by one would.
TEST_F(GridMapStoredTest, ALoadOfManyItemsOverEveryAxisIsFiledAsPlacingIt) {
	const int lo = GridMap::CELL_COORD_MIN, hi = GridMap::CELL_COORD_MAX;
	GridMap *ref = memnew(GridMap);
	for (GridMap *m : { ref, map })
		m->set_octant_size(1);
	std::vector<int> flat;
	const auto place = [&](int p_x, int p_y, int p_z, int p_item) {
		ref->set_cell_item(p_x, p_y, p_z, p_item);
		const GridMap::IndexKey k = GridMap::IndexKey::make(p_x, p_y, p_z);
		flat.insert(flat.end(), { int(uint32_t(k.key)), int(uint32_t(k.key >> 32)), p_item });
	};
	for (int i = 0; i < 40000; i++)
		place(i % 50 - 25, (i / 50) % 40 - 20, i / 2000 - 10, i);
	for (int corner = 0; corner < 8; corner++)
		place(corner & 1 ? hi : lo, corner & 2 ? hi : lo, corner & 4 ? hi : lo, 65535 - corner);
	EXPECT_TRUE(store("data", data(flat)));
	EXPECT_EQ(grid_map_filing(map), grid_map_filing(ref));
	memdelete(ref);
}

TEST_F(GridMapStoredTest, AreaFieldsNeedTheirAreaAndBakedKeysMustFitAnOctant) {
	ErrorCapture errors;
	EXPECT_FALSE(store("areas/3/name", "x"));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !area_map.has(which) ' is true. returned: false" }));
	errors.clear();
	EXPECT_TRUE(store("areas/3/bounds/more", AABB(Vector3(), Vector3(2, 2, 2))));
	EXPECT_FALSE(store("areas/3/bounds", AABB(Vector3(5, 5, 5), Vector3(2, 2, 2))));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' area_map.has(which) ' is true. returned: false" }));
	errors.clear();
	EXPECT_FALSE(store("areas/3/other", 1));
	EXPECT_FALSE(store("areas/3", 1));
	EXPECT_TRUE(errors.texts().empty());
	EXPECT_TRUE(store("areas/3/exterior_portal", true));
	EXPECT_TRUE(map->area_is_exterior_portal(3));
	EXPECT_EQ(map->area_get_portal_disable_color(3), Color(0, 0, 0, 1));
	EXPECT_TRUE(store("areas/3/disable_color", Color(1, 0, 0, 1)));
	EXPECT_EQ(Color(map->get("areas/3/disable_color")), Color(1, 0, 0, 1));
	bool valid = false;
	EXPECT_EQ(AABB(map->get("areas/9/bounds", &valid)), AABB());
	EXPECT_TRUE(valid);

	// Baked keys: NaN, infinite, huge, an unknown octant and a non-mesh are
	// skipped with a report each; the good one is applied.
	map->set_theme(library());
	// Cells outside area 3, in octants 5 and 7.
	map->set_cell_item(20, 0, 0, 0);
	map->set_cell_item(28, 0, 0, 0);
	Dictionary baked;
	baked[Plane(NAN, 0, 0, 0)] = quad_mesh(); // a NaN key finds no value
	baked[Plane(INFINITY, 0, 0, 0)] = quad_mesh();
	baked[Plane(0, 1e30, 0, 0)] = quad_mesh();
	baked[Plane(9, 0, 0, 0)] = quad_mesh();
	baked[Plane(7, 0, 0, 0)] = 5;
	baked[Plane(5, 0, 0, 0)] = quad_mesh();
	// Two keys truncating to octant (7, 0, 0): the first's instance is freed.
	baked[Plane(7.5, 0, 0, 0)] = quad_mesh();
	baked[Plane(7.7, 0, 0, 0)] = quad_mesh();
	Dictionary d = map->get("data");
	d["baked"] = baked;
	errors.clear();
	clear_logs();
	EXPECT_TRUE(store("data", d));
	EXPECT_EQ(errors.texts().size(), 5u);
	EXPECT_TRUE(octant(5, 0, 0).baked_mesh.is_valid());
	EXPECT_TRUE(octant(7, 0, 0).baked_mesh.is_valid());
	EXPECT_EQ(vs->log.count("free(" + gridmap_test::id(octant(7, 0, 0).baked_instance) + ")"), 0);
	EXPECT_EQ(vs->log.count("instance_create("), 2 + 3); // two item instances, three baked
	int instance_frees = 0;
	for (const std::string &f : vs->log.filtered("instance_create("))
		instance_frees += vs->log.count("free(" + f.substr(16));
	EXPECT_EQ(instance_frees, 1);
}

// A baked mesh under a NaN key can never be looked up: the data's pass and
// every area's that follows report it once each, and the stored dictionary
// keeps its one entry (each lookup that added an entry for it doubled the
// entries every pass: 31 reports here, 2^n for n areas).
TEST_F(GridMapStoredTest, ABakedNaNKeyIsReportedOncePerPass) {
	map->set_theme(library());
	map->set_cell_item(0, 0, 0, 0);
	Dictionary d = map->get("data");
	Dictionary baked;
	baked[Plane(NAN, 0, 0, 0)] = quad_mesh();
	d["baked"] = baked;
	ErrorCapture errors;
	EXPECT_TRUE(store("data", d));
	const char *areas[] = { "areas/1/bounds", "areas/2/bounds", "areas/3/bounds", "areas/4/bounds" };
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(store(areas[i], AABB(Vector3(10 * (i + 1), 0, 0), Vector3(2, 2, 2))));
	EXPECT_EQ(errors.count(), 5u);
	EXPECT_EQ(baked.size(), 1);
}

// Stored baked meshes written while the map is in the world are shown at
// once, in place of the item instances made under the lock.
TEST_F(GridMapStoredTest, BakedDataWrittenInTheWorldIsPlacedAtOnce) {
	map->set_theme(library());
	enter();
	map->set_cell_item(0, 0, 0, 1);
	flush();
	Dictionary d = map->get("data");
	Dictionary baked;
	baked[Plane(0, 0, 0, 0)] = quad_mesh();
	d["baked"] = baked;
	clear_logs();
	EXPECT_TRUE(store("data", d));
	const GridMap::Octant &g = octant(0, 0, 0);
	ASSERT_TRUE(g.baked_instance.is_valid());
	const std::string scenario = gridmap_test::id(map->get_world()->get_scenario());
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.baked_instance) + "," + scenario + ")"), 1);
	EXPECT_EQ(vs->log.count("instance_set_scenario(" + gridmap_test::id(g.items[1].multimesh_instance) + "," + scenario + ")"), 0);
}

// Loaded one property at a time, areas rebuild every octant after "data"
// attached the baked meshes; the map keeps them and attaches them again.
TEST_F(GridMapStoredTest, SavedSceneWithAreasAndBakedDataLoadsBackIdenticalInBothFormats) {
	BinTestResource::setup(true);
	TempDir dir;
	Spatial *scene = memnew(Spatial);
	scene->set_name("Root");
	scene->add_child(map);
	map->set_owner(scene);
	map->set_theme(library());
	map->set_octant_size(2);
	map->set_cell_scale(0.75);
	map->create_area(1, AABB(Vector3(0, 0, 0), Vector3(4, 2, 4)));
	map->create_area(-3, AABB(Vector3(-10, 0, 0), Vector3(4, 2, 4)));
	map->area_set_name(1, "Hall");
	map->area_set_portal_disable_distance(1, 12.5);
	map->area_set_portal_disable_color(-3, Color(0.5, 0.25, 1, 1));
	map->area_set_exterior_portal(-3, true);
	for (int x = -12; x < 8; x += 1)
		map->set_cell_item(x, 0, x & 3, x & 1, x & 15);
	map->set_cell_item(-32768, 32767, 0, 65535, 23);
	map->bake_geometry();
	const Variant data = map->get("data");
	const Dictionary baked = Dictionary(data)["baked"];
	ASSERT_GT(baked.size(), 3);

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	for (const char *file : { "grid.scn", "grid.xscn" }) {
		SCOPED_TRACE(file);
		const String path = dir.path(file).c_str();
		ASSERT_EQ(ResourceSaver::save(path, packed), OK);
		// The baked octants inside areas wait for their areas: nothing is
		// reported, and everything comes back.
		ErrorCapture errors;
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *copy = loaded->instance();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(errors.count(), 0u) << (errors.count() ? errors.get()[0].error : "");
		GridMap *m = copy->get_node(NodePath("Map"))->cast_to<GridMap>();
		ASSERT_NE(m, nullptr);
		const Dictionary got = m->get("data");
		EXPECT_EQ(DVector<int>(got["cells"]).size(), DVector<int>(Dictionary(data)["cells"]).size());
		EXPECT_TRUE(got["cells"] == Dictionary(data)["cells"]);
		ASSERT_TRUE(got.has("baked"));
		const Dictionary got_baked = got["baked"];
		EXPECT_EQ(got_baked.size(), baked.size());
		List<Variant> keys;
		baked.get_key_list(&keys);
		for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			ASSERT_TRUE(got_baked.has(E->get())) << String(Plane(E->get())).utf8().get_data();
			EXPECT_EQ(Ref<Mesh>(got_baked[E->get()])->get_surface_count(), Ref<Mesh>(baked[E->get()])->get_surface_count());
		}
		List<int> areas;
		m->get_area_list(&areas);
		ASSERT_EQ(areas.size(), 2);
		EXPECT_EQ(m->area_get_name(1), "Hall");
		EXPECT_EQ(m->area_get_bounds(-3), AABB(Vector3(-10, 0, 0), Vector3(4, 2, 4)));
		EXPECT_EQ(m->area_get_portal_disable_distance(1), 12.5f);
		EXPECT_EQ(m->area_get_portal_disable_color(-3), Color(0.5, 0.25, 1, 1));
		EXPECT_TRUE(m->area_is_exterior_portal(-3));
		EXPECT_EQ(m->get_octant_size(), 2);
		EXPECT_EQ(m->get_cell_scale(), 0.75f);
		EXPECT_TRUE(m->get_theme().is_valid());
		memdelete(copy);
	}
	memdelete(scene);
	map = nullptr;
	BinTestResource::teardown();
}

// --- script interface ---

TEST_F(GridMapNodeTest, ScriptInterfaceBindsThirtyEightMethodsAndTheConstant) {
	const std::vector<std::string> methods = registered_methods("GridMap");
	EXPECT_EQ(methods, (std::vector<std::string>{ "set_theme/1", "get_theme/0", "set_bake/1", "is_baking_enabled/0", "set_cell_size/1", "get_cell_size/0",
	                       "set_octant_size/1", "get_octant_size/0", "set_cell_item/5", "get_cell_item/3", "get_cell_item_orientation/3",
	                       "_update_dirty_map_callback/0", "resource_changed/1", "set_center_x/1", "get_center_x/0", "set_center_y/1", "get_center_y/0",
	                       "set_center_z/1", "get_center_z/0", "set_clip/4", "create_area/2", "area_get_bounds/1", "area_set_exterior_portal/2",
	                       "area_set_name/2", "area_get_name/1", "area_is_exterior_portal/1", "area_set_portal_disable_distance/2",
	                       "area_get_portal_disable_distance/1", "area_set_portal_disable_color/2", "area_get_portal_disable_color/1", "erase_area/1",
	                       "get_unused_area_id/0", "bake_geometry/0", "_baked_light_changed/0", "set_use_baked_light/1", "is_using_baked_light/0",
	                       "_get_baked_light_meshes/0", "clear/0" }));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("GridMap", "INVALID_CELL_ITEM"), -1);
	// Made by name, as scenes and scripts make it, once the module registered.
	register_gridmap_types();
	Object *made = ObjectTypeDB::instance("GridMap");
	ASSERT_NE(made, nullptr);
	EXPECT_NE(made->cast_to<GridMap>(), nullptr);
	memdelete(made);
	EXPECT_TRUE(map->is_type("Spatial"));
	EXPECT_FALSE(map->is_type("VisualInstance"));

	Variant::CallError ce;
	const Variant a[] = { 1, 2, 3, 4, 5, 6 };
	const Variant *args[] = { &a[0], &a[1], &a[2], &a[3], &a[4], &a[5] };
	map->call("set_cell_item", args, 4, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(map->get_cell_item(1, 2, 3), 4);
	EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 0);
	map->call("set_cell_item", args, 6, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(ce.argument, 5);
	map->call("get_cell_item", args, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(ce.argument, 3);
}

TEST_F(GridMapNodeTest, SetClipUpdatesAtOnceOnlyWhenSomethingChangesAndRefusesOtherAxes) {
	map->set_theme(library());
	for (int x : { -1, 0, 1 })
		map->set_cell_item(x, 0, 0, 1);
	clear_logs();
	map->set_clip(false);
	EXPECT_TRUE(vs->log.calls.empty());
	map->call("set_clip", true);
	EXPECT_TRUE(map->get_clip());
	EXPECT_TRUE(map->get_clip_above());
	EXPECT_EQ(map->get_clip_floor(), 0);
	EXPECT_EQ(map->get_clip_axis(), Vector3::AXIS_X);
	const std::vector<Transform> t = instances(octant(0, 0, 0), 1);
	ASSERT_EQ(t.size(), 3u); // keys in order: 0, 1, -1
	EXPECT_EQ(t[0].basis, Matrix3());
	EXPECT_EQ(t[1].basis, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
	EXPECT_EQ(t[2].basis, Matrix3());
	EXPECT_EQ(vs->log.count("multimesh_instance_set_transform("), 3);

	clear_logs();
	map->set_clip(true, true, 0, Vector3::AXIS_X);
	EXPECT_TRUE(vs->log.calls.empty());

	ErrorCapture errors;
	map->set_clip(true, true, 0, Vector3::Axis(3));
	EXPECT_EQ(errors.texts().size(), 1u);
	EXPECT_EQ(map->get_clip_axis(), Vector3::AXIS_X);
	map->call("set_clip", true, true, 0, -1);
	EXPECT_EQ(errors.texts().size(), 2u);

	map->set_clip(false);
	EXPECT_FALSE(map->get_clip());
	EXPECT_EQ(instances(octant(0, 0, 0), 1)[1].basis, Matrix3());

	// Shaped cells: a clipped one keeps its hidden instance but gives the
	// body no shape (a zero basis would be no volume, and the server's
	// inverse of it fails once per cell).
	errors.clear();
	map->clear();
	for (int x : { -1, 0, 1, 2 })
		map->set_cell_item(x, 0, 0, 0);
	clear_logs();
	map->set_clip(true, true, 0, Vector3::AXIS_X);
	EXPECT_EQ(ps->log.filtered("body_add_shape("), (std::vector<std::string>{ "body_add_shape(" + gridmap_test::id(octant(0, 0, 0).static_body) + ",(1,1,1))",
	                                                      "body_add_shape(" + gridmap_test::id(octant(0, 0, 0).static_body) + ",(-1,1,1))" }));
	EXPECT_EQ(vs->log.count("multimesh_instance_set_transform("), 4);
	EXPECT_EQ(errors.count(), 0u);
	map->set_clip(false);
	EXPECT_EQ(ps->log.count("body_add_shape("), 6);
}
