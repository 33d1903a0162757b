/*
 * Keeps instances placed in scenario octrees and draws a scenario as seen by a camera. Setters
 * store state and put the instance on a linked update list; _update_instances later recomputes its
 * box and moves it in the octree, so that list has to be drained before a cull can see the change.
 * The octree's pair callbacks then tie lights, rooms, portals and light samplers to what they
 * overlap. _render_camera culls by frustum, walks rooms through portals, filters the result, draws
 * shadow maps, bakes sampled light and hands the rest to the rasterizer. The render_pass counter
 * and the cull result arrays are members shared by these steps, so the order inside a frame
 * matters.
 */
#include "servers/visual/visual_server_raster.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/print_string.h"
#include "core/sort.h"

// Section index:
//   [scenarios]  scenario operations
//   [instances]  instance operations, deferred updates, dependencies
//   [pairing]    octree pair callbacks, scenario queries, instance draw
//   [rooms]      rooms, portals, room assignment and the per-camera walk
//   [rendering]  camera rendering
//   [shadows]    shadow map set-up of lights
//   [baked]      baked light and light samplers

static bool _finite_within(real_t p_value, double p_limit) {
	// The limit itself passes, and the sign is ignored: with a limit of 100, both 100 and -100 are
	// accepted and 100.5 is not.
	return !Math::is_nan(p_value) && !Math::is_inf(p_value) && Math::abs(p_value) <= p_limit;
}

// A transform the scenario octree can take: every basis and origin
// component finite and within the coordinate limit.
static bool _transform_is_usable(const Transform &p_transform) {
	// Basis and origin are held to the same limit, and one bad component out of the twelve refuses
	// the whole transform.
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!_finite_within(p_transform.basis[i][j], VisualServerRaster::MAX_COORD))
				return false;
		}
		if (!_finite_within(p_transform.origin[i], VisualServerRaster::MAX_COORD))
			return false;
	}
	return true;
}

// Position and size are tested separately, so the far corner of an accepted box can lie up to
// twice MAX_COORD from zero on an axis. Negative sizes are not refused here; only magnitude and
// finiteness count.
static bool _aabb_is_usable(const AABB &p_aabb) {
	for (int i = 0; i < 3; i++) {
		if (!_finite_within(p_aabb.pos[i], VisualServerRaster::MAX_COORD) || !_finite_within(p_aabb.size[i], VisualServerRaster::MAX_COORD))
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------
// [scenarios]

RID VisualServerRaster::scenario_create() {
	Scenario *scenario = memnew(Scenario);
	CHECK_COND_V(!scenario, RID());
	RID scenario_rid = scenario_owner.make_rid(scenario);
	scenario->self = scenario_rid;
	// The server passes itself as user data because the callbacks are plain functions:
	// instance_pair and instance_unpair get this pointer back as p_self and cast it to reach
	// _portal_attempt_connect and _instance_validate_autorooms. Both have to be set before the
	// first instance enters the octree, or its pairs would go unrecorded.
	scenario->octree.set_pair_callback(instance_pair, this);
	scenario->octree.set_unpair_callback(instance_unpair, this);
	return scenario_rid;
}

void VisualServerRaster::scenario_set_debug(RID p_scenario, ScenarioDebugMode p_mode) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND(!scenario);
	scenario->debug = p_mode;
}

void VisualServerRaster::scenario_set_environment(RID p_scenario, RID p_environment) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND(!scenario);
	scenario->environment = p_environment;
}

RID VisualServerRaster::scenario_get_environment(RID p_scenario, RID p_ignored) {
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND_V(!scenario, RID());
	return scenario->environment;
}

// Used by _render_camera when neither the camera nor the scenario names an environment, and by
// _render_no_camera when the scenario names none.
void VisualServerRaster::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
	changes++;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND(!scenario);
	scenario->fallback_environment = p_environment;
}

// ---------------------------------------------------------------------------
// [instances]

RID VisualServerRaster::instance_create() {
	Instance *instance = memnew(Instance);
	CHECK_COND_V(!instance, RID());
	RID instance_rid = instance_owner.make_rid(instance);
	// The instance keeps its own handle because the dependency sets, the directional light list
	// and the query results store RIDs rather than pointers. A new instance has no base and no
	// scenario, so nothing is queued until it gets them.
	instance->self = instance_rid;
	return instance_rid;
}

// Pushes the instance on the front of a singly linked list threaded through update_next. The box
// flag is raised before the queued test, so a transform change followed by a base change ends up
// as one entry that still recomputes the box. The flag is never lowered here: a later call with
// p_update_aabb false keeps an earlier request alive until _update_instances has served it.
void VisualServerRaster::_instance_queue_update(Instance *p_instance, bool p_update_aabb) {
	if (p_update_aabb)
		p_instance->update_aabb = true;
	if (p_instance->update_queued)
		return;
	p_instance->update_next = instance_update_list;
	instance_update_list = p_instance;
	p_instance->update_queued = true;
}

// The base type is tested first because light_get_type is only meaningful for a light's RID.
// Directional lights are told apart since they are reached through the scenario's
// directional_lights list, not through the camera's frustum cull.
bool VisualServerRaster::_is_light_directional(Instance *p_instance) {
	return p_instance->base_type == INSTANCE_LIGHT && rasterizer->light_get_type(p_instance->base_rid) == LIGHT_DIRECTIONAL;
}

// Takes the instance fully apart from its old base, then builds the per-type info for the new one.
// The teardown order matters: room, octree and light list go first, while the info structs still
// exist, because removing an octree element can run instance_unpair, which reads light_info,
// room_info, portal_info and sampler_info. A null RID stops after the teardown and leaves an
// instance without a base.
void VisualServerRaster::instance_set_base(RID p_instance, RID p_base) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);

	if (instance->base_type != INSTANCE_NONE) {
		// instance_dependency_map is keyed both by base RID and by scenario RID, and holds the
		// instances that use that object. An entry is dropped with its last instance, so a missing
		// key means nobody depends on the object.
		Map<RID, DependentSet>::Element *E = instance_dependency_map.find(instance->base_rid);
		if (E) {
			E->get().erase(instance->self);
			if (E->get().empty())
				instance_dependency_map.erase(E);
		} else {
			PRINT_ERROR("no base E? Bug?");
		}

		if (instance->room)
			instance_set_room(p_instance, RID());

		if (instance->scenario && instance->octree_id) {
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
		}

		if (instance->light_info) {
			if (instance->scenario && instance->light_info->directional_element)
				instance->scenario->directional_lights.erase(instance->light_info->directional_element);
			rasterizer->free(instance->light_info->instance);
			memdelete(instance->light_info);
			instance->light_info = nullptr;
		}

		if (instance->portal_info) {
			_portal_disconnect(instance, true);
			memdelete(instance->portal_info);
			instance->portal_info = nullptr;
		}

		if (instance->baked_light_info) {
			// The owned instances hold raw pointers to the baked light's data and to the
			// affine_inverse inside this info struct. They have to be cleared before the memdelete
			// below, or the next draw would hand the rasterizer pointers to freed memory.
			while (instance->baked_light_info->owned_instances.size()) {
				Instance *owned = instance->baked_light_info->owned_instances.front()->get();
				owned->baked_light_instance = nullptr;
				owned->data.baked_light = nullptr;
				owned->data.baked_light_octree_xform = nullptr;
				owned->baked_light_element = nullptr;
				instance->baked_light_info->owned_instances.pop_front();
			}
			memdelete(instance->baked_light_info);
			instance->baked_light_info = nullptr;
		}

		if (instance->room_info) {
			Instance::RoomInfo *ri = instance->room_info;
			// Members keep a pointer to this room and a list element inside the RoomInfo. Both are
			// reset for geometry, portals, rooms and lights before the struct goes, so that a
			// later instance_set_room on a member does not erase from a list that no longer
			// exists.
			for (List<Instance *>::Element *F = ri->owned_geometry.front(); F; F = F->next()) {
				F->get()->room = nullptr;
				F->get()->room_element = nullptr;
			}
			for (List<Instance *>::Element *F = ri->owned_portals.front(); F; F = F->next()) {
				_portal_disconnect(F->get(), true);
				F->get()->room = nullptr;
				F->get()->room_element = nullptr;
			}
			for (List<Instance *>::Element *F = ri->owned_rooms.front(); F; F = F->next()) {
				F->get()->room = nullptr;
				F->get()->room_element = nullptr;
			}
			for (List<Instance *>::Element *F = ri->owned_lights.front(); F; F = F->next()) {
				F->get()->room = nullptr;
				F->get()->room_element = nullptr;
			}
			if (ri->disconnected_portals.size())
				PRINT_ERROR("BUG: Disconnected portals remain!");
			memdelete(ri);
			instance->room_info = nullptr;
		}

		if (instance->particles_info) {
			rasterizer->free(instance->particles_info->instance);
			memdelete(instance->particles_info);
			instance->particles_info = nullptr;
		}

		if (instance->sampler_info) {
			// Ends because each call erases one member from owned_instances. Going through the
			// setter also resets the member's data.sampled_light, which has to happen before the
			// texture itself is freed below.
			while (instance->sampler_info->owned_instances.size())
				instance_geometry_set_baked_light_sampler(instance->sampler_info->owned_instances.front()->get()->self, RID());
			if (instance->sampler_info->sampled_light.is_valid())
				rasterizer->free(instance->sampler_info->sampled_light);
			memdelete(instance->sampler_info);
			instance->sampler_info = nullptr;
		}

		instance->data.morph_values.resize(0);
	}

	// Cleared before the new base is looked at, so a null or unknown RID leaves the instance in a
	// consistent state with no type, no base and no entry in the dependency map.
	instance->base_type = INSTANCE_NONE;
	instance->base_rid = RID();

	if (!p_base.is_valid())
		return;

	// The type is found by asking the rasterizer, then this server's own owners, who knows the
	// RID. The first match wins, and the matching info struct is created with it; other code
	// relies on base_type and the info pointer agreeing, and dereferences the pointer without a
	// test.
	if (rasterizer->is_mesh(p_base)) {
		instance->base_type = INSTANCE_MESH;
		// The weights start at zero and their number is fixed by the mesh at this moment;
		// instance_set_morph_target_weight accepts indices below it only. A negative count from
		// the rasterizer is taken as none.
		int count = MAX(rasterizer->mesh_get_morph_target_count(p_base), 0);
		instance->data.morph_values.resize(count);
		for (int i = 0; i < count; i++)
			instance->data.morph_values.set(i, 0);
	} else if (rasterizer->is_multimesh(p_base)) {
		instance->base_type = INSTANCE_MULTIMESH;
	} else if (rasterizer->is_immediate(p_base)) {
		instance->base_type = INSTANCE_IMMEDIATE;
	} else if (rasterizer->is_particles(p_base)) {
		instance->base_type = INSTANCE_PARTICLES;
		instance->particles_info = memnew(Instance::ParticlesInfo);
		instance->particles_info->instance = rasterizer->particles_instance_create(p_base);
	} else if (rasterizer->is_light(p_base)) {
		instance->base_type = INSTANCE_LIGHT;
		instance->light_info = memnew(Instance::LightInfo);
		instance->light_info->instance = rasterizer->light_instance_create(p_base);
		// A directional light enters the scenario's list here when the scenario was set first, and
		// in instance_set_scenario when the base was set first. Either order ends with one entry,
		// whose element is kept for removal.
		if (instance->scenario && rasterizer->light_get_type(p_base) == LIGHT_DIRECTIONAL)
			instance->light_info->directional_element = instance->scenario->directional_lights.push_back(instance->self);
	} else if (room_owner.owns(p_base)) {
		instance->base_type = INSTANCE_ROOM;
		instance->room_info = memnew(Instance::RoomInfo);
		instance->room_info->room = room_owner.get(p_base);
	} else if (portal_owner.owns(p_base)) {
		instance->base_type = INSTANCE_PORTAL;
		instance->portal_info = memnew(Instance::PortalInfo);
		instance->portal_info->portal = portal_owner.get(p_base);
	} else if (baked_light_owner.owns(p_base)) {
		instance->base_type = INSTANCE_BAKED_LIGHT;
		instance->baked_light_info = memnew(Instance::BakedLightInfo);
		instance->baked_light_info->baked_light = baked_light_owner.get(p_base);
	} else if (baked_light_sampler_owner.owns(p_base)) {
		instance->base_type = INSTANCE_BAKED_LIGHT_SAMPLER;
		instance->sampler_info = memnew(Instance::BakedLightSamplerInfo);
		instance->sampler_info->sampler = baked_light_sampler_owner.get(p_base);
	} else {
		EXPLAIN("Invalid base RID for instance!");
		FAIL_NOW();
	}

	// Reached only with a recognised base. From here on, a change to the base finds this instance
	// through _dependency_queue_update, and freeing the base finds it through
	// _free_attached_instances.
	instance_dependency_map[p_base].insert(instance->self);
	instance->base_rid = p_base;

	if (instance->scenario)
		_instance_queue_update(instance, true);
}

RID VisualServerRaster::instance_get_base(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->base_rid;
}

// Leaves the old scenario before looking up the new one, so an RID that names no scenario still
// takes the instance out. Setting the same scenario again is a full removal and re-entry, not a
// no-op. The octree element is erased while instance->scenario is still set, since the octree is
// reached through it.
void VisualServerRaster::instance_set_scenario(RID p_instance, RID p_scenario) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);

	if (instance->scenario) {
		Map<RID, DependentSet>::Element *E = instance_dependency_map.find(instance->scenario->self);
		if (E) {
			E->get().erase(instance->self);
			if (E->get().empty())
				instance_dependency_map.erase(E);
		} else {
			PRINT_ERROR("no scenario E? Bug?");
		}
		if (instance->light_info && instance->light_info->directional_element) {
			instance->scenario->directional_lights.erase(instance->light_info->directional_element);
			instance->light_info->directional_element = nullptr;
		}
		if (instance->portal_info)
			_portal_disconnect(instance, true);
		if (instance->octree_id) {
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
		}
		instance->scenario = nullptr;
	}

	if (!p_scenario.is_valid())
		return;

	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND(!scenario);

	instance->scenario = scenario;
	instance_dependency_map[p_scenario].insert(instance->self);
	// Only needed when the base was known before the scenario; without a base the test is false,
	// and instance_set_base does the same insertion later.
	if (_is_light_directional(instance))
		instance->light_info->directional_element = scenario->directional_lights.push_back(instance->self);
	_instance_queue_update(instance, true);
}

RID VisualServerRaster::instance_get_scenario(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->scenario ? instance->scenario->self : RID();
}

void VisualServerRaster::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	instance->layer_mask = p_mask;
}

uint32_t VisualServerRaster::instance_get_layer_mask(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->layer_mask;
}

AABB VisualServerRaster::instance_get_base_aabb(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, AABB());
	return instance->aabb;
}

void VisualServerRaster::instance_set_transform(RID p_instance, const Transform &p_transform) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	// A NaN, infinite or absurd transform would reach the octree as a box it
	// cannot place; refused here, the instance keeps its last placement.
	CHECK_COND(!_transform_is_usable(p_transform));
	// An unchanged transform queues nothing, so callers may set it every frame at little cost.
	if (p_transform == instance->data.transform)
		return;
	instance->data.transform = p_transform;
	// A light keeps rotation and position only. Its radius comes from the light's parameters, and
	// later code counts on an orthonormal basis: _render_camera uses the transpose as the inverse,
	// and shadow set-up culls with planes at the plain radius.
	if (instance->base_type == INSTANCE_LIGHT)
		instance->data.transform.orthonormalize();
	// The local box does not depend on the transform, so it is not recomputed; only the world box
	// and the octree placement are.
	_instance_queue_update(instance, false);
}

Transform VisualServerRaster::instance_get_transform(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, Transform());
	return instance->data.transform;
}

void VisualServerRaster::instance_attach_object_instance_ID(RID p_instance, uint32_t p_object_id) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	instance->object_id = p_object_id;
}

uint32_t VisualServerRaster::instance_get_object_instance_ID(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->object_id;
}

// The index must be below the mesh's morph target count taken in instance_set_base, so an instance
// without a mesh base refuses every index. Changing the base resets the weights.
void VisualServerRaster::instance_set_morph_target_weight(RID p_instance, int p_shape, float p_weight) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	CHECK_INDEX(p_shape, instance->data.morph_values.size());
	instance->data.morph_values.set(p_shape, p_weight);
}

float VisualServerRaster::instance_get_morph_target_weight(RID p_instance, int p_shape) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	CHECK_INDEX_V(p_shape, instance->data.morph_values.size(), 0);
	return instance->data.morph_values[p_shape];
}

