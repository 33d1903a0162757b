/*
 * Checks TileSet as a map from integer ids to tiles, reached through its typed methods, its script
 * calls, its "id/field" properties and its saved files. The fixture registers the types once and
 * brings BinTestResource up and down around each test, which then builds its own TileSet.
 * ErrorCapture counts refused calls and ChangeCounter counts change signals, so side effects are
 * compared along with stored values. The last test joins these parts by writing a filled set and
 * reading it back field by field.
 */
#include "scene/resources/tile_set.h"

#include "core/array.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

// Shape2D cannot be instanced by name; tile sets hold any of its kinds.
class TestShape2D : public Shape2D {
	OV_CLASS(TestShape2D, Shape2D);

public:
	TestShape2D() :
			Shape2D(RID()) {}
};

class TileSetTest : public RenderResourceTest {
protected:
	TempDir dir{ "orvane_tileset" };

	void SetUp() override {
		RenderResourceTest::SetUp();
		BinTestResource::setup(true);
		// A new fixture object is built for each test, so the flag must be static for the
		// registrations to run once per process. ChangeCounter is looked up by name as well, since
		// the flag cannot tell whether other code has registered it.
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("ChangeCounter"))
				ObjectTypeDB::register_type<ChangeCounter>();
			ObjectTypeDB::register_type<CanvasItemMaterial>();
			ObjectTypeDB::register_type<TileSet>();
			ObjectTypeDB::register_virtual_type<Shape2D>();
			ObjectTypeDB::register_type<TestShape2D>();
			ObjectTypeDB::register_type<OccluderPolygon2D>();
			ObjectTypeDB::register_type<NavigationPolygon>();
		}
	}
	void TearDown() override {
		// Undoes SetUp in reverse order, so the base fixture is still up while BinTestResource is
		// torn down.
		BinTestResource::teardown();
		RenderResourceTest::TearDown();
	}

	Ref<TestShape2D> shape() { return Ref<TestShape2D>(memnew(TestShape2D)); }
};

TEST_F(TileSetTest, IdsNamesAndLastUnusedId) {
	Ref<TileSet> ts = memnew(TileSet);
	ChangeCounter counter(ts.ptr());
	EXPECT_EQ(ts->get_last_unused_tile_id(), 0);
	EXPECT_EQ(ts->find_tile_by_name("wall"), -1);
	EXPECT_EQ(Array(ts->call("get_tiles_ids")).size(), 0);
	ts->clear();
	EXPECT_EQ(counter.count, 1); // even on an empty set

	// Created out of order on purpose: the id list must come back sorted as -3, 4, 9.
	ts->create_tile(9);
	ts->create_tile(4);
	ts->create_tile(-3);
	ts->tile_set_name(9, "wall");
	ts->tile_set_name(4, "wall");
	// Two tiles share the name, and the lower id wins although 9 was named first. Matching is case
	// sensitive.
	EXPECT_EQ(ts->find_tile_by_name("wall"), 4);
	EXPECT_EQ(ts->find_tile_by_name("Wall"), -1);
	// One past the highest id in use: 9 gives 10, and once 9 is removed, 4 gives 5. An empty set
	// gives 0.
	EXPECT_EQ(ts->get_last_unused_tile_id(), 10);
	Array ids = ts->call("get_tiles_ids");
	ASSERT_EQ(ids.size(), 3);
	EXPECT_EQ(int(ids[0]), -3);
	EXPECT_EQ(int(ids[2]), 9);
	ts->remove_tile(9);
	EXPECT_EQ(ts->get_last_unused_tile_id(), 5);

	ErrorCapture errors;
	// A taken id or a missing one is refused with one error per call; the getters then return an
	// empty value.
	ts->create_tile(4);
	ts->remove_tile(77);
	EXPECT_EQ(ts->tile_get_name(77), "");
	EXPECT_EQ(ts->tile_get_region(77), Rect2());
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' tile_map.has(p_id) ' is true.");
	EXPECT_EQ(errors.get()[1].error, "Condition ' !tile_map.has(p_id) ' is true.");
	EXPECT_EQ(errors.get()[2].error, "Condition ' !tile_map.has(p_id) ' is true. returned: String()");
	EXPECT_EQ(ts->tile_get_name(4), "wall"); // untouched by the refused create
}

