/*
 * Loads PVR files into images and supplies the PVRTC decoder and compressor that Image reaches
 * through hooks. Loading runs from load through load_image to load_from_file and keeps compressed
 * data in its block format. The constructor installs the hooks, so one ResourceFormatPVR has to be
 * created before Image can use them. _compress_pvrtc4 feeds square levels to the encoder, which
 * calls back into decompress_pvrtc and twiddle_uv here.
 */
#include "drivers/pvr/texture_loader_pvr.h"

#include "core/error_macros.h"
#include "core/io/texture_hooks.h"
#include "core/print_string.h"
#include "drivers/pvr/pvrtc_encoder.h"
#include "servers/visual_server.h"

#include <cstring>

// The header is 13 words of 32 bits, 52 bytes in all. PVR_HAS_ALPHA and PVR_VFLIP are bits of its
// flags word, whose low byte is the pixel type.
enum {
	PVR_HEADER_BYTES = 52,
	PVR_HAS_ALPHA = 0x8000,
	PVR_VFLIP = 0x10000,
};

// Maps the type byte to an image format; p_alpha matters just for the PVRTC types. An unknown type
// returns false and leaves r_format unset.
static bool _pvr_format(uint32_t p_type, bool p_alpha, Image::Format &r_format) {
	switch (p_type) {
		case 4:
		case 21:
			r_format = Image::FORMAT_RGB;
			return true;
		case 5:
		case 18:
			r_format = Image::FORMAT_RGBA;
			return true;
		case 22:
			r_format = Image::FORMAT_GRAYSCALE;
			return true;
		case 23:
			r_format = Image::FORMAT_GRAYSCALE_ALPHA;
			return true;
		case 12:
		case 24:
			r_format = p_alpha ? Image::FORMAT_PVRTC2_ALPHA : Image::FORMAT_PVRTC2;
			return true;
		case 13:
		case 25:
			r_format = p_alpha ? Image::FORMAT_PVRTC4_ALPHA : Image::FORMAT_PVRTC4;
			return true;
		case 32:
		case 128:
		case 129:
			r_format = Image::FORMAT_BC1;
			return true;
		case 33:
		case 34:
		case 130:
		case 131:
			r_format = Image::FORMAT_BC2;
			return true;
		case 35:
		case 36:
		case 132:
		case 133:
			r_format = Image::FORMAT_BC3;
			return true;
		case 54:
			r_format = Image::FORMAT_ETC;
			return true;
		default:
			return false;
	}
}

// Reads from the file's current position and leaves closing to the caller. The error is set to
// ERR_FILE_CORRUPT first, so each early return reports it, and becomes OK once the image is built.
Image ResourceFormatPVR::load_from_file(FileAccess *p_file, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	FileAccess *f = p_file;
	CHECK_NULL_V(f, Image());
	uint64_t file_len = f->get_len();
	uint64_t start = f->get_pos();
	// Also protects the unsigned subtraction in the size check further down, which would wrap if
	// the header did not fit.
	CHECK_COND_V(file_len < start + PVR_HEADER_BYTES, Image());

	uint32_t hsize = f->get_32();
	CHECK_COND_V(hsize != PVR_HEADER_BYTES, Image());
	// Height comes before width in the header.
	uint32_t height = f->get_32();
	uint32_t width = f->get_32();
	uint32_t mipmaps = f->get_32();
	uint32_t flags = f->get_32();
	uint32_t surf_size = f->get_32();
	for (int i = 0; i < 5; i++) {
		f->get_32(); // bits per pixel and the four masks
	}
	uint8_t id[4];
	f->get_buffer(id, 4);
	CHECK_COND_V(memcmp(id, "PVR!", 4) != 0, Image());
	f->get_32(); // surface count

	CHECK_COND_V(surf_size == 0, Image());
	// Checked against what the file holds before anything is allocated.
	CHECK_COND_V((uint64_t)surf_size > file_len - (start + PVR_HEADER_BYTES), Image());

	DVector<uint8_t> data;
	CHECK_COND_V(data.resize((int)MIN(surf_size, (uint32_t)INT32_MAX)) != OK, Image());
	{
		DVector<uint8_t>::Write w = data.write();
		CHECK_COND_V(f->get_buffer(w.ptr(), data.size()) != (int)surf_size, Image());
	}
	// End of file is accepted because the byte count has already been compared with surf_size.
	CHECK_COND_V(f->get_error() != OK && f->get_error() != ERR_FILE_EOF, Image());

	Image::Format format;
	uint32_t type = flags & 0xFF;
	if (!_pvr_format(type, flags & PVR_HAS_ALPHA, format)) {
		EXPLAIN("Unsupported format in PVR texture: " + itos(type));
		FAIL_NOW_V(Image());
	}
	print_line("flip: " + itos(flags & PVR_VFLIP));

	// The sides are bounded before they are passed on to compute the mipmap limit. mipmaps counts
	// the levels below the top one, so 0 is valid.
	CHECK_COND_V(width < 1 || height < 1 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT, Image());
	CHECK_COND_V(mipmaps > (uint32_t)Image::get_image_required_mipmaps(width, height, format), Image());
	Image image(width, height, (int)mipmaps, format, data);
	CHECK_COND_V(image.empty(), Image());
	if (r_error) {
		*r_error = OK;
	}
	return image;
}

