// Ogg Vorbis stream playback from arbitrary bytes: see fuzz_stream_playback.h
// for the input layout and the oracle. Seeds: files made by oggenc from sox
// tones (8 kHz mono, 0.1 s, quality -1; 22050 Hz stereo, 0.05 s), a copy
// cut short, a copy with bytes flipped in its audio page, each after the
// five control bytes.

#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "fuzz/fuzz_stream_playback.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	ObjectTypeDB::register_type<AudioStreamPlaybackOGGVorbis>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, stream_fuzz::open_file_stream<AudioStreamPlaybackOGGVorbis>);
	return 0;
}
