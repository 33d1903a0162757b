#pragma once

// Quad: a flat rectangle in the plane through the node's origin that faces
// one axis. The node owns a visual-server mesh, its instance's base, and
// rebuilds its one surface (two triangles with normals and texture
// coordinates) at every setter call inside the tree, and once on entering
// the tree after changes made outside it (`needs_update`).

#include "scene/3d/visual_instance.h"

class Quad : public GeometryInstance {
	OV_CLASS(Quad, GeometryInstance);

	Vector3::Axis axis = Vector3::AXIS_Z;
	bool centered = true;
	Vector2 offset;
	Vector2 size = Vector2(1, 1);
	AABB aabb;
	bool configured = false; // the mesh holds the quad's surface
	bool pending_update = true;
	RID mesh; // owned

	void _update();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// An axis outside X, Y, Z is refused with an index error.
	void set_axis(int p_axis);
	int get_axis() const { return axis; }
	void set_size(const Vector2 &p_size);
	Vector2 get_size() const { return size; }
	void set_centered(bool p_enabled);
	bool is_centered() const { return centered; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	RID get_mesh() const { return mesh; }

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	Quad();
	~Quad();
};
