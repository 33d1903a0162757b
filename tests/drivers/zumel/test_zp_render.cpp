// Modules rendered through the player and the real mixer, against renders of
// the same files by two other players (the `xmp` and `openmpt123` command-line
// tools, test only): the loudness over time, as RMS over 10 ms windows of
// the mono sum, must correlate above 0.95 with each.
//
// What the comparison leaves out, and why:
// - Panning: the mono sum is compared, as the MOD loader mirrors the channel
//   pans on purpose and the other players do not pan MOD channels hard.
//   Pans are compared on their own, side by side, on the IT score with
//   channel pans.
// - The end of the song: only the first 3 s are compared, before the last
//   row, where each player ends the song by its own rules.
// - The mixer chunk: the player's clock advances once per mixer chunk, so a
//   tick (and the notes it starts) lands on the start of the chunk during
//   which it falls due. With the default 10 ms latency a chunk is 512 frames
//   and note starts come up to 11.6 ms early, more than one window; the
//   renders here use a 1 ms latency (64-frame chunks), where a note starts
//   at most 1.5 ms early. The same scores at the default latency are held
//   to 0.9 (they measure 0.92 to 0.96 with both players).
// - The songs: the loader fixtures play looped waveforms held for the whole
//   song, so their 10 ms RMS is flat and what correlates is ripple from the
//   phase of the waveforms against the windows (the two other players agree
//   with each other at 0.5 to 0.8 there). A comparison score in each format
//   starts and stops notes at known rows and volumes instead, with only
//   effects all three players read alike: it avoids the start offset,
//   filters, unsigned IT samples, XM's pattern break, the S3M and IT
//   volume slides (their nibbles are read differently), MOD's F00 and E6x.
//   An XM variant adds a volume envelope; it has no fadeout (the player
//   fades XM notes out in half the other players' time: the fadeout is
//   taken / 16 against a full scale of 1024) and no sustain (a key-off on
//   an envelope without a loop lets the envelope play out without fading,
//   as in IT).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "drivers/zumel/event_stream_zumel.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

const int RATE = 44100;
const int WINDOW = RATE / 100;
const double COMPARED_SECONDS = 3.0;
const double RENDERED_SECONDS = 3.5;

bool have_tool(const char *p_name) {
	return std::system((std::string("command -v ") + p_name + " >/dev/null 2>&1").c_str()) == 0;
}

// Renders are stereo frames, interleaved. With p_solo at 0 or more, every
// other channel of the song is silenced (its channel volume set to 0).
std::vector<double> render_ours(const std::string &p_path, int p_latency_ms, double p_seconds = RENDERED_SECONDS, int p_solo = -1) {
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals::get_singleton()->set("audio/mixer_latency", p_latency_ms);
	std::vector<double> frames;
	{
		CaptureAudio audio;
		ZPSampleManagerImpl samples;
		ResourceFormatLoaderZumel loader;
		Error err;
		Ref<EventStreamZumel> module = loader.load(p_path.c_str(), "", &err);
		if (module.is_valid()) {
			Ref<EventStreamPlayback> playback = module->instance_playback();
			playback->set_loop(false);
			for (int c = 0; p_solo >= 0 && c < 64; c++) {
				playback->set_channel_volume(c, c == p_solo ? 1.0f : 0.0f);
			}
			audio.server->lock();
			playback->play();
			audio.server->unlock();
			while (frames.size() < size_t(p_seconds * RATE) * 2) {
				for (int32_t v : audio.driver.process(512)) {
					frames.push_back(double(v));
				}
			}
			audio.server->lock();
			playback->stop();
			audio.server->unlock();
		} else {
			ADD_FAILURE() << "not loaded: " << p_path;
		}
	}
	if (own_globals) {
		memdelete(own_globals);
	}
	return frames;
}

