#include "core/math/quick_hull.h"

#include "core/math/math_funcs.h"
#include "tests/support/core_test_support.h"
#include "tests/support/hull_clouds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

Vector<Vector3> points_of(std::initializer_list<Vector3> p_list) {
	Vector<Vector3> v;
	for (const Vector3 &p : p_list) {
		v.push_back(p);
	}
	return v;
}

Vector<Vector3> box_corners(real_t p_half) {
	Vector<Vector3> v;
	for (int i = 0; i < 8; i++) {
		v.push_back(Vector3(i & 4 ? p_half : -p_half, i & 2 ? p_half : -p_half, i & 1 ? p_half : -p_half));
	}
	return v;
}

std::set<int> used_indices(const Geometry::MeshData &m) {
	std::set<int> used;
	for (int i = 0; i < m.faces.size(); i++) {
		for (int j = 0; j < m.faces[i].indices.size(); j++) {
			used.insert(m.faces[i].indices[j]);
		}
	}
	for (int i = 0; i < m.edges.size(); i++) {
		used.insert(m.edges[i].a);
		used.insert(m.edges[i].b);
	}
	return used;
}

// Faces run clockwise seen from outside and their normals point away from
// the hull; every point of the cloud lies under every face plane.
void expect_sound_hull(const Vector<Vector3> &p_points, const Geometry::MeshData &m, double p_tol) {
	Vector3 centroid;
	std::set<int> used = used_indices(m);
	for (int idx : used) {
		centroid += p_points[idx];
	}
	centroid /= (real_t)used.size();
	for (int i = 0; i < m.faces.size(); i++) {
		const Geometry::MeshData::Face &f = m.faces[i];
		ASSERT_GE(f.indices.size(), 3);
		EXPECT_LT(f.plane.distance_to(centroid), 0) << "face " << i;
		Plane cw(p_points[f.indices[0]], p_points[f.indices[1]], p_points[f.indices[2]]);
		EXPECT_GT(cw.normal.dot(f.plane.normal), 0.99) << "face " << i;
		for (int j = 0; j < p_points.size(); j++) {
			EXPECT_LE(f.plane.distance_to(p_points[j]), p_tol) << "face " << i << " point " << j;
		}
	}
}

// A cloud with runs of equal and nearly equal points, found by fuzzing, in
// units of 0.01.
const int16_t FUZZ_DEGENERATE_RAW[][3] = {
	{ 18944, 19018, 19018 }, { 0, 27521, 45 }, { 24784, 0, 0 }, { 0, 0, 0 }, { 400, 400, 19018 },
	{ 19018, 19018, 19018 }, { -13750, 13107, 13107 }, { 13107, 13107, 13107 }, { 13107, 13107, 13107 },
	{ 13107, 307, 13206 }, { 13107, 13107, 13107 }, { 13107, 13107, 13107 }, { 13107, 13107, 13107 },
	{ 13107, 13107, 15155 }, { 19018, 19018, 19018 }, { 19021, 19018, 19018 }, { 0, 1, 0 }, { 400, 0, 0 },
	{ 12032, 256, 0 }, { 0, 0, 265 }, { 200, 0, 18991 }, { 19018, 19018, 19019 }, { 19018, 19018, 19018 },
	{ 19018, 19018, 3341 }, { 3341, 3341, 3341 }, { 3341, 3341, 3341 }, { 3341, 3341, 3341 },
	{ 3341, 3341, 19018 }, { 19018, 15306, 19018 }, { 19018, 19018, 19021 }, { 19018, 19018, 0 },
	{ 256, 144, 0 }, { 1, 0, 12032 }, { 256, 0, 0 }, { 0, 265, 200 },
};

// Whether a face's loop is a convex polygon: seen along the loop's own
// turning direction (the sum of its corners' cross products), every corner
// lies on the inner side of every edge, or within p_tol of its line.
bool loop_is_convex(const Vector<Vector3> &p_points, const Vector<int> &p_loop, real_t p_tol) {
	const int n = p_loop.size();
	Vector3 turning;
	for (int i = 0; i < n; i++) {
		turning += p_points[p_loop[i]].cross(p_points[p_loop[(i + 1) % n]]);
	}
	for (int i = 0; i < n; i++) {
		const Vector3 &a = p_points[p_loop[i]];
		const Vector3 &b = p_points[p_loop[(i + 1) % n]];
		Vector3 inward = turning.cross(b - a).normalized();
		for (int j = 0; j < n; j++) {
			if (inward.dot(p_points[p_loop[j]] - a) < -p_tol) {
				return false;
			}
		}
	}
	return true;
}

// A fuzzed cloud of 28 points in units of 0.01: five copies of one point,
// runs of points 0.01 to 0.03 apart at the box's far corner, the rest spread
// over a box of 500. The walk over the hull gives up after ten steps and the
// faces tested one by one from then on leave an edge with four faces.
const int16_t FUZZ_NEAR_DUPLICATES_RAW[][3] = {
	{ 13107, 13107, 13107 }, { 13107, 13107, 13107 }, { 13107, -14285, 13206 }, { 13107, 13107, 13107 }, { 13107, 13107, 13107 },
	{ 13107, 13107, 13107 }, { 15105, -32461, 511 }, { 19018, 19018, 19018 }, { 19021, 19018, 19018 }, { 0, 1, 0 },
	{ 400, 0, 0 }, { 12032, 256, 0 }, { 0, 512, 265 }, { 200, 0, 18991 }, { 19018, 19018, 19019 },
	{ 19018, 19018, 19018 }, { 19018, 330, 288 }, { 14624, 49, 14648 }, { 3328, 3341, 3341 }, { 3341, 3341, -18419 },
	{ 3341, 3341, 19018 }, { 19018, 15306, 27170 }, { 19018, 19018, 19021 }, { 19018, 19018, 0 }, { 256, 144, 0 },
	{ 1, -32768, 12032 }, { 256, 0, 0 }, { 0, 265, 200 },
};

