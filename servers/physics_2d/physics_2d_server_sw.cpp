/*
 * Carries out 2D physics requests made through RIDs: a handle is looked up in the owner table for
 * its kind and the work is passed to the shape, space, area, body or joint found there, while an
 * unknown handle is reported and answered with a default value. init creates the stepper, step
 * advances the active spaces, and flush_queries then lets those spaces run their callbacks. While
 * callbacks run, free only queues known handles, and the queue is worked off once the last space
 * has been served. Objects hold raw pointers to one another, so _free_now unlinks an object before
 * deleting it. The destructor frees whatever is still owned and then calls finish, which undoes
 * init.
 */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/globals.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include <cfloat>
#include <cmath>

Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

// Lookups that report the failed condition with the variable's name, as
// every operation does for a handle it does not find.
#define OV_BODY(m_rid) Body2DSW *body = _lookup(body_owner, m_rid)
// These macros declare a local variable with a fixed name, so a scope can use each of them once.
// Functions that need two objects of one kind, such as shape_collide or the joint creators, call
// _lookup directly.
#define OV_AREA(m_rid) Area2DSW *area = _lookup(area_owner, m_rid)
#define OV_SPACE(m_rid) Space2DSW *space = _lookup(space_owner, m_rid)
#define OV_SHAPE(m_rid) Shape2DSW *shape = _lookup(shape_owner, m_rid)
#define OV_JOINT(m_rid) Joint2DSW *joint = _lookup(joint_owner, m_rid)

// Receives contact pairs from CollisionSolver2DSW::solve while it runs and stores each pair as two
// neighbouring vectors, A then B. The buffer therefore needs room for 2 * max vectors: with max 4,
// the last pair lands in slots 6 and 7.
void Physics2DServerSW::_shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	ContactCollector *cbk = static_cast<ContactCollector *>(p_userdata);
	// A capacity of zero would count as full below, with no stored pair to compare with or
	// replace.
	if (cbk->max == 0)
		return;
	// A zero valid_dir switches off both the depth and the direction filter.
	if (cbk->valid_dir != Vector2()) {
		// Squared distances are compared, which saves a square root: with valid_depth 3, a pair 4
		// apart gives 16 against 9 and is dropped.
		if (p_point_A.distance_squared_to(p_point_B) > cbk->valid_depth * cbk->valid_depth)
			return;
		// Looks at the direction from B to A. With valid_dir (0, 1), a direction of (0.6, 0.8)
		// gives 0.8 and passes, while (0.8, 0.6) gives 0.6 and is dropped.
		if (cbk->valid_dir.dot((p_point_A - p_point_B).normalized()) < 0.7071f)
			return;
	}
	if (cbk->amount == cbk->max) {
		// Full: keep the deepest contacts.
		float min_depth = 1e20f;
		int min_depth_idx = 0;
		// Finds the shallowest stored pair, the one to give up. On a tie the earliest slot wins,
		// because only a strictly smaller distance moves the index.
		for (int i = 0; i < cbk->amount; i++) {
			float d = cbk->ptr[i * 2 + 0].distance_squared_to(cbk->ptr[i * 2 + 1]);
			if (d < min_depth) {
				min_depth = d;
				min_depth_idx = i;
			}
		}
		float d = p_point_A.distance_squared_to(p_point_B);
		// With stored squared depths 4, 1 and 9, a new pair of 2 takes slot 1, while one of 0.5 is
		// dropped. A pair exactly as deep as the shallowest replaces it. After a replacement the
		// buffer is no longer in order of arrival.
		if (d < min_depth)
			return;
		cbk->ptr[min_depth_idx * 2 + 0] = p_point_A;
		cbk->ptr[min_depth_idx * 2 + 1] = p_point_B;
	} else {
		cbk->ptr[cbk->amount * 2 + 0] = p_point_A;
		cbk->ptr[cbk->amount * 2 + 1] = p_point_B;
		cbk->amount++;
	}
}

// Shapes

