// TileMap: the stored form of the cells (bit layout, order, loading into a
// map that has cells, saving and loading a scene in both formats), the cell
// operations, the layouts' coordinates, and the quadrants' server objects as
// the recording visual server and a recording 2D physics server see them.

#include "scene/2d/tile_map.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/2d/navigation2d.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Drives a TileMap through cell edits, property reads and writes, scene files and tree changes,
// and checks what it stores and what it asks of the servers. The fixture gives each test a fresh
// map outside the tree; a test that needs drawing or physics gives it a tile set, puts it under
// root() and calls frame(), which runs the update pass. The calls then stand as text in vs->calls
// and bodies->calls. Tests clear those logs right before the step they examine, so traffic from
// the setup does not count.
typedef std::vector<std::string> Log;

std::string v2s(const Vector2 &p_v) {
	char buf[64];
	// Adding 0.0 turns a negative zero into a plain zero. Without it a negated axis could print as
	// "-0" and miss the expected text.
	snprintf(buf, sizeof(buf), "(%g,%g)", p_v.x + 0.0, p_v.y + 0.0);
	return buf;
}

// Records what tile maps ask of bodies, one text per call.
class RecordingPhysics2DServer : public Physics2DServerSW {
public:
	// Grows over the whole test. The tests that compare it empty it first.
	Log calls;
	// The overrides only write text and do not call the base class, so the real server never sees
	// these settings. The space is reduced to "space" or "none" because its id is not a value a
	// test could spell out.
	void body_set_space(RID p_body, RID p_space) override { calls.push_back("body_set_space(" + std::string(p_space.is_valid() ? "space" : "none") + ")"); }
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override { calls.push_back("body_set_layer_mask(" + std::to_string(p_mask) + ")"); }
	// The parameter appears as its enumerator's number and the value with six decimals, so a
	// bounce of 0.5 reads "(0,0.500000)".
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override { calls.push_back("body_set_param(" + std::to_string(p_param) + "," + std::to_string(p_value) + ")"); }
	// Prints the transform as its x axis, y axis and origin, in that order. The shape's RID is
	// left out.
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_xform) override { calls.push_back("body_add_shape(" + v2s(p_xform.cols[0]) + v2s(p_xform.cols[1]) + v2s(p_xform.cols[2]) + ")"); }
	void body_set_shape_metadata(RID p_body, int p_idx, const Variant &p_metadata) override { calls.push_back("body_set_shape_metadata(" + std::to_string(p_idx) + "," + v2s(p_metadata) + ")"); }
	void body_clear_shapes(RID p_body) override { calls.push_back("body_clear_shapes"); }
	// Keeps the order of the calls. The match is on the start of the text, so a name without its
	// opening bracket also takes longer names that begin the same way.
	Log filtered(const std::string &p_prefix) const {
		Log out;
		for (const std::string &c : calls)
			if (c.compare(0, p_prefix.size(), p_prefix) == 0)
				out.push_back(c);
		return out;
	}
};

// A texture with a size and no image: its RID is null, which is enough because the tests look at
// the recorded draw calls and not at pixels.
class TileTestTexture : public Texture {
	OV_CLASS(TileTestTexture, Texture);

public:
	Size2 size = Size2(64, 64);
	RID get_rid() const override { return RID(); }
	int get_width() const override { return (int)size.x; }
	int get_height() const override { return (int)size.y; }
	Size2 get_size() const override { return size; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override {}
	uint32_t get_flags() const override { return 0; }
};

// A shape without a server object. Its null RID goes no further than body_add_shape, which the
// recording server overrides.
class TileTestShape : public Shape2D {
	OV_CLASS(TileTestShape, Shape2D);

public:
	TileTestShape() :
			Shape2D(RID()) {}
};

// The type registry outlives a single test while SetUp runs before each one, so a type that is
// already there has to be skipped.
template <class T>
void register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

class TileMapTest : public Tree2DTest {
protected:
	// Set by make_physics_2d_server, so it is usable only after the base SetUp has asked for the
	// server. This class never frees it.
	RecordingPhysics2DServer *bodies = nullptr;
	// Belongs to the fixture while it has no parent, and to the parent afterwards. A test that
	// frees it together with its parent must reset this pointer.
	TileMap *map = nullptr;

