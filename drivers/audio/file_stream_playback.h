#pragma once

// What the Ogg Vorbis and Opus playbacks share: a stream decoded by a library
// that reads a file through `FileAccess`, opened once by `set_file` for the
// header and the length, then reopened for every play and at every loop
// point. The file is never held in memory, and decoding goes straight into
// the caller's buffer.
//
// State (the fields below) and its invariants:
// - `channel_count` and `mix_rate` are set by `set_file` alone and never
//   change afterwards, so they describe every frame `mix` delivers, also
//   after `stop` and a later `play`: the player sizes its ring once from
//   them. A chained file whose later link has another channel count or rate
//   stops playing at that link rather than write frames of another layout
//   into the caller's buffer.
// - `stream_loaded`: `_load_stream` opened a decoder for playing and no stop
//   or reload has cleared it since; the decoder itself may already be closed
//   (at the end of a stream without loop).
// - `file_access` is owned while a decoder reads it, through
//   `decoder_file`; the decoder's close callback only closes it, the
//   playback deletes it.
// - `frame_counter` is the decoding position in frames at `mix_rate`,
//   counted from the format's start frame (0, or the Opus pre-skip).
//
// A mix call decodes only with at least `MIN_MIX_FRAMES` of room, and keeps
// decoding until less than that is left, the stream ends or an error stops
// it; with loop on it crosses the loop point inside the same call. A loop
// pass that yields no frame at all (a file that decodes nothing, or a restart
// time at its very end) ends playback instead of spinning inside mix.
//
// The format supplies the decoder calls (the `_decoder_*` hooks), its
// open-result table and its report texts (`FormatInfo`).

#include <atomic>
#include <cstdint>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "servers/audio/audio_stream.h"

class FileStreamPlayback : public AudioStreamPlayback {
public:
	enum {
		// mix declines smaller requests: a decoder read below this much room
		// would cost a call per few frames.
		MIN_MIX_FRAMES = 1024,
	};

	// A library open result with its own Error and report.
	struct OpenFailure {
		int code;
		Error error;
		const char *report;
	};

	// What differs between formats besides the decoder calls.
	struct FormatInfo {
		const OpenFailure *open_failures; // the library's listed open results
		int open_failure_count;
		const char *read_error_prefix; // followed by the path
		const char *seek_refused_report;
		// A restart at the end of the stream reopens before it looks at the
		// loop flag (the decoder then stays open at the start).
		bool reopen_before_loop_test;
	};

	// What a decoder reads through: the file it was opened on and the
	// file's length at that time.
	struct DecoderFile {
		FileAccess *file = nullptr;
		uint64_t length = 0;
	};

	// The decoder callbacks' bodies over the file the decoder was opened on
	// (each format adapts its library's signatures to these). The libraries
	// expect a plain file: a read delivers at most what is left and moves
	// the position by what it delivered, a seek inside or past the end
	// succeeds. The file kinds differ there (a memory file moves its
	// position by the whole count asked for and reports its end as soon as
	// the position stands at it, a pack file after the first short read),
	// so these never ask a file for more than it holds and judge a seek by
	// its target alone: every source then shows the decoder what the disk
	// does.
	static size_t file_read(DecoderFile *p_source, void *p_dst, size_t p_bytes);
	static int file_seek(DecoderFile *p_source, int64_t p_offset, int p_whence);
	static int64_t file_tell(DecoderFile *p_source);
	static int file_close(DecoderFile *p_source);

private:
	const FormatInfo &info;

	Error _report_open_failure(int p_code);

protected:
	FileAccess *file_access = nullptr;
	DecoderFile decoder_file; // the source the open decoder reads through
	float length = 0; // seconds, set by set_file
	String file_path;
	int64_t frame_counter = 0;
	bool stream_loaded = false;
	std::atomic<bool> playing{ false }; // cleared by mix on the sound thread, read anywhere
	int channel_count = 0;
	int mix_rate = 0; // frames per second
	bool loop_enabled = false;
	int loop_count = 0;
	bool stream_valid = false; // the last set_file succeeded
	float loop_restart_time = 0; // seconds; 0 is the start

