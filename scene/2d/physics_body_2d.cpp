/*
 * Wraps physics server bodies as scene nodes: a shared base with masks, one-way collision and
 * exceptions, and a static, a kinematic and a rigid node on top. The kinematic node asks the
 * server to test a motion and then moves itself by the result. The rigid node is driven the other
 * way: the server calls _direct_state_changed, which compares the reported contacts with the
 * monitor's entries, emits enter and exit signals, and then copies the body's state into the node.
 * Signal handlers may free the node or switch monitoring, so the code checks for both after
 * emitting.
 */
#include "scene/2d/physics_body_2d.h"

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

#include <cmath>

// ---------------------------------------------------------------------------
// PhysicsBody2D

PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode) :
		CollisionObject2D(Physics2DServer::get_singleton()->body_create(p_mode, false), false) {
	// The server body starts with masks 1 and no one-way direction.
	set_one_way_collision_max_depth(DEFAULT_ONE_WAY_MAX_DEPTH);
	set_pickable(false);
}

// The mask is kept twice, in the node, where the bit getters and setters read it, and in the
// server body. Change it through this setter, or the two drift apart.
void PhysicsBody2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	Physics2DServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer::get_singleton()->body_set_collision_mask(get_rid(), p_mask);
}

// Serves the layers property, which drives both masks with one value; collision/layers and
// collision/mask set them singly.
void PhysicsBody2D::_set_layers(uint32_t p_mask) {
	set_layer_mask(p_mask);
	set_collision_mask(p_mask);
}

// p_bit must be 0 to 31. The mask is rebuilt from the node's copy and sent whole: with a mask of
// 1, setting bit 3 gives 9, and then clearing bit 0 gives 8. The shift uses 1u because bit 31 does
// not fit the positive range of a signed int.
void PhysicsBody2D::set_collision_mask_bit(int p_bit, bool p_value) {
	CHECK_INDEX(p_bit, 32);
	set_collision_mask(p_value ? collision_mask | (1u << p_bit) : collision_mask & ~(1u << p_bit));
}

bool PhysicsBody2D::get_collision_mask_bit(int p_bit) const {
	CHECK_INDEX_V(p_bit, 32, false);
	return collision_mask & (1u << p_bit);
}

void PhysicsBody2D::set_layer_mask_bit(int p_bit, bool p_value) {
	CHECK_INDEX(p_bit, 32);
	set_layer_mask(p_value ? layer_mask | (1u << p_bit) : layer_mask & ~(1u << p_bit));
}

bool PhysicsBody2D::get_layer_mask_bit(int p_bit) const {
	CHECK_INDEX_V(p_bit, 32, false);
	return layer_mask & (1u << p_bit);
}

void PhysicsBody2D::set_one_way_collision_direction(const Vector2 &p_dir) {
	one_way_collision_direction = p_dir;
	Physics2DServer::get_singleton()->body_set_one_way_collision_direction(get_rid(), p_dir);
}

void PhysicsBody2D::set_one_way_collision_max_depth(float p_depth) {
	one_way_collision_max_depth = p_depth;
	Physics2DServer::get_singleton()->body_set_one_way_collision_max_depth(get_rid(), p_depth);
}

// Takes a Node, so the type is found out at run time: a null pointer or a node that is not a
// PhysicsBody2D is refused and the server is not called. The explaining text has to come before
// the failing check, as the check returns.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	Physics2DServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody2D *physics_body = p_node->cast_to<PhysicsBody2D>();
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	Physics2DServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &PhysicsBody2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &PhysicsBody2D::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "mask"), &PhysicsBody2D::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &PhysicsBody2D::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask_bit", "bit", "value"), &PhysicsBody2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_collision_mask_bit", "bit"), &PhysicsBody2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_layer_mask_bit", "bit", "value"), &PhysicsBody2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_layer_mask_bit", "bit"), &PhysicsBody2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("_set_layers", "mask"), &PhysicsBody2D::_set_layers);
	ObjectTypeDB::bind_method(_MD("_get_layers"), &PhysicsBody2D::_get_layers);
	ObjectTypeDB::bind_method(_MD("set_one_way_collision_direction", "dir"), &PhysicsBody2D::set_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("get_one_way_collision_direction"), &PhysicsBody2D::get_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("set_one_way_collision_max_depth", "depth"), &PhysicsBody2D::set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("get_one_way_collision_max_depth"), &PhysicsBody2D::get_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("add_collision_exception_with", "body:PhysicsBody2D"), &PhysicsBody2D::add_collision_exception_with);
	ObjectTypeDB::bind_method(_MD("remove_collision_exception_with", "body:PhysicsBody2D"), &PhysicsBody2D::remove_collision_exception_with);

	const StringName cls = get_type_static();
	// Sets both masks; neither stored nor shown.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS, "", 0), "_set_layers", "_get_layers");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	// A zero direction is how the body starts, so leaving it out of the stored data loses nothing.
	const uint32_t if_set = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "one_way_collision/direction", PROPERTY_HINT_NONE, "", if_set), "set_one_way_collision_direction", "get_one_way_collision_direction");
	// Stored even when 0: a depth of 0 set by hand must not come back as the
	// default.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "one_way_collision/max_depth"), "set_one_way_collision_max_depth", "get_one_way_collision_max_depth");
}

