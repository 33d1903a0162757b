# Written by scripts/make_test_batches.py: batches of test files that
# cannot change what one another mean (see tests/CMakeLists.txt). A file
# not named here is compiled alone.
orvane_test_batch(core_tests core_0
  tests/core/bind/test_core_bind.cpp
  tests/core/io/test_file_access_encrypted.cpp
  tests/core/os/test_main_loop.cpp
  tests/core/os/test_memory.cpp
  tests/core/test_list.cpp
  tests/core/test_script_debugger_local.cpp
  tests/core/test_script_debugger_remote.cpp
  tests/core/test_string_db.cpp
)
orvane_test_batch(core_tests core_1
  tests/core/io/test_compression.cpp
  tests/core/io/test_http_client.cpp
  tests/core/io/test_json.cpp
  tests/core/math/test_math_funcs.cpp
  tests/core/os/test_memory_pool_dynamic_static.cpp
  tests/core/test_global_constants.cpp
  tests/core/test_rid.cpp
  tests/core/test_vmap.cpp
)
orvane_test_batch(core_tests core_2
  tests/core/io/test_config_file.cpp
  tests/core/io/test_ip.cpp
  tests/core/io/test_resource_format_binary.cpp
  tests/core/io/test_translation_loader_po.cpp
  tests/core/math/test_camera_matrix.cpp
  tests/core/test_compressed_translation.cpp
  tests/core/test_node_path.cpp
  tests/core/test_object_type_db.cpp
)
orvane_test_batch(core_tests core_3
  tests/core/io/test_file_access_compressed.cpp
  tests/core/io/test_stream_peer.cpp
  tests/core/io/test_xml_parser.cpp
  tests/core/math/test_triangle_mesh.cpp
  tests/core/test_command_queue_mt.cpp
  tests/core/test_input_map.cpp
  tests/core/test_object_threads.cpp
  tests/core/test_reference.cpp
)
orvane_test_batch(core_tests core_4
  tests/core/io/test_file_access_memory.cpp
  tests/core/io/test_file_access_pack.cpp
  tests/core/io/test_ip_address.cpp
  tests/core/math/test_geometry.cpp
  tests/core/math/test_matrix3.cpp
  tests/core/test_map.cpp
  tests/core/test_sort.cpp
  tests/core/test_vector_char.cpp
)
orvane_test_batch(core_tests core_5
  tests/core/io/test_file_access_network.cpp
  tests/core/io/test_file_access_zip.cpp
  tests/core/io/test_image_loader.cpp
  tests/core/io/test_marshalls.cpp
  tests/core/test_object.cpp
  tests/core/test_script_language.cpp
  tests/core/test_variant_object.cpp
  tests/core/test_variant_op.cpp
)
orvane_test_batch(core_tests core_6
  tests/core/io/test_packet_peer.cpp
  tests/core/io/test_packet_peer_stream.cpp
  tests/core/io/test_resource_format_xml.cpp
  tests/core/math/test_octree.cpp
  tests/core/math/test_triangulator.cpp
  tests/core/os/test_thread.cpp
  tests/core/test_hash_map.cpp
  tests/core/test_resource.cpp
)
orvane_test_batch(core_tests core_7
  tests/core/math/test_aabb.cpp
  tests/core/test_dictionary.cpp
  tests/core/test_dvector.cpp
  tests/core/test_globals.cpp
  tests/core/test_message_queue.cpp
  tests/core/test_packed_data_container.cpp
  tests/core/test_register_core_types.cpp
  tests/core/test_variant_call.cpp
)
orvane_test_batch(core_tests core_8
  tests/core/math/test_bsp_tree.cpp
  tests/core/math/test_face3.cpp
  tests/core/math/test_plane.cpp
  tests/core/math/test_quat.cpp
  tests/core/math/test_quick_hull.cpp
  tests/core/math/test_transform.cpp
  tests/core/test_array.cpp
  tests/core/test_image_edit.cpp
)
orvane_test_batch(core_tests core_9
  tests/core/math/test_math_2d.cpp
  tests/core/math/test_vector3.cpp
  tests/core/test_error_macros.cpp
  tests/core/test_md5.cpp
  tests/core/test_print_string.cpp
  tests/core/test_ustring_edit.cpp
  tests/core/test_ustring_format.cpp
  tests/core/test_vector.cpp
)
orvane_test_batch(core_tests core_10
  tests/core/math/test_triangulate.cpp
  tests/core/os/test_file_access.cpp
  tests/core/os/test_keyboard.cpp
  tests/core/test_byte_ring.cpp
  tests/core/test_color.cpp
  tests/core/test_image.cpp
  tests/core/test_image_compress.cpp
  tests/core/test_image_resize.cpp
)
orvane_test_batch(core_tests core_11
  tests/core/test_globals_files.cpp
  tests/core/test_method_bind.cpp
  tests/core/test_object_signals.cpp
  tests/core/test_path_remap.cpp
  tests/core/test_translation.cpp
  tests/core/test_ustring.cpp
  tests/core/test_ustring_number.cpp
  tests/core/test_variant.cpp
)
orvane_test_batch(drivers_tests drivers_0
  tests/drivers/alsa/test_audio_driver_alsa.cpp
  tests/drivers/openssl/test_stream_peer_openssl.cpp
  tests/drivers/unix/test_stream_peer_tcp_posix.cpp
  tests/drivers/zumel/test_event_stream_zumel.cpp
  tests/drivers/zumel/test_zp_render.cpp
)
orvane_test_batch(drivers_tests drivers_1
  tests/drivers/audio/test_file_stream_playback.cpp
  tests/drivers/opus/test_audio_stream_opus.cpp
  tests/drivers/test_compressed_audio_fixtures.cpp
)
orvane_test_batch(drivers_tests drivers_2
  tests/drivers/dds/test_texture_loader_dds.cpp
  tests/drivers/etc1/test_image_etc.cpp
  tests/drivers/gles2/test_shader_compiler_gles2_gl.cpp
  tests/drivers/pvr/test_texture_loader_pvr.cpp
  tests/drivers/webp/test_image_loader_webp.cpp
  tests/drivers/zumel/test_zp_player.cpp
  tests/drivers/zumel/test_zp_song.cpp
)
orvane_test_batch(drivers_tests drivers_3
  tests/drivers/gles2/test_rasterizer_gles2.cpp
  tests/drivers/png/test_image_loader_png.cpp
  tests/drivers/test_register_driver_types.cpp
)
orvane_test_batch(drivers_tests drivers_4
  tests/drivers/gles2/test_rasterizer_gles2_light.cpp
  tests/drivers/gles2/test_shader_compiler_gles2.cpp
  tests/drivers/unix/test_file_access_unix.cpp
  tests/drivers/unix/test_memory_pool_static_malloc.cpp
  tests/drivers/unix/test_os_unix.cpp
  tests/drivers/unix/test_packet_peer_udp_posix.cpp
)
orvane_test_batch(drivers_tests drivers_5
  tests/drivers/gles2/test_rasterizer_gles2_mesh.cpp
  tests/drivers/mpc/test_audio_stream_mpc.cpp
  tests/drivers/speex/test_audio_stream_speex.cpp
)
orvane_test_batch(drivers_tests drivers_6
  tests/drivers/gles2/test_rasterizer_gles2_scene.cpp
  tests/drivers/zumel/test_zp_reference.cpp
)
orvane_test_batch(drivers_tests drivers_7
  tests/drivers/jpg/test_image_loader_jpg.cpp
  tests/drivers/ovrex/test_regex.cpp
  tests/drivers/unix/test_ip_unix.cpp
)
orvane_test_batch(main_tests main_0
  tests/main/test_builtin_programs.cpp
  tests/main/test_input_default.cpp
  tests/main/test_main_iteration.cpp
  tests/main/test_performance.cpp
)
orvane_test_batch(modules_tests modules_0
  tests/modules/gridmap/test_grid_map.cpp
  tests/modules/gridmap/test_grid_map_pixels.cpp
  tests/modules/ovscript/test_ov_compiler.cpp
)
orvane_test_batch(modules_tests modules_1
  tests/modules/ovscript/test_ov_functions.cpp
  tests/modules/ovscript/test_ov_tokenizer.cpp
)
orvane_test_batch(modules_tests modules_2
  tests/modules/ovscript/test_ov_parser.cpp
  tests/modules/ovscript/test_ov_runtime.cpp
)
orvane_test_batch(platform_tests platform_0
  tests/platform/x11/test_context_gl_x11.cpp
  tests/platform/x11/test_joystick_x11.cpp
  tests/platform/x11/test_key_mapping_x11.cpp
)
orvane_test_batch(scene_tests scene_0
  tests/scene/2d/test_2d_pixels.cpp
  tests/scene/2d/test_animated_sprite.cpp
  tests/scene/2d/test_physics_2d_scene.cpp
  tests/scene/2d/test_physics_body_2d.cpp
  tests/scene/2d/test_ray_cast_2d.cpp
  tests/scene/3d/test_collision_polygon.cpp
  tests/scene/3d/test_small_nodes_3d.cpp
  tests/scene/gui/test_file_dialog.cpp
)
orvane_test_batch(scene_tests scene_1
  tests/scene/2d/test_area_2d.cpp
  tests/scene/2d/test_collision_object_2d.cpp
  tests/scene/2d/test_collision_shape_2d.cpp
  tests/scene/2d/test_joints_2d.cpp
  tests/scene/2d/test_particles_2d.cpp
  tests/scene/3d/test_3d_pixels.cpp
  tests/scene/gui/test_buttons.cpp
  tests/scene/resources/test_shader_graph.cpp
)
orvane_test_batch(scene_tests scene_2
  tests/scene/2d/test_camera_2d.cpp
  tests/scene/2d/test_navigation2d.cpp
  tests/scene/2d/test_polygon_2d.cpp
  tests/scene/gui/test_containers.cpp
  tests/scene/gui/test_label.cpp
  tests/scene/gui/test_text_edit.cpp
  tests/scene/io/test_resource_format_wav.cpp
  tests/scene/resources/test_animation.cpp
)
orvane_test_batch(scene_tests scene_3
  tests/scene/2d/test_canvas_item.cpp
  tests/scene/3d/test_visual_instance.cpp
  tests/scene/animation/test_animation_player.cpp
  tests/scene/animation/test_animation_tree_player.cpp
  tests/scene/animation/test_tween.cpp
  tests/scene/gui/test_item_list.cpp
  tests/scene/resources/test_default_theme.cpp
)
orvane_test_batch(scene_tests scene_4
  tests/scene/2d/test_light_2d.cpp
  tests/scene/2d/test_parallax.cpp
  tests/scene/3d/test_skeleton.cpp
  tests/scene/3d/test_visual_nodes_3d.cpp
  tests/scene/gui/test_tree.cpp
  tests/scene/resources/test_font.cpp
  tests/scene/resources/test_resource_loaders.cpp
  tests/scene/resources/test_texture.cpp
)
orvane_test_batch(scene_tests scene_5
  tests/scene/2d/test_small_nodes_2d.cpp
  tests/scene/3d/test_light.cpp
  tests/scene/3d/test_physics_joint.cpp
  tests/scene/3d/test_room_portal.cpp
  tests/scene/3d/test_spatial.cpp
  tests/scene/3d/test_sprite_3d.cpp
  tests/scene/3d/test_vehicle_body.cpp
  tests/scene/gui/test_tabs.cpp
)
orvane_test_batch(scene_tests scene_6
  tests/scene/2d/test_sprite.cpp
  tests/scene/gui/test_control_input.cpp
)
orvane_test_batch(scene_tests scene_7
  tests/scene/2d/test_tile_map.cpp
  tests/scene/3d/test_camera.cpp
  tests/scene/3d/test_collision_object.cpp
  tests/scene/3d/test_navigation.cpp
  tests/scene/3d/test_physics_body.cpp
  tests/scene/3d/test_rigid_kinematic_body.cpp
  tests/scene/gui/test_ranges.cpp
  tests/scene/resources/test_resources.cpp
)
orvane_test_batch(scene_tests scene_8
  tests/scene/2d/test_visibility_notifier_2d.cpp
  tests/scene/gui/test_line_edit.cpp
  tests/scene/resources/test_color_ramp.cpp
  tests/scene/resources/test_shape_2d.cpp
  tests/scene/resources/test_style_box.cpp
  tests/scene/resources/test_surface_tool.cpp
  tests/scene/resources/test_theme.cpp
  tests/scene/resources/test_tile_set.cpp
)
orvane_test_batch(scene_tests scene_9
  tests/scene/3d/test_area.cpp
  tests/scene/3d/test_body_shape.cpp
  tests/scene/3d/test_mesh_instance.cpp
  tests/scene/3d/test_physics_3d_pixels.cpp
  tests/scene/3d/test_ray_cast.cpp
  tests/scene/3d/test_visibility_notifier.cpp
  tests/scene/3d/test_visual_3d_pixels.cpp
  tests/scene/gui/test_popup_menu.cpp
)
orvane_test_batch(scene_tests scene_10
  tests/scene/3d/test_geometry.cpp
  tests/scene/audio/test_audio_end_to_end.cpp
  tests/scene/audio/test_event_player.cpp
  tests/scene/resources/test_mesh_pixels.cpp
  tests/scene/resources/test_shader_graph_pixels.cpp
)
orvane_test_batch(scene_tests scene_11
  tests/scene/animation/test_easing.cpp
  tests/scene/resources/test_packed_scene.cpp
  tests/scene/resources/test_polygon_path_finder.cpp
  tests/scene/test_scene_string_names.cpp
)
orvane_test_batch(scene_tests scene_12
  tests/scene/audio/test_sample_player.cpp
  tests/scene/resources/test_packed_scene_bundle.cpp
  tests/scene/resources/test_sample.cpp
  tests/scene/resources/test_world.cpp
)
orvane_test_batch(scene_tests scene_13
  tests/scene/audio/test_sound_2d_end_to_end.cpp
  tests/scene/audio/test_stream_player.cpp
  tests/scene/audio/test_stream_player_formats.cpp
)
orvane_test_batch(scene_tests scene_14
  tests/scene/gui/test_control.cpp
  tests/scene/gui/test_graph_edit.cpp
  tests/scene/gui/test_graph_node.cpp
  tests/scene/gui/test_gui_pixels.cpp
  tests/scene/gui/test_popups.cpp
  tests/scene/gui/test_rich_text_label.cpp
  tests/scene/gui/test_video_player.cpp
)
orvane_test_batch(scene_tests scene_15
  tests/scene/main/test_canvas_layer.cpp
  tests/scene/main/test_resource_preloader.cpp
  tests/scene/main/test_scene_tree.cpp
  tests/scene/main/test_timer.cpp
)
orvane_test_batch(scene_tests scene_16
  tests/scene/main/test_node.cpp
  tests/scene/main/test_viewport.cpp
  tests/scene/resources/test_curve.cpp
  tests/scene/resources/test_mesh.cpp
  tests/scene/resources/test_mesh_data_tool.cpp
  tests/scene/resources/test_multimesh.cpp
  tests/scene/resources/test_shape.cpp
  tests/scene/test_register_scene_types.cpp
)
orvane_test_batch(servers_tests servers_0
  tests/servers/audio/test_audio_mixer_sw.cpp
  tests/servers/physics/test_collision_solver_bullet.cpp
  tests/servers/physics/test_collision_solver_sw.cpp
)
orvane_test_batch(servers_tests servers_1
  tests/servers/audio/test_audio_rb_resampler.cpp
  tests/servers/audio/test_audio_server_sw.cpp
  tests/servers/physics/test_physics_server_sw.cpp
  tests/servers/test_audio_server.cpp
)
orvane_test_batch(servers_tests servers_2
  tests/servers/physics/test_physics_joints_sw.cpp
  tests/servers/physics/test_physics_server_wrap_mt.cpp
  tests/servers/physics/test_shape_sw.cpp
  tests/servers/physics/test_space_objects_sw.cpp
  tests/servers/physics/test_step_sw.cpp
)
orvane_test_batch(servers_tests servers_3
  tests/servers/physics_2d/test_broad_phase_2d_hash_grid.cpp
  tests/servers/physics_2d/test_physics_2d_scenes.cpp
  tests/servers/test_visual_server.cpp
  tests/servers/visual/test_visual_server_raster.cpp
)
orvane_test_batch(servers_tests servers_4
  tests/servers/physics_2d/test_collision_solver_2d_margins.cpp
  tests/servers/visual/test_rasterizer.cpp
  tests/servers/visual/test_visual_server_wrap_mt.cpp
)
orvane_test_batch(servers_tests servers_5
  tests/servers/physics_2d/test_collision_solver_2d_sw.cpp
  tests/servers/test_server_stand_ins.cpp
)
orvane_test_batch(servers_tests servers_6
  tests/servers/physics_2d/test_physics_2d_pile.cpp
  tests/servers/test_physics_direct_state.cpp
  tests/servers/test_physics_server.cpp
  tests/servers/test_register_server_types.cpp
)
orvane_test_batch(servers_tests servers_7
  tests/servers/spatial_sound/test_spatial_sound_server_sw.cpp
  tests/servers/spatial_sound_2d/test_spatial_sound_2d_server_sw.cpp
  tests/servers/test_spatial_sound_server.cpp
  tests/servers/visual/test_particle_system_sw.cpp
  tests/servers/visual/test_shader_language.cpp
)
