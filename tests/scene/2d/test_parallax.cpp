// ParallaxBackground and ParallaxLayer in a running scene tree on the real
// raster server: the camera's group call places the layers, checked against
// hand-computed positions, with base offset and scale, limits, motion scales
// and mirroring; the mirroring is read back from the server's canvas.

#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>
#include <limits>

namespace {

class ParallaxTest : public Tree2DTest {
protected:
	ParallaxBackground *bg = nullptr;

	void SetUp() override {
		record_canvas = false; // the server keeps the canvas items
		Tree2DTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("CanvasLayer"))
				ObjectTypeDB::register_type<CanvasLayer>();
			ObjectTypeDB::register_type<ParallaxBackground>();
			ObjectTypeDB::register_type<ParallaxLayer>();
		}
		bg = memnew(ParallaxBackground);
		bg->set_name("bg");
	}
	ParallaxLayer *layer(Node *p_parent, const Vector2 &p_home, const Vector2 &p_motion = Vector2(1, 1)) {
		ParallaxLayer *l = memnew(ParallaxLayer);
		l->set_pos(p_home);
		l->set_motion_scale(p_motion);
		p_parent->add_child(l);
		return l;
	}
	String group() { return "__cameras_" + itos(root()->get_viewport().get_id()); }
	// What a current camera does when it moves.
	void camera_moved(const Matrix32 &p_canvas_transform) {
		tree->call_group(SceneTree::GROUP_CALL_REALTIME, group(), "_camera_moved", p_canvas_transform);
	}
	Vector2 server_mirroring(ParallaxLayer *p_layer) {
		return server->canvas_get_item_mirroring(bg->get_world_2d()->get_canvas(), p_layer->get_canvas_item());
	}
};

#define EXPECT_VEC2(m_a, m_b)                 \
	do {                                      \
		const Vector2 a_ = (m_a), b_ = (m_b); \
		EXPECT_FLOAT_EQ(a_.x, b_.x);          \
		EXPECT_FLOAT_EQ(a_.y, b_.y);          \
	} while (0)

TEST_F(ParallaxTest, TheCameraPlacesEachLayerAtItsRate) {
	EXPECT_EQ(bg->get_layer(), -1);
	ParallaxLayer *slow = layer(bg, Vector2(10, 20), Vector2(0.5, 0.25));
	ParallaxLayer *still = layer(bg, Vector2(), Vector2(0, 0));
	Node2D *other = add<Node2D>(bg, "other", Vector2(7, 7));
	root()->add_child(bg);
	EXPECT_TRUE(bg->is_in_group(group()));
	// Nothing moves on entering.
	EXPECT_VEC2(slow->get_pos(), Vector2(10, 20));

	// The camera at (100, 40): its canvas transform's origin is (-100, -40);
	// the slow layer goes to ((10, 20) + (-100, -40)) * (0.5, 0.25).
	camera_moved(Matrix32(0, Vector2(-100, -40)));
	EXPECT_VEC2(bg->get_scroll_offset(), Vector2(-100, -40));
	EXPECT_VEC2(slow->get_pos(), Vector2(-45, -5));
	EXPECT_VEC2(still->get_pos(), Vector2());
	EXPECT_VEC2(other->get_pos(), Vector2(7, 7));

	// A zoom of 2 (axes of length 0.5) reaches the layers one move later.
	Matrix32 zoomed(0, Vector2(-50, 0));
	zoomed.scale(Size2(0.5, 0.5));
	zoomed.set_origin(Vector2(-50, 0));
	camera_moved(zoomed);
	EXPECT_FLOAT_EQ(bg->get_scroll_scale(), 0.5);
	EXPECT_VEC2(slow->get_pos(), Vector2(-20, 5));
	EXPECT_VEC2(slow->get_scale(), Vector2(1, 1));
	camera_moved(zoomed);
	EXPECT_VEC2(slow->get_pos(), Vector2(-10, 2.5));
	EXPECT_VEC2(slow->get_scale(), Vector2(0.5, 0.5));
	EXPECT_VEC2(still->get_pos(), Vector2());

	root()->remove_child(bg);
	EXPECT_FALSE(bg->is_in_group(group()));
	memdelete(bg);
}

