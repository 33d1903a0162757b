/*
 * Plays tracker modules (it, xm, s3m, mod) as event streams by joining a ZPPlayer to the engine's
 * audio. The resource loader picks a ZPLoader by extension and fills the song inside an
 * EventStreamZumel; a playback then runs a player on that song. Each _update passes elapsed time
 * to ZPMixerImpl, which calls the player back at its interval, and voice calls are turned into
 * AudioMixer channel calls. Sample data lives in the AudioServer, reached through
 * ZPSampleManagerImpl, whose IDs are checked against a set of live samples. The sample manager
 * must exist before voices can sound.
 */
#include "drivers/zumel/event_stream_zumel.h"

#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_mod.h"
#include "drivers/zumel/zp_loader_s3m.h"
#include "drivers/zumel/zp_loader_xm.h"

// Brings a scale from a script into the range the clock and the pitch can
// take: NaN gives 1.
static float zp_clamp_scale(float p_scale) {
	// Only NaN differs from itself. It has to be caught first, as it would pass both range checks
	// below unchanged.
	if (!(p_scale == p_scale)) {
		return 1.0f;
	}
	if (p_scale < ZPMixerImpl::MIN_SCALE) {
		return ZPMixerImpl::MIN_SCALE;
	}
	if (p_scale > ZPMixerImpl::MAX_SCALE) {
		return ZPMixerImpl::MAX_SCALE;
	}
	return p_scale;
}

// ------------------------------------------------------------ ZPMixerImpl

ZPMixerImpl::ZPMixerImpl(AudioMixer *p_mixer)
    : mixer(p_mixer) {
	AudioServer *server = AudioServer::get_singleton();
	// A starting value only: process_usecs works it out again on every call.
	voice_scale = server ? server->get_event_voice_global_volume_scale() : 0.5f;
}

// Shared gate of the voice setters: it reports an error and gives null for a bad index or a voice
// with no channel. Voices get channels in setup_voice, and only when there is a mixer, so callers
// use mixer without testing it. It does not ask whether the mixer still holds the channel;
// is_voice_active does that.
ZPMixerImpl::Voice *ZPMixerImpl::_channel_voice(int p_voice) {
	if (p_voice < 0 || p_voice >= MAX_VOICES) {
		PRINT_ERROR("Index p_voice_index out of size (MAX_VOICES).");
		return nullptr;
	}
	Voice &v = voices[p_voice];
	if (v.channel == AudioMixer::INVALID_CHANNEL) {
		PRINT_ERROR("Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true.");
		return nullptr;
	}
	return &v;
}

// Starts a sample on a voice, replacing whatever it played. If no channel can be had, the sample
// and multiplier are still recorded, but the voice counts as silent.
void ZPMixerImpl::setup_voice(int p_voice_index, ZPSample_ID p_sample_id, int32_t p_start_index) {
	if (p_voice_index < 0 || p_voice_index >= MAX_VOICES) {
		return;
	}
	Voice &v = voices[p_voice_index];
	if (v.channel != AudioMixer::INVALID_CHANNEL && mixer) {
		// The old channel is given back before its handle is overwritten; otherwise nothing here
		// could free it any more.
		mixer->channel_free(v.channel);
	}
	v.channel = AudioMixer::INVALID_CHANNEL;
	ZPSampleManagerImpl *sm = static_cast<ZPSampleManagerImpl *>(ZPSampleManager::get_singleton());
	if (mixer && sm) {
		v.channel = mixer->channel_alloc(sm->get_rid(p_sample_id));
	}
	v.sample = p_sample_id;
	// The part of the playing rate that depends only on the sample, worked out once here.
	// set_voice_frequency multiplies it by the pitch and the note's frequency. An unknown sample
	// has a C5 rate of 0 and so a multiplier of 0.
	v.freq_mult = sm ? float(double(sm->get_c5_freq(p_sample_id)) * 0.00382225643297141) : 0.0f;
	// The sample offset effects start the sample part of the way in.
	if (v.channel != AudioMixer::INVALID_CHANNEL && p_start_index > 0) {
		mixer->channel_set_start(v.channel, p_start_index);
	}
}

