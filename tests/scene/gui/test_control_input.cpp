// GUI input through a running tree: mouse focus, modal stack, keyboard focus,
// tooltips, drag and drop, and handlers that free, hide or grab mid-dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/support/test_script_language.h"

namespace {

// A control that logs what reaches it ("name:what") and can act on a press.
class LogControl : public Control {
	OV_CLASS(LogControl, Control);

public:
	std::vector<std::string> *log = nullptr;
	std::function<void(LogControl *)> on_press;
	std::function<void(LogControl *)> on_focus_exit;
	Variant drag;
	bool accept_keys = false;

	void say(const std::string &p_what) {
		if (log) {
			log->push_back(String(get_name()).utf8().get_data() + std::string(":") + p_what);
		}
	}
	void _input_event(const InputEvent &p_ev) {
		if (p_ev.type == InputEvent::MOUSE_BUTTON) {
			say(std::string(p_ev.mouse_button.pressed ? "press " : "release ") + std::to_string(p_ev.mouse_button.x) + "," + std::to_string(p_ev.mouse_button.y));
			if (p_ev.mouse_button.pressed && on_press) {
				on_press(this); // may free this control
			}
		} else if (p_ev.type == InputEvent::MOUSE_MOTION) {
			say("motion " + std::to_string(p_ev.mouse_motion.x) + "," + std::to_string(p_ev.mouse_motion.y));
		} else {
			say("key");
			if (accept_keys) {
				accept_event();
			}
		}
	}
	Variant get_drag_data(const Point2 &p_point) override {
		say("get_drag_data " + std::to_string(int(p_point.x)) + "," + std::to_string(int(p_point.y)));
		return drag;
	}
	void drop_data(const Point2 &p_point, const Variant &p_data) override {
		say("drop_data " + std::string(String(p_data).utf8().get_data()) + " at " + std::to_string(int(p_point.x)) + "," + std::to_string(int(p_point.y)));
	}
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_MOUSE_ENTER: say("enter"); break;
			case NOTIFICATION_MOUSE_EXIT: say("exit"); break;
			case NOTIFICATION_FOCUS_ENTER: say("focus_enter"); break;
			case NOTIFICATION_FOCUS_EXIT:
				say("focus_exit");
				if (on_focus_exit) {
					on_focus_exit(this);
				}
				break;
			case NOTIFICATION_MODAL_CLOSE: say("modal_close"); break;
		}
	}
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_input_event"), &LogControl::_input_event); }
};

// A control that hides its descendants outside its own rectangle from the
// pointer.
class ClipControl : public Control {
	OV_CLASS(ClipControl, Control);

public:
	bool clips_input() const override { return true; }
};

class ControlInputTest : public GuiTest {
protected:
	std::vector<std::string> log;
	Control *win = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		win = rect(root(), "win", 0, 0, 320, 240);
	}
	LogControl *logged(Node *p_parent, const char *p_name, float x, float y, float w, float h) {
		LogControl *c = rect<LogControl>(p_parent, p_name, x, y, w, h);
		c->log = &log;
		return c;
	}
	std::vector<std::string> take() {
		std::vector<std::string> r;
		r.swap(log);
		return r;
	}
};

using Lines = std::vector<std::string>;

TEST_F(ControlInputTest, TheMouseFocusKeepsEveryEventUntilItsButtonIsReleased) {
	LogControl *a = logged(win, "a", 10, 10, 50, 20);
	logged(win, "b", 100, 10, 50, 20);
	ASSERT_TRUE(win->is_window());
	EXPECT_EQ(a->get_window(), win);

	motion(20, 15);
	EXPECT_EQ(take(), (Lines{ "a:enter", "a:motion 10,5" }));
	button(20, 15, true);
	motion(120, 15, 100, 0, BUTTON_MASK_LEFT); // over b, but a holds the mouse
	button(120, 15, true, BUTTON_RIGHT, BUTTON_MASK_LEFT);
	button(120, 15, false, BUTTON_RIGHT, BUTTON_MASK_LEFT);
	button(120, 15, false);
	motion(121, 15);
	EXPECT_EQ(take(), (Lines{ "a:press 10,5", "a:get_drag_data 10,5", "a:motion 110,5", "a:press 110,5", "a:release 110,5", "a:release 110,5", "a:exit", "b:enter", "b:motion 21,5" }));
}

