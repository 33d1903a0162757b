#pragma once

// Musepack files (".mpc") as music streams.
//
// The playback hands libmpcdec a reader of five callbacks over `FileAccess`;
// the demuxer decodes one frame (1152 samples per channel) at a time into a
// float buffer inside the playback, and `mix` converts it to 16-bit frames in
// the player's buffer. `mix` decodes only while more than
// 4608 / channels frames of room remain, so a whole frame always fits:
// that holds for one and two channels only, and the playback refuses any other
// count (a frame of five or more channels would not fit the room it leaves).
//
// Rate and channel count come from the file's stream information when the
// playback is given its file, and every later open of the file must agree
// with them: the player sized its ring from them once.
//
// Position, length, seeking, the loop restart time and the loop count are not
// offered (PositionlessStreamPlayback). Looping restarts at byte 0.

#include <mpc/mpcdec.h>

#include "core/os/file_access.h"
#include "drivers/audio/file_stream_playback.h"
#include "servers/audio/audio_stream.h"

class AudioStreamPlaybackMPC : public PositionlessStreamPlayback {
	OV_CLASS(AudioStreamPlaybackMPC, AudioStreamPlayback);

	enum {
		SAMPLE_BUFFER_SIZE = MPC_DECODER_BUFFER_LENGTH, // 4608 floats
		MAX_CHANNELS = 2,
	};

	FileAccess *file_access = nullptr;
	String file_path;
	int file_length = 0; // bytes of the open file; 0 when closed
	bool playing = false;
	bool loop_enabled = false;
	mpc_reader reader;
	mpc_demux *demux = nullptr; // exists while playing
	mpc_streaminfo stream_info;
	float sample_buffer[SAMPLE_BUFFER_SIZE];
	// What mix writes, from set_file; before a file was read, mono 44100 Hz.
	int minimum_buffer_size = SAMPLE_BUFFER_SIZE * 2; // frames: 9216 / channels
	int mix_rate = 44100;
	int channel_count = 1;

	Error _open_file();
	void _close_file();
	Error _reload();
	// The channel count the stream information gives, when the playback
	// can decode it; 0 otherwise.
	static int _usable_channels(const mpc_streaminfo &p_info);

	static mpc_int32_t _mpc_read(mpc_reader *p_reader, void *p_dst, mpc_int32_t p_size);
	static mpc_bool_t _mpc_seek(mpc_reader *p_reader, mpc_int32_t p_offset);
	static mpc_int32_t _mpc_tell(mpc_reader *p_reader);
	static mpc_int32_t _mpc_get_size(mpc_reader *p_reader);
	static mpc_bool_t _mpc_canseek(mpc_reader *p_reader);

protected:
	static void _bind_methods();

public:
	void set_file(const String &p_file);
	String get_file() const { return file_path; }

	void play(float p_from_pos = 0) override;
	void stop() override;
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop_enabled = p_enable; }
	bool has_loop() const override { return loop_enabled; }
	int mix(int16_t *p_buffer, int p_frames) override;
	int get_channels() const override { return channel_count; }
	int get_mix_rate() const override { return mix_rate; }
	int get_minimum_buffer_size() const override { return minimum_buffer_size; }

	// One decoded value to a 16-bit sample: scaled by 32767, rounded half
	// away from zero, clamped.
	static int16_t float_to_sample(float p_value);

	AudioStreamPlaybackMPC();
	~AudioStreamPlaybackMPC();
};

class AudioStreamMPC : public AudioStream {
	OV_CLASS(AudioStreamMPC, AudioStream);

	String file;

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }

	Ref<AudioStreamPlayback> instance_playback() override;

	AudioStreamMPC() {}
};

class ResourceFormatLoaderAudioStreamMPC : public AudioStreamFileLoader {
protected:
	Ref<AudioStream> _create(const String &p_path) const override;

public:
	ResourceFormatLoaderAudioStreamMPC();
};
