#ifndef ORVANE_SCENE_GUI_CHECK_BUTTON_H
#define ORVANE_SCENE_GUI_CHECK_BUTTON_H

// CheckButton: a left-aligned toggle button with an on/off switch icon whose
// right edge meets the control's right edge.

#include "scene/gui/button.h"

class CheckButton : public Button {
	OV_CLASS(CheckButton, Button);

protected:
	void _notification(int p_what);

public:
	CheckButton();
};

#endif // ORVANE_SCENE_GUI_CHECK_BUTTON_H
