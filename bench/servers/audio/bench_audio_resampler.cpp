// The stream ring's linear rate converter (AudioRBResampler::mix) beside
// libsamplerate's SRC_LINEAR and libsoxr's quick cubic (SOXR_QQ), each
// producing 1024 stereo frames per call from a 16-bit source at 22050 ->
// 44100 Hz and 48000 -> 44100 Hz; and the 64-voice mix beside SDL_mixer on
// its dummy driver.
//
// The converters are checked once to give the same answer: the same tone at
// the same level (RMS within 2%); the ring's values are also checked against
// a double-precision linear interpolation at its own positions.
//
// SDL_mixer converts each chunk to the output format when it is loaded and
// mixes by volume alone (no rate change), so it stands beside the server's
// ratio-1 case. It mixes on its own audio thread at the device's pace; the
// figure is that thread's CPU time per 1024-frame callback, read on the
// thread itself after each mix (Mix_SetPostMix), one callback per
// iteration.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <samplerate.h>
#include <soxr.h>
#include <time.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "servers/audio/audio_rb_resampler.h"

namespace {

const int RESAMPLE_BENCH_BLOCK = 1024;
const int RESAMPLE_BENCH_OUT_RATE = 44100;

// A stereo tone of p_frames frames at p_rate Hz (441 Hz left, 882 Hz right).
std::vector<int16_t> resample_bench_tone(int p_rate, int p_frames) {
	std::vector<int16_t> s((size_t)p_frames * 2);
	for (int i = 0; i < p_frames; i++) {
		s[(size_t)i * 2] = (int16_t)(12000.0 * std::sin(i * 2.0 * M_PI * 441.0 / p_rate));
		s[(size_t)i * 2 + 1] = (int16_t)(9000.0 * std::sin(i * 2.0 * M_PI * 882.0 / p_rate));
	}
	return s;
}

double resample_bench_rms(const int16_t *p_values, size_t p_count) {
	double sum = 0;
	for (size_t i = 0; i < p_count; i++)
		sum += (double)p_values[i] * p_values[i];
	return std::sqrt(sum / (double)p_count);
}

// Feeds the ring from a looping tone so that it never runs dry.
struct RingFeed {
	AudioRBResampler rb;
	std::vector<int16_t> tone;
	size_t at = 0;