// Owns the file it opens and deletes it on each path. ERR_CANT_OPEN stands until load_from_file
// replaces it with its own result.
Image ResourceFormatPVR::load_image(const String &p_path, Error *r_error) const {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return Image();
	}
	if (err != OK) {
		memdelete(f);
		FAIL_NOW_V(Image());
	}
	Image img = load_from_file(f, r_error);
	memdelete(f);
	return img;
}

RES ResourceFormatPVR::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Image img = load_image(p_path, r_error);
	if (img.empty()) {
		return RES();
	}
	// Without mipmaps in the file, none are asked of the server either.
	uint32_t flags = VisualServer::TEXTURE_FLAGS_DEFAULT;
	if (img.get_mipmaps() == 0) {
		flags &= ~(uint32_t)VisualServer::TEXTURE_FLAG_MIPMAPS;
	}
	return ImageTextureHooks::make_texture(img, flags, r_error);
}

bool ResourceFormatPVR::handles_type(const String &p_type) const {
	return ImageTextureHooks::is_texture_type(p_type);
}

void ResourceFormatPVR::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("pvr");
}

String ResourceFormatPVR::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "pvr") {
		return "Texture";
	}
	return "";
}

// Both compress hooks get the 4-bit encoder, so an image sent through the pvrtc2 hook comes out in
// a PVRTC4 format.
ResourceFormatPVR::ResourceFormatPVR() {
	Image::_image_decompress_pvrtc = _pvrtc_decompress;
	Image::_image_compress_pvrtc4_func = _compress_pvrtc4;
	Image::_image_compress_pvrtc2_func = _compress_pvrtc4;
}

// Decoding

static inline bool _is_po2(uint32_t p_v) {
	return p_v && !(p_v & (p_v - 1));
}

// Interleaves the coordinate bits, y in the even and x in the odd places, for as many bits as the
// shorter side has; the remaining high bits of the longer side's coordinate go on top. For height
// 4, width 8, y = 2, x = 5 the interleaved part is 6, and 5 >> 2 = 1 is added at bit 4, giving 22.
static uint32_t _twiddle(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x) {
	uint32_t min_dim = MIN(p_height, p_width);
	uint32_t longer = p_height < p_width ? p_x : p_y;
	uint32_t result = 0;
	int shift = 0;
	for (uint32_t bit = 1; bit < min_dim; bit <<= 1, shift++) {
		if (p_y & bit) {
			result |= 1u << (2 * shift);
		}
		if (p_x & bit) {
			result |= 1u << (2 * shift + 1);
		}
	}
	result |= (longer >> shift) << (2 * shift);
	return result;
}

