/*
 * Holds a list of textures and a node that draws one of them at a time. Adding, removing or
 * clearing entries emits "changed"; the node, connected to its current list, answers in
 * _res_changed by clamping its index again and asking for a redraw. Drawing and the item rectangle
 * both take their texture from _shown, which gives null for whatever cannot be shown. A list has
 * to be assigned before a frame is chosen, because set_frame does nothing without one.
 */
#include "scene/2d/animated_sprite.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "scene/scene_string_names.h"

// ---------------------------------------------------------------------------
// SpriteFrames
// ---------------------------------------------------------------------------

void SpriteFrames::add_frame(const Ref<Texture> &p_frame, int p_at_pos) {
	// The new entry goes before the one now at that position: with 3 frames, position 1 moves the
	// old 1 and 2 up, while 3 or more appends.
	if (p_at_pos >= 0 && p_at_pos < frames.size()) {
		frames.insert(p_at_pos, p_frame);
	} else {
		frames.push_back(p_frame);
	}
	emit_changed();
}

Ref<Texture> SpriteFrames::get_frame(int p_idx) const {
	CHECK_INDEX_V(p_idx, frames.size(), Ref<Texture>());
	return frames[p_idx];
}

void SpriteFrames::set_frame(int p_idx, const Ref<Texture> &p_frame) {
	CHECK_INDEX(p_idx, frames.size());
	frames[p_idx] = p_frame;
}

// A bad index is reported by the vector; "changed" goes out either way.
void SpriteFrames::remove_frame(int p_idx) {
	frames.remove(p_idx);
	emit_changed();
}

void SpriteFrames::clear() {
	frames.clear();
	emit_changed();
}

Array SpriteFrames::_get_frames() const {
	Array arr;
	arr.resize(frames.size());
	for (int i = 0; i < frames.size(); i++) {
		arr[i] = frames[i];
	}
	return arr;
}

// Anything that is not a texture loads as an empty entry.
void SpriteFrames::_set_frames(const Array &p_frames) {
	// The old entries are replaced as a whole: the list takes the array's length, so surplus
	// frames are dropped.
	frames.resize(p_frames.size());
	for (int i = 0; i < frames.size(); i++) {
		frames[i] = Ref<Texture>(p_frames[i]);
	}
}

void SpriteFrames::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_frame", "frame", "atpos"), &SpriteFrames::add_frame, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("get_frame_count"), &SpriteFrames::get_frame_count);
	ObjectTypeDB::bind_method(_MD("get_frame", "idx"), &SpriteFrames::get_frame);
	ObjectTypeDB::bind_method(_MD("set_frame", "idx", "txt"), &SpriteFrames::set_frame);
	ObjectTypeDB::bind_method(_MD("remove_frame", "idx"), &SpriteFrames::remove_frame);
	ObjectTypeDB::bind_method(_MD("clear"), &SpriteFrames::clear);
	ObjectTypeDB::bind_method(_MD("_set_frames"), &SpriteFrames::_set_frames);
	ObjectTypeDB::bind_method(_MD("_get_frames"), &SpriteFrames::_get_frames);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "frames", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_SKIP_IF_ZERO), "_set_frames", "_get_frames");
}

// ---------------------------------------------------------------------------
// AnimatedSprite
// ---------------------------------------------------------------------------

AnimatedSprite::~AnimatedSprite() {
	// The list is reference counted and can outlive the node, so the connection to this object is
	// cut here.
	if (frames.is_valid()) {
		frames->disconnect(CoreStringNames::singleton->changed, this, "_res_changed");
	}
}

void AnimatedSprite::edit_set_pivot(const Point2 &p_pivot) {
	set_offset(p_pivot);
}

Point2 AnimatedSprite::edit_get_pivot() const {
	return offset;
}

bool AnimatedSprite::edit_has_pivot() const {
	return true;
}

Ref<Texture> AnimatedSprite::_shown() const {
	// Testing the index here keeps get_frame from reporting an error: frame 3 of a 2-entry list is
	// simply nothing to show.
	if (frames.is_null() || frame < 0 || frame >= frames->get_frame_count()) {
		return Ref<Texture>();
	}
	return frames->get_frame(frame);
}

