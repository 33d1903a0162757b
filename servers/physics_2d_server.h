#pragma once

// The 2D physics interface: shapes, spaces, areas, bodies and joints live in
// the engine behind RID handles; this class fixes the operations, their
// order (the order of the virtual table) and the values of the enumerations,
// which callers store and scripts see as integer constants. Implementations:
// the engine, and the thread wrapper in front of it. The newest server
// constructed is the singleton; a server's destructor clears the singleton
// only when it is that server.
//
// Beside it: the direct body state handed to force-integration callbacks,
// the direct space state that answers queries between steps (with the
// script wrappers that turn its answers into dictionaries and arrays), and
// the reference-counted query parameter and result objects scripts use.

#include "core/math/math_2d.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/physics_script_guard.h"

class Physics2DDirectSpaceState;
class Physics2DShapeQueryParameters;
class Physics2DTestMotionResult;

// The view of one body during its force-integration callback. The engine
// aims one object at each body in turn: it describes the body only while
// that body's callback runs.
class Physics2DDirectBodyState : public Object {
	OV_CLASS(Physics2DDirectBodyState, Object);
	OV_PHYSICS_ENGINE_OWNED

protected:
	static void _bind_methods();

public:
	virtual Vector2 get_total_gravity() const = 0;
	virtual float get_total_linear_damp() const = 0;
	virtual float get_total_angular_damp() const = 0;
	virtual float get_inverse_mass() const = 0;
	virtual float get_inverse_inertia() const = 0;
	virtual void set_linear_velocity(const Vector2 &p_velocity) = 0;
	virtual Vector2 get_linear_velocity() const = 0;
	virtual void set_angular_velocity(float p_velocity) = 0;
	virtual float get_angular_velocity() const = 0; // radians per second
	virtual void set_transform(const Matrix32 &p_transform) = 0;
	virtual Matrix32 get_transform() const = 0;
	virtual void set_sleep_state(bool p_enable) = 0;
	virtual bool is_sleeping() const = 0;

	// Contacts of the last step, 0 to get_contact_count() - 1; an index
	// outside that is an index error and gives the neutral value.
	virtual int get_contact_count() const = 0;
	virtual Vector2 get_contact_local_pos(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_local_normal(int p_contact_idx) const = 0;
	virtual int get_contact_local_shape(int p_contact_idx) const = 0;
	virtual RID get_contact_collider(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_collider_pos(int p_contact_idx) const = 0;
	virtual uint32_t get_contact_collider_id(int p_contact_idx) const = 0;
	// The live object under the collider's instance ID; null once it is gone.
	virtual Object *get_contact_collider_object(int p_contact_idx) const;
	virtual int get_contact_collider_shape(int p_contact_idx) const = 0;
	virtual Variant get_contact_collider_shape_metadata(int p_contact_idx) const = 0;
	virtual Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const = 0;
	virtual float get_step() const = 0; // seconds

	// The default integration: gravity first, then damping (a factor below
	// 0 becomes 0), then the two velocity setters.
	virtual void integrate_forces();
	virtual Physics2DDirectSpaceState *get_space_state() = 0;
};

// Queries against one space, valid only while the space is not being
// stepped. An object is considered when its layer mask meets the query's,
// its kind is in the type mask and its RID is not excluded.
class Physics2DDirectSpaceState : public Object {
	OV_CLASS(Physics2DDirectSpaceState, Object);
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
		Vector2 position;
		Vector2 normal;
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
		Variant metadata;
	};

	struct ShapeResult {
		RID rid;
		uint32_t collider_id = 0;
		Object *collider = nullptr; // may be gone by the time it is read: look up collider_id
		int shape = 0;
		Variant metadata;
	};

	struct ShapeRestInfo {
		Vector2 point;
		Vector2 normal;
		RID rid;
		uint32_t collider_id = 0;
		int shape = 0;
		Vector2 linear_velocity; // the other object's velocity at the point; zero for an area
		Variant metadata;
	};

	// The nearest hit of the segment; false leaves r_result as it was.
	virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                           uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
	// The shapes holding p_point, at most p_result_max, written to r_results;
	// returns how many.
	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
	                            uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
	virtual int intersect_shape(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin,
	                            ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                            uint32_t p_object_type_mask) = 0;
	// Fractions of p_motion (0 to 1): the largest travelled without contact
	// and the smallest with contact; both 1 when the path is free.
	virtual bool cast_motion(const RID &p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin,
	                         float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                         uint32_t p_object_type_mask) = 0;
	// Contact pairs (point on the query shape, point on the other), at most
	// p_result_max pairs into r_results, which holds 2 * p_result_max vectors.
	virtual bool collide_shape(RID p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin,
	                           Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude,
	                           uint32_t p_layer_mask, uint32_t p_object_type_mask) = 0;
	virtual bool rest_info(RID p_shape, const Matrix32 &p_xform, const Vector2 &p_motion, float p_margin,
	                       ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_layer_mask,
	                       uint32_t p_object_type_mask) = 0;

	// The script faces of the queries. A miss is an empty Dictionary or
	// Array, never nil; a null parameters object is an error and a miss; a
	// negative max_results is an error, one above SCRIPT_MAX_RESULTS is
	// clamped to it.
	Dictionary _intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Vector<RID> &p_exclude = Vector<RID>(),
	                          uint32_t p_layer_mask = 0x7FFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION);
	Array _intersect_point(const Vector2 &p_point, int p_max_results = 32, const Vector<RID> &p_exclude = Vector<RID>(),
	                       uint32_t p_layer_mask = 0x7FFFFFFF, uint32_t p_object_type_mask = TYPE_MASK_COLLISION);
	Array _intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Array _cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query);
	Array _collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results = 32);
	Dictionary _get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query);
};

