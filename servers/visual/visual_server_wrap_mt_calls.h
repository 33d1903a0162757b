/*
 * Turns the forwarded part of the interface into data: list macros of entries that declare nothing
 * until VS_WRAP_CALLS_ALL is expanded under an includer's definitions of VS_PUSH1 to VS_PUSH7,
 * VS_RET0 to VS_RET3 and VS_SYNC2. In the wrapper, VS_RET1(uint32_t, texture_get_width, RID)
 * becomes an override taking one RID and returning
 * _ret<uint32_t>(&VisualServer::texture_get_width, p1), so the entry's kind decides whether a
 * caller waits. The digit must equal the number of argument types, and a type containing a bare
 * comma would be split in two by the preprocessor. Names such as ShaderMode are unqualified, so
 * expansion belongs where they resolve, as inside a class derived from VisualServer.
 */
#pragma once

// The visual server calls that VisualServerWrapMT forwards, written once and
// expanded by whoever includes this file: the wrapper into its forwarders,
// the tests into a recording server and into a call for each entry.
//
// One entry per call, in the interface's order within each list:
//   VS_PUSHn(name, T1..Tn)        returns nothing: queued, the caller goes on
//   VS_RETn(R, name, T1..Tn)      returns R: queued, the caller waits for it
//   VS_SYNCn(name, T1..Tn)        fills a list passed by pointer: queued, the
//                                 caller waits until it is filled
// The argument types are written exactly as the interface declares them.
//
// Not listed, because they are not plain forwarders: texture_create and
// mesh_create (pooled handles), has_feature (answered directly), init,
// finish, draw, sync and has_changed (the wrapper's lifecycle), and the
// eight operations whose base bodies run on the wrapper itself.

