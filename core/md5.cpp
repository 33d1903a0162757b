// MD5 (RFC 1321): the message is padded with 0x80, zeros and its bit length
// as a little-endian 64-bit word to a multiple of 64 bytes; each 64-byte block
// is read as sixteen little-endian 32-bit words and mixed into the state by
// four rounds of sixteen steps. The digest is the final state, little-endian.
#include "core/md5.h"

#include <cstring>

// The shift n must stay within 1 to 31, since 0 would shift right by the full 32 bits, which is
// undefined; the steps below use 4 to 23. For example, rotl(0x80000001, 4) gives 0x00000018.
static inline uint32_t rotl(uint32_t x, int n) {
	return (x << n) | (x >> (32 - n));
}

// One step: a = b + rotl(a + f(b, c, d) + word + constant, shift).
#define MD5_STEP(f, a, b, c, d, x, t, s) \
	(a) = rotl((a) + f((b), (c), (d)) + (x) + (uint32_t)(t), (s)) + (b);

// A bitwise choice: where a bit of x is 1 the result takes y's bit, elsewhere z's.
static inline uint32_t md5_f(uint32_t x, uint32_t y, uint32_t z) {
	return (x & y) | (~x & z);
}
// The same choice with z as the selector: a 1 bit takes x, a 0 bit takes y.
static inline uint32_t md5_g(uint32_t x, uint32_t y, uint32_t z) {
	return (x & z) | (y & ~z);
}
static inline uint32_t md5_h(uint32_t x, uint32_t y, uint32_t z) {
	return x ^ y ^ z;
}
static inline uint32_t md5_i(uint32_t x, uint32_t y, uint32_t z) {
	return y ^ (x | ~z);
}

