// SpriteFrames and AnimatedSprite: editing the list and what it emits, the
// frame kept inside the list (clamping, signals), the drawn rectangle with
// centring and flips, the item rectangle, and the stored "frames" array.

#include "scene/2d/animated_sprite.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Log;

class FrameTestTexture : public Texture {
	OV_CLASS(FrameTestTexture, Texture);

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

// Counts the signals it is connected to.
class FrameSignalCounter : public Object {
	OV_CLASS(FrameSignalCounter, Object);

public:
	int frame_changed = 0;
	int changed = 0;
	void on_frame_changed() { frame_changed++; }
	void on_changed() { changed++; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_frame_changed"), &FrameSignalCounter::on_frame_changed);
		ObjectTypeDB::bind_method(_MD("on_changed"), &FrameSignalCounter::on_changed);
	}
};

template <class T>
void register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

class AnimatedSpriteTest : public Tree2DTest {
protected:
	FrameSignalCounter counter;
	AnimatedSprite *sprite = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		if (!ObjectTypeDB::type_exists("Texture"))
			ObjectTypeDB::register_virtual_type<Texture>();
		register_once<FrameTestTexture>();
		register_once<FrameSignalCounter>();
		register_once<SpriteFrames>();
		register_once<AnimatedSprite>();
		sprite = add<AnimatedSprite>(root(), "sprite");
		sprite->connect("frame_changed", &counter, "on_frame_changed");
	}

	static Ref<Texture> tex(Size2 p_size) {
		Ref<FrameTestTexture> t = memnew(FrameTestTexture);
		t->size = p_size;
		return t;
	}
	static Ref<SpriteFrames> frames(int p_count) {
		Ref<SpriteFrames> f = memnew(SpriteFrames);
		for (int i = 0; i < p_count; i++)
			f->add_frame(tex(Size2(10 + i, 10)));
		return f;
	}
	Log redraw() {
		sprite->update();
		vs->calls.clear();
		MessageQueue::get_singleton()->flush();
		return vs->filtered("canvas_item_add");
	}
	std::string cmd(const char *p_rect) const { return "canvas_item_add_texture_rect(" + std::to_string(sprite->get_canvas_item().get_id()) + "," + p_rect + ")"; }
};

TEST_F(AnimatedSpriteTest, AddingRemovingAndClearingEmitChanged) {
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	f->connect("changed", &counter, "on_changed");
	Ref<Texture> t = tex(Size2(1, 1)), u = tex(Size2(2, 2)), v = tex(Size2(3, 3)), w = tex(Size2(4, 4));
	f->add_frame(t);
	f->add_frame(u, 0); // before t
	f->add_frame(v, 2); // at the end: appended
	f->add_frame(w, 5); // past the end: appended
	EXPECT_EQ(f->get_frame_count(), 4);
	EXPECT_EQ(f->get_frame(0), u);
	EXPECT_EQ(f->get_frame(1), t);
	EXPECT_EQ(f->get_frame(3), w);
	EXPECT_EQ(counter.changed, 4);
	{
		ErrorCapture errors;
		EXPECT_TRUE(f->get_frame(-1).is_null());
		f->set_frame(4, t);
		f->remove_frame(7); // reported by the vector, still "changed"
		EXPECT_EQ(errors.count(), 3u);
	}
	EXPECT_EQ(f->get_frame_count(), 4);
	EXPECT_EQ(counter.changed, 5);
	f->set_frame(0, w); // no "changed"
	EXPECT_EQ(counter.changed, 5);
	f->clear();
	EXPECT_EQ(f->get_frame_count(), 0);
	EXPECT_EQ(counter.changed, 6);
}