// Unlike the setters, this says nothing about a voice that is already silent, so stopping twice is
// harmless. Clearing the handle prevents a second free of the same channel.
void ZPMixerImpl::stop_voice(int p_voice_index) {
	if (p_voice_index < 0 || p_voice_index >= MAX_VOICES) {
		return;
	}
	Voice &v = voices[p_voice_index];
	if (v.channel == AudioMixer::INVALID_CHANNEL) {
		return;
	}
	if (mixer) {
		mixer->channel_free(v.channel);
	}
	v.channel = AudioMixer::INVALID_CHANNEL;
}

// p_freq counts in 1/256 steps. With a C5 rate of 44100 the multiplier is about 168.56, so at
// pitch 1 a p_freq of 25600 (100.0) gives a mix rate of 16856. The pitch scale is read here, so a
// changed scale reaches a sounding voice only when its frequency is set again.
void ZPMixerImpl::set_voice_frequency(int p_voice_index, int32_t p_freq) {
	Voice *v = _channel_voice(p_voice_index);
	if (!v) {
		return;
	}
	// In double precision, kept to the int range (a huge C5 rate or pitch
	// scale must not overflow the conversion).
	double rate = double(v->freq_mult) * double(pitch_scale) * (double(p_freq) * 0.00390625);
	// The negated test also turns NaN into 0.
	if (!(rate >= 0)) {
		rate = 0;
	}
	if (rate > 2147483647.0) {
		rate = 2147483647.0;
	}
	mixer->channel_set_mix_rate(v->channel, int(rate));
}

void ZPMixerImpl::set_voice_panning(int p_voice_index, int p_pan) {
	Voice *v = _channel_voice(p_voice_index);
	if (!v) {
		return;
	}
	// The player's pan is 0 (left) to 255 (right), 512 for surround (played
	// in the middle); the mixer's runs from -1 (left) to 1 (right).
	const float pan = p_pan == 512 ? 0.49609375f : float(p_pan) * 0.00390625f;
	// 0 maps to -1, 128 to 0 and 255 to 0.9921875; surround's 512 gives -0.0078125, just beside
	// the middle.
	mixer->channel_set_pan(v->channel, pan * 2.0f - 1.0f, 0, 0);
}

void ZPMixerImpl::set_voice_volume(int p_voice_index, int p_vol) {
	Voice *v = _channel_voice(p_voice_index);
	if (!v) {
		return;
	}
	// p_vol counts in 1/512 steps: 256 with a voice_scale of 0.5 gives 256 / 512 * 0.5 = 0.25.
	const float gain = float(p_vol) * 0.001953125f * voice_scale;
	mixer->channel_set_volume(v->channel, gain);
	// The reverb level follows the volume, so it is sent again with each volume change. This is
	// also the only place where reverb_room and reverb_send reach the mixer.
	mixer->channel_set_reverb(v->channel, reverb_room, gain * v->reverb_send);
}

// The settings go unused; the lookup still reports a bad index or a voice without a channel.
void ZPMixerImpl::set_voice_filter(int p_voice_index, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) {
	// The engine's mixer does not filter event voices.
	_channel_voice(p_voice_index);
}

void ZPMixerImpl::set_voice_reverb_send(int p_voice_index, int p_reverb) {
	Voice *v = _channel_voice(p_voice_index);
	if (!v) {
		return;
	}
	// Scales 0..255 to 0..1 and only stores it: the mixer hears of a new send at the next
	// set_voice_volume. The chorus send below goes out at once.
	v->reverb_send = float(double(p_reverb) * 0.00392156862745098);
}

void ZPMixerImpl::set_voice_chorus_send(int p_voice_index, int p_chorus) {
	Voice *v = _channel_voice(p_voice_index);
	if (!v) {
		return;
	}
	mixer->channel_set_chorus(v->channel, float(p_chorus) / 255.0f);
}

// Sets the room for later volume calls; voices already sounding keep theirs until their volume is
// set again. Modes not listed use the small room.
void ZPMixerImpl::set_reverb_mode(ReverbMode p_mode) {
	switch (p_mode) {
		case REVERB_MODE_STUDIO_MEDIUM:
			reverb_room = AudioMixer::REVERB_MEDIUM;
			break;
		case REVERB_MODE_STUDIO_LARGE:
			reverb_room = AudioMixer::REVERB_LARGE;
			break;
		case REVERB_MODE_HALL:
			reverb_room = AudioMixer::REVERB_HALL;
			break;
		default:
			reverb_room = AudioMixer::REVERB_SMALL;
			break;
	}
}

