// Popups in a running tree: the showing tail's order, centring and the
// keep-on-screen step, the padded minimum size, closing by click and cancel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/button.h"
#include "scene/gui/popup.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/signal_log.h"
#include "tests/support/core_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Logs the notifications and the virtual hook of the showing tail.
class LogPopup : public Popup {
	OV_CLASS(LogPopup, Popup);

public:
	// Borrowed from the fixture's SignalLog, so hook calls and signals land in one list and their
	// order can be compared. The hooks write through it unchecked; it has to be set before the
	// popup is shown.
	std::vector<std::string> *log = nullptr;
	// Focus owner at the moment of the notification, which shows that focus was already handed
	// over by then.
	Control *focus_at_post = nullptr;

protected:
	void _post_popup() override { log->push_back("_post_popup"); }
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POST_POPUP) {
			log->push_back("post_popup");
			focus_at_post = get_focus_owner();
		} else if (p_what == NOTIFICATION_POPUP_HIDE) {
			log->push_back("popup_hide_notification");
		}
	}
};

class PopupTest : public GuiTest {
protected:
	SignalLog *log = nullptr;
	Control *win = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		make_default_theme();
		log = memnew(SignalLog);
		win = rect(root(), "win", 0, 0, 320, 240);
	}
	void TearDown() override {
		clear_default_theme();
		GuiTest::TearDown();
		// The log goes last, because popups in the tree point into its lines until the base class
		// has torn the tree down.
		memdelete(log);
	}
	LogPopup *make_popup(float w, float h) {
		LogPopup *p = memnew(LogPopup);
		p->set_name("p");
		p->log = &log->lines;
		win->add_child(p);
		p->set_size(Size2(w, h));
		log->watch(p, "about_to_show", 0, "p");
		log->watch(p, "popup_hide", 0, "p");
		return p;
	}
};

TEST_F(PopupTest, TheShowingTailRunsInOrderAndHidingReportsOnce) {
	LogPopup *p = make_popup(100, 60);
	Button *first = rect<Button>(p, "first", 5, 5, 40, 20);
	rect<Button>(p, "second", 50, 5, 40, 20);
	EXPECT_FALSE(p->is_visible());
	p->popup_centered();
	EXPECT_EQ(log->take(), (Lines{ "p:about_to_show()", "_post_popup", "post_popup" }));
	// Centred in 320 x 240: (320 - 100) / 2 = 110 and (240 - 60) / 2 = 90.
	EXPECT_EQ(p->get_pos(), Point2(110, 90));
	EXPECT_EQ(p->focus_at_post, first);
	// Showing again hides the previous showing first.
	p->popup();
	// about_to_show comes before the old showing is hidden, so a listener sees it while the popup
	// is still visible.
	EXPECT_EQ(log->take(), (Lines{ "p:about_to_show()", "popup_hide_notification", "p:popup_hide()", "_post_popup", "post_popup" }));
	p->hide();
	// The second hide finds the popup hidden already and reports nothing.
	p->hide();
	EXPECT_EQ(log->take(), (Lines{ "popup_hide_notification", "p:popup_hide()" }));
	// A plain show is not a popup.
	p->show();
	p->hide();
	EXPECT_EQ(log->take(), Lines{});
}

