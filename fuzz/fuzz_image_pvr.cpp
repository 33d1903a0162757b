// PVR reading of arbitrary bytes: a failure says ERR_FILE_CORRUPT and gives
// nothing; a success is a whole image whose decompression (PVRTC, BC and
// ETC data) gives a whole uncompressed image of the same size.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzImageCodecs &codecs = fuzz_image_setup();
	if (!fuzz_image_write(p_data, p_size)) {
		return 0;
	}
	(void)codecs;
	Error err;
	FileAccess *f = fuzz_image_open();
	Image img = ResourceFormatPVR::load_from_file(f, &err);
	memdelete(f);
	if ((err == OK) == img.empty() || (err != OK && err != ERR_FILE_CORRUPT)) {
		abort();
	}
	fuzz_image_check_whole(img);
	if (img.is_compressed()) {
		Image dec = img.decompressed();
		if (dec.is_compressed() || dec.get_width() != img.get_width() || dec.get_height() != img.get_height()) {
			abort();
		}
		fuzz_image_check_whole(dec);
	}
	return 0;
}
