// The 3D visual nodes as real pixels, through the shared rig
// (tests/support/scene_pixel_rig.h): lights with a shadow, a skinned arm
// bent by its Skeleton with a BoneAttachment at its tip, sprites, a
// particle burst under a fake clock, a multimesh of 100 instances and
// immediate lines. Besides each golden, a few pixels are placed from
// hand-computed world positions (Camera::unproject_position) or compared
// with one another.

#include "scene/3d/bone_attachment.h"
#include "scene/3d/camera.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/quad.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/sprite_3d.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/support/scene_pixel_rig.h"

#include <cmath>

namespace {

// The 3D pass clears to the default environment's background.
const uint32_t BG = 0x4c4c4c;
const uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

class Visual3DPixelsTest : public ScenePixelRig {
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
		pixel_rig_register<MultiMesh>();
		pixel_rig_register<SpriteFrames>();
		pixel_rig_register<Timer>();
	}
	void TearDown() override {
		TestOS::get()->use_fake_clock = false;
		if (tree) {
			tree->finish();
			memdelete(tree);
			tree = nullptr;
		}
		ScenePixelRig::TearDown();
	}
	void camera_at(const Vector3 &p_pos, const Vector3 &p_target) {
		cam = memnew(Camera);
		root()->add_child(cam);
		cam->look_at_from_pos(p_pos, p_target, Vector3(0, 1, 0));
		cam->make_current();
	}
	PixelCheck at(const Vector3 &p_world, uint32_t p_rgb) {
		const Point2 p = cam->unproject_position(p_world);
		return { int(p.x), int(p.y), p_rgb };
	}
	uint32_t rgb_of(const RGBAPicture &p_pic, const Vector3 &p_world) {
		const Point2 p = cam->unproject_position(p_world);
		return rgb_at(p_pic, int(p.x), int(p.y));
	}
	static int grey(uint32_t p_rgb) { return ((p_rgb >> 16) & 0xff) + ((p_rgb >> 8) & 0xff) + (p_rgb & 0xff); }
	static Ref<FixedMaterial> unshaded(const Color &p_color) {
		Ref<FixedMaterial> m = memnew(FixedMaterial);
		m->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
		m->set_flag(Material::FLAG_UNSHADED, true);
		m->set_flag(Material::FLAG_DOUBLE_SIDED, true);
		return m;
	}
	static Ref<FixedMaterial> lit(const Color &p_color) {
		Ref<FixedMaterial> m = memnew(FixedMaterial);
		m->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
		return m;
	}
	Quad *floor_quad(float p_size) {
		Quad *q = memnew(Quad);
		q->set_axis(Vector3::AXIS_Y);
		q->set_size(Vector2(p_size, p_size));
		q->set_material_override(lit(Color(1, 1, 1)));
		root()->add_child(q);
		return q;
	}
	// The sun's shadow cases: the camera above and in front of a grey floor
	// 8 units wide; blue cubes of half size 0.5; a sun coming down at 45
	// degrees from +x, its shadow reaching 20 units.
	void shadow_stage() {
		camera_at(Vector3(0, 6, 4), Vector3(0, 0, 0));
		floor_quad(8)->set_material_override(lit(Color(0.7f, 0.7f, 0.7f)));
	}
	TestCube *blue_cube_at(const Vector3 &p_pos) {
		TestCube *cube = memnew(TestCube);
		cube->set_scale(Vector3(0.5f, 0.5f, 0.5f));
		cube->set_translation(p_pos);
		cube->set_material_override(lit(Color(0, 0, 1)));
		root()->add_child(cube);
		return cube;
	}
	void shadow_sun() {
		DirectionalLight *sun = memnew(DirectionalLight);
		sun->set_project_shadows(true);
		sun->set_shadow_param(DirectionalLight::SHADOW_PARAM_MAX_DISTANCE, 20);
		root()->add_child(sun);
		sun->look_at_from_pos(Vector3(5, 5, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
	}
};

// The light comes down at 45 degrees from +x, so the shadow of the cube
// (bottom at y = 1, half size 0.5) falls on the floor at x in [-2.5, -0.5].
TEST_F(Visual3DPixelsTest, ADirectionalLightCastsTheCubesShadow) {
	shadow_stage();
	blue_cube_at(Vector3(0, 1.5f, 0));
	shadow_sun();
	frame();
	const RGBAPicture pic = frame();
	const int shaded = grey(rgb_of(pic, Vector3(-1.5f, 0, 0.3f)));
	const int lit_floor = grey(rgb_of(pic, Vector3(1.5f, 0, 0.3f)));
	EXPECT_LT(shaded + 90, lit_floor);
	// The floor beside the shadow on the same side is lit like the other side.
	EXPECT_NEAR(grey(rgb_of(pic, Vector3(-1.5f, 0, 2))), lit_floor, 6);
	check(pic, "visual_3d_directional_shadow", {});
}

// Only casters whose shadow can fall on something the camera sees are
// drawn into the sun's map. A cube above the view and off to its right
// has the shadow of the cube above (x in [-2.5, -0.5] on the floor) and
// still shades the floor in sight. No draw for a cube beyond the floor's
// far edge, above the view, inside the map with its shadow further off
// still; nor for a cube off to the right low down, whose shadow would
// fall in sight (x = 7.07) but beyond the floor's edge, where nothing
// takes it.
TEST_F(Visual3DPixelsTest, OnlyCastersWhoseShadowReachesTheViewAreDrawnIntoTheSunsMap) {
	shadow_stage();
	TestCube *beside = blue_cube_at(Vector3(4.5f, 6, 0));
	TestCube *beyond = blue_cube_at(Vector3(0, 1, -12));
	TestCube *aside = blue_cube_at(Vector3(8, 0.93f, 0));
	shadow_sun();
	frame();
	const RGBAPicture pic = frame();
	const int draws = rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
	EXPECT_LT(grey(rgb_of(pic, Vector3(-1.5f, 0, 0.3f))) + 90, grey(rgb_of(pic, Vector3(1.5f, 0, 0.3f))));
	// Neither cube is in sight: no pixel is bluer than it is red.
	for (int i = 0; i < pic.width * pic.height; i++)
		ASSERT_LE(pic.rgba[i * 4 + 2], pic.rgba[i * 4] + 8) << "at " << i % pic.width << "," << i / pic.width;

	// The cube beside is drawn into the map, once; the others never.
	beside->hide();
	frame();
	EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME), draws - 1);
	for (TestCube *cube : { beyond, aside }) {
		cube->hide();
		frame();
		EXPECT_EQ(rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME), draws - 1);
	}
}

