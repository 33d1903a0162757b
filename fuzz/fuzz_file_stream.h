#pragma once

// The shared body of the file-backed stream targets (Ogg Vorbis, Opus).
//
// Input: one byte of options, two bytes of mix sizes, one byte of start
// time, one byte of loop restart time, then the file, served from memory as
// "res://fuzz_stream". Options: bit 0 loop, bit 1 a restart time (the
// fifth byte / 32 seconds), bit 2 a second play after a stop.
//
// The playback is set up and driven the way a stream player drives it: play,
// then mix calls of 0 to 70000 frames of room (the buffer exactly that
// large, so a write past it is caught) until it stops or 48 calls were made.
// Oracle: every call returns 0 <= n <= frames; the channel count, mix rate
// and length read after set_file never change; the position stays finite and
// not negative; and the whole run ends (libFuzzer's timeout and memory cap
// watch the rest).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/object_type_db.h"
#include "drivers/audio/file_stream_playback.h"
#include "fuzz/fuzz_core_setup.h"

namespace file_stream_fuzz {

inline void check(bool p_ok) {
	if (!p_ok)
		abort();
}

inline void setup() {
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	// Freed at exit, so the leak check sees nothing.
	atexit([]() { ObjectTypeDB::cleanup(); });
}

inline void mix_until_stopped(FileStreamPlayback *p_pb, FuzzReader &p_sizes, int p_channels) {
	const int rate = p_pb->get_mix_rate();
	const float length = p_pb->get_length();
	// Up to a million samples of room in all.
	const int max_frames = p_channels > 0 ? std::min(70000, (1 << 20) / p_channels) : 0;
	for (int call = 0; call < 48 && p_pb->is_playing(); call++) {
		int frames = max_frames ? (int)((p_sizes.u16() * 37u) % (unsigned)(max_frames + 1)) : 0;
		std::vector<int16_t> buf((size_t)frames * (size_t)p_channels + 1);
		int n = p_pb->mix(buf.data(), frames);
		check(n >= 0 && n <= frames);
		check(p_pb->get_channels() == p_channels);
		check(p_pb->get_mix_rate() == rate);
		check(p_pb->get_length() == length || std::isnan(length));
		float pos = p_pb->get_pos();
		check(std::isfinite(pos) && pos >= 0);
	}
}

inline void run(Ref<FileStreamPlayback> p_pb, const uint8_t *p_data, size_t p_size) {
	if (p_size < 5 || p_size > (1 << 20))
		return;
	const uint8_t options = p_data[0];
	FuzzReader sizes(p_data + 1, 2);
	const float start = p_data[3] / 64.0f;
	const float restart = p_data[4] / 32.0f;
	Vector<uint8_t> file;
	file.resize((int)(p_size - 5));
	if (p_size > 5)
		memcpy(file.ptr(), p_data + 5, p_size - 5);
	FileAccessMemory::register_file("res://fuzz_stream", file);

	Error err = p_pb->set_file("res://fuzz_stream");
	const int channels = p_pb->get_channels();
	if (err == OK)
		check(channels > 0 && p_pb->get_mix_rate() > 0);
	p_pb->set_loop(options & 1);
	if (options & 2)
		p_pb->set_loop_restart_time(restart);
	p_pb->play(start);
	check(err == OK || !p_pb->is_playing());
	mix_until_stopped(p_pb.ptr(), sizes, channels);
	if (options & 4) {
		p_pb->stop();
		check(!p_pb->is_playing());
		p_pb->play(0);
		mix_until_stopped(p_pb.ptr(), sizes, channels);
	}
	p_pb->stop();
	FileAccessMemory::cleanup();
}

} // namespace file_stream_fuzz
