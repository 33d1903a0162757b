// Image conversion, resizing and mipmaps: operations that rebuild the whole
// picture. convert and resize fill a fresh image and swap it in, so the
// source stays readable during the pass; the mipmap chain is built in place,
// each level from the one before it in the same array.
//
// The scalers work on raw bytes, one template instance per channel count
// (1 to 4: every editable format's pixel size), and treat all channels
// alike, so an alpha or intensity channel is filtered like a colour.

#include "core/image.h"

#include "core/error_macros.h"

#include <cmath>
#include <cstring>

// The editable formats decoded and encoded inline, one loop per pair of
// formats: the same rules as the per-pixel decoding and encoding, without a
// switch per pixel.
template <int F>
static inline Image::BColor _decode_editable(const uint8_t *p) {
	switch (F) {
		case Image::FORMAT_GRAYSCALE:
			return Image::BColor(p[0], p[0], p[0], 255);
		case Image::FORMAT_INTENSITY:
			return Image::BColor(255, 255, 255, p[0]);
		case Image::FORMAT_GRAYSCALE_ALPHA:
			return Image::BColor(p[0], p[0], p[0], p[1]);
		case Image::FORMAT_RGB:
			return Image::BColor(p[0], p[1], p[2], 255);
		default:
			return Image::BColor(p[0], p[1], p[2], p[3]);
	}
}

template <int F>
static inline void _encode_editable(uint8_t *p, const Image::BColor &c) {
	switch (F) {
		case Image::FORMAT_GRAYSCALE:
			p[0] = (c.r + c.g + c.b) / 3;
			break;
		case Image::FORMAT_INTENSITY:
			p[0] = c.a;
			break;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			p[0] = (c.r + c.g + c.b) / 3;
			p[1] = c.a;
			break;
		case Image::FORMAT_RGB:
			p[0] = c.r, p[1] = c.g, p[2] = c.b;
			break;
		default:
			p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
			break;
	}
}

static const int _editable_size[5] = { 1, 1, 2, 3, 4 };

template <int S, int D>
static void _convert_editable(const uint8_t *p_src, uint8_t *p_dst, int p_pixels) {
	for (int i = 0; i < p_pixels; i++) {
		_encode_editable<D>(p_dst + i * _editable_size[D], _decode_editable<S>(p_src + i * _editable_size[S]));
	}
}

typedef void (*_ConvertFunc)(const uint8_t *, uint8_t *, int);

#define _CONVERT_ROW(m_s) \
	{ _convert_editable<m_s, 0>, _convert_editable<m_s, 1>, _convert_editable<m_s, 2>, _convert_editable<m_s, 3>, _convert_editable<m_s, 4> }
static const _ConvertFunc _convert_funcs[5][5] = { _CONVERT_ROW(0), _CONVERT_ROW(1), _CONVERT_ROW(2), _CONVERT_ROW(3), _CONVERT_ROW(4) };
#undef _CONVERT_ROW

void Image::convert(Format p_new_format) {
	if (empty() || p_new_format == format) {
		return;
	}
	if (format > FORMAT_YUV_444 || p_new_format > FORMAT_YUV_444 || (int)p_new_format < 0) {
		EXPLAIN("Cannot convert to <-> from compressed/custom image formats (for now).");
		FAIL_NOW();
	}
	if (p_new_format == FORMAT_INDEXED || p_new_format == FORMAT_INDEXED_ALPHA) {
		// No palette quantisation exists.
		return;
	}
	int len = data.size();
	CHECK_COND(len < get_image_data_size(width, height, format, 0));

	Image dst(width, height, false, p_new_format);
	CHECK_COND(dst.empty());
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		const uint8_t *pal = _palette_of(format, r.ptr(), len);
		if (format < FORMAT_INDEXED && p_new_format < FORMAT_INDEXED) {
			_convert_funcs[format][p_new_format](r.ptr(), w.ptr(), width * height);
		} else if (format == FORMAT_INDEXED_ALPHA && p_new_format == FORMAT_RGBA) {
			for (int i = 0; i < width * height; i++) {
				memcpy(w.ptr() + i * 4, pal + r[i] * 4, 4);
			}
		} else {
			for (int y = 0; y < height; y++) {
				for (int x = 0; x < width; x++) {
					dst._put_pixelw(x, y, width, _get_pixelw(x, y, width, r.ptr(), pal), w.ptr());
				}
			}
		}
	}
	bool gen_mipmaps = mipmaps > 0;
	*this = dst;
	if (gen_mipmaps) {
		generate_mipmaps();
	}
}

