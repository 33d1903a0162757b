#pragma once

// Null implementation of the software 3D physics server: nothing collides,
// nothing moves, every query misses and every figure is 0. It keeps what it
// is told (shape data, spaces with their parameters and default areas, the
// shapes, modes, masks and parameters of areas and bodies, joint kinds) so
// that resources and nodes read back what they set, and it checks handles
// as the engine does. The real engine replaces it.

#include "core/globals.h"
#include "core/os/memory.h"
#include "servers/physics_server.h"

// A space without bodies: queries meet nothing. It answers only inside the
// server's query window; a query at another time (through a state kept
// past the window) is an error.
class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
	OV_CLASS(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
	const bool *querying = nullptr; // the server's window flag

	bool _can_query() const {
		CHECK_COND_V(!querying || !*querying, false);
		return true;
	}
	bool intersect_ray(const Vector3 &, const Vector3 &, RayResult &, const Set<RID> &, uint32_t, uint32_t) override {
		_can_query();
		return false;
	}
	int intersect_shape(const RID &, const Transform &, float, ShapeResult *, int, const Set<RID> &, uint32_t,
	                    uint32_t) override {
		_can_query();
		return 0;
	}
	bool cast_motion(const RID &, const Transform &, const Vector3 &, float, float &r_safe, float &r_unsafe,
	                 const Set<RID> &, uint32_t, uint32_t, ShapeRestInfo *) override {
		if (!_can_query())
			return false;
		r_safe = 1;
		r_unsafe = 1;
		return true;
	}
	bool collide_shape(RID, const Transform &, float, Vector3 *, int, int &r_count, const Set<RID> &, uint32_t,
	                   uint32_t) override {
		_can_query();
		r_count = 0;
		return false;
	}
	bool rest_info(RID, const Transform &, float, ShapeRestInfo *, const Set<RID> &, uint32_t, uint32_t) override {
		_can_query();
		return false;
	}
};

class PhysicsServerSW : public PhysicsServer {
	OV_CLASS(PhysicsServerSW, PhysicsServer);

	struct Shape {
		ShapeType type = SHAPE_PLANE;
		Variant data;
		bool configured = false; // set by the first shape_set_data
		float bias = 0;
	};

	struct ShapeEntry {
		RID shape;
		Transform xform;
		bool trigger = false;
	};

	// An area or a body.
	struct CollisionObject {
		bool area = false;
		RID space;
		uint32_t instance_id = 0;
		Vector<ShapeEntry> shapes;
		Transform transform;
		bool ray_pickable = true;
		// areas
		AreaSpaceOverrideMode override_mode = AREA_SPACE_OVERRIDE_DISABLED;
		Variant area_params[AREA_PARAM_PRIORITY + 1] = { 9.80665, Vector3(0, -1, 0), false, 0.0, 1.0, 0.1, 1.0, 0 };
		// bodies
		BodyMode mode = BODY_MODE_RIGID;
		bool ccd = false;
		uint32_t layer_mask = 1;
		float params[BODY_PARAM_MAX] = { 0, 1, 1, 1, 0, 0 };
		Vector3 linear_velocity;
		Vector3 angular_velocity;
		bool sleeping = false;
		bool can_sleep = true;
		Vector3 applied_force;
		Vector3 applied_torque;
		BodyAxisLock axis_lock = BODY_AXIS_LOCK_DISABLED;
		Set<RID> exceptions;
		int max_contacts = 0;
		bool omit_force_integration = false;
	};

	struct Space {
		bool active = false;
		float params[SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS + 1] = { 0.01f, 0.05f, 0.01f, 0.1f, 0.13962634f, 0.5f, 10, 0.01f };
		RID default_area;
		PhysicsDirectSpaceStateSW *state = nullptr; // owned
	};

	struct Joint {
		JointType type = JOINT_PIN;
		int priority = 1;
		Vector3 local_A, local_B;
	};

	mutable RID_Owner<Shape> shape_owner;
	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<CollisionObject> object_owner;
	mutable RID_Owner<Joint> joint_owner;
	bool active = false;
	bool querying = false; // from init or flush_queries to the next step
	uint64_t steps = 0;

