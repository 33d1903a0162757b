#ifndef ORVANE_SCENE_2D_NAVIGATION_POLYGON_H
#define ORVANE_SCENE_2D_NAVIGATION_POLYGON_H

// NavigationPolygon: the walkable area of a 2D scene. A shared vertex array
// and a list of polygons, each a list of indices into it, entered directly
// or derived from closed outlines by make_polygons_from_outlines. Direct
// input is not validated: indices are checked where they are used (linking
// skips a bad polygon, the debug drawing stops).
//
// After a successful make_polygons_from_outlines every index lies inside the
// vertex array, every polygon is a convex piece of the outlined area and no
// two vertices are equal. The outlines themselves are never changed by it.
//
// Stored form: "vertices" (Vector2Array), "polygons" (Array of IntArray) and
// "outlines" (Array of Vector2Array), storage and network only (usage 5).
// Only a successful make_polygons_from_outlines emits "changed".
//
// NavigationPolygonInstance: places a NavigationPolygon in a 2D scene. While
// inside the tree, enabled and holding a resource, it keeps the resource
// registered with the nearest Navigation2D above it (found through an
// unbroken chain of Node2D parents, itself included), under its transform
// relative to that node and with itself as owner. `nav_id` is not -1 only
// then. Under the editor or navigation debug hint it draws the polygons as
// filled fans in the debug colour of its enabled state.

#include "core/resource.h"
#include "scene/2d/node_2d.h"

class Navigation2D;

class NavigationPolygon : public Resource {
	OV_CLASS(NavigationPolygon, Resource);

	struct Polygon {
		Vector<int> indices;
	};

	DVector<Vector2> vertices;
	Vector<Polygon> polygons;
	Vector<DVector<Vector2>> outlines;

protected:
	static void _bind_methods();

	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;
	void _set_outlines(const Array &p_array);
	Array _get_outlines() const;

public:
	void set_vertices(const DVector<Vector2> &p_vertices) { vertices = p_vertices; }
	DVector<Vector2> get_vertices() const { return vertices; }

	void add_polygon(const Vector<int> &p_polygon);
	int get_polygon_count() const { return polygons.size(); }
	Vector<int> get_polygon(int p_idx) const;
	// The indices of polygon p_idx in place, for the link (0 <= p_idx <
	// get_polygon_count()): no copy of the array.
	const Vector<int> &get_polygon_indices(int p_idx) const { return polygons[p_idx].indices; }
	void clear_polygons() { polygons.clear(); }

	void add_outline(const DVector<Vector2> &p_outline);
	void add_outline_at_index(const DVector<Vector2> &p_outline, int p_index);
	int get_outline_count() const { return outlines.size(); }
	void set_outline(int p_idx, const DVector<Vector2> &p_outline);
	DVector<Vector2> get_outline(int p_idx) const;
	void remove_outline(int p_idx);
	void clear_outlines() { outlines.clear(); }

	// Rebuilds vertices and polygons from the outlines: nesting parity
	// decides the holes (probed against each other outline from a point off
	// its border, so outlines that touch at a corner or a side keep their
	// nesting), the convex partition makes the pieces, and equal
	// corners become one vertex. On failure (including an outline point that
	// is not finite) it prints "convex partition failed!" and changes nothing.
	void make_polygons_from_outlines();

	NavigationPolygon() {}
};

class NavigationPolygonInstance : public Node2D {
	OV_CLASS(NavigationPolygonInstance, Node2D);

	bool enabled = true;
	int nav_id = -1;
	Navigation2D *navigation = nullptr;
	Ref<NavigationPolygon> navpoly;

	void _register();
	void _unregister();
	void _navpoly_changed();
	bool _debug_drawing() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly);
	Ref<NavigationPolygon> get_navigation_polygon() const { return navpoly; }

	// For tests: the registration id (-1 while none) and the navigation node.
	int get_nav_id() const { return nav_id; }
	Navigation2D *get_navigation() const { return navigation; }

	NavigationPolygonInstance() {}
};

#endif // ORVANE_SCENE_2D_NAVIGATION_POLYGON_H
