// The raster visual server over a recording rasterizer: what each frame hands
// the renderer (and in what order) for small 2D and 3D scenes, culling, the
// change counter, the checks on outside values and the teardown of records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_rasterizer.h"

namespace {

// A recording rasterizer whose resources have sizes and boxes, so the
// server has something to cull.
class SceneRasterizer : public RecordingRasterizer {
public:
	std::map<uint32_t, AABB> boxes; // mesh, light or other base -> local box
	std::map<uint32_t, VisualServer::LightType> light_types;
	std::map<uint32_t, bool> shadowed;
	int texture_size = 64;

	AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) override { return boxes[p_mesh.get_id()]; }
	AABB light_get_aabb(RID p_light) override { return boxes[p_light.get_id()]; }
	RID light_create(VisualServer::LightType p_type) override {
		RID rid = RecordingRasterizer::light_create(p_type);
		light_types[rid.get_id()] = p_type;
		return rid;
	}
	VisualServer::LightType light_get_type(RID p_light) override { return light_types[p_light.get_id()]; }
	bool light_has_shadow(RID p_light) override { return shadowed[p_light.get_id()]; }
	Rasterizer::ShadowType shadow_type = SHADOW_NONE;
	int shadow_passes = 0;
	ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far) override { return shadow_type; }
	int light_instance_get_shadow_passes(RID p_light_instance) override { return shadow_passes; }
	int light_instance_get_shadow_size(RID p_light_instance, int p_index) override { return 1024; }
	bool shadow_allocate_near(RID p_light_instance) override { return true; }
	// Directional shadow parameters by kind (split weight, max distance...).
	std::map<int, float> directional_params;
	float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) override { return directional_params[p_param]; }
	// Every shadow transform handed over, in order.
	struct ShadowTransform {
		int index;
		CameraMatrix projection;
		Transform view;
		float split_near, split_far;
	};
	std::vector<ShadowTransform> shadow_transforms;
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_projection, const Transform &p_transform, float p_split_near, float p_split_far) override {
		RecordingRasterizer::light_instance_set_shadow_transform(p_light_instance, p_index, p_projection, p_transform, p_split_near, p_split_far);
		shadow_transforms.push_back({ p_index, p_projection, p_transform, p_split_near, p_split_far });
	}
	// The last sampled-light upload.
	std::vector<Color> sampled_colors;
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_colors, float p_multiplier) override {
		RecordingRasterizer::sampled_light_dp_update(p_sampled_light, p_colors, p_multiplier);
		sampled_colors.assign(p_colors, p_colors + sampled_light_size);
	}
	int sampled_light_size = 0;
	RID sampled_light_dp_create(int p_width, int p_height) override {
		sampled_light_size = p_width * p_height;
		return RecordingRasterizer::sampled_light_dp_create(p_width, p_height);
	}
	int texture_get_width(RID p_texture) override { return texture_size; }
	int texture_get_height(RID p_texture) override { return texture_size; }
	// Every environment's background.
	VisualServer::EnvironmentBG background = VisualServer::ENV_BG_KEEP;
	VisualServer::EnvironmentBG environment_get_background(RID p_environment) override {
		RecordingRasterizer::environment_get_background(p_environment);
		return background;
	}
};

class RasterServerTest : public ObjectTest {
protected:
	Globals *own_globals = nullptr;
	SceneRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		if (!Globals::get_singleton())
			own_globals = memnew(Globals);
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
	}
	void TearDown() override {
		vs->finish();
		memdelete(vs);
		if (own_globals)
			memdelete(own_globals);
		ObjectTest::TearDown();
	}

	// Draws one frame and returns its calls.
	std::vector<std::string> frame() {
		rasterizer.clear_frame();
		vs->draw();
		return rasterizer.calls;
	}

	// The calls of the last frame between the first `from` and the next
	// `to`, both included.
	std::vector<std::string> slice(const std::string &from, const std::string &to) {
		auto b = std::find(rasterizer.calls.begin(), rasterizer.calls.end(), from);
		auto e = std::find(b, rasterizer.calls.end(), to);
		if (b == rasterizer.calls.end() || e == rasterizer.calls.end())
			return {};
		return std::vector<std::string>(b, e + 1);
	}

	RID screen_viewport() {
		RID vp = vs->viewport_create();
		vs->viewport_attach_to_screen(vp, 0);
		return vp;
	}

	RID mesh(const AABB &p_box) {
		RID m = vs->mesh_create();
		rasterizer.boxes[m.get_id()] = p_box;
		return m;
	}

	RID instance(RID p_base, RID p_scenario, const Vector3 &p_pos) {
		RID i = vs->instance_create();
		vs->instance_set_base(i, p_base);
		vs->instance_set_scenario(i, p_scenario);
		vs->instance_set_transform(i, Transform(Matrix3(), p_pos));
		return i;
	}

	// A viewport looking down -Z from the origin at a scenario.
	struct Scene3D {
		RID viewport, camera, scenario;
	};
	Scene3D scene3d() {
		Scene3D s;
		s.viewport = screen_viewport();
		s.camera = vs->camera_create();
		s.scenario = vs->scenario_create();
		vs->viewport_attach_camera(s.viewport, s.camera);
		vs->viewport_set_scenario(s.viewport, s.scenario);
		return s;
	}

	std::vector<RID> meshes_added() {
		std::vector<RID> out;
		for (const auto &g : rasterizer.geometry)
			out.push_back(g.rid);
		return out;
	}
};

const AABB unit_box(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1));

TEST_F(RasterServerTest, ChangeCounterMarksFramesAndUnknownHandlesAreReported) {
	EXPECT_FALSE(vs->has_changed());
	RID vp = vs->viewport_create();
	EXPECT_FALSE(vs->has_changed()) << "create operations do not mark";
	vs->viewport_render_target_clear(vp);
	EXPECT_FALSE(vs->has_changed());
	vs->viewport_set_hide_canvas(vp, true);
	EXPECT_TRUE(vs->has_changed());
	frame();
	EXPECT_FALSE(vs->has_changed());

	// The z range is checked before the change is counted.
	RID item = vs->canvas_item_create();
	{
		ErrorCapture errors;
		vs->canvas_item_set_z(item, 4097);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX ' is true." });
	}
	EXPECT_FALSE(vs->has_changed());
	{
		ErrorCapture errors;
		const int indices[] = { 0, 1, 2 };
		vs->canvas_item_add_triangle_array_ptr(item, 1, indices, nullptr, nullptr, nullptr, RID()); // no points
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_points == __null ' is true." });
	}

	RID_Owner<int> stranger;
	RID unknown = stranger.make_rid(nullptr);
	{
		ErrorCapture errors;
		vs->free(unknown);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Method/Function Failed." });
	}
	EXPECT_TRUE(vs->has_changed());

	// The renderer may ask for one more frame.
	frame();
	rasterizer.draw_next_frame = true;
	frame();
	EXPECT_TRUE(vs->has_changed());
	rasterizer.draw_next_frame = false;
	vs->free(item);
	vs->free(vp);
}

TEST_F(RasterServerTest, EmptyScenarioFrameOrder) {
	Scene3D s = scene3d();
	frame();
	EXPECT_EQ(slice("set_camera", "end_scene"), (std::vector<std::string>{ "set_camera", "shadow_clear_near", "begin_scene", "set_viewport", "end_scene" }));
	// The 3D render paints the background: no clear.
	EXPECT_EQ(rasterizer.count("clear_viewport"), 0);

	// Hidden scenario: cleared to the clear colour instead.
	vs->viewport_set_hide_scenario(s.viewport, true);
	frame();
	EXPECT_EQ(rasterizer.count("begin_scene"), 0);
	EXPECT_EQ(rasterizer.last_clear_color, Color(0.3, 0.3, 0.3, 1.0));
	vs->viewport_set_transparent_background(s.viewport, true);
	frame();
	EXPECT_EQ(rasterizer.last_clear_color, Color(0, 0, 0, 0));
}

TEST_F(RasterServerTest, MeshIsCulledInAndOutOfTheFrustum) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	RID in = instance(m, s.scenario, Vector3(0, 0, -5));
	frame();
	ASSERT_EQ(meshes_added(), std::vector<RID>{ m });
	EXPECT_EQ(rasterizer.geometry[0].data, &vs->get_instance(in)->data);
	EXPECT_EQ(slice("begin_scene", "end_scene"), (std::vector<std::string>{ "begin_scene", "set_viewport", "add_mesh", "end_scene" }));

	const struct {
		const char *name;
		Vector3 pos;
		bool drawn;
	} cases[] = {
		{ "behind the camera", Vector3(0, 0, 5), false },
		{ "beyond the far plane", Vector3(0, 0, -200), false },
		{ "far off to the side", Vector3(100, 0, -5), false },
		{ "straight ahead", Vector3(0, 0, -50), true },
	};
	for (const auto &c : cases) {
		vs->instance_set_transform(in, Transform(Matrix3(), c.pos));
		frame();
		EXPECT_EQ(meshes_added().size(), c.drawn ? 1u : 0u) << c.name;
	}

	// Layers, visibility and draw ranges filter what the frustum keeps.
	vs->instance_set_transform(in, Transform(Matrix3(), Vector3(0, 0, -5)));
	vs->camera_set_visible_layers(s.camera, 2);
	frame();
	EXPECT_TRUE(meshes_added().empty());
	vs->camera_set_visible_layers(s.camera, 0xFFFFFFFF);
	vs->instance_geometry_set_flag(in, VisualServer::INSTANCE_FLAG_VISIBLE, false);
	frame();
	EXPECT_TRUE(meshes_added().empty());
	vs->instance_geometry_set_flag(in, VisualServer::INSTANCE_FLAG_VISIBLE, true);
	vs->instance_geometry_set_draw_range(in, 2, 5);
	frame();
	EXPECT_TRUE(meshes_added().empty()) << "depth 5 is at the range's end";
	vs->instance_geometry_set_draw_range(in, 2, 5.01);
	frame();
	EXPECT_EQ(meshes_added().size(), 1u);
}

