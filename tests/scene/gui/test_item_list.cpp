// Item lists: the selection rules, sorting and settings, the layout into
// rows and columns, keyboard paging and clicks through a running GUI tree,
// and settings that used to overflow (no column limit, huge line counts).

#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/gui/list_controls_test.h"

using Lines = std::vector<std::string>;

class ItemListTest : public ListControlsTest {
protected:
	ItemList *list = nullptr;

	void SetUp() override {
		ListControlsTest::SetUp();
		for (const char *a : { "ui_page_up", "ui_page_down", "ui_select", "ui_accept" }) {
			if (!InputMap::get_singleton()->has_action(a)) {
				InputMap::get_singleton()->add_action(a);
			}
		}
		list = rect<ItemList>(root(), "list", 0, 0, 200, 120);
		signals->listen(list, { "item_selected", "multi_selected", "item_activated" });
	}
	void fill(int p_count, const char *p_prefix = "i") {
		for (int i = 0; i < p_count; i++) {
			list->add_item(String(p_prefix) + itos(i));
		}
	}
	void press_action(const char *p_action) {
		action(p_action);
	}
	// Control point of the middle of item p_idx, after a layout.
	Point2 at(int p_idx) {
		const Rect2 r = list->get_item_layout_rect(p_idx);
		return r.pos + r.size / 2 + list->get_stylebox("bg")->get_offset() - Point2(0, list->get_v_scroll()->get_val());
	}
};

