// A small grid-map level as real pixels, through the shared rig
// (tests/support/scene_pixel_rig.h): a 3 x 3 floor of one item and a row of
// wall items behind it, from a MeshLibrary, lit by one directional light
// made directly in the visual server and seen from above and in front.
// Besides the golden, the corners show the clear colour, the floor under
// the camera is lit to the same colour on two cells (one multimesh draws
// them), and the wall, facing the camera but turned away from the light,
// is darker than the floor.
//
// A companion level gives its floor item a box shape: a rigid box dropped
// above a floor cell, stepped through the software physics server, must
// land on the static body of the cell's octant and rest on the cell's top.

#include "modules/gridmap/grid_map.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/camera.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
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

// An unshaded cube of half size p_half in one colour: its faces show that
// colour exactly.
Ref<Mesh> flat_cube(float p_half, const Color &p_color) {
	DVector<Vector3> v, n;
	for (int axis = 0; axis < 3; axis++) {
		for (float side : { -1.0f, 1.0f }) {
			Vector3 normal, u, w;
			normal[axis] = side;
			u[(axis + 1) % 3] = 1;
			w[(axis + 2) % 3] = 1;
			const Vector3 c = normal * p_half;
			const Vector3 a = c - (u + w) * p_half, b = c + (u - w) * p_half, d = c + (w - u) * p_half, e = c + (u + w) * p_half;
			for (const Vector3 &p : { a, b, e, a, e, d }) {
				v.push_back(p);
				n.push_back(normal);
			}
		}
	}
	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = v;
	arr[Mesh::ARRAY_NORMAL] = n;
	Ref<Mesh> m = memnew(Mesh);
	m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	Ref<FixedMaterial> mat = memnew(FixedMaterial);
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
	mat->set_flag(Material::FLAG_UNSHADED, true);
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

	template <class T>
	static void register_abstract() {
		if (!ObjectTypeDB::type_exists(T::get_type_static()))
			ObjectTypeDB::register_virtual_type<T>();
	}
	// Down and a little toward +z, made directly in the visual server.
	void add_light() {
		light = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
		light_instance = vs->instance_create2(light, root()->get_world()->get_scenario());
		vs->instance_set_transform(light_instance, Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2 + 0.3f), Vector3(0, 10, 0)));
	}
	// The main loop's order: query flush, fixed step, physics step.
	void physics_step() {
		ps->sync();
		ps->flush_queries();
		tree->iteration(1.0f / 60.0f);
		ps->step(1.0f / 60.0f);
		MessageQueue::get_singleton()->flush();
	}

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
		register_abstract<VisualInstance>();
		register_abstract<GeometryInstance>();
		pixel_rig_register<MeshInstance>();
		register_abstract<CollisionObject>();
		register_abstract<PhysicsBody>();
		pixel_rig_register<RigidBody>();
		pixel_rig_register<CollisionShape>();
		register_abstract<Shape>();
		pixel_rig_register<BoxShape>();
		ps->init();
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
		if (ps)
			ps->finish();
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

	// The floor faces the light, the wall (facing +z) gets none of it.
	add_light();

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

TEST_F(GridMapPixelsTest, RigidBoxDroppedOnAFloorCellRestsOnItsTop) {
	// The floor item is a solid cell: its box shape fills the cell and its
	// mesh is the cell's top face. Floor cells at y = -1 span -2..0, so
	// their top is the plane y = 0.
	Ref<BoxShape> cell_box = memnew(BoxShape);
	cell_box->set_extents(Vector3(1, 1, 1));
	Ref<MeshLibrary> lib = memnew(MeshLibrary);
	lib->create_item(0);
	lib->set_item_mesh(0, lit_quad(Vector3(-1, 1, -1), Vector3(1, 1, -1), Vector3(1, 1, 1), Vector3(-1, 1, 1), Vector3(0, 1, 0), Color(0.8, 0.8, 0.8)));
	lib->set_item_shape(0, cell_box);
	lib->create_item(1);
	lib->set_item_mesh(1, lit_quad(Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1), Vector3(0, 0, 1), Color(0.8, 0.4, 0.2)));

	GridMap *map = memnew(GridMap);
	map->set_theme(lib);
	for (int x = -1; x <= 1; x++) {
		for (int z = -1; z <= 1; z++)
			map->set_cell_item(x, -1, z, 0);
		map->set_cell_item(x, 0, -2, 1);
	}
	root()->add_child(map);

	Camera *cam = memnew(Camera);
	cam->set_perspective(60, 0.1, 100);
	root()->add_child(cam);
	cam->look_at_from_pos(Vector3(1, 5, 7), Vector3(1, 0, 0), Vector3(0, 1, 0));
	cam->make_current();
	add_light();

	// A box of half size 0.5 above the centre of cell (0, -1, 0), which
	// spans 0..2 on x and z: no other cell's shape is under it.
	const float half = 0.5f;
	// As a loaded scene has it: the body's stored shape list, and the
	// CollisionShape child linked to its entry.
	RigidBody *body = memnew(RigidBody);
	body->set_translation(Vector3(1, 3, 1));
	Ref<BoxShape> body_box = memnew(BoxShape);
	body_box->set_extents(Vector3(half, half, half));
	body->add_shape(body_box);
	CollisionShape *cs = memnew(CollisionShape);
	cs->set("shape", body_box);
	cs->set("_update_shape_index", 0);
	body->add_child(cs);
	MeshInstance *look = memnew(MeshInstance);
	look->set_mesh(flat_cube(half, Color(1, 0, 0)));
	body->add_child(look);
	root()->add_child(body);
	ASSERT_EQ(body->get_shape_count(), 1);
	ASSERT_EQ(cs->get_collision_object_shape_index(), 0);

	for (int i = 0; i < 180; i++)
		physics_step();
	// The floor cell's top plus half the box, within the solver's allowed
	// penetration; it fell straight down and stopped.
	const Vector3 rest = body->get_global_transform().origin;
	EXPECT_NEAR(rest.y, 0 + half, 0.02f);
	EXPECT_NEAR(rest.x, 1, 0.01f);
	EXPECT_NEAR(rest.z, 1, 0.01f);
	EXPECT_TRUE(body->is_sleeping() || body->get_linear_velocity().length() < 0.01f) << body->get_linear_velocity().length();

	frame();
	const RGBAPicture pic = frame();
	const uint32_t clear = 0x4C4C4C;
	// The box's top face where the hand value puts it, and the lit floor
	// in front of it.
	const Point2 top = cam->unproject_position(Vector3(1, 2 * half, 1));
	const Point2 floor_front = cam->unproject_position(Vector3(-1, 0, 2.5));
	EXPECT_EQ(at(pic, top), 0xFF0000u);
	const uint32_t floor_rgb = at(pic, floor_front);
	EXPECT_NE(floor_rgb, clear);
	EXPECT_NE(floor_rgb, 0xFF0000u);
	check(pic, "grid_map_rigid_box_at_rest", { { int(top.x), int(top.y), 0xFF0000 }, { 0, 0, clear }, { width - 1, 0, clear } });
}

} // namespace
