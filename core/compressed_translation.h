#pragma once

// PHashTranslation: a translation answered from three packed arrays, a
// two-level perfect hash, instead of a map of interned names.
//
//   hash_table   N ints; slot h1 % N is -1 or the index in bucket_table of a
//                bucket (h1 = message_hash(utf8, 0)).
//   bucket_table buckets back to back: entry_count, hash_seed (0 = 16777619),
//                then entry_count records of four ints:
//                key_hash (message_hash(utf8, hash_seed)), text_offset,
//                stored_length, decoded_length.
//   strings      the texts; plain UTF-8 when stored_length == decoded_length,
//                else a Smaz token string that decodes to at most
//                decoded_length bytes.
//
// Source messages are not stored: a message is identified by its slot and
// its key_hash alone. The arrays come from files, so every slot, record,
// offset and length is checked against the arrays before it is used; a value
// out of range makes the message "not found".

#include "core/translation.h"

class PHashTranslation : public Translation {
	OV_CLASS(PHashTranslation, Translation);

	IntArray hash_table;
	IntArray bucket_table;
	ByteArray strings;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	StringName get_message(const StringName &p_src_text) const override;

	// Building the arrays is left to outside tools; this does nothing.
	void generate(const Ref<Translation> &p_from) {}

	// 32-bit FNV-1 steps from p_seed (0 stands for the FNV prime), bytes
	// sign-extended, up to the first zero byte.
	static uint32_t message_hash(uint32_t p_seed, const char *p_str);

	// Smaz decoding into at most p_capacity bytes; a token that does not fit
	// the room left, or that runs past the input, ends the decoding. Returns
	// the number of bytes written.
	static int smaz_decompress(const uint8_t *p_in, int p_in_len, uint8_t *p_out, int p_capacity);

	PHashTranslation() {}
};