TEST_F(PopupTest, CentringFloorsAndKeepsOnScreen) {
	LogPopup *p = make_popup(50, 50);
	// Three quarters of 320 x 240 is 240 x 180, which leaves 80 and 60 to split evenly.
	p->popup_centered_ratio(0.75);
	EXPECT_EQ(p->get_size(), Size2(240, 180));
	EXPECT_EQ(p->get_pos(), Point2(40, 30));
	p->popup_centered(Size2(51, 51)); // (320 - 51) / 2 = 134.5
	EXPECT_EQ(p->get_pos(), Point2(134, 94));
	p->hide();
	// Past the right and bottom edges: moved back; larger than the viewport:
	// at 0.
	p->set_pos(Point2(300, 230));
	p->popup();
	// The size is still 51 x 51 from the centred call, so the last position that fits is (269,
	// 189).
	EXPECT_EQ(p->get_pos(), Point2(320 - 51, 240 - 51));
	p->hide();
	p->set_size(Size2(400, 60));
	p->set_pos(Point2(10, 10));
	p->popup();
	// 400 is wider than the viewport, so x becomes 0; y stays at 10 because 10 + 60 fits.
	EXPECT_EQ(p->get_pos(), Point2(0, 10));
	// Hostile sizes keep the minimum size and a finite position.
	p->popup_centered(Size2(NAN, -5));
	EXPECT_TRUE(std::isfinite(p->get_pos().x));

	// Never added to the tree, so it has no window to be centred in; the call reports an error and
	// returns.
	Popup outside;
	ErrorCapture errors;
	outside.popup_centered();
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !get_window() ' is true." });
}

TEST_F(PopupTest, MinsizeAddsTheInsetMarginsOfVisibleChildren) {
	LogPopup *p = make_popup(10, 10);
	Control *c = memnew(Control);
	c->set_custom_minimum_size(Size2(100, 20));
	p->add_child(c);
	// With the right anchor at the end, the right margin counts inwards from the parent's right
	// edge. The width is then 10 + 100 + 10 = 120, and the hidden child's 500 is left out.
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	c->set_margin(MARGIN_LEFT, 10);
	c->set_margin(MARGIN_RIGHT, 10);
	Control *hidden = rect(p, "hidden", 0, 0, 10, 10);
	hidden->set_custom_minimum_size(Size2(500, 500));
	hidden->hide();
	p->popup_centered_minsize();
	EXPECT_EQ(p->get_size().x, 120);
	p->hide();
	// The argument is a lower bound: 200 beats the 120 the children need.
	p->popup_centered_minsize(Size2(200, 0));
	EXPECT_EQ(p->get_size().x, 200);
}

TEST_F(PopupTest, NonExclusivePopupsCloseOnAClickOutsideOrCancel) {
	LogPopup *p = make_popup(50, 50);
	p->popup_centered();
	// Drops the lines of the first showing, so the list at the end begins with its closing.
	log->take();
	// The popup covers (135, 95) to (185, 145), so (5, 5) is outside it.
	button(5, 5, true);
	button(5, 5, false);
	EXPECT_FALSE(p->is_visible());
	p->popup_centered();
	action("ui_cancel");
	EXPECT_FALSE(p->is_visible());
	p->set_exclusive(true);
	p->popup_centered();
	button(5, 5, true);
	button(5, 5, false);
	action("ui_cancel");
	EXPECT_TRUE(p->is_visible());
	// Two hides and two showings: the last showing has no hide after it, because the exclusive
	// popup ignored both the click and the cancel.
	EXPECT_EQ(log->take(), (Lines{ "popup_hide_notification", "p:popup_hide()", "p:about_to_show()", "_post_popup", "post_popup", "popup_hide_notification", "p:popup_hide()", "p:about_to_show()", "_post_popup", "post_popup" }));
}

TEST_F(PopupTest, PanelFitsAChildInsideItsStyleMargins) {
	PopupPanel *panel = memnew(PopupPanel);
	win->add_child(panel);
	Ref<StyleBoxEmpty> sb = memnew(StyleBoxEmpty);
	const float m[4] = { 4, 6, 4, 6 };
	for (int i = 0; i < 4; i++) {
		sb->set_default_margin(i, m[i]);
	}
	panel->add_style_override("panel", sb);
	Control *child = rect(panel, "child", 0, 0, 1, 1);
	panel->set_size(Size2(100, 80));
	panel->set_child_rect(child);
	// The margins are left 4, top 6, right 4 and bottom 6, so the child gets 100 - 8 = 92 by 80 -
	// 12 = 68 and loses its own 1 x 1 size.
	EXPECT_EQ(child->get_rect(), Rect2(4, 6, 92, 68));
	ErrorCapture errors;
	panel->set_child_rect(nullptr);
	EXPECT_EQ(errors.count(), 1u);
}

} // namespace
