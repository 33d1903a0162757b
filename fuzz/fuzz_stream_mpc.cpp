// The Musepack playback over a file from memory: the file is registered as
// an in-memory file and read through `FileAccess` by the playback's reader,
// exactly as from disk: stream information, the channel refusal, frame
// decoding and conversion, looping back to byte 0.
//
// Input and oracle: see fuzz_stream_playback.h. Besides, every playback is
// mono or stereo within a stream player's limits, with a minimum buffer of
// 9216 / channels frames, and a plain playback delivers a prefix of
// libmpcdec's own decode of the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>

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

struct MemorySource {
	const std::vector<uint8_t> *bytes;
	int32_t at = 0;
};

mpc_int32_t read_memory(mpc_reader *p_reader, void *p_dst, mpc_int32_t p_size) {
	MemorySource *m = (MemorySource *)p_reader->data;
	const int32_t n = p_size < 0 ? 0 : std::min<int32_t>(p_size, (int32_t)m->bytes->size() - m->at);
	if (n > 0) { // an empty input has no buffer to copy from
		memcpy(p_dst, m->bytes->data() + m->at, (size_t)n);
	}
	m->at += n;
	return n;
}

mpc_bool_t seek_memory(mpc_reader *p_reader, mpc_int32_t p_offset) {
	MemorySource *m = (MemorySource *)p_reader->data;
	if (p_offset < 0 || p_offset > (int32_t)m->bytes->size())
		return MPC_FALSE;
	m->at = p_offset;
	return MPC_TRUE;
}

mpc_int32_t tell_memory(mpc_reader *p_reader) {
	return ((MemorySource *)p_reader->data)->at;
}

mpc_int32_t size_of_memory(mpc_reader *p_reader) {
	return (mpc_int32_t)((MemorySource *)p_reader->data)->bytes->size();
}

mpc_bool_t memory_can_seek(mpc_reader *) {
	return MPC_TRUE;
}

// libmpcdec's own decode of the bytes, frame after frame to the end or the
// first error, each sample scaled by 32767 and rounded half away from zero
// into 16 bits.
bool library_decode(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_frames) {
	MemorySource source{ &p_file };
	mpc_reader reader = { read_memory, seek_memory, tell_memory, size_of_memory, memory_can_seek, &source };
	mpc_demux *demux = mpc_demux_init(&reader);
	if (!demux)
		return false;
	mpc_streaminfo info;
	mpc_demux_get_info(demux, &info);
	if (info.channels != 1 && info.channels != 2) {
		mpc_demux_exit(demux);
		return false;
	}
	static MPC_SAMPLE_FORMAT samples[MPC_DECODER_BUFFER_LENGTH];
	while (r_frames.size() < (size_t)1 << 22) {
		mpc_frame_info frame;
		memset(&frame, 0, sizeof(frame));
		frame.buffer = samples;
		if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1)
			break;
		for (uint32_t i = 0; i < frame.samples * info.channels; i++) {
			const float v = samples[i] * 32767.0f;
			const float r = v + (v > 0 ? 0.5f : -0.5f);
			r_frames.push_back(!(r > -32768.0f) ? -32768 : r >= 32767.0f ? 32767 : (int16_t)(int)r);
		}
	}
	mpc_demux_exit(demux);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, mpc_open, library_decode);
	return 0;
}
