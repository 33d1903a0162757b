/*
 * Implements the Rasterizer interface at three depths. Plain operations pass their own name to
 * _log and, where a result is due, return a value-initialised one; mesh and multimesh calls also
 * forward to mesh_storage, which keeps state; creation goes through _make, which issues a handle
 * and notes its kind for the is_ tests and live_count. Scene and canvas calls fill the per-frame
 * lists as well. The recording flag gates the names and those lists, but not handles, mesh
 * records, the frame counter or the last viewport and clear colour. The lists grow until
 * clear_frame is called.
 */
#pragma once

// A renderer for tests: it draws nothing, hands out real RIDs for everything
// it is asked to create (so the visual server's kind tests and `free` work
// as with the GLES2 renderer), and records the name of every call in order.
// Tests assert the calls of a frame, e.g. that a culled-in mesh reaches
// `add_mesh` between `begin_scene` and `end_scene`.

#include <string>
#include <vector>

#include "core/hash_map.h"
#include "servers/visual/rasterizer.h"
#include "tests/support/test_mesh_storage.h"

// Apart from meshes and multimeshes, no property set on a resource is kept: after
// texture_set_flags with 5, texture_get_flags still returns 0. Check such a setter by its name in
// calls, not by reading the value back.
class RecordingRasterizer : public Rasterizer {
public:
	// What a handle was created as, fixed until it is freed. A handle has exactly one kind, so an
	// instance is told apart from its base: is_light is false for a light instance.
	enum class Kind {
		TEXTURE,
		SHADER,
		MATERIAL,
		MESH,
		MULTIMESH,
		IMMEDIATE,
		PARTICLES,
		SKELETON,
		LIGHT,
		LIGHT_INSTANCE,
		PARTICLES_INSTANCE,
		VIEWPORT_DATA,
		RENDER_TARGET,
		CANVAS_LIGHT_OCCLUDER,
		CANVAS_LIGHT_SHADOW,
		ENVIRONMENT,
		SAMPLED_LIGHT,
	};

	// One geometry add call of a scene.
	struct GeometryAdd {
		std::string call; // add_mesh, add_multimesh, add_immediate or add_particles
		RID rid;
		// The caller's pointer, stored as it came. The instance data isn't copied or owned, so it
		// can be read only while the caller keeps it alive, and it shows its present state, not
		// that at the time of the call.
		const InstanceData *data;
	};

	// One canvas_render_items call, with the lists walked during the call
	// (the links are rebuilt every frame and mean nothing after it).
	struct CanvasBatch {
		int z;
		Color modulate;
		// In the order handed in, first item at index 0. The pointers aren't owned: the vector
		// stays readable after the links change, but the items must still exist to be looked at.
		std::vector<CanvasItem *> items;   // through next_in_z
		std::vector<CanvasLight *> lights; // through next_in_canvas
	};

	// Every call by operation name, in order; a test clears it between
	// frames (with clear_frame for the lists below).
	std::vector<std::string> calls;
	// Runs in step with calls when both are emptied together. For begin_scene, add_mesh,
	// add_light, add_particles, end_scene this list has two entries, the mesh at 0 and the
	// particles instance at 1. An entry doesn't say whether it came from a shadow pass or the main
	// scene; the place of its name in calls does.
	std::vector<GeometryAdd> geometry;
	std::vector<RID> lights_added;
	std::vector<CanvasBatch> canvas_batches;
	// Empties the four lists and nothing else. The frame counter, the last viewport and clear
	// colour, draw_next_frame, live handles and mesh records carry over, so a test that counts
	// frames or handles across clears needs a starting value to compare with.
	void clear_frame();
	Color last_clear_color;
	VisualServer::ViewportRect last_viewport;
	int frames = 0;               // end_frame calls
	// Nothing in this class resets it, so once a test sets it the answer stays true until the test
	// sets it back.
	bool draw_next_frame = false; // answered by needs_to_draw_next_frame
	// While it is false, count() sees nothing new, yet handles are still made and freed, mesh
	// records still change, and embedded viewport requests are still drawn and deleted. Turning it
	// off doesn't clear what was recorded before.
	bool recording = true;        // false keeps no lists (for long-running loops)

	// Live handles this renderer created, by kind.
	int live_count(Kind p_kind) const;
	// Includes the textures made behind render targets, which no texture_create entry in calls
	// accounts for: one render_target_create followed by render_target_get_texture gives 2.
	int live_count() const { return live.size(); }
	// The calls named p_name so far.
	int count(const std::string &p_name) const;

	void set_viewport(const VisualServer::ViewportRect &p_rect) override;
	void clear_viewport(const Color &p_color) override;
	void end_frame() override;
	// Takes a handle of any kind made here and logs the same name for all of them, so
	// count("free") doesn't tell kinds apart. Each live handle freed is also reported to
	// mesh_storage, not just meshes. After a render target is freed, the texture handle it gave
	// out is dead too.
	void free(RID p_rid) override;
	// Answers 0 for every kind of info and isn't logged, so polling it leaves no trace in calls.
	int get_render_info(VisualServer::RenderInfo p_info) override;
	bool needs_to_draw_next_frame() override;
	// True for FEATURE_RESERVED_0 alone, and not logged. Code that depends on another feature is
	// told that it is absent.
	bool has_feature(VisualServer::Features p_feature) override;
	// Both pointers head linked lists and may be null, which records an empty batch. The call also
	// changes the items: each pending viewport_draw is taken off, passed to draw_viewport_func if
	// one is set, and deleted. Rendering the same items again doesn't repeat the embedded draw
	// unless a new request has been attached.
	void canvas_render_items(CanvasItem *p_item_list, int p_z, const Color &p_modulate, CanvasLight *p_lights) override;

