// The Image data model: sizes of every level by format, the validating and
// the blank create, the level layout, sharing of the byte array, and the
// per-format pixel decoding (through get_pixel).

#include "core/image.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/core/image_test_util.h"
#include "tests/support/core_test_support.h"

// Pins the arithmetic that lays out an image in memory, then the images built on it. The static
// size and level-count functions are tried first from tables, because create checks its data
// against such a size and level offsets are sums of them. Later tests build pictures a few pixels
// wide, from listed bytes or blank, and compare what image_bytes or get_pixel gives back with
// values worked out by hand. Where refusals matter an ErrorCapture counts the reports, and it has
// to be cleared between steps for a count to belong to one call.
TEST(ImageDataSize, LevelsPaletteAndBlocks) {
	struct Case {
		int width, height;
		Image::Format format;
		// Levels below the base; -1 stands for the whole chain. 16 x 8 BC1 with -1 is 64 + 16 + 8:
		// the 4 x 2 level is raised to a 4 x 4 block of 8 bytes and ends the chain.
		int mipmaps;
		// Totals stop at INT_MAX instead of wrapping: a billion extra RGB levels of at least 3
		// bytes each are more than an int holds. Levels asked for past the end of the chain repeat
		// the smallest one, so 8 x 8 BC1 with 5 is 32 plus five blocks of 8.
		int bytes;
	} cases[] = {
		{ 4, 4, Image::FORMAT_RGBA, 0, 64 },
		{ 4, 4, Image::FORMAT_RGBA, 2, 64 + 16 + 4 },
		{ 1, 1, Image::FORMAT_RGB, 3, 4 * 3 },
		{ 8, 8, Image::FORMAT_BC1, 5, 32 + 5 * 8 },
		{ 2, 2, Image::FORMAT_INDEXED, 0, 768 + 4 },
		{ 4, 4, Image::FORMAT_INDEXED_ALPHA, 0, 16 + 1024 },
		{ 16, 8, Image::FORMAT_BC1, -1, 64 + 16 + 8 },
		{ 256, 256, Image::FORMAT_RGBA, -1, 4 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1) },
		// The base level is never raised to the smallest block.
		{ 2, 2, Image::FORMAT_BC1, 0, 2 },
		{ 2, 2, Image::FORMAT_RGB, 1000000000, INT_MAX },
		{ 16384, 16384, Image::FORMAT_RGBA, INT_MAX, INT_MAX },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " mipmaps " << c.mipmaps);
		EXPECT_EQ(Image::get_image_data_size(c.width, c.height, c.format, c.mipmaps), c.bytes);
	}
	struct Chain {
		int width, height;
		Image::Format format;
		// Halvings down to the smallest size the format allows, base not counted. PVRTC2 ends at
		// 16 x 8, so 64 x 64 passes 32 x 32 and 16 x 16 before it and has 3, while 16 x 8 itself
		// has 0.
		int levels;
	} chains[] = {
		{ 16, 16, Image::FORMAT_RGBA, 4 },
		{ 256, 256, Image::FORMAT_RGBA, 8 },
		{ 1, 1, Image::FORMAT_RGB, 0 },
		{ 8, 8, Image::FORMAT_BC1, 1 },
		{ 16, 8, Image::FORMAT_BC1, 2 },
		{ 16, 8, Image::FORMAT_PVRTC2, 0 },
		{ 64, 64, Image::FORMAT_PVRTC2, 3 },
		{ 8, 8, Image::FORMAT_PVRTC4, 0 },
		// A side below the floor gains one level at the floor.
		{ 2, 2, Image::FORMAT_BC1, 1 },
	};
	for (const Chain &c : chains) {
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
		EXPECT_EQ(Image::get_image_required_mipmaps(c.width, c.height, c.format), c.levels);
	}
}

