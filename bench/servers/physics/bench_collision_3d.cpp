// The 3D narrow phase: ns per CollisionSolverSW::solve_static for the 14
// convex pair kinds, each in four states:
//   cached   apart, with the separating axis of the previous query cached:
//            one axis tested
//   apart    apart by 0.05 along a diagonal, found only on a late axis
//   overlap  overlapping by 0.1, verdict only (null callback)
//   contact  the same, contacts reported to a callback
// plus hull sizes 8 to 512 for the hull and box-hull pairs, GJK distance and
// EPA penetration with their iteration histograms, concave culls and
// contacts over 2 to 2,000 triangles, and the triangle tree's build over
// 10^3 to 10^6 triangles, and dense hulls of 3,000 to 30,000 points (built,
// and two in contact; see BM_Col3D_HullSetPoints).
//
// References (Bullet 3.24, in this binary only): btGjkPairDetector with
// btVoronoiSimplexSolver and btGjkEpaPenetrationDepthSolver for every pair
// (its cached state reuses the detector's cached separating axis, its maximum
// distance is the margins plus Bullet's contact breaking threshold of 0.02,
// as its convex-convex algorithm sets it); btBoxBoxDetector for two boxes;
// btPolyhedralContactClipping (findSeparatingAxis, clipHullAgainstHull) for
// hulls and boxes against hulls; btGjkEpaSolver2 for GJK and EPA;
// btBvhTriangleMeshShape for the triangle tree's build, its
// processAllTriangles for culls, with a btGjkPairDetector per triangle for
// concave contacts. Every placement is checked once to give Bullet's verdict.
//
// Every benchmark reports allocs_per_query: heap allocations counted by the
// 2D narrow-phase benchmark's malloc wrapper (same executable) during the
// timed loop, divided by the iterations.

#include <benchmark/benchmark.h>

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "tests/servers/physics/bullet_twins.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btConvexHullComputer.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

size_t bench_physics2d_alloc_count();

namespace {

struct AllocCounter3D {
	benchmark::State &state;
	size_t start;
	explicit AllocCounter3D(benchmark::State &p_state)
	    : state(p_state), start(bench_physics2d_alloc_count()) {}
	~AllocCounter3D() {
		state.counters["allocs_per_query"] = state.iterations() ? double(bench_physics2d_alloc_count() - start) / double(state.iterations()) : 0.0;
	}
};

void count_contact_3d(const Vector3 &, const Vector3 &, void *p_ud) {
	(*static_cast<int *>(p_ud))++;
}

struct BulletCounter : public btDiscreteCollisionDetectorInterface::Result {
	int contacts = 0;
	btScalar deepest = 0;
	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar p_depth) override {
		contacts++;
		deepest = p_depth < deepest ? p_depth : deepest;
	}
};

// Twins of fixed sizes, about one unit across.
ShapeTwin fixed_twin(TwinKind p_kind, int p_hull_points = 32) {
	ShapeTwin t;
	t.kind = p_kind;
	switch (p_kind) {
		case TWIN_SPHERE:
			t.ours = make_configured<SphereShapeSW>(1.0f);
			t.theirs = std::make_unique<btSphereShape>(1.0f);
			break;
		case TWIN_BOX: {
			t.ours = make_configured<BoxShapeSW>(Vector3(1, 0.8f, 0.6f));
			auto box = std::make_unique<btBoxShape>(btVector3(1, 0.8f, 0.6f));
			box->setMargin(0);
			box->initializePolyhedralFeatures();
			t.theirs = std::move(box);
		} break;
		case TWIN_CAPSULE:
			t.ours = make_configured<CapsuleShapeSW>(capsule_data(0.5f, 1.5f));
			t.theirs = std::make_unique<btCapsuleShapeZ>(0.5f, 1.5f);
			break;
		case TWIN_HULL: {
			std::mt19937 rng(p_hull_points);
			DVector<Vector3> pts = hull_cloud(p_hull_points, Vector3(1, 0.9f, 0.8f), rng);
			t.ours = make_configured<ConvexPolygonShapeSW>(pts);
			auto hull = std::make_unique<btConvexHullShape>();
			for (int i = 0; i < pts.size(); i++) {
				hull->addPoint(to_bt(pts[i]), false);
			}
			hull->recalcLocalAabb();
			hull->setMargin(0);
			hull->initializePolyhedralFeatures();
			t.theirs = std::move(hull);
		} break;
		default: {
			auto face = std::make_unique<FaceShapeSW>();
			face->vertex[0] = Vector3(-1.2f, 0, -1);
			face->vertex[1] = Vector3(1.3f, 0.1f, -0.8f);
			face->vertex[2] = Vector3(0.1f, -0.1f, 1.4f);
			face->normal = (face->vertex[0] - face->vertex[2]).cross(face->vertex[0] - face->vertex[1]).normalized();
			auto tri = std::make_unique<btTriangleShape>(to_bt(face->vertex[0]), to_bt(face->vertex[1]), to_bt(face->vertex[2]));
			tri->setMargin(0);
			t.ours = std::move(face);
			t.theirs = std::move(tri);
		} break;
	}
	return t;
}