	Physics2DServerSW *make_physics_2d_server() override { return bodies = memnew(RecordingPhysics2DServer); }

	void SetUp() override {
		Tree2DTest::SetUp();
		// The two base types are registered as virtual ones, and before the test types that derive
		// from them.
		if (!ObjectTypeDB::type_exists("Texture"))
			ObjectTypeDB::register_virtual_type<Texture>();
		if (!ObjectTypeDB::type_exists("Shape2D"))
			ObjectTypeDB::register_virtual_type<Shape2D>();
		register_once<TileTestTexture>();
		register_once<TileTestShape>();
		register_once<TileSet>();
		register_once<TileMap>();
		register_once<Navigation2D>();
		register_once<OccluderPolygon2D>();
		register_once<NavigationPolygon>();
		register_once<CanvasItemMaterial>();
		register_once<PackedScene>();
		map = memnew(TileMap);
	}
	void TearDown() override {
		// Reads the map's parent, so the pointer must be null or alive here. The map goes before
		// the base teardown takes down what it was using.
		if (map && !map->get_parent())
			memdelete(map);
		Tree2DTest::TearDown();
	}

	static Ref<TileTestTexture> tex(Size2 p_size = Size2(64, 64)) {
		Ref<TileTestTexture> t = memnew(TileTestTexture);
		t->size = p_size;
		return t;
	}
	// Tiles 1 to 3 with a texture each, 4 without.
	static Ref<TileSet> tiles() {
		Ref<TileSet> ts = memnew(TileSet);
		for (int id = 1; id <= 4; id++) {
			ts->create_tile(id);
			if (id != 4)
				ts->tile_set_texture(id, tex());
		}
		return ts;
	}
	// Reads the stored form through the property, as a scene being saved does, and copies it into
	// a vector that the expectations can compare and print.
	std::vector<int> tile_data() const {
		const DVector<int> d = map->get("tile_data");
		std::vector<int> out;
		for (int i = 0; i < d.size(); i++)
			out.push_back(d[i]);
		return out;
	}
	static DVector<int> ints(const std::vector<int> &p_v) {
		DVector<int> d;
		for (int v : p_v)
			d.push_back(v);
		return d;
	}
	// Joins the cells in the order the map reports them, so a comparison checks the order as well
	// as the set.
	std::string used_cells() const {
		const Array a = map->get_used_cells();
		std::string s;
		for (int i = 0; i < a.size(); i++)
			s += v2s(a[i]);
		return s;
	}
};

TEST_F(TileMapTest, TileDataPacksKeyAndFlagsRowByRowAndLoadsBack) {
	// The cells are set in another order than the stored one, so the expected list also proves the
	// sorting.
	map->set_cell(0, 0, 7, false, true, false);
	map->set_cell(-1, 0, -3, true, false, true);
	map->set_cell(3, -2, 5);
	// Row -2 first; then row 0 from x -1. The id keeps 24 bits; the flags go
	// to bits 29 (x), 30 (y) and 31 (transpose).
	const std::vector<int> expected = {
		-131069, 5,
		0x0000FFFF, int32_t(0xFFFFFDu | (1u << 29) | (1u << 31)),
		0, 7 | (1 << 30)
	};
	// Each pair is a key and a cell word. The key holds x in its low 16 bits and y in its high 16:
	// (3, -2) gives 0xFFFE0003, which is -131069, and (-1, 0) gives 0x0000FFFF. Rows sort by
	// signed x, so -1 precedes 0 although its key is the larger integer.
	EXPECT_EQ(tile_data(), expected);

	TileMap *copy = memnew(TileMap);
	copy->set_cell(9, 9, 1); // loading does not clear
	DVector<int> odd = ints(expected);
	odd.push_back(12345); // an integer without a partner is ignored
	copy->set("tile_data", odd);
	EXPECT_EQ(copy->get_cell(3, -2), 5);
	// The stored 0xFFFFFD has its bit 23 set and must be sign-extended to read as -3 again.
	EXPECT_EQ(copy->get_cell(-1, 0), -3);
	EXPECT_TRUE(copy->is_cell_x_flipped(-1, 0));
	EXPECT_FALSE(copy->is_cell_y_flipped(-1, 0));
	EXPECT_TRUE(copy->is_cell_transposed(-1, 0));
	EXPECT_TRUE(copy->is_cell_y_flipped(0, 0));
	EXPECT_EQ(copy->get_cell(9, 9), 1);
	// Three loaded cells and the one at (9, 9) that was there before.
	EXPECT_EQ(copy->get_used_cells().size(), 4);
	memdelete(copy);
}

TEST_F(TileMapTest, SavedAndLoadedSceneKeepsEveryCellInBothFormats) {
	BinTestResource::setup(true);
	TempDir dir;
	Node2D *root = memnew(Node2D);
	root->set_name("Root");
	map->set_name("Map");
	root->add_child(map);
	// Packing keeps only nodes owned by the packed root, and an owner must already be an ancestor,
	// so this follows add_child.
	map->set_owner(root);
	map->set_tileset(tiles());
	map->set_mode(TileMap::MODE_ISOMETRIC);
	map->set_cell_size(Vector2(32, 16));
	map->set_cell(3, -2, 5);
	// Both coordinate limits, the smallest 24-bit id (-2^23) and all three flags at once; the next
	// cell has the largest id, 2^23 - 1.
	map->set_cell(-32768, 32767, -8388608, true, true, true);
	map->set_cell(1, 1, 8388607, false, true, false);
	const std::vector<int> expected = tile_data();
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(root), OK);

