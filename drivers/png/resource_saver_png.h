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
// As a resource saver it writes an ImageTexture's image and, next to it, a
// side file "<path>.flags" of "key=value" lines for the sampling flags that
// differ from the project settings "image_loader/filter", "gen_mipmaps" and
// "repeat", and for the flags anisotropic, tolinear and mirroredrepeat when
// set, in that order; the image loader reads it back. A side file left
// from an earlier save is emptied when nothing differs. The texture is
// read through the hook the scene layer installs (core/io/texture_hooks.h).

#include "core/image.h"
#include "core/io/resource_saver.h"

#include <png.h>

class ResourceSaverPNG : public ResourceFormatSaver {
public:
	// ERR_INVALID_PARAMETER for anything but a non-empty ImageTexture, else
	// what save_image returns; no side file is written after a failure, and
	// a side file that cannot be opened fails nothing. p_flags is not used.
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	// ImageTexture and the classes derived from it.
	bool recognize(const RES &p_resource) const override;
	// "png" for any Texture (recognize, asked first, narrows it).
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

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