enum PairState {
	STATE_CACHED,
	STATE_APART,
	STATE_OVERLAP,
	STATE_CONTACT,
	STATE_MAX,
};
const char *state_names[STATE_MAX] = { "cached", "apart", "overlap", "contact" };

// A pair and its placement: A at the origin, B turned and moved along a
// diagonal until the pair is apart by 0.05 or overlaps by 0.1.
struct Placed {
	ShapeTwin a, b;
	Transform ta, tb;
	Vector3 separating; // from B towards A, for the cached state
	bool ok = false;
};

Placed place(TwinKind p_a, TwinKind p_b, PairState p_state, int p_hull_points) {
	Placed p;
	p.a = fixed_twin(p_a, p_hull_points);
	p.b = fixed_twin(p_b, p_hull_points);
	Matrix3 turn(Vector3(1, 2, 3).normalized(), 0.7f);
	Vector3 dir = Vector3(1, 0.45f, 0.3f).normalized();
	auto overlapping = [&](real_t p_t) {
		return CollisionSolverSW::solve_static(p.a.ours.get(), Transform(), p.b.ours.get(), Transform(turn, dir * p_t), nullptr, nullptr);
	};
	real_t lo = 0, hi = 10;
	for (int i = 0; i < 40; i++) {
		real_t mid = (lo + hi) * 0.5f;
		(overlapping(mid) ? lo : hi) = mid;
	}
	bool apart = p_state == STATE_CACHED || p_state == STATE_APART;
	p.tb = Transform(turn, dir * (apart ? hi + 0.05f : lo - 0.1f));
	Vector3 pa, pb;
	if (apart && CollisionSolverSW::solve_distance(p.a.ours.get(), p.ta, p.b.ours.get(), p.tb, pa, pb)) {
		p.separating = (pa - pb).normalized();
	}
	real_t sd;
	Vector3 n;
	bool verdict = CollisionSolverSW::solve_static(p.a.ours.get(), p.ta, p.b.ours.get(), p.tb, nullptr, nullptr);
	p.ok = bullet_signed_distance(p.a, p.ta, p.b, p.tb, sd, n) && verdict == !apart && (sd < 0) == verdict;
	return p;
}

struct PairCase {
	TwinKind a, b;
	PairState state;
	int hull_points;
};

// The placement of a case; false (the benchmark skipped) when it does not
// give Bullet's verdict for its state.
bool place_or_skip(benchmark::State &state, const PairCase &p_case, Placed &r_placed) {
	r_placed = place(p_case.a, p_case.b, p_case.state, p_case.hull_points);
	if (!r_placed.ok) {
		state.SkipWithError("the placement does not give Bullet's verdict for the state");
	}
	return r_placed.ok;
}

void BM_Col3D(benchmark::State &state, PairCase p_case) {
	Placed p;
	if (!place_or_skip(state, p_case, p)) {
		return;
	}
	const ShapeSW *a = p.a.ours.get();
	const ShapeSW *b = p.b.ours.get();
	bool callback = p_case.state == STATE_CONTACT;
	int contacts = 0;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		Vector3 axis = p.separating; // zero unless cached
		bool r = CollisionSolverSW::solve_static(a, p.ta, b, p.tb, callback ? count_contact_3d : nullptr, &contacts, &axis);
		benchmark::DoNotOptimize(r);
		benchmark::DoNotOptimize(axis);
	}
	state.counters["contacts"] = state.iterations() ? double(contacts) / double(state.iterations()) : 0.0;
}

enum BulletReference {
	BULLET_GJK_PAIR,   // btGjkPairDetector, every pair
	BULLET_BOX_BOX,    // btBoxBoxDetector, two boxes
	BULLET_POLYHEDRAL, // btPolyhedralContactClipping, boxes and hulls against hulls
};

