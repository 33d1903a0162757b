#pragma once

// Ogg Vorbis files ("ogg") as music streams, decoded by vorbisfile while
// they play. The playback delivers frames at the file's own rate and channel
// count (those of its first link); everything else is the shared file-stream
// body (drivers/audio/file_stream_playback.h).

#include <vorbis/vorbisfile.h>

#include "drivers/audio/file_stream_playback.h"

class AudioStreamPlaybackOGGVorbis : public FileStreamPlayback {
	OV_CLASS(AudioStreamPlaybackOGGVorbis, AudioStreamPlayback);

	ov_callbacks file_callbacks;
	OggVorbis_File decoder;
	bool decoder_open = false;

protected:
	int _decoder_open(DecoderFile *p_source) override;
	void _decoder_close() override;
	bool _decoder_is_open() const override { return decoder_open; }
	void _decoder_read_header() override;
	int _decoder_read(int16_t *p_buffer, int p_frames, int &r_channels, int &r_rate) override;
	bool _decoder_seek(float p_time, int64_t p_frame) override;

public:
	AudioStreamPlaybackOGGVorbis();
	~AudioStreamPlaybackOGGVorbis() override;
};

class AudioStreamOGGVorbis : public AudioStream {
	OV_CLASS(AudioStreamOGGVorbis, AudioStream);

	String file;

public:
	// The playback is returned even when the file could not be read; it
	// then refuses to play.
	Ref<AudioStreamPlayback> instance_playback() override;
	void set_file(const String &p_file) { file = p_file; }

	AudioStreamOGGVorbis() {}
};

class ResourceFormatLoaderAudioStreamOGGVorbis : public AudioStreamFileLoader {
protected:
	Ref<AudioStream> _create(const String &p_path) const override;

public:
	ResourceFormatLoaderAudioStreamOGGVorbis();
};
