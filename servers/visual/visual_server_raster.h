#pragma once

// Null implementation of the raster visual server, standing in until the real
// server (canvas, scene, resources) replaces it. Each drawn frame is the
// default clear colour (or the boot picture's background colour once set),
// cleared and presented through the rasterizer, so an open window shows a
// frame; the software cursors keep their state but are not drawn.

#include "servers/visual/rasterizer.h"
#include "servers/visual_server.h"

class VisualServerRaster : public VisualServer {
	OV_CLASS(VisualServerRaster, VisualServer);

	struct Cursor {
		RID texture;
		Point2 hotspot;
		Point2 pos;
		bool visible = true;
	};

	Rasterizer *rasterizer;
	Color clear_color = Color(0.3, 0.3, 0.3);
	Cursor cursors[MAX_CURSORS];
	bool changed = true;
	uint64_t frames_drawn = 0;

public:
	void init() override;
	void finish() override;

	void set_default_clear_color(const Color &p_color) override;
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override;

	void sync() override {}
	void draw() override;
	bool has_changed() const override { return changed; }
	int get_render_info(RenderInfo p_info) override;

	void cursor_set_texture(RID p_texture, const Point2 &p_hotspot, int p_cursor = 0) override;
	void cursor_set_visible(bool p_visible, int p_cursor = 0) override;
	void cursor_set_pos(const Point2 &p_pos, int p_cursor = 0) override;

	// Do-nothing bodies until the real server's records take them over.

	// Mipmap policy

