// Tab bars and tab containers through a running GUI tree with the default
// theme: what a click selects and emits, the current index after removals,
// the right button, pages shown and laid out, and a popup freed by a
// listener.

#include <gtest/gtest.h>

#include "scene/gui/popup.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/list_controls_test.h"

using Lines = std::vector<std::string>;

class TabsTest : public ListControlsTest {
protected:
	Tabs *bar = nullptr;

	void SetUp() override {
		ListControlsTest::SetUp();
		bar = rect<Tabs>(root(), "bar", 0, 0, 300, 30);
		bar->set_tab_align(Tabs::ALIGN_LEFT);
		signals->listen(bar, { "tab_changed", "right_button_pressed" });
	}
	// Width of a tab without icon or button, as drawing lays it out.
	int tab_width(const String &p_title, bool p_current) {
		Ref<StyleBox> sb = bar->get_stylebox(p_current ? "tab_fg" : "tab_bg");
		return text_width(bar, p_title) + control_float_to_int(sb->get_margin(MARGIN_LEFT)) + control_float_to_int(sb->get_margin(MARGIN_RIGHT));
	}
};

TEST_F(TabsTest, RemovingTabsMovesTheCurrentIndex) {
	struct Case {
		int count, current, removed, expected;
	} cases[] = {
		{ 3, 2, 2, 1 },  // the current tab: its left neighbour
		{ 3, 0, 0, 0 },  // tab 0 while current: 0 names the former tab 1
		{ 3, 0, 1, 0 },  // after the current one: unchanged
		{ 3, 2, 0, 1 },  // before it: follows its tab
		{ 1, 0, 0, -1 }, // the last remaining tab
	};
	for (const Case &c : cases) {
		bar->clear_tabs();
		for (int i = 0; i < c.count; i++) {
			bar->add_tab("T" + itos(i), Ref<Texture>());
		}
		bar->set_current_tab(c.current);
		bar->remove_tab(c.removed);
		EXPECT_EQ(bar->get_current_tab(), c.expected) << c.count << " " << c.current << " " << c.removed;
	}
	EXPECT_TRUE(signals->take().empty());
	bar->clear_tabs();
	EXPECT_EQ(bar->get_current_tab(), 0);

	ErrorCapture errors;
	bar->add_tab("A", Ref<Texture>());
	bar->set_current_tab(-1);
	bar->set_current_tab(1);
	EXPECT_EQ(bar->get_tab_title(3), "");
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_current out of size (get_tab_count()).", "Index p_current out of size (get_tab_count()).", "Index p_tab out of size (tabs.size())." }));
	EXPECT_EQ(bar->get_current_tab(), 0);
}

TEST_F(TabsTest, ClicksSelectAndReemitTheCurrentTab) {
	bar->add_tab("One", Ref<Texture>());
	bar->add_tab("Two", Ref<Texture>());
	frame();
	const int w0 = tab_width("One", true);
	click(w0 + 2, 10);          // tab 1
	click(w0 + 2, 10);          // the current tab again
	click(2, 10, BUTTON_RIGHT); // other buttons do nothing
	frame();
	click(2, 10);
	click(290, 10); // past the row
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 1", "tab_changed 1", "tab_changed 0" }));
	EXPECT_EQ(bar->get_current_tab(), 0);
}

TEST_F(TabsTest, RightButtonFiresOnReleaseAndNeverOnceRemoved) {
	Ref<Texture> icon = bar->get_icon("checked", "PopupMenu");
	ASSERT_TRUE(icon.is_valid());
	bar->add_tab("One", Ref<Texture>());
	bar->add_tab("Two", Ref<Texture>());
	bar->set_tab_right_button(0, icon);
	frame();
	// The button sits after the title, its box after "hseparation".
	Ref<StyleBox> fg = bar->get_stylebox("tab_fg");
	const int bx = control_float_to_int(fg->get_margin(MARGIN_LEFT)) + text_width(bar, "One") + bar->get_constant("hseparation") + 2;
	motion(bx, 15);
	button(bx, 15, true);
	EXPECT_TRUE(signals->take().empty()); // no tab_changed for the button
	button(bx, 15, false);
	EXPECT_EQ(signals->take(), (Lines{ "right_button_pressed 0" }));

	// Pressed, then the tab goes: the release reports nothing.
	motion(bx, 15);
	button(bx, 15, true);
	bar->remove_tab(0);
	button(bx, 15, false);
	EXPECT_TRUE(signals->take().empty());

	// A removed button no longer takes the press: it falls on the tab.
	bar->add_tab("Three", Ref<Texture>());
	bar->set_tab_right_button(0, icon);
	frame();
	bar->set_tab_right_button(0, Ref<Texture>());
	motion(bx, 15);
	button(bx, 15, true);
	button(bx, 15, false);
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 0" }));
}

