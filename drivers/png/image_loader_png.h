#pragma once

// PNG decoding over libpng, shared by files (the image loader registry) and
// streams held in memory (the Image hook that the PNG-bytes constructor and
// the lossless unpacker use).
//
// Decoding table: colour type 0 -> FORMAT_GRAYSCALE, 2 -> FORMAT_RGB, 3 ->
// FORMAT_INDEXED (FORMAT_INDEXED_ALPHA with a transparency chunk) followed
// by a 768- or 1024-byte palette, 4 -> FORMAT_GRAYSCALE_ALPHA, 6 ->
// FORMAT_RGBA. Every channel arrives as 8 bits: 16-bit channels are reduced,
// 1, 2 and 4-bit samples arrive one per byte without rescaling.
//
// libpng reports failures by longjmp. Every setjmp sits in a plain helper
// frame that holds no object with a destructor, so a jump never skips one;
// the buffers it writes belong to the caller's frame.

#include "core/io/image_loader.h"

#include <png.h>

class ImageLoaderPNG : public ImageFormatLoader {
public:
	// Decodes the file from its current position, then closes it.
	Error load_image(Image *p_image, FileAccess *p_file) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;

	// The decoder: p_source is handed to p_read_func through
	// png_get_io_ptr, which holds p_source_size bytes (negative: unknown).
	// On failure *p_image is left as it was.
	static Error _load_image(void *p_source, png_rw_ptr p_read_func, int64_t p_source_size, Image *p_image);
	// File read callback; a short read is a library error.
	static void _read_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length);
	// Decodes a PNG stream held in memory; p_size < 0 means no bound.
	static Error load_image_from_buffer(Image *p_image, const uint8_t *p_png, int p_size);
	// Installed as Image::_png_mem_loader_func: the empty image on failure.
	static Image _load_mem_png(const uint8_t *p_png, int p_size);

	// Installed as Image::lossless_packer / lossless_unpacker: "PNG " and a
	// PNG stream of the top level.
	static DVector<uint8_t> _lossless_pack_png(const Image &p_image);
	static Image _lossless_unpack_png(const DVector<uint8_t> &p_data);

	// Installs the PNG-bytes and lossless packing hooks of Image.
	ImageLoaderPNG();
};
