#ifndef ORVANE_SCENE_GUI_SCROLL_CONTAINER_H
#define ORVANE_SCENE_GUI_SCROLL_CONTAINER_H

// ScrollContainer: content larger than the container, seen through it and
// moved by two owned scroll bars (a horizontal one along the bottom, a
// vertical one along the right). Every child control other than the bars is
// content: placed at its combined minimum size at minus the scroll offset.
// The bars are children that scripts can free, so they are held by instance
// ID and looked up before each use.

#include "scene/gui/container.h"

class HScrollBar;
class VScrollBar;

class ScrollContainer : public Container {
	OV_CLASS(ScrollContainer, Container);

	uint32_t h_scroll_id = 0;
	uint32_t v_scroll_id = 0;
	Vector2 child_max_size;
	Vector2 scroll;
	bool scroll_h = true;
	bool scroll_v = true;
	bool drag_touching = false;
	bool drag_touching_deaccel = false;
	Vector2 drag_speed; // pixels per second
	Vector2 drag_accum;
	Vector2 drag_from;
	Vector2 last_drag_accum;
	float time_since_motion = 0; // seconds

	void _stop_drag();
	void _fixed_step(float p_dt);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	HScrollBar *get_h_scrollbar() const;
	VScrollBar *get_v_scrollbar() const;

	void set_h_scroll(int p_val);
	int get_h_scroll() const;
	void set_v_scroll(int p_val);
	int get_v_scroll() const;
	void set_enable_h_scroll(bool p_enable);
	bool is_h_scroll_enabled() const { return scroll_h; }
	void set_enable_v_scroll(bool p_enable);
	bool is_v_scroll_enabled() const { return scroll_v; }

	void _scroll_moved(float);
	void _update_scrollbar_pos();
	void _cancel_drag();
	void update_scrollbars();
	void _input_event(const InputEvent &p_event);

	Size2 get_minimum_size() const override { return Size2(1, 1); }
	bool clips_input() const override { return true; }

	ScrollContainer();
};

#endif // ORVANE_SCENE_GUI_SCROLL_CONTAINER_H