// Runs a tool that writes raw 16-bit little-endian stereo and reads it back;
// empty when the tool failed.
std::vector<double> render_tool(const std::string &p_command, const std::string &p_out) {
	std::vector<double> frames;
	if (std::system((p_command + " >/dev/null 2>&1").c_str()) != 0) {
		return frames;
	}
	// Read in one piece and converted through plain pointers: this test code
	// is unoptimised, and a read and a push_back per sample cost seconds.
	std::ifstream f(p_out, std::ios::binary | std::ios::ate);
	const std::streamoff size = f ? std::streamoff(f.tellg()) : 0;
	std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
	f.seekg(0);
	if (bytes.empty() || !f.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()))) {
		return frames;
	}
	frames.resize(bytes.size() / 2);
	const uint8_t *in = bytes.data();
	double *out = frames.data();
	for (size_t i = 0, n = frames.size(); i < n; i++) {
		out[i] = double(int16_t(in[2 * i] | (in[2 * i + 1] << 8)));
	}
	return frames;
}

enum Side {
	LEFT,
	RIGHT,
	MONO, // the sum of both
};

// RMS over 10 ms windows of the first COMPARED_SECONDS.
std::vector<double> envelope(const std::vector<double> &p_stereo, Side p_side) {
	std::vector<double> env;
	const size_t windows = size_t(COMPARED_SECONDS * 100);
	for (size_t w = 0; w < windows && (w + 1) * WINDOW * 2 <= p_stereo.size(); w++) {
		double sum = 0;
		for (size_t i = w * WINDOW; i < (w + 1) * WINDOW; i++) {
			const double v = p_side == MONO ? p_stereo[2 * i] + p_stereo[2 * i + 1] : p_stereo[2 * i + p_side];
			sum += v * v;
		}
		env.push_back(std::sqrt(sum / WINDOW));
	}
	return env;
}

std::vector<double> render_xmp(const std::string &p_path) {
	// Linear interpolation and full stereo separation, as ours.
	return render_tool("xmp --nocmd --norc -q -d file -f 44100 -i linear -P 100 -t " + std::to_string(int(RENDERED_SECONDS + 1)) + " -o '" + p_path + ".xmp.raw' '" + p_path + "'", p_path + ".xmp.raw");
}

std::vector<double> render_openmpt(const std::string &p_path) {
	return render_tool("openmpt123 --batch -q --force --samplerate 44100 --no-float --dither 0 --filter 2 --stereo 100 --end-time " + std::to_string(int(RENDERED_SECONDS + 1)) + " -o '" + p_path + ".mpt.raw' '" + p_path + "'", p_path + ".mpt.raw");
}

bool tools_missing() {
	return !have_tool("xmp") || !have_tool("openmpt123");
}

const char *const TOOLS_MISSING = "xmp and openmpt123 are needed for this comparison (scripts/install-deps.sh installs them)";

// Pearson correlation over the common length; NAN when either is flat.
double correlation(const std::vector<double> &p_a, const std::vector<double> &p_b) {
	const size_t n = std::min(p_a.size(), p_b.size());
	if (n < 2) {
		return NAN;
	}
	double ma = 0, mb = 0;
	for (size_t i = 0; i < n; i++) {
		ma += p_a[i];
		mb += p_b[i];
	}
	ma /= n;
	mb /= n;
	double ab = 0, aa = 0, bb = 0;
	for (size_t i = 0; i < n; i++) {
		ab += (p_a[i] - ma) * (p_b[i] - mb);
		aa += (p_a[i] - ma) * (p_a[i] - ma);
		bb += (p_b[i] - mb) * (p_b[i] - mb);
	}
	return (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : NAN;
}

} // namespace

