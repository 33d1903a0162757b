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

SpatialSound2DServerSW::Room::Room() {
	static const float defaults[ROOM_PARAM_MAX] = { 1, 0, 0, 0, 1, 5000, -24, 1, 0 };
	for (int i = 0; i < ROOM_PARAM_MAX; i++)
		params[i] = defaults[i];
}

SpatialSound2DServerSW::Source::Source() {
	static const float defaults[SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1 };
	for (int i = 0; i < SOURCE_PARAM_MAX; i++)
		params[i] = defaults[i];
}

SpatialSound2DServerSW::Listener::Listener() {
	// Index 1 is the pitch scale.
	static const float defaults[LISTENER_PARAM_MAX] = { 0, 1, 1, 128 };
	for (int i = 0; i < LISTENER_PARAM_MAX; i++)
		params[i] = defaults[i];
}

void SpatialSound2DServerSW::_voice_create(Source::Voice &r_voice) {
	r_voice = Source::Voice();
	if (AudioServer::get_singleton())
		r_voice.voice_rid = AudioServer::get_singleton()->voice_create();
}

void SpatialSound2DServerSW::_voice_release(Source::Voice &r_voice) {
	if (AudioServer::get_singleton() && r_voice.voice_rid.is_valid())
		AudioServer::get_singleton()->free(r_voice.voice_rid);
	r_voice.voice_rid = RID();
}

// A space RID stands for its default room.
SpatialSound2DServerSW::Room *SpatialSound2DServerSW::_room_or_default(RID p_room) const {
	if (space_owner.owns(p_room)) {
		Space *space = space_owner.get(p_room);
		if (!room_owner.owns(space->default_room))
			return nullptr;
		return room_owner.get(space->default_room);
	}
	return room_owner.get(p_room);
}

// ---------------------------------------------------------------------------
// Spaces and rooms
// ---------------------------------------------------------------------------

RID SpatialSound2DServerSW::space_create() {
	Space *space = memnew(Space);
	RID rid = space_owner.make_rid(space);
	if (!rid.is_valid()) {
		memdelete(space);
		return rid;
	}
	space->default_room = room_create();
	room_set_space(space->default_room, rid);
	if (room_owner.owns(space->default_room))
		room_owner.get(space->default_room)->default_of = rid;
	return rid;
}

RID SpatialSound2DServerSW::room_create() {
	Room *room = memnew(Room);
	RID rid = room_owner.make_rid(room);
	if (!rid.is_valid())
		memdelete(room);
	return rid;
}

void SpatialSound2DServerSW::room_set_space(RID p_room, RID p_space) {
	Room *room = room_owner.get(p_room);
	CHECK_COND(!room);
	if (room->space.is_valid() && space_owner.owns(room->space))
		space_owner.get(room->space)->rooms.erase(p_room);
	room->space = RID();
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	CHECK_COND(!space);
	space->rooms.insert(p_room);
	room->space = p_space;
}

RID SpatialSound2DServerSW::room_get_space(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, RID());
	return room->space;
}

void SpatialSound2DServerSW::room_set_bounds(RID p_room, const DVector<Vector2> &p_bounds) {
	Room *room = room_owner.get(p_room);
	CHECK_COND(!room);
	room->bounds = p_bounds;
}

DVector<Vector2> SpatialSound2DServerSW::room_get_bounds(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, DVector<Point2>());
	return room->bounds;
}

void SpatialSound2DServerSW::room_set_transform(RID p_room, const Matrix32 &p_transform) {
	Room *room = _room_or_default(p_room);
	CHECK_COND(!room);
	room->transform = p_transform;
	room->inverse_transform = p_transform.affine_inverse();
}

Matrix32 SpatialSound2DServerSW::room_get_transform(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, Matrix32());
	return room->transform;
}

void SpatialSound2DServerSW::room_set_param(RID p_room, RoomParam p_param, float p_value) {
	CHECK_INDEX(p_param, ROOM_PARAM_MAX);
	Room *room = _room_or_default(p_room);
	CHECK_COND(!room);
	room->params[p_param] = p_value;
}

float SpatialSound2DServerSW::room_get_param(RID p_room, RoomParam p_param) const {
	CHECK_INDEX_V(p_param, ROOM_PARAM_MAX, 0);
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, 0);
	return room->params[p_param];
}

void SpatialSound2DServerSW::room_set_reverb(RID p_room, RoomReverb p_reverb) {
	Room *room = _room_or_default(p_room);
	CHECK_COND(!room);
	room->reverb = p_reverb;
}

SpatialSound2DServer::RoomReverb SpatialSound2DServerSW::room_get_reverb(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, ROOM_REVERB_SMALL);
	return room->reverb;
}

void SpatialSound2DServerSW::room_set_level(RID p_room, int p_level) {
	Room *room = room_owner.get(p_room);
	CHECK_COND(!room);
	room->level = p_level;
}

