// TouchScreenButton in a running scene tree: touch and drag events fed to
// the scene tree reach it through the root viewport; the action state lives
// in the real input singleton, and nodes receiving input see the action
// events it feeds back.

#include "scene/2d/screen_button.h"

#include "core/input_map.h"
#include "main/input_default.h"
#include "tests/scene/2d/tree_2d_test.h"

namespace {

typedef std::vector<std::string> Log;

class TouchScreenButtonTest : public Tree2DTest {
protected:
	InputDefault *input = nullptr;
	InputMap *own_map = nullptr;
	Ref<ImageTexture> normal, held;
	TouchScreenButton *button = nullptr;
	LogNode *listener = nullptr;
	Log events; // what the listener received: "touch", "drag", "action N on/off"

	void SetUp() override {
		Tree2DTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			ObjectTypeDB::register_type<TouchScreenButton>();
			if (!ObjectTypeDB::type_exists("ImageTexture")) {
				ObjectTypeDB::register_virtual_type<Texture>();
				ObjectTypeDB::register_type<ImageTexture>();
			}
			if (!ObjectTypeDB::type_exists("BitMap"))
				ObjectTypeDB::register_type<BitMap>();
		}
		input = memnew(InputDefault);
		if (!InputMap::get_singleton())
			own_map = memnew(InputMap);
		if (!InputMap::get_singleton()->has_action("jump"))
			InputMap::get_singleton()->add_action("jump");

		normal.instance();
		normal->create(40, 30, Image::FORMAT_RGBA);
		held.instance();
		held->create(20, 10, Image::FORMAT_RGBA); // its own size, to tell the draws apart

		listener = memnew(LogNode("listener"));
		root()->add_child(listener);
		listener->set_process_input(true);
		listener->on_input = [this](LogNode *, const InputEvent &p_ev) {
			switch (p_ev.type) {
				case InputEvent::SCREEN_TOUCH:
					events.push_back("touch");
					break;
				case InputEvent::SCREEN_DRAG:
					events.push_back("drag");
					break;
				case InputEvent::ACTION:
					events.push_back("action " + std::to_string(p_ev.action.action) + (p_ev.action.pressed ? " on" : " off"));
					break;
			}
		};

