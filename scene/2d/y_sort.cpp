/*
 * Keeps the server's sort-by-y switch for this node's canvas item in step with sort_enabled; the
 * sorting itself is the server's work.
 */
#include "scene/2d/y_sort.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// The literal true has to agree with the initial value of sort_enabled.
YSort::YSort() {
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), true);
}

void YSort::set_sort_enabled(bool p_enabled) {
	sort_enabled = p_enabled;
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), sort_enabled);
}

bool YSort::is_sort_enabled() const {
	return sort_enabled;
}

void YSort::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sort_enabled", "enabled"), &YSort::set_sort_enabled);
	ObjectTypeDB::bind_method(_MD("is_sort_enabled"), &YSort::is_sort_enabled);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "sort/enabled"), "set_sort_enabled", "is_sort_enabled");
}
