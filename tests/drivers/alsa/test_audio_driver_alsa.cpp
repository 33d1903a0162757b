// The ALSA driver against a real ALSA configuration of the test's own: the
// "default" device is a file plugin over the null device, so every frame the
// driver plays lands in a raw S16LE file that the test reads back.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/alsa/audio_driver_alsa.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"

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
	std::string dir;
	std::string conf;
	std::string raw;

	// The file plugin writes into a FIFO that a drain thread empties: the
	// null device under it takes frames as fast as they come, so the FIFO is
	// what paces the driver (and keeps the test from writing without end).
	int fifo = -1;
	std::thread drain;
	std::atomic<bool> stop_drain{ false };
	std::mutex bytes_mutex;
	std::vector<uint8_t> bytes;
	static constexpr size_t KEEP_BYTES = 8 << 20;

	void SetUp() override {
		char tmpl[] = "/tmp/orvane_alsa_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		conf = dir + "/asound.conf";
		raw = dir + "/out.raw";
	}

	void TearDown() override {
		stop_draining();
		unlink(conf.c_str());
		unlink(raw.c_str());
		rmdir(dir.c_str());
		unsetenv("ALSA_CONFIG_PATH");
		snd_config_update_free_global();
	}

	void use_config(const std::string &p_text) {
		std::ofstream f(conf);
		f << p_text;
		f.close();
		setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
		// ALSA keeps the configuration it parsed first; make it read ours.
		snd_config_update_free_global();
	}

	void use_fifo_device() {
		ASSERT_EQ(mkfifo(raw.c_str(), 0600), 0);
		fifo = open(raw.c_str(), O_RDONLY | O_NONBLOCK);
		ASSERT_NE(fifo, -1);
		drain = std::thread([this]() {
			uint8_t buf[65536];
			while (!stop_drain.load()) {
				ssize_t got = read(fifo, buf, sizeof(buf));
				if (got > 0) {
					std::lock_guard<std::mutex> guard(bytes_mutex);
					size_t keep = std::min((size_t)got, KEEP_BYTES - std::min(KEEP_BYTES, bytes.size()));
					bytes.insert(bytes.end(), buf, buf + keep);
				} else {
					std::this_thread::sleep_for(std::chrono::microseconds(200));
				}
			}
		});
		use_config("pcm.!default {\n"
				   "  type file\n"
				   "  slave.pcm { type null }\n"
				   "  file \"" +
				raw + "\"\n"
					  "  format \"raw\"\n"
					  "}\n");
	}

	void stop_draining() {
		if (drain.joinable()) {
			stop_drain = true;
			drain.join();
		}
		if (fifo != -1) {
			close(fifo);
			fifo = -1;
		}
	}

	std::vector<int16_t> samples() {
		std::lock_guard<std::mutex> guard(bytes_mutex);
		std::vector<int16_t> out(bytes.size() / 2);
		for (size_t i = 0; i < out.size(); i++)
			out[i] = (int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
		return out;
	}

	// Waits (bounded, so a broken driver fails instead of hanging) until
	// p_done holds for what was played.
	template <class F>
	void wait_until(F p_done) {
		for (int i = 0; i < 20000 && !p_done(samples()); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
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
	size_t first = 0;
	while (first < s.size() && s[first] == 0)
		first++;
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
	AudioDriverALSA driver;
	driver.set_singleton();
	ASSERT_EQ(driver.init(), OK);
	SampleManagerMallocSW *store = memnew(SampleManagerMallocSW);
	AudioServerSW *server = memnew(AudioServerSW(store));
	server->init();

	const int frames = 3000;
	std::vector<int16_t> values(frames);
	for (int i = 0; i < frames; i++)
		values[i] = (int16_t)((((i * 2909) % 50001) - 25000) | 1); // odd, so never 0
	RID sample = server->sample_create(AS::SAMPLE_FORMAT_PCM16, false, frames);
	DVector<uint8_t> bytes;
	bytes.resize(frames * 2);
	{
		DVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), values.data(), frames * 2);
	}
	server->sample_set_data(sample, bytes);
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
	server->finish();
	memdelete(server);
	memdelete(store);
	stop_draining();

	std::vector<int16_t> s = samples();
	size_t onset = 0;
	while (onset < s.size() && s[onset] == 0)
		onset++;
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

} // namespace
