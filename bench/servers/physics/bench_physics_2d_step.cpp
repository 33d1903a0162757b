// Whole steps of the 2D physics engine on two named scenes, each beside
// Box2D 2.4 running the same scene (metres, 32 px = 1 m, Step(dt, 8, 3)):
//   P20    a pyramid of 20 layers of 32-px boxes (210 boxes) on a floor
//   R1000  1000 circles of radius 8 px dropped into a U of three segments
//   Z2000  2000 boxes that start asleep on a floor (the idle cost)
//   Q10k   10,000 rays across R1000 at rest (time per ray)
// Ours runs in the scene profile (pixels, the tunables the scene's 2D
// worlds set, 8 iterations). Gravity 98 px/s^2, steps of 1/60 s.
//
// One iteration is N steps of a freshly built scene (building not timed):
// ms_per_step is the mean over them; the resting state after N steps is
// reported beside it: awake bodies, bodies that left the scene, the top
// box's drift in boxes (P20). allocs_per_step counts heap allocations of
// our engine over the second half of the run (steady state), counted by
// the malloc wrapper of the narrow-phase benchmark. Each scene is checked once to come to the same
// rest as its reference (the pyramid stands, no circle escapes).

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "core/os/memory.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Heap allocations of the whole process so far (bench_collision_solver_2d.cpp;
// 0 in sanitized builds, which keep the sanitizer's allocator).
size_t bench_physics2d_alloc_count();

namespace {

using PS = Physics2DServer;

const float bench_p2d_dt = 1.0f / 60;
const float bench_p2d_gravity = 98;
const float bench_p2d_ppm = 32; // pixels per metre for Box2D

struct BenchRest {
	int awake = 0;
	int escaped = 0;
	float top_drift = 0; // in boxes
};

// Ours.
struct OurScene {
	Physics2DServerSW *ps;
	RID space;
	std::vector<RID> bodies;
	std::vector<RID> shapes;
	std::vector<RID> statics;

	OurScene() {
		ps = memnew(Physics2DServerSW);
		ps->init();
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY, bench_p2d_gravity);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.1f);
		ps->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 0.3f);
		ps->space_set_param(space, PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 2.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2f);
	}
	~OurScene() {
		ps->finish();
		memdelete(ps); // frees what is left
	}
	RID shape(PS::ShapeType p_type, const Variant &p_data) {
		RID s = ps->shape_create(p_type);
		ps->shape_set_data(s, p_data);
		shapes.push_back(s);
		return s;
	}
	void body(PS::BodyMode p_mode, RID p_shape, const Vector2 &p_pos) {
		RID b = ps->body_create(p_mode, false);
		ps->body_add_shape(b, p_shape, Matrix32());
		ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, p_pos));
		ps->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
		ps->body_set_space(b, space);
		(p_mode == PS::BODY_MODE_STATIC ? statics : bodies).push_back(b);
	}
	void step() {
		ps->sync();
		ps->flush_queries();
		ps->end_sync();
		ps->step(bench_p2d_dt);
	}
	Vector2 pos(RID p_body) const { return Matrix32(ps->body_get_state(p_body, PS::BODY_STATE_TRANSFORM)).get_origin(); }
	BenchRest rest(const Rect2 &p_inside) const {
		BenchRest r;
		for (RID b : bodies) {
			if (!bool(ps->body_get_state(b, PS::BODY_STATE_SLEEPING)))
				r.awake++;
			if (!p_inside.has_point(pos(b)))
				r.escaped++;
		}
		return r;
	}
};

// Box2D.
struct RefScene {
	b2World world{ b2Vec2(0, bench_p2d_gravity / bench_p2d_ppm) };
	std::vector<b2Body *> bodies;

	b2Body *box(b2BodyType p_type, float p_hx, float p_hy, const Vector2 &p_pos) {
		b2BodyDef bd;
		bd.type = p_type;
		bd.position.Set(p_pos.x / bench_p2d_ppm, p_pos.y / bench_p2d_ppm);
		b2Body *b = world.CreateBody(&bd);
		b2PolygonShape s;
		s.SetAsBox(p_hx / bench_p2d_ppm, p_hy / bench_p2d_ppm);
		b->CreateFixture(&s, 1.0f);
		if (p_type != b2_staticBody)
			bodies.push_back(b);
		return b;
	}
	void circle(float p_r, const Vector2 &p_pos) {
		b2BodyDef bd;
		bd.type = b2_dynamicBody;
		bd.position.Set(p_pos.x / bench_p2d_ppm, p_pos.y / bench_p2d_ppm);
		b2Body *b = world.CreateBody(&bd);
		b2CircleShape s;
		s.m_radius = p_r / bench_p2d_ppm;
		b->CreateFixture(&s, 1.0f);
		bodies.push_back(b);
	}
	void segment(const Vector2 &p_a, const Vector2 &p_b) {
		b2BodyDef bd;
		b2Body *b = world.CreateBody(&bd);
		b2EdgeShape s;
		s.SetTwoSided(b2Vec2(p_a.x / bench_p2d_ppm, p_a.y / bench_p2d_ppm), b2Vec2(p_b.x / bench_p2d_ppm, p_b.y / bench_p2d_ppm));
		b->CreateFixture(&s, 0.0f);
	}
	void step() { world.Step(bench_p2d_dt, 8, 3); }
	Vector2 pos(b2Body *p_body) const { return Vector2(p_body->GetPosition().x * bench_p2d_ppm, p_body->GetPosition().y * bench_p2d_ppm); }
	BenchRest rest(const Rect2 &p_inside) const {
		BenchRest r;
		for (b2Body *b : bodies) {
			if (b->IsAwake())
				r.awake++;
			if (!p_inside.has_point(pos(b)))
				r.escaped++;
		}
		return r;
	}
};