	// The same packed scene is written twice; the extension selects the format.
	for (const char *file : { "map.scn", "map.xscn" }) {
		SCOPED_TRACE(file);
		const String path = dir.path(file).c_str();
		ASSERT_EQ(ResourceSaver::save(path, packed), OK);
		// The last argument bypasses the resource cache, so the scene really comes from the file
		// just written.
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *copy = loaded->instance();
		ASSERT_NE(copy, nullptr);
		TileMap *m = copy->get_node(NodePath("Map"))->cast_to<TileMap>();
		ASSERT_NE(m, nullptr);
		const DVector<int> d = m->get("tile_data");
		std::vector<int> got;
		for (int i = 0; i < d.size(); i++)
			got.push_back(d[i]);
		EXPECT_EQ(got, expected);
		EXPECT_EQ(m->get_mode(), TileMap::MODE_ISOMETRIC);
		EXPECT_EQ(m->get_cell_size(), Vector2(32, 16));
		EXPECT_EQ(m->get_cell(-32768, 32767), -8388608);
		EXPECT_TRUE(m->get_tileset().is_valid());
		memdelete(copy);
	}
	memdelete(root);
	// The map was freed along with root, and TearDown would otherwise read a dangling pointer.
	map = nullptr;
	BinTestResource::teardown();
}

