// Buttons through a running tree's GUI dispatch: the press cycle and its
// signals per route, radio groups, handlers that free or disable the emitter,
// and the push button's size and look.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/signal_log.h"
#include "tests/support/core_test_support.h"

namespace {

using Lines = std::vector<std::string>;

class ButtonTest : public GuiTest {
protected:
	SignalLog *log = nullptr;
	Control *win = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		// The real default theme: controls read their looks under their own
		// class names.
		make_default_theme();
		if (!InputMap::get_singleton()->has_action("ui_accept")) {
			InputMap::get_singleton()->add_action("ui_accept");
		}
		log = memnew(SignalLog);
		win = rect(root(), "win", 0, 0, 320, 240);
	}
	void TearDown() override {
		clear_default_theme();
		GuiTest::TearDown();
		memdelete(log);
	}
	template <class T = Button>
	T *make(Node *p_parent, const char *p_name, float x, float y, float w = 50, float h = 20) {
		T *b = rect<T>(p_parent, p_name, x, y, w, h);
		log->watch(b, "pressed", 0, p_name);
		log->watch(b, "released", 0, p_name);
		log->watch(b, "toggled", 1, p_name);
		return b;
	}
	void accept(bool p_pressed, bool p_echo = false) {
		InputEvent ev;
		ev.type = InputEvent::ACTION;
		ev.set_as_action("ui_accept", p_pressed);
		(void)p_echo;
		tree->input_event(ev);
	}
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
	bool toggle_mode;
	bool click_on_press;
	const char *script;
	Lines expected;
	bool pressed_after;
};

TEST_F(ButtonTest, PressCycleSignalsPerRoute) {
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
		b->grab_focus();
		for (const char *p = c.script; *p; p++) {
			const int x = p[1] == 'o' ? 200 : 20;
			switch (*p) {
				case 'd': button(x, 15, true); p++; break;
				case 'u': button(x, 15, false); p++; break;
				case 'm': motion(x, 15, 0, 0, BUTTON_MASK_LEFT); p++; break;
				case 'A': accept(true); break;
				case 'a': accept(false); break;
				case 'E': accept_key(true, true); break;
			}
		}
		EXPECT_EQ(log->take(), c.expected);
		EXPECT_EQ(b->is_pressed(), c.pressed_after);
		EXPECT_FALSE(b->is_pressing());
		memdelete(b);
	}
}

TEST_F(ButtonTest, DrawModeFollowsPressHoverAndToggle) {
	Button *b = make(win, "b", 10, 10);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	motion(20, 15);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_HOVER);
	button(20, 15, true);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	motion(200, 15, 0, 0, BUTTON_MASK_LEFT);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	button(200, 15, false);
	b->set_toggle_mode(true);
	b->set_pressed(true);
	motion(20, 15);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	button(20, 15, true); // latched and held over it: the look after release
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	motion(200, 15, 0, 0, BUTTON_MASK_LEFT);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
	button(200, 15, false);
	EXPECT_EQ(log->take(), Lines{}); // set_pressed emits nothing
	b->set_disabled(true);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_DISABLED);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_NONE);
	b->set_disabled(false);
	EXPECT_EQ(b->get_focus_mode(), Control::FOCUS_ALL);
}

TEST_F(ButtonTest, HidingResetsThePressAndFocusLossEndsAnAcceptPress) {
	Button *b = make(win, "b", 10, 10);
	button(20, 15, true);
	b->hide();
	b->show();
	button(20, 15, false);
	EXPECT_EQ(log->take(), Lines{});

	Button *other = make(win, "other", 100, 10);
	b->grab_focus();
	accept(true);
	EXPECT_TRUE(b->is_pressing());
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
	Node *victim = nullptr;
	void _free_it() { memdelete(victim); }
	void _disable(Object *p_button) { p_button->cast_to<BaseButton>()->set_disabled(true); }
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_free_it"), &Freer::_free_it);
		ObjectTypeDB::bind_method(_MD("_disable"), &Freer::_disable);
	}
};

