/*
 * Carries out physics calls that name their objects by RID: it looks the handle up in the table
 * for its kind, checks the arguments and passes the call to the shape, body, area, space or joint
 * behind it. Created objects are entered in a table and told their own handle, and _free_now cuts
 * their links before deleting them. step advances the active spaces once init has made the
 * stepper; flush_queries then runs the spaces' callbacks, and while it does, free queues known
 * handles instead of deleting the objects. Both walk the shared set of active spaces, so a space
 * must leave that set before it is deleted.
 */
#include "servers/physics/physics_server_sw.h"

#include "core/globals.h"
#include "servers/physics/broad_phase_loose_grid.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"

#include <cmath>

// Set by the constructor and cleared by the destructor only if it still points to that same
// server, so destroying an older server does not unset a newer one.
PhysicsServerSW *PhysicsServerSW::singletonsw = nullptr;

// Lookups of the kind each operation expects; the failed condition names
// the variable, as every operation reports for a handle it does not find.
#define OV_BODY3(m_rid) BodySW *body = _find(body_owner, m_rid)
// Each of these macros declares a local variable, so a function can use one of a kind per scope,
// and the null check has to follow before the variable is used.
#define OV_AREA3(m_rid) AreaSW *area = _find(area_owner, m_rid)
#define OV_SPACE3(m_rid) SpaceSW *space = _find(space_owner, m_rid)
#define OV_SHAPE3(m_rid) ShapeSW *shape = _find(shape_owner, m_rid)
#define OV_JOINT3(m_rid) JointSW *joint = _find(joint_owner, m_rid)

// A joint's frame: finite, and with axes that span space. The joints take
// their rows from the frame's axes; a flat frame (an axis of zero) left a
// slider pushing along a row its other rows could not hold, and the
// velocities grew past the float range in a few steps.
static inline bool _ps3d_joint_frame(const Transform &p_t) {
	// Only a zero determinant is refused. Scaled and mirrored frames pass, so the joints cannot
	// take unit axes for granted from this test.
	return _sw3d_finite(p_t) && p_t.basis.determinant() != 0;
}

// p_userdata must be a ContactPairBuffer whose points array holds two vectors for each unit of
// capacity: pair i lies at 2 * i and 2 * i + 1.
void PhysicsServerSW::_shape_col_cbk(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	ContactPairBuffer *cbk = static_cast<ContactPairBuffer *>(p_userdata);
	if (cbk->capacity <= 0)
		return;
	if (cbk->count < cbk->capacity) {
		cbk->points[cbk->count * 2 + 0] = p_point_A;
		cbk->points[cbk->count * 2 + 1] = p_point_B;
		cbk->count++;
		return;
	}
	// Full: keep the pairs farthest apart (the deepest contacts).
	float min_depth = 1e20f;
	int min_depth_idx = 0;
	// Finds the shallowest stored pair. With squared distances 4, 1 and 9 stored, a new pair of 2
	// replaces the 1, while a new pair of 0.5 is dropped. Squares keep the same order as
	// distances, so no root is needed.
	for (int i = 0; i < cbk->count; i++) {
		float d = cbk->points[i * 2 + 0].distance_squared_to(cbk->points[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_depth_idx = i;
		}
	}
	float d = p_point_A.distance_squared_to(p_point_B);
	if (d < min_depth)
		return;
	cbk->points[min_depth_idx * 2 + 0] = p_point_A;
	cbk->points[min_depth_idx * 2 + 1] = p_point_B;
}

// Shapes

RID PhysicsServerSW::shape_create(ShapeType p_shape) {
	ShapeSW *shape = nullptr;
	switch (p_shape) {
		case SHAPE_PLANE:
			shape = memnew(PlaneShapeSW);
			break;
		case SHAPE_RAY:
			shape = memnew(RayShapeSW);
			break;
		case SHAPE_SPHERE:
			shape = memnew(SphereShapeSW);
			break;
		case SHAPE_BOX:
			shape = memnew(BoxShapeSW);
			break;
		case SHAPE_CAPSULE:
			shape = memnew(CapsuleShapeSW);
			break;
		case SHAPE_CONVEX_POLYGON:
			shape = memnew(ConvexPolygonShapeSW);
			break;
		case SHAPE_CONCAVE_POLYGON:
			shape = memnew(ConcavePolygonShapeSW);
			break;
		case SHAPE_HEIGHTMAP:
			shape = memnew(HeightMapShapeSW);
			break;
		default: {
			// Leaves before a handle is made, so an unsupported type puts nothing in the table.
			FAIL_NOW_V(RID());
		}
	}
	// The handle exists only once the shape is in the table, so the shape is told about it
	// afterwards. Until it is configured with data, shape_get_data and the set_shape calls refuse
	// it.
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);
	return id;
}

void PhysicsServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	shape->set_data(p_data);
}

void PhysicsServerSW::shape_set_custom_solver_bias(RID p_shape, float p_bias) {
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	// Refused before it is stored, so the shape keeps its earlier bias.
	CHECK_COND(!std::isfinite(p_bias));
	shape->set_custom_bias(p_bias);
}

