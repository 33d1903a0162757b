#pragma once

// Opus files ("opus") as music streams, decoded by opusfile while they play,
// always at 48000 Hz. Positions count from the start of the decoded data,
// the pre-skip included: right after play the position reads the pre-skip,
// a loop restart lands on pre-skip + restart time, while seek_pos seeks to
// the time as given. Everything else is the shared file-stream body
// (drivers/audio/file_stream_playback.h).

#include <opus/opusfile.h>

#include "drivers/audio/file_stream_playback.h"

class AudioStreamPlaybackOpus : public FileStreamPlayback {
	OV_CLASS(AudioStreamPlaybackOpus, AudioStreamPlayback);

	OpusFileCallbacks file_callbacks;
	OggOpusFile *decoder = nullptr;
	int link_index = 0; // the link the last read came from
	int pre_skip = 0; // frames at 48 kHz, from the identification header
	bool paused = true; // kept for scripts; nothing here reads it

protected:
	int _decoder_open(DecoderFile *p_source) override;
	void _decoder_close() override;
	bool _decoder_is_open() const override { return decoder != nullptr; }
	void _decoder_read_header() override;
	int _decoder_read(int16_t *p_buffer, int p_frames, int &r_channels, int &r_rate) override;
	bool _decoder_seek(float p_time, int64_t p_frame) override;
	int64_t _start_frame() const override { return pre_skip; }

public:
	enum {
		MIX_RATE = 48000,
	};

	virtual void set_paused(bool p_paused) { paused = p_paused; }
	virtual bool is_paused() const { return paused; }

	AudioStreamPlaybackOpus();
	~AudioStreamPlaybackOpus() override;
};

class AudioStreamOpus : public AudioStream {
	OV_CLASS(AudioStreamOpus, AudioStream);

	String file;

public:
	// The playback is returned even when the file could not be read; it
	// then refuses to play.
	Ref<AudioStreamPlayback> instance_playback() override;
	void set_file(const String &p_file) { file = p_file; }

	AudioStreamOpus() {}
};

class ResourceFormatLoaderAudioStreamOpus : public AudioStreamFileLoader {
protected:
	Ref<AudioStream> _create(const String &p_path) const override;

public:
	ResourceFormatLoaderAudioStreamOpus();
};
