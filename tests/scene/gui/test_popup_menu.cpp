// Popup menus: row IDs, stored rows, accelerator texts, row geometry, and
// navigation by keys and the pointer through a running GUI tree, with
// handlers that free the menu and rows removed while hovered.

#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "scene/gui/popup_menu.h"
#include "tests/scene/gui/list_controls_test.h"

using Lines = std::vector<std::string>;

// Rows are added by each test itself, before open(), because the height is settled there. The menu
// hangs under root(), so pointer and key events sent through the tree reach it, and item_pressed
// is recorded with the row's ID as its argument.
class PopupMenuTest : public ListControlsTest {
protected:
	PopupMenu *menu = nullptr;

	void SetUp() override {
		ListControlsTest::SetUp();
		menu = memnew(PopupMenu);
		menu->set_name("menu");
		root()->add_child(menu);
		signals->listen(menu, "item_pressed");
	}
	// Places the menu at (10, 10), as high as its rows, and shows it.
	void open(float p_width = 120) {
		menu->set_pos(Point2(10, 10));
		// A height of 0 lies below the minimum size, so the control is raised to exactly the
		// height its rows need.
		menu->set_size(Size2(p_width, 0));
		menu->popup();
		frame();
	}
	// Top of row p_row in menu coordinates, from the theme.
	float row_top(int p_row) {
		const float f = menu->get_font("font")->get_height();
		// Each row takes one font height plus one vseparation. With a font height of 14, a
		// separation of 4 and a panel offset of 4, row 2 starts at 4 + 2 * 18 = 40. This holds for
		// text rows; callers add the menu's own position of 10 to get a pointer coordinate.
		return menu->get_stylebox("panel")->get_offset().y + p_row * (f + menu->get_constant("vseparation"));
	}
};

// Automatic IDs come from a counter, not from the row number: A takes 0, the separator stores -1
// and takes nothing, B takes 1, C brings its own 10 and leaves the counter alone, D takes 2.
TEST_F(PopupMenuTest, RowIdsCountAutomaticallySkippingSeparators) {
	menu->add_item("A");
	menu->add_separator();
	menu->add_item("B");
	menu->add_item("C", 10);
	menu->add_item("D");
	std::vector<int> ids;
	for (int i = 0; i < menu->get_item_count(); i++) {
		ids.push_back(menu->get_item_ID(i));
	}
	EXPECT_EQ(ids, (std::vector<int>{ 0, -1, 1, 10, 2 }));
	EXPECT_EQ(menu->get_item_index(1), 2);
	// The separator really stores -1, so looking up -1 finds row 1, while an ID that no row has
	// gives -1 as the result.
	EXPECT_EQ(menu->get_item_index(-1), 1);
	EXPECT_EQ(menu->get_item_index(5), -1);
	// Clearing also restarts the ID counter, which is why E gets 0 again.
	menu->clear();
	menu->add_check_item("E");
	EXPECT_EQ(menu->get_item_ID(0), 0);
	EXPECT_TRUE(menu->is_item_checkable(0));

	// One row is left, so 0 is the only valid index. Each of the four calls reports one error, and
	// the getters fall back to an empty string or 0; that 0 is also row 0's real ID, so the return
	// value alone does not reveal the failure.
	ErrorCapture errors;
	EXPECT_EQ(menu->get_item_text(-1), "");
	EXPECT_EQ(menu->get_item_text(1), "");
	menu->set_item_checked(1, true);
	EXPECT_EQ(menu->get_item_ID(3), 0);
	EXPECT_EQ(errors.count(), 4u);
	EXPECT_EQ(errors.texts()[0], "Index p_idx out of size (items.size()).");
}

TEST_F(PopupMenuTest, ActivationEmitsTheIdAndHides) {
	menu->add_item("First", 7);
	menu->add_item("Second", 3);
	menu->add_separator();
	menu->set_item_disabled(1, true);
	open();
	menu->activate_item(0);
	EXPECT_FALSE(menu->is_visible());
	// The first activation hid the menu, so it is shown again before the second.
	open();
	menu->activate_item(1); // disabled rows still report
	EXPECT_EQ(signals->take(), (Lines{ "item_pressed 7", "item_pressed 3" }));
	ErrorCapture errors;
	// A separator and an index past the end fail with different errors, and neither emits
	// item_pressed.
	menu->activate_item(2);
	menu->activate_item(5);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' items[p_item].separator ' is true.", "Index p_item out of size (items.size())." }));
	EXPECT_TRUE(signals->take().empty());
}

