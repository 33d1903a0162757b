#include "drivers/speex/audio_stream_speex.h"

#include <cstring>

#include <speex/speex.h>
#include <speex/speex_header.h>

#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"

// Bytes handed to the Ogg sync layer at a time.
static constexpr int SPEEX_SLICE_BYTES = 1024;

AudioStreamPlaybackSpeex::AudioStreamPlaybackSpeex() {
	memset(&bit_buffer, 0, sizeof(bit_buffer));
	memset(&sync_state, 0, sizeof(sync_state));
	memset(&current_page, 0, sizeof(current_page));
	memset(&current_packet, 0, sizeof(current_packet));
	memset(&stream_state, 0, sizeof(stream_state));
}

AudioStreamPlaybackSpeex::~AudioStreamPlaybackSpeex() {
	unload();
}

void AudioStreamPlaybackSpeex::set_data(const Vector<uint8_t> &p_data) {
	file_data = p_data;
	reload();
}

// Frees whatever part of the decoding state exists; safe in any state, so the
// failure paths of reload use it too.
void AudioStreamPlaybackSpeex::unload() {
	if (stream_state_live) {
		ogg_stream_clear(&stream_state);
		stream_state_live = false;
	}
	if (ogg_live) {
		ogg_sync_clear(&sync_state);
		speex_bits_destroy(&bit_buffer);
		ogg_live = false;
	}
	if (decoder) {
		speex_decoder_destroy(decoder);
		decoder = nullptr;
	}
	stream_loaded = false;
	packet_frames = 0;
	samples_per_frame = 0;
}

int AudioStreamPlaybackSpeex::_feed_slice() {
	const int n = MIN(file_data.size() - read_offset, SPEEX_SLICE_BYTES);
	if (n <= 0) {
		return 0;
	}
	char *dst = ogg_sync_buffer(&sync_state, n);
	if (!dst) {
		// No memory for the slice: what is left of the data is dropped, so
		// the callers' loops still end.
		read_offset = file_data.size();
		return 0;
	}
	memcpy(dst, file_data.ptr() + read_offset, n);
	ogg_sync_wrote(&sync_state, n);
	read_offset += n;
	return n;
}

// The next complete page into current_page; false when none is ready. Bytes
// the sync layer skips to find a page are passed over here.
static bool speex_next_page(ogg_sync_state *p_sync, ogg_page *r_page) {
	int ret;
	while ((ret = ogg_sync_pageout(p_sync, r_page)) == -1) {
	}
	return ret == 1;
}

void AudioStreamPlaybackSpeex::_page_in() {
	ogg_stream_pagein(&stream_state, &current_page);
	page_granule_pos = ogg_page_granulepos(&current_page);
	page_packet_total = ogg_page_packets(&current_page);
	trim_samples = 0;
	if (page_granule_pos > 0 && samples_per_frame != 0) {
		// What the page's packets hold against what its granule position says
		// they should give. Both come from the file: worked out in 64 bits,
		// and a difference that does not fit trims nothing.
		const int64_t held = int64_t(page_packet_total) * samples_per_frame * frames_per_packet;
		int64_t span, trim;
		if (!__builtin_sub_overflow(page_granule_pos, previous_granule_pos, &span) &&
				!__builtin_sub_overflow(held, span, &trim) && trim != INT64_MIN) {
			trim_samples = ogg_page_eos(&current_page) ? -trim : trim;
		}
	}
	previous_granule_pos = page_granule_pos;
}

