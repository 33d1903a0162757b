// sprintf, escapes and validators.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/ustring.h"
#include "tests/core/ustring_test_util.h"

namespace {

// A list of plain values standing in for an Array of Variants.
class Values : public SprintfValues {
	// Whether texts are also given where they lie (get_text), as a script's
	// values are, or only through to_string().
	bool in_place = false;
	// Holds every reading of one value, worked out when it is added, so the getters only look them
	// up. The kind says which of them a conversion may use.
	struct Value {
		Kind kind;
		int64_t i;
		double r;
		String s;
	};
	std::vector<Value> values;

public:
	// Each adder returns the object itself, so a table row can chain its arguments in the order in
	// which the format takes them.
	Values &i(int64_t p_v) {
		values.push_back({ KIND_INT, p_v, (double)p_v, itos(p_v) });
		return *this;
	}
	Values &r(double p_v) {
		// The cast cuts toward zero, which is why "%d" of 2.9 is expected to give "2".
		values.push_back({ KIND_REAL, (int64_t)p_v, p_v, String::num(p_v) });
		return *this;
	}
	Values &s(const String &p_v) {
		// The number readings are filled in for texts as well, yet "%f" of "1.5" must still fail:
		// the kind decides, not whether the text could be read as a number.
		values.push_back({ KIND_STRING, p_v.to_int(), p_v.to_double(), p_v });
		return *this;
	}
	Values &b(bool p_v) {
		// A bool has a usable integer reading too, but its kind makes "%d" and "%c" refuse it;
		// "%s" prints the word.
		values.push_back({ KIND_OTHER, p_v, (double)p_v, p_v ? "True" : "False" });
		return *this;
	}

