// CPU particles: the birth schedule of the cycle, the parameter checks, the
// generator, emission and integration rules, and the draw table (size,
// stretch, colour over life, back-to-front order).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/math/camera_matrix.h"
#include "core/sort.h"
#include "servers/visual/particle_system_sw.h"
#include "tests/support/object_test_support.h"

namespace {

class ParticleSystemTest : public ObjectTest {
protected:
	ParticleSystemSW system;
	ParticleSystemProcessSW process;
	ParticleSystemDrawInfoSW draw; // 1024 records: kept off the stack of each test body

	int active_count() const {
		int n = 0;
		for (int i = 0; i < process.particle_data.size(); i++)
			n += process.particle_data[i].active;
		return n;
	}
};

// Each step rebirths exactly the particles whose birth time i * lifetime /
// amount (in floats, as the simulation works it out) lies in (time before,
// time after], or outside (after, before] when the cycle wraps: a reborn
// particle starts at the emitter (a point) while every other one has moved
// on. Steps of a frame, steps landing on birth times, a step that wraps,
// a whole lifetime, a zero step, and, for steps that do more than drift,
// the same under gravity, damping and spin.
TEST_F(ParticleSystemTest, EachStepRebirthsTheParticlesBornInIt) {
	const struct {
		const char *name;
		int amount;
		float lifetime;
		std::vector<float> steps;
		bool drifting;
	} cases[] = {
		{ "frames", 1000, 1, std::vector<float>(130, 1.0f / 60), true },
		{ "on birth times", 8, 2, { 0.25, 0.25, 0.5, 0.25, 1.0, 0.75, 0.25 }, true },
		{ "wrapping, whole lifetimes, none", 37, 0.7f, { 0.3, 0.5, 0.7, 0, 0.65, 1.3, 0.01 }, true },
		{ "accelerated, damped, spinning", 101, 1.5, std::vector<float>(100, 0.023f), false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		system = ParticleSystemSW();
		system.amount = c.amount;
		system.emission_half_extents = Vector3();
		system.particle_vars[VisualServer::PARTICLE_LIFETIME] = c.lifetime;
		system.particle_vars[VisualServer::PARTICLE_LINEAR_VELOCITY] = 3;
		system.particle_vars[VisualServer::PARTICLE_GRAVITY] = c.drifting ? 0 : 9.8;
		system.particle_vars[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] = 0;
		system.particle_vars[VisualServer::PARTICLE_DAMPING] = c.drifting ? 0 : 0.5;
		system.particle_vars[VisualServer::PARTICLE_ANGULAR_VELOCITY] = c.drifting ? 0 : 2;
		process = ParticleSystemProcessSW();
		process.process(&system, Transform(), 0); // sized, time 0
		for (size_t k = 0; k < c.steps.size(); k++) {
			const float before = process.time;
			float after = before + c.steps[k];
			if (after >= c.lifetime)
				after = std::fmod(after, c.lifetime);
			process.process(&system, Transform(), c.steps[k]);
			ASSERT_TRUE(process.valid);
			int wrong = 0;
			for (int i = 0; i < c.amount; i++) {
				const float birth = (float)i * c.lifetime / (float)c.amount;
				const bool in_step = before <= after ? birth > before && birth <= after : birth > before || birth <= after;
				const bool at_emitter = process.particle_data[i].pos == Vector3();
				wrong += in_step != (at_emitter && process.particle_data[i].active);
			}
			EXPECT_EQ(wrong, 0) << "step " << k;
		}
	}
}

TEST_F(ParticleSystemTest, ParticlesAreBornInIndexOrderAcrossTheCycle) {
	// 8 particles over 2 s: birth times 0, 0.25, ... 1.75.
	process.process(&system, Transform(), 0.1);
	process.process(&system, Transform(), 0.1);
	ASSERT_TRUE(process.valid);
	EXPECT_EQ(active_count(), 0); // no birth time lies strictly inside (0, 0.2)
	process.process(&system, Transform(), 0.1);
	EXPECT_TRUE(process.particle_data[1].active);
	EXPECT_EQ(active_count(), 1);
	for (int step = 0; step < 16; step++)
		process.process(&system, Transform(), 0.1);
	EXPECT_FALSE(process.particle_data[0].active); // born only when the cycle wraps
	EXPECT_EQ(active_count(), 7);
	process.process(&system, Transform(), 0.15); // 1.9 -> 2.05 wraps to 0.05
	EXPECT_TRUE(process.particle_data[0].active);
	EXPECT_NEAR(process.time, 0.05, 1e-5);

	// Not emitting: each particle dies at its next birth time.
	system.emitting = false;
	process.process(&system, Transform(), 0.25);
	EXPECT_FALSE(process.particle_data[1].active);
	EXPECT_EQ(process.particle_data[1].vel, Vector3());
}

TEST_F(ParticleSystemTest, EveryParticleIsBornOncePerCycleWhenStepsMeetBirthTimes) {
	// Quarter-second steps land exactly on the birth times of 8 particles
	// over 2 s: each step must bear exactly one particle.
	for (int step = 1; step <= 8; step++) {
		process.process(&system, Transform(), 0.25);
		EXPECT_EQ(active_count(), step) << step;
	}
	EXPECT_EQ(process.time, 0.0f);
	EXPECT_TRUE(process.particle_data[0].active);
}

TEST_F(ParticleSystemTest, UnusableParametersAreRefusedAndChangeNothing) {
	const struct {
		int amount;
		int attractors;
		float lifetime;
		bool valid;
		const char *error;
		const char *detail;
	} cases[] = {
		{ 8, 0, 0.000009f, false, "Condition ' lifetime<0.00001 ' is true.", "Particle system lifetime too small." },
		{ 8, 0, 0.00001f, false, "Condition ' lifetime<0.00001 ' is true.", "Particle system lifetime too small." }, // just below as a float
		{ 8, 0, INFINITY, false, "Condition ' lifetime<0.00001 ' is true.", "Particle system lifetime too small." },
		{ 8, 0, 0.000011f, true, nullptr, nullptr },
		{ 8, 5, 2, false, "Condition ' p_system->attractor_count<0 || p_system->attractor_count>VisualServer::MAX_PARTICLE_ATTRACTORS ' is true.", "Invalid amount of particle attractors." },
		{ 8, 4, 2, true, nullptr, nullptr },
		{ 0, 0, 2, false, "Condition ' p_system->amount<=0 ' is true.", "Invalid amount of particles: 0" },
	};
	for (const auto &c : cases) {
		ParticleSystemSW s;
		s.amount = c.amount;
		s.attractor_count = c.attractors;
		s.particle_vars[VisualServer::PARTICLE_LIFETIME] = c.lifetime;
		ParticleSystemProcessSW p;
		ErrorCapture errors;
		p.process(&s, Transform(), 0.1);
		EXPECT_EQ(p.valid, c.valid) << c.lifetime;
		if (c.valid) {
			EXPECT_EQ(errors.count(), 0u);
			continue;
		}
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.error);
		EXPECT_EQ(errors.get()[0].detail, c.detail);
		EXPECT_EQ(errors.get()[0].function, "process");
		EXPECT_EQ(p.particle_data.size(), 0);
		EXPECT_EQ(p.time, 0.0f);
	}
}

TEST_F(ParticleSystemTest, PrepareNeedsAMatchingArrayAndAtMost1023Particles) {
	system.amount = 1024;
	process.process(&system, Transform(), 0.1);
	ASSERT_TRUE(process.valid);
	EXPECT_EQ(process.particle_data.size(), 1024);
	{
		ErrorCapture errors;
		draw.prepare(&system, &process, Transform(), Transform());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' p_system->amount<=0 || p_system->amount>=ParticleSystemSW::MAX_PARTICLES ' is true.");
	}
	system.amount = 1023;
	{
		ErrorCapture errors;
		draw.prepare(&system, &process, Transform(), Transform());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' p_process->particle_data.size() != p_system->amount ' is true.");
	}
	process.particle_data[1000].active = true;
	process.process(&system, Transform(), 0.1); // restarts with 1023, then steps
	EXPECT_EQ(process.time, 0.1f);
	EXPECT_FALSE(process.particle_data[1000].active);
	EXPECT_EQ(active_count(), 51); // births every 2/1023 s within (0, 0.1]
	ErrorCapture errors;
	draw.prepare(&system, &process, Transform(), Transform());
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(draw.draw_info[0].data, &process.particle_data[0]);
}

TEST_F(ParticleSystemTest, GeneratorFromAZeroSeed) {
	process.rand_seed = 0;
	EXPECT_NEAR(process.random(), -0.7854478, 1e-6);
	EXPECT_EQ(process.rand_seed, 719435623u);
	// The next state follows the wrapping formula.
	uint32_t s = 719435623u;
	uint32_t expected = 16807u * (s % 127773u) - 2836u * (s / 127773u);
	EXPECT_EQ(process.random_index(7), expected % 7);
}

TEST_F(ParticleSystemTest, EmissionPointsAreMovedUnlessLocal) {
	system.emission_points.push_back(Vector3(1, 0, 0));
	system.emission_points.push_back(Vector3(0, 2, 0));
	system.emission_points.push_back(Vector3(0, 0, 3));
	system.amount = 4;
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	Transform moved(Matrix3(), Vector3(10, 0, 0));
	for (bool local : { true, false }) {
		system.local_coordinates = local;
		ParticleSystemProcessSW p;
		p.process(&system, moved, 0.9); // births at 0.25, 0.5, 0.75
		ASSERT_EQ(p.particle_data.size(), 4);
		for (int i = 1; i < 4; i++) {
			ASSERT_TRUE(p.particle_data[i].active);
			Vector3 start = p.particle_data[i].pos;
			if (!local)
				start -= Vector3(10, 0, 0);
			bool on_a_point = start == Vector3(1, 0, 0) || start == Vector3(0, 2, 0) || start == Vector3(0, 0, 3);
			EXPECT_TRUE(on_a_point) << local << " " << i;
		}
	}
}

TEST_F(ParticleSystemTest, DampingStopsAParticleDeadAndZeroVelocityHasNoDirection) {
	system.amount = 1;
	system.particle_vars[VisualServer::PARTICLE_GRAVITY] = 0;
	system.particle_vars[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] = 0;
	system.particle_vars[VisualServer::PARTICLE_LINEAR_ACCELERATION] = 5;
	system.particle_vars[VisualServer::PARTICLE_DAMPING] = 100;
	process.process(&system, Transform(), 0.5);
	process.particle_data[0].active = true;
	process.particle_data[0].vel = Vector3(0, 0, 1);
	process.particle_data[0].pos = Vector3(0, 0, 0);
	process.process(&system, Transform(), 0.1);
	EXPECT_EQ(process.particle_data[0].vel, Vector3()); // stopped, not reversed
	EXPECT_EQ(process.particle_data[0].pos, Vector3());
	process.process(&system, Transform(), 0.1);
	EXPECT_EQ(process.particle_data[0].vel, Vector3());
	EXPECT_FALSE(std::isnan(process.particle_data[0].pos.x));
}

// Each acceleration, given by its value alone or by its randomness alone
// (the particle's share 0.5 of it), speeds a particle at (3, 0, 0) moving
// along +z up along its direction: gravity along its normal, linear along
// the velocity, radial away from the emitter, tangential along the offset
// crossed with the gravity normal (3, 0, 0) x (0, -1, 0), that is -z; the
// angular velocity turns it and leaves its velocity alone.
TEST_F(ParticleSystemTest, EachAccelerationActsByItsValueOrItsRandomness) {
	struct Case {
		const char *name;
		VisualServer::ParticleVariable var;
		float value, randomness;
		Vector3 direction;
	} cases[] = {
		{ "gravity", VisualServer::PARTICLE_GRAVITY, 4, 0, Vector3(0, -1, 0) },
		{ "gravity by randomness", VisualServer::PARTICLE_GRAVITY, 0, 8, Vector3(0, -1, 0) },
		{ "angular velocity", VisualServer::PARTICLE_ANGULAR_VELOCITY, 4, 0, Vector3() },
		{ "angular velocity by randomness", VisualServer::PARTICLE_ANGULAR_VELOCITY, 0, 8, Vector3() },
		{ "linear", VisualServer::PARTICLE_LINEAR_ACCELERATION, 4, 0, Vector3(0, 0, 1) },
		{ "linear by randomness", VisualServer::PARTICLE_LINEAR_ACCELERATION, 0, 8, Vector3(0, 0, 1) },
		{ "radial", VisualServer::PARTICLE_RADIAL_ACCELERATION, 4, 0, Vector3(1, 0, 0) },
		{ "radial by randomness", VisualServer::PARTICLE_RADIAL_ACCELERATION, 0, 8, Vector3(1, 0, 0) },
		{ "tangential", VisualServer::PARTICLE_TANGENTIAL_ACCELERATION, 4, 0, Vector3(0, 0, -1) },
		{ "tangential by randomness", VisualServer::PARTICLE_TANGENTIAL_ACCELERATION, 0, 8, Vector3(0, 0, -1) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ParticleSystemSW one;
		one.amount = 1;
		for (VisualServer::ParticleVariable v : { VisualServer::PARTICLE_GRAVITY, VisualServer::PARTICLE_LINEAR_ACCELERATION, VisualServer::PARTICLE_RADIAL_ACCELERATION, VisualServer::PARTICLE_TANGENTIAL_ACCELERATION })
			one.particle_vars[v] = 0;
		one.particle_vars[c.var] = c.value;
		one.particle_randomness[c.var] = c.randomness;
		ParticleSystemProcessSW state;
		state.process(&one, Transform(), 0.5); // no birth in (0, 0.5]
		ParticleSystemProcessSW::ParticleData &p = state.particle_data[0];
		p.active = true;
		p.pos = Vector3(3, 0, 0);
		p.vel = Vector3(0, 0, 2);
		for (float &r : p.random)
			r = 0.5;
		state.process(&one, Transform(), 0.1);
		const Vector3 expected = Vector3(0, 0, 2) + c.direction * (4 * 0.1f);
		EXPECT_NEAR(state.particle_data[0].vel.x, expected.x, 1e-5);
		EXPECT_NEAR(state.particle_data[0].vel.y, expected.y, 1e-5);
		EXPECT_NEAR(state.particle_data[0].vel.z, expected.z, 1e-5);
		EXPECT_NEAR(state.particle_data[0].rot, c.var == VisualServer::PARTICLE_ANGULAR_VELOCITY ? 4 * 0.1f : 0, 1e-6);
	}
}

TEST_F(ParticleSystemTest, QuadsFaceTheCameraAndStretchAlongTheVelocity) {
	system.amount = 2;
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	system.particle_vars[VisualServer::PARTICLE_FINAL_SIZE] = 1;
	system.height_from_velocity = true;
	process.particle_data.resize(2);
	process.particle_data[0].pos = Vector3(0, 0, -5);
	process.particle_data[0].vel = Vector3(0, 0, 4); // straight at the camera
	process.particle_data[1].pos = Vector3(0, 0, -10);
	process.particle_data[1].vel = Vector3(2, 0, 0); // across the view
	Transform camera; // at the origin looking down -Z
	draw.prepare(&system, &process, Transform(), camera);

	const Transform &t0 = draw.draw_info[0].transform;
	for (int axis = 0; axis < 3; axis++)
		EXPECT_NEAR(t0.basis.get_axis(axis).length(), 1.0, 1e-5) << axis;
	EXPECT_NEAR(t0.basis.get_axis(2).dot(Vector3(0, 0, 1)), 1.0, 1e-5);

	// Across the view: up along the velocity, stretched by speed + height - 1.
	const Transform &t1 = draw.draw_info[1].transform;
	EXPECT_NEAR(t1.basis.get_axis(1).length(), 1 + (1 * 2 + 1 - 1), 1e-5);
	EXPECT_NEAR(Math::abs(t1.basis.get_axis(1).normalized().dot(Vector3(1, 0, 0))), 1.0, 1e-5);

	// Back to front: the farther particle is drawn first.
	EXPECT_EQ(draw.draw_info_order[0], &draw.draw_info[1]);
	EXPECT_EQ(draw.draw_info_order[1], &draw.draw_info[0]);
}

// Every record's depth, origin and colour are the billboard's formulas to
// the bit, and its axes within a few units in the last place of them (the
// up axis is the cross product of the unit normal and right axis, which
// the formula normalizes once more),
// for counts that fill the table's groups of four or eight or leave some
// over, and a thousand at distances from 1 to 1,100: turned quads, a
// particle at the eye (its normal is zero), quads stretched along the
// velocity, positions moved from the system's local space.
// p_amount particles spread in front of and behind the eye, some turned,
// some inactive, at a time 0.3 into the cycle.
void fill_spread_particles(ParticleSystemProcessSW &r_process, int p_amount) {
	r_process.particle_data.resize(p_amount);
	r_process.time = 0.3f;
	for (int i = 0; i < p_amount; i++) {
		ParticleSystemProcessSW::ParticleData &p = r_process.particle_data[i];
		p.pos = Vector3(std::sin(i * 1.3f) * 4, std::cos(i * 0.7f) * 3, -(float)i * 1.1f);
		p.vel = Vector3(i % 3, 1, (i % 4) * 0.5f);
		p.rot = i % 3 == 1 ? i * 0.25f : 0;
		p.random[5] = (i % 5) * 0.2f - 0.4f;
		p.active = i % 5 != 3;
	}
}

// Each component of got within 1e-6 of the axis's length of expected (both
// zero for a zero axis).
::testing::AssertionResult axis_near(const Vector3 &p_got, const Vector3 &p_expected) {
	const float tolerance = p_expected.length() * 1e-6f;
	for (int k = 0; k < 3; k++) {
		if (!(std::fabs(p_got[k] - p_expected[k]) <= tolerance))
			return ::testing::AssertionFailure() << "component " << k << ": " << p_got[k] << " against " << p_expected[k];
	}
	return ::testing::AssertionSuccess();
}

TEST_F(ParticleSystemTest, QuadAxesFollowTheEyeForEveryParticle) {
	const Transform camera(Matrix3(Vector3(0.3f, 1, 0.1f).normalized(), 0.4f), Vector3(1, 2, 9));
	const Transform local(Matrix3(Vector3(0, 1, 0), 0.7f), Vector3(-1, 0.5f, 2));
	struct Case {
		int amount;
		bool height_from_velocity;
		bool local_coordinates;
	};
	const Case cases[] = { { 13, false, false }, { 9, true, false }, { 6, false, true }, { 4, false, false }, { 1, false, false }, { 1000, false, false }, { 1000, false, true } };
	for (const Case &c : cases) {
		system.amount = c.amount;
		system.height_from_velocity = c.height_from_velocity;
		system.local_coordinates = c.local_coordinates;
		system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
		system.particle_randomness[VisualServer::PARTICLE_INITIAL_SIZE] = 0.5f;
		system.color_phase_count = 2;
		system.color_phases[0].pos = 0.2f;
		system.color_phases[0].color = Color(1, 0.5f, 0.25f, 1);
		system.color_phases[1].pos = 0.9f;
		system.color_phases[1].color = Color(0, 0.75f, 1, 0.5f);
		fill_spread_particles(process, c.amount);
		for (int i = 0; i < c.amount; i++)
			process.particle_data[i].random[7] = 0.3f;
		if (c.amount > 7 && !c.local_coordinates)
			process.particle_data[7].pos = camera.origin;
		draw.prepare(&system, &process, local, camera);

		const Vector3 camera_z = camera.basis.get_axis(2), camera_y = camera.basis.get_axis(1);
		for (int i = 0; i < c.amount; i++) {
			const ParticleSystemProcessSW::ParticleData &p = process.particle_data[i];
			const Vector3 pos = c.local_coordinates ? local.xform(p.pos) : p.pos;
			Vector3 up = camera_y;
			float stretch = 1;
			if (c.height_from_velocity) {
				const Vector3 n = camera_z.normalized();
				const float speed = p.vel.length();
				const float cosine = Math::abs(n.dot(p.vel)) / speed;
				if (cosine < 0.99999f) {
					up = (p.vel - n * n.dot(p.vel)).normalized();
					stretch = 1.0f + (1.0f - cosine) * (1 * speed + 1 - 1.0f);
				}
			} else if (p.rot != 0) {
				up.rotate(camera_z, p.rot);
			}
			const float f = (float)i / (float)c.amount;
			const float life = 0.3f > f ? 0.3f - f : 0.3f + 1.0f - f;
			const float initial = 1.0f + p.random[5] * 0.5f;
			const float size = initial + (0.8f - initial) * life;
			const Vector3 normal = (camera.origin - pos).normalized();
			const Vector3 side = up.cross(normal);
			const Vector3 expected[3] = { side.normalized() * size, normal.cross(side).normalized() * size * stretch, normal * size };
			const Transform &got = draw.draw_info[i].transform;
			EXPECT_EQ(got.origin, pos) << c.amount << " " << i;
			EXPECT_EQ(draw.draw_info[i].data, &p) << c.amount << " " << i;
			EXPECT_EQ(draw.draw_info[i].active, p.active) << c.amount << " " << i;
			const float depth = -camera_z.dot(pos);
			EXPECT_TRUE(draw.draw_info[i].depth == depth) << c.amount << " " << i;
			const Color &from = system.color_phases[0].color, &to = system.color_phases[1].color;
			const float t = (life - 0.2f) / (0.9f - 0.2f);
			Color colour(1, 1, 1, 1);
			if (life >= 0.9f)
				colour = to;
			else if (life >= 0.2f)
				colour = Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t);
			EXPECT_TRUE(draw.draw_info[i].color == colour) << c.amount << " " << i;
			for (int axis = 0; axis < 3; axis++)
				EXPECT_TRUE(axis_near(got.basis.get_axis(axis), expected[axis])) << c.amount << " " << i << " axis " << axis;
		}
		if (c.amount > 7 && !c.local_coordinates) {
			EXPECT_EQ(draw.draw_info[7].transform.basis.get_axis(2), Vector3());
		}
	}
}

// A squared distance to the eye that is subnormal or too large for a float:
// a unit normal a hair from the eye, and the zero normal past the largest
// float (the right and up axes follow from it), the same whether the
// particle's neighbours in its group of lanes are ordinary or not, for
// eight at a time and four.
TEST_F(ParticleSystemTest, NormalsAHairFromTheEyeOrPastTheLargestFloat) {
	const struct {
		const char *name;
		Vector3 pos;
	} cases[] = {
		{ "a hair away", Vector3(1e-20f, 0, -1e-21f) }, // squared length about 1e-40, subnormal
		{ "past the largest float", Vector3(3e19f, 1e19f, 0) }, // squared length overflows
		{ "at the eye", Vector3() },
	};
	const Transform camera; // at the origin looking down -Z
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	for (bool local : { false, true }) {
		for (const auto &c : cases) {
			SCOPED_TRACE(testing::Message() << c.name << (local ? ", four at a time" : ", eight at a time"));
			system.amount = 16;
			system.local_coordinates = local;
			fill_spread_particles(process, 16);
			process.particle_data[5].pos = c.pos;
			draw.prepare(&system, &process, Transform(), camera);
			for (int i = 0; i < 16; i++) {
				const ParticleSystemProcessSW::ParticleData &p = process.particle_data[i];
				Vector3 up = camera.basis.get_axis(1);
				if (p.rot != 0)
					up.rotate(camera.basis.get_axis(2), p.rot);
				const Vector3 normal = (camera.origin - p.pos).normalized();
				const Vector3 side = up.cross(normal);
				const float f = (float)i / 16.0f;
				const float life = 0.3f > f ? 0.3f - f : 0.3f + 1.0f - f;
				const float size = 1.0f + (0.8f - 1.0f) * life; // no randomness
				const Vector3 expected[3] = { side.normalized() * size, normal.cross(side).normalized() * size, normal * size };
				for (int axis = 0; axis < 3; axis++)
					EXPECT_TRUE(axis_near(draw.draw_info[i].transform.basis.get_axis(axis), expected[axis])) << i << " axis " << axis;
			}
			const Vector3 normal5 = draw.draw_info[5].transform.basis.get_axis(2);
			if (c.pos == Vector3(1e-20f, 0, -1e-21f)) {
				EXPECT_NEAR(normal5.normalized().x, -0.995037f, 1e-5f);
			} else {
				EXPECT_EQ(normal5, Vector3());
			}
		}
	}
}

// A batch's corners are each record's quad turned by the view's inverse as
// a batch draw turns it, ((r0 a + r1 b) + r2 c) (+ t) a component, to the
// bit (a sign of zero included), with the flags (and, when asked, the
// colours) of the records in the batch's own tables and the order as
// without a batch: systems of 20 (eight at a time, then four) and 13 (a
// tail of one) particles in world space, stretched ones and ones in the
// system's space, with and without the normal and right axis.
TEST_F(ParticleSystemTest, BatchCornersAreTheQuadsTurnedByTheViewToTheBit) {
	const Transform camera(Matrix3(Vector3(0.3f, 1, 0.1f).normalized(), 0.4f), Vector3(1, 2, 9));
	const Transform view_inverse = camera.affine_inverse();
	const Transform local(Matrix3(Vector3(0, 1, 0), 0.7f), Vector3(-1, 0.5f, 2));
	struct Case {
		int amount;
		bool height_from_velocity;
		bool local_coordinates;
		bool axes;
		bool colors;
	};
	const Case cases[] = { { 20, false, false, false, true }, { 20, false, false, true, false }, { 13, false, false, true, true }, { 9, true, false, true, true }, { 6, false, true, false, true } };
	std::vector<ParticleSystemDrawInfoSW::ParticleDrawInfo> plain;
	std::vector<int> plain_order;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.amount << (c.height_from_velocity ? " stretched" : "") << (c.local_coordinates ? " local" : "") << (c.axes ? " with axes" : "") << (c.colors ? " with colours" : ""));
		system.amount = c.amount;
		system.height_from_velocity = c.height_from_velocity;
		system.local_coordinates = c.local_coordinates;
		system.particle_randomness[VisualServer::PARTICLE_INITIAL_SIZE] = 0.5f;
		system.color_phase_count = 2;
		system.color_phases[1].pos = 0.6f;
		system.color_phases[1].color = Color(0, 0.75f, 1, 0.5f);
		fill_spread_particles(process, c.amount);
		process.particle_data[c.amount - 1].pos = local.affine_inverse().xform(camera.origin); // a zero normal in either space
		process.particle_data[2].pos = camera.origin;
		draw.prepare(&system, &process, local, camera, ParticleSystemDrawInfoSW::ORDER_DEPTH);
		plain.assign(draw.draw_info, draw.draw_info + c.amount);
		plain_order.clear();
		for (int i = 0; i < c.amount; i++)
			plain_order.push_back(int(draw.draw_info_order[i] - draw.draw_info));
		draw.prepare(&system, &process, local, camera, ParticleSystemDrawInfoSW::ORDER_DEPTH, &view_inverse, c.axes, c.colors);