	bool setup(int p_src_rate) {
		tone = resample_bench_tone(p_src_rate, p_src_rate);
		return rb.setup(2, p_src_rate, RESAMPLE_BENCH_OUT_RATE, 200) == OK;
	}
	void fill() {
		int todo = rb.get_writable_frames();
		int16_t *w = rb.get_write_buffer();
		const size_t frames = tone.size() / 2;
		for (int i = 0; i < todo; i++) {
			w[i * 2] = tone[at * 2];
			w[i * 2 + 1] = tone[at * 2 + 1];
			at = (at + 1) % frames;
		}
		rb.write((uint32_t)todo);
	}
	// One block as 16-bit values.
	bool mix(std::vector<int32_t> &r_out, std::vector<int16_t> *r_16) {
		fill();
		if (!rb.mix(r_out.data(), RESAMPLE_BENCH_BLOCK))
			return false;
		if (r_16) {
			r_16->resize(r_out.size());
			for (size_t i = 0; i < r_out.size(); i++)
				(*r_16)[i] = (int16_t)(r_out[i] >> 16);
		}
		return true;
	}
};

// Source frames a block of output needs at p_src_rate, plus margin.
int resample_bench_input_frames(int p_src_rate) {
	return (int)((int64_t)RESAMPLE_BENCH_BLOCK * p_src_rate / RESAMPLE_BENCH_OUT_RATE) + 4;
}

void BM_AudioRBResampler_Mix(benchmark::State &state) {
	const int src_rate = (int)state.range(0);
	RingFeed feed;
	if (!feed.setup(src_rate)) {
		state.SkipWithError("set-up failed");
		return;
	}
	std::vector<int32_t> out((size_t)RESAMPLE_BENCH_BLOCK * 2);
	std::vector<int16_t> ours;
	feed.mix(out, nullptr);
	feed.mix(out, &ours);

	// The same answer as a linear converter, checked once: the second block
	// is the tone interpolated in double precision at the ring's positions
	// (it steps once before its first frame, so block 2 starts at output
	// frame 1025), within two steps; and at the tone's level, as the
	// references are.
	const double step = (double)(((int64_t)src_rate * 8192) / RESAMPLE_BENCH_OUT_RATE) / 8192.0;
	const std::vector<int16_t> &tone = feed.tone;
	int worst = 0;
	for (int i = 0; i < RESAMPLE_BENCH_BLOCK; i++) {
		double p = (RESAMPLE_BENCH_BLOCK + 1 + i) * step;
		size_t k = (size_t)p;
		double f = p - (double)k;
		for (int c = 0; c < 2; c++) {
			double want = tone[k * 2 + c] + (tone[(k + 1) * 2 + c] - tone[k * 2 + c]) * f;
			worst = std::max(worst, (int)std::fabs(want - ours[(size_t)i * 2 + c]));
		}
	}
	if (worst > 2 || std::fabs(resample_bench_rms(ours.data(), ours.size()) / resample_bench_rms(tone.data(), tone.size()) - 1) > 0.02)
		state.SkipWithError("the ring's output is not the linear interpolation of its input");

	for (auto _ : state) {
		feed.fill();
		feed.rb.mix(out.data(), RESAMPLE_BENCH_BLOCK);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * RESAMPLE_BENCH_BLOCK);
}

void BM_LibSamplerate_Linear(benchmark::State &state) {
	const int src_rate = (int)state.range(0);
	std::vector<int16_t> tone = resample_bench_tone(src_rate, src_rate);
	std::vector<float> in_f(tone.size());
	src_short_to_float_array(tone.data(), in_f.data(), (int)tone.size());
	int error = 0;
	SRC_STATE *src = src_new(SRC_LINEAR, 2, &error);
	if (!src) {
		state.SkipWithError("src_new failed");
		return;
	}
	const int need = resample_bench_input_frames(src_rate);
	std::vector<float> out_f((size_t)RESAMPLE_BENCH_BLOCK * 2);
	std::vector<int16_t> out_16(out_f.size());
	size_t at = 0;
	auto block = [&]() {
		// The input is handed over as the 16-bit tone converted to floats,
		// the output converted back: the work a 16-bit stream would do.
		long produced = 0;
		while (produced < RESAMPLE_BENCH_BLOCK) {
			if (at + (size_t)need > tone.size() / 2)
				at = 0;
			SRC_DATA d = {};
			d.data_in = in_f.data() + at * 2;
			d.input_frames = need;
			d.data_out = out_f.data() + produced * 2;
			d.output_frames = RESAMPLE_BENCH_BLOCK - produced;
			d.src_ratio = (double)RESAMPLE_BENCH_OUT_RATE / src_rate;
			src_process(src, &d);
			at += (size_t)d.input_frames_used;
			produced += d.output_frames_gen;
		}
		src_float_to_short_array(out_f.data(), out_16.data(), (int)out_f.size());
	};
	block();
	if (std::fabs(resample_bench_rms(out_16.data(), out_16.size()) / resample_bench_rms(tone.data(), tone.size()) - 1) > 0.02)
		state.SkipWithError("libsamplerate's level is off");
	for (auto _ : state) {
		block();
		benchmark::DoNotOptimize(out_16.data());
	}
	state.SetItemsProcessed(state.iterations() * RESAMPLE_BENCH_BLOCK);
	src_delete(src);
}

void BM_Soxr_QQ(benchmark::State &state) {
	const int src_rate = (int)state.range(0);
	std::vector<int16_t> tone = resample_bench_tone(src_rate, src_rate);
	soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
	soxr_quality_spec_t q = soxr_quality_spec(SOXR_QQ, 0);
	soxr_error_t error = nullptr;
	soxr_t soxr = soxr_create(src_rate, RESAMPLE_BENCH_OUT_RATE, 2, &error, &io, &q, nullptr);
	if (!soxr || error) {
		state.SkipWithError("soxr_create failed");
		return;
	}
	const int need = resample_bench_input_frames(src_rate);
	std::vector<int16_t> out((size_t)RESAMPLE_BENCH_BLOCK * 2);
	size_t at = 0;
	auto block = [&]() {
		size_t produced = 0;
		while (produced < (size_t)RESAMPLE_BENCH_BLOCK) {
			if (at + (size_t)need > tone.size() / 2)
				at = 0;
			size_t used = 0, done = 0;
			soxr_process(soxr, tone.data() + at * 2, (size_t)need, &used, out.data() + produced * 2, RESAMPLE_BENCH_BLOCK - produced, &done);
			at += used;
			produced += done;
		}
	};
	// Past the filter's start-up before checking the level.
	for (int i = 0; i < 4; i++)
		block();
	if (std::fabs(resample_bench_rms(out.data(), out.size()) / resample_bench_rms(tone.data(), tone.size()) - 1) > 0.02)
		state.SkipWithError("soxr's level is off");
	for (auto _ : state) {
		block();
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * RESAMPLE_BENCH_BLOCK);
	soxr_delete(soxr);
}

// SDL_mixer's audio thread reports the CPU time of each callback here.
struct SdlMixProbe {
	std::mutex mutex;
	std::condition_variable cond;
	uint64_t callbacks = 0;
	double last_cpu = -1; // thread CPU seconds at the previous callback's end
	double spent = 0;     // the latest callback's CPU seconds
	bool balanced = false;

