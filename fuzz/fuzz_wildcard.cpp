// Wildcard matching (String::match / matchn): the input is a pattern and a
// text separated by the first 0 byte (both read as 8-bit text). The results
// are compared with a dynamic-programming matcher of the same rules, and the
// time is bounded by pattern length times text length whatever the input.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

// dp[i][j]: pattern[i..] matches text[j..]. '*' any run, '?' one character
// other than '.', anything else itself (case-folded through char_uppercase
// when not case-sensitive).
static bool reference_match(const String &p_pattern, const String &p_text, bool p_case_sensitive) {
	if (p_pattern.empty() || p_text.empty()) {
		return false;
	}
	int pl = p_pattern.length();
	int tl = p_text.length();
	const CharType *p = p_pattern.c_str();
	const CharType *t = p_text.c_str();
	std::vector<std::vector<char>> dp(pl + 1, std::vector<char>(tl + 1, 0));
	dp[pl][tl] = 1;
	for (int i = pl - 1; i >= 0; i--) {
		for (int j = tl; j >= 0; j--) {
			if (p[i] == '*') {
				dp[i][j] = dp[i + 1][j] || (j < tl && dp[i][j + 1]);
			} else if (j == tl) {
				dp[i][j] = 0;
			} else if (p[i] == '?') {
				dp[i][j] = t[j] != '.' && dp[i + 1][j + 1];
			} else {
				bool same = p_case_sensitive ? p[i] == t[j] : String::char_uppercase(p[i]) == String::char_uppercase(t[j]);
				dp[i][j] = same && dp[i + 1][j + 1];
			}
		}
	}
	return dp[0][0];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 2048) {
		return 0;
	}
	std::string in((const char *)p_data, p_size);
	size_t split = in.find('\0');
	if (split == std::string::npos) {
		split = in.size() / 2;
	}
	String pattern = String(in.substr(0, split).c_str());
	String text = String(in.substr(split + (split < in.size() && in[split] == 0 ? 1 : 0)).c_str());

	bool m = text.match(pattern);
	bool mn = text.matchn(pattern);
	if (m != reference_match(pattern, text, true) || mn != reference_match(pattern, text, false)) {
		fprintf(stderr, "wildcard: match results differ from the reference\n");
		abort();
	}
	if (m && !mn) {
		fprintf(stderr, "wildcard: case-sensitive match without the case-insensitive one\n");
		abort();
	}
	return 0;
}
