/*
 * Draws a texture at a 2D node: Sprite takes a Texture and shows one frame of its grid or a free
 * region, while ViewportSprite takes the render target of a viewport found by node path. Both
 * connect the texture's changed signal to "update", so a change in the texture asks for a redraw,
 * and both have to disconnect before they let go of the reference. No rectangle is cached: drawing
 * and get_item_rect work theirs out from the members at each call, and item_rect_changed announces
 * that the bounds may differ.
 */
#include "scene/2d/sprite.h"

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "scene/main/viewport.h"

namespace {

// Texture sizes come from files and scripts: truncated toward zero through
// the one saturating conversion (NaN gives 0).
void truncated_size(const Size2 &p_size, int *r_w, int *r_h) {
	*r_w = real_to_int32(p_size.x);
	*r_h = real_to_int32(p_size.y);
}

// One constant serves both the registration and the emission of the signal, so the two names
// cannot drift apart.
const char *const FRAME_CHANGED = "frame_changed";

} // namespace

// ---------------------------------------------------------------------------
// Sprite
// ---------------------------------------------------------------------------

Sprite::~Sprite() {
	// The texture may be shared and outlive the sprite, so the connection made in set_texture is
	// undone here.
	if (texture.is_valid()) {
		texture->disconnect(CoreStringNames::singleton->changed, this, "update");
	}
}

// The editor's pivot is the offset itself: moving it shifts the drawn image, and set_offset takes
// care of the redraw and the new bounds.
void Sprite::edit_set_pivot(const Point2 &p_pivot) {
	set_offset(p_pivot);
}

Point2 Sprite::edit_get_pivot() const {
	return get_offset();
}

bool Sprite::edit_has_pivot() const {
	return true;
}

void Sprite::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
		return;
	}
	Size2 s;
	Rect2 src;
	// A region takes the place of the frame grid: frame, hframes and vframes have no effect on
	// drawing while it is on.
	if (region) {
		s = region_rect.size;
		src = region_rect;
	} else {
		s = texture->get_size();
		s = s / Size2(hframes, vframes);
		src.size = s;
		// Frames count along a row first, so hframes gives both column and row. A 256 x 128
		// texture with hframes 4 and vframes 2 has frames of 64 x 64; frame 6 is column 6 % 4 = 2,
		// row 6 / 4 = 1, and starts at (128, 64).
		src.pos.x = (frame % hframes) * s.x;
		src.pos.y = (frame / hframes) * s.y;
	}
	Point2 ofs = offset;
	if (centered) {
		ofs -= s / 2;
	}
	Rect2 dst_rect(ofs, s);
	// A flip is handed on as a negative size, with the position left as computed above.
	// get_item_rect ignores flips, which is why set_flip_h and set_flip_v only ask for a redraw.
	if (hflip) {
		dst_rect.size.x = -dst_rect.size.x;
	}
	if (vflip) {
		dst_rect.size.y = -dst_rect.size.y;
	}
	texture->draw_rect_region(get_canvas_item(), dst_rect, src, modulate);
}

void Sprite::set_texture(const Ref<Texture> &p_texture) {
	// Setting the same texture again leaves the existing connection alone.
	if (p_texture == texture) {
		return;
	}
	// This has to precede the assignment: afterwards the old texture could no longer be reached
	// through the member, and its connection would remain.
	if (texture.is_valid()) {
		texture->disconnect(CoreStringNames::singleton->changed, this, "update");
	}
	texture = p_texture;
	if (texture.is_valid()) {
		texture->set_flags(texture->get_flags()); // applies them again
		texture->connect(CoreStringNames::singleton->changed, this, "update");
	}
	update();
	item_rect_changed();
}

Ref<Texture> Sprite::get_texture() const {
	return texture;
}

void Sprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	item_rect_changed();
}

bool Sprite::is_centered() const {
	return centered;
}

void Sprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed();
}

Point2 Sprite::get_offset() const {
	return offset;
}

void Sprite::set_flip_h(bool p_flip) {
	hflip = p_flip;
	update();
}

bool Sprite::is_flipped_h() const {
	return hflip;
}

void Sprite::set_flip_v(bool p_flip) {
	vflip = p_flip;
	update();
}

bool Sprite::is_flipped_v() const {
	return vflip;
}

void Sprite::set_region(bool p_region) {
	if (p_region == region) {
		return;
	}
	region = p_region;
	update();
}

bool Sprite::is_region() const {
	return region;
}