int ZPMixerImpl::get_voice_sample_pos_index(int p_voice_index) {
	if (p_voice_index < 0 || p_voice_index >= MAX_VOICES || voices[p_voice_index].channel == AudioMixer::INVALID_CHANNEL) {
		PRINT_ERROR("Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true. returned: 0");
		return 0;
	}
	return 0;
}

int ZPMixerImpl::get_voice_panning(int p_voice_index) {
	if (!is_voice_active(p_voice_index)) {
		PRINT_ERROR("Condition ' !is_voice_active(p_voice_index) ' is true. returned: 0");
		return 0;
	}
	// The way back from -1..1 to 0..255, truncated: a pan of 0 reads as 127, so a voice set to 128
	// does not read back exactly.
	return int((mixer->channel_get_pan(voices[p_voice_index].channel) + 1.0f) * 0.5f * 255.0f);
}

int ZPMixerImpl::get_voice_volume(int p_voice_index) {
	if (!is_voice_active(p_voice_index)) {
		PRINT_ERROR("Condition ' !is_voice_active(p_voice_index) ' is true. returned: 0");
		return 0;
	}
	return int(mixer->channel_get_volume(voices[p_voice_index].channel));
}

// Gives the sample from the last setup_voice for as long as the voice holds a channel handle. The
// mixer is not asked whether that channel is still valid.
ZPSample_ID ZPMixerImpl::get_voice_sample_id(int p_voice_index) {
	if (p_voice_index < 0 || p_voice_index >= MAX_VOICES || voices[p_voice_index].channel == AudioMixer::INVALID_CHANNEL) {
		PRINT_ERROR("Condition ' v.channel==AudioMixer::INVALID_CHANNEL ' is true. returned: ZPSample_ID()");
		return ZPSample_ID();
	}
	return voices[p_voice_index].sample;
}

// More than a query: when the mixer no longer recognises the channel, the stale handle is dropped
// here, and from then on the voice is treated as silent by the other methods too.
bool ZPMixerImpl::is_voice_active(int p_voice_index) {
	if (p_voice_index < 0 || p_voice_index >= MAX_VOICES) {
		return false;
	}
	Voice &v = voices[p_voice_index];
	if (v.channel == AudioMixer::INVALID_CHANNEL) {
		return false;
	}
	if (!mixer || !mixer->channel_is_valid(v.channel)) {
		v.channel = AudioMixer::INVALID_CHANNEL;
		return false;
	}
	return true;
}

// The player's clock. callback_timeout is the time left until the next callback and carries over
// between calls. With an interval of 20000, tempo 1 and 5000 left, a call with 30000 fires after
// 5000 and again after 25000, then leaves 15000 to wait.
void ZPMixerImpl::process_usecs(int p_usec, float p_volume, float p_pitch_scale, float p_tempo_scale) {
	if (callback_interval == 0) {
		PRINT_ERROR("Condition ' callback_interval==0 ' is true.");
		return;
	}
	// The scales are stored before any callback runs, because the voice calls made during a
	// callback read pitch_scale and voice_scale.
	pitch_scale = zp_clamp_scale(p_pitch_scale);
	tempo_scale = zp_clamp_scale(p_tempo_scale);
	AudioServer *server = AudioServer::get_singleton();
	voice_scale = p_volume * (server ? server->get_event_voice_global_volume_scale() : 0.5f);
	// A NaN, negative or infinite product is turned into silence rather than passed on to the
	// mixer.
	if (!(voice_scale >= 0) || std::isinf(voice_scale)) {
		voice_scale = 0;
	}
	if (p_usec <= 0) {
		return;
	}
	if (p_usec < callback_timeout) {
		callback_timeout -= p_usec;
		return;
	}
	while (true) {
		p_usec -= callback_timeout;
		callback_timeout = 0;
		// The interval is read after this call, so a new one set by the callback already applies
		// to the next wait.
		if (callback) {
			callback(callback_userdata);
		}
		// The scale is within 0.001..16 and the interval at least 1 us, so
		// the reload is positive and fits: each pass uses up time.
		double timeout = double(callback_interval) * (1.0 / double(tempo_scale));
		// An interval of 10 at tempo 16 comes to 0.625, which would truncate to 0 and let the loop
		// turn without using up time.
		if (timeout < 1) {
			timeout = 1;
		}
		if (timeout > 2147483647.0) {
			timeout = 2147483647.0;
		}
		callback_timeout = int32_t(timeout);
		if (p_usec <= 0) {
			break;
		}
		if (p_usec < callback_timeout) {
			callback_timeout -= p_usec;
			break;
		}
	}
}

