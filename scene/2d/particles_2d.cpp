/*
 * Simulates and draws a fixed set of particle slots on the CPU, and lets attractor nodes bend
 * their paths. A cycle clock runs from 0 to the lifetime; a slot is relaunched when the clock
 * passes its launch time, and otherwise its live particle is moved. Drawing derives age, colour
 * and size from the same clock and from the seed stored at launch, so a step must have run before
 * there is anything to draw. Attractors enter themselves in the map of the particles node they
 * point at, and a step reads them through raw pointers, so they must leave the map before they or
 * their owner go away.
 */
#include "scene/2d/particles_2d.h"

#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

#include <cmath>

namespace {

// Pre-processing never simulates more than this (seconds, before the time
// scale): the longest time the settings offer. A larger, infinite or NaN
// time read from a file would otherwise loop for ever, since from about
// 2^21 seconds on, taking 0.1 away no longer changes a float.
const float PARTICLES_2D_MAX_PRE_PROCESS = 3600;

// Indexed by Parameter, so the order must be that of the enum. The strings end the property paths
// under both "params/" and "randomness/"; renaming one changes the path by which scenes and
// scripts reach the value.
const char *const PARTICLES_2D_PARAM_NAMES[Particles2D::PARAM_MAX] = {
	"direction",
	"spread",
	"linear_velocity",
	"spin_velocity",
	"orbit_velocity",
	"gravity_direction",
	"gravity_strength",
	"radial_accel",
	"tangential_accel",
	"damping",
	"initial_angle",
	"initial_size",
	"final_size",
	"hue_variation",
	"anim_speed_scale",
	"anim_initial_pos",
};

// Ranges for the property list, in the same order as the names. They bind only what uses the hint:
// set_param stores a value outside them as it is.
const char *const PARTICLES_2D_PARAM_HINTS[Particles2D::PARAM_MAX] = {
	"0,360,0.01",
	"0,180,0.01",
	"-1024,1024,0.01",
	"-1024,1024,0.01",
	"-1024,1024,0.01",
	"0,360,0.01",
	"0,1024,0.01",
	"-128,128,0.01",
	"-128,128,0.01",
	"0,1024,0.001",
	"0,360,0.01",
	"0,1024,0.01",
	"0,1024,0.01",
	"0,1,0.01",
	"0,128,0.01",
	"0,1,0.01",
};

// Same order again. A new node thus launches at speed 20 within 10 degrees of +y, with gravity
// strength 9.8, sizes of 1 and an animation speed of 1.
const float PARTICLES_2D_PARAM_DEFAULTS[Particles2D::PARAM_MAX] = { 0, 10, 20, 0, 0, 0, 9.8, 0, 0, 0, 0, 1, 1, 0, 1, 0 };

} // namespace

// ---------------------------------------------------------------------------
// Particles2D: settings
// ---------------------------------------------------------------------------

Particles2D::Particles2D() {
	for (int i = 0; i < PARAM_MAX; i++) {
		param[i] = PARTICLES_2D_PARAM_DEFAULTS[i];
		randomness[i] = 0;
	}
	particles.resize(32);
	// Goes through the setter so that a change of the flag also turns processing on and loads the
	// timeout.
	set_emitting(true);
}

// Advances the state in place and returns a value in [-1, 1] made from its low 20 bits. A state of
// 1 becomes 16807 and returns about -0.968. The result depends only on the state, so callers that
// start again from the same seed get the same series. A state of 0 is replaced, since the
// multiplication would keep it at 0.
float Particles2D::rand_from_seed(uint32_t *s) {
	uint32_t v = *s;
	if (v == 0) {
		v = 719435623;
	} else {
		// Park-Miller by Schrage's method, wrapping without the correction.
		const uint32_t k = v / 127773;
		v = (v - k * 127773) * 16807 - k * 2836;
	}
	*s = v;
	return float(v & 0xFFFFF) / 1048575.0f * 2.0f - 1.0f;
}

// Switching off only stops new launches: live particles run on to the end of their lives, and the
// step turns processing off once none is left. Setting the current value again changes nothing,
// not even the timeout.
void Particles2D::set_emitting(bool p_emitting) {
	if (emitting == p_emitting) {
		return;
	}
	if (p_emitting) {
		// The clock restarts only when no particle is alive. Ages are measured from it, so a reset
		// would make the live ones jump in colour and size.
		if (active_count == 0) {
			cycle_time = 0;
		}
		set_process(true);
		emit_time_left = emit_timeout;
	}
	emitting = p_emitting;
}

void Particles2D::set_amount(int p_amount) {
	CHECK_INDEX(p_amount, 1024);
	// Launch times are spaced by the slot count, so a change moves them: with lifetime 2 and
	// explosiveness 1, slot 8 launches at 0.5 with 32 slots and at 0.25 with 64.
	particles.resize(p_amount);
}

void Particles2D::set_lifetime(float p_lifetime) {
	// NaN needs a test of its own because every ordered comparison with it is false. Stored, it
	// would spread to the clock through fmod.
	CHECK_COND(Math::is_nan(p_lifetime));
	CHECK_INDEX(p_lifetime, 3600);
	lifetime = p_lifetime;
}

void Particles2D::set_time_scale(float p_time_scale) {
	// A NaN here would make the step length NaN, and with it the clock and the positions, which
	// later steps build on.
	CHECK_COND(Math::is_nan(p_time_scale));
	time_scale = p_time_scale;
}

// Takes any value; it is read, and brought into range, only when the node enters the tree.
void Particles2D::set_pre_process_time(float p_pre_process_time) {
	pre_process_time = p_pre_process_time;
}

