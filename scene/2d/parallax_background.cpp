/*
 * Turns camera movement and scroll settings into one offset that is handed to the layers. Camera
 * calls and most setters store a value and then run the same placement pass, which combines the
 * offsets, applies the limits and visits the direct children. The pass does nothing outside the
 * tree, so values set there wait for a later call: entering the tree joins the camera group but
 * does not itself place the layers.
 */
#include "scene/2d/parallax_background.h"

#include "core/object_type_db.h"
#include "scene/2d/parallax_layer.h"

ParallaxBackground::ParallaxBackground() {
	set_layer(-1);
}

void ParallaxBackground::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The canvas layer's own entering ran first and found the viewport.
			group_name = "__cameras_" + itos(get_viewport().get_id());
			// The name stays in a member because leaving the tree removes the node by this same
			// string, without asking for the viewport again.
			add_to_group(group_name, false);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			remove_from_group(group_name);
		} break;
	}
}

void ParallaxBackground::_camera_moved(const Matrix32 &p_transform) {
	set_scroll_offset(p_transform.get_origin());
	// The dot product with (0.5, 0.5) is the mean of the two axis lengths: lengths 2 and 1 give a
	// scroll scale of 1.5.
	set_scroll_scale(p_transform.get_scale().dot(Vector2(0.5, 0.5)));
}

void ParallaxBackground::_update_scroll() {
	if (!is_inside_tree()) {
		return;
	}
	// The sign is turned so that the limits can be compared with the left and top edges of the
	// view. With a scroll offset of -300, zero base offset and base scale 1, x becomes 300; a view
	// 400 wide and limits 0 to 600 pull it back to 200, and the layers receive -200.
	Vector2 ofs = -(base_offset + offset * base_scale);
	const Size2 vps = get_viewport_size();
	// An axis whose end is not greater than its begin is not limited, so equal limits switch the
	// clamping off.
	if (limit_end.x > limit_begin.x) {
		if (ofs.x < limit_begin.x) {
			ofs.x = limit_begin.x;
		} else if (ofs.x + vps.x > limit_end.x) {
			ofs.x = limit_end.x - vps.x;
		}
	}
	if (limit_end.y > limit_begin.y) {
		if (ofs.y < limit_begin.y) {
			ofs.y = limit_begin.y;
		} else if (ofs.y + vps.y > limit_end.y) {
			ofs.y = limit_end.y - vps.y;
		}
	}
	ofs = -ofs;

	// The count is read again at every step.
	for (int i = 0; i < get_child_count(); i++) {
		// Children of other types give null here and keep their place.
		ParallaxLayer *l = get_child(i)->cast_to<ParallaxLayer>();
		if (l) {
			l->set_base_offset_and_scale(ofs, scale);
		}
	}
}

void ParallaxBackground::set_scroll_offset(const Vector2 &p_ofs) {
	offset = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_offset(const Vector2 &p_ofs) {
	base_offset = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_scale(const Vector2 &p_scale) {
	base_scale = p_scale;
	_update_scroll();
}

void ParallaxBackground::set_limit_begin(const Vector2 &p_ofs) {
	limit_begin = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_limit_end(const Vector2 &p_ofs) {
	limit_end = p_ofs;
	_update_scroll();
}

void ParallaxBackground::_bind_methods() {
	// Bound because the camera's group call finds the method by name.
	ObjectTypeDB::bind_method(_MD("_camera_moved"), &ParallaxBackground::_camera_moved);
	ObjectTypeDB::bind_method(_MD("set_scroll_offset", "ofs"), &ParallaxBackground::set_scroll_offset);
	ObjectTypeDB::bind_method(_MD("get_scroll_offset"), &ParallaxBackground::get_scroll_offset);
	ObjectTypeDB::bind_method(_MD("set_scroll_base_offset", "ofs"), &ParallaxBackground::set_scroll_base_offset);
	ObjectTypeDB::bind_method(_MD("get_scroll_base_offset"), &ParallaxBackground::get_scroll_base_offset);
	ObjectTypeDB::bind_method(_MD("set_scroll_base_scale", "scale"), &ParallaxBackground::set_scroll_base_scale);
	ObjectTypeDB::bind_method(_MD("get_scroll_base_scale"), &ParallaxBackground::get_scroll_base_scale);
	ObjectTypeDB::bind_method(_MD("set_limit_begin", "ofs"), &ParallaxBackground::set_limit_begin);
	ObjectTypeDB::bind_method(_MD("get_limit_begin"), &ParallaxBackground::get_limit_begin);
	ObjectTypeDB::bind_method(_MD("set_limit_end", "ofs"), &ParallaxBackground::set_limit_end);
	ObjectTypeDB::bind_method(_MD("get_limit_end"), &ParallaxBackground::get_limit_end);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll/offset"), "set_scroll_offset", "get_scroll_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll/base_offset"), "set_scroll_base_offset", "get_scroll_base_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll/base_scale"), "set_scroll_base_scale", "get_scroll_base_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll/limit_begin"), "set_limit_begin", "get_limit_begin");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll/limit_end"), "set_limit_end", "get_limit_end");
}