TEST(ImageCreate, ValidatingCreateRefusesAndKeepsTheImage) {
	ErrorCapture errors;
	// The single byte 9 is the witness: a refused create must leave size, format and data as they
	// are here.
	Image img = make_image(1, 1, Image::FORMAT_GRAYSCALE, { 9 });
	ASSERT_FALSE(img.empty());

	struct Case {
		const char *what;
		int w, h, mipmaps;
		Image::Format format;
		// Length of the array handed in. For width 16385 it equals width times height, so the side
		// is what gets refused and not the length.
		int bytes;
	} cases[] = {
		{ "17 bytes for 4x4 grey", 4, 4, 0, Image::FORMAT_GRAYSCALE, 17 },
		{ "width 0", 0, 4, 0, Image::FORMAT_GRAYSCALE, 0 },
		{ "width 16385", 16385, 1, 0, Image::FORMAT_GRAYSCALE, 16385 },
		{ "negative height", 4, -1, 0, Image::FORMAT_GRAYSCALE, 16 },
		{ "negative mipmaps", 4, 4, -1, Image::FORMAT_GRAYSCALE, 16 },
		// Levels past the chain would only repeat 1 x 1.
		{ "mipmaps past the chain", 1, 1, 2, Image::FORMAT_GRAYSCALE, 3 },
		{ "format past the table", 1, 1, 0, (Image::Format)30, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		errors.clear();
		img.create(c.w, c.h, c.mipmaps, c.format, image_bytes_dv(std::vector<uint8_t>(MAX(c.bytes, 0))));
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(img.get_width(), 1);
		EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(image_bytes(img), std::vector<uint8_t>{ 9 });
	}
	errors.clear();
	img.create(4, 4, 0, Image::FORMAT_GRAYSCALE, image_bytes_dv(std::vector<uint8_t>(17)));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_data.size()!=size ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "Expected data size of 16 in Image::create()");
	errors.clear();
	img.create(0, 4, 0, Image::FORMAT_GRAYSCALE, image_bytes_dv({}));
	img.create(4, 16385, 0, Image::FORMAT_GRAYSCALE, image_bytes_dv({}));
	// One index check on side - 1 covers both ends: width 0 gives -1, and height 16385 gives
	// 16384, beyond the last index.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_width-1 out of size (MAX_WIDTH).", "Index p_height-1 out of size (MAX_HEIGHT)." }));

	// Custom data of any size is taken as it is.
	errors.clear();
	// Two bytes for 3 x 3 pixels pass because the length check does not apply to this format.
	img.create(3, 3, 0, Image::FORMAT_CUSTOM, image_bytes_dv({ 1, 2 }));
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(img.get_format(), Image::FORMAT_CUSTOM);
}

TEST(ImageCreate, BlankCreateIsZeroFilledWithItsChain) {
	Image img(6, 4, true, Image::FORMAT_RGB);
	EXPECT_EQ(img.get_mipmaps(), 2); // 3x2, 1x1
	std::vector<uint8_t> bytes = image_bytes(img);
	// Sides halve rounding down: 24 + 6 + 1 pixels of 3 bytes, 93 in all.
	EXPECT_EQ(bytes.size(), (size_t)(6 * 4 + 3 * 2 + 1) * 3);
	EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));

	ErrorCapture errors;
	Image bad(0, 4, false, Image::FORMAT_RGB);
	EXPECT_TRUE(bad.empty());
	EXPECT_EQ(errors.count(), 1u);
}

