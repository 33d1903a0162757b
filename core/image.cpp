// The image data model: the format table and the size rule that every size
// and mipmap computation goes through. Pixel access, conversion and the
// codecs live with the image subsystem proper.
#include "core/image.h"

#include "core/error_macros.h"
#include "core/io/image_loader.h"
#include "core/ustring.h"

Image (*Image::_png_mem_loader_func)(const uint8_t *, int) = nullptr;

struct _ImageFormatInfo {
	int pixel_size;
	int rshift;
	int min_w;
	int min_h;
	int palette;
};

static const _ImageFormatInfo _format_info[Image::FORMAT_MAX] = {
	{ 1, 0, 1, 1, 0 }, // GRAYSCALE
	{ 1, 0, 1, 1, 0 }, // INTENSITY
	{ 2, 0, 1, 1, 0 }, // GRAYSCALE_ALPHA
	{ 3, 0, 1, 1, 0 }, // RGB
	{ 4, 0, 1, 1, 0 }, // RGBA
	{ 1, 0, 1, 1, 768 }, // INDEXED
	{ 1, 0, 1, 1, 1024 }, // INDEXED_ALPHA
	{ 2, 0, 1, 1, 0 }, // YUV_422
	{ 3, 0, 1, 1, 0 }, // YUV_444
	{ 1, 1, 4, 4, 0 }, // BC1
	{ 1, 0, 4, 4, 0 }, // BC2
	{ 1, 0, 4, 4, 0 }, // BC3
	{ 1, 1, 4, 4, 0 }, // BC4
	{ 1, 0, 4, 4, 0 }, // BC5
	{ 1, 2, 16, 8, 0 }, // PVRTC2
	{ 1, 2, 16, 8, 0 }, // PVRTC2_ALPHA
	{ 1, 1, 8, 8, 0 }, // PVRTC4
	{ 1, 1, 8, 8, 0 }, // PVRTC4_ALPHA
	{ 1, 1, 4, 4, 0 }, // ETC
	{ 1, 1, 8, 8, 0 }, // ATC
	{ 1, 0, 8, 8, 0 }, // ATC_ALPHA_EXPLICIT
	{ 1, 0, 8, 8, 0 }, // ATC_ALPHA_INTERPOLATED
	{ 1, 0, 1, 1, 0 }, // CUSTOM
};

int Image::get_format_pixel_size(Format p_format) {
	if (p_format == FORMAT_CUSTOM) {
		EXPLAIN("pixel size requested for custom image format, and it's unknown obviously");
		FAIL_NOW_V(1);
	}
	if ((int)p_format < 0 || p_format >= FORMAT_MAX) {
		EXPLAIN("Cannot obtain pixel size from this format");
		FAIL_NOW_V(1);
	}
	return _format_info[p_format].pixel_size;
}

int Image::get_format_pixel_rshift(Format p_format) {
	if ((int)p_format < 0 || p_format >= FORMAT_MAX) {
		return 0;
	}
	return _format_info[p_format].rshift;
}

int Image::get_format_pallete_size(Format p_format) {
	if ((int)p_format < 0 || p_format >= FORMAT_MAX) {
		return 0;
	}
	return _format_info[p_format].palette;
}

// The size rule: base level plus p_mipmaps further levels (a negative count
// asks for the full chain down to the format's smallest level). Sizes are
// accumulated in 64 bits; callers keep sides within 1..16384.
int Image::_get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_mipmaps) {
	if ((int)p_format < 0 || p_format >= FORMAT_MAX) {
		r_mipmaps = 0;
		return 0;
	}
	const _ImageFormatInfo &fi = _format_info[p_format];
	int64_t size = fi.palette;
	int w = p_width;
	int h = p_height;
	size += ((int64_t)w * h * fi.pixel_size) >> fi.rshift;
	int count = 0;
	if (p_mipmaps >= 0) {
		for (int i = 0; i < p_mipmaps; i++) {
			if (w == fi.min_w && h == fi.min_h) {
				// Every further level is the smallest block again: add them
				// at once, so a count read from a file costs no loop.
				size += (int64_t)(p_mipmaps - i) * (((int64_t)w * h * fi.pixel_size) >> fi.rshift);
				break;
			}
			w = MAX(fi.min_w, w >> 1);
			h = MAX(fi.min_h, h >> 1);
			size += ((int64_t)w * h * fi.pixel_size) >> fi.rshift;
		}
		count = p_mipmaps;
	} else {
		while (!(w == fi.min_w && h == fi.min_h)) {
			w = MAX(fi.min_w, w >> 1);
			h = MAX(fi.min_h, h >> 1);
			size += ((int64_t)w * h * fi.pixel_size) >> fi.rshift;
			count++;
		}
	}
	r_mipmaps = count;
	return size > INT32_MAX ? INT32_MAX : (int)size;
}

int Image::get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps) {
	int mm;
	return _get_dst_image_size(p_width, p_height, p_format, mm, p_mipmaps);
}

int Image::get_image_required_mipmaps(int p_width, int p_height, Format p_format) {
	int mm;
	_get_dst_image_size(p_width, p_height, p_format, mm, -1);
	return mm;
}

void Image::create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	CHECK_INDEX(p_width - 1, MAX_WIDTH);
	CHECK_INDEX(p_height - 1, MAX_HEIGHT);
	CHECK_INDEX((int)p_format, (int)FORMAT_MAX);
	if (p_format < FORMAT_CUSTOM) {
		int mm;
		int size = _get_dst_image_size(p_width, p_height, p_format, mm, p_mipmaps < 0 ? 0 : p_mipmaps);
		if (p_data.size() != size) {
			EXPLAIN("Expected data size of " + itos(size) + " in Image::create()");
			CHECK_COND(p_data.size() != size);
		}
	}
	height = p_height;
	width = p_width;
	format = p_format;
	data = p_data;
	mipmaps = p_mipmaps;
}

bool Image::operator==(const Image &p_image) const {
	if (data.size() == 0 && p_image.data.size() == 0) {
		return true;
	}
	if (data.size() == 0 || p_image.data.size() == 0) {
		return false;
	}
	DVector<uint8_t>::Read r = data.read();
	DVector<uint8_t>::Read pr = p_image.data.read();
	return r.ptr() == pr.ptr();
}

Image::Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	create(p_width, p_height, p_mipmaps, p_format, p_data);
}

Image::Image(const uint8_t *p_png, int p_size) {
	if (_png_mem_loader_func) {
		*this = _png_mem_loader_func(p_png, p_size);
	}
}

Error Image::load(const String &p_path) {
	return ImageLoader::load_image(p_path, this);
}
