// Range models as tables (clamping, rounding, unit values, linked ranges) and
// the scroll bar's geometry and input through the GUI dispatch.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/range.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/slider.h"
#include "scene/gui/texture_progress.h"
#include "scene/resources/font.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/signal_log.h"
#include "tests/support/core_test_support.h"

namespace {

using Lines = std::vector<std::string>;
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();

class RangeTest : public GuiTest {
protected:
	SignalLog *log = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		make_default_theme();
		log = memnew(SignalLog);
	}
	void TearDown() override {
		clear_default_theme();
		GuiTest::TearDown();
		// Deleted after the tree, since ranges in it are still connected to the log during
		// teardown.
		memdelete(log);
	}
	// Without a parent the range stays outside the tree, and the test has to delete it itself.
	template <class T = Range>
	T *make(const char *p_name, Node *p_parent = nullptr) {
		T *r = memnew(T);
		r->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(r);
		}
		log->watch(r, "value_changed", 1, p_name);
		log->watch(r, "changed", 1, p_name);
		return r;
	}
};

// The limits are applied first and then in is set; stored is what must be read back.
struct ClampCase {
	double min, max, page;
	bool rounded;
	double in, stored;
};

TEST_F(RangeTest, SetValClampsAndRounds) {
	Range fresh;
	EXPECT_EQ(fresh.get_val(), 1);
	EXPECT_EQ(fresh.get_max(), 100);
	// The default value of 1 in a span of 0 to 100.
	EXPECT_DOUBLE_EQ(fresh.get_unit_value(), 0.01);
	const ClampCase cases[] = {
		{ 0, 100, 20, false, 95, 80 },
		{ 0, 100, 20, false, -5, 0 },
		{ 50, 60, 20, false, 55, 50 }, // max - page below min: min wins
		{ 0, 100, 0, false, 33.25, 33.25 },
		{ -10, 100, 0, true, 2.5, 3 },
		{ -10, 100, 0, true, -2.5, -3 },
		{ 0, 100, 10, false, nan_v, 90 },
		{ 50, 60, 20, false, nan_v, 50 },
		{ 0, 100, 10, false, inf_v, 90 },
		{ 0, 100, 10, false, -inf_v, 0 },
	};
	// The ceiling is max - page, so 95 becomes 100 - 20 = 80. In the 50 to 60 case the ceiling
	// would be 40, and min wins with 50. NaN ends at the ceiling just like infinity, and halves
	// round away from zero. The value is set last, so that all the limits are in place.
	for (const ClampCase &c : cases) {
		Range r;
		r.set_rounded_values(c.rounded);
		r.set_min(c.min);
		r.set_max(c.max);
		r.set_page(c.page);
		r.set_val(c.in);
		EXPECT_EQ(r.get_val(), c.stored) << c.in;
	}
}

struct UnitCase {
	double min, max, value;
	bool exp;
	double unit;
};

TEST_F(RangeTest, UnitValuesAreLinearOrBaseTwoAndAlwaysFinite) {
	const UnitCase cases[] = {
		{ 0, 200, 50, false, 0.25 },
		{ 1, 1024, 32, true, 0.5 },
		{ 0, 1024, 256, true, 0.25 }, // min 0: linear despite the flag
		{ 5, 5, 5, false, 0 }, // empty span
		{ 5, 5, 5, true, 0 },
		{ -4, -1, -2, true, 2.0 / 3.0 },
	};
	// In exponential mode the position is taken between base-two logarithms: 32 is 2^5 between 2^0
	// and 2^10, so 0.5. A min of 0 or below has no logarithm and falls back to linear: -2 between
	// -4 and -1 gives 2 / 3. An empty span gives 0 instead of dividing by it.
	for (const UnitCase &c : cases) {
		Range r;
		r.set_exp_unit_value(c.exp);
		r.set_min(c.min);
		r.set_max(c.max);
		r.set_val(c.value);
		EXPECT_NEAR(r.get_unit_value(), c.unit, 1e-12) << c.min << " " << c.max;
	}
	Range e;
	e.set_exp_unit_value(true);
	e.set_min(1);
	e.set_max(1024);
	// The inverse way: half of the ten powers of two is 2^5 = 32.
	e.set_unit_value(0.5);
	EXPECT_NEAR(e.get_val(), 32, 1e-9);
	e.set_max(nan_v);
	EXPECT_TRUE(std::isfinite(e.get_unit_value()));
}

