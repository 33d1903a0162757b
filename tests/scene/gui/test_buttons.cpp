// Buttons through a running tree's GUI dispatch: the press cycle and its
// signals per route, radio groups, handlers that free or disable the emitter,
// and the push button's size and look.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/button.h"
#include "scene/gui/button_array.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/spin_box.h"
#include <cmath>
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/tool_button.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/signal_log.h"
#include "tests/support/core_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture for the button tests: a 320x240 parent control at the origin, so that coordinates given
// to button() and motion() equal positions inside it, and one SignalLog that records every watched
// emission in order. A test builds controls with make(), sends input, then compares take(), which
// also empties the log for the next step.
class ButtonTest : public GuiTest {
protected:
	// Created in SetUp and deleted by hand in TearDown, since it is a plain Object outside the
	// tree.
	SignalLog *log = nullptr;
	Control *win = nullptr;

	void SetUp() override {
		// The base fixture comes first, because root() is needed further down to place the parent
		// control.
		GuiTest::SetUp();
		// The real default theme: controls read their looks under their own
		// class names.
		make_default_theme();
		// The input map is a singleton that outlives a single test, so the action is added just
		// when it is not there yet.
		if (!InputMap::get_singleton()->has_action("ui_accept")) {
			InputMap::get_singleton()->add_action("ui_accept");
		}
		log = memnew(SignalLog);
		win = rect(root(), "win", 0, 0, 320, 240);
	}
	void TearDown() override {
		// The log goes last. Controls are connected to it, so a signal emitted while the base
		// fixture tears down still finds a living target.
		clear_default_theme();
		GuiTest::TearDown();
		memdelete(log);
	}
	// Builds a control through rect() and watches its three press signals under its own name as
	// the tag, so a press of "b" reads "b:pressed()". Buttons made with rect() directly leave no
	// lines in the log.
	template <class T = Button>
	T *make(Node *p_parent, const char *p_name, float x, float y, float w = 50, float h = 20) {
		T *b = rect<T>(p_parent, p_name, x, y, w, h);
		log->watch(b, "pressed", 0, p_name);
		log->watch(b, "released", 0, p_name);
		// The count must match the arguments the signal carries, as it picks the _sig method:
		// "toggled" passes its new state, the other two pass nothing.
		log->watch(b, "toggled", 1, p_name);
		return b;
	}
	// Sends the action event itself rather than a key, so no key has to be bound to "ui_accept".
	// Callers focus the button first.
	void accept(bool p_pressed, bool p_echo = false) {
		InputEvent ev;
		ev.type = InputEvent::ACTION;
		ev.set_as_action("ui_accept", p_pressed);
		(void)p_echo;
		tree->input_event(ev);
	}
	// Sends a raw Enter key. It counts as "ui_accept" only while the input map binds that key to
	// the action, which the press cycle test arranges.
	void accept_key(bool p_pressed, bool p_echo) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = KEY_ENTER;
		ev.key.pressed = p_pressed;
		ev.key.echo = p_echo;
		tree->input_event(ev);
	}
};

// One input script per row: d = left down, u = left up, m = move, each at the
// point that follows ('i' inside the button, 'o' outside it); A / a = an
// "ui_accept" action pressed / released; E = an echoed "ui_accept" key.
struct PressCase {
	const char *name;
	// Passed to the button before the script runs, like click_on_press below.
	bool toggle_mode;
	bool click_on_press;
	const char *script;
	// The complete log in emission order. A signal missing here must not have been emitted: for
	// example, no "released" follows a press that ends outside the button.
	Lines expected;
	// The latched state after the script. It can be true only for toggle buttons; "di ui" latches
	// one and a second "di ui" unlatches it.
	bool pressed_after;
};

// Runs each script on a fresh button and compares the whole log, so that extra, missing and
// reordered signals all fail. Overlapping routes count as one press: "di A a ui" and "A di ui a"
// each give a single "pressed".
TEST_F(ButtonTest, PressCycleSignalsPerRoute) {
	// Binds Enter to the action, so that the echoed key of an 'E' step really is a "ui_accept"
	// event. Without the binding the "echo ignored" row would pass for the wrong reason.
	InputMap::get_singleton()->action_add_event("ui_accept", [] {
		InputEvent k;
		k.type = InputEvent::KEY;
		k.key.scancode = KEY_ENTER;
		return k;
	}());
	const PressCase cases[] = {
		{ "click on release", false, false, "di ui", { "b:pressed()" }, false },
		{ "released outside", false, false, "di mo uo", {}, false },
		{ "out and back in", false, false, "di mo mi ui", { "b:pressed()" }, false },
		{ "press mode", false, true, "di ui", { "b:pressed()", "b:released()" }, false },
		{ "press mode, up outside", false, true, "di mo uo", { "b:pressed()" }, false },
		{ "toggle", true, false, "di ui", { "b:pressed()", "b:toggled(True)" }, true },
		{ "toggle twice", true, false, "di ui di ui", { "b:pressed()", "b:toggled(True)", "b:pressed()", "b:toggled(False)" }, false },
		{ "toggle press mode", true, true, "di ui", { "b:pressed()", "b:toggled(True)" }, true },
		{ "accept", false, false, "A a", { "b:pressed()" }, false },
		{ "two accepts held", false, false, "A A a a", { "b:pressed()" }, false },
		{ "echo ignored", false, false, "A E a", { "b:pressed()" }, false },
		{ "accept toggles", true, false, "A a", { "b:pressed()", "b:toggled(True)" }, true },
		{ "accept during mouse press", false, false, "di A a ui", { "b:pressed()" }, false },
		{ "mouse during accept", false, false, "A di ui a", { "b:pressed()" }, false },
		{ "accept ignores press mode", false, true, "A a", { "b:pressed()" }, false },
	};
	for (const PressCase &c : cases) {
		SCOPED_TRACE(c.name);
		Button *b = make(win, "b", 10, 10);
		b->set_toggle_mode(c.toggle_mode);
		b->set_click_on_press(c.click_on_press);
		// The accept steps go to the focused control, so even scripts that begin with 'A' need the
		// focus here.
		b->grab_focus();
		// A mouse step is two characters long, so its case moves p once more to skip the point
		// letter. Blanks match no case and are passed over.
		for (const char *p = c.script; *p; p++) {
			// The button covers x 10 to 60, so 20 lies inside and 200 outside, while y stays at
			// 15. For accept steps the value is computed but not used.
			const int x = p[1] == 'o' ? 200 : 20;
			switch (*p) {
				case 'd': button(x, 15, true); p++; break;
				case 'u': button(x, 15, false); p++; break;
				// The left button mask marks the motion as a drag with the button still held.
				case 'm': motion(x, 15, 0, 0, BUTTON_MASK_LEFT); p++; break;
				case 'A': accept(true); break;
				case 'a': accept(false); break;
				case 'E': accept_key(true, true); break;
			}
		}
		EXPECT_EQ(log->take(), c.expected);
		EXPECT_EQ(b->is_pressed(), c.pressed_after);
		// Every script lets go of all that it pressed, so no route may leave the press open.
		EXPECT_FALSE(b->is_pressing());
		// Frees the button so that the next row's button, placed at the same spot, gets the input
		// alone.
		memdelete(b);
	}
}

// Walks one button through its looks: hover, held, dragged off, latched, latched and held,
// disabled. While the button is held, the look previews the state a release at that point would
// give.
TEST_F(ButtonTest, DrawModeFollowsPressHoverAndToggle) {
	Button *b = make(win, "b", 10, 10);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	motion(20, 15);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER);
	button(20, 15, true);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	// Dragging off the held button shows it normal again, as a release out here would not click
	// it.
	motion(200, 15, 0, 0, BUTTON_MASK_LEFT);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	button(200, 15, false);
	b->set_toggle_mode(true);
	b->set_pressed(true);
	motion(20, 15);
	// The latched look wins over hover, although the pointer is on the button.
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	button(20, 15, true); // latched and held over it: the look after release
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	// Off the button a release changes nothing, so the latched look comes back.
	motion(200, 15, 0, 0, BUTTON_MASK_LEFT);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	button(200, 15, false);
	// Both mouse presses were released outside, so they leave no line either.
	EXPECT_EQ(log->take(), Lines{}); // set_pressed emits nothing
	b->set_disabled(true);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_DISABLED);
	// Disabling also takes away the ability to hold focus, and enabling sets it back to FOCUS_ALL.
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_NONE);
	b->set_disabled(false);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_ALL);
}

// Two ways to lose a press before its release: the button is hidden under the mouse, or the focus
// moves away during an accept. In both cases the late release must not click.
TEST_F(ButtonTest, HidingResetsThePressAndFocusLossEndsAnAcceptPress) {
	Button *b = make(win, "b", 10, 10);
	button(20, 15, true);
	b->hide();
	// The button is visible again before the release, so only the reset done on hiding can explain
	// the empty log.
	b->show();
	button(20, 15, false);
	EXPECT_EQ(log->take(), Lines{});

	Button *other = make(win, "other", 100, 10);
	b->grab_focus();
	accept(true);
	EXPECT_TRUE(b->is_pressing());
	// Moving the focus ends the press at once. The accept release that follows arrives while
	// "other" has the focus, and since "other" saw no press it stays silent too.
	other->grab_focus();
	EXPECT_FALSE(b->is_pressing());
	accept(false);
	EXPECT_EQ(log->take(), Lines{});
}

// A "pressed" handler that frees the dialog holding the button: nothing of
// the button may be touched after the emission (ASan watches).
class Freer : public Object {
	OV_CLASS(Freer, Object);

public:
	// Set by the test before each press. After _free_it it points to freed memory until the next
	// assignment.
	Node *victim = nullptr;
	// Deletes the node together with its children, so the emitting button dies while its own
	// emission is still running.
	void _free_it() { memdelete(victim); }
	// The button arrives as a bound argument. The cast result is used without a check, so the
	// argument must be a BaseButton.
	void _disable(Object *p_button) { p_button->cast_to<BaseButton>()->set_disabled(true); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_free_it"), &Freer::_free_it);
		ObjectTypeDB::bind_method(_MD("_disable"), &Freer::_disable);
	}
};

