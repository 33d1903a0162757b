#pragma once

// The node that plays an event stream (tracker music). It keeps the player's
// settings itself and hands them to each playback it makes; it plays only
// inside the scene tree, and starts and stops the playback under the audio
// server's lock, the lock the mixing thread holds while it advances event
// streams.

#include "scene/main/node.h"
#include "servers/audio/event_stream.h"

class EventPlayer : public Node {
	OV_CLASS(EventPlayer, Node);

	enum {
		MAX_CHANNELS = 256
	};

	Ref<EventStreamPlayback> playback;
	Ref<EventStream> stream;
	bool paused = false;
	bool autoplay = false;
	bool loop = false;
	float volume = 1.0f; // linear gain
	float tempo_scale = 1.0f;
	float pitch_scale = 1.0f;
	float channel_volume[MAX_CHANNELS];
	bool play_flag = false; // as last written to "stream/play"

	void _set_play(bool p_play);
	bool _get_play() const { return play_flag; }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_stream(const Ref<EventStream> &p_stream);
	Ref<EventStream> get_stream() const { return stream; }

	void play();
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	void set_loop(bool p_enable);
	bool has_loop() const { return loop; }
	void set_volume(float p_volume);
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;
	void set_pitch_scale(float p_pitch_scale);
	float get_pitch_scale() const { return pitch_scale; }
	void set_tempo_scale(float p_tempo_scale);
	float get_tempo_scale() const { return tempo_scale; }

	String get_stream_name() const;
	int get_loop_count() const;
	float get_pos() const;
	void seek_pos(float p_time);
	float get_length() const;

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	void set_channel_volume(int p_channel, float p_channel_volume);
	float get_channel_volume(int p_channel) const;
	float get_channel_last_note_time(int p_channel) const;

	EventPlayer();
	~EventPlayer();
};
