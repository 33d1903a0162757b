// PNG decoding, writing and lossless packing over libpng: fixtures made by
// ImageMagick, netpbm and python3's zlib decode to their goldens after the loader's format
// mapping; streams cut short, damaged or claiming pictures past the Image
// limits fail with ERR_FILE_CORRUPT and leave the target image alone; saved
// files pass pngcheck and read back to the same pixels.

#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

namespace {

struct PNGCodecs {
	ImageLoaderPNG loader;
	ResourceSaverPNG saver;
};

Image load_png_file(const std::string &p_path, Error *r_err) {
	static PNGCodecs codecs;
	Image img;
	FileAccess *f = open_read(p_path);
	if (!f) {
		*r_err = ERR_CANT_OPEN;
		return img;
	}
	*r_err = codecs.loader.load_image(&img, f);
	memdelete(f);
	return img;
}

uint32_t crc32_of(const uint8_t *p_data, size_t p_len) {
	uint32_t c = 0xFFFFFFFF;
	for (size_t i = 0; i < p_len; i++) {
		c ^= p_data[i];
		for (int k = 0; k < 8; k++) {
			c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
		}
	}
	return ~c;
}

// A PNG signature and IHDR of the given sides (8-bit RGB), then p_rest.
std::vector<uint8_t> png_with_header(uint32_t p_w, uint32_t p_h, const std::vector<uint8_t> &p_rest) {
	std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
	for (uint32_t v : { p_w, p_h }) {
		for (int i = 3; i >= 0; i--) {
			out.push_back((v >> (8 * i)) & 255);
		}
	}
	out.insert(out.end(), { 8, 2, 0, 0, 0 });
	uint32_t crc = crc32_of(out.data() + 12, 17);
	for (int i = 3; i >= 0; i--) {
		out.push_back((crc >> (8 * i)) & 255);
	}
	out.insert(out.end(), p_rest.begin(), p_rest.end());
	return out;
}

} // namespace

