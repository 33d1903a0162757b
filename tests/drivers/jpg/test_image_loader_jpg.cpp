// JPEG loading: a cjpeg file decodes to djpeg's pixels; empty, cut and
// damaged streams and headers past the Image limits are refused with
// ERR_FILE_CORRUPT and leave the target image alone, and so are progressive
// and CMYK files, with a report naming their kind.

#include "drivers/jpg/image_loader_jpg.h"

#include <gtest/gtest.h>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

static Error load_jpg(const std::vector<uint8_t> &p_bytes, Image *r_img) {
	CodecTempDir dir;
	std::string path = dir.write("x.jpg", p_bytes);
	FileAccess *f = open_read(path);
	if (!f) {
		return ERR_CANT_OPEN;
	}
	ImageLoaderJPG loader;
	Error err = loader.load_image(r_img, f);
	memdelete(f);
	return err;
}

TEST(ImageLoaderJPG, BaselineFileDecodesToTheGolden) {
	Image img;
	ASSERT_EQ(load_jpg(read_fixture_bytes("rgb.jpg"), &img), OK);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(img.get_mipmaps(), 0);
	EXPECT_EQ(img.get_data().size(), 8 * 6 * 3);
	EXPECT_TRUE(matches_golden(img, "rgb_jpg.ppm"));

	List<String> ext;
	ImageLoaderJPG().get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 2);
	EXPECT_EQ(ext.front()->get(), "jpg");
	EXPECT_EQ(ext.back()->get(), "jpeg");
}

TEST(ImageLoaderJPG, BadStreamsAreRefused) {
	std::vector<uint8_t> good = read_fixture_bytes("rgb.jpg");
	// Start of frame: FF C0, length, precision, height, width.
	std::vector<uint8_t> huge = good;
	for (size_t i = 0; i + 8 < huge.size(); i++) {
		if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
			huge[i + 5] = 0x7F, huge[i + 6] = 0xFF; // height 32767
			break;
		}
	}
	std::vector<uint8_t> damaged = good;
	for (size_t i = good.size() / 2; i < good.size() - 2; i++) {
		damaged[i] = 0xFF;
	}
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ "empty", {} },
		{ "cut inside the scan", std::vector<uint8_t>(good.begin(), good.begin() + good.size() - 100) },
		{ "cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 30) },
		{ "damaged scan", damaged },
		{ "taller than the Image limit", huge },
		{ "not a JPEG", read_fixture_bytes("rgba.png") },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img(1, 1, false, Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(load_jpg(c.bytes, &img), ERR_FILE_CORRUPT);
		EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(img.get_width(), 1);
	}
}

// The kinds of JPEG the decoder does not read are refused by name, the
// image left alone.
TEST(ImageLoaderJPG, UnsupportedKindsSaySo) {
	const struct {
		const char *file;
		const char *report;
	} cases[] = {
		{ "progressive.jpg", "Progressive JPEG images are not supported: save the image as a baseline (sequential) JPEG." },
		{ "cmyk.jpg", "CMYK JPEG images are not supported: save the image as an RGB (YCbCr) JPEG." },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		ErrorCapture errors;
		Image img(1, 1, false, Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(load_jpg(read_fixture_bytes(c.file), &img), ERR_FILE_CORRUPT);
		EXPECT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ c.report }));
	}
}
