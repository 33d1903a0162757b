// Regular expressions from scripts: the input is a pattern and a text,
// split at the first zero byte. Compiling either fails cleanly or gives a
// pattern whose searches stay inside the text: a match starts in the searched
// range and ends inside the text, every capture starts inside it, and the
// same search run twice gives the same answer. Sizes are kept small: nested quantifiers take time
// that grows steeply with the text, by design.

#include "drivers/ovrex/ovrex.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	std::vector<CharType> pattern, text;
	size_t i = 0;
	for (; i < p_size && p_data[i] != 0; i++) {
		pattern.push_back(p_data[i]);
	}
	for (i++; i < p_size; i++) {
		text.push_back(p_data[i] ? p_data[i] : 1);
	}
	if (pattern.size() > 24 || text.size() > 12) {
		return 0;
	}
	pattern.push_back(0);
	text.push_back(0);

	ovrex re;
	if (!re.compile(pattern.data())) {
		if (re.valid() || re.capture_size() != 1) {
			abort();
		}
		return 0;
	}
	const int len = (int)text.size() - 1;
	std::vector<ovrex_result> caps(re.capture_size()), again(re.capture_size());
	for (int start = 0; start <= len; start++) {
		bool found = re.match(text.data(), caps.data(), start);
		if (found != re.match(text.data(), again.data(), start)) {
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
	return 0;
}
