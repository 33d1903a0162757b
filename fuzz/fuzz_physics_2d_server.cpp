// Random operation sequences on the 2D physics engine: shapes of every kind
// with data that may be NaN, infinite, huge or of the wrong type; bodies and
// areas with such transforms, parameters, masks and modes; joints between
// any two bodies (the same one, static ones, bodies in two spaces); frees
// of anything at any time, also from inside force-integration and monitor
// callbacks; steps of 0, negative, NaN and ordinary lengths; queries and
// motion tests with such arguments.
//
// Oracle: every operation returns (no hang, no sanitizer report), and after
// every step and every flush the engine's consistency walk holds: the broad
// phase's cells and bins agree with the bounds and fat boxes, every couple
// whose fat boxes meet keeps each other in its near lists with the overlap
// of its bounds, the active lists match the bodies' flags, and every
// constraint names its body at the index the body's map gives.
//
// Input: one byte per operation, then its operands (see run_op).

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

Physics2DServerSW *ps2 = nullptr;

struct FuzzState {
	FuzzReader *r = nullptr;
	std::vector<RID> shapes, bodies, areas, spaces, joints;
	int depth = 0; // callbacks that run operations themselves
};

FuzzState st;

float fz_number(FuzzReader &r) {
	static const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 10.0f, 64.0f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e6f, 1e-40f, 0.5f };
	uint8_t k = r.u8();
	if (k < 160)
		return specials[k % (sizeof(specials) / sizeof(specials[0]))];
	if (k < 224)
		return float(int(r.u8()) - 128);
	return r.f32();
}

Vector2 fz_vec(FuzzReader &r) {
	float x = fz_number(r);
	return Vector2(x, fz_number(r));
}

Matrix32 fz_xform(FuzzReader &r) {
	uint8_t k = r.u8();
	if (k < 200)
		return Matrix32(float(k) * 0.05f, fz_vec(r));
	return Matrix32(fz_vec(r), fz_vec(r), fz_vec(r)); // sheared, singular, NaN
}

RID fz_pick(FuzzReader &r, const std::vector<RID> &p_from) {
	uint8_t k = r.u8();
	if (p_from.empty() || k == 255)
		return RID();
	return p_from[k % p_from.size()];
}

RID fz_any(FuzzReader &r) {
	switch (r.u8() % 5) {
		case 0:
			return fz_pick(r, st.shapes);
		case 1:
			return fz_pick(r, st.bodies);
		case 2:
			return fz_pick(r, st.areas);
		case 3:
			return fz_pick(r, st.spaces);
		default:
			return fz_pick(r, st.joints);
	}
}

Variant fz_shape_data(FuzzReader &r, Physics2DServer::ShapeType p_type) {
	switch (r.u8() % 6) {
		case 0:
			return fz_number(r);
		case 1:
			return fz_vec(r);
		case 2:
			return Rect2(fz_vec(r), fz_vec(r));
		case 3: {
			Array a;
			a.push_back(fz_vec(r));
			a.push_back(fz_number(r));
			return a;
		}
		case 4: {
			int n = r.u8() % 24;
			DVector<Vector2> pts;
			for (int i = 0; i < n; i++)
				pts.push_back(fz_vec(r));
			return pts;
		}
		default:
			return Variant();
	}
}

void fz_check() {
	if (!ps2->check_invariants())
		abort();
}

void run_op(FuzzReader &r);

// Receives force-integration and monitor callbacks; each runs a few more
// operations from the input, frees included.
class FuzzPhysicsReceiver : public Object {
	OV_CLASS(FuzzPhysicsReceiver, Object);

public:
	using Object::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (st.depth > 2 || !st.r)
			return Variant();
		st.depth++;
		if (p_argcount >= 1 && p_args[0]->get_type() == Variant::OBJECT) {
			Object *o = *p_args[0];
			Physics2DDirectBodyState *s = o ? o->cast_to<Physics2DDirectBodyState>() : nullptr;
			if (s) {
				s->set_linear_velocity(s->get_linear_velocity() + fz_vec(*st.r));
				s->get_contact_count();
				s->get_contact_local_pos(st.r->u8() % 3);
			}
		}
		int n = st.r->u8() % 3;
		for (int i = 0; i < n; i++)
			run_op(*st.r);
		st.depth--;
		return Variant();
	}
};

