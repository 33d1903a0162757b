// The 3D sprites on the recording visual server: the four vertices, texture
// coordinates and colour each redraw sends, one redraw per flush, frame and
// region selection, nested modulate colours and the refused settings.

#include "scene/3d/sprite_3d.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/core_test_support.h"

#include <limits>

namespace {

// A texture of a given size and no pixels; the sprites only read its size.
class SizedTexture3D : public Texture {
	OV_CLASS(SizedTexture3D, Texture);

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

class SpriteSignalCounter3D : public Object {
	OV_CLASS(SpriteSignalCounter3D, Object);

public:
	int frame_changed = 0;
	void on_frame_changed() { frame_changed++; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_frame_changed"), &SpriteSignalCounter3D::on_frame_changed);
	}
};

class Sprite3DTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		if (!ObjectTypeDB::type_exists("Texture"))
			ObjectTypeDB::register_virtual_type<Texture>();
		if (!ObjectTypeDB::type_exists("SizedTexture3D"))
			ObjectTypeDB::register_type<SizedTexture3D>();
		if (!ObjectTypeDB::type_exists("SpriteSignalCounter3D"))
			ObjectTypeDB::register_type<SpriteSignalCounter3D>();
		if (!ObjectTypeDB::type_exists("SpriteFrames"))
			ObjectTypeDB::register_type<SpriteFrames>();
	}
	static Ref<Texture> tex(float w, float h) {
		Ref<SizedTexture3D> t = memnew(SizedTexture3D);
		t->size = Size2(w, h);
		return t;
	}
	void flush_queue() { MessageQueue::get_singleton()->flush(); }
	// The calls of one kind made on the sprite's immediate, arguments only.
	std::vector<std::string> sent(SpriteBase3D *p_sprite, const char *p_call) {
		const std::string prefix = std::string(p_call) + "(" + vs->id(vs->instance_get_base(p_sprite->get_instance()));
		std::vector<std::string> out;
		for (const std::string &c : vs->filtered(prefix))
			out.push_back(c.substr(prefix.size() + 1, c.size() - prefix.size() - 2));
		return out;
	}
};

TEST_F(Sprite3DTest, TheQuadPerAxisAndFlip) {
	Sprite3D *s = add<Sprite3D>(root(), "Sprite");
	s->set_texture(tex(64, 32));
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_vertex"), (std::vector<std::string>{ "(-0.32,0.16,0)", "(0.32,0.16,0)", "(0.32,-0.16,0)", "(-0.32,-0.16,0)" }));
	EXPECT_EQ(sent(s, "immediate_uv"), (std::vector<std::string>{ "(0,0)", "(1,0)", "(1,1)", "(0,1)" }));
	EXPECT_EQ(sent(s, "immediate_normal"), std::vector<std::string>(4, "(0,0,1)"));
	EXPECT_EQ(sent(s, "immediate_begin"), (std::vector<std::string>{ "6,0" }));
	const AABB box = s->get_aabb();
	EXPECT_NEAR(box.pos.x, -0.32f, 1e-6f);
	EXPECT_NEAR(box.pos.y, -0.16f, 1e-6f);
	EXPECT_NEAR(box.size.x, 0.64f, 1e-6f);
	EXPECT_EQ(box.size.z, 0);

	vs->calls.clear();
	s->set_axis(Vector3::AXIS_X);
	s->set_flip_h(true);
	s->set_flip_v(true);
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_clear").size(), 1u); // three changes, one redraw
	EXPECT_EQ(sent(s, "immediate_vertex"), (std::vector<std::string>{ "(0,0.16,0.32)", "(0,0.16,-0.32)", "(0,-0.16,-0.32)", "(0,-0.16,0.32)" }));
	EXPECT_EQ(sent(s, "immediate_uv"), (std::vector<std::string>{ "(1,1)", "(0,1)", "(0,0)", "(1,0)" }));
	EXPECT_EQ(sent(s, "immediate_normal"), std::vector<std::string>(4, "(1,0,0)"));

	// Refused settings change nothing and queue nothing.
	ErrorCapture errors;
	vs->calls.clear();
	s->set_axis(3);
	s->set_draw_flag(SpriteBase3D::DrawFlags(2), true);
	EXPECT_FALSE(s->get_draw_flag(SpriteBase3D::DrawFlags(2)));
	s->set_alpha_cut_mode(SpriteBase3D::AlphaCutMode(3));
	flush_queue();
	EXPECT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.get()[1].error, "Index p_flag out of size (FLAG_MAX).");
	EXPECT_EQ(errors.get()[3].error, "Index p_mode out of size (3).");
	EXPECT_TRUE(sent(s, "immediate_clear").empty());
	EXPECT_EQ(s->get_axis(), Vector3::AXIS_X);

	// The texture gone: an empty quad, the last box kept.
	const AABB last = s->get_aabb();
	s->set_texture(Ref<Texture>());
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_clear").size(), 1u);
	EXPECT_TRUE(sent(s, "immediate_vertex").empty());
	EXPECT_EQ(s->get_aabb(), last);
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, 1, 1));
}

