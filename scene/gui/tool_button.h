#ifndef ORVANE_SCENE_GUI_TOOL_BUTTON_H
#define ORVANE_SCENE_GUI_TOOL_BUTTON_H

// ToolButton: a Button that starts flat, with its own theme type.

#include "scene/gui/button.h"

class ToolButton : public Button {
	OV_CLASS(ToolButton, Button);

public:
	ToolButton() { set_flat(true); }
};

#endif // ORVANE_SCENE_GUI_TOOL_BUTTON_H
