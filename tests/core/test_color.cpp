/*
 * Checks Color's HTML parsing, packed words, text output and hue, saturation and value conversions
 * against fixed results. Values that pick up rounding are compared within 1e-6, the others
 * exactly.
 */
#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

struct HtmlCase {
	const char *text;
	bool valid;
	Color color;
};

TEST(Color, HtmlParsing) {
	// Eight digits put alpha first: 80ff0000 has alpha 0x80, so 128 / 255, and full red. Six
	// digits leave alpha at 1.
	const HtmlCase cases[] = {
		{ "#ff0000", true, Color(1, 0, 0, 1) },
		{ "ff0000", true, Color(1, 0, 0, 1) },
		{ "FF00FF", true, Color(1, 0, 1, 1) },
		{ "80ff0000", true, Color(1, 0, 0, 128 * 0.00392156862745098) },
		{ "#12345678", true, Color(0x34 * 0.00392156862745098, 0x56 * 0.00392156862745098, 0x78 * 0.00392156862745098, 0x12 * 0.00392156862745098) },
		{ "#", false, Color() },
		{ "fff", false, Color() },
		{ "zz0000", false, Color() },
		{ "##ff0000", false, Color() },
		{ "ff00zz", false, Color() },
	};
	for (const HtmlCase &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(Color::html_is_valid(c.text), c.valid);
		ErrorCapture errors;
		Color got = Color::html(c.text);
		EXPECT_TRUE(got == c.color);
		if (c.valid) {
			EXPECT_EQ(errors.count(), 0u);
		} else {
			// Stops here on a mismatch, since the lines below index the first error.
			ASSERT_EQ(errors.count(), 1u);
			EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: Color()");
			EXPECT_EQ(errors.get()[0].detail, std::string("Invalid Color Code: ") + c.text);
		}
	}
	ErrorCapture errors;
	// Empty text is kept out of the table: it is not valid, yet parses to the default color
	// without an error.
	EXPECT_TRUE(Color::html("") == Color());
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_FALSE(Color::html_is_valid(""));
}

TEST(Color, PackedWordsAndText) {
	EXPECT_EQ(Color(1, 0, 0, 1).to_ARGB32(), 0xFFFF0000u);
	EXPECT_EQ(Color(1, 0, 0, 1).to_32(), 0xFFFF0000u);
	// Packing does not clamp: 1.5 * 255 is 382 (0x17E) once truncated, and its low eight bits are
	// 126.
	EXPECT_EQ((Color(1.5, 0, 0, 1).to_ARGB32() >> 16) & 0xFF, 126u);
	EXPECT_EQ(Color(NAN, 0, 0, 1).to_ARGB32(), 0xFF000000u);
	// hex reads alpha from the lowest byte, while to_ARGB32 writes it to the highest.
	Color h = Color::hex(0xFF000080);
	EXPECT_TRUE(h == Color(1, 0, 0, 128 * 0.00392156862745098));
	EXPECT_EQ(u8(Color(1, 0.5, 0, 1).to_html(false)), "ff7f00");
	EXPECT_EQ(u8(Color(1, 0.5, 0, 1).to_html(true)), "ffff7f00");
	// Unlike packing, to_html clamps: 2 gives ff and -1 gives 00.
	EXPECT_EQ(u8(Color(2, -1, 0, 1).to_html(false)), "ff0000");
	EXPECT_EQ(u8(Color(NAN, 0, 0, 1).to_html(false)), "000000");
	EXPECT_EQ(u8(String(Color(1, 0, 0, 1))), "1, 0, 0, 1");
}

TEST(Color, HueSaturationValue) {
	EXPECT_NEAR(Color(0, 1, 0).get_h(), 1.0 / 3, 1e-6);
	EXPECT_NEAR(Color(0, 0, 1).get_h(), 2.0 / 3, 1e-6);
	EXPECT_EQ(Color(0.5, 0.5, 0.5).get_h(), 0);
	// Red is the largest, so the hue is (0 - 0.5) / 6, about -0.083, which wraps by 1 to 0.917.
	EXPECT_NEAR(Color(1, 0, 0.5).get_h(), 0.9166667, 1e-6);
	EXPECT_EQ(Color(0, 0, 0).get_s(), 0);
	Color c;
	// With saturation 0 the hue has no effect and each channel equals the value.
	c.set_hsv(0.5, 0, 0.3, 1);
	EXPECT_TRUE(c == Color(0.3, 0.3, 0.3, 1));
	c.set_hsv(1.0, 1, 1, 1);
	EXPECT_TRUE(c == Color(1, 0, 1, 1));
	Color k(0.75, 0.25, 0, 0.5);
	k.contrast();
	EXPECT_NEAR(k.r, 0.25, 1e-6);
	EXPECT_NEAR(k.g, 0.75, 1e-6);
	EXPECT_EQ(k.a, 0.5);
	EXPECT_NEAR(Color(0.3, 0.6, 0.9).gray(), 0.6, 1e-6);
	EXPECT_TRUE(Color(0.25, 0.5, 1, 0.5).inverted() == Color(0.75, 0.5, 0, 0.5));
}

} // namespace
