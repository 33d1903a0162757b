#ifndef ORVANE_SCENE_GUI_BUTTON_H
#define ORVANE_SCENE_GUI_BUTTON_H

// Button: a text and an optional icon over a theme background chosen by the
// draw mode. Every theme item is read under the object's own class name, so
// each subclass has its own look with the same item names.

#include "scene/gui/base_button.h"

class Button : public BaseButton {
	OV_CLASS(Button, BaseButton);

public:
	enum TextAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

private:
	bool flat = false;
	String text;
	Ref<Texture> icon;
	bool clip_text = false;
	TextAlign align = ALIGN_CENTER;

protected:
	// The icon drawn: the button's own, else the theme's "icon" if any.
	Ref<Texture> _shown_icon() const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_icon(const Ref<Texture> &p_icon);
	using Control::get_icon;
	Ref<Texture> get_icon() const { return icon; }
	void set_flat(bool p_enabled);
	bool is_flat() const { return flat; }
	void set_clip_text(bool p_enabled);
	bool get_clip_text() const { return clip_text; }
	void set_text_align(TextAlign p_align);
	TextAlign get_text_align() const { return align; }
	Size2 get_minimum_size() const override;

	Button(const String &p_text = String());
};


#endif // ORVANE_SCENE_GUI_BUTTON_H
