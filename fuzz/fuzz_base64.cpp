// base64 as scripts hand it to Marshalls. The input as text: it decodes
// into buffers of exactly the size the bindings allocate, without an
// overrun, to a count within the group bound or -1; text it accepts, OpenSSL's
// EVP_DecodeBlock accepts too and decodes to the same bytes, and "=" appears
// only in the last two places. The input as bytes: encoding gives exactly the
// text of EVP_EncodeBlock, and decoding it gives the same bytes back (round
// trip). The input as a marshalled value: whatever decodes goes through
// variant_to_base64 and base64_to_variant and encodes to the same text again
// (of the same length, for a value holding a dictionary).

#include "core/bind/core_bind.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

static bool b64_holds_dictionary(const Variant &p_value) {
	if (p_value.get_type() == Variant::DICTIONARY) {
		return true;
	}
	if (p_value.get_type() == Variant::ARRAY) {
		const Array a = p_value;
		for (int i = 0; i < a.size(); i++) {
			if (b64_holds_dictionary(a[i])) {
				return true;
			}
		}
	}
	return false;
}

static _Marshalls *b64_marshalls = nullptr;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::init();
	b64_marshalls = memnew(_Marshalls);
	// The object and the binds its class registered go at exit, as at
	// shut-down, so the leak check at the end of a run sees none.
	atexit([]() {
		memdelete(b64_marshalls);
		ObjectTypeDB::cleanup();
	});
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
	// A dictionary is written in its table's order, which the decoding's
	// insertions may change (keys sharing a bucket): with one inside, the
	// text again has the same length, not the same order.
	Variant v;
	if (decode_variant(v, p_data, (int)p_size) == OK) {
		_Marshalls *marshalls = b64_marshalls;
		String b64 = marshalls->variant_to_base64(v);
		Variant again = marshalls->base64_to_variant(b64);
		const String b64_again = marshalls->variant_to_base64(again);
		if (b64_holds_dictionary(v) ? b64_again.length() != b64.length() : b64_again != b64) {
			abort();
		}
	}
	return 0;
}
