#ifndef ORVANE_SCENE_2D_NAVIGATION2D_H
#define ORVANE_SCENE_2D_NAVIGATION2D_H

// Navigation2D: a Node2D that keeps registered navigation polygons (from
// NavigationPolygonInstance nodes, with themselves as owner, and from tile
// maps, without one) and links all their polygons into one graph, over which
// it answers path and closest-point queries. Everything kept and every
// position taken or returned is in the node's own local space; registrations
// stay while the node is outside the tree.
//
// The graph (records, connections, the spatial index: navigation_graph.h).
// A vertex's key is its cell on a square grid of side `cell_size` (1.0):
// floor(v / cell_size) on each axis, the quotient taken in float and floored
// in double, as two signed 32-bit integers packed into one 64-bit word
// (column low, row high) and ordered as that unsigned word. Two polygons are
// neighbours across an edge when both end keys are equal, in either
// direction.
//
// The queries work on snapped positions (a key's cell corner), never on the
// exact transformed vertices. They walk the graph's index and answer what a
// scan of every polygon in scan order answers (see navigation2d.cpp for the
// boxes that bound the containment test); a query point that is not finite
// or beyond 2^20 is answered by that scan itself.
//
// A vertex whose cell index is not finite or leaves the 32-bit range makes
// its polygon invalid: it is left out with the "!valid" report. Owners are
// kept as instance IDs and looked up at each owner query, so a freed owner
// answers null. A null resource is refused by navpoly_create (-1).

#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/navigation_graph.h"

#include <cstdint>

// The 2D kind of navigation graph (see navigation_graph.h).
struct Navigation2DKind {
	typedef Vector2 Vec;
	typedef Matrix32 Xform;
	typedef NavigationPolygon Resource;
	static constexpr int DIM = 2;
	struct MarkScratch {
		Vector2 entry; // path-search scratch: where the search entered
	};
	// A step costs the distance between entry points on shared edges (see
	// get_simple_path), worked out from the links' corners.
	static constexpr bool center_steps = false;
	// The search asks for a polygon's neighbours' blocks when it first
	// reaches it (see NavigationGraph::_search): with two lines a polygon, a
	// large mesh comes from memory more often than in 3D, and on the open
	// grid of 240 cells a side the query took 0.75-0.86 of the time it
	// takes asking at the expansion.
	static constexpr bool ask_at_reach = true;
	// A polygon's search block has no room for its open-list entry. Its
	// centre is in the block's first line, which the search has at hand when
	// it first reaches the polygon and works out the estimate from the
	// centre; the route it was reached by is kept apart, written there and
	// read back only by the route found. On the open grid of 240 cells a
	// side, the centres read from an array of their own took 14% of the
	// query's time, waiting on memory.
	static constexpr bool open_in_block = false;
	static constexpr bool center_in_block = true;
	// No query of the 2D node looks through a box only.
	static constexpr bool cell_index = false;
	// An edge from its corner to the next, as the nearest-point rule of the
	// path search and the queries takes it, worked out once at the link.
	struct LinkScratch {
		Vector2 corner; // the snapped position of its first vertex
		Vector2 direction; // towards the next corner, of unit length unless length is below 1e-10
		float length = 0;
	};

	struct VertexKey {
		uint64_t bits = 0;
		int32_t x() const { return (int32_t)(uint32_t)(bits & 0xffffffffu); }
		int32_t y() const { return (int32_t)(uint32_t)(bits >> 32); }
		bool operator<(const VertexKey &p_k) const { return bits < p_k.bits; }
		bool operator==(const VertexKey &p_k) const { return bits == p_k.bits; }
		uint64_t hash() const { return bits; }
	};

	static const NavigationGraphNames names;
	static void report(const char *p_function, int p_line, const char *p_text);
};

class Navigation2D : public Node2D {
	OV_CLASS(Navigation2D, Node2D);

public:
	typedef NavigationGraph<Navigation2DKind> Graph;
	typedef Navigation2DKind::VertexKey VertexKey;
	typedef Graph::NavMesh NavMesh;
	typedef Graph::Polygon Polygon;
	typedef Graph::EdgeKey EdgeKey;
	typedef Graph::ConnectionMap ConnectionMap;

private:
	friend Graph;
	Graph graph;
	float cell_size = 1.0f;
	bool reference_open_list = false;

	bool _key_of(const Vector2 &p_pos, VertexKey &r_key) const;
	Vector2 _vertex(const Polygon &p_poly, int p_edge) const;
	bool _build_polygon(Polygon &p, Graph::PolygonBounds &r_bounds, Polygon::Edge *edges, Graph::Link *links, const int *p_indices, int p_count, const Vector2 *p_vertices, int p_vertex_count) const;
	// The first polygon in scan order whose fan holds the point, or null.
	const Polygon *_containing(const Vector2 &p_point) const;
	// The nearest edge point to p_point whose distance (squared when
	// p_squared) is below p_below; the earliest in scan order on ties. Null
	// when there is none.
	const Polygon *_nearest_edge_point(const Vector2 &p_point, bool p_squared, float p_below, Vector2 &r_point, float &r_distance) const;
	// Closest point or owner: the polygon that holds the answer; null when
	// there is no linked polygon edge.
	const Polygon *_closest(const Vector2 &p_point, Vector2 &r_point) const;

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
	const Map<int, NavMesh> &get_navpoly_map() const { return graph.get_meshes(); }
	const ConnectionMap &get_connection_map() const { return graph.get_connections(); }
	int get_navpoly_count() const { return graph.get_meshes().size(); }
	// Tests: search with the plain open list and answer every query by a
	// full scan, which the heap and the index must match.
	void set_reference_open_list(bool p_enable) { reference_open_list = p_enable; }

	Navigation2D() {}
};

#endif // ORVANE_SCENE_2D_NAVIGATION2D_H
