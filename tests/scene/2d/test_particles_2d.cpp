// Particles2D and ParticleAttractor2D: the per-particle generator against the
// published minimal-standard sequence, the launch schedule, pre-processing,
// determinism from one seed, the refused settings and the guards on
// endless pre-processing and out-of-range draw starts, the colour phases,
// the two commands drawn per particle, and the attractors' owner set.

#include "scene/2d/particles_2d.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Log;

template <class T>
void register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

class Particles2DTest : public Tree2DTest {
protected:
	void SetUp() override {
		Tree2DTest::SetUp();
		register_once<ColorRamp>();
		register_once<Particles2D>();
		register_once<ParticleAttractor2D>();
	}
	static int launched_or_moved(const Particles2D *p) {
		int n = 0;
		for (int i = 0; i < p->get_particles().size(); i++)
			n += p->get_particles()[i].active;
		return n;
	}
	// FNV-1a over the bytes of every particle's state.
	static uint64_t state_hash(const Particles2D *p) {
		uint64_t h = 1469598103934665603ull;
		for (int i = 0; i < p->get_particles().size(); i++) {
			const Particles2D::Particle &q = p->get_particles()[i];
			const float f[] = { q.pos.x, q.pos.y, q.velocity.x, q.velocity.y, q.rot, q.frame };
			uint8_t bytes[sizeof(f) + 5];
			memcpy(bytes, f, sizeof(f));
			memcpy(bytes + sizeof(f), &q.seed, 4);
			bytes[sizeof(f) + 4] = q.active;
			for (uint8_t b : bytes)
				h = (h ^ b) * 1099511628211ull;
		}
		return h;
	}
};

TEST_F(Particles2DTest, GeneratorFollowsTheMinimalStandardSequence) {
	// From state 1: 16807, 282475249, 1622650073, 984943658 (the published
	// sequence); a state of 0 restarts at 719435623.
	uint32_t s = 1;
	const uint32_t expected[] = { 16807u, 282475249u, 1622650073u, 984943658u };
	for (uint32_t e : expected) {
		const float r = Particles2D::rand_from_seed(&s);
		EXPECT_EQ(s, e);
		EXPECT_FLOAT_EQ(r, float(e & 0xFFFFF) / 1048575.0f * 2 - 1);
	}
	s = 0;
	Particles2D::rand_from_seed(&s);
	EXPECT_EQ(s, 719435623u);
}

TEST_F(Particles2DTest, LaunchesFollowTheCycleStrictly) {
	Particles2D *p = memnew(Particles2D);
	// 32 particles over 2 s: particle i is due at i / 16 s.
	p->pre_process(0.1);
	EXPECT_EQ(p->get_active_count(), 1); // particle 1 at 0.0625
	EXPECT_TRUE(p->get_particles()[1].active);
	EXPECT_FALSE(p->get_particles()[0].active); // due at 0: only on the wrap
	// Steps of 0.11 never end on a launch time; the 19th wraps the cycle,
	// launching particle 0: all 32 are alive now.
	for (int i = 0; i < 19; i++)
		p->pre_process(0.11);
	EXPECT_EQ(launched_or_moved(p), 32);

	// Explosiveness 0: all due at 0, launched together when the cycle wraps.
	Particles2D *q = memnew(Particles2D);
	q->set_explosiveness(0);
	q->set_amount(8);
	q->set_lifetime(1);
	for (int i = 0; i < 9; i++)
		q->pre_process(0.1);
	EXPECT_EQ(launched_or_moved(q), 0);
	q->pre_process(0.15);
	EXPECT_EQ(launched_or_moved(q), 8);
	// Emission off: each particle retires when it comes due again.
	q->set_emitting(false);
	for (int i = 0; i < 10; i++)
		q->pre_process(0.1);
	EXPECT_EQ(launched_or_moved(q), 0);
	EXPECT_EQ(q->get_active_count(), 0);
	memdelete(q);
	memdelete(p);
}

