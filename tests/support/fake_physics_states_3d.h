#pragma once

// Stand-ins for the 3D physics server's direct states, for running a
// force-integration callback by hand (tests and fuzz targets):
//
//   FakeSpaceState3D  every query misses; a subclass overrides the ray.
//   FakeBodyState3D   a body's state as plain fields; apply_impulse changes
//                     the velocities as the server does (v += j / m,
//                     w += I (r x j)) and records every impulse. No checks:
//                     whatever the callback passes is applied as it is.

#include "servers/physics_server.h"

#include <utility>
#include <vector>

class FakeSpaceState3D : public PhysicsDirectSpaceState {
	OV_CLASS(FakeSpaceState3D, PhysicsDirectSpaceState);

public:
	bool intersect_ray(const Vector3 &, const Vector3 &, RayResult &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	int intersect_shape(const RID &, const Transform &, float, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t) override { return 0; }
	bool cast_motion(const RID &, const Transform &, const Vector3 &, float, float &, float &, const Set<RID> &, uint32_t, uint32_t, ShapeRestInfo *) override { return false; }
	bool collide_shape(RID, const Transform &, float, Vector3 *, int, int &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	bool rest_info(RID, const Transform &, float, ShapeRestInfo *, const Set<RID> &, uint32_t, uint32_t) override { return false; }
};

class FakeBodyState3D : public PhysicsDirectBodyState {
	OV_CLASS(FakeBodyState3D, PhysicsDirectBodyState);

public:
	Transform transform;
	Vector3 linear, angular;
	float inverse_mass = 1 / 40.0f;
	Matrix3 inverse_inertia = Matrix3(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f); // world space
	float step = 1 / 60.0f; // seconds
	PhysicsDirectSpaceState *space = nullptr;
	std::vector<std::pair<Vector3, Vector3>> impulses; // (position, impulse), in order

	Vector3 get_total_gravity() const override { return Vector3(); }
	float get_total_angular_damp() const override { return 0; }
	float get_total_linear_damp() const override { return 0; }
	float get_inverse_mass() const override { return inverse_mass; }
	Vector3 get_inverse_inertia() const override { return Vector3(); }
	Matrix3 get_inverse_inertia_tensor() const override { return inverse_inertia; }
	void set_linear_velocity(const Vector3 &p_velocity) override { linear = p_velocity; }
	Vector3 get_linear_velocity() const override { return linear; }
	void set_angular_velocity(const Vector3 &p_velocity) override { angular = p_velocity; }
	Vector3 get_angular_velocity() const override { return angular; }
	void set_transform(const Transform &p_transform) override { transform = p_transform; }
	Transform get_transform() const override { return transform; }
	void add_force(const Vector3 &, const Vector3 &) override {}
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override {
		impulses.emplace_back(p_pos, p_j);
		linear += p_j * inverse_mass;
		angular += inverse_inertia.xform(p_pos.cross(p_j));
	}
	void set_sleep_state(bool) override {}
	bool is_sleeping() const override { return false; }
	int get_contact_count() const override { return 0; }
	Vector3 get_contact_local_pos(int) const override { return Vector3(); }
	Vector3 get_contact_local_normal(int) const override { return Vector3(); }
	int get_contact_local_shape(int) const override { return 0; }
	RID get_contact_collider(int) const override { return RID(); }
	Vector3 get_contact_collider_pos(int) const override { return Vector3(); }
	uint32_t get_contact_collider_id(int) const override { return 0; }
	int get_contact_collider_shape(int) const override { return 0; }
	Vector3 get_contact_collider_velocity_at_pos(int) const override { return Vector3(); }
	float get_step() const override { return step; }
	PhysicsDirectSpaceState *get_space_state() override { return space; }
};
