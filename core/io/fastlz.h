#pragma once

// A codec for the FastLZ block format (byte-aligned LZ77, levels 1 and 2),
// the engine's compression mode 0. Blocks written by any conforming encoder
// decode here; the encoder only promises a valid stream, not particular bytes.
//
// Stream: byte 0's top three bits hold the level minus one; the rest is a run
// of instructions, each led by a control byte C. C >> 5 == 0 is a literal run
// of C + 1 bytes (1 to 32). Otherwise it is a match of length (C >> 5) + 2,
// or for C >> 5 == 7 a length of 9 plus one extra byte (level 1) or plus a
// run of 255-continued bytes (level 2); then a distance byte B gives the
// distance ((C & 31) << 8 | B) + 1. At level 2, C & 31 == 31 with B == 255
// marks a far match whose distance is 8192 plus the next two bytes
// (big-endian), up to 73727. The first instruction is always a literal run.

// Compresses p_length bytes (at least 16) into p_output, which must hold at
// least max(66, p_length + p_length * 6 / 100) bytes. Level 1 for inputs
// under 65536 bytes, level 2 from there on. Returns the bytes written.
int fastlz_compress(const void *p_input, int p_length, void *p_output);

// Decodes one block into at most p_maxout bytes. Returns the bytes written,
// or 0 when the stream is malformed (unknown level, a literal or an extra
// byte past the input, a match reaching before the output's start) or would
// write past p_maxout.
int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout);