// Textures, shaders, materials, fixed materials, meshes, multimeshes,
// immediates and custom shade models: 99 calls (texture_create and
// mesh_create take pooled handles instead).
#define VS_WRAP_CALLS_RESOURCES \
	VS_PUSH5(texture_allocate, RID, int, int, Image::Format, uint32_t) \
	VS_PUSH3(texture_set_data, RID, const Image &, CubeMapSide) \
	VS_RET2(Image, texture_get_data, RID, CubeMapSide) \
	VS_PUSH2(texture_set_flags, RID, uint32_t) \
	VS_RET1(uint32_t, texture_get_flags, RID) \
	VS_RET1(Image::Format, texture_get_format, RID) \
	VS_RET1(uint32_t, texture_get_width, RID) \
	VS_RET1(uint32_t, texture_get_height, RID) \
	VS_PUSH3(texture_set_size_override, RID, int, int) \
	VS_RET1(bool, texture_can_stream, RID) \
	VS_PUSH3(texture_set_reload_hook, RID, uint32_t, const StringName &) \
	VS_RET1(RID, shader_create, ShaderMode) \
	VS_PUSH2(shader_set_mode, RID, ShaderMode) \
	VS_RET1(ShaderMode, shader_get_mode, RID) \
	VS_PUSH7(shader_set_code, RID, const String &, const String &, const String &, int, int, int) \
	VS_RET1(String, shader_get_fragment_code, RID) \
	VS_RET1(String, shader_get_vertex_code, RID) \
	VS_RET1(String, shader_get_light_code, RID) \
	VS_SYNC2(shader_get_param_list, RID, List<PropertyInfo> *) \
	VS_PUSH3(shader_set_default_texture_param, RID, const StringName &, RID) \
	VS_RET2(RID, shader_get_default_texture_param, RID, const StringName &) \
	VS_RET0(RID, material_create) \
	VS_PUSH2(material_set_shader, RID, RID) \
	VS_RET1(RID, material_get_shader, RID) \
	VS_PUSH3(material_set_param, RID, const StringName &, const Variant &) \
	VS_RET2(Variant, material_get_param, RID, const StringName &) \
	VS_PUSH3(material_set_flag, RID, MaterialFlag, bool) \
	VS_RET2(bool, material_get_flag, RID, MaterialFlag) \
	VS_PUSH2(material_set_depth_draw_mode, RID, MaterialDepthDrawMode) \
	VS_RET1(MaterialDepthDrawMode, material_get_depth_draw_mode, RID) \
	VS_PUSH2(material_set_blend_mode, RID, MaterialBlendMode) \
	VS_RET1(MaterialBlendMode, material_get_blend_mode, RID) \
	VS_PUSH2(material_set_line_width, RID, float) \
	VS_RET1(float, material_get_line_width, RID) \
	VS_RET0(RID, fixed_material_create) \
	VS_PUSH3(fixed_material_set_flag, RID, FixedMaterialFlags, bool) \
	VS_RET2(bool, fixed_material_get_flag, RID, FixedMaterialFlags) \
	VS_PUSH3(fixed_material_set_param, RID, FixedMaterialParam, const Variant &) \
	VS_RET2(Variant, fixed_material_get_param, RID, FixedMaterialParam) \
	VS_PUSH3(fixed_material_set_texture, RID, FixedMaterialParam, RID) \
	VS_RET2(RID, fixed_material_get_texture, RID, FixedMaterialParam) \
	VS_PUSH2(fixed_material_set_light_shader, RID, FixedMaterialLightShader) \
	VS_RET1(FixedMaterialLightShader, fixed_material_get_light_shader, RID) \
	VS_PUSH3(fixed_material_set_texcoord_mode, RID, FixedMaterialParam, FixedMaterialTexCoordMode) \
	VS_RET2(FixedMaterialTexCoordMode, fixed_material_get_texcoord_mode, RID, FixedMaterialParam) \
	VS_PUSH2(fixed_material_set_uv_transform, RID, const Transform &) \
	VS_RET1(Transform, fixed_material_get_uv_transform, RID) \
	VS_PUSH2(fixed_material_set_point_size, RID, float) \
	VS_RET1(float, fixed_material_get_point_size, RID) \
	VS_PUSH5(mesh_add_surface, RID, PrimitiveType, const Array &, const Array &, bool) \
	VS_RET2(Array, mesh_get_surface_arrays, RID, int) \
	VS_RET2(Array, mesh_get_surface_morph_arrays, RID, int) \
	VS_PUSH2(mesh_add_custom_surface, RID, const Variant &) \
	VS_PUSH2(mesh_set_morph_target_count, RID, int) \
	VS_RET1(int, mesh_get_morph_target_count, RID) \
	VS_PUSH2(mesh_set_morph_target_mode, RID, MorphTargetMode) \
	VS_RET1(MorphTargetMode, mesh_get_morph_target_mode, RID) \
	VS_PUSH4(mesh_surface_set_material, RID, int, RID, bool) \
	VS_RET2(RID, mesh_surface_get_material, RID, int) \
	VS_RET2(int, mesh_surface_get_array_len, RID, int) \
	VS_RET2(int, mesh_surface_get_array_index_len, RID, int) \
	VS_RET2(uint32_t, mesh_surface_get_format, RID, int) \
	VS_RET2(PrimitiveType, mesh_surface_get_primitive_type, RID, int) \
	VS_PUSH2(mesh_remove_surface, RID, int) \
	VS_RET1(int, mesh_get_surface_count, RID) \
	VS_PUSH2(mesh_set_custom_aabb, RID, const AABB &) \
	VS_RET1(AABB, mesh_get_custom_aabb, RID) \
	VS_PUSH1(mesh_clear, RID) \
	VS_RET0(RID, multimesh_create) \
	VS_PUSH2(multimesh_set_instance_count, RID, int) \
	VS_RET1(int, multimesh_get_instance_count, RID) \
	VS_PUSH2(multimesh_set_mesh, RID, RID) \
	VS_PUSH2(multimesh_set_aabb, RID, const AABB &) \
	VS_PUSH3(multimesh_instance_set_transform, RID, int, const Transform &) \
	VS_PUSH3(multimesh_instance_set_color, RID, int, const Color &) \
	VS_RET1(RID, multimesh_get_mesh, RID) \
	VS_RET2(AABB, multimesh_get_aabb, RID, const AABB &) \
	VS_RET2(Transform, multimesh_instance_get_transform, RID, int) \
	VS_RET2(Color, multimesh_instance_get_color, RID, int) \
	VS_PUSH2(multimesh_set_visible_instances, RID, int) \
	VS_RET1(int, multimesh_get_visible_instances, RID) \
	VS_RET0(RID, immediate_create) \
	VS_PUSH3(immediate_begin, RID, PrimitiveType, RID) \
	VS_PUSH2(immediate_vertex, RID, const Vector3 &) \
	VS_PUSH2(immediate_normal, RID, const Vector3 &) \
	VS_PUSH2(immediate_tangent, RID, const Plane &) \
	VS_PUSH2(immediate_color, RID, const Color &) \
	VS_PUSH2(immediate_uv, RID, const Vector2 &) \
	VS_PUSH2(immediate_uv2, RID, const Vector2 &) \
	VS_PUSH1(immediate_end, RID) \
	VS_PUSH1(immediate_clear, RID) \
	VS_PUSH2(immediate_set_material, RID, RID) \
	VS_RET1(RID, immediate_get_material, RID) \
	VS_PUSH2(custom_shade_model_set_shader, int, RID) \
	VS_RET1(RID, custom_shade_model_get_shader, int) \
	VS_PUSH2(custom_shade_model_set_name, int, const String &) \
	VS_RET1(String, custom_shade_model_get_name, int) \
	VS_PUSH2(custom_shade_model_set_param_info, int, const List<PropertyInfo> &) \
	VS_SYNC2(custom_shade_model_get_param_info, int, List<PropertyInfo> *)

