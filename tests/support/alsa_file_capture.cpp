/*
 * Captures what ALSA plays by pointing its default device at a file plugin that writes raw bytes
 * into a FIFO. make_dir() has to come first, since the config and FIFO paths stay inside its
 * directory. A drain thread reads the FIFO and stamps each kept read with its arrival time,
 * sharing bytes and blocks with the query methods under bytes_mutex. The queries decode the bytes
 * as little-endian 16-bit values, with times as fine as one read. AlsaAudio sets up and tears down
 * the driver and server that produce the sound.
 */
#include "tests/support/alsa_file_capture.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "drivers/alsa/audio_driver_alsa.h"
#include "servers/audio/audio_server_sw.h"

// Block b holds bytes blocks[b].first up to the next block's first byte; a
// value belongs to the block its second byte came in, so the values of
// block b are those from blocks[b].first / 2 up to the next block's.
template <class F>
bool AlsaFileCapture::_visit_between(Clock::time_point p_from, Clock::time_point p_to, F p_visit, Clock::time_point *r_when) {
	// The lock is held while p_visit runs, so a visitor must not call byte_count() or samples().
	std::lock_guard<std::mutex> guard(bytes_mutex);
	const size_t values = bytes.size() / 2;
	for (size_t b = 0; b < blocks.size(); b++) {
		if (blocks[b].second < p_from || blocks[b].second > p_to)
			continue;
		// With reads of 3 and 5 bytes, blocks start at 0 and 3: the first gives value 0, the
		// second values 1 to 3.
		const size_t end = b + 1 < blocks.size() ? blocks[b + 1].first / 2 : values;
		for (size_t i = blocks[b].first / 2; i < end; i++) {
			if (p_visit((int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8)))) {
				if (r_when)
					*r_when = blocks[b].second;
				return true;
			}
		}
	}
	return false;
}

AlsaFileCapture::~AlsaFileCapture() {
	// The thread has to end before the members it uses go away; rmdir() then needs the directory
	// emptied.
	stop_draining();
	if (!dir.empty()) {
		unlink(conf.c_str());
		unlink(raw.c_str());
		rmdir(dir.c_str());
	}
	if (configured_here) {
		unsetenv("ALSA_CONFIG_PATH");
		snd_config_update_free_global();
	}
}

bool AlsaFileCapture::make_dir() {
	char tmpl[] = "/tmp/orvane_alsa_XXXXXX";
	if (!mkdtemp(tmpl))
		return false;
	dir = tmpl;
	conf = dir + "/asound.conf";
	raw = dir + "/out.raw";
	return true;
}

void AlsaFileCapture::use_config(const std::string &p_text) {
	std::ofstream f(conf);
	f << p_text;
	f.close();
	setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
	configured_here = true;
	// ALSA caches its parsed configuration; dropping it makes the next open read the new path.
	snd_config_update_free_global();
}

bool AlsaFileCapture::start_fifo_device() {
	if (dir.empty() || mkfifo(raw.c_str(), 0600) != 0)
		return false;
	// O_NONBLOCK lets the open succeed before a writer exists; read() then returns 0 or -1, and
	// the thread sleeps briefly and retries.
	fifo = open(raw.c_str(), O_RDONLY | O_NONBLOCK);
	if (fifo == -1)
		return false;
	drain = std::thread([this]() {
		uint8_t buf[65536];
		while (!stop_drain.load()) {
			ssize_t got = read(fifo, buf, sizeof(buf));
			if (got > 0) {
				const Clock::time_point now = Clock::now();
				std::lock_guard<std::mutex> guard(bytes_mutex);
				// Once keep_bytes is reached, keep is 0: reading goes on so the writer doesn't
				// stall on a full pipe, but the bytes are dropped.
				size_t keep = std::min((size_t)got, keep_bytes - std::min(keep_bytes, bytes.size()));
				if (keep > 0) {
					blocks.emplace_back(bytes.size(), now);
					bytes.insert(bytes.end(), buf, buf + keep);
				}
			} else {
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		}
	});
	std::ofstream f(conf);
	f << "pcm.!default {\n"
	     "  type file\n"
	     "  slave.pcm { type null }\n"
	     "  file \""
	  << raw << "\"\n"
	            "  format \"raw\"\n"
	            "}\n";
	f.close();
	return !f.fail();
}

bool AlsaFileCapture::use_fifo_device() {
	if (!start_fifo_device())
		return false;
	setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
	configured_here = true;
	snd_config_update_free_global();
	return true;
}

void AlsaFileCapture::stop_draining() {
	if (drain.joinable()) {
		stop_drain = true;
		// Joined before the close, as the thread still reads from fifo.
		drain.join();
	}
	if (fifo != -1) {
		close(fifo);
		fifo = -1;
	}
}

size_t AlsaFileCapture::byte_count() {
	std::lock_guard<std::mutex> guard(bytes_mutex);
	return bytes.size();
}

std::vector<int16_t> AlsaFileCapture::samples() {
	std::lock_guard<std::mutex> guard(bytes_mutex);
	// An odd last byte is left out: 5 bytes give 2 values.
	std::vector<int16_t> out(bytes.size() / 2);
	for (size_t i = 0; i < out.size(); i++)
		out[i] = (int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
	return out;
}

int AlsaFileCapture::peak_between(Clock::time_point p_from, Clock::time_point p_to) {
	int peak = 0;
	_visit_between(
	    p_from, p_to, [&](int16_t p_value) {
		    peak = std::max(peak, std::abs((int)p_value));
		    // Returning false keeps the walk going to the end; with no values in range the peak is
		    // 0.
		    return false;
	    },
	    nullptr);
	return peak;
}

bool AlsaFileCapture::onset_after(Clock::time_point p_from, int p_level, Clock::time_point *r_when) {
	return _visit_between(
	    p_from, Clock::time_point::max(), [&](int16_t p_value) { return std::abs((int)p_value) > p_level; }, r_when);
}

Error AlsaAudio::start() {
	driver = memnew(AudioDriverALSA);
	driver->set_singleton();
	Error err = driver->init();
	// On failure the driver stays allocated until finish().
	if (err != OK)
		return err;
	store = memnew(SampleManagerMallocSW);
	server = memnew(AudioServerSW(store));
	server->init();
	return OK;
}

// Frees in reverse order of start(), as the server was built on the store. Cleared pointers make a
// second call harmless.
void AlsaAudio::finish() {
	if (server) {
		server->finish();
		memdelete(server);
		server = nullptr;
	}
	if (store) {
		memdelete(store);
		store = nullptr;
	}
	if (driver) {
		memdelete(driver);
		driver = nullptr;
	}
}

// Gives the index of the first nonzero value, so 0, 0, 5 gives 2; all zeros or no values give the
// size.
size_t first_sound(const std::vector<int16_t> &p_samples) {
	size_t i = 0;
	while (i < p_samples.size() && p_samples[i] == 0)
		i++;
	return i;
}
