// IP_Address(const String&) on arbitrary text (read as UTF-8). Checks:
// - a text without exactly three dots gives 0.0.0.0;
// - the text form is four decimal numbers 0..255 joined by dots, and reads
//   back as the same address with the same text form (round trip);
// - a text the C library's inet_pton accepts as an IPv4 address gives the
//   same four bytes, and prints back as that very text (inet_pton takes only
//   numbers 0..255 without leading zeros, which is the canonical form).

#include "core/io/ip_address.h"
#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/support/string_test_util.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void fail(const char *p_what, const std::string &p_input) {
	fprintf(stderr, "ip_address: %s (input \"%s\")\n", p_what, p_input.c_str());
	abort();
}

// Four decimal numbers 0..255 without leading zeros, joined by three dots.
static bool is_canonical(const std::string &p_text) {
	int parts = 0;
	size_t pos = 0;
	while (true) {
		size_t start = pos;
		int value = 0;
		while (pos < p_text.size() && p_text[pos] >= '0' && p_text[pos] <= '9' && pos - start < 3) {
			value = value * 10 + (p_text[pos] - '0');
			pos++;
		}
		size_t len = pos - start;
		if (len == 0 || value > 255 || (len > 1 && p_text[start] == '0')) {
			return false;
		}
		parts++;
		if (pos == p_text.size()) {
			return parts == 4;
		}
		if (p_text[pos] != '.' || parts == 4) {
			return false;
		}
		pos++;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 256) {
		return 0;
	}
	std::string input((const char *)p_data, p_size);
	String text = String::utf8((const char *)p_data, (int)p_size);

	IP_Address address(text);

	int dots = 0;
	for (int i = 0; i < text.length(); i++) {
		dots += text[i] == '.';
	}
	if (dots != 3 && address.host != 0) {
		fail("an address from a text without exactly three dots", input);
	}

	String printed = address;
	std::string printed_text = u8(printed);
	if (!is_canonical(printed_text)) {
		fail("text form is not four numbers 0..255", input);
	}
	IP_Address again(printed);
	if (again != address || String(again) != printed) {
		fail("text form does not round-trip", input);
	}

	// inet_pton needs a NUL-terminated text: inputs with a NUL byte inside
	// are not IPv4 texts to it.
	if (memchr(p_data, 0, p_size) == nullptr) {
		uint8_t bytes[4];
		if (inet_pton(AF_INET, input.c_str(), bytes) == 1) {
			if (memcmp(bytes, address.field, 4) != 0) {
				fail("bytes differ from inet_pton's", input);
			}
			if (printed_text != input) {
				fail("text form differs from an address text inet_pton accepts", input);
			}
		}
	}
	return 0;
}