RID Physics2DServerSW::shape_create(ShapeType p_shape) {
	Shape2DSW *shape = nullptr;
	switch (p_shape) {
		case SHAPE_LINE:
			shape = memnew(LineShape2DSW);
			break;
		case SHAPE_RAY:
			shape = memnew(RayShape2DSW);
			break;
		case SHAPE_SEGMENT:
			shape = memnew(SegmentShape2DSW);
			break;
		case SHAPE_CIRCLE:
			shape = memnew(CircleShape2DSW);
			break;
		case SHAPE_RECTANGLE:
			shape = memnew(RectangleShape2DSW);
			break;
		case SHAPE_CAPSULE:
			shape = memnew(CapsuleShape2DSW);
			break;
		case SHAPE_CONVEX_POLYGON:
			shape = memnew(ConvexPolygonShape2DSW);
			break;
		case SHAPE_CONCAVE_POLYGON:
			shape = memnew(ConcavePolygonShape2DSW);
			break;
		// A type without a case above, SHAPE_CUSTOM included, is refused before anything is
		// allocated, and the caller gets an empty RID.
		default: {
			FAIL_NOW_V(RID());
		}
	}
	RID id = shape_owner.make_rid(shape);
	// The object learns its own RID because later calls go from pointer back to handle:
	// body_get_shape and area_get_shape answer with get_self.
	shape->set_self(id);
	return id;
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, float p_bias) {
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	shape->set_custom_bias(p_bias);
}

// SHAPE_CUSTOM doubles as the answer for an unknown handle. It cannot be mistaken for a real shape
// made here, since shape_create never makes one of that type.
Physics2DServer::ShapeType Physics2DServerSW::shape_get_type(RID p_shape) const {
	OV_SHAPE(p_shape);
	CHECK_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

Variant Physics2DServerSW::shape_get_data(RID p_shape) const {
	OV_SHAPE(p_shape);
	CHECK_COND_V(!shape, Variant());
	// A shape that has not been given its data has nothing to report, so the answer is an empty
	// Variant.
	CHECK_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

float Physics2DServerSW::shape_get_custom_solver_bias(RID p_shape) const {
	OV_SHAPE(p_shape);
	CHECK_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

// Tests two shapes directly, without any body or space. No margin and no cached separating axis
// are passed to the solver, so one call leaves nothing behind for the next. r_results must hold 2
// * p_result_max vectors.
bool Physics2DServerSW::shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) {
	Shape2DSW *shape_A = _lookup(shape_owner, p_shape_A);
	CHECK_COND_V(!shape_A, false);
	Shape2DSW *shape_B = _lookup(shape_owner, p_shape_B);
	CHECK_COND_V(!shape_B, false);
	// With nowhere to store contacts the solver gets a null callback: it computes no contact
	// points and can stop at the first colliding part of a concave shape.
	if (p_result_max <= 0 || !r_results)
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);
	ContactCollector cbk;
	cbk.max = p_result_max;
	cbk.amount = 0;
	cbk.ptr = r_results;
	bool res = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, _shape_col_cbk, &cbk);
	// The count is in pairs, not vectors, and is capped at p_result_max even when the solver
	// reported more.
	r_result_count = cbk.amount;
	return res;
}

// Spaces

RID Physics2DServerSW::space_create() {
	// Each space gets a default area, made as an ordinary area with its own RID. _area_or_default
	// reaches it through the space's RID, and _free_now frees it together with the space. The new
	// space is not stepped until space_set_active adds it to active_spaces.
	Space2DSW *space = memnew(Space2DSW);
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	space->set_server(this);
	RID area_id = area_create();
	Area2DSW *area = _lookup(area_owner, area_id);
	CHECK_COND_V(!area, RID());
	space->set_default_area(area);
	area->set_space(space);
	area->set_priority(-1);
	return id;
}

// step and flush_queries visit only the spaces in active_spaces. It is a set, so activating a
// space twice has no further effect.
void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	OV_SPACE(p_space);
	CHECK_COND(!space);
	if (p_active)
		active_spaces.insert(p_space);
	else
		active_spaces.erase(p_space);
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
	OV_SPACE(p_space);
	CHECK_COND_V(!space, false);
	return active_spaces.has(p_space);
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, float p_value) {
	OV_SPACE(p_space);
	CHECK_COND(!space);
	space->set_param(p_param, p_value);
}

float Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	OV_SPACE(p_space);
	CHECK_COND_V(!space, 0);
	return space->get_param(p_param);
}

