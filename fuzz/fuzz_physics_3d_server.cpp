// Random operation sequences on the 3D physics engine: shapes of every kind
// with data that may be NaN, infinite, huge or of the wrong type; bodies and
// areas with such transforms, parameters, masks and modes; the five joints
// between any two bodies (the same one, static ones, bodies in two spaces)
// with any parameters and priorities; frees of anything at any time, also
// from inside force-integration and monitor callbacks; steps of 0,
// negative, NaN and ordinary lengths; the space queries with such
// arguments.
//
// Oracle: every operation returns (no hang, no sanitizer report), and after
// every step and every flush the engine's consistency walk holds: the
// broad phase's own invariants, the pair count equal to its live
// overlaps, the active lists matching the bodies' flags, every body's
// transform finite, and every constraint naming its body at the index the
// body's map gives. After every step, every body's velocities are finite
// too, unless the input set a value past the bound given at fz3_noted.
//
// Input: one byte per operation, then its operands (see run_op). Enum
// operands run a little past the last name: each of those enums has a fixed
// underlying type (asserted below), so the casts are defined and the
// server's own checks answer for the values that name nothing.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics/physics_server_sw.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

static_assert(VariantEnumIsFixed<PhysicsServer::AreaParameter>::value && VariantEnumIsFixed<PhysicsServer::AreaSpaceOverrideMode>::value &&
		VariantEnumIsFixed<PhysicsServer::BodyAxisLock>::value && VariantEnumIsFixed<PhysicsServer::BodyMode>::value &&
		VariantEnumIsFixed<PhysicsServer::BodyParameter>::value && VariantEnumIsFixed<PhysicsServer::BodyState>::value &&
		VariantEnumIsFixed<PhysicsServer::ConeTwistJointParam>::value && VariantEnumIsFixed<PhysicsServer::G6DOFJointAxisFlag>::value &&
		VariantEnumIsFixed<PhysicsServer::G6DOFJointAxisParam>::value && VariantEnumIsFixed<PhysicsServer::HingeJointFlag>::value &&
		VariantEnumIsFixed<PhysicsServer::HingeJointParam>::value && VariantEnumIsFixed<PhysicsServer::PinJointParam>::value &&
		VariantEnumIsFixed<PhysicsServer::ShapeType>::value && VariantEnumIsFixed<PhysicsServer::SliderJointParam>::value &&
		VariantEnumIsFixed<PhysicsServer::SpaceParameter>::value && VariantEnumIsFixed<Vector3::Axis>::value,
		"an enum operand's cast needs a fixed underlying type");

namespace {

PhysicsServerSW *ps3 = nullptr;

struct FuzzState3D {
	FuzzReader *r = nullptr;
	std::vector<RID> shapes, bodies, areas, spaces, joints;
	std::set<RID> freed;
	int depth = 0; // callbacks that run operations themselves
	bool beyond = false; // a value past the velocity oracle's bound was set
};

FuzzState3D st3;

// The bound of the velocity oracle: the engine keeps every velocity finite
// while each finite value the input sets is 0 or between 1e-6 and 1e6 in
// magnitude, but for masses (any the door takes) and velocities (up to
// 1e30), and while no area's damping is negative. Values past it may take
// sums past the float range (an impulse of 1e30 on a body of 1e-30 kg), so
// an input that sets one is not checked. Values that are not finite are
// refused at the door, and so are within it.
constexpr float FZ3_BOUND = 1e6f;
constexpr float FZ3_VELOCITY_BOUND = 1e30f;
constexpr float FZ3_MASS_BOUND = INFINITY;
// A joint's gains (softness, restitution, damping, bias, relaxation) scale
// its impulses: past 1 they can make its own solve grow its bodies'
// velocities step by step without end, as a negative damping does. The
// targets do not tell the gains from the limits, so any joint parameter
// past 1 in magnitude lifts the check.
constexpr float FZ3_JOINT_BOUND = 1;

float fz3_noted(float p_value, float p_bound) {
	const float m = std::fabs(p_value);
	if (std::isfinite(p_value) && (m > p_bound || (m != 0 && m < 1 / FZ3_BOUND)))
		st3.beyond = true;
	return p_value;
}

float fz3_number(FuzzReader &r, float p_bound = FZ3_BOUND) {
	static const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e6f, 1e-40f, 0.25f };
	uint8_t k = r.u8();
	if (k < 160)
		return fz3_noted(specials[k % (sizeof(specials) / sizeof(specials[0]))], p_bound);
	if (k < 224)
		return fz3_noted(float(int(r.u8()) - 128) * 0.125f, p_bound);
	return fz3_noted(r.f32(), p_bound);
}