TEST_F(ControlInputTest, IgnoredControlsAreTransparentAndStopMouseEndsBubbling) {
	LogControl *outer = logged(win, "outer", 0, 0, 200, 200);
	LogControl *inner = logged(outer, "inner", 10, 10, 50, 50);
	LogControl *cover = logged(win, "cover", 0, 0, 200, 200);
	cover->set_ignore_mouse(true);
	button(20, 20, true);
	button(20, 20, false);
	EXPECT_EQ(take(), (Lines{ "inner:press 10,10", "inner:release 10,10" }));
	inner->set_stop_mouse(false);
	button(20, 20, true);
	EXPECT_EQ(take(), (Lines{ "inner:press 10,10", "outer:press 10,10" }));
	button(20, 20, false);
}

// The pointer search takes controls under translated parents on a short
// path that tests their rectangles itself; hidden and ignoring leaves, nested
// and clipped controls, a script's has_point, a control under a moved node
// and one under a scaled node (the general path) must find the same targets.
TEST_F(ControlInputTest, ThePointerFindsLeavesNestedControlsAndControlsUnderAScaledNode) {
	logged(win, "a", 10, 10, 40, 40);
	LogControl *hidden = logged(win, "hidden", 10, 10, 40, 40);
	hidden->hide();
	LogControl *ignoring = logged(win, "ignoring", 20, 20, 10, 10);
	ignoring->set_ignore_mouse(true);
	LogControl *box = logged(win, "box", 60, 10, 40, 40);
	logged(box, "inner", 5, 5, 10, 10);
	Node2D *scaled = memnew(Node2D);
	win->add_child(scaled);
	scaled->set_pos(Vector2(100, 100));
	scaled->set_scale(Vector2(2, 2));
	logged(scaled, "under_scale", 5, 5, 10, 10); // covers 110..130 on both axes
	Node2D *moved = memnew(Node2D);
	win->add_child(moved);
	moved->set_pos(Vector2(200, 150));
	logged(moved, "under_moved", 5, 5, 10, 10);
	ClipControl *clip = rect<ClipControl>(win, "clip", 150, 10, 40, 40);
	logged(clip, "clipped", 20, 20, 40, 40); // 170..210 by 30..70, clipped at 190 and 50
	// A script's has_point that reaches 20 units left of the rectangle.
	LogControl *scripted = logged(win, "scripted", 250, 10, 20, 20);
	Ref<TestScript> script = memnew(TestScript);
	script->add_method("has_point", [](TestScriptInstance *, const Variant **p_args, int, Variant::CallError &) {
		const Vector2 p = *p_args[0];
		return Variant(p.x >= -20 && p.x < 20 && p.y >= 0 && p.y < 20);
	}, 1, 1);
	scripted->set_script(script.get_ref_ptr());
	const struct {
		int x, y;
		const char *expected; // the press that arrives, or "" for none logged
	} cases[] = {
		{ 15, 15, "a:press 5,5" },
		{ 25, 25, "a:press 15,15" }, // through the ignoring leaf
		{ 49, 49, "a:press 39,39" },
		{ 50, 50, "" }, // one past a's edge: the window itself
		{ 66, 16, "inner:press 1,1" },
		{ 64, 14, "box:press 4,4" },
		{ 124, 124, "under_scale:press 7,7" },
		{ 109, 109, "" },
		{ 210, 160, "under_moved:press 5,5" },
		{ 175, 35, "clipped:press 5,5" },
		{ 195, 55, "" }, // inside "clipped", outside its clipping parent
		{ 235, 15, "scripted:press -15,5" },
		{ 229, 15, "" },
	};
	for (const auto &c : cases) {
		button(c.x, c.y, true);
		button(c.x, c.y, false);
		const Lines got = take();
		if (*c.expected) {
			ASSERT_EQ(got.size(), 2u) << c.x << "," << c.y;
			EXPECT_EQ(got[0], c.expected) << c.x << "," << c.y;
		} else {
			EXPECT_TRUE(got.empty()) << c.x << "," << c.y << ": " << (got.empty() ? "" : got[0]);
		}
	}
}

