// The Speex playback over an Ogg Speex file from memory (the resource holds
// the whole file, so the playback never reads the disk): header checks, page
// and packet splitting, granule trims, decoding, looping.
//
// Input: the two control bytes of fuzz_audio_stream_check.h, then the file.
// Oracle: that header's (bounds, shape, termination, determinism); besides,
// a playback that set itself up reports one frame of 160, 320 or 640 samples
// times 1 to 10 frames per packet as its minimum buffer.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/object_type_db.h"
#include "drivers/speex/audio_stream_speex.h"
#include "fuzz/fuzz_audio_stream_check.h"

namespace {

std::vector<int16_t> speex_run(const Vector<uint8_t> &p_file, uint8_t p_flags, uint8_t p_calls) {
	Ref<AudioStreamPlaybackSpeex> playback = memnew(AudioStreamPlaybackSpeex);
	playback->set_data(p_file);
	if (playback->is_loaded()) {
		const int packet = playback->get_minimum_buffer_size();
		bool whole = false;
		for (int frame : { 160, 320, 640 }) {
			whole = whole || (packet % frame == 0 && packet / frame >= 1 && packet / frame <= 10);
		}
		stream_check(whole);
	}
	return stream_drive(playback.ptr(), p_flags, p_calls);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	atexit([]() { ObjectTypeDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2 || p_size > 1 << 20) {
		return 0;
	}
	Vector<uint8_t> file;
	file.resize((int)p_size - 2);
	if (p_size > 2) {
		memcpy(file.ptr(), p_data + 2, p_size - 2);
	}
	const std::vector<int16_t> first = speex_run(file, p_data[0], p_data[1]);
	const std::vector<int16_t> second = speex_run(file, p_data[0], p_data[1]);
	stream_check(first == second);
	return 0;
}