TEST(ImageLoaderPNG, FixturesDecodeToTheirGoldens) {
	struct Case {
		const char *file;
		Image::Format format;
		int palette;
		const char *golden;
	} cases[] = {
		{ "rgba.png", Image::FORMAT_RGBA, 0, "src_rgba.pam" },
		// 16-bit channels reduced to their high byte; interlacing undone.
		{ "rgba16_interlaced.png", Image::FORMAT_RGBA, 0, "src_rgba.pam" },
		{ "palette.png", Image::FORMAT_INDEXED, 768, "src_rgb.ppm" },
		{ "palette_trns.png", Image::FORMAT_INDEXED_ALPHA, 1024, "palette_trns.pam" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		Error err;
		Image img = load_png_file(image_fixture_path(c.file), &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(img.get_format(), c.format);
		EXPECT_EQ(img.get_mipmaps(), 0);
		EXPECT_EQ(img.get_data().size(), 8 * 6 * Image::get_format_pixel_size(c.format) + c.palette);
		EXPECT_TRUE(matches_golden(img, c.golden));

		// The same bytes from memory.
		std::vector<uint8_t> bytes = read_fixture_bytes(c.file);
		Image mem(bytes.data(), (int)bytes.size());
		EXPECT_EQ(dv_bytes(mem.get_data()), dv_bytes(img.get_data()));
	}

	// Greyscale samples of 1 bit arrive scaled to the full range: 0 and 255.
	Error err;
	Image grey = load_png_file(image_fixture_path("gray1.png"), &err);
	ASSERT_EQ(err, OK);
	ASSERT_EQ(grey.get_format(), Image::FORMAT_GRAYSCALE);
	EXPECT_TRUE(matches_golden(grey, "gray1.pgm"));

	// The transparency entries come first in the palette, the rest opaque.
	Image trns = load_png_file(image_fixture_path("palette_trns.png"), &err);
	std::vector<uint8_t> all = dv_bytes(trns.get_data());
	EXPECT_EQ(all[48 + 3], 0);
	EXPECT_EQ(all[48 + 4 + 3], 255);
}

// Greyscale of 1, 2 and 4 bits a sample reads as 8-bit grey of the same
// brightness (level v of 2^d - 1 is v * 255 / (2^d - 1)); palette indices
// of 2 bits stay indices. The 2- and 4-bit fixtures hold every level in
// turn, left to right and on down.
TEST(ImageLoaderPNG, LowDepthGreyIsScaledToFullRange) {
	const struct {
		const char *file;
		int depth;
	} cases[] = { { "gray2.png", 2 }, { "gray4.png", 4 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		Error err;
		Image img = load_png_file(image_fixture_path(c.file), &err);
		ASSERT_EQ(err, OK);
		ASSERT_EQ(img.get_format(), Image::FORMAT_GRAYSCALE);
		ASSERT_EQ(img.get_width(), 8);
		ASSERT_EQ(img.get_height(), 2);
		const int top = (1 << c.depth) - 1;
		std::vector<uint8_t> want;
		for (int i = 0; i < 16; i++) {
			want.push_back((uint8_t)((i % (top + 1)) * 255 / top));
		}
		EXPECT_EQ(dv_bytes(img.get_data()), want);
		std::vector<uint8_t> bytes = read_fixture_bytes(c.file);
		Image mem(bytes.data(), (int)bytes.size());
		EXPECT_EQ(dv_bytes(mem.get_data()), want);
	}
	Error err;
	Image grey = load_png_file(image_fixture_path("gray1.png"), &err);
	ASSERT_EQ(err, OK);
	for (uint8_t b : dv_bytes(grey.get_data())) {
		ASSERT_TRUE(b == 0 || b == 255) << (int)b;
	}

	Image pal = load_png_file(image_fixture_path("palette2.png"), &err);
	ASSERT_EQ(err, OK);
	ASSERT_EQ(pal.get_format(), Image::FORMAT_INDEXED);
	std::vector<uint8_t> data = dv_bytes(pal.get_data());
	ASSERT_EQ(data.size(), 16u + 768u);
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(data[i], i % 4) << i;
	}
	EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.begin() + 28), (std::vector<uint8_t>{ 10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220 }));
	// Drawn, index 3 is its palette colour.
	EXPECT_EQ(pal.get_pixel(3, 0), Color(200 / 255.0f, 210 / 255.0f, 220 / 255.0f));
}

TEST(ImageLoaderPNG, BadStreamsAreCorruptAndLeaveTheImage) {
	ErrorCapture errors;
	ImageLoaderPNG loader;
	std::vector<uint8_t> good = read_fixture_bytes("rgba.png");
	// The end chunk (12 bytes) is never read: a stream cut after the last
	// image data still loads.
	Image no_end = ImageLoaderPNG::_load_mem_png(good.data(), (int)good.size() - 12);
	EXPECT_FALSE(no_end.empty());

	size_t idat = std::string(good.begin(), good.end()).find("IDAT");
	ASSERT_NE(idat, std::string::npos);
	std::vector<uint8_t> bad_crc = good;
	bad_crc[29] ^= 1; // inside the IHDR CRC
	std::vector<uint8_t> garbage(100, 0x41);
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ "cut inside the image data", std::vector<uint8_t>(good.begin(), good.begin() + idat + 10) },
		{ "signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8) },
		{ "damaged header CRC", bad_crc },
		{ "not a PNG", garbage },
		{ "empty", {} },
		{ "wider than the Image limit", png_with_header(20000, 1, {}) },
		{ "taller than the Image limit", png_with_header(1, 16385, {}) },
		{ "zero width", png_with_header(0, 4, {}) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Image img(1, 1, false, Image::FORMAT_RGB);
		TestOS::get()->begin_capture();
		Error err = ImageLoaderPNG::load_image_from_buffer(&img, c.bytes.data(), (int)c.bytes.size());
		std::string printed = TestOS::get()->end_capture();
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_EQ(printed, "PNG Corrupted\n");
		EXPECT_EQ(img.get_width(), 1);
		EXPECT_TRUE(ImageLoaderPNG::_load_mem_png(c.bytes.data(), (int)c.bytes.size()).empty());
	}
}