		const Matrix3 &r = view_inverse.basis;
		const auto turn = [&](int p_row, float p_a, float p_b, float p_c) { return r.rows[p_row][0] * p_a + r.rows[p_row][1] * p_b + r.rows[p_row][2] * p_c; };
		const auto same_bits = [](float p_a, float p_b) { return memcmp(&p_a, &p_b, sizeof(float)) == 0; };
		for (int i = 0; i < c.amount; i++) {
			const Matrix3 &b = plain[i].transform.basis;
			const Vector3 &o = plain[i].transform.origin;
			const float *corners = &draw.batch_corners[i * 12];
			const ParticleSystemDrawInfoSW::BatchAxes &axes = draw.batch_axes[i];
			for (int k = 0; k < 3; k++) {
				const float x = turn(k, b.rows[0][0], b.rows[1][0], b.rows[2][0]);
				const float y = turn(k, b.rows[0][1], b.rows[1][1], b.rows[2][1]);
				const float origin = turn(k, o.x, o.y, o.z) + view_inverse.origin[k];
				const float top = origin + y, bottom = origin - y;
				const float expected[4] = { top - x, top + x, bottom + x, bottom - x };
				for (int corner = 0; corner < 4; corner++)
					EXPECT_TRUE(same_bits(corners[corner * 3 + k], expected[corner])) << i << " corner " << corner << " component " << k;
				if (c.axes) {
					EXPECT_TRUE(same_bits(axes.normal[k], turn(k, b.rows[0][2], b.rows[1][2], b.rows[2][2]))) << i << " normal " << k;
					EXPECT_TRUE(same_bits(axes.right[k], x)) << i << " right " << k;
				}
			}
			if (c.axes) {
				EXPECT_TRUE(same_bits(axes.normal[3], 0.0f * b.rows[0][2] + 0.0f * b.rows[1][2] + 0.0f * b.rows[2][2])) << i;
				EXPECT_TRUE(same_bits(axes.right[3], 0.0f * b.rows[0][0] + 0.0f * b.rows[1][0] + 0.0f * b.rows[2][0])) << i;
			}
			EXPECT_EQ(draw.batch_active[i], plain[i].active) << i;
			if (c.colors) {
				EXPECT_TRUE(draw.batch_colors[i] == plain[i].color) << i;
			}
			EXPECT_EQ(draw.draw_info_order[i] - draw.draw_info, plain_order[i]) << i;
		}
	}
}

