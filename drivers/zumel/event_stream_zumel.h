#pragma once

// The tracker player joined to the engine.
//
// - `ZPMixerImpl` turns player voices into channels of the audio server's
//   `AudioMixer` and runs the player's clock on mixed time.
// - `ZPFileAccessWrapperImpl` reads module files through `FileAccess`.
// - `ZPSampleManagerImpl` keeps every sample as an audio-server sample, so
//   the mixer plays the server's copy; while a sample is locked its bytes
//   live in a private copy that goes back to the server at the last unlock.
// - `EventStreamZumel` is a loaded module as an `EventStream` resource;
//   `EventStreamPlaybackZumel` plays it; `ResourceFormatLoaderZumel` loads
//   "it", "xm", "s3m" and "mod" files.

#include <atomic>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/set.h"
#include "drivers/zumel/zp_player_data.h"
#include "servers/audio/event_stream.h"

class ZPMixerImpl : public ZPMixer {
	enum {
		MAX_VOICES = 64
	};

	struct Voice {
		AudioMixer::ChannelID channel = AudioMixer::INVALID_CHANNEL;
		ZPSample_ID sample;
		float freq_mult = 0;   // the sample's C5 rate / 261.6255653006
		float reverb_send = 0; // 0..1
	};

	Voice voices[MAX_VOICES];
	int32_t callback_interval = 1; // microseconds at tempo scale 1
	int32_t callback_timeout = 0;  // microseconds until the next callback
	void (*callback)(void *) = nullptr;
	void *callback_userdata = nullptr;
	float voice_scale;
	float tempo_scale = 1;
	float pitch_scale = 1;
	AudioMixer::ReverbRoomType reverb_room = AudioMixer::REVERB_SMALL;
	AudioMixer *mixer;

	// The voice index and its channel, when both are valid.
	Voice *_channel_voice(int p_voice);

public:
	// Scales the player's clock may run at (both ends included); anything
	// else, NaN too, is brought into this range.
	static constexpr float MIN_SCALE = 0.001f;
	static constexpr float MAX_SCALE = 16.0f;

	void set_callback_interval(int p_interval_us) override { callback_interval = p_interval_us; }
	void set_callback(void (*p_callback)(void *), void *p_userdata) override {
		callback = p_callback;
		callback_userdata = p_userdata;
	}
	void setup_voice(int p_voice_index, ZPSample_ID p_sample_id, int32_t p_start_index) override;
	void stop_voice(int p_voice_index) override;
	void set_voice_frequency(int p_voice_index, int32_t p_freq) override;
	void set_voice_panning(int p_voice_index, int p_pan) override;
	void set_voice_volume(int p_voice_index, int p_vol) override;
	void set_voice_filter(int p_voice_index, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) override;
	void set_voice_reverb_send(int p_voice_index, int p_reverb) override;
	void set_voice_chorus_send(int p_voice_index, int p_chorus) override;
	void set_reverb_mode(ReverbMode p_mode) override;
	void set_chorus_params(unsigned int p_delay_ms, unsigned int p_separation_ms, unsigned int p_depth_ms10, unsigned int p_speed_hz10) override {}
	int get_voice_sample_pos_index(int p_voice_index) override;
	int get_voice_panning(int p_voice_index) override;
	int get_voice_volume(int p_voice_index) override;
	ZPSample_ID get_voice_sample_id(int p_voice_index) override;
	bool is_voice_active(int p_voice_index) override;
	int get_active_voice_count() override { return 0; }
	int get_total_voice_count() override { return MAX_VOICES; }
	uint32_t get_mix_frequency() override { return 0; }
	uint32_t process(uint32_t p_frames) override { return 0; }
	int32_t *get_mixdown_buffer_ptr() override { return nullptr; }
	void set_mix_frequency(int32_t p_mix_frequency) override {}

	// Runs every tick that falls due within p_usec microseconds of mixed
	// audio; the remainder carries over to the next call.
	void process_usecs(int p_usec, float p_volume, float p_pitch_scale, float p_tempo_scale);

	explicit ZPMixerImpl(AudioMixer *p_mixer);
};

class ZPFileAccessWrapperImpl : public ZPFileAccessWrapper {
	FileAccess *file = nullptr;

public:
	int open(const char *p_filename, int p_mode_flags) override;
	void close() override;
	void seek(uint32_t p_position) override { file->seek(p_position); }
	void seek_end() override { file->seek_end(); }
	uint32_t get_pos() override { return uint32_t(file->get_pos()); }
	bool eof_reached() override { return file->eof_reached(); }
	uint8_t get_byte() override { return file->get_8(); }
	void get_byte_array(uint8_t *p_dest, int p_count) override;
	void get_word_array(uint16_t *p_dest, int p_count) override;
	uint16_t get_word() override { return file->get_16(); }
	uint32_t get_dword() override { return file->get_32(); }
	void set_endian_conversion(bool p_swap) override { file->set_endian_swap(p_swap); }
	bool is_open() override { return file != nullptr; }
	int get_error() override { return file->get_error() != ::OK ? int(ERROR_READING_FILE) : int(OK); }
	void store_byte(uint8_t p_dest) override {}
	void store_byte_array(const uint8_t *p_dest, int p_count) override {}
	void store_word(uint16_t p_dest) override {}
	void store_dword(uint32_t p_dest) override {}

