#include "servers/visual/visual_server_raster.h"

#include "core/error_macros.h"
#include "core/os/os.h"

void VisualServerRaster::init() {
	CHECK_NULL(rasterizer);
	rasterizer->init();
	changed = true;
}

void VisualServerRaster::finish() {
	CHECK_NULL(rasterizer);
	rasterizer->finish();
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	clear_color = p_color;
	changed = true;
}

void VisualServerRaster::set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) {
	// The picture itself needs the canvas; its background colour already
	// shows.
	clear_color = p_color;
	changed = true;
	draw();
}

void VisualServerRaster::draw() {
	CHECK_NULL(rasterizer);
	rasterizer->begin_frame();
	VisualServer::ViewportRect rect;
	if (OS::get_singleton()) {
		Size2 size = OS::get_singleton()->get_window_size();
		rect.width = (int)size.width;
		rect.height = (int)size.height;
	}
	rasterizer->set_viewport(rect);
	rasterizer->clear_viewport(clear_color);
	rasterizer->end_frame();
	changed = false;
	frames_drawn++;
}

int VisualServerRaster::get_render_info(RenderInfo p_info) {
	CHECK_INDEX_V((int)p_info, (int)INFO_VERTEX_MEM_USED + 1, 0);
	return rasterizer ? rasterizer->get_render_info(p_info) : 0;
}

void VisualServerRaster::cursor_set_texture(RID p_texture, const Point2 &p_hotspot, int p_cursor) {
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	cursors[p_cursor].texture = p_texture;
	cursors[p_cursor].hotspot = p_hotspot;
	changed = true;
}

void VisualServerRaster::cursor_set_visible(bool p_visible, int p_cursor) {
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	if (cursors[p_cursor].visible == p_visible)
		return;
	cursors[p_cursor].visible = p_visible;
	changed = true;
}

void VisualServerRaster::cursor_set_pos(const Point2 &p_pos, int p_cursor) {
	CHECK_INDEX(p_cursor, MAX_CURSORS);
	if (cursors[p_cursor].pos == p_pos)
		return;
	cursors[p_cursor].pos = p_pos;
	changed = true;
}

bool VisualServerRaster::is_cursor_visible(int p_cursor) const {
	CHECK_INDEX_V(p_cursor, MAX_CURSORS, false);
	return cursors[p_cursor].visible;
}

Point2 VisualServerRaster::get_cursor_pos(int p_cursor) const {
	CHECK_INDEX_V(p_cursor, MAX_CURSORS, Point2());
	return cursors[p_cursor].pos;
}

VisualServerRaster::VisualServerRaster(Rasterizer *p_rasterizer) :
		rasterizer(p_rasterizer) {
}

VisualServerRaster::~VisualServerRaster() {
}