// Particles, lights, skeletons, rooms, portals, baked lights and light
// samplers: 94 calls.
#define VS_WRAP_CALLS_EFFECTS \
	VS_RET0(RID, particles_create) \
	VS_PUSH2(particles_set_amount, RID, int) \
	VS_RET1(int, particles_get_amount, RID) \
	VS_PUSH2(particles_set_emitting, RID, bool) \
	VS_RET1(bool, particles_is_emitting, RID) \
	VS_PUSH2(particles_set_visibility_aabb, RID, const AABB &) \
	VS_RET1(AABB, particles_get_visibility_aabb, RID) \
	VS_PUSH2(particles_set_emission_half_extents, RID, const Vector3 &) \
	VS_RET1(Vector3, particles_get_emission_half_extents, RID) \
	VS_PUSH2(particles_set_emission_base_velocity, RID, const Vector3 &) \
	VS_RET1(Vector3, particles_get_emission_base_velocity, RID) \
	VS_PUSH2(particles_set_emission_points, RID, const DVector<Vector3> &) \
	VS_RET1(DVector<Vector3>, particles_get_emission_points, RID) \
	VS_PUSH2(particles_set_gravity_normal, RID, const Vector3 &) \
	VS_RET1(Vector3, particles_get_gravity_normal, RID) \
	VS_PUSH3(particles_set_variable, RID, ParticleVariable, float) \
	VS_RET2(float, particles_get_variable, RID, ParticleVariable) \
	VS_PUSH3(particles_set_randomness, RID, ParticleVariable, float) \
	VS_RET2(float, particles_get_randomness, RID, ParticleVariable) \
	VS_PUSH2(particles_set_color_phases, RID, int) \
	VS_RET1(int, particles_get_color_phases, RID) \
	VS_PUSH3(particles_set_color_phase_pos, RID, int, float) \
	VS_RET2(float, particles_get_color_phase_pos, RID, int) \
	VS_PUSH3(particles_set_color_phase_color, RID, int, const Color &) \
	VS_RET2(Color, particles_get_color_phase_color, RID, int) \
	VS_PUSH2(particles_set_attractors, RID, int) \
	VS_RET1(int, particles_get_attractors, RID) \
	VS_PUSH3(particles_set_attractor_pos, RID, int, const Vector3 &) \
	VS_RET2(Vector3, particles_get_attractor_pos, RID, int) \
	VS_PUSH3(particles_set_attractor_strength, RID, int, float) \
	VS_RET2(float, particles_get_attractor_strength, RID, int) \
	VS_PUSH3(particles_set_material, RID, RID, bool) \
	VS_RET1(RID, particles_get_material, RID) \
	VS_PUSH2(particles_set_height_from_velocity, RID, bool) \
	VS_RET1(bool, particles_has_height_from_velocity, RID) \
	VS_PUSH2(particles_set_use_local_coordinates, RID, bool) \
	VS_RET1(bool, particles_is_using_local_coordinates, RID) \
	VS_RET1(RID, light_create, LightType) \
	VS_RET1(LightType, light_get_type, RID) \
	VS_PUSH3(light_set_color, RID, LightColor, const Color &) \
	VS_RET2(Color, light_get_color, RID, LightColor) \
	VS_PUSH2(light_set_shadow, RID, bool) \
	VS_RET1(bool, light_has_shadow, RID) \
	VS_PUSH2(light_set_volumetric, RID, bool) \
	VS_RET1(bool, light_is_volumetric, RID) \
	VS_PUSH2(light_set_projector, RID, RID) \
	VS_RET1(RID, light_get_projector, RID) \
	VS_PUSH3(light_set_param, RID, LightParam, float) \
	VS_RET2(float, light_get_param, RID, LightParam) \
	VS_PUSH2(light_set_operator, RID, LightOp) \
	VS_RET1(LightOp, light_get_operator, RID) \
	VS_PUSH2(light_omni_set_shadow_mode, RID, LightOmniShadowMode) \
	VS_RET1(LightOmniShadowMode, light_omni_get_shadow_mode, RID) \
	VS_PUSH2(light_directional_set_shadow_mode, RID, LightDirectionalShadowMode) \
	VS_RET1(LightDirectionalShadowMode, light_directional_get_shadow_mode, RID) \
	VS_PUSH3(light_directional_set_shadow_param, RID, LightDirectionalShadowParam, float) \
	VS_RET2(float, light_directional_get_shadow_param, RID, LightDirectionalShadowParam) \
	VS_RET0(RID, skeleton_create) \
	VS_PUSH2(skeleton_resize, RID, int) \
	VS_RET1(int, skeleton_get_bone_count, RID) \
	VS_PUSH3(skeleton_bone_set_transform, RID, int, const Transform &) \
	VS_RET2(Transform, skeleton_bone_get_transform, RID, int) \
	VS_RET0(RID, room_create) \
	VS_PUSH2(room_set_bounds, RID, const BSP_Tree &) \
	VS_RET1(BSP_Tree, room_get_bounds, RID) \
	VS_RET0(RID, portal_create) \
	VS_PUSH2(portal_set_shape, RID, const Vector<Vector2> &) \
	VS_RET1(Vector<Vector2>, portal_get_shape, RID) \
	VS_PUSH2(portal_set_enabled, RID, bool) \
	VS_RET1(bool, portal_is_enabled, RID) \
	VS_PUSH2(portal_set_disable_distance, RID, float) \
	VS_RET1(float, portal_get_disable_distance, RID) \
	VS_PUSH2(portal_set_disabled_color, RID, const Color &) \
	VS_RET1(Color, portal_get_disabled_color, RID) \
	VS_PUSH2(portal_set_connect_range, RID, float) \
	VS_RET1(float, portal_get_connect_range, RID) \
	VS_RET0(RID, baked_light_create) \
	VS_PUSH2(baked_light_set_mode, RID, BakedLightMode) \
	VS_RET1(BakedLightMode, baked_light_get_mode, RID) \
	VS_PUSH2(baked_light_set_octree, RID, const DVector<uint8_t> &) \
	VS_RET1(DVector<uint8_t>, baked_light_get_octree, RID) \
	VS_PUSH2(baked_light_set_light, RID, const DVector<uint8_t> &) \
	VS_RET1(DVector<uint8_t>, baked_light_get_light, RID) \
	VS_PUSH2(baked_light_set_sampler_octree, RID, const DVector<int> &) \
	VS_RET1(DVector<int>, baked_light_get_sampler_octree, RID) \
	VS_PUSH2(baked_light_set_lightmap_multiplier, RID, float) \
	VS_RET1(float, baked_light_get_lightmap_multiplier, RID) \
	VS_PUSH3(baked_light_add_lightmap, RID, RID, int) \
	VS_PUSH1(baked_light_clear_lightmaps, RID) \
	VS_RET0(RID, baked_light_sampler_create) \
	VS_PUSH3(baked_light_sampler_set_param, RID, BakedLightSamplerParam, float) \
	VS_RET2(float, baked_light_sampler_get_param, RID, BakedLightSamplerParam) \
	VS_PUSH2(baked_light_sampler_set_resolution, RID, int) \
	VS_RET1(int, baked_light_sampler_get_resolution, RID)

