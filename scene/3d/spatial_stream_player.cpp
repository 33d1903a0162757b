/*
 * Attaches the player's internal stream to its 3D source when mixing starts and detaches it by
 * setting a null stream when mixing stops; without a source or a server, both do nothing.
 */
#include "scene/3d/spatial_stream_player.h"

#include "scene/audio/stream_player_bind.h"
#include "servers/spatial_sound_server.h"

void SpatialStreamPlayer::_start_mixing() {
	if (source_rid.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->source_set_audio_stream(source_rid, &internal_stream);
}

void SpatialStreamPlayer::_stop_mixing() {
	if (source_rid.is_valid() && SpatialSoundServer::get_singleton())
		SpatialSoundServer::get_singleton()->source_set_audio_stream(source_rid, nullptr);
}

void SpatialStreamPlayer::_bind_methods() {
	bind_stream_player_methods<SpatialStreamPlayer>();
}