// skeleton_dependency_map holds instance pointers per skeleton, the old entry being left before
// the new one is joined. A null RID only detaches. The skeleton matters for placement too:
// _update_instance_aabb passes it to mesh_get_aabb.
void VisualServerRaster::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	if (instance->data.skeleton.is_valid()) {
		Map<RID, InstanceSet>::Element *E = skeleton_dependency_map.find(instance->data.skeleton);
		if (E) {
			E->get().erase(instance);
			if (E->get().empty())
				skeleton_dependency_map.erase(E);
		}
	}
	instance->data.skeleton = p_skeleton;
	if (p_skeleton.is_valid())
		skeleton_dependency_map[p_skeleton].insert(instance);
}

RID VisualServerRaster::instance_get_skeleton(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->data.skeleton;
}

// The margin widens the local box on all sides in _update_instance_aabb. It is held to the same
// limit as coordinates because it ends up in the box given to the octree.
void VisualServerRaster::instance_set_extra_visibility_margin(RID p_instance, float p_margin) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	CHECK_COND(!_finite_within(p_margin, MAX_COORD));
	instance->extra_margin = p_margin;
}

float VisualServerRaster::instance_get_extra_visibility_margin(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->extra_margin;
}

// These flags are read when the frame is filtered or drawn and do not affect the octree, so no
// update is queued. A flag outside the listed ones is ignored, and the getter answers false for
// it.
void VisualServerRaster::instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	switch (p_flag) {
		case INSTANCE_FLAG_VISIBLE:
			instance->visible = p_enabled;
			break;
		case INSTANCE_FLAG_BILLBOARD:
			instance->data.billboard = p_enabled;
			break;
		case INSTANCE_FLAG_BILLBOARD_FIX_Y:
			instance->data.billboard_y = p_enabled;
			break;
		case INSTANCE_FLAG_CAST_SHADOW:
			instance->cast_shadows = p_enabled;
			break;
		case INSTANCE_FLAG_RECEIVE_SHADOWS:
			instance->receive_shadows = p_enabled;
			break;
		case INSTANCE_FLAG_DEPTH_SCALE:
			instance->data.depth_scale = p_enabled;
			break;
		case INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS:
			instance->visible_in_all_rooms = p_enabled;
			break;
		default:
			break;
	}
}

bool VisualServerRaster::instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, false);
	switch (p_flag) {
		case INSTANCE_FLAG_VISIBLE:
			return instance->visible;
		case INSTANCE_FLAG_BILLBOARD:
			return instance->data.billboard;
		case INSTANCE_FLAG_BILLBOARD_FIX_Y:
			return instance->data.billboard_y;
		case INSTANCE_FLAG_CAST_SHADOW:
			return instance->cast_shadows;
		case INSTANCE_FLAG_RECEIVE_SHADOWS:
			return instance->receive_shadows;
		case INSTANCE_FLAG_DEPTH_SCALE:
			return instance->data.depth_scale;
		case INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS:
			return instance->visible_in_all_rooms;
		default:
			return false;
	}
}

void VisualServerRaster::instance_geometry_set_material_override(RID p_instance, RID p_material) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	instance->data.material_override = p_material;
}

RID VisualServerRaster::instance_geometry_get_material_override(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->data.material_override;
}

// An end of 0 or less turns the range off, whatever the begin value is; _render_camera tests the
// end first. Distances are depths along the view direction.
void VisualServerRaster::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	instance->draw_range_begin = p_min;
	instance->draw_range_end = p_max;
}

float VisualServerRaster::instance_geometry_get_draw_range_max(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->draw_range_end;
}

float VisualServerRaster::instance_geometry_get_draw_range_min(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->draw_range_begin;
}

// Switches which types the light asks the octree to pair it with: geometry when enabled, nothing
// when disabled. A light that is not in the octree yet needs no call, because _update_instance
// derives the same mask from light_info->enabled on entry. Directional lights are skipped, as
// _render_camera reads their enabled flag directly from the scenario's list.
void VisualServerRaster::instance_light_set_enabled(RID p_instance, bool p_enabled) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	// clang-format off
	CHECK_COND(instance->base_type!=INSTANCE_LIGHT);
	// clang-format on
	if (instance->light_info->enabled == p_enabled)
		return;
	instance->light_info->enabled = p_enabled;
	if (light_get_type(instance->base_rid) != LIGHT_DIRECTIONAL && instance->scenario && instance->octree_id)
		instance->scenario->octree.set_pairable(instance->octree_id, p_enabled, 1 << INSTANCE_LIGHT, p_enabled ? INSTANCE_GEOMETRY_MASK : 0);
}

bool VisualServerRaster::instance_light_is_enabled(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, false);
	// clang-format off
	CHECK_COND_V(instance->base_type!=INSTANCE_LIGHT, false);
	// clang-format on
	return instance->light_info->enabled;
}

// Computes the box in the instance's own space from whatever its base is; _update_instance then
// turns it into world space. An instance without a base gets an empty box, which that method takes
// as a reason not to place it. A base that its owner no longer knows leaves the previous box
// untouched.
void VisualServerRaster::_update_instance_aabb(Instance *p_instance) {
	AABB new_aabb;
	if (p_instance->base_type != INSTANCE_NONE) {
		// clang-format off
		CHECK_COND(p_instance->base_type!=INSTANCE_NONE && !p_instance->base_rid.is_valid());
		// clang-format on
	}
	switch (p_instance->base_type) {
		case INSTANCE_NONE:
			break;
		case INSTANCE_MESH:
			new_aabb = rasterizer->mesh_get_aabb(p_instance->base_rid, p_instance->data.skeleton);
			break;
		case INSTANCE_MULTIMESH:
			new_aabb = rasterizer->multimesh_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_IMMEDIATE:
			new_aabb = rasterizer->immediate_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_PARTICLES:
			new_aabb = rasterizer->particles_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_LIGHT:
			new_aabb = rasterizer->light_get_aabb(p_instance->base_rid);
			break;
		case INSTANCE_ROOM: {
			Room *room = room_owner.get(p_instance->base_rid);
			CHECK_COND(!room);
			new_aabb = room->bounds.get_aabb();
		} break;
		case INSTANCE_PORTAL: {
			Portal *portal = portal_owner.get(p_instance->base_rid);
			CHECK_COND(!portal);
			// A portal is a flat outline in its local XY plane. The first point also gives the box
			// a thickness of 0.01, so it is not a flat sheet: corners (-1, -1) and (1, 1) give
			// position (-1, -1, 0) and size (2, 2, 0.01). An empty outline leaves the box empty.
			for (int i = 0; i < portal->shape.size(); i++) {
				Vector3 point(portal->shape[i].x, portal->shape[i].y, 0);
				if (i == 0) {
					new_aabb.pos = point;
					new_aabb.size.z = 0.01;
				} else {
					new_aabb.expand_to(point);
				}
			}
		} break;
		case INSTANCE_BAKED_LIGHT: {
			BakedLight *baked_light = baked_light_owner.get(p_instance->base_rid);
			CHECK_COND(!baked_light);
			new_aabb = baked_light->octree_aabb;
		} break;
		case INSTANCE_BAKED_LIGHT_SAMPLER: {
			BakedLightSampler *baked_light_sampler = baked_light_sampler_owner.get(p_instance->base_rid);
			CHECK_COND(!baked_light_sampler);
			// The reach of the sampler as a cube around its origin: a radius of 3 gives a box from
			// -3 to 3 on each axis, 6 wide. It decides which baked lights pair with the sampler in
			// the octree.
			float radius = baked_light_sampler->params[BAKED_LIGHT_SAMPLER_RADIUS];
			new_aabb = AABB(Vector3(-radius, -radius, -radius), Vector3(radius * 2, radius * 2, radius * 2));
		} break;
		default:
			break;
	}
	// The box grows on both sides, hence the doubled size: 0 to 2 with a margin of 0.5 becomes
	// -0.5 to 2.5, position -0.5 and size 3.
	if (p_instance->extra_margin) {
		float m = p_instance->extra_margin;
		new_aabb.pos -= Vector3(m, m, m);
		new_aabb.size += Vector3(m, m, m) * 2.0;
	}
	p_instance->aabb = new_aabb;
}

// Brings everything derived from transform and local box up to date: matrices, the world box, the
// octree element, then portal links and room validation. It reads p_instance->aabb, so
// _update_instance_aabb has to run first when the box is stale. The octree step can call
// instance_pair straight away, which is why the derived matrices are set before it.
void VisualServerRaster::_update_instance(Instance *p_instance) {
	// Done before the empty-box return so that a light whose box has no surface still passes its
	// transform to the rasterizer.
	if (p_instance->base_type == INSTANCE_LIGHT)
		rasterizer->light_instance_set_transform(p_instance->light_info->instance, p_instance->data.transform);

	if (p_instance->aabb.has_no_surface())
		return;

	if (p_instance->base_type == INSTANCE_PARTICLES)
		rasterizer->particles_instance_set_transform(p_instance->particles_info->instance, p_instance->data.transform);

	// _instance_validate_autorooms uses this inverse to bring points into the room's space, and it
	// may be called from instance_pair during the octree step below. Computed any later, a room's
	// new pairs would be judged with its old placement.
	if (p_instance->base_type == INSTANCE_ROOM) {
		p_instance->room_info->affine_inverse = p_instance->data.transform.affine_inverse();
	} else if (p_instance->base_type == INSTANCE_BAKED_LIGHT) {
		// Maps world space to the unit cube of the baked light's octree. With an identity
		// transform and a box from -4 to 4, the matrix to invert scales by 8 and moves by -4, so
		// the world origin lands at 0.5 on each axis. Instances lit by it point at this matrix, so
		// they see the new value without being updated.
		Transform scale;
		scale.basis.scale(p_instance->baked_light_info->baked_light->octree_aabb.size);
		scale.origin = p_instance->baked_light_info->baked_light->octree_aabb.pos;
		p_instance->baked_light_info->affine_inverse = (p_instance->data.transform * scale).affine_inverse();
	}

	// A negative determinant means the basis flips handedness, as a scale of (-1, 1, 1) does; two
	// flipped axes cancel out and give a positive one.
	p_instance->data.mirror = p_instance->data.transform.basis.determinant() < 0.0;

	AABB new_aabb;
	if (p_instance->base_type == INSTANCE_PORTAL) {
		// A portal's world box is built from its transformed outline, not from its local box,
		// which served only for the emptiness test. The world points and the plane are cached
		// because _cull_portal and _test_portal_cull need them for each portal they visit.
		Transform xf = p_instance->data.transform;
		Instance::PortalInfo *pi = p_instance->portal_info;
		Vector3 normal = xf.basis.get_axis(2).normalized();
		pi->plane = Plane(normal, normal.dot(xf.origin));
		const Vector<Point2> &shape = pi->portal->shape;
		pi->transformed_point_cache.resize(shape.size());
		for (int i = 0; i < shape.size(); i++) {
			Vector3 p = xf.origin + xf.basis.get_axis(0) * shape[i].x + xf.basis.get_axis(1) * shape[i].y;
			pi->transformed_point_cache.set(i, p);
			if (i == 0)
				new_aabb = AABB(p, Vector3());
			else
				new_aabb.expand_to(p);
		}
		// The box is widened by the connection range so that portals which do not touch still
		// overlap in the octree and become candidates for each other. With a range of 1 on both,
		// boxes up to 2 apart meet; _portal_attempt_connect then applies the exact distance.
		float range = pi->portal->connect_range;
		new_aabb.pos -= Vector3(range, range, range);
		new_aabb.size += Vector3(range, range, range) * 2.0;
	} else {
		new_aabb = p_instance->data.transform.xform(p_instance->aabb);
	}
	p_instance->transformed_aabb = new_aabb;

	if (!p_instance->scenario)
		return;

	// Boxes come from the renderer and from user data: a non-finite or
	// absurd one is kept out of the octree instead of growing its root.
	if (!_aabb_is_usable(new_aabb)) {
		PRINT_ERROR("Instance box is not finite or out of range; not placed in the scenario.");
		if (p_instance->octree_id) {
			p_instance->scenario->octree.erase(p_instance->octree_id);
			p_instance->octree_id = 0;
		}
		return;
	}

	// An element already in the octree is only moved: its type bits and pair mask stay as they
	// were at creation. A change that affects them has to erase the element first and queue the
	// instance, as instance_set_room does.
	if (p_instance->octree_id) {
		p_instance->scenario->octree.move(p_instance->octree_id, new_aabb);
	} else {
		// The type bits say what the element is, the pair mask which types it wants to be paired
		// with. Lights look for geometry, rooms for roomless geometry, portals for portals,
		// samplers for baked lights. Geometry asks for nothing itself and is found by the others.
		uint32_t base_type = 1 << p_instance->base_type;
		uint32_t pairable_mask = 0;
		bool pairable = false;
		switch (p_instance->base_type) {
			case INSTANCE_LIGHT:
				pairable_mask = p_instance->light_info->enabled ? INSTANCE_GEOMETRY_MASK : 0;
				pairable = true;
				break;
			case INSTANCE_ROOM:
				pairable_mask = INSTANCE_ROOMLESS_MASK;
				pairable = true;
				break;
			case INSTANCE_PORTAL:
				pairable_mask = 1 << INSTANCE_PORTAL;
				pairable = true;
				break;
			case INSTANCE_BAKED_LIGHT_SAMPLER:
				pairable_mask = 1 << INSTANCE_BAKED_LIGHT;
				pairable = true;
				break;
			default:
				if ((1 << p_instance->base_type) & INSTANCE_GEOMETRY_MASK) {
					// Geometry without an assigned room carries the extra bits that rooms look
					// for, so it gets automatic rooms by overlap. Geometry with an assigned room
					// lacks them and is never paired with a room.
					if (!p_instance->room)
						base_type |= INSTANCE_ROOMLESS_MASK;
				}
				break;
		}
		p_instance->octree_id = p_instance->scenario->octree.create(p_instance, new_aabb, 0, pairable, base_type, pairable_mask);
	}

	// A moved portal may have lost its partner or come within reach of another without the set of
	// overlapping boxes changing, so no pair callback would report it. The link is therefore
	// worked out again on each update.
	if (p_instance->base_type == INSTANCE_PORTAL)
		_portal_attempt_connect(p_instance);

	if (!p_instance->room && (1 << p_instance->base_type) & INSTANCE_GEOMETRY_MASK && p_instance->auto_rooms.size())
		_instance_validate_autorooms(p_instance);

	// The room's bounds or placement changed under geometry that did not move, so the share of
	// each member lying inside has to be measured again.
	if (p_instance->base_type == INSTANCE_ROOM) {
		for (InstanceSet::Element *E = p_instance->room_info->autoroom_geometry.front(); E; E = E->next()) {
			if (E->get()->auto_rooms.size())
				_instance_validate_autorooms(E->get());
		}
	}
}

// Drains the list, including instances queued while it runs, since those are pushed on the head
// that the loop reads next. update_queued stays set until the instance is done: if it were cleared
// earlier, an instance queued again during its own update would be linked in and then have
// update_next nulled, cutting off the rest of the list.
void VisualServerRaster::_update_instances() {
	while (instance_update_list) {
		Instance *instance = instance_update_list;
		instance_update_list = instance->update_next;
		if (instance->update_aabb)
			_update_instance_aabb(instance);
		_update_instance(instance);
		instance->update_queued = false;
		instance->update_aabb = false;
		instance->update_next = nullptr;
	}
}

// Called when a shared object changes, with p_rid as the base. An object without instances has no
// entry and costs one lookup. Nothing is recomputed here; the work waits for _update_instances, so
// several changes to one base are served together.
void VisualServerRaster::_dependency_queue_update(RID p_rid, bool p_update_aabb) {
	Map<RID, DependentSet>::Element *E = instance_dependency_map.find(p_rid);
	if (!E)
		return;
	E->get().for_each([this, p_update_aabb](const RID &p_instance) {
		Instance *ins = instance_owner.get(p_instance);
		if (ins)
			_instance_queue_update(ins, p_update_aabb);
	});
}

// Detaches all instances that depend on an object. For a scenario they leave it and keep their
// base; otherwise they lose their base. Going through the public setters means room, octree, light
// and portal links are undone the same way as for a single change.
void VisualServerRaster::_free_attached_instances(RID p_rid, bool p_free_scenario) {
	Map<RID, DependentSet>::Element *E = instance_dependency_map.find(p_rid);
	if (!E)
		return;
	// Each call below removes its instance from the set (and the set's entry
	// once it is empty), so the entry is looked up afresh every time.
	while ((E = instance_dependency_map.find(p_rid)) && E->get().size()) {
		RID ins = E->get().front();
		int before = E->get().size();
		if (p_free_scenario)
			instance_set_scenario(ins, RID());
		else
			instance_set_base(ins, RID());
		E = instance_dependency_map.find(p_rid);
		if (E && E->get().size() == before && E->get().front() == ins) {
			// The instance could not be detached; drop it from the set so
			// the loop ends.
			E->get().erase(ins);
		}
	}
	if (E)
		instance_dependency_map.erase(E);
}

// ---------------------------------------------------------------------------
// [pairing]