// Local positions past the int range arrive clamped to it, through each
// path that sets them: the hover, the press, the held motion and the release.
TEST_F(ControlInputTest, LocalPositionsPastTheIntRangeArriveClamped) {
	Node2D *tiny = memnew(Node2D);
	win->add_child(tiny);
	tiny->set_pos(Vector2(100, 100));
	tiny->set_scale(Vector2(1e-9f, 1e-9f));
	logged(tiny, "t", 0, 0, 1e10f, 1e10f); // covers 100..110 on both axes
	motion(105, 105);
	button(105, 105, true);
	motion(50, 50, 0, 0, BUTTON_MASK_LEFT); // held: left of the control
	button(50, 50, false);
	const std::string max = std::to_string(INT32_MAX), min = std::to_string(INT32_MIN);
	EXPECT_EQ(take(), (Lines{ "t:enter", "t:motion " + max + "," + max, "t:press " + max + "," + max,
	                          "t:motion " + min + "," + min, "t:release " + min + "," + min }));
}

TEST_F(ControlInputTest, AClickOutsideClosesNonExclusiveModalsAndReachesTheControlBelow) {
	LogControl *edit = logged(win, "edit", 0, 0, 50, 20);
	edit->set_focus_mode(Control::FOCUS_ALL);
	edit->grab_focus();
	LogControl *popup = logged(win, "popup", 100, 100, 50, 50);
	popup->set_as_toplevel(true);
	LogControl *upper = logged(win, "upper", 200, 100, 50, 50);
	upper->set_as_toplevel(true);
	take();
	popup->show_modal();
	upper->show_modal();
	EXPECT_TRUE(win->window_has_modal_stack());
	upper->set_focus_mode(Control::FOCUS_ALL);
	upper->grab_focus();
	take();
	// The lower popup closes first: the upper one inherits the focus to give
	// back, and gives it when it closes.
	popup->hide();
	EXPECT_FALSE(edit->has_focus());
	button(10, 10, true);
	button(10, 10, false);
	EXPECT_EQ(take(), (Lines{ "upper:modal_close", "upper:focus_exit", "edit:focus_enter", "edit:press 10,10", "edit:release 10,10" }));
	EXPECT_TRUE(edit->has_focus());
	EXPECT_FALSE(upper->is_visible());
	EXPECT_FALSE(win->window_has_modal_stack());

	// An exclusive modal swallows the click and stays.
	popup->show_modal(true);
	take();
	button(10, 10, true);
	EXPECT_EQ(take(), Lines{});
	EXPECT_TRUE(popup->is_visible());
	// ui_cancel does not close an exclusive one either.
	action("ui_cancel");
	EXPECT_TRUE(popup->is_visible());
}

TEST_F(ControlInputTest, UiCancelClosesTheTopModalAndMotionOutsideItIsDropped) {
	logged(win, "below", 0, 0, 50, 50);
	LogControl *popup = logged(win, "popup", 100, 100, 50, 50);
	popup->set_as_toplevel(true);
	popup->show_modal();
	motion(10, 10);
	EXPECT_EQ(take(), Lines{});
	motion(110, 110);
	EXPECT_EQ(take(), (Lines{ "popup:enter", "popup:motion 10,10" }));
	action("ui_cancel");
	EXPECT_EQ(take(), Lines{ "popup:modal_close" });
	EXPECT_FALSE(popup->is_visible());
}

