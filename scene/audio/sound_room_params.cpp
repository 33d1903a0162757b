/*
 * Holds a set of room sound settings and applies them to the sound room that the node finds itself
 * in. Entering the tree looks up the room and sends everything stored so far; while the room is
 * known, each setter stores its value and forwards it at once. Outside the tree the setters only
 * store, so values may be set at any time and take effect on entry.
 */
#include "scene/audio/sound_room_params.h"

#include "core/object_type_db.h"
#include "scene/3d/room_instance.h"
#include "scene/main/viewport.h"
#include "servers/spatial_sound_server.h"

// Sends the complete state, since values may have changed while no room was known. Without a room
// or a server it does nothing.
void SoundRoomParams::_update_sound_room() {
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	if (!room.is_valid() || !ss)
		return;
	// Parameters are passed on by number, so Params and the server's RoomParam have to keep the
	// same order.
	for (int i = 0; i < PARAM_MAX; i++)
		ss->room_set_param(room, SpatialSoundServer::RoomParam(i), params[i]);
	ss->room_set_reverb(room, SpatialSoundServer::RoomReverb(reverb_mode));
	ss->room_set_force_params_to_all_sources(room, force_params_to_all_sources);
}

void SoundRoomParams::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Viewport *viewport = nullptr;
			// The search starts at the node itself and goes up, and the nearest Room or Viewport
			// ends it. A Room inside a viewport therefore wins over the viewport's world.
			for (Node *n = this; n; n = n->get_parent()) {
				Room *r = n->cast_to<Room>();
				if (r) {
					room = r->get_sound_room();
					break;
				}
				// Null again at each step that is not a Viewport, so after a break on a Room it is
				// still null and the world lookup below is skipped.
				viewport = n->cast_to<Viewport>();
				if (viewport)
					break;
			}
			if (viewport) {
				Ref<World> world = viewport->find_world();
				// With no Room on the way up, the settings go to the sound space of the whole
				// world. If there is no world either, room stays invalid and the update sends
				// nothing.
				if (world.is_valid())
					room = world->get_sound_space();
			}
			_update_sound_room();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Only the link is dropped. Nothing is sent to the server, and the stored values
			// remain for the next entry.
			room = RID();
		} break;
	}
}

void SoundRoomParams::set_param(Params p_param, float p_value) {
	// Rejects a bad index before it can write outside the array.
	CHECK_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_param(room, SpatialSoundServer::RoomParam(p_param), p_value);
}

float SoundRoomParams::get_param(Params p_param) const {
	CHECK_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void SoundRoomParams::set_reverb_mode(Reverb p_mode) {
	// The unsigned cast turns a negative mode into a large number, so one comparison covers both
	// ends.
	if ((uint32_t)p_mode >= 4) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Index p_mode out of size (4).");
		return;
	}
	reverb_mode = p_mode;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_reverb(room, SpatialSoundServer::RoomReverb(p_mode));
}

void SoundRoomParams::set_force_params_to_all_sources(bool p_force) {
	force_params_to_all_sources = p_force;
	if (room.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->room_set_force_params_to_all_sources(room, p_force);
}

void SoundRoomParams::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_param", "param", "value"), &SoundRoomParams::set_param);
	ObjectTypeDB::bind_method(_MD("get_param", "param"), &SoundRoomParams::get_param);
	ObjectTypeDB::bind_method(_MD("set_reverb_mode", "reverb_mode"), &SoundRoomParams::set_reverb_mode);
	ObjectTypeDB::bind_method(_MD("get_reverb_mode"), &SoundRoomParams::get_reverb_mode);
	ObjectTypeDB::bind_method(_MD("set_force_params_to_all_sources", "enabled"), &SoundRoomParams::set_force_params_to_all_sources);
	ObjectTypeDB::bind_method(_MD("is_forcing_params_to_all_sources"), &SoundRoomParams::is_forcing_params_to_all_sources);

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "reverb/mode", PROPERTY_HINT_ENUM, "Small,Medium,Large,Hall"), "set_reverb_mode", "get_reverb_mode");
	// Row i is bound to parameter i, so the rows have to follow the order of Params; a swapped
	// pair would make each property edit the other's value.
	static const char *const props[PARAM_MAX][2] = {
		{ "params/speed_of_scale", "0.01,16,0.01" },
		{ "params/doppler_factor", "0.01,16,0.01" },
		{ "params/pitch_scale", "0.01,32,0.01" },
		{ "params/volume_scale_db", "-80,24,0.01" },
		{ "params/reverb_send", "0,1,0.01" },
		{ "params/chorus_send", "0,1,0.01" },
		{ "params/attenuation_scale", "0.01,32,0.01" },
		{ "params/attenuation_hf_cutoff", "30,16384,1" },
		{ "params/attenuation_hf_floor_db", "-80,24,0.01" },
		{ "params/attenuation_hf_ratio_exp", "0.01,32,0.01" },
		{ "params/attenuation_reverb_scale", "0.01,32,0.01" },
	};
	// All rows share one setter and getter, with i passed as the leading argument to tell them
	// apart.
	for (int i = 0; i < PARAM_MAX; i++)
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, props[i][0], PROPERTY_HINT_RANGE, props[i][1]), "set_param", "get_param", i);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "force_to_all_sources"), "set_force_params_to_all_sources", "is_forcing_params_to_all_sources");
}

// Gives the array its values before anything can read it. They reach a server room only when the
// node enters the tree.
SoundRoomParams::SoundRoomParams() {
	params[PARAM_SPEED_OF_SCALE] = 1.0;
	params[PARAM_DOPPLER_FACTOR] = 1.0;
	params[PARAM_PITCH_SCALE] = 1.0;
	params[PARAM_VOLUME_SCALE_DB] = 0;
	params[PARAM_REVERB_SEND] = 0;
	params[PARAM_CHORUS_SEND] = 0;
	params[PARAM_ATTENUATION_SCALE] = 1.0;
	params[PARAM_ATTENUATION_HF_CUTOFF] = 5000;
	params[PARAM_ATTENUATION_HF_FLOOR_DB] = -24.0;
	params[PARAM_ATTENUATION_HF_RATIO_EXP] = 1.0;
	params[PARAM_ATTENUATION_REVERB_SCALE] = 0.0;
}