void *VisualServerRaster::instance_pair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int) {
	// Called by the octree when two elements with matching types and masks come to overlap. The
	// order of the two is not fixed, so each branch swaps them until A is the baked light, room or
	// light and B its counterpart. Links are written on both sides, and instance_unpair has to
	// undo exactly these.
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_self);
	Instance *A = p_A;
	Instance *B = p_B;

	if (A->base_type == INSTANCE_PORTAL) {
		// clang-format off
		CHECK_COND_V(B->base_type!=INSTANCE_PORTAL, __null);
		// clang-format on
		A->portal_info->candidate_portals.insert(B);
		B->portal_info->candidate_portals.insert(A);
		// The first overlap is not yet a connection: the attempt also checks direction, distance
		// and shared area, and may link A to another candidate than B.
		self->_portal_attempt_connect(A);
	} else if (A->base_type == INSTANCE_BAKED_LIGHT || B->base_type == INSTANCE_BAKED_LIGHT) {
		if (B->base_type == INSTANCE_BAKED_LIGHT)
			SWAP(A, B);
		// clang-format off
		CHECK_COND_V(B->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER, __null);
		// clang-format on
		B->sampler_info->baked_lights.insert(A);
	} else if (A->base_type == INSTANCE_ROOM || B->base_type == INSTANCE_ROOM) {
		if (B->base_type == INSTANCE_ROOM)
			SWAP(A, B);
		// clang-format off
		CHECK_COND_V(! ((1<<B->base_type)&INSTANCE_GEOMETRY_MASK ), __null);
		// clang-format on
		B->auto_rooms.insert(A);
		// The geometry keeps its rooms and the room its geometry, so either side can trigger
		// validation when it moves: geometry walks auto_rooms, a room walks autoroom_geometry.
		A->room_info->autoroom_geometry.insert(B);
		if (B->auto_rooms.size())
			self->_instance_validate_autorooms(B);
	} else if (A->base_type == INSTANCE_LIGHT || B->base_type == INSTANCE_LIGHT) {
		if (B->base_type == INSTANCE_LIGHT)
			SWAP(A, B);
		// The light's set of affected geometry serves light discarding in _render_camera; the
		// geometry's set of lights feeds its draw data. The latter is only marked stale, so many
		// pairs in one frame cost a single rebuild in _instance_draw.
		A->light_info->affected.insert(B);
		B->lights.insert(A);
		B->light_cache_dirty = true;
	}
	return nullptr;
}

// The mirror of instance_pair. It dereferences the info structs of both sides, so an instance must
// leave the octree before its info is deleted.
void VisualServerRaster::instance_unpair(void *p_self, OctreeElementID, Instance *p_A, int, OctreeElementID, Instance *p_B, int, void *) {
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_self);
	Instance *A = p_A;
	Instance *B = p_B;

	if (A->base_type == INSTANCE_PORTAL) {
		// clang-format off
		CHECK_COND(B->base_type!=INSTANCE_PORTAL);
		// clang-format on
		A->portal_info->candidate_portals.erase(B);
		B->portal_info->candidate_portals.erase(A);
		self->_portal_attempt_connect(A);
		self->_portal_attempt_connect(B);
	} else if (A->base_type == INSTANCE_BAKED_LIGHT || B->base_type == INSTANCE_BAKED_LIGHT) {
		if (B->base_type == INSTANCE_BAKED_LIGHT)
			SWAP(A, B);
		// clang-format off
		CHECK_COND(B->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER);
		// clang-format on
		B->sampler_info->baked_lights.erase(A);
	} else if (A->base_type == INSTANCE_ROOM || B->base_type == INSTANCE_ROOM) {
		if (B->base_type == INSTANCE_ROOM)
			SWAP(A, B);
		// clang-format off
		CHECK_COND(! ((1<<B->base_type)&INSTANCE_GEOMETRY_MASK ));
		// clang-format on
		B->auto_rooms.erase(A);
		// valid_auto_rooms is a subset of auto_rooms, so a room that no longer overlaps has to
		// leave both sets.
		B->valid_auto_rooms.erase(A);
		A->room_info->autoroom_geometry.erase(B);
	} else if (A->base_type == INSTANCE_LIGHT || B->base_type == INSTANCE_LIGHT) {
		if (B->base_type == INSTANCE_LIGHT)
			SWAP(A, B);
		A->light_info->affected.erase(B);
		B->lights.erase(A);
		B->light_cache_dirty = true;
	}
}

// The handles of a script query's cull result.
static Vector<RID> instance_handles(VisualServerRaster::Instance *const *p_cull, int p_count, Vector<RID> &r_instances) {
	// Null entries are reported and skipped, so the result can be shorter than p_count. The
	// handles are appended to r_instances and the same vector is returned.
	for (int i = 0; i < p_count; i++) {
		CHECK_CONTINUE(!p_cull[i]);
		r_instances.push_back(p_cull[i]->self);
	}
	return r_instances;
}

// Pending updates are applied first, so a query right after a setter sees the new placement. The
// result covers all instance types by their boxes, not only visible geometry, and the fixed array
// caps it at MAX_INSTANCE_QUERY.
Vector<RID> VisualServerRaster::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
	Vector<RID> instances;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND_V(!scenario, instances);
	_update_instances();
	Instance *cull[MAX_INSTANCE_QUERY];
	int count = scenario->octree.cull_aabb(p_aabb, cull, MAX_INSTANCE_QUERY);
	return instance_handles(cull, count, instances);
}

// From (1, 0, 0) with a second vector of (0, 0, -1) the segment ends at (1, 0, -10000). Passing an
// end point instead of a direction would send the ray somewhere else.
Vector<RID> VisualServerRaster::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
	Vector<RID> instances;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND_V(!scenario, instances);
	_update_instances();
	Instance *cull[MAX_INSTANCE_QUERY];
	// The second vector is a direction from the first point; the segment
	// reaches 10000 of its lengths from there.
	int count = scenario->octree.cull_segment(p_from, p_from + p_to * 10000, cull, MAX_INSTANCE_QUERY);
	return instance_handles(cull, count, instances);
}

Vector<RID> VisualServerRaster::instances_cull_convex(const Vector<Plane> &p_planes, RID p_scenario) {
	Vector<RID> instances;
	Scenario *scenario = scenario_owner.get(p_scenario);
	CHECK_COND_V(!scenario, instances);
	_update_instances();
	Instance *cull[MAX_INSTANCE_QUERY];
	int count = scenario->octree.cull_convex(p_planes, cull, MAX_INSTANCE_QUERY);
	return instance_handles(cull, count, instances);
}

// Shared by the camera pass and the shadow passes. The list of light instances is rebuilt from the
// lights set only when a pair or unpair marked it stale. The rasterizer is handed the address of
// p_instance->data, so what the frame wrote there before, such as the sampled light, is what it
// finds. Types that are not geometry add nothing.
void VisualServerRaster::_instance_draw(Instance *p_instance) {
	if (p_instance->light_cache_dirty) {
		p_instance->data.light_instances.resize(p_instance->lights.size());
		int l = 0;
		for (InstanceSet::Element *E = p_instance->lights.front(); E; E = E->next())
			p_instance->data.light_instances.set(l++, E->get()->light_info->instance);
		p_instance->light_cache_dirty = false;
	}
	switch (p_instance->base_type) {
		case INSTANCE_MESH:
			rasterizer->add_mesh(p_instance->base_rid, &p_instance->data);
			break;
		case INSTANCE_MULTIMESH:
			rasterizer->add_multimesh(p_instance->base_rid, &p_instance->data);
			break;
		case INSTANCE_IMMEDIATE:
			rasterizer->add_immediate(p_instance->base_rid, &p_instance->data);
			break;
		case INSTANCE_PARTICLES:
			rasterizer->add_particles(p_instance->particles_info->instance, &p_instance->data);
			break;
		default:
			break;
	}
}

// ---------------------------------------------------------------------------
// [rooms]

RID VisualServerRaster::room_create() {
	Room *room = memnew(Room);
	CHECK_COND_V(!room, RID());
	return room_owner.make_rid(room);
}

// The bounds decide the box of each instance of this room, so their local boxes are queued for
// recomputation; geometry inside is validated again when the room instance updates.
void VisualServerRaster::room_set_bounds(RID p_room, const BSP_Tree &p_bounds) {
	changes++;
	Room *room = room_owner.get(p_room);
	CHECK_COND(!room);
	room->bounds = p_bounds;
	_dependency_queue_update(p_room, true);
}

BSP_Tree VisualServerRaster::room_get_bounds(RID p_room) {
	Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, BSP_Tree());
	return room->bounds;
}

RID VisualServerRaster::portal_create() {
	changes++;
	Portal *portal = memnew(Portal);
	CHECK_COND_V(!portal, RID());
	return portal_owner.make_rid(portal);
}

void VisualServerRaster::portal_set_shape(RID p_portal, const Vector<Point2> &p_shape) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND(!portal);
	portal->shape = p_shape;
	// The bounding rectangle starts at the first point, not at the origin, so an outline away from
	// zero does not stretch to it: points (2, 1), (4, 1) and (4, 3) give position (2, 1) and size
	// (2, 2). Its area is what _portal_attempt_connect compares; an empty or flat outline has none
	// and never connects.
	portal->shape_rect = Rect2();
	for (int i = 0; i < p_shape.size(); i++) {
		if (i == 0)
			portal->shape_rect.pos = p_shape[i];
		else
			portal->shape_rect.expand_to(p_shape[i]);
	}
	_dependency_queue_update(p_portal, true);
}

Vector<Point2> VisualServerRaster::portal_get_shape(RID p_portal) {
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND_V(!portal, Vector<Point2>());
	return portal->shape;
}

void VisualServerRaster::portal_set_enabled(RID p_portal, bool p_enabled) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND(!portal);
	portal->enabled = p_enabled;
}

bool VisualServerRaster::portal_is_enabled(RID p_portal) {
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND_V(!portal, false);
	return portal->enabled;
}

// A distance of 0 means no limit. Otherwise _cull_portal stops at this portal once the camera is
// farther than that from its origin.
void VisualServerRaster::portal_set_disable_distance(RID p_portal, float p_distance) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND(!portal);
	portal->disable_distance = p_distance;
}

float VisualServerRaster::portal_get_disable_distance(RID p_portal) {
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND_V(!portal, -1);
	return portal->disable_distance;
}

void VisualServerRaster::portal_set_disabled_color(RID p_portal, const Color &p_color) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND(!portal);
	portal->disabled_color = p_color;
}

Color VisualServerRaster::portal_get_disabled_color(RID p_portal) {
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND_V(!portal, Color());
	return portal->disabled_color;
}

// The range is part of the portal's world box, so its instances have to be placed again before new
// candidates can show up in the octree.
void VisualServerRaster::portal_set_connect_range(RID p_portal, float p_range) {
	changes++;
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND(!portal);
	portal->connect_range = p_range;
	_dependency_queue_update(p_portal, true);
}

float VisualServerRaster::portal_get_connect_range(RID p_portal) {
	Portal *portal = portal_owner.get(p_portal);
	CHECK_COND_V(!portal, 0);
	return portal->connect_range;
}

// Moves an instance between the member lists of room instances; p_room names a room instance, not
// a room resource, and null means none. The old room is left first, so a refused new room leaves
// the instance without any. Members are kept in separate lists for geometry, rooms, portals and
// lights, and room_element is the place in that list, which makes removal direct.
void VisualServerRaster::instance_set_room(RID p_instance, RID p_room) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);

	if (instance->room && instance->room_element) {
		Instance *old_room = instance->room;
		switch (instance->base_type) {
			case INSTANCE_MESH:
			case INSTANCE_MULTIMESH:
			case INSTANCE_IMMEDIATE:
			case INSTANCE_PARTICLES:
				old_room->room_info->owned_geometry.erase(instance->room_element);
				// Geometry that ends up with no room needs the roomless type bits, and these are
				// set only when the octree element is created. So the element is erased and the
				// queued update makes a new one. Moving from one room to another changes no bits
				// and skips this.
				if (!p_room.is_valid() && instance->octree_id) {
					instance->scenario->octree.erase(instance->octree_id);
					instance->octree_id = 0;
					_instance_queue_update(instance, true);
				}
				break;
			case INSTANCE_ROOM:
				old_room->room_info->owned_rooms.erase(instance->room_element);
				for (List<Instance *>::Element *E = instance->room_info->owned_portals.front(); E; E = E->next()) {
					_portal_disconnect(E->get(), false);
					_instance_queue_update(E->get(), false);
				}
				break;
			case INSTANCE_PORTAL:
				_portal_disconnect(instance, true);
				old_room->room_info->owned_portals.erase(instance->room_element);
				break;
			case INSTANCE_LIGHT:
				old_room->room_info->owned_lights.erase(instance->room_element);
				break;
			default:
				FAIL_NOW();
		}
		instance->room = nullptr;
		instance->room_element = nullptr;
		if (!p_room.is_valid())
			return;
	} else {
		if (!p_room.is_valid())
			return;
		// The opposite case: the instance had no room, so its element may carry the roomless bits.
		// It is removed, which also ends its pairs with automatic rooms, and is created again
		// without them once instance->room has been set.
		if (instance->octree_id) {
			instance->scenario->octree.erase(instance->octree_id);
			instance->octree_id = 0;
			_instance_queue_update(instance, true);
		}
	}

	Instance *room = instance_owner.get(p_room);
	CHECK_COND(!room);
	// clang-format off
	CHECK_COND(room->base_type!=INSTANCE_ROOM);
	// clang-format on

	if (instance->base_type == INSTANCE_ROOM) {
		// Follows the chain of parents from the new room upwards. If A lies in B and B is to be
		// put into A, the walk goes A, then B, meets the instance and refuses. Without it, each
		// loop that climbs through room->room would run forever.
		for (Instance *r = room; r; r = r->room) {
			if (r == instance) {
				EXPLAIN("Cycle in room assignment");
				FAIL_NOW();
			}
		}
	}

	switch (instance->base_type) {
		case INSTANCE_MESH:
		case INSTANCE_MULTIMESH:
		case INSTANCE_IMMEDIATE:
		case INSTANCE_PARTICLES:
			instance->room_element = room->room_info->owned_geometry.push_back(instance);
			break;
		case INSTANCE_ROOM:
			instance->room_element = room->room_info->owned_rooms.push_back(instance);
			// The set of disconnected portals belongs to the room around the portal's own room,
			// which has just changed for these portals. The queued update runs
			// _portal_attempt_connect, which sorts them in again.
			for (List<Instance *>::Element *E = instance->room_info->owned_portals.front(); E; E = E->next())
				_instance_queue_update(E->get(), false);
			break;
		case INSTANCE_PORTAL:
			instance->room_element = room->room_info->owned_portals.push_back(instance);
			break;
		case INSTANCE_LIGHT:
			instance->room_element = room->room_info->owned_lights.push_back(instance);
			break;
		default:
			FAIL_NOW();
	}
	instance->room = room;
}

RID VisualServerRaster::instance_get_room(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->room ? instance->room->self : RID();
}

void VisualServerRaster::instance_set_exterior(RID p_instance, bool p_enabled) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	if (instance->base_type == INSTANCE_PORTAL) {
		EXPLAIN("Portals can't be assigned to be exterior");
		CHECK_COND(instance->base_type == INSTANCE_PORTAL);
	}
	if (instance->exterior == p_enabled)
		return;
	instance->exterior = p_enabled;
	_instance_queue_update(instance, false);
}

bool VisualServerRaster::instance_is_exterior(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, false);
	return instance->exterior;
}

// Breaks a link on both sides, so connected pointers stay mutual. Then the portal is filed with
// the room around its own room, if there is one: p_cleanup false adds it to that room's
// disconnected_portals, which _cull_room walks besides the room's own portals; true removes it,
// for a portal that is leaving. portal->room must still be set for the removal to find the right
// set.
void VisualServerRaster::_portal_disconnect(Instance *p_portal, bool p_cleanup) {
	Instance::PortalInfo *pi = p_portal->portal_info;
	if (pi->connected) {
		pi->connected->portal_info->connected = nullptr;
		pi->connected = nullptr;
	}
	if (p_portal->room && p_portal->room->room) {
		if (p_cleanup)
			p_portal->room->room->room_info->disconnected_portals.erase(p_portal);
		else
			p_portal->room->room->room_info->disconnected_portals.insert(p_portal);
	}
}

