#ifndef ORVANE_SCENE_3D_NAVIGATION_H
#define ORVANE_SCENE_3D_NAVIGATION_H

// Navigation: a Spatial that keeps registered navigation meshes and joins the
// polygons of all of them into one graph, over which it answers path and
// closest-point queries. Everything kept and every position taken or returned
// is in the node's own local space; its own transform is never applied, and
// being in or out of the tree changes nothing.
//
// The graph (records, connections, the spatial index: navigation_graph.h).
// Each vertex is quantised to a cell of edge `cell_size` (0.01): its key
// holds the three cell indices (floor(p / cell_size), the quotient taken in
// float and floored in double) as full 32-bit integers. Two polygons are
// neighbours across an edge when the edge's two vertex keys are equal (in
// either direction). A polygon's boxes are those of its key positions.
//
// A vertex whose cell index is not finite or leaves the 32-bit range makes
// its polygon invalid: it is left out of the graph with the "!valid" report,
// like a polygon with an index outside the vertex array.
//
// Owners are kept as instance IDs and looked up at each owner query, so an
// owner freed while still registered answers null rather than a dangling
// pointer. A null mesh is refused by navmesh_create (-1, with a report).
//
// Queries. The point queries and the placement of a path's ends walk the
// graph's index and answer what a scan of every triangle in scan order
// answers (the nearest, the earliest on ties). A query point that is not
// finite or beyond 1e15 is answered by that scan itself. The crossing test
// of get_closest_point_to_segment is taken over the polygons whose boxes,
// grown by a thousandth of the segment's length and of the graph's extent,
// meet the segment's box. The path search uses an indexed heap that picks
// what a plain list scanned in full would pick (see
// navigation_open_list.h). The plain list with the full scans is kept as a
// reference mode for tests.

#include "scene/3d/navigation_graph.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/spatial.h"

#include <cstdint>

// The 3D kind of navigation graph (see navigation_graph.h).
struct Navigation3DKind {
	typedef Vector3 Vec;
	typedef Transform Xform;
	typedef NavigationMesh Resource;
	static constexpr int DIM = 3;
	struct MarkScratch {}; // the 3D search keeps nothing more
	// A step costs the distance between the two polygons' centres, kept in
	// the link.
	static constexpr bool center_steps = true;
	// The search asks for a polygon's neighbours' blocks at its expansion
	// (see NavigationGraph::_search): with one line a polygon, asking at
	// its first reach measured no faster on the open grids of 128 to 240
	// cells a side (within the noise of a loaded machine), and asking at
	// the expansion takes 2% fewer instructions.
	static constexpr bool ask_at_reach = false;
	// A polygon's search block has room for its open-list entry and its
	// route, but not its centre, which the search reads from an array by
	// number.
	static constexpr bool open_in_block = true;
	static constexpr bool center_in_block = false;
	// Records of many polygons keep a grid of cells beside their tree, for
	// the crossings of short segments (see NavigationGraph::Cells).
	static constexpr bool cell_index = true;
	struct LinkScratch {
		float center_distance = 0;
	};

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
		uint64_t hash() const { return ((uint64_t)(uint32_t)x * 0x9e3779b1u) ^ ((uint64_t)(uint32_t)y << 21) ^ ((uint64_t)(uint32_t)z << 42) ^ (uint64_t)(uint32_t)z; }
	};

	static const NavigationGraphNames names;
	static void report(const char *p_function, int p_line, const char *p_text);
};

class Navigation : public Spatial {
	OV_CLASS(Navigation, Spatial);

public:
	typedef NavigationGraph<Navigation3DKind> Graph;
	typedef Navigation3DKind::VertexKey VertexKey;
	typedef Graph::NavMesh NavMesh;
	typedef Graph::Polygon Polygon;
	typedef Graph::EdgeKey EdgeKey;
	typedef Graph::ConnectionMap ConnectionMap;

private:
	friend Graph;
	Graph graph;
	float cell_size = 0.01f;
	Vector3 up_vector = Vector3(0, 1, 0);
	bool reference_open_list = false;

	bool _key_of(const Vector3 &p_pos, VertexKey &r_key) const;
	Vector3 _key_pos(const VertexKey &p_key) const;
	Vector3 _vertex(const Polygon &p_poly, int p_edge) const;
	bool _build_polygon(Polygon &p, Graph::PolygonBounds &r_bounds, Polygon::Edge *edges, Graph::Link *links, const int *p_indices, int p_count, const Vector3 *p_vertices, int p_vertex_count) const;
	void _clip_path(Vector<Vector3> &path, Polygon *from_poly, const Vector3 &p_to_point, Polygon *p_to_poly);

	// The closest point on any fan triangle; the strictly nearest wins, the
	// earliest in scan order on ties. Null when there is no triangle.
	const Polygon *_closest(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const;
	bool _nearest_on_fan(const Polygon &p, const Vector3 &p_point, float &r_d, Vector3 &r_point, Vector3 &r_normal) const;
	const Polygon *_closest_scan(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const;
	const Polygon *_closest_far(const Vector3 &p_point, Vector3 &r_point, Vector3 &r_normal) const;
	void _nearest_on_outline(const Polygon &p, const Vector3 &p_from, const Vector3 &p_to, float &r_d, Vector3 &r_point) const;
	Vector3 _closest_to_segment_scan(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const;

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
	const Map<int, NavMesh> &get_navmesh_map() const { return graph.get_meshes(); }
	const ConnectionMap &get_connection_map() const { return graph.get_connections(); }
	// Tests: search with the plain open list and answer every query by a
	// full scan, which the heap and the index must match.
	void set_reference_open_list(bool p_enable) { reference_open_list = p_enable; }

	Navigation() {}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_H
