#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"

#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/spatial_stream_mix.h"

const float SpatialSound2DTypes::room_defaults[SpatialSound2DServer::ROOM_PARAM_MAX] = { 1, 0, 0, 0, 1, 5000, -24, 1, 0 };

const float SpatialSound2DTypes::source_defaults[SpatialSound2DServer::SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1 };

// Index 1 is the pitch scale.
const float SpatialSound2DTypes::listener_defaults[SpatialSound2DServer::LISTENER_PARAM_MAX] = { 0, 1, 1, 128 };

DVector<Vector2> SpatialSound2DServerSW::room_get_bounds(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, DVector<Point2>());
	return room->bounds;
}

Matrix32 SpatialSound2DServerSW::room_get_transform(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, Matrix32());
	return room->transform;
}

Matrix32 SpatialSound2DServerSW::source_get_transform(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, Matrix32());
	return source->transform;
}

Matrix32 SpatialSound2DServerSW::listener_get_transform(RID p_listener) const {
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, Matrix32());
	return listener->transform;
}

int SpatialSound2DServerSW::InternalAudioStream::get_channel_count() const {
	return AudioServer::get_singleton() ? AudioServer::get_singleton()->get_default_channel_count() : 0;
}

bool SpatialSound2DServerSW::InternalAudioStream::mix(int32_t *p_buffer, int p_frames) {
	if (server->streaming_sources.empty())
		return false;
	return server->internal_buffer_mix(p_buffer, p_frames);
}

void SpatialSound2DServerSW::InternalAudioStream::update() {
	server->_update_sources();
}

void SpatialSound2DServerSW::init() {
	internal_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_SIZE);
	AudioServer *as = AudioServer::get_singleton();
	CHECK_NULL(as);
	internal_buffer_channels = as->get_default_channel_count();
	internal_audio_stream = memnew(InternalAudioStream);
	internal_audio_stream->server = this;
	internal_audio_stream_rid = as->audio_stream_create(internal_audio_stream);
	as->stream_set_active(internal_audio_stream_rid, true);
}

void SpatialSound2DServerSW::_clean_up_owner(RID_OwnerBase *p_owner, const char *p_type) {
	List<RID> rids;
	if (p_owner == &source_owner)
		source_owner.get_owned_list(&rids);
	else if (p_owner == &listener_owner)
		listener_owner.get_owned_list(&rids);
	else if (p_owner == &room_owner)
		room_owner.get_owned_list(&rids);
	else
		space_owner.get_owned_list(&rids);
	rids.sort();
	for (List<RID>::Element *E = rids.front(); E; E = E->next()) {
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose())
			print_line(String("Leaked RID (") + itos(E->get().get_id()) + ") of type " + p_type);
		if (p_owner == &room_owner && room_owner.owns(E->get()))
			room_owner.get(E->get())->default_of = RID();
		free(E->get());
	}
}

void SpatialSound2DServerSW::finish() {
	AudioServer *as = AudioServer::get_singleton();
	if (internal_audio_stream) {
		if (as)
			as->free(internal_audio_stream_rid);
		memdelete(internal_audio_stream);
		internal_audio_stream = nullptr;
	}
	_clean_up_owner(&source_owner, "Source");
	_clean_up_owner(&listener_owner, "Listener");
	_clean_up_owner(&room_owner, "Room");
	_clean_up_owner(&space_owner, "Space");
	if (internal_buffer) {
		memdelete_arr(internal_buffer);
		internal_buffer = nullptr;
	}
}

SpatialSound2DServerSW::~SpatialSound2DServerSW() {
	// A server destroyed without finish (tools, tests) still releases what
	// it holds rather than leaking the records and their audio voices.
	_clean_up_owner(&source_owner, "Source");
	_clean_up_owner(&listener_owner, "Listener");
	_clean_up_owner(&room_owner, "Room");
	_clean_up_owner(&space_owner, "Space");
	if (internal_buffer)
		memdelete_arr(internal_buffer);
	active_voices.clear();
	streaming_sources.clear();
}