// Repeats the free on six routes, because each one emits "pressed" from its own place and may do
// more work afterwards, such as emitting "toggled" or clearing the press.
TEST_F(ButtonTest, AHandlerMayFreeAnAncestorOfTheButtonOnEveryRoute) {
	const struct {
		bool toggle;
		bool on_press;
		bool by_accept;
	} routes[] = { { false, false, false }, { false, true, false }, { true, false, false }, { true, true, false }, { false, false, true }, { true, false, true } };
	Freer *freer = memnew(Freer);
	// Taken before any dialog exists; a route that really freed its dialog brings the count back
	// to this number.
	const int children = win->get_child_count();
	for (const auto &r : routes) {
		Control *dialog = rect(win, "dialog", 0, 0, 200, 100);
		// Made with rect() rather than make(), so the freeing handler is the only one this test
		// connects.
		Button *b = rect<Button>(dialog, "b", 10, 10, 50, 20);
		b->set_toggle_mode(r.toggle);
		b->set_click_on_press(r.on_press);
		freer->victim = dialog;
		b->connect("pressed", freer, "_free_it");
		if (r.by_accept) {
			b->grab_focus();
			accept(true);
			accept(false);
		} else {
			button(20, 15, true);
			// In press mode the dialog is already gone by now, so this release arrives with no
			// button left to take it.
			button(20, 15, false);
		}
		EXPECT_EQ(win->get_child_count(), children);
		// Runs the calls that were queued during the route while their possible targets are
		// already freed, which would expose a deferred call that still uses them.
		MessageQueue::get_singleton()->flush();
	}
	// The connected buttons were freed with their dialogs, so no connection to this object remains
	// in use.
	memdelete(freer);
}

// The handler disables the button in the middle of its own press. The press must end there, and
// the button must work again once it is enabled.
TEST_F(ButtonTest, DisablingInThePressedHandlerEndsThePress) {
	Freer *freer = memnew(Freer);
	Button *b = make(win, "b", 10, 10);
	b->set_click_on_press(true);
	Vector<Variant> binds;
	// The button is bound as an Object variant, which becomes the parameter of _disable, as
	// "pressed" has no argument of its own.
	binds.push_back(Variant(static_cast<Object *>(b)));
	b->connect("pressed", freer, "_disable", binds);
	button(20, 15, true);
	// No release has been sent yet, so the disabling alone ended the press.
	EXPECT_FALSE(b->is_pressing());
	b->set_disabled(false);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	// Disconnecting comes before the delete, because the accept below emits "pressed" again and
	// would otherwise call into a freed object.
	b->disconnect("pressed", freer, "_disable");
	memdelete(freer);
	b->grab_focus();
	accept(true);
	accept(false);
	// One line from the mouse press and one from the accept. No "released" appears although the
	// button is in press mode, as the disabling cut that press short.
	EXPECT_EQ(log->take(), (Lines{ "b:pressed()", "b:pressed()" }));
}

// Checks that a group joins buttons at any control depth, keeps one of them pressed, and drops a
// member that leaves the tree. The buttons lie side by side: x from 10 to 60, y from 70 to 120 and
// z from 130 to 180.
TEST_F(ButtonTest, ARadioGroupKeepsExactlyTheClickedMemberPressed) {
	ButtonGroup *group = rect<ButtonGroup>(win, "group", 0, 0, 320, 240);
	Control *box = rect(group, "box", 0, 0, 320, 100);
	Button *x = make(box, "x", 10, 10);
	Button *y = make(box, "y", 70, 10);
	Button *z = make(group, "z", 130, 10);
	// Nobody set these modes here: joining the group turned on both toggling and press mode.
	EXPECT_TRUE(x->is_toggle_mode());
	EXPECT_TRUE(z->get_click_on_press());
	// In a group that is in the tree, -1 means that no member is pressed.
	EXPECT_EQ(group->get_pressed_button_index(), -1);
	button(80, 15, true);
	button(80, 15, false);
	// As with any toggle button in press mode, the press gives both signals and the release adds
	// none.
	EXPECT_EQ(log->take(), (Lines{ "y:pressed()", "y:toggled(True)" }));
	button(140, 15, true);
	button(140, 15, false);
	// Member y is released by the group without a "toggled" line of its own, so a listener learns
	// of the change only from the newly pressed member.
	EXPECT_EQ(log->take(), (Lines{ "z:pressed()", "z:toggled(True)" }));
	EXPECT_FALSE(y->is_pressed());
	EXPECT_EQ(group->get_pressed_button(), z);
	// The index counts in tree order, with x at 0 and y at 1 inside the box and z at 2.
	EXPECT_EQ(group->get_pressed_button_index(), 2);
	// The pressed member stays pressed and still reports true.
	button(140, 15, true);
	button(140, 15, false);
	EXPECT_EQ(log->take(), (Lines{ "z:pressed()", "z:toggled(True)" }));
	EXPECT_TRUE(z->is_pressed());
	const Array list = group->call("get_button_list");
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ((Object *)list[0], x);
	EXPECT_EQ((Object *)list[2], z);
	// A button outside the group releases every member.
	Button *outsider = make(win, "outsider", 200, 200);
	group->set_pressed_button(outsider);
	// The outsider does not become the group's pressed button: the lookup considers members only.
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	{
		ErrorCapture errors;
		// A null button is refused with one error and is not a way to clear the group.
		group->set_pressed_button(nullptr);
		EXPECT_EQ(errors.count(), 1);
	}
	// Leaving the tree leaves the group.
	z->get_parent()->remove_child(z);
	EXPECT_EQ(z->get_button_group(), nullptr);
	// The new parent lies outside the group, so coming back into the tree joins nothing.
	win->add_child(z);
	EXPECT_EQ(z->get_button_group(), nullptr);
	{
		ButtonGroup outside;
		ErrorCapture errors;
		// Outside a tree the lookup reports an error and gives 0, not the -1 of a group with
		// nothing pressed.
		EXPECT_EQ(outside.get_pressed_button_index(), 0);
		EXPECT_EQ(errors.count(), 1);
	}
}