// Callers must be ready for null: it is the answer for an unknown space and also for a known one
// whose state may not be queried at the moment.
Physics2DDirectSpaceState *Physics2DServerSW::space_get_direct_state(RID p_space) {
	OV_SPACE(p_space);
	CHECK_COND_V(!space, nullptr);
	if (!is_space_state_available(space)) {
		PRINT_ERROR(SPACE_STATE_UNAVAILABLE);
		return nullptr;
	}
	return space->get_direct_state();
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	OV_SPACE(p_space);
	CHECK_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector2> Physics2DServerSW::space_get_contacts(RID p_space) const {
	OV_SPACE(p_space);
	CHECK_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

int Physics2DServerSW::space_get_contact_count(RID p_space) const {
	OV_SPACE(p_space);
	CHECK_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

// Areas

Area2DSW *Physics2DServerSW::_area_or_default(RID p_rid) const {
	// Space handles are tried first, so the instance ID and parameter calls accept a space as well
	// as an area, and a space stands for its default area. Calls that use OV_AREA, such as
	// area_set_transform, take only an area's own RID.
	Space2DSW *space = _lookup(space_owner, p_rid);
	if (space)
		return space->get_default_area();
	return _lookup(area_owner, p_rid);
}

RID Physics2DServerSW::area_create() {
	Area2DSW *area = memnew(Area2DSW);
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	Space2DSW *space = nullptr;
	// An empty RID is a valid request that takes the area out of its space. A RID that is set but
	// names no space is refused, and the area stays where it was.
	if (p_space.is_valid()) {
		space = _lookup(space_owner, p_space);
		CHECK_COND(!space);
	}
	area->set_space(space);
}

RID Physics2DServerSW::area_get_space(RID p_area) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, RID());
	Space2DSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_space_override_mode(p_mode);
}

Physics2DServer::AreaSpaceOverrideMode Physics2DServerSW::area_get_space_override_mode(RID p_area) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	area->add_shape(shape, p_transform);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	// A shape without data is not accepted as a replacement, and the slot keeps the shape it had.
	CHECK_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

// -1 tells an unknown area from a known one without shapes, which gives 0.
int Physics2DServerSW::area_get_shape_count(RID p_area) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, -1);
	return area->get_shape_count();
}

RID Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, RID());
	// The index must lie between 0 and the count minus one: with three shapes, 2 is the last one
	// accepted, and -1 or 3 gives an empty RID.
	CHECK_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	Shape2DSW *shape = area->get_shape(p_shape_idx);
	CHECK_COND_V(!shape, RID());
	return shape->get_self();
}

Matrix32 Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, Matrix32());
	CHECK_INDEX_V(p_shape_idx, area->get_shape_count(), Matrix32());
	return area->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->clear_shapes();
}

void Physics2DServerSW::area_attach_object_instance_ID(RID p_area, uint32_t p_ID) {
	Area2DSW *area = _area_or_default(p_area);
	CHECK_COND(!area);
	area->set_instance_id(p_ID);
}

uint32_t Physics2DServerSW::area_get_object_instance_ID(RID p_area) const {
	Area2DSW *area = _area_or_default(p_area);
	CHECK_COND_V(!area, 0);
	return area->get_instance_id();
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	Area2DSW *area = _area_or_default(p_area);
	CHECK_COND(!area);
	area->set_param(p_param, p_value);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Matrix32 &p_transform) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_transform(p_transform);
}

Variant Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	Area2DSW *area = _area_or_default(p_area);
	CHECK_COND_V(!area, Variant());
	return area->get_param(p_param);
}

Matrix32 Physics2DServerSW::area_get_transform(RID p_area) const {
	OV_AREA(p_area);
	CHECK_COND_V(!area, Matrix32());
	return area->get_transform();
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_pickable(p_pickable);
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_collision_mask(p_mask);
}

void Physics2DServerSW::area_set_layer_mask(RID p_area, uint32_t p_mask) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_layer_mask(p_mask);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	// The receiver is passed on as an instance ID, so no pointer to it is held here that could
	// outlive the object. A null receiver becomes ID 0.
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	OV_AREA(p_area);
	CHECK_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method);
}

// Bodies

RID Physics2DServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) {
	// An enum parameter can carry a number outside its enumerators, so the range is tested on the
	// integer value. The test comes before the allocation, leaving nothing to release on refusal.
	CHECK_COND_V(int(p_mode) < BODY_MODE_STATIC || int(p_mode) > BODY_MODE_CHARACTER, RID());
	Body2DSW *body = memnew(Body2DSW);
	// Relies on a new Body2DSW already being rigid: set_mode is called only for the other modes.
	if (p_mode != BODY_MODE_RIGID)
		body->set_mode(p_mode);
	if (p_init_sleeping)
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	Space2DSW *space = nullptr;
	// Same rule as in area_set_space: an empty RID removes the body from its space, an unknown one
	// changes nothing.
	if (p_space.is_valid()) {
		space = _lookup(space_owner, p_space);
		CHECK_COND(!space);
	}
	body->set_space(space);
}

