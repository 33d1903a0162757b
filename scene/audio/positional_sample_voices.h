#pragma once

// What the 2D and 3D positional sample players share, written once over the
// spatial server's type (SpatialSound2DServer or SpatialSoundServer, which
// have the same source operations).
//
// Voices belong to the server's source; the players only forward voice
// indices, which the server checks and reports. The rules:
//   play: nothing without a source, a library or the name (-1, silently);
//     otherwise the entry's sample at its mix rate times the entry's pitch
//     (truncated), then the entry's volume when it is not 0 dB and, with a
//     random range s != 0, a pitch factor 1 + r (r > 0) or 1 / (1 - r) for r
//     drawn from Math::random(-s, s), times the entry's pitch. Both follow-up
//     calls are made even when the server answered -1, which it reports.
//   stop_all: every index below the requested polyphony, rising.
//   "play/play": ignored without a library; a name plays it on the next
//     voice, the empty name stops all; the name is kept either way.

#include "core/math/math_funcs.h"
#include "scene/resources/sample_library.h"

namespace positional_sample_voices {

// A requested voice count: 0 to 64 (the server clips above 32).
inline bool polyphony_ok(int p_voice_count, const char *p_function, const char *p_file) {
	if (p_voice_count < 0 || p_voice_count > 64) {
		_err_print_error(p_function, p_file, __LINE__, "Condition ' p_voice_count<0 || p_voice_count>64 ' is true.");
		return false;
	}
	return true;
}

template <class S>
int play(RID p_source, const Ref<SampleLibrary> &p_library, const String &p_name, int p_voice, float p_random_pitch_scale) {
	S *server = S::get_singleton();
	if (!p_source.is_valid() || p_library.is_null() || !p_library->has_sample(p_name) || !server)
		return -1;
	Ref<Sample> sample = p_library->get_sample(p_name);
	const float vol_db = p_library->sample_get_volume_db(p_name);
	const float pitch = p_library->sample_get_pitch_scale(p_name);
	// An entry of the stored form may lack its sample: nothing to start.
	CHECK_COND_V(sample.is_null(), -1);

	const int rate = (int)(sample->get_mix_rate() * (double)pitch);
	const int voice = server->source_play_sample(p_source, sample->get_rid(), rate, p_voice);
	if (vol_db != 0)
		server->source_voice_set_volume_scale_db(p_source, voice, vol_db);
	if (p_random_pitch_scale != 0) {
		const double r = Math::random(-p_random_pitch_scale, p_random_pitch_scale);
		const float factor = r > 0 ? 1 + r : 1 / (1 - r);
		server->source_voice_set_pitch_scale(p_source, voice, factor * pitch);
	}
	return voice;
}

template <class S>
void stop_all(RID p_source, int p_polyphony) {
	S *server = S::get_singleton();
	if (!p_source.is_valid() || !server)
		return;
	for (int i = 0; i < p_polyphony; i++)
		server->source_stop_voice(p_source, i);
}

} // namespace positional_sample_voices
