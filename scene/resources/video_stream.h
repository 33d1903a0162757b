#pragma once

// VideoStream: the interface of a source of decoded pictures that a
// VideoPlayer plays. No concrete kind exists in the engine; a game or module
// supplies one.
//
// What the player relies on, in the order it calls:
//   - attaching: set_loop(false), then set_paused with the player's flag;
//   - play and stop, forwarded only while the player is inside the tree;
//   - each idle frame while the player plays, is not paused and the stream
//     answers is_playing: update with the frame time in seconds, then
//     pop_frame with the player's texture, which the stream fills with the
//     next decoded picture.
// The player never calls get_pending_frame_count, peek_frame or
// set_audio_track; scripts may.

#include "core/image.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class VideoStream : public Resource {
	OV_CLASS(VideoStream, Resource);

protected:
	static void _bind_methods();

public:
	virtual void stop() = 0;
	virtual void play() = 0;
	virtual bool is_playing() const = 0;
	virtual void set_paused(bool p_paused) = 0;
	virtual void set_loop(bool p_enable) = 0;
	virtual float get_pos() const = 0; // seconds
	virtual int get_pending_frame_count() const = 0;
	virtual void pop_frame(Ref<ImageTexture> p_frame) = 0;
	virtual Image peek_frame() const = 0;
	virtual void set_audio_track(int p_idx) = 0;
	// Advances decoding by p_delta seconds.
	virtual void update(float p_delta) = 0;

	VideoStream() {}
};
