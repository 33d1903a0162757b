// The image data model: the format table and the size rule that every size
// and mipmap computation goes through, the level layout, and the per-format
// pixel decoding and encoding that everything else is built on.
//
// Index of this file:
// [SECTION] Format table, size rule, level layout, creation
// [SECTION] Pixel decoding and encoding
// [SECTION] Pixel access and editing (image_edit.cpp)
// [SECTION] Conversion, resizing, mipmaps (image_resize.cpp)
// [SECTION] Compression hooks, BC decoding, XPM (image_compress.cpp)
#include "core/image.h"

#include "core/error_macros.h"
#include "core/io/image_loader.h"
#include "core/ustring.h"

#include <cstring>

Image (*Image::_png_mem_loader_func)(const uint8_t *, int) = nullptr;
Error (*Image::save_png_func)(const String &, Image &) = nullptr;
DVector<uint8_t> (*Image::lossless_packer)(const Image &) = nullptr;
Image (*Image::lossless_unpacker)(const DVector<uint8_t> &) = nullptr;
DVector<uint8_t> (*Image::lossy_packer)(const Image &, float) = nullptr;
Image (*Image::lossy_unpacker)(const DVector<uint8_t> &) = nullptr;
void (*Image::_image_compress_bc_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc2_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc4_func)(Image *) = nullptr;
void (*Image::_image_compress_etc_func)(Image *) = nullptr;
void (*Image::_image_decompress_pvrtc)(Image *) = nullptr;
void (*Image::_image_decompress_etc)(Image *) = nullptr;

struct _ImageFormatInfo {
	int pixel_size;
	int rshift;
	int min_w;
	int min_h;
	int palette;
};

static const _ImageFormatInfo _format_info[Image::FORMAT_MAX] = {
	{ 1, 0, 1, 1, 0 },    // GRAYSCALE
	{ 1, 0, 1, 1, 0 },    // INTENSITY
	{ 2, 0, 1, 1, 0 },    // GRAYSCALE_ALPHA
	{ 3, 0, 1, 1, 0 },    // RGB
	{ 4, 0, 1, 1, 0 },    // RGBA
	{ 1, 0, 1, 1, 768 },  // INDEXED
	{ 1, 0, 1, 1, 1024 }, // INDEXED_ALPHA
	{ 2, 0, 1, 1, 0 },    // YUV_422
	{ 3, 0, 1, 1, 0 },    // YUV_444
	{ 1, 1, 4, 4, 0 },    // BC1
	{ 1, 0, 4, 4, 0 },    // BC2
	{ 1, 0, 4, 4, 0 },    // BC3
	{ 1, 1, 4, 4, 0 },    // BC4
	{ 1, 0, 4, 4, 0 },    // BC5
	{ 1, 2, 16, 8, 0 },   // PVRTC2
	{ 1, 2, 16, 8, 0 },   // PVRTC2_ALPHA
	{ 1, 1, 8, 8, 0 },    // PVRTC4
	{ 1, 1, 8, 8, 0 },    // PVRTC4_ALPHA
	{ 1, 1, 4, 4, 0 },    // ETC
	{ 1, 1, 8, 8, 0 },    // ATC
	{ 1, 0, 8, 8, 0 },    // ATC_ALPHA_EXPLICIT
	{ 1, 0, 8, 8, 0 },    // ATC_ALPHA_INTERPOLATED
	{ 1, 0, 1, 1, 0 },    // CUSTOM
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
	// clang-format off
	CHECK_INDEX(p_width-1, MAX_WIDTH);
	CHECK_INDEX(p_height-1, MAX_HEIGHT);
	// clang-format on
	CHECK_INDEX((int)p_format, (int)FORMAT_MAX);
	// A count past the full chain would only repeat the smallest level; no
	// image is built that way, and a count read from a file must not drive
	// later level walks.
	CHECK_INDEX(p_mipmaps, get_image_required_mipmaps(p_width, p_height, p_format) + 1);
	if (p_format < FORMAT_CUSTOM) {
		int mm;
		int size = _get_dst_image_size(p_width, p_height, p_format, mm, p_mipmaps);
		// Read before the explanation: the array's own checks would drop it.
		int data_size = p_data.size();
		if (data_size != size) {
			EXPLAIN("Expected data size of " + itos(size) + " in Image::create()");
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_data.size()!=size ' is true.");
			return;
		}
	}
	height = p_height;
	width = p_width;
	format = p_format;
	data = p_data;
	mipmaps = p_mipmaps;
}

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	// The sides are checked although callers inside the engine never pass
	// bad ones: a zero or huge side here would size a buffer from nonsense.
	// clang-format off
	CHECK_INDEX(p_width-1, MAX_WIDTH);
	CHECK_INDEX(p_height-1, MAX_HEIGHT);
	// clang-format on
	CHECK_INDEX((int)p_format, (int)FORMAT_MAX);
	int mm = 0;
	int size = _get_dst_image_size(p_width, p_height, p_format, mm, p_use_mipmaps ? -1 : 0);
	DVector<uint8_t> d;
	CHECK_COND(d.resize(size) != OK);
	if (size) {
		DVector<uint8_t>::Write w = d.write();
		memset(w.ptr(), 0, size);
	}
	data = d;
	width = p_width;
	height = p_height;
	mipmaps = p_use_mipmaps ? mm : 0;
	format = p_format;
}