Vector<Vector3> fuzz_degenerate_cloud() {
	Vector<Vector3> p;
	for (const auto &r : FUZZ_DEGENERATE_RAW) {
		p.push_back(Vector3(r[0] * 0.01f, r[1] * 0.01f, r[2] * 0.01f));
	}
	return p;
}

Vector<Vector3> fuzz_near_duplicates_cloud() {
	Vector<Vector3> p;
	for (const auto &r : FUZZ_NEAR_DUPLICATES_RAW) {
		p.push_back(Vector3(r[0] * 0.01f, r[1] * 0.01f, r[2] * 0.01f));
	}
	return p;
}

// Reproducible clouds built from Math::rand_from_seed and square roots only,
// so every platform computes the same floats.
real_t unit_rand(uint32_t *r_seed) {
	return (real_t)(Math::rand_from_seed(r_seed) % 20001) / 10000 - 1;
}

Vector<Vector3> random_cloud(int p_count, uint32_t p_seed, bool p_on_sphere) {
	Vector<Vector3> p;
	while (p.size() < p_count) {
		// Drawn one statement at a time: the order in which a call's arguments
		// are evaluated differs between compilers. z comes first, as the
		// recorded hulls were made.
		const real_t z = unit_rand(&p_seed);
		const real_t y = unit_rand(&p_seed);
		const real_t x = unit_rand(&p_seed);
		Vector3 v(x, y, z);
		real_t l = v.length();
		if (l > 1 || l < 0.1) {
			continue;
		}
		p.push_back(p_on_sphere ? v / l * 10 : v * 10);
	}
	return p;
}

// A sphere's points snapped to a grid: near-coplanar patches and collinear
// runs on a hull big enough to be walked.
Vector<Vector3> snapped_sphere(int p_count, uint32_t p_seed, real_t p_grid) {
	Vector<Vector3> p = random_cloud(p_count, p_seed, true);
	for (int i = 0; i < p.size(); i++) {
		const Vector3 &v = p[i];
		p.set(i, Vector3(Math::round(v.x / p_grid) * p_grid, Math::round(v.y / p_grid) * p_grid, Math::round(v.z / p_grid) * p_grid));
	}
	return p;
}

Vector<Vector3> lattice(int p_side, bool p_flat) {
	Vector<Vector3> p;
	for (int x = 0; x < p_side; x++) {
		for (int y = 0; y < (p_flat ? 1 : p_side); y++) {
			for (int z = 0; z < p_side; z++) {
				p.push_back(Vector3(x, y, z));
			}
		}
	}
	return p;
}

// The twelve integer points on the circle of radius 5, as two rings (a
// prism) and an apex: coplanar rings and a cone.
Vector<Vector3> prism_with_apex() {
	static const int ring[12][2] = { { 5, 0 }, { 4, 3 }, { 3, 4 }, { 0, 5 }, { -3, 4 }, { -4, 3 }, { -5, 0 }, { -4, -3 }, { -3, -4 }, { 0, -5 }, { 3, -4 }, { 4, -3 } };
	Vector<Vector3> p;
	for (int z = 0; z < 2; z++) {
		for (const auto &r : ring) {
			p.push_back(Vector3(r[0], r[1], z * 4));
		}
	}
	p.push_back(Vector3(0, 0, 9));
	return p;
}

// Each corner of a box repeated with offsets around the snapping step.
Vector<Vector3> near_duplicates() {
	Vector<Vector3> p;
	static const real_t offsets[] = { 0, 0.00004f, -0.00004f, 0.00006f, 0.0002f };
	for (real_t o : offsets) {
		Vector<Vector3> c = box_corners(2);
		for (int i = 0; i < c.size(); i++) {
			p.push_back(c[i] + Vector3(o, -o, o * 0.5f));
		}
	}
	return p;
}

// The fuzz harness's generator of points in a box of 20 x 20 x 10.
Vector3 fuzz_box_point(uint32_t &r_seed) {
	r_seed = r_seed * 1664525u + 1013904223u;
	const real_t x = (r_seed >> 8) / 16777216.0f;
	r_seed = r_seed * 1664525u + 1013904223u;
	const real_t y = (r_seed >> 8) / 16777216.0f;
	r_seed = r_seed * 1664525u + 1013904223u;
	return Vector3(x * 20 - 10, y * 20 - 10, (r_seed >> 8) / 1677721.6f - 5);
}

// A fuzzed convex shape's cloud: the points of the input (the origin
// repeated, one point far out along -x, three on the axes), then the fuzz
// harness's generator filling a box of 20 x 20 x 10 up to p_count points.
Vector<Vector3> fuzz_box_cloud(int p_count) {
	static const real_t head[][3] = {
		{ 0, 0, 0 }, { 1, 0.1875f, -0.5f }, { -128, 0, 15.9375f }, { 0, 15.9375f, 0 }, { 0, 0, 15.9375f }, { 0, 0.1875f, 0.625f },
	};
	static const int order[22] = { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 3, 4, 5 };
	Vector<Vector3> p;
	for (int i = 0; i < 22 && i < p_count; i++) {
		const real_t *h = head[order[i]];
		p.push_back(Vector3(h[0], h[1], h[2]));
	}
	uint32_t seed = 99;
	while (p.size() < p_count) {
		p.push_back(fuzz_box_point(seed));
	}
	return p;
}

