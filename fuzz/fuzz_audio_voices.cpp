// The audio server driven by arbitrary sequences of sample, voice and
// global calls: negative and huge sample lengths, loop points anywhere,
// rates of 0, 1 and 2^31 - 1, NaN and infinite volumes, pans, sends and
// filter settings, filter types past the last one, frees at any moment.
// Enumerations only take values their type can hold (a room past the last
// is a unit test of the mixer). After
// every call the real server mixes a block through a test driver.
//
// Oracles: every output value is a 24-bit mix shifted left by 8 (its low
// byte is 0) and the peak the server reports covers it; once every voice is
// stopped, a server without effects outputs exact silence (no channel keeps
// sounding after its voice let it go).

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

float audio_fuzz_real(FuzzReader &p_in) {
	uint8_t kind = p_in.u8();
	switch (kind % 6) {
		case 0:
			return NAN;
		case 1:
			return (kind & 8) ? 1e9f : -1e9f;
		case 2:
			return p_in.f32();
		default:
			return (int(p_in.u8()) - 64) / 32.0f;
	}
}

int audio_fuzz_rate(FuzzReader &p_in) {
	static const int rates[] = { 0, 1, 5, -5, 0x7FFFFFFF, 22050, 44100, 96000 };
	uint8_t k = p_in.u8();
	return k < 8 ? rates[k] : (int)p_in.u16() * (k % 16 + 1);
}

void audio_fuzz_check(const std::vector<int32_t> &p_out, AudioServer *p_server) {
	uint32_t biggest = 0;
	for (int32_t v : p_out) {
		if (v & 0xFF)
			abort(); // not a 24-bit mix
		uint32_t mag = v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v;
		if ((mag >> 8) > biggest)
			biggest = mag >> 8;
	}
	if (p_server->read_output_peak() < biggest)
		abort(); // the peak missed a value it clamped
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	static bool rid_ready = false;
	if (!rid_ready) {
		RID_OwnerBase::init_rid();
		rid_ready = true;
	}
	FuzzReader in(p_data, p_size);
	const uint8_t flags = in.u8();
	const bool fx = flags & 1;

	CaptureAudioDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW *samples = memnew(SampleManagerMallocSW);
	// On the stack: memnew would register the class's script methods, which
	// this target never needs.
	AudioServerSW server_object(samples);
	AudioServerSW *server = &server_object;
	server->set_mixer_params((AudioMixerSW::InterpolationType)((flags >> 1) % 3), fx);
	server->init();

	std::vector<RID> sample_rids, voice_rids;
	std::vector<int32_t> out;
	for (int step = 0; step < 64 && in.remaining(); step++) {
		uint8_t op = in.u8();
		RID voice = voice_rids.empty() ? RID() : voice_rids[in.u8() % voice_rids.size()];
		switch (op % 15) {
			case 0: {
				AS::SampleFormat format = (AS::SampleFormat)(in.u8() % 3);
				bool stereo = in.u8() & 1;
				int length = (int)in.i16();
				if (length > 2048) {
					// Lengths whose block would overflow are refused.
					if (in.u8() & 1) {
						format = AS::SAMPLE_FORMAT_PCM16;
						length = 0x7FFFFFF0;
					} else {
						length = 2048;
					}
				}
				RID s = server->sample_create(format, stereo, length);
				if (s.is_valid()) {
					DVector<uint8_t> bytes = server->sample_get_data(s);
					{
						DVector<uint8_t>::Write w = bytes.write();
						for (int i = 0; i < bytes.size(); i++)
							w[i] = in.remaining() ? in.u8() : (uint8_t)(i * 37);
					}
					if (bytes.size())
						server->sample_set_data(s, bytes);
					sample_rids.push_back(s);
				}
			} break;
			case 1:
				if (!sample_rids.empty()) {
					RID s = sample_rids[in.u8() % sample_rids.size()];
					server->sample_set_loop_format(s, (AS::SampleLoopFormat)(in.u8() % 3));
					server->sample_set_loop_begin(s, in.i16());
					server->sample_set_loop_end(s, in.i16());
				}
				break;
			case 2:
				if (!sample_rids.empty())
					server->sample_set_mix_rate(sample_rids[in.u8() % sample_rids.size()], audio_fuzz_rate(in));
				break;
			case 3:
				voice_rids.push_back(server->voice_create());
				break;
			case 4:
				if (voice.is_valid() && !sample_rids.empty())
					server->voice_play(voice, sample_rids[in.u8() % sample_rids.size()]);
				break;
			case 5:
				server->voice_set_volume(voice, audio_fuzz_real(in));
				break;
			case 6:
				server->voice_set_pan(voice, audio_fuzz_real(in), audio_fuzz_real(in), audio_fuzz_real(in));
				break;
			case 7:
				server->voice_set_filter(voice, (AS::FilterType)(in.u8() % 16), audio_fuzz_real(in) * 10000, audio_fuzz_real(in), audio_fuzz_real(in));
				break;
			case 8:
				server->voice_set_reverb(voice, (AS::ReverbRoomType)(in.u8() % 4), audio_fuzz_real(in));
				break;
			case 9:
				server->voice_set_mix_rate(voice, audio_fuzz_rate(in));
				break;
			case 10:
				server->voice_set_chorus(voice, audio_fuzz_real(in));
				break;
			case 11:
				server->voice_stop(voice);
				break;
			case 12:
				if ((in.u8() & 1) && !sample_rids.empty()) {
					size_t i = in.u8() % sample_rids.size();
					server->free(sample_rids[i]);
					sample_rids.erase(sample_rids.begin() + i);
				} else if (voice.is_valid()) {
					server->free(voice);
					for (size_t i = 0; i < voice_rids.size(); i++) {
						if (voice_rids[i] == voice) {
							voice_rids.erase(voice_rids.begin() + i);
							break;
						}
					}
				}
				break;
			case 13:
				server->set_fx_global_volume_scale(audio_fuzz_real(in));
				break;
			case 14:
				out = driver.process(in.u16() % 5000);
				audio_fuzz_check(out, server);
				break;
		}
		out = driver.process(64);
		audio_fuzz_check(out, server);
	}

	for (RID v : voice_rids)
		server->voice_stop(v);
	out = driver.process(8192); // the stops apply, then whole chunks of silence
	out = driver.process(2048);
	audio_fuzz_check(out, server);
	if (!fx) {
		for (int32_t v : out) {
			if (v != 0)
				abort(); // a stopped voice still sounds
		}
	}

	for (RID v : voice_rids)
		server->free(v);
	for (RID s : sample_rids)
		server->free(s);
	server->finish();
	memdelete(samples);
	return 0;
}
