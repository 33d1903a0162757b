// The Musepack playback over a file from memory: the file is registered as
// an in-memory file and read through `FileAccess` by the playback's reader,
// exactly as from disk: stream information, the channel refusal, frame
// decoding and conversion, looping back to byte 0.
//
// Input and oracle: see fuzz_stream_playback.h. Besides, every playback is
// mono or stereo within a stream player's limits, with a minimum buffer of
// 9216 / channels frames.

#include <cstdint>

#include "drivers/mpc/audio_stream_mpc.h"
#include "fuzz/fuzz_stream_playback.h"

namespace {

Ref<AudioStreamPlayback> mpc_open(const Vector<uint8_t> &, stream_fuzz::Source &r_source) {
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(stream_fuzz::FILE_PATH);
	Ref<AudioStreamPlayback> playback = stream->instance_playback();
	stream_fuzz::check(playback.is_valid());
	stream_fuzz::check_mono_or_stereo(playback.ptr());
	stream_fuzz::check(playback->get_minimum_buffer_size() * playback->get_channels() == 9216);
	// The playback does not tell whether its file opened.
	r_source = stream_fuzz::Source::unreported;
	return playback;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, mpc_open);
	return 0;
}