void BM_Bullet(benchmark::State &state, PairCase p_case, BulletReference p_reference) {
	Placed p;
	if (!place_or_skip(state, p_case, p)) {
		return;
	}
	btTransform ta = to_bt(p.ta), tb = to_bt(p.tb);
	btDiscreteCollisionDetectorInterface::ClosestPointInput input;
	input.m_transformA = ta;
	input.m_transformB = tb;
	btScalar reach = p.a.theirs->getMargin() + p.b.theirs->getMargin() + 0.02f;
	input.m_maximumDistanceSquared = reach * reach;
	btVector3 cached = p_case.state == STATE_CACHED ? to_bt(p.separating) : btVector3(0, 1, 0);
	btVoronoiSimplexSolver simplex;
	btGjkEpaPenetrationDepthSolver epa;
	btGjkPairDetector gjk(p.a.theirs.get(), p.b.theirs.get(), &simplex, &epa);
	std::unique_ptr<btBoxBoxDetector> box_box;
	if (p_reference == BULLET_BOX_BOX) {
		box_box = std::make_unique<btBoxBoxDetector>(static_cast<const btBoxShape *>(p.a.theirs.get()), static_cast<const btBoxShape *>(p.b.theirs.get()));
	}
	const btConvexPolyhedron *ha = nullptr, *hb = nullptr;
	if (p_reference == BULLET_POLYHEDRAL) {
		ha = static_cast<const btPolyhedralConvexShape *>(p.a.theirs.get())->getConvexPolyhedron();
		hb = static_cast<const btPolyhedralConvexShape *>(p.b.theirs.get())->getConvexPolyhedron();
	}
	btVertexArray v1, v2;
	BulletCounter result;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		switch (p_reference) {
			case BULLET_GJK_PAIR:
				gjk.setCachedSeparatingAxis(cached);
				gjk.getClosestPoints(input, result, nullptr);
				break;
			case BULLET_BOX_BOX:
				box_box->getClosestPoints(input, result, nullptr);
				break;
			case BULLET_POLYHEDRAL: {
				btVector3 sep;
				if (btPolyhedralContactClipping::findSeparatingAxis(*ha, *hb, ta, tb, sep, result) && p_case.state == STATE_CONTACT) {
					v1.resize(0);
					btPolyhedralContactClipping::clipHullAgainstHull(sep, *ha, *hb, ta, tb, -1e30f, 0.02f, v1, v2, result);
				}
			} break;
		}
		benchmark::ClobberMemory();
	}
	state.counters["contacts"] = state.iterations() ? double(result.contacts) / double(state.iterations()) : 0.0;
}

/* GJK and EPA */

// 64 poses of a box against a 32-point hull, apart (GJK) or overlapping
// (EPA), cycled through by the timed loops.
struct PoseSet {
	ShapeTwin a, b;
	std::vector<Transform> tb;
};

PoseSet gjk_poses(bool p_overlapping) {
	PoseSet s;
	s.a = fixed_twin(TWIN_BOX);
	s.b = fixed_twin(TWIN_HULL);
	std::mt19937 rng(p_overlapping ? 11 : 12);
	while (s.tb.size() < 64) {
		Transform t = random_pose(rng, 2.5f);
		real_t sd;
		Vector3 n;
		if (bullet_signed_distance(s.a, Transform(), s.b, t, sd, n) && (p_overlapping ? sd < -0.01f : sd > 0.01f)) {
			s.tb.push_back(t);
		}
	}
	return s;
}

void iteration_histogram(benchmark::State &state, const char *p_prefix, const std::vector<unsigned> &p_counts) {
	unsigned buckets[5] = { 0, 0, 0, 0, 0 }; // <= 2, <= 4, <= 8, <= 16, more
	double sum = 0;
	unsigned most = 0;
	for (unsigned c : p_counts) {
		sum += c;
		most = c > most ? c : most;
		buckets[c <= 2 ? 0 : c <= 4 ? 1
		                 : c <= 8   ? 2
		                 : c <= 16  ? 3
		                            : 4]++;
	}
	std::string p(p_prefix);
	state.counters[p + "_mean"] = p_counts.empty() ? 0 : sum / p_counts.size();
	state.counters[p + "_max"] = most;
	const char *names[5] = { "_le2", "_le4", "_le8", "_le16", "_gt16" };
	for (int i = 0; i < 5; i++) {
		state.counters[p + names[i]] = buckets[i];
	}
}

