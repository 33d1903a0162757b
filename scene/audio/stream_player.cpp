/*
 * Decodes an audio stream into a ring of frames, from which the audio server mixes. set_stream
 * makes the playback and sizes the ring, play primes the ring and activates the server's stream,
 * and sp_update refills it until the playback has ended and the ring is dry, which queues
 * _stop_if_drained. The node's lock guards playback state shared with the stream thread; the
 * server's lock guards replacing the ring.
 */
#include "scene/audio/stream_player.h"

#include <cmath>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/audio/stream_player_bind.h"
#include "scene/main/scene_main_loop.h"

bool StreamPlayerCore::InternalStream::mix(int32_t *p_buffer, int p_frames) {
	if (!core->resampler.is_ready())
		return false;
	return core->resampler.mix(p_buffer, p_frames);
}

// The core pointer is set before the server learns of internal_stream, because the callbacks go
// through it. Without a server the RID is not created, hence the validity tests elsewhere.
StreamPlayerCore::StreamPlayerCore() {
	internal_stream.core = this;
	if (AudioServer::get_singleton())
		stream_rid = AudioServer::get_singleton()->audio_stream_create(&internal_stream);
}

StreamPlayerCore::~StreamPlayerCore() {
	if (stream_rid.is_valid() && AudioServer::get_singleton())
		AudioServer::get_singleton()->free(stream_rid);
	resampler.clear();
}

void StreamPlayerCore::set_stream(const Ref<AudioStream> &p_stream) {
	stop();
	stream = p_stream;
	AudioServer *as = AudioServer::get_singleton();
	if (stream.is_valid()) {
		playback = stream->instance_playback();
		if (playback.is_null())
			return;
		playback->set_loop(loop_enabled);
		playback->set_loop_restart_time(loop_restart_time);

		// The rate and minimum come from a file's header: a ring is only
		// made for values a player can serve.
		const int channels = playback->get_channels();
		const int rate = playback->get_mix_rate();
		const int minimum = playback->get_minimum_buffer_size();
		const int msec = CLAMP(buffering_msec, MIN_BUFFERING_MSEC, MAX_BUFFERING_MSEC);
		// Computed in double because rate is still unchecked and an int product could overflow.
		// 44100 Hz at 500 ms wants 22050 frames and gets a ring of 32768; 192000 Hz at 1000 ms
		// wants 192000, above the limit of 131072, and is refused.
		const double desired = MAX((double)rate * 0.001 * msec, (double)minimum);
		// The mixing thread never takes the node's lock, so the server's lock is what keeps it out
		// while the ring is replaced.
		if (as)
			as->lock();
		if (rate < MIN_MIX_RATE || rate > MAX_MIX_RATE) {
			PRINT_ERROR("Stream mix rate out of range (1 to 192000 Hz): no sound.");
			resampler.clear();
		} else if (minimum < 0 || desired >= MAX_RING_FRAMES) {
			PRINT_ERROR("Stream buffer larger than the largest ring: no sound.");
			resampler.clear();
		} else if (resampler.setup(channels, rate, target_mix_rate, msec, minimum) != OK) {
			resampler.clear();
		}
		// A new ring is empty: all but one frame of it is free.
		ring_frames = resampler.is_ready() ? resampler.get_writable_frames() + 1 : 0;
		if (as)
			as->unlock();
	} else {
		if (as)
			as->lock();
		resampler.clear();
		ring_frames = 0;
		playback.unref();
		if (as)
			as->unlock();
	}
}

void StreamPlayerCore::play(float p_from) {
	Node *node = _get_node();
	if (!node->is_inside_tree()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true.");
		return;
	}
	if (playback.is_null())
		return;
	// A second play restarts the stream at p_from instead of being ignored.
	if (playback->is_playing())
		stop();
	lock();
	playback->play(p_from);
	sp_update(); // fills the ring before the server reads it
	unlock();
	// Outside the node's lock, as in stop.
	_start_mixing();
}

void StreamPlayerCore::stop() {
	if (!_get_node()->is_inside_tree() || playback.is_null())
		return;
	// Deactivating waits for the stream thread's update pass, which takes
	// the node's lock for this node's update: wait with the lock free.
	_stop_mixing();
	lock();
	playback->stop();
	unlock();
}

bool StreamPlayerCore::is_playing() const {
	return playback.is_valid() && playback->is_playing();
}

