/*
 * Stores emitter settings behind ids and turns one placed instance of an emitter into a draw list.
 * Setters and getters resolve an id through particles_owner and work on the shared Particles
 * record, so a change reaches an instance at its next step or draw list, not at the call.
 * _prepare_particles then steps the instance's own state with that record, checks the result and
 * fills particle_draw_info. The attractor count must be set before the attractors, while colour
 * phases can be filled before or after theirs. A bad id or index leaves a setter with nothing
 * written and a getter with a fixed fallback.
 */
#include "drivers/gles2/rasterizer_gles2.h"

// Particles storage: the emitter parameters (one ParticleSystemSW per
// particles object, shared by every instance that shows it) and, per
// instance, the simulation state and world transform.
//
// Nothing is simulated when a parameter changes. An instance advances by
// the frame's time step when it is first drawn in a frame; further render
// elements of the same frame (shadow passes, additive light passes) draw
// the same state. The records hold no GL object.

/* PARTICLES API */

RID RasterizerGLES2::particles_create() {
	// The id takes charge of the heap object. Later calls look the object up again by id and stop
	// when the lookup gives null, so callers hold no pointer to it.
	return particles_owner.make_rid(memnew(Particles));
}

// Only the lower bound is tested here. An amount of ParticleSystemSW::MAX_PARTICLES or more is
// stored and read back as given, but _prepare_particles then returns null for it and no draw list
// is made.
void RasterizerGLES2::particles_set_amount(RID p_particles, int p_amount) {
	// clang-format off
	CHECK_COND(p_amount<1);
	// clang-format on
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.amount = p_amount;
}

int RasterizerGLES2::particles_get_amount(RID p_particles) {
	Particles *particles = particles_owner.get(p_particles);
	// An amount below 1 cannot be set, so -1 cannot be mistaken for a stored amount.
	CHECK_COND_V(!particles, -1);
	return particles->data.amount;
}

void RasterizerGLES2::particles_set_emitting(RID p_particles, bool p_emitting) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// Particles already alive are not touched here, and _prepare_particles does not test this
	// flag: an instance is still stepped and given a draw list while it is false.
	particles->data.emitting = p_emitting;
}

bool RasterizerGLES2::particles_is_emitting(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, false);
	return particles->data.emitting;
}

void RasterizerGLES2::particles_set_visibility_aabb(RID p_particles, const AABB &p_visibility) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// The box is stored as given. It is not compared with where the particles are, so the caller
	// must choose one that covers their whole flight.
	particles->data.visibility_aabb = p_visibility;
}

AABB RasterizerGLES2::particles_get_visibility_aabb(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, AABB());
	return particles->data.visibility_aabb;
}

void RasterizerGLES2::particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.emission_half_extents = p_half_extents;
}

Vector3 RasterizerGLES2::particles_get_emission_half_extents(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, Vector3());
	return particles->data.emission_half_extents;
}

void RasterizerGLES2::particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_base_velocity) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.emission_base_velocity = p_base_velocity;
}

Vector3 RasterizerGLES2::particles_get_emission_base_velocity(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, Vector3());
	return particles->data.emission_base_velocity;
}

void RasterizerGLES2::particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// The list replaces the former one as a whole, and an empty list is accepted.
	particles->data.emission_points = p_points;
}

DVector<Vector3> RasterizerGLES2::particles_get_emission_points(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, DVector<Vector3>());
	return particles->data.emission_points;
}

void RasterizerGLES2::particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// The vector is stored as it comes, without being normalized, so its length is kept too.
	particles->data.gravity_normal = p_normal;
}

Vector3 RasterizerGLES2::particles_get_gravity_normal(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, Vector3());
	return particles->data.gravity_normal;
}

void RasterizerGLES2::particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) {
	// The value indexes particle_vars directly, so it has to be below PARTICLE_VAR_MAX before
	// anything is written. The same bound guards particle_randomness, which runs parallel to it:
	// one entry for each variable.
	CHECK_INDEX(p_variable, VisualServer::PARTICLE_VAR_MAX);
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.particle_vars[p_variable] = p_value;
}

float RasterizerGLES2::particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) {
	const Particles *particles = particles_owner.get(p_particles);
	// The setter takes any float, so -1 can also be a stored value; a caller cannot tell a failed
	// lookup from it by the result alone.
	CHECK_COND_V(!particles, -1);
	CHECK_INDEX_V(p_variable, VisualServer::PARTICLE_VAR_MAX, -1);
	return particles->data.particle_vars[p_variable];
}

