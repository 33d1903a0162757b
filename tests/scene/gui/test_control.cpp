// Control layout (anchors, margins, minimum sizes), the minimum-size protocol
// and theme lookups, against rectangles computed by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/gui/panel.h"
#include "tests/scene/gui/gui_test.h"

namespace {

class ControlLayoutTest : public GuiTest {
protected:
	Control *parent = nullptr;
	void SetUp() override {
		GuiTest::SetUp();
		parent = rect(root(), "parent", 0, 0, 200, 100);
	}
};

struct LayoutCase {
	const char *name;
	Vector2 parent_size;
	Control::AnchorType anchors[4];
	float margins[4];
	Rect2 expected;
};

TEST_F(ControlLayoutTest, AnchorsAndMarginsGiveTheHandComputedRectangle) {
	using C = Control;
	const LayoutCase cases[] = {
		{ "begin", { 200, 100 }, { C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN }, { 10, 20, 110, 70 }, Rect2(10, 20, 100, 50) },
		{ "end insets", { 200, 100 }, { C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_END, C::ANCHOR_END }, { 5, 5, 5, 5 }, Rect2(5, 5, 190, 90) },
		{ "ratio floored", { 201, 101 }, { C::ANCHOR_RATIO, C::ANCHOR_RATIO, C::ANCHOR_RATIO, C::ANCHOR_RATIO }, { 0, 0, 0.5, 0.5 }, Rect2(0, 0, 100, 50) },
		{ "center", { 300, 100 }, { C::ANCHOR_CENTER, C::ANCHOR_BEGIN, C::ANCHOR_CENTER, C::ANCHOR_BEGIN }, { 50, 0, -50, 10 }, Rect2(100, 0, 100, 10) },
		{ "fractional margins floor each edge", { 200, 100 }, { C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN }, { 1.5, 2.7, 10.2, 9.9 }, Rect2(1, 2, 9, 7) },
		{ "inverted edges clamp to the minimum size", { 200, 100 }, { C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN, C::ANCHOR_BEGIN }, { 50, 50, 10, 10 }, Rect2(50, 50, 0, 0) },
	};
	for (const LayoutCase &c : cases) {
		parent->set_size(c.parent_size);
		Control *child = memnew(Control);
		for (int i = 0; i < 4; i++) {
			child->set_anchor(Margin(i), c.anchors[i]);
			child->set_margin(Margin(i), c.margins[i]);
		}
		parent->add_child(child);
		EXPECT_EQ(child->get_rect(), c.expected) << c.name;
		memdelete(child);
	}
}

TEST_F(ControlLayoutTest, ParentResizeRelaysOutChildrenAtOnce) {
	Control *child = memnew(Control);
	parent->add_child(child);
	child->set_area_as_parent_rect(5);
	EXPECT_EQ(child->get_rect(), Rect2(5, 5, 190, 90));
	Control *grandchild = memnew(Control);
	child->add_child(grandchild);
	grandchild->set_area_as_parent_rect(0);
	parent->set_size(Size2(300, 100));
	EXPECT_EQ(child->get_rect(), Rect2(5, 5, 290, 90));
	EXPECT_EQ(grandchild->get_rect(), Rect2(0, 0, 290, 90));
}

TEST_F(ControlLayoutTest, ControlsUnderTheRootFollowTheViewport) {
	Control *full = memnew(Control);
	root()->add_child(full);
	full->set_area_as_parent_rect(0);
	EXPECT_EQ(full->get_rect(), Rect2(0, 0, 320, 240));
	root()->set_rect(Rect2(0, 0, 100, 50));
	EXPECT_EQ(full->get_rect(), Rect2(0, 0, 100, 50));
}

TEST_F(ControlLayoutTest, SetAnchorKeepsTheEdgeAndSetAnchorAndMarginMovesIt) {
	Control *c = rect(parent, "c", 50, 0, 100, 10);
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
	EXPECT_EQ(c->get_margin(MARGIN_RIGHT), 50);
	EXPECT_EQ(c->get_rect(), Rect2(50, 0, 100, 10));
	c->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, 0);
	EXPECT_EQ(c->get_rect(), Rect2(50, 0, 150, 10));
	c->set_pos(Point2(20, 30));
	EXPECT_EQ(c->get_rect(), Rect2(20, 30, 150, 10));
	c->set_size(Size2(40, 5));
	EXPECT_EQ(c->get_rect(), Rect2(20, 30, 40, 5));
	EXPECT_EQ(c->get_margin(MARGIN_RIGHT), 140);
}