TEST_F(RasterServerTest, LightsPairWithGeometryAndAreHandedOverNearestFirst) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	RID mesh_ins = instance(m, s.scenario, Vector3(0, 0, -5));

	RID far_light = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[far_light.get_id()] = AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8));
	RID near_light = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[near_light.get_id()] = AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8));
	RID far_ins = instance(far_light, s.scenario, Vector3(0, 0, -8));
	RID near_ins = instance(near_light, s.scenario, Vector3(0, 0, -3));
	// Lights only reach geometry they overlap.
	RID lone_light = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[lone_light.get_id()] = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	RID lone_ins = instance(lone_light, s.scenario, Vector3(20, 0, -40));

	// Directional lights are listed whichever of base and scenario comes
	// first, and added before the others.
	RID sun = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
	RID sun_ins = vs->instance_create();
	vs->instance_set_scenario(sun_ins, s.scenario);
	vs->instance_set_base(sun_ins, sun);
	EXPECT_EQ(vs->get_scenario(s.scenario)->directional_lights.size(), 1);

	frame();
	RID light_of[3] = { vs->get_instance(sun_ins)->light_info->instance, vs->get_instance(near_ins)->light_info->instance, vs->get_instance(far_ins)->light_info->instance };
	// The lone light touches no drawn geometry: discarded.
	EXPECT_EQ(rasterizer.lights_added, (std::vector<RID>{ light_of[0], light_of[1], light_of[2] }));
	Vector<RID> mesh_lights = vs->get_instance(mesh_ins)->data.light_instances;
	ASSERT_EQ(mesh_lights.size(), 2);
	// In id order: the far light was created first.
	EXPECT_EQ(mesh_lights[0], light_of[2]);
	EXPECT_EQ(mesh_lights[1], light_of[1]);

	// Without discarding, the lone light is handed over too.
	Globals::get_singleton()->set("render/light_discard_enabled", false);
	frame();
	EXPECT_EQ(rasterizer.lights_added.size(), 4u);
	Globals::get_singleton()->set("render/light_discard_enabled", true);

	// Disabling a light unpairs it; moving it away does the same.
	vs->instance_light_set_enabled(near_ins, false);
	frame();
	EXPECT_EQ(vs->get_instance(mesh_ins)->data.light_instances.size(), 1);
	vs->instance_light_set_enabled(near_ins, true);
	vs->instance_set_transform(far_ins, Transform(Matrix3(), Vector3(50, 0, -5)));
	frame();
	EXPECT_EQ(vs->get_instance(mesh_ins)->data.light_instances.size(), 1);
	EXPECT_EQ(vs->get_instance(mesh_ins)->data.light_instances[0], light_of[1]);

	// Clearing the scenario drops the directional entry.
	vs->instance_set_scenario(sun_ins, RID());
	EXPECT_EQ(vs->get_scenario(s.scenario)->directional_lights.size(), 0);
	vs->free(lone_ins);
}

// Where a point of the world lands in a shadow map: -1 to 1 on each axis
// when the map holds it.
Vector3 in_shadow_map(const SceneRasterizer::ShadowTransform &p_st, const Vector3 &p_point) {
	return p_st.projection.xform(p_st.view.affine_inverse().xform(p_point));
}

bool inside_map(const Vector3 &p_ndc) {
	return std::abs(p_ndc.x) <= 1 && std::abs(p_ndc.y) <= 1 && std::abs(p_ndc.z) <= 1;
}

TEST_F(RasterServerTest, ShadowMapsPerLightKind) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	const Vector3 caster(0, 0, -5);
	instance(m, s.scenario, caster);
	RID omni = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[omni.get_id()] = AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8));
	rasterizer.shadowed[omni.get_id()] = true;
	RID omni_ins = instance(omni, s.scenario, Vector3(0, 0, -5));

	// Two paraboloid passes, each with its own caster cull and draw.
	rasterizer.shadow_type = Rasterizer::SHADOW_DUAL_PARABOLOID;
	rasterizer.shadow_passes = 2;
	frame();
	EXPECT_EQ(slice("shadow_clear_near", "begin_scene"), (std::vector<std::string>{ "shadow_clear_near", "begin_shadow_map", "light_get_var", "add_mesh", "end_shadow_map", "begin_shadow_map", "light_get_var", "add_mesh", "end_shadow_map", "begin_scene" }));

	// Shadows switched off in the settings: none for omni and spot lights.
	Globals::get_singleton()->set("render/shadows_enabled", false);
	frame();
	EXPECT_EQ(rasterizer.count("begin_shadow_map"), 0);
	vs->free(omni_ins);

	// Directional lights still get theirs: one map per split. The camera
	// sees from 0.1 to 100; the splits lie between by the split weight,
	// from evenly spaced (0) to geometric (1), and a maximum distance cuts
	// the far end. Each map holds the caster in front of the camera.
	RID sun = vs->light_create(VisualServer::LIGHT_DIRECTIONAL);
	rasterizer.shadowed[sun.get_id()] = true;
	RID sun_ins = instance(sun, s.scenario, Vector3());
	vs->instance_set_transform(sun_ins, Transform(Matrix3(Vector3(1, 0, 0), -1.0), Vector3()));
	rasterizer.shadow_type = Rasterizer::SHADOW_PSSM;
	const float near = 0.1f, far = 100.0f;
	const struct {
		int splits;
		float weight;
		float max_distance;
		std::vector<float> bounds; // split_near of each map, then the last split_far
	} cases[] = {
		{ 2, 0.0f, 0.0f, { near, (near + far) / 2, far } },
		{ 2, 1.0f, 0.0f, { near, std::sqrt(near * far), far } },
		{ 4, 0.5f, 20.0f, { near, 0.5f * (near * std::pow(200.0f, 0.25f)) + 0.5f * (near + 0.25f * (20 - near)), 0.5f * (near * std::pow(200.0f, 0.5f)) + 0.5f * (near + 0.5f * (20 - near)), 0.5f * (near * std::pow(200.0f, 0.75f)) + 0.5f * (near + 0.75f * (20 - near)), 20.0f } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.splits * 100 + c.weight * 10);
		rasterizer.shadow_passes = c.splits;
		rasterizer.directional_params[VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT] = c.weight;
		rasterizer.directional_params[VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE] = c.max_distance;
		rasterizer.shadow_transforms.clear();
		frame();
		EXPECT_EQ(rasterizer.count("begin_shadow_map"), c.splits);
		ASSERT_EQ(rasterizer.shadow_transforms.size(), (size_t)c.splits);
		for (int k = 0; k < c.splits; k++) {
			const SceneRasterizer::ShadowTransform &st = rasterizer.shadow_transforms[k];
			EXPECT_EQ(st.index, k);
			EXPECT_NEAR(st.split_near, c.bounds[k], 1e-3) << k;
			EXPECT_NEAR(st.split_far, c.bounds[k + 1], 1e-3) << k;
			// The map looks along the light.
			EXPECT_TRUE(st.view.basis.get_axis(2).normalized().distance_to(Matrix3(Vector3(1, 0, 0), -1.0).get_axis(2)) < 1e-4) << k;
		}
		// The caster, 5 units ahead, is in the split that covers 5.
		for (int k = 0; k < c.splits; k++) {
			if (c.bounds[k] <= 5 && 5 <= c.bounds[k + 1]) {
				EXPECT_TRUE(inside_map(in_shadow_map(rasterizer.shadow_transforms[k], caster))) << k;
			}
		}
	}
	// The warped map: one fitted map that holds the caster.
	rasterizer.shadow_type = Rasterizer::SHADOW_PSM;
	rasterizer.shadow_transforms.clear();
	frame();
	EXPECT_EQ(rasterizer.count("begin_shadow_map"), 1);
	ASSERT_EQ(rasterizer.shadow_transforms.size(), 1u);
	EXPECT_TRUE(inside_map(in_shadow_map(rasterizer.shadow_transforms[0], caster)));
	Globals::get_singleton()->set("render/shadows_enabled", true);
}

// The room walk: the camera's room shows what it holds; a room behind a
// portal shows when that portal faces a matching one of the next room and
// the camera looks through it; geometry outside every room shows only when
// the walk reaches the exterior.
TEST_F(RasterServerTest, RoomWalkFollowsConnectedPortals) {
	Scene3D s = scene3d();
	vs->camera_set_transform(s.camera, Transform(Matrix3(), Vector3(0, 0, -1)));
	auto room = [&](const AABB &p_box) {
		RID r = vs->room_create();
		BSP_Tree bounds;
		bounds.from_aabb(p_box);
		vs->room_set_bounds(r, bounds);
		return instance(r, s.scenario, Vector3());
	};
	RID room_a = room(AABB(Vector3(-5, -5, -10), Vector3(10, 10, 10)));
	RID room_b = room(AABB(Vector3(-5, -5, -20), Vector3(10, 10, 10)));
	// One mesh each, so the drawn meshes tell the instances apart.
	RID mesh_a = mesh(unit_box), mesh_b = mesh(unit_box), mesh_out = mesh(unit_box);
	vs->instance_set_room(instance(mesh_a, s.scenario, Vector3(0, 0, -5)), room_a);
	vs->instance_set_room(instance(mesh_b, s.scenario, Vector3(0, 0, -15)), room_b);
	instance(mesh_out, s.scenario, Vector3(0, 0, -30));

	// A 2 x 2 door in the wall at z = -10: A's side faces away from the
	// camera (into B), B's side faces back into A.
	auto portal = [&](RID p_room, const Transform &p_xform) {
		RID p = vs->portal_create();
		Vector<Point2> shape;
		shape.push_back(Point2(0, 0));
		shape.push_back(Point2(2, 0));
		shape.push_back(Point2(2, 2));
		shape.push_back(Point2(0, 2));
		vs->portal_set_shape(p, shape);
		RID ins = instance(p, s.scenario, Vector3());
		vs->instance_set_transform(ins, p_xform);
		vs->instance_set_room(ins, p_room);
		return ins;
	};
	auto drawn = [&]() {
		frame();
		std::vector<RID> out = meshes_added();
		std::sort(out.begin(), out.end());
		return out;
	};
	const std::vector<RID> only_a = { mesh_a };
	const std::vector<RID> a_and_b = { mesh_a, mesh_b };

	// No portals yet: the camera's room only (it keeps the exterior out).
	EXPECT_EQ(drawn(), only_a);
	portal(room_a, Transform(Matrix3(Vector3(0, 1, 0), Math_PI), Vector3(1, -1, -10)));
	RID door_b = portal(room_b, Transform(Matrix3(), Vector3(-1, -1, -10)));
	// Connected: the walk passes into B.
	EXPECT_EQ(drawn(), a_and_b);
	// Moved apart, beyond the connect range, the doors no longer connect.
	vs->instance_set_transform(door_b, Transform(Matrix3(), Vector3(-1, -1, -12)));
	EXPECT_EQ(drawn(), only_a);
	vs->instance_set_transform(door_b, Transform(Matrix3(), Vector3(-1, -1, -10)));
	EXPECT_EQ(drawn(), a_and_b);
	// Looking away from the door, B is not reached.
	vs->camera_set_transform(s.camera, Transform(Matrix3(Vector3(0, 1, 0), Math_PI), Vector3(0, 0, -9)));
	EXPECT_EQ(drawn(), only_a);
}

