#ifndef ORVANE_SCENE_GUI_CONTAINER_H
#define ORVANE_SCENE_GUI_CONTAINER_H

// Container: the sort protocol every arranging control shares. Any number of
// changes between two message-queue flushes (resize, theme, visibility, a
// child added, removed or changing its size flags, minimum size or
// visibility) give one deferred "_sort_children", which sends
// NOTIFICATION_SORT_CHILDREN and emits "sort_children". Nested containers
// settle within that one flush, as calls queued during a flush run in it.

#include "scene/gui/control.h"

class Container : public Control {
	OV_CLASS(Container, Control);

	bool pending_sort = false;

	void _sort_children();
	void _child_minsize_changed();

protected:
	void queue_sort();
	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_SORT_CHILDREN = 50,
	};

	void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);
	void _queue_sort() { queue_sort(); }

	Container();
};

#endif // ORVANE_SCENE_GUI_CONTAINER_H