	// Opens the decoder over p_source (its callbacks' source): 0, or the
	// library's negative result (the file is then still open and is the
	// caller's to delete).
	virtual int _decoder_open(DecoderFile *p_source) = 0;
	// Frees the decoder when one is open (its close callback closes the
	// file); nothing otherwise.
	virtual void _decoder_close() = 0;
	virtual bool _decoder_is_open() const = 0;
	// Right after the open in set_file: sets channel_count, mix_rate, length
	// and whatever else the format keeps from the header.
	virtual void _decoder_read_header() = 0;
	// Decodes up to p_frames frames of channel_count samples into p_buffer:
	// the frames written, 0 at the end of the stream, negative on an error.
	// r_channels and r_rate: the layout of the link the frames came from.
	virtual int _decoder_read(int16_t *p_buffer, int p_frames, int &r_channels, int &r_rate) = 0;
	// Moves the decoder to p_time seconds, which is frame p_frame as
	// frame_counter counts (a format seeks by whichever it takes); false
	// when refused.
	virtual bool _decoder_seek(float p_time, int64_t p_frame) = 0;
	// Where frame_counter starts after play.
	virtual int64_t _start_frame() const { return 0; }

	// p_time seconds as a frame number at mix_rate, truncated toward zero
	// (saturated at about 2^62 frames either way).
	int64_t _time_to_frame(float p_time) const;
	// Opens the file and the decoder, reporting and mapping any failure.
	Error _open_file_and_decoder();
	void _close_file();
	Error _load_stream();
	void _clear_stream();

	explicit FileStreamPlayback(const FormatInfo &p_info) :
			info(p_info) {}

public:
	// Reads the header and the length, then closes the file again.
	Error set_file(const String &p_path);

	void play(float p_from_pos = 0) override;
	void stop() override;
	bool is_playing() const override { return playing; }
	void set_loop(bool p_enable) override { loop_enabled = p_enable; }
	bool has_loop() const override { return loop_enabled; }
	void set_loop_restart_time(float p_time) override { loop_restart_time = p_time; }
	int get_loop_count() const override { return loop_count; }
	float get_pos() const override;
	void seek_pos(float p_time) override;
	int mix(int16_t *p_buffer, int p_frames) override;
	float get_length() const override;
	String get_stream_name() const override { return String(); }
	int get_channels() const override { return channel_count; }
	int get_mix_rate() const override { return mix_rate; }
	// The room mix needs before it decodes anything.
	int get_minimum_buffer_size() const override { return MIN_MIX_FRAMES; }

	~FileStreamPlayback() override;
};

// A playback that offers no position: position, length, seeking, the loop
// restart time and the loop count report 0 and are ignored, and the stream
// has no name. Its formats loop by starting over at byte 0.
class PositionlessStreamPlayback : public AudioStreamPlayback {
public:
	void set_loop_restart_time(float) override {}
	int get_loop_count() const override { return 0; }
	float get_pos() const override { return 0; }
	void seek_pos(float) override {}
	float get_length() const override { return 0; }
	String get_stream_name() const override { return ""; }
};

// The loader of one stream format: loading makes the resource from the path
// and never fails. The file-backed formats' resources keep the path only, so
// a bad file shows when a playback is made from it; the Speex resource reads
// the whole file at once and keeps no bytes when that fails.
class AudioStreamFileLoader : public ResourceFormatLoader {
	const char *extension; // lower case
	const char *resource_type;
	const char *const *handled_types; // null-terminated

protected:
	virtual Ref<AudioStream> _create(const String &p_path) const = 0;

	AudioStreamFileLoader(const char *p_extension, const char *p_resource_type, const char *const *p_handled_types) :
			extension(p_extension), resource_type(p_resource_type), handled_types(p_handled_types) {}

public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};
