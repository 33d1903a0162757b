// Number parsing of untrusted text: to_double (String, 8-bit and wide forms),
// to_int, to_int64, hex_to_int, the validators and the number lists run on
// any input; plain inputs are also checked against the C library:
//   decimal reals of at most 17 significant digits with a result in the
//   normal range: within one unit in the last place of strtod's;
//   short decimal integers: equal to strtol's;
//   "0x" and up to 7 lower-case hexadecimal digits: equal to strtol's.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void fail(const char *p_what, const std::string &p_text) {
	fprintf(stderr, "number: %s for \"%s\"\n", p_what, p_text.c_str());
	abort();
}

// Optional '-', digits with at most one '.', optional e[-]digits (1 to 3).
// Counts the significant digits (leading zeros excluded).
static bool plain_real(const std::string &p_text, int *r_significant) {
	size_t i = 0;
	if (i < p_text.size() && p_text[i] == '-') {
		i++;
	}
	int digits = 0;
	int significant = 0;
	bool point = false;
	for (; i < p_text.size(); i++) {
		char c = p_text[i];
		if (c >= '0' && c <= '9') {
			digits++;
			if (significant > 0 || c != '0') {
				significant++;
			}
		} else if (c == '.' && !point) {
			point = true;
		} else {
			break;
		}
	}
	if (digits == 0) {
		return false;
	}
	if (i < p_text.size() && p_text[i] == 'e') {
		i++;
		if (i < p_text.size() && p_text[i] == '-') {
			i++;
		}
		size_t exp_digits = 0;
		for (; i < p_text.size() && p_text[i] >= '0' && p_text[i] <= '9'; i++) {
			exp_digits++;
		}
		if (exp_digits == 0 || exp_digits > 3) {
			return false;
		}
	}
	*r_significant = significant;
	return i == p_text.size();
}

static bool all_of(const std::string &p_text, size_t p_from, const char *p_set, size_t p_min, size_t p_max) {
	size_t n = p_text.size() - p_from;
	if (p_text.size() < p_from || n < p_min || n > p_max) {
		return false;
	}
	return p_text.find_first_not_of(p_set, p_from) == std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	std::string text((const char *)p_data, p_size);
	text = text.c_str(); // Up to the first 0 byte, as the 8-bit forms read.
	String s = String(text.c_str());

	// Everything runs on any input.
	double d = s.to_double();
	double d8 = String::to_double(text.c_str());
	const CharType *end = nullptr;
	double dw = String::to_double(s.c_str(), &end);
	if (!(d == d8 || (std::isnan(d) && std::isnan(d8))) || !(d == dw || (std::isnan(d) && std::isnan(dw)))) {
		fail("the three to_double forms disagree", text);
	}
	if (end < s.c_str() || end > s.c_str() + s.length()) {
		fail("to_double end outside the text", text);
	}
	int i32 = s.to_int();
	(void)s.to_int64();
	(void)String::to_int(text.c_str());
	(void)String::to_int(s.c_str(), (int)(p_size % 7) - 1);
	int hex = s.hex_to_int();
	(void)s.is_numeric();
	(void)s.is_valid_integer();
	(void)s.is_valid_float();
	(void)s.split_floats(",", p_size & 1);
	(void)s.split_ints(" ", p_size & 2);
	(void)String::num(d, (int)(p_size % 16) - 2);
	(void)String::num_real(d);
	(void)String::num_scientific(d);
	(void)s.pad_decimals((int)(p_size % 9) - 1);
	(void)s.pad_zeros((int)(p_size % 9));

	// Differential checks on plain inputs.
	int significant = 0;
	if (plain_real(text, &significant) && significant <= 17) {
		double expected = strtod(text.c_str(), nullptr);
		if (std::isfinite(expected) && (expected == 0 || fabs(expected) >= DBL_MIN)) {
			double ulp = fabs(nextafter(expected, INFINITY) - expected);
			if (expected == 0 ? d != 0 : fabs(d - expected) > ulp) {
				fail("to_double differs from strtod", text);
			}
		}
	}
	if (all_of(text, text[0] == '-' ? 1 : 0, "0123456789", 1, 9)) {
		if (i32 != (int)strtol(text.c_str(), nullptr, 10)) {
			fail("to_int differs from strtol", text);
		}
	}
	size_t hex_from = text[0] == '-' ? 1 : 0;
	if (text.compare(hex_from, 2, "0x") == 0 && all_of(text, hex_from + 2, "0123456789abcdef", 1, 7)) {
		if (hex != (int)strtol(text.c_str(), nullptr, 16)) {
			fail("hex_to_int differs from strtol", text);
		}
	}
	return 0;
}
