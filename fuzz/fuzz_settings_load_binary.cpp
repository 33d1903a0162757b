// engine.cfb through the binary settings loader: lengths and counts are
// checked against the file before anything is read or allocated; a damaged
// layout loads nothing. Oracle: a file that loads saves (unless it holds a
// name or a value the file cannot hold), and the binary form loses nothing:
// loading that save, saving again and loading the second save give the same
// settings with the same values as the first load, and those saves refuse
// nothing.

#include "fuzz/fuzz_same_value.h"
#include "fuzz/fuzz_setup_settings.h"

// Loads p_path into a fresh store and saves it to p_out; returns the
// persisting settings it held (name to value). A save may refuse what the
// binary form cannot hold (ERR_INVALID_DATA) only when r_saved is given.
static Map<String, Variant> load_and_save(const String &p_path, const String &p_out, Error *r_loaded, bool *r_saved = nullptr) {
	Map<String, Variant> values;
	Globals *g = memnew(Globals);
	const Error loaded = g->_load_settings_binary(p_path);
	if (loaded != OK && (loaded != ERR_FILE_CORRUPT || !r_saved)) {
		abort();
	}
	*r_loaded = loaded;
	if (loaded == OK) {
		values = fuzz_settings_save(g, p_out, r_saved);
	}
	memdelete(g);
	return values;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfb");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (!fuzz_settings_write(p_data, p_size)) {
		return 0;
	}
	String first = fuzz_settings_file() + ".out.cfb";
	String second = fuzz_settings_file() + ".out2.cfb";
	String third = fuzz_settings_file() + ".out3.cfb";
	Error loaded = OK;
	bool saved = false;
	const Map<String, Variant> input = load_and_save(fuzz_settings_file(), first, &loaded, &saved);
	if (loaded != OK || !saved) {
		return 0;
	}
	const Map<String, Variant> a = load_and_save(first, second, &loaded);
	const Map<String, Variant> b = load_and_save(second, third, &loaded);
	for (const Map<String, Variant> *next : { &a, &b }) {
		if (next->size() != input.size()) {
			fprintf(stderr, "%d settings became %d after a save and a load\n", input.size(), next->size());
			abort();
		}
		for (const Map<String, Variant>::Element *E = input.front(); E; E = E->next()) {
			const Map<String, Variant>::Element *F = next->find(E->key());
			if (!F || !fuzz_same_value(E->get(), F->get())) {
				fprintf(stderr, "setting %s differs after a save and a load\n", E->key().utf8().get_data());
				abort();
			}
		}
	}
	return 0;
}