// GJK's distance of the apart poses, or EPA's penetration of the
// overlapping ones, with the iteration counts of each pose.
void BM_Col3D_GjkEpa(benchmark::State &state, bool p_overlapping) {
	PoseSet s = gjk_poses(p_overlapping);
	std::vector<unsigned> gjk_iterations, epa_iterations;
	for (const Transform &t : s.tb) {
		GjkEpa2::MinkowskiDiff d;
		d.shapes[0] = s.a.ours.get();
		d.shapes[1] = s.b.ours.get();
		d.transform_B = t;
		GjkEpa2::GJK gjk;
		Vector3 guess = p_overlapping ? -t.origin : t.origin;
		if (gjk.Evaluate(d, guess) == GjkEpa2::GJK::GJK_INSIDE && p_overlapping) {
			GjkEpa2::EPA epa;
			epa.Evaluate(gjk, guess);
			epa_iterations.push_back(epa.iterations);
		}
		gjk_iterations.push_back(gjk.iterations);
	}
	size_t i = 0;
	int contacts = 0;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		const Transform &t = s.tb[i++ & 63];
		Vector3 pa, pb;
		bool r = p_overlapping ? gjk_epa_calculate_penetration(s.a.ours.get(), Transform(), s.b.ours.get(), t, count_contact_3d, &contacts, false)
		                       : gjk_epa_calculate_distance(s.a.ours.get(), Transform(), s.b.ours.get(), t, pa, pb);
		benchmark::DoNotOptimize(r);
	}
	iteration_histogram(state, "gjk_iter", gjk_iterations);
	if (p_overlapping) {
		iteration_histogram(state, "epa_iter", epa_iterations);
	}
}

void BM_BulletGjkEpa(benchmark::State &state, bool p_overlapping) {
	PoseSet s = gjk_poses(p_overlapping);
	std::vector<btTransform> tb;
	for (const Transform &t : s.tb) {
		tb.push_back(to_bt(t));
	}
	btTransform ta = to_bt(Transform());
	size_t i = 0;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		const btTransform &t = tb[i++ & 63];
		btGjkEpaSolver2::sResults r;
		bool hit = p_overlapping ? btGjkEpaSolver2::Penetration(s.a.theirs.get(), ta, s.b.theirs.get(), t, t.getOrigin(), r)
		                         : btGjkEpaSolver2::Distance(s.a.theirs.get(), ta, s.b.theirs.get(), t, t.getOrigin(), r);
		benchmark::DoNotOptimize(hit);
	}
}

/* Concave shapes */

// A square grid of 2 * p_cells^2 triangles over [0, p_cells] in X and Z,
// gently waved so that the triangles are not all in one plane.
DVector<Vector3> grid_triangles(int p_cells) {
	DVector<Vector3> tris;
	tris.resize(p_cells * p_cells * 6);
	DVector<Vector3>::Write w = tris.write();
	auto height = [](int x, int z) { return 0.05f * std::sin(x * 0.7f) * std::cos(z * 0.9f); };
	int k = 0;
	for (int z = 0; z < p_cells; z++) {
		for (int x = 0; x < p_cells; x++) {
			Vector3 p00(x, height(x, z), z), p10(x + 1, height(x + 1, z), z);
			Vector3 p01(x, height(x, z + 1), z + 1), p11(x + 1, height(x + 1, z + 1), z + 1);
			w[k++] = p00;
			w[k++] = p10;
			w[k++] = p01;
			w[k++] = p10;
			w[k++] = p11;
			w[k++] = p01;
		}
	}
	return tris;
}

struct BulletMesh {
	std::vector<int> indices;
	std::vector<btScalar> vertices;
	std::unique_ptr<btTriangleIndexVertexArray> array;
	std::unique_ptr<btBvhTriangleMeshShape> shape;

	explicit BulletMesh(const DVector<Vector3> &p_tris) {
		int n = p_tris.size();
		indices.resize(n);
		vertices.resize(n * 3);
		DVector<Vector3>::Read r = p_tris.read();
		for (int i = 0; i < n; i++) {
			indices[i] = i;
			vertices[i * 3 + 0] = r[i].x;
			vertices[i * 3 + 1] = r[i].y;
			vertices[i * 3 + 2] = r[i].z;
		}
		array = std::make_unique<btTriangleIndexVertexArray>(n / 3, indices.data(), 3 * sizeof(int), n, vertices.data(), 3 * sizeof(btScalar));
		shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
	}
};

// The box of a query covering about p_faces triangles of a 64 x 64 grid.
AABB cull_box(int p_faces) {
	real_t side = std::sqrt(p_faces * 0.5f);
	return AABB(Vector3(20.25f, -0.5f, 20.25f), Vector3(side, 1, side));
}

struct FaceCount {
	int faces = 0;
	static void ours(void *p_ud, ShapeSW *) { static_cast<FaceCount *>(p_ud)->faces++; }
};

struct BulletTriangleCount : public btTriangleCallback {
	int faces = 0;
	void processTriangle(btVector3 *, int, int) override { faces++; }
};

void BM_Col3D_ConcaveCull(benchmark::State &state) {
	ConcavePolygonShapeSW mesh;
	mesh.set_data(grid_triangles(64));
	AABB box = cull_box(state.range(0));
	FaceCount count;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		mesh.cull(box, FaceCount::ours, &count);
	}
	state.counters["faces"] = state.iterations() ? double(count.faces) / double(state.iterations()) : 0.0;
}

