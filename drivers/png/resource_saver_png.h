#pragma once

// PNG writing over libpng: Image::save_png (through the save_png_func hook)
// and the lossless packer share one encoder.
//
// Encoding table: FORMAT_GRAYSCALE -> colour type 0, FORMAT_GRAYSCALE_ALPHA
// -> 4, FORMAT_RGB -> 2, FORMAT_RGBA -> 6; FORMAT_INTENSITY and the indexed
// formats are converted first, to FORMAT_RGBA when detect_alpha reports
// alpha, else to FORMAT_RGB; later formats are decompressed first and
// refused when they stay compressed. 8 bits a channel, no interlacing, the
// library's default compression; only the top level is written.
//
// FIXME: the texture saver half (an image texture saved with its ".flags"
// side file) waits for the resource saver registry and ImageTexture.

#include "core/image.h"

#include <png.h>

class ResourceSaverPNG {
public:
	// Writes p_image to a new PNG file. Works on the caller's image in
	// place: the decompression and conversions stay visible to the caller.
	static Error save_image(const String &p_path, Image &p_image);

	// Encodes p_image (already decompressed; converted in place by the
	// table) through p_write_func with p_io as its I/O pointer.
	// ERR_INVALID_PARAMETER for a format that stays compressed,
	// ERR_CANT_CREATE when the library state cannot be made, ERR_CANT_OPEN
	// for a library error while writing.
	static Error _encode(Image &p_image, void *p_io, png_rw_ptr p_write_func);

	// Installs Image::save_png_func.
	ResourceSaverPNG();
};