// A light sampler gathers the baked light around it into a dual-paraboloid
// map for the geometry that uses it: each texel is the lit cell's colour,
// weighted by distance (strength x (1 - d / radius) ^ attenuation) and by how
// much the texel's direction faces the cell.
TEST_F(RasterServerTest, LightSamplerGathersTheBakedCellsAroundIt) {
	Scene3D s = scene3d();
	// A baked light over (-10 .. 10) with a one-cell sampler octree: a cell
	// (0, 0, 2) + (2, 2, 2) of colour (1, 0.5, 0), stored linear (flag 1).
	RID baked = vs->baked_light_create();
	DVector<uint8_t> octree;
	octree.resize(8 * 2 * 4);
	{
		DVector<uint8_t>::Write w = octree.write();
		memset(w.ptr(), 0, octree.size());
		auto put32 = [&](int p_at, uint32_t p_v) {
			for (int i = 0; i < 4; i++)
				w[p_at + i] = (p_v >> (8 * i)) & 0xff;
		};
		auto putf = [&](int p_at, float p_v) {
			uint32_t u;
			memcpy(&u, &p_v, 4);
			put32(p_at, u);
		};
		put32(0, 8);
		put32(4, 2);
		for (int i = 0; i < 3; i++) {
			putf(32 + 4 * i, -10);
			putf(44 + 4 * i, 20);
		}
	}
	vs->baked_light_set_octree(baked, octree);
	DVector<int> cells;
	const float box[6] = { 0, 0, 2, 2, 2, 2 };
	int header[10] = { 0, 10, 0, 1 };
	for (int i = 0; i < 6; i++)
		memcpy(&header[4 + i], &box[i], 4);
	for (int v : header)
		cells.push_back(v);
	cells.push_back(256);       // no children; red 1.0
	cells.push_back(128 << 16); // green 0.5, blue 0
	vs->baked_light_set_sampler_octree(baked, cells);
	instance(baked, s.scenario, Vector3());

	RID sampler = vs->baked_light_sampler_create();
	vs->baked_light_sampler_set_param(sampler, VisualServer::BAKED_LIGHT_SAMPLER_RADIUS, 10);
	vs->baked_light_sampler_set_resolution(sampler, 8);
	RID sampler_ins = instance(sampler, s.scenario, Vector3());
	RID m = mesh(unit_box);
	RID lit = instance(m, s.scenario, Vector3(0, 0, -5));
	vs->instance_geometry_set_baked_light_sampler(lit, sampler_ins);
	frame();

	ASSERT_EQ(rasterizer.count("sampled_light_dp_update"), 1);
	ASSERT_EQ(rasterizer.sampled_colors.size(), 8u * 8u * 2u);
	EXPECT_TRUE(vs->get_instance(lit)->data.sampled_light.is_valid());
	// The cell's nearest corner lies d = 6 / sqrt(11) along the direction to
	// its centre (1, 1, 3): the weight is 1 - d / 10.
	const float w = 1.0f - (6.0f / std::sqrt(11.0f)) / 10.0f;
	float brightest = 0;
	int dark = 0;
	for (const Color &c : rasterizer.sampled_colors) {
		EXPECT_NEAR(c.g, c.r * 0.5f, 1e-5);
		EXPECT_EQ(c.b, 0.0f);
		EXPECT_LE(c.r, w + 1e-5);
		brightest = std::max(brightest, c.r);
		dark += c.r == 0;
	}
	// Some texel looks nearly at the cell; those facing away see nothing.
	EXPECT_GT(brightest, 0.9f * w);
	EXPECT_GT(dark, 0);

	// Without a baked cell in reach the geometry loses its sampled light.
	vs->instance_set_transform(sampler_ins, Transform(Matrix3(), Vector3(0, 0, 100)));
	frame();
	EXPECT_FALSE(vs->get_instance(lit)->data.sampled_light.is_valid());
}

TEST_F(RasterServerTest, NonFiniteAndAbsurdValuesNeverReachTheOctree) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	RID in = instance(m, s.scenario, Vector3(0, 0, -5));
	frame();
	AABB root = vs->get_scenario(s.scenario)->octree.get_root_box();

	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const Transform bad[] = {
		Transform(Matrix3(), Vector3(nan, 0, 0)),
		Transform(Matrix3(), Vector3(0, inf, 0)),
		Transform(Matrix3(), Vector3(0, 0, 1e20)),
		Transform(Matrix3(nan, 0, 0, 0, 1, 0, 0, 0, 1), Vector3()),
	};
	for (const Transform &t : bad) {
		ErrorCapture errors;
		vs->instance_set_transform(in, t);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(vs->instance_get_transform(in), Transform(Matrix3(), Vector3(0, 0, -5)));

	// A renderer box that is not a number keeps the instance out of the
	// octree instead of growing its root.
	RID bad_mesh = mesh(AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)));
	{
		ErrorCapture errors;
		RID bad_ins = instance(bad_mesh, s.scenario, Vector3());
		frame();
		EXPECT_GE(errors.count(), 1u);
		EXPECT_EQ(vs->get_instance(bad_ins)->octree_id, 0u);
	}
	EXPECT_EQ(vs->get_scenario(s.scenario)->octree.get_root_box(), root);
	EXPECT_EQ(meshes_added(), std::vector<RID>{ m });
}

TEST_F(RasterServerTest, ScenarioQueriesSeeEveryPlacedKind) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	RID mesh_ins = instance(m, s.scenario, Vector3(0, 0, 0));
	RID light = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[light.get_id()] = unit_box;
	RID light_ins = instance(light, s.scenario, Vector3(1, 0, 0));
	RID portal = vs->portal_create();
	Vector<Point2> shape;
	shape.push_back(Point2(0, 0));
	shape.push_back(Point2(1, 0));
	shape.push_back(Point2(1, 1));
	vs->portal_set_shape(portal, shape);
	RID portal_ins = instance(portal, s.scenario, Vector3(-1, 0, 0));
	RID far_ins = instance(m, s.scenario, Vector3(50, 0, 0));

	Vector<RID> hits = vs->instances_cull_aabb(AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)), s.scenario);
	std::vector<uint32_t> ids;
	for (int i = 0; i < hits.size(); i++)
		ids.push_back(hits[i].get_id());
	std::sort(ids.begin(), ids.end());
	EXPECT_EQ(ids, (std::vector<uint32_t>{ mesh_ins.get_id(), light_ins.get_id(), portal_ins.get_id() }));

	// The ray's second vector is a direction from the first point.
	Vector<RID> ray = vs->instances_cull_ray(Vector3(50, 0, 10), Vector3(0, 0, -1), s.scenario);
	ASSERT_EQ(ray.size(), 1);
	EXPECT_EQ(ray[0], far_ins);

	ErrorCapture errors;
	EXPECT_TRUE(vs->instances_cull_aabb(AABB(), RID()).empty());
	EXPECT_EQ(errors.texts().back(), "Condition ' !scenario ' is true. returned: instances");
}

TEST_F(RasterServerTest, FreeingDetachesEverythingThatNamesTheRecord) {
	Scene3D s = scene3d();
	RID m = mesh(unit_box);
	RID a = instance(m, s.scenario, Vector3(0, 0, -5));
	RID b = instance(m, s.scenario, Vector3(1, 0, -5));
	RID skel = vs->skeleton_create();
	vs->instance_attach_skeleton(a, skel);
	frame();

	vs->free(skel);
	EXPECT_FALSE(vs->instance_get_skeleton(a).is_valid());
	vs->free(m);
	EXPECT_FALSE(vs->instance_get_base(a).is_valid());
	EXPECT_FALSE(vs->instance_get_base(b).is_valid());
	frame();
	EXPECT_TRUE(meshes_added().empty());

	// A scenario whose lights overlap geometry unpairs them before it goes.
	RID m2 = mesh(unit_box);
	RID geo = instance(m2, s.scenario, Vector3(0, 0, -5));
	RID light = vs->light_create(VisualServer::LIGHT_OMNI);
	rasterizer.boxes[light.get_id()] = unit_box;
	RID light_ins = instance(light, s.scenario, Vector3(0, 0, -5));
	frame();
	EXPECT_EQ(vs->get_instance(geo)->lights.size(), 1);
	vs->free(s.scenario);
	EXPECT_EQ(vs->get_instance(geo)->lights.size(), 0);
	EXPECT_FALSE(vs->instance_get_scenario(geo).is_valid());
	EXPECT_FALSE(vs->instance_get_scenario(light_ins).is_valid());
	// The viewport keeps the dead handle and draws no 3D.
	frame();
	EXPECT_EQ(rasterizer.count("begin_scene"), 0);

	// Freeing a canvas leaves its items alive and detached; freeing an item
	// leaves its children parentless.
	RID canvas = vs->canvas_create();
	vs->viewport_attach_canvas(s.viewport, canvas);
	RID parent = vs->canvas_item_create();
	RID child = vs->canvas_item_create();
	vs->canvas_item_set_parent(parent, canvas);
	vs->canvas_item_set_parent(child, parent);
	vs->free(canvas);
	EXPECT_FALSE(vs->canvas_item_get_parent(parent).is_valid());
	EXPECT_EQ(vs->get_viewport(s.viewport)->canvas_map.size(), 0);
	vs->free(parent);
	EXPECT_FALSE(vs->canvas_item_get_parent(child).is_valid());

	// A freed occluder polygon leaves no dead renderer handle behind.
	RID poly = vs->canvas_occluder_polygon_create();
	RID occ = vs->canvas_light_occluder_create();
	vs->canvas_light_occluder_set_polygon(occ, poly);
	EXPECT_TRUE(vs->get_canvas_light_occluder(occ)->rasterizer_occluder.is_valid());
	vs->free(poly);
	EXPECT_FALSE(vs->get_canvas_light_occluder(occ)->polygon.is_valid());
	EXPECT_FALSE(vs->get_canvas_light_occluder(occ)->rasterizer_occluder.is_valid());
	vs->free(occ);
}

