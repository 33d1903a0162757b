/*
 * Compresses and expands one block in memory, with no state kept between calls. The compressor
 * walks the input once, looks up earlier 3-byte sequences in a hash table and hands Writer literal
 * runs and matches; the bytes from anchor up to ip are those not yet emitted. The decompressor
 * replays these instructions, taking matches from its own earlier output, and checks each against
 * the input and output sizes before it copies. The level depends on the input length and travels
 * in the first control byte.
 */
#include "core/io/fastlz.h"

#include <cstdint>
#include <cstring>

namespace {

const int HASH_LOG = 13;
const int HASH_SIZE = 1 << HASH_LOG;
const int MAX_LITERAL_RUN = 32;
const int MAX_L1_DISTANCE = 8192;
const int MAX_L2_NEAR_DISTANCE = 8191; // 8192 would spell the far marker
const int MAX_L2_FAR_DISTANCE = 8191 + 65535 + 1;
const int MAX_L1_MATCH = 264;
const int MIN_MATCH = 3;
const int MIN_FAR_MATCH = 5; // a far match costs two bytes more

inline uint32_t read24(const uint8_t *p) {
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
}

// The product wraps modulo 2^32 and its top 13 bits become the slot, 0 to 8191. Different
// sequences can share a slot, so a hit still has to be compared with the data.
inline uint32_t hash24(uint32_t v) {
	return (v * 2654435761u) >> (32 - HASH_LOG);
}

struct Writer {
	uint8_t *out;
	int op = 0;

	void literals(const uint8_t *p_src, int p_count) {
		while (p_count > 0) {
			int run = p_count > MAX_LITERAL_RUN ? MAX_LITERAL_RUN : p_count;
			out[op++] = (uint8_t)(run - 1);
			memcpy(out + op, p_src, run);
			op += run;
			p_src += run;
			p_count -= run;
		}
	}

	// One instruction; p_length >= 3, and at level 1 at most 264.
	void match(int p_level, int p_length, int p_distance) {
		// Length 3 gives code 1, since 0 in the top bits means a literal run. From code 7 on,
		// extra bytes carry the rest: at level 2 length 264 has rest 255, written as 255 then 0,
		// because the reader goes on until a byte other than 255.
		int code = p_length - 2;
		int L = code < 7 ? code : 7;
		int d = p_distance - 1;
		bool far = p_level == 2 && p_distance > MAX_L2_NEAR_DISTANCE;
		int H = far ? 31 : (d >> 8);
		out[op++] = (uint8_t)((L << 5) | H);
		if (L == 7) {
			int rest = p_length - 9;
			if (p_level == 2) {
				while (rest >= 255) {
					out[op++] = 255;
					rest -= 255;
				}
			}
			out[op++] = (uint8_t)rest;
		}
		if (far) {
			// Distance 10000 gives x = 1808, stored as 7 and 16.
			int x = p_distance - MAX_L2_NEAR_DISTANCE - 1;
			out[op++] = 255;
			out[op++] = (uint8_t)(x >> 8);
			out[op++] = (uint8_t)(x & 255);
		} else {
			out[op++] = (uint8_t)(d & 255);
		}
	}
};

} // namespace