RID Physics2DServerSW::body_get_space(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, RID());
	Space2DSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	// The same range as in body_create. A refused mode leaves the body in the one it had.
	CHECK_COND(int(p_mode) < BODY_MODE_STATIC || int(p_mode) > BODY_MODE_CHARACTER);
	body->set_mode(p_mode);
}

Physics2DServer::BodyMode Physics2DServerSW::body_get_mode(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	body->add_shape(shape, p_transform);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	OV_SHAPE(p_shape);
	CHECK_COND(!shape);
	CHECK_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_shape_metadata(p_shape_idx, p_metadata);
}

int Physics2DServerSW::body_get_shape_count(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, -1);
	return body->get_shape_count();
}

RID Physics2DServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, RID());
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	Shape2DSW *shape = body->get_shape(p_shape_idx);
	CHECK_COND_V(!shape, RID());
	return shape->get_self();
}

// The transform is relative to the body, not to the world; body_collide_shape shows how the two
// are combined.
Matrix32 Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, Matrix32());
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), Matrix32());
	return body->get_shape_transform(p_shape_idx);
}

Variant Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, Variant());
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), Variant());
	return body->get_shape_metadata(p_shape_idx);
}

void Physics2DServerSW::body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	// The trigger flag belongs to one shape slot of this body, so another body using the same
	// shape is not affected.
	CHECK_INDEX(p_shape_idx, body->get_shape_count());
	body->set_shape_as_trigger(p_shape_idx, p_enable);
}

bool Physics2DServerSW::body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, false);
	CHECK_INDEX_V(p_shape_idx, body->get_shape_count(), false);
	return body->is_shape_set_as_trigger(p_shape_idx);
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->clear_shapes();
}

void Physics2DServerSW::body_attach_object_instance_ID(RID p_body, uint32_t p_ID) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_instance_id(p_ID);
}

uint32_t Physics2DServerSW::body_get_object_instance_ID(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_instance_id();
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_continuous_collision_detection_mode(p_mode);
}

Physics2DServer::CCDMode Physics2DServerSW::body_get_continuous_collision_detection_mode(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, CCD_MODE_DISABLED);
	return body->get_continuous_collision_detection_mode();
}

void Physics2DServerSW::body_set_layer_mask(RID p_body, uint32_t p_mask) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_layer_mask(p_mask);
}

uint32_t Physics2DServerSW::body_get_layer_mask(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_layer_mask();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_collision_mask(p_mask);
}

uint32_t Physics2DServerSW::body_get_collision_mask(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_collision_mask();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_param(p_param, p_value);
}

float Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_state(p_state, p_variant);
}

Variant Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, Variant());
	return body->get_state(p_state);
}

// Forces, impulses and velocities that are not finite are refused and the
// body keeps what it had: the step would spread them through every joint
// and contact of the body's island, static bodies included.
void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	CHECK_COND(!_sw2d_finite(p_force));
	body->set_applied_force(p_force);
	// A sleeping body has to be woken, or the step could pass it over and the new force would not
	// show.
	body->wakeup();
}

Vector2 Physics2DServerSW::body_get_applied_force(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, Vector2());
	return body->get_applied_force();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, float p_torque) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	CHECK_COND(!std::isfinite(p_torque));
	body->set_applied_torque(p_torque);
	body->wakeup();
}

float Physics2DServerSW::body_get_applied_torque(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_applied_torque();
}

// An impulse whose change of velocity or turn would take the body past the
// float range (impulses that each fit can sum past it) is refused too.
void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) {
	// p_pos is the lever arm of the impulse. With inverse mass 0.5 and inverse inertia 0.1, an
	// impulse of (10, 0) at (0, 2) adds (5, 0) to the velocity and 0.1 * (0 * 0 - 2 * 10) = -2 to
	// the angular velocity. A body with zero inverse mass and inertia keeps both.
	OV_BODY(p_body);
	CHECK_COND(!body);
	CHECK_COND(!_sw2d_finite(p_pos) || !_sw2d_finite(p_impulse));
	const Vector2 velocity = body->get_linear_velocity() + p_impulse * body->get_inv_mass();
	const float angular = body->get_angular_velocity() + body->get_inv_inertia() * p_pos.cross(p_impulse);
	// Both results are worked out and tested before either is stored, so a refused impulse cannot
	// leave the body with only its linear or only its angular part.
	CHECK_COND(!_sw2d_finite(velocity) || !std::isfinite(angular));
	body->set_linear_velocity(velocity);
	body->set_angular_velocity(angular);
	body->wakeup();
}

