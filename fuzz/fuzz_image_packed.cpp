// The packed forms binary resources store ("PNG " and "WEBP" followed by a
// stream), unpacked from arbitrary bytes: an unpacked picture is whole, and
// packing it losslessly then unpacking gives it back exactly; packing it
// lossily gives back a picture of the same size.

#include "fuzz/fuzz_image_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_image_setup();
	if (p_size > FUZZ_IMAGE_MAX_INPUT) {
		return 0;
	}
	DVector<uint8_t> bytes;
	bytes.resize((int)p_size);
	if (p_size) {
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	for (Image img : { Image::lossless_unpacker(bytes), Image::lossy_unpacker(bytes) }) {
		fuzz_image_check_whole(img);
		fuzz_image_check_lossless_round_trip(img);
		if (!img.empty()) {
			Image lossy = Image::lossy_unpacker(Image::lossy_packer(img, 0.5f));
			if (lossy.get_width() != img.get_width() || lossy.get_height() != img.get_height()) {
				abort();
			}
		}
	}
	return 0;
}
