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
// constraint names its body at the index the body's map gives. And after
// every step, every body's velocities and transform are finite, unless a
// finite number the input set (not a query's argument) lay outside what
// the engine's results are finite for: a magnitude past 1e6 or below 1e-6
// but not 0. Within that, what the sums and products of a step give stays
// far inside the float range; past it, a momentum, a turn or a place can
// be more than a float holds. NaN and infinities lift nothing: the engine
// refuses them where they would reach a body.
//
// Input: one byte per operation, then its operands (see run_op). A number
// is one byte, then what it picks (see fz_number); half of the picks that
// would lie past the bound are taken into it instead, so that most inputs
// stay checked and the other half still reach the float range.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

Physics2DServerSW *ps2 = nullptr;

struct FuzzState {
	FuzzReader *r = nullptr;
	std::vector<RID> shapes, bodies, areas, spaces, joints;
	std::vector<RID> freed;
	int depth = 0; // callbacks that run operations themselves
	bool wild = false; // a number set lay outside the finite results' bound
};

FuzzState st;

bool fz_tame(float p_v) {
	const float a = std::fabs(p_v);
	return p_v == 0 || (a >= 1e-6f && a <= 1e6f); // false for NaN
}

// A finite float past the bound, taken into it: its exponent modulo the 38
// from 2^-18 to 2^19, its sign and mantissa kept (2^-19 to 2^19 in all).
float fz_fold(float p_v) {
	int e = 0;
	const float m = std::frexp(p_v, &e);
	return std::ldexp(m, -18 + ((e + 18) % 38 + 38) % 38);
}

// The byte k picks a special value (below 160), a small integer from the
// next byte (below 224) or any float from the next four. From k 80 to 159
// a special past the bound (1e30, 1e-40) stands for the bound's end of its
// side (1e6, 1e-6), and from 240 a float past it is folded into it: the
// same bytes are read either way.
float fz_number(FuzzReader &r) {
	static const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 10.0f, 64.0f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e6f, 1e-40f, 0.5f };
	uint8_t k = r.u8();
	float v;
	if (k < 160) {
		v = specials[k % (sizeof(specials) / sizeof(specials[0]))];
		if (k >= 80 && std::isfinite(v) && !fz_tame(v))
			v = std::copysign(std::fabs(v) > 1 ? 1e6f : 1e-6f, v);
	} else if (k < 224) {
		v = float(int(r.u8()) - 128);
	} else {
		v = r.f32();
		if (k >= 240 && std::isfinite(v) && !fz_tame(v))
			v = fz_fold(v);
	}
	if (std::isfinite(v) && !fz_tame(v))
		st.wild = true;
	return v;
}

Vector2 fz_vec(FuzzReader &r) {
	float x = fz_number(r);
	return Vector2(x, fz_number(r));
}