// ------------------------------------------------- ZPFileAccessWrapperImpl

int ZPFileAccessWrapperImpl::open(const char *p_filename, int p_mode_flags) {
	if (p_mode_flags & WRITE) {
		PRINT_ERROR("Condition ' p_mode_flags&WRITE ' is true. returned: ERROR_WRITING_FILE");
		return ERROR_WRITING_FILE;
	}
	// An already open file is closed first, so one wrapper can open several files in turn without
	// leaking.
	close();
	String name;
	// The loader interface takes plain char paths; ResourceFormatLoaderZumel::load passes UTF-8,
	// which is turned back into a String here.
	name.parse_utf8(p_filename);
	file = FileAccess::open(name, p_mode_flags);
	return file ? OK : ERROR_OPENING_FILE;
}

// Resetting the pointer makes repeated closes harmless, which open and the destructor both rely
// on.
void ZPFileAccessWrapperImpl::close() {
	if (file) {
		memdelete(file);
	}
	file = nullptr;
}

void ZPFileAccessWrapperImpl::get_byte_array(uint8_t *p_dest, int p_count) {
	if (p_count > 0) {
		file->get_buffer(p_dest, p_count);
	}
}

// Words are read one by one through get_16 rather than as a block of bytes, leaving byte order to
// FileAccess. The file must be open.
void ZPFileAccessWrapperImpl::get_word_array(uint16_t *p_dest, int p_count) {
	for (int i = 0; i < p_count; i++) {
		p_dest[i] = file->get_16();
	}
}

ZPFileAccessWrapperImpl::~ZPFileAccessWrapperImpl() {
	close();
}

// ----------------------------------------------------- ZPSampleManagerImpl

ZPSampleManagerImpl::SampleData *ZPSampleManagerImpl::_get(ZPSample_ID p_id) const {
	// The pointer is only looked up in the set, not dereferenced, so the ID of a destroyed sample
	// is recognised without touching freed memory.
	SampleData *sd = static_cast<SampleData *>(p_id._private);
	return valid.has(sd) ? sd : nullptr;
}

// Opens most of the methods below: it declares sd in the method's own scope and leaves with an
// error if the ID is not live. void methods pass an empty first argument, which makes the return a
// plain one.
#define ZP_SD_OR(m_retval, m_text) \
	SampleData *sd = _get(p_id);   \
	if (!sd) {                     \
		PRINT_ERROR(m_text);       \
		return m_retval;           \
	}

// Returns an empty ID when there is no server or no length. The record belongs to this manager
// until destroy; the ID is just a pointer to it.
ZPSample_ID ZPSampleManagerImpl::create(bool p_16bits, bool p_stereo, int32_t p_len) {
	AudioServer *server = AudioServer::get_singleton();
	if (!server || p_len <= 0) {
		return ZPSample_ID();
	}
	SampleData *sd = memnew(SampleData);
	sd->rid = server->sample_create(p_16bits ? AudioServer::SAMPLE_FORMAT_PCM16 : AudioServer::SAMPLE_FORMAT_PCM8, p_stereo, p_len);
	sd->stereo = p_stereo;
	sd->is16 = p_16bits;
	sd->len = p_len;
	sd->c5_freq = 44100;
	sd->loop_begin = 0;
	sd->loop_end = 0;
	sd->locks = 0;
	sd->loop_type = ZP_LOOP_NONE;
	valid.insert(sd);
	return ZPSample_ID(sd);
}