TEST_F(Particles2DTest, PreProcessingRunsTenthsUntilNothingRemains) {
	struct Case {
		float time;
		int steps;
	};
	// 0.1 and 0.3 take one step more: the float remainder stays above 0.
	const Case cases[] = { { 1.0f, 10 }, { 0.1f, 2 }, { 0.3f, 4 } };
	for (const Case &c : cases) {
		Particles2D *p = memnew(Particles2D);
		p->set_lifetime(100);
		p->set_pre_process_time(c.time);
		root()->add_child(p);
		EXPECT_NEAR(p->get_cycle_time(), c.steps * 0.1f, 1e-4) << c.time;
		root()->remove_child(p);
		memdelete(p);
	}
	// Huge, infinite and NaN times end: at most an hour is simulated.
	for (float t : { 1e30f, INFINITY, NAN }) {
		Particles2D *p = memnew(Particles2D);
		p->set_amount(1);
		p->set_lifetime(3599);
		p->set_pre_process_time(t);
		root()->add_child(p);
		EXPECT_TRUE(std::isfinite(p->get_cycle_time()));
		root()->remove_child(p);
		memdelete(p);
	}
}

TEST_F(Particles2DTest, OneSeedGivesTheSameRun) {
	auto run = [&](std::vector<uint64_t> *r_hashes) {
		Math::seed(42);
		Particles2D *p = memnew(Particles2D);
		p->set_amount(64);
		p->set_emission_half_extents(Vector2(5, 3));
		p->set_param(Particles2D::PARAM_DAMPING, 2);
		p->set_param(Particles2D::PARAM_ORBIT_VELOCITY, 0.5);
		p->set_param(Particles2D::PARAM_RADIAL_ACCEL, 3);
		p->set_randomness(Particles2D::PARAM_LINEAR_VELOCITY, 0.5);
		p->set_randomness(Particles2D::PARAM_GRAVITY_DIRECTION, 0.2);
		for (int i = 0; i < 40; i++) {
			p->pre_process(1 / 30.0f);
			r_hashes->push_back(state_hash(p));
		}
		memdelete(p);
	};
	std::vector<uint64_t> a, b;
	run(&a);
	run(&b);
	EXPECT_EQ(a, b);
	EXPECT_NE(a.front(), a.back());
}

TEST_F(Particles2DTest, RefusedSettingsLeaveTheOldValues) {
	Particles2D *p = memnew(Particles2D);
	{
		ErrorCapture errors;
		p->set_amount(1024);
		p->set_amount(-1);
		p->set_lifetime(3600);
		p->set_lifetime(NAN);
		p->set_time_scale(NAN);
		p->set_param(Particles2D::Parameter(16), 1);
		p->set_param(Particles2D::Parameter(-1), 1);
		EXPECT_EQ(p->get_param(Particles2D::Parameter(16)), 0);
		p->set_h_frames(0);
		p->set_color_phase_pos(0, 1.5);
		p->set_color_phases(5); // more phases than offered
		EXPECT_EQ(errors.count(), 11u);
	}
	EXPECT_EQ(p->get_amount(), 32);
	EXPECT_EQ(p->get_lifetime(), 2);
	EXPECT_EQ(p->get_time_scale(), 1);
	EXPECT_EQ(p->get_h_frames(), 1);
	EXPECT_EQ(p->get_color_phases(), 0);
	memdelete(p);
}

TEST_F(Particles2DTest, ColourPhasesAreTheRampsPoints) {
	Particles2D *p = memnew(Particles2D);
	p->set_color_phase_color(0, Color(1, 0, 0)); // no ramp: the colour
	EXPECT_EQ(p->get_color(), Color(1, 0, 0));
	p->set_color_phases(3);
	ASSERT_TRUE(p->get_color_ramp().is_valid());
	EXPECT_EQ(p->get_color_phases(), 3);
	EXPECT_EQ(p->get_color_phase_color(1), Color(1, 1, 1));
	EXPECT_EQ(p->get_color_phase_color(2), Color(0, 0, 0, 1));
	p->set_color_phase_pos(2, 0.5);
	EXPECT_FLOAT_EQ(p->get_color_phase_pos(2), 0.5);
	p->set_color_phases(1);
	EXPECT_EQ(p->get_color_phases(), 1);
	memdelete(p);
}

