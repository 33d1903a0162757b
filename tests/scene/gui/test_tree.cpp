// Trees: the item model and its cells, columns and layout, the selection
// walks with their signals, and input through a running GUI tree (keys,
// clicks, folding, cell buttons, in-place editing); handlers that free items
// or the tree itself, items from other trees, and trees deep enough to
// overflow any recursion.

#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/tree.h"
#include "tests/scene/gui/list_controls_test.h"

#include <algorithm>
#include <map>
#include <random>

using Lines = std::vector<std::string>;

// A texture that counts how often its size is asked.
class SizeCountingTexture : public Texture {
	OV_CLASS(SizeCountingTexture, Texture);

public:
	mutable int asked = 0;
	int side = 12;
	RID get_rid() const override { return RID(); }
	int get_width() const override { return asked++, side; }
	int get_height() const override { return asked++, side; }
	Size2 get_size() const override { return asked++, Size2(side, side); }
	bool has_alpha() const override { return true; }
	void set_flags(uint32_t p_flags) override {}
	uint32_t get_flags() const override { return 0; }
};

class TreeTest : public ListControlsTest {
protected:
	Tree *tree_control = nullptr;

	void SetUp() override {
		ListControlsTest::SetUp();
		tree_control = rect<Tree>(root(), "tree", 0, 0, 200, 200);
		signals->listen(tree_control, { "item_selected", "cell_selected", "multi_selected", "item_edited", "item_collapsed", "button_pressed", "custom_popup_edited", "item_activated" });
	}
	TreeItem *item(TreeItem *p_parent, const char *p_name, int p_columns_text = 1) {
		TreeItem *it = tree_control->create_item(p_parent);
		it->set_meta("name", p_name);
		for (int i = 0; i < p_columns_text; i++) {
			it->set_text(i, i == 0 ? String(p_name) : String(p_name) + itos(i));
		}
		return it;
	}
	std::string names(TreeItem *p_first) {
		std::string s;
		for (TreeItem *it = p_first; it; it = it->get_next()) {
			s += String(it->get_meta("name")).utf8().get_data();
		}
		return s;
	}
	// Height of one row as laid out (text rows).
	int row_h() {
		tree_control->update_cache();
		return tree_control->compute_item_height(tree_control->get_root()) + tree_control->get_constant("vseparation");
	}
	// Control y of the middle of shown row p_row (titles hidden, no scroll).
	int row_y(int p_row) {
		return int(tree_control->get_stylebox("bg")->get_offset().y) + p_row * row_h() + row_h() / 2;
	}
};