TEST_F(PopupMenuTest, AHandlerMayFreeTheMenu) {
	menu->add_item("Quit");
	open();
	// The handler runs while the release is still being dispatched to the menu, so nothing after
	// the emission may touch the menu's members. Setting the pointer to null lets the test see
	// that the handler ran.
	signals->on_signal = [this](const std::string &) {
		memdelete(menu);
		menu = nullptr;
	};
	// Through the real dispatch: a release over the row picks it.
	const int y = 10 + int(row_top(0)) + 2;
	motion(30, y);
	button(30, y, true);
	button(30, y, false);
	EXPECT_EQ(signals->take(), (Lines{ "item_pressed 0" }));
	EXPECT_EQ(menu, nullptr);
	// One more frame has to pass with the menu gone from the tree.
	frame();
}

TEST_F(PopupMenuTest, AcceleratorTextsAndLookup) {
	const uint32_t save = KEY_MASK_CTRL | KEY_MASK_SHIFT | KEY_S;
	menu->add_item("Open", -1, KEY_MASK_CTRL | KEY_O);
	menu->add_item("Save", -1, save);
	menu->add_item("Save too", -1, save);
	EXPECT_EQ(keycode_get_string(save), "Shift+Ctrl+S");
	// Two rows share this accelerator; the lookup returns the first, row 1 rather than row 2.
	EXPECT_EQ(menu->find_item_by_accelerator(save), 1);
	EXPECT_EQ(menu->find_item_by_accelerator(KEY_A), -1);

	// Minimum width: margins, widest label plus widest accelerator text.
	menu->clear();
	menu->add_item("Open", -1, KEY_MASK_CTRL | KEY_O);
	menu->add_item("Quit");
	Ref<Font> font = menu->get_font("font");
	Ref<StyleBox> panel = menu->get_stylebox("panel");
	const int hsep = menu->get_constant("hseparation");
	// The widest label and the widest accelerator are found separately and then added, even when
	// they belong to different rows.
	const float label_w = MAX(font->get_string_size("Open").width, font->get_string_size("Quit").width);
	// The accelerator column holds two separations plus the text and becomes an int before it is
	// added: a separation of 4 and a text 40 wide give 48.
	const int accel_w = control_float_to_int(hsep * 2 + font->get_string_size("Ctrl+O").width);
	EXPECT_FLOAT_EQ(menu->get_minimum_size().width, panel->get_minimum_size().width + label_w + accel_w);
}

