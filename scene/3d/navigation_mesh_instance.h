#ifndef ORVANE_SCENE_3D_NAVIGATION_MESH_INSTANCE_H
#define ORVANE_SCENE_3D_NAVIGATION_MESH_INSTANCE_H

// NavigationMeshInstance: places a NavigationMesh in a level. While inside
// the tree, enabled and holding a mesh, it keeps the mesh registered with the
// nearest Navigation above it (found through an unbroken chain of Spatial
// parents, itself included) under its transform relative to that node, and
// keeps the registered transform current when it or an ancestor moves.
//
// `nav_id` is not -1 only while the node is inside the tree, `navigation`
// is set, the mesh is valid and the node is enabled; outside the tree
// `navigation` is null and `nav_id` is -1.
//
// In navigation debug mode a MeshInstance child made at tree entry shows the
// outline of the mesh held then, in the tree's navigation material (its
// disabled one while the node is disabled); it goes when the node leaves.

#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/spatial.h"
#include "scene/resources/material.h"

class NavigationMeshInstance : public Spatial {
	OV_CLASS(NavigationMeshInstance, Spatial);

	bool enabled = true;
	int nav_id = -1;
	Navigation *navigation = nullptr;
	Ref<NavigationMesh> navmesh;
	Node *debug_view = nullptr;

	void _register();
	void _unregister();
	Ref<Material> _debug_material();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh);
	Ref<NavigationMesh> get_navigation_mesh() const { return navmesh; }

	// For tests: the registration id (-1 while none) and the navigation node.
	int get_nav_id() const { return nav_id; }
	Navigation *get_navigation() const { return navigation; }

	NavigationMeshInstance() {}
};

#endif // ORVANE_SCENE_3D_NAVIGATION_MESH_INSTANCE_H
