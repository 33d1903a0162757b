/*
 * Draws a flat textured rectangle in 3D space: a whole image, a region, a cell of a grid, or one
 * frame of a SpriteFrames. Changes to a sprite queue a single deferred redraw, which runs the
 * subclass's _draw. That clears the immediate geometry, works out the source and destination in
 * pixels and hands them to _draw_quad, which scales them, lays them on the chosen plane and
 * records the bounds. Modulate colours multiply down a chain of parent sprites and are cached
 * until marked dirty. Textures and frame sets reach the same queue through their changed signal.
 */
#include "scene/3d/sprite_3d.h"

#include <cmath>

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// A finite length or position in whole pixels, truncated toward zero as an
// int conversion would be, within +-2^24 (floats hold every whole pixel up
// to there; offsets and regions beyond it are clamped, never wrapped).
static int sprite_3d_whole_pixels(float p_value) {
	// Clamping comes before the conversion because converting a float that does not fit an int is
	// undefined in C++. For example, -2.7 gives -2 and 30000000 gives 16777216. A NaN would pass
	// both comparisons untouched, so callers must keep it out.
	const float limit = 16777216.0f;
	return int(p_value < -limit ? -limit : (p_value > limit ? limit : p_value));
}

// ---------------------------------------------------------------------------
// [SECTION] SpriteBase3D
// ---------------------------------------------------------------------------

Color SpriteBase3D::_get_color_accum() {
	// Returns the product of this sprite's modulate and those of its sprite ancestors. The
	// recursion stops at the first clean ancestor and leaves each sprite it passed through clean.
	// With alpha 0.5 on both parent and child, the child gets 0.25.
	if (!color_dirty) {
		return color_accum;
	}
	const Color start = parent_sprite ? parent_sprite->_get_color_accum() : Color(1, 1, 1, 1);
	color_accum = Color(start.r * modulate.r, start.g * modulate.g, start.b * modulate.b, start.a * modulate.a);
	color_dirty = false;
	return color_accum;
}

// Only marks and queues; the colours themselves are worked out when next read. A sprite already
// dirty ends the walk down its branch.
void SpriteBase3D::_propagate_color_changed() {
	if (color_dirty) {
		return;
	}
	color_dirty = true;
	_queue_update();
	for (List<SpriteBase3D *>::Element *E = children.front(); E; E = E->next()) {
		E->get()->_propagate_color_changed();
	}
}

void SpriteBase3D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!pending_update) {
				_im_update();
			}
			Node *parent = get_parent();
			// Only a direct parent counts: a node of another type in between starts a new colour
			// chain below it.
			SpriteBase3D *ps = parent ? parent->cast_to<SpriteBase3D>() : nullptr;
			if (ps) {
				parent_sprite = ps;
				// The list element is kept so that leaving the tree can remove this sprite without
				// searching the parent's list.
				pI = ps->children.push_back(this);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (parent_sprite) {
				parent_sprite->children.erase(pI);
				pI = nullptr;
				parent_sprite = nullptr;
			}
		} break;
	}
}

void SpriteBase3D::set_centered(bool p_center) {
	centered = p_center;
	_queue_update();
}

void SpriteBase3D::set_offset(const Point2 &p_offset) {
	// Infinity and NaN are refused here because _pixel_offset converts the offset to int.
	CHECK_COND(!std::isfinite(p_offset.x) || !std::isfinite(p_offset.y));
	offset = p_offset;
	_queue_update();
}

void SpriteBase3D::set_flip_h(bool p_flip) {
	hflip = p_flip;
	_queue_update();
}

void SpriteBase3D::set_flip_v(bool p_flip) {
	vflip = p_flip;
	_queue_update();
}

void SpriteBase3D::set_modulate(const Color &p_color) {
	modulate = p_color;
	_propagate_color_changed();
	// _propagate_color_changed returns without queuing when the colour is already dirty, so the
	// redraw is requested here too; if one is already pending, this call does nothing.
	_queue_update();
}

// Unlike modulate, opacity applies to this sprite alone: _draw_quad multiplies it into its own
// copy of the colour, so child sprites do not inherit it and their caches stay valid.
void SpriteBase3D::set_opacity(float p_amount) {
	opacity = p_amount;
	_queue_update();
}