PhysicsServer::ShapeType PhysicsServerSW::shape_get_type(RID p_shape) const {
	OV_SHAPE3(p_shape);
	// SHAPE_CUSTOM is a type shape_create does not build, so here it marks a handle that was not
	// found.
	CHECK_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

Variant PhysicsServerSW::shape_get_data(RID p_shape) const {
	OV_SHAPE3(p_shape);
	CHECK_COND_V(!shape, Variant());
	// A shape without data is reported and gives an empty Variant, the same result as an unknown
	// handle.
	CHECK_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

float PhysicsServerSW::shape_get_custom_solver_bias(RID p_shape) const {
	OV_SHAPE3(p_shape);
	CHECK_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

// Spaces

RID PhysicsServerSW::space_create() {
	// A new space gets two helpers of its own, a default area and a static body, both freed with
	// it in _free_now. It is not put among the active spaces, so step passes it over until
	// space_set_active is called.
	SpaceSW *space = memnew(SpaceSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	space->set_server(this);
	// Made through the ordinary call, so the default area has a handle of its own and is deleted
	// like any other area.
	RID area_id = area_create();
	AreaSW *area = _find(area_owner, area_id);
	CHECK_COND_V(!area, RID());
	space->set_default_area(area);
	area->set_space(space);
	area->set_priority(-1);
	// Created rigid and made static afterwards, because body_create gives a body that starts
	// static no room for constraints. This body needs the room: joints created without a second
	// body are tied to it.
	RID sgb = body_create(BODY_MODE_RIGID, false);
	body_set_space(sgb, id);
	body_set_mode(sgb, BODY_MODE_STATIC);
	space->set_static_global_body(sgb);
	return id;
}

// The active spaces form a set of handles, so activating a space twice still steps it once, and
// deactivating an inactive one changes nothing.
void PhysicsServerSW::space_set_active(RID p_space, bool p_active) {
	OV_SPACE3(p_space);
	CHECK_COND(!space);
	if (p_active)
		active_spaces.insert(p_space);
	else
		active_spaces.erase(p_space);
}

bool PhysicsServerSW::space_is_active(RID p_space) const {
	OV_SPACE3(p_space);
	CHECK_COND_V(!space, false);
	return active_spaces.has(p_space);
}

void PhysicsServerSW::space_set_param(RID p_space, SpaceParameter p_param, float p_value) {
	OV_SPACE3(p_space);
	CHECK_COND(!space);
	space->set_param(p_param, p_value);
}

float PhysicsServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	OV_SPACE3(p_space);
	CHECK_COND_V(!space, 0);
	return space->get_param(p_param);
}

PhysicsDirectSpaceState *PhysicsServerSW::space_get_direct_state(RID p_space) {
	OV_SPACE3(p_space);
	CHECK_COND_V(!space, __null);
	// Callers must be ready for null: the state is given out only while is_space_state_available
	// allows it, and otherwise an error is printed.
	if (!is_space_state_available(space)) {
		PRINT_ERROR(SPACE_STATE_UNAVAILABLE);
		return nullptr;
	}
	return space->get_direct_state();
}

void PhysicsServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	OV_SPACE3(p_space);
	CHECK_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector3> PhysicsServerSW::space_get_contacts(RID p_space) const {
	OV_SPACE3(p_space);
	CHECK_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

int PhysicsServerSW::space_get_contact_count(RID p_space) const {
	OV_SPACE3(p_space);
	CHECK_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

// Areas

AreaSW *PhysicsServerSW::_area_or_default(RID p_rid) const {
	// A space's handle stands for its default area, so a space's general settings go through the
	// same area calls. The space table is tried first. Only the parameter and instance ID calls
	// come through here; the other area calls accept an area's handle alone.
	SpaceSW *space = _lookup(space_owner, p_rid);
	if (space)
		return space->get_default_area();
	return _find(area_owner, p_rid);
}

RID PhysicsServerSW::area_create() {
	AreaSW *area = memnew(AreaSW);
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

void PhysicsServerSW::area_set_space(RID p_area, RID p_space) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	SpaceSW *space = nullptr;
	// An empty handle is a valid request that takes the area out of its space. A handle that is
	// not empty but names no space is refused, and the area stays where it was.
	if (p_space.is_valid()) {
		space = _find(space_owner, p_space);
		CHECK_COND(!space);
	}
	// Setting the same space again stops here, so the area is not taken out and put back in.
	if (area->get_space() == space)
		return;
	area->set_space(space);
}

RID PhysicsServerSW::area_get_space(RID p_area) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, RID());
	SpaceSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	// Compared as integers, so a number outside the enum is refused before the area stores it.
	CHECK_COND(int(p_mode) < AREA_SPACE_OVERRIDE_DISABLED || int(p_mode) > AREA_SPACE_OVERRIDE_REPLACE);
	area->set_space_override_mode(p_mode);
}

PhysicsServer::AreaSpaceOverrideMode PhysicsServerSW::area_get_space_override_mode(RID p_area) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

void PhysicsServerSW::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	area->add_shape(shape, p_transform);
}

void PhysicsServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	// A replacement shape must already have its data, while area_add_shape also accepts one that
	// is still unconfigured.
	CHECK_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::area_get_shape_count(RID p_area) const {
	OV_AREA3(p_area);
	// -1 sets an unknown handle apart from an area that has no shapes, which gives 0.
	CHECK_COND_V(!area, -1);
	return area->get_shape_count();
}

RID PhysicsServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, RID());
	// The index is checked against the present count before the area is asked, so a negative or
	// too large one gives the empty handle.
	CHECK_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	ShapeSW *shape = area->get_shape(p_shape_idx);
	CHECK_COND_V(!shape, RID());
	return shape->get_self();
}