TEST_F(ParallaxTest, BaseOffsetBaseScaleAndLimits) {
	ParallaxLayer *l = layer(bg, Vector2());
	root()->add_child(bg);
	struct Case {
		Vector2 scroll, base_offset, base_scale, limit_begin, limit_end;
		Vector2 expected;
	} cases[] = {
		// No limits by default: the layer goes to base + scroll * base scale.
		{ Vector2(-30, 40), Vector2(5, 6), Vector2(2, 0.5), Vector2(), Vector2(), Vector2(-55, 26) },
		// o.x = -(10 + -100 * 2) = 190, and 190 + 320 passes the end 200:
		// o.x = 200 - 320, even though that is before the begin (the span is
		// narrower than the 320 wide view). y: begin = end, not limited.
		{ Vector2(-100, 0), Vector2(10, 0), Vector2(2, 1), Vector2(0, 0), Vector2(200, 0), Vector2(120, 0) },
		// o.x = -50 is before the begin 0.
		{ Vector2(50, 0), Vector2(), Vector2(1, 1), Vector2(0, 0), Vector2(1000, 0), Vector2(0, 0) },
		// Within the limits nothing changes; y limited at its end: o.y = 300,
		// 300 + 240 > 500 gives 260.
		{ Vector2(-100, -300), Vector2(), Vector2(1, 1), Vector2(0, 0), Vector2(1000, 500), Vector2(-100, -260) },
	};
	for (const Case &c : cases) {
		bg->set_scroll_base_offset(c.base_offset);
		bg->set_scroll_base_scale(c.base_scale);
		bg->set_limit_begin(c.limit_begin);
		bg->set_limit_end(c.limit_end);
		bg->set_scroll_offset(c.scroll);
		EXPECT_VEC2(l->get_pos(), c.expected);
	}
	EXPECT_VEC2(bg->get("scroll/limit_end"), Vector2(1000, 500));
}

TEST_F(ParallaxTest, MirroringWrapsIntoOnePeriodBeforeTheOrigin) {
	ParallaxLayer *l = layer(bg, Vector2());
	l->set_mirroring(Vector2(512, 0));
	root()->add_child(bg);
	EXPECT_VEC2(server_mirroring(l), Vector2(512, 0));

	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		Vector2 mirroring;
		float scroll_scale;
		float offset;
		float expected_x;
	} cases[] = {
		{ Vector2(512, 0), 1, 0, -512 },
		{ Vector2(512, 0), 1, 100, -412 },
		{ Vector2(512, 0), 1, -100, -100 },
		{ Vector2(512, 0), 1, 1024, -512 },
		{ Vector2(512, 0), 1, -512, -512 },
		{ Vector2(512, 0), 1, 5000.5, -119.5 },
		// Scaled: the period is 256, the position (300 * 0.5) = 150.
		{ Vector2(512, 0), 0.5, 300, -106 },
		// No finite positive period: no wrap, a finite position.
		{ Vector2(-512, 0), 1, 100, 100 },
		{ Vector2(512, 0), 0, 100, 0 },
		{ Vector2(inf, 0), 1, 100, 100 },
		{ Vector2(nan, 0), 1, 100, 100 },
	};
	for (const Case &c : cases) {
		l->set_mirroring(c.mirroring);
		bg->set_scroll_scale(c.scroll_scale);
		bg->set_scroll_offset(Vector2(c.offset, 700));
		EXPECT_FLOAT_EQ(l->get_pos().x, c.expected_x) << c.mirroring.x << " " << c.scroll_scale << " " << c.offset;
		// y has no mirroring: never wrapped.
		EXPECT_FLOAT_EQ(l->get_pos().y, 700 * c.scroll_scale);
	}

	// The server gets the mirroring as stored, not scaled.
	l->set_mirroring(Vector2(0, 64));
	EXPECT_VEC2(server_mirroring(l), Vector2(0, 64));
	bg->set_scroll_scale(2);
	bg->set_scroll_offset(Vector2(10, 100));
	EXPECT_VEC2(l->get_pos(), Vector2(20, -56)); // period 128: 200 -> -56
	EXPECT_VEC2(server_mirroring(l), Vector2(0, 64));
}

TEST_F(ParallaxTest, OnlyDirectLayersInTheTreeAreEverPlaced) {
	// The home offset is the position on entering; later moves are
	// overwritten at each placement.
	ParallaxLayer *l = layer(bg, Vector2(5, 5));
	Node2D *group_node = add<Node2D>(bg, "group");
	ParallaxLayer *nested = layer(group_node, Vector2(1, 1));
	nested->set_mirroring(Vector2(10, 10)); // not sent: no background parent
	ParallaxLayer *stray = layer(root(), Vector2(2, 2));

	// Outside the tree the background only stores.
	bg->set_scroll_offset(Vector2(100, 100));
	EXPECT_VEC2(l->get_pos(), Vector2(5, 5));

	ErrorCapture errors;
	root()->add_child(bg);
	l->set_pos(Vector2(50, 50));
	camera_moved(Matrix32(0, Vector2(1, 2)));
	EXPECT_VEC2(l->get_pos(), Vector2(6, 7));
	EXPECT_VEC2(nested->get_pos(), Vector2(1, 1));
	EXPECT_VEC2(stray->get_pos(), Vector2(2, 2));
	EXPECT_EQ(errors.count(), 0u);

	// In the editor nothing is placed.
	tree->set_editor_hint(true);
	camera_moved(Matrix32(0, Vector2(9, 9)));
	tree->set_editor_hint(false);
	EXPECT_VEC2(l->get_pos(), Vector2(6, 7));
}

} // namespace