void Image::_get_mipmap_offset_and_size(int p_level, int &r_offset, int &r_size, int &r_width, int &r_height) const {
	int w = width;
	int h = height;
	if (p_level < 0 || (int)format < 0 || format >= FORMAT_MAX) {
		r_offset = 0;
		r_size = 0;
		r_width = w;
		r_height = h;
		return;
	}
	const _ImageFormatInfo &fi = _format_info[format];
	int64_t ofs = 0;
	for (int i = 0; i < p_level; i++) {
		ofs += ((int64_t)w * h * fi.pixel_size) >> fi.rshift;
		if (ofs > INT32_MAX) {
			break;
		}
		w = MAX(fi.min_w, w >> 1);
		h = MAX(fi.min_h, h >> 1);
	}
	r_offset = ofs > INT32_MAX ? INT32_MAX : (int)ofs;
	r_size = (int)(((int64_t)w * h * fi.pixel_size) >> fi.rshift);
	r_width = w;
	r_height = h;
}

int Image::get_mipmap_offset(int p_mipmap) const {
	CHECK_INDEX_V(p_mipmap, mipmaps + 1, -1);
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(p_mipmap, ofs, size, w, h);
	return ofs;
}

void Image::get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const {
	int w, h;
	_get_mipmap_offset_and_size(p_mipmap, r_offset, r_size, w, h);
}

