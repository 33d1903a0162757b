#pragma once

// Streamed sound: music and long effects decoded while they play.
//
// AudioStream is the resource a scene holds; it knows where its data is and
// decodes nothing. instance_playback makes a new, independent decoder for one
// player, already given the stream's source, so any number of players can play
// one resource at once. A playback whose source failed to open is returned all
// the same and refuses to play. The two bases live beside the audio server
// rather than with the scene's resources so that the format decoders, in
// drivers/, can implement them; the scene registers them.
//
// The contract a playback keeps with the stream players:
// - get_channels (1, 2, 4 or 6), get_mix_rate and get_minimum_buffer_size
//   describe every frame it will ever deliver, before the first play, while
//   playing and after stop: the player sizes its ring once from them.
// - mix writes whole interleaved frames of signed 16-bit samples from the
//   start of the buffer and returns the count n written, 0 <= n <= p_frames;
//   fewer than asked, 0 included, is always allowed. A playback that is not
//   playing writes nothing and returns 0.
// - Without loop, the mix call that meets the end returns what it decoded
//   before it and is_playing turns false. With loop, the same call continues
//   at the restart time, so the buffer is filled across the seam, and the
//   loop count rises by one.
// - Every call into a playback is made under its player's lock, so a playback
//   never sees two of its operations at once.

#include <cstdint>

#include "core/reference.h"
#include "core/resource.h"

class AudioStreamPlayback : public Reference {
	OV_CLASS(AudioStreamPlayback, Reference);

protected:
	static void _bind_methods();

public:
	// Starts decoding at p_from_pos seconds; 0 or less starts at the
	// beginning. Restarts a playback that is playing.
	virtual void play(float p_from_pos = 0) = 0;
	// Ends playing and releases the decoder's resources; a later play works.
	virtual void stop() = 0;
	virtual bool is_playing() const = 0;
	virtual void set_loop(bool p_enable) = 0;
	virtual bool has_loop() const = 0;
	// Where a loop resumes, in seconds; 0 is the start.
	virtual void set_loop_restart_time(float p_time) = 0;
	virtual int get_loop_count() const = 0;
	// Frames delivered through mix since the start, over the mix rate.
	virtual float get_pos() const = 0;
	// Only while playing.
	virtual void seek_pos(float p_time) = 0;
	// p_buffer has room for p_frames * get_channels() samples.
	virtual int mix(int16_t *p_buffer, int p_frames) = 0;
	// Seconds; 0 when the source cannot be opened.
	virtual float get_length() const = 0;
	virtual String get_stream_name() const = 0;
	virtual int get_channels() const = 0;
	virtual int get_mix_rate() const = 0;            // frames per second
	virtual int get_minimum_buffer_size() const = 0; // frames

	AudioStreamPlayback() {}
};

class AudioStream : public Resource {
	OV_CLASS(AudioStream, Resource);

public:
	virtual Ref<AudioStreamPlayback> instance_playback() = 0;
	// Every format's resource is saved as the one stream type.
	String get_save_type() const override { return "AudioStream"; }

	AudioStream() {}
};