Transform PhysicsServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, Transform());
	CHECK_INDEX_V(p_shape_idx, area->get_shape_count(), Transform());
	return area->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->remove_shape(p_shape_idx);
}

void PhysicsServerSW::area_clear_shapes(RID p_area) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->clear_shapes();
}

void PhysicsServerSW::area_attach_object_instance_ID(RID p_area, uint32_t p_ID) {
	// p_area may also be a space's handle, in which case the parameter or ID belongs to its
	// default area.
	AreaSW *area = _area_or_default(p_area);
	CHECK_COND(!area);
	area->set_instance_id(p_ID);
}

uint32_t PhysicsServerSW::area_get_object_instance_ID(RID p_area) const {
	AreaSW *area = _area_or_default(p_area);
	CHECK_COND_V(!area, 0);
	return area->get_instance_id();
}

void PhysicsServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	AreaSW *area = _area_or_default(p_area);
	CHECK_COND(!area);
	area->set_param(p_param, p_value);
}

void PhysicsServerSW::area_set_transform(RID p_area, const Transform &p_transform) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->set_transform(p_transform);
}

Variant PhysicsServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	AreaSW *area = _area_or_default(p_area);
	CHECK_COND_V(!area, Variant());
	return area->get_param(p_param);
}

Transform PhysicsServerSW::area_get_transform(RID p_area) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, Transform());
	return area->get_transform();
}

void PhysicsServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->set_monitorable(p_monitorable);
}

void PhysicsServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	// The receiver is passed on as its instance ID, not as a pointer, so the area is not left
	// holding a dangling pointer when the object goes away. A null receiver becomes ID 0.
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void PhysicsServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void PhysicsServerSW::area_set_ray_pickable(RID p_area, bool p_enable) {
	OV_AREA3(p_area);
	CHECK_COND(!area);
	area->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::area_is_ray_pickable(RID p_area) const {
	OV_AREA3(p_area);
	CHECK_COND_V(!area, false);
	return area->is_ray_pickable();
}

// Bodies

RID PhysicsServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) {
	// Checked before anything is allocated, so a refused mode leaves nothing to clean up.
	CHECK_COND_V(int(p_mode) < BODY_MODE_STATIC || int(p_mode) > BODY_MODE_CHARACTER, RID());
	// A static body (most of a level's) makes no room for constraints.
	BodySW *body = p_mode == BODY_MODE_STATIC ? memnew(BodySW) : memnew(MovingBodySW);
	// A rigid body keeps the mode it was constructed with; set_mode is called for the other modes
	// only.
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	// The handle is made last, so the body already has its mode and sleep state when it enters the
	// table.
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

void PhysicsServerSW::body_set_space(RID p_body, RID p_space) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	SpaceSW *space = nullptr;
	// As for areas, an empty handle removes the body from its space, and an unknown one is refused
	// without moving it.
	if (p_space.is_valid()) {
		space = _find(space_owner, p_space);
		CHECK_COND(!space);
	}
	if (body->get_space() == space)
		return;
	body->set_space(space);
}

RID PhysicsServerSW::body_get_space(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, RID());
	SpaceSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	CHECK_COND(int(p_mode) < BODY_MODE_STATIC || int(p_mode) > BODY_MODE_CHARACTER);
	// Only the mode changes. The object keeps the class body_create chose for it, which is why
	// space_create makes its static body rigid first.
	body->set_mode(p_mode);
}

PhysicsServer::BodyMode PhysicsServerSW::body_get_mode(RID p_body, BodyMode) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void PhysicsServerSW::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	body->add_shape(shape, p_transform);
}

void PhysicsServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	OV_SHAPE3(p_shape);
	CHECK_COND(!shape);
	// As with areas, a shape can replace another only once it has its data.
	CHECK_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::body_get_shape_count(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, -1);
	return body->get_shape_count();
}

RID PhysicsServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, RID());
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	ShapeSW *shape = body->get_shape(p_shape_idx);
	CHECK_COND_V(!shape, RID());
	return shape->get_self();
}

Transform PhysicsServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, Transform());
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), Transform());
	return body->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	// Checked here so that a bad index changes no trigger flag; the getter below makes the same
	// check and answers false.
	CHECK_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

bool PhysicsServerSW::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, false);
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), false);
	return body->is_shape_set_as_trigger(p_shape_idx);
}

void PhysicsServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->remove_shape(p_shape_idx);
}

void PhysicsServerSW::body_clear_shapes(RID p_body) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->clear_shapes();
}

void PhysicsServerSW::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_instance_id(p_ID);
}

