#include "scene/3d/baked_light_instance.h"

#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

void BakedLightInstance::_set_baked_light_instance(const RID &p_instance) {
	baked_light_instance = p_instance;
	if (is_inside_world()) {
		emit_signal(SceneStringNames::get_singleton()->baked_light_changed);
	}
}

void BakedLightInstance::_bind_methods() {
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("baked_light_changed"));
}
