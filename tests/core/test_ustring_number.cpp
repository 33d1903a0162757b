// Number text: parsing, validators, formatting, number lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ustring.h"
#include "tests/core/ustring_test_util.h"

namespace {

// --- Reals ---

struct DoubleCase {
	const char *text;
	// Compared without tolerance, so a result one bit off fails; only 0.0 and -0.0 count as equal
	// here.
	double value;
	int end; // Characters taken; -1: not checked.
};

// Each text goes through three entry points that must agree: the String member, the static 8-bit
// reader and the static wide reader, which also reports where it stopped.
TEST(StringToDouble, Values) {
	// Characters count as taken only if they belong to a finished number. In "1.5e+" the exponent
	// has no digits, so reading ends after "1.5", at 3. In "  -" there is no digit at all, so the
	// end falls back to 0, before the spaces.
	const DoubleCase cases[] = {
		{ "1.5e3", 1500.0, 5 },
		{ "1.5e", 1.5, 3 },
		{ "1.5ex", 1.5, 3 },
		{ "1.5e+", 1.5, 3 },
		{ "1.5e-2", 0.015, 6 },
		{ "1.5E2", 150.0, 5 },
		{ ".5", 0.5, 2 },
		{ "5.", 5.0, 2 },
		{ "+2", 2.0, 2 },
		{ " \t\n7x", 7.0, 4 },
		{ "\r7", 0.0, 0 }, // Only tab, line feed and space are skipped.
		{ "abc", 0.0, 0 },
		{ "  -", 0.0, 0 },
		{ ".", 0.0, 0 },
		{ "1.2.3", 1.2, 3 },
		{ "0.1", 0.1, 3 },
		{ "123456789", 123456789.0, 9 },
		{ "3.14159265358979", 3.14159265358979, 16 },
		{ "1e400", INFINITY, 5 },
		{ "1e-400", 0.0, 6 },
		{ "2.5e-310", 2.5e-310, 8 },
		{ "1.7976931348623157e308", DBL_MAX, 22 },
		// 25 digits: the first 18 are used, the other 7 only scale.
		{ "1234567890123456789012345", 1234567890123456780000000.0, 25 },
		{ "0.0000000000000000000000001234", 1.234e-25, 30 },
	};
	for (const DoubleCase &c : cases) {
		String s = c.text;
		EXPECT_EQ(s.to_double(), c.value) << c.text;
		EXPECT_EQ(String::to_double(c.text), c.value) << c.text;
		const wchar_t *end = nullptr;
		EXPECT_EQ(String::to_double(s.c_str(), &end), c.value) << c.text;
		if (c.end >= 0) {
			// The end pointer points into the buffer of s, so the difference counts wide
			// characters from the start of the text, skipped whitespace included: " \t\n7x" gives
			// 3 + 1 = 4.
			EXPECT_EQ(end - s.c_str(), c.end) << c.text;
		}
	}
}

TEST(StringToDouble, NegativeZeroAndEmpty) {
	double z = String("-0").to_double();
	EXPECT_EQ(z, 0.0);
	// The comparison above cannot tell -0.0 from 0.0, so the sign bit is read separately.
	EXPECT_TRUE(std::signbit(z));
	// The sign is applied even when no digit follows it: "-x" reads as negative zero.
	EXPECT_TRUE(std::signbit(String("-x").to_double()));
	EXPECT_EQ(String().to_double(), 0.0);
	EXPECT_EQ(String("2.5").to_float(), 2.5f);
}

TEST(StringToDouble, ClampedExponentWarns) {
	{
		// A new capture in each block makes its count start from zero.
		ErrorCapture errors;
		EXPECT_EQ(String("1e600").to_double(), INFINITY);
		// ASSERT leaves the test when the count is wrong, so get()[0] below is not read from an
		// empty list.
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Exponent too high");
		EXPECT_EQ(errors.get()[0].function, "built_in_strtod");
		EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);
	}
	{
		ErrorCapture errors;
		EXPECT_EQ(String("1e-600").to_double(), 0.0);
		// The warning depends on the exponent text and not on the result: zero stays zero under
		// any exponent, yet the report is still made. Both calls share one capture, hence the
		// count of 2.
		EXPECT_EQ(String("0e99999999999999999999").to_double(), 0.0);
		EXPECT_EQ(errors.count(), 2u);
	}
	{
		ErrorCapture errors;
		// An infinite result is no reason for a warning by itself. The exponent 400 is beyond what
		// a double holds but is taken as written, whereas 600 above is clamped.
		EXPECT_EQ(String("1e400").to_double(), INFINITY);
		EXPECT_EQ(errors.count(), 0u);
	}
}

