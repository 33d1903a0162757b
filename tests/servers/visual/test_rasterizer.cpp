// The canvas item record the visual server fills and the renderer reads:
// the bounding rectangle of its commands, and what it owns.

#include <gtest/gtest.h>

#include "servers/visual/rasterizer.h"
#include "tests/support/object_test_support.h"

namespace {

typedef Rasterizer::CanvasItem CI;

CI::Command *line(Point2 a, Point2 b) {
	CI::CommandLine *c = memnew(CI::CommandLine);
	c->from = a;
	c->to = b;
	return c;
}
CI::Command *rect(Rect2 r) {
	CI::CommandRect *c = memnew(CI::CommandRect);
	c->rect = r;
	return c;
}
CI::Command *circle(Point2 p, float radius) {
	CI::CommandCircle *c = memnew(CI::CommandCircle);
	c->pos = p;
	c->radius = radius;
	return c;
}
CI::Command *xform(Matrix32 m) {
	CI::CommandTransform *c = memnew(CI::CommandTransform);
	c->transform = m;
	return c;
}
CI::Command *primitive(std::initializer_list<Point2> pts) {
	CI::CommandPrimitive *c = memnew(CI::CommandPrimitive);
	for (const Point2 &p : pts)
		c->points.push_back(p);
	return c;
}
CI::Command *polygon_ptr(const Point2 *pts, const int *indices, int count) {
	CI::CommandPolygonPtr *c = memnew(CI::CommandPolygonPtr);
	c->points = pts;
	c->indices = indices;
	c->count = count;
	return c;
}

class CanvasItemRecordTest : public ObjectTest {};

TEST_F(CanvasItemRecordTest, RectMergesCommandsAndATransformAppliesToTheNextOnly) {
	static const Point2 pts[4] = { Point2(1, 1), Point2(9, 2), Point2(-3, 7), Point2(50, 50) };
	static const int indices[3] = { 0, 1, 2 };
	const struct {
		const char *name;
		std::vector<CI::Command *> commands;
		Rect2 expected;
	} cases[] = {
		{ "empty", {}, Rect2() },
		{ "line", { line(Point2(4, 5), Point2(1, 9)) }, Rect2(1, 5, 3, 4) },
		{ "circle", { circle(Point2(10, 10), 2) }, Rect2(8, 8, 4, 4) },
		{ "two rects", { rect(Rect2(0, 0, 2, 2)), rect(Rect2(5, 5, 1, 1)) }, Rect2(0, 0, 6, 6) },
		{ "transform then rect then rect", { xform(Matrix32(0, Vector2(100, 0))), rect(Rect2(0, 0, 2, 2)), rect(Rect2(5, 5, 1, 1)) }, Rect2(5, 0, 97, 6) },
		{ "primitive", { primitive({ Point2(3, 3), Point2(-1, 6) }) }, Rect2(-1, 3, 4, 3) },
		{ "empty primitive stays at the origin", { primitive({}) }, Rect2() },
		{ "indexed pointer polygon", { polygon_ptr(pts, indices, 3) }, Rect2(-3, 1, 12, 6) },
		{ "pointer polygon without indices", { polygon_ptr(pts, nullptr, 2) }, Rect2(1, 1, 8, 1) },
	};
	for (const auto &c : cases) {
		CI item;
		for (CI::Command *cmd : c.commands)
			item.commands.push_back(cmd);
		EXPECT_EQ(item.get_rect(), c.expected) << c.name;
		EXPECT_FALSE(item.rect_dirty) << c.name;
	}

	// A state command merges as an empty rectangle at the origin.
	CI item;
	item.commands.push_back(rect(Rect2(5, 5, 1, 1)));
	CI::CommandClipIgnore *ignore = memnew(CI::CommandClipIgnore);
	item.commands.push_back(ignore);
	EXPECT_EQ(item.get_rect(), Rect2(0, 0, 6, 6));

	// A clean or custom rectangle is not recomputed.
	item.commands.push_back(rect(Rect2(20, 20, 1, 1)));
	EXPECT_EQ(item.get_rect(), Rect2(0, 0, 6, 6));
	item.rect_dirty = true;
	item.custom_rect = true;
	item.rect = Rect2(1, 2, 3, 4);
	EXPECT_EQ(item.get_rect(), Rect2(1, 2, 3, 4));
}

TEST_F(CanvasItemRecordTest, DefaultsAndOwnership) {
	CI *item = memnew(CI);
	EXPECT_TRUE(item->visible);
	EXPECT_TRUE(item->on_top);
	EXPECT_EQ(item->light_mask, 1);
	EXPECT_EQ(item->draw_opacity, 1.0f);
	item->commands.push_back(line(Point2(), Point2(1, 1)));
	item->copy_to_backbuffer = memnew(CI::CopyToBackbuffer);
	memdelete(item); // the leak checker sees the commands and the request go

	Rasterizer::CanvasLight light;
	EXPECT_EQ(light.z_min, -1024);
	EXPECT_EQ(light.z_max, 1024);
	EXPECT_EQ(light.item_shadow_mask, -1);
	EXPECT_EQ(light.shadow_buffer_size, 2048);
	EXPECT_EQ(light.shadow_esm_multiplier, 80.0f);
	Rasterizer::InstanceData data;
	EXPECT_EQ(data.baked_lightmap_id, -1);
	EXPECT_EQ(data.baked_light, nullptr);
}

} // namespace