// Also restarts the countdown. Zero or less means emission has no time limit.
void Particles2D::set_emit_timeout(float p_timeout) {
	emit_timeout = p_timeout;
	emit_time_left = p_timeout;
}

// The index is checked because it goes straight into an array and scripts can pass any integer.
void Particles2D::set_param(Parameter p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	param[p_param] = p_value;
}

float Particles2D::get_param(Parameter p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return param[p_param];
}

void Particles2D::set_randomness(Parameter p_param, float p_value) {
	CHECK_INDEX(p_param, PARAM_MAX);
	randomness[p_param] = p_value;
}

float Particles2D::get_randomness(Parameter p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return randomness[p_param];
}

// Factor on the launch times: 1 spreads the launches over the whole lifetime, 0.5 over its first
// half, and 0 gives all slots the same launch time.
void Particles2D::set_explosiveness(float p_value) {
	explosiveness = p_value;
}

void Particles2D::set_flip_h(bool p_flip) {
	flip_h = p_flip;
}

void Particles2D::set_flip_v(bool p_flip) {
	flip_v = p_flip;
}

void Particles2D::set_h_frames(int p_frames) {
	// Drawing divides the texture width by this count and takes a remainder by it, so it must be
	// at least 1; the same holds for the vertical count.
	CHECK_COND(p_frames < 1);
	h_frames = p_frames;
}

void Particles2D::set_v_frames(int p_frames) {
	CHECK_COND(p_frames < 1);
	v_frames = p_frames;
}

// Used by drawing only while no ramp is set. The setter asks for no redraw; the next step does.
void Particles2D::set_color(const Color &p_color) {
	color = p_color;
}

void Particles2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
}

void Particles2D::set_color_ramp(const Ref<ColorRamp> &p_ramp) {
	color_ramp = p_ramp;
}

void Particles2D::set_emissor_offset(const Point2 &p_offset) {
	emissor_offset = p_offset;
}

// Live particles keep their stored coordinates, which are read in the other space from the next
// step or drawing on.
void Particles2D::set_use_local_space(bool p_enable) {
	local_space = p_enable;
}

void Particles2D::set_initial_velocity(const Vector2 &p_velocity) {
	initial_velocity = p_velocity;
}

// Serves two purposes: half the size of the box in which launches are scattered, or, when emission
// points are set, the factor applied to each point.
void Particles2D::set_emission_half_extents(const Vector2 &p_extents) {
	extents = p_extents;
}

void Particles2D::set_emission_points(const DVector<Vector2> &p_points) {
	emission_points = p_points;
}

// More phases than the settings offer are refused: a count read from a file
// would otherwise size the ramp at will.
void Particles2D::set_color_phases(int p_phases) {
	CHECK_COND(p_phases > MAX_COLOR_PHASES);
	// A count of 0 or 1 creates no ramp; phase 0 then stands for the plain colour, which
	// set_color_phase_color writes.
	if (p_phases > 1 && color_ramp.is_null()) {
		color_ramp.instance();
	}
	if (color_ramp.is_valid()) {
		// Resizes the points of the ramp object itself, so any other holder of the same resource
		// sees the change.
		color_ramp->get_points().resize(p_phases);
	}
}

int Particles2D::get_color_phases() const {
	return color_ramp.is_valid() ? color_ramp->get_points_count() : 0;
}

// Phases the ramp does not have are ignored, as are phases above 0 when there is no ramp, so the
// count has to be set before the colours and positions.
void Particles2D::set_color_phase_color(int p_phase, const Color &p_color) {
	CHECK_INDEX(p_phase, MAX_COLOR_PHASES);
	if (color_ramp.is_valid()) {
		if (p_phase < color_ramp->get_points_count()) {
			color_ramp->set_color(p_phase, p_color);
		}
	} else if (p_phase == 0) {
		color = p_color;
	}
}

Color Particles2D::get_color_phase_color(int p_phase) const {
	CHECK_INDEX_V(p_phase, MAX_COLOR_PHASES, Color(0, 0, 0, 1));
	return color_ramp.is_valid() ? color_ramp->get_color(p_phase) : Color(0, 0, 0, 1);
}

void Particles2D::set_color_phase_pos(int p_phase, float p_pos) {
	CHECK_INDEX(p_phase, MAX_COLOR_PHASES);
	CHECK_COND(p_pos < 0.0 || p_pos > 1.0);
	if (color_ramp.is_valid() && p_phase < color_ramp->get_points_count()) {
		color_ramp->set_offset(p_phase, p_pos);
	}
}

float Particles2D::get_color_phase_pos(int p_phase) const {
	CHECK_INDEX_V(p_phase, MAX_COLOR_PHASES, 0);
	return color_ramp.is_valid() ? color_ramp->get_offset(p_phase) : 0;
}

// Runs one single step of the given length, whereas entering the tree covers its time in steps of
// 0.1.
void Particles2D::pre_process(float p_time) {
	_process_particles(p_time);
}

// ---------------------------------------------------------------------------
// Particles2D: simulation
// ---------------------------------------------------------------------------

