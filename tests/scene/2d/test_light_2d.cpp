// Light2D, OccluderPolygon2D and LightOccluder2D: what each setter sends to
// the visual server (always, unchecked), the integer item rectangle, the
// canvas attachment with the tree, and the occluder polygon's hand-over of
// its points with the closed flag.

#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Log;

// Only the size carries information here. The RID is empty and the flags are dropped, so a test
// that uses this texture depends on its dimensions alone.
class LightTestTexture : public Texture {
	OV_CLASS(LightTestTexture, Texture);

public:
	Size2 size;
	RID get_rid() const override { return RID(); }
	int get_width() const override { return (int)size.x; }
	int get_height() const override { return (int)size.y; }
	Size2 get_size() const override { return size; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override {}
	uint32_t get_flags() const override { return 0; }
};

// Counts deliveries of whatever signal it is connected to: the light's item_rect_changed in one
// test, the occluder polygon's changed in another.
class RectSignalCounter : public Object {
	OV_CLASS(RectSignalCounter, Object);

public:
	int count = 0;
	void on_signal() { count++; }

protected:
	// connect() is given the method by name, so on_signal must be bound before a signal can reach
	// it.
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("on_signal"), &RectSignalCounter::on_signal); }
};

// The type registry outlives a single test while SetUp runs before each one, so a type already
// present is skipped.
template <class T>
void register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

class Light2DTest : public Tree2DTest {
protected:
	void SetUp() override {
		Tree2DTest::SetUp();
		// Registered as virtual, as a base that is not created by name, and ahead of
		// LightTestTexture, which derives from it.
		if (!ObjectTypeDB::type_exists("Texture"))
			ObjectTypeDB::register_virtual_type<Texture>();
		register_once<LightTestTexture>();
		register_once<RectSignalCounter>();
		register_once<Light2D>();
		register_once<LightOccluder2D>();
		register_once<OccluderPolygon2D>();
	}
	static Ref<Texture> tex(Size2 p_size) {
		Ref<LightTestTexture> t = memnew(LightTestTexture);
		t->size = p_size;
		return t;
	}
	// Gives the first p_points corners, so square(1) is just (0,0). p_points must stay within 0 to
	// 4, the number of corners held.
	static DVector<Vector2> square(int p_points) {
		const Vector2 corners[] = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) };
		DVector<Vector2> d;
		for (int i = 0; i < p_points; i++)
			d.push_back(corners[i]);
		return d;
	}
	// The server log writes RIDs as numbers, and an empty RID shows there as 0.
	std::string id(RID p_rid) const { return std::to_string(p_rid.get_id()); }
};

TEST_F(Light2DTest, ItemRectangleIsInWholePixelsCentredOnTheOffset) {
	struct Case {
		Size2 size;
		float scale;
		Vector2 offset;
		Rect2 rect;
	};
	// Size and offset each lose their fraction before they are combined. 65 * 0.5 = 32.5 becomes
	// 32, so the corner is -16. An offset of (10.7, -3.2) becomes (10, -3), which gives -32 + 10 =
	// -22 and -32 - 3 = -35; cutting the sum instead would give -21. 50 * 0.01 = 0.5 becomes 0 and
	// is raised to 1, whose whole half is 0, so the corner is the offset (3, 2). A negative scale
	// keeps its sign: the size is -64 and the corner 0 + 32.
	const Case cases[] = {
		{ Size2(64, 64), 1, Vector2(), Rect2(-32, -32, 64, 64) },
		{ Size2(65, 65), 0.5, Vector2(), Rect2(-16, -16, 32, 32) },
		{ Size2(64, 64), 1, Vector2(10.7, -3.2), Rect2(-22, -35, 64, 64) },
		{ Size2(50, 50), 0.01, Vector2(3.9, 2.1), Rect2(3, 2, 1, 1) },
		{ Size2(64, 64), -1, Vector2(), Rect2(32, 32, -64, -64) },
	};
	Light2D *light = memnew(Light2D);
	// Without a texture the rectangle is one unit at the origin.
	EXPECT_EQ(light->get_item_rect(), Rect2(0, 0, 1, 1));
	for (const Case &c : cases) {
		light->set_texture(tex(c.size));
		light->set_texture_scale(c.scale);
		light->set_texture_offset(c.offset);
		EXPECT_EQ(light->get_item_rect(), c.rect);
	}
	memdelete(light);
}

