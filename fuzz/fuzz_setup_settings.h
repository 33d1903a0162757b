// Set-up of the settings fuzz targets: the core, the object model and one
// settings store, plus a per-process temporary file that each input is
// written to (the loaders read files) and the files the targets save. Inputs
// are capped so the files stay small.
#pragma once

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

static const size_t FUZZ_SETTINGS_MAX_INPUT = 64 * 1024;

static inline std::string &fuzz_settings_path() {
	static std::string path;
	return path;
}

static inline void fuzz_setup_settings(const char *p_suffix) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Globals>();
	// Memory-backed when the system has it: every save flushes its file to
	// the disk, which on a real disk would cap the run at a few dozen inputs
	// a second.
	const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
	// A name made and claimed by mkstemps: a process id alone is not unique
	// where several process namespaces share the directory.
	std::string name = std::string(dir) + "/orvane_fuzz_XXXXXX" + p_suffix;
	const int fd = mkstemps(&name[0], (int)strlen(p_suffix));
	if (fd < 0) {
		abort();
	}
	close(fd);
	fuzz_settings_path() = name;
	atexit([]() {
		unlink(fuzz_settings_path().c_str());
		for (const char *out : { ".out", ".out2", ".out3", ".out.cfg", ".out2.cfg", ".out3.cfg", ".out.cfb", ".out2.cfb", ".out3.cfb" }) {
			unlink((fuzz_settings_path() + out).c_str());
		}
		ObjectTypeDB::cleanup();
	});
}

// Writes the input to the temporary file; false when it is too large.
static inline bool fuzz_settings_write(const uint8_t *p_data, size_t p_size) {
	if (p_size > FUZZ_SETTINGS_MAX_INPUT) {
		return false;
	}
	FILE *f = fopen(fuzz_settings_path().c_str(), "wb");
	if (!f) {
		abort();
	}
	if (p_size && fwrite(p_data, 1, p_size, f) != p_size) {
		abort();
	}
	fclose(f);
	return true;
}

static inline String fuzz_settings_file() {
	return String(fuzz_settings_path().c_str());
}

// Saves p_store to p_out and returns its persisting settings (name to
// value). A save may refuse what the file's form cannot hold
// (ERR_INVALID_DATA) only when r_saved is given; it tells whether it wrote.
static inline Map<String, Variant> fuzz_settings_save(Globals *p_store, const String &p_out, bool *r_saved) {
	const Error saved = p_store->save_custom(p_out);
	if (saved != OK && (saved != ERR_INVALID_DATA || !r_saved)) {
		abort();
	}
	if (r_saved) {
		*r_saved = saved == OK;
	}
	Map<String, Variant> values;
	List<PropertyInfo> props;
	p_store->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & 32) { // persisting
			values[E->get().name] = p_store->get(E->get().name);
		}
	}
	return values;
}
