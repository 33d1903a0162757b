/*
 * Implements the texture resources that stand between canvas drawing and the textures of the
 * VisualServer. ImageTexture and CubeMap each own one server texture from constructor to
 * destructor and upload pixels into it. AtlasTexture and LargeTexture own no pixels: they turn a
 * draw request into rectangles on the textures they refer to. Such references can nest, so the
 * setters that store one first refuse any that would close a loop. Saved state passes through
 * named properties, where order matters: an image is uploaded with the flags already set, and it
 * resets the size, so a size override has to follow it.
 */
#include "scene/resources/texture.h"

#include "core/io/image_loader.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "core/set.h"

// True when drawing p_from can reach p_target: p_from is p_target, or an
// atlas or large texture whose atlas or pieces reach it. The visited set
// keeps a texture shared by many pieces from being walked twice.
static bool _texture_reaches(const Texture *p_from, const Texture *p_target, Set<const Texture *> &r_visited) {
	// An empty reference reaches nothing, so clearing an atlas passes the loop check.
	if (!p_from)
		return false;
	if (p_from == p_target)
		return true;
	// A texture met before has been searched, or is being searched by an outer call, so answering
	// false here loses no path to the target.
	if (r_visited.has(p_from))
		return false;
	r_visited.insert(p_from);
	if (const AtlasTexture *at = p_from->cast_to<AtlasTexture>())
		return _texture_reaches(at->get_atlas().ptr(), p_target, r_visited);
	if (const LargeTexture *lt = p_from->cast_to<LargeTexture>()) {
		// One piece that reaches the target is enough, so the walk stops at the first hit.
		for (int i = 0; i < lt->get_piece_count(); i++) {
			if (_texture_reaches(lt->get_piece_texture(i).ptr(), p_target, r_visited))
				return true;
		}
	}
	return false;
}

// The loop check that AtlasTexture and LargeTexture run before they store a reference. As long as
// each stored reference passes it, the graph has no cycle, and size queries, flag changes and
// drawing, which all recurse through the references, come to an end. Each call starts with a fresh
// visited set, because the graph may have changed since the last one.
static bool _draws_through(const Ref<Texture> &p_texture, const Texture *p_self) {
	Set<const Texture *> visited;
	return _texture_reaches(p_texture.ptr(), p_self, visited);
}

// ---------------------------------------------------------------------------
// Texture

Size2 Texture::get_size() const {
	return Size2(get_width(), get_height());
}

// Draws the whole texture unscaled, with its own size as the target rectangle. This base version
// suits textures that have a single RID; those built from other textures replace it.
void Texture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, get_size()), get_rid(), false, p_modulate, p_transpose);
}

void Texture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, p_rect, get_rid(), p_tile, p_modulate, p_transpose);
}

void Texture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, get_rid(), p_src_rect, p_modulate, p_transpose);
}

// The base mapping is the identity. The result tells the caller whether there is anything to draw:
// AtlasTexture returns false when its region leaves nothing, and the output rectangles are then
// not to be used.
bool Texture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	r_rect = p_rect;
	r_src_rect = p_src_rect;
	return true;
}

void Texture::_bind_methods() {
	// The trailing values on the draw bindings are defaults for the last parameters, so a script
	// may leave out the modulate colour (white) and the transpose switch (false).
	ObjectTypeDB::bind_method(_MD("get_width"), &Texture::get_width);
	ObjectTypeDB::bind_method(_MD("get_height"), &Texture::get_height);
	ObjectTypeDB::bind_method(_MD("get_size"), &Texture::get_size);
	ObjectTypeDB::bind_method(_MD("get_rid"), &Texture::get_rid);
	ObjectTypeDB::bind_method(_MD("has_alpha"), &Texture::has_alpha);
	ObjectTypeDB::bind_method(_MD("set_flags", "flags"), &Texture::set_flags);
	ObjectTypeDB::bind_method(_MD("get_flags"), &Texture::get_flags);
	// The transpose argument has no registered name: it is listed as "arg3"
	// or "arg4".
	ObjectTypeDB::bind_method(_MD("draw", "canvas_item", "pos", "modulate"), &Texture::draw, Color(1, 1, 1), false);
	ObjectTypeDB::bind_method(_MD("draw_rect", "canvas_item", "rect", "tile", "modulate"), &Texture::draw_rect, Color(1, 1, 1), false);
	ObjectTypeDB::bind_method(_MD("draw_rect_region", "canvas_item", "rect", "src_rect", "modulate"), &Texture::draw_rect_region, Color(1, 1, 1), false);

	BIND_CONSTANT(FLAG_MIPMAPS);
	BIND_CONSTANT(FLAG_REPEAT);
	BIND_CONSTANT(FLAG_FILTER);
	BIND_CONSTANT(FLAG_VIDEO_SURFACE);
	BIND_CONSTANT(FLAGS_DEFAULT);
	BIND_CONSTANT(FLAG_ANISOTROPIC_FILTER);
	BIND_CONSTANT(FLAG_CONVERT_TO_LINEAR);
	BIND_CONSTANT(FLAG_MIRRORED_REPEAT);
}

