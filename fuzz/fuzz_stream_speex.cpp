// The Speex playback over an Ogg Speex file from memory (the resource holds
// the whole file, so the playback never reads the disk): header checks, page
// and packet splitting, granule trims, decoding, looping.
//
// Input and oracle: see fuzz_stream_playback.h. Besides, every playback is
// mono or stereo within a stream player's limits, and one that set itself up
// reports one frame of 160, 320 or 640 samples times 1 to 10 frames per
// packet as its minimum buffer, and a plain playback delivers a prefix of a
// straight decode of the same bytes written here from libogg's page and
// packet calls and libspeex's decoder alone: the whole file handed to the
// sync layer at once, every page in file order, every packet of the stream
// in order (a gap left by a lost page skipped, as libogg reports it), and
// the sound packets decoded frame by frame with the granule trims below. A
// plain playback that stops by itself has delivered the whole decode, unless
// sound packets follow a packet marked as the end of the stream (the
// playback may stop at the mark).

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include "drivers/speex/audio_stream_speex.h"
#include "fuzz/fuzz_stream_playback.h"

namespace {

// The straight decode. The first page's complete packets are headers, the
// comment page and the extra-header pages the header counts follow; every
// later packet is sound. A page's granule position against the previous
// page's says how many samples its packets hold: more held than said drops
// the surplus from the start of the page's first packet (the encoder's
// look-ahead); on the last page of the stream, from the end of its last
// packet. A packet whose frame fails to decode keeps nothing from that frame
// on. A header libspeex does not read, or a first page without one, refuses
// the file (the playback may refuse more: it then plays nothing at all).
bool speex_library_decode(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_samples, bool &r_whole) {
	bool marked_end = false, past_mark = false;
	ogg_sync_state sync;
	ogg_sync_init(&sync);
	char *into = ogg_sync_buffer(&sync, (long)p_file.size());
	if (!into) {
		ogg_sync_clear(&sync);
		return false;
	}
	memcpy(into, p_file.data(), p_file.size());
	ogg_sync_wrote(&sync, (long)p_file.size());

	ogg_stream_state stream;
	bool stream_made = false;
	SpeexBits bits;
	speex_bits_init(&bits);
	void *decoder = nullptr;
	int frame_size = 0, frames_per_packet = 0, extra_header_pages = 0;
	bool refused = false;
	int64_t pages = 0, previous_granule = 0;
	int16_t frame[640];

	ogg_page page;
	int got;
	while (!refused && (got = ogg_sync_pageout(&sync, &page)) != 0) {
		if (got < 0)
			continue; // bytes skipped before a page
		if (!stream_made) {
			ogg_stream_init(&stream, ogg_page_serialno(&page));
			stream_made = true;
		}
		ogg_stream_pagein(&stream, &page);
		const int64_t granule = ogg_page_granulepos(&page);
		const int page_packets = ogg_page_packets(&page);
		int64_t trim = 0;
		if (granule > 0 && frame_size > 0) {
			const int64_t held = (int64_t)page_packets * frame_size * frames_per_packet;
			int64_t span, surplus;
			if (!__builtin_sub_overflow(granule, previous_granule, &span) && !__builtin_sub_overflow(held, span, &surplus) && surplus != INT64_MIN)
				trim = ogg_page_eos(&page) ? -surplus : surplus;
		}
		previous_granule = granule;

		int packet_index = 0; // among the packets taken since this page came in
		ogg_packet packet;
		int out;
		while ((out = ogg_stream_packetout(&stream, &packet)) != 0) {
			if (out < 0)
				continue; // a gap: the next packet follows
			packet_index++;
			if (pages == 0) {
				SpeexHeader *header = speex_packet_to_header((char *)packet.packet, (int)packet.bytes);
				if (!header || header->mode < 0 || header->mode >= SPEEX_NB_MODES || header->nb_channels != 1) {
					refused = true;
				} else {
					if (decoder)
						speex_decoder_destroy(decoder);
					decoder = speex_decoder_init(speex_lib_get_mode(header->mode));
					speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame_size);
					int rate = header->rate;
					speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
					frames_per_packet = std::max(header->frames_per_packet, 1);
					extra_header_pages = std::max(header->extra_headers, 0);
					refused = frames_per_packet > 10 || frame_size <= 0 || frame_size > 640;
				}
				if (header)
					speex_header_free(header);
				if (refused)
					break;
				continue;
			}
			if (pages < 2 + (int64_t)extra_header_pages)
				continue; // comments and extra headers
			past_mark = past_mark || marked_end;
			marked_end = marked_end || packet.e_o_s;
			speex_bits_read_from(&bits, (char *)packet.packet, (int)packet.bytes);
			for (int j = 0; j < frames_per_packet; j++) {
				const int result = speex_decode_int(decoder, &bits, frame);
				if (result < 0 || speex_bits_remaining(&bits) < 0)
					break;
				int64_t keep = frame_size;
				if (packet_index == 1 && j == 0 && trim > 0)
					keep = frame_size - trim;
				if (packet_index == page_packets && trim < 0)
					keep = (int64_t)frames_per_packet * frame_size + trim - (int64_t)j * frame_size;
				keep = std::min<int64_t>(std::max<int64_t>(keep, 0), frame_size);
				r_samples.insert(r_samples.end(), frame, frame + keep);
			}
			if (r_samples.size() > (size_t)1 << 22)
				break;
		}
		pages++;
		if (!decoder)
			refused = true; // the first page held no header
		if (r_samples.size() > (size_t)1 << 22)
			break;
	}
	if (decoder)
		speex_decoder_destroy(decoder);
	speex_bits_destroy(&bits);
	if (stream_made)
		ogg_stream_clear(&stream);
	ogg_sync_clear(&sync);
	r_whole = !past_mark && r_samples.size() <= (size_t)1 << 22;
	return !refused && pages > 0;
}

Ref<AudioStreamPlayback> speex_open(const Vector<uint8_t> &p_file, stream_fuzz::Source &r_source) {
	AudioStreamPlaybackSpeex *playback = memnew(AudioStreamPlaybackSpeex);
	Ref<AudioStreamPlayback> ref = playback;
	playback->set_data(p_file);
	stream_fuzz::check_mono_or_stereo(playback);
	r_source = playback->is_loaded() ? stream_fuzz::Source::opened : stream_fuzz::Source::refused;
	if (playback->is_loaded()) {
		const int packet = playback->get_minimum_buffer_size();
		bool whole = false;
		for (int frame : { 160, 320, 640 }) {
			whole = whole || (packet % frame == 0 && packet / frame >= 1 && packet / frame <= 10);
		}
		stream_fuzz::check(whole);
	}
	return ref;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, speex_open, speex_library_decode);
	return 0;
}
