#ifndef ORVANE_SCENE_2D_PARTICLES_2D_H
#define ORVANE_SCENE_2D_PARTICLES_2D_H

// Particles2D: a fixed pool of particles (at most 1023) simulated on the main
// thread inside the node and drawn as one quad each.
//
// Schedule: the node runs a cycle of one lifetime; particle i is due at
// i * lifetime / amount * explosiveness within it, and is (re)launched in the
// step whose interval strictly contains that time (while emitting; otherwise
// it is retired there). Between launches it moves under gravity, radial,
// tangential and orbital accelerations, damping and its attractors.
//
// Randomness: everything a particle draws over its life comes from its own
// seed (chosen at launch) through a small generator restarted at
// seed * (index + 1) before each launch, move and draw, so a particle keeps
// the same gravity, spin, size and hue for its whole life and a run is
// deterministic given Math::rand's sequence. Only the launch offset and the
// seed itself come from Math::rand.
//
// Local space: particle positions are in the node's coordinates and move with
// it; otherwise they are global and drawn back through the inverse of the
// node's transform.
//
// ParticleAttractor2D: a Node2D pulling, bending and killing the particles of
// one Particles2D (its owner, found by path, by default its parent). It only
// holds settings and keeps itself in its owner's attractor set; the owner's
// step does the work, in the attractors' instance-ID order.

#include "core/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/texture.h"

class ParticleAttractor2D;

class Particles2D : public Node2D {
	OV_CLASS(Particles2D, Node2D);

public:
	enum Parameter : int {
		PARAM_DIRECTION,
		PARAM_SPREAD,
		PARAM_LINEAR_VELOCITY,
		PARAM_SPIN_VELOCITY,
		PARAM_ORBIT_VELOCITY,
		PARAM_GRAVITY_DIRECTION,
		PARAM_GRAVITY_STRENGTH,
		PARAM_RADIAL_ACCEL,
		PARAM_TANGENTIAL_ACCEL,
		PARAM_DAMPING,
		PARAM_INITIAL_ANGLE,
		PARAM_INITIAL_SIZE,
		PARAM_FINAL_SIZE,
		PARAM_HUE_VARIATION,
		PARAM_ANIM_SPEED_SCALE,
		PARAM_ANIM_INITIAL_POS,
		PARAM_MAX
	};

	enum {
		MAX_COLOR_PHASES = 4
	};

	struct Particle {
		bool active = false;
		Vector2 pos;
		Vector2 velocity; // units per second
		float rot = 0;    // radians
		float frame = 0;  // animation position, normally in [0, 1)
		uint32_t seed = 123465789;
	};

	// One draw of a particle's generator, in [-1, 1]; s is its state.
	static float rand_from_seed(uint32_t *s);

private:
	float param[PARAM_MAX];
	float randomness[PARAM_MAX];

	Vector<Particle> particles;
	// The attractors owning this node, by instance ID.
	Map<uint32_t, ParticleAttractor2D *> attractors;
	struct AttractorCache {
		Vector2 pos; // in particle space
		ParticleAttractor2D *attractor = nullptr;
	};
	Vector<AttractorCache> attractor_cache;

	float lifetime = 2;
	float time_scale = 1;
	float pre_process_time = 0;
	float emit_timeout = 0;
	float emit_time_left = 0;
	float explosiveness = 1;
	bool emitting = false;
	bool local_space = true;
	bool flip_h = false;
	bool flip_v = false;
	int h_frames = 1;
	int v_frames = 1;
	Point2 emissor_offset;
	Vector2 initial_velocity;
	Vector2 extents;
	DVector<Vector2> emission_points;
	Ref<Texture> texture;
	Color color = Color(1, 1, 1, 1);
	Ref<ColorRamp> color_ramp;

	float cycle_time = 0;  // in [0, lifetime)
	int active_count = -1; // -1 until the first step

	friend class ParticleAttractor2D;

	void _process_particles(float p_delta);
	void _draw_particles();
	// Where drawing starts in the pool: the particle launched last comes
	// last. In range for any cycle time, lifetime and amount.
	int _draw_start() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_emitting(bool p_emitting);
	bool is_emitting() const { return emitting; }
	void set_amount(int p_amount);
	int get_amount() const { return particles.size(); }
	void set_lifetime(float p_lifetime);
	float get_lifetime() const { return lifetime; }
	void set_time_scale(float p_time_scale);
	float get_time_scale() const { return time_scale; }
	void set_pre_process_time(float p_pre_process_time);
	float get_pre_process_time() const { return pre_process_time; }
	void set_emit_timeout(float p_timeout);
	float get_emit_timeout() const { return emit_timeout; }
	void set_param(Parameter p_param, float p_value);
	float get_param(Parameter p_param) const;
	void set_randomness(Parameter p_param, float p_value);
	float get_randomness(Parameter p_param) const;
	void set_explosiveness(float p_value);
	float get_explosiveness() const { return explosiveness; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return flip_v; }
	void set_h_frames(int p_frames);
	int get_h_frames() const { return h_frames; }
	void set_v_frames(int p_frames);
	int get_v_frames() const { return v_frames; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_color_ramp(const Ref<ColorRamp> &p_ramp);
	Ref<ColorRamp> get_color_ramp() const { return color_ramp; }
	void set_emissor_offset(const Point2 &p_offset);
	Point2 get_emissor_offset() const { return emissor_offset; }
	void set_use_local_space(bool p_enable);
	bool is_using_local_space() const { return local_space; }
	void set_initial_velocity(const Vector2 &p_velocity);
	Vector2 get_initial_velocity() const { return initial_velocity; }
	void set_emission_half_extents(const Vector2 &p_extents);
	Vector2 get_emission_half_extents() const { return extents; }
	void set_emission_points(const DVector<Vector2> &p_points);
	DVector<Vector2> get_emission_points() const { return emission_points; }

	// Colour phases: a view of the colour ramp's points.
	void set_color_phases(int p_phases);
	int get_color_phases() const;
	void set_color_phase_color(int p_phase, const Color &p_color);
	Color get_color_phase_color(int p_phase) const;
	void set_color_phase_pos(int p_phase, float p_pos);
	float get_color_phase_pos(int p_phase) const;

	// One simulation step of p_time seconds (before the time scale).
	void pre_process(float p_time);

	// For tests and benchmarks: the pool as the last step left it, the
	// number of particles launched or moved in it, the cycle position.
	const Vector<Particle> &get_particles() const { return particles; }
	int get_active_count() const { return active_count; }
	float get_cycle_time() const { return cycle_time; }
	int get_attractor_count() const { return attractors.size(); }

	Particles2D();
};

class ParticleAttractor2D : public Node2D {
	OV_CLASS(ParticleAttractor2D, Node2D);

	friend class Particles2D;

	bool enabled = true;
	float radius = 50;
	float disable_radius = 0;
	float gravity = 100;
	float absorption = 0;
	NodePath path;
	Particles2D *owner_particles = nullptr;

	void _update_owner();
	void _set_owner(Particles2D *p_owner);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _owner_exited();

	void set_enabled(bool p_enabled) { enabled = p_enabled; }
	bool is_enabled() const { return enabled; }
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_disable_radius(float p_radius);
	float get_disable_radius() const { return disable_radius; }
	void set_gravity(float p_gravity) { gravity = p_gravity; }
	float get_gravity() const { return gravity; }
	void set_absorption(float p_absorption) { absorption = p_absorption; }
	float get_absorption() const { return absorption; }
	void set_particles_path(const NodePath &p_path);
	NodePath get_particles_path() const { return path; }

	Particles2D *get_owner_particles() const { return owner_particles; }

	ParticleAttractor2D();
};

#endif // ORVANE_SCENE_2D_PARTICLES_2D_H