// Replaces the part of the velocity that runs along p_axis_velocity and keeps the part across it.
// With velocity (3, 4) and p_axis_velocity (0, 10), the axis is (0, 1), the subtraction leaves (3,
// 0) and the result is (3, 10).
void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	CHECK_COND(!_sw2d_finite(p_axis_velocity));
	Vector2 v = body->get_linear_velocity();
	Vector2 axis = p_axis_velocity;
	// Past about 1.8e19 or below about 1e-19 the squared length leaves the
	// float range, and the vector would not be normalised (the velocity
	// along it then kept, not replaced): such an axis is scaled first.
	const float l2 = axis.length_squared();
	// Dividing by the larger component brings the length between 1 and about 1.42: (3e20, 4e20)
	// becomes (0.75, 1), whose squared length fits easily. A zero vector is left out, since it
	// would be divided by zero.
	if (_ERR_UNLIKELY(!(l2 >= FLT_MIN && l2 <= FLT_MAX)) && axis != Vector2())
		axis /= MAX(std::fabs(axis.x), std::fabs(axis.y));
	axis.normalize();
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	// Two finite vectors can still add up past the float range, so the sum is tested as well
	// before it replaces the old velocity.
	CHECK_COND(!_sw2d_finite(v));
	body->set_linear_velocity(v);
	body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->add_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->remove_exception(p_body_b);
	body->wakeup();
}

// Appends to the caller's list without clearing it, so entries already there stay in front.
void Physics2DServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	for (int i = 0; i < body->get_exceptions().size(); i++)
		p_exceptions->push_back(body->get_exceptions()[i]);
}

// The most contacts one body reports: a script's 2^30 would allocate
// gigabytes of report slots.
static const int _ps2d_max_contacts_reported = 1 << 16;

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	// 65536 is the largest count accepted; a higher one is refused whole rather than cut down, and
	// the body keeps its earlier limit.
	CHECK_COND(p_contacts > _ps2d_max_contacts_reported);
	body->set_max_contacts_reported(p_contacts);
}

int Physics2DServerSW::body_get_max_contacts_reported(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void Physics2DServerSW::body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_one_way_collision_direction(p_direction);
}

Vector2 Physics2DServerSW::body_get_one_way_collision_direction(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, Vector2());
	return body->get_one_way_collision_direction();
}

void Physics2DServerSW::body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_one_way_collision_max_depth(p_max_depth);
}

float Physics2DServerSW::body_get_one_way_collision_max_depth(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return body->get_one_way_collision_max_depth();
}

void Physics2DServerSW::body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) {
	OV_BODY(p_body);
	CHECK_COND(!body);
}

float Physics2DServerSW::body_get_contacts_reported_depth_treshold(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, 0);
	return 0;
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_omit_force_integration(p_omit);
}

bool Physics2DServerSW::body_is_omitting_force_integration(RID p_body) const {
	OV_BODY(p_body);
	CHECK_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	// A null receiver is passed on as ID 0, as with the area monitor callbacks.
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_ID() : 0, p_method, p_udata);
}

// The body's shape is the first one and stands still, while p_shape is swept along p_motion, so
// each result pair is a point on the body followed by a point on p_shape.
bool Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) {
	OV_BODY(p_body);
	CHECK_COND_V(!body, false);
	CHECK_INDEX_V(p_body_shape, body->get_shape_count(), false);
	// Body transform times shape transform gives the shape's place in the world: an unrotated body
	// at (100, 0) with a shape offset of (5, 0) puts it at (105, 0).
	return shape_collide(body->get_shape(p_body_shape)->get_self(), body->get_transform() * body->get_shape_transform(p_body_shape), Vector2(), p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
	OV_BODY(p_body);
	CHECK_COND(!body);
	body->set_pickable(p_pickable);
}

// The body must be in a space, and that space must not be locked. False is also the answer for a
// refused call, so it does not by itself prove that the way is free.
bool Physics2DServerSW::body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) {
	OV_BODY(p_body);
	CHECK_COND_V(!body, false);
	CHECK_COND_V(!body->get_space(), false);
	CHECK_COND_V(body->get_space()->is_locked(), false);
	return body->get_space()->test_body_motion(body, p_motion, p_margin, r_result);
}

