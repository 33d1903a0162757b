#ifndef ORVANE_SCENE_GUI_CENTER_CONTAINER_H
#define ORVANE_SCENE_GUI_CENTER_CONTAINER_H

// CenterContainer: each child at its minimum size, centred in the container
// or, with use_top_left, around the container's own origin.

#include "scene/gui/container.h"

class CenterContainer : public Container {
	OV_CLASS(CenterContainer, Container);

	bool use_top_left = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_use_top_left(bool p_enable);
	bool is_using_top_left() const { return use_top_left; }
	Size2 get_minimum_size() const override;
};

#endif // ORVANE_SCENE_GUI_CENTER_CONTAINER_H
