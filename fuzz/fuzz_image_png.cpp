// PNG decoding of arbitrary bytes, through a file and from memory: both
// give the same answer; a decoded picture is whole and survives the
// lossless packing round trip unchanged.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzImageCodecs &codecs = fuzz_image_setup();
	if (!fuzz_image_write(p_data, p_size)) {
		return 0;
	}
	Image from_file;
	FileAccess *f = fuzz_image_open();
	Error err = codecs.png.load_image(&from_file, f);
	memdelete(f);

	Image from_memory;
	Error mem_err = ImageLoaderPNG::load_image_from_buffer(&from_memory, p_data, (int)p_size);
	// The file source fails a short read where the memory source pads with
	// zeros; either way a failure leaves the image empty.
	if (err == OK && (mem_err != OK || fuzz_image_bytes(from_file) != fuzz_image_bytes(from_memory))) {
		abort();
	}
	if ((err != OK && !from_file.empty()) || (mem_err != OK && !from_memory.empty())) {
		abort();
	}
	fuzz_image_check_whole(from_file);
	fuzz_image_check_whole(from_memory);
	fuzz_image_check_lossless_round_trip(from_memory);
	return 0;
}
