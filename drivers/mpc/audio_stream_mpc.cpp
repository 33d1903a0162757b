#include "drivers/mpc/audio_stream_mpc.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"

AudioStreamPlaybackMPC::AudioStreamPlaybackMPC() {
	reader.read = _mpc_read;
	reader.seek = _mpc_seek;
	reader.tell = _mpc_tell;
	reader.get_size = _mpc_get_size;
	reader.canseek = _mpc_canseek;
	reader.data = this;
	memset(&stream_info, 0, sizeof(stream_info));
	memset(sample_buffer, 0, sizeof(sample_buffer));
}

AudioStreamPlaybackMPC::~AudioStreamPlaybackMPC() {
	if (playing) {
		stop();
	}
	if (demux) {
		mpc_demux_exit(demux);
		demux = nullptr;
	}
	_close_file();
}

// ------------------------------------------------------------------ reader

// The demuxer expects the reader of a plain file: a read at the end delivers
// what is left and leaves the position at the end. A memory file moves its
// position by the whole count asked for on every read (a pack file on the
// first short one), and the demuxer, which takes a growing position for
// progress, then read on for ever past the end of a header cut short. So a
// read never asks for more than the file holds, and the position reported
// never passes the end: the read is the other formats' decoder read.
mpc_int32_t AudioStreamPlaybackMPC::_mpc_read(mpc_reader *p_reader, void *p_dst, mpc_int32_t p_size) {
	AudioStreamPlaybackMPC *self = (AudioStreamPlaybackMPC *)p_reader->data;
	if (!self->file_access || p_size <= 0) {
		return 0;
	}
	FileStreamPlayback::DecoderFile source{ self->file_access, uint64_t(self->file_length) };
	return mpc_int32_t(FileStreamPlayback::file_read(&source, p_dst, size_t(p_size)));
}

mpc_bool_t AudioStreamPlaybackMPC::_mpc_seek(mpc_reader *p_reader, mpc_int32_t p_offset) {
	AudioStreamPlaybackMPC *self = (AudioStreamPlaybackMPC *)p_reader->data;
	if (!self->file_access || p_offset < 0 || p_offset > self->file_length) {
		return false;
	}
	self->file_access->seek(p_offset);
	return true;
}

mpc_int32_t AudioStreamPlaybackMPC::_mpc_tell(mpc_reader *p_reader) {
	AudioStreamPlaybackMPC *self = (AudioStreamPlaybackMPC *)p_reader->data;
	if (!self->file_access) {
		return 0;
	}
	const uint64_t pos = self->file_access->get_pos();
	return pos < uint64_t(self->file_length) ? mpc_int32_t(pos) : self->file_length;
}

mpc_int32_t AudioStreamPlaybackMPC::_mpc_get_size(mpc_reader *p_reader) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->file_length;
}

mpc_bool_t AudioStreamPlaybackMPC::_mpc_canseek(mpc_reader *) {
	return true;
}

// ------------------------------------------------------------------- files

Error AudioStreamPlaybackMPC::_open_file() {
	_close_file();
	Error err;
	file_access = FileAccess::open(file_path, FileAccess::READ, &err);
	if (!file_access || err != OK) {
		if (file_access) {
			memdelete(file_access);
		}
		file_access = nullptr;
		if (err == OK) {
			err = ERR_CANT_OPEN;
		}
		FAIL_NOW_V(err);
	}
	const uint64_t len = file_access->get_len();
	// The reader's sizes and offsets are signed 32-bit.
	if (len == 0 || len > uint64_t(INT32_MAX)) {
		_close_file();
		FAIL_NOW_V(ERR_INVALID_DATA);
	}
	file_length = int(len);
	return OK;
}

void AudioStreamPlaybackMPC::_close_file() {
	if (file_access) {
		memdelete(file_access);
	}
	file_access = nullptr;
	file_length = 0;
}

int AudioStreamPlaybackMPC::_usable_channels(const mpc_streaminfo &p_info) {
	return p_info.channels >= 1 && p_info.channels <= MAX_CHANNELS ? int(p_info.channels) : 0;
}

void AudioStreamPlaybackMPC::set_file(const String &p_file) {
	file_path = p_file;
	if (_open_file() != OK) {
		PRINT_ERROR("Condition ' err!=OK ' is true.");
		return;
	}
	mpc_demux *d = mpc_demux_init(&reader);
	if (!d) {
		_close_file();
		PRINT_ERROR("Condition ' !demux ' is true.");
		return;
	}
	mpc_streaminfo info;
	mpc_demux_get_info(d, &info);
	mpc_demux_exit(d);
	_close_file();
	const int channels = _usable_channels(info);
	if (!channels) {
		PRINT_ERROR(String("Musepack streams of ") + itos(info.channels) + " channels are not supported (only 1 or 2).");
		// The previous shape stays, and no open of this file matches it,
		// so the playback never plays.
		return;
	}
	channel_count = channels;
	minimum_buffer_size = SAMPLE_BUFFER_SIZE * 2 / channel_count;
	mix_rate = int(info.sample_freq);
}