// ---------------------------------------------------------------------------
// ImageTexture

// The hint of a saved image property and its text, from the storage mode.
static PropertyHint _storage_hint(int p_storage) {
	// Takes a plain int because CubeMap passes its own storage enum here, so the numbering of the
	// two enums has to agree. Raw storage gives no hint.
	if (p_storage == ImageTexture::STORAGE_COMPRESS_LOSSY)
		return PROPERTY_HINT_IMAGE_COMPRESS_LOSSY;
	if (p_storage == ImageTexture::STORAGE_COMPRESS_LOSSLESS)
		return PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS;
	return PROPERTY_HINT_NONE;
}

// A size override from a file or a script, before any side becomes an int:
// both sides finite and from 0 to the image limits, else it is reported and
// nothing changes.
static bool _size_override_fits(const Size2 &p_size) {
	// A NaN side makes its comparisons false, and an infinite one fails a bound, so neither needs
	// a separate test.
	return p_size.x >= 0 && p_size.x <= Image::MAX_WIDTH && p_size.y >= 0 && p_size.y <= Image::MAX_HEIGHT;
}

bool ImageTexture::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "image" && p_value.get_type() == Variant::IMAGE) {
		// The current flags are passed on so that flags restored before the image survive; the
		// bound default would replace them.
		create_from_image(p_value, flags);
	} else if (name == "flags") {
		// Without an image there is no server storage to update, so the flags are only remembered,
		// and the "image" branch hands them over on allocation.
		if (w * h == 0)
			flags = p_value;
		else
			set_flags(p_value);
	} else if (name == "size") {
		// Saved data may hold any real: NaN and out-of-range sizes must not
		// reach a plain conversion.
		Size2 s = p_value;
		// A refused size still returns true: the property is known and has been dealt with, and
		// the old size stays in force.
		if (!_size_override_fits(s)) {
			EXPLAIN("Texture size override out of range: " + String(Variant(s)));
			FAIL_NOW_V(true);
		}
		// Both sides are taken as given, zero included, whereas set_size_override reads a zero as
		// "keep this side".
		w = (int)s.width;
		h = (int)s.height;
		VisualServer::get_singleton()->texture_set_size_override(texture, w, h);
	} else if (name == "storage") {
		const int kind = p_value;
		// The range is tested on the int, before the cast, so that no value outside the enum
		// reaches the field that picks the property hint.
		CHECK_COND_V(kind < STORAGE_RAW || kind > STORAGE_COMPRESS_LOSSLESS, false);
		storage = Storage(kind);
	} else if (name == "lossy_quality") {
		lossy_storage_quality = p_value;
	} else if (name == "_data") {
		_set_data(p_value);
	} else {
		return false;
	}
	return true;
}

bool ImageTexture::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "image_data") {
		// Handled, with no value: the older saved form is never produced.
	} else if (name == "image") {
		// Reads the pixels back from the server, because no copy is kept in this object.
		r_ret = get_data();
	} else if (name == "flags") {
		r_ret = (int)flags;
	} else if (name == "size") {
		r_ret = Size2(w, h);
	} else if (name == "storage") {
		r_ret = (int)storage;
	} else if (name == "lossy_quality") {
		r_ret = lossy_storage_quality;
	} else {
		return false;
	}
	return true;
}

void ImageTexture::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter,Anisotropic,sRGB,Mirrored Repeat"));
	// The image's hint carries the storage mode and quality, so whoever reads the list sees how
	// the pixels are to be stored. Its place matters as well: after "flags", which the upload
	// uses, and before "size", which the upload would overwrite.
	p_list->push_back(PropertyInfo(Variant::IMAGE, "image", _storage_hint(storage), String::num(lossy_storage_quality)));
	p_list->push_back(PropertyInfo(Variant::VECTOR2, "size", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM, "Uncompressed,Compress Lossy,Compress Lossless"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
}

// The older dictionary form, accepted on load and never written. Missing keys
// read as nil.
void ImageTexture::_set_data(Dictionary p_data) {
	Image img = p_data["image"];
	uint32_t fl = p_data["flags"];
	// The image has to come first, because create_from_image sets w and h from it and would wipe
	// out an override applied earlier.
	create_from_image(img, fl);
	const int kind = p_data["storage"];
	// A bad mode is reported without leaving the function, so the quality and size that follow are
	// still loaded.
	if (kind >= STORAGE_RAW && kind <= STORAGE_COMPRESS_LOSSLESS) {
		storage = Storage(kind);
	} else {
		PRINT_ERROR("Condition ' kind < STORAGE_RAW || kind > STORAGE_COMPRESS_LOSSLESS ' is true.");
	}
	lossy_storage_quality = p_data["lossy_quality"];
	set_size_override(p_data["size"]);
}

// Allocates storage without filling it. The same RID is reused, so canvas items that already refer
// to this texture pick up the new storage.
void ImageTexture::create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	flags = p_flags;
	VisualServer::get_singleton()->texture_allocate(texture, p_width, p_height, p_format, p_flags);
	format = p_format;
	w = p_width;
	h = p_height;
}

