#pragma once

// Null implementation of the visual server thread wrapper, standing in until
// the real wrapper (a command queue and, on request, a render thread of its
// own) replaces it. Every call goes straight to the wrapped server on the
// calling thread; the render-thread request is only remembered. The wrapper
// owns the wrapped server and deletes it with itself.

#include "servers/visual_server.h"

class VisualServerWrapMT : public VisualServer {
	OV_CLASS(VisualServerWrapMT, VisualServer);

	VisualServer *visual_server;
	bool create_thread;

public:
	// Mipmap policy

	// Textures
	RID texture_create() override { return visual_server->texture_create(); }
	void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags) override { visual_server->texture_allocate(p_texture, p_width, p_height, p_format, p_flags); }
	void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side) override { visual_server->texture_set_data(p_texture, p_image, p_side); }
	Image texture_get_data(RID p_texture, CubeMapSide p_side) override { return visual_server->texture_get_data(p_texture, p_side); }
	void texture_set_flags(RID p_texture, uint32_t p_flags) override { visual_server->texture_set_flags(p_texture, p_flags); }
	uint32_t texture_get_flags(RID p_texture) override { return visual_server->texture_get_flags(p_texture); }
	Image::Format texture_get_format(RID p_texture) override { return visual_server->texture_get_format(p_texture); }
	uint32_t texture_get_width(RID p_texture) override { return visual_server->texture_get_width(p_texture); }
	uint32_t texture_get_height(RID p_texture) override { return visual_server->texture_get_height(p_texture); }
	void texture_set_size_override(RID p_texture, int p_width, int p_height) override { visual_server->texture_set_size_override(p_texture, p_width, p_height); }
	bool texture_can_stream(RID p_texture) override { return visual_server->texture_can_stream(p_texture); }
	void texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) override { visual_server->texture_set_reload_hook(p_texture, p_owner_id, p_method); }

	// Shaders
	RID shader_create(ShaderMode p_mode) override { return visual_server->shader_create(p_mode); }
	void shader_set_mode(RID p_shader, ShaderMode p_mode) override { visual_server->shader_set_mode(p_shader, p_mode); }
	ShaderMode shader_get_mode(RID p_shader) override { return visual_server->shader_get_mode(p_shader); }
	void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) override { visual_server->shader_set_code(p_shader, p_vertex, p_fragment, p_light, p_vertex_ofs, p_fragment_ofs, p_light_ofs); }
	String shader_get_fragment_code(RID p_shader) override { return visual_server->shader_get_fragment_code(p_shader); }
	String shader_get_vertex_code(RID p_shader) override { return visual_server->shader_get_vertex_code(p_shader); }
	String shader_get_light_code(RID p_shader) override { return visual_server->shader_get_light_code(p_shader); }
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) override { visual_server->shader_get_param_list(p_shader, p_out_list); }
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override { visual_server->shader_set_default_texture_param(p_shader, p_name, p_texture); }
	RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) override { return visual_server->shader_get_default_texture_param(p_shader, p_name); }

	// Materials
	RID material_create() override { return visual_server->material_create(); }
	void material_set_shader(RID p_material, RID p_shader) override { visual_server->material_set_shader(p_material, p_shader); }
	RID material_get_shader(RID p_material) override { return visual_server->material_get_shader(p_material); }
	void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) override { visual_server->material_set_param(p_material, p_name, p_value); }
	Variant material_get_param(RID p_material, const StringName &p_name) override { return visual_server->material_get_param(p_material, p_name); }
	void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) override { visual_server->material_set_flag(p_material, p_flag, p_enabled); }
	bool material_get_flag(RID p_material, MaterialFlag p_flag) override { return visual_server->material_get_flag(p_material, p_flag); }
	void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) override { visual_server->material_set_depth_draw_mode(p_material, p_mode); }
	MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) override { return visual_server->material_get_depth_draw_mode(p_material); }
	void material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) override { visual_server->material_set_blend_mode(p_material, p_mode); }
	MaterialBlendMode material_get_blend_mode(RID p_material) override { return visual_server->material_get_blend_mode(p_material); }
	void material_set_line_width(RID p_material, float p_width) override { visual_server->material_set_line_width(p_material, p_width); }
	float material_get_line_width(RID p_material) override { return visual_server->material_get_line_width(p_material); }

	// Fixed materials
	RID fixed_material_create() override { return visual_server->fixed_material_create(); }
	void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) override { visual_server->fixed_material_set_flag(p_material, p_flag, p_enabled); }
	bool fixed_material_get_flag(RID p_material, FixedMaterialFlags p_flag) override { return visual_server->fixed_material_get_flag(p_material, p_flag); }
	void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) override { visual_server->fixed_material_set_param(p_material, p_param, p_value); }
	Variant fixed_material_get_param(RID p_material, FixedMaterialParam p_param) override { return visual_server->fixed_material_get_param(p_material, p_param); }
	void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) override { visual_server->fixed_material_set_texture(p_material, p_param, p_texture); }
	RID fixed_material_get_texture(RID p_material, FixedMaterialParam p_param) override { return visual_server->fixed_material_get_texture(p_material, p_param); }
	void fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) override { visual_server->fixed_material_set_light_shader(p_material, p_shader); }
	FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) override { return visual_server->fixed_material_get_light_shader(p_material); }
	void fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) override { visual_server->fixed_material_set_texcoord_mode(p_material, p_param, p_mode); }
	FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, FixedMaterialParam p_param) override { return visual_server->fixed_material_get_texcoord_mode(p_material, p_param); }
	void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) override { visual_server->fixed_material_set_uv_transform(p_material, p_transform); }
	Transform fixed_material_get_uv_transform(RID p_material) override { return visual_server->fixed_material_get_uv_transform(p_material); }
	void fixed_material_set_point_size(RID p_material, float p_size) override { visual_server->fixed_material_set_point_size(p_material, p_size); }
	float fixed_material_get_point_size(RID p_material) override { return visual_server->fixed_material_get_point_size(p_material); }

	// Meshes
	RID mesh_create() override { return visual_server->mesh_create(); }
	void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays, bool p_alpha_sort) override { visual_server->mesh_add_surface(p_mesh, p_primitive, p_arrays, p_morph_arrays, p_alpha_sort); }
	Array mesh_get_surface_arrays(RID p_mesh, int p_surface) override { return visual_server->mesh_get_surface_arrays(p_mesh, p_surface); }
	Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) override { return visual_server->mesh_get_surface_morph_arrays(p_mesh, p_surface); }
	void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) override { visual_server->mesh_add_custom_surface(p_mesh, p_data); }
	void mesh_set_morph_target_count(RID p_mesh, int p_count) override { visual_server->mesh_set_morph_target_count(p_mesh, p_count); }
	int mesh_get_morph_target_count(RID p_mesh) override { return visual_server->mesh_get_morph_target_count(p_mesh); }
	void mesh_set_morph_target_mode(RID p_mesh, MorphTargetMode p_mode) override { visual_server->mesh_set_morph_target_mode(p_mesh, p_mode); }
	MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) override { return visual_server->mesh_get_morph_target_mode(p_mesh); }
	void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned) override { visual_server->mesh_surface_set_material(p_mesh, p_surface, p_material, p_owned); }
	RID mesh_surface_get_material(RID p_mesh, int p_surface) override { return visual_server->mesh_surface_get_material(p_mesh, p_surface); }
	int mesh_surface_get_array_len(RID p_mesh, int p_surface) override { return visual_server->mesh_surface_get_array_len(p_mesh, p_surface); }
	int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) override { return visual_server->mesh_surface_get_array_index_len(p_mesh, p_surface); }
	uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) override { return visual_server->mesh_surface_get_format(p_mesh, p_surface); }
	PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) override { return visual_server->mesh_surface_get_primitive_type(p_mesh, p_surface); }
	void mesh_remove_surface(RID p_mesh, int p_surface) override { visual_server->mesh_remove_surface(p_mesh, p_surface); }
	int mesh_get_surface_count(RID p_mesh) override { return visual_server->mesh_get_surface_count(p_mesh); }
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override { visual_server->mesh_set_custom_aabb(p_mesh, p_aabb); }
	AABB mesh_get_custom_aabb(RID p_mesh) override { return visual_server->mesh_get_custom_aabb(p_mesh); }
	void mesh_clear(RID p_mesh) override { visual_server->mesh_clear(p_mesh); }

	// Multimeshes
	RID multimesh_create() override { return visual_server->multimesh_create(); }
	void multimesh_set_instance_count(RID p_multimesh, int p_count) override { visual_server->multimesh_set_instance_count(p_multimesh, p_count); }
	int multimesh_get_instance_count(RID p_multimesh) override { return visual_server->multimesh_get_instance_count(p_multimesh); }
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override { visual_server->multimesh_set_mesh(p_multimesh, p_mesh); }
	void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) override { visual_server->multimesh_set_aabb(p_multimesh, p_aabb); }
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override { visual_server->multimesh_instance_set_transform(p_multimesh, p_index, p_transform); }
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override { visual_server->multimesh_instance_set_color(p_multimesh, p_index, p_color); }
	RID multimesh_get_mesh(RID p_multimesh) override { return visual_server->multimesh_get_mesh(p_multimesh); }
	AABB multimesh_get_aabb(RID p_multimesh, const AABB &p_aabb) override { return visual_server->multimesh_get_aabb(p_multimesh, p_aabb); }
	Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) override { return visual_server->multimesh_instance_get_transform(p_multimesh, p_index); }
	Color multimesh_instance_get_color(RID p_multimesh, int p_index) override { return visual_server->multimesh_instance_get_color(p_multimesh, p_index); }
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override { visual_server->multimesh_set_visible_instances(p_multimesh, p_visible); }
	int multimesh_get_visible_instances(RID p_multimesh) override { return visual_server->multimesh_get_visible_instances(p_multimesh); }

	// Immediate geometry
	RID immediate_create() override { return visual_server->immediate_create(); }
	void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) override { visual_server->immediate_begin(p_immediate, p_primitive, p_texture); }
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override { visual_server->immediate_vertex(p_immediate, p_vertex); }
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override { visual_server->immediate_normal(p_immediate, p_normal); }
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override { visual_server->immediate_tangent(p_immediate, p_tangent); }
	void immediate_color(RID p_immediate, const Color &p_color) override { visual_server->immediate_color(p_immediate, p_color); }
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override { visual_server->immediate_uv(p_immediate, p_uv); }
	void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override { visual_server->immediate_uv2(p_immediate, p_uv2); }
	void immediate_end(RID p_immediate) override { visual_server->immediate_end(p_immediate); }
	void immediate_clear(RID p_immediate) override { visual_server->immediate_clear(p_immediate); }
	void immediate_set_material(RID p_immediate, RID p_material) override { visual_server->immediate_set_material(p_immediate, p_material); }
	RID immediate_get_material(RID p_immediate) override { return visual_server->immediate_get_material(p_immediate); }

	// Particle systems
	RID particles_create() override { return visual_server->particles_create(); }
	void particles_set_amount(RID p_particles, int p_amount) override { visual_server->particles_set_amount(p_particles, p_amount); }
	int particles_get_amount(RID p_particles) override { return visual_server->particles_get_amount(p_particles); }
	void particles_set_emitting(RID p_particles, bool p_emitting) override { visual_server->particles_set_emitting(p_particles, p_emitting); }
	bool particles_is_emitting(RID p_particles) override { return visual_server->particles_is_emitting(p_particles); }
	void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) override { visual_server->particles_set_visibility_aabb(p_particles, p_aabb); }
	AABB particles_get_visibility_aabb(RID p_particles) override { return visual_server->particles_get_visibility_aabb(p_particles); }
	void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) override { visual_server->particles_set_emission_half_extents(p_particles, p_half_extents); }
	Vector3 particles_get_emission_half_extents(RID p_particles) override { return visual_server->particles_get_emission_half_extents(p_particles); }
	void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) override { visual_server->particles_set_emission_base_velocity(p_particles, p_velocity); }
	Vector3 particles_get_emission_base_velocity(RID p_particles) override { return visual_server->particles_get_emission_base_velocity(p_particles); }
	void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) override { visual_server->particles_set_emission_points(p_particles, p_points); }
	DVector<Vector3> particles_get_emission_points(RID p_particles) override { return visual_server->particles_get_emission_points(p_particles); }
	void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) override { visual_server->particles_set_gravity_normal(p_particles, p_normal); }
	Vector3 particles_get_gravity_normal(RID p_particles) override { return visual_server->particles_get_gravity_normal(p_particles); }
	void particles_set_variable(RID p_particles, ParticleVariable p_variable, float p_value) override { visual_server->particles_set_variable(p_particles, p_variable, p_value); }
	float particles_get_variable(RID p_particles, ParticleVariable p_variable) override { return visual_server->particles_get_variable(p_particles, p_variable); }
	void particles_set_randomness(RID p_particles, ParticleVariable p_variable, float p_randomness) override { visual_server->particles_set_randomness(p_particles, p_variable, p_randomness); }
	float particles_get_randomness(RID p_particles, ParticleVariable p_variable) override { return visual_server->particles_get_randomness(p_particles, p_variable); }
	void particles_set_color_phases(RID p_particles, int p_phases) override { visual_server->particles_set_color_phases(p_particles, p_phases); }
	int particles_get_color_phases(RID p_particles) override { return visual_server->particles_get_color_phases(p_particles); }
	void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) override { visual_server->particles_set_color_phase_pos(p_particles, p_phase, p_pos); }
	float particles_get_color_phase_pos(RID p_particles, int p_phase) override { return visual_server->particles_get_color_phase_pos(p_particles, p_phase); }
	void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) override { visual_server->particles_set_color_phase_color(p_particles, p_phase, p_color); }
	Color particles_get_color_phase_color(RID p_particles, int p_phase) override { return visual_server->particles_get_color_phase_color(p_particles, p_phase); }
	void particles_set_attractors(RID p_particles, int p_attractors) override { visual_server->particles_set_attractors(p_particles, p_attractors); }
	int particles_get_attractors(RID p_particles) override { return visual_server->particles_get_attractors(p_particles); }
	void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) override { visual_server->particles_set_attractor_pos(p_particles, p_attractor, p_pos); }
	Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) override { return visual_server->particles_get_attractor_pos(p_particles, p_attractor); }
	void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) override { visual_server->particles_set_attractor_strength(p_particles, p_attractor, p_strength); }
	float particles_get_attractor_strength(RID p_particles, int p_attractor) override { return visual_server->particles_get_attractor_strength(p_particles, p_attractor); }
	void particles_set_material(RID p_particles, RID p_material, bool p_owned) override { visual_server->particles_set_material(p_particles, p_material, p_owned); }
	RID particles_get_material(RID p_particles) override { return visual_server->particles_get_material(p_particles); }
	void particles_set_height_from_velocity(RID p_particles, bool p_enabled) override { visual_server->particles_set_height_from_velocity(p_particles, p_enabled); }
	bool particles_has_height_from_velocity(RID p_particles) override { return visual_server->particles_has_height_from_velocity(p_particles); }
	void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) override { visual_server->particles_set_use_local_coordinates(p_particles, p_enabled); }
	bool particles_is_using_local_coordinates(RID p_particles) override { return visual_server->particles_is_using_local_coordinates(p_particles); }

	// Lights
	RID light_create(LightType p_type) override { return visual_server->light_create(p_type); }
	LightType light_get_type(RID p_light) override { return visual_server->light_get_type(p_light); }
	void light_set_color(RID p_light, LightColor p_kind, const Color &p_color) override { visual_server->light_set_color(p_light, p_kind, p_color); }
	Color light_get_color(RID p_light, LightColor p_kind) override { return visual_server->light_get_color(p_light, p_kind); }
	void light_set_shadow(RID p_light, bool p_enabled) override { visual_server->light_set_shadow(p_light, p_enabled); }
	bool light_has_shadow(RID p_light) override { return visual_server->light_has_shadow(p_light); }
	void light_set_volumetric(RID p_light, bool p_enabled) override { visual_server->light_set_volumetric(p_light, p_enabled); }
	bool light_is_volumetric(RID p_light) override { return visual_server->light_is_volumetric(p_light); }
	void light_set_projector(RID p_light, RID p_texture) override { visual_server->light_set_projector(p_light, p_texture); }
	RID light_get_projector(RID p_light) override { return visual_server->light_get_projector(p_light); }
	void light_set_param(RID p_light, LightParam p_param, float p_value) override { visual_server->light_set_param(p_light, p_param, p_value); }
	float light_get_param(RID p_light, LightParam p_param) override { return visual_server->light_get_param(p_light, p_param); }
	void light_set_operator(RID p_light, LightOp p_op) override { visual_server->light_set_operator(p_light, p_op); }
	LightOp light_get_operator(RID p_light) override { return visual_server->light_get_operator(p_light); }
	void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) override { visual_server->light_omni_set_shadow_mode(p_light, p_mode); }
	LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override { return visual_server->light_omni_get_shadow_mode(p_light); }
	void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) override { visual_server->light_directional_set_shadow_mode(p_light, p_mode); }
	LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override { return visual_server->light_directional_get_shadow_mode(p_light); }
	void light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) override { visual_server->light_directional_set_shadow_param(p_light, p_param, p_value); }
	float light_directional_get_shadow_param(RID p_light, LightDirectionalShadowParam p_param) override { return visual_server->light_directional_get_shadow_param(p_light, p_param); }

	// Skeletons
	RID skeleton_create() override { return visual_server->skeleton_create(); }
	void skeleton_resize(RID p_skeleton, int p_bones) override { visual_server->skeleton_resize(p_skeleton, p_bones); }
	int skeleton_get_bone_count(RID p_skeleton) override { return visual_server->skeleton_get_bone_count(p_skeleton); }
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override { visual_server->skeleton_bone_set_transform(p_skeleton, p_bone, p_transform); }
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) override { return visual_server->skeleton_bone_get_transform(p_skeleton, p_bone); }

	// Rooms and portals
	RID room_create() override { return visual_server->room_create(); }
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override { visual_server->room_set_bounds(p_room, p_bounds); }
	BSP_Tree room_get_bounds(RID p_room) override { return visual_server->room_get_bounds(p_room); }
	RID portal_create() override { return visual_server->portal_create(); }
	void portal_set_shape(RID p_portal, const Vector<Vector2> &p_shape) override { visual_server->portal_set_shape(p_portal, p_shape); }
	Vector<Vector2> portal_get_shape(RID p_portal) override { return visual_server->portal_get_shape(p_portal); }
	void portal_set_enabled(RID p_portal, bool p_enabled) override { visual_server->portal_set_enabled(p_portal, p_enabled); }
	bool portal_is_enabled(RID p_portal) override { return visual_server->portal_is_enabled(p_portal); }
	void portal_set_disable_distance(RID p_portal, float p_distance) override { visual_server->portal_set_disable_distance(p_portal, p_distance); }
	float portal_get_disable_distance(RID p_portal) override { return visual_server->portal_get_disable_distance(p_portal); }
	void portal_set_disabled_color(RID p_portal, const Color &p_color) override { visual_server->portal_set_disabled_color(p_portal, p_color); }
	Color portal_get_disabled_color(RID p_portal) override { return visual_server->portal_get_disabled_color(p_portal); }
	void portal_set_connect_range(RID p_portal, float p_range) override { visual_server->portal_set_connect_range(p_portal, p_range); }
	float portal_get_connect_range(RID p_portal) override { return visual_server->portal_get_connect_range(p_portal); }

	// Baked light and light samplers
	RID baked_light_create() override { return visual_server->baked_light_create(); }
	void baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) override { visual_server->baked_light_set_mode(p_baked_light, p_mode); }
	BakedLightMode baked_light_get_mode(RID p_baked_light) override { return visual_server->baked_light_get_mode(p_baked_light); }
	void baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) override { visual_server->baked_light_set_octree(p_baked_light, p_octree); }
	DVector<uint8_t> baked_light_get_octree(RID p_baked_light) override { return visual_server->baked_light_get_octree(p_baked_light); }
	void baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) override { visual_server->baked_light_set_light(p_baked_light, p_light); }
	DVector<uint8_t> baked_light_get_light(RID p_baked_light) override { return visual_server->baked_light_get_light(p_baked_light); }
	void baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) override { visual_server->baked_light_set_sampler_octree(p_baked_light, p_sampler_octree); }
	DVector<int> baked_light_get_sampler_octree(RID p_baked_light) override { return visual_server->baked_light_get_sampler_octree(p_baked_light); }
	void baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) override { visual_server->baked_light_set_lightmap_multiplier(p_baked_light, p_multiplier); }
	float baked_light_get_lightmap_multiplier(RID p_baked_light) override { return visual_server->baked_light_get_lightmap_multiplier(p_baked_light); }
	void baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) override { visual_server->baked_light_add_lightmap(p_baked_light, p_texture, p_id); }
	void baked_light_clear_lightmaps(RID p_baked_light) override { visual_server->baked_light_clear_lightmaps(p_baked_light); }
	RID baked_light_sampler_create() override { return visual_server->baked_light_sampler_create(); }
	void baked_light_sampler_set_param(RID p_sampler, BakedLightSamplerParam p_param, float p_value) override { visual_server->baked_light_sampler_set_param(p_sampler, p_param, p_value); }
	float baked_light_sampler_get_param(RID p_sampler, BakedLightSamplerParam p_param) override { return visual_server->baked_light_sampler_get_param(p_sampler, p_param); }
	void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) override { visual_server->baked_light_sampler_set_resolution(p_sampler, p_resolution); }
	int baked_light_sampler_get_resolution(RID p_sampler) override { return visual_server->baked_light_sampler_get_resolution(p_sampler); }

	// Cameras
	RID camera_create() override { return visual_server->camera_create(); }
	void camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) override { visual_server->camera_set_perspective(p_camera, p_fov_degrees, p_z_near, p_z_far); }
	void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) override { visual_server->camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far); }
	void camera_set_transform(RID p_camera, const Transform &p_transform) override { visual_server->camera_set_transform(p_camera, p_transform); }
	void camera_set_visible_layers(RID p_camera, uint32_t p_layers) override { visual_server->camera_set_visible_layers(p_camera, p_layers); }
	uint32_t camera_get_visible_layers(RID p_camera) override { return visual_server->camera_get_visible_layers(p_camera); }
	void camera_set_environment(RID p_camera, RID p_environment) override { visual_server->camera_set_environment(p_camera, p_environment); }
	RID camera_get_environment(RID p_camera) override { return visual_server->camera_get_environment(p_camera); }
	void camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) override { visual_server->camera_set_use_vertical_aspect(p_camera, p_enabled); }
	bool camera_is_using_vertical_aspect(RID p_camera, bool p_ignored) override { return visual_server->camera_is_using_vertical_aspect(p_camera, p_ignored); }

	// Viewports
	RID viewport_create() override { return visual_server->viewport_create(); }
	void viewport_attach_to_screen(RID p_viewport, int p_screen) override { visual_server->viewport_attach_to_screen(p_viewport, p_screen); }
	void viewport_detach(RID p_viewport) override { visual_server->viewport_detach(p_viewport); }
	void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) override { visual_server->viewport_set_render_target_to_screen_rect(p_viewport, p_rect); }
	void viewport_set_as_render_target(RID p_viewport, bool p_enabled) override { visual_server->viewport_set_as_render_target(p_viewport, p_enabled); }
	void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) override { visual_server->viewport_set_render_target_update_mode(p_viewport, p_mode); }
	RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) override { return visual_server->viewport_get_render_target_update_mode(p_viewport); }
	RID viewport_get_render_target_texture(RID p_viewport) override { return visual_server->viewport_get_render_target_texture(p_viewport); }
	void viewport_set_render_target_vflip(RID p_viewport, bool p_enabled) override { visual_server->viewport_set_render_target_vflip(p_viewport, p_enabled); }
	bool viewport_get_render_target_vflip(RID p_viewport) override { return visual_server->viewport_get_render_target_vflip(p_viewport); }
	void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enabled) override { visual_server->viewport_set_render_target_clear_on_new_frame(p_viewport, p_enabled); }
	bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) override { return visual_server->viewport_get_render_target_clear_on_new_frame(p_viewport); }
	void viewport_render_target_clear(RID p_viewport) override { visual_server->viewport_render_target_clear(p_viewport); }
	void viewport_queue_screen_capture(RID p_viewport) override { visual_server->viewport_queue_screen_capture(p_viewport); }
	Image viewport_get_screen_capture(RID p_viewport) override { return visual_server->viewport_get_screen_capture(p_viewport); }
	void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) override { visual_server->viewport_set_rect(p_viewport, p_rect); }
	ViewportRect viewport_get_rect(RID p_viewport) override { return visual_server->viewport_get_rect(p_viewport); }
	void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override { visual_server->viewport_set_hide_scenario(p_viewport, p_hide); }
	void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override { visual_server->viewport_set_hide_canvas(p_viewport, p_hide); }
	void viewport_set_disable_environment(RID p_viewport, bool p_disable) override { visual_server->viewport_set_disable_environment(p_viewport, p_disable); }
	void viewport_attach_camera(RID p_viewport, RID p_camera) override { visual_server->viewport_attach_camera(p_viewport, p_camera); }
	void viewport_set_scenario(RID p_viewport, RID p_scenario) override { visual_server->viewport_set_scenario(p_viewport, p_scenario); }
	RID viewport_get_attached_camera(RID p_viewport) override { return visual_server->viewport_get_attached_camera(p_viewport); }
	RID viewport_get_scenario(RID p_viewport) override { return visual_server->viewport_get_scenario(p_viewport); }
	void viewport_attach_canvas(RID p_viewport, RID p_canvas) override { visual_server->viewport_attach_canvas(p_viewport, p_canvas); }
	void viewport_remove_canvas(RID p_viewport, RID p_canvas) override { visual_server->viewport_remove_canvas(p_viewport, p_canvas); }
	void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_transform) override { visual_server->viewport_set_canvas_transform(p_viewport, p_canvas, p_transform); }
	Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) override { return visual_server->viewport_get_canvas_transform(p_viewport, p_canvas); }
	void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override { visual_server->viewport_set_transparent_background(p_viewport, p_enabled); }
	bool viewport_has_transparent_background(RID p_viewport) override { return visual_server->viewport_has_transparent_background(p_viewport); }
	void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) override { visual_server->viewport_set_global_canvas_transform(p_viewport, p_transform); }
	Matrix32 viewport_get_global_canvas_transform(RID p_viewport) override { return visual_server->viewport_get_global_canvas_transform(p_viewport); }
	void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) override { visual_server->viewport_set_canvas_layer(p_viewport, p_canvas, p_layer); }

	// Environments
	RID environment_create() override { return visual_server->environment_create(); }
	void environment_set_background(RID p_environment, EnvironmentBG p_bg) override { visual_server->environment_set_background(p_environment, p_bg); }
	EnvironmentBG environment_get_background(RID p_environment) override { return visual_server->environment_get_background(p_environment); }
	void environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) override { visual_server->environment_set_background_param(p_environment, p_param, p_value); }
	Variant environment_get_background_param(RID p_environment, EnvironmentBGParam p_param) override { return visual_server->environment_get_background_param(p_environment, p_param); }
	void environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) override { visual_server->environment_set_enable_fx(p_environment, p_effect, p_enabled); }
	bool environment_is_fx_enabled(RID p_environment, EnvironmentFx p_effect) override { return visual_server->environment_is_fx_enabled(p_environment, p_effect); }
	void environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) override { visual_server->environment_fx_set_param(p_environment, p_param, p_value); }
	Variant environment_fx_get_param(RID p_environment, EnvironmentFxParam p_param) override { return visual_server->environment_fx_get_param(p_environment, p_param); }

	// Scenarios
	RID scenario_create() override { return visual_server->scenario_create(); }
	void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_mode) override { visual_server->scenario_set_debug(p_scenario, p_mode); }
	void scenario_set_environment(RID p_scenario, RID p_environment) override { visual_server->scenario_set_environment(p_scenario, p_environment); }
	RID scenario_get_environment(RID p_scenario, RID p_ignored) override { return visual_server->scenario_get_environment(p_scenario, p_ignored); }
	void scenario_set_fallback_environment(RID p_scenario, RID p_environment) override { visual_server->scenario_set_fallback_environment(p_scenario, p_environment); }

	// Instances
	RID instance_create() override { return visual_server->instance_create(); }
	void instance_set_base(RID p_instance, RID p_base) override { visual_server->instance_set_base(p_instance, p_base); }
	RID instance_get_base(RID p_instance) override { return visual_server->instance_get_base(p_instance); }
	void instance_set_scenario(RID p_instance, RID p_scenario) override { visual_server->instance_set_scenario(p_instance, p_scenario); }
	RID instance_get_scenario(RID p_instance) override { return visual_server->instance_get_scenario(p_instance); }
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override { visual_server->instance_set_layer_mask(p_instance, p_mask); }
	uint32_t instance_get_layer_mask(RID p_instance) override { return visual_server->instance_get_layer_mask(p_instance); }
	AABB instance_get_base_aabb(RID p_instance) override { return visual_server->instance_get_base_aabb(p_instance); }
	void instance_set_transform(RID p_instance, const Transform &p_transform) override { visual_server->instance_set_transform(p_instance, p_transform); }
	Transform instance_get_transform(RID p_instance) override { return visual_server->instance_get_transform(p_instance); }
	void instance_attach_object_instance_ID(RID p_instance, uint32_t p_object_id) override { visual_server->instance_attach_object_instance_ID(p_instance, p_object_id); }
	uint32_t instance_get_object_instance_ID(RID p_instance) override { return visual_server->instance_get_object_instance_ID(p_instance); }
	void instance_set_morph_target_weight(RID p_instance, int p_target, float p_weight) override { visual_server->instance_set_morph_target_weight(p_instance, p_target, p_weight); }
	float instance_get_morph_target_weight(RID p_instance, int p_target) override { return visual_server->instance_get_morph_target_weight(p_instance, p_target); }
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override { visual_server->instance_attach_skeleton(p_instance, p_skeleton); }
	RID instance_get_skeleton(RID p_instance) override { return visual_server->instance_get_skeleton(p_instance); }
	void instance_set_exterior(RID p_instance, bool p_enabled) override { visual_server->instance_set_exterior(p_instance, p_enabled); }
	bool instance_is_exterior(RID p_instance) override { return visual_server->instance_is_exterior(p_instance); }
	void instance_set_room(RID p_instance, RID p_room) override { visual_server->instance_set_room(p_instance, p_room); }
	RID instance_get_room(RID p_instance) override { return visual_server->instance_get_room(p_instance); }
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override { visual_server->instance_set_extra_visibility_margin(p_instance, p_margin); }
	float instance_get_extra_visibility_margin(RID p_instance) override { return visual_server->instance_get_extra_visibility_margin(p_instance); }
	Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) override { return visual_server->instances_cull_aabb(p_aabb, p_scenario); }
	Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) override { return visual_server->instances_cull_ray(p_from, p_to, p_scenario); }
	Vector<RID> instances_cull_convex(const Vector<Plane> &p_planes, RID p_scenario) override { return visual_server->instances_cull_convex(p_planes, p_scenario); }
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) override { visual_server->instance_geometry_set_flag(p_instance, p_flag, p_enabled); }
	bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) override { return visual_server->instance_geometry_get_flag(p_instance, p_flag); }
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override { visual_server->instance_geometry_set_material_override(p_instance, p_material); }
	RID instance_geometry_get_material_override(RID p_instance) override { return visual_server->instance_geometry_get_material_override(p_instance); }
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) override { visual_server->instance_geometry_set_draw_range(p_instance, p_min, p_max); }
	float instance_geometry_get_draw_range_max(RID p_instance) override { return visual_server->instance_geometry_get_draw_range_max(p_instance); }
	float instance_geometry_get_draw_range_min(RID p_instance) override { return visual_server->instance_geometry_get_draw_range_min(p_instance); }
	void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) override { visual_server->instance_geometry_set_baked_light(p_instance, p_baked_light_instance); }
	RID instance_geometry_get_baked_light(RID p_instance) override { return visual_server->instance_geometry_get_baked_light(p_instance); }
	void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) override { visual_server->instance_geometry_set_baked_light_sampler(p_instance, p_sampler_instance); }
	RID instance_geometry_get_baked_light_sampler(RID p_instance) override { return visual_server->instance_geometry_get_baked_light_sampler(p_instance); }
	void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) override { visual_server->instance_geometry_set_baked_light_texture_index(p_instance, p_index); }
	int instance_geometry_get_baked_light_texture_index(RID p_instance) override { return visual_server->instance_geometry_get_baked_light_texture_index(p_instance); }
	void instance_light_set_enabled(RID p_instance, bool p_enabled) override { visual_server->instance_light_set_enabled(p_instance, p_enabled); }
	bool instance_light_is_enabled(RID p_instance) override { return visual_server->instance_light_is_enabled(p_instance); }

	// Canvases, canvas items, canvas lights, occluders and canvas item materials
	RID canvas_create() override { return visual_server->canvas_create(); }
	void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) override { visual_server->canvas_set_item_mirroring(p_canvas, p_item, p_mirroring); }
	Vector2 canvas_get_item_mirroring(RID p_canvas, RID p_item) override { return visual_server->canvas_get_item_mirroring(p_canvas, p_item); }
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override { visual_server->canvas_set_modulate(p_canvas, p_color); }
	RID canvas_item_create() override { return visual_server->canvas_item_create(); }
	void canvas_item_set_parent(RID p_item, RID p_parent) override { visual_server->canvas_item_set_parent(p_item, p_parent); }
	RID canvas_item_get_parent(RID p_item) override { return visual_server->canvas_item_get_parent(p_item); }
	void canvas_item_set_visible(RID p_item, bool p_visible) override { visual_server->canvas_item_set_visible(p_item, p_visible); }
	bool canvas_item_is_visible(RID p_item) override { return visual_server->canvas_item_is_visible(p_item); }
	void canvas_item_set_light_mask(RID p_item, int p_mask) override { visual_server->canvas_item_set_light_mask(p_item, p_mask); }
	void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override { visual_server->canvas_item_set_blend_mode(p_item, p_mode); }
	void canvas_item_attach_viewport(RID p_item, RID p_viewport) override { visual_server->canvas_item_attach_viewport(p_item, p_viewport); }
	void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) override { visual_server->canvas_item_set_transform(p_item, p_transform); }
	void canvas_item_set_clip(RID p_item, bool p_clip) override { visual_server->canvas_item_set_clip(p_item, p_clip); }
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) override { visual_server->canvas_item_set_distance_field_mode(p_item, p_enabled); }
	void canvas_item_set_custom_rect(RID p_item, bool p_enabled, const Rect2 &p_rect) override { visual_server->canvas_item_set_custom_rect(p_item, p_enabled, p_rect); }
	void canvas_item_set_opacity(RID p_item, float p_opacity) override { visual_server->canvas_item_set_opacity(p_item, p_opacity); }
	float canvas_item_get_opacity(RID p_item, float p_ignored) override { return visual_server->canvas_item_get_opacity(p_item, p_ignored); }
	void canvas_item_set_self_opacity(RID p_item, float p_opacity) override { visual_server->canvas_item_set_self_opacity(p_item, p_opacity); }
	float canvas_item_get_self_opacity(RID p_item, float p_ignored) override { return visual_server->canvas_item_get_self_opacity(p_item, p_ignored); }
	void canvas_item_set_on_top(RID p_item, bool p_enabled) override { visual_server->canvas_item_set_on_top(p_item, p_enabled); }
	bool canvas_item_is_on_top(RID p_item) override { return visual_server->canvas_item_is_on_top(p_item); }
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width) override { visual_server->canvas_item_add_line(p_item, p_from, p_to, p_color, p_width); }
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override { visual_server->canvas_item_add_rect(p_item, p_rect, p_color); }
	void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) override { visual_server->canvas_item_add_circle(p_item, p_pos, p_radius, p_color); }
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) override { visual_server->canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose); }
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) override { visual_server->canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose); }
	void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) override { visual_server->canvas_item_add_style_box(p_item, p_rect, p_texture, p_topleft, p_bottomright, p_draw_center, p_modulate); }
	void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width) override { visual_server->canvas_item_add_primitive(p_item, p_points, p_colors, p_uvs, p_texture, p_width); }
	void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture) override { visual_server->canvas_item_add_polygon(p_item, p_points, p_colors, p_uvs, p_texture); }
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, int p_count) override { visual_server->canvas_item_add_triangle_array(p_item, p_indices, p_points, p_colors, p_uvs, p_texture, p_count); }
	void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, RID p_texture) override { visual_server->canvas_item_add_triangle_array_ptr(p_item, p_count, p_indices, p_points, p_colors, p_uvs, p_texture); }
	void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) override { visual_server->canvas_item_add_set_transform(p_item, p_transform); }
	void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_mode) override { visual_server->canvas_item_add_set_blend_mode(p_item, p_mode); }
	void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override { visual_server->canvas_item_add_clip_ignore(p_item, p_ignore); }
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) override { visual_server->canvas_item_set_sort_children_by_y(p_item, p_enabled); }
	void canvas_item_set_z(RID p_item, int p_z) override { visual_server->canvas_item_set_z(p_item, p_z); }
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) override { visual_server->canvas_item_set_z_as_relative_to_parent(p_item, p_enabled); }
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) override { visual_server->canvas_item_set_copy_to_backbuffer(p_item, p_enabled, p_rect); }
	void canvas_item_clear(RID p_item) override { visual_server->canvas_item_clear(p_item); }
	void canvas_item_raise(RID p_item) override { visual_server->canvas_item_raise(p_item); }
	void canvas_item_set_material(RID p_item, RID p_material) override { visual_server->canvas_item_set_material(p_item, p_material); }
	void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) override { visual_server->canvas_item_set_use_parent_material(p_item, p_enabled); }
	RID canvas_light_create() override { return visual_server->canvas_light_create(); }
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override { visual_server->canvas_light_attach_to_canvas(p_light, p_canvas); }
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override { visual_server->canvas_light_set_enabled(p_light, p_enabled); }
	void canvas_light_set_scale(RID p_light, float p_scale) override { visual_server->canvas_light_set_scale(p_light, p_scale); }
	void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) override { visual_server->canvas_light_set_transform(p_light, p_transform); }
	void canvas_light_set_texture(RID p_light, RID p_texture) override { visual_server->canvas_light_set_texture(p_light, p_texture); }
	void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override { visual_server->canvas_light_set_texture_offset(p_light, p_offset); }
	void canvas_light_set_color(RID p_light, const Color &p_color) override { visual_server->canvas_light_set_color(p_light, p_color); }
	void canvas_light_set_height(RID p_light, float p_height) override { visual_server->canvas_light_set_height(p_light, p_height); }
	void canvas_light_set_energy(RID p_light, float p_energy) override { visual_server->canvas_light_set_energy(p_light, p_energy); }
	void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override { visual_server->canvas_light_set_z_range(p_light, p_min_z, p_max_z); }
	void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override { visual_server->canvas_light_set_layer_range(p_light, p_min_layer, p_max_layer); }
	void canvas_light_set_item_mask(RID p_light, int p_mask) override { visual_server->canvas_light_set_item_mask(p_light, p_mask); }
	void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) override { visual_server->canvas_light_set_item_shadow_mask(p_light, p_mask); }
	void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override { visual_server->canvas_light_set_mode(p_light, p_mode); }
	void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override { visual_server->canvas_light_set_shadow_enabled(p_light, p_enabled); }
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override { visual_server->canvas_light_set_shadow_buffer_size(p_light, p_size); }
	void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) override { visual_server->canvas_light_set_shadow_esm_multiplier(p_light, p_multiplier); }
	void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override { visual_server->canvas_light_set_shadow_color(p_light, p_color); }
	RID canvas_light_occluder_create() override { return visual_server->canvas_light_occluder_create(); }
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override { visual_server->canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas); }
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override { visual_server->canvas_light_occluder_set_enabled(p_occluder, p_enabled); }
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override { visual_server->canvas_light_occluder_set_polygon(p_occluder, p_polygon); }
	void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) override { visual_server->canvas_light_occluder_set_transform(p_occluder, p_transform); }
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override { visual_server->canvas_light_occluder_set_light_mask(p_occluder, p_mask); }
	RID canvas_occluder_polygon_create() override { return visual_server->canvas_occluder_polygon_create(); }
	void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) override { visual_server->canvas_occluder_polygon_set_shape(p_polygon, p_shape, p_closed); }
	void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_lines) override { visual_server->canvas_occluder_polygon_set_shape_as_lines(p_polygon, p_lines); }
	void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) override { visual_server->canvas_occluder_polygon_set_cull_mode(p_polygon, p_mode); }
	RID canvas_item_material_create() override { return visual_server->canvas_item_material_create(); }
	void canvas_item_material_set_shader(RID p_material, RID p_shader) override { visual_server->canvas_item_material_set_shader(p_material, p_shader); }
	void canvas_item_material_set_shader_param(RID p_material, const StringName &p_name, const Variant &p_value) override { visual_server->canvas_item_material_set_shader_param(p_material, p_name, p_value); }
	Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_name) override { return visual_server->canvas_item_material_get_shader_param(p_material, p_name); }
	void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) override { visual_server->canvas_item_material_set_shading_mode(p_material, p_mode); }

	// Cursors and black bars
	void cursor_set_rotation(float p_rotation, int p_cursor) override { visual_server->cursor_set_rotation(p_rotation, p_cursor); }
	void cursor_set_texture(RID p_texture, const Vector2 &p_hotspot, int p_cursor) override { visual_server->cursor_set_texture(p_texture, p_hotspot, p_cursor); }
	void cursor_set_visible(bool p_visible, int p_cursor) override { visual_server->cursor_set_visible(p_visible, p_cursor); }
	void cursor_set_pos(const Vector2 &p_pos, int p_cursor) override { visual_server->cursor_set_pos(p_pos, p_cursor); }
	void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override { visual_server->black_bars_set_margins(p_left, p_top, p_right, p_bottom); }
	void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override { visual_server->black_bars_set_images(p_left, p_top, p_right, p_bottom); }

	// Freeing and custom shade models
	void free(RID p_rid) override { visual_server->free(p_rid); }
	void custom_shade_model_set_shader(int p_model, RID p_shader) override { visual_server->custom_shade_model_set_shader(p_model, p_shader); }
	RID custom_shade_model_get_shader(int p_model) override { return visual_server->custom_shade_model_get_shader(p_model); }
	void custom_shade_model_set_name(int p_model, const String &p_name) override { visual_server->custom_shade_model_set_name(p_model, p_name); }
	String custom_shade_model_get_name(int p_model) override { return visual_server->custom_shade_model_get_name(p_model); }
	void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) override { visual_server->custom_shade_model_set_param_info(p_model, p_info); }
	void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_out_info) override { visual_server->custom_shade_model_get_param_info(p_model, p_out_info); }

	// Frame, lifecycle and built-in resources
	void draw() override { visual_server->draw(); }
	void sync() override { visual_server->sync(); }
	bool has_changed() const override { return visual_server->has_changed(); }
	void init() override { visual_server->init(); }
	void finish() override { visual_server->finish(); }
	int get_render_info(RenderInfo p_info) override { return visual_server->get_render_info(p_info); }
	RID get_test_cube() override { return visual_server->get_test_cube(); }
	void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) override { visual_server->set_boot_image(p_image, p_color, p_scale); }
	void set_default_clear_color(const Color &p_color) override { visual_server->set_default_clear_color(p_color); }
	bool has_feature(Features p_feature) override { return visual_server->has_feature(p_feature); }

	VisualServer *get_wrapped_server() const { return visual_server; }
	bool has_render_thread() const { return create_thread; }

	VisualServerWrapMT(VisualServer *p_contained, bool p_create_thread);
	~VisualServerWrapMT();
};