bool AudioStreamPlaybackSpeex::_process_header(ogg_packet *p_packet) {
	OS *os = OS::get_singleton();
	SpeexHeader *header = speex_packet_to_header((char *)p_packet->packet, (int)p_packet->bytes);
	if (!header) {
		os->printerr("Cannot read header\n");
		return false;
	}
	struct HeaderFree {
		SpeexHeader *h;
		~HeaderFree() { speex_header_free(h); }
	} header_free{ header };

	if (header->mode >= SPEEX_NB_MODES || header->mode < 0) {
		os->printerr("Mode number %d does not (yet/any longer) exist in this version\n", header->mode);
		return false;
	}
	const SpeexMode *mode = speex_lib_get_mode(header->mode);
	if (header->speex_version_id > 1) {
		os->printerr("This file was encoded with Speex bit-stream version %d, which I don't know how to decode\n", header->speex_version_id);
		return false;
	}
	if (mode->bitstream_version < header->mode_bitstream_version) {
		os->printerr("The file was encoded with a newer version of Speex. You need to upgrade in order to play it.\n");
		return false;
	}
	if (mode->bitstream_version > header->mode_bitstream_version) {
		os->printerr("The file was encoded with an older version of Speex. You would need to downgrade the version in order to play it.\n");
		return false;
	}
	// The rate sizes the player's ring and the frames per packet the room a
	// packet needs: refused outside what any encoder writes.
	const int rate = header->rate;
	if (rate < MIN_RATE || rate > MAX_RATE) {
		os->printerr("Sampling rate %d of the Speex header is out of range (%d to %d)\n", rate, int(MIN_RATE), int(MAX_RATE));
		return false;
	}
	const int fpp = header->frames_per_packet == 0 ? 1 : header->frames_per_packet;
	if (fpp < 1 || fpp > MAX_FRAMES_PER_PACKET) {
		os->printerr("%d frames per packet in the Speex header is out of range (1 to %d)\n", header->frames_per_packet, int(MAX_FRAMES_PER_PACKET));
		return false;
	}

	if (decoder) {
		speex_decoder_destroy(decoder);
	}
	decoder = speex_decoder_init(mode);
	if (!decoder) {
		os->printerr("Decoder initialization failed.\n");
		return false;
	}
	int frame_size = 0;
	speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame_size);
	int rate_arg = rate;
	speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate_arg);
	if (header->nb_channels != 1) {
		os->printerr("Only MONO speex streams supported\n");
		speex_decoder_destroy(decoder);
		decoder = nullptr;
		return false;
	}
	samples_per_frame = frame_size;
	frames_per_packet = fpp;
	extra_headers = header->extra_headers;
	mix_rate = rate;
	channel_count = 1;
	packet_frames = frames_per_packet * samples_per_frame;
	minimum_buffer_size = packet_frames;
	return true;
}

void AudioStreamPlaybackSpeex::reload() {
	unload();
	if (file_data.empty()) {
		return;
	}
	ogg_sync_init(&sync_state);
	speex_bits_init(&bit_buffer);
	ogg_live = true;
	read_offset = 0;
	page_granule_pos = 0;
	previous_granule_pos = 0;
	trim_samples = 0;
	page_packet_total = 0;
	packet_in_page = 0;
	page_pending = false;
	extra_headers = 0;

	// The header page, the comment page, then one page per extra header the
	// header names: their packets are not sound. Pages after those stay in
	// the sync layer for mix, also when they arrived in the same slice (a
	// file shorter than a slice is all in the first one).
	int64_t pages = 0;
	for (;;) {
		const int64_t header_pages = decoder ? 2 + int64_t(MAX(extra_headers, 0)) : 1;
		if (pages >= header_pages) {
			break;
		}
		if (!speex_next_page(&sync_state, &current_page)) {
			if (read_offset >= file_data.size()) {
				break;
			}
			_feed_slice();
			continue;
		}
		if (pages == 0) {
			ogg_stream_init(&stream_state, ogg_page_serialno(&current_page));
			stream_state_live = true;
		}
		_page_in();
		int ret;
		while ((ret = ogg_stream_packetout(&stream_state, &current_packet)) != 0) {
			if (ret == 1 && pages == 0 && !_process_header(&current_packet)) {
				unload();
				return;
			}
		}
		pages++;
		if (!decoder) {
			break; // the first page held no header
		}
	}
	// A first page without a header packet, or data that ends before the
	// header, sets nothing up.
	if (!decoder || packet_frames <= 0) {
		unload();
		return;
	}
	stream_loaded = true;
}

void AudioStreamPlaybackSpeex::play(float) {
	reload();
	playing = stream_loaded;
}

void AudioStreamPlaybackSpeex::stop() {
	if (stream_loaded) {
		unload();
	}
	playing = false;
}