void ImageTexture::create_from_image(const Image &p_image, uint32_t p_flags) {
	flags = p_flags;
	// Size and format are taken from the image before the allocation that uses them. Any earlier
	// size override is lost here: an image of 128 by 128 loaded over a texture overridden to 64 by
	// 64 reports 128 by 128 again.
	w = p_image.get_width();
	h = p_image.get_height();
	format = p_image.get_format();
	VisualServer::get_singleton()->texture_allocate(texture, w, h, format, flags);
	VisualServer::get_singleton()->texture_set_data(texture, p_image);
}

void ImageTexture::load(const String &p_path) {
	Image img;
	img.load(p_path);
	create_from_image(img);
}

void ImageTexture::set_flags(uint32_t p_flags) {
	flags = p_flags;
	VisualServer::get_singleton()->texture_set_flags(texture, p_flags);
}

// Replaces the pixels inside the existing allocation. Flags, format, w and h stay as they are, so
// a change of size or format has to go through create_from_image instead.
void ImageTexture::set_data(const Image &p_image) {
	VisualServer::get_singleton()->texture_set_data(texture, p_image);
	// New pixels that did not come from the file: a reload would undo them.
	VisualServer::get_singleton()->texture_set_reload_hook(texture, 0, StringName());
}

Image ImageTexture::get_data() const {
	return VisualServer::get_singleton()->texture_get_data(texture);
}

bool ImageTexture::has_alpha() const {
	// Judged by the format alone, without looking at pixels: a fully opaque RGBA image still
	// counts as having alpha.
	return format == Image::FORMAT_GRAYSCALE_ALPHA || format == Image::FORMAT_RGBA || format == Image::FORMAT_INDEXED_ALPHA;
}

void ImageTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	// Both sides are zero until an image or a size has been set, and there is nothing to draw in
	// that state. The other two draw methods keep the same rule.
	if (w == 0 && h == 0)
		return;
	// The target uses w and h, so a size override changes how large the texture appears, not which
	// pixels it holds.
	VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, Size2(w, h)), texture, false, p_modulate, p_transpose);
}

void ImageTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	if (w == 0 && h == 0)
		return;
	VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, p_rect, texture, p_tile, p_modulate, p_transpose);
}

void ImageTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	if (w == 0 && h == 0)
		return;
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, texture, p_src_rect, p_modulate, p_transpose);
}

void ImageTexture::fix_alpha_edges() {
	// Other formats are left untouched. The edit keeps size and format, so set_data can write the
	// result back in place, which also drops the reload hook that would bring back the unedited
	// file.
	if (format != Image::FORMAT_RGBA)
		return;
	Image img = get_data();
	img.fix_alpha_edges();
	set_data(img);
}

void ImageTexture::premultiply_alpha() {
	if (format != Image::FORMAT_RGBA)
		return;
	Image img = get_data();
	img.premultiply_alpha();
	set_data(img);
}

void ImageTexture::normal_to_xy() {
	Image img = get_data();
	img.normalmap_to_xy();
	// Goes through create_from_image and not set_data, so that the server storage and the format
	// field follow whatever format the conversion leaves. The current flags are passed to keep
	// them.
	create_from_image(img, flags);
}

void ImageTexture::set_size_override(const Size2 &p_size) {
	if (!_size_override_fits(p_size)) {
		EXPLAIN("Texture size override out of range: " + String(Variant(p_size)));
		FAIL_NOW();
	}
	// A zero side means "leave this one alone". On a 128 by 128 texture, an override of (0, 64)
	// gives 128 by 64, and (0, 0) changes nothing. Only the reported and drawn size changes; the
	// pixels are not resampled.
	if (p_size.x != 0)
		w = real_to_int32(p_size.x);
	if (p_size.y != 0)
		h = real_to_int32(p_size.y);
	VisualServer::get_singleton()->texture_set_size_override(texture, w, h);
}

static bool _names_image_file(const String &p_path) {
	return p_path.is_resource_file() && ImageLoader::recognize(p_path.extension());
}

