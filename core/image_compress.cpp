// Image compression through the codec hooks, the built-in decoder of the
// BC1 to BC3 block formats, and the reader of XPM pictures.
//
// BC blocks cover 4 x 4 pixels: BC1 8 bytes (two 5:6:5 endpoints and 2-bit
// indices), BC2 16 bytes (4-bit explicit alpha, then a BC1-style colour
// block), BC3 16 bytes (two alpha endpoints with 3-bit indices, then the
// colour block). Endpoints widen by shifting only, so the brightest is
// (248, 252, 248).

#include "core/image.h"

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/print_string.h"

#include <cstring>

Error Image::compress(CompressMode p_mode) {
	switch (p_mode) {
		case COMPRESS_BC:
			CHECK_COND_V(!_image_compress_bc_func, ERR_UNAVAILABLE);
			_image_compress_bc_func(this);
			break;
		case COMPRESS_PVRTC2:
			CHECK_COND_V(!_image_compress_pvrtc2_func, ERR_UNAVAILABLE);
			_image_compress_pvrtc2_func(this);
			break;
		case COMPRESS_PVRTC4:
			CHECK_COND_V(!_image_compress_pvrtc4_func, ERR_UNAVAILABLE);
			_image_compress_pvrtc4_func(this);
			break;
		case COMPRESS_ETC:
			CHECK_COND_V(!_image_compress_etc_func, ERR_UNAVAILABLE);
			_image_compress_etc_func(this);
			break;
		default:
			break;
	}
	return OK;
}

Image Image::compressed(int p_mode) const {
	Image img = *this;
	// A number from a script that names no mode compresses nothing, as an
	// unknown mode does in compress(); it is never cast to the enumeration.
	if (p_mode >= COMPRESS_BC && p_mode <= COMPRESS_ETC) {
		img.compress((CompressMode)p_mode);
	}
	return img;
}

// A decoder that refuses the image reports why and leaves it as it was.
Error Image::decompress() {
	if (format >= FORMAT_BC1 && format <= FORMAT_BC5) {
		_decompress_bc();
	} else if (format >= FORMAT_PVRTC2 && format <= FORMAT_PVRTC4_ALPHA) {
		if (!_image_decompress_pvrtc) {
			return ERR_UNAVAILABLE;
		}
		_image_decompress_pvrtc(this);
	} else if (format == FORMAT_ETC) {
		if (!_image_decompress_etc) {
			return ERR_UNAVAILABLE;
		}
		_image_decompress_etc(this);
	} else {
		return ERR_UNAVAILABLE;
	}
	return is_compressed() ? ERR_INVALID_DATA : OK;
}

Image Image::decompressed() const {
	Image img = *this;
	img.decompress();
	return img;
}

void Image::set_compress_bc_func(void (*p_compress_func)(Image *)) {
	_image_compress_bc_func = p_compress_func;
}

static inline Image::BColor _bc_endpoint(uint16_t p_c) {
	return Image::BColor((p_c >> 11) << 3, ((p_c >> 5) & 63) << 2, (p_c & 31) << 3, 255);
}

// The colour half of a block: four palette entries and 2-bit indices.
static void _bc_colour_palette(const uint8_t *p_block, bool p_bc1, Image::BColor r_pal[4]) {
	uint16_t c0 = p_block[0] | (p_block[1] << 8);
	uint16_t c1 = p_block[2] | (p_block[3] << 8);
	Image::BColor p0 = _bc_endpoint(c0);
	Image::BColor p1 = _bc_endpoint(c1);
	r_pal[0] = p0;
	r_pal[1] = p1;
	if (!p_bc1 || c0 > c1) {
		r_pal[2] = Image::BColor((2 * p0.r + p1.r) / 3, (2 * p0.g + p1.g) / 3, (2 * p0.b + p1.b) / 3, 255);
		r_pal[3] = Image::BColor((p0.r + 2 * p1.r) / 3, (p0.g + 2 * p1.g) / 3, (p0.b + 2 * p1.b) / 3, 255);
	} else {
		r_pal[2] = Image::BColor((p0.r + p1.r) / 2, (p0.g + p1.g) / 2, (p0.b + p1.b) / 2, 255);
		r_pal[3] = Image::BColor(0, 0, 0, 0);
	}
}

