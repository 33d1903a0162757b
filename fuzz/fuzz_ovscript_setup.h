#pragma once

// What the script fuzz targets need besides the core: the class database
// with the classes scripts are made of, the interned core names and the
// built-in constructor and constant tables.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <string>

inline void fuzz_ovscript_setup() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	fuzz_core_setup();
	ObjectTypeDB::init();
	if (!CoreStringNames::singleton) {
		CoreStringNames::create();
	}
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	// Constant folding builds values through the built-in constructors.
	register_variant_methods();
	// The tables go at exit, as at shut-down, so the leak check at the end
	// of a run sees none.
	atexit([]() {
		unregister_variant_methods();
		ObjectTypeDB::cleanup();
	});
}

// The input as source text: its bytes read as UTF-8 (malformed input gives
// whatever the decoder makes of it, which is text all the same).
inline String fuzz_text(const uint8_t *p_data, size_t p_size) {
	String s;
	if (p_size) {
		s.parse_utf8((const char *)p_data, (int)p_size);
	}
	return s;
}
