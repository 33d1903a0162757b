#ifndef ORVANE_SCENE_RESOURCES_MULTIMESH_H
#define ORVANE_SCENE_RESOURCES_MULTIMESH_H

// MultiMesh: one mesh drawn many times, each instance with its own
// transform and colour. The instances live only in the visual server's
// multimesh (transforms exactly, colours as four bytes); the resource keeps
// the mesh, the bounds it reports and the server handle, and every
// per-instance read asks the server. The bounds are never computed behind
// the caller's back: set_aabb or generate_aabb.
//
// Stored form, in this order so the count is in place before the arrays
// that must match it: "instance_count", "mesh", "aabb", then
// "transform_array" (four Vector3 per instance: the basis rows, then the
// origin) and "color_array" (one Color per instance).

#include "scene/resources/mesh.h"

class MultiMesh : public Resource {
	OV_CLASS(MultiMesh, Resource);

	AABB aabb;
	Ref<Mesh> mesh;
	RID multimesh;

protected:
	static void _bind_methods();

	void _set_transform_array(const DVector<Vector3> &p_array);
	DVector<Vector3> _get_transform_array() const;
	void _set_color_array(const DVector<Color> &p_array);
	DVector<Color> _get_color_array() const;

public:
	// The most instances one multimesh holds, from a script or a file.
	enum { MAX_INSTANCES = 1 << 20 };

	static void register_custom_data_to_otdb();
	String get_base_extension() const override { return "mmsh"; }
	RID get_rid() const override { return multimesh; }

	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }

	// A count below 0 or above MAX_INSTANCES is refused and the instances
	// are kept.
	void set_instance_count(int p_count);
	int get_instance_count() const;

	void set_instance_transform(int p_instance, const Transform &p_transform);
	Transform get_instance_transform(int p_instance) const;
	void set_instance_color(int p_instance, const Color &p_color);
	Color get_instance_color(int p_instance) const;

	void set_aabb(const AABB &p_aabb);
	virtual AABB get_aabb() const { return aabb; }
	void generate_aabb();

	MultiMesh();
	~MultiMesh();
};

#endif // ORVANE_SCENE_RESOURCES_MULTIMESH_H
