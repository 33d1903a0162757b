#include "scene/3d/spatial.h"

#include "core/script_language.h"
#include "scene/main/viewport.h"

void Spatial::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			notification(NOTIFICATION_ENTER_WORLD);
			break;
		case NOTIFICATION_EXIT_TREE:
			notification(NOTIFICATION_EXIT_WORLD, true);
			break;
		case NOTIFICATION_ENTER_WORLD: {
			inside_world = true;
			viewport = nullptr;
			for (Node *p = get_parent(); p && !viewport; p = p->get_parent()) {
				viewport = p->cast_to<Viewport>();
			}
			CHECK_COND(!viewport);
			if (get_script_instance()) {
				get_script_instance()->call_multilevel("_enter_world");
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (get_script_instance()) {
				get_script_instance()->call_multilevel("_exit_world");
			}
			viewport = nullptr;
			inside_world = false;
		} break;
	}
}

void Spatial::set_transform(const Transform &p_transform) {
	local_transform = p_transform;
}

Transform Spatial::get_global_transform() const {
	CHECK_COND_V(!is_inside_tree(), Transform());
	Transform t = local_transform;
	for (Node *p = get_parent(); p; p = p->get_parent()) {
		if (Spatial *s = p->cast_to<Spatial>()) {
			t = s->local_transform * t;
		}
	}
	return t;
}

Ref<World> Spatial::get_world() const {
	CHECK_COND_V(!is_inside_world(), Ref<World>());
	return viewport ? viewport->find_world() : Ref<World>();
}
