#pragma once

// Small solids shared by the geometry tests.

#include "core/dvector.h"
#include "core/math/face3.h"
#include "core/math/geometry.h"

// The twelve triangles of an axis-aligned cube, every one wound so that its
// clockwise plane faces outward (so shared edges run in opposite directions
// on the two triangles that meet there).
inline DVector<Face3> make_cube_faces(const Vector3 &p_center, real_t p_half) {
	DVector<Face3> faces;
	for (int axis = 0; axis < 3; axis++) {
		for (int sign = -1; sign <= 1; sign += 2) {
			int u = (axis + 1) % 3;
			int v = (axis + 2) % 3;
			Vector3 c[4];
			const int corner_uv[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
			for (int i = 0; i < 4; i++) {
				Vector3 p = p_center;
				p[axis] += sign * p_half;
				p[u] += corner_uv[i][0] * p_half;
				p[v] += corner_uv[i][1] * p_half;
				c[i] = p;
			}
			Face3 tris[2] = { Face3(c[0], c[1], c[2]), Face3(c[2], c[3], c[0]) };
			for (int t = 0; t < 2; t++) {
				Vector3 outward;
				outward[axis] = sign;
				if (tris[t].get_plane().normal.dot(outward) < 0) {
					Vector3 tmp = tris[t].vertices[1];
					tris[t].vertices[1] = tris[t].vertices[2];
					tris[t].vertices[2] = tmp;
				}
				faces.push_back(tris[t]);
			}
		}
	}
	return faces;
}

// The faces of a convex mesh as fans of triangles; face loops run clockwise
// seen from outside, and fans keep that winding.
inline DVector<Face3> mesh_to_faces(const Geometry::MeshData &p_mesh) {
	DVector<Face3> faces;
	for (int i = 0; i < p_mesh.faces.size(); i++) {
		const Vector<int> &idx = p_mesh.faces[i].indices;
		for (int j = 1; j + 1 < idx.size(); j++) {
			faces.push_back(Face3(p_mesh.vertices[idx[0]], p_mesh.vertices[idx[j]], p_mesh.vertices[idx[j + 1]]));
		}
	}
	return faces;
}
