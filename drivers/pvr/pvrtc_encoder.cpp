/*
 * Compresses a square BGRA bitmap to PVRTC in two passes over its blocks. The first stores the
 * colour words; the output is then decoded twice to learn what those colours blend to, and the
 * second pass stores the modulation words. It relies on decompress_pvrtc and twiddle_uv from the
 * PVR loader, so block order and blending must stay in step with that code.
 */
#include "drivers/pvr/pvrtc_encoder.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "drivers/pvr/texture_loader_pvr.h"

#include <cstring>

PVRTCBitmap::PVRTCBitmap(int p_width, int p_height)
    : width(p_width), height(p_height) {
	// Negative sides count as zero, and the extra byte keeps the request above zero for an empty
	// bitmap.
	data = (uint8_t *)memalloc((size_t)MAX(p_width, 0) * MAX(p_height, 0) * 4 + 1);
}

PVRTCBitmap::~PVRTCBitmap() {
	if (data) {
		memfree(data);
	}
}

// An 8-bit value to p_bits bits, rounded to the nearest step.
static inline uint32_t _quantize(int p_v, int p_bits) {
	int max = (1 << p_bits) - 1;
	// Adding 127 rounds: 130 to 5 bits gives (4030 + 127) / 255 = 16, where plain division gives
	// 15.
	return (uint32_t)((p_v * max + 127) / 255);
}

// Low byte first, the order in which decompress_pvrtc assembles its words.
static void _put32(uint8_t *p_dst, uint32_t p_v) {
	p_dst[0] = p_v & 255;
	p_dst[1] = (p_v >> 8) & 255;
	p_dst[2] = (p_v >> 16) & 255;
	p_dst[3] = p_v >> 24;
}

bool pvrtc_encode_rgba_4bpp(uint8_t *p_out, const PVRTCBitmap &p_bitmap) {
	const int side = p_bitmap.get_width();
	CHECK_COND_V(!p_out || !p_bitmap.pixels(), false);
	CHECK_COND_V(side != p_bitmap.get_height(), false);
	CHECK_COND_V(side < 8 || (side & (side - 1)), false);

	const int blocks = side / 4;
	const int bytes = side * side / 2;
	const uint8_t *px = p_bitmap.pixels();

	// Colour words, with the modulation words all 0 for now.
	memset(p_out, 0, bytes);
	for (int by = 0; by < blocks; by++) {
		for (int bx = 0; bx < blocks; bx++) {
			int lo[4] = { 255, 255, 255, 255 };
			int hi[4] = { 0, 0, 0, 0 };
			for (int y = 0; y < 4; y++) {
				for (int x = 0; x < 4; x++) {
					const uint8_t *p = px + ((size_t)(by * 4 + y) * side + bx * 4 + x) * 4;
					// B, G, R, A in the bitmap; R, G, B, A here.
					int c[4] = { p[2], p[1], p[0], p[3] };
					for (int k = 0; k < 4; k++) {
						lo[k] = MIN(lo[k], c[k]);
						hi[k] = MAX(hi[k], c[k]);
					}
				}
			}
			uint32_t a, b;
			if (lo[3] >= 248) {
				// Bit 0 of a is the mode flag and stays 0, which selects the weights 0, 3, 5, 8 in
				// the decoder. That is why A's blue is one bit shorter and shifted up.
				a = 0x8000 | (_quantize(lo[0], 5) << 10) | (_quantize(lo[1], 5) << 5) | (_quantize(lo[2], 4) << 1);
				b = 0x8000 | (_quantize(hi[0], 5) << 10) | (_quantize(hi[1], 5) << 5) | _quantize(hi[2], 5);
			} else {
				a = (_quantize(lo[3], 3) << 12) | (_quantize(lo[0], 4) << 8) | (_quantize(lo[1], 4) << 4) | (_quantize(lo[2], 3) << 1);
				b = (_quantize(hi[3], 3) << 12) | (_quantize(hi[0], 4) << 8) | (_quantize(hi[1], 4) << 4) | _quantize(hi[2], 4);
			}
			uint32_t index = twiddle_uv(blocks, blocks, by, bx);
			_put32(p_out + index * 8 + 4, a | (b << 16));
		}
	}

	// The blended signals: modulation 0 everywhere gives A, 3 gives B.
	size_t pixels_bytes = (size_t)side * side * 4;
	uint8_t *signal_a = (uint8_t *)memalloc(pixels_bytes);
	uint8_t *signal_b = (uint8_t *)memalloc(pixels_bytes);
	if (!signal_a || !signal_b) {
		if (signal_a) {
			memfree(signal_a);
		}
		if (signal_b) {
			memfree(signal_b);
		}
		FAIL_NOW_V(false);
	}
	decompress_pvrtc(p_out, bytes, false, side, side, signal_a);
	// Overwrites just the first word of each block; the colour word at offset 4 is kept.
	for (int i = 0; i < blocks * blocks; i++) {
		_put32(p_out + i * 8, 0xFFFFFFFF);
	}
	decompress_pvrtc(p_out, bytes, false, side, side, signal_b);

	static const int weights[4] = { 0, 3, 5, 8 };
	for (int by = 0; by < blocks; by++) {
		for (int bx = 0; bx < blocks; bx++) {
			uint32_t mod = 0;
			for (int y = 0; y < 4; y++) {
				for (int x = 0; x < 4; x++) {
					size_t at = ((size_t)(by * 4 + y) * side + bx * 4 + x) * 4;
					const uint8_t *p = px + at;
					int c[4] = { p[2], p[1], p[0], p[3] };
					int best = 0;
					int64_t best_err = INT64_MAX;
					for (int m = 0; m < 4; m++) {
						int64_t err = 0;
						for (int k = 0; k < 4; k++) {
							int sa = signal_a[at + k];
							// Same arithmetic as the decoder: signals 100 and 180 with weight 3
							// give (800 + 240) >> 3 = 130.
							int v = (sa * 8 + weights[m] * (signal_b[at + k] - sa)) >> 3;
							err += (int64_t)(v - c[k]) * (v - c[k]);
						}
						// Ties keep the lower index.
						if (err < best_err) {
							best_err = err;
							best = m;
						}
					}
					mod |= (uint32_t)best << (2 * (y * 4 + x));
				}
			}
			_put32(p_out + twiddle_uv(blocks, blocks, by, bx) * 8, mod);
		}
	}
	memfree(signal_a);
	memfree(signal_b);
	return true;
}
