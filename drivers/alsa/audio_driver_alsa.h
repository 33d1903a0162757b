#pragma once

// Sound output through the ALSA device "default": 16-bit little-endian
// interleaved stereo.
//
// `init` opens and configures the device and starts the mixing thread. The
// thread writes one period (`buffer_size` frames) per pass: silence until
// `start`, then what the audio server mixes. Mixing happens under `mutex`
// (recursive; the main thread takes it through `lock` when it changes voices),
// writing happens outside it, so the main thread never waits on the device.
//
// `active` and `exit_thread` cross threads: the main thread writes them and
// the mixing thread reads them every pass (and writes them when the device
// fails for good), so they are atomics.
//
// The thread paces itself by the frames it has written: on a device that
// does not block (the null sink, a file plugin) it sleeps rather than mix
// ahead of real time.

#include <alsa/asoundlib.h>

#include <atomic>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio/audio_server_sw.h"

class AudioDriverALSA : public AudioDriverSW {
	Thread *thread;
	Mutex *mutex;

	snd_pcm_t *pcm_handle;

	int32_t *samples_in; // buffer_size * channels mixed values
	int16_t *samples_out; // the same period as written to the device

	unsigned int mix_rate; // frames per second, as granted by the device
	OutputFormat output_format;
	unsigned int buffer_size; // frames per period
	unsigned int channels;

	std::atomic<bool> active;
	std::atomic<bool> thread_exited;
	std::atomic<bool> exit_thread;
	bool pcm_open;

	static void thread_func(void *p_udata);

public:
	// Default of "audio/output_latency", in milliseconds.
	static const int DEFAULT_OUTPUT_LATENCY_MS = 25;

	// Frames per period for a latency and a mix rate: the smallest power of
	// two at or above latency * rate / 1000 (integer division); 1 when that
	// is 0.
	static unsigned int period_frames(unsigned int p_latency_ms, unsigned int p_mix_rate);

	// Microseconds the thread waits after writing p_frames_written frames in
	// p_elapsed_usec, so that it stays at most p_lead_usec ahead of real time.
	static uint64_t pace_delay_usec(uint64_t p_frames_written, unsigned int p_mix_rate, uint64_t p_elapsed_usec, uint64_t p_lead_usec);

	// Converts one period: the upper 16 bits of every mixed value.
	static void convert_period(const int32_t *p_in, int16_t *p_out, unsigned int p_count);

	const char *get_name() const override { return "ALSA"; }

	Error init() override;
	void start() override;
	int get_mix_rate() const override;
	OutputFormat get_output_format() const override;
	void lock() override;
	void unlock() override;
	void finish() override;

	bool is_thread_exited() const { return thread_exited.load(); }
	unsigned int get_buffer_size() const { return buffer_size; }

	AudioDriverALSA();
	~AudioDriverALSA();
};