TEST(ZumelRenderComparisonTest, LoudnessFollowsOtherPlayers) {
	if (tools_missing()) {
		GTEST_SKIP() << TOOLS_MISSING;
	}
	object_test_setup();
	TempDir dir("zumel_render");
	const struct {
		const char *file;
		std::vector<uint8_t> bytes;
	} modules[] = {
		{ "score.mod", zumel_fixture::write_comparison_mod() },
		{ "score.xm", zumel_fixture::write_comparison_xm() },
		{ "score.s3m", zumel_fixture::write_comparison_s3m() },
		{ "score.it", zumel_fixture::write_comparison_it() },
		{ "envelope.xm", zumel_fixture::write_comparison_xm(true) },
	};
	for (const auto &m : modules) {
		SCOPED_TRACE(m.file);
		const std::string path = dir.path(m.file);
		TempDir::write(path, m.bytes);
		const std::vector<double> xmp = envelope(render_xmp(path), MONO);
		const std::vector<double> openmpt = envelope(render_openmpt(path), MONO);
		const std::vector<double> fine = envelope(render_ours(path, 1), MONO);
		const std::vector<double> coarse = envelope(render_ours(path, 10), MONO);
		ASSERT_EQ(xmp.size(), size_t(COMPARED_SECONDS * 100));
		ASSERT_EQ(openmpt.size(), xmp.size());
		ASSERT_EQ(fine.size(), xmp.size());
		// The two references agree: the score measures the players, not ripple.
		EXPECT_GT(correlation(xmp, openmpt), 0.95);
		EXPECT_GT(correlation(fine, xmp), 0.95);
		EXPECT_GT(correlation(fine, openmpt), 0.95);
		EXPECT_GT(correlation(coarse, xmp), 0.9);
		EXPECT_GT(correlation(coarse, openmpt), 0.9);
	}
}

// Channel pans (hard left, hard right, a quarter and three quarters of the
// way) heard on each side: each side's loudness follows the other players',
// and a channel playing alone is split between the sides as theirs is.
TEST(ZumelRenderComparisonTest, PansFollowOtherPlayers) {
	if (tools_missing()) {
		GTEST_SKIP() << TOOLS_MISSING;
	}
	object_test_setup();
	TempDir dir("zumel_render_pan");
	const int pans[4] = { 0, 64, 16, 48 };
	const std::string path = dir.path("pans.it");
	TempDir::write(path, zumel_fixture::write_comparison_it(pans));
	const std::vector<double> renders[3] = { render_ours(path, 1), render_xmp(path), render_openmpt(path) };
	std::vector<double> left[3], right[3];
	for (int i = 0; i < 3; i++) {
		left[i] = envelope(renders[i], LEFT);
		right[i] = envelope(renders[i], RIGHT);
		ASSERT_EQ(left[i].size(), size_t(COMPARED_SECONDS * 100));
	}
	for (int ref = 1; ref < 3; ref++) {
		SCOPED_TRACE(ref == 1 ? "xmp" : "openmpt123");
		EXPECT_GT(correlation(left[0], left[ref]), 0.95);
		EXPECT_GT(correlation(right[0], right[ref]), 0.95);
		// Windows where one channel plays alone (channel c's first note
		// starts on row 2c, 120 ms a row); linear pans: its share of the
		// left side's level is 1 - pan / 64.
		const struct {
			int window, channel;
		} alone[] = { { 5, 0 }, { 29, 1 }, { 53, 2 } };
		for (const auto &a : alone) {
			const double ours = left[0][a.window] / (left[0][a.window] + right[0][a.window]);
			const double theirs = left[ref][a.window] / (left[ref][a.window] + right[ref][a.window]);
			EXPECT_NEAR(ours, theirs, 0.02) << "channel " << a.channel;
			EXPECT_NEAR(ours, 1.0 - pans[a.channel] / 64.0, 0.02) << "channel " << a.channel;
		}
	}
}