TEST_F(TileMapTest, CellsKeep16BitKeysAnd24BitIdsAndQuadrantKeysTruncate) {
	map->set_cell(0, 0, -1); // erasing nothing makes nothing
	EXPECT_EQ(map->get_quadrant_count(), 0);
	EXPECT_EQ(map->get_cell(0, 0), TileMap::INVALID_CELL);
	EXPECT_FALSE(map->is_cell_x_flipped(0, 0));

	map->set_cell(32767, -32768, 1);
	EXPECT_EQ(map->get_cell(32767, -32768), 1);
	// 16777215 is 0xFFFFFF, all 24 id bits set, and reads back as -1. Unlike setting -1, this does
	// create a cell: (0,0) is in the used cells below.
	map->set_cell(0, 0, 16777215);
	EXPECT_EQ(map->get_cell(0, 0), -1);
	// The vector form truncates toward zero: -0.5 becomes column 0 and 2.7 becomes row 2.
	map->set_cellv(Vector2(-0.5, 2.7), 3);
	EXPECT_EQ(map->get_cell(0, 2), 3);
	EXPECT_EQ(used_cells(), "(32767,-32768)(0,0)(0,2)");

	// Quadrant 0 gathers the columns -15 to 15.
	map->clear();
	// With 16 cells to a quadrant, -15 / 16 and 15 / 16 both truncate to 0, while -16 / 16 is -1
	// and opens a second quadrant.
	map->set_cell(-15, 0, 1);
	map->set_cell(15, 0, 1);
	EXPECT_EQ(map->get_quadrant_count(), 1);
	map->set_cell(-16, 0, 1);
	EXPECT_EQ(map->get_quadrant_count(), 2);
	// The body exists as soon as the quadrant does, even though this map is outside the tree and
	// has no tile set.
	EXPECT_TRUE(map->get_quadrant_body(Vector2(-1, 0)).is_valid());
	// The last cell of a quadrant takes it (and its body) along at once.
	map->set_cell(-16, 0, -1);
	EXPECT_EQ(map->get_quadrant_count(), 1);
	EXPECT_FALSE(map->get_quadrant_body(Vector2(-1, 0)).is_valid());
}

// A coordinate the 16-bit key cannot hold is refused with a report, and no
// cell reads as being there: it would wrap onto another cell (40000 onto
// -25536, 65536 onto 0).
TEST_F(TileMapTest, CoordinatesTheKeyCannotHoldAreRefused) {
	// The two cells sit where some of the refused coordinates would wrap to. The first is flipped
	// so that a wrapped read would show in the flip check too.
	map->set_cell(0, 0, 4, true);
	map->set_cell(-25536, 0, 5);
	const struct {
		int x, y;
	} outside[] = { { 40000, 0 }, { 65536, 0 }, { 0, -65536 }, { 32768, 5 }, { 3, -32769 }, { INT32_MIN, INT32_MAX } };
	for (const auto &c : outside) {
		SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
		ErrorCapture errors;
		map->set_cell(c.x, c.y, 9);
		// Compared before the erasing call below, so the test leaves open whether that call
		// reports anything.
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "TileMap cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") is out of range: cell coordinates go from -32768 to 32767." });
		map->set_cell(c.x, c.y, TileMap::INVALID_CELL); // nor erased through a wrap
		EXPECT_EQ(map->get_cell(c.x, c.y), TileMap::INVALID_CELL);
		EXPECT_FALSE(map->is_cell_x_flipped(c.x, c.y));
		EXPECT_FALSE(map->is_cell_y_flipped(c.x, c.y));
		EXPECT_FALSE(map->is_cell_transposed(c.x, c.y));
	}
	{
		ErrorCapture errors;
		map->set_cellv(Vector2(70000, 0), 9);
		EXPECT_EQ(errors.count(), 1u);
	}
	// Neither the refused writes nor the refused erasures touched the cells set at the start.
	EXPECT_EQ(map->get_cell(0, 0), 4);
	EXPECT_TRUE(map->is_cell_x_flipped(0, 0));
	EXPECT_EQ(map->get_cell(-25536, 0), 5);
	EXPECT_EQ(used_cells(), "(-25536,0)(0,0)");
}

