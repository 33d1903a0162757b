/*
 * Puts the node's environment into the world it enters, and takes it out on leaving or when
 * another one is set. entered_world links these steps: it is null outside a world, so a change
 * made there is only stored until the node enters. Each removal first compares the world's
 * environment with the node's own.
 */
#include "scene/3d/scenario_fx.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"

void WorldEnvironment::_apply(Ref<World> p_world) {
	if (p_world->get_environment().is_valid()) {
		PRINT_WARNING("World already has an environment (Another WorldEnvironment?), overriding.");
	}
	p_world->set_environment(environment);
}

void WorldEnvironment::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			entered_world = get_world();
			if (environment.is_valid() && entered_world.is_valid()) {
				_apply(entered_world);
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			Ref<World> world = entered_world;
			entered_world = Ref<World>();
			if (environment.is_valid() && world.is_valid() && world->get_environment() == environment) {
				world->set_environment(Ref<Environment>());
			}
		} break;
	}
}

void WorldEnvironment::set_environment(const Ref<Environment> &p_environment) {
	// The old environment is withdrawn before the new one is applied; otherwise _apply would find
	// it in the world and warn about this node's own.
	if (entered_world.is_valid() && environment.is_valid() && entered_world->get_environment() == environment) {
		entered_world->set_environment(Ref<Environment>());
	}
	environment = p_environment;
	if (entered_world.is_valid() && environment.is_valid()) {
		_apply(entered_world);
	}
}

void WorldEnvironment::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_environment", "env:Environment"), &WorldEnvironment::set_environment);
	ObjectTypeDB::bind_method(_MD("get_environment:Environment"), &WorldEnvironment::get_environment);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"), "set_environment", "get_environment");
}