TEST_F(TileSetTest, RegionIsKeptInIntegers) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(1);
	// Each component is truncated toward zero, so -2.7 becomes -2 and 0.99 becomes 0. NaN turns
	// into 0, and values beyond the int range stop at its ends. As a float, 2147483647 rounds up
	// to 2147483648, hence the float literals.
	struct {
		Rect2 in, out;
	} cases[] = {
		{ Rect2(1.9, -2.7, 10.5, 0.99), Rect2(1, -2, 10, 0) },
		{ Rect2(0, 0, -4.5, 3), Rect2(0, 0, -4, 3) },
		{ Rect2(NAN, INFINITY, -INFINITY, 1e20), Rect2(0, 2147483647.0f, -2147483648.0f, 2147483647.0f) },
	};
	for (const auto &c : cases) {
		ts->tile_set_region(1, c.in);
		EXPECT_EQ(ts->tile_get_region(1), c.out);
	}
}

TEST_F(TileSetTest, ShapesListsAndTheFirstShape) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(0);
	Vector<Ref<Shape2D>> three;
	for (int i = 0; i < 3; i++)
		three.push_back(shape());
	ts->tile_set_shapes(0, three);
	Ref<Shape2D> only = shape();
	// Setting the single shape replaces the whole list, so three entries shrink to one.
	ts->tile_set_shape(0, only);
	ASSERT_EQ(ts->tile_get_shapes(0).size(), 1);
	EXPECT_EQ(ts->tile_get_shape(0), only);

	// An empty reference leaves one empty entry.
	ts->tile_set_shape(0, Ref<Shape2D>());
	EXPECT_TRUE(ts->tile_get_shape(0).is_null());
	Array arr = ts->call("tile_get_shapes", 0);
	ASSERT_EQ(arr.size(), 1);
	// The empty entry reaches scripts as an object Variant holding nothing, not as a nil one.
	EXPECT_EQ(arr[0].get_type(), Variant::OBJECT);

	// The script form keeps only shapes.
	Array mixed;
	Ref<Shape2D> a = shape(), b = shape();
	mixed.push_back(a);
	mixed.push_back(5);
	mixed.push_back(Variant());
	// A resource of another kind is dropped like the number and the nil, so being an object is not
	// enough. Five entries go in, and a and b come out in their order.
	mixed.push_back(Ref<Resource>(memnew(OccluderPolygon2D)));
	mixed.push_back(b);
	ts->call("tile_set_shapes", 0, mixed);
	Vector<Ref<Shape2D>> got = ts->tile_get_shapes(0);
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(got[0], a);
	EXPECT_EQ(got[1], b);
}

TEST_F(TileSetTest, WhichSettersAnnounceChanges) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(1);
	// Attached after create_tile, so the count covers the setters alone.
	ChangeCounter counter(ts.ptr());
	ts->tile_set_light_occluder(1, Ref<OccluderPolygon2D>(memnew(OccluderPolygon2D)));
	ts->tile_set_occluder_offset(1, Vector2(1, 1));
	ts->tile_set_navigation_polygon(1, Ref<NavigationPolygon>(memnew(NavigationPolygon)));
	ts->tile_set_navigation_polygon_offset(1, Vector2(2, 2));
	// Occluder and navigation setters store their values without a change signal; the five setters
	// further down bring the count to 5.
	EXPECT_EQ(counter.count, 0);
	EXPECT_EQ(ts->tile_get_occluder_offset(1), Vector2(1, 1));
	EXPECT_TRUE(ts->tile_get_navigation_polygon(1).is_valid());
	ts->tile_set_texture_offset(1, Vector2(3, 3));
	ts->tile_set_shape_offset(1, Vector2(3, 3));
	ts->tile_set_region(1, Rect2());
	ts->tile_set_name(1, "x");
	ts->tile_set_material(1, Ref<CanvasItemMaterial>(memnew(CanvasItemMaterial)));
	EXPECT_EQ(counter.count, 5);
}