TEST_F(TabsTest, MinimumSizeCountsIconsButtonsAndTheCurrentStyle) {
	Ref<StyleBox> fg = bar->get_stylebox("tab_fg");
	Ref<StyleBox> bg = bar->get_stylebox("tab_bg");
	Ref<Font> font = bar->get_font("font");
	const float row_h = MAX(fg->get_minimum_size().height, bg->get_minimum_size().height) + font->get_height();
	EXPECT_EQ(bar->get_minimum_size(), Size2(0, row_h));
	Ref<Texture> icon = bar->get_icon("checked", "PopupMenu");
	bar->add_tab("", icon); // an icon without title adds no separation
	bar->add_tab("Ab", Ref<Texture>());
	const float w = icon->get_size().width + fg->get_minimum_size().width + font->get_string_size("Ab").width + bg->get_minimum_size().width;
	EXPECT_EQ(bar->get_minimum_size(), Size2(w, MAX(row_h, icon->get_size().height)));
}

class TabContainerTest : public ListControlsTest {
protected:
	TabContainer *box = nullptr;

	void SetUp() override {
		ListControlsTest::SetUp();
		box = rect<TabContainer>(root(), "box", 0, 0, 300, 200);
		box->set_tab_align(TabContainer::ALIGN_LEFT);
		signals->listen(box, { "tab_changed", "pre_popup_pressed" });
	}
	Control *page(const char *p_name) {
		Control *c = memnew(Control);
		c->set_name(p_name);
		box->add_child(c);
		return c;
	}
	std::string shown() {
		std::string s;
		for (int i = 0; i < box->get_tab_count(); i++) {
			s += box->get_tab_control(i)->is_visible() ? "1" : "0";
		}
		return s;
	}
};