TEST_F(ControlLayoutTest, CustomMinimumSizeGrowsTheRightEdgeOnlyAndNeverShrinks) {
	Control *c = rect(parent, "c", 10, 0, 100, 10);
	c->set_custom_minimum_size(Size2(300, 10));
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_rect(), Rect2(10, 0, 300, 10));
	c->set_custom_minimum_size(Size2());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_size(), Size2(300, 10));
	c->set_margin(MARGIN_RIGHT, 110);
	EXPECT_EQ(c->get_size(), Size2(100, 10));
}

// A ratio anchor against an empty parent would divide by zero; the margin
// keeps its value instead of becoming NaN or infinite for good.
// A full message queue refuses the deferred minimum-size update. The
// change is lost, but only that one: once the queue has room again, the
// next change of the same control is queued and laid out.
TEST_F(ControlLayoutTest, AMinimumSizeUpdateRefusedByAFullQueueBlocksNoLaterOne) {
	Control *c = rect(parent, "c", 10, 0, 100, 10);
	MessageQueue::get_singleton()->flush();
	{
		ErrorCapture errors;
		TestOS::get()->begin_capture();
		while (MessageQueue::get_singleton()->push_notification(root(), 9999) == OK) {
		}
		c->set_custom_minimum_size(Size2(300, 10));
		TestOS::get()->end_capture();
		EXPECT_GE(errors.count(), 1u);
	}
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_rect(), Rect2(10, 0, 100, 10));
	c->set_custom_minimum_size(Size2(400, 10));
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_rect(), Rect2(10, 0, 400, 10));
}

TEST_F(ControlLayoutTest, RatioAnchorsAgainstAnEmptyParentKeepTheirMargin) {
	parent->set_size(Size2());
	Control *c = memnew(Control);
	parent->add_child(c);
	c->set_anchor(MARGIN_LEFT, Control::ANCHOR_RATIO);
	c->set_pos(Point2(5, 5));
	c->set_size(Size2(10, 10));
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(std::isfinite(c->get_margin(Margin(i)))) << i;
	}
	c->set_anchor(MARGIN_RIGHT, Control::ANCHOR_RATIO);
	EXPECT_TRUE(std::isfinite(c->get_margin(MARGIN_RIGHT)));
}

TEST_F(ControlLayoutTest, BadSidesAndModesAreRefused) {
	Control *c = rect(parent, "c", 1, 2, 3, 4);
	ErrorCapture errors;
	c->set_margin(Margin(4), 10);
	c->set_anchor(Margin(-1), Control::ANCHOR_END);
	c->set_anchor_and_margin(Margin(7), Control::ANCHOR_END, 3);
	EXPECT_EQ(c->get_margin(Margin(9)), 0);
	EXPECT_EQ(c->get_anchor(Margin(9)), Control::ANCHOR_BEGIN);
	EXPECT_EQ(errors.count(), 5u);
	// An unknown anchor mode (from a script) lays out like ANCHOR_BEGIN.
	c->set_anchor(MARGIN_RIGHT, Control::AnchorType(9));
	c->set_margin(MARGIN_RIGHT, 30);
	EXPECT_EQ(c->get_rect(), Rect2(1, 2, 29, 4));
	// A ratio that is not finite is refused.
	c->set_stretch_ratio(std::numeric_limits<float>::quiet_NaN());
	c->set_stretch_ratio(INFINITY);
	EXPECT_EQ(c->get_stretch_ratio(), 1.0f);
	// So is a minimum size that is not finite: it would reach every layout
	// and scroll range above the control.
	c->set_custom_minimum_size(Size2(3, 4));
	errors.clear();
	c->set_custom_minimum_size(Size2(std::numeric_limits<float>::quiet_NaN(), 1));
	c->set_custom_minimum_size(Size2(1, INFINITY));
	EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Condition ' !std::isfinite(p_custom.x) || !std::isfinite(p_custom.y) ' is true."));
	EXPECT_EQ(c->get_custom_minimum_size(), Size2(3, 4));
}