TEST_F(TreeTest, CellsSnapClampAndResetByMode) {
	TreeItem *it = item(nullptr, "r");
	struct Case {
		double step, min, max, value, expected;
	} cases[] = {
		{ 0.5, 0, 100, 1.3, 1.5 },
		{ 1, 0, 100, 100.4, 100 },
		{ 0, 0, 100, 12.34, 12.34 },
		{ 0, 0, 100, -3, 0 },
		{ 1, 10, 5, 7, 5 }, // min above max: max wins
	};
	for (const Case &c : cases) {
		it->set_range_config(0, c.min, c.max, c.step);
		it->set_range(0, c.value);
		EXPECT_DOUBLE_EQ(it->get_range(0), c.expected) << c.value;
	}
	it->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	it->set_range(0, 2);
	it->set_text(0, "x,y,z");
	double min = -1, max = -1, step = -1;
	it->get_range_config(0, min, max, step);
	EXPECT_EQ(std::vector<double>({ min, max, step }), std::vector<double>({ 0, 3, 0 }));
	EXPECT_EQ(it->get_range(0), 2);

	it->set_checked(0, true);
	it->set_icon(0, tree_control->get_icon("checked"));
	it->set_metadata(0, 42);
	it->add_button(0, tree_control->get_icon("arrow"));
	it->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	EXPECT_FALSE(it->is_checked(0));
	EXPECT_TRUE(it->get_icon(0).is_null());
	EXPECT_EQ(int(it->get_metadata(0)), 42);
	EXPECT_EQ(it->get_button_count(0), 1);

	Dictionary d = it->call("get_range_config", 0);
	EXPECT_EQ(double(d["max"]), 100.0);
	EXPECT_EQ(bool(d["expr"]), false);
	it->set_range_config(0, 0, 1, 0.1, true);
	d = it->call("get_range_config", 0);
	EXPECT_EQ(bool(d["expr"]), true);

	ErrorCapture errors;
	d = it->call("get_range_config", 3);
	EXPECT_EQ(double(d["min"]), 0.0); // defined, not left unwritten
	EXPECT_EQ(it->get_button_count(5), -1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_column out of size (cells.size()).", "Index p_column out of size (cells.size())." }));
}

TEST_F(TreeTest, ButtonIdsFollowTheirIndexWhenNotGiven) {
	TreeItem *it = item(nullptr, "r");
	Ref<Texture> t = tree_control->get_icon("arrow");
	it->add_button(0, t);
	it->add_button(0, t);
	EXPECT_EQ(it->get_button_id(0, 0), 0);
	EXPECT_EQ(it->get_button_id(0, 1), 1);
	it->erase_button(0, 0);
	EXPECT_EQ(it->get_button_id(0, 0), 1);
	it->add_button(0, t);
	EXPECT_EQ(it->get_button_id(0, 1), 1);
	EXPECT_EQ(it->get_button_by_id(0, 1), 0);
	ErrorCapture errors;
	it->add_button(0, Ref<Texture>());
	it->set_button(0, 0, Ref<Texture>());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !p_button.is_valid() ' is true.", "Condition ' p_button.is_null() ' is true." }));
	Variant::CallError ce;
	const Variant col = 0;
	const Variant *args[2] = { &col, &col };
	it->call("add_button", args, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
}

TEST_F(TreeTest, SiblingsReorderAndItemsLinkAsCreated) {
	struct Case {
		const char *op;
		int who;
		const char *expected;
	} cases[] = {
		{ "bottom", 0, "BCDAE" },
		{ "bottom", 2, "ABDCE" },
		{ "top", 3, "DABCE" },
		{ "top", 0, "ABCDE" },
		{ "remove", 3, "ABCE" },
		{ "free", 3, "ABCE" },
	};
	for (const Case &c : cases) {
		tree_control->clear();
		TreeItem *r = item(nullptr, "r");
		TreeItem *kids[4];
		const char *n[4] = { "A", "B", "C", "D" };
		for (int i = 0; i < 4; i++) {
			kids[i] = item(r, n[i]);
		}
		const std::string op = c.op;
		if (op == "top") {
			kids[c.who]->move_to_top();
		} else if (op == "bottom") {
			kids[c.who]->move_to_bottom();
		} else if (op == "remove") {
			r->remove_child(kids[c.who]);
			memdelete(kids[c.who]);
		} else {
			memdelete(kids[c.who]);
		}
		item(r, "E"); // appended after whatever is last now
		EXPECT_EQ(names(r->get_children()), c.expected) << c.op << " " << c.who;
		EXPECT_EQ(tree_control->get_last_item()->get_text(0), "E");
	}

	// A second parentless item wraps the tree.
	tree_control->clear();
	TreeItem *first = item(nullptr, "first");
	TreeItem *second = item(nullptr, "second");
	EXPECT_EQ(tree_control->get_root(), second);
	EXPECT_EQ(first->get_parent(), second);
	EXPECT_EQ(first->get_prev_visible(), second);
	tree_control->set_hide_root(true);
	EXPECT_EQ(first->get_prev_visible(), nullptr);

	ErrorCapture errors;
	second->remove_child(item(first, "grandchild"));
	second->call("remove_child", Variant(tree_control));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Method/Function Failed.", "Parameter ' p_item ' is null." }));
}

// Clearing a branch frees every item below it, whatever its shape, and
// leaves the branch ready for new children; the items beside it stay.
TEST_F(TreeTest, ClearingABranchFreesItsWholeSubtree) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	TreeItem *a1 = item(a, "1");
	std::vector<uint32_t> below = { a1->get_instance_ID(), item(a1, "x")->get_instance_ID(), item(a1, "y")->get_instance_ID() };
	TreeItem *chain = item(a, "2");
	for (int i = 0; i < 3; i++) {
		chain = item(chain, "c");
		below.push_back(chain->get_instance_ID());
	}
	below.push_back(item(a, "3")->get_instance_ID());
	item(r, "b");
	a->get_children()->get_next()->select(0);

	a->clear_children();
	for (uint32_t id : below) {
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}
	EXPECT_EQ(a->get_children(), nullptr);
	EXPECT_EQ(tree_control->get_selected(), nullptr);
	item(a, "n");
	EXPECT_EQ(names(a->get_children()), "n");
	EXPECT_EQ(names(r->get_children()), "ab");
	EXPECT_EQ(String(tree_control->get_last_item()->get_meta("name")), "b");
}

// Cells of columns that went away come back empty; the others keep theirs.
TEST_F(TreeTest, ColumnsDroppedAndAddedAgainComeBackEmpty) {
	tree_control->set_columns(3);
	TreeItem *r = item(nullptr, "r", 3);
	r->set_checked(0, true);
	tree_control->set_columns(1);
	EXPECT_EQ(r->get_cell_count(), 1);
	tree_control->set_columns(3);
	EXPECT_EQ(r->get_text(0), "r");
	EXPECT_TRUE(r->is_checked(0));
	EXPECT_EQ(r->get_text(1), "");
	EXPECT_EQ(r->get_text(2), "");
	ErrorCapture errors;
	EXPECT_EQ(r->get_text(3), "");
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(TreeTest, ItemsOfAnotherTreeNeverBecomeParents) {
	Tree *other = rect<Tree>(root(), "other", 0, 0, 100, 100);
	TreeItem *foreign = other->create_item();
	ErrorCapture errors;
	EXPECT_EQ(tree_control->create_item(foreign), nullptr);
	Object *made = tree_control->call("create_item", Variant(other)); // not an item: a new root
	EXPECT_EQ(made, tree_control->get_root());
	EXPECT_EQ(errors.count(), 1u);

	// A detached item outlives its tree and then belongs to none.
	TreeItem *keep = other->create_item(foreign);
	foreign->remove_child(keep);
	memdelete(other);
	EXPECT_EQ(keep->get_tree(), nullptr);
	keep->set_text(0, "still fine");
	keep->set_collapsed(true);
	keep->select(0);
	EXPECT_EQ(keep->get_text(0), "still fine");
	memdelete(keep);
}

TEST_F(TreeTest, ColumnWidthsShareTheFreeWidthByMinimum) {
	const float margins = tree_control->get_stylebox("bg")->get_minimum_size().width;
	struct Case {
		float free_width;
		int min0, min1;
		bool expand0;
		int w0, w1;
	} cases[] = {
		{ 800, 100, 300, true, 200, 600 },
		{ 350, 100, 300, true, 100, 300 },
		{ 400, 50, 100, false, 50, 350 },
		// Products past 32 bits.
		{ 4000, 1000000, 2000000, true, 1333, 2666 },
	};
	tree_control->set_columns(2);
	for (const Case &c : cases) {
		tree_control->set_size(Size2(c.free_width + margins, 200));
		tree_control->set_column_min_width(0, c.min0);
		tree_control->set_column_min_width(1, c.min1);
		tree_control->set_column_expand(0, c.expand0);
		tree_control->update_scrollbars(); // no rows: both bars hidden
		if (c.min0 > 100000) {
			// Wider than free: each takes its minimum; make the area wide.
			tree_control->set_size(Size2(3000000 + 4000 + margins, 200));
			tree_control->update_scrollbars();
			EXPECT_EQ(tree_control->get_column_width(0), int(int64_t(3004000) * c.min0 / 3000000));
			continue;
		}
		EXPECT_EQ(tree_control->get_column_width(0), c.w0) << c.free_width;
		EXPECT_EQ(tree_control->get_column_width(1), c.w1) << c.free_width;
	}
	ErrorCapture errors;
	EXPECT_EQ(tree_control->get_column_width(2), -1);
	tree_control->set_columns(0);
	EXPECT_EQ(tree_control->get_columns(), 2);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_column out of size (columns.size()).", "Condition ' p_columns<1 ' is true." }));
}

TEST_F(TreeTest, SelectionWalksEmitInTreeOrder) {
	tree_control->set_columns(2);
	TreeItem *r = item(nullptr, "r", 2);
	TreeItem *a = item(r, "a", 2);
	TreeItem *b = item(r, "b", 2);
	TreeItem *c = item(b, "c", 2);
	b->set_collapsed(true);
	signals->take();

	// Single: one selected cell in the whole tree, collapsed branches too.
	c->select(1);
	a->select(0);
	a->select(0); // again: nothing
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "cell_selected" }));
	EXPECT_FALSE(c->is_selected(1));
	EXPECT_EQ(tree_control->get_selected(), a);

	// Row: a signal for every newly selected cell.
	tree_control->set_select_mode(Tree::SELECT_ROW);
	b->select(1);
	EXPECT_EQ(signals->take(), (Lines{ "item_selected", "item_selected" }));
	EXPECT_EQ(tree_control->get_selected_column(), 0);

	// Multi: select only sets the flag; a walk reports every deselection.
	tree_control->set_select_mode(Tree::SELECT_MULTI);
	r->select(0);
	c->select(0);
	EXPECT_TRUE(signals->take().empty());
	tree_control->select_single_item(a, r, 1);
	EXPECT_EQ(signals->take(), (Lines{ "multi_selected r 0 false", "cell_selected", "multi_selected a 1 true", "multi_selected b 0 false", "multi_selected b 1 false", "multi_selected c 0 false" }));
	EXPECT_EQ(tree_control->get_next_selected(nullptr), a);
	EXPECT_EQ(tree_control->get_next_selected(a), nullptr);

	// A range from the cursor to a later item, children of collapsed ones included.
	bool in_range = false;
	tree_control->select_single_item(c, r, 0, a, &in_range);
	EXPECT_EQ(signals->take(), (Lines{ "multi_selected a 0 true", "multi_selected b 0 true", "multi_selected b 1 true", "multi_selected c 0 true", "multi_selected c 1 true" }));
	EXPECT_EQ(tree_control->get_selected(), a);
}

