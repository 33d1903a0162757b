// The physics server interfaces as scripts see them: the bind tables as
// data (names, argument names and types, which arguments have defaults,
// result types, const marks, constants), call errors, the defaults reaching
// the servers, "free" refused, and the singletons. The query wrappers and the
// direct body states are in test_physics_direct_state.cpp.

#include <gtest/gtest.h>

#include "core/object_type_db.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// "name(arg: type, arg: type =) -> result [const]" for every method the
// class itself binds, in registration order; "=" marks an argument with a
// default.
std::vector<std::string> bind_listing(const StringName &p_type) {
	// The listing is built from the live registry rather than from headers, so any change to a
	// bound name, argument, default or const mark changes a string here and fails the comparison
	// with the tables below.
	std::vector<std::string> out;
	List<MethodInfo> methods;
	// The last argument keeps inherited methods out, so binds that belong to a base class do not
	// appear in the listing.
	ObjectTypeDB::get_method_list(p_type, &methods, true);
	for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		// The list gives only a MethodInfo; the MethodBind found by name is what knows the default
		// count and the const mark. It is used without a null check, so each listed name must
		// resolve to a bind.
		MethodBind *mb = ObjectTypeDB::get_method(p_type, E->get().name);
		std::string s = String(E->get().name).utf8().get_data();
		s += "(";
		// Defaults can only belong to trailing arguments, so the first argument with a default
		// follows from the two counts. body_test_motion has 4 arguments and 2 defaults, which
		// gives 2, and so margin and result are marked. With no defaults this equals the argument
		// count and nothing is marked.
		int first_default = mb->get_argument_count() - mb->get_default_argument_count();
		for (int i = 0; i < mb->get_argument_count(); i++) {
			PropertyInfo pi = mb->get_argument_info(i);
			// The separator goes before every argument except the first, so a method without
			// arguments leaves empty parentheses, as in "space_create() -> RID".
			s += (i ? ", " : "") + std::string(pi.name.utf8().get_data()) + ": " +
			     Variant::get_type_name(pi.type).utf8().get_data() + (i >= first_default ? " =" : "");
		}
		// Index -1 asks for the result type. A method that returns nothing and one that returns a
		// Variant of changing type both read "-> Nil": body_set_state and body_get_state look
		// alike here except for the const mark.
		s += ") -> " + std::string(Variant::get_type_name(mb->get_argument_type(-1)).utf8().get_data());
		if (mb->is_const())
			s += " const";
		out.push_back(s);
	}
	return out;
}

// One expected constant. It is a plain aggregate so that the tables can be written as brace lists,
// and the name points to a string literal, which outlives the tables.
struct Constant {
	const char *name;
	int value;
};

// Compares a class's own integer constants with a table, position by position. Both the set of
// names and the order in which they were registered must match, so a table row may not be moved
// for tidiness.
void expect_constants(const StringName &p_type, const std::vector<Constant> &p_expected) {
	List<String> names;
	ObjectTypeDB::get_integer_constant_list(p_type, &names, true);
	// This must be an ASSERT: the loop below indexes p_expected by the position in the registry's
	// list, and a longer list would read past the end of the table. It leaves only this helper, so
	// the calling test still goes on to its next table.
	ASSERT_EQ(names.size(), (int)p_expected.size());
	int i = 0;
	for (List<String>::Element *E = names.front(); E; E = E->next(), i++) {
		EXPECT_EQ(E->get(), String(p_expected[i].name)) << i;
		// The value is looked up by the registered name, not by the expected one. If two rows are
		// swapped, the name check fails first and this line compares the value of the name
		// actually registered.
		EXPECT_EQ(ObjectTypeDB::get_integer_constant(p_type, E->get()), p_expected[i].value) << p_expected[i].name;
	}
}

// Expected 2D binds in the format of bind_listing. The vectors are compared element by element, so
// a new bind needs its row at the place where it is registered. Enumerations appear as int, and a
// parameter bound without a name appears as arg plus its position from 0, as in get_process_info.
// The userdata of body_set_force_integration_callback has no default here, while the 3D table
// gives it one.
const std::vector<std::string> physics_2d_server_binds = {
	"shape_create(type: int) -> RID",
	"shape_set_data(shape: RID, data: Nil) -> Nil",
	"shape_get_type(shape: RID) -> int const",
	"shape_get_data(shape: RID) -> Nil const",
	"space_create() -> RID",
	"space_set_active(space: RID, active: bool) -> Nil",
	"space_is_active(space: RID) -> bool const",
	"space_set_param(space: RID, param: int, value: float) -> Nil",
	"space_get_param(space: RID, param: int) -> float const",
	"space_get_direct_state(space: RID) -> Object",
	"area_create() -> RID",
	"area_set_space(area: RID, space: RID) -> Nil",
	"area_get_space(area: RID) -> RID const",
	"area_set_space_override_mode(area: RID, mode: int) -> Nil",
	"area_get_space_override_mode(area: RID) -> int const",
	"area_add_shape(area: RID, shape: RID, transform: Matrix32 =) -> Nil",
	"area_set_shape(area: RID, shape_idx: int, shape: RID) -> Nil",
	"area_set_shape_transform(area: RID, shape_idx: int, transform: Matrix32) -> Nil",
	"area_get_shape_count(area: RID) -> int const",
	"area_get_shape(area: RID, shape_idx: int) -> RID const",
	"area_get_shape_transform(area: RID, shape_idx: int) -> Matrix32 const",
	"area_remove_shape(area: RID, shape_idx: int) -> Nil",
	"area_clear_shapes(area: RID) -> Nil",
	"area_set_layer_mask(area: RID, mask: int) -> Nil",
	"area_set_collision_mask(area: RID, mask: int) -> Nil",
	"area_set_param(area: RID, param: int, value: Nil) -> Nil",
	"area_set_transform(area: RID, transform: Matrix32) -> Nil",
	"area_get_param(area: RID, param: int) -> Nil const",
	"area_get_transform(area: RID) -> Matrix32 const",
	"area_attach_object_instance_ID(area: RID, id: int) -> Nil",
	"area_get_object_instance_ID(area: RID) -> int const",
	"area_set_monitor_callback(area: RID, receiver: Object, method: String) -> Nil",
	"body_create(mode: int =, init_sleeping: bool =) -> RID",
	"body_set_space(body: RID, space: RID) -> Nil",
	"body_get_space(body: RID) -> RID const",
	"body_set_mode(body: RID, mode: int) -> Nil",
	"body_get_mode(body: RID) -> int const",
	"body_add_shape(body: RID, shape: RID, transform: Matrix32 =) -> Nil",
	"body_set_shape(body: RID, shape_idx: int, shape: RID) -> Nil",
	"body_set_shape_transform(body: RID, shape_idx: int, transform: Matrix32) -> Nil",
	"body_set_shape_metadata(body: RID, shape_idx: int, metadata: Nil) -> Nil",
	"body_get_shape_count(body: RID) -> int const",
	"body_get_shape(body: RID, shape_idx: int) -> RID const",
	"body_get_shape_transform(body: RID, shape_idx: int) -> Matrix32 const",
	"body_get_shape_metadata(body: RID, shape_idx: int) -> Nil const",
	"body_remove_shape(body: RID, shape_idx: int) -> Nil",
	"body_clear_shapes(body: RID) -> Nil",
	"body_set_shape_as_trigger(body: RID, shape_idx: int, enable: bool) -> Nil",
	"body_is_shape_set_as_trigger(body: RID, shape_idx: int) -> bool const",
	"body_attach_object_instance_ID(body: RID, id: int) -> Nil",
	"body_get_object_instance_ID(body: RID) -> int const",
	"body_set_continuous_collision_detection_mode(body: RID, mode: int) -> Nil",
	"body_get_continuous_collision_detection_mode(body: RID) -> int const",
	"body_set_layer_mask(body: RID, mask: int) -> Nil",
	"body_get_layer_mask(body: RID) -> int const",
	"body_set_collision_mask(body: RID, mask: int) -> Nil",
	"body_get_collision_mask(body: RID) -> int const",
	"body_set_param(body: RID, param: int, value: float) -> Nil",
	"body_get_param(body: RID, param: int) -> float const",
	"body_set_state(body: RID, state: int, value: Nil) -> Nil",
	"body_get_state(body: RID, state: int) -> Nil const",
	"body_apply_impulse(body: RID, pos: Vector2, impulse: Vector2) -> Nil",
	"body_set_axis_velocity(body: RID, axis_velocity: Vector2) -> Nil",
	"body_add_collision_exception(body: RID, excepted_body: RID) -> Nil",
	"body_remove_collision_exception(body: RID, excepted_body: RID) -> Nil",
	"body_set_max_contacts_reported(body: RID, amount: int) -> Nil",
	"body_get_max_contacts_reported(body: RID) -> int const",
	"body_set_one_way_collision_direction(body: RID, normal: Vector2) -> Nil",
	"body_get_one_way_collision_direction(body: RID) -> Vector2 const",
	"body_set_one_way_collision_max_depth(body: RID, depth: float) -> Nil",
	"body_get_one_way_collision_max_depth(body: RID) -> float const",
	"body_set_omit_force_integration(body: RID, enable: bool) -> Nil",
	"body_is_omitting_force_integration(body: RID) -> bool const",
	"body_set_force_integration_callback(body: RID, receiver: Object, method: String, userdata: Nil) -> Nil",
	"body_test_motion(body: RID, motion: Vector2, margin: float =, result: Object =) -> bool",
	"joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"joint_get_param(joint: RID, param: int) -> float const",
	"pin_joint_create(anchor: Vector2, body_a: RID, body_b: RID =) -> RID",
	"groove_joint_create(groove1_a: Vector2, groove2_a: Vector2, anchor_b: Vector2, body_a: RID =, body_b: RID =) -> RID",
	"damped_spring_joint_create(anchor_a: Vector2, anchor_b: Vector2, body_a: RID, body_b: RID =) -> RID",
	"damped_string_joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"damped_string_joint_get_param(joint: RID, param: int) -> float const",
	"joint_get_type(joint: RID) -> int const",
	"free_rid(rid: RID) -> Nil",
	"set_active(active: bool) -> Nil",
	"get_process_info(arg0: int) -> int",
};

