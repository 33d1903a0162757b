#pragma once

// The shared body of the stream playback targets (stream_vorbis,
// stream_opus, stream_speex, stream_mpc): a playback made from fuzz bytes
// and driven the way a stream player drives it, twice.
//
// Input: five control bytes, then the file. The file is served from memory
// as `FILE_PATH` and also handed to the target's opener as bytes (a format
// whose resource holds the whole file takes it from there).
// - byte 0, options: bit 0 loops; bit 1 sets a loop restart time (byte 4);
//   bit 2 stops and plays again from 0 halfway through the mix calls; bit 3
//   draws each mix call's room from 0 to 70000 frames instead of from the
//   table of edges below;
// - byte 1: how many mix calls, 0 to 63 (bits 6 and 7 are ignored);
// - byte 2: the seed of the rooms. The table holds the edges the formats
//   care about: nothing, one frame, a Speex frame (160, 320, 640), the
//   1024-frame floor of the file-backed playbacks, a Musepack frame at one
//   and two channels (2304, 4608) and one past them, a whole ring;
// - byte 3: where the first play starts, in 64ths of a second;
// - byte 4: the loop restart time, in 32nds of a second.
//
// Oracle, for any input:
// - every call ends (libFuzzer's timeout and memory cap watch the rest);
// - mix returns 0 <= n <= frames and writes only inside the room it is
//   given: the buffer is allocated at exactly that size, so the address
//   sanitizer sees any overrun;
// - a playback that took its file reports a channel count and a rate above
//   0 and a minimum buffer of 1 to 65536 frames; one that refused it does
//   not play;
// - the channel count, rate and minimum buffer never change from what the
//   playback reported when it was made, nor does the length (unless NaN);
// - the position stays finite and not negative;
// - a playback that is not playing (stopped by itself) mixes nothing;
// - a second playback made from the same bytes and driven the same way
//   delivers the same frames: decoding depends on the bytes alone.
// Each target's opener adds what its format promises on top.
// A target may also name the codec library's own straight decode of the
// file (every frame up to its first error or a change of channel count): a
// playback driven plainly (from 0, no loop, no restart, no replay) then
// delivers a prefix of those frames, the same samples in the same order.
// Where the target's decode also says the file gives a playback no reason to
// stop early, a plain playback that stopped by itself delivered all of them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_stream.h"

namespace stream_fuzz {

constexpr const char *FILE_PATH = "res://fuzz_stream";
constexpr size_t CONTROL_BYTES = 5;

// Whether the playback took the file it was made from.
enum class Source {
	opened,
	refused,
	unreported, // the format does not say; its shape is checked all the same
};

// Makes one playback from the file (at FILE_PATH, and p_file).
using Opener = Ref<AudioStreamPlayback> (*)(const Vector<uint8_t> &p_file, Source &r_source);

// The library's straight decode of p_file into r_frames (interleaved), false
// when the library does not open it.
using LibraryDecode = bool (*)(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_frames);
// The same, also setting r_whole when a plain playback that ends by itself
// must have delivered every one of r_frames.
using LibraryDecodeWhole = bool (*)(const std::vector<uint8_t> &p_file, std::vector<int16_t> &r_frames, bool &r_whole);

inline void check(bool p_ok) {
	if (!p_ok)
		abort();
}

struct Shape {
	int channels;
	int rate;
	int minimum_buffer;

