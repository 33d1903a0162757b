#include "drivers/alsa/audio_driver_alsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "core/error_macros.h"
#include "core/globals.h"

unsigned int AudioDriverALSA::period_frames(unsigned int p_latency_ms, unsigned int p_mix_rate) {
	uint64_t wanted = (uint64_t)p_latency_ms * (uint64_t)p_mix_rate / 1000u;
	uint64_t size = 1;
	while (size < wanted && size < (1u << 30))
		size <<= 1;
	return (unsigned int)size;
}

void AudioDriverALSA::convert_period(const int32_t *p_in, int16_t *p_out, unsigned int p_count) {
	for (unsigned int i = 0; i < p_count; i++)
		p_out[i] = (int16_t)(p_in[i] >> 16);
}

// What the device thread uses. Plain allocations and standard locks only:
// a thread left behind may free it after the engine's memory has gone.
struct AudioDriverALSA::Device {
	// Set before the thread starts.
	AudioDriverALSA *driver = nullptr; // mixes through it while !exit_thread, under mutex
	unsigned int latency_ms = DEFAULT_OUTPUT_LATENCY_MS;

	// Written by the thread before `answered`; read by init after it.
	snd_pcm_t *pcm = nullptr;
	unsigned int mix_rate = 44100;
	unsigned int buffer_size = 0; // frames per period
	int status = 0;               // an ALSA error code when below 0

	std::vector<int32_t> samples_in;  // a period of mixed values
	std::vector<int16_t> samples_out; // the same period as written

	// The driver's lock: mixing and the main thread's voice changes.
	std::recursive_mutex mutex;
	std::atomic<bool> active{ false };
	std::atomic<bool> exit_thread{ false }; // raised under `mutex`, or by the thread when the device fails

	// The hand-over between init/finish and the thread.
	std::mutex state_mutex;
	std::condition_variable state_cond;
	bool answered = false;  // the device is open and configured, or failed
	bool exited = false;    // the thread has left its loop
	bool abandoned = false; // the driver stopped waiting: never mix

	~Device() {
		if (pcm)
			snd_pcm_close(pcm);
	}
};

// Opens and configures the device: 0, or the ALSA error of the first step
// that failed (printed; the device is then closed).
int AudioDriverALSA::open_device(Device &r_device) {
	snd_pcm_t *pcm = nullptr;
	int status = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
	if (status < 0)
		return status;

	// Every step below runs only while the previous ones succeeded; the
	// first failure is printed once, then the device is closed.
	snd_pcm_hw_params_t *hwparams = nullptr;
	snd_pcm_sw_params_t *swparams = nullptr;
	snd_pcm_hw_params_alloca(&hwparams);
	memset(hwparams, 0, snd_pcm_hw_params_sizeof());
	snd_pcm_sw_params_alloca(&swparams);
	memset(swparams, 0, snd_pcm_sw_params_sizeof());

	unsigned int rate = 44100;
	unsigned int buffer_size = 0;
	snd_pcm_uframes_t period_size = 0;
	unsigned int periods = 2;

	status = snd_pcm_hw_params_any(pcm, hwparams);
	if (status >= 0)
		status = snd_pcm_hw_params_set_access(pcm, hwparams, SND_PCM_ACCESS_RW_INTERLEAVED);
	if (status >= 0)
		status = snd_pcm_hw_params_set_format(pcm, hwparams, SND_PCM_FORMAT_S16_LE);
	if (status >= 0)
		status = snd_pcm_hw_params_set_channels(pcm, hwparams, 2);
	if (status >= 0)
		status = snd_pcm_hw_params_set_rate_near(pcm, hwparams, &rate, nullptr);
	if (status >= 0) {
		buffer_size = period_frames(r_device.latency_ms, rate);
		period_size = buffer_size;
		status = snd_pcm_hw_params_set_period_size_near(pcm, hwparams, &period_size, nullptr);
		if (status >= 0)
			buffer_size = (unsigned int)period_size;
	}
	if (status >= 0)
		status = snd_pcm_hw_params_set_periods_near(pcm, hwparams, &periods, nullptr);
	if (status >= 0)
		status = snd_pcm_hw_params(pcm, hwparams);
	if (status >= 0)
		status = snd_pcm_sw_params_current(pcm, swparams);
	if (status >= 0)
		status = snd_pcm_sw_params_set_avail_min(pcm, swparams, buffer_size);
	if (status >= 0)
		status = snd_pcm_sw_params_set_start_threshold(pcm, swparams, 1);
	if (status >= 0)
		status = snd_pcm_sw_params(pcm, swparams);
	if (status >= 0)
		status = snd_pcm_nonblock(pcm, 0);

	if (status < 0) {
		fprintf(stderr, "ALSA ERR: %s\n", snd_strerror(status));
		snd_pcm_close(pcm);
		return status;
	}

	r_device.pcm = pcm;
	r_device.mix_rate = rate;
	r_device.buffer_size = buffer_size;
	r_device.samples_in.assign((size_t)buffer_size * 2, 0);
	r_device.samples_out.assign((size_t)buffer_size * 2, 0);
	return 0;
}