TEST_F(Sprite3DTest, FramesAndRegions) {
	Sprite3D *s = add<Sprite3D>(root(), "Sprite");
	SpriteSignalCounter3D counter;
	s->connect("frame_changed", &counter, "on_frame_changed");
	s->set_texture(tex(128, 64));
	s->set_hframes(4);
	s->set_vframes(2);
	s->set_frame(5);
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_uv"), (std::vector<std::string>{ "(0.25,0.5)", "(0.5,0.5)", "(0.5,1)", "(0.25,1)" }));

	ErrorCapture errors;
	s->set_frame(8);
	s->set_frame(-1);
	s->set_hframes(0);
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.get()[0].error, "Index p_frame out of size (vframes*hframes).");
	EXPECT_EQ(errors.get()[2].error, "Condition ' p_amount<1 ' is true.");
	EXPECT_EQ(s->get_frame(), 5);
	// A grid too large for 32 bits still takes frames below its size.
	s->set_hframes(65536);
	s->set_vframes(65536);
	counter.frame_changed = 0;
	s->set_frame(70000);
	EXPECT_EQ(s->get_frame(), 70000);
	s->set_hframes(4);
	s->set_vframes(2);
	s->set_frame(5);

	counter.frame_changed = 0;
	s->set_frame(3);
	s->set_frame(3);
	EXPECT_EQ(counter.frame_changed, 2);

	// Fewer columns keep the frame: the cell moves below the texture.
	s->set_frame(5);
	s->set_hframes(1);
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_uv")[2], "(1,3)");

	// A region: truncated to whole pixels.
	s->set_region_rect(Rect2(10.7f, 5.2f, 20.9f, 8.5f)); // region off: stored only
	vs->calls.clear();
	flush_queue();
	EXPECT_TRUE(sent(s, "immediate_clear").empty());
	s->set_region(true);
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_uv")[0], "(" + vs->num(10 / 128.0f) + "," + vs->num(5 / 64.0f) + ")");
	EXPECT_EQ(s->get_item_rect(), Rect2(-10, -4, 20, 8));
	EXPECT_NEAR(s->get_aabb().size.x, 0.2f, 1e-6f);
	EXPECT_NEAR(s->get_aabb().size.y, 0.08f, 1e-6f);
	s->set_region_rect(Rect2(0, 0, 0.5f, 0.5f));
	vs->calls.clear();
	flush_queue();
	EXPECT_TRUE(sent(s, "immediate_vertex").empty());
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, 1, 1));
}

// Offsets and regions become whole pixels: a value that is not finite is
// refused and the old one kept; a huge one is clamped to +-2^24, never
// wrapped to a negative int.
TEST_F(Sprite3DTest, NonFiniteOffsetsAndRegionsAreRefusedAndHugeOnesClamped) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	Sprite3D *s = add<Sprite3D>(root(), "Sprite");
	AnimatedSprite3D *a = add<AnimatedSprite3D>(root(), "Anim");
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	f->add_frame(tex(8, 8));
	a->set_sprite_frames(f);
	s->set_texture(tex(64, 32));
	s->set_region(true);
	s->set_region_rect(Rect2(1, 2, 10, 20));
	s->set_centered(false);
	a->set_centered(false);
	s->set_offset(Point2(3, 4));
	a->set_offset(Point2(3, 4));
	{
		ErrorCapture errors;
		for (SpriteBase3D *b : { (SpriteBase3D *)s, (SpriteBase3D *)a }) {
			b->set_offset(Point2(nan, 0));
			b->set_offset(Point2(0, inf));
			EXPECT_EQ(b->get_offset(), Point2(3, 4));
		}
		s->set_region_rect(Rect2(nan, 0, 4, 4));
		s->set_region_rect(Rect2(0, 0, -inf, 4));
		EXPECT_EQ(s->get_region_rect(), Rect2(1, 2, 10, 20));
		const std::string offset = "Condition ' !std::isfinite(p_offset.x) || !std::isfinite(p_offset.y) ' is true.";
		const std::string region = "Condition ' !std::isfinite(p_region_rect.pos.x) || !std::isfinite(p_region_rect.pos.y) || !std::isfinite(p_region_rect.size.x) || !std::isfinite(p_region_rect.size.y) ' is true.";
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ offset, offset, offset, offset, region, region }));
	}
	EXPECT_EQ(s->get_item_rect(), Rect2(3, 4, 10, 20));
	EXPECT_EQ(a->get_item_rect(), Rect2(3, 4, 8, 8));

	const float big = 16777216.0f;
	s->set_offset(Point2(1e30f, -1e30f));
	a->set_offset(Point2(-1e30f, 1e30f));
	EXPECT_EQ(s->get_item_rect(), Rect2(big, -big, 10, 20));
	EXPECT_EQ(a->get_item_rect(), Rect2(-big, big, 8, 8));
	s->set_offset(Point2());
	s->set_region_rect(Rect2(-1e30f, 1e30f, 1e30f, 1e30f));
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, big, big));
	s->set_centered(true);
	EXPECT_EQ(s->get_item_rect(), Rect2(-big / 2, -big / 2, big, big));
	flush_queue(); // draws from the clamped values
}

