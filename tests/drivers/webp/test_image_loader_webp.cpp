// WebP loading and lossy packing: a lossless cwebp file decodes exactly to
// its source; non-WebP and cut files fail with ERR_FILE_CORRUPT after the
// printed features where those could be read; the packer's quality is
// clamped, grey pictures come back as RGB, and a picture past libwebp's
// side limit is packed losslessly and still unpacks.

#include "drivers/webp/image_loader_webp.h"

#include "core/io/file_access_memory.h"
#include "drivers/png/image_loader_png.h"

#include <gtest/gtest.h>

#include <webp/encode.h>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

static Error load_webp(const std::vector<uint8_t> &p_bytes, Image *r_img, std::string *r_printed = nullptr) {
	CodecTempDir dir;
	std::string path = dir.write("x.webp", p_bytes);
	FileAccess *f = open_read(path);
	if (!f) {
		return ERR_CANT_OPEN;
	}
	ImageLoaderWEBP loader;
	TestOS::get()->begin_capture();
	Error err = loader.load_image(r_img, f);
	std::string printed = TestOS::get()->end_capture();
	if (r_printed) {
		*r_printed = printed;
	}
	memdelete(f);
	return err;
}

TEST(ImageLoaderWEBP, LosslessFileDecodesExactly) {
	Image img;
	std::string printed;
	ASSERT_EQ(load_webp(read_fixture_bytes("rgba_lossless.webp"), &img, &printed), OK);
	EXPECT_EQ(printed, "width: 8\nheight: 6\nalpha: 1\n");
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(img.get_data().size(), 8 * 6 * 4);
	EXPECT_TRUE(matches_golden(img, "src_rgba.pam"));
}

TEST(ImageLoaderWEBP, BadFilesAreRefused) {
	ErrorCapture errors;
	std::vector<uint8_t> good = read_fixture_bytes("rgba_lossless.webp");
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *printed;
	} cases[] = {
		{ "a PNG stream", read_fixture_bytes("rgba.png"), "" },
		{ "empty", {}, "" },
		{ "cut inside the image data", std::vector<uint8_t>(good.begin(), good.end() - 20), "width: 8\nheight: 6\nalpha: 1\n" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img(1, 1, false, Image::FORMAT_GRAYSCALE);
		std::string printed;
		EXPECT_EQ(load_webp(c.bytes, &img, &printed), ERR_FILE_CORRUPT);
		EXPECT_EQ(printed, c.printed);
		EXPECT_EQ(img.get_width(), 1);
	}
}

TEST(ImagePackingLossy, QualityFormatsAndWidePictures) {
	ImageLoaderPNG png;
	ImageLoaderWEBP webp;
	RGBAPicture src;
	ASSERT_TRUE(read_netpbm(image_fixture_path("src_rgb.ppm"), &src));
	Image rgb = rgba_to_image(src);
	rgb.convert(Image::FORMAT_RGB);
	std::vector<uint8_t> raw = dv_bytes(rgb.get_data());

	// The encoder gets quality * 100 clamped to 0..100.
	struct Case {
		float quality;
		float encoded_at;
	} cases[] = { { 1.5f, 100 }, { -0.2f, 0 }, { 0.7f, 70 }, { NAN, 0 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.quality);
		uint8_t *ref = nullptr;
		size_t ref_size = WebPEncodeRGB(raw.data(), 8, 6, 24, c.encoded_at, &ref);
		std::vector<uint8_t> expected = { 'W', 'E', 'B', 'P' };
		expected.insert(expected.end(), ref, ref + ref_size);
		WebPFree(ref);
		EXPECT_EQ(dv_bytes(Image::lossy_packer(rgb, c.quality)), expected);
	}

	// Lossy, so only close: a smooth picture at the top quality.
	RGBAPicture smooth;
	ASSERT_TRUE(read_netpbm(image_fixture_path("src_rgb8.ppm"), &smooth));
	Image smooth_rgb = rgba_to_image(smooth);
	smooth_rgb.convert(Image::FORMAT_RGB);
	Image back = Image::lossy_unpacker(Image::lossy_packer(smooth_rgb, 1.0f));
	EXPECT_EQ(back.get_format(), Image::FORMAT_RGB);
	EXPECT_TRUE(matches_golden(back, "src_rgb8.ppm", 24));

	Image grey(4, 4, true, Image::FORMAT_GRAYSCALE);
	Image grey_back = Image::lossy_unpacker(Image::lossy_packer(grey, 0.5f));
	EXPECT_EQ(grey_back.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(grey_back.get_mipmaps(), 0);

	RGBAPicture alpha;
	ASSERT_TRUE(read_netpbm(image_fixture_path("src_rgba.pam"), &alpha));
	EXPECT_EQ(Image::lossy_unpacker(Image::lossy_packer(rgba_to_image(alpha), 0.9f)).get_format(), Image::FORMAT_RGBA);

	// Wider than libwebp takes: packed losslessly, and unpacked all the same.
	Image wide(16384, 1, false, Image::FORMAT_RGB);
	wide.put_pixel(16383, 0, Color(1, 0, 0));
	std::vector<uint8_t> packed = dv_bytes(Image::lossy_packer(wide, 0.5f));
	ASSERT_GE(packed.size(), 4u);
	EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "PNG ");
	Image wide_back = Image::lossy_unpacker(to_dv(packed));
	EXPECT_EQ(wide_back.get_width(), 16384);
	EXPECT_EQ(dv_bytes(wide_back.get_data()), dv_bytes(wide.get_data()));

	ErrorCapture errors;
	EXPECT_TRUE(Image::lossy_unpacker(to_dv({ 'W', 'E', 'B', 'P' })).empty());
	EXPECT_TRUE(Image::lossy_unpacker(to_dv({ 'W', 'E', 'B', 'X', 1 })).empty());
	EXPECT_TRUE(Image::lossy_unpacker(to_dv({ 'W', 'E', 'B', 'P', 1, 2, 3 })).empty());
	EXPECT_EQ(errors.get().back().detail, "Error unpacking WEBP image:");
	EXPECT_EQ(Image::lossy_packer(Image(), 1).size(), 0);
	EXPECT_EQ(Image::lossy_packer(Image(4, 4, false, Image::FORMAT_BC1), 1).size(), 0);
}

// A file that raises its end-of-file flag on its last byte (memory and
// pack files do) still loads.
TEST(ImageLoaderWEBP, ReadsWholeMemoryFiles) {
	std::vector<uint8_t> bytes = read_fixture_bytes("rgba_lossless.webp");
	FileAccessMemory f;
	ASSERT_EQ(f.open_custom(bytes.data(), (int)bytes.size()), OK);
	ImageLoaderWEBP loader;
	Image img;
	TestOS::get()->begin_capture();
	EXPECT_EQ(loader.load_image(&img, &f), OK);
	TestOS::get()->end_capture();
	EXPECT_TRUE(matches_golden(img, "src_rgba.pam"));
}