void SpriteBase3D::set_pixel_size(float p_amount) {
	pixel_size = p_amount;
	_queue_update();
}

void SpriteBase3D::set_axis(int p_axis) {
	CHECK_INDEX(p_axis, 3);
	axis = Vector3::Axis(p_axis);
	_queue_update();
}

void SpriteBase3D::set_draw_flag(DrawFlags p_flag, bool p_enable) {
	CHECK_INDEX(p_flag, FLAG_MAX);
	flags[p_flag] = p_enable;
	_queue_update();
}

bool SpriteBase3D::get_draw_flag(DrawFlags p_flag) const {
	CHECK_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void SpriteBase3D::set_alpha_cut_mode(AlphaCutMode p_mode) {
	CHECK_INDEX(p_mode, 3);
	alpha_cut = p_mode;
	_queue_update();
}

// Merges requests: setting five properties in a row leads to one _draw, run by the deferred call
// with the final values of all five.
void SpriteBase3D::_queue_update() {
	if (pending_update) {
		return;
	}
	pending_update = true;
	call_deferred(SceneStringNames::get_singleton()->_im_update);
}

void SpriteBase3D::_im_update() {
	_draw();
	// Cleared after _draw, so a request made while drawing is absorbed instead of scheduling
	// another redraw.
	pending_update = false;
}

// The corner of the rectangle with the smallest x and y, in whole pixels. Halving is integer
// division, so odd sizes still land on a pixel: size 5 x 4 with offset (1.9, -1.9) gives (1, -1) -
// (2, 2) = (-1, -3).
Point2 SpriteBase3D::_pixel_offset(const Size2 &p_size) const {
	Point2 ofs = Point2(sprite_3d_whole_pixels(offset.x), sprite_3d_whole_pixels(offset.y));
	if (centered) {
		ofs -= Point2(sprite_3d_whole_pixels(p_size.x) / 2, sprite_3d_whole_pixels(p_size.y) / 2);
	}
	return ofs;
}

// Expects the caller to have cleared the geometry and checked that the texture exists and has no
// zero side, since the UVs are divided by its size. The texture itself may adjust both rectangles,
// or refuse them, through get_rect_region.
void SpriteBase3D::_draw_quad(const Ref<Texture> &p_texture, const Rect2 &p_dst, const Rect2 &p_src) {
	Rect2 final_rect;
	Rect2 final_src_rect;
	if (!p_texture->get_rect_region(p_dst, p_src, final_rect, final_src_rect)) {
		return;
	}
	if (final_rect.size.x == 0 || final_rect.size.y == 0) {
		return;
	}
	const Size2 tsize = p_texture->get_size();

	// A copy, so multiplying in the opacity leaves the cached colour alone.
	Color color = _get_color_accum();
	color.a *= opacity;

	const float ps = pixel_size;
	// Corners in the order top left, top right, bottom right, bottom left, with y pointing up. A 4
	// x 4 rectangle at (-2, -2) with pixel_size 0.01 puts the first corner at (-0.02, 0.02).
	const Vector2 vertices[4] = {
		(final_rect.pos + Vector2(0, final_rect.size.y)) * ps,
		(final_rect.pos + final_rect.size) * ps,
		(final_rect.pos + Vector2(final_rect.size.x, 0)) * ps,
		final_rect.pos * ps,
	};
	// Same corner order as the vertices, but v grows downward in the texture, so the source's pos
	// belongs to the top left corner. Changing one array's order without the other would turn or
	// mirror the image.
	Vector2 uvs[4] = {
		final_src_rect.pos / tsize,
		(final_src_rect.pos + Vector2(final_src_rect.size.x, 0)) / tsize,
		(final_src_rect.pos + final_src_rect.size) / tsize,
		(final_src_rect.pos + Vector2(0, final_src_rect.size.y)) / tsize,
	};
	// Flips swap only texture coordinates, so the quad, its bounds and its winding stay the same.
	// Both flips together turn the image by 180 degrees.
	if (is_flipped_h()) {
		SWAP(uvs[0], uvs[1]);
		SWAP(uvs[2], uvs[3]);
	}
	if (is_flipped_v()) {
		SWAP(uvs[0], uvs[3]);
		SWAP(uvs[1], uvs[2]);
	}

	// Points along the positive chosen axis, the side from which the mapping below shows the image
	// unmirrored.
	Vector3 normal;
	normal[axis] = 1.0f;

	VisualServer *vs = VisualServer::get_singleton();
	// The alpha cut mode becomes two separate switches; with neither mode chosen both are false.
	RID mat = vs->material_2d_get(flags[FLAG_SHADED], flags[FLAG_TRANSPARENT], alpha_cut == ALPHA_CUT_DISCARD, alpha_cut == ALPHA_CUT_OPAQUE_PREPASS);
	vs->immediate_set_material(immediate, mat);
	vs->immediate_begin(immediate, VisualServer::PRIMITIVE_TRIANGLE_FAN, p_texture->get_rid());

	AABB box;
	for (int i = 0; i < 4; i++) {
		Vector3 vtx;
		switch (axis) {
			// Seen from +X with Y up, right is -Z, hence the minus sign: a corner at (2, 3) goes
			// to (0, 3, -2).
			case Vector3::AXIS_X:
				vtx = Vector3(0, vertices[i].y, -vertices[i].x);
				break;
			// Seen from above, the top of the image points to -Z: a corner at (2, 3) goes to (2,
			// 0, -3).
			case Vector3::AXIS_Y:
				vtx = Vector3(vertices[i].x, 0, -vertices[i].y);
				break;
			default:
				vtx = Vector3(vertices[i].x, vertices[i].y, 0);
				break;
		}
		// The box starts at the first corner rather than at the origin; otherwise a sprite moved
		// away by its offset would get bounds stretched back to the origin.
		if (i == 0) {
			box.pos = vtx;
			box.size = Vector3();
		} else {
			box.expand_to(vtx);
		}
		// Normal, colour and UV are sent ahead of the vertex they belong to.
		vs->immediate_normal(immediate, normal);
		vs->immediate_color(immediate, color);
		vs->immediate_uv(immediate, uvs[i]);
		vs->immediate_vertex(immediate, vtx);
	}
	aabb = box;
	vs->immediate_end(immediate);
}

void SpriteBase3D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_centered", "centered"), &SpriteBase3D::set_centered);
	ObjectTypeDB::bind_method(_MD("is_centered"), &SpriteBase3D::is_centered);
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &SpriteBase3D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &SpriteBase3D::get_offset);
	ObjectTypeDB::bind_method(_MD("set_flip_h", "flip_h"), &SpriteBase3D::set_flip_h);
	ObjectTypeDB::bind_method(_MD("is_flipped_h"), &SpriteBase3D::is_flipped_h);
	ObjectTypeDB::bind_method(_MD("set_flip_v", "flip_v"), &SpriteBase3D::set_flip_v);
	ObjectTypeDB::bind_method(_MD("is_flipped_v"), &SpriteBase3D::is_flipped_v);
	ObjectTypeDB::bind_method(_MD("set_modulate", "modulate"), &SpriteBase3D::set_modulate);
	ObjectTypeDB::bind_method(_MD("get_modulate"), &SpriteBase3D::get_modulate);
	ObjectTypeDB::bind_method(_MD("set_opacity", "opacity"), &SpriteBase3D::set_opacity);
	ObjectTypeDB::bind_method(_MD("get_opacity"), &SpriteBase3D::get_opacity);
	ObjectTypeDB::bind_method(_MD("set_pixel_size", "pixel_size"), &SpriteBase3D::set_pixel_size);
	ObjectTypeDB::bind_method(_MD("get_pixel_size"), &SpriteBase3D::get_pixel_size);
	ObjectTypeDB::bind_method(_MD("set_axis", "axis"), &SpriteBase3D::set_axis);
	ObjectTypeDB::bind_method(_MD("get_axis"), &SpriteBase3D::get_axis);
	ObjectTypeDB::bind_method(_MD("set_draw_flag", "flag", "enabled"), &SpriteBase3D::set_draw_flag);
	ObjectTypeDB::bind_method(_MD("get_draw_flag", "flag"), &SpriteBase3D::get_draw_flag);
	ObjectTypeDB::bind_method(_MD("set_alpha_cut_mode", "mode"), &SpriteBase3D::set_alpha_cut_mode);
	ObjectTypeDB::bind_method(_MD("get_alpha_cut_mode"), &SpriteBase3D::get_alpha_cut_mode);
	ObjectTypeDB::bind_method(_MD("get_item_rect"), &SpriteBase3D::get_item_rect);
	// Bound because the changed signals of textures and frame sets are connected to this method by
	// name; the deferred call needs _im_update bound for the same reason.
	ObjectTypeDB::bind_method(_MD("_queue_update"), &SpriteBase3D::_queue_update);
	ObjectTypeDB::bind_method(_MD("_im_update"), &SpriteBase3D::_im_update);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "opacity", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_opacity", "get_opacity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"), "set_pixel_size", "get_pixel_size");
	// The three names stand for the values 0 to 2, the range set_axis accepts.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "axis", PROPERTY_HINT_ENUM, "X-Axis,Y-Axis,Z-Axis"), "set_axis", "get_axis");
	// Both flags share one setter and getter; the extra last argument selects the flag.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flags/transparent"), "set_draw_flag", "get_draw_flag", FLAG_TRANSPARENT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "flags/shaded"), "set_draw_flag", "get_draw_flag", FLAG_SHADED);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "flags/alpha_cut", PROPERTY_HINT_ENUM, "Disabled,Discard,Opaque Pre-Pass"), "set_alpha_cut_mode", "get_alpha_cut_mode");

	BIND_CONSTANT(FLAG_TRANSPARENT);
	BIND_CONSTANT(FLAG_SHADED);
	BIND_CONSTANT(FLAG_MAX);
	BIND_CONSTANT(ALPHA_CUT_DISABLED);
	BIND_CONSTANT(ALPHA_CUT_DISCARD);
	BIND_CONSTANT(ALPHA_CUT_OPAQUE_PREPASS);
}