uint32_t PhysicsServerSW::body_get_object_instance_ID(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_instance_id();
}

void PhysicsServerSW::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_continuous_collision_detection(p_enable);
}

bool PhysicsServerSW::body_is_continuous_collision_detection_enabled(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, false);
	return body->is_continuous_collision_detection_enabled();
}

void PhysicsServerSW::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_layer_mask(p_mask);
}

uint32_t PhysicsServerSW::body_get_layer_mask(RID p_body, uint32_t) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_layer_mask();
}

void PhysicsServerSW::body_set_user_flags(RID p_body, uint32_t) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
}

uint32_t PhysicsServerSW::body_get_user_flags(RID p_body, uint32_t) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, 0);
	return 0;
}

void PhysicsServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_param(p_param, p_value);
}

float PhysicsServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_param(p_param);
}

void PhysicsServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_value) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_state(p_state, p_value);
}

Variant PhysicsServerSW::body_get_state(RID p_body, BodyState p_state) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, Variant());
	return body->get_state(p_state);
}

void PhysicsServerSW::body_set_applied_force(RID p_body, const Vector3 &p_force) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_applied_force(p_force);
	// Wakes the body so that the new force acts on it even if it had gone to sleep. The torque,
	// impulse and axis velocity calls do the same.
	body->wakeup();
}

Vector3 PhysicsServerSW::body_get_applied_force(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, Vector3());
	return body->get_applied_force();
}

void PhysicsServerSW::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_applied_torque(p_torque);
	body->wakeup();
}

Vector3 PhysicsServerSW::body_get_applied_torque(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, Vector3());
	return body->get_applied_torque();
}

void PhysicsServerSW::body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->apply_external_impulse(p_pos, p_impulse);
	body->wakeup();
}

void PhysicsServerSW::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	// The vector is added to the body's velocity, so one NaN component would spread into its
	// motion.
	CHECK_COND(!_sw3d_finite(p_axis_velocity));
	Vector3 v = body->get_linear_velocity();
	real_t l = p_axis_velocity.length();
	// Replaces the speed along the given direction and keeps the rest. With v = (3, 4, 0) and a
	// request of (0, 10, 0), the 4 along y is removed and 10 put in, giving (3, 10, 0). A zero
	// request has no direction, so the axis is zero and v stays as it was, which also avoids
	// dividing by zero.
	Vector3 axis = l > 0 ? p_axis_velocity / l : Vector3();
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wakeup();
}

void PhysicsServerSW::body_set_axis_lock(RID p_body, BodyAxisLock p_lock) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	CHECK_COND(int(p_lock) < BODY_AXIS_LOCK_DISABLED || int(p_lock) > BODY_AXIS_LOCK_Z);
	body->set_axis_lock(p_lock);
}

PhysicsServer::BodyAxisLock PhysicsServerSW::body_get_axis_lock(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, BODY_AXIS_LOCK_DISABLED);
	return body->get_axis_lock();
}

void PhysicsServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	// The exception is kept as a handle in this body's list alone; p_body_b is not looked up here
	// and its own list is not touched.
	body->add_exception(p_body_b);
	body->wakeup();
}

void PhysicsServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->remove_exception(p_body_b);
	body->wakeup();
}

void PhysicsServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	CHECK_COND(!p_exceptions);
	// Handles are appended, so whatever the caller's list already held stays in front of them.
	for (int i = 0; i < body->get_exceptions().size(); i++)
		p_exceptions->push_back(body->get_exceptions()[i]);
}

void PhysicsServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

int PhysicsServerSW::body_get_max_contacts_reported(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void PhysicsServerSW::body_set_contacts_reported_depth_treshold(RID p_body, float) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
}

float PhysicsServerSW::body_get_contacts_reported_depth_treshold(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, 0);
	return 0;
}

void PhysicsServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_omit_force_integration(p_omit);
}

bool PhysicsServerSW::body_is_omitting_force_integration(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void PhysicsServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	// The receiver goes in as an instance ID, with 0 for none, as with the area callbacks.
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method, p_udata);
}

