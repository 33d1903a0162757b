// base64 as scripts hand it to Marshalls. The input as text: it decodes
// into buffers of exactly the size the bindings allocate, without an
// overrun, to a count within the group bound or -1. The input as bytes:
// encoding then decoding gives the same bytes back (round trip).

#include "core/bind/core_bind.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 1 << 16) {
		return 0;
	}
	// Exactly the sizes the bindings allocate: 3 bytes per group and a zero.
	std::vector<unsigned char> decoded(3 * (p_size / 4) + 1);
	std::vector<char> text(p_data, p_data + p_size);
	int n = base64_decode(decoded.data(), text.data(), (unsigned)p_size);
	if (n < -1 || n > (int)(3 * (p_size / 4))) {
		abort();
	}
	if (n > 0 && p_size % 4 != 0) {
		abort(); // a partial group never decodes
	}

	// The raw bytes as data: encode, decode, compare.
	std::vector<char> encoded(4 * ((p_size + 2) / 3) + 1);
	int e = base64_encode(encoded.data(), p_data, (unsigned)p_size);
	if (e != (int)(4 * ((p_size + 2) / 3)) || encoded[e] != 0) {
		abort();
	}
	std::vector<unsigned char> back(3 * (e / 4) + 1);
	int b = base64_decode(back.data(), encoded.data(), (unsigned)e);
	if (b != (int)p_size || (p_size && memcmp(back.data(), p_data, p_size) != 0)) {
		abort();
	}
	return 0;
}
