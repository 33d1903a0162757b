// Image compression through the hooks, the BC1 to BC3 block decoder
// (single blocks with known answers, and a level layout), and the XPM
// reader, including pictures that lie about their own shape.

#include "core/image.h"

#include <gtest/gtest.h>

#include <squish.h>

#include "tests/core/image_test_util.h"
#include "tests/support/core_test_support.h"

static std::vector<uint8_t> first_pixel(const Image &p_img) {
	std::vector<uint8_t> b = image_bytes(p_img);
	return std::vector<uint8_t>(b.begin(), b.begin() + 4);
}

static int hook_calls = 0;
static void counting_hook(Image *p_img) {
	hook_calls++;
	*p_img = make_image(1, 1, Image::FORMAT_GRAYSCALE, { 1 });
}

TEST(ImageCompress, HooksAndMissingHooks) {
	ErrorCapture errors;
	Image img = make_image(1, 1, Image::FORMAT_RGB, { 1, 2, 3 });
	EXPECT_EQ(img.compress(Image::COMPRESS_BC), ERR_UNAVAILABLE);
	EXPECT_EQ(errors.count(), 1u);
	// Every value the enumeration can hold names a mode: an unknown one comes
	// from a script, as a number, and compresses nothing.
	EXPECT_EQ(img.compressed(7).get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);

	errors.clear();
	EXPECT_EQ(img.decompress(), ERR_UNAVAILABLE);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);

	Image::set_compress_bc_func(counting_hook);
	EXPECT_EQ(img.compress(Image::COMPRESS_BC), OK);
	Image::set_compress_bc_func(nullptr);
	EXPECT_EQ(hook_calls, 1);
	EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);

	// save_png without the PNG saver: unavailable, no report.
	errors.clear();
	if (!Image::save_png_func) {
		EXPECT_EQ(img.save_png("/nonexistent/x.png"), ERR_UNAVAILABLE);
		EXPECT_EQ(errors.count(), 0u);
	}
}

