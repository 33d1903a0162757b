// The tracker player's tick beside an outside reference player's frame
// (libxmp, benchmark only), on the same generated XM song at 4, 32 and 64
// channels. Ours: one ZPPlayer::process_tick on a mixer that only records
// (voices, envelopes, new-note actions; the audio server mixes elsewhere),
// with new-note actions switched on (fade) after loading. Reference: one
// xmp_play_frame at 44100 Hz, which also mixes the tick's 882 frames.
// Checked once: both players are at the same order and row after 200 ticks.
// A second reference, libopenmpt (benchmark only): 882 frames per iteration
// (one tick at tempo 125) from openmpt_module_read_interleaved_stereo with
// linear interpolation, checked the same way. Ours through the whole engine
// path: the module's event stream playing on the real audio server, one
// 882-frame block per iteration (the player's _update and the mixing of
// every voice), which is what the references' figures include; here
// without the new-note actions, as the references play the XM.
// Beside the generated song, the three XM modules of a game's data package
// through the same engine path and through libxmp's xmp_play_buffer, 882
// frames per iteration on both.
// Loading: the IT fixture (mostly compressed sample data, 60000 frames) by
// our loader and by the reference's, in file bytes per second.
// Short notes: an XM of 4, 32 or 64 channels at two ticks a row, a new note
// on every channel every row on a short sample that does not loop, with a
// different effect in turn (cuts, delays, retriggers, offsets, slides,
// vibrato, tremolo, arpeggio, panning) and volume-column commands; through
// the engine path and libxmp's xmp_play_buffer as the game modules are,
// checked once to be at the same position as libxmp after 200 ticks.

#include <benchmark/benchmark.h>

#include <libopenmpt/libopenmpt.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <xmp.h>

#include "drivers/zumel/event_stream_zumel.h"
#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_xm.h"
#include "drivers/zumel/zp_player_data.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/drivers/zumel/zumel_test_support.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/object_test_support.h"

namespace {

struct OurSong {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	std::unique_ptr<ZPSong> song{ new ZPSong };
	RecordingMixer mixer;
	std::unique_ptr<ZPPlayer> player;

	// The generated song with new-note actions (fade) switched on.
	explicit OurSong(int p_channels)
	    : OurSong(zumel_fixture::write_xm_load(p_channels), true) {}
	OurSong(const std::vector<uint8_t> &p_bytes, bool p_fade) {
		file.set_bytes(p_bytes);
		ZPLoader_XM loader(&file);
		if (loader.load_song("bench", song.get(), false) != ZPLoader::FILE_OK) {
			abort();
		}
		if (p_fade) {
			song->get_instrument(0)->set_NNA_type(ZPInstrument::NNA_NOTE_FADE);
			song->get_instrument(0)->set_volume_fadeout(8);
		}
		player.reset(new ZPPlayer(&mixer, song.get()));
		player->play_start_song();
	}
};

xmp_context reference_song(const std::vector<uint8_t> &p_bytes) {
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module_from_memory(ctx, p_bytes.data(), long(p_bytes.size())) != 0) {
		abort();
	}
	xmp_start_player(ctx, 44100, 0);
	return ctx;
}

xmp_context reference_song(int p_channels, std::vector<uint8_t> &r_bytes) {
	r_bytes = zumel_fixture::write_xm_load(p_channels);
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module_from_memory(ctx, r_bytes.data(), long(r_bytes.size())) != 0) {
		abort();
	}
	xmp_start_player(ctx, 44100, 0);
	return ctx;
}

// Whether ours and libxmp's context are at the same order and row after
// 200 ticks of one song; ends the context. The positions go to stderr when
// they differ.
bool positions_agree(OurSong &ours, xmp_context ctx) {
	xmp_frame_info fi;
	for (int i = 0; i < 200; i++) {
		ours.mixer.tick();
		xmp_play_frame(ctx);
	}
	xmp_get_frame_info(ctx, &fi);
	// Ours has moved its row counter past the row it read.
	const int our_row = (ours.player->get_current_row() + 63) % 64;
	const bool same = fi.row == our_row && fi.pos == ours.player->get_row_start_order();
	if (!same) {
		fprintf(stderr, "bench_zp_player: positions differ (%d/%d, %d/%d)\n", fi.pos, ours.player->get_row_start_order(), fi.row, our_row);
	}
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
	return same;
}

