// The tracker player's tick beside an outside reference player's frame
// (libxmp, benchmark only), on the same generated XM song at 4, 32 and 64
// channels. Ours: one ZPPlayer::process_tick on a mixer that only records
// (voices, envelopes, new-note actions; the audio server mixes elsewhere),
// with new-note actions switched on (fade) after loading. Reference: one
// xmp_play_frame at 44100 Hz, which also mixes the tick's 882 frames.
// Checked once: both players are at the same order and row after 200 ticks.
// Loading: the IT fixture (mostly compressed sample data, 60000 frames) by
// our loader and by the reference's, in file bytes per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xmp.h>

#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_xm.h"
#include "drivers/zumel/zp_player_data.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/drivers/zumel/zumel_test_support.h"

namespace {

struct OurSong {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	std::unique_ptr<ZPSong> song{ new ZPSong };
	RecordingMixer mixer;
	std::unique_ptr<ZPPlayer> player;

	explicit OurSong(int p_channels) {
		file.set_bytes(zumel_fixture::write_xm_load(p_channels));
		ZPLoader_XM loader(&file);
		if (loader.load_song("bench", song.get(), false) != ZPLoader::FILE_OK) {
			abort();
		}
		song->get_instrument(0)->set_NNA_type(ZPInstrument::NNA_NOTE_FADE);
		song->get_instrument(0)->set_volume_fadeout(8);
		player.reset(new ZPPlayer(&mixer, song.get()));
		player->play_start_song();
	}
};

xmp_context reference_song(int p_channels, std::vector<uint8_t> &r_bytes) {
	r_bytes = zumel_fixture::write_xm_load(p_channels);
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module_from_memory(ctx, r_bytes.data(), long(r_bytes.size())) != 0) {
		abort();
	}
	xmp_start_player(ctx, 44100, 0);
	return ctx;
}

void check_same_position(int p_channels) {
	OurSong ours(p_channels);
	std::vector<uint8_t> bytes;
	xmp_context ctx = reference_song(p_channels, bytes);
	xmp_frame_info fi;
	for (int i = 0; i < 200; i++) {
		ours.mixer.tick();
		xmp_play_frame(ctx);
	}
	xmp_get_frame_info(ctx, &fi);
	// Ours has moved its row counter past the row it read.
	const int our_row = (ours.player->get_current_row() + 63) % 64;
	if (fi.row != our_row || fi.pos != ours.player->get_row_start_order()) {
		fprintf(stderr, "bench_zp_player: positions differ (%d/%d, %d/%d)\n", fi.pos, ours.player->get_row_start_order(), fi.row, our_row);
		abort();
	}
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
}

void BM_ZPPlayer_Tick(benchmark::State &state) {
	const int channels = int(state.range(0));
	check_same_position(channels);
	OurSong ours(channels);
	for (auto _ : state) {
		ours.mixer.tick();
	}
	// Real-time factor: a tick lasts 20 ms at tempo 125.
	state.counters["realtime_x"] = benchmark::Counter(0.020 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZPPlayer_Tick)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_Libxmp_PlayFrame(benchmark::State &state) {
	std::vector<uint8_t> bytes;
	xmp_context ctx = reference_song(int(state.range(0)), bytes);
	for (auto _ : state) {
		xmp_play_frame(ctx);
	}
	state.counters["realtime_x"] = benchmark::Counter(0.020 * double(state.iterations()), benchmark::Counter::kIsRate);
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
}
BENCHMARK(BM_Libxmp_PlayFrame)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_ZPLoaderIT_Load(benchmark::State &state) {
	const std::vector<uint8_t> bytes = zumel_fixture::write_it(0x0215).bytes;
	MemorySampleManager samples;
	MemoryFileWrapper file;
	file.set_bytes(bytes);
	for (auto _ : state) {
		std::unique_ptr<ZPSong> song(new ZPSong);
		ZPLoader_IT loader(&file);
		if (loader.load_song("bench", song.get(), false) != ZPLoader::FILE_OK) {
			abort();
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ZPLoaderIT_Load)->Unit(benchmark::kMicrosecond);

void BM_Libxmp_LoadIT(benchmark::State &state) {
	const std::vector<uint8_t> bytes = zumel_fixture::write_it(0x0215).bytes;
	xmp_context ctx = xmp_create_context();
	for (auto _ : state) {
		if (xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())) != 0) {
			abort();
		}
		xmp_release_module(ctx);
	}
	xmp_free_context(ctx);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Libxmp_LoadIT)->Unit(benchmark::kMicrosecond);

} // namespace