TEST_F(RasterServerTest, BasesReachEveryInstanceThatUsesThemAsInstancesComeAndGo) {
	// The instances that keep one mesh after some of them move to another:
	// each still gets the mesh's morph targets, and freeing the mesh detaches
	// exactly them.
	struct Case {
		const char *name;
		int made;
		std::vector<int> moved; // by order of making
	} cases[] = {
		{ "one", 1, {} },
		{ "one of one moved", 1, { 0 } },
		{ "two, the first moved", 2, { 0 } },
		{ "two, the second moved", 2, { 1 } },
		{ "three, the middle moved", 3, { 1 } },
		{ "three, two moved", 3, { 2, 0 } },
	};
	Scene3D s = scene3d();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID m = mesh(unit_box), other = mesh(unit_box);
		std::vector<RID> made;
		for (int i = 0; i < c.made; i++)
			made.push_back(instance(m, s.scenario, Vector3(float(i), 0, -5)));
		// Set twice: still one use of the mesh.
		vs->instance_set_base(made[0], m);
		for (int i : c.moved)
			vs->instance_set_base(made[size_t(i)], other);
		vs->mesh_set_morph_target_count(m, 3);
		for (int i = 0; i < c.made; i++) {
			const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
			EXPECT_EQ(vs->get_instance(made[size_t(i)])->data.morph_values.size(), moved ? 0 : 3) << i;
		}
		vs->free(m);
		for (int i = 0; i < c.made; i++) {
			const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
			EXPECT_EQ(vs->instance_get_base(made[size_t(i)]), moved ? other : RID()) << i;
		}
		vs->free(other);
		for (const RID &i : made)
			vs->free(i);
	}
	frame();
}

// ---------------------------------------------------------------------------
// 2D

class CanvasTest : public RasterServerTest {
protected:
	RID viewport, canvas;

	void SetUp() override {
		RasterServerTest::SetUp();
		viewport = screen_viewport();
		canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
	}

	RID item(RID p_parent, const Rect2 &p_rect = Rect2(10, 10, 20, 20)) {
		RID i = vs->canvas_item_create();
		vs->canvas_item_set_parent(i, p_parent);
		vs->canvas_item_add_rect(i, p_rect, Color(1, 1, 1));
		return i;
	}

	// The drawn items of the last frame, batch by batch, as record pointers.
	std::vector<std::vector<Rasterizer::CanvasItem *>> batches() {
		std::vector<std::vector<Rasterizer::CanvasItem *>> out;
		for (const auto &b : rasterizer.canvas_batches)
			out.push_back(b.items);
		return out;
	}
	Rasterizer::CanvasItem *rec(RID p_item) { return vs->get_canvas_item(p_item); }
};

TEST_F(CanvasTest, ZBucketsOnTopAndSortByY) {
	RID a = item(canvas);
	RID b = item(canvas);
	vs->canvas_item_set_z(a, 1);
	frame();
	// The second item (z 0) is drawn first, in its own call.
	ASSERT_EQ(rasterizer.canvas_batches.size(), 2u);
	EXPECT_EQ(rasterizer.canvas_batches[0].z, 0);
	EXPECT_EQ(batches()[0], std::vector<Rasterizer::CanvasItem *>{ rec(b) });
	EXPECT_EQ(batches()[1], std::vector<Rasterizer::CanvasItem *>{ rec(a) });

	// Children behind and over their parent in one bucket.
	vs->canvas_item_set_z(a, 0);
	RID behind = item(a);
	RID over = item(a);
	vs->canvas_item_set_on_top(behind, false);
	frame();
	ASSERT_EQ(rasterizer.canvas_batches.size(), 1u);
	EXPECT_EQ(batches()[0], (std::vector<Rasterizer::CanvasItem *>{ rec(behind), rec(a), rec(over), rec(b) }));

	// Relative z clamps at the top; absolute z ignores the parent.
	vs->canvas_item_set_z(a, 4000);
	vs->canvas_item_set_z(over, 200);
	vs->canvas_item_set_z(behind, 5);
	vs->canvas_item_set_z_as_relative_to_parent(behind, false);
	frame();
	std::map<int, std::vector<Rasterizer::CanvasItem *>> by_z;
	for (const auto &batch : rasterizer.canvas_batches)
		by_z[batch.z] = batch.items;
	EXPECT_EQ(by_z[4096], std::vector<Rasterizer::CanvasItem *>{ rec(over) });
	EXPECT_EQ(by_z[5], std::vector<Rasterizer::CanvasItem *>{ rec(behind) });

	// Sorting by y draws children by the y of their own origin.
	RID sorter = item(canvas, Rect2());
	vs->canvas_item_clear(sorter);
	vs->canvas_item_set_z(sorter, -10);
	vs->canvas_item_set_sort_children_by_y(sorter, true);
	RID ys[3];
	const float y[3] = { 10, -5, 0 };
	for (int i = 0; i < 3; i++) {
		ys[i] = item(sorter, Rect2(0, 100, 10, 10));
		vs->canvas_item_set_transform(ys[i], Matrix32(0, Vector2(0, y[i])));
	}
	frame();
	by_z.clear();
	for (const auto &batch : rasterizer.canvas_batches)
		by_z[batch.z] = batch.items;
	ASSERT_EQ(rasterizer.canvas_batches[0].z, -10);
	EXPECT_EQ(by_z[-10], (std::vector<Rasterizer::CanvasItem *>{ rec(ys[1]), rec(ys[2]), rec(ys[0]) }));
	EXPECT_EQ(vs->get_canvas_item(sorter)->child_items.ordered()[0], vs->get_canvas_item(ys[0])) << "stored order unchanged";
}

// The draw order of siblings against a model of plain lists, where entering
// appends, leaving erases and a raise erases and appends. Items 0 and 1 are
// groups (no commands, children of the canvas only); items 2..9 are leaves
// that enter the canvas or a group. Everything is drawn at z 0, so the frame
// is one batch: the canvas's children in order, each group's children in its
// place, once more for each mirrored copy of a canvas child.
class CanvasChildOrderTest : public CanvasTest {
protected:
	static constexpr int ITEMS = 10;
	static constexpr int GROUPS = 2;
	static constexpr int NONE = -1;
	static constexpr int ON_CANVAS = -2;

	enum Op {
		ENTER, // item into parent (ON_CANVAS or a group)
		LEAVE, // item out of its parent
		RAISE, // item
		FREE, // item, made again with no parent
		DRAW, // one frame, checked against the model
	};
	struct Step {
		Op op;
		int item = 0;
		int parent = ON_CANVAS;
	};

	RID items[ITEMS];
	int parent_of[ITEMS];
	Vector2 mirror_of[ITEMS]; // as a canvas child
	std::vector<int> canvas_children;
	std::vector<int> group_children[GROUPS];

	void SetUp() override {
		CanvasTest::SetUp();
		for (int i = 0; i < ITEMS; i++)
			make(i);
	}
	void make(int p_item) {
		items[p_item] = vs->canvas_item_create();
		if (p_item >= GROUPS)
			vs->canvas_item_add_rect(items[p_item], Rect2(p_item, p_item, 5, 5), Color(1, 1, 1));
		parent_of[p_item] = NONE;
		mirror_of[p_item] = Vector2();
	}
	std::vector<int> *list_of(int p_parent) {
		if (p_parent == ON_CANVAS)
			return &canvas_children;
		return p_parent >= 0 ? &group_children[p_parent] : nullptr;
	}
	void model_leave(int p_item) {
		if (std::vector<int> *l = list_of(parent_of[p_item]))
			l->erase(std::find(l->begin(), l->end(), p_item));
		parent_of[p_item] = NONE;
	}

	void apply(const Step &p_step) {
		const int i = p_step.item;
		switch (p_step.op) {
			case ENTER:
				vs->canvas_item_set_parent(items[i], p_step.parent == ON_CANVAS ? canvas : items[p_step.parent]);
				model_leave(i);
				list_of(p_step.parent)->push_back(i);
				parent_of[i] = p_step.parent;
				mirror_of[i] = Vector2(); // a new entry
				break;
			case LEAVE:
				vs->canvas_item_set_parent(items[i], RID());
				model_leave(i);
				break;
			case RAISE:
				vs->canvas_item_raise(items[i]);
				if (std::vector<int> *l = list_of(parent_of[i])) {
					l->erase(std::find(l->begin(), l->end(), i));
					l->push_back(i);
				}
				break;
			case FREE:
				vs->free(items[i]);
				model_leave(i);
				if (i < GROUPS) {
					for (int c : group_children[i])
						parent_of[c] = NONE;
					group_children[i].clear();
				}
				make(i);
				break;
			case DRAW:
				break;
		}
	}

	std::vector<Rasterizer::CanvasItem *> expected_frame() {
		std::vector<Rasterizer::CanvasItem *> out;
		for (int c : canvas_children) {
			const Vector2 m = mirror_of[c];
			const int copies = 1 + (m.x != 0) + (m.y != 0) + (m.x != 0 && m.y != 0);
			for (int k = 0; k < copies; k++) {
				if (c >= GROUPS) {
					out.push_back(rec(items[c]));
				} else {
					for (int g : group_children[c])
						out.push_back(rec(items[g]));
				}
			}
		}
		return out;
	}
	std::vector<Rasterizer::CanvasItem *> drawn_frame() {
		frame();
		std::vector<Rasterizer::CanvasItem *> out;
		for (const auto &b : rasterizer.canvas_batches)
			out.insert(out.end(), b.items.begin(), b.items.end());
		return out;
	}
	// The drawn order as item numbers, for readable failures.
	std::string names(const std::vector<Rasterizer::CanvasItem *> &p_list) {
		std::string out;
		for (Rasterizer::CanvasItem *ci : p_list)
			for (int i = 0; i < ITEMS; i++)
				if (rec(items[i]) == ci)
					out += std::to_string(i) + " ";
		return out;
	}
};