// Whether ours and libxmp are at the same order and row after 200 ticks
// of p_bytes, a song of 64-row patterns (ours with new-note actions, where
// p_fade asks for them).
bool same_position(const std::vector<uint8_t> &p_bytes, bool p_fade) {
	OurSong ours(p_bytes, p_fade);
	return positions_agree(ours, reference_song(p_bytes));
}

void check_same_position(int p_channels) {
	OurSong ours(p_channels);
	std::vector<uint8_t> bytes;
	if (!positions_agree(ours, reference_song(p_channels, bytes))) {
		abort();
	}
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

openmpt_module *openmpt_song(int p_channels, std::vector<uint8_t> &r_bytes) {
	r_bytes = zumel_fixture::write_xm_load(p_channels);
	openmpt_module *mod = openmpt_module_create_from_memory2(r_bytes.data(), r_bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	if (!mod) {
		abort();
	}
	openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
	return mod;
}

void BM_Libopenmpt_ReadTick(benchmark::State &state) {
	const int channels = int(state.range(0));
	std::vector<uint8_t> bytes;
	openmpt_module *mod = openmpt_song(channels, bytes);
	std::vector<int16_t> out(882 * 2);
	{
		// The same position as ours after 200 ticks (ours has moved its row
		// counter past the row it read).
		OurSong ours(channels);
		for (int i = 0; i < 200; i++) {
			ours.mixer.tick();
			openmpt_module_read_interleaved_stereo(mod, 44100, 882, out.data());
		}
		const int our_row = (ours.player->get_current_row() + 63) % 64;
		if (openmpt_module_get_current_row(mod) != our_row || openmpt_module_get_current_order(mod) != ours.player->get_row_start_order()) {
			state.SkipWithError("libopenmpt is at another position");
		}
	}
	for (auto _ : state) {
		if (openmpt_module_read_interleaved_stereo(mod, 44100, 882, out.data()) != 882) {
			openmpt_module_set_position_order_row(mod, 0, 0);
		}
	}
	state.counters["realtime_x"] = benchmark::Counter(0.020 * double(state.iterations()), benchmark::Counter::kIsRate);
	openmpt_module_destroy(mod);
}
BENCHMARK(BM_Libopenmpt_ReadTick)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// Plays the module p_bytes (an XM, or a MOD with p_mod) on the real audio
// server, one 882-frame block per iteration.
void play_on_server(benchmark::State &state, const std::vector<uint8_t> &p_bytes, bool p_mod = false) {
	object_test_setup();
	CaptureAudioDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW store;
	AudioServerSW server(&store);
	server.set_mixer_params(AudioMixerSW::INTERPOLATION_LINEAR, false);
	server.init();
	{
		ZPSampleManagerImpl samples;
		// The resource loads from a file.
		char path[] = "/tmp/orvane_zumel_bench_XXXXXX";
		const int fd = mkstemp(path);
		if (fd < 0) {
			state.SkipWithError("no temporary file");
			server.finish();
			return;
		}
		close(fd);
		const std::string file = std::string(path) + (p_mod ? ".mod" : ".xm");
		rename(path, file.c_str());
		{
			std::ofstream out(file, std::ios::binary);
			out.write((const char *)p_bytes.data(), (std::streamsize)p_bytes.size());
		}
		ResourceFormatLoaderZumel loader;
		Error err;
		String spath;
		spath.parse_utf8(file.c_str());
		Ref<EventStreamZumel> module = loader.load(spath, "", &err);
		unlink(file.c_str());
		if (module.is_null()) {
			state.SkipWithError("the module did not load");
			server.finish();
			return;
		}
		// As loaded: the references play the XM without new-note actions.
		Ref<EventStreamPlayback> playback = module->instance_playback();
		playback->set_loop(true);
		server.lock();
		playback->play();
		server.unlock();
		std::vector<int32_t> out(882 * 2);
		driver.process_into(out.data(), 882, false);
		int64_t energy = 0;
		for (int i = 0; i < 20; i++) {
			driver.process_into(out.data(), 882, false);
			for (int32_t v : out) {
				energy += std::abs(v >> 16);
			}
		}
		if (energy == 0) {
			state.SkipWithError("the module is silent");
		}
		for (auto _ : state) {
			driver.process_into(out.data(), 882, false);
			benchmark::DoNotOptimize(out.data());
		}
		state.counters["realtime_x"] = benchmark::Counter(0.020 * double(state.iterations()), benchmark::Counter::kIsRate);
		server.lock();
		playback->stop();
		server.unlock();
	}
	server.finish();
}
void BM_EventStreamZumel_ServerTick(benchmark::State &state) {
	play_on_server(state, zumel_fixture::write_xm_load(int(state.range(0))));
}
BENCHMARK(BM_EventStreamZumel_ServerTick)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The three XM modules of a game's data package (powermanga-data, test
// and benchmark only), each played from its start, looping: ours through
// the engine path above, libxmp's xmp_play_buffer with linear
// interpolation, 882 frames of 44100 Hz stereo per iteration on both, each
// checked once to make sound. Skipped where the package is not installed.
const char *const GAME_MODULES[] = {
	"/usr/share/games/powermanga/sounds/music_menu.zik",
	"/usr/share/games/powermanga/sounds/music_game.zik",
	"/usr/share/games/powermanga/sounds/music_congratulations.zik",
};

std::vector<uint8_t> game_module(int p_index) {
	std::ifstream in(GAME_MODULES[p_index], std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_EventStreamZumel_GameModule(benchmark::State &state) {
	const std::vector<uint8_t> bytes = game_module(int(state.range(0)));
	if (bytes.empty()) {
		state.SkipWithError("powermanga-data is not installed");
		return;
	}
	play_on_server(state, bytes);
}
BENCHMARK(BM_EventStreamZumel_GameModule)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// libxmp playing p_bytes from its start, looping, 882 frames of 44100 Hz
// stereo with linear interpolation per iteration.
void play_on_libxmp(benchmark::State &state, std::vector<uint8_t> &p_bytes) {
	xmp_context ctx = xmp_create_context();
	if (xmp_load_module_from_memory(ctx, p_bytes.data(), long(p_bytes.size())) != 0) {
		abort();
	}
	xmp_start_player(ctx, 44100, 0);
	xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
	std::vector<int16_t> out(882 * 2);
	int64_t energy = 0;
	for (int i = 0; i < 20; i++) {
		xmp_play_buffer(ctx, out.data(), int(out.size() * sizeof(int16_t)), 0);
		for (int16_t v : out) {
			energy += std::abs(int(v));
		}
	}
	if (energy == 0) {
		state.SkipWithError("the module is silent");
	}
	for (auto _ : state) {
		xmp_play_buffer(ctx, out.data(), int(out.size() * sizeof(int16_t)), 0);
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["realtime_x"] = benchmark::Counter(0.020 * double(state.iterations()), benchmark::Counter::kIsRate);
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
}

void BM_Libxmp_GameModule(benchmark::State &state) {
	std::vector<uint8_t> bytes = game_module(int(state.range(0)));
	if (bytes.empty()) {
		state.SkipWithError("powermanga-data is not installed");
		return;
	}
	play_on_libxmp(state, bytes);
}
BENCHMARK(BM_Libxmp_GameModule)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A MOD of 4 ("M.K.") or 32 ("32CH") channels in the manner of chip music:
// one sample, a square wave of 32 frames looped whole, a note on every
// channel every other row at pitches over three octaves, with volume
// commands; so every voice crosses its loop end every 20 to 60 output
// frames. Ours through the engine path, libxmp as above.
std::vector<uint8_t> chip_mod(int p_channels) {
	zumel_fixture::Bytes w;
	w.big_endian = true;
	w.text("Chip", 20);
	for (int j = 0; j < 31; j++) {
		w.text(j == 0 ? "Square" : "", 22);
		w.u16(j == 0 ? 16 : 0); // words
		w.u8(0);
		w.u8(j == 0 ? 48 : 0);
		w.u16(0);
		w.u16(j == 0 ? 16 : 1); // the whole sample loops
	}
	w.u8(1);
	w.u8(127);
	w.zeros(128);
	w.text(p_channels == 4 ? "M.K." : "32CH", 4);
	const int periods[] = { 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 340, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113 };
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < p_channels; c++) {
			const bool note = (row + c) % 2 == 0;
			w.u32(note ? zumel_fixture::mod_cell(1, periods[(row * 7 + c * 5) % 36], 0xC, 24 + c % 32) : 0);
		}
	}
	for (int i = 0; i < 32; i++) {
		w.u8(i < 16 ? 0x50 : 0xB0);
	}
	return w.b;
}

void BM_EventStreamZumel_ChipMod(benchmark::State &state) {
	play_on_server(state, chip_mod(int(state.range(0))), true);
}
BENCHMARK(BM_EventStreamZumel_ChipMod)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_Libxmp_ChipMod(benchmark::State &state) {
	std::vector<uint8_t> bytes = chip_mod(int(state.range(0)));
	play_on_libxmp(state, bytes);
}
BENCHMARK(BM_Libxmp_ChipMod)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

// The short-notes song described at the top: two orders of one 64-row
// pattern, speed 2, tempo 125.
std::vector<uint8_t> short_notes_xm(int p_channels) {
	zumel_fixture::Bytes w;
	w.text("Extended Module: ", 17);
	w.text("Short notes", 20);
	w.u8(0x1A);
	w.text("writer", 20);
	w.u16(0x0104);
	w.u32(276);
	w.u16(2); // orders
	w.u16(0);
	w.u16(p_channels);
	w.u16(1); // patterns
	w.u16(1); // instruments
	w.u16(1); // linear
	w.u16(2); // speed
	w.u16(125);
	w.zeros(256); // both orders play pattern 0
	// Effect and parameter, in turn along rows and channels: note cut at
	// tick 1, note delay 1, retrigger every tick, sample offset 1024, slide
	// up, volume slide down, vibrato, arpeggio, set panning, panning slide,
	// tremolo, multi retrigger.
	const uint8_t effects[][2] = { { 0xE, 0xC1 }, { 0xE, 0xD1 }, { 0xE, 0x91 }, { 0x9, 0x04 }, { 0x1, 0x08 }, { 0xA, 0x0F }, { 0x4, 0x8F }, { 0x0, 0x47 }, { 0x8, 0x40 }, { 0x19, 0x0F }, { 0x7, 0x48 }, { 0x1B, 0x31 } };
	std::vector<uint8_t> data;
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < p_channels; c++) {
			const uint8_t *e = effects[(row + c) % 12];
			// Volume column: set volume, set panning or slide down in turn.
			const int column = (row + c) % 3;
			const int volume = column == 0 ? 0x10 + 32 + (c % 32) : (column == 1 ? 0xC0 + (row % 16) : 0x62);
			data.push_back(uint8_t(25 + (row * 7 + c * 5) % 48));
			data.push_back(1);
			data.push_back(uint8_t(volume));
			data.push_back(e[0]);
			data.push_back(e[1]);
		}
	}
	w.u32(9);
	w.u8(0);
	w.u16(64);
	w.u16(int(data.size()));
	w.append(data);
	// One instrument without envelopes: one sample of 2048 frames, no loop.
	const size_t at = w.size();
	w.u32(263);
	w.text("Pluck", 22);
	w.u8(0);
	w.u16(1);
	w.u32(40);
	w.zeros(96);
	w.zeros(96); // no envelope points
	w.zeros(10); // counts, sustain and loop points, types
	w.zeros(4);  // no automatic vibrato
	w.u16(0);    // no fadeout
	w.u16(0);
	w.pad_to(at + 263);
	const int frames = 2048;
	w.u32(frames);
	w.u32(0);
	w.u32(0);
	w.u8(64);
	w.u8(0);
	w.u8(0); // no loop
	w.u8(128);
	w.u8(0);
	w.u8(0);
	w.text("Pluck", 22);
	int prev = 0;
	for (int i = 0; i < frames; i++) {
		const int v = int(100 * std::sin(i * 0.3) * (1.0 - double(i) / frames));
		w.u8(uint8_t(v - prev));
		prev = v;
	}
	return w.b;
}

void BM_EventStreamZumel_ShortNotes(benchmark::State &state) {
	const std::vector<uint8_t> bytes = short_notes_xm(int(state.range(0)));
	if (!same_position(bytes, false)) {
		state.SkipWithError("libxmp is at another position");
		return;
	}
	play_on_server(state, bytes);
}
BENCHMARK(BM_EventStreamZumel_ShortNotes)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_Libxmp_ShortNotes(benchmark::State &state) {
	std::vector<uint8_t> bytes = short_notes_xm(int(state.range(0)));
	play_on_libxmp(state, bytes);
}
BENCHMARK(BM_Libxmp_ShortNotes)->Arg(4)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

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