// A fuzzed convex shape's cloud: the ten points of the input (the origin
// three times, two more points on the x axis, four far out), then either the
// fuzz harness's generator from the input's seed filling the same box up to
// 100,000 points, or only the ten of those (near the box's floor) that the
// fault needs.
Vector<Vector3> fuzz_far_points_cloud(bool p_whole) {
	static const real_t input[10][3] = {
		{ 0, 0.5f, 0 }, { 0, 0, 0 }, { 15.9375f, 0, 1 }, { -0.0625f, 143, 0.1875f }, { 1733, 32, 32 },
		{ -1280, 0, 0 }, { 1, 0, 0 }, { 0, 0, 0 }, { 1024, 48, 160 }, { 0, 0, 0 },
	};
	static const real_t box_floor[10][3] = {
		{ 9.38430214f, -9.80830956f, -4.82244205f }, { -6.41758823f, -9.96801853f, -4.94954586f },
		{ 7.39800453f, -9.99475384f, 3.84411621f }, { -9.1106081f, -9.99524593f, 4.87941742f },
		{ 1.10455704f, -9.95384979f, -2.46553779f }, { 6.66997719f, -9.92923927f, -0.684063435f },
		{ 6.54543686f, -9.86225891f, -4.9879241f }, { 7.83232689f, -9.96072578f, 4.77255058f },
		{ -7.02041531f, -9.99493217f, -4.73960876f }, { 9.75211906f, -9.21867466f, -4.99860716f },
	};
	Vector<Vector3> p;
	for (const auto &v : input) {
		p.push_back(Vector3(v[0], v[1], v[2]));
	}
	if (!p_whole) {
		for (const auto &v : box_floor) {
			p.push_back(Vector3(v[0], v[1], v[2]));
		}
		return p;
	}
	uint32_t seed = 65504;
	while (p.size() < 100000) {
		p.push_back(fuzz_box_point(seed));
	}
	return p;
}

// A sphere's points stretched to an ellipsoid of half axes 16, 11 and 10:
// long, thin facets.
Vector<Vector3> ellipsoid(int p_count, uint32_t p_seed) {
	Vector<Vector3> p = random_cloud(p_count, p_seed, true);
	for (int i = 0; i < p.size(); i++) {
		p.set(i, p[i] * Vector3(1.6f, 1.1f, 1));
	}
	return p;
}

// A ball's points pushed out to the surface of a box of half size 5 and
// snapped to a grid of 0.5: six flat sides of coplanar rows, most points
// repeated many times.
Vector<Vector3> box_surface(int p_count, uint32_t p_seed) {
	Vector<Vector3> p = random_cloud(p_count, p_seed, false);
	for (int i = 0; i < p.size(); i++) {
		const Vector3 &v = p[i];
		const real_t m = MAX(Math::abs(v.x), MAX(Math::abs(v.y), Math::abs(v.z)));
		const Vector3 s = v / m * 5;
		p.set(i, Vector3(Math::round(s.x * 2) / 2, Math::round(s.y * 2) / 2, Math::round(s.z * 2) / 2));
	}
	return p;
}

// Every point of a sphere three times: as drawn, and moved by less than the
// snapping step and by a little more than it.
Vector<Vector3> repeated_sphere(int p_count, uint32_t p_seed) {
	Vector<Vector3> s = random_cloud(p_count, p_seed, true);
	Vector<Vector3> p;
	for (int i = 0; i < s.size(); i++) {
		p.push_back(s[i]);
		p.push_back(s[i] + Vector3(0.00002f, -0.00001f, 0.00002f));
		p.push_back(s[i] * 0.99999f);
	}
	return p;
}

// Builds p_points' hull and checks it is a closed surface (corners - edges +
// faces = 2) of simple, convex loops with every 17th point under every face,
// made without a report.
void expect_closed_hull_of_convex_faces(const Vector<Vector3> &p_points) {
	ErrorCapture errors;
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p_points, m), OK);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(int(used_indices(m).size()) - m.edges.size() + m.faces.size(), 2);
	int bad_loops = 0, notched = 0, outside = 0;
	for (int i = 0; i < m.faces.size(); i++) {
		const Vector<int> &loop = m.faces[i].indices;
		std::set<int> corners(loop.ptr(), loop.ptr() + loop.size());
		bad_loops += loop.size() < 3 || int(corners.size()) != loop.size();
		notched += !loop_is_convex(p_points, loop, 1e-5f);
		for (int j = 0; j < p_points.size(); j += 17) {
			outside += m.faces[i].plane.distance_to(p_points[j]) > 1e-3f;
		}
	}
	EXPECT_EQ(bad_loops, 0);
	EXPECT_EQ(notched, 0);
	EXPECT_EQ(outside, 0);
}

// FNV-1a over the faces' index loops, then the edges, in output order.
uint64_t mesh_hash(const Geometry::MeshData &m) {
	uint64_t h = 0xcbf29ce484222325ull;
	auto mix = [&h](int64_t v) {
		for (int i = 0; i < 8; i++) {
			h ^= (uint64_t)(v >> (i * 8)) & 0xFF;
			h *= 0x100000001b3ull;
		}
	};
	for (int i = 0; i < m.faces.size(); i++) {
		mix(m.faces[i].indices.size());
		for (int j = 0; j < m.faces[i].indices.size(); j++) {
			mix(m.faces[i].indices[j]);
		}
	}
	for (int i = 0; i < m.edges.size(); i++) {
		mix(m.edges[i].a);
		mix(m.edges[i].b);
	}
	return h;
}

// FNV-1a over the bits of the faces' planes (normal, then d), in output
// order.
uint64_t plane_hash(const Geometry::MeshData &m) {
	uint64_t h = 0xcbf29ce484222325ull;
	for (int i = 0; i < m.faces.size(); i++) {
		const Plane &p = m.faces[i].plane;
		const real_t values[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
		for (real_t v : values) {
			uint32_t bits;
			memcpy(&bits, &v, sizeof(bits));
			for (int k = 0; k < 4; k++) {
				h ^= (bits >> (k * 8)) & 0xFF;
				h *= 0x100000001b3ull;
			}
		}
	}
	return h;
}

} // namespace

TEST(QuickHull, TooFewDistinctPointsLeaveTheMeshAlone) {
	const Vector<Vector3> inputs[] = {
		Vector<Vector3>(),
		points_of({ Vector3(1, 2, 3) }),
		points_of({ Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3) }),
	};
	for (const Vector<Vector3> &in : inputs) {
		Geometry::MeshData m;
		m.vertices.push_back(Vector3(9, 9, 9));
		EXPECT_EQ(QuickHull::build(in, m), ERR_CANT_CREATE);
		ASSERT_EQ(m.vertices.size(), 1);
		EXPECT_EQ(m.vertices[0], Vector3(9, 9, 9));
		EXPECT_EQ(m.faces.size(), 0);
	}
}

TEST(QuickHull, NonFiniteCoordinatesAreRefused) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t inf = std::numeric_limits<real_t>::infinity();
	struct Case {
		const char *name;
		int index; // the box corner that gets the bad coordinate
		int axis;
		real_t value;
	} cases[] = {
		{ "NaN x in the first point", 0, 0, nan },
		{ "infinite z in the last point", 7, 2, inf },
		{ "negative infinite y in the middle", 3, 1, -inf },
		{ "NaN z in the middle", 5, 2, nan },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<Vector3> p = box_corners(1);
		Vector3 bad = p[c.index];
		bad[c.axis] = c.value;
		p.set(c.index, bad);
		Geometry::MeshData m;
		m.vertices.push_back(Vector3(9, 9, 9));
		ErrorCapture errors;
		EXPECT_EQ(QuickHull::build(p, m), ERR_INVALID_PARAMETER);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].function, "build");
		EXPECT_EQ(errors.get()[0].error, "Condition ' !_all_finite(p_points) ' is true. returned: ERR_INVALID_PARAMETER");
		ASSERT_EQ(m.vertices.size(), 1);
		EXPECT_EQ(m.vertices[0], Vector3(9, 9, 9));
		EXPECT_EQ(m.faces.size(), 0);
		EXPECT_EQ(m.edges.size(), 0);
	}
}

// Finite points far enough apart: their differences, and so the cloud's
// box and every plane through them, are past the float range.
TEST(QuickHull, ACloudWhoseBoxIsOfInfiniteSizeIsRefused) {
	Vector<Vector3> p = box_corners(1);
	p.set(0, Vector3(-2e38f, -1, -1));
	p.set(7, Vector3(2e38f, 1, 1));
	Geometry::MeshData m;
	m.vertices.push_back(Vector3(9, 9, 9));
	ErrorCapture errors;
	EXPECT_EQ(QuickHull::build(p, m), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !_all_finite(aabb.size) ' is true. returned: ERR_INVALID_PARAMETER" });
	ASSERT_EQ(m.vertices.size(), 1);
	EXPECT_EQ(m.vertices[0], Vector3(9, 9, 9));
	EXPECT_EQ(m.faces.size(), 0);
}

TEST(QuickHull, Tetrahedron) {
	Vector<Vector3> p = points_of({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) });
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p, m), OK);
	EXPECT_EQ(m.faces.size(), 4);
	EXPECT_EQ(m.edges.size(), 6);
	EXPECT_EQ(m.vertices.size(), 4);
	expect_sound_hull(p, m, 1e-5);
}

TEST(QuickHull, BoxMergesCoplanarTriangles) {
	Vector<Vector3> p = box_corners(1);
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p, m), OK);
	ASSERT_EQ(m.faces.size(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(m.faces[i].indices.size(), 4);
	}
	EXPECT_EQ(m.edges.size(), 12);
	EXPECT_EQ(used_indices(m).size(), 8u);
	expect_sound_hull(p, m, 1e-5);

	// Edges in the order of their larger index, then their smaller one.
	for (int i = 1; i < m.edges.size(); i++) {
		const Geometry::MeshData::Edge &a = m.edges[i - 1], &b = m.edges[i];
		EXPECT_LT(a.a, a.b);
		EXPECT_TRUE(a.b < b.b || (a.b == b.b && a.a < b.a)) << "edge " << i;
	}
}

// A merged face keeps the plane of the face it grew from, so every face it
// takes in must lie in that plane: within the outside tolerance, or within
// 1e-5 of the extent (the largest coordinate) for clouds far out. Planes
// merely almost alike (normals within a few degrees, the same distance from
// the origin) part far from it: a fuzzed hull kept a plane 15 units off a
// corner of the face merged into it, and the collision tests then lost that
// face's separating axis; a dense unit sphere had corners 0.0045 off. Exact
// coplanar triangles still merge, far out and turned as well.
TEST(QuickHull, MergedFacesKeepTheirCornersInTheirPlane) {
	const Matrix3 turn(Vector3(1, 2, 3).normalized(), 0.7f);
	auto turned = [&](Vector<Vector3> p_points) {
		for (int i = 0; i < p_points.size(); i++) {
			p_points.set(i, turn.xform(p_points[i]));
		}
		return p_points;
	};
	Vector<Vector3> unit_sphere = random_cloud(3000, 41, true);
	for (int i = 0; i < unit_sphere.size(); i++) {
		unit_sphere.set(i, unit_sphere[i] * 0.1f);
	}
	struct Case {
		const char *name;
		Vector<Vector3> points;
		int faces; // -1: any number
	} cases[] = {
		{ "a long hull folded by under a degree", folded_hull_points(), -1 },
		{ "3000 points on a unit sphere", unit_sphere, -1 },
		{ "a box of half size 1000", box_corners(1000), 6 },
		{ "a box of half size 1000, turned", turned(box_corners(1000)), 6 },
		{ "a unit box, turned", turned(box_corners(1)), 6 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		real_t extent = 0;
		for (int i = 0; i < c.points.size(); i++) {
			extent = MAX(extent, MAX(Math::abs(c.points[i].x), MAX(Math::abs(c.points[i].y), Math::abs(c.points[i].z))));
		}
		const real_t tolerance = MAX(1e-4f, extent * 1e-5f);
		Geometry::MeshData m;
		ASSERT_EQ(QuickHull::build(c.points, m), OK);
		if (c.faces >= 0) {
			EXPECT_EQ(m.faces.size(), c.faces);
		}
		real_t worst = 0;
		for (int i = 0; i < m.faces.size(); i++) {
			for (int j = 0; j < m.faces[i].indices.size(); j++) {
				worst = MAX(worst, Math::abs(m.faces[i].plane.distance_to(c.points[m.faces[i].indices[j]])));
			}
		}
		EXPECT_LE(worst, tolerance);
		expect_sound_hull(c.points, m, tolerance);
	}
}

// Scaling a cloud by a power of two scales every difference exactly, so
// its hull has the same faces at any size the floats hold. The start's
// direction from the first edge grows as the cube of the size and a face's
// normal as its square: past a box of half size about 3e6 (or a ball of
// radius about 3e9) their squares overflowed, the start took one point
// twice and the hull came out as four faces with zero planes.
TEST(QuickHull, CloudsOfAnySizeGiveTheSameFaces) {
	struct {
		const char *name;
		Vector<Vector3> points;
	} clouds[] = {
		{ "a unit box", box_corners(1) },
		{ "60 points in a ball of radius 10", random_cloud(60, 7, false) },
	};
	auto face_sets = [](const Geometry::MeshData &p_mesh) {
		std::multiset<std::set<int>> sets;
		for (int i = 0; i < p_mesh.faces.size(); i++) {
			std::set<int> corners;
			for (int j = 0; j < p_mesh.faces[i].indices.size(); j++) {
				corners.insert(p_mesh.faces[i].indices[j]);
			}
			sets.insert(corners);
		}
		return sets;
	};
	for (const auto &c : clouds) {
		Geometry::MeshData unit;
		ASSERT_EQ(QuickHull::build(c.points, unit), OK);
		for (int exponent : { 22, 34, 66, 100, 122 }) {
			SCOPED_TRACE(std::string(c.name) + " times 2^" + std::to_string(exponent));
			const real_t scale = std::ldexp(1.0f, exponent);
			Vector<Vector3> scaled;
			for (int i = 0; i < c.points.size(); i++) {
				scaled.push_back(c.points[i] * scale);
			}
			Geometry::MeshData m;
			ErrorCapture errors;
			ASSERT_EQ(QuickHull::build(scaled, m), OK);
			EXPECT_EQ(errors.count(), 0u);
			EXPECT_EQ(face_sets(m), face_sets(unit));
			expect_sound_hull(scaled, m, 1e-4f * scale);
		}
	}
}

TEST(QuickHull, DuplicatesAndInteriorPointsAreNotReferenced) {
	Vector<Vector3> p = box_corners(1);
	p.push_back(Vector3(0, 0, 0)); // 8: interior
	p.push_back(Vector3(1, 1, 1.00001f)); // 9: snaps onto corner 7
	p.push_back(Vector3(0.5, 0.2, -0.3)); // 10: interior
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p, m), OK);
	EXPECT_EQ(m.vertices.size(), p.size()); // the vertex array keeps every input point
	std::set<int> used = used_indices(m);
	EXPECT_EQ(used, (std::set<int>{ 0, 1, 2, 3, 4, 5, 6, 7 }));
	EXPECT_EQ(m.faces.size(), 6);
}

// The de-duplication's snap stands for Vector3::snapped bit by bit: the
// sign of a zero, halfway points, components just either side of a step's
// multiple, values past the range of its short form, and the odd values;
// every float where the quotients come nearest to integers; then floats of
// every size drawn at random, at the build's step and others.
TEST(QuickHull, TheSnapGivesVector3SnappedsBits) {
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	const float step = 0.0001f;
	std::vector<float> values = { 0.0f, -0.0f, step, -step, step * 0.5f, -step * 0.5f, std::nextafter(step * 0.5f, 0.0f), std::nextafter(-step * 0.5f, 0.0f),
		1.0f, -1.0f, 0.3f, -0.3f, 12345.678f, -12345.678f, 53687.0f, 53688.0f, -53688.0f, 1e5f, 1e20f, -1e30f, 3e38f, 1e-30f, -1e-40f, inf, -inf, nan };
	for (int k = 1; k < 2000; k += 7) {
		// Just either side of k steps and of k and a half.
		for (float v : { float(k * 0.0001), float((k + 0.5) * 0.0001) }) {
			values.push_back(v);
			values.push_back(std::nextafter(v, 0.0f));
			values.push_back(std::nextafter(v, 1.0f));
			values.push_back(-v);
			values.push_back(-std::nextafter(v, 0.0f));
		}
	}
	uint32_t seed = 132;
	for (int i = 0; i < 200000; i++) {
		seed = seed * 1664525u + 1013904223u;
		uint32_t bits = seed;
		float v;
		memcpy(&v, &bits, sizeof(v));
		values.push_back(v);
		// Most points of a cloud lie within a few units.
		values.push_back(float(int32_t(seed >> 4) % 2000000) * 1.37e-5f);
	}
	// Every float from 2^15 up to the short form's end at 2^29 steps, where
	// the floats are coarse beside the step and a quotient comes nearest to
	// an integer.
	for (float v = 32768.0f; v < 53688.0f; v = std::nextafter(v, inf)) {
		const Vector3 p(v, -v, v);
		const Vector3 mine = QuickHull::snapped(p, step), theirs = p.snapped(step);
		ASSERT_EQ(0, memcmp(&mine, &theirs, sizeof(Vector3))) << v;
	}
	const float steps[] = { step, 0.5f, 0.001f, 3.0f, -0.25f, 0.0f };
	for (float p_step : steps) {
		for (size_t i = 0; i < values.size(); i++) {
			const Vector3 p(values[i], values[(i * 7 + 1) % values.size()], values[(i * 13 + 2) % values.size()]);
			const Vector3 mine = QuickHull::snapped(p, p_step), theirs = p.snapped(p_step);
			ASSERT_EQ(0, memcmp(&mine, &theirs, sizeof(Vector3))) << "step " << p_step << " point " << p.x << " " << p.y << " " << p.z;
		}
	}
}

TEST(QuickHull, FlatCloudGivesTheFlatStart) {
	// The fourth starting point repeats the first (nothing lies off the
	// plane), so the start has repeated corners and the merge pass reports
	// the edges it cannot pair; the build still succeeds.
	Vector<Vector3> p = points_of({ Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, 4), Vector3(4, 0, 4), Vector3(2, 0, 2) });
	ErrorCapture errors;
	Geometry::MeshData m;
	EXPECT_EQ(QuickHull::build(p, m), OK);
	EXPECT_GT(m.faces.size(), 0);
}

TEST(QuickHull, DebugStopAfterCapsTheSteps) {
	Vector<Vector3> p = box_corners(1);
	for (int i = 0; i < 20; i++) {
		real_t a = i * 0.31415;
		p.push_back(Vector3(Math::cos(a) * 3, Math::sin(a * 2) * 3, Math::sin(a) * 3));
	}
	uint32_t saved = QuickHull::debug_stop_after;

	QuickHull::debug_stop_after = 0;
	Geometry::MeshData start;
	ASSERT_EQ(QuickHull::build(p, start), OK);
	EXPECT_EQ(start.faces.size(), 4); // the starting tetrahedron

	QuickHull::debug_stop_after = 2;
	Geometry::MeshData two;
	ASSERT_EQ(QuickHull::build(p, two), OK);
	EXPECT_GT(two.faces.size(), 4);

	QuickHull::debug_stop_after = saved;
	Geometry::MeshData full;
	ASSERT_EQ(QuickHull::build(p, full), OK);
	EXPECT_GT(full.faces.size(), two.faces.size());
	expect_sound_hull(p, full, 1e-3);
}

TEST(QuickHull, RandomCloudsAreEnclosed) {
	uint32_t seed = 12345;
	for (int round = 0; round < 20; round++) {
		Vector<Vector3> p;
		int n = 10 + round * 15;
		for (int i = 0; i < n; i++) {
			real_t x = Math::rand_from_seed(&seed) % 2001 / 100.0 - 10;
			real_t y = Math::rand_from_seed(&seed) % 2001 / 100.0 - 10;
			real_t z = Math::rand_from_seed(&seed) % 2001 / 100.0 - 10;
			p.push_back(Vector3(x, y, z));
		}
		Geometry::MeshData m;
		ASSERT_EQ(QuickHull::build(p, m), OK) << "round " << round;
		expect_sound_hull(p, m, 1e-3);
		// A closed polyhedron: Euler's V − E + F = 2 over the used vertices.
		int v = used_indices(m).size();
		EXPECT_EQ(v - m.edges.size() + m.faces.size(), 2) << "round " << round;
	}
}

// A fuzzed ball of 227 points of radius 100, drawn as the fuzz harness
// draws them: an apex 0.00004 above a neighbour of the face it came from,
// under the lit tolerance, lay so near their shared edge that the face
// fanned across it left the neighbour's far corner 0.022 outside the hull.
TEST(QuickHull, ApexNearAnEdgeLightsTheNeighbourItWouldBendIn) {
	uint32_t seed = 0xff69c6ffu;
	Vector<Vector3> p;
	while (p.size() < 227) {
		const real_t x = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
		const real_t y = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
		const real_t z = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
		if (Vector3(x, y, z).length() <= 1) {
			p.push_back(Vector3(x, y, z) * 100);
		}
	}
	ErrorCapture errors;
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p, m), OK);
	EXPECT_EQ(errors.count(), 0u);
	expect_sound_hull(p, m, 1e-3);
	EXPECT_EQ(int(used_indices(m).size()) - m.edges.size() + m.faces.size(), 2);
}

// A cloud with runs of equal and nearly equal points, found by fuzzing: the
// merge pass used to read a face it had already merged away and freed, when
// an edge the splice did not walk still named it.
TEST(QuickHull, DegenerateCloudNeverReadsAMergedFace) {
	Vector<Vector3> p = fuzz_degenerate_cloud();
	ErrorCapture errors;
	Geometry::MeshData m;
	ASSERT_EQ(QuickHull::build(p, m), OK);
	for (int i = 0; i < m.faces.size(); i++) {
		for (int j = 0; j < m.faces[i].indices.size(); j++) {
			EXPECT_GE(m.faces[i].indices[j], 0);
			EXPECT_LT(m.faces[i].indices[j], p.size());
		}
	}
}

