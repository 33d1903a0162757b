// The 2D narrow phase: ns per CollisionSolver2DSW::solve for every convex
// pair, the line, ray and concave routes, in four states:
//   overlap      shapes overlapping, contacts reported to a callback
//   overlap_nocb the same, verdict only (null callback)
//   apart_late   apart, found only on a late axis (B turned 45 degrees and
//                placed off A's corner, so A's own axes overlap)
//   early_exit   the same placement with the cached axis of the previous
//                query: one axis tested
// plus polygon sizes 4 to 64 and the margin and cast variants of the polygon
// pair, a polygon of 30,000 points against a circle, a rectangle and
// another, the concave shape's set_data and cull over 10^3 to 10^5 segments.
//
// References (Box2D 2.4, in this binary only; polygons and edges with no
// skin, m_radius 0; a capsule is an edge whose skin is its radius):
// b2CollideCircles, b2CollidePolygonAndCircle, b2CollidePolygons (at most 8
// vertices), b2CollideEdgeAndPolygon, b2CollideEdgeAndCircle (also circle
// and capsule) for the contact states, each manifold then placed
// in world space by b2WorldManifold (solve reports world points on both
// shapes, so the reference does the same work), b2TestOverlap for the
// verdict-only state, b2DynamicTree (build, Query) for the concave shape.
// Each pair is checked once to give the same verdict as its reference.
//
// Every benchmark reports allocs_per_query: heap allocations counted by the
// malloc wrapper below during the timed loop, divided by the iterations.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "core/dvector.h"
#include "core/sanitizer_build.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Counts every heap allocation of the process. A sanitized build (the test
// configurations only check that benchmarks build and start) keeps the
// sanitizer's own allocator, so the count stays 0 there.
#if defined(ORVANE_ASAN) || defined(ORVANE_TSAN)
static size_t bench_physics2d_allocs = 0;
#else
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static size_t bench_physics2d_allocs = 0;
extern "C" void *malloc(size_t p_size) {
	bench_physics2d_allocs++;
	return __libc_malloc(p_size);
}
extern "C" void *calloc(size_t p_n, size_t p_size) {
	bench_physics2d_allocs++;
	return __libc_calloc(p_n, p_size);
}
extern "C" void *realloc(void *p_ptr, size_t p_size) {
	bench_physics2d_allocs++;
	return __libc_realloc(p_ptr, p_size);
}
#endif

// The count so far, for the other physics benchmarks of this executable.
size_t bench_physics2d_alloc_count() {
	return bench_physics2d_allocs;
}