void Particles2D::_process_particles(float p_delta) {
	// One step: advance the clock, relaunch the slots it passed, move the other live particles,
	// store the clock and ask for a redraw. An empty slot array or a zero lifetime returns first,
	// because both serve as divisors below and the first slot is addressed directly.
	const int amount = particles.size();
	if (amount == 0 || lifetime == 0) {
		return;
	}
	const float dt = p_delta * time_scale;

	// The timeout runs in scaled time, so a time scale of 2 uses it up twice as fast. Its end
	// stops launches only; live particles are still moved.
	if (emit_timeout > 0) {
		emit_time_left -= dt;
		if (emit_time_left < 0) {
			emitting = false;
		}
	}

	const float ptime = cycle_time;
	// After a wrap next_time is smaller than ptime, which is how the loop recognises it: with
	// lifetime 2, a step of 0.1 from 1.95 leads to 0.05.
	float next_time = ptime + dt;
	if (next_time > lifetime) {
		next_time = Math::fmod(next_time, lifetime);
	}

	// Stays the identity in local space, which makes the orbit centre below (0, 0) there;
	// otherwise it is the node's global origin.
	Matrix32 xform;
	if (!local_space) {
		xform = get_global_transform();
	}
	// Counted afresh from launches and moved particles; the end of the step uses it to decide
	// whether processing can stop.
	active_count = 0;

	const int point_count = emission_points.size();
	DVector<Vector2>::Read points;
	if (point_count) {
		points = emission_points.read();
	}

	if (attractors.size()) {
		if (attractor_cache.size() != attractors.size()) {
			attractor_cache.resize(attractors.size());
		}
		// Attractor positions are brought into the space of the particle positions once per step,
		// so the inner loop only subtracts. With global particles the identity leaves them as they
		// are.
		const Matrix32 to_particles = local_space ? get_global_transform().affine_inverse() : Matrix32();
		AttractorCache *cache = &attractor_cache[0]; // made unique here
		int idx = 0;
		for (const Map<uint32_t, ParticleAttractor2D *>::Element *E = attractors.front(); E; E = E->next()) {
			cache[idx].pos = to_particles.xform(E->get()->get_global_pos());
			cache[idx].attractor = E->get();
			idx++;
		}
	}
	const AttractorCache *cache = attractor_cache.ptr();
	// The count comes from the map and not from the cache. When the last attractor leaves, the
	// cache keeps its old entries, and their pointers must not be followed.
	const int cache_count = attractors.size();

	// Without randomness every particle falls the same way: one sine and
	// cosine per step instead of one per particle (the same values: the
	// random term is zero times a finite draw).
	const bool fixed_gravity_dir = randomness[PARAM_GRAVITY_DIRECTION] == 0;
	Vector2 gravity_dir;
	if (fixed_gravity_dir) {
		const float g = Math::deg2rad(param[PARAM_GRAVITY_DIRECTION] + 0.0f);
		gravity_dir = Vector2(Math::sin(g), Math::cos(g));
	}

	Particle *pdata = &particles[0]; // made unique here, then updated in place
	const float inv_amount = 1.0f / amount;

	for (int i = 0; i < amount; i++) {
		Particle &p = pdata[i];
		// In this order: the strict comparisons below see its rounding.
		const float launch_time = i * lifetime * inv_amount * explosiveness;
		// Launch time inside the step, or, after a wrap, in either of its two ends. With 32 slots,
		// lifetime 2 and explosiveness 1, slot 8 (0.5) is due in a step from 0.45 to 0.55, and
		// slot 0 in one from 1.95 to 0.05. The comparisons are strict, so slot 0, at launch time
		// 0, is not due in the first step from a clock of 0.
		const bool due = ptime > next_time ? (launch_time > ptime || launch_time < next_time) : (launch_time > ptime && launch_time < next_time);

		if (due) {
			// A due slot has also used up its previous life. Without emission it is emptied here,
			// so the remaining particles die out within one cycle.
			if (!emitting) {
				p.active = false;
				continue;
			}
			p.pos = emissor_offset;
			Vector2 ofs;
			if (point_count) {
				// A random point scaled per axis: point (1, 0) with extents (50, 20) gives (50,
				// 0). Zero extents put every launch at the offset.
				const Vector2 ep = points[Math::rand() % (uint32_t)point_count];
				ofs = ep * extents;
			} else {
				ofs.y = Math::random(-extents.y, extents.y);
				ofs.x = Math::random(-extents.x, extents.x);
			}
			if (local_space) {
				p.pos += ofs;
			} else {
				// Global particles get their world position once, at launch; later movement of the
				// node does not carry them along.
				p.pos = xform.xform(p.pos + ofs);
			}
			// The seed stays with the particle for its whole life, so later steps and drawings
			// repeat the same random values instead of jittering. Multiplying by slot + 1 gives
			// equal seeds in different slots different series; a bare slot number would hold slot
			// 0 at state 0.
			p.seed = Math::rand() % 12345678;
			uint32_t s = p.seed * (uint32_t)(i + 1);
			// Angle 0 points along +y and 90 degrees along +x. The spread reaches to both sides:
			// 10 means from -10 to +10 degrees.
			const float angle = Math::deg2rad(param[PARAM_DIRECTION] + param[PARAM_SPREAD] * rand_from_seed(&s));
			p.velocity = Vector2(Math::sin(angle), Math::cos(angle));
			if (!local_space) {
				// Normalising keeps the node's rotation but drops its scale, so a scaled node does
				// not launch faster.
				p.velocity = xform.basis_xform(p.velocity).normalized();
			}
			// Randomness is a share of the value: speed 20 with randomness 0.5 gives 10 to 30.
			// Most other parameters follow the same pattern.
			p.velocity *= param[PARAM_LINEAR_VELOCITY] + param[PARAM_LINEAR_VELOCITY] * randomness[PARAM_LINEAR_VELOCITY] * rand_from_seed(&s);
			// Added after the turn into global space, so this part does not follow the node's
			// rotation.
			p.velocity += initial_velocity;
			p.active = true;
			p.rot = Math::deg2rad(param[PARAM_INITIAL_ANGLE] + param[PARAM_INITIAL_ANGLE] * randomness[PARAM_INITIAL_ANGLE] * rand_from_seed(&s));
			active_count++;
			p.frame = std::fmod(param[PARAM_ANIM_INITIAL_POS] + randomness[PARAM_ANIM_INITIAL_POS] * rand_from_seed(&s), 1.0f);
			// A new particle is not moved in the step that launches it.
			continue;
		}

		if (!p.active) {
			continue;
		}

		// Starts the particle's series again in every step. The values are told apart by their
		// order alone, so adding, dropping or moving a draw changes every value drawn after it.
		uint32_t s = p.seed * (uint32_t)(i + 1);
		Vector2 force;
		{
			// Drawn even when the shared direction makes it unnecessary, so that the draws after
			// it keep their places in the series.
			const float r = rand_from_seed(&s);
			Vector2 dir = gravity_dir;
			if (!fixed_gravity_dir) {
				const float g = Math::deg2rad(param[PARAM_GRAVITY_DIRECTION] + randomness[PARAM_GRAVITY_DIRECTION] * 180 * r);
				dir = Vector2(Math::sin(g), Math::cos(g));
			}
			const float strength = param[PARAM_GRAVITY_STRENGTH] + param[PARAM_GRAVITY_STRENGTH] * randomness[PARAM_GRAVITY_STRENGTH] * rand_from_seed(&s);
			force += dir * strength;
		}
		const Vector2 rel = (p.pos - emissor_offset).normalized();
		force += rel * (param[PARAM_RADIAL_ACCEL] + param[PARAM_RADIAL_ACCEL] * randomness[PARAM_RADIAL_ACCEL] * rand_from_seed(&s));

		const float orbit = param[PARAM_ORBIT_VELOCITY] + param[PARAM_ORBIT_VELOCITY] * randomness[PARAM_ORBIT_VELOCITY] * rand_from_seed(&s);
		// Orbiting turns the position itself about the centre and leaves the velocity alone. The
		// angle is in radians: a quarter turn takes (1, 0) to (0, -1).
		if (orbit != 0) {
			const Vector2 o = xform.get_origin();
			const Vector2 v = p.pos - o;
			const float th = orbit * dt;
			const float c = Math::cos(th);
			const float sn = Math::sin(th);
			p.pos = o + Vector2(v.x * c + v.y * sn, -v.x * sn + v.y * c);
		}

		// The radial direction turned by a quarter, the same way round as the orbit: (1, 0) gives
		// (0, -1).
		const Vector2 tangent(rel.y, -rel.x);
		force += tangent * (param[PARAM_TANGENTIAL_ACCEL] + param[PARAM_TANGENTIAL_ACCEL] * randomness[PARAM_TANGENTIAL_ACCEL] * rand_from_seed(&s));

		for (int j = 0; j < cache_count; j++) {
			const ParticleAttractor2D *a = cache[j].attractor;
			const Vector2 vec = cache[j].pos - p.pos;
			const float dist = vec.length();
			// A distance of 0 has no direction and would be divided by below, so it is skipped
			// along with disabled and out-of-reach attractors.
			if (!a->enabled || dist == 0 || dist > a->radius) {
				continue;
			}
			// The vector is not normalised, so the pull grows with distance up to the radius:
			// gravity 2 at distance 10 gives 20. Negative gravity pushes away.
			force += vec * a->gravity;
			const float speed = p.velocity.length();
			if (speed != 0 && a->absorption != 0) {
				// Bends the heading towards the attractor, with the share capped at 1 so that it
				// cannot overshoot. The blend is not normalised again, so turning costs speed:
				// halfway between (1, 0) and (0, 1) the length is about 0.71.
				const float k = MIN(dt * a->absorption, 1.0f);
				const Vector2 nv = p.velocity / speed;
				const Vector2 nd = vec / dist;
				p.velocity = (nv + (nd - nv) * k) * speed;
			}
			// The particle still finishes this step and is counted in it; from the next one on it
			// is skipped, and the slot stays empty until its next launch. A disable radius of 0
			// turns this off.
			if (a->disable_radius > dist && a->disable_radius != 0) {
				p.active = false;
			}
		}

		// Velocity is updated before position, so the force of this step already acts on the
		// movement below.
		p.velocity += force * dt;
		if (param[PARAM_DAMPING] != 0) {
			const float damp = param[PARAM_DAMPING] + param[PARAM_DAMPING] * randomness[PARAM_DAMPING] * rand_from_seed(&s);
			// Damping takes a fixed amount of speed per second: at 20, a step of 0.1 brings speed
			// 5 down to 3. At zero or below the particle stops instead of reversing.
			const float speed = p.velocity.length() - damp * dt;
			if (speed <= 0) {
				p.velocity = Vector2();
			} else {
				p.velocity = p.velocity.normalized() * speed;
			}
		}
		p.pos += p.velocity * dt;
		const float spin = param[PARAM_SPIN_VELOCITY];
		const float spin_r = randomness[PARAM_SPIN_VELOCITY];
		// Randomness both shrinks the fixed part and widens the random one: spin 4 gives exactly 4
		// at randomness 0, 1 to 3 at 0.5, and -4 to 4 at 1. The result is in radians per second.
		p.rot += (spin + spin_r * (spin * spin_r * rand_from_seed(&s) - spin)) * dt;
		const float anim = param[PARAM_ANIM_SPEED_SCALE] + param[PARAM_ANIM_SPEED_SCALE] * randomness[PARAM_ANIM_SPEED_SCALE] * rand_from_seed(&s);
		// Position in the animation as a fraction of the sheet. Dividing by the lifetime makes a
		// speed of 1 play it once per life: with lifetime 2, a step of 0.1 adds 0.05.
		p.frame = Math::fposmod(p.frame + (dt / lifetime) * anim, 1.0);
		active_count++;
	}

	// Unlike next_time above, a sum exactly equal to the lifetime is stored as 0 here.
	cycle_time = Math::fmod(ptime + dt, lifetime);
	// Nothing is left to move or launch. Only a later set_emitting(true) in this class turns
	// processing on again.
	if (!emitting && active_count == 0) {
		set_process(false);
	}
	update();
}