// ---------------------------------------------------------------------------
// StaticBody2D

StaticBody2D::StaticBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {
}

void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	constant_linear_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody2D::set_constant_angular_velocity(float p_vel) {
	constant_angular_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

void StaticBody2D::set_friction(float p_friction) {
	// Both ends are allowed, so 0 and 1 pass. NaN makes both comparisons false and gets by this
	// test, which is why it has its own check below.
	if (p_friction < 0 || p_friction > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_friction<0 || p_friction>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_friction));
	friction = p_friction;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, p_friction);
}

void StaticBody2D::set_bounce(float p_bounce) {
	if (p_bounce < 0 || p_bounce > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bounce<0 || p_bounce>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_bounce));
	bounce = p_bounce;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, p_bounce);
}

void StaticBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_constant_linear_velocity", "vel"), &StaticBody2D::set_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_constant_angular_velocity", "vel"), &StaticBody2D::set_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_linear_velocity"), &StaticBody2D::get_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_angular_velocity"), &StaticBody2D::get_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &StaticBody2D::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &StaticBody2D::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &StaticBody2D::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &StaticBody2D::get_bounce);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
}

// ---------------------------------------------------------------------------
// KinematicBody2D

KinematicBody2D::KinematicBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {
}

// The server tries the motion and splits it. If (10, 0) is asked for and the server reports a
// motion of (6, 0) and a remainder of (4, 0), the node moves by (6, 0), remembers that as travel
// for revert_motion, and returns (4, 0) for the caller to use. A non-finite motion is refused with
// a zero vector, leaving the position and the last collision data as they were.
Vector2 KinematicBody2D::move(const Vector2 &p_motion) {
	CHECK_COND_V(!std::isfinite(p_motion.x) || !std::isfinite(p_motion.y), Vector2());
	Physics2DServer::MotionResult result;
	colliding = Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_motion, margin, &result);

	collider_metadata = result.collider_metadata;
	collider_vel = result.collider_velocity;
	collision_pos = result.collision_point;
	collision_normal = result.collision_normal;
	// These two are written only on a hit, so after a free move they still hold the previous hit's
	// values; their getters hide that by checking colliding first.
	if (colliding) {
		collider_shape = result.collider_shape;
		collider = result.collider_id;
	}

	Matrix32 gt = get_global_transform();
	gt.cols[2] += result.motion;
	set_global_transform(gt);
	travel = result.motion;
	return result.motion_remainder;
}

Vector2 KinematicBody2D::move_to(const Vector2 &p_position) {
	return move(p_position - get_global_pos());
}

// Runs the same server test as move with no result to fill, so neither the node's position nor its
// collision data change. The node must be inside the tree. A refused call returns false, the same
// answer as for a free path.
bool KinematicBody2D::test_move(const Vector2 &p_motion) {
	CHECK_COND_V(!is_inside_tree(), false);
	CHECK_COND_V(!std::isfinite(p_motion.x) || !std::isfinite(p_motion.y), false);
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_motion, margin, nullptr);
}

// Undoes the last move only: travel is zeroed, so a second call in a row changes nothing. The
// collision data is not touched and still describes the undone move.
void KinematicBody2D::revert_motion() {
	Matrix32 gt = get_global_transform();
	gt.cols[2] -= travel;
	travel = Vector2();
	set_global_transform(gt);
}