TEST_F(TileMapTest, LayoutsPlaceCellsAndFindThemBack) {
	struct Case {
		TileMap::Mode mode;
		TileMap::HalfOffset half;
		Vector2 cell;
		bool ignore_half;
		Vector2 world;
	};
	// Cells are 64 by 64. A half offset moves odd rows or columns by 32, negative ones included:
	// with HALF_OFFSET_X, (1, -1) lands at 64 + 32 = 96, and with HALF_OFFSET_Y, column -1 puts
	// row 2 at 128 + 32 = 160. In the isometric layout a step in x adds (32, 32) and a step in y
	// adds (-32, 32).
	const Case cases[] = {
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_DISABLED, Vector2(1, 1), false, Vector2(64, 64) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(1, 1), false, Vector2(96, 64) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(1, 1), true, Vector2(64, 64) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_X, Vector2(1, -1), false, Vector2(96, -64) },
		{ TileMap::MODE_SQUARE, TileMap::HALF_OFFSET_Y, Vector2(-1, 2), false, Vector2(-64, 160) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), false, Vector2(32, 32) },
		{ TileMap::MODE_ISOMETRIC, TileMap::HALF_OFFSET_DISABLED, Vector2(0, 1), false, Vector2(-32, 32) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(v2s(c.cell));
		map->set_mode(c.mode);
		map->set_half_offset(c.half);
		EXPECT_EQ(map->map_to_world(c.cell, c.ignore_half), c.world);
	}
	map->set_mode(TileMap::MODE_SQUARE);
	map->set_half_offset(TileMap::HALF_OFFSET_X);
	// Row 1 is odd, so its shift of 32 comes off first: (96 - 32) / 64 = 1.
	EXPECT_EQ(map->world_to_map(Vector2(96, 64)), Vector2(1, 1));
	// The row test truncates (-0.15 is row 0, even) while the result floors.
	EXPECT_EQ(map->world_to_map(Vector2(-10, -10)), Vector2(-1, -1));

	EXPECT_EQ(map->get_cell_draw_offset(), Vector2());
	map->set_mode(TileMap::MODE_ISOMETRIC);
	EXPECT_EQ(map->get_cell_draw_offset(), Vector2(-32, 0));
	map->set_mode(TileMap::MODE_CUSTOM);
	map->set_custom_transform(Matrix32(Vector2(10, 5), Vector2(-20, 8), Vector2()));
	// The smallest x among the two axes is -20, and neither axis has a negative y, hence the 0.
	EXPECT_EQ(map->get_cell_draw_offset(), Vector2(-20, 0));
}

TEST_F(TileMapTest, SizeSettersRefuseValuesBelowOne) {
	// Fractions are cut off, and the size is stored in whole units.
	map->set_cell_size(Vector2(10.9, 20.2));
	EXPECT_EQ(map->get_cell_size(), Vector2(10, 20));
	{
		ErrorCapture errors;
		map->set_cell_size(Vector2(0.5, 10));
		map->set_quadrant_size(0);
		// NaN compares false with everything, so the "<1" condition lets it through and a check of
		// its own has to refuse it.
		map->set_cell_size(Vector2(NAN, 10));
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' p_size.x<1 || p_size.y<1 ' is true.", "Condition ' p_size<1 ' is true.", "Condition ' Math::is_nan(p_size.x) || Math::is_nan(p_size.y) ' is true." }));
	}
	EXPECT_EQ(map->get_cell_size(), Vector2(10, 20));
	EXPECT_EQ(map->get_quadrant_size(), 16);
	// A single number given to the property sets both axes.
	map->set("cell_size", 32);
	EXPECT_EQ(map->get_cell_size(), Vector2(32, 32));
}

