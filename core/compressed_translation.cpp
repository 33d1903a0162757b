/*
 * Answers translation lookups from packed arrays and expands the Smaz-compressed texts among them.
 * A lookup hashes the message's UTF-8 bytes once to pick a bucket and again with that bucket's
 * seed to pick a record, whose two lengths decide between parsing the bytes as they are and
 * decoding them first. The arrays arrive one at a time through the property setter and are stored
 * as given, so get_message tests indices and lengths at the point of use.
 */
#include "core/compressed_translation.h"

#include "core/object_type_db.h"
#include "core/print_string.h"

#include <cstring>

// The published Smaz reverse codebook: token byte c (0..253) stands for
// entry c. Made from the codebook's JSON form, one C string per entry.
// clang-format off
static const char *const smaz_rcb[254] = {
	" ", "the", "e", "t", "a", "of", "o", "and",
	"i", "n", "s", "e ", "r", " th", " t", "in",
	"he", "th", "h", "he ", "to", "\r\n", "l", "s ",
	"d", " a", "an", "er", "c", " o", "d ", "on",
	" of", "re", "of ", "t ", ", ", "is", "u", "at",
	"   ", "n ", "or", "which", "f", "m", "as", "it",
	"that", "\n", "was", "en", "  ", " w", "es", " an",
	" i", "\r", "f ", "g", "p", "nd", " s", "nd ",
	"ed ", "w", "ed", "http://", "for", "te", "ing", "y ",
	"The", " c", "ti", "r ", "his", "st", " in", "ar",
	"nt", ",", " to", "y", "ng", " h", "with", "le",
	"al", "to ", "b", "ou", "be", "were", " b", "se",
	"o ", "ent", "ha", "ng ", "their", "\"", "hi", "from",
	" f", "in ", "de", "ion", "me", "v", ".", "ve",
	"all", "re ", "ri", "ro", "is ", "co", "f t", "are",
	"ea", ". ", "her", " m", "er ", " p", "es ", "by",
	"they", "di", "ra", "ic", "not", "s, ", "d t", "at ",
	"ce", "la", "h ", "ne", "as ", "tio", "on ", "n t",
	"io", "we", " a ", "om", ", a", "s o", "ur", "li",
	"ll", "ch", "had", "this", "e t", "g ", "e\r\n", " wh",
	"ere", " co", "e o", "a ", "us", " d", "ss", "\n\r\n",
	"\r\n\r", "=\"", " be", " e", "s a", "ma", "one", "t t",
	"or ", "but", "el", "so", "l ", "e s", "s,", "no",
	"ter", " wa", "iv", "ho", "e a", " r", "hat", "s t",
	"ns", "ch ", "wh", "tr", "ut", "/", "have", "ly ",
	"ta", " ha", " on", "tha", "-", " l", "ati", "en ",
	"pe", " re", "there", "ass", "si", " fo", "wa", "ec",
	"our", "who", "its", "z", "fo", "rs", ">", "ot",
	"un", "<", "im", "th ", "nc", "ate", "><", "ver",
	"ad", " we", "ly", "ee", " n", "id", " cl", "ac",
	"il", "</", "rt", " wi", "div", "e, ", " it", "whi",
	" ma", "ge", "x", "e c", "men", ".com",
};
// clang-format on

static_assert(sizeof(smaz_rcb) / sizeof(smaz_rcb[0]) == 254, "the Smaz codebook has 254 entries");

// Expands one token at a time and adds no terminator, so the caller must use the returned length.
// The bytes 1, 0, 254, 'Q' give "the", " " and a literal Q: "the Q", 5 bytes.
int PHashTranslation::smaz_decompress(const uint8_t *p_in, int p_in_len, uint8_t *p_out, int p_capacity) {
	int in = 0;
	int out = 0;
	while (in < p_in_len) {
		uint8_t c = p_in[in];
		int room = p_capacity - out;
		if (c < 254) {
			const char *entry = smaz_rcb[c];
			int len = (int)strlen(entry);
			if (len > room) {
				break;
			}
			memcpy(p_out + out, entry, len);
			out += len;
			in += 1;
		} else if (c == 254) {
			if (room < 1 || in + 2 > p_in_len) {
				break;
			}
			p_out[out++] = p_in[in + 1];
			in += 2;
		} else {
			if (in + 2 > p_in_len) {
				break;
			}
			// The count byte holds the length less one: 0 copies 1 byte and 255 copies 256.
			int len = (int)p_in[in + 1] + 1;
			if (len > room || (int64_t)in + 2 + len > p_in_len) {
				break;
			}
			memcpy(p_out + out, p_in + in + 2, len);
			out += len;
			in += 2 + len;
		}
	}
	return out;
}

