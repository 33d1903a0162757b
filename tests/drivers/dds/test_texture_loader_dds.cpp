// DDS reading: ImageMagick files (block-compressed with mipmaps, 24- and
// 32-bit uncompressed) against their goldens; every layout's conversion
// from a crafted header; and files whose headers lie (bad magic, sizes past
// the file, level counts past any chain) refused with ERR_FILE_CORRUPT.

#include "drivers/dds/texture_loader_dds.h"

#include <gtest/gtest.h>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

namespace {

// The defaults carry no pixel layout: a test sets pf_flags, bits and the masks (in the order red,
// green, blue, alpha) for the case it needs. magic and size are fields too, so that a test can
// spoil them.
struct DDSHeader {
	uint32_t flags = 0x1 | 0x1000 | 0x4;
	uint32_t width = 4;
	uint32_t height = 4;
	uint32_t pitch = 0;
	uint32_t mipmaps = 0;
	uint32_t pf_flags = 0;
	const char *fourcc = "\0\0\0\0";
	uint32_t bits = 0;
	uint32_t masks[4] = { 0, 0, 0, 0 };
	uint32_t magic = 0x20534444;
	uint32_t size = 124;
};

// Lays the header out as 128 bytes: eight words (32), eleven zero words (76), two words (84), the
// four code bytes (88), bits (92), four masks (108) and five zero words (128). The payload follows
// at once, so the tests find pixel data at offset 128. Height goes before width.
std::vector<uint8_t> dds_file(const DDSHeader &p_h, const std::vector<uint8_t> &p_payload) {
	std::vector<uint8_t> out;
	put_le32(out, p_h.magic);
	put_le32(out, p_h.size);
	put_le32(out, p_h.flags);
	put_le32(out, p_h.height);
	put_le32(out, p_h.width);
	put_le32(out, p_h.pitch);
	put_le32(out, 0);
	put_le32(out, p_h.mipmaps);
	for (int i = 0; i < 11; i++) {
		put_le32(out, 0);
	}
	put_le32(out, 32);
	put_le32(out, p_h.pf_flags);
	// Copied by count and not as a C string, so zero bytes inside the code are kept. fourcc must
	// point at four readable bytes at least.
	for (int i = 0; i < 4; i++) {
		out.push_back(p_h.fourcc[i]);
	}
	put_le32(out, p_h.bits);
	for (uint32_t m : p_h.masks) {
		put_le32(out, m);
	}
	for (int i = 0; i < 5; i++) {
		put_le32(out, 0);
	}
	out.insert(out.end(), p_payload.begin(), p_payload.end());
	return out;
}

// Runs the loader on a real file that is gone again when this returns. The capture encloses the
// load alone, so r_printed gets what the loader printed and nothing from the set-up.
Image load_dds(const std::vector<uint8_t> &p_bytes, Error *r_err, std::string *r_printed = nullptr) {
	CodecTempDir dir;
	std::string path = dir.write("x.dds", p_bytes);
	TestOS::get()->begin_capture();
	Image img = ResourceFormatDDS().load_image(String(path.c_str()), r_err);
	std::string printed = TestOS::get()->end_capture();
	if (r_printed) {
		*r_printed = printed;
	}
	return img;
}

} // namespace

