#ifndef ORVANE_SCENE_RESOURCES_POLYGON_PATH_FINDER_H
#define ORVANE_SCENE_RESOURCES_POLYGON_PATH_FINDER_H

// PolygonPathFinder: paths inside a polygonal area.
//
// The area is given as N points and the boundary segments ("edges") joining
// them. Setup builds a visibility graph over the points: two points are
// connected when they share an edge, or when the midpoint between them is
// inside and no other edge crosses the line between them. A query joins its
// two ends to the graph as temporary nodes and searches it best-first,
// stopping the first time the end is reached (so the path is short, not
// necessarily shortest).
//
// Layout of `points`: the N user points at 0..N-1, then two scratch entries
// that only find_path uses, the start at N and the end at N + 1. Outside
// find_path no connection set names N or N + 1 and every index in a
// connection set or an edge is below N; loading refuses data that would break
// this. Edges store their smaller index first.

#include "core/math/math_2d.h"
#include "core/resource.h"
#include "core/set.h"

class PolygonPathFinder : public Resource {
	OV_CLASS(PolygonPathFinder, Resource);

public:
	struct Edge {
		int points[2];

		bool operator<(const Edge &p_edge) const {
			if (points[0] == p_edge.points[0]) {
				return points[1] < p_edge.points[1];
			}
			return points[0] < p_edge.points[0];
		}
		bool operator==(const Edge &p_edge) const { return points[0] == p_edge.points[0] && points[1] == p_edge.points[1]; }

		Edge(int p_a = 0, int p_b = 0) {
			points[0] = p_a < p_b ? p_a : p_b;
			points[1] = p_a < p_b ? p_b : p_a;
		}
	};

	struct Point {
		Vector2 pos;
		Set<int> connections;
		float distance = 0; // search scratch
		float penalty = 0;
		int prev = -1; // search scratch; -1 while unvisited
	};

private:
	Vector2 outside_point; // beyond every point: the far end of the inside test's ray
	Rect2 bounds;
	Vector<Point> points;
	Set<Edge> edges;

	bool _is_point_inside(const Vector2 &p_point) const;
	void _place_outside_point(const Vector2 &p_max);
	Vector2 _closest_boundary(const Vector2 &p_point, Edge *r_edge, bool *r_found) const;

protected:
	static void _bind_methods();

public:
	void setup(const Vector2Array &p_points, const IntArray &p_connections);
	Vector2Array find_path(const Vector2 &p_from, const Vector2 &p_to);
	Vector2Array get_intersections(const Vector2 &p_from, const Vector2 &p_to) const;
	Vector2 get_closest_point(const Vector2 &p_point) const;
	bool is_point_inside(const Vector2 &p_point) const;
	void set_point_penalty(int p_point, float p_penalty);
	float get_point_penalty(int p_point) const;
	Rect2 get_bounds() const;

	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

	PolygonPathFinder() {}
};

#endif // ORVANE_SCENE_RESOURCES_POLYGON_PATH_FINDER_H