// Looks for a partner among the portals whose boxes overlap. It drops any present link first, so
// calling it again is harmless and always reflects the current placement. The first candidate that
// passes all tests is taken, not the best one, and a candidate that is already linked is left
// alone.
void VisualServerRaster::_portal_attempt_connect(Instance *p_portal) {
	_portal_disconnect(p_portal, false);

	Instance::PortalInfo *pi = p_portal->portal_info;
	Vector3 A_norm = p_portal->data.transform.basis.get_axis(2).normalized();
	Vector3 A_origin = p_portal->data.transform.origin;
	float A_surface = pi->portal->shape_rect.size.x * pi->portal->shape_rect.size.y;
	// Also keeps the area from being a divisor of zero in the overlap test.
	if (A_surface == 0)
		return;
	Transform A_inv_xform = p_portal->data.transform.affine_inverse();
	float A_dist = A_norm.dot(A_origin);

	for (InstanceSet::Element *E = pi->candidate_portals.front(); E; E = E->next()) {
		Instance *B = E->get();
		Instance::PortalInfo *bpi = B->portal_info;
		if (bpi->connected)
			continue;
		Vector3 B_norm = B->data.transform.basis.get_axis(2).normalized();
		// The two must face each other, with normals within about 45 degrees of opposite. Normals
		// (0, 0, 1) and (0, 0, -1) give 1 and pass; two equal normals give -1 and are rejected.
		if (-A_norm.dot(B_norm) < 0.707)
			continue;

		Rect2 projected;
		bool rejected = false;
		const Vector<Point2> &shape = bpi->portal->shape;
		for (int i = 0; i < shape.size(); i++) {
			Vector3 p = B->data.transform.xform(Vector3(shape[i].x, shape[i].y, 0));
			// Signed distance of B's corner from A's plane. Each corner has to be within the range
			// of both portals, so the smaller of the two ranges decides. The corner is then
			// dropped onto the plane and turned into A's local coordinates, where A's outline is a
			// plain rectangle.
			float dist = A_norm.dot(p) - A_dist;
			if (Math::abs(dist) > pi->portal->connect_range || Math::abs(dist) > bpi->portal->connect_range) {
				rejected = true;
				break;
			}
			Vector3 q = p - A_norm * dist;
			Vector3 l = A_inv_xform.xform(q);
			if (i == 0)
				projected = Rect2(l.x, l.y, 0, 0);
			else
				projected.expand_to(Point2(l.x, l.y));
		}
		if (rejected)
			continue;
		float B_surface = bpi->portal->shape_rect.size.x * bpi->portal->shape_rect.size.y;
		if (B_surface == 0)
			continue;
		// Compares bounding rectangles, and the overlap must be at least half of both areas. Two 2
		// by 2 portals shifted by 0.5 share 1.5 x 2 = 3 of 4, or 0.75, and connect; shifted by 1.2
		// they share 1.6 of 4, or 0.4, and do not. Testing both areas keeps a small opening from
		// linking to a large one.
		Rect2 clipped = pi->portal->shape_rect.clip(projected);
		float overlap = clipped.size.x * clipped.size.y;
		if (overlap / A_surface < 0.5 || overlap / B_surface < 0.5)
			continue;
		pi->connected = B;
		bpi->connected = p_portal;
		return;
	}
}

void VisualServerRaster::_instance_validate_autorooms(Instance *p_geometry) {
	// The room filter reads `auto_rooms`; the validated subset is kept for
	// whoever wants the stricter test, built from the random points spread
	// over the instance's local box.
	p_geometry->valid_auto_rooms.clear();
	// The points are fractions of the instance's box, so one fixed cloud serves instances of any
	// size.
	int point_count = aabb_random_points.size();
	if (point_count == 0)
		return;
	const Vector3 *src = &aabb_random_points[0];
	for (InstanceSet::Element *E = p_geometry->auto_rooms.front(); E; E = E->next()) {
		Instance *room = E->get();
		// Takes points from the geometry's space through world space into the room's, where the
		// bounds are defined. The scratch array written below must hold at least as many entries
		// as aabb_random_points.
		Transform xform = room->room_info->affine_inverse * p_geometry->data.transform;
		for (int i = 0; i < point_count; i++)
			transformed_aabb_random_points.set(i, xform.xform(p_geometry->aabb.pos + src[i] * p_geometry->aabb.size));
		int pass = room->room_info->room->bounds.get_points_inside(&transformed_aabb_random_points[0], point_count);
		// More than half of the points have to be inside: of 16 points 9 are enough, at 0.5625,
		// while 8 give exactly 0.5 and fail.
		if (pass * (1.0 / point_count) > 0.5)
			p_geometry->valid_auto_rooms.insert(room);
	}
}

// Decides whether the walk goes through one portal, and continues in the room behind it. The
// portal must belong to a room, lie in the camera's frustum, not be the one just come through, and
// not have been passed this frame.
void VisualServerRaster::_cull_portal(Camera *p_camera, Instance *p_portal, Instance *p_from_portal) {
	CHECK_COND(!p_portal->scenario);
	if (!p_portal->room)
		return;
	// last_render_pass was set by _render_camera for everything the frustum cull returned, before
	// the walk started. A different value means the portal is off screen.
	if (p_portal->last_render_pass != render_pass)
		return;
	if (p_portal == p_from_portal)
		return;
	Instance::PortalInfo *pi = p_portal->portal_info;
	if (pi->last_visited_pass == render_pass)
		return;
	if (pi->portal->disable_distance) {
		double d = Math::sqrt((double)p_camera->transform.origin.distance_squared_to(p_portal->data.transform.origin));
		if (d > pi->portal->disable_distance)
			return;
	}
	// The camera's side of the portal's plane. A connected portal is left when the camera is in
	// front, an unconnected one when it is on or behind the plane. With a normal of (0, 0, 1) and
	// d 0, a camera at z = 5 gives s = 5: the first stops here, the second goes on.
	float s = pi->plane.normal.dot(p_camera->transform.origin);
	if (pi->connected) {
		if (s > pi->plane.d)
			return;
	} else {
		if (s <= pi->plane.d)
			return;
	}
	// Only from the second portal on is there an opening to look through; the portals of the
	// starting room are limited by the frustum alone.
	if (p_from_portal && !_test_portal_cull(p_camera, p_from_portal, p_portal))
		return;
	// Marked only after all tests have passed, so a portal hidden from one opening can still be
	// reached through another. Once marked, it is not entered again this frame, which is what ends
	// the walk when rooms form a loop.
	pi->last_visited_pass = render_pass;
	if (pi->connected) {
		if (pi->connected->room)
			_cull_room(p_camera, pi->connected->room, pi->connected);
	} else {
		_cull_room(p_camera, p_portal->room->room, p_portal);
	}
}

// Marks a room as seen and tries its portals; together with _cull_portal it forms a depth-first
// walk. A null room stands for the exterior, which raises exterior_visited instead of marking a
// room. The room's last_visited_pass is what _render_camera compares later to keep or drop the
// geometry in it.
void VisualServerRaster::_cull_room(Camera *p_camera, Instance *p_room, Instance *p_from_portal) {
	if (!p_room) {
		exterior_visited = true;
		for (int i = 0; i < exterior_portal_cull_count; i++)
			_cull_portal(p_camera, exterior_portal_cull_result[i], p_from_portal);
		return;
	}
	CHECK_COND(!p_room->scenario);
	if (p_room->last_render_pass != render_pass)
		return;
	Instance::RoomInfo *ri = p_room->room_info;
	ri->last_visited_pass = render_pass;
	// A room that does not block the exterior lets instances without any room stay visible while
	// it is seen.
	if (!ri->room->blocks_exterior)
		exterior_visited = true;
	for (List<Instance *>::Element *E = ri->owned_portals.front(); E; E = E->next())
		_cull_portal(p_camera, E->get(), p_from_portal);
	for (InstanceSet::Element *E = ri->disconnected_portals.front(); E; E = E->next())
		_cull_portal(p_camera, E->get(), p_from_portal);
}

