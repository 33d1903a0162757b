// decode_variant on arbitrary bytes: never a crash, an overrun or an
// allocation driven by an unchecked count. Whatever decodes must encode to a
// whole number of words, and decoding that encoding must give a value with
// the same encoding (reals are already single precision after one trip).

#include "core/io/marshalls.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Variant v;
	int used = 0;
	if (decode_variant(v, p_data, (int)p_size, &used) != OK) {
		return 0;
	}
	if (used < 4 || used > (int)p_size + 3) {
		fprintf(stderr, "decode_variant: consumed length %d of %d\n", used, (int)p_size);
		abort();
	}
	int len = 0;
	if (encode_variant(v, nullptr, len) != OK) {
		return 0;
	}
	if (len % 4) {
		abort();
	}
	std::vector<uint8_t> buf(len);
	int len2 = 0;
	encode_variant(v, buf.data(), len2);
	if (len2 != len) {
		abort();
	}
	Variant back;
	int used2 = 0;
	if (decode_variant(back, buf.data(), len, &used2) != OK || used2 != len) {
		fprintf(stderr, "decode_variant: the encoding of a decoded value does not decode\n");
		abort();
	}
	int len3 = 0;
	encode_variant(back, nullptr, len3);
	std::vector<uint8_t> buf3(len3);
	encode_variant(back, buf3.data(), len3);
	if (buf3 != buf) {
		fprintf(stderr, "decode_variant: round trip changed the encoding\n");
		abort();
	}
	return 0;
}