// Cameras, viewports, environments, scenarios, instances, cursors, black
// bars and global settings: 107 calls (has_feature, answered directly, is
// the 108th).
#define VS_WRAP_CALLS_SCENE \
	VS_RET0(RID, camera_create) \
	VS_PUSH4(camera_set_perspective, RID, float, float, float) \
	VS_PUSH4(camera_set_orthogonal, RID, float, float, float) \
	VS_PUSH2(camera_set_transform, RID, const Transform &) \
	VS_PUSH2(camera_set_visible_layers, RID, uint32_t) \
	VS_RET1(uint32_t, camera_get_visible_layers, RID) \
	VS_PUSH2(camera_set_environment, RID, RID) \
	VS_RET1(RID, camera_get_environment, RID) \
	VS_PUSH2(camera_set_use_vertical_aspect, RID, bool) \
	VS_RET2(bool, camera_is_using_vertical_aspect, RID, bool) \
	VS_RET0(RID, viewport_create) \
	VS_PUSH2(viewport_attach_to_screen, RID, int) \
	VS_PUSH1(viewport_detach, RID) \
	VS_PUSH2(viewport_set_render_target_to_screen_rect, RID, const Rect2 &) \
	VS_PUSH2(viewport_set_as_render_target, RID, bool) \
	VS_PUSH2(viewport_set_render_target_update_mode, RID, RenderTargetUpdateMode) \
	VS_RET1(RenderTargetUpdateMode, viewport_get_render_target_update_mode, RID) \
	VS_RET1(RID, viewport_get_render_target_texture, RID) \
	VS_PUSH2(viewport_set_render_target_vflip, RID, bool) \
	VS_RET1(bool, viewport_get_render_target_vflip, RID) \
	VS_PUSH2(viewport_set_render_target_clear_on_new_frame, RID, bool) \
	VS_RET1(bool, viewport_get_render_target_clear_on_new_frame, RID) \
	VS_PUSH1(viewport_render_target_clear, RID) \
	VS_PUSH1(viewport_queue_screen_capture, RID) \
	VS_RET1(Image, viewport_get_screen_capture, RID) \
	VS_PUSH2(viewport_set_rect, RID, const ViewportRect &) \
	VS_RET1(ViewportRect, viewport_get_rect, RID) \
	VS_PUSH2(viewport_set_hide_scenario, RID, bool) \
	VS_PUSH2(viewport_set_hide_canvas, RID, bool) \
	VS_PUSH2(viewport_set_disable_environment, RID, bool) \
	VS_PUSH2(viewport_attach_camera, RID, RID) \
	VS_PUSH2(viewport_set_scenario, RID, RID) \
	VS_RET1(RID, viewport_get_attached_camera, RID) \
	VS_RET1(RID, viewport_get_scenario, RID) \
	VS_PUSH2(viewport_attach_canvas, RID, RID) \
	VS_PUSH2(viewport_remove_canvas, RID, RID) \
	VS_PUSH3(viewport_set_canvas_transform, RID, RID, const Matrix32 &) \
	VS_RET2(Matrix32, viewport_get_canvas_transform, RID, RID) \
	VS_PUSH2(viewport_set_transparent_background, RID, bool) \
	VS_RET1(bool, viewport_has_transparent_background, RID) \
	VS_PUSH2(viewport_set_global_canvas_transform, RID, const Matrix32 &) \
	VS_RET1(Matrix32, viewport_get_global_canvas_transform, RID) \
	VS_PUSH3(viewport_set_canvas_layer, RID, RID, int) \
	VS_RET0(RID, environment_create) \
	VS_PUSH2(environment_set_background, RID, EnvironmentBG) \
	VS_RET1(EnvironmentBG, environment_get_background, RID) \
	VS_PUSH3(environment_set_background_param, RID, EnvironmentBGParam, const Variant &) \
	VS_RET2(Variant, environment_get_background_param, RID, EnvironmentBGParam) \
	VS_PUSH3(environment_set_enable_fx, RID, EnvironmentFx, bool) \
	VS_RET2(bool, environment_is_fx_enabled, RID, EnvironmentFx) \
	VS_PUSH3(environment_fx_set_param, RID, EnvironmentFxParam, const Variant &) \
	VS_RET2(Variant, environment_fx_get_param, RID, EnvironmentFxParam) \
	VS_RET0(RID, scenario_create) \
	VS_PUSH2(scenario_set_debug, RID, ScenarioDebugMode) \
	VS_PUSH2(scenario_set_environment, RID, RID) \
	VS_RET2(RID, scenario_get_environment, RID, RID) \
	VS_PUSH2(scenario_set_fallback_environment, RID, RID) \
	VS_RET0(RID, instance_create) \
	VS_PUSH2(instance_set_base, RID, RID) \
	VS_RET1(RID, instance_get_base, RID) \
	VS_PUSH2(instance_set_scenario, RID, RID) \
	VS_RET1(RID, instance_get_scenario, RID) \
	VS_PUSH2(instance_set_layer_mask, RID, uint32_t) \
	VS_RET1(uint32_t, instance_get_layer_mask, RID) \
	VS_RET1(AABB, instance_get_base_aabb, RID) \
	VS_PUSH2(instance_set_transform, RID, const Transform &) \
	VS_RET1(Transform, instance_get_transform, RID) \
	VS_PUSH2(instance_attach_object_instance_ID, RID, uint32_t) \
	VS_RET1(uint32_t, instance_get_object_instance_ID, RID) \
	VS_PUSH3(instance_set_morph_target_weight, RID, int, float) \
	VS_RET2(float, instance_get_morph_target_weight, RID, int) \
	VS_PUSH2(instance_attach_skeleton, RID, RID) \
	VS_RET1(RID, instance_get_skeleton, RID) \
	VS_PUSH2(instance_set_exterior, RID, bool) \
	VS_RET1(bool, instance_is_exterior, RID) \
	VS_PUSH2(instance_set_room, RID, RID) \
	VS_RET1(RID, instance_get_room, RID) \
	VS_PUSH2(instance_set_extra_visibility_margin, RID, float) \
	VS_RET1(float, instance_get_extra_visibility_margin, RID) \
	VS_RET2(Vector<RID>, instances_cull_aabb, const AABB &, RID) \
	VS_RET3(Vector<RID>, instances_cull_ray, const Vector3 &, const Vector3 &, RID) \
	VS_RET2(Vector<RID>, instances_cull_convex, const Vector<Plane> &, RID) \
	VS_PUSH3(instance_geometry_set_flag, RID, InstanceFlags, bool) \
	VS_RET2(bool, instance_geometry_get_flag, RID, InstanceFlags) \
	VS_PUSH2(instance_geometry_set_material_override, RID, RID) \
	VS_RET1(RID, instance_geometry_get_material_override, RID) \
	VS_PUSH3(instance_geometry_set_draw_range, RID, float, float) \
	VS_RET1(float, instance_geometry_get_draw_range_max, RID) \
	VS_RET1(float, instance_geometry_get_draw_range_min, RID) \
	VS_PUSH2(instance_geometry_set_baked_light, RID, RID) \
	VS_RET1(RID, instance_geometry_get_baked_light, RID) \
	VS_PUSH2(instance_geometry_set_baked_light_sampler, RID, RID) \
	VS_RET1(RID, instance_geometry_get_baked_light_sampler, RID) \
	VS_PUSH2(instance_geometry_set_baked_light_texture_index, RID, int) \
	VS_RET1(int, instance_geometry_get_baked_light_texture_index, RID) \
	VS_PUSH2(instance_light_set_enabled, RID, bool) \
	VS_RET1(bool, instance_light_is_enabled, RID) \
	VS_PUSH2(cursor_set_rotation, float, int) \
	VS_PUSH3(cursor_set_texture, RID, const Vector2 &, int) \
	VS_PUSH2(cursor_set_visible, bool, int) \
	VS_PUSH2(cursor_set_pos, const Vector2 &, int) \
	VS_PUSH4(black_bars_set_margins, int, int, int, int) \
	VS_PUSH4(black_bars_set_images, RID, RID, RID, RID) \
	VS_RET1(int, get_render_info, RenderInfo) \
	VS_RET0(RID, get_test_cube) \
	VS_PUSH3(set_boot_image, const Image &, const Color &, bool) \
	VS_PUSH1(set_default_clear_color, const Color &)