Error AudioDriverALSA::init() {
	if (device)
		finish();
	thread_exited = false;
	mix_rate = 44100;
	output_format = OUTPUT_STEREO;
	channels = 2;
	buffer_size = 0;

	std::shared_ptr<Device> d = std::make_shared<Device>();
	d->driver = this;
	int latency = DEFAULT_OUTPUT_LATENCY_MS;
	if (Globals::get_singleton()) {
		latency = GLOBAL_DEF("audio/output_latency", DEFAULT_OUTPUT_LATENCY_MS);
	}
	if (latency <= 0) {
		latency = DEFAULT_OUTPUT_LATENCY_MS; // a project's 0 or -1 would wrap to a huge period
	}
	d->latency_ms = (unsigned int)latency;

	thread = std::thread(thread_func, d);
	bool answered;
	{
		std::unique_lock<std::mutex> guard(d->state_mutex);
		answered = d->state_cond.wait_for(guard, std::chrono::milliseconds(answer_timeout_ms), [&d]() { return d->answered; });
		if (!answered)
			d->abandoned = true;
	}
	if (!answered) {
		thread.detach();
		PRINT_ERROR("The sound device did not answer within " + itos(answer_timeout_ms) + " ms: the game goes on without sound.");
		return ERR_CANT_OPEN;
	}
	if (d->status < 0) {
		thread.join();
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' status<0 ' is true. returned: ERR_CANT_OPEN");
		return ERR_CANT_OPEN;
	}

	mix_rate = d->mix_rate;
	buffer_size = d->buffer_size;
	device = d;
	return OK;
}

uint64_t AudioDriverALSA::pace_delay_usec(uint64_t p_frames_written, unsigned int p_mix_rate, uint64_t p_elapsed_usec, uint64_t p_lead_usec) {
	if (p_mix_rate == 0)
		return 0;
	uint64_t played_usec = p_frames_written * 1000000u / p_mix_rate;
	if (played_usec <= p_elapsed_usec + p_lead_usec)
		return 0;
	return played_usec - p_elapsed_usec - p_lead_usec;
}

static uint64_t _alsa_now_usec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

