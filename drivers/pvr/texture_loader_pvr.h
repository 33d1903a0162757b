#pragma once

// PVR texture files ("pvr", the version 2 header of 52 bytes with the
// identifier "PVR!") and the software PVRTC decoder.
//
// Header, 13 little-endian 32-bit words: header size (52), height, width,
// mipmap count (levels below the top one), flags (bits 0-7 pixel type,
// 0x8000 alpha for the PVRTC types, 0x10000 vertically flipped), data size,
// bits per pixel, red, green, blue and alpha masks, identifier "PVR!",
// surface count. The surface data follows as stored.
//
// PVRTC data: 8-byte blocks, a modulation word then a colour word (bit 0
// the modulation mode, bits 1-15 colour A, bits 16-31 colour B, the top bit
// of each set for an opaque colour). A block covers 4 x 4 pixels at 4 bits
// a pixel and 8 x 4 at 2 bits; blocks are stored in twiddled (Morton)
// order. Each pixel blends the colours of the four blocks around it, so
// the decoder works on a 2 x 2 neighbourhood, which wraps at the picture's
// edges as the format defines.
//
// As a resource loader it hands the image back as an ImageTexture, made
// through the hook the scene layer installs (core/io/texture_hooks.h): the
// default flags when the file has mipmaps, else repeat and filter only.

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/list.h"
#include "core/os/file_access.h"

class ResourceFormatPVR : public ResourceFormatLoader {
public:
	// The image of load_image as an ImageTexture; null on failure, with
	// r_error as load_image sets it (ERR_UNAVAILABLE while no scene layer
	// has installed the texture hook).
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	// r_error: ERR_CANT_OPEN while the file cannot be opened, then
	// ERR_FILE_CORRUPT for every other failure, OK on success. A failure
	// returns the empty image; the file is closed on every way out.
	Image load_image(const String &p_path, Error *r_error = nullptr) const;
	// The reading itself, from the start of an open file (left open).
	static Image load_from_file(FileAccess *p_file, Error *r_error);

	void get_recognized_extensions(List<String> *p_extensions) const override;
	// Texture and the classes derived from it.
	bool handles_type(const String &p_type) const override;
	// "Texture" for a path whose extension is pvr in any case.
	String get_resource_type(const String &p_path) const override;

	// Installs the PVRTC decompression hook and both PVRTC compression
	// hooks (2-bit requests also give 4-bit data).
	ResourceFormatPVR();
};

// Block index of grid position (p_y, p_x) in a grid of p_height x p_width
// blocks, both powers of two: the low bits interleave y and x (y first),
// the rest of the longer side's coordinate goes above. Reports and answers
// 0 outside the grid or for a side that is not a power of two.
uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x);

// Decodes the top level of PVRTC data (p_size bytes; blocks past it read as
// zero) into p_width x p_height RGBA pixels at p_out.
void decompress_pvrtc(const uint8_t *p_blocks, int p_size, bool p_two_bit, int p_width, int p_height, uint8_t *p_out);

// The Image hooks.
void _pvrtc_decompress(Image *p_img);
void _compress_pvrtc4(Image *p_img);
