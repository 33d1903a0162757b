#pragma once

// The 3D physics interface: shapes, spaces, areas, bodies and joints live in
// the engine behind RID handles; this class fixes the operations, their
// order (the order of the virtual table) and the values of the enumerations,
// which callers store and scripts see as integer constants. The first server
// constructed is the singleton (a second one is an error and stays out); a
// server's destructor clears the singleton only when it is that server.
//
// Beside it: the direct body state handed to force-integration callbacks,
// the direct space state that answers queries between steps (with the
// script wrappers that turn its answers into dictionaries and arrays), and
// the reference-counted query parameter and result objects scripts use.

#include "core/math/matrix3.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/physics_script_guard.h"

class PhysicsDirectSpaceState;
class PhysicsShapeQueryParameters;

// The view of one body during its force-integration callback. The engine
// may aim one object at each body in turn: it describes the body only while
// that body's callback runs.
class PhysicsDirectBodyState : public Object {
	OV_CLASS(PhysicsDirectBodyState, Object);
	OV_PHYSICS_ENGINE_OWNED

protected:
	static void _bind_methods();

public:
	virtual Vector3 get_total_gravity() const = 0;
	virtual float get_total_angular_damp() const = 0;
	virtual float get_total_linear_damp() const = 0;
	virtual float get_inverse_mass() const = 0;
	virtual Vector3 get_inverse_inertia() const = 0;
	virtual Matrix3 get_inverse_inertia_tensor() const = 0;
	virtual void set_linear_velocity(const Vector3 &p_velocity) = 0;
	virtual Vector3 get_linear_velocity() const = 0;
	virtual void set_angular_velocity(const Vector3 &p_velocity) = 0;
	virtual Vector3 get_angular_velocity() const = 0;
	virtual void set_transform(const Transform &p_transform) = 0;
	virtual Transform get_transform() const = 0;
	// p_pos: an offset from the body's origin, in global orientation.
	virtual void add_force(const Vector3 &p_force, const Vector3 &p_pos) = 0;
	virtual void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) = 0;
	virtual void set_sleep_state(bool p_enable) = 0;
	virtual bool is_sleeping() const = 0;

	// Contacts of the last step, 0 to get_contact_count() - 1; an index
	// outside that is an error and gives the neutral value.
	virtual int get_contact_count() const = 0;
	virtual Vector3 get_contact_local_pos(int p_contact_idx) const = 0;
	virtual Vector3 get_contact_local_normal(int p_contact_idx) const = 0;
	virtual int get_contact_local_shape(int p_contact_idx) const = 0;
	virtual RID get_contact_collider(int p_contact_idx) const = 0;
	virtual Vector3 get_contact_collider_pos(int p_contact_idx) const = 0;
	virtual uint32_t get_contact_collider_id(int p_contact_idx) const = 0;
	// The live object under the collider's instance ID; null once it is gone.
	virtual Object *get_contact_collider_object(int p_contact_idx) const;
	virtual int get_contact_collider_shape(int p_contact_idx) const = 0;
	virtual Vector3 get_contact_collider_velocity_at_pos(int p_contact_idx) const = 0;
	virtual float get_step() const = 0; // seconds

	// The default integration: gravity first, then damping (a factor below
	// 0, or not a number, becomes 0), then the two velocity setters.
	virtual void integrate_forces();
	virtual PhysicsDirectSpaceState *get_space_state() = 0;
};

// Queries against one space, valid only inside the server's query window.
// An object is considered when its RID is not excluded, its layer mask meets
// the query's (areas count as layer 1), its kind is in the type mask and,
// for rays only, it is ray pickable.
class PhysicsDirectSpaceState : public Object {
	OV_CLASS(PhysicsDirectSpaceState, Object);
	OV_PHYSICS_ENGINE_OWNED

protected:
	static void _bind_methods();

public:
	enum ObjectTypeMask {
		TYPE_MASK_STATIC_BODY = 1 << 0,
		TYPE_MASK_KINEMATIC_BODY = 1 << 1,
		TYPE_MASK_RIGID_BODY = 1 << 2,
		TYPE_MASK_CHARACTER_BODY = 1 << 3,
		TYPE_MASK_AREA = 1 << 4,
		TYPE_MASK_COLLISION = TYPE_MASK_STATIC_BODY | TYPE_MASK_CHARACTER_BODY | TYPE_MASK_KINEMATIC_BODY | TYPE_MASK_RIGID_BODY
	};

