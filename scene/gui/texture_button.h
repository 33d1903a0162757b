#ifndef ORVANE_SCENE_GUI_TEXTURE_BUTTON_H
#define ORVANE_SCENE_GUI_TEXTURE_BUTTON_H

// TextureButton: a button drawn from one texture per draw mode, at the
// texture's own size times `scale`, with an optional click mask laid over the
// unscaled texture space that limits which points count as inside.

#include "scene/gui/base_button.h"
#include "scene/resources/bit_mask.h"

class TextureButton : public BaseButton {
	OV_CLASS(TextureButton, BaseButton);

	enum {
		TEX_NORMAL,
		TEX_PRESSED,
		TEX_HOVER,
		TEX_DISABLED,
		TEX_FOCUSED,
		TEX_MAX
	};
	Ref<Texture> textures[TEX_MAX];
	Ref<BitMap> click_mask;
	Size2 scale = Size2(1, 1);
	Color modulate = Color(1, 1, 1, 1);

	Ref<Texture> _state_texture() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_normal_texture(const Ref<Texture> &p_tex);
	void set_pressed_texture(const Ref<Texture> &p_tex);
	void set_hover_texture(const Ref<Texture> &p_tex);
	void set_disabled_texture(const Ref<Texture> &p_tex);
	void set_focused_texture(const Ref<Texture> &p_tex) { textures[TEX_FOCUSED] = p_tex; }
	void set_click_mask(const Ref<BitMap> &p_mask);
	void set_scale(const Size2 &p_scale);
	void set_modulate(const Color &p_modulate);
	Ref<Texture> get_normal_texture() const { return textures[TEX_NORMAL]; }
	Ref<Texture> get_pressed_texture() const { return textures[TEX_PRESSED]; }
	Ref<Texture> get_hover_texture() const { return textures[TEX_HOVER]; }
	Ref<Texture> get_disabled_texture() const { return textures[TEX_DISABLED]; }
	Ref<Texture> get_focused_texture() const { return textures[TEX_FOCUSED]; }
	Ref<BitMap> get_click_mask() const { return click_mask; }
	Size2 get_scale() const { return scale; }
	Color get_modulate() const { return modulate; }

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;

	TextureButton() { _set_custom_has_point(); }
};

#endif // ORVANE_SCENE_GUI_TEXTURE_BUTTON_H