// The inputs of a shape query. It keeps the shape's RID only: the shape
// resource must outlive the queries.
class Physics2DShapeQueryParameters : public Reference {
	OV_CLASS(Physics2DShapeQueryParameters, Reference);

	friend class Physics2DDirectSpaceState;

	RID shape;
	Matrix32 transform;
	Vector2 motion;
	float margin = 0;
	Set<RID> exclude;
	uint32_t layer_mask = 0x7FFFFFFF;
	uint32_t object_type_mask = Physics2DDirectSpaceState::TYPE_MASK_COLLISION;

protected:
	static void _bind_methods();

public:
	// The resource's server handle (any resource: one that is not a shape
	// gives an empty RID). Null is an error and keeps the old shape.
	void set_shape(const Ref<Resource> &p_shape);
	void set_shape_rid(const RID &p_shape) { shape = p_shape; }
	RID get_shape_rid() const { return shape; }
	void set_transform(const Matrix32 &p_transform) { transform = p_transform; }
	Matrix32 get_transform() const { return transform; }
	void set_motion(const Vector2 &p_motion) { motion = p_motion; }
	Vector2 get_motion() const { return motion; }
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
class Physics2DShapeQueryResult : public Reference {
	OV_CLASS(Physics2DShapeQueryResult, Reference);

	friend class Physics2DDirectSpaceState;
	Vector<Physics2DDirectSpaceState::ShapeResult> result;

protected:
	static void _bind_methods();

public:
	int get_result_count() const { return result.size(); }
	RID get_result_rid(int p_idx) const;
	uint32_t get_result_object_id(int p_idx) const;
	Object *get_result_object(int p_idx) const;
	int get_result_object_shape(int p_idx) const;
};

class Physics2DServer : public Object {
	OV_CLASS(Physics2DServer, Object);
	OV_PHYSICS_ENGINE_OWNED

	static Physics2DServer *singleton;

protected:
	static void _bind_methods();

public:
	// The kinds of shape; the data each takes through shape_set_data:
	// LINE: Array [normal (Vector2), distance (real)]; RAY: real length;
	// SEGMENT: Rect2 whose position is one end and whose size is the other;
	// CIRCLE: real radius; RECTANGLE: Vector2 extents; CAPSULE: Vector2
	// (radius, height) or Array [radius, height]; CONVEX_POLYGON: Vector2
	// array of the points (or the engine's packed real array);
	// CONCAVE_POLYGON: Vector2 array of segment end points in pairs (or the
	// engine's packed real array). CUSTOM is reserved: creating it fails.
	enum ShapeType : int {
		SHAPE_LINE,
		SHAPE_RAY,
		SHAPE_SEGMENT,
		SHAPE_CIRCLE,
		SHAPE_RECTANGLE,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_CUSTOM,
	};

