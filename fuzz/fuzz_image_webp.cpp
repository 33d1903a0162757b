// WebP decoding of arbitrary bytes, through a file and from memory: both
// give the same answer, and a decoded picture is whole RGB or RGBA that the
// lossless packing gives back unchanged (up to a million pixels).

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzImageCodecs &codecs = fuzz_image_setup();
	if (!fuzz_image_write(p_data, p_size)) {
		return 0;
	}
	Image from_file;
	FileAccess *f = fuzz_image_open();
	Error err = codecs.webp.load_image(&from_file, f);
	memdelete(f);

	Image from_memory;
	Error mem_err = ImageLoaderWEBP::load_image_from_buffer(&from_memory, p_data, (int)p_size);
	if ((err == OK) != (mem_err == OK) || fuzz_image_bytes(from_file) != fuzz_image_bytes(from_memory)) {
		abort();
	}
	if (err == OK && from_file.get_format() != Image::FORMAT_RGB && from_file.get_format() != Image::FORMAT_RGBA) {
		abort();
	}
	fuzz_image_check_whole(from_file);
	// Thirty bytes of a lossless stream can declare a picture of up to
	// 16384 x 16384 and fill it from a handful of bits. Packing it back is
	// deflate over every pixel: linear, but seconds per picture, which left
	// the target at a few inputs a second. Pictures up to a million pixels
	// still make the round trip; larger ones are only compared above.
	if ((int64_t)from_file.get_width() * from_file.get_height() <= (int64_t)1 << 20) {
		fuzz_image_check_lossless_round_trip(from_file);
	}
	return 0;
}