TEST_F(TreeTest, CollapsingTheCursorsAncestorMovesTheCursor) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	TreeItem *aa = item(a, "aa");
	aa->select(0);
	signals->take();
	a->set_collapsed(true);
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "item_collapsed a" }));
	EXPECT_EQ(tree_control->get_selected(), a);
	a->set_collapsed(false);
	EXPECT_EQ(signals->take(), (Lines{ "item_collapsed a" }));

	tree_control->set_select_mode(Tree::SELECT_MULTI);
	aa->set_as_cursor(0);
	a->set_collapsed(true);
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "item_collapsed a" }));
	EXPECT_FALSE(a->is_selected(0) && aa->is_selected(0));
}

// By hand from the default theme: its font is 13 px high and the tree's
// "vseparation" is 4, so a text row is 13 + 4 = 17 high and takes 17 + 4 = 21
// px of the list (the separation comes again below each row). Titles are
// hidden, so offsets start at 0.
TEST_F(TreeTest, RowHeightsOffsetsAndAHiddenRoot) {
	tree_control->update_cache();
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	TreeItem *b = item(r, "b");
	TreeItem *bb = item(b, "bb");
	EXPECT_EQ(tree_control->compute_item_height(a), 17);
	EXPECT_EQ(tree_control->get_item_offset(b), 2 * 21); // below r and a
	EXPECT_EQ(tree_control->get_item_offset(bb), 3 * 21);
	b->set_collapsed(true);
	EXPECT_EQ(tree_control->get_item_offset(bb), -1);
	b->set_collapsed(false);

	// A 32 px square icon: 32 + 4 = 36. Limited to 20 px wide it is drawn
	// 20 high (32 * 20 / 32): 20 + 4 = 24. An icon lower than the font
	// leaves the row at the font's 17.
	Ref<SizeCountingTexture> big = memnew(SizeCountingTexture);
	big->side = 32;
	a->set_icon(0, big);
	EXPECT_EQ(tree_control->compute_item_height(a), 36);
	a->set_icon_max_width(0, 20);
	EXPECT_EQ(tree_control->compute_item_height(a), 24);
	EXPECT_EQ(tree_control->get_item_offset(b), 21 + 24 + 4);
	a->set_icon_max_width(0, 8); // 8 high
	EXPECT_EQ(tree_control->compute_item_height(a), 17);
	a->set_icon_max_width(0, 20);

	// A hidden root takes no height but keeps its separation: a starts at 4.
	tree_control->set_hide_root(true);
	EXPECT_EQ(tree_control->get_item_offset(a), 4);
	int col = -1, h = 0;
	EXPECT_EQ(tree_control->_find_item_at_pos(r, Point2(5, 0), col, h), a);
	EXPECT_EQ(col, 0);
	// The whole list: 4, then a (24 + 4), b and bb (21 each).
	EXPECT_EQ(tree_control->get_item_height(r), 4 + 28 + 2 * 21);
}