TEST_F(TileMapTest, UpdatePassBuildsItemsPerMaterialRunAndRegionsAndRect) {
	Ref<TileSet> ts = tiles();
	Ref<CanvasItemMaterial> a = memnew(CanvasItemMaterial);
	Ref<CanvasItemMaterial> b = memnew(CanvasItemMaterial);
	ts->tile_set_material(1, a);
	ts->tile_set_material(2, a);
	ts->tile_set_material(3, b);
	ts->create_tile(5);
	ts->tile_set_texture(5, tex());
	ts->tile_set_region(5, Rect2(0, 0, 8, 4));
	ts->tile_set_material(5, a);
	map->set_tileset(ts);
	root()->add_child(map);
	// Materials A, A, B, A in cell order; tile 4 has no texture and 99 is
	// no tile: neither draws.
	map->set_cell(0, 0, 1);
	map->set_cell(1, 0, 2);
	map->set_cell(2, 0, 3);
	map->set_cell(3, 0, 4);
	map->set_cell(4, 0, 99);
	map->set_cell(5, 0, 5, true);
	// Cleared after the cells are set: the canvas items are created by the update pass, not by
	// set_cell.
	vs->calls.clear();
	frame();
	// The runs are tiles 1 and 2 with a, tile 3 with b, and tile 5 with a again. Returning to an
	// earlier material opens a new item, since reusing the first would change the drawing order.
	EXPECT_EQ(vs->count("canvas_item_create"), 3);
	EXPECT_EQ(map->get_quadrant_canvas_items(Vector2()).size(), 3);
	// The third item holds tile 5. Cell 5 starts at 5 * 64 = 320, and taking 0.00001 off each edge
	// of the 8 by 4 region leaves 7.99998 by 3.99998.
	const std::string last = std::to_string(map->get_quadrant_canvas_items(Vector2())[2].get_id());
	// The region is drawn inset, mirrored by a negative width.
	EXPECT_EQ(vs->filtered("canvas_item_add_texture_rect_region"), Log({ "canvas_item_add_texture_rect_region(" + last + ",[(320,0)(-8,4)][(1e-05,1e-05)(7.99998,3.99998)])" }));
	// The opening bracket in the name keeps the region calls out of the count, leaving the whole
	// textures of tiles 1, 2 and 3.
	EXPECT_EQ(vs->count("canvas_item_add_texture_rect("), 3);
	// The quadrant's items are raised in their order after it was created.
	Log raised;
	for (int i = 0; i < 3; i++)
		raised.push_back("canvas_item_raise(" + std::to_string(map->get_quadrant_canvas_items(Vector2())[i].get_id()) + ")");
	Log got = vs->filtered("canvas_item_raise");
	// Other canvas items may be raised as well. Dropping them leaves this quadrant's raises with
	// their order and any repeats intact.
	got.erase(std::remove_if(got.begin(), got.end(), [&](const std::string &c) { return std::find(raised.begin(), raised.end(), c) == raised.end(); }), got.end());
	EXPECT_EQ(got, raised);
	// One quadrant at (0, 0) of 16 cells of 64, grown by 1024 on every side.
	EXPECT_EQ(map->get_item_rect(), Rect2(-1024, -1024, 3072, 3072));
}

TEST_F(TileMapTest, ShapesCarryTheirCellAndFollowFlips) {
	Ref<TileSet> ts = tiles();
	// Two shapes on one tile, so each cell using it adds two entries to its quadrant's body.
	Vector<Ref<Shape2D>> shapes;
	shapes.push_back(Ref<Shape2D>(memnew(TileTestShape)));
	shapes.push_back(Ref<Shape2D>(memnew(TileTestShape)));
	ts->tile_set_shapes(1, shapes);
	ts->tile_set_shape(2, Ref<Shape2D>(memnew(TileTestShape)));
	ts->tile_set_shape_offset(2, Vector2(10, 0));
	map->set_tileset(ts);
	root()->add_child(map);
	map->set_cell(3, 4, 1);
	map->set_cell(5, 4, 1);
	map->set_cell(17, 1, 2, true); // quadrant (1, 0), whose origin is x 1024
	bodies->calls.clear();
	frame();
	// Indexes count per body: cell (3,4) takes 0 and 1, cell (5,4) takes 2 and 3, and (17,1)
	// starts at 0 in the other quadrant's body. The quadrant touched last is logged first.
	EXPECT_EQ(bodies->filtered("body_set_shape_metadata"), Log({ "body_set_shape_metadata(0,(17,1))", "body_set_shape_metadata(0,(3,4))", "body_set_shape_metadata(1,(3,4))", "body_set_shape_metadata(2,(5,4))", "body_set_shape_metadata(3,(5,4))" }));
	// Flipped in x: the x axis negated and the offset measured from the
	// right, 64 - 10 = 54 to the right of the tile, which is at (64, 64)
	// from its quadrant's origin.
	EXPECT_EQ(bodies->filtered("body_add_shape")[0], "body_add_shape((-1,0)(0,1)(118,64))");
}

