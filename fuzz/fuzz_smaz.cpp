// The Smaz decoder on any token string and any capacity. Oracles: the output
// never passes the capacity; a smaller capacity gives a prefix of the output
// of a larger one (decoding only ever stops early); and the full output,
// encoded again by the test encoder, decodes to itself (round trip).

#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/support/phash_builder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	// The class database's binds are freed at exit, so the leak check sees nothing.
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 4096) {
		return 0;
	}
	int capacity = p_data[0];
	const uint8_t *tokens = p_data + 1;
	int len = (int)p_size - 1;

	// Every token yields at most 256 bytes.
	const int full_cap = len * 256 + 1;
	std::vector<uint8_t> full(full_cap + 1, 0xA5);
	int full_len = PHashTranslation::smaz_decompress(tokens, len, full.data(), full_cap);
	if (full_len < 0 || full_len > full_cap || full[full_cap] != 0xA5) {
		abort();
	}

	std::vector<uint8_t> cut(capacity + 1, 0xA5);
	int cut_len = PHashTranslation::smaz_decompress(tokens, len, cut.data(), capacity);
	if (cut_len < 0 || cut_len > capacity || cut[capacity] != 0xA5 || cut_len > full_len ||
	    memcmp(cut.data(), full.data(), cut_len) != 0) {
		abort();
	}

	std::string text((const char *)full.data(), full_len);
	std::vector<uint8_t> again = smaz_encode(text);
	std::vector<uint8_t> back(full_len + 1);
	int back_len = PHashTranslation::smaz_decompress(again.data(), (int)again.size(), back.data(), full_len);
	if (back_len != full_len || memcmp(back.data(), full.data(), full_len) != 0) {
		abort();
	}
	return 0;
}