// Replaces the server's sample but keeps the record, so IDs already handed out stay good. Rate and
// loop go back to their defaults and must be set again.
void ZPSampleManagerImpl::recreate(ZPSample_ID p_id, bool p_16bits, bool p_stereo, int32_t p_len) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	AudioServer *server = AudioServer::get_singleton();
	server->free(sd->rid);
	sd->rid = server->sample_create(p_16bits ? AudioServer::SAMPLE_FORMAT_PCM16 : AudioServer::SAMPLE_FORMAT_PCM8, p_stereo, p_len);
	sd->len = p_len;
	sd->stereo = p_stereo;
	sd->is16 = p_16bits;
	sd->c5_freq = 44100;
	sd->loop_begin = 0;
	sd->loop_end = 0;
	sd->loop_type = ZP_LOOP_NONE;
}

void ZPSampleManagerImpl::destroy(ZPSample_ID p_id) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	// Out of the set before the memory goes, so _get can no longer hand out this record.
	valid.erase(sd);
	// The record is freed even if the server has already gone.
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->free(sd->rid);
	}
	memdelete(sd);
}

bool ZPSampleManagerImpl::check(ZPSample_ID p_id) {
	return _get(p_id) != nullptr;
}

void ZPSampleManagerImpl::set_c5_freq(ZPSample_ID p_id, int32_t p_freq) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	sd->c5_freq = p_freq;
	// The server refuses rates below 1; the player treats them as 8363.
	if (p_freq >= 1) {
		AudioServer::get_singleton()->sample_set_mix_rate(sd->rid, p_freq);
	}
}

void ZPSampleManagerImpl::set_loop_begin(ZPSample_ID p_id, int32_t p_begin) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	// The record keeps the value as given, for get_loop_begin; the server is told only of a start
	// inside the sample. For a length of 1000, a start of 1000 is stored but not sent.
	sd->loop_begin = p_begin;
	if (p_begin >= 0 && p_begin < sd->len) {
		AudioServer::get_singleton()->sample_set_loop_begin(sd->rid, p_begin);
	}
}

void ZPSampleManagerImpl::set_loop_end(ZPSample_ID p_id, int32_t p_end) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	sd->loop_end = p_end;
	AudioServer::get_singleton()->sample_set_loop_end(sd->rid, p_end);
}

void ZPSampleManagerImpl::set_loop_type(ZPSample_ID p_id, ZPSample_Loop_Type p_type) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	sd->loop_type = p_type;
	// A direct cast, so ZPSample_Loop_Type and SampleLoopFormat must keep the same values for the
	// same loop types.
	AudioServer::get_singleton()->sample_set_loop_format(sd->rid, AudioServer::SampleLoopFormat(p_type));
}

void ZPSampleManagerImpl::set_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	PRINT_ERROR("Method/Function Failed.");
}

int32_t ZPSampleManagerImpl::get_loop_begin(ZPSample_ID p_id) {
	ZP_SD_OR(0, "Condition ' !valid.has(sd) ' is true. returned: 0");
	return sd->loop_begin;
}

int32_t ZPSampleManagerImpl::get_loop_end(ZPSample_ID p_id) {
	ZP_SD_OR(0, "Condition ' !valid.has(sd) ' is true. returned: 0");
	return sd->loop_end;
}

ZPSample_Loop_Type ZPSampleManagerImpl::get_loop_type(ZPSample_ID p_id) {
	ZP_SD_OR(ZP_LOOP_NONE, "Condition ' !valid.has(sd) ' is true. returned: ZP_LOOP_NONE");
	return sd->loop_type;
}

int32_t ZPSampleManagerImpl::get_c5_freq(ZPSample_ID p_id) {
	ZP_SD_OR(0, "Condition ' !valid.has(sd) ' is true. returned: 0");
	return sd->c5_freq;
}

int32_t ZPSampleManagerImpl::get_size(ZPSample_ID p_id) {
	ZP_SD_OR(0, "Condition ' !valid.has(sd) ' is true. returned: 0");
	return sd->len;
}

bool ZPSampleManagerImpl::is_16bits(ZPSample_ID p_id) {
	ZP_SD_OR(false, "Condition ' !valid.has(sd) ' is true. returned: false");
	return sd->is16;
}

bool ZPSampleManagerImpl::is_stereo(ZPSample_ID p_id) {
	ZP_SD_OR(false, "Condition ' !valid.has(sd) ' is true. returned: false");
	return sd->stereo;
}

