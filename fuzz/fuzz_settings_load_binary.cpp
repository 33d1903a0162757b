// engine.cfb through the binary settings loader: lengths and counts are
// checked against the file before anything is read or allocated; a damaged
// layout loads nothing.

#include "fuzz/fuzz_setup_settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfb");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	Globals *g = memnew(Globals);
	Error err = g->_load_settings_binary(fuzz_settings_file());
	if (err != OK && err != ERR_FILE_CORRUPT) {
		abort();
	}
	memdelete(g);
	return 0;
}
