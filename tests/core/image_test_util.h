#pragma once

// Small builders shared by the Image tests: an image from literal bytes and
// the bytes of an image back.

#include "core/image.h"

#include <cstring>
#include <vector>

inline DVector<uint8_t> image_bytes_dv(const std::vector<uint8_t> &p_bytes) {
	DVector<uint8_t> d;
	d.resize((int)p_bytes.size());
	if (!p_bytes.empty()) {
		DVector<uint8_t>::Write w = d.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	return d;
}

inline Image make_image(int p_w, int p_h, Image::Format p_format, const std::vector<uint8_t> &p_bytes, int p_mipmaps = 0) {
	return Image(p_w, p_h, p_mipmaps, p_format, image_bytes_dv(p_bytes));
}

inline std::vector<uint8_t> image_bytes(const Image &p_image) {
	DVector<uint8_t> d = p_image.get_data();
	DVector<uint8_t>::Read r = d.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + d.size());
}

// Base level only.
inline std::vector<uint8_t> base_bytes(const Image &p_image) {
	std::vector<uint8_t> all = image_bytes(p_image);
	all.resize(Image::get_image_data_size(p_image.get_width(), p_image.get_height(), p_image.get_format(), 0) -
	           Image::get_format_pallete_size(p_image.get_format()));
	return all;
}