TEST(ImageLayout, MipmapOffsetsSizesAndDimensions) {
	Image img(16, 8, true, Image::FORMAT_BC1);
	ASSERT_EQ(img.get_mipmaps(), 2);
	struct Level {
		// Offsets are running sums of the sizes before: 0, then 64, then 64 + 16 = 80. The last
		// level would be 4 x 2 by halving and reports the 4 x 4 it occupies.
		int offset, size, w, h;
	} levels[] = { { 0, 64, 16, 8 }, { 64, 16, 8, 4 }, { 80, 8, 4, 4 } };
	// Three rounds for two mipmaps, because get_mipmaps leaves out the base.
	for (int i = 0; i < 3; i++) {
		int ofs, size, w, h;
		img.get_mipmap_offset_size_and_dimensions(i, ofs, size, w, h);
		EXPECT_EQ(ofs, levels[i].offset) << i;
		EXPECT_EQ(size, levels[i].size) << i;
		EXPECT_EQ(w, levels[i].w) << i;
		EXPECT_EQ(h, levels[i].h) << i;
		EXPECT_EQ(img.get_mipmap_offset(i), levels[i].offset);
	}
	ErrorCapture errors;
	EXPECT_EQ(img.get_mipmap_offset(3), -1);
	EXPECT_EQ(errors.count(), 1u);
	// Starting at 7 shows that the call below really writes both outputs, even for a level below
	// 0.
	int ofs = 7, size = 7, w, h;
	img.get_mipmap_offset_and_size(-1, ofs, size);
	EXPECT_EQ(ofs, 0);
	EXPECT_EQ(size, 0);
	img.get_mipmap_offset_size_and_dimensions(-1, ofs, size, w, h);
	EXPECT_EQ(w, 16);
	EXPECT_EQ(h, 8);

	// The palette of an indexed image follows every level.
	Image pal(4, 4, false, Image::FORMAT_INDEXED_ALPHA);
	EXPECT_EQ(image_bytes(pal).size(), 16u + 1024u);
}

TEST(ImageSharing, EqualityIsSharingOfTheByteArray) {
	DVector<uint8_t> d = image_bytes_dv({ 1, 2, 3, 4 });
	Image a(2, 2, 0, Image::FORMAT_GRAYSCALE, d);
	Image b(2, 2, 0, Image::FORMAT_GRAYSCALE, d);
	// Same bytes in an array of its own, so a comparison by content would take it for equal to a.
	Image c = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 4 });
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a == c);
	EXPECT_TRUE(Image() == Image());
	// A write copies the bytes first: the images stop sharing.
	b.put_pixel(0, 0, Color(1.0 / 255, 1.0 / 255, 1.0 / 255));
	EXPECT_FALSE(a == b);
	// The pixel already held 1, so the write changes no value; the images differ solely by owning
	// separate arrays.
	EXPECT_EQ(image_bytes(a), image_bytes(b));
}