// An item edited in its third column, cut to one column and then detached,
// keeps its one cell when the tree grows again: a late commit to the third
// column must not write past the item's cells.
TEST_F(TreeTest, ALateCommitToADetachedItemPastItsCellsChangesNothing) {
	tree_control->set_columns(3);
	TreeItem *r = item(nullptr, "r");
	TreeItem *n = item(r, "n");
	n->set_cell_mode(2, TreeItem::CELL_MODE_RANGE);
	n->set_range_config(2, 0, 10, 1);
	n->set_editable(2, true);
	n->select(2);
	ASSERT_TRUE(tree_control->edit_selected());
	tree_control->set_columns(1);
	r->remove_child(n);
	tree_control->set_columns(3);
	EXPECT_EQ(n->get_cell_count(), 1);
	signals->take();
	tree_control->call("_text_editor_enter", "1");
	tree_control->call("_value_editor_changed", 1.0);
	tree_control->call("_popup_select", 1);
	EXPECT_TRUE(signals->take().empty());
	EXPECT_EQ(n->get_cell_count(), 1);
	memdelete(n);
}

// Rows with icons are not measured again at every lookup: a lookup asks each
// distinct texture for its size once, and an icon that changed its size is
// seen by the next lookup.
TEST_F(TreeTest, ALookupAsksEachIconForItsSizeOnce) {
	Ref<SizeCountingTexture> icon = memnew(SizeCountingTexture);
	TreeItem *r = item(nullptr, "r");
	std::vector<TreeItem *> rows;
	for (int i = 0; i < 100; i++) {
		TreeItem *it = item(r, "x");
		it->set_icon(0, icon);
		rows.push_back(it);
	}
	const int before = tree_control->get_item_offset(rows.back());
	icon->asked = 0;
	for (int i = 0; i < 50; i++) {
		tree_control->get_item_offset(rows[i]);
		tree_control->get_item_height(r);
	}
	EXPECT_EQ(icon->asked, 100); // 100 lookups, not 100 x 100 rows
	icon->side = 60;
	EXPECT_EQ(tree_control->get_item_offset(rows.back()), before + 99 * (60 - std::max(12, int(tree_control->get_font("font")->get_height()))));
}

TEST_F(TreeTest, DeepTreesNeitherRecurseNorOverflow) {
	TreeItem *it = item(nullptr, "r");
	for (int i = 0; i < 100000; i++) {
		it = tree_control->create_item(it);
	}
	EXPECT_EQ(tree_control->get_last_item(), it);
	it->select(0);
	EXPECT_EQ(tree_control->get_item_offset(it), 100000 * row_h());
	frame(); // draws the rows above and stops below the view
	tree_control->clear();
	EXPECT_EQ(tree_control->get_root(), nullptr);
	EXPECT_EQ(tree_control->get_selected(), nullptr);
}

