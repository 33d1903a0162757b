// The player against an outside reference player (libxmp, test only) on the
// fixture modules, tick by tick: order, row, speed and tempo exactly, and
// each channel's pitch, measured from the channel's first sounding tick
// (periods on the reference side, frequencies on ours).
//
// Pitch tolerances and exclusions, each a deliberate difference:
// - songs without linear slides take note periods from the 12-entry period
//   table, whose steps are up to 4 cents away from equal temperament, where
//   the reference computes exact semitones: 4 cents there, 1 cent with
//   linear slides;
// - vibrato follows the player's own rules: it moves the pitch on the first
//   tick of its row too (the reference leaves that tick at the note), and
//   without old effects its depth is half the reference's XM depth, with
//   the waveform read from position 0 of each new note: vibrato ticks are
//   not compared;
// - the reference keeps MOD periods within the Amiga range (113..856); the
//   fixtures slide inside it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <xmp.h>

#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_mod.h"
#include "drivers/zumel/zp_loader_s3m.h"
#include "drivers/zumel/zp_loader_xm.h"
#include "drivers/zumel/zp_player_data.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/drivers/zumel/zumel_test_support.h"
#include "tests/support/core_test_support.h"

namespace {

struct Tick {
	int order, row, speed, tempo;
};

struct Run {
	std::vector<Tick> ticks;
	// Per channel, cents from the channel's first sounding tick; NAN when
	// silent.
	std::vector<std::vector<double>> cents;
};

Run run_reference(const std::vector<uint8_t> &p_bytes, int p_ticks, int p_channels) {
	Run run;
	xmp_context ctx = xmp_create_context();
	EXPECT_EQ(xmp_load_module_from_memory(ctx, p_bytes.data(), long(p_bytes.size())), 0);
	xmp_start_player(ctx, 44100, 0);
	std::vector<double> first(p_channels, 0);
	run.cents.assign(p_channels, {});
	for (int t = 0; t < p_ticks; t++) {
		xmp_play_frame(ctx);
		xmp_frame_info fi;
		xmp_get_frame_info(ctx, &fi);
		run.ticks.push_back({ fi.pos, fi.row, fi.speed, fi.bpm });
		for (int c = 0; c < p_channels; c++) {
			const double period = fi.channel_info[c].period;
			if (period <= 0) {
				run.cents[c].push_back(NAN);
				continue;
			}
			if (first[c] == 0) {
				first[c] = period;
			}
			run.cents[c].push_back(1200.0 * std::log2(first[c] / period));
		}
	}
	xmp_end_player(ctx);
	xmp_release_module(ctx);
	xmp_free_context(ctx);
	return run;
}

Run run_ours(ZPLoader &p_loader, MemoryFileWrapper &p_file, const std::vector<uint8_t> &p_bytes, int p_ticks, int p_channels) {
	Run run;
	std::unique_ptr<ZPSong> song(new ZPSong);
	p_file.set_bytes(p_bytes);
	EXPECT_EQ(p_loader.load_song("memory", song.get(), false), ZPLoader::FILE_OK);
	RecordingMixer mixer;
	ZPPlayer player(&mixer, song.get());
	player.set_force_no_nna(true);
	player.play_start_song();
	std::vector<double> first(p_channels, 0);
	run.cents.assign(p_channels, {});
	int row = 0;
	for (int t = 0; t < p_ticks; t++) {
		const bool reads = player.get_tick_counter() >= player.get_speed();
		const int next_row = player.get_current_row();
		mixer.tick();
		if (reads) {
			row = next_row;
		}
		run.ticks.push_back({ player.get_row_start_order(), row, player.get_speed(), player.get_tempo() });
		for (int c = 0; c < p_channels; c++) {
			const RecordingMixer::Voice &v = mixer.voices[c];
			const uint8_t command = player.get_channel(c).command;
			const bool vibrato = command == 'H' - 'A' || command == 'K' - 'A' || command == 'U' - 'A';
			if (vibrato) {
				run.cents[c].push_back(NAN);
				continue;
			}
			if (!v.active || v.frequency <= 0) {
				run.cents[c].push_back(NAN);
				continue;
			}
			if (first[c] == 0) {
				first[c] = v.frequency;
			}
			run.cents[c].push_back(1200.0 * std::log2(v.frequency / first[c]));
		}
	}
	return run;
}

// A negative p_cents compares the sequence only.
void compare(const Run &p_ours, const Run &p_reference, int p_channels, double p_cents) {
	ASSERT_EQ(p_ours.ticks.size(), p_reference.ticks.size());
	for (size_t t = 0; t < p_ours.ticks.size(); t++) {
		const Tick &a = p_ours.ticks[t];
		const Tick &b = p_reference.ticks[t];
		ASSERT_EQ(a.order, b.order) << "tick " << t;
		ASSERT_EQ(a.row, b.row) << "tick " << t;
		ASSERT_EQ(a.speed, b.speed) << "tick " << t;
		ASSERT_EQ(a.tempo, b.tempo) << "tick " << t;
		for (int c = 0; c < p_channels; c++) {
			const double x = p_ours.cents[c][t], y = p_reference.cents[c][t];
			if (p_cents < 0 || std::isnan(x) || std::isnan(y)) {
				continue;
			}
			EXPECT_NEAR(x, y, p_cents) << "tick " << t << " channel " << c;
		}
	}
}

} // namespace