	// The most results one script query asks the engine for: the wrappers
	// clamp a larger max_results to it (a script's 2^31 - 1 would size the
	// result buffer).
	static constexpr int SCRIPT_MAX_RESULTS = 1024;

	struct RayResult {
		Vector3 position;
		Vector3 normal;
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
	};

	struct ShapeResult {
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
	};

	struct ShapeRestInfo {
		Vector3 point; // on the other object
		Vector3 normal;
		RID rid;
		uint32_t collider_id = 0;
		int shape = 0;
		Vector3 linear_velocity; // the other object's velocity at the point; zero when it is no body
	};

	// The hit nearest p_from; false while the space is being stepped.
	virtual bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                           uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
	// One record per overlapping object shape, at most p_result_max.
	virtual int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results,
	                            int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                            uint32_t p_object_type_mask) = 0;
	// Fractions of p_motion (0 to 1): the largest travelled without contact
	// and the smallest with contact; both 1 when the path is free.
	// r_rest_info may be null.
	virtual bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin,
	                         float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude,
	                         uint32_t p_layer_mask, uint32_t p_object_type_mask, ShapeRestInfo *r_rest_info = nullptr) = 0;
	// Contact pairs (point on the query shape, point on the other), at most
	// p_result_max pairs into r_results, which holds 2 * p_result_max
	// vectors; the pairs farthest apart are kept.
	virtual bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results,
	                           int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                           uint32_t p_object_type_mask) = 0;
	virtual bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info,
	                       const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;

	// The script faces of the queries. A miss is an empty Dictionary or
	// Array, never nil; a null parameters object is an error and a miss; a
	// negative max_results is an error, one above SCRIPT_MAX_RESULTS is
	// clamped to it.
	Dictionary _intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Vector<RID> &p_exclude = Vector<RID>(),
	                          uint32_t p_layer_mask = 0x7FFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION);
	Array _intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Array _cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion);
	Array _collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Dictionary _get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query);
};

// The inputs of a shape query. It keeps the shape's RID only: the shape
// resource must outlive the queries.
class PhysicsShapeQueryParameters : public Reference {
	OV_CLASS(PhysicsShapeQueryParameters, Reference);

	friend class PhysicsDirectSpaceState;

	RID shape;
	Transform transform;
	float margin = 0;
	Set<RID> exclude;
	uint32_t layer_mask = 0x7FFFFFFF;
	uint32_t object_type_mask = PhysicsDirectSpaceState::TYPE_MASK_COLLISION;

protected:
	static void _bind_methods();

public:
	// The resource's server handle (any resource: one that is not a shape
	// gives an empty RID). Null is an error and keeps the old shape.
	void set_shape(const Ref<Resource> &p_shape);
	void set_shape_rid(const RID &p_shape) { shape = p_shape; }
	RID get_shape_rid() const { return shape; }
	void set_transform(const Transform &p_transform) { transform = p_transform; }
	Transform get_transform() const { return transform; }
	void set_margin(float p_margin) { margin = p_margin; }
	float get_margin() const { return margin; }
	void set_layer_mask(int p_layer_mask) { layer_mask = p_layer_mask; }
	int get_layer_mask() const { return layer_mask; }
	void set_object_type_mask(int p_object_type_mask) { object_type_mask = p_object_type_mask; }
	int get_object_type_mask() const { return object_type_mask; }
	// Duplicates collapse; get_exclude lists the set in ascending RID order.
	void set_exclude(const Vector<RID> &p_exclude);
	Vector<RID> get_exclude() const;
};

