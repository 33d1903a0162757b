// The regular-expression engine and its script object: patterns that compile
// or not, searches with their captures, and the object's refusals.

#include "drivers/ovrex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"

namespace {

String u(const char *p_text) {
	return String::utf8(p_text);
}

class RegExTest : public ::testing::Test {
protected:
	void SetUp() override {
		object_test_setup();
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<RegEx>();
			registered = true;
		}
	}
};

TEST_F(RegExTest, PatternsThatCompileAndPatternsThatDoNot) {
	struct Case {
		const char *pattern;
		bool compiles;
		int capture_count; // when it compiles
	};
	const Case cases[] = {
		{ "", true, 1 },
		{ "a*?", true, 1 },
		{ "a{2}?", true, 1 },
		{ "a(b", true, 2 },
		{ "(a\\1)", true, 2 },
		{ "(a)\\1", true, 2 },
		{ "a{1,2,3}", true, 1 },
		{ "[a-]", true, 1 },
		{ "]}", true, 1 },
		{ "a**", false, 0 },
		{ "*a", false, 0 },
		{ "(*a)", false, 0 },
		{ "a|*b", false, 0 },
		{ "^*", false, 0 },
		{ "a*??", false, 0 },
		{ "a{2}{3}", false, 0 },
		{ "a{ 2}", false, 0 },
		{ "a{2", false, 0 },
		{ ")", false, 0 },
		{ "a)", false, 0 },
		{ "[abc", false, 0 },
		{ "[\\]]", false, 0 },
		{ "[\\1]", false, 0 },
		{ "(?=a)", false, 0 },
		{ "\\1(a)", false, 0 },
		{ "(a)\\10", false, 0 },
		{ "\\0", false, 0 },
		{ "\\", false, 0 },
		{ "\\b", false, 0 },
	};
	for (const Case &c : cases) {
		Ref<RegEx> re(memnew(RegEx));
		ErrorCapture errors;
		Error err = re->compile(u(c.pattern));
		EXPECT_EQ(err == OK, c.compiles) << c.pattern;
		EXPECT_EQ(re->is_valid(), c.compiles) << c.pattern;
		EXPECT_EQ(re->get_capture_count(), c.compiles ? c.capture_count : 1) << c.pattern;
		if (!c.compiles) {
			EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' !exp.valid() ' is true. returned: FAILED" })) << c.pattern;
		}
	}
}

TEST_F(RegExTest, SearchesAndTheirCaptures) {
	struct Case {
		const char *pattern;
		const char *text;
		int start, end;
		int found;
		std::vector<const char *> captures; // when found
	};
	const Case cases[] = {
		{ "(.*):(.*)", "key:value", 0, -1, 0, { "key:value", "key", "value" } },
		{ "", "abc", 0, -1, -1, {} },
		{ "a|", "xa", 0, -1, 1, { "a" } },
		{ "(|a)b", "ab", 0, -1, 0, { "ab", "a" } },
		{ "(a|)b", "b", 0, -1, -1, {} },
		{ "()", "a", 0, -1, -1, {} },
		{ "a()b", "ab", 0, -1, -1, {} },
		{ "(a|ab)c", "abc", 0, -1, -1, {} },
		{ "(a+|ab)c", "abc", 0, -1, 0, { "abc", "ab" } },
		{ "a*(b*)c", "aabbc", 0, -1, 0, { "aabbc", "bb" } },
		{ "a*ab", "aab", 0, -1, 0, { "aab" } },
		{ "a??b", "ab", 0, -1, 0, { "ab" } },
		{ "a{2}?", "aaaa", 0, -1, 0, { "aa" } },
		{ "a{2,3}?b", "aaab", 0, -1, 0, { "aaab" } },
		{ "a{3,1}", "aaaa", 0, -1, -1, {} },
		{ "a{,}b", "aaab", 0, -1, 0, { "aaab" } },
		{ "a{3}", "aab", 0, -1, -1, {} },
		{ "a{3}", "xaaaa", 0, -1, 1, { "aaa" } },
		{ "[^abc]+", "abcxyzb", 0, -1, 3, { "xyz" } },
		{ "x[^a]", "x", 0, -1, -1, {} },
		{ "[a-]", "-", 0, -1, 0, { "-" } },
		{ "[a-Z]", "Z", 0, -1, 0, { "Z" } },
		{ "[z-a]", "amz", 0, -1, -1, {} },
		{ "[]", "a", 0, -1, -1, {} },
		{ "[^]", "a", 0, -1, -1, {} },
		{ "$", "abc", 0, -1, -1, {} },
		{ "c$", "abc", 0, -1, 2, { "c" } },
		{ "b$", "abc", 0, 2, 1, { "b" } },
		{ "^b", "ab", 0, -1, -1, {} },
		{ "^a", "aa", 1, -1, -1, {} },
		{ "(a)\\1", "aa", 0, -1, 0, { "aa", "a" } },
		{ ".", "\n", 0, -1, 0, { "\n" } },
		{ "\\s", "\v", 0, -1, -1, {} },
		{ "\\w+", "-_a1-", 0, -1, 1, { "_a1" } },
		{ "\\d\\D", "a12b", 0, -1, 2, { "2b" } },
		{ "x*", "", 0, -1, -1, {} },
		{ "x*", "ab", 0, 0, -1, {} },
		{ "x*", "ab", 0, -1, 0, { "" } },
		{ "\\(\\)", "f()", 0, -1, 1, { "()" } },
		{ "é+", "aéé", 0, -1, 1, { "éé" } },
		// The last entry into the group was the failed attempt at the d.
		{ "a(b|c)*d", "abcbd", 0, -1, 0, { "abcbd", "d" } },
	};
	for (const Case &c : cases) {
		Ref<RegEx> re(memnew(RegEx));
		ASSERT_EQ(re->compile(u(c.pattern)), OK) << c.pattern;
		ErrorCapture errors;
		int found = re->find(u(c.text), c.start, c.end);
		EXPECT_EQ(found, c.found) << c.pattern << " in " << c.text;
		EXPECT_EQ(errors.count(), 0u) << c.pattern;
		if (found >= 0 && found == c.found) {
			DVector<String> caps = re->call("get_captures");
			ASSERT_EQ(caps.size(), (int)c.captures.size()) << c.pattern;
			for (int i = 0; i < caps.size(); i++) {
				EXPECT_EQ(caps[i], u(c.captures[i])) << c.pattern << " capture " << i;
			}
		}
	}
}