// The immediate geometry belongs to this object for its whole life, in or out of the tree, and is
// reused for each redraw. Setting it as the base makes it what this node displays.
SpriteBase3D::SpriteBase3D() {
	immediate = VisualServer::get_singleton()->immediate_create();
	set_base(immediate);
}

SpriteBase3D::~SpriteBase3D() {
	VisualServer::get_singleton()->free(immediate);
}

// ---------------------------------------------------------------------------
// [SECTION] Sprite3D
// ---------------------------------------------------------------------------

static bool sprite_3d_usable(const Ref<Texture> &p_texture) {
	// Tells whether there is anything to draw; a texture with either side zero is as good as none.
	if (p_texture.is_null()) {
		return false;
	}
	const Size2 s = p_texture->get_size();
	return s.x != 0 && s.y != 0;
}

// The size of one cell in whole pixels: the region, or the texture divided
// into the grid.
static Size2 sprite_3d_cell_size(const Ref<Texture> &p_texture, bool p_region, const Rect2 &p_region_rect, int p_hframes, int p_vframes) {
	// A region replaces the grid: hframes, vframes and frame then play no part.
	if (p_region) {
		return Size2(sprite_3d_whole_pixels(p_region_rect.size.x), sprite_3d_whole_pixels(p_region_rect.size.y));
	}
	const Size2 t = p_texture->get_size();
	// The remainder is dropped: a texture 100 wide in 3 columns gives cells of 33 and leaves the
	// last pixel column unused. The setters refuse counts below 1, which keeps the divisors from
	// zero.
	return Size2(int(t.x) / p_hframes, int(t.y) / p_vframes);
}

