#pragma once

// A small world on the 2D physics engine for tests and the fuzz target:
// one server, one active space with gravity (0, 98) and no damping unless
// asked, and helpers that make shapes and bodies in one call.

#include "core/globals.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cstdint>
#include <cstring>

struct Physics2DWorld {
	Physics2DServerSW *ps = nullptr;
	RID space;

	explicit Physics2DWorld(float p_gravity = 98, float p_linear_damp = 0, float p_angular_damp = 0) {
		ps = memnew(Physics2DServerSW);
		ps->init();
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
	}
	~Physics2DWorld() {
		ps->finish();
		memdelete(ps);
	}

	// The tunables the scene's 2D worlds give their spaces (pixel units).
	void use_scene_profile() {
		ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0f);
		ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5f);
		ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 0.3f);
		ps->space_set_param(space, Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 2.0f);
		ps->space_set_param(space, Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2f);
	}

	RID rect(const Vector2 &p_extents) {
		RID s = ps->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		ps->shape_set_data(s, p_extents);
		return s;
	}
	RID circle(float p_radius) {
		RID s = ps->shape_create(Physics2DServer::SHAPE_CIRCLE);
		ps->shape_set_data(s, p_radius);
		return s;
	}
	RID body(Physics2DServer::BodyMode p_mode, RID p_shape, const Vector2 &p_pos, float p_rot = 0) {
		RID b = ps->body_create(p_mode, false);
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(p_rot, p_pos));
		ps->body_set_space(b, space);
		return b;
	}
	Matrix32 xform(RID p_body) const { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_TRANSFORM); }
	Vector2 pos(RID p_body) const { return xform(p_body).get_origin(); }
	Vector2 vel(RID p_body) const { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY); }
	bool sleeping(RID p_body) const { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_SLEEPING); }

	// One fixed step as the main loop makes it.
	void step(float p_dt = 1.0f / 60) {
		ps->sync();
		ps->flush_queries();
		ps->end_sync();
		ps->step(p_dt);
	}
	void steps(int p_n, float p_dt = 1.0f / 60) {
		for (int i = 0; i < p_n; i++)
			step(p_dt);
	}
};

// A settings store for the length of a test, when the process has none.
struct Physics2DScopedGlobals {
	Globals *own = nullptr;
	Physics2DScopedGlobals() {
		if (!Globals::get_singleton())
			own = memnew(Globals);
	}
	~Physics2DScopedGlobals() {
		if (own)
			memdelete(own);
	}
};

// FNV-1a over raw bytes, for determinism hashes of poses and velocities.
inline uint64_t physics_2d_fnv1a(uint64_t p_hash, const void *p_data, size_t p_len) {
	const unsigned char *d = static_cast<const unsigned char *>(p_data);
	for (size_t i = 0; i < p_len; i++) {
		p_hash ^= d[i];
		p_hash *= 1099511628211ULL;
	}
	return p_hash;
}