TEST_F(TileSetTest, DynamicPropertiesByIdAndField) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(-3);
	List<PropertyInfo> props;
	ts->get_property_list(&props);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (E->get().name.begins_with("-3/"))
			names.push_back(E->get().name.utf8().get_data());
	// The vectors are compared in order, so moving a property in the list fails here as surely as
	// renaming one.
	EXPECT_EQ(names, (std::vector<std::string>{ "-3/name", "-3/texture", "-3/tex_offset", "-3/material", "-3/region", "-3/occluder_offset", "-3/occluder", "-3/navigation_offset", "-3/navigation", "-3/shape_offset", "-3/shape", "-3/shapes" }));

	ChangeCounter counter(ts.ptr());
	bool valid = false;
	ts->set("12/bogus", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(ts->has_tile(12)); // created before the word is looked at
	EXPECT_EQ(counter.count, 1);
	// With no slash there is no id to read, so the name is refused.
	ts->set("nameless", 1, &valid);
	EXPECT_FALSE(valid);
	// Only the leading digits count: "7x" is read as 7, and "abc" below, having none, as 0. Both
	// set calls create the tile they name.
	ts->set("7x/name", "seven", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(ts->tile_get_name(7), "seven");
	ts->set("abc/tex_offset", Vector2(1, 2), &valid);
	EXPECT_EQ(ts->tile_get_texture_offset(0), Vector2(1, 2));

	ErrorCapture errors;
	// Reading, unlike writing, does not create the tile: id 99 gives an error and stays absent.
	ts->get("99/name", &valid);
	EXPECT_FALSE(valid);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' !tile_map.has(id) ' is true. returned: false");
	EXPECT_FALSE(ts->has_tile(99));
}

TEST_F(TileSetTest, SavedAndLoadedThroughBothFormats) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(2);
	ts->tile_set_name(2, "grass");
	ts->tile_set_texture_offset(2, Vector2(1, 2));
	ts->tile_set_region(2, Rect2(16, 0, 16, 16));
	ts->tile_set_shape_offset(2, Vector2(0, 8));
	Vector<Ref<Shape2D>> shapes;
	shapes.push_back(shape());
	shapes.push_back(shape());
	ts->tile_set_shapes(2, shapes);
	ts->tile_set_light_occluder(2, Ref<OccluderPolygon2D>(memnew(OccluderPolygon2D)));
	ts->create_tile(-1);
	ts->tile_set_shape(-1, Ref<Shape2D>()); // one empty entry: not kept
	// The same set is saved twice, and only the file extension differs, so it alone selects the
	// format.
	for (const char *name : { "tiles.res", "tiles.xml" }) {
		String path = dir.spath(name);
		ASSERT_EQ(ResourceSaver::save(path, ts), OK) << name;
		Ref<TileSet> l = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(l.is_valid()) << name;
		EXPECT_EQ(l->tile_get_name(2), "grass");
		EXPECT_EQ(l->tile_get_texture_offset(2), Vector2(1, 2));
		EXPECT_EQ(l->tile_get_region(2), Rect2(16, 0, 16, 16));
		EXPECT_EQ(l->tile_get_shape_offset(2), Vector2(0, 8));
		EXPECT_EQ(l->tile_get_shapes(2).size(), 2);
		EXPECT_TRUE(l->tile_get_light_occluder(2).is_valid());
		EXPECT_TRUE(l->has_tile(-1));
		// In memory this tile held one empty entry; after loading, the tile is there with no
		// entries at all.
		EXPECT_EQ(l->tile_get_shapes(-1).size(), 0);
	}
}

} // namespace