// Given the screen, a batch marks a quad's triangle as left out only when it
// covers no pixel centre of the viewport, worked out here in doubles (a
// centre on an edge, or within a thousandth of a pixel of it, counts as
// covered), and keeps both triangles of a quad with a corner behind the
// eye; of the quads it looked at, it lists every centre the quad covers
// among those it may, only centres inside it as surely covered (and only
// where its corners go round them the way the screen keeps, when it keeps
// one way only: these go round clockwise), and a depth range that holds its corners'. The quads, from
// a third of a pixel to a few pixels wide (and, in the last runs, up to
// twenty), lie in front of the camera in and around the view (across each
// side of it), some behind the eye and through the near plane; some turned.
// Amounts with and without a tail past the last group of eight; GL's
// corners within 1/64 of a pixel of where they are worked out, or within
// 1/256 (and the arithmetic's few units in the last place).
TEST_F(ParticleSystemTest, BatchLeavesOutOnlyTrianglesThatCoverNoPixelCentre) {
	const Transform camera(Matrix3(Vector3(0.2f, 1, 0).normalized(), 0.3f), Vector3(0.5f, -1, 3));
	const Transform view_inverse = camera.affine_inverse();
	const int left = 8, bottom = 4, width = 160, height = 120;
	CameraMatrix projection;
	projection.set_perspective(60, float(width) / height, 0.5f, 100);
	ParticleSystemDrawInfoSW::BatchScreen screen;
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++)
			screen.projection[c * 4 + r] = projection.columns[c][r];
	}
	screen.x0 = left;
	screen.y0 = bottom;
	screen.half_width = width * 0.5f;
	screen.half_height = height * 0.5f;
	screen.cover = true;
	struct Run {
		int amount;
		float reach;
		float size; // initial; the final one a third of it
		int facing;
	} runs[] = {
		{ 1000, 1.0f / 64, 0.15f, 0 },
		{ 1003, 1.0f / 64, 0.15f, 0 },
		{ 1000, 1.0f / 256 + 168.0f / (1 << 20), 0.15f, 0 },
		{ 1000, 1.0f / 256 + 168.0f / (1 << 20), 0.6f, 0 },
		{ 1000, 1.0f / 64, 0.6f, 1 },
		{ 1003, 1.0f / 64, 0.6f, -1 },
	};
	for (const Run &run : runs) {
		const int amount = run.amount;
		SCOPED_TRACE(testing::Message() << amount << " reach " << run.reach << " size " << run.size << " facing " << run.facing);
		screen.reach = run.reach;
		screen.facing = run.facing;
		system.particle_vars[VisualServer::PARTICLE_INITIAL_SIZE] = run.size;
		system.particle_vars[VisualServer::PARTICLE_FINAL_SIZE] = run.size / 3;
		system.amount = amount;
		fill_spread_particles(process, amount);
		for (int i = 0; i < amount; i++) {
			ParticleSystemProcessSW::ParticleData &p = process.particle_data[i];
			// Spread over the view's pyramid and half as far again each
			// way, 10 to 40 units away; one in twenty about the eye.
			const float depth = i % 20 == 0 ? std::sin(i * 0.37f) * 1.5f : 10 + (i * 7 % 31);
			const float across = std::sin(i * 2.1f) * 1.5f * 0.77f * depth, up = std::cos(i * 1.7f) * 1.5f * 0.58f * depth;
			p.pos = camera.xform(Vector3(across, up, -depth));
			p.active = true;
		}
		draw.prepare(&system, &process, Transform(), camera, ParticleSystemDrawInfoSW::ORDER_INDEX, &view_inverse, false, false, &screen);
		int left_out = 0, behind = 0, analysed = 0, surely = 0, wide = 0;
		for (int i = 0; i < amount; i++) {
			const float *q = &draw.batch_corners[i * 12];
			double x[4], y[4];
			bool in_front = true;
			for (int k = 0; k < 4; k++) {
				double clip[4];
				for (int r = 0; r < 4; r++)
					clip[r] = double(projection.columns[0][r]) * q[k * 3] + double(projection.columns[1][r]) * q[k * 3 + 1] + double(projection.columns[2][r]) * q[k * 3 + 2] + projection.columns[3][r];
				in_front = in_front && clip[3] > 0;
				x[k] = left + (clip[0] / clip[3] + 1) * width * 0.5;
				y[k] = bottom + (clip[1] / clip[3] + 1) * height * 0.5;
			}
			const int keep = draw.batch_keep[i];
			if (!in_front) {
				behind++;
				EXPECT_EQ(keep, 3) << i;
				continue;
			}
			if (keep & 4) {
				// The centres the quad covers are among those it may cover,
				// those it surely covers lie inside it, and its corners'
				// depths within its range.
				analysed++;
				const int cell_x = draw.batch_cell_x[i], cell_y = draw.batch_cell_y[i];
				const int span_x = draw.batch_span[i] & 15, span_y = draw.batch_span[i] >> 4;
				EXPECT_LT(span_x, int(ParticleSystemDrawInfoSW::COVER_SPAN)) << i;
				EXPECT_LT(span_y, int(ParticleSystemDrawInfoSW::COVER_SPAN)) << i;
				wide += span_x > 1 || span_y > 1;
				const uint64_t sure = draw.batch_sure[i];
				uint64_t box = 0;
				for (int dy = 0; dy <= span_y; dy++)
					box |= ((uint64_t(2) << span_x) - 1) << (ParticleSystemDrawInfoSW::COVER_SPAN * dy);
				EXPECT_EQ(sure & ~box, 0u) << i << " is sure of centres past those it may cover";
				const double lo_x = *std::min_element(x, x + 4), hi_x = *std::max_element(x, x + 4);
				const double lo_y = *std::min_element(y, y + 4), hi_y = *std::max_element(y, y + 4);
				for (int j = int(std::floor(lo_y)) - 1; j <= int(std::ceil(hi_y)) + 1; j++) {
					for (int col = int(std::floor(lo_x)) - 1; col <= int(std::ceil(hi_x)) + 1; col++) {
						const double px = col + 0.5, py = j + 0.5;
						int in = 0, out = 0, near = 0;
						for (int k = 0; k < 4; k++) {
							const double ax = x[k], ay = y[k], bx = x[(k + 1) % 4], by = y[(k + 1) % 4];
							const double e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
							const double slack = 1e-3 * std::hypot(bx - ax, by - ay);
							in += e > slack;
							out += e < -slack;
							near += std::fabs(e) <= slack;
						}
						const bool covers = in + near == 4 || out + near == 4;
						const bool strictly = run.facing > 0 ? in == 4 : run.facing < 0 ? out == 4 : in == 4 || out == 4;
						const int dx = col - cell_x, dy = j - cell_y;
						const bool listed = dx >= 0 && dx <= span_x && dy >= 0 && dy <= span_y;
						if (covers) {
							EXPECT_TRUE(listed) << i << " covers " << col << "," << j;
						}
						if (listed && ((sure >> (dx + ParticleSystemDrawInfoSW::COVER_SPAN * dy)) & 1)) {
							surely++;
							EXPECT_TRUE(strictly) << i << " is not surely over " << col << "," << j;
						}
					}
				}
				for (int k = 0; k < 4; k++) {
					double clip_z = projection.columns[3][2], clip_w = projection.columns[3][3];
					for (int a = 0; a < 3; a++) {
						clip_z += double(projection.columns[a][2]) * q[k * 3 + a];
						clip_w += double(projection.columns[a][3]) * q[k * 3 + a];
					}
					const double z = clip_z / clip_w;
					EXPECT_LE(draw.batch_depth_lo[i], z + 1e-6) << i;
					EXPECT_GE(draw.batch_depth_hi[i], z - 1e-6) << i;
				}
			}
			const int triangles[2][3] = { { 0, 1, 2 }, { 2, 3, 0 } };
			for (int t = 0; t < 2; t++) {
				const int *v = triangles[t];
				double lo_x = 1e30, hi_x = -1e30, lo_y = 1e30, hi_y = -1e30;
				for (int k = 0; k < 3; k++) {
					lo_x = std::min(lo_x, x[v[k]]);
					hi_x = std::max(hi_x, x[v[k]]);
					lo_y = std::min(lo_y, y[v[k]]);
					hi_y = std::max(hi_y, y[v[k]]);
				}
				bool covers = false;
				for (int j = std::max(int(std::floor(lo_y)) - 1, bottom); j <= std::min(int(std::ceil(hi_y)) + 1, bottom + height - 1) && !covers; j++) {
					for (int c = std::max(int(std::floor(lo_x)) - 1, left); c <= std::min(int(std::ceil(hi_x)) + 1, left + width - 1) && !covers; c++) {
						const double px = c + 0.5, py = j + 0.5;
						bool all_in = true, all_out = true;
						for (int k = 0; k < 3; k++) {
							const double ax = x[v[k]], ay = y[v[k]], bx = x[v[(k + 1) % 3]], by = y[v[(k + 1) % 3]];
							const double e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
							const double slack = 1e-3 * std::hypot(bx - ax, by - ay);
							all_in = all_in && e >= -slack;
							all_out = all_out && e <= slack;
						}
						covers = all_in || all_out;
					}
				}
				const bool kept = keep & (1 << t);
				if (covers) {
					EXPECT_TRUE(kept) << i << " triangle " << t << " covers a centre";
				}
				left_out += !kept;
			}
		}
		EXPECT_GT(behind, 10);
		if (run.size < 0.5f) {
			EXPECT_GT(left_out, amount / 20);
		}
		EXPECT_GT(analysed, amount / 10);
		// The quads' corners go round clockwise on the screen.
		if (run.facing > 0) {
			EXPECT_EQ(surely, 0);
		} else {
			EXPECT_GT(surely, analysed / 2);
		}
		if (run.size > 0.5f) {
			EXPECT_GT(wide, analysed / 4);
		}
	}
}