TEST_F(TileMapTest, BodiesFollowTheTreeAndSettingsReachThemAtOnce) {
	map->set_tileset(tiles());
	map->set_cell(0, 0, 1);
	// Column 40 is in quadrant 40 / 16 = 2, so the map has two bodies and each setting below is
	// expected twice.
	map->set_cell(40, 0, 1);
	bodies->calls.clear();
	root()->add_child(map);
	EXPECT_EQ(bodies->filtered("body_set_space"), Log({ "body_set_space(space)", "body_set_space(space)" }));
	bodies->calls.clear();
	// No frame() runs before the check, so the setters must reach the bodies directly.
	map->set_collision_layer(6);
	map->set_collision_bounce(0.5);
	EXPECT_EQ(bodies->calls, Log({ "body_set_layer_mask(6)", "body_set_layer_mask(6)", "body_set_param(0,0.500000)", "body_set_param(0,0.500000)" }));
	bodies->calls.clear();
	root()->remove_child(map);
	EXPECT_EQ(bodies->filtered("body_set_space"), Log({ "body_set_space(none)", "body_set_space(none)" }));
}

// A map that leaves the tree frees its occluders and navigation polygons;
// coming back rebuilds them even where no cell changed.
TEST_F(TileMapTest, ReenteringTheTreeRebuildsOccludersAndNavigation) {
	Ref<TileSet> ts = tiles();
	Ref<OccluderPolygon2D> occ = memnew(OccluderPolygon2D);
	ts->tile_set_light_occluder(1, occ);
	ts->tile_set_navigation_polygon(1, Ref<NavigationPolygon>(memnew(NavigationPolygon)));
	Navigation2D *nav = add<Navigation2D>(root(), "nav");
	map->set_tileset(ts);
	map->set_cell(0, 0, 1);
	map->set_cell(1, 0, 1);
	nav->add_child(map);
	frame();
	EXPECT_EQ(map->get_quadrant_occluder_count(Vector2()), 2);
	EXPECT_EQ(map->get_quadrant_navpoly_count(Vector2()), 2);
	EXPECT_EQ(nav->get_navpoly_count(), 2);
	nav->remove_child(map);
	// Checked without a frame in between: leaving the tree must release these immediately.
	EXPECT_EQ(map->get_quadrant_occluder_count(Vector2()), 0);
	EXPECT_EQ(nav->get_navpoly_count(), 0);
	nav->add_child(map);
	frame();
	EXPECT_EQ(map->get_quadrant_occluder_count(Vector2()), 2);
	EXPECT_EQ(nav->get_navpoly_count(), 2);
	// The occluders sit at their cells in canvas space.
	vs->calls.clear();
	// Only the map moves. The second cell is at 64 in the map, so its occluder is expected at 64 +
	// 10 = 74.
	map->set_pos(Vector2(10, 0));
	frame();
	const Log moved = vs->filtered("canvas_light_occluder_set_transform");
	ASSERT_EQ(moved.size(), 2u);
	EXPECT_NE(moved[1].find("(1,0)(0,1)(74,0)"), std::string::npos) << moved[1];
}

// Cells set in the tree before the map has a tile set draw once it gets one.
TEST_F(TileMapTest, ATileSetGivenAfterTheCellsStillDraws) {
	root()->add_child(map);
	map->set_cell(0, 0, 1);
	frame();
	// This pass has used up the quadrant's pending update without drawing, so set_tileset has to
	// schedule it anew.
	EXPECT_EQ(map->get_quadrant_canvas_items(Vector2()).size(), 0);
	map->set_tileset(tiles());
	frame();
	EXPECT_EQ(map->get_quadrant_canvas_items(Vector2()).size(), 1);
	// An unchanged cell schedules nothing.
	map->set_cell(0, 0, 1);
	EXPECT_EQ(map->get_dirty_quadrant_count(), 0);
	// Assigning no tile set erases every cell.
	map->set_tileset(Ref<TileSet>());
	EXPECT_EQ(map->get_used_cells().size(), 0);
	EXPECT_EQ(map->get_quadrant_count(), 0);
}