void RasterizerGLES2::particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) {
	CHECK_INDEX(p_variable, VisualServer::PARTICLE_VAR_MAX);
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.particle_randomness[p_variable] = p_randomness;
}

float RasterizerGLES2::particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, -1);
	CHECK_INDEX_V(p_variable, VisualServer::PARTICLE_VAR_MAX, -1);
	return particles->data.particle_randomness[p_variable];
}

void RasterizerGLES2::particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) {
	CHECK_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// Positions are clamped to 0..1 rather than refused: -0.25 is stored as 0 and 1.5 as 1. Phases
	// are not compared with each other, so keeping their positions in rising order is left to the
	// caller.
	if (p_pos < 0.0)
		p_pos = 0.0;
	if (p_pos > 1.0)
		p_pos = 1.0;
	particles->data.color_phases[p_phase].pos = p_pos;
}

float RasterizerGLES2::particles_get_color_phase_pos(RID p_particles, int p_phase) {
	CHECK_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, -1.0);
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, -1);
	return particles->data.color_phases[p_phase].pos;
}

// The count can be 0 up to and including MAX_PARTICLE_COLOR_PHASES. Changing it leaves the phase
// entries alone, so going from 3 to 1 and back to 3 brings back the old positions and colours.
void RasterizerGLES2::particles_set_color_phases(RID p_particles, int p_phases) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// clang-format off
	CHECK_COND(p_phases<0 || p_phases>VisualServer::MAX_PARTICLE_COLOR_PHASES);
	// clang-format on
	particles->data.color_phase_count = p_phases;
}

int RasterizerGLES2::particles_get_color_phases(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, -1);
	return particles->data.color_phase_count;
}

void RasterizerGLES2::particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) {
	// The index is held against the array's capacity, not color_phase_count, so a phase can be
	// filled in before the count is raised to take it in.
	CHECK_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.color_phases[p_phase].color = p_color;
}

Color RasterizerGLES2::particles_get_color_phase_color(RID p_particles, int p_phase) {
	CHECK_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, Color());
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, Color());
	return particles->data.color_phases[p_phase].color;
}

// This count also decides which attractors the position and strength methods accept. Raising it
// does not reset the entries it uncovers; they keep what they last held.
void RasterizerGLES2::particles_set_attractors(RID p_particles, int p_attractors) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// clang-format off
	CHECK_COND(p_attractors<0 || p_attractors>VisualServer::MAX_PARTICLE_ATTRACTORS);
	// clang-format on
	particles->data.attractor_count = p_attractors;
}

int RasterizerGLES2::particles_get_attractors(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, -1);
	return particles->data.attractor_count;
}

void RasterizerGLES2::particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// Unlike the colour phases, the bound is the current count: with a count of 2, indices 0 and 1
	// are accepted and 2 is refused. The record must therefore be looked up before the index can
	// be checked.
	CHECK_INDEX(p_attractor, particles->data.attractor_count);
	particles->data.attractors[p_attractor].pos = p_pos;
}

Vector3 RasterizerGLES2::particles_get_attractor_pos(RID p_particles, int p_attractor) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, Vector3());
	CHECK_INDEX_V(p_attractor, particles->data.attractor_count, Vector3());
	return particles->data.attractors[p_attractor].pos;
}

void RasterizerGLES2::particles_set_attractor_strength(RID p_particles, int p_attractor, float p_force) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	CHECK_INDEX(p_attractor, particles->data.attractor_count);
	particles->data.attractors[p_attractor].force = p_force;
}

float RasterizerGLES2::particles_get_attractor_strength(RID p_particles, int p_attractor) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, 0);
	// The fallback is 0 for a bad id or index, which is also a strength that can be stored.
	CHECK_INDEX_V(p_attractor, particles->data.attractor_count, 0);
	return particles->data.attractors[p_attractor].force;
}

void RasterizerGLES2::particles_set_material(RID p_particles, RID p_material, bool p_owned) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// The flag tested is the one given with the old material, so this must come before both fields
	// are overwritten. A material passed with p_owned true belongs to this object and is freed
	// when another takes its place; one passed with false is left to its caller.
	if (particles->material_owner && particles->material.is_valid())
		free(particles->material);
	particles->material_owner = p_owned;
	particles->material = p_material;
}