void Sprite3D::_draw() {
	RID im = get_immediate();
	// Clearing comes before the texture test, so removing the texture also removes the old
	// picture.
	VisualServer::get_singleton()->immediate_clear(im);
	if (!sprite_3d_usable(texture)) {
		return;
	}
	const Size2 s = sprite_3d_cell_size(texture, region, region_rect, hframes, vframes);
	Rect2 src;
	if (region) {
		src = Rect2(sprite_3d_whole_pixels(region_rect.pos.x), sprite_3d_whole_pixels(region_rect.pos.y), s.x, s.y);
	} else {
		// Frames run left to right, then down. With 4 columns and 16 x 16 cells, frame 5 is column
		// 1, row 1, so the source starts at (16, 16).
		src = Rect2(s.x * (frame % hframes), s.y * (frame / hframes), s.x, s.y);
	}
	const Point2 ofs = _pixel_offset(s);
	_draw_quad(texture, Rect2(ofs, s), src);
}

// The rectangle is in pixels, before pixel_size is applied, and uses the same cell size and offset
// as _draw. With no texture it is a 1 x 1 placeholder.
Rect2 Sprite3D::get_item_rect() const {
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	Size2 s = sprite_3d_cell_size(texture, region, region_rect, hframes, vframes);
	const Point2 ofs = _pixel_offset(s);
	// Replaced only after the offset is worked out, so the placeholder size does not shift the
	// centring.
	if (s == Size2(0, 0)) {
		s = Size2(1, 1);
	}
	return Rect2(ofs, s);
}

