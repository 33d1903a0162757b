/*
 * Checks the tween easing equations as plain functions of time, start, change and duration,
 * without a scene. Hand-worked points pin the shape of chosen curves, and a sweep over transitions
 * and eases pins their ends and scaling. The last two tests use tables of curve functions
 * directly: one ties the out-in entries to the out and in entries, the other covers a lookup that
 * meets a null entry.
 */
#include <gtest/gtest.h>

#include "scene/animation/tween.h"
#include "tests/support/core_test_support.h"

namespace {

// One point on a curve: t is the elapsed part of a duration of 1, and expected is the result for a
// start of 0 and a change of 1.
struct EaseCase {
	Tween::TransitionType trans;
	Tween::EaseType ease;
	float t;
	float expected;
};

constexpr Tween::EaseType IN = Tween::EASE_IN;
constexpr Tween::EaseType OUT = Tween::EASE_OUT;
constexpr Tween::EaseType IN_OUT = Tween::EASE_IN_OUT;
constexpr Tween::EaseType OUT_IN = Tween::EASE_OUT_IN;

// Values at b = 0, c = 1, d = 1 worked out by hand from the curves.
const EaseCase EASE_CASES[] = {
	{ Tween::TRANS_QUAD, IN_OUT, 0.5f, 0.5f },
	{ Tween::TRANS_CUBIC, OUT_IN, 0.25f, 0.4375f },
	{ Tween::TRANS_CUBIC, OUT_IN, 0.5f, 0.5f },
	{ Tween::TRANS_CUBIC, OUT_IN, 0.75f, 0.5625f },
	{ Tween::TRANS_SINE, IN, 0.5f, 0.29289f },
	{ Tween::TRANS_SINE, OUT, 0.5f, 0.70711f },
	{ Tween::TRANS_SINE, IN_OUT, 0.25f, 0.14645f },
	{ Tween::TRANS_CIRC, IN, 0.5f, 0.13397f },
	{ Tween::TRANS_BACK, IN, 0.5f, -0.0877f },
	{ Tween::TRANS_BACK, OUT, 0.5f, 1.0877f },
	{ Tween::TRANS_BOUNCE, OUT, 0.25f, 0.47266f },
	{ Tween::TRANS_BOUNCE, OUT, 0.5f, 0.76563f },
	{ Tween::TRANS_BOUNCE, OUT, 0.75f, 0.97266f },
	{ Tween::TRANS_BOUNCE, OUT, 0.95f, 0.98453f },
	{ Tween::TRANS_BOUNCE, IN, 0.5f, 0.23438f },
	{ Tween::TRANS_ELASTIC, OUT, 0.5f, 1.015625f },
	{ Tween::TRANS_ELASTIC, IN, 0.5f, -0.015625f },
	{ Tween::TRANS_EXPO, IN, 0.5f, 0.03025f },
	{ Tween::TRANS_EXPO, OUT, 0.5f, 0.96972f },
	// The middle takes the second formula; just below it the first.
	{ Tween::TRANS_EXPO, IN_OUT, 0.5f, 0.50025f },
	{ Tween::TRANS_EXPO, IN_OUT, 0.49999f, 0.4995f },
	// Ends that the expo corrections move.
	{ Tween::TRANS_EXPO, IN, 1.0f, 0.999f },
	{ Tween::TRANS_EXPO, OUT_IN, 1.0f, 0.9995f },
};

TEST(EasingTest, StatedValuesAtUnitRange) {
	for (const EaseCase &c : EASE_CASES) {
		SCOPED_TRACE(testing::Message() << "trans " << c.trans << " ease " << c.ease << " t " << c.t);
		// Cubic out-in at 0.25 is halfway through its out half: 0.5 * (1 - 0.5^3) = 0.4375. The
		// tolerance absorbs the rounding of the table's decimals.
		EXPECT_NEAR(Tween::_run_equation(c.trans, c.ease, c.t, 0, 1, 1), c.expected, 1e-4);
	}
}

TEST(EasingTest, EveryCurveRunsFromStartToEnd) {
	for (int trans = 0; trans < Tween::TRANS_COUNT; trans++) {
		for (int ease = 0; ease < Tween::EASE_COUNT; ease++) {
			SCOPED_TRACE(testing::Message() << "trans " << trans << " ease " << ease);
			Tween::TransitionType tt = Tween::TransitionType(trans);
			Tween::EaseType et = Tween::EaseType(ease);
			float end = 1;
			// Expo in ends a thousandth of its change short. Out-in has that loss in its second
			// half, where the change is 0.5, so it loses 0.0005.
			if (tt == Tween::TRANS_EXPO && et == IN) {
				end = 0.999f;
			} else if (tt == Tween::TRANS_EXPO && et == OUT_IN) {
				end = 0.9995f;
			}
			EXPECT_NEAR(Tween::_run_equation(tt, et, 0, 0, 1, 1), 0, 1e-6);
			EXPECT_NEAR(Tween::_run_equation(tt, et, 1, 0, 1, 1), end, 1e-6);
			// Any start and change give the same curve scaled and shifted,
			// over any duration.
			float unit = Tween::_run_equation(tt, et, 0.3f, 0, 1, 1);
			// 0.6 of a duration of 2 is the same fraction as 0.3 of 1, so unit can be reused.
			EXPECT_NEAR(Tween::_run_equation(tt, et, 0.6f, 10, -4, 2), 10 - 4 * unit, 1e-4);
		}
	}
	EXPECT_FLOAT_EQ(Tween::_run_equation(Tween::TRANS_LINEAR, IN, 0.25f, 10, -4, 1), 9);
}

TEST(EasingTest, OutInIsOutThenInOverHalves) {
	for (int trans = 1; trans < Tween::TRANS_COUNT; trans++) {
		SCOPED_TRACE(testing::Message() << "trans " << trans);
		Tween::interpolater in = Tween::interpolaters[trans][IN];
		Tween::interpolater out = Tween::interpolaters[trans][OUT];
		Tween::interpolater out_in = Tween::interpolaters[trans][OUT_IN];
		// With start 3 and change 2 each half covers a change of 1. Time 0.2 doubles to 0.4 in the
		// out half; 0.8 becomes 2 * 0.8 - 1 = 0.6 in the in half, which starts at 4.
		EXPECT_FLOAT_EQ(out_in(0.2f, 3, 2, 1), out(0.4f, 3, 1, 1));
		EXPECT_FLOAT_EQ(out_in(0.5f, 3, 2, 1), in(0, 4, 1, 1));
		EXPECT_FLOAT_EQ(out_in(0.8f, 3, 2, 1), in(0.6f, 4, 1, 1));
	}
}

TEST(EasingTest, EmptyTableEntryGivesTheStart) {
	Tween::interpolater table[Tween::TRANS_COUNT][Tween::EASE_COUNT] = {};
	table[Tween::TRANS_BOUNCE][OUT] = Tween::interpolaters[Tween::TRANS_BOUNCE][OUT];
	ErrorCapture errors;
	EXPECT_FLOAT_EQ(Tween::_run_equation_in(table, Tween::TRANS_BOUNCE, OUT, 0.5f, 0, 1, 1),
			Tween::_run_equation(Tween::TRANS_BOUNCE, OUT, 0.5f, 0, 1, 1));
	EXPECT_EQ(errors.count(), 0u);
	// A start of 7 tells the fallback to the start apart from a plain zero.
	EXPECT_FLOAT_EQ(Tween::_run_equation_in(table, Tween::TRANS_SINE, IN, 0.5f, 7, 1, 1), 7);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' cb == __null ' is true. returned: b" });
}

} // namespace