// An image data chunk that claims far more than the stream holds ends the
// read at the stream's end: fed zeros, libpng would read up to the length
// field's 2 GiB before the chunk's checksum failed (a fuzzed 251-byte file
// took half a minute).
TEST(ImageLoaderPNG, ImageDataClaimingMoreThanTheStreamEndsAtItsEnd) {
	std::vector<uint8_t> good = read_fixture_bytes("rgba.png");
	size_t idat = std::string(good.begin(), good.end()).find("IDAT");
	ASSERT_NE(idat, std::string::npos);
	std::vector<uint8_t> bytes(good.begin(), good.begin() + idat + 14);
	bytes[idat - 4] = 0x7f;
	bytes[idat - 3] = bytes[idat - 2] = bytes[idat - 1] = 0xff;
	ErrorCapture errors;
	Image img(1, 1, false, Image::FORMAT_RGB);
	TestOS::get()->begin_capture();
	EXPECT_EQ(ImageLoaderPNG::load_image_from_buffer(&img, bytes.data(), (int)bytes.size()), ERR_FILE_CORRUPT);
	TestOS::get()->end_capture();
	ASSERT_FALSE(errors.texts().empty());
	EXPECT_EQ(errors.texts().back(), "Read Error");
	EXPECT_EQ(img.get_width(), 1);
}

