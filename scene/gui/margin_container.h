#ifndef ORVANE_SCENE_GUI_MARGIN_CONTAINER_H
#define ORVANE_SCENE_GUI_MARGIN_CONTAINER_H

// MarginContainer: every child indented from the left edge by the theme
// constant "margin" (added once, to the width only).

#include "scene/gui/container.h"

class MarginContainer : public Container {
	OV_CLASS(MarginContainer, Container);

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // ORVANE_SCENE_GUI_MARGIN_CONTAINER_H