// The "Close" button of a dialog frees the dialog from its own press handler.
TEST_F(ControlInputTest, AHandlerThatFreesItsOwnDialogEndsDispatchSafely) {
	Control *dialog = rect(win, "dialog", 50, 50, 100, 100);
	LogControl *close = logged(dialog, "close", 10, 10, 30, 20);
	close->set_focus_mode(Control::FOCUS_ALL);
	close->set_stop_mouse(false); // would bubble to the dialog
	close->on_press = [dialog](LogControl *) { memdelete(dialog); };
	const uint32_t dialog_id = dialog->get_instance_ID();
	motion(65, 65);
	button(65, 65, true);
	EXPECT_EQ(ObjectDB::get_instance(dialog_id), nullptr);
	button(65, 65, false);
	motion(66, 66);
	EXPECT_EQ(win->get_window_record()->mouse_focus, nullptr);
	EXPECT_EQ(win->get_window_record()->key_focus, nullptr);
	EXPECT_EQ(win->get_window_record()->mouse_over, win);
}

TEST_F(ControlInputTest, AWindowFreedByItsOwnControlStopsDispatch) {
	Control *other = rect(root(), "other", 0, 0, 320, 240);
	LogControl *killer = logged(other, "killer", 0, 0, 10, 10);
	killer->on_press = [other](LogControl *) { memdelete(other); };
	button(5, 5, true);
	button(5, 5, false);
	motion(6, 6);
	EXPECT_EQ(take(), Lines{ "killer:press 5,5" });
}

TEST_F(ControlInputTest, TabOrderWalksTheTreeAndWraps) {
	Control *box = rect(win, "box", 0, 0, 300, 100);
	LogControl *a = logged(box, "a", 0, 0, 10, 10);
	Control *group = rect(box, "group", 0, 0, 100, 100);
	LogControl *b = logged(group, "b", 20, 0, 10, 10);
	LogControl *click_only = logged(group, "click_only", 40, 0, 10, 10);
	LogControl *c = logged(box, "c", 60, 0, 10, 10);
	for (LogControl *x : { a, b, c }) {
		x->set_focus_mode(Control::FOCUS_ALL);
	}
	click_only->set_focus_mode(Control::FOCUS_CLICK);
	EXPECT_EQ(a->find_next_valid_focus(), b);
	EXPECT_EQ(b->find_next_valid_focus(), c);
	EXPECT_EQ(c->find_next_valid_focus(), a);
	EXPECT_EQ(a->find_prev_valid_focus(), c);
	EXPECT_EQ(c->find_prev_valid_focus(), b);

	a->grab_focus();
	action("ui_focus_next");
	EXPECT_TRUE(b->has_focus());
	action("ui_focus_prev");
	EXPECT_TRUE(a->has_focus());
	EXPECT_EQ(take(), (Lines{ "a:focus_enter", "a:key", "a:focus_exit", "b:focus_enter", "b:key", "b:focus_exit", "a:focus_enter" }));

	// A hidden start with nothing focusable around ends instead of walking
	// forever.
	for (LogControl *x : { a, b, c }) {
		x->set_focus_mode(Control::FOCUS_NONE);
	}
	click_only->hide();
	EXPECT_EQ(click_only->find_next_valid_focus(), nullptr);
	EXPECT_EQ(click_only->find_prev_valid_focus(), nullptr);

	// A walk from inside a hidden part answers no hidden control, whatever
	// its focus mode: backwards past the hidden group to c; with the window
	// hidden too, to nothing either way.
	group->set_focus_mode(Control::FOCUS_ALL);
	c->set_focus_mode(Control::FOCUS_ALL);
	group->hide();
	EXPECT_EQ(b->find_prev_valid_focus(), c);
	win->set_focus_mode(Control::FOCUS_ALL);
	win->hide();
	EXPECT_EQ(b->find_next_valid_focus(), nullptr);
	EXPECT_EQ(b->find_prev_valid_focus(), nullptr);
}

