/*
 * Builds the one shared set of interned names from the header's list and keeps it behind a pointer
 * that is null outside create() and free().
 */
#include "scene/scene_string_names.h"

#include "core/os/memory.h"

SceneStringNames *SceneStringNames::singleton = nullptr;

// The trailing comma lets the expanded list run straight into path_pp's initializer.
#define SCENE_STRING_NAME_INIT(m_id, m_text) m_id(StaticCString::create(m_text)),

SceneStringNames::SceneStringNames()
    : SCENE_STRING_NAME_LIST(SCENE_STRING_NAME_INIT) path_pp(String("..")),
      _input(StaticCString::create("_input")),
      _unhandled_input(StaticCString::create("_unhandled_input")),
      _unhandled_key_input(StaticCString::create("_unhandled_key_input")),
      renamed(StaticCString::create("renamed")) {
}

#undef SCENE_STRING_NAME_INIT

void SceneStringNames::create() {
	if (!singleton) {
		singleton = memnew(SceneStringNames);
	}
}

void SceneStringNames::free() {
	if (singleton) {
		memdelete(singleton);
		// Null again, so a repeated free() does nothing and a later create() allocates anew.
		singleton = nullptr;
	}
}
