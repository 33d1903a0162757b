#ifndef ORVANE_SCENE_2D_NAVIGATION2D_H
#define ORVANE_SCENE_2D_NAVIGATION2D_H

// Navigation2D: a Node2D that keeps registered navigation polygons (from
// NavigationPolygonInstance nodes, with themselves as owner, and from tile
// maps, without one) and links all their polygons into one graph, over which
// it answers path and closest-point queries. Everything kept and every
// position taken or returned is in the node's own local space; registrations
// stay while the node is outside the tree.
//
// The graph. A vertex's key is its cell on a square grid of side
// `cell_size` (1.0): floor(v / cell_size) on each axis, the quotient taken in
// float and floored in double, as two signed 32-bit integers packed into one
// 64-bit word (column low, row high) and ordered as that unsigned word. Two
// polygons are neighbours across an edge when both end keys are equal, in
// either direction. `connection_map` holds one entry per distinct edge key of
// the linked polygons:
//   - every edge of a linked polygon is its key's `first`, its `second`, or
//     one of its `pending` records (then `pending_element` is that record);
//   - `first` and `second` point at each other through their edges;
//     pending edges are unconnected; no `second`, no `pending`.
// Of more than two polygons on one edge the first two are joined and the
// rest wait in arrival order; unlinking one of the joined two promotes the
// oldest waiting one.
//
// The queries work on snapped positions (a key's cell corner), never on the
// exact transformed vertices.
//
// A vertex whose cell index is not finite or leaves the 32-bit range makes
// its polygon invalid: it is left out with the "!valid" report. Owners are
// kept as instance IDs and looked up at each owner query, so a freed owner
// answers null. A null resource is refused by navpoly_create (-1).

#include "core/list.h"
#include "core/map.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"

#include <cstdint>

class Navigation2D : public Node2D {
	OV_CLASS(Navigation2D, Node2D);

public:
	struct VertexKey {
		uint64_t bits = 0;
		int32_t x() const { return (int32_t)(uint32_t)(bits & 0xffffffffu); }
		int32_t y() const { return (int32_t)(uint32_t)(bits >> 32); }
		bool operator<(const VertexKey &p_k) const { return bits < p_k.bits; }
		bool operator==(const VertexKey &p_k) const { return bits == p_k.bits; }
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
		Vector2 center;
		Vector2 entry;      // path-search scratch: where the search entered
		float distance = 0; // path-search scratch: route length to `entry`
		int entry_edge = 0; // path-search scratch; the search resets it to -1
		bool clockwise = false;
		NavMesh *owner_mesh = nullptr;
		int open_index = -1; // path-search scratch: slot in the open list's heap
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
		Matrix32 xform;
		bool linked = false;
		Ref<NavigationPolygon> mesh;
		List<Polygon> polygons;
	};

private:
	Map<EdgeKey, Connection> connection_map;
	float cell_size = 1.0f;
	Map<int, NavMesh> navpoly_map;
	int next_id = 1;
	bool reference_open_list = false;

	void _navpoly_link(int p_id);
	void _navpoly_unlink(int p_id);
	bool _key_of(const Vector2 &p_pos, VertexKey &r_key) const;
	Vector2 _vertex(const Polygon &p_poly, int p_edge) const;
	// Closest point or owner: `r_mesh` is the record of the polygon that
	// holds the answer; false when there is no linked polygon edge.
	bool _closest(const Vector2 &p_point, Vector2 &r_point, const NavMesh **r_mesh) const;

protected:
	static void _bind_methods();

public:
	int navpoly_create(const Ref<NavigationPolygon> &p_mesh, const Matrix32 &p_xform, Object *p_owner = nullptr);
	void navpoly_set_transform(int p_id, const Matrix32 &p_xform);
	void navpoly_remove(int p_id);

	Vector<Vector2> get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize = true);
	Vector2 get_closest_point(const Vector2 &p_point);
	Object *get_closest_point_owner(const Vector2 &p_point);

	// For tests and tools: the graph as it stands.
	const Map<int, NavMesh> &get_navpoly_map() const { return navpoly_map; }
	const Map<EdgeKey, Connection> &get_connection_map() const { return connection_map; }
	int get_navpoly_count() const { return navpoly_map.size(); }
	// Tests: search with the plain open list that the heap must match.
	void set_reference_open_list(bool p_enable) { reference_open_list = p_enable; }

	Navigation2D() {}
};

#endif // ORVANE_SCENE_2D_NAVIGATION2D_H
