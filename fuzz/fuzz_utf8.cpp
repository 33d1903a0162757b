// UTF-8 decoding of untrusted bytes: String::parse_utf8 over the input with
// and without a length, then the round trip String -> utf8() -> String, which
// must give back the same characters whenever the decode succeeded.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void check(bool p_ok, const char *p_what) {
	if (!p_ok) {
		fprintf(stderr, "utf8: %s\n", p_what);
		abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	std::vector<char> bytes(p_data, p_data + p_size);
	bytes.push_back(0);

	String with_len;
	bool err_len = with_len.parse_utf8(bytes.data(), (int)p_size);
	String to_zero;
	bool err_zero = to_zero.parse_utf8(bytes.data(), -1);

	for (int pass = 0; pass < 2; pass++) {
		bool err = pass ? err_zero : err_len;
		const String &s = pass ? to_zero : with_len;
		if (err) {
			continue;
		}
		for (int i = 0; i < s.length(); i++) {
			check(s[i] > 0, "decoded a zero or negative code");
		}
		CharString encoded = s.utf8();
		String back;
		check(!back.parse_utf8(encoded.get_data(), encoded.length()), "re-encoded text does not decode");
		// A leading U+FEFF encodes to the byte-order mark, which decoding
		// skips.
		String expected = (s.length() > 0 && s[0] == 0xFEFF) ? s.substr(1, s.length()) : s;
		check(back == expected, "round trip changed the text");
		check(String::utf8(encoded.get_data()) == expected, "round trip through the 0-terminated form changed the text");
	}
	// Without a length the decode stops at the first 0 byte, so both agree
	// when the input has none.
	if (memchr(p_data, 0, p_size) == nullptr) {
		check(err_len == err_zero, "length and terminator forms disagree on errors");
		if (!err_len) {
			check(with_len == to_zero, "length and terminator forms disagree");
		}
	}
	return 0;
}
