// The regular-expression engine and its script object: patterns that compile
// or not, searches with their captures, and the object's refusals.

#include "drivers/ovrex/regex.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "core/os/thread.h"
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

	// A pattern too big to search without a deep recursion is refused, and
	// says why.
	ErrorCapture errors;
	for (const std::string &big : { std::string(100000, 'a'), std::string(70000, '.'), std::string(50000, '(') }) {
		errors.clear();
		EXPECT_EQ(re->compile(String(big.c_str())), FAILED);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !exp.valid() ' is true. returned: FAILED");
		EXPECT_EQ(errors.get()[0].detail, "The pattern is too large: more than 65536 nodes or 128 groups and quantifiers.");
	}
	EXPECT_EQ(re->compile(String(std::string(ovrex::MAX_NODES - 1, 'a').c_str())), OK);
	std::string quantified;
	for (int i = 0; i <= ovrex::MAX_BRANCHES; i++) {
		quantified += "a?";
	}
	EXPECT_EQ(re->compile(String(quantified.c_str())), FAILED);
	EXPECT_EQ(re->compile(String(quantified.substr(2).c_str())), OK);

	// Repetitions are kept in a list, not in the recursion: a long text.
	ASSERT_EQ(re->compile("a*b"), OK);
	String text = String(std::string(200000, 'a').c_str()) + "b";
	EXPECT_EQ(re->find(text), 0);
	EXPECT_EQ(re->get_capture(0).length(), 200001);
}

// The deepest searches the limits allow, on a thread with a script thread's
// stack: long runs of simple nodes, and MAX_BRANCHES groups and quantifiers
// nested or in a row, whose continuation checks recurse through every level.
struct DeepSearch {
	String pattern;
	String text;
	int found = -2;
	static void run(void *p_self) {
		DeepSearch *self = (DeepSearch *)p_self;
		Ref<RegEx> re(memnew(RegEx));
		if (re->compile(self->pattern) == OK) {
			self->found = re->find(self->text);
		}
	}
};

TEST_F(RegExTest, TheLargestPatternsSearchOnAScriptThreadsStack) {
	const int n = ovrex::MAX_NODES - 1;
	struct Case {
		std::string pattern;
		std::string text;
		int found;
	};
	const int b = ovrex::MAX_BRANCHES;
	std::string nested = std::string(b, '(') + "x" + std::string(b, ')');
	std::string row, nested_stars, classes;
	for (int i = 0; i < b; i++) {
		row += "a*";
	}
	for (int i = 0; i < b / 2; i++) {
		nested_stars += "(a*";
	}
	nested_stars += std::string(b / 2, ')') + "b";
	for (int i = 0; i < n / 4; i++) {
		classes += "[^x]";
	}
	const Case cases[] = {
		{ std::string(n, 'a'), std::string(n, 'a'), 0 },
		{ std::string(n, '.'), "x" + std::string(n, 'b'), 0 },
		{ "^" + std::string(n - 2, '.') + "c", std::string(n + 5, 'b'), -1 }, // fails at the last node
		{ std::string(10000, 'q'), std::string(20000, 'q'), 0 },
		{ classes, std::string(n, 'y'), 0 },
		{ nested, "x", 0 },
		{ row + "b", std::string(200, 'a') + "b", 0 },
		{ nested_stars, "aaaab", 0 },
		{ "(a|b)" + row.substr(0, 2 * (b - 2)) + "c", "xb" + std::string(50, 'a') + "c", 1 },
	};
	for (const Case &c : cases) {
		DeepSearch search;
		search.pattern = String(c.pattern.c_str());
		search.text = String(c.text.c_str());
		ErrorCapture errors;
		Thread *t = Thread::create(DeepSearch::run, &search);
		ASSERT_NE(t, nullptr);
		Thread::wait_to_finish(t);
		memdelete(t);
		EXPECT_EQ(search.found, c.found) << c.pattern.substr(0, 8);
	}
}