	// Tuning values of a space, with a new space's values; any other number
	// is ignored by space_set_param and reads as 0.
	enum SpaceParameter : int {
		SPACE_PARAM_CONTACT_RECYCLE_RADIUS, // 0.01
		SPACE_PARAM_CONTACT_MAX_SEPARATION, // 0.05
		SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, // 0.01
		SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, // 0.01
		SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, // 8 degrees, in radians per second
		SPACE_PARAM_BODY_TIME_TO_SLEEP, // 0.5 seconds
		SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, // 0.01: a joint's bias when its own is 0
	};

	// Parameters of an area, or of a space's default area when given the
	// space's handle; values travel as Variant, with a new area's values.
	enum AreaParameter : int {
		AREA_PARAM_GRAVITY, // real, 9.80665
		AREA_PARAM_GRAVITY_VECTOR, // Vector2, (0, -1)
		AREA_PARAM_GRAVITY_IS_POINT, // bool, false
		AREA_PARAM_GRAVITY_DISTANCE_SCALE, // real, 0
		AREA_PARAM_GRAVITY_POINT_ATTENUATION, // real, 1
		AREA_PARAM_LINEAR_DAMP, // real, 0.1
		AREA_PARAM_ANGULAR_DAMP, // real, 1
		AREA_PARAM_PRIORITY, // integer, 0 (-1 for a space's default area)
	};

	enum AreaSpaceOverrideMode : int {
		AREA_SPACE_OVERRIDE_DISABLED,
		AREA_SPACE_OVERRIDE_COMBINE,
		AREA_SPACE_OVERRIDE_REPLACE,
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
		BODY_PARAM_MASS,
		BODY_PARAM_GRAVITY_SCALE,
		BODY_PARAM_LINEAR_DAMP,
		BODY_PARAM_ANGULAR_DAMP,
		BODY_PARAM_MAX,
	};

	enum BodyState : int {
		BODY_STATE_TRANSFORM, // Matrix32
		BODY_STATE_LINEAR_VELOCITY, // Vector2
		BODY_STATE_ANGULAR_VELOCITY, // real
		BODY_STATE_SLEEPING, // bool
		BODY_STATE_CAN_SLEEP // bool
	};

	enum JointType {
		JOINT_PIN,
		JOINT_GROOVE,
		JOINT_DAMPED_SPRING
	};

	// Every joint has these; a new joint has bias 0 (the space's default
	// bias) and both limits at 3.40282e+38.
	enum JointParam : int {
		JOINT_PARAM_BIAS,
		JOINT_PARAM_MAX_BIAS,
		JOINT_PARAM_MAX_FORCE,
	};

	enum DampedStringParam : int {
		DAMPED_STRING_REST_LENGTH,
		DAMPED_STRING_STIFFNESS,
		DAMPED_STRING_DAMPING
	};

	enum CCDMode : int {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

	// The first argument of an area monitor callback; the others are the
	// other object's RID, its instance ID, its shape index and the area's
	// shape index.
	enum AreaBodyStatus {
		AREA_BODY_ADDED,
		AREA_BODY_REMOVED
	};

	// Figures of the last step, summed over the spaces stepped.
	enum ProcessInfo : int {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	// What body_test_motion found. Without a collision only motion and
	// motion_remainder (zero) are written.
	struct MotionResult {
		Vector2 motion; // the part of the motion the body can make, push-out included
		Vector2 motion_remainder; // the blocked part
		Vector2 collision_point;
		Vector2 collision_normal;
		Vector2 collider_velocity; // at the contact point
		uint32_t collider_id = 0;
		RID collider_rid;
		int collider_shape = 0;
		Variant collider_metadata;
	};

	static Physics2DServer *get_singleton() { return singleton; }

	// The script face of body_test_motion: fills the result object's record
	// (reset first, so a test that finds nothing leaves no old collider in
	// it); a null result object tests and answers only the bool.
	virtual bool _body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin = 0.08,
	                               const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());