TEST(ResourceFormatDDS, ImageMagickFilesMatchTheirGoldens) {
	Error err;
	Image bgra = load_dds(read_fixture_bytes("bgra.dds"), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(bgra.get_format(), Image::FORMAT_RGBA);
	EXPECT_TRUE(matches_golden(bgra, "src_rgba.pam"));

	Image bgr = load_dds(read_fixture_bytes("bgr8_mips.dds"), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(bgr.get_format(), Image::FORMAT_RGB);
	EXPECT_EQ(bgr.get_mipmaps(), 3);
	EXPECT_TRUE(matches_golden(bgr, "src_rgb8.ppm"));

	// The file holds 8x8, 4x4, 2x2 and 1x1; the block chain ends at 4x4, so
	// the last two levels are left out.
	Image dxt = load_dds(read_fixture_bytes("dxt1_mips.dds"), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(dxt.get_format(), Image::FORMAT_BC1);
	EXPECT_EQ(dxt.get_mipmaps(), 1);
	// Four 8-byte blocks cover the 8x8 level (32 bytes) and one covers the 4x4 level (8 bytes).
	EXPECT_EQ(dxt.get_data().size(), 32 + 8);
	std::vector<uint8_t> file = read_fixture_bytes("dxt1_mips.dds");
	// The blocks must come through unchanged. This check stands before decompress, which replaces
	// the block data in the image.
	EXPECT_EQ(dv_bytes(dxt.get_data()), std::vector<uint8_t>(file.begin() + 128, file.begin() + 128 + 40));
	// Endpoints widen by shifting, where the golden's decoder replicates
	// the top bits: within 8 of it.
	dxt.decompress();
	EXPECT_TRUE(matches_golden(dxt, "dxt1_mips.pam", 8));

	ResourceFormatDDS dds;
	// Neither path exists: the type follows from the extension alone, in either case of letters.
	EXPECT_EQ(dds.get_resource_type("a/b.DDS"), "ImageTexture");
	EXPECT_EQ(dds.get_resource_type("a/b.png"), "");
}

TEST(ResourceFormatDDS, UncompressedLayouts) {
	struct Case {
		const char *what;
		uint32_t pf_flags, bits, r, g, b, a;
		std::vector<uint8_t> pixel; // one 1 x 1 pixel as stored
		Image::Format format;
		// Expected bytes in the image's own channel order. For BGR565 the stored bytes 0x23, 0xF8
		// form 0xF823: red 31 << 3 = 248, green 1 << 2 = 4, blue 3 << 3 = 24. For BGR10A2 the word
		// 0xF0004004 holds red 768, green 16 and blue 4, each shifted down by two to 192, 4 and 1;
		// its two alpha bits give 255 when both are set and 128 for the top one alone.
		std::vector<uint8_t> decoded;
	} cases[] = {
		{ "BGRA8", 0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000, { 1, 2, 3, 4 }, Image::FORMAT_RGBA, { 3, 2, 1, 4 } },
		{ "RGBA8", 0x41, 32, 0xff, 0xff00, 0xff0000, 0xff000000, { 1, 2, 3, 4 }, Image::FORMAT_RGBA, { 1, 2, 3, 4 } },
		{ "BGR8", 0x40, 24, 0xff0000, 0xff00, 0xff, 0, { 1, 2, 3 }, Image::FORMAT_RGB, { 3, 2, 1 } },
		{ "RGB8", 0x40, 24, 0xff, 0xff00, 0xff0000, 0, { 1, 2, 3 }, Image::FORMAT_RGB, { 1, 2, 3 } },
		// 1 11111 00001 00011: alpha, red 31, green 1, blue 3; no bit copying.
		{ "BGR5A1", 0x41, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, { 0x23, 0xFC }, Image::FORMAT_RGBA, { 248, 8, 24, 255 } },
		{ "BGR565", 0x40, 16, 0xf800, 0x7e0, 0x1f, 0, { 0x23, 0xF8 }, Image::FORMAT_RGB, { 248, 4, 24 } },
		{ "BGR10A2 both alpha bits", 0x41, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, { 0x04, 0x40, 0x00, 0xF0 }, Image::FORMAT_RGBA, { 192, 4, 1, 255 } },
		{ "BGR10A2 top bit only", 0x41, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, { 0, 0, 0, 0x80 }, Image::FORMAT_RGBA, { 0, 0, 0, 128 } },
		{ "GRAYSCALE", 0x0, 8, 0xff, 0xff, 0xff, 0, { 77 }, Image::FORMAT_GRAYSCALE, { 77 } },
		{ "GRAYSCALE_ALPHA", 0x1, 16, 0xff, 0xff, 0xff, 0xff00, { 77, 9 }, Image::FORMAT_GRAYSCALE_ALPHA, { 77, 9 } },
		// A FourCC flag with an unknown code goes on to the masks.
		{ "unknown FourCC, RGB masks", 0x44, 24, 0xff, 0xff00, 0xff0000, 0, { 1, 2, 3 }, Image::FORMAT_RGB, { 1, 2, 3 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DDSHeader h;
		h.width = h.height = 1;
		h.pf_flags = c.pf_flags;
		// Set for each case, though only the last has the 0x4 flag: in the others the code must
		// have no effect.
		h.fourcc = "ABCD";
		h.bits = c.bits;
		h.masks[0] = c.r, h.masks[1] = c.g, h.masks[2] = c.b, h.masks[3] = c.a;
		Error err;
		Image img = load_dds(dds_file(h, c.pixel), &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(img.get_format(), c.format);
		EXPECT_EQ(dv_bytes(img.get_data()), c.decoded);
	}

	// Levels halve rounding down, as the image's own rule: 5x3, 2x1, 1x1.
	DDSHeader odd;
	odd.flags |= 0x20000;
	// mipmaps counts the top level as well, so 3 in the header becomes 2 from get_mipmaps.
	odd.width = 5, odd.height = 3, odd.mipmaps = 3;
	odd.pf_flags = 0x40, odd.bits = 24;
	// Masks in RGB order need no channel swap, so the image data must equal the payload byte for
	// byte.
	odd.masks[0] = 0xff, odd.masks[1] = 0xff00, odd.masks[2] = 0xff0000;
	// Three bytes a pixel with no row padding: 5 * 3 * 3 = 45, 2 * 1 * 3 = 6 and 1 * 1 * 3 = 3.
	// The rising byte values below make a shifted or swapped level show.
	std::vector<uint8_t> payload(45 + 6 + 3);
	for (size_t i = 0; i < payload.size(); i++) {
		payload[i] = (uint8_t)i;
	}
	Error err;
	Image img = load_dds(dds_file(odd, payload), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(img.get_mipmaps(), 2);
	EXPECT_EQ(dv_bytes(img.get_data()), payload);
}

TEST(ResourceFormatDDS, IndexedPalettes) {
	DDSHeader h;
	h.flags |= 0x8;
	h.width = 2, h.height = 1, h.pitch = 2;
	h.pf_flags = 0x20, h.bits = 8;
	// 256 entries of four bytes, all opaque white until entry 1 is changed; they stand before the
	// pixel indices in the payload.
	std::vector<uint8_t> palette(1024, 255);
	palette[4] = 10, palette[5] = 20, palette[6] = 30; // entry 1: B G R A
	std::vector<uint8_t> payload = palette;
	// The first pixel uses entry 1 and the second entry 0, so the expected result is the changed
	// colour followed by white.
	payload.insert(payload.end(), { 1, 0 });
	Error err;
	Image opaque = load_dds(dds_file(h, payload), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(opaque.get_format(), Image::FORMAT_INDEXED);
	// Two indices and 256 RGB entries: with every alpha at 255 the palette drops its alpha bytes.
	EXPECT_EQ(opaque.get_data().size(), 2 + 768);
	EXPECT_EQ(image_to_rgba(opaque).rgba, (std::vector<uint8_t>{ 30, 20, 10, 255, 255, 255, 255, 255 }));

	// The alpha byte of entry 1 (4 * 1 + 3). A single entry below 255 is enough to select the
	// format with alpha, whose palette keeps all 1024 bytes.
	payload[7] = 99;
	Image alpha = load_dds(dds_file(h, payload), &err);
	ASSERT_EQ(err, OK);
	EXPECT_EQ(alpha.get_format(), Image::FORMAT_INDEXED_ALPHA);
	EXPECT_EQ(alpha.get_data().size(), 2 + 1024);
	EXPECT_EQ(image_to_rgba(alpha).rgba, (std::vector<uint8_t>{ 30, 20, 10, 99, 255, 255, 255, 255 }));
}

TEST(ResourceFormatDDS, LyingHeadersAreRefused) {
	ErrorCapture errors;
	std::vector<uint8_t> dxt = read_fixture_bytes("dxt1_mips.dds");
	// A valid 2x2 RGB header that needs 12 payload bytes. The variants below start from it and
	// spoil one property each, so a refusal points at that property.
	DDSHeader rgb;
	rgb.width = rgb.height = 2;
	rgb.pf_flags = 0x40, rgb.bits = 24;
	rgb.masks[0] = 0xff, rgb.masks[1] = 0xff00, rgb.masks[2] = 0xff0000;
	DDSHeader bad_size = rgb;
	bad_size.size = 100;
	DDSHeader no_1000 = rgb;
	no_1000.flags = 0x1;
	DDSHeader too_many_levels = rgb;
	too_many_levels.flags |= 0x20000;
	too_many_levels.mipmaps = 0xFFFFFFFF;
	DDSHeader huge = rgb;
	// Each side is still accepted by the image, but the pixels would take 16384 * 16384 * 3 =
	// 805306368 bytes where the file has 12. too_wide goes one past the limit on a side instead.
	huge.width = 16384, huge.height = 16384;
	DDSHeader too_wide = rgb;
	too_wide.width = 16385;
	DDSHeader grey_red_only = rgb;
	// Red keeps its 0xff mask. The grey layout needs that mask in all three colours, so this
	// header matches no layout.
	grey_red_only.pf_flags = 0, grey_red_only.bits = 8, grey_red_only.masks[1] = grey_red_only.masks[2] = 0;
	std::vector<uint8_t> dxt_pitch = dxt;
	// Byte 20 is the low byte of the pitch word, after magic, size, flags, height and width. The
	// 8x8 top level takes 32 bytes.
	dxt_pitch[20] = 16; // linear size differs from the computed top level

	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *detail_prefix;
	} cases[] = {
		{ "header size 100", dds_file(bad_size, std::vector<uint8_t>(12)), "Invalid or Unsupported DDS texture file: " },
		{ "flags without 0x1000", dds_file(no_1000, std::vector<uint8_t>(12)), "Invalid or Unsupported DDS texture file: " },
		{ "shorter than a header", std::vector<uint8_t>(dxt.begin(), dxt.begin() + 100), "Invalid or Unsupported DDS texture file: " },
		{ "only the red mask of a grey layout", dds_file(grey_red_only, std::vector<uint8_t>(4)), "Unrecognized or Unsupported color layout in DDS: " },
		{ "levels past any chain", dds_file(too_many_levels, std::vector<uint8_t>(12)), "" },
		{ "pixels past the file", dds_file(huge, std::vector<uint8_t>(12)), "" },
		{ "wider than the Image limit", dds_file(too_wide, std::vector<uint8_t>(12)), "" },
		{ "pixels cut short", dds_file(rgb, std::vector<uint8_t>(11)), "" },
		{ "block data cut short", std::vector<uint8_t>(dxt.begin(), dxt.begin() + 128 + 20), "" },
		{ "linear size not the top level", dxt_pitch, "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		errors.clear();
		// Starts as OK so that a refusal which leaves the error unset fails the check.
		Error err = OK;
		std::string printed;
		Image img = load_dds(c.bytes, &err, &printed);
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_TRUE(img.empty());
		ASSERT_GE(errors.count(), 1u);
		// rfind from position 0 matches only at the start, which makes this a prefix test. The
		// last report is the one checked, as a refusal may make several.
		EXPECT_EQ(errors.get().back().detail.rfind(c.detail_prefix, 0), 0u) << errors.get().back().detail;
	}

	// The unrecognised layout prints its words first.
	errors.clear();
	Error err;
	std::string printed;
	load_dds(dds_file(grey_red_only, std::vector<uint8_t>(4)), &err, &printed);
	// The masks are printed in hexadecimal and the bit count in decimal.
	EXPECT_EQ(printed, "unrecognized fourcc 0 format_flags: 0 - rgbbits 8 - red_mask ff green mask 0 blue mask 0 alpha mask 0\n");

	// Called directly because load_dds would create the file first. A file that cannot be opened
	// has an error of its own, apart from the corrupt ones above.
	EXPECT_TRUE(ResourceFormatDDS().load_image("/nonexistent/x.dds", &err).empty());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}
