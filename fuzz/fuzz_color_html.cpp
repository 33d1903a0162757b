// Color::html, html_is_valid and the colour conversions on arbitrary text
// and channel bits: the two parsers must agree, a valid text must round-trip
// through to_html, and the packed-word and text forms must be defined for
// any channel (NaN and infinities included).

#include "core/color.h"
#include "core/variant.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	String text;
	text.parse_utf8((const char *)p_data, (int)p_size);
	const bool valid = Color::html_is_valid(text);
	Color c = Color::html(text);
	if (valid) {
		Color back = Color::html(c.to_html(true));
		if (back != c) {
			abort();
		}
	} else if (c != Color()) {
		abort();
	}
	(void)Color(Variant(text));
	if (p_size >= 16) {
		float ch[4];
		memcpy(ch, p_data, 16);
		Color raw(ch[0], ch[1], ch[2], ch[3]);
		(void)raw.to_ARGB32();
		(void)raw.to_html(true);
		(void)String(raw);
		(void)raw.get_h();
		(void)raw.get_s();
		Color hsv;
		hsv.set_hsv(ch[0], ch[1], ch[2], ch[3]);
		(void)Color::hex(raw.to_32());
	}
	return 0;
}