Vector3 fz3_vec(FuzzReader &r, float p_bound = FZ3_BOUND) {
	float x = fz3_number(r, p_bound);
	float y = fz3_number(r, p_bound);
	return Vector3(x, y, fz3_number(r, p_bound));
}

Transform fz3_xform(FuzzReader &r) {
	uint8_t k = r.u8();
	if (k < 200) {
		Vector3 axis(float(k & 3) - 1.5f, float((k >> 2) & 3) - 1.5f, 1);
		return Transform(Matrix3(axis.normalized(), float(k) * 0.05f), fz3_vec(r));
	}
	Vector3 x = fz3_vec(r), y = fz3_vec(r), z = fz3_vec(r);
	return Transform(x, y, z, fz3_vec(r)); // sheared, singular, NaN
}

RID fz3_pick(FuzzReader &r, const std::vector<RID> &p_from) {
	uint8_t k = r.u8();
	if (p_from.empty() || k == 255)
		return RID();
	return p_from[k % p_from.size()];
}

RID fz3_any(FuzzReader &r) {
	switch (r.u8() % 5) {
		case 0:
			return fz3_pick(r, st3.shapes);
		case 1:
			return fz3_pick(r, st3.bodies);
		case 2:
			return fz3_pick(r, st3.areas);
		case 3:
			return fz3_pick(r, st3.spaces);
		default:
			return fz3_pick(r, st3.joints);
	}
}

Variant fz3_shape_data(FuzzReader &r) {
	switch (r.u8() % 6) {
		case 0:
			return fz3_number(r);
		case 1:
			return fz3_vec(r);
		case 2: {
			const Vector3 normal = fz3_vec(r);
			return Plane(normal, fz3_number(r));
		}
		case 3: {
			Dictionary d;
			d["radius"] = fz3_number(r);
			d["height"] = fz3_number(r);
			return d;
		}
		case 4: {
			int n = r.u8() % 30;
			DVector<Vector3> pts;
			for (int i = 0; i < n; i++)
				pts.push_back(fz3_vec(r));
			return pts;
		}
		default:
			return Variant();
	}
}

void fz3_check() {
	if (!ps3->check_invariants())
		abort();
}

void fz3_check_velocities() {
	if (st3.beyond)
		return;
	for (const RID &b : st3.bodies) {
		if (st3.freed.count(b))
			continue;
		const Vector3 v = ps3->body_get_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
		const Vector3 w = ps3->body_get_state(b, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
		const Transform t = ps3->body_get_state(b, PhysicsServer::BODY_STATE_TRANSFORM);
		for (int i = 0; i < 3; i++) {
			if (!std::isfinite(v[i]) || !std::isfinite(w[i]) || !std::isfinite(t.origin[i]) || !std::isfinite(t.basis[i].x) || !std::isfinite(t.basis[i].y) || !std::isfinite(t.basis[i].z))
				abort();
		}
	}
}

void run_op(FuzzReader &r);

// Receives force-integration and monitor callbacks; each runs a few more
// operations from the input, frees included.
class FuzzPhysics3DReceiver : public Object {
	OV_CLASS(FuzzPhysics3DReceiver, Object);

public:
	using Object::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (st3.depth > 2 || !st3.r)
			return Variant();
		st3.depth++;
		if (p_argcount >= 1 && p_args[0]->get_type() == Variant::OBJECT) {
			Object *o = *p_args[0];
			PhysicsDirectBodyState *s = o ? o->cast_to<PhysicsDirectBodyState>() : nullptr;
			if (s) {
				s->set_linear_velocity(s->get_linear_velocity() + fz3_vec(*st3.r));
				const Vector3 force = fz3_vec(*st3.r);
				s->add_force(force, fz3_vec(*st3.r));
				s->get_contact_count();
				s->get_contact_local_pos(st3.r->u8() % 3);
			}
		}
		int n = st3.r->u8() % 3;
		for (int i = 0; i < n; i++)
			run_op(*st3.r);
		st3.depth--;
		return Variant();
	}
};

FuzzPhysics3DReceiver *receiver3 = nullptr;

