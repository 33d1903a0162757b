// Input actions: matching rules, IDs from the process-wide counter, the
// event list operations, loading from the "input/" settings, and the action
// queries of input events.

#include "core/globals.h"
#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "tests/support/object_test_support.h"

#include <string>
#include <vector>

namespace {

InputEvent key(uint32_t p_code, bool p_ctrl = false, bool p_shift = false) {
	InputEvent e;
	e.type = InputEvent::KEY;
	e.key.scancode = p_code;
	e.key.mod.control = p_ctrl;
	e.key.mod.shift = p_shift;
	return e;
}

InputEvent of_type(int p_type, int p_device, int p_index) {
	InputEvent e;
	e.type = p_type;
	e.device = p_device;
	switch (p_type) {
		case InputEvent::MOUSE_BUTTON:
			e.mouse_button.button_index = p_index;
			break;
		case InputEvent::JOYSTICK_MOTION:
			e.joy_motion.axis = p_index;
			break;
		case InputEvent::JOYSTICK_BUTTON:
			e.joy_button.button_index = p_index;
			break;
		case InputEvent::SCREEN_TOUCH:
			e.screen_touch.index = p_index;
			break;
		default:
			break;
	}
	return e;
}

class InputMapTest : public ObjectTest {
protected:
	InputMap *im = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		im = memnew(InputMap);
	}
	void TearDown() override {
		memdelete(im);
		ObjectTest::TearDown();
	}
};

TEST_F(InputMapTest, Matching) {
	InputEvent ctrl_a = key('A', true);
	InputEvent mouse_shift = of_type(InputEvent::MOUSE_BUTTON, 0, 1);
	mouse_shift.mouse_button.mod.shift = true;
	InputEvent axis_pos = of_type(InputEvent::JOYSTICK_MOTION, 1, 2);
	axis_pos.joy_motion.axis_value = 0.8f;
	im->add_action("act");
	for (const InputEvent &e : { ctrl_a, mouse_shift, axis_pos }) {
		im->action_add_event("act", e);
	}

	InputEvent ctrl_a_other = key('A', true);
	ctrl_a_other.device = 3;
	ctrl_a_other.key.pressed = true;
	ctrl_a_other.key.echo = true;
	InputEvent axis_neg = of_type(InputEvent::JOYSTICK_MOTION, 1, 2);
	axis_neg.joy_motion.axis_value = -0.5f;

	struct Case {
		InputEvent event;
		bool matches;
	};
	const Case cases[] = {
		{ ctrl_a_other, true },
		{ key('A'), false },
		{ key('A', true, true), false },
		{ of_type(InputEvent::MOUSE_BUTTON, 0, 1), true },
		{ of_type(InputEvent::MOUSE_BUTTON, 1, 1), false },
		{ axis_neg, true },
		{ of_type(InputEvent::JOYSTICK_MOTION, 1, 3), false },
		{ of_type(InputEvent::JOYSTICK_BUTTON, 1, 2), false },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ(im->action_has_event("act", cases[i].event), cases[i].matches) << i;
		EXPECT_EQ(im->event_is_action(cases[i].event, "act"), cases[i].matches) << i;
	}
}

