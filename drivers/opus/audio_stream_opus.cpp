/*
 * Connects opusfile to the shared file-stream playback through the _decoder_ overrides. opusfile
 * pulls its bytes through four callbacks, which cast the opaque source pointer back to a
 * DecoderFile and forward to the shared file helpers. Opening creates the decoder, reading the
 * header then sets channel count, starting frame and length, and reads and seeks need that decoder
 * until it is closed. The loader and the stream only carry a path to the playback.
 */
#include "drivers/opus/audio_stream_opus.h"

#include "core/object_type_db.h"

// opusfile's open results with their own Error; any other refusal is
// ERR_FILE_CORRUPT.
static const FileStreamPlayback::OpenFailure opus_open_failures[] = {
	{ OP_EREAD, ERR_FILE_CANT_READ, "Method/Function Failed, returning: ERR_FILE_CANT_READ" },
	{ OP_EVERSION, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	{ OP_ENOTFORMAT, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	{ OP_EIMPL, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	{ OP_EBADTIMESTAMP, ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
	{ OP_EBADLINK, ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
	{ OP_EBADHEADER, ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
	{ OP_EFAULT, ERR_BUG, "Method/Function Failed, returning: ERR_BUG" },
};

static const FileStreamPlayback::FormatInfo opus_format = {
	opus_open_failures,
	(int)(sizeof(opus_open_failures) / sizeof(opus_open_failures[0])),
	"Error reading Opus File: ",
	"Seek time over stream size.",
	true,
};

static int _op_read_func(void *p_source, unsigned char *p_dst, int p_bytes) {
	// A negative count has to stop here, because the cast to size_t below would turn it into a
	// huge request.
	if (p_bytes <= 0)
		return 0;
	return (int)FileStreamPlayback::file_read((FileStreamPlayback::DecoderFile *)p_source, p_dst, (size_t)p_bytes);
}

static int _op_seek_func(void *p_source, opus_int64 p_offset, int p_whence) {
	return FileStreamPlayback::file_seek((FileStreamPlayback::DecoderFile *)p_source, p_offset, p_whence);
}

static opus_int64 _op_tell_func(void *p_source) {
	return FileStreamPlayback::file_tell((FileStreamPlayback::DecoderFile *)p_source);
}

static int _op_close_func(void *p_source) {
	return FileStreamPlayback::file_close((FileStreamPlayback::DecoderFile *)p_source);
}

AudioStreamPlaybackOpus::AudioStreamPlaybackOpus() :
		FileStreamPlayback(opus_format) {
	// _decoder_open hands this table to opusfile, so it must be filled before a file is opened.
	file_callbacks.read = _op_read_func;
	file_callbacks.seek = _op_seek_func;
	file_callbacks.tell = _op_tell_func;
	file_callbacks.close = _op_close_func;
	mix_rate = MIX_RATE;
}

AudioStreamPlaybackOpus::~AudioStreamPlaybackOpus() {
	// Done here because the _decoder_ overrides can no longer be reached once the base destructor
	// runs.
	_clear_stream();
	_decoder_close();
}

int AudioStreamPlaybackOpus::_decoder_open(DecoderFile *p_source) {
	int err = 0;
	decoder = op_open_callbacks(p_source, &file_callbacks, nullptr, 0, &err);
	// A failed open without a code must not return 0, which stands for success, so it becomes
	// OP_EFAULT.
	if (!decoder)
		return err != 0 ? err : OP_EFAULT;
	// The frames are scaled and mixed again before they are heard, so
	// dither here would only add noise; without it they are the values a
	// plain decode to 16 bits gives.
	op_set_dither_enabled(decoder, 0);
	return 0;
}

void AudioStreamPlaybackOpus::_decoder_close() {
	if (decoder) {
		op_free(decoder);
		decoder = nullptr;
	}
}

void AudioStreamPlaybackOpus::_decoder_read_header() {
	const OpusHead *head = op_head(decoder, -1);
	channel_count = head ? head->channel_count : 0;
	pre_skip = head ? (int)head->pre_skip : 0;
	frame_counter = pre_skip;
	// The total is in 48 kHz frames and the factor is 1/48000, so 480000 frames give about 10
	// seconds. A negative total is an opusfile error and gives length 0.
	ogg_int64_t total = op_pcm_total(decoder, -1);
	length = total < 0 ? 0 : (float)total * 2.0833333e-05f;
}

int AudioStreamPlaybackOpus::_decoder_read(int16_t *p_buffer, int p_frames, int &r_channels, int &r_rate) {
	// The room counts values over all channels, sized with the channel count
	// the ring was made for (never a later link's).
	int64_t values = (int64_t)p_frames * channel_count;
	// Room is passed in values but the result is in frames per channel: 1024 stereo frames offer
	// room for 2048 values. The 64-bit product is capped to fit the int parameter.
	int n = op_read(decoder, p_buffer, values > INT32_MAX ? INT32_MAX : (int)values, &link_index);
	if (n > 0) {
		// Links of a chained file may differ in channels, so the count comes from the link just
		// read. At the end or on an error both outputs stay untouched.
		const OpusHead *head = op_head(decoder, link_index);
		if (head)
			r_channels = head->channel_count;
		r_rate = MIX_RATE;
	}
	return n;
}

bool AudioStreamPlaybackOpus::_decoder_seek(float p_time, int64_t p_frame) {
	// The frame alone decides the target; p_time is not used.
	return op_pcm_seek(decoder, p_frame) == 0;
}

Ref<AudioStreamPlayback> AudioStreamOpus::instance_playback() {
	Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
	pb->set_file(file);
	return pb;
}

static const char *const opus_handled_types[] = { "AudioStream", "AudioStreamOpus", nullptr };

ResourceFormatLoaderAudioStreamOpus::ResourceFormatLoaderAudioStreamOpus() :
		AudioStreamFileLoader("opus", "AudioStreamOpus", opus_handled_types) {}

Ref<AudioStream> ResourceFormatLoaderAudioStreamOpus::_create(const String &p_path) const {
	Ref<AudioStreamOpus> stream = memnew(AudioStreamOpus);
	stream->set_file(p_path);
	return stream;
}