TEST(StringToDouble, AgreesWithStrtodOnPlainNumbers) {
	// Plain decimal texts of up to 17 significant digits within the normal
	// range read within one unit in the last place of the correctly
	// rounded value.
	srand(7);
	for (int i = 0; i < 2000; i++) {
		// The factor lies in 0.5 to 1.5 and the power of two in -200 to 199, which keeps v
		// positive and far from both subnormals and overflow.
		double v = ldexp((double)rand() / RAND_MAX + 0.5, rand() % 400 - 200);
		char buf[64];
		// The precision runs from 1 to 17, since rand() % 17 gives 0 to 16.
		snprintf(buf, sizeof(buf), "%.*g", 1 + rand() % 17, v);
		double expected = strtod(buf, nullptr);
		double got = String::to_double(buf);
		// The allowance is the gap between the expected value and the next double above it, so it
		// scales with the size of the number.
		EXPECT_LE(fabs(got - expected), fabs(nextafter(expected, INFINITY) - expected)) << buf;
	}
}

// --- Integers ---

// Texts past the range are clamped to the nearest limit, and reported.
const char *const CLAMPED = "Integer text out of range: clamped to the nearest limit.";

// The member functions skip characters that are not digits, so "1a2" reads as 12, and stop at a
// point, so "12.7" reads as 12. A '-' flips the sign as long as the value is 0: "--5" flips twice
// and gives 5, while in "5-" it comes too late to matter.
TEST(StringToInt, Lenient) {
	struct Case {
		const char *text;
		int value;
		int64_t value64;
		// Whether to_int and to_int64 report a clamp. A text such as "2147483648" is too large for
		// the first only.
		bool clamped, clamped64;
	} cases[] = {
		{ "12.7", 12, 12, false, false },
		{ ".5", 0, 0, false, false },
		{ "a-5", -5, -5, false, false },
		{ "1a2", 12, 12, false, false },
		{ "--5", 5, 5, false, false },
		{ "5-", 5, 5, false, false },
		{ "", 0, 0, false, false },
		{ "-0-3", 3, 3, false, false }, // The value is still 0 at the second '-'.
		{ "2147483647", INT_MAX, 2147483647, false, false },
		{ "-2147483648", INT_MIN, -2147483648LL, false, false },
		{ "2147483648", INT_MAX, 2147483648LL, true, false },
		{ "-2147483649", INT_MIN, -2147483649LL, true, false },
		{ "4294967297", INT_MAX, 4294967297LL, true, false },
		{ "-9223372036854775808", INT_MIN, INT64_MIN, true, false },
		{ "9223372036854775808", INT_MAX, INT64_MAX, true, true },
		{ "99999999999999999999", INT_MAX, INT64_MAX, true, true },
		{ "-99999999999999999999", INT_MIN, INT64_MIN, true, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(String(c.text).to_int(), c.value);
		EXPECT_EQ(errors.count(), c.clamped ? 1u : 0u);
		EXPECT_EQ(String(c.text).to_int64(), c.value64);
		// The capture is still the one that saw to_int, so the counts add up:
		// "99999999999999999999" is clamped by both calls and gives 2.
		EXPECT_EQ(errors.count(), (c.clamped ? 1u : 0u) + (c.clamped64 ? 1u : 0u));
		for (const std::string &t : errors.texts())
			EXPECT_EQ(t, CLAMPED);
	}
}

// The static 8-bit overload follows other rules than the member: spaces are passed over even
// between digits (" 4 2" is 42), but another character ends the number, so "12x34" gives 12 and
// "1-2" gives 1.
TEST(StringToInt, EightBitText) {
	struct Case {
		const char *text;
		int value;
		bool clamped;
	} cases[] = {
		{ "42", 42, false },
		{ " 4 2", 42, false },
		{ "-7", -7, false },
		{ "12.9", 12, false },
		{ ".5", 0, false },
		{ "", 0, false },
		{ "12x34", 12, false },
		{ "1-2", 1, false },
		{ "4294967296", INT_MAX, true },
		{ "-4294967296", INT_MIN, true },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		EXPECT_EQ(String::to_int(c.text), c.value) << c.text;
		EXPECT_EQ(errors.count(), c.clamped ? 1u : 0u) << c.text;
	}
	// The cast selects the 8-bit overload, since a bare nullptr names no character type. A null
	// text reads as 0.
	EXPECT_EQ(String::to_int((const char *)nullptr), 0);
}

// The wide overload first skips everything up to a sign or digit, then reads digits until
// something else comes. "x9y8" therefore gives 9, and "- 5" gives 0 because nothing follows the
// sign directly.
TEST(StringToInt, WideStateMachine) {
	struct Case {
		const wchar_t *text;
		// Number of characters to read, or -1 to go on to the terminator: "12345" with 3 gives
		// 123, and with 0 nothing is read.
		int len;
		int64_t value;
		bool clamped;
	} cases[] = {
		{ L"  -42x", -1, -42, false },
		{ L"abc+7", -1, 7, false },
		{ L"12345", 3, 123, false },
		{ L"12345", 0, 0, false },
		{ L"", -1, 0, false },
		{ L"-", -1, 0, false },
		{ L"- 5", -1, 0, false }, // The sign starts the number; the space ends it.
		{ L"x9y8", -1, 9, false },
		{ L"9223372036854775807", -1, INT64_MAX, false },
		{ L"-9223372036854775808", -1, INT64_MIN, false },
		{ L"9223372036854775808", -1, INT64_MAX, true },
		{ L"-99999999999999999999", -1, INT64_MIN, true },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		EXPECT_EQ(String::to_int(c.text, c.len), c.value) << (const char *)String(c.text).utf8().get_data() << " " << c.len;
		EXPECT_EQ(errors.count(), c.clamped ? 1u : 0u);
	}
}

// The lower-case "0x" prefix is required, while the digits may be in either case. One bad digit
// makes the whole result 0. Values wider than 32 bits are not clamped as in decimal reading but
// keep their low 32 bits: 0x100000001 gives 1, and 0xFFFFFFFF gives -1.
TEST(StringToInt, Hex) {
	struct Case {
		const char *text;
		int value;
	} cases[] = {
		{ "0x1F", 31 },
		{ "0x1f", 31 },
		{ "-0xff", -255 },
		{ "0X1F", 0 },
		{ "0x1G", 0 },
		{ "0x", 0 },
		{ "-0x", 0 },
		{ "1F", 0 },
		{ "0xFFFFFFFF", -1 },
		{ "0x100000001", 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).hex_to_int(), c.value) << c.text;
	}
}

