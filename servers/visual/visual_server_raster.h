#pragma once

// Null implementation of the raster visual server, standing in until the real
// server (canvas, scene, resources) replaces it. Each drawn frame is the
// default clear colour (or the boot picture's background colour once set),
// cleared and presented through the rasterizer, so an open window shows a
// frame; the software cursors keep their state but are not drawn.

#include "servers/visual/rasterizer.h"
#include "servers/visual_server.h"

class VisualServerRaster : public VisualServer {
	OV_CLASS(VisualServerRaster, VisualServer);

	struct Cursor {
		RID texture;
		Point2 hotspot;
		Point2 pos;
		bool visible = true;
	};

	Rasterizer *rasterizer;
	Color clear_color = Color(0.3, 0.3, 0.3);
	Cursor cursors[MAX_CURSORS];
	bool changed = true;
	uint64_t frames_drawn = 0;

public:
	void init() override;
	void finish() override;

	void set_default_clear_color(const Color &p_color) override;
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override;

	void sync() override {}
	void draw() override;
	bool has_changed() const override { return changed; }
	int get_render_info(RenderInfo p_info) override;

	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor = 0) override;
	void cursor_set_visible(bool p_visible, int p_cursor = 0) override;
	void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) override;

	// What a test may read back.
	Color get_clear_color() const { return clear_color; }
	bool is_cursor_visible(int p_cursor) const;
	Point2 get_cursor_pos(int p_cursor) const;
	uint64_t get_frames_drawn() const { return frames_drawn; }

	explicit VisualServerRaster(Rasterizer *p_rasterizer);
	~VisualServerRaster();
};