void AudioDriverALSA::thread_func(std::shared_ptr<Device> p_device) {
	// Named, so that a thread list (top -H, /proc) tells it apart.
	pthread_setname_np(pthread_self(), "alsa output");
	Device *d = p_device.get();
	const int status = open_device(*d);
	{
		std::lock_guard<std::mutex> guard(d->state_mutex);
		d->status = status;
		d->answered = true;
		if (d->abandoned || status < 0)
			d->exited = true;
	}
	d->state_cond.notify_all();
	if (status < 0 || d->exited)
		return; // a device opened too late is closed with the block

	const unsigned int count = d->buffer_size * 2;
	int32_t *samples_in = d->samples_in.data();
	int16_t *samples_out = d->samples_out.data();

	// Pacing: a real device blocks in snd_pcm_writei once its buffer is
	// full, but the null sink and the file plugin take frames as fast as
	// they come, which would keep a core busy mixing sound nobody hears.
	// The thread therefore never runs further ahead of the wall clock than
	// the device buffer (two periods) plus one period; a blocking device
	// never gets that far ahead, so it is never delayed.
	const uint64_t period_usec = d->mix_rate ? (uint64_t)d->buffer_size * 1000000u / d->mix_rate : 0;
	const uint64_t lead_usec = period_usec * 3;
	uint64_t pace_start = _alsa_now_usec();
	uint64_t pace_frames = 0;

	while (!d->exit_thread.load()) {
		if (!d->active.load()) {
			memset(samples_out, 0, sizeof(int16_t) * count);
		} else {
			std::lock_guard<std::recursive_mutex> guard(d->mutex);
			// Checked under the lock finish raises it under: once finish
			// has returned, the driver and the server may be gone.
			if (d->exit_thread.load())
				break;
			d->driver->audio_server_process((int)d->buffer_size, samples_in);
			convert_period(samples_in, samples_out, count);
		}

		snd_pcm_uframes_t todo = d->buffer_size;
		unsigned int offset = 0; // in frames
		while (todo && !d->exit_thread.load()) {
			snd_pcm_sframes_t wrote = snd_pcm_writei(d->pcm, samples_out + offset * 2, todo);
			if (wrote >= 0) {
				offset += (unsigned int)wrote;
				todo -= (snd_pcm_uframes_t)wrote;
			} else if (wrote == -EAGAIN) {
				usleep(1000);
			} else {
				int ret = snd_pcm_recover(d->pcm, (int)wrote, 1);
				if (ret < 0) {
					fprintf(stderr, "ALSA failed and can't recover: %s\n", snd_strerror((int)wrote));
					d->active = false;
					d->exit_thread = true;
				}
			}
		}

		pace_frames += d->buffer_size;
		uint64_t now = _alsa_now_usec();
		uint64_t elapsed = now - pace_start;
		// After a stall (the device or the process stopped for a while) the
		// clock restarts instead of letting the thread catch up in a burst.
		if (elapsed > pace_frames * 1000000u / (d->mix_rate ? d->mix_rate : 1) + 1000000u) {
			pace_start = now;
			pace_frames = 0;
		}
		// A plain sleep, one system call (a timed wait on a condition
		// variable costs a second one on every wake-up), in steps of at most
		// 100 ms so that finish is answered within that.
		uint64_t wait = pace_delay_usec(pace_frames, d->mix_rate, elapsed, lead_usec);
		while (wait > 0 && !d->exit_thread.load()) {
			const uint64_t step = wait < 100000 ? wait : 100000;
			usleep((useconds_t)step);
			wait -= step;
		}
	}

	{
		std::lock_guard<std::mutex> guard(d->state_mutex);
		d->exited = true;
	}
	d->state_cond.notify_all();
}

void AudioDriverALSA::start() {
	if (device)
		device->active = true;
}

int AudioDriverALSA::get_mix_rate() const {
	return (int)mix_rate;
}

AudioDriverSW::OutputFormat AudioDriverALSA::get_output_format() const {
	return output_format;
}

void AudioDriverALSA::lock() {
	if (device)
		device->mutex.lock();
}

void AudioDriverALSA::unlock() {
	if (device)
		device->mutex.unlock();
}

void AudioDriverALSA::finish() {
	if (!device)
		return;
	std::shared_ptr<Device> d = std::move(device);
	{
		// Waits for a mix in progress; none begins after this.
		std::lock_guard<std::recursive_mutex> guard(d->mutex);
		d->exit_thread = true;
	}
	bool exited;
	{
		std::unique_lock<std::mutex> guard(d->state_mutex);
		exited = d->state_cond.wait_for(guard, std::chrono::milliseconds(answer_timeout_ms), [&d]() { return d->exited; });
		if (!exited)
			d->abandoned = true;
	}
	if (exited) {
		thread.join();
		thread_exited = true;
	} else {
		// Blocked in the device: it keeps the block, and closes the device
		// if the write ever returns.
		thread.detach();
		PRINT_WARNING("The sound device stopped taking frames for " + itos(answer_timeout_ms) + " ms: its thread is left behind.");
	}
}

AudioDriverALSA::AudioDriverALSA() {
	mix_rate = 44100;
	output_format = OUTPUT_STEREO;
	buffer_size = 0;
	channels = 2;
}

AudioDriverALSA::~AudioDriverALSA() {
	finish();
}
