#pragma once

// JPEG files ("jpg", "jpeg") through the platform's baseline JPEG decoder,
// always into FORMAT_RGB (rows top to bottom, 3 bytes a pixel, no mipmaps).
//
// The decoder reports fatal errors through a handler that jumps back to a
// recovery point in a plain helper frame instead of ending the process.
// Its memory comes from its own allocator: it takes no allocation hooks.
// Progressive and lossless streams are refused; baseline and extended
// sequential ones are read. A stream the decoder only gets through with
// warnings (cut short, damaged entropy data) is refused too, rather than
// handed on with made-up pixels.

#include "core/io/image_loader.h"

class ImageLoaderJPG : public ImageFormatLoader {
public:
	// Reads the whole file, closes it, then decodes.
	Error load_image(Image *p_image, FileAccess *p_file) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;

	// Decodes a JPEG stream held in memory into *p_image (unchanged on
	// failure): ERR_FILE_CORRUPT for a refused header, sides beyond the
	// Image limits or a failed decode.
	static Error load_image_from_buffer(Image *p_image, const uint8_t *p_data, int p_size);
};
