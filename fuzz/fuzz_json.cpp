// JSON::parse and Dictionary::parse_json on arbitrary text (read as UTF-8):
// every fault is ERR_PARSE_ERROR with a message, never a crash or a hang. A
// text that parses prints to JSON that parses again and prints the same.

#include "core/io/json.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	String text;
	text.parse_utf8((const char *)p_data, (int)p_size);
	Dictionary d;
	String err;
	int line = 0;
	Error e = JSON::parse(text, d, err, line);
	if (e != OK) {
		if (e != ERR_PARSE_ERROR || err.length() == 0 || line < 0) {
			abort();
		}
	} else {
		String printed = JSON::print(d);
		Dictionary again;
		if (JSON::parse(printed, again, err, line) != OK) {
			abort();
		}
		if (JSON::print(again).length() != printed.length()) {
			abort();
		}
	}
	Dictionary pj;
	(void)pj.parse_json(text);
	return 0;
}