// libpng allocates and clears a chunk's claimed length before reading it:
// a text chunk that claims more than the stream holds is refused at its
// header, from memory and from a file, instead of costing its 1.8 GB first
// (a fuzzed 242-byte file took 6 seconds and 2 GB a read).
TEST(ImageLoaderPNG, ChunksClaimingMoreThanTheStreamAreRefusedAtTheirHeader) {
	std::vector<uint8_t> good = read_fixture_bytes("rgba.png");
	const size_t after_header = 8 + 25; // signature, IHDR
	ASSERT_GT(good.size(), after_header);
	std::vector<uint8_t> bytes(good.begin(), good.begin() + after_header);
	bytes.insert(bytes.end(), { 0x6d, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'd', 'a', 't', 'e' });
	bytes.insert(bytes.end(), good.begin() + after_header, good.end());
	CodecTempDir dir;
	const std::string path = dir.write("claims.png", bytes);
	for (bool from_file : { false, true }) {
		SCOPED_TRACE(from_file ? "file" : "memory");
		ErrorCapture errors;
		TestOS::get()->begin_capture();
		Error err;
		Image img(1, 1, false, Image::FORMAT_RGB);
		if (from_file) {
			img = load_png_file(path, &err);
		} else {
			err = ImageLoaderPNG::load_image_from_buffer(&img, bytes.data(), (int)bytes.size());
		}
		EXPECT_EQ(TestOS::get()->end_capture(), "PNG Corrupted\n");
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		// libpng names the chunk it had no room for: the allocation was
		// refused, not made.
		const std::vector<std::string> texts = errors.texts();
		EXPECT_NE(std::find(texts.begin(), texts.end(), "tEXt: insufficient memory to read chunk"), texts.end()) << ::testing::PrintToString(texts);
	}

	// A text chunk the stream does hold is passed over as before.
	std::vector<uint8_t> text = { 0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c' };
	const uint32_t crc = crc32_of(text.data() + 4, 8);
	for (int i = 3; i >= 0; i--) {
		text.push_back((crc >> (8 * i)) & 255);
	}
	std::vector<uint8_t> with_text(good.begin(), good.begin() + after_header);
	with_text.insert(with_text.end(), text.begin(), text.end());
	with_text.insert(with_text.end(), good.begin() + after_header, good.end());
	Image img;
	ASSERT_EQ(ImageLoaderPNG::load_image_from_buffer(&img, with_text.data(), (int)with_text.size()), OK);
	Error err;
	EXPECT_EQ(dv_bytes(img.get_data()), dv_bytes(load_png_file(image_fixture_path("rgba.png"), &err).get_data()));
}

TEST(ImageLoaderPNG, FileCutShortIsCorrupt) {
	CodecTempDir dir;
	std::vector<uint8_t> good = read_fixture_bytes("rgba.png");
	std::string path = dir.write("cut.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
	ErrorCapture errors;
	TestOS::get()->begin_capture();
	Error err;
	Image img = load_png_file(path, &err);
	TestOS::get()->end_capture();
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_TRUE(img.empty());
}

// The colour type byte of a PNG's header.
static int png_color_type(const std::vector<uint8_t> &p_png) {
	return p_png.size() > 25 ? p_png[25] : -1;
}

static bool pngcheck_accepts(const std::string &p_path) {
	std::string cmd = "pngcheck -q '" + p_path + "' >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

TEST(ResourceSaverPNG, SavedFilesPassPngcheckAndReadBack) {
	ASSERT_EQ(system("command -v pngcheck >/dev/null"), 0) << "pngcheck is installed by scripts/install-deps.sh";
	PNGCodecs codecs;
	CodecTempDir dir;
	RGBAPicture src;
	ASSERT_TRUE(read_netpbm(image_fixture_path("src_rgba.pam"), &src));

	std::vector<uint8_t> pal(1024, 0);
	for (int i = 0; i < 256; i++) {
		pal[i * 4] = i, pal[i * 4 + 1] = 255 - i, pal[i * 4 + 2] = i / 2, pal[i * 4 + 3] = i < 2 ? 0 : 255;
	}
	std::vector<uint8_t> idx = { 0, 1, 2, 3 };
	std::vector<uint8_t> idx_rgb = idx;
	idx_rgb.insert(idx_rgb.end(), pal.begin(), pal.begin() + 768);
	idx.insert(idx.end(), pal.begin(), pal.end());

	struct Case {
		const char *what;
		Image image;
		int color_type;
		Image::Format caller_after;
	} cases[] = {
		{ "rgba", rgba_to_image(src), 6, Image::FORMAT_RGBA },
		{ "grey", Image(3, 2, false, Image::FORMAT_GRAYSCALE), 0, Image::FORMAT_GRAYSCALE },
		{ "grey alpha", Image(3, 2, false, Image::FORMAT_GRAYSCALE_ALPHA), 4, Image::FORMAT_GRAYSCALE_ALPHA },
		{ "indexed becomes rgb", Image(2, 2, 0, Image::FORMAT_INDEXED, to_dv(idx_rgb)), 2, Image::FORMAT_RGB },
		{ "indexed alpha with alpha becomes rgba", Image(2, 2, 0, Image::FORMAT_INDEXED_ALPHA, to_dv(idx)), 6, Image::FORMAT_RGBA },
		{ "intensity with alpha becomes rgba", Image(2, 1, 0, Image::FORMAT_INTENSITY, to_dv({ 0, 128 })), 6, Image::FORMAT_RGBA },
		{ "bc1 is decompressed first", Image(4, 4, 0, Image::FORMAT_BC1, to_dv({ 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 })), 6, Image::FORMAT_RGBA },
	};
	int n = 0;
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_FALSE(c.image.empty());
		Image before = c.image;
		std::string path = dir.file("out" + std::to_string(n++) + ".png");
		TestOS::get()->begin_capture();
		ASSERT_EQ(c.image.save_png(String(path.c_str())), OK);
		TestOS::get()->end_capture();
		EXPECT_EQ(c.image.get_format(), c.caller_after);
		EXPECT_TRUE(pngcheck_accepts(path));
		std::vector<uint8_t> file = CodecTempDir::read(path);
		EXPECT_EQ(png_color_type(file), c.color_type);
		Error err;
		Image back = load_png_file(path, &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(image_to_rgba(back).rgba, image_to_rgba(before.decompressed()).rgba);
	}

	// Only the top level is written.
	Image mm(8, 8, true, Image::FORMAT_RGB);
	std::string path = dir.file("mm.png");
	ASSERT_EQ(mm.save_png(String(path.c_str())), OK);
	Error err;
	Image back = load_png_file(path, &err);
	EXPECT_EQ(back.get_data().size(), 8 * 8 * 3);

	ErrorCapture errors;
	Image custom(1, 1, 0, Image::FORMAT_CUSTOM, to_dv({ 1 }));
	EXPECT_EQ(custom.save_png(String(dir.file("c.png").c_str())), ERR_INVALID_PARAMETER);
	Image ok(1, 1, false, Image::FORMAT_RGB);
	EXPECT_NE(ok.save_png(String(dir.file("missing/dir/x.png").c_str())), OK);
}

TEST(ImagePackingLossless, MagicRoundTripAndBadArrays) {
	PNGCodecs codecs;
	Image img = Image(2, 2, 0, Image::FORMAT_RGBA, to_dv({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }));
	std::vector<uint8_t> packed = dv_bytes(Image::lossless_packer(img));
	ASSERT_GE(packed.size(), 12u);
	EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 12),
	          (std::vector<uint8_t>{ 0x50, 0x4E, 0x47, 0x20, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A }));
	Image back = Image::lossless_unpacker(to_dv(packed));
	EXPECT_EQ(back.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(dv_bytes(back.get_data()), dv_bytes(img.get_data()));

	// Indexed: the palette colours expanded, no palette left.
	std::vector<uint8_t> idx = { 0, 1, 1, 0 };
	std::vector<uint8_t> pal(768, 0);
	pal[3] = 200;
	idx.insert(idx.end(), pal.begin(), pal.end());
	Image indexed(2, 2, 0, Image::FORMAT_INDEXED, to_dv(idx));
	Image unpacked = Image::lossless_unpacker(Image::lossless_packer(indexed));
	EXPECT_EQ(unpacked.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(dv_bytes(unpacked.get_data()), (std::vector<uint8_t>{ 0, 0, 0, 200, 0, 0, 200, 0, 0, 0, 0, 0 }));

	// Mipmaps: the top level only.
	Image mm(4, 4, true, Image::FORMAT_RGB);
	Image mm_back = Image::lossless_unpacker(Image::lossless_packer(mm));
	EXPECT_EQ(mm_back.get_mipmaps(), 0);
	EXPECT_EQ(mm_back.get_data().size(), 48);

	// A picture that takes libpng many writes: the array is grown ahead of
	// them, so it must end exactly at the end chunk.
	std::vector<uint8_t> noise(200 * 150 * 4);
	uint32_t seed = 12345;
	for (uint8_t &b : noise) {
		seed = seed * 1664525u + 1013904223u;
		b = (uint8_t)(seed >> 24);
	}
	Image big(200, 150, 0, Image::FORMAT_RGBA, to_dv(noise));
	std::vector<uint8_t> big_packed = dv_bytes(Image::lossless_packer(big));
	ASSERT_GT(big_packed.size(), noise.size());
	EXPECT_EQ(std::vector<uint8_t>(big_packed.end() - 12, big_packed.end()),
	          (std::vector<uint8_t>{ 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 }));
	EXPECT_EQ(dv_bytes(Image::lossless_unpacker(to_dv(big_packed)).get_data()), noise);

	ErrorCapture errors;
	TestOS::get()->begin_capture();
	EXPECT_TRUE(Image::lossless_unpacker(to_dv({ 'P', 'N', 'G' })).empty());
	EXPECT_TRUE(Image::lossless_unpacker(to_dv({ 'P', 'N', 'G', 0 })).empty());
	EXPECT_TRUE(Image::lossless_unpacker(to_dv({ 'P', 'N', 'G', ' ', 1, 2, 3 })).empty());
	TestOS::get()->end_capture();
	EXPECT_TRUE(Image::lossless_packer(Image()).size() == 0);
	EXPECT_TRUE(Image::lossless_packer(Image(1, 1, 0, Image::FORMAT_ATC, to_dv({}))).size() == 0);
	EXPECT_GE(errors.count(), 5u);
}
