// Opus stream playback from arbitrary bytes: see fuzz_stream_playback.h for
// the input layout and the oracle. Seeds: files made by opusenc from sox
// tones (mono 0.1 s, stereo 0.05 s, at 8 kbit/s), a mono link chained to a
// stereo one, a copy cut short, a copy with bytes flipped in its audio,
// each after the five control bytes.

#include "drivers/opus/audio_stream_opus.h"
#include "fuzz/fuzz_stream_playback.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	ObjectTypeDB::register_type<AudioStreamPlaybackOpus>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, stream_fuzz::open_file_stream<AudioStreamPlaybackOpus>);
	return 0;
}