TEST_F(RangeTest, ChangesNotifyOwnersInTheTreeOnce) {
	Range *r = make("r", root());
	r->set_val(50);
	EXPECT_EQ(log->take(), Lines{ "r:value_changed(50)" });
	r->set_val(50);
	r->set_val(200); // clamps to 100
	// Both calls ask for too much, but only the first changes the stored value, from 50 to 100;
	// signals depend on the value after clamping.
	r->set_val(300); // clamps to the stored value: silent
	EXPECT_EQ(log->take(), Lines{ "r:value_changed(100)" });
	r->set_max(10);
	// The value is pulled down to the new max first, so value_changed comes before changed.
	EXPECT_EQ(log->take(), (Lines{ "r:value_changed(10)", "r:changed(10)" }));
	r->set_step(3);
	// A new step does not snap the value already stored: 10 stays although it is no multiple of 3.
	EXPECT_EQ(r->get_val(), 10);
	EXPECT_EQ(log->take(), Lines{ "r:changed(10)" });
}

TEST_F(RangeTest, SharedRangesFollowOneModel) {
	Range *a = make("a", root());
	Range *b = make("b", root());
	Range *out = make("out");
	a->set_val(40);
	log->take();
	// The argument joins the caller's model, not the reverse: b drops its own value and reads a's
	// 40. Only the newcomer is notified.
	a->share(b);
	EXPECT_EQ(b->get_val(), 40);
	EXPECT_EQ(log->take(), (Lines{ "b:changed(40)", "b:value_changed(40)" }));
	a->share(out);
	log->take();
	b->set_val(60);
	// A change through any owner reaches all of them, but out has no parent and so follows
	// silently.
	EXPECT_EQ(log->take(), (Lines{ "a:value_changed(60)", "b:value_changed(60)" }));
	EXPECT_EQ(out->get_val(), 60);

	// Moving b to c's model leaves a with the old one.
	Range *c = make("c", root());
	// A range belongs to one model at a time, so joining c takes b away from a; b now reads c's
	// untouched default of 1.
	c->share(b);
	a->set_val(70);
	EXPECT_EQ(b->get_val(), 1);
	EXPECT_EQ(out->get_val(), 70);
	out->set_exp_unit_value(true);
	// Leaving copies the model, so out keeps both the value 70 and the exponential flag and no
	// longer follows a.
	out->unshare();
	EXPECT_TRUE(out->is_unit_value_exp());
	a->set_val(80);
	EXPECT_EQ(out->get_val(), 70);
	// out was never in the tree, so nothing else frees it. Deleting a next must not disturb the
	// model that b shares with c.
	memdelete(out);
	memdelete(a);
	c->set_val(5);
	EXPECT_EQ(b->get_val(), 5);

	ErrorCapture errors;
	// The call by name accepts any object, so the type has to be checked there; a null pointer
	// passed directly is a separate error.
	b->call("share", Variant(static_cast<Object *>(root())));
	b->share(nullptr);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !r ' is true.", "Parameter ' p_range ' is null." }));
}

// A handler that unlinks and frees its peers while the model notifies.
class Unlinker : public Object {
	OV_CLASS(Unlinker, Object);

public:
	// Raw pointers that the handler deletes, so each has to be alive and listed once.
	Vector<Range *> victims;
	void _on_value(double) {
		for (int i = 0; i < victims.size(); i++) {
			memdelete(victims[i]);
		}
		// Emptied so that a further signal cannot delete the same ranges again.
		victims.clear();
	}
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_on_value"), &Unlinker::_on_value); }
};

// The three other owners are destroyed from inside the first one's value_changed, while the model
// is still notifying its owners. The notification must not go on to a freed range.
TEST_F(RangeTest, AValueHandlerMayFreeTheOtherOwners) {
	Unlinker *u = memnew(Unlinker);
	Range *first = memnew(Range);
	root()->add_child(first);
	Range *rest[3];
	for (Range *&r : rest) {
		r = memnew(Range);
		root()->add_child(r);
		first->share(r);
		u->victims.push_back(r);
	}
	first->connect("value_changed", u, "_on_value");
	first->set_val(9);
	EXPECT_EQ(first->get_val(), 9);
	// Only first is left to delete; the handler has already freed the ranges in rest.
	memdelete(first);
	memdelete(u);
}

