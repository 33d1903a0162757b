#pragma once

// Null implementation of the visual server thread wrapper, standing in until
// the real wrapper (a command queue and, on request, a render thread of its
// own) replaces it. Every call goes straight to the wrapped server on the
// calling thread; the render-thread request is only remembered. The wrapper
// owns the wrapped server and deletes it with itself.

#include "servers/visual_server.h"

class VisualServerWrapMT : public VisualServer {
	OV_CLASS(VisualServerWrapMT, VisualServer);

	VisualServer *visual_server;
	bool create_thread;

public:
	void init() override { visual_server->init(); }
	void finish() override { visual_server->finish(); }

	void set_default_clear_color(const Color &p_color) override { visual_server->set_default_clear_color(p_color); }
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override { visual_server->set_boot_image(p_image, p_color, p_scale); }

	void sync() override { visual_server->sync(); }
	void draw() override { visual_server->draw(); }
	bool has_changed() const override { return visual_server->has_changed(); }
	int get_render_info(RenderInfo p_info) override { return visual_server->get_render_info(p_info); }

	void cursor_set_texture(RID p_texture, const Point2 &p_center_offset, int p_cursor = 0) override { visual_server->cursor_set_texture(p_texture, p_center_offset, p_cursor); }
	void cursor_set_visible(bool p_visible, int p_cursor = 0) override { visual_server->cursor_set_visible(p_visible, p_cursor); }
	void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) override { visual_server->cursor_set_pos(p_pos, p_cursor); }

	VisualServer *get_wrapped_server() const { return visual_server; }
	bool has_render_thread() const { return create_thread; }

	VisualServerWrapMT(VisualServer *p_contained, bool p_create_thread);
	~VisualServerWrapMT();
};
