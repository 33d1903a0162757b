#include "scene/scene_string_names.h"

#include "core/os/memory.h"

SceneStringNames *SceneStringNames::singleton = nullptr;

SceneStringNames::SceneStringNames()
    : dot(StaticCString::create(".")),
      doubledot(StaticCString::create("..")),
      _enter_tree(StaticCString::create("_enter_tree")),
      _exit_tree(StaticCString::create("_exit_tree")),
      _ready(StaticCString::create("_ready")),
      _process(StaticCString::create("_process")),
      _fixed_process(StaticCString::create("_fixed_process")),
      _input(StaticCString::create("_input")),
      _unhandled_input(StaticCString::create("_unhandled_input")),
      _unhandled_key_input(StaticCString::create("_unhandled_key_input")),
      enter_tree(StaticCString::create("enter_tree")),
      exit_tree(StaticCString::create("exit_tree")),
      renamed(StaticCString::create("renamed")),
      draw(StaticCString::create("draw")),
      _draw(StaticCString::create("_draw")),
      hide(StaticCString::create("hide")),
      visibility_changed(StaticCString::create("visibility_changed")),
      item_rect_changed(StaticCString::create("item_rect_changed")),
      shader_shader(StaticCString::create("shader/shader")),
      shading_mode(StaticCString::create("shader/shading_mode")) {
}

void SceneStringNames::create() {
	if (!singleton) {
		singleton = memnew(SceneStringNames);
	}
}

void SceneStringNames::free() {
	if (singleton) {
		memdelete(singleton);
		singleton = nullptr;
	}
}