	// The handle is live at once but never gains a size: texture_allocate only logs, so
	// texture_get_width and texture_get_height return 0 even after an allocation of 64 by 32.
	RID texture_create() override { return _make(Kind::TEXTURE, "texture_create"); }
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, unsigned int p_flags) override { _log("texture_allocate"); }
	void texture_set_data(RID p_texture, const Image &p_image, VisualServer::CubeMapSide p_side) override { _log("texture_set_data"); }
	Image texture_get_data(RID p_texture, VisualServer::CubeMapSide p_side) override {
		_log("texture_get_data");
		return {};
	}
	void texture_set_flags(RID p_texture, unsigned int p_flags) override { _log("texture_set_flags"); }
	unsigned int texture_get_flags(RID p_texture) override {
		_log("texture_get_flags");
		return {};
	}
	Image::Format texture_get_format(RID p_texture) override {
		_log("texture_get_format");
		// Value-initialises the enum, which gives the value 0. The same holds for each getter
		// below that returns an enum this way, whatever its setter was given.
		return {};
	}
	int texture_get_width(RID p_texture) override {
		_log("texture_get_width");
		return {};
	}
	int texture_get_height(RID p_texture) override {
		_log("texture_get_height");
		return {};
	}
	bool texture_has_alpha(RID p_texture) override {
		_log("texture_has_alpha");
		return {};
	}
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override { _log("texture_set_size_override"); }
	// The hook is neither stored nor called. Since reload_vram only logs, no object is notified
	// through it.
	void texture_set_reload_hook(RID p_texture, unsigned int p_object_id, const StringName &p_method) override { _log("texture_set_reload_hook"); }
	// The mode is dropped here; shader_get_mode later reports the zero value whatever was asked
	// for.
	RID shader_create(VisualServer::ShaderMode p_mode) override { return _make(Kind::SHADER, "shader_create"); }
	void shader_set_mode(RID p_shader, VisualServer::ShaderMode p_mode) override { _log("shader_set_mode"); }
	VisualServer::ShaderMode shader_get_mode(RID p_shader) override {
		_log("shader_get_mode");
		return {};
	}
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override { _log("shader_set_code"); }
	String shader_get_fragment_code(RID p_shader) override {
		_log("shader_get_fragment_code");
		return {};
	}
	String shader_get_vertex_code(RID p_shader) override {
		_log("shader_get_vertex_code");
		return {};
	}
	String shader_get_light_code(RID p_shader) override {
		_log("shader_get_light_code");
		return {};
	}
	// Leaves p_out_list as it was, so the caller finds no parameters beyond those already in its
	// list.
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override { _log("shader_get_param_list"); }
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override { _log("shader_set_default_texture_param"); }
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) override {
		_log("shader_get_default_texture_param");
		return {};
	}
	Variant shader_get_default_param(RID p_shader, const StringName &p_name) override {
		_log("shader_get_default_param");
		return {};
	}
	RID material_create() override { return _make(Kind::MATERIAL, "material_create"); }
	void material_set_shader(RID p_material, RID p_shader) override { _log("material_set_shader"); }
	RID material_get_shader(RID p_material) override {
		_log("material_get_shader");
		return {};
	}
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override { _log("material_set_param"); }
	Variant material_get_param(RID p_material, const StringName &p_name) override {
		_log("material_get_param");
		return {};
	}
	void material_set_flag(RID p_material, VisualServer::MaterialFlag p_flag, bool p_enabled) override { _log("material_set_flag"); }
	bool material_get_flag(RID p_material, VisualServer::MaterialFlag p_flag) override {
		_log("material_get_flag");
		return {};
	}
	void material_set_depth_draw_mode(RID p_material, VisualServer::MaterialDepthDrawMode p_mode) override { _log("material_set_depth_draw_mode"); }
	VisualServer::MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) override {
		_log("material_get_depth_draw_mode");
		return {};
	}
	void material_set_blend_mode(RID p_material, VisualServer::MaterialBlendMode p_mode) override { _log("material_set_blend_mode"); }
	VisualServer::MaterialBlendMode material_get_blend_mode(RID p_material) override {
		_log("material_get_blend_mode");
		return {};
	}
	void material_set_line_width(RID p_material, float p_width) override { _log("material_set_line_width"); }
	float material_get_line_width(RID p_material) override {
		_log("material_get_line_width");
		return {};
	}
	// Gives the same kind as material_create, so is_material and live_count treat both alike; only
	// the logged name tells which call made the handle.
	RID fixed_material_create() override { return _make(Kind::MATERIAL, "fixed_material_create"); }
	void fixed_material_set_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag, bool p_enabled) override { _log("fixed_material_set_flag"); }
	bool fixed_material_get_flag(RID p_material, VisualServer::FixedMaterialFlags p_flag) override {
		_log("fixed_material_get_flag");
		return {};
	}
	void fixed_material_set_parameter(RID p_material, VisualServer::FixedMaterialParam p_param, const Variant &p_value) override { _log("fixed_material_set_parameter"); }
	Variant fixed_material_get_parameter(RID p_material, VisualServer::FixedMaterialParam p_param) override {
		_log("fixed_material_get_parameter");
		return {};
	}
	void fixed_material_set_texture(RID p_material, VisualServer::FixedMaterialParam p_param, RID p_texture) override { _log("fixed_material_set_texture"); }
	RID fixed_material_get_texture(RID p_material, VisualServer::FixedMaterialParam p_param) override {
		_log("fixed_material_get_texture");
		return {};
	}
	void fixed_material_set_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_param, VisualServer::FixedMaterialTexCoordMode p_mode) override { _log("fixed_material_set_texcoord_mode"); }
	VisualServer::FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, VisualServer::FixedMaterialParam p_param) override {
		_log("fixed_material_get_texcoord_mode");
		return {};
	}
	void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) override { _log("fixed_material_set_uv_transform"); }
	Transform fixed_material_get_uv_transform(RID p_material) override {
		_log("fixed_material_get_uv_transform");
		return {};
	}
	void fixed_material_set_light_shader(RID p_material, VisualServer::FixedMaterialLightShader p_shader) override { _log("fixed_material_set_light_shader"); }
	VisualServer::FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) override {
		_log("fixed_material_get_light_shader");
		return {};
	}
	void fixed_material_set_point_size(RID p_material, float p_size) override { _log("fixed_material_set_point_size"); }
	float fixed_material_get_point_size(RID p_material) override {
		_log("fixed_material_get_point_size");
		return {};
	}
	// Meshes and multimeshes keep real records (see test_mesh_storage.h).
	TestMeshStorage mesh_storage;
	RID mesh_create() override {
		RID rid = _make(Kind::MESH, "mesh_create");
		// Introduces the new handle to the storage under the same RID that the forwarded mesh_
		// calls pass later, so this has to come before the handle is returned to a caller.
		mesh_storage.mesh_made(rid);
		return rid;
	}
	// Logged, then stored whether or not recording is on, since queries such as
	// mesh_get_surface_count are answered from the store. The same two steps, log and forward,
	// make up the other plain forwarding calls for meshes and multimeshes.
	void mesh_add_surface(RID p_mesh, VisualServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override {
		_log("mesh_add_surface");
		mesh_storage.mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort);
	}
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) override {
		_log("mesh_get_surface_arrays");
		return mesh_storage.mesh_get_surface_arrays(p_mesh, p_surface);
	}
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) override {
		_log("mesh_get_surface_morph_arrays");
		return mesh_storage.mesh_get_surface_morph_arrays(p_mesh, p_surface);
	}
	// Only logged: nothing reaches mesh_storage, so mesh_get_surface_count doesn't change. A test
	// that needs a surface to exist has to use mesh_add_surface.
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) override { _log("mesh_add_custom_surface"); }
	void mesh_set_morph_target_count(RID p_mesh, int p_count) override {
		_log("mesh_set_morph_target_count");
		mesh_storage.mesh_set_morph_target_count(p_mesh, p_count);
	}
	int mesh_get_morph_target_count(RID p_mesh) override {
		_log("mesh_get_morph_target_count");
		return mesh_storage.mesh_get_morph_target_count(p_mesh);
	}
	void mesh_set_morph_target_mode(RID p_mesh, VisualServer::MorphTargetMode p_mode) override {
		_log("mesh_set_morph_target_mode");
		mesh_storage.mesh_set_morph_target_mode(p_mesh, p_mode);
	}
	VisualServer::MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) override {
		_log("mesh_get_morph_target_mode");
		return mesh_storage.mesh_get_morph_target_mode(p_mesh);
	}
	// Drops p_owned: the storage is told which material the surface uses, but not who is to free
	// it, and the flag can't be read from the log.
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override {
		_log("mesh_surface_set_material");
		mesh_storage.mesh_surface_set_material(p_mesh, p_surface, p_material);
	}
	RID mesh_surface_get_material(RID p_mesh, int p_surface) override {
		_log("mesh_surface_get_material");
		return mesh_storage.mesh_surface_get_material(p_mesh, p_surface);
	}
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) override {
		_log("mesh_surface_get_array_len");
		return mesh_storage.mesh_surface_get_array_len(p_mesh, p_surface);
	}
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) override {
		_log("mesh_surface_get_array_index_len");
		return mesh_storage.mesh_surface_get_array_index_len(p_mesh, p_surface);
	}
	unsigned int mesh_surface_get_format(RID p_mesh, int p_surface) override {
		_log("mesh_surface_get_format");
		return mesh_storage.mesh_surface_get_format(p_mesh, p_surface);
	}
	VisualServer::PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) override {
		_log("mesh_surface_get_primitive_type");
		return mesh_storage.mesh_surface_get_primitive_type(p_mesh, p_surface);
	}
	void mesh_remove_surface(RID p_mesh, int p_surface) override {
		_log("mesh_remove_surface");
		mesh_storage.mesh_remove_surface(p_mesh, p_surface);
	}
	int mesh_get_surface_count(RID p_mesh) override {
		_log("mesh_get_surface_count");
		return mesh_storage.mesh_get_surface_count(p_mesh);
	}
	// p_skeleton is ignored, so a skinned mesh gives the same box in any pose. Bone transforms
	// aren't kept either, as skeleton_bone_set_transform only logs.
	AABB mesh_get_aabb(RID p_mesh, RID p_skeleton) override {
		_log("mesh_get_aabb");
		return mesh_storage.mesh_get_aabb(p_mesh);
	}
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override {
		_log("mesh_set_custom_aabb");
		mesh_storage.mesh_set_custom_aabb(p_mesh, p_aabb);
	}
	AABB mesh_get_custom_aabb(RID p_mesh) override {
		_log("mesh_get_custom_aabb");
		return mesh_storage.mesh_get_custom_aabb(p_mesh);
	}
	RID multimesh_create() override {
		RID rid = _make(Kind::MULTIMESH, "multimesh_create");
		mesh_storage.multimesh_made(rid);
		return rid;
	}
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override {
		_log("multimesh_set_instance_count");
		mesh_storage.multimesh_set_instance_count(p_multimesh, p_count);
	}
	int multimesh_get_instance_count(RID p_multimesh) override {
		_log("multimesh_get_instance_count");
		return mesh_storage.multimesh_get_instance_count(p_multimesh);
	}
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override {
		_log("multimesh_set_mesh");
		mesh_storage.multimesh_set_mesh(p_multimesh, p_mesh);
	}
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override {
		_log("multimesh_set_aabb");
		mesh_storage.multimesh_set_aabb(p_multimesh, p_aabb);
	}
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override {
		_log("multimesh_instance_set_transform");
		mesh_storage.multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
	}
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override {
		_log("multimesh_instance_set_color");
		mesh_storage.multimesh_instance_set_color(p_multimesh, p_index, p_color);
	}
	// Logged as the calls one by one it stands for.
	void multimesh_instances_set(RID p_multimesh, int p_first, const Transform *p_transforms, int p_count, const Color &p_color) override {
		// Having recording in the condition skips the whole loop when nothing would be logged.
		// With p_count 3 it adds six names, transform then colour for each instance, and never the
		// name of this method, so count("multimesh_instance_set_transform") gives 3 whether the
		// caller set the instances singly or in one batch. A p_count of 0 logs nothing.
		for (int i = 0; recording && i < p_count; i++) {
			_log("multimesh_instance_set_transform");
			_log("multimesh_instance_set_color");
		}
		mesh_storage.multimesh_instances_set(p_multimesh, p_first, p_transforms, p_count, p_color);
	}
	RID multimesh_get_mesh(RID p_multimesh) override {
		_log("multimesh_get_mesh");
		return mesh_storage.multimesh_get_mesh(p_multimesh);
	}
	AABB multimesh_get_aabb(RID p_multimesh) override {
		_log("multimesh_get_aabb");
		return mesh_storage.multimesh_get_aabb(p_multimesh);
	}
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) override {
		_log("multimesh_instance_get_transform");
		return mesh_storage.multimesh_instance_get_transform(p_multimesh, p_index);
	}
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) override {
		_log("multimesh_instance_get_color");
		return mesh_storage.multimesh_instance_get_color(p_multimesh, p_index);
	}
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override {
		_log("multimesh_set_visible_instances");
		mesh_storage.multimesh_set_visible_instances(p_multimesh, p_visible);
	}
	int multimesh_get_visible_instances(RID p_multimesh) override {
		_log("multimesh_get_visible_instances");
		return mesh_storage.multimesh_get_visible_instances(p_multimesh);
	}
	// An immediate has a kind but no geometry. Its begin, attribute and end calls are logged one
	// by one, so their order can be checked, while the positions, colours and texture passed are
	// dropped.
	RID immediate_create() override { return _make(Kind::IMMEDIATE, "immediate_create"); }
	void immediate_begin(RID p_immediate, VisualServer::PrimitiveType p_primitive, RID p_texture) override { _log("immediate_begin"); }
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override { _log("immediate_vertex"); }
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override { _log("immediate_normal"); }
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override { _log("immediate_tangent"); }
	void immediate_color(RID p_immediate, const Color &p_color) override { _log("immediate_color"); }
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override { _log("immediate_uv"); }
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override { _log("immediate_uv2"); }
	void immediate_end(RID p_immediate) override { _log("immediate_end"); }
	void immediate_clear(RID p_immediate) override { _log("immediate_clear"); }
	// A default AABB whatever vertices were sent, so culling by this box won't follow the
	// geometry. A test that needs a box it can control can use a mesh, which has
	// mesh_set_custom_aabb.
	AABB immediate_get_aabb(RID p_immediate) override {
		_log("immediate_get_aabb");
		return {};
	}
	void immediate_set_material(RID p_immediate, RID p_material) override { _log("immediate_set_material"); }
	RID immediate_get_material(RID p_immediate) override {
		_log("immediate_get_material");
		return {};
	}
	// No particles are simulated. The amount, emission, colour phase and attractor calls leave
	// just their names, and the getters answer 0, false or a default value: after
	// particles_set_amount with 100, particles_get_amount returns 0.
	RID particles_create() override { return _make(Kind::PARTICLES, "particles_create"); }
	void particles_set_amount(RID p_particles, int p_amount) override { _log("particles_set_amount"); }
	int particles_get_amount(RID p_particles) override {
		_log("particles_get_amount");
		return {};
	}
	void particles_set_emitting(RID p_particles, bool p_emitting) override { _log("particles_set_emitting"); }
	bool particles_is_emitting(RID p_particles) override {
		_log("particles_is_emitting");
		return {};
	}
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) override { _log("particles_set_visibility_aabb"); }
	AABB particles_get_visibility_aabb(RID p_particles) override {
		_log("particles_get_visibility_aabb");
		return {};
	}
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override { _log("particles_set_emission_half_extents"); }
	Vector3 particles_get_emission_half_extents(RID p_particles) override {
		_log("particles_get_emission_half_extents");
		return {};
	}
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) override { _log("particles_set_emission_base_velocity"); }
	Vector3 particles_get_emission_base_velocity(RID p_particles) override {
		_log("particles_get_emission_base_velocity");
		return {};
	}
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override { _log("particles_set_emission_points"); }
	DVector<Vector3> particles_get_emission_points(RID p_particles) override {
		_log("particles_get_emission_points");
		return {};
	}
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override { _log("particles_set_gravity_normal"); }
	Vector3 particles_get_gravity_normal(RID p_particles) override {
		_log("particles_get_gravity_normal");
		return {};
	}
	void particles_set_variable(RID p_particles, VisualServer::ParticleVariable p_variable, float p_value) override { _log("particles_set_variable"); }
	float particles_get_variable(RID p_particles, VisualServer::ParticleVariable p_variable) override {
		_log("particles_get_variable");
		return {};
	}
	void particles_set_randomness(RID p_particles, VisualServer::ParticleVariable p_variable, float p_randomness) override { _log("particles_set_randomness"); }
	float particles_get_randomness(RID p_particles, VisualServer::ParticleVariable p_variable) override {
		_log("particles_get_randomness");
		return {};
	}
	// Indices are taken unchecked here and in the attractor calls: phase 9 is logged like phase 0,
	// because no count is kept to compare it with.
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override { _log("particles_set_color_phase_pos"); }
	float particles_get_color_phase_pos(RID p_particles, int p_phase) override {
		_log("particles_get_color_phase_pos");
		return {};
	}
	void particles_set_color_phases(RID p_particles, int p_phases) override { _log("particles_set_color_phases"); }
	int particles_get_color_phases(RID p_particles) override {
		_log("particles_get_color_phases");
		return {};
	}
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override { _log("particles_set_color_phase_color"); }
	Color particles_get_color_phase_color(RID p_particles, int p_phase) override {
		_log("particles_get_color_phase_color");
		return {};
	}
	void particles_set_attractors(RID p_particles, int p_attractors) override { _log("particles_set_attractors"); }
	int particles_get_attractors(RID p_particles) override {
		_log("particles_get_attractors");
		return {};
	}
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override { _log("particles_set_attractor_pos"); }
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) override {
		_log("particles_get_attractor_pos");
		return {};
	}
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) override { _log("particles_set_attractor_strength"); }
	float particles_get_attractor_strength(RID p_particles, int p_attractor) override {
		_log("particles_get_attractor_strength");
		return {};
	}
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override { _log("particles_set_material"); }
	RID particles_get_material(RID p_particles) override {
		_log("particles_get_material");
		return {};
	}
	AABB particles_get_aabb(RID p_particles) override {
		_log("particles_get_aabb");
		return {};
	}
	void particles_set_height_from_velocity(RID p_particles, bool p_enabled) override { _log("particles_set_height_from_velocity"); }
	bool particles_has_height_from_velocity(RID p_particles) override {
		_log("particles_has_height_from_velocity");
		return {};
	}
	void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) override { _log("particles_set_use_local_coordinates"); }
	bool particles_is_using_local_coordinates(RID p_particles) override {
		_log("particles_is_using_local_coordinates");
		return {};
	}
	RID skeleton_create() override { return _make(Kind::SKELETON, "skeleton_create"); }
	void skeleton_resize(RID p_skeleton, int p_bones) override { _log("skeleton_resize"); }
	// Returns 0 even after skeleton_resize, so a caller that loops up to the bone count does
	// nothing.
	int skeleton_get_bone_count(RID p_skeleton) override {
		_log("skeleton_get_bone_count");
		return {};
	}
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override { _log("skeleton_bone_set_transform"); }
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override {
		_log("skeleton_bone_get_transform");
		return {};
	}
	// p_type isn't kept, so light_get_type reports the zero value for every light, whichever type
	// it was made with.
	RID light_create(VisualServer::LightType p_type) override { return _make(Kind::LIGHT, "light_create"); }
	VisualServer::LightType light_get_type(RID p_light) override {
		_log("light_get_type");
		return {};
	}
	void light_set_color(RID p_light, VisualServer::LightColor p_kind, const Color &p_color) override { _log("light_set_color"); }
	Color light_get_color(RID p_light, VisualServer::LightColor p_kind) override {
		_log("light_get_color");
		return {};
	}
	void light_set_shadow(RID p_light, bool p_enabled) override { _log("light_set_shadow"); }
	// False even after light_set_shadow with true, so shadow work that a caller bases on this
	// answer won't start.
	bool light_has_shadow(RID p_light) override {
		_log("light_has_shadow");
		return {};
	}
	void light_set_volumetric(RID p_light, bool p_enabled) override { _log("light_set_volumetric"); }
	bool light_is_volumetric(RID p_light) override {
		_log("light_is_volumetric");
		return {};
	}
	void light_set_projector(RID p_light, RID p_texture) override { _log("light_set_projector"); }
	RID light_get_projector(RID p_light) override {
		_log("light_get_projector");
		return {};
	}
	void light_set_var(RID p_light, VisualServer::LightParam p_param, float p_value) override { _log("light_set_var"); }
	float light_get_var(RID p_light, VisualServer::LightParam p_param) override {
		_log("light_get_var");
		return {};
	}
	void light_set_operator(RID p_light, VisualServer::LightOp p_op) override { _log("light_set_operator"); }
	VisualServer::LightOp light_get_operator(RID p_light) override {
		_log("light_get_operator");
		return {};
	}
	void light_omni_set_shadow_mode(RID p_light, VisualServer::LightOmniShadowMode p_mode) override { _log("light_omni_set_shadow_mode"); }
	VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override {
		_log("light_omni_get_shadow_mode");
		return {};
	}
	void light_directional_set_shadow_mode(RID p_light, VisualServer::LightDirectionalShadowMode p_mode) override { _log("light_directional_set_shadow_mode"); }
	VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override {
		_log("light_directional_get_shadow_mode");
		return {};
	}
	void light_directional_set_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param, float p_value) override { _log("light_directional_set_shadow_param"); }
	float light_directional_get_shadow_param(RID p_light, VisualServer::LightDirectionalShadowParam p_param) override {
		_log("light_directional_get_shadow_param");
		return {};
	}
	AABB light_get_aabb(RID p_light) override {
		_log("light_get_aabb");
		return {};
	}
	// p_light isn't remembered: an instance has its own handle and lifetime, and freeing the light
	// leaves the instance live. Whoever made both has to free both, or live_count() stays above
	// zero.
	RID light_instance_create(RID p_light) override { return _make(Kind::LIGHT_INSTANCE, "light_instance_create"); }
	void light_instance_set_transform(RID p_light_instance, const Transform &p_transform) override { _log("light_instance_set_transform"); }
	ShadowType light_instance_get_shadow_type(RID p_light_instance, bool p_far) override {
		_log("light_instance_get_shadow_type");
		return {};
	}
	int light_instance_get_shadow_passes(RID p_light_instance) override {
		_log("light_instance_get_shadow_passes");
		return {};
	}
	void light_instance_set_shadow_transform(RID p_light_instance, int p_index, const CameraMatrix &p_projection, const Transform &p_transform, float p_split_near, float p_split_far) override { _log("light_instance_set_shadow_transform"); }
	int light_instance_get_shadow_size(RID p_light_instance, int p_index) override {
		_log("light_instance_get_shadow_size");
		return {};
	}
	bool light_instance_get_pssm_shadow_overlap(RID p_light_instance) override {
		_log("light_instance_get_pssm_shadow_overlap");
		return {};
	}
	void shadow_clear_near() override { _log("shadow_clear_near"); }
	// Always false, as is shadow_allocate_far, so no light is ever granted a shadow. A caller that
	// goes by the answer won't begin a shadow map; a test of shadow passes needs a subclass that
	// overrides these and light_instance_get_shadow_passes, which answers 0.
	bool shadow_allocate_near(RID p_light_instance) override {
		_log("shadow_allocate_near");
		return {};
	}
	bool shadow_allocate_far(RID p_light_instance) override {
		_log("shadow_allocate_far");
		return {};
	}
	// Nothing ties the instance to p_particles. add_particles takes this handle, not that of the
	// particles, and that is the one found in geometry.
	RID particles_instance_create(RID p_particles) override { return _make(Kind::PARTICLES_INSTANCE, "particles_instance_create"); }
	void particles_instance_set_transform(RID p_particles_instance, const Transform &p_transform) override { _log("particles_instance_set_transform"); }
	RID viewport_data_create() override { return _make(Kind::VIEWPORT_DATA, "viewport_data_create"); }
	RID render_target_create() override { return _make(Kind::RENDER_TARGET, "render_target_create"); }
	// The size is dropped, and the target's texture still reports a width and height of 0.
	void render_target_set_size(RID p_render_target, int p_width, int p_height) override { _log("render_target_set_size"); }
	// One texture per render target, made when first asked for and freed with
	// the target, as a real rasterizer does.
	RID render_target_get_texture(RID p_render_target) override;
	// Always false, even if set_render_target was called with this target in the frame. The
	// spelling has to match the base class, because override turns a mismatch into a compile
	// error.
	bool render_target_renedered_in_frame(RID p_render_target) override {
		_log("render_target_renedered_in_frame");
		return {};
	}
	// Doesn't clear the lists or touch frames: the log runs on across frames until clear_frame,
	// and a frame is counted only when end_frame is reached.
	void begin_frame() override { _log("begin_frame"); }
	void set_render_target(RID p_render_target, bool p_transparent_bg, bool p_vflip) override { _log("set_render_target"); }
	// Leaves p_image untouched, so the caller keeps whatever image it passed in.
	void capture_viewport(Image *p_image) override { _log("capture_viewport"); }
	// geometry and lights_added aren't emptied here, so two scenes in one frame share them. The
	// begin_scene and end_scene names in calls show which entries belong to which scene.
	void begin_scene(RID p_viewport_data, RID p_environment, VisualServer::ScenarioDebugMode p_debug) override { _log("begin_scene"); }
	// The light instance and pass number are dropped, so passes can be told apart only by their
	// order in calls.
	void begin_shadow_map(RID p_light_instance, int p_pass) override { _log("begin_shadow_map"); }
	void set_camera(const Transform &p_camera_transform, const CameraMatrix &p_projection, bool p_orthogonal) override { _log("set_camera"); }
	void add_light(RID p_light_instance) override {
		_log("add_light");
		if (recording)
			lights_added.push_back(p_light_instance);
	}
	void add_mesh(RID p_mesh, const InstanceData *p_instance_data) override { _add_geometry("add_mesh", p_mesh, p_instance_data); }
	void add_multimesh(RID p_multimesh, const InstanceData *p_instance_data) override { _add_geometry("add_multimesh", p_multimesh, p_instance_data); }
	void add_immediate(RID p_immediate, const InstanceData *p_instance_data) override { _add_geometry("add_immediate", p_immediate, p_instance_data); }
	void add_particles(RID p_particles_instance, const InstanceData *p_instance_data) override { _add_geometry("add_particles", p_particles_instance, p_instance_data); }
	void end_scene() override { _log("end_scene"); }
	void end_shadow_map() override { _log("end_shadow_map"); }
	void flush_frame() override { _log("flush_frame"); }
	void begin_canvas_bg() override { _log("begin_canvas_bg"); }
	void canvas_begin() override { _log("canvas_begin"); }
	void canvas_disable_blending() override { _log("canvas_disable_blending"); }
	void canvas_set_opacity(float p_opacity) override { _log("canvas_set_opacity"); }
	void canvas_set_blend_mode(VisualServer::MaterialBlendMode p_mode) override { _log("canvas_set_blend_mode"); }
	void canvas_begin_rect(const Matrix32 &p_transform) override { _log("canvas_begin_rect"); }
	void canvas_set_clip(bool p_enabled, const Rect2 &p_rect) override { _log("canvas_set_clip"); }
	void canvas_end_rect() override { _log("canvas_end_rect"); }
	// The canvas drawing calls keep names alone. What an item would draw has to be read from the
	// items in canvas_batches, since canvas_render_items here doesn't turn items into these calls.
	void canvas_draw_line(const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override { _log("canvas_draw_line"); }
	void canvas_draw_rect(const Rect2 &p_rect, int p_flags, const Rect2 &p_source, RID p_texture, const Color &p_modulate) override { _log("canvas_draw_rect"); }
	void canvas_draw_style_box(const Rect2 &p_rect, RID p_texture, const float *p_margins, bool p_draw_center, const Color &p_modulate) override { _log("canvas_draw_style_box"); }
	void canvas_draw_primitive(const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override { _log("canvas_draw_primitive"); }
	void canvas_draw_polygon(int p_count, const int *p_indices, const Vector2 *p_points, const Vector2 *p_uvs, const Color *p_colors, RID p_texture, bool p_singlecolor) override { _log("canvas_draw_polygon"); }
	void canvas_set_transform(const Matrix32 &p_transform) override { _log("canvas_set_transform"); }
	void canvas_debug_viewport_shadows(CanvasLight *p_lights_cull) override { _log("canvas_debug_viewport_shadows"); }
	RID canvas_light_occluder_create() override { return _make(Kind::CANVAS_LIGHT_OCCLUDER, "canvas_light_occluder_create"); }
	void canvas_light_occluder_set_polylines(RID p_occluder, const DVector<Vector2> &p_lines) override { _log("canvas_light_occluder_set_polylines"); }
	RID canvas_light_shadow_buffer_create(int p_size) override { return _make(Kind::CANVAS_LIGHT_SHADOW, "canvas_light_shadow_buffer_create"); }
	// Writes nothing to p_shadow_matrix and doesn't walk p_occluders. A caller that reads the
	// matrix afterwards finds what it held before.
	void canvas_light_shadow_buffer_update(RID p_buffer, const Matrix32 &p_light_transform, int p_item_mask, float p_near, float p_far, CanvasLightOccluderInstance *p_occluders, CameraMatrix *p_shadow_matrix) override { _log("canvas_light_shadow_buffer_update"); }
	RID environment_create() override { return _make(Kind::ENVIRONMENT, "environment_create"); }
	void environment_set_background(RID p_environment, VisualServer::EnvironmentBG p_bg) override { _log("environment_set_background"); }
	VisualServer::EnvironmentBG environment_get_background(RID p_environment) override {
		_log("environment_get_background");
		return {};
	}
	void environment_set_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param, const Variant &p_value) override { _log("environment_set_background_param"); }
	Variant environment_get_background_param(RID p_environment, VisualServer::EnvironmentBGParam p_param) override {
		_log("environment_get_background_param");
		return {};
	}
	void environment_set_enable_fx(RID p_environment, VisualServer::EnvironmentFx p_effect, bool p_enabled) override { _log("environment_set_enable_fx"); }
	bool environment_is_fx_enabled(RID p_environment, VisualServer::EnvironmentFx p_effect) override {
		_log("environment_is_fx_enabled");
		return {};
	}
	void environment_fx_set_param(RID p_environment, VisualServer::EnvironmentFxParam p_param, const Variant &p_value) override { _log("environment_fx_set_param"); }
	Variant environment_fx_get_param(RID p_environment, VisualServer::EnvironmentFxParam p_param) override {
		_log("environment_fx_get_param");
		return {};
	}
	// Width and height aren't kept, and sampled_light_dp_update doesn't read p_colors, so the
	// length of that array is never checked against them.
	RID sampled_light_dp_create(int p_width, int p_height) override { return _make(Kind::SAMPLED_LIGHT, "sampled_light_dp_create"); }
	void sampled_light_dp_update(RID p_sampled_light, const Color *p_colors, float p_multiplier) override { _log("sampled_light_dp_update"); }
	// The is_ tests look the handle up in live and don't log, so the visual server can ask as
	// often as it likes without disturbing calls. After free the entry is gone and each of them
	// answers false for that handle.
	bool is_texture(RID p_rid) override { return _is(p_rid, Kind::TEXTURE); }
	bool is_material(RID p_rid) override { return _is(p_rid, Kind::MATERIAL); }
	bool is_mesh(RID p_rid) override { return _is(p_rid, Kind::MESH); }
	bool is_multimesh(RID p_rid) override { return _is(p_rid, Kind::MULTIMESH); }
	bool is_immediate(RID p_rid) override { return _is(p_rid, Kind::IMMEDIATE); }
	bool is_particles(RID p_rid) override { return _is(p_rid, Kind::PARTICLES); }
	bool is_light(RID p_rid) override { return _is(p_rid, Kind::LIGHT); }
	bool is_light_instance(RID p_rid) override { return _is(p_rid, Kind::LIGHT_INSTANCE); }
	bool is_particles_instance(RID p_rid) override { return _is(p_rid, Kind::PARTICLES_INSTANCE); }
	bool is_skeleton(RID p_rid) override { return _is(p_rid, Kind::SKELETON); }
	bool is_environment(RID p_rid) override { return _is(p_rid, Kind::ENVIRONMENT); }
	bool is_shader(RID p_rid) override { return _is(p_rid, Kind::SHADER); }
	bool is_canvas_light_occluder(RID p_rid) override { return _is(p_rid, Kind::CANVAS_LIGHT_OCCLUDER); }
	// The heap policy the real renderer sets at start, so what runs over
	// this stand-in sees the same allocator.
	void init() override {
		Memory::keep_freed_heap();
		_log("init");
	}
	// Only logs. Handles not yet freed stay in live, so a test can still call live_count() after
	// this to look for leaks.
	void finish() override { _log("finish"); }
	void reload_vram() override { _log("reload_vram"); }
	void restore_framebuffer() override { _log("restore_framebuffer"); }

private:
	// Issues and releases the handles. The pointer stored with each is null, so the owner can't be
	// asked for a kind; live has to be.
	RID_Owner<Kind> owner;
	// Keyed by RID ID, and holds exactly the handles that _make issued and free hasn't released.
	// Entries must come and go together with the owner's, or the kind tests and live_count would
	// disagree with the handles that exist.
	HashMap<uint32_t, Kind> live;
	// Filled on the first request for a target's texture and erased when the target is freed.
	// Later requests return the stored RID, so a target keeps the same texture handle for its
	// lifetime.
	HashMap<uint32_t, RID> render_target_textures; // render target ID -> its texture

	// This class adds names to calls only through here, so the flag acts in one place. The text is
	// copied into a std::string, so p_name needn't outlive the call.
	void _log(const char *p_name) {
		if (recording)
			calls.push_back(p_name);
	}
	// Each handle this class issues is made here, so a new kind needs an enumerator and a create
	// method that calls this. It logs p_name itself; a caller that logged as well would have the
	// creation counted twice.
	RID _make(Kind p_kind, const char *p_name);
	bool _is(RID p_rid, Kind p_kind) const;
	// Writes to both lists or to neither, which keeps the order of geometry matching the add_
	// names in calls. p_data is never read here, so a null pointer is recorded as it is.
	void _add_geometry(const char *p_name, RID p_rid, const InstanceData *p_data) {
		_log(p_name);
		if (recording)
			geometry.push_back({ p_name, p_rid, p_data });
	}
};
