#include "servers/audio/audio_server_sw.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/os/os.h"

AudioServerSW *AudioServerSW::singleton = nullptr;

void AudioServerSW::driver_process(int p_frames, int32_t *p_buffer) {
	CHECK_COND(p_frames < 0);
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	int channels = 2;
	if (driver) {
		AudioDriverSW::OutputFormat format = driver->get_output_format();
		if (format == AudioDriverSW::OUTPUT_QUAD || format == AudioDriverSW::OUTPUT_5_1)
			channels = 4;
	}
	memset(p_buffer, 0, sizeof(int32_t) * (size_t)p_frames * (size_t)channels);
}

void AudioServerSW::init() {
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	if (driver)
		driver->start();
}

void AudioServerSW::finish() {
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	if (driver)
		driver->finish();
}

AudioServerSW::AudioServerSW(SampleManagerSW *p_sample_manager) :
		sample_manager(p_sample_manager) {
	singleton = this;
}

AudioServerSW::~AudioServerSW() {
	if (singleton == this)
		singleton = nullptr;
}

AudioDriverSW *AudioDriverSW::singleton = nullptr;

void AudioDriverSW::audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_mix_time) {
	if (p_update_mix_time) {
		_mix_amount += (uint64_t)p_frames;
		_last_mix_time = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	}
	if (AudioServerSW::get_singleton()) {
		AudioServerSW::get_singleton()->driver_process(p_frames, p_buffer);
	} else {
		int channels = (get_output_format() == OUTPUT_QUAD || get_output_format() == OUTPUT_5_1) ? 4 : 2;
		memset(p_buffer, 0, sizeof(int32_t) * (size_t)p_frames * (size_t)channels);
	}
}

AudioDriverSW::AudioDriverSW() {
	_last_mix_time = 0;
	_mix_amount = 0;
}

AudioDriverSW::~AudioDriverSW() {
	if (singleton == this)
		singleton = nullptr;
}

AudioDriverSW *AudioDriverManagerSW::drivers[MAX_DRIVERS];
int AudioDriverManagerSW::driver_count = 0;

void AudioDriverManagerSW::add_driver(AudioDriverSW *p_driver) {
	CHECK_COND(driver_count >= MAX_DRIVERS);
	drivers[driver_count++] = p_driver;
}

int AudioDriverManagerSW::get_driver_count() {
	return driver_count;
}

AudioDriverSW *AudioDriverManagerSW::get_driver(int p_driver) {
	CHECK_INDEX_V(p_driver, driver_count, nullptr);
	return drivers[p_driver];
}