void PhysicsServerSW::body_set_ray_pickable(RID p_body, bool p_enable) {
	OV_BODY3(p_body);
	CHECK_COND(!body);
	body->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::body_is_ray_pickable(RID p_body) const {
	OV_BODY3(p_body);
	CHECK_COND_V(!body, false);
	return body->is_ray_pickable();
}

// Joints

// The joint creators' common checks; each refusal is reported as the
// creator's own, which returns the empty handle.
bool PhysicsServerSW::_joint_bodies(RID p_body_A, RID p_body_B, BodySW *&r_A, BodySW *&r_B) {
	// Taken outside the lambda, because inside it __FUNCTION__ would name the lambda's own call
	// operator.
	const char *function = __FUNCTION__;
	auto refuse = [function](const char *p_condition) {
		_err_print_error(function, __FILE__, __LINE__, String("Condition ' ") + p_condition + " ' is true. returned: RID()");
		return false;
	};
	BodySW *body_A = _find(body_owner, p_body_A);
	if (!body_A)
		return refuse("!body_A");
	// Without a second body, A is joined to its space's static body, so A must already be in a
	// space. p_body_B is a copy, and overwriting it does not reach the caller.
	if (!p_body_B.is_valid()) {
		if (!body_A->get_space())
			return refuse("!body_A->get_space()");
		p_body_B = body_A->get_space()->get_static_global_body();
	}
	BodySW *body_B = _find(body_owner, p_body_B);
	if (!body_B)
		return refuse("!body_B");
	// Tested after the static body has been filled in, so it also catches that body being joined
	// to itself through an empty second handle.
	if (body_A == body_B)
		return refuse("body_A==body_B");
	// The results are written only when every check has passed; after a refusal the caller's
	// pointers stay null.
	r_A = body_A;
	r_B = body_B;
	return true;
}

RID PhysicsServerSW::_joint_register(JointSW *p_joint) {
	// Takes over the new joint: it either ends up in the table with a handle or is deleted here,
	// so the creators need no cleanup of their own.
	if (!p_joint)
		return RID(); // memnew reported it
	// The joint's constructor has already tried to enter it with its bodies, and this asks whether
	// that worked. A joint that no body holds must not be given a handle.
	if (!p_joint->is_registered()) {
		// Neither body holds it (the list that refused it reported why).
		memdelete(p_joint);
		return RID();
	}
	RID rid = joint_owner.make_rid(p_joint);
	p_joint->set_self(rid);
	return rid;
}

JointSW *PhysicsServerSW::_joint_of(RID p_joint, JointType p_type, const char *p_returned) const {
	// The reports name the kind asked for and, for an operation with a
	// result, end with the caller's neutral value.
	static const char *const refusals[] = { "Condition ' joint->get_type()!=JOINT_PIN ' is true.", "Condition ' joint->get_type()!=JOINT_HINGE ' is true.",
		"Condition ' joint->get_type()!=JOINT_SLIDER ' is true.", "Condition ' joint->get_type()!=JOINT_CONE_TWIST ' is true.", "Condition ' joint->get_type()!=JOINT_6DOF ' is true." };
	OV_JOINT3(p_joint);
	// Also gives null for a joint of another kind, which is what makes the static_cast in the
	// callers valid.
	if (!joint || joint->get_type() != p_type) {
		// The texts are picked by p_type, so their order must follow the values of JointType: pin,
		// hinge, slider, cone twist, 6DOF.
		const String text = String(!joint ? "Condition ' !joint ' is true." : refusals[p_type]);
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, p_returned ? text + " returned: " + p_returned : text);
		return nullptr;
	}
	return joint;
}

PhysicsServer::JointType PhysicsServerSW::joint_get_type(RID p_joint) const {
	OV_JOINT3(p_joint);
	// JOINT_PIN is also what a real pin joint gives, so the value alone does not tell a caller
	// that the handle was unknown.
	CHECK_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

void PhysicsServerSW::joint_set_solver_priority(RID p_joint, int p_priority) {
	OV_JOINT3(p_joint);
	CHECK_COND(!joint);
	joint->set_priority(p_priority);
}

int PhysicsServerSW::joint_get_solver_priority(RID p_joint) const {
	OV_JOINT3(p_joint);
	CHECK_COND_V(!joint, 0);
	return joint->get_priority();
}

RID PhysicsServerSW::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) {
	// A frame, a pivot or an axis that is not finite made every velocity the
	// joint touches NaN (and see _ps3d_joint_frame).
	CHECK_COND_V(!_sw3d_finite(p_local_A) || !_sw3d_finite(p_local_B), RID());
	BodySW *A = nullptr, *B = nullptr;
	// Comes before the joint is built, because the joint's constructor registers it with both
	// bodies and needs them to exist.
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(PinJointSW(A, p_local_A, B, p_local_B)));
}

void PhysicsServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
	// A parameter that is not finite reaches every velocity the joint
	// touches: it is refused and the stored one kept.
	CHECK_COND(!std::isfinite(p_value));
	// Asked for without a return text, so the report ends after the condition. The getters pass
	// the text of the value they fall back on, such as 0 or Vector3().
	JointSW *joint = _joint_of(p_joint, JOINT_PIN);
	if (!joint)
		return; // _joint_of reported it
	static_cast<PinJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	JointSW *joint = _joint_of(p_joint, JOINT_PIN, "0");
	if (!joint)
		return 0; // _joint_of reported it
	return static_cast<PinJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) {
	// The same test as at creation, so a pivot cannot become non-finite later; the old one is kept
	// when the new one is refused.
	CHECK_COND(!_sw3d_finite(p_A));
	JointSW *joint = _joint_of(p_joint, JOINT_PIN);
	if (!joint)
		return; // _joint_of reported it
	static_cast<PinJointSW *>(joint)->set_pos_A(p_A);
}

Vector3 PhysicsServerSW::pin_joint_get_local_A(RID p_joint) const {
	JointSW *joint = _joint_of(p_joint, JOINT_PIN, "Vector3()");
	if (!joint)
		return Vector3(); // _joint_of reported it
	return static_cast<PinJointSW *>(joint)->get_pos_A();
}

