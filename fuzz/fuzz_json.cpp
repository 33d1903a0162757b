// JSON::parse and Dictionary::parse_json on arbitrary text (read as UTF-8):
// every fault is ERR_PARSE_ERROR with a message, never a crash or a hang.
// Oracle, a round trip: a text that parses prints to JSON that parses again,
// and every trip keeps every value, the first one included (a number past
// the double range has already become the largest double when it is read):
// the value read from the printed text is the same value, compared member by
// member (key order is the hash table's and may differ between the two),
// reals by their bits.

#include "core/io/json.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool same_value(const Variant &p_a, const Variant &p_b, int p_depth) {
	if (p_a.get_type() != p_b.get_type() || p_depth > JSON::MAX_DEPTH) {
		return false;
	}
	if (p_a.get_type() == Variant::DICTIONARY) {
		const Dictionary a = p_a;
		const Dictionary b = p_b;
		if (a.size() != b.size()) {
			return false;
		}
		for (const Variant *k = a.next(nullptr); k; k = a.next(k)) {
			const Variant *vb = b.getptr(*k);
			if (!vb || !same_value(*a.getptr(*k), *vb, p_depth + 1)) {
				return false;
			}
		}
		return true;
	}
	if (p_a.get_type() == Variant::ARRAY) {
		const Array a = p_a;
		const Array b = p_b;
		if (a.size() != b.size()) {
			return false;
		}
		for (int i = 0; i < a.size(); i++) {
			if (!same_value(a.get(i), b.get(i), p_depth + 1)) {
				return false;
			}
		}
		return true;
	}
	if (p_a.get_type() == Variant::REAL) {
		const double a = p_a;
		const double b = p_b;
		return memcmp(&a, &b, sizeof(double)) == 0;
	}
	return p_a == p_b;
}

// Prints p_dict and parses the text into a new dictionary.
static Dictionary print_and_parse(const Dictionary &p_dict) {
	const String printed = JSON::print(p_dict);
	Dictionary back;
	String err;
	int line = 0;
	if (JSON::parse(printed, back, err, line) != OK) {
		fprintf(stderr, "JSON: printed text does not parse: %s\n", err.utf8().get_data());
		abort();
	}
	return back;
}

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
		const Dictionary normal = print_and_parse(d);
		const Dictionary again = print_and_parse(normal);
		if (!same_value(d, normal, 0) || !same_value(normal, again, 0)) {
			fprintf(stderr, "JSON: a print and parse changed a value\n");
			abort();
		}
	}
	Dictionary pj;
	(void)pj.parse_json(text);
	return 0;
}
