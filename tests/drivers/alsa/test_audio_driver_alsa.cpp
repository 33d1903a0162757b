// The ALSA driver against a real ALSA configuration of the test's own: the
// "default" device is a file plugin over the null device, so every frame the
// driver plays lands in a raw S16LE file that the test reads back. A device
// that stops answering is the same plugin writing into a FIFO that nobody
// opens, or that nobody reads.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/alsa/audio_driver_alsa.h"
#include "tests/servers/audio/capture_audio_driver.h"
#include "tests/support/alsa_file_capture.h"
#include "tests/support/compressed_audio_fixtures.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Mixes a counting pattern: value k (k = 1, 2, ...) carries (k % 30000) + 1
// in its upper 16 bits and noise in its lower 16, which the driver drops.
class PatternServer : public AudioServerSW {
public:
	uint32_t next = 1;
	void driver_process(int p_frames, int32_t *p_buffer) override {
		for (int i = 0; i < p_frames * 2; i++) {
			int32_t v = (int32_t)((next % 30000) + 1);
			p_buffer[i] = (int32_t)((uint32_t)v << 16) | (int32_t)(next & 0xFFFF);
			next++;
		}
	}
};

class AlsaConfigTest : public ::testing::Test {
protected:
	AlsaFileCapture capture;

	void SetUp() override { ASSERT_TRUE(capture.make_dir()); }

	void use_config(const std::string &p_text) { capture.use_config(p_text); }
	void use_fifo_device() { ASSERT_TRUE(capture.use_fifo_device()); }
	void stop_draining() { capture.stop_draining(); }
	std::vector<int16_t> samples() { return capture.samples(); }
	template <class F>
	void wait_until(F p_done) { capture.wait_until(p_done); }
};

TEST(AudioDriverAlsaPeriod, PowerOfTwoAtOrAboveLatencyTimesRate) {
	struct Case {
		unsigned int latency_ms, rate, frames;
	} cases[] = {
		{ 25, 44100, 2048 }, // 1102
		{ 10, 48000, 512 }, // 480
		{ 0, 44100, 1 },
		{ 1, 1000, 1 },
		{ 2, 1000, 2 },
		{ 1, 3000, 4 },
		{ 100, 40960, 4096 }, // exactly a power of two
	};
	for (const Case &c : cases)
		EXPECT_EQ(AudioDriverALSA::period_frames(c.latency_ms, c.rate), c.frames) << c.latency_ms << " ms at " << c.rate;
}

TEST(AudioDriverAlsaPeriod, ConvertsUpperSixteenBits) {
	const int32_t in[] = { 0x7FFFFFFF, 0x7FFF0000, -65536, -1, 0x0000FFFF, (int32_t)0x80000000, 0x12345678 };
	const int16_t want[] = { 0x7FFF, 0x7FFF, -1, -1, 0, (int16_t)-32768, 0x1234 };
	int16_t out[7];
	AudioDriverALSA::convert_period(in, out, 7);
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(out[i], want[i]) << i;
}

TEST_F(AlsaConfigTest, PlaysSilenceThenMixedFramesSampleForSample) {
	use_fifo_device();
	PatternServer server;
	AudioDriverALSA driver;
	driver.set_singleton();

	ASSERT_EQ(driver.init(), OK);
	EXPECT_EQ(driver.get_mix_rate(), 44100);
	EXPECT_EQ(driver.get_output_format(), AudioDriverSW::OUTPUT_STEREO);
	EXPECT_EQ(driver.get_buffer_size(), 2048u);

	// Before start the thread plays silence.
	wait_until([](const std::vector<int16_t> &p) { return p.size() >= 2048 * 2; });
	driver.start();
	wait_until([](const std::vector<int16_t> &p) {
		size_t n = 0;
		for (int16_t v : p)
			n += v != 0;
		return n >= 2048 * 2 * 8;
	});
	driver.finish();
	stop_draining();

	std::vector<int16_t> s = samples();
	ASSERT_GE(s.size(), (size_t)2048 * 2 * 2);
	const size_t first = first_sound(s);
	ASSERT_GE(first, (size_t)2048 * 2) << "no silent period before start";
	ASSERT_EQ(first % (2048 * 2), 0u) << "silence ends inside a period";
	ASSERT_LT(first, s.size());
	// Every sample after the silence is the pattern, in order, none lost.
	for (size_t i = first; i < s.size(); i++) {
		uint32_t k = (uint32_t)(i - first + 1);
		ASSERT_EQ(s[i], (int16_t)((k % 30000) + 1)) << "sample " << i;
	}
	EXPECT_GT(driver.get_mix_amount(), 0u);
	EXPECT_TRUE(driver.is_thread_exited());
	driver.finish(); // a second finish does nothing
	AudioDriverSW *none = nullptr;
	none = AudioDriverSW::get_singleton();
	EXPECT_EQ(none, &driver);
}