TEST(ImageBC, SingleBlocks) {
	struct Case {
		const char *what;
		Image::Format format;
		std::vector<uint8_t> block;
		std::vector<uint8_t> pixel; // the pixel at (1, 2)
	} cases[] = {
		{ "bc1 index 0 of white", Image::FORMAT_BC1, { 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, { 248, 252, 248, 255 } },
		{ "bc1 index 2: two thirds", Image::FORMAT_BC1, { 0xFF, 0xFF, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA }, { 165, 168, 165, 255 } },
		{ "bc1 c0 = c1 index 3 is transparent", Image::FORMAT_BC1, { 0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF }, { 0, 0, 0, 0 } },
		{ "bc1 c0 = c1 index 2 is the mean", Image::FORMAT_BC1, { 0x1F, 0, 0x1F, 0, 0xAA, 0xAA, 0xAA, 0xAA }, { 0, 0, 248, 255 } },
		{ "bc2 nibble F", Image::FORMAT_BC2, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, { 248, 252, 248, 255 } },
		{ "bc2 nibble 1, four colours even when c0 <= c1", Image::FORMAT_BC2, { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, { 165, 168, 165, 17 } },
		// 48-bit index word: pixel (1, 2) is index 9, bits 27-29.
		{ "bc3 a0 > a1 index 2", Image::FORMAT_BC3, { 255, 0, 0, 0, 0, 0x10, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, { 248, 252, 248, 218 } },
		{ "bc3 a0 <= a1 index 6", Image::FORMAT_BC3, { 0, 255, 0, 0, 0, 0x30, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, { 248, 252, 248, 0 } },
		{ "bc3 a0 <= a1 index 7", Image::FORMAT_BC3, { 0, 255, 0, 0, 0, 0x38, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 }, { 248, 252, 248, 255 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img = make_image(4, 4, c.format, c.block);
		ASSERT_FALSE(img.empty());
		EXPECT_EQ(img.decompress(), OK);
		ASSERT_EQ(img.get_format(), Image::FORMAT_RGBA);
		std::vector<uint8_t> b = image_bytes(img);
		EXPECT_EQ(std::vector<uint8_t>(b.begin() + (2 * 4 + 1) * 4, b.begin() + (2 * 4 + 1) * 4 + 4), c.pixel);
	}
}

TEST(ImageBC, LevelsAndBlockOrder) {
	// 8 x 8 BC1 with its chain: four blocks, then one for 4 x 4. Each block
	// is a solid colour (index 0 of c0).
	std::vector<uint8_t> data;
	const uint16_t colours[5] = { 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000 };
	for (uint16_t c : colours) {
		data.insert(data.end(), { (uint8_t)(c & 255), (uint8_t)(c >> 8), 0, 0, 0, 0, 0, 0 });
	}
	Image img = make_image(8, 8, Image::FORMAT_BC1, data, 1);
	ASSERT_FALSE(img.empty());
	TestOS::get()->begin_capture();
	img.decompress();
	EXPECT_EQ(TestOS::get()->end_capture(), "decompressing bc\n");
	ASSERT_EQ(img.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(img.get_mipmaps(), 1);
	EXPECT_EQ(img.get_width(), 8);
	std::vector<uint8_t> b = image_bytes(img);
	ASSERT_EQ(b.size(), (8 * 8 + 4 * 4) * 4u);
	auto at = [&](int x, int y) { return std::vector<uint8_t>(b.begin() + (y * 8 + x) * 4, b.begin() + (y * 8 + x) * 4 + 4); };
	EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{ 248, 0, 0, 255 }));
	EXPECT_EQ(at(7, 0), (std::vector<uint8_t>{ 0, 252, 0, 255 }));
	EXPECT_EQ(at(0, 7), (std::vector<uint8_t>{ 0, 0, 248, 255 }));
	EXPECT_EQ(at(7, 7), (std::vector<uint8_t>{ 248, 252, 248, 255 }));
	EXPECT_EQ(std::vector<uint8_t>(b.begin() + 256, b.begin() + 260), (std::vector<uint8_t>{ 0, 0, 0, 255 }));

	// A 2 x 2 base takes the top-left of its one block.
	Image small = make_image(2, 2, Image::FORMAT_BC1, { 0xFF, 0xFF });
	ASSERT_FALSE(small.empty());
	small.decompress();
	// Two bytes cannot hold a block: nothing is read, the pixels stay zero.
	EXPECT_EQ(image_bytes(small), std::vector<uint8_t>(16, 0));

	// Below 4 x 4 the BC chain has a block-sized level that RGBA cannot
	// hold: it is dropped, leaving a whole RGBA image.
	Image tiny_chain(1, 1, true, Image::FORMAT_BC1);
	ASSERT_EQ(tiny_chain.get_mipmaps(), 1);
	tiny_chain.decompress();
	EXPECT_EQ(tiny_chain.get_mipmaps(), 0);
	EXPECT_EQ(tiny_chain.get_data().size(), 4);

	// BC4 and BC5 have no decoder: RGBA of the same shape, zero.
	Image bc4(4, 4, false, Image::FORMAT_BC4);
	bc4.decompress();
	EXPECT_EQ(bc4.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(image_bytes(bc4), std::vector<uint8_t>(64, 0));
}

static const char *cursor_xpm[] = {
	"4 3 3 1",
	". c #FF00FF",
	"a c #102030",
	"b\tc\t#FFFFFF",
	"ab..",
	".ba.",
	"..ab",
};

TEST(ImageXPM, PicturesAndTheirFaults) {
	ErrorCapture errors;
	Image img(cursor_xpm);
	EXPECT_EQ(errors.count(), 0u);
	ASSERT_EQ(img.get_format(), Image::FORMAT_RGBA);
	ASSERT_EQ(img.get_width(), 4);
	ASSERT_EQ(img.get_height(), 3);
	EXPECT_EQ(first_pixel(img), (std::vector<uint8_t>{ 0x10, 0x20, 0x30, 255 }));
	std::vector<uint8_t> b = image_bytes(img);
	EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{ 0, 0, 0, 0 }));
	EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 8), (std::vector<uint8_t>{ 255, 255, 255, 255 }));

	// A tab between header fields reads as a blank; no #FF00FF: RGB.
	const char *tabbed[] = { "2\t1 1 2", "xy c #0A0B0C", "xyxy" };
	Image t(tabbed);
	EXPECT_EQ(t.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(image_bytes(t), (std::vector<uint8_t>{ 10, 11, 12, 10, 11, 12 }));

	// An undefined key stops the reading; rows before it stay written.
	const char *undefined[] = { "2 2 1 1", "a c #FFFFFF", "aa", "az" };
	errors.clear();
	Image u(undefined);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(image_bytes(u), (std::vector<uint8_t>{ 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0 }));

	// Rows shorter than the header promises stop at the row's end instead
	// of reading past it; "None" and other keys record nothing.
	const char *short_row[] = { "3 1 2 1", "a c None", "b c #010203", "b" };
	errors.clear();
	Image s(short_row);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(image_bytes(s), (std::vector<uint8_t>{ 1, 2, 3, 0, 0, 0, 0, 0, 0 }));

	struct Bad {
		const char *header;
	} bad[] = { { "4 4 32767 1" }, { "4 4 1 6" }, { "32768 1 1 1" }, { "1 32768 1 1" }, { "20000 1 1 1" }, { "0 0 0 0" } };
	for (const Bad &c : bad) {
		const char *xpm[] = { c.header, "a c #000000", "a" };
		errors.clear();
		Image x(xpm);
		EXPECT_EQ(errors.count(), 1u) << c.header;
		EXPECT_TRUE(x.empty()) << c.header;
	}
}

// Random blocks against an independent decoder. It widens 5:6:5 endpoints
// by replicating their top bits where this decoder only shifts, so colours
// may differ by what the low bits add (at most 7 at the endpoints, 8 after
// the integer thirds); alpha has no such step and must match exactly.
TEST(ImageBC, RandomBlocksAgainstAnIndependentDecoder) {
	struct Kind {
		Image::Format format;
		int flags;
		int bytes;
	} kinds[] = { { Image::FORMAT_BC1, squish::kDxt1, 8 }, { Image::FORMAT_BC2, squish::kDxt3, 16 }, { Image::FORMAT_BC3, squish::kDxt5, 16 } };
	uint32_t seed = 12345;
	auto next = [&]() {
		seed = seed * 1664525u + 1013904223u;
		return (uint8_t)(seed >> 24);
	};
	for (const Kind &k : kinds) {
		for (int round = 0; round < 500; round++) {
			std::vector<uint8_t> block(k.bytes);
			for (uint8_t &b : block) {
				b = next();
			}
			Image img = make_image(4, 4, k.format, block);
			img.decompress();
			std::vector<uint8_t> ours = image_bytes(img);
			uint8_t ref[64];
			squish::Decompress(ref, block.data(), k.flags);
			for (int i = 0; i < 64; i++) {
				if (i % 4 == 3) {
					ASSERT_EQ(ours[i], ref[i]) << "format " << k.format << " round " << round << " byte " << i;
				} else {
					ASSERT_LE(ours[i], ref[i]) << "format " << k.format << " round " << round << " byte " << i;
					ASSERT_LE(ref[i] - ours[i], 8) << "format " << k.format << " round " << round << " byte " << i;
				}
			}
		}
	}
}