// Joints

// A joint's parameter or anchor that is not finite reaches both of its
// bodies' velocities, a static body's too: it is refused, and the stored
// value kept or no joint made.
void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, float p_value) {
	OV_JOINT(p_joint);
	CHECK_COND(!joint);
	CHECK_COND(!std::isfinite(p_value));
	// The pin joint reads the bias, where 0 stands for the space's own constraint bias; the groove
	// joint reads the maximum bias and force. An unknown parameter changes nothing.
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			joint->set_bias(p_value);
			break;
		case JOINT_PARAM_MAX_BIAS:
			joint->set_max_bias(p_value);
			break;
		case JOINT_PARAM_MAX_FORCE:
			joint->set_max_force(p_value);
			break;
	}
}

// An unknown joint gives -1, an unknown parameter of a known joint gives 0.
float Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const {
	OV_JOINT(p_joint);
	CHECK_COND_V(!joint, -1);
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			return joint->get_bias();
		case JOINT_PARAM_MAX_BIAS:
			return joint->get_max_bias();
		case JOINT_PARAM_MAX_FORCE:
			return joint->get_max_force();
	}
	return 0;
}

RID Physics2DServerSW::pin_joint_create(const Vector2 &p_pos, RID p_body_a, RID p_body_b) {
	Body2DSW *A = _lookup(body_owner, p_body_a);
	CHECK_COND_V(!A, RID());
	Body2DSW *B = nullptr;
	// The second body is optional: when p_body_b names no body, B stays null and the joint holds A
	// to the fixed world point p_pos.
	if (body_owner.owns(p_body_b)) {
		B = _lookup(body_owner, p_body_b);
		CHECK_COND_V(!B, RID());
	}
	// The test has to come before construction, because the joint's constructor already registers
	// it with its bodies.
	CHECK_COND_V(!_sw2d_finite(p_pos), RID());
	Joint2DSW *joint = memnew(PinJoint2DSW(p_pos, A, B));
	RID self = joint_owner.make_rid(joint);
	// Needed for clean-up too: when a body is freed, _free_now finds its joints through the RID
	// each one carries.
	joint->set_self(self);
	return self;
}

// Both bodies are required here. The points are given in world space and the constructor converts
// them: the groove is fixed in A and the anchor in B. Two equal groove ends are accepted, and the
// joint then holds like a pin.
RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) {
	Body2DSW *A = _lookup(body_owner, p_body_a);
	CHECK_COND_V(!A, RID());
	Body2DSW *B = _lookup(body_owner, p_body_b);
	CHECK_COND_V(!B, RID());
	CHECK_COND_V(!_sw2d_finite(p_a_groove1) || !_sw2d_finite(p_a_groove2) || !_sw2d_finite(p_b_anchor), RID());
	Joint2DSW *joint = memnew(GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B));
	RID self = joint_owner.make_rid(joint);
	joint->set_self(self);
	return self;
}

// The rest length starts as the distance between the two anchors, so (0, 0) and (3, 4) give 5. The
// spring therefore neither pulls nor pushes until the bodies move or the rest length is changed.
RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) {
	Body2DSW *A = _lookup(body_owner, p_body_a);
	CHECK_COND_V(!A, RID());
	Body2DSW *B = _lookup(body_owner, p_body_b);
	CHECK_COND_V(!B, RID());
	CHECK_COND_V(!_sw2d_finite(p_anchor_a) || !_sw2d_finite(p_anchor_b), RID());
	Joint2DSW *joint = memnew(DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B));
	RID self = joint_owner.make_rid(joint);
	joint->set_self(self);
	return self;
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) {
	Joint2DSW *j = _lookup(joint_owner, p_joint);
	CHECK_COND(!j);
	// clang-format off
	CHECK_COND(j->get_type()!=JOINT_DAMPED_SPRING);
	// clang-format on
	CHECK_COND(!std::isfinite(p_value));
	// joint_owner holds all three kinds of joint, so the cast is valid only because the type was
	// checked above.
	static_cast<DampedSpringJoint2DSW *>(j)->set_param(p_param, p_value);
}

float Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
	Joint2DSW *j = _lookup(joint_owner, p_joint);
	CHECK_COND_V(!j, 0);
	// clang-format off
	CHECK_COND_V(j->get_type()!=JOINT_DAMPED_SPRING, 0);
	// clang-format on
	return static_cast<DampedSpringJoint2DSW *>(j)->get_param(p_param);
}

// JOINT_PIN is also the answer for an unknown handle; only the reported error tells the two cases
// apart.
Physics2DServer::JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
	OV_JOINT(p_joint);
	CHECK_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

// The server

void Physics2DServerSW::free(RID p_rid) {
	if (flushing) {
		// A callback is running: the objects being reported stay alive
		// until the flush ends.
		if (shape_owner.owns(p_rid) || body_owner.owns(p_rid) || area_owner.owns(p_rid) || space_owner.owns(p_rid) || joint_owner.owns(p_rid)) {
			// The handle stays valid until the flush is over. If the same one is queued twice, the
			// second attempt finds it gone and reports an invalid ID. Handles that no table owns
			// are not queued and go straight to that report.
			pending_frees.push_back(p_rid);
			return;
		}
	}
	_free_now(p_rid);
}

// Deletes at once, by the kind of object the handle names. Unlinking comes first in each branch
// that has links to undo, and the handle is released before the memory.
void Physics2DServerSW::_free_now(RID p_rid) {
	if (shape_owner.owns(p_rid)) {
		Shape2DSW *shape = shape_owner.get(p_rid);
		// Removing the shape from an owner changes the owner map, so the front entry is fetched
		// anew each round. The loop ends only because remove_shape takes that owner out of the
		// map.
		while (shape->get_owners().size()) {
			ShapeOwner2DSW *so = shape->get_owners().front()->key();
			so->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		memdelete(shape);
	} else if (body_owner.owns(p_rid)) {
		Body2DSW *body = body_owner.get(p_rid);
		body->set_space(nullptr);
		body->clear_shapes();
		// Joints cannot outlive a body they point to. Freeing a joint runs its destructor, which
		// removes it from the maps of both its bodies, so this map shrinks each round.
		while (body->get_constraint_map().size()) {
			RID self = body->get_constraint_map()[0].constraint->get_self();
			// A constraint without a RID cannot be freed by handle. The call then ends with the
			// body undeleted instead of looping on the same entry.
			CHECK_COND(!self.is_valid());
			_free_now(self);
		}
		body_owner.free(p_rid);
		memdelete(body);
	} else if (area_owner.owns(p_rid)) {
		Area2DSW *area = area_owner.get(p_rid);
		area->set_space(nullptr);
		area->clear_shapes();
		area_owner.free(p_rid);
		memdelete(area);
	} else if (space_owner.owns(p_rid)) {
		Space2DSW *space = space_owner.get(p_rid);
		// Objects are only taken out of the space, not deleted: bodies and ordinary areas live on
		// and can be put into another space.
		while (space->get_objects().size()) {
			CollisionObject2DSW *co = space->get_objects().front()->get();
			co->set_space(nullptr);
		}
		// step fetches active spaces without testing for null, so the handle must leave this set
		// before the space is deleted.
		active_spaces.erase(p_rid);
		// The default area goes through the same path under its own RID, after the space has been
		// emptied and before it is deleted.
		Area2DSW *def = space->get_default_area();
		if (def)
			_free_now(def->get_self());
		space_owner.free(p_rid);
		memdelete(space);
	} else if (joint_owner.owns(p_rid)) {
		Joint2DSW *joint = joint_owner.get(p_rid);
		joint_owner.free(p_rid);
		// The destructor unlinks the joint from its bodies, so they must still exist at this
		// point.
		memdelete(joint);
	} else {
		PRINT_ERROR("Invalid ID");
	}
}

// While inactive, step and flush_queries return at once; the other calls keep working.
void Physics2DServerSW::set_active(bool p_active) {
	active = p_active;
}

void Physics2DServerSW::init() {
	doing_sync = false;
	last_step = 0.001f;
	iterations = 8;
	// step does nothing until this exists. finish deletes it and the direct state again.
	stepper = memnew(Step2DSW);
	direct_state = memnew(Physics2DDirectBodyStateSW);
	Physics2DDirectBodyStateSW::singleton = direct_state;
}

void Physics2DServerSW::step(float p_step) {
	// Before init there is nothing to step with (some tools never init).
	if (!active || !stepper)
		return;
	// Written as a negation so that NaN is refused along with zero and negative steps. Joints
	// divide by the step length, so a zero would give them infinite values.
	if (!(p_step > 0) || !std::isfinite(p_step))
		return;
	doing_sync = false;
	last_step = p_step;
	// Set before the spaces advance, so that anything reading the direct state during the step
	// sees the current length.
	direct_state->step = p_step;
	// The counters are sums over the active spaces for this step alone: two spaces with 3 and 2
	// islands give 5. get_process_info returns them until the next step that runs.
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	for (Set<RID>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = space_owner.get(E->get());
		stepper->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
	steps++;
}

void Physics2DServerSW::sync() {
	doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
	// A callback that calls this again returns here, so the queries are not started a second time
	// from within themselves.
	if (!active || flushing)
		return;
	flushing = true;
	flush_snapshot.clear(); // keeps its capacity: no allocation per step
	// A callback may activate or deactivate spaces, which would disturb a walk over the set
	// itself, so the handles are copied first.
	for (Set<RID>::Element *E = active_spaces.front(); E; E = E->next())
		flush_snapshot.push_back(E->get());
	for (size_t i = 0; i < flush_snapshot.size(); i++) {
		Space2DSW *space = _lookup(space_owner, flush_snapshot[i]);
		// A space switched off by an earlier callback is skipped. One switched on during the flush
		// is not in the copy and waits for the next flush.
		if (space && active_spaces.has(flush_snapshot[i]))
			space->call_queries();
	}
	// Lowered before the queue is worked off, so a free requested from here on is carried out at
	// once instead of being queued.
	flushing = false;
	// Frees asked for by the callbacks, in the order asked.
	Vector<RID> frees = pending_frees;
	// The queue is emptied before the first deletion, and the loop walks its own copy.
	pending_frees.clear();
	for (int i = 0; i < frees.size(); i++)
		_free_now(frees[i]);
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

// Can be called more than once, since both pointers are set to null: the destructor calls it again
// after an explicit finish. Afterwards step does nothing until init runs again.
void Physics2DServerSW::finish() {
	if (stepper)
		memdelete(stepper);
	stepper = nullptr;
	if (direct_state) {
		// The singleton is cleared only if it still points to this server's object, so another
		// server's entry is left alone.
		if (Physics2DDirectBodyStateSW::singleton == direct_state)
			Physics2DDirectBodyStateSW::singleton = nullptr;
		memdelete(direct_state);
	}
	direct_state = nullptr;
}

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_objects;
		case INFO_COLLISION_PAIRS:
			return collision_pairs;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}

// Checks every space this server owns, active or not, and stops at the first failure. Without any
// space the answer is true.
bool Physics2DServerSW::check_invariants() const {
	List<RID> spaces;
	space_owner.get_owned_list(&spaces);
	for (List<RID>::Element *E = spaces.front(); E; E = E->next()) {
		if (!space_owner.get(E->get())->check_invariants())
			return false;
	}
	return true;
}

Physics2DServerSW::Physics2DServerSW() {
	singletonsw = this;
	// Set in the constructor, so the broad phase factory is in place before this server can create
	// its first space.
	BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;
	// Any model other than 0 and 1 runs the server on a thread of its own.
	int model = GLOBAL_DEF("physics_2d/thread_model", 1);
	using_threads = model != 0 && model != 1;
}

Physics2DServerSW::~Physics2DServerSW() {
	// Spaces go first. That takes bodies and areas out of them and frees the default areas, so
	// those no longer appear in the list collected next.
	List<RID> owned;
	space_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next())
		_free_now(E->get());
	// get_owned_list adds to the list, as the four calls in a row below depend on, so the handles
	// of the freed spaces must be removed first.
	owned.clear();
	// The order of collection is the order of deletion: joints go while their bodies still exist,
	// and shapes go last, when the bodies and areas that used them are gone.
	joint_owner.get_owned_list(&owned);
	body_owner.get_owned_list(&owned);
	area_owner.get_owned_list(&owned);
	shape_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		// Freeing a body frees its joints, which may be later in the list.
		if (joint_owner.owns(E->get()) || body_owner.owns(E->get()) || area_owner.owns(E->get()) || shape_owner.owns(E->get()))
			_free_now(E->get());
	}
	finish();
	// A server created later may have taken over the pointer, and it must then stay.
	if (singletonsw == this)
		singletonsw = nullptr;
}