// The tree keeps its shown rows between frames. After every edit of a random
// run, what it answers must be what a walk over the live items gives: each
// item's offset (-1 when not shown), the content height, and every few edits
// the rows a frame draws at a random scroll. The edits cover everything a
// row's height or the shown order reads, including a texture resized behind
// the tree's back.
TEST_F(TreeTest, KeptRowsMatchAWalkOverTheLiveItemsAfterRandomEdits) {
	std::mt19937 rng(47);
	auto pick = [&](int p_n) { return int(rng() % uint32_t(p_n)); };
	Ref<ImageTexture> textures[3];
	for (int i = 0; i < 3; i++) {
		textures[i].instance();
		textures[i]->create(4 + 9 * i, 3 + 11 * i, Image::FORMAT_RGBA);
	}
	tree_control->set_columns(2);
	std::vector<uint32_t> ids;
	int serial = 0;
	auto alive = [&]() {
		std::vector<TreeItem *> out;
		for (uint32_t id : ids) {
			if (Object *o = ObjectDB::get_instance(id)) {
				out.push_back(o->cast_to<TreeItem>());
			}
		}
		return out;
	};
	auto attached = [&](TreeItem *p_item) {
		while (p_item->get_parent()) {
			p_item = p_item->get_parent();
		}
		return p_item == tree_control->get_root();
	};
	auto make = [&](TreeItem *p_parent) {
		TreeItem *it = item(p_parent, std::to_string(serial++).c_str());
		it->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM); // its draws are logged
		it->set_custom_draw(0, signals, "_record");
		ids.push_back(it->get_instance_ID());
	};
	make(nullptr);
	for (int i = 0; i < 40; i++) {
		std::vector<TreeItem *> items = alive();
		make(items[pick(int(items.size()))]);
	}
	VScrollBar *bar = nullptr;
	for (int i = 0; i < tree_control->get_child_count(); i++) {
		bar = bar ? bar : tree_control->get_child(i)->cast_to<VScrollBar>();
	}
	ASSERT_NE(bar, nullptr);

	for (int step = 0; step < 400; step++) {
		std::vector<TreeItem *> items = alive();
		TreeItem *it = items[pick(int(items.size()))];
		const int col = pick(tree_control->get_columns());
		const Ref<Texture> texture = textures[pick(3)];
		switch (pick(15)) {
			case 0:
			case 1:
				if (attached(it)) {
					make(it);
				}
				break;
			case 2:
				if (it != tree_control->get_root()) {
					memdelete(it);
				}
				break;
			case 3:
				if (it->get_parent() && pick(4) == 0) {
					it->get_parent()->remove_child(it);
				}
				break;
			case 4:
				pick(2) ? it->move_to_top() : it->move_to_bottom();
				break;
			case 5:
			case 6:
				it->set_collapsed(!it->is_collapsed());
				break;
			case 7:
				it->set_icon(col, pick(3) ? texture : Ref<Texture>());
				break;
			case 8:
				it->set_icon_max_width(col, pick(3) * 5);
				it->set_icon_region(col, pick(2) ? Rect2() : Rect2(0, 0, 3, 1 + pick(30)));
				break;
			case 9:
				if (it->get_button_count(col) > 0 && pick(2)) {
					it->erase_button(col, 0);
				} else {
					it->add_button(col, texture);
				}
				break;
			case 10:
				if (col > 0) {
					it->set_cell_mode(col, pick(2) ? TreeItem::CELL_MODE_CHECK : TreeItem::CELL_MODE_RANGE);
				}
				break;
			case 11:
				tree_control->set_columns(1 + pick(3));
				break;
			case 12:
				tree_control->set_hide_root(!tree_control->is_root_hidden());
				break;
			case 13:
				textures[pick(3)]->set_size_override(Size2(1 + pick(20), 1 + pick(40)));
				break;
			case 14:
				tree_control->add_constant_override("vseparation", pick(7));
				break;
		}
		tree_control->update_cache();

		const int vsep = tree_control->get_constant("vseparation");
		std::map<TreeItem *, int> offsets;
		int ofs = 0;
		for (TreeItem *row = tree_control->get_root(); row; row = row->get_next_visible()) {
			offsets[row] = ofs;
			ofs += tree_control->compute_item_height(row) + vsep;
		}
		ASSERT_EQ(tree_control->get_item_height(tree_control->get_root()), ofs) << "step " << step;
		for (TreeItem *item : alive()) {
			const auto found = offsets.find(item);
			ASSERT_EQ(tree_control->get_item_offset(item), found == offsets.end() ? -1 : found->second) << "step " << step;
		}

		if (step % 8 != 0) {
			continue;
		}
		frame(); // the scroll bar takes the new range
		bar->set_val(pick(ofs + 1));
		tree_control->update();
		signals->take();
		frame();
		Lines drawn;
		for (const std::string &line : signals->take()) {
			drawn.push_back(line.substr(line.rfind(' ') + 1));
		}
		// The rows in view whose first cell has room after the indent.
		const float scroll = tree_control->get_scroll().y;
		const float view = tree_control->get_size().height - tree_control->get_stylebox("bg")->get_minimum_size().height;
		const int margin = tree_control->get_constant("item_margin");
		Lines expected;
		int y = 0;
		for (TreeItem *row = tree_control->get_root(); row && y - scroll <= view; row = row->get_next_visible()) {
			if (row == tree_control->get_root() && tree_control->is_root_hidden()) {
				continue;
			}
			const int h = tree_control->compute_item_height(row) + vsep;
			int level = tree_control->is_root_hidden() ? -1 : 0;
			for (TreeItem *p = row->get_parent(); p; p = p->get_parent()) {
				level++;
			}
			if (y + h - scroll > 0 && tree_control->get_column_width(0) > (level + 1) * margin) {
				expected.push_back(String(row->get_meta("name")).utf8().get_data());
			}
			y += h;
		}
		ASSERT_EQ(drawn, expected) << "step " << step << " scroll " << scroll;
	}
}

// A custom draw callback runs in the middle of a frame and may change what
// the rest of the frame reads: the links and folds of the rows below it, or
// the column widths that decide whether a row's first cell has room after
// its indent. The rows drawn after the callback are those of the tree as it
// stands then.
TEST_F(TreeTest, ACustomDrawChangingTheTreeMidFrameShapesTheRowsAfterIt) {
	const int margin = tree_control->get_constant("item_margin");
	struct Case {
		const char *name;
		std::function<void(std::map<std::string, TreeItem *> &)> edit; // run when "a" draws
		Lines drawn;
	};
	// Room after two indents, not three: the rows two levels down go.
	auto narrow = [&](std::map<std::string, TreeItem *> &) {
		tree_control->set_column_expand(0, false);
		tree_control->set_column_min_width(0, 2 * margin + 1);
	};
	const Case cases[] = {
		{ "nothing changes", [](std::map<std::string, TreeItem *> &) {}, { "r", "a", "b", "b1", "b2", "c", "d" } },
		{ "b folds", [](std::map<std::string, TreeItem *> &p_items) { p_items["b"]->set_collapsed(true); }, { "r", "a", "b", "c", "d" } },
		{ "c moves to the top", [](std::map<std::string, TreeItem *> &p_items) { p_items["c"]->move_to_top(); }, { "r", "a", "b", "b1", "b2", "d" } },
		{ "b2 is detached", [](std::map<std::string, TreeItem *> &p_items) { p_items["b"]->remove_child(p_items["b2"]); }, { "r", "a", "b", "b1", "c", "d" } },
		{ "the first column narrows", narrow, { "r", "a", "b", "c", "d" } },
	};
	for (const Case &c : cases) {
		tree_control->clear();
		tree_control->set_column_expand(0, true);
		tree_control->set_column_min_width(0, 1);
		std::map<std::string, TreeItem *> items;
		auto make = [&](TreeItem *p_parent, const char *p_name) {
			TreeItem *it = item(p_parent, p_name);
			it->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
			it->set_custom_draw(0, signals, "_record");
			items[p_name] = it;
			return it;
		};
		TreeItem *r = make(nullptr, "r");
		make(r, "a");
		TreeItem *b = make(r, "b");
		make(b, "b1");
		make(b, "b2");
		make(r, "c");
		make(r, "d");
		frame();
		bool edited = false;
		Lines drawn;
		signals->on_signal = [&](const std::string &p_line) {
			if (p_line.rfind("item_collapsed", 0) == 0) {
				return; // the fold's signal, not a draw
			}
			const std::string name = p_line.substr(p_line.rfind(' ') + 1);
			drawn.push_back(name);
			if (name == "a" && !edited) {
				edited = true;
				c.edit(items);
			}
		};
		signals->take();
		tree_control->update();
		frame();
		signals->on_signal = nullptr;
		EXPECT_EQ(drawn, c.drawn) << c.name;
		if (items["b2"]->get_parent() == nullptr) {
			memdelete(items["b2"]);
		}
	}
}

