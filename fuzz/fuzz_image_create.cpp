// Image::create with arguments from the input (sides, level count, format,
// data length), then decompress: create either refuses and leaves the
// image as it was or makes a whole image; decompression of a whole image
// gives a whole image of the same size, never reading past its data.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_image_setup();
	FuzzReader in(p_data, p_size);
	int w = (int16_t)in.u16();
	int h = (int16_t)in.u16();
	int mipmaps = (int8_t)in.u8();
	int format = in.u8() % Image::FORMAT_MAX;
	// The data length: usually the one the rule asks for, so the decoders
	// get to run; otherwise anything up to what the input holds.
	uint8_t mode = in.u8();
	// Pictures past a quarter of a million pixels only slow a run down:
	// every decoder here is linear in the pixels (half a million pixels of
	// PVRTC take two seconds in the instrumented build, past the per-input
	// limit on a loaded machine).
	if ((int64_t)w * h > (1 << 18)) {
		return 0;
	}
	int expected = (w > 0 && h > 0 && w <= 4096 && h <= 4096 && mipmaps >= 0) ? Image::get_image_data_size(w, h, (Image::Format)format, mipmaps) : 0;
	int len = (mode & 1) ? expected : (int)MIN(in.remaining() + (mode >> 1), (size_t)1 << 20);
	if (len > (1 << 22)) {
		return 0;
	}
	DVector<uint8_t> data;
	data.resize(len);
	if (len) {
		DVector<uint8_t>::Write wr = data.write();
		for (int i = 0; i < len; i++) {
			wr[i] = in.u8();
		}
	}

	Image img = Image(2, 1, false, Image::FORMAT_RGB);
	img.create(w, h, mipmaps, (Image::Format)format, data);
	bool taken = img.get_width() == w && img.get_height() == h && img.get_format() == format && img.get_data().size() == len;
	if (!taken && (img.get_width() != 2 || img.get_format() != Image::FORMAT_RGB)) {
		abort();
	}
	if (!taken) {
		return 0;
	}
	fuzz_image_check_whole(img);
	Image dec = img;
	if (dec.decompress() == OK) {
		if (dec.is_compressed() || dec.get_width() != w || dec.get_height() != h) {
			abort();
		}
		fuzz_image_check_whole(dec);
	} else if (dec.get_format() != img.get_format()) {
		abort();
	}
	return 0;
}