// Like the getters below, readable only while the last move hit something; otherwise the check
// fails and a zero value is returned.
Vector2 KinematicBody2D::get_collision_pos() const {
	CHECK_COND_V(!colliding, Vector2());
	return collision_pos;
}

Vector2 KinematicBody2D::get_collision_normal() const {
	CHECK_COND_V(!colliding, Vector2());
	return collision_normal;
}

uint32_t KinematicBody2D::get_collider() const {
	CHECK_COND_V(!colliding, 0);
	return collider;
}

int KinematicBody2D::get_collider_shape() const {
	CHECK_COND_V(!colliding, 0);
	return collider_shape;
}

Variant KinematicBody2D::get_collider_metadata() const {
	CHECK_COND_V(!colliding, 0);
	return collider_metadata;
}

// Gives the collider as an object rather than an ID. The lookup yields null if the collider was
// freed since the move, and the result is then an empty Variant. A Reference is wrapped in a
// counted handle, so that the Variant holds a reference to it.
Variant KinematicBody2D::_get_collider() const {
	const uint32_t id = get_collider();
	Object *obj = id ? ObjectDB::get_instance(id) : nullptr;
	if (!obj) {
		return Variant();
	}
	if (Reference *ref = obj->cast_to<Reference>()) {
		return Variant(REF(ref).get_ref_ptr());
	}
	return Variant(obj);
}

void KinematicBody2D::set_collision_margin(float p_margin) {
	CHECK_COND(!std::isfinite(p_margin));
	margin = p_margin;
}

void KinematicBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("move", "rel_vec"), &KinematicBody2D::move);
	ObjectTypeDB::bind_method(_MD("move_to", "position"), &KinematicBody2D::move_to);
	ObjectTypeDB::bind_method(_MD("test_move", "rel_vec"), &KinematicBody2D::test_move);
	ObjectTypeDB::bind_method(_MD("get_travel"), &KinematicBody2D::get_travel);
	ObjectTypeDB::bind_method(_MD("revert_motion"), &KinematicBody2D::revert_motion);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &KinematicBody2D::is_colliding);
	ObjectTypeDB::bind_method(_MD("get_collision_pos"), &KinematicBody2D::get_collision_pos);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &KinematicBody2D::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("get_collider_velocity"), &KinematicBody2D::get_collider_velocity);
	// The script name get_collider is bound to _get_collider; the C++ get_collider, which returns
	// an ID, is not exposed here.
	ObjectTypeDB::bind_method(_MD("get_collider:Object"), &KinematicBody2D::_get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &KinematicBody2D::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_collider_metadata"), &KinematicBody2D::get_collider_metadata);
	ObjectTypeDB::bind_method(_MD("set_collision_margin", "pixels"), &KinematicBody2D::set_collision_margin);
	ObjectTypeDB::bind_method(_MD("get_collision_margin"), &KinematicBody2D::get_collision_margin);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}

// ---------------------------------------------------------------------------
// RigidBody2D

RigidBody2D::RigidBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_RIGID) {
	// The server calls _direct_state_changed on this object by name, so that method has to stay
	// bound in _bind_methods.
	Physics2DServer *ps = Physics2DServer::get_singleton();
	ps->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
	// A server body starts unable to sleep while the node starts able to: the
	// node's value goes over now, or a body that nobody set would stay awake
	// for ever while reporting that it may sleep.
	ps->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, can_sleep);
}

RigidBody2D::~RigidBody2D() {
	// The object model drops this node's connections with it.
	if (contact_monitor) {
		memdelete(contact_monitor);
	}
}

// The table is indexed by the mode's value, so its order has to follow the Mode enum, and the
// range check has to come first to keep the index inside the four entries.
void RigidBody2D::set_mode(Mode p_mode) {
	CHECK_COND(p_mode < MODE_RIGID || p_mode > MODE_KINEMATIC);
	static const Physics2DServer::BodyMode server_mode[] = {
		Physics2DServer::BODY_MODE_RIGID,
		Physics2DServer::BODY_MODE_STATIC,
		Physics2DServer::BODY_MODE_CHARACTER,
		Physics2DServer::BODY_MODE_KINEMATIC,
	};
	mode = p_mode;
	Physics2DServer::get_singleton()->body_set_mode(get_rid(), server_mode[p_mode]);
}

