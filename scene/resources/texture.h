#pragma once

// Textures: the pictures that canvas items, materials, shaders and baked
// lights draw with, and the cube map.
//
// Every texture kind answers the same contract (`Texture`): a size, a
// visual-server handle, an alpha property, sampling flags, and drawing of
// itself, whole, stretched or by region, into a canvas item. Callers hold
// `Ref<Texture>` and never ask which kind it is.
//
//   ImageTexture  owns one visual-server texture; keeps a copy of size,
//                 format and flags; the pixels live in the server.
//   AtlasTexture  one region of another texture, with an empty margin.
//   LargeTexture  pieces of other textures placed in a frame.
//   CubeMap       six faces in one server texture (not a Texture: it
//                 cannot be drawn on a canvas).
//
// Atlas and large textures draw through other textures, so a texture that
// reached itself through them would recurse without end: both refuse a
// texture that leads back to them.

#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "servers/visual_server.h"

class Texture : public Resource {
	OV_CLASS(Texture, Resource);

protected:
	static void _bind_methods();

public:
	// Sampling flags, passed to the visual server unchanged.
	enum Flags : int {
		FLAG_MIPMAPS = VisualServer::TEXTURE_FLAG_MIPMAPS,
		FLAG_REPEAT = VisualServer::TEXTURE_FLAG_REPEAT,
		FLAG_FILTER = VisualServer::TEXTURE_FLAG_FILTER,
		FLAG_ANISOTROPIC_FILTER = VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER,
		FLAG_CONVERT_TO_LINEAR = VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR,
		FLAG_MIRRORED_REPEAT = VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT,
		FLAG_VIDEO_SURFACE = VisualServer::TEXTURE_FLAG_VIDEO_SURFACE,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	virtual String get_save_type() const override { return "Texture"; }

	RID get_rid() const override = 0;
	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const;
	virtual bool has_alpha() const = 0;
	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const;
	// Maps a destination and a source region in this texture's frame to the
	// ones to draw; false when nothing of the source is drawn.
	virtual bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const;

	Texture() {}
};

class ImageTexture : public Texture {
	OV_CLASS(ImageTexture, Texture);

public:
	// Only chooses the hint of the saved "image" property; the binary saver
	// compresses the pixels from it.
	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS,
	};

private:
	RID texture;                                    // owned; freed by the destructor
	Image::Format format = Image::FORMAT_GRAYSCALE; // unset until the first allocation
	uint32_t flags = FLAGS_DEFAULT;
	int w = 0;
	int h = 0; // image size or size override
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f; // 0.0 to 1.0

	void _reload_hook(const RID &p_hook);
	void _set_data(Dictionary p_data);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();
	void _resource_path_changed() override;

public:
	void create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags = FLAGS_DEFAULT);
	void create_from_image(const Image &p_image, uint32_t p_flags = FLAGS_DEFAULT);
	void load(const String &p_path);

	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }
	Image::Format get_format() const { return format; }

	void set_data(const Image &p_image);
	Image get_data() const;

	int get_width() const override { return w; }
	int get_height() const override { return h; }
	RID get_rid() const override { return texture; }
	bool has_alpha() const override;

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;

	void set_storage(Storage p_storage) { storage = p_storage; }
	Storage get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }

	void fix_alpha_edges();
	void premultiply_alpha();
	void normal_to_xy();
	void set_size_override(const Size2 &p_size);

	String get_base_extension() const override { return "tex"; }
	bool can_reload_from_file() override { return true; }
	void reload_from_file() override;

	ImageTexture();
	~ImageTexture();
};

class AtlasTexture : public Texture {
	OV_CLASS(AtlasTexture, Texture);

	Ref<Texture> atlas;
	Rect2 region; // in atlas pixels; a zero width or height stands for the atlas's
	Rect2 margin; // position: left and top margin; size: left+right, top+bottom

protected:
	static void _bind_methods();

public:
	int get_width() const override;
	int get_height() const override;
	RID get_rid() const override;
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override;

	// Refuses a texture that draws through this one (itself, or an atlas or
	// large texture that leads back here).
	void set_atlas(const Ref<Texture> &p_atlas);
	Ref<Texture> get_atlas() const { return atlas; }
	void set_region(const Rect2 &p_region);
	Rect2 get_region() const { return region; }
	void set_margin(const Rect2 &p_margin);
	Rect2 get_margin() const { return margin; }

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const override;

	String get_base_extension() const override { return "atex"; }

	AtlasTexture() {}
};

class LargeTexture : public Texture {
	OV_CLASS(LargeTexture, Texture);

public:
	struct Piece {
		Point2 offset;        // top-left corner in the large texture's frame
		Ref<Texture> texture; // never null
	};

private:
	Vector<Piece> pieces; // drawing order
	int width = 0;
	int height = 0; // reported size; independent of the pieces

	bool _can_hold(const Ref<Texture> &p_texture) const;

protected:
	static void _bind_methods();

public:
	int get_width() const override { return width; }
	int get_height() const override { return height; }
	RID get_rid() const override { return RID(); }
	bool has_alpha() const override;
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override;

	// -1 when refused: a null texture or one that draws through this one.
	int add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture);
	void set_piece_offset(int p_idx, const Point2 &p_offset);
	void set_piece_texture(int p_idx, const Ref<Texture> &p_texture);
	void set_size(const Size2 &p_size);
	void clear();

	// Saved form: offset, texture for each piece, then the size.
	void _set_data(const Array &p_array);
	Array _get_data() const;

	int get_piece_count() const { return pieces.size(); }
	Vector2 get_piece_offset(int p_idx) const;
	Ref<Texture> get_piece_texture(int p_idx) const;

	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;
	void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) const override;

	String get_base_extension() const override { return "ltex"; }

	LargeTexture() {}
};

class CubeMap : public Resource {
	OV_CLASS(CubeMap, Resource);

public:
	enum Storage : int {
		STORAGE_RAW,
		STORAGE_COMPRESS_LOSSY,
		STORAGE_COMPRESS_LOSSLESS,
	};

	// Numbered as the visual server's cube-map sides.
	enum Side : int {
		SIDE_LEFT,
		SIDE_RIGHT,
		SIDE_BOTTOM,
		SIDE_TOP,
		SIDE_FRONT,
		SIDE_BACK,
	};

	enum Flags : int {
		FLAG_MIPMAPS = VisualServer::TEXTURE_FLAG_MIPMAPS,
		FLAG_REPEAT = VisualServer::TEXTURE_FLAG_REPEAT,
		FLAG_FILTER = VisualServer::TEXTURE_FLAG_FILTER,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

private:
	bool valid[6] = {};                             // a side becomes valid once uploaded
	RID cubemap;                                    // owned
	Image::Format format = Image::FORMAT_GRAYSCALE; // of the first side set
	uint32_t flags = FLAGS_DEFAULT;                 // without the cube-map bit
	int w = 0;
	int h = 0; // of the first side set
	Storage storage = STORAGE_RAW;
	float lossy_storage_quality = 0.7f;

	bool _is_valid() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_flags(uint32_t p_flags);
	uint32_t get_flags() const { return flags; }
	void set_side(Side p_side, const Image &p_image);
	Image get_side(Side p_side) const;

	Image::Format get_format() const { return format; }
	int get_width() const { return w; }
	int get_height() const { return h; }
	RID get_rid() const override { return cubemap; }

	void set_storage(Storage p_storage) { storage = p_storage; }
	Storage get_storage() const { return storage; }
	void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
	float get_lossy_storage_quality() const { return lossy_storage_quality; }

	String get_base_extension() const override { return "cbm"; }

	CubeMap();
	~CubeMap();
};