// Checked entry to _twiddle. Bad input is reported and yields 0, which is also the index of the
// first block, so callers cannot tell the two apart by the result.
uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x) {
	CHECK_COND_V(p_y >= p_height, 0);
	CHECK_COND_V(p_x >= p_width, 0);
	CHECK_COND_V(!_is_po2(p_height), 0);
	CHECK_COND_V(!_is_po2(p_width), 0);
	return _twiddle(p_height, p_width, p_y, p_x);
}

// Channels red, green, blue, alpha.
struct PVRTCColor {
	int v[4] = { 0, 0, 0, 0 };
};

// Colour A is bits 1-15 of the colour word (bit 0 is the mode), colour B
// bits 16-31; each opaque (5:5:5 for B, 5:5:4 for A) when its top bit is
// set, else translucent (3 bits of alpha, 4:4:4 for B, 4:4:3 for A). All
// come out as 5 bits of colour and 4 of alpha.
static void _unpack_colors(uint32_t p_colour_word, PVRTCColor r_colors[2]) {
	uint32_t raw[2] = { p_colour_word & 0xFFFE, p_colour_word >> 16 };
	for (int k = 0; k < 2; k++) {
		uint32_t c = raw[k];
		int *o = r_colors[k].v;
		if (c & 0x8000) {
			o[0] = (c >> 10) & 31;
			o[1] = (c >> 5) & 31;
			o[2] = c & 31;
			if (k == 0) {
				// A's four blue bits already sit one place up, so the top bit is copied into the
				// empty low one: 9 arrives as 18 and becomes 19.
				o[2] |= o[2] >> 4;
			}
			o[3] = 15;
		} else {
			o[0] = (c >> 7) & 30;
			o[0] |= o[0] >> 4;
			o[1] = (c >> 3) & 30;
			o[1] |= o[1] >> 4;
			o[2] = (c & 15) << 1;
			// A has three blue bits here and needs two filled in, B has four and needs one. For A,
			// 5 arrives as 20 and becomes 20 | 2 = 22.
			o[2] |= k == 0 ? (o[2] >> 3) : (o[2] >> 4);
			// Three bits of alpha become an even number from 0 to 14; 15 is left to opaque
			// colours.
			o[3] = (c >> 11) & 14;
		}
	}
}

// The four blocks around a pixel, unpacked side by side. The arrays hold two blocks of 4 rows by
// two blocks of up to 8 columns; 4-bit blocks fill just the first 8 columns.
struct PVRTCNeighbourhood {
	PVRTCColor colors[2][2][2]; // [row][column][A or B]
	int values[8][16] = {};
	int modes[8][16] = {};
};

// Spreads one block's 32 modulation bits over its quarter of the neighbourhood, lowest bits first.
// A 4-bit block has two bits for each of 16 pixels. A 2-bit block has one bit for each of 32
// pixels, widened to 0 or 3, or with the flag set two bits for every other pixel in a
// checkerboard; the gaps hold 0 and are averaged later.
static void _unpack_modulations(uint32_t p_mod_word, uint32_t p_colour_word, bool p_two_bit, PVRTCNeighbourhood &r_n, int p_row, int p_col) {
	int flag = p_colour_word & 1;
	int row0 = p_row * 4;
	uint32_t bits = p_mod_word;
	if (p_two_bit) {
		int col0 = p_col * 8;
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 8; x++) {
				r_n.modes[row0 + y][col0 + x] = flag;
				if (flag) {
					r_n.values[row0 + y][col0 + x] = 0;
					if (((x ^ y) & 1) == 0) {
						r_n.values[row0 + y][col0 + x] = bits & 3;
						bits >>= 2;
					}
				} else {
					r_n.values[row0 + y][col0 + x] = (bits & 1) ? 3 : 0;
					bits >>= 1;
				}
			}
		}
	} else {
		int col0 = p_col * 4;
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 4; x++) {
				r_n.modes[row0 + y][col0 + x] = flag;
				r_n.values[row0 + y][col0 + x] = bits & 3;
				bits >>= 2;
			}
		}
	}
}

// Weights of colour B in eighths. The second table serves 4-bit blocks with the flag set, where 1
// and 2 both mean half and 2 also makes the pixel transparent.
static const int rep_vals0[4] = { 0, 3, 5, 8 };
static const int rep_vals1[4] = { 0, 4, 4, 8 };

static int _get_modulation_value(const PVRTCNeighbourhood &p_n, bool p_two_bit, int p_x, int p_y, bool &r_punch) {
	// Moves the pixel into the neighbourhood, whose origin is the upper left block: rows 0, 1, 2,
	// 3 become 4, 5, 2, 3. With y in 2 to 5, and x in 4 to 11 for 2-bit data, the neighbour reads
	// below stay inside the arrays.
	int y = (p_y & 3) | ((~p_y & 2) << 1);
	int x = p_two_bit ? ((p_x & 7) | ((~p_x & 4) << 1)) : ((p_x & 3) | ((~p_x & 2) << 1));
	r_punch = false;
	int v = p_n.values[y][x];
	if (p_n.modes[y][x] == 0) {
		return rep_vals0[v];
	}
	if (p_two_bit) {
		if (((x ^ y) & 1) == 0) {
			return rep_vals0[v];
		}
		// A checkerboard gap takes the mean of the pixels above, below, left and right; adding 2
		// rounds it.
		return (rep_vals0[p_n.values[y - 1][x]] + rep_vals0[p_n.values[y + 1][x]] +
		        rep_vals0[p_n.values[y][x - 1]] + rep_vals0[p_n.values[y][x + 1]] + 2) /
		       4;
	}
	if (v == 2) {
		r_punch = true;
	}
	return rep_vals1[v];
}

// Blends one colour of the four blocks, given as upper left, upper right, lower left and lower
// right. u and v measure the distance from the upper left block's centre, so for 4-bit data x = 3
// gives u = 1, a quarter of the way to the right.
static void interpolate_colors(const PVRTCColor &p_p, const PVRTCColor &p_q, const PVRTCColor &p_r, const PVRTCColor &p_s, bool p_two_bit, int p_x, int p_y, PVRTCColor &r_result) {
	int u, w;
	if (p_two_bit) {
		u = (p_x + 4) & 7;
		w = 8;
	} else {
		u = (p_x + 2) & 3;
		w = 4;
	}
	int v = (p_y + 2) & 3;
	const int *P = p_p.v, *Q = p_q.v, *R = p_r.v, *S = p_s.v;
	int *out = r_result.v;
	for (int k = 0; k < 4; k++) {
		int top = w * P[k] + u * (Q[k] - P[k]);
		int bottom = w * R[k] + u * (S[k] - R[k]);
		out[k] = 4 * top + v * (bottom - top);
	}
	// The weights add up to 16, or 32 for 2-bit data. Full red 31 becomes 496 >> 1 or 992 >> 2,
	// both 248, and adding 248 >> 5 = 7 reaches 255.
	for (int k = 0; k < 3; k++) {
		out[k] >>= p_two_bit ? 2 : 1;
		out[k] += out[k] >> 5;
	}
	if (p_two_bit) {
		out[3] >>= 1;
	}
	// Opaque alpha 15 stands at 240 here and becomes 255; the translucent maximum 14 stands at 224
	// and becomes 238.
	out[3] += out[3] >> 4;
}

