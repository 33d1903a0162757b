#pragma once

// A real ALSA configuration of the test's own whose "default" device is a
// file plugin over the null device: every frame the engine's ALSA driver
// plays lands, as raw S16LE stereo, in a FIFO that a drain thread empties
// into memory. The null device takes frames as fast as they come, so the
// FIFO (and the driver's own pacing) is what paces the driver.
//
// Use: `use_fifo_device()` before the driver's init, then `samples()` or
// `wait_until(...)`; `stop_draining()` once the driver has finished. The
// destructor stops the drain, removes the files and forgets the
// configuration.

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AlsaFileCapture {
	std::string dir;
	std::string conf;
	std::string raw;
	int fifo = -1;
	std::thread drain;
	std::atomic<bool> stop_drain{ false };
	std::mutex bytes_mutex;
	std::vector<uint8_t> bytes;
	static constexpr size_t KEEP_BYTES = 8 << 20;

public:
	// False when no temporary folder could be made.
	bool make_dir() {
		char tmpl[] = "/tmp/orvane_alsa_XXXXXX";
		if (!mkdtemp(tmpl))
			return false;
		dir = tmpl;
		conf = dir + "/asound.conf";
		raw = dir + "/out.raw";
		return true;
	}

	void use_config(const std::string &p_text) {
		std::ofstream f(conf);
		f << p_text;
		f.close();
		setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
		// ALSA keeps the configuration it parsed first; make it read ours.
		snd_config_update_free_global();
	}

	// False when the FIFO could not be made or opened.
	bool use_fifo_device() {
		if (mkfifo(raw.c_str(), 0600) != 0)
			return false;
		fifo = open(raw.c_str(), O_RDONLY | O_NONBLOCK);
		if (fifo == -1)
			return false;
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
		return true;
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

	// Everything played so far, interleaved left and right.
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

	~AlsaFileCapture() {
		stop_draining();
		if (!dir.empty()) {
			unlink(conf.c_str());
			unlink(raw.c_str());
			rmdir(dir.c_str());
		}
		unsetenv("ALSA_CONFIG_PATH");
		snd_config_update_free_global();
	}
};