// Expected 3D binds, under the same rules of order and format. The rows look much like the 2D ones
// but are not interchangeable: transforms are Transform instead of Matrix32, body_get_mode takes a
// second, unnamed argument (arg1), areas and bodies have ray_pickable pairs, and there are no
// layer or collision masks. The two generic_6dof getters carry no const mark, and the listing must
// show that.
const std::vector<std::string> physics_server_binds = {
	"shape_create(type: int) -> RID",
	"shape_set_data(shape: RID, data: Nil) -> Nil",
	"shape_get_type(shape: RID) -> int const",
	"shape_get_data(shape: RID) -> Nil const",
	"space_create() -> RID",
	"space_set_active(space: RID, active: bool) -> Nil",
	"space_is_active(space: RID) -> bool const",
	"space_set_param(space: RID, param: int, value: float) -> Nil",
	"space_get_param(space: RID, param: int) -> float const",
	"space_get_direct_state(space: RID) -> Object",
	"area_create() -> RID",
	"area_set_space(area: RID, space: RID) -> Nil",
	"area_get_space(area: RID) -> RID const",
	"area_set_space_override_mode(area: RID, mode: int) -> Nil",
	"area_get_space_override_mode(area: RID) -> int const",
	"area_add_shape(area: RID, shape: RID, transform: Transform =) -> Nil",
	"area_set_shape(area: RID, shape_idx: int, shape: RID) -> Nil",
	"area_set_shape_transform(area: RID, shape_idx: int, transform: Transform) -> Nil",
	"area_get_shape_count(area: RID) -> int const",
	"area_get_shape(area: RID, shape_idx: int) -> RID const",
	"area_get_shape_transform(area: RID, shape_idx: int) -> Transform const",
	"area_remove_shape(area: RID, shape_idx: int) -> Nil",
	"area_clear_shapes(area: RID) -> Nil",
	"area_set_param(area: RID, param: int, value: Nil) -> Nil",
	"area_set_transform(area: RID, transform: Transform) -> Nil",
	"area_get_param(area: RID, param: int) -> Nil const",
	"area_get_transform(area: RID) -> Transform const",
	"area_attach_object_instance_ID(area: RID, id: int) -> Nil",
	"area_get_object_instance_ID(area: RID) -> int const",
	"area_set_monitor_callback(area: RID, receiver: Object, method: String) -> Nil",
	"area_set_ray_pickable(area: RID, enable: bool) -> Nil",
	"area_is_ray_pickable(area: RID) -> bool const",
	"body_create(mode: int =, init_sleeping: bool =) -> RID",
	"body_set_space(body: RID, space: RID) -> Nil",
	"body_get_space(body: RID) -> RID const",
	"body_set_mode(body: RID, mode: int) -> Nil",
	"body_get_mode(body: RID, arg1: int) -> int const",
	"body_add_shape(body: RID, shape: RID, transform: Transform =) -> Nil",
	"body_set_shape(body: RID, shape_idx: int, shape: RID) -> Nil",
	"body_set_shape_transform(body: RID, shape_idx: int, transform: Transform) -> Nil",
	"body_get_shape_count(body: RID) -> int const",
	"body_get_shape(body: RID, shape_idx: int) -> RID const",
	"body_get_shape_transform(body: RID, shape_idx: int) -> Transform const",
	"body_remove_shape(body: RID, shape_idx: int) -> Nil",
	"body_clear_shapes(body: RID) -> Nil",
	"body_attach_object_instance_ID(body: RID, id: int) -> Nil",
	"body_get_object_instance_ID(body: RID) -> int const",
	"body_set_enable_continuous_collision_detection(body: RID, enable: bool) -> Nil",
	"body_is_continuous_collision_detection_enabled(body: RID) -> bool const",
	"body_set_param(body: RID, param: int, value: float) -> Nil",
	"body_get_param(body: RID, param: int) -> float const",
	"body_set_state(body: RID, state: int, value: Nil) -> Nil",
	"body_get_state(body: RID, state: int) -> Nil const",
	"body_apply_impulse(body: RID, pos: Vector3, impulse: Vector3) -> Nil",
	"body_set_axis_velocity(body: RID, axis_velocity: Vector3) -> Nil",
	"body_set_axis_lock(body: RID, axis: int) -> Nil",
	"body_get_axis_lock(body: RID) -> int const",
	"body_add_collision_exception(body: RID, excepted_body: RID) -> Nil",
	"body_remove_collision_exception(body: RID, excepted_body: RID) -> Nil",
	"body_set_max_contacts_reported(body: RID, amount: int) -> Nil",
	"body_get_max_contacts_reported(body: RID) -> int const",
	"body_set_omit_force_integration(body: RID, enable: bool) -> Nil",
	"body_is_omitting_force_integration(body: RID) -> bool const",
	"body_set_force_integration_callback(body: RID, receiver: Object, method: String, userdata: Nil =) -> Nil",
	"body_set_ray_pickable(body: RID, enable: bool) -> Nil",
	"body_is_ray_pickable(body: RID) -> bool const",
	"joint_create_pin(body_A: RID, local_A: Vector3, body_B: RID, local_B: Vector3) -> RID",
	"pin_joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"pin_joint_get_param(joint: RID, param: int) -> float const",
	"pin_joint_set_local_A(joint: RID, local_A: Vector3) -> Nil",
	"pin_joint_get_local_A(joint: RID) -> Vector3 const",
	"pin_joint_set_local_B(joint: RID, local_B: Vector3) -> Nil",
	"pin_joint_get_local_B(joint: RID) -> Vector3 const",
	"joint_create_hinge(body_A: RID, hinge_A: Transform, body_B: RID, hinge_B: Transform) -> RID",
	"hinge_joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"hinge_joint_get_param(joint: RID, param: int) -> float const",
	"hinge_joint_set_flag(joint: RID, flag: int, enabled: bool) -> Nil",
	"hinge_joint_get_flag(joint: RID, flag: int) -> bool const",
	"joint_create_slider(body_A: RID, local_ref_A: Transform, body_B: RID, local_ref_B: Transform) -> RID",
	"slider_joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"slider_joint_get_param(joint: RID, param: int) -> float const",
	"joint_create_cone_twist(body_A: RID, local_ref_A: Transform, body_B: RID, local_ref_B: Transform) -> RID",
	"cone_twist_joint_set_param(joint: RID, param: int, value: float) -> Nil",
	"cone_twist_joint_get_param(joint: RID, param: int) -> float const",
	"joint_get_type(joint: RID) -> int const",
	"joint_set_solver_priority(joint: RID, priority: int) -> Nil",
	"joint_get_solver_priority(joint: RID) -> int const",
	"joint_create_generic_6dof(body_A: RID, local_ref_A: Transform, body_B: RID, local_ref_B: Transform) -> RID",
	"generic_6dof_joint_set_param(joint: RID, axis: int, param: int, value: float) -> Nil",
	"generic_6dof_joint_get_param(joint: RID, axis: int, param: int) -> float",
	"generic_6dof_joint_set_flag(joint: RID, axis: int, flag: int, enable: bool) -> Nil",
	"generic_6dof_joint_get_flag(joint: RID, axis: int, flag: int) -> bool",
	"free_rid(rid: RID) -> Nil",
	"set_active(active: bool) -> Nil",
	"get_process_info(arg0: int) -> int",
};

