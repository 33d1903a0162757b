// Unescaping of untrusted text: c_unescape, xml_unescape and percent_decode
// on the input (decoded as UTF-8, else read as 8-bit text), plus the round
// trips that must hold: xml_unescape(xml_escape(s, true)) == s, and
// percent_decode(percent_encode(s)) == s for text without 0 or negative codes
// that does not start with a byte-order mark.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void check(bool p_ok, const char *p_what) {
	if (!p_ok) {
		fprintf(stderr, "unescape: %s\n", p_what);
		abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	std::string bytes((const char *)p_data, p_size);
	String s;
	bool plain_codes = !s.parse_utf8(bytes.c_str(), (int)bytes.size()); // No 0, no negative code.
	if (!plain_codes) {
		s = String(bytes.c_str());
	}

	String c = s.c_unescape();
	check(c.length() <= s.length(), "c_unescape grew the text");
	(void)s.c_escape().c_unescape();

	String x = s.xml_unescape();
	check(x.length() <= s.length(), "xml_unescape grew the text");
	check(s.xml_escape(true).xml_unescape() == s, "xml escape round trip");
	check(s.xml_escape(false).xml_unescape() == s, "xml escape round trip without quotes");

	String p = s.percent_decode();
	check(p.length() <= s.length(), "percent_decode grew the text");
	// percent_decode reads its bytes as UTF-8, which takes a leading
	// byte-order mark for a marker: a text starting with U+FEFF loses it.
	if (plain_codes && !(s.length() > 0 && s[0] == 0xFEFF)) {
		check(s.percent_encode().percent_decode() == s, "percent round trip");
	}
	return 0;
}
