#ifndef ORVANE_SCENE_3D_NAVIGATION_MESH_H
#define ORVANE_SCENE_3D_NAVIGATION_MESH_H

// NavigationMesh: the walkable surface of one piece of a 3D level. One shared
// vertex array and a list of polygons, each an ordered list of indices into
// it. The resource checks nothing about its content (index ranges, sizes,
// convexity, winding): whoever reads it does. A Navigation node reads it only
// while linking it, so later edits reach a graph only at the next link.
//
// Stored form: "vertices" (Vector3Array) and "polygons" (Array of IntArray),
// both storage and network only (usage 5).
//
// The debug mesh (the outline lines of the polygons' fan triangles) is built
// by the first get_debug_mesh and kept for the life of the resource: later
// edits do not change it.

#include "core/resource.h"
#include "scene/resources/mesh.h"

class NavigationMesh : public Resource {
	OV_CLASS(NavigationMesh, Resource);

	struct Polygon {
		Vector<int> indices;
	};

	// Key of the debug mesh's edge map: the greater snapped endpoint in
	// `from`, compared x, y, z of `from` and then of `to`.
	struct _EdgeKey {
		Vector3 from;
		Vector3 to;
		bool operator<(const _EdgeKey &p_key) const;
	};

	DVector<Vector3> vertices;
	Vector<Polygon> polygons;
	Ref<Mesh> debug_mesh;

protected:
	static void _bind_methods();

	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;

public:
	void set_vertices(const DVector<Vector3> &p_vertices) { vertices = p_vertices; }
	DVector<Vector3> get_vertices() const { return vertices; }

	void add_polygon(const Vector<int> &p_polygon);
	int get_polygon_count() const { return polygons.size(); }
	Vector<int> get_polygon(int p_idx) const;
	// The indices of polygon p_idx in place, for the link (0 <= p_idx <
	// get_polygon_count()): no copy of the array.
	const Vector<int> &get_polygon_indices(int p_idx) const { return polygons[p_idx].indices; }
	void clear_polygons() { polygons.clear(); }

	// Replaces the content with the indexed triangle surfaces of the mesh:
	// every whole triangle of an index array becomes one polygon. A trailing
	// partial triangle is ignored and an index whose shifted value leaves the
	// int range is refused with a report (the triangle is skipped). A null
	// mesh empties the resource and is reported.
	void create_from_mesh(const Ref<Mesh> &p_mesh);

	// The outline line mesh, built once (see the top of the file). Triangles
	// with an index outside the vertex array are skipped.
	Ref<Mesh> get_debug_mesh();

	NavigationMesh() {}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_MESH_H