TEST_F(Particles2DTest, EachLiveParticleDrawsATransformAndASquare) {
	Particles2D *p = add<Particles2D>(root(), "p");
	p->set_amount(4);
	p->set_explosiveness(0);
	p->set_lifetime(0.45);
	for (int i = 0; i < 5; i++)
		p->pre_process(0.1); // launched in the step that wraps the cycle
	vs->calls.clear();
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(vs->count("canvas_item_add_set_transform"), 4);
	const Log rects = vs->filtered("canvas_item_add_rect");
	ASSERT_EQ(rects.size(), 4u);
	EXPECT_NE(rects[0].find("[(0,0)(1,1)]"), std::string::npos);

	// Every draw: at most one transform and one unit square per particle of
	// the pool, each square after its transform.
	auto drawn_within_the_pool = [&]() {
		const Log draws = vs->calls;
		int transforms = 0;
		int squares = 0;
		for (const std::string &c : draws) {
			if (c.rfind("canvas_item_add_set_transform", 0) == 0) {
				transforms++;
			} else if (c.rfind("canvas_item_add_rect", 0) == 0) {
				squares++;
				EXPECT_NE(c.find("[(0,0)(1,1)]"), std::string::npos) << c;
				EXPECT_EQ(squares, transforms) << c;
			}
		}
		EXPECT_LE(transforms, 4);
		EXPECT_EQ(squares, transforms);
	};

	// A negative time scale turns the cycle back; drawing still starts
	// inside the pool.
	p->set_time_scale(-1);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		p->pre_process(0.7);
		vs->calls.clear();
		p->update();
		MessageQueue::get_singleton()->flush();
		drawn_within_the_pool();
	}
	// A lifetime lowered far below the cycle time, drawn before the next
	// step, too.
	p->set_time_scale(1);
	p->set_lifetime(0.4);
	p->pre_process(0.35);
	p->set_lifetime(1e-30f);
	vs->calls.clear();
	p->update();
	MessageQueue::get_singleton()->flush();
	drawn_within_the_pool();
}

TEST_F(Particles2DTest, AttractorsJoinTheirOwnerWhileInTheTree) {
	Particles2D *p = add<Particles2D>(root(), "p");
	ParticleAttractor2D *a = add<ParticleAttractor2D>(p, "a");
	EXPECT_EQ(a->get_owner_particles(), p);
	EXPECT_EQ(p->get_attractor_count(), 1);
	p->remove_child(a);
	EXPECT_EQ(p->get_attractor_count(), 0);
	EXPECT_EQ(a->get_owner_particles(), nullptr);
	// A parent that is no Particles2D: no owner, no message.
	{
		ErrorCapture errors;
		root()->add_child(a);
		EXPECT_EQ(errors.count(), 0u);
	}
	EXPECT_EQ(a->get_owner_particles(), nullptr);
	a->set_particles_path(NodePath("../p"));
	EXPECT_EQ(a->get_owner_particles(), p);
	// The owner leaving the tree drops it.
	root()->remove_child(p);
	EXPECT_EQ(a->get_owner_particles(), nullptr);
	EXPECT_EQ(p->get_attractor_count(), 0);
	memdelete(p);
	root()->remove_child(a);
	memdelete(a);
}

TEST_F(Particles2DTest, AnAttractorKillsWithinItsDisableRadius) {
	Particles2D *p = add<Particles2D>(root(), "p");
	p->set_amount(1);
	p->set_lifetime(10);
	p->set_explosiveness(0);
	p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 0);
	p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 0);
	ParticleAttractor2D *a = add<ParticleAttractor2D>(p, "a", Vector2(3, 0));
	a->set_disable_radius(5);
	p->pre_process(9.9);
	p->pre_process(0.2); // launched in the wrap, at the origin
	ASSERT_TRUE(p->get_particles()[0].active);
	p->pre_process(0.01);
	EXPECT_FALSE(p->get_particles()[0].active);
	EXPECT_EQ(p->get_active_count(), 1); // still counted in that step
}

} // namespace