TEST_F(AnimatedSpriteTest, TheFrameStaysInsideTheList) {
	sprite->set_frame(2); // no frames: ignored
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(counter.frame_changed, 0);

	Ref<SpriteFrames> f = frames(3);
	sprite->set_sprite_frames(f);
	sprite->set_frame(10);
	EXPECT_EQ(sprite->get_frame(), 2);
	EXPECT_EQ(counter.frame_changed, 1);
	sprite->set_frame(10);
	EXPECT_EQ(counter.frame_changed, 1);
	// Removing the frame shown moves back to the new last one.
	f->remove_frame(2);
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(counter.frame_changed, 2);
	sprite->set_frame(-4);
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(counter.frame_changed, 3);

	// A new list of one frame clamps with a signal; no list resets without.
	sprite->set_frame(1);
	sprite->set_sprite_frames(frames(1));
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(counter.frame_changed, 5);
	sprite->set_sprite_frames(frames(3));
	sprite->set_frame(2);
	sprite->set_sprite_frames(Ref<SpriteFrames>());
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(counter.frame_changed, 6);

	// The old list no longer reaches the node.
	f->clear();
	EXPECT_EQ(counter.frame_changed, 6);
	// Clearing the list shown: frame 0, nothing drawn, the Node2D rectangle.
	Ref<SpriteFrames> g = frames(3);
	sprite->set_sprite_frames(g);
	sprite->set_frame(2);
	g->clear();
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(redraw(), Log());
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-32, -32, 64, 64));
}

TEST_F(AnimatedSpriteTest, DrawsTheFrameCentredOrOffsetAndMirrored) {
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	f->add_frame(tex(Size2(30, 20)));
	f->add_frame(tex(Size2(31, 21)));
	f->add_frame(Ref<Texture>());
	sprite->set_sprite_frames(f);
	struct Case {
		int frame;
		bool centered;
		Vector2 offset;
		bool flip_h, flip_v;
		const char *rect; // drawn, "" for nothing
		Rect2 item_rect;
	};
	const Case cases[] = {
		{ 0, true, Vector2(), false, true, "[(-15,-10)(30,-20)]", Rect2(-15, -10, 30, 20) },
		{ 1, true, Vector2(), false, false, "[(-15,-10)(31,21)]", Rect2(-15, -10, 31, 21) },
		{ 1, false, Vector2(5, 6), true, false, "[(5,6)(-31,21)]", Rect2(5, 6, 31, 21) },
		// An empty entry draws nothing; the rectangle is the Node2D one.
		{ 2, true, Vector2(), false, false, "", Rect2(-32, -32, 64, 64) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.frame);
		sprite->set_frame(c.frame);
		sprite->set_centered(c.centered);
		sprite->set_offset(c.offset);
		sprite->set_flip_h(c.flip_h);
		sprite->set_flip_v(c.flip_v);
		EXPECT_EQ(redraw(), *c.rect ? Log({ cmd(c.rect) }) : Log());
		EXPECT_EQ(sprite->get_item_rect(), c.item_rect);
	}
	// Replacing an entry emits nothing: the node follows only at its next
	// redraw, beyond the list's end meanwhile drawing nothing.
	f->remove_frame(2);
	sprite->set_frame(1);
	f->set("frames", Array()); // loading emits nothing either
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(redraw(), Log());
}

TEST_F(AnimatedSpriteTest, FramesAreStoredAsAnArrayOfTexturesOrEmptyValues) {
	Ref<SpriteFrames> f = memnew(SpriteFrames);
	Ref<Texture> t0 = tex(Size2(1, 1)), t1 = tex(Size2(2, 2));
	f->add_frame(t0);
	f->add_frame(Ref<Texture>());
	f->add_frame(t1);
	const Array stored = f->get("frames");
	ASSERT_EQ(stored.size(), 3);
	EXPECT_EQ(stored[1].get_type(), Variant::OBJECT);
	EXPECT_EQ((Object *)stored[1], nullptr);

	Ref<SpriteFrames> g = memnew(SpriteFrames);
	Array loaded = stored;
	loaded.push_back(5);                                       // not an object
	loaded.push_back(Ref<SpriteFrames>(memnew(SpriteFrames))); // not a texture
	g->set("frames", loaded);
	ASSERT_EQ(g->get_frame_count(), 5);
	EXPECT_EQ(g->get_frame(0), t0);
	EXPECT_TRUE(g->get_frame(1).is_null());
	EXPECT_EQ(g->get_frame(2), t1);
	EXPECT_TRUE(g->get_frame(3).is_null());
	EXPECT_TRUE(g->get_frame(4).is_null());

	// An empty set stores no "frames".
	List<PropertyInfo> props;
	Ref<SpriteFrames>(memnew(SpriteFrames))->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "frames") {
			EXPECT_TRUE(E->get().usage & PROPERTY_USAGE_SKIP_IF_ZERO);
		}
	}
}

} // namespace
