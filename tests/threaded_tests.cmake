# The test files whose tests start threads of the engine: the sound and
# stream threads, the physics servers' threads and the render thread in
# thread models 1 and 2, script threads, the remote debugger's and the
# remote file system's, and the engine processes of the demo's and of the
# process tests, the GUI and built-in program process tests, in all three
# render-thread modes, and the slot allocator's two-thread test (paths
# relative to tests/). The ThreadSanitizer build that CI runs (`make
# test-tsan`, ORVANE_TSAN_THREADED_ONLY) builds and runs only these; `make
# test-tsan-all` builds and runs the whole suite under ThreadSanitizer.
# `bash scripts/list-threaded-tests.sh` runs the sanitized suite once and
# prints the files of the suites that started a thread of their own (not one
# of Mesa's): the list to keep here. CI runs it with --check (`make
# check-threaded-tests`), which fails naming a file missing here.
set(ORVANE_THREADED_TESTS
  core/bind/test_core_bind.cpp
  core/io/test_file_access_network.cpp
  core/io/test_ip.cpp
  core/io/test_json.cpp
  core/os/test_thread.cpp
  core/test_command_queue_mt.cpp
  core/test_dictionary.cpp
  core/test_dvector.cpp
  core/test_error_macros.cpp
  core/test_globals.cpp
  core/test_message_queue.cpp
  core/test_object.cpp
  core/test_object_threads.cpp
  core/test_object_type_db.cpp
  core/test_print_string.cpp
  core/test_reference.cpp
  core/test_script_debugger_remote.cpp
  core/test_slot_allocator.cpp
  core/test_string_db.cpp
  core/test_ustring.cpp
  core/test_vector.cpp
  drivers/alsa/test_audio_driver_alsa.cpp
  drivers/unix/test_stream_peer_tcp_posix.cpp
  main/test_builtin_programs.cpp
  main/test_demo_game.cpp
  main/test_gui_process.cpp
  main/test_main_iteration.cpp
  main/test_orvane_process.cpp
  modules/gridmap/test_grid_map.cpp
  modules/ovscript/test_ov_runtime.cpp
  platform/x11/test_os_x11.cpp
  scene/audio/test_audio_end_to_end.cpp
  scene/audio/test_sound_2d_end_to_end.cpp
  scene/audio/test_stream_music_end_to_end.cpp
  scene/audio/test_stream_player.cpp
  scene/audio/test_stream_player_formats.cpp
  servers/audio/test_audio_server_sw.cpp
  servers/physics/test_physics_scenes_sw.cpp
  servers/physics/test_physics_server_wrap_mt.cpp
  servers/physics_2d/test_physics_2d_scenes.cpp
  servers/physics_2d/test_physics_2d_server_sw.cpp
  servers/physics_2d/test_physics_2d_server_wrap_mt.cpp
  servers/spatial_sound/test_spatial_sound_server_sw.cpp
  servers/spatial_sound_2d/test_spatial_sound_2d_server_sw.cpp
  servers/visual/test_visual_server_wrap_mt.cpp
)