void BM_BulletConcaveCull(benchmark::State &state) {
	BulletMesh mesh(grid_triangles(64));
	AABB box = cull_box(state.range(0));
	btVector3 lo = to_bt(box.pos), hi = to_bt(box.pos + box.size);
	BulletTriangleCount count;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		mesh.shape->processAllTriangles(&count, lo, hi);
	}
	state.counters["faces"] = state.iterations() ? double(count.faces) / double(state.iterations()) : 0.0;
}

// A box resting on the grid, sized so that its cull box takes about the
// given number of triangles: contacts from every triangle.
Transform resting_box(int p_faces, Vector3 &r_half) {
	real_t side = std::sqrt(p_faces * 0.5f);
	r_half = Vector3(side * 0.5f, 0.2f, side * 0.5f);
	return Transform(Matrix3(), Vector3(20.25f + side * 0.5f, 0.17f, 20.25f + side * 0.5f));
}

void BM_Col3D_ConcaveContacts(benchmark::State &state) {
	ConcavePolygonShapeSW mesh;
	mesh.set_data(grid_triangles(64));
	Vector3 half;
	Transform t = resting_box(state.range(0), half);
	BoxShapeSW box;
	box.set_data(half);
	int contacts = 0;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		benchmark::DoNotOptimize(CollisionSolverSW::solve_static(&box, t, &mesh, Transform(), count_contact_3d, &contacts));
	}
	state.counters["contacts"] = state.iterations() ? double(contacts) / double(state.iterations()) : 0.0;
}

// What Bullet's convex-concave algorithm does per query: the triangles in
// the convex shape's box, each through a GJK pair detector.
struct BulletTriangleContacts : public btTriangleCallback {
	const btConvexShape *convex;
	btTransform convex_xform;
	btVoronoiSimplexSolver simplex;
	btGjkEpaPenetrationDepthSolver epa;
	BulletCounter result;
	void processTriangle(btVector3 *p_tri, int, int) override {
		btTriangleShape tri(p_tri[0], p_tri[1], p_tri[2]);
		tri.setMargin(0);
		btGjkPairDetector detector(convex, &tri, &simplex, &epa);
		btGjkPairDetector::ClosestPointInput input;
		input.m_transformA = convex_xform;
		input.m_transformB.setIdentity();
		input.m_maximumDistanceSquared = 0.02f * 0.02f;
		detector.getClosestPoints(input, result, nullptr);
	}
};

void BM_BulletConcaveContacts(benchmark::State &state) {
	BulletMesh mesh(grid_triangles(64));
	Vector3 half;
	Transform t = resting_box(state.range(0), half);
	btBoxShape box(to_bt(half));
	box.setMargin(0);
	BulletTriangleContacts cb;
	cb.convex = &box;
	cb.convex_xform = to_bt(t);
	btVector3 lo, hi;
	box.getAabb(cb.convex_xform, lo, hi);
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		mesh.shape->processAllTriangles(&cb, lo, hi);
	}
	state.counters["contacts"] = state.iterations() ? double(cb.result.contacts) / double(state.iterations()) : 0.0;
}

void BM_Col3D_BvhBuild(benchmark::State &state) {
	DVector<Vector3> tris = grid_triangles((int)std::sqrt(state.range(0) / 2.0));
	for (auto _ : state) {
		ConcavePolygonShapeSW mesh;
		mesh.set_data(tris);
		benchmark::DoNotOptimize(mesh.get_bvh().size());
	}
	state.counters["triangles"] = tris.size() / 3;
}

void BM_BulletBvhBuild(benchmark::State &state) {
	DVector<Vector3> tris = grid_triangles((int)std::sqrt(state.range(0) / 2.0));
	for (auto _ : state) {
		BulletMesh mesh(tris);
		benchmark::DoNotOptimize(mesh.shape.get());
	}
	state.counters["triangles"] = tris.size() / 3;
}

