// Containers and the small controls: box sharing, centring, margins, panels,
// the sort protocol, separators and the texture frames, against rectangles
// computed by hand. Theme values come from overrides so that each case states
// them.

#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/separator.h"
#include "scene/gui/split_container.h"
#include "scene/gui/texture_frame.h"
#include "tests/scene/gui/gui_test.h"

namespace {

// Fixture for the container tests. Containers do not place children at once but queue a sort, so a
// test changes its controls, calls settle(), and only then compares rectangles.
class ContainerTest : public GuiTest {
protected:
	// Flushes the message queue, which runs the queued sorts. Rectangles read before this are
	// those of the previous layout.
	void settle() { MessageQueue::get_singleton()->flush(); }

	// Sets size, flags and ratio before the child joins, so the sort queued by joining already
	// sees them. The parent owns the control and frees it.
	Control *child(Node *p_parent, Size2 p_min, int p_h_flags = Control::SIZE_FILL, float p_ratio = 1) {
		Control *c = memnew(Control);
		c->set_custom_minimum_size(p_min);
		c->set_h_size_flags(p_h_flags);
		c->set_stretch_ratio(p_ratio);
		p_parent->add_child(c);
		return c;
	}
};

struct BoxCase {
	const char *name;
	int width;
	int separation;
	int align;
	// Minimum width, size flags and stretch ratio of one child.
	struct Child {
		float min_w;
		int flags;
		float ratio;
	} children[3];
	// How many entries of the three arrays are in use; the rest are left at zero and not read.
	int count;
	float expected_x[3];
	float expected_w[3];
};

// Each row states a width and up to three children, with the x and width worked out by hand. Boxes
// are 20 high, and filling children take that whole height.
TEST_F(ContainerTest, HBoxSharesSpareWidthByStretchRatio) {
	const int F = Control::SIZE_FILL, EF = Control::SIZE_EXPAND_FILL;
	// For "centred", three children of 10 and two gaps of 4 take 38, so 62 are spare and the first
	// starts at 31. When the middle one expands it takes its 10 plus those 62. For "share below
	// minimum", an even split would give 50, so the first keeps its 80 and the other gets the
	// remaining 20.
	const BoxCase cases[] = {
		{ "centred", 100, 4, BoxContainer::ALIGN_CENTER, { { 10, F, 1 }, { 10, F, 1 }, { 10, F, 1 } }, 3, { 31, 45, 59 }, { 10, 10, 10 } },
		{ "end", 100, 4, BoxContainer::ALIGN_END, { { 10, F, 1 }, { 10, F, 1 }, { 10, F, 1 } }, 3, { 62, 76, 90 }, { 10, 10, 10 } },
		{ "middle expands", 100, 4, BoxContainer::ALIGN_CENTER, { { 10, F, 1 }, { 10, EF, 1 }, { 10, F, 1 } }, 3, { 0, 14, 90 }, { 10, 72, 10 } },
		{ "ratios 1 and 2, last absorbs rounding", 100, 0, 0, { { 0, EF, 1 }, { 0, EF, 2 } }, 2, { 0, 33 }, { 33, 67 } },
		{ "share below minimum is taken out", 100, 0, 0, { { 80, EF, 1 }, { 0, EF, 1 } }, 2, { 0, 80 }, { 80, 20 } },
		{ "zero ratios: alignment, last still ends at the edge", 100, 0, BoxContainer::ALIGN_END, { { 10, EF, 0 }, { 10, EF, 0 } }, 2, { 80, 90 }, { 10, 10 } },
		{ "overfull: minimums, overhanging", 15, 2, 0, { { 10, F, 1 }, { 10, F, 1 } }, 2, { 0, 12 }, { 10, 10 } },
	};
	for (const BoxCase &c : cases) {
		HBoxContainer *box = rect<HBoxContainer>(root(), "box", 0, 0, c.width, 20);
		box->add_constant_override("separation", c.separation);
		box->set_alignment(BoxContainer::AlignMode(c.align));
		Control *kids[3];
		for (int i = 0; i < c.count; i++) {
			kids[i] = child(box, Size2(c.children[i].min_w, 0), c.children[i].flags, c.children[i].ratio);
		}
		settle();
		for (int i = 0; i < c.count; i++) {
			EXPECT_EQ(kids[i]->get_rect(), Rect2(c.expected_x[i], 0, c.expected_w[i], 20)) << c.name << " child " << i;
		}
		// Frees the box with its children before the next row builds its own.
		memdelete(box);
	}
}

// The minimum height is the sum of the counted children plus the gaps between them, the minimum
// width that of the widest.
TEST_F(ContainerTest, BoxMinimumSizeCountsOwnHiddenFlagAndSkipsTopLevel) {
	VBoxContainer *box = rect<VBoxContainer>(root(), "box", 0, 0, 50, 100);
	box->add_constant_override("separation", 3);
	child(box, Size2(10, 20));
	Control *hidden = child(box, Size2(40, 40));
	Control *top = child(box, Size2(90, 90));
	top->set_as_toplevel(true);
	child(box, Size2(30, 5));
	// Heights 20 + 40 + 5 and two gaps of 3 make 71. The top-level child of 90 counts in neither
	// direction, or the width would be 90.
	EXPECT_EQ(box->get_minimum_size(), Size2(40, 71));
	hidden->hide();
	// The hidden child takes its gap along: 20 + 3 + 5 = 28.
	EXPECT_EQ(box->get_minimum_size(), Size2(30, 28));
	settle();
	EXPECT_EQ(top->get_rect(), Rect2(0, 0, 90, 90)); // never placed
	// A vertical box gives each child the full width, a non-filling child its
	// minimum width, centred.
	Control *narrow = child(box, Size2(10, 5), 0);
	settle();
	// Below 20 + 3 + 5 + 3 = 31, and centred at (50 - 10) / 2 = 20.
	EXPECT_EQ(narrow->get_rect(), Rect2(20, 31, 10, 5));
	// A child's minimum past the int range counts as the largest int, and the
	// sum with the separation goes on past it.
	child(box, Size2(10, 1e10f));
	// The 36 are the three earlier heights 20, 5 and 5 with their two gaps; the 3 is the gap
	// before the huge child.
	EXPECT_EQ(box->get_minimum_size(), Size2(30, float(36 + 3 + int64_t(INT32_MAX))));
}

// Counts "sort_children" emissions.
class SortCounter : public Object {
	OV_CLASS(SortCounter, Object);

public:
	int count = 0;
	// Its number of calls equals the number of sorts that ran, as it is connected to nothing else.
	void hit() { count++; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("hit"), &SortCounter::hit); }
};

