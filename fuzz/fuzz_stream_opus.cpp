// Opus stream playback from arbitrary bytes: see fuzz_file_stream.h for the
// input layout and the oracle. Seeds: files made by opusenc from sox tones
// (mono 0.1 s, stereo 0.05 s, at 8 kbit/s), a mono link chained to a stereo
// one, a copy cut short, a copy with bytes flipped in its audio, each after
// the five option bytes.

#include "drivers/opus/audio_stream_opus.h"
#include "fuzz/fuzz_file_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	file_stream_fuzz::setup();
	ObjectTypeDB::register_type<AudioStreamPlaybackOpus>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	file_stream_fuzz::run(memnew(AudioStreamPlaybackOpus), p_data, p_size);
	return 0;
}