// Builds the minimum size up piece by piece: style margins, then text, then icon. Expected values
// come from the theme in use, so the test does not depend on one font.
TEST_F(ButtonTest, MinimumSizeFitsTextIconAndStyle) {
	Button *b = rect<Button>(win, "b", 0, 0, 10, 10);
	Ref<StyleBox> normal = b->get_stylebox("normal");
	Ref<Font> font = b->get_font("font");
	const Size2 smin = normal->get_minimum_size();
	// Without text the width adds nothing, but one line of font height is still reserved.
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(0, font->get_height()));
	b->set_text("Play");
	const Size2 text = font->get_string_size("Play");
	EXPECT_EQ(b->get_minimum_size(), smin + text);
	b->set_clip_text(true);
	// Clipped text gives up its width only; its height still counts.
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(0, text.y));
	b->set_clip_text(false);
	Ref<ImageTexture> icon = memnew(ImageTexture);
	Image img(12, 30, false, Image::FORMAT_RGBA);
	icon->create_from_image(img);
	b->set_icon(icon);
	// Widths add up, with the separation between icon and text, while the height is that of the
	// taller part, here the 30 pixel icon.
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(text.x + 12 + b->get_constant("hseparation"), 30));
	b->set_text("");
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(12, 30)); // no separation without text
}

} // namespace

namespace {

// Compares a check box standing alone with one below a group, then clicks the first. The group
// covers y 0 to 50, clear of the click at y 110.
TEST_F(ButtonTest, CheckButtonsAreLeftAlignedTogglesAndRadiosInsideGroups) {
	CheckBox *alone = make<CheckBox>(win, "alone", 10, 100);
	EXPECT_TRUE(alone->is_toggle_mode());
	EXPECT_EQ(alone->get_text_align(), Button::ALIGN_LEFT);
	EXPECT_FALSE(alone->is_radio());
	ButtonGroup *group = rect<ButtonGroup>(win, "group", 0, 0, 100, 50);
	// A plain Node between group and check box separates the two lookups: the radio look finds the
	// group through it, joining does not.
	Node *plain = memnew(Node);
	group->add_child(plain);
	CheckBox *below = memnew(CheckBox);
	plain->add_child(below);
	EXPECT_TRUE(below->is_radio());
	EXPECT_EQ(below->get_button_group(), nullptr); // joining walks canvas items only
	// Built on the stack and never put in a tree, so these checks see just what the constructors
	// set.
	CheckButton cb;
	EXPECT_TRUE(cb.is_toggle_mode());
	ToolButton tb;
	EXPECT_TRUE(tb.is_flat());
	button(20, 110, true);
	button(20, 110, false);
	EXPECT_TRUE(alone->is_pressed());
	frame();
}

struct MaskCase {
	// In the button's own coordinates, before the scale is taken out.
	Point2 point;
	bool inside;
};

// The click mask decides which points hit, after the point is divided by the scale. With a fully
// set 4x4 mask at scale 2, x 7.9 becomes 3.95 and falls in cell 3, while 8 becomes 4, one past the
// last cell.
TEST_F(ButtonTest, TextureButtonMasksScaleAndSize) {
	TextureButton *t = make<TextureButton>(win, "t", 0, 0, 100, 100);
	// With neither texture nor mask there is nothing to measure.
	EXPECT_EQ(t->get_minimum_size(), Size2());
	Ref<BitMap> mask = memnew(BitMap);
	mask->create(Size2(4, 4));
	mask->set_bit_rect(Rect2(0, 0, 4, 4), true);
	t->set_click_mask(mask);
	t->set_scale(Size2(2, 2));
	// Without textures the mask gives the size: 4 cells times scale 2.
	EXPECT_EQ(t->get_minimum_size(), Size2(8, 8));
	// The edge rows follow from the division: -0.5 becomes -0.25 and truncates to cell 0, -2
	// becomes -1 and misses. The huge value must miss without overflowing the conversion to int.
	const MaskCase cases[] = {
		{ Point2(7.9, 7.9), true },
		{ Point2(8, 0), false },
		{ Point2(-0.5, 0), true }, // truncated toward zero
		{ Point2(-2, 0), false },
		{ Point2(1e30, 1e30), false },
		{ Point2(NAN, 0), true }, // NaN truncates to 0
	};
	for (const MaskCase &c : cases) {
		EXPECT_EQ(t->has_point(c.point), c.inside) << c.point.x;
	}
	// A zero, negative or NaN scale has no usable inverse, so no point hits, not even one well
	// inside the mask.
	for (const Size2 &bad : { Size2(0, 1), Size2(-1, 1), Size2(NAN, 1) }) {
		t->set_scale(bad);
		EXPECT_FALSE(t->has_point(Point2(1, 1)));
	}
	t->set_scale(Size2(2, 2));
	Ref<ImageTexture> pressed = memnew(ImageTexture);
	pressed->create_from_image(Image(16, 8, false, Image::FORMAT_RGBA));
	t->set_pressed_texture(pressed);
	// Once there is a texture it decides the size instead of the mask: 16x8 at scale 2.
	EXPECT_EQ(t->get_minimum_size(), Size2(32, 16));
	// The point (2, 2) maps to mask cell (1, 1), which is set.
	button(2, 2, true);
	button(2, 2, false);
	EXPECT_EQ(log->take(), Lines{ "t:pressed()" });
	frame();
}

} // namespace