// Tests whether one portal can be seen through another. Each edge of the first outline spans a
// plane with the camera; if all points of the second lie beyond one of these planes, nothing of it
// shows. The test errs towards visible, since points that are outside different planes do not
// reject it. It works on the cached world points, so both portals need an update behind them.
bool VisualServerRaster::_test_portal_cull(Camera *p_camera, Instance *p_from_portal, Instance *p_to_portal) {
	const Vector<Vector3> &from = p_from_portal->portal_info->transformed_point_cache;
	const Vector<Vector3> &to = p_to_portal->portal_info->transformed_point_cache;
	if (from.size() < 2 || to.size() < 2)
		return false;
	Vector3 c = p_camera->transform.origin;
	const Plane &fp = p_from_portal->portal_info->plane;
	// Seen from the other side of the portal, the outline turns the other way round, so the order
	// of the cross product is swapped to keep the planes facing consistently.
	bool front = fp.normal.dot(c) > fp.d;
	for (int i = 0; i < from.size(); i++) {
		const Vector3 &a = from[(i - 1 + from.size()) % from.size()];
		const Vector3 &b = from[i];
		Vector3 e = front ? (c - b).cross(c - a) : (c - a).cross(c - b);
		e.normalize();
		float ec = e.dot(c);
		bool any = false;
		for (int j = 0; j < to.size(); j++) {
			if (e.dot(to[j]) <= ec) {
				any = true;
				break;
			}
		}
		if (!any)
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------
// [rendering]

struct _InstanceLightsort {
	// Nearest light first, by the depth computed during the instance filter; a light that did not
	// pass there has no current distance.
	bool operator()(const VisualServerRaster::Instance *p_A, const VisualServerRaster::Instance *p_B) const {
		return p_A->light_info->distance_to_camera < p_B->light_info->distance_to_camera;
	}
};

// Builds the camera's projection for any depth range, so the whole view, a single shadow split and
// the slice holding the visible instances share field of view and aspect. A viewport of height 0
// counts as square instead of dividing by zero; 1920 by 1080 gives about 1.78.
CameraMatrix VisualServerRaster::_camera_projection(Camera *p_camera, float p_near, float p_far) const {
	CameraMatrix camera_matrix;
	float aspect = viewport_rect.height ? viewport_rect.width / (float)viewport_rect.height : 1.0;
	switch (p_camera->type) {
		case Camera::PERSPECTIVE:
			camera_matrix.set_perspective(p_camera->fov, aspect, p_near, p_far, p_camera->vertical_aspect);
			break;
		case Camera::ORTHOGONAL:
			camera_matrix.set_orthogonal(p_camera->size, aspect, p_near, p_far, p_camera->vertical_aspect);
			break;
	}
	return camera_matrix;
}

// Draws one frame. Culling and the room walk come first, then the filter that leaves visible
// geometry at the front of instance_cull_result, then shadows and sampled light, and the scene
// last. Shadow maps are finished before begin_scene. From the filter to the last draw,
// instance_cull_result must stay as it is; the shadow culls write to an array of their own.
void VisualServerRaster::_render_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario) {
	// All stamps compared with render_pass go stale at once, so instances, rooms, portals and
	// samplers need no clearing between frames.
	render_pass++;

	CameraMatrix camera_matrix = _camera_projection(p_camera, p_camera->z_near, p_camera->z_far);
	bool ortho = p_camera->type == Camera::ORTHOGONAL;
	rasterizer->set_camera(p_camera->transform, camera_matrix, ortho);

	Vector<Plane> planes = camera_matrix.get_projection_planes(p_camera->transform);

	CullRange cull_range;
	Vector3 view_dir = -p_camera->transform.basis.get_axis(2).normalized();
	// This plane passes through the camera itself, so distance_to gives the depth along the view
	// direction, negative behind the camera. Min starts at the far and max at the near value: if
	// no instance widens the range, min stays above max, which the split shadow code reads as no
	// known receivers.
	cull_range.near_plane = Plane(view_dir, view_dir.dot(p_camera->transform.origin));
	cull_range.z_near = camera_matrix.get_z_near();
	cull_range.z_far = camera_matrix.get_z_far();
	cull_range.min = cull_range.z_far;
	cull_range.max = cull_range.z_near;

	int cull_count = p_scenario->octree.cull_convex(planes, instance_cull_result, MAX_INSTANCE_CULL);
	light_cull_count = 0;
	light_sampler_cull_count = 0;
	exterior_visited = false;
	exterior_portal_cull_count = 0;

	if (room_cull_enabled) {
		for (int i = 0; i < cull_count; i++) {
			Instance *ins = instance_cull_result[i];
			// The first read of each instance this frame: fetched well
			// ahead, as this loop is short.
			if (i + 8 < cull_count)
				__builtin_prefetch(instance_cull_result[i + 8], 1);
			// For now the stamp means inside the frustum, which is how the portal walk below reads
			// it. The filter loop later gives it a narrower meaning by resetting it for rejected
			// instances.
			ins->last_render_pass = render_pass;
			if (ins->base_type != INSTANCE_PORTAL || ins->room)
				continue;
			// clang-format off
			CHECK_CONTINUE(exterior_portal_cull_count>=MAX_EXTERIOR_PORTALS);
			// clang-format on
			exterior_portal_cull_result[exterior_portal_cull_count++] = ins;
		}

		if (!p_scenario->octree.has_root()) {
			room_cull_count = 0;
			_cull_room(p_camera, nullptr, nullptr);
		} else {
			// Finds the rooms and portals whose boxes contain the camera. A room's box is only a
			// first guess, so its bounds are tested below.
			room_cull_count = p_scenario->octree.cull_point(p_camera->transform.origin, room_cull_result, MAX_ROOM_CULL, nullptr, (1 << INSTANCE_ROOM) | (1 << INSTANCE_PORTAL));
			InstanceSet current_rooms;
			InstanceSet portal_rooms;
			for (int i = 0; i < room_cull_count; i++) {
				Instance *ins = room_cull_result[i];
				if (ins->base_type == INSTANCE_ROOM) {
					current_rooms.insert(ins);
				} else if (ins->base_type == INSTANCE_PORTAL) {
					if (ins->room)
						portal_rooms.insert(ins->room);
					// Removes the portal by moving the last entry into its place; stepping the
					// index back makes the loop look at the moved entry too. Afterwards
					// room_cull_result holds rooms only, as the next loop requires.
					SWAP(room_cull_result[i], room_cull_result[room_cull_count - 1]);
					room_cull_count--;
					i--;
				}
			}
			for (int i = 0; i < room_cull_count; i++) {
				Instance *room = room_cull_result[i];
				Vector3 p = room->room_info->affine_inverse.xform(p_camera->transform.origin);
				bool holds = portal_rooms.has(room) || room->room_info->room->bounds.point_is_inside(p);
				if (!holds) {
					current_rooms.erase(room);
				} else if (room->room) {
					current_rooms.erase(room);
					for (Instance *parent = room->room; parent && parent->room; parent = parent->room)
						current_rooms.erase(parent);
				}
			}
			// No room holds the camera, so the walk starts from the exterior.
			if (current_rooms.empty()) {
				_cull_room(p_camera, nullptr, nullptr);
			} else {
				for (InstanceSet::Element *E = current_rooms.front(); E; E = E->next())
					_cull_room(p_camera, E->get(), nullptr);
			}
		}
	}

	// The depths the kept instances span along the view are read only by a
	// directional light's shadow pass (its splits and receivers), and every
	// directional light is in the scenario's list: without one that casts
	// shadows they are not worked out.
	bool range_wanted = false;
	for (List<RID>::Element *E = p_scenario->directional_lights.front(); E && !range_wanted; E = E->next()) {
		if (E->get().is_valid() && instance_owner.owns(E->get()))
			range_wanted = rasterizer->light_has_shadow(instance_owner.get(E->get())->base_rid);
	}
	const Vector3 near_normal = cull_range.near_plane.normal;
	for (int i = 0; i < cull_count; i++) {
		Instance *ins = instance_cull_result[i];
		bool keep = true;
		// The instances lie apart in memory: the lines of the one after
		// next that this loop reads are fetched ahead (the record's head
		// may straddle two).
		if (i + 2 < cull_count) {
			const char *ahead = reinterpret_cast<const char *>(instance_cull_result[i + 2]);
			__builtin_prefetch(ahead);
			__builtin_prefetch(ahead + 63);
		}

		// Filters the frustum's result in place. Lights are collected separately and leave the
		// list, as do rooms, portals and other types that are not drawn; visible geometry stays if
		// it passes layer, distance and room tests.
		if (!(ins->layer_mask & p_camera->visible_layers)) {
			keep = false;
		} else if (ins->base_type == INSTANCE_LIGHT) {
			// Lights beyond the limit are dropped for this frame in cull order, before any sorting
			// by distance.
			if (light_cull_count < MAX_LIGHTS_CULLED) {
				light_cull_result[light_cull_count++] = ins;
				// Depth of the light box's corner nearest to the camera.
				Vector3 n = ins->data.transform.basis.transposed().xform(near_normal).normalized();
				AABB box = ins->aabb;
				Vector3 h = box.size * 0.5;
				Vector3 c = box.pos + h;
				// Picks the box corner that lies least far along the view, using the view normal
				// turned into the light's space. For a box from -2 to 2 and a normal of (0, 0, -1)
				// that is z = 2; with the light at the origin and the camera at z = 10 its depth
				// is 8. The depth is negative if the box reaches behind the camera.
				Vector3 p(n.x > 0 ? c.x - h.x : c.x + h.x, n.y > 0 ? c.y - h.y : c.y + h.y, n.z > 0 ? c.z - h.z : c.z + h.z);
				ins->light_info->distance_to_camera = cull_range.near_plane.distance_to(ins->data.transform.xform(p));
			}
			keep = false;
		} else if (!((1 << ins->base_type) & INSTANCE_GEOMETRY_MASK)) {
			keep = false;
		} else if (!ins->visible) {
			keep = false;
		} else {
			// The range includes its begin and excludes its end, so neighbouring ranges 0 to 10
			// and 10 to 50 never both show at a depth of 10. What counts is the depth of the
			// instance's origin, and a position behind the camera counts as 0.
			if (ins->draw_range_end > 0) {
				float d = MAX(0.0f, cull_range.near_plane.distance_to(ins->data.transform.origin));
				if (d < ins->draw_range_begin || d >= ins->draw_range_end)
					keep = false;
			}
			// An assigned room decides alone. Otherwise one visited automatic room is enough, and
			// geometry in no room at all depends on the exterior having been reached. The test
			// reads auto_rooms, that is, plain overlap with the room's box.
			if (keep && room_cull_enabled && !ins->visible_in_all_rooms) {
				if (ins->room) {
					keep = ins->room->room_info->last_visited_pass == render_pass;
				} else if (ins->auto_rooms.size()) {
					keep = false;
					for (InstanceSet::Element *E = ins->auto_rooms.front(); E; E = E->next()) {
						if (E->get()->room_info->last_visited_pass == render_pass) {
							keep = true;
							break;
						}
					}
				} else {
					keep = exterior_visited;
				}
			}
		}

		// The last entry takes the free place and is examined next, hence the step back. Resetting
		// the stamp to 0 matters for the light discard below, which takes a current stamp as proof
		// that the geometry is drawn.
		if (!keep) {
			instance_cull_result[i] = instance_cull_result[cull_count - 1];
			instance_cull_result[cull_count - 1] = ins;
			cull_count--;
			ins->last_render_pass = 0;
			i--;
			continue;
		}

		// Extent of the world box along the view: the depth of its centre plus or minus the reach
		// of its half size. Half extents of 1, a view along -Z and a centre at depth 10 give 9 to
		// 11.
		if (range_wanted) {
			const AABB &wb = ins->transformed_aabb;
			Vector3 h = wb.size * 0.5;
			Vector3 c = wb.pos + h;
			float r = Math::abs(near_normal.x) * h.x + Math::abs(near_normal.y) * h.y + Math::abs(near_normal.z) * h.z;
			float dc = cull_range.near_plane.distance_to(c);
			cull_range.min = MIN(cull_range.min, dc - r);
			cull_range.max = MAX(cull_range.max, dc + r);
		}

		// Many instances can share a sampler; last_pass lets it into the list once per frame, so
		// its costly walk runs once.
		if (ins->sampler_instance && ins->sampler_instance->sampler_info->last_pass != render_pass && light_sampler_cull_count < MAX_LIGHT_SAMPLERS) {
			light_sampler_cull_result[light_sampler_cull_count++] = ins->sampler_instance;
			ins->sampler_instance->sampler_info->last_pass = render_pass;
		}
		ins->last_render_pass = render_pass;
	}

	// Boxes may stick out of the frustum, so the range is cut to the camera's planes.
	// visible_count tells the split shadow code how many entries at the front of
	// instance_cull_result are receivers.
	cull_range.max = MIN(cull_range.max, cull_range.z_far);
	cull_range.min = MAX(cull_range.min, cull_range.z_near);
	cull_range.visible_count = cull_count;

	rasterizer->shadow_clear_near();

	for (List<RID>::Element *E = p_scenario->directional_lights.front(); E; E = E->next()) {
		if (!E->get().is_valid() || !instance_owner.owns(E->get()))
			continue;
		Instance *light = instance_owner.get(E->get());
		if (light->light_info->enabled && rasterizer->light_has_shadow(light->base_rid))
			_light_instance_update_shadow(light, p_scenario, p_camera, cull_range);
	}

	// Drops lights that touch no geometry drawn this frame, which saves their shadow maps as well.
	// It relies on the stamps left by the filter loop, so it cannot move before it.
	if (light_discard_enabled) {
		for (int i = 0; i < light_cull_count; i++) {
			Instance *light = light_cull_result[i];
			bool used = false;
			for (InstanceSet::Element *E = light->light_info->affected.front(); E; E = E->next()) {
				if (E->get()->last_render_pass == render_pass) {
					used = true;
					break;
				}
			}
			if (!used) {
				light_cull_result[i] = light_cull_result[light_cull_count - 1];
				light_cull_result[light_cull_count - 1] = light;
				light_cull_count--;
				i--;
			}
		}
	}

	// The order matters for shadows: _light_instance_update_shadow gives up when the rasterizer
	// grants no map, so the nearest lights get to ask first. Directional lights have asked before
	// them.
	if (light_cull_count > 1) {
		SortArray<Instance *, _InstanceLightsort> sorter;
		sorter.sort(light_cull_result, light_cull_count);
	}

	for (int i = 0; i < light_cull_count; i++) {
		Instance *light = light_cull_result[i];
		if (rasterizer->light_has_shadow(light->base_rid) && shadows_enabled)
			_light_instance_update_shadow(light, p_scenario, p_camera, cull_range);
	}

	// The first valid environment wins: the camera's, then the scenario's, then the scenario's
	// fallback. It also settles whether sampled light has to be converted to linear colour.
	RID environment;
	if (p_camera->environment.is_valid())
		environment = p_camera->environment;
	else if (p_scenario->environment.is_valid())
		environment = p_scenario->environment;
	else
		environment = p_scenario->fallback_environment;
	bool linear = environment.is_valid() && rasterizer->environment_is_fx_enabled(environment, ENV_FX_SRGB);

	// Has to run before the instances are drawn, because it stores the resulting texture in their
	// data.
	for (int i = 0; i < light_sampler_cull_count; i++)
		_process_sampled_light(p_camera->transform, light_sampler_cull_result[i], linear);

	rasterizer->begin_scene(p_viewport->viewport_data, environment, p_scenario->debug);
	rasterizer->set_viewport(viewport_rect);

	for (List<RID>::Element *E = p_scenario->directional_lights.front(); E; E = E->next()) {
		Instance *light = E->get().is_valid() && instance_owner.owns(E->get()) ? instance_owner.get(E->get()) : nullptr;
		CHECK_CONTINUE(!light);
		if (light->light_info->enabled)
			rasterizer->add_light(light->light_info->instance);
	}

	for (int i = 0; i < light_cull_count; i++)
		rasterizer->add_light(light_cull_result[i]->light_info->instance);

	for (int i = 0; i < cull_count; i++) {
		Instance *ins = instance_cull_result[i];
		// Adding an instance reads its head and the data handed to the
		// rasterizer, its first 256 bytes: fetched two ahead.
		if (i + 2 < cull_count) {
			const char *ahead = reinterpret_cast<const char *>(instance_cull_result[i + 2]);
			for (int k = 0; k < 4; k++)
				__builtin_prefetch(ahead + 64 * k);
			__builtin_prefetch(ahead + 255);
		}
		// clang-format off
		CHECK_CONTINUE(!((1<<ins->base_type)&INSTANCE_GEOMETRY_MASK));
		// clang-format on
		_instance_draw(ins);
	}

	rasterizer->end_scene();
}

// Draws an empty scene, so the viewport still shows its background environment. The scenario may
// be null here; the environment is then a null RID and debugging is off.
void VisualServerRaster::_render_no_camera(Viewport *p_viewport, Camera *p_camera, Scenario *p_scenario) {
	RID environment;
	if (p_scenario) {
		if (p_scenario->environment.is_valid())
			environment = p_scenario->environment;
		else
			environment = p_scenario->fallback_environment;
	}
	rasterizer->set_camera(Transform(), CameraMatrix(), false);
	rasterizer->begin_scene(p_viewport->viewport_data, environment, p_scenario ? p_scenario->debug : SCENARIO_DEBUG_DISABLED);
	rasterizer->set_viewport(viewport_rect);
	rasterizer->end_scene();
}

// ---------------------------------------------------------------------------
// [shadows]

static const int SHADOW_RECEIVER_BOXES = 64;

// The rectangle a box covers in the plane of p_x_vec and p_y_vec
// (orthonormal).
Rect2 VisualServerRaster::_light_plane_rect(const AABB &p_box, const Vector3 &p_x_vec, const Vector3 &p_y_vec) {
	// The reach along an axis is the sum of the half extents weighted by the axis's absolute
	// components. Half extents (1, 2, 3) around the origin with the X and Y axes give a rectangle
	// at (-1, -2) of size 2 by 4; an axis of (0.707, 0.707, 0) reaches about 2.12. The sizes are
	// only true lengths if the two vectors are of unit length.
	const Vector3 h = p_box.size * 0.5;
	const Vector3 c = p_box.pos + h;
	const float ex = Math::abs(p_x_vec.x) * h.x + Math::abs(p_x_vec.y) * h.y + Math::abs(p_x_vec.z) * h.z;
	const float ey = Math::abs(p_y_vec.x) * h.x + Math::abs(p_y_vec.y) * h.y + Math::abs(p_y_vec.z) * h.z;
	return Rect2(p_x_vec.dot(c) - ex, p_y_vec.dot(c) - ey, 2 * ex, 2 * ey);
}

// Spreads planes and rectangles into separate arrays per component, padded to a multiple of four,
// so _shadow_reaches_receivers can test four at a time without a remainder loop. Six planes take 2
// steps and fill 8 lanes, two of them padding. It has to run again whenever planes or boxes
// change; the test reads only these arrays and the two axis vectors.
void VisualServerRaster::_shadow_receivers_lanes(ShadowReceivers &r_receivers) {
	static_assert(SHADOW_RECEIVER_BOXES <= ShadowReceivers::MAX_BOXES, "a lane for every receiver box");
	ShadowReceivers &sr = r_receivers;
	sr.plane_steps = (sr.plane_count + 3) / 4;
	for (int i = 0; i < sr.plane_steps * 4; i++) {
		// Past the planes: a zero normal and d 1, never outside.
		const Plane p = i < sr.plane_count ? sr.planes[i] : Plane(Vector3(), 1);
		sr.plane_nx[i] = p.normal.x;
		sr.plane_ny[i] = p.normal.y;
		sr.plane_nz[i] = p.normal.z;
		sr.plane_d[i] = p.d;
		sr.plane_ax[i] = Math::abs(p.normal.x);
		sr.plane_ay[i] = Math::abs(p.normal.y);
		sr.plane_az[i] = Math::abs(p.normal.z);
	}
	const int count = MIN(sr.boxes.size(), (int)ShadowReceivers::MAX_BOXES);
	sr.box_steps = (count + 3) / 4;
	const Rect2 *boxes = sr.boxes.ptr();
	for (int i = 0; i < sr.box_steps * 4; i++) {
		if (i < count) {
			const Rect2 &b = boxes[i];
			sr.box_x0[i] = b.pos.x;
			sr.box_x1[i] = b.pos.x + b.size.x;
			sr.box_y0[i] = b.pos.y;
			sr.box_y1[i] = b.pos.y + b.size.y;
		} else {
			// A comparison with NaN is false, so a padding lane never counts as a meeting; zeros
			// would be a real rectangle at the origin and would let casters there through.
			sr.box_x0[i] = sr.box_x1[i] = sr.box_y0[i] = sr.box_y1[i] = NAN;
		}
	}
}

// A caster's box is outside a plane where n.c - d > |n.x| h.x + |n.y| h.y
// + |n.z| h.z (c its centre, h its half extents), each sum made in that
// order, four planes a step, a plane a lane; then its rectangle in the
// map's plane meets a box where they overlap or touch, four boxes a step.
bool VisualServerRaster::_shadow_reaches_receivers(const Instance *p_caster, const ShadowReceivers &p_receivers) const {
	const AABB &box = p_caster->transformed_aabb;
	const Vector3 h = box.size * 0.5;
	const Vector3 c = box.pos + h;
	const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
	const __m128 hx = _mm_set1_ps(h.x), hy = _mm_set1_ps(h.y), hz = _mm_set1_ps(h.z);
	__m128 outside = _mm_setzero_ps();
	for (int s = 0; s < p_receivers.plane_steps; s++) {
		const int k = s * 4;
		// _mm_load_ps requires addresses aligned to 16 bytes, so the lane arrays have to keep that
		// alignment and k has to advance in fours.
		const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(p_receivers.plane_nx + k), cx), _mm_mul_ps(_mm_load_ps(p_receivers.plane_ny + k), cy)), _mm_mul_ps(_mm_load_ps(p_receivers.plane_nz + k), cz));
		const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(p_receivers.plane_ax + k), hx), _mm_mul_ps(_mm_load_ps(p_receivers.plane_ay + k), hy)), _mm_mul_ps(_mm_load_ps(p_receivers.plane_az + k), hz));
		// For a plane with normal (1, 0, 0) and d 5, a box centred at x = 7 with half extent 1
		// gives 2 > 1 and is outside; centred at 5.5 it gives 0.5 and still reaches in. The
		// results are collected over all planes, since one plane is enough to reject.
		outside = _mm_or_ps(outside, _mm_cmpgt_ps(_mm_sub_ps(dot, _mm_load_ps(p_receivers.plane_d + k)), reach));
	}
	if (_mm_movemask_ps(outside))
		return false;
	const Rect2 r = _light_plane_rect(box, p_receivers.x_vec, p_receivers.y_vec);
	const __m128 rx0 = _mm_set1_ps(r.pos.x), rx1 = _mm_set1_ps(r.pos.x + r.size.x);
	const __m128 ry0 = _mm_set1_ps(r.pos.y), ry1 = _mm_set1_ps(r.pos.y + r.size.y);
	for (int s = 0; s < p_receivers.box_steps; s++) {
		const int k = s * 4;
		const __m128 meets_x = _mm_and_ps(_mm_cmple_ps(rx0, _mm_load_ps(p_receivers.box_x1 + k)), _mm_cmple_ps(_mm_load_ps(p_receivers.box_x0 + k), rx1));
		const __m128 meets_y = _mm_and_ps(_mm_cmple_ps(ry0, _mm_load_ps(p_receivers.box_y1 + k)), _mm_cmple_ps(_mm_load_ps(p_receivers.box_y0 + k), ry1));
		if (_mm_movemask_ps(_mm_and_ps(meets_x, meets_y)))
			return true;
	}
	return false;
}

// Works on the first p_count entries of instance_shadow_cull_result, so it has to follow directly
// on the cull that filled it. Without receivers every visible caster is drawn; with them, casters
// that cannot reach a visible fragment are left out.
void VisualServerRaster::_draw_shadow_casters(int p_count, const ShadowReceivers *p_receivers) {
	for (int i = 0; i < p_count; i++) {
		Instance *ins = instance_shadow_cull_result[i];
		if (!ins->visible || !ins->cast_shadows)
			continue;
		if (!p_receivers || _shadow_reaches_receivers(ins, *p_receivers))
			_instance_draw(ins);
	}
}