int fastlz_compress(const void *p_input, int p_length, void *p_output) {
	const uint8_t *in = (const uint8_t *)p_input;
	if (p_length <= 0) {
		return 0;
	}
	int level = p_length < 65536 ? 1 : 2;
	int max_distance = level == 1 ? MAX_L1_DISTANCE : MAX_L2_FAR_DISTANCE;

	// Positions plus one, 0 meaning empty.
	int32_t table[HASH_SIZE];
	// A leftover value in a slot would be taken for a position.
	memset(table, 0, sizeof(table));

	Writer w{ (uint8_t *)p_output };
	int anchor = 0;
	int ip = 1; // byte 0 always opens a literal run: it carries the level
	int limit = p_length - MIN_MATCH;

	while (ip <= limit) {
		uint32_t seq = read24(in + ip);
		uint32_t h = hash24(seq);
		int candidate = table[h] - 1;
		table[h] = ip + 1;

		int distance = ip - candidate;
		if (candidate < 0 || distance > max_distance || read24(in + candidate) != seq) {
			ip++;
			continue;
		}
		int length = MIN_MATCH;
		// The candidate may run into the match itself: in eight equal bytes, position 2 matches
		// position 1 for 6 bytes at distance 1.
		while (ip + length < p_length && in[candidate + length] == in[ip + length]) {
			length++;
		}
		bool far = level == 2 && distance > MAX_L2_NEAR_DISTANCE;
		if (far && length < MIN_FAR_MATCH) {
			ip++;
			continue;
		}

		w.literals(in + anchor, ip - anchor);
		if (level == 1) {
			// Split long matches so that no piece falls below 3 bytes.
			int left = length;
			while (left > MAX_L1_MATCH) {
				// A length of 265 would leave 1 byte after a full piece, too short for a match, so
				// it becomes 262 and 3.
				int piece = left - MAX_L1_MATCH < MIN_MATCH ? left - MIN_MATCH : MAX_L1_MATCH;
				w.match(1, piece, distance);
				left -= piece;
			}
			w.match(1, left, distance);
		} else {
			w.match(2, length, distance);
		}

		// Index two positions inside the match so that runs keep matching.
		int end = ip + length;
		if (end - 2 <= limit && end - 2 > ip) {
			table[hash24(read24(in + end - 2))] = end - 2 + 1;
		}
		ip = end;
		anchor = ip;
	}
	w.literals(in + anchor, p_length - anchor);

	if (level == 2) {
		// The first control byte is a literal run's, with its top three bits clear, so the level
		// fits there.
		w.out[0] |= (uint8_t)(1 << 5);
	}
	return w.op;
}

int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout) {
	const uint8_t *in = (const uint8_t *)p_input;
	uint8_t *out = (uint8_t *)p_output;
	if (p_length <= 0 || p_maxout < 0) {
		return 0;
	}
	int level = (in[0] >> 5) + 1;
	if (level > 2) {
		return 0;
	}

	// Sizes fit in int, but the sums below are done in 64 bits so that no
	// length read from the stream can wrap.
	int64_t n = p_length;
	int64_t cap = p_maxout;
	int64_t ip = 1;
	int64_t op = 0;
	uint32_t ctrl = in[0] & 31;

	while (true) {
		if (ctrl < 32) {
			int64_t run = (int64_t)ctrl + 1;
			if (ip + run > n || op + run > cap) {
				return 0;
			}
			memcpy(out + op, in + ip, (size_t)run);
			ip += run;
			op += run;
		} else {
			int64_t length = (int64_t)(ctrl >> 5) + 2;
			uint32_t H = ctrl & 31;
			if ((ctrl >> 5) == 7) {
				if (level == 1) {
					if (ip >= n) {
						return 0;
					}
					length += in[ip++];
				} else {
					uint8_t e;
					do {
						if (ip >= n) {
							return 0;
						}
						e = in[ip++];
						length += e;
						// Tested inside the loop so that a long chain of 255s stops as soon as the
						// output limit is passed.
						if (op + length > cap) {
							return 0;
						}
					} while (e == 255);
				}
			}
			if (ip >= n) {
				return 0;
			}
			uint32_t B = in[ip++];
			int64_t distance = (int64_t)((H << 8) | B) + 1;
			if (level == 2 && H == 31 && B == 255) {
				if (ip + 2 > n) {
					return 0;
				}
				distance = (((int64_t)in[ip] << 8) | in[ip + 1]) + MAX_L2_NEAR_DISTANCE + 1;
				ip += 2;
			}
			if (distance > op || op + length > cap) {
				return 0;
			}
			const uint8_t *src = out + op - distance;
			uint8_t *dst = out + op;
			if (distance >= length) {
				memcpy(dst, src, (size_t)length);
			} else {
				for (int64_t i = 0; i < length; i++) {
					dst[i] = src[i]; // overlapping: repeats the last bytes
				}
			}
			op += length;
		}

		// At level 1 each instruction takes at least two bytes, so a single byte left over ends
		// the block.
		if (level == 1 ? n - ip < 2 : ip >= n) {
			break;
		}
		ctrl = in[ip++];
	}
	return (int)op;
}