Error AudioStreamPlaybackMPC::_reload() {
	if (demux != nullptr) {
		PRINT_ERROR("Condition ' demux!=__null ' is true. returned: ERR_FILE_ALREADY_IN_USE");
		return ERR_FILE_ALREADY_IN_USE;
	}
	if (_open_file() != OK) {
		PRINT_ERROR("Condition ' err!=OK ' is true. returned: ERR_CANT_OPEN");
		return ERR_CANT_OPEN;
	}
	demux = mpc_demux_init(&reader);
	if (!demux) {
		_close_file();
		PRINT_ERROR("Condition ' !demux ' is true. returned: ERR_CANT_CREATE");
		return ERR_CANT_CREATE;
	}
	mpc_demux_get_info(demux, &stream_info);
	// The file may have changed since set_file read it: frames of another
	// shape would not fit what the player sized for them.
	if (_usable_channels(stream_info) != channel_count || int(stream_info.sample_freq) != mix_rate) {
		mpc_demux_exit(demux);
		demux = nullptr;
		_close_file();
		PRINT_ERROR("Condition ' stream_info.channels!=channel_count || stream_info.sample_freq!=mix_rate ' is true. returned: ERR_FILE_UNRECOGNIZED");
		return ERR_FILE_UNRECOGNIZED;
	}
	return OK;
}

// ---------------------------------------------------------------- playback

void AudioStreamPlaybackMPC::play(float) {
	if (playing) {
		stop();
	}
	playing = false;
	if (_open_file() != OK) {
		PRINT_ERROR("Condition ' err!=OK ' is true.");
		return;
	}
	if (_reload() == OK) {
		playing = true;
	}
}

void AudioStreamPlaybackMPC::stop() {
	if (!playing) {
		return;
	}
	if (demux) {
		mpc_demux_exit(demux);
		demux = nullptr;
	}
	_close_file();
	playing = false;
}

int16_t AudioStreamPlaybackMPC::float_to_sample(float p_value) {
	float v = p_value * 32767.0f;
	v += v > 0 ? 0.5f : -0.5f;
	// Clamped before the conversion: a float beyond the int range (or NaN)
	// must not reach it.
	if (!(v > -32768.0f)) {
		return -32768;
	}
	if (v >= 32767.0f) {
		return 32767;
	}
	return int16_t(int(v));
}

int AudioStreamPlaybackMPC::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || !demux) {
		return 0;
	}
	const int channels = int(stream_info.channels);
	const int headroom = SAMPLE_BUFFER_SIZE / channels;
	if (p_frames <= headroom) {
		return 0;
	}
	int16_t *buffer = p_buffer;
	int remaining = p_frames;
	// Whether a frame was written since this call last went back to the
	// start: a file that decodes nothing between two restarts ends playback
	// rather than keeping the call looping.
	bool restarted = false;
	bool wrote_since_restart = false;

	do {
		mpc_frame_info frame;
		memset(&frame, 0, sizeof(frame));
		frame.buffer = sample_buffer;
		const mpc_status status = mpc_demux_decode(demux, &frame);
		if (frame.bits == -1 || status != MPC_STATUS_OK) {
			if (status != MPC_STATUS_OK) {
				stop();
				PRINT_ERROR("Error decoding MPC");
				return p_frames - remaining;
			}
			if (!loop_enabled || (restarted && !wrote_since_restart)) {
				stop();
				return p_frames - remaining;
			}
			mpc_demux_exit(demux);
			demux = nullptr;
			file_access->seek(0);
			demux = mpc_demux_init(&reader);
			if (!demux) {
				stop();
				return p_frames - remaining;
			}
			restarted = true;
			wrote_since_restart = false;
			continue;
		}
		// A frame is at most 1152 samples per channel; never more than the
		// room left, whatever the decoder says.
		const int n = MIN(int(frame.samples), MIN(remaining, SAMPLE_BUFFER_SIZE / channels));
		const int values = n * channels;
		for (int i = 0; i < values; i++) {
			buffer[i] = float_to_sample(sample_buffer[i]);
		}
		buffer += values;
		remaining -= n;
		wrote_since_restart = wrote_since_restart || n > 0;
	} while (remaining > headroom);
	return p_frames - remaining;
}

void AudioStreamPlaybackMPC::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_file", "name"), &AudioStreamPlaybackMPC::set_file);
	ObjectTypeDB::bind_method(_MD("get_file"), &AudioStreamPlaybackMPC::get_file);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_FILE, "mpc", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_file", "get_file");
}

// ---------------------------------------------------------------- resource

Ref<AudioStreamPlayback> AudioStreamMPC::instance_playback() {
	Ref<AudioStreamPlaybackMPC> playback = memnew(AudioStreamPlaybackMPC);
	playback->set_file(file);
	return playback;
}

// ------------------------------------------------------------------ loader

static const char *const mpc_handled_types[] = { "AudioStream", "AudioStreamMPC", nullptr };

ResourceFormatLoaderAudioStreamMPC::ResourceFormatLoaderAudioStreamMPC() :
		AudioStreamFileLoader("mpc", "AudioStreamMPC", mpc_handled_types) {}

Ref<AudioStream> ResourceFormatLoaderAudioStreamMPC::_create(const String &p_path) const {
	Ref<AudioStreamMPC> stream = memnew(AudioStreamMPC);
	stream->set_file(p_path);
	return stream;
}