namespace {

// RMS of the mono sum over windows of p_window frames, at most p_windows.
std::vector<double> mono_envelope(const std::vector<double> &p_stereo, int p_window, size_t p_windows) {
	std::vector<double> env;
	for (size_t w = 0; w < p_windows && (w + 1) * p_window * 2 <= p_stereo.size(); w++) {
		double sum = 0;
		for (size_t i = w * p_window; i < (w + 1) * p_window; i++) {
			const double v = p_stereo[2 * i] + p_stereo[2 * i + 1];
			sum += v * v;
		}
		env.push_back(std::sqrt(sum / p_window));
	}
	return env;
}

double rms_of(const std::vector<double> &p_values) {
	double s = 0;
	for (double v : p_values)
		s += v * v;
	return p_values.empty() ? 0 : std::sqrt(s / p_values.size());
}

// One stretch of a reference envelope against ours: the shift of ours (in
// windows, positive when ours is late) that matches best, the correlation
// there, and ours' level against the reference's in dB.
struct StretchMatch {
	size_t start;
	int lag;
	double correlation;
	double level_db;
	double reference_rms;
};

std::vector<StretchMatch> match_stretches(const std::vector<double> &p_ours, const std::vector<double> &p_reference, size_t p_stretch, int p_max_lag) {
	std::vector<StretchMatch> out;
	for (size_t b = 0; b + p_stretch <= p_reference.size(); b += p_stretch) {
		const std::vector<double> ref(p_reference.begin() + b, p_reference.begin() + b + p_stretch);
		StretchMatch best = { b, 0, -2, 0, rms_of(ref) };
		for (int lag = -p_max_lag; lag <= p_max_lag; lag++) {
			if (int64_t(b) + lag < 0 || b + lag + p_stretch > p_ours.size())
				continue;
			const std::vector<double> ours(p_ours.begin() + b + lag, p_ours.begin() + b + lag + p_stretch);
			const double c = correlation(ours, ref);
			if (c > best.correlation) {
				best.lag = lag;
				best.correlation = c;
				best.level_db = 20 * std::log10((rms_of(ours) + 1e-9) / (best.reference_rms + 1e-9));
			}
		}
		out.push_back(best);
	}
	return out;
}

// The game modules: real songs of a game's data, made with two trackers.
const char *const GAME_MODULE_DIR = "/usr/share/games/powermanga/sounds/";

struct GameModule {
	const char *file;
	double mix_seconds;     // the whole mix compared over this long
	double channel_seconds; // each channel alone over this long
};

} // namespace

