/*
 * Creates and frees the server side of a 2D world and forwards viewport and notifier rectangles to
 * the grid indexer. Adding or moving a rectangle only records it and sets a flag; `_update` then
 * compares what each viewport sees with its previous pass and makes the enter and exit calls.
 * Removals make their exit calls at once.
 */
#include "scene/resources/world_2d.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/visual_server.h"

Physics2DDirectSpaceState *World2D::get_direct_space_state() {
	CHECK_NULL_V(Physics2DServer::get_singleton(), nullptr);
	return Physics2DServer::get_singleton()->space_get_direct_state(space);
}

void World2D::_register_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	indexer->_add_viewport(p_viewport, p_rect);
}

void World2D::_update_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	indexer->_update_viewport(p_viewport, p_rect);
}

void World2D::_remove_viewport(Viewport *p_viewport) {
	indexer->_remove_viewport(p_viewport);
}

// A rectangle at (-50, 0) of size (300, 100) covers columns 0 to 2 and rows 0 to 1, six cells. If
// the rectangle is refused, the notifier stays unregistered.
void World2D::_register_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
	indexer->_notifier_add(p_notifier, p_rect);
}

// Moving a 50-unit square from (0, 0) to (10, 0) raises its count in cell (0, 0) to 2 and then
// lowers it to 1, so the move itself causes no enter or exit call.
void World2D::_update_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
	indexer->_notifier_update(p_notifier, p_rect);
}

void World2D::_remove_notifier(VisibilityNotifier2D *p_notifier) {
	indexer->_notifier_remove(p_notifier);
}

// Unlike the 3D indexer there is no frame number: only the changed flag decides whether a call
// does any work.
void World2D::_update() {
	indexer->_update();
}

void World2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_canvas"), &World2D::get_canvas);
	ObjectTypeDB::bind_method(_MD("get_space"), &World2D::get_space);
	ObjectTypeDB::bind_method(_MD("get_sound_space"), &World2D::get_sound_space);
	ObjectTypeDB::bind_method(_MD("get_direct_space_state:Physics2DDirectSpaceState"), &World2D::get_direct_space_state);
}

World2D::World2D() {
	indexer = memnew(SpatialIndexer2D);
	// The servers exist from start-up to shutdown; a world made without them
	// (a tool, a test) holds empty handles.
	VisualServer *vs = VisualServer::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	SpatialSound2DServer *ss = SpatialSound2DServer::get_singleton();
	// Tested before anything is created, so the handles are requested all together or not at all.
	CHECK_NULL(vs);
	CHECK_NULL(ps);
	CHECK_NULL(ss);
	canvas = vs->canvas_create();
	space = ps->space_create();
	sound_space = ss->space_create();

	// The space's default area; settings are read here only, so a change
	// affects worlds made afterwards.
	ps->space_set_active(space, true);
	// Strength and direction are separate parameters: the defaults 98 and (0, 1) pull toward
	// positive y, which is down on a canvas.
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, _GLOBAL_DEF("physics_2d/default_gravity", 98));
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, _GLOBAL_DEF("physics_2d/default_gravity_vector", Vector2(0, 1)));
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, _GLOBAL_DEF("physics_2d/default_density", 0.1));
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, _GLOBAL_DEF("physics_2d/default_angular_damp", 1));
	// These solver values are fixed here and do not come from the project settings.
	ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0);
	ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5);
	ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 0.3);
	ps->space_set_param(space, Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 2);
	ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2);
}

World2D::~World2D() {
	// Each handle is freed only if it was created and its server still exists, so a world may
	// outlive the servers.
	if (canvas.is_valid() && VisualServer::get_singleton())
		VisualServer::get_singleton()->free(canvas);
	if (space.is_valid() && Physics2DServer::get_singleton())
		Physics2DServer::get_singleton()->free(space);
	if (sound_space.is_valid() && SpatialSound2DServer::get_singleton())
		SpatialSound2DServer::get_singleton()->free(sound_space);
	// Whoever is still registered is not told.
	memdelete(indexer);
}
