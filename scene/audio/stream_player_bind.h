/*
 * Registers the players' methods and then the properties built on them with the class database,
 * both under the names that scripts and saved scenes use. The properties refer to their setters
 * and getters by string, so renaming a method means changing both places.
 */
#pragma once

// The script interface of the stream players, bound once for each node class
// that derives from its node base and StreamPlayerCore. Included by the two
// players' sources only.

#include "core/object_type_db.h"
#include "scene/audio/stream_player.h"

// T must carry STREAM_PLAYER_METHODS: its wrappers make &T::play a member of T itself, where an
// inherited method would give a pointer to a StreamPlayerCore member.
template <class T>
void StreamPlayerCore::bind_stream_player_methods() {
	const StringName cls = T::get_type_static();
	ObjectTypeDB::bind_method(_MD("set_stream", "stream:Stream"), (&T::set_stream));
	ObjectTypeDB::bind_method(_MD("get_stream:Stream"), (&T::get_stream));
	// With the default, a script's play() starts at the beginning.
	ObjectTypeDB::bind_method(_MD("play"), (&T::play), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("stop"), (&T::stop));
	ObjectTypeDB::bind_method(_MD("is_playing"), (&T::is_playing));
	ObjectTypeDB::bind_method(_MD("set_paused", "paused"), (&T::set_paused));
	ObjectTypeDB::bind_method(_MD("is_paused"), (&T::is_paused));
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), (&T::set_loop));
	ObjectTypeDB::bind_method(_MD("has_loop"), (&T::has_loop));
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), (&T::set_volume));
	ObjectTypeDB::bind_method(_MD("get_volume"), (&T::get_volume));
	ObjectTypeDB::bind_method(_MD("set_volume_db", "db"), (&T::set_volume_db));
	ObjectTypeDB::bind_method(_MD("get_volume_db"), (&T::get_volume_db));
	ObjectTypeDB::bind_method(_MD("set_buffering_msec", "msec"), (&T::set_buffering_msec));
	ObjectTypeDB::bind_method(_MD("get_buffering_msec"), (&T::get_buffering_msec));
	ObjectTypeDB::bind_method(_MD("set_loop_restart_time", "secs"), (&T::set_loop_restart_time));
	ObjectTypeDB::bind_method(_MD("get_loop_restart_time"), (&T::get_loop_restart_time));
	ObjectTypeDB::bind_method(_MD("get_stream_name"), (&T::get_stream_name));
	ObjectTypeDB::bind_method(_MD("get_loop_count"), (&T::get_loop_count));
	ObjectTypeDB::bind_method(_MD("get_pos"), (&T::get_pos));
	ObjectTypeDB::bind_method(_MD("seek_pos", "time"), (&T::seek_pos));
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), (&T::set_autoplay));
	ObjectTypeDB::bind_method(_MD("has_autoplay"), (&T::has_autoplay));
	ObjectTypeDB::bind_method(_MD("get_length"), (&T::get_length));
	ObjectTypeDB::bind_method(_MD("_set_play", "play"), (&T::_set_play));
	ObjectTypeDB::bind_method(_MD("_get_play"), (&T::_get_play));
	// Bound because sp_update queues this call by name through the message queue; without the
	// binding a drained stream would not be stopped.
	ObjectTypeDB::bind_method(_MD("_stop_if_drained"), (&T::_stop_if_drained));

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"), "set_stream", "get_stream");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/play"), "_set_play", "_get_play");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/loop"), "set_loop", "has_loop");
	// The lower end matches the -80 that get_volume_db returns for silence; the upper end, 24 dB,
	// is a linear volume of about 15.8.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "stream/loop_restart_time"), "set_loop_restart_time", "get_loop_restart_time");
	// A new value is merely stored and takes effect at the next set_stream, which clamps it to
	// 10..10000 when sizing the ring. The getter returns it as written.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "stream/buffering_ms"), "set_buffering_msec", "get_buffering_msec");
}