TEST_F(RegExTest, RefusalsAndStateBetweenSearches) {
	Ref<RegEx> re(memnew(RegEx));
	ErrorCapture errors;
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(re->get_capture_count(), 1);
	EXPECT_EQ(re->find("abc"), -1);
	EXPECT_EQ(re->get_capture(0), String()); // no captures before a pattern

	ASSERT_EQ(int(re->call("compile", "(b)")), OK);
	EXPECT_EQ(int(re->call("find", "abc")), 1);
	EXPECT_EQ(String(re->call("get_capture", 1)), "b");
	EXPECT_EQ(re->find("abc", 3), -1); // start at the length: no report
	EXPECT_EQ(re->get_capture(1), String()); // a failed search forgets the text
	EXPECT_EQ(re->find("abc", 4), -1);
	EXPECT_EQ(re->find("abc", 0, 4), -1);
	EXPECT_EQ(re->find("abc", -2), -1);
	EXPECT_EQ(re->get_capture(2), String());
	EXPECT_EQ(re->get_capture(-1), String());

	// A failed compile drops the pattern held before.
	EXPECT_EQ(re->compile("("), OK);
	EXPECT_EQ(re->compile(")"), FAILED);
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(re->get_capture_count(), 1);
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' !exp.valid() ' is true. returned: -1",
			// Before a pattern the count is 1 but no capture exists.
			"Condition ' capture < 0 || capture >= captures.size() ' is true. returned: String()",
			"Condition ' p_text.length() < p_start ' is true. returned: -1",
			"Condition ' p_text.length() < p_end ' is true. returned: -1",
			"Condition ' p_start < 0 ' is true. returned: -1",
			"Condition ' get_capture_count() <= capture ' is true. returned: String()",
			"Condition ' capture < 0 || capture >= captures.size() ' is true. returned: String()",
			"Condition ' !exp.valid() ' is true. returned: FAILED",
	}));
}

TEST_F(RegExTest, GroupLimitsAndHugePatterns) {
	// The hundredth parenthesis opens a group that does not capture.
	std::string pattern;
	for (int i = 0; i < 100; i++) {
		pattern += "(a)";
	}
	Ref<RegEx> re(memnew(RegEx));
	ASSERT_EQ(re->compile(u(pattern.c_str())), OK);
	EXPECT_EQ(re->get_capture_count(), 100);
	EXPECT_EQ(re->find(String(std::string(100, 'a').c_str())), 0);

	// A pattern too big to search without a deep recursion is refused.
	ErrorCapture errors;
	EXPECT_EQ(re->compile(String(std::string(100000, 'a').c_str())), FAILED);
	std::string nested(50000, '(');
	EXPECT_EQ(re->compile(String(nested.c_str())), FAILED);
	EXPECT_EQ(re->compile(String(std::string(ovrex::MAX_NODES - 1, 'a').c_str())), OK);

	// Repetitions are kept in a list, not in the recursion: a long text.
	ASSERT_EQ(re->compile("a*b"), OK);
	String text = String(std::string(200000, 'a').c_str()) + "b";
	EXPECT_EQ(re->find(text), 0);
	EXPECT_EQ(re->get_capture(0).length(), 200001);
}

} // namespace