void ImageTexture::_resource_path_changed() {
	String path = get_path();
	// Only a renderer that asks for reload hooks gets one; elsewhere a path change needs no work.
	if (!VisualServer::get_singleton()->has_feature(VisualServer::FEATURE_NEEDS_RELOAD_HOOK))
		return;
	// The hook is set by object id and method name, so "_reload_hook" must stay bound under
	// exactly that name. A path that names no loadable image clears the hook, which keeps one left
	// from an earlier path from firing.
	if (_names_image_file(path))
		VisualServer::get_singleton()->texture_set_reload_hook(texture, get_instance_ID(), "_reload_hook");
	else
		VisualServer::get_singleton()->texture_set_reload_hook(texture, 0, StringName());
}

void ImageTexture::_reload_hook(const RID &) {
	String path = get_path();
	if (!path.is_resource_file())
		return;
	Image img;
	Error err = ImageLoader::load_image(path, &img);
	CHECK_COND(err != OK);
	// Only the pixels are uploaded again. Size, flags and format are not touched, so a size
	// override outlives this kind of reload, unlike reload_from_file.
	VisualServer::get_singleton()->texture_set_data(texture, img);
}

void ImageTexture::reload_from_file() {
	String path = get_path();
	if (!path.is_resource_file())
		return;
	// The flags are read first and handed back to create_from_image, whose default would otherwise
	// replace them. Size and format then come from the file, so it may have changed its dimensions
	// since the last load.
	uint32_t fl = get_flags();
	Image img;
	Error err = ImageLoader::load_image(path, &img);
	// On a failed load the function leaves before anything is changed, and the old picture stays.
	CHECK_COND(err != OK);
	create_from_image(img, fl);
}

void ImageTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create", "width", "height", "format", "flags"), &ImageTexture::create, (int)FLAGS_DEFAULT);
	ObjectTypeDB::bind_method(_MD("create_from_image", "image", "flags"), &ImageTexture::create_from_image, (int)FLAGS_DEFAULT);
	ObjectTypeDB::bind_method(_MD("get_format"), &ImageTexture::get_format);
	ObjectTypeDB::bind_method(_MD("load", "path"), &ImageTexture::load);
	ObjectTypeDB::bind_method(_MD("set_data", "image"), &ImageTexture::set_data);
	ObjectTypeDB::bind_method(_MD("get_data"), &ImageTexture::get_data);
	ObjectTypeDB::bind_method(_MD("set_storage", "mode"), &ImageTexture::set_storage);
	ObjectTypeDB::bind_method(_MD("get_storage"), &ImageTexture::get_storage);
	ObjectTypeDB::bind_method(_MD("set_lossy_storage_quality", "quality"), &ImageTexture::set_lossy_storage_quality);
	ObjectTypeDB::bind_method(_MD("get_lossy_storage_quality"), &ImageTexture::get_lossy_storage_quality);
	ObjectTypeDB::bind_method(_MD("fix_alpha_edges"), &ImageTexture::fix_alpha_edges);
	ObjectTypeDB::bind_method(_MD("premultiply_alpha"), &ImageTexture::premultiply_alpha);
	ObjectTypeDB::bind_method(_MD("normal_to_xy"), &ImageTexture::normal_to_xy);
	ObjectTypeDB::bind_method(_MD("set_size_override", "size"), &ImageTexture::set_size_override);
	ObjectTypeDB::set_method_flags(get_type_static(), "fix_alpha_edges", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::set_method_flags(get_type_static(), "premultiply_alpha", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::set_method_flags(get_type_static(), "normal_to_xy", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	// Bound so that the server can call it by name; see _resource_path_changed.
	ObjectTypeDB::bind_method(_MD("_reload_hook", "rid"), &ImageTexture::_reload_hook);

	BIND_CONSTANT(STORAGE_RAW);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSY);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSLESS);
}

ImageTexture::ImageTexture() {
	// The RID is made once and kept for the object's whole life; later allocations change what
	// lies behind it. The destructor is its only release.
	texture = VisualServer::get_singleton()->texture_create();
}

ImageTexture::~ImageTexture() {
	VisualServer::get_singleton()->free(texture);
}

// ---------------------------------------------------------------------------
// AtlasTexture

int AtlasTexture::get_width() const {
	// Each axis is decided separately. A zero region width stands for the atlas's full width, to
	// which the margin is not added, and a missing atlas gives 1. Otherwise a region 32 wide with
	// a margin size of 8 reports 40.
	if (region.size.width == 0)
		return atlas.is_valid() ? atlas->get_width() : 1;
	return (int)(region.size.width + margin.size.width);
}

int AtlasTexture::get_height() const {
	if (region.size.height == 0)
		return atlas.is_valid() ? atlas->get_height() : 1;
	return (int)(region.size.height + margin.size.height);
}