// 200 x 12 horizontal bar with 16-pixel arrows, a track without minimum and
// a grabber with minimum length 10: area 200 - 32 - 10 = 158.
class ScrollBarTest : public RangeTest {
protected:
	Control *win = nullptr;
	HScrollBar *bar = nullptr;

	void SetUp() override {
		RangeTest::SetUp();
		win = rect(root(), "win", 0, 0, 320, 240);
		bar = rect<HScrollBar>(win, "bar", 0, 100, 200, 12);
		log->watch(bar, "value_changed", 1, "bar");
		Ref<ImageTexture> arrow = memnew(ImageTexture);
		arrow->create_from_image(Image(16, 12, false, Image::FORMAT_RGBA));
		for (const char *n : { "increment", "decrement", "increment_hilite", "decrement_hilite" }) {
			bar->add_icon_override(n, arrow);
		}
		Ref<StyleBoxEmpty> track = memnew(StyleBoxEmpty);
		bar->add_style_override("scroll", track);
		Ref<StyleBoxEmpty> grabber = memnew(StyleBoxEmpty);
		// The two side margins of 5 make up the grabber's minimum length of 10.
		grabber->set_default_margin(MARGIN_LEFT, 5);
		grabber->set_default_margin(MARGIN_RIGHT, 5);
		bar->add_style_override("grabber", grabber);
		// max has to be raised before the value: under the default max of 100 the 450 would be
		// cut. With the page of 100 the ceiling is 900.
		bar->set_max(1000);
		bar->set_page(100);
		bar->set_val(450);
		log->take();
	}
};

TEST_F(ScrollBarTest, GeometryFollowsPageAndValue) {
	EXPECT_FLOAT_EQ(bar->get_area_size(), 158);
	// The page's share of the area plus the minimum length: 158 * 100 / 1000 + 10 = 25.8. The
	// offset below is 158 * 450 / 1000 = 71.1.
	EXPECT_NEAR(bar->get_grabber_size(), 25.8, 1e-4);
	EXPECT_NEAR(bar->get_grabber_offset(), 71.1, 1e-9);
	// Two arrows and the grabber's minimum: 16 + 16 + 10 = 42.
	EXPECT_EQ(bar->get_minimum_size(), Size2(42, 12));
	bar->set_page(0);
	EXPECT_FLOAT_EQ(bar->get_grabber_size(), 10);
	// The span is now empty, and both the size and the offset become 0 instead of the result of a
	// division by 0.
	bar->set_max(0);
	EXPECT_FLOAT_EQ(bar->get_grabber_size(), 0);
	EXPECT_EQ(bar->get_grabber_offset(), 0);
}

TEST_F(ScrollBarTest, ArrowsTrackWheelAndGrab) {
	struct Step {
		int button;
		int x;
		double value_after;
	};
	// Grabber spans 16 + [71.1, 96.9] = x 87.1 .. 112.9.
	const Step steps[] = {
		{ BUTTON_LEFT, 5, 449 },
		{ BUTTON_LEFT, 195, 450 },
		{ BUTTON_LEFT, 50, 350 },
		{ BUTTON_LEFT, 150, 450 },
		{ BUTTON_WHEEL_DOWN, 100, 475 },
		{ BUTTON_WHEEL_UP, 100, 450 },
		{ BUTTON_RIGHT, 50, 450 },
	};
	// Each press starts from the value the previous one left. The arrows move by the step of 1,
	// the track beside the grabber by a page of 100, the wheel by a quarter page of 25, and the
	// right button does nothing. At 350 the grabber ends near x 97, so 150 is still past it.
	for (const Step &s : steps) {
		button(s.x, 105, true, s.button);
		button(s.x, 105, false, s.button);
		EXPECT_DOUBLE_EQ(bar->get_val(), s.value_after) << s.x;
	}
	bar->set_custom_step(20);
	button(5, 105, true);
	button(5, 105, false);
	EXPECT_DOUBLE_EQ(bar->get_val(), 430);
	// A custom step of 0 is taken literally: the arrow moves by nothing and does not return to the
	// normal step.
	bar->set_custom_step(0);
	button(5, 105, true);
	button(5, 105, false);
	EXPECT_DOUBLE_EQ(bar->get_val(), 430);

	// Grab at x 60 (grabber at 16 + 31.6) and move half the area: unit
	// value + 0.5.
	bar->set_val(200);
	const double unit = bar->get_unit_value();
	button(60, 105, true);
	EXPECT_DOUBLE_EQ(bar->get_val(), 200);
	// 79 of the 158 pixels of area is half, which takes the unit value from 0.2 to 0.7, still
	// under the ceiling of 0.9.
	motion(60 + 79, 105, 79, 0, BUTTON_MASK_LEFT);
	EXPECT_NEAR(bar->get_unit_value(), unit + 0.5, 1e-6);
	// The release lands outside the bar and still ends the drag, so the motion after it changes
	// nothing.
	button(300, 105, false);
	motion(150, 105);
	EXPECT_NEAR(bar->get_unit_value(), unit + 0.5, 1e-6);
}

