#ifndef ORVANE_SCENE_2D_NAVIGATION2D_H
#define ORVANE_SCENE_2D_NAVIGATION2D_H

// Navigation2D: the node under which navigation polygons are registered and
// linked for path finding.
// FIXME: stand-in until 2D navigation lands. It keeps the registered
// polygons and their placements by id (ids from a counter, never reused) and
// links nothing, so no path is found yet.

#include "core/map.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"

class Navigation2D : public Node2D {
	OV_CLASS(Navigation2D, Node2D);

	struct NavPoly {
		Ref<NavigationPolygon> polygon;
		Matrix32 xform;
		Object *owner = nullptr;
	};
	Map<int, NavPoly> navpoly_map;
	int last_id = 1;

public:
	int navpoly_create(const Ref<NavigationPolygon> &p_polygon, const Matrix32 &p_xform, Object *p_owner = nullptr) {
		NavPoly np;
		np.polygon = p_polygon;
		np.xform = p_xform;
		np.owner = p_owner;
		const int id = last_id++;
		navpoly_map[id] = np;
		return id;
	}
	void navpoly_set_transform(int p_id, const Matrix32 &p_xform) {
		CHECK_COND(!navpoly_map.has(p_id));
		navpoly_map[p_id].xform = p_xform;
	}
	void navpoly_remove(int p_id) {
		CHECK_COND(!navpoly_map.has(p_id));
		navpoly_map.erase(p_id);
	}

	// For tests: the placements of the registered polygons, by id.
	int get_navpoly_count() const { return navpoly_map.size(); }
	bool has_navpoly(int p_id) const { return navpoly_map.has(p_id); }
	Matrix32 get_navpoly_transform(int p_id) const { return navpoly_map.has(p_id) ? navpoly_map[p_id].xform : Matrix32(); }

	Navigation2D() {}
};

#endif // ORVANE_SCENE_2D_NAVIGATION2D_H
