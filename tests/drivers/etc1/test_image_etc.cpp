// The ETC1 hooks: an 8 x 8 picture packs to the same blocks as etc1tool
// writes and unpacks to the same pixels; chains, tile counts, refused sides
// and dropped alpha.

#include "drivers/etc1/image_etc.h"

#include <gtest/gtest.h>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

TEST(ImageETC1, MatchesTheDebianTool) {
	_register_etc1_compress_func();
	RGBAPicture src;
	ASSERT_TRUE(read_netpbm(image_fixture_path("src_rgb8.ppm"), &src));
	Image img = rgba_to_image(src);
	img.convert(Image::FORMAT_RGB);
	ASSERT_EQ(img.compress(Image::COMPRESS_ETC), OK);
	ASSERT_EQ(img.get_format(), Image::FORMAT_ETC);
	std::vector<uint8_t> pkm = read_fixture_bytes("rgb8_etc1.pkm");
	ASSERT_EQ(pkm.size(), 16u + 32u);
	EXPECT_EQ(dv_bytes(img.get_data()), std::vector<uint8_t>(pkm.begin() + 16, pkm.end()));

	Image from_tool(8, 8, 0, Image::FORMAT_ETC, to_dv(std::vector<uint8_t>(pkm.begin() + 16, pkm.end())));
	ASSERT_EQ(from_tool.decompress(), OK);
	EXPECT_EQ(from_tool.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(from_tool.get_mipmaps(), 0);
	EXPECT_TRUE(matches_golden(from_tool, "rgb8_etc1.ppm"));
}

TEST(ImageETC1, ChainsSidesAndAlpha) {
	_register_etc1_compress_func();
	// 256 x 128 with its RGB chain (8 levels after the base): the ETC1 chain
	// ends at one 4 x 4 tile, so 6 levels are kept: 2048, 512, 128, 32, 8,
	// 2 and 1 tiles.
	Image big(256, 128, true, Image::FORMAT_RGB);
	ASSERT_EQ(big.get_mipmaps(), 8);
	big.compress(Image::COMPRESS_ETC);
	ASSERT_EQ(big.get_format(), Image::FORMAT_ETC);
	EXPECT_EQ(big.get_mipmaps(), 6);
	EXPECT_EQ(big.get_data().size(), (2048 + 512 + 128 + 32 + 8 + 2 + 1) * 8);
	// Decoding keeps the stored levels and completes the chain to 1 x 1.
	big.decompress();
	EXPECT_EQ(big.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(big.get_mipmaps(), 8);

	Image rgba(4, 4, false, Image::FORMAT_RGBA);
	rgba.put_pixel(0, 0, Color(1, 1, 1, 0.5));
	rgba.compress(Image::COMPRESS_ETC);
	EXPECT_EQ(rgba.get_format(), Image::FORMAT_ETC);
	rgba.decompress();
	EXPECT_EQ(rgba.get_format(), Image::FORMAT_RGB);

	ErrorCapture errors;
	Image odd(100, 100, false, Image::FORMAT_RGB);
	odd.compress(Image::COMPRESS_ETC);
	EXPECT_EQ(odd.get_format(), Image::FORMAT_RGB);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' nearest_power_of_2(imgw)!=imgw || nearest_power_of_2(imgh)!=imgh ' is true.");

	errors.clear();
	Image rgb(4, 4, false, Image::FORMAT_RGB);
	Image::_image_decompress_etc(&rgb);
	EXPECT_EQ(errors.count(), 1u);
	// A base below one tile may have one ETC level more than RGB allows: the
	// decoded image keeps the RGB chain's (none at 1 x 1).
	for (int side : { 1, 2 }) {
		Image tiny(side, side, 1, Image::FORMAT_ETC, to_dv(std::vector<uint8_t>(Image::get_image_data_size(side, side, Image::FORMAT_ETC, 1), 0)));
		ASSERT_EQ(tiny.get_mipmaps(), 1);
		EXPECT_EQ(tiny.decompress(), OK) << side;
		EXPECT_EQ(tiny.get_format(), Image::FORMAT_RGB) << side;
		EXPECT_EQ(tiny.get_width(), side);
		EXPECT_EQ(tiny.get_mipmaps(), side == 1 ? 0 : 1);
	}
	// ETC data shorter than its tiles: the missing tiles stay black.
	Image short_data(8, 8, 0, Image::FORMAT_ETC, to_dv(std::vector<uint8_t>(32, 0)));
	short_data.decompress();
	EXPECT_EQ(short_data.get_format(), Image::FORMAT_RGB);
}