TEST_F(ButtonTest, AHandlerMayFreeAnAncestorOfTheButtonOnEveryRoute) {
	const struct {
		bool toggle;
		bool on_press;
		bool by_accept;
	} routes[] = { { false, false, false }, { false, true, false }, { true, false, false }, { true, true, false }, { false, false, true }, { true, false, true } };
	Freer *freer = memnew(Freer);
	const int children = win->get_child_count();
	for (const auto &r : routes) {
		Control *dialog = rect(win, "dialog", 0, 0, 200, 100);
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
			button(20, 15, false);
		}
		EXPECT_EQ(win->get_child_count(), children);
		MessageQueue::get_singleton()->flush();
	}
	memdelete(freer);
}

TEST_F(ButtonTest, DisablingInThePressedHandlerEndsThePress) {
	Freer *freer = memnew(Freer);
	Button *b = make(win, "b", 10, 10);
	b->set_click_on_press(true);
	Vector<Variant> binds;
	binds.push_back(Variant(static_cast<Object *>(b)));
	b->connect("pressed", freer, "_disable", binds);
	button(20, 15, true);
	EXPECT_FALSE(b->is_pressing());
	b->set_disabled(false);
	EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_NORMAL);
	b->disconnect("pressed", freer, "_disable");
	memdelete(freer);
	b->grab_focus();
	accept(true);
	accept(false);
	EXPECT_EQ(log->take(), (Lines{ "b:pressed()", "b:pressed()" }));
}

TEST_F(ButtonTest, ARadioGroupKeepsExactlyTheClickedMemberPressed) {
	ButtonGroup *group = rect<ButtonGroup>(win, "group", 0, 0, 320, 240);
	Control *box = rect(group, "box", 0, 0, 320, 100);
	Button *x = make(box, "x", 10, 10);
	Button *y = make(box, "y", 70, 10);
	Button *z = make(group, "z", 130, 10);
	EXPECT_TRUE(x->is_toggle_mode());
	EXPECT_TRUE(z->get_click_on_press());
	EXPECT_EQ(group->get_pressed_button_index(), -1);
	button(80, 15, true);
	button(80, 15, false);
	EXPECT_EQ(log->take(), (Lines{ "y:pressed()", "y:toggled(True)" }));
	button(140, 15, true);
	button(140, 15, false);
	EXPECT_EQ(log->take(), (Lines{ "z:pressed()", "z:toggled(True)" }));
	EXPECT_FALSE(y->is_pressed());
	EXPECT_EQ(group->get_pressed_button(), z);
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
	EXPECT_EQ(group->get_pressed_button(), nullptr);
	{
		ErrorCapture errors;
		group->set_pressed_button(nullptr);
		EXPECT_EQ(errors.count(), 1);
	}
	// Leaving the tree leaves the group.
	z->get_parent()->remove_child(z);
	EXPECT_EQ(z->get_button_group(), nullptr);
	win->add_child(z);
	EXPECT_EQ(z->get_button_group(), nullptr);
	{
		ButtonGroup outside;
		ErrorCapture errors;
		EXPECT_EQ(outside.get_pressed_button_index(), 0);
		EXPECT_EQ(errors.count(), 1);
	}
}

TEST_F(ButtonTest, MinimumSizeFitsTextIconAndStyle) {
	Button *b = rect<Button>(win, "b", 0, 0, 10, 10);
	Ref<StyleBox> normal = b->get_stylebox("normal");
	Ref<Font> font = b->get_font("font");
	const Size2 smin = normal->get_minimum_size();
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(0, font->get_height()));
	b->set_text("Play");
	const Size2 text = font->get_string_size("Play");
	EXPECT_EQ(b->get_minimum_size(), smin + text);
	b->set_clip_text(true);
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(0, text.y));
	b->set_clip_text(false);
	Ref<ImageTexture> icon = memnew(ImageTexture);
	Image img(12, 30, false, Image::FORMAT_RGBA);
	icon->create_from_image(img);
	b->set_icon(icon);
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(text.x + 12 + b->get_constant("hseparation"), 30));
	b->set_text("");
	EXPECT_EQ(b->get_minimum_size(), smin + Size2(12, 30)); // no separation without text
}

} // namespace