TEST_F(ScrollBarTest, KeysMoveOnlyAlongTheAxisAndAreNeverAccepted) {
	VScrollBar *v = rect<VScrollBar>(win, "v", 300, 0, 12, 200);
	v->set_focus_mode(Control::FOCUS_ALL);
	v->grab_focus();
	v->set_page(10);
	v->set_val(50);
	struct Key {
		uint32_t code;
		double after;
	} keys[] = { { KEY_LEFT, 50 }, { KEY_RIGHT, 50 }, { KEY_DOWN, 51 }, { KEY_UP, 50 }, { KEY_END, 90 }, { KEY_HOME, 0 } };
	// The values chain from 50. Left and Right lie across a vertical bar's axis and leave it
	// alone, and End stops at 100 - 10 = 90 because of the page.
	for (const Key &k : keys) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = k.code;
		ev.key.pressed = true;
		tree->input_event(ev);
		EXPECT_EQ(v->get_val(), k.after);
	}
}

TEST_F(ScrollBarTest, AShortBarIgnoresDragsAndDrawsWithoutTravel) {
	// Sizes never go below the minimum, where the area is 0.
	bar->set_begin(Point2(0, 100));
	// 30 is requested, but the minimum of 42 holds, and 42 - 32 - 10 leaves an area of 0.
	bar->set_end(Point2(30, 112));
	EXPECT_EQ(bar->get_area_size(), 0);
	// The grabber fills the track (16 .. 26): a grab there has no travel,
	// so dragging leaves the value alone.
	button(20, 105, true);
	// A move of 4 pixels over an area of 0 has no finite unit value, so the drag must be ignored.
	motion(24, 105, 4, 0, BUTTON_MASK_LEFT);
	button(24, 105, false);
	EXPECT_EQ(bar->get_val(), 450);
	bar->set_max(nan_v);
	frame(); // draws with a NaN range
}

} // namespace

namespace {

class ScrollContainerTest : public RangeTest {};

TEST_F(ScrollContainerTest, ContentScrollsByTheBarsAndTheWheel) {
	ScrollContainer *sc = rect<ScrollContainer>(root(), "sc", 0, 0, 200, 100);
	Control *content = rect(sc, "content", 0, 0, 10, 10);
	content->set_custom_minimum_size(Size2(150, 400));
	frame();
	HScrollBar *h = sc->get_h_scrollbar();
	VScrollBar *v = sc->get_v_scrollbar();
	ASSERT_TRUE(h && v);
	// The bar is an ordinary child placed after the content.
	EXPECT_EQ(sc->get_child(sc->get_child_count() - 1), v);
	const float hmin = h->get_combined_minimum_size().height;
	EXPECT_TRUE(v->is_visible());
	EXPECT_FALSE(h->is_visible()); // 150 fits beside the vertical bar
	// The page is reduced by the horizontal bar's height even while that bar is hidden.
	EXPECT_EQ(v->get_page(), 100 - hmin);
	EXPECT_EQ(content->get_rect(), Rect2(0, 0, 150, 400));
	EXPECT_EQ(sc->get_minimum_size(), Size2(1, 1));

	button(170, 50, true, BUTTON_WHEEL_DOWN); // beside the content
	frame();
	// One wheel notch scrolls an eighth of the page.
	EXPECT_DOUBLE_EQ(v->get_val(), (100 - hmin) * 0.125);
	sc->set_v_scroll(40);
	frame();
	EXPECT_EQ(sc->get_v_scroll(), 40);
	// The content moves against the scroll value: scrolling down by 40 puts it at y -40.
	EXPECT_EQ(content->get_rect().pos, Point2(0, -40));

	sc->set_enable_v_scroll(false);
	frame();
	frame();
	EXPECT_FALSE(v->is_visible());
	EXPECT_EQ(content->get_rect(), Rect2(0, 0, 150, 400)); // from y 0, never below its minimum

	// A script may free the owned bars: the container goes on without them.
	memdelete(v);
	memdelete(h);
	sc->set_v_scroll(5);
	content->set_custom_minimum_size(Size2(500, 500));
	frame();
	// Without a bar there is nowhere to keep the position, so the 5 set above is lost and 0 is
	// read.
	EXPECT_EQ(sc->get_v_scroll(), 0);
}

} // namespace