// Picks the slot at the clock's place in the cycle as the first to draw: at clock 0.5 of lifetime
// 2, 32 slots are drawn 8 to 31 and then 0 to 7. With explosiveness 1 the slots launched shortly
// before thus come late and lie on top. There must be at least one slot, as the remainder is taken
// by their number.
int Particles2D::_draw_start() const {
	const int amount = particles.size();
	const double s = double(cycle_time) * amount / lifetime;
	if (!std::isfinite(s)) {
		return 0;
	}
	const int64_t start = real_to_int64(s) % amount;
	// A negative time scale can make the clock negative, and the remainder with it; adding the
	// amount turns -3 of 32 into 29.
	return int((start + amount) % amount);
}

// ---------------------------------------------------------------------------
// Particles2D: drawing
// ---------------------------------------------------------------------------

void Particles2D::_draw_particles() {
	const int amount = particles.size();
	if (amount == 0 || lifetime == 0) {
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();
	const RID ci = get_canvas_item();
	// Without a texture the quad is 1 by 1, so the size parameters directly give its side length.
	Size2 size(1, 1);
	RID tex_rid;
	if (texture.is_valid()) {
		size = texture->get_size();
		size.x /= h_frames;
		size.y /= v_frames;
		tex_rid = texture->get_rid();
	}
	const int64_t total_frames = int64_t(h_frames) * v_frames;
	Matrix32 back;
	if (!local_space) {
		// The canvas item's own transform is applied to whatever it draws. Global positions are
		// taken through its inverse first, so the two cancel out and the particles stay where they
		// are in the world.
		back = get_global_transform().affine_inverse();
	}
	const int start = _draw_start();
	const float c = cycle_time / lifetime;
	const float inv_amount = 1.0f / amount;
	const Particle *pdata = particles.ptr();
	const Rect2 quad(Point2(), size);

	for (int k = 0; k < amount; k++) {
		const int i = (start + k) % amount;
		const Particle &p = pdata[i];
		if (!p.active) {
			continue;
		}
		const float f = i * inv_amount * explosiveness;
		// Age as a fraction of the lifetime. A slot whose launch lies ahead of the clock was
		// launched in the previous cycle: clock 0.25 and launch 0.75 give 0.5. Equality gives 1,
		// the end of a life, matching the strict launch test.
		const float t = c > f ? c - f : c + 1.0f - f;

		Color col = color_ramp.is_valid() ? color_ramp->get_color_at_offset(t) : color;
		uint32_t s = p.seed * (uint32_t)(i + 1);
		const float hue = param[PARAM_HUE_VARIATION] + randomness[PARAM_HUE_VARIATION] * rand_from_seed(&s);
		// Without a noticeable shift the conversion to HSV and back is skipped. Hue wraps round,
		// so 0.9 shifted by 0.2 becomes 0.1.
		if (Math::abs(hue) > 0.00001) {
			col.set_hsv(Math::fposmod(col.get_h() + hue, 1.0), col.get_s(), col.get_v(), col.a);
		}
		const float initial_size = param[PARAM_INITIAL_SIZE] + param[PARAM_INITIAL_SIZE] * randomness[PARAM_FINAL_SIZE] * rand_from_seed(&s);
		const float final_size = param[PARAM_FINAL_SIZE] + param[PARAM_FINAL_SIZE] * randomness[PARAM_FINAL_SIZE] * rand_from_seed(&s);
		// Linear over the life: from 1 to 3, a quarter of the way gives 1.5.
		const float size_t = final_size * t + initial_size * (1 - t);

		Matrix32 m;
		if (p.rot != 0) {
			m.set_rotation(p.rot);
			// Shifting by half the drawn size along the turned axes makes the quad rotate about
			// its centre, which lands on the particle position. The shift already contains size_t
			// because the axes are scaled only at the end. The branch without rotation gives the
			// same placement and saves the sine and cosine.
			m.translate(-size * size_t / 2.0);
			m.cols[2] += p.pos;
		} else {
			m.cols[2] = -size * size_t / 2.0 + p.pos;
		}
		if (!local_space) {
			m = back * m;
		}
		m.scale_basis(Size2(size_t, size_t));
		vs->canvas_item_add_set_transform(ci, m);

		if (tex_rid.is_valid()) {
			Rect2 src(Point2(), size);
			if (total_frames > 1) {
				// Frames run along a row first: fraction 0.5 of a sheet 4 wide and 2 high is frame
				// 4, column 0 of row 1. The remainder brings a fraction of exactly 1 back to frame
				// 0.
				const int64_t frame = real_to_int64(Math::floor(double(p.frame) * total_frames)) % total_frames;
				src.pos.x = size.x * (frame % h_frames);
				src.pos.y = size.y * (frame / h_frames);
			}
			texture->draw_rect_region(ci, quad, src, col);
		} else {
			vs->canvas_item_add_rect(ci, quad, col);
		}
	}
}

void Particles2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			float t = pre_process_time;
			// Written as a negated test so that NaN is caught too; it then fails t > 0 and becomes
			// 0.
			if (!(t <= PARTICLES_2D_MAX_PRE_PROCESS)) {
				t = t > 0 ? PARTICLES_2D_MAX_PRE_PROCESS : 0;
			}
			// Runs whole steps until the time is used up, so it can go slightly over: 0.25 takes
			// three steps. This waits for the tree because global particles need the node's global
			// transform.
			while (t > 0) {
				_process_particles(0.1f);
				t = float(double(t) - 0.1);
			}
		} break;
		case NOTIFICATION_PROCESS:
			_process_particles(get_process_delta_time());
			break;
		case NOTIFICATION_DRAW:
			_draw_particles();
			break;
	}
}

