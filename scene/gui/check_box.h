#ifndef ORVANE_SCENE_GUI_CHECK_BOX_H
#define ORVANE_SCENE_GUI_CHECK_BOX_H

// CheckBox: a left-aligned toggle button with a check icon at its left edge,
// or a radio icon when some ancestor node is a ButtonGroup. The icon does not
// enter the minimum size: the theme's style margins make room for it.

#include "scene/gui/button.h"

class CheckBox : public Button {
	OV_CLASS(CheckBox, Button);

protected:
	void _notification(int p_what);

public:
	bool is_radio() const;

	CheckBox(const String &p_text = String());
};

// Draws the icon of a check-like button over what Button drew: p_on when
// pressed, else p_off, both placed with p_on's measures. x is p_at_x; y is
// (height - p_on height) / 2 truncated toward zero.
void check_icon_draw(Button *p_button, const Ref<Texture> &p_on, const Ref<Texture> &p_off, float p_at_x);

#endif // ORVANE_SCENE_GUI_CHECK_BOX_H
