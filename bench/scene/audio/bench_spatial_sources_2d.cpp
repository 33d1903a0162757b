// Microseconds per update of the 2D positional sound server with 64 sources,
// each playing a looping sample and moving every frame, heard by 1 to 4
// listeners in the same space: what SamplePlayer2D nodes cost the game each
// frame (levels, pan and filter for every voice, and the commands they send
// to the audio server). No outside library does this; the figure stands on
// its own, per source.
//
// The audio server runs on a test driver; between updates (outside the
// timing) a short block is mixed so that the server's command ring drains,
// as the sound thread does in the engine. Checked once: every source's
// voice plays and the mix is not silent.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "servers/audio/audio_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"

namespace {

const int SPATIAL_BENCH_SOURCES = 64;

Vector2 spatial_bench_position(int p_source, int p_frame) {
	const float a = p_source * 0.7f + p_frame * 0.01f;
	// Within the default largest distance (100) of the first listener.
	const float r = 20.0f + 5.0f * (p_source % 16);
	return Vector2(std::cos(a) * r, std::sin(a) * r);
}

void BM_SpatialSound2D_64Sources(benchmark::State &state) {
	const int listener_count = (int)state.range(0);
	CaptureAudioDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW store;
	AudioServerSW server(&store);
	server.init();
	SpatialSound2DServerSW ss;
	ss.init();

	std::vector<int16_t> tone(4410);
	for (size_t i = 0; i < tone.size(); i++)
		tone[i] = (int16_t)(6000.0 * std::sin(i * 2.0 * M_PI / 44.1));
	RID sample = make_pcm16_sample(&server, tone, 44100, false, true);

	RID space = ss.space_create();
	std::vector<RID> listeners, sources;
	for (int i = 0; i < listener_count; i++) {
		RID l = ss.listener_create();
		ss.listener_set_space(l, space);
		ss.listener_set_transform(l, Matrix32(0, Vector2(60.0f * i, 20.0f * i)));
		listeners.push_back(l);
	}
	for (int i = 0; i < SPATIAL_BENCH_SOURCES; i++) {
		RID s = ss.source_create(space);
		ss.source_set_transform(s, Matrix32(0, spatial_bench_position(i, 0)));
		ss.source_play_sample(s, sample, 44100);
		sources.push_back(s);
	}
	std::vector<int32_t> out(128 * 2);
	ss.update(1.0f / 60);
	driver.process_into(out.data(), 128, false);

	// Checked once: every source's voice plays and the mix is not silent.
	driver.process_into(out.data(), 128, false);
	double energy = 0;
	for (int32_t v : out)
		energy += std::fabs((double)v);
	for (RID s : sources) {
		if (!ss.source_is_voice_active(s, 0))
			energy = 0;
	}
	if (!(energy > 0))
		state.SkipWithError("the sources are silent");

	int frame = 1;
	for (auto _ : state) {
		for (int i = 0; i < SPATIAL_BENCH_SOURCES; i++)
			ss.source_set_transform(sources[i], Matrix32(0, spatial_bench_position(i, frame)));
		ss.update(1.0f / 60);
		state.PauseTiming();
		driver.process_into(out.data(), 64, false);
		state.ResumeTiming();
		frame++;
	}
	state.SetItemsProcessed(state.iterations() * SPATIAL_BENCH_SOURCES);

	ss.finish();
	server.free(sample);
	server.finish();
}

} // namespace

BENCHMARK(BM_SpatialSound2D_64Sources)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