void Sprite3D::set_texture(const Ref<Texture> &p_texture) {
	// Besides saving a redraw, this keeps the same texture from being connected a second time.
	if (p_texture == texture) {
		return;
	}
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	const StringName &queue = SceneStringNames::get_singleton()->_queue_update;
	// The old texture must be disconnected before the assignment below, while the member still
	// refers to it; otherwise its changes would go on triggering redraws here.
	if (texture.is_valid()) {
		texture->disconnect(changed, this, queue);
	}
	texture = p_texture;
	if (texture.is_valid()) {
		texture->connect(changed, this, queue);
	}
	_queue_update();
}

void Sprite3D::set_region(bool p_region) {
	if (p_region == region) {
		return;
	}
	region = p_region;
	_queue_update();
}

void Sprite3D::set_region_rect(const Rect2 &p_region_rect) {
	CHECK_COND(!std::isfinite(p_region_rect.pos.x) || !std::isfinite(p_region_rect.pos.y) || !std::isfinite(p_region_rect.size.x) || !std::isfinite(p_region_rect.size.y));
	const bool changed = region_rect.pos != p_region_rect.pos || region_rect.size != p_region_rect.size;
	region_rect = p_region_rect;
	// With the region switched off the rectangle is only stored; set_region queues the redraw when
	// it is switched on.
	if (region && changed) {
		_queue_update();
	}
}

void Sprite3D::set_frame(int p_frame) {
	// The product is taken in 64 bits because the setters have no upper limit: 65536 x 65536 cells
	// would not fit a 32-bit int.
	const int64_t cells = int64_t(vframes) * int64_t(hframes);
	if (p_frame < 0 || int64_t(p_frame) >= cells) {
		PRINT_ERROR("Index p_frame out of size (vframes*hframes).");
		return;
	}
	frame = p_frame;
	// A valid index redraws and emits frame_changed even when it equals the current frame.
	_queue_update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void Sprite3D::set_vframes(int p_amount) {
	// clang-format off
	CHECK_COND(p_amount<1);
	// clang-format on
	vframes = p_amount;
	_queue_update();
}

void Sprite3D::set_hframes(int p_amount) {
	// clang-format off
	CHECK_COND(p_amount<1);
	// clang-format on
	hframes = p_amount;
	_queue_update();
}

void Sprite3D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &Sprite3D::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &Sprite3D::get_texture);
	ObjectTypeDB::bind_method(_MD("set_region", "enabled"), &Sprite3D::set_region);
	ObjectTypeDB::bind_method(_MD("is_region"), &Sprite3D::is_region);
	ObjectTypeDB::bind_method(_MD("set_region_rect", "rect"), &Sprite3D::set_region_rect);
	ObjectTypeDB::bind_method(_MD("get_region_rect"), &Sprite3D::get_region_rect);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &Sprite3D::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &Sprite3D::get_frame);
	ObjectTypeDB::bind_method(_MD("set_vframes", "vframes"), &Sprite3D::set_vframes);
	ObjectTypeDB::bind_method(_MD("get_vframes"), &Sprite3D::get_vframes);
	ObjectTypeDB::bind_method(_MD("set_hframes", "hframes"), &Sprite3D::set_hframes);
	ObjectTypeDB::bind_method(_MD("get_hframes"), &Sprite3D::get_hframes);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes", "get_vframes");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes", "get_hframes");
	// The setter checks against the current counts, so vframes and hframes must be raised before
	// choosing a frame that needs them.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX), "set_frame", "get_frame");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "region"), "set_region", "is_region");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	ObjectTypeDB::add_signal(cls, MethodInfo("frame_changed"));
}