namespace {

typedef Physics2DServer PS;

// The allocations of the timed loop, per iteration.
struct AllocCounter {
	benchmark::State &state;
	size_t start;
	explicit AllocCounter(benchmark::State &p_state) :
			state(p_state), start(bench_physics2d_allocs) {}
	~AllocCounter() {
		state.counters["allocs_per_query"] = state.iterations() ? double(bench_physics2d_allocs - start) / double(state.iterations()) : 0.0;
	}
};

void count_contact(const Vector2 &, const Vector2 &, void *p_ud) {
	(*static_cast<int *>(p_ud))++;
}

// A shape of ours and its Box2D twin where there is one; all about one unit
// across.
struct ShapePair {
	std::unique_ptr<Shape2DSW> ours;
	std::unique_ptr<b2Shape> theirs;
};

DVector<Vector2> regular_polygon(int p_count) {
	DVector<Vector2> pts;
	pts.resize(p_count);
	for (int i = 0; i < p_count; i++) {
		float a = 6.2831853f * (i + 0.5f) / p_count;
		pts.set(i, Vector2(std::cos(a), std::sin(a)));
	}
	return pts;
}

ShapePair make(PS::ShapeType p_type, int p_sides = 8) {
	ShapePair s;
	switch (p_type) {
		case PS::SHAPE_SEGMENT: {
			s.ours = std::make_unique<SegmentShape2DSW>();
			s.ours->set_data(Rect2(-1, 0, 1, 0));
			auto e = std::make_unique<b2EdgeShape>();
			e->SetTwoSided(b2Vec2(-1, 0), b2Vec2(1, 0));
			e->m_radius = 0;
			s.theirs = std::move(e);
		} break;
		case PS::SHAPE_CIRCLE: {
			s.ours = std::make_unique<CircleShape2DSW>();
			s.ours->set_data(1.0f);
			auto c = std::make_unique<b2CircleShape>();
			c->m_radius = 1;
			s.theirs = std::move(c);
		} break;
		case PS::SHAPE_RECTANGLE: {
			s.ours = std::make_unique<RectangleShape2DSW>();
			s.ours->set_data(Vector2(1, 1));
			auto p = std::make_unique<b2PolygonShape>();
			p->SetAsBox(1, 1);
			p->m_radius = 0;
			s.theirs = std::move(p);
		} break;
		case PS::SHAPE_CAPSULE: {
			s.ours = std::make_unique<CapsuleShape2DSW>();
			s.ours->set_data(Vector2(0.5f, 1));
			// Box2D 2.4 has no capsule: an edge along y with the radius as
			// its skin is the same shape.
			auto e = std::make_unique<b2EdgeShape>();
			e->SetTwoSided(b2Vec2(0, -0.5f), b2Vec2(0, 0.5f));
			e->m_radius = 0.5f;
			s.theirs = std::move(e);
		} break;
		default: {
			s.ours = std::make_unique<ConvexPolygonShape2DSW>();
			DVector<Vector2> pts = regular_polygon(p_sides);
			s.ours->set_data(pts);
			if (p_sides <= b2_maxPolygonVertices) {
				auto p = std::make_unique<b2PolygonShape>();
				b2Vec2 v[b2_maxPolygonVertices];
				for (int i = 0; i < p_sides; i++) {
					v[i].Set(pts.get(i).x, pts.get(i).y);
				}
				p->Set(v, p_sides);
				p->m_radius = 0;
				s.theirs = std::move(p);
			}
		} break;
	}
	return s;
}

const char *type_name(PS::ShapeType p_type) {
	static const char *names[] = { "line", "ray", "segment", "circle", "rectangle", "capsule", "polygon", "concave" };
	return names[p_type];
}

enum State {
	STATE_OVERLAP,
	STATE_OVERLAP_NOCB,
	STATE_APART_LATE,
	STATE_EARLY_EXIT,
};
const char *state_names[] = { "overlap", "overlap_nocb", "apart_late", "early_exit" };

b2Transform placement_b(State p_state) {
	b2Transform xf;
	if (p_state == STATE_OVERLAP || p_state == STATE_OVERLAP_NOCB) {
		xf.Set(b2Vec2(0.9f, 0.3f), 0.3f);
	} else {
		xf.Set(b2Vec2(1.85f, 1.85f), 0.7853982f);
	}
	return xf;
}

Matrix32 to_matrix(const b2Transform &p_xf) {
	return Matrix32(Vector2(p_xf.q.c, p_xf.q.s), Vector2(-p_xf.q.s, p_xf.q.c), Vector2(p_xf.p.x, p_xf.p.y));
}

// Box2D's manifold function for a pair, A's type not above B's; null where
// Box2D has none.
typedef void (*B2Collide)(b2Manifold *, const b2Shape *, const b2Transform &, const b2Shape *, const b2Transform &);

B2Collide box2d_collide(PS::ShapeType p_a, PS::ShapeType p_b) {
	auto is_poly = [](PS::ShapeType t) { return t == PS::SHAPE_RECTANGLE || t == PS::SHAPE_CONVEX_POLYGON; };
	if (p_a == PS::SHAPE_CIRCLE && p_b == PS::SHAPE_CIRCLE) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollideCircles(m, static_cast<const b2CircleShape *>(a), xa, static_cast<const b2CircleShape *>(b), xb);
		};
	}
	if (p_a == PS::SHAPE_CIRCLE && is_poly(p_b)) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollidePolygonAndCircle(m, static_cast<const b2PolygonShape *>(b), xb, static_cast<const b2CircleShape *>(a), xa);
		};
	}
	if (is_poly(p_a) && is_poly(p_b)) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollidePolygons(m, static_cast<const b2PolygonShape *>(a), xa, static_cast<const b2PolygonShape *>(b), xb);
		};
	}
	if (p_a == PS::SHAPE_CIRCLE && p_b == PS::SHAPE_CAPSULE) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollideEdgeAndCircle(m, static_cast<const b2EdgeShape *>(b), xb, static_cast<const b2CircleShape *>(a), xa);
		};
	}
	if (p_a == PS::SHAPE_SEGMENT && p_b == PS::SHAPE_CIRCLE) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollideEdgeAndCircle(m, static_cast<const b2EdgeShape *>(a), xa, static_cast<const b2CircleShape *>(b), xb);
		};
	}
	if (p_a == PS::SHAPE_SEGMENT && is_poly(p_b)) {
		return [](b2Manifold *m, const b2Shape *a, const b2Transform &xa, const b2Shape *b, const b2Transform &xb) {
			b2CollideEdgeAndPolygon(m, static_cast<const b2EdgeShape *>(a), xa, static_cast<const b2PolygonShape *>(b), xb);
		};
	}
	return nullptr;
}