// A list of shape-query hits. Nothing in the engine fills one: the shape
// queries answer with arrays.
class PhysicsShapeQueryResult : public Reference {
	OV_CLASS(PhysicsShapeQueryResult, Reference);

	friend class PhysicsDirectSpaceState;
	Vector<PhysicsDirectSpaceState::ShapeResult> result;

protected:
	static void _bind_methods();

public:
	int get_result_count() const { return result.size(); }
	RID get_result_rid(int p_idx) const;
	uint32_t get_result_object_id(int p_idx) const;
	Object *get_result_object(int p_idx) const;
	int get_result_object_shape(int p_idx) const;
};

class PhysicsServer : public Object {
	OV_CLASS(PhysicsServer, Object);
	OV_PHYSICS_ENGINE_OWNED

	static PhysicsServer *singleton;

protected:
	static void _bind_methods();
	// A thread wrapper built around a server takes the singleton over from
	// it: the wrapped server lets it go first (a second server is refused).
	static void _release_singleton(const PhysicsServer *p_server) {
		if (singleton == p_server)
			singleton = nullptr;
	}

public:
	// The kinds of shape; the data each takes through shape_set_data:
	// PLANE: Plane; RAY: real length; SPHERE: real radius; BOX: Vector3
	// extents; CAPSULE: Dictionary {"radius", "height"}; CONVEX_POLYGON:
	// Vector3 array of the hull's points; CONCAVE_POLYGON: Vector3 array, three
	// points per face. No caller sends data for HEIGHTMAP or CUSTOM.
	enum ShapeType : int {
		SHAPE_PLANE,
		SHAPE_RAY,
		SHAPE_SPHERE,
		SHAPE_BOX,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_HEIGHTMAP,
		SHAPE_CUSTOM,
	};

	// Tuning values of a space, with a new space's values; any other number
	// is ignored by space_set_param and reads as 0.
	enum SpaceParameter : int {
		SPACE_PARAM_CONTACT_RECYCLE_RADIUS, // 0.01
		SPACE_PARAM_CONTACT_MAX_SEPARATION, // 0.05
		SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, // 0.01
		SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, // "physics/sleep_threshold_linear", 0.1
		SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, // "physics/sleep_threshold_angular", 8 degrees
		SPACE_PARAM_BODY_TIME_TO_SLEEP, // 0.5 seconds
		SPACE_PARAM_RESERVED, // 10: stored and reported, read by nothing
		SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, // 0.01
	};

	// Parameters of an area, or of a space's default area when given the
	// space's handle; values travel as Variant, with a new area's values.
	enum AreaParameter : int {
		AREA_PARAM_GRAVITY, // real, 9.80665
		AREA_PARAM_GRAVITY_VECTOR, // Vector3, (0, -1, 0)
		AREA_PARAM_GRAVITY_IS_POINT, // bool, false
		AREA_PARAM_GRAVITY_DISTANCE_SCALE, // real, 0
		AREA_PARAM_GRAVITY_POINT_ATTENUATION, // real, 1
		AREA_PARAM_LINEAR_DAMP, // real, 0.1
		AREA_PARAM_ANGULAR_DAMP, // real, 1
		AREA_PARAM_PRIORITY // integer, 0 (-1 for a space's default area)
	};

	enum AreaSpaceOverrideMode : int {
		AREA_SPACE_OVERRIDE_DISABLED,
		AREA_SPACE_OVERRIDE_COMBINE,
		AREA_SPACE_OVERRIDE_REPLACE,
	};

	// The first argument of an area monitor callback.
	enum AreaBodyStatus {
		AREA_BODY_ADDED,
		AREA_BODY_REMOVED
	};

	// The type-mask bit of a body in queries is 1 << its mode.
	enum BodyMode : int {
		BODY_MODE_STATIC,
		BODY_MODE_KINEMATIC,
		BODY_MODE_RIGID,
		BODY_MODE_CHARACTER
	};

