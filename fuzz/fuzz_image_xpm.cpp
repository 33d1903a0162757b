// XPM pictures from arbitrary text (lines split at '\n'): the reader never
// reads past a line, and a picture it builds has the header's sides and an
// RGB or RGBA format.

#include "fuzz/fuzz_image_setup.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_image_setup();
	if (p_size > 64 * 1024) {
		return 0;
	}
	std::vector<std::string> lines(1);
	for (size_t i = 0; i < p_size; i++) {
		if (p_data[i] == '\n') {
			lines.emplace_back();
		} else if (p_data[i]) {
			lines.back() += (char)p_data[i];
		}
	}
	// The reader trusts the header's line counts: give it every line a
	// header within its limits can ask for (the extra ones empty).
	static const char *empty = "";
	std::vector<const char *> xpm;
	for (const std::string &l : lines) {
		xpm.push_back(l.c_str());
	}
	xpm.resize(xpm.size() + 32767 + 16385, empty);
	Image img(xpm.data());
	if (!img.empty()) {
		if (img.get_format() != Image::FORMAT_RGB && img.get_format() != Image::FORMAT_RGBA) {
			abort();
		}
		fuzz_image_check_whole(img);
	}
	return 0;
}
