#pragma once

// Sequenced music that plays by driving the audio server's channel mixer
// itself (tracker modules), rather than as a stream of frames.
//
// `EventStream` is the resource; `EventStreamPlayback` one playing instance
// of it. A playback registers its `internal_stream` with the audio server;
// while active, the server's mixing thread calls it once before each mixer
// chunk, holding the audio driver's lock, and it hands the chunk's length in
// microseconds to the format's `_update`.
//
// `playing` follows the server-side activation: true just before the stream
// is activated, false just after it has been deactivated. Activation changes
// only on the thread that starts and stops the playback (under
// `AudioServer::lock`), never from `_update` on the mixing thread, which is
// walking the server's list of active streams at the time: a format whose
// music has ended silences itself there and reports that it no longer plays
// (`is_playing`); the next `stop` or `play` deactivates the stream.

#include <cstdint>

#include "core/resource.h"
#include "servers/audio_server.h"

class EventStreamPlayback;

class EventStream : public Resource {
	OV_CLASS(EventStream, Resource);

public:
	virtual Ref<EventStreamPlayback> instance_playback() = 0;
	virtual String get_stream_name() const = 0;
	virtual float get_length() const = 0; // seconds
	virtual int get_channel_count() const = 0;

	String get_save_type() const override { return "EventStream"; }

	EventStream() {}
};

class EventStreamPlayback : public Reference {
	OV_CLASS(EventStreamPlayback, Reference);

	class InternalEventStream : public AudioServer::EventStream {
	public:
		EventStreamPlayback *owner = nullptr;
		void update(uint64_t p_usec) override { owner->_update(get_mixer(), p_usec); }
	};

	InternalEventStream internal_stream;
	RID stream_rid;
	bool playing = false;

protected:
	virtual AudioMixer *_get_mixer();
	virtual Error _play() = 0;
	virtual bool _update(AudioMixer *p_mixer, uint64_t p_usec) = 0;
	virtual void _stop() = 0;

public:
	virtual Error play();
	virtual void stop();
	virtual bool is_playing() const { return playing; }

	virtual void set_paused(bool p_paused) = 0;
	virtual bool is_paused() const = 0;
	virtual void set_loop(bool p_loop) = 0;
	virtual bool is_loop_enabled() const = 0;
	virtual int get_loop_count() const = 0;
	virtual float get_pos() const = 0; // seconds
	virtual void seek_pos(float p_time) = 0;
	virtual void set_volume(float p_volume) = 0;
	virtual float get_volume() const = 0;
	virtual void set_pitch_scale(float p_pitch_scale) = 0;
	virtual float get_pitch_scale() const = 0;
	virtual void set_tempo_scale(float p_tempo_scale) = 0;
	virtual float get_tempo_scale() const = 0;
	virtual void set_channel_volume(int p_channel, float p_volume) = 0;
	virtual float get_channel_volume(int p_channel) const = 0;
	virtual float get_last_note_time(int p_channel) const = 0;

	RID get_stream_rid() const { return stream_rid; }

	EventStreamPlayback();
	~EventStreamPlayback();
};
