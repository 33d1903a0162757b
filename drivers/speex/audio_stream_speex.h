#pragma once

// Mono Ogg Speex files (".spx") as music streams.
//
// The resource reads the whole file into memory when it is loaded; each
// playback shares those bytes (copy-on-write) and demultiplexes them itself:
// 1024-byte slices go to the Ogg sync layer only when no page is ready, and
// packets are decoded by libspeex straight into the player's buffer. Nothing
// is read from disk while playing.
//
// Shape of a playback's decoding state:
// - `reload` starts over at byte 0: the first page's packets are the Speex
//   header (mode, rate, frames per packet); the comment page and the
//   header's count of extra-header pages after it are taken out and
//   dropped. Whatever follows stays for `mix`, even when it came in the same
//   1024-byte slice: a file shorter than a slice still plays.
// - `packet_frames` (= frames per packet x samples per frame, at most 6400)
//   is the unit of decoding: `mix` only decodes a packet while more than
//   `packet_frames` frames of room remain, so a decoded packet always fits.
// - Each page's granule position fixes how many samples its packets really
//   hold: the first audio page may start short (the encoder's look-ahead),
//   the last one may end short (`trim_samples` > 0 drops from the first
//   frame of the page, < 0 from the end of its last packet). The trim is
//   worked out in 64 bits and every frame keeps 0 to `samples_per_frame`
//   samples, whatever the file says.
//
// Position, length, seeking, the loop restart time and the loop count are not
// offered (PositionlessStreamPlayback). Looping restarts at byte 0.

#include <ogg/ogg.h>
#include <speex/speex_bits.h>

#include "core/vector.h"
#include "drivers/audio/file_stream_playback.h"
#include "servers/audio/audio_stream.h"

class AudioStreamPlaybackSpeex : public PositionlessStreamPlayback {
	OV_CLASS(AudioStreamPlaybackSpeex, AudioStreamPlayback);

	void *decoder = nullptr; // libspeex decoder state, while set up
	SpeexBits bit_buffer;
	Vector<uint8_t> file_data; // the whole Ogg Speex file, shared with the resource
	int read_offset = 0;       // bytes of file_data already handed to the sync layer
	bool stream_loaded = false;
	String filename; // only kept for the "_bundled" property
	bool loop_enabled = false;
	int packet_frames = 0; // frames_per_packet * samples_per_frame; 0 while not set up
	bool playing = false;
	bool page_pending = false; // the current page may still hold packets

	ogg_sync_state sync_state;
	ogg_page current_page;
	ogg_packet current_packet;
	ogg_stream_state stream_state;
	bool stream_state_live = false; // stream_state was initialised from a first page
	bool ogg_live = false;          // sync_state and bit_buffer are initialised

	int frames_per_packet = 0;
	int samples_per_frame = 0; // 160, 320 or 640; 0 while not set up
	int extra_headers = 0;     // pages after the header that carry no audio
	int packet_in_page = 0;    // 1-based index of the last packet taken from the page
	int64_t page_granule_pos = 0;
	int64_t previous_granule_pos = 0;
	int64_t trim_samples = 0; // > 0: dropped at the page's start; < 0: at its end
	int page_packet_total = 0;

	// What mix writes; kept when unloaded so the player's ring stays right.
	int channel_count = 1;
	int mix_rate = 1;
	int minimum_buffer_size = 1; // frames

	void _page_in(); // current_page into stream_state, with the trim bookkeeping
	bool _process_header(ogg_packet *p_packet);
	int _feed_slice(); // hands the next slice to the sync layer; bytes handed

protected:
	static void _bind_methods();

public:
	// Header limits refused by the playback: anything outside decodes as
	// nothing useful and sizes the player's ring from a number it chose.
	enum {
		MIN_RATE = 1,
		MAX_RATE = 192000,
		MAX_FRAMES_PER_PACKET = 10,
	};

	void set_data(const Vector<uint8_t> &p_data);
	void reload();
	void unload();
	bool is_loaded() const { return stream_loaded; }

	void _set_bundled(const Dictionary &p_dict);
	Dictionary _get_bundled() const;

	void play(float p_from_pos = 0) override;
	void stop() override;
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop_enabled = p_enable; }
	bool has_loop() const override { return loop_enabled; }
	int mix(int16_t *p_buffer, int p_frames) override;
	int get_channels() const override { return channel_count; }
	int get_mix_rate() const override { return mix_rate; }
	int get_minimum_buffer_size() const override { return minimum_buffer_size; }

	AudioStreamPlaybackSpeex();
	~AudioStreamPlaybackSpeex();
};

class AudioStreamSpeex : public AudioStream {
	OV_CLASS(AudioStreamSpeex, AudioStream);

	Vector<uint8_t> data; // the whole file
	String file;

public:
	// Reads the whole file; a file that cannot be opened leaves no bytes.
	void set_file(const String &p_file);
	const Vector<uint8_t> &get_data() const { return data; }

	Ref<AudioStreamPlayback> instance_playback() override;

	AudioStreamSpeex() {}
};

class ResourceFormatLoaderAudioStreamSpeex : public AudioStreamFileLoader {
protected:
	Ref<AudioStream> _create(const String &p_path) const override;

public:
	ResourceFormatLoaderAudioStreamSpeex();
};
