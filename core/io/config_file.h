#pragma once

// A small sectioned store of values that scripts save to and load from a
// text file of their choosing: "[section]" headers and "key=value" lines, the
// values in the settings text form (core/globals.h).
//
// Invariant: every section in `values` holds at least one key; set_value
// makes a section with its first key and removes it with its last. Sections
// and keys are kept in String order, which is also the order they are saved
// and listed in.

#include "core/dvector.h"
#include "core/list.h"
#include "core/map.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "core/variant.h"

class ConfigFile : public Reference {
	OV_CLASS(ConfigFile, Reference);

	Map<String, Map<String, Variant>> values;

	DVector<String> _get_sections() const;
	DVector<String> _get_section_keys(const String &p_section) const;

protected:
	static void _bind_methods();

public:
	// Nil removes the key (and its section with its last key).
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	Variant get_value(const String &p_section, const String &p_key) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;

	void get_sections(List<String> *r_sections) const;
	void get_section_keys(const String &p_section, List<String> *r_keys) const;

	// Writes through a temporary file renamed over p_path only when every
	// write succeeded: on failure the old file stays whole.
	Error save(const String &p_path);
	// Adds the file's values to those held (equal keys replaced).
	Error load(const String &p_path);

	ConfigFile() {}
};
