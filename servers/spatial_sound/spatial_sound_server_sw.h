#pragma once

// The software 3D positional sound server.
//
// Spaces (one per 3D world), rooms, sources and listeners live behind RIDs.
// Every space owns a default room. A source takes its acoustics from the
// room of highest level whose BSP bounds contain it (the first by handle on
// equal levels), else from its space's default room. Each sample voice of a
// source owns one
// audio server voice; all sources that play a stream are mixed into one
// internal audio stream registered with the audio server by `init`.
//
// Once per frame `update` turns every requested or playing voice and every
// attached stream into levels: a listener-weighted distance attenuation
// (1 at the minimum distance, 0 at the maximum), a high-shelf filter that
// darkens distant sources and sounds outside the emission and reception
// cones, a direction in the listener's frame (pan, depth, height) and a
// reverb send. Voices receive only the values that changed; streams
// read theirs from `stream_mix` on the mixing thread.
//
// Locks: attaching or detaching a stream takes the audio server's lock, then
// this server's; the mixing thread already holds the audio server's lock
// when it mixes the internal stream, and the stream thread takes this
// server's lock to update the streams.

#include <cstdint>
#include <set>
#include <vector>

#include "core/os/thread_safe.h"
#include "core/math/bsp_tree.h"
#include "core/set.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/spatial_sound_server.h"

class SpatialSoundServerSW : public SpatialSoundServer {
	OV_CLASS(SpatialSoundServerSW, SpatialSoundServer);

public:
	struct StreamMixState {
		Vector3 pan; // the listener-frame direction: x right, y up, z behind
		RoomReverb reverb_room = ROOM_REVERB_HALL;
		float reverb_send = 0;
		float volume = 1; // linear
		float filter_gain = 1; // linear high-shelf gain
		float filter_cutoff = 5000; // Hz
		AudioMixerSW::FilterHistory filter_history[4];
	};

private:
	ThreadSafe server_lock;

	struct Space {
		RID default_room;
		Set<RID> rooms;
		Set<RID> sources;
		Set<RID> listeners;
	};

	struct Room {
		RID space;
		Transform transform;
		Transform inverse_transform;
		BSP_Tree bounds;
		RoomReverb reverb = ROOM_REVERB_HALL;
		float params[ROOM_PARAM_MAX];
		bool force_params_to_all_sources = false;
		int level = -1;
		RID default_of; // the space whose default room this is; it is freed with that space only
		Room();
	};

	struct Source {
		struct Voice {
			RID voice_rid;
			RID sample_rid;
			bool active = false;
			bool restart = false;
			float pitch_scale = 1;
			float volume_scale_db = 0;
			int sample_mix_rate = 0;
			float last_volume = 0;
			float last_filter_gain = 0;
			float last_filter_cutoff = 0;
			Vector3 last_pan;
			int last_mix_rate = 0;
			RoomReverb last_reverb_room = ROOM_REVERB_HALL;
			float last_reverb_send = 0;
		};

		StreamMixState stream_mix;
		RID space;
		RID self; // orders the active set by handle, never by address
		Transform transform;
		float params[SOURCE_PARAM_MAX];
		AudioServer::AudioStream *stream = nullptr;
		std::vector<Voice> voices;
		int last_voice = 0;
		Source();
	};

	struct Listener {
		RID space;
		Transform transform;
		float params[LISTENER_PARAM_MAX];
		Listener();
	};

	// {source, voice}: voice -1 is the source's stream. Ordered by voice
	// first (streams before every sample voice), then by the source's handle.
	struct ActiveVoice {
		Source *source;
		int voice;
		bool operator<(const ActiveVoice &p_other) const {
			if (voice != p_other.voice)
				return voice < p_other.voice;
			return source->self.get_id() < p_other.source->self.get_id();
		}
	};

	class InternalAudioStream : public AudioServer::AudioStream {
	public:
		SpatialSoundServerSW *server = nullptr;
		int get_channel_count() const override;
		void set_mix_rate(int p_rate) override {}
		bool mix(int32_t *p_buffer, int p_frames) override;
		void update() override;
	};

	InternalAudioStream *internal_audio_stream = nullptr;
	RID internal_audio_stream_rid;
	int32_t *internal_buffer = nullptr;
	int internal_buffer_channels = 0;

	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Source> source_owner;
	mutable RID_Owner<Listener> listener_owner;

	// By handle, so that sources are mixed in the same order on every run.
	struct SourceOrder {
		bool operator()(const Source *p_a, const Source *p_b) const { return p_a->self.get_id() < p_b->self.get_id(); }
	};
	std::set<Source *, SourceOrder> streaming_sources;
	std::set<ActiveVoice> active_voices;

	Room *_room_or_default(RID p_room) const;
	Room *_find_room(Space *p_space, const Vector3 &p_pos);
	void _voice_create(Source::Voice &r_voice);
	void _voice_release(Source::Voice &r_voice);
	void _clean_up_owner(RID_OwnerBase *p_owner, const char *p_type);

public:
	enum {
		INTERNAL_BUFFER_SIZE = 4096 * 4,
		MAX_VOICES = 32,
	};

	RID space_create() override;
	RID room_create() override;
	void room_set_space(RID p_room, RID p_space) override;
	RID room_get_space(RID p_room) const override;
	void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) override;
	BSP_Tree room_get_bounds(RID p_room) const override;
	void room_set_transform(RID p_room, const Transform &p_transform) override;
	Transform room_get_transform(RID p_room) const override;
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override;
	float room_get_param(RID p_room, RoomParam p_param) const override;
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override;
	RoomReverb room_get_reverb(RID p_room) const override;
	void room_set_level(RID p_room, int p_level) override;
	int room_get_level(RID p_room) const override;
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override;
	bool room_is_forcing_params_to_all_sources(RID p_room) const override;

	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Transform &p_transform) override;
	Transform source_get_transform(RID p_source) const override;
	void source_set_polyphony(RID p_source, int p_voice_count) override;
	int source_get_polyphony(RID p_source) const override;
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override;
	float source_get_param(RID p_source, SourceParam p_param) const override;
	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override;
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice = SOURCE_NEXT_VOICE) override;
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override;
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override;
	bool source_is_voice_active(RID p_source, int p_voice) const override;
	void source_stop_voice(RID p_source, int p_voice) override;

	RID listener_create() override;
	void listener_set_space(RID p_listener, RID p_space) override;
	void listener_set_transform(RID p_listener, const Transform &p_transform) override;
	Transform listener_get_transform(RID p_listener) const override;
	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override;
	float listener_get_param(RID p_listener, ListenerParam p_param) const override;

	void free(RID p_id) override;

	void init() override;
	void update(float p_delta) override;
	void finish() override;

	// The gain of a direction whose angle to a cone's axis has the cosine
	// p_cosine.
	static float _get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db);

	// The mixing thread's side: every attached stream, filtered, panned and
	// summed into p_buffer. False, leaving the buffer alone, without streams.
	bool internal_buffer_mix(int32_t *p_buffer, int p_frames);
	// The stream thread's side: lets every attached stream refill itself.
	void _update_sources();

	// For tests: the stream levels the last update computed for a source,
	// and a space's default room.
	const StreamMixState *get_stream_mix(RID p_source) const;
	RID get_default_room(RID p_space) const;

	SpatialSoundServerSW() {}
	~SpatialSoundServerSW();
};
