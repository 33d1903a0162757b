/*
 * Exercises the String class, with a little regular expression and formatting work, through a
 * table of small independent checks. test() walks the table in order, calls each function, prints
 * a verdict from the returned bool and keeps two counters for the totals. The checks share no
 * state, so one can fail without disturbing those after it. To add one, write a function without
 * parameters that returns bool and put it in the table before the closing null; the totals follow
 * by themselves.
 */
#include "main/tests/test_string.h"

#include "core/array.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "drivers/ovrex/regex.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

// Each check prints its title and what it did, then answers whether it
// passed; the first failing condition ends a check. Everything goes through
// the OS object's print except check 26, which writes with the C library's
// printf: both write to the same stdout buffer, so the lines stay in order.

namespace TestString {

namespace {

// The attribute lets the compiler match arguments against the format. Wide text from c_str() needs
// %ls, while plain char pointers need %s.
void out(const char *p_format, ...) __attribute__((format(printf, 1, 2)));

void out(const char *p_format, ...) {
	va_list ap;
	va_start(ap, p_format);
	// vprint takes the argument list already started, so out() only opens it and must close it
	// again before returning.
	OS::get_singleton()->vprint(p_format, ap);
	va_end(ap);
}

bool test_1() {
	out("\n\nTest 1: Assign from cstr\n");
	String s = "Hello";
	out("\tExpected: Hello\n");
	out("\tResulted: %ls\n", s.c_str());
	return wcscmp(s.c_str(), L"Hello") == 0;
}

bool test_2() {
	out("\n\nTest 2: Assign from string (operator=)\n");
	String s = "Dolly";
	String t = s;
	out("\tExpected: Dolly\n");
	out("\tResulted: %ls\n", t.c_str());
	return wcscmp(t.c_str(), L"Dolly") == 0;
}

bool test_3() {
	out("\n\nTest 3: Assign from c-string (copycon)\n");
	String s("Sheep");
	String t(s);
	out("\tExpected: Sheep\n");
	out("\tResulted: %ls\n", t.c_str());
	return wcscmp(t.c_str(), L"Sheep") == 0;
}

bool test_4() {
	out("\n\nTest 4: Assign from c-widechar (operator=)\n");
	// Constructed empty first, so that the next line runs the assignment operator and not a
	// constructor.
	String s;
	s = L"Give me";
	out("\tExpected: Give me\n");
	out("\tResulted: %ls\n", s.c_str());
	return wcscmp(s.c_str(), L"Give me") == 0;
}

bool test_5() {
	out("\n\nTest 5: Assign from c-widechar (copycon)\n");
	String s(L"Wool");
	out("\tExpected: Wool\n");
	out("\tResulted: %ls\n", s.c_str());
	return wcscmp(s.c_str(), L"Wool") == 0;
}

bool test_6() {
	out("\n\nTest 6: comparisons (equal)\n");
	String s = "Test Compare";
	out("\tComparing to \"Test Compare\"\n");
	// The three comparisons take a narrow literal, a wide literal and a String, so each operand
	// type is covered. The next two checks follow the same pattern.
	return s == "Test Compare" && s == L"Test Compare" && s == String("Test Compare");
}

bool test_7() {
	out("\n\nTest 7: comparisons (unequal)\n");
	String s = "Test Compare";
	out("\tComparing to \"Test Compare\"\n");
	return !(s == "Peanut") && !(s == L"Coconut") && !(s == String("Butter"));
}

bool test_8() {
	out("\n\nTest 8: comparisons (operator<)\n");
	String s = "Bees";
	out("\tComparing to \"Bees\"\n");
	// B sorts before E and after A. Against "Beatrix" the first two letters are equal and the
	// third decides: e is greater than a, so "Bees" is not less.
	return (s < "Elephant") && !(s < L"Amber") && !(s < String("Beatrix"));
}

bool test_9() {
	out("\n\nTest 9: Concatenation\n");
	// The pieces mix narrow text, single characters and String operands, through both += and +, so
	// that the final comparison covers all these forms.
	String s;
	s += "Have";
	s += ' ';
	s += 'a';
	s += String(" ");
	s = s + String(L"Nice");
	s = s + String(" ");
	s = s + String("Day");
	out("\tComparing to \"Have a Nice Day\"\n");
	return s == "Have a Nice Day";
}

bool test_10() {
	out("\n\nTest 10: Misc funcs (size/length/empty/etc)\n");
	// size() counts the terminating zero and length() does not: "Mellon" has 6 letters and size 7,
	// "Oranges" has 7 letters and length 7.
	return String("").length() == 0 && String("Mellon").size() == 7 && String("Oranges").length() == 7;
}

bool test_11() {
	out("\n\nTest 11: Operator[]\n");
	String s = "Kugar Sane";
	// Writing through the index changes the string in place: position 0 turns K into S and
	// position 6 turns S into C, while reading position 1 still gives u.
	s[0] = 'S';
	s[6] = 'C';
	return s == "Sugar Cane" && s[1] == 'u';
}

bool test_12() {
	out("\n\nTest 12: case functions\n");
	String s = "MoMoNgA";
	return s.to_upper() == "MOMONGA" && s.nocasecmp_to(String("momonga")) == 0;
}

bool test_13() {
	out("\n\nTest 13: UTF8\n");
	// Each of these four code points lies between 0x0800 and 0xFFFF and takes three bytes in
	// UTF-8, so the round trip goes through 12 bytes.
	static const CharType unicode[] = { 0x304A, 0x360F, 0x3088, 0x3046, 0 };
	String s = unicode;
	out("\tUnicode: %ls\n", unicode);
	// The temporary UTF-8 buffer lives until the end of this statement, so s can be overwritten
	// from its own encoding.
	s.parse_utf8(s.utf8().get_data());
	out("\tConvert/Parse UTF8: %ls\n", s.c_str());
	return s == unicode;
}

bool test_14() {
	out("\n\nTest 14: ASCII\n");
	String s = L"Primero Leche";
	out("\tAscii: %s\n", s.ascii().get_data());
	return String(s.ascii().get_data()) == s;
}

bool test_15() {
	out("\n\nTest 15: substr\n");
	String s = "Killer Baby";
	out("\tsubstr(3,4) of \"%ls\" is \"%ls\"\n", s.c_str(), s.substr(3, 4).c_str());
	// The arguments are a start and a length, not an end: positions 3 to 6 of "Killer Baby" are l,
	// e, r and the space.
	return s.substr(3, 4) == "ler ";
}

bool test_16() {
	out("\n\nTest 16: find\n");
	String s = "Pretty Woman";
	out("\tString: %ls\n", s.c_str());
	out("\t\"tty\" is at %i pos.\n", s.find("tty"));
	out("\t\"Revenge of the Monster Truck\" is at %i pos.\n", s.find("Revenge of the Monster Truck"));
	// Positions count from 0, so "tty" after "Pre" is at 3; text that does not occur gives -1.
	return s.find("tty") == 3 && s.find("Revenge of the Monster Truck") == -1;
}

// Shared body of checks 17 and 18; the number only goes into the title. "WHA" must match "Wha" at
// position 7, right after "Pretty" and its space.
bool find_no_case(int p_number) {
	out("\n\nTest %i: find no case\n", p_number);
	String s = "Pretty Whale";
	out("\tString: %ls\n", s.c_str());
	out("\t\"WHA\" is at %i pos.\n", s.findn("WHA"));
	out("\t\"Revenge of the Monster SawFish\" is at %i pos.\n", s.findn("Revenge of the Monster SawFish"));
	return s.findn("WHA") == 7 && s.findn("Revenge of the Monster SawFish") == -1;
}

bool test_17() {
	return find_no_case(17);
}

bool test_18() {
	return find_no_case(18);
}

bool test_19() {
	out("\n\nTest 19: Search & replace\n");
	String s = "Happy Birthday, Anna!";
	out("\tString: %ls\n", s.c_str());
	s = s.replace("Birthday", "Halloween");
	out("\tReplaced Birthday/Halloween: %ls.\n", s.c_str());
	return s == "Happy Halloween, Anna!";
}

bool test_20() {
	out("\n\nTest 20: Insertion\n");
	String s = "Who is Frederic?";
	out("\tString: %ls\n", s.c_str());
	// The new text goes in front of the character at the given position: the question mark is at
	// 15, so " Chopin" lands between the name and the mark.
	s = s.insert(s.find("?"), " Chopin");
	out("\tInserted Chopin: %ls.\n", s.c_str());
	return s == "Who is Frederic Chopin?";
}

bool test_21() {
	out("\n\nTest 21: Number -> String\n");
	out("\tPi is %f\n", 3.141593);
	String pi = String::num(3.141593);
	out("\tPi String is %ls\n", pi.c_str());
	return pi == "3.141593";
}

bool test_22() {
	out("\n\nTest 22: String -> Int\n");
	// Blanks before the sign and between sign and digits must be skipped: "- 22" reads as -22. The
	// two arrays pair up by index, and the loop's 4 has to change with their length.
	static const char *texts[] = { "1237461283", "- 22", "0", " - 1123412" };
	static const int values[] = { 1237461283, -22, 0, -1123412 };
	for (int i = 0; i < 4; i++) {
		out("\tString: \"%s\" as Int is %i\n", texts[i], String(texts[i]).to_int());
		if (String(texts[i]).to_int() != values[i]) {
			return false;
		}
	}
	return true;
}

bool test_23() {
	out("\n\nTest 23: String -> Float\n");
	static const char *texts[] = { "-12348298412.2", "0.05", "2.0002", " -0.0001" };
	// The first value needs a double: near 12 billion, neighbouring floats are 1024 apart, while
	// doubles are about 0.000002 apart, well within the tolerance below.
	static const double values[] = { -12348298412.2, 0.05, 2.0002, -0.0001 };
	for (int i = 0; i < 4; i++) {
		const double d = String(texts[i]).to_double();
		out("\tString: \"%s\" as Float is %f\n", texts[i], d);
		// Written as a negated <= so that a NaN result, which compares false with everything,
		// fails the check as well.
		if (!(fabs(d - values[i]) <= 0.00001)) {
			return false;
		}
	}
	return true;
}

bool test_24() {
	out("\n\nTest 24: Slicing\n");
	String s = "Mars,Jupiter,Saturn,Uranus";
	static const char *slices[] = { "Mars", "Jupiter", "Saturn", "Uranus" };
	out("\tSlicing \"%ls\" by \"%s\"..\n", s.c_str(), ",");
	for (int i = 0; i < s.get_slice_count(","); i++) {
		String slice = s.get_slice(",", i);
		out("\t\t%i- %ls\n", i + 1, slice.c_str());
		// The bound is tested before the array is indexed, so a fifth slice fails the check
		// instead of reading past the expected names.
		if (i >= 4 || slice != slices[i]) {
			return false;
		}
	}
	return true;
}

bool test_25() {
	out("\n\nTest 25: Erasing\n");
	String s = "Josephine is such a cute girl!";
	out("\tString: %ls\n", s.c_str());
	out("\tRemoving \"cute\"\n");
	// The trailing space is erased along with the word, 5 characters from position 20, so that a
	// single space remains between "a" and "girl!".
	s.erase(s.find("cute "), String("cute ").length());
	out("\tResult: %ls\n", s.c_str());
	return s == "Josephine is such a girl!";
}

bool test_26() {
	out("\n\nTest 26: RegEx\n");
	// The Ref holds the object and releases it when the check returns, so there is no memdelete.
	Ref<RegEx> regex = memnew(RegEx);
	regex->compile("(.*):(.*)");
	const int pos = regex->find("name:password", 0, -1);
	fflush(stdout);
	printf("\tmatch: %s\n", pos >= 0 ? "true" : "false");
	printf("\t%i captures:\n", regex->get_capture_count());
	for (int i = 0; i < regex->get_capture_count(); i++) {
		printf("%ls\n", regex->get_capture(i).c_str());
	}
	fflush(stdout);
	// Only the match itself decides the verdict; the captures are printed for reading and not
	// compared.
	return pos >= 0;
}

bool test_27() {
	out("\n\nTest 27: begins_with\n");
	struct Case {
		const char *text;
		const char *begin;
		bool expected;
	};
	// Covers a real prefix, a text shorter than the prefix, which must answer false, and a text
	// equal to it, which must answer true. The loop tries each with both a C string and a String
	// argument.
	static const Case cases[] = {
		{ "res://foobar", "res://", true },
		{ "res", "res://", false },
		{ "abc", "abc", true },
	};
	for (const Case &c : cases) {
		String s = c.text;
		if (s.begins_with(c.begin) != c.expected || s.begins_with(String(c.begin)) != c.expected) {
			out("\n\t Failure on:\n\t\tstring: %s\n\t\tbegin: %s\n\t\texpected: %s\n", c.text, c.begin, c.expected ? "true" : "false");
			return false;
		}
	}
	return true;
}

bool test_28() {
	out("\n\nTest 28: sprintf\n");
	struct Row {
		const char *format;
		Variant values[3];
		// How many of the three values are passed. The unused ones must stay out of the argument
		// array, since surplus arguments are an error that sprintf reports.
		int count;
		// The formatted text, or the error message when error is true: sprintf returns the message
		// as its result and sets the flag.
		const char *expected;
		bool error;
	};
	// A star takes its number from the arguments, before the value it applies to: "%*.*f" with 10,
	// 3 and 99.99 means width 10 and 3 decimals, so "99.990" gets four blanks in front.
	const Row rows[] = {
		{ "fish %% frog", {}, 0, "fish % frog", false },
		{ "fish %d frog", { 5 }, 1, "fish 5 frog", false },
		{ "fish %05d frog", { 5 }, 1, "fish 00005 frog", false },
		{ "fish %5d frog", { 5 }, 1, "fish     5 frog", false },
		{ "fish %-5d frog", { 5 }, 1, "fish 5     frog", false },
		{ "fish %+d frog", { 5 }, 1, "fish +5 frog", false },
		{ "fish %d frog", { -5 }, 1, "fish -5 frog", false },
		{ "fish %x frog", { 45 }, 1, "fish 2d frog", false },
		{ "fish %X frog", { 45 }, 1, "fish 2D frog", false },
		{ "fish %o frog", { 99 }, 1, "fish 143 frog", false },
		{ "fish %f frog", { 99.99 }, 1, "fish 99.990000 frog", false },
		{ "fish %11f frog", { 99.99 }, 1, "fish   99.990000 frog", false },
		{ "fish %-11f frog", { 99.99 }, 1, "fish 99.990000   frog", false },
		{ "fish %f frog", { 99 }, 1, "fish 99.000000 frog", false },
		{ "fish %+f frog", { 99.99 }, 1, "fish +99.990000 frog", false },
		{ "fish %.1f frog", { 99.99 }, 1, "fish 100.0 frog", false },
		{ "fish %.12f frog", { 99.99 }, 1, "fish 99.990000000000 frog", false },
		{ "fish %.f frog", { 99.99 }, 1, "fish 100 frog", false },
		{ "fish %s frog", { "cheese" }, 1, "fish cheese frog", false },
		{ "fish %10s frog", { "cheese" }, 1, "fish     cheese frog", false },
		{ "fish %-10s frog", { "cheese" }, 1, "fish cheese     frog", false },
		{ "fish %c frog", { "A" }, 1, "fish A frog", false },
		{ "fish %c frog", { 65 }, 1, "fish A frog", false },
		{ "fish %*s frog", { 10, "cheese" }, 2, "fish     cheese frog", false },
		{ "fish %*d frog", { 10, 99 }, 2, "fish         99 frog", false },
		{ "fish %*.*f frog", { 10, 3, 99.99 }, 3, "fish     99.990 frog", false },
		{ "fish %s %s frog", { "cheese" }, 1, "not enough arguments for format string", true },
		{ "fish %s frog", { "hello", "cheese" }, 2, "not all arguments converted during string formatting", true },
		{ "fish %10", { "cheese" }, 1, "incomplete format", true },
		{ "fish %&f frog", { "cheese" }, 1, "unsupported format character", true },
		{ "fish %2.2.2f frog", { 99.99 }, 1, "too many decimal points in format", true },
		{ "fish %*f frog", { "cheese", 99.99 }, 2, "* wants number", true },
		{ "fish %c frog", { "sc" }, 1, "%c requires number or single-character string", true },
		{ "fish %c frog", { Array() }, 1, "%c requires number or single-character string", true },
	};
	// Unlike the other checks, this one runs every row even after a failure, so the output shows
	// the result of each format.
	bool all = true;
	Array values;
	for (const Row &r : rows) {
		// The array is reused from row to row; values left from the last row would count as extra
		// arguments.
		values.clear();
		for (int i = 0; i < r.count; i++) {
			values.push_back(r.values[i]);
		}
		String format = r.format;
		bool error = false;
		String result = format.sprintf(values, &error);
		const bool ok = result == r.expected && error == r.error;
		all = all && ok;
		out("\tTest:\t%ls => %ls (%s)\n", format.c_str(), result.c_str(), ok ? "OK" : "FAIL");
	}
	return all;
}

typedef bool (*CheckFunc)();

// Run in this order, which matches the numbers in the titles. The null at the end stops the loop
// in test(), so it must stay last.
const CheckFunc checks[] = {
	test_1, test_2, test_3, test_4, test_5, test_6, test_7,
	test_8, test_9, test_10, test_11, test_12, test_13, test_14,
	test_15, test_16, test_17, test_18, test_19, test_20, test_21,
	test_22, test_23, test_24, test_25, test_26, test_27, test_28,
	nullptr
};

} // namespace

MainLoop *test() {
	OS *os = OS::get_singleton();
	int count = 0;
	int passed = 0;
	for (int i = 0; checks[i]; i++) {
		const bool ok = checks[i]();
		out("\t%s\n", ok ? "PASS" : "FAILED");
		count++;
		passed += ok ? 1 : 0;
	}
	out("\n\n\n");
	out("*************\n");
	out("***TOTALS!***\n");
	out("*************\n");
	out("Passed %i of %i tests\n", passed, count);
	// The exit code is touched only on failure, so a full pass leaves whatever was set before.
	if (passed < count) {
		os->set_exit_code(1);
	}
	return nullptr;
}

} // namespace TestString
