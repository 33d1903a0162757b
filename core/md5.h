// MD5 message digest (RFC 1321).
//
// Usage: MD5Init, then MD5Update any number of times with consecutive pieces
// of the message, then MD5Final; the 16 digest bytes are then in ctx.digest.
// The digest of a message does not depend on how it was cut into pieces.
#ifndef MD5_H
#define MD5_H

#include <cstdint>

struct MD5_CTX {
	uint32_t state[4];  // A, B, C, D of the running digest.
	uint64_t bit_count; // Message length so far, in bits (modulo 2^64).
	uint8_t buffer[64]; // Bytes of the current, not yet complete, 64-byte block.
	uint8_t digest[16]; // The result, written by MD5Final.
};

void MD5Init(MD5_CTX *ctx);
void MD5Update(MD5_CTX *ctx, const uint8_t *input, uint32_t len);
void MD5Final(MD5_CTX *ctx);

#endif // MD5_H
