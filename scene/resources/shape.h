#ifndef ORVANE_SCENE_RESOURCES_SHAPE_H
#define ORVANE_SCENE_RESOURCES_SHAPE_H

// Shape: the base of the 3D collision shape resources. Each kind creates one
// shape of the 3D physics server in its constructor and hands the handle
// here; the handle never changes and the server shape is freed with the
// resource. Every kind saves as "Shape" under the extension "shp". With no 3D
// physics server the handle is empty and nothing is sent.
//
// The debug mesh is the kind's outline (point pairs, one line each) as one
// lines surface, built on first request and never rebuilt.

#include "core/resource.h"
#include "scene/resources/mesh.h"
#include "servers/physics_server.h"

class Shape : public Resource {
	OV_CLASS(Shape, Resource);

	RID shape;
	Ref<Mesh> debug_mesh_cache;

protected:
	// A new server shape of the kind, or an empty handle without a server.
	static RID _create_shape(PhysicsServer::ShapeType p_type);
	// The kind's whole parameter set, to the server shape.
	void _send_data(const Variant &p_data);

	explicit Shape(RID p_rid);

public:
	String get_save_type() const override { return "Shape"; }
	String get_base_extension() const override { return "shp"; }
	RID get_rid() const override { return shape; }

	// The outline, an even number of points in the shape's own space.
	virtual Vector<Vector3> _gen_debug_mesh_lines() = 0;

	Ref<Mesh> get_debug_mesh();
	// Appends the outline, placed by p_xform, to p_array.
	void add_vertices_to_array(DVector<Vector3> &p_array, const Transform &p_xform);

	Shape();
	~Shape();
};

#endif // ORVANE_SCENE_RESOURCES_SHAPE_H
