// The 3D node base as real pixels, through the shared rig
// (tests/support/scene_pixel_rig.h): a current Camera looking at three
// unshaded quads (one mesh made through the visual server, three geometry
// nodes with material overrides) over a WorldEnvironment's background
// colour. Besides the golden, the centre of each quad, found with the
// camera's unproject_position, must show its colour, and the corners the
// background.

#include "scene/3d/camera.h"
#include "scene/3d/scenario_fx.h"
#include "scene/resources/environment.h"
#include "scene/resources/material.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/support/scene_pixel_rig.h"

namespace {

class Scene3DPixelsTest : public ScenePixelRig {
protected:
	RID mesh;

	void SetUp() override {
		ScenePixelRig::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		register_3d_test_types();
		pixel_rig_register<Material>();
		pixel_rig_register<FixedMaterial>();
		// A unit quad in the XY plane, two triangles.
		mesh = vs->mesh_create();
		DVector<Vector3> vertices;
		DVector<Vector3> normals;
		const Vector3 corners[6] = { Vector3(-0.5f, -0.5f, 0), Vector3(-0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(0.5f, -0.5f, 0) };
		for (const Vector3 &c : corners) {
			vertices.push_back(c);
			normals.push_back(Vector3(0, 0, 1));
		}
		Array arrays;
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = vertices;
		arrays[VisualServer::ARRAY_NORMAL] = normals;
		vs->mesh_add_surface(mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(), false);
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
			tree = nullptr;
		}
		if (mesh.is_valid())
			vs->free(mesh);
		ScenePixelRig::TearDown();
	}
	Ref<Material> unshaded(const Color &p_color) {
		Ref<FixedMaterial> m = memnew(FixedMaterial);
		m->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
		m->set_flag(Material::FLAG_UNSHADED, true);
		m->set_flag(Material::FLAG_DOUBLE_SIDED, true);
		return m;
	}
	TestGeometry *quad(const Vector3 &p_pos, const Color &p_color) {
		TestGeometry *g = memnew(TestGeometry);
		g->set_base(mesh);
		g->set_material_override(unshaded(p_color));
		g->set_translation(p_pos);
		root()->add_child(g);
		return g;
	}
};

const uint32_t NAVY = 0x000080, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

TEST_F(Scene3DPixelsTest, CameraSeesThreeQuadsOverTheEnvironmentColour) {
	Ref<Environment> env = memnew(Environment);
	env->set_background(Environment::BG_COLOR);
	env->set_background_param(Environment::BG_PARAM_COLOR, Color(0, 0, 128 / 255.0f));
	WorldEnvironment *we = memnew(WorldEnvironment);
	we->set_environment(env);
	root()->add_child(we);

	Camera *cam = memnew(Camera);
	cam->set_translation(Vector3(0, 0, 4));
	root()->add_child(cam);
	cam->make_current();

	// Left, middle (nearer) and right; the middle one tilted about Y.
	TestGeometry *left = quad(Vector3(-1.2f, 0.6f, 0), Color(1, 0, 0));
	TestGeometry *middle = quad(Vector3(0, 0, 1), Color(0, 1, 0));
	middle->rotate_y(0.5f);
	TestGeometry *right = quad(Vector3(1.2f, -0.6f, 0), Color(0, 0, 1));

	RGBAPicture pic = frame();
	std::vector<PixelCheck> checks = { { 1, 1, NAVY }, { width - 2, height - 2, NAVY } };
	const struct {
		TestGeometry *node;
		uint32_t rgb;
	} quads[] = { { left, RED }, { middle, GREEN }, { right, BLUE } };
	for (const auto &q : quads) {
		const Point2 p = cam->unproject_position(q.node->get_global_transform().origin);
		checks.push_back({ int(p.x), int(p.y), q.rgb });
	}
	check(pic, "camera_three_quads", checks);

	// Hiding the middle quad's ancestor chain (here the quad itself) takes
	// it off the picture: its centre shows the background.
	middle->hide();
	pic = frame();
	const Point2 c = cam->unproject_position(middle->get_global_transform().origin);
	EXPECT_EQ(rgb_at(pic, int(c.x), int(c.y)), NAVY);
}

} // namespace