// --- Validators ---

TEST(StringValidators, Numbers) {
	// The three checks differ in what they admit: is_numeric takes a leading '-' but no '+',
	// is_valid_integer takes both, and is_valid_float adds a point and an exponent. The last is
	// stricter than to_double in one way, as it refuses a capital 'E', yet it accepts unfinished
	// forms such as "1e" and "5.".
	struct Case {
		const char *text;
		bool numeric;
		bool integer;
		bool real;
	} cases[] = {
		{ "", false, false, false },
		{ "+", false, false, false },
		{ "-", false, false, false },
		{ "12", true, true, true },
		{ "+12", false, true, true },
		{ "-12", true, true, true },
		{ "1.5", false, false, true },
		{ "1e", false, false, true },
		{ ".5", false, false, true },
		{ "5.", false, false, true },
		{ "-1.5e-3", false, false, true },
		{ "1e+3", false, false, true },
		{ "1E5", false, false, false },
		{ "1e5.0", false, false, false },
		{ "e5", false, false, false },
		{ "1e-+3", false, false, false },
		{ "1.2.3", false, false, false },
		{ "1 ", false, false, false },
		{ "0x10", false, false, false },
	};
	for (const Case &c : cases) {
		String s = c.text;
		EXPECT_EQ(s.is_numeric(), c.numeric) << c.text;
		EXPECT_EQ(s.is_valid_integer(), c.integer) << c.text;
		EXPECT_EQ(s.is_valid_float(), c.real) << c.text;
	}
}

// --- Formatting ---

