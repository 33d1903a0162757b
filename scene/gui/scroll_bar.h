#ifndef ORVANE_SCENE_GUI_SCROLL_BAR_H
#define ORVANE_SCENE_GUI_SCROLL_BAR_H

// ScrollBar: a Range shown as a grabber sliding in a track between a
// decrement and an increment icon. Geometry along the bar's axis: the
// grabber's start travels over the area size (bar length less both icons, the
// track's minimum size and the grabber's minimum length), at area size times
// the unit value. The bar may follow another control's unhandled mouse input
// (its drag slave) with inertial scrolling on touch-screen systems.

#include "scene/gui/range.h"

class ScrollBar : public Range {
	OV_CLASS(ScrollBar, Range);

	enum HilitePart {
		HILITE_NONE,
		HILITE_DECREMENT,
		HILITE_TRACK,
		HILITE_INCREMENT,
	};

	static bool focus_by_default;

	Orientation orientation;
	float custom_step = -1;
	HilitePart hilite = HILITE_NONE;
	bool grab_active = false;
	float grab_click_pos = 0;
	float grab_click_unit = 0;
	uint32_t slave_id = 0; // the connected drag slave, by instance ID
	NodePath slave_path;
	Vector2 fling_velocity;
	Vector2 fling_offset;
	Vector2 fling_origin;
	Vector2 fling_last_offset;
	float fling_idle_time = 0;
	bool fling_active = false;
	bool fling_coasting = false;

	float _axis(const Vector2 &p_v) const { return orientation == HORIZONTAL ? p_v.x : p_v.y; }
	float _arrow_step() const;
	Control *_slave() const;
	void _connect_slave();
	void _disconnect_slave();
	void _stop_fling();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void _drag_slave_input(const InputEvent &p_event);
	void _drag_slave_exit();

	void set_custom_step(float p_step) { custom_step = p_step; }
	float get_custom_step() const { return custom_step; }
	void set_drag_slave(const NodePath &p_path);
	NodePath get_drag_slave() const { return slave_path; }
	static void set_can_focus_by_default(bool p_can_focus) { focus_by_default = p_can_focus; }

	Orientation get_orientation() const { return orientation; }
	double get_grabber_min_size() const;
	double get_area_size() const;
	double get_grabber_size() const;
	double get_grabber_offset() const;
	Size2 get_minimum_size() const override;

	ScrollBar(Orientation p_orientation = VERTICAL);
};

class HScrollBar : public ScrollBar {
	OV_CLASS(HScrollBar, ScrollBar);

public:
	HScrollBar() :
			ScrollBar(HORIZONTAL) { set_v_size_flags(0); }
};

class VScrollBar : public ScrollBar {
	OV_CLASS(VScrollBar, ScrollBar);

public:
	VScrollBar() :
			ScrollBar(VERTICAL) { set_h_size_flags(0); }
};

#endif // ORVANE_SCENE_GUI_SCROLL_BAR_H