// Zero and negative masses are refused, keeping the old mass. NaN and positive infinity pass the
// first comparison, and the finite check then stops both.
void RigidBody2D::set_mass(float p_mass) {
	if (p_mass <= 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_mass<=0 ' is true.");
		return;
	}
	CHECK_COND(!std::isfinite(p_mass));
	mass = p_mass;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_MASS, mass);
}

// Stores no weight of its own: the value is scaled to a mass and goes through set_mass, so a
// weight of 98 gives a mass of about 10, and zero or a negative weight is refused there.
void RigidBody2D::set_weight(float p_weight) {
	set_mass(p_weight * 0.1020408163265306);
}

// 0 and 1 are included; NaN gets past the comparisons and is caught by the check after them.
void RigidBody2D::set_friction(float p_friction) {
	if (p_friction < 0 || p_friction > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_friction<0 || p_friction>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_friction));
	friction = p_friction;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void RigidBody2D::set_bounce(float p_bounce) {
	if (p_bounce < 0 || p_bounce > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bounce<0 || p_bounce>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_bounce));
	bounce = p_bounce;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

void RigidBody2D::set_gravity_scale(float p_gravity_scale) {
	gravity_scale = p_gravity_scale;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void RigidBody2D::set_linear_damp(float p_linear_damp) {
	if (p_linear_damp < -1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_linear_damp<-1 ' is true.");
		return;
	}
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody2D::set_angular_damp(float p_angular_damp) {
	if (p_angular_damp < -1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_angular_damp<-1 ' is true.");
		return;
	}
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

// state is set only while _direct_state_changed runs. Within that call the value goes straight
// into the body state, so the copy read back from it after the contact pass includes a change made
// by a contact handler. At other times the server is told through body_set_state.
void RigidBody2D::set_linear_velocity(const Vector2 &p_velocity) {
	linear_velocity = p_velocity;
	if (state) {
		state->set_linear_velocity(linear_velocity);
	} else {
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
	}
}

void RigidBody2D::set_angular_velocity(float p_velocity) {
	angular_velocity = p_velocity;
	if (state) {
		state->set_angular_velocity(angular_velocity);
	} else {
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
	}
}

// Replaces the part of the velocity along p_axis and keeps the rest: with a velocity of (3, 4) and
// p_axis (0, 10), the part along the axis, (0, 4), is removed to leave (3, 0), and adding p_axis
// gives (3, 10).
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis) {
	Vector2 v = state ? state->get_linear_velocity() : linear_velocity;
	const Vector2 axis = p_axis.normalized();
	v -= axis * axis.dot(v);
	v += p_axis;
	if (state) {
		set_linear_velocity(v);
	} else {
		// Outside a state callback the server is handed the axis itself, and v only refreshes the
		// node's copy.
		Physics2DServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis);
		linear_velocity = v;
	}
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody2D::set_can_sleep(bool p_active) {
	can_sleep = p_active;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, can_sleep);
}

void RigidBody2D::set_max_contacts_reported(int p_amount) {
	max_contacts_reported = p_amount;
	Physics2DServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
	if (custom_integrator == p_enable) {
		return;
	}
	custom_integrator = p_enable;
	Physics2DServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

// The value is cast straight to the server's enum, so the two enums must keep the same numbers.
void RigidBody2D::set_continuous_collision_detection_mode(CCDMode p_mode) {
	ccd_mode = p_mode;
	Physics2DServer::get_singleton()->body_set_continuous_collision_detection_mode(get_rid(), Physics2DServer::CCDMode(p_mode));
}

void RigidBody2D::apply_impulse(const Vector2 &p_pos, const Vector2 &p_impulse) {
	Physics2DServer::get_singleton()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

void RigidBody2D::set_applied_force(const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_set_applied_force(get_rid(), p_force);
}

Vector2 RigidBody2D::get_applied_force() const {
	return Physics2DServer::get_singleton()->body_get_applied_force(get_rid());
}

// p_result may be null: the server then gets a null pointer and only the returned flag tells the
// outcome. Otherwise the server is given the result object's own storage to fill. The node is not
// moved.
bool RigidBody2D::_test_motion(const Vector2 &p_motion, float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	Ref<Physics2DTestMotionResult> result = p_result;
	Physics2DServer::MotionResult *r = result.is_valid() ? result->get_result_ptr() : nullptr;
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_motion, p_margin, r);
}

// Monitoring switched while a contact pass runs takes effect when the pass
// is over: the pass never works on a discarded monitor.
void RigidBody2D::set_contact_monitor(bool p_enabled) {
	// Compared with monitor_wanted rather than with the pointer, because during a contact pass the
	// pointer still shows the old state until the pass ends.
	if (p_enabled == monitor_wanted) {
		return;
	}
	monitor_wanted = p_enabled;
	if (in_contact_pass) {
		// The request stays pending even if a handler switches monitoring off and on again: the
		// pass then ends by replacing the monitor with an empty one.
		monitor_reset_pending = true;
		return;
	}
	if (p_enabled) {
		contact_monitor = memnew(ContactMonitor);
	} else {
		_discard_contact_monitor();
	}
}

// Drops every entry without a signal, with the tree connections of the
// entries whose node still exists, so that no later tree signal reaches a
// monitor that is gone.
void RigidBody2D::_discard_contact_monitor() {
	if (!contact_monitor) {
		return;
	}
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		Node *node = obj ? obj->cast_to<Node>() : nullptr;
		// An entry whose object was not a Node has no connections, so this is tested first. One
		// signal stands for both, as the two are connected and disconnected together.
		if (node && node->is_connected(sn->enter_tree, this, sn->_body_enter_tree)) {
			node->disconnect(sn->enter_tree, this, sn->_body_enter_tree);
			node->disconnect(sn->exit_tree, this, sn->_body_exit_tree);
		}
	}
	memdelete(contact_monitor);
	contact_monitor = nullptr;
}

// Needs monitoring to be on; otherwise the check fails and an empty array is returned. The array
// starts at the number of entries and shrinks by one for each object already freed: three entries
// with one freed give two filled slots and no gap. Bodies outside the tree are listed too.
Array RigidBody2D::get_colliding_bodies() const {
	CHECK_COND_V(!contact_monitor, Array());
	Array ret;
	ret.resize(contact_monitor->body_map.size());
	int idx = 0;
	for (const Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (!obj) {
			ret.resize(ret.size() - 1);
			continue;
		}
		ret[idx++] = obj;
	}
	return ret;
}

// Applies one change of a shape pair to the monitor and emits its signals; p_status 1 means the
// pair began, any other value that it ended. Returns false only if a handler freed this node, and
// the caller must then return without touching a member. The node's ID is taken up front, because
// after a signal the object may be gone, while a lookup by ID in ObjectDB still works.
bool RigidBody2D::_body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape) {
	const bool body_in = p_status == 1;
	const uint32_t self = get_instance_ID();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_instance);
	CHECK_COND_V(!body_in && !E, true);

	ShapePair sp;
	sp.body_shape = p_body_shape;
	sp.local_shape = p_local_shape;

	if (body_in) {
		if (!E) {
			// The entry goes in before body_enter is emitted, so a handler that calls
			// get_colliding_bodies already finds the body.
			E = contact_monitor->body_map.insert(p_instance, BodyState());
			if (node) {
				E->get().in_scene = node->is_inside_tree();
				// The ID is bound to both connections, so _body_enter_tree and _body_exit_tree can
				// look up the object and its entry.
				node->connect(sn->enter_tree, this, sn->_body_enter_tree, make_binds(p_instance));
				node->connect(sn->exit_tree, this, sn->_body_exit_tree, make_binds(p_instance));
				if (E->get().in_scene) {
					emit_signal(sn->body_enter, node);
					if (!ObjectDB::get_instance(self)) {
						return false;
					}
					// The handler switched monitoring: this monitor is discarded at the end of the
					// pass, so there is no point in adding to it.
					if (monitor_reset_pending) {
						return true;
					}
					// The handler ran arbitrary code, so the entry and the body are looked up
					// afresh. If the body was freed, node becomes null and the pair is stored
					// without a shape signal.
					E = contact_monitor->body_map.find(p_instance);
					if (!E) {
						return true;
					}
					obj = ObjectDB::get_instance(p_instance);
					node = obj ? obj->cast_to<Node>() : nullptr;
				}
			}
		}
		// The pair is kept whatever the object is, so that it leaves again
		// and the entry goes with its last pair.
		Vector<ShapePair> &pairs = E->get().shapes;
		// Pairs are kept sorted: the lower bound is both where an equal pair would be and where a
		// new one has to go in.
		const int at = _pair_lower_bound(pairs, sp);
		if (at < pairs.size() && _pair_equal(pairs[at], sp)) {
			// Two contact points of one pair in one step: one enter.
			return true;
		}
		pairs.insert(at, sp);
		if (node && E->get().in_scene) {
			emit_signal(sn->body_enter_shape, p_instance, node, p_body_shape, p_local_shape);
		}
		return ObjectDB::get_instance(self) != nullptr;
	}

	Vector<ShapePair> &pairs = E->get().shapes;
	const int at = _pair_lower_bound(pairs, sp);
	if (at < pairs.size() && _pair_equal(pairs[at], sp)) {
		pairs.remove(at);
	}
	// Copied before the erase below, which destroys the entry that E and pairs refer to.
	const bool in_scene = E->get().in_scene;
	if (pairs.empty()) {
		contact_monitor->body_map.erase(E);
		// The tree connections go with the entry and before body_exit is emitted, so a handler
		// that moves the body in or out of the tree causes no callback for an entry that is gone.
		if (node) {
			node->disconnect(sn->enter_tree, this, sn->_body_enter_tree);
			node->disconnect(sn->exit_tree, this, sn->_body_exit_tree);
			if (in_scene) {
				emit_signal(sn->body_exit, obj);
				if (!ObjectDB::get_instance(self)) {
					return false;
				}
				if (monitor_reset_pending) {
					return true;
				}
				// A handler may have freed the body. obj is then null and goes out as such in
				// body_exit_shape, while node only serves as a flag from here on and is not
				// dereferenced.
				obj = ObjectDB::get_instance(p_instance);
			}
		}
	}
	if (node && in_scene) {
		emit_signal(sn->body_exit_shape, p_instance, obj, p_body_shape, p_local_shape);
	}
	return ObjectDB::get_instance(self) != nullptr;
}

