// base64 as scripts hand it to Marshalls. The input as text: it decodes
// into buffers of exactly the size the bindings allocate, without an
// overrun, to a count within the group bound or -1; text it accepts, OpenSSL's
// EVP_DecodeBlock accepts too and decodes to the same bytes, and "=" appears
// only in the last two places. The input as bytes: encoding gives exactly the
// text of EVP_EncodeBlock, and decoding it gives the same bytes back (round
// trip). The input as a marshalled value: whatever decodes goes through
// variant_to_base64 and base64_to_variant and encodes to the same text again.

#include "core/bind/core_bind.h"
#include "core/io/marshalls.h"
#include "fuzz/fuzz_core_setup.h"

#include <openssl/evp.h>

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
	if (n >= 0) {
		// An empty input has no buffer: memchr may not be given null.
		const char *eq = p_size ? (const char *)memchr(text.data(), '=', p_size) : nullptr;
		if (eq && (size_t)(eq - text.data()) + 2 < p_size) {
			abort(); // padding only in the last two places
		}
		std::vector<unsigned char> reference(3 * (p_size / 4) + 1);
		int m = EVP_DecodeBlock(reference.data(), p_data, (int)p_size);
		if (m != (int)(3 * (p_size / 4)) || (n > 0 && memcmp(reference.data(), decoded.data(), n) != 0)) {
			abort();
		}
	}

	// The raw bytes as data: encode, compare with OpenSSL, decode, compare.
	std::vector<char> encoded(4 * ((p_size + 2) / 3) + 1);
	int e = base64_encode(encoded.data(), p_data, (unsigned)p_size);
	if (e != (int)(4 * ((p_size + 2) / 3)) || encoded[e] != 0) {
		abort();
	}
	std::vector<unsigned char> reference(e + 1);
	if (EVP_EncodeBlock(reference.data(), p_data, (int)p_size) != e || memcmp(reference.data(), encoded.data(), e) != 0) {
		abort();
	}
	std::vector<unsigned char> back(3 * (e / 4) + 1);
	int b = base64_decode(back.data(), encoded.data(), (unsigned)e);
	if (b != (int)p_size || (p_size && memcmp(back.data(), p_data, p_size) != 0)) {
		abort();
	}

	// The bytes as a marshalled value, through the script object's base64.
	Variant v;
	if (decode_variant(v, p_data, (int)p_size) == OK) {
		static _Marshalls *marshalls = memnew(_Marshalls);
		String b64 = marshalls->variant_to_base64(v);
		Variant again = marshalls->base64_to_variant(b64);
		if (marshalls->variant_to_base64(again) != b64) {
			abort();
		}
	}
	return 0;
}
