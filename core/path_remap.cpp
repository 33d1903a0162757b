#include "core/path_remap.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/translation.h"

PathRemap *PathRemap::singleton = nullptr;

PathRemap::PathRemap() {
	singleton = this;
}

PathRemap::~PathRemap() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void PathRemap::add_remap(const String &p_from, const String &p_to, const String &p_locale) {
	if (!remap.has(p_from)) {
		remap[p_from] = RemapData();
	}
	if (p_locale.empty()) {
		remap[p_from].fallback = p_to;
	} else {
		remap[p_from].by_locale[p_locale] = p_to;
	}
}

bool PathRemap::has_remap(const String &p_from) const {
	return remap.has(p_from);
}

String PathRemap::get_remap(const String &p_from) const {
	const bool verbose = OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
	const RemapData *ptr = remap.getptr(p_from);
	if (!ptr) {
		if (verbose) {
			print_line("remap failed: " + p_from);
		}
		return p_from;
	}

	String locale = TranslationServer::get_singleton() ? TranslationServer::get_singleton()->get_locale() : String("en");
	const Map<String, String>::Element *E = ptr->by_locale.find(locale);
	if (!E && locale.find("_") != -1) {
		E = ptr->by_locale.find(locale.substr(0, locale.find("_")));
	}
	String target;
	if (E) {
		target = E->get();
	} else if (!ptr->fallback.empty()) {
		target = ptr->fallback;
	} else {
		if (verbose) {
			print_line("remap failed: " + p_from);
		}
		return p_from;
	}
	if (verbose) {
		print_line("remap found: " + p_from + " -> " + target);
	}
	return target;
}

void PathRemap::erase_remap(const String &p_from) {
	CHECK_COND(!remap.has(p_from));
	remap.erase(p_from);
}

void PathRemap::clear_remaps() {
	remap.clear();
}

void PathRemap::load_remaps() {
	Globals *g = Globals::get_singleton();
	CHECK_NULL(g);

	// A missing setting reads as nil, which converts to an empty array.
	StringArray all = g->get("remap/all");
	int rlen = all.size();
	if (rlen % 2) {
		PRINT_ERROR("Condition ' rlen%2 ' is true.");
		return;
	}
	for (int i = 0; i < rlen; i += 2) {
		add_remap(all.get(i), all.get(i + 1));
	}

	// Added after the all-platform pairs, so a platform pair wins.
	StringArray platform = g->get("remap/" + OS::get_singleton()->get_name());
	rlen = platform.size();
	if (rlen % 2) {
		PRINT_ERROR("Condition ' rlen%2 ' is true.");
		return;
	}
	for (int i = 0; i < rlen; i += 2) {
		add_remap(platform.get(i), platform.get(i + 1));
	}

	if (!g->has("locale/translation_remaps")) {
		return;
	}
	Dictionary remaps = g->get("locale/translation_remaps");
	List<Variant> keys;
	remaps.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		String source = E->get();
		StringArray targets = remaps[E->get()];
		for (int i = 0; i < targets.size(); i++) {
			String t = targets.get(i);
			int split = t.rfind(":");
			if (split == -1) {
				continue;
			}
			// Split at the last colon: the target itself may be "res://...".
			add_remap(source, t.substr(0, split), t.substr(split + 1, t.length()));
		}
	}
}

void PathRemap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_remap", "from", "to", "locale"), &PathRemap::add_remap, DEFVAL(String()));
	ObjectTypeDB::bind_method(_MD("has_remap", "path"), &PathRemap::has_remap);
	ObjectTypeDB::bind_method(_MD("get_remap", "path"), &PathRemap::get_remap);
	ObjectTypeDB::bind_method(_MD("erase_remap", "path"), &PathRemap::erase_remap);
	ObjectTypeDB::bind_method(_MD("clear_remaps"), &PathRemap::clear_remaps);
}
