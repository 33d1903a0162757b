#pragma once

// The 3D positional sound interface: spaces (one per world), rooms with their
// own acoustics, sources that play samples or a stream, and listeners. Each
// update turns where the sources are, relative to the listeners and rooms,
// into voices and streams of the audio server.
//
// The first server built is the singleton: a later one reports the clash and
// stays usable, only not reachable through get_singleton. No script
// interface of its own; scripts see it as a global singleton.

#include "core/math/bsp_tree.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/rid.h"
#include "servers/audio_server.h"

class SpatialSoundServer : public Object {
	OV_CLASS(SpatialSoundServer, Object);

	static SpatialSoundServer *singleton;

public:
	enum RoomParam {
		ROOM_PARAM_SPEED_OF_SOUND_SCALE,
		ROOM_PARAM_DOPPLER_FACTOR,
		ROOM_PARAM_PITCH_SCALE,
		ROOM_PARAM_VOLUME_SCALE_DB,
		ROOM_PARAM_REVERB_SEND,
		ROOM_PARAM_CHORUS_SEND,
		ROOM_PARAM_ATTENUATION_SCALE,
		ROOM_PARAM_ATTENUATION_HF_CUTOFF,
		ROOM_PARAM_ATTENUATION_HF_FLOOR_DB,
		ROOM_PARAM_ATTENUATION_HF_RATIO_EXP,
		ROOM_PARAM_ATTENUATION_REVERB_SCALE,
		ROOM_PARAM_MAX,
	};

	enum RoomReverb {
		ROOM_REVERB_SMALL,
		ROOM_REVERB_MEDIUM,
		ROOM_REVERB_LARGE,
		ROOM_REVERB_HALL,
	};

	enum SourceParam {
		SOURCE_PARAM_VOLUME_DB,
		SOURCE_PARAM_PITCH_SCALE,
		SOURCE_PARAM_ATTENUATION_MIN_DISTANCE,
		SOURCE_PARAM_ATTENUATION_MAX_DISTANCE,
		SOURCE_PARAM_ATTENUATION_DISTANCE_EXP,
		SOURCE_PARAM_EMISSION_CONE_DEGREES,
		SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB,
		SOURCE_PARAM_MAX,
	};

	enum ListenerParam {
		LISTENER_PARAM_VOLUME_SCALE_DB,
		LISTENER_PARAM_RESERVED_1,
		LISTENER_PARAM_ATTENUATION_SCALE,
		LISTENER_PARAM_RECEPTION_CONE_DEGREES,
		LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB,
		LISTENER_PARAM_MAX,
	};

	enum {
		SOURCE_INVALID_VOICE = -1, // a failed source_play_sample
		SOURCE_NEXT_VOICE = -2, // the voice after the one played last
	};

	static SpatialSoundServer *get_singleton() { return singleton; }

	virtual RID space_create() = 0;
	virtual RID room_create() = 0;
	virtual void room_set_space(RID p_room, RID p_space) = 0;
	virtual RID room_get_space(RID p_room) const = 0;

	virtual void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) = 0;
	virtual BSP_Tree room_get_bounds(RID p_room) const = 0;
	virtual void room_set_transform(RID p_room, const Transform &p_transform) = 0;
	virtual Transform room_get_transform(RID p_room) const = 0;
	virtual void room_set_param(RID p_room, RoomParam p_param, float p_value) = 0;
	virtual float room_get_param(RID p_room, RoomParam p_param) const = 0;
	virtual void room_set_reverb(RID p_room, RoomReverb p_reverb) = 0;
	virtual RoomReverb room_get_reverb(RID p_room) const = 0;
	// Where rooms overlap, the highest level holds the point.
	virtual void room_set_level(RID p_room, int p_level) = 0;
	virtual int room_get_level(RID p_room) const = 0;
	virtual void room_set_force_params_to_all_sources(RID p_room, bool p_force) = 0;
	virtual bool room_is_forcing_params_to_all_sources(RID p_room) const = 0;

	// A new source in the space, with one voice.
	virtual RID source_create(RID p_space) = 0;
	virtual void source_set_transform(RID p_source, const Transform &p_transform) = 0;
	virtual Transform source_get_transform(RID p_source) const = 0;
	// Samples played at once, 1 to 32.
	virtual void source_set_polyphony(RID p_source, int p_voice_count) = 0;
	virtual int source_get_polyphony(RID p_source) const = 0;
	virtual void source_set_param(RID p_source, SourceParam p_param, float p_value) = 0;
	virtual float source_get_param(RID p_source, SourceParam p_param) const = 0;
	// Plays a caller-owned stream (null stops it).
	virtual void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) = 0;
	// Plays on p_voice, or with SOURCE_NEXT_VOICE the voice after the one
	// played last; answers the voice used or SOURCE_INVALID_VOICE.
	virtual int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice = SOURCE_NEXT_VOICE) = 0;
	virtual void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) = 0;
	virtual void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) = 0;
	virtual bool source_is_voice_active(RID p_source, int p_voice) const = 0;
	virtual void source_stop_voice(RID p_source, int p_voice) = 0;

	virtual RID listener_create() = 0;
	virtual void listener_set_space(RID p_listener, RID p_space) = 0;
	virtual void listener_set_transform(RID p_listener, const Transform &p_transform) = 0;
	virtual Transform listener_get_transform(RID p_listener) const = 0;
	virtual void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) = 0;
	virtual float listener_get_param(RID p_listener, ListenerParam p_param) const = 0;

	virtual void free(RID p_id) = 0;
	virtual void init() = 0;
	// Once per main-loop iteration; p_delta in seconds.
	virtual void update(float p_delta) = 0;
	virtual void finish() = 0;

	SpatialSoundServer();
	virtual ~SpatialSoundServer();
};
