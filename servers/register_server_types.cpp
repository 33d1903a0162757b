#include "servers/register_server_types.h"

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/audio_server.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// Each server under its class name and a short name. The pointers are taken
// now: for the visual and 2D physics servers that is the outermost object,
// the thread wrapper when one is in use.
void register_server_types() {
	Globals *globals = Globals::get_singleton();
	struct Entry {
		const char *name;
		const char *short_name;
		Object *server;
	};
	const Entry entries[] = {
		{ "VisualServer", "VS", VisualServer::get_singleton() },
		{ "AudioServer", "AS", AudioServer::get_singleton() },
		{ "PhysicsServer", "PS", PhysicsServer::get_singleton() },
		{ "Physics2DServer", "PS2D", Physics2DServer::get_singleton() },
		{ "SpatialSoundServer", "SS", SpatialSoundServer::get_singleton() },
		{ "SpatialSound2DServer", "SS2D", SpatialSound2DServer::get_singleton() },
	};
	if (globals) {
		for (const Entry &e : entries) {
			globals->add_singleton(Globals::Singleton(e.name, e.server));
			globals->add_singleton(Globals::Singleton(e.short_name, e.server));
		}
	}

	ObjectTypeDB::register_virtual_type<Physics2DDirectBodyState>();
	ObjectTypeDB::register_virtual_type<Physics2DDirectSpaceState>();
	ObjectTypeDB::register_virtual_type<Physics2DShapeQueryResult>();
	// The engine's own states: scripts reach the methods bound by their bases.
	ObjectTypeDB::register_virtual_type<Physics2DDirectBodyStateSW>();
	ObjectTypeDB::register_virtual_type<Physics2DDirectSpaceStateSW>();
	ObjectTypeDB::register_type<Physics2DTestMotionResult>();
	ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();
	ObjectTypeDB::register_type<PhysicsShapeQueryParameters>();
	ObjectTypeDB::register_virtual_type<PhysicsDirectBodyState>();
	ObjectTypeDB::register_virtual_type<PhysicsDirectSpaceState>();
	ObjectTypeDB::register_virtual_type<PhysicsShapeQueryResult>();
	ObjectTypeDB::register_virtual_type<PhysicsDirectBodyStateSW>();
	ObjectTypeDB::register_virtual_type<PhysicsDirectSpaceStateSW>();
}

void unregister_server_types() {
	// The singleton entries and class registrations stay until the settings
	// store and the class database are torn down themselves.
}