TEST_F(Sprite3DTest, NestedModulateAndOpacity) {
	Sprite3D *parent = add<Sprite3D>(root(), "Parent");
	parent->set_texture(tex(2, 2));
	parent->set_modulate(Color(1, 0, 0, 0.5f));
	parent->set_opacity(0.5f);
	flush_queue();

	// Set before it enters: still pending, so the deferred draw sees the parent.
	Sprite3D *child = memnew(Sprite3D);
	child->set_texture(tex(2, 2));
	child->set_modulate(Color(0.5f, 0.5f, 0.5f, 1));
	parent->add_child(child);
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(child, "immediate_color"), std::vector<std::string>(4, "(0.5,0,0,0.5)"));

	// Entering with nothing pending draws at once with its own colour.
	Sprite3D *late = memnew(Sprite3D);
	late->set_texture(tex(2, 2));
	flush_queue();
	vs->calls.clear();
	parent->add_child(late);
	EXPECT_EQ(sent(late, "immediate_color"), std::vector<std::string>(4, "(1,1,1,1)"));

	// A change above redraws the parent and every clean child.
	vs->calls.clear();
	parent->set_modulate(Color(0, 1, 0, 1));
	flush_queue();
	EXPECT_EQ(sent(parent, "immediate_color"), std::vector<std::string>(4, "(0,1,0,0.5)"));
	EXPECT_EQ(sent(child, "immediate_color"), std::vector<std::string>(4, "(0,0.5,0,1)"));
	EXPECT_EQ(sent(late, "immediate_color"), std::vector<std::string>(4, "(0,1,0,1)"));
}

TEST_F(Sprite3DTest, AnimatedSpriteFrames) {
	AnimatedSprite3D *s = add<AnimatedSprite3D>(root(), "Anim");
	SpriteSignalCounter3D counter;
	s->connect("frame_changed", &counter, "on_frame_changed");
	ErrorCapture errors;
	s->set_frame(2); // no frames: nothing, silently
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(s->get_item_rect(), Rect2(0, 0, 1, 1));

	auto frames = [](int p_count) {
		Ref<SpriteFrames> f = memnew(SpriteFrames);
		for (int i = 0; i < p_count; i++)
			f->add_frame(tex(8 + 8 * i, 8));
		return f;
	};
	s->set_sprite_frames(frames(5));
	s->set_frame(4);
	s->set_frame(4);
	EXPECT_EQ(counter.frame_changed, 1);
	vs->calls.clear();
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_vertex")[1], "(0.2,0.04,0)"); // 40 x 8 pixels, centered
	EXPECT_EQ(s->get_item_rect(), Rect2(-20, -4, 40, 8));

	s->set_frame(5);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Index p_frame out of size (frames->get_frame_count()).");

	s->set_sprite_frames(frames(3)); // frame 4 is past the new set
	EXPECT_EQ(s->get_frame(), 0);
	s->set_frame(2);
	s->set_sprite_frames(frames(3));
	EXPECT_EQ(s->get_frame(), 2);
	EXPECT_EQ(counter.frame_changed, 2); // resets emit nothing

	// Edits of the held set redraw; edits of a replaced one do not.
	Ref<SpriteFrames> held = s->get_sprite_frames();
	flush_queue();
	vs->calls.clear();
	held->emit_signal("changed");
	flush_queue();
	EXPECT_EQ(sent(s, "immediate_clear").size(), 1u);
	s->set_sprite_frames(Ref<SpriteFrames>());
	flush_queue();
	vs->calls.clear();
	held->emit_signal("changed");
	flush_queue();
	EXPECT_TRUE(sent(s, "immediate_clear").empty());
}

} // namespace