TEST(ImagePixelFormats, DecodeEveryUncompressedLayout) {
	ErrorCapture errors;
	std::vector<uint8_t> palette(768, 0);
	// Entry 5 starts at byte 15, three bytes to an entry.
	palette[5 * 3] = 10, palette[5 * 3 + 1] = 20, palette[5 * 3 + 2] = 30;
	// Two index bytes come first, one per pixel, and the palette is appended behind them, as the
	// format stores it.
	std::vector<uint8_t> indexed = { 5, 0 };
	indexed.insert(indexed.end(), palette.begin(), palette.end());
	std::vector<uint8_t> palette_a(1024, 0);
	palette_a[1 * 4] = 1, palette_a[1 * 4 + 1] = 2, palette_a[1 * 4 + 2] = 3, palette_a[1 * 4 + 3] = 4;
	std::vector<uint8_t> indexed_a = { 0, 1 };
	indexed_a.insert(indexed_a.end(), palette_a.begin(), palette_a.end());

	struct Case {
		const char *what;
		Image::Format format;
		std::vector<uint8_t> bytes;
		// Which of the two pixels to read. Taking pixel 1 in some cases also checks the step
		// between pixels, such as 4 bytes in RGBA.
		int x;
		uint8_t r, g, b, a;
	} cases[] = {
		{ "grey", Image::FORMAT_GRAYSCALE, { 77, 0 }, 0, 77, 77, 77, 255 },
		{ "intensity", Image::FORMAT_INTENSITY, { 0, 77 }, 1, 255, 255, 255, 77 },
		{ "grey alpha", Image::FORMAT_GRAYSCALE_ALPHA, { 1, 2, 30, 40 }, 1, 30, 30, 30, 40 },
		{ "rgb", Image::FORMAT_RGB, { 255, 0, 128, 1, 2, 3 }, 0, 255, 0, 128, 255 },
		{ "rgba", Image::FORMAT_RGBA, { 0, 0, 0, 0, 9, 8, 7, 6 }, 1, 9, 8, 7, 6 },
		{ "indexed", Image::FORMAT_INDEXED, indexed, 0, 10, 20, 30, 255 },
		{ "indexed alpha", Image::FORMAT_INDEXED_ALPHA, indexed_a, 1, 1, 2, 3, 4 },
		{ "yuv444 black", Image::FORMAT_YUV_444, { 16, 128, 128, 0, 0, 0 }, 0, 0, 0, 0, 255 },
		{ "yuv444 white", Image::FORMAT_YUV_444, { 0, 0, 0, 235, 128, 128 }, 1, 254, 254, 254, 255 },
		// The even pixel reads Y0 U Y1 V as Y U . V; the odd one as . U Y V.
		{ "yuv422 even", Image::FORMAT_YUV_422, { 235, 128, 16, 128 }, 0, 254, 254, 254, 255 },
		{ "yuv422 odd", Image::FORMAT_YUV_422, { 235, 128, 16, 128 }, 1, 0, 0, 0, 255 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img = make_image(2, 1, c.format, c.bytes);
		ASSERT_FALSE(img.empty());
		Color px = img.get_pixel(c.x, 0);
		EXPECT_EQ(Image::_color_to_bcolor(px).r, c.r);
		EXPECT_EQ(Image::_color_to_bcolor(px).g, c.g);
		EXPECT_EQ(Image::_color_to_bcolor(px).b, c.b);
		EXPECT_EQ(Image::_color_to_bcolor(px).a, c.a);
	}
	EXPECT_EQ(errors.count(), 0u);

	// An odd width leaves the last pixel without the partner that holds V:
	// it reads V as neutral instead of reading past the picture.
	Image lone = make_image(3, 1, Image::FORMAT_YUV_422, { 16, 128, 16, 128, 235, 128 });
	ASSERT_FALSE(lone.empty());
	// Pixel 2 finds its Y in byte 4 and U in byte 5; V would be byte 7 of an array that ends after
	// 6. Neutral V is 128, hence the same 254 grey as a full pair gives.
	Image::BColor last = Image::_color_to_bcolor(lone.get_pixel(2, 0));
	EXPECT_EQ(last.r, 254);
	EXPECT_EQ(last.g, 254);
	EXPECT_EQ(last.b, 254);
	// Conversion walks over the lone pixel too: 3 pixels of 3 bytes.
	EXPECT_EQ(lone.converted(Image::FORMAT_RGB).get_data().size(), 9);
}

TEST(ImagePixelFormats, ColourByteRoundTripAndPixelSizeReports) {
	// Each byte value must survive the trip through a float colour, since other tests compare
	// colours after turning them back into bytes.
	for (int v = 0; v < 256; v++) {
		Color c = Image::_bcolor_to_color(Image::BColor(v, v, v, v));
		EXPECT_EQ(Image::_color_to_bcolor(c).r, v);
	}
	// Out of range channels keep the low 8 bits; non-finite ones give 0.
	EXPECT_EQ(Image::_channel_to_byte(2.0f), (uint8_t)510);
	EXPECT_EQ(Image::_channel_to_byte(NAN), 0);
	EXPECT_EQ(Image::_channel_to_byte(1e30f), 0);

	ErrorCapture errors;
	// A format without a known pixel size is reported and still answers 1, so a caller gets a
	// usable non-zero number.
	EXPECT_EQ(Image::get_format_pixel_size(Image::FORMAT_CUSTOM), 1);
	EXPECT_EQ(Image::get_format_pixel_size((Image::Format)23), 1);
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].detail, "pixel size requested for custom image format, and it's unknown obviously");
	EXPECT_EQ(errors.get()[1].detail, "Cannot obtain pixel size from this format");
}
