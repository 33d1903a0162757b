// Microseconds per 1024-frame block of output with 64 voices playing, the
// audio server's whole path (command ring, mixer, kernels, optional filter
// and reverb, 24-bit clamp) beside OpenAL Soft rendering 64 sources through
// its loopback device (ALC_SOFT_loopback), which mixes without a sound card.
//
// Arguments: source channels (1 or 2), rate ratio in percent (50, 100, 137)
// and effects (0 none, 1 a low-pass filter on every voice, 2 filter and a
// reverb send). OpenAL Soft runs the dry cases only (its filters and reverb
// need the EFX extension and a different set-up). Both mixers are checked
// once to produce sound with equal left and right energy for centred
// sources before anything is measured.

#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "servers/audio/audio_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"

namespace {

const int AUDIO_BENCH_RATE = 44100;
const int AUDIO_BENCH_BLOCK = 1024;
const int AUDIO_BENCH_VOICES = 64;

std::vector<int16_t> audio_bench_tone(int p_channels) {
	std::vector<int16_t> s((size_t)AUDIO_BENCH_RATE * p_channels);
	for (int i = 0; i < AUDIO_BENCH_RATE; i++)
		for (int c = 0; c < p_channels; c++)
			s[(size_t)i * p_channels + c] = (int16_t)(8000.0 * std::sin(i * 2.0 * M_PI * 441.0 / AUDIO_BENCH_RATE));
	return s;
}

// Left and right energies of an interleaved stereo block.
template <class T>
bool audio_bench_balanced(const T *p_block, int p_frames) {
	double l = 0, r = 0;
	for (int i = 0; i < p_frames; i++) {
		l += (double)p_block[i * 2] * p_block[i * 2];
		r += (double)p_block[i * 2 + 1] * p_block[i * 2 + 1];
	}
	return l > 0 && r > 0 && std::fabs(l - r) <= 0.01 * (l + r);
}

void BM_AudioServerSW_64Voices(benchmark::State &state) {
	const int channels = (int)state.range(0);
	const int ratio = (int)state.range(1);
	const int effects = (int)state.range(2);

	CaptureAudioDriver driver(AUDIO_BENCH_RATE);
	driver.set_singleton();
	SampleManagerMallocSW samples;
	AudioServerSW server(&samples);
	server.set_mixer_params(AudioMixerSW::INTERPOLATION_LINEAR, effects == 2);
	server.init();

	std::vector<int16_t> tone = audio_bench_tone(channels);
	RID sample = make_pcm16_sample(&server, tone, AUDIO_BENCH_RATE, channels == 2, true);

	std::vector<RID> voices;
	for (int i = 0; i < AUDIO_BENCH_VOICES; i++) {
		RID v = server.voice_create();
		server.voice_play(v, sample);
		server.voice_set_volume(v, 1.0f / AUDIO_BENCH_VOICES);
		server.voice_set_mix_rate(v, AUDIO_BENCH_RATE * ratio / 100);
		if (effects >= 1)
			server.voice_set_filter(v, AS::FILTER_LOWPASS, 2000.0f + 50.0f * i, 1.0f);
		if (effects == 2)
			server.voice_set_reverb(v, AS::REVERB_HALL, 0.3f);
		voices.push_back(v);
	}

	std::vector<int32_t> out((size_t)AUDIO_BENCH_BLOCK * 2);
	driver.process_into(out.data(), AUDIO_BENCH_BLOCK, false);
	if (effects == 0 && !audio_bench_balanced(out.data(), AUDIO_BENCH_BLOCK))
		state.SkipWithError("the mix is silent or unbalanced");

	for (auto _ : state) {
		driver.process_into(out.data(), AUDIO_BENCH_BLOCK, false);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * AUDIO_BENCH_BLOCK);

	for (RID v : voices)
		server.free(v);
	server.free(sample);
	server.finish();
}

void BM_OpenALSoftLoopback_64Sources(benchmark::State &state) {
	const int channels = (int)state.range(0);
	const int ratio = (int)state.range(1);

	LPALCLOOPBACKOPENDEVICESOFT open_loopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
	LPALCRENDERSAMPLESSOFT render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
	if (!open_loopback || !render) {
		state.SkipWithError("no ALC_SOFT_loopback");
		return;
	}
	ALCdevice *device = open_loopback(nullptr);
	if (!device) {
		state.SkipWithError("no loopback device");
		return;
	}
	const ALCint attrs[] = {
		ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
		ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
		ALC_FREQUENCY, AUDIO_BENCH_RATE,
		ALC_MONO_SOURCES, AUDIO_BENCH_VOICES,
		ALC_STEREO_SOURCES, AUDIO_BENCH_VOICES,
		0
	};
	ALCcontext *context = alcCreateContext(device, attrs);
	alcMakeContextCurrent(context);

	std::vector<int16_t> tone = audio_bench_tone(channels);
	ALuint buffer = 0;
	alGenBuffers(1, &buffer);
	alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, tone.data(), (ALsizei)(tone.size() * 2), AUDIO_BENCH_RATE);
	std::vector<ALuint> sources(AUDIO_BENCH_VOICES);
	alGenSources(AUDIO_BENCH_VOICES, sources.data());
	for (ALuint s : sources) {
		alSourcei(s, AL_BUFFER, (ALint)buffer);
		alSourcei(s, AL_LOOPING, AL_TRUE);
		alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
		alSource3f(s, AL_POSITION, 0, 0, 0);
		alSourcef(s, AL_GAIN, 1.0f / AUDIO_BENCH_VOICES);
		alSourcef(s, AL_PITCH, ratio / 100.0f);
		alSourcePlay(s);
	}

	std::vector<int16_t> out((size_t)AUDIO_BENCH_BLOCK * 2);
	render(device, out.data(), AUDIO_BENCH_BLOCK);
	if (alGetError() != AL_NO_ERROR || !audio_bench_balanced(out.data(), AUDIO_BENCH_BLOCK))
		state.SkipWithError("the reference mix is silent or unbalanced");

	for (auto _ : state) {
		render(device, out.data(), AUDIO_BENCH_BLOCK);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * AUDIO_BENCH_BLOCK);

	alDeleteSources(AUDIO_BENCH_VOICES, sources.data());
	alDeleteBuffers(1, &buffer);
	alcMakeContextCurrent(nullptr);
	alcDestroyContext(context);
	alcCloseDevice(device);
}

} // namespace

BENCHMARK(BM_AudioServerSW_64Voices)
    ->ArgsProduct({ { 1, 2 }, { 50, 100, 137 }, { 0 } })
    ->Args({ 1, 100, 1 })
    ->Args({ 1, 100, 2 })
    ->Args({ 2, 137, 2 })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenALSoftLoopback_64Sources)
    ->ArgsProduct({ { 1, 2 }, { 50, 100, 137 } })
    ->Unit(benchmark::kMicrosecond);
