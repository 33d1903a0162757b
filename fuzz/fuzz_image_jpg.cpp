// JPEG decoding of arbitrary bytes, through a file and from memory: both
// give the same answer, and a decoded picture is whole RGB.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzImageCodecs &codecs = fuzz_image_setup();
	if (!fuzz_image_write(p_data, p_size)) {
		return 0;
	}
	Image from_file;
	FileAccess *f = fuzz_image_open();
	Error err = codecs.jpg.load_image(&from_file, f);
	memdelete(f);

	Image from_memory;
	Error mem_err = ImageLoaderJPG::load_image_from_buffer(&from_memory, p_data, (int)p_size);
	if (err != mem_err || fuzz_image_bytes(from_file) != fuzz_image_bytes(from_memory)) {
		abort();
	}
	if (err == OK && from_file.get_format() != Image::FORMAT_RGB) {
		abort();
	}
	if (err != OK && !from_file.empty()) {
		abort();
	}
	fuzz_image_check_whole(from_file);
	return 0;
}