TEST(ControlFloatToInt, SaturatesWhereACastIsUndefined) {
	EXPECT_EQ(control_float_to_int(2.9f), 2);
	EXPECT_EQ(control_float_to_int(-2.9f), -2);
	EXPECT_EQ(control_float_to_int(std::numeric_limits<float>::quiet_NaN()), 0);
	EXPECT_EQ(control_float_to_int(INFINITY), std::numeric_limits<int>::max());
	EXPECT_EQ(control_float_to_int(-INFINITY), std::numeric_limits<int>::min());
	EXPECT_EQ(control_float_to_int(1e30f), std::numeric_limits<int>::max());
}

// Counts emissions of one signal.
class SignalCounter : public Object {
	OV_CLASS(SignalCounter, Object);

public:
	int count = 0;
	void hit() { count++; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("hit"), &SignalCounter::hit); }
};

TEST_F(ControlLayoutTest, MinimumSizeChangesCollapseIntoOneUpdatePerControlUpTheChain) {
	Control *child = rect(parent, "child", 0, 0, 10, 10);
	SignalCounter *child_count = memnew(SignalCounter);
	SignalCounter *parent_count = memnew(SignalCounter);
	SignalCounter *flags_count = memnew(SignalCounter);
	child->connect("minimum_size_changed", child_count, "hit");
	parent->connect("minimum_size_changed", parent_count, "hit");
	child->connect("size_flags_changed", flags_count, "hit");
	for (int i = 0; i < 10; i++) {
		child->minimum_size_changed();
	}
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(child_count->count, 1);
	EXPECT_EQ(parent_count->count, 1);
	child->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	child->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	child->set_stretch_ratio(2);
	child->set_stretch_ratio(2);
	EXPECT_EQ(flags_count->count, 2);
	memdelete(child);
	memdelete(child_count);
	memdelete(parent_count);
	memdelete(flags_count);
}

// A chain of 50,000 nested controls enters and leaves in time linear in its
// depth: each control takes its window from its parent control, and
// minimum-size requests climb the chain without recursion, stopping where
// the queue (too small for all of them) refuses.
TEST_F(ControlLayoutTest, AChainOfFiftyThousandControlsEntersAndLeaves) {
	const int depth = 50000;
	Control *top = rect(parent, "top", 0, 0, 10, 10);
	Control *c = top;
	{
		// The queue fills: its refusals are reported, but not once per
		// control.
		ErrorCapture errors;
		for (int i = 0; i < depth; i++) {
			Control *child = memnew(Control);
			c->add_child(child);
			c = child;
		}
		EXPECT_LT(errors.count(), 100u);
	}
	EXPECT_EQ(c->get_window(), parent->get_window());
	EXPECT_EQ(c->get_parent_control()->get_window(), parent->get_window());
	MessageQueue::get_singleton()->flush();
	c->set_custom_minimum_size(Size2(4, 4));
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(c->get_combined_minimum_size(), Size2(4, 4));
	memdelete(top);
	MessageQueue::get_singleton()->flush();
}

class DrawCounter : public Control {
	OV_CLASS(DrawCounter, Control);

public:
	int draws = 0;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draws++;
		}
	}
};

// Sibling controls entering at once queue a redraw each, and a minimum-size
// update each while those run (100,000 of them need 2.4 MB before the flush,
// against the default 1 MiB blocks). Here 5,000 with 16 KiB blocks, more than
// seven blocks' worth: none is lost, so every one is drawn and grows to its
// minimum size.
TEST_F(ControlLayoutTest, ManySiblingsEnteringAtOnceLoseNoDeferredUpdate) {
	MessageQueue::get_singleton()->flush();
	memdelete(MessageQueue::get_singleton());
	memnew(MessageQueue(16 * 1024, 64));
	const int n = 5000;
	std::vector<DrawCounter *> kids;
	{
		ErrorCapture errors;
		TestOS::get()->begin_capture();
		for (int i = 0; i < n; i++) {
			kids.push_back(memnew(DrawCounter));
			kids.back()->set_custom_minimum_size(Size2(3, 2));
			parent->add_child(kids.back());
		}
		MessageQueue::get_singleton()->flush();
		EXPECT_GT(MessageQueue::get_singleton()->get_max_buffer_usage(), 7u * 16 * 1024);
		EXPECT_EQ(TestOS::get()->end_capture(), "");
		EXPECT_EQ(errors.count(), 0u);
	}
	int undrawn = 0, small = 0;
	for (DrawCounter *k : kids) {
		undrawn += k->draws == 0;
		small += k->get_size() != Size2(3, 2);
	}
	EXPECT_EQ(undrawn, 0);
	EXPECT_EQ(small, 0);
	MessageQueue::get_singleton()->flush();
	memdelete(MessageQueue::get_singleton());
	memnew(MessageQueue);
}

