/*
 * Orders a format's _play and _stop around the stream's activation in the audio server, so the
 * mixing thread's _update calls fall between them.
 */
#include "servers/audio/event_stream.h"

AudioMixer *EventStreamPlayback::_get_mixer() {
	return internal_stream.get_mixer();
}

Error EventStreamPlayback::play() {
	if (stream_rid.is_valid()) {
		stop();
	}
	const Error err = _play();
	// Returning before activation keeps _update from running on a format that failed to start.
	if (err != OK) {
		return err;
	}
	playing = true;
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->stream_set_active(stream_rid, true);
	}
	return OK;
}

void EventStreamPlayback::stop() {
	if (!playing) {
		return;
	}
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->stream_set_active(stream_rid, false);
	}
	_stop();
	playing = false;
}

EventStreamPlayback::EventStreamPlayback() {
	internal_stream.owner = this;
	// Without an audio server (tools, tests) the playback has no stream and
	// is never updated.
	if (AudioServer::get_singleton()) {
		stream_rid = AudioServer::get_singleton()->event_stream_create(&internal_stream);
	}
}

EventStreamPlayback::~EventStreamPlayback() {
	if (AudioServer::get_singleton() && stream_rid.is_valid()) {
		// The server was given a pointer to internal_stream, a member, so the registration must
		// end before this object's memory does.
		AudioServer::get_singleton()->free(stream_rid);
	}
}