// Folds one block into the state in place; the caller must supply 64 readable bytes. The steps
// pass a, b, c and d in rotating order instead of moving values between them, so each step
// overwrites one variable and the next depends on it: their order is fixed.
static void md5_transform(uint32_t state[4], const uint8_t block[64]) {
	uint32_t x[16];
	for (int i = 0; i < 16; i++) {
		// Built byte by byte, so host byte order and the alignment of block do not matter: bytes
		// 01 02 03 04 give 0x04030201. The casts come before the shifts because a uint8_t promotes
		// to signed int, which a byte of 0x80 or more shifted by 24 would overflow.
		x[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) |
		       ((uint32_t)block[i * 4 + 2] << 16) | ((uint32_t)block[i * 4 + 3] << 24);
	}
	// The rounds work on copies because the old state is still needed: it is added to their result
	// at the end.
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

	// Round 1: the constants are floor(abs(sin(i + 1)) * 2^32).
	MD5_STEP(md5_f, a, b, c, d, x[0], 0xd76aa478, 7)
	MD5_STEP(md5_f, d, a, b, c, x[1], 0xe8c7b756, 12)
	MD5_STEP(md5_f, c, d, a, b, x[2], 0x242070db, 17)
	MD5_STEP(md5_f, b, c, d, a, x[3], 0xc1bdceee, 22)
	MD5_STEP(md5_f, a, b, c, d, x[4], 0xf57c0faf, 7)
	MD5_STEP(md5_f, d, a, b, c, x[5], 0x4787c62a, 12)
	MD5_STEP(md5_f, c, d, a, b, x[6], 0xa8304613, 17)
	MD5_STEP(md5_f, b, c, d, a, x[7], 0xfd469501, 22)
	MD5_STEP(md5_f, a, b, c, d, x[8], 0x698098d8, 7)
	MD5_STEP(md5_f, d, a, b, c, x[9], 0x8b44f7af, 12)
	MD5_STEP(md5_f, c, d, a, b, x[10], 0xffff5bb1, 17)
	MD5_STEP(md5_f, b, c, d, a, x[11], 0x895cd7be, 22)
	MD5_STEP(md5_f, a, b, c, d, x[12], 0x6b901122, 7)
	MD5_STEP(md5_f, d, a, b, c, x[13], 0xfd987193, 12)
	MD5_STEP(md5_f, c, d, a, b, x[14], 0xa679438e, 17)
	MD5_STEP(md5_f, b, c, d, a, x[15], 0x49b40821, 22)

	// Round 2.
	MD5_STEP(md5_g, a, b, c, d, x[1], 0xf61e2562, 5)
	MD5_STEP(md5_g, d, a, b, c, x[6], 0xc040b340, 9)
	MD5_STEP(md5_g, c, d, a, b, x[11], 0x265e5a51, 14)
	MD5_STEP(md5_g, b, c, d, a, x[0], 0xe9b6c7aa, 20)
	MD5_STEP(md5_g, a, b, c, d, x[5], 0xd62f105d, 5)
	MD5_STEP(md5_g, d, a, b, c, x[10], 0x02441453, 9)
	MD5_STEP(md5_g, c, d, a, b, x[15], 0xd8a1e681, 14)
	MD5_STEP(md5_g, b, c, d, a, x[4], 0xe7d3fbc8, 20)
	MD5_STEP(md5_g, a, b, c, d, x[9], 0x21e1cde6, 5)
	MD5_STEP(md5_g, d, a, b, c, x[14], 0xc33707d6, 9)
	MD5_STEP(md5_g, c, d, a, b, x[3], 0xf4d50d87, 14)
	MD5_STEP(md5_g, b, c, d, a, x[8], 0x455a14ed, 20)
	MD5_STEP(md5_g, a, b, c, d, x[13], 0xa9e3e905, 5)
	MD5_STEP(md5_g, d, a, b, c, x[2], 0xfcefa3f8, 9)
	MD5_STEP(md5_g, c, d, a, b, x[7], 0x676f02d9, 14)
	MD5_STEP(md5_g, b, c, d, a, x[12], 0x8d2a4c8a, 20)

	// Round 3.
	MD5_STEP(md5_h, a, b, c, d, x[5], 0xfffa3942, 4)
	MD5_STEP(md5_h, d, a, b, c, x[8], 0x8771f681, 11)
	MD5_STEP(md5_h, c, d, a, b, x[11], 0x6d9d6122, 16)
	MD5_STEP(md5_h, b, c, d, a, x[14], 0xfde5380c, 23)
	MD5_STEP(md5_h, a, b, c, d, x[1], 0xa4beea44, 4)
	MD5_STEP(md5_h, d, a, b, c, x[4], 0x4bdecfa9, 11)
	MD5_STEP(md5_h, c, d, a, b, x[7], 0xf6bb4b60, 16)
	MD5_STEP(md5_h, b, c, d, a, x[10], 0xbebfbc70, 23)
	MD5_STEP(md5_h, a, b, c, d, x[13], 0x289b7ec6, 4)
	MD5_STEP(md5_h, d, a, b, c, x[0], 0xeaa127fa, 11)
	MD5_STEP(md5_h, c, d, a, b, x[3], 0xd4ef3085, 16)
	MD5_STEP(md5_h, b, c, d, a, x[6], 0x04881d05, 23)
	MD5_STEP(md5_h, a, b, c, d, x[9], 0xd9d4d039, 4)
	MD5_STEP(md5_h, d, a, b, c, x[12], 0xe6db99e5, 11)
	MD5_STEP(md5_h, c, d, a, b, x[15], 0x1fa27cf8, 16)
	MD5_STEP(md5_h, b, c, d, a, x[2], 0xc4ac5665, 23)

	// Round 4.
	MD5_STEP(md5_i, a, b, c, d, x[0], 0xf4292244, 6)
	MD5_STEP(md5_i, d, a, b, c, x[7], 0x432aff97, 10)
	MD5_STEP(md5_i, c, d, a, b, x[14], 0xab9423a7, 15)
	MD5_STEP(md5_i, b, c, d, a, x[5], 0xfc93a039, 21)
	MD5_STEP(md5_i, a, b, c, d, x[12], 0x655b59c3, 6)
	MD5_STEP(md5_i, d, a, b, c, x[3], 0x8f0ccc92, 10)
	MD5_STEP(md5_i, c, d, a, b, x[10], 0xffeff47d, 15)
	MD5_STEP(md5_i, b, c, d, a, x[1], 0x85845dd1, 21)
	MD5_STEP(md5_i, a, b, c, d, x[8], 0x6fa87e4f, 6)
	MD5_STEP(md5_i, d, a, b, c, x[15], 0xfe2ce6e0, 10)
	MD5_STEP(md5_i, c, d, a, b, x[6], 0xa3014314, 15)
	MD5_STEP(md5_i, b, c, d, a, x[13], 0x4e0811a1, 21)
	MD5_STEP(md5_i, a, b, c, d, x[4], 0xf7537e82, 6)
	MD5_STEP(md5_i, d, a, b, c, x[11], 0xbd3af235, 10)
	MD5_STEP(md5_i, c, d, a, b, x[2], 0x2ad7d2bb, 15)
	MD5_STEP(md5_i, b, c, d, a, x[9], 0xeb86d391, 21)

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

// Must run before the first update, and again before a context is reused for another message.
void MD5Init(MD5_CTX *ctx) {
	ctx->state[0] = 0x67452301;
	ctx->state[1] = 0xefcdab89;
	ctx->state[2] = 0x98badcfe;
	ctx->state[3] = 0x10325476;
	ctx->bit_count = 0;
	memset(ctx->buffer, 0, sizeof(ctx->buffer));
	memset(ctx->digest, 0, sizeof(ctx->digest));
}

// Between calls the buffer holds the message bytes past the last full block, 0 to 63 of them, and
// their number is derived from bit_count instead of being stored.
void MD5Update(MD5_CTX *ctx, const uint8_t *input, uint32_t len) {
	if (len == 0) {
		return;
	}
	// Must be read before bit_count grows, as it is the fill level left by the earlier calls.
	uint32_t used = (uint32_t)((ctx->bit_count >> 3) & 63);
	// Widened before the shift: a length of 512 MiB or more would lose its top bits in 32-bit
	// arithmetic.
	ctx->bit_count += (uint64_t)len << 3;

	uint32_t i = 0;
	// With 60 bytes held and 100 arriving, 4 complete the buffered block, the next 64 are hashed
	// straight from the input, and the last 32 go to the start of the buffer.
	if (used + len >= 64) {
		uint32_t fill = 64 - used;
		memcpy(&ctx->buffer[used], input, fill);
		md5_transform(ctx->state, ctx->buffer);
		for (i = fill; i + 63 < len; i += 64) {
			md5_transform(ctx->state, &input[i]);
		}
		used = 0;
	}
	memcpy(&ctx->buffer[used], &input[i], len - i);
}

// The padding goes through MD5Update and changes the state, so the context cannot take more of the
// same message afterwards.
void MD5Final(MD5_CTX *ctx) {
	uint8_t length[8];
	for (int i = 0; i < 8; i++) {
		// Saved before padding, because the updates below advance bit_count too.
		length[i] = (uint8_t)(ctx->bit_count >> (8 * i));
	}
	// Pad to 56 bytes modulo 64, then the 8 length bytes close the block.
	static const uint8_t padding[64] = { 0x80 };
	uint32_t used = (uint32_t)((ctx->bit_count >> 3) & 63);
	// Gives 1 to 64 bytes, so the 0x80 marker always fits: 55 held bytes need 1, while 56 leave no
	// room for the length and need 64, running into a further block.
	uint32_t pad_len = (used < 56) ? (56 - used) : (120 - used);
	MD5Update(ctx, padding, pad_len);
	// The buffer holds exactly 56 bytes here, so these 8 complete it and trigger the last
	// transform.
	MD5Update(ctx, length, 8);

	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			ctx->digest[i * 4 + j] = (uint8_t)(ctx->state[i] >> (8 * j));
		}
	}
}
