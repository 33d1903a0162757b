#pragma once

// What the stream-format fuzz targets check on a playback made from fuzz
// bytes. The input starts with two control bytes, then the file:
// - byte 0: bit 0 loops the playback; the rest seeds the sizes of the mix
//   calls, drawn from a table of the edges the formats care about (one
//   packet or frame of room, the 1024-frame floor, 0, a whole ring);
// - byte 1: how many mix calls (at most 63), with a stop and a replay in the
//   middle when bit 6 is set.
//
// Oracle, for any input: every call ends; mix returns 0 <= n <= frames and
// writes only inside the room it is given (the buffer is allocated at that
// exact size, so the address sanitizer sees any overrun); the channel count,
// rate and minimum buffer size never change from what the playback reported
// when it was made, and stay inside what a stream player accepts; a playback
// that stopped by itself mixes nothing more; and a second playback made
// from the same bytes and driven the same way delivers the same frames
// (decoding depends on the bytes alone).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_stream.h"

namespace {

struct StreamShape {
	int channels;
	int rate;
	int minimum_buffer;

	bool operator==(const StreamShape &p_other) const {
		return channels == p_other.channels && rate == p_other.rate && minimum_buffer == p_other.minimum_buffer;
	}
};

inline void stream_check(bool p_ok) {
	if (!p_ok)
		abort();
}

inline StreamShape stream_shape_of(const AudioStreamPlayback *p_playback) {
	return { p_playback->get_channels(), p_playback->get_mix_rate(), p_playback->get_minimum_buffer_size() };
}

// Drives p_playback by the control bytes and returns every frame it
// delivered, in order.
inline std::vector<int16_t> stream_drive(AudioStreamPlayback *p_playback, uint8_t p_flags, uint8_t p_calls) {
	static const int sizes[] = { 0, 1, 160, 161, 640, 1023, 1024, 1025, 2304, 2305, 4096, 4608, 4609, 8192, 32767, 70000 };
	const StreamShape shape = stream_shape_of(p_playback);
	stream_check(shape.channels == 1 || shape.channels == 2);
	stream_check(shape.rate >= 1 && shape.rate <= 192000);
	stream_check(shape.minimum_buffer >= 1 && shape.minimum_buffer <= 1 << 16);

	std::vector<int16_t> out;
	uint32_t seed = p_flags >> 1;
	p_playback->set_loop(p_flags & 1);
	p_playback->play(0);
	const int calls = p_calls & 63;
	// Past about ten seconds of sound a looping input has shown what it has.
	for (int i = 0; i < calls && out.size() < (size_t)1 << 19; i++) {
		if ((p_calls & 64) && i == calls / 2) {
			p_playback->stop();
			stream_check(!p_playback->is_playing());
			p_playback->play(0);
		}
		seed = seed * 1103515245u + 12345u;
		const int frames = sizes[(seed >> 16) & 15];
		const bool was_playing = p_playback->is_playing();
		std::vector<int16_t> buffer((size_t)frames * shape.channels);
		const int n = p_playback->mix(buffer.data(), frames);
		stream_check(n >= 0 && n <= frames);
		stream_check(was_playing || n == 0);
		stream_check(stream_shape_of(p_playback) == shape);
		out.insert(out.end(), buffer.begin(), buffer.begin() + (size_t)n * shape.channels);
	}
	p_playback->stop();
	stream_check(stream_shape_of(p_playback) == shape);
	return out;
}

} // namespace
