/*
 * Ties three server objects to the lifetime of a 3D world and passes camera and notifier changes
 * on to its visibility indexer. Adding or moving something only marks the indexer as changed.
 * Enter calls go out from `_update`, while exit calls go out from there or directly from a
 * removal.
 */
#include "scene/resources/world.h"

#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/visibility_notifier.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// A null environment is stored too, and reaches the scenario as an empty RID.
void World::set_environment(const Ref<Environment> &p_environment) {
	if (environment != p_environment)
		environment = p_environment;
	// Sent again even when unchanged.
	VisualServer::get_singleton()->scenario_set_environment(scenario, environment.is_valid() ? environment->get_rid() : RID());
}

void World::_register_camera(Camera *p_camera) {
	indexer->_add_camera(p_camera);
}

void World::_update_camera(Camera *p_camera) {
	indexer->_update_camera(p_camera);
}

// Exit calls run inside this call, after the camera is unregistered. The camera must still exist
// here, or the instance ID check drops them.
void World::_remove_camera(Camera *p_camera) {
	indexer->_remove_camera(p_camera);
}

void World::_register_notifier(VisibilityNotifier *p_notifier, const AABB &p_box) {
	indexer->_notifier_add(p_notifier, p_box);
}

void World::_update_notifier(VisibilityNotifier *p_notifier, const AABB &p_box) {
	indexer->_notifier_update(p_notifier, p_box);
}

void World::_remove_notifier(VisibilityNotifier *p_notifier) {
	indexer->_notifier_remove(p_notifier);
}

// After a call with frame 7, a second call with 7 returns at once even if something has changed
// since; the flag stays set and the call with 8 does the work.
void World::_update(uint64_t p_frame) {
	indexer->_update(p_frame);
}

PhysicsDirectSpaceState *World::get_direct_space_state() {
	CHECK_NULL_V(PhysicsServer::get_singleton(), nullptr);
	return PhysicsServer::get_singleton()->space_get_direct_state(space);
}

void World::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_space"), &World::get_space);
	ObjectTypeDB::bind_method(_MD("get_scenario"), &World::get_scenario);
	ObjectTypeDB::bind_method(_MD("get_sound_space"), &World::get_sound_space);
	ObjectTypeDB::bind_method(_MD("set_environment", "env:Environment"), &World::set_environment);
	ObjectTypeDB::bind_method(_MD("get_environment:Environment"), &World::get_environment);
	ObjectTypeDB::bind_method(_MD("get_direct_space_state:PhysicsDirectSpaceState"), &World::get_direct_space_state);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"), "set_environment", "get_environment");
}

World::World() {
	// Made before the server checks, which may leave the constructor early: the forwarding methods
	// and the destructor use this pointer without testing it.
	indexer = memnew(SpatialIndexer);
	// The servers exist from start-up to shutdown; a world made without them
	// (a tool, a test) holds empty handles.
	CHECK_NULL(PhysicsServer::get_singleton());
	CHECK_NULL(VisualServer::get_singleton());
	CHECK_NULL(SpatialSoundServer::get_singleton());
	// Creation starts only after all three checks, so one missing server leaves every handle
	// empty.
	space = PhysicsServer::get_singleton()->space_create();
	scenario = VisualServer::get_singleton()->scenario_create();
	sound_space = SpatialSoundServer::get_singleton()->space_create();
	PhysicsServer::get_singleton()->space_set_active(space, true);
}

World::~World() {
	// Notifiers still registered get no exit calls.
	memdelete(indexer);
	if (space.is_valid() && PhysicsServer::get_singleton())
		PhysicsServer::get_singleton()->free(space);
	if (scenario.is_valid() && VisualServer::get_singleton())
		VisualServer::get_singleton()->free(scenario);
	if (sound_space.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->free(sound_space);
}