// Real XM modules rendered through the player and through xmp (xmp's own
// files, no conversion), compared as loudness over time: the whole mix in
// half-second stretches over the first minute, and each channel alone (the
// others silenced in both players) in two-second stretches over the first
// 12 s. The two players' scales are matched on the whole mix; then in every
// stretch where the reference has sound, a channel of ours must be within
// 1.5 dB of xmp's (a channel xmp plays may not be silent in ours), and the
// mix within 2.5 dB (channels that play the same looped waveform add up by
// their phases, which the players start differently). Loudness is taken over
// 10 ms (mix) or 50 ms (channel) windows and matched at the best shift
// within 80 or 100 ms: the two clocks round a tick differently and part by
// up to 60 ms a minute. Before the sample offset effect was heard, the
// game song's mix was 3 to 4 dB too loud where it is used (23 and 42 s in).
TEST(ZumelRenderComparisonTest, GameModulesFollowXmpChannelByChannel) {
	if (tools_missing()) {
		GTEST_SKIP() << TOOLS_MISSING;
	}
	const GameModule modules[] = {
		{ "music_menu.zik", 60, 12 },
		{ "music_game.zik", 60, 12 },
		{ "music_congratulations.zik", 60, 12 },
	};
	for (const GameModule &m : modules) {
		if (!std::ifstream(std::string(GAME_MODULE_DIR) + m.file)) {
			GTEST_SKIP() << "the game modules are not installed (scripts/install-deps.sh installs powermanga-data)";
		}
	}
	object_test_setup();
	TempDir dir("zumel_game_modules");
	for (const GameModule &m : modules) {
		SCOPED_TRACE(m.file);
		std::ifstream in(std::string(GAME_MODULE_DIR) + m.file, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_GT(bytes.size(), 70u);
		const std::string path = dir.path(std::string(m.file) + ".xm");
		TempDir::write(path, bytes);
		const int channels = bytes[68] | (bytes[69] << 8);
		auto xmp = [&](double p_seconds, int p_solo) {
			return render_tool("xmp --nocmd --norc -q -d file -f 44100 -i linear -P 100 -t " + std::to_string(int(p_seconds + 1)) + (p_solo >= 0 ? " -S " + std::to_string(p_solo) : std::string()) + " -o '" + path + ".xmp.raw' '" + path + "'", path + ".xmp.raw");
		};

		const size_t mix_windows = size_t(m.mix_seconds * 100);
		const std::vector<double> theirs = mono_envelope(xmp(m.mix_seconds, -1), WINDOW, mix_windows);
		const std::vector<double> ours = mono_envelope(render_ours(path, 1, m.mix_seconds), WINDOW, mix_windows);
		ASSERT_EQ(theirs.size(), mix_windows);
		ASSERT_EQ(ours.size(), mix_windows);
		const double scale_db = 20 * std::log10(rms_of(ours) / rms_of(theirs));
		auto check_stretches = [&](const std::vector<StretchMatch> &p_matches, double p_quiet, double p_window_seconds, double p_tolerance_db) {
			for (const StretchMatch &sm : p_matches) {
				if (sm.reference_rms < p_quiet)
					continue;
				SCOPED_TRACE(testing::Message() << "at " << sm.start * p_window_seconds << " s");
				EXPECT_NEAR(sm.level_db - scale_db, 0, p_tolerance_db);
			}
		};
		check_stretches(match_stretches(ours, theirs, 50, 8), 0.05 * rms_of(theirs), 0.01, 2.5);

		const size_t channel_windows = size_t(m.channel_seconds * 20);
		for (int c = 0; c < channels; c++) {
			SCOPED_TRACE(testing::Message() << "channel " << c);
			const std::vector<double> alone = mono_envelope(xmp(m.channel_seconds, c), RATE / 20, channel_windows);
			ASSERT_EQ(alone.size(), channel_windows);
			if (rms_of(alone) < 1e-3 * rms_of(theirs) * std::sqrt(5.0)) {
				continue; // silent in xmp: the whole mix holds any sound ours adds
			}
			const std::vector<double> ours_alone = mono_envelope(render_ours(path, 1, m.channel_seconds, c), RATE / 20, channel_windows);
			const std::vector<StretchMatch> matches = match_stretches(ours_alone, alone, 40, 2);
			double loudest = 0;
			for (const StretchMatch &sm : matches) {
				loudest = std::max(loudest, sm.reference_rms);
			}
			check_stretches(matches, 0.1 * loudest, 0.05, 1.5);
		}
	}
}

namespace {

// A one-channel XM song of 16 rows at speed 6, tempo 125 (0.12 s a row) with
// one instrument: an unlooped 8-bit square of 20000 frames, at amplitude 96
// for its first 10000 frames and 12 after, played at C-4 (8363 Hz, so the
// loud half lasts 1.2 s). p_cells gives the note, volume column, effect and
// parameter of each row (0 for an empty row).
std::vector<uint8_t> write_offset_song(const std::vector<std::array<int, 4>> &p_rows) {
	zumel_fixture::Bytes w;
	w.text("Extended Module: ", 17);
	w.text("Offsets", 20);
	w.u8(0x1A);
	w.text("writer", 20);
	w.u16(0x0104);
	w.u32(276);
	w.u16(1); // orders
	w.u16(0);
	w.u16(1); // channels
	w.u16(1); // patterns
	w.u16(1); // instruments
	w.u16(1); // linear periods
	w.u16(6);
	w.u16(125);
	w.zeros(256);
	std::vector<uint8_t> cells;
	for (const std::array<int, 4> &r : p_rows) {
		cells.push_back(uint8_t(r[0]));
		cells.push_back(r[0] ? 1 : 0);
		cells.push_back(uint8_t(r[1]));
		cells.push_back(uint8_t(r[2]));
		cells.push_back(uint8_t(r[3]));
	}
	w.u32(9);
	w.u8(0);
	w.u16(int(p_rows.size()));
	w.u16(int(cells.size()));
	w.append(cells);
	const size_t at = w.size();
	w.u32(263);
	w.text("Halves", 22);
	w.u8(0);
	w.u16(1);
	w.u32(40);
	w.pad_to(at + 263); // no envelopes, no vibrato, no fadeout
	const int frames = 20000;
	w.u32(frames);
	w.u32(0);
	w.u32(0);
	w.u8(64); // volume
	w.u8(0);
	w.u8(0); // 8-bit, no loop
	w.u8(128);
	w.u8(0);
	w.u8(0);
	w.text("Halves", 22);
	int prev = 0;
	for (int i = 0; i < frames; i++) {
		const int amplitude = i < 10000 ? 96 : 12;
		const int v = (i / 16) % 2 ? amplitude : -amplitude;
		w.u8(uint8_t(v - prev));
		prev = v;
	}
	return w.b;
}

} // namespace

// The sample offset effect (9xx: xx × 256 frames in) starts the note part of
// the way into its sample, here in the quiet half: 0x28 is frame 10240. Heard
// over the second half of each note's first row, against the same note
// started from its first frame: the square's level drops by its amplitudes'
// ratio, 96 / 12 (18 dB). An offset past the sample's end plays nothing, and
// one on a row without a note changes nothing.
TEST(ZumelRenderComparisonTest, SampleOffsetsStartPartOfTheWayIn) {
	object_test_setup();
	TempDir dir("zumel_offsets");
	const int C4 = 49;
	const struct {
		const char *what;
		std::array<int, 4> row;
		double level_db; // against the note without an offset
	} cases[] = {
		{ "offset into the quiet half", { C4, 0, 0x9, 0x28 }, -18.06 },
		{ "offset inside the loud half", { C4, 0, 0x9, 0x10 }, 0 },
		{ "offset past the end", { C4, 0, 0x9, 0xF0 }, -200 },
	};
	const std::string plain_path = dir.path("plain.xm");
	TempDir::write(plain_path, write_offset_song({ { C4, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0x9, 0x28 } }));
	const std::vector<double> plain = render_ours(plain_path, 1, 0.4);
	// 10 ms windows; the note starts at 0, the next rows at 0.12 and 0.24 s.
	const std::vector<double> plain_env = mono_envelope(plain, WINDOW, 36);
	const double reference = rms_of(std::vector<double>(plain_env.begin() + 6, plain_env.begin() + 11));
	ASSERT_GT(reference, 0);
	// A 9xx on a row without a note leaves the playing note alone.
	EXPECT_NEAR(rms_of(std::vector<double>(plain_env.begin() + 26, plain_env.begin() + 34)), reference, 0.05 * reference);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string path = dir.path("offset.xm");
		TempDir::write(path, write_offset_song({ c.row, { 0, 0, 0, 0 } }));
		const std::vector<double> env = mono_envelope(render_ours(path, 1, 0.2), WINDOW, 12);
		ASSERT_EQ(env.size(), 12u);
		const double level = rms_of(std::vector<double>(env.begin() + 6, env.begin() + 11));
		if (c.level_db < -100) {
			EXPECT_EQ(level, 0);
		} else {
			EXPECT_NEAR(20 * std::log10(level / reference), c.level_db, 0.5);
		}
	}
}

