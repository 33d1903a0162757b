// Image data sizes: every level in sequence, block formats never below their
// smallest block, the palette in front, and a count past the smallest level
// adding that level again (a count read from a file included).

#include "core/image.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ImageDataSize, LevelsPaletteAndBlocks) {
	struct Case {
		int width, height;
		Image::Format format;
		int mipmaps;
		int bytes;
	} cases[] = {
		{ 4, 4, Image::FORMAT_RGBA, 0, 64 },
		{ 4, 4, Image::FORMAT_RGBA, 2, 64 + 16 + 4 },
		{ 1, 1, Image::FORMAT_RGB, 3, 4 * 3 },
		{ 8, 8, Image::FORMAT_BC1, 5, 32 + 5 * 8 },
		{ 2, 2, Image::FORMAT_INDEXED, 0, 768 + 4 },
		{ 2, 2, Image::FORMAT_RGB, 1000000000, INT_MAX },
		{ 16384, 16384, Image::FORMAT_RGBA, INT_MAX, INT_MAX },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " mipmaps " << c.mipmaps);
		EXPECT_EQ(Image::get_image_data_size(c.width, c.height, c.format, c.mipmaps), c.bytes);
	}
	EXPECT_EQ(Image::get_image_required_mipmaps(16, 16, Image::FORMAT_RGBA), 4);
	EXPECT_EQ(Image::get_image_required_mipmaps(1, 1, Image::FORMAT_RGB), 0);
	EXPECT_EQ(Image::get_image_required_mipmaps(8, 8, Image::FORMAT_BC1), 1);
}