TEST(AudioDriverAlsaPeriod, PacingWaitsOnlyWhenAheadOfTheClock) {
	struct Case {
		uint64_t frames;
		unsigned int rate;
		uint64_t elapsed, lead, wait;
	} cases[] = {
		{ 44100, 44100, 1000000, 0, 0 }, // on time
		{ 44100, 44100, 400000, 100000, 500000 }, // a second written in 0.4 s
		{ 44100, 44100, 0, 2000000, 0 }, // within the lead
		{ 2048, 44100, 0, 0, 46439 },
		{ 100, 0, 0, 0, 0 }, // no rate: never waits
	};
	for (const Case &c : cases)
		EXPECT_EQ(AudioDriverALSA::pace_delay_usec(c.frames, c.rate, c.elapsed, c.lead), c.wait) << c.frames << " " << c.elapsed;
}

TEST_F(AlsaConfigTest, TheRealServerPlaysAVoiceFrameForFrame) {
	object_test_setup(); // handles for samples and voices
	use_fifo_device();
	AlsaAudio audio;
	ASSERT_EQ(audio.start(), OK);
	AudioServerSW *server = audio.server;

	const int frames = 3000;
	std::vector<int16_t> values(frames);
	for (int i = 0; i < frames; i++)
		values[i] = (int16_t)((((i * 2909) % 50001) - 25000) | 1); // odd, so never 0
	RID sample = make_pcm16_sample(server, values);
	RID voice = server->voice_create();
	ASSERT_TRUE(sample.is_valid() && voice.is_valid());
	server->voice_play(voice, sample);
	server->voice_set_pan(voice, -1);

	wait_until([&](const std::vector<int16_t> &p) {
		size_t n = 0;
		for (size_t i = 0; i < p.size(); i += 2)
			n += p[i] != 0;
		return n >= (size_t)frames + 1;
	});
	server->free(voice);
	server->free(sample);
	audio.finish();
	stop_draining();

	std::vector<int16_t> s = samples();
	const size_t onset = first_sound(s);
	ASSERT_EQ(onset % 2, 0u) << "the onset is on the left channel";
	ASSERT_GE(s.size(), onset + (size_t)(frames + 1) * 2);
	// At unity on the left the 16-bit output is the sample itself; the frame
	// after the last repeats it (the guard frame), then silence.
	for (int k = 0; k <= frames; k++) {
		ASSERT_EQ(s[onset + k * 2], values[k < frames ? k : frames - 1]) << "frame " << k;
		ASSERT_EQ(s[onset + k * 2 + 1], 0) << "frame " << k;
	}
	if (s.size() > onset + (frames + 1) * 2) {
		EXPECT_EQ(s[onset + (frames + 1) * 2], 0);
	}
}

// Full-scale sines played together through the real server and driver, all
// started in one chunk (the plays are queued under the server lock), each
// voice at pan -1 so that the left channel is the plain sum of the samples.
// Returns the left channel from the onset on: p_frames frames plus the guard
// frame each voice repeats at its end.
class AlsaSineTest : public AlsaConfigTest {
protected:
	struct Sine {
		double hz;
		double amplitude; // of 32767
	};

	static std::vector<int16_t> sine_values(const Sine &p_sine, int p_frames) {
		std::vector<int16_t> v(p_frames);
		for (int i = 0; i < p_frames; i++)
			v[i] = (int16_t)std::lround(32767.0 * p_sine.amplitude * std::sin(2 * M_PI * p_sine.hz * i / 44100.0));
		return v;
	}

	// The left channel the mixer must produce: the voices' sum at 16 bits,
	// clamped (the mixer clamps to 24 bits, the driver keeps the top 16).
	static std::vector<int16_t> expected_left(const std::vector<Sine> &p_sines, int p_frames) {
		std::vector<int32_t> sum(p_frames + 1, 0);
		for (const Sine &sine : p_sines) {
			std::vector<int16_t> v = sine_values(sine, p_frames);
			for (int k = 0; k <= p_frames; k++)
				sum[k] += v[k < p_frames ? k : p_frames - 1];
		}
		std::vector<int16_t> out(p_frames + 1);
		for (int k = 0; k <= p_frames; k++)
			out[k] = (int16_t)std::min(32767, std::max(-32768, sum[k]));
		return out;
	}