	static double thread_cpu() {
		timespec ts;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return ts.tv_sec + ts.tv_nsec * 1e-9;
	}

	static void post_mix(void *p_self, Uint8 *p_stream, int p_len) {
		SdlMixProbe *self = (SdlMixProbe *)p_self;
		double now = thread_cpu();
		const int16_t *s = (const int16_t *)p_stream;
		double l = 0, r = 0;
		for (int i = 0; i + 1 < p_len / 2; i += 2) {
			l += (double)s[i] * s[i];
			r += (double)s[i + 1] * s[i + 1];
		}
		std::lock_guard<std::mutex> guard(self->mutex);
		if (self->last_cpu >= 0)
			self->spent = now - self->last_cpu;
		self->last_cpu = now;
		self->balanced = l > 0 && std::fabs(l - r) <= 0.01 * (l + r);
		self->callbacks++;
		self->cond.notify_all();
	}

	// Waits for the next callback; its CPU seconds.
	double next() {
		std::unique_lock<std::mutex> lock(mutex);
		uint64_t seen = callbacks;
		cond.wait(lock, [&]() { return callbacks > seen; });
		return spent;
	}
};

void BM_SDLMixer_64Channels(benchmark::State &state) {
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	if (SDL_Init(SDL_INIT_AUDIO) != 0) {
		state.SkipWithError("SDL_Init failed");
		return;
	}
	if (Mix_OpenAudio(RESAMPLE_BENCH_OUT_RATE, AUDIO_S16SYS, 2, RESAMPLE_BENCH_BLOCK) != 0) {
		state.SkipWithError("Mix_OpenAudio failed");
		SDL_Quit();
		return;
	}
	Mix_AllocateChannels(64);
	// The same one-second 441 Hz tone as the server's benchmark, already in
	// the output format (stereo), as SDL_mixer keeps every chunk.
	std::vector<int16_t> tone((size_t)RESAMPLE_BENCH_OUT_RATE * 2);
	for (int i = 0; i < RESAMPLE_BENCH_OUT_RATE; i++) {
		int16_t v = (int16_t)(8000.0 * std::sin(i * 2.0 * M_PI * 441.0 / RESAMPLE_BENCH_OUT_RATE));
		tone[(size_t)i * 2] = v;
		tone[(size_t)i * 2 + 1] = v;
	}
	Mix_Chunk *chunk = Mix_QuickLoad_RAW((Uint8 *)tone.data(), (Uint32)(tone.size() * 2));
	SdlMixProbe probe;
	Mix_SetPostMix(&SdlMixProbe::post_mix, &probe);
	for (int c = 0; c < 64; c++) {
		Mix_Volume(c, MIX_MAX_VOLUME / 64 + 1);
		Mix_PlayChannel(c, chunk, -1);
	}
	probe.next();
	{
		std::lock_guard<std::mutex> guard(probe.mutex);
		if (!probe.balanced)
			state.SkipWithError("the reference mix is silent or unbalanced");
	}
	for (auto _ : state)
		state.SetIterationTime(probe.next());
	state.SetItemsProcessed(state.iterations() * RESAMPLE_BENCH_BLOCK);
	Mix_HaltChannel(-1);
	Mix_SetPostMix(nullptr, nullptr);
	Mix_FreeChunk(chunk);
	Mix_CloseAudio();
	SDL_Quit();
}

} // namespace

BENCHMARK(BM_AudioRBResampler_Mix)->Arg(22050)->Arg(48000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibSamplerate_Linear)->Arg(22050)->Arg(48000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Soxr_QQ)->Arg(22050)->Arg(48000)->Unit(benchmark::kMicrosecond);
// Paced by the dummy device (23 ms a callback): a fixed number of callbacks.
BENCHMARK(BM_SDLMixer_64Channels)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