// A batch's colours, worked out eight particles at a time, are those of the
// plain entries, worked out one at a time, to the bit: 64 particles whose
// lives run across the whole cycle (one exactly on a phase), for no phase,
// one, two, a list ended early, an empty span, phases out of order (the walk
// stops at the first one past the life) and all four.
TEST_F(ParticleSystemTest, BatchColoursAreThoseOfTheEntriesForEveryPhaseList) {
	const Transform camera(Matrix3(Vector3(0.3f, 1, 0.1f).normalized(), 0.4f), Vector3(1, 2, 9));
	const Transform view_inverse = camera.affine_inverse();
	const Color red(1, 0, 0, 1), green(0, 1, 0, 0.5f), blue(0, 0.25f, 1, 1), grey(0.5f, 0.5f, 0.5f, 0.75f);
	struct Case {
		const char *name;
		int count;
		float pos[4];
	};
	const Case cases[] = {
		{ "none", 0, { 0, 0, 0, 0 } },
		{ "one", 1, { 0.5f, 0, 0, 0 } },
		{ "two", 2, { 0.2f, 0.9f, 0, 0 } },
		{ "ended early", 3, { 0.1f, -1, 0.5f, 0 } },
		{ "empty span", 3, { 0.3f, 0.3f, 0.8f, 0 } },
		{ "out of order", 3, { 0.6f, 0.2f, 0.9f, 0 } },
		{ "four", 4, { 0, 0.25f, 0.5f, 0.75f } }, // particle 16 lives exactly 0.25
	};
	system.amount = 64;
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	fill_spread_particles(process, 64);
	process.time = 0.5f;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		system.color_phase_count = c.count;
		const Color colours[4] = { red, green, blue, grey };
		for (int ph = 0; ph < 4; ph++) {
			system.color_phases[ph].pos = c.pos[ph];
			system.color_phases[ph].color = colours[ph];
		}
		draw.prepare(&system, &process, Transform(), camera, ParticleSystemDrawInfoSW::ORDER_INDEX);
		std::vector<Color> plain;
		for (int i = 0; i < 64; i++)
			plain.push_back(draw.draw_info[i].color);
		draw.prepare(&system, &process, Transform(), camera, ParticleSystemDrawInfoSW::ORDER_INDEX, &view_inverse, false, true);
		for (int i = 0; i < 64; i++) {
			EXPECT_EQ(memcmp(&draw.batch_colors[i], &plain[i], sizeof(Color)), 0) << i << ": " << String(draw.batch_colors[i]).utf8().get_data() << " against " << String(plain[i]).utf8().get_data();
		}
	}
	// A few the phases fix outright: "four" at particle 0 (life 0.5, on
	// phase 2 with none of phase 3 mixed in) and at particle 16 (life 0.25).
	EXPECT_TRUE(draw.batch_colors[0] == blue);
	EXPECT_TRUE(draw.batch_colors[16] == green);
}

