/*
 * Keeps one stored colour and passes it to the visual server from the canvas notifications and
 * from the setter.
 */
#include "scene/2d/canvas_modulate.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

void CanvasModulate::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_CANVAS) {
		VisualServer::get_singleton()->canvas_set_modulate(get_canvas(), color);
	} else if (p_what == NOTIFICATION_EXIT_CANVAS) {
		// The canvas is looked up again here, so get_canvas() must still name the canvas being
		// left.
		VisualServer::get_singleton()->canvas_set_modulate(get_canvas(), Color(1, 1, 1, 1));
	}
}

void CanvasModulate::set_color(const Color &p_color) {
	color = p_color;
	// Outside the tree the colour is only stored; NOTIFICATION_ENTER_CANVAS sends it later.
	if (is_inside_tree()) {
		VisualServer::get_singleton()->canvas_set_modulate(get_canvas(), color);
	}
}

Color CanvasModulate::get_color() const {
	return color;
}

void CanvasModulate::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &CanvasModulate::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &CanvasModulate::get_color);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
}