// With more visible instances than the map's receiver boxes, a box stands
// for a run of them, and covers all of the run: the cube above and off to
// the right still shades the one slab its shadow falls on, among 512 small
// cubes along the far edge that its shadow does not reach (in cull order
// the slab is rarely the first of its run).
TEST_F(Visual3DPixelsTest, TheSunsCastersReachTheViewAmongManyVisibleInstances) {
	camera_at(Vector3(0, 6, 4), Vector3(0, 0, 0));
	for (float x : { -1.5f, 1.5f }) {
		TestCube *slab = memnew(TestCube);
		slab->set_scale(Vector3(1, 0.25f, 1));
		slab->set_translation(Vector3(x, -0.25f, 0.3f));
		slab->set_material_override(lit(Color(0.7f, 0.7f, 0.7f)));
		root()->add_child(slab);
	}
	blue_cube_at(Vector3(4.5f, 6, 0));
	for (int i = 0; i < 512; i++)
		blue_cube_at(Vector3(-3.5f + 7.0f * (i % 128) / 127, 0.02f, -3.5f + 0.1f * (i / 128)))->set_scale(Vector3(0.02f, 0.02f, 0.02f));
	shadow_sun();
	frame();
	const RGBAPicture pic = frame();
	EXPECT_LT(grey(rgb_of(pic, Vector3(-1.5f, 0, 0.3f))) + 90, grey(rgb_of(pic, Vector3(1.5f, 0, 0.3f))));
}

