#include "main/tests/test_multimesh.h"

#include "core/math/geometry.h"
#include "core/math/quick_hull.h"
#include "core/os/main_loop.h"
#include "core/print_string.h"
#include "servers/visual_server.h"

// A viewer of the convex-hull builder: the hull of a box's corners built
// with a limit on the builder's expansion steps. The left mouse button adds
// a step, the right one takes one away, and a middle-button drag turns the
// view. Every change rebuilds the hull and replaces the mesh's surface.

namespace TestMultiMesh {

class TestMainLoop : public MainLoop {
	RID instance;
	RID camera;
	RID viewport;
	RID light_instance;
	RID mesh;
	RID scenario;

	float rot_x = 0;
	float rot_y = 0;
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {
		if (p_event.type == InputEvent::MOUSE_MOTION && (p_event.mouse_motion.button_mask & BUTTON_MASK_MIDDLE)) {
			rot_x += p_event.mouse_motion.relative_y * 0.005;
			rot_y += p_event.mouse_motion.relative_x * 0.005;
		}
		if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed) {
			if (p_event.mouse_button.button_index == BUTTON_LEFT) {
				QuickHull::debug_stop_after++;
				_update_qh();
			}
			if (p_event.mouse_button.button_index == BUTTON_RIGHT) {
				if (QuickHull::debug_stop_after > 0) {
					QuickHull::debug_stop_after--;
				}
				_update_qh();
			}
		}
	}

	virtual void _update_qh() {
		VisualServer *vs = VisualServer::get_singleton();
		Geometry::MeshData box = Geometry::build_convex_mesh(Geometry::build_cylinder_planes(0.5, 0.7, 4, Vector3::AXIS_Z));
		// The points are a copy: the builder writes its hull into a mesh of
		// its own, never into the one it reads.
		Vector<Vector3> points = box.vertices;
		Geometry::MeshData md;
		Error err = QuickHull::build(points, md);
		print_line("ERR: " + itos(err));
		vs->mesh_remove_surface(mesh, 0);
		vs->mesh_add_surface_from_mesh_data(mesh, md);
	}

	void init() override {
		VisualServer *vs = VisualServer::get_singleton();
		mesh = vs->mesh_create();
		scenario = vs->scenario_create();
		QuickHull::debug_stop_after = 0;
		_update_qh();

		instance = vs->instance_create2(mesh, scenario);
		camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60.0, 0.1, 100.0);
		viewport = vs->viewport_create();
		vs->viewport_attach_camera(viewport, camera);
		vs->viewport_attach_to_screen(viewport, 0);
		vs->viewport_set_scenario(viewport, scenario);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, 2)));

		RID light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		light_instance = vs->instance_create2(light, scenario);
		vs->instance_set_transform(light_instance, Transform(Matrix3(Vector3(0.1, 0.4, 0.7).normalized(), 0.9), Vector3()));

		rot_x = 0;
		rot_y = 0;
		quit = false;
	}

	bool iteration(float p_time) override {
		Transform tr_camera;
		tr_camera.rotate(Vector3(0, 1, 0), rot_y);
		tr_camera.rotate(Vector3(1, 0, 0), rot_x);
		tr_camera.translate(Vector3(0, 0, 10));
		VisualServer::get_singleton()->camera_set_transform(camera, tr_camera);
		return quit;
	}

	bool idle(float p_time) override { return false; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
};

MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestMultiMesh
