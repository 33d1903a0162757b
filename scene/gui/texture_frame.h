#ifndef ORVANE_SCENE_GUI_TEXTURE_FRAME_H
#define ORVANE_SCENE_GUI_TEXTURE_FRAME_H

// TextureFrame: one texture at its own size in the top-left corner, or
// stretched over the control with `expand`. Ignores the mouse.

#include "scene/gui/control.h"

class TextureFrame : public Control {
	OV_CLASS(TextureFrame, Control);

	Ref<Texture> texture;
	Color modulate = Color(1, 1, 1, 1);
	bool expand = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_modulate(const Color &p_modulate);
	Color get_modulate() const { return modulate; }
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }
	Size2 get_minimum_size() const override;

	TextureFrame();
};

#endif // ORVANE_SCENE_GUI_TEXTURE_FRAME_H