// Dense hulls: n points on a unit sphere (every point on the hull), 3,000
// to 30,000. BM_Col3D_HullSetPoints builds the shape (the hull and the
// tables its pair tests read), as ConvexPolygonShape.set_points makes the
// server do, for three clouds: random points on the sphere (/0), the rings
// of a round mesh (/1: rings of points in parallel planes, the poles
// repeated), random points snapped to a grid of 0.05 (/2: coplanar
// patches everywhere, about 5,000 distinct points), random points on an
// ellipsoid of half axes 1.6, 1.1 and 1 (/3: long, thin facets) and random
// points pushed out to a cube's surface and snapped to a grid of 0.1 (/4:
// six flat sides of coplanar rows, most points repeated), random points of the
// sphere moved in or out by up to 1% (/5: most points inside the hull, the rest
// on it unevenly) and random points on a capsule's surface of radius 0.5 and
// straight part 1 (/6: half on the straight part, whose facets are long and
// thin along it, half on the two caps); Bullet's twin computes
// the hull of the same points with btConvexHullComputer. BM_Col3D_DenseHullPair tests two such hulls
// overlapping by about 0.2 with contacts (of the clouds of
// dense_pair_cloud), the axis of the previous query and where its climbs
// ended kept as a body pair keeps them; Bullet's twin is its convex pair route
// (btGjkPairDetector with EPA) over btConvexHullShape of the same points.
// checked_contacts: our contacts of the first query (each pair must give
// at least one).
DVector<Vector3> dense_sphere(int p_count, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::normal_distribution<float> g;
	DVector<Vector3> pts;
	for (int i = 0; i < p_count; i++) {
		Vector3 p(g(rng), g(rng), g(rng));
		pts.push_back(p.normalized());
	}
	return pts;
}

// The clouds of BM_Col3D_HullSetPoints.
DVector<Vector3> dense_cloud_of_kind(int p_count, int p_kind) {
	if (p_kind == 1) {
		DVector<Vector3> pts;
		int rings = int(std::sqrt(p_count / 2.0));
		int segments = p_count / (rings + 1);
		for (int r = 0; r <= rings; r++) {
			for (int k = 0; k < segments; k++) {
				float th = Math_PI * r / rings, ph = 2 * Math_PI * k / segments;
				pts.push_back(Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)));
			}
		}
		return pts;
	}
	DVector<Vector3> pts = dense_sphere(p_count, 1);
	DVector<Vector3>::Write w = pts.write();
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
	for (int i = 0; i < pts.size(); i++) {
		if (p_kind == 5) {
			w[i] *= 1 + noise(rng);
		} else if (p_kind == 6) {
			// A unit sphere's random points have their y spread evenly over
			// [-1, 1], so they serve the straight part too; the straight part
			// and the caps have the same area.
			const Vector3 s = w[i];
			const float r = std::sqrt(s.x * s.x + s.z * s.z);
			w[i] = i % 2 && r > 0 ? Vector3(s.x * 0.5f / r, s.y * 0.5f, s.z * 0.5f / r) : s * 0.5f + Vector3(0, s.y > 0 ? 0.5f : -0.5f, 0);
		} else if (p_kind == 2) {
			w[i] = Vector3(std::round(w[i].x * 20) / 20, std::round(w[i].y * 20) / 20, std::round(w[i].z * 20) / 20);
		} else if (p_kind == 3) {
			w[i] *= Vector3(1.6f, 1.1f, 1.0f);
		} else if (p_kind == 4) {
			const Vector3 v = w[i] / MAX(std::fabs(w[i].x), MAX(std::fabs(w[i].y), std::fabs(w[i].z)));
			w[i] = Vector3(std::round(v.x * 10) / 10, std::round(v.y * 10) / 10, std::round(v.z * 10) / 10);
		}
	}
	return pts;
}

const Transform dense_ta(Matrix3(Vector3(0.3f, 1, 0.2f).normalized(), 0.7f), Vector3());
const Transform dense_tb(Matrix3(Vector3(1, 0.1f, 0.5f).normalized(), 1.3f), Vector3(0.1f, 1.8f, 0.05f));

// The process's minor page faults so far: a build that takes its blocks
// from fresh pages pays for each page in the kernel, which the time shows
// but not why, so the hull rows show the faults per build beside it. Both
// rows run under the heap policy the engine runs under once its physics
// server or renderer has started (Memory::keep_freed_heap): without it, how
// many pages a build faults depends on which blocks the C library happened
// to free before, for either builder.
double minor_faults() {
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_minflt);
}

void BM_Col3D_HullSetPoints(benchmark::State &state) {
	DVector<Vector3> pts = dense_cloud_of_kind(int(state.range(0)), int(state.range(1)));
	int faces = 0;
	Memory::keep_freed_heap();
	const double faults = minor_faults();
	for (auto _ : state) {
		ConvexPolygonShapeSW hull;
		hull.set_data(pts);
		faces = hull.get_mesh().faces.size();
	}
	state.counters["faults"] = benchmark::Counter(minor_faults() - faults, benchmark::Counter::kAvgIterations);
	state.counters["faces"] = faces;
}

void BM_BulletHullSetPoints(benchmark::State &state) {
	DVector<Vector3> pts = dense_cloud_of_kind(int(state.range(0)), int(state.range(1)));
	std::vector<btScalar> coords;
	for (int i = 0; i < pts.size(); i++) {
		coords.push_back(pts[i].x);
		coords.push_back(pts[i].y);
		coords.push_back(pts[i].z);
	}
	int faces = 0;
	Memory::keep_freed_heap();
	const double faults = minor_faults();
	for (auto _ : state) {
		btConvexHullComputer hull;
		hull.compute(coords.data(), sizeof(btScalar) * 3, pts.size(), 0, 0);
		faces = hull.faces.size();
	}
	state.counters["faults"] = benchmark::Counter(minor_faults() - faults, benchmark::Counter::kAvgIterations);
	state.counters["faces"] = faces;
}