// The draw order is the engine's sort of the entries by depth, farthest
// first, ties included (the sort is not stable, so ties land where its
// comparisons put them), sorted here as pointers to their entries with the
// depth compared through them. A thousand particles: on twenty depths; on
// a thousand depths spread evenly, each odd one a little farther than the
// even one before it; on a thousand of both signs and many magnitudes; the
// evenly spread ones with a +0 beside a -0 (equal depths), and with one NaN.
TEST_F(ParticleSystemTest, DrawOrderIsTheSortOfTheEntriesByDepthTiesIncluded) {
	struct FarthestFirst {
		bool operator()(const ParticleSystemDrawInfoSW::ParticleDrawInfo *p_a, const ParticleSystemDrawInfoSW::ParticleDrawInfo *p_b) const { return p_a->depth > p_b->depth; }
	};
	enum Depths {
		TWENTY,
		SPREAD,
		MAGNITUDES,
		SIGNED_ZEROS,
		ONE_NAN,
	};
	system.amount = 1000;
	process.particle_data.resize(1000);
	for (Depths depths : { TWENTY, SPREAD, MAGNITUDES, SIGNED_ZEROS, ONE_NAN }) {
		for (int i = 0; i < 1000; i++) {
			// The camera looks down -Z: a depth is -z.
			const int k = (i * 7919) % 1000;
			float z;
			if (depths == TWENTY)
				z = -(float)(k % 20);
			else if (depths == MAGNITUDES)
				z = std::ldexp((k % 2 ? -1.0f : 1.0f) * (1.0f + k / 1000.0f), k % 40 - 20);
			else
				z = (i % 2 ? process.particle_data[i - 1].pos.z - 0.001f : (float)k * 0.37f - 150);
			process.particle_data[i].pos = Vector3(i % 7, i % 3, z);
		}
		if (depths == SIGNED_ZEROS) {
			process.particle_data[10].pos = Vector3(1, 1, 0); // depth -(0 + 0 + 0), -0
			process.particle_data[20].pos = Vector3(-1, -1, -0.0f); // depth -(-0 + -0 + -0), +0
		}
		if (depths == ONE_NAN)
			process.particle_data[500].pos.z = NAN;
		draw.prepare(&system, &process, Transform(), Transform());
		ParticleSystemDrawInfoSW::ParticleDrawInfo *expected[1000];
		for (int i = 0; i < 1000; i++)
			expected[i] = &draw.draw_info[i];
		SortArray<ParticleSystemDrawInfoSW::ParticleDrawInfo *, FarthestFirst> sorter;
		sorter.sort(expected, 1000);
		int same = 0;
		for (int i = 0; i < 1000; i++)
			same += draw.draw_info_order[i] == expected[i];
		EXPECT_EQ(same, 1000) << depths;
		if (depths == TWENTY) {
			EXPECT_EQ(draw.draw_info_order[0]->depth, 19);
			EXPECT_EQ(draw.draw_info_order[999]->depth, 0);
		}
		if (depths == SPREAD || depths == MAGNITUDES) {
			for (int i = 1; i < 1000; i++)
				EXPECT_GT(draw.draw_info_order[i - 1]->depth, draw.draw_info_order[i]->depth) << i;
		}
		if (depths == SIGNED_ZEROS) {
			EXPECT_TRUE(std::signbit(draw.draw_info[10].depth) && !std::signbit(draw.draw_info[20].depth));
		}

		// The rough order holds every entry once, and no entry is nearer than
		// the one after it by a 255th of the range or more; with a NaN depth
		// it is the index order.
		draw.prepare(&system, &process, Transform(), Transform(), ParticleSystemDrawInfoSW::ORDER_ROUGH);
		float lo = INFINITY, hi = -INFINITY;
		for (int i = 0; i < 1000; i++) {
			lo = std::min(lo, draw.draw_info[i].depth);
			hi = std::max(hi, draw.draw_info[i].depth);
		}
		bool seen[1000] = {};
		int listed = 0, out_of_slice = 0;
		for (int i = 0; i < 1000; i++) {
			const ptrdiff_t at = draw.draw_info_order[i] - draw.draw_info;
			ASSERT_TRUE(at >= 0 && at < 1000) << depths << " " << i;
			listed += !seen[at];
			seen[at] = true;
			if (depths == ONE_NAN)
				EXPECT_EQ(at, i);
			else if (i > 0)
				out_of_slice += !(draw.draw_info_order[i]->depth - draw.draw_info_order[i - 1]->depth < (hi - lo) / 255 * 1.001f);
		}
		EXPECT_EQ(listed, 1000) << depths;
		EXPECT_EQ(out_of_slice, 0) << depths;
	}
}