		// 40 x 30 at (100, 50), scaled by 2: it covers (100..180, 50..110).
		button = memnew(TouchScreenButton);
		button->set_name("button");
		button->set_pos(Vector2(100, 50));
		button->set_scale(Size2(2, 2));
		button->set_texture(normal);
		button->set_texture_pressed(held);
		button->set_action("jump");
		connect_log(button);
	}
	void TearDown() override {
		normal.unref();
		held.unref();
		Tree2DTest::TearDown();
		memdelete(input);
		if (own_map)
			memdelete(own_map);
	}
	void connect_log(TouchScreenButton *p_button) {
		for (const char *s : { "pressed", "released" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			p_button->connect(s, listener, "ping", binds);
		}
	}
	void touch(int p_finger, const Vector2 &p_pos, bool p_down, int p_device = 0) {
		InputEvent ev;
		ev.type = InputEvent::SCREEN_TOUCH;
		ev.device = p_device;
		ev.screen_touch.index = p_finger;
		ev.screen_touch.x = (int)p_pos.x;
		ev.screen_touch.y = (int)p_pos.y;
		ev.screen_touch.pressed = p_down;
		tree->input_event(ev);
	}
	void drag(int p_finger, const Vector2 &p_pos) {
		InputEvent ev;
		ev.type = InputEvent::SCREEN_DRAG;
		ev.screen_drag.index = p_finger;
		ev.screen_drag.x = (int)p_pos.x;
		ev.screen_drag.y = (int)p_pos.y;
		tree->input_event(ev);
	}
	// The rectangle of the button's last texture draw, "" for none.
	std::string last_draw() const {
		const std::string prefix = "canvas_item_add_texture_rect(" + std::to_string(button->get_canvas_item().get_id()) + ",";
		Log draws = vs->filtered(prefix);
		return draws.empty() ? "" : draws.back().substr(prefix.size(), draws.back().size() - prefix.size() - 1);
	}
	// "pressed" / "released" as the listener logged them.
	Log signals() { return scene_log_filter("ping"); }
	int jump_id() const { return InputMap::get_singleton()->get_action_id("jump"); }
	std::string on(bool p_on) const { return "action " + std::to_string(jump_id()) + (p_on ? " on" : " off"); }
};

const Vector2 INSIDE(120, 60), OUTSIDE(20, 20);

TEST_F(TouchScreenButtonTest, PressAndReleaseDriveTheActionAndFeedActionEvents) {
	root()->add_child(button);
	EXPECT_TRUE(button->is_processing_input());

	touch(0, INSIDE, true);
	EXPECT_TRUE(button->is_pressed());
	EXPECT_TRUE(input->is_action_pressed("jump"));
	EXPECT_EQ(signals(), (Log{ "ping listener pressed nil nil" }));
	// The action event reaches the listener inside the touch that caused
	// it. (Its dispatch ends with the tree's handled flag set, which also
	// ends the touch's own dispatch: the listener, after the button in
	// delivery order, does not get the touch.)
	EXPECT_EQ(events, (Log{ on(true) }));

	// The finger leaves the button and lifts elsewhere: one release.
	events.clear();
	drag(0, OUTSIDE);
	EXPECT_TRUE(button->is_pressed());
	touch(0, OUTSIDE, false);
	EXPECT_FALSE(button->is_pressed());
	EXPECT_FALSE(input->is_action_pressed("jump"));
	EXPECT_EQ(signals(), (Log{ "ping listener pressed nil nil", "ping listener released nil nil" }));
	EXPECT_EQ(events, (Log{ "drag", on(false) }));
}

TEST_F(TouchScreenButtonTest, OneFingerAtATimeAndOnlyDeviceZero) {
	root()->add_child(button);
	touch(0, INSIDE, true, 1); // another device
	EXPECT_FALSE(button->is_pressed());

	touch(2, INSIDE, true);
	touch(3, INSIDE, true); // a second finger on the held button
	touch(3, INSIDE, false);
	EXPECT_TRUE(button->is_pressed());
	touch(2, INSIDE, false, 1); // the right finger on another device
	EXPECT_TRUE(button->is_pressed());
	touch(2, INSIDE, false);
	EXPECT_FALSE(button->is_pressed());
	EXPECT_EQ(signals().size(), 2u);
}

TEST_F(TouchScreenButtonTest, HitTestBoundsTextureAndBitMask) {
	root()->add_child(button);
	// Local bounds [0, 40) x [0, 30): global x 100 is in, 180 out (scale 2).
	struct Case {
		Vector2 at;
		bool inside;
	} cases[] = {
		{ Vector2(100, 50), true },
		{ Vector2(179, 109), true },
		{ Vector2(180, 60), false },
		{ Vector2(120, 110), false },
		{ Vector2(99, 60), false },
	};
	for (const Case &c : cases) {
		touch(0, c.at, true);
		EXPECT_EQ(button->is_pressed(), c.inside) << c.at.x << "," << c.at.y;
		touch(0, c.at, false);
	}

	// A 10 x 10 bit mask with its left half set replaces the texture's
	// rectangle: local (2, 2) presses, (7, 2) and (20, 2) do not.
	Ref<BitMap> mask;
	mask.instance();
	mask->create(Size2(10, 10));
	mask->set_bit_rect(Rect2(0, 0, 5, 10), true);
	button->set_bitmask(mask);
	for (const Case &c : { Case{ Vector2(104, 54), true }, Case{ Vector2(114, 54), false }, Case{ Vector2(140, 54), false } }) {
		touch(0, c.at, true);
		EXPECT_EQ(button->is_pressed(), c.inside) << c.at.x;
		touch(0, c.at, false);
	}
	// Without a texture the mask alone decides.
	button->set_texture(Ref<Texture>());
	EXPECT_EQ(button->get_item_rect(), Rect2(0, 0, 1, 1));
	touch(0, Vector2(104, 54), true);
	EXPECT_TRUE(button->is_pressed());
	touch(0, Vector2(104, 54), false);
	// With neither it never presses.
	button->set_bitmask(Ref<BitMap>());
	touch(0, Vector2(100, 50), true);
	EXPECT_FALSE(button->is_pressed());
}

TEST_F(TouchScreenButtonTest, PassbyPressFollowsTheSlidingFinger) {
	button->set_passby_press(true);
	root()->add_child(button);
	touch(0, OUTSIDE, true);
	EXPECT_FALSE(button->is_pressed());
	drag(0, INSIDE); // slides on
	EXPECT_TRUE(button->is_pressed());
	drag(1, OUTSIDE); // another finger
	EXPECT_TRUE(button->is_pressed());
	drag(0, OUTSIDE); // slides off
	EXPECT_FALSE(button->is_pressed());
	drag(0, INSIDE);
	EXPECT_TRUE(button->is_pressed());
	touch(0, INSIDE, false);
	EXPECT_FALSE(button->is_pressed());
	EXPECT_EQ(signals().size(), 4u);

	// Hidden, it still works in this mode; without pass-by it would not.
	button->hide();
	drag(0, INSIDE);
	EXPECT_TRUE(button->is_pressed());
	touch(0, INSIDE, false);
	button->set_passby_press(false);
	touch(0, INSIDE, true);
	EXPECT_FALSE(button->is_pressed());
}

TEST_F(TouchScreenButtonTest, UnknownActionsPressNothingAndDrawingFollowsTheState) {
	button->set_action("fly");
	root()->add_child(button);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(last_draw(), "[(0,0)(40,30)]");
	touch(0, INSIDE, true);
	EXPECT_TRUE(button->is_pressed());
	EXPECT_FALSE(input->is_action_pressed("fly"));
	EXPECT_EQ(events, (Log{ "touch" }));
	// The held texture is drawn while held, the normal one otherwise.
	EXPECT_EQ(last_draw(), "[(0,0)(20,10)]");
	touch(0, INSIDE, false);
	EXPECT_EQ(last_draw(), "[(0,0)(40,30)]");
	// A held button without a held texture shows the normal one.
	button->set_texture_pressed(Ref<Texture>());
	touch(0, INSIDE, true);
	EXPECT_EQ(last_draw(), "[(0,0)(40,30)]");
}

TEST_F(TouchScreenButtonTest, TouchScreenOnlyWithoutATouchScreenIsInert) {
	button->set_visibility_mode(TouchScreenButton::VISIBILITY_TOUCHSCREEN_ONLY);
	root()->add_child(button);
	EXPECT_FALSE(button->is_processing_input());
	touch(0, INSIDE, true);
	EXPECT_FALSE(button->is_pressed());
	button->update();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(last_draw(), "");
	// Shown again at once, responsive only after re-entering the tree.
	button->set_visibility_mode(TouchScreenButton::VISIBILITY_ALWAYS);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(last_draw(), "[(0,0)(40,30)]");
	EXPECT_FALSE(button->is_processing_input());
	root()->remove_child(button);
	root()->add_child(button);
	EXPECT_TRUE(button->is_processing_input());
}

TEST_F(TouchScreenButtonTest, LeavingTheTreeKeepsItHeldAndFreeingItReleasesTheAction) {
	root()->add_child(button);
	touch(0, INSIDE, true);
	root()->remove_child(button);
	EXPECT_TRUE(button->is_pressed());
	EXPECT_TRUE(input->is_action_pressed("jump"));
	// Outside the tree the handler only reports.
	{
		ErrorCapture errors;
		InputEvent up;
		up.type = InputEvent::SCREEN_TOUCH;
		button->_input(up);
		ASSERT_EQ(errors.count(), 1u);
	}
	EXPECT_TRUE(button->is_pressed());
	// Freed while held: the action does not stay down.
	memdelete(button);
	EXPECT_FALSE(input->is_action_pressed("jump"));

	// Queued for deletion by a receiver of "pressed" (a node cannot be freed
	// inside its own callbacks): freed still held at the end of the frame,
	// and the action is let go.
	TouchScreenButton *b = add<TouchScreenButton>(root(), "b");
	b->set_texture(normal);
	b->set_action("jump");
	const uint32_t b_id = b->get_instance_ID();
	b->connect("pressed", b, "queue_free");
	events.clear();
	{
		ErrorCapture errors;
		touch(0, Vector2(10, 10), true);
		EXPECT_TRUE(input->is_action_pressed("jump"));
		frame();
		EXPECT_EQ(errors.texts(), Log{});
	}
	EXPECT_EQ(ObjectDB::get_instance(b_id), nullptr);
	EXPECT_FALSE(input->is_action_pressed("jump"));
	EXPECT_EQ(events, (Log{ on(true) }));
	touch(0, Vector2(10, 10), false);
}

} // namespace