struct PairBench {
	PS::ShapeType ta, tb;
	int sides;
	State state;
	Vector2 motion_a;
	real_t margin;
};

void BM_Solve(benchmark::State &state, PairBench p_case) {
	ShapePair a = make(p_case.ta, p_case.sides);
	ShapePair b = make(p_case.tb, p_case.sides);
	b2Transform b2xa;
	b2xa.SetIdentity();
	b2Transform b2xb = placement_b(p_case.state);
	Matrix32 xa = to_matrix(b2xa);
	Matrix32 xb = to_matrix(b2xb);
	bool with_callback = p_case.state == STATE_OVERLAP;
	Vector2 cached;
	int contacts = 0;

	if (p_case.state == STATE_EARLY_EXIT) {
		CollisionSolver2DSW::solve(a.ours.get(), xa, p_case.motion_a, b.ours.get(), xb, Vector2(), nullptr, nullptr, &cached, p_case.margin, 0);
	}
	bool verdict = CollisionSolver2DSW::solve(a.ours.get(), xa, p_case.motion_a, b.ours.get(), xb, Vector2(), nullptr, nullptr, nullptr, p_case.margin, 0);
	if (a.theirs && b.theirs && p_case.motion_a == Vector2() && p_case.margin == 0 && verdict != b2TestOverlap(a.theirs.get(), 0, b.theirs.get(), 0, b2xa, b2xb)) {
		state.SkipWithError("the verdict differs from Box2D's");
		return;
	}
	if ((p_case.state == STATE_OVERLAP || p_case.state == STATE_OVERLAP_NOCB) != verdict) {
		state.SkipWithError("the placement does not give the state's verdict");
		return;
	}

	AllocCounter allocs(state);
	for (auto _ : state) {
		Vector2 axis = cached;
		bool r = CollisionSolver2DSW::solve(a.ours.get(), xa, p_case.motion_a, b.ours.get(), xb, Vector2(), with_callback ? count_contact : nullptr, &contacts, &axis, p_case.margin, 0);
		benchmark::DoNotOptimize(r);
		benchmark::DoNotOptimize(axis);
	}
}