TEST_F(Light2DTest, SettersSendEveryValueAndTheTreeAttaches) {
	Light2D *light = add<Light2D>(root(), "light", Vector2(5, 6));
	RectSignalCounter rects;
	light->connect("item_rect_changed", &rects, "on_signal");
	const std::string l = id(light->get_light_rid());
	EXPECT_EQ(vs->filtered("canvas_light_attach_to_canvas"), Log({ "canvas_light_attach_to_canvas(" + l + "," + id(light->get_canvas()) + ")" }));
	// Cleared after the attachment, so the transform checked next must come from the frame and not
	// from joining the tree.
	vs->calls.clear();
	frame();
	EXPECT_EQ(vs->filtered("canvas_light_set_transform"), Log({ "canvas_light_set_transform(" + l + ",(1,0)(0,1)(5,6))" }));

	vs->calls.clear();
	light->set_z_range_min(2000); // above the maximum: sent as it is
	light->set_mode(Light2D::MODE_MIX);
	light->set_enabled(true); // unchanged: sent all the same
	light->set_shadow_buffer_size(1000);
	// The whole log is compared, so an extra call fails as well as a missing one. Setting the
	// minimum sends both ends of the range.
	EXPECT_EQ(vs->calls, Log({ "canvas_light_set_z_range(" + l + ",2000,1024)", "canvas_light_set_mode(" + l + ",2)", "canvas_light_set_enabled(" + l + ",true)", "canvas_light_set_shadow_buffer_size(" + l + ",1000)" }));
	EXPECT_EQ((int)light->get("mode"), 2);
	EXPECT_EQ(light->get_shadow_buffer_size(), 1000);
	// A mode past the names, as a script may set it, is sent and kept as it is.
	vs->calls.clear();
	light->set("mode", 16356);
	EXPECT_EQ(vs->calls, Log({ "canvas_light_set_mode(" + l + ",16356)" }));
	EXPECT_EQ((int)light->get("mode"), 16356);
	{
		// The server refuses the size; the node keeps it.
		ErrorCapture errors;
		light->set_shadow_buffer_size(20);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(light->get_shadow_buffer_size(), 20);

	light->set_texture_offset(Vector2(1, 2));
	light->set_texture_scale(2);
	light->edit_set_pivot(Vector2(3, 4));
	// One signal for each of the three calls above. The counter has listened since before the
	// first frame, so the z range, mode, enabled and shadow size setters emitted none.
	EXPECT_EQ(rects.count, 3);
	EXPECT_EQ(light->edit_get_pivot(), Vector2(3, 4));

	// Hiding keeps the light; leaving the tree detaches it.
	vs->calls.clear();
	light->hide();
	EXPECT_EQ(vs->count("canvas_light"), 0);
	root()->remove_child(light);
	EXPECT_EQ(vs->filtered("canvas_light_attach_to_canvas"), Log({ "canvas_light_attach_to_canvas(" + l + ",0)" }));
	memdelete(light);
}

TEST_F(Light2DTest, OccluderPolygonHandsOverItsPointsWithTheClosedFlag) {
	Ref<OccluderPolygon2D> poly = memnew(OccluderPolygon2D);
	RectSignalCounter changed;
	poly->connect("changed", &changed, "on_signal");
	const std::string p = id(poly->get_rid());
	EXPECT_TRUE(poly->is_closed());
	EXPECT_EQ(poly->get_cull_mode(), OccluderPolygon2D::CULL_DISABLED);

	vs->calls.clear();
	poly->set_closed(true);  // unchanged: nothing
	poly->set_closed(false); // no points: only stored
	EXPECT_EQ(vs->calls, Log());
	// The signal goes out for the stored change even though the server was sent nothing.
	EXPECT_EQ(changed.count, 1);
	poly->set_polygon(square(4));
	// Now that there are points, changing the flag sends them again with it.
	poly->set_closed(true);
	poly->set_cull_mode(OccluderPolygon2D::CULL_CLOCKWISE);
	poly->set_polygon(DVector<Vector2>());
	EXPECT_EQ(vs->calls, Log({
	                         "canvas_occluder_polygon_set_shape(" + p + ",(0,0)(10,0)(10,10)(0,10),false)",
	                         "canvas_occluder_polygon_set_shape(" + p + ",(0,0)(10,0)(10,10)(0,10),true)",
	                         "canvas_occluder_polygon_set_cull_mode(" + p + ",1)",
	                         "canvas_occluder_polygon_set_shape(" + p + ",,true)",
	                     }));
	// One from opening the empty polygon, then one each from the two set_polygon calls and the
	// closing. The cull mode reaches the server without a signal.
	EXPECT_EQ(changed.count, 4);
	vs->calls.clear();
	poly->set("cull_mode", 300); // past the names: sent and kept as it is
	EXPECT_EQ(vs->calls, Log({ "canvas_occluder_polygon_set_cull_mode(" + p + ",300)" }));
	EXPECT_EQ((int)poly->get("cull_mode"), 300);
	{
		// A single point is an odd count of segment ends for the server.
		ErrorCapture errors;
		poly->set_polygon(square(1));
		EXPECT_EQ(errors.count(), 1u);
	}
}

TEST_F(Light2DTest, OccluderNodeTiesItsPolygonAndFollowsTheCanvas) {
	Ref<OccluderPolygon2D> a = memnew(OccluderPolygon2D);
	Ref<OccluderPolygon2D> b = memnew(OccluderPolygon2D);
	LightOccluder2D *occ = memnew(LightOccluder2D);
	occ->set_pos(Vector2(7, 8));
	const std::string o = id(occ->get_occluder_rid());
	vs->calls.clear();
	occ->set_occluder_polygon(Ref<OccluderPolygon2D>());
	EXPECT_EQ(vs->filtered("canvas_light_occluder"), Log({ "canvas_light_occluder_set_polygon(" + o + ",0)" }));
	occ->set_occluder_polygon(a);
	occ->set_occluder_polygon(a); // once connected, not twice
	occ->set_occluder_polygon(b);
	// The old polygon has to be let go, or its later changes would still call the node.
	EXPECT_FALSE(a->is_connected("changed", occ, "_poly_changed"));
	EXPECT_TRUE(b->is_connected("changed", occ, "_poly_changed"));

	// Joining the canvas gives the occluder its transform at once.
	vs->calls.clear();
	root()->add_child(occ);
	// The attachment comes before the transform, and no frame is needed for either.
	EXPECT_EQ(vs->filtered("canvas_light_occluder"), Log({ "canvas_light_occluder_attach_to_canvas(" + o + "," + id(occ->get_canvas()) + ")", "canvas_light_occluder_set_transform(" + o + ",(1,0)(0,1)(7,8))" }));
	vs->calls.clear();
	occ->set_occluder_light_mask(5);
	root()->remove_child(occ);
	EXPECT_EQ(vs->filtered("canvas_light_occluder"), Log({ "canvas_light_occluder_set_light_mask(" + o + ",5)", "canvas_light_occluder_attach_to_canvas(" + o + ",0)" }));
	memdelete(occ);
}

// Only the editor sees the occluder: an open outline as lines 3 wide, a
// closed one as one filled polygon.
TEST_F(Light2DTest, OccluderDrawsItsPolygonOnlyForTheEditor) {
	Ref<OccluderPolygon2D> poly = memnew(OccluderPolygon2D);
	DVector<Vector2> five = square(4);
	five.push_back(Vector2(5, 5));
	poly->set_polygon(five);
	LightOccluder2D *occ = add<LightOccluder2D>(root(), "occ");
	occ->set_occluder_polygon(poly);
	// update() only queues the drawing. Clearing the log before the flush leaves just the calls
	// that the drawing itself makes.
	auto redraw = [&]() {
		occ->update();
		vs->calls.clear();
		MessageQueue::get_singleton()->flush();
		return vs->filtered("canvas_item_add");
	};
	EXPECT_EQ(redraw(), Log());
	tree->set_editor_hint(true);
	const std::string ci = id(occ->get_canvas_item());
	EXPECT_EQ(redraw(), Log({ "canvas_item_add_polygon(" + ci + ",5,1,0)" }));
	poly->set_closed(false);
	const Log lines = redraw();
	// Five points left open make 5 - 1 = 4 lines, with none from (5,5) back to (0,0). The count is
	// asserted because lines[3] is read next.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[3], "canvas_item_add_line(" + ci + ",(0,10)(5,5),3)");
	// Restored before the fixture tears the tree down.
	tree->set_editor_hint(false);
}

} // namespace
