// The canvas item record the visual server fills and the renderer reads:
// the bounding rectangle of its commands, and what it owns.

#include <gtest/gtest.h>

#include "servers/visual/rasterizer.h"
#include "tests/support/core_test_support.h"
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

// Commands recorded in the list's storage and commands handed over with
// push_back keep one order; a reset destroys both (the leak checker sees the
// primitives' arrays and the handed-over lines go), and every recorded
// command sits at its type's alignment, whichever chunk it landed in.
TEST_F(CanvasItemRecordTest, CommandListKeepsOneOrderAndOwnsBothKinds) {
	const auto aligned = [](const void *p_at, size_t p_align) { return (uintptr_t)p_at % p_align == 0; };
	CI::CommandList list;
	for (int round = 0; round < 3; round++) {
		std::vector<CI::Command *> expected;
		for (int i = 0; i < 300; i++) {
			CI::Command *c = nullptr;
			switch (i % 5) {
				case 0: {
					CI::CommandPrimitive *p = list.add<CI::CommandPrimitive>();
					ASSERT_NE(p, nullptr);
					p->points.push_back(Point2(i, round));
					EXPECT_TRUE(aligned(p, alignof(CI::CommandPrimitive)));
					c = p;
				} break;
				case 1:
					c = list.add<CI::CommandRect>();
					EXPECT_TRUE(aligned(c, alignof(CI::CommandRect)));
					break;
				case 2:
					c = list.add<CI::CommandClipIgnore>();
					EXPECT_TRUE(aligned(c, alignof(CI::CommandClipIgnore)));
					break;
				case 3:
					c = list.add<CI::CommandTransform>();
					EXPECT_TRUE(aligned(c, alignof(CI::CommandTransform)));
					break;
				default:
					c = line(Point2(i, 0), Point2(0, i));
					EXPECT_FALSE(list.push_back(c));
					break;
			}
			ASSERT_NE(c, nullptr);
			expected.push_back(c);
		}
		ASSERT_EQ(list.size(), 300);
		for (int i = 0; i < 300; i++) {
			ASSERT_EQ(list[i], expected[i]) << i;
			EXPECT_EQ(list[i]->pooled, i % 5 != 4) << i;
		}
		EXPECT_EQ(static_cast<CI::CommandPrimitive *>(list[295])->points[0], Point2(295, round));
		if (round < 2) {
			list.reset();
			EXPECT_TRUE(list.empty());
		}
	}
	// The last round is left to the list's destructor.
}

// Recording into a list that was reset needs no memory while the content is
// no larger than before; a reset after a small recording gives back what is
// beyond twice its use, keeping enough for it to be recorded again.
TEST_F(CanvasItemRecordTest, CommandStorageIsReusedAndTrimmedToTheLastUse) {
	CI::CommandList list;
	const auto record = [&](int p_count) {
		int recorded = 0;
		for (int i = 0; i < p_count; i++) {
			CI::CommandRect *r = list.add<CI::CommandRect>();
			if (!r)
				break;
			r->rect = Rect2(i, 0, 1, 1);
			recorded++;
		}
		return recorded;
	};
	ASSERT_EQ(record(100000), 100000);
	list.reset();
	const size_t big = list.get_reserved_bytes();
	EXPECT_GE(big, 100000 * sizeof(CI::CommandRect));
	{
		ScopedAllocFailure refuse;
		EXPECT_EQ(record(100000), 100000);
		EXPECT_EQ(static_cast<CI::CommandRect *>(list[99999])->rect, Rect2(99999, 0, 1, 1));
		list.reset();
	}
	EXPECT_EQ(list.get_reserved_bytes(), big);

	ASSERT_EQ(record(10), 10);
	list.reset();
	const size_t small = list.get_reserved_bytes();
	EXPECT_GE(small, 10 * sizeof(CI::CommandRect));
	EXPECT_LE(small, 4096u);
	{
		ScopedAllocFailure refuse;
		EXPECT_EQ(record(10), 10);
		list.reset();
	}
	// Past the room kept, with no memory: the first command that needs more
	// is refused with a report, and what was recorded stays.
	ASSERT_EQ(record(20), 20);
	list.reset();
	{
		ScopedAllocFailure refuse;
		ErrorCapture errors;
		const int recorded = record(1000);
		EXPECT_GE(recorded, 20);
		EXPECT_LT(recorded, 1000);
		EXPECT_EQ(list.size(), recorded);
		EXPECT_EQ(static_cast<CI::CommandRect *>(list[recorded - 1])->rect, Rect2(recorded - 1, 0, 1, 1));
		EXPECT_EQ(errors.count(), 1u);
	}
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