// Counts sorts through their signal, to show that many requests before a flush cost one sort and
// that a removed child has no further effect.
TEST_F(ContainerTest, SortsCoalesceIntoOnePerFlushAndFollowChildChanges) {
	HBoxContainer *box = rect<HBoxContainer>(root(), "box", 0, 0, 100, 20);
	// Runs the sort queued by building the box before the counter is connected, so the count
	// starts at zero.
	settle();
	SortCounter *counter = memnew(SortCounter);
	SortCounter &sorts = *counter;
	box->connect("sort_children", counter, "hit");
	box->call("queue_sort");
	box->call("queue_sort");
	box->call("queue_sort");
	settle();
	EXPECT_EQ(sorts.count, 1);
	// Hiding an empty box queues nothing; showing it queues one sort.
	box->hide();
	settle();
	EXPECT_EQ(sorts.count, 1);
	box->show();
	settle();
	EXPECT_EQ(sorts.count, 2);
	Control *a = child(box, Size2(10, 10));
	a->set_custom_minimum_size(Size2(200, 10)); // outgrows the box
	settle();
	// The box grows from 100 to 200 wide to hold its child's new minimum, and keeps its height.
	EXPECT_EQ(box->get_size(), Size2(200, 20));
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 200, 20));
	// A removed child no longer queues sorts.
	box->remove_child(a);
	settle();
	// Read after the flush, so that a sort caused by the removal itself is already counted.
	const int before = sorts.count;
	a->set_h_size_flags(Control::SIZE_EXPAND);
	a->set_custom_minimum_size(Size2(300, 10));
	settle();
	EXPECT_EQ(sorts.count, before);
	// The removed child has no parent to free it. The counter is deleted after the box that is
	// connected to it.
	memdelete(a);
	memdelete(box);
	memdelete(counter);
}

