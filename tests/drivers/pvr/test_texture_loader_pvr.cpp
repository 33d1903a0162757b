// PVR reading and PVRTC: crafted headers (each field that can lie), the
// block index order, single-block decodes with known answers, pictures
// smaller than the block grid, and encode -> decode round trips through the
// compression hooks.

#include "drivers/pvr/pvrtc_encoder.h"
#include "drivers/pvr/texture_loader_pvr.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"

namespace {

// The defaults describe a valid picture: 8 x 8, PVRTC 4-bit (pixel type 13), no mipmaps, which
// takes 8 * 8 / 2 = 32 bytes of payload. A test changes just the field it is about.
struct PVRHeader {
	uint32_t size = 52;
	uint32_t width = 8;
	uint32_t height = 8;
	uint32_t mipmaps = 0;
	uint32_t flags = 13;
	// Signed and wider than the 32-bit field it fills, so -1 stays apart from the sizes a test may
	// claim, 0 among them.
	int64_t data_size = -1; // -1: the payload's length
	const char *id = "PVR!";
};

// Writes 13 little-endian words, 52 bytes, then the payload. Nothing is checked against anything
// else, so a header may contradict what follows it.
std::vector<uint8_t> pvr_file(const PVRHeader &p_h, const std::vector<uint8_t> &p_payload) {
	std::vector<uint8_t> out;
	put_le32(out, p_h.size);
	// Height comes before width in the file, the reverse of the struct's order.
	put_le32(out, p_h.height);
	put_le32(out, p_h.width);
	put_le32(out, p_h.mipmaps);
	put_le32(out, p_h.flags);
	put_le32(out, p_h.data_size < 0 ? (uint32_t)p_payload.size() : (uint32_t)p_h.data_size);
	// Unused here, but they keep the identifier in place: 11 words come before it, so it starts at
	// byte 44.
	for (int i = 0; i < 5; i++) {
		put_le32(out, 0);
	}
	for (int i = 0; i < 4; i++) {
		// Takes exactly four characters and no terminator, so id must have at least four.
		out.push_back(p_h.id[i]);
	}
	put_le32(out, 1);
	out.insert(out.end(), p_payload.begin(), p_payload.end());
	return out;
}

// Goes through a real file because the loader takes a path. What the loader prints is captured and
// handed out through r_printed when the caller wants it.
Image load_pvr(const std::vector<uint8_t> &p_bytes, Error *r_err, std::string *r_printed = nullptr) {
	CodecTempDir dir;
	std::string path = dir.write("x.pvr", p_bytes);
	TestOS::get()->begin_capture();
	Image img = ResourceFormatPVR().load_image(String(path.c_str()), r_err);
	std::string printed = TestOS::get()->end_capture();
	if (r_printed) {
		*r_printed = printed;
	}
	return img;
}

// p_blocks identical PVRTC blocks.
std::vector<uint8_t> blocks(int p_count, uint32_t p_mod, uint32_t p_colour) {
	std::vector<uint8_t> out;
	for (int i = 0; i < p_count; i++) {
		// A block is 8 bytes, modulation word first, then the colour word. Four blocks make 32
		// bytes: 8 x 8 pixels at 4 bits or 16 x 8 at 2 bits.
		put_le32(out, p_mod);
		put_le32(out, p_colour);
	}
	return out;
}

// Expects 4 bytes a pixel, so decompress first, and coordinates inside the picture. Pixel (3, 1)
// of an 8 wide picture starts at byte (8 + 3) * 4 = 44.
std::vector<uint8_t> pixel_at(const Image &p_img, int p_x, int p_y) {
	std::vector<uint8_t> b = dv_bytes(p_img.get_data());
	size_t at = ((size_t)p_y * p_img.get_width() + p_x) * 4;
	return std::vector<uint8_t>(b.begin() + at, b.begin() + at + 4);
}

} // namespace