int SpatialSound2DServerSW::room_get_level(RID p_room) const {
	const Room *room = room_owner.get(p_room);
	CHECK_COND_V(!room, 0);
	return room->level;
}

void SpatialSound2DServerSW::room_set_force_params_to_all_sources(RID p_room, bool p_force) {
	Room *room = _room_or_default(p_room);
	CHECK_COND(!room);
	room->force_params_to_all_sources = p_force;
}

bool SpatialSound2DServerSW::room_is_forcing_params_to_all_sources(RID p_room) const {
	const Room *room = _room_or_default(p_room);
	CHECK_COND_V(!room, false);
	return room->force_params_to_all_sources;
}

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

RID SpatialSound2DServerSW::source_create(RID p_space) {
	Space *space = space_owner.get(p_space);
	CHECK_COND_V(!space, RID());
	Source *source = memnew(Source);
	source->space = p_space;
	source->voices.resize(1);
	_voice_create(source->voices[0]);
	RID rid = source_owner.make_rid(source);
	if (!rid.is_valid()) {
		_voice_release(source->voices[0]);
		memdelete(source);
		return rid;
	}
	source->self = rid;
	space->sources.insert(rid);
	return rid;
}

void SpatialSound2DServerSW::source_set_transform(RID p_source, const Matrix32 &p_transform) {
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	source->transform = p_transform;
	source->transform.orthonormalize();
}

Matrix32 SpatialSound2DServerSW::source_get_transform(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, Matrix32());
	return source->transform;
}

void SpatialSound2DServerSW::source_set_polyphony(RID p_source, int p_voice_count) {
	// clang-format off
	CHECK_COND(p_voice_count<=0);
	// clang-format on
	if (p_voice_count > MAX_VOICES) {
		PRINT_WARNING("Voices will be clipped to 32");
		p_voice_count = MAX_VOICES;
	}
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	const int old = (int)source->voices.size();
	for (int i = p_voice_count; i < old; i++) {
		active_voices.erase(ActiveVoice{ source, i });
		_voice_release(source->voices[i]);
	}
	source->voices.resize(p_voice_count);
	for (int i = old; i < p_voice_count; i++)
		_voice_create(source->voices[i]);
}

int SpatialSound2DServerSW::source_get_polyphony(RID p_source) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, -1);
	return (int)source->voices.size();
}

void SpatialSound2DServerSW::source_set_param(RID p_source, SourceParam p_param, float p_value) {
	CHECK_INDEX(p_param, SOURCE_PARAM_MAX);
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	source->params[p_param] = p_value;
}

float SpatialSound2DServerSW::source_get_param(RID p_source, SourceParam p_param) const {
	CHECK_INDEX_V(p_param, SOURCE_PARAM_MAX, 0);
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, 0);
	return source->params[p_param];
}

void SpatialSound2DServerSW::source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) {
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	AudioServer *as = AudioServer::get_singleton();
	if (as)
		as->lock();
	source->stream = p_stream;
	server_lock.lock();
	if (p_stream) {
		streaming_sources.insert(source);
		active_voices.insert(ActiveVoice{ source, -1 });
		for (int i = 0; i < 4; i++)
			source->stream_mix.filter_history[i] = AudioMixerSW::FilterHistory();
		if (as)
			p_stream->set_mix_rate(as->get_default_mix_rate());
	} else {
		streaming_sources.erase(source);
		active_voices.erase(ActiveVoice{ source, -1 });
	}
	if (as)
		as->unlock();
	server_lock.unlock();
}

int SpatialSound2DServerSW::source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) {
	Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, SOURCE_INVALID_VOICE);
	int to_play = p_voice;
	if (to_play == SOURCE_NEXT_VOICE) {
		to_play = source->last_voice + 1;
		if (to_play >= (int)source->voices.size())
			to_play = 0;
	}
	CHECK_INDEX_V(to_play, source->voices.size(), SOURCE_INVALID_VOICE);
	Source::Voice &v = source->voices[to_play];
	v.restart = true;
	v.sample_rid = p_sample;
	v.sample_mix_rate = p_mix_rate;
	v.pitch_scale = 1;
	v.volume_scale_db = 0;
	source->last_voice = to_play;
	active_voices.insert(ActiveVoice{ source, to_play });
	return to_play;
}

void SpatialSound2DServerSW::source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) {
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	CHECK_INDEX(p_voice, source->voices.size());
	source->voices[p_voice].pitch_scale = p_pitch_scale;
}

void SpatialSound2DServerSW::source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) {
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	CHECK_INDEX(p_voice, source->voices.size());
	source->voices[p_voice].volume_scale_db = p_volume;
}

bool SpatialSound2DServerSW::source_is_voice_active(RID p_source, int p_voice) const {
	const Source *source = source_owner.get(p_source);
	CHECK_COND_V(!source, false);
	CHECK_INDEX_V(p_voice, source->voices.size(), false);
	return source->voices[p_voice].active || source->voices[p_voice].restart;
}

