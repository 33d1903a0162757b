// A small 3D physics scene as real pixels, through the shared rig
// (tests/support/scene_pixel_rig.h): three rigid boxes dropped from
// different heights onto a static floor, drawn after 120 fixed steps of
// the software physics server under one directional light. Each box shows
// through an unshaded cube of its own colour, so the centre of its top face
// (the box at rest, its half height 0.5 above the floor) is placed by hand
// with Camera::unproject_position and must show that colour exactly.

#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/quad.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/material.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/support/scene_pixel_rig.h"

namespace {

class Physics3DPixelsTest : public ScenePixelRig {
protected:
	Camera *cam = nullptr;

	void SetUp() override {
		ScenePixelRig::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		register_3d_test_types();
		pixel_rig_register<Material>();
		pixel_rig_register<FixedMaterial>();
		pixel_rig_register<Mesh>();
		ps->init();
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
			tree = nullptr;
		}
		if (ps)
			ps->finish();
		ScenePixelRig::TearDown();
	}
	static Ref<FixedMaterial> material(const Color &p_color, bool p_unshaded) {
		Ref<FixedMaterial> m = memnew(FixedMaterial);
		m->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
		m->set_flag(Material::FLAG_UNSHADED, p_unshaded);
		return m;
	}
	static Ref<BoxShape> box(const Vector3 &p_extents) {
		Ref<BoxShape> s = memnew(BoxShape);
		s->set_extents(p_extents);
		return s;
	}
	// The main loop's order: query flush, fixed step, physics step.
	void physics_step() {
		ps->sync();
		ps->flush_queries();
		tree->iteration(1.0f / 60.0f);
		ps->step(1.0f / 60.0f);
		MessageQueue::get_singleton()->flush();
	}
	RigidBody *drop(const Vector3 &p_pos, const Color &p_color) {
		RigidBody *b = memnew(RigidBody);
		b->add_shape(box(Vector3(0.5f, 0.5f, 0.5f)));
		b->set_translation(p_pos);
		TestCube *look = memnew(TestCube); // half size 1, scaled to the box
		look->set_scale(Vector3(0.5f, 0.5f, 0.5f));
		look->set_material_override(material(p_color, true));
		b->add_child(look);
		root()->add_child(b);
		return b;
	}
	PixelCheck at(const Vector3 &p_world, uint32_t p_rgb) {
		const Point2 p = cam->unproject_position(p_world);
		return { int(p.x), int(p.y), p_rgb };
	}
};

TEST_F(Physics3DPixelsTest, BoxesDroppedOnAFloorRestAfter120Steps) {
	cam = memnew(Camera);
	root()->add_child(cam);
	cam->look_at_from_pos(Vector3(0, 4, 7), Vector3(0, 0.5f, 0), Vector3(0, 1, 0));
	cam->make_current();

	StaticBody *floor = memnew(StaticBody);
	floor->add_shape(box(Vector3(5, 0.5f, 5)));
	floor->set_translation(Vector3(0, -0.5f, 0));
	Quad *floor_look = memnew(Quad);
	floor_look->set_axis(Vector3::AXIS_Y);
	floor_look->set_size(Vector2(10, 10));
	floor_look->set_translation(Vector3(0, 0.5f, 0)); // the floor's top
	floor_look->set_material_override(material(Color(0.7f, 0.7f, 0.7f), false));
	floor->add_child(floor_look);
	root()->add_child(floor);

	DirectionalLight *sun = memnew(DirectionalLight);
	root()->add_child(sun);
	sun->look_at_from_pos(Vector3(3, 5, 2), Vector3(0, 0, 0), Vector3(0, 1, 0));

	RigidBody *red = drop(Vector3(-2, 2, 0), Color(1, 0, 0));
	RigidBody *green = drop(Vector3(0, 3, 0.5f), Color(0, 1, 0));
	RigidBody *blue = drop(Vector3(2, 4, -0.5f), Color(0, 0, 1));
	for (int i = 0; i < 120; i++)
		physics_step();
	// At rest on the floor's top, within the solver's allowed penetration.
	for (RigidBody *b : { red, green, blue }) {
		EXPECT_NEAR(b->get_global_transform().origin.y, 0.5f, 0.02f);
	}
	frame();
	const RGBAPicture pic = frame();
	check(pic, "physics_3d_boxes_at_rest", { at(Vector3(-2, 1, 0), 0xFF0000), at(Vector3(0, 1, 0.5f), 0x00FF00), at(Vector3(2, 1, -0.5f), 0x0000FF) });
	// The lit floor in front of the boxes is none of their colours.
	const PixelCheck front = at(Vector3(-1, 0, 2), 0);
	const uint32_t floor_rgb = rgb_at(pic, front.x, front.y);
	EXPECT_NE(floor_rgb, 0xFF0000u);
	EXPECT_NE(floor_rgb, 0x00FF00u);
	EXPECT_NE(floor_rgb, 0x0000FFu);
	EXPECT_GT(floor_rgb & 0xFF, 0x20u); // lit: brighter than black
}

} // namespace