// play calls this with the node's lock already held, so that lock must be recursive. A paused
// player returns before both the refill and the drain test: frames already in the ring are still
// mixed, and running dry while paused does not queue a stop.
void StreamPlayerCore::sp_update() {
	lock();
	if (paused || !resampler.is_ready() || playback.is_null()) {
		unlock();
		return;
	}
	const int room = resampler.get_writable_frames();
	if (playback->is_playing()) {
		const int n = playback->mix(resampler.get_write_buffer(), room);
		// write refuses a count of the ring's length or more (with its report).
		resampler.write((uint32_t)n);
	} else if (room == ring_frames - 1 && !drain_stop_queued.exchange(true)) {
		// Everything decoded was heard: stop, on the main thread.
		if (Node *node = _get_node())
			MessageQueue::get_singleton()->push_call(node->get_instance_ID(), "_stop_if_drained");
	}
	unlock();
}

void StreamPlayerCore::_stop_if_drained() {
	// Cleared first so that a later drain can queue again. The test below is repeated because a
	// play or seek may have come between the update and this call.
	drain_stop_queued = false;
	lock();
	const bool drained = playback.is_valid() && !playback->is_playing() && resampler.is_ready() && resampler.get_writable_frames() == ring_frames - 1;
	unlock();
	if (drained)
		stop();
}

void StreamPlayerCore::set_paused(bool p_paused) {
	// The update reads the flag on the stream thread.
	lock();
	paused = p_paused;
	unlock();
}

void StreamPlayerCore::set_loop(bool p_enable) {
	lock();
	loop_enabled = p_enable;
	if (playback.is_valid())
		playback->set_loop(p_enable);
	unlock();
}

void StreamPlayerCore::set_volume(float p_volume) {
	volume = p_volume;
	if (stream_rid.is_valid() && AudioServer::get_singleton())
		AudioServer::get_singleton()->stream_set_volume_scale(stream_rid, volume);
}

// The factor is ln(10)/20, so -6 dB gives about 0.501. Anything below -79 becomes exactly 0, which
// get_volume_db reports as -80 without taking the logarithm of zero.
void StreamPlayerCore::set_volume_db(float p_db) {
	set_volume(p_db < -79 ? 0 : std::exp(p_db * 0.11512925464970228));
}

float StreamPlayerCore::get_volume_db() const {
	return volume == 0 ? -80 : std::log(volume) * 8.685889638065037;
}

void StreamPlayerCore::set_loop_restart_time(float p_secs) {
	lock();
	loop_restart_time = p_secs;
	if (playback.is_valid())
		playback->set_loop_restart_time(p_secs);
	unlock();
}

String StreamPlayerCore::get_stream_name() const {
	return stream.is_null() ? String("<No Stream>") : stream->get_name();
}

int StreamPlayerCore::get_loop_count() const {
	lock();
	const int count = playback.is_valid() ? playback->get_loop_count() : 0;
	unlock();
	return count;
}

float StreamPlayerCore::get_pos() const {
	lock();
	const float pos = playback.is_valid() ? playback->get_pos() : 0;
	unlock();
	return pos;
}

void StreamPlayerCore::seek_pos(float p_time) {
	lock();
	if (playback.is_valid())
		playback->seek_pos(p_time);
	unlock();
}

float StreamPlayerCore::get_length() const {
	lock();
	const float length = playback.is_valid() ? playback->get_length() : 0;
	unlock();
	return length;
}

// The flag is stored even outside the tree, where nothing starts or stops. _get_play returns this
// last written value, which stays true after the stream ends by itself.
void StreamPlayerCore::_set_play(bool p_play) {
	play_flag = p_play;
	if (!_get_node()->is_inside_tree())
		return;
	if (p_play)
		play(0);
	else
		stop();
}

void StreamPlayerCore::_core_notification(int p_what) {
	Node *node = _get_node();
	switch (p_what) {
		case Node::NOTIFICATION_ENTER_TREE:
			// Entering the tree consults autoplay, not play_flag, and stays silent in the editor.
			if (stream.is_valid() && autoplay && !node->get_tree()->is_editor_hint())
				play(0);
			break;
		case Node::NOTIFICATION_EXIT_TREE:
			stop();
			break;
	}
}

// The stored volume is sent again at every start, after activation.
void StreamPlayer::_start_mixing() {
	AudioServer *as = AudioServer::get_singleton();
	as->stream_set_active(stream_rid, true);
	as->stream_set_volume_scale(stream_rid, volume);
}

void StreamPlayer::_stop_mixing() {
	AudioServer::get_singleton()->stream_set_active(stream_rid, false);
}

void StreamPlayer::_bind_methods() {
	bind_stream_player_methods<StreamPlayer>();
}
