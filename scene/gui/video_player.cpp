/*
 * Shows a video stream in a control. While the node processes, each step advances the stream by
 * the frame time and pops its picture into one texture, which the draw step paints. play and stop
 * switch that processing on and off along with the stream, and set_paused does so too when a
 * stream is set. A texture width of 0 means that no picture has arrived yet, so nothing is drawn.
 */
#include "scene/gui/video_player.h"

#include <cmath>
#include <cstdio>

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

void VideoPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (stream.is_valid() && autoplay && !get_tree()->is_editor_hint())
				play();
		} break;
		case NOTIFICATION_PROCESS: {
			if (stream.is_null() || paused || !stream->is_playing())
				return;
			stream->update(get_process_delta_time());
			// The stream may have dropped the texture through a script; the
			// player's own reference keeps it.
			const bool first = texture->get_width() == 0;
			// The width must be read before this call, which may give the texture its size. Only
			// that first picture asks for a redraw and a new layout; later ones go into the same
			// texture.
			stream->pop_frame(texture);
			if (first) {
				update();
				minimum_size_changed();
			}
		} break;
		case NOTIFICATION_DRAW: {
			if (texture.is_null() || texture->get_width() == 0)
				return;
			// With expand on, the picture is stretched to the control without keeping its
			// proportions: a 640x360 picture in a 300x300 control is drawn 300x300.
			const Size2 s = expand ? get_size() : texture->get_size();
			printf("drawing with size %f, %f\n", s.width, s.height);
			fflush(stdout);
			draw_texture_rect(texture, Rect2(Point2(), s), false);
		} break;
	}
}

Size2 VideoPlayer::get_minimum_size() const {
	if (!expand && texture.is_valid())
		return texture->get_size();
	return Size2();
}

void VideoPlayer::set_stream(const Ref<VideoStream> &p_stream) {
	// Must come before the assignment below, so that it stops the old stream and not the new one.
	stop();
	// A fresh texture has width 0, so the new stream's first picture triggers the redraw and
	// layout again.
	texture = Ref<ImageTexture>(memnew(ImageTexture));
	stream = p_stream;
	if (stream.is_valid()) {
		stream->set_loop(false);
		stream->set_paused(paused);
	}
}

void VideoPlayer::play() {
	CHECK_COND(!is_inside_tree());
	if (stream.is_null())
		return;
	stream->play();
	set_process(true);
}

void VideoPlayer::stop() {
	if (!is_inside_tree() || stream.is_null())
		return;
	// The texture is kept, so the last picture can still be drawn after stopping.
	stream->stop();
	set_process(false);
}

bool VideoPlayer::is_playing() const {
	return stream.is_valid() && stream->is_playing();
}

void VideoPlayer::set_paused(bool p_paused) {
	paused = p_paused;
	if (stream.is_valid()) {
		stream->set_paused(p_paused);
		set_process(!p_paused);
	}
}

void VideoPlayer::set_volume_db(float p_db) {
	// Converts decibels to a linear factor, the constant being ln(10)/20: 0 dB gives 1, 20 dB
	// gives 10, -20 dB gives 0.1. Below -79 dB the factor is exactly 0.
	volume = p_db < -79 ? 0 : std::exp(p_db * 0.11512925464970228);
}

float VideoPlayer::get_volume_db() const {
	// The logarithm of 0 is not finite, so silence reads as -80. A value set to -79.5 therefore
	// reads back as -80.
	return volume == 0 ? -80 : std::log(volume) * 8.685889638065037;
}

String VideoPlayer::get_stream_name() const {
	return stream.is_null() ? String("<No Stream>") : stream->get_name();
}

float VideoPlayer::get_stream_pos() const {
	return stream.is_null() ? 0 : stream->get_pos();
}

void VideoPlayer::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

void VideoPlayer::_bind_methods() {
	const StringName cls = get_type_static();
	ObjectTypeDB::bind_method(_MD("set_stream", "stream:Stream"), &VideoPlayer::set_stream);
	ObjectTypeDB::bind_method(_MD("get_stream:Stream"), &VideoPlayer::get_stream);
	ObjectTypeDB::bind_method(_MD("play"), &VideoPlayer::play);
	ObjectTypeDB::bind_method(_MD("stop"), &VideoPlayer::stop);
	ObjectTypeDB::bind_method(_MD("is_playing"), &VideoPlayer::is_playing);
	ObjectTypeDB::bind_method(_MD("set_paused", "paused"), &VideoPlayer::set_paused);
	ObjectTypeDB::bind_method(_MD("is_paused"), &VideoPlayer::is_paused);
	ObjectTypeDB::bind_method(_MD("set_volume", "volume"), &VideoPlayer::set_volume);
	ObjectTypeDB::bind_method(_MD("get_volume"), &VideoPlayer::get_volume);
	ObjectTypeDB::bind_method(_MD("set_volume_db", "db"), &VideoPlayer::set_volume_db);
	ObjectTypeDB::bind_method(_MD("get_volume_db"), &VideoPlayer::get_volume_db);
	ObjectTypeDB::bind_method(_MD("get_stream_name"), &VideoPlayer::get_stream_name);
	ObjectTypeDB::bind_method(_MD("get_stream_pos"), &VideoPlayer::get_stream_pos);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "enabled"), &VideoPlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("has_autoplay"), &VideoPlayer::has_autoplay);
	ObjectTypeDB::bind_method(_MD("set_expand", "enable"), &VideoPlayer::set_expand);
	ObjectTypeDB::bind_method(_MD("has_expand"), &VideoPlayer::has_expand);

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "VideoStream"), "set_stream", "get_stream");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
}
