#ifndef ORVANE_SCENE_2D_Y_SORT_H
#define ORVANE_SCENE_2D_Y_SORT_H

// YSort: has the visual server draw its child items in ascending order of
// their y (sorting is on from construction).

#include "scene/2d/node_2d.h"

class YSort : public Node2D {
	OV_CLASS(YSort, Node2D);

	bool sort_enabled = true;

protected:
	static void _bind_methods();

public:
	void set_sort_enabled(bool p_enabled);
	bool is_sort_enabled() const;

	YSort();
};

#endif // ORVANE_SCENE_2D_Y_SORT_H