void Particles2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_emitting", "active"), &Particles2D::set_emitting);
	ObjectTypeDB::bind_method(_MD("is_emitting"), &Particles2D::is_emitting);
	ObjectTypeDB::bind_method(_MD("set_amount", "amount"), &Particles2D::set_amount);
	ObjectTypeDB::bind_method(_MD("get_amount"), &Particles2D::get_amount);
	ObjectTypeDB::bind_method(_MD("set_lifetime", "lifetime"), &Particles2D::set_lifetime);
	ObjectTypeDB::bind_method(_MD("get_lifetime"), &Particles2D::get_lifetime);
	ObjectTypeDB::bind_method(_MD("set_time_scale", "time_scale"), &Particles2D::set_time_scale);
	ObjectTypeDB::bind_method(_MD("get_time_scale"), &Particles2D::get_time_scale);
	ObjectTypeDB::bind_method(_MD("set_pre_process_time", "time"), &Particles2D::set_pre_process_time);
	ObjectTypeDB::bind_method(_MD("get_pre_process_time"), &Particles2D::get_pre_process_time);
	ObjectTypeDB::bind_method(_MD("set_emit_timeout", "value"), &Particles2D::set_emit_timeout);
	ObjectTypeDB::bind_method(_MD("get_emit_timeout"), &Particles2D::get_emit_timeout);
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &Particles2D::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &Particles2D::get_param);
	ObjectTypeDB::bind_method(_MD("set_randomness", "param", "value"), &Particles2D::set_randomness);
	ObjectTypeDB::bind_method(_MD("get_randomness", "param"), &Particles2D::get_randomness);
	ObjectTypeDB::bind_method(_MD("set_texture:Texture", "texture"), &Particles2D::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Particles2D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &Particles2D::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &Particles2D::get_color);
	ObjectTypeDB::bind_method(_MD("set_color_ramp:ColorRamp", "color_ramp"), &Particles2D::set_color_ramp);
	ObjectTypeDB::bind_method(_MD("get_color_ramp:ColorRamp"), &Particles2D::get_color_ramp);
	ObjectTypeDB::bind_method(_MD("set_emissor_offset", "offset"), &Particles2D::set_emissor_offset);
	ObjectTypeDB::bind_method(_MD("get_emissor_offset"), &Particles2D::get_emissor_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "enable"), &Particles2D::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &Particles2D::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "enable"), &Particles2D::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &Particles2D::is_flipped_v);
	ObjectTypeDB::bind_method(_MD("set_h_frames", "enable"), &Particles2D::set_h_frames);
	ObjectTypeDB::bind_method(_MD("get_h_frames"), &Particles2D::get_h_frames);
	ObjectTypeDB::bind_method(_MD("set_v_frames", "enable"), &Particles2D::set_v_frames);
	ObjectTypeDB::bind_method(_MD("get_v_frames"), &Particles2D::get_v_frames);
	ObjectTypeDB::bind_method(_MD("set_emission_half_extents", "extents"), &Particles2D::set_emission_half_extents);
	ObjectTypeDB::bind_method(_MD("get_emission_half_extents"), &Particles2D::get_emission_half_extents);
	ObjectTypeDB::bind_method(_MD("set_color_phases", "phases"), &Particles2D::set_color_phases);
	ObjectTypeDB::bind_method(_MD("get_color_phases"), &Particles2D::get_color_phases);
	ObjectTypeDB::bind_method(_MD("set_color_phase_color", "phase", "color"), &Particles2D::set_color_phase_color);
	ObjectTypeDB::bind_method(_MD("get_color_phase_color", "phase"), &Particles2D::get_color_phase_color);
	ObjectTypeDB::bind_method(_MD("set_color_phase_pos", "phase", "pos"), &Particles2D::set_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("get_color_phase_pos", "phase"), &Particles2D::get_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("pre_process", "time"), &Particles2D::pre_process);
	ObjectTypeDB::bind_method(_MD("set_use_local_space", "enable"), &Particles2D::set_use_local_space);
	ObjectTypeDB::bind_method(_MD("is_using_local_space"), &Particles2D::is_using_local_space);
	ObjectTypeDB::bind_method(_MD("set_initial_velocity", "velocity"), &Particles2D::set_initial_velocity);
	ObjectTypeDB::bind_method(_MD("get_initial_velocity"), &Particles2D::get_initial_velocity);
	ObjectTypeDB::bind_method(_MD("set_explosiveness", "amount"), &Particles2D::set_explosiveness);
	ObjectTypeDB::bind_method(_MD("get_explosiveness"), &Particles2D::get_explosiveness);
	ObjectTypeDB::bind_method(_MD("set_emission_points", "points"), &Particles2D::set_emission_points);
	ObjectTypeDB::bind_method(_MD("get_emission_points"), &Particles2D::get_emission_points);

	const String cls = get_type_static();
	// Properties marked zero or one carry the flag to skip that value, so the mark has to agree
	// with what a new node starts with. The params use the plain default because their starting
	// values differ, 20 and 9.8 among them.
	const uint32_t def = PROPERTY_USAGE_DEFAULT;
	const uint32_t zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	const uint32_t one = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "config/amount", PROPERTY_HINT_EXP_RANGE, "1,1024", def), "set_amount", "get_amount");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/lifetime", PROPERTY_HINT_EXP_RANGE, "0.1,3600,0.1", def), "set_lifetime", "get_lifetime");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/time_scale", PROPERTY_HINT_EXP_RANGE, "0.01,128,0.01", one), "set_time_scale", "get_time_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/preprocess", PROPERTY_HINT_EXP_RANGE, "0.1,3600,0.1", zero), "set_pre_process_time", "get_pre_process_time");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/emit_timeout", PROPERTY_HINT_RANGE, "0,3600,0.1", zero), "set_emit_timeout", "get_emit_timeout");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "config/emitting", PROPERTY_HINT_NONE, "", one), "set_emitting", "is_emitting");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "config/offset", PROPERTY_HINT_NONE, "", zero), "set_emissor_offset", "get_emissor_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "config/half_extents", PROPERTY_HINT_NONE, "", zero), "set_emission_half_extents", "get_emission_half_extents");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "config/local_space", PROPERTY_HINT_NONE, "", one), "set_use_local_space", "is_using_local_space");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "config/explosiveness", PROPERTY_HINT_RANGE, "0,1,0.01", one), "set_explosiveness", "get_explosiveness");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "config/flip_h", PROPERTY_HINT_NONE, "", zero), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "config/flip_v", PROPERTY_HINT_NONE, "", zero), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "config/texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", zero), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "config/h_frames", PROPERTY_HINT_RANGE, "1,512,1", one), "set_h_frames", "get_h_frames");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "config/v_frames", PROPERTY_HINT_RANGE, "1,512,1", one), "set_v_frames", "get_v_frames");
	for (int i = 0; i < PARAM_MAX; i++) {
		// One setter and getter pair serves all parameters; the trailing index becomes their first
		// argument.
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, String("params/") + PARTICLES_2D_PARAM_NAMES[i], PROPERTY_HINT_RANGE, PARTICLES_2D_PARAM_HINTS[i], def), "set_param", "get_param", i);
	}
	for (int i = 0; i < PARAM_MAX; i++) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, String("randomness/") + PARTICLES_2D_PARAM_NAMES[i], PROPERTY_HINT_RANGE, "-1,1,0.01", zero), "set_randomness", "get_randomness", i);
	}
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "color_phases/count", PROPERTY_HINT_RANGE, "0,4,1", PROPERTY_USAGE_SKIP_IF_ZERO), "set_color_phases", "get_color_phases");
	for (int i = 0; i < MAX_COLOR_PHASES; i++) {
		const String phase = "phase_" + itos(i) + "/";
		// With no usage flags the phase properties can be reached by path but are neither stored
		// nor shown in the editor.
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, phase + "pos", PROPERTY_HINT_RANGE, "0,1,0.01", 0), "set_color_phase_pos", "get_color_phase_pos", i);
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, phase + "color", PROPERTY_HINT_NONE, "", 0), "set_color_phase_color", "get_color_phase_color", i);
	}
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "color/color", PROPERTY_HINT_NONE, "", one), "set_color", "get_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "color/color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "ColorRamp", zero), "set_color_ramp", "get_color_ramp");
	// Stored and sent over the network, but without the editor flag.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2_ARRAY, "emission_points", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_SKIP_IF_ZERO), "set_emission_points", "get_emission_points");

	// Scripts pass these constants to set_param and set_randomness; their values are the indices
	// into the tables at the top.
	BIND_CONSTANT(PARAM_DIRECTION);
	BIND_CONSTANT(PARAM_SPREAD);
	BIND_CONSTANT(PARAM_LINEAR_VELOCITY);
	BIND_CONSTANT(PARAM_SPIN_VELOCITY);
	BIND_CONSTANT(PARAM_ORBIT_VELOCITY);
	BIND_CONSTANT(PARAM_GRAVITY_DIRECTION);
	BIND_CONSTANT(PARAM_GRAVITY_STRENGTH);
	BIND_CONSTANT(PARAM_RADIAL_ACCEL);
	BIND_CONSTANT(PARAM_TANGENTIAL_ACCEL);
	BIND_CONSTANT(PARAM_DAMPING);
	BIND_CONSTANT(PARAM_INITIAL_ANGLE);
	BIND_CONSTANT(PARAM_INITIAL_SIZE);
	BIND_CONSTANT(PARAM_FINAL_SIZE);
	BIND_CONSTANT(PARAM_HUE_VARIATION);
	BIND_CONSTANT(PARAM_ANIM_SPEED_SCALE);
	BIND_CONSTANT(PARAM_ANIM_INITIAL_POS);
	BIND_CONSTANT(PARAM_MAX);
	BIND_CONSTANT(MAX_COLOR_PHASES);
}

