// The Musepack playback over a file from memory: the file is registered as
// an in-memory file and read through `FileAccess` by the playback's reader,
// exactly as from disk: stream information, the channel refusal, frame
// decoding and conversion, looping back to byte 0.
//
// Input: the two control bytes of fuzz_audio_stream_check.h, then the file.
// Oracle: that header's (bounds, shape, termination, determinism); besides,
// a playback reports one or two channels and a minimum buffer of
// 9216 / channels frames.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/file_access_memory.h"
#include "core/object_type_db.h"
#include "drivers/mpc/audio_stream_mpc.h"
#include "fuzz/fuzz_audio_stream_check.h"

namespace {

const char *const mpc_fuzz_path = "res://fuzz.mpc";

std::vector<int16_t> mpc_run(uint8_t p_flags, uint8_t p_calls) {
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(mpc_fuzz_path);
	Ref<AudioStreamPlayback> playback = stream->instance_playback();
	stream_check(playback->get_minimum_buffer_size() * playback->get_channels() == 9216);
	return stream_drive(playback.ptr(), p_flags, p_calls);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	atexit([]() {
		FileAccessMemory::cleanup();
		ObjectTypeDB::cleanup();
	});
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
	FileAccessMemory::register_file(mpc_fuzz_path, file);
	const std::vector<int16_t> first = mpc_run(p_data[0], p_data[1]);
	const std::vector<int16_t> second = mpc_run(p_data[0], p_data[1]);
	stream_check(first == second);
	return 0;
}