// A SurfaceTool sphere with generated smooth normals in a MeshInstance, lit
// by a DirectionalLight node shining along its -z, from the camera's side:
// the centre faces the light and shows the diffuse colour's proportions,
// the shading falls toward the rim, the same on both sides.
TEST_F(Visual3DPixelsTest, ASurfaceToolMeshLitByADirectionalLight) {
	camera_at(Vector3(0, 0, 3), Vector3(0, 0, 0));
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->set_material(lit(Color(0.8f, 0.6f, 0.4f)));
	st->add_smooth_group(true);
	const int lats = 12, lons = 16;
	auto on_sphere = [&](int i, int j) {
		const double th = Math_PI * i / lats, ph = 2 * Math_PI * (j % lons) / lons;
		return Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
	};
	for (int i = 0; i < lats; i++)
		for (int j = 0; j < lons; j++)
			for (const Vector3 &p : { on_sphere(i, j), on_sphere(i + 1, j + 1), on_sphere(i, j + 1), on_sphere(i, j), on_sphere(i + 1, j), on_sphere(i + 1, j + 1) })
				st->add_vertex(p);
	st->index();
	st->generate_normals();
	MeshInstance *ball = memnew(MeshInstance);
	ball->set_mesh(st->commit());
	root()->add_child(ball);
	root()->add_child(memnew(DirectionalLight));
	frame();
	const RGBAPicture pic = frame();
	const uint32_t centre = rgb_at(pic, 32, 32);
	const int r = (centre >> 16) & 0xff, g = (centre >> 8) & 0xff, b = centre & 0xff;
	EXPECT_GT(r, 150);
	EXPECT_NEAR(g / double(r), 0.75, 0.06);
	EXPECT_NEAR(b / double(r), 0.5, 0.06);
	const int mid = (rgb_at(pic, 32 + 8, 32) >> 16) & 0xff, rim = (rgb_at(pic, 32 + 13, 32) >> 16) & 0xff;
	EXPECT_LT(mid, r);
	EXPECT_LT(rim, mid);
	EXPECT_EQ(rgb_at(pic, 31 - 8, 31), rgb_at(pic, 32 + 8, 31));
	check(pic, "visual_3d_surface_tool_sphere_lit", { { 0, 0, BG }, { 63, 63, BG } });
}

TEST_F(Visual3DPixelsTest, OmniAndSpotLightsFallOffWithDistance) {
	camera_at(Vector3(0, 6, 0.01f), Vector3(0, 0, 0));
	floor_quad(8);
	OmniLight *omni = memnew(OmniLight);
	omni->set_parameter(Light::PARAM_RADIUS, 2.5f);
	omni->set_translation(Vector3(-1.5f, 0.5f, 0));
	omni->set_color(Light::COLOR_DIFFUSE, Color(1, 0, 0));
	root()->add_child(omni);
	SpotLight *spot = memnew(SpotLight);
	spot->set_parameter(Light::PARAM_RADIUS, 6);
	spot->set_parameter(Light::PARAM_SPOT_ANGLE, 15);
	spot->set_color(Light::COLOR_DIFFUSE, Color(0, 1, 0));
	root()->add_child(spot);
	spot->look_at_from_pos(Vector3(1.5f, 3, 0), Vector3(1.5f, 0, 0), Vector3(0, 0, -1));
	frame();
	const RGBAPicture pic = frame();
	const uint32_t under_omni = rgb_of(pic, Vector3(-1.5f, 0, 0));
	const uint32_t near_omni = rgb_of(pic, Vector3(-1.5f, 0, 1.2f));
	const uint32_t under_spot = rgb_of(pic, Vector3(1.5f, 0, 0));
	const uint32_t beside_spot = rgb_of(pic, Vector3(1.5f, 0, 1.6f)); // outside the 15 degree cone
	EXPECT_GT((under_omni >> 16) & 0xff, ((near_omni >> 16) & 0xff) + 20);
	EXPECT_EQ(under_omni & 0x00ff00, rgb_of(pic, Vector3(-3.5f, 0, 0)) & 0x00ff00); // no green from the spot
	EXPECT_GT((under_spot >> 8) & 0xff, ((beside_spot >> 8) & 0xff) + 60);
	check(pic, "visual_3d_omni_spot", {});
}

