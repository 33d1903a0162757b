#include "drivers/alsa/audio_driver_alsa.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/memory.h"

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

Error AudioDriverALSA::init() {
	active = false;
	thread_exited = false;
	exit_thread = false;
	pcm_open = false;
	samples_in = nullptr;
	samples_out = nullptr;

	mix_rate = 44100;
	output_format = OUTPUT_STEREO;
	channels = 2;

	int status;
	snd_pcm_hw_params_t *hwparams = nullptr;
	snd_pcm_sw_params_t *swparams = nullptr;

	status = snd_pcm_open(&pcm_handle, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
	if (status >= 0) {
		// Every step below runs only while the previous ones succeeded;
		// the first failure is printed once, then the device is closed.
		snd_pcm_hw_params_alloca(&hwparams);
		memset(hwparams, 0, snd_pcm_hw_params_sizeof());
		snd_pcm_sw_params_alloca(&swparams);
		memset(swparams, 0, snd_pcm_sw_params_sizeof());

		snd_pcm_uframes_t period_size = 0;
		unsigned int periods = 2;

		status = snd_pcm_hw_params_any(pcm_handle, hwparams);
		if (status >= 0)
			status = snd_pcm_hw_params_set_access(pcm_handle, hwparams, SND_PCM_ACCESS_RW_INTERLEAVED);
		if (status >= 0)
			status = snd_pcm_hw_params_set_format(pcm_handle, hwparams, SND_PCM_FORMAT_S16_LE);
		if (status >= 0)
			status = snd_pcm_hw_params_set_channels(pcm_handle, hwparams, 2);
		if (status >= 0)
			status = snd_pcm_hw_params_set_rate_near(pcm_handle, hwparams, &mix_rate, nullptr);
		if (status >= 0) {
			int latency = DEFAULT_OUTPUT_LATENCY_MS;
			if (Globals::get_singleton()) {
				latency = GLOBAL_DEF("audio/output_latency", DEFAULT_OUTPUT_LATENCY_MS);
			}
			if (latency <= 0) {
				latency = DEFAULT_OUTPUT_LATENCY_MS; // a project's 0 or -1 would wrap to a huge period
			}
			buffer_size = period_frames((unsigned int)latency, mix_rate);
			period_size = buffer_size;
			status = snd_pcm_hw_params_set_period_size_near(pcm_handle, hwparams, &period_size, nullptr);
			if (status >= 0)
				buffer_size = (unsigned int)period_size;
		}
		if (status >= 0)
			status = snd_pcm_hw_params_set_periods_near(pcm_handle, hwparams, &periods, nullptr);
		if (status >= 0)
			status = snd_pcm_hw_params(pcm_handle, hwparams);
		if (status >= 0)
			status = snd_pcm_sw_params_current(pcm_handle, swparams);
		if (status >= 0)
			status = snd_pcm_sw_params_set_avail_min(pcm_handle, swparams, buffer_size);
		if (status >= 0)
			status = snd_pcm_sw_params_set_start_threshold(pcm_handle, swparams, 1);
		if (status >= 0)
			status = snd_pcm_sw_params(pcm_handle, swparams);

		if (status < 0) {
			fprintf(stderr, "ALSA ERR: %s\n", snd_strerror(status));
			snd_pcm_close(pcm_handle);
			pcm_handle = nullptr;
		}
	} else {
		pcm_handle = nullptr;
	}

	if (status < 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' status<0 ' is true. returned: ERR_CANT_OPEN");
		return ERR_CANT_OPEN;
	}

	pcm_open = true;
	unsigned int count = buffer_size * channels;
	if (count) {
		samples_in = memnew_arr(int32_t, count);
		samples_out = memnew_arr(int16_t, count);
		memset(samples_in, 0, sizeof(int32_t) * count);
		memset(samples_out, 0, sizeof(int16_t) * count);
	}

	snd_pcm_nonblock(pcm_handle, 0);

	mutex = Mutex::create(true);
	thread = Thread::create(AudioDriverALSA::thread_func, this);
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

void AudioDriverALSA::thread_func(void *p_udata) {
	AudioDriverALSA *ad = (AudioDriverALSA *)p_udata;
	unsigned int count = ad->buffer_size * ad->channels;

	// Pacing: a real device blocks in snd_pcm_writei once its buffer is
	// full, but the null sink and the file plugin take frames as fast as
	// they come, which would keep a core busy mixing sound nobody hears.
	// The thread therefore never runs further ahead of the wall clock than
	// the device buffer (two periods) plus one period; a blocking device
	// never gets that far ahead, so it is never delayed.
	const uint64_t period_usec = ad->mix_rate ? (uint64_t)ad->buffer_size * 1000000u / ad->mix_rate : 0;
	const uint64_t lead_usec = period_usec * 3;
	uint64_t pace_start = _alsa_now_usec();
	uint64_t pace_frames = 0;

	while (!ad->exit_thread.load()) {
		if (!ad->active.load()) {
			if (count)
				memset(ad->samples_out, 0, sizeof(int16_t) * count);
		} else {
			ad->lock();
			ad->audio_server_process((int)ad->buffer_size, ad->samples_in);
			ad->unlock();
			if (count)
				convert_period(ad->samples_in, ad->samples_out, count);
			if (ad->exit_thread.load())
				break;
		}

		snd_pcm_uframes_t todo = ad->buffer_size;
		unsigned int offset = 0; // in frames
		while (todo) {
			if (ad->exit_thread.load())
				break;
			snd_pcm_sframes_t wrote = snd_pcm_writei(ad->pcm_handle, ad->samples_out + offset * ad->channels, todo);
			if (wrote >= 0) {
				offset += (unsigned int)wrote;
				todo -= (snd_pcm_uframes_t)wrote;
			} else if (wrote == -EAGAIN) {
				usleep(1000);
			} else {
				int ret = snd_pcm_recover(ad->pcm_handle, (int)wrote, 1);
				if (ret < 0) {
					fprintf(stderr, "ALSA failed and can't recover: %s\n", snd_strerror((int)wrote));
					ad->active = false;
					ad->exit_thread = true;
					break;
				}
			}
		}

		pace_frames += ad->buffer_size;
		uint64_t now = _alsa_now_usec();
		uint64_t elapsed = now - pace_start;
		// After a stall (the device or the process stopped for a while) the
		// clock restarts instead of letting the thread catch up in a burst.
		if (elapsed > pace_frames * 1000000u / (ad->mix_rate ? ad->mix_rate : 1) + 1000000u) {
			pace_start = now;
			pace_frames = 0;
		}
		uint64_t wait = pace_delay_usec(pace_frames, ad->mix_rate, elapsed, lead_usec);
		while (wait > 0 && !ad->exit_thread.load()) {
			uint64_t step = wait < 20000 ? wait : 20000;
			usleep((useconds_t)step);
			wait -= step;
		}
	}

	ad->thread_exited = true;
}

void AudioDriverALSA::start() {
	active = true;
}

int AudioDriverALSA::get_mix_rate() const {
	return (int)mix_rate;
}

AudioDriverSW::OutputFormat AudioDriverALSA::get_output_format() const {
	return output_format;
}

void AudioDriverALSA::lock() {
	if (!thread || !mutex)
		return;
	mutex->lock();
}

void AudioDriverALSA::unlock() {
	if (!thread || !mutex)
		return;
	mutex->unlock();
}

void AudioDriverALSA::finish() {
	if (!thread)
		return;

	exit_thread = true;
	Thread::wait_to_finish(thread);

	if (pcm_open) {
		snd_pcm_close(pcm_handle);
		pcm_handle = nullptr;
		pcm_open = false;
	}

	if (samples_in) {
		memdelete_arr(samples_in);
		samples_in = nullptr;
	}
	if (samples_out) {
		memdelete_arr(samples_out);
		samples_out = nullptr;
	}

	memdelete(thread);
	thread = nullptr;
	if (mutex) {
		memdelete(mutex);
		mutex = nullptr;
	}
}

AudioDriverALSA::AudioDriverALSA() {
	thread = nullptr;
	mutex = nullptr;
	pcm_handle = nullptr;
	samples_in = nullptr;
	samples_out = nullptr;
	mix_rate = 44100;
	output_format = OUTPUT_STEREO;
	buffer_size = 0;
	channels = 2;
	active = false;
	thread_exited = false;
	exit_thread = false;
	pcm_open = false;
}

AudioDriverALSA::~AudioDriverALSA() {
}