RID RasterizerGLES2::particles_get_material(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, RID());
	// Ownership does not move with the returned id: an owned material is still freed by the next
	// particles_set_material.
	return particles->material;
}

AABB RasterizerGLES2::particles_get_aabb(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, AABB());
	// This is the box set by particles_set_visibility_aabb, not one measured from the simulation,
	// so it is the same for each instance and does not change as particles move.
	return particles->data.visibility_aabb;
}

void RasterizerGLES2::particles_set_height_from_velocity(RID p_particles, bool p_enable) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	particles->data.height_from_velocity = p_enable;
}

bool RasterizerGLES2::particles_has_height_from_velocity(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, false);
	return particles->data.height_from_velocity;
}

void RasterizerGLES2::particles_set_use_local_coordinates(RID p_particles, bool p_enable) {
	Particles *particles = particles_owner.get(p_particles);
	CHECK_COND(!particles);
	// Only the flag changes; positions already held in the instances' states are not converted
	// here.
	particles->data.local_coordinates = p_enable;
}

bool RasterizerGLES2::particles_is_using_local_coordinates(RID p_particles) {
	const Particles *particles = particles_owner.get(p_particles);
	CHECK_COND_V(!particles, false);
	return particles->data.local_coordinates;
}

/* PARTICLES INSTANCE */

RID RasterizerGLES2::particles_instance_create(RID p_particles) {
	// The id is checked before anything is allocated, so a bad one leaves no instance behind. The
	// instance keeps the id and not a pointer, and add_particles resolves it again whenever the
	// instance is added to a scene.
	CHECK_COND_V(!particles_owner.owns(p_particles), RID());
	ParticlesInstance *particles_instance = memnew(ParticlesInstance);
	particles_instance->particles = p_particles;
	return particles_instance_owner.make_rid(particles_instance);
}

void RasterizerGLES2::particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) {
	ParticlesInstance *particles_instance = particles_instance_owner.get(p_particles_instance);
	CHECK_COND(!particles_instance);
	// The transform is read at the frame's step and again for each draw list. A change made after
	// the first draw of a frame therefore shows in later draw lists, but enters the simulation
	// only with the next step.
	particles_instance->transform = p_transform;
}

// Returns null when there is nothing to draw, so the caller must test the result. The pointer
// leads to one shared object that the next successful call refills, for whatever instance, so a
// draw list has to be used up before another is prepared.
const ParticleSystemDrawInfoSW *RasterizerGLES2::_prepare_particles(ParticlesInstance *p_instance, const Particles *p_particles, const Transform &p_view, ParticleSystemDrawInfoSW::Order p_order, const Transform *p_batch_view_inverse, bool p_batch_axes, bool p_batch_colors, const ParticleSystemDrawInfoSW::BatchScreen *p_batch_screen) {
	CHECK_COND_V(!p_instance, nullptr);
	CHECK_COND_V(!p_particles, nullptr);
	ParticleSystemProcessSW &pp = p_instance->process_state;
	// One step per frame: a system drawn by several elements (light passes,
	// shadow passes) must not run faster than one drawn once.
	if (p_instance->last_process_frame != frame) {
		// The frame is noted before the step, so a step that fails is not tried again by later
		// draws of the same frame. An instance left undrawn for 60 frames advances by a single
		// time_delta when it is next drawn; the missed time is not made up.
		p_instance->last_process_frame = frame;
		pp.process(&p_particles->data, p_instance->transform, time_delta);
	}
	// Tested outside the step's block because valid stays in the state: later draws of the frame
	// skip the step but must still be refused.
	if (!pp.valid) {
		EXPLAIN("A parameter in the particle system is not correct.");
		PRINT_ERROR("Condition ' !pp.valid ' is true.");
		return nullptr;
	}
	// The draw list holds 1..1023 particles; past that it is refused and
	// nothing may be read from it.
	if (p_particles->data.amount >= ParticleSystemSW::MAX_PARTICLES || pp.particle_data.size() != p_particles->data.amount)
		return nullptr;
	// Made anew on each call, even when no step was taken, because the view, the order and the
	// batch arguments can differ between draws of one frame. The size test above matters here: if
	// the amount goes from 100 to 200 between two draws of a frame, the state still holds 100
	// particles, and the second draw is refused instead of being read with the wrong count.
	particle_draw_info.prepare(&p_particles->data, &pp, p_instance->transform, p_view, p_order, p_batch_view_inverse, p_batch_axes, p_batch_colors, p_batch_screen);
	return &particle_draw_info;
}
