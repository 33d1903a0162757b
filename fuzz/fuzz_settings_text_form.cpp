// The settings value text form: any text reads as some value (or Nil) with
// no crash, overrun or unbounded recursion. Oracle: the first write
// normalises (kinds with no text form become nil, repeated dictionary keys
// collapse, non-finite reals become nil); from there a read and a write are
// each other's inverse: the value read back from the written text equals
// the value written.

#include "core/globals.h"
#include "fuzz/fuzz_core_setup.h"
#include "fuzz/fuzz_same_value.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16 * 1024) {
		return 0;
	}
	String text;
	text.parse_utf8((const char *)p_data, (int)p_size);
	String first = _encode_variant(_decode_variant(text));
	Variant value = _decode_variant(first);
	String second = _encode_variant(value);
	Variant again = _decode_variant(second);
	if (!fuzz_same_value(value, again)) {
		fprintf(stderr, "text form round trip differs:\n%s\n%s\n", first.utf8().get_data(), second.utf8().get_data());
		abort();
	}
	return 0;
}