// Places a child larger than the given height, to show how an overhang is centred and which way
// halves round.
TEST_F(ContainerTest, FitChildInRectCentresNonFillingChildren) {
	Container *c = rect<Container>(root(), "c", 0, 0, 200, 200);
	Control *k = child(c, Size2(40, 21), 0);
	k->set_v_size_flags(0);
	// An anchor at the far edge would change the meaning of the margins, so placing the child must
	// set all four anchors back to the beginning.
	k->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	c->fit_child_in_rect(k, Rect2(0, 0, 101, 10));
	// Halves round down, also below zero: (101 - 40) / 2 = 30.5 gives 30 and (10 - 21) / 2 = -5.5
	// gives -6.
	EXPECT_EQ(k->get_rect(), Rect2(30, -6, 40, 21));
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(k->get_anchor(Margin(i)), Control::ANCHOR_BEGIN);
	}
	Control *stranger = rect(root(), "stranger", 0, 0, 5, 5);
	ErrorCapture errors;
	c->fit_child_in_rect(stranger, Rect2(0, 0, 50, 50));
	c->fit_child_in_rect(nullptr, Rect2());
	// A null child is caught by the same check as a stranger, so the text appears twice.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>(2, "Condition ' p_child->get_parent()!=this ' is true.")));
	EXPECT_EQ(stranger->get_rect(), Rect2(0, 0, 5, 5));
}

// Three containers with the same kind of child, which differ in how they treat hidden children:
// the margin container places them, the panel container does not.
TEST_F(ContainerTest, CenterMarginAndPanelContainersPlaceTheirChildren) {
	CenterContainer *center = rect<CenterContainer>(root(), "center", 0, 0, 100, 50);
	Control *cc = child(center, Size2(30, 21));
	settle();
	// Centred at (100 - 30) / 2 = 35 and 14.5, rounded down to 14.
	EXPECT_EQ(cc->get_rect(), Rect2(35, 14, 30, 21));
	center->set_use_top_left(true);
	settle();
	// Now the child's centre sits on the container's top left corner, so it starts at -15 and at
	// -10.5, rounded down to -11. In this mode the container asks for no space.
	EXPECT_EQ(cc->get_rect(), Rect2(-15, -11, 30, 21));
	EXPECT_EQ(center->get_minimum_size(), Size2());

	MarginContainer *margin = rect<MarginContainer>(root(), "margin", 0, 0, 100, 40);
	margin->add_constant_override("margin", 8);
	Control *mc = child(margin, Size2(50, 20));
	Control *hidden = child(margin, Size2(70, 30));
	hidden->hide();
	settle();
	// The margin is added on the left only: 50 + 8 = 58. The hidden child of 70x30 does not count.
	EXPECT_EQ(margin->get_minimum_size(), Size2(58, 20));
	EXPECT_EQ(mc->get_rect(), Rect2(8, 0, 92, 40));
	EXPECT_EQ(hidden->get_rect(), Rect2(8, 0, 92, 40)); // placed although hidden

	PanelContainer *panel = rect<PanelContainer>(root(), "panel", 0, 0, 100, 50);
	Ref<StyleBoxEmpty> sb = memnew(StyleBoxEmpty);
	sb->set_default_margin(MARGIN_LEFT, 4);
	sb->set_default_margin(MARGIN_TOP, 2);
	sb->set_default_margin(MARGIN_RIGHT, 6);
	sb->set_default_margin(MARGIN_BOTTOM, 8);
	panel->add_style_override("panel", sb);
	Control *pc = child(panel, Size2(30, 20));
	Control *phidden = child(panel, Size2(30, 20));
	phidden->hide();
	settle();
	// The style margins are taken off: 100 - 4 - 6 = 90 wide and 50 - 2 - 8 = 40 high. The minimum
	// adds them to the child's 30x20 in the same way.
	EXPECT_EQ(pc->get_rect(), Rect2(4, 2, 90, 40));
	EXPECT_EQ(panel->get_minimum_size(), Size2(40, 30));
	// Still at the origin with its minimum size, so the sort left the hidden child alone.
	EXPECT_EQ(phidden->get_rect(), Rect2(0, 0, 30, 20));
}

// Placing the inner row resizes it, which queues the row's own sort while the flush is running.
// That sort has to run in the same flush, or a and b would lag one layout behind.
TEST_F(ContainerTest, NestedBoxesSettleInOneFlush) {
	VBoxContainer *outer = rect<VBoxContainer>(root(), "outer", 0, 0, 100, 100);
	outer->add_constant_override("separation", 0);
	HBoxContainer *row = memnew(HBoxContainer);
	row->add_constant_override("separation", 0);
	row->set_v_size_flags(Control::SIZE_EXPAND_FILL);
	outer->add_child(row);
	Control *a = child(row, Size2(), Control::SIZE_EXPAND_FILL);
	Control *b = child(row, Size2(), Control::SIZE_EXPAND_FILL);
	settle();
	EXPECT_EQ(row->get_rect(), Rect2(0, 0, 100, 100));
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 50, 100));
	EXPECT_EQ(b->get_rect(), Rect2(50, 0, 50, 100));
	outer->set_size(Size2(200, 60));
	settle();
	// The row is now 200x60, so each half is 100 wide.
	EXPECT_EQ(b->get_rect(), Rect2(100, 0, 100, 60));
}

