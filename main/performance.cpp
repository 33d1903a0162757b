/*
 * Answers every monitor from one switch and gives each a published name. A query goes straight to
 * the OS, memory, object or server code that holds the figure, and small helpers turn a server
 * that does not exist into 0. Only the two frame times are kept here, as the setters last stored
 * them. The enum, the name table, the switch and the script bindings describe the same set and
 * have to be changed together.
 */
#include "main/performance.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/resource.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// Null until the constructor has run, so code that can run earlier has to test get_singleton().
Performance *Performance::singleton = nullptr;

// Indexed by the Monitor value, so the rows must stand in enum order: PHYSICS_2D_ACTIVE_OBJECTS is
// 21, and row 21 counted from 0 is its name. One row too many fails to compile, but one too few
// compiles and leaves a null pointer at the end.
static const char *const monitor_names[Performance::MONITOR_MAX] = {
	"time/fps",
	"time/process",
	"time/fixed_process",
	"memory/static",
	"memory/dynamic",
	"memory/static_max",
	"memory/dynamic_max",
	"memory/msg_buf_max",
	"object/objects",
	"object/resources",
	"object/nodes",
	"raster/objects_drawn",
	"raster/vertices_drawn",
	"raster/mat_changes",
	"raster/shader_changes",
	"raster/surface_changes",
	"raster/draw_calls",
	"video/video_mem",
	"video/texure_mem", // the published name, misspelt as scripts know it
	"video/vertex_mem",
	"video/video_mem_max",
	"physics_2d/active_objects",
	"physics_2d/collision_pairs",
	"physics_2d/islands",
	"physics_3d/active_objects",
	"physics_3d/collision_pairs",
	"physics_3d/islands",
};

// A float holds whole numbers exactly up to 16,777,216; larger figures are rounded, so 16,777,217
// reads as 16,777,216. The same goes for the memory monitors.
static float _render_info(VisualServer::RenderInfo p_info) {
	VisualServer *vs = VisualServer::get_singleton();
	return vs ? (float)vs->get_render_info(p_info) : 0.0f;
}

static float _physics_2d_info(Physics2DServer::ProcessInfo p_info) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0.0f;
}

static float _physics_3d_info(PhysicsServer::ProcessInfo p_info) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	return ps ? (float)ps->get_process_info(p_info) : 0.0f;
}

float Performance::get_monitor(Monitor p_monitor) const {
	switch (p_monitor) {
		case TIME_FPS:
			// The OS object is used without a null test, here and for the node count, so it must
			// exist before either is asked for.
			return OS::get_singleton()->get_frames_per_second();
		case TIME_PROCESS:
			return _process_time;
		case TIME_FIXED_PROCESS:
			return _fixed_process_time;
		case MEMORY_STATIC:
			return (float)Memory::get_static_mem_usage();
		case MEMORY_DYNAMIC:
			return (float)Memory::get_dynamic_mem_usage();
		case MEMORY_STATIC_MAX:
			return (float)Memory::get_static_mem_max_usage();
		case MEMORY_DYNAMIC_MAX:
			return (float)Memory::get_dynamic_mem_available();
		case MEMORY_MESSAGE_BUFFER_MAX:
			return MessageQueue::get_singleton() ? (float)MessageQueue::get_singleton()->get_max_buffer_usage() : 0.0f;
		case OBJECT_COUNT:
			return (float)ObjectDB::get_object_count();
		case OBJECT_RESOURCE_COUNT:
			return (float)ResourceCache::get_cached_resource_count();
		case OBJECT_NODE_COUNT: {
			// Only a scene tree main loop has nodes.
			MainLoop *ml = OS::get_singleton()->get_main_loop();
			// Null in two cases: no main loop is installed, or the installed one is of another
			// class, as the image test's is. Both count as 0 nodes.
			SceneTree *sml = ml ? ml->cast_to<SceneTree>() : nullptr;
			return sml ? (float)sml->get_node_count() : 0.0f;
		}
		case RENDER_OBJECTS_IN_FRAME:
			return _render_info(VisualServer::INFO_OBJECTS_IN_FRAME);
		case RENDER_VERTICES_IN_FRAME:
			return _render_info(VisualServer::INFO_VERTICES_IN_FRAME);
		case RENDER_MATERIAL_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME);
		case RENDER_SHADER_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SHADER_CHANGES_IN_FRAME);
		case RENDER_SURFACE_CHANGES_IN_FRAME:
			return _render_info(VisualServer::INFO_SURFACE_CHANGES_IN_FRAME);
		case RENDER_DRAW_CALLS_IN_FRAME:
			return _render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
		case RENDER_VIDEO_MEM_USED:
			return _render_info(VisualServer::INFO_VIDEO_MEM_USED);
		case RENDER_TEXTURE_MEM_USED:
			return _render_info(VisualServer::INFO_TEXTURE_MEM_USED);
		case RENDER_VERTEX_MEM_USED:
			return _render_info(VisualServer::INFO_VERTEX_MEM_USED);
		case RENDER_USAGE_VIDEO_MEM_TOTAL:
			return _render_info(VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL);
		case PHYSICS_2D_ACTIVE_OBJECTS:
			return _physics_2d_info(Physics2DServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_2D_COLLISION_PAIRS:
			return _physics_2d_info(Physics2DServer::INFO_COLLISION_PAIRS);
		case PHYSICS_2D_ISLAND_COUNT:
			return _physics_2d_info(Physics2DServer::INFO_ISLAND_COUNT);
		case PHYSICS_3D_ACTIVE_OBJECTS:
			return _physics_3d_info(PhysicsServer::INFO_ACTIVE_OBJECTS);
		case PHYSICS_3D_COLLISION_PAIRS:
			return _physics_3d_info(PhysicsServer::INFO_COLLISION_PAIRS);
		case PHYSICS_3D_ISLAND_COUNT:
			return _physics_3d_info(PhysicsServer::INFO_ISLAND_COUNT);
		// The enum has a fixed int type, so a number such as -1 can arrive here unchanged.
		// MONITOR_MAX, 27, has no case and ends here too.
		default:
			return 0;
	}
}

