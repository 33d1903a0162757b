// Pixel access and editing of Image: single pixels through the per-format
// decoding and encoding rules, regions of the base level, and questions and
// fixes about alpha.
//
// Regions are clipped before anything is sized or indexed: source
// rectangles to the source, destinations to this image, both in double
// precision, so rectangles from scripts (NaN, infinite, huge) only ever
// select pixels that exist. Compressed pixels read as transparent black and
// are never written.

#include "core/image.h"

#include "core/error_macros.h"

#include <cmath>
#include <cstring>

// The level is read at its own offset, but the palette is looked up in the whole buffer, because
// it sits after the last level. The bounds are tested before the format, so a bad coordinate in a
// compressed image yields Color(), not transparent black.
Color Image::get_pixel(int p_x, int p_y, int p_mipmap_level) const {
	CHECK_INDEX_V(p_mipmap_level, mipmaps + 1, Color());
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(p_mipmap_level, ofs, size, w, h);
	CHECK_INDEX_V(p_x, w, Color());
	CHECK_INDEX_V(p_y, h, Color());
	int len = data.size();
	if (is_compressed()) {
		return Color(0, 0, 0, 0);
	}
	// Widened to 64 bits so the sum of offset and size cannot wrap before it is compared.
	CHECK_COND_V((int64_t)ofs + size > len, Color());
	DVector<uint8_t>::Read r = data.read();
	return _bcolor_to_color(_get_pixelw(p_x, p_y, w, r.ptr() + ofs, _palette_of(format, r.ptr(), len)));
}

void Image::put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap_level) {
	CHECK_INDEX(p_mipmap_level, mipmaps + 1);
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(p_mipmap_level, ofs, size, w, h);
	CHECK_INDEX(p_x, w);
	CHECK_INDEX(p_y, h);
	// The whole level must lie inside the data before write access is taken; after that the
	// unchecked pixel writer stays in bounds.
	CHECK_COND((int64_t)ofs + size > data.size());
	DVector<uint8_t>::Write wr = data.write();
	_put_pixelw(p_x, p_y, w, _color_to_bcolor(p_color), wr.ptr() + ofs);
}

// Returns the stored index, not a colour. A refused call returns 0, which is also a valid index,
// so callers that must tell the two apart have to check format and bounds first.
int Image::get_indexed_pixel(int p_x, int p_y, int p_mipmap_level) const {
	CHECK_COND_V(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA, 0);
	CHECK_INDEX_V(p_mipmap_level, mipmaps + 1, 0);
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(p_mipmap_level, ofs, size, w, h);
	CHECK_INDEX_V(p_x, w, 0);
	CHECK_INDEX_V(p_y, h, 0);
	CHECK_COND_V((int64_t)ofs + size > data.size(), 0);
	DVector<uint8_t>::Read r = data.read();
	return r[ofs + p_y * w + p_x];
}

// The index needs no range check: palettes have 256 entries, so each byte value names one. The
// other mipmap levels are not updated.
void Image::put_indexed_pixel(int p_x, int p_y, uint8_t p_idx, int p_mipmap_level) {
	CHECK_COND(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA);
	CHECK_INDEX(p_mipmap_level, mipmaps + 1);
	int ofs, size, w, h;
	_get_mipmap_offset_and_size(p_mipmap_level, ofs, size, w, h);
	CHECK_INDEX(p_x, w);
	CHECK_INDEX(p_y, h);
	CHECK_COND((int64_t)ofs + size > data.size());
	DVector<uint8_t>::Write wr = data.write();
	wr[ofs + p_y * w + p_x] = p_idx;
}