namespace {

class ScrollGlideTest : public RangeTest {
protected:
	InputDefault *input = nullptr;
	void SetUp() override {
		RangeTest::SetUp();
		// The real input singleton, emulating a touch screen as the
		// "display/emulate_touchscreen" setting makes it do.
		input = memnew(InputDefault);
		input->set_emulate_touch(true);
	}
	void TearDown() override {
		// Removed before the base teardown, the reverse of the order in SetUp().
		memdelete(input);
		RangeTest::TearDown();
	}
};

// A touch drag scrolls the view; a step of time 0 (a time scale of 0)
// measures no speed, so a release right after it leaves the view where the
// finger left it; a measured speed glides on, slowed by 1000 px/s each
// second, and stops without ever turning back.
TEST_F(ScrollGlideTest, AZeroStepMeasuresNothingAndFrictionStopsAtZero) {
	// Drag scrolling depends on this hint, so the test stops here if the emulation is not in
	// effect.
	ASSERT_TRUE(OS::get_singleton()->has_touchscreen_ui_hint());
	ScrollContainer *sc = rect<ScrollContainer>(root(), "sc", 0, 0, 200, 100);
	Control *content = rect(sc, "content", 0, 0, 10, 10);
	content->set_custom_minimum_size(Size2(150, 1000));
	frame();
	VScrollBar *v = sc->get_v_scrollbar();
	ASSERT_TRUE(v && v->is_visible());

	// Beside the content (150 wide), left of the bar.
	button(170, 50, true);
	motion(170, 40, 0, -10, BUTTON_MASK_LEFT);
	// Moving the finger up by 10 scrolls down by 10.
	EXPECT_EQ(v->get_val(), 10);
	// Ten pixels in a step of no time would be a division by 0 if a speed were taken from it.
	tree->iteration(0);
	button(170, 40, false);
	for (int i = 0; i < 5; i++) {
		tree->iteration(1 / 60.0f);
	}
	EXPECT_EQ(v->get_val(), 10);
	// Fixed processing runs only while gliding, so it being off shows that no glide started.
	EXPECT_FALSE(sc->is_fixed_processing());

	// 10 px within one step of 1/60 s: 600 px/s. Each later step moves
	// speed / 60 and loses 1000 / 60, so 36 steps move
	// (36 * 600 - 1000 * (0 + 1 + ... + 35) / 60) / 60 = 185 px.
	button(170, 50, true);
	motion(170, 40, 0, -10, BUTTON_MASK_LEFT);
	EXPECT_EQ(v->get_val(), 20);
	// This one step measures the drag's speed, so it has to come between the motion and the
	// release.
	tree->iteration(1 / 60.0f);
	button(170, 40, false);
	double last = v->get_val();
	int steps = 0;
	// The cap of 100 makes a glide that never stops fail instead of hanging the run.
	while (sc->is_fixed_processing() && steps < 100) {
		tree->iteration(1 / 60.0f);
		ASSERT_GE(v->get_val(), last) << "step " << steps;
		last = v->get_val();
		steps++;
	}
	EXPECT_FALSE(sc->is_fixed_processing());
	EXPECT_NEAR(v->get_val(), 20 + 185, 0.5);
	// 600 / (1000 / 60) = 36 steps; float rounding may add or drop one.
	EXPECT_NEAR(steps, 36, 1);
}

} // namespace