	enum BodyParameter : int {
		BODY_PARAM_BOUNCE,
		BODY_PARAM_FRICTION,
		BODY_PARAM_MASS, // above 0
		BODY_PARAM_GRAVITY_SCALE,
		BODY_PARAM_LINEAR_DAMP,
		BODY_PARAM_ANGULAR_DAMP,
		BODY_PARAM_MAX,
	};

	enum BodyState : int {
		BODY_STATE_TRANSFORM, // Transform
		BODY_STATE_LINEAR_VELOCITY, // Vector3
		BODY_STATE_ANGULAR_VELOCITY, // Vector3
		BODY_STATE_SLEEPING, // bool
		BODY_STATE_CAN_SLEEP // bool
	};

	enum BodyAxisLock : int {
		BODY_AXIS_LOCK_DISABLED,
		BODY_AXIS_LOCK_X,
		BODY_AXIS_LOCK_Y,
		BODY_AXIS_LOCK_Z,
	};

	enum JointType {
		JOINT_PIN,
		JOINT_HINGE,
		JOINT_SLIDER,
		JOINT_CONE_TWIST,
		JOINT_6DOF
	};

	enum PinJointParam : int {
		PIN_JOINT_BIAS,
		PIN_JOINT_DAMPING,
		PIN_JOINT_IMPULSE_CLAMP
	};

	enum HingeJointParam : int {
		HINGE_JOINT_BIAS,
		HINGE_JOINT_LIMIT_UPPER,
		HINGE_JOINT_LIMIT_LOWER,
		HINGE_JOINT_LIMIT_BIAS,
		HINGE_JOINT_LIMIT_SOFTNESS,
		HINGE_JOINT_LIMIT_RELAXATION,
		HINGE_JOINT_MOTOR_TARGET_VELOCITY,
		HINGE_JOINT_MOTOR_MAX_IMPULSE,
	};

	enum HingeJointFlag : int {
		HINGE_JOINT_FLAG_USE_LIMIT,
		HINGE_JOINT_FLAG_ENABLE_MOTOR,
	};

	enum SliderJointParam : int {
		SLIDER_JOINT_LINEAR_LIMIT_UPPER,
		SLIDER_JOINT_LINEAR_LIMIT_LOWER,
		SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS,
		SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION,
		SLIDER_JOINT_LINEAR_LIMIT_DAMPING,
		SLIDER_JOINT_LINEAR_MOTION_SOFTNESS,
		SLIDER_JOINT_LINEAR_MOTION_RESTITUTION,
		SLIDER_JOINT_LINEAR_MOTION_DAMPING,
		SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS,
		SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION,
		SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING,

		SLIDER_JOINT_ANGULAR_LIMIT_UPPER,
		SLIDER_JOINT_ANGULAR_LIMIT_LOWER,
		SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS,
		SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION,
		SLIDER_JOINT_ANGULAR_LIMIT_DAMPING,
		SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS,
		SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION,
		SLIDER_JOINT_ANGULAR_MOTION_DAMPING,
		SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS,
		SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION,
		SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING,
		SLIDER_JOINT_MAX
	};

	enum ConeTwistJointParam : int {
		CONE_TWIST_JOINT_SWING_SPAN,
		CONE_TWIST_JOINT_TWIST_SPAN,
		CONE_TWIST_JOINT_BIAS,
		CONE_TWIST_JOINT_SOFTNESS,
		CONE_TWIST_JOINT_RELAXATION,
	};

	// Per axis of a six-degrees-of-freedom joint.
	enum G6DOFJointAxisParam : int {
		G6DOF_JOINT_LINEAR_LOWER_LIMIT,
		G6DOF_JOINT_LINEAR_UPPER_LIMIT,
		G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS,
		G6DOF_JOINT_LINEAR_RESTITUTION,
		G6DOF_JOINT_LINEAR_DAMPING,
		G6DOF_JOINT_ANGULAR_LOWER_LIMIT,
		G6DOF_JOINT_ANGULAR_UPPER_LIMIT,
		G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS,
		G6DOF_JOINT_ANGULAR_DAMPING,
		G6DOF_JOINT_ANGULAR_RESTITUTION,
		G6DOF_JOINT_ANGULAR_FORCE_LIMIT,
		G6DOF_JOINT_ANGULAR_ERP,
		G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY,
		G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT,
	};