void PhysicsServerSW::pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) {
	CHECK_COND(!_sw3d_finite(p_B));
	JointSW *joint = _joint_of(p_joint, JOINT_PIN);
	if (!joint)
		return; // _joint_of reported it
	static_cast<PinJointSW *>(joint)->set_pos_B(p_B);
}

Vector3 PhysicsServerSW::pin_joint_get_local_B(RID p_joint) const {
	JointSW *joint = _joint_of(p_joint, JOINT_PIN, "Vector3()");
	if (!joint)
		return Vector3(); // _joint_of reported it
	return static_cast<PinJointSW *>(joint)->get_pos_B();
}

RID PhysicsServerSW::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) {
	// Both frames are tested before the bodies are looked up, so a bad frame is what gets reported
	// when both are wrong.
	CHECK_COND_V(!_ps3d_joint_frame(p_hinge_A) || !_ps3d_joint_frame(p_hinge_B), RID());
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(HingeJointSW(A, B, p_hinge_A, p_hinge_B)));
}

RID PhysicsServerSW::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
	// A zero axis is refused because it has no direction to turn about. The form with full frames
	// rules out the same case through the determinant.
	CHECK_COND_V(!_sw3d_finite(p_pivot_A) || !_sw3d_finite(p_axis_A) || !_sw3d_finite(p_pivot_B) || !_sw3d_finite(p_axis_B) || p_axis_A == Vector3() || p_axis_B == Vector3(), RID());
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(HingeJointSW(A, B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B)));
}

void PhysicsServerSW::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) {
	CHECK_COND(!std::isfinite(p_value));
	JointSW *joint = _joint_of(p_joint, JOINT_HINGE);
	if (!joint)
		return; // _joint_of reported it
	static_cast<HingeJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
	JointSW *joint = _joint_of(p_joint, JOINT_HINGE, "0");
	if (!joint)
		return 0; // _joint_of reported it
	return static_cast<HingeJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	JointSW *joint = _joint_of(p_joint, JOINT_HINGE);
	if (!joint)
		return; // _joint_of reported it
	static_cast<HingeJointSW *>(joint)->set_flag(p_flag, p_value);
}

bool PhysicsServerSW::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
	JointSW *joint = _joint_of(p_joint, JOINT_HINGE, "false");
	if (!joint)
		return false; // _joint_of reported it
	return static_cast<HingeJointSW *>(joint)->get_flag(p_flag);
}

RID PhysicsServerSW::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	// The slider takes its rows and their directions from these frames, so a flat one would leave
	// a direction unheld.
	CHECK_COND_V(!_ps3d_joint_frame(p_local_frame_A) || !_ps3d_joint_frame(p_local_frame_B), RID());
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(SliderJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) {
	// Limits, softness, restitution and damping all feed the impulse formula, so a single NaN
	// would reach both bodies.
	CHECK_COND(!std::isfinite(p_value));
	JointSW *joint = _joint_of(p_joint, JOINT_SLIDER);
	if (!joint)
		return; // _joint_of reported it
	static_cast<SliderJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
	JointSW *joint = _joint_of(p_joint, JOINT_SLIDER, "0");
	if (!joint)
		return 0; // _joint_of reported it
	return static_cast<SliderJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	CHECK_COND_V(!_ps3d_joint_frame(p_local_frame_A) || !_ps3d_joint_frame(p_local_frame_B), RID());
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(ConeTwistJointSW(A, B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) {
	CHECK_COND(!std::isfinite(p_value));
	JointSW *joint = _joint_of(p_joint, JOINT_CONE_TWIST);
	if (!joint)
		return; // _joint_of reported it
	static_cast<ConeTwistJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
	JointSW *joint = _joint_of(p_joint, JOINT_CONE_TWIST, "0");
	if (!joint)
		return 0; // _joint_of reported it
	return static_cast<ConeTwistJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	// As for the hinge and slider, each frame must be finite and span space; this guards creation
	// only, since no call here replaces a frame later.
	CHECK_COND_V(!_ps3d_joint_frame(p_local_frame_A) || !_ps3d_joint_frame(p_local_frame_B), RID());
	BodySW *A = nullptr, *B = nullptr;
	if (!_joint_bodies(p_body_A, p_body_B, A, B))
		return RID();
	return _joint_register(memnew(Generic6DOFJointSW(A, B, p_local_frame_A, p_local_frame_B, true)));
}

void PhysicsServerSW::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) {
	CHECK_COND(!std::isfinite(p_value));
	JointSW *joint = _joint_of(p_joint, JOINT_6DOF);
	if (!joint)
		return; // _joint_of reported it
	static_cast<Generic6DOFJointSW *>(joint)->set_param(p_axis, p_param, p_value);
}

float PhysicsServerSW::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) {
	JointSW *joint = _joint_of(p_joint, JOINT_6DOF, "0");
	if (!joint)
		return 0; // _joint_of reported it
	return static_cast<Generic6DOFJointSW *>(joint)->get_param(p_axis, p_param);
}

void PhysicsServerSW::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	JointSW *joint = _joint_of(p_joint, JOINT_6DOF);
	if (!joint)
		return; // _joint_of reported it
	static_cast<Generic6DOFJointSW *>(joint)->set_flag(p_axis, p_flag, p_enable);
}

