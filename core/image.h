#ifndef IMAGE_H
#define IMAGE_H

#include "core/color.h"
#include "core/dvector.h"
#include "core/error_list.h"
#include "core/math/math_2d.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// Pixel data of one of 23 formats: every mipmap level in sequence, base
// level first, in one pooled byte array shared between copies until one of
// them writes (the palette of the indexed formats follows the last level).
// Copies are constant-time; equality is sharing of the byte array.
//
// Level k has the base sides halved k times, never below the format's
// smallest level (1 x 1, 4 x 4 for BC and ETC, 8 x 8 for PVRTC 4-bit and
// ATC, 16 x 8 for PVRTC 2-bit); its byte size is (w * h * pixel size) >>
// the format's right shift, and its offset the sum of the levels before it.
//
// Only the five formats below FORMAT_INDEXED can be edited, resized,
// flipped, cropped or get mipmaps; the codecs reach the block formats
// through the static hooks below, which the drivers install at start-up.
class Image {
public:
	enum Format : int {
		FORMAT_GRAYSCALE,
		FORMAT_INTENSITY,
		FORMAT_GRAYSCALE_ALPHA,
		FORMAT_RGB,
		FORMAT_RGBA,
		FORMAT_INDEXED,
		FORMAT_INDEXED_ALPHA,
		FORMAT_YUV_422,
		FORMAT_YUV_444,
		FORMAT_BC1,
		FORMAT_BC2,
		FORMAT_BC3,
		FORMAT_BC4,
		FORMAT_BC5,
		FORMAT_PVRTC2,
		FORMAT_PVRTC2_ALPHA,
		FORMAT_PVRTC4,
		FORMAT_PVRTC4_ALPHA,
		FORMAT_ETC,
		FORMAT_ATC,
		FORMAT_ATC_ALPHA_EXPLICIT,
		FORMAT_ATC_ALPHA_INTERPOLATED,
		FORMAT_CUSTOM,
		FORMAT_MAX
	};

	enum CompressMode {
		COMPRESS_BC,
		COMPRESS_PVRTC2,
		COMPRESS_PVRTC4,
		COMPRESS_ETC
	};

	enum Interpolation {
		INTERPOLATE_NEAREST,
		INTERPOLATE_BILINEAR,
		INTERPOLATE_CUBIC
	};

	enum AlphaMode {
		ALPHA_NONE,
		ALPHA_BIT,
		ALPHA_BLEND
	};

	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384
	};

	// One pixel while it is decoded or encoded.
	struct BColor {
		uint8_t r = 0;
		uint8_t g = 0;
		uint8_t b = 0;
		uint8_t a = 0;
		BColor() {}
		BColor(uint8_t p_r, uint8_t p_g, uint8_t p_b, uint8_t p_a)
		    : r(p_r), g(p_g), b(p_b), a(p_a) {}
	};

private:
	Format format = FORMAT_GRAYSCALE;
	DVector<uint8_t> data;
	int width = 0;
	int height = 0;
	int mipmaps = 0;

	static int _get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_mipmaps);

	// p_data points at the level; p_palette at the palette of the indexed
	// formats, which sits at the end of the whole array whatever the level
	// (_palette_of finds it; null for the other formats).
	BColor _get_pixelw(int p_x, int p_y, int p_width, const uint8_t *p_data, const uint8_t *p_palette) const;
	static const uint8_t *_palette_of(Format p_format, const uint8_t *p_array, int p_size);

public:
	// A byte is the float byte * (1/255); a channel becomes the byte of
	// channel * 255 truncated toward zero, its low 8 bits kept (channels
	// outside 0..1 wrap; non-finite or huge ones give 0). The round trip
	// byte -> float -> byte is exact for every byte.
	static uint8_t _channel_to_byte(float p_c) {
		double v = (double)p_c * 255.0;
		if (!(v > -2147483648.0 && v < 2147483648.0)) {
			return 0;
		}
		return (uint8_t)(int32_t)v;
	}
	static BColor _color_to_bcolor(const Color &p_c) {
		return BColor(_channel_to_byte(p_c.r), _channel_to_byte(p_c.g), _channel_to_byte(p_c.b), _channel_to_byte(p_c.a));
	}
	static Color _bcolor_to_color(const BColor &p_c) {
		const double k = 1.0 / 255.0;
		return Color(p_c.r * k, p_c.g * k, p_c.b * k, p_c.a * k);
	}

private:
	void _put_pixelw(int p_x, int p_y, int p_width, const BColor &p_color, uint8_t *p_data);
	// Offset, byte size and sides of a level; level 0 for negative levels
	// gives offset 0, size 0 and the base sides.
	void _get_mipmap_offset_and_size(int p_level, int &r_offset, int &r_size, int &r_width, int &r_height) const;

