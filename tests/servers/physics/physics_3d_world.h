#pragma once

// A small world on the 3D physics engine for tests, benchmarks and the fuzz
// target: one server, one active space with gravity g along -Y and no
// damping unless asked, and helpers that make shapes and bodies in one call.
// Physics3DWorld holds the engine itself; Physics3DThreadedWorld holds the
// server that PhysicsServerWrapMT::init_server makes for the setting
// "physics/thread_model" (so every call goes through the wrapper).

#include "core/globals.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/physics_server_wrap_mt.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class S>
struct Physics3DWorldOf {
	S *ps = nullptr;
	RID space;

	explicit Physics3DWorldOf(float p_gravity = 9.80665f, float p_linear_damp = 0, float p_angular_damp = 0) {
		if constexpr (std::is_same_v<S, PhysicsServerSW>)
			ps = memnew(PhysicsServerSW);
		else
			ps = PhysicsServerWrapMT::init_server<PhysicsServerSW>();
		ps->init();
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
	}
	~Physics3DWorldOf() {
		ps->finish();
		memdelete(ps);
	}

	RID box(const Vector3 &p_half_extents) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_BOX);
		ps->shape_set_data(s, p_half_extents);
		return s;
	}
	RID sphere(float p_radius) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
		ps->shape_set_data(s, p_radius);
		return s;
	}
	RID capsule(float p_radius, float p_height) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_CAPSULE);
		Dictionary d;
		d["radius"] = p_radius;
		d["height"] = p_height;
		ps->shape_set_data(s, d);
		return s;
	}
	RID plane(const Plane &p_plane = Plane(Vector3(0, 1, 0), 0)) {
		RID s = ps->shape_create(PhysicsServer::SHAPE_PLANE);
		ps->shape_set_data(s, p_plane);
		return s;
	}
	RID body(PhysicsServer::BodyMode p_mode, RID p_shape, const Vector3 &p_pos, const Matrix3 &p_basis = Matrix3()) {
		RID b = ps->body_create(p_mode, false);
		if (p_shape.is_valid())
			ps->body_add_shape(b, p_shape, Transform());
		ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(p_basis, p_pos));
		ps->body_set_space(b, space);
		return b;
	}
	// A rigid body that may fall asleep (as the scene's rigid bodies are).
	RID sleeper(RID p_shape, const Vector3 &p_pos) {
		RID b = body(PhysicsServer::BODY_MODE_RIGID, p_shape, p_pos);
		ps->body_set_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP, true);
		return b;
	}
	Transform xform(RID p_body) const { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM); }
	Vector3 pos(RID p_body) const { return xform(p_body).origin; }
	Vector3 vel(RID p_body) const { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
	Vector3 ang(RID p_body) const { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY); }
	bool sleeping(RID p_body) const { return ps->body_get_state(p_body, PhysicsServer::BODY_STATE_SLEEPING); }

	// One fixed step as the main loop makes it.
	void step(float p_dt = 1.0f / 60) {
		ps->sync();
		ps->flush_queries();
		ps->step(p_dt);
	}
	void steps(int p_n, float p_dt = 1.0f / 60) {
		for (int i = 0; i < p_n; i++)
			step(p_dt);
	}
	// The direct state, taken inside the query window.
	PhysicsDirectSpaceState *state() {
		ps->flush_queries();
		return ps->space_get_direct_state(space);
	}
};

using Physics3DWorld = Physics3DWorldOf<PhysicsServerSW>;
using Physics3DThreadedWorld = Physics3DWorldOf<PhysicsServer>;

// A settings store for the length of a test, when the process has none.
struct Physics3DScopedGlobals {
	Globals *own = nullptr;
	Physics3DScopedGlobals() {
		if (!Globals::get_singleton())
			own = memnew(Globals);
	}
	~Physics3DScopedGlobals() {
		if (own)
			memdelete(own);
	}
};

// FNV-1a over raw bytes, for determinism hashes of poses and velocities.
inline uint64_t physics_3d_fnv1a(uint64_t p_hash, const void *p_data, size_t p_len) {
	const unsigned char *d = static_cast<const unsigned char *>(p_data);
	for (size_t i = 0; i < p_len; i++) {
		p_hash ^= d[i];
		p_hash *= 1099511628211ULL;
	}
	return p_hash;
}