// The palette is stored behind the last mipmap level. Its size must match the format exactly, for
// example 1024 bytes for 256 entries of four bytes.
void Image::set_pallete(const DVector<uint8_t> &p_data) {
	CHECK_COND(format != FORMAT_INDEXED && format != FORMAT_INDEXED_ALPHA);
	CHECK_COND(format == FORMAT_INDEXED && p_data.size() != 768);
	CHECK_COND(format == FORMAT_INDEXED_ALPHA && p_data.size() != 1024);
	int pal = get_format_pallete_size(format);
	// The computed data size includes the palette, so subtracting it leaves the length of the
	// levels, which is where the palette starts.
	int levels = get_image_data_size(width, height, format, mipmaps) - pal;
	CHECK_COND(data.resize(levels + pal) != OK);
	DVector<uint8_t>::Write w = data.write();
	DVector<uint8_t>::Read r = p_data.read();
	memcpy(w.ptr() + levels, r.ptr(), pal);
}

// The part of [p_pos, p_pos + p_size) that lies in [0, p_limit), as whole
// pixel offsets from the clipped start. Works in doubles so no float is cast
// to int out of range; false when nothing is left or an input is not finite.
static bool _clip_span(double p_pos, double p_size, int p_limit, double &r_pos, double &r_size) {
	if (!std::isfinite(p_pos) || !std::isfinite(p_size)) {
		return false;
	}
	// Fractions survive the clip: position 2.5 and size 10 against a limit of 8 give position 2.5
	// and size 5.5. Position -2 and size 5 give 0 and 3.
	double from = MAX(p_pos, 0.0);
	double to = MIN(p_pos + p_size, (double)p_limit);
	// Written as a negated comparison; it also rejects zero and negative sizes and spans wholly
	// outside the limit.
	if (!(to > from)) {
		return false;
	}
	r_pos = from;
	r_size = to - from;
	return true;
}

// Destination offsets j in [0, p_count) whose (int)(p_dest + j) lands in
// [0, p_limit): r_first and r_end bound them. Doubles throughout for the
// same reason as above.
static bool _clip_dest(double p_dest, int p_count, int p_limit, int &r_first, int &r_end) {
	if (!std::isfinite(p_dest)) {
		return false;
	}
	// (int)(d + j) >= 0 holds for d + j > -1; < p_limit for d + j < p_limit.
	double lo = std::ceil(-1.0 - p_dest + 1e-9);
	// For a destination of -2 the 1e-9 above lifts the lower bound from 1 to 2, since offset 1
	// would land on -1. For destination 2.5 and limit 8 the upper bound is ceil(5.5) = 6: offset 5
	// gives 7.5, which truncates to 7, the last pixel.
	double hi = std::ceil((double)p_limit - p_dest);
	lo = MAX(lo, 0.0);
	hi = MIN(hi, (double)p_count);
	if (!(hi > lo)) {
		return false;
	}
	// Both bounds now lie between 0 and p_count, so the casts are in range.
	r_first = (int)lo;
	r_end = (int)hi;
	return true;
}

// The source rectangle is clipped first, which fixes the number of columns and rows; the offsets
// that miss this image are then cut off. Clipping the source does not move the destination: a
// rectangle starting at -2 puts source column 0 at p_dest. Just the base level is written, so
// existing mipmaps keep their old content.
void Image::blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
	CHECK_COND(empty());
	CHECK_COND(p_src.empty());

	double sx, sy, sw, sh;
	if (!_clip_span(p_src_rect.pos.x, p_src_rect.size.x, p_src.width, sx, sw) ||
	    !_clip_span(p_src_rect.pos.y, p_src_rect.size.y, p_src.height, sy, sh)) {
		return;
	}
	// Whole-pixel counts of the clipped rectangle (j runs while j < width).
	int cols = (int)std::ceil(sw);
	int rows = (int)std::ceil(sh);
	int j0, j1, i0, i1;
	if (!_clip_dest(p_dest.x, cols, width, j0, j1) || !_clip_dest(p_dest.y, rows, height, i0, i1)) {
		return;
	}

	// A copy of the source keeps it readable when it is this very image:
	// the write access below then copies our bytes first.
	Image src = p_src;
	// Between two indexed images the index bytes are copied as they are and this image's palette
	// decides their colours. Other pairs go through decoding and encoding, so their formats may
	// differ.
	bool indexed = (format == FORMAT_INDEXED || format == FORMAT_INDEXED_ALPHA) &&
	               (src.format == FORMAT_INDEXED || src.format == FORMAT_INDEXED_ALPHA);
	int src_len = src.data.size();
	// Both base levels are checked for full length once, because the loops below index the raw
	// bytes without further size checks.
	CHECK_COND(src_len < get_image_data_size(src.width, src.height, src.format, 0));
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));

	DVector<uint8_t>::Read r = src.data.read();
	DVector<uint8_t>::Write w = data.write();
	const uint8_t *pal = _palette_of(src.format, r.ptr(), src_len);
	for (int i = i0; i < i1; i++) {
		// Indexed copies truncate the start and then add the offset; the others truncate the sum.
		// With a destination of -0.5, offset 1 lands on row 1 in the first case and on row 0 in
		// the second.
		int src_y = indexed ? (int)sy + i : (int)(sy + i);
		int dst_y = indexed ? (int)p_dest.y + i : (int)(p_dest.y + i);
		// Still needed after clipping, because of the indexed rounding: destination -0.5 and
		// height 8 allow offset 8 (7.5 truncates to 7), but the indexed sum is 0 + 8, one row too
		// far.
		if (src_y >= src.height || dst_y < 0 || dst_y >= height) {
			continue;
		}
		for (int j = j0; j < j1; j++) {
			int src_x = indexed ? (int)sx + j : (int)(sx + j);
			int dst_x = indexed ? (int)p_dest.x + j : (int)(p_dest.x + j);
			if (src_x >= src.width || dst_x < 0 || dst_x >= width) {
				continue;
			}
			if (indexed) {
				w[dst_y * width + dst_x] = r[src_y * src.width + src_x];
			} else {
				_put_pixelw(dst_x, dst_y, width, src._get_pixelw(src_x, src_y, src.width, r.ptr(), pal), w.ptr());
			}
		}
	}
}

Image Image::get_rect(const Rect2 &p_area) const {
	// The area is clipped to this image first, so a rectangle from a script
	// can never size a result larger than the picture it is cut from.
	double x, y, w, h;
	CHECK_COND_V(!_clip_span(p_area.pos.x, p_area.size.x, width, x, w), Image());
	CHECK_COND_V(!_clip_span(p_area.pos.y, p_area.size.y, height, y, h), Image());
	// Truncated, so a clipped width of 5.5 gives 5 columns. blit_rect rounds up to 6, and its
	// destination clip then drops the sixth.
	int rw = (int)w;
	int rh = (int)h;
	// A clipped area narrower or lower than one pixel has no result.
	CHECK_COND_V(rw < 1 || rh < 1, Image());
	Image img(rw, rh, mipmaps > 0, format);
	if (get_format_pallete_size(format)) {
		// The indexed formats carry their palette along; blit_rect copies
		// indices only.
		DVector<uint8_t>::Read r = data.read();
		const uint8_t *pal = _palette_of(format, r.ptr(), data.size());
		if (pal) {
			int n = get_format_pallete_size(format);
			DVector<uint8_t>::Write wr = img.data.write();
			// Addressed from the end of the data, so the position holds whatever the number of
			// levels.
			memcpy(wr.ptr() + img.data.size() - n, pal, n);
		}
	}
	img.blit_rect(*this, Rect2(x, y, w, h), Point2(0, 0));
	return img;
}

// Mixes p_src into this image with the brush's red channel as weight. Source and destination are
// read at the same coordinates, hence the equal sizes; p_dest moves the brush alone.
void Image::brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest) {
	CHECK_COND(p_src.width != width || p_src.height != height);
	if (empty() || p_brush.empty() || p_src.empty()) {
		return;
	}
	int b0x, b1x, b0y, b1y;
	// Truncated before clipping so that the bounds agree with the integer dx and dy used in the
	// loop.
	if (!_clip_dest(std::trunc(p_dest.x), p_brush.width, width, b0x, b1x) ||
	    !_clip_dest(std::trunc(p_dest.y), p_brush.height, height, b0y, b1y)) {
		return;
	}
	int dx = (int)std::trunc(MAX(MIN((double)p_dest.x, 1e9), -1e9));
	int dy = (int)std::trunc(MAX(MIN((double)p_dest.y, 1e9), -1e9));

	// Copies keep both inputs readable if either is this image, as in blit_rect.
	Image src = p_src;
	Image brush = p_brush;
	CHECK_COND(src.data.size() < get_image_data_size(src.width, src.height, src.format, 0));
	CHECK_COND(brush.data.size() < get_image_data_size(brush.width, brush.height, brush.format, 0));
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));
	DVector<uint8_t>::Read sr = src.data.read();
	DVector<uint8_t>::Read br = brush.data.read();
	DVector<uint8_t>::Write w = data.write();
	const uint8_t *spal = _palette_of(src.format, sr.ptr(), src.data.size());
	const uint8_t *bpal = _palette_of(brush.format, br.ptr(), brush.data.size());
	// Destination pixels are read back through the write pointer, so their palette has to come
	// from that same buffer.
	const uint8_t *dpal = _palette_of(format, w.ptr(), data.size());

	for (int by = b0y; by < b1y; by++) {
		for (int bx = b0x; bx < b1x; bx++) {
			int x = dx + bx;
			int y = dy + by;
			if (x < 0 || y < 0 || x >= width || y >= height) {
				continue;
			}
			BColor s = src._get_pixelw(x, y, width, sr.ptr(), spal);
			BColor d = _get_pixelw(x, y, width, w.ptr(), dpal);
			// Weight 128 between 100 and 200 gives 100 + (12800 >> 8) = 150. The divisor is 256,
			// so weight 255 gives 199.
			int f = brush._get_pixelw(bx, by, brush.width, br.ptr(), bpal).r;
			// Arithmetic shift: the floor of a negative quotient.
			BColor o(d.r + (((s.r - d.r) * f) >> 8), d.g + (((s.g - d.g) * f) >> 8),
			         d.b + (((s.b - d.b) * f) >> 8), d.a + (((s.a - d.a) * f) >> 8));
			_put_pixelw(x, y, width, o, w.ptr());
		}
	}
}

// If the transfer is refused, the result is an unchanged copy.
Image Image::brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const {
	Image img = *this;
	img.brush_transfer(p_src, p_brush, p_dest);
	return img;
}

// Keeps the top left corner. A larger size extends the picture to the right and downwards.
void Image::crop(int p_width, int p_height) {
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot crop in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	CHECK_COND(p_width <= 0);
	CHECK_COND(p_height <= 0);
	CHECK_COND(p_width > MAX_WIDTH);
	CHECK_COND(p_height > MAX_HEIGHT);
	if (p_width == width && p_height == height) {
		return;
	}
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));
	Image dst(p_width, p_height, false, format);
	{
		// The accessors end with this block, before generate_mipmaps has to resize the data.
		DVector<uint8_t>::Read r = data.read();
		DVector<uint8_t>::Write w = dst.data.write();
		// Fills the area outside the old picture. An intensity image stores alpha alone, so there
		// the fill is 255.
		const BColor black(0, 0, 0, 255);
		for (int y = 0; y < p_height; y++) {
			for (int x = 0; x < p_width; x++) {
				bool inside = x < width && y < height;
				// No palette is needed, since indexed formats were refused above.
				dst._put_pixelw(x, y, p_width, inside ? _get_pixelw(x, y, width, r.ptr(), nullptr) : black, w.ptr());
			}
		}
	}
	if (mipmaps > 0) {
		dst.generate_mipmaps();
	}
	*this = dst;
}

