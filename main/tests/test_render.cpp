/*
 * Draws many instances of one shared mesh and animates them by rewriting their transforms. init()
 * builds the mesh from eight corner points, scatters the instances and records a starting
 * transform and an axis for each one. iteration() advances a single angle and derives each new
 * transform from that record. A key press sets a flag that both iteration() and idle() return.
 */
#include "main/tests/test_render.h"

#include "core/list.h"
#include "core/math/math_funcs.h"
#include "core/math/quick_hull.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/visual_server.h"

// A cloud of hull cubes turning slowly about axes of their own through the
// world origin, drawn through the visual server's handles alone (no nodes),
// until a key is pressed. The last command-line argument, when it reads as
// a number other than 0, is the number of cubes.

namespace TestRender {

class TestMainLoop : public MainLoop {
	RID test_cube;
	RID camera;
	RID viewport;
	RID light_instance;
	RID scenario;

	struct InstanceInfo {
		RID instance;
		// The starting transform, which is not changed after init(); iteration() works from it
		// each time, so rounding errors do not build up.
		Transform base;
		Vector3 rot_axis;
	};
	List<InstanceInfo> instances;

	// The angle in radians that all the cubes share; only their axes differ.
	float ofs = 0;
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {
		// The type is tested first, since the key fields have meaning only for a key event.
		if (p_event.type == InputEvent::KEY && p_event.key.pressed) {
			quit = true;
		}
	}

	void init() override {
		print_line("INITIALIZING TEST RENDER");
		VisualServer *vs = VisualServer::get_singleton();
		scenario = vs->scenario_create();

		Vector<Vector3> vts;
		const Vector3 corners[] = {
			Vector3(1, 1, 1), Vector3(1, -1, 1), Vector3(-1, 1, 1), Vector3(-1, -1, 1),
			Vector3(1, 1, -1), Vector3(1, -1, -1), Vector3(-1, 1, -1), Vector3(-1, -1, -1),
		};
		for (const Vector3 &c : corners) {
			vts.push_back(c);
		}
		Geometry::MeshData md;
		Error err = QuickHull::build(vts, md);
		print_line("ERR: " + itos(err));
		test_cube = vs->mesh_create();
		vs->mesh_add_surface_from_mesh_data(test_cube, md);

		int object_count = 50;
		List<String> cmdline = OS::get_singleton()->get_cmdline_args();
		// The size is tested first, so back() is not used on an empty list. Text that reads as 0
		// keeps the default of 50, while a negative number makes the loop below run zero times and
		// leaves the scene without cubes.
		if (cmdline.size() > 0 && cmdline.back()->get().to_int()) {
			object_count = cmdline.back()->get().to_int();
		}
		for (int i = 0; i < object_count; i++) {
			InstanceInfo ii;
			ii.instance = vs->instance_create2(test_cube, scenario);
			ii.base.translate(Math::random(-20, 20), Math::random(-20, 20), Math::random(-20, 18));
			ii.base.rotate(Vector3(0, 1, 0), Math::randf() * Math_PI);
			ii.base.rotate(Vector3(1, 0, 0), Math::randf() * Math_PI);
			vs->instance_set_transform(ii.instance, ii.base);
			ii.rot_axis = Vector3(Math::random(-1, 1), Math::random(-1, 1), Math::random(-1, 1));
			const real_t len = ii.rot_axis.length();
			// Normalised because the rotation matrix expects a unit axis; a zero vector is kept as
			// it is to avoid dividing by 0.
			ii.rot_axis = len == 0 ? Vector3() : ii.rot_axis / len;
			instances.push_back(ii);
		}

		camera = vs->camera_create();
		viewport = vs->viewport_create();
		vs->viewport_attach_to_screen(viewport, 0);
		vs->viewport_attach_camera(viewport, camera);
		vs->viewport_set_scenario(viewport, scenario);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 3, 30)));
		vs->camera_set_perspective(camera, 60, 0.1, 1000);

		RID light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		vs->light_set_color(light, VisualServer::LIGHT_COLOR_DIFFUSE, Color(1, 1, 1, 1));
		light_instance = vs->instance_create2(light, scenario);
		Transform lt;
		// Only the direction matters for a directional light. This one points away from the
		// camera's side and about 57 degrees below the horizontal.
		lt.set_look_at(Vector3(), Vector3(-0.0, -0.836026, -0.54869), Vector3(0, 1, 0));
		vs->instance_set_transform(light_instance, lt);

		// A second light, yellow, made but placed nowhere: it lights nothing.
		RID omni = vs->light_create(VisualServer::LIGHT_OMNI);
		vs->light_set_color(omni, VisualServer::LIGHT_COLOR_DIFFUSE, Color(1, 1, 0, 1));
		vs->light_set_param(omni, VisualServer::LIGHT_PARAM_RADIUS, 4);
		vs->light_set_param(omni, VisualServer::LIGHT_PARAM_ENERGY, 8);

		ofs = 0;
		quit = false;
	}

	bool iteration(float p_time) override {
		VisualServer *vs = VisualServer::get_singleton();
		// If p_time is in seconds, a full turn takes 2 * pi / 0.05, or about 126 seconds.
		ofs += p_time * 0.05;
		for (List<InstanceInfo>::Element *E = instances.front(); E; E = E->next()) {
			Transform pre(Matrix3(E->get().rot_axis, ofs), Vector3());
			// The turn stands on the left, so it acts after base and carries the cube around the
			// origin. A cube at (10, 0, 0) turned a quarter about the y axis lands at (0, 0, -10).
			// With the factors swapped it would spin in place.
			vs->instance_set_transform(E->get().instance, pre * E->get().base);
		}
		return quit;
	}

	bool idle(float p_time) override { return quit; }
	void finish() override {}
};

// Nothing here is called by name, so the type needs no registration before the loop is made.
MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestRender
