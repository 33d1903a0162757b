#pragma once

// PathRemap: the engine-wide table that redirects resource paths. Each source
// path carries a fallback target (empty: none) and targets per locale code;
// the current locale of the translation server picks among them, first the
// exact code, then its language part (before the first "_"), then the
// fallback. A path with an entry but no usable target maps to itself.

#include "core/hash_map.h"
#include "core/map.h"
#include "core/object.h"

class PathRemap : public Object {
	OV_CLASS(PathRemap, Object);

	struct RemapData {
		String fallback;
		Map<String, String> by_locale;
	};

	HashMap<String, RemapData> remap;

	static PathRemap *singleton;

protected:
	static void _bind_methods();

public:
	static PathRemap *get_singleton() { return singleton; }

	void add_remap(const String &p_from, const String &p_to, const String &p_locale = String());
	bool has_remap(const String &p_from) const;
	String get_remap(const String &p_from) const;
	void erase_remap(const String &p_from);
	void clear_remaps();

	// Adds the pairs of "remap/all", of "remap/" + the OS name and the
	// entries of "locale/translation_remaps", in that order.
	void load_remaps();

	PathRemap();
	~PathRemap();
};
