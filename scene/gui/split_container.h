#ifndef ORVANE_SCENE_GUI_SPLIT_CONTAINER_H
#define ORVANE_SCENE_GUI_SPLIT_CONTAINER_H

// SplitContainer: two children side by side (HSplitContainer) or stacked
// (VSplitContainer) with a draggable gap. `split_offset` is the user's offset
// from a resting position set by which children expand; each layout clamps it
// so that both keep their minimum size and stores the clamped value.

#include "scene/gui/container.h"

class SplitContainer : public Container {
	OV_CLASS(SplitContainer, Container);

	bool vertical;
	int split_offset = 0;
	int middle_sep = 0;
	bool dragging = false;
	int drag_from = 0;
	int drag_ofs = 0;
	bool collapsed = false;
	bool dragger_visible = true;
	bool mouse_inside = false;

	Control *_getch(int p_idx) const;
	int _gap() const;
	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void set_split_offset(int p_offset);
	int get_split_offset() const { return split_offset; }
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void set_dragger_visible(bool p_visible);
	bool is_dragger_visible() const { return dragger_visible; }
	Size2 get_minimum_size() const override;
	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	SplitContainer(bool p_vertical = false);
};

class HSplitContainer : public SplitContainer {
	OV_CLASS(HSplitContainer, SplitContainer);

public:
	HSplitContainer() :
			SplitContainer(false) { set_default_cursor_shape(CURSOR_HSPLIT); }
};

class VSplitContainer : public SplitContainer {
	OV_CLASS(VSplitContainer, SplitContainer);

public:
	VSplitContainer() :
			SplitContainer(true) { set_default_cursor_shape(CURSOR_VSPLIT); }
};

#endif // ORVANE_SCENE_GUI_SPLIT_CONTAINER_H
