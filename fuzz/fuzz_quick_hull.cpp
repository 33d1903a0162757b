// Convex hulls of point clouds. Every build must end and return a mesh whose
// indices are in range, whose edges come once each in ascending order (by
// the larger corner, then the smaller) and are each a side of a face. A hull
// with more corners than the four starting ones is a closed surface, for any
// cloud: every loop visits a corner once and every side of a face is an edge
// run once each way. For clouds in general position every side of a face is
// also an edge, and every input point must lie inside or on every
// well-conditioned face of the hull; the algorithm's 0.0001 tolerances make
// no such promise for clouds with many coplanar or nearly coincident points,
// whose lit regions can be ragged.
//
// Input: byte 0 picks the cloud. Even: 6 bytes per point, three
// little-endian int16 coordinates in units of 0.01 (grids, duplicates,
// coplanar runs). Odd: a point count and a seed; the points are random in a
// ball of radius 100 (general position), and containment is checked.

#include "core/math/math_funcs.h"
#include "core/math/quick_hull.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

// A face whose corners include a sliver (two nearly coincident or three
// nearly collinear corners) has a plane that float rounding can tilt
// arbitrarily; the hull makes no promise for points near such a face, so the
// containment check skips it. Sliver: a corner triangle whose doubled area is
// below 1e-3 of its longest edge squared.
static bool well_conditioned(const Vector<Vector3> &p_points, const Geometry::MeshData::Face &p_face) {
	int n = p_face.indices.size();
	for (int k = 0; k < n; k++) {
		const Vector3 &a = p_points[p_face.indices[k]];
		const Vector3 &b = p_points[p_face.indices[(k + 1) % n]];
		const Vector3 &c = p_points[p_face.indices[(k + 2) % n]];
		real_t e = (b - a).length_squared();
		e = (c - b).length_squared() > e ? (c - b).length_squared() : e;
		e = (a - c).length_squared() > e ? (a - c).length_squared() : e;
		if ((b - a).cross(c - a).length() < 1e-3 * e) {
			return false;
		}
	}
	return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_core_setup();
	FuzzReader in(data, size);
	Vector<Vector3> points;
	const bool general = in.u8() & 1;
	if (general) {
		int count = 4 + in.u8();
		uint32_t seed = in.u16() | (uint32_t(in.u16()) << 16);
		while (points.size() < count) {
			real_t x = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
			real_t y = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
			real_t z = Math::rand_from_seed(&seed) * (2.0 / 2147483647.0) - 1;
			Vector3 p(x, y, z);
			if (p.length() <= 1) {
				points.push_back(p * 100);
			}
		}
	} else {
		while (in.remaining() >= 6 && points.size() < 300) {
			real_t x = in.i16() * 0.01f;
			real_t y = in.i16() * 0.01f;
			real_t z = in.i16() * 0.01f;
			points.push_back(Vector3(x, y, z));
		}
	}

	Geometry::MeshData mesh;
	if (QuickHull::build(points, mesh) != OK) {
		return 0;
	}
	if (mesh.vertices.size() != points.size()) {
		abort();
	}
	// Tolerance: the outside test's 0.0001 plus float error at this scale,
	// growing with the cloud's extent. A merged face keeps the plane of one
	// of its triangles, and triangles merge when their normals agree within
	// 0.999 (about 2.6 degrees), so the corners it took over may stand off
	// that plane by up to 0.045 of their distance.
	real_t extent = 0;
	for (int i = 0; i < points.size(); i++) {
		real_t l = points[i].length();
		extent = l > extent ? l : extent;
	}
	const double triangle_tolerance = 0.001 + extent * 1e-4;
	const double merged_tolerance = 0.001 + extent * 0.05;
	for (int i = 0; i < mesh.faces.size(); i++) {
		const Geometry::MeshData::Face &f = mesh.faces[i];
		for (int j = 0; j < f.indices.size(); j++) {
			if (f.indices[j] < 0 || f.indices[j] >= points.size()) {
				abort();
			}
		}
		if (!general) {
			continue;
		}
		if (f.plane.normal == Vector3()) {
			continue; // a flat start has zero planes: they bound nothing
		}
		if (!well_conditioned(points, f)) {
			continue;
		}
		const double tolerance = f.indices.size() > 3 ? merged_tolerance : triangle_tolerance;
		for (int j = 0; j < points.size(); j++) {
			if (f.plane.distance_to(points[j]) > tolerance) {
				abort();
			}
		}
	}
	for (int i = 0; i < mesh.edges.size(); i++) {
		if (mesh.edges[i].a < 0 || mesh.edges[i].b >= points.size() || mesh.edges[i].a > mesh.edges[i].b) {
			abort();
		}
	}
	std::set<std::pair<int, int>> sides;
	for (int i = 0; i < mesh.faces.size(); i++) {
		const Vector<int> &loop = mesh.faces[i].indices;
		for (int j = 0; j < loop.size(); j++) {
			const int u = loop[j], w = loop[(j + 1) % loop.size()];
			sides.insert(std::make_pair(u > w ? u : w, u < w ? u : w));
		}
	}
	std::set<std::pair<int, int>> edges;
	for (int i = 0; i < mesh.edges.size(); i++) {
		const std::pair<int, int> e(mesh.edges[i].b, mesh.edges[i].a);
		if ((i > 0 && !(std::make_pair(mesh.edges[i - 1].b, mesh.edges[i - 1].a) < e)) || !sides.count(e)) {
			abort();
		}
		edges.insert(e);
	}
	if (general && edges.size() != sides.size()) {
		abort();
	}
	// Past the starting faces (at most four corners, which a flat cloud
	// leaves turned either way), the hull is a closed surface: every loop
	// visits a corner once, and every side is an edge run once each way.
	std::set<int> corners;
	std::map<std::pair<int, int>, std::pair<int, int>> runs;
	for (int i = 0; i < mesh.faces.size(); i++) {
		const Vector<int> &loop = mesh.faces[i].indices;
		std::set<int> visited;
		for (int j = 0; j < loop.size(); j++) {
			const int u = loop[j], w = loop[(j + 1) % loop.size()];
			corners.insert(u);
			if (!visited.insert(u).second) {
				corners.insert(-1); // a corner twice: never a closed hull
			}
			std::pair<int, int> &run = runs[std::make_pair(u > w ? u : w, u < w ? u : w)];
			(u < w ? run.first : run.second)++;
		}
	}
	if (corners.size() > 4) {
		if (corners.count(-1) || runs.size() != edges.size()) {
			abort();
		}
		for (const auto &r : runs) {
			if (r.second.first != 1 || r.second.second != 1) {
				abort();
			}
		}
	}
	return 0;
}
