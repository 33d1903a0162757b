#include "scene/3d/navigation_mesh_instance.h"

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
			navigation = nullptr;
		} break;
	}
}

void NavigationMeshInstance::set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh) {
	if (p_navmesh == navmesh) {
		return;
	}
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
	update_gizmo();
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
