// Image conversion, the three scalers and the mipmap chain: exact bytes for
// small pictures, the refusals with their explanation texts, and sides whose
// products overflow 32 bits in the bilinear position arithmetic.

#include "core/image.h"

#include <gtest/gtest.h>

#include "tests/core/image_test_util.h"
#include "tests/support/core_test_support.h"

TEST(ImageConvert, PairsOfFormats) {
	struct Case {
		const char *what;
		Image::Format from;
		std::vector<uint8_t> bytes;
		Image::Format to;
		std::vector<uint8_t> expected;
	} cases[] = {
		{ "rgb to grey: unweighted mean", Image::FORMAT_RGB, { 10, 20, 30, 40, 50, 60 }, Image::FORMAT_GRAYSCALE, { 20, 50 } },
		{ "intensity to rgba", Image::FORMAT_INTENSITY, { 77, 0 }, Image::FORMAT_RGBA, { 255, 255, 255, 77, 255, 255, 255, 0 } },
		{ "rgba to intensity takes alpha", Image::FORMAT_RGBA, { 1, 2, 3, 4, 5, 6, 7, 8 }, Image::FORMAT_INTENSITY, { 4, 8 } },
		{ "grey to rgb repeats", Image::FORMAT_GRAYSCALE, { 9, 200 }, Image::FORMAT_RGB, { 9, 9, 9, 200, 200, 200 } },
		{ "yuv444 to rgb", Image::FORMAT_YUV_444, { 16, 128, 128, 235, 128, 128 }, Image::FORMAT_RGB, { 0, 0, 0, 254, 254, 254 } },
		// No encoder into YUV: the result stays zero.
		{ "rgb to yuv444", Image::FORMAT_RGB, { 1, 2, 3, 4, 5, 6 }, Image::FORMAT_YUV_444, { 0, 0, 0, 0, 0, 0 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img = make_image(2, 1, c.from, c.bytes);
		img.convert(c.to);
		EXPECT_EQ(img.get_format(), c.to);
		EXPECT_EQ(image_bytes(img), c.expected);
	}

	std::vector<uint8_t> indexed = { 0, 1 };
	std::vector<uint8_t> pal(1024, 0);
	pal[4] = 11, pal[5] = 12, pal[6] = 13, pal[7] = 14;
	indexed.insert(indexed.end(), pal.begin(), pal.end());
	Image idx = make_image(2, 1, Image::FORMAT_INDEXED_ALPHA, indexed);
	idx.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(image_bytes(idx), (std::vector<uint8_t>{ 0, 0, 0, 0, 11, 12, 13, 14 }));
}

TEST(ImageConvert, RefusalsAndMipmaps) {
	ErrorCapture errors;
	Image rgba = make_image(1, 1, Image::FORMAT_RGBA, { 1, 2, 3, 4 });
	rgba.convert(Image::FORMAT_INDEXED);
	EXPECT_EQ(rgba.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(errors.count(), 0u);

	Image bc(4, 4, false, Image::FORMAT_BC1);
	bc.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(bc.get_format(), Image::FORMAT_BC1);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Cannot convert to <-> from compressed/custom image formats (for now).");

	Image mm(8, 4, true, Image::FORMAT_RGB);
	mm.convert(Image::FORMAT_RGBA);
	EXPECT_EQ(mm.get_mipmaps(), 3);
	EXPECT_EQ(image_bytes(mm).size(), (size_t)Image::get_image_data_size(8, 4, Image::FORMAT_RGBA, 3));
}

TEST(ImageResize, ThreeFilters) {
	// Nearest: each source pixel becomes a 2 x 2 block.
	Image near = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 1, 2, 3, 4 });
	near.resize(4, 4, Image::INTERPOLATE_NEAREST);
	EXPECT_EQ(image_bytes(near), (std::vector<uint8_t>{ 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4 }));

	Image bil = make_image(4, 1, Image::FORMAT_GRAYSCALE, { 0, 100, 200, 250 });
	bil.resize(2, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(image_bytes(bil), (std::vector<uint8_t>{ 0, 200 }));

	// Enlarging 2 -> 3: column 1 starts at 2/3 of the way (fraction 170).
	Image up = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 0, 255 });
	up.resize(3, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(image_bytes(up), (std::vector<uint8_t>{ 0, 169, 255 }));

	for (Image::Interpolation f : { Image::INTERPOLATE_BILINEAR, Image::INTERPOLATE_CUBIC }) {
		Image uniform = make_image(3, 2, Image::FORMAT_RGBA, std::vector<uint8_t>(24, 77));
		uniform.resize(7, 5, f);
		EXPECT_EQ(image_bytes(uniform), std::vector<uint8_t>(7 * 5 * 4, 77)) << f;
	}

	Image cubic = make_image(4, 1, Image::FORMAT_GRAYSCALE, { 0, 0, 255, 255 });
	cubic.resize(2, 1, Image::INTERPOLATE_CUBIC);
	EXPECT_EQ(image_bytes(cubic), (std::vector<uint8_t>{ 0, 128 }));

	Image other = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 5, 6 });
	// 3 names no kind but still fits the enumeration's bits.
	other.resize(3, 1, (Image::Interpolation)3);
	EXPECT_EQ(image_bytes(other), (std::vector<uint8_t>{ 0, 0, 0 }));
}

