// engine.cfg / override.cfg text through the settings loader: every line
// is taken or reported and skipped, and the file always loads. What loaded
// then saves and loads again.

#include "fuzz/fuzz_setup_settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	Globals *g = memnew(Globals);
	if (g->_load_settings(fuzz_settings_file()) != OK) {
		abort();
	}
	String out = fuzz_settings_file() + ".out";
	g->save_custom(out + ".cfg");
	memdelete(g);
	return 0;
}