// ---------------------------------------------------------------------------
// [SECTION] AnimatedSprite3D
// ---------------------------------------------------------------------------

Ref<Texture> AnimatedSprite3D::_current_texture() const {
	// The index is checked at each use, not only when set, because the count belongs to the shared
	// resource and may fall below the stored frame. The result is then a null texture, and nothing
	// is drawn.
	if (frames.is_null() || frame < 0 || frame >= frames->get_frame_count()) {
		return Ref<Texture>();
	}
	return frames->get_frame(frame);
}

void AnimatedSprite3D::_draw() {
	RID im = get_immediate();
	VisualServer::get_singleton()->immediate_clear(im);
	const Ref<Texture> texture = _current_texture();
	if (!sprite_3d_usable(texture)) {
		return;
	}
	const Size2 t = texture->get_size();
	const Size2 s = Size2(int(t.x), int(t.y));
	const Point2 ofs = _pixel_offset(s);
	// The source is the whole frame image; this class has no grid or region.
	_draw_quad(texture, Rect2(ofs, s), Rect2(0, 0, s.x, s.y));
}

Rect2 AnimatedSprite3D::get_item_rect() const {
	const Ref<Texture> texture = _current_texture();
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	const Size2 t = texture->get_size();
	Size2 s = Size2(int(t.x), int(t.y));
	const Point2 ofs = _pixel_offset(s);
	// As in Sprite3D, the offset is already fixed when an empty size becomes 1 x 1.
	if (s == Size2(0, 0)) {
		s = Size2(1, 1);
	}
	return Rect2(ofs, s);
}

void AnimatedSprite3D::set_sprite_frames(const Ref<SpriteFrames> &p_sprite_frames) {
	if (p_sprite_frames == frames) {
		return;
	}
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	const StringName &queue = SceneStringNames::get_singleton()->_queue_update;
	if (frames.is_valid()) {
		frames->disconnect(changed, this, queue);
	}
	frames = p_sprite_frames;
	if (frames.is_valid()) {
		frames->connect(changed, this, queue);
		// A frame that still exists in the new set is kept. Moving from frame 5 to a set of 3
		// frames goes back to 0, while frame 2 stays.
		if (frame >= frames->get_frame_count()) {
			frame = 0;
		}
	} else {
		frame = 0;
	}
	_queue_update();
}

void AnimatedSprite3D::set_frame(int p_frame) {
	// Without a frame set there is no range to check against, so the call is ignored and the index
	// stays.
	if (frames.is_null()) {
		return;
	}
	CHECK_INDEX(p_frame, frames->get_frame_count());
	// Setting the current frame again neither redraws nor emits frame_changed, unlike
	// Sprite3D::set_frame.
	if (frame == p_frame) {
		return;
	}
	frame = p_frame;
	_queue_update();
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void AnimatedSprite3D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_sprite_frames", "sprite_frames:SpriteFrames"), &AnimatedSprite3D::set_sprite_frames);
	ObjectTypeDB::bind_method(_MD("get_sprite_frames:SpriteFrames"), &AnimatedSprite3D::get_sprite_frames);
	ObjectTypeDB::bind_method(_MD("set_frame", "frame"), &AnimatedSprite3D::set_frame);
	ObjectTypeDB::bind_method(_MD("get_frame"), &AnimatedSprite3D::get_frame);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"), "set_sprite_frames", "get_sprite_frames");
	// Takes effect only once "frames" is set, since set_frame ignores calls made without a frame
	// set.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "frame", PROPERTY_HINT_FRAME_INDEX), "set_frame", "get_frame");
	ObjectTypeDB::add_signal(cls, MethodInfo("frame_changed"));
}
