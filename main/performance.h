#ifndef ORVANE_MAIN_PERFORMANCE_H
#define ORVANE_MAIN_PERFORMANCE_H

// Performance: the "Performance" script singleton answering 27 numeric
// monitors of the running engine (frame rate and times, memory, object
// counts, render figures, video memory, physics activity). It keeps only the
// two frame times, which Main::iteration publishes about once a second; every
// other monitor is read live from its owner when asked.

#include "core/object.h"

class Performance : public Object {
	OV_CLASS(Performance, Object);

	static Performance *singleton;

	// Longest single idle / fixed step of the last published second, seconds.
	float _process_time = 0;
	float _fixed_process_time = 0;

protected:
	static void _bind_methods();

public:
	// The order and numbers are part of the script interface.
	enum Monitor : int {
		TIME_FPS,
		TIME_PROCESS,
		TIME_FIXED_PROCESS,
		MEMORY_STATIC,
		MEMORY_DYNAMIC,
		MEMORY_STATIC_MAX,
		MEMORY_DYNAMIC_MAX,
		MEMORY_MESSAGE_BUFFER_MAX,
		OBJECT_COUNT,
		OBJECT_RESOURCE_COUNT,
		OBJECT_NODE_COUNT,
		RENDER_OBJECTS_IN_FRAME,
		RENDER_VERTICES_IN_FRAME,
		RENDER_MATERIAL_CHANGES_IN_FRAME,
		RENDER_SHADER_CHANGES_IN_FRAME,
		RENDER_SURFACE_CHANGES_IN_FRAME,
		RENDER_DRAW_CALLS_IN_FRAME,
		RENDER_VIDEO_MEM_USED,
		RENDER_TEXTURE_MEM_USED,
		RENDER_VERTEX_MEM_USED,
		RENDER_USAGE_VIDEO_MEM_TOTAL,
		PHYSICS_2D_ACTIVE_OBJECTS,
		PHYSICS_2D_COLLISION_PAIRS,
		PHYSICS_2D_ISLAND_COUNT,
		PHYSICS_3D_ACTIVE_OBJECTS,
		PHYSICS_3D_COLLISION_PAIRS,
		PHYSICS_3D_ISLAND_COUNT,
		MONITOR_MAX
	};

	static Performance *get_singleton() { return singleton; }

	// 0 for a value outside the monitors, silently.
	float get_monitor(Monitor p_monitor) const;
	// Reports a value outside the monitors and returns "".
	String get_monitor_name(Monitor p_monitor) const;

	void set_process_time(float p_pt);
	void set_fixed_process_time(float p_pt);

	Performance();
};


#endif // ORVANE_MAIN_PERFORMANCE_H