TEST_F(ControlInputTest, ArrowsFindTheNearestNeighbourBeyondTheEdge) {
	LogControl *grid[3][3];
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 3; x++) {
			const std::string name = "b" + std::to_string(y) + std::to_string(x);
			grid[y][x] = logged(win, name.c_str(), 10 + x * 40, 10 + y * 40, 30, 30);
			grid[y][x]->set_focus_mode(Control::FOCUS_ALL);
		}
	}
	grid[1][1]->grab_focus();
	const struct {
		const char *action;
		int y, x;
	} steps[] = { { "ui_right", 1, 2 }, { "ui_right", 1, 2 }, { "ui_up", 0, 2 }, { "ui_left", 0, 1 }, { "ui_down", 1, 1 }, { "ui_down", 2, 1 } };
	for (const auto &s : steps) {
		action(s.action);
		EXPECT_TRUE(grid[s.y][s.x]->has_focus()) << s.action << " " << s.y << s.x;
	}
	// Explicit neighbours: a hidden one hands over to its own neighbour.
	grid[2][1]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../b00"));
	grid[0][0]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../b22"));
	grid[0][0]->hide();
	EXPECT_EQ(grid[2][1]->_get_focus_neighbour(MARGIN_RIGHT), grid[2][2]);
	// A cycle of hidden neighbours ends.
	grid[2][2]->hide();
	grid[2][2]->set_focus_neighbour(MARGIN_RIGHT, NodePath("../b00"));
	EXPECT_EQ(grid[2][1]->_get_focus_neighbour(MARGIN_RIGHT), nullptr);
	ErrorCapture errors;
	grid[2][1]->set_focus_neighbour(Margin(4), NodePath("x"));
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(ControlInputTest, AcceptedKeysStopAndTheFocusLeavesWithoutExitWhenHidden) {
	LogControl *a = logged(win, "a", 0, 0, 10, 10);
	LogControl *b = logged(win, "b", 20, 0, 10, 10);
	a->set_focus_mode(Control::FOCUS_ALL);
	b->set_focus_mode(Control::FOCUS_ALL);
	a->grab_focus();
	a->accept_keys = true;
	take();
	action("ui_focus_next");
	EXPECT_TRUE(a->has_focus());
	a->hide();
	EXPECT_EQ(a->get_focus_owner(), nullptr);
	EXPECT_EQ(take(), Lines{ "a:key" });
}

// A FOCUS_EXIT handler that grabs the focus itself, or frees the control that
// was taking it, leaves exactly one owner or none, never a dangling one.
TEST_F(ControlInputTest, FocusExitHandlersThatGrabOrFreeLeaveOneOwner) {
	LogControl *a = logged(win, "a", 0, 0, 10, 10);
	LogControl *b = logged(win, "b", 20, 0, 10, 10);
	LogControl *c = logged(win, "c", 40, 0, 10, 10);
	for (LogControl *x : { a, b, c }) {
		x->set_focus_mode(Control::FOCUS_ALL);
	}
	a->grab_focus();
	a->on_focus_exit = [c](LogControl *) { c->grab_focus(); };
	b->grab_focus();
	EXPECT_TRUE(c->has_focus());
	EXPECT_FALSE(b->has_focus());
	a->on_focus_exit = nullptr;

	c->on_focus_exit = [b](LogControl *) { memdelete(b); };
	b->grab_focus();
	EXPECT_EQ(win->get_window_record()->key_focus, nullptr);
}

TEST_F(ControlInputTest, ADragOfElevenUnitsDropsOnTheControlUnderThePointer) {
	LogControl *source = logged(win, "source", 0, 0, 50, 50);
	LogControl *target = logged(win, "target", 100, 0, 50, 50);
	source->drag = "gem";
	button(10, 10, true);
	motion(20, 10, 10, 0, BUTTON_MASK_LEFT); // 10 units: no drag yet
	EXPECT_EQ(take(), (Lines{ "source:press 10,10", "source:enter", "source:motion 20,10" }));
	motion(21, 10, 1, 0, BUTTON_MASK_LEFT);
	motion(110, 10, 89, 0, BUTTON_MASK_LEFT);
	button(110, 10, false);
	EXPECT_EQ(take(), (Lines{ "source:get_drag_data 10,10", "source:motion 21,10", "source:exit", "target:enter", "target:motion 10,10", "target:drop_data gem at 10,10" }));
	// A nil answer is asked once per press.
	source->drag = Variant();
	button(10, 10, true);
	motion(30, 10, 20, 0, BUTTON_MASK_LEFT);
	motion(40, 10, 10, 0, BUTTON_MASK_LEFT);
	button(40, 10, false);
	int asked = 0;
	for (const std::string &l : take()) {
		asked += l.find("get_drag_data") != std::string::npos;
	}
	EXPECT_EQ(asked, 1);
	(void)target;
}