// Decodes one block into 16 RGBA pixels in row order.
static void _bc_decode_block(Image::Format p_format, const uint8_t *p_block, uint8_t r_px[64]) {
	Image::BColor pal[4];
	const uint8_t *colour = p_format == Image::FORMAT_BC1 ? p_block : p_block + 8;
	_bc_colour_palette(colour, p_format == Image::FORMAT_BC1, pal);
	uint8_t alpha[16];
	bool has_alpha = false;
	if (p_format == Image::FORMAT_BC2) {
		for (int y = 0; y < 4; y++) {
			uint16_t row = p_block[y * 2] | (p_block[y * 2 + 1] << 8);
			for (int x = 0; x < 4; x++) {
				alpha[y * 4 + x] = ((row >> (x * 4)) & 0xF) * 17;
			}
		}
		has_alpha = true;
	} else if (p_format == Image::FORMAT_BC3) {
		int a0 = p_block[0];
		int a1 = p_block[1];
		uint8_t apal[8];
		apal[0] = a0;
		apal[1] = a1;
		if (a0 > a1) {
			for (int i = 2; i < 8; i++) {
				apal[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
			}
		} else {
			for (int i = 2; i < 6; i++) {
				apal[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
			}
			apal[6] = 0;
			apal[7] = 255;
		}
		uint64_t bits = 0;
		for (int i = 0; i < 6; i++) {
			bits |= (uint64_t)p_block[2 + i] << (8 * i);
		}
		for (int i = 0; i < 16; i++) {
			alpha[i] = apal[(bits >> (3 * i)) & 7];
		}
		has_alpha = true;
	}
	for (int y = 0; y < 4; y++) {
		uint8_t row = colour[4 + y];
		for (int x = 0; x < 4; x++) {
			const Image::BColor &c = pal[(row >> (x * 2)) & 3];
			uint8_t *o = r_px + (y * 4 + x) * 4;
			o[0] = c.r;
			o[1] = c.g;
			o[2] = c.b;
			o[3] = has_alpha ? alpha[y * 4 + x] : c.a;
		}
	}
}

void Image::_decompress_bc() {
	print_line("decompressing bc");
	CHECK_COND(format < FORMAT_BC1 || format > FORMAT_BC5);
	Image dst(width, height, false, FORMAT_RGBA);
	CHECK_COND(dst.empty());
	// The RGBA chain of the same length; its levels stop at 1 x 1 where the
	// BC levels stop at 4 x 4, and new bytes are zero. A base below 4 x 4
	// has one BC level more than RGBA can hold (the block-sized floor): that
	// level is dropped.
	int levels = MIN(mipmaps, get_image_required_mipmaps(width, height, FORMAT_RGBA));
	{
		int mm;
		int size = _get_dst_image_size(width, height, FORMAT_RGBA, mm, levels);
		CHECK_COND(dst.data.resize(size) != OK);
		DVector<uint8_t>::Write w = dst.data.write();
		memset(w.ptr(), 0, size);
		dst.mipmaps = levels;
	}
	if (format == FORMAT_BC1 || format == FORMAT_BC2 || format == FORMAT_BC3) {
		int block_size = format == FORMAT_BC1 ? 8 : 16;
		int src_len = data.size();
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		uint8_t px[64];
		for (int level = 0; level <= levels; level++) {
			int ofs, size, bw, bh;
			_get_mipmap_offset_and_size(level, ofs, size, bw, bh);
			int dofs, dsize, dw, dh;
			dst._get_mipmap_offset_and_size(level, dofs, dsize, dw, dh);
			int bx_count = bw / 4;
			int by_count = bh / 4;
			for (int by = 0; by < by_count; by++) {
				for (int bx = 0; bx < bx_count; bx++) {
					int64_t src = (int64_t)ofs + ((int64_t)by * bx_count + bx) * block_size;
					if (src + block_size > src_len) {
						continue;
					}
					_bc_decode_block(format, r.ptr() + src, px);
					for (int y = 0; y < 4; y++) {
						for (int x = 0; x < 4; x++) {
							int X = bx * 4 + x;
							int Y = by * 4 + y;
							if (X >= dw || Y >= dh) {
								continue;
							}
							memcpy(w.ptr() + dofs + (Y * dw + X) * 4, px + (y * 4 + x) * 4, 4);
						}
					}
				}
			}
		}
	}
	*this = dst;
}

// Keys are bytes, not text: each byte becomes one character.
static String _xpm_key(const char *p_chars, int p_count) {
	String key;
	for (int i = 0; i < p_count; i++) {
		key += (CharType)(uint8_t)p_chars[i];
	}
	return key;
}

static inline bool _xpm_blank(char p_c) {
	return p_c == ' ' || p_c == '\t';
}

static inline int _xpm_hex(char p_c) {
	if (p_c >= '0' && p_c <= '9') {
		return p_c - '0';
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return p_c - 'a' + 10;
	}
	if (p_c >= 'A' && p_c <= 'F') {
		return p_c - 'A' + 10;
	}
	return -1;
}

void Image::create(const char **p_xpm) {
	CHECK_NULL(p_xpm);
	CHECK_NULL(p_xpm[0]);
	mipmaps = 0;

	// Header: width, height, colour count, characters per pixel, separated
	// by single blanks (a tab counts as a blank).
	int fields[4] = { 0, 0, 0, 0 };
	{
		String header = String(p_xpm[0]).replace("\t", " ");
		Vector<String> parts = header.split(" ");
		for (int i = 0; i < 4 && i < parts.size(); i++) {
			fields[i] = parts[i].to_int();
		}
	}
	int w = fields[0];
	int h = fields[1];
	int colors = fields[2];
	int cpp = fields[3];
	CHECK_COND(colors > 32766);
	CHECK_COND(cpp > 5);
	CHECK_COND(w > 32767);
	CHECK_COND(h > 32767);
	// The picture's own limits go beyond the image's; a picture this image
	// cannot hold is refused here rather than failing once per pixel.
	CHECK_COND(w < 1 || h < 1 || w > MAX_WIDTH || h > MAX_HEIGHT);
	CHECK_COND(cpp < 1 || colors < 1);

	HashMap<String, Color> colormap;
	bool has_alpha = false;
	int r = 0, g = 0, b = 0;
	for (int line = 1; line <= colors; line++) {
		const char *l = p_xpm[line];
		CHECK_NULL(l);
		int n = 0;
		while (n < cpp && l[n]) {
			n++;
		}
		if (n < cpp) {
			continue;
		}
		String key = _xpm_key(l, cpp);
		const char *p = l + cpp;
		while (_xpm_blank(*p)) {
			p++;
		}
		if (*p != 'c') {
			continue;
		}
		p++;
		while (_xpm_blank(*p)) {
			p++;
		}
		if (*p != '#') {
			continue;
		}
		p++;
		// Red high, red low, green high, ...: components the digits do not
		// reach keep the previous line's values.
		for (int d = 0; d < 6; d++) {
			int v = _xpm_hex(p[d]);
			if (v < 0) {
				break;
			}
			int *c = d < 2 ? &r : (d < 4 ? &g : &b);
			if (d & 1) {
				*c = (*c & 0xF0) | v;
			} else {
				*c = (*c & 0x0F) | (v << 4);
			}
		}
		if (r == 255 && g == 0 && b == 255) {
			colormap[key] = Color(0, 0, 0, 0);
			has_alpha = true;
		} else {
			const double k = 1.0 / 255.0;
			colormap[key] = Color(r * k, g * k, b * k, 1);
		}
	}

	create(w, h, false, has_alpha ? FORMAT_RGBA : FORMAT_RGB);
	CHECK_COND(width != w || height != h || empty());

	for (int y = 0; y < h; y++) {
		const char *l = p_xpm[1 + colors + y];
		CHECK_NULL(l);
		const char *p = l;
		for (int x = 0; x < w; x++) {
			int n = 0;
			while (n < cpp && p[n]) {
				n++;
			}
			const Color *c = n == cpp ? colormap.getptr(_xpm_key(p, cpp)) : nullptr;
			CHECK_NULL(c);
			put_pixel(x, y, *c);
			p += cpp;
		}
	}
}