// A single selection clears every selectable cell the walk from the root
// meets and selects the one asked for, whatever was selected before (several
// cells in the multiple mode, cells made unselectable, items folded away or
// detached). A handler of the selection signal sees the items before the
// new one cleared and those after it untouched; one that selects another
// item from there has the rest of the walk clear what follows.
TEST_F(TreeTest, SingleSelectionsClearWhatTheWalkFromTheRootMeets) {
	std::mt19937 rng(46);
	auto pick = [&](int p_n) { return int(rng() % uint32_t(p_n)); };
	tree_control->set_columns(2);
	std::vector<uint32_t> ids;
	ids.push_back(item(nullptr, "r")->get_instance_ID());
	for (int i = 0; i < 50; i++) {
		TreeItem *parent = ObjectDB::get_instance(ids[pick(int(ids.size()))])->cast_to<TreeItem>();
		ids.push_back(item(parent, std::to_string(i).c_str())->get_instance_ID());
	}
	using State = std::map<std::pair<uint32_t, int>, bool>;
	auto items = [&]() {
		std::vector<TreeItem *> out;
		for (uint32_t id : ids) {
			if (Object *o = ObjectDB::get_instance(id)) {
				out.push_back(o->cast_to<TreeItem>());
			}
		}
		return out;
	};
	auto state = [&]() {
		State st;
		for (TreeItem *it : items()) {
			for (int i = 0; i < it->get_cell_count(); i++) {
				st[{ it->get_instance_ID(), i }] = it->is_selectable(i) ? it->is_selected(i) : false;
			}
		}
		return st;
	};
	// Tree order from the root, folded items included.
	auto order = [&]() {
		std::vector<TreeItem *> out;
		TreeItem *it = tree_control->get_root();
		while (it) {
			out.push_back(it);
			if (it->get_children()) {
				it = it->get_children();
				continue;
			}
			while (it && !it->get_next()) {
				it = it->get_parent();
			}
			it = it ? it->get_next() : nullptr;
		}
		return out;
	};
	// p_state after the walk's step over p_item for a selection of p_cell of
	// p_selected; reads the item's selectable flags as they are now.
	auto step = [&](State &p_state, TreeItem *p_item, TreeItem *p_selected, int p_col, int p_from_col) {
		const bool row = tree_control->get_select_mode() == Tree::SELECT_ROW;
		for (int i = p_from_col; i < tree_control->get_columns() && i < p_item->get_cell_count(); i++) {
			if (p_item->is_selectable(i)) {
				p_state[{ p_item->get_instance_ID(), i }] = p_item == p_selected && (row || i == p_col);
			}
		}
	};
	std::string context;
	for (int round = 0; round < 300; round++) {
		std::vector<TreeItem *> all = items();
		TreeItem *it = all[pick(int(all.size()))];
		const int col = pick(2);
		switch (pick(9)) {
			case 0:
				tree_control->set_select_mode(Tree::SELECT_MULTI);
				for (int k = 0; k < 4; k++) {
					all[pick(int(all.size()))]->select(pick(2));
				}
				continue;
			case 1:
				it->set_selectable(col, pick(3) != 0);
				continue;
			case 2:
				it->set_collapsed(!it->is_collapsed());
				continue;
			case 3:
				if (it->get_parent() && pick(6) == 0) {
					it->get_parent()->remove_child(it);
				}
				continue;
			case 4:
				if (it != tree_control->get_root() && pick(6) == 0) {
					memdelete(it);
				}
				continue;
			default:
				break;
		}
		const bool row_mode = pick(3) == 0;
		tree_control->set_select_mode(row_mode ? Tree::SELECT_ROW : Tree::SELECT_SINGLE);
		const std::vector<TreeItem *> walk = order();
		const auto at = std::find(walk.begin(), walk.end(), it);
		const State before = state();
		State expected = before;
		for (TreeItem *w : walk) {
			step(expected, w, it, col, 0);
		}
		// The handler checks the order once, and may select another item.
		TreeItem *other = !row_mode && pick(3) == 0 ? all[pick(int(all.size()))] : nullptr;
		const int other_col = pick(2);
		bool seen = false;
		signals->on_signal = [&](const std::string &p_line) {
			if (seen || (p_line != "cell_selected" && p_line != "item_selected")) {
				return;
			}
			seen = true;
			State mid = before;
			for (auto w = walk.begin(); w != at; ++w) {
				step(mid, *w, it, col, 0);
			}
			step(mid, it, it, col, 0);
			State now = state();
			for (int i = 0; at != walk.end() && i < it->get_cell_count(); i++) {
				now[{ it->get_instance_ID(), i }] = mid[{ it->get_instance_ID(), i }]; // the item itself is mid-step
			}
			EXPECT_EQ(now, mid) << context << " in the handler";
			if (other) {
				const std::vector<TreeItem *> walk2 = order();
				expected = now;
				for (TreeItem *w : walk2) {
					step(expected, w, other, other_col, 0);
				}
				other->select(other_col);
				// The outer walk goes on: the rest of the item's cells, then
				// every item after it.
				if (at != walk.end()) {
					step(expected, it, it, col, col + 1);
					const std::vector<TreeItem *> walk3 = order();
					for (auto w = std::find(walk3.begin(), walk3.end(), it) + 1; w < walk3.end(); ++w) {
						step(expected, *w, it, col, 0);
					}
				}
			}
		};
		context = "round " + std::to_string(round);
		it->select(col);
		signals->on_signal = nullptr;
		signals->take();
		ASSERT_EQ(state(), expected) << context;
	}
}