	enum G6DOFJointAxisFlag : int {
		G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
		G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
		G6DOF_JOINT_FLAG_ENABLE_MOTOR,
	};

	// Figures of the last step, summed over the active spaces.
	enum ProcessInfo : int {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	static PhysicsServer *get_singleton() { return singleton; }
	// Shapes: each takes the data of its kind (see ShapeType).
	virtual RID shape_create(ShapeType p_shape) = 0;
	virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
	virtual void shape_set_custom_solver_bias(RID p_shape, float p_bias) = 0;
	virtual ShapeType shape_get_type(RID p_shape) const = 0;
	virtual Variant shape_get_data(RID p_shape) const = 0;
	virtual float shape_get_custom_solver_bias(RID p_shape) const = 0;

	// Spaces. A new space is inactive and owns a default area (priority -1)
	// that the area parameter calls reach through the space's handle. Its
	// direct state answers only from flush_queries (or init) to the next step;
	// otherwise null with an error.
	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;
	virtual void space_set_param(RID p_space, SpaceParameter p_param, float p_value) = 0;
	virtual float space_get_param(RID p_space, SpaceParameter p_param) const = 0;
	virtual PhysicsDirectSpaceState *space_get_direct_state(RID p_space) = 0;
	virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) = 0;
	virtual Vector<Vector3> space_get_contacts(RID p_space) const = 0;
	virtual int space_get_contact_count(RID p_space) const = 0;

