#ifndef IMAGE_H
#define IMAGE_H

#include "core/dvector.h"
#include "core/error_list.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// Pixel data of one of 23 formats: every mipmap level in sequence, base
// level first, in one pooled byte array shared between copies until one of
// them writes (the palette of the indexed formats follows the last level).
// Copies are constant-time; equality is sharing of the byte array.
class Image {
public:
	enum Format {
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

	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384
	};

private:
	Format format = FORMAT_GRAYSCALE;
	DVector<uint8_t> data;
	int width = 0;
	int height = 0;
	int mipmaps = 0;

	static int _get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_mipmaps);

public:
	// Decodes PNG bytes held in memory. Null until the PNG codec installs it
	// while the drivers register at start-up; never cleared afterwards.
	static Image (*_png_mem_loader_func)(const uint8_t *p_png, int p_size);

	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_mipmaps() const { return mipmaps; }
	Format get_format() const { return format; }
	DVector<uint8_t> get_data() const { return data; }

	bool empty() const { return data.size() == 0; }
	bool is_compressed() const { return format > FORMAT_YUV_444; }
	bool operator==(const Image &p_image) const;

	// Validating creation: sides 1..16384 and, for every format but
	// FORMAT_CUSTOM, the data size the format needs. On failure the image
	// is left as it was.
	void create(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);

	// Through the image loader registry: ERR_FILE_UNRECOGNIZED when no loader
	// takes the file, the open error when it cannot be opened.
	Error load(const String &p_path);

	static int get_format_pixel_size(Format p_format);
	static int get_format_pixel_rshift(Format p_format);
	static int get_format_pallete_size(Format p_format);
	static int get_image_data_size(int p_width, int p_height, Format p_format, int p_mipmaps = 0);
	static int get_image_required_mipmaps(int p_width, int p_height, Format p_format);

	Image() {}
	Image(int p_width, int p_height, int p_mipmaps, Format p_format, const DVector<uint8_t> &p_data);
	// The decoded picture when the PNG hook is installed, otherwise the empty
	// image (without a report: start-up asks before the codec may exist).
	Image(const uint8_t *p_png, int p_size);
};

#endif // IMAGE_H