FuzzPhysicsReceiver *receiver = nullptr;

void run_op(FuzzReader &r) {
	uint8_t op = r.u8() % 24;
	switch (op) {
		case 0: {
			auto type = Physics2DServer::ShapeType(r.u8() % 9);
			RID s = ps2->shape_create(type);
			if (s.is_valid()) {
				ps2->shape_set_data(s, fz_shape_data(r, type));
				st.shapes.push_back(s);
			}
		} break;
		case 1:
			ps2->shape_set_data(fz_pick(r, st.shapes), fz_shape_data(r, Physics2DServer::SHAPE_CIRCLE));
			break;
		case 2: {
			if (st.spaces.size() < 3) {
				RID sp = ps2->space_create();
				ps2->space_set_active(sp, true);
				ps2->area_set_param(sp, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
				st.spaces.push_back(sp);
			}
		} break;
		case 3: {
			if (st.bodies.size() < 48) {
				RID b = ps2->body_create(Physics2DServer::BodyMode(r.u8() % 4), r.u8() & 1);
				ps2->body_add_shape(b, fz_pick(r, st.shapes), fz_xform(r));
				ps2->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, fz_xform(r));
				ps2->body_set_space(b, fz_pick(r, st.spaces));
				st.bodies.push_back(b);
			}
		} break;
		case 4: {
			if (st.areas.size() < 16) {
				RID a = ps2->area_create();
				ps2->area_add_shape(a, fz_pick(r, st.shapes), fz_xform(r));
				ps2->area_set_space_override_mode(a, Physics2DServer::AreaSpaceOverrideMode(r.u8() % 4));
				ps2->area_set_transform(a, fz_xform(r));
				ps2->area_set_space(a, fz_pick(r, st.spaces));
				st.areas.push_back(a);
			}
		} break;
		case 5:
			ps2->body_set_state(fz_pick(r, st.bodies), Physics2DServer::BodyState(r.u8() % 6), r.u8() & 1 ? Variant(fz_xform(r)) : Variant(fz_vec(r)));
			break;
		case 6:
			ps2->body_set_param(fz_pick(r, st.bodies), Physics2DServer::BodyParameter(r.u8() % 7), fz_number(r));
			break;
		case 7:
			ps2->body_set_mode(fz_pick(r, st.bodies), Physics2DServer::BodyMode(r.u8() % 4));
			break;
		case 8:
			ps2->body_add_shape(fz_pick(r, st.bodies), fz_pick(r, st.shapes), fz_xform(r));
			break;
		case 9:
			ps2->body_remove_shape(fz_pick(r, st.bodies), int(r.u8() % 4) - 1);
			break;
		case 10:
			ps2->body_set_shape_transform(fz_pick(r, st.bodies), r.u8() % 3, fz_xform(r));
			break;
		case 11:
			ps2->area_set_param(r.u8() & 1 ? fz_pick(r, st.areas) : fz_pick(r, st.spaces), Physics2DServer::AreaParameter(r.u8() % 8), r.u8() & 1 ? Variant(fz_number(r)) : Variant(fz_vec(r)));
			break;
		case 12: {
			RID a = fz_pick(r, st.areas);
			uint8_t k = r.u8();
			if (k & 1)
				ps2->area_set_monitor_callback(a, k & 2 ? receiver : nullptr, "_body");
			else
				ps2->area_set_area_monitor_callback(a, k & 2 ? receiver : nullptr, "_area");
			ps2->area_set_monitorable(a, k & 4);
		} break;
		case 13:
			ps2->body_set_force_integration_callback(fz_pick(r, st.bodies), r.u8() & 1 ? receiver : nullptr, "_integrate", r.u8() & 1 ? Variant(1) : Variant());
			break;
		case 14: {
			RID j;
			RID a = fz_pick(r, st.bodies), b = fz_pick(r, st.bodies);
			switch (r.u8() % 3) {
				case 0:
					j = ps2->pin_joint_create(fz_vec(r), a, b);
					break;
				case 1:
					j = ps2->groove_joint_create(fz_vec(r), fz_vec(r), fz_vec(r), a, b);
					break;
				default:
					j = ps2->damped_spring_joint_create(fz_vec(r), fz_vec(r), a, b);
					break;
			}
			if (j.is_valid()) {
				st.joints.push_back(j);
				ps2->joint_set_param(j, Physics2DServer::JointParam(r.u8() % 4), fz_number(r));
				ps2->damped_string_joint_set_param(j, Physics2DServer::DampedStringParam(r.u8() % 3), fz_number(r));
			}
		} break;
		case 15:
			ps2->free(fz_any(r));
			break;
		case 16: {
			float dt = (r.u8() & 3) ? 1.0f / 60 : fz_number(r);
			ps2->step(dt);
			fz_check();
		} break;
		case 17: {
			if (st.depth == 0) {
				ps2->sync();
				ps2->flush_queries();
				ps2->end_sync();
				fz_check();
			}
		} break;
		case 18: {
			RID sp = fz_pick(r, st.spaces);
			Physics2DDirectSpaceState *ds = ps2->space_get_direct_state(sp);
			if (!ds)
				break;
			Physics2DDirectSpaceState::ShapeResult res[4];
			Physics2DDirectSpaceState::RayResult ray;
			Physics2DDirectSpaceState::ShapeRestInfo rest;
			Vector2 pts[8];
			int count = 0;
			float safe, unsafe;
			RID shape = fz_pick(r, st.shapes);
			switch (r.u8() % 6) {
				case 0:
					ds->intersect_point(fz_vec(r), res, 4, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 1:
					ds->intersect_ray(fz_vec(r), fz_vec(r), ray, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 2:
					ds->intersect_shape(shape, fz_xform(r), fz_vec(r), fz_number(r), res, 4, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 3:
					ds->cast_motion(shape, fz_xform(r), fz_vec(r), fz_number(r), safe, unsafe, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 4:
					ds->collide_shape(shape, fz_xform(r), fz_vec(r), fz_number(r), pts, 4, count, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				default:
					ds->rest_info(shape, fz_xform(r), fz_vec(r), fz_number(r), &rest, Set<RID>(), 0xFFFFFFFF, 31);
					break;
			}
		} break;
		case 19: {
			Physics2DServer::MotionResult mr;
			ps2->body_test_motion(fz_pick(r, st.bodies), fz_vec(r), fz_number(r), &mr);
		} break;
		case 20:
			ps2->space_set_param(fz_pick(r, st.spaces), Physics2DServer::SpaceParameter(r.u8() % 7), fz_number(r));
			break;
		case 21: {
			RID b = fz_pick(r, st.bodies);
			ps2->body_set_collision_mask(b, r.u8());
			ps2->body_set_layer_mask(b, r.u8());
			ps2->body_set_one_way_collision_direction(b, fz_vec(r));
			ps2->body_set_continuous_collision_detection_mode(b, Physics2DServer::CCDMode(r.u8() % 3));
			ps2->body_set_max_contacts_reported(b, int(r.u8()) - 8);
		} break;
		case 22:
			ps2->body_apply_impulse(fz_pick(r, st.bodies), fz_vec(r), fz_vec(r));
			break;
		default:
			ps2->space_set_active(fz_pick(r, st.spaces), r.u8() & 1);
			break;
	}
}

void fz_setup() {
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
	receiver = memnew(FuzzPhysicsReceiver);
	atexit([]() {
		memdelete(receiver);
		memdelete(MessageQueue::get_singleton());
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fz_setup();
	FuzzReader r(p_data, p_size);
	ps2 = memnew(Physics2DServerSW);
	ps2->init();
	st = FuzzState();
	st.r = &r;
	for (int ops = 0; r.remaining() && ops < 2000; ops++)
		run_op(r);
	// A few steps more, so that what was built moves and collides.
	for (int i = 0; i < 8; i++) {
		ps2->sync();
		ps2->flush_queries();
		ps2->end_sync();
		ps2->step(1.0f / 60);
		fz_check();
	}
	st.r = nullptr;
	ps2->finish();
	memdelete(ps2);
	ps2 = nullptr;
	return 0;
}