TEST(ImageResize, RefusalsSameSizeAndMipmaps) {
	ErrorCapture errors;
	Image img = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 5, 6 });
	Image same = img;
	same.resize(2, 1);
	EXPECT_TRUE(same == img);
	for (auto wh : { std::pair<int, int>{ 0, 5 }, { 5, -1 }, { 16385, 1 }, { 1, 16385 } }) {
		errors.clear();
		img.resize(wh.first, wh.second);
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(img.get_width(), 2);
	}
	// An interpolation number no kind has (from a script) is refused.
	for (int interpolation : { -1, 3, 31 }) {
		errors.clear();
		Image r = img.resized(4, 2, interpolation);
		ASSERT_EQ(errors.count(), 1u) << interpolation;
		EXPECT_EQ(r.get_width(), 2);
	}
	Image idx(2, 2, false, Image::FORMAT_INDEXED);
	errors.clear();
	idx.resize(4, 4);
	idx.resize_to_po2();
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].detail, "Cannot resize in indexed, compressed or custom image formats.");

	Image mm(8, 8, true, Image::FORMAT_RGB);
	mm.resize(5, 3);
	EXPECT_EQ(mm.get_mipmaps(), 2);

	Image po2(100, 50, false, Image::FORMAT_RGB);
	po2.resize_to_po2();
	EXPECT_EQ(po2.get_width(), 128);
	EXPECT_EQ(po2.get_height(), 64);
	Image already(64, 64, false, Image::FORMAT_RGB);
	Image copy = already;
	already.resize_to_po2();
	EXPECT_TRUE(copy == already);
}

TEST(ImageResize, BilinearPositionsBeyond32Bits) {
	// 16384 x 256 x 16384 overflows 32 bits: the last column must still
	// come from the last source pixels, not from a wrapped position.
	Image src(16384, 1, false, Image::FORMAT_GRAYSCALE);
	src.put_pixel(16383, 0, Color(1, 1, 1));
	src.put_pixel(16382, 0, Color(1, 1, 1));
	Image dst = src.resized(16383, 1, Image::INTERPOLATE_BILINEAR);
	ASSERT_EQ(dst.get_width(), 16383);
	std::vector<uint8_t> bytes = image_bytes(dst);
	EXPECT_EQ(bytes[16382], 255);
	EXPECT_EQ(bytes[0], 0);
}

TEST(ImageMipmaps, GenerateAndClear) {
	Image img = make_image(4, 4, Image::FORMAT_GRAYSCALE, { 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 61 });
	EXPECT_EQ(img.generate_mipmaps(), OK);
	EXPECT_EQ(img.get_mipmaps(), 2);
	std::vector<uint8_t> b = image_bytes(img);
	ASSERT_EQ(b.size(), 16u + 4 + 1);
	EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.end()), (std::vector<uint8_t>{ 10, 18, 42, 50, 30 }));

	// A side that is not a power of two takes the bilinear scaler: 6 -> 3
	// (exact halving: the top-left of each square) -> 1.
	Image six(6, 6, false, Image::FORMAT_GRAYSCALE);
	for (int i = 0; i < 36; i++) {
		six.put_pixel(i % 6, i / 6, Image::_bcolor_to_color(Image::BColor(i, i, i, 255)));
	}
	six.generate_mipmaps();
	EXPECT_EQ(six.get_mipmaps(), 2);
	std::vector<uint8_t> s = image_bytes(six);
	EXPECT_EQ(std::vector<uint8_t>(s.begin() + 36, s.begin() + 45), (std::vector<uint8_t>{ 0, 2, 4, 12, 14, 16, 24, 26, 28 }));

	// Keeping existing levels: only the new ones are computed.
	Image keep = make_image(2, 2, Image::FORMAT_GRAYSCALE, { 8, 8, 8, 8, 99 }, 1);
	keep.generate_mipmaps(-1, true);
	EXPECT_EQ(image_bytes(keep).back(), 99);

	// A power-of-two picture one pixel high still fills every level.
	Image thin = make_image(4, 1, Image::FORMAT_GRAYSCALE, { 10, 20, 30, 41 });
	thin.generate_mipmaps();
	EXPECT_EQ(image_bytes(thin), (std::vector<uint8_t>{ 10, 20, 30, 41, 15, 35, 25 }));

	ErrorCapture errors;
	Image idx(2, 2, false, Image::FORMAT_INDEXED);
	EXPECT_EQ(idx.generate_mipmaps(), ERR_UNAVAILABLE);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Cannot generate mipmaps in indexed, compressed or custom image formats.");

	img.clear_mipmaps();
	EXPECT_EQ(img.get_mipmaps(), 0);
	EXPECT_EQ(image_bytes(img).size(), 16u);

	// An indexed image keeps its palette right after the base level.
	std::vector<uint8_t> ib = { 1, 2, 3, 4, 5 };
	std::vector<uint8_t> pal(768, 0);
	pal[0] = 42;
	ib.insert(ib.end(), pal.begin(), pal.end());
	Image indexed = make_image(2, 2, Image::FORMAT_INDEXED, ib, 1);
	ASSERT_FALSE(indexed.empty());
	indexed.clear_mipmaps();
	std::vector<uint8_t> after = image_bytes(indexed);
	ASSERT_EQ(after.size(), 4u + 768u);
	EXPECT_EQ(after[4], 42);
}