// Canvases, canvas items, canvas lights, light occluders, occluder polygons
// and canvas item materials: 77 calls.
#define VS_WRAP_CALLS_CANVAS \
	VS_RET0(RID, canvas_create) \
	VS_PUSH3(canvas_set_item_mirroring, RID, RID, const Vector2 &) \
	VS_RET2(Vector2, canvas_get_item_mirroring, RID, RID) \
	VS_PUSH2(canvas_set_modulate, RID, const Color &) \
	VS_RET0(RID, canvas_item_create) \
	VS_PUSH2(canvas_item_set_parent, RID, RID) \
	VS_RET1(RID, canvas_item_get_parent, RID) \
	VS_PUSH2(canvas_item_set_visible, RID, bool) \
	VS_RET1(bool, canvas_item_is_visible, RID) \
	VS_PUSH2(canvas_item_set_light_mask, RID, int) \
	VS_PUSH2(canvas_item_set_blend_mode, RID, MaterialBlendMode) \
	VS_PUSH2(canvas_item_attach_viewport, RID, RID) \
	VS_PUSH2(canvas_item_set_transform, RID, const Matrix32 &) \
	VS_PUSH2(canvas_item_set_clip, RID, bool) \
	VS_PUSH2(canvas_item_set_distance_field_mode, RID, bool) \
	VS_PUSH3(canvas_item_set_custom_rect, RID, bool, const Rect2 &) \
	VS_PUSH2(canvas_item_set_opacity, RID, float) \
	VS_RET2(float, canvas_item_get_opacity, RID, float) \
	VS_PUSH2(canvas_item_set_self_opacity, RID, float) \
	VS_RET2(float, canvas_item_get_self_opacity, RID, float) \
	VS_PUSH2(canvas_item_set_on_top, RID, bool) \
	VS_RET1(bool, canvas_item_is_on_top, RID) \
	VS_PUSH5(canvas_item_add_line, RID, const Vector2 &, const Vector2 &, const Color &, float) \
	VS_PUSH3(canvas_item_add_rect, RID, const Rect2 &, const Color &) \
	VS_PUSH4(canvas_item_add_circle, RID, const Vector2 &, float, const Color &) \
	VS_PUSH6(canvas_item_add_texture_rect, RID, const Rect2 &, RID, bool, const Color &, bool) \
	VS_PUSH6(canvas_item_add_texture_rect_region, RID, const Rect2 &, RID, const Rect2 &, const Color &, bool) \
	VS_PUSH7(canvas_item_add_style_box, RID, const Rect2 &, RID, const Vector2 &, const Vector2 &, bool, const Color &) \
	VS_PUSH6(canvas_item_add_primitive, RID, const Vector<Vector2> &, const Vector<Color> &, const Vector<Vector2> &, RID, float) \
	VS_PUSH5(canvas_item_add_polygon, RID, const Vector<Vector2> &, const Vector<Color> &, const Vector<Vector2> &, RID) \
	VS_PUSH7(canvas_item_add_triangle_array, RID, const Vector<int> &, const Vector<Vector2> &, const Vector<Color> &, const Vector<Vector2> &, RID, int) \
	VS_PUSH7(canvas_item_add_triangle_array_ptr, RID, int, const int *, const Vector2 *, const Color *, const Vector2 *, RID) \
	VS_PUSH2(canvas_item_add_set_transform, RID, const Matrix32 &) \
	VS_PUSH2(canvas_item_add_set_blend_mode, RID, MaterialBlendMode) \
	VS_PUSH2(canvas_item_add_clip_ignore, RID, bool) \
	VS_PUSH2(canvas_item_set_sort_children_by_y, RID, bool) \
	VS_PUSH2(canvas_item_set_z, RID, int) \
	VS_PUSH2(canvas_item_set_z_as_relative_to_parent, RID, bool) \
	VS_PUSH3(canvas_item_set_copy_to_backbuffer, RID, bool, const Rect2 &) \
	VS_PUSH1(canvas_item_clear, RID) \
	VS_PUSH1(canvas_item_raise, RID) \
	VS_PUSH2(canvas_item_set_material, RID, RID) \
	VS_PUSH2(canvas_item_set_use_parent_material, RID, bool) \
	VS_RET0(RID, canvas_light_create) \
	VS_PUSH2(canvas_light_attach_to_canvas, RID, RID) \
	VS_PUSH2(canvas_light_set_enabled, RID, bool) \
	VS_PUSH2(canvas_light_set_scale, RID, float) \
	VS_PUSH2(canvas_light_set_transform, RID, const Matrix32 &) \
	VS_PUSH2(canvas_light_set_texture, RID, RID) \
	VS_PUSH2(canvas_light_set_texture_offset, RID, const Vector2 &) \
	VS_PUSH2(canvas_light_set_color, RID, const Color &) \
	VS_PUSH2(canvas_light_set_height, RID, float) \
	VS_PUSH2(canvas_light_set_energy, RID, float) \
	VS_PUSH3(canvas_light_set_z_range, RID, int, int) \
	VS_PUSH3(canvas_light_set_layer_range, RID, int, int) \
	VS_PUSH2(canvas_light_set_item_mask, RID, int) \
	VS_PUSH2(canvas_light_set_item_shadow_mask, RID, int) \
	VS_PUSH2(canvas_light_set_mode, RID, CanvasLightMode) \
	VS_PUSH2(canvas_light_set_shadow_enabled, RID, bool) \
	VS_PUSH2(canvas_light_set_shadow_buffer_size, RID, int) \
	VS_PUSH2(canvas_light_set_shadow_esm_multiplier, RID, float) \
	VS_PUSH2(canvas_light_set_shadow_color, RID, const Color &) \
	VS_RET0(RID, canvas_light_occluder_create) \
	VS_PUSH2(canvas_light_occluder_attach_to_canvas, RID, RID) \
	VS_PUSH2(canvas_light_occluder_set_enabled, RID, bool) \
	VS_PUSH2(canvas_light_occluder_set_polygon, RID, RID) \
	VS_PUSH2(canvas_light_occluder_set_transform, RID, const Matrix32 &) \
	VS_PUSH2(canvas_light_occluder_set_light_mask, RID, int) \
	VS_RET0(RID, canvas_occluder_polygon_create) \
	VS_PUSH3(canvas_occluder_polygon_set_shape, RID, const DVector<Vector2> &, bool) \
	VS_PUSH2(canvas_occluder_polygon_set_shape_as_lines, RID, const DVector<Vector2> &) \
	VS_PUSH2(canvas_occluder_polygon_set_cull_mode, RID, CanvasOccluderPolygonCullMode) \
	VS_RET0(RID, canvas_item_material_create) \
	VS_PUSH2(canvas_item_material_set_shader, RID, RID) \
	VS_PUSH3(canvas_item_material_set_shader_param, RID, const StringName &, const Variant &) \
	VS_RET2(Variant, canvas_item_material_get_shader_param, RID, const StringName &) \
	VS_PUSH2(canvas_item_material_set_shading_mode, RID, CanvasItemShadingMode)

// Releasing any handle.
#define VS_WRAP_CALLS_FREE \
	VS_PUSH1(free, RID)

// The one name an includer expands; a new list reaches the wrapper only once it is added here. The
// entry macros are looked up at the point of expansion, not here, so they may be defined after the
// include, undefined afterwards and defined differently for another expansion. Nothing separates
// the entries, so each definition must expand to something complete, as the wrapper's whole
// function bodies do. In the lists every line but the last needs its backslash, and a // comment
// between entries would swallow the rest of the list, since lines are joined before comments are
// removed.
#define VS_WRAP_CALLS_ALL \
	VS_WRAP_CALLS_RESOURCES \
	VS_WRAP_CALLS_EFFECTS \
	VS_WRAP_CALLS_SCENE \
	VS_WRAP_CALLS_CANVAS \
	VS_WRAP_CALLS_FREE