// Turns the contacts of this step into enter and exit signals by comparing them with the pairs
// known from earlier steps. If a body has pairs with its shapes 0 and 1, and the contacts now show
// 1 and 2, pair 1 is tagged, 2 goes to the added list and 0, left untagged, to the removed list.
// Both lists are complete before the first signal, since handling a change alters the map. Returns
// false if a handler freed this node.
bool RigidBody2D::_contact_pass() {
	Map<uint32_t, BodyState> &body_map = contact_monitor->body_map;
	int pair_count = 0;
	for (Map<uint32_t, BodyState>::Element *E = body_map.front(); E; E = E->next()) {
		Vector<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++) {
			pairs[i].tagged = false;
		}
		// The number of known pairs bounds the removed list, as the number of contacts bounds the
		// added one, so the writes below stay within the scratch lists.
		pair_count += pairs.size();
	}

	// The scratch lists only grow: a steady pile allocates nothing here.
	const int contact_count = MAX(state->get_contact_count(), 0);
	if (added_scratch.size() < contact_count) {
		added_scratch.resize(contact_count);
	}
	if (removed_scratch.size() < pair_count) {
		removed_scratch.resize(pair_count);
	}
	int added = 0;
	int removed = 0;

	for (int i = 0; i < contact_count; i++) {
		const uint32_t id = state->get_contact_collider_id(i);
		ShapePair sp;
		sp.body_shape = state->get_contact_collider_shape(i);
		sp.local_shape = state->get_contact_local_shape(i);
		Map<uint32_t, BodyState>::Element *E = body_map.find(id);
		if (E) {
			Vector<ShapePair> &pairs = E->get().shapes;
			const int at = _pair_lower_bound(pairs, sp);
			if (at < pairs.size() && _pair_equal(pairs[at], sp)) {
				pairs[at].tagged = true;
				continue;
			}
		}
		// Two contact points of a new pair both land here, since tags exist only on known pairs;
		// _body_inout drops the second.
		added_scratch[added++] = AddedContact{ id, sp.body_shape, sp.local_shape };
	}

	for (Map<uint32_t, BodyState>::Element *E = body_map.front(); E; E = E->next()) {
		const Vector<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++) {
			if (!pairs[i].tagged) {
				removed_scratch[removed++] = RemovedContact{ E->key(), pairs[i] };
			}
		}
	}

	// While this flag is set, set_contact_monitor only notes its request and _direct_state_changed
	// refuses to run. Ended pairs are handled before new ones, and a pending reset stops both
	// loops with the remaining signals unsent.
	in_contact_pass = true;
	for (int i = 0; i < removed && !monitor_reset_pending; i++) {
		const RemovedContact &r = removed_scratch[i];
		if (!_body_inout(0, r.id, r.pair.body_shape, r.pair.local_shape)) {
			// in_contact_pass is not cleared on this path, as the object holding it is gone.
			return false;
		}
	}
	for (int i = 0; i < added && !monitor_reset_pending; i++) {
		const AddedContact a = added_scratch[i];
		if (!_body_inout(1, a.id, a.body_shape, a.local_shape)) {
			return false;
		}
	}
	in_contact_pass = false;

	if (monitor_reset_pending) {
		// If monitoring is still wanted, the new monitor starts empty, so bodies that go on
		// touching are reported as entering again in the next pass.
		monitor_reset_pending = false;
		_discard_contact_monitor();
		if (monitor_wanted) {
			contact_monitor = memnew(ContactMonitor);
		}
	}
	return true;
}

