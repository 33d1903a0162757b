#pragma once

// MeshInstance: shows a Mesh in the 3D world. Besides the base's material
// override and flags it offers one "morph/<target>" float per morph target
// of the mesh (each write goes to the server as that target's weight), binds
// its instance to the Skeleton at `skeleton_path`, and builds static
// collision for itself on request.
//
// Invariant: morph_tracks describes the mesh as it was at the last set_mesh
// and is empty while no mesh is held.

#include "core/map.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

class MeshInstance : public GeometryInstance {
	OV_CLASS(MeshInstance, GeometryInstance);

	Ref<Mesh> mesh;
	NodePath skeleton_path = NodePath("..");

	struct MorphTrack {
		int idx = 0;
		float value = 0;
	};
	Map<StringName, MorphTrack> morph_tracks;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }

	void set_skeleton_path(const NodePath &p_skeleton);
	NodePath get_skeleton_path() const { return skeleton_path; }
	void _resolve_skeleton_path();

	// A new StaticBody (in no tree) holding the mesh's shape, or null.
	Node *create_trimesh_collision_node();
	Node *create_convex_collision_node();
	// The same body named "<name>_col" added as a child, with a
	// CollisionShape under it holding that shape.
	void create_trimesh_collision();
	void create_convex_collision();

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	MeshInstance() {}
	~MeshInstance();
};