TEST_F(CanvasChildOrderTest, RaisesLeavesAndReparentingDrawAsPlainLists) {
	const Step enter_leaves[] = { { ENTER, 2 }, { ENTER, 3 }, { ENTER, 4 }, { ENTER, 5 }, { ENTER, 6 } };
	struct Case {
		const char *name;
		std::vector<Step> steps; // after the five leaves 2..6 entered the canvas
	};
	const Case cases[] = {
		{ "entering appends", { { DRAW } } },
		{ "raising each in order, as a sort after entering does", { { RAISE, 2 }, { RAISE, 3 }, { RAISE, 4 }, { RAISE, 5 }, { RAISE, 6 }, { DRAW } } },
		{ "raising in reverse reverses", { { RAISE, 6 }, { RAISE, 5 }, { RAISE, 4 }, { RAISE, 3 }, { RAISE, 2 }, { DRAW } } },
		{ "raising the last changes nothing", { { RAISE, 6 }, { RAISE, 6 }, { DRAW }, { RAISE, 6 }, { DRAW } } },
		{ "a raise between frames, then the sort", { { RAISE, 3 }, { DRAW }, { RAISE, 2 }, { RAISE, 3 }, { RAISE, 4 }, { RAISE, 5 }, { RAISE, 6 }, { DRAW } } },
		{ "three sorts in a row, no frame between",
		        { { RAISE, 2 }, { RAISE, 3 }, { RAISE, 4 }, { RAISE, 5 }, { RAISE, 6 }, { RAISE, 2 }, { RAISE, 3 }, { RAISE, 4 }, { RAISE, 5 }, { RAISE, 6 },
		                { RAISE, 4 }, { RAISE, 2 }, { RAISE, 6 }, { RAISE, 3 }, { RAISE, 5 }, { DRAW } } },
		{ "leaving the middle, then raising the first", { { LEAVE, 4 }, { RAISE, 2 }, { DRAW }, { ENTER, 4 }, { DRAW } } },
		{ "leaving first to last, then entering again",
		        { { LEAVE, 2 }, { LEAVE, 3 }, { LEAVE, 4 }, { DRAW }, { LEAVE, 5 }, { LEAVE, 6 }, { DRAW }, { ENTER, 5 }, { ENTER, 2 }, { DRAW } } },
		{ "leaving the last, then raising the one before it", { { LEAVE, 6 }, { RAISE, 5 }, { RAISE, 2 }, { DRAW } } },
		{ "leaves moved into groups and sorted there",
		        { { ENTER, 0 }, { ENTER, 1 }, { ENTER, 3, 0 }, { ENTER, 2, 0 }, { ENTER, 5, 1 }, { ENTER, 4, 0 }, { DRAW }, { RAISE, 3 }, { RAISE, 2 }, { RAISE, 0 }, { DRAW },
		                { ENTER, 2, 1 }, { RAISE, 5 }, { DRAW } } },
		{ "a freed group leaves its children without a parent",
		        { { ENTER, 0 }, { ENTER, 2, 0 }, { ENTER, 3, 0 }, { FREE, 0 }, { RAISE, 2 }, { DRAW }, { ENTER, 0 }, { ENTER, 3, 0 }, { DRAW } } },
		{ "freed leaves leave their lists", { { FREE, 3 }, { FREE, 2 }, { RAISE, 4 }, { DRAW }, { ENTER, 3 }, { DRAW } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		for (const Step &s : enter_leaves)
			apply(s);
		for (const Step &s : c.steps) {
			apply(s);
			if (s.op == DRAW) {
				EXPECT_EQ(names(drawn_frame()), names(expected_frame()));
			}
		}
		for (int i = 0; i < ITEMS; i++)
			apply({ FREE, i });
	}
}

// Random steps against the model, a frame after each; the canvas's children
// keep their mirroring through raises and closing up.
TEST_F(CanvasChildOrderTest, RandomStepsDrawAsPlainLists) {
	std::mt19937 rng(65);
	for (int step = 0; step < 3000; step++) {
		const int i = std::uniform_int_distribution<int>(0, ITEMS - 1)(rng);
		const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
		Step s{ RAISE, i };
		if (kind < 3) {
			s.op = ENTER;
			s.parent = i < GROUPS ? ON_CANVAS : std::uniform_int_distribution<int>(ON_CANVAS, GROUPS - 1)(rng);
			if (s.parent == NONE)
				s.op = LEAVE;
		} else if (kind == 3) {
			s.op = LEAVE;
		} else if (kind == 4 && step % 7 == 0) {
			s.op = FREE;
		}
		apply(s);
		if (parent_of[i] == ON_CANVAS && kind == 5) {
			mirror_of[i] = Vector2(step % 3 ? 1 + step % 40 : 0, step % 2 ? 1 + step % 30 : 0); // copies on the screen
			vs->canvas_set_item_mirroring(canvas, items[i], mirror_of[i]);
		}
		if (step % 3 == 0 || s.op != RAISE) {
			ASSERT_EQ(names(drawn_frame()), names(expected_frame())) << "step " << step;
			for (int c : canvas_children)
				ASSERT_EQ(vs->canvas_get_item_mirroring(canvas, items[c]), mirror_of[c]) << "step " << step;
		}
	}
}

// Items made and freed in a shuffled order, the index growing past several
// sizes: every live handle reaches its own record and every freed one is
// reported as unknown, never answered with the freed record.
TEST_F(CanvasTest, CanvasItemHandlesStayFoundAcrossFreesInAnyOrder) {
	std::mt19937 rng(79);
	std::vector<RID> live, freed;
	for (int round = 0; round < 6; round++) {
		for (int i = 0; i < 200; i++)
			live.push_back(vs->canvas_item_create());
		std::shuffle(live.begin(), live.end(), rng);
		for (int i = 0; i < 120; i++) {
			vs->free(live.back());
			freed.push_back(live.back());
			live.pop_back();
		}
	}
	for (size_t i = 0; i < live.size(); i++) {
		vs->canvas_item_set_transform(live[i], Matrix32(0, Vector2(i, 1)));
		ASSERT_EQ(vs->get_canvas_item(live[i])->transform.get_origin(), Vector2(i, 1)) << i;
	}
	ErrorCapture errors;
	for (RID r : freed)
		vs->canvas_item_set_transform(r, Matrix32());
	EXPECT_EQ(errors.count(), 2 * freed.size()) << "the owner's report, then the setter's";
	for (RID r : live)
		vs->free(r);
}

TEST_F(CanvasTest, CullingOpacityClipAndMaterialSource) {
	RID inside = item(canvas, Rect2(10, 10, 5, 5));
	RID outside = item(canvas, Rect2(700, 10, 5, 5)); // window is 640 wide
	RID touching = item(canvas, Rect2(640, 10, 5, 5));
	RID outside_child = item(outside, Rect2(20, 20, 5, 5));
	frame();
	ASSERT_EQ(rasterizer.canvas_batches.size(), 1u);
	EXPECT_EQ(batches()[0], (std::vector<Rasterizer::CanvasItem *>{ rec(inside), rec(outside_child) }));
	(void)touching;

	// Below 0.007 the subtree is skipped; the item itself is still drawn.
	vs->canvas_item_set_opacity(inside, 0.006);
	RID faint_child = item(inside, Rect2(10, 10, 5, 5));
	frame();
	EXPECT_FLOAT_EQ(rec(inside)->draw_opacity, 0.006);
	std::vector<Rasterizer::CanvasItem *> drawn = batches()[0];
	EXPECT_EQ(std::count(drawn.begin(), drawn.end(), rec(faint_child)), 0);
	vs->canvas_item_set_opacity(inside, 0.007);
	frame();
	drawn = batches()[0];
	EXPECT_EQ(std::count(drawn.begin(), drawn.end(), rec(faint_child)), 1);

	// Clip owners and material sources pass down the tree.
	RID mat = vs->canvas_item_material_create();
	vs->canvas_item_set_material(inside, mat);
	vs->canvas_item_set_clip(inside, true);
	vs->canvas_item_set_use_parent_material(faint_child, true);
	RID grandchild = item(faint_child);
	vs->canvas_item_set_use_parent_material(grandchild, true);
	frame();
	EXPECT_EQ(rec(grandchild)->clip_owner, rec(inside));
	EXPECT_EQ(rec(faint_child)->material_source, rec(inside));
	EXPECT_EQ(rec(grandchild)->material_source, rec(inside));
	vs->free(mat);
	EXPECT_EQ(rec(inside)->material, nullptr);
}

TEST_F(CanvasTest, MirroringDrawsEachTreeOnItsOwn) {
	RID first = item(canvas);
	RID second = item(canvas);
	vs->canvas_item_set_z(first, 1);
	vs->canvas_set_item_mirroring(canvas, first, Vector2(100, 50));
	EXPECT_EQ(vs->canvas_get_item_mirroring(canvas, first), Vector2(100, 50));
	frame();
	// Four copies of the first tree, then the second: z orders only inside
	// one tree.
	ASSERT_EQ(rasterizer.canvas_batches.size(), 5u);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(batches()[i], std::vector<Rasterizer::CanvasItem *>{ rec(first) });
	EXPECT_EQ(batches()[4], std::vector<Rasterizer::CanvasItem *>{ rec(second) });
	// Raising keeps the mirroring.
	vs->canvas_item_raise(first);
	EXPECT_EQ(vs->canvas_get_item_mirroring(canvas, first), Vector2(100, 50));
}

TEST_F(CanvasTest, LayersOrderCanvasesAndLightsCrossCanvases) {
	// Layers 1, -1 and 1 created in the order A, B, C draw B, A, C.
	RID extra[2] = { vs->canvas_create(), vs->canvas_create() };
	RID items[3] = { item(canvas), item(extra[0]), item(extra[1]) };
	vs->viewport_attach_canvas(viewport, extra[0]);
	vs->viewport_attach_canvas(viewport, extra[1]);
	vs->viewport_set_canvas_layer(viewport, canvas, 1);
	vs->viewport_set_canvas_layer(viewport, extra[0], -1);
	vs->viewport_set_canvas_layer(viewport, extra[1], 1);

	// A light of canvas A whose layers reach -1 lights canvas B too.
	RID light = vs->canvas_light_create();
	vs->canvas_light_set_texture(light, vs->texture_create());
	vs->canvas_light_set_transform(light, Matrix32(0, Vector2(20, 20)));
	vs->canvas_light_set_layer_range(light, -1, 0);
	vs->canvas_light_attach_to_canvas(light, canvas);
	frame();
	ASSERT_EQ(rasterizer.canvas_batches.size(), 3u);
	EXPECT_EQ(batches()[0][0], rec(items[1]));
	EXPECT_EQ(batches()[1][0], rec(items[0]));
	EXPECT_EQ(batches()[2][0], rec(items[2]));
	Rasterizer::CanvasLight *cl = vs->get_canvas_light(light);
	EXPECT_EQ(rasterizer.canvas_batches[0].lights, std::vector<Rasterizer::CanvasLight *>{ cl });
	EXPECT_TRUE(rasterizer.canvas_batches[1].lights.empty());
	EXPECT_EQ(cl->light_rect, Rect2(-32, -32, 64, 64));

	// A light far off the viewport is dropped.
	vs->canvas_light_set_transform(light, Matrix32(0, Vector2(2000, 20)));
	frame();
	EXPECT_TRUE(rasterizer.canvas_batches[0].lights.empty());

	// Shadowed lights update their buffer once per frame.
	vs->canvas_light_set_transform(light, Matrix32(0, Vector2(20, 20)));
	vs->canvas_light_set_shadow_enabled(light, true);
	frame();
	EXPECT_EQ(rasterizer.count("canvas_light_shadow_buffer_update"), 1);
	vs->free(light);
}

TEST_F(CanvasTest, EmbeddedViewportKeepsTheOrderOfBothViewports) {
	// Outside: canvases at layers 2, -1 and 0, made in that order. An item of
	// the layer -1 canvas shows a viewport of 20 canvases (more than the
	// ordering keeps room for at first, so the order of the outer canvases
	// moves while the inner ones are drawn), made with descending layers;
	// their items sit at the two ends of the z range and in between.
	RID top = vs->canvas_create(), back = vs->canvas_create();
	vs->viewport_attach_canvas(viewport, top);
	vs->viewport_attach_canvas(viewport, back);
	vs->viewport_set_canvas_layer(viewport, top, 2);
	vs->viewport_set_canvas_layer(viewport, back, -1);
	RID behind = item(back);
	vs->canvas_item_set_z(behind, -2);
	RID shows = item(back);
	vs->canvas_item_set_z(shows, 3);
	RID inner = vs->viewport_create();
	vs->viewport_set_rect(inner, VisualServer::ViewportRect{ 0, 0, 20, 20 });
	vs->canvas_item_attach_viewport(shows, inner);
	const int zs[3] = { VisualServer::CANVAS_ITEM_Z_MIN, VisualServer::CANVAS_ITEM_Z_MAX, 7 };
	std::vector<Rasterizer::CanvasItem *> expected;
	std::vector<RID> inner_items;
	for (int i = 0; i < 20; i++) {
		RID c = vs->canvas_create();
		vs->viewport_attach_canvas(inner, c);
		vs->viewport_set_canvas_layer(inner, c, 20 - i);
		RID it = item(c);
		vs->canvas_item_set_z(it, zs[i % 3]);
		inner_items.push_back(it);
	}
	for (int i = 19; i >= 0; i--)
		expected.push_back(rec(inner_items[i]));
	RID middle = item(canvas);
	RID front = item(top);

	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass); // the second frame starts from the buckets the first left
		frame();
		std::vector<Rasterizer::CanvasItem *> drawn;
		for (const auto &b : batches()) {
			ASSERT_EQ(b.size(), 1u);
			drawn.push_back(b[0]);
		}
		// The embedded viewport is drawn while its item's bucket is drawn.
		std::vector<Rasterizer::CanvasItem *> want = { rec(behind) };
		want.insert(want.end(), expected.begin(), expected.end());
		want.insert(want.end(), { rec(shows), rec(middle), rec(front) });
		EXPECT_EQ(drawn, want);
	}
}