// Takes over the body's state when the server calls. The contact pass runs before the transform
// and velocities are copied, so velocities that its handlers set through this node are part of
// what is read back.
void RigidBody2D::_direct_state_changed(Object *p_state) {
	Physics2DDirectBodyState *direct = p_state ? p_state->cast_to<Physics2DDirectBodyState>() : nullptr;
	CHECK_COND(!direct);
	// A handler of the contact pass calling this again would reuse the
	// pass's scratch lists.
	CHECK_COND(in_contact_pass);
	const uint32_t self = get_instance_ID();
	state = direct;

	if (contact_monitor && !_contact_pass()) {
		return; // freed by a handler
	}

	set_block_transform_notify(true);
	// In kinematic mode the server's transform is not copied, and the node keeps its own.
	if (mode != MODE_KINEMATIC) {
		set_global_transform(state->get_transform());
	}
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	sleeping = state->is_sleeping();
	if (get_script_instance()) {
		// Velocity setters called from _integrate_forces still write into state, because it is
		// cleared only afterwards. A velocity that the script sets on the state object directly
		// reaches the node's copy at a later callback.
		get_script_instance()->call("_integrate_forces", state);
		if (!ObjectDB::get_instance(self)) {
			return;
		}
	}
	set_block_transform_notify(false);
	// The pointer is used only for the length of this call; with it cleared, the velocity setters
	// go to the server again.
	state = nullptr;
}