TEST_F(ContainerTest, SeparatorsAndFramesReportTheirMinimumSizes) {
	HSeparator *h = memnew(HSeparator);
	VSeparator *v = memnew(VSeparator);
	root()->add_child(h);
	root()->add_child(v);
	h->add_constant_override("separation", 4);
	v->add_constant_override("separation", 4);
	EXPECT_EQ(h->get_minimum_size(), Size2(4, 3));
	EXPECT_EQ(v->get_minimum_size(), Size2(3, 4));

	Patch9Frame *p9 = memnew(Patch9Frame);
	root()->add_child(p9);
	const int margins[4] = { 4, 8, 6, 10 };
	for (int i = 0; i < 4; i++) {
		p9->set_patch_margin(Margin(i), margins[i]);
	}
	// Opposite margins add up: 4 + 6 across and 8 + 10 down.
	EXPECT_EQ(p9->get_minimum_size(), Size2(10, 18));
	ErrorCapture errors;
	p9->set_patch_margin(Margin(4), 5);
	p9->set_patch_margin(Margin(-1), 5);
	EXPECT_EQ(p9->get_patch_margin(Margin(4)), 0);
	// Two refused writes and one refused read, which gives 0.
	EXPECT_EQ(errors.count(), 3u);
	p9->set_patch_margin(MARGIN_LEFT, 2147483647);
	p9->set_patch_margin(MARGIN_RIGHT, 2147483647);
	// The sum of two largest ints does not fit an int, so it has to be added in a wider type or as
	// floats.
	EXPECT_EQ(p9->get_minimum_size().x, 4294967294.0f);
	EXPECT_TRUE(p9->is_ignoring_mouse());

	TextureFrame *tf = memnew(TextureFrame);
	root()->add_child(tf);
	EXPECT_EQ(tf->get_minimum_size(), Size2());
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create_from_image(Image(64, 32, 0, Image::FORMAT_RGBA), 0);
	tf->set_texture(tex);
	EXPECT_EQ(tf->get_minimum_size(), Size2(64, 32));
	tf->set_expand(true);
	// An expanding frame scales its texture, so the texture no longer sets a minimum.
	EXPECT_EQ(tf->get_minimum_size(), Size2());
	EXPECT_TRUE(tf->is_ignoring_mouse());
}

// Five children in three columns, so the second row is one short. Each column is as wide as its
// widest cell and each row as high as its tallest.
TEST_F(ContainerTest, GridSizesColumnsAndRowsAndSharesSpareSpace) {
	GridContainer *grid = rect<GridContainer>(root(), "grid", 0, 0, 200, 100);
	grid->add_constant_override("hseparation", 4);
	grid->add_constant_override("vseparation", 4);
	grid->set_columns(3);
	// The fractional width 50.6 counts as 50 in the layout.
	const Size2 mins[5] = { { 30, 20 }, { 50.6, 10 }, { 20, 25 }, { 40, 15 }, { 10, 30 } };
	Control *kids[5];
	for (int i = 0; i < 5; i++) {
		kids[i] = child(grid, mins[i]);
		kids[i]->set_v_size_flags(Control::SIZE_FILL);
	}
	// One expanding cell makes its whole column expand, and the same goes for the row of the fifth
	// child below.
	kids[1]->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	kids[4]->set_v_size_flags(Control::SIZE_EXPAND_FILL);
	// Columns of 40, 50 and 20 with two gaps of 4 make 118; rows of 25 and 30 with one gap make
	// 59.
	EXPECT_EQ(grid->get_minimum_size(), Size2(118, 59));
	settle();
	// The spare 200 - 118 = 82 goes to the middle column, giving 132, and the spare 100 - 59 = 41
	// to the second row, giving 71.
	const Rect2 expected[5] = { { 0, 0, 40, 25 }, { 44, 0, 132, 25 }, { 180, 0, 20, 25 }, { 0, 29, 40, 71 }, { 44, 29, 132, 71 } };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(kids[i]->get_rect(), expected[i]) << i;
	}
	// A column count below one lays out as one column.
	grid->set_columns(0);
	settle();
	EXPECT_EQ(kids[1]->get_pos(), Point2(0, 24)); // below A (height 20) and the gap
	grid->set_columns(-5);
	// With one column the width is that of the widest child alone.
	EXPECT_EQ(grid->get_minimum_size().x, 50);
}

