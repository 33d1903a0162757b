#ifndef ORVANE_SCENE_GUI_REFERENCE_FRAME_H
#define ORVANE_SCENE_GUI_REFERENCE_FRAME_H

// ReferenceFrame: outlines its rectangle with the style box "border", only
// while the tree runs with the editor hint; a running game sees nothing.

#include "scene/gui/control.h"

class ReferenceFrame : public Control {
	OV_CLASS(ReferenceFrame, Control);

protected:
	void _notification(int p_what);
};

#endif // ORVANE_SCENE_GUI_REFERENCE_FRAME_H