namespace {

// Covers selection by arrows and clicks, the stored property form, and what happens to the
// selection when buttons go away.
TEST_F(ButtonTest, ButtonArraysSelectByClickAndArrowsAndStoreTheirButtons) {
	HButtonArray *arr = rect<HButtonArray>(win, "arr", 0, 0, 300, 30);
	log->watch(arr, "button_selected", 1, "arr");
	EXPECT_EQ(arr->get_minimum_size(), Size2());
	EXPECT_EQ(arr->get_selected(), -1);
	arr->add_button("One");
	arr->add_button("Two");
	arr->add_button("Three");
	// The first button added becomes selected without a signal: the log checked below holds only
	// the move to 1.
	EXPECT_EQ(arr->get_selected(), 0);
	log->watch(arr, "mouse_sub_enter", 0, "arr"); // exists once ready
	// Starts the row at the left edge, so that x 2 falls on the first button.
	arr->set_align(ButtonArray::ALIGN_BEGIN);
	// Draws the array so that the offsets used by the hit tests exist.
	frame();
	arr->grab_focus();
	action("ui_left"); // nothing before the first
	action("ui_right");
	action("ui_down"); // the other axis
	EXPECT_EQ(log->take(), Lines{ "arr:button_selected(1)" });

	// Hit tests read the offsets of the last draw.
	const int first_len = control_float_to_int(arr->get_font("font")->get_string_size("One").x + arr->get_stylebox("normal")->get_minimum_size().x);
	motion(2, 10);
	button(2, 10, true);
	button(2, 10, false);
	button(first_len + 1, 10, true, BUTTON_RIGHT);
	// The left click selects button 0; the right press beyond it neither selects nor logs.
	EXPECT_EQ(log->take(), (Lines{ "arr:mouse_sub_enter()", "arr:button_selected(0)" }));

	// Stored form: count, per-button entries, then the selection.
	List<PropertyInfo> props;
	arr->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const String n = E->get().name;
		if (n.begins_with("button/")) {
			names.push_back(n.utf8().get_data());
		}
	}
	// The order matters on loading: the count creates the entries before they are filled, and the
	// selection comes when its button exists.
	EXPECT_EQ(names, (std::vector<std::string>{ "button/count", "button/min_button_size", "button/align", "button/0/text", "button/0/icon", "button/1/text", "button/1/icon", "button/2/text", "button/2/icon", "button/selected" }));
	arr->set_selected(2);
	arr->set("button/count", 1);
	// Shrinking to one button drops the selected index 2, and the selection ends on the remaining
	// button.
	EXPECT_EQ(arr->get_selected(), 0);
	EXPECT_EQ(arr->get("button/0/text"), Variant("One"));
	{
		// An index past the end, a negative count and a count of 1073741824 are each refused with
		// one error, leaving the button and the selection as they were.
		ErrorCapture errors;
		bool valid = true;
		arr->set("button/5/text", "x", &valid);
		arr->set("button/count", -1);
		arr->set("button/count", 1 << 30);
		EXPECT_EQ(arr->get_button_count(), 1);
		EXPECT_EQ(arr->get_selected(), 0);
		EXPECT_EQ(errors.count(), 3u);
	}
	arr->set("button/min_button_size", NAN);
	// NaN is stored as -1, so that no layout computes with it.
	EXPECT_EQ(double(arr->get("button/min_button_size")), -1.0);
	arr->set("button/min_button_size", 1e300);
	// Lays out with the enormous minimum size, which has to get through the conversion to int.
	frame();
	arr->erase_button(0);
	// Erasing the last button leaves nothing to select.
	EXPECT_EQ(arr->get_selected(), -1);
}

// The title band lies above the dialog's own rectangle, at negative local y, so has_point() must
// accept more than the rectangle. The drag is tested through that band.
TEST_F(ButtonTest, WindowDialogsDragByTheTitleAndCloseByTheirButton) {
	WindowDialog *d = memnew(WindowDialog);
	win->add_child(d);
	log->watch(d, "popup_hide", 0, "d");
	d->set_title("Options");
	d->popup_centered(Size2(100, 80));
	const Point2 at = d->get_pos();
	EXPECT_TRUE(d->has_point(Point2(5, -1)));
	EXPECT_FALSE(d->has_point(Point2(5, -19)));
	// A press in the title band (away from the close button) drags.
	button(at.x + 5, at.y - 1, true);
	EXPECT_TRUE(d->is_dragging());
	// The motion would put the dialog at y = at.y + (-at.y - 499) = -499, which is clamped to 0,
	// while x moves by the full 20.
	motion(at.x + 25, at.y - 500, 20, -at.y - 499, BUTTON_MASK_LEFT);
	EXPECT_EQ(d->get_pos(), Point2(at.x + 20, 0)); // not above the top
	button(at.x + 25, 0, false);
	EXPECT_FALSE(d->is_dragging());
	ASSERT_TRUE(d->get_close_button());
	// Emits the close button's signal directly, so its position does not matter here.
	d->get_close_button()->emit_signal("pressed");
	EXPECT_FALSE(d->is_visible());
	EXPECT_EQ(log->take(), Lines{ "d:popup_hide()" });
	PopupDialog *pd = memnew(PopupDialog);
	win->add_child(pd);
	pd->popup_centered(Size2(50, 50));
	frame();
}

} // namespace