void SpatialSound2DServerSW::source_stop_voice(RID p_source, int p_voice) {
	Source *source = source_owner.get(p_source);
	CHECK_COND(!source);
	CHECK_INDEX(p_voice, source->voices.size());
	Source::Voice &v = source->voices[p_voice];
	if (v.active && AudioServer::get_singleton())
		AudioServer::get_singleton()->voice_stop(v.voice_rid);
	v.active = false;
	v.restart = false;
	active_voices.erase(ActiveVoice{ source, p_voice });
}

// ---------------------------------------------------------------------------
// Listeners
// ---------------------------------------------------------------------------

RID SpatialSound2DServerSW::listener_create() {
	Listener *listener = memnew(Listener);
	RID rid = listener_owner.make_rid(listener);
	if (!rid.is_valid())
		memdelete(listener);
	return rid;
}

void SpatialSound2DServerSW::listener_set_space(RID p_listener, RID p_space) {
	Listener *listener = listener_owner.get(p_listener);
	CHECK_COND(!listener);
	if (listener->space.is_valid()) {
		Space *lspace = space_owner.get(listener->space);
		CHECK_COND(!lspace);
		lspace->listeners.erase(p_listener);
	}
	listener->space = RID();
	if (!p_space.is_valid())
		return;
	Space *space = space_owner.get(p_space);
	CHECK_COND(!space);
	listener->space = p_space;
	space->listeners.insert(p_listener);
}

void SpatialSound2DServerSW::listener_set_transform(RID p_listener, const Matrix32 &p_transform) {
	Listener *listener = listener_owner.get(p_listener);
	CHECK_COND(!listener);
	listener->transform = p_transform;
	listener->transform.orthonormalize();
}

Matrix32 SpatialSound2DServerSW::listener_get_transform(RID p_listener) const {
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, Matrix32());
	return listener->transform;
}

void SpatialSound2DServerSW::listener_set_param(RID p_listener, ListenerParam p_param, float p_value) {
	CHECK_INDEX(p_param, LISTENER_PARAM_MAX);
	Listener *listener = listener_owner.get(p_listener);
	CHECK_COND(!listener);
	listener->params[p_param] = p_value;
}

float SpatialSound2DServerSW::listener_get_param(RID p_listener, ListenerParam p_param) const {
	CHECK_INDEX_V(p_param, LISTENER_PARAM_MAX, 0);
	const Listener *listener = listener_owner.get(p_listener);
	CHECK_COND_V(!listener, 0);
	return listener->params[p_param];
}

// ---------------------------------------------------------------------------
// Freeing, start and shutdown
// ---------------------------------------------------------------------------

void SpatialSound2DServerSW::free(RID p_id) {
	if (space_owner.owns(p_id)) {
		Space *space = space_owner.get(p_id);
		if (room_owner.owns(space->default_room)) {
			room_owner.get(space->default_room)->default_of = RID();
			free(space->default_room);
		}
		while (!space->listeners.empty())
			listener_set_space(space->listeners.front()->get(), RID());
		while (!space->sources.empty()) {
			RID source = space->sources.front()->get();
			free(source);
			space->sources.erase(source); // a source that could not be freed must not loop
		}
		while (!space->rooms.empty())
			room_set_space(space->rooms.front()->get(), RID());
		space_owner.free(p_id);
		memdelete(space);
	} else if (source_owner.owns(p_id)) {
		Source *source = source_owner.get(p_id);
		if (source->stream)
			source_set_audio_stream(p_id, nullptr);
		Space *space = space_owner.get(source->space);
		CHECK_COND(!space);
		space->sources.erase(p_id);
		for (int i = 0; i < (int)source->voices.size(); i++) {
			active_voices.erase(ActiveVoice{ source, i });
			_voice_release(source->voices[i]);
		}
		source_owner.free(p_id);
		memdelete(source);
	} else if (listener_owner.owns(p_id)) {
		Listener *listener = listener_owner.get(p_id);
		if (listener->space.is_valid()) {
			Space *space = space_owner.get(listener->space);
			CHECK_COND(!space);
			space->listeners.erase(p_id);
		}
		listener_owner.free(p_id);
		memdelete(listener);
	} else if (room_owner.owns(p_id)) {
		Room *room = room_owner.get(p_id);
		// The update reads every source's default room: it goes with its
		// space only.
		EXPLAIN("A space's default room is freed with its space.");
		CHECK_COND(room->default_of.is_valid());
		if (room->space.is_valid()) {
			Space *space = space_owner.get(room->space);
			CHECK_COND(!space);
			space->rooms.erase(p_id);
		}
		room_owner.free(p_id);
		memdelete(room);
	} else {
		PRINT_ERROR("Attempt to free invalid ID");
	}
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
