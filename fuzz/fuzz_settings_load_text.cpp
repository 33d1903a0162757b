// engine.cfg / override.cfg text through the settings loader: every line
// is taken or reported and skipped, and the file always loads. Oracle: the
// first save normalises what the input held (or refuses a name the text
// form cannot hold); loading that save and saving again, then loading the
// second save, gives the same settings with the same values as the first
// load, and those saves refuse nothing. (The bytes may differ: a
// dictionary writes its keys in the order of its table's history.)

#include "fuzz/fuzz_same_value.h"
#include "fuzz/fuzz_setup_settings.h"

// Loads p_path into a fresh store, saves it to p_out and returns the
// persisting settings it held (name to value). A save may refuse a name the
// text form cannot hold (ERR_INVALID_DATA); r_saved tells whether it wrote.
static Map<String, Variant> load_and_save(const String &p_path, const String &p_out, bool *r_saved = nullptr) {
	Globals *g = memnew(Globals);
	if (g->_load_settings(p_path) != OK) {
		abort();
	}
	const Map<String, Variant> values = fuzz_settings_save(g, p_out, r_saved);
	memdelete(g);
	return values;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	String first = fuzz_settings_file() + ".out.cfg";
	String second = fuzz_settings_file() + ".out2.cfg";
	String third = fuzz_settings_file() + ".out3.cfg";
	bool saved = false;
	load_and_save(fuzz_settings_file(), first, &saved);
	if (!saved) {
		return 0;
	}
	Map<String, Variant> a = load_and_save(first, second);
	Map<String, Variant> b = load_and_save(second, third);

	if (a.size() != b.size()) {
		abort();
	}
	for (const Map<String, Variant>::Element *E = a.front(); E; E = E->next()) {
		const Map<String, Variant>::Element *F = b.find(E->key());
		if (!F || !fuzz_same_value(E->get(), F->get())) {
			fprintf(stderr, "setting %s differs after a save and a load\n", E->key().utf8().get_data());
			abort();
		}
	}
	return 0;
}