// Writes p_width * p_height pixels of R, G, B, A to p_out, which the caller must have sized for
// that. p_size bounds the reads from p_blocks.
void decompress_pvrtc(const uint8_t *p_blocks, int p_size, bool p_two_bit, int p_width, int p_height, uint8_t *p_out) {
	const int xb = p_two_bit ? 8 : 4;
	const int bw = MAX(2, p_width / xb);
	const int bh = MAX(2, p_height / 4);
	bool grid_ok = _is_po2(bw) && _is_po2(bh);
	if (!grid_ok) {
		// Reported once; every block then reads as block 0, as a bad grid
		// position does.
		PRINT_ERROR("PVRTC block grid sides are not powers of two");
	}

	PVRTCNeighbourhood n;
	// No block has index -1, so the first pixel unpacks its blocks. Later pixels reuse them until
	// one of the four indices changes.
	int64_t cached[4] = { -1, -1, -1, -1 };
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			// The block whose centre is above-left of the pixel, and the
			// next ones right and down, wrapping around the edges.
			int bx = ((x - xb / 2 + bw * xb) / xb) % bw;
			// Adding bh * 4 keeps the dividend from going negative: with two block rows, y = 0
			// gives (0 - 2 + 8) / 4 = 1, the bottom row, as the wrap requires.
			int by = ((y - 2 + bh * 4) / 4) % bh;
			int bx1 = (bx + 1) % bw;
			int by1 = (by + 1) % bh;
			int64_t idx[4] = {
				grid_ok ? (int64_t)_twiddle(bh, bw, by, bx) : 0,
				grid_ok ? (int64_t)_twiddle(bh, bw, by, bx1) : 0,
				grid_ok ? (int64_t)_twiddle(bh, bw, by1, bx) : 0,
				grid_ok ? (int64_t)_twiddle(bh, bw, by1, bx1) : 0,
			};
			if (memcmp(idx, cached, sizeof(idx)) != 0) {
				for (int k = 0; k < 4; k++) {
					uint32_t mod_word = 0, colour_word = 0;
					// Blocks past the data (an image smaller than the 2 x 2
					// grid) read as zero.
					if ((idx[k] + 1) * 8 <= p_size) {
						const uint8_t *b = p_blocks + idx[k] * 8;
						mod_word = b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24);
						colour_word = b[4] | (b[5] << 8) | (b[6] << 16) | ((uint32_t)b[7] << 24);
					}
					_unpack_colors(colour_word, n.colors[k >> 1][k & 1]);
					_unpack_modulations(mod_word, colour_word, p_two_bit, n, k >> 1, k & 1);
					cached[k] = idx[k];
				}
			}
			PVRTCColor a, b;
			interpolate_colors(n.colors[0][0][0], n.colors[0][1][0], n.colors[1][0][0], n.colors[1][1][0], p_two_bit, x, y, a);
			interpolate_colors(n.colors[0][0][1], n.colors[0][1][1], n.colors[1][0][1], n.colors[1][1][1], p_two_bit, x, y, b);
			bool punch;
			int mod = _get_modulation_value(n, p_two_bit, x, y, punch);
			uint8_t *o = p_out + ((size_t)y * p_width + x) * 4;
			for (int k = 0; k < 4; k++) {
				o[k] = (uint8_t)((a.v[k] * 8 + mod * (b.v[k] - a.v[k])) >> 3);
			}
			// Just the alpha is cleared; the colour keeps its half blend.
			if (punch) {
				o[3] = 0;
			}
		}
	}
}

// Decodes the top level and rebuilds the smaller ones from it if the image had any. *p_img is
// replaced in the last step, so a failed check leaves it as it was.
void _pvrtc_decompress(Image *p_img) {
	CHECK_NULL(p_img);
	Image::Format f = p_img->get_format();
	CHECK_COND(f != Image::FORMAT_PVRTC2 && f != Image::FORMAT_PVRTC2_ALPHA && f != Image::FORMAT_PVRTC4 && f != Image::FORMAT_PVRTC4_ALPHA);
	bool two_bit = f == Image::FORMAT_PVRTC2 || f == Image::FORMAT_PVRTC2_ALPHA;
	int w = p_img->get_width();
	int h = p_img->get_height();
	CHECK_COND(w < 1 || h < 1);

	DVector<uint8_t> src = p_img->get_data();
	int ofs, size;
	p_img->get_mipmap_offset_and_size(0, ofs, size);
	DVector<uint8_t> out;
	CHECK_COND(out.resize(w * h * 4) != OK);
	{
		DVector<uint8_t>::Read r = src.read();
		DVector<uint8_t>::Write wr = out.write();
		decompress_pvrtc(r.ptr(), MIN(size, src.size()), two_bit, w, h, wr.ptr());
	}
	bool make_mipmaps = p_img->get_mipmaps() > 0;
	Image img(w, h, 0, Image::FORMAT_RGBA, out);
	CHECK_COND(img.empty());
	if (make_mipmaps) {
		img.generate_mipmaps();
	}
	*p_img = img;
}

