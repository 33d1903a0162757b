#pragma once

// The rendering interface the rest of the engine draws through.
//
// One visual server exists at a time; the platform creates it on its
// rasterizer during set-up and `get_singleton` finds it. Only the frame,
// boot-picture, statistics and software-cursor operations live here so far:
// the canvas, scene and resource operations join the interface with the real
// raster server.

#include "core/color.h"
#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/object.h"
#include "core/rid.h"

class VisualServer : public Object {
	OV_CLASS(VisualServer, Object);

	static VisualServer *singleton;

public:
	enum {
		// Software cursors drawn over the frame; the input state uses 0.
		MAX_CURSORS = 8
	};

	// Per-frame counters (0 to 5) and memory figures in bytes (6 to 9).
	enum RenderInfo {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED,
	};

	static VisualServer *get_singleton() { return singleton; }

	// Prepares drawing into the current window; called again after the
	// window changes between fullscreen and windowed.
	virtual void init() = 0;
	virtual void finish() = 0;

	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) = 0;

	virtual void sync() = 0;
	virtual void draw() = 0;
	// True when anything changed since the last draw.
	virtual bool has_changed() const = 0;
	virtual int get_render_info(RenderInfo p_info) = 0;

	// Cursor numbers 0 to MAX_CURSORS - 1; others are refused.
	virtual void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor = 0) = 0;
	virtual void cursor_set_visible(bool p_visible, int p_cursor = 0) = 0;
	virtual void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) = 0;

	VisualServer();
	virtual ~VisualServer();
};
