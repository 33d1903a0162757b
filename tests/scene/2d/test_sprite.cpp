// Sprite and ViewportSprite: what one redraw sends to the server (cell,
// region, centring, flips), the integer item rectangle, the frame checks and
// the texture's "changed" connection.

#include "scene/2d/sprite.h"

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/support/scene_test_support.h"

namespace {

typedef std::vector<std::string> Log;

// A texture of a fixed size that only draws through Texture's own code.
class SizedTexture : public Texture {
	OV_CLASS(SizedTexture, Texture);

public:
	Size2 size;
	uint32_t flags = 0;
	int flag_sets = 0;
	RID get_rid() const override { return RID(); }
	int get_width() const override { return (int)size.x; }
	int get_height() const override { return (int)size.y; }
	Size2 get_size() const override { return size; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override {
		flags = p_flags;
		flag_sets++;
	}
	uint32_t get_flags() const override { return flags; }
	explicit SizedTexture(Size2 p_size = Size2(64, 32))
	    : size(p_size) {}
};

class SpriteTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	CanvasRecordingServer *vs = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("CanvasItem"))
				ObjectTypeDB::register_virtual_type<CanvasItem>();
			if (!ObjectTypeDB::type_exists("Node2D"))
				ObjectTypeDB::register_type<Node2D>();
			if (!ObjectTypeDB::type_exists("Texture"))
				ObjectTypeDB::register_virtual_type<Texture>();
			ObjectTypeDB::register_type<SizedTexture>();
			ObjectTypeDB::register_type<Sprite>();
			ObjectTypeDB::register_type<ViewportSprite>();
		}
		vs = memnew(CanvasRecordingServer(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
		SceneTest::TearDown();
	}
	// The texture commands of the sprite's next redraw.
	Log redraw(Sprite *p_sprite) {
		p_sprite->update();
		vs->calls.clear();
		MessageQueue::get_singleton()->flush();
		return vs->filtered("canvas_item_add");
	}
	std::string cmd(Sprite *p_s, const char *p_rects) { return "canvas_item_add_texture_rect_region(" + std::to_string(p_s->get_canvas_item().get_id()) + "," + p_rects + ")"; }
};

TEST_F(SpriteTest, CellsRegionsCentringAndFlips) {
	Sprite *s = memnew(Sprite);
	tree->get_root()->add_child(s);
	EXPECT_EQ(redraw(s), Log{}); // nothing without a texture
	Ref<SizedTexture> tex = memnew(SizedTexture(Size2(64, 32)));
	s->set_texture(tex);
	EXPECT_EQ(tex->flag_sets, 1); // its flags applied again
	EXPECT_EQ(redraw(s), Log{ cmd(s, "[(-32,-16)(64,32)][(0,0)(64,32)]") });

	s->set_hframes(4);
	s->set_vframes(2);
	s->set_frame(6); // column 2, row 1
	EXPECT_EQ(redraw(s), Log{ cmd(s, "[(-8,-8)(16,16)][(32,16)(16,16)]") });

	s->set_centered(false);
	s->set_offset(Vector2(1, 2));
	s->set_flip_h(true);
	EXPECT_EQ(redraw(s), Log{ cmd(s, "[(1,2)(-16,16)][(32,16)(16,16)]") });

	s->set_flip_h(false);
	s->set_flip_v(true);
	s->set_region(true);
	s->set_region_rect(Rect2(3, 4, 5, 6));
	EXPECT_EQ(redraw(s), Log{ cmd(s, "[(1,2)(5,-6)][(3,4)(5,6)]") });
}

TEST_F(SpriteTest, ItemRectIsIntegral) {
	Sprite *s = memnew(Sprite);
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, 1, 1));
	s->set_texture(memnew(SizedTexture(Size2(33, 17))));
	EXPECT_EQ(s->get_item_rect(), Rect2(-16, -8, 33, 17));
	s->set_hframes(2);
	EXPECT_EQ(s->get_item_rect(), Rect2(-8, -8, 16, 17));
	s->set_region(true);
	s->set_region_rect(Rect2(0, 0, NAN, 1e20));
	EXPECT_EQ(s->get_item_rect(), Rect2(0, -1073741824.0f, 0, 2147483647.0f));
	s->set_region_rect(Rect2());
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, 1, 1));
	memdelete(s);
}

TEST_F(SpriteTest, FramesAreCheckedAgainstTheGrid) {
	Sprite *s = memnew(Sprite);
	s->set_hframes(2);
	s->set_vframes(2);
	ErrorCapture errors;
	s->set_frame(4);
	s->set_frame(-1);
	s->set_hframes(0);
	s->set_vframes(-3);
	ASSERT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[0].error, "Index p_frame out of size (vframes*hframes).");
	EXPECT_EQ(s->get_frame(), 0);
	EXPECT_EQ(s->get_hframes(), 2);
	s->set_frame(3);
	s->set_hframes(1); // not re-checked: frame 3 now lies outside
	EXPECT_EQ(s->get_frame(), 3);
	memdelete(s);
}

TEST_F(SpriteTest, TextureChangesRequestARedraw) {
	Sprite *s = memnew(Sprite);
	tree->get_root()->add_child(s);
	Ref<SizedTexture> tex = memnew(SizedTexture);
	s->set_texture(tex);
	MessageQueue::get_singleton()->flush();
	vs->calls.clear();
	tex->emit_changed();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->count("canvas_item_clear"), 1);
	s->set_texture(Ref<Texture>());
	tex->emit_changed(); // disconnected: nothing queued
	vs->calls.clear();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->count("canvas_item_clear"), 1); // the set_texture redraw only
}

TEST_F(SpriteTest, ViewportSpriteResolvesItsPath) {
	ViewportSprite *v = memnew(ViewportSprite);
	v->set_viewport_path(NodePath("nothing"));
	ErrorCapture errors;
	tree->get_root()->add_child(v); // the lookup reports, then the sprite
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[1].error, "Condition ' !n ' is true.");
	v->set_viewport_path(NodePath(".")); // itself: not a viewport
	EXPECT_EQ(errors.get().back().error, "Condition ' !vp ' is true.");
	EXPECT_EQ(v->get_item_rect(), Rect2(0, 0, 1, 1));
}

} // namespace
