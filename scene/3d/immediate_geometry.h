#pragma once

// ImmediateGeometry: geometry a script builds vertex by vertex each frame.
// Every call goes straight to the node's visual-server immediate; the node
// keeps only the box of the vertices added since the last clear and a
// reference to every texture passed to begin, so a texture the script let go
// stays alive while the immediate draws with it.

#include "core/list.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/texture.h"

class ImmediateGeometry : public GeometryInstance {
	OV_CLASS(ImmediateGeometry, GeometryInstance);

	RID im; // owned
	List<Ref<Texture>> cached_textures;
	bool empty = true;
	AABB aabb;

protected:
	static void _bind_methods();

public:
	void begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture = Ref<Texture>());
	void set_normal(const Vector3 &p_normal);
	void set_tangent(const Plane &p_tangent);
	void set_color(const Color &p_color);
	void set_uv(const Vector2 &p_uv);
	void set_uv2(const Vector2 &p_uv2);
	void add_vertex(const Vector3 &p_vertex);
	void end();
	void clear();

	// A sphere of p_lats x p_lons quads (6 vertices each) with outward
	// normals, inside a chunk the caller opened with PRIMITIVE_TRIANGLES.
	void add_sphere(int p_lats, int p_lons, float p_radius);

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	ImmediateGeometry();
	~ImmediateGeometry();
};
