#ifndef ORVANE_SCENE_3D_NAVIGATION_H
#define ORVANE_SCENE_3D_NAVIGATION_H

// Navigation: a Spatial that keeps registered navigation meshes and joins the
// polygons of all of them into one graph, over which it answers path and
// closest-point queries. Everything kept and every position taken or returned
// is in the node's own local space; its own transform is never applied, and
// being in or out of the tree changes nothing.
//
// The graph. Each vertex is quantised to a cell of edge `cell_size` (0.01):
// its key holds the three cell indices (floor(p / cell_size), the quotient
// taken in float and floored in double) as full 32-bit integers. Two
// polygons are neighbours across an edge when the edge's two vertex keys are
// equal (in either direction). `connection_map` holds one entry per distinct
// edge key among the linked polygons' edges:
//   - every edge of a linked polygon is named by its key's entry exactly
//     once: as `first`, as `second`, or in `pending` (then its
//     `pending_element` is that record);
//   - `first` and `second` point at each other through their edges'
//     `connected`/`connected_edge`; pending edges are unconnected;
//   - an entry without `second` has an empty `pending`.
// Of more than two polygons on one edge the first two to arrive are joined
// and the rest wait in arrival order; unlinking one of the joined two
// promotes the oldest waiting one.
//
// A vertex whose cell index is not finite or leaves the 32-bit range makes
// its polygon invalid: it is left out of the graph with the "!valid" report,
// like a polygon with an index outside the vertex array.
//
// Owners are kept as instance IDs and looked up at each owner query, so an
// owner freed while still registered answers null rather than a dangling
// pointer. A null mesh is refused by navmesh_create (-1, with a report).
//
// The path search uses an indexed heap that picks what a plain list scanned
// in full would pick (see navigation_open_list.h), and the closest-point
// scans skip a polygon whose bounding box is already farther than the best
// point so far (with a margin, so that no triangle that could win is
// skipped). The plain list with the full scans is kept as a reference mode
// for tests.

#include "core/list.h"
#include "core/map.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/spatial.h"

#include <cstdint>

class Navigation : public Spatial {
	OV_CLASS(Navigation, Spatial);

public:
	struct VertexKey {
		int32_t x = 0;
		int32_t y = 0;
		int32_t z = 0;
		bool operator<(const VertexKey &p_k) const {
			if (x != p_k.x) {
				return x < p_k.x;
			}
			if (y != p_k.y) {
				return y < p_k.y;
			}
			return z < p_k.z;
		}
		bool operator==(const VertexKey &p_k) const { return x == p_k.x && y == p_k.y && z == p_k.z; }
	};

	struct NavMesh;
	struct Polygon;

	struct ConnectionPending {
		Polygon *polygon = nullptr;
		int edge = -1;
	};

	struct Polygon {
		struct Edge {
			VertexKey vertex_key;
			Polygon *connected = nullptr;
			int connected_edge = -1;
			List<ConnectionPending>::Element *pending_element = nullptr;
		};

		Vector<Edge> edges;
		Vector3 center;
		float distance = 0;  // path-search scratch: cost from the begin polygon
		int entry_edge = -1; // path-search scratch: edge it was reached through
		bool clockwise = false;
		NavMesh *owner_mesh = nullptr;
		int open_index = -1; // path-search scratch: slot in the open list's heap
		// Bounds of the key positions: no point of the fan lies nearer to a
		// query point than the box does.
		Vector3 box_min;
		Vector3 box_max;
	};

	struct EdgeKey {
		VertexKey lo;
		VertexKey hi;
		EdgeKey() {}
		EdgeKey(const VertexKey &p_a, const VertexKey &p_b) {
			if (p_b < p_a) {
				lo = p_b;
				hi = p_a;
			} else {
				lo = p_a;
				hi = p_b;
			}
		}
		bool operator<(const EdgeKey &p_k) const {
			if (lo == p_k.lo) {
				return hi < p_k.hi;
			}
			return lo < p_k.lo;
		}
	};

	struct Connection {
		Polygon *first = nullptr;
		int first_edge = -1;
		Polygon *second = nullptr;
		int second_edge = -1;
		List<ConnectionPending> pending;
	};

	struct NavMesh {
		uint32_t owner = 0; // instance ID; 0 for none
		Transform xform;
		bool linked = false;
		Ref<NavigationMesh> mesh;
		List<Polygon> polygons;
	};

private:
	Map<EdgeKey, Connection> connection_map;
	float cell_size = 0.01f;
	Map<int, NavMesh> navmesh_map;
	int next_id = 1;
	Vector3 up_vector = Vector3(0, 1, 0);
	bool reference_open_list = false;

	void _navmesh_link(int p_id);
	void _navmesh_unlink(int p_id);
	bool _key_of(const Vector3 &p_pos, VertexKey &r_key) const;
	Vector3 _key_pos(const VertexKey &p_key) const;
	Vector3 _vertex(const Polygon &p_poly, int p_edge) const;
	void _clip_path(Vector<Vector3> &path, Polygon *from_poly, const Vector3 &p_to_point, Polygon *p_to_poly);

	// The closest point on every fan triangle, in scan order; the strictly
	// nearest wins. False when there is no triangle.
	bool _closest(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal, const NavMesh **r_mesh) const;

protected:
	static void _bind_methods();

public:
	int navmesh_create(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner = nullptr);
	void navmesh_set_transform(int p_id, const Transform &p_xform);
	void navmesh_remove(int p_id);

	Vector<Vector3> get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize = true);
	Vector3 get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, const bool &p_use_collision = false);
	Vector3 get_closest_point(const Vector3 &p_point);
	Vector3 get_closest_point_normal(const Vector3 &p_point);
	Object *get_closest_point_owner(const Vector3 &p_point);

	void set_up_vector(const Vector3 &p_up) { up_vector = p_up; }
	Vector3 get_up_vector() const { return up_vector; }

	// For tests and tools: the graph as it stands.
	const Map<int, NavMesh> &get_navmesh_map() const { return navmesh_map; }
	const Map<EdgeKey, Connection> &get_connection_map() const { return connection_map; }
	// Tests: search with the plain open list and the full scans that the
	// heap and the box test must match.
	void set_reference_open_list(bool p_enable) { reference_open_list = p_enable; }

	Navigation() {}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_H