// Locks are counted. Only the first one fetches the bytes from the server; nested locks share that
// copy, and the last unlock_data sends it back. Each successful lock needs its own unlock.
bool ZPSampleManagerImpl::lock_data(ZPSample_ID p_id) {
	ZP_SD_OR(false, "Condition ' !valid.has(sd) ' is true. returned: false");
	sd->locks++;
	if (sd->locks == 1) {
		sd->data = AudioServer::get_singleton()->sample_get_data(sd->rid);
		// A server that holds no bytes for the sample (none yet) gives a
		// zeroed block of the sample's size to write into.
		const int64_t size = int64_t(sd->len) * (sd->stereo ? 2 : 1) * (sd->is16 ? 2 : 1);
		// 1000 stereo 16-bit frames should be 1000 * 2 * 2 = 4000 bytes; any other size is
		// replaced. The size is computed in 64 bits, as a long sample could pass the int range.
		if (sd->data.size() != size && size <= 0x7FFFFFFF) {
			sd->data.resize(int(size));
			DVector<uint8_t>::Write w = sd->data.write();
			if (w.ptr()) {
				memset(w.ptr(), 0, size_t(size));
			}
		}
		// Taken after any resize, so the pointer given out by get_data is to the final block. It
		// stays open until the last unlock.
		sd->data_write = sd->data.write();
	}
	return true;
}

void *ZPSampleManagerImpl::get_data(ZPSample_ID p_id) {
	ZP_SD_OR(nullptr, "Condition ' !valid.has(sd) ' is true. returned: 0");
	if (sd->locks == 0) {
		PRINT_ERROR("Condition ' sd->locks==0 ' is true. returned: 0");
		return nullptr;
	}
	// This pointer is good only while the sample is locked; the last unlock releases the copy
	// behind it.
	return sd->data_write.ptr();
}

// Per-frame access, on the 16-bit scale: 8-bit data keeps the high byte.
// Inside an outer lock a value is one store into the locked copy; outside
// one it locks and unlocks around the value (correct, but the data moves
// each time: the loaders lock once around their frames).
int16_t ZPSampleManagerImpl::get_data(ZPSample_ID p_id, int p_sample, int p_channel) {
	ZP_SD_OR(0, "Condition ' !valid.has(sd) ' is true. returned: 0");
	if (p_sample < 0 || p_sample >= sd->len) {
		return 0;
	}
	lock_data(p_id);
	const uint8_t *ptr = sd->data_write.ptr();
	int16_t value = 0;
	if (ptr) {
		// Stereo frames are interleaved: frame 10 of channel 1 is value 10 * 2 + 1 = 21, at byte
		// 42 in 16-bit data. Mono ignores the channel.
		const size_t index = size_t(p_sample) * (sd->stereo ? 2 : 1) + (sd->stereo ? size_t(p_channel & 1) : 0);
		if (sd->is16) {
			memcpy(&value, ptr + index * 2, 2);
		} else {
			// The stored byte is signed: 64 becomes 16384 and -128 becomes -32768.
			value = int16_t(int8_t(ptr[index]) * 256);
		}
	}
	// Counted down here instead of through unlock_data, whose last unlock would send the whole
	// sample back to the server.
	sd->locks--;
	if (sd->locks == 0) {
		// Nothing was written: the server's copy stands.
		sd->data_write = DVector<uint8_t>::Write();
		sd->data = DVector<uint8_t>();
	}
	return value;
}

void ZPSampleManagerImpl::set_data(ZPSample_ID p_id, int p_sample, int16_t p_data, int p_channel) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	if (p_sample < 0 || p_sample >= sd->len) {
		return;
	}
	lock_data(p_id);
	uint8_t *ptr = sd->data_write.ptr();
	if (ptr) {
		const size_t index = size_t(p_sample) * (sd->stereo ? 2 : 1) + (sd->stereo ? size_t(p_channel & 1) : 0);
		if (sd->is16) {
			memcpy(ptr + index * 2, &p_data, 2);
		} else {
			// The low byte is lost in 8-bit samples: 0x1234 is stored as 0x12.
			ptr[index] = uint8_t(p_data >> 8);
		}
	}
	unlock_data(p_id);
}

