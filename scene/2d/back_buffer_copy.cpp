/*
 * Keeps the visual server's copy request for this canvas item in step with two stored values, a
 * mode and a rectangle. The constructor and both setters end in _update_copy_mode, which sends the
 * whole request anew, so the two properties can be set in either order.
 */
#include "scene/2d/back_buffer_copy.h"

#include "core/object_type_db.h"
#include "servers/visual_server.h"

// Sends the default request, a 200 by 200 rectangle around the origin, so a node whose setters are
// never called still copies.
BackBufferCopy::BackBufferCopy() {
	_update_copy_mode();
}

void BackBufferCopy::_update_copy_mode() {
	switch (copy_mode) {
		case COPY_MODE_DISABLED:
			VisualServer::get_singleton()->canvas_item_set_copy_to_backbuffer(get_canvas_item(), false, Rect2());
			break;
		case COPY_MODE_RECT:
			VisualServer::get_singleton()->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, rect);
			break;
		case COPY_MODE_VIEWPORT:
			// An all-zero rectangle is the whole viewport to the server.
			VisualServer::get_singleton()->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, Rect2());
			break;
		default:
			break; // an unknown mode leaves the last request in force
	}
}

Rect2 BackBufferCopy::get_item_rect() const {
	return rect;
}

// The rectangle is kept in every mode but sent only in COPY_MODE_RECT.
void BackBufferCopy::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	_update_copy_mode();
}

Rect2 BackBufferCopy::get_rect() const {
	return rect;
}

void BackBufferCopy::set_copy_mode(CopyMode p_mode) {
	copy_mode = p_mode;
	_update_copy_mode();
}

BackBufferCopy::CopyMode BackBufferCopy::get_copy_mode() const {
	return copy_mode;
}

void BackBufferCopy::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &BackBufferCopy::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &BackBufferCopy::get_rect);
	ObjectTypeDB::bind_method(_MD("set_copy_mode", "copy_mode"), &BackBufferCopy::set_copy_mode);
	ObjectTypeDB::bind_method(_MD("get_copy_mode"), &BackBufferCopy::get_copy_mode);

	// The hint names follow the order of CopyMode, as the property holds the number: Rect is 1.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "copy_mode", PROPERTY_HINT_ENUM, "Disabled,Rect,Viewport"), "set_copy_mode", "get_copy_mode");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");

	BIND_CONSTANT(COPY_MODE_DISABLED);
	BIND_CONSTANT(COPY_MODE_RECT);
	BIND_CONSTANT(COPY_MODE_VIEWPORT);
}