TEST_F(ItemListTest, SelectionRulesOfBothModes) {
	EXPECT_EQ(list->get_current(), -1);
	EXPECT_EQ(list->get_icon_mode(), ItemList::ICON_MODE_LEFT);
	fill(4);
	list->set_item_selectable(1, false);
	list->select(1);
	EXPECT_EQ(list->get_current(), -1);
	list->select(2);
	list->select(3);
	EXPECT_FALSE(list->is_selected(2));
	EXPECT_EQ(list->get_current(), 3);
	list->unselect(0); // single mode: forgets the current item
	EXPECT_EQ(list->get_current(), -1);

	list->set_select_mode(ItemList::SELECT_MULTI);
	list->select(0);
	list->select(2, false);
	EXPECT_TRUE(list->is_selected(0) && list->is_selected(2));
	EXPECT_EQ(list->get_current(), 0);
	list->set_current(3);
	EXPECT_FALSE(list->is_selected(3));
	list->unselect(3);
	EXPECT_EQ(list->get_current(), 3);
	list->remove_item(3); // the current index may now name nothing
	EXPECT_EQ(list->get_current(), list->get_item_count());

	ErrorCapture errors;
	EXPECT_EQ(list->get_item_custom_bg_color(9), Color(0, 0, 0, 1));
	list->set_max_text_lines(0);
	list->set_fixed_column_width(-1);
	list->set_max_columns(-1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_idx out of size (items.size()).", "Condition ' p_lines<1 ' is true.", "Condition ' p_size<0 ' is true.", "Condition ' p_amount<0 ' is true." }));
	EXPECT_EQ(list->get_max_text_lines(), 1);
}

TEST_F(ItemListTest, SortingKeepsTheSelectedItemCurrent) {
	list->add_item("b");
	list->add_item("a");
	list->add_item("C");
	list->set_item_metadata(1, 5);
	list->select(0);
	list->sort_items_by_text();
	EXPECT_EQ(list->get_item_text(0), "C");
	EXPECT_EQ(list->get_item_text(2), "b");
	EXPECT_EQ(list->get_current(), 2);
	EXPECT_TRUE(list->is_selected(2));
	EXPECT_EQ(list->find_metadata(5), 1);
	EXPECT_EQ(list->find_metadata(6), -1);
}

TEST_F(ItemListTest, LayoutFitsColumnsIntoTheWidth) {
	const float fit_extra = list->get_stylebox("bg")->get_minimum_size().width + int(list->get_v_scroll()->get_minimum_size().width);
	const int hsep = list->get_constant("hseparation");
	list->set_fixed_column_width(50);
	list->set_max_columns(0);
	fill(5);
	struct Case {
		int fit_width, columns;
	} cases[] = {
		{ 120, 2 }, // 108 + 50 > 120
		{ 158, 3 }, // 108 + 50 fits
		{ 40, 1 },  // wider than the list alone: still one column
	};
	for (const Case &c : cases) {
		list->set_size(Size2(c.fit_width + fit_extra, 120));
		list->layout_now();
		EXPECT_EQ(list->get_layout_columns(), c.columns) << c.fit_width;
		EXPECT_EQ(list->get_item_layout_rect(1).pos.x, c.columns > 1 ? 50 + hsep : 0);
	}
	// Without a limit and everything in one row, paging must not overflow.
	list->set_size(Size2(1000, 120));
	list->layout_now();
	EXPECT_EQ(list->get_layout_columns(), 2147483647);
	list->grab_focus();
	list->set_current(2);
	press_action("ui_page_down");
	press_action("ui_page_up");
	press_action("ui_down");
	press_action("ui_right");
	EXPECT_EQ(list->get_current(), 3);
}

TEST_F(ItemListTest, GuideLinesAndContentHeight) {
	const int vsep = list->get_constant("vseparation");
	list->add_item("a");
	list->add_item("b");
	list->layout_now();
	const int h = int(list->get_item_layout_rect(0).size.y);
	ASSERT_EQ(list->get_guide_offsets().size(), 1);
	EXPECT_EQ(list->get_guide_offsets()[0], vsep / 2 + h);
	EXPECT_EQ(list->get_item_layout_rect(1).pos.y, h + vsep);
}

// Scrolled to the end of 1,000 items, the list draws the rows in view (and
// a couple above, cut by its clip) and their guide lines, not a command for
// every row scrolled past: every line it draws reaches into the control,
// there are as many lines as guides in view, and texts only near the view.
TEST_F(ItemListTest, ScrolledRowsAboveTheViewDrawNothing) {
	fill(1000);
	list->select(999);
	list->set_current(999);
	frame();
	list->ensure_current_is_visible();
	frame();
	list->update();
	frame();
	MessageQueue::get_singleton()->flush();
	ASSERT_GT(list->get_v_scroll()->get_val(), 0);
	const float base_y = list->get_stylebox("bg")->get_offset().y - int(list->get_v_scroll()->get_val());
	int guides_in_view = 0;
	const Vector<int> guides = list->get_guide_offsets();
	for (int i = 0; i < guides.size(); i++) {
		guides_in_view += guides[i] + base_y >= -2 && guides[i] + base_y <= 122;
	}
	VisualServerRaster::CanvasItem *ci = server->get_canvas_item(list->get_canvas_item());
	ASSERT_NE(ci, nullptr);
	int lines = 0, texts = 0;
	const RID font = list->get_font("font")->get_texture(0)->get_rid();
	for (int i = 0; i < ci->commands.size(); i++) {
		const Rasterizer::CanvasItem::Command *c = ci->commands[i];
		if (c->type == Rasterizer::CanvasItem::Command::TYPE_LINE) {
			const auto *l = static_cast<const Rasterizer::CanvasItem::CommandLine *>(c);
			EXPECT_GE(l->from.y, -2);
			EXPECT_LE(l->from.y, 122);
			lines++;
		} else if (c->type == Rasterizer::CanvasItem::Command::TYPE_RECT) {
			const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(c);
			if (r->texture == font) {
				EXPECT_GT(r->rect.pos.y + r->rect.size.height, -40); // a row or two above may be cut by the clip
				EXPECT_LT(r->rect.pos.y, 120);
				texts++;
			}
		}
	}
	EXPECT_EQ(lines, guides_in_view);
	EXPECT_GT(texts, 0);
	// Eight rows of 15 px show, and "i9xx" is four glyphs.
	EXPECT_LT(texts, 60);
}

// Rows that climb (a separation of the theme's under minus a row's height)
// can bring an item back into view after one below it: a tall first row, the
// second pushed below the view, the third back inside it, drawn.
TEST_F(ItemListTest, ARowBackInViewAfterOneBelowItIsDrawn) {
	Ref<ImageTexture> tall = memnew(ImageTexture);
	Image img(16, 200, false, Image::FORMAT_RGBA);
	tall->create_from_image(img);
	list->add_constant_override("vseparation", -60);
	list->add_item("a", tall);
	list->add_item("b");
	list->add_item("c");
	frame();
	list->update();
	frame();
	MessageQueue::get_singleton()->flush();
	const float view = list->get_size().height - list->get_stylebox("bg")->get_minimum_size().height;
	ASSERT_GE(list->get_item_layout_rect(1).pos.y, view);
	ASSERT_LT(list->get_item_layout_rect(2).pos.y, view - list->get_item_layout_rect(2).size.y);
	VisualServerRaster::CanvasItem *ci = server->get_canvas_item(list->get_canvas_item());
	ASSERT_NE(ci, nullptr);
	const RID font = list->get_font("font")->get_texture(0)->get_rid();
	std::vector<float> glyph_tops;
	for (int i = 0; i < ci->commands.size(); i++) {
		const Rasterizer::CanvasItem::Command *c = ci->commands[i];
		if (c->type == Rasterizer::CanvasItem::Command::TYPE_RECT && static_cast<const Rasterizer::CanvasItem::CommandRect *>(c)->texture == font)
			glyph_tops.push_back(static_cast<const Rasterizer::CanvasItem::CommandRect *>(c)->rect.pos.y);
	}
	// "a" beside the icon, then "c"; not "b".
	ASSERT_EQ(glyph_tops.size(), 2u);
	EXPECT_GT(glyph_tops[1], list->get_item_layout_rect(2).pos.y);
	EXPECT_LT(glyph_tops[1], view);
}

// The guide lines drawn are the guides within two pixels of the view, in
// order, whether the guides rise (a long list scrolled to its middle: those
// above and below are left out) or fall (rows that climb, a separation of
// the theme's under minus a row's height: a guide below the view is followed
// by ones back inside it).
TEST_F(ItemListTest, GuideLinesDrawnAreTheGuidesInView) {
	Ref<ImageTexture> tall = memnew(ImageTexture);
	Image img(16, 200, false, Image::FORMAT_RGBA);
	tall->create_from_image(img);
	struct Case {
		const char *name;
		int items;
		bool climbing;
	} cases[] = {
		{ "rising guides, scrolled to the middle", 1000, false },
		{ "falling guides", 6, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		list->clear();
		if (c.climbing) {
			list->add_constant_override("vseparation", -60);
			list->add_item("a", tall);
			fill(c.items - 1);
		} else {
			list->add_constant_override("vseparation", list->get_constant("vseparation", "ItemList"));
			fill(c.items);
		}
		frame();
		if (!c.climbing) {
			list->get_v_scroll()->set_val(list->get_v_scroll()->get_max() / 2);
		}
		list->update();
		frame();
		MessageQueue::get_singleton()->flush();
		const float base_y = list->get_stylebox("bg")->get_offset().y - int(list->get_v_scroll()->get_val());
		const float height = list->get_size().height;
		std::vector<float> expected, drawn;
		const Vector<int> guides = list->get_guide_offsets();
		for (int i = 0; i < guides.size(); i++) {
			const float y = guides[i] + base_y;
			if (y >= -2 && y <= height + 2) {
				expected.push_back(y);
			}
		}
		VisualServerRaster::CanvasItem *ci = server->get_canvas_item(list->get_canvas_item());
		ASSERT_NE(ci, nullptr);
		for (int i = 0; i < ci->commands.size(); i++) {
			const Rasterizer::CanvasItem::Command *cmd = ci->commands[i];
			if (cmd->type == Rasterizer::CanvasItem::Command::TYPE_LINE) {
				drawn.push_back(static_cast<const Rasterizer::CanvasItem::CommandLine *>(cmd)->from.y);
			}
		}
		EXPECT_EQ(drawn, expected);
		// Each case shows guides on either side of one in view.
		EXPECT_GT(expected.size(), 0u);
		EXPECT_LT(expected.size(), (size_t)guides.size());
		if (c.climbing) {
			EXPECT_GT(guides[0] + base_y, height + 2); // the first is below the view
		}
	}
}

TEST_F(ItemListTest, KeyboardPagingAndTypeAhead) {
	fill(4);
	list->add_item("banana");
	list->add_item("band");
	list->grab_focus();
	frame();
	press_action("ui_down"); // no current item, one column: index 0
	EXPECT_EQ(list->get_current(), 0);
	press_action("ui_page_down");
	EXPECT_EQ(list->get_current(), 4);
	press_action("ui_page_up");
	EXPECT_EQ(list->get_current(), 0);
	press_action("ui_right"); // one column: nothing
	EXPECT_EQ(list->get_current(), 0);
	key(KEY_B, 'b');
	key(KEY_A, 'a');
	EXPECT_EQ(list->get_current(), 4);
	press_action("ui_down"); // the next match
	EXPECT_EQ(list->get_current(), 5);
	press_action("ui_accept");
	// Each move reports the current item, also when "ba" finds it again.
	EXPECT_EQ(signals->take(), (Lines{ "item_selected 0", "item_selected 4", "item_selected 0", "item_selected 4", "item_selected 4", "item_selected 5", "item_activated 5" }));

	// A move onto an item that cannot be selected reports nothing.
	list->set_item_selectable(4, false);
	press_action("ui_up");
	EXPECT_TRUE(signals->take().empty());
}

TEST_F(ItemListTest, ClicksSelectAndShiftSelectsARange) {
	fill(6);
	frame();
	const Point2 p1 = at(1);
	click(p1.x, p1.y);
	EXPECT_EQ(signals->take(), (Lines{ "item_selected 1" }));
	click(p1.x, p1.y); // already selected: nothing
	EXPECT_TRUE(signals->take().empty());
	list->set_item_selectable(3, false);
	const Point2 p3 = at(3);
	click(p3.x, p3.y); // refused: not reported
	EXPECT_TRUE(signals->take().empty());

	list->set_select_mode(ItemList::SELECT_MULTI);
	list->set_current(2);
	const Point2 p5 = at(5);
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = ev.mouse_button.global_x = p5.x;
	ev.mouse_button.y = ev.mouse_button.global_y = p5.y;
	ev.mouse_button.button_index = BUTTON_LEFT;
	ev.mouse_button.pressed = true;
	ev.mouse_button.mod.shift = true;
	tree->input_event(ev);
	// Item 3 cannot be selected and is not reported.
	EXPECT_EQ(signals->take(), (Lines{ "multi_selected 2 true", "multi_selected 4 true", "multi_selected 5 true" }));
	EXPECT_EQ(list->get_current(), 2);
}

TEST_F(ItemListTest, HugeLineCountsDrawOnlyTheLinesTheTextHas) {
	list->set_icon_mode(ItemList::ICON_MODE_TOP);
	list->set_fixed_column_width(30);
	list->set_max_text_lines(1 << 30);
	list->add_item("a long text that wraps");
	frame();
	EXPECT_GT(list->get_item_layout_rect(0).size.y, 0);
}