TEST_F(PopupMenuTest, StoredRowsRoundTrip) {
	Ref<Texture> icon = menu->get_icon("checked");
	menu->add_icon_item(icon, "One", 4, KEY_A);
	menu->add_separator();
	menu->add_check_item("Two");
	menu->set_item_checked(2, true);
	menu->set_item_metadata(2, "meta");
	menu->set_item_submenu(2, "sub");
	menu->set_item_tooltip(2, "tip");
	menu->set_item_disabled(0, true);
	const Array stored = menu->call("_get_items");
	// Ten values are stored for each row, so three rows give 30; loading relies on the same count.
	ASSERT_EQ(stored.size(), 30);

	// This copy never enters the tree, so the test has to delete it itself.
	PopupMenu *copy = memnew(PopupMenu);
	copy->call("_set_items", stored);
	ASSERT_EQ(copy->get_item_count(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(copy->get_item_text(i), menu->get_item_text(i)) << i;
		EXPECT_EQ(copy->get_item_icon(i), menu->get_item_icon(i)) << i;
		EXPECT_EQ(copy->get_item_ID(i), menu->get_item_ID(i)) << i;
		EXPECT_EQ(copy->get_item_accelerator(i), menu->get_item_accelerator(i)) << i;
		EXPECT_EQ(copy->is_item_checked(i), menu->is_item_checked(i)) << i;
		EXPECT_EQ(copy->is_item_checkable(i), menu->is_item_checkable(i)) << i;
		EXPECT_EQ(copy->is_item_disabled(i), menu->is_item_disabled(i)) << i;
		EXPECT_EQ(copy->is_item_separator(i), menu->is_item_separator(i)) << i;
		EXPECT_EQ(copy->get_item_metadata(i), menu->get_item_metadata(i)) << i;
		EXPECT_EQ(copy->get_item_submenu(i), menu->get_item_submenu(i)) << i;
	}
	EXPECT_EQ(copy->get_item_tooltip(2), ""); // not stored
	// The stored separator (ID -1) took a counter value while loading.
	copy->add_item("Next");
	// "Two" was stored with ID 0 and brings it along, so only the separator moved the counter,
	// from 0 to 1.
	EXPECT_EQ(copy->get_item_ID(3), 1);

	ErrorCapture errors;
	Array short_array;
	// 25 % 10 is 5, not a whole number of rows. The array is refused before the present rows are
	// touched, so the three loaded rows and "Next" remain.
	for (int i = 0; i < 25; i++) {
		short_array.push_back(Variant());
	}
	copy->call("_set_items", short_array);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' p_items.size() % 10 ' is true." }));
	EXPECT_EQ(copy->get_item_count(), 4);
	memdelete(copy);

	List<String> strings;
	menu->get_translatable_strings(&strings);
	// Only the labels are collected; the separator, the tooltip and the submenu name add nothing.
	ASSERT_EQ(strings.size(), 2);
	EXPECT_EQ(strings.front()->get(), "One");
	EXPECT_EQ(strings.back()->get(), "Two");
}

TEST_F(PopupMenuTest, RowsUnderThePointerIncludeTheGapAbove) {
	for (const char *t : { "A", "B", "C" }) {
		menu->add_item(t);
	}
	open();
	const float f = menu->get_font("font")->get_height();
	const int vsep = menu->get_constant("vseparation");
	struct Case {
		float y;
		int row;
	} cases[] = {
		{ row_top(0) - 1, -1 },
		{ row_top(0), 0 },
		{ row_top(0) + f - 1, 0 },
		{ row_top(0) + f, 1 }, // the gap above row 1
		{ row_top(1), 1 },
		{ row_top(2) + f - 1, 2 },
		{ row_top(2) + f, -1 },
	};
	// With a font height of 14, a separation of 4 and an offset of 4, row 0 covers y 4 to 18, row
	// 1 covers 18 to 36 with its gap, and row 2 ends at 54. Above row 0 there is no gap that
	// counts.
	for (const Case &c : cases) {
		EXPECT_EQ(menu->_get_mouse_over(Point2(5, c.y)), c.row) << c.y << " vsep " << vsep;
	}
	EXPECT_EQ(menu->_get_mouse_over(Point2(-1, row_top(1))), -1);
	// The right edge is exclusive: x equal to the width is already outside.
	EXPECT_EQ(menu->_get_mouse_over(Point2(menu->get_size().width, row_top(1))), -1);
}

TEST_F(PopupMenuTest, KeysSkipSeparatorsAndDisabledRows) {
	menu->add_separator();
	menu->add_item("Off", 5);
	menu->set_item_disabled(1, true);
	menu->add_item("A", 6);
	open();
	key(KEY_RETURN); // nothing highlighted
	EXPECT_TRUE(signals->take().empty());
	// With no highlight the search starts at the top and passes the separator and the disabled
	// row. The Up key below finds nothing to select and keeps the highlight instead of clearing it
	// or wrapping round.
	key(KEY_DOWN);
	EXPECT_EQ(menu->get_mouse_over(), 2);
	key(KEY_UP); // nothing selectable above
	EXPECT_EQ(menu->get_mouse_over(), 2);
	key(KEY_RETURN);
	EXPECT_EQ(signals->take(), (Lines{ "item_pressed 6" }));
	EXPECT_FALSE(menu->is_visible());
}

TEST_F(PopupMenuTest, RemovingRowsForgetsTheHighlight) {
	menu->add_item("A");
	menu->add_item("B");
	menu->add_item("C");
	open();
	key(KEY_DOWN);
	key(KEY_DOWN);
	key(KEY_DOWN);
	EXPECT_EQ(menu->get_mouse_over(), 2);
	// The highlight is a row index, so removing row 2 would leave it pointing past the end. The
	// next Down starts again from the first row.
	menu->remove_item(2);
	menu->remove_item(1);
	EXPECT_EQ(menu->get_mouse_over(), -1);
	key(KEY_UP); // no stale row to read
	key(KEY_RETURN);
	frame();
	EXPECT_TRUE(signals->take().empty());
	key(KEY_DOWN);
	EXPECT_EQ(menu->get_mouse_over(), 0);
}

TEST_F(PopupMenuTest, ReleasesPickOnlySelectableRows) {
	menu->add_item("A", 1);
	menu->add_separator();
	menu->add_item("Off", 2);
	menu->set_item_disabled(2, true);
	open();
	const int x = 30;
	// The pointer path checks the row before activating it, so a disabled row stays silent here,
	// although activate_item() called directly would report it.
	for (int row : { 1, 2 }) {
		const int y = 10 + int(row_top(row)) + 2;
		motion(x, y);
		button(x, y, true);
		button(x, y, false);
	}
	EXPECT_TRUE(signals->take().empty());
	EXPECT_TRUE(menu->is_visible());

	// The click that opened the menu is swallowed until the pointer moves.
	menu->set_invalidate_click_until_motion();
	const int y0 = 10 + int(row_top(0)) + 2;
	button(x, y0, false);
	EXPECT_TRUE(signals->take().empty());
	// The flag is set again so that the motion below has to lift it, whatever the swallowed
	// release did to it.
	menu->set_invalidate_click_until_motion();
	motion(x + 3, y0, 3, 0);
	motion(x + 6, y0, 3, 0); // 6 pixels in all
	button(x + 6, y0, true);
	button(x + 6, y0, false);
	EXPECT_EQ(signals->take(), (Lines{ "item_pressed 1" }));
}

TEST_F(PopupMenuTest, ClickOnASubmenuRowOpensItBesideTheRow) {
	PopupMenu *sub = memnew(PopupMenu);
	sub->set_name("sub");
	menu->add_child(sub);
	sub->add_item("Inner", 9);
	signals->listen(sub, "item_pressed");
	menu->add_item("A");
	// The submenu is named, not passed: "sub" has to match the name of a child of the menu.
	menu->add_submenu_item("More", "sub");
	open();
	const int y = 10 + int(row_top(1)) + 2;
	motion(30, y);
	button(30, y, true);
	button(30, y, false);
	EXPECT_TRUE(sub->is_visible());
	EXPECT_TRUE(menu->is_visible());
	EXPECT_TRUE(signals->take().empty());
	EXPECT_FLOAT_EQ(sub->get_global_pos().x, 10 + menu->get_size().width);
	// The submenu is raised by the panel offset so that its first row lines up with the parent's
	// row. With a row top of 22 and an offset of 4 it sits at 28, and its own first row at 32,
	// which is 10 + 22.
	EXPECT_FLOAT_EQ(sub->get_global_pos().y, 10 + row_top(1) - menu->get_stylebox("panel")->get_offset().y);

	// Moving onto another row of the parent hides the submenu.
	const int y0 = 10 + int(row_top(0)) + 2;
	motion(30, y0);
	// Queued calls have to run before the submenu counts as hidden.
	MessageQueue::get_singleton()->flush();
	EXPECT_FALSE(sub->is_visible());

	ErrorCapture errors;
	menu->set_item_submenu(0, "nothing");
	menu->_activate_submenu(0);
	ASSERT_GE(errors.count(), 1u);
	// Only the last error is compared, the one from activation, where the name is looked up.
	EXPECT_EQ(errors.get().back().error, "Condition ' !n ' is true.");
	EXPECT_EQ(errors.get().back().detail, "item subnode does not exist: nothing");
}

TEST_F(PopupMenuTest, HoveringASubmenuRowOpensItAfterTheDelay) {
	PopupMenu *sub = memnew(PopupMenu);
	sub->set_name("sub");
	menu->add_child(sub);
	sub->add_item("Inner", 9);
	signals->listen(sub, "item_pressed");
	menu->add_item("A");
	menu->add_submenu_item("More", "sub");
	open();
	const int y = 10 + int(row_top(1)) + 2;
	motion(30, y);
	// Twelve frames at 60 per second make 0.2 s, still too early; twelve more make 0.4 s, so the
	// delay lies between the two.
	for (int i = 0; i < 12; i++) { // 0.2 s
		frame();
	}
	EXPECT_FALSE(sub->is_visible());
	for (int i = 0; i < 12; i++) {
		frame();
	}
	EXPECT_TRUE(sub->is_visible());
	// Into the submenu and a pick there: only the submenu reports and hides.
	const Point2 in = sub->get_global_pos() + Point2(10, row_top(0) + 2);
	motion(in.x, in.y);
	button(in.x, in.y, true);
	button(in.x, in.y, false);
	EXPECT_EQ(signals->take(), (Lines{ "item_pressed 9" }));
	EXPECT_FALSE(sub->is_visible());
	EXPECT_TRUE(menu->is_visible());
}