uint32_t PHashTranslation::message_hash(uint32_t p_seed, const char *p_str) {
	uint32_t h = p_seed ? p_seed : 0x01000193u;
	for (; *p_str; p_str++) {
		// The sign extension is part of the table format: byte 0xC3 enters as 0xFFFFFFC3 and flips
		// the upper bits too, so a builder of the arrays must do the same. With seed 0, "a" hashes
		// to 0x26027A69 ^ 0x61 = 0x26027A08.
		h = (h * 0x01000193u) ^ (uint32_t)(int32_t)(int8_t)*p_str;
	}
	return h;
}

StringName PHashTranslation::get_message(const StringName &p_src_text) const {
	int htsize = hash_table.size();
	if (htsize == 0) {
		return StringName();
	}

	CharString str = String(p_src_text).utf8();
	uint32_t h = message_hash(0, str.get_data());

	// The pointers bucket and text below lead into these arrays, so the Read objects must outlive
	// their use.
	IntArray::Read htr = hash_table.read();
	IntArray::Read btr = bucket_table.read();
	ByteArray::Read sr = strings.read();
	const int64_t bucket_len = bucket_table.size();
	const int64_t strings_len = strings.size();

	int32_t slot = htr[h % (uint32_t)htsize];
	if (slot == -1 || slot < 0 || (int64_t)slot + 2 > bucket_len) {
		return StringName();
	}
	const uint32_t *bucket = (const uint32_t *)&btr[slot];
	int32_t entry_count = (int32_t)bucket[0];
	if (entry_count <= 0) {
		return StringName();
	}
	// Only the records that lie within the table are walked.
	int64_t records = (bucket_len - slot - 2) / 4;
	// With 12 ints in the table, slot 0 and a count of 5, (12 - 0 - 2) / 4 leaves 2 whole records
	// to walk.
	if (records > entry_count) {
		records = entry_count;
	}
	uint32_t h2 = message_hash(bucket[1], str.get_data());

	for (int64_t i = 0; i < records; i++) {
		const uint32_t *e = bucket + 2 + i * 4;
		// The first record with this hash decides the answer: if its fields are out of range,
		// later records are not tried.
		if (e[0] != h2) {
			continue;
		}
		int32_t offset = (int32_t)e[1];
		int32_t stored = (int32_t)e[2];
		int32_t decoded = (int32_t)e[3];
		if (offset < 0 || stored < 0 || (int64_t)offset + stored > strings_len) {
			return StringName();
		}
		// An empty text counts as not found. Leaving here also keeps &sr[0] from being formed when
		// strings is empty, since offset 0 with length 0 passes the range test above.
		if (stored == 0) {
			return StringName();
		}
		const uint8_t *text = &sr[0] + offset;
		// Equal lengths are the only mark of plain text, so a token string that decodes to exactly
		// its own size cannot be stored as tokens.
		if (stored == decoded) {
			String rstr;
			rstr.parse_utf8((const char *)text, stored);
			return StringName(rstr);
		}
		if (decoded < 0) {
			return StringName();
		}
		// No token yields more than seven bytes per input byte, so a larger
		// decoded length from a damaged file would only allocate for nothing.
		int capacity = (int)MIN((int64_t)decoded, (int64_t)stored * 7);
		Vector<uint8_t> buf;
		// The extra byte takes the terminator when decoding fills the whole capacity.
		buf.resize(capacity + 1);
		int len = smaz_decompress(text, stored, buf.ptr(), capacity);
		buf.ptr()[len] = 0;
		String rstr;
		// A literal token can yield a zero byte, and the text is cut at the first one.
		rstr.parse_utf8((const char *)buf.ptr(), strnlen((const char *)buf.ptr(), len));
		return StringName(rstr);
	}
	return StringName();
}

bool PHashTranslation::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "hash_table") {
		hash_table = p_value;
		print_line("translation: loaded hash table of size: " + itos(hash_table.size()));
	} else if (name == "bucket_table") {
		bucket_table = p_value;
		print_line("translation: loaded bucket table of size: " + itos(bucket_table.size()));
	} else if (name == "strings") {
		strings = p_value;
		print_line("translation: loaded string table of size: " + itos(strings.size()));
	} else if (name == "load_from") {
		print_line("generating");
		Ref<Translation> from;
		from = p_value;
		generate(from);
	} else {
		return false;
	}
	return true;
}

// The name load_from is left out here, so reading it returns false although _set accepts it.
bool PHashTranslation::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "hash_table") {
		r_ret = hash_table;
	} else if (name == "bucket_table") {
		r_ret = bucket_table;
	} else if (name == "strings") {
		r_ret = strings;
	} else {
		return false;
	}
	return true;
}

void PHashTranslation::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "hash_table"));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "bucket_table"));
	p_list->push_back(PropertyInfo(Variant::RAW_ARRAY, "strings"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "load_from", PROPERTY_HINT_RESOURCE_TYPE, "Translation", PROPERTY_USAGE_EDITOR));
}

void PHashTranslation::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("generate", "from:Translation"), &PHashTranslation::generate);
}
