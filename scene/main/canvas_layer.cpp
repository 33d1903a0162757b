/*
 * Keeps a canvas transform in two forms and passes changes on to the visual server. A component
 * setter first refreshes stale components, changes one, and lets _update_xform compose and send
 * the matrix; set_transform works the other way and leaves the components to be derived later.
 * _notification attaches the canvas on entering the tree and detaches it on leaving. viewport_rid
 * is the switch the setters share: while it is empty they change the stored values alone.
 */
#include "scene/main/canvas_layer.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

void CanvasLayer::set_layer(int p_xform) {
	layer = p_xform;
	// A detached layer has no viewport to tell; NOTIFICATION_ENTER_TREE sends the stored value
	// later.
	if (viewport_rid.is_valid()) {
		VisualServer::get_singleton()->viewport_set_canvas_layer(viewport_rid, world_2d->get_canvas(), layer);
	}
}

void CanvasLayer::set_transform(const Matrix32 &p_xform) {
	transform = p_xform;
	// Deriving the components here would cost a decomposition on each call; the flag puts it off
	// until a component is read or set.
	locrotscale_stale = true;
	if (viewport_rid.is_valid()) {
		VisualServer::get_singleton()->viewport_set_canvas_transform(viewport_rid, world_2d->get_canvas(), transform);
	}
}

// Example: a rotation of 90 degrees with scale (2, 3) gives cols[0] = (0, -2) and cols[1] = (3,
// 0). The components must be fresh before this runs, since it overwrites the whole matrix.
void CanvasLayer::_update_xform() {
	transform.cols[0] = Vector2(Math::cos(rotation) * scale.x, -Math::sin(rotation) * scale.x);
	transform.cols[1] = Vector2(Math::sin(rotation) * scale.y, Math::cos(rotation) * scale.y);
	transform.cols[2] = offset;
	if (viewport_rid.is_valid()) {
		VisualServer::get_singleton()->viewport_set_canvas_transform(viewport_rid, world_2d->get_canvas(), transform);
	}
}

void CanvasLayer::_update_locrotscale() {
	offset = transform.cols[2];
	rotation = transform.get_rotation();
	scale = transform.get_scale();
	locrotscale_stale = false;
}

// The getters derive the components first when they are stale: the derived
// values are then kept, as a setter would need them anyway.
void CanvasLayer::set_offset(const Vector2 &p_offset) {
	// Without this, composing would bring back the rotation and scale from before the last
	// set_transform.
	if (locrotscale_stale) {
		_update_locrotscale();
	}
	offset = p_offset;
	_update_xform();
}

Vector2 CanvasLayer::get_offset() const {
	if (locrotscale_stale) {
		// The cast lets a const getter fill the cached components; the transform itself does not
		// change.
		const_cast<CanvasLayer *>(this)->_update_locrotscale();
	}
	return offset;
}

void CanvasLayer::set_rotation(float p_radians) {
	if (locrotscale_stale) {
		_update_locrotscale();
	}
	rotation = p_radians;
	_update_xform();
}

float CanvasLayer::get_rotation() const {
	if (locrotscale_stale) {
		const_cast<CanvasLayer *>(this)->_update_locrotscale();
	}
	return rotation;
}

void CanvasLayer::set_scale(const Vector2 &p_scale) {
	if (locrotscale_stale) {
		_update_locrotscale();
	}
	scale = p_scale;
	_update_xform();
}

Vector2 CanvasLayer::get_scale() const {
	if (locrotscale_stale) {
		const_cast<CanvasLayer *>(this)->_update_locrotscale();
	}
	return scale;
}

void CanvasLayer::_set_rotationd(float p_rotation) {
	set_rotation(Math::deg2rad(p_rotation));
}

float CanvasLayer::_get_rotationd() const {
	return Math::rad2deg(get_rotation());
}

void CanvasLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			vp = nullptr;
			// The search starts at the layer itself and climbs, so the nearest viewport wins.
			for (Node *n = this; n && !vp; n = n->get_parent()) {
				vp = n->cast_to<Viewport>();
			}
			// Without a viewport the handler stops here with viewport_rid still empty, and later
			// setters do not call the server.
			CHECK_COND(!vp);
			viewport_rid = vp->get_viewport();
			VisualServer *vs = VisualServer::get_singleton();
			// The canvas is attached first, because the layer and the transform are set for a
			// canvas of that viewport.
			vs->viewport_attach_canvas(viewport_rid, world_2d->get_canvas());
			vs->viewport_set_canvas_layer(viewport_rid, world_2d->get_canvas(), layer);
			vs->viewport_set_canvas_transform(viewport_rid, world_2d->get_canvas(), transform);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (viewport_rid.is_valid()) {
				VisualServer::get_singleton()->viewport_remove_canvas(viewport_rid, world_2d->get_canvas());
			}
			// Cleared after the canvas is removed, so that changes made outside the tree are
			// stored but not sent.
			viewport_rid = RID();
		} break;
	}
}

Size2 CanvasLayer::get_viewport_size() const {
	// vp outlives the stay in the tree, so the pointer alone does not tell whether it may be used.
	if (!is_inside_tree() || !vp) {
		return Size2(1, 1);
	}
	return vp->get_visible_rect().size;
}

CanvasLayer::CanvasLayer() {
	world_2d = Ref<World2D>(memnew(World2D));
}

CanvasLayer::~CanvasLayer() {
	world_2d = Ref<World2D>();
}

void CanvasLayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer", "layer"), &CanvasLayer::set_layer);
	ObjectTypeDB::bind_method(_MD("get_layer"), &CanvasLayer::get_layer);
	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &CanvasLayer::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &CanvasLayer::get_transform);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &CanvasLayer::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &CanvasLayer::get_offset);
	ObjectTypeDB::bind_method(_MD("set_rotation", "rotation"), &CanvasLayer::set_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &CanvasLayer::get_rotation);
	ObjectTypeDB::bind_method(_MD("_set_rotationd", "rotationd"), &CanvasLayer::_set_rotationd);
	ObjectTypeDB::bind_method(_MD("_get_rotationd"), &CanvasLayer::_get_rotationd);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &CanvasLayer::set_scale);
	ObjectTypeDB::bind_method(_MD("get_scale"), &CanvasLayer::get_scale);
	ObjectTypeDB::bind_method(_MD("get_world_2d:Canvas"), &CanvasLayer::get_world_2d);
	ObjectTypeDB::bind_method(_MD("get_viewport"), &CanvasLayer::get_viewport);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1"), "set_layer", "get_layer");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	// The property goes through the degree wrappers, while the bound set_rotation and get_rotation
	// work in radians.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "rotation"), "_set_rotationd", "_get_rotationd");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
}
