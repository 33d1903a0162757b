/*
 * Keeps one navigation mesh linked into the Navigation node found at tree entry, driven by tree
 * notifications and by the two setters. Linking and unlinking go through _register() and
 * _unregister(), which keep nav_id in step, so the other methods test it against -1 to learn
 * whether a link exists. Outside the tree the setters store their value, and the next entry acts
 * on it.
 */
#include "scene/3d/navigation_mesh_instance.h"

#include "scene/3d/mesh_instance.h"
#include "scene/main/scene_main_loop.h"

// The caller makes sure that navigation is set, the mesh is valid, the node is enabled and nav_id
// is -1; a second call without _unregister() would overwrite the only record of the first id.
void NavigationMeshInstance::_register() {
	nav_id = navigation->navmesh_create(navmesh, get_relative_transform(navigation), this);
}

void NavigationMeshInstance::_unregister() {
	navigation->navmesh_remove(nav_id);
	nav_id = -1;
}

void NavigationMeshInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Spatial *c = this;
			while (c) {
				navigation = c->cast_to<Navigation>();
				if (navigation) {
					break;
				}
				c = c->get_parent_spatial();
			}
			if (navigation && enabled && navmesh.is_valid()) {
				_register();
			}
			if (navmesh.is_valid() && get_tree()->is_debugging_navigation_hint()) {
				MeshInstance *dm = memnew(MeshInstance);
				dm->set_mesh(navmesh->get_debug_mesh());
				dm->set_material_override(_debug_material());
				add_child(dm);
				debug_view = dm;
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (navigation && nav_id != -1) {
				navigation->navmesh_set_transform(nav_id, get_relative_transform(navigation));
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (navigation && nav_id != -1) {
				_unregister();
			}
			// Cleared after _unregister(), which still calls through it.
			navigation = nullptr;
			if (debug_view) {
				Node *view = debug_view;
				debug_view = nullptr;
				memdelete(view);
			}
		} break;
	}
}

void NavigationMeshInstance::set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh) {
	if (p_navmesh == navmesh) {
		return;
	}
	// The old mesh goes out under its own id before the member changes. A null mesh stops there,
	// leaving nav_id at -1.
	if (navigation && nav_id != -1) {
		_unregister();
	}
	navmesh = p_navmesh;
	if (navigation && navmesh.is_valid() && enabled) {
		_register();
	}
	update_gizmo();
}

void NavigationMeshInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled) {
		return;
	}
	enabled = p_enabled;
	// _debug_material() below needs the tree.
	if (!is_inside_tree()) {
		return;
	}
	if (!enabled) {
		if (nav_id != -1) {
			_unregister();
		}
	} else if (navigation && navmesh.is_valid()) {
		_register();
	}
	if (debug_view) {
		debug_view->cast_to<MeshInstance>()->set_material_override(_debug_material());
	}
	update_gizmo();
}

Ref<Material> NavigationMeshInstance::_debug_material() {
	SceneTree *tree = get_tree();
	return enabled ? tree->get_debug_navigation_material() : tree->get_debug_navigation_disabled_material();
}

void NavigationMeshInstance::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_navigation_mesh", "navmesh:NavigationMesh"), &NavigationMeshInstance::set_navigation_mesh);
	ObjectTypeDB::bind_method(_MD("get_navigation_mesh:NavigationMesh"), &NavigationMeshInstance::get_navigation_mesh);
	ObjectTypeDB::bind_method(_MD("set_enabled", "enabled"), &NavigationMeshInstance::set_enabled);
	ObjectTypeDB::bind_method(_MD("is_enabled"), &NavigationMeshInstance::is_enabled);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"), "set_navigation_mesh", "get_navigation_mesh");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