// The rough order places the entries of one slice in index order. Three
// depths (the farthest slice, a middle one, the nearest), dealt out so that
// each slice's entries are scattered through the indices, for amounts of
// every remainder by four, small and large: farthest first, and each
// depth's entries in index order.
TEST_F(ParticleSystemTest, RoughOrderKeepsTheIndexOrderWithinASlice) {
	for (int amount : { 1, 2, 3, 4, 5, 6, 7, 9, 13, 998, 1000, 1021, 1023 }) {
		SCOPED_TRACE(amount);
		system.amount = amount;
		process.particle_data.resize(amount);
		const float zs[3] = { -10, -5, 0 }; // depths 10, 5 and 0: slices 0, 127, 255
		for (int i = 0; i < amount; i++)
			process.particle_data[i].pos = Vector3(0, 0, zs[(i * i + i / 3) % 3]);
		draw.prepare(&system, &process, Transform(), Transform(), ParticleSystemDrawInfoSW::ORDER_ROUGH);
		std::vector<int> expected;
		for (float z : zs) {
			for (int i = 0; i < amount; i++) {
				if (process.particle_data[i].pos.z == z)
					expected.push_back(i);
			}
		}
		std::vector<int> order;
		for (int i = 0; i < amount; i++)
			order.push_back(int(draw.draw_info_order[i] - draw.draw_info));
		EXPECT_EQ(order, expected);
	}
}