// ---------------------------------------------------------------------------
// ParticleAttractor2D
// ---------------------------------------------------------------------------

ParticleAttractor2D::ParticleAttractor2D() {
	// The parent by default, so an attractor placed directly under a particles node needs no path.
	path = NodePath("..");
}

// Resolves the path again. Outside the tree, with a path that leads nowhere or to a node of
// another type, the result is null, which detaches the attractor from its present owner.
void ParticleAttractor2D::_update_owner() {
	Particles2D *new_owner = nullptr;
	if (is_inside_tree() && has_node(path)) {
		Node *n = get_node(path);
		CHECK_COND(!n);
		new_owner = n->cast_to<Particles2D>();
	}
	_set_owner(new_owner);
}

// Keeps three things in step: the owner pointer, the entry in the owner's map and the connection
// to its exit signal. The old owner is released before the new one is taken, and an unchanged
// owner returns early so that nothing is connected twice.
void ParticleAttractor2D::_set_owner(Particles2D *p_owner) {
	if (owner_particles == p_owner) {
		return;
	}
	if (owner_particles) {
		owner_particles->disconnect(SceneStringNames::get_singleton()->exit_tree, this, "_owner_exited");
		owner_particles->attractors.erase(get_instance_ID());
	}
	owner_particles = p_owner;
	if (owner_particles) {
		// Fires once and is then dropped, which is why _owner_exited clears the map entry and the
		// pointer itself and does not go through _set_owner, whose disconnect would find no
		// connection.
		owner_particles->connect(SceneStringNames::get_singleton()->exit_tree, this, "_owner_exited", Vector<Variant>(), CONNECT_ONESHOT);
		owner_particles->attractors[get_instance_ID()] = this;
	}
}

