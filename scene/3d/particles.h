#pragma once

// Particles: a 3D particle effect. The visual server simulates and draws
// the particles; the node creates the server's particle system, makes it
// its instance's base, sends every setting and keeps a copy, so getters
// and scene files read the node (the emission points excepted: they are
// read back from the server).
//
// The emit timeout: with emission on and a timeout above 0, a one-shot
// Timer child switches emission off that many seconds of idle time later.
// The timer is an ordinary child that scripts can free, so the node finds
// it again by instance ID each time.

#include "scene/3d/visual_instance.h"
#include "scene/main/timer.h"
#include "scene/resources/material.h"

class Particles : public GeometryInstance {
	OV_CLASS(Particles, GeometryInstance);

public:
	enum Variable : int {
		VAR_LIFETIME = VisualServer::PARTICLE_LIFETIME,
		VAR_SPREAD = VisualServer::PARTICLE_SPREAD,
		VAR_GRAVITY = VisualServer::PARTICLE_GRAVITY,
		VAR_LINEAR_VELOCITY = VisualServer::PARTICLE_LINEAR_VELOCITY,
		VAR_ANGULAR_VELOCITY = VisualServer::PARTICLE_ANGULAR_VELOCITY,
		VAR_LINEAR_ACCELERATION = VisualServer::PARTICLE_LINEAR_ACCELERATION,
		VAR_DRAG = VisualServer::PARTICLE_RADIAL_ACCELERATION,
		VAR_TANGENTIAL_ACCELERATION = VisualServer::PARTICLE_TANGENTIAL_ACCELERATION,
		VAR_DAMPING = VisualServer::PARTICLE_DAMPING,
		VAR_INITIAL_SIZE = VisualServer::PARTICLE_INITIAL_SIZE,
		VAR_FINAL_SIZE = VisualServer::PARTICLE_FINAL_SIZE,
		VAR_INITIAL_ANGLE = VisualServer::PARTICLE_INITIAL_ANGLE,
		VAR_HEIGHT = VisualServer::PARTICLE_HEIGHT,
		VAR_HEIGHT_SPEED_SCALE = VisualServer::PARTICLE_HEIGHT_SPEED_SCALE,
		VAR_MAX = VisualServer::PARTICLE_VAR_MAX,
	};

	// Amounts the node stores: 0 to MAX_AMOUNT - 1.
	static constexpr int MAX_AMOUNT = 4096;

private:
	struct Phase {
		Color color;
		float pos = 0;
	};

	RID particles; // owned; the instance's base
	int amount = 0;
	bool emitting = false;
	float emit_timeout = 0;
	AABB visibility_aabb;
	Vector3 gravity_normal;
	Vector3 emission_half_extents;
	bool using_points = false;
	float var[VAR_MAX] = {};
	float var_random[VAR_MAX] = {};
	bool height_from_velocity = false;
	Vector3 emission_base_velocity;
	bool local_coordinates = false;
	int color_phase_count = 0;
	Phase color_phase[VisualServer::MAX_PARTICLE_COLOR_PHASES];
	Ref<Material> material;
	uint32_t emit_timer_id = 0; // the Timer child, looked up by ID

protected:
	static void _bind_methods();

public:
	void set_amount(int p_amount);
	int get_amount() const { return amount; }
	void set_emitting(bool p_emitting);
	bool is_emitting() const { return emitting; }
	void set_visibility_aabb(const AABB &p_aabb);
	AABB get_visibility_aabb() const { return visibility_aabb; }
	void set_emission_half_extents(const Vector3 &p_half_extents);
	Vector3 get_emission_half_extents() const { return emission_half_extents; }
	void set_emission_base_velocity(const Vector3 &p_base_velocity);
	Vector3 get_emission_base_velocity() const { return emission_base_velocity; }
	void set_emission_points(const DVector<Vector3> &p_points);
	DVector<Vector3> get_emission_points() const;
	void set_gravity_normal(const Vector3 &p_normal);
	Vector3 get_gravity_normal() const { return gravity_normal; }
	void set_variable(Variable p_variable, float p_value);
	float get_variable(Variable p_variable) const;
	void set_randomness(Variable p_variable, float p_randomness);
	float get_randomness(Variable p_variable) const;
	void set_color_phases(int p_phases);
	int get_color_phases() const { return color_phase_count; }
	void set_color_phase_pos(int p_phase, float p_pos);
	float get_color_phase_pos(int p_phase) const;
	void set_color_phase_color(int p_phase, const Color &p_color);
	Color get_color_phase_color(int p_phase) const;
	void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
	void set_emit_timeout(float p_timeout);
	float get_emit_timeout() const { return emit_timeout; }
	void set_height_from_velocity(bool p_enable);
	bool has_height_from_velocity() const { return height_from_velocity; }
	void set_use_local_coordinates(bool p_use);
	bool is_using_local_coordinates() const { return local_coordinates; }

	// The emit timer, or null once a script freed it.
	Timer *get_emit_timer() const;
	void setup_timer();

	virtual bool _can_gizmo_scale() const { return false; }
	virtual RES _get_gizmo_geometry() const;

	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	Particles();
	~Particles();
};