// The clouds of BM_Col3D_DenseHullPair: /0 random points on the sphere,
// /1 rings of a round mesh, /2 random points snapped to a grid of 0.05, /3
// random points on an ellipsoid of half axes 1.6, 1.1 and 1 (long facets
// across the contact, placed as the others). /4 and /5 are the sphere's
// points placed by a basis that scales them to /3's ellipsoid, and that
// also skews them; Bullet's hulls hold the points so placed, placed rigidly.
DVector<Vector3> dense_pair_cloud(int p_count, int p_kind, uint32_t p_seed) {
	if (p_kind >= 4) {
		p_kind = 0;
	}
	if (p_kind == 1) {
		return dense_cloud_of_kind(p_count, 1);
	}
	DVector<Vector3> pts = dense_sphere(p_count, p_seed);
	DVector<Vector3>::Write w = pts.write();
	for (int i = 0; i < pts.size(); i++) {
		if (p_kind == 2) {
			w[i] = Vector3(std::round(w[i].x * 20) / 20, std::round(w[i].y * 20) / 20, std::round(w[i].z * 20) / 20);
		} else if (p_kind == 3) {
			w[i] *= Vector3(1.6f, 1.1f, 1.0f);
		}
	}
	return pts;
}

// The part of a dense pair's placements that scales or skews (see
// dense_pair_cloud).
Matrix3 dense_pair_local(int p_kind) {
	switch (p_kind) {
		case 4:
			return Matrix3(1.6f, 0, 0, 0, 1.1f, 0, 0, 0, 1);
		case 5:
			return Matrix3(1.6f, 0.3f, 0, 0, 1.1f, 0, 0.2f, 0, 1);
		default:
			return Matrix3();
	}
}

void BM_Col3D_DenseHullPair(benchmark::State &state) {
	const int n = int(state.range(0));
	auto a = make_configured<ConvexPolygonShapeSW>(dense_pair_cloud(n, int(state.range(1)), 1));
	auto b = make_configured<ConvexPolygonShapeSW>(dense_pair_cloud(n, int(state.range(1)), 2));
	const Matrix3 local = dense_pair_local(int(state.range(1)));
	const Transform ta(dense_ta.basis * local, dense_ta.origin);
	const Transform tb(dense_tb.basis * local, dense_tb.origin);
	Vector3 axis;
	int walk_starts[4] = { -1, -1, -1, -1 };
	int first = 0;
	CollisionSolverSW::solve_static(a.get(), ta, b.get(), tb, count_contact_3d, &first, &axis, 0, 0, nullptr, walk_starts);
	if (first < 1) {
		state.SkipWithError("the pair gave no contact");
		return;
	}
	int contacts = 0;
	AllocCounter3D allocs(state);
	for (auto _ : state) {
		benchmark::DoNotOptimize(CollisionSolverSW::solve_static(a.get(), ta, b.get(), tb, count_contact_3d, &contacts, &axis, 0, 0, nullptr, walk_starts));
	}
	state.counters["checked_contacts"] = first;
}

void BM_BulletDenseHullPair(benchmark::State &state) {
	const int n = int(state.range(0));
	std::unique_ptr<btConvexHullShape> hulls[2];
	for (int k = 0; k < 2; k++) {
		DVector<Vector3> pts = dense_pair_cloud(n, int(state.range(1)), k + 1);
		const Matrix3 local = dense_pair_local(int(state.range(1)));
		hulls[k] = std::make_unique<btConvexHullShape>();
		for (int i = 0; i < pts.size(); i++) {
			hulls[k]->addPoint(to_bt(local.xform(pts[i])), false);
		}
		hulls[k]->recalcLocalAabb();
		hulls[k]->setMargin(0);
	}
	btVoronoiSimplexSolver simplex;
	btGjkEpaPenetrationDepthSolver epa;
	btGjkPairDetector detector(hulls[0].get(), hulls[1].get(), &simplex, &epa);
	btDiscreteCollisionDetectorInterface::ClosestPointInput input;
	input.m_transformA = to_bt(dense_ta);
	input.m_transformB = to_bt(dense_tb);
	input.m_maximumDistanceSquared = 0.02f * 0.02f;
	BulletCounter first;
	detector.getClosestPoints(input, first, nullptr);
	if (first.contacts < 1) {
		state.SkipWithError("Bullet found no contact");
		return;
	}
	for (auto _ : state) {
		BulletCounter result;
		detector.getClosestPoints(input, result, nullptr);
		benchmark::DoNotOptimize(result.contacts);
	}
}