RID AtlasTexture::get_rid() const {
	// This is the RID of the whole atlas. The region and margin take effect only in the drawing
	// methods here, so code that draws with the bare RID gets the full picture.
	return atlas.is_valid() ? atlas->get_rid() : RID();
}

bool AtlasTexture::has_alpha() const {
	return atlas.is_valid() && atlas->has_alpha();
}

void AtlasTexture::set_flags(uint32_t p_flags) {
	// The flags belong to the shared atlas, so this changes them for every other texture that uses
	// it.
	if (atlas.is_valid())
		atlas->set_flags(p_flags);
}

uint32_t AtlasTexture::get_flags() const {
	return atlas.is_valid() ? atlas->get_flags() : 0;
}

void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
	// A null atlas passes this test and clears the reference.
	if (_draws_through(p_atlas, this)) {
		EXPLAIN("An atlas texture cannot take a texture that draws through it as its atlas.");
		// The condition is repeated because the check macro is what reports, along with the text
		// given just before, and leaves the function.
		CHECK_COND(_draws_through(p_atlas, this));
	}
	if (atlas != p_atlas)
		atlas = p_atlas;
	emit_changed();
}

void AtlasTexture::set_region(const Rect2 &p_region) {
	region = p_region;
	emit_changed();
}

void AtlasTexture::set_margin(const Rect2 &p_margin) {
	margin = p_margin;
	emit_changed();
}

// The region with a zero width or height standing for the atlas's.
static Rect2 _effective_region(const Rect2 &p_region, const Ref<Texture> &p_atlas) {
	Rect2 rc = p_region;
	if (rc.size.width == 0)
		rc.size.width = p_atlas->get_width();
	if (rc.size.height == 0)
		rc.size.height = p_atlas->get_height();
	return rc;
}

void AtlasTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	if (atlas.is_null())
		return;
	Rect2 rc = _effective_region(region, atlas);
	// The region is drawn unscaled, shifted by the margin position. With a region of 32 by 32 and
	// a margin of position (4, 4) and size (8, 8), the reported size is 40 by 40 and the picture
	// sits 4 pixels in from each edge.
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(p_pos + margin.pos, rc.size), atlas->get_rid(), rc, p_modulate, p_transpose);
}

// The tile argument is ignored, because the server could only repeat the whole atlas, not one
// region of it.
void AtlasTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool, const Color &p_modulate, bool p_transpose) const {
	if (atlas.is_null())
		return;
	Rect2 rc = _effective_region(region, atlas);
	// A zero region on an axis with a zero margin would divide by zero:
	// the region then stands for the atlas size there, as it does for rc.
	Size2 frame = region.size + margin.size;
	if (frame.width == 0)
		frame.width = rc.size.width;
	if (frame.height == 0)
		frame.height = rc.size.height;
	// Still possible when the atlas itself has a zero side; there is then no scale to compute.
	if (frame.width == 0 || frame.height == 0)
		return;
	// The target is matched to the frame, margin included. With the 32 by 32 region and a frame of
	// 40 by 40, a target of 80 by 80 gives scale 2, so the picture lands 8 pixels in and measures
	// 64 by 64.
	Vector2 scale = p_rect.size / frame;
	Rect2 dst(p_rect.pos + margin.pos * scale, rc.size * scale);
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, dst, atlas->get_rid(), rc, p_modulate, p_transpose);
}

bool AtlasTexture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	if (atlas.is_null())
		return false;
	// A zero-size source gives no scale.
	if (p_src_rect.size.x == 0 || p_src_rect.size.y == 0)
		return false;
	Rect2 rc = region;
	Rect2 src = p_src_rect;
	// Moves the source from this texture's frame, where the margin position marks the picture's
	// corner, into atlas coordinates. With region position (100, 100) and margin position (4, 4),
	// source (0, 0) becomes (96, 96).
	src.pos += rc.pos - margin.pos;
	// Cuts off what falls on the margin or outside the region, so neighbouring pictures in the
	// atlas never show. A source from 96 to 136 against a region from 100 to 132 keeps 100 to 132.
	Rect2 clipped = rc.clip(src);
	if (clipped.size == Size2())
		return false;
	// How much was cut from the leading edge, in source pixels; the target has to move in by the
	// same amount once scaled.
	Vector2 ofs = clipped.pos - src.pos;
	Vector2 scale = p_rect.size / p_src_rect.size;
	// A negative scale means a mirrored target, where the trailing margin must lead. For a
	// full-frame source with margin position 2 and margin size 8, ofs is 2 and becomes 4 - 8 - 2 =
	// -6; times a scale of -2 this moves the target by 12, which is the far margin of 6 at double
	// size.
	if (scale.x < 0)
		ofs.x = margin.pos.x * 2 - margin.size.x - ofs.x;
	if (scale.y < 0)
		ofs.y = margin.pos.y * 2 - margin.size.y - ofs.y;
	r_rect = Rect2(p_rect.pos + ofs * scale, clipped.size * scale);
	r_src_rect = clipped;
	return true;
}

void AtlasTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	Rect2 dst, src;
	// A true result also guarantees that the atlas is set, so atlas can be used below without its
	// own test.
	if (!get_rect_region(p_rect, p_src_rect, dst, src))
		return;
	VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, dst, atlas->get_rid(), src, p_modulate, p_transpose);
}

void AtlasTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_atlas", "atlas:Texture"), &AtlasTexture::set_atlas);
	ObjectTypeDB::bind_method(_MD("get_atlas:Texture"), &AtlasTexture::get_atlas);
	ObjectTypeDB::bind_method(_MD("set_region", "region"), &AtlasTexture::set_region);
	ObjectTypeDB::bind_method(_MD("get_region"), &AtlasTexture::get_region);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin"), &AtlasTexture::set_margin);
	ObjectTypeDB::bind_method(_MD("get_margin"), &AtlasTexture::get_margin);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "atlas", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_atlas", "get_atlas");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::RECT2, "region"), "set_region", "get_region");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::RECT2, "margin"), "set_margin", "get_margin");
}

// ---------------------------------------------------------------------------
// LargeTexture

bool LargeTexture::_can_hold(const Ref<Texture> &p_texture) const {
	// Null is refused here because the other methods call into each piece without testing it.
	CHECK_COND_V(p_texture.is_null(), false);
	if (_draws_through(p_texture, this)) {
		EXPLAIN("A large texture cannot take a texture that draws through it as a piece.");
		CHECK_COND_V(_draws_through(p_texture, this), false);
	}
	return true;
}

bool LargeTexture::has_alpha() const {
	// One piece with alpha is enough to make the whole need blending. An empty texture has none.
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i].texture->has_alpha())
			return true;
	}
	return false;
}

void LargeTexture::set_flags(uint32_t p_flags) {
	for (int i = 0; i < pieces.size(); i++)
		pieces[i].texture->set_flags(p_flags);
}

uint32_t LargeTexture::get_flags() const {
	// The first piece speaks for all. They agree after set_flags, but pieces added later keep
	// whatever flags they came with.
	return pieces.size() ? pieces[0].texture->get_flags() : 0;
}

int LargeTexture::add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture) {
	CHECK_COND_V(p_texture.is_null(), -1);
	if (!_can_hold(p_texture))
		return -1;
	Piece p;
	p.offset = p_offset;
	p.texture = p_texture;
	pieces.push_back(p);
	// The index of the new piece, for the set_piece and get_piece methods. A refused texture gives
	// -1 and leaves the list unchanged.
	return pieces.size() - 1;
}

void LargeTexture::set_piece_offset(int p_idx, const Point2 &p_offset) {
	CHECK_INDEX(p_idx, pieces.size());
	pieces[p_idx].offset = p_offset;
}

void LargeTexture::set_piece_texture(int p_idx, const Ref<Texture> &p_texture) {
	CHECK_INDEX(p_idx, pieces.size());
	// Every piece must hold a texture: flags, alpha and drawing call into it.
	if (!_can_hold(p_texture))
		return;
	pieces[p_idx].texture = p_texture;
}

void LargeTexture::set_size(const Size2 &p_size) {
	// The overall size is set by hand and not worked out from the pieces; adding or moving a piece
	// does not alter it. It matters to draw_rect, which scales against it.
	width = real_to_int32(p_size.width);
	height = real_to_int32(p_size.height);
}

void LargeTexture::clear() {
	pieces.clear();
	width = 0;
	height = 0;
}

Array LargeTexture::_get_data() const {
	Array arr;
	// The saved form is flat: offset and texture for each piece, then the overall size as the last
	// element. Two pieces make five elements.
	for (int i = 0; i < pieces.size(); i++) {
		arr.push_back(pieces[i].offset);
		arr.push_back(pieces[i].texture);
	}
	arr.push_back(Size2(width, height));
	return arr;
}

void LargeTexture::_set_data(const Array &p_array) {
	// clang-format off
	CHECK_COND(p_array.size()<1);
	// Pairs plus one closing size always make an odd count, so an even one is malformed. Both
	// checks come before clear(), so bad data leaves the current pieces alone.
	CHECK_COND(!(p_array.size()&1));
	// clang-format on
	clear();
	// The bound stops short of the last element, which is the size. Loading goes through
	// add_piece, so saved pieces meet the same null and loop checks as new ones; one that is
	// refused is left out and the rest still load.
	for (int i = 0; i < p_array.size() - 1; i += 2)
		add_piece(p_array[i], p_array[i + 1]);
	set_size(Size2(p_array[p_array.size() - 1]));
}

