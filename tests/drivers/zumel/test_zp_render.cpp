// Modules rendered through the player and the real mixer, against renders of
// the same files by two other players (the `xmp` and `openmpt123` command-line
// tools, test only): the loudness over time, as RMS over 10 ms windows of
// the mono sum, must correlate above 0.95 with each.
//
// What the comparison leaves out, and why:
// - Panning: the mono sum is compared. The MOD loader mirrors the channel
//   pans on purpose, and the other players do not pan MOD channels hard.
// - The end of the song: only the first 3 s are compared, before the last
//   row, where each player ends the song by its own rules.
// - The mixer chunk: the player's clock advances once per mixer chunk, so a
//   tick (and the notes it starts) lands on the start of the chunk during
//   which it falls due. With the default 10 ms latency a chunk is 512 frames
//   and note starts come up to 11.6 ms early, more than one window; the
//   renders here use a 1 ms latency (64-frame chunks), where a note starts
//   at most 1.5 ms early. The same score at the default latency is held to
//   0.9 (it measures 0.96 with both players).
// - The songs: the loader fixtures play looped waveforms held for the whole
//   song, so their 10 ms RMS is flat and what correlates is ripple from the
//   phase of the waveforms against the windows (the two other players agree
//   with each other at 0.5 to 0.8 there). A comparison score in each format
//   starts and stops notes at known rows and volumes instead, with only
//   effects all three players read alike: it avoids the start offset,
//   filters, unsigned IT samples, XM's pattern break and volume-slide
//   nibbles, S3M and IT volume slides, MOD's F00 and E6x.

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

// The mono sum of a render, per frame.
std::vector<double> render_ours(const std::string &p_path, int p_latency_ms) {
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals::get_singleton()->set("audio/mixer_latency", p_latency_ms);
	std::vector<double> mono;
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
			const int frames = int(RENDERED_SECONDS * RATE);
			while (int(mono.size()) < frames) {
				const std::vector<int32_t> block = audio.driver.process(512);
				for (size_t i = 0; i < block.size(); i += 2) {
					mono.push_back(double(block[i]) + double(block[i + 1]));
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
	return mono;
}

// Runs a tool that writes raw 16-bit little-endian stereo and reads back the
// mono sum; empty when the tool failed.
std::vector<double> render_tool(const std::string &p_command, const std::string &p_out) {
	std::vector<double> mono;
	if (std::system((p_command + " >/dev/null 2>&1").c_str()) != 0) {
		return mono;
	}
	std::ifstream f(p_out, std::ios::binary);
	uint8_t frame[4];
	while (f.read(reinterpret_cast<char *>(frame), 4)) {
		const int16_t l = int16_t(frame[0] | (frame[1] << 8));
		const int16_t r = int16_t(frame[2] | (frame[3] << 8));
		mono.push_back(double(l) + double(r));
	}
	return mono;
}

std::vector<double> envelope(const std::vector<double> &p_mono) {
	std::vector<double> env;
	const size_t windows = size_t(COMPARED_SECONDS * 100);
	for (size_t w = 0; w < windows && (w + 1) * WINDOW <= p_mono.size(); w++) {
		double sum = 0;
		for (size_t i = w * WINDOW; i < (w + 1) * WINDOW; i++) {
			sum += p_mono[i] * p_mono[i];
		}
		env.push_back(std::sqrt(sum / WINDOW));
	}
	return env;
}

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
	if (!have_tool("xmp") || !have_tool("openmpt123")) {
		GTEST_SKIP() << "xmp and openmpt123 are needed for this comparison (scripts/install-deps.sh installs them)";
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
	};
	const std::string seconds = std::to_string(int(RENDERED_SECONDS + 1));
	for (const auto &m : modules) {
		SCOPED_TRACE(m.file);
		const std::string path = dir.path(m.file);
		TempDir::write(path, m.bytes);
		// Linear interpolation and full stereo separation on both, no dither.
		const std::vector<double> xmp = envelope(render_tool("xmp --nocmd --norc -q -d file -f 44100 -i linear -P 100 -t " + seconds + " -o '" + path + ".xmp.raw' '" + path + "'", path + ".xmp.raw"));
		const std::vector<double> openmpt = envelope(render_tool("openmpt123 --batch -q --force --samplerate 44100 --no-float --dither 0 --filter 2 --stereo 100 --end-time " + seconds + " -o '" + path + ".mpt.raw' '" + path + "'", path + ".mpt.raw"));
		const std::vector<double> fine = envelope(render_ours(path, 1));
		const std::vector<double> coarse = envelope(render_ours(path, 10));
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
