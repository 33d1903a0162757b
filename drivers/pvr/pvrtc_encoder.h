#pragma once

// A PVRTC 4 bits-a-pixel encoder for square pictures whose side is a power
// of two (at least 8).
//
// Each 4 x 4 block gets the darkest and brightest values of its pixels, per
// channel, as colours A and B (opaque 5:5:4 / 5:5:5 when the block has no
// alpha below 248, else translucent 3-bit alpha with 4:4:3 / 4:4:4). Since
// every pixel blends the colours of four blocks, the modulation is chosen
// afterwards against the blended signals the decoder itself produces: one
// decode with every modulation at 0 gives signal A for every pixel, one with
// every modulation at 3 gives signal B, and each pixel takes the weight
// (0, 3/8, 5/8 or 1) whose result lies closest to its own colour.

#include "core/typedefs.h"

#include <cstdint>

// The encoder's input: width x height pixels in B, G, R, A byte order,
// row by row. Owns its pixel buffer.
class PVRTCBitmap {
	int width;
	int height;
	uint8_t *data;

public:
	int get_width() const { return width; }
	int get_height() const { return height; }
	uint8_t *pixels() { return data; }
	const uint8_t *pixels() const { return data; }

	PVRTCBitmap(int p_width, int p_height);
	~PVRTCBitmap();
	PVRTCBitmap(const PVRTCBitmap &) = delete;
	PVRTCBitmap &operator=(const PVRTCBitmap &) = delete;
};

// Writes width x height / 2 bytes of PVRTC 4-bit blocks, in twiddled block
// order, at p_out. Refuses (reports, writes nothing) a bitmap that is not
// square with a power-of-two side of at least 8.
bool pvrtc_encode_rgba_4bpp(uint8_t *p_out, const PVRTCBitmap &p_bitmap);