	bool operator==(const Shape &p_other) const {
		return channels == p_other.channels && rate == p_other.rate && minimum_buffer == p_other.minimum_buffer;
	}
};

inline Shape shape_of(const AudioStreamPlayback *p_playback) {
	return { p_playback->get_channels(), p_playback->get_mix_rate(), p_playback->get_minimum_buffer_size() };
}

// For the formats that describe every playback, opened or not, within what
// a stream player accepts: mono or stereo, 1 to 192000 Hz.
inline void check_mono_or_stereo(const AudioStreamPlayback *p_playback) {
	const Shape shape = shape_of(p_playback);
	check(shape.channels == 1 || shape.channels == 2);
	check(shape.rate >= 1 && shape.rate <= 192000);
	check(shape.minimum_buffer >= 1 && shape.minimum_buffer <= 1 << 16);
}

// The opener of the playbacks that read their file through `FileAccess`
// (`set_file` returns whether the header was read).
template <class T>
Ref<AudioStreamPlayback> open_file_stream(const Vector<uint8_t> &, Source &r_source) {
	T *playback = memnew(T);
	Ref<AudioStreamPlayback> ref = playback;
	r_source = playback->set_file(FILE_PATH) == OK ? Source::opened : Source::refused;
	return ref;
}

inline void setup() {
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	// Freed at exit, so the leak check sees nothing.
	atexit([]() {
		FileAccessMemory::cleanup();
		ObjectTypeDB::cleanup();
	});
}

struct Controls {
	uint8_t options;
	int calls;
	uint8_t size_seed;
	float start;   // seconds
	float restart; // seconds
};

// Makes a playback with p_open, drives it by p_controls and returns every
// frame it delivered, in order; r_ended tells whether it started playing and
// then stopped by itself.
inline std::vector<int16_t> drive(Opener p_open, const Vector<uint8_t> &p_file, const Controls &p_controls, bool *r_ended = nullptr) {
	static const int sizes[] = { 0, 1, 160, 161, 640, 1023, 1024, 1025, 2304, 2305, 4096, 4608, 4609, 8192, 32767, 70000 };
	Source source = Source::unreported;
	Ref<AudioStreamPlayback> playback = p_open(p_file, source);
	check(playback.is_valid());
	const Shape shape = shape_of(playback.ptr());
	if (source == Source::opened) {
		check(shape.channels > 0 && shape.rate > 0);
		check(shape.minimum_buffer >= 1 && shape.minimum_buffer <= 1 << 16);
	}
	const float length = playback->get_length();

	playback->set_loop(p_controls.options & 1);
	if (p_controls.options & 2)
		playback->set_loop_restart_time(p_controls.restart);
	playback->play(p_controls.start);
	check(source != Source::refused || !playback->is_playing());
	const bool started = playback->is_playing();

	std::vector<int16_t> out;
	uint32_t seed = p_controls.size_seed;
	// Past about ten seconds of sound a looping input has shown what it has
	// (and never more than half a million samples).
	const size_t ten_seconds = (size_t)std::clamp(shape.rate, 0, 1 << 20) * (size_t)std::clamp(shape.channels, 0, 1 << 8) * 10;
	const size_t most = std::min((size_t)1 << 19, ten_seconds);
	for (int i = 0; i < p_controls.calls && out.size() < most; i++) {
		if ((p_controls.options & 4) && i == p_controls.calls / 2) {
			playback->stop();
			check(!playback->is_playing());
			playback->play(0);
		}
		seed = seed * 1103515245u + 12345u;
		int frames = (p_controls.options & 8) ? (int)((seed >> 8) % 70001u) : sizes[(seed >> 16) & 15];
		// Up to a million samples of room, whatever the channel count.
		if (shape.channels > 0)
			frames = std::min(frames, (1 << 20) / shape.channels);
		const bool was_playing = playback->is_playing();
		// Left unset: only what mix wrote is read back.
		std::unique_ptr<int16_t[]> buffer(new int16_t[(size_t)frames * (size_t)std::max(shape.channels, 0)]);
		const int n = playback->mix(buffer.get(), frames);
		check(n >= 0 && n <= frames);
		check(was_playing || n == 0);
		check(shape_of(playback.ptr()) == shape);
		check(playback->get_length() == length || std::isnan(length));
		const float pos = playback->get_pos();
		check(std::isfinite(pos) && pos >= 0);
		out.insert(out.end(), buffer.get(), buffer.get() + (size_t)n * shape.channels);
	}
	if (r_ended)
		*r_ended = started && !playback->is_playing();
	playback->stop();
	check(!playback->is_playing());
	check(shape_of(playback.ptr()) == shape);
	return out;
}

// The whole run of one input.
inline void run_checked(const uint8_t *p_data, size_t p_size, Opener p_open, LibraryDecode p_library, LibraryDecodeWhole p_library_whole) {
	if (p_size < CONTROL_BYTES || p_size > (1 << 20))
		return;
	Controls controls;
	controls.options = p_data[0];
	controls.calls = p_data[1] & 63;
	controls.size_seed = p_data[2];
	controls.start = p_data[3] / 64.0f;
	controls.restart = p_data[4] / 32.0f;
	Vector<uint8_t> file;
	file.resize((int)(p_size - CONTROL_BYTES));
	if (p_size > CONTROL_BYTES)
		memcpy(file.ptr(), p_data + CONTROL_BYTES, p_size - CONTROL_BYTES);
	FileAccessMemory::register_file(FILE_PATH, file);

	bool ended = false;
	const std::vector<int16_t> first = drive(p_open, file, controls, &ended);
	const std::vector<int16_t> second = drive(p_open, file, controls);
	check(first == second);
	if ((p_library || p_library_whole) && (controls.options & 7) == 0 && p_data[3] == 0) {
		std::vector<int16_t> straight;
		const std::vector<uint8_t> bytes(p_data + CONTROL_BYTES, p_data + p_size);
		bool whole = false;
		if (p_library ? p_library(bytes, straight) : p_library_whole(bytes, straight, whole)) {
			check(first.size() <= straight.size());
			check(std::equal(first.begin(), first.end(), straight.begin()));
			check(!(whole && ended) || first.size() == straight.size());
		}
	}
	FileAccessMemory::cleanup();
}

inline void run(const uint8_t *p_data, size_t p_size, Opener p_open, LibraryDecode p_library = nullptr) {
	run_checked(p_data, p_size, p_open, p_library, nullptr);
}

inline void run(const uint8_t *p_data, size_t p_size, Opener p_open, LibraryDecodeWhole p_library) {
	run_checked(p_data, p_size, p_open, nullptr, p_library);
}

} // namespace stream_fuzz
