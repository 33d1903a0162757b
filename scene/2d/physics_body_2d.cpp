#include "scene/2d/physics_body_2d.h"

#include "core/object_type_db.h"

void RigidBody2D::set_mode(Mode p_mode) {
	CHECK_INDEX((int)p_mode, MODE_KINEMATIC + 1);
	mode = p_mode;
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	sleeping_changes++;
}

void RigidBody2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &RigidBody2D::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &RigidBody2D::get_mode);
	ObjectTypeDB::bind_method(_MD("set_can_sleep", "able_to_sleep"), &RigidBody2D::set_can_sleep);
	ObjectTypeDB::bind_method(_MD("is_able_to_sleep"), &RigidBody2D::is_able_to_sleep);
	ObjectTypeDB::bind_method(_MD("set_sleeping", "sleeping"), &RigidBody2D::set_sleeping);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &RigidBody2D::is_sleeping);

	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_CHARACTER);
	BIND_CONSTANT(MODE_KINEMATIC);
}