	~ZPFileAccessWrapperImpl();
};

class ZPSampleManagerImpl : public ZPSampleManager {
	struct SampleData {
		RID rid;
		bool stereo;
		bool is16;
		int32_t len; // frames
		int32_t c5_freq;
		int32_t loop_begin;
		int32_t loop_end;
		int locks;
		DVector<uint8_t> data;              // while locked: the server's bytes
		DVector<uint8_t>::Write data_write; // while locked: write access to data
		ZPSample_Loop_Type loop_type;
	};

	Set<SampleData *> valid;

	SampleData *_get(ZPSample_ID p_id) const;

public:
	void copy_to(ZPSample_ID p_from, ZPSample_ID &p_to) override { ZPSampleManager::copy_to(p_from, p_to); }
	ZPSample_ID create(bool p_16bits, bool p_stereo, int32_t p_len) override;
	void recreate(ZPSample_ID p_id, bool p_16bits, bool p_stereo, int32_t p_len) override;
	void destroy(ZPSample_ID p_id) override;
	bool check(ZPSample_ID p_id) override;
	void set_c5_freq(ZPSample_ID p_id, int32_t p_freq) override;
	void set_loop_begin(ZPSample_ID p_id, int32_t p_begin) override;
	void set_loop_end(ZPSample_ID p_id, int32_t p_end) override;
	void set_loop_type(ZPSample_ID p_id, ZPSample_Loop_Type p_type) override;
	void set_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) override;
	int32_t get_loop_begin(ZPSample_ID p_id) override;
	int32_t get_loop_end(ZPSample_ID p_id) override;
	ZPSample_Loop_Type get_loop_type(ZPSample_ID p_id) override;
	int32_t get_c5_freq(ZPSample_ID p_id) override;
	int32_t get_size(ZPSample_ID p_id) override;
	bool is_16bits(ZPSample_ID p_id) override;
	bool is_stereo(ZPSample_ID p_id) override;
	bool lock_data(ZPSample_ID p_id) override;
	void *get_data(ZPSample_ID p_id) override;
	int16_t get_data(ZPSample_ID p_id, int p_sample, int p_channel = 0) override;
	void set_data(ZPSample_ID p_id, int p_sample, int16_t p_data, int p_channel = 0) override;
	void unlock_data(ZPSample_ID p_id) override;
	void get_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) override;

	// The audio-server sample behind a handle (an empty RID for none).
	RID get_rid(ZPSample_ID p_id) const;

	~ZPSampleManagerImpl();
};

class EventStreamZumel : public EventStream {
	OV_CLASS(EventStreamZumel, EventStream);

	ZPSong song;

public:
	Ref<EventStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override { return 1.0f; }
	int get_channel_count() const override { return 64; }

	ZPSong *get_song() { return &song; }

	EventStreamZumel() {}
};

class EventStreamPlaybackZumel : public EventStreamPlayback {
	OV_CLASS(EventStreamPlaybackZumel, EventStreamPlayback);

	ZPMixerImpl mixer;
	uint64_t total_usec = 0;
	Ref<EventStreamZumel> stream;
	ZPPlayer *player = nullptr;
	bool loop = false;
	int last_order = 0;
	int loops = 0;
	// Set on the controlling thread, read by the mixing thread at each chunk.
	std::atomic<float> volume{ 1 };
	std::atomic<float> tempo_scale{ 1 };
	std::atomic<float> pitch_scale{ 1 };
	// Set on the mixing thread when the song went back to an earlier order
	// without looping: the voices are silenced there, and the stream is
	// deactivated by the next stop or play on the controlling thread.
	std::atomic<bool> finished{ false };

protected:
	Error _play() override;
	bool _update(AudioMixer *p_mixer, uint64_t p_usec) override;
	void _stop() override;

public:
	bool is_playing() const override { return EventStreamPlayback::is_playing() && !finished; }
	void set_paused(bool p_paused) override {}
	bool is_paused() const override { return false; }
	void set_loop(bool p_loop) override { loop = p_loop; }
	bool is_loop_enabled() const override { return loop; }
	int get_loop_count() const override { return loops; }
	float get_pos() const override { return float(double(total_usec) * 0.000001); }
	void seek_pos(float p_time) override;
	void set_volume(float p_volume) override { volume = p_volume; }
	float get_volume() const override { return volume; }
	void set_pitch_scale(float p_pitch_scale) override { pitch_scale = p_pitch_scale; }
	float get_pitch_scale() const override { return pitch_scale; }
	void set_tempo_scale(float p_tempo_scale) override { tempo_scale = p_tempo_scale; }
	float get_tempo_scale() const override { return tempo_scale; }
	void set_channel_volume(int p_channel, float p_volume) override;
	float get_channel_volume(int p_channel) const override;
	float get_last_note_time(int p_channel) const override;

	ZPPlayer *get_player() const { return player; }

	explicit EventStreamPlaybackZumel(const Ref<EventStreamZumel> &p_stream = Ref<EventStreamZumel>());
	~EventStreamPlaybackZumel();
};

class ResourceFormatLoaderZumel : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

void initialize_zumel();
void finalize_zumel();
