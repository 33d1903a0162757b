// The settings value text form: any text reads as some value (or Nil) with
// no crash, overrun or unbounded recursion, and whatever it reads writes back
// to a text that reads again.

#include "core/globals.h"
#include "fuzz/fuzz_core_setup.h"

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
	Variant v = _decode_variant(text);
	String written = _encode_variant(v);
	_decode_variant(written);
	return 0;
}
