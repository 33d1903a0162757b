#pragma once

// Hash helpers shared by the hashers of the containers and the value types.
//
// The engine's text hash is djb2: start at 5381, then h = h * 33 + c for each
// character, in 32-bit unsigned arithmetic. 8-bit texts take each byte as a
// signed value (bytes 0x80-0xFF add -128..-1), so the hash of an ASCII text
// is the same whether it is held as 8-bit or as wide characters.

#include "core/typedefs.h"

#include <cstdint>

// Hash of a zero-terminated 8-bit text, bytes sign-extended.
static inline uint32_t hash_djb2(const char *p_cstr) {
	const signed char *chr = (const signed char *)p_cstr;
	uint32_t hash = 5381;
	int32_t c;
	while ((c = *chr++)) {
		hash = ((hash << 5) + hash) + (uint32_t)c; // hash * 33 + c
	}
	return hash;
}

// Hash of p_len bytes, each taken unsigned; 5381 for p_len <= 0.
static inline uint32_t hash_djb2_buffer(const uint8_t *p_buff, int p_len, uint32_t p_prev = 5381) {
	uint32_t hash = p_prev;
	for (int i = 0; i < p_len; i++) {
		hash = ((hash << 5) + hash) + p_buff[i];
	}
	return hash;
}

// One 32-bit word folded into a running djb2 hash.
static inline uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

// A 64-bit value reduced to 32 bits (for 64-bit integer keys).
static inline uint32_t hash_one_uint64(uint64_t p_int) {
	uint64_t v = p_int;
	v = (~v) + (v << 18);
	v = v ^ (v >> 31);
	v = v * 21;
	v = v ^ (v >> 11);
	v = v + (v << 6);
	v = v ^ (v >> 22);
	return (uint32_t)v;
}
