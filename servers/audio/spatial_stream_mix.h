#pragma once

// The stream mix shared by the 2D and 3D positional sound servers: every
// source with a stream is asked for its frames (in chunks that fit the
// server's internal buffer), filtered by a high-shelf section per output
// channel, panned by the levels the last update stored in its
// `stream_mix` and summed into the audio server's buffer.
//
// Output gains are 16.16 fixed point (65536 is unity); a filtered sample
// keeps its upper 16 bits before the gain. Sums saturate rather than wrap.
// A stream that delivers nothing adds silence, not what the buffer held.

#include <cstdint>
#include <cstring>
#include <set>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/audio_mixer_sw.h"

// Samples in a server's internal buffer: 4096 frames of up to 4 channels.
static constexpr int SPATIAL_STREAM_BUFFER_SIZE = 4096 * 4;

inline int32_t spatial_stream_path(float p_x, const AudioFilterSW::Coeffs &c, AudioMixerSW::FilterHistory &h, int32_t p_gain) {
	float y = c.b0 * p_x + c.b1 * h.hb1 + c.b2 * h.hb2 + c.a1 * h.ha1 + c.a2 * h.ha2;
	if (!(y > -3e9f && y < 3e9f)) {
		// A filter that stopped being finite restarts from silence.
		h = AudioMixerSW::FilterHistory();
		return 0;
	}
	h.hb2 = h.hb1;
	h.hb1 = p_x;
	h.ha2 = h.ha1;
	h.ha1 = y;
	int64_t v = (int64_t)(Math::fast_ftoi(y) >> 16) * p_gain;
	return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? (int32_t)(-0x7FFFFFFF - 1) : (int32_t)v);
}

inline int32_t spatial_stream_add(int32_t p_a, int32_t p_b) {
	int64_t s = (int64_t)p_a + p_b;
	return s > 0x7FFFFFFF ? 0x7FFFFFFF : (s < -0x7FFFFFFF - 1 ? (int32_t)(-0x7FFFFFFF - 1) : (int32_t)s);
}

template <class SourceSet>
bool spatial_stream_mix(const SourceSet &streaming_sources, int32_t *internal_buffer, int internal_buffer_channels, int32_t *p_buffer, int p_frames) {
	if (streaming_sources.empty())
		return false;
	const int out_channels = internal_buffer_channels;
	if (p_frames <= 0 || !internal_buffer)
		return true;
	memset(p_buffer, 0, sizeof(int32_t) * (size_t)p_frames * (size_t)(out_channels > 0 ? out_channels : 0));

	AudioServer *as = AudioServer::get_singleton();
	for (auto *s : streaming_sources) {
		CHECK_CONTINUE(!s->stream);
		const int channels = s->stream->get_channel_count();
		if (channels <= 0)
			continue;

		AudioFilterSW filter;
		filter.set_sampling_rate(as ? (float)as->get_default_mix_rate() : 44100.0f);
		filter.set_cutoff(s->stream_mix.filter_cutoff);
		filter.set_gain(s->stream_mix.filter_gain);
		filter.set_resonance(1);
		filter.set_mode(AudioFilterSW::HIGHSHELF);
		filter.set_stages(1);
		AudioFilterSW::Coeffs coefs;
		filter.prepare_coefficients(&coefs);

		const float V = s->stream_mix.volume * 65536.0f;
		const float px = (1 + s->stream_mix.pan.x) / 2;
		const float py = (1 + s->stream_mix.pan.y) / 2;
		int32_t gain[4];
		if (out_channels == 4) {
			gain[0] = Math::fast_ftoi((1 - px) * (1 - py) * V);
			gain[1] = Math::fast_ftoi(px * (1 - py) * V);
			gain[2] = Math::fast_ftoi((1 - px) * py * V);
			gain[3] = Math::fast_ftoi(px * py * V);
		} else {
			gain[0] = Math::fast_ftoi((1 - px) * V);
			gain[1] = Math::fast_ftoi(px * V);
			gain[2] = gain[3] = 0;
		}

		AudioMixerSW::FilterHistory *hist = s->stream_mix.filter_history;
		// Chunks that fit the internal buffer whatever the stream's channels.
		const int chunk_max = SPATIAL_STREAM_BUFFER_SIZE / channels < 4096 ? SPATIAL_STREAM_BUFFER_SIZE / channels : 4096;
		if (chunk_max <= 0)
			continue;
		int done = 0;
		while (done < p_frames) {
			const int todo = p_frames - done < chunk_max ? p_frames - done : chunk_max;
			// A stream that delivers nothing adds silence, not what its
			// buffer held from before.
			if (!s->stream->mix(internal_buffer, todo))
				memset(internal_buffer, 0, sizeof(int32_t) * (size_t)todo * (size_t)channels);
			int32_t *out = p_buffer + (int64_t)done * out_channels;
			const int32_t *in = internal_buffer;
			if (out_channels == 2 && (channels == 1 || channels == 2 || channels == 4)) {
				for (int i = 0; i < todo; i++) {
					float l, r;
					if (channels == 1) {
						l = r = (float)in[i];
					} else if (channels == 2) {
						l = (float)in[i * 2];
						r = (float)in[i * 2 + 1];
					} else {
						l = (float)(((int64_t)in[i * 4] + in[i * 4 + 2]) >> 1);
						r = (float)(((int64_t)in[i * 4 + 1] + in[i * 4 + 3]) >> 1);
					}
					out[i * 2] = spatial_stream_add(out[i * 2], spatial_stream_path(l, coefs, hist[0], gain[0]));
					out[i * 2 + 1] = spatial_stream_add(out[i * 2 + 1], spatial_stream_path(r, coefs, hist[1], gain[1]));
				}
			} else if (out_channels == 4 && (channels == 1 || channels == 2 || channels == 4)) {
				for (int i = 0; i < todo; i++) {
					for (int k = 0; k < 4; k++) {
						float x;
						if (channels == 1)
							x = (float)in[i];
						else if (channels == 2)
							x = (float)in[i * 2 + (k & 1)];
						else
							x = (float)in[i * 4 + k];
						out[i * 4 + k] = spatial_stream_add(out[i * 4 + k], spatial_stream_path(x, coefs, hist[k], gain[k]));
					}
				}
			}
			done += todo;
		}
	}
	return true;
}

