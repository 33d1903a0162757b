// Ogg Vorbis stream playback from arbitrary bytes: see fuzz_stream_playback.h
// for the input layout and the oracle. Seeds: files made by oggenc from sox
// tones (8 kHz mono, 0.1 s, quality -1; 22050 Hz stereo, 0.05 s), a copy
// cut short, a copy with bytes flipped in its audio page, each after the
// five control bytes. Beside the shared oracle, a plain playback delivers a
// prefix of libvorbisfile's own decode of the same bytes.

#include "drivers/vorbis/audio_stream_ogg_vorbis.h"
#include "fuzz/fuzz_stream_playback.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	stream_fuzz::setup();
	ObjectTypeDB::register_type<AudioStreamPlaybackOGGVorbis>();
	return 0;
}

namespace {

struct MemoryReader {
	const std::vector<uint8_t> *bytes;
	size_t at = 0;
};

size_t read_memory(void *p_dst, size_t p_size, size_t p_count, void *p_source) {
	MemoryReader *m = (MemoryReader *)p_source;
	const size_t n = std::min(p_size * p_count, m->bytes->size() - m->at);
	if (n > 0) { // an empty input has no buffer to copy from
		memcpy(p_dst, m->bytes->data() + m->at, n);
	}
	m->at += n;
	return p_size ? n / p_size : 0;
}

int seek_memory(void *p_source, ogg_int64_t p_offset, int p_whence) {
	MemoryReader *m = (MemoryReader *)p_source;
	const int64_t base = p_whence == SEEK_SET ? 0 : p_whence == SEEK_CUR ? (int64_t)m->at : (int64_t)m->bytes->size();
	if (p_offset < -base || base + p_offset > (int64_t)m->bytes->size())
		return -1;
	m->at = (size_t)(base + p_offset);
	return 0;
}

long tell_memory(void *p_source) {
	return (long)((MemoryReader *)p_source)->at;
}

// libvorbisfile's own decode, read the way the playback reads it: 16-bit
// signed little-endian words, up to the first error or channel change.
bool library_decode(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_frames) {
	MemoryReader reader{ &p_file };
	ov_callbacks callbacks = { read_memory, seek_memory, nullptr, tell_memory };
	OggVorbis_File vf;
	if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0)
		return false;
	const vorbis_info *first = ov_info(&vf, -1);
	const int channels = first ? first->channels : 0;
	int16_t buffer[4096];
	while (channels > 0 && r_frames.size() < (size_t)1 << 22) {
		int link = 0;
		const long got = ov_read(&vf, (char *)buffer, sizeof(buffer), 0, 2, 1, &link);
		const vorbis_info *vi = ov_info(&vf, link);
		if (got <= 0 || !vi || vi->channels != channels)
			break;
		r_frames.insert(r_frames.end(), buffer, buffer + got / 2);
	}
	ov_clear(&vf);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	stream_fuzz::run(p_data, p_size, stream_fuzz::open_file_stream<AudioStreamPlaybackOGGVorbis>, library_decode);
	return 0;
}
