// The input state: held keys, buttons and joystick state, emulated touches,
// script-pressed actions and the smoothed pointer speed.

#include "main/input_default.h"
#include "tests/support/object_test_support.h"

#include <vector>

namespace {

// Records every event it receives, with the input state's view of the key
// at that moment (the main loop runs inside parse_input_event).
class RecordingLoop : public MainLoop {
	OV_CLASS(RecordingLoop, MainLoop);

public:
	std::vector<InputEvent> events;
	void input_event(const InputEvent &p_event) override { events.push_back(p_event); }
};

InputEvent key_event(uint32_t p_scancode, bool p_pressed, bool p_echo = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.pressed = p_pressed;
	ev.key.echo = p_echo;
	return ev;
}

InputEvent button_event(int p_index, bool p_pressed, int p_x = 0, int p_y = 0, bool p_double = false) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.ID = 42;
	ev.mouse_button.button_index = p_index;
	ev.mouse_button.pressed = p_pressed;
	ev.mouse_button.doubleclick = p_double;
	ev.mouse_button.x = p_x;
	ev.mouse_button.y = p_y;
	return ev;
}

class InputDefaultTest : public ObjectTest {
protected:
	InputDefault *input = nullptr;
	RecordingLoop *loop = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		input = memnew(InputDefault);
		loop = memnew(RecordingLoop);
	}
	void TearDown() override {
		memdelete(input);
		memdelete(loop);
		TestOS::get()->use_fake_clock = false;
		ObjectTest::TearDown();
	}
};

} // namespace

TEST_F(InputDefaultTest, HeldKeysIgnoreEchoesAndCodeZero) {
	input->set_main_loop(loop);
	struct Step {
		InputEvent ev;
		bool held_after; // key 'A' held after the event
	} steps[] = {
		{ key_event('A', true), true },
		{ key_event('A', true, true), true },
		{ key_event('A', false), false },
		{ key_event('A', true, true), false }, // an echo alone does not press
		{ key_event(0, true), false },
	};
	for (const Step &s : steps) {
		input->parse_input_event(s.ev);
		EXPECT_EQ(input->is_key_pressed('A'), s.held_after);
	}
	EXPECT_FALSE(input->is_key_pressed(0));
	EXPECT_EQ(loop->events.size(), 5u); // every event reaches the main loop
}

TEST_F(InputDefaultTest, MouseButtonsAndDoubleClicks) {
	input->set_main_loop(loop);
	input->parse_input_event(button_event(1, true));
	input->parse_input_event(button_event(2, true));
	EXPECT_TRUE(input->is_mouse_button_pressed(1));
	EXPECT_TRUE(input->is_mouse_button_pressed(2));
	EXPECT_FALSE(input->is_mouse_button_pressed(0));
	input->parse_input_event(button_event(2, false));
	EXPECT_FALSE(input->is_mouse_button_pressed(2));
	input->parse_input_event(button_event(3, true, 0, 0, true));
	EXPECT_FALSE(input->is_mouse_button_pressed(3));
	// Indices outside the bit set are never held and never shift out of range.
	input->parse_input_event(button_event(40, true));
	input->parse_input_event(button_event(-1, true));
	EXPECT_FALSE(input->is_mouse_button_pressed(40));
	EXPECT_FALSE(input->is_mouse_button_pressed(-1));
	EXPECT_EQ(loop->events.size(), 6u);

	TestOS::get()->mouse_button_state = 5;
	EXPECT_EQ(input->get_mouse_button_mask(), 5); // from the platform
	TestOS::get()->mouse_button_state = 0;
}

