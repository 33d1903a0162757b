#include "core/math/quick_hull.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/set.h"

uint32_t QuickHull::debug_stop_after = 0xFFFFFFFF;

// A point counts as outside a face only beyond this height, which keeps
// nearly coplanar points from spawning slivers.
static const double QH_OVER_EPSILON = 0.0001;

static inline real_t _qh_abs(real_t p_v) {
	return p_v < 0 ? -p_v : p_v;
}

// The plane through three points with the engine's default (clockwise)
// winding, turned so that the centre lies under it.
static void _orient_against(QuickHull::Face &p_face, const Vector3 &p_center) {
	if (p_face.plane.is_point_over(p_center)) {
		int t = p_face.corner_indices[0];
		p_face.corner_indices[0] = p_face.corner_indices[1];
		p_face.corner_indices[1] = t;
		p_face.plane = Plane(-p_face.plane.normal, -p_face.plane.d);
	}
}

namespace {
struct _FaceCountCompare {
	bool operator()(const QuickHull::Face &a, const QuickHull::Face &b) const { return a < b; }
};
} // namespace

Error QuickHull::build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh) {
	static const int face_order[4][3] = {
		{ 0, 1, 2 },
		{ 0, 1, 3 },
		{ 0, 2, 3 },
		{ 1, 2, 3 },
	};

	/* Bounding box and usable points */

	AABB aabb;
	for (int i = 0; i < p_points.size(); i++) {
		if (i == 0) {
			aabb.pos = p_points[i];
		} else {
			aabb.expand_to(p_points[i]);
		}
	}
	if (aabb.size == Vector3()) {
		return ERR_CANT_CREATE;
	}

	// Of several points that snap to the same value only the first takes part.
	Vector<bool> valid_points;
	valid_points.resize(p_points.size());
	Set<Vector3> valid_cache;
	for (int i = 0; i < p_points.size(); i++) {
		Vector3 sp = p_points[i].snapped(0.0001);
		if (valid_cache.has(sp)) {
			valid_points[i] = false;
		} else {
			valid_points[i] = true;
			valid_cache.insert(sp);
		}
	}

	/* Starting tetrahedron */

	int simplex[4] = { 0, 0, 0, 0 };
	{
		int longest_axis = aabb.get_longest_axis_index();
		real_t max = 0, min = 0;
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			real_t d = p_points[i].get_axis(longest_axis);
			if (i == 0 || d < min) {
				simplex[0] = i;
				min = d;
			}
			if (i == 0 || d > max) {
				simplex[1] = i;
				max = d;
			}
		}
	}
	{
		// Farthest from the line through the first two.
		real_t maxd = 0;
		Vector3 rel12 = p_points[simplex[0]] - p_points[simplex[1]];
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			Vector3 n = rel12.cross(p_points[simplex[0]] - p_points[i]).cross(rel12).normalized();
			real_t d = _qh_abs(n.dot(p_points[simplex[0]]) - n.dot(p_points[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[2] = i;
			}
		}
	}
	{
		// Farthest from the plane through the first three.
		real_t maxd = 0;
		Plane p(p_points[simplex[0]], p_points[simplex[1]], p_points[simplex[2]]);
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			real_t d = _qh_abs(p.distance_to(p_points[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[3] = i;
			}
		}
	}

	// Every face is oriented against this one point for the whole build.
	Vector3 center;
	for (int i = 0; i < 4; i++) {
		center += p_points[simplex[i]];
	}
	center *= 0.25;

	List<Face> faces;
	for (int i = 0; i < 4; i++) {
		Face f;
		for (int j = 0; j < 3; j++) {
			f.corner_indices[j] = simplex[face_order[i][j]];
		}
		f.plane = Plane(p_points[f.corner_indices[0]], p_points[f.corner_indices[1]], p_points[f.corner_indices[2]]);
		_orient_against(f, center);
		faces.push_back(f);
	}

	for (int i = 0; i < p_points.size(); i++) {
		if (!valid_points[i]) {
			continue;
		}
		if (i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3]) {
			continue;
		}
		for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
			if (E->get().plane.distance_to(p_points[i]) > QH_OVER_EPSILON) {
				E->get().outside_points.push_back(i);
				break;
			}
		}
		// A point above no face by more than the epsilon is dropped for good.
	}

	faces.sort_custom<_FaceCountCompare>();

	/* Expansion */

	uint32_t debug_stop = debug_stop_after;
	while (debug_stop > 0 && faces.back()->get().outside_points.size()) {
		debug_stop--;
		Face &f = faces.back()->get();

		int next = -1;
		real_t next_d = 0;
		for (int i = 0; i < f.outside_points.size(); i++) {
			real_t d = f.plane.distance_to(p_points[f.outside_points[i]]);
			if (d > next_d) {
				next_d = d;
				next = i;
			}
		}
		CHECK_COND_V(next == -1, ERR_BUG);

		Vector3 v = p_points[f.outside_points[next]];
		int apex = f.outside_points[next];

		// The faces the apex sees, and the edges around them.
		List<List<Face>::Element *> lit_faces;
		Map<Edge, FaceConnect> lit_edges;
		for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
			if (E->get().plane.distance_to(v) > 0) {
				lit_faces.push_back(E);
				for (int i = 0; i < 3; i++) {
					uint32_t a = E->get().corner_indices[i];
					uint32_t b = E->get().corner_indices[(i + 1) % 3];
					Edge e(a, b);
					Map<Edge, FaceConnect>::Element *F = lit_edges.find(e);
					if (!F) {
						F = lit_edges.insert(e, FaceConnect());
					}
					if (e.smaller == a) {
						F->get().ascending = E;
					} else {
						F->get().descending = E;
					}
				}
			}
		}

		// An edge with one lit side lies on the horizon: fan it to the apex.
		List<List<Face>::Element *> new_faces;
		for (Map<Edge, FaceConnect>::Element *E = lit_edges.front(); E; E = E->next()) {
			FaceConnect &fc = E->get();
			if (fc.ascending && fc.descending) {
				continue; // Inside the lit region.
			}
			Face face;
			face.corner_indices[0] = apex;
			face.corner_indices[1] = E->key().smaller;
			face.corner_indices[2] = E->key().larger;
			face.plane = Plane(p_points[face.corner_indices[0]], p_points[face.corner_indices[1]], p_points[face.corner_indices[2]]);
			_orient_against(face, center);
			new_faces.push_back(faces.push_back(face));
		}

		// Hand the lit faces' points to the new faces.
		for (List<List<Face>::Element *>::Element *E = lit_faces.front(); E; E = E->next()) {
			Face &lf = E->get()->get();
			for (int i = 0; i < lf.outside_points.size(); i++) {
				if (lf.outside_points[i] == apex) {
					continue;
				}
				const Vector3 &p = p_points[lf.outside_points[i]];
				for (List<List<Face>::Element *>::Element *F = new_faces.front(); F; F = F->next()) {
					Face &nf = F->get()->get();
					if (nf.plane.distance_to(p) > QH_OVER_EPSILON) {
						nf.outside_points.push_back(lf.outside_points[i]);
						break;
					}
				}
			}
		}

		for (List<List<Face>::Element *>::Element *E = lit_faces.front(); E; E = E->next()) {
			faces.erase(E->get());
		}

		// Faces without outside points go to the front, so the face to expand
		// next is always the last one.
		for (List<List<Face>::Element *>::Element *E = new_faces.front(); E; E = E->next()) {
			if (E->get()->get().outside_points.size() == 0) {
				faces.move_to_front(E->get());
			}
		}

		// A step that lit every face left no horizon to rebuild from (possible
		// only with a degenerate or non-finite cloud).
		// clang-format off
		CHECK_COND_V(faces.size()==0, ERR_BUG);
		// clang-format on
	}

	/* Output faces and edges */

	List<Geometry::MeshData::Face> ret_faces;
	Map<Edge, RetFaceConnect> ret_edges;
	for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
		Geometry::MeshData::Face f;
		f.plane = E->get().plane;
		for (int i = 0; i < 3; i++) {
			f.indices.push_back(E->get().corner_indices[i]);
		}
		List<Geometry::MeshData::Face>::Element *F = ret_faces.push_back(f);
		for (int i = 0; i < 3; i++) {
			uint32_t a = E->get().corner_indices[i];
			uint32_t b = E->get().corner_indices[(i + 1) % 3];
			Edge e(a, b);
			Map<Edge, RetFaceConnect>::Element *G = ret_edges.find(e);
			if (!G) {
				G = ret_edges.insert(e, RetFaceConnect());
			}
			if (e.smaller == a) {
				G->get().ascending = F;
			} else {
				G->get().descending = F;
			}
		}
	}

	/* Merge neighbours that lie in one plane */

	// A face merged into another is only marked here and erased after the
	// pass: with repeated or collinear corners (degenerate clouds) an edge can
	// keep naming a merged face that the splice did not walk, and reading it
	// must not touch freed memory. Such a face counts as no neighbour.
	Set<List<Geometry::MeshData::Face>::Element *> merged_away;

	for (List<Geometry::MeshData::Face>::Element *E = ret_faces.front(); E; E = E->next()) {
		if (merged_away.has(E)) {
			continue;
		}
		Geometry::MeshData::Face &f = E->get();
		for (int i = 0; i < f.indices.size(); i++) {
			int a = E->get().indices[i];
			int b = E->get().indices[(i + 1) % f.indices.size()];
			Edge e(a, b);

			Map<Edge, RetFaceConnect>::Element *F = ret_edges.find(e);
			CHECK_CONTINUE(!F);

			List<Geometry::MeshData::Face>::Element *O = F->get().ascending == E ? F->get().descending : F->get().ascending;
			// clang-format off
			CHECK_CONTINUE(O==E);
			// clang-format on
			if (O == nullptr || merged_away.has(O)) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' O==__null ' is true. Continuing..:");
				continue;
			}

			if (O->get().plane.is_almost_like(f.plane)) {
				// Splice O's loop into E's between a and b; O runs the shared
				// edge the other way, so walking it from a ends at (b, a).
				int o_index_count = O->get().indices.size();
				int ois = -1;
				for (int j = 0; j < o_index_count; j++) {
					if (O->get().indices[j] == a) {
						ois = j;
						break;
					}
				}
				if (ois != -1) {
					for (int j = 0; j < o_index_count; j++) {
						int idx = O->get().indices[(j + ois) % o_index_count];
						int idxn = O->get().indices[(j + ois + 1) % o_index_count];
						if (idx == b && idxn == a) {
							break;
						}
						if (idx != a) {
							f.indices.insert(i + 1, idx);
							i++;
						}
						Edge e2(idx, idxn);
						Map<Edge, RetFaceConnect>::Element *F2 = ret_edges.find(e2);
						CHECK_CONTINUE(!F2);
						if (F2->get().ascending == O) {
							F2->get().ascending = E;
						} else if (F2->get().descending == O) {
							F2->get().descending = E;
						}
					}
				}
				ret_edges.erase(F);
				merged_away.insert(O);
			}
		}
	}
	for (Set<List<Geometry::MeshData::Face>::Element *>::Element *E = merged_away.front(); E; E = E->next()) {
		ret_faces.erase(E->get());
	}

	/* Write the mesh */

	r_mesh.faces.clear();
	r_mesh.faces.resize(ret_faces.size());
	int idx = 0;
	for (List<Geometry::MeshData::Face>::Element *E = ret_faces.front(); E; E = E->next()) {
		r_mesh.faces[idx++] = E->get();
	}
	r_mesh.edges.resize(ret_edges.size());
	idx = 0;
	for (Map<Edge, RetFaceConnect>::Element *E = ret_edges.front(); E; E = E->next()) {
		Geometry::MeshData::Edge e;
		e.a = E->key().smaller;
		e.b = E->key().larger;
		r_mesh.edges[idx++] = e;
	}
	r_mesh.vertices = p_points;

	return OK;
}