TEST_F(ControlLayoutTest, ASameRectangleLayoutNotifiesNothing) {
	Control *c = rect(parent, "c", 0, 0, 10, 10);
	SignalCounter *resized = memnew(SignalCounter);
	c->connect("resized", resized, "hit");
	c->set_margin(MARGIN_LEFT, 0);
	c->set_margin(MARGIN_LEFT, 0.5); // floors to the same edge
	EXPECT_EQ(resized->count, 0);
	c->set_margin(MARGIN_LEFT, 1);
	EXPECT_EQ(resized->count, 1);
	memdelete(c);
	memdelete(resized);
}

// A viewport under a control takes the control's size and is shown while the
// control is visible.
TEST_F(ControlLayoutTest, AViewportUnderAControlFollowsItsSizeAndVisibility) {
	Viewport *vp = memnew(Viewport);
	parent->add_child(vp);
	EXPECT_EQ(vp->get_rect(), Rect2(0, 0, 200, 100));
	Control *inside = memnew(Control);
	vp->add_child(inside);
	inside->set_area_as_parent_rect(0);
	parent->set_size(Size2(120, 80));
	EXPECT_EQ(vp->get_rect(), Rect2(0, 0, 120, 80));
	EXPECT_EQ(inside->get_rect(), Rect2(0, 0, 120, 80));
	EXPECT_TRUE(inside->is_window()); // the viewport starts a new GUI
	parent->hide();
	parent->show();
	parent->remove_child(vp);
	memdelete(vp);
}

// ---------------------------------------------------------------------------
// Theme lookups
// ---------------------------------------------------------------------------

class ControlThemeTest : public GuiTest {};

TEST_F(ControlThemeTest, OverridesAnswerOnlyTheNullTypeAndOwnersAnswerOutward) {
	Ref<Theme> outer = memnew(Theme);
	outer->set_color("font_color", "Control", Color(1, 0, 0));
	outer->set_constant("margin", "Control", 7);
	Ref<Theme> inner = memnew(Theme);
	inner->set_color("other", "Control", Color(0, 1, 0));

	Control *a = memnew(Control);
	root()->add_child(a);
	Control *b = memnew(Control);
	a->add_child(b);
	Control *c = memnew(Control);
	b->add_child(c);
	a->set_theme(outer);
	b->set_theme(inner);

	EXPECT_EQ(c->get_color("font_color"), Color(1, 0, 0)); // from the outer owner
	EXPECT_TRUE(c->has_color("font_color"));
	EXPECT_EQ(c->get_color("other"), Color(0, 1, 0));
	EXPECT_EQ(c->get_constant("margin"), 7);
	EXPECT_FALSE(c->has_constant("nothing"));
	EXPECT_EQ(c->get_constant("nothing"), 0);

	c->add_color_override("font_color", Color(0, 0, 1));
	EXPECT_EQ(c->get_color("font_color"), Color(0, 0, 1));
	EXPECT_EQ(c->get_color("font_color", "Control"), Color(1, 0, 0));
	EXPECT_EQ(c->get_color("font_color", StringName(String())), Color(1, 0, 0)); // a script's empty type

	// Taking the inner theme away hands b and c the outer owner.
	b->set_theme(Ref<Theme>());
	EXPECT_EQ(c->get_color("other"), Color(0, 0, 0, 1));
	EXPECT_TRUE(b->get_theme().is_null());
}