TEST_F(InputMapTest, EventListOperations) {
	im->add_action("a");
	im->action_add_event("a", key('X'));
	im->action_add_event("a", key('X'));
	EXPECT_EQ(im->get_action_list("a")->size(), 1);

	// Kinds that never match are appended every time and never found.
	InputEvent touch = of_type(InputEvent::SCREEN_TOUCH, 0, 0);
	im->action_add_event("a", touch);
	im->action_add_event("a", touch);
	EXPECT_EQ(im->get_action_list("a")->size(), 3);
	EXPECT_FALSE(im->action_has_event("a", touch));
	im->action_erase_event("a", touch);
	EXPECT_EQ(im->get_action_list("a")->size(), 3);

	InputEvent pressed_x = key('X');
	pressed_x.key.pressed = true;
	im->action_erase_event("a", pressed_x);
	EXPECT_EQ(im->get_action_list("a")->size(), 2);

	Variant list = im->call("get_action_list", "a");
	EXPECT_EQ(((Array)list).size(), 2);
	ErrorCapture errors;
	EXPECT_EQ(((Array)im->call("get_action_list", "missing")).size(), 0);
	EXPECT_EQ(im->get_action_list("missing"), nullptr);
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(InputMapTest, IdsAndErrors) {
	ErrorCapture errors;
	im->add_action("first");
	int id = im->get_action_id("first");
	EXPECT_GE(id, 1);
	EXPECT_EQ(String(im->get_action_from_id(id)), "first");
	im->erase_action("first");
	im->add_action("first");
	EXPECT_GT(im->get_action_id("first"), id);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(String(im->get_action_from_id(id)), "");

	InputEvent act;
	act.type = InputEvent::ACTION;
	im->add_action("first");
	im->erase_action("nope");
	im->action_add_event("nope", act);
	im->action_add_event("nope", key('A'));
	EXPECT_EQ(im->get_action_id("nope"), -1);
	EXPECT_FALSE(im->action_has_event("nope", key('A')));
	im->action_erase_event("nope", key('A'));
	EXPECT_FALSE(im->event_is_action(key('A'), "nope"));
	InputMap second; // the first map stays the singleton
	EXPECT_EQ(InputMap::get_singleton(), im);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
									  "Condition ' !input_id_map.has(p_id) ' is true. returned: StringName()",
									  "Condition ' input_map.has(p_action) ' is true.",
									  "Condition ' !input_map.has(p_action) ' is true.",
									  "Condition ' p_event.type==InputEvent::ACTION ' is true.",
									  "Condition ' !input_map.has(p_action) ' is true.",
									  "Condition ' !input_map.has(p_action) ' is true. returned: -1",
									  "Condition ' !input_map.has(p_action) ' is true. returned: false",
									  "Condition ' !input_map.has(p_action) ' is true.",
									  "Condition ' !E ' is true. returned: false",
									  "Condition ' singleton ' is true.",
							  }));
	EXPECT_EQ(errors.get()[8].detail, "Request for nonexistent InputMap action: nope");
	EXPECT_EQ(errors.get()[0].file, "core/input_map.cpp");
}

TEST_F(InputMapTest, LoadFromGlobalsAndEventQueries) {
	Globals *g = memnew(Globals);
	Array jump;
	jump.push_back(key(KEY_SPACE));
	jump.push_back(key(KEY_SPACE)); // a duplicate is dropped
	jump.push_back(Variant("not an event"));
	g->set("input/jump", jump);
	g->set("input/empty", Array());
	g->set("input/text", "word");
	g->set("input/deep/name", 5);

	im->load_from_globals();
	int accept_id = im->get_action_id("ui_accept");
	EXPECT_EQ(im->get_action_list("ui_accept")->size(), 4);
	EXPECT_EQ(im->get_action_list("jump")->size(), 1);
	EXPECT_EQ(im->get_action_list("empty")->size(), 0);
	EXPECT_EQ(im->get_action_list("text")->size(), 0);
	EXPECT_TRUE(im->has_action("deep/name"));
	EXPECT_EQ(im->get_action_id("ui_select"), accept_id + 1); // IDs follow the listing order

	im->load_from_globals();
	EXPECT_GT(im->get_action_id("ui_accept"), accept_id);
	EXPECT_EQ(String(im->get_action_from_id(accept_id)), "ui_accept");

	// Event queries.
	InputEvent space = key(KEY_SPACE);
	space.key.pressed = true;
	EXPECT_TRUE(space.is_action("jump"));
	EXPECT_TRUE(space.is_action_pressed("jump"));
	space.key.echo = true;
	EXPECT_TRUE(space.is_action("jump"));
	EXPECT_FALSE(space.is_action_pressed("jump"));
	space.key.pressed = false;
	EXPECT_TRUE(space.is_action_released("jump"));

	InputEvent act = key('Q');
	act.ID = 7;
	act.device = 2;
	act.set_as_action("ui_accept", false);
	EXPECT_EQ(act.type, InputEvent::ACTION);
	EXPECT_EQ(act.ID, 7u);
	EXPECT_EQ(act.device, 2);
	EXPECT_TRUE(act.is_action("ui_accept"));
	EXPECT_FALSE(act.is_action("ui_cancel"));
	EXPECT_TRUE(act.is_action_released("ui_accept"));
	EXPECT_EQ(String(act), "Device 2 ID 7 Event: Action: ui_accept Pressed: 0");
	act.action.action = -5;
	EXPECT_EQ(String(act), "Device 2 ID 7 Event: Action:  Pressed: 0");

	InputEvent k = key('A', true, true);
	EXPECT_EQ(k.key.get_scancode_with_modifiers(), (uint32_t)('A' | KEY_MASK_CTRL | KEY_MASK_SHIFT));
	memdelete(g);
}

} // namespace