TEST_F(ControlInputTest, ForceDragWithAPreviewThatFollowsAndIsFreedOnRelease) {
	LogControl *target = logged(win, "target", 100, 0, 50, 50);
	Control *preview = memnew(Control);
	preview->set_size(Size2(5, 5));
	{
		ErrorCapture errors;
		target->force_drag(Variant(), nullptr);
		EXPECT_EQ(errors.count(), 1u);
	}
	target->force_drag("ore", preview);
	const uint32_t preview_id = preview->get_instance_ID();
	motion(120, 20, 1, 1, BUTTON_MASK_LEFT);
	EXPECT_EQ(preview->get_pos(), Point2(120, 20));
	button(120, 20, false);
	frame();
	EXPECT_EQ(ObjectDB::get_instance(preview_id), nullptr);
	EXPECT_EQ(take(), (Lines{ "target:enter", "target:motion 20,20", "target:drop_data ore at 20,20" }));
}

TEST_F(ControlInputTest, TheTooltipShowsBesideThePointerAndStaysInTheViewport) {
	LogControl *c = logged(win, "c", 0, 0, 320, 240);
	c->set_tooltip("Save");
	motion(30, 40);
	const Control::Window *w = win->get_window_record();
	ASSERT_EQ(w->tooltip_control, c);
	win->call("_window_show_tooltip");
	Control *panel = ObjectDB::get_instance(w->tooltip_panel)->cast_to<Control>();
	ASSERT_TRUE(panel);
	EXPECT_TRUE(panel->is_visible());
	EXPECT_EQ(panel->get_pos(), Point2(40, 50));
	motion(31, 40);
	EXPECT_FALSE(panel->is_visible());
	motion(318, 238);
	win->call("_window_show_tooltip");
	EXPECT_EQ(panel->get_pos().x + panel->get_size().x, 320);
	// Freeing the tooltip's own children leaves the window working.
	memdelete(ObjectDB::get_instance(w->tooltip_timer));
	memdelete(panel);
	motion(10, 10);
	win->call("_window_show_tooltip");
}

// The window's own callbacks, called on a control that is no window (one
// outside any tree, one inside a window): nothing happens to it or to the
// window, whose focus stays where it was and whose children stay the same.
TEST_F(ControlInputTest, WindowOnlyMethodsAreSafeOnAnyControl) {
	LogControl *focused = logged(win, "focused", 10, 10, 20, 20);
	focused->set_focus_mode(Control::FOCUS_ALL);
	focused->grab_focus();
	take();
	const int children = win->get_child_count();
	Control *loose = memnew(Control);
	Control *child = rect(win, "child", 0, 0, 5, 5);
	ErrorCapture errors;
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	for (Control *c : { loose, child }) {
		c->call("_window_show_tooltip");
		c->call("_cancel_tooltip");
		c->call("_cancel_input_ID", 3);
		c->call("_window_remove_focus");
		c->call("_input_text", "x");
		c->call("_gui_input", ev);
		EXPECT_EQ(c->get_window_record(), nullptr);
	}
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_TRUE(focused->has_focus());
	EXPECT_EQ(win->get_focus_owner(), focused);
	EXPECT_EQ(win->get_child_count(), children + 1); // the child, no tooltip
	EXPECT_TRUE(take().empty());
	memdelete(loose);
}

} // namespace
