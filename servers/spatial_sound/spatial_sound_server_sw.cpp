#include "servers/spatial_sound/spatial_sound_server_sw.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/spatial_stream_mix.h"

const float SpatialSound3DTypes::room_defaults[SpatialSoundServer::ROOM_PARAM_MAX] = { 1, 1, 1, 0, 0, 0, 1, 5000, -24, 1, 0 };

const float SpatialSound3DTypes::source_defaults[SpatialSoundServer::SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1, 180, -6 };

// Index 1 is the pitch scale, stored only.
const float SpatialSound3DTypes::listener_defaults[SpatialSoundServer::LISTENER_PARAM_MAX] = { 0, 1, 1, 60, -6 };

BSP_Tree SpatialSoundServerSW::room_get_bounds(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, BSP_Tree());
	return room->bounds;
}

Transform SpatialSoundServerSW::room_get_transform(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, Transform());
	return room->transform;
}

Transform SpatialSoundServerSW::source_get_transform(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, Transform());
	return source->transform;
}

Transform SpatialSoundServerSW::listener_get_transform(RID p_listener) const {
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, Transform());
	return listener->transform;
}

int SpatialSoundServerSW::InternalAudioStream::get_channel_count() const {
	return AudioServer::get_singleton() ? AudioServer::get_singleton()->get_default_channel_count() : 0;
}

bool SpatialSoundServerSW::InternalAudioStream::mix(int32_t *p_buffer, int p_frames) {
	if (server->streaming_sources.empty())
		return false;
	return server->internal_buffer_mix(p_buffer, p_frames);
}

void SpatialSoundServerSW::InternalAudioStream::update() {
	server->_update_sources();
}

void SpatialSoundServerSW::init() {
	internal_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_SIZE);
	AudioServer *as = AudioServer::get_singleton();
	CHECK_NULL(as);
	internal_buffer_channels = as->get_default_channel_count();
	internal_audio_stream = memnew(InternalAudioStream);
	internal_audio_stream->server = this;
	internal_audio_stream_rid = as->audio_stream_create(internal_audio_stream);
	as->stream_set_active(internal_audio_stream_rid, true);
}