	void play(const std::vector<Sine> &p_sines, int p_frames, std::vector<int16_t> *r_left) {
		object_test_setup();
		use_fifo_device();
		AlsaAudio audio;
		ASSERT_EQ(audio.start(), OK);
		AudioServerSW *server = audio.server;

		std::vector<RID> sample_ids, voices;
		for (const Sine &sine : p_sines) {
			sample_ids.push_back(make_pcm16_sample(server, sine_values(sine, p_frames)));
			voices.push_back(server->voice_create());
		}
		server->lock();
		for (size_t i = 0; i < voices.size(); i++) {
			server->voice_play(voices[i], sample_ids[i]);
			server->voice_set_pan(voices[i], -1);
		}
		server->unlock();

		// Every sine starts at 0 and its second value is not 0 (the sum at
		// frame 1 is not either, for the sets below): the onset is the frame
		// before the first non-zero left value.
		const size_t want = (size_t)(p_frames + 1 + 2048) * 2;
		wait_until([&](const std::vector<int16_t> &p) {
			const size_t first = first_sound(p);
			return first < p.size() && p.size() >= first + want;
		});
		for (RID voice : voices)
			server->free(voice);
		for (RID sample : sample_ids)
			server->free(sample);
		audio.finish();
		stop_draining();

		std::vector<int16_t> s = samples();
		const size_t first = first_sound(s);
		ASSERT_GE(first, 2u);
		size_t onset = first - 2;
		ASSERT_EQ(onset % 2, 0u) << "the onset is on the left channel";
		ASSERT_GE(s.size(), onset + (size_t)(p_frames + 1) * 2);
		r_left->resize(p_frames + 1);
		for (int k = 0; k <= p_frames; k++) {
			(*r_left)[k] = s[onset + k * 2];
			ASSERT_EQ(s[onset + k * 2 + 1], 0) << "right channel, frame " << k;
		}
	}

	// Runs sox on the left channel (written as raw S16LE mono) and returns
	// what it printed.
	static std::string sox_report(const std::vector<int16_t> &p_left, const std::vector<std::string> &p_effect) {
		TempDir dir("orvane_sox");
		std::vector<uint8_t> bytes(p_left.size() * 2);
		memcpy(bytes.data(), p_left.data(), bytes.size());
		TempDir::write(dir.path("left.raw"), bytes);
		std::vector<std::string> argv = { "sox", "-t", "raw", "-r", "44100", "-c", "1", "-b", "16", "-e", "signed-integer", "-L", dir.path("left.raw"), "-n" };
		argv.insert(argv.end(), p_effect.begin(), p_effect.end());
		std::string out;
		EXPECT_EQ(compressed_audio::run_program(argv, &out), 0) << out;
		return out;
	}

	// The number after p_label on its line of a sox report; NaN when absent.
	// sox prints counts to three figures with a k or M suffix ("4.12k").
	static double sox_value(const std::string &p_report, const std::string &p_label) {
		size_t at = p_report.find(p_label);
		if (at == std::string::npos)
			return NAN;
		char *end = nullptr;
		double v = strtod(p_report.c_str() + at + p_label.size(), &end);
		if (*end == 'k')
			v *= 1e3;
		else if (*end == 'M')
			v *= 1e6;
		return v;
	}

	// The frequency of the strongest bin of sox's spectrum (`stat -freq`:
	// lines of "frequency power").
	static double sox_spectrum_peak(const std::string &p_report) {
		double best_hz = NAN, best_power = -1;
		size_t pos = 0;
		while (pos < p_report.size()) {
			size_t end = p_report.find('\n', pos);
			if (end == std::string::npos)
				end = p_report.size();
			double hz, power;
			char extra;
			std::string line = p_report.substr(pos, end - pos);
			if (sscanf(line.c_str(), "%lf %lf %c", &hz, &power, &extra) == 2 && hz > 0 && power > best_power) {
				best_power = power;
				best_hz = hz;
			}
			pos = end + 1;
		}
		return best_hz;
	}