Image Image::converted(int p_new_format) const {
	CHECK_INDEX_V(p_new_format, FORMAT_MAX, Image());
	Image img = *this;
	img.convert((Format)p_new_format);
	return img;
}

// Fixed point with 8 fractional bits. Positions are products of a side and
// a side times 256: in 64 bits they cannot wrap for any pair of sides.
template <int CC>
static void _scale_bilinear(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	for (uint32_t i = 0; i < p_dst_height; i++) {
		uint64_t up = (uint64_t)i * p_src_height * 256 / p_dst_height;
		uint32_t y_above = (uint32_t)(up >> 8);
		int fy = (int)(up & 255);
		uint32_t y_below = (uint32_t)MIN((uint64_t)(i + 1) * p_src_height / p_dst_height, (uint64_t)p_src_height - 1);
		const uint8_t *row_a = p_src + (size_t)y_above * p_src_width * CC;
		const uint8_t *row_b = p_src + (size_t)y_below * p_src_width * CC;
		uint8_t *out = p_dst + (size_t)i * p_dst_width * CC;
		for (uint32_t j = 0; j < p_dst_width; j++) {
			uint64_t left = (uint64_t)j * p_src_width * 256 / p_dst_width;
			uint32_t x_left = (uint32_t)(left >> 8);
			int fx = (int)(left & 255);
			uint32_t x_right = (uint32_t)MIN((uint64_t)(j + 1) * p_src_width / p_dst_width, (uint64_t)p_src_width - 1);
			for (int c = 0; c < CC; c++) {
				int a = row_a[x_left * CC + c];
				int b = row_a[x_right * CC + c];
				int cc = row_b[x_left * CC + c];
				int d = row_b[x_right * CC + c];
				int top = 256 * a + (b - a) * fx;
				int bottom = 256 * cc + (d - cc) * fx;
				// Arithmetic shift: the floor of a negative difference.
				int value = top + (((bottom - top) * fy) >> 8);
				out[j * CC + c] = (uint8_t)(value >> 8);
			}
		}
	}
}

template <int CC>
static void _scale_nearest(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	for (uint32_t i = 0; i < p_dst_height; i++) {
		uint32_t sy = (uint32_t)((uint64_t)i * p_src_height / p_dst_height);
		for (uint32_t j = 0; j < p_dst_width; j++) {
			uint32_t sx = (uint32_t)((uint64_t)j * p_src_width / p_dst_width);
			memcpy(p_dst + ((size_t)i * p_dst_width + j) * CC, p_src + ((size_t)sy * p_src_width + sx) * CC, CC);
		}
	}
}

static double _cubic_kernel(double p_t) {
	double t = std::fabs(p_t);
	if (t <= 1) {
		return 1.5 * t * t * t - 2.5 * t * t + 1;
	}
	if (t < 2) {
		return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
	}
	return 0;
}

