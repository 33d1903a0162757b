#pragma once

// The project settings store and the resource directory behind "res://".
//
// For now this holds the resource directory and the path conversions between
// "res://" paths and file-system paths; the settings themselves (values with
// order numbers, persisting marks and hints, the files engine.cfg /
// override.cfg / engine.cfb) join it once the dynamic value type and the
// object model are part of the build.

#include "core/ustring.h"

class Globals {
	static Globals *singleton;

	// The file-system directory that "res://" stands for; empty until the
	// project is found.
	String resource_path;

public:
	static Globals *get_singleton() { return singleton; }

	String get_resource_path() const { return resource_path; }
	void set_resource_path(const String &p_path) { resource_path = p_path; }

	// A file-system path inside the resource directory as a "res://" path; a
	// path outside it (or with a scheme already) comes back as given
	// (simplified).
	String localize_path(const String &p_path) const;
	// "res://" paths as file-system paths; every other path unchanged.
	String globalize_path(const String &p_path) const;

	Globals();
	~Globals();
};