	// Our own spectrum: the DFT power at each whole hertz from 20 Hz to
	// 5 kHz (Goertzel's recurrence), and the frequency where it peaks.
	static int dft_peak_hz(const std::vector<int16_t> &p_left) {
		int best_hz = 0;
		double best = -1;
		for (int hz = 20; hz <= 5000; hz++) {
			double c = 2 * std::cos(2 * M_PI * hz / 44100.0);
			double s1 = 0, s2 = 0;
			for (int16_t v : p_left) {
				double s0 = v + c * s1 - s2;
				s2 = s1;
				s1 = s0;
			}
			double power = s1 * s1 + s2 * s2 - c * s1 * s2;
			if (power > best) {
				best = power;
				best_hz = hz;
			}
		}
		return best_hz;
	}
};

TEST_F(AlsaSineTest, OneSineHasItsLevelAndFrequencyInSox) {
	REQUIRE_MACHINE_PROGRAM("sox");
	const int frames = 11025; // 0.25 s: 250 whole periods of 1 kHz
	const std::vector<Sine> sines = { { 1000, 0.5 } };
	std::vector<int16_t> left;
	ASSERT_NO_FATAL_FAILURE(play(sines, frames, &left));
	ASSERT_EQ(left, expected_left(sines, frames));
	left.pop_back(); // the guard frame

	// A sine of amplitude 0.5 of full scale: RMS 0.5/sqrt(2), -9.03 dB; peak
	// -6.02 dB.
	std::string stats = sox_report(left, { "stats" });
	EXPECT_NEAR(sox_value(stats, "RMS lev dB"), 20 * std::log10(0.5 * 32767 / 32768 / std::sqrt(2.0)), 0.1) << stats;
	EXPECT_NEAR(sox_value(stats, "Pk lev dB"), 20 * std::log10(0.5 * 32767 / 32768), 0.1) << stats;
	EXPECT_EQ(sox_value(stats, "Flat factor"), 0) << stats;

	// sox's spectrum has bins of 44100/4096 = 10.8 Hz; ours of 1 Hz.
	std::string stat = sox_report(left, { "stat", "-freq" });
	EXPECT_NEAR(sox_spectrum_peak(stat), 1000, 44100.0 / 4096) << stat.substr(stat.size() - std::min<size_t>(stat.size(), 600));
	EXPECT_NEAR(sox_value(stat, "Rough   frequency:"), 1000, 10);
	EXPECT_EQ(dft_peak_hz(left), 1000);
}

TEST_F(AlsaSineTest, SixtyFourFullScaleVoicesClipWhereTheirSumDoes) {
	REQUIRE_MACHINE_PROGRAM("sox");
	const int frames = 4410; // 0.1 s
	std::vector<Sine> sines;
	for (int i = 0; i < 64; i++)
		sines.push_back({ 100.0 + 37.0 * i, 1.0 });
	std::vector<int16_t> left;
	ASSERT_NO_FATAL_FAILURE(play(sines, frames, &left));
	std::vector<int16_t> want = expected_left(sines, frames);
	ASSERT_EQ(left, want);
	left.pop_back();
	want.pop_back();

	// The clipped frames of the model: the sum past 16 bits on either side.
	size_t clipped = 0;
	for (int16_t v : want)
		clipped += v == 32767 || v == -32768;
	ASSERT_GT(clipped, 100u);
	ASSERT_LT(clipped, want.size());
	// sox counts the samples at the peak level, both signs; the sum reaches
	// both rails, so that is the clip count.
	std::string stats = sox_report(left, { "stats" });
	EXPECT_NEAR(sox_value(stats, "Pk count"), (double)clipped, clipped * 0.005) << stats;
	EXPECT_NEAR(sox_value(stats, "Pk lev dB"), 0, 0.01) << stats;
	EXPECT_GT(sox_value(stats, "Flat factor"), 0) << stats;
	double sum_squares = 0;
	for (int16_t v : want)
		sum_squares += (double)v * v;
	EXPECT_NEAR(sox_value(stats, "RMS lev dB"), 10 * std::log10(sum_squares / want.size() / (32768.0 * 32768.0)), 0.1) << stats;
}

TEST_F(AlsaConfigTest, NoDeviceFailsInitAndLeavesLockHarmless) {
	use_config("# no devices at all\n");
	AudioDriverALSA driver;
	driver.lock(); // before init: nothing, does not block
	driver.unlock();
	{
		ErrorCapture errors;
		EXPECT_EQ(driver.init(), ERR_CANT_OPEN);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' status<0 ' is true. returned: ERR_CANT_OPEN");
		EXPECT_EQ(errors.get()[0].file, "drivers/alsa/audio_driver_alsa.cpp");
	}
	driver.start();
	driver.lock();
	driver.unlock();
	driver.finish();
	EXPECT_FALSE(driver.is_thread_exited());
}