template <int CC>
static void _scale_cubic(const uint8_t *p_src, uint8_t *p_dst, int p_src_width, int p_src_height, int p_dst_width, int p_dst_height) {
	double xfac = (double)p_src_width / p_dst_width;
	double yfac = (double)p_src_height / p_dst_height;
	for (int y = 0; y < p_dst_height; y++) {
		// Floor, not truncation: at the first row oy is -0.5, and truncating
		// would shift the kernel half a pixel so its weights no longer sum
		// to one (a uniform picture would come out brighter there).
		double oy = y * yfac - 0.5;
		int oy1 = (int)std::floor(oy);
		double dy = oy - oy1;
		for (int x = 0; x < p_dst_width; x++) {
			double ox = x * xfac - 0.5;
			int ox1 = (int)std::floor(ox);
			double dx = ox - ox1;
			double sum[CC] = {};
			for (int n = -1; n < 3; n++) {
				double ky = _cubic_kernel(dy - n);
				int sy = CLAMP(oy1 + n, 0, p_src_height - 1);
				for (int m = -1; m < 3; m++) {
					double k = ky * _cubic_kernel(m - dx);
					int sx = CLAMP(ox1 + m, 0, p_src_width - 1);
					const uint8_t *p = p_src + ((size_t)sy * p_src_width + sx) * CC;
					for (int c = 0; c < CC; c++) {
						sum[c] += k * p[c];
					}
				}
			}
			uint8_t *out = p_dst + ((size_t)y * p_dst_width + x) * CC;
			for (int c = 0; c < CC; c++) {
				double v = sum[c];
				int iv = v > 0 ? (int)(v + 0.5) : (int)(v - 0.5);
				out[c] = (uint8_t)CLAMP(iv, 0, 255);
			}
		}
	}
}

// One dispatch per filter over the channel count.
#define _IMAGE_DISPATCH_CC(m_func, m_cc, ...) \
	switch (m_cc) {                           \
		case 1:                               \
			m_func<1>(__VA_ARGS__);           \
			break;                            \
		case 2:                               \
			m_func<2>(__VA_ARGS__);           \
			break;                            \
		case 3:                               \
			m_func<3>(__VA_ARGS__);           \
			break;                            \
		case 4:                               \
			m_func<4>(__VA_ARGS__);           \
			break;                            \
		default:                              \
			break;                            \
	}

void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot resize in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	CHECK_COND(p_width <= 0);
	CHECK_COND(p_height <= 0);
	CHECK_COND(p_width > MAX_WIDTH);
	CHECK_COND(p_height > MAX_HEIGHT);
	if (p_width == width && p_height == height) {
		return;
	}
	CHECK_COND(empty());
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));

	Image dst(p_width, p_height, false, format);
	CHECK_COND(dst.empty());
	int cc = get_format_pixel_size(format);
	{
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		switch (p_interpolation) {
			case INTERPOLATE_NEAREST:
				_IMAGE_DISPATCH_CC(_scale_nearest, cc, r.ptr(), w.ptr(), width, height, p_width, p_height);
				break;
			case INTERPOLATE_BILINEAR:
				_IMAGE_DISPATCH_CC(_scale_bilinear, cc, r.ptr(), w.ptr(), width, height, p_width, p_height);
				break;
			case INTERPOLATE_CUBIC:
				_IMAGE_DISPATCH_CC(_scale_cubic, cc, r.ptr(), w.ptr(), width, height, p_width, p_height);
				break;
			default:
				break;
		}
	}
	if (mipmaps > 0) {
		dst.generate_mipmaps();
	}
	*this = dst;
}

Image Image::resized(int p_width, int p_height, int p_interpolation) const {
	// The number comes from scripts: only the three kinds are interpolations.
	CHECK_COND_V(p_interpolation < INTERPOLATE_NEAREST || p_interpolation > INTERPOLATE_CUBIC, *this);
	Image img = *this;
	img.resize(p_width, p_height, (Interpolation)p_interpolation);
	return img;
}

void Image::resize_to_po2(bool p_square) {
	(void)p_square;
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot resize in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	int w = (int)next_power_of_2(width);
	int h = (int)next_power_of_2(height);
	if (w == width && h == height) {
		return;
	}
	resize(w, h, INTERPOLATE_BILINEAR);
}

