#ifndef ORVANE_SCENE_2D_CAMERA_2D_H
#define ORVANE_SCENE_2D_CAMERA_2D_H

// Camera2D: while current, decides which part of the 2D world its viewport
// shows. From the node's global position it works out a view rectangle
// (anchor, drag margins or fixed h/v offsets, smoothing, zoom, optional
// rotation, scroll limits) and gives the viewport the inverse of that
// placement as its canvas transform.
//
// The cameras of one viewport, and its parallax backgrounds, share the group
// "__cameras_<viewport id>". make_current goes through that group
// ("_make_current"), so exactly the chosen camera ends up current, and every
// update announces the new canvas transform on it ("_camera_moved").

#include "scene/2d/node_2d.h"

class Viewport;

class Camera2D : public Node2D {
	OV_CLASS(Camera2D, Node2D);

public:
	enum AnchorMode : int {
		ANCHOR_MODE_FIXED_TOP_LEFT,
		ANCHOR_MODE_DRAG_CENTER,
	};

private:
	Point2 camera_pos;
	Point2 smoothed_camera_pos;
	bool first = true; // the next computation snaps to the node

	Viewport *viewport = nullptr; // while inside the tree
	StringName group_name;
	StringName canvas_group_name;
	RID canvas;
	Vector2 offset;
	Vector2 zoom = Vector2(1, 1);
	AnchorMode anchor_mode = ANCHOR_MODE_DRAG_CENTER;
	bool rotating = false;
	bool current = false;
	float smoothing = 0;
	int limit[4] = { -10000000, -10000000, 10000000, 10000000 };
	float drag_margin[4] = { 0.2f, 0.2f, 0.2f, 0.2f };

	bool h_drag_enabled = true;
	bool v_drag_enabled = true;
	float h_ofs = 0;
	float v_ofs = 0;

	Point2 camera_screen_center;

	void _update_scroll();
	void _make_current(Object *p_which);
	void _set_current(bool p_current);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The canvas transform for the current state. Not const: it moves the
	// camera and smoothed positions.
	virtual Matrix32 get_camera_transform();

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	void set_anchor_mode(AnchorMode p_anchor_mode);
	AnchorMode get_anchor_mode() const { return anchor_mode; }

	void set_rotating(bool p_rotating);
	bool is_rotating() const { return rotating; }

	// Sides are Margin values; others are refused.
	void set_limit(int p_margin, int p_limit);
	int get_limit(int p_margin) const;

	void set_h_drag_enabled(bool p_enabled) { h_drag_enabled = p_enabled; }
	bool is_h_drag_enabled() const { return h_drag_enabled; }
	void set_v_drag_enabled(bool p_enabled) { v_drag_enabled = p_enabled; }
	bool is_v_drag_enabled() const { return v_drag_enabled; }

	void set_drag_margin(int p_margin, float p_drag_margin);
	float get_drag_margin(int p_margin) const;

	void set_v_offset(float p_offset) { v_ofs = p_offset; }
	float get_v_offset() const { return v_ofs; }
	void set_h_offset(float p_offset) { h_ofs = p_offset; }
	float get_h_offset() const { return h_ofs; }

	// Above 0 the view follows on fixed steps, this fraction of the way per
	// second; 0 or less follows at once.
	void set_follow_smoothing(float p_speed);
	float get_follow_smoothing() const { return smoothing; }

	void make_current();
	void clear_current();
	bool is_current() const { return current; }

	void set_zoom(const Vector2 &p_zoom);
	Vector2 get_zoom() const { return zoom; }

	Point2 get_camera_screen_center() const { return camera_screen_center; }
	Vector2 get_camera_pos() const { return camera_pos; }

	void force_update_scroll() { _update_scroll(); }

	Camera2D();
};

#endif // ORVANE_SCENE_2D_CAMERA_2D_H
