#pragma once

// A running scene tree for the GUI tests (the 2D fixture's servers and a
// 320 x 240 root viewport), the focus and cancel actions in an input map, and
// helpers that build controls and send pointer and action events through the
// tree, the way the main loop does.

#include "core/input_map.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/control.h"
#include "tests/scene/2d/tree_2d_test.h"

class GuiTest : public Tree2DTest {
protected:
	InputMap *own_input_map = nullptr;

	// The real canvas server: controls set custom rectangles the recording
	// one does not keep.
	GuiTest() { record_canvas = false; }

	void SetUp() override {
		Tree2DTest::SetUp();
		if (!InputMap::get_singleton()) {
			own_input_map = memnew(InputMap);
		}
		for (const char *a : { "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_up", "ui_down", "ui_left", "ui_right" }) {
			if (!InputMap::get_singleton()->has_action(a)) {
				InputMap::get_singleton()->add_action(a);
			}
		}
	}
	void TearDown() override {
		Tree2DTest::TearDown();
		if (own_input_map) {
			memdelete(own_input_map);
		}
	}

	// A control under p_parent with the rectangle (x, y, w, h), anchored
	// at the top left.
	template <class T = Control>
	T *rect(Node *p_parent, const char *p_name, float x, float y, float w, float h) {
		T *c = memnew(T);
		c->set_name(p_name);
		c->set_margin(MARGIN_LEFT, x);
		c->set_margin(MARGIN_TOP, y);
		c->set_margin(MARGIN_RIGHT, x + w);
		c->set_margin(MARGIN_BOTTOM, y + h);
		p_parent->add_child(c);
		return c;
	}

	void button(int x, int y, bool pressed, int button = BUTTON_LEFT, int mask = 0) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = x;
		ev.mouse_button.y = ev.mouse_button.global_y = y;
		ev.mouse_button.button_index = button;
		ev.mouse_button.pressed = pressed;
		ev.mouse_button.button_mask = mask;
		tree->input_event(ev);
	}
	void motion(int x, int y, int rx = 0, int ry = 0, int mask = 0) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = ev.mouse_motion.global_x = x;
		ev.mouse_motion.y = ev.mouse_motion.global_y = y;
		ev.mouse_motion.relative_x = rx;
		ev.mouse_motion.relative_y = ry;
		ev.mouse_motion.button_mask = mask;
		tree->input_event(ev);
	}
	void action(const char *p_action) {
		InputEvent ev;
		ev.type = InputEvent::ACTION;
		ev.set_as_action(p_action, true);
		tree->input_event(ev);
	}
};