void AnimatedSprite::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	Ref<Texture> texture = _shown();
	if (texture.is_null()) {
		return;
	}
	const Size2 tsize = texture->get_size();
	const int w = real_to_int32(tsize.x);
	const int h = real_to_int32(tsize.y);
	Point2 ofs = offset;
	if (centered) {
		// Whole-number halves keep the corner on a whole pixel when the offset is whole: a 65
		// pixel wide texture starts at -32, not -32.5.
		ofs -= Size2(w / 2, h / 2);
	}
	Rect2 dst_rect(ofs, Size2(w, h));
	if (hflip) {
		// Mirroring is passed on as a negative size; the position stays that of the unmirrored
		// rectangle.
		dst_rect.size.x = -dst_rect.size.x;
	}
	if (vflip) {
		dst_rect.size.y = -dst_rect.size.y;
	}
	texture->draw_rect(get_canvas_item(), dst_rect, false, modulate);
}

void AnimatedSprite::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
	// The old connection is cut even when the same list is set again, since it is made anew below;
	// that leaves one connection, not two.
	if (frames.is_valid()) {
		frames->disconnect(CoreStringNames::singleton->changed, this, "_res_changed");
	}
	if (frames != p_frames) {
		frames = p_frames;
	}
	if (frames.is_valid()) {
		frames->connect(CoreStringNames::singleton->changed, this, "_res_changed");
		// The index chosen for the old list may lie past the end of the new one; this clamps it
		// and emits frame_changed if it moves.
		set_frame(frame);
	} else {
		// Without a list set_frame returns at once, so the index is reset directly and no
		// frame_changed goes out.
		frame = 0;
	}
	update();
}

void AnimatedSprite::set_frame(int p_frame) {
	if (frames.is_null()) {
		return;
	}
	const int n = frames->get_frame_count();
	int target = p_frame;
	// The empty list needs its own case, as n - 1 would give -1. With 4 frames, 7 becomes 3 and -2
	// becomes 0.
	if (n == 0) {
		target = 0;
	} else if (p_frame >= n) {
		target = n - 1;
	} else if (p_frame < 0) {
		target = 0;
	}
	// Choosing the frame already shown neither redraws nor signals; _res_changed therefore calls
	// update itself.
	if (target == frame) {
		return;
	}
	frame = target;
	update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite::_res_changed() {
	set_frame(frame);
	// The same index may now hold another texture, for example after an insertion before it, and
	// set_frame does not redraw when the index stays.
	update();
}

void AnimatedSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	// Centring moves the rectangle given by get_item_rect, so its change is announced too; the
	// flips and the tint leave it alone.
	item_rect_changed();
}

void AnimatedSprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed();
}

void AnimatedSprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	update();
}

void AnimatedSprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

void AnimatedSprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

Rect2 AnimatedSprite::get_item_rect() const {
	Ref<Texture> texture = _shown();
	if (texture.is_null()) {
		return Node2D::get_item_rect();
	}
	const Size2 tsize = texture->get_size();
	const int w = real_to_int32(tsize.x);
	const int h = real_to_int32(tsize.y);
	Point2 ofs = offset;
	if (centered) {
		ofs -= Size2(w / 2, h / 2);
	}
	Size2 size(w, h);
	// A texture of no size still gets a 1 by 1 rectangle; one with a single zero side, such as 0
	// by 8, keeps its size.
	if (w == 0 && h == 0) {
		size = Size2(1, 1);
	}
	return Rect2(ofs, size);
}

void AnimatedSprite::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sprite_frames", "sprite_frames:SpriteFrames"), &AnimatedSprite::set_sprite_frames);
	ObjectTypeDB::bind_method(_MD("get_sprite_frames:SpriteFrames"), &AnimatedSprite::get_sprite_frames);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &AnimatedSprite::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &AnimatedSprite::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &AnimatedSprite::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &AnimatedSprite::get_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "flip_h"), &AnimatedSprite::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &AnimatedSprite::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "flip_v"), &AnimatedSprite::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &AnimatedSprite::is_flipped_v);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &AnimatedSprite::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &AnimatedSprite::get_frame);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &AnimatedSprite::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &AnimatedSprite::get_modulate);
	// Bound because the connection to "changed" names this method by string.
	ObjectTypeDB::bind_method(_MD("_res_changed"), &AnimatedSprite::_res_changed);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("frame_changed"));

	const String cls = get_type_static();
	// Each flag has to agree with the member's starting value: centered starts true and modulate
	// as (1, 1, 1, 1), so these two take the one flag, the others the zero flag.
	const uint32_t zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	const uint32_t one = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames", zero), "set_sprite_frames", "get_sprite_frames");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX, "", zero), "set_frame", "get_frame");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", one), "set_centered", "is_centered");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", zero), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h", PROPERTY_HINT_NONE, "", zero), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v", PROPERTY_HINT_NONE, "", zero), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", one), "set_modulate", "get_modulate");
}
