/*
 * Decodes Ogg Vorbis through vorbisfile behind the decoder hooks of FileStreamPlayback. The four
 * static callbacks hand vorbisfile's reads, seeks, tells and closes to the base class's
 * DecoderFile, so the library does no file access of its own here. The base class drives the
 * _decoder_ methods: opening comes first, the header then gives channel count, rate and length,
 * and reads rely on that channel count to size their requests. A resource loader for "ogg" creates
 * streams that hold just a path, and each playback made from one has its own decoder.
 */
#include "drivers/vorbis/audio_stream_ogg_vorbis.h"

#include "core/object_type_db.h"

// vorbisfile's open results with their own Error; any other refusal is
// ERR_FILE_CORRUPT.
static const FileStreamPlayback::OpenFailure vorbis_open_failures[] = {
	{ OV_EREAD, ERR_FILE_CANT_READ, "Method/Function Failed, returning: ERR_FILE_CANT_READ" },
	{ OV_ENOTVORBIS, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	{ OV_EVERSION, ERR_FILE_UNRECOGNIZED, "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED" },
	{ OV_EBADHEADER, ERR_FILE_CORRUPT, "Method/Function Failed, returning: ERR_FILE_CORRUPT" },
	{ OV_EFAULT, ERR_BUG, "Method/Function Failed, returning: ERR_BUG" },
};

static const FileStreamPlayback::FormatInfo vorbis_format = {
	vorbis_open_failures,
	(int)(sizeof(vorbis_open_failures) / sizeof(vorbis_open_failures[0])),
	"Error reading OGG Vorbis File: ",
	"Condition ' !ok ' is true.",
	false,
};

static size_t _ov_read_func(void *p_dst, size_t p_size, size_t p_count, void *p_source) {
	// vorbisfile reads with an element size of 1, so bytes and elements agree.
	return FileStreamPlayback::file_read((FileStreamPlayback::DecoderFile *)p_source, p_dst, p_size * p_count);
}

static int _ov_seek_func(void *p_source, ogg_int64_t p_offset, int p_whence) {
	return FileStreamPlayback::file_seek((FileStreamPlayback::DecoderFile *)p_source, p_offset, p_whence);
}

static int _ov_close_func(void *p_source) {
	return FileStreamPlayback::file_close((FileStreamPlayback::DecoderFile *)p_source);
}

static long _ov_tell_func(void *p_source) {
	return (long)FileStreamPlayback::file_tell((FileStreamPlayback::DecoderFile *)p_source);
}

AudioStreamPlaybackOGGVorbis::AudioStreamPlaybackOGGVorbis() :
		FileStreamPlayback(vorbis_format) {
	// vorbisfile takes this callback table by value in ov_open_callbacks, so the four entries have
	// to be set before the first _decoder_open.
	file_callbacks.read_func = _ov_read_func;
	file_callbacks.seek_func = _ov_seek_func;
	file_callbacks.close_func = _ov_close_func;
	file_callbacks.tell_func = _ov_tell_func;
	memset(&decoder, 0, sizeof(decoder));
}

// The cleanup has to run here: once the base destructor is reached, virtual calls no longer arrive
// at this class's _decoder_close. Calling it after _clear_stream does no harm, since decoder_open
// makes a second close do nothing.
AudioStreamPlaybackOGGVorbis::~AudioStreamPlaybackOGGVorbis() {
	_clear_stream();
	_decoder_close();
}

int AudioStreamPlaybackOGGVorbis::_decoder_open(DecoderFile *p_source) {
	int r = ov_open_callbacks(p_source, &decoder, nullptr, 0, file_callbacks);
	// Zero is vorbisfile's only success result. After a refusal the flag stays false, so ov_clear
	// is not run on a decoder that never opened, and the code goes back to be matched with
	// vorbis_open_failures.
	decoder_open = r == 0;
	return r;
}

void AudioStreamPlaybackOGGVorbis::_decoder_close() {
	if (decoder_open) {
		// ov_clear also calls close_func, so the source is closed along with the decoder.
		ov_clear(&decoder);
		decoder_open = false;
	}
}

void AudioStreamPlaybackOGGVorbis::_decoder_read_header() {
	vorbis_info *vi = ov_info(&decoder, -1);
	channel_count = vi ? vi->channels : 0;
	mix_rate = vi ? (int)vi->rate : 0;
	// Link -1 asks for the whole file. An unseekable source gives a negative error code here,
	// which becomes a length of 0.
	double total = ov_time_total(&decoder, -1);
	length = total > 0 ? (float)total : 0;
}

int AudioStreamPlaybackOGGVorbis::_decoder_read(int16_t *p_buffer, int p_frames, int &r_channels, int &r_rate) {
	int link = 0;
	// Bytes for 16-bit samples: 1024 stereo frames ask for 1024 * 2 * 2 = 4096. The product is
	// 64-bit and then capped, because ov_read takes an int.
	int64_t bytes = (int64_t)p_frames * channel_count * 2;
	long b = ov_read(&decoder, (char *)p_buffer, bytes > INT32_MAX ? INT32_MAX : (int)bytes, 0, 2, 1, &link);
	// Zero is the end of the stream and a negative value a vorbisfile error; both go back
	// unchanged, with r_channels and r_rate left alone.
	if (b <= 0)
		return (int)b;
	vorbis_info *vi = ov_info(&decoder, link);
	if (vi) {
		r_channels = vi->channels;
		r_rate = (int)vi->rate;
	}
	return (int)((b / channel_count) / 2);
}

// vorbisfile seeks by seconds, so p_frame is not used.
bool AudioStreamPlaybackOGGVorbis::_decoder_seek(float p_time, int64_t p_frame) {
	return ov_time_seek(&decoder, p_time) == 0;
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::instance_playback() {
	Ref<AudioStreamPlaybackOGGVorbis> pb = memnew(AudioStreamPlaybackOGGVorbis);
	pb->set_file(file);
	return pb;
}

static const char *const vorbis_handled_types[] = { "AudioStream", "AudioStreamOGG", "AudioStreamOGGVorbis", nullptr };

ResourceFormatLoaderAudioStreamOGGVorbis::ResourceFormatLoaderAudioStreamOGGVorbis() :
		AudioStreamFileLoader("ogg", "AudioStreamOGGVorbis", vorbis_handled_types) {}

// Only the path is stored; the file is not opened until a playback is made from the stream.
Ref<AudioStream> ResourceFormatLoaderAudioStreamOGGVorbis::_create(const String &p_path) const {
	Ref<AudioStreamOGGVorbis> stream = memnew(AudioStreamOGGVorbis);
	stream->set_file(p_path);
	return stream;
}
