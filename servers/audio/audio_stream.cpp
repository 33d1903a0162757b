/*
 * Exposes playback control and queries to scripts through ObjectTypeDB; the bound methods are pure
 * virtual, so a call through a binding lands in the format decoder's override.
 */
#include "servers/audio/audio_stream.h"

#include "core/object_type_db.h"

void AudioStreamPlayback::_bind_methods() {
	// With the default, a script can omit from_pos_sec and start at the beginning.
	ObjectTypeDB::bind_method(_MD("play", "from_pos_sec"), &AudioStreamPlayback::play, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("stop"), &AudioStreamPlayback::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AudioStreamPlayback::is_playing);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &AudioStreamPlayback::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &AudioStreamPlayback::has_loop);
	ObjectTypeDB::bind_method(_MD("get_loop_count"), &AudioStreamPlayback::get_loop_count);
	ObjectTypeDB::bind_method(_MD("seek_pos", "pos"), &AudioStreamPlayback::seek_pos);
	ObjectTypeDB::bind_method(_MD("get_pos"), &AudioStreamPlayback::get_pos);
	ObjectTypeDB::bind_method(_MD("get_length"), &AudioStreamPlayback::get_length);
	ObjectTypeDB::bind_method(_MD("get_channels"), &AudioStreamPlayback::get_channels);
	ObjectTypeDB::bind_method(_MD("get_mix_rate"), &AudioStreamPlayback::get_mix_rate);
	// mix, set_loop_restart_time and get_stream_name have no binding here; mix takes a raw sample
	// pointer.
	ObjectTypeDB::bind_method(_MD("get_minimum_buffer_size"), &AudioStreamPlayback::get_minimum_buffer_size);
}
