#include "drivers/audio/file_stream_playback.h"

#include <climits>

#include "core/os/os.h"

// Decoder callbacks ---------------------------------------------------------

size_t FileStreamPlayback::file_read(DecoderFile *p_source, void *p_dst, size_t p_bytes) {
	FileAccess *f = p_source->file;
	const uint64_t pos = f->get_pos();
	if (pos >= p_source->length)
		return 0;
	const uint64_t left = p_source->length - pos;
	// get_buffer takes an int count; the libraries ask for a few kilobytes.
	uint64_t want = p_bytes < left ? p_bytes : left;
	if (want > (uint64_t)INT_MAX)
		want = INT_MAX;
	int got = f->get_buffer((uint8_t *)p_dst, (int)want);
	return got > 0 ? (size_t)got : 0;
}

int FileStreamPlayback::file_seek(DecoderFile *p_source, int64_t p_offset, int p_whence) {
	FileAccess *f = p_source->file;
	int64_t base;
	switch (p_whence) {
		case 0: // SEEK_SET
			base = 0;
			break;
		case 1: // SEEK_CUR
			base = (int64_t)f->get_pos();
			break;
		case 2: // SEEK_END
			base = (int64_t)p_source->length;
			break;
		default:
			OS::get_singleton()->print("BUG, wtf was whence set to?\n");
			return 0;
	}
	// A target before the start, or one past what 64 bits hold, is refused.
	if (p_offset < -base || p_offset > INT64_MAX - base)
		return -1;
	f->seek((size_t)(base + p_offset));
	return 0;
}

int64_t FileStreamPlayback::file_tell(DecoderFile *p_source) {
	return (int64_t)p_source->file->get_pos();
}

int FileStreamPlayback::file_close(DecoderFile *p_source) {
	FileAccess *f = p_source->file;
	if (f && f->is_open())
		f->close();
	return 0;
}

// Opening and clearing ------------------------------------------------------

Error FileStreamPlayback::_report_open_failure(int p_code) {
	for (int i = 0; i < info.open_failure_count; i++) {
		if (info.open_failures[i].code == p_code) {
			PRINT_ERROR(info.open_failures[i].report);
			return info.open_failures[i].error;
		}
	}
	// Any other refusal (an invalid argument, a stream without audio, a bad
	// packet...) still means the file cannot be played.
	PRINT_ERROR("Method/Function Failed, returning: ERR_FILE_CORRUPT");
	return ERR_FILE_CORRUPT;
}

Error FileStreamPlayback::_open_file_and_decoder() {
	Error err = OK;
	file_access = FileAccess::open(file_path, FileAccess::READ, &err);
	if (!file_access || err != OK) {
		_close_file();
		PRINT_ERROR("Condition ' err ' is true. returned: err");
		return err != OK ? err : ERR_FILE_CANT_OPEN;
	}
	decoder_file.file = file_access;
	decoder_file.length = file_access->get_len();
	int code = _decoder_open(&decoder_file);
	if (code != 0) {
		_close_file();
		return _report_open_failure(code);
	}
	return OK;
}

void FileStreamPlayback::_close_file() {
	if (file_access) {
		memdelete(file_access);
		file_access = nullptr;
	}
	decoder_file = DecoderFile();
}

Error FileStreamPlayback::set_file(const String &p_path) {
	_clear_stream();
	file_path = p_path;
	stream_valid = false;
	Error err = _open_file_and_decoder();
	if (err != OK)
		return err;
	_decoder_read_header();
	_decoder_close();
	_close_file();
	stream_valid = true;
	return OK;
}

Error FileStreamPlayback::_load_stream() {
	if (!stream_valid) {
		PRINT_ERROR("Condition ' !stream_valid ' is true. returned: ERR_UNCONFIGURED");
		return ERR_UNCONFIGURED;
	}
	_clear_stream();
	if (file_path.empty())
		return ERR_INVALID_DATA;
	Error err = _open_file_and_decoder();
	if (err != OK)
		return err;
	loop_count = 0;
	stream_loaded = true;
	return OK;
}

void FileStreamPlayback::_clear_stream() {
	if (!stream_loaded)
		return;
	_decoder_close();
	_close_file();
	stream_loaded = false;
	playing = false;
}

FileStreamPlayback::~FileStreamPlayback() {
	// The format's destructor has freed the decoder already (it cannot be
	// reached from here); only the file can be left.
	_close_file();
}

// Playing -------------------------------------------------------------------

void FileStreamPlayback::play(float p_from_pos) {
	if (playing)
		stop();
	if (_load_stream() != OK)
		return;
	frame_counter = _start_frame();
	playing = true;
	if (p_from_pos > 0)
		seek_pos(p_from_pos);
}