void Image::get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_offset, int &r_size, int &r_w, int &r_h) const {
	_get_mipmap_offset_and_size(p_mipmap, r_offset, r_size, r_w, r_h);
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

// [SECTION] Pixel decoding and encoding

static inline uint8_t _clamp_byte(int p_v) {
	return p_v < 0 ? 0 : (p_v > 255 ? 255 : p_v);
}

static Image::BColor _yuv_to_rgb(int p_y, int p_u, int p_v) {
	double c = p_y - 16;
	double d = p_u - 128;
	double e = p_v - 128;
	// Truncation toward zero, then clamping; the values stay far inside int.
	int r = (int)(1.164 * c + 1.596 * e);
	int g = (int)(1.164 * c - 0.813 * e - 0.391 * d);
	int b = (int)(1.164 * c + 2.018 * d);
	return Image::BColor(_clamp_byte(r), _clamp_byte(g), _clamp_byte(b), 255);
}

const uint8_t *Image::_palette_of(Format p_format, const uint8_t *p_array, int p_size) {
	int pal = get_format_pallete_size(p_format);
	if (!pal || !p_array || p_size < pal) {
		return nullptr;
	}
	return p_array + p_size - pal;
}

Image::BColor Image::_get_pixelw(int p_x, int p_y, int p_width, const uint8_t *p_data, const uint8_t *p_palette) const {
	int i = p_y * p_width + p_x;
	switch (format) {
		case FORMAT_GRAYSCALE: {
			uint8_t v = p_data[i];
			return BColor(v, v, v, 255);
		}
		case FORMAT_INTENSITY:
			return BColor(255, 255, 255, p_data[i]);
		case FORMAT_GRAYSCALE_ALPHA: {
			uint8_t v = p_data[i * 2];
			return BColor(v, v, v, p_data[i * 2 + 1]);
		}
		case FORMAT_RGB:
			return BColor(p_data[i * 3], p_data[i * 3 + 1], p_data[i * 3 + 2], 255);
		case FORMAT_RGBA:
			return BColor(p_data[i * 4], p_data[i * 4 + 1], p_data[i * 4 + 2], p_data[i * 4 + 3]);
		case FORMAT_INDEXED: {
			const uint8_t *pal = p_palette;
			if (!pal) {
				return BColor(0, 0, 0, 255);
			}
			int idx = p_data[i];
			return BColor(pal[idx * 3], pal[idx * 3 + 1], pal[idx * 3 + 2], 255);
		}
		case FORMAT_INDEXED_ALPHA: {
			const uint8_t *pal = p_palette;
			if (!pal) {
				return BColor(0, 0, 0, 255);
			}
			int idx = p_data[i];
			return BColor(pal[idx * 4], pal[idx * 4 + 1], pal[idx * 4 + 2], pal[idx * 4 + 3]);
		}
		case FORMAT_YUV_422: {
			int y, u, v;
			if (p_x & 1) {
				y = p_data[i * 2];
				u = p_data[i * 2 - 1];
				v = p_data[i * 2 + 1];
			} else {
				y = p_data[i * 2];
				u = p_data[i * 2 + 1];
				// The last pixel of an odd width has no partner to carry V:
				// it reads as neutral rather than from past the row.
				v = p_x + 1 < p_width ? p_data[i * 2 + 3] : 128;
			}
			return _yuv_to_rgb(y, u, v);
		}
		case FORMAT_YUV_444:
			return _yuv_to_rgb(p_data[i * 3], p_data[i * 3 + 1], p_data[i * 3 + 2]);
		default:
			return BColor(0, 0, 0, 0);
	}
}

void Image::_put_pixelw(int p_x, int p_y, int p_width, const BColor &p_color, uint8_t *p_data) {
	int i = p_y * p_width + p_x;
	switch (format) {
		case FORMAT_GRAYSCALE:
			p_data[i] = (p_color.r + p_color.g + p_color.b) / 3;
			break;
		case FORMAT_INTENSITY:
			p_data[i] = p_color.a;
			break;
		case FORMAT_GRAYSCALE_ALPHA:
			p_data[i * 2] = (p_color.r + p_color.g + p_color.b) / 3;
			p_data[i * 2 + 1] = p_color.a;
			break;
		case FORMAT_RGB:
			p_data[i * 3] = p_color.r;
			p_data[i * 3 + 1] = p_color.g;
			p_data[i * 3 + 2] = p_color.b;
			break;
		case FORMAT_RGBA:
			p_data[i * 4] = p_color.r;
			p_data[i * 4 + 1] = p_color.g;
			p_data[i * 4 + 2] = p_color.b;
			p_data[i * 4 + 3] = p_color.a;
			break;
		case FORMAT_INDEXED:
		case FORMAT_INDEXED_ALPHA:
			FAIL_NOW();
		default:
			break;
	}
}

Image::Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data) {
	create(p_width, p_height, p_mipmaps, p_format, p_data);
}

Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	create(p_width, p_height, p_use_mipmaps, p_format);
}

Image::Image(const uint8_t *p_png, int p_size) {
	if (_png_mem_loader_func) {
		*this = _png_mem_loader_func(p_png, p_size);
	}
}

Image::Image(const char **p_xpm) {
	create(p_xpm);
}

Error Image::load(const String &p_path) {
	return ImageLoader::load_image(p_path, this);
}

Error Image::save_png(const String &p_path) {
	if (!save_png_func) {
		return ERR_UNAVAILABLE;
	}
	return save_png_func(p_path, *this);
}