	template <class T>
	static T *_lookup(RID_Owner<T> &p_owner, RID p_rid) { return p_owner.owns(p_rid) ? p_owner.get(p_rid) : nullptr; }
	Shape *_shape(RID p_rid) const { return _lookup(shape_owner, p_rid); }
	Space *_space(RID p_rid) const { return _lookup(space_owner, p_rid); }
	Joint *_joint(RID p_rid) const { return _lookup(joint_owner, p_rid); }
	CollisionObject *_area(RID p_rid) const {
		CollisionObject *o = _lookup(object_owner, p_rid);
		return o && o->area ? o : nullptr;
	}
	// An area, or the default area of a space.
	CollisionObject *_area_or_space(RID p_rid) const {
		Space *space = _space(p_rid);
		return _area(space ? space->default_area : p_rid);
	}
	CollisionObject *_body(RID p_rid) const {
		CollisionObject *o = _lookup(object_owner, p_rid);
		return o && !o->area ? o : nullptr;
	}
	static ShapeEntry *_entry(CollisionObject *p_object, int p_idx) {
		CHECK_INDEX_V(p_idx, p_object->shapes.size(), nullptr);
		return &p_object->shapes[p_idx];
	}
	void _add_shape(CollisionObject *p_object, RID p_shape, const Transform &p_xform) {
		CHECK_COND(!_shape(p_shape));
		ShapeEntry e;
		e.shape = p_shape;
		e.xform = p_xform;
		p_object->shapes.push_back(e);
	}
	void _set_shape(CollisionObject *p_object, int p_idx, RID p_shape) {
		CHECK_COND(!_shape(p_shape));
		ShapeEntry *e = _entry(p_object, p_idx);
		if (e)
			e->shape = p_shape;
	}
	RID _joint_create(JointType p_type, RID p_body_A, RID p_body_B) {
		CollisionObject *a = _body(p_body_A);
		CHECK_COND_V(!a, RID());
		CHECK_COND_V(p_body_A == p_body_B, RID());
		if (p_body_B.is_valid()) {
			CHECK_COND_V(!_body(p_body_B), RID());
		} else {
			CHECK_COND_V(!_space(a->space), RID()); // tied to the space's static body
		}
		Joint *j = memnew(Joint);
		j->type = p_type;
		return joint_owner.make_rid(j);
	}
	Joint *_joint_of(RID p_joint, JointType p_type) const {
		Joint *j = _joint(p_joint);
		CHECK_COND_V(!j || j->type != p_type, nullptr);
		return j;
	}

#define OV_NULL_OBJ_V(m_get, m_rid, m_retval) \
	CollisionObject *o = m_get(m_rid);        \
	CHECK_COND_V(!o, m_retval);
#define OV_NULL_OBJ(m_get, m_rid)      \
	CollisionObject *o = m_get(m_rid); \
	CHECK_COND(!o);

public:
	// Shapes
	RID shape_create(ShapeType p_shape) override {
		CHECK_COND_V(p_shape < 0 || p_shape >= SHAPE_CUSTOM, RID());
		Shape *s = memnew(Shape);
		s->type = p_shape;
		return shape_owner.make_rid(s);
	}
	void shape_set_data(RID p_shape, const Variant &p_data) override {
		Shape *s = _shape(p_shape);
		CHECK_COND(!s);
		if (s->type == SHAPE_CONCAVE_POLYGON) {
			DVector<Vector3> faces = p_data;
			int src_face_count = faces.size();
			CHECK_COND(src_face_count % 3);
		}
		s->data = p_data;
		s->configured = true;
	}
	void shape_set_custom_solver_bias(RID p_shape, float p_bias) override {
		Shape *s = _shape(p_shape);
		CHECK_COND(!s);
		s->bias = p_bias;
	}
	ShapeType shape_get_type(RID p_shape) const override {
		Shape *s = _shape(p_shape);
		CHECK_COND_V(!s, SHAPE_CUSTOM);
		return s->type;
	}
	Variant shape_get_data(RID p_shape) const override {
		Shape *s = _shape(p_shape);
		CHECK_COND_V(!s, Variant());
		CHECK_COND_V(!s->configured, Variant());
		return s->data;
	}
	float shape_get_custom_solver_bias(RID p_shape) const override {
		Shape *s = _shape(p_shape);
		CHECK_COND_V(!s, 0);
		return s->bias;
	}