// Runs when the owner leaves the tree first; the attractor's own exit then finds a null pointer
// and does nothing. An owner that returns is not picked up until the attractor enters the tree
// again or its path is set.
void ParticleAttractor2D::_owner_exited() {
	CHECK_COND(!owner_particles);
	owner_particles->attractors.erase(get_instance_ID());
	owner_particles = nullptr;
}

void ParticleAttractor2D::set_radius(float p_radius) {
	radius = p_radius;
	// Redraws the circle shown in the editor. The simulation reads the radius through its pointer
	// at the next step anyway.
	update();
}

void ParticleAttractor2D::set_disable_radius(float p_radius) {
	disable_radius = p_radius;
	update();
}

void ParticleAttractor2D::set_particles_path(const NodePath &p_path) {
	path = p_path;
	_update_owner();
}

void ParticleAttractor2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_update_owner();
			break;
		case NOTIFICATION_EXIT_TREE:
			// Leaving the tree must take the attractor out of the owner's map, which holds a plain
			// pointer to it.
			if (owner_particles) {
				_set_owner(nullptr);
			}
			break;
		case NOTIFICATION_DRAW: {
			if (!get_tree()->is_editor_hint()) {
				break;
			}
			// The inner circle stops at the radius, as the simulation ignores anything farther
			// away even when the disable radius is larger.
			const float md = MIN(disable_radius, radius);
			const double step = 0.19634954084936207; // 2 pi / 32
			Vector2 prev(0, 1);
			// Joins 32 chords; the last point, a full turn on, meets the starting point (0, 1) and
			// closes the circle.
			for (int k = 1; k <= 32; k++) {
				const Vector2 cur(Math::sin(k * step), Math::cos(k * step));
				draw_line(prev * radius, cur * radius, Color(0, 0, 0.5, 0.9));
				if (md > 0) {
					draw_line(prev * md, cur * md, Color(0.5, 0, 0, 0.9));
				}
				prev = cur;
			}
		} break;
	}
}