TEST_F(TreeTest, HandlersFreeingItemsAndTheTreeDuringAWalk) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	TreeItem *b = item(r, "b");
	// Freed in a handler: it goes once the walk is done.
	signals->on_signal = [&](const std::string &p_line) {
		if (p_line == "cell_selected" && b) {
			memdelete(b);
			b = nullptr;
			EXPECT_EQ(tree_control->create_item(r), nullptr); // refused while walking
		}
	};
	{
		ErrorCapture errors;
		a->select(0);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' blocked>0 ' is true. returned: __null" }));
	}
	EXPECT_EQ(names(r->get_children()), "a");
	EXPECT_EQ(tree_control->get_blocked(), 0);

	// The tree itself freed by a handler in the middle of a walk.
	tree_control->set_select_mode(Tree::SELECT_MULTI);
	TreeItem *c = item(r, "c");
	a->select(0);
	c->select(0);
	signals->on_signal = [&](const std::string &p_line) {
		if (tree_control && p_line.rfind("multi_selected", 0) == 0) {
			memdelete(tree_control);
			tree_control = nullptr;
		}
	};
	tree_control->select_single_item(r, r, 0);
	EXPECT_EQ(tree_control, nullptr);
}

TEST_F(TreeTest, KeysMoveTheCursorByRowsAndPages) {
	TreeItem *r = item(nullptr, "r");
	tree_control->set_hide_root(true);
	std::vector<TreeItem *> rows;
	for (int i = 0; i < 20; i++) {
		rows.push_back(item(r, ("i" + std::to_string(i)).c_str()));
	}
	tree_control->grab_focus();
	frame();
	key(KEY_DOWN); // no cursor: the first shown item
	EXPECT_EQ(tree_control->get_selected(), rows[0]);
	key(KEY_DOWN);
	key(KEY_DOWN);
	EXPECT_EQ(tree_control->get_selected(), rows[2]);
	struct Case {
		uint32_t key;
		int expected;
	} cases[] = {
		{ KEY_PAGEDOWN, 12 },
		{ KEY_PAGEDOWN, 19 },
		{ KEY_PAGEDOWN, 19 }, // at the last row: nothing
		{ KEY_PAGEUP, 9 },
		{ KEY_UP, 8 },
	};
	for (const Case &c : cases) {
		key(c.key);
		EXPECT_EQ(tree_control->get_selected(), rows[c.expected]) << c.key;
	}
	// Scrolled so that the cursor shows.
	tree_control->set_select_mode(Tree::SELECT_MULTI);
	signals->take();
	key(KEY_DOWN);
	key(KEY_SPACE);
	key(KEY_SPACE);
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "multi_selected i9 0 true", "multi_selected i9 0 false" }));
}

TEST_F(TreeTest, TypingSearchesFromTheRoot) {
	TreeItem *r = item(nullptr, "r");
	item(r, "apple");
	TreeItem *banana = item(r, "Banana");
	TreeItem *band = item(r, "band");
	tree_control->grab_focus();
	key(KEY_B, 'b');
	key(KEY_A, 'a');
	EXPECT_EQ(tree_control->get_selected(), banana);
	key(KEY_DOWN); // the next match below
	EXPECT_EQ(tree_control->get_selected(), band);
	key(KEY_ESCAPE); // ends the search
	key(KEY_UP);
	EXPECT_EQ(tree_control->get_selected(), banana);
}

TEST_F(TreeTest, ClicksSelectFoldToggleAndPressButtons) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	item(a, "aa");
	TreeItem *b = item(r, "b");
	b->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	b->set_editable(0, true);
	Ref<Texture> icon = tree_control->get_icon("arrow");
	r->add_button(0, icon, 77);
	frame();
	const int bx = int(tree_control->get_stylebox("bg")->get_offset().x);
	const int margin = tree_control->get_constant("item_margin");
	signals->take();

	click(bx + margin + 20, row_y(1)); // the text of a
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected" }));
	click(bx + margin + 2, row_y(1)); // a's fold area
	EXPECT_EQ(signals->take(), (Lines{ "item_collapsed a" }));
	EXPECT_TRUE(a->is_collapsed());
	frame();
	// b is now the third row; its check box sits after the indentation.
	click(bx + 2 * margin + 2, row_y(2));
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "item_edited" }));
	EXPECT_TRUE(b->is_checked(0));

	// A cell button reports on release, wherever the pointer is then.
	const int right = bx + tree_control->get_column_width(0) - 3;
	const int y0 = row_y(0);
	button(right, y0, true);
	button(5, 190, false);
	EXPECT_EQ(signals->take(), (Lines{ "button_pressed r 0 77" }));
	EXPECT_EQ(tree_control->get_pressed_button(), 0);

	// The pressed item freed before the release: nothing reported.
	button(right, y0, true);
	memdelete(r);
	button(right, y0, false);
	EXPECT_TRUE(signals->take().empty());
}

