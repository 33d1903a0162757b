// Opus stream playback from arbitrary bytes: see fuzz_stream_playback.h for
// the input layout and the oracle. Seeds: files made by opusenc from sox
// tones (mono 0.1 s, stereo 0.05 s, at 8 kbit/s), a mono link chained to a
// stereo one, a copy cut short, a copy with bytes flipped in its audio,
// each after the five control bytes. Beside the shared oracle, a plain
// playback delivers a prefix of libopusfile's own decode of the same bytes.

#include "drivers/opus/audio_stream_opus.h"
#include "fuzz/fuzz_stream_playback.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	ObjectTypeDB::register_type<AudioStreamPlaybackOpus>();
	return 0;
}

namespace {

// libopusfile's own decode of the bytes (from memory, undithered as the
// playback reads it), up to the first error or channel change.
bool library_decode(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_frames) {
	OggOpusFile *of = op_open_memory(p_file.data(), p_file.size(), nullptr);
	if (!of)
		return false;
	op_set_dither_enabled(of, 0);
	const int channels = op_channel_count(of, -1);
	opus_int16 buffer[5760 * 2];
	while (r_frames.size() < (size_t)1 << 22) {
		int link = 0;
		const int got = op_read(of, buffer, 5760 * 2, &link);
		if (got <= 0 || op_channel_count(of, link) != channels)
			break;
		r_frames.insert(r_frames.end(), buffer, buffer + (size_t)got * channels);
	}
	op_free(of);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, stream_fuzz::open_file_stream<AudioStreamPlaybackOpus>, library_decode);
	return 0;
}
