/*
 * Drives one playback object obtained from an event stream. The setters for sound settings store
 * the value in the node and pass it on if a playback exists, so they can be called before a stream
 * is set. set_stream obtains the playback and gives it the loop, pause, volume and channel
 * settings; play and stop then act on it only inside the scene tree, between lock and unlock of
 * the audio server. Entering the tree may start it through autoplay, and leaving the tree stops
 * it.
 */
#include "scene/audio/event_player.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

// The audio server's lock, around the playback's play and stop.
static void event_player_lock_audio(bool p_lock) {
	// Without a server both calls do nothing, so play and stop still reach the playback, only
	// unlocked. A call with true must be followed by one with false on every path, so nothing may
	// return in between.
	AudioServer *server = AudioServer::get_singleton();
	if (!server) {
		return;
	}
	if (p_lock) {
		server->lock();
	} else {
		server->unlock();
	}
}

void EventPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The editor hint keeps autoplay from starting music while a scene is being edited.
			if (playback.is_valid() && autoplay && !get_tree()->is_editor_hint()) {
				play();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// stop() returns early outside the tree, so this has an effect only while the node
			// still counts as inside it.
			stop();
		} break;
	}
}

void EventPlayer::set_stream(const Ref<EventStream> &p_stream) {
	// Must come before the playback is replaced, since stop() acts on the current one. Setting the
	// same stream again also stops it and asks for a playback anew; nothing here starts the new
	// one, so the caller has to call play().
	stop();
	if (stream != p_stream) {
		stream = p_stream;
	}
	if (stream.is_valid()) {
		playback = stream->instance_playback();
	}
	if (playback.is_valid()) {
		playback->set_loop(loop);
		playback->set_paused(paused);
		playback->set_volume(volume);
		// Without a stream the old playback keeps its channel volumes.
		const int channels = stream.is_valid() ? MIN(int(MAX_CHANNELS), stream->get_channel_count()) : 0;
		// The smaller of the two limits keeps i inside both channel_volume and the stream's
		// channels: a stream with 4 channels sets 0 to 3, and a count of 300 would end at 255.
		for (int i = 0; i < channels; i++) {
			playback->set_channel_volume(i, channel_volume[i]);
		}
	}
}

// Outside the tree this reports an error, while a missing playback is passed over silently. A
// playback that is already playing is stopped first, so a second call restarts it. play_flag is
// left alone.
void EventPlayer::play() {
	if (!is_inside_tree()) {
		PRINT_ERROR("Condition ' !is_inside_tree() ' is true.");
		return;
	}
	if (playback.is_null()) {
		return;
	}
	if (playback->is_playing()) {
		event_player_lock_audio(true);
		stop();
		event_player_lock_audio(false);
	}
	event_player_lock_audio(true);
	playback->play();
	event_player_lock_audio(false);
}

void EventPlayer::stop() {
	// Unlike play(), this is silent outside the tree, because set_stream calls it whether or not
	// the node has been added to one.
	if (!is_inside_tree() || playback.is_null()) {
		return;
	}
	event_player_lock_audio(true);
	playback->stop();
	event_player_lock_audio(false);
}

bool EventPlayer::is_playing() const {
	return playback.is_valid() && playback->is_playing();
}

void EventPlayer::set_paused(bool p_paused) {
	// Stored first, so a value set without a playback is kept and handed over by set_stream later.
	paused = p_paused;
	if (playback.is_valid()) {
		playback->set_paused(p_paused);
	}
}

void EventPlayer::set_loop(bool p_enable) {
	loop = p_enable;
	if (playback.is_valid()) {
		playback->set_loop(p_enable);
	}
}

void EventPlayer::set_volume(float p_volume) {
	volume = p_volume;
	if (playback.is_valid()) {
		playback->set_volume(p_volume);
	}
}

void EventPlayer::set_volume_db(float p_db) {
	// Decibels become a linear gain by exp(db * ln(10) / 20): 0 gives 1, -6 about 0.5 and 24 about
	// 15.85. Anything below -79 becomes exact silence, so the property's lowest value, -80, mutes.
	if (p_db < -79) {
		volume = 0;
	} else {
		volume = float(std::exp(double(p_db) * 0.11512925464970228));
	}
	if (playback.is_valid()) {
		playback->set_volume(volume);
	}
}

float EventPlayer::get_volume_db() const {
	// The logarithm of 0 is minus infinity, so silence reads back as -80. A value set as -79.5
	// therefore also comes back as -80.
	if (volume == 0) {
		return -80;
	}
	// The inverse of the factor in set_volume_db, 20 / ln(10): a gain of 0.5 gives about -6.02.
	return float(std::log(double(volume)) * 8.685889638065037);
}

void EventPlayer::set_pitch_scale(float p_pitch_scale) {
	pitch_scale = p_pitch_scale;
	if (playback.is_valid()) {
		playback->set_pitch_scale(p_pitch_scale);
	}
}

void EventPlayer::set_tempo_scale(float p_tempo_scale) {
	tempo_scale = p_tempo_scale;
	if (playback.is_valid()) {
		playback->set_tempo_scale(p_tempo_scale);
	}
}

String EventPlayer::get_stream_name() const {
	if (stream.is_null()) {
		return "<No Stream>";
	}
	return stream->get_name();
}

int EventPlayer::get_loop_count() const {
	// 0 also stands for a missing playback, so callers can't tell that from a playback that hasn't
	// looped yet.
	return playback.is_valid() ? playback->get_loop_count() : 0;
}

float EventPlayer::get_pos() const {
	return playback.is_valid() ? playback->get_pos() : 0;
}

