#pragma once

// Stand-ins for the audio server and the two spatial sound servers, for the
// sound node and resource tests until the software servers mix for real.
//
// Each keeps what the nodes depend on, with the servers' own refusals and
// report texts: the audio server's sample store (data sizes per format, loop
// and rate checks), voices and registered streams; the spatial servers'
// spaces, sources (parameters, transform, polyphony up to 32, the next-voice
// rule, attached streams) and rooms. Every call a node makes is also written
// to `calls`, one line each ("voice_play 1 2", "source_set_param 5 0 -6"...),
// so that tests compare call sequences with a table. RIDs are shown by their
// numbers.

#include <map>
#include <string>
#include <vector>

#include "servers/audio/audio_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"

class TestAudioServer : public AudioServerSW {
	RID_Owner<int> owner;
	int dummy = 0;

public:
	struct SampleRec {
		SampleFormat format = SAMPLE_FORMAT_PCM8;
		bool stereo = false;
		int length = 0;
		int mix_rate = 44100;
		SampleLoopFormat loop_format = SAMPLE_LOOP_NONE;
		int loop_begin = 0;
		int loop_end = 0;
		DVector<uint8_t> data;
	};
	struct VoiceRec {
		bool active = false;
	};
	struct StreamRec {
		AudioStream *stream = nullptr;
		bool active = false;
		float volume_scale = 1.0f;
	};

	std::map<uint32_t, SampleRec> samples;
	std::map<uint32_t, VoiceRec> voices;
	std::map<uint32_t, StreamRec> streams;
	std::vector<std::string> calls;
	int lock_depth = 0;
	int mix_rate = 44100;

	void log(const std::string &p_line) { calls.push_back(p_line); }
	// Calls that begin with p_prefix, in order.
	std::vector<std::string> calls_with(const std::string &p_prefix) const;

	RID sample_create(SampleFormat p_format, bool p_stereo, int p_length) override;
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) override;
	const DVector<uint8_t> sample_get_data(RID p_sample) const override;
	void sample_set_mix_rate(RID p_sample, int p_rate) override;
	int sample_get_mix_rate(RID p_sample) const override;
	void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override;
	SampleLoopFormat sample_get_loop_format(RID p_sample) const override;
	void sample_set_loop_begin(RID p_sample, int p_pos) override;
	int sample_get_loop_begin(RID p_sample) const override;
	void sample_set_loop_end(RID p_sample, int p_pos) override;
	int sample_get_loop_end(RID p_sample) const override;
	int sample_get_length(RID p_sample) const override;

	RID voice_create() override;
	void voice_play(RID p_voice, RID p_sample) override;
	void voice_set_volume(RID p_voice, float p_volume) override;
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override;
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override;
	void voice_set_chorus(RID p_voice, float p_chorus) override;
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) override;
	void voice_set_mix_rate(RID p_voice, int p_rate) override;
	void voice_stop(RID p_voice) override;
	bool voice_is_active(RID p_voice) const override;

	RID audio_stream_create(AudioStream *p_stream) override;
	void stream_set_active(RID p_stream, bool p_active) override;
	bool stream_is_active(RID p_stream) const override;
	void stream_set_volume_scale(RID p_stream, float p_scale) override;
	float stream_set_volume_scale(RID p_stream) const override;

	void free(RID p_id) override;
	void lock() override { lock_depth++; }
	void unlock() override { lock_depth--; }
	int get_default_mix_rate() const override { return mix_rate; }
	int get_default_channel_count() const override { return 2; }

	// Ends a voice as the mixer does at the end of a sample without loop.
	void finish_voice(RID p_voice) { voices[p_voice.get_id()].active = false; }
};

// The state both spatial stand-ins keep per source.
struct TestSoundSource {
	uint32_t space = 0;
	std::vector<float> params;
	int voice_count = 1;
	int last_voice = 0;
	std::vector<bool> voice_active;
	AudioServer::AudioStream *stream = nullptr;
};

class TestSpatialSound2DServer : public SpatialSound2DServerSW {
	RID_Owner<int> owner;
	int dummy = 0;

public:
	std::map<uint32_t, TestSoundSource> sources;
	std::map<uint32_t, bool> spaces;
	std::map<uint32_t, Matrix32> transforms;
	std::vector<std::string> calls;

	std::vector<std::string> calls_with(const std::string &p_prefix) const;

	RID space_create() override;
	RID listener_create() override;
	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Matrix32 &p_transform) override;
	void source_set_polyphony(RID p_source, int p_voice_count) override;
	int source_get_polyphony(RID p_source) const override;
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override;
	float source_get_param(RID p_source, SourceParam p_param) const override;
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) override;
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override;
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override;
	bool source_is_voice_active(RID p_source, int p_voice) const override;
	void source_stop_voice(RID p_source, int p_voice) override;
	void free(RID p_id) override;
};

class TestSpatialSoundServer : public SpatialSoundServerSW {
	RID_Owner<int> owner;
	int dummy = 0;

public:
	std::map<uint32_t, TestSoundSource> sources;
	std::map<uint32_t, bool> spaces;
	std::map<uint32_t, Transform> transforms;
	std::vector<std::string> calls;

	std::vector<std::string> calls_with(const std::string &p_prefix) const;

	RID space_create() override;
	RID listener_create() override;
	RID source_create(RID p_space) override;
	void source_set_transform(RID p_source, const Transform &p_transform) override;
	void source_set_polyphony(RID p_source, int p_voice_count) override;
	int source_get_polyphony(RID p_source) const override;
	void source_set_param(RID p_source, SourceParam p_param, float p_value) override;
	float source_get_param(RID p_source, SourceParam p_param) const override;
	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override;
	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice) override;
	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override;
	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override;
	bool source_is_voice_active(RID p_source, int p_voice) const override;
	void source_stop_voice(RID p_source, int p_voice) override;
	void room_set_param(RID p_room, RoomParam p_param, float p_value) override;
	void room_set_reverb(RID p_room, RoomReverb p_reverb) override;
	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override;
	void free(RID p_id) override;
};