void ZPSampleManagerImpl::unlock_data(ZPSample_ID p_id) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	if (sd->locks == 0) {
		PRINT_ERROR("Condition ' sd->locks==0 ' is true.");
		return;
	}
	sd->locks--;
	if (sd->locks == 0) {
		// The write access is released before the vector is passed to the server and then dropped,
		// so no copy is kept between locks.
		sd->data_write = DVector<uint8_t>::Write();
		AudioServer::get_singleton()->sample_set_data(sd->rid, sd->data);
		sd->data = DVector<uint8_t>();
	}
}

void ZPSampleManagerImpl::get_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) {
	ZP_SD_OR(, "Condition ' !valid.has(sd) ' is true.");
	PRINT_ERROR("Method/Function Failed.");
}

#undef ZP_SD_OR

// Gives an empty RID for an unknown ID without printing an error; setup_voice hands the result
// straight to channel_alloc.
RID ZPSampleManagerImpl::get_rid(ZPSample_ID p_id) const {
	SampleData *sd = _get(p_id);
	return sd ? sd->rid : RID();
}

ZPSampleManagerImpl::~ZPSampleManagerImpl() {
	// Only the set goes: the songs destroy their own samples.
	valid.clear();
}

// -------------------------------------------------------- EventStreamZumel

Ref<EventStreamPlayback> EventStreamZumel::instance_playback() {
	// The playback receives a reference to this stream, which keeps the song alive while the
	// player works on it.
	return Ref<EventStreamPlayback>(memnew(EventStreamPlaybackZumel(Ref<EventStreamZumel>(this))));
}

String EventStreamZumel::get_stream_name() const {
	return String(song.get_name());
}

// ------------------------------------------------ EventStreamPlaybackZumel

EventStreamPlaybackZumel::EventStreamPlaybackZumel(const Ref<EventStreamZumel> &p_stream)
    : mixer(AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mixer() : nullptr),
      stream(p_stream) {
	// A playback without a stream still needs a song for its player. This one is static because
	// the player is given its address, so it has to outlive every such playback.
	static ZPSong empty_song;
	player = memnew(ZPPlayer(&mixer, stream.is_valid() ? stream->get_song() : &empty_song));
}

EventStreamPlaybackZumel::~EventStreamPlaybackZumel() {
	// The player goes first, while the mixer and song it was given still exist. The stream
	// reference is dropped last, as it may be the only thing keeping the song alive.
	player->play_stop();
	memdelete(player);
	stream = Ref<EventStreamZumel>();
}

Error EventStreamPlaybackZumel::_play() {
	// loops counts each start as well as each wrap seen by _update. Resetting last_order matters:
	// left at the end of the previous run, it would make the first update look like a wrap.
	loops++;
	last_order = 0;
	finished = false;
	player->play_start_song();
	total_usec = 0;
	return OK;
}

bool EventStreamPlaybackZumel::_update(AudioMixer *p_mixer, uint64_t p_usec) {
	if (finished) {
		return false;
	}
	total_usec += p_usec;
	// The clock takes an int, so a longer step is cut to the largest one, while total_usec keeps
	// the full time. The player moves on inside this call, which is why the order is read
	// afterwards.
	mixer.process_usecs(int(p_usec > 0x7FFFFFFF ? 0x7FFFFFFF : p_usec), volume, pitch_scale, tempo_scale);
	const int order = player->get_current_order();
	// The end of the song is recognised by the order going down, for example from 12 to 0. A jump
	// back to an earlier order looks the same and is counted as a loop, or ends playback when
	// looping is off.
	if (order < last_order) {
		if (!loop) {
			// Silence here, on the mixing thread, before this chunk is mixed;
			// the server is walking its active streams, so the stream itself
			// is deactivated later, by the next stop or play.
			player->play_stop();
			finished = true;
		} else {
			loops++;
		}
	}
	last_order = order;
	return false;
}

void EventStreamPlaybackZumel::_stop() {
	player->play_stop();
}

void EventStreamPlaybackZumel::seek_pos(float p_time) {
	PRINT_WARNING("seek_pos unimplemented.");
}