namespace {

class SliderTest : public RangeTest {};

TEST_F(SliderTest, PressesJumpLinearlyAndDragsFollowTheUnitValue) {
	HSlider *s = rect<HSlider>(root(), "s", 0, 0, 200, 20);
	struct Press {
		int x;
		double value;
	} presses[] = { { 50, 25 }, { 0, 0 }, { 199, 99.5 } };
	// A press sets the value from x over the whole width: 199 / 200 of 100 is 99.5.
	for (const Press &p : presses) {
		button(p.x, 5, true);
		button(p.x, 5, false);
		EXPECT_DOUBLE_EQ(s->get_val(), p.value);
	}
	VSlider *v = rect<VSlider>(root(), "v", 250, 0, 20, 100);
	v->set_max(10);
	v->set_step(0.5);
	button(255, 0, true);
	button(255, 0, false);
	// A vertical slider has its maximum at the top: y 0 gives 10, and a quarter of the way down
	// gives (1 - 0.25) * 10 = 7.5.
	EXPECT_DOUBLE_EQ(v->get_val(), 10);
	button(255, 25, true);
	button(255, 25, false);
	EXPECT_DOUBLE_EQ(v->get_val(), 7.5);

	// Drag: 216 wide with a 16-pixel grabber gives a 200-pixel area.
	s->set_end(Point2(216, 20));
	Ref<ImageTexture> grabber = memnew(ImageTexture);
	grabber->create_from_image(Image(16, 16, false, Image::FORMAT_RGBA));
	s->add_icon_override("grabber", grabber);
	button(50, 5, true);
	// Read after the press, because the press itself already jumped; the drag is measured from
	// there.
	const double unit = s->get_unit_value();
	motion(100, 5, 50, 0, BUTTON_MASK_LEFT);
	EXPECT_NEAR(s->get_unit_value(), unit + 0.25, 1e-6);
	// Moving back by the same distance returns to the starting unit value, so the drag does not
	// accumulate errors.
	motion(50, 5, -50, 0, BUTTON_MASK_LEFT);
	EXPECT_NEAR(s->get_unit_value(), unit, 1e-6);
	button(50, 5, false);

	// Wheel and arrows.
	s->grab_focus();
	s->set_step(0.5);
	const double before = s->get_val();
	button(50, 5, true, BUTTON_WHEEL_UP);
	EXPECT_DOUBLE_EQ(s->get_val(), before + 0.5);
	action("ui_left");
	EXPECT_DOUBLE_EQ(s->get_val(), before);
	action("ui_up"); // other orientation: unchanged
	EXPECT_DOUBLE_EQ(s->get_val(), before);
}

TEST_F(SliderTest, HostileTickCountsSizesAndRangesAreHarmless) {
	HSlider *s = rect<HSlider>(root(), "s", 0, 0, 200, 20);
	s->set_ticks(std::numeric_limits<int>::max());
	// Tick counts are held between 0 and MAX_TICKS, which bounds the work of drawing them.
	EXPECT_EQ(s->get_ticks(), Slider::MAX_TICKS);
	s->set_ticks(-3);
	EXPECT_EQ(s->get_ticks(), 0);
	s->set_ticks(Slider::MAX_TICKS);
	s->set_ticks_on_borders(true);
	// min now lies above max.
	s->set_min(100);
	s->set_max(0); // unit values outside [0, 1]
	frame();
	s->set_max(nan_v);
	frame();
	// No length: a press has no point to jump to.
	Slider *flat = memnew(HSlider);
	flat->add_style_override("slider", Ref<StyleBox>(memnew(StyleBoxEmpty)));
	root()->add_child(flat);
	flat->set_val(30);
	InputEvent press;
	press.type = InputEvent::MOUSE_BUTTON;
	press.mouse_button.button_index = BUTTON_LEFT;
	press.mouse_button.pressed = true;
	// The event is handed over directly, since a slider without length cannot be hit by the
	// pointer. Its position cannot be turned into a value, so 30 stays.
	flat->_input_event(press);
	EXPECT_EQ(flat->get_val(), 30);
}

TEST_F(SliderTest, ProgressBarsClampTheirUnitValue) {
	ProgressBar *p = rect<ProgressBar>(root(), "p", 0, 0, 200, 30);
	TextureProgress *t = rect<TextureProgress>(root(), "t", 0, 40, 200, 30);
	EXPECT_EQ(t->get_minimum_size(), Size2(1, 1));
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create_from_image(Image(100, 20, false, Image::FORMAT_RGBA));
	t->set_progress_texture(tex);
	EXPECT_EQ(t->get_minimum_size(), Size2(100, 20));
	// A reversed range and then an infinite max both have to get through a drawn frame; what is
	// drawn is not compared.
	for (Range *r : { (Range *)p, (Range *)t }) {
		r->set_min(100);
		r->set_max(0);
	}
	frame();
	for (Range *r : { (Range *)p, (Range *)t }) {
		r->set_min(0);
		r->set_max(inf_v);
	}
	frame();
	p->set_percent_visible(false);
	Ref<StyleBox> bg = p->get_stylebox("bg");
	const float text_h = bg->get_minimum_size().height + p->get_font("font")->get_height();
	// Hiding the percentage does not shrink the bar: a line of text still counts towards the
	// height, unless the style's margins and centre need more. With an empty style only the font
	// height is left.
	EXPECT_EQ(p->get_minimum_size().height, MAX(text_h, bg->get_minimum_size().height + bg->get_center_size().height));
	bg = Ref<StyleBox>(memnew(StyleBoxEmpty));
	p->add_style_override("bg", bg);
	EXPECT_EQ(p->get_minimum_size().height, p->get_font("font")->get_height());
}

} // namespace