void ParticleAttractor2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &ParticleAttractor2D::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &ParticleAttractor2D::is_enabled);
	ObjectTypeDB::bind_method(_MD("set_radius", "radius"), &ParticleAttractor2D::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &ParticleAttractor2D::get_radius);
	ObjectTypeDB::bind_method(_MD("set_disable_radius", "radius"), &ParticleAttractor2D::set_disable_radius);
	ObjectTypeDB::bind_method(_MD("get_disable_radius"), &ParticleAttractor2D::get_disable_radius);
	ObjectTypeDB::bind_method(_MD("set_gravity", "gravity"), &ParticleAttractor2D::set_gravity);
	ObjectTypeDB::bind_method(_MD("get_gravity"), &ParticleAttractor2D::get_gravity);
	ObjectTypeDB::bind_method(_MD("set_absorption", "absorption"), &ParticleAttractor2D::set_absorption);
	ObjectTypeDB::bind_method(_MD("get_absorption"), &ParticleAttractor2D::get_absorption);
	ObjectTypeDB::bind_method(_MD("set_particles_path", "path"), &ParticleAttractor2D::set_particles_path);
	ObjectTypeDB::bind_method(_MD("get_particles_path"), &ParticleAttractor2D::get_particles_path);
	// Must be bound because the exit signal is connected to it by name.
	ObjectTypeDB::bind_method(_MD("_owner_exited"), &ParticleAttractor2D::_owner_exited);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.1,16000,0.1"), "set_radius", "get_radius");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "disable_radius", PROPERTY_HINT_RANGE, "0.1,16000,0.1"), "set_disable_radius", "get_disable_radius");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-512,512,0.01"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "absorption", PROPERTY_HINT_RANGE, "0,512,0.01"), "set_absorption", "get_absorption");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "particles_path", PROPERTY_HINT_RESOURCE_TYPE, "Particles2D"), "set_particles_path", "get_particles_path");
}
