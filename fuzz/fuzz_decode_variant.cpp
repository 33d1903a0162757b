// decode_variant on arbitrary bytes: never a crash, an overrun or an
// allocation driven by an unchecked count. Whatever decodes must encode to a
// whole number of words, that encoding must decode in full, and the value it
// gives must encode the same again (reals are already single precision after
// one trip). Dictionaries are compared as sets of pairs: their key order is
// the hash table's, which a second trip may turn round within a bucket.

#include "core/io/marshalls.h"
#include "fuzz/fuzz_core_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

typedef std::vector<uint8_t> Bytes;

static Bytes encode(const Variant &p_v) {
	int len = 0;
	encode_variant(p_v, nullptr, len);
	Bytes buf(len);
	encode_variant(p_v, buf.data(), len);
	return buf;
}

static void append_word(Bytes &r_to, uint32_t p_word) {
	uint8_t w[4];
	encode_uint32(p_word, w);
	r_to.insert(r_to.end(), w, w + 4);
}

// The encoding with every dictionary's pairs in byte order.
static Bytes canonical(const Variant &p_v) {
	if (p_v.get_type() == Variant::ARRAY) {
		Array a = p_v;
		Bytes out;
		append_word(out, Variant::ARRAY);
		append_word(out, (uint32_t)a.size() | (a.is_shared() ? 0x80000000 : 0));
		for (int i = 0; i < a.size(); i++) {
			Bytes e = canonical(a.get(i));
			out.insert(out.end(), e.begin(), e.end());
		}
		return out;
	}
	if (p_v.get_type() == Variant::DICTIONARY) {
		Dictionary d = p_v;
		List<Variant> keys;
		d.get_key_list(&keys);
		std::vector<Bytes> pairs;
		for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			Bytes pair = canonical(E->get());
			const Variant *value = d.getptr(E->get());
			Bytes v = canonical(value ? *value : Variant());
			pair.insert(pair.end(), v.begin(), v.end());
			pairs.push_back(pair);
		}
		std::sort(pairs.begin(), pairs.end());
		Bytes out;
		append_word(out, Variant::DICTIONARY);
		append_word(out, (uint32_t)pairs.size() | (d.is_shared() ? 0x80000000 : 0));
		for (const Bytes &p : pairs) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}
	return encode(p_v);
}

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
	Bytes buf(len);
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
	if (canonical(back) != canonical(v)) {
		fprintf(stderr, "decode_variant: round trip changed the encoding\n");
		abort();
	}
	return 0;
}