String Performance::get_monitor_name(Monitor p_monitor) const {
	// Has to come before the table is read; the last valid index is 26, so MONITOR_MAX itself is
	// refused.
	CHECK_INDEX_V(p_monitor, MONITOR_MAX, String());
	return monitor_names[p_monitor];
}

// Stores the value as given, with no averaging, and TIME_PROCESS repeats it until the next call.
void Performance::set_process_time(float p_pt) {
	_process_time = p_pt;
}

void Performance::set_fixed_process_time(float p_pt) {
	_fixed_process_time = p_pt;
}

void Performance::_bind_methods() {
	// Only the reading method is bound; the setters and get_monitor_name are left to C++ callers.
	ObjectTypeDB::bind_method(_MD("get_monitor", "monitor"), &Performance::get_monitor);

	// Each number comes from the enum, not from the place in this list:
	// RENDER_USAGE_VIDEO_MEM_TOTAL is bound before RENDER_VIDEO_MEM_USED, yet stays 20 against 17.
	BIND_CONSTANT(TIME_FPS);
	BIND_CONSTANT(TIME_PROCESS);
	BIND_CONSTANT(TIME_FIXED_PROCESS);
	BIND_CONSTANT(MEMORY_STATIC);
	BIND_CONSTANT(MEMORY_DYNAMIC);
	BIND_CONSTANT(MEMORY_STATIC_MAX);
	BIND_CONSTANT(MEMORY_DYNAMIC_MAX);
	BIND_CONSTANT(MEMORY_MESSAGE_BUFFER_MAX);
	BIND_CONSTANT(OBJECT_COUNT);
	BIND_CONSTANT(OBJECT_RESOURCE_COUNT);
	BIND_CONSTANT(OBJECT_NODE_COUNT);
	BIND_CONSTANT(RENDER_OBJECTS_IN_FRAME);
	BIND_CONSTANT(RENDER_VERTICES_IN_FRAME);
	BIND_CONSTANT(RENDER_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(RENDER_DRAW_CALLS_IN_FRAME);
	BIND_CONSTANT(RENDER_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(RENDER_VIDEO_MEM_USED);
	BIND_CONSTANT(RENDER_TEXTURE_MEM_USED);
	BIND_CONSTANT(RENDER_VERTEX_MEM_USED);
	BIND_CONSTANT(PHYSICS_2D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_2D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_2D_ISLAND_COUNT);
	BIND_CONSTANT(PHYSICS_3D_ACTIVE_OBJECTS);
	BIND_CONSTANT(PHYSICS_3D_COLLISION_PAIRS);
	BIND_CONSTANT(PHYSICS_3D_ISLAND_COUNT);
	BIND_CONSTANT(MONITOR_MAX);
}

Performance::Performance() {
	singleton = this;
}