// Degenerate clouds whose surface has edges with two faces running them the
// same way: a flat cloud, whose starting faces are turned either way, and a
// fuzzed one whose hull stopped being walked. The merge pass took the face
// running an edge as the face merging into it does for the one across it,
// and spliced loops that visit a corner twice ("1 2 0 2 3" for the flat
// cloud, "12 23 7 23 14" for the fuzzed one), leaving an edge that is a side
// of no face. Each must give faces whose loops visit each corner once and
// edges that are each a side of two faces, or be refused with a report and
// the mesh left alone.
TEST(QuickHull, DegenerateCloudsGiveSimpleLoopsOrAreRefused) {
	struct Case {
		const char *name;
		Vector<Vector3> (*make)();
		Error result;
	} cases[] = {
		{ "four points in a plane, the first inside the others", [] { return points_of({ Vector3(1, 0, 1), Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(2, 0, 3) }); }, OK },
		{ "a fuzzed cloud of near duplicates", fuzz_near_duplicates_cloud, ERR_BUG },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Vector<Vector3> p = c.make();
		ErrorCapture errors;
		Geometry::MeshData m;
		m.vertices.push_back(Vector3(7, 7, 7));
		const Error err = QuickHull::build(p, m);
		ASSERT_EQ(err, c.result);
		if (err != OK) {
			EXPECT_GT(errors.count(), 0u);
			EXPECT_EQ(m.faces.size(), 0);
			EXPECT_EQ(m.edges.size(), 0);
			ASSERT_EQ(m.vertices.size(), 1);
			EXPECT_EQ(m.vertices[0], Vector3(7, 7, 7));
			continue;
		}
		std::map<std::pair<int, int>, int> sides;
		for (int i = 0; i < m.faces.size(); i++) {
			const Vector<int> &loop = m.faces[i].indices;
			const std::set<int> corners(loop.ptr(), loop.ptr() + loop.size());
			EXPECT_EQ(int(corners.size()), loop.size()) << "face " << i;
			for (int j = 0; j < loop.size(); j++) {
				const int u = loop[j], w = loop[(j + 1) % loop.size()];
				sides[std::make_pair(MIN(u, w), MAX(u, w))]++;
			}
		}
		EXPECT_EQ(int(sides.size()), m.edges.size());
		for (int i = 0; i < m.edges.size(); i++) {
			EXPECT_EQ(sides[std::make_pair(m.edges[i].a, m.edges[i].b)], 2) << "edge " << m.edges[i].a << "-" << m.edges[i].b;
		}
	}
}

