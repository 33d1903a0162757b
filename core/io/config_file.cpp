/*
 * Stores values by section and key, and moves them to and from a text file. save makes two passes
 * over the map: the first encodes and checks every line, the second writes them, so a refused
 * value or name is found before any file is opened. load hands the file to a line reader whose
 * callback, _config_line, remembers the current section and stores each value through set_value.
 * Loaded values therefore follow the same rules as those set by scripts.
 */
#include "core/io/config_file.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"

void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		Map<String, Map<String, Variant>>::Element *E = values.find(p_section);
		if (!E) {
			return;
		}
		E->get().erase(p_key);
		// Taking out the last key takes out the section, so has_section turns false and save
		// writes no bare header.
		if (E->get().empty()) {
			values.erase(E);
		}
		return;
	}
	// Indexing creates the section when this is its first key.
	values[p_section][p_key] = p_value;
}

// Nil is never stored, so a nil result means that the section or key is missing. has_section_key
// answers that without going through a failing check.
Variant ConfigFile::get_value(const String &p_section, const String &p_key) const {
	CHECK_COND_V(!values.has(p_section), Variant());
	CHECK_COND_V(!values[p_section].has(p_key), Variant());
	return values[p_section][p_key];
}

bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	const Map<String, Map<String, Variant>>::Element *E = values.find(p_section);
	return E && E->get().has(p_key);
}

void ConfigFile::get_sections(List<String> *r_sections) const {
	for (const Map<String, Map<String, Variant>>::Element *E = values.front(); E; E = E->next()) {
		r_sections->push_back(E->key());
	}
}

void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
	// For an unknown section r_keys is left as it was, so _get_section_keys returns an empty
	// array.
	CHECK_COND(!values.has(p_section));
	for (const Map<String, Variant>::Element *E = values[p_section].front(); E; E = E->next()) {
		r_keys->push_back(E->key());
	}
}

// Scripts receive arrays rather than the List out-parameters of the public getters; the order is
// kept.
static DVector<String> _to_string_array(const List<String> &p_list) {
	DVector<String> arr;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		arr.push_back(E->get());
	}
	return arr;
}

DVector<String> ConfigFile::_get_sections() const {
	List<String> list;
	get_sections(&list);
	return _to_string_array(list);
}

DVector<String> ConfigFile::_get_section_keys(const String &p_section) const {
	List<String> list;
	get_section_keys(p_section, &list);
	return _to_string_array(list);
}

Error ConfigFile::save(const String &p_path) {
	// Every value is written before the file is touched: a value the file
	// cannot hold refuses the whole save, and the old file stays as it was,
	// where writing it as nil would lose the key at the next load.
	// So is a section or key name that would not read back as itself (a key
	// holding "=", one with a line break, a section holding ";").
	Vector<String> lines;
	for (const Map<String, Map<String, Variant>>::Element *E = values.front(); E; E = E->next()) {
		// Tests the header exactly as the second pass will write it, brackets included.
		if (!_settings_line_reads_back("[" + E->key() + "]", true, E->key(), String())) {
			PRINT_ERROR("Cannot save section \"" + E->key() + "\" to " + p_path + ": a configuration file cannot hold that section name; nothing was written.");
			return ERR_INVALID_DATA;
		}
		for (const Map<String, Variant>::Element *F = E->get().front(); F; F = F->next()) {
			String unheld;
			// unheld stays empty when the value can be written; otherwise it describes what
			// cannot, for the message.
			const String value = _encode_variant_held(F->get(), &unheld);
			if (!unheld.empty()) {
				PRINT_ERROR("Cannot save key \"" + F->key() + "\" of section \"" + E->key() + "\" to " + p_path + ": a configuration file cannot hold " + unheld + "; nothing was written.");
				return ERR_INVALID_DATA;
			}
			// The name is tested together with its encoded value, because the whole line has to
			// split back into the same two parts.
			const String line = F->key() + "=" + value;
			if (!_settings_line_reads_back(line, false, F->key(), value)) {
				PRINT_ERROR("Cannot save key \"" + F->key() + "\" of section \"" + E->key() + "\" to " + p_path + ": a configuration file cannot hold that key name beside its value; nothing was written.");
				return ERR_INVALID_DATA;
			}
			// Only key lines are collected, in map order. The second pass relies on that order to
			// find them again.
			lines.push_back(line + "\n");
		}
	}

	Error err = OK;
	String temp;
	FileAccess *file = _open_file_replacing(p_path, &temp, &err);
	if (!file) {
		return err;
	}

	int line = 0;
	for (const Map<String, Map<String, Variant>>::Element *E = values.front(); E; E = E->next()) {
		// The blank line separates sections, so none is written before the first.
		if (E != values.front()) {
			file->store_string("\n");
		}
		file->store_string("[" + E->key() + "]\n\n");
		for (int i = 0; i < E->get().size(); i++) {
			file->store_string(lines[line++]);
		}
	}
	// The result of the save comes from here: the writes above return nothing that is checked, and
	// this call completes the replacement of p_path.
	return _close_file_replacing(file, temp, p_path, OK);
}

// State carried from one line to the next, since a header and the keys below it arrive in separate
// calls.
struct _ConfigLoad {
	ConfigFile *config;
	String section;
};

static void _config_line(void *p_userdata, bool p_header, const String &p_name, const String &p_value) {
	_ConfigLoad *ld = (_ConfigLoad *)p_userdata;
	if (p_header) {
		// A header only changes where later keys go. One without keys adds no section, which keeps
		// empty sections out of the map.
		ld->section = p_name; // "global" is a section like any other here
		return;
	}
	// A value that decodes to nil removes the key if it is already held, as set_value does for any
	// nil.
	ld->config->set_value(ld->section, p_name, _decode_variant(p_value, "core/io/config_file.cpp"));
}

Error ConfigFile::load(const String &p_path) {
	// Lives on the stack, so the reader may use it only during the call below.
	_ConfigLoad ld;
	ld.config = this;
	return _read_settings_text(p_path, "load", "core/io/config_file.cpp", _config_line, &ld);
}

void ConfigFile::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_value", "section", "key", "value"), &ConfigFile::set_value);
	ObjectTypeDB::bind_method(_MD("get_value", "section", "key"), &ConfigFile::get_value);
	ObjectTypeDB::bind_method(_MD("has_section", "section"), &ConfigFile::has_section);
	ObjectTypeDB::bind_method(_MD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
	// The two listing methods are bound to their array-returning wrappers; the other methods are
	// bound directly.
	ObjectTypeDB::bind_method(_MD("get_sections"), &ConfigFile::_get_sections);
	ObjectTypeDB::bind_method(_MD("get_section_keys"), &ConfigFile::_get_section_keys);
	ObjectTypeDB::bind_method(_MD("load:Error", "path"), &ConfigFile::load);
	ObjectTypeDB::bind_method(_MD("save:Error", "path"), &ConfigFile::save);
}