Matrix32 fz_xform(FuzzReader &r) {
	uint8_t k = r.u8();
	if (k < 200)
		return Matrix32(float(k) * 0.05f, fz_vec(r));
	// Sheared, singular, NaN.
	const Vector2 x = fz_vec(r), y = fz_vec(r);
	return Matrix32(x, y, fz_vec(r));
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
		case 2: {
			const Vector2 pos = fz_vec(r);
			return Rect2(pos, fz_vec(r));
		}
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

bool fz_finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

void fz_check_motion() {
	if (st.wild)
		return;
	for (const RID &b : st.bodies) {
		bool freed = false;
		for (const RID &f : st.freed)
			freed = freed || f == b;
		if (freed)
			continue;
		const Matrix32 xform = ps2->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
		const Vector2 v = ps2->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY);
		const float w = ps2->body_get_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY);
		if (!fz_finite(xform.cols[0]) || !fz_finite(xform.cols[1]) || !fz_finite(xform.cols[2]) || !fz_finite(v) || !std::isfinite(w)) {
			fprintf(stderr, "a body's velocity or transform is not finite: v (%g, %g) w %g origin (%g, %g)\n", v.x, v.y, w, xform.cols[2].x, xform.cols[2].y);
			abort();
		}
	}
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
		case 1: {
			const RID s = fz_pick(r, st.shapes);
			ps2->shape_set_data(s, fz_shape_data(r, Physics2DServer::SHAPE_CIRCLE));
		} break;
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
				const auto mode = Physics2DServer::BodyMode(r.u8() % 4);
				RID b = ps2->body_create(mode, r.u8() & 1);
				const RID shape = fz_pick(r, st.shapes);
				ps2->body_add_shape(b, shape, fz_xform(r));
				ps2->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, fz_xform(r));
				ps2->body_set_space(b, fz_pick(r, st.spaces));
				st.bodies.push_back(b);
			}
		} break;
		case 4: {
			if (st.areas.size() < 16) {
				RID a = ps2->area_create();
				const RID shape = fz_pick(r, st.shapes);
				ps2->area_add_shape(a, shape, fz_xform(r));
				ps2->area_set_space_override_mode(a, Physics2DServer::AreaSpaceOverrideMode(r.u8() % 4));
				ps2->area_set_transform(a, fz_xform(r));
				ps2->area_set_space(a, fz_pick(r, st.spaces));
				st.areas.push_back(a);
			}
		} break;
		case 5: {
			const RID b = fz_pick(r, st.bodies);
			const auto state = Physics2DServer::BodyState(r.u8() % 6);
			ps2->body_set_state(b, state, r.u8() & 1 ? Variant(fz_xform(r)) : Variant(fz_vec(r)));
		} break;
		case 6: {
			const RID b = fz_pick(r, st.bodies);
			const auto param = Physics2DServer::BodyParameter(r.u8() % 7);
			ps2->body_set_param(b, param, fz_number(r));
		} break;
		case 7: {
			const RID b = fz_pick(r, st.bodies);
			ps2->body_set_mode(b, Physics2DServer::BodyMode(r.u8() % 4));
		} break;
		case 8: {
			const RID b = fz_pick(r, st.bodies);
			const RID shape = fz_pick(r, st.shapes);
			ps2->body_add_shape(b, shape, fz_xform(r));
		} break;
		case 9: {
			const RID b = fz_pick(r, st.bodies);
			ps2->body_remove_shape(b, int(r.u8() % 4) - 1);
		} break;
		case 10: {
			const RID b = fz_pick(r, st.bodies);
			const int shape = r.u8() % 3;
			ps2->body_set_shape_transform(b, shape, fz_xform(r));
		} break;
		case 11: {
			const RID a = r.u8() & 1 ? fz_pick(r, st.areas) : fz_pick(r, st.spaces);
			const auto param = Physics2DServer::AreaParameter(r.u8() % 8);
			ps2->area_set_param(a, param, r.u8() & 1 ? Variant(fz_number(r)) : Variant(fz_vec(r)));
		} break;
		case 12: {
			RID a = fz_pick(r, st.areas);
			uint8_t k = r.u8();
			if (k & 1)
				ps2->area_set_monitor_callback(a, k & 2 ? receiver : nullptr, "_body");
			else
				ps2->area_set_area_monitor_callback(a, k & 2 ? receiver : nullptr, "_area");
			ps2->area_set_monitorable(a, k & 4);
		} break;
		case 13: {
			const RID b = fz_pick(r, st.bodies);
			Object *to = r.u8() & 1 ? receiver : nullptr;
			ps2->body_set_force_integration_callback(b, to, "_integrate", r.u8() & 1 ? Variant(1) : Variant());
		} break;
		case 14: {
			RID j;
			RID a = fz_pick(r, st.bodies), b = fz_pick(r, st.bodies);
			switch (r.u8() % 3) {
				case 0:
					j = ps2->pin_joint_create(fz_vec(r), a, b);
					break;
				case 1: {
					const Vector2 a1 = fz_vec(r), a2 = fz_vec(r);
					j = ps2->groove_joint_create(a1, a2, fz_vec(r), a, b);
				} break;
				default: {
					const Vector2 anchor_a = fz_vec(r);
					j = ps2->damped_spring_joint_create(anchor_a, fz_vec(r), a, b);
				} break;
			}
			if (j.is_valid()) {
				st.joints.push_back(j);
				const auto param = Physics2DServer::JointParam(r.u8() % 4);
				ps2->joint_set_param(j, param, fz_number(r));
				const auto spring_param = Physics2DServer::DampedStringParam(r.u8() % 3);
				ps2->damped_string_joint_set_param(j, spring_param, fz_number(r));
			}
		} break;
		case 15: {
			const RID freed = fz_any(r);
			ps2->free(freed);
			st.freed.push_back(freed);
		} break;
		case 16: {
			float dt = (r.u8() & 3) ? 1.0f / 60 : fz_number(r);
			ps2->step(dt);
			fz_check();
			fz_check_motion();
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
			const bool wild = st.wild;
			const int kind = r.u8() % 6;
			switch (kind) {
				case 0:
					ds->intersect_point(fz_vec(r), res, 4, Set<RID>(), 0xFFFFFFFF, 31);
					break;
				case 1: {
					const Vector2 from = fz_vec(r);
					ds->intersect_ray(from, fz_vec(r), ray, Set<RID>(), 0xFFFFFFFF, 31);
				} break;
				default: {
					const Matrix32 xform = fz_xform(r);
					const Vector2 motion = fz_vec(r);
					const float margin = fz_number(r);
					switch (kind) {
						case 2:
							ds->intersect_shape(shape, xform, motion, margin, res, 4, Set<RID>(), 0xFFFFFFFF, 31);
							break;
						case 3:
							ds->cast_motion(shape, xform, motion, margin, safe, unsafe, Set<RID>(), 0xFFFFFFFF, 31);
							break;
						case 4:
							ds->collide_shape(shape, xform, motion, margin, pts, 4, count, Set<RID>(), 0xFFFFFFFF, 31);
							break;
						default:
							ds->rest_info(shape, xform, motion, margin, &rest, Set<RID>(), 0xFFFFFFFF, 31);
							break;
					}
				} break;
			}
			st.wild = wild; // a query's arguments set nothing
		} break;
		case 19: {
			const bool wild = st.wild;
			Physics2DServer::MotionResult mr;
			const RID b = fz_pick(r, st.bodies);
			const Vector2 motion = fz_vec(r);
			ps2->body_test_motion(b, motion, fz_number(r), &mr);
			st.wild = wild;
		} break;
		case 20: {
			const RID sp = fz_pick(r, st.spaces);
			const auto param = Physics2DServer::SpaceParameter(r.u8() % 7);
			ps2->space_set_param(sp, param, fz_number(r));
		} break;
		case 21: {
			RID b = fz_pick(r, st.bodies);
			ps2->body_set_collision_mask(b, r.u8());
			ps2->body_set_layer_mask(b, r.u8());
			ps2->body_set_one_way_collision_direction(b, fz_vec(r));
			ps2->body_set_continuous_collision_detection_mode(b, Physics2DServer::CCDMode(r.u8() % 3));
			ps2->body_set_max_contacts_reported(b, int(r.u8()) - 8);
		} break;
		case 22: {
			const RID b = fz_pick(r, st.bodies);
			const Vector2 pos = fz_vec(r);
			ps2->body_apply_impulse(b, pos, fz_vec(r));
		} break;
		default: {
			const RID sp = fz_pick(r, st.spaces);
			ps2->space_set_active(sp, r.u8() & 1);
		} break;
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
		fz_check_motion();
	}
	st.r = nullptr;
	ps2->finish();
	memdelete(ps2);
	ps2 = nullptr;
	return 0;
}