TEST_F(TreeTest, InPlaceTextEditCommitsOnEnter) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	a->set_editable(0, true);
	TreeItem *n = item(r, "n");
	n->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	n->set_range_config(0, 0, 5, 0.5);
	n->set_editable(0, true);
	frame();
	tree_control->grab_focus();
	a->select(0);
	signals->take();
	key(KEY_RETURN); // opens the editor, emits nothing
	EXPECT_TRUE(signals->take().empty());
	tree_control->call("_text_editor_enter", "renamed");
	EXPECT_EQ(a->get_text(0), "renamed");
	EXPECT_EQ(signals->take(), (Lines{ "item_edited" }));

	n->select(0);
	signals->take();
	tree_control->edit_selected(); // configuring the slider edits nothing
	EXPECT_TRUE(signals->take().empty());
	HSlider *slider = nullptr;
	for (int i = 0; i < tree_control->get_child_count(); i++) {
		if (HSlider *h = tree_control->get_child(i)->cast_to<HSlider>()) {
			slider = h;
		}
	}
	ASSERT_NE(slider, nullptr);
	EXPECT_TRUE(slider->is_visible());
	EXPECT_EQ(slider->get_max(), 5);
	slider->set_val(1.5); // each later move commits at once
	EXPECT_EQ(n->get_range(0), 1.5);
	EXPECT_EQ(signals->take(), (Lines{ "item_edited" }));
	tree_control->call("_text_editor_enter", "7.3");
	EXPECT_EQ(n->get_range(0), 5);
	tree_control->edit_selected();
	tree_control->call("_text_editor_enter", "2.3");
	EXPECT_EQ(n->get_range(0), 2.5);
	signals->take();

	// Fewer columns than the edited one: the late commit changes nothing.
	tree_control->set_columns(3);
	n->select(2);
	n->set_editable(2, true);
	tree_control->edit_selected();
	tree_control->set_columns(1);
	signals->take();
	tree_control->call("_text_editor_enter", "1");
	tree_control->call("_value_editor_changed", 1.0);
	tree_control->call("_popup_select", 1);
	EXPECT_TRUE(signals->take().empty());

	ErrorCapture errors;
	tree_control->clear();
	EXPECT_FALSE(tree_control->edit_selected());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "No item selected!");
}

TEST_F(TreeTest, PressAndReleaseOpenTheEditorOrDragANumber) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *a = item(r, "a");
	a->set_editable(0, true);
	TreeItem *n = item(r, "n");
	n->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	n->set_editable(0, true);
	frame();
	LineEdit *editor = nullptr;
	for (int i = 0; i < tree_control->get_child_count(); i++) {
		if (LineEdit *e = tree_control->get_child(i)->cast_to<LineEdit>()) {
			editor = e;
		}
	}
	ASSERT_NE(editor, nullptr);
	const int bx = int(tree_control->get_stylebox("bg")->get_offset().x);
	const int x = bx + 2 * tree_control->get_constant("item_margin") + 10;

	// Single mode: the press selects the string cell, the release opens the editor.
	click(x, row_y(1));
	EXPECT_TRUE(editor->is_visible());
	EXPECT_EQ(editor->get_text(), "a");
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected" }));
	editor->set_text("typed");
	editor->emit_signal("text_entered", "typed");
	EXPECT_FALSE(editor->is_visible());
	EXPECT_EQ(a->get_text(0), "typed");
	EXPECT_EQ(signals->take(), (Lines{ "item_edited" }));

	// A numeric cell: a move of more than 2 pixels drags the value instead.
	const int y = row_y(2);
	button(x, y, true);
	motion(x, y - 3, 0, -3, BUTTON_MASK_LEFT); // starts the drag, changes nothing
	EXPECT_EQ(n->get_range(0), 0);
	motion(x, y - 13, 0, -10, BUTTON_MASK_LEFT);
	EXPECT_EQ(n->get_range(0), 6);
	motion(x, y - 23, 0, -10, BUTTON_MASK_LEFT);
	EXPECT_EQ(n->get_range(0), 13);
	button(x, y - 23, false);
	EXPECT_FALSE(editor->is_visible());
	EXPECT_EQ(signals->take(), (Lines{ "cell_selected", "item_edited", "item_edited" }));
}

TEST_F(TreeTest, OptionCellsPickFromTheirPopup) {
	TreeItem *r = item(nullptr, "r");
	TreeItem *o = item(r, "o");
	o->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	o->set_text(0, "x,y,z");
	o->set_editable(0, true);
	frame();
	PopupMenu *options = nullptr;
	for (int i = 0; i < tree_control->get_child_count(); i++) {
		if (PopupMenu *p = tree_control->get_child(i)->cast_to<PopupMenu>()) {
			options = p;
		}
	}
	ASSERT_NE(options, nullptr);
	const int x = int(tree_control->get_stylebox("bg")->get_offset().x) + 2 * tree_control->get_constant("item_margin") + 10;
	button(x, row_y(1), true); // opens at once, below the row
	EXPECT_TRUE(options->is_visible());
	ASSERT_EQ(options->get_item_count(), 3);
	EXPECT_EQ(options->get_item_text(2), "z");
	EXPECT_FLOAT_EQ(options->get_global_pos().y, tree_control->get_global_pos().y + 2 * row_h());
	signals->take();
	options->activate_item(2);
	EXPECT_EQ(o->get_range(0), 2);
	EXPECT_EQ(signals->take(), (Lines{ "item_edited" }));
	EXPECT_FALSE(options->is_visible());

	o->set_text(0, ",a"); // two entries, the first one empty
	button(x, row_y(1), false);
	button(x, row_y(1), true);
	EXPECT_EQ(options->get_item_count(), 2);
	EXPECT_EQ(options->get_item_text(0), "");
}