	// Textures
	RID texture_create() override { return {}; }
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override {}
	void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) override {}
	Image texture_get_data(RID p_texture, CubeMapSide p_side) override { return {}; }
	void texture_set_flags(RID p_texture, uint32_t p_flags) override {}
	uint32_t texture_get_flags(RID p_texture) override { return {}; }
	Image::Format texture_get_format(RID p_texture) override { return {}; }
	uint32_t texture_get_width(RID p_texture) override { return {}; }
	uint32_t texture_get_height(RID p_texture) override { return {}; }
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override {}
	bool texture_can_stream(RID p_texture) override { return {}; }
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) override {}

	// Shaders
	RID shader_create(ShaderMode p_mode) override { return {}; }
	void shader_set_mode(RID p_shader, ShaderMode p_mode) override {}
	ShaderMode shader_get_mode(RID p_shader) override { return {}; }
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override {}
	String shader_get_fragment_code(RID p_shader) override { return {}; }
	String shader_get_vertex_code(RID p_shader) override { return {}; }
	String shader_get_light_code(RID p_shader) override { return {}; }
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override {}
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override {}
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) override { return {}; }

	// Materials
	RID material_create() override { return {}; }
	void material_set_shader(RID p_material, RID p_shader) override {}
	RID material_get_shader(RID p_material) override { return {}; }
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override {}
	Variant material_get_param(RID p_material, const StringName &p_name) override { return {}; }
	void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) override {}
	bool material_get_flag(RID p_material, MaterialFlag p_flag) override { return {}; }
	void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) override {}
	MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) override { return {}; }
	void material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) override {}
	MaterialBlendMode material_get_blend_mode(RID p_material) override { return {}; }
	void material_set_line_width(RID p_material, float p_width) override {}
	float material_get_line_width(RID p_material) override { return {}; }

	// Fixed materials
	RID fixed_material_create() override { return {}; }
	void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) override {}
	bool fixed_material_get_flag(RID p_material, FixedMaterialFlags p_flag) override { return {}; }
	void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) override {}
	Variant fixed_material_get_param(RID p_material, FixedMaterialParam p_param) override { return {}; }
	void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) override {}
	RID fixed_material_get_texture(RID p_material, FixedMaterialParam p_param) override { return {}; }
	void fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) override {}
	FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) override { return {}; }
	void fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) override {}
	FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, FixedMaterialParam p_param) override { return {}; }
	void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) override {}
	Transform fixed_material_get_uv_transform(RID p_material) override { return {}; }
	void fixed_material_set_point_size(RID p_material, float p_size) override {}
	float fixed_material_get_point_size(RID p_material) override { return {}; }

	// Meshes
	RID mesh_create() override { return {}; }
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override {}
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) override { return {}; }
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) override { return {}; }
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) override {}
	void mesh_set_morph_target_count(RID p_mesh, int p_count) override {}
	int mesh_get_morph_target_count(RID p_mesh) override { return {}; }
	void mesh_set_morph_target_mode(RID p_mesh, MorphTargetMode p_mode) override {}
	MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) override { return {}; }
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override {}
	RID mesh_surface_get_material(RID p_mesh, int p_surface) override { return {}; }
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) override { return {}; }
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) override { return {}; }
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) override { return {}; }
	PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) override { return {}; }
	void mesh_remove_surface(RID p_mesh, int p_surface) override {}
	int mesh_get_surface_count(RID p_mesh) override { return {}; }
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override {}
	AABB mesh_get_custom_aabb(RID p_mesh) override { return {}; }
	void mesh_clear(RID p_mesh) override {}

	// Multimeshes
	RID multimesh_create() override { return {}; }
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override {}
	int multimesh_get_instance_count(RID p_multimesh) override { return {}; }
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override {}
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override {}
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override {}
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override {}
	RID multimesh_get_mesh(RID p_multimesh) override { return {}; }
	AABB multimesh_get_aabb(RID p_multimesh, const AABB &p_aabb) override { return {}; }
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) override { return {}; }
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) override { return {}; }
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override {}
	int multimesh_get_visible_instances(RID p_multimesh) override { return {}; }

	// Immediate geometry
	RID immediate_create() override { return {}; }
	void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) override {}
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override {}
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override {}
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override {}
	void immediate_color(RID p_immediate, const Color &p_color) override {}
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override {}
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override {}
	void immediate_end(RID p_immediate) override {}
	void immediate_clear(RID p_immediate) override {}
	void immediate_set_material(RID p_immediate, RID p_material) override {}
	RID immediate_get_material(RID p_immediate) override { return {}; }

	// Particle systems
	RID particles_create() override { return {}; }
	void particles_set_amount(RID p_particles, int p_amount) override {}
	int particles_get_amount(RID p_particles) override { return {}; }
	void particles_set_emitting(RID p_particles, bool p_emitting) override {}
	bool particles_is_emitting(RID p_particles) override { return {}; }
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) override {}
	AABB particles_get_visibility_aabb(RID p_particles) override { return {}; }
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override {}
	Vector3 particles_get_emission_half_extents(RID p_particles) override { return {}; }
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) override {}
	Vector3 particles_get_emission_base_velocity(RID p_particles) override { return {}; }
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override {}
	DVector<Vector3> particles_get_emission_points(RID p_particles) override { return {}; }
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override {}
	Vector3 particles_get_gravity_normal(RID p_particles) override { return {}; }
	void particles_set_variable(RID p_particles, ParticleVariable p_variable, float p_value) override {}
	float particles_get_variable(RID p_particles, ParticleVariable p_variable) override { return {}; }
	void particles_set_randomness(RID p_particles, ParticleVariable p_variable, float p_randomness) override {}
	float particles_get_randomness(RID p_particles, ParticleVariable p_variable) override { return {}; }
	void particles_set_color_phases(RID p_particles, int p_phases) override {}
	int particles_get_color_phases(RID p_particles) override { return {}; }
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override {}
	float particles_get_color_phase_pos(RID p_particles, int p_phase) override { return {}; }
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override {}
	Color particles_get_color_phase_color(RID p_particles, int p_phase) override { return {}; }
	void particles_set_attractors(RID p_particles, int p_attractors) override {}
	int particles_get_attractors(RID p_particles) override { return {}; }
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override {}
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) override { return {}; }
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) override {}
	float particles_get_attractor_strength(RID p_particles, int p_attractor) override { return {}; }
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override {}
	RID particles_get_material(RID p_particles) override { return {}; }
	void particles_set_height_from_velocity(RID p_particles, bool p_enabled) override {}
	bool particles_has_height_from_velocity(RID p_particles) override { return {}; }
	void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) override {}
	bool particles_is_using_local_coordinates(RID p_particles) override { return {}; }

	// Lights
	RID light_create(LightType p_type) override { return {}; }
	LightType light_get_type(RID p_light) override { return {}; }
	void light_set_color(RID p_light, LightColor p_kind, const Color &p_color) override {}
	Color light_get_color(RID p_light, LightColor p_kind) override { return {}; }
	void light_set_shadow(RID p_light, bool p_enabled) override {}
	bool light_has_shadow(RID p_light) override { return {}; }
	void light_set_volumetric(RID p_light, bool p_enabled) override {}
	bool light_is_volumetric(RID p_light) override { return {}; }
	void light_set_projector(RID p_light, RID p_texture) override {}
	RID light_get_projector(RID p_light) override { return {}; }
	void light_set_param(RID p_light, LightParam p_param, float p_value) override {}
	float light_get_param(RID p_light, LightParam p_param) override { return {}; }
	void light_set_operator(RID p_light, LightOp p_op) override {}
	LightOp light_get_operator(RID p_light) override { return {}; }
	void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) override {}
	LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override { return {}; }
	void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) override {}
	LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override { return {}; }
	void light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) override {}
	float light_directional_get_shadow_param(RID p_light, LightDirectionalShadowParam p_param) override { return {}; }

	// Skeletons
	RID skeleton_create() override { return {}; }
	void skeleton_resize(RID p_skeleton, int p_bones) override {}
	int skeleton_get_bone_count(RID p_skeleton) override { return {}; }
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {}
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override { return {}; }

	// Rooms and portals
	RID room_create() override { return {}; }
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override {}
	BSP_Tree room_get_bounds(RID p_room) override { return {}; }
	RID portal_create() override { return {}; }
	void portal_set_shape(RID p_portal, const Vector<Vector2> &p_shape) override {}
	Vector<Vector2> portal_get_shape(RID p_portal) override { return {}; }
	void portal_set_enabled(RID p_portal, bool p_enabled) override {}
	bool portal_is_enabled(RID p_portal) override { return {}; }
	void portal_set_disable_distance(RID p_portal, float p_distance) override {}
	float portal_get_disable_distance(RID p_portal) override { return {}; }
	void portal_set_disabled_color(RID p_portal, const Color &p_color) override {}
	Color portal_get_disabled_color(RID p_portal) override { return {}; }
	void portal_set_connect_range(RID p_portal, float p_range) override {}
	float portal_get_connect_range(RID p_portal) override { return {}; }

	// Baked light and light samplers
	RID baked_light_create() override { return {}; }
	void baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) override {}
	BakedLightMode baked_light_get_mode(RID p_baked_light) override { return {}; }
	void baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) override {}
	DVector<uint8_t> baked_light_get_octree(RID p_baked_light) override { return {}; }
	void baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) override {}
	DVector<uint8_t> baked_light_get_light(RID p_baked_light) override { return {}; }
	void baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) override {}
	DVector<int> baked_light_get_sampler_octree(RID p_baked_light) override { return {}; }
	void baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) override {}
	float baked_light_get_lightmap_multiplier(RID p_baked_light) override { return {}; }
	void baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) override {}
	void baked_light_clear_lightmaps(RID p_baked_light) override {}
	RID baked_light_sampler_create() override { return {}; }
	void baked_light_sampler_set_param(RID p_sampler, BakedLightSamplerParam p_param, float p_value) override {}
	float baked_light_sampler_get_param(RID p_sampler, BakedLightSamplerParam p_param) override { return {}; }
	void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) override {}
	int baked_light_sampler_get_resolution(RID p_sampler) override { return {}; }

	// Cameras
	RID camera_create() override { return {}; }
	void camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) override {}
	void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) override {}
	void camera_set_transform(RID p_camera, const Transform &p_transform) override {}
	void camera_set_visible_layers(RID p_camera, uint32_t p_layers) override {}
	uint32_t camera_get_visible_layers(RID p_camera) override { return {}; }
	void camera_set_environment(RID p_camera, RID p_environment) override {}
	RID camera_get_environment(RID p_camera) override { return {}; }
	void camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) override {}
	bool camera_is_using_vertical_aspect(RID p_camera, bool p_ignored) override { return {}; }

	// Viewports
	RID viewport_create() override { return {}; }
	void viewport_attach_to_screen(RID p_viewport, int p_screen) override {}
	void viewport_detach(RID p_viewport) override {}
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override {}
	void viewport_set_as_render_target(RID p_viewport, bool p_enabled) override {}
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override {}
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) override { return {}; }
	RID viewport_get_render_target_texture(RID p_viewport) override { return {}; }
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enabled) override {}
	bool viewport_get_render_target_vflip(RID p_viewport) override { return {}; }
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enabled) override {}
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) override { return {}; }
	void viewport_render_target_clear(RID p_viewport) override {}
	void viewport_queue_screen_capture(RID p_viewport) override {}
	Image viewport_get_screen_capture(RID p_viewport) override { return {}; }
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override {}
	ViewportRect viewport_get_rect(RID p_viewport) override { return {}; }
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override {}
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override {}
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override {}
	void viewport_attach_camera(RID p_viewport, RID p_camera) override {}
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override {}
	RID viewport_get_attached_camera(RID p_viewport) override { return {}; }
	RID viewport_get_scenario(RID p_viewport) override { return {}; }
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override {}
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override {}
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_transform) override {}
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) override { return {}; }
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override {}
	bool viewport_has_transparent_background(RID p_viewport) override { return {}; }
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override {}
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) override { return {}; }
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override {}

	// Environments
	RID environment_create() override { return {}; }
	void environment_set_background(RID p_environment, EnvironmentBG p_bg) override {}
	EnvironmentBG environment_get_background(RID p_environment) override { return {}; }
	void environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) override {}
	Variant environment_get_background_param(RID p_environment, EnvironmentBGParam p_param) override { return {}; }
	void environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) override {}
	bool environment_is_fx_enabled(RID p_environment, EnvironmentFx p_effect) override { return {}; }
	void environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) override {}
	Variant environment_fx_get_param(RID p_environment, EnvironmentFxParam p_param) override { return {}; }

	// Scenarios
	RID scenario_create() override { return {}; }
	void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_mode) override {}
	void scenario_set_environment(RID p_scenario, RID p_environment) override {}
	RID scenario_get_environment(RID p_scenario, RID p_ignored) override { return {}; }
	void scenario_set_fallback_environment(RID p_scenario, RID p_environment) override {}

	// Instances
	RID instance_create() override { return {}; }
	void instance_set_base(RID p_instance, RID p_base) override {}
	RID instance_get_base(RID p_instance) override { return {}; }
	void instance_set_scenario(RID p_instance, RID p_scenario) override {}
	RID instance_get_scenario(RID p_instance) override { return {}; }
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override {}
	uint32_t instance_get_layer_mask(RID p_instance) override { return {}; }
	AABB instance_get_base_aabb(RID p_instance) override { return {}; }
	void instance_set_transform(RID p_instance, const Transform &p_transform) override {}
	Transform instance_get_transform(RID p_instance) override { return {}; }
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_object_id) override {}
	uint32_t instance_get_object_instance_ID(RID p_instance) override { return {}; }
	void instance_set_morph_target_weight(RID p_instance, int p_target, float p_weight) override {}
	float instance_get_morph_target_weight(RID p_instance, int p_target) override { return {}; }
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override {}
	RID instance_get_skeleton(RID p_instance) override { return {}; }
	void instance_set_exterior(RID p_instance, bool p_enabled) override {}
	bool instance_is_exterior(RID p_instance) override { return {}; }
	void instance_set_room(RID p_instance, RID p_room) override {}
	RID instance_get_room(RID p_instance) override { return {}; }
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override {}
	float instance_get_extra_visibility_margin(RID p_instance) override { return {}; }
	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) override { return {}; }
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) override { return {}; }
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_planes, RID p_scenario) override { return {}; }
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) override {}
	bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) override { return {}; }
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override {}
	RID instance_geometry_get_material_override(RID p_instance) override { return {}; }
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override {}
	float instance_geometry_get_draw_range_max(RID p_instance) override { return {}; }
	float instance_geometry_get_draw_range_min(RID p_instance) override { return {}; }
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) override {}
	RID instance_geometry_get_baked_light(RID p_instance) override { return {}; }
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) override {}
	RID instance_geometry_get_baked_light_sampler(RID p_instance) override { return {}; }
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) override {}
	int instance_geometry_get_baked_light_texture_index(RID p_instance) override { return {}; }
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override {}
	bool instance_light_is_enabled(RID p_instance) override { return {}; }

	// Canvases, canvas items, canvas lights, occluders and canvas item materials
	RID canvas_create() override { return {}; }
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) override {}
	Vector2 canvas_get_item_mirroring(RID p_canvas, RID p_item) override { return {}; }
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override {}
	RID canvas_item_create() override { return {}; }
	void canvas_item_set_parent(RID p_item, RID p_parent) override {}
	RID canvas_item_get_parent(RID p_item) override { return {}; }
	void canvas_item_set_visible(RID p_item, bool p_visible) override {}
	bool canvas_item_is_visible(RID p_item) override { return {}; }
	void canvas_item_set_light_mask(RID p_item, int p_mask) override {}
	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override {}
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override {}
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override {}
	void canvas_item_set_clip(RID p_item, bool p_clip) override {}
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) override {}
	void canvas_item_set_custom_rect(RID p_item, bool p_enabled, const Rect2 &p_rect) override {}
	void canvas_item_set_opacity(RID p_item, float p_opacity) override {}
	float canvas_item_get_opacity(RID p_item, float p_ignored) override { return {}; }
	void canvas_item_set_self_opacity(RID p_item, float p_opacity) override {}
	float canvas_item_get_self_opacity(RID p_item, float p_ignored) override { return {}; }
	void canvas_item_set_on_top(RID p_item, bool p_enabled) override {}
	bool canvas_item_is_on_top(RID p_item) override { return {}; }
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override {}
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {}
	void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) override {}
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override {}
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override {}
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override {}
	void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override {}
	void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture) override {}
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, int p_count) override {}
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, RID p_texture) override {}
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override {}
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override {}
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override {}
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) override {}
	void canvas_item_set_z(RID p_item, int p_z) override {}
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) override {}
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) override {}
	void canvas_item_clear(RID p_item) override {}
	void canvas_item_raise(RID p_item) override {}
	void canvas_item_set_material(RID p_item, RID p_material) override {}
	void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) override {}
	RID canvas_light_create() override { return {}; }
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override {}
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override {}
	void canvas_light_set_scale(RID p_light, float p_scale) override {}
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override {}
	void canvas_light_set_texture(RID p_light, RID p_texture) override {}
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override {}
	void canvas_light_set_color(RID p_light, const Color &p_color) override {}
	void canvas_light_set_height(RID p_light, float p_height) override {}
	void canvas_light_set_energy(RID p_light, float p_energy) override {}
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override {}
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override {}
	void canvas_light_set_item_mask(RID p_light, int p_mask) override {}
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override {}
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override {}
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override {}
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override {}
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override {}
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override {}
	RID canvas_light_occluder_create() override { return {}; }
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {}
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override {}
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {}
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) override {}
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override {}
	RID canvas_occluder_polygon_create() override { return {}; }
	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override {}
	void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_lines) override {}
	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override {}
	RID canvas_item_material_create() override { return {}; }
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override {}
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_name, const Variant &p_value) override {}
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_name) override { return {}; }
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override {}

	// Cursors and black bars
	void cursor_set_rotation(float p_rotation, int p_cursor) override {}
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override {}
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override {}

	// Freeing and custom shade models
	void free(RID p_rid) override {}
	void custom_shade_model_set_shader(int p_model, RID p_shader) override {}
	RID custom_shade_model_get_shader(int p_model) override { return {}; }
	void custom_shade_model_set_name(int p_model, const String &p_name) override {}
	String custom_shade_model_get_name(int p_model) override { return {}; }
	void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) override {}
	void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_out_info) override {}

	// Frame, lifecycle and built-in resources
	RID get_test_cube() override { return {}; }
	bool has_feature(Features p_feature) override { return {}; }

	// What a test may read back.
	Color get_clear_color() const { return clear_color; }
	bool is_cursor_visible(int p_cursor) const;
	Point2 get_cursor_pos(int p_cursor) const;
	uint64_t get_frames_drawn() const { return frames_drawn; }

	explicit VisualServerRaster(Rasterizer *p_rasterizer);
	~VisualServerRaster();
};