bool PhysicsServerSW::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
	JointSW *joint = _joint_of(p_joint, JOINT_6DOF, "false");
	if (!joint)
		return false; // _joint_of reported it
	return static_cast<Generic6DOFJointSW *>(joint)->get_flag(p_axis, p_flag);
}

// The server

void PhysicsServerSW::free(RID p_rid) {
	// Only handles some table owns are queued; an unknown one goes straight on to _free_now, which
	// reports it at once. A queued object keeps its handle, so later callbacks in the same flush
	// can still use it.
	if (flushing) {
		// A callback is running: the objects being reported stay alive
		// until the flush ends.
		if (shape_owner.owns(p_rid) || body_owner.owns(p_rid) || area_owner.owns(p_rid) || space_owner.owns(p_rid) || joint_owner.owns(p_rid)) {
			pending_frees.push_back(p_rid);
			return;
		}
	}
	_free_now(p_rid);
}

void PhysicsServerSW::_free_now(RID p_rid) {
	// Each branch first cuts the links other objects have to this one, then drops the handle, then
	// deletes the memory. In another order a body, space or shape owner could be left with a
	// pointer to freed memory.
	if (shape_owner.owns(p_rid)) {
		ShapeSW *shape = shape_owner.get(p_rid);
		// Starts from the front each time, because remove_shape changes the very map being walked.
		// The loop ends when no body or area uses the shape any more.
		while (shape->get_owners().size()) {
			ShapeOwnerSW *so = shape->get_owners().front()->key();
			so->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		BodySW *body = body_owner.get(p_rid);
		// Leaving the space comes first: it is what clears away the constraints other than joints,
		// which the loop below relies on.
		body->set_space(nullptr);
		body->clear_shapes();
		while (body->get_constraint_map().size()) {
			// Only joints are left once the body is out of its space.
			const JointSW *joint = dynamic_cast<const JointSW *>(body->get_constraint_map().front()->key());
			RID self = joint ? joint->get_self() : RID();
			// A constraint without a handle could not be freed, and the loop would find it at the
			// front for ever, so the function stops here.
			CHECK_COND(!self.is_valid());
			// Reaches the joint branch, where unregister takes the joint out of its bodies' maps;
			// that is what makes this loop shrink. A body's joints therefore die with it, and
			// their handles stop being valid.
			_free_now(self);
		}
		body_owner.free(p_rid);
		memdelete(body);
	} else if (area_owner.owns(p_rid)) {
		AreaSW *area = area_owner.get(p_rid);
		area->set_space(nullptr);
		area->clear_shapes();
		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		SpaceSW *space = space_owner.get(p_rid);
		// The space's bodies and areas are taken out of it but not deleted; they live on without a
		// space and keep their handles.
		while (space->get_objects().size()) {
			CollisionObjectSW *co = space->get_objects().front()->get();
			co->set_space(nullptr);
		}
		// Needed before the space is deleted, because step fetches the active spaces without
		// checking that they still exist.
		active_spaces.erase(p_rid);
		AreaSW *def = space->get_default_area();
		if (def)
			_free_now(def->get_self());
		RID sgb = space->get_static_global_body();
		// The static body has an ordinary handle and may have been freed through it already, so
		// ownership is tested first. Freeing it also frees the joints that tie bodies to the
		// world.
		if (body_owner.owns(sgb))
			_free_now(sgb);
		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		JointSW *joint = joint_owner.get(p_rid);
		// Takes the joint out of its bodies' maps while they still exist, so that neither keeps a
		// pointer to it.
		joint->unregister();
		joint_owner.free(p_rid);
		memdelete(joint);
	} else {
		PRINT_ERROR("Invalid ID");
	}
}

void PhysicsServerSW::set_active(bool p_active) {
	// While this is false both step and flush_queries return at once, so motion and callbacks stop
	// together.
	active = p_active;
}

void PhysicsServerSW::init() {
	// Shapes built and freed in turn (dense hulls: megabytes of tables
	// each) would otherwise have the C heap give pages back and fault them
	// in again; a server without a renderer sets what the renderer sets.
	Memory::keep_freed_heap();
	// Direct access starts open, since no step is running yet; step closes it and flush_queries
	// opens it again.
	direct_access_open = true;
	step_time = 0.001f;
	iterations = 8;
	// Made only when missing, so a second init keeps the existing objects, and an init after
	// finish makes new ones.
	if (!stepper)
		stepper = memnew(StepSW);
	if (!body_state)
		body_state = memnew(PhysicsDirectBodyStateSW);
}

// The shortest step taken. Over a shorter one a rate the step makes passes
// the float range: a kinematic body's motion across the world (2e7 at
// most) over it, a joint's error of a few metres over it times the bodies'
// masses. They were infinite (1 / 1e-40 s already is) and made NaN of the
// kinematic body and of every body joined to it.
static constexpr float PS3D_SHORTEST_STEP = 1e-30f;

void PhysicsServerSW::step(float p_step) {
	// Before init there is nothing to step with (some tools never init).
	if (!active || !stepper)
		return;
	// A time scale of 0 (or a NaN one) gives a step of 0: every rate
	// would divide by it. A time scale faded towards 0 gives steps too
	// short for the rates over them (see PS3D_SHORTEST_STEP), and they do
	// nothing as well.
	if (!(p_step >= PS3D_SHORTEST_STEP) || !std::isfinite(p_step))
		return;
	// Stays closed after step returns, until flush_queries opens it. A step refused above leaves
	// it as it was.
	direct_access_open = false;
	step_time = p_step;
	body_state->step = p_step;
	// Reset because they are sums over the active spaces of one step: two spaces with 2 and 5
	// islands give 7. A step that was refused leaves the previous numbers in place.
	island_count = 0;
	active_object_count = 0;
	collision_pair_count = 0;
	for (Set<RID>::Element *E = active_spaces.front(); E; E = E->next()) {
		// Fetched without a check: _free_now removes a space from the set before deleting it, so a
		// handle found here still has its space.
		SpaceSW *space = space_owner.get(E->get());
		stepper->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_object_count += space->get_active_objects();
		collision_pair_count += space->get_collision_pairs();
	}
	// Counts the steps that ran; those refused for their length or for an inactive server are left
	// out.
	steps++;
}

void PhysicsServerSW::sync() {
}

void PhysicsServerSW::flush_queries() {
	// The flushing test keeps a callback that calls flush_queries from starting a second pass
	// inside the first.
	if (!active || flushing)
		return;
	direct_access_open = true;
	flushing = true;
	flush_snapshot.clear(); // keeps its capacity: no allocation per step
	// The handles are copied first because a callback may activate or deactivate spaces, which
	// would change the set during the walk. A space activated by a callback waits for the next
	// flush.
	for (Set<RID>::Element *E = active_spaces.front(); E; E = E->next())
		flush_snapshot.push_back(E->get());
	for (size_t i = 0; i < flush_snapshot.size(); i++) {
		// Looked at again just before its turn, so a space that an earlier callback deactivated is
		// skipped.
		SpaceSW *space = _lookup(space_owner, flush_snapshot[i]);
		if (space && active_spaces.has(flush_snapshot[i]))
			space->call_queries();
	}
	// Cleared before the queued frees are carried out, so from here on free deletes at once
	// instead of adding to the queue.
	flushing = false;
	// Frees asked for by the callbacks, in the order asked.
	Vector<RID> frees = pending_frees;
	// The queue is emptied before the copy is worked through, so a handle queued later cannot be
	// lost by this clear or handled twice.
	pending_frees.clear();
	for (int i = 0; i < frees.size(); i++) {
		if (shape_owner.owns(frees[i]) || body_owner.owns(frees[i]) || area_owner.owns(frees[i]) || space_owner.owns(frees[i]) || joint_owner.owns(frees[i]))
			_free_now(frees[i]); // a handle asked twice, or freed with its body, is gone already
	}
}

void PhysicsServerSW::finish() {
	if (stepper)
		memdelete(stepper);
	// Set to null so that step does nothing afterwards and a second finish, such as the one in the
	// destructor, deletes nothing twice.
	stepper = nullptr;
	if (body_state)
		memdelete(body_state);
	body_state = nullptr;
}

int PhysicsServerSW::get_process_info(ProcessInfo p_info) {
	// The numbers come from the last step that ran, and they are 0 for a step with no active
	// space. A value outside these cases gives 0.
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_object_count;
		case INFO_COLLISION_PAIRS:
			return collision_pair_count;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}

bool PhysicsServerSW::check_invariants() const {
	List<RID> spaces;
	// Covers all the spaces in the table, active or not, and stops at the first one that fails its
	// own check.
	space_owner.get_owned_list(&spaces);
	for (List<RID>::Element *E = spaces.front(); E; E = E->next()) {
		if (!space_owner.get(E->get())->check_invariants())
			return false;
	}
	return true;
}

PhysicsServerSW::PhysicsServerSW() {
	singletonsw = this;
	// Selects the loose grid as the broad phase through a static hook, so the choice holds for the
	// whole program and not for this server alone.
	BroadPhaseSW::create_func = BroadPhaseLooseGrid::_create;
}

PhysicsServerSW::~PhysicsServerSW() {
	List<RID> owned;
	// Spaces go first: freeing one takes its bodies and areas out and deletes its default area and
	// static body, so the second pass meets only objects without a space.
	space_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		if (space_owner.owns(E->get()))
			_free_now(E->get());
	}
	// The list is reused for the second pass. Each call below adds to its end, so joints come
	// first and shapes last, when no body or area uses them any more.
	owned.clear();
	joint_owner.get_owned_list(&owned);
	body_owner.get_owned_list(&owned);
	area_owner.get_owned_list(&owned);
	shape_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		// Freeing a body frees its joints, which may be later in the list.
		if (joint_owner.owns(E->get()) || body_owner.owns(E->get()) || area_owner.owns(E->get()) || shape_owner.owns(E->get()))
			_free_now(E->get());
	}
	// Comes after the objects are gone, and does nothing if finish was already called.
	finish();
	if (singletonsw == this)
		singletonsw = nullptr;
}
