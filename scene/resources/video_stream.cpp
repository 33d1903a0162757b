/*
 * Binds four of the stream's methods for scripts; play, stop, update and the other controls are
 * not bound here.
 */
#include "scene/resources/video_stream.h"

#include "core/object_type_db.h"

void VideoStream::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_pending_frame_count"), &VideoStream::get_pending_frame_count);
	ObjectTypeDB::bind_method(_MD("pop_frame"), &VideoStream::pop_frame);
	ObjectTypeDB::bind_method(_MD("peek_frame"), &VideoStream::peek_frame);
	ObjectTypeDB::bind_method(_MD("set_audio_track", "idx"), &VideoStream::set_audio_track);
}