void BM_Box2D(benchmark::State &state, PairBench p_case) {
	ShapePair a = make(p_case.ta, p_case.sides);
	ShapePair b = make(p_case.tb, p_case.sides);
	b2Transform xa;
	xa.SetIdentity();
	b2Transform xb = placement_b(p_case.state);
	B2Collide collide = box2d_collide(p_case.ta, p_case.tb);

	AllocCounter allocs(state);
	if (p_case.state == STATE_OVERLAP) {
		// The manifold holds its points in the shapes' own frames; the
		// world manifold places them, as solve's contacts are placed.
		// b2CollidePolygonAndCircle and b2CollideEdgeAndCircle take the
		// circle second.
		bool swapped = p_case.ta == PS::SHAPE_CIRCLE && p_case.tb != PS::SHAPE_CIRCLE;
		const b2Transform &wxa = swapped ? xb : xa;
		const b2Transform &wxb = swapped ? xa : xb;
		float wra = (swapped ? b : a).theirs->m_radius;
		float wrb = (swapped ? a : b).theirs->m_radius;
		for (auto _ : state) {
			b2Manifold m;
			collide(&m, a.theirs.get(), xa, b.theirs.get(), xb);
			b2WorldManifold w;
			w.Initialize(&m, wxa, wra, wxb, wrb);
			benchmark::DoNotOptimize(w);
		}
	} else {
		for (auto _ : state) {
			bool r = b2TestOverlap(a.theirs.get(), 0, b.theirs.get(), 0, xa, xb);
			benchmark::DoNotOptimize(r);
		}
	}
}

// The line, ray and concave routes, against a rectangle.
void BM_SolveRoute(benchmark::State &state, PS::ShapeType p_route, bool p_overlap) {
	std::unique_ptr<Shape2DSW> route;
	Matrix32 xr;
	switch (p_route) {
		case PS::SHAPE_LINE: {
			route = std::make_unique<LineShape2DSW>();
			Array arr;
			arr.resize(2);
			arr[0] = Vector2(0, 1);
			arr[1] = p_overlap ? 0.5f : -2.0f;
			route->set_data(arr);
		} break;
		case PS::SHAPE_RAY:
			route = std::make_unique<RayShape2DSW>();
			route->set_data(p_overlap ? 3.0f : 0.5f);
			xr = Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(0.3f, -2.5f));
			break;
		default: {
			// A zigzag floor of 1,000 segments, the rectangle on it.
			route = std::make_unique<ConcavePolygonShape2DSW>();
			DVector<Vector2> pts;
			pts.resize(2000);
			for (int i = 0; i < 1000; i++) {
				pts.set(i * 2, Vector2(i - 500.0f, (i % 2) * 0.2f));
				pts.set(i * 2 + 1, Vector2(i - 499.0f, ((i + 1) % 2) * 0.2f));
			}
			route->set_data(pts);
			xr = Matrix32(Vector2(1, 0), Vector2(0, 1), Vector2(0, p_overlap ? 0.0f : -1.5f));
		} break;
	}
	std::unique_ptr<Shape2DSW> rect = std::make_unique<RectangleShape2DSW>();
	rect->set_data(Vector2(1, 1));
	Matrix32 xrect = Matrix32(0.1f, Vector2(0.2f, 0.9f));
	int contacts = 0;
	if (CollisionSolver2DSW::solve(route.get(), xr, Vector2(), rect.get(), xrect, Vector2(), nullptr, nullptr) != p_overlap) {
		state.SkipWithError("the placement does not give the state's verdict");
		return;
	}
	AllocCounter allocs(state);
	for (auto _ : state) {
		bool r = CollisionSolver2DSW::solve(route.get(), xr, Vector2(), rect.get(), xrect, Vector2(), count_contact, &contacts);
		benchmark::DoNotOptimize(r);
	}
}

// A random outline of p_count segments, each about one unit long, over a
// square whose side grows with the count (a constant density).
DVector<Vector2> concave_outline(int p_count) {
	std::mt19937 rng(11);
	float side = std::sqrt((float)p_count) * 2;
	std::uniform_real_distribution<float> pos(0, side), d(-1, 1);
	DVector<Vector2> pts;
	pts.resize(p_count * 2);
	for (int i = 0; i < p_count; i++) {
		Vector2 a(pos(rng), pos(rng));
		pts.set(i * 2, a);
		pts.set(i * 2 + 1, a + Vector2(d(rng), d(rng)));
	}
	return pts;
}