// A strip two units high, x in [-0.15, 0.15], bottom half on bone 0 and top
// half on bone 1; the lower bone (rest at y = 1) is given a quarter turn
// about z, which in the engine's convention takes +y to +x, so the top half
// points along +x from (0, 1, 0). A green cube under the attachment sits at
// the bone's rest tip (0, 2, 0) and ends at (1, 1, 0).
TEST_F(Visual3DPixelsTest, ASkeletonBendsTheArmAndTheAttachmentFollows) {
	camera_at(Vector3(0.5f, 1, 4), Vector3(0.5f, 1, 0));
	Skeleton *sk = memnew(Skeleton);
	root()->add_child(sk);
	sk->add_bone("upper");
	sk->add_bone("lower");
	sk->set_bone_parent(1, 0);
	sk->set_bone_rest(1, Transform(Matrix3(), Vector3(0, 1, 0)));

	DVector<Vector3> v;
	DVector<float> bones, weights;
	auto vertex = [&](float x, float y, int bone) {
		v.push_back(Vector3(x, y, 0));
		for (int i = 0; i < 4; i++) {
			bones.push_back(i == 0 ? bone : 0);
			weights.push_back(i == 0 ? 1 : 0);
		}
	};
	for (int half = 0; half < 2; half++) {
		const float y0 = half, y1 = half + 1;
		vertex(-0.15f, y0, half), vertex(0.15f, y0, half), vertex(0.15f, y1, half);
		vertex(-0.15f, y0, half), vertex(0.15f, y1, half), vertex(-0.15f, y1, half);
	}
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = v;
	arrays[VisualServer::ARRAY_BONES] = bones;
	arrays[VisualServer::ARRAY_WEIGHTS] = weights;
	Ref<Mesh> strip = memnew(Mesh);
	strip->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	ASSERT_EQ(strip->get_surface_count(), 1);
	MeshInstance *arm = memnew(MeshInstance);
	arm->set_mesh(strip);
	arm->set_material_override(unshaded(Color(1, 0, 0)));
	sk->add_child(arm);

	BoneAttachment *hand = memnew(BoneAttachment);
	hand->set_bone_name("lower");
	sk->add_child(hand);
	TestCube *ball = memnew(TestCube);
	ball->set_scale(Vector3(0.12f, 0.12f, 0.12f));
	ball->set_translation(Vector3(0, 2, 0));
	ball->set_material_override(unshaded(Color(0, 1, 0)));
	hand->add_child(ball);

	sk->set_bone_pose(1, Transform(Matrix3(Vector3(0, 0, 1), float(Math_PI / 2)), Vector3()));
	frame();
	const RGBAPicture pic = frame();
	check(pic, "visual_3d_skinned_arm", {
			at(Vector3(0, 0.5f, 0), RED), // upper arm, unmoved
			at(Vector3(0.5f, 1, 0), RED), // lower arm, bent
			at(Vector3(1, 1, 0), GREEN), // the attachment's cube
			at(Vector3(0, 1.6f, 0), BG), // where the lower arm was
	});
}

TEST_F(Visual3DPixelsTest, SpritesFaceTheCameraAndShowTheirFrame) {
	camera_at(Vector3(0, 0, 4), Vector3(0, 0, 0));
	Image img;
	img.create(16, 16, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 16; x++)
			img.put_pixel(x, y, y < 8 ? (x < 8 ? Color(1, 0, 0) : Color(0, 1, 0)) : (x < 8 ? Color(0, 0, 1) : Color(1, 1, 1)));
	Ref<ImageTexture> quadrants = memnew(ImageTexture);
	quadrants->create_from_image(img, 0);

	// Turned away from the camera, but a billboard faces it anyway.
	Sprite3D *sprite = memnew(Sprite3D);
	sprite->set_texture(quadrants);
	sprite->set_pixel_size(0.1f);
	sprite->set_flag(GeometryInstance::FLAG_BILLBOARD, true);
	sprite->set_translation(Vector3(-1, 0, 0));
	sprite->rotate_y(1.2f);
	root()->add_child(sprite);

	// The same texture on a plain sprite facing the camera, half the size.
	Sprite3D *plain = memnew(Sprite3D);
	plain->set_texture(quadrants);
	plain->set_pixel_size(0.05f);
	plain->set_translation(Vector3(1.2f, 1, 0));
	root()->add_child(plain);

	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->add_frame(solid(8, 8, Color(1, 0, 0)));
	frames->add_frame(solid(8, 8, Color(0, 0, 1)));
	AnimatedSprite3D *anim = memnew(AnimatedSprite3D);
	anim->set_sprite_frames(frames);
	anim->set_pixel_size(0.1f);
	anim->set_frame(1);
	anim->set_translation(Vector3(1.2f, -0.6f, 0));
	root()->add_child(anim);
	frame();
	const RGBAPicture pic = frame();
	// Both sprites read as the image does: red left and green right on top,
	// blue left and white right below; the billboard shows the full square
	// in spite of the node's turn.
	check(pic, "visual_3d_sprites", {
			at(Vector3(-1.4f, 0.4f, 0), RED),
			at(Vector3(-0.6f, 0.4f, 0), GREEN),
			at(Vector3(-1.4f, -0.4f, 0), BLUE),
			at(Vector3(-0.6f, -0.4f, 0), WHITE),
			at(Vector3(1.0f, 1.2f, 0), RED),
			at(Vector3(1.4f, 1.2f, 0), GREEN),
			at(Vector3(1.0f, 0.8f, 0), BLUE),
			at(Vector3(1.4f, 0.8f, 0), WHITE),
			at(Vector3(1.2f, -0.6f, 0), BLUE),
			at(Vector3(0.2f, 0, 0), BG),
	});
}