// Swapping bytes is what a decode and re-encode of the editable formats
// does, since their round trip is exact.
static void _swap_pixels(uint8_t *p_a, uint8_t *p_b, int p_size) {
	for (int k = 0; k < p_size; k++) {
		uint8_t t = p_a[k];
		p_a[k] = p_b[k];
		p_b[k] = t;
	}
}

void Image::flip_y() {
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot flip_y in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	// Remembered here because clear_mipmaps resets the count. The chain is dropped and later
	// rebuilt from the flipped base level.
	bool gm = mipmaps > 0;
	if (gm) {
		clear_mipmaps();
	}
	if (empty()) {
		return;
	}
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));
	{
		int ps = get_format_pixel_size(format);
		DVector<uint8_t>::Write w = data.write();
		// Half the rows suffice, as each swap settles two. With height 5, rows 0 and 1 trade with
		// 4 and 3 and row 2 stays.
		for (int y = 0; y < height / 2; y++) {
			for (int x = 0; x < width; x++) {
				_swap_pixels(w.ptr() + (y * width + x) * ps, w.ptr() + ((height - 1 - y) * width + x) * ps, ps);
			}
		}
	}
	if (gm) {
		generate_mipmaps();
	}
}

void Image::flip_x() {
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot flip_x in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	bool gm = mipmaps > 0;
	if (gm) {
		clear_mipmaps();
	}
	if (empty()) {
		return;
	}
	CHECK_COND(data.size() < get_image_data_size(width, height, format, 0));
	{
		int ps = get_format_pixel_size(format);
		DVector<uint8_t>::Write w = data.write();
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width / 2; x++) {
				// The partner of column x is width - 1 - x in the same row.
				_swap_pixels(w.ptr() + (y * width + x) * ps, w.ptr() + (y * width + width - 1 - x) * ps, ps);
			}
		}
	}
	if (gm) {
		generate_mipmaps();
	}
}

// Works in place on the base level; formats other than RGBA are left alone without an error.
// Repeating the call scales the colours again.
void Image::premultiply_alpha() {
	if (empty() || format != FORMAT_RGBA) {
		return;
	}
	CHECK_COND(data.size() < width * height * 4);
	DVector<uint8_t>::Write w = data.write();
	uint8_t *p = w.ptr();
	for (int i = 0; i < width * height; i++, p += 4) {
		// Colour 200 with alpha 128 becomes 25600 >> 8 = 100.
		p[0] = (p[0] * p[3]) >> 8;
		p[1] = (p[1] * p[3]) >> 8;
		p[2] = (p[2] * p[3]) >> 8;
	}
}

// Gives nearly transparent pixels the colour of the nearest sufficiently opaque one and keeps
// their alpha, so filtering across an edge mixes in a matching colour.
void Image::fix_alpha_edges() {
	if (empty() || format != FORMAT_RGBA) {
		return;
	}
	CHECK_COND(data.size() < width * height * 4);
	const int alpha_threshold = 20;
	const int radius = 4;
	// Reads come from the pixels as they were before the pass.
	DVector<uint8_t> snapshot = data;
	DVector<uint8_t>::Read r = snapshot.read();
	DVector<uint8_t>::Write w = data.write();
	const uint8_t *src = r.ptr();
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint8_t *px = w.ptr() + (y * width + x) * 4;
			if (src[(y * width + x) * 4 + 3] >= alpha_threshold) {
				continue;
			}
			int best = -1;
			int best_dist = 0x7fffffff;
			// The search window is a square cut at the image borders. Its corners, at squared
			// distance 32, count as well.
			for (int ky = MAX(0, y - radius); ky <= MIN(height - 1, y + radius); ky++) {
				for (int kx = MAX(0, x - radius); kx <= MIN(width - 1, x + radius); kx++) {
					int idx = (ky * width + kx) * 4;
					if (src[idx + 3] < alpha_threshold) {
						continue;
					}
					int dist = (ky - y) * (ky - y) + (kx - x) * (kx - x);
					// The strict comparison lets the first candidate in row order win a tie.
					if (dist < best_dist) {
						best_dist = dist;
						best = idx;
					}
				}
			}
			// With no candidate in the window the pixel keeps its colour.
			if (best >= 0) {
				px[0] = src[best];
				px[1] = src[best + 1];
				px[2] = src[best + 2];
			}
		}
	}
}