int AudioStreamPlaybackSpeex::mix(int16_t *p_buffer, int p_frames) {
	if (!stream_loaded || !playing || file_data.empty() || p_frames < packet_frames) {
		return 0;
	}
	OS *os = OS::get_singleton();
	int16_t *buffer = p_buffer;
	int remaining = p_frames;
	bool end_of_stream = false;
	// The room left when this call last restarted the data: a pass that
	// decodes nothing between two restarts ends playback instead of looping
	// forever.
	int remaining_at_restart = -1;

	while (remaining > packet_frames) {
		while (page_pending && remaining > packet_frames && !end_of_stream) {
			const int taken = ogg_stream_packetout(&stream_state, &current_packet);
			if (taken == 0) {
				page_pending = false;
				break;
			}
			if (taken < 0) {
				// A gap where a page was lost: the packets after it follow,
				// still counted within the page that came in.
				continue;
			}
			packet_in_page++;
			end_of_stream = current_packet.e_o_s != 0;
			speex_bits_read_from(&bit_buffer, (char *)current_packet.packet, (int)current_packet.bytes);
			for (int j = 0; j < frames_per_packet; j++) {
				// Decoded whole at the current position: a frame kept short
				// keeps its first samples.
				const int ret = speex_decode_int(decoder, &bit_buffer, buffer);
				if (ret == -1) {
					os->print("decode returned -1\n");
					break;
				}
				if (ret == -2) {
					os->printerr("Decoding error: corrupted stream?\n");
					break;
				}
				if (speex_bits_remaining(&bit_buffer) < 0) {
					os->printerr("Decoding overflow: corrupted stream?\n");
					break;
				}
				int64_t kept = samples_per_frame;
				if (j == 0 && packet_in_page == 1 && trim_samples > 0) {
					kept = samples_per_frame - trim_samples;
				}
				if (packet_in_page == page_packet_total && trim_samples < 0) {
					kept = int64_t(frames_per_packet) * samples_per_frame + trim_samples - int64_t(j) * samples_per_frame;
				}
				kept = CLAMP(kept, int64_t(0), int64_t(samples_per_frame));
				buffer += kept; // mono: one sample per frame
				remaining -= int(kept);
			}
		}

		if (!page_pending && speex_next_page(&sync_state, &current_page)) {
			_page_in();
			packet_in_page = 0;
			page_pending = true;
			continue;
		}

		if (remaining > packet_frames || end_of_stream) {
			if (read_offset < file_data.size()) {
				_feed_slice();
			} else if (loop_enabled) {
				if (remaining_at_restart == remaining) {
					playing = false;
					unload();
					break;
				}
				remaining_at_restart = remaining;
				reload();
				end_of_stream = false;
				if (!stream_loaded) {
					playing = false;
					break;
				}
			} else {
				playing = false;
				unload();
				break;
			}
		}
	}
	return p_frames - remaining;
}

void AudioStreamPlaybackSpeex::_set_bundled(const Dictionary &p_dict) {
	if (!p_dict.has("filename")) {
		PRINT_ERROR("Condition ' !dict.has(\"filename\") ' is true.");
		return;
	}
	if (!p_dict.has("data")) {
		PRINT_ERROR("Condition ' !dict.has(\"data\") ' is true.");
		return;
	}
	filename = p_dict["filename"];
	file_data = p_dict["data"];
}

Dictionary AudioStreamPlaybackSpeex::_get_bundled() const {
	Dictionary d;
	d["filename"] = filename;
	d["data"] = file_data;
	return d;
}

void AudioStreamPlaybackSpeex::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_set_bundled"), &AudioStreamPlaybackSpeex::_set_bundled);
	ObjectTypeDB::bind_method(_MD("_get_bundled"), &AudioStreamPlaybackSpeex::_get_bundled);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_bundled", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_BUNDLE), "_set_bundled", "_get_bundled");
}

// ---------------------------------------------------------------- resource

void AudioStreamSpeex::set_file(const String &p_file) {
	if (p_file == file) {
		return;
	}
	file = p_file;
	if (file.empty()) {
		data.clear();
		return;
	}
	Error err;
	FileAccess *f = FileAccess::open(file, FileAccess::READ, &err);
	if (err != OK || !f) {
		data.clear();
		if (f) {
			memdelete(f);
		}
		CHECK_COND(err != OK);
		return;
	}
	const uint64_t len = f->get_len();
	Vector<uint8_t> bytes;
	if (len > uint64_t(INT32_MAX) || bytes.resize(int(len)) != OK) {
		memdelete(f);
		data.clear();
		CHECK_COND(bytes.size() != int64_t(len));
		return;
	}
	const int got = len ? f->get_buffer(bytes.ptr(), int(len)) : 0;
	memdelete(f);
	if (got < int(len)) {
		bytes.resize(MAX(got, 0));
	}
	data = bytes;
}

Ref<AudioStreamPlayback> AudioStreamSpeex::instance_playback() {
	Ref<AudioStreamPlaybackSpeex> playback = memnew(AudioStreamPlaybackSpeex);
	playback->set_data(data);
	return playback;
}

// ------------------------------------------------------------------ loader

static const char *const spx_handled_types[] = { "AudioStream", "AudioStreamSpeex", nullptr };

ResourceFormatLoaderAudioStreamSpeex::ResourceFormatLoaderAudioStreamSpeex() :
		AudioStreamFileLoader("spx", "AudioStreamSpeex", spx_handled_types) {}

Ref<AudioStream> ResourceFormatLoaderAudioStreamSpeex::_create(const String &p_path) const {
	Ref<AudioStreamSpeex> stream = memnew(AudioStreamSpeex);
	stream->set_file(p_path);
	return stream;
}
