#include "scene/scene_string_names.h"

SceneStringNames *SceneStringNames::singleton = nullptr;

#define SCENE_STRING_NAME_INIT(m_id, m_text) m_id(StaticCString::create(m_text)),

SceneStringNames::SceneStringNames()
    : SCENE_STRING_NAME_LIST(SCENE_STRING_NAME_INIT) path_pp(String("..")) {
}

#undef SCENE_STRING_NAME_INIT