namespace {

class ColorPickerTest : public RangeTest {};

TEST_F(ColorPickerTest, WidgetsFollowTheColourAndEditsRebuildIt) {
	ColorPicker *cp = memnew(ColorPicker);
	root()->add_child(cp);
	log->watch(cp, "color_changed", 1, "cp");
	EXPECT_EQ(cp->get_html_edit()->get_text(), "000000");
	EXPECT_EQ(cp->get_slider(3)->get_val(), 255);
	cp->set_color(Color(1, 0, 0, 0.5));
	// Alpha comes first: 0.5 * 255 = 127.5 is cut to 127, hex 7f, then ff0000. A fully opaque
	// colour is written without the alpha digits.
	EXPECT_EQ(cp->get_html_edit()->get_text(), "7fff0000");
	cp->set_edit_alpha(false);
	EXPECT_EQ(cp->get_html_edit()->get_text(), "ff0000");
	EXPECT_FALSE(cp->get_slider(3)->is_visible());
	cp->set_edit_alpha(true);
	cp->set_color(Color(1, 0, 0, 1));
	cp->set_mode(ColorPicker::MODE_HSV);
	EXPECT_EQ(cp->get_label(0)->get_text(), "H");
	EXPECT_DOUBLE_EQ(cp->get_slider(1)->get_val(), 100);
	// Every change so far came through setters, and those stay silent.
	EXPECT_EQ(log->take(), Lines{});
	cp->get_slider(0)->set_val(359);
	// The hue slider counts degrees: 359 / 360 = 0.9972.
	EXPECT_NEAR(cp->get_color().get_h(), 0.9972, 1e-3);
	EXPECT_EQ(log->take().size(), 1u);
	cp->call("_html_entered", "#00ff00");
	EXPECT_EQ(cp->get_color(), Color(0, 1, 0, 1));
	EXPECT_EQ(cp->get_html_edit()->get_text(), "00ff00");
	// One edit gives one signal, although it moves several sliders at once.
	EXPECT_EQ(log->take().size(), 1u);
	{
		ErrorCapture errors;
		cp->set_mode(ColorPicker::Mode(3));
		cp->set_mode(ColorPicker::Mode(-1));
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_mode out of size (3).", "Index p_mode out of size (3)." }));
		// A refused mode leaves the current one in place.
		EXPECT_EQ(cp->get_mode(), ColorPicker::MODE_HSV);
	}
	ColorPickerButton *b = rect<ColorPickerButton>(root(), "b", 10, 100, 40, 20);
	log->watch(b, "color_changed", 1, "b");
	b->set_color(Color(0, 0, 1, 1));
	EXPECT_EQ(log->take(), Lines{});
	// The button's picker starts in RGB, so slider 0 is red: blue becomes (1, 0, 1), and the
	// button reports the change once as its own signal.
	b->get_picker()->get_slider(0)->set_val(255);
	EXPECT_EQ(log->take().size(), 1u);
	EXPECT_EQ(b->get_color(), Color(1, 0, 1, 1));
	button(20, 110, true);
	button(20, 110, false);
	EXPECT_TRUE(b->get_popup()->is_visible());
	frame();
}

} // namespace
