#ifndef ORVANE_SCENE_GUI_PANEL_CONTAINER_H
#define ORVANE_SCENE_GUI_PANEL_CONTAINER_H

// PanelContainer: draws the style box "panel" and fits its visible children
// into the box's content area.

#include "scene/gui/container.h"

class PanelContainer : public Container {
	OV_CLASS(PanelContainer, Container);

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // ORVANE_SCENE_GUI_PANEL_CONTAINER_H