void EventStreamPlaybackZumel::set_channel_volume(int p_channel, float p_volume) {
	if (p_channel > 63) {
		return;
	}
	// The player counts volume in 1/256 steps: 0.5 becomes 128, and get_channel_volume divides by
	// 256 on the way back.
	const double v = double(p_volume) * 256.0;
	// Out-of-range and NaN volumes reach the player's clamp as whole numbers.
	const int volume_256 = (v == v) ? int(v < -1e6 ? -1e6 : (v > 1e6 ? 1e6 : v)) : 0;
	player->set_channel_global_volume(p_channel, volume_256);
}

float EventStreamPlaybackZumel::get_channel_volume(int p_channel) const {
	return float(player->get_channel_global_volume(p_channel)) * 0.00390625f;
}

float EventStreamPlaybackZumel::get_last_note_time(int p_channel) const {
	const double t = double(player->get_channel_last_note_time_usec(p_channel)) * 0.000001;
	// Any negative time from the player is reported as exactly -1; 1500000 microseconds come out
	// as 1.5 seconds.
	return t < 0 ? -1.0f : float(t);
}

// ------------------------------------------------ ResourceFormatLoaderZumel

RES ResourceFormatLoaderZumel::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// Set to failure up front, so every early return below reports an error without setting it
	// again.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	const String ext = p_path.extension().to_lower();
	// Declared before the loader, which keeps working through its address. The wrapper's
	// destructor closes the file on whichever path leaves this function.
	ZPFileAccessWrapperImpl file;
	ZPLoader *loader = nullptr;
	if (ext == "it") {
		loader = memnew(ZPLoader_IT(&file));
	} else if (ext == "xm") {
		loader = memnew(ZPLoader_XM(&file));
	} else if (ext == "s3m") {
		loader = memnew(ZPLoader_S3M(&file));
	} else if (ext == "mod") {
		loader = memnew(ZPLoader_MOD(&file));
	} else {
		return RES();
	}
	Ref<EventStreamZumel> resource = memnew(EventStreamZumel);
	// The song is read directly into the resource. If that fails, the reference going out of scope
	// discards the partly filled stream.
	const ZPLoader::Error err = loader->load_song(p_path.utf8().get_data(), resource->get_song(), false);
	// Deleted before the result is looked at, so success and failure both free it.
	memdelete(loader);
	if (err != ZPLoader::FILE_OK) {
		PRINT_ERROR("Condition ' err!=ZPLoader::FILE_OK ' is true. returned: RES()");
		return RES();
	}
	if (r_error) {
		*r_error = OK;
	}
	return resource;
}

void ResourceFormatLoaderZumel::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("it");
	p_extensions->push_back("xm");
	p_extensions->push_back("s3m");
	p_extensions->push_back("mod");
}

bool ResourceFormatLoaderZumel::handles_type(const String &p_type) const {
	return p_type == "EventStreamZumel" || p_type == "EventStream";
}

// Judges by the extension alone, in any letter case, without opening the file. The four extensions
// here must match those in load and get_recognized_extensions.
String ResourceFormatLoaderZumel::get_resource_type(const String &p_path) const {
	const String ext = p_path.extension().to_lower();
	if (ext == "it" || ext == "s3m" || ext == "xm" || ext == "mod") {
		return "EventStreamZumel";
	}
	return "";
}

// ------------------------------------------------------------- module setup

static ZPSampleManagerImpl *zumel_sample_manager = nullptr;
// Kept so that finalize_zumel can take the same loader out of the registry and delete it.
static ResourceFormatLoaderZumel *zumel_loader = nullptr;

// The sample manager is created before the loader is registered, so no song can be loaded through
// it while the manager is missing.
void initialize_zumel() {
	zumel_sample_manager = memnew(ZPSampleManagerImpl);
	zumel_loader = memnew(ResourceFormatLoaderZumel);
	ObjectTypeDB::register_type<EventStreamZumel>();
	ResourceLoader::add_resource_format_loader(zumel_loader);
}

// Takes down the two objects made by initialize_zumel; the registration of EventStreamZumel in
// ObjectTypeDB is left as it is.
void finalize_zumel() {
	memdelete(zumel_sample_manager);
	zumel_sample_manager = nullptr;
	// Out of the registry before it goes: nothing may reach it afterwards.
	ResourceLoader::remove_resource_format_loader(zumel_loader);
	memdelete(zumel_loader);
	zumel_loader = nullptr;
}
