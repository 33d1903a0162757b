#pragma once

// Camera: the 3D node through which a viewport shows its world. It owns one
// server camera and keeps it in step with its projection, visible layers,
// environment and global transform (shifted by the offsets, which move the
// server camera only).
//
// At most one camera per viewport is current: a camera asks with
// make_current, the viewport switches (Viewport::_set_camera) and tells the
// old one NOTIFICATION_CURRENT_LOST and the new one
// NOTIFICATION_CURRENT_GAINED; when the current camera gives up, the other
// cameras of the viewport are asked in tree order to take over. Exactly the
// current camera of a viewport is registered with the viewport's World,
// whose indexer culls the visibility notifiers with its frustum; the camera
// leaves the world it registered with, never another.
//
// Projection queries build a projection matrix from the fields on every
// call. The rays use the viewport's rect as last sent to the server and the
// point in canvas coordinates; project_position and unproject_position use
// the visible rect and pixel positions. A query that would divide by a
// zero-size rect reports it and answers the neutral value; a frustum whose
// planes are not finite is answered as none. A projection without a view
// volume (fov outside 0..180, a size or perspective near not above 0, a far
// not past the near) is refused with a report, keeping the one in force.

#include "scene/3d/spatial.h"
#include "scene/resources/environment.h"

struct CameraMatrix;

class Camera : public Spatial {
	OV_CLASS(Camera, Spatial);

public:
	enum Projection {
		PROJECTION_PERSPECTIVE,
		PROJECTION_ORTHOGONAL,
	};

	enum KeepAspect : int {
		KEEP_WIDTH,
		KEEP_HEIGHT,
	};

	// Sent by the viewport only; not exported.
	enum {
		NOTIFICATION_CURRENT_GAINED = 50,
		NOTIFICATION_CURRENT_LOST = 51,
	};

private:
	bool force_server_update = false; // the next projection push goes out even unchanged
	bool current = false;             // the wish to be current; survives leaving the world
	Projection projection = PROJECTION_PERSPECTIVE;
	float fov = 0; // degrees; 60 once constructed
	float size = 1;
	float near = 0;
	float far = 0;
	float v_offset = 0;
	float h_offset = 0;
	KeepAspect keep_aspect = KEEP_HEIGHT;
	RID camera_rid; // owned
	String camera_group;
	uint32_t visible_layers = 0xfffff;
	Viewport *viewport_node = nullptr; // inside a world
	// The world this camera is registered with (while current), so that it
	// leaves that one whatever the viewport's world is by the time it is
	// told: a world change may tell it after the node left the world.
	Ref<World> registered_world;
	Ref<Environment> environment;

	void _register_with_world();
	void _leave_registered_world();

	// The projection for a viewport of the given aspect (width / height).
	void _make_projection(CameraMatrix &r_matrix, float p_aspect) const;
	// The visible rect's size, reported when it has no area (or when the
	// projection makes no view volume).
	bool _visible_size(Vector2 &r_size, const char *p_function) const;
	// Reports, on behalf of p_function, a projection that makes no view
	// volume (fov outside 0..180, size or perspective near not above 0, far
	// not past near) and answers true for it.
	bool _refuse_projection(Projection p_projection, float p_value, float p_near, float p_far, const char *p_function) const;
	// The fields make a view volume; reported otherwise (a stored near past
	// the far still waiting for its far).
	bool _projection_sound(const char *p_function) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	virtual bool _can_gizmo_scale() const { return false; }
	virtual void _request_camera_update() { _update_camera(); }
	// Where the camera sees from: the global transform, orthonormalized.
	virtual Transform get_camera_transform() const;

	void set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
	void set_orthogonal(float p_size, float p_z_near, float p_z_far);

	void make_current();
	void clear_current();
	bool is_current() const;
	void _camera_make_next_current(Node *p_exclude);

	RID get_camera() const { return camera_rid; }

	float get_fov() const { return fov; }
	float get_size() const { return size; }
	float get_znear() const { return near; }
	float get_zfar() const { return far; }
	Projection get_projection() const { return projection; }

	Vector<Plane> get_frustum() const;

	Vector3 project_ray_normal(const Point2 &p_pos) const;
	Vector3 project_local_ray_normal(const Point2 &p_pos) const;
	Vector3 project_ray_origin(const Point2 &p_pos) const;
	Vector3 project_position(const Point2 &p_point) const;
	Point2 unproject_position(const Vector3 &p_pos) const;
	bool is_position_behind(const Vector3 &p_pos) const;

	void set_visible_layers(uint32_t p_layers);
	uint32_t get_visible_layers() const { return visible_layers; }

	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	void set_keep_aspect_mode(KeepAspect p_aspect);
	KeepAspect get_keep_aspect_mode() const { return keep_aspect; }

	void set_h_offset(float p_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_offset);
	float get_v_offset() const { return v_offset; }

	void _update_camera();
	void _update_camera_mode();

	Camera();
	~Camera();
};

