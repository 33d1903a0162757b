#include "scene/3d/physics_body.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"

#include <cmath>

// ---------------------------------------------------------------------------
// PhysicsBody

PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode) :
		CollisionObject(PhysicsServer::get_singleton()->body_create(p_mode, false), false) {
}

Vector3 PhysicsBody::get_linear_velocity() const {
	return Vector3();
}

Vector3 PhysicsBody::get_angular_velocity() const {
	return Vector3();
}

float PhysicsBody::get_inverse_mass() const {
	return 0;
}

void PhysicsBody::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody::add_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	PhysicsServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	PhysicsServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &PhysicsBody::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &PhysicsBody::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("add_collision_exception_with", "body:PhysicsBody"), &PhysicsBody::add_collision_exception_with);
	ObjectTypeDB::bind_method(_MD("remove_collision_exception_with", "body:PhysicsBody"), &PhysicsBody::remove_collision_exception_with);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}

// ---------------------------------------------------------------------------
// StaticBody

StaticBody::StaticBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
}

void StaticBody::set_constant_linear_velocity(const Vector3 &p_vel) {
	constant_linear_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_vel) {
	constant_angular_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

void StaticBody::set_friction(float p_friction) {
	if (p_friction < 0 || p_friction > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_friction<0 || p_friction>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_friction));
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void StaticBody::set_bounce(float p_bounce) {
	if (p_bounce < 0 || p_bounce > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bounce<0 || p_bounce>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_bounce));
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, p_bounce);
}

void StaticBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_constant_linear_velocity", "vel"), &StaticBody::set_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_constant_angular_velocity", "vel"), &StaticBody::set_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_linear_velocity"), &StaticBody::get_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_angular_velocity"), &StaticBody::get_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &StaticBody::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &StaticBody::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &StaticBody::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &StaticBody::get_bounce);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
}