// The rows follow registration order, not numeric order: AREA_SPACE_OVERRIDE_COMBINE (1) stands
// before AREA_SPACE_OVERRIDE_DISABLED (0). Values repeat between groups, since each group counts
// from its own start. The shape values go from 0 to 2 because SHAPE_RAY, which the C++ interface
// has, is not among the constants given to scripts.
const std::vector<Constant> physics_2d_server_constants = {
	{ "SHAPE_LINE", 0 }, { "SHAPE_SEGMENT", 2 }, { "SHAPE_CIRCLE", 3 }, { "SHAPE_RECTANGLE", 4 },
	{ "SHAPE_CAPSULE", 5 }, { "SHAPE_CONVEX_POLYGON", 6 }, { "SHAPE_CONCAVE_POLYGON", 7 }, { "SHAPE_CUSTOM", 8 },
	{ "AREA_PARAM_GRAVITY", 0 }, { "AREA_PARAM_GRAVITY_VECTOR", 1 }, { "AREA_PARAM_GRAVITY_IS_POINT", 2 },
	{ "AREA_PARAM_GRAVITY_DISTANCE_SCALE", 3 }, { "AREA_PARAM_GRAVITY_POINT_ATTENUATION", 4 },
	{ "AREA_PARAM_LINEAR_DAMP", 5 }, { "AREA_PARAM_ANGULAR_DAMP", 6 }, { "AREA_PARAM_PRIORITY", 7 },
	{ "AREA_SPACE_OVERRIDE_COMBINE", 1 }, { "AREA_SPACE_OVERRIDE_DISABLED", 0 }, { "AREA_SPACE_OVERRIDE_REPLACE", 2 },
	{ "BODY_MODE_STATIC", 0 }, { "BODY_MODE_KINEMATIC", 1 }, { "BODY_MODE_RIGID", 2 }, { "BODY_MODE_CHARACTER", 3 },
	{ "BODY_PARAM_BOUNCE", 0 }, { "BODY_PARAM_FRICTION", 1 }, { "BODY_PARAM_MASS", 2 },
	{ "BODY_PARAM_GRAVITY_SCALE", 3 }, { "BODY_PARAM_LINEAR_DAMP", 4 }, { "BODY_PARAM_ANGULAR_DAMP", 5 },
	{ "BODY_PARAM_MAX", 6 }, { "BODY_STATE_TRANSFORM", 0 }, { "BODY_STATE_LINEAR_VELOCITY", 1 },
	{ "BODY_STATE_ANGULAR_VELOCITY", 2 }, { "BODY_STATE_SLEEPING", 3 }, { "BODY_STATE_CAN_SLEEP", 4 },
	{ "JOINT_PIN", 0 }, { "JOINT_GROOVE", 1 }, { "JOINT_DAMPED_SPRING", 2 }, { "DAMPED_STRING_REST_LENGTH", 0 },
	{ "DAMPED_STRING_STIFFNESS", 1 }, { "DAMPED_STRING_DAMPING", 2 }, { "CCD_MODE_DISABLED", 0 },
	{ "CCD_MODE_CAST_RAY", 1 }, { "CCD_MODE_CAST_SHAPE", 2 }, { "AREA_BODY_ADDED", 0 }, { "AREA_BODY_REMOVED", 1 },
	{ "INFO_ACTIVE_OBJECTS", 0 }, { "INFO_COLLISION_PAIRS", 1 }, { "INFO_ISLAND_COUNT", 2 },
};

// The same name can have another value than in 2D: SHAPE_CAPSULE is 4 here and 5 there, and
// JOINT_PIN is 0 in both. Order is again that of registration, so BODY_PARAM_ANGULAR_DAMP (5)
// comes before BODY_PARAM_LINEAR_DAMP (4).
const std::vector<Constant> physics_server_constants = {
	{ "JOINT_PIN", 0 }, { "JOINT_HINGE", 1 }, { "JOINT_SLIDER", 2 }, { "JOINT_CONE_TWIST", 3 }, { "JOINT_6DOF", 4 },
	{ "PIN_JOINT_BIAS", 0 }, { "PIN_JOINT_DAMPING", 1 }, { "PIN_JOINT_IMPULSE_CLAMP", 2 }, { "HINGE_JOINT_BIAS", 0 },
	{ "HINGE_JOINT_LIMIT_UPPER", 1 }, { "HINGE_JOINT_LIMIT_LOWER", 2 }, { "HINGE_JOINT_LIMIT_BIAS", 3 },
	{ "HINGE_JOINT_LIMIT_SOFTNESS", 4 }, { "HINGE_JOINT_LIMIT_RELAXATION", 5 },
	{ "HINGE_JOINT_MOTOR_TARGET_VELOCITY", 6 }, { "HINGE_JOINT_MOTOR_MAX_IMPULSE", 7 },
	{ "HINGE_JOINT_FLAG_USE_LIMIT", 0 }, { "HINGE_JOINT_FLAG_ENABLE_MOTOR", 1 },
	{ "SLIDER_JOINT_LINEAR_LIMIT_UPPER", 0 }, { "SLIDER_JOINT_LINEAR_LIMIT_LOWER", 1 },
	{ "SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS", 2 }, { "SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION", 3 },
	{ "SLIDER_JOINT_LINEAR_LIMIT_DAMPING", 4 }, { "SLIDER_JOINT_LINEAR_MOTION_SOFTNESS", 5 },
	{ "SLIDER_JOINT_LINEAR_MOTION_RESTITUTION", 6 }, { "SLIDER_JOINT_LINEAR_MOTION_DAMPING", 7 },
	{ "SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS", 8 }, { "SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION", 9 },
	{ "SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING", 10 }, { "SLIDER_JOINT_ANGULAR_LIMIT_UPPER", 11 },
	{ "SLIDER_JOINT_ANGULAR_LIMIT_LOWER", 12 }, { "SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS", 13 },
	{ "SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION", 14 }, { "SLIDER_JOINT_ANGULAR_LIMIT_DAMPING", 15 },
	{ "SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS", 16 }, { "SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION", 17 },
	{ "SLIDER_JOINT_ANGULAR_MOTION_DAMPING", 18 }, { "SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS", 19 },
	{ "SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION", 20 }, { "SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING", 21 },
	{ "SLIDER_JOINT_MAX", 22 }, { "CONE_TWIST_JOINT_SWING_SPAN", 0 }, { "CONE_TWIST_JOINT_TWIST_SPAN", 1 },
	{ "CONE_TWIST_JOINT_BIAS", 2 }, { "CONE_TWIST_JOINT_SOFTNESS", 3 }, { "CONE_TWIST_JOINT_RELAXATION", 4 },
	{ "G6DOF_JOINT_LINEAR_LOWER_LIMIT", 0 }, { "G6DOF_JOINT_LINEAR_UPPER_LIMIT", 1 },
	{ "G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS", 2 }, { "G6DOF_JOINT_LINEAR_RESTITUTION", 3 },
	{ "G6DOF_JOINT_LINEAR_DAMPING", 4 }, { "G6DOF_JOINT_ANGULAR_LOWER_LIMIT", 5 },
	{ "G6DOF_JOINT_ANGULAR_UPPER_LIMIT", 6 }, { "G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS", 7 },
	{ "G6DOF_JOINT_ANGULAR_DAMPING", 8 }, { "G6DOF_JOINT_ANGULAR_RESTITUTION", 9 },
	{ "G6DOF_JOINT_ANGULAR_FORCE_LIMIT", 10 }, { "G6DOF_JOINT_ANGULAR_ERP", 11 },
	{ "G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY", 12 }, { "G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT", 13 },
	{ "G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT", 0 }, { "G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT", 1 },
	{ "G6DOF_JOINT_FLAG_ENABLE_MOTOR", 2 }, { "SHAPE_PLANE", 0 }, { "SHAPE_RAY", 1 }, { "SHAPE_SPHERE", 2 },
	{ "SHAPE_BOX", 3 }, { "SHAPE_CAPSULE", 4 }, { "SHAPE_CONVEX_POLYGON", 5 }, { "SHAPE_CONCAVE_POLYGON", 6 },
	{ "SHAPE_HEIGHTMAP", 7 }, { "SHAPE_CUSTOM", 8 }, { "AREA_PARAM_GRAVITY", 0 }, { "AREA_PARAM_GRAVITY_VECTOR", 1 },
	{ "AREA_PARAM_GRAVITY_IS_POINT", 2 }, { "AREA_PARAM_GRAVITY_DISTANCE_SCALE", 3 },
	{ "AREA_PARAM_GRAVITY_POINT_ATTENUATION", 4 }, { "AREA_PARAM_LINEAR_DAMP", 5 }, { "AREA_PARAM_ANGULAR_DAMP", 6 },
	{ "AREA_PARAM_PRIORITY", 7 }, { "AREA_SPACE_OVERRIDE_COMBINE", 1 }, { "AREA_SPACE_OVERRIDE_DISABLED", 0 },
	{ "AREA_SPACE_OVERRIDE_REPLACE", 2 }, { "BODY_MODE_STATIC", 0 }, { "BODY_MODE_KINEMATIC", 1 },
	{ "BODY_MODE_RIGID", 2 }, { "BODY_MODE_CHARACTER", 3 }, { "BODY_PARAM_BOUNCE", 0 }, { "BODY_PARAM_FRICTION", 1 },
	{ "BODY_PARAM_MASS", 2 }, { "BODY_PARAM_GRAVITY_SCALE", 3 }, { "BODY_PARAM_ANGULAR_DAMP", 5 },
	{ "BODY_PARAM_LINEAR_DAMP", 4 }, { "BODY_PARAM_MAX", 6 }, { "BODY_STATE_TRANSFORM", 0 },
	{ "BODY_STATE_LINEAR_VELOCITY", 1 }, { "BODY_STATE_ANGULAR_VELOCITY", 2 }, { "BODY_STATE_SLEEPING", 3 },
	{ "BODY_STATE_CAN_SLEEP", 4 }, { "AREA_BODY_ADDED", 0 }, { "AREA_BODY_REMOVED", 1 }, { "INFO_ACTIVE_OBJECTS", 0 },
	{ "INFO_COLLISION_PAIRS", 1 }, { "INFO_ISLAND_COUNT", 2 },
};

// The null servers, with a record of what the bound calls handed over where
// the null answer would not show it.
class RecordingPhysics2D : public Physics2DServerSW {
public:
	int test_motion_calls = 0;
	// Starts at a value that no test passes, so a recorded 0.08 can only have come from a call.
	float margin = -1;
	// Tells whether the last motion test was given somewhere to write its result, that is, whether
	// the wrapper turned its result argument into a non-null pointer.
	bool had_result = false;
	// It stays as set until a test changes it, so a test that wants a hit and then a miss has to
	// switch it back.
	bool collide = false; // the answer of the next motion test
	// Stands in for the motion test with an answer the test chooses. On a miss only the motion is
	// written and the other fields are left as they came in. That matters for the reset test: if
	// old collider data is gone after a miss, it was cleared by the caller and not here.
	bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override {
		test_motion_calls++;
		margin = p_margin;
		had_result = r_result != nullptr;
		if (r_result) {
			r_result->motion = p_motion;
			if (collide) {
				// Made-up hit data, each value different from the empty one, so that a field which
				// is not carried over to the script object shows up. The collider handle is the
				// tested body itself, because that is a handle the test already holds.
				r_result->collider_id = 77;
				r_result->collider_rid = p_body;
				r_result->collider_shape = 3;
				r_result->collision_normal = Vector2(0, -1);
			}
		}
		return collide;
	}
	// The second body of the last pin joint, kept because the returned joint handle does not tell
	// which body was handed over.
	RID pin_b;
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override {
		pin_b = p_body_b;
		// The base class still makes the joint, so the script call gets the server's own answer
		// while the argument is recorded on the way.
		return Physics2DServerSW::pin_joint_create(p_anchor, p_body_a, p_body_b);
	}
	Variant userdata = "unset";
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
	                                         const Variant &p_udata) override {
		userdata = p_udata;
	}
};

// Gives each test a fresh pair of servers: the plain 3D one, and the recording 2D one, which
// behaves like its base except in the functions it overrides. Tests reach them either directly in
// C++ or by method name through call and call_ok, which is the path a script takes.
class PhysicsServerTest : public ObjectTest {
public:
	PhysicsServerSW *ps = nullptr;
	RecordingPhysics2D *ps2 = nullptr;

	// The base fixture is set up first and torn down last, so the object system it prepares is
	// there for the whole life of the servers.
	void SetUp() override {
		ObjectTest::SetUp();
		ps = memnew(PhysicsServerSW);
		ps2 = memnew(RecordingPhysics2D);
		// init comes before any other use of a server; the spaces made below rely on it.
		ps->init();
		ps2->init();
		// A space makes its direct state, which registers that class.
		ps->free(ps->space_create());
		// The tests for constants and defaults look up both direct space state classes by name
		// without making a space of their own, so the two classes must be registered before a test
		// body runs.
		ps2->free(ps2->space_create());
	}
	// Undoes SetUp in reverse: finish on both servers, then deletion, then the base fixture.
	// Deleting the 3D server also has to give up its singleton place, since a 3D server made while
	// another holds it reports an error, and the next test makes a new one.
	void TearDown() override {
		ps2->finish();
		ps->finish();
		memdelete(ps2);
		memdelete(ps);
		ObjectTest::TearDown();
	}

	// Calls a method by name as a script would and hands the call error back unchecked, for tests
	// that expect a failure. The arguments are taken by value, so temporaries and brace lists can
	// be passed freely.
	static Variant call(Object *p_obj, const char *p_method, std::vector<Variant> p_args, Variant::CallError &r_err) {
		// The call wants an array of pointers. They point into p_args, which is complete by now
		// and no longer grows, so they stay valid until the call returns. With no arguments the
		// array is empty and the count is 0.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		return p_obj->call(p_method, ptrs.data(), (int)ptrs.size(), r_err);
	}
	// For calls that must succeed. A call error is recorded as a failure with the method's name,
	// but the result is still returned, so the test carries on with whatever came back.
	static Variant call_ok(Object *p_obj, const char *p_method, std::vector<Variant> p_args) {
		Variant::CallError err;
		Variant ret = call(p_obj, p_method, p_args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << p_method;
		return ret;
	}
};

// Checks the bind tables as a whole first, then what the listing cannot show: the class behind an
// Object type, and the names that must have no bind.
TEST_F(PhysicsServerTest, BindTablesListEveryBoundOperationInRegistrationOrder) {
	EXPECT_EQ(bind_listing("Physics2DServer"), physics_2d_server_binds);
	EXPECT_EQ(bind_listing("PhysicsServer"), physics_server_binds);
	// These check the tables' own lengths. If a bind and its row disappear together, the
	// comparison above still passes, but the count here does not; adding a method means updating
	// the number too.
	EXPECT_EQ(physics_2d_server_binds.size(), 86u);
	EXPECT_EQ(physics_server_binds.size(), 95u);

	// Class hints of object results and arguments.
	MethodBind *mb = ObjectTypeDB::get_method("Physics2DServer", "space_get_direct_state");
	// The listing says only "Object" for this result. The hint string carries the class name, and
	// index -1 again means the result.
	EXPECT_EQ(mb->get_argument_info(-1).hint_string, "Physics2DDirectSpaceState");
	mb = ObjectTypeDB::get_method("Physics2DServer", "body_test_motion");
	// Index 3 is result, counted from 0 after body, motion and margin.
	EXPECT_EQ(mb->get_argument_info(3).hint_string, "Physics2DTestMotionResult");
	mb = ObjectTypeDB::get_method("PhysicsServer", "space_get_direct_state");
	EXPECT_EQ(mb->get_argument_info(-1).hint_string, "PhysicsDirectSpaceState");
	// These names must find nothing, so a script cannot call them through the bind table. init and
	// free are nevertheless used from C++ in these tests; the bound way to free a handle is
	// free_rid.
	for (const char *unbound : { "shape_collide", "body_collide_shape", "init", "step", "free", "area_set_pickable" })
		EXPECT_EQ(ObjectTypeDB::get_method("Physics2DServer", unbound), nullptr) << unbound;
	// flush_queries and body_set_user_flags belong to the C++ side alone as well: tests here call
	// such functions directly on the server objects, never by name.
	for (const char *unbound : { "body_set_user_flags", "joint_create_hinge_simple", "flush_queries", "free" })
		EXPECT_EQ(ObjectTypeDB::get_method("PhysicsServer", unbound), nullptr) << unbound;
}

// A mismatch in one class does not keep the others from being checked, because the helper returns
// to this body after its own failed assertion.
TEST_F(PhysicsServerTest, ConstantsInRegistrationOrder) {
	expect_constants("Physics2DServer", physics_2d_server_constants);
	expect_constants("PhysicsServer", physics_server_constants);
	// Single bits that can be combined. TYPE_MASK_COLLISION is the four body bits together, 1 + 2
	// + 4 + 8 = 15, and so leaves out TYPE_MASK_AREA (16). The 2D and 3D direct states must offer
	// the same six.
	const std::vector<Constant> type_masks = {
		{ "TYPE_MASK_STATIC_BODY", 1 }, { "TYPE_MASK_KINEMATIC_BODY", 2 }, { "TYPE_MASK_RIGID_BODY", 4 },
		{ "TYPE_MASK_CHARACTER_BODY", 8 }, { "TYPE_MASK_AREA", 16 }, { "TYPE_MASK_COLLISION", 15 },
	};
	expect_constants("Physics2DDirectSpaceState", type_masks);
	expect_constants("PhysicsDirectSpaceState", type_masks);
}

// The bound defaults as values.
TEST_F(PhysicsServerTest, DefaultsAreTheDocumentedValues) {
	// One default to check; arg is the position in the full argument list from 0, not the position
	// among the defaults. For body_test_motion, 2 is margin and 3 is result.
	struct Case {
		const char *type;
		const char *method;
		int arg;
		Variant value;
	};
	// Enumeration defaults are stored as plain integers, so the mode of body_create is written as
	// 2, which is BODY_MODE_RIGID. The 15 of intersect_ray equals TYPE_MASK_COLLISION, so by
	// default areas are left out. 0x7FFFFFFF sets all bits of an int but the sign bit.
	const Case cases[] = {
		{ "Physics2DServer", "area_add_shape", 2, Matrix32() },
		{ "Physics2DServer", "body_create", 0, 2 },
		{ "Physics2DServer", "body_create", 1, false },
		{ "Physics2DServer", "body_test_motion", 2, 0.08 },
		{ "Physics2DServer", "body_test_motion", 3, Variant() },
		{ "Physics2DServer", "groove_joint_create", 3, RID() },
		{ "PhysicsServer", "body_add_shape", 2, Transform() },
		{ "PhysicsServer", "body_set_force_integration_callback", 3, Variant() },
		{ "Physics2DDirectSpaceState", "intersect_point", 1, 32 },
		{ "Physics2DDirectSpaceState", "intersect_point", 3, 0x7FFFFFFF },
		{ "Physics2DDirectSpaceState", "intersect_ray", 4, 15 },
		{ "PhysicsDirectSpaceState", "collide_shape", 1, 32 },
	};
	for (const Case &c : cases) {
		MethodBind *mb = ObjectTypeDB::get_method(c.type, c.method);
		// The bind is used right after this, so a missing method has to end the test here instead
		// of crashing it.
		ASSERT_NE(mb, nullptr) << c.method;
		Variant v = mb->get_default_argument(c.arg);
		// The type is checked apart from the value because an integer and a real of equal value
		// compare equal as Variants; the second check alone would accept 2.0 where 2 is meant.
		EXPECT_EQ(v.get_type(), c.value.get_type()) << c.method << " " << c.arg;
		EXPECT_TRUE(v == c.value) << c.method << " " << c.arg;
	}
}

// Wrong calls must be turned down with an error that says what was wrong, using the count and
// types of the arguments. The last part shows the opposite case, conversions that are let through.
TEST_F(PhysicsServerTest, CallErrorsStopBeforeTheServer) {
	// The meaning of argument depends on the error. For too few arguments it is the number needed:
	// damped_spring_joint_create with 2 gives 3, because the fourth has a default. For too many it
	// is the number accepted, 0 for space_create. For an invalid one it is the position from 0.
	// The expected type counts only for an invalid argument; NIL in the other rows is a filler.
	struct Case {
		Object *(*server)(PhysicsServerTest *);
		const char *method;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int argument;
		Variant::Type expected;
	};
	// Lambdas without captures convert to the plain function pointer in Case, so a row picks its
	// server through the fixture passed in by the loop.
	auto s3 = [](PhysicsServerTest *t) -> Object * { return t->ps; };
	auto s2 = [](PhysicsServerTest *t) -> Object * { return t->ps2; };
	RID body = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
	// The invalid rows show what is not converted: a string for an int, a Vector3 for a Vector2,
	// and nil for an RID. body_get_mode fails with one argument because its second has no default,
	// although the server ignores it. The 2D force callback needs all four arguments, unlike the
	// 3D one.
	const Case cases[] = {
		{ s3, "body_get_mode", { body }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 2, Variant::NIL },
		{ s3, "get_process_info", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL },
		{ s3, "space_create", { 1 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 0, Variant::NIL },
		{ s3, "shape_create", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL },
		{ s3, "shape_create", { "box" }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::INT },
		{ s2, "damped_spring_joint_create", { Vector2(), Vector2() }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 3, Variant::NIL },
		{ s2, "body_set_force_integration_callback", { RID(), Variant(), "m" }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 4, Variant::NIL },
		{ s2, "damped_string_joint_set_param", { RID(), 0 }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 3, Variant::NIL },
		{ s2, "body_set_axis_velocity", { RID(), Vector3() }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::VECTOR2 },
		{ s2, "area_get_space", { Variant() }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::_RID },
	};
	for (const Case &c : cases) {
		Variant::CallError err;
		// The returned value is of no interest after a refused call, so only the error is looked
		// at.
		call(c.server(this), c.method, c.args, err);
		EXPECT_EQ(err.error, c.error) << c.method;
		EXPECT_EQ(err.argument, c.argument) << c.method;
		// Only an invalid argument has an expected type to report, so the field is not compared
		// for the other errors.
		if (c.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(err.expected, c.expected) << c.method;
		}
	}
	// A real passes for an enumeration; a Transform for a Matrix32.
	EXPECT_EQ(int(call_ok(ps, "body_get_mode", { body, 2.0 })), PhysicsServer::BODY_MODE_RIGID);
	// The conversion below needs a real body and shape, since its outcome is read back from the
	// server.
	RID body2 = ps2->body_create(Physics2DServer::BODY_MODE_RIGID, false);
	RID shape2 = ps2->shape_create(Physics2DServer::SHAPE_CIRCLE);
	call_ok(ps2, "body_add_shape", { body2, shape2, Transform(Matrix3(), Vector3(4, 5, 6)) });
	// The 3D origin (4, 5, 6) arrives as (4, 5): turning a Transform into a Matrix32 drops z.
	EXPECT_EQ(ps2->body_get_shape_transform(body2, 0).get_origin(), Vector2(4, 5));
}

// A script's integer for an enum parameter reaches the server whatever its
// value: the server's own answer for a value that names nothing (0 for an
// unknown process info or body parameter, nothing changed by an unknown
// setting), never a call error that stops the script.
TEST_F(PhysicsServerTest, EnumArgumentsOutsideTheirNamesReachTheServer) {
	// A plain 2D server next to the recording one. Making it also makes it the 2D singleton, which
	// does no harm here because the test and the fixture use their own pointers. The 3D cases use
	// the fixture's server, as making a second one would report an error.
	Physics2DServerSW *sw2 = memnew(Physics2DServerSW);
	sw2->init();
	RID body3 = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
	RID body2 = sw2->body_create(Physics2DServer::BODY_MODE_RIGID, false);
	RID space3 = ps->space_create();
	RID space2 = sw2->space_create();
	// The servers exist before the table is built here, so a row can hold the pointer itself. The
	// answer is compared by type as well as by value.
	struct Case {
		Object *server;
		const char *method;
		std::vector<Variant> args;
		Variant answer;
	};
	// What a call to a method without a result gives back, and so the expected answer of the
	// setters.
	const Variant nil;
	// The odd numbers lie below, just past and far beyond the named values, up to both ends of
	// int. The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not
	// fit an int, so negating it would give a wider type. The handles are valid, so that the
	// enumeration is the only unusual thing about a call.
	const Case cases[] = {
		{ ps, "get_process_info", { 7 }, 0 },
		{ ps, "get_process_info", { -1 }, 0 },
		{ ps, "get_process_info", { 2147483647 }, 0 },
		{ ps, "body_get_param", { body3, 99 }, 0.0 },
		{ ps, "body_get_param", { body3, -2147483647 - 1 }, 0.0 },
		{ ps, "body_set_param", { body3, 99, 5.0 }, nil },
		{ ps, "body_set_param", { body3, -1, 5.0 }, nil },
		{ ps, "space_get_param", { space3, 1000 }, 0.0 },
		{ ps, "space_set_param", { space3, -3, 2.0 }, nil },
		{ sw2, "get_process_info", { 7 }, 0 },
		{ sw2, "get_process_info", { -1 }, 0 },
		{ sw2, "body_get_param", { body2, 99 }, 0.0 },
		{ sw2, "body_get_param", { body2, -1 }, 0.0 },
		{ sw2, "body_set_param", { body2, 99, 5.0 }, nil },
		{ sw2, "space_get_param", { space2, 1000 }, 0.0 },
		{ sw2, "space_set_param", { space2, -3, 2.0 }, nil },
	};
	for (const Case &c : cases) {
		// Names the row in any failure below by method and last argument. In a getter row that is
		// the enumeration value, such as 7; in a setter row it is the value being set, so 5.0
		// prints as 5.
		SCOPED_TRACE(std::string(c.method) + " " + testing::PrintToString(int(c.args.back())));
		Variant::CallError err;
		Variant r = call(c.server, c.method, c.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		// An unknown process info must answer with an integer 0 and an unknown parameter with a
		// real 0.0; the value check alone would not tell these apart.
		EXPECT_EQ(r.get_type(), c.answer.get_type());
		EXPECT_TRUE(r == c.answer) << u8(String(r));
	}
	// The unknown settings changed nothing.
	EXPECT_FLOAT_EQ(ps->body_get_param(body3, PhysicsServer::BODY_PARAM_MASS), 1);
	// 1 is the mass a new body starts with. The setters above were given 5.0 under unknown
	// numbers, so a 5 here would mean that the value had landed in a named setting.
	EXPECT_FLOAT_EQ(sw2->body_get_param(body2, Physics2DServer::BODY_PARAM_MASS), 1);
	// A handle goes back to the server that made it, and the handles of the extra 2D server go
	// before its finish. The 3D server is left running, because TearDown finishes it.
	ps->free(body3);
	ps->free(space3);
	sw2->free(body2);
	sw2->free(space2);
	sw2->finish();
	memdelete(sw2);
}

// Calls with trailing arguments left out, checked by what the server then holds or what the
// recording server was handed. This shows that the registered defaults are really used and not
// only listed.
TEST_F(PhysicsServerTest, OmittedArgumentsTakeTheirDefaults) {
	// Both arguments are left out: the mode becomes 2, a rigid body, and init_sleeping becomes
	// false.
	RID b = call_ok(ps2, "body_create", {});
	EXPECT_EQ(ps2->body_get_mode(b), Physics2DServer::BODY_MODE_RIGID);
	EXPECT_EQ(bool(ps2->body_get_state(b, Physics2DServer::BODY_STATE_SLEEPING)), false);
	// A given argument replaces only its own default: mode 0 makes a static body, and
	// init_sleeping is still filled in.
	RID s = call_ok(ps2, "body_create", { 0 });
	EXPECT_EQ(ps2->body_get_mode(s), Physics2DServer::BODY_MODE_STATIC);

	RID shape = ps2->shape_create(Physics2DServer::SHAPE_CIRCLE);
	call_ok(ps2, "body_add_shape", { b, shape });
	// The omitted transform arrives as the identity, so the shape sits at the body's origin.
	EXPECT_EQ(ps2->body_get_shape_transform(b, 0), Matrix32());

	// collide is still false, so the false result is the recording server's answer and not a
	// failed call; call_ok checks the latter separately.
	EXPECT_FALSE(bool(call_ok(ps2, "body_test_motion", { b, Vector2(1, 0) })));
	// The margin started at -1, so this value was handed over by the call. It is compared as a
	// float because the default 0.08 is narrowed to one on its way.
	EXPECT_FLOAT_EQ(ps2->margin, 0.08f);
	// The default for result is nil, and the wrapper passes that on as a null pointer, which tells
	// the server that nobody wants the details.
	EXPECT_FALSE(ps2->had_result);

	call_ok(ps2, "pin_joint_create", { Vector2(), b });
	// The omitted second body arrives as an empty RID.
	EXPECT_EQ(ps2->pin_b, RID());

	// 3D: three arguments hand over nil user data.
	RID b3 = call_ok(ps, "body_create", {});
	// The C++ function also takes a second argument. Passing BODY_MODE_STATIC and getting
	// BODY_MODE_RIGID back shows that it does not affect the answer.
	EXPECT_EQ(ps->body_get_mode(b3, PhysicsServer::BODY_MODE_STATIC), PhysicsServer::BODY_MODE_RIGID);
	RID sh3 = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
	// Only the success of the call is checked here: the transform is left out, and the area's
	// handle is not kept.
	call_ok(ps, "area_add_shape", { ps->area_create(), sh3 });
	EXPECT_EQ(int(call_ok(ps, "body_get_mode", { b3, 0 })), PhysicsServer::BODY_MODE_RIGID);
}

// A script must not be able to destroy a server or a direct state by calling "free" on it, while
// free_rid must still release a handle.
TEST_F(PhysicsServerTest, FreeFromScriptsIsRefusedFreeRidFreesTheHandle) {
	RID shape = ps2->shape_create(Physics2DServer::SHAPE_CIRCLE);
	{
		// The inner block limits the capture to the two refused calls, so the count of 2 means one
		// reported error for each of them.
		ErrorCapture errors;
		Variant::CallError err;
		call(ps2, "free", {}, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_METHOD);
		call(ps, "free", {}, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(errors.count(), 2u);
	}
	// The object database still finds the server under its ID, so the refused call did not delete
	// it.
	EXPECT_EQ(ObjectDB::get_instance(ps2->get_instance_ID()), ps2);
	call_ok(ps2, "free_rid", { shape });
	// Started only after free_rid, so the single error counted below is that of using the dead
	// handle and not one from freeing it.
	ErrorCapture errors;
	// SHAPE_CUSTOM is the answer for a handle that is not a shape. It cannot be mistaken for a
	// living shape, because shape_create refuses to make that type.
	EXPECT_EQ(ps2->shape_get_type(shape), Physics2DServer::SHAPE_CUSTOM); // gone
	EXPECT_EQ(errors.count(), 1u);

	// Neither can a direct state be freed by a script.
	RID space = ps2->space_create();
	ps2->flush_queries();
	Physics2DDirectSpaceState *state = ps2->space_get_direct_state(space);
	// The state is used as an object from here on, so a missing one has to end the test.
	ASSERT_NE(state, nullptr);
	Variant::CallError err;
	// The error capture above is still active, but its count has already been read, so only the
	// call error is checked for this refusal.
	call(state, "free", {}, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(ObjectDB::get_instance(state->get_instance_ID()), state);
	// This is the C++ free that takes a handle, a different function from the "free" refused to
	// scripts.
	ps2->free(space);
}

// The two server classes follow different rules when a second instance is made, and code that
// creates an extra server depends on which rule applies.
TEST_F(PhysicsServerTest, SingletonsFollowTheirOwnServer) {
	// 3D: the first server stays; a second one is an error.
	EXPECT_EQ(PhysicsServer::get_singleton(), ps);
	{
		// The second 3D server is made inside the capture because its constructor reports the
		// error. It is never given init, so it is deleted without finish.
		ErrorCapture errors;
		PhysicsServerSW *second = memnew(PhysicsServerSW);
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(PhysicsServer::get_singleton(), ps);
		memdelete(second);
	}
	EXPECT_EQ(PhysicsServer::get_singleton(), ps); // not cleared by a server that is not it

	// 2D: the newest wins; the older one's destruction leaves it.
	EXPECT_EQ(Physics2DServer::get_singleton(), ps2);
	Physics2DServerSW *newer = memnew(Physics2DServerSW);
	EXPECT_EQ(Physics2DServer::get_singleton(), newer);
	memdelete(newer);
	// Deleting the current 2D singleton leaves none; the place does not go back to the fixture's
	// older server, although that one is still alive.
	EXPECT_EQ(Physics2DServer::get_singleton(), nullptr);
}

// Uses one result object for a hit and then a miss, because that is how a script would see data
// left over from the test before.
TEST_F(PhysicsServerTest, TestMotionResultIsResetForEveryTest) {
	RID body = ps2->body_create(Physics2DServer::BODY_MODE_CHARACTER, false);
	// The Ref owns the object and releases it at the end of the test.
	Ref<Physics2DTestMotionResult> result = memnew(Physics2DTestMotionResult);
	// A result that has not been used yet names no collider: the ID is 0 and the object is null.
	EXPECT_EQ(result->get_collider_id(), 0u);
	EXPECT_EQ(result->get_collider(), nullptr);

	ps2->collide = true;
	// All four arguments are given this time, so the result object goes through the bound call as
	// a Variant and has to come out as a non-null pointer on the server's side.
	EXPECT_TRUE(bool(call_ok(ps2, "body_test_motion", { body, Vector2(3, 0), 0.5, result })));
	EXPECT_TRUE(ps2->had_result);
	// The 77, the body's own handle and the shape 3 are the values the recording server fills in
	// on a hit.
	EXPECT_EQ(result->get_collider_id(), 77u);
	EXPECT_EQ(result->get_collider_rid(), body);
	EXPECT_EQ(result->get_collider_shape(), 3);
	EXPECT_EQ(result->get_motion(), Vector2(3, 0));

	// A test that finds nothing leaves no collider of the one before.
	ps2->collide = false;
	// Calls the wrapper directly from C++ with the same result object. The recording server writes
	// only the motion on a miss, so the empty values checked next must come from the wrapper's
	// reset.
	EXPECT_FALSE(ps2->_body_test_motion(body, Vector2(1, 0), 0.08, result));
	EXPECT_EQ(result->get_collider_id(), 0u);
	EXPECT_EQ(result->get_collider_rid(), RID());
	// The hit before had set the normal to (0, -1), so a zero vector shows that it was cleared.
	EXPECT_EQ(result->get_collision_normal(), Vector2());
	// The motion is reported for a miss too, and it is the new one, not the (3, 0) of the first
	// test.
	EXPECT_EQ(result->get_motion(), Vector2(1, 0));
}

// The null servers keep what they are told and check handles.
TEST_F(PhysicsServerTest, NullServersAnswerAsTheInterfaceSays) {
	RID space = ps2->space_create();
	// A new space is inactive until space_set_active turns it on.
	EXPECT_FALSE(ps2->space_is_active(space));
	// 0.5 is the value a new space starts with. It is read before the write below so that the
	// change to 2 can be told from the start value.
	EXPECT_FLOAT_EQ(ps2->space_get_param(space, Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 0.5f);
	ps2->space_set_param(space, Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 2);
	EXPECT_FLOAT_EQ(ps2->space_get_param(space, Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 2);
	// A number that names no space parameter reads as 0.
	EXPECT_FLOAT_EQ(ps2->space_get_param(space, (Physics2DServer::SpaceParameter)7), 0);
	// A space handle is accepted where an area is asked for and then stands for the space's own
	// area settings. Its priority starts at -1, and the gravity set this way can be read back.
	EXPECT_EQ(int(ps2->area_get_param(space, Physics2DServer::AREA_PARAM_PRIORITY)), -1);
	ps2->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 20);
	EXPECT_EQ(double(ps2->area_get_param(space, Physics2DServer::AREA_PARAM_GRAVITY)), 20);
	// 3 is one past INFO_ISLAND_COUNT, the last of the named values.
	EXPECT_EQ(ps2->get_process_info((Physics2DServer::ProcessInfo)3), 0);
	{
		// Three refusals with one error each: a custom shape gives an empty handle, a space handle
		// used as a body gives a count of -1, and an empty joint handle gives -1.
		ErrorCapture errors;
		EXPECT_EQ(ps2->shape_create(Physics2DServer::SHAPE_CUSTOM), RID());
		EXPECT_EQ(ps2->body_get_shape_count(space), -1); // a space is no body
		EXPECT_EQ(ps2->joint_get_param(RID(), Physics2DServer::JOINT_PARAM_BIAS), -1);
		EXPECT_EQ(errors.count(), 3u);
	}
	// A ray shape can be made in 2D although its constant is not offered to scripts.
	EXPECT_NE(ps2->shape_create(Physics2DServer::SHAPE_RAY), RID());

	// 3D: a mass of 0 is refused; the second argument of body_get_mode does
	// nothing; the user flags read 0.
	RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
	// Set to something other than the starting mass of 1, so that the check after the refused 0
	// shows the old value was kept and not replaced by a start value.
	ps->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, 3);
	{
		ErrorCapture errors;
		ps->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, 0);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_FLOAT_EQ(ps->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), 3);
	ps->body_set_user_flags(b, 5);
	EXPECT_EQ(ps->body_get_user_flags(b, 5), 0u);
	{
		// A joint of A with itself, and one to the static body of a space A
		// is not in, are refused.
		ErrorCapture errors;
		EXPECT_EQ(ps->joint_create_pin(b, Vector3(), b, Vector3()), RID());
		EXPECT_EQ(ps->joint_create_pin(b, Vector3(), RID(), Vector3()), RID());
		EXPECT_EQ(errors.count(), 2u);
	}
	RID space3 = ps->space_create();
	// The only thing that changes before the joint is tried again. An empty second handle stands
	// for the static body of the first body's space, so the call that was refused above now
	// succeeds.
	ps->body_set_space(b, space3);
	EXPECT_NE(ps->joint_create_pin(b, Vector3(), RID(), Vector3()), RID());

	// A freed shape leaves both bodies that held it.
	RID shape = ps->shape_create(PhysicsServer::SHAPE_BOX);
	// A second holder of the same shape, since freeing has to find all owners and not only the
	// last one.
	RID b2 = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	ps->body_add_shape(b, shape, Transform());
	ps->body_add_shape(b2, shape, Transform());
	ps->free(shape);
	// The bodies themselves stay valid: a count of 0 means the shape was taken off, while a bad
	// body handle would have given an error instead.
	EXPECT_EQ(ps->body_get_shape_count(b), 0);
	EXPECT_EQ(ps->body_get_shape_count(b2), 0);
}

} // namespace