TEST_F(TileMapTest, YSortGivesEveryCellItsOwnQuadrant) {
	map->set_tileset(tiles());
	// Both cells share one quadrant until the mode is switched on; the switch has to regroup them
	// into two.
	map->set_cell(0, 0, 1);
	map->set_cell(1, 0, 1);
	vs->calls.clear();
	map->set_y_sort_mode(true);
	EXPECT_EQ(vs->count("canvas_item_set_sort_children_by_y"), 1);
	EXPECT_EQ(map->get_quadrant_count(), 2);
}

// Tiles that carry a square navigation polygon link into one graph: an L of
// three tiles gives the paths of one hand-built polygon of the same outline,
// and moving the map moves them.
TEST_F(TileMapTest, TileNavigationPolygonsLinkLikeOneHandBuiltPolygon) {
	Ref<NavigationPolygon> square = memnew(NavigationPolygon);
	DVector<Vector2> sv;
	for (const Vector2 &v : { Vector2(0, 0), Vector2(64, 0), Vector2(64, 64), Vector2(0, 64) })
		sv.push_back(v);
	square->set_vertices(sv);
	// The polygon names its corners by index into the vertices, here 0 to 3 in outline order.
	Vector<int> quad;
	for (int i = 0; i < 4; i++)
		quad.push_back(i);
	square->add_polygon(quad);
	Ref<TileSet> ts = tiles();
	ts->tile_set_navigation_polygon(1, square);
	Navigation2D *nav = add<Navigation2D>(root(), "nav");
	map->set_tileset(ts);
	map->set_cell(0, 0, 1);
	map->set_cell(1, 0, 1);
	map->set_cell(1, 1, 1);
	nav->add_child(map);
	frame();
	ASSERT_EQ(nav->get_navpoly_count(), 3);

	Ref<NavigationPolygon> hand = memnew(NavigationPolygon);
	DVector<Vector2> outline;
	for (const Vector2 &v : { Vector2(0, 0), Vector2(128, 0), Vector2(128, 128), Vector2(64, 128), Vector2(64, 64), Vector2(0, 64) })
		outline.push_back(v);
	hand->add_outline(outline);
	hand->make_polygons_from_outlines();
	// The reference stays outside the tree and gets its polygon by a direct call, so the test
	// frees it itself.
	Navigation2D *ref = memnew(Navigation2D);
	ref->navpoly_create(hand, Matrix32());

	// The two points lie in tiles (0,0) and (1,1). The straight line between them is at about y 87
	// where x is 64, inside the missing tile, so the path has to bend at the inner corner (64,
	// 64).
	const Vector2 from(10, 32);
	const Vector2 to(96, 120);
	const Vector<Vector2> got = nav->get_simple_path(from, to);
	const Vector<Vector2> want = ref->get_simple_path(from, to);
	// The reference path is checked first, and both sizes before any indexing, so a wrong
	// reference is not mistaken for a wrong tile path.
	ASSERT_EQ(want.size(), 3);
	EXPECT_EQ(want[1], Vector2(64, 64));
	ASSERT_EQ(got.size(), want.size());
	for (int i = 0; i < got.size(); i++)
		EXPECT_EQ(got[i], want[i]) << i;
	// Tiles register without an owner.
	EXPECT_EQ(nav->get_closest_point_owner(from), nullptr);
	memdelete(ref);

	// Moves the map by one tile within its Navigation2D with no cell changed. Both query points
	// shift along, and the bend goes from (64, 64) to (128, 64).
	map->set_pos(Vector2(64, 0));
	frame();
	const Vector<Vector2> moved = nav->get_simple_path(from + Vector2(64, 0), to + Vector2(64, 0));
	ASSERT_EQ(moved.size(), 3);
	EXPECT_EQ(moved[1], Vector2(128, 64));
}

} // namespace
