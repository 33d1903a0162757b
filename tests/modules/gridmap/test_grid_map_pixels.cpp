// A small grid-map level as real pixels, through the shared rig
// (tests/support/scene_pixel_rig.h): a 3 x 3 floor of one item and a row of
// wall items behind it, from a MeshLibrary, lit by one directional light
// made directly in the visual server and seen from above and in front.
// Besides the golden, the corners show the clear colour, the floor under
// the camera is lit to the same colour on two cells (one multimesh draws
// them), and the wall, facing the camera but turned away from the light,
// is darker than the floor.

#include "modules/gridmap/grid_map.h"
#include "scene/3d/camera.h"
#include "scene/resources/material.h"
#include "tests/support/scene_pixel_rig.h"

namespace {

Ref<Mesh> lit_quad(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_d, const Vector3 &p_normal, const Color &p_color) {
	DVector<Vector3> v, n;
	for (const Vector3 &p : { p_a, p_b, p_c, p_a, p_c, p_d }) {
		v.push_back(p);
		n.push_back(p_normal);
	}
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = v;
	arr[Mesh::ARRAY_NORMAL] = n;
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
	mat->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	m->surface_set_material(0, mat);
	return m;
}

class GridMapPixelsTest : public ScenePixelRig {
protected:
	// The pixel at a projected point, which must lie in the picture.
	uint32_t at(const RGBAPicture &p_pic, const Point2 &p_p) {
		const int x = int(p_p.x), y = int(p_p.y);
		if (x < 0 || y < 0 || x >= width || y >= height) {
			ADD_FAILURE() << "point outside the picture: " << x << "," << y;
			return 0;
		}
		return rgb_at(p_pic, x, y);
	}

	RID light;
	RID light_instance;

	void SetUp() override {
		ScenePixelRig::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		pixel_rig_register<Spatial>();
		pixel_rig_register<Camera>();
		pixel_rig_register<Material>();
		pixel_rig_register<FixedMaterial>();
		pixel_rig_register<Mesh>();
		pixel_rig_register<MultiMesh>();
		pixel_rig_register<MeshLibrary>();
		pixel_rig_register<GridMap>();
	}
	void TearDown() override {
		if (light_instance.is_valid())
			vs->free(light_instance);
		if (light.is_valid())
			vs->free(light);
		if (tree) {
			tree->finish();
			memdelete(tree);
			tree = nullptr;
		}
		ScenePixelRig::TearDown();
	}
};

TEST_F(GridMapPixelsTest, FloorAndWallItemsUnderOneDirectionalLight) {
	// Cells of 2 units, centred: a cell's item spans -1..1 around its centre.
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, lit_quad(Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, -1, 1), Vector3(-1, -1, 1), Vector3(0, 1, 0), Color(0.8, 0.8, 0.8)));
	lib->create_item(1);
	lib->set_item_mesh(1, lit_quad(Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1), Vector3(0, 0, 1), Color(0.8, 0.4, 0.2)));

	GridMap *map = memnew(GridMap);
	map->set_theme(lib);
	for (int x = -1; x <= 1; x++) {
		for (int z = -1; z <= 1; z++)
			map->set_cell_item(x, 0, z, 0);
		map->set_cell_item(x, 0, -2, 1);
	}
	root()->add_child(map);

	Camera *cam = memnew(Camera);
	cam->set_perspective(60, 0.1, 100);
	cam->set_transform(Transform(Matrix3(Vector3(1, 0, 0), 0.6f), Vector3(1, 5, 8))); // pitched down
	root()->add_child(cam);
	cam->make_current();

	// Down and a little toward +z: the floor faces it, the wall
	// (facing +z) gets none of it.
	light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
	light_instance = vs->instance_create2(light, root()->get_world()->get_scenario());
	vs->instance_set_transform(light_instance, Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2 + 0.3f), Vector3(0, 10, 0)));

	step();
	const RGBAPicture pic = frame();
	const uint32_t clear = 0x4C4C4C; // the background of a world without an environment
	const Point2 floor_a = cam->unproject_position(Vector3(1, 0, 1));
	const Point2 floor_b = cam->unproject_position(Vector3(-1, 0, 2.5));
	const Point2 wall = cam->unproject_position(Vector3(1, 1, -4));
	const uint32_t floor_rgb = at(pic, floor_a);
	EXPECT_EQ(at(pic, floor_b), floor_rgb);
	const uint32_t wall_rgb = at(pic, wall);
	EXPECT_NE(floor_rgb, clear);
	EXPECT_NE(wall_rgb, clear);
	// Green channel: the wall's diffuse green is half the floor's, and the
	// light does not reach it.
	EXPECT_LT((wall_rgb >> 8) & 0xFF, (floor_rgb >> 8) & 0xFF);
	check(pic, "grid_map_floor_and_walls", { { 0, 0, clear }, { width - 1, 0, clear } });
}

} // namespace