void Sprite::set_region_rect(const Rect2 &p_region_rect) {
	// Compared before the assignment below overwrites the old value. With the region off the
	// rectangle is merely stored, since neither drawing nor get_item_rect reads it then.
	bool changed = region_rect != p_region_rect;
	region_rect = p_region_rect;
	if (region && changed) {
		update();
		item_rect_changed();
	}
}

Rect2 Sprite::get_region_rect() const {
	return region_rect;
}

// Valid frames run from 0 to vframes * hframes - 1: with 4 columns and 2 rows, 7 is accepted and 8
// refused. Set the grid before the frame, or an index meant for the larger grid is turned down.
void Sprite::set_frame(int p_frame) {
	// clang-format off
	CHECK_INDEX(p_frame, vframes*hframes);
	// clang-format on
	if (frame != p_frame) {
		item_rect_changed();
	}
	frame = p_frame;
	// Emitted for each accepted call, even when the frame number stays the same.
	emit_signal(FRAME_CHANGED);
}

int Sprite::get_frame() const {
	return frame;
}

void Sprite::set_vframes(int p_amount) {
	// Drawing and get_item_rect divide by this count, so 0 must not get in; a refused value leaves
	// the old one in place.
	CHECK_COND(p_amount < 1);
	vframes = p_amount;
	update();
	item_rect_changed();
}

int Sprite::get_vframes() const {
	return vframes;
}

void Sprite::set_hframes(int p_amount) {
	CHECK_COND(p_amount < 1);
	hframes = p_amount;
	update();
	item_rect_changed();
}

int Sprite::get_hframes() const {
	return hframes;
}

// Colour has no part in the bounds, so a redraw is enough.
void Sprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

Color Sprite::get_modulate() const {
	return modulate;
}

Rect2 Sprite::get_item_rect() const {
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	int w, h;
	if (region) {
		truncated_size(region_rect.size, &w, &h);
	} else {
		truncated_size(texture->get_size(), &w, &h);
		// Whole-number division drops the remainder: a texture 100 wide with hframes 3 gives w =
		// 33.
		w /= hframes;
		h /= vframes;
	}
	Point2 ofs = offset;
	if (centered) {
		// The halves are whole numbers as well. A single-frame texture of 65 x 33 with offset (0,
		// 0) gives the corner (-32, -16) and keeps the size 65 x 33.
		ofs -= Size2(w / 2, h / 2);
	}
	Size2 size(w, h);
	// Applies only when both sides are 0, so that the item keeps some extent; a size with one zero
	// side is returned as it is.
	if (w == 0 && h == 0) {
		size = Size2(1, 1);
	}
	return Rect2(ofs, size);
}

void Sprite::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &Sprite::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Sprite::get_texture);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &Sprite::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &Sprite::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Sprite::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Sprite::get_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "flip_h"), &Sprite::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &Sprite::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "flip_v"), &Sprite::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &Sprite::is_flipped_v);
	ObjectTypeDB::bind_method(_MD("set_region", "enabled"), &Sprite::set_region);
	ObjectTypeDB::bind_method(_MD("is_region"), &Sprite::is_region);
	ObjectTypeDB::bind_method(_MD("set_region_rect", "rect"), &Sprite::set_region_rect);
	ObjectTypeDB::bind_method(_MD("get_region_rect"), &Sprite::get_region_rect);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &Sprite::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &Sprite::get_frame);
	ObjectTypeDB::bind_method(_MD("set_vframes", "vframes"), &Sprite::set_vframes);
	ObjectTypeDB::bind_method(_MD("get_vframes"), &Sprite::get_vframes);
	ObjectTypeDB::bind_method(_MD("set_hframes", "hframes"), &Sprite::set_hframes);
	ObjectTypeDB::bind_method(_MD("get_hframes"), &Sprite::get_hframes);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &Sprite::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &Sprite::get_modulate);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo(FRAME_CHANGED));

	const String cls = get_type_static();
	const uint32_t zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	const uint32_t one = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", zero), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", one), "set_centered", "is_centered");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", zero), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h", PROPERTY_HINT_NONE, "", zero), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v", PROPERTY_HINT_NONE, "", zero), "set_flip_v", "is_flipped_v");
	// Both counts are registered ahead of "frame", whose setter checks against their product:
	// while both are still 1, only frame 0 is accepted.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1", one), "set_vframes", "get_vframes");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1", one), "set_hframes", "get_hframes");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX, "", zero), "set_frame", "get_frame");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", one), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "region", PROPERTY_HINT_NONE, "", zero), "set_region", "is_region");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect", PROPERTY_HINT_NONE, "", zero), "set_region_rect", "get_region_rect");
}

// ---------------------------------------------------------------------------
// ViewportSprite
// ---------------------------------------------------------------------------

