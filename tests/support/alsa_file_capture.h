#pragma once

// A real ALSA configuration of the test's own whose "default" device is a
// file plugin over the null device: every frame the engine's ALSA driver
// plays lands, as raw S16LE stereo, in a FIFO that a drain thread empties
// into memory, stamping each block with the time it came. The null device
// takes frames as fast as they come, so the FIFO (and the driver's own
// pacing) is what paces the driver; and as the driver writes as it mixes, a
// sound's first samples arrive within a mixing period or two of the moment
// it was started.
//
// Use in this process: `make_dir()`, then `use_fifo_device()` before the
// driver's init, then `samples()` or `wait_until(...)`; `stop_draining()`
// once the driver has finished. For an engine in a child process,
// `start_fifo_device()` instead and ALSA_CONFIG_PATH=`config_path()` in the
// child's environment. The destructor stops the drain, removes the files and
// forgets the configuration.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error_list.h"

class AudioDriverALSA;
class AudioServerSW;
class SampleManagerMallocSW;

class AlsaFileCapture {
public:
	using Clock = std::chrono::steady_clock;

private:
	std::string dir;
	std::string conf;
	std::string raw;
	int fifo = -1;
	std::thread drain;
	std::atomic<bool> stop_drain{ false };
	std::mutex bytes_mutex;
	const size_t keep_bytes; // what is kept of the stream; the rest is drained unread
	std::vector<uint8_t> bytes;
	std::vector<std::pair<size_t, Clock::time_point>> blocks; // first byte, arrival
	bool configured_here = false;                             // ALSA_CONFIG_PATH of this process points at conf

	// The values of the blocks that came within p_from..p_to, in order;
	// p_visit(value) returns true to stop.
	template <class F>
	bool _visit_between(Clock::time_point p_from, Clock::time_point p_to, F p_visit, Clock::time_point *r_when);

public:
	explicit AlsaFileCapture(size_t p_keep_bytes = 8 << 20)
	    : keep_bytes(p_keep_bytes) {}
	~AlsaFileCapture();

	// False when no temporary folder could be made.
	bool make_dir();
	const std::string &config_path() const { return conf; }

	// Writes p_text as the configuration and makes this process's ALSA read
	// it (ALSA keeps the configuration it parsed first).
	void use_config(const std::string &p_text);

	// Makes the FIFO, starts draining it and writes the configuration of
	// the file plugin over it; false when the FIFO could not be made or
	// opened or the configuration not written.
	bool start_fifo_device();
	// start_fifo_device, then this process's ALSA reads its configuration.
	bool use_fifo_device();

	void stop_draining();

	// Bytes drained and kept so far.
	size_t byte_count();
	// Everything played so far, interleaved left and right.
	std::vector<int16_t> samples();

	// Waits (bounded, so a broken driver fails instead of hanging) until
	// p_done holds for what was played.
	template <class F>
	void wait_until(F p_done) {
		for (int i = 0; i < 20000 && !p_done(samples()); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	// The largest magnitude among the values that came within p_from..p_to.
	int peak_between(Clock::time_point p_from, Clock::time_point p_to);
	// When the block holding the first value above p_level that came after
	// p_from arrived; false when none did.
	bool onset_after(Clock::time_point p_from, int p_level, Clock::time_point *r_when);
};

// The engine's own sound path as start-up makes it: the ALSA driver, on the
// device ALSA_CONFIG_PATH names (the capture's FIFO after
// `use_fifo_device`), under the software audio server with a sample store of
// its own. `start` once the device is in use; `finish` (also the
// destructor's) ends and frees the server and the driver, after which the
// capture's drain may stop.
class AlsaAudio {
public:
	AudioDriverALSA *driver = nullptr;
	SampleManagerMallocSW *store = nullptr;
	AudioServerSW *server = nullptr;

	// OK, or the driver's init error (no server is made then).
	Error start();
	void finish();
	~AlsaAudio() { finish(); }
};

// The index of the first value that is not 0 (the size when all are): where
// a sound starts in a capture that is silent before it.
size_t first_sound(const std::vector<int16_t> &p_samples);