// The table says whether every entry is active, whichever way prepare took
// the particles: eight or four at a time, the last few one by one, or in
// local coordinates one by one; one inactive particle first, in the middle
// or last.
TEST_F(ParticleSystemTest, TheTableTellsWhetherEveryEntryIsActive) {
	for (bool local : { false, true }) {
		for (int amount : { 1, 5, 9, 1000 }) {
			for (int inactive : { -1, 0, amount / 2, amount - 1 }) {
				SCOPED_TRACE(testing::Message() << "local " << local << ", amount " << amount << ", inactive " << inactive);
				system.amount = amount;
				system.local_coordinates = local;
				process.particle_data.resize(amount);
				for (int i = 0; i < amount; i++)
					process.particle_data[i].active = i != inactive;
				draw.prepare(&system, &process, Transform(), Transform(), ParticleSystemDrawInfoSW::ORDER_ROUGH);
				EXPECT_EQ(draw.all_active, inactive < 0);
			}
		}
	}
}

TEST_F(ParticleSystemTest, ColourFollowsThePhasesOverLife) {
	system.amount = 1;
	system.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1;
	process.particle_data.resize(1);
	const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
	const struct {
		float phase0;
		float phase1;
		int count;
		float life;
		Color expected;
	} cases[] = {
		{ 0.0, 0.5, 2, 0.25, Color(0.5, 0.5, 0, 1) },
		{ 0.0, 0.5, 2, 0.75, green },
		{ 0.2, 0.5, 2, 0.1, Color(1, 1, 1, 1) }, // before the first phase
		{ 0.0, -1, 2, 0.75, red }, // the second phase ends the list
		{ 0.0, 0.5, 0, 0.75, Color(1, 1, 1, 1) },
		{ 0.5, 0.5, 3, 0.5, blue }, // empty span to phase 1: takes it whole; phase 2 at the default 1.0
	};
	for (const auto &c : cases) {
		system.color_phase_count = c.count;
		system.color_phases[0].pos = c.phase0;
		system.color_phases[0].color = red;
		system.color_phases[1].pos = c.phase1;
		system.color_phases[1].color = c.count == 3 ? blue : green;
		process.time = c.life; // particle 0's life is the cycle time
		draw.prepare(&system, &process, Transform(), Transform());
		const Color &got = draw.draw_info[0].color;
		EXPECT_NEAR(got.r, c.expected.r, 1e-5) << c.life;
		EXPECT_NEAR(got.g, c.expected.g, 1e-5) << c.life;
		EXPECT_NEAR(got.b, c.expected.b, 1e-5) << c.life;
		EXPECT_NEAR(got.a, c.expected.a, 1e-5) << c.life;
	}
}

} // namespace