Vector2 LargeTexture::get_piece_offset(int p_idx) const {
	CHECK_INDEX_V(p_idx, pieces.size(), Vector2());
	return pieces[p_idx].offset;
}

Ref<Texture> LargeTexture::get_piece_texture(int p_idx) const {
	CHECK_INDEX_V(p_idx, pieces.size(), Ref<Texture>());
	return pieces[p_idx].texture;
}

void LargeTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	// Pieces are drawn in list order, so where they overlap a later one lies on top. Offsets are
	// not scaled here, and the overall size plays no part.
	for (int i = 0; i < pieces.size(); i++)
		pieces[i].texture->draw(p_canvas_item, pieces[i].offset + p_pos, p_modulate, p_transpose);
}

void LargeTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool, const Color &p_modulate, bool p_transpose) const {
	// Without an overall size there is nothing to scale against, and the division below would be
	// by zero.
	if (width == 0 || height == 0)
		return;
	Vector2 scale = p_rect.size / Size2(width, height);
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &p = pieces[i];
		// Offset and piece size take the same scale, so pieces that touch still touch. A texture
		// of 512 by 256 drawn at 1024 by 512 puts a piece with offset (256, 0) at 512 from the
		// left edge.
		p.texture->draw_rect(p_canvas_item, Rect2(p.offset * scale + p_rect.pos, p.texture->get_size() * scale), false, p_modulate, p_transpose);
	}
}

void LargeTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	if (p_src_rect.size.width == 0 || p_src_rect.size.height == 0)
		return;
	Vector2 scale = p_rect.size / p_src_rect.size;
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &p = pieces[i];
		Rect2 rect(p.offset, p.texture->get_size());
		if (!p_src_rect.intersects(rect))
			continue;
		// From here the part of the source covered by this piece is mapped twice: to the target,
		// and to the piece's own pixels. Take a 256 by 256 piece at (256, 0), a source (200, 0) of
		// 100 by 100 and a target twice that size. The overlap starts at 256 and is 44 wide, so it
		// is drawn 112 pixels in and 88 wide.
		Rect2 local = p_src_rect.clip(rect);
		Rect2 target(p_rect.pos + (local.pos - p_src_rect.pos) * scale, local.size * scale);
		// Must come after target is computed, which needs the position in whole-texture
		// coordinates; the piece expects its own, so 256 becomes 0.
		local.pos -= p.offset;
		p.texture->draw_rect_region(p_canvas_item, target, local, p_modulate, p_transpose);
	}
}

void LargeTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_piece", "ofs", "texture:Texture"), &LargeTexture::add_piece);
	ObjectTypeDB::bind_method(_MD("set_piece_offset", "idx", "ofs"), &LargeTexture::set_piece_offset);
	ObjectTypeDB::bind_method(_MD("set_piece_texture", "idx", "texture:Texture"), &LargeTexture::set_piece_texture);
	ObjectTypeDB::bind_method(_MD("set_size", "size"), &LargeTexture::set_size);
	ObjectTypeDB::bind_method(_MD("clear"), &LargeTexture::clear);
	ObjectTypeDB::bind_method(_MD("get_piece_count"), &LargeTexture::get_piece_count);
	ObjectTypeDB::bind_method(_MD("get_piece_offset", "idx"), &LargeTexture::get_piece_offset);
	ObjectTypeDB::bind_method(_MD("get_piece_texture:Texture", "idx"), &LargeTexture::get_piece_texture);
	ObjectTypeDB::bind_method(_MD("_set_data", "data"), &LargeTexture::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &LargeTexture::_get_data);

	// Stored and sent over the network but not shown in the editor, since the flat array is only a
	// saved form.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
}

// ---------------------------------------------------------------------------
// CubeMap

static const char *_side_names[6] = { "side/left", "side/right", "side/bottom", "side/top", "side/front", "side/back" };

// One uploaded side is enough: it means that the server storage has been allocated.
bool CubeMap::_is_valid() const {
	for (bool v : valid) {
		if (v)
			return true;
	}
	return false;
}

void CubeMap::set_flags(uint32_t p_flags) {
	flags = p_flags;
	// Before the first side there is no storage, so the flags are only kept, and set_side passes
	// them on. The cube map bit is added at each server call and never stored in flags, so it does
	// not leak into the saved value.
	if (_is_valid())
		VisualServer::get_singleton()->texture_set_flags(cubemap, flags | VisualServer::TEXTURE_FLAG_CUBEMAP);
}

