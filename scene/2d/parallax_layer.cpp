#include "scene/2d/parallax_layer.h"

#include "core/object_type_db.h"
#include "scene/2d/parallax_background.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

#include <cmath>

// p_v moved into [-p_period, 0) by a whole number of periods (0 and the
// multiples of the period give -p_period). Only for a finite positive
// period; other values come back as they are.
static double _parallax_wrap(double p_v, double p_period) {
	if (!(p_period > 0) || !std::isfinite(p_period)) {
		return p_v;
	}
	double r = std::fmod(p_v, p_period); // sign of p_v, |r| < p_period
	if (r >= 0) {
		r -= p_period;
	}
	return r;
}

void ParallaxLayer::_update_mirroring() {
	// The item is one of the background's canvas items only inside the tree.
	if (!is_inside_tree() || !get_parent()) {
		return;
	}
	ParallaxBackground *pb = get_parent()->cast_to<ParallaxBackground>();
	if (pb) {
		VisualServer::get_singleton()->canvas_set_item_mirroring(pb->get_world_2d()->get_canvas(), get_canvas_item(), mirroring);
	}
}

void ParallaxLayer::set_mirroring(const Vector2 &p_mirroring) {
	mirroring = p_mirroring;
	_update_mirroring();
}

void ParallaxLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			orig_offset = get_pos();
			_update_mirroring();
		} break;
	}
}

void ParallaxLayer::set_base_offset_and_scale(const Point2 &p_offset, float p_scale) {
	if (!is_inside_tree() || get_tree()->is_editor_hint()) {
		return;
	}
	Point2 new_ofs = ((orig_offset + p_offset) * motion_scale) * p_scale;
	if (mirroring.x != 0) {
		new_ofs.x = _parallax_wrap(new_ofs.x, (double)mirroring.x * p_scale);
	}
	if (mirroring.y != 0) {
		new_ofs.y = _parallax_wrap(new_ofs.y, (double)mirroring.y * p_scale);
	}
	set_pos(new_ofs);
	set_scale(Vector2(p_scale, p_scale));
}

void ParallaxLayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_motion_scale", "scale"), &ParallaxLayer::set_motion_scale);
	ObjectTypeDB::bind_method(_MD("get_motion_scale"), &ParallaxLayer::get_motion_scale);
	ObjectTypeDB::bind_method(_MD("set_mirroring", "mirror"), &ParallaxLayer::set_mirroring);
	ObjectTypeDB::bind_method(_MD("get_mirroring"), &ParallaxLayer::get_mirroring);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion/scale"), "set_motion_scale", "get_motion_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion/mirroring"), "set_mirroring", "get_mirroring");
}