ViewportSprite::~ViewportSprite() {
	_release_texture();
}

void ViewportSprite::edit_set_pivot(const Point2 &p_pivot) {
	set_offset(p_pivot);
}

Point2 ViewportSprite::edit_get_pivot() const {
	return get_offset();
}

bool ViewportSprite::edit_has_pivot() const {
	return true;
}

// Drops the connection and the reference together. A repeated call finds a null texture and does
// nothing, so tree exit, a new path and the destructor can all call it without knowing which came
// first.
void ViewportSprite::_release_texture() {
	if (texture.is_valid()) {
		texture->disconnect(CoreStringNames::singleton->changed, this, "update");
		texture = Ref<Texture>();
	}
}

// Expects the previous texture to be released already, because the assignment below overwrites the
// reference without disconnecting it. An empty path, a missing node or a node that is no Viewport
// leaves the texture null, and then nothing is drawn.
void ViewportSprite::_resolve() {
	if (viewport_path.is_empty()) {
		return;
	}
	Node *n = get_node(viewport_path);
	CHECK_COND(!n);
	Viewport *vp = n->cast_to<Viewport>();
	CHECK_COND(!vp);
	texture = vp->get_render_target_texture();
	// The viewport may hand back a null texture; there is then nothing to connect to, but the
	// bounds are still announced.
	if (texture.is_valid()) {
		texture->connect(CoreStringNames::singleton->changed, this, "update");
	}
	item_rect_changed();
}

void ViewportSprite::_notification(int p_what) {
	switch (p_what) {
		// The path is looked up on each entry, since the node it leads to depends on the tree
		// around this one; the exit case below lets go of the old texture first.
		case NOTIFICATION_ENTER_TREE:
			_resolve();
			break;
		case NOTIFICATION_EXIT_TREE:
			_release_texture();
			break;
		case NOTIFICATION_DRAW: {
			if (texture.is_null()) {
				break;
			}
			int w, h;
			// Uses the same truncation and whole-number halves as get_item_rect, so picture and
			// bounds agree: 320 x 240, centred with offset (0, 0), is drawn from (-160, -120).
			truncated_size(texture->get_size(), &w, &h);
			Point2 ofs = offset;
			if (centered) {
				ofs -= Size2(w / 2, h / 2);
			}
			Rect2 src_rect(Point2(), Size2(w, h));
			texture->draw_rect_region(get_canvas_item(), Rect2(ofs, src_rect.size), src_rect, modulate);
		} break;
	}
}

void ViewportSprite::set_viewport_path(const NodePath &p_viewport) {
	viewport_path = p_viewport;
	update();
	// Outside the tree the path is just stored; NOTIFICATION_ENTER_TREE resolves it later.
	if (!is_inside_tree()) {
		return;
	}
	// Releasing first keeps the old viewport's texture from staying connected, and shows nothing
	// if the new path fails to resolve.
	_release_texture();
	_resolve();
}

NodePath ViewportSprite::get_viewport_path() const {
	return viewport_path;
}

void ViewportSprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	item_rect_changed();
}

bool ViewportSprite::is_centered() const {
	return centered;
}

void ViewportSprite::set_offset(const Point2 &p_offset) {
	offset = p_offset;
	update();
	item_rect_changed();
}

Point2 ViewportSprite::get_offset() const {
	return offset;
}

void ViewportSprite::set_modulate(const Color &p_color) {
	modulate = p_color;
	update();
}

Color ViewportSprite::get_modulate() const {
	return modulate;
}

Rect2 ViewportSprite::get_item_rect() const {
	// Applies before the node enters the tree, after it leaves, and whenever the path gave no
	// texture.
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	int w, h;
	truncated_size(texture->get_size(), &w, &h);
	Point2 ofs = offset;
	if (centered) {
		ofs -= Size2(w / 2, h / 2);
	}
	Size2 size(w, h);
	if (w == 0 && h == 0) {
		size = Size2(1, 1);
	}
	return Rect2(ofs, size);
}

void ViewportSprite::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_viewport_path", "path"), &ViewportSprite::set_viewport_path);
	ObjectTypeDB::bind_method(_MD("get_viewport_path"), &ViewportSprite::get_viewport_path);
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &ViewportSprite::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &ViewportSprite::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &ViewportSprite::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &ViewportSprite::get_offset);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &ViewportSprite::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &ViewportSprite::get_modulate);

	const String cls = get_type_static();
	// The property is named "viewport" but holds the path; assigning it inside the tree looks the
	// viewport up at once.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "viewport", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_viewport_path", "get_viewport_path");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_centered", "is_centered");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_modulate", "get_modulate");
}