void fz3_joint_params(FuzzReader &r, RID j) {
	switch (ps3->joint_get_type(j)) {
		case PhysicsServer::JOINT_PIN: {
			const auto param = PhysicsServer::PinJointParam(r.u8() % 4);
			ps3->pin_joint_set_param(j, param, fz3_number(r, FZ3_JOINT_BOUND));
		} break;
		case PhysicsServer::JOINT_HINGE: {
			const auto param = PhysicsServer::HingeJointParam(r.u8() % 9);
			ps3->hinge_joint_set_param(j, param, fz3_number(r, FZ3_JOINT_BOUND));
			const auto flag = PhysicsServer::HingeJointFlag(r.u8() % 3);
			ps3->hinge_joint_set_flag(j, flag, r.u8() & 1);
		} break;
		case PhysicsServer::JOINT_SLIDER: {
			const auto param = PhysicsServer::SliderJointParam(r.u8() % 23);
			ps3->slider_joint_set_param(j, param, fz3_number(r, FZ3_JOINT_BOUND));
		} break;
		case PhysicsServer::JOINT_CONE_TWIST: {
			const auto param = PhysicsServer::ConeTwistJointParam(r.u8() % 6);
			ps3->cone_twist_joint_set_param(j, param, fz3_number(r, FZ3_JOINT_BOUND));
		} break;
		case PhysicsServer::JOINT_6DOF: {
			const auto axis = Vector3::Axis(r.u8() % 4);
			const auto param = PhysicsServer::G6DOFJointAxisParam(r.u8() % 15);
			ps3->generic_6dof_joint_set_param(j, axis, param, fz3_number(r, FZ3_JOINT_BOUND));
			const auto flag_axis = Vector3::Axis(r.u8() % 4);
			const auto flag = PhysicsServer::G6DOFJointAxisFlag(r.u8() % 4);
			ps3->generic_6dof_joint_set_flag(j, flag_axis, flag, r.u8() & 1);
		} break;
	}
	ps3->joint_set_solver_priority(j, int(r.u8()) - 16);
}