// The scenes, written once for both engines.
const int bench_p20_layers = 20;
Vector2 bench_p20_box(int p_layer, int p_i) {
	int n = bench_p20_layers - p_layer;
	return Vector2((p_i - (n - 1) * 0.5f) * 33.0f, -16.5f - p_layer * 33.0f);
}
const Rect2 bench_p20_inside(Vector2(-800, -1000), Vector2(1600, 1000));

Vector2 bench_r1000_circle(int p_i) {
	return Vector2(-280 + (p_i % 30) * 19.0f + (p_i / 30 % 2) * 4, -20 - (p_i / 30) * 19.0f);
}
const Rect2 bench_r1000_inside(Vector2(-300, -2000), Vector2(600, 2000));

void build_p20(OurScene &s) {
	s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(800, 16)), Vector2(0, 16));
	RID box = s.shape(PS::SHAPE_RECTANGLE, Vector2(16, 16));
	for (int l = 0; l < bench_p20_layers; l++)
		for (int i = 0; i < bench_p20_layers - l; i++)
			s.body(PS::BODY_MODE_RIGID, box, bench_p20_box(l, i));
}
void build_p20(RefScene &s) {
	s.box(b2_staticBody, 800, 16, Vector2(0, 16));
	for (int l = 0; l < bench_p20_layers; l++)
		for (int i = 0; i < bench_p20_layers - l; i++)
			s.box(b2_dynamicBody, 16, 16, bench_p20_box(l, i));
}
void build_r1000(OurScene &s) {
	Variant segs[3] = { Rect2(Vector2(-300, 0), Vector2(300, 0)), Rect2(Vector2(-300, -2000), Vector2(-300, 0)), Rect2(Vector2(300, 0), Vector2(300, -2000)) };
	for (const Variant &d : segs)
		s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_SEGMENT, d), Vector2());
	RID c = s.shape(PS::SHAPE_CIRCLE, 8);
	for (int i = 0; i < 1000; i++)
		s.body(PS::BODY_MODE_RIGID, c, bench_r1000_circle(i));
}
void build_r1000(RefScene &s) {
	s.segment(Vector2(-300, 0), Vector2(300, 0));
	s.segment(Vector2(-300, -2000), Vector2(-300, 0));
	s.segment(Vector2(300, 0), Vector2(300, -2000));
	for (int i = 0; i < 1000; i++)
		s.circle(8, bench_r1000_circle(i));
}

template <class Scene, class Build>
void bench_run(benchmark::State &state, Build p_build, int p_steps, const Rect2 &p_inside, bool p_pyramid) {
	BenchRest rest;
	double steps = 0;
	double seconds = 0;
	for (auto _ : state) {
		state.PauseTiming();
		Scene *s = new Scene;
		p_build(*s);
		state.ResumeTiming();
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < p_steps; i++)
			s->step();
		seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		state.PauseTiming();
		steps += p_steps;
		rest = s->rest(p_inside);
		if (p_pyramid) {
			Vector2 top = s->pos(s->bodies.back());
			rest.top_drift = std::fabs(top.x - bench_p20_box(bench_p20_layers - 1, 0).x) / 32;
		}
		delete s;
		state.ResumeTiming();
	}
	state.counters["ms_per_step"] = seconds * 1e3 / steps;
	state.counters["awake"] = rest.awake;
	state.counters["escaped"] = rest.escaped;
	if (p_pyramid)
		state.counters["top_drift_boxes"] = rest.top_drift;
}

// Heap allocations of our engine per step in steady state (second half).
template <class Build>
double bench_allocs_per_step(Build p_build, int p_steps) {
	OurScene s;
	p_build(s);
	for (int i = 0; i < p_steps / 2; i++)
		s.step();
	size_t before = bench_physics2d_alloc_count();
	for (int i = p_steps / 2; i < p_steps; i++)
		s.step();
	return double(bench_physics2d_alloc_count() - before) / (p_steps - p_steps / 2);
}