// Entry v is floor(255 * L(v / 255)) with the sRGB decoding curve L.
static const uint8_t *_srgb2lin() {
	static uint8_t table[256];
	// The initialiser of a static local runs once, even with concurrent first calls, so the table
	// is complete before it is returned.
	static bool built = [] {
		for (int v = 0; v < 256; v++) {
			double u = v / 255.0;
			// Value 10 takes the linear part and ends as 0; value 128 takes the power part, about
			// 0.2159, and ends as 55.
			double l = u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
			table[v] = (uint8_t)std::floor(255.0 * l);
		}
		// Set explicitly, because a power result a hair below 1 would be floored to 254.
		table[255] = 255;
		return true;
	}();
	(void)built;
	return table;
}

void Image::srgb_to_linear() {
	if (empty()) {
		return;
	}
	CHECK_COND(format != FORMAT_RGB && format != FORMAT_RGBA);
	const uint8_t *t = _srgb2lin();
	int ps = format == FORMAT_RGBA ? 4 : 3;
	// Counts pixels over the whole buffer, so the mipmap levels are converted too. Neither
	// accepted format has a palette behind them.
	int n = data.size() / ps;
	DVector<uint8_t>::Write w = data.write();
	uint8_t *p = w.ptr();
	for (int i = 0; i < n; i++, p += ps) {
		p[0] = t[p[0]];
		p[1] = t[p[1]];
		p[2] = t[p[2]];
	}
}

// Packs X into alpha and Y into grey; the blue component is discarded.
void Image::normalmap_to_xy() {
	convert(FORMAT_RGBA);
	// convert reports nothing to its caller, so the format shows whether it worked.
	if (format != FORMAT_RGBA) {
		return;
	}
	{
		int n = data.size() / 4;
		DVector<uint8_t>::Write w = data.write();
		uint8_t *p = w.ptr();
		for (int i = 0; i < n; i++, p += 4) {
			// Red must be saved to alpha before green overwrites it. A pixel (200, 90, 250, 255)
			// becomes (90, 90, 90, 200).
			p[3] = p[0];
			p[0] = p[1];
			p[2] = p[1];
		}
	}
	// Grey is the mean of three equal bytes, so Y comes through exactly: the pixel above ends as
	// grey 90, alpha 200.
	convert(FORMAT_GRAYSCALE_ALPHA);
}

void Image::make_normalmap(float p_height_scale) {
	(void)p_height_scale;
	if (format >= FORMAT_INDEXED) {
		EXPLAIN("Cannot crop in indexed, compressed or custom image formats.");
		FAIL_NOW();
	}
	CHECK_COND(empty());
	Image normalmap(width, height, false, FORMAT_RGB);
	*this = normalmap;
}

// The alpha byte of pixel i of the base level, for the formats that have
// one; -1 for the others.
static int _alpha_offset(Image::Format p_format, int &r_stride) {
	switch (p_format) {
		case Image::FORMAT_INTENSITY:
			r_stride = 1;
			return 0;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			r_stride = 2;
			return 1;
		case Image::FORMAT_RGBA:
			r_stride = 4;
			return 3;
		default:
			// is_invisible and detect_alpha divide by the stride, so they call this just for the
			// three formats above.
			r_stride = 0;
			return -1;
	}
}

