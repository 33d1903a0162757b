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

// Renders are stereo frames, interleaved.
std::vector<double> render_ours(const std::string &p_path, int p_latency_ms) {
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
			audio.server->lock();
			playback->play();
			audio.server->unlock();
			while (frames.size() < size_t(RENDERED_SECONDS * RATE) * 2) {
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
	std::ifstream f(p_out, std::ios::binary);
	uint8_t bytes[2];
	while (f.read(reinterpret_cast<char *>(bytes), 2)) {
		frames.push_back(double(int16_t(bytes[0] | (bytes[1] << 8))));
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
