// DDS reading of arbitrary bytes: a failure says ERR_FILE_CORRUPT and gives
// nothing; a success is a whole image, which decompresses (block formats)
// to a whole RGBA image of the same shape and otherwise survives the
// lossless packing round trip unchanged.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzImageCodecs &codecs = fuzz_image_setup();
	if (!fuzz_image_write(p_data, p_size)) {
		return 0;
	}
	(void)codecs;
	Error err;
	FileAccess *f = fuzz_image_open();
	Image img = ResourceFormatDDS::load_from_file(f, "fuzz.dds", &err);
	memdelete(f);
	if ((err == OK) == img.empty() || (err != OK && err != ERR_FILE_CORRUPT)) {
		abort();
	}
	fuzz_image_check_whole(img);
	if (img.is_compressed()) {
		Image dec = img.decompressed();
		if (dec.get_format() != Image::FORMAT_RGBA || dec.get_width() != img.get_width() || dec.get_mipmaps() != img.get_mipmaps()) {
			abort();
		}
		fuzz_image_check_whole(dec);
	} else {
		fuzz_image_check_lossless_round_trip(img);
	}
	return 0;
}