// 2 x 2 box: each destination byte is the sum of its square >> 2. A source
// side of 1 pairs its one row or column with itself.
template <int CC>
static void _generate_po2_mipmap(const uint8_t *p_src, uint8_t *p_dst, int p_src_width, int p_src_height, int p_dst_width, int p_dst_height) {
	for (int i = 0; i < p_dst_height; i++) {
		const uint8_t *ra = p_src + (size_t)(i * 2) * p_src_width * CC;
		const uint8_t *rb = p_src + (size_t)MIN(i * 2 + 1, p_src_height - 1) * p_src_width * CC;
		for (int j = 0; j < p_dst_width; j++) {
			int xa = j * 2 * CC;
			int xb = MIN(j * 2 + 1, p_src_width - 1) * CC;
			for (int c = 0; c < CC; c++) {
				p_dst[((size_t)i * p_dst_width + j) * CC + c] = (uint8_t)((ra[xa + c] + ra[xb + c] + rb[xa + c] + rb[xb + c]) >> 2);
			}
		}
	}
}

Error Image::generate_mipmaps(int p_amount, bool p_keep_existing) {
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot generate mipmaps in indexed, compressed or custom image formats.");
		FAIL_NOW_V(ERR_UNAVAILABLE);
	}
	CHECK_COND_V(empty(), ERR_UNCONFIGURED);
	int from_mm = p_keep_existing ? mipmaps + 1 : 1;
	// A count past the full chain would only repeat the 1 x 1 level.
	int chain = get_image_required_mipmaps(width, height, format);
	int amount = (p_amount < 0 || p_amount > chain) ? chain : p_amount;
	int old_size = data.size();
	int size = _get_dst_image_size(width, height, format, mipmaps, amount);
	CHECK_COND_V(data.resize(size) != OK, ERR_OUT_OF_MEMORY);
	DVector<uint8_t>::Write w = data.write();
	CHECK_COND_V(!w.ptr(), ERR_OUT_OF_MEMORY);
	if (size > old_size) {
		memset(w.ptr() + old_size, 0, size - old_size);
	}
	bool po2 = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
	int cc = get_format_pixel_size(format);
	int prev_ofs = 0, prev_w = width, prev_h = height;
	for (int i = 1; i <= mipmaps; i++) {
		int ofs, lsize, lw, lh;
		_get_mipmap_offset_and_size(i, ofs, lsize, lw, lh);
		if (i >= from_mm) {
			if (po2) {
				_IMAGE_DISPATCH_CC(_generate_po2_mipmap, cc, w.ptr() + prev_ofs, w.ptr() + ofs, prev_w, prev_h, lw, lh);
			} else {
				_IMAGE_DISPATCH_CC(_scale_bilinear, cc, w.ptr() + prev_ofs, w.ptr() + ofs, prev_w, prev_h, lw, lh);
			}
		}
		prev_ofs = ofs;
		prev_w = lw;
		prev_h = lh;
	}
	return OK;
}

void Image::clear_mipmaps() {
	if (mipmaps == 0) {
		return;
	}
	if (format == FORMAT_CUSTOM) {
		EXPLAIN("Cannot clear mipmaps in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	if (empty()) {
		return;
	}
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(1, ofs, size, w, h);
	int palsize = get_format_pallete_size(format);
	CHECK_COND(data.size() < ofs + palsize);
	DVector<uint8_t> pallete;
	if (palsize) {
		pallete.resize(palsize);
		DVector<uint8_t>::Write pw = pallete.write();
		DVector<uint8_t>::Read r = data.read();
		memcpy(pw.ptr(), r.ptr() + data.size() - palsize, palsize);
	}
	data.resize(ofs + palsize);
	if (palsize) {
		DVector<uint8_t>::Write w2 = data.write();
		DVector<uint8_t>::Read pr = pallete.read();
		memcpy(w2.ptr() + ofs, pr.ptr(), palsize);
	}
	mipmaps = 0;
}