// Dense round clouds: points on a unit sphere, the rings of a round mesh,
// and a sphere snapped to a coarse grid (coplanar patches everywhere). A
// point in the plane of a face used to see it by rounding, which cut the lit
// region apart and left edges with more than two faces; merging the
// near-coplanar triangles of such a hull chained faces into loops that met
// themselves ("O==E" and "!F2" reports, thousands at 30,000 points), and,
// merged in list order, into notched loops over a wide cap of triangles
// within the merge tolerance of each other (clipping a contact against such
// a face keeps nothing). Each must give a closed hull of simple, convex
// loops with every point under every face, and report nothing.
TEST(QuickHull, DenseRoundCloudsGiveClosedHullsOfSimpleFaces) {
	struct Case {
		const char *name;
		Vector<Vector3> (*make)();
	} cases[] = {
		{ "8000 points on a unit sphere", [] {
			 Vector<Vector3> p = random_cloud(8000, 31, true);
			 for (int i = 0; i < p.size(); i++) {
				 p.set(i, p[i] * 0.1f);
			 }
			 return p;
		 } },
		{ "a round mesh of 23 rings of 45 points", [] {
			 Vector<Vector3> p;
			 for (int r = 0; r <= 22; r++) {
				 for (int k = 0; k < 45; k++) {
					 real_t th = Math_PI * r / 22, ph = 2 * Math_PI * k / 45;
					 p.push_back(Vector3(Math::sin(th) * Math::cos(ph), Math::cos(th), Math::sin(th) * Math::sin(ph)));
				 }
			 }
			 return p;
		 } },
		{ "1000 points of a unit sphere snapped to 0.05", [] {
			 Vector<Vector3> p = snapped_sphere(1000, 37, 0.5);
			 for (int i = 0; i < p.size(); i++) {
				 p.set(i, p[i] * 0.1f);
			 }
			 return p;
		 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<Vector3> p = c.make();
		expect_closed_hull_of_convex_faces(p);
	}
}

// A fuzzed convex shape of 100,000 points, a box cloud with one point far
// out: that point makes the lit tolerance coarse, and an apex within it of a
// neighbour of its face, yet beyond their shared edge, fanned a face that
// folded back over the neighbour. The hull stopped being a closed surface
// and every later step, testing every face, piled faces over one another
// (tens of thousands of faces after a thousand steps; the build ran for
// minutes).
TEST(QuickHull, ApexBeyondANearlyFlatEdgeKeepsTheHullClosed) {
	expect_closed_hull_of_convex_faces(fuzz_box_cloud(100000));
}

// Box clouds with points far out on the x axis: rounding left the faces a
// new point saw without a single loop around them (in the whole cloud, an
// unlit face within the lit tolerance of the point's height, with lit faces
// on all three sides). The fan over that outline gave edges with more than
// two faces, the walk was dropped, and every later step, testing every face,
// laid faces over one another: the 20 points gave an open hull with points
// 0.001 outside it, the 100,000 ran for minutes, with tens of thousands of
// faces after a thousand steps. Each must give a closed hull of at most
// 2V - 4 faces over its V corners, with every point under every face within
// the outside tolerance, and report nothing.
TEST(QuickHull, LitRegionWithoutOneOutlineKeepsTheHullClosed) {
	for (bool whole : { false, true }) {
		SCOPED_TRACE(whole ? "the whole cloud of 100,000 points" : "the input's points and ten of the box");
		Vector<Vector3> p = fuzz_far_points_cloud(whole);
		ErrorCapture errors;
		Geometry::MeshData m;
		ASSERT_EQ(QuickHull::build(p, m), OK);
		EXPECT_EQ(errors.count(), 0u);
		const int corners = used_indices(m).size();
		EXPECT_EQ(corners - m.edges.size() + m.faces.size(), 2);
		EXPECT_LE(m.faces.size(), 2 * corners - 4);
		int outside = 0;
		for (int i = 0; i < m.faces.size(); i++) {
			for (int j = 0; j < p.size(); j++) {
				outside += m.faces[i].plane.distance_to(p[j]) > 1e-4f;
			}
		}
		EXPECT_EQ(outside, 0);
	}
}

// The faces, their corner order, their output order and the edges are fixed
// by the order of the steps; finding the lit faces by walking from the face
// under the new point must not change them. Recorded from a build that
// tested every face in every step; the four degenerate clouds (the flat
// lattice, the fuzzed cloud and the snapped spheres) recorded again since
// a point in a face's plane no longer sees it by rounding and the merge pass
// no longer makes loops that meet themselves: the fuzzed cloud's two merge
// reports and one of the flat lattice's four are gone, the coarse snapped
// sphere keeps one coplanar point more on its hull, and the fine one's
// faces and edges are the same in number but not in order. Recorded once
// more since a merge must leave a convex loop: the fuzzed cloud, the sphere
// of 2000 and the coarse snapped sphere keep apart one, one and two pairs
// of near-coplanar faces that merged into notched loops (two faces and two
// edges more for each pair, the corners the same). Recorded again since a
// merge must keep the merged face's corners in the plane it keeps: the near
// duplicates (a corner 0.0002 off its face), the spheres and the snapped
// spheres keep apart neighbours that bent by more than the outside
// tolerance, a face and an edge more for each (1 for the near duplicates,
// 2 and 74 for the spheres of 300 and 2000, 24 and 39 for the snapped
// ones), and the fuzzed cloud merges another pair in place of one such.
// The larger clouds stand for the kinds of dense hull the physics builds
// (round, stretched, boxy with repeated points, points doubled within the
// snapping step, snapped): the storage of the faces, their outside points
// and the edge maps must not change a face of theirs. The faces' planes are
// compared bit for bit too: the physics' tables and every contact are made
// from them, so a plane found by other arithmetic (its corners taken in
// another order, a normal kept from elsewhere) moves the bodies.
TEST(QuickHull, HullsMatchRecordedOutputs) {
	struct Case {
		const char *name;
		Vector<Vector3> (*make)();
		int faces;
		int edges;
		uint64_t hash;
		uint64_t planes;
	} cases[] = {
		{ "box corners", [] { return box_corners(1); }, 6, 12, 0xddb607d9358998e5ull, 0x119a7276d8b0e765ull },
		{ "4x4x4 lattice", [] { return lattice(4, false); }, 6, 14, 0x4255d860dccd1347ull, 0x828eb8d2dc9d7a05ull },
		{ "flat 5x5 lattice", [] { return lattice(5, true); }, 4, 4, 0xc02adb451b0650b5ull, 0xbbadb239d07b61e5ull },
		{ "prism with apex", prism_with_apex, 27, 50, 0x4969b7707536bfedull, 0xf6ab991c04389ed8ull },
		{ "near duplicates", near_duplicates, 13, 24, 0x1b8dd19d0fe36621ull, 0xe4cb00a493aa3b74ull },
		{ "fuzz degenerate cloud", fuzz_degenerate_cloud, 24, 38, 0x6e98d8c4741a9803ull, 0x2a179507962769b0ull },
		{ "ball of 500", [] { return random_cloud(500, 7, false); }, 180, 270, 0xbb1d84023d3f6b39ull, 0x271a586a121a6f77ull },
		{ "sphere of 300", [] { return random_cloud(300, 11, true); }, 596, 894, 0x362695f92fcf3af9ull, 0x3ed6a1d82151e4afull },
		{ "sphere of 2000", [] { return random_cloud(2000, 13, true); }, 3982, 5980, 0x4053b4fe23586efdull, 0x934d8f28890f3949ull },
		{ "sphere of 1200 snapped to 0.05", [] { return snapped_sphere(1200, 19, 0.05); }, 2059, 3097, 0x9cc30485535573d5ull, 0x20647ae8ee6401fcull },
		{ "sphere of 1200 snapped to 0.01", [] { return snapped_sphere(1200, 29, 0.01); }, 2372, 3561, 0xfe2816e0db92002dull, 0x94024455145b709eull },
		{ "sphere of 3000", [] { return random_cloud(3000, 41, true); }, 5957, 8955, 0x53123ae1e19749b5ull, 0xf80261027117acbeull },
		{ "ellipsoid of 3000", [] { return ellipsoid(3000, 43); }, 5983, 8981, 0xfb25bc09da7078bdull, 0x857a53e955677e87ull },
		{ "box surface of 3000 on a grid of 0.5", [] { return box_surface(3000, 47); }, 47, 92, 0x846672938b566d79ull, 0xafa1581824f29a13ull },
		{ "sphere of 1000 with every point three times", [] { return repeated_sphere(1000, 53); }, 1992, 2990, 0x2770b2563d31fbc5ull, 0x91b145a46a49ad52ull },
		{ "sphere of 3000 snapped to 0.05", [] { return snapped_sphere(3000, 59, 0.05); }, 3836, 5811, 0xbb0a643af36fcc7bull, 0xbff999dfe15ac950ull },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<Vector3> p = c.make();
		ErrorCapture errors; // the degenerate clouds report from the merge pass
		Geometry::MeshData m;
		ASSERT_EQ(QuickHull::build(p, m), OK);
		EXPECT_EQ(m.faces.size(), c.faces);
		EXPECT_EQ(m.edges.size(), c.edges);
		EXPECT_EQ(mesh_hash(m), c.hash);
		EXPECT_EQ(plane_hash(m), c.planes);
	}
}