// Width 200, separation 12 (no grabber icon without a theme), minimum
// widths 20 and 30: total 188, minimum 50, available 138.
TEST_F(ContainerTest, SplitClampsTheOffsetByWhichChildrenExpand) {
	// If both expand, the available 138 are shared evenly, so offset 0 gives 20 + 69 = 89 and
	// offsets run from -69 to 69. If only the first expands, it starts at 158 and the offset runs
	// from -138 to 0. Otherwise it starts at its minimum of 20 and the offset cannot be negative.
	const int E = Control::SIZE_EXPAND_FILL, F = Control::SIZE_FILL;
	const struct {
		const char *name;
		int first_flags, second_flags;
		int offset;
		// The offset read back after the sort, which writes the clamped value over the one that
		// was set.
		int stored;
		float first_w;
	} cases[] = {
		{ "ratio, centred", E, E, 0, 0, 89 },
		{ "ratio, clamped", E, E, 100, 69, 158 },
		{ "expand first", E, F, 0, 0, 158 },
		{ "expand first, clamped up", E, F, 10, 0, 158 },
		{ "expand first, clamped down", E, F, -500, -138, 20 },
		{ "default", F, E, 0, 0, 20 },
		{ "default, clamped", F, E, -5, 0, 20 },
	};
	for (const auto &c : cases) {
		HSplitContainer *split = rect<HSplitContainer>(root(), "split", 0, 0, 200, 40);
		split->add_constant_override("separation", 12);
		Control *a = child(split, Size2(20, 0), c.first_flags);
		Control *b = child(split, Size2(30, 0), c.second_flags);
		split->set_split_offset(c.offset);
		settle();
		EXPECT_EQ(split->get_split_offset(), c.stored) << c.name;
		EXPECT_EQ(a->get_rect(), Rect2(0, 0, c.first_w, 40)) << c.name;
		// The second child starts after the gap of 12 and takes all the rest.
		EXPECT_EQ(b->get_rect(), Rect2(c.first_w + 12, 0, 200 - c.first_w - 12, 40)) << c.name;
		memdelete(split);
	}
}

// Drags by sending events straight to the handler in local coordinates. The offset may leave its
// range during the drag; the next sort brings it back.
TEST_F(ContainerTest, SplitDragsInsideItsGapAndSaturatesFarOffsets) {
	HSplitContainer *split = rect<HSplitContainer>(root(), "split", 0, 0, 200, 40);
	split->add_constant_override("separation", 12);
	child(split, Size2(20, 0), Control::SIZE_EXPAND_FILL);
	child(split, Size2(30, 0), Control::SIZE_EXPAND_FILL);
	settle(); // gap from 89 to 101
	EXPECT_EQ(split->get_cursor_shape(Point2(95, 5)), Control::CURSOR_HSIZE);
	// The edge pixel no longer belongs to the gap, so it shows the other cursor, and below a press
	// there starts no drag.
	EXPECT_EQ(split->get_cursor_shape(Point2(89, 5)), Control::CURSOR_HSPLIT);
	auto press = [&](int x, bool pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = pressed;
		ev.mouse_button.x = x;
		split->_input_event(ev);
	};
	auto move = [&](int x) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = x;
		split->_input_event(ev);
	};
	press(89, true); // on the edge: no drag
	move(120);
	settle();
	EXPECT_EQ(split->get_split_offset(), 0);
	press(95, true);
	move(105);
	settle();
	EXPECT_EQ(split->get_split_offset(), 10);
	move(2147483647);
	// Offset = pointer - press position + offset at the press. It is read before the flush, so it
	// is not yet clamped to 69.
	EXPECT_EQ(split->get_split_offset(), 2147483647 - 95 + 0);
	settle();
	EXPECT_EQ(split->get_split_offset(), 69);
	press(0, false);
	// Set without a flush, so the gap is still where offset 69 put it, from 158 to 170, and the
	// press at 160 hits it.
	split->set_split_offset(-2147483647 - 1);
	press(160, true);
	// The smallest int minus 160 plus a start offset that is the smallest int as well lies far
	// below the int range. The sum has to saturate, as wrapping round could end at the wrong
	// limit.
	move(-2147483647 - 1);
	settle();
	EXPECT_EQ(split->get_split_offset(), -69);
}

} // namespace