TEST(ZPReferenceTest, MODSequenceAndPitch) {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	ZPLoader_MOD loader(&file);
	zumel_fixture::MODFixture f = zumel_fixture::write_mod("M.K.", 4, false);
	const int ticks = 6 * 64 * 2;
	compare(run_ours(loader, file, f.bytes, ticks, 4), run_reference(f.bytes, ticks, 4), 4, 4.0);
}

TEST(ZPReferenceTest, MODSongWithEffects) {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	ZPLoader_MOD loader(&file);
	const std::vector<uint8_t> bytes = zumel_fixture::write_mod_song();
	const int ticks = 600;
	compare(run_ours(loader, file, bytes, ticks, 4), run_reference(bytes, ticks, 4), 4, 4.0);
}

TEST(ZPReferenceTest, XMLinearSongWithEffects) {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	ZPLoader_XM loader(&file);
	const std::vector<uint8_t> bytes = zumel_fixture::write_xm_song();
	const int ticks = 400;
	compare(run_ours(loader, file, bytes, ticks, 4), run_reference(bytes, ticks, 4), 4, 1.0);
}

// The loader fixtures carry automatic vibrato, new-note actions and
// envelopes whose pitch the reference shapes its own way: their sequence is
// compared. Pitch is compared on the S3M fixture (period table: 4 cents)
// and on the IT fixture without its automatic vibrato (linear: 1 cent).
TEST(ZPReferenceTest, LoaderFixturesSequenceAndPitch) {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	ZPLoader_S3M s3m(&file);
	ZPLoader_XM xm(&file);
	ZPLoader_IT it(&file);
	const std::vector<uint8_t> s3m_bytes = zumel_fixture::write_s3m().bytes;
	compare(run_ours(s3m, file, s3m_bytes, 300, 4), run_reference(s3m_bytes, 300, 4), 4, 4.0);
	const std::vector<uint8_t> xm_bytes = zumel_fixture::write_xm().bytes;
	compare(run_ours(xm, file, xm_bytes, 30, 4), run_reference(xm_bytes, 30, 4), 4, -1);
	const std::vector<uint8_t> it_bytes = zumel_fixture::write_it().bytes;
	compare(run_ours(it, file, it_bytes, 300, 4), run_reference(it_bytes, 300, 4), 4, -1);
	const std::vector<uint8_t> it_plain = zumel_fixture::write_it(0x0214, zumel_fixture::IT_PITCH_PLAIN).bytes;
	compare(run_ours(it, file, it_plain, 300, 4), run_reference(it_plain, 300, 4), 4, 1.0);
}

// The pitch envelope: the player adds the envelope's whole value to the note
// in half semitones, where the reference slides continuously between nodes.
// Both agree on the nodes; between them the player is at most one envelope
// step (50 cents) off. Channel 0's note names instrument 0: the player keeps
// the channel's instrument (and its envelope), the reference plays it bare,
// so channel 0 is left out.
TEST(ZPReferenceTest, ITPitchEnvelopeWithinOneEnvelopeStep) {
	MemorySampleManager samples;
	MemoryFileWrapper file;
	ZPLoader_IT it(&file);
	const std::vector<uint8_t> bytes = zumel_fixture::write_it(0x0214, zumel_fixture::IT_PITCH_ENVELOPE).bytes;
	::Run ours = run_ours(it, file, bytes, 300, 4);
	::Run reference = run_reference(bytes, 300, 4);
	ours.cents[0].assign(ours.cents[0].size(), NAN);
	compare(ours, reference, 4, 50.5);
	// The envelope really moves the pitch: 400 cents at its first node (tick
	// 12 of the note on channel 3, which starts on tick 0).
	EXPECT_NEAR(ours.cents[3][12], 400, 1);
	EXPECT_NEAR(reference.cents[3][12], 400, 1);
	EXPECT_NEAR(ours.cents[3][30], -600, 1);
}