void SpatialSoundServerSW::_clean_up_owner(RID_OwnerBase *p_owner, const char *p_type) {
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

void SpatialSoundServerSW::finish() {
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

SpatialSoundServerSW::~SpatialSoundServerSW() {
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

const SpatialSoundServerSW::StreamMixState *SpatialSoundServerSW::get_stream_mix(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, nullptr);
	return &source->stream_mix;
}

RID SpatialSoundServerSW::get_default_room(RID p_space) const {
	const Space *space = space_owner.get(p_space);
	CHECK_COND_V(!space, RID());
	return space->default_room;
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

// The cone gain: 1 inside the cone, falling along a quarter sine to the
// cone's attenuation straight behind.
float SpatialSoundServerSW::_get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db) {
	double c = p_cosine < -1 ? -1 : (p_cosine > 1 ? 1 : p_cosine);
	double a = std::acos(c) * 180.0 / M_PI - p_cone_degrees;
	if (a > 0 && p_cone_degrees < 180)
		return (float)std::exp(std::sin(a / (180.0 - p_cone_degrees) * 1.5707963267948966) * p_cone_attenuation_db * 0.11512925464970228);
	return 1;
}

SpatialSoundServerSW::Room *SpatialSoundServerSW::_find_room(Space *p_space, const Vector3 &p_pos) {
	Room *best = room_owner.owns(p_space->default_room) ? room_owner.get(p_space->default_room) : nullptr;
	int best_level = INT32_MIN;
	// In handle order: the first room found wins on equal levels.
	for (const Set<RID>::Element *E = p_space->rooms.front(); E; E = E->next()) {
		Room *r = room_owner.get(E->get());
		if (r->default_of.is_valid() || r->bounds.get_nodes().size() == 0)
			continue;
		if (r->level <= best_level)
			continue;
		if (!r->transform.xform(r->bounds.get_aabb()).has_point(p_pos))
			continue;
		if (r->bounds.point_is_inside(r->inverse_transform.xform(p_pos))) {
			best = r;
			best_level = r->level;
		}
	}
	return best;
}

void SpatialSoundServerSW::update(float p_delta) {
	AudioServer *as = AudioServer::get_singleton();
	std::vector<ActiveVoice> to_remove;

	for (const ActiveVoice &E : active_voices) {
		Source *source = E.source;
		if (E.voice != -1) {
			const Source::Voice &cv = source->voices[E.voice];
			CHECK_CONTINUE(!cv.active && !cv.restart);
		}
		Space *space = space_owner.owns(source->space) ? space_owner.get(source->space) : nullptr;
		const Vector3 source_pos = source->transform.origin;
		Room *room = space ? _find_room(space, source_pos) : nullptr;
		if (!room)
			continue;

		float volume = 0, filter_gain = 0, filter_cutoff = 0;
		Vector3 pan;

		// A listener exactly on the source counts as 0.1 away, in the total
		// and in its own weight, so one listener always weighs 1.
		float total = 0;
		for (const Set<RID>::Element *L = space->listeners.front(); L; L = L->next()) {
			const Listener *listener = listener_owner.get(L->get());
			float d = listener->transform.origin.distance_to(source_pos);
			total += d == 0 ? 0.1f : d;
		}
		if (total > 0) {
			const float inv_total = 1.0f / total;
			for (const Set<RID>::Element *L = space->listeners.front(); L; L = L->next()) {
				const Listener *listener = listener_owner.get(L->get());
				const Vector3 rel = source_pos - listener->transform.origin;
				const float d_world = rel.length();
				const float w = (d_world == 0 ? 0.1f : d_world) * inv_total;
				const Vector3 v = listener->transform.basis.xform_inv(rel);
				const float dist = v.length();

				const float s = room->params[ROOM_PARAM_ATTENUATION_SCALE] * listener->params[LISTENER_PARAM_ATTENUATION_SCALE];
				const float min_d = source->params[SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * s;
				const float max_d = source->params[SOURCE_PARAM_ATTENUATION_MAX_DISTANCE] * s;
				float att;
				if (!(max_d > 0)) {
					att = 1;
				} else {
					float e = source->params[SOURCE_PARAM_ATTENUATION_DISTANCE_EXP];
					if (!(e >= 0.001f))
						e = 0.001f;
					if (e > 16)
						e = 16;
					if (!(min_d < max_d)) {
						// Equal (or crossed) distances would divide 0 by 0.
						att = dist < min_d ? 1.0f : 0.0f;
					} else {
						float t = dist < min_d ? 0 : (dist < max_d ? dist : max_d) - min_d;
						att = (float)std::pow(1.0 - t / (max_d - min_d), (double)e);
					}
				}
				const double g = Math::db2linear(room->params[ROOM_PARAM_ATTENUATION_HF_FLOOR_DB] * (1.0 - std::pow((double)att, (double)room->params[ROOM_PARAM_ATTENUATION_HF_RATIO_EXP])));

				const Vector3 u = listener->transform.origin - source_pos;
				const float ulen = u.length();
				const float c = ulen > 0 ? -(source->transform.basis.get_axis(2).dot(u)) / ulen : -0.0f;
				const float ea = _get_attenuation(c, source->params[SOURCE_PARAM_EMISSION_CONE_DEGREES], source->params[SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB]);
				const Vector3 n = dist > 0 ? v / dist : Vector3();
				const float ra = _get_attenuation(-n.z, listener->params[LISTENER_PARAM_RECEPTION_CONE_DEGREES], listener->params[LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB]);

				volume += att * (float)Math::db2linear(listener->params[LISTENER_PARAM_VOLUME_SCALE_DB]) * w;
				filter_gain += (float)g * ea * ra * w;
				filter_cutoff += room->params[ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
				pan += n * w;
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
		const double rate_f = (double)v.sample_mix_rate * source->params[SOURCE_PARAM_PITCH_SCALE] * room->params[ROOM_PARAM_PITCH_SCALE] * v.pitch_scale;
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
		if (restart || pan.x != v.last_pan.x || pan.y != v.last_pan.y || pan.z != v.last_pan.z)
			as->voice_set_pan(v.voice_rid, pan.x, pan.y, pan.z);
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

bool SpatialSoundServerSW::internal_buffer_mix(int32_t *p_buffer, int p_frames) {
	return spatial_stream_mix(streaming_sources, internal_buffer, internal_buffer_channels, p_buffer, p_frames);
}

void SpatialSoundServerSW::_update_sources() {
	server_lock.lock();
	for (Source *s : streaming_sources) {
		CHECK_CONTINUE(!s->stream);
		s->stream->update();
	}
	server_lock.unlock();
}