void FileStreamPlayback::stop() {
	_clear_stream();
	playing = false;
}

void FileStreamPlayback::seek_pos(float p_time) {
	if (!playing)
		return;
	// A NaN or negative time can only be refused: the frame number below
	// would be meaningless.
	if (!(p_time >= 0) || !_decoder_is_open()) {
		PRINT_ERROR(info.seek_refused_report);
		return;
	}
	int64_t frame = _time_to_frame(p_time);
	if (!_decoder_seek(p_time, frame)) {
		PRINT_ERROR(info.seek_refused_report);
		return;
	}
	frame_counter = frame;
}

int64_t FileStreamPlayback::_time_to_frame(float p_time) const {
	float frames = (float)mix_rate * p_time;
	// Saturate well inside the 64-bit range (a time from a script can be
	// huge, and a start frame is added to the result); NaN counts as 0.
	const float limit = 4.6e18f; // about 2^62
	if (frames != frames)
		return 0;
	if (frames <= -limit)
		return -(int64_t)4600000000000000000LL;
	if (frames >= limit)
		return (int64_t)4600000000000000000LL;
	return (int64_t)frames;
}

float FileStreamPlayback::get_pos() const {
	if (mix_rate <= 0)
		return 0;
	int32_t pos = (int32_t)(uint32_t)frame_counter;
	if (pos < 0)
		pos = 0;
	return (float)((double)pos / (double)mix_rate);
}

float FileStreamPlayback::get_length() const {
	if (!stream_loaded) {
		// Opening the decoder to learn the length is a change of state that
		// the interface keeps out of its signature.
		if (const_cast<FileStreamPlayback *>(this)->_load_stream() != OK)
			return 0;
	}
	return length;
}

int FileStreamPlayback::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || p_frames < MIN_MIX_FRAMES)
		return 0;
	CHECK_NULL_V(p_buffer, 0);
	int remaining = p_frames;
	// Set at a loop restart, cleared by the first frame decoded after it: a
	// restart that meets the end again before any frame would loop forever.
	bool restarted_empty = false;
	while (true) {
		int link_channels = channel_count;
		int link_rate = mix_rate;
		int n = _decoder_read(p_buffer, remaining, link_channels, link_rate);
		if (n < 0) {
			playing = false;
			EXPLAIN(String(info.read_error_prefix) + file_path);
			PRINT_ERROR("Condition ' ret<0 ' is true. Breaking..:");
			break;
		}
		if (n > 0) {
			if (link_channels != channel_count || link_rate != mix_rate) {
				// The ring was sized for the first link's layout; these frames
				// are in another one and go nowhere.
				playing = false;
				PRINT_ERROR(String("A link of ") + file_path + " has another channel count or rate than the first one; playback stops there.");
				break;
			}
			if (n > remaining)
				n = remaining; // a decoder never writes more than it was given room for
			restarted_empty = false;
			frame_counter += n;
			p_buffer += (size_t)n * (size_t)channel_count;
			remaining -= n;
			if (remaining < MIN_MIX_FRAMES)
				break;
			continue;
		}

		// The end of the stream.
		if (restarted_empty) {
			playing = false;
			PRINT_ERROR(String("No frame decoded between two loop restarts of ") + file_path + "; playback stops.");
			break;
		}
		_decoder_close();
		_close_file();
		if (info.reopen_before_loop_test && _open_file_and_decoder() != OK) {
			playing = false;
			break;
		}
		if (!has_loop()) {
			playing = false;
			loop_count = 1;
			break;
		}
		if (!info.reopen_before_loop_test && _open_file_and_decoder() != OK) {
			playing = false;
			break;
		}
		if (loop_restart_time != 0) {
			// A negative or NaN time is refused like one past the end.
			bool usable = loop_restart_time > 0;
			int64_t target = _start_frame() + (usable ? _time_to_frame(loop_restart_time) : 0);
			if (!usable || !_decoder_seek(loop_restart_time, target)) {
				// Decoding goes on from the start of the file for the rest of
				// this call.
				playing = false;
				PRINT_ERROR("loop restart time rejected");
			}
			frame_counter = target;
		} else {
			frame_counter = _start_frame();
		}
		loop_count++;
		restarted_empty = true;
	}
	return p_frames - remaining;
}

// Loader --------------------------------------------------------------------

RES AudioStreamFileLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = OK;
	return _create(p_path);
}

void AudioStreamFileLoader::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back(extension);
}

bool AudioStreamFileLoader::handles_type(const String &p_type) const {
	for (const char *const *t = handled_types; *t; t++) {
		if (p_type == *t)
			return true;
	}
	return false;
}

String AudioStreamFileLoader::get_resource_type(const String &p_path) const {
	return p_path.extension().to_lower() == extension ? String(resource_type) : String();
}