Rect2 Image::get_used_rect() const {
	// Formats whose alpha is not examined here count as used in full.
	if (format == FORMAT_GRAYSCALE || format == FORMAT_RGB || format == FORMAT_INDEXED || format > FORMAT_INDEXED_ALPHA) {
		return Rect2(0, 0, width, height);
	}
	if (empty()) {
		return Rect2();
	}
	int n = width * height;
	int stride;
	int aofs = _alpha_offset(format, stride);
	DVector<uint8_t>::Read r = data.read();
	const uint8_t *pal = _palette_of(format, r.ptr(), data.size());
	// Indexed alpha has no alpha byte per pixel; its alpha is looked up in the palette instead.
	if (aofs < 0 && !pal) {
		return Rect2();
	}
	CHECK_COND_V(data.size() < (aofs < 0 ? n + 1024 : n * stride), Rect2());
	// Starts as an inverted rectangle; maxx still at -1 after the scan means no visible pixel was
	// found.
	int minx = width, miny = height, maxx = -1, maxy = -1;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			int i = y * width + x;
			int a = aofs < 0 ? pal[r[i] * 4 + 3] : r[i * stride + aofs];
			// Alpha 0 to 2 counts as unused.
			if (a > 2) {
				minx = MIN(minx, x);
				miny = MIN(miny, y);
				maxx = MAX(maxx, x);
				maxy = MAX(maxy, y);
			}
		}
	}
	if (maxx < 0) {
		return Rect2();
	}
	// The maxima are inclusive: columns 3 to 7 make a width of 5.
	return Rect2(minx, miny, maxx - minx + 1, maxy - miny + 1);
}

bool Image::is_invisible() const {
	// Decided before the empty test, so an empty RGB image is not invisible while an empty RGBA
	// image is.
	switch (format) {
		case FORMAT_GRAYSCALE:
		case FORMAT_RGB:
		case FORMAT_INDEXED:
			return false;
		default:
			break;
	}
	if (empty()) {
		return true;
	}
	switch (format) {
		case FORMAT_YUV_422:
		case FORMAT_YUV_444:
		case FORMAT_INDEXED_ALPHA:
		case FORMAT_BC2:
		case FORMAT_BC3:
		case FORMAT_PVRTC2_ALPHA:
		case FORMAT_PVRTC4_ALPHA:
			return false;
		case FORMAT_INTENSITY:
		case FORMAT_GRAYSCALE_ALPHA:
		case FORMAT_RGBA: {
			int stride;
			int aofs = _alpha_offset(format, stride);
			// Scans the base level, or as much of it as the data holds.
			int n = MIN(width * height, data.size() / stride);
			DVector<uint8_t>::Read r = data.read();
			for (int i = 0; i < n; i++) {
				// Exactly zero is required here, unlike the tolerance in get_used_rect.
				if (r[i * stride + aofs] != 0) {
					return false;
				}
			}
			return true;
		}
		default:
			return true;
	}
}

Image::AlphaMode Image::detect_alpha() const {
	if (empty()) {
		return ALPHA_NONE;
	}
	switch (format) {
		case FORMAT_INTENSITY:
		case FORMAT_GRAYSCALE_ALPHA:
		case FORMAT_RGBA: {
			int stride;
			int aofs = _alpha_offset(format, stride);
			int n = MIN(width * height, data.size() / stride);
			DVector<uint8_t>::Read r = data.read();
			bool bit = false;
			for (int i = 0; i < n; i++) {
				uint8_t a = r[i * stride + aofs];
				// Alpha 2 to 253 settles the answer at once. 0 and 1 count as transparent, 254 and
				// 255 as opaque.
				if (a > 1 && a < 254) {
					return ALPHA_BLEND;
				}
				if (a < 2) {
					bit = true;
				}
			}
			return bit ? ALPHA_BIT : ALPHA_NONE;
		}
		case FORMAT_INDEXED_ALPHA:
		case FORMAT_BC2:
		case FORMAT_BC3:
		case FORMAT_PVRTC2_ALPHA:
		case FORMAT_PVRTC4_ALPHA:
			// Reported from the format alone; the pixels are not inspected.
			return ALPHA_BLEND;
		default:
			return ALPHA_NONE;
	}
}