namespace {

// Writes the hook calls into the same list as the signals, so that one log shows the order of
// hooks and signals.
class LogAccept : public ConfirmationDialog {
	OV_CLASS(LogAccept, ConfirmationDialog);

public:
	// Borrowed from the SignalLog. It must be set before the dialog is accepted or cancelled, as
	// the hooks use it unchecked.
	std::vector<std::string> *log = nullptr;

protected:
	void ok_pressed() override { log->push_back("ok_pressed"); }
	void cancel_pressed() override { log->push_back("cancel_pressed"); }
};

// Lists the children of the row holding the OK button from left to right, with "_" for a child
// that is not a button, such as a spacer.
std::vector<std::string> row_texts(AcceptDialog *p_dialog) {
	std::vector<std::string> texts;
	Node *row = p_dialog->get_ok()->get_parent();
	for (int i = 0; i < row->get_child_count(); i++) {
		Button *b = row->get_child(i)->cast_to<Button>();
		texts.push_back(b ? b->get_text().utf8().get_data() : "_");
	}
	return texts;
}

// Checks the button row first, then each way to close the dialog: accept, custom action, cancel
// button and the "ui_cancel" action.
TEST_F(ButtonTest, AcceptDialogsAcceptCancelAndOrderTheirButtons) {
	LogAccept *d = memnew(LogAccept);
	d->log = &log->lines;
	win->add_child(d);
	log->watch(d, "confirmed", 0, "d");
	log->watch(d, "popup_hide", 0, "d");
	log->watch(d, "custom_action", 1, "d");
	EXPECT_EQ(d->get_title(), "Please Confirm...");
	EXPECT_EQ(row_texts(d), (std::vector<std::string>{ "_", "Cancel", "_", "OK", "_" }));
	// Adding on the right appends the button and a spacer behind it, so the row keeps a spacer at
	// both ends.
	d->add_button("Apply", true, "apply");
	EXPECT_EQ(row_texts(d), (std::vector<std::string>{ "_", "Cancel", "_", "OK", "_", "Apply", "_" }));
	// The swap is static and shared by all dialogs, so it is set back right after the one call
	// that needs it; otherwise it would leak into later tests.
	AcceptDialog::set_swap_ok_cancel(true);
	d->add_cancel("Discard");
	AcceptDialog::set_swap_ok_cancel(false);
	EXPECT_EQ(row_texts(d).size(), 9u);
	// With the swap on, the new cancel button lands at the right end, between spacers 6 and 8.
	EXPECT_EQ(row_texts(d)[7], "Discard");

	d->popup_centered(Size2(300, 200));
	EXPECT_TRUE(d->get_ok()->has_focus());
	// The label keeps 8 pixels free at the left, top and right (300 - 16 = 284), and its bottom at
	// 158 leaves 42 for the button row.
	EXPECT_EQ(d->get_label()->get_rect(), Rect2(8, 8, 284, 150));
	accept(true);
	accept(false);
	// On accepting, the dialog hides first, then the hook runs, and "confirmed" comes last.
	EXPECT_EQ(log->take(), (Lines{ "d:popup_hide()", "ok_pressed", "d:confirmed()" }));
	d->set_hide_on_ok(false);
	d->popup_centered(Size2(300, 200));
	d->get_ok()->emit_signal("pressed");
	EXPECT_TRUE(d->is_visible());
	// Empties the log, so the comparison further down starts with the custom action.
	log->take();
	Button *apply = nullptr;
	for (int i = 0; i < d->get_ok()->get_parent()->get_child_count(); i++) {
		Button *b = d->get_ok()->get_parent()->get_child(i)->cast_to<Button>();
		if (b && b->get_text() == "Apply") {
			apply = b;
		}
	}
	ASSERT_TRUE(apply);
	apply->emit_signal("pressed");
	EXPECT_TRUE(d->is_visible());
	d->get_cancel()->emit_signal("pressed");
	d->popup_centered(Size2(300, 200));
	action("ui_cancel");
	// Cancelling runs the hook before hiding, the reverse of accepting. The button and the
	// "ui_cancel" action give the same two lines, and the custom action leaves the dialog open.
	EXPECT_EQ(log->take(), (Lines{ "d:custom_action(apply)", "cancel_pressed", "d:popup_hide()", "cancel_pressed", "d:popup_hide()" }));
	{
		ErrorCapture errors;
		// A control that is not a child of the dialog is refused, as is a null line edit below,
		// with one error each.
		d->set_child_rect(rect(win, "elsewhere", 0, 0, 1, 1));
		d->register_text_enter(nullptr);
		EXPECT_EQ(errors.count(), 2u);
	}
}

// An ok_pressed override that frees the dialog's parent: "confirmed" must
// not be emitted from freed memory (ASan watches).
class FreeingAccept : public AcceptDialog {
	OV_CLASS(FreeingAccept, AcceptDialog);

public:
	// An ancestor of the dialog, set before accepting. Freeing it destroys the dialog while its
	// own method is running.
	Node *victim = nullptr;

protected:
	void ok_pressed() override { memdelete(victim); }
};

TEST_F(ButtonTest, AnAcceptHookMayFreeTheDialog) {
	Control *holder = rect(win, "holder", 0, 0, 10, 10);
	FreeingAccept *d = memnew(FreeingAccept);
	holder->add_child(d);
	d->victim = holder;
	log->watch(d, "confirmed", 0, "d");
	d->popup_centered(Size2(200, 100));
	// Both d and holder are dangling after this call and must not be used again.
	d->_ok();
	EXPECT_EQ(log->take(), Lines{});
}

} // namespace