void EventPlayer::seek_pos(float p_time) {
	// Without a playback the request is dropped: unlike the settings, a position is not remembered
	// for a later one.
	if (playback.is_valid()) {
		playback->seek_pos(p_time);
	}
}

float EventPlayer::get_length() const {
	// Asked of the stream, not of the playback, so it doesn't depend on anything playing.
	return stream.is_valid() ? stream->get_length() : 0;
}

void EventPlayer::set_channel_volume(int p_channel, float p_channel_volume) {
	// The cast covers both ends with one comparison: -1 becomes 4294967295 and is refused like
	// 256.
	if (uint32_t(p_channel) >= uint32_t(MAX_CHANNELS)) {
		PRINT_ERROR("Index p_channel out of size (MAX_CHANNELS).");
		return;
	}
	channel_volume[p_channel] = p_channel_volume;
	if (playback.is_valid()) {
		playback->set_channel_volume(p_channel, p_channel_volume);
	}
}

float EventPlayer::get_channel_volume(int p_channel) const {
	if (uint32_t(p_channel) >= uint32_t(MAX_CHANNELS)) {
		PRINT_ERROR("Index p_channel out of size (MAX_CHANNELS).");
		return 0;
	}
	return channel_volume[p_channel];
}

float EventPlayer::get_channel_last_note_time(int p_channel) const {
	return playback.is_valid() ? playback->get_last_note_time(p_channel) : 0;
}

void EventPlayer::_set_play(bool p_play) {
	// Kept even outside the tree, where calling play() would only report an error. Entering the
	// tree later looks at autoplay, not at this flag, and the flag doesn't follow a playback that
	// is started or stopped by other calls.
	play_flag = p_play;
	if (is_inside_tree()) {
		if (p_play) {
			play();
		} else {
			stop();
		}
	}
}

void EventPlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_stream", "stream:EventStream"), &EventPlayer::set_stream);
	ObjectTypeDB::bind_method(_MD("get_stream:EventStream"), &EventPlayer::get_stream);
	ObjectTypeDB::bind_method(_MD("play"), &EventPlayer::play);
	ObjectTypeDB::bind_method(_MD("stop"), &EventPlayer::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &EventPlayer::is_playing);
	ObjectTypeDB::bind_method(_MD("set_paused", "paused"), &EventPlayer::set_paused);
	ObjectTypeDB::bind_method(_MD("is_paused"), &EventPlayer::is_paused);
	ObjectTypeDB::bind_method(_MD("set_loop", "enabled"), &EventPlayer::set_loop);
	ObjectTypeDB::bind_method(_MD("has_loop"), &EventPlayer::has_loop);
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), &EventPlayer::set_volume);
	ObjectTypeDB::bind_method(_MD("get_volume"), &EventPlayer::get_volume);
	ObjectTypeDB::bind_method(_MD("set_pitch_scale", "pitch_scale"), &EventPlayer::set_pitch_scale);
	ObjectTypeDB::bind_method(_MD("get_pitch_scale"), &EventPlayer::get_pitch_scale);
	ObjectTypeDB::bind_method(_MD("set_tempo_scale", "tempo_scale"), &EventPlayer::set_tempo_scale);
	ObjectTypeDB::bind_method(_MD("get_tempo_scale"), &EventPlayer::get_tempo_scale);
	ObjectTypeDB::bind_method(_MD("set_volume_db", "db"), &EventPlayer::set_volume_db);
	ObjectTypeDB::bind_method(_MD("get_volume_db"), &EventPlayer::get_volume_db);
	ObjectTypeDB::bind_method(_MD("get_stream_name"), &EventPlayer::get_stream_name);
	ObjectTypeDB::bind_method(_MD("get_loop_count"), &EventPlayer::get_loop_count);
	ObjectTypeDB::bind_method(_MD("get_pos"), &EventPlayer::get_pos);
	ObjectTypeDB::bind_method(_MD("seek_pos", "time"), &EventPlayer::seek_pos);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), &EventPlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("has_autoplay"), &EventPlayer::has_autoplay);
	ObjectTypeDB::bind_method(_MD("set_channel_volume", "idx", "channel_volume"), &EventPlayer::set_channel_volume);
	ObjectTypeDB::bind_method(_MD("get_channel_volumeidx"), &EventPlayer::get_channel_volume);
	ObjectTypeDB::bind_method(_MD("get_length"), &EventPlayer::get_length);
	ObjectTypeDB::bind_method(_MD("get_channel_last_note_time"), &EventPlayer::get_channel_last_note_time);
	ObjectTypeDB::bind_method(_MD("_set_play", "play"), &EventPlayer::_set_play);
	ObjectTypeDB::bind_method(_MD("_get_play"), &EventPlayer::_get_play);

	const StringName cls = get_type_static();
	// The setter and getter strings must match the names bound above, so a renamed binding has to
	// be changed here too.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "EventStream"), "set_stream", "get_stream");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/play"), "_set_play", "_get_play");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/loop"), "set_loop", "has_loop");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stream/pitch_scale", PROPERTY_HINT_RANGE, "0.001,16,0.001"), "set_pitch_scale", "get_pitch_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stream/tempo_scale", PROPERTY_HINT_RANGE, "0.001,16,0.001"), "set_tempo_scale", "get_tempo_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
}

EventPlayer::EventPlayer() {
	// The array has no initializer in the class, so without this loop set_stream would hand
	// indeterminate values to the playback.
	for (float &v : channel_volume) {
		v = 1.0f;
	}
}

EventPlayer::~EventPlayer() {
	// Leaving the tree stopped the playback already.
	stream = Ref<EventStream>();
	// Released after the stream, the order in which the members would be destroyed anyway, as
	// playback is declared first.
	playback = Ref<EventStreamPlayback>();
}
