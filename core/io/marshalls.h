#ifndef MARSHALLS_H
#define MARSHALLS_H

#include "core/typedefs.h"
#include "core/variant.h"

// The Variant binary form: every number a 32-bit little-endian word, every
// value a type word followed by its payload, every value's length a multiple
// of 4 (byte sequences padded). Written and read byte by byte, whatever the
// host's byte order.

static inline unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 4; i++) {
		*p_arr = p_uint & 0xFF;
		p_arr++;
		p_uint >>= 8;
	}
	return sizeof(uint32_t);
}

static inline uint32_t decode_uint32(const uint8_t *p_arr) {
	uint32_t u = 0;
	for (int i = 0; i < 4; i++) {
		u |= (uint32_t)p_arr[i] << (i * 8);
	}
	return u;
}

static inline unsigned int encode_float(float p_float, uint8_t *p_arr) {
	uint32_t u;
	memcpy(&u, &p_float, 4);
	return encode_uint32(u, p_arr);
}

static inline float decode_float(const uint8_t *p_arr) {
	uint32_t u = decode_uint32(p_arr);
	float f;
	memcpy(&f, &u, 4);
	return f;
}

// Containers nest at most this deep in the binary form. Both directions
// recurse once per level, and 128 levels fit a script thread's 256 KiB stack
// (sanitized builds included); the 256 of Variant::MAX_RECURSION_DEPTH did
// not.
static const int MARSHALLS_MAX_DEPTH = 128;

// Writes p_variant to r_buffer (or, with a null buffer, only computes the
// length) and sets r_len to the encoded size. ERR_BUG for a kind number
// outside the table; ERR_INVALID_DATA when containers nest deeper than
// MARSHALLS_MAX_DEPTH (a container that holds itself among them).
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len);

// Reads one value from the start of p_buffer (p_len bytes). On success
// r_variant holds it and *r_len (when given) the bytes it took, padding
// included. On failure r_variant is left as it was. Every length and count
// is checked against the bytes that remain before anything is read or
// allocated, and nesting deeper than MARSHALLS_MAX_DEPTH fails.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr);

#endif // MARSHALLS_H