TEST_F(ControlThemeTest, OverridePropertiesSetAndRemove) {
	Control *c = memnew(Control);
	root()->add_child(c);
	bool valid = false;
	c->set("custom_colors/font_color", Color(1, 1, 0), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(c->get_color("font_color"), Color(1, 1, 0));
	EXPECT_EQ(Color(c->get("custom_colors/font_color")), Color(1, 1, 0));
	c->set("custom_constants/sep/more", 4);
	EXPECT_EQ(c->get_constant("sep"), 4);
	c->set("custom_colors/font_color", Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_FALSE(c->has_color("font_color"));
	{
		ErrorCapture errors;
		valid = false;
		c->set("custom_icons/close", Color(1, 0, 0), &valid); // not a texture: refused, still handled
		EXPECT_TRUE(valid);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_FALSE(c->has_icon("close"));
	valid = true;
	c->set("custom_things/x", 1, &valid);
	EXPECT_FALSE(valid);
}

// Overrides are listed for the items the control's own theme (else the
// default theme, never an owner's) defines for its class; only overridden
// ones carry the storage bit.
TEST_F(ControlThemeTest, OverridePropertiesAreListedFromTheListingTheme) {
	Ref<Theme> theme = memnew(Theme);
	theme->set_color("font_color", "Control", Color(1, 0, 0));
	theme->set_constant("margin", "Control", 3);
	Control *parent = memnew(Control);
	root()->add_child(parent);
	parent->set_theme(theme);
	Control *c = memnew(Control);
	parent->add_child(c);
	auto usage_of = [&](Control *p_c, const char *p_name) {
		List<PropertyInfo> list;
		p_c->get_property_list(&list);
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return (int)E->get().usage;
			}
		}
		return -1;
	};
	EXPECT_EQ(usage_of(parent, "custom_colors/font_color"), 18);
	EXPECT_EQ(usage_of(c, "custom_colors/font_color"), -1); // an owner's theme is not listed
	parent->add_color_override("font_color", Color(0, 1, 0));
	EXPECT_EQ(usage_of(parent, "custom_colors/font_color"), 51);
	EXPECT_EQ(usage_of(parent, "custom_constants/margin"), 18);
}

// What a saved scene keeps of a control comes from its property list: the
// position and size are editor-only (a control keeps its geometry in its
// anchors and margins), the minimum size is left out when zero and the
// stretch ratio when one, and the ratio is declared an integer although it
// takes any real. show_modal without its argument is not exclusive.
TEST_F(ControlThemeTest, ThePropertyTableDecidesWhatIsStored) {
	struct Row {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
	} rows[] = {
		{ "rect/pos", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR | 512 },
		{ "rect/size", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR | 512 },
		{ "rect/min_size", Variant::VECTOR2, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | 512 },
		{ "size_flags/stretch_ratio", Variant::INT, PROPERTY_HINT_RANGE, "1,128,0.01", PROPERTY_USAGE_DEFAULT | 1024 },
	};
	Control *c = memnew(Control);
	root()->add_child(c);
	List<PropertyInfo> list;
	c->get_property_list(&list);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const PropertyInfo *found = nullptr;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == row.name) {
				found = &E->get();
			}
		}
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(found->type, row.type);
		EXPECT_EQ(found->hint, row.hint);
		EXPECT_EQ(found->hint_string, String(row.hint_string));
		EXPECT_EQ(found->usage, row.usage);
	}
	c->set("size_flags/stretch_ratio", 2.5);
	EXPECT_EQ(c->get_stretch_ratio(), 2.5f);
	EXPECT_EQ(float(c->get("size_flags/stretch_ratio")), 2.5f);

	MethodBind *show_modal = ObjectTypeDB::get_method("Control", "show_modal");
	ASSERT_NE(show_modal, nullptr);
	ASSERT_EQ(show_modal->get_default_argument_count(), 1);
	EXPECT_EQ(show_modal->get_default_argument(0).get_type(), Variant::BOOL);
	EXPECT_FALSE(bool(show_modal->get_default_argument(0)));
}

// Without a default theme (before start-up registration, after shutdown) a
// lookup answers the neutral values.
TEST_F(ControlThemeTest, LookupsWithoutADefaultThemeGiveNeutralValues) {
	Ref<Theme> saved = Theme::get_default();
	Theme::set_default(Ref<Theme>());
	Control *c = memnew(Control);
	root()->add_child(c);
	EXPECT_TRUE(c->get_icon("x").is_null());
	EXPECT_TRUE(c->get_stylebox("x").is_null());
	EXPECT_TRUE(c->get_font("x").is_null());
	EXPECT_EQ(c->get_color("x"), Color(0, 0, 0, 1));
	EXPECT_EQ(c->get_constant("x"), 0);
	EXPECT_FALSE(c->has_stylebox("x"));
	Theme::set_default(saved);
}

} // namespace
