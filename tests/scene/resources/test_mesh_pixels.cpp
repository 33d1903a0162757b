// A SurfaceTool mesh with generated normals, drawn lit by one directional
// light through the visual server and the GLES2 renderer (Xvfb, Mesa),
// placed with the server's own camera and instance calls. Smooth normals
// shade a sphere evenly from its centre to its rim; flat ones give every
// facet a single colour. The mesh is built and committed on the real
// renderer, so this also checks that what the tool commits is accepted and
// drawn there.
//
// The centre of the sphere faces the light: its colour is the material's
// diffuse colour times the full light, in the diffuse colour's proportions.

#include <cmath>

#include "scene/resources/surface_tool.h"
#include "tests/support/scene_pixel_rig.h"

namespace {

// The 3D pass clears to the default environment's background, not the
// canvas clear colour.
const uint32_t SCENE_BG = 0x4c4c4c;

class MeshPixelsTest : public ScenePixelRig {
protected:
	RID camera, instance, light, light_instance;
	Ref<Mesh> mesh;

	void TearDown() override {
		if (vs) {
			for (RID r : { instance, light_instance, light, camera }) {
				if (r.is_valid())
					vs->free(r);
			}
			mesh.unref();
		}
		ScenePixelRig::TearDown();
	}

	// A UV sphere of radius 1 facing the camera, normals generated smooth
	// or flat.
	Ref<Mesh> sphere(bool p_smooth, const Ref<Material> &p_material) {
		pixel_rig_register<Mesh>();
		Ref<SurfaceTool> st = memnew(SurfaceTool);
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->set_material(p_material);
		st->add_smooth_group(p_smooth);
		const int lats = 12, lons = 16;
		auto at = [&](int i, int j) {
			const double th = Math_PI * i / lats, ph = 2 * Math_PI * (j % lons) / lons;
			return Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
		};
		for (int i = 0; i < lats; i++) {
			for (int j = 0; j < lons; j++) {
				// Clockwise seen from outside.
				for (const Vector3 &p : { at(i, j), at(i + 1, j + 1), at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1) })
					st->add_vertex(p);
			}
		}
		st->index();
		TestOS::get()->begin_capture();
		st->generate_normals();
		TestOS::get()->end_capture();
		return st->commit();
	}

	RGBAPicture draw(bool p_smooth) {
		Ref<FixedMaterial> material = memnew(FixedMaterial);
		material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.8, 0.6, 0.4));
		mesh = sphere(p_smooth, material);
		EXPECT_EQ(mesh->get_surface_count(), 1);
		const RID scenario = root()->find_world()->get_scenario();
		camera = vs->camera_create();
		vs->camera_set_perspective(camera, 60, 0.1, 100);
		vs->camera_set_transform(camera, Transform(Matrix3(), Vector3(0, 0, 3)));
		vs->viewport_attach_camera(root()->get_viewport(), camera);
		instance = vs->instance_create();
		vs->instance_set_base(instance, mesh->get_rid());
		vs->instance_set_scenario(instance, scenario);
		// Shines along -z, from the camera's side onto the sphere.
		light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		light_instance = vs->instance_create();
		vs->instance_set_base(light_instance, light);
		vs->instance_set_scenario(light_instance, scenario);
		frame();
		return frame();
	}

	static void channels(uint32_t p_rgb, int &r, int &g, int &b) {
		r = (p_rgb >> 16) & 0xff;
		g = (p_rgb >> 8) & 0xff;
		b = p_rgb & 0xff;
	}
};

TEST_F(MeshPixelsTest, SmoothNormalsShadeTheSphereFromCentreToRim) {
	const RGBAPicture pic = draw(true);
	ASSERT_EQ(pic.width, 64);
	int r, g, b;
	channels(rgb_at(pic, 32, 32), r, g, b);
	// Full light in the diffuse colour's proportions (0.8 : 0.6 : 0.4).
	EXPECT_GT(r, 150);
	EXPECT_NEAR(g / (double)r, 0.75, 0.06);
	EXPECT_NEAR(b / (double)r, 0.5, 0.06);
	// Darker toward the rim, the same on both sides.
	int r_mid, r_rim;
	channels(rgb_at(pic, 32 + 8, 32), r_mid, g, b);
	channels(rgb_at(pic, 32 + 13, 32), r_rim, g, b);
	EXPECT_LT(r_mid, r);
	EXPECT_LT(r_rim, r_mid);
	// The view's centre lies between pixels 31 and 32.
	EXPECT_EQ(rgb_at(pic, 31 - 8, 31), rgb_at(pic, 32 + 8, 31));
	check(pic, "mesh_sphere_smooth", { { 0, 0, SCENE_BG }, { 63, 63, SCENE_BG } });
}

TEST_F(MeshPixelsTest, FlatNormalsGiveEachFacetOneColour) {
	const RGBAPicture pic = draw(false);
	ASSERT_EQ(pic.width, 64);
	// Two pixels inside one facet near the centre share their colour; the
	// facet beside it toward the rim is darker.
	EXPECT_EQ(rgb_at(pic, 33, 33), rgb_at(pic, 34, 34));
	int r0, r1, g, b;
	channels(rgb_at(pic, 33, 33), r0, g, b);
	channels(rgb_at(pic, 32 + 13, 33), r1, g, b);
	EXPECT_LT(r1, r0);
	check(pic, "mesh_sphere_flat", { { 0, 0, SCENE_BG } });
}

} // namespace
