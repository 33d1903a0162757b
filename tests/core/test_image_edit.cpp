// Pixel access and editing of Image: single pixels and their checks, the
// region operations with rectangles from anywhere (clipped, never read or
// written out of the picture), and the alpha questions and fixes.

#include "core/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/core/image_test_util.h"
#include "tests/support/core_test_support.h"

// Runs the pixel, region and alpha operations of Image on tiny pictures and compares single pixels
// or whole byte arrays with results worked out by hand. px turns a pixel back into bytes, so most
// comparisons are exact instead of within a float tolerance. numbered builds pictures whose
// colours hold their own coordinates, so after a blit, crop or flip a pixel tells where it came
// from. Reports are counted with an ErrorCapture, which separates input that is quietly clipped
// from input that is refused; a count goes on growing until clear is called.
static Image::BColor px(const Image &p_img, int p_x, int p_y, int p_level = 0) {
	return Image::_color_to_bcolor(p_img.get_pixel(p_x, p_y, p_level));
}

// The do block gives c_ a scope of its own, so the macro can be used repeatedly in one function
// and acts as a single statement. The casts make a failure print plain numbers, and the
// coordinates are added to the message. It reads the base level.
#define EXPECT_PX(m_img, m_x, m_y, m_r, m_g, m_b, m_a)                \
	do {                                                              \
		Image::BColor c_ = px(m_img, m_x, m_y);                       \
		EXPECT_EQ((int)c_.r, m_r) << "(" << m_x << "," << m_y << ")"; \
		EXPECT_EQ((int)c_.g, m_g) << "(" << m_x << "," << m_y << ")"; \
		EXPECT_EQ((int)c_.b, m_b) << "(" << m_x << "," << m_y << ")"; \
		EXPECT_EQ((int)c_.a, m_a) << "(" << m_x << "," << m_y << ")"; \
	} while (0)

// A w x h RGBA picture whose pixel (x, y) is (x, y, 10 x + y, 255).
static Image numbered(int p_w, int p_h, bool p_mipmaps = false) {
	Image img(p_w, p_h, p_mipmaps, Image::FORMAT_RGBA);
	for (int y = 0; y < p_h; y++) {
		for (int x = 0; x < p_w; x++) {
			// Writes the base level, so with p_mipmaps the smaller levels exist but stay blank.
			// Blue tells x and y apart at a glance, (2, 1) giving 21, as long as 10 x + y fits a
			// byte.
			img.put_pixel(x, y, Image::_bcolor_to_color(Image::BColor(x, y, 10 * x + y, 255)));
		}
	}
	return img;
}

TEST(ImagePixels, GetAndPutWithTheirChecks) {
	ErrorCapture errors;
	Image rgb = make_image(1, 1, Image::FORMAT_RGB, { 255, 0, 128 });
	Color c = rgb.get_pixel(0, 0);
	EXPECT_FLOAT_EQ(c.r, 1);
	EXPECT_FLOAT_EQ(c.g, 0);
	EXPECT_FLOAT_EQ(c.b, 128.0f / 255);
	EXPECT_EQ(errors.count(), 0u);
	// A pixel past the side and a level the image does not have are treated alike: opaque black
	// comes back, with one report each.
	EXPECT_EQ(rgb.get_pixel(1, 0), Color(0, 0, 0, 1));
	EXPECT_EQ(rgb.get_pixel(0, 0, 1), Color(0, 0, 0, 1));
	EXPECT_EQ(errors.count(), 2u);

	Image grey(1, 1, false, Image::FORMAT_GRAYSCALE);
	grey.put_pixel(0, 0, Color(0.5, 0.5, 0.5));
	// 0.5 * 255 is 127.5 and is cut down, not rounded up.
	EXPECT_EQ(image_bytes(grey)[0], 127);
	grey.put_pixel(0, 0, Color(1, 0, 0));
	// Grey is the plain mean of the channels, without weights: (255 + 0 + 0) / 3 = 85.
	EXPECT_EQ(image_bytes(grey)[0], 85);

	// The indexed formats refuse colours, one report per pixel; compressed
	// pixels read transparent black.
	errors.clear();
	Image idx(2, 1, false, Image::FORMAT_INDEXED);
	idx.put_pixel(0, 0, Color(1, 1, 1));
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(base_bytes(idx), (std::vector<uint8_t>{ 0, 0 }));
	Image bc(4, 4, false, Image::FORMAT_BC1);
	EXPECT_EQ(bc.get_pixel(1, 1), Color(0, 0, 0, 0));

	// A level's own sides bound its pixels.
	Image mm(4, 4, true, Image::FORMAT_RGBA);
	errors.clear();
	// Level 1 is 2 x 2, so (1, 1) is its last pixel. (2, 0) below would be fine on the base but
	// lies outside this level.
	mm.put_pixel(1, 1, Color(1, 1, 1, 1), 1);
	EXPECT_EQ(errors.count(), 0u);
	mm.put_pixel(2, 0, Color(1, 1, 1, 1), 1);
	EXPECT_EQ(errors.count(), 1u);
	// The base takes 4 * 4 * 4 = 64 bytes; pixel (1, 1) of the level is its fourth, 12 bytes
	// further, so its red is byte 76.
	EXPECT_EQ(image_bytes(mm)[64 + (1 * 2 + 1) * 4], 255);
}

TEST(ImagePixels, IndexedPixelsAndPalette) {
	ErrorCapture errors;
	Image img(2, 2, false, Image::FORMAT_INDEXED);
	img.put_indexed_pixel(1, 1, 7);
	EXPECT_EQ(img.get_indexed_pixel(1, 1), 7);
	EXPECT_EQ(errors.count(), 0u);

	std::vector<uint8_t> pal(768, 0);
	// Red of entry 7, the index stored above. The pixel keeps its index and changes colour when
	// the palette does.
	pal[7 * 3] = 200;
	img.set_pallete(image_bytes_dv(pal));
	EXPECT_EQ(px(img, 1, 1).r, 200);
	EXPECT_EQ(image_bytes(img).size(), 4u + 768u);

	std::vector<uint8_t> before = image_bytes(img);
	// 1024 bytes is the palette size of the indexed format with alpha; this one takes 768, so the
	// call is refused and neither indices nor palette change.
	img.set_pallete(image_bytes_dv(std::vector<uint8_t>(1024, 1)));
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(image_bytes(img), before);

	Image rgb(1, 1, false, Image::FORMAT_RGB);
	errors.clear();
	EXPECT_EQ(rgb.get_indexed_pixel(0, 0), 0);
	EXPECT_EQ(errors.count(), 1u);
}

TEST(ImageRegions, BlitClipsSourceAndDestination) {
	ErrorCapture errors;
	Image src = numbered(4, 3);
	struct Case {
		const char *what;
		// Part of the source to copy. Clipping it does not move the destination: (-1, -1, 2, 2)
		// keeps just source pixel (0, 0), which lands on (0, 0) and not on (1, 1).
		Rect2 rect;
		// Where the rectangle's corner goes. Unlike source clipping, a negative value drops source
		// columns: at x = -2 columns 0 and 1 are lost and column 2 lands on 0.
		Point2 dest;
		// Pixels of the 5 x 4 destination that receive a source pixel:
		// (dest x, dest y, source x, source y); every other stays zero.
		std::vector<std::array<int, 4>> copied;
	} cases[] = {
		{ "whole, offset", Rect2(0, 0, 4, 3), Point2(1, 1), { { 1, 1, 0, 0 }, { 4, 1, 3, 0 }, { 1, 3, 0, 2 }, { 4, 3, 3, 2 } } },
		{ "wholly outside the source", Rect2(10, 10, 2, 2), Point2(0, 0), {} },
		{ "partly outside the source", Rect2(-1, -1, 2, 2), Point2(0, 0), { { 0, 0, 0, 0 } } },
		// The two leftmost source columns land left of the image.
		{ "dest left of the image", Rect2(0, 0, 4, 1), Point2(-2, 0), { { 0, 0, 2, 0 }, { 1, 0, 3, 0 } } },
		{ "dest past the far edge", Rect2(0, 0, 4, 3), Point2(4, 3), { { 4, 3, 0, 0 } } },
		{ "huge rectangle", Rect2(-1e30, -1e30, 2e30, 2e30), Point2(0, 0), { { 0, 0, 0, 0 }, { 3, 2, 3, 2 } } },
		{ "infinite dest", Rect2(0, 0, 4, 3), Point2(INFINITY, 0), {} },
		{ "NaN rectangle", Rect2(NAN, 0, 4, 3), Point2(0, 0), {} },
		{ "huge dest", Rect2(0, 0, 4, 3), Point2(-3e9, 3e9), {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Blank for each case, and source pixels have alpha 255, so a non-zero alpha marks a pixel
		// that was written.
		Image dst(5, 4, false, Image::FORMAT_RGBA);
		dst.blit_rect(src, c.rect, c.dest);
		int written = 0;
		for (int i = 0; i < 20; i++) {
			written += px(dst, i % 5, i / 5).a != 0;
		}
		for (const auto &p : c.copied) {
			Image::BColor b = px(dst, p[0], p[1]);
			EXPECT_EQ(b.r, p[2]) << p[0] << "," << p[1];
			EXPECT_EQ(b.g, p[3]) << p[0] << "," << p[1];
			EXPECT_EQ(b.a, 255);
		}
		// An empty list means the blit must leave the picture untouched. The other lists name
		// telling pixels, such as the four corners of the twelve copied in the first case.
		if (c.copied.empty()) {
			EXPECT_EQ(written, 0);
		}
	}
	// Rectangles that miss the picture, infinities and NaN are clipped to nothing without a
	// report.
	EXPECT_EQ(errors.count(), 0u);

	// Converting on the way: RGBA into grey.
	Image grey(2, 1, false, Image::FORMAT_GRAYSCALE);
	// The mean of 30, 60 and 90 is 60; pixel 0 is outside the target and stays 0.
	grey.blit_rect(make_image(1, 1, Image::FORMAT_RGB, { 30, 60, 90 }), Rect2(0, 0, 1, 1), Point2(1, 0));
	EXPECT_EQ(image_bytes(grey), (std::vector<uint8_t>{ 0, 60 }));

	// Blitting an image into itself reads the picture as it was.
	Image self = numbered(3, 1);
	// Source and destination overlap at pixel 1. Copying in place from left to right would carry
	// the 0 of pixel 0 on to pixel 2, which must receive 1.
	self.blit_rect(self, Rect2(0, 0, 2, 1), Point2(1, 0));
	EXPECT_EQ(px(self, 1, 0).r, 0);
	EXPECT_EQ(px(self, 2, 0).r, 1);

	errors.clear();
	Image empty;
	empty.blit_rect(src, Rect2(0, 0, 1, 1), Point2());
	EXPECT_EQ(errors.count(), 1u);
}

TEST(ImageRegions, GetRectIsClippedToThePicture) {
	ErrorCapture errors;
	Image src = numbered(4, 3, true);
	Image r = src.get_rect(Rect2(1, 1, 2, 2));
	ASSERT_EQ(r.get_width(), 2);
	// A source with levels yields a cut-out with levels of its own.
	EXPECT_GT(r.get_mipmaps(), 0);
	EXPECT_PX(r, 0, 0, 1, 1, 11, 255);
	EXPECT_PX(r, 1, 1, 2, 2, 22, 255);

	Image huge = src.get_rect(Rect2(-5, -5, 1e9, 1e9));
	EXPECT_EQ(huge.get_width(), 4);
	EXPECT_EQ(huge.get_height(), 3);
	EXPECT_EQ(errors.count(), 0u);

	// Here an empty result counts as an error, in contrast to blit_rect: each call returns an
	// empty image and reports once.
	EXPECT_TRUE(src.get_rect(Rect2(10, 10, 2, 2)).empty());
	EXPECT_TRUE(src.get_rect(Rect2(0, 0, NAN, 2)).empty());
	EXPECT_EQ(errors.count(), 2u);
}

TEST(ImageRegions, BrushTransfer) {
	ErrorCapture errors;
	Image dst(3, 1, false, Image::FORMAT_RGBA);
	Image src(3, 1, false, Image::FORMAT_RGBA);
	for (int x = 0; x < 3; x++) {
		src.put_pixel(x, 0, Color(1, 1, 1, 1));
	}
	Image brush = make_image(2, 1, Image::FORMAT_GRAYSCALE, { 255, 128 });
	// The position is cut to whole pixels, 1.7 to 1, so the two brush pixels cover x = 1 and 2.
	// Their grey is the strength f of the transfer.
	dst.brush_transfer(src, brush, Point2(1.7, 0));
	// Placed at (1, 0): d + floor((s - d) * f / 256).
	EXPECT_PX(dst, 0, 0, 0, 0, 0, 0);
	// Strength 255 falls just short of a full copy because the divisor is 256: 255 * 255 / 256 =
	// 254.004, cut to 254. Strength 128 gives 127.5, cut to 127. Alpha is blended like the
	// colours.
	EXPECT_PX(dst, 1, 0, 254, 254, 254, 254);
	EXPECT_PX(dst, 2, 0, 127, 127, 127, 127);
	EXPECT_EQ(errors.count(), 0u);

	// Darkening: the floor of a negative step.
	Image light = make_image(1, 1, Image::FORMAT_GRAYSCALE, { 200 });
	light.brush_transfer(make_image(1, 1, Image::FORMAT_GRAYSCALE, { 0 }), make_image(1, 1, Image::FORMAT_GRAYSCALE, { 1 }), Point2());
	// (0 - 200) * 1 / 256 is -0.78, whose floor is -1, so 200 becomes 199. Cutting toward zero
	// would leave 200.
	EXPECT_EQ(image_bytes(light)[0], 199);

	// The source must match the size of the picture: 2 x 1 against 3 x 1 is refused, and the
	// returned copy equals the original.
	Image other = dst.brushed(Image(2, 1, false, Image::FORMAT_RGBA), brush, Point2());
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(image_bytes(other), image_bytes(dst));
	// A position far off the picture or not a number adds no report; the count is still the one
	// from the size mismatch.
	dst.brush_transfer(src, brush, Point2(-1e20, NAN));
	EXPECT_EQ(errors.count(), 1u);
}

TEST(ImageRegions, CropPadsWithOpaqueBlack) {
	ErrorCapture errors;
	Image img = numbered(2, 2);
	img.crop(3, 3);
	ASSERT_EQ(img.get_width(), 3);
	EXPECT_PX(img, 1, 1, 1, 1, 11, 255);
	EXPECT_PX(img, 2, 2, 0, 0, 0, 255);
	img.crop(1, 1);
	EXPECT_EQ(image_bytes(img), (std::vector<uint8_t>{ 0, 0, 0, 255 }));

	Image intensity = make_image(1, 1, Image::FORMAT_INTENSITY, { 5 });
	intensity.crop(2, 1);
	// This format stores just alpha, so the opaque padding appears as 255 rather than as a dark
	// value.
	EXPECT_EQ(image_bytes(intensity), (std::vector<uint8_t>{ 5, 255 }));
	EXPECT_EQ(errors.count(), 0u);

	Image mm = numbered(4, 4, true);
	mm.crop(8, 8);
	// The chain is rebuilt for the new size: 4 x 4 had two levels, 8 x 8 has three (4, 2 and 1).
	EXPECT_EQ(mm.get_mipmaps(), 3);

	for (int size : { 0, -3, 16385 }) {
		errors.clear();
		img.crop(size, 1);
		EXPECT_EQ(errors.count(), 1u) << size;
		// A refused size leaves the 1 x 1 picture from the earlier crop in place for the next
		// round.
		EXPECT_EQ(img.get_width(), 1);
	}
	Image idx(2, 2, false, Image::FORMAT_INDEXED);
	errors.clear();
	idx.crop(1, 1);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Cannot crop in indexed, compressed or custom image formats.");
}

TEST(ImageRegions, Flips) {
	ErrorCapture errors;
	Image img = numbered(3, 2);
	img.flip_x();
	EXPECT_PX(img, 0, 0, 2, 0, 20, 255);
	EXPECT_PX(img, 1, 1, 1, 1, 11, 255);
	img.flip_y();
	// After both flips the corner holds what was at (2, 1), the opposite corner of the 3 x 2
	// picture.
	EXPECT_PX(img, 0, 0, 2, 1, 21, 255);

	Image row = numbered(3, 1);
	std::vector<uint8_t> before = image_bytes(row);
	row.flip_y();
	EXPECT_EQ(image_bytes(row), before);

	Image mm = numbered(4, 4, true);
	mm.flip_x();
	// Flipping an image with levels leaves it with its full chain, two levels for 4 x 4.
	EXPECT_EQ(mm.get_mipmaps(), 2);
	EXPECT_PX(mm, 0, 0, 3, 0, 30, 255);
	EXPECT_EQ(errors.count(), 0u);

	Image bc(4, 4, false, Image::FORMAT_BC1);
	bc.flip_y();
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Cannot flip_y in indexed, compressed or custom image formats.");
}

TEST(ImageAlpha, PremultiplyFixEdgesAndLinear) {
	Image img = make_image(1, 1, Image::FORMAT_RGBA, { 255, 128, 0, 128 });
	img.premultiply_alpha();
	// Results match colour * alpha / 256, cut down: 255 * 128 / 256 = 127.5 gives 127 and 128 *
	// 128 / 256 gives 64. Alpha itself is kept.
	EXPECT_EQ(image_bytes(img), (std::vector<uint8_t>{ 127, 64, 0, 128 }));

	// A transparent pixel takes the colour of the nearest opaque one; the
	// one above is scanned before the one to the left.
	Image edges(3, 3, false, Image::FORMAT_RGBA);
	edges.put_pixel(1, 0, Color(1, 0, 0, 1));
	edges.put_pixel(0, 1, Color(0, 1, 0, 1));
	edges.fix_alpha_edges();
	// (1, 0) and (0, 1) are equally near, so the scan order decides for red. Only the colour is
	// taken over; alpha stays 0.
	EXPECT_PX(edges, 1, 1, 255, 0, 0, 0);
	EXPECT_PX(edges, 0, 0, 255, 0, 0, 0);
	EXPECT_PX(edges, 0, 2, 0, 255, 0, 0);

	Image lin = make_image(3, 1, Image::FORMAT_RGBA, { 255, 128, 13, 77, 12, 254, 0, 9, 0, 0, 0, 0 });
	lin.srgb_to_linear();
	// Alpha bytes 77 and 9 pass through unchanged, since the curve applies to colour. At the dark
	// end 13 still gives 1 while 12 falls to 0.
	EXPECT_EQ(image_bytes(lin), (std::vector<uint8_t>{ 255, 55, 1, 77, 0, 252, 0, 9, 0, 0, 0, 0 }));
	ErrorCapture errors;
	Image grey = make_image(1, 1, Image::FORMAT_GRAYSCALE, { 1 });
	grey.srgb_to_linear();
	EXPECT_EQ(errors.count(), 1u);
}

TEST(ImageAlpha, DetectUsedRectAndInvisible) {
	struct Case {
		const char *what;
		std::vector<uint8_t> alphas;
		// The extremes have some slack: 254 counts as opaque and 1 as clear, so that mix is still
		// ALPHA_BIT. One value in between, such as 128, is enough for ALPHA_BLEND.
		Image::AlphaMode mode;
	} cases[] = {
		{ "0 and 255", { 0, 255, 255, 0 }, Image::ALPHA_BIT },
		{ "one 128", { 0, 255, 128, 255 }, Image::ALPHA_BLEND },
		{ "254 and 255", { 254, 255, 255, 254 }, Image::ALPHA_NONE },
		{ "1 and 254", { 1, 254, 254, 254 }, Image::ALPHA_BIT },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> bytes;
		for (uint8_t a : c.alphas) {
			bytes.insert(bytes.end(), { 9, 9, 9, a });
		}
		EXPECT_EQ(make_image(2, 2, Image::FORMAT_RGBA, bytes).detect_alpha(), c.mode) << c.what;
		// The same alphas, now one byte per pixel instead of each fourth byte, must give the same
		// answer.
		EXPECT_EQ(make_image(2, 2, Image::FORMAT_INTENSITY, c.alphas).detect_alpha(), c.mode) << c.what;
	}
	EXPECT_EQ(Image(2, 2, false, Image::FORMAT_BC3).detect_alpha(), Image::ALPHA_BLEND);
	EXPECT_EQ(Image(2, 2, false, Image::FORMAT_RGB).detect_alpha(), Image::ALPHA_NONE);

	Image used(4, 4, false, Image::FORMAT_RGBA);
	EXPECT_EQ(used.get_used_rect(), Rect2(0, 0, 0, 0));
	EXPECT_TRUE(used.is_invisible());
	used.put_pixel(2, 1, Image::_bcolor_to_color(Image::BColor(0, 0, 0, 2)));
	// Alpha 2 is too faint for the used rectangle, which starts counting at 3, yet is enough to
	// make the image no longer invisible. The two questions have different thresholds.
	EXPECT_EQ(used.get_used_rect(), Rect2(0, 0, 0, 0));
	EXPECT_FALSE(used.is_invisible());
	used.put_pixel(2, 1, Image::_bcolor_to_color(Image::BColor(0, 0, 0, 3)));
	EXPECT_EQ(used.get_used_rect(), Rect2(2, 1, 1, 1));
	used.put_pixel(0, 3, Color(0, 0, 0, 1));
	// The rectangle spans both pixels, (2, 1) and (0, 3): columns 0 to 2 and rows 1 to 3, so 3 x 3
	// from (0, 1).
	EXPECT_EQ(used.get_used_rect(), Rect2(0, 1, 3, 3));
	EXPECT_EQ(Image(3, 2, false, Image::FORMAT_RGB).get_used_rect(), Rect2(0, 0, 3, 2));

	EXPECT_FALSE(Image(2, 2, false, Image::FORMAT_RGB).is_invisible());
	EXPECT_TRUE(Image(4, 4, false, Image::FORMAT_BC1).is_invisible());
	EXPECT_FALSE(Image(4, 4, false, Image::FORMAT_BC2).is_invisible());
}

TEST(ImageAlpha, NormalMaps) {
	Image img = make_image(1, 1, Image::FORMAT_RGB, { 10, 200, 30 });
	img.normalmap_to_xy();
	ASSERT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE_ALPHA);
	// Green goes to the grey byte and red to alpha; blue is dropped.
	EXPECT_EQ(image_bytes(img), (std::vector<uint8_t>{ 200, 10 }));

	Image n = make_image(1, 1, Image::FORMAT_RGB, { 10, 200, 30 });
	n.make_normalmap(2);
	EXPECT_EQ(n.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(image_bytes(n), (std::vector<uint8_t>{ 0, 0, 0 }));
}