// Works on a copy and assigns *p_img at the end, so a failed check leaves the caller's image
// unchanged. The result can have other dimensions: 100 x 60 becomes 128 x 128.
void _compress_pvrtc4(Image *p_img) {
	CHECK_NULL(p_img);
	// Block data cannot be read as pixels; such an image stays as it is.
	CHECK_COND(p_img->get_format() > Image::FORMAT_INDEXED_ALPHA);
	CHECK_COND(p_img->empty());

	Image img = *p_img;
	bool make_mipmaps = img.get_mipmaps() > 0;
	// The encoder takes square pictures whose side is a power of two (at
	// least 8, the smallest PVRTC 4-bit level): anything else is scaled to
	// one.
	int side = (int)next_power_of_2(MAX(MAX(img.get_width(), img.get_height()), 8));
	img.convert(Image::FORMAT_RGBA);
	img.clear_mipmaps();
	if (img.get_width() != side || img.get_height() != side) {
		img.resize(side, side, Image::INTERPOLATE_BILINEAR);
	}
	// Confirms the outcome of the conversion and scaling above, since the loop below relies on
	// four bytes a pixel and a square picture.
	CHECK_COND(img.get_format() != Image::FORMAT_RGBA || img.get_width() != side);
	// Every target level needs its source level, so the chain is built
	// whether or not the picture had one.
	img.generate_mipmaps();

	Image::Format target_format = img.detect_alpha() ? Image::FORMAT_PVRTC4_ALPHA : Image::FORMAT_PVRTC4;
	// Supplies the level count, offsets and sizes of the compressed layout; the blocks themselves
	// are written to dst.
	Image target(side, side, make_mipmaps, target_format);
	CHECK_COND(target.empty());

	DVector<uint8_t> src = img.get_data();
	DVector<uint8_t> dst = target.get_data();
	{
		DVector<uint8_t>::Read r = src.read();
		DVector<uint8_t>::Write w = dst.write();
		// Inclusive, because get_mipmaps does not count the top level.
		for (int i = 0; i <= target.get_mipmaps(); i++) {
			int ofs, size, lw, lh;
			img.get_mipmap_offset_size_and_dimensions(i, ofs, size, lw, lh);
			int tofs, tsize;
			target.get_mipmap_offset_and_size(i, tofs, tsize);
			// The encoder writes lw * lh / 2 bytes, 32 for an 8 x 8 level, so a slot of another
			// size ends the compression before anything is written to it.
			CHECK_COND(lw != lh || tsize != lw * lh / 2);
			PVRTCBitmap bitmap(lw, lh);
			uint8_t *px = bitmap.pixels();
			for (int p = 0; p < lw * lh; p++) {
				// Red and blue change places, as the bitmap wants B, G, R, A.
				px[p * 4 + 0] = r[ofs + p * 4 + 2];
				px[p * 4 + 1] = r[ofs + p * 4 + 1];
				px[p * 4 + 2] = r[ofs + p * 4 + 0];
				px[p * 4 + 3] = r[ofs + p * 4 + 3];
			}
			pvrtc_encode_rgba_4bpp(w.ptr() + tofs, bitmap);
		}
	}
	Image result(side, side, target.get_mipmaps(), target_format, dst);
	CHECK_COND(result.empty());
	*p_img = result;
}