	// Areas. The instance ID and parameter calls also take a space's handle
	// and then act on its default area. Monitor receivers are kept by instance
	// ID and called with (status, RID, instance ID, its shape, area shape).
	virtual RID area_create() = 0;
	virtual void area_set_space(RID p_area, RID p_space) = 0;
	virtual RID area_get_space(RID p_area) const = 0;
	virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) = 0;
	virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const = 0;
	virtual void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform) = 0;
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) = 0;
	virtual int area_get_shape_count(RID p_area) const = 0;
	virtual RID area_get_shape(RID p_area, int p_shape_idx) const = 0;
	virtual Transform area_get_shape_transform(RID p_area, int p_shape_idx) const = 0;
	virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
	virtual void area_clear_shapes(RID p_area) = 0;
	virtual void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) = 0;
	virtual uint32_t area_get_object_instance_ID(RID p_area) const = 0;
	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
	virtual void area_set_transform(RID p_area, const Transform &p_transform) = 0;
	virtual Variant area_get_param(RID p_area, AreaParameter p_param) const = 0;
	virtual Transform area_get_transform(RID p_area) const = 0;
	virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
	virtual void area_set_ray_pickable(RID p_area, bool p_enable) = 0;
	virtual bool area_is_ray_pickable(RID p_area) const = 0;

	// Bodies. body_get_mode, body_get_layer_mask and body_get_user_flags take
	// a second argument that has no effect; a mass of 0 or less is refused.
	// A force-integration receiver is called with the body's direct state,
	// plus the user data when that is not nil.
	virtual RID body_create(BodyMode p_mode, bool p_init_sleeping) = 0;
	virtual void body_set_space(RID p_body, RID p_space) = 0;
	virtual RID body_get_space(RID p_body) const = 0;
	virtual void body_set_mode(RID p_body, BodyMode p_mode) = 0;
	virtual BodyMode body_get_mode(RID p_body, BodyMode p_mode) const = 0;
	virtual void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) = 0;
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) = 0;
	virtual int body_get_shape_count(RID p_body) const = 0;
	virtual RID body_get_shape(RID p_body, int p_shape_idx) const = 0;
	virtual Transform body_get_shape_transform(RID p_body, int p_shape_idx) const = 0;
	virtual void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) = 0;
	virtual bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const = 0;
	virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
	virtual void body_clear_shapes(RID p_body) = 0;
	virtual void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) = 0;
	virtual uint32_t body_get_object_instance_ID(RID p_body) const = 0;
	virtual void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) = 0;
	virtual bool body_is_continuous_collision_detection_enabled(RID p_body) const = 0;
	virtual void body_set_layer_mask(RID p_body, uint32_t p_mask) = 0;
	virtual uint32_t body_get_layer_mask(RID p_body, uint32_t p_mask) const = 0;
	virtual void body_set_user_flags(RID p_body, uint32_t p_flags) = 0;
	virtual uint32_t body_get_user_flags(RID p_body, uint32_t p_flags) const = 0;
	virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) = 0;
	virtual float body_get_param(RID p_body, BodyParameter p_param) const = 0;
	virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) = 0;
	virtual Variant body_get_state(RID p_body, BodyState p_state) const = 0;
	virtual void body_set_applied_force(RID p_body, const Vector3 &p_force) = 0;
	virtual Vector3 body_get_applied_force(RID p_body) const = 0;
	virtual void body_set_applied_torque(RID p_body, const Vector3 &p_torque) = 0;
	virtual Vector3 body_get_applied_torque(RID p_body) const = 0;
	virtual void body_apply_impulse(RID p_body, const Vector3 &p_pos, const Vector3 &p_impulse) = 0;
	virtual void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) = 0;
	virtual void body_set_axis_lock(RID p_body, BodyAxisLock p_lock) = 0;
	virtual BodyAxisLock body_get_axis_lock(RID p_body) const = 0;
	virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;
	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
	virtual int body_get_max_contacts_reported(RID p_body) const = 0;
	virtual void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) = 0;
	virtual float body_get_contacts_reported_depth_treshold(RID p_body) const = 0;
	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
	virtual bool body_is_omitting_force_integration(RID p_body) const = 0;
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) = 0;
	virtual void body_set_ray_pickable(RID p_body, bool p_enable) = 0;
	virtual bool body_is_ray_pickable(RID p_body) const = 0;

	// Joints join body A and body B; an empty B ties A (which must then be in
	// a space) to the space's static body; A and B must differ.
	virtual JointType joint_get_type(RID p_joint) const = 0;
	virtual void joint_set_solver_priority(RID p_joint, int p_priority) = 0;
	virtual int joint_get_solver_priority(RID p_joint) const = 0;
	virtual RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) = 0;
	virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) = 0;
	virtual float pin_joint_get_param(RID p_joint, PinJointParam p_param) const = 0;
	virtual void pin_joint_set_local_A(RID p_joint, const Vector3 &p_A) = 0;
	virtual Vector3 pin_joint_get_local_A(RID p_joint) const = 0;
	virtual void pin_joint_set_local_B(RID p_joint, const Vector3 &p_B) = 0;
	virtual Vector3 pin_joint_get_local_B(RID p_joint) const = 0;
	virtual RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) = 0;
	virtual RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) = 0;
	virtual void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) = 0;
	virtual float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const = 0;
	virtual void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) = 0;
	virtual bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const = 0;
	virtual RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) = 0;
	virtual void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) = 0;
	virtual float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const = 0;
	virtual RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) = 0;
	virtual void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) = 0;
	virtual float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const = 0;
	virtual RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) = 0;
	virtual void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) = 0;
	virtual float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) = 0;
	virtual void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) = 0;
	virtual bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) = 0;

	// The server as a whole. Per fixed step: sync, flush_queries (callbacks of
	// the last step), the scene's fixed work, step.
	virtual void free(RID p_rid) = 0;
	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(float p_step) = 0;
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	virtual void finish() = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;

	PhysicsServer();
	virtual ~PhysicsServer();
};
