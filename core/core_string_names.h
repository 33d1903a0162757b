#pragma once

// CoreStringNames: the interned names that the core looks up on hot paths,
// so that the object model and the value type compare names by identity
// instead of building them from text on every call. Each is interned from a
// static text (no copy). The singleton lives from core registration (right
// after StringName::setup) to core unregistration (before
// StringName::cleanup): its names hold references into the table.

#include "core/string_db.h"

class CoreStringNames {
	CoreStringNames();

public:
	static CoreStringNames *singleton;

	// Allocates the singleton (static memory) and interns the names in the
	// order below; a second call keeps the existing one.
	static void create();
	// Releases the names, frees the singleton and sets it to none.
	static void free();

	_FORCE_INLINE_ static CoreStringNames *get_singleton() { return singleton; }

	StringName free_func;      // "free": the built-in method that deletes an object
	StringName changed;        // "changed": a resource's change signal
	StringName meta;           // "__meta__": the pseudo-property of the metadata
	StringName script;         // "script/script": the attached script property
	StringName script_changed; // "script_changed": emitted by set_script
	StringName pdcdata;        // "___pdcdata": reserved property name
	StringName getvar;         // "__getvar": reserved method name
	StringName iter_init;      // "_iter_init": iteration protocol
	StringName iter_next;      // "_iter_next"
	StringName iter_get;       // "_iter_get"
	StringName get_rid;        // "get_rid": object value to resource handle
};