// The sides of the prism along a directional light through the points
// p_points (seen from the light: x_vec and y_vec span the map's plane),
// each pushed out by p_margin: the planes of the edges of the points'
// convex hull in that plane, normals outwards. None when the hull is flat.
static int light_prism_planes(const Vector3 *p_points, int p_count, const Vector3 &p_x_vec, const Vector3 &p_y_vec, float p_margin, Plane *r_planes) {
	Vector2 pts[8];
	CHECK_COND_V(p_count > 8, 0);
	for (int i = 0; i < p_count; i++)
		pts[i] = Vector2(p_x_vec.dot(p_points[i]), p_y_vec.dot(p_points[i]));
	std::sort(pts, pts + p_count, [](const Vector2 &a, const Vector2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
	// Andrew's monotone chain: the lower chain, then the upper, turning
	// counter-clockwise.
	Vector2 hull[16];
	int n = 0;
	auto cross = [](const Vector2 &o, const Vector2 &a, const Vector2 &b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
	for (int i = 0; i < p_count; i++) {
		// A turn of zero is removed as well, so duplicate points and points in the middle of an
		// edge never stay. That is why a flat set of points ends with fewer than three corners and
		// yields no planes.
		while (n >= 2 && cross(hull[n - 2], hull[n - 1], pts[i]) <= 0)
			n--;
		hull[n++] = pts[i];
	}
	// The bound of n + 1 protects the finished lower chain from being taken back while the upper
	// one is built. The two chains together need at most 16 entries for 8 points.
	for (int i = p_count - 2, lower = n + 1; i >= 0; i--) {
		while (n >= lower && cross(hull[n - 2], hull[n - 1], pts[i]) <= 0)
			n--;
		hull[n++] = pts[i];
	}
	n--; // the first point closes the chain
	if (n < 3)
		return 0;
	for (int i = 0; i < n; i++) {
		const Vector2 e = hull[(i + 1) % n] - hull[i];
		// The hull turns counter-clockwise, so turning an edge clockwise by 90 degrees points
		// outwards: the bottom edge of a square, (1, 0), gives (0, -1). Since the two vectors are
		// orthonormal, the plane's distance in space equals the distance in the map's plane, and
		// the margin simply adds to it.
		const Vector2 out = Vector2(e.y, -e.x).normalized();
		r_planes[i] = Plane(p_x_vec * out.x + p_y_vec * out.y, out.dot(hull[i]) + p_margin);
	}
	return n;
}

// Draws the shadow map or maps of one light. If the rasterizer grants no map the light goes on
// without a new one. The shadow type picks the method: one perspective map, two halves,
// directional splits, or one warped map; the cull range matters only to the directional ones.
void VisualServerRaster::_light_instance_update_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range) {
	RID light_instance = p_light->light_info->instance;
	if (!rasterizer->shadow_allocate_near(light_instance))
		return;

	switch (rasterizer->light_instance_get_shadow_type(light_instance, false)) {
		case Rasterizer::SHADOW_SIMPLE: {
			rasterizer->begin_shadow_map(light_instance, 0);
			float radius = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_RADIUS);
			float angle = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_SPOT_ANGLE);
			CameraMatrix cm;
			// The spot angle is measured from the axis to the edge of the cone, so the field of
			// view is twice that: 45 gives 90 degrees. The light's radius is the far plane.
			cm.set_perspective(angle * 2.0, 1.0, 0.001, radius);
			Vector<Plane> planes = cm.get_projection_planes(p_light->data.transform);
			int count = p_scenario->octree.cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL, INSTANCE_GEOMETRY_MASK);
			_draw_shadow_casters(count);
			rasterizer->end_shadow_map();
		} break;
		case Rasterizer::SHADOW_DUAL_PARABOLOID: {
			if (rasterizer->light_instance_get_shadow_passes(light_instance) != 2)
				break;
			// The first pass covers the side along the light's -Z axis, the second the side along
			// +Z. Each culls with five planes at the light's radius: for a radius of 10, the first
			// pass has one at z = -10 and four tilted by 45 degrees around it.
			for (int pass = 0; pass < 2; pass++) {
				rasterizer->begin_shadow_map(light_instance, pass);
				float radius = rasterizer->light_get_var(p_light->base_rid, LIGHT_PARAM_RADIUS);
				float s = pass == 0 ? -1 : 1;
				const Vector3 normals[5] = { Vector3(0, 0, s), Vector3(1, 0, s), Vector3(-1, 0, s), Vector3(0, 1, s), Vector3(0, -1, s) };
				Vector<Plane> planes;
				for (int i = 0; i < 5; i++)
					planes.push_back(p_light->data.transform.xform(Plane(normals[i].normalized(), radius)));
				int count = p_scenario->octree.cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL, INSTANCE_GEOMETRY_MASK);
				_draw_shadow_casters(count);
				rasterizer->end_shadow_map();
			}
		} break;
		// Both go through the same code: the number of shadow passes is the number of splits, so a
		// single pass is one map over the whole shadow distance.
		case Rasterizer::SHADOW_ORTHOGONAL:
		case Rasterizer::SHADOW_PSSM:
			_light_instance_update_pssm_shadow(p_light, p_scenario, p_camera, p_cull_range);
			break;
		case Rasterizer::SHADOW_PSM:
			_light_instance_update_lispsm_shadow(p_light, p_scenario, p_camera, p_cull_range);
			break;
		default:
			break;
	}
}

// Cuts the camera's depth into splits and fits one orthogonal map to each. The map covers a sphere
// around the split's frustum piece and is snapped to whole texels, so its size stays the same when
// the camera turns and its grid does not crawl when the camera moves. Casters are culled against
// the tighter extent of the piece itself.
void VisualServerRaster::_light_instance_update_pssm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range) {
	RID light_instance = p_light->light_info->instance;
	int splits = rasterizer->light_instance_get_shadow_passes(light_instance);
	float split_weight = rasterizer->light_directional_get_shadow_param(p_light->base_rid, LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	float map_size = rasterizer->light_instance_get_shadow_size(light_instance, 0);
	bool overlap = rasterizer->light_instance_get_pssm_shadow_overlap(light_instance);

	float split_near = p_camera->z_near;
	float split_far = p_camera->z_far;
	float max_distance = rasterizer->light_directional_get_shadow_param(p_light->base_rid, LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE);
	if (max_distance > 0)
		split_far = MIN(max_distance, split_far);
	// The renderer reports at most four splits; a map of 2 texels or less
	// leaves no room to fit anything.
	if (splits <= 0 || splits > 4 || map_size <= 2 || split_near <= 0)
		return;

	float distances[5];
	for (int i = 0; i < splits; i++) {
		// Blends a logarithmic and an even division. With near 1, far 100, two splits and a weight
		// of 0.5, the middle is 0.5 x 10 + 0.5 x 50.5 = 30.25. More weight moves splits towards
		// the camera. The two ends are written exactly afterwards, free of rounding.
		double t = i / (double)splits;
		distances[i] = split_weight * split_near * Math::pow((double)split_far / split_near, t) + (1.0 - split_weight) * (split_near + t * (split_far - split_near));
	}
	distances[0] = split_near;
	distances[splits] = split_far;

	// Widens the sphere so that a texel of border remains on each side after fitting: a map of
	// 1024 gives 1024 / 1022. The texel step is the share of the radius one texel covers, as the
	// map is two radii wide.
	float texture_size_fit = map_size / (map_size - 2.0);
	float texel_step = 2.0 / map_size;

	const Transform &light_xf = p_light->data.transform;
	Vector3 x_vec = light_xf.basis.get_axis(0).normalized();
	Vector3 y_vec = light_xf.basis.get_axis(1).normalized();
	Vector3 z_vec = light_xf.basis.get_axis(2).normalized();

	// Every visible fragment lies in the camera's frustum between the
	// nearest and the farthest visible instance: the receivers.
	Vector3 receivers[8];
	const bool receivers_known = p_cull_range.min < p_cull_range.max && _camera_projection(p_camera, p_cull_range.min, p_cull_range.max).get_endpoints(p_camera->transform, receivers);

	for (int k = 0; k < splits; k++) {
		// With overlap on, a split also covers the one before it. The range reported to the
		// rasterizer further down stays the plain one.
		float near_k = (overlap && k > 0) ? distances[k - 1] : distances[k];
		CameraMatrix camera_matrix = _camera_projection(p_camera, near_k, distances[k + 1]);
		Vector3 endpoints[8];
		bool res = camera_matrix.get_endpoints(p_camera->transform, endpoints);
		CHECK_CONTINUE(!res);

		// The extents along the light's axes are kept apart from the sphere: they bound the caster
		// cull, while the sphere sets the map's size.
		float x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0;
		Vector3 center;
		for (int j = 0; j < 8; j++) {
			float dx = x_vec.dot(endpoints[j]), dy = y_vec.dot(endpoints[j]), dz = z_vec.dot(endpoints[j]);
			if (j == 0 || dx < x_min)
				x_min = dx;
			if (j == 0 || dx > x_max)
				x_max = dx;
			if (j == 0 || dy < y_min)
				y_min = dy;
			if (j == 0 || dy > y_max)
				y_max = dy;
			if (j == 0 || dz < z_min)
				z_min = dz;
			if (j == 0 || dz > z_max)
				z_max = dz;
			center += endpoints[j];
		}
		center /= 8.0;
		float radius = 0;
		for (int j = 0; j < 8; j++)
			radius = MAX(radius, center.distance_to(endpoints[j]));
		radius *= texture_size_fit;

		float cx = x_vec.dot(center), cy = y_vec.dot(center), cz = z_vec.dot(center);
		float step = radius * texel_step;
		// Edges are rounded to multiples of a texel. A radius of 51.2 on a map of 1024 gives a
		// step of 0.1, so the map shifts in steps of 0.1 units and a still object keeps falling on
		// the same texels.
		float x0 = Math::stepify(cx - radius, step);
		float x1 = Math::stepify(cx + radius, step);
		float y0 = Math::stepify(cy - radius, step);
		float y1 = Math::stepify(cy + radius, step);
		float z0 = cz - radius;

		Vector<Plane> planes;
		planes.push_back(Plane(x_vec, x_max));
		planes.push_back(Plane(-x_vec, -x_min));
		planes.push_back(Plane(y_vec, y_max));
		planes.push_back(Plane(-y_vec, -y_min));
		// The light shines along its -Z axis, so +Z leads towards it. The cap is pushed far out on
		// that side because casters outside the view, between the light and the split, still throw
		// shadows into it.
		planes.push_back(Plane(z_vec, z_max + 1e6));
		planes.push_back(Plane(-z_vec, -z_min));
		int count = p_scenario->octree.cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL, INSTANCE_GEOMETRY_MASK);

		// Raises the top of the map to the highest caster found, so none is cut off by the near
		// plane, and no higher, so depth precision is not spent on the far cap used for culling.
		float z_top = z_max;
		for (int j = 0; j < count; j++) {
			Instance *ins = instance_shadow_cull_result[j];
			if (!ins->visible || !ins->cast_shadows)
				continue;
			Vector3 h = ins->transformed_aabb.size * 0.5;
			Vector3 b = ins->transformed_aabb.pos + h;
			z_top = MAX(z_top, b.dot(z_vec) + Math::abs(z_vec.x) * h.x + Math::abs(z_vec.y) * h.y + Math::abs(z_vec.z) * h.z);
		}

		// The projection is centred on the snapped square and the view sits at its middle at the
		// height of z_top, looking down the light. Depth runs from 0 at z_top to z_top - z0 at the
		// bottom of the sphere.
		float hw = (x1 - x0) / 2.0;
		float hh = (y1 - y0) / 2.0;
		CameraMatrix ortho;
		ortho.set_orthogonal(-hw, hw, -hh, hh, 0, z_top - z0);
		Transform view;
		view.basis = light_xf.basis;
		view.origin = x_vec * (x0 + hw) + y_vec * (y0 + hh) + z_vec * z_top;

		// A caster whose box, seen from the light, stays more than a few
		// texels (what a filtered look-up reaches) from that part of the
		// frustum, or from the box of every visible instance, writes no
		// texel a visible fragment reads, so it is left out; the map's
		// depth range above still counts it. Only while that part of the
		// frustum lies inside the map: a look-up past its edge reads the
		// edge's texels.
		const float margin = 4.0 * (x1 - x0) / map_size;
		bool inside = receivers_known;
		for (int j = 0; j < 8 && inside; j++) {
			const float dx = x_vec.dot(receivers[j]), dy = y_vec.dot(receivers[j]);
			inside = dx >= x0 + margin && dx <= x1 - margin && dy >= y0 + margin && dy <= y1 - margin;
		}
		if (inside) {
			ShadowReceivers &sr = shadow_receivers;
			sr.plane_count = light_prism_planes(receivers, 8, x_vec, y_vec, margin, sr.planes);
			sr.x_vec = x_vec;
			sr.y_vec = y_vec;
			// Each caster is tested against every receiver box: past
			// SHADOW_RECEIVER_BOXES visible instances a box is the union of
			// a run of them, in cull order (covering at least what they
			// cover, so no caster a visible fragment needs is left out),
			// and a frame's cost stays linear in the casters.
			const int visible = p_cull_range.visible_count;
			const int box_count = MIN(visible, SHADOW_RECEIVER_BOXES);
			// If the boxes cannot be stored, inside turns false and all casters are drawn, which
			// costs time but loses no shadow.
			inside = sr.boxes.resize(box_count) == OK;
			Rect2 *boxes = sr.boxes.ptr();
			for (int b = 0; b < box_count && inside; b++) {
				// Splits the visible instances into runs that join without gaps, each starting
				// where the previous one ended. With 100 instances and 64 boxes, box 0 takes entry
				// 0 and box 1 takes entries 1 and 2. There are never more boxes than instances, so
				// no run is empty; the 64-bit product keeps large counts from overflowing.
				const int from = int((int64_t)visible * b / box_count), to = int((int64_t)visible * (b + 1) / box_count);
				Rect2 r = _light_plane_rect(instance_cull_result[from]->transformed_aabb, x_vec, y_vec);
				for (int j = from + 1; j < to; j++)
					r = r.merge(_light_plane_rect(instance_cull_result[j]->transformed_aabb, x_vec, y_vec));
				boxes[b] = r.grow(margin);
			}
			if (inside)
				_shadow_receivers_lanes(sr);
		}

		rasterizer->light_instance_set_shadow_transform(light_instance, k, ortho, view, distances[k], distances[k + 1]);
		rasterizer->begin_shadow_map(light_instance, k);
		_draw_shadow_casters(count, inside ? &shadow_receivers : nullptr);
		rasterizer->end_shadow_map();
	}
}

// The eight corners of the camera's frustum between two depths, in world space. The result is
// empty if the corners cannot be computed, and callers have to expect that.
Vector<Vector3> VisualServerRaster::_camera_generate_endpoints(Instance *p_light, Camera *p_camera, float p_range_min, float p_range_max) {
	CameraMatrix camera_matrix = _camera_projection(p_camera, p_range_min, p_range_max);
	Vector3 endpoints[8];
	bool res = camera_matrix.get_endpoints(p_camera->transform, endpoints);
	CHECK_COND_V(!res, Vector<Vector3>());
	Vector<Vector3> points;
	for (int i = 0; i < 8; i++)
		points.push_back(endpoints[i]);
	return points;
}

// A box around the frustum slice, aligned to the light and open for a long way towards it so that
// casters outside the view are found. This is the same set of planes as in the split shadow code,
// here for the slice that holds the visible instances. No corners means no planes.
Vector<Plane> VisualServerRaster::_camera_generate_orthogonal_planes(Instance *p_light, Camera *p_camera, float p_range_min, float p_range_max) {
	Vector<Vector3> endpoints = _camera_generate_endpoints(p_light, p_camera, p_range_min, p_range_max);
	CHECK_COND_V(endpoints.empty(), Vector<Plane>());
	Vector3 x_vec = p_light->data.transform.basis.get_axis(0).normalized();
	Vector3 y_vec = p_light->data.transform.basis.get_axis(1).normalized();
	Vector3 z_vec = p_light->data.transform.basis.get_axis(2).normalized();
	float x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0;
	for (int j = 0; j < endpoints.size(); j++) {
		float dx = x_vec.dot(endpoints[j]), dy = y_vec.dot(endpoints[j]), dz = z_vec.dot(endpoints[j]);
		x_min = j == 0 ? dx : MIN(x_min, dx);
		x_max = j == 0 ? dx : MAX(x_max, dx);
		y_min = j == 0 ? dy : MIN(y_min, dy);
		y_max = j == 0 ? dy : MAX(y_max, dy);
		z_min = j == 0 ? dz : MIN(z_min, dz);
		z_max = j == 0 ? dz : MAX(z_max, dz);
	}
	Vector<Plane> planes;
	planes.push_back(Plane(x_vec, x_max));
	planes.push_back(Plane(-x_vec, -x_min));
	planes.push_back(Plane(y_vec, y_max));
	planes.push_back(Plane(-y_vec, -y_min));
	planes.push_back(Plane(z_vec, z_max + 1e6));
	planes.push_back(Plane(-z_vec, -z_min));
	return planes;
}

// A look-at view matrix: rows x, y and -z, looking along -Z from p_pos.
static CameraMatrix _lispm_look(const Vector3 &p_pos, const Vector3 &p_look, const Vector3 &p_up) {
	// p_look and p_up must not be parallel, or the cross product gives no direction. Looking along
	// (0, 0, -1) from the origin with up (0, 1, 0) yields the identity. The columns are filled one
	// by one, and the last holds the camera position turned into the new axes and negated.
	Vector3 x = p_look.cross(p_up).normalized();
	Vector3 y = x.cross(p_look).normalized();
	Vector3 z = p_look.normalized();
	CameraMatrix m;
	m.columns[0][0] = x.x;
	m.columns[0][1] = y.x;
	m.columns[0][2] = -z.x;
	m.columns[0][3] = 0;
	m.columns[1][0] = x.y;
	m.columns[1][1] = y.y;
	m.columns[1][2] = -z.y;
	m.columns[1][3] = 0;
	m.columns[2][0] = x.z;
	m.columns[2][1] = y.z;
	m.columns[2][2] = -z.z;
	m.columns[2][3] = 0;
	m.columns[3][0] = -x.dot(p_pos);
	m.columns[3][1] = -y.dot(p_pos);
	m.columns[3][2] = z.dot(p_pos);
	m.columns[3][3] = 1;
	return m;
}