TEST_F(Visual3DPixelsTest, ParticlesAfterFixedStepsAndAMultimeshOfAHundred) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 1000000;
	camera_at(Vector3(0, 0, 6), Vector3(0, 0, 0));

	// 10 x 10 small squares on the left half, every instance coloured by its
	// index through the material's vertex colours.
	Ref<Mesh> square = memnew(Mesh);
	DVector<Vector3> v;
	for (const Vector3 &p : { Vector3(-0.1f, -0.1f, 0), Vector3(0.1f, -0.1f, 0), Vector3(0.1f, 0.1f, 0), Vector3(-0.1f, -0.1f, 0), Vector3(0.1f, 0.1f, 0), Vector3(-0.1f, 0.1f, 0) })
		v.push_back(p);
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = v;
	square->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	square->surface_set_material(0, unshaded(Color(1, 1, 0)));
	Ref<MultiMesh> grid = memnew(MultiMesh);
	grid->set_mesh(square);
	grid->set_instance_count(100);
	for (int i = 0; i < 100; i++)
		grid->set_instance_transform(i, Transform(Matrix3(), Vector3(-3.2f + 0.3f * (i % 10), -1.35f + 0.3f * (i / 10), 0)));
	grid->generate_aabb();
	MultiMeshInstance *mmi = memnew(MultiMeshInstance);
	mmi->set_multimesh(grid);
	root()->add_child(mmi);

	Particles *burst = memnew(Particles);
	burst->set_amount(24);
	burst->set_variable(Particles::VAR_SPREAD, 0.3f);
	burst->set_variable(Particles::VAR_GRAVITY, 0);
	burst->set_variable(Particles::VAR_LINEAR_VELOCITY, 1.5f);
	burst->set_variable(Particles::VAR_INITIAL_SIZE, 0.3f);
	burst->set_variable(Particles::VAR_FINAL_SIZE, 0.3f);
	burst->set_material(unshaded(Color(1, 1, 1)));
	burst->set_translation(Vector3(1.5f, -1, 0));
	burst->rotate_x(float(Math_PI / 2)); // emits along -z turned to +y
	root()->add_child(burst);
	RGBAPicture pic;
	for (int i = 0; i < 30; i++) {
		TestOS::get()->fake_ticks_usec += 33333;
		pic = frame();
	}
	std::vector<PixelCheck> checks = { at(Vector3(-3.2f, -1.35f, 0), 0xFFFF00), at(Vector3(-0.5f, 1.35f, 0), 0xFFFF00), at(Vector3(-0.35f, 1.2f, 0), BG) };
	check(pic, "visual_3d_particles_multimesh", checks);
	// The burst rose from its emitter: something lit above it on the right.
	EXPECT_TRUE(has_other_than(pic, Rect2(width / 2 + 4, 4, width / 2 - 8, height / 2 - 4), BG));
}

TEST_F(Visual3DPixelsTest, ImmediateLines) {
	camera_at(Vector3(0, 0, 4), Vector3(0, 0, 0));
	ImmediateGeometry *im = memnew(ImmediateGeometry);
	Ref<FixedMaterial> m = unshaded(Color(1, 1, 1));
	m->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
	im->set_material_override(m);
	root()->add_child(im);
	im->begin(Mesh::PRIMITIVE_LINES);
	const Vector3 corners[4] = { Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0) };
	const Color colours[4] = { Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1) };
	for (int i = 0; i < 4; i++) {
		im->set_color(colours[i]);
		im->add_vertex(corners[i]);
		im->add_vertex(corners[(i + 1) % 4]);
	}
	// A diagonal drawn in one colour.
	im->set_color(Color(0, 1, 0));
	im->add_vertex(Vector3(-1, -1, 0));
	im->add_vertex(Vector3(1, 1, 0));
	im->end();
	frame();
	const RGBAPicture pic = frame();
	check(pic, "visual_3d_immediate_lines", { at(Vector3(0.5f, 0.5f, 0), GREEN), at(Vector3(0.5f, -0.5f, 0), BG) });
}

} // namespace
