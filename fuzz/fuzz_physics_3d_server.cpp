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
// body's map gives.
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
	int depth = 0; // callbacks that run operations themselves
};

FuzzState3D st3;

float fz3_number(FuzzReader &r) {
	static const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e6f, 1e-40f, 0.25f };
	uint8_t k = r.u8();
	if (k < 160)
		return specials[k % (sizeof(specials) / sizeof(specials[0]))];
	if (k < 224)
		return float(int(r.u8()) - 128) * 0.125f;
	return r.f32();
}

Vector3 fz3_vec(FuzzReader &r) {
	float x = fz3_number(r);
	float y = fz3_number(r);
	return Vector3(x, y, fz3_number(r));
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
		case 2:
			return Plane(fz3_vec(r), fz3_number(r));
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
				s->add_force(fz3_vec(*st3.r), fz3_vec(*st3.r));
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
		case PhysicsServer::JOINT_PIN:
			ps3->pin_joint_set_param(j, PhysicsServer::PinJointParam(r.u8() % 4), fz3_number(r));
			break;
		case PhysicsServer::JOINT_HINGE:
			ps3->hinge_joint_set_param(j, PhysicsServer::HingeJointParam(r.u8() % 9), fz3_number(r));
			ps3->hinge_joint_set_flag(j, PhysicsServer::HingeJointFlag(r.u8() % 3), r.u8() & 1);
			break;
		case PhysicsServer::JOINT_SLIDER:
			ps3->slider_joint_set_param(j, PhysicsServer::SliderJointParam(r.u8() % 23), fz3_number(r));
			break;
		case PhysicsServer::JOINT_CONE_TWIST:
			ps3->cone_twist_joint_set_param(j, PhysicsServer::ConeTwistJointParam(r.u8() % 6), fz3_number(r));
			break;
		case PhysicsServer::JOINT_6DOF:
			ps3->generic_6dof_joint_set_param(j, Vector3::Axis(r.u8() % 4), PhysicsServer::G6DOFJointAxisParam(r.u8() % 15), fz3_number(r));
			ps3->generic_6dof_joint_set_flag(j, Vector3::Axis(r.u8() % 4), PhysicsServer::G6DOFJointAxisFlag(r.u8() % 4), r.u8() & 1);
			break;
	}
	ps3->joint_set_solver_priority(j, int(r.u8()) - 16);
}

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
		case 1:
			ps3->shape_set_data(fz3_pick(r, st3.shapes), fz3_shape_data(r));
			break;
		case 2: {
			if (st3.spaces.size() < 3) {
				RID sp = ps3->space_create();
				ps3->space_set_active(sp, true);
				st3.spaces.push_back(sp);
			}
		} break;
		case 3: {
			if (st3.bodies.size() < 48) {
				RID b = ps3->body_create(PhysicsServer::BodyMode(r.u8() % 4), r.u8() & 1);
				ps3->body_add_shape(b, fz3_pick(r, st3.shapes), fz3_xform(r));
				ps3->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, fz3_xform(r));
				ps3->body_set_space(b, fz3_pick(r, st3.spaces));
				st3.bodies.push_back(b);
			}
		} break;
		case 4: {
			if (st3.areas.size() < 16) {
				RID a = ps3->area_create();
				ps3->area_add_shape(a, fz3_pick(r, st3.shapes), fz3_xform(r));
				ps3->area_set_space_override_mode(a, PhysicsServer::AreaSpaceOverrideMode(r.u8() % 4));
				ps3->area_set_transform(a, fz3_xform(r));
				ps3->area_set_space(a, fz3_pick(r, st3.spaces));
				st3.areas.push_back(a);
			}
		} break;
		case 5:
			ps3->body_set_state(fz3_pick(r, st3.bodies), PhysicsServer::BodyState(r.u8() % 6), r.u8() & 1 ? Variant(fz3_xform(r)) : Variant(fz3_vec(r)));
			break;
		case 6:
			ps3->body_set_param(fz3_pick(r, st3.bodies), PhysicsServer::BodyParameter(r.u8() % 7), fz3_number(r));
			break;
		case 7:
			ps3->body_set_mode(fz3_pick(r, st3.bodies), PhysicsServer::BodyMode(r.u8() % 5));
			break;
		case 8:
			ps3->body_add_shape(fz3_pick(r, st3.bodies), fz3_pick(r, st3.shapes), fz3_xform(r));
			break;
		case 9:
			ps3->body_remove_shape(fz3_pick(r, st3.bodies), int(r.u8() % 4) - 1);
			break;
		case 10:
			ps3->body_set_shape_transform(fz3_pick(r, st3.bodies), r.u8() % 3, fz3_xform(r));
			break;
		case 11:
			ps3->area_set_param(r.u8() & 1 ? fz3_pick(r, st3.areas) : fz3_pick(r, st3.spaces), PhysicsServer::AreaParameter(r.u8() % 9), r.u8() & 1 ? Variant(fz3_number(r)) : Variant(fz3_vec(r)));
			break;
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
		case 13:
			ps3->body_set_force_integration_callback(fz3_pick(r, st3.bodies), r.u8() & 1 ? receiver3 : nullptr, "_integrate", r.u8() & 1 ? Variant(1) : Variant());
			break;
		case 14: {
			RID j;
			RID a = fz3_pick(r, st3.bodies), b = fz3_pick(r, st3.bodies);
			switch (r.u8() % 6) {
				case 0:
					j = ps3->joint_create_pin(a, fz3_vec(r), b, fz3_vec(r));
					break;
				case 1:
					j = ps3->joint_create_hinge(a, fz3_xform(r), b, fz3_xform(r));
					break;
				case 2:
					j = ps3->joint_create_hinge_simple(a, fz3_vec(r), fz3_vec(r), b, fz3_vec(r), fz3_vec(r));
					break;
				case 3:
					j = ps3->joint_create_slider(a, fz3_xform(r), b, fz3_xform(r));
					break;
				case 4:
					j = ps3->joint_create_cone_twist(a, fz3_xform(r), b, fz3_xform(r));
					break;
				default:
					j = ps3->joint_create_generic_6dof(a, fz3_xform(r), b, fz3_xform(r));
					break;
			}
			if (j.is_valid()) {
				st3.joints.push_back(j);
				fz3_joint_params(r, j);
			}
		} break;
		case 15:
			ps3->free(fz3_any(r));
			break;
		case 16: {
			float dt = (r.u8() & 3) ? 1.0f / 60 : fz3_number(r);
			ps3->step(dt);
			fz3_check();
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
				case 0:
					ds->intersect_ray(fz3_vec(r), fz3_vec(r), ray, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 1:
					ds->intersect_shape(shape, fz3_xform(r), fz3_number(r), res, 4, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 2:
					ds->cast_motion(shape, fz3_xform(r), fz3_vec(r), fz3_number(r), safe, unsafe, Set<RID>(), 0xFFFFFFFF, 31, &rest);
					break;
				case 3:
					ds->collide_shape(shape, fz3_xform(r), fz3_number(r), pts, 4, count, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				default:
					ds->rest_info(shape, fz3_xform(r), fz3_number(r), &rest, Set<RID>(), 0xFFFFFFFF, 31);
					break;
			}
		} break;
		case 19: {
			RID b = fz3_pick(r, st3.bodies);
			ps3->body_set_axis_lock(b, PhysicsServer::BodyAxisLock(r.u8() % 5));
			ps3->body_set_axis_velocity(b, fz3_vec(r));
			ps3->body_add_collision_exception(b, fz3_pick(r, st3.bodies));
		} break;
		case 20:
			ps3->space_set_param(fz3_pick(r, st3.spaces), PhysicsServer::SpaceParameter(r.u8() % 9), fz3_number(r));
			break;
		case 21: {
			RID b = fz3_pick(r, st3.bodies);
			ps3->body_set_layer_mask(b, r.u8());
			ps3->body_set_enable_continuous_collision_detection(b, r.u8() & 1);
			ps3->body_set_max_contacts_reported(b, int(r.u8()) - 8);
			ps3->body_set_applied_torque(b, fz3_vec(r));
		} break;
		case 22:
			ps3->body_apply_impulse(fz3_pick(r, st3.bodies), fz3_vec(r), fz3_vec(r));
			break;
		default:
			ps3->space_set_active(fz3_pick(r, st3.spaces), r.u8() & 1);
			break;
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
	}
	st3.r = nullptr;
	ps3->finish();
	memdelete(ps3);
	ps3 = nullptr;
	return 0;
}