void BM_ConcaveSetData(benchmark::State &state) {
	DVector<Vector2> pts = concave_outline((int)state.range(0));
	ConcavePolygonShape2DSW shape;
	for (auto _ : state) {
		shape.set_data(pts);
	}
}

void BM_Box2DTreeBuild(benchmark::State &state) {
	DVector<Vector2> pts = concave_outline((int)state.range(0));
	for (auto _ : state) {
		b2DynamicTree tree;
		for (int i = 0; i < pts.size() / 2; i++) {
			Vector2 a = pts.get(i * 2), b = pts.get(i * 2 + 1);
			b2AABB box;
			box.lowerBound.Set(std::min(a.x, b.x), std::min(a.y, b.y));
			box.upperBound.Set(std::max(a.x, b.x), std::max(a.y, b.y));
			tree.CreateProxy(box, nullptr);
		}
		benchmark::DoNotOptimize(tree.GetHeight());
	}
}

// Query boxes of 2 x 2 units at random places: a few segments each.
std::vector<Rect2> cull_boxes(int p_count) {
	std::mt19937 rng(5);
	float side = std::sqrt((float)p_count) * 2;
	std::uniform_real_distribution<float> pos(0, side);
	std::vector<Rect2> boxes(256);
	for (Rect2 &r : boxes) {
		r = Rect2(pos(rng), pos(rng), 2, 2);
	}
	return boxes;
}

void BM_ConcaveCull(benchmark::State &state) {
	int count = (int)state.range(0);
	ConcavePolygonShape2DSW shape;
	shape.set_data(concave_outline(count));
	std::vector<Rect2> boxes = cull_boxes(count);
	size_t found = 0, i = 0;
	AllocCounter allocs(state);
	for (auto _ : state) {
		shape.cull(boxes[i++ & 255], [](void *p_ud, Shape2DSW *) { (*static_cast<size_t *>(p_ud))++; }, &found);
	}
	state.counters["parts_per_query"] = state.iterations() ? double(found) / double(state.iterations()) : 0.0;
}

struct B2QueryCounter {
	size_t found = 0;
	bool QueryCallback(int32) {
		found++;
		return true;
	}
};

void BM_Box2DTreeQuery(benchmark::State &state) {
	int count = (int)state.range(0);
	DVector<Vector2> pts = concave_outline(count);
	b2DynamicTree tree;
	for (int i = 0; i < count; i++) {
		Vector2 a = pts.get(i * 2), b = pts.get(i * 2 + 1);
		b2AABB box;
		box.lowerBound.Set(std::min(a.x, b.x), std::min(a.y, b.y));
		box.upperBound.Set(std::max(a.x, b.x), std::max(a.y, b.y));
		tree.CreateProxy(box, nullptr);
	}
	std::vector<Rect2> boxes = cull_boxes(count);
	B2QueryCounter counter;
	size_t i = 0;
	AllocCounter allocs(state);
	for (auto _ : state) {
		const Rect2 &r = boxes[i++ & 255];
		b2AABB q;
		q.lowerBound.Set(r.pos.x, r.pos.y);
		q.upperBound.Set(r.pos.x + r.size.x, r.pos.y + r.size.y);
		tree.Query(&counter, q);
	}
	state.counters["parts_per_query"] = state.iterations() ? double(counter.found) / double(state.iterations()) : 0.0;
}