namespace {

// Checks both directions of the text: values written with prefix and suffix, and typed text read
// back, limited to the range and shown again.
TEST_F(ButtonTest, SpinBoxesWriteAndReadTheirText) {
	SpinBox *sb = rect<SpinBox>(win, "sb", 10, 10, 120, 24);
	LineEdit *le = sb->get_line_edit();
	ASSERT_TRUE(le);
	sb->set_val(42);
	EXPECT_EQ(le->get_text(), "42");
	sb->set_suffix("px");
	sb->set_prefix("x");
	EXPECT_EQ(le->get_text(), "x 42 px");
	// The written text reads back as the same value.
	sb->_text_entered(le->get_text());
	EXPECT_EQ(sb->get_val(), 42);
	sb->set_prefix("");
	sb->set_suffix("");
	sb->set_min(10);
	sb->set_max(20);
	// Typed text, the value it must give and the text shown afterwards. A leading number is enough
	// ("15kg"), values are clamped to 10..20 (99 gives 20), an overflowing number ends at the
	// maximum, and text without a number ends at the minimum.
	struct Entry {
		const char *text;
		double value;
		const char *shown;
	} entries[] = { { "abc", 10, "10" }, { "15kg", 15, "15" }, { " 12", 12, "12" }, { "99", 20, "20" }, { "", 10, "10" }, { "-", 10, "10" }, { "1e99999", 20, "20" }, { "nan", 10, "10" } };
	// The order helps: "" follows "99" and "nan" follows "1e99999", so their result of 10 cannot
	// be a leftover of the previous entry.
	for (const Entry &e : entries) {
		sb->_text_entered(e.text);
		EXPECT_EQ(sb->get_val(), e.value) << e.text;
		EXPECT_EQ(le->get_text(), e.shown);
	}
	sb->set_step(0.25);
	sb->set_val(11.5);
	// The fractional step lets the half through, and the text shows it without padding zeros.
	EXPECT_EQ(le->get_text(), "11.5");
	frame();
}

// Calls the handler directly with local coordinates, then hides the box in the middle of a drag,
// which must end it.
TEST_F(ButtonTest, SpinBoxDragsGiveThePointerBackWhenCutShort) {
	SpinBox *sb = rect<SpinBox>(win, "sb", 10, 10, 120, 24);
	// Leaves room above 100, so neither the step nor the drag is clamped.
	sb->set_max(1000);
	sb->set_val(100);
	InputEvent press;
	press.type = InputEvent::MOUSE_BUTTON;
	press.mouse_button.button_index = BUTTON_LEFT;
	press.mouse_button.pressed = true;
	press.mouse_button.x = 115;
	// Near the right edge and in the upper half of the box, where a press steps the value up by
	// one.
	press.mouse_button.y = 2;
	sb->_input_event(press);
	EXPECT_EQ(sb->get_val(), 101);
	InputEvent move;
	move.type = InputEvent::MOUSE_MOTION;
	move.mouse_motion.button_mask = BUTTON_MASK_LEFT;
	move.mouse_motion.x = 115;
	// This first motion starts the drag; its y of 6 is the base for the distance measured below.
	move.mouse_motion.y = 6;
	sb->_input_event(move);
	EXPECT_TRUE(sb->is_dragging());
	move.mouse_motion.y = -4; // 10 up
	sb->_input_event(move);
	// The distance is 6 - (-4) = 10. It grows as a power of 1.8, so the value rises by about 63.1
	// * 0.1 = 6.31 to about 107.31.
	EXPECT_NEAR(sb->get_val(), 101 + std::pow(10.0, 1.8) * 0.1, 1e-4);
	sb->hide();
	EXPECT_FALSE(sb->is_dragging());
}

// Follows the selection through adding, choosing, removing and restoring rows. Indexes shift on
// removal, so the test checks both the index and the text.
TEST_F(ButtonTest, OptionButtonsSelectRemoveAndRestoreInAnyOrder) {
	OptionButton *ob = rect<OptionButton>(win, "ob", 10, 10, 100, 24);
	log->watch(ob, "item_selected", 1, "ob");
	EXPECT_EQ(ob->get_selected(), -1);
	// With nothing selected the index is -1 but the ID is 0.
	EXPECT_EQ(ob->get_selected_ID(), 0);
	ob->add_item("A");
	ob->add_item("B");
	ob->add_item("C");
	EXPECT_EQ(ob->get_selected(), 0);
	EXPECT_EQ(ob->get_text(), "A");
	// Items added without an ID get their index as the ID.
	EXPECT_EQ(ob->get_item_ID(2), 2);
	ob->get_popup()->activate_item(2);
	EXPECT_EQ(ob->get_selected(), 2);
	EXPECT_EQ(ob->get_text(), "C");
	// Choosing the row that is already selected emits nothing, nor did the automatic selection of
	// "A", so the log holds one line.
	ob->get_popup()->activate_item(2);
	EXPECT_EQ(log->take(), Lines{ "ob:item_selected(2)" });
	{
		// An ID that no item has (from a script) is reported, with the
		// text the selection check gives.
		ErrorCapture errors;
		ob->call("_selected", 77);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' selid==-1 ' is true." });
		EXPECT_EQ(ob->get_selected(), 2);
	}

	// Removal keeps the selection on its item, or clears it.
	ob->remove_item(0);
	// "C" moved from index 2 to 1 when "A" went, and the selection moved with it.
	EXPECT_EQ(ob->get_selected(), 1);
	EXPECT_EQ(ob->get_item_text(ob->get_selected()), "C");
	ob->remove_item(1);
	EXPECT_EQ(ob->get_selected(), -1);

	// Stored properties restore in list order: "selected" before "items".
	Array items(false);
	for (const char *t : { "x", "y", "z" }) {
		items.push_back(t);
		items.push_back(Variant());
		items.push_back(false);
		items.push_back(-1);
		items.push_back(Variant());
	}
	OptionButton *loaded = rect<OptionButton>(win, "loaded", 10, 40, 100, 24);
	// There are no rows yet, so the index is kept until the rows arrive.
	loaded->set("selected", 2);
	loaded->set("items", items);
	EXPECT_EQ(loaded->get_selected(), 2);
	EXPECT_EQ(loaded->get_text(), "z");
	{
		ErrorCapture errors;
		// A sixteenth entry makes the length no multiple of five. The whole array is then refused
		// and the three existing rows stay.
		items.push_back(1);
		loaded->set("items", items);
		EXPECT_EQ(loaded->get_item_count(), 3);
		EXPECT_EQ(errors.count(), 1u);
	}
	// The menu opens below the button, at least as wide.
	button(20, 20, true);
	button(20, 20, false);
	PopupMenu *menu = ob->get_popup();
	EXPECT_TRUE(menu->is_visible());
	// The button starts at y 10 and is 24 high, so the menu starts at 34.
	EXPECT_EQ(menu->get_global_pos(), Point2(10, 34));
	EXPECT_GE(menu->get_size().width, 100);
	frame();
}

// Accelerators are sent to the tree while the menu is closed, so the button has to pass them on to
// its menu. The button sits near the right edge, which forces the menu to shift when it opens.
TEST_F(ButtonTest, MenuButtonsOpenOnPressAndAnswerAccelerators) {
	MenuButton *mb = rect<MenuButton>(win, "mb", 300 - 60, 10, 60, 24);
	EXPECT_TRUE(mb->is_flat());
	EXPECT_EQ(mb->get_focus_mode(), Control::FOCUS_NONE);
	PopupMenu *menu = mb->get_popup();
	log->watch(menu, "item_pressed", 1, "menu");
	menu->add_item("Open", 3);
	menu->add_item("Save", 7, KEY_MASK_CTRL | KEY_S);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.pressed = true;
	key.key.scancode = KEY_S;
	key.key.mod.control = true;
	tree->input_event(key);
	// Ctrl+Shift+S is not Ctrl+S: the modifiers have to match exactly, so only the first key logs
	// a line.
	key.key.mod.shift = true;
	tree->input_event(key);
	EXPECT_EQ(log->take(), Lines{ "menu:item_pressed(7)" });
	// A key without a code (unmapped, or a modifier alone) is not the
	// shortcut of "Open", which has none.
	InputEvent bare = key;
	bare.key.scancode = 0;
	bare.key.mod.shift = false;
	// Tries the empty code without and with Ctrl; neither may activate a row.
	for (bool ctrl : { false, true }) {
		bare.key.mod.control = ctrl;
		tree->input_event(bare);
	}
	EXPECT_EQ(log->take(), Lines{});
	// A disabled button no longer answers the shortcuts of its menu.
	mb->set_disabled(true);
	key.key.mod.shift = false;
	tree->input_event(key);
	EXPECT_EQ(log->take(), Lines{});
	mb->set_disabled(false);

	// A separator made a row again keeps the separator's ID, -1, and answers
	// its accelerator like any row; a disabled first match hides a later row
	// with the same code.
	menu->add_separator();
	// Index 2 is the separator just added, behind "Open" and "Save".
	menu->set_item_as_separator(2, false);
	menu->set_item_accelerator(2, KEY_F1);
	menu->add_item("Later", 9, KEY_F1);
	InputEvent f1 = bare;
	f1.key.scancode = KEY_F1;
	f1.key.mod.control = false;
	tree->input_event(f1);
	menu->set_item_disabled(2, true);
	tree->input_event(f1);
	// One line from two F1 keys: the first reached row 2, the second stopped at that disabled row
	// and did not go on to "Later".
	EXPECT_EQ(log->take(), Lines{ "menu:item_pressed(-1)" });

	// Opens on press, kept on screen, the button's rectangle counts as the menu.
	button(250, 20, true);
	EXPECT_TRUE(menu->is_visible());
	EXPECT_LE(menu->get_global_pos().x + menu->get_size().width, 320);
	// has_point() takes menu coordinates, hence the subtraction. Since the button counts as part
	// of the menu, the release below does not fall outside it.
	EXPECT_TRUE(menu->has_point(Point2(250, 20) - menu->get_global_pos()));
	button(250, 20, false);
	frame();
}

} // namespace
