#include "scene/main/viewport.h"

#include "core/method_bind.h"
#include "scene/main/scene_main_loop.h"

void Viewport::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
}

void Viewport::update_worlds() {
}

void Viewport::_vp_input(const InputEvent &p_ev) {
	if (!is_inside_tree()) {
		return;
	}
	SceneTree *tree = get_tree();
	tree->_call_input_pause(input_group, "_input", p_ev);
	tree->call_group(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, gui_input_group, "_gui_input", p_ev);
}

void Viewport::_vp_unhandled_input(const InputEvent &p_ev) {
	if (!is_inside_tree()) {
		return;
	}
	SceneTree *tree = get_tree();
	tree->_call_input_pause(unhandled_input_group, "_unhandled_input", p_ev);
	if (!tree->is_input_handled() && p_ev.type == InputEvent::KEY) {
		tree->_call_input_pause(unhandled_key_input_group, "_unhandled_key_input", p_ev);
	}
}

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			add_to_group("_viewports");
		} break;
		case NOTIFICATION_EXIT_TREE: {
			remove_from_group("_viewports");
		} break;
	}
}

void Viewport::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &Viewport::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &Viewport::get_rect);
	ObjectTypeDB::bind_method(_MD("update_worlds"), &Viewport::update_worlds);
	ObjectTypeDB::bind_method(_MD("_vp_input"), &Viewport::_vp_input);
	ObjectTypeDB::bind_method(_MD("_vp_unhandled_input"), &Viewport::_vp_unhandled_input);
}

Viewport::Viewport() {
	String id = itos(get_instance_ID());
	input_group = "_vp_input" + id;
	gui_input_group = "_vp_gui_input" + id;
	unhandled_input_group = "_vp_unhandled_input" + id;
	unhandled_key_input_group = "_vp_unhandled_key_input" + id;
}

Viewport::~Viewport() {
}
