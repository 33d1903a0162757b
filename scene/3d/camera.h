#pragma once

// Camera: the 3D node through which a viewport shows its world. At most one
// camera per viewport is current: a camera asks with make_current, the
// viewport switches (Viewport::_set_camera) and tells the old one
// NOTIFICATION_CURRENT_LOST and the new one NOTIFICATION_CURRENT_GAINED;
// when the current camera gives up, the other cameras of the viewport are
// asked in tree order to take over. Screen points become picking rays
// through project_ray_origin and project_ray_normal.
//
// FIXME: only the current-camera protocol, the perspective projection and
// the picking rays so far; the orthogonal projection, offsets, layers,
// environment, the remaining projection queries, the world's visibility
// indexer and the script properties join with the full 3D node base.

#include "scene/3d/spatial.h"

class Camera : public Spatial {
	OV_CLASS(Camera, Spatial);

	bool current = false; // the wish to be current; survives leaving the world
	float fov = 60;
	float near = 0.1f;
	float far = 100;
	RID camera_rid;
	String camera_group;
	Viewport *viewport_node = nullptr; // while inside a world

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_CURRENT_GAINED = 50,
		NOTIFICATION_CURRENT_LOST = 51,
	};

	void make_current();
	void clear_current();
	bool is_current() const;
	void _camera_make_next_current(Node *p_exclude);

	RID get_camera() const { return camera_rid; }
	virtual Transform get_camera_transform() const;
	void set_perspective(float p_fov, float p_z_near, float p_z_far);

	Vector3 project_local_ray_normal(const Point2 &p_pos) const;
	Vector3 project_ray_normal(const Point2 &p_pos) const;
	Vector3 project_ray_origin(const Point2 &p_pos) const;

	Camera();
	~Camera();
};