TEST_F(CanvasTest, CanvasWalksThatFindNoMemoryEndTheFrame) {
	// Refused before the first frame, the z buckets; after it, the room to
	// order more canvases than before, then to y-sort more children than
	// before. Each frame ends with one report, skipping the canvases
	// (drawing nothing) or the sort (drawing every item); the next frame
	// draws them all in order.
	std::vector<RID> items = { item(canvas) };
	RID sorter = vs->canvas_item_create();
	vs->canvas_item_set_parent(sorter, canvas);
	vs->canvas_item_set_sort_children_by_y(sorter, true);
	for (int step = 0; step < 3; step++) {
		SCOPED_TRACE(step);
		if (step == 1) {
			for (int i = 0; i < 20; i++) {
				RID c = vs->canvas_create();
				vs->viewport_attach_canvas(viewport, c);
				items.push_back(item(c));
			}
		} else if (step == 2) {
			for (int i = 0; i < 100; i++) {
				items.push_back(item(sorter));
				vs->canvas_item_set_transform(items.back(), Matrix32(0, Vector2(0, 100 - i)));
			}
		}
		size_t drawn = 0;
		{
			ErrorCapture errors;
			ScopedAllocFailure refuse;
			frame();
			EXPECT_EQ(errors.count(), 1u);
			EXPECT_EQ(rasterizer.count("end_frame"), 1);
			for (const auto &b : batches())
				drawn += b.size();
		}
		EXPECT_EQ(drawn, step == 2 ? items.size() : 0u);
		frame();
		drawn = 0;
		for (const auto &b : batches())
			drawn += b.size();
		EXPECT_EQ(drawn, items.size());
		if (step == 2) {
			// Sorted again: after the canvas's first item, the child placed
			// highest.
			ASSERT_GE(batches()[0].size(), 2u);
			EXPECT_EQ(batches()[0][1], rec(items.back()));
		}
	}
}

TEST_F(CanvasTest, ParentCyclesAndEmbeddedViewportLoopsAreRefused) {
	RID a = item(canvas);
	RID b = item(a);
	RID c = item(b);
	{
		ErrorCapture errors;
		vs->canvas_item_set_parent(a, c);
		vs->canvas_item_set_parent(a, a);
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(vs->canvas_item_get_parent(a), canvas);

	// A chain as deep as the parent walk goes is kept; one level more is
	// refused as too deep, not as a cycle.
	{
		RID last = c; // level 3
		for (int level = 4; level <= VisualServerRaster::MAX_CANVAS_PARENT_DEPTH; level++)
			last = item(last);
		ErrorCapture errors;
		RID deeper = vs->canvas_item_create();
		vs->canvas_item_set_parent(deeper, last);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].detail, "A canvas item cannot be parented deeper than 2048 levels.");
		EXPECT_FALSE(vs->canvas_item_get_parent(deeper).is_valid());
		vs->canvas_item_set_parent(deeper, c);
		EXPECT_EQ(vs->canvas_item_get_parent(deeper), c);
	}

	{
		ErrorCapture errors;
		vs->canvas_item_set_parent(b, vs->camera_create());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].detail, "Invalid parent");
	}
	EXPECT_FALSE(vs->canvas_item_get_parent(b).is_valid());

	// A viewport shown inside one of its own canvas items: drawn to a
	// bounded depth, and the frame ends.
	vs->canvas_item_attach_viewport(a, viewport);
	frame();
	EXPECT_EQ(rasterizer.count("end_frame"), 1);
	EXPECT_EQ(rasterizer.count("set_render_target"), 1);
	// No cursor or bar is shown: the last pass sets no canvas state.
	EXPECT_EQ(rasterizer.count("canvas_begin"), 1 + 2 * VisualServerRaster::MAX_VIEWPORT_NESTING);
}

// The canvas state is set for a layer that draws, and for cursors and bars
// that are shown; a layer before the 3D view drawn over the canvas sets it
// even when empty, since that view draws in it.
TEST_F(CanvasTest, OnlyWhatDrawsSetsTheCanvasState) {
	RID empty = vs->canvas_item_create();
	vs->canvas_item_set_parent(empty, canvas);
	frame();
	EXPECT_EQ(rasterizer.count("canvas_begin"), 0);
	EXPECT_EQ(rasterizer.count("canvas_begin_rect"), 0);
	EXPECT_EQ(rasterizer.count("canvas_end_rect"), 0);

	RID drawn = item(canvas);
	frame();
	EXPECT_EQ(slice("canvas_begin", "canvas_render_items"), (std::vector<std::string>{ "canvas_begin", "canvas_render_items" }));
	EXPECT_EQ(rasterizer.count("canvas_begin"), 1);

	vs->cursor_set_visible(true, 0);
	frame();
	EXPECT_EQ(rasterizer.count("canvas_begin"), 2);
	EXPECT_EQ(slice("canvas_draw_rect", "canvas_end_rect"), (std::vector<std::string>{ "canvas_draw_rect", "canvas_end_rect" }));
	vs->cursor_set_visible(false, 0);

	// The same empty layer (layer 0) before a 3D view over the canvas.
	vs->free(drawn);
	RID camera = vs->camera_create();
	RID scenario = vs->scenario_create();
	RID env = vs->environment_create();
	vs->viewport_attach_camera(viewport, camera);
	vs->viewport_set_scenario(viewport, scenario);
	vs->scenario_set_environment(scenario, env);
	frame();
	EXPECT_EQ(rasterizer.count("canvas_begin"), 0);
	EXPECT_EQ(rasterizer.count("begin_scene"), 1);
	rasterizer.background = VisualServer::ENV_BG_CANVAS;
	frame();
	const std::vector<std::string> before_view = slice("begin_canvas_bg", "begin_scene");
	EXPECT_EQ(std::count(before_view.begin(), before_view.end(), "canvas_begin"), 1);
	EXPECT_EQ(rasterizer.count("canvas_begin"), 1);
	vs->free(camera);
	vs->free(scenario);
	vs->free(env);
}

// The depth limit of parenting follows every change above an item: moves of
// items with and without children, and frees. After each step an item
// without children is parented under each probe, and the verdict must be
// the one a plain walk up the chain gives.
TEST_F(CanvasTest, TheParentingDepthLimitFollowsMovesAndFreesAbove) {
	const int max = VisualServerRaster::MAX_CANVAS_PARENT_DEPTH;
	std::vector<RID> a, b; // a[i] and b[i] at level i + 1 at first
	for (int i = 0; i < max - 1; i++)
		a.push_back(item(i == 0 ? canvas : a.back()));
	for (int i = 0; i < 10; i++)
		b.push_back(item(i == 0 ? canvas : b.back()));
	RID leaf = item(a[10]);

	auto level = [&](RID p_item) {
		int n = 1;
		for (RID p = vs->canvas_item_get_parent(p_item); p.is_valid() && p != canvas; p = vs->canvas_item_get_parent(p))
			n++;
		return n;
	};
	struct Step {
		const char *what;
		std::function<void()> apply;
		int a_end_level, leaf_level; // where the step puts them
	};
	const Step steps[] = {
		{ "as built", [] {}, 2047, 12 },
		{ "the leaf moved to level 2047", [&] { vs->canvas_item_set_parent(leaf, a[a.size() - 2]); }, 2047, 2047 },
		{ "the leaf moved to level 2048", [&] { vs->canvas_item_set_parent(leaf, a.back()); }, 2047, 2048 },
		{ "b moved under the end of a", [&] { vs->canvas_item_set_parent(b[0], a.back()); }, 2047, 2048 },
		{ "a cut in the middle", [&] { vs->canvas_item_set_parent(a[1000], canvas); }, 1047, 1048 },
		{ "a joined again", [&] { vs->canvas_item_set_parent(a[1000], a[999]); }, 2047, 2048 },
		{ "an item with children freed", [&] { vs->free(a[1500]); }, 546, 547 },
		{ "the leaf moved up", [&] { vs->canvas_item_set_parent(leaf, canvas); }, 546, 1 },
	};
	const RID probes[] = { a[999], a[1499], a.back(), b[0], b.back(), leaf };
	for (const Step &step : steps) {
		step.apply();
		ASSERT_EQ(level(a.back()), step.a_end_level) << step.what;
		ASSERT_EQ(level(leaf), step.leaf_level) << step.what;
		for (RID probe : probes) {
			SCOPED_TRACE(std::string(step.what) + ", probe at level " + std::to_string(level(probe)));
			const bool fits = level(probe) < max;
			ErrorCapture errors;
			RID fresh = vs->canvas_item_create();
			vs->canvas_item_set_parent(fresh, probe);
			EXPECT_EQ(vs->canvas_item_get_parent(fresh) == probe, fits);
			EXPECT_EQ(errors.count(), fits ? 0u : 1u);
			vs->free(fresh);
		}
	}
}

TEST_F(CanvasTest, CommandChecksAndRectangles) {
	RID ci = vs->canvas_item_create();
	Vector<Point2> tri;
	tri.push_back(Point2(0, 0));
	tri.push_back(Point2(10, 0));
	tri.push_back(Point2(0, 10));
	Vector<Color> two_colors;
	two_colors.push_back(Color());
	two_colors.push_back(Color());
	{
		ErrorCapture errors;
		vs->canvas_item_add_polygon(ci, tri, two_colors, Vector<Point2>(), RID());
		vs->canvas_item_add_polygon(ci, tri, Vector<Color>(), tri, RID());
		Vector<int> bad_index;
		bad_index.push_back(0);
		bad_index.push_back(1);
		bad_index.push_back(7);
		vs->canvas_item_add_triangle_array(ci, bad_index, tri, Vector<Color>(), Vector<Point2>(), RID(), -1);
		vs->canvas_item_add_triangle_array(ci, Vector<int>(), tri, Vector<Color>(), Vector<Point2>(), RID(), 2);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{
		                              "Condition ' color_size!=0 && color_size!=1 && color_size!=pointcount ' is true.",
		                              "Condition ' uv_size!=0 && (uv_size!=pointcount || !p_texture.is_valid()) ' is true.",
		                              "Condition ' indices[i] < 0 || indices[i] >= ps ' is true.",
		                              "Condition ' count < 0 || count > (indices.empty() ? ps : indices.size()) ' is true.",
		                          }));
	}
	EXPECT_EQ(vs->get_canvas_item(ci)->commands.size(), 0);

	vs->canvas_item_add_triangle_array(ci, Vector<int>(), tri, Vector<Color>(), Vector<Point2>(), RID(), -1);
	vs->canvas_item_add_texture_rect(ci, Rect2(0, 0, -10, 20), RID(), false, Color(), true);
	VisualServerRaster::CanvasItem *rec_ci = vs->get_canvas_item(ci);
	ASSERT_EQ(rec_ci->commands.size(), 2);
	EXPECT_EQ(static_cast<Rasterizer::CanvasItem::CommandPolygon *>(rec_ci->commands[0])->count, 3);
	auto *r = static_cast<Rasterizer::CanvasItem::CommandRect *>(rec_ci->commands[1]);
	EXPECT_EQ(r->flags, Rasterizer::CanvasItem::CommandRect::RECT_FLAG_FLIP_H | Rasterizer::CanvasItem::CommandRect::RECT_FLAG_TRANSPOSE);
	EXPECT_EQ(r->rect.size, Size2(20, 10));

	// A blend-mode command merges the origin into the rectangle.
	RID bm = vs->canvas_item_create();
	vs->canvas_item_add_set_blend_mode(bm, VisualServer::MATERIAL_BLEND_MODE_ADD);
	vs->canvas_item_add_rect(bm, Rect2(10, 10, 5, 5), Color());
	EXPECT_EQ(vs->get_canvas_item(bm)->get_rect(), Rect2(0, 0, 15, 15));
	vs->free(bm);
	vs->free(ci);
}

// A control redraws its item every frame: once the item has recorded a
// frame, recording the same commands again takes no memory. A freed item is
// not found again through the lookup of the item drawn into last.
TEST_F(CanvasTest, RedrawingTheSameCommandsAllocatesNothing) {
	RID ci = vs->canvas_item_create();
	Vector<Point2> points;
	points.push_back(Point2(0, 0));
	points.push_back(Point2(8, 0));
	points.push_back(Point2(0, 8));
	Vector<int> indices;
	indices.push_back(0);
	indices.push_back(1);
	indices.push_back(2);
	const auto redraw = [&]() {
		vs->canvas_item_clear(ci);
		vs->canvas_item_add_style_box(ci, Rect2(0, 0, 200, 40), RID(), Vector2(2, 2), Vector2(2, 2), true, Color(1, 1, 1));
		vs->canvas_item_add_set_transform(ci, Matrix32(0, Vector2(4, 4)));
		for (int i = 0; i < 500; i++)
			vs->canvas_item_add_texture_rect_region(ci, Rect2(i * 8, 0, 8, 16), RID(), Rect2(i % 16 * 8, 0, 8, 16), Color(1, 1, 1), false);
		vs->canvas_item_add_line(ci, Point2(0, 20), Point2(200, 20), Color(0, 0, 0), 1);
		vs->canvas_item_add_circle(ci, Point2(5, 5), 3, Color(1, 0, 0));
		vs->canvas_item_add_triangle_array(ci, indices, points, Vector<Color>(), Vector<Point2>(), RID(), -1);
		vs->canvas_item_add_primitive(ci, points, Vector<Color>(), Vector<Point2>(), RID(), 1);
		vs->canvas_item_add_set_blend_mode(ci, VisualServer::MATERIAL_BLEND_MODE_ADD);
		vs->canvas_item_add_clip_ignore(ci, true);
	};
	redraw();
	redraw();
	TestMemoryPool::get()->begin_recording();
	redraw();
	EXPECT_EQ(TestMemoryPool::get()->end_recording(), std::vector<size_t>());
	ASSERT_EQ(rec(ci)->commands.size(), 508);
	EXPECT_EQ(static_cast<Rasterizer::CanvasItem::CommandRect *>(rec(ci)->commands[501])->rect, Rect2(499 * 8, 0, 8, 16));
	EXPECT_EQ(rec(ci)->get_rect(), Rect2(0, 0, 500 * 8, 40));

	vs->free(ci);
	ErrorCapture errors;
	vs->canvas_item_add_rect(ci, Rect2(0, 0, 1, 1), Color());
	vs->canvas_item_clear(ci);
	EXPECT_EQ(errors.count(), 4u); // the owner's report and the call's, twice
}

// A run of texture regions records what a call for each region records: the
// same commands (negative sizes as flips), the item's rectangle marked for
// remaking, a change counted a region; a missing item reports as the calls
// do, once a region.
TEST_F(CanvasTest, RegionRunsRecordWhatACallPerRegionRecords) {
	typedef Rasterizer::CanvasItem::CommandRect CR;
	const VisualServer::CanvasTextureRegion regions[] = {
		{ Rect2(0, 0, 8, 16), Rect2(8, 0, 8, 16), Color(1, 0.5, 0.25, 1) },
		{ Rect2(30, 5, -6, 9), Rect2(0, 16, 6, 9), Color(0, 1, 0, 0.5) },
		{ Rect2(-4, 40, 3, -7), Rect2(2, 2, 3, 7), Color(1, 1, 1, 1) },
		{ Rect2(50, -9, -2, -3), Rect2(1.5, 0.25, 2, 3), Color(0.1, 0.2, 0.3, 0.4) },
		{ Rect2(60, 60, 0, 0), Rect2(0, 0, 0, 0), Color() },
	};
	const int n = sizeof(regions) / sizeof(regions[0]);
	const RID texture = vs->texture_create();
	RID one_by_one = vs->canvas_item_create(), run = vs->canvas_item_create();
	for (RID ci : { one_by_one, run }) {
		vs->canvas_item_add_rect(ci, Rect2(100, 100, 1, 1), Color());
		EXPECT_EQ(rec(ci)->get_rect(), Rect2(100, 100, 1, 1)); // made
	}
	int changes = vs->get_changes();
	for (const VisualServer::CanvasTextureRegion &r : regions)
		vs->canvas_item_add_texture_rect_region(one_by_one, r.rect, texture, r.source, r.modulate, false);
	EXPECT_EQ(vs->get_changes() - changes, n);
	changes = vs->get_changes();
	vs->canvas_item_add_texture_rect_regions(run, texture, regions, n);
	EXPECT_EQ(vs->get_changes() - changes, n);
	vs->canvas_item_add_texture_rect_regions(run, texture, regions, 0);
	EXPECT_EQ(vs->get_changes() - changes, n);

	ASSERT_EQ(rec(run)->commands.size(), n + 1);
	ASSERT_EQ(rec(one_by_one)->commands.size(), n + 1);
	for (int i = 1; i <= n; i++) {
		const CR *want = static_cast<const CR *>(rec(one_by_one)->commands[i]);
		const CR *got = static_cast<const CR *>(rec(run)->commands[i]);
		ASSERT_EQ(got->type, Rasterizer::CanvasItem::Command::TYPE_RECT) << i;
		EXPECT_EQ(got->rect, want->rect) << i;
		EXPECT_EQ(got->source, want->source) << i;
		EXPECT_EQ(got->texture, want->texture) << i;
		EXPECT_EQ(got->modulate, want->modulate) << i;
		EXPECT_EQ(got->flags, want->flags) << i;
	}
	EXPECT_EQ(static_cast<const CR *>(rec(run)->commands[4])->flags, CR::RECT_FLAG_REGION | CR::RECT_FLAG_FLIP_H | CR::RECT_FLAG_FLIP_V);
	EXPECT_EQ(rec(run)->get_rect(), rec(one_by_one)->get_rect());

	vs->free(run);
	ErrorCapture errors;
	vs->canvas_item_add_texture_rect_regions(run, texture, regions, 2);
	EXPECT_EQ(errors.count(), 4u); // the owner's report and the call's, twice
	errors.clear();
	vs->canvas_item_add_texture_rect_regions(run, texture, regions, 0);
	EXPECT_EQ(errors.count(), 0u);
	vs->free(one_by_one);
	vs->free(texture);
}

TEST_F(CanvasTest, CanvasLightShadowBuffersAndOccluderPolygons) {
	RID light = vs->canvas_light_create();
	const struct {
		int size;
		int stored;
	} sizes[] = { { 100, 128 }, { 32, 32 }, { 16384, 16384 }, { 31, 16384 }, { 16385, 16384 } };
	for (const auto &c : sizes) {
		ErrorCapture errors;
		vs->canvas_light_set_shadow_buffer_size(light, c.size);
		EXPECT_EQ(vs->get_canvas_light(light)->shadow_buffer_size, c.stored) << c.size;
	}
	vs->canvas_light_set_shadow_enabled(light, true);
	vs->canvas_light_set_shadow_enabled(light, true);
	EXPECT_EQ(rasterizer.live_count(RecordingRasterizer::Kind::CANVAS_LIGHT_SHADOW), 1);
	vs->canvas_light_set_shadow_buffer_size(light, 64);
	EXPECT_EQ(rasterizer.live_count(RecordingRasterizer::Kind::CANVAS_LIGHT_SHADOW), 1);
	vs->free(light);
	EXPECT_EQ(rasterizer.live_count(RecordingRasterizer::Kind::CANVAS_LIGHT_SHADOW), 0);

	RID poly = vs->canvas_occluder_polygon_create();
	RID occ = vs->canvas_light_occluder_create();
	vs->canvas_light_occluder_set_polygon(occ, poly);
	DVector<Vector2> square;
	square.push_back(Vector2(0, 0));
	square.push_back(Vector2(4, 0));
	square.push_back(Vector2(4, 4));
	square.push_back(Vector2(0, 4));
	vs->canvas_occluder_polygon_set_shape(poly, square, true);
	EXPECT_EQ(vs->get_canvas_light_occluder(occ)->bounds, Rect2(0, 0, 4, 4));
	vs->canvas_occluder_polygon_set_cull_mode(poly, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
	EXPECT_EQ(vs->get_canvas_light_occluder(occ)->cull_mode, VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
	{
		ErrorCapture errors;
		DVector<Vector2> one;
		one.push_back(Vector2());
		vs->canvas_occluder_polygon_set_shape(poly, one, true);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_shape.size()&1 ' is true." });
	}
	vs->free(occ);
	vs->free(poly);
}

// ---------------------------------------------------------------------------
// Viewports, frame and teardown

TEST_F(RasterServerTest, RenderTargetsFollowTheirUpdateMode) {
	RID vp = vs->viewport_create();
	VisualServer::ViewportRect r;
	r.width = 32;
	r.height = 32;
	vs->viewport_set_rect(vp, r);
	vs->viewport_set_as_render_target(vp, true);
	vs->viewport_set_as_render_target(vp, true);
	EXPECT_EQ(rasterizer.live_count(RecordingRasterizer::Kind::RENDER_TARGET), 1);

	vs->viewport_set_render_target_update_mode(vp, VisualServer::RENDER_TARGET_UPDATE_ONCE);
	frame();
	EXPECT_EQ(rasterizer.count("set_render_target"), 2);
	EXPECT_EQ(vs->viewport_get_render_target_update_mode(vp), VisualServer::RENDER_TARGET_UPDATE_DISABLED);
	frame();
	EXPECT_EQ(rasterizer.count("set_render_target"), 1) << "only the switch back to the window";

	// When visible: drawn only while a capture is queued (nobody shows it).
	vs->viewport_set_render_target_update_mode(vp, VisualServer::RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	frame();
	EXPECT_EQ(rasterizer.count("set_render_target"), 1);
	vs->viewport_queue_screen_capture(vp);
	frame();
	EXPECT_EQ(rasterizer.count("capture_viewport"), 1);
	vs->viewport_get_screen_capture(vp);
	EXPECT_TRUE(vs->viewport_get_screen_capture(vp).empty());

	// Cleared once on request when clearing each frame is off.
	vs->viewport_set_render_target_update_mode(vp, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
	vs->viewport_set_render_target_clear_on_new_frame(vp, false);
	frame();
	frame();
	EXPECT_EQ(rasterizer.count("clear_viewport"), 0);
	vs->viewport_render_target_clear(vp);
	frame();
	EXPECT_EQ(rasterizer.count("clear_viewport"), 1);
	vs->free(vp);
	EXPECT_EQ(rasterizer.live_count(RecordingRasterizer::Kind::RENDER_TARGET), 0);
}

TEST_F(RasterServerTest, CursorsAndBlackBars) {
	vs->black_bars_set_margins(10, 0, 10, 0);
	vs->cursor_set_visible(true, 0);
	frame();
	// The default cursor, then the left and right bars.
	EXPECT_EQ(slice("canvas_begin_rect", "canvas_end_rect"), (std::vector<std::string>{ "canvas_begin_rect", "canvas_draw_rect", "canvas_draw_rect", "canvas_draw_rect", "canvas_end_rect" }));
	ErrorCapture errors;
	vs->cursor_set_pos(Point2(1, 1), 8);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_cursor out of size (MAX_CURSORS)." });
}

TEST_F(RasterServerTest, BakedLightBlobsAreCheckedBeforeUse) {
	RID bl = vs->baked_light_create();
	auto blob = [](uint32_t w, uint32_t h, size_t len) {
		DVector<uint8_t> data;
		data.resize(len);
		DVector<uint8_t>::Write wr = data.write();
		for (size_t i = 0; i < len; i++)
			wr[i] = 0;
		if (len >= 8) {
			for (int i = 0; i < 4; i++) {
				wr[i] = (w >> (8 * i)) & 0xFF;
				wr[4 + i] = (h >> (8 * i)) & 0xFF;
			}
		}
		return data;
	};
	const struct {
		const char *name;
		DVector<uint8_t> data;
	} refused[] = {
		{ "shorter than its header", blob(4, 4, 40) },
		{ "zero width", blob(0, 16, 64) },
		{ "length is not W x H x 4", blob(4, 4, 60) },
		{ "absurd size", blob(0xFFFFFFFF, 0xFFFFFFFF, 64) },
	};
	for (const auto &c : refused) {
		ErrorCapture errors;
		vs->baked_light_set_octree(bl, c.data);
		EXPECT_EQ(errors.count(), 1u) << c.name;
		EXPECT_FALSE(vs->get_baked_light(bl)->data.octree_texture.is_valid()) << c.name;
	}
	vs->baked_light_set_octree(bl, blob(4, 4, 64));
	EXPECT_TRUE(vs->get_baked_light(bl)->data.octree_texture.is_valid());
	EXPECT_EQ(vs->get_baked_light(bl)->data.octree_tex_pixel_size, Vector2(0.25, 0.25));
	{
		ErrorCapture errors;
		vs->baked_light_set_light(bl, blob(0, 0, 16));
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' tex_w==0 && tex_h==0 ' is true." });
	}
	vs->free(bl);
}

TEST_F(RasterServerTest, RoomAssignmentRefusesCycles) {
	Scene3D s = scene3d();
	RID room = vs->room_create();
	RID outer = instance(room, s.scenario, Vector3());
	RID inner = instance(room, s.scenario, Vector3());
	vs->instance_set_room(inner, outer);
	EXPECT_EQ(vs->instance_get_room(inner), outer);
	ErrorCapture errors;
	vs->instance_set_room(outer, inner);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].detail, "Cycle in room assignment");
	EXPECT_FALSE(vs->instance_get_room(outer).is_valid());
}

TEST_F(RasterServerTest, FinishFreesWhatIsLeft) {
	// A server of its own, so that its finish can be watched: every renderer
	// handle it made (its own and those of the records left to it) is freed,
	// and no instance is left waiting on a base. Resources the caller made
	// (a mesh) stay the caller's.
	SceneRasterizer r;
	const int before = r.live_count();
	VisualServerRaster *server = memnew(VisualServerRaster(&r));
	server->init();
	RID viewport = server->viewport_create();
	server->viewport_attach_to_screen(viewport, 0);
	RID camera = server->camera_create();
	RID scenario = server->scenario_create();
	server->viewport_attach_camera(viewport, camera);
	server->viewport_set_scenario(viewport, scenario);
	RID m = server->mesh_create();
	r.boxes[m.get_id()] = unit_box;
	RID inst = server->instance_create();
	server->instance_set_base(inst, m);
	server->instance_set_scenario(inst, scenario);
	RID kept_mesh = server->mesh_create();
	RID kept_inst = server->instance_create();
	server->instance_set_base(kept_inst, kept_mesh);
	server->instance_set_scenario(kept_inst, scenario);
	RID canvas = server->canvas_create();
	server->viewport_attach_canvas(viewport, canvas);
	server->canvas_item_set_parent(server->canvas_item_create(), canvas);
	RID light = server->canvas_light_create();
	server->canvas_light_attach_to_canvas(light, canvas);
	server->draw();
	server->free(m);
	EXPECT_GT(r.live_count(), before + 2);

	ErrorCapture errors;
	server->finish();
	EXPECT_EQ(r.live_count(), before + 1);
	EXPECT_EQ(r.live_count(RecordingRasterizer::Kind::MESH), 1);
	EXPECT_EQ(r.live_count(RecordingRasterizer::Kind::VIEWPORT_DATA), 0);
	EXPECT_EQ(errors.count(), 0u);
	memdelete(server);
}

// The fill of many instances in one call leaves what the calls one by one
// leave: every transform and colour, the change count, the renderer's call
// list and, where a call is refused, the same reports.
TEST_F(RasterServerTest, MultimeshInstancesInOneCallAreTheCallsOneByOne) {
	const struct Case {
		const char *name;
		int instances; // 0: a freed multimesh
		int first, count;
	} cases[] = {
		{ "all", 5, 0, 5 },
		{ "the middle", 6, 2, 3 },
		{ "one", 1, 0, 1 },
		{ "none", 3, 1, 0 },
		{ "past the end", 4, 2, 3 },
		{ "before the start", 4, -1, 2 },
		{ "a freed multimesh", 0, 0, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Transform> xforms;
		for (int i = 0; i < c.count; i++)
			xforms.push_back(Transform(Matrix3(Vector3(0, 1, 0), 0.25f * (i + 1)), Vector3(i, 2 * i, -i)));
		const Color color(0.5f, 1.5f, -1, 0.25f);
		struct Result {
			std::vector<Transform> transforms;
			std::vector<Color> colors;
			int changes;
			std::vector<std::string> calls, errors;
		};
		const auto run = [&](bool p_at_once) {
			RID mm = vs->multimesh_create();
			vs->multimesh_set_instance_count(mm, c.instances);
			for (int i = 0; i < c.instances; i++)
				vs->multimesh_instance_set_color(mm, i, Color(0, 0, 1, 1));
			if (!c.instances)
				vs->free(mm);
			rasterizer.calls.clear();
			const int changes = vs->get_changes();
			Result r;
			{
				ErrorCapture errors;
				if (p_at_once) {
					vs->multimesh_instances_set(mm, c.first, xforms.data(), c.count, color);
				} else {
					for (int i = 0; i < c.count; i++) {
						vs->multimesh_instance_set_transform(mm, c.first + i, xforms[i]);
						vs->multimesh_instance_set_color(mm, c.first + i, color);
					}
				}
				r.errors = errors.texts();
			}
			r.changes = vs->get_changes() - changes;
			r.calls = rasterizer.calls;
			for (int i = 0; i < c.instances; i++) {
				r.transforms.push_back(vs->multimesh_instance_get_transform(mm, i));
				r.colors.push_back(vs->multimesh_instance_get_color(mm, i));
			}
			if (c.instances)
				vs->free(mm);
			return r;
		};
		const Result one_by_one = run(false), at_once = run(true);
		EXPECT_EQ(at_once.transforms, one_by_one.transforms);
		EXPECT_EQ(at_once.colors, one_by_one.colors);
		EXPECT_EQ(at_once.changes, one_by_one.changes);
		EXPECT_EQ(at_once.calls, one_by_one.calls);
		EXPECT_EQ(at_once.errors, one_by_one.errors);
	}
}

} // namespace
