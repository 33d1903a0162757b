#pragma once

// InterpolatedCamera: a Camera that follows another 3D node. Each idle
// frame, while enabled, its global transform moves toward the target's by
// the fraction speed x frame time (rotation spherically, scale and origin
// linearly; not clamped, so above 1 it overshoots). A target Camera with
// the same kind of projection also draws near, far and the fov or size
// toward its own.

#include "scene/3d/camera.h"

class InterpolatedCamera : public Camera {
	OV_CLASS(InterpolatedCamera, Camera);

	NodePath target;
	bool enabled = false;
	float speed = 1;

	void _set_target(const Object *p_target);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_target_path(const NodePath &p_path) { target = p_path; }
	NodePath get_target_path() const { return target; }
	void set_target(const Spatial *p_target);

	void set_speed(float p_speed) { speed = p_speed; }
	float get_speed() const { return speed; }

	void set_interpolation_enabled(bool p_enable);
	bool is_interpolation_enabled() const { return enabled; }

	InterpolatedCamera() {}
};