TEST(StringNum, FixedPoint) {
	struct Case {
		double value;
		// An upper bound on decimals, not a fixed width: trailing zeros are dropped, so 2.5 with 3
		// stays "2.5". With -1 the text still has limited precision, and 1e-7 comes out as "0".
		int decimals;
		const char *text;
	} cases[] = {
		{ 1.0 / 3.0, 2, "0.33" },
		{ 0.5, -1, "0.5" },
		{ 100.0, -1, "100" },
		{ 2.5, 3, "2.5" },
		{ 3.0, -1, "3" },
		{ 0.0, -1, "0" },
		{ -0.0, -1, "-0" },
		{ -1.25, -1, "-1.25" },
		{ 1.0 / 3.0, 20, "0.333333333333" }, // At most 12 decimals.
		{ 1e-7, -1, "0" },
		{ 2.5, 0, "2" }, // printf rounds halves to even.
		{ 3.5, 0, "4" },
		{ 1234567.0, 2, "1234567" },
		{ INFINITY, -1, "inf" },
		{ -INFINITY, 2, "-inf" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
	}
	EXPECT_EQ(rtos(0.25), "0.25");
}

TEST(StringNum, HugeValuesKeepAllDigits) {
	// 1e300 has 301 integer digits: more than the 255 characters that a
	// fixed 256-byte buffer could take.
	char expected[512];
	// printf supplies the reference, because 1e300 is not exactly a 1 followed by 300 zeros in
	// binary and its later digits are other than 0.
	snprintf(expected, sizeof(expected), "%.0f", 1e300);
	EXPECT_EQ(String::num(1e300), expected);
	EXPECT_EQ(String::num(1e300).length(), 301);
	// DBL_MAX has 309 integer digits; the minus sign makes 310, and the twelve zero decimals asked
	// for are dropped.
	EXPECT_EQ(String::num(-DBL_MAX, 12).length(), 310);
}

// Six significant digits in the manner of printf's %g: plain notation holds from 0.0001 up to
// below 1e6, and an exponent is used outside that span.
TEST(StringNum, Scientific) {
	EXPECT_EQ(String::num_scientific(1500.0), "1500");
	EXPECT_EQ(String::num_scientific(1e6), "1e+06");
	EXPECT_EQ(String::num_scientific(0.0001), "0.0001");
	EXPECT_EQ(String::num_scientific(0.00001), "1e-05");
	EXPECT_EQ(String::num_scientific(1.0 / 3.0), "0.333333");
	EXPECT_EQ(rtoss(-2.5), "-2.5");
}

// At most six decimals, and at least one, so -3.0 keeps its ".0". Digits stop early when nothing
// remains (0.25), but zeros produced by rounding stay: 0.9999999 becomes "1.000000". Negative zero
// loses its sign here.
TEST(StringNum, Real) {
	struct Case {
		double value;
		const char *text;
	} cases[] = {
		{ 0.1, "0.1" },
		{ 2.0 / 3.0, "0.666667" },
		{ 0.25, "0.25" },
		{ 0.9999999, "1.000000" },
		{ -3.0, "-3.0" },
		{ 0.05, "0.05" },
		{ 0.0, "0.0" },
		{ -0.0, "0.0" },
		{ 12.5, "12.5" },
		{ -7.125, "-7.125" },
		{ 1.0000005, "1.000000" }, // Six digits; the next one, a 5, rounds down.
		{ 3.1415926, "3.141593" },
		{ 2147483647.5, "2147483647.5" },
		// Magnitudes beyond 32 bits keep their integer digits.
		{ 4294967296.25, "4294967296.25" },
		{ 1e20, "100000000000000000000.0" },
		{ -1e20, "-100000000000000000000.0" },
		{ INFINITY, "inf" },
		{ -INFINITY, "-inf" },
		{ NAN, "nan" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num_real(c.value), c.text) << c.value;
	}
}

// Gives the fewest digits that still identify the double, with a point in each finite text. Values
// such as 1e-5 and 1e16 are written out in full, 1e-7 and 1e17 with an exponent. Unlike num_real,
// it keeps the sign of -0.0. Widening 0.1f exposes the float's own error, hence
// 0.10000000149011612.
TEST(StringNum, Shortest) {
	struct Case {
		double value;
		const char *text;
	} cases[] = {
		{ 0.1, "0.1" },
		{ 1.5, "1.5" },
		{ 3.0, "3.0" },
		{ -0.25, "-0.25" },
		{ 0.0, "0.0" },
		{ -0.0, "-0.0" },
		{ 1.0 / 3.0, "0.3333333333333333" },
		{ 0.123456789, "0.123456789" },
		{ 16777217.0, "16777217.0" },
		{ 5000000000.0, "5000000000.0" },
		{ 1e-5, "0.00001" },
		{ 1e-7, "1.0e-07" },
		{ 1.25e-300, "1.25e-300" },
		{ 1e16, "10000000000000000.0" },
		{ 1e17, "1.0e+17" },
		{ 1e300, "1.0e+300" },
		{ -DBL_MAX, "-1.7976931348623157e+308" },
		{ DBL_TRUE_MIN, "5.0e-324" },
		{ (double)0.1f, "0.10000000149011612" },
		{ INFINITY, "inf" },
		{ -INFINITY, "-inf" },
		{ NAN, "nan" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num_shortest(c.value), c.text) << c.value;
	}
}

TEST(StringNum, ShortestReadsBackExactly) {
	// Random bit patterns cover every exponent, subnormals included; the
	// text must read back through the engine's own reader to the same bits.
	uint64_t state = 0x9E3779B97F4A7C15ull;
	int failures = 0;
	// Ten failures end the loop, so a broken reader does not flood the log with thousands of
	// lines.
	for (int i = 0; i < 20000 && failures < 10; i++) {
		// An xorshift step: it never turns a nonzero state into zero, so the seed must not be
		// zero, and the fixed seed repeats the same values in each run.
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		double v;
		memcpy(&v, &state, sizeof(v));
		// Infinities and NaN are left out: their texts have no point, and many bit patterns are
		// all NaN, so a comparison by bits would not hold.
		if (!std::isfinite(v)) {
			continue;
		}
		String text = String::num_shortest(v);
		double back = text.to_double();
		// Comparing bytes instead of values also catches a lost sign on zero.
		if (memcmp(&back, &v, sizeof(v)) != 0) {
			ADD_FAILURE() << text.utf8().get_data() << " reads back as " << back;
			failures++;
		}
		EXPECT_NE(text.find("."), -1) << text.utf8().get_data();
	}
}

TEST(StringNum, Integers) {
	struct Case {
		int64_t value;
		// Bases 2 to 36 are valid, using the digits 0 to 9 and then letters. Others give an empty
		// text and an error.
		int base;
		bool capitalize;
		const char *text;
	} cases[] = {
		{ 0, 10, false, "0" },
		{ -5, 10, false, "-5" },
		{ 255, 16, true, "FF" },
		{ 255, 16, false, "ff" },
		{ 255, 8, false, "377" },
		{ 5, 2, false, "101" },
		{ 35, 36, false, "z" },
		{ INT64_MIN, 10, false, "-9223372036854775808" },
		{ INT64_MAX, 10, false, "9223372036854775807" },
		{ INT64_MIN, 2, false, "-1000000000000000000000000000000000000000000000000000000000000000" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num_int64(c.value, c.base, c.capitalize), c.text) << c.value << " base " << c.base;
	}
	EXPECT_EQ(itos(INT64_MIN), "-9223372036854775808");
	// Decimal lengths change at each power of ten: both sides of each.
	for (uint64_t p = 1; p <= 1000000000000000000ull; p *= 10) {
		// For p = 1000 these are 999, 1000, -1000 and -999. The last p is 10^18, which fits
		// int64_t; the step after it, 10^19, still fits uint64_t, so the loop ends without
		// wrapping.
		for (const int64_t v : { int64_t(p) - 1, int64_t(p), -int64_t(p), 1 - int64_t(p) }) {
			const String text = itos(v);
			EXPECT_EQ(text, std::to_string(v).c_str());
			EXPECT_EQ(text.length(), (int)std::to_string(v).size());
		}
	}
	ErrorCapture errors;
	EXPECT_EQ(String::num_int64(5, 1), "");
	EXPECT_EQ(String::num_int64(5, 37), "");
	EXPECT_EQ(errors.count(), 2u);
}

// Digits past the limit are cut and not rounded: "7.5" with 0 gives "7". At zero or below, the
// point goes too.
TEST(StringNum, PadDecimals) {
	struct Case {
		const char *text;
		int digits;
		const char *padded;
	} cases[] = {
		{ "1.23456", 2, "1.23" },
		{ "7", 2, "7.00" },
		{ "7.5", 0, "7" },
		{ "7", 0, "7" },
		{ "7.5", 3, "7.500" },
		{ "7.", 1, "7.0" },
		{ "7.5", -2, "7" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).pad_decimals(c.digits), c.padded) << c.text << " " << c.digits;
	}
}