TEST_F(TabContainerTest, PagesArriveSelectAndLeave) {
	Control *a = page("a");
	page("b");
	Control *c = page("c");
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 0" }));
	EXPECT_EQ(shown(), "100");
	// The page fills the panel below the row.
	Ref<StyleBox> panel = box->get_stylebox("panel");
	EXPECT_EQ(a->get_margin(MARGIN_TOP), box->_get_top_margin() + panel->get_margin(MARGIN_TOP));
	EXPECT_EQ(a->get_margin(MARGIN_LEFT), panel->get_margin(MARGIN_LEFT));

	box->set_current_tab(2);
	box->set_current_tab(2); // again: emitted again
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 2", "tab_changed 2" }));
	EXPECT_EQ(shown(), "001");
	{
		ErrorCapture errors;
		box->set_current_tab(3);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_current out of size (get_tab_count())." }));
	}

	// A child that is no page takes no index and, leaving, moves nothing.
	Timer *timer = memnew(Timer);
	box->add_child(timer);
	EXPECT_EQ(box->get_tab_count(), 3);
	box->remove_child(timer);
	memdelete(timer);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(box->get_current_tab(), 2);
	EXPECT_TRUE(signals->take().empty());

	// The last page is current and goes: n - 2 at once, shown when deferred.
	box->remove_child(c);
	memdelete(c);
	EXPECT_EQ(box->get_current_tab(), 1);
	EXPECT_TRUE(signals->take().empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 1" }));
	EXPECT_EQ(shown(), "01");
}

// Pages leaving from before or at the current one: the shown page is always
// the current one.
TEST_F(TabContainerTest, RemovingAPageKeepsTheCurrentPageShown) {
	Control *a = page("a");
	page("b");
	Control *c = page("c");
	page("d");
	box->set_current_tab(2);
	signals->take();
	// A page before the current one: the same page stays current, one down.
	box->remove_child(a);
	memdelete(a);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(box->get_current_tab(), 1);
	EXPECT_EQ(box->get_current_tab_control(), c);
	EXPECT_EQ(shown(), "010");
	EXPECT_TRUE(signals->take().empty());
	// The current page, not the last: the next one takes its index.
	box->remove_child(c);
	memdelete(c);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(box->get_current_tab(), 1);
	EXPECT_EQ(shown(), "01");
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 1" }));

	// Moving pages: the shown page stays current under its new index.
	Control *e = page("e");
	box->move_child(e, 0);
	EXPECT_EQ(box->get_current_tab(), 2);
	box->move_child(box->get_current_tab_control(), 0);
	EXPECT_EQ(box->get_current_tab(), 0);
	EXPECT_EQ(shown(), "100");
	EXPECT_TRUE(signals->take().empty());
}

// The last of three pages is current and the first goes: the same page stays
// current one index lower and, as for any departure while the last tab is
// current, the deferred set_current_tab announces the new index.
TEST_F(TabContainerTest, RemovingTheFirstPageWhileTheLastIsCurrentAnnouncesIt) {
	Control *a = page("a");
	page("b");
	Control *c = page("c");
	box->set_current_tab(2);
	signals->take();
	box->remove_child(a);
	memdelete(a);
	EXPECT_EQ(box->get_current_tab(), 1);
	EXPECT_TRUE(signals->take().empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 1" }));
	EXPECT_EQ(box->get_current_tab_control(), c);
	EXPECT_EQ(shown(), "01");
}

TEST_F(TabContainerTest, TitlesIconsAndMinimumSize) {
	Control *a = page("a");
	Control *b = page("b");
	b->set_custom_minimum_size(Size2(500, 500)); // only the page's own size counts
	box->set_tab_title(0, "First");
	box->set_tab_title(1, "");
	EXPECT_EQ(box->get_tab_title(0), "First");
	EXPECT_EQ(box->get_tab_title(1), "");
	a->set_name("renamed");
	EXPECT_EQ(box->get_tab_title(0), "First");
	List<String> strings;
	box->get_translatable_strings(&strings);
	ASSERT_EQ(strings.size(), 1);
	EXPECT_EQ(strings.front()->get(), "First");

	Ref<StyleBox> fg = box->get_stylebox("tab_fg");
	Ref<StyleBox> bg = box->get_stylebox("tab_bg");
	EXPECT_EQ(box->get_minimum_size(), Size2(0, MAX(fg->get_minimum_size().height, bg->get_minimum_size().height) + box->get_font("font")->get_height()));

	ErrorCapture errors;
	EXPECT_EQ(box->get_tab_title(5), "");
	EXPECT_TRUE(box->get_tab_icon(-1).is_null());
	box->set_tab_align(TabContainer::TabAlign(3));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !child ' is true. returned: \"\"", "Condition ' !child ' is true. returned: Ref<Texture>()", "Index p_align out of size (3)." }));
	EXPECT_EQ(box->get_tab_align(), TabContainer::ALIGN_LEFT);
}

TEST_F(TabContainerTest, ClicksOnTheRowSelectPages) {
	page("one");
	page("two");
	signals->take();
	frame();
	Ref<StyleBox> fg = box->get_stylebox("tab_fg");
	const int x0 = box->get_constant("side_margin");
	const int w0 = text_width(box, "one") + control_float_to_int(fg->get_minimum_size().width);
	click(x0 + w0 + 2, 5);
	click(x0 - 1, 5);                          // left of the row
	click(x0 + 2, box->_get_top_margin() + 1); // below the row
	EXPECT_EQ(signals->take(), (Lines{ "tab_changed 1" }));
	EXPECT_EQ(shown(), "01");

	box->set_tabs_visible(false);
	EXPECT_EQ(box->get_tab_control(0)->get_margin(MARGIN_TOP), 0);
}

TEST_F(TabContainerTest, MenuButtonOpensThePopupUnlessAListenerFreedIt) {
	page("one");
	signals->take();
	Popup *popup = memnew(Popup);
	popup->set_name("menu");
	box->add_child(popup); // top level: not a page
	popup->set_size(Size2(60, 40));
	box->set_popup(popup);
	EXPECT_EQ(box->get_popup(), popup);
	frame();
	Ref<Texture> menu = box->get_icon("menu");
	const int mx = 300 - menu->get_width() / 2;
	click(mx, 5);
	EXPECT_EQ(signals->take(), (Lines{ "pre_popup_pressed" }));
	EXPECT_TRUE(popup->is_visible());
	EXPECT_EQ(popup->get_global_pos(), Point2(300 - 60, menu->get_height()));
	popup->hide();

	// The listener frees the popup before it is placed: nothing is opened.
	signals->on_signal = [&](const std::string &) {
		memdelete(popup);
		popup = nullptr;
	};
	click(mx, 5);
	EXPECT_EQ(popup, nullptr);
	EXPECT_EQ(box->get_popup(), nullptr);
	frame();

	Control *plain = memnew(Control); // not a Popup: no menu button
	box->set_popup(plain);
	EXPECT_EQ(box->get_popup(), nullptr);
	memdelete(plain);
	ErrorCapture errors;
	box->set_popup(nullptr);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Parameter ' p_popup ' is null." }));
}
