// The Speex playback over an Ogg Speex file from memory (the resource holds
// the whole file, so the playback never reads the disk): header checks, page
// and packet splitting, granule trims, decoding, looping.
//
// Input and oracle: see fuzz_stream_playback.h. Besides, every playback is
// mono or stereo within a stream player's limits, and one that set itself up
// reports one frame of 160, 320 or 640 samples times 1 to 10 frames per
// packet as its minimum buffer.

#include <cstdint>

#include "drivers/speex/audio_stream_speex.h"
#include "fuzz/fuzz_stream_playback.h"

namespace {

Ref<AudioStreamPlayback> speex_open(const Vector<uint8_t> &p_file, stream_fuzz::Source &r_source) {
	AudioStreamPlaybackSpeex *playback = memnew(AudioStreamPlaybackSpeex);
	Ref<AudioStreamPlayback> ref = playback;
	playback->set_data(p_file);
	stream_fuzz::check_mono_or_stereo(playback);
	r_source = playback->is_loaded() ? stream_fuzz::Source::opened : stream_fuzz::Source::refused;
	if (playback->is_loaded()) {
		const int packet = playback->get_minimum_buffer_size();
		bool whole = false;
		for (int frame : { 160, 320, 640 }) {
			whole = whole || (packet % frame == 0 && packet / frame >= 1 && packet / frame <= 10);
		}
		stream_fuzz::check(whole);
	}
	return ref;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, speex_open);
	return 0;
}
