#ifndef ORVANE_SCENE_GUI_PATCH_9_FRAME_H
#define ORVANE_SCENE_GUI_PATCH_9_FRAME_H

// Patch9Frame: a texture cut by four patch margins (texture pixels, indexed
// by Margin) into corners that keep their size and edges and a centre that
// stretch. Ignores the mouse.

#include "scene/gui/control.h"

class Patch9Frame : public Control {
	OV_CLASS(Patch9Frame, Control);

	Ref<Texture> texture;
	Color modulate = Color(1, 1, 1, 1);
	int margin[4] = { 0, 0, 0, 0 };
	bool draw_center = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }
	void set_patch_margin(Margin p_margin, int p_size);
	int get_patch_margin(Margin p_margin) const;
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }
	Size2 get_minimum_size() const override;

	Patch9Frame();
};

#endif // ORVANE_SCENE_GUI_PATCH_9_FRAME_H
