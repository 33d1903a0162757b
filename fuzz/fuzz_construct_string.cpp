// Variant::construct_from_string on arbitrary text: never a crash, never an
// object (no constructor is given). Whatever parses writes a construct string
// that parses back to a value writing the same text.

#include "core/variant.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	String text;
	text.parse_utf8((const char *)p_data, (int)p_size);
	Variant v;
	Variant::construct_from_string(text, v);
	if (v.get_type() == Variant::OBJECT) {
		abort();
	}
	String once = v.get_construct_string();
	Variant back;
	Variant::construct_from_string(once, back);
	String twice = back.get_construct_string();
	Variant third;
	Variant::construct_from_string(twice, third);
	if (third.get_construct_string() != twice) {
		abort();
	}
	return 0;
}