	// Shapes: each takes the data of its kind (see ShapeType). shape_collide tests
	// two placed, swept shapes outside any space; with p_result_max above 0 it
	// writes up to that many contacts as point pairs (A's point, then B's) into
	// r_results, which holds 2 * p_result_max vectors.
	virtual RID shape_create(ShapeType p_shape) = 0;
	virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
	virtual void shape_set_custom_solver_bias(RID p_shape, float p_bias) = 0;
	virtual ShapeType shape_get_type(RID p_shape) const = 0;
	virtual Variant shape_get_data(RID p_shape) const = 0;
	virtual float shape_get_custom_solver_bias(RID p_shape) const = 0;
	virtual bool shape_collide(RID p_shape_A, const Matrix32 &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Matrix32 &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) = 0;

	// Spaces. A new space is inactive and owns a default area (priority -1)
	// that area_set_param / area_get_param reach through the space's handle.
	// Its direct state answers only while the space is not being stepped;
	// otherwise null with an error.
	virtual RID space_create() = 0;
	virtual void space_set_active(RID p_space, bool p_active) = 0;
	virtual bool space_is_active(RID p_space) const = 0;
	virtual void space_set_param(RID p_space, SpaceParameter p_param, float p_value) = 0;
	virtual float space_get_param(RID p_space, SpaceParameter p_param) const = 0;
	virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) = 0;
	virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) = 0;
	virtual Vector<Vector2> space_get_contacts(RID p_space) const = 0;
	virtual int space_get_contact_count(RID p_space) const = 0;