// Runs when a touching body comes into the tree. Its pairs were kept while it was outside, so
// body_enter and the body_enter_shape signals are emitted now, without a new contact.
void RigidBody2D::_body_enter_tree(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	CHECK_COND(!node);
	if (!contact_monitor) {
		return;
	}
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
	CHECK_COND(!E);
	CHECK_COND(E->get().in_scene);
	E->get().in_scene = true;

	const uint32_t self = get_instance_ID();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	emit_signal(sn->body_enter, node);
	for (int i = 0;; i++) {
		// Outside a contact pass a handler can drop the monitor at once, and it can free this node
		// at any time, so the node, monitor, entry and list size are checked again before each
		// pair.
		if (!ObjectDB::get_instance(self) || !contact_monitor) {
			return;
		}
		E = contact_monitor->body_map.find(p_id);
		if (!E || i >= E->get().shapes.size()) {
			return;
		}
		// Copied, since a handler may change the list it came from. The body is looked up for each
		// signal too, and is passed as null once freed.
		const ShapePair sp = E->get().shapes[i];
		emit_signal(sn->body_enter_shape, p_id, ObjectDB::get_instance(p_id), sp.body_shape, sp.local_shape);
	}
}

// Counterpart of _body_enter_tree. The entry and its pairs stay, with in_scene false: when the
// contact later ends, _body_inout emits no second exit, and if the body returns while its entry is
// still there, it is announced again.
void RigidBody2D::_body_exit_tree(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	CHECK_COND(!node);
	if (!contact_monitor) {
		return;
	}
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
	CHECK_COND(!E);
	CHECK_COND(!E->get().in_scene);
	E->get().in_scene = false;

	const uint32_t self = get_instance_ID();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	emit_signal(sn->body_exit, node);
	for (int i = 0;; i++) {
		if (!ObjectDB::get_instance(self) || !contact_monitor) {
			return;
		}
		E = contact_monitor->body_map.find(p_id);
		if (!E || i >= E->get().shapes.size()) {
			return;
		}
		const ShapePair sp = E->get().shapes[i];
		emit_signal(sn->body_exit_shape, p_id, ObjectDB::get_instance(p_id), sp.body_shape, sp.local_shape);
	}
}

void RigidBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &RigidBody2D::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &RigidBody2D::get_mode);
	ObjectTypeDB::bind_method(_MD("set_mass", "mass"), &RigidBody2D::set_mass);
	ObjectTypeDB::bind_method(_MD("get_mass"), &RigidBody2D::get_mass);
	ObjectTypeDB::bind_method(_MD("set_weight", "weight"), &RigidBody2D::set_weight);
	ObjectTypeDB::bind_method(_MD("get_weight"), &RigidBody2D::get_weight);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &RigidBody2D::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &RigidBody2D::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &RigidBody2D::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &RigidBody2D::get_bounce);
	ObjectTypeDB::bind_method(_MD("set_gravity_scale", "gravity_scale"), &RigidBody2D::set_gravity_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_scale"), &RigidBody2D::get_gravity_scale);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &RigidBody2D::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &RigidBody2D::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &RigidBody2D::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &RigidBody2D::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_linear_velocity", "linear_velocity"), &RigidBody2D::set_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_linear_velocity"), &RigidBody2D::get_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_angular_velocity", "angular_velocity"), &RigidBody2D::set_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_angular_velocity"), &RigidBody2D::get_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_max_contacts_reported", "amount"), &RigidBody2D::set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("get_max_contacts_reported"), &RigidBody2D::get_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("set_use_custom_integrator", "enable"), &RigidBody2D::set_use_custom_integrator);
	ObjectTypeDB::bind_method(_MD("is_using_custom_integrator"), &RigidBody2D::is_using_custom_integrator);
	ObjectTypeDB::bind_method(_MD("set_contact_monitor", "enabled"), &RigidBody2D::set_contact_monitor);
	ObjectTypeDB::bind_method(_MD("is_contact_monitor_enabled"), &RigidBody2D::is_contact_monitor_enabled);
	ObjectTypeDB::bind_method(_MD("set_continuous_collision_detection_mode", "mode"), &RigidBody2D::set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("get_continuous_collision_detection_mode"), &RigidBody2D::get_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("set_axis_velocity", "axis_velocity"), &RigidBody2D::set_axis_velocity);
	ObjectTypeDB::bind_method(_MD("apply_impulse", "pos", "impulse"), &RigidBody2D::apply_impulse);
	ObjectTypeDB::bind_method(_MD("set_applied_force", "force"), &RigidBody2D::set_applied_force);
	ObjectTypeDB::bind_method(_MD("get_applied_force"), &RigidBody2D::get_applied_force);
	ObjectTypeDB::bind_method(_MD("set_sleeping", "sleeping"), &RigidBody2D::set_sleeping);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &RigidBody2D::is_sleeping);
	ObjectTypeDB::bind_method(_MD("set_can_sleep", "able_to_sleep"), &RigidBody2D::set_can_sleep);
	ObjectTypeDB::bind_method(_MD("is_able_to_sleep"), &RigidBody2D::is_able_to_sleep);
	ObjectTypeDB::bind_method(_MD("test_motion", "motion", "margin", "result:Physics2DTestMotionResult"), &RigidBody2D::_test_motion, DEFVAL(0.08), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("_direct_state_changed"), &RigidBody2D::_direct_state_changed);
	ObjectTypeDB::bind_method(_MD("_body_enter_tree"), &RigidBody2D::_body_enter_tree);
	ObjectTypeDB::bind_method(_MD("_body_exit_tree"), &RigidBody2D::_body_exit_tree);
	ObjectTypeDB::bind_method(_MD("get_colliding_bodies"), &RigidBody2D::get_colliding_bodies);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Weight is shown in the editor but not stored, as it follows from the mass, which is.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_weight", "get_weight");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"), "set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "contacts_reported"), "set_max_contacts_reported", "get_max_contacts_reported");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "velocity/linear"), "set_linear_velocity", "get_linear_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "velocity/angular"), "set_angular_velocity", "get_angular_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "damp_override/linear", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "damp_override/angular", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");

	// The ID is sent along with the object because the object can be null when an earlier handler
	// has freed the body.
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter", PropertyInfo(Variant::OBJECT, "body")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit", PropertyInfo(Variant::OBJECT, "body")));

	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_KINEMATIC);
	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_CHARACTER);
	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);
}