const SpatialSound2DServerSW::StreamMixState *SpatialSound2DServerSW::get_stream_mix(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, nullptr);
	return &source->stream_mix;
}

RID SpatialSound2DServerSW::get_default_room(RID p_space) const {
	const Space *space = space_owner.get(p_space);
	CHECK_COND_V(!space, RID());
	return space->default_room;
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

void SpatialSound2DServerSW::update(float p_delta) {
	AudioServer *as = AudioServer::get_singleton();
	std::vector<ActiveVoice> to_remove;

	for (const ActiveVoice &E : active_voices) {
		Source *source = E.source;
		if (E.voice != -1) {
			const Source::Voice &cv = source->voices[E.voice];
			CHECK_CONTINUE(!cv.active && !cv.restart);
		}
		Space *space = space_owner.owns(source->space) ? space_owner.get(source->space) : nullptr;
		Room *room = space && room_owner.owns(space->default_room) ? room_owner.get(space->default_room) : nullptr;
		if (!room)
			continue;

		float volume = 0, filter_gain = 0, filter_cutoff = 0, pitch = 0;
		Vector2 pan;
		const Vector2 source_pos = source->transform.get_origin();

		// A listener exactly on the source counts as 0.1 away, in the total
		// and in its own weight, so one listener always weighs 1.
		float total = 0;
		for (const Set<RID>::Element *L = space->listeners.front(); L; L = L->next()) {
			const Listener *listener = listener_owner.get(L->get());
			float d = listener->transform.get_origin().distance_to(source_pos);
			total += d == 0 ? 0.1f : d;
		}
		if (total > 0) {
			const float inv_total = 1.0f / total;
			for (const Set<RID>::Element *L = space->listeners.front(); L; L = L->next()) {
				const Listener *listener = listener_owner.get(L->get());
				const Vector2 rel = source_pos - listener->transform.get_origin();
				const Vector2 local(listener->transform.cols[0].dot(rel), listener->transform.cols[1].dot(rel));
				const float len = local.length();
				const float w = (len == 0 ? 0.1f : len) * inv_total;

				const float s = room->params[ROOM_PARAM_ATTENUATION_SCALE] * listener->params[LISTENER_PARAM_ATTENUATION_SCALE];
				const float min_d = source->params[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * s;
				const float max_d = source->params[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE] * s;
				float att, d;
				if (!(max_d > 0)) {
					att = 1;
					d = len;
				} else {
					d = len < min_d ? min_d : (len < max_d ? len : max_d);
					float e = source->params[SOURCE_PARAM_ATTENUATION_DISTANCE_EXP];
					if (!(e >= 0.001f))
						e = 0.001f;
					if (e > 16)
						e = 16;
					if (!(min_d < max_d)) {
						// Equal (or crossed) distances would divide 0 by 0.
						att = len < min_d ? 1.0f : 0.0f;
					} else {
						att = std::pow(1.0f + (d - min_d) / (min_d - max_d), e);
					}
				}
				const float floor_db = room->params[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB];
				const float g = (float)Math::db2linear(floor_db - std::pow(att, room->params[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP]) * floor_db);

				Vector2 dir = len > 0 ? local / len : Vector2();
				dir.y = -dir.y;
				const float range = listener->params[LISTENER_PARAM_PAN_RANGE];
				if (d < range)
					dir *= d / range;

				const float lv = att * (float)Math::db2linear(listener->params[LISTENER_PARAM_VOLUME_SCALE_DB]);
				volume += lv * w;
				filter_gain += g * w;
				filter_cutoff += room->params[ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
				pan += dir * w;
				pitch += listener->params[1] * w; // the listener's pitch scale
			}
		}

		volume *= (float)Math::db2linear(room->params[ROOM_PARAM_VOLUME_SCALE_DB]);
		const RoomReverb reverb_room = room->reverb;
		float reverb_send = room->params[ROOM_PARAM_REVERB_SEND] * (1 + (volume - 1) * room->params[ROOM_PARAM_ATTENUATION_REVERB_SCALE]);

		if (E.voice == -1) {
			StreamMixState &m = source->stream_mix;
			m.pan = pan;
			m.reverb_room = reverb_room;
			m.volume = volume * (float)Math::db2linear(source->params[SOURCE_PARAM_VOLUME_DB]);
			m.reverb_send = reverb_send;
			m.filter_gain = filter_gain;
			m.filter_cutoff = filter_cutoff;
			if (!source->stream)
				to_remove.push_back(E);
			continue;
		}

		Source::Voice &v = source->voices[E.voice];
		const float k = (float)(Math::db2linear(v.volume_scale_db) * Math::db2linear(source->params[SOURCE_PARAM_VOLUME_DB]));
		volume *= k;
		reverb_send *= k;
		const double rate_f = (double)v.sample_mix_rate * source->params[SOURCE_PARAM_PITCH_SCALE] * room->params[ROOM_PARAM_PITCH_SCALE] * v.pitch_scale * pitch;
		const int mix_rate = (rate_f > 0 && rate_f < 2147483647.0) ? (int)rate_f : 0;
		// Checked before the play goes out: a voice with no valid rate must
		// not start at full volume, untracked.
		if (mix_rate <= 0) {
			PRINT_ERROR("Invalid mix rate for voice (0) check for invalid pitch_scale param.");
			to_remove.push_back(E);
			continue;
		}
		if (!as) {
			to_remove.push_back(E);
			continue;
		}
		const bool restart = v.restart;
		if (restart)
			as->voice_play(v.voice_rid, v.sample_rid);
		if (restart || volume != v.last_volume)
			as->voice_set_volume(v.voice_rid, volume);
		if (restart || mix_rate != v.last_mix_rate)
			as->voice_set_mix_rate(v.voice_rid, mix_rate);
		if (restart || filter_gain != v.last_filter_gain || filter_cutoff != v.last_filter_cutoff)
			as->voice_set_filter(v.voice_rid, AudioServer::FILTER_HIGH_SHELF, filter_cutoff, 1.0f, filter_gain);
		if (restart || pan.x != v.last_pan.x || pan.y != v.last_pan.y)
			as->voice_set_pan(v.voice_rid, pan.x, pan.y, 0);
		if (restart || reverb_room != v.last_reverb_room || reverb_send != v.last_reverb_send)
			as->voice_set_reverb(v.voice_rid, (AudioServer::ReverbRoomType)reverb_room, reverb_send);
		v.last_mix_rate = mix_rate;
		v.last_volume = volume;
		v.last_reverb_room = reverb_room;
		v.last_pan = pan;
		v.last_filter_gain = filter_gain;
		v.last_filter_cutoff = filter_cutoff;
		v.last_reverb_send = reverb_send;
		v.restart = false;
		v.active = true;
		if (!as->voice_is_active(v.voice_rid))
			to_remove.push_back(E);
	}

	for (const ActiveVoice &E : to_remove) {
		if (E.voice >= 0) {
			E.source->voices[E.voice].active = false;
			E.source->voices[E.voice].restart = false;
		}
		active_voices.erase(E);
	}
}

// ---------------------------------------------------------------------------
// Stream mixing (mixing thread) and stream updates (stream thread)
// ---------------------------------------------------------------------------

bool SpatialSound2DServerSW::internal_buffer_mix(int32_t *p_buffer, int p_frames) {
	return spatial_stream_mix(streaming_sources, internal_buffer, internal_buffer_channels, p_buffer, p_frames);
}

void SpatialSound2DServerSW::_update_sources() {
	server_lock.lock();
	for (Source *s : streaming_sources) {
		CHECK_CONTINUE(!s->stream);
		s->stream->update();
	}
	server_lock.unlock();
}
