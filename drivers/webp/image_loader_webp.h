#pragma once

// WebP files ("webp") through libwebp, into FORMAT_RGB or, for streams with
// alpha, FORMAT_RGBA (no mipmaps). The loader also installs the lossy
// packing hooks of Image: "WEBP" followed by a stream of libwebp's simple
// lossy encoder.

#include "core/io/image_loader.h"

class ImageLoaderWEBP : public ImageFormatLoader {
public:
	Error load_image(Image *p_image, FileAccess *p_file) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;

	// Decodes a WebP stream held in memory into *p_image (unchanged on
	// failure). p_print_features prints the width, height and alpha lines
	// the file loader shows.
	static Error load_image_from_buffer(Image *p_image, const uint8_t *p_data, int p_size, bool p_print_features = false);

	// Installed as Image::lossy_packer / lossy_unpacker. The quality is
	// nominally 0..1; libwebp gets it times 100, clamped to 0..100 (NaN
	// gives 0). A picture wider or taller than libwebp's limit is packed
	// losslessly instead ("PNG " and a PNG stream), which the unpacker also
	// takes.
	static DVector<uint8_t> _webp_lossy_pack(const Image &p_image, float p_quality);
	static Image _webp_lossy_unpack(const DVector<uint8_t> &p_data);

	ImageLoaderWEBP();
};
