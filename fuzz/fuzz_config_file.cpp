// ConfigFile::load on arbitrary text, then a save and a load of what was
// saved: never a crash, and a file written by save always loads.

#include "core/io/config_file.h"
#include "fuzz/fuzz_setup_settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".conf");
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<ConfigFile>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	Ref<ConfigFile> cf = memnew(ConfigFile);
	if (cf->load(fuzz_settings_file()) != OK) {
		abort();
	}
	String out = fuzz_settings_file() + ".out";
	if (cf->save(out) != OK) {
		abort();
	}
	Ref<ConfigFile> back = memnew(ConfigFile);
	if (back->load(out) != OK) {
		abort();
	}
	return 0;
}