// Fits one map to the view with a light space perspective warp: the light's view is bent by a
// perspective along the up axis, so that areas near the camera get more texels. It collects caster
// corners, measures the depth to cover in light space, derives the warp from the angle between
// view and light, and fits the warped casters to the map.
void VisualServerRaster::_light_instance_update_lispsm_shadow(Instance *p_light, Scenario *p_scenario, Camera *p_camera, const CullRange &p_cull_range) {
	RID light_instance = p_light->light_info->instance;
	Vector3 light_vec = -p_light->data.transform.basis.get_axis(2);
	Vector3 view_vec = -p_camera->transform.basis.get_axis(2);

	Vector<Plane> planes = _camera_generate_orthogonal_planes(p_light, p_camera, p_cull_range.min, p_cull_range.max);
	int count = p_scenario->octree.cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL, INSTANCE_GEOMETRY_MASK);

	Vector<Vector3> caster_points;
	for (int i = 0; i < count; i++) {
		Instance *ins = instance_shadow_cull_result[i];
		if (!ins->visible || !ins->cast_shadows)
			continue;
		for (int j = 0; j < 8; j++) {
			// The bits of j choose the corner: 4 for X, 2 for Y, 1 for Z, so j = 5 is far in X and
			// Z. Corners of the local box are transformed, which fits a turned instance more
			// closely than its world box.
			Vector3 v = ins->aabb.pos;
			if (j & 4)
				v.x += ins->aabb.size.x;
			if (j & 2)
				v.y += ins->aabb.size.y;
			if (j & 1)
				v.z += ins->aabb.size.z;
			caster_points.push_back(ins->data.transform.xform(v));
		}
	}

	if (caster_points.empty()) {
		// Nothing casts: an empty map, without fitting a projection to no
		// points.
		rasterizer->begin_shadow_map(light_instance, 0);
		rasterizer->end_shadow_map();
		return;
	}

	Vector<Vector3> frustum_points = _camera_generate_endpoints(p_light, p_camera, p_cull_range.min, p_cull_range.max);
	int endpoint_count = frustum_points.size();
	// Adds a copy of each corner moved 1000 units towards the light, so the frustum body also
	// takes in the space casters may stand in. The count is read beforehand because the loop grows
	// the vector.
	for (int i = 0; i < endpoint_count; i++)
		frustum_points.push_back(frustum_points[i] - light_vec * 1000);

	Vector3 eye = p_camera->transform.origin;
	Vector3 left = light_vec.cross(view_vec);
	Vector3 up = left.cross(light_vec).normalized();
	CameraMatrix light_view = _lispm_look(eye, light_vec, up);

	auto bounds = [](const CameraMatrix &p_m, const Vector<Vector3> &p_points) {
		AABB box;
		for (int i = 0; i < p_points.size(); i++) {
			Vector3 p = p_m.xform(p_points[i]);
			if (i == 0)
				box = AABB(p, Vector3());
			else
				box.expand_to(p);
		}
		return box;
	};
	// Keeps only the part that both the casters and the extended frustum cover; its Y size is the
	// depth along the warp.
	AABB proj = bounds(light_view, caster_points).intersection(bounds(light_view, frustum_points));

	double cos_gamma = view_vec.dot(light_vec);
	double sin_gamma = Math::sqrt(MAX(0.0, 1.0 - cos_gamma * cos_gamma));
	// A camera looking along the light (or against it) leaves no warp to
	// compute: the map is not drawn this frame rather than divided by zero.
	if (sin_gamma < CMP_EPSILON)
		return;
	// Near and far distance of the warp. With light and view at right angles, sine 1, and a depth
	// of 3: z_n = 1, z_f = 4, n = 1 + 2 = 3 and f = 6. As f - n equals the depth, a flat overlap
	// returns here before it becomes a divisor below.
	double depth = Math::abs(proj.size.y);
	double z_n = 1.0 / sin_gamma;
	double z_f = z_n + depth * sin_gamma;
	double n = (z_n + Math::sqrt(z_f * z_n)) / sin_gamma;
	double f = n + depth;
	if (f - n <= 0)
		return;

	// Moves the viewpoint back against the up axis, so the warp starts behind the camera; for n =
	// 3 by 2 units.
	Vector3 pos = eye - up * (n - 1.0);
	CameraMatrix light_view_warped = _lispm_look(pos, light_vec, up);
	CameraMatrix warp;
	// A perspective whose depth axis is Y, with w taken from Y. For n = 3 and f = 6 the factors
	// are 3 and -12: y = 3 gives (9 - 12) / 3 = -1 and y = 6 gives (18 - 12) / 6 = 1, so the range
	// fills the map from edge to edge.
	warp.columns[1][1] = (f + n) / (f - n);
	warp.columns[3][1] = -2 * f * n / (f - n);
	warp.columns[1][3] = 1;
	warp.columns[3][3] = 0;

	// The fit is measured on the casters after the warp, because their outline changes under it.
	// The fitter then scales and moves that box to fill the map, and the flip turns the Z
	// direction. The view handed over is the unwarped one, since the warp is part of the
	// projection.
	CameraMatrix warped = warp * light_view_warped;
	AABB fit = bounds(warped, caster_points);
	CameraMatrix flip;
	flip.make_scale(Vector3(1, 1, -1));
	CameraMatrix fitter;
	fitter.scale_translate_to_fit(fit);
	CameraMatrix projection = flip * fitter * warp;
	Transform view = light_view_warped.inverse();

	rasterizer->light_instance_set_shadow_transform(light_instance, 0, projection, view, 0, 0);
	rasterizer->begin_shadow_map(light_instance, 0);
	_draw_shadow_casters(count);
	rasterizer->end_shadow_map();
}

// ---------------------------------------------------------------------------
// [baked]

// Byte layout of the octree blob's header (little-endian).
enum {
	// The position takes bytes 32 to 43 and the size 44 to 55, three floats each, which makes 56
	// bytes in all. The two light sizes are 16 bits wide, the other integers 32.
	BAKED_OCTREE_HEADER_SIZE = 56,
	BAKED_OCTREE_WIDTH = 0,
	BAKED_OCTREE_HEIGHT = 4,
	BAKED_OCTREE_LATTICE_SIZE = 12,
	BAKED_OCTREE_STEPS = 16,
	BAKED_OCTREE_MULTIPLIER = 20,
	BAKED_OCTREE_LIGHT_WIDTH = 24,
	BAKED_OCTREE_LIGHT_HEIGHT = 26,
	BAKED_OCTREE_AABB_POS = 32,
	BAKED_OCTREE_AABB_SIZE = 44,
};
// Header of the sampler octree: elements 0 to 9; nodes follow.
enum {
	// Offsets here count ints, not bytes. The box occupies elements 4 to 9 as the bit patterns of
	// six floats, position first, so the first valid node index is 10.
	SAMPLER_OCTREE_ROOT = 1,
	SAMPLER_OCTREE_DEPTH = 2,
	SAMPLER_OCTREE_FLAGS = 3,
	SAMPLER_OCTREE_AABB = 4,
	SAMPLER_OCTREE_HEADER_SIZE = 10,
	// Deeper walks than this are refused: no baked octree needs more, and
	// the depth sizes the walk's stack.
	SAMPLER_OCTREE_MAX_DEPTH = 32,
};

RID VisualServerRaster::baked_light_create() {
	BakedLight *baked_light = memnew(BakedLight);
	CHECK_COND_V(!baked_light, RID());
	return baked_light_owner.make_rid(baked_light);
}

void VisualServerRaster::baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->data.mode = p_mode;
	baked_light->data.color_multiplier = 1.0;
	_dependency_queue_update(p_baked_light, true);
}

VisualServer::BakedLightMode VisualServerRaster::baked_light_get_mode(RID p_baked_light) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND_V(!baked_light, BAKED_LIGHT_OCTREE);
	return baked_light->data.mode;
}

static uint32_t _le32(const uint8_t *p) {
	// Independent of the machine's byte order: the bytes 1, 2, 0, 0 give 513. The top byte is
	// widened to unsigned first, since shifting a value of 128 or more by 24 would not fit a
	// signed int.
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

static float _lefloat(const uint8_t *p) {
	uint32_t u = _le32(p);
	float f;
	// Copying the bits avoids reading an integer through a float pointer, which the language does
	// not allow. The bytes 0, 0, 0x80, 0x3F give 1.0.
	memcpy(&f, &u, sizeof(f));
	return f;
}

// Reads the parameters from the blob's header and uploads the whole blob, header included, as the
// octree texture. It also sets up the light texture in the size the header names, which
// baked_light_set_light fills afterwards. An empty blob removes the texture and clears the box,
// and instances are queued in both cases because their placement follows octree_aabb.
void VisualServerRaster::baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);

	if (p_octree.size() == 0) {
		if (baked_light->data.octree_texture.is_valid())
			rasterizer->free(baked_light->data.octree_texture);
		baked_light->data.octree_texture = RID();
		baked_light->octree_aabb = AABB();
		baked_light->octree_tex_size[0] = 0;
		baked_light->octree_tex_size[1] = 0;
		_dependency_queue_update(p_baked_light, true);
		return;
	}

	// The blob is outside data: it must hold its header, name a non-empty
	// texture and be exactly that texture's bytes before anything is stored.
	CHECK_COND(p_octree.size() < BAKED_OCTREE_HEADER_SIZE);
	DVector<uint8_t>::Read r = p_octree.read();
	const uint8_t *hdr = r.ptr();
	uint32_t tex_w = _le32(hdr + BAKED_OCTREE_WIDTH);
	uint32_t tex_h = _le32(hdr + BAKED_OCTREE_HEIGHT);
	CHECK_COND(tex_w == 0 || tex_h == 0 || tex_w > Image::MAX_WIDTH || tex_h > Image::MAX_HEIGHT);
	// A texel has 4 bytes, so 64 by 32 texels must come with exactly 8192 bytes. The product is
	// made in 64 bits so that large sizes cannot wrap around to a matching number.
	CHECK_COND((uint64_t)tex_w * tex_h * 4 != (uint64_t)p_octree.size());
	float lattice_size = _lefloat(hdr + BAKED_OCTREE_LATTICE_SIZE);
	int steps = (int32_t)_le32(hdr + BAKED_OCTREE_STEPS);
	uint32_t multiplier = _le32(hdr + BAKED_OCTREE_MULTIPLIER);
	uint32_t light_w = hdr[BAKED_OCTREE_LIGHT_WIDTH] | (hdr[BAKED_OCTREE_LIGHT_WIDTH + 1] << 8);
	uint32_t light_h = hdr[BAKED_OCTREE_LIGHT_HEIGHT] | (hdr[BAKED_OCTREE_LIGHT_HEIGHT + 1] << 8);
	AABB aabb;
	for (int i = 0; i < 3; i++) {
		aabb.pos[i] = _lefloat(hdr + BAKED_OCTREE_AABB_POS + i * 4);
		aabb.size[i] = _lefloat(hdr + BAKED_OCTREE_AABB_SIZE + i * 4);
	}
	// The bounds place an instance in the scenario octree.
	CHECK_COND(!_aabb_is_usable(aabb));

	print_line("TEX W: " + itos(tex_w) + " TEX H:" + itos(tex_h) + " LEN: " + itos(p_octree.size()));
	print_line("LATTICE SIZE: " + rtos(lattice_size));
	print_line("LATTICE DIVIDE: " + rtos(tex_w * 0.25));
	print_line("ltexw " + itos(light_w));
	print_line("ltexh " + itos(light_h));

	Rasterizer::BakedLightData &data = baked_light->data;
	data.octree_lattice_size = lattice_size;
	data.octree_lattice_divide = tex_w * 0.25;
	data.octree_steps = steps;
	data.octree_tex_pixel_size = Vector2(1.0 / tex_w, 1.0 / tex_h);
	data.texture_multiplier = multiplier;
	baked_light->octree_aabb = aabb;
	// With no light texture named, the texel size of the octree texture stands in, which also
	// keeps a zero width or height from being a divisor.
	if (light_w && light_h)
		data.light_tex_pixel_size = Vector2(1.0 / light_w, 1.0 / light_h);
	else
		data.light_tex_pixel_size = data.octree_tex_pixel_size;

	// A texture of the right size is reused and only gets new data; a different size frees it. The
	// sizes are reset with the texture, so they describe what is allocated at any time.
	if (data.octree_texture.is_valid() && (baked_light->octree_tex_size[0] != (int)tex_w || baked_light->octree_tex_size[1] != (int)tex_h)) {
		rasterizer->free(data.octree_texture);
		data.octree_texture = RID();
		baked_light->octree_tex_size[0] = baked_light->octree_tex_size[1] = 0;
	}
	if (data.light_texture.is_valid() && !(light_w && light_h && baked_light->light_tex_size[0] == (int)light_w && baked_light->light_tex_size[1] == (int)light_h)) {
		rasterizer->free(data.light_texture);
		data.light_texture = RID();
		baked_light->light_tex_size[0] = baked_light->light_tex_size[1] = 0;
	}
	if (!data.octree_texture.is_valid()) {
		data.octree_texture = rasterizer->texture_create();
		rasterizer->texture_allocate(data.octree_texture, tex_w, tex_h, Image::FORMAT_RGBA, TEXTURE_FLAG_FILTER);
		baked_light->octree_tex_size[0] = tex_w;
		baked_light->octree_tex_size[1] = tex_h;
	}
	if (!data.light_texture.is_valid() && light_w && light_h) {
		data.light_texture = rasterizer->texture_create();
		rasterizer->texture_allocate(data.light_texture, light_w, light_h, Image::FORMAT_RGBA, TEXTURE_FLAG_FILTER);
		baked_light->light_tex_size[0] = light_w;
		baked_light->light_tex_size[1] = light_h;
	}
	Image img(tex_w, tex_h, 0, Image::FORMAT_RGBA, p_octree);
	rasterizer->texture_set_data(data.octree_texture, img, CUBEMAP_LEFT);
	_dependency_queue_update(p_baked_light, true);
}

DVector<uint8_t> VisualServerRaster::baked_light_get_octree(RID p_baked_light) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND_V(!baked_light, DVector<uint8_t>());
	if (rasterizer->is_texture(baked_light->data.octree_texture))
		return rasterizer->texture_get_data(baked_light->data.octree_texture, CUBEMAP_LEFT).get_data();
	return DVector<uint8_t>();
}

// Has to follow baked_light_set_octree, which allocates the light texture and records its size
// from the header. The data must be exactly width x height x 4 bytes; without a texture, or with
// another length, it is refused.
void VisualServerRaster::baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	// clang-format off
	CHECK_COND(p_light.size()==0);
	// clang-format on
	int tex_w = baked_light->light_tex_size[0];
	int tex_h = baked_light->light_tex_size[1];
	// clang-format off
	CHECK_COND(tex_w==0 && tex_h==0);
	// clang-format on
	CHECK_COND(!baked_light->data.light_texture.is_valid());
	print_line("w: " + itos(tex_w) + " h: " + itos(tex_h) + " lightsize: " + itos(p_light.size()));
	CHECK_COND((uint64_t)tex_w * tex_h * 4 != (uint64_t)p_light.size());
	Image img(tex_w, tex_h, 0, Image::FORMAT_RGBA, p_light);
	rasterizer->texture_set_data(baked_light->data.light_texture, img, CUBEMAP_LEFT);
}

DVector<uint8_t> VisualServerRaster::baked_light_get_light(RID p_baked_light) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND_V(!baked_light, DVector<uint8_t>());
	if (rasterizer->is_texture(baked_light->data.light_texture))
		return rasterizer->texture_get_data(baked_light->data.light_texture, CUBEMAP_LEFT).get_data();
	return DVector<uint8_t>();
}

// Stored as given. Header, root, depth and child indices are examined in _process_sampled_light,
// each time a sampler reads them.
void VisualServerRaster::baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->sampler_octree = p_sampler_octree;
}

DVector<int> VisualServerRaster::baked_light_get_sampler_octree(RID p_baked_light) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND_V(!baked_light, DVector<int>());
	return baked_light->sampler_octree;
}

void VisualServerRaster::baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->data.lightmap_multiplier = p_multiplier;
}

float VisualServerRaster::baked_light_get_lightmap_multiplier(RID p_baked_light) {
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND_V(!baked_light, 0);
	return baked_light->data.lightmap_multiplier;
}

void VisualServerRaster::baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->data.lightmaps.insert(p_id, p_texture);
}

void VisualServerRaster::baked_light_clear_lightmaps(RID p_baked_light) {
	changes++;
	BakedLight *baked_light = baked_light_owner.get(p_baked_light);
	CHECK_COND(!baked_light);
	baked_light->data.lightmaps.clear();
}

