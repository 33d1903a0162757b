#ifndef QUICK_HULL_H
#define QUICK_HULL_H

// QuickHull: the convex hull of a 3D point cloud as a Geometry::MeshData.
//
// The hull grows from a tetrahedron of four extreme points. Every face keeps
// the points lying more than 0.0001 above it; each step takes the face with
// the most such points (the face list is kept so that it is the last one),
// adds its farthest point, removes the faces that point sees (lies above by
// more than a millionth of the cloud's extent) and joins it to
// their horizon with a fan of new faces. All faces are oriented against one
// fixed centre, so their normals point out. Finally neighbouring triangles
// that lie in one plane are merged into polygons.
//
// The faces a new point sees are found by walking across edges from the face
// it was taken from, through the face each face keeps across each of its
// edges, so a step costs the size of the lit region, not of the whole hull. A face
// merges into its neighbour only while the merged loop stays simple. They are
// then handled in face-list order, as a scan of the list would meet them, so
// the hull does not depend on the order of the walk. Where rounding leaves
// the lit faces without a single loop around them (an unlit face inside, two
// lit fans meeting at a corner), the unlit faces there that the point nearly
// sees are lit too. Once a degenerate cloud has made the hull something a
// walk cannot cover (a face without a normal, an edge with more than two
// faces), every later step tests every face; a build whose faces then
// outnumber those of any closed surface over its corners, or do not make
// one, is refused.

#include "core/list.h"
#include "core/math/geometry.h"
#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/vector.h"

#include <cstdint>

class QuickHull {
public:
	// p_point.snapped(p_step), bit for bit, as the de-duplication snaps the
	// points: without a division's remainder by steps for components within
	// 2^29 steps of zero (the only points a build of finite planes takes).
	static Vector3 snapped(const Vector3 &p_point, real_t p_step);

	// An undirected edge, the key of the edge maps; ordered by the unsigned
	// 64-bit number larger·2^32 + smaller.
	struct Edge {
		uint32_t smaller = 0;
		uint32_t larger = 0;

		bool operator<(const Edge &p_edge) const {
			return larger != p_edge.larger ? larger < p_edge.larger : smaller < p_edge.smaller;
		}

		Edge() {}
		Edge(uint32_t p_vtx_a, uint32_t p_vtx_b) {
			smaller = p_vtx_a < p_vtx_b ? p_vtx_a : p_vtx_b;
			larger = p_vtx_a < p_vtx_b ? p_vtx_b : p_vtx_a;
		}
	};

	struct Face {
		Plane plane; // Normal points out of the hull.
		int corner_indices[3];
		Vector<int> outside_points; // Every one lay > 0.0001 above plane when assigned.
		// Rank in the face list: smaller stands nearer the front. Faces are
		// only appended or moved to the front, so a counter at each end keeps
		// the ranks in list order without renumbering.
		int64_t list_order = 0;
		uint32_t last_visit = 0; // the expansion step that last tested this face

		// Fewer outside points orders first.
		bool operator<(const Face &p_face) const { return outside_points.size() < p_face.outside_points.size(); }
	};

	// The two faces of an edge: ascending runs smaller → larger.
	struct FaceConnect {
		List<Face>::Element *ascending = nullptr;
		List<Face>::Element *descending = nullptr;
	};
	struct RetFaceConnect {
		List<Geometry::MeshData::Face>::Element *ascending = nullptr;
		List<Geometry::MeshData::Face>::Element *descending = nullptr;
	};

	// Cap on the expansion steps of one build; all bits set means no cap.
	// Read once per build, before the first step.
	static uint32_t debug_stop_after;

	// OK; ERR_INVALID_PARAMETER (reported) when a coordinate is NaN or
	// infinite; ERR_CANT_CREATE when the points span nothing on every axis;
	// ERR_BUG when a step finds no point to add, leaves no face or leaves more
	// faces than a closed surface over its corners can have, or when steps
	// taken without the walk leave faces that make no closed surface. r_mesh
	// is written only on success; its vertices become a shared copy of
	// p_points.
	static Error build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh);
};

#endif // QUICK_HULL_H