namespace {

// A 4-channel "M.K." song whose channel 0 plays p_cells from row 0 (the rest
// empty), with two samples of one looped square (±64, 256 frames): sample 1
// at default volume 64, sample 2 at 32.
std::vector<uint8_t> write_volume_mod(const std::vector<uint32_t> &p_cells) {
	zumel_fixture::Bytes w;
	w.big_endian = true;
	w.text("Volumes", 20);
	for (int j = 0; j < 31; j++) {
		w.text(j < 2 ? "Square" : "", 22);
		w.u16(j < 2 ? 128 : 0);
		w.u8(0);
		w.u8(j == 0 ? 64 : (j == 1 ? 32 : 0));
		w.u16(0);
		w.u16(j < 2 ? 128 : 1);
	}
	w.u8(1);
	w.u8(127);
	w.zeros(128);
	w.text("M.K.", 4);
	for (int row = 0; row < 64; row++) {
		for (int c = 0; c < 4; c++) {
			w.u32(c == 0 && row < int(p_cells.size()) ? p_cells[row] : 0);
		}
	}
	for (int s = 0; s < 2; s++) {
		for (int i = 0; i < 256; i++) {
			w.u8(uint8_t(int8_t(zumel_fixture::comparison_wave(i))));
		}
	}
	return w.b;
}

} // namespace