// A device that stops answering: the file plugin writing into a FIFO. The
// plugin opens its file in snd_pcm_hw_params, which blocks while no one has
// the FIFO open for reading; once the pipe is full, snd_pcm_writei blocks.
class AlsaStalledDeviceTest : public AlsaConfigTest {
protected:
	TempDir dir{ "orvane_alsa_stall" };
	std::string fifo;

	void SetUp() override {
		AlsaConfigTest::SetUp();
		fifo = dir.path("out.raw");
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		use_config("pcm.!default {\n"
		           "  type file\n"
		           "  slave.pcm { type null }\n"
		           "  file \"" +
		           fifo + "\"\n  format \"raw\"\n}\n");
	}

	// Waits (bounded) until the driver's thread, the one left behind
	// included, has closed the device: the FIFO's last writer has gone.
	// Reads and drops what it wrote meanwhile.
	static bool writer_gone(int p_reader) {
		char buf[65536];
		for (int i = 0; i < 600; i++) {
			pollfd p = { p_reader, POLLIN, 0 };
			if (poll(&p, 1, 100) < 0)
				return false;
			if (p.revents & POLLIN) {
				if (read(p_reader, buf, sizeof(buf)) == 0)
					return true;
			} else if (p.revents & POLLHUP) {
				return true;
			}
		}
		return false;
	}

	// The system call the driver's thread ("alsa output") is in: 1 for
	// write; -1 when there is no such thread or it is running.
	static int output_thread_syscall() {
		DIR *tasks = opendir("/proc/self/task");
		if (!tasks)
			return -1;
		int call = -1;
		while (dirent *e = readdir(tasks)) {
			if (e->d_name[0] == '.')
				continue;
			std::string task = std::string("/proc/self/task/") + e->d_name;
			std::string name;
			std::getline(std::ifstream(task + "/comm"), name);
			if (name != "alsa output")
				continue;
			std::ifstream(task + "/syscall") >> call;
			break;
		}
		closedir(tasks);
		return call;
	}
};

// The device does not open: init gives up after its timeout, sound stays
// off, the driver is harmless to use. Should the device open later, the
// thread left behind closes it again.
TEST_F(AlsaStalledDeviceTest, ADeviceThatDoesNotOpenLeavesSoundOff) {
	AudioDriverALSA driver;
	driver.set_answer_timeout_ms(200);
	{
		ErrorCapture errors;
		EXPECT_EQ(driver.init(), ERR_CANT_OPEN);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "The sound device did not answer within 200 ms: the game goes on without sound.");
	}
	driver.start();
	driver.lock();
	driver.unlock();
	driver.finish();
	EXPECT_FALSE(driver.is_thread_exited());

	const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	EXPECT_TRUE(writer_gone(reader));
	close(reader);
}

// The device stops taking frames: finish gives up on the blocked thread
// after its timeout. When the device takes frames again, the thread stops
// without mixing once more (the server it mixed for may be gone) and closes
// the device.
TEST_F(AlsaStalledDeviceTest, ADeviceThatStopsTakingFramesDoesNotHoldUpFinish) {
	const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // never read until the end
	ASSERT_GE(reader, 0);
	const int capacity = fcntl(reader, F_GETPIPE_SZ);
	ASSERT_GT(capacity, 0);

	struct CountingServer : public AudioServerSW {
		std::atomic<int> mixes{ 0 };
		void driver_process(int p_frames, int32_t *p_buffer) override {
			memset(p_buffer, 0, sizeof(int32_t) * p_frames * 2);
			mixes++;
		}
	} server;
	AudioDriverALSA driver;
	driver.set_singleton();
	driver.set_answer_timeout_ms(200);
	ASSERT_EQ(driver.init(), OK);
	driver.start();

	// Blocked: the pipe is full and the thread is in write.
	bool blocked = false;
	for (int i = 0; i < 20000 && !blocked; i++) {
		int queued = 0;
		ioctl(reader, FIONREAD, &queued);
		blocked = queued >= capacity && output_thread_syscall() == 1;
		if (!blocked)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_TRUE(blocked);
	EXPECT_GT(server.mixes.load(), 0);
	{
		ErrorCapture errors;
		driver.finish();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "The sound device stopped taking frames for 200 ms: its thread is left behind.");
	}
	EXPECT_FALSE(driver.is_thread_exited());
	const int mixes = server.mixes.load();

	EXPECT_TRUE(writer_gone(reader));
	close(reader);
	EXPECT_EQ(server.mixes.load(), mixes);
}

} // namespace