	int size() const override { return (int)values.size(); }
	// The index is not checked here or in the getters below, so the caller must keep it below
	// size().
	Kind get_kind(int p_index) const override { return values[p_index].kind; }
	int64_t to_int(int p_index) const override { return values[p_index].i; }
	double to_real(int p_index) const override { return values[p_index].r; }
	String to_string(int p_index) const override { return values[p_index].s; }
	const String *get_text(int p_index) const override {
		// The pointer leads into the vector. It stays valid only while this object lives and no
		// further value is added, since push_back() may move the elements.
		return in_place && values[p_index].kind == KIND_STRING ? &values[p_index].s : nullptr;
	}
	Values &texts_in_place(bool p_on) {
		in_place = p_on;
		return *this;
	}
};

// A text of p_count copies of p_pattern's elements, 0 elements included.
String repeated(const CharType *p_pattern, int p_pattern_len, int p_count) {
	String t;
	// One element more than the text, for the closing 0 written last. Elements are set by index
	// because building from a C string would stop at a 0 in the pattern.
	t.resize(p_pattern_len * p_count + 1);
	for (int i = 0; i < p_pattern_len * p_count; i++) {
		t.set(i, p_pattern[i % p_pattern_len]);
	}
	t.set(p_pattern_len * p_count, 0);
	return t;
}

// For a case with error set, result is the message that sprintf() returns in place of the
// formatted text.
struct FormatCase {
	const char *format;
	Values values;
	const char *result;
	bool error;
};

TEST(StringSprintf, Conversions) {
	// Zero padding goes left of the sign, so "%04d" of -5 gives "00-5", and reals are padded with
	// blanks despite the 0 flag. Exact halves round to the even digit: 2.5 gives "2", 3.5 gives
	// "4" and 2.25 with one decimal gives "2.2". A * takes its number from the value before the
	// one it formats.
	const FormatCase cases[] = {
		{ "%d apples", Values().i(3), "3 apples", false },
		{ "%5d", Values().i(42), "   42", false },
		{ "%-5d|", Values().i(42), "42   |", false },
		{ "%05d", Values().i(42), "00042", false },
		{ "%+d", Values().i(5), "+5", false },
		{ "%+d", Values().i(-5), "-5", false },
		{ "%+d", Values().i(0), "+0", false },
		{ "%04d", Values().i(-5), "00-5", false },
		{ "%x", Values().i(255), "ff", false },
		{ "%X", Values().i(255), "FF", false },
		{ "%o", Values().i(255), "377", false },
		{ "%d", Values().r(2.9), "2", false },
		{ "%.3d", Values().i(7), "7", false }, // Precision ignored for integers.
		{ "%.2f", Values().r(3.14159), "3.14", false },
		{ "%f", Values().r(1.5), "1.500000", false },
		{ "%f", Values().i(2), "2.000000", false },
		{ "%.0f", Values().r(2.5), "2", false },
		{ "%.0f", Values().r(3.5), "4", false },
		{ "%08.2f", Values().r(3.5), "    3.50", false },
		{ "%+.1f", Values().r(0.25), "+0.2", false },
		{ "%-6.1f|", Values().r(-1.0), "-1.0  |", false },
		{ "%.15f", Values().r(0.5), "0.500000000000000", false },
		{ "%s", Values().b(true), "True", false },
		{ "%5s", Values().s("ab"), "   ab", false },
		{ "%-4s|", Values().s("ab"), "ab  |", false },
		{ "%s and %s", Values().s("x").i(4), "x and 4", false },
		{ "%c", Values().i(65), "A", false },
		{ "%c", Values().r(66.7), "B", false },
		{ "%c", Values().s("z"), "z", false },
		{ "[%c]", Values().i(0), "[]", false },
		{ "%3c", Values().i(65), "  A", false },
		{ "%*d", Values().i(4).i(7), "   7", false },
		{ "%.*f", Values().i(1).r(2.25), "2.2", false },
		{ "%-*d|", Values().i(3).i(1), "1  |", false },
		{ "100%%", Values(), "100%", false },
		{ "no conversions", Values(), "no conversions", false },
		{ "", Values(), "", false },
		// Failures: the message alone.
		{ "%c", Values().i(256), "unsigned byte integer is greater than maximum", true },
		{ "%c", Values().i(-1), "unsigned byte integer is lower than maximum", true },
		{ "%c", Values().s("ab"), "%c requires number or single-character string", true },
		{ "%c", Values().b(true), "%c requires number or single-character string", true },
		{ "%d", Values().b(true), "a number is required", true },
		{ "%f", Values().s("1.5"), "a number is required", true },
		{ "%*d", Values().s("4").i(1), "* wants number", true },
		{ "%*d", Values(), "not enough arguments for format string", true },
		{ "%", Values(), "incomplete format", true },
		{ "abc %5", Values().i(1), "incomplete format", true },
		{ "%d %d", Values().i(1), "not enough arguments for format string", true },
		{ "%s", Values(), "not enough arguments for format string", true },
		{ "%c", Values(), "not enough arguments for format string", true },
		{ "%d", Values().i(1).i(2), "not all arguments converted during string formatting", true },
		{ "%1.2.3f", Values().r(1), "too many decimal points in format", true },
		{ "%q", Values(), "unsupported format character", true },
	};
	for (const FormatCase &c : cases) {
		// Starts as the opposite of what is expected, so the check fails if sprintf() leaves the
		// flag unwritten, on success as well as on failure.
		bool error = !c.error;
		EXPECT_EQ(String(c.format).sprintf(c.values, &error), c.result) << c.format;
		EXPECT_EQ(error, c.error) << c.format;
	}
}

// Results built of several pieces, longer than a short line, with texts read
// where they lie or through to_string(): every element in its place.
TEST(StringSprintf, PiecesJoinedInOrder) {
	const CharType ab[] = { 'a', 'b' };
	const CharType zero[] = { 'x', 0, 'y' };
	const String long_text = repeated(ab, 2, 150); // 300 elements.
	// Three elements, 'x', 0 and 'y'. Code that measures a text by its first 0 would lose the 'y'.
	const String with_zero = repeated(zero, 3, 1);
	struct Case {
		const char *format;
		Values values;
		// A String and not a C string, as some results hold a 0 in the middle.
		String result;
	};
	// Widths count elements, a 0 included: "%4s" of the three-element text adds one blank, and
	// "%300d" of -12 adds 297. Negative numbers in hexadecimal and octal are a minus sign and the
	// magnitude, -255 as "-ff". INT64_MIN is here because its magnitude does not fit in an
	// int64_t.
	const Case cases[] = {
		{ "%s%s", Values().s("ab").s("cd"), "abcd" },
		{ "%s", Values().s(""), "" },
		{ "%s%s", Values().s("").s("cd"), "cd" },
		{ "%s%d%%", Values().s("ab").i(7), "ab7%" },
		{ "%3s%s", Values().s("ab").s("cd"), " abcd" },
		{ "<%s>", Values().s(long_text), "<" + long_text + ">" },
		{ "%s|%s", Values().s(long_text).s(long_text), long_text + "|" + long_text },
		{ "%-302s|", Values().s(long_text), long_text + "  |" },
		{ "%302s", Values().s(long_text), "  " + long_text },
		{ "%300d", Values().i(-12), repeated(L" ", 1, 297) + "-12" },
		{ "%-300x|", Values().i(255), "ff" + repeated(L" ", 1, 298) + "|" },
		{ "%d|%x|%X|%o", Values().i(INT64_MIN).i(-255).i(-255).i(-8), "-9223372036854775808|-ff|-FF|-10" },
		{ "%d %d", Values().i(INT64_MAX).i(0), "9223372036854775807 0" },
		{ "%s", Values().s(with_zero), with_zero },
		{ "[%s]", Values().s(with_zero), "[" + with_zero + "]" },
		{ "%4s%s", Values().s(with_zero).s(with_zero), " " + with_zero + with_zero },
	};
	for (bool in_place : { false, true }) {
		for (const Case &c : cases) {
			// The table is const and texts_in_place() changes its object, so each round works on a
			// copy.
			Values values = c.values;
			bool error = true;
			const String got = String(c.format).sprintf(values.texts_in_place(in_place), &error);
			EXPECT_FALSE(error) << c.format;
			// A separate check on the length shows whether elements were lost or only differ.
			EXPECT_EQ(got.length(), c.result.length()) << c.format << (in_place ? " (in place)" : "");
			EXPECT_TRUE(got == c.result) << c.format << (in_place ? " (in place)" : "");
		}
	}
}

TEST(StringSprintf, FieldsFromScriptsAreClamped) {
	bool error = true;
	// A width far beyond any sensible field is clamped, not allocated.
	String s = String("%999999999999d").sprintf(Values().i(1), &error);
	EXPECT_FALSE(error);
	// The field is cut to 16384 elements: 16383 blanks and the "1".
	EXPECT_EQ(s.length(), 16384);
	// The same limit holds for a width taken from a value. Simply narrowed to 32 bits, INT64_MAX
	// would become -1 and pad nothing.
	s = String("%*s").sprintf(Values().i(INT64_MAX).s("x"), &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(s.length(), 16384);
	// The low 32 bits of 1 << 40 are all 0, so narrowing before the limit is applied would give a
	// precision of 0. The expected length is "1." and 16384 decimals.
	s = String("%.*f").sprintf(Values().i(1LL << 40).r(1), &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(s.length(), 2 + 16384);
	// Digits after a negative width from a value stay in range.
	s = String("%*99999999999d").sprintf(Values().i(-16384).i(5), &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(s, "5");
	// A negative width from a value pads nothing.
	s = String("%*d").sprintf(Values().i(INT64_MIN).i(5), &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(s, "5");
}

TEST(StringSprintf, NullErrorFlagIsAllowed) {
	EXPECT_EQ(String("%d").sprintf(Values().i(1), nullptr), "1");
}

// --- Escapes ---

TEST(StringEscape, CEscapeRoundTrip) {
	String text = "say \"hi\"?\n'x'\t\\\a\b\f\r\v";
	String escaped = text.c_escape();
	// This literal is escaped twice, once for the C++ source: \\n here is a backslash and an n in
	// the text.
	EXPECT_EQ(escaped, "say \\\"hi\\\"\\?\\n\\'x\\'\\t\\\\\\a\\b\\f\\r\\v");
	EXPECT_EQ(escaped.c_unescape(), text);
	// Each kind has its own pass, so an escaped backslash followed by n still
	// turns into a line feed.
	EXPECT_EQ(String("\\\\n").c_unescape(), "\\\n");
	// An unknown escape stays as it is, backslash included.
	EXPECT_EQ(String("\\x").c_unescape(), "\\x");
}

TEST(StringEscape, Xml) {
	// The ampersand of a freshly written "&lt;" must not be escaped again, or "<" would come out
	// as "&amp;lt;". Quotes are left alone unless the argument is true.
	EXPECT_EQ(String("<a href='x'>\"&\"</a>").xml_escape(), "&lt;a href='x'&gt;\"&amp;\"&lt;/a&gt;");
	EXPECT_EQ(String("'\"").xml_escape(true), "&apos;&quot;");
	// An ampersand that already begins an entity is escaped like any other, so escaping a text
	// twice changes it twice.
	EXPECT_EQ(String("&lt;").xml_escape(), "&amp;lt;");

	// Named entities need their closing ';', so "&amp" stays as text, while a numeric reference
	// may run to the end of the text. An unknown name is copied unchanged.
	struct Case {
		const char *text;
		const wchar_t *unescaped;
	} cases[] = {
		{ "&lt;a&gt; &amp; &#41;", L"<a> & A" },
		{ "&#65;", L"e" },  // Always read as hexadecimal.
		{ "&#x41;", L"A" }, // The x is not a digit: skipped.
		{ "&#41", L"A" },   // No ';': read to the end.
		{ "&unknown;", L"&unknown;" },
		{ "&am", L"&am" },
		{ "&amp", L"&amp" },
		{ "&quot;&apos;", L"\"'" },
		{ "a&", L"a&" },
		{ "&#", L"&#" },
		{ "", L"" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).xml_unescape(), String(c.unescaped)) << c.text;
	}
	// A code of 0 is written too.
	String zero_x;
	// Appended as a character, because a literal with a 0 in it would end there. The reference
	// "&#;" has no digits, which leaves its code at 0.
	zero_x += (wchar_t)0;
	zero_x += "x";
	EXPECT_EQ(String("&#;x").xml_unescape(), zero_x);
	// Over-long character references wrap instead of overflowing.
	EXPECT_EQ(String("&#123456789abc;").xml_unescape().length(), 1);
}

TEST(StringEscape, Percent) {
	// The wide literal makes \xE9 the code 233, whose two UTF-8 bytes give "%c3%a9". The slash is
	// encoded as well, so a whole path does not keep its separators.
	String text = L"a b/\xE9";
	EXPECT_EQ(text.percent_encode(), "a%20b%2f%c3%a9");
	EXPECT_EQ(String("a%20b%2f%c3%a9").percent_decode(), text);
	EXPECT_EQ(String("A%2F%C3%A9").percent_decode(), L"A/\xE9");
	// Two characters that are not hexadecimal digits cost only the percent sign. With fewer than
	// two characters after it, as in "50%" and "5%4", the sign stays.
	EXPECT_EQ(String("%zz1").percent_decode(), "zz1");
	EXPECT_EQ(String("50%").percent_decode(), "50%");
	EXPECT_EQ(String("5%4").percent_decode(), "5%4");
	EXPECT_EQ(String("-._~").percent_encode(), "-._~");
	EXPECT_EQ(String().percent_encode(), "");
	EXPECT_EQ(String().percent_decode(), "");
	// A decoded 0 byte ends the text.
	EXPECT_EQ(String("ab%00cd").percent_decode(), "ab");
}

TEST(StringEscape, PercentDecodeOfBadUtf8Reports) {
	// Must exist before the decoding starts, or the message would be printed without being
	// captured. C3 opens a two-byte UTF-8 sequence and the text ends before the second byte.
	PrintCapture printed;
	String s = String("%C3").percent_decode();
	EXPECT_EQ(printed.finish(), "unicode error: no space left\n");
}

// --- Validators ---

TEST(StringValidate, Identifiers) {
	// Letters, digits and underscores are accepted, but a digit may not come first and an empty
	// text is no identifier.
	struct Case {
		const char *text;
		bool valid;
	} cases[] = {
		{ "_a1", true }, { "abc", true }, { "A_B", true }, { "1a", false }, { "", false }, { "a-b", false }, { "a b", false }, { "\xE9", false }
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).is_valid_identifier(), c.valid) << c.text;
	}
}

TEST(StringValidate, IpAddresses) {
	// There must be exactly four parts, each a number from 0 to 255. "1.2.3." does have four, but
	// the last one is empty, so it fails.
	struct Case {
		const char *text;
		bool valid;
	} cases[] = {
		{ "127.0.0.1", true },
		{ "255.255.255.255", true },
		{ "0.0.0.0", true },
		{ "256.0.0.1", false },
		{ "1.2.3", false },
		{ "1.2.3.", false },
		{ "1.2.3.4.5", false },
		{ "a.b.c.d", false },
		{ "-1.2.3.4", false },
		{ "", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).is_valid_ip_address(), c.valid) << c.text;
	}
}

TEST(StringValidate, HtmlColors) {
	// One leading '#' is optional; six or eight hexadecimal digits in either case must follow. The
	// short form "fff" is refused.
	struct Case {
		const char *text;
		bool valid;
	} cases[] = {
		{ "#ff8000", true }, { "80ff8000", true }, { "FF00fF", true }, { "fff", false }, { "", false }, { "#", false }, { "zz0000", false }, { "##ff8000", false }
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).is_valid_html_color(), c.valid) << c.text;
	}
}

} // namespace