// Patterns whose backtracking grows steeply with the text end at the
// search's step budget: reported, -1, and the object is usable after. The
// table runs with a smaller budget, so it reaches the limit sooner.
TEST_F(RegExTest, CatastrophicPatternsEndAtTheStepBudget) {
	struct Case {
		const char *pattern;
		int run;
		int found_in_aab; // the next, short search
	};
	const Case cases[] = {
		{ "(a*)*b", 5000, 0 },
		{ "(a+)+b", 5000, 0 },
		{ "(.*)*b", 5000, 0 },
		{ "((a*)*)*b", 5000, 0 },
		{ "a*a*a*a*a*a*a*a*c", 30, -1 },
		{ "(a|b)*a*a*a*a*a*a*a*c", 30, -1 },
		{ "\\w*\\w*\\w*\\w*\\w*\\w*\\w*\\w*\\w*$x", 25, -1 },
		{ "(a*)\\1*\\1*\\1*b", 2000, 0 },
	};
	const int64_t budget = ovrex::match_steps;
	ovrex::match_steps = 200000;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.pattern);
		Ref<RegEx> re(memnew(RegEx));
		ASSERT_EQ(re->compile(u(c.pattern)), OK);
		String text = String(std::string(c.run, 'a').c_str());
		ErrorCapture errors;
		EXPECT_EQ(re->find(text), -1);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' out_of_steps ' is true. returned: -1");
		EXPECT_EQ(errors.get()[0].detail, "The search gave up: the pattern backtracks too much on this text.");
		EXPECT_EQ(re->get_capture(0), String());
		// The budget is per search: the next one starts afresh.
		errors.clear();
		EXPECT_EQ(re->find(u("aab")), c.found_in_aab);
		EXPECT_EQ(errors.count(), 0u);
	}
	ovrex::match_steps = budget;

	// The real budget: the same end for a pattern whose cost grows as the
	// eighth power of the run.
	Ref<RegEx> re(memnew(RegEx));
	ASSERT_EQ(re->compile("a*a*a*a*a*a*a*a*c"), OK);
	ErrorCapture errors;
	EXPECT_EQ(re->find(String(std::string(30, 'a').c_str())), -1);
	EXPECT_EQ(errors.count(), 1u);
	// An ordinary search over a long text stays well inside it.
	errors.clear();
	ASSERT_EQ(re->compile("[0-9]+x"), OK);
	String digits = String((std::string(300000, 'q') + "12345x").c_str());
	EXPECT_EQ(re->find(digits), 300000);
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(RegExTest, CountedQuantifiersStopAt65535) {
	struct Case {
		const char *pattern;
		bool compiles;
	};
	const Case cases[] = {
		{ "a{65535}", true },
		{ "a{0,65535}", true },
		{ "a{65536}", false },
		{ "a{1,65536}", false },
		{ "a{4294967297}", false }, // 2^32 + 1, which wrapped to 1 in 32 bits
		{ "a{99999999999999999999}", false },
	};
	for (const Case &c : cases) {
		ovrex e;
		const String p = u(c.pattern);
		EXPECT_EQ(e.compile(p.c_str()), c.compiles) << c.pattern;
	}
	Ref<RegEx> re(memnew(RegEx));
	ASSERT_EQ(re->compile("^a{3,65535}$"), OK);
	EXPECT_EQ(re->find(String(std::string(70000, 'a').c_str())), -1);
	EXPECT_EQ(re->find(String(std::string(65535, 'a').c_str())), 0);
}

// Ordinary patterns, where the two engines' rules agree, against PCRE2 with
// the same code units: the same leftmost match, start and length, for every
// text. Dot matches line breaks and "$" only the very end, as here.
TEST_F(RegExTest, OrdinaryPatternsMatchAsPCRE2Does) {
	const char *patterns[] = {
		"abc", "a", "b+", "a*b", "x*", "colou?r", "[a-z]+", "[^a-z ]+", "[A-Z][a-z]*", "\\d+", "\\d{2,3}", "\\w+", "\\W", "\\s+\\S",
		"a.c", ".+c", "^ab", "^b", "c$", "b.$", "(ab)+", "(a|b)+c", "(\\d+)-(\\d+)", "[0-9a-f]+h", "\\.\\*", "(\\w)\\1", "a{2}", "a{2,}b",
		"a+?", "a*?b", "<.+?>", "(?:ab|cd)e", "[-+]?\\d+", "[a-c-]+", "\\t", "a|b|c", "(x|y|z)", "[\\d\\s]+", "€+", "[^a ]b", "\\W+", ".中",
	};
	const char *texts[] = {
		"", "abc", "aabbcc", "xyz", "color colour", "Hello World", "12-345 and 6-7", "0ff1ceh", "<a><bb>", "aaab",
		"abcde cde", "a\tb\nc", "x€€ 中b", "ab€", "look: a.*b", "hello", "-42 +7", "bab", "ab\nab\n", "c",
	};
	for (const char *pattern : patterns) {
		const String p = u(pattern);
		Ref<RegEx> re(memnew(RegEx));
		ASSERT_EQ(re->compile(p), OK) << pattern;
		int error = 0;
		PCRE2_SIZE offset = 0;
		std::vector<PCRE2_UCHAR32> units;
		for (int i = 0; i < p.length(); i++) {
			units.push_back((PCRE2_UCHAR32)p[i]);
		}
		pcre2_code *code = pcre2_compile(units.data(), units.size(), PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
		ASSERT_NE(code, nullptr) << pattern;
		pcre2_match_data *md = pcre2_match_data_create_from_pattern(code, nullptr);
		for (const char *text : texts) {
			const String t = u(text);
			std::vector<PCRE2_UCHAR32> subject;
			for (int i = 0; i < t.length(); i++) {
				subject.push_back((PCRE2_UCHAR32)t[i]);
			}
			int rc = pcre2_match(code, subject.empty() ? (PCRE2_SPTR32)U"" : subject.data(), subject.size(), 0, 0, md, nullptr);
			int found = re->find(t);
			int theirs = -1;
			int their_length = 0;
			if (rc > 0) {
				PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
				theirs = (int)ov[0];
				their_length = (int)(ov[1] - ov[0]);
			}
			// An empty match is no match here.
			if (rc > 0 && their_length == 0) {
				continue;
			}
			EXPECT_EQ(found, theirs) << pattern << " in " << text;
			if (found >= 0 && found == theirs) {
				EXPECT_EQ(re->get_capture(0).length(), their_length) << pattern << " in " << text;
			}
		}
		pcre2_match_data_free(md);
		pcre2_code_free(code);
	}
}

} // namespace