// Every operand is read into a local, in the order of the call's
// arguments: a call's arguments are evaluated in the compiler's order, so
// two reads of the input are never made inside one argument list.
void run_op(FuzzReader &r) {
	uint8_t op = r.u8() % 24;
	switch (op) {
		case 0: {
			auto type = PhysicsServer::ShapeType(r.u8() % 9);
			RID s = ps3->shape_create(type);
			if (s.is_valid()) {
				ps3->shape_set_data(s, fz3_shape_data(r));
				st3.shapes.push_back(s);
			}
		} break;
		case 1: {
			const RID s = fz3_pick(r, st3.shapes);
			ps3->shape_set_data(s, fz3_shape_data(r));
		} break;
		case 2: {
			if (st3.spaces.size() < 3) {
				RID sp = ps3->space_create();
				ps3->space_set_active(sp, true);
				st3.spaces.push_back(sp);
			}
		} break;
		case 3: {
			if (st3.bodies.size() < 48) {
				const auto mode = PhysicsServer::BodyMode(r.u8() % 4);
				RID b = ps3->body_create(mode, r.u8() & 1);
				const RID shape = fz3_pick(r, st3.shapes);
				ps3->body_add_shape(b, shape, fz3_xform(r));
				ps3->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, fz3_xform(r));
				ps3->body_set_space(b, fz3_pick(r, st3.spaces));
				st3.bodies.push_back(b);
			}
		} break;
		case 4: {
			if (st3.areas.size() < 16) {
				RID a = ps3->area_create();
				const RID shape = fz3_pick(r, st3.shapes);
				ps3->area_add_shape(a, shape, fz3_xform(r));
				ps3->area_set_space_override_mode(a, PhysicsServer::AreaSpaceOverrideMode(r.u8() % 4));
				ps3->area_set_transform(a, fz3_xform(r));
				ps3->area_set_space(a, fz3_pick(r, st3.spaces));
				st3.areas.push_back(a);
			}
		} break;
		case 5: {
			const RID b = fz3_pick(r, st3.bodies);
			const auto state = PhysicsServer::BodyState(r.u8() % 6);
			Variant value;
			if (r.u8() & 1)
				value = fz3_xform(r);
			else if (state == PhysicsServer::BODY_STATE_LINEAR_VELOCITY || state == PhysicsServer::BODY_STATE_ANGULAR_VELOCITY)
				value = fz3_vec(r, FZ3_VELOCITY_BOUND);
			else
				value = fz3_vec(r);
			ps3->body_set_state(b, state, value);
		} break;
		case 6: {
			const RID b = fz3_pick(r, st3.bodies);
			const auto param = PhysicsServer::BodyParameter(r.u8() % 7);
			// Any mass the door takes is within the bound: heavy bodies
			// are what the contacts' guard is for.
			ps3->body_set_param(b, param, fz3_number(r, param == PhysicsServer::BODY_PARAM_MASS ? FZ3_MASS_BOUND : FZ3_BOUND));
		} break;
		case 7: {
			const RID b = fz3_pick(r, st3.bodies);
			ps3->body_set_mode(b, PhysicsServer::BodyMode(r.u8() % 5));
		} break;
		case 8: {
			const RID b = fz3_pick(r, st3.bodies);
			const RID shape = fz3_pick(r, st3.shapes);
			ps3->body_add_shape(b, shape, fz3_xform(r));
		} break;
		case 9: {
			const RID b = fz3_pick(r, st3.bodies);
			ps3->body_remove_shape(b, int(r.u8() % 4) - 1);
		} break;
		case 10: {
			const RID b = fz3_pick(r, st3.bodies);
			const int index = r.u8() % 3;
			ps3->body_set_shape_transform(b, index, fz3_xform(r));
		} break;
		case 11: {
			const RID target = r.u8() & 1 ? fz3_pick(r, st3.areas) : fz3_pick(r, st3.spaces);
			const auto param = PhysicsServer::AreaParameter(r.u8() % 9);
			Variant value;
			if (r.u8() & 1) {
				const float number = fz3_number(r);
				// A negative damping makes the velocities grow by a factor
				// each step, which passes any range in time.
				if (number < 0 && (param == PhysicsServer::AREA_PARAM_LINEAR_DAMP || param == PhysicsServer::AREA_PARAM_ANGULAR_DAMP))
					st3.beyond = true;
				value = number;
			} else {
				value = fz3_vec(r);
			}
			ps3->area_set_param(target, param, value);
		} break;
		case 12: {
			RID a = fz3_pick(r, st3.areas);
			uint8_t k = r.u8();
			if (k & 1)
				ps3->area_set_monitor_callback(a, k & 2 ? receiver3 : nullptr, "_body");
			else
				ps3->area_set_area_monitor_callback(a, k & 2 ? receiver3 : nullptr, "_area");
			ps3->area_set_monitorable(a, k & 4);
			ps3->area_set_ray_pickable(a, k & 8);
		} break;
		case 13: {
			const RID b = fz3_pick(r, st3.bodies);
			Object *to = r.u8() & 1 ? receiver3 : nullptr;
			ps3->body_set_force_integration_callback(b, to, "_integrate", r.u8() & 1 ? Variant(1) : Variant());
		} break;
		case 14: {
			RID j;
			RID a = fz3_pick(r, st3.bodies), b = fz3_pick(r, st3.bodies);
			switch (r.u8() % 6) {
				case 0: {
					const Vector3 local_a = fz3_vec(r);
					j = ps3->joint_create_pin(a, local_a, b, fz3_vec(r));
				} break;
				case 1: {
					const Transform frame_a = fz3_xform(r);
					j = ps3->joint_create_hinge(a, frame_a, b, fz3_xform(r));
				} break;
				case 2: {
					const Vector3 pivot_a = fz3_vec(r), axis_a = fz3_vec(r), pivot_b = fz3_vec(r);
					j = ps3->joint_create_hinge_simple(a, pivot_a, axis_a, b, pivot_b, fz3_vec(r));
				} break;
				case 3: {
					const Transform frame_a = fz3_xform(r);
					j = ps3->joint_create_slider(a, frame_a, b, fz3_xform(r));
				} break;
				case 4: {
					const Transform frame_a = fz3_xform(r);
					j = ps3->joint_create_cone_twist(a, frame_a, b, fz3_xform(r));
				} break;
				default: {
					const Transform frame_a = fz3_xform(r);
					j = ps3->joint_create_generic_6dof(a, frame_a, b, fz3_xform(r));
				} break;
			}
			if (j.is_valid()) {
				st3.joints.push_back(j);
				fz3_joint_params(r, j);
			}
		} break;
		case 15: {
			const RID freed = fz3_any(r);
			st3.freed.insert(freed);
			ps3->free(freed);
		} break;
		case 16: {
			float dt = 1.0f / 60;
			if (!(r.u8() & 3)) {
				const bool beyond = st3.beyond;
				dt = fz3_number(r);
				// A step under 1e-30 s does nothing, and is within the bound.
				if (dt > 0 && dt < 1e-30f)
					st3.beyond = beyond;
			}
			ps3->step(dt);
			fz3_check();
			fz3_check_velocities();
		} break;
		case 17: {
			if (st3.depth == 0) {
				ps3->sync();
				ps3->flush_queries();
				fz3_check();
			}
		} break;
		case 18: {
			RID sp = fz3_pick(r, st3.spaces);
			PhysicsDirectSpaceState *ds = ps3->space_get_direct_state(sp);
			if (!ds)
				break;
			PhysicsDirectSpaceState::ShapeResult res[4];
			PhysicsDirectSpaceState::RayResult ray;
			PhysicsDirectSpaceState::ShapeRestInfo rest;
			Vector3 pts[8];
			int count = 0;
			float safe, unsafe;
			RID shape = fz3_pick(r, st3.shapes);
			switch (r.u8() % 5) {
				case 0: {
					const Vector3 from = fz3_vec(r);
					ds->intersect_ray(from, fz3_vec(r), ray, Set<RID>(), 0xFFFFFFFF, 31);
				} break;
				case 1: {
					const Transform xform = fz3_xform(r);
					ds->intersect_shape(shape, xform, fz3_number(r), res, 4, Set<RID>(), 0xFFFFFFFF, 31);
				} break;
				case 2: {
					const Transform xform = fz3_xform(r);
					const Vector3 motion = fz3_vec(r);
					ds->cast_motion(shape, xform, motion, fz3_number(r), safe, unsafe, Set<RID>(), 0xFFFFFFFF, 31, &rest);
				} break;
				case 3: {
					const Transform xform = fz3_xform(r);
					ds->collide_shape(shape, xform, fz3_number(r), pts, 4, count, Set<RID>(), 0xFFFFFFFF, 31);
				} break;
				default: {
					const Transform xform = fz3_xform(r);
					ds->rest_info(shape, xform, fz3_number(r), &rest, Set<RID>(), 0xFFFFFFFF, 31);
				} break;
			}
		} break;
		case 19: {
			RID b = fz3_pick(r, st3.bodies);
			ps3->body_set_axis_lock(b, PhysicsServer::BodyAxisLock(r.u8() % 5));
			ps3->body_set_axis_velocity(b, fz3_vec(r, FZ3_VELOCITY_BOUND));
			ps3->body_add_collision_exception(b, fz3_pick(r, st3.bodies));
		} break;
		case 20: {
			const RID sp = fz3_pick(r, st3.spaces);
			const auto param = PhysicsServer::SpaceParameter(r.u8() % 9);
			ps3->space_set_param(sp, param, fz3_number(r));
		} break;
		case 21: {
			RID b = fz3_pick(r, st3.bodies);
			ps3->body_set_layer_mask(b, r.u8());
			ps3->body_set_enable_continuous_collision_detection(b, r.u8() & 1);
			ps3->body_set_max_contacts_reported(b, int(r.u8()) - 8);
			ps3->body_set_applied_torque(b, fz3_vec(r));
		} break;
		case 22: {
			const RID b = fz3_pick(r, st3.bodies);
			const Vector3 pos = fz3_vec(r);
			ps3->body_apply_impulse(b, pos, fz3_vec(r));
		} break;
		default: {
			const RID sp = fz3_pick(r, st3.spaces);
			ps3->space_set_active(sp, r.u8() & 1);
		} break;
	}
}

void fz3_setup() {
	static bool done = false;
	if (done)
		return;
	done = true;
	fuzz_core_setup();
	ObjectTypeDB::init();
	RID_OwnerBase::init_rid();
	CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	memnew(Globals);
	memnew(MessageQueue);
	receiver3 = memnew(FuzzPhysics3DReceiver);
	atexit([]() {
		memdelete(receiver3);
		memdelete(MessageQueue::get_singleton());
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fz3_setup();
	FuzzReader r(p_data, p_size);
	ps3 = memnew(PhysicsServerSW);
	ps3->init();
	st3 = FuzzState3D();
	st3.r = &r;
	for (int ops = 0; r.remaining() && ops < 2000; ops++)
		run_op(r);
	// A few steps more, so that what was built moves and collides.
	for (int i = 0; i < 8; i++) {
		ps3->sync();
		ps3->flush_queries();
		ps3->step(1.0f / 60);
		fz3_check();
		fz3_check_velocities();
	}
	st3.r = nullptr;
	ps3->finish();
	memdelete(ps3);
	ps3 = nullptr;
	return 0;
}