	// Areas. The instance ID and parameter calls also take a space's handle
	// and then act on its default area.
	virtual RID area_create() = 0;
	virtual void area_set_space(RID p_area, RID p_space) = 0;
	virtual RID area_get_space(RID p_area) const = 0;
	virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) = 0;
	virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const = 0;
	virtual void area_add_shape(RID p_area, RID p_shape, const Matrix32 &p_transform) = 0;
	virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
	virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Matrix32 &p_transform) = 0;
	virtual int area_get_shape_count(RID p_area) const = 0;
	virtual RID area_get_shape(RID p_area, int p_shape_idx) const = 0;
	virtual Matrix32 area_get_shape_transform(RID p_area, int p_shape_idx) const = 0;
	virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
	virtual void area_clear_shapes(RID p_area) = 0;
	virtual void area_attach_object_instance_ID(RID p_area, uint32_t p_ID) = 0;
	virtual uint32_t area_get_object_instance_ID(RID p_area) const = 0;
	virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
	virtual void area_set_transform(RID p_area, const Matrix32 &p_transform) = 0;
	virtual Variant area_get_param(RID p_area, AreaParameter p_param) const = 0;
	virtual Matrix32 area_get_transform(RID p_area) const = 0;
	virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) = 0;
	virtual void area_set_layer_mask(RID p_area, uint32_t p_mask) = 0;
	virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
	virtual void area_set_pickable(RID p_area, bool p_pickable) = 0;
	virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
	virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;

	// Bodies. A force-integration receiver is called with the body's direct
	// state, plus the user data when that is not nil; receivers and monitor
	// receivers are kept by instance ID.
	virtual RID body_create(BodyMode p_mode, bool p_init_sleeping) = 0;
	virtual void body_set_space(RID p_body, RID p_space) = 0;
	virtual RID body_get_space(RID p_body) const = 0;
	virtual void body_set_mode(RID p_body, BodyMode p_mode) = 0;
	virtual BodyMode body_get_mode(RID p_body) const = 0;
	virtual void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_transform) = 0;
	virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
	virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Matrix32 &p_transform) = 0;
	virtual void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) = 0;
	virtual int body_get_shape_count(RID p_body) const = 0;
	virtual RID body_get_shape(RID p_body, int p_shape_idx) const = 0;
	virtual Matrix32 body_get_shape_transform(RID p_body, int p_shape_idx) const = 0;
	virtual Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const = 0;
	virtual void body_set_shape_as_trigger(RID p_body, int p_shape_idx, bool p_enable) = 0;
	virtual bool body_is_shape_set_as_trigger(RID p_body, int p_shape_idx) const = 0;
	virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
	virtual void body_clear_shapes(RID p_body) = 0;
	virtual void body_attach_object_instance_ID(RID p_body, uint32_t p_ID) = 0;
	virtual uint32_t body_get_object_instance_ID(RID p_body) const = 0;
	virtual void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) = 0;
	virtual CCDMode body_get_continuous_collision_detection_mode(RID p_body) const = 0;
	virtual void body_set_layer_mask(RID p_body, uint32_t p_mask) = 0;
	virtual uint32_t body_get_layer_mask(RID p_body) const = 0;
	virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
	virtual uint32_t body_get_collision_mask(RID p_body) const = 0;
	virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) = 0;
	virtual float body_get_param(RID p_body, BodyParameter p_param) const = 0;
	virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) = 0;
	virtual Variant body_get_state(RID p_body, BodyState p_state) const = 0;
	virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) = 0;
	virtual Vector2 body_get_applied_force(RID p_body) const = 0;
	virtual void body_set_applied_torque(RID p_body, float p_torque) = 0;
	virtual float body_get_applied_torque(RID p_body) const = 0;
	virtual void body_apply_impulse(RID p_body, const Vector2 &p_pos, const Vector2 &p_impulse) = 0;
	virtual void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) = 0;
	virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
	virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;
	virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
	virtual int body_get_max_contacts_reported(RID p_body) const = 0;
	virtual void body_set_one_way_collision_direction(RID p_body, const Vector2 &p_direction) = 0;
	virtual Vector2 body_get_one_way_collision_direction(RID p_body) const = 0;
	virtual void body_set_one_way_collision_max_depth(RID p_body, float p_max_depth) = 0;
	virtual float body_get_one_way_collision_max_depth(RID p_body) const = 0;
	virtual void body_set_contacts_reported_depth_treshold(RID p_body, float p_threshold) = 0;
	virtual float body_get_contacts_reported_depth_treshold(RID p_body) const = 0;
	virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
	virtual bool body_is_omitting_force_integration(RID p_body) const = 0;
	virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) = 0;
	virtual bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) = 0;
	virtual void body_set_pickable(RID p_body, bool p_pickable) = 0;
	virtual bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) = 0;

	// Joints. Parameters outside JointParam read as 0 and are ignored.
	virtual void joint_set_param(RID p_joint, JointParam p_param, float p_value) = 0;
	virtual float joint_get_param(RID p_joint, JointParam p_param) const = 0;
	virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) = 0;
	virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) = 0;
	virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) = 0;
	virtual void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) = 0;
	virtual float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const = 0;
	virtual JointType joint_get_type(RID p_joint) const = 0;

	// The server as a whole. Per fixed step: sync, flush_queries (callbacks of
	// the last step), the scene's fixed work, end_sync, step.
	virtual void free(RID p_rid) = 0;
	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(float p_step) = 0;
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	virtual void end_sync() = 0;
	virtual void finish() = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;
	// The script's form: any number that names no counter answers 0.
	int get_process_info_checked(int p_info);

	Physics2DServer();
	virtual ~Physics2DServer();
};

// The record of one body_test_motion, for scripts.
class Physics2DTestMotionResult : public Reference {
	OV_CLASS(Physics2DTestMotionResult, Reference);

	friend class Physics2DServer;
	Physics2DServer::MotionResult result;

protected:
	static void _bind_methods();

public:
	Physics2DServer::MotionResult *get_result_ptr() { return &result; }

	Vector2 get_motion() const { return result.motion; }
	Vector2 get_motion_remainder() const { return result.motion_remainder; }
	Vector2 get_collision_point() const { return result.collision_point; }
	Vector2 get_collision_normal() const { return result.collision_normal; }
	Vector2 get_collider_velocity() const { return result.collider_velocity; }
	uint32_t get_collider_id() const { return result.collider_id; }
	RID get_collider_rid() const { return result.collider_rid; }
	// The live object under collider_id; null when there is none.
	Object *get_collider() const;
	int get_collider_shape() const { return result.collider_shape; }
};
