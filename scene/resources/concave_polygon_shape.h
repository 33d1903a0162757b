#ifndef ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_H
#define ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_H

// ConcavePolygonShape: a triangle soup (faces 3k, 3k + 1 and 3k + 2 form
// triangle k). The triangles live only in the server shape: every read asks
// the server. Resource files hold them through the property "data", which
// goes to and comes from the server shape unchanged.

#include "core/set.h"
#include "scene/resources/shape.h"

class ConcavePolygonShape : public Shape {
	OV_CLASS(ConcavePolygonShape, Shape);

	// A side of a triangle, its greater end point first; each side is drawn
	// once however many triangles share it.
	struct DrawEdge {
		Vector3 a;
		Vector3 b;
		bool operator<(const DrawEdge &p_edge) const {
			if (a == p_edge.a)
				return b < p_edge.b;
			return a < p_edge.a;
		}
		DrawEdge(const Vector3 &p_a = Vector3(), const Vector3 &p_b = Vector3()) {
			a = p_a;
			b = p_b;
			if (a < b)
				SWAP(a, b);
		}
	};

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_faces(const DVector<Vector3> &p_faces);
	DVector<Vector3> get_faces() const;

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape() {}

	ConcavePolygonShape();
};

#endif // ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_H