void CubeMap::set_side(Side p_side, const Image &p_image) {
	CHECK_COND(p_image.empty());
	CHECK_INDEX(p_side, 6);
	// The first side fixes size and format for all six, and later sides are uploaded into that
	// storage. The test has to run before valid is updated below, or the allocation would never
	// happen.
	if (!_is_valid()) {
		format = p_image.get_format();
		w = p_image.get_width();
		h = p_image.get_height();
		VisualServer::get_singleton()->texture_allocate(cubemap, w, h, format, flags | VisualServer::TEXTURE_FLAG_CUBEMAP);
	}
	VisualServer::get_singleton()->texture_set_data(cubemap, p_image, VisualServer::CubeMapSide(p_side));
	valid[p_side] = true;
}

Image CubeMap::get_side(Side p_side) const {
	CHECK_INDEX_V(p_side, 6, Image());
	// A side that was never set gives an empty image without asking the server.
	if (!valid[p_side])
		return Image();
	return VisualServer::get_singleton()->texture_get_data(cubemap, VisualServer::CubeMapSide(p_side));
}

bool CubeMap::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	for (int i = 0; i < 6; i++) {
		// The position in _side_names doubles as the Side value, so the order of that table must
		// follow the enum.
		if (name == _side_names[i]) {
			set_side(Side(i), p_value);
			return true;
		}
	}
	if (name == "flags")
		set_flags(p_value);
	else if (name == "storage") {
		const int kind = p_value;
		CHECK_COND_V(kind < STORAGE_RAW || kind > STORAGE_COMPRESS_LOSSLESS, false);
		storage = Storage(kind);
	}
	else if (name == "lossy_quality")
		lossy_storage_quality = p_value;
	else
		return false;
	return true;
}

bool CubeMap::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	for (int i = 0; i < 6; i++) {
		if (name == _side_names[i]) {
			r_ret = get_side(Side(i));
			return true;
		}
	}
	if (name == "flags")
		r_ret = (int)flags;
	else if (name == "storage")
		r_ret = (int)storage;
	else if (name == "lossy_quality")
		r_ret = lossy_storage_quality;
	else
		return false;
	return true;
}

void CubeMap::_get_property_list(List<PropertyInfo> *p_list) const {
	PropertyHint hint = _storage_hint(storage);
	String quality = String::num(lossy_storage_quality);
	// Flags are listed before the sides so that, restored in this order, they are known when the
	// first side allocates the storage.
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter"));
	for (const char *side : _side_names)
		p_list->push_back(PropertyInfo(Variant::IMAGE, side, hint, quality));
	// Shown, not saved: a loaded cube map starts raw.
	p_list->push_back(PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM, "Uncompressed,Compress Lossy,Compress Lossless", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
}

void CubeMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_width"), &CubeMap::get_width);
	ObjectTypeDB::bind_method(_MD("get_height"), &CubeMap::get_height);
	ObjectTypeDB::bind_method(_MD("get_rid"), &CubeMap::get_rid);
	ObjectTypeDB::bind_method(_MD("set_flags", "flags"), &CubeMap::set_flags);
	ObjectTypeDB::bind_method(_MD("get_flags"), &CubeMap::get_flags);
	ObjectTypeDB::bind_method(_MD("set_side", "side", "image"), &CubeMap::set_side);
	ObjectTypeDB::bind_method(_MD("get_side", "side"), &CubeMap::get_side);
	ObjectTypeDB::bind_method(_MD("set_storage", "mode"), &CubeMap::set_storage);
	ObjectTypeDB::bind_method(_MD("get_storage"), &CubeMap::get_storage);
	ObjectTypeDB::bind_method(_MD("set_lossy_storage_quality", "quality"), &CubeMap::set_lossy_storage_quality);
	ObjectTypeDB::bind_method(_MD("get_lossy_storage_quality"), &CubeMap::get_lossy_storage_quality);

	BIND_CONSTANT(STORAGE_RAW);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSY);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSLESS);
	BIND_CONSTANT(SIDE_LEFT);
	BIND_CONSTANT(SIDE_RIGHT);
	BIND_CONSTANT(SIDE_BOTTOM);
	BIND_CONSTANT(SIDE_TOP);
	BIND_CONSTANT(SIDE_FRONT);
	BIND_CONSTANT(SIDE_BACK);
	BIND_CONSTANT(FLAG_MIPMAPS);
	BIND_CONSTANT(FLAG_REPEAT);
	BIND_CONSTANT(FLAG_FILTER);
	BIND_CONSTANT(FLAGS_DEFAULT);
}

CubeMap::CubeMap() {
	// As with ImageTexture, this one RID serves for the object's whole life, and its storage comes
	// only with the first side.
	cubemap = VisualServer::get_singleton()->texture_create();
}

CubeMap::~CubeMap() {
	VisualServer::get_singleton()->free(cubemap);
}
