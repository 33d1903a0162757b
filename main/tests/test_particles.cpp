#include "main/tests/test_particles.h"

#include "core/os/main_loop.h"
#include "servers/visual_server.h"

// A visual-server particle system of 1000 particles with a camera, a
// viewport and a directional light, made through handles alone. The test
// makes its own scenario, gives it to the viewport and shows the viewport
// on the screen, so that the particles are drawn.

namespace TestParticles {

class TestMainLoop : public MainLoop {
	RID particles;
	RID particles_instance;
	RID camera;
	RID viewport;
	RID light_instance;
	RID scenario;
	bool quit = false;

public:
	void input_event(const InputEvent &p_event) override {}

	void init() override {
		VisualServer *vs = VisualServer::get_singleton();
		scenario = vs->scenario_create();
		particles = vs->particles_create();
		vs->particles_set_amount(particles, 1000);
		particles_instance = vs->instance_create2(particles, scenario);

		camera = vs->camera_create();
		viewport = vs->viewport_create();
		vs->viewport_attach_camera(viewport, camera);
		vs->viewport_set_scenario(viewport, scenario);
		vs->viewport_attach_to_screen(viewport, 0);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, 20)));

		RID light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		light_instance = vs->instance_create2(light, scenario);
		quit = false;
	}

	bool iteration(float p_time) override { return quit; }
	bool idle(float p_time) override { return false; }
	void finish() override {}
	virtual void request_quit() { quit = true; }
};

MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestParticles
