/*
 * Puts a recorder between the 3D nodes and the raster visual server, and runs a scene tree on top
 * of it for each test. An overridden server call is written to the log first and then handed to
 * the base class unchanged, so calls that the server makes in turn are logged after their cause.
 * The fixture owns the servers and the tree: servers are made before the tree and deleted after
 * it, because nodes still talk to them while they leave. Tests build nodes with add(), move time
 * on with frame() or flush(), and read the log through vs. The log grows until a test clears it.
 */
#pragma once

// A running scene tree on the real servers for the 3D node tests: the raster
// visual server with the calls that 3D nodes make recorded in order (each
// call is also carried out, so the server's state can be read back), the
// physics and sound servers, and a root viewport "root" of 320 x 240.
//
// A record is "name(id,args)" with id the RID's number; vectors print as
// "(x,y,z)" with %g, transforms as their origin only (a test that needs the
// basis reads the server back).

#include "core/message_queue.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"
#include "tests/support/scene_test_support.h"

#include <map>
#include <string>
#include <vector>

// Only the calls overridden here leave a record; others go straight to the raster server. A
// missing record therefore proves something only for a call in this class. A new override should
// keep the same two steps, record and then forward.
class RecordingVisualServer3D : public VisualServerRaster {
	// Id 7 with "0" gives "instance_set_room(7,0)"; with no arguments the comma is dropped too, as
	// in "immediate_end(7)". Tests take this text apart at the first bracket and compare it whole,
	// so changing the shape breaks them.
	void rec(const char *p_name, RID p_rid, const std::string &p_args = "") {
		if (recording)
			calls.push_back(std::string(p_name) + "(" + std::to_string(p_rid.get_id()) + (p_args.empty() ? "" : "," + p_args) + ")");
	}

public:
	std::vector<std::string> calls;
	// Turning this off stops the log only; the calls are still carried out.
	bool recording = true;

	// %g keeps six significant digits, so the float 0.1f prints as 0.1 and small rounding errors
	// vanish from the records. It also means that two values closer than that look the same. The
	// longest such text fits the buffer easily.
	static std::string num(double p_v) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%g", p_v + 0.0); // -0 prints as 0
		return buf;
	}
	static std::string v3(const Vector3 &p_v) { return "(" + num(p_v.x) + "," + num(p_v.y) + "," + num(p_v.z) + ")"; }
	// The empty RID prints as 0, which is how records show a link being dropped.
	static std::string id(RID p_rid) { return std::to_string(p_rid.get_id()); }

	// The records whose text starts with p_prefix, in order.
	std::vector<std::string> filtered(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls)
			if (c.compare(0, p_prefix.size(), p_prefix) == 0)
				out.push_back(c);
		return out;
	}
	// The prefix may stop anywhere in the text: "mesh_" counts added and removed surfaces
	// together, while "mesh_add_surface(7" would also count id 70. End it with a comma or bracket
	// to pin one call or one id.
	int count(const std::string &p_prefix) const { return (int)filtered(p_prefix).size(); }

	void instance_set_base(RID p_instance, RID p_base) override {
		rec("instance_set_base", p_instance, id(p_base));
		// The class name before the call is needed: without it the override would call itself
		// without end.
		VisualServerRaster::instance_set_base(p_instance, p_base);
	}
	void instance_set_scenario(RID p_instance, RID p_scenario) override {
		rec("instance_set_scenario", p_instance, id(p_scenario));
		VisualServerRaster::instance_set_scenario(p_instance, p_scenario);
	}
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override {
		rec("instance_set_layer_mask", p_instance, std::to_string(p_mask));
		VisualServerRaster::instance_set_layer_mask(p_instance, p_mask);
	}
	void instance_set_transform(RID p_instance, const Transform &p_transform) override {
		// Two transforms that differ only in rotation or scale give equal records.
		rec("instance_set_transform", p_instance, v3(p_transform.origin));
		VisualServerRaster::instance_set_transform(p_instance, p_transform);
	}
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override {
		rec("instance_attach_skeleton", p_instance, id(p_skeleton));
		VisualServerRaster::instance_attach_skeleton(p_instance, p_skeleton);
	}
	void instance_set_room(RID p_instance, RID p_room) override {
		rec("instance_set_room", p_instance, id(p_room));
		VisualServerRaster::instance_set_room(p_instance, p_room);
	}
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override {
		rec("instance_set_extra_visibility_margin", p_instance, num(p_margin));
		VisualServerRaster::instance_set_extra_visibility_margin(p_instance, p_margin);
	}
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) override {
		// The flag appears as its enum number, so "0,1" means that flag 0 was turned on.
		rec("instance_geometry_set_flag", p_instance, std::to_string((int)p_flag) + "," + (p_enabled ? "1" : "0"));
		VisualServerRaster::instance_geometry_set_flag(p_instance, p_flag, p_enabled);
	}
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override {
		rec("instance_geometry_set_material_override", p_instance, id(p_material));
		VisualServerRaster::instance_geometry_set_material_override(p_instance, p_material);
	}
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override {
		// Both ends are in every record, whichever of them the node changed.
		rec("instance_geometry_set_draw_range", p_instance, num(p_min) + "," + num(p_max));
		VisualServerRaster::instance_geometry_set_draw_range(p_instance, p_min, p_max);
	}
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) override {
		// The name is also the start of the sampler and texture index calls, so a search for it
		// without a bracket finds all three.
		rec("instance_geometry_set_baked_light", p_instance, id(p_baked_light_instance));
		VisualServerRaster::instance_geometry_set_baked_light(p_instance, p_baked_light_instance);
	}
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) override {
		rec("instance_geometry_set_baked_light_sampler", p_instance, id(p_sampler_instance));
		VisualServerRaster::instance_geometry_set_baked_light_sampler(p_instance, p_sampler_instance);
	}
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) override {
		rec("instance_geometry_set_baked_light_texture_index", p_instance, std::to_string(p_index));
		VisualServerRaster::instance_geometry_set_baked_light_texture_index(p_instance, p_index);
	}
	void camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) override {
		// Angle first, then near, then far; the orthogonal form has the size in the first place.
		rec("camera_set_perspective", p_camera, num(p_fov_degrees) + "," + num(p_z_near) + "," + num(p_z_far));
		VisualServerRaster::camera_set_perspective(p_camera, p_fov_degrees, p_z_near, p_z_far);
	}
	void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) override {
		rec("camera_set_orthogonal", p_camera, num(p_size) + "," + num(p_z_near) + "," + num(p_z_far));
		VisualServerRaster::camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
	}
	void camera_set_transform(RID p_camera, const Transform &p_transform) override {
		rec("camera_set_transform", p_camera, v3(p_transform.origin));
		VisualServerRaster::camera_set_transform(p_camera, p_transform);
	}
	void camera_set_environment(RID p_camera, RID p_environment) override {
		rec("camera_set_environment", p_camera, id(p_environment));
		VisualServerRaster::camera_set_environment(p_camera, p_environment);
	}
	void camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) override {
		rec("camera_set_use_vertical_aspect", p_camera, p_enabled ? "1" : "0");
		VisualServerRaster::camera_set_use_vertical_aspect(p_camera, p_enabled);
	}
	void viewport_attach_camera(RID p_viewport, RID p_camera) override {
		rec("viewport_attach_camera", p_viewport, id(p_camera));
		VisualServerRaster::viewport_attach_camera(p_viewport, p_camera);
	}
	void scenario_set_environment(RID p_scenario, RID p_environment) override {
		rec("scenario_set_environment", p_scenario, id(p_environment));
		VisualServerRaster::scenario_set_environment(p_scenario, p_environment);
	}

	// The 3D visual nodes' calls.
	static std::string v2(const Vector2 &p_v) { return "(" + num(p_v.x) + "," + num(p_v.y) + ")"; }
	// Alpha is included, so a change of opacity alone shows in the record.
	static std::string col(const Color &p_c) { return "(" + num(p_c.r) + "," + num(p_c.g) + "," + num(p_c.b) + "," + num(p_c.a) + ")"; }
	void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) override {
		// The primitive is written as its enum number, and a call without a texture ends in 0.
		rec("immediate_begin", p_immediate, std::to_string((int)p_primitive) + "," + id(p_texture));
		VisualServerRaster::immediate_begin(p_immediate, p_primitive, p_texture);
	}
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override {
		rec("immediate_vertex", p_immediate, v3(p_vertex));
		VisualServerRaster::immediate_vertex(p_immediate, p_vertex);
	}
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override {
		rec("immediate_normal", p_immediate, v3(p_normal));
		VisualServerRaster::immediate_normal(p_immediate, p_normal);
	}
	void immediate_color(RID p_immediate, const Color &p_color) override {
		rec("immediate_color", p_immediate, col(p_color));
		VisualServerRaster::immediate_color(p_immediate, p_color);
	}
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override {
		rec("immediate_uv", p_immediate, v2(p_uv));
		VisualServerRaster::immediate_uv(p_immediate, p_uv);
	}
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv) override {
		rec("immediate_uv2", p_immediate, v2(p_uv));
		VisualServerRaster::immediate_uv2(p_immediate, p_uv);
	}
	void immediate_end(RID p_immediate) override {
		// No further arguments, so the record is just the name and the id.
		rec("immediate_end", p_immediate);
		VisualServerRaster::immediate_end(p_immediate);
	}
	void immediate_clear(RID p_immediate) override {
		rec("immediate_clear", p_immediate);
		VisualServerRaster::immediate_clear(p_immediate);
	}
	void immediate_set_material(RID p_immediate, RID p_material) override {
		rec("immediate_set_material", p_immediate, id(p_material));
		VisualServerRaster::immediate_set_material(p_immediate, p_material);
	}
	void skeleton_resize(RID p_skeleton, int p_bones) override {
		rec("skeleton_resize", p_skeleton, std::to_string(p_bones));
		VisualServerRaster::skeleton_resize(p_skeleton, p_bones);
	}
	// The last transform each bone was sent, whole, under the skeleton's id.
	std::map<std::pair<uint32_t, int>, Transform> bone_transforms;
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {
		rec("skeleton_bone_set_transform", p_skeleton, std::to_string(p_bone) + "," + v3(p_transform.origin));
		// Kept by skeleton id and bone number, since the record has room for the origin only. The
		// entry is written before the server sees the call and whatever the recording switch says,
		// and clearing the log leaves it in place. A second transform for the same bone replaces
		// the first.
		bone_transforms[{ p_skeleton.get_id(), p_bone }] = p_transform;
		VisualServerRaster::skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
	}
	void light_set_param(RID p_light, LightParam p_param, float p_value) override {
		// Parameters, colour kinds, operators and shadow modes are all logged by enum number, so
		// reordering one of those enums changes the expected texts.
		rec("light_set_param", p_light, std::to_string((int)p_param) + "," + num(p_value));
		VisualServerRaster::light_set_param(p_light, p_param, p_value);
	}
	void light_set_color(RID p_light, LightColor p_kind, const Color &p_color) override {
		rec("light_set_color", p_light, std::to_string((int)p_kind) + "," + col(p_color));
		VisualServerRaster::light_set_color(p_light, p_kind, p_color);
	}
	void light_set_shadow(RID p_light, bool p_enabled) override {
		rec("light_set_shadow", p_light, p_enabled ? "1" : "0");
		VisualServerRaster::light_set_shadow(p_light, p_enabled);
	}
	void light_set_projector(RID p_light, RID p_texture) override {
		rec("light_set_projector", p_light, id(p_texture));
		VisualServerRaster::light_set_projector(p_light, p_texture);
	}
	void light_set_operator(RID p_light, LightOp p_op) override {
		rec("light_set_operator", p_light, std::to_string((int)p_op));
		VisualServerRaster::light_set_operator(p_light, p_op);
	}
	void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) override {
		rec("light_directional_set_shadow_mode", p_light, std::to_string((int)p_mode));
		VisualServerRaster::light_directional_set_shadow_mode(p_light, p_mode);
	}
	void light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) override {
		rec("light_directional_set_shadow_param", p_light, std::to_string((int)p_param) + "," + num(p_value));
		VisualServerRaster::light_directional_set_shadow_param(p_light, p_param, p_value);
	}
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override {
		rec("instance_light_set_enabled", p_instance, p_enabled ? "1" : "0");
		VisualServerRaster::instance_light_set_enabled(p_instance, p_enabled);
	}
	void instance_set_morph_target_weight(RID p_instance, int p_target, float p_weight) override {
		// The target's index comes first, then its weight.
		rec("instance_set_morph_target_weight", p_instance, std::to_string(p_target) + "," + num(p_weight));
		VisualServerRaster::instance_set_morph_target_weight(p_instance, p_target, p_weight);
	}
	// The vertices, then the normals, of the surface's arrays.
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override {
		std::string args = std::to_string((int)p_primitive);
		// Vertices and normals follow one another with no mark between them: a quad gives the
		// primitive's number, four corners and four normals. The other arrays, the morph arrays
		// and the sorting flag leave no trace in the record, but are still passed on.
		for (int a : { (int)ARRAY_VERTEX, (int)ARRAY_NORMAL }) {
			const DVector<Vector3> v = p_arrays[a];
			for (int i = 0; i < v.size(); i++)
				args += "," + v3(v[i]);
		}
		rec("mesh_add_surface", p_mesh, args);
		VisualServerRaster::mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort);
	}
	void mesh_remove_surface(RID p_mesh, int p_surface) override {
		rec("mesh_remove_surface", p_mesh, std::to_string(p_surface));
		VisualServerRaster::mesh_remove_surface(p_mesh, p_surface);
	}
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override {
		// The material's id, then 1 if the server is to own it and 0 if not.
		rec("particles_set_material", p_particles, id(p_material) + "," + (p_owned ? "1" : "0"));
		VisualServerRaster::particles_set_material(p_particles, p_material, p_owned);
	}
	void particles_set_emitting(RID p_particles, bool p_emitting) override {
		rec("particles_set_emitting", p_particles, p_emitting ? "1" : "0");
		VisualServerRaster::particles_set_emitting(p_particles, p_emitting);
	}
	void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) override {
		// Logged as the node sent it, before the server can refuse or change it.
		rec("baked_light_sampler_set_resolution", p_sampler, std::to_string(p_resolution));
		VisualServerRaster::baked_light_sampler_set_resolution(p_sampler, p_resolution);
	}

	explicit RecordingVisualServer3D(Rasterizer *p_rasterizer)
	    : VisualServerRaster(p_rasterizer) {}
};

// Base for tests that need nodes inside a live world. A derived fixture must call this SetUp
// before it uses vs or tree.
class Tree3DTest : public SceneTest {
protected:
	// Held by value and handed to the visual server as a pointer. It outlives that server, because
	// members are destroyed only after TearDown has run.
	RecordingRasterizer rasterizer;
	RecordingVisualServer3D *vs = nullptr;
	PhysicsServerSW *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	// Null before SetUp and again after end_tree, so root(), frame() and flush() may be used only
	// in between.
	SceneTree *tree = nullptr;

	// A test may put a sound server of its own in (one that records rooms).
	virtual SpatialSoundServerSW *make_sound_server() { return memnew(SpatialSoundServerSW); }
	// Or a physics server of its own (one that records the nodes' calls).
	virtual PhysicsServerSW *make_physics_server() { return memnew(PhysicsServerSW); }

	void SetUp() override {
		SceneTest::SetUp();
		// The checks let many tests run in one process without registering a type twice.
		if (!ObjectTypeDB::type_exists("World"))
			ObjectTypeDB::register_type<World>();
		if (!ObjectTypeDB::type_exists("Spatial"))
			ObjectTypeDB::register_type<Spatial>();
		// The servers come before the tree, whose nodes use them from the moment they are created.
		vs = memnew(RecordingVisualServer3D(&rasterizer));
		vs->init();
		// Called from SetUp and not from a constructor, where a derived class's override would not
		// be reached yet. The same holds for the sound server below.
		ps = make_physics_server();
		ps2 = memnew(Physics2DServerSW);
		ss = make_sound_server();
		ss2 = memnew(SpatialSound2DServerSW);
		// Has to be in place before the tree is made, as the root viewport gets its size from it.
		TestOS::get()->video_mode = OS::VideoMode(320, 240);
		tree = memnew(SceneTree);
		tree->init();
		root()->set_name("root");
	}
	void end_tree() {
		// A second call returns at once, so a test may end the tree early to watch the clean-up,
		// and TearDown still works.
		if (!tree)
			return;
		tree->finish();
		memdelete(tree);
		tree = nullptr;
		// Messages queued while the tree went down are handled here, while the servers still
		// exist, instead of being left for the next test.
		MessageQueue::get_singleton()->flush();
	}
	void TearDown() override {
		// The tree goes first, then the servers in the reverse of the order they were made, with
		// the visual server last.
		end_tree();
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		// The visual server has to finish before it is deleted, as the counterpart of its init.
		vs->finish();
		memdelete(vs);
		// The OS object is shared between tests, so the window size is put back for those that
		// follow.
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
	// One fixed step and one idle step, each ending with the world updates.
	void frame(float p_idle = 1 / 60.0f) {
		// The fixed step stays at 1/60 s whatever p_idle is, so a longer idle step does not add
		// physics steps. Messages queued by the fixed step are delivered before the idle step
		// begins.
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(p_idle);
	}
	// Only the transform notifications (one flush point).
	void flush() { tree->_flush_transform_notifications(); }
	Viewport *root() { return tree->get_root(); }
	template <class T>
	T *add(Node *p_parent, const char *p_name, const Vector3 &p_pos = Vector3()) {
		// T needs a default constructor and a translation, so it has to be a spatial node, while
		// the parent may be a plain Node. The tree owns the result from then on; a test that
		// removes the node must free it.
		T *n = memnew(T);
		n->set_name(p_name);
		// Set before add_child, so the node enters the tree at its place and does not have to move
		// afterwards.
		n->set_translation(p_pos);
		p_parent->add_child(n);
		return n;
	}
};