// Precomputes the direction each texel of the sampled light texture looks in. The first res x res
// entries are one hemisphere, the second block the opposite one with Y and Z negated;
// _process_sampled_light uses the same indexing for its colours. A resolution of 0 or less leaves
// the table empty.
void VisualServerRaster::_update_baked_light_sampler_dp_cache(BakedLightSampler *p_sampler) {
	int res = p_sampler->resolution;
	if (res <= 0) {
		p_sampler->dp_cache.resize(0);
		return;
	}
	p_sampler->dp_cache.resize(res * res * 2);
	Vector3 *dp_normals = &p_sampler->dp_cache[0];
	float inv_res = 1.0f / res;
	for (int p = 0; p < 2; p++) {
		float sign = p == 0 ? 1 : -1;
		int ofs = res * res * p;
		for (int i = 0; i < res; i++) {
			for (int j = 0; j < res; j++) {
				Vector2 v(j * 2.0 * inv_res - 1.0, i * 2.0 * inv_res - 1.0);
				float l = v.length();
				// Texels in the corners lie outside the unit circle and are pulled onto its rim.
				// For a resolution of 4 the first texel is at (-1, -1), becomes (-0.707, -0.707),
				// and gets a Z of 0; a texel at the centre looks straight along Z.
				if (l > 1.0) {
					v /= l;
					l = 1.0;
				}
				v *= (2 * l) / (l * l + 1);
				float dot = v.dot(v);
				// Rounding can bring the squared length slightly above 1 on the rim, where the
				// root would be NaN, so Z is 0 there.
				Vector3 n(v.x, v.y, dot < 1.0 ? Math::sqrt(1.0 - dot) : 0);
				n.y *= sign;
				n.z *= sign;
				dp_normals[i * res + j + ofs] = n;
			}
		}
	}
}

RID VisualServerRaster::baked_light_sampler_create() {
	BakedLightSampler *blsamp = memnew(BakedLightSampler);
	CHECK_COND_V(!blsamp, RID());
	RID rid = baked_light_sampler_owner.make_rid(blsamp);
	_update_baked_light_sampler_dp_cache(blsamp);
	return rid;
}

// The radius sets the size of the sampler's box, so its instances are queued with their boxes to
// find the baked lights now in reach.
void VisualServerRaster::baked_light_sampler_set_param(RID p_sampler, BakedLightSamplerParam p_param, float p_value) {
	changes++;
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_sampler);
	CHECK_COND(!blsamp);
	CHECK_INDEX(p_param, BAKED_LIGHT_SAMPLER_MAX);
	blsamp->params[p_param] = p_value;
	_dependency_queue_update(p_sampler, true);
}

float VisualServerRaster::baked_light_sampler_get_param(RID p_sampler, BakedLightSamplerParam p_param) {
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_sampler);
	CHECK_COND_V(!blsamp, 0);
	CHECK_INDEX_V(p_param, BAKED_LIGHT_SAMPLER_MAX, 0);
	return blsamp->params[p_param];
}

void VisualServerRaster::baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) {
	changes++;
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_sampler);
	CHECK_COND(!blsamp);
	// The texture is 2 x resolution squared texels, allocated every frame the
	// sampler is processed; a huge value is refused, not allocated.
	CHECK_COND(p_resolution > 512);
	blsamp->resolution = p_resolution;
	// The table has to match the resolution at all times: _process_sampled_light reads resolution
	// squared x 2 entries from it without looking at its size.
	_update_baked_light_sampler_dp_cache(blsamp);
}

int VisualServerRaster::baked_light_sampler_get_resolution(RID p_sampler) {
	BakedLightSampler *blsamp = baked_light_sampler_owner.get(p_sampler);
	CHECK_COND_V(!blsamp, 0);
	return blsamp->resolution;
}

// Ties geometry to a baked light instance. The old tie is undone first, so a null or refused
// handle leaves none. The draw data gets pointers to the baked light's data and to the instance's
// matrix, not copies, so changes there show up in the next draw; instance_set_base on the baked
// light instance clears them before they would dangle.
void VisualServerRaster::instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	if (instance->baked_light_instance) {
		instance->baked_light_instance->baked_light_info->owned_instances.erase(instance->baked_light_element);
		instance->baked_light_instance = nullptr;
		instance->baked_light_element = nullptr;
		instance->data.baked_light = nullptr;
		instance->data.baked_light_octree_xform = nullptr;
	}
	if (!p_baked_light_instance.is_valid())
		return;
	Instance *bl_instance = instance_owner.get(p_baked_light_instance);
	CHECK_COND(!bl_instance);
	// clang-format off
	CHECK_COND(bl_instance->base_type!=INSTANCE_BAKED_LIGHT);
	// clang-format on
	instance->baked_light_instance = bl_instance;
	instance->baked_light_element = bl_instance->baked_light_info->owned_instances.push_back(instance);
	instance->data.baked_light = &bl_instance->baked_light_info->baked_light->data;
	instance->data.baked_light_octree_xform = &bl_instance->baked_light_info->affine_inverse;
}

RID VisualServerRaster::instance_geometry_get_baked_light(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->baked_light_instance ? instance->baked_light_instance->self : RID();
}

// The old sampler's texture is dropped from the draw data at once. The new one appears when
// _process_sampled_light next runs for the sampler, which _render_camera arranges if this
// instance, or another one sharing it, is visible.
void VisualServerRaster::instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	if (instance->sampler_instance) {
		instance->sampler_instance->sampler_info->owned_instances.erase(instance);
		instance->sampler_instance = nullptr;
		instance->data.sampled_light = RID();
	}
	if (!p_sampler_instance.is_valid())
		return;
	Instance *sampler_instance = instance_owner.get(p_sampler_instance);
	CHECK_COND(!sampler_instance);
	// clang-format off
	CHECK_COND(sampler_instance->base_type!=INSTANCE_BAKED_LIGHT_SAMPLER);
	// clang-format on
	instance->sampler_instance = sampler_instance;
	sampler_instance->sampler_info->owned_instances.insert(instance);
}

RID VisualServerRaster::instance_geometry_get_baked_light_sampler(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, RID());
	return instance->sampler_instance ? instance->sampler_instance->self : RID();
}

void VisualServerRaster::instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) {
	changes++;
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND(!instance);
	instance->data.baked_lightmap_id = p_index;
}

int VisualServerRaster::instance_geometry_get_baked_light_texture_index(RID p_instance) {
	Instance *instance = instance_owner.get(p_instance);
	CHECK_COND_V(!instance, 0);
	return instance->data.baked_lightmap_id;
}

static float _srgb_to_linear(float p_c) {
	// The sRGB curve with its linear foot: 0.5 becomes about 0.214, and values below 0.04045 are
	// just divided by 12.92.
	return p_c < 0.04045 ? p_c * (1.0 / 12.92) : Math::pow((p_c + 0.055) * (1.0 / 1.055), 2.4);
}

// Builds a small two-hemisphere light texture for one sampler and gives it to the geometry that
// uses it. For each baked light in reach it walks the sampler octree with a stack of its own,
// takes cells that are leaves or small enough as light sources, and spreads their colour over the
// texels facing them.
void VisualServerRaster::_process_sampled_light(const Transform &p_camera, Instance *p_sampler, bool p_linear) {
	Instance::BakedLightSamplerInfo *info = p_sampler->sampler_info;
	BakedLightSampler *sampler = info->sampler;
	int res = sampler->resolution;
	if (res <= 0)
		return;
	int count = res * res * 2;

	// The texture is kept between frames and made anew only when the sampler's resolution changed.
	// The two hemispheres lie one below the other, hence the doubled height.
	if (!info->sampled_light.is_valid() || info->resolution != res) {
		if (info->sampled_light.is_valid())
			rasterizer->free(info->sampled_light);
		info->resolution = res;
		info->sampled_light = rasterizer->sampled_light_dp_create(res, res * 2);
	}

	Vector<Color> colors;
	colors.resize(count);
	Color *colorsw = &colors[0];
	for (int i = 0; i < count; i++)
		colorsw[i] = Color(0, 0, 0, 0);
	Vector<Vector3> directions;
	directions.resize(count);
	Vector3 *dirs = &directions[0];
	const Vector3 *dp_cache = sampler->dp_cache.ptr();
	bool visited = false;

	for (InstanceSet::Element *E = info->baked_lights.front(); E; E = E->next()) {
		Instance *bl = E->get();
		BakedLight *baked_light = bl->baked_light_info->baked_light;
		int octree_size = baked_light->sampler_octree.size();
		if (octree_size == 0)
			continue;
		// The sampler octree is outside data: a header that does not fit,
		// a root outside the array or an absurd depth is refused whole.
		CHECK_CONTINUE(octree_size < SAMPLER_OCTREE_HEADER_SIZE);
		DVector<int>::Read rd = baked_light->sampler_octree.read();
		const int *octree = rd.ptr();

		const Matrix3 &rot = bl->baked_light_info->affine_inverse.basis;
		for (int i = 0; i < count; i++)
			dirs[i] = rot.xform(dp_cache[i]).normalized();

		// The largest axis scale widens the radius, so the region covers the sampler's reach in
		// all directions. It is then brought into the baked light's space as a box, since the
		// octree cells are defined there.
		Vector3 scale = p_sampler->data.transform.basis.get_scale();
		float rad = sampler->params[BAKED_LIGHT_SAMPLER_RADIUS] * MAX(scale.x, MAX(scale.y, scale.z));
		AABB region(p_sampler->data.transform.origin - Vector3(rad, rad, rad), Vector3(rad, rad, rad) * 2.0);
		AABB local = bl->data.transform.affine_inverse().xform(region);
		Vector3 center = local.pos + local.size * 0.5;

		int root = octree[SAMPLER_OCTREE_ROOT];
		int depth = octree[SAMPLER_OCTREE_DEPTH];
		uint32_t flags = octree[SAMPLER_OCTREE_FLAGS];
		// A node takes at least two elements, so the last possible index is the size less 2: in an
		// array of 20 it is 18.
		CHECK_CONTINUE(root < SAMPLER_OCTREE_HEADER_SIZE || root > octree_size - 2);
		CHECK_CONTINUE(depth < 0 || depth > SAMPLER_OCTREE_MAX_DEPTH);
		AABB bounds;
		for (int i = 0; i < 3; i++) {
			uint32_t u = octree[SAMPLER_OCTREE_AABB + i];
			memcpy(&bounds.pos[i], &u, 4);
			u = octree[SAMPLER_OCTREE_AABB + 3 + i];
			memcpy(&bounds.size[i], &u, 4);
		}

		// Cells narrower than this are not opened further. With a region 4 wide and a ratio of
		// 0.25, cells under 1 are used as they are, so a smaller ratio means finer light and a
		// longer walk.
		int axis = local.get_longest_axis_index();
		float threshold = local.size[axis] * sampler->params[BAKED_LIGHT_SAMPLER_DETAIL_RATIO];

		int stack_node[SAMPLER_OCTREE_MAX_DEPTH + 1];
		int stack_octant[SAMPLER_OCTREE_MAX_DEPTH + 1];
		int stack_passed[SAMPLER_OCTREE_MAX_DEPTH + 1];
		AABB stack_box[SAMPLER_OCTREE_MAX_DEPTH + 1];
		int stack_pos = 0;
		stack_node[0] = root;
		stack_octant[0] = 0;
		stack_passed[0] = 0;
		stack_box[0] = bounds;
		bool abort = false;

		while (stack_pos >= 0 && !abort) {
			int node = stack_node[stack_pos];
			const AABB &cell = stack_box[stack_pos];
			// The first element of a node holds the child mask in its upper 16 bits and red in the
			// lower ones. The second holds green above and blue below, each in steps of 1/256, so
			// 128 is 0.5. Child indices follow from the third element on.
			uint32_t mask = ((uint32_t)octree[node]) >> 16;
			if (mask == 0 || cell.size[axis] < threshold) {
				Color col((octree[node] & 0xFFFF) / 256.0, ((int32_t)octree[node + 1] >> 16) / 256.0, (octree[node + 1] & 0xFFFF) / 256.0);
				if (!(flags & 1) && p_linear) {
					col.r = _srgb_to_linear(col.r);
					col.g = _srgb_to_linear(col.g);
					col.b = _srgb_to_linear(col.b);
				}
				Vector3 m = cell.pos + cell.size * 0.5;
				Vector3 dir = (m - center).normalized();
				float d = 0;
				// A cell that contains the centre counts as distance 0. Otherwise the corner
				// nearest to the centre is taken and measured along the direction to the cell.
				if (!cell.has_point(center)) {
					Vector3 half = cell.size * 0.5;
					Vector3 p(dir.x > 0 ? m.x - half.x : m.x + half.x, dir.y > 0 ? m.y - half.y : m.y + half.y, dir.z > 0 ? m.z - half.z : m.z + half.z);
					d = Math::abs(dir.dot(p - center));
				}
				// Full strength at distance 0, falling to nothing at the radius. With strength 1,
				// radius 4, distance 1 and attenuation 2 the weight is 0.75 squared, 0.5625. The
				// MIN keeps the base of the power from going negative, and a radius of 0 gives no
				// weight instead of a division by zero.
				float w = rad > 0 ? sampler->params[BAKED_LIGHT_SAMPLER_STRENGTH] * Math::pow((double)(1.0 - MIN(d, rad) / rad), (double)sampler->params[BAKED_LIGHT_SAMPLER_ATTENUATION]) : 0;
				visited = true;
				if (w > 0) {
					for (int i = 0; i < count; i++) {
						// Texels facing away get nothing. The brightest contribution is kept
						// instead of a sum, so the result does not depend on the order of cells or
						// baked lights, and many small cells do not add up to more than one.
						float f = MAX(0.0f, dirs[i].dot(dir));
						Color &c = colorsw[i];
						c.r = MAX(c.r, col.r * w * f);
						c.g = MAX(c.g, col.g * w * f);
						c.b = MAX(c.b, col.b * w * f);
					}
				}
				stack_pos--;
				continue;
			}
			if (stack_octant[stack_pos] >= 8) {
				stack_pos--;
				continue;
			}
			int i = stack_octant[stack_pos]++;
			if (!(mask & (1 << i)))
				continue;
			// Indices are stored only for children that exist, so the slot depends on how many
			// came before, not on the octant. With mask 5, octants 0 and 2, octant 2 is found at
			// node + 3. The count therefore goes up even if the child is skipped below for lying
			// out of reach.
			int child_slot = node + 2 + stack_passed[stack_pos]++;
			CHECK_BREAK(child_slot >= octree_size);
			int child = octree[child_slot];
			AABB child_box = cell;
			child_box.size *= 0.5;
			if (i & 1)
				child_box.pos.x += child_box.size.x;
			if (i & 2)
				child_box.pos.y += child_box.size.y;
			if (i & 4)
				child_box.pos.z += child_box.size.z;
			if (!child_box.intersects(local))
				continue;
			// If the region fits wholly into this child, its siblings have nothing to add; setting
			// the octant to 8 ends the parent once the child is done.
			if (child_box.encloses(local))
				stack_octant[stack_pos] = 8;
			// clang-format off
			CHECK_COND(stack_pos>=depth);
			// clang-format on
			// A child index must name a node inside the array, after the
			// header.
			if (child < SAMPLER_OCTREE_HEADER_SIZE || child > octree_size - 2) {
				PRINT_ERROR("Sampler octree child index out of range.");
				abort = true;
				break;
			}
			// The walk gets here only while stack_pos is below the header's depth, which is at
			// most 32, so the new position fits the 33 entries. The same limit stops a child index
			// that points back to one of its ancestors.
			stack_pos++;
			stack_node[stack_pos] = child;
			stack_octant[stack_pos] = 0;
			stack_passed[stack_pos] = 0;
			stack_box[stack_pos] = child_box;
		}
		if (abort)
			return;
	}

	// No cell was reached, so the geometry is drawn without sampled light instead of keeping what
	// an earlier frame left.
	if (!visited) {
		for (InstanceSet::Element *E = info->owned_instances.front(); E; E = E->next())
			E->get()->data.sampled_light = RID();
		return;
	}

	for (int k = 0; k < res; k++) {
		// Averages pairs of texels on the outer edges of the two hemispheres, where both look in
		// nearly the same direction, so no seam shows between them. As the second half has Y
		// negated, row k of one meets row res - 1 - k of the other in the same column: for a
		// resolution of 4, row 0 meets row 3.
		auto blend = [&](int h0, int r0, int c0, int h1, int r1, int c1) {
			Color &a = colorsw[h0 * res * res + r0 * res + c0];
			Color &b = colorsw[h1 * res * res + r1 * res + c1];
			Color m((a.r + b.r) * 0.5, (a.g + b.g) * 0.5, (a.b + b.b) * 0.5, 1.0);
			a = m;
			b = m;
		};
		blend(0, 0, k, 1, res - 1, k);
		blend(1, 0, k, 0, res - 1, k);
		blend(0, k, 0, 1, res - 1 - k, 0);
		blend(0, k, res - 1, 1, res - 1 - k, res - 1);
	}

	rasterizer->sampled_light_dp_update(info->sampled_light, colorsw, 1.0);
	// Handed out after the upload and before _render_camera draws the instances, since drawing
	// passes their data to the rasterizer.
	for (InstanceSet::Element *E = info->owned_instances.front(); E; E = E->next())
		E->get()->data.sampled_light = info->sampled_light;
}
