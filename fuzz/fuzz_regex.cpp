// Regular expressions from scripts, two ways.
//
// Raw: the input is a pattern and a text, split at the first zero byte.
// Compiling either fails cleanly or gives a pattern whose searches stay
// inside the text: a match starts in the searched range and ends inside the
// text, every capture starts inside it, and the same search run twice gives
// the same answer. Every search ends: its step budget (lowered here) bounds
// it, so any pattern and text of a few hundred characters are searched whole.
//
// Differential: the input's bytes also drive a generator of patterns from
// the part of the syntax where this engine and PCRE2 agree (literals, the
// dot, classes, shorthands, greedy and lazy quantifiers on single atoms, a
// top-level alternation, anchors at the ends), compiled by both with the same
// code units, dot-all and "$" only at the very end. Where PCRE2 finds a
// match that is not empty (within its own match limit), the leftmost start
// and the length must be the same here; where it finds none, neither may we.

#include "drivers/ovrex/ovrex.h"
#include "fuzz/fuzz_core_setup.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

namespace {

void check_raw(const uint8_t *p_data, size_t p_size) {
	std::vector<CharType> pattern, text;
	size_t i = 0;
	for (; i < p_size && p_data[i] != 0; i++) {
		pattern.push_back(p_data[i]);
	}
	for (i++; i < p_size; i++) {
		text.push_back(p_data[i] ? p_data[i] : 1);
	}
	if (pattern.size() > 256 || text.size() > 256) {
		return;
	}
	pattern.push_back(0);
	text.push_back(0);

	// Sixteen searches of the whole default budget (ten million steps each,
	// a step a walk up the nesting) take longer than the per-input limit in
	// the instrumented build; a smaller budget reaches the same
	// out-of-steps ends sooner.
	struct Budget {
		int64_t kept = ovrex::match_steps;
		Budget() { ovrex::match_steps = 20000; }
		~Budget() { ovrex::match_steps = kept; }
	} budget;
	ovrex re;
	if (!re.compile(pattern.data())) {
		if (re.valid() || re.capture_size() != 1) {
			abort();
		}
		return;
	}
	const int len = (int)text.size() - 1;
	std::vector<ovrex_result> caps(re.capture_size()), again(re.capture_size());
	for (int start = 0; start <= len && start < 8; start++) {
		bool out = false, out_again = false;
		bool found = re.match(text.data(), caps.data(), start, -1, &out);
		if (found != re.match(text.data(), again.data(), start, -1, &out_again) || out != out_again || (found && out)) {
			abort();
		}
		if (!found) {
			continue;
		}
		if (caps[0].start < start || caps[0].start >= len || caps[0].length < 0 || caps[0].start + caps[0].length > len) {
			abort();
		}
		// A group may keep the start of a later failed entry with the length
		// of an earlier success; the script object clips that to the text.
		for (const ovrex_result &c : caps) {
			if (c.start < 0 || c.start > len) {
				abort();
			}
		}
	}
}

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;
	int next(int p_range) { return pos < size ? data[pos++] % p_range : 0; }
	bool done() const { return pos >= size; }
};

void gen_sequence(Reader &r, std::string &out) {
	static const char *atoms[] = { "a", "b", "c", ".", "[ab]", "[^a]", "[a-c]", "\\d", "\\w", "\\s", "\\W", "1", "_", "[b\\d]" };
	static const char *quantifiers[] = { "", "", "", "*", "+", "?", "*?", "+?", "??", "{2}", "{1,3}", "{0,2}", "{2,}", "{1,2}?" };
	int n = 1 + r.next(5);
	for (int i = 0; i < n; i++) {
		out += atoms[r.next(sizeof(atoms) / sizeof(atoms[0]))];
		out += quantifiers[r.next(sizeof(quantifiers) / sizeof(quantifiers[0]))];
	}
}

void check_against_pcre2(const uint8_t *p_data, size_t p_size) {
	Reader r{ p_data, p_size };
	std::string pattern;
	int form = r.next(8);
	if (form == 1) {
		pattern += "^";
	}
	gen_sequence(r, pattern);
	if (form == 2) {
		pattern += "|";
		gen_sequence(r, pattern);
	}
	if (form == 3) {
		pattern += "$";
	}
	static const char alphabet[] = { 'a', 'b', 'c', '1', '_', ' ', '\n', 'a' };
	std::vector<CharType> subject;
	int len = r.next(24);
	for (int i = 0; i < len; i++) {
		subject.push_back(alphabet[r.next(8)]);
	}

	std::vector<CharType> ours(pattern.begin(), pattern.end());
	ours.push_back(0);
	ovrex re;
	if (!re.compile(ours.data())) {
		abort(); // every generated pattern is valid here
	}
	std::vector<PCRE2_UCHAR32> theirs(pattern.begin(), pattern.end());
	int error = 0;
	PCRE2_SIZE offset = 0;
	pcre2_code *code = pcre2_compile(theirs.data(), theirs.size(), PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
	if (!code) {
		abort();
	}
	pcre2_match_context *mc = pcre2_match_context_create(nullptr);
	pcre2_set_match_limit(mc, 100000);
	pcre2_match_data *md = pcre2_match_data_create_from_pattern(code, nullptr);
	std::vector<PCRE2_UCHAR32> subject32(subject.begin(), subject.end());
	subject32.push_back(0);
	int rc = pcre2_match(code, subject32.data(), subject.size(), 0, 0, md, mc);
	subject.push_back(0);
	std::vector<ovrex_result> caps(re.capture_size());
	bool out_of_steps = false;
	bool found = !subject.empty() && subject[0] != 0 && re.match(subject.data(), caps.data(), 0, (int)subject.size() - 1, &out_of_steps);
	if (rc == PCRE2_ERROR_NOMATCH) {
		if (found) {
			abort();
		}
	} else if (rc > 0 && !out_of_steps) {
		PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
		if (ov[1] > ov[0] && (!found || caps[0].start != (int)ov[0] || caps[0].length != (int)(ov[1] - ov[0]))) {
			abort();
		}
	}
	pcre2_match_data_free(md);
	pcre2_match_context_free(mc);
	pcre2_code_free(code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	check_raw(p_data, p_size);
	check_against_pcre2(p_data, p_size);
	return 0;
}
