/*
 * Checks the scalar helpers of Math: the random generator, rounding and easing, integer
 * conversion, the prime lookup and unit conversions. The random tests pin exact output words, so a
 * change to the generator's step or masking breaks them, and they go through a fixture because the
 * generator's state is global. The rest are independent, mostly tables of inputs and expected
 * values, with captured error reports for lookups past the prime table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/math/math_funcs.h"
#include "tests/support/core_test_support.h"

namespace {

// The global generator is process state: each test seeds it and puts back a
// fixed seed afterwards so no test depends on another's draws.
class MathRandom : public ::testing::Test {
protected:
	void TearDown() override { Math::seed(1234567); }
};

// A step multiplies the state by 16807, so the second draw is 16807 squared, still below 2^31 and
// not yet reduced.
TEST_F(MathRandom, SequenceFromSeedOne) {
	Math::seed(1);
	EXPECT_EQ(Math::rand(), 16807u);
	EXPECT_EQ(Math::rand(), 282475249u);
}

// Multiplication alone would keep a zero state at zero forever, so zero has to lead to a fixed
// non-zero word.
TEST_F(MathRandom, ZeroStateYieldsFixedWord) {
	Math::seed(0);
	EXPECT_EQ(Math::rand(), 719435623u);

	uint32_t state = 0;
	EXPECT_EQ(Math::rand_from_seed(&state), 719435623u);
	EXPECT_EQ(state, 719435623u);
}

TEST_F(MathRandom, StateKeepsWrappedWord) {
	// From 127773 the step goes negative as a signed number: the state keeps
	// the raw 32-bit word and only the output is masked. The textbook form
	// (adding 2^31 - 1) would give a different second draw.
	uint32_t state = 127773;
	// 127773 splits into quotient 1 and remainder 0, so the step gives -2836, stored as 2^32 -
	// 2836 = 4294964460. Clearing the top bit for the output gives 2147480812.
	EXPECT_EQ(Math::rand_from_seed(&state), 2147480812u);
	EXPECT_EQ(state, 4294964460u);
	EXPECT_EQ(Math::rand_from_seed(&state), 2099852610u);
	EXPECT_EQ(state, 4247336258u);

	// The global generator must follow the same sequence as the one with caller-owned state.
	Math::seed(127773);
	EXPECT_EQ(Math::rand(), 2147480812u);
	EXPECT_EQ(Math::rand(), 2099852610u);
}

TEST_F(MathRandom, RandFromSeedLeavesGlobalStateAlone) {
	Math::seed(1);
	uint32_t state = 1;
	Math::rand_from_seed(&state);
	Math::rand_from_seed(&state);
	EXPECT_EQ(Math::rand(), 16807u);
}

TEST_F(MathRandom, RandfAndRandomScaleOneDraw) {
	Math::seed(0);
	EXPECT_DOUBLE_EQ(Math::randf(), 0.3350133184972281);

	Math::seed(1);
	// The draw is scaled by 1 / (2^31 - 1) and then stretched over the range from 2 to 6.
	EXPECT_DOUBLE_EQ(Math::random(2.0, 6.0), 2.0 + 4.0 * 4.656612875245797e-10 * 16807.0);
	// One step of the global state per call.
	EXPECT_EQ(Math::rand(), 282475249u);
}

TEST_F(MathRandom, RandomizeReseedsFromClock) {
	Math::seed(1);
	Math::randomize();
	uint32_t first = Math::rand();
	// The seed depends on the clock, so only the range of the draw can be checked.
	EXPECT_LE(first, Math::RANDOM_MAX);
	// The clock product replaces the state: the seed-1 sequence is gone
	// (16807 would need a product of exactly 1).
	Math::seed(1);
	Math::randomize();
	EXPECT_NE(Math::rand(), 282475249u);
}

// One table row: a function taking two doubles, its arguments and the exact result. The shared
// signature lets different helpers sit in one table.
struct RoundingCase {
	const char *name;
	double (*fn)(double, double);
	double a;
	double b;
	double expected;
};

double stepify(double a, double b) {
	return Math::stepify(a, b);
}
double fposmod(double a, double b) {
	return Math::fposmod(a, b);
}
double ease(double a, double b) {
	return Math::ease(a, b);
}
// Fixes the third argument at 2, so with an amount of 1 the value moves 2 towards zero and stops
// there.
double dectime3(double a, double b) {
	return Math::dectime(a, b, 2);
}

TEST(MathFuncs, RoundingSnappingAndEasing) {
	const RoundingCase cases[] = {
		{ "stepify zero step keeps value", stepify, 7.3, 0, 7.3 },
		{ "stepify to half", stepify, 7.3, 0.5, 7.5 },
		{ "stepify negative", stepify, -7.25, 0.5, -7.0 },
		{ "stepify half rounds up", stepify, -0.5, 1, 0 },
		{ "fposmod exact negative multiple gives y", fposmod, -3, 3, 3 },
		{ "fposmod -2 by 1", fposmod, -2, 1, 1 },
		{ "fposmod -0.25 by 1", fposmod, -0.25, 1, 0.75 },
		{ "fposmod positive", fposmod, 4, 3, 1 },
		{ "ease clamps x above 1", ease, 2, 3, 1 },
		{ "ease clamps x below 0", ease, -1, 3, 0 },
		{ "ease zero curve", ease, 0.5, 0, 0 },
		{ "ease in-out midpoint", ease, 0.5, -2, 0.5 },
		{ "ease in-out first half", ease, 0.25, -2, 0.125 },
		{ "ease in-out second half", ease, 0.75, -2, 0.875 },
		{ "ease in", ease, 0.5, 2, 0.25 },
		{ "ease out", ease, 0.5, 0.5, 0.75 },
		{ "dectime negative", dectime3, -3, 1, -1 },
		{ "dectime stops at zero", dectime3, 1, 1, 0 },
		{ "dectime positive", dectime3, 5, 1, 3 },
	};
	// Some rows worked out: stepify(-7.25, 0.5) is floor(-14.5 + 0.5) * 0.5 = -7. fposmod adds y
	// to a remainder of zero when x is negative, so -3 by 3 gives 3 and the result can equal y. A
	// negative ease curve mirrors the power around the middle: 0.25 gives 0.5 squared, halved,
	// which is 0.125.
	for (const RoundingCase &c : cases) {
		EXPECT_DOUBLE_EQ(c.fn(c.a, c.b), c.expected) << c.name;
	}
}

TEST(MathFuncs, RoundHalvesAwayFromZero) {
	const struct {
		double x;
		double expected;
	} cases[] = {
		{ 0.5, 1 }, { -0.5, -1 }, { 2.5, 3 }, { -2.5, -3 }, { 1.49, 1 }, { -1.49, -1 }
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Math::round(c.x), c.expected) << c.x;
	}
	EXPECT_EQ(Math::round(0), 0);
	// EXPECT_EQ treats -0 and 0 as equal, so the sign bit has to be checked separately.
	EXPECT_TRUE(std::signbit(Math::round(0))) << "round(0) is -0";
}

// The count is capped at 4, which is also the answer for NaN and infinity, where no digit count
// exists.
TEST(MathFuncs, Decimals) {
	const struct {
		double x;
		int expected;
	} cases[] = {
		{ 2, 0 }, { 1.25, 2 }, { 0.123456, 4 }, { 0.1, 1 }, { 0.5, 1 }, { 0, 0 }, { std::numeric_limits<double>::quiet_NaN(), 4 }, { std::numeric_limits<double>::infinity(), 4 }
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Math::decimals(c.x), c.expected) << c.x;
	}
}

// A plain cast of an out-of-range float or NaN to int is undefined in C++, so the limits are
// pinned: too large gives INT_MAX, too small INT_MIN and NaN 0. 2147483520 is the largest float
// below 2^31. 0.49999997f guards against adding 0.5 in float, where the sum rounds up to 1.
TEST(MathFuncs, FastFtoiRoundsAndSaturates) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const struct {
		float x;
		int expected;
	} cases[] = {
		{ -1.5f, -2 },
		{ 1.49f, 1 },
		{ 1.5f, 2 },
		{ 0.0f, 0 },
		{ -0.49f, 0 },
		{ 0.49999997f, 0 },
		{ 2147483520.0f, 2147483520 },
		{ -2147483648.0f, INT_MIN },
		{ 2147483648.0f, INT_MAX },
		{ 1e20f, INT_MAX },
		{ -1e20f, INT_MIN },
		{ inf, INT_MAX },
		{ -inf, INT_MIN },
		{ nan, 0 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Math::fast_ftoi(c.x), c.expected) << c.x;
	}
}

// The result is strictly larger than the input, so a prime from the table moves on to the next
// entry: 5 gives 13.
TEST(MathFuncs, LargerPrime) {
	const struct {
		uint32_t n;
		uint32_t expected;
	} cases[] = {
		{ 0, 5 }, { 4, 5 }, { 5, 13 }, { 13, 23 }, { 14, 23 }, { 1000, 1543 }, { 1610612740u, 1610612741u }
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Math::larger_prime(c.n), c.expected) << c.n;
	}
}

TEST(MathFuncs, LargerPrimePastTableReports) {
	for (uint32_t n : { 1610612741u, 0xffffffffu }) {
		// A fresh capture in each pass keeps the expected count at one.
		ErrorCapture errors;
		EXPECT_EQ(Math::larger_prime(n), 0u);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' primes[idx]==0 ' is true. returned: 0");
		EXPECT_EQ(errors.get()[0].function, "larger_prime");
		EXPECT_EQ(errors.get()[0].file, "core/math/math_funcs.cpp");
	}
}

TEST(MathFuncs, ClassificationAndConversions) {
	// volatile keeps the compiler from evaluating the divisions by zero at build time.
	volatile double zero = 0.0;
	EXPECT_TRUE(Math::is_nan(zero / zero));
	EXPECT_FALSE(Math::is_nan(1.0));
	EXPECT_TRUE(Math::is_inf(-1.0 / zero));
	EXPECT_TRUE(Math::is_inf(1.0 / zero));
	EXPECT_FALSE(Math::is_inf(zero / zero));

	EXPECT_EQ(Math::linear2db(1), 0.0);
	// Decibels here are for amplitude: 10^(-6 / 20) is about 0.501187.
	EXPECT_NEAR(Math::db2linear(-6), 0.501187, 1e-6);
	EXPECT_TRUE(Math::is_inf(Math::linear2db(0)));
	EXPECT_NEAR(Math::db2linear(Math::linear2db(0.25)), 0.25, 1e-12);

	EXPECT_DOUBLE_EQ(Math::deg2rad(180), Math_PI);
	EXPECT_DOUBLE_EQ(Math::rad2deg(Math_PI), 180);
	EXPECT_EQ(Math::atan2(1, 0), Math_PI / 2) << "y comes first";
}

} // namespace