	// Spaces
	RID space_create() override {
		Space *space = memnew(Space);
		space->params[SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD] = GLOBAL_DEF("physics/sleep_threshold_linear", 0.1);
		space->params[SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD] =
		    GLOBAL_DEF("physics/sleep_threshold_angular", Math::deg2rad(8.0));
		space->state = memnew(PhysicsDirectSpaceStateSW);
		space->state->querying = &querying;
		RID rid = space_owner.make_rid(space);
		space->default_area = area_create();
		CollisionObject *area = _area(space->default_area);
		area->space = rid;
		area->area_params[AREA_PARAM_PRIORITY] = -1;
		return rid;
	}
	void space_set_active(RID p_space, bool p_active) override {
		Space *space = _space(p_space);
		CHECK_COND(!space);
		space->active = p_active;
	}
	bool space_is_active(RID p_space) const override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, false);
		return space->active;
	}
	void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override {
		Space *space = _space(p_space);
		CHECK_COND(!space);
		if ((unsigned)p_param <= SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS)
			space->params[p_param] = p_value;
	}
	float space_get_param(RID p_space, SpaceParameter p_param) const override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, 0);
		return (unsigned)p_param <= SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS ? space->params[p_param] : 0;
	}
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override {
		Space *space = _space(p_space);
		CHECK_COND_V(!space, nullptr);
		if (!querying) {
			PRINT_ERROR("Space state is inaccesible right now, wait for iteration or fixed process notification.");
			return nullptr;
		}
		return space->state;
	}
	void space_set_debug_contacts(RID p_space, int) override {
		CHECK_COND(!_space(p_space));
	}
	Vector<Vector3> space_get_contacts(RID p_space) const override {
		CHECK_COND_V(!_space(p_space), Vector<Vector3>());
		return Vector<Vector3>();
	}
	int space_get_contact_count(RID p_space) const override {
		CHECK_COND_V(!_space(p_space), 0);
		return 0;
	}

	// Areas
	RID area_create() override {
		CollisionObject *o = memnew(CollisionObject);
		o->area = true;
		o->ray_pickable = false;
		return object_owner.make_rid(o);
	}
	void area_set_space(RID p_area, RID p_space) override {
		OV_NULL_OBJ(_area, p_area);
		CHECK_COND(p_space.is_valid() && !_space(p_space));
		o->space = p_space;
	}
	RID area_get_space(RID p_area) const override {
		OV_NULL_OBJ_V(_area, p_area, RID());
		return o->space;
	}
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override {
		OV_NULL_OBJ(_area, p_area);
		o->override_mode = p_mode;
	}
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override {
		OV_NULL_OBJ_V(_area, p_area, AREA_SPACE_OVERRIDE_DISABLED);
		return o->override_mode;
	}
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) override {
		OV_NULL_OBJ(_area, p_area);
		_add_shape(o, p_shape, p_transform);
	}
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override {
		OV_NULL_OBJ(_area, p_area);
		_set_shape(o, p_shape_idx, p_shape);
	}
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override {
		OV_NULL_OBJ(_area, p_area);
		if (ShapeEntry *e = _entry(o, p_shape_idx))
			e->xform = p_transform;
	}
	int area_get_shape_count(RID p_area) const override {
		OV_NULL_OBJ_V(_area, p_area, -1);
		return o->shapes.size();
	}
	RID area_get_shape(RID p_area, int p_shape_idx) const override {
		OV_NULL_OBJ_V(_area, p_area, RID());
		ShapeEntry *e = _entry(o, p_shape_idx);
		return e ? e->shape : RID();
	}
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override {
		OV_NULL_OBJ_V(_area, p_area, Transform());
		ShapeEntry *e = _entry(o, p_shape_idx);
		return e ? e->xform : Transform();
	}
	void area_remove_shape(RID p_area, int p_shape_idx) override {
		OV_NULL_OBJ(_area, p_area);
		CHECK_INDEX(p_shape_idx, o->shapes.size());
		o->shapes.remove(p_shape_idx);
	}
	void area_clear_shapes(RID p_area) override {
		OV_NULL_OBJ(_area, p_area);
		o->shapes.clear();
	}
	void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) override {
		OV_NULL_OBJ(_area_or_space, p_area);
		o->instance_id = p_ID;
	}
	uint32_t area_get_object_instance_ID(RID p_area) const override {
		OV_NULL_OBJ_V(_area_or_space, p_area, 0);
		return o->instance_id;
	}
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		OV_NULL_OBJ(_area_or_space, p_area);
		if ((unsigned)p_param > AREA_PARAM_PRIORITY)
			return;
		o->area_params[p_param] = p_param == AREA_PARAM_PRIORITY ? Variant((int)p_value) : p_value;
	}
	void area_set_transform(RID p_area, const Transform &p_transform) override {
		OV_NULL_OBJ(_area, p_area);
		o->transform = p_transform;
	}
	Variant area_get_param(RID p_area, AreaParameter p_param) const override {
		OV_NULL_OBJ_V(_area_or_space, p_area, Variant());
		return (unsigned)p_param <= AREA_PARAM_PRIORITY ? o->area_params[p_param] : Variant();
	}
	Transform area_get_transform(RID p_area) const override {
		OV_NULL_OBJ_V(_area, p_area, Transform());
		return o->transform;
	}
	void area_set_monitorable(RID p_area, bool) override {
		CHECK_COND(!_area(p_area));
	}
	void area_set_monitor_callback(RID p_area, Object *, const StringName &) override {
		CHECK_COND(!_area(p_area));
	}
	void area_set_area_monitor_callback(RID p_area, Object *, const StringName &) override {
		CHECK_COND(!_area(p_area));
	}
	void area_set_ray_pickable(RID p_area, bool p_enable) override {
		OV_NULL_OBJ(_area, p_area);
		o->ray_pickable = p_enable;
	}
	bool area_is_ray_pickable(RID p_area) const override {
		OV_NULL_OBJ_V(_area, p_area, false);
		return o->ray_pickable;
	}

	// Bodies
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override {
		CollisionObject *o = memnew(CollisionObject);
		o->mode = p_mode;
		o->sleeping = p_init_sleeping;
		return object_owner.make_rid(o);
	}
	void body_set_space(RID p_body, RID p_space) override {
		OV_NULL_OBJ(_body, p_body);
		CHECK_COND(p_space.is_valid() && !_space(p_space));
		o->space = p_space;
	}
	RID body_get_space(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, RID());
		return o->space;
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		OV_NULL_OBJ(_body, p_body);
		o->mode = p_mode;
	}
	BodyMode body_get_mode(RID p_body, BodyMode) const override {
		OV_NULL_OBJ_V(_body, p_body, BODY_MODE_STATIC);
		return o->mode;
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override {
		OV_NULL_OBJ(_body, p_body);
		_add_shape(o, p_shape, p_transform);
	}
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override {
		OV_NULL_OBJ(_body, p_body);
		_set_shape(o, p_shape_idx, p_shape);
	}
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override {
		OV_NULL_OBJ(_body, p_body);
		if (ShapeEntry *e = _entry(o, p_shape_idx))
			e->xform = p_transform;
	}
	int body_get_shape_count(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, -1);
		return o->shapes.size();
	}
	RID body_get_shape(RID p_body, int p_shape_idx) const override {
		OV_NULL_OBJ_V(_body, p_body, RID());
		ShapeEntry *e = _entry(o, p_shape_idx);
		return e ? e->shape : RID();
	}
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override {
		OV_NULL_OBJ_V(_body, p_body, Transform());
		ShapeEntry *e = _entry(o, p_shape_idx);
		return e ? e->xform : Transform();
	}
	void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) override {
		OV_NULL_OBJ(_body, p_body);
		if (ShapeEntry *e = _entry(o, p_shape_idx))
			e->trigger = p_enable;
	}
	bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const override {
		OV_NULL_OBJ_V(_body, p_body, false);
		if (p_shape_idx < 0 || p_shape_idx >= o->shapes.size())
			return false;
		return o->shapes[p_shape_idx].trigger;
	}
	void body_remove_shape(RID p_body, int p_shape_idx) override {
		OV_NULL_OBJ(_body, p_body);
		CHECK_INDEX(p_shape_idx, o->shapes.size());
		o->shapes.remove(p_shape_idx);
	}
	void body_clear_shapes(RID p_body) override {
		OV_NULL_OBJ(_body, p_body);
		o->shapes.clear();
	}
	void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) override {
		OV_NULL_OBJ(_body, p_body);
		o->instance_id = p_ID;
	}
	uint32_t body_get_object_instance_ID(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, 0);
		return o->instance_id;
	}
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override {
		OV_NULL_OBJ(_body, p_body);
		o->ccd = p_enable;
	}
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, false);
		return o->ccd;
	}
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override {
		OV_NULL_OBJ(_body, p_body);
		o->layer_mask = p_mask;
	}
	uint32_t body_get_layer_mask(RID p_body, uint32_t) const override {
		OV_NULL_OBJ_V(_body, p_body, 0);
		return o->layer_mask;
	}
	void body_set_user_flags(RID p_body, uint32_t) override {
		CHECK_COND(!_body(p_body));
	}
	uint32_t body_get_user_flags(RID p_body, uint32_t) const override {
		CHECK_COND_V(!_body(p_body), 0);
		return 0;
	}
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override {
		OV_NULL_OBJ(_body, p_body);
		CHECK_INDEX((int)p_param, BODY_PARAM_MAX);
		CHECK_COND(p_param == BODY_PARAM_MASS && !(p_value > 0));
		o->params[p_param] = p_value;
	}
	float body_get_param(RID p_body, BodyParameter p_param) const override {
		OV_NULL_OBJ_V(_body, p_body, 0);
		CHECK_INDEX_V((int)p_param, BODY_PARAM_MAX, 0);
		return o->params[p_param];
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		OV_NULL_OBJ(_body, p_body);
		switch (p_state) {
			case BODY_STATE_TRANSFORM:
				o->transform = p_value;
				break;
			case BODY_STATE_LINEAR_VELOCITY:
				o->linear_velocity = p_value;
				break;
			case BODY_STATE_ANGULAR_VELOCITY:
				o->angular_velocity = p_value;
				break;
			case BODY_STATE_SLEEPING:
				o->sleeping = p_value;
				break;
			case BODY_STATE_CAN_SLEEP:
				o->can_sleep = p_value;
				break;
		}
	}
	Variant body_get_state(RID p_body, BodyState p_state) const override {
		OV_NULL_OBJ_V(_body, p_body, Variant());
		switch (p_state) {
			case BODY_STATE_TRANSFORM:
				return o->transform;
			case BODY_STATE_LINEAR_VELOCITY:
				return o->linear_velocity;
			case BODY_STATE_ANGULAR_VELOCITY:
				return o->angular_velocity;
			case BODY_STATE_SLEEPING:
				return o->sleeping;
			case BODY_STATE_CAN_SLEEP:
				return o->can_sleep;
		}
		return Variant();
	}
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override {
		OV_NULL_OBJ(_body, p_body);
		o->applied_force = p_force;
	}
	Vector3 body_get_applied_force(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, Vector3());
		return o->applied_force;
	}
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override {
		OV_NULL_OBJ(_body, p_body);
		o->applied_torque = p_torque;
	}
	Vector3 body_get_applied_torque(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, Vector3());
		return o->applied_torque;
	}
	void body_apply_impulse(RID p_body, const Vector3 &, const Vector3 &) override {
		CHECK_COND(!_body(p_body));
	}
	void body_set_axis_velocity(RID p_body, const Vector3 &) override {
		CHECK_COND(!_body(p_body));
	}
	void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) override {
		OV_NULL_OBJ(_body, p_body);
		o->axis_lock = p_lock;
	}
	BodyAxisLock body_get_axis_lock(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, BODY_AXIS_LOCK_DISABLED);
		return o->axis_lock;
	}
	void body_add_collision_exception(RID p_body, RID p_body_b) override {
		OV_NULL_OBJ(_body, p_body);
		o->exceptions.insert(p_body_b);
	}
	void body_remove_collision_exception(RID p_body, RID p_body_b) override {
		OV_NULL_OBJ(_body, p_body);
		o->exceptions.erase(p_body_b);
	}
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		OV_NULL_OBJ(_body, p_body);
		for (Set<RID>::Element *E = o->exceptions.front(); E; E = E->next())
			p_exceptions->push_back(E->get());
	}
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override {
		OV_NULL_OBJ(_body, p_body);
		o->max_contacts = p_contacts;
	}
	int body_get_max_contacts_reported(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, -1);
		return o->max_contacts;
	}
	void body_set_contacts_reported_depth_treshold(RID p_body, float) override {
		CHECK_COND(!_body(p_body));
	}
	float body_get_contacts_reported_depth_treshold(RID p_body) const override {
		CHECK_COND_V(!_body(p_body), 0);
		return 0;
	}
	void body_set_omit_force_integration(RID p_body, bool p_omit) override {
		OV_NULL_OBJ(_body, p_body);
		o->omit_force_integration = p_omit;
	}
	bool body_is_omitting_force_integration(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, false);
		return o->omit_force_integration;
	}
	void body_set_force_integration_callback(RID p_body, Object *, const StringName &, const Variant &) override {
		CHECK_COND(!_body(p_body));
	}
	void body_set_ray_pickable(RID p_body, bool p_enable) override {
		OV_NULL_OBJ(_body, p_body);
		o->ray_pickable = p_enable;
	}
	bool body_is_ray_pickable(RID p_body) const override {
		OV_NULL_OBJ_V(_body, p_body, false);
		return o->ray_pickable;
	}

	// Joints: kinds, priorities and pin points are kept; every other
	// parameter reads as 0.
	JointType joint_get_type(RID p_joint) const override {
		Joint *j = _joint(p_joint);
		CHECK_COND_V(!j, JOINT_PIN);
		return j->type;
	}
	void joint_set_solver_priority(RID p_joint, int p_priority) override {
		Joint *j = _joint(p_joint);
		CHECK_COND(!j);
		j->priority = p_priority;
	}
	int joint_get_solver_priority(RID p_joint) const override {
		Joint *j = _joint(p_joint);
		CHECK_COND_V(!j, 0);
		return j->priority;
	}
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override {
		RID rid = _joint_create(JOINT_PIN, p_body_A, p_body_B);
		if (Joint *j = _joint(rid)) {
			j->local_A = p_local_A;
			j->local_B = p_local_B;
		}
		return rid;
	}
	void pin_joint_set_param(RID p_joint, PinJointParam, float) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_PIN));
	}
	float pin_joint_get_param(RID p_joint, PinJointParam) const override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_PIN), 0);
		return 0;
	}
	void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) override {
		Joint *j = _joint_of(p_joint, JOINT_PIN);
		CHECK_COND(!j);
		j->local_A = p_A;
	}
	Vector3 pin_joint_get_local_A(RID p_joint) const override {
		Joint *j = _joint_of(p_joint, JOINT_PIN);
		CHECK_COND_V(!j, Vector3());
		return j->local_A;
	}
	void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) override {
		Joint *j = _joint_of(p_joint, JOINT_PIN);
		CHECK_COND(!j);
		j->local_B = p_B;
	}
	Vector3 pin_joint_get_local_B(RID p_joint) const override {
		Joint *j = _joint_of(p_joint, JOINT_PIN);
		CHECK_COND_V(!j, Vector3());
		return j->local_B;
	}
	RID joint_create_hinge(RID p_body_A, const Transform &, RID p_body_B, const Transform &) override {
		return _joint_create(JOINT_HINGE, p_body_A, p_body_B);
	}
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &, const Vector3 &, RID p_body_B, const Vector3 &,
	                              const Vector3 &) override {
		return _joint_create(JOINT_HINGE, p_body_A, p_body_B);
	}
	void hinge_joint_set_param(RID p_joint, HingeJointParam, float) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_HINGE));
	}
	float hinge_joint_get_param(RID p_joint, HingeJointParam) const override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_HINGE), 0);
		return 0;
	}
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag, bool) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_HINGE));
	}
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag) const override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_HINGE), false);
		return false;
	}
	RID joint_create_slider(RID p_body_A, const Transform &, RID p_body_B, const Transform &) override {
		return _joint_create(JOINT_SLIDER, p_body_A, p_body_B);
	}
	void slider_joint_set_param(RID p_joint, SliderJointParam, float) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_SLIDER));
	}
	float slider_joint_get_param(RID p_joint, SliderJointParam) const override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_SLIDER), 0);
		return 0;
	}
	RID joint_create_cone_twist(RID p_body_A, const Transform &, RID p_body_B, const Transform &) override {
		return _joint_create(JOINT_CONE_TWIST, p_body_A, p_body_B);
	}
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam, float) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_CONE_TWIST));
	}
	float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam) const override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_CONE_TWIST), 0);
		return 0;
	}
	RID joint_create_generic_6dof(RID p_body_A, const Transform &, RID p_body_B, const Transform &) override {
		return _joint_create(JOINT_6DOF, p_body_A, p_body_B);
	}
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis, G6DOFJointAxisParam, float) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_6DOF));
	}
	float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis, G6DOFJointAxisParam) override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_6DOF), 0);
		return 0;
	}
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis, G6DOFJointAxisFlag, bool) override {
		CHECK_COND(!_joint_of(p_joint, JOINT_6DOF));
	}
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis, G6DOFJointAxisFlag) override {
		CHECK_COND_V(!_joint_of(p_joint, JOINT_6DOF), false);
		return false;
	}

	// The server
	void free(RID p_rid) override {
		if (Shape *s = _shape(p_rid)) {
			// Whoever holds the shape loses it.
			List<RID> objects;
			object_owner.get_owned_list(&objects);
			for (List<RID>::Element *E = objects.front(); E; E = E->next()) {
				CollisionObject *o = object_owner.get(E->get());
				for (int i = o->shapes.size() - 1; i >= 0; i--) {
					if (o->shapes[i].shape == p_rid)
						o->shapes.remove(i);
				}
			}
			shape_owner.free(p_rid);
			memdelete(s);
		} else if (Space *space = _space(p_rid)) {
			free(space->default_area);
			space_owner.free(p_rid);
			memdelete(space->state);
			memdelete(space);
		} else if (CollisionObject *o = _lookup(object_owner, p_rid)) {
			object_owner.free(p_rid);
			memdelete(o);
		} else if (Joint *j = _joint(p_rid)) {
			joint_owner.free(p_rid);
			memdelete(j);
		} else {
			PRINT_ERROR("Invalid ID");
		}
	}
	void set_active(bool p_active) override {
		active = p_active;
	}
	void init() override {
		active = true;
		querying = true;
	}
	void step(float p_step) override {
		querying = false;
		if (active)
			steps++;
	}
	void sync() override {}
	void flush_queries() override {
		querying = true;
	}
	void finish() override {
		active = false;
	}
	int get_process_info(ProcessInfo p_info) override {
		return 0;
	}

#undef OV_NULL_OBJ_V
#undef OV_NULL_OBJ

	bool is_active() const {
		return active;
	}
	uint64_t get_step_count() const {
		return steps;
	}

	~PhysicsServerSW() {
		// What callers left behind goes with the server.
		List<RID> owned;
		space_owner.get_owned_list(&owned);
		for (List<RID>::Element *E = owned.front(); E; E = E->next())
			free(E->get());
		owned.clear();
		object_owner.get_owned_list(&owned);
		joint_owner.get_owned_list(&owned);
		shape_owner.get_owned_list(&owned);
		for (List<RID>::Element *E = owned.front(); E; E = E->next())
			free(E->get());
	}
};