int register_all() {
	for (int a = 0; a < TWIN_KIND_MAX; a++) {
		for (int b = a; b < TWIN_KIND_MAX; b++) {
			if (a == TWIN_FACE && b == TWIN_FACE) {
				continue;
			}
			std::vector<int> sizes = { 32 };
			if (b == TWIN_HULL && (a == TWIN_HULL || a == TWIN_BOX)) {
				sizes = { 8, 32, 128, 512 };
			}
			for (int points : sizes) {
				for (int s = 0; s < STATE_MAX; s++) {
					PairCase c = { TwinKind(a), TwinKind(b), PairState(s), points };
					std::string pair = std::string(twin_kind_name(TwinKind(a))) + "_" + twin_kind_name(TwinKind(b));
					if (b == TWIN_HULL) {
						pair += std::to_string(points);
					}
					std::string name = pair + "/" + state_names[s];
					benchmark::RegisterBenchmark(("BM_Col3D/" + name).c_str(), BM_Col3D, c);
					benchmark::RegisterBenchmark(("BM_BulletGjkPair/" + name).c_str(), BM_Bullet, c, BULLET_GJK_PAIR);
					if (a == TWIN_BOX && b == TWIN_BOX && s >= STATE_OVERLAP) {
						benchmark::RegisterBenchmark(("BM_BulletBoxBox/" + name).c_str(), BM_Bullet, c, BULLET_BOX_BOX);
					}
					if ((a == TWIN_BOX || a == TWIN_HULL) && b == TWIN_HULL) {
						benchmark::RegisterBenchmark(("BM_BulletPolyhedral/" + name).c_str(), BM_Bullet, c, BULLET_POLYHEDRAL);
					}
				}
			}
		}
	}
	benchmark::RegisterBenchmark("BM_Col3D_GjkDistance", BM_Col3D_GjkEpa, false);
	benchmark::RegisterBenchmark("BM_BulletGjkDistance", BM_BulletGjkEpa, false);
	benchmark::RegisterBenchmark("BM_Col3D_EpaPenetration", BM_Col3D_GjkEpa, true);
	benchmark::RegisterBenchmark("BM_BulletEpaPenetration", BM_BulletGjkEpa, true);
	for (int faces : { 2, 20, 200, 2000 }) {
		benchmark::RegisterBenchmark("BM_Col3D_ConcaveCull", BM_Col3D_ConcaveCull)->Arg(faces);
		benchmark::RegisterBenchmark("BM_BulletConcaveCull", BM_BulletConcaveCull)->Arg(faces);
		benchmark::RegisterBenchmark("BM_Col3D_ConcaveContacts", BM_Col3D_ConcaveContacts)->Arg(faces);
		benchmark::RegisterBenchmark("BM_BulletConcaveContacts", BM_BulletConcaveContacts)->Arg(faces);
	}
	for (int n : { 3000, 10000, 20000, 30000 }) {
		for (int kind = 0; kind < 7; kind++) {
			benchmark::RegisterBenchmark("BM_Col3D_HullSetPoints", BM_Col3D_HullSetPoints)->Args({ n, kind })->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark("BM_BulletHullSetPoints", BM_BulletHullSetPoints)->Args({ n, kind })->Unit(benchmark::kMillisecond);
		}
		for (int kind = 0; kind < 6; kind++) {
			benchmark::RegisterBenchmark("BM_Col3D_DenseHullPair", BM_Col3D_DenseHullPair)->Args({ n, kind })->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark("BM_BulletDenseHullPair", BM_BulletDenseHullPair)->Args({ n, kind })->Unit(benchmark::kMillisecond);
		}
	}
	// The placements that scale or skew at a smaller size too.
	for (int kind = 4; kind < 6; kind++) {
		benchmark::RegisterBenchmark("BM_Col3D_DenseHullPair", BM_Col3D_DenseHullPair)->Args({ 1000, kind })->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark("BM_BulletDenseHullPair", BM_BulletDenseHullPair)->Args({ 1000, kind })->Unit(benchmark::kMillisecond);
	}
	for (int tris : { 1000, 10000, 100000, 1000000 }) {
		benchmark::RegisterBenchmark("BM_Col3D_BvhBuild", BM_Col3D_BvhBuild)->Arg(tris)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark("BM_BulletBvhBuild", BM_BulletBvhBuild)->Arg(tris)->Unit(benchmark::kMillisecond);
	}
	return 0;
}

const int registered = register_all();

} // namespace
