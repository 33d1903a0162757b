#ifndef ORVANE_SCENE_GUI_PANEL_H
#define ORVANE_SCENE_GUI_PANEL_H

// Panel: fills its rectangle with the theme's "panel" style box of its class.

#include "scene/gui/control.h"

class Panel : public Control {
	OV_CLASS(Panel, Control);

protected:
	void _notification(int p_what);

public:
	Panel();
};

// A window's tooltip background: a Panel whose look is read under its own
// class name.
class TooltipPanel : public Panel {
	OV_CLASS(TooltipPanel, Panel);
};

#endif // ORVANE_SCENE_GUI_PANEL_H