// The level a channel plays at follows its volume linearly: a cell with a
// sample number and no note sets the volume to that sample's default (the
// note goes on), a set-volume command in the same cell wins over it, and an
// S3M master volume counts without its stereo bit. Levels are RMS over the
// middle of each row (speed 6, tempo 125: 0.12 s a row), in dB against the
// first row's, and for the S3M score over the whole render against the same
// score at master volume 48. The mixer takes a voice's volume in whole steps
// (191 for this MOD's full-volume note, truncated), so a level at volume v
// may lie one step, 20 log10(3v / (3v - 1)) dB, below the exact ratio: 0.37
// dB at volume 8.
TEST(ZumelRenderComparisonTest, VolumesSetBySamplesAndMasterVolume) {
	object_test_setup();
	TempDir dir("zumel_volumes");
	using zumel_fixture::mod_cell;
	const struct {
		uint32_t cell;
		int volume; // what the channel then plays at
	} rows[] = {
		{ mod_cell(1, 428, 0, 0), 64 },
		{ mod_cell(0, 0, 0xC, 16), 16 },
		{ mod_cell(1, 0, 0, 0), 64 },
		{ mod_cell(0, 0, 0xC, 16), 16 },
		{ mod_cell(2, 0, 0, 0), 32 },
		{ 0, 32 },
		{ mod_cell(2, 0, 0xC, 8), 8 },
	};
	std::vector<uint32_t> cells;
	for (const auto &r : rows) {
		cells.push_back(r.cell);
	}
	const std::string mod_path = dir.path("volumes.mod");
	TempDir::write(mod_path, write_volume_mod(cells));
	const int row_windows = 12;
	const std::vector<double> env = mono_envelope(render_ours(mod_path, 1, 0.12 * 7 + 0.05), WINDOW, row_windows * 7);
	ASSERT_EQ(env.size(), size_t(row_windows * 7));
	auto row_level = [&](int p_row) {
		return rms_of(std::vector<double>(env.begin() + p_row * row_windows + 2, env.begin() + p_row * row_windows + 10));
	};
	const double first = row_level(0);
	ASSERT_GT(first, 0);
	for (int r = 1; r < 7; r++) {
		SCOPED_TRACE("row " + std::to_string(r));
		const double step_db = 20 * std::log10(3.0 * rows[r].volume / (3.0 * rows[r].volume - 1));
		const double level_db = 20 * std::log10(row_level(r) / first);
		EXPECT_LE(level_db, 20 * std::log10(rows[r].volume / 64.0) + 0.02);
		EXPECT_GE(level_db, 20 * std::log10(rows[r].volume / 64.0) - step_db - 0.02);
	}

	auto s3m_rms = [&](int p_master) {
		const std::string path = dir.path("master.s3m");
		TempDir::write(path, zumel_fixture::write_comparison_s3m(p_master));
		return rms_of(render_ours(path, 1, 1.0));
	};
	const double base = s3m_rms(0x30);
	ASSERT_GT(base, 0);
	const struct {
		int master;
		double level_db;
	} masters[] = { { 0xB0, 0 }, { 0x60, 20 * std::log10(96 / 48.0) }, { 0xE0, 20 * std::log10(96 / 48.0) } };
	for (const auto &m : masters) {
		SCOPED_TRACE("master " + std::to_string(m.master));
		EXPECT_NEAR(20 * std::log10(s3m_rms(m.master) / base), m.level_db, 0.1);
	}
}
