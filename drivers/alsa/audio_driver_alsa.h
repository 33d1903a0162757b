#pragma once

// Sound output through the ALSA device "default": 16-bit little-endian
// interleaved stereo.
//
// One thread of the driver's opens and configures the device, then writes
// one period (`buffer_size` frames) per pass: silence until `start`, then
// what the audio server mixes. `init` waits for the device to be open and
// configured; `finish` asks the thread to stop and waits for it to end.
// Mixing happens under the device's lock (recursive; the main thread takes
// it through `lock` when it changes voices), writing happens outside it, so
// the main thread never waits on the device.
//
// A device can stop answering: opening a FIFO nobody reads blocks (the file
// plugin opens its file in snd_pcm_hw_params), and snd_pcm_writei blocks for
// good on a device that stopped taking frames. Nothing can take a thread
// out of such a call. So both waits are bounded (`answer_timeout_ms`), and
// everything the thread uses lives in a `Device` block that it shares with
// the driver: when a wait runs out the driver lets go of the block and of
// the thread, and the game goes on without sound (init) or ends (finish).
// Should the call return one day, the thread closes the device and the
// block goes with its last owner. Whether the thread may still mix is
// decided under the device's lock, where `finish` raises `exit_thread`:
// once finish has returned no mix begins, so the audio server can go.
//
// The thread paces itself by the frames it has written: on a device that
// does not block (the null sink, a file plugin) it sleeps rather than mix
// ahead of real time.

#include <cstdint>
#include <memory>
#include <thread>

#include "servers/audio/audio_server_sw.h"

class AudioDriverALSA : public AudioDriverSW {
	struct Device;

	std::shared_ptr<Device> device; // null before init, after finish, and when init failed
	std::thread thread;

	unsigned int mix_rate; // frames per second, as granted by the device
	OutputFormat output_format;
	unsigned int buffer_size; // frames per period
	unsigned int channels;
	int answer_timeout_ms = DEFAULT_ANSWER_TIMEOUT_MS;
	bool thread_exited = false; // finish saw the thread end

	static void thread_func(std::shared_ptr<Device> p_device);
	static int open_device(Device &r_device);

public:
	// Default of "audio/output_latency", in milliseconds.
	static const int DEFAULT_OUTPUT_LATENCY_MS = 25;
	// How long init waits for the device to open and finish waits for the
	// thread to leave it, in milliseconds.
	static const int DEFAULT_ANSWER_TIMEOUT_MS = 3000;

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

	// ERR_CANT_OPEN when the device cannot be opened or configured, or does
	// not answer within the timeout (reported; sound stays off).
	Error init() override;
	void start() override;
	int get_mix_rate() const override;
	OutputFormat get_output_format() const override;
	void lock() override;
	void unlock() override;
	void finish() override;

	// For init and finish; tests shorten it.
	void set_answer_timeout_ms(int p_ms) { answer_timeout_ms = p_ms > 0 ? p_ms : 1; }
	bool is_thread_exited() const { return thread_exited; }
	unsigned int get_buffer_size() const { return buffer_size; }

	AudioDriverALSA();
	~AudioDriverALSA();
};