TEST(ResourceFormatPVR, HeadersAndFormats) {
	ErrorCapture errors;
	struct Case {
		const char *what;
		uint32_t flags;
		uint32_t mipmaps;
		// The bytes an 8 x 8 picture needs in that format with its mipmaps, which count the levels
		// below the top one. ETC with 1 takes 32 for 8 x 8 and 8 for 4 x 4.
		int payload;
		Image::Format format;
	} cases[] = {
		{ "PVRTC 4-bit", 13, 0, 32, Image::FORMAT_PVRTC4 },
		{ "PVRTC 4-bit with alpha", 13 | 0x8000, 0, 32, Image::FORMAT_PVRTC4_ALPHA },
		{ "PVRTC 2-bit", 24, 0, 16, Image::FORMAT_PVRTC2 },
		{ "RGBA", 18, 3, (64 + 16 + 4 + 1) * 4, Image::FORMAT_RGBA },
		{ "ETC", 54, 1, 32 + 8, Image::FORMAT_ETC },
		{ "BC3", 133, 0, 64, Image::FORMAT_BC3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PVRHeader h;
		h.flags = c.flags;
		h.mipmaps = c.mipmaps;
		Error err;
		// The filler value 7 is arbitrary: only format, level count and size are looked at, not
		// pixels.
		Image img = load_pvr(pvr_file(h, std::vector<uint8_t>(c.payload, 7)), &err);
		ASSERT_EQ(err, OK);
		EXPECT_EQ(img.get_format(), c.format);
		EXPECT_EQ(img.get_mipmaps(), (int)c.mipmaps);
		EXPECT_EQ(img.get_data().size(), c.payload);
	}
	EXPECT_EQ(errors.count(), 0u);

	PVRHeader flipped;
	// 0x10000 is 65536, the number the loader is expected to print.
	flipped.flags = 13 | 0x10000;
	Error err;
	std::string printed;
	load_pvr(pvr_file(flipped, std::vector<uint8_t>(32)), &err, &printed);
	EXPECT_EQ(printed, "flip: 65536\n");

	ResourceFormatPVR pvr;
	// The extension is matched whatever its case.
	EXPECT_EQ(pvr.get_resource_type("x.Pvr"), "Texture");
	EXPECT_EQ(pvr.get_resource_type("x.dds"), "");
}

TEST(ResourceFormatPVR, LyingHeadersAreRefused) {
	ErrorCapture errors;
	PVRHeader base;
	// Each variant starts from the valid header and changes one field, while the payload stays at
	// 32 bytes.
	PVRHeader size44 = base;
	size44.size = 44;
	PVRHeader no_id = base;
	no_id.id = "PVR?";
	PVRHeader empty = base;
	empty.data_size = 0;
	PVRHeader past_file = base;
	// Close below 2^31: adding the 52 header bytes in signed 32-bit arithmetic would overflow.
	past_file.data_size = 0x7FFFFFF0;
	PVRHeader unsupported = base;
	unsupported.flags = 19;
	PVRHeader too_many_levels = base;
	// An 8 x 8 picture has only three levels below the top: 4, 2 and 1.
	too_many_levels.mipmaps = 1000000;
	PVRHeader wrong_size = base;
	// 16 x 8 at 4 bits needs 64 bytes, twice what the payload holds.
	wrong_size.width = 16;
	PVRHeader huge = base;
	huge.width = 20000;

	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *detail;
	} cases[] = {
		{ "header size 44", pvr_file(size44, std::vector<uint8_t>(32)), "" },
		{ "no identifier", pvr_file(no_id, std::vector<uint8_t>(32)), "" },
		{ "no data", pvr_file(empty, std::vector<uint8_t>(32)), "" },
		{ "data size past the file", pvr_file(past_file, std::vector<uint8_t>(32)), "" },
		{ "pixel type 19", pvr_file(unsupported, std::vector<uint8_t>(32)), "Unsupported format in PVR texture: 19" },
		{ "levels past the chain", pvr_file(too_many_levels, std::vector<uint8_t>(32)), "" },
		{ "data of the wrong size", pvr_file(wrong_size, std::vector<uint8_t>(32)), "" },
		{ "wider than the Image limit", pvr_file(huge, std::vector<uint8_t>(32)), "" },
		{ "shorter than a header", std::vector<uint8_t>(30, 52), "" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Without this, the count and the last report could come from an earlier row.
		errors.clear();
		Error err = OK;
		Image img = load_pvr(c.bytes, &err);
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_TRUE(img.empty());
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get().back().detail, c.detail);
	}
	Error err;
	ResourceFormatPVR().load_image("/nonexistent/x.pvr", &err);
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

// The index interleaves the bits of y (even places) and x (odd places): y = 1, x = 2 gives 1 + 8 =
// 9. In a grid that is not square, the longer side's spare bits go on top: 2 high, 8 wide, y = 1,
// x = 5 gives 3 from the lowest bits, plus 2 << 2, so 11.
TEST(PVRTC, TwiddledBlockOrder) {
	struct Case {
		uint32_t h, w, y, x, index;
	} cases[] = {
		{ 4, 4, 1, 2, 9 },
		{ 2, 8, 1, 5, 11 },
		{ 8, 2, 5, 1, 11 },
		{ 1, 1, 0, 0, 0 },
		{ 4, 4, 3, 3, 15 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(twiddle_uv(c.h, c.w, c.y, c.x), c.index) << c.h << "x" << c.w << " (" << c.y << ", " << c.x << ")";
	}
	ErrorCapture errors;
	// A row past the grid, then a side that is not a power of two. Both give 0, which is also the
	// first block's valid index, so only the error count tells them apart.
	EXPECT_EQ(twiddle_uv(4, 4, 4, 0), 0u);
	EXPECT_EQ(twiddle_uv(3, 4, 1, 1), 0u);
	EXPECT_EQ(errors.count(), 2u);
}

TEST(PVRTC, UniformBlocksDecodeToTheirColours) {
	ResourceFormatPVR pvr; // installs the hooks
	// Bit 15 marks an opaque colour, with 5-bit red from bit 10 and blue at the bottom. Colour A
	// fills the low half of the colour word and B the high half; bit 0 of the word selects the
	// modulation mode, as the punch-through case does.
	const uint32_t opaque_red_a = 0x8000 | (31 << 10);
	const uint32_t opaque_blue_b = 0x8000 | 31;
	struct Case {
		const char *what;
		Image::Format format;
		uint32_t mod, colour;
		std::vector<uint8_t> pixel;
	} cases[] = {
		{ "modulation 0 gives colour A", Image::FORMAT_PVRTC4, 0, opaque_red_a | (opaque_blue_b << 16), { 255, 0, 0, 255 } },
		{ "modulation 3 gives colour B", Image::FORMAT_PVRTC4, 0xFFFFFFFF, opaque_red_a | (opaque_blue_b << 16), { 0, 0, 255, 255 } },
		// Mode 1, value 2: half way, and punched through.
		{ "punch-through", Image::FORMAT_PVRTC4, 0xAAAAAAAA, 1 | opaque_red_a | (opaque_blue_b << 16), { 127, 0, 127, 0 } },
		// Translucent B: blue nibble F widens to 31, alpha 7 to 14.
		{ "translucent colour B", Image::FORMAT_PVRTC4, 0xFFFFFFFF, opaque_red_a | (0x700Fu << 16), { 0, 0, 255, 238 } },
		{ "2-bit, modulation bit 1", Image::FORMAT_PVRTC2, 0xFFFFFFFF, opaque_red_a | (opaque_blue_b << 16), { 0, 0, 255, 255 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A 2-bit block covers 8 x 4 pixels and a 4-bit one 4 x 4, so both sizes give a 2 x 2 grid
		// of four blocks.
		int w = c.format == Image::FORMAT_PVRTC2 ? 16 : 8;
		// Decoding blends the colours of neighbouring blocks. With identical blocks the blend
		// changes nothing, so one expected pixel holds for the whole picture.
		Image img(w, 8, 0, c.format, to_dv(blocks(4, c.mod, c.colour)));
		ASSERT_FALSE(img.empty());
		ASSERT_EQ(img.decompress(), OK);
		ASSERT_EQ(img.get_format(), Image::FORMAT_RGBA);
		// A step of 7 shares no factor with 8 or 16 and is shorter than a row, so the samples
		// touch every column and every row.
		for (int i = 0; i < w * 8; i += 7) {
			ASSERT_EQ(pixel_at(img, i % w, i / w), c.pixel) << "pixel " << i;
		}
	}

	// A picture smaller than the 2 x 2 grid holds one block; the missing
	// neighbours read as zero, never past the data.
	Image tiny(4, 4, 0, Image::FORMAT_PVRTC4, to_dv(blocks(1, 0, opaque_red_a | (opaque_blue_b << 16))));
	ASSERT_FALSE(tiny.empty());
	tiny.decompress();
	EXPECT_EQ(tiny.get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(tiny.get_data().size(), 64);

	// Mipmaps: the decoded top level gets a fresh RGBA chain.
	Image mm(16, 16, true, Image::FORMAT_PVRTC4);
	// The PVRTC chain ends at 8 x 8, one level below 16 x 16; the RGBA chain goes on through 8, 4,
	// 2 and 1, hence 4 after decoding.
	ASSERT_EQ(mm.get_mipmaps(), 1);
	mm.decompress();
	EXPECT_EQ(mm.get_mipmaps(), 4);
	Image none(16, 16, false, Image::FORMAT_PVRTC4);
	none.decompress();
	EXPECT_EQ(none.get_mipmaps(), 0);

	ErrorCapture errors;
	Image rgb(1, 1, false, Image::FORMAT_RGB);
	// Calls the hook directly with a format it does not decode: one report, and the image keeps
	// its format.
	Image::_image_decompress_pvrtc(&rgb);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(rgb.get_format(), Image::FORMAT_RGB);
}

// Mean and worst absolute channel difference between two RGBA pictures.
static void compare(const RGBAPicture &p_a, const RGBAPicture &p_b, double *r_mean, int *r_worst) {
	// The mean is over channel bytes, not pixels. Both pictures must have the same size, and p_a
	// must not be empty, since its length is the divisor.
	double sum = 0;
	*r_worst = 0;
	for (size_t i = 0; i < p_a.rgba.size(); i++) {
		int d = abs((int)p_a.rgba[i] - (int)p_b.rgba[i]);
		sum += d;
		*r_worst = MAX(*r_worst, d);
	}
	*r_mean = sum / p_a.rgba.size();
}

TEST(PVRTC, EncodeDecodeRoundTrips) {
	ResourceFormatPVR pvr;
	// Bounds that a swapped channel, a wrong block order or a wrong colour
	// packing overshoot many times over.
	struct Case {
		const char *what;
		int side;
		bool alpha;
		bool uniform;
		double max_mean;
		int max_worst;
	} cases[] = {
		{ "smooth opaque 32", 32, false, false, 7.0, 32 },
		{ "smooth with alpha 64", 64, true, false, 7.0, 40 },
		// One colour: only the 5-bit (4-bit for blue of colour A) steps.
		{ "uniform 8", 8, false, true, 8.0, 8 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// PVRTC blends blocks across the picture's edges (the format wraps),
		// so the test picture tiles: each channel is one period of a wave.
		RGBAPicture src;
		src.width = src.height = c.side;
		const double k = 2 * M_PI / c.side;
		for (int y = 0; y < c.side; y++) {
			for (int x = 0; x < c.side; x++) {
				if (c.uniform) {
					src.rgba.insert(src.rgba.end(), { 200, 100, 50, 255 });
					continue;
				}
				// The amplitudes keep each wave inside a byte, here 28 to 228 and for alpha 8 to
				// 248, so the casts never wrap and add a false edge.
				src.rgba.push_back((uint8_t)(128 + 100 * cos(x * k)));
				src.rgba.push_back((uint8_t)(128 + 100 * sin(y * k)));
				src.rgba.push_back((uint8_t)(128 + 60 * sin((x + y) * k)));
				src.rgba.push_back(c.alpha ? (uint8_t)(128 + 120 * cos(y * k)) : 255);
			}
		}
		Image img = rgba_to_image(src);
		ASSERT_EQ(img.compress(Image::COMPRESS_PVRTC4), OK);
		// Format and size must be checked before decompress, which turns the same image back into
		// RGBA.
		EXPECT_EQ(img.get_format(), c.alpha ? Image::FORMAT_PVRTC4_ALPHA : Image::FORMAT_PVRTC4);
		EXPECT_EQ(img.get_mipmaps(), 0);
		EXPECT_EQ(img.get_data().size(), c.side * c.side / 2);
		ASSERT_EQ(img.decompress(), OK);
		double mean;
		int worst;
		compare(image_to_rgba(img), src, &mean, &worst);
		EXPECT_LE(mean, c.max_mean) << worst;
		EXPECT_LE(worst, c.max_worst);
	}

	// The chain stops at 8 x 8; 2-bit requests give 4-bit data.
	for (Image::CompressMode mode : { Image::COMPRESS_PVRTC4, Image::COMPRESS_PVRTC2 }) {
		Image mm(64, 64, true, Image::FORMAT_RGBA);
		for (int i = 0; i < 64; i++) {
			mm.put_pixel(i, i, Color(1, 1, 1, 1));
		}
		mm.compress(mode);
		EXPECT_EQ(mm.get_format(), Image::FORMAT_PVRTC4_ALPHA) << mode;
		// Levels 32, 16 and 8 lie below the 64 x 64 top. At 4 bits a pixel the chain takes 5440 /
		// 2 = 2720 bytes, for the 2-bit request as well.
		EXPECT_EQ(mm.get_mipmaps(), 3) << mode;
		EXPECT_EQ(mm.get_data().size(), (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8) / 2) << mode;
	}

	// Sides that are not one power of two are scaled to a square one.
	Image odd(100, 50, false, Image::FORMAT_RGB);
	odd.compress(Image::COMPRESS_PVRTC4);
	EXPECT_EQ(odd.get_format(), Image::FORMAT_PVRTC4);
	// The longer side, 100, goes up to the next power of two, and the shorter side follows it.
	EXPECT_EQ(odd.get_width(), 128);
	EXPECT_EQ(odd.get_height(), 128);

	ErrorCapture errors;
	// An image that is already block compressed is left in its format.
	Image bc(4, 4, false, Image::FORMAT_BC1);
	bc.compress(Image::COMPRESS_PVRTC4);
	EXPECT_EQ(bc.get_format(), Image::FORMAT_BC1);
	// Both sides are powers of two, so being not square is the reason for refusal. The 64 bytes of
	// out are what 16 x 8 would take at 4 bits.
	PVRTCBitmap not_square(16, 8);
	std::vector<uint8_t> out(64);
	EXPECT_FALSE(pvrtc_encode_rgba_4bpp(out.data(), not_square));
	EXPECT_EQ(errors.count(), 2u);
}