public:
	// Hooks the codec drivers install while they register; each stays null
	// until then and every user fails softly on null. Never cleared.
	static Image (*_png_mem_loader_func)(const uint8_t *p_png, int p_size);
	static Error (*save_png_func)(const String &p_path, Image &p_image);
	static DVector<uint8_t> (*lossless_packer)(const Image &p_image);
	static Image (*lossless_unpacker)(const DVector<uint8_t> &p_data);
	static DVector<uint8_t> (*lossy_packer)(const Image &p_image, float p_quality);
	static Image (*lossy_unpacker)(const DVector<uint8_t> &p_data);
	static void (*_image_compress_bc_func)(Image *);
	static void (*_image_compress_pvrtc2_func)(Image *);
	static void (*_image_compress_pvrtc4_func)(Image *);
	static void (*_image_compress_etc_func)(Image *);
	static void (*_image_decompress_pvrtc)(Image *);
	static void (*_image_decompress_etc)(Image *);

	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_mipmaps() const { return mipmaps; }
	Format get_format() const { return format; }
	DVector<uint8_t> get_data() const { return data; }

	bool empty() const { return data.size() == 0; }
	bool is_compressed() const { return format > FORMAT_YUV_444; }
	bool operator==(const Image &p_image) const;

	// Validating creation: sides 1..16384, 0 <= mipmaps <= the full chain
	// and, for every format but FORMAT_CUSTOM, the data size the format
	// needs. On failure the image is left as it was.
	void create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
	// Zero-filled; the full chain when p_use_mipmaps. Sides out of 1..16384
	// are refused with a report (the image is left as it was).
	void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	// From an XPM picture: header, colour lines, pixel rows.
	void create(const char **p_xpm);

	// Pixel access (level 0 is the base level).
	Color get_pixel(int p_x, int p_y, int p_mipmap_level = 0) const;
	void put_pixel(int p_x, int p_y, const Color &p_color, int p_mipmap_level = 0);
	int get_indexed_pixel(int p_x, int p_y, int p_mipmap_level = 0) const;
	void put_indexed_pixel(int p_x, int p_y, uint8_t p_idx, int p_mipmap_level = 0);
	void set_pallete(const DVector<uint8_t> &p_data);

	// Regions, on base levels only. Rectangles are clipped to the images.
	void blit_rect(const Image &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
	Image get_rect(const Rect2 &p_area) const;
	void brush_transfer(const Image &p_src, const Image &p_brush, const Point2 &p_dest);
	Image brushed(const Image &p_src, const Image &p_brush, const Point2 &p_dest) const;
	void crop(int p_width, int p_height);
	void flip_x();
	void flip_y();

	// Colour and alpha.
	void premultiply_alpha();
	void fix_alpha_edges();
	void srgb_to_linear();
	void normalmap_to_xy();
	void make_normalmap(float p_height_scale = 1.0);
	Rect2 get_used_rect() const;
	bool is_invisible() const;
	AlphaMode detect_alpha() const;

	// Conversion, resizing and mipmaps.
	void convert(Format p_new_format);
	void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	Image resized(int p_width, int p_height, int p_interpolation = INTERPOLATE_BILINEAR) const;
	Image converted(int p_new_format) const;
	void resize_to_po2(bool p_square = false);
	Error generate_mipmaps(int p_amount = -1, bool p_keep_existing = false);
	void clear_mipmaps();

	// Compression through the hooks; BC1 to BC3 decode here.
	Error compress(CompressMode p_mode = COMPRESS_BC);
	Image compressed(int p_mode) const;
	Error decompress();
	Image decompressed() const;
	static void set_compress_bc_func(void (*p_compress_func)(Image *));
	void _decompress_bc();

	// Through the image loader registry: ERR_FILE_UNRECOGNIZED when no loader
	// takes the file, the open error when it cannot be opened.
	Error load(const String &p_path);
	// ERR_UNAVAILABLE (no report) until the PNG saver installs its hook.
	Error save_png(const String &p_path);

	static int get_format_pixel_size(Format p_format);
	static int get_format_pixel_rshift(Format p_format);
	static int get_format_pallete_size(Format p_format);
	static int get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps = 0);
	static int get_image_required_mipmaps(int p_width, int p_height, Format p_format);

	int get_mipmap_offset(int p_mipmap) const;
	void get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const;
	void get_mipmap_offset_size_and_dimensions(int p_mipmap, int &r_offset, int &r_size, int &r_w, int &r_h) const;

	Image() {}
	Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
	Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	// The decoded picture when the PNG hook is installed, otherwise the empty
	// image (without a report: start-up asks before the codec may exist).
	Image(const uint8_t *p_png, int p_size);
	Image(const char **p_xpm);
};


#endif // IMAGE_H