int register_all() {
	const PS::ShapeType convex[] = { PS::SHAPE_SEGMENT, PS::SHAPE_CIRCLE, PS::SHAPE_RECTANGLE, PS::SHAPE_CAPSULE, PS::SHAPE_CONVEX_POLYGON };
	for (int i = 0; i < 5; i++) {
		for (int j = i; j < 5; j++) {
			PS::ShapeType ta = convex[i], tb = convex[j];
			if (ta == PS::SHAPE_SEGMENT && tb == PS::SHAPE_SEGMENT) {
				continue; // two flat shapes overlap only by crossing: below
			}
			for (int s = 0; s < 4; s++) {
				PairBench c = { ta, tb, 8, State(s), Vector2(), 0 };
				std::string name = std::string(type_name(ta)) + "_" + type_name(tb) + "/" + state_names[s];
				benchmark::RegisterBenchmark(("BM_Solve/" + name).c_str(), BM_Solve, c);
				ShapePair a = make(ta), b = make(tb);
				bool comparable = a.theirs && b.theirs && (s != STATE_OVERLAP || box2d_collide(ta, tb));
				if (comparable && s != STATE_EARLY_EXIT) {
					benchmark::RegisterBenchmark(("BM_Box2D/" + name).c_str(), BM_Box2D, c);
				}
			}
		}
	}
	// Polygon sizes, and the margin and cast variants of the polygon pair.
	for (int sides : { 4, 8, 16, 32, 64 }) {
		for (int s = 0; s < 3; s++) {
			PairBench c = { PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, sides, State(s), Vector2(), 0 };
			std::string name = "polygon" + std::to_string(sides) + "_polygon" + std::to_string(sides) + "/" + state_names[s];
			benchmark::RegisterBenchmark(("BM_Solve/" + name).c_str(), BM_Solve, c);
			if (sides <= b2_maxPolygonVertices) {
				benchmark::RegisterBenchmark(("BM_Box2D/" + name).c_str(), BM_Box2D, c);
			}
		}
		PairBench margin = { PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, sides, STATE_OVERLAP, Vector2(), 0.1f };
		benchmark::RegisterBenchmark(("BM_Solve/polygon" + std::to_string(sides) + "_margin/overlap").c_str(), BM_Solve, margin);
		PairBench cast = { PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, sides, STATE_OVERLAP, Vector2(0.5f, 0.2f), 0.1f };
		benchmark::RegisterBenchmark(("BM_Solve/polygon" + std::to_string(sides) + "_castA_margin/overlap").c_str(), BM_Solve, cast);
	}
	{
		PairBench c = { PS::SHAPE_CONVEX_POLYGON, PS::SHAPE_CONVEX_POLYGON, 256, STATE_OVERLAP, Vector2(), 0.1f };
		benchmark::RegisterBenchmark("BM_Solve/polygon256_margin/overlap", BM_Solve, c);
	}
	// A polygon of 30,000 points (a downloaded scene's worst case): each
	// query tries O(n) axes, each range a search of the hull.
	for (PS::ShapeType other : { PS::SHAPE_CIRCLE, PS::SHAPE_RECTANGLE, PS::SHAPE_CONVEX_POLYGON }) {
		PairBench c = { other, PS::SHAPE_CONVEX_POLYGON, 30000, STATE_OVERLAP, Vector2(), 0 };
		benchmark::RegisterBenchmark((std::string("BM_Solve/") + type_name(other) + "_polygon30000/overlap").c_str(), BM_Solve, c)->Unit(benchmark::kMicrosecond);
	}
	for (PS::ShapeType route : { PS::SHAPE_LINE, PS::SHAPE_RAY, PS::SHAPE_CONCAVE_POLYGON }) {
		for (bool overlap : { true, false }) {
			benchmark::RegisterBenchmark((std::string("BM_Solve/") + type_name(route) + "_rectangle/" + (overlap ? "overlap" : "apart")).c_str(), BM_SolveRoute, route, overlap);
		}
	}
	benchmark::RegisterBenchmark("BM_ConcaveSetData", BM_ConcaveSetData)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_Box2DTreeBuild", BM_Box2DTreeBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("BM_ConcaveCull", BM_ConcaveCull)->Arg(1000)->Arg(10000)->Arg(100000);
	benchmark::RegisterBenchmark("BM_Box2DTreeQuery", BM_Box2DTreeQuery)->Arg(1000)->Arg(10000)->Arg(100000);
	return 0;
}

const int registered = register_all();

} // namespace