// The width counts only the digits before the point, without the sign: "-5" with 3 gets two zeros
// after the '-'. Longer numbers are not shortened, and a text without leading digits is returned
// as it is.
TEST(StringNum, PadZeros) {
	struct Case {
		const char *text;
		int digits;
		const char *padded;
	} cases[] = {
		{ "-5", 3, "-005" },
		{ "5", 3, "005" },
		{ "5.25", 2, "05.25" },
		{ "1234", 2, "1234" },
		{ ".5", 3, ".5" },
		{ "abc", 3, "abc" },
		{ "", 3, "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).pad_zeros(c.digits), c.padded) << c.text << " " << c.digits;
	}
}

// A size moves to the next unit only when it exceeds 1024 of the current one, so 1024 is still
// "1024 Bytes" and 1025 is "1 KB". The quotient is rounded for display, which turns 0xFFFFFFFF,
// just under 4 GB, into "4 GB".
TEST(StringNum, HumanizeSize) {
	struct Case {
		uint32_t size;
		const char *text;
	} cases[] = {
		{ 0, "0 Bytes" },
		{ 1024, "1024 Bytes" },
		{ 1025, "1 KB" },
		{ 1536, "1.5 KB" },
		{ 150 * 1024, "150 KB" },
		{ 1024 * 1024, "1024 KB" },
		{ 3 * 1024 * 1024 + 1, "3 MB" },
		{ 1536u * 1024 * 1024, "1.5 GB" },
		// Sizes above 1024^3 stay in GB: the divisor's next step, 2^40,
		// needs 64 bits.
		{ 0xFFFFFFFFu, "4 GB" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::humanize_size(c.size), c.text) << c.size;
	}
}

// --- Number lists ---

TEST(StringNumberLists, SplitFloatsAndInts) {
	// Copies into a std::vector, which gtest can compare with a literal list and print on failure.
	auto floats = [](const Vector<float> &v) {
		std::vector<float> out;
		for (int i = 0; i < v.size(); i++) {
			out.push_back(v[i]);
		}
		return out;
	};
	auto ints = [](const Vector<int> &v) {
		std::vector<int> out;
		for (int i = 0; i < v.size(); i++) {
			out.push_back(v[i]);
		}
		return out;
	};
	EXPECT_EQ(floats(String("1,,2").split_floats(",", true)), (std::vector<float>{ 1, 0, 2 }));
	EXPECT_EQ(floats(String("1,,2").split_floats(",", false)), (std::vector<float>{ 1, 2 }));
	// The trailing comma leaves an empty last piece: dropped with false here, read as 0 with true
	// below.
	EXPECT_EQ(floats(String("1.5, -2,3e1,").split_floats(",", false)), (std::vector<float>{ 1.5f, -2, 30 }));
	EXPECT_EQ(floats(String("1.5, -2,3e1,").split_floats(",", true)), (std::vector<float>{ 1.5f, -2, 30, 0 }));
	EXPECT_EQ(floats(String().split_floats(",", false)), (std::vector<float>{}));
	// With an empty splitter the whole text is one piece.
	EXPECT_EQ(floats(String("4").split_floats("", true)), (std::vector<float>{ 4 }));
	EXPECT_EQ(ints(String("1,,2").split_ints(",", true)), (std::vector<int>{ 1, 0, 2 }));
	EXPECT_EQ(ints(String("10 20  30").split_ints(" ", false)), (std::vector<int>{ 10, 20, 30 }));
	// to_int over the piece only: 12 is not read on into the next piece.
	EXPECT_EQ(ints(String("1,2").split_ints(",", true)), (std::vector<int>{ 1, 2 }));

	Vector<String> splitters;
	splitters.push_back(",");
	splitters.push_back("; ");
	EXPECT_EQ(floats(String("1,2; 3").split_floats_mk(splitters, true)), (std::vector<float>{ 1, 2, 3 }));
	// The pieces are "1", "", "2" and "". With false the two empty ones vanish, and with true,
	// below, each becomes 0.
	EXPECT_EQ(ints(String("1; ; 2,").split_ints_mk(splitters, false)), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(ints(String("1; ; 2,").split_ints_mk(splitters, true)), (std::vector<int>{ 1, 0, 2, 0 }));
	// An empty splitter in the list never matches (it would not advance).
	splitters.push_back("");
	EXPECT_EQ(ints(String("7,8").split_ints_mk(splitters, true)), (std::vector<int>{ 7, 8 }));
}

} // namespace
