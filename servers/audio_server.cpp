/*
 * Holds the part of the audio server that does not depend on how sound is mixed: the
 * current-server pointer, the float-to-PCM16 conversion and the script bindings. Constructor and
 * destructor maintain the pointer, and the static or nested helpers look it up at call time, so
 * they do nothing or return null when no server exists. Sample conversion ends in the virtual
 * sample_set_data, which leaves storage to the implementing server. The bindings name the base
 * class's methods, and the virtual ones still dispatch to the implementation.
 */
#include "servers/audio_server.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/object_type_db.h"

// Does not own the server. Only the constructor and destructor write it, with no locking here.
AudioServer *AudioServer::singleton = nullptr;

// Looks the server up on each call instead of caching it, so the result follows a change of
// server. Callers must be ready for null.
AudioMixer *AudioServer::EventStream::get_mixer() const {
	return AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mixer() : nullptr;
}

void AudioMixer::audio_mixer_chunk_call(int p_frames) {
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->audio_mixer_chunk_callback(p_frames);
}

// Converts each float to two bytes and passes the result to sample_set_data. The sample's format
// is not looked at, so it has to be PCM16 already, with one float per stored value: 100 stereo
// frames take 200 floats and become 400 bytes.
void AudioServer::sample_set_signed_data(RID p_sample, const DVector<float> &p_data) {
	int len = p_data.size();
	CHECK_COND(len == 0);

	DVector<uint8_t> bytes;
	bytes.resize(len * 2);
	{
		// The inner block ends both accessors before the byte array is handed on.
		DVector<float>::Read r = p_data.read();
		DVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < len; i++) {
			// Clamped after the floor, so the stored value is exact; NaN
			// becomes silence rather than an undefined conversion.
			double v = std::floor(r[i] * SIGNED_DATA_SCALE);
			// At this scale 0.25 becomes 16384, 0.5 becomes 32768 and is clamped to 32767, and
			// -0.5 gives exactly -32768. Infinities are caught by the clamp, but NaN fails both
			// comparisons and so needs its own test.
			int32_t s = std::isnan(v) ? 0 : (int32_t)(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v));
			// Low byte first, as PCM16 is stored; -2 becomes 0xFE, 0xFF.
			w[i * 2 + 0] = (uint8_t)(s & 0xFF);
			w[i * 2 + 1] = (uint8_t)((s >> 8) & 0xFF);
		}
	}
	sample_set_data(p_sample, bytes);
}

void AudioServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("sample_create", "format", "stereo", "length"), &AudioServer::sample_create);
	ObjectTypeDB::bind_method(_MD("sample_set_description", "sample", "description"), &AudioServer::sample_set_description);
	ObjectTypeDB::bind_method(_MD("sample_get_description", "sample"), &AudioServer::sample_get_description);
	ObjectTypeDB::bind_method(_MD("sample_get_format", "sample"), &AudioServer::sample_get_format);
	ObjectTypeDB::bind_method(_MD("sample_is_stereo", "sample"), &AudioServer::sample_is_stereo);
	ObjectTypeDB::bind_method(_MD("sample_get_length", "sample"), &AudioServer::sample_get_length);
	ObjectTypeDB::bind_method(_MD("sample_set_signed_data", "sample", "data"), &AudioServer::sample_set_signed_data);
	ObjectTypeDB::bind_method(_MD("sample_set_data", "sample"), &AudioServer::sample_set_data);
	ObjectTypeDB::bind_method(_MD("sample_get_data", "sample"), &AudioServer::sample_get_data);
	ObjectTypeDB::bind_method(_MD("sample_set_mix_rate", "sample", "mix_rate"), &AudioServer::sample_set_mix_rate);
	ObjectTypeDB::bind_method(_MD("sample_get_mix_rate", "sample"), &AudioServer::sample_get_mix_rate);
	ObjectTypeDB::bind_method(_MD("sample_set_loop_format", "sample", "loop_format"), &AudioServer::sample_set_loop_format);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_format", "sample"), &AudioServer::sample_get_loop_format);
	ObjectTypeDB::bind_method(_MD("sample_set_loop_begin", "sample", "pos"), &AudioServer::sample_set_loop_begin);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_begin", "sample"), &AudioServer::sample_get_loop_begin);
	ObjectTypeDB::bind_method(_MD("sample_set_loop_end", "sample", "pos"), &AudioServer::sample_set_loop_end);
	ObjectTypeDB::bind_method(_MD("sample_get_loop_end", "sample"), &AudioServer::sample_get_loop_end);

	ObjectTypeDB::bind_method(_MD("voice_create"), &AudioServer::voice_create);
	ObjectTypeDB::bind_method(_MD("voice_play", "voice", "sample"), &AudioServer::voice_play);
	ObjectTypeDB::bind_method(_MD("voice_set_volume", "voice", "volume"), &AudioServer::voice_set_volume);
	// A method pointer carries no default arguments, so the header's defaults are repeated here
	// and the two must be kept in step. They fill the trailing parameters: a call with just voice
	// and pan gets depth 0 and height 0.
	ObjectTypeDB::bind_method(_MD("voice_set_pan", "voice", "pan", "depth", "height"), &AudioServer::voice_set_pan, DEFVAL(0), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("voice_set_filter", "voice", "type", "cutoff", "resonance", "gain"), &AudioServer::voice_set_filter, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("voice_set_chorus", "voice", "chorus"), &AudioServer::voice_set_chorus);
	ObjectTypeDB::bind_method(_MD("voice_set_reverb", "voice", "room", "reverb"), &AudioServer::voice_set_reverb);
	ObjectTypeDB::bind_method(_MD("voice_set_mix_rate", "voice", "rate"), &AudioServer::voice_set_mix_rate);
	ObjectTypeDB::bind_method(_MD("voice_set_positional", "voice", "enabled"), &AudioServer::voice_set_positional);
	ObjectTypeDB::bind_method(_MD("voice_get_volume", "voice"), &AudioServer::voice_get_volume);
	ObjectTypeDB::bind_method(_MD("voice_get_pan", "voice"), &AudioServer::voice_get_pan);
	ObjectTypeDB::bind_method(_MD("voice_get_pan_height", "voice"), &AudioServer::voice_get_pan_height);
	ObjectTypeDB::bind_method(_MD("voice_get_pan_depth", "voice"), &AudioServer::voice_get_pan_depth);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_type", "voice"), &AudioServer::voice_get_filter_type);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_cutoff", "voice"), &AudioServer::voice_get_filter_cutoff);
	ObjectTypeDB::bind_method(_MD("voice_get_filter_resonance", "voice"), &AudioServer::voice_get_filter_resonance);
	ObjectTypeDB::bind_method(_MD("voice_get_chorus", "voice"), &AudioServer::voice_get_chorus);
	ObjectTypeDB::bind_method(_MD("voice_get_reverb_type", "voice"), &AudioServer::voice_get_reverb_type);
	ObjectTypeDB::bind_method(_MD("voice_get_reverb", "voice"), &AudioServer::voice_get_reverb);
	ObjectTypeDB::bind_method(_MD("voice_get_mix_rate", "voice"), &AudioServer::voice_get_mix_rate);
	ObjectTypeDB::bind_method(_MD("voice_is_positional", "voice"), &AudioServer::voice_is_positional);
	ObjectTypeDB::bind_method(_MD("voice_stop", "voice"), &AudioServer::voice_stop);

	// One call releases any kind of RID the server hands out, so there is no separate release for
	// samples or voices.
	ObjectTypeDB::bind_method(_MD("free", "rid"), &AudioServer::free);

	ObjectTypeDB::bind_method(_MD("set_stream_global_volume_scale", "scale"), &AudioServer::set_stream_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_stream_global_volume_scale"), &AudioServer::get_stream_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("set_fx_global_volume_scale", "scale"), &AudioServer::set_fx_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_fx_global_volume_scale"), &AudioServer::get_fx_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("set_event_voice_global_volume_scale", "scale"), &AudioServer::set_event_voice_global_volume_scale);
	ObjectTypeDB::bind_method(_MD("get_event_voice_global_volume_scale"), &AudioServer::get_event_voice_global_volume_scale);

	// Scripts see the enums' numeric values, so reordering an enum changes what existing numbers
	// mean.
	BIND_CONSTANT(SAMPLE_FORMAT_PCM8);
	BIND_CONSTANT(SAMPLE_FORMAT_PCM16);
	BIND_CONSTANT(SAMPLE_FORMAT_IMA_ADPCM);
	BIND_CONSTANT(SAMPLE_LOOP_NONE);
	BIND_CONSTANT(SAMPLE_LOOP_FORWARD);
	BIND_CONSTANT(SAMPLE_LOOP_PING_PONG);
	BIND_CONSTANT(FILTER_NONE);
	BIND_CONSTANT(FILTER_LOWPASS);
	BIND_CONSTANT(FILTER_BANDPASS);
	BIND_CONSTANT(FILTER_HIPASS);
	BIND_CONSTANT(FILTER_NOTCH);
	// Its value is 6, not 5, because the enum has an unbound entry after FILTER_NOTCH.
	BIND_CONSTANT(FILTER_BANDLIMIT);
	BIND_CONSTANT(REVERB_SMALL);
	BIND_CONSTANT(REVERB_MEDIUM);
	BIND_CONSTANT(REVERB_LARGE);
	BIND_CONSTANT(REVERB_HALL);

	// Only declared here, so that the settings store knows it; the stream
	// players read it.
	GLOBAL_DEF("audio/stream_buffering_ms", 500);
}

// The pointer is set before a derived constructor body runs, so virtual calls through it do not
// reach the derived class's overrides until then.
AudioServer::AudioServer() {
	singleton = this;
}

// The comparison matters when two servers overlap: destroying the older one leaves the newer
// current. Destroying the newer one first leaves null; the older is not reinstated.
AudioServer::~AudioServer() {
	// A destroyed server must not stay reachable through the singleton.
	if (singleton == this)
		singleton = nullptr;
}