TEST_F(InputDefaultTest, TouchEmulationComesFirst) {
	input->set_emulate_touch(true);
	EXPECT_TRUE(input->is_emulating_touchscreen());

	// Without a main loop: state changes, no touches are made.
	input->parse_input_event(button_event(1, true, 10, 20));
	EXPECT_TRUE(input->is_mouse_button_pressed(1));

	input->set_main_loop(loop);
	input->parse_input_event(button_event(1, false, 10, 20));
	input->parse_input_event(button_event(2, true, 5, 5)); // right: no touch
	input->parse_input_event(button_event(1, true, 7, 8, true)); // double: no touch

	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	motion.ID = 9;
	motion.mouse_motion.x = 30;
	motion.mouse_motion.y = 40;
	motion.mouse_motion.relative_x = 3;
	motion.mouse_motion.relative_y = -4;
	motion.mouse_motion.speed_x = 1.5f;
	motion.mouse_motion.speed_y = -2.5f;
	input->parse_input_event(motion); // no left button: no drag
	motion.mouse_motion.button_mask = 1;
	input->parse_input_event(motion);

	std::vector<int> types;
	for (const InputEvent &ev : loop->events)
		types.push_back(ev.type);
	std::vector<int> expected = { InputEvent::SCREEN_TOUCH, InputEvent::MOUSE_BUTTON, InputEvent::MOUSE_BUTTON,
		InputEvent::MOUSE_BUTTON, InputEvent::MOUSE_MOTION, InputEvent::SCREEN_DRAG, InputEvent::MOUSE_MOTION };
	ASSERT_EQ(types, expected);

	const InputEvent &touch = loop->events[0];
	EXPECT_EQ(touch.ID, 0u);
	EXPECT_EQ(touch.device, 0);
	EXPECT_EQ(touch.screen_touch.x, 10);
	EXPECT_EQ(touch.screen_touch.y, 20);
	EXPECT_FALSE(touch.screen_touch.pressed);
	EXPECT_EQ(loop->events[1].ID, 42u);

	const InputEvent &drag = loop->events[5];
	EXPECT_EQ(drag.ID, 0u);
	EXPECT_EQ(drag.screen_drag.x, 30);
	EXPECT_EQ(drag.screen_drag.y, 40);
	EXPECT_EQ(drag.screen_drag.relative_x, 3);
	EXPECT_EQ(drag.screen_drag.relative_y, -4);
	EXPECT_EQ(drag.screen_drag.speed_x, 1.5f);
	EXPECT_EQ(drag.screen_drag.speed_y, -2.5f);
}

TEST_F(InputDefaultTest, Joysticks) {
	EXPECT_EQ(input->get_joy_axis(0, 3), 0.0f);
	InputEvent axis;
	axis.type = InputEvent::JOYSTICK_MOTION;
	axis.device = 0;
	axis.joy_motion.axis = 3;
	axis.joy_motion.axis_value = 0.5f;
	input->parse_input_event(axis);
	EXPECT_EQ(input->get_joy_axis(0, 3), 0.5f);
	EXPECT_EQ(input->get_joy_axis(1, 3), 0.0f);

	InputEvent button;
	button.type = InputEvent::JOYSTICK_BUTTON;
	button.device = 2;
	button.joy_button.button_index = 7;
	button.joy_button.pressed = true;
	input->parse_input_event(button);
	EXPECT_TRUE(input->is_joy_button_pressed(2, 7));
	EXPECT_FALSE(input->is_joy_button_pressed(0, 7));
	EXPECT_FALSE(input->is_joy_button_pressed(2, 6));
	button.joy_button.pressed = false;
	input->parse_input_event(button);
	EXPECT_FALSE(input->is_joy_button_pressed(2, 7));

	EXPECT_EQ(input->get_joy_name(5), "");
	input->joy_connection_changed(2, true, "pad");
	EXPECT_EQ(input->get_joy_name(2), "pad");
	input->joy_connection_changed(2, false, "pad");
	EXPECT_EQ(input->get_joy_name(2), "");
}

TEST_F(InputDefaultTest, ScriptPressedActionsCount) {
	input->action_press("jump");
	input->action_press("jump");
	input->action_release("jump");
	EXPECT_TRUE(input->is_action_pressed("jump"));
	input->action_release("jump");
	EXPECT_FALSE(input->is_action_pressed("jump"));
	ErrorCapture ec;
	input->action_release("jump");
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' !custom_action_press.has(p_action) ' is true.");
	EXPECT_EQ(ec.get()[0].function, "action_release");
	EXPECT_EQ(ec.get()[0].file, "main/input_default.cpp");
	EXPECT_FALSE(input->is_action_pressed("jump"));
}

TEST_F(InputDefaultTest, MouseSpeedIsSmoothed) {
	TestOS *os = TestOS::get();
	os->use_fake_clock = true;
	os->fake_ticks_usec = 1000000;
	memdelete(input);
	input = memnew(InputDefault); // its tracker starts at the fake clock

	os->fake_ticks_usec += 100000;
	input->set_mouse_pos(Vector2(10, 0));
	EXPECT_EQ(input->get_mouse_pos(), Vector2(10, 0));
	EXPECT_NEAR(input->get_mouse_speed().x, 200.0f / 3.0f, 1e-3);
	os->fake_ticks_usec += 100000;
	input->set_mouse_pos(Vector2(20, 0));
	EXPECT_NEAR(input->get_mouse_speed().x, 800.0f / 9.0f, 1e-3);
	EXPECT_EQ(input->get_mouse_speed().y, 0.0f);

	// No movement: the speed stays.
	os->fake_ticks_usec += 50000;
	EXPECT_NEAR(input->get_mouse_speed().x, 800.0f / 9.0f, 1e-3);

	// After a 10 s pause, the pending time is capped at 3 s: about 30 steps
	// each sample 300 px / 3 s, and the speed ends next to that sample.
	os->fake_ticks_usec += 10000000;
	input->set_mouse_pos(Vector2(320, 0));
	EXPECT_NEAR(input->get_mouse_speed().x, 100.0f, 0.5f);
}