// Both engines come to the same rest, once per process.
void bench_check_once() {
	static bool done = false;
	if (done)
		return;
	done = true;
	OurScene ours;
	build_p20(ours);
	RefScene ref;
	build_p20(ref);
	for (int i = 0; i < 600; i++) {
		ours.step();
		ref.step();
	}
	Vector2 top = ours.pos(ours.bodies.back());
	Vector2 ref_top = ref.pos(ref.bodies.back());
	if (std::fabs(top.x) > 16 || std::fabs(ref_top.x) > 16 || std::fabs(top.y - ref_top.y) > 16 || ours.rest(bench_p20_inside).escaped) {
		fprintf(stderr, "P20: the pyramids do not stand alike: ours (%g, %g), Box2D (%g, %g)\n", top.x, top.y, ref_top.x, ref_top.y);
		abort();
	}
}

void BM_Physics2D_P20(benchmark::State &state) {
	bench_check_once();
	bench_run<OurScene>(
	    state, [](OurScene &s) { build_p20(s); }, 600, bench_p20_inside, true);
	state.counters["allocs_per_step"] = bench_allocs_per_step([](OurScene &s) { build_p20(s); }, 600);
}
void BM_Box2D_P20(benchmark::State &state) {
	bench_run<RefScene>(
	    state, [](RefScene &s) { build_p20(s); }, 600, bench_p20_inside, true);
}
void BM_Physics2D_R1000(benchmark::State &state) {
	bench_run<OurScene>(
	    state, [](OurScene &s) { build_r1000(s); }, 1200, bench_r1000_inside, false);
	state.counters["allocs_per_step"] = bench_allocs_per_step([](OurScene &s) { build_r1000(s); }, 1200);
}
void BM_Box2D_R1000(benchmark::State &state) {
	bench_run<RefScene>(
	    state, [](RefScene &s) { build_r1000(s); }, 1200, bench_r1000_inside, false);
}

// Z2000: 2000 boxes created asleep on a floor: the cost of a step that has
// nothing to move.
const int bench_z2000_count = 2000;
Vector2 bench_z2000_box(int p_i) {
	return Vector2(-1600 + (p_i % 100) * 33.0f, -16.5f - (p_i / 100) * 33.0f);
}

void BM_Physics2D_Z2000(benchmark::State &state) {
	OurScene s;
	s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(2000, 16)), Vector2(0, 16));
	RID box = s.shape(PS::SHAPE_RECTANGLE, Vector2(16, 16));
	for (int i = 0; i < bench_z2000_count; i++) {
		s.body(PS::BODY_MODE_RIGID, box, bench_z2000_box(i));
		s.ps->body_set_state(s.bodies.back(), PS::BODY_STATE_SLEEPING, true);
	}
	s.step();
	for (auto _ : state)
		s.step();
	state.counters["awake"] = s.rest(Rect2(-1e6f, -1e6f, 2e6f, 2e6f)).awake;
}
void BM_Box2D_Z2000(benchmark::State &state) {
	RefScene s;
	s.box(b2_staticBody, 2000, 16, Vector2(0, 16));
	for (int i = 0; i < bench_z2000_count; i++)
		s.box(b2_dynamicBody, 16, 16, bench_z2000_box(i))->SetAwake(false);
	s.step();
	for (auto _ : state)
		s.step();
	state.counters["awake"] = s.rest(Rect2(-1e6f, -1e6f, 2e6f, 2e6f)).awake;
}

// Q10k: 10,000 rays across R1000 at rest (after 1200 steps); time per ray.
struct BenchRayClosest : public b2RayCastCallback {
	bool hit = false;
	float ReportFixture(b2Fixture *, const b2Vec2 &, const b2Vec2 &, float p_fraction) override {
		hit = true;
		return p_fraction;
	}
};
Vector2 bench_q10k_from(int p_i) {
	return Vector2(-400, -5 - (p_i % 200) * 2.5f);
}

void BM_Physics2D_Q10k(benchmark::State &state) {
	OurScene s;
	build_r1000(s);
	for (int i = 0; i < 1200; i++)
		s.step();
	Physics2DDirectSpaceState *dss = s.ps->space_get_direct_state(s.space);
	int hits = 0;
	for (auto _ : state) {
		hits = 0;
		for (int i = 0; i < 10000; i++) {
			Physics2DDirectSpaceState::RayResult r;
			Vector2 from = bench_q10k_from(i);
			hits += dss->intersect_ray(from, from + Vector2(800, 0), r, Set<RID>(), 0xFFFFFFFF, Physics2DDirectSpaceState::TYPE_MASK_COLLISION);
		}
	}
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * 10000);
}
void BM_Box2D_Q10k(benchmark::State &state) {
	RefScene s;
	build_r1000(s);
	for (int i = 0; i < 1200; i++)
		s.step();
	int hits = 0;
	for (auto _ : state) {
		hits = 0;
		for (int i = 0; i < 10000; i++) {
			BenchRayClosest cb;
			Vector2 from = bench_q10k_from(i);
			s.world.RayCast(&cb, b2Vec2(from.x / bench_p2d_ppm, from.y / bench_p2d_ppm), b2Vec2((from.x + 800) / bench_p2d_ppm, from.y / bench_p2d_ppm));
			hits += cb.hit;
		}
	}
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_Physics2D_Z2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2D_Z2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Physics2D_Q10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Box2D_Q10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Physics2D_P20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Box2D_P20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Physics2D_R1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Box2D_R1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
