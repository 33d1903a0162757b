#include "servers/register_server_types.h"

#include "core/object_type_db.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

void register_server_types() {
	ObjectTypeDB::register_virtual_type<VisualServer>();
	ObjectTypeDB::register_virtual_type<AudioServer>();
	ObjectTypeDB::register_virtual_type<PhysicsServer>();
	ObjectTypeDB::register_virtual_type<Physics2DServer>();
	ObjectTypeDB::register_virtual_type<SpatialSoundServer>();
	ObjectTypeDB::register_virtual_type<SpatialSound2DServer>();
}

void unregister_server_types() {
	// The class database drops every type in its own clean-up.
}
