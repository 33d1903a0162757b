#ifndef ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H
#define ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H

// OccluderPolygon2D: a shadow-casting outline, owning one occluder polygon
// of the visual server. The whole point list always travels to the server
// together with the current closed flag, so the server ends with the right
// segments whatever order the three properties are set in (a closed flag set
// while there are no points is only stored). Shared by LightOccluder2D nodes
// and tile set tiles.
//
// LightOccluder2D: a Node2D owning one light occluder of the visual server,
// tied to its polygon's server object (the server follows later changes of
// the polygon by itself), attached to the node's canvas while the node is in
// it, with the node's global transform from the moment it joins. Hiding the
// node does not switch the occluder off. With the editor hint on, the node
// also draws its polygon so it can be seen.

#include "core/resource.h"
#include "scene/2d/node_2d.h"

class OccluderPolygon2D : public Resource {
	OV_CLASS(OccluderPolygon2D, Resource);

public:
	// Passed to the server unchanged as its cull mode.
	enum CullMode : int {
		CULL_DISABLED,
		CULL_CLOCKWISE,
		CULL_COUNTER_CLOCKWISE
	};

private:
	RID occ_polygon;
	DVector<Vector2> polygon;
	bool closed = true;
	CullMode cull = CULL_DISABLED;

protected:
	static void _bind_methods();

public:
	void set_closed(bool p_closed);
	bool is_closed() const { return closed; }
	void set_cull_mode(CullMode p_mode);
	CullMode get_cull_mode() const { return cull; }
	void set_polygon(const DVector<Vector2> &p_polygon);
	DVector<Vector2> get_polygon() const { return polygon; }

	RID get_rid() const override { return occ_polygon; }

	OccluderPolygon2D();
	~OccluderPolygon2D();
};

class LightOccluder2D : public Node2D {
	OV_CLASS(LightOccluder2D, Node2D);

	RID occluder;
	Ref<OccluderPolygon2D> occluder_polygon;
	int mask = 1;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _poly_changed();

	void set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon);
	Ref<OccluderPolygon2D> get_occluder_polygon() const { return occluder_polygon; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return mask; }

	// For tests: the server occluder.
	RID get_occluder_rid() const { return occluder; }

	LightOccluder2D();
	~LightOccluder2D();
};

#endif // ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H
