#pragma once

// VideoPlayer: a control that plays a VideoStream and shows its pictures.
//
// It owns the texture the stream writes each frame into (a new, empty one
// with every set_stream) and, while processing is on and the stream plays
// unpaused, drives the stream once per idle frame: update with the frame
// time, then pop_frame into the texture. The first picture of a stream
// (the texture was still empty) redraws and announces a new minimum size;
// later ones reach the screen through the texture's contents. It draws the
// texture over the whole control ("expand", the default) or at its own size.
//
// The volume is only stored and reported: the player makes no sound of its
// own, and no concrete stream decides yet what its sound is.

#include "scene/gui/control.h"
#include "scene/resources/video_stream.h"

class VideoPlayer : public Control {
	OV_CLASS(VideoPlayer, Control);

	Ref<VideoStream> stream;
	Ref<ImageTexture> texture;
	bool paused = false;
	bool autoplay = false;
	float volume = 1.0; // linear
	bool expand = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	void set_stream(const Ref<VideoStream> &p_stream);
	Ref<VideoStream> get_stream() const { return stream; }

	void play();
	void stop();
	bool is_playing() const;

	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }

	void set_volume(float p_volume) { volume = p_volume; }
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;

	String get_stream_name() const;
	float get_stream_pos() const;

	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }

	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }

	VideoPlayer() {}
};
