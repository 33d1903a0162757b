/*
 * Runs the software audio server: it queues voice commands from the game, mixes voices and streams
 * for the driver, and keeps the streams' buffers filled. Voice setters push into a ring that the
 * mixing thread drains at the start of each chunk, so the mixer's channels change there; voice
 * queries read the mixer under the driver's lock. The list of active streams is walked by the
 * mixing thread under the driver's lock and by the updating threads under `stream_mutex`, so a
 * change to it takes both. `init` needs a driver and a sample manager, and `finish` stops the
 * stream thread and the driver before it releases what they use.
 */
#include "servers/audio/audio_server_sw.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/memory.h"
#include "core/os/os.h"

// ---------------------------------------------------------------------------
// Command ring
// ---------------------------------------------------------------------------

bool VoiceRBSW::push_command(const Command &p_command) {
	// Several threads may push, so producers take turns through this mutex. The mixing thread pops
	// without it and relies on the two atomic positions alone.
	MutexLock lock(producer_mutex);
	uint32_t w = write_pos.load(std::memory_order_relaxed);
	uint32_t r = read_pos.load(std::memory_order_acquire);
	// One slot stays empty so that a full ring differs from an empty one, where both positions are
	// equal. The ring therefore holds at most VOICE_RB_SIZE - 1 commands, and a push beyond that
	// is refused with false.
	if (((w + 1) % VOICE_RB_SIZE) == r) {
		if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			EXPLAIN("Audio Ring Buffer Full (too many commands");
			_err_print_error("push_command", __FILE__, __LINE__, "Condition ' ((write_pos+1)%VOICE_RB_SIZE)==read_pos ' is true.");
		}
		return false;
	}
	commands[w] = p_command;
	// Published after the command is stored: a consumer that sees the new position through its
	// acquire load also sees the whole command.
	write_pos.store((w + 1) % VOICE_RB_SIZE, std::memory_order_release);
	return true;
}

bool VoiceRBSW::pop_command(Command *r_command) {
	uint32_t r = read_pos.load(std::memory_order_relaxed);
	if (r == write_pos.load(std::memory_order_acquire))
		return false;
	*r_command = commands[r];
	// The slot is given back only after the copy above, because a producer may overwrite it as
	// soon as the position moves.
	read_pos.store((r + 1) % VOICE_RB_SIZE, std::memory_order_release);
	return true;
}

VoiceRBSW::VoiceRBSW() {
	producer_mutex = Mutex::create(true);
}

VoiceRBSW::~VoiceRBSW() {
	if (producer_mutex)
		memdelete(producer_mutex);
}

// ---------------------------------------------------------------------------
// Locks and samples
// ---------------------------------------------------------------------------

AudioServerSW *AudioServerSW::singleton = nullptr;

// Without a driver there is no mixing thread to keep out, so locking does nothing. The driver must
// stay the same between a lock and its unlock.
void AudioServerSW::_driver_lock() const {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->lock();
}

void AudioServerSW::_driver_unlock() const {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->unlock();
}

void AudioServerSW::lock() {
	_driver_lock();
}

void AudioServerSW::unlock() {
	_driver_unlock();
}

AudioMixer *AudioServerSW::get_mixer() {
	return mixer;
}

void AudioServerSW::audio_mixer_chunk_callback(int p_frames) {
}

// Forwards one sample operation to the manager, under the driver's lock
// when asked; the neutral value without a manager.
#define SAMPLE_FORWARD_V(m_locked, m_neutral, m_call) \
	CHECK_NULL_V(sample_manager, m_neutral);          \
	if (m_locked)                                     \
		_driver_lock();                               \
	auto result = sample_manager->m_call;             \
	if (m_locked)                                     \
		_driver_unlock();                             \
	return result;

// This form for calls without a result takes the driver's lock every time, since its users change
// sample records that the mixing thread may be reading.
#define SAMPLE_FORWARD(m_call)              \
	CHECK_NULL(sample_manager);             \
	_driver_lock();                         \
	sample_manager->m_call;                 \
	_driver_unlock();

RID AudioServerSW::sample_create(SampleFormat p_format, bool p_stereo, int p_length) {
	SAMPLE_FORWARD_V(true, RID(), sample_create(p_format, p_stereo, p_length))
}

void AudioServerSW::sample_set_description(RID p_sample, const String &p_description) {
	SAMPLE_FORWARD(sample_set_description(p_sample, p_description))
}

String AudioServerSW::sample_get_description(RID p_sample, const String &p_ignored) const {
	SAMPLE_FORWARD_V(true, String(), sample_get_description(p_sample))
}

AS::SampleFormat AudioServerSW::sample_get_format(RID p_sample) const {
	SAMPLE_FORWARD_V(false, SAMPLE_FORMAT_PCM8, sample_get_format(p_sample))
}

bool AudioServerSW::sample_is_stereo(RID p_sample) const {
	SAMPLE_FORWARD_V(false, false, sample_is_stereo(p_sample))
}

int AudioServerSW::sample_get_length(RID p_sample) const {
	SAMPLE_FORWARD_V(false, -1, sample_get_length(p_sample))
}

const void *AudioServerSW::sample_get_data_ptr(RID p_sample) const {
	CHECK_NULL_V(sample_manager, nullptr);
	return sample_manager->sample_get_data_ptr(p_sample);
}

void AudioServerSW::sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) {
	SAMPLE_FORWARD(sample_set_data(p_sample, p_bytes))
}

const DVector<uint8_t> AudioServerSW::sample_get_data(RID p_sample) const {
	SAMPLE_FORWARD_V(true, DVector<uint8_t>(), sample_get_data(p_sample))
}

void AudioServerSW::sample_set_mix_rate(RID p_sample, int p_rate) {
	SAMPLE_FORWARD(sample_set_mix_rate(p_sample, p_rate))
}

int AudioServerSW::sample_get_mix_rate(RID p_sample) const {
	SAMPLE_FORWARD_V(true, -1, sample_get_mix_rate(p_sample))
}

void AudioServerSW::sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) {
	SAMPLE_FORWARD(sample_set_loop_format(p_sample, p_format))
}

AS::SampleLoopFormat AudioServerSW::sample_get_loop_format(RID p_sample) const {
	SAMPLE_FORWARD_V(true, SAMPLE_LOOP_NONE, sample_get_loop_format(p_sample))
}

void AudioServerSW::sample_set_loop_begin(RID p_sample, int p_pos) {
	SAMPLE_FORWARD(sample_set_loop_begin(p_sample, p_pos))
}

int AudioServerSW::sample_get_loop_begin(RID p_sample) const {
	SAMPLE_FORWARD_V(true, -1, sample_get_loop_begin(p_sample))
}

void AudioServerSW::sample_set_loop_end(RID p_sample, int p_pos) {
	SAMPLE_FORWARD(sample_set_loop_end(p_sample, p_pos))
}

int AudioServerSW::sample_get_loop_end(RID p_sample) const {
	SAMPLE_FORWARD_V(true, -1, sample_get_loop_end(p_sample))
}

#undef SAMPLE_FORWARD_V
#undef SAMPLE_FORWARD

// ---------------------------------------------------------------------------
// Voices
// ---------------------------------------------------------------------------

RID AudioServerSW::voice_create() {
	// The record is built before the lock is taken, which keeps the mixing thread's wait short.
	// Registering it needs the lock because commands look voices up in the same owner while
	// mixing. If no valid handle comes back, the record is deleted and the invalid handle
	// returned.
	Voice *v = memnew(Voice);
	_driver_lock();
	RID rid = voice_owner.make_rid(v);
	_driver_unlock();
	if (!rid.is_valid())
		memdelete(v);
	return rid;
}

// Queues a command whose parameters are all floats. When the ring is full the command is dropped,
// and callers are not told.
void AudioServerSW::_push(VoiceRBSW::CommandType p_type, RID p_voice, float p0, float p1, float p2, float p3) {
	VoiceRBSW::Command cmd;
	cmd.type = p_type;
	cmd.voice = p_voice;
	cmd.param[0].f = p0;
	cmd.param[1].f = p1;
	cmd.param[2].f = p2;
	cmd.param[3].f = p3;
	voice_rb.push_command(cmd);
}

// Marks the voice and queues the request; the channel itself is allocated when the mixing thread
// reaches the command. An unknown voice is reported here, while the setters below leave that check
// to `_apply_command`.
void AudioServerSW::voice_play(RID p_voice, RID p_sample) {
	Voice *v = voice_owner.get(p_voice);
	CHECK_COND(!v);
	v->active = true; // reads as playing before the mixing thread has seen it
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_PLAY;
	cmd.voice = p_voice;
	cmd.sample = p_sample;
	voice_rb.push_command(cmd);
}

void AudioServerSW::voice_set_volume(RID p_voice, float p_volume) {
	_push(VoiceRBSW::CMD_SET_VOLUME, p_voice, p_volume);
}

void AudioServerSW::voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) {
	_push(VoiceRBSW::CMD_SET_PAN, p_voice, p_pan, p_depth, p_height);
}

void AudioServerSW::voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_SET_FILTER;
	cmd.voice = p_voice;
	// The type travels as an integer and the other three as floats. `_apply_command` has to read
	// each parameter through the same member that is written here.
	cmd.param[0].i = p_type;
	cmd.param[1].f = p_cutoff;
	cmd.param[2].f = p_resonance;
	cmd.param[3].f = p_gain;
	voice_rb.push_command(cmd);
}

void AudioServerSW::voice_set_chorus(RID p_voice, float p_chorus) {
	_push(VoiceRBSW::CMD_SET_CHORUS, p_voice, p_chorus);
}

void AudioServerSW::voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_reverb) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_SET_REVERB;
	cmd.voice = p_voice;
	// The level goes first and the room second, the reverse of the argument order;
	// `_apply_command` swaps them back.
	cmd.param[0].f = p_reverb;
	cmd.param[1].i = p_room;
	voice_rb.push_command(cmd);
}

void AudioServerSW::voice_set_mix_rate(RID p_voice, int p_rate) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_SET_MIX_RATE;
	cmd.voice = p_voice;
	cmd.param[0].i = p_rate;
	voice_rb.push_command(cmd);
}

void AudioServerSW::voice_set_positional(RID p_voice, bool p_positional) {
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::CMD_SET_POSITIONAL;
	cmd.voice = p_voice;
	cmd.param[0].b = p_positional;
	voice_rb.push_command(cmd);
}

void AudioServerSW::voice_stop(RID p_voice) {
	_push(VoiceRBSW::CMD_STOP, p_voice);
}

// A voice query: the mixer's value for the voice's channel, under the
// driver's lock.
#define VOICE_QUERY(m_type, m_name, m_mixer_call, m_neutral)                        \
	m_type AudioServerSW::m_name(RID p_voice) const {                              \
		_driver_lock();                                                            \
		const Voice *v = voice_owner.get(p_voice);                                 \
		if (!v) {                                                                  \
			_driver_unlock();                                                      \
			CHECK_COND_V(!v, m_neutral);                                           \
		}                                                                          \
		m_type result = mixer ? (m_type)mixer->m_mixer_call(v->channel) : m_neutral; \
		_driver_unlock();                                                          \
		return result;                                                             \
	}

// These report what the mixer holds now, so a value set a moment ago shows up only after the
// mixing thread has applied its command. For the volume, that is the value already multiplied by
// the global effects scale.
VOICE_QUERY(float, voice_get_volume, channel_get_volume, 0)
VOICE_QUERY(float, voice_get_pan, channel_get_pan, 0)
VOICE_QUERY(float, voice_get_pan_depth, channel_get_pan_depth, 0)
VOICE_QUERY(float, voice_get_pan_height, channel_get_pan_height, 0)
VOICE_QUERY(AS::FilterType, voice_get_filter_type, channel_get_filter_type, AS::FILTER_NONE)
VOICE_QUERY(float, voice_get_filter_cutoff, channel_get_filter_cutoff, 0)
VOICE_QUERY(float, voice_get_filter_resonance, channel_get_filter_resonance, 0)
VOICE_QUERY(float, voice_get_chorus, channel_get_chorus, 0)
VOICE_QUERY(AS::ReverbRoomType, voice_get_reverb_type, channel_get_reverb_type, REVERB_SMALL)
VOICE_QUERY(float, voice_get_reverb, channel_get_reverb, 0)
VOICE_QUERY(int, voice_get_mix_rate, channel_get_mix_rate, 0)
VOICE_QUERY(bool, voice_is_positional, channel_is_positional, false)

#undef VOICE_QUERY

bool AudioServerSW::voice_is_active(RID p_voice) const {
	// Reads the voice's own flag instead of asking the mixer, so it needs no driver lock. The
	// mixing thread clears the flag on a stop, on a failed allocation or once the channel has
	// ended.
	const Voice *v = voice_owner.get(p_voice);
	CHECK_COND_V(!v, false);
	return v->active.load();
}

// Carries out one queued command on the mixing thread, before the chunk is mixed. Commands run in
// queue order, which matters because most settings need the channel that an earlier play
// allocated.
void AudioServerSW::_apply_command(const VoiceRBSW::Command &p_command) {
	if (p_command.type == VoiceRBSW::CMD_CHANGE_ALL_FX_VOLUMES) {
		// The current scale is taken from the atomic and not from the command, so several queued
		// changes all apply the latest one. Voices outside the active list are passed over; they
		// pick the scale up at their next play.
		for (SelfList<Voice> *E = active_list.first(); E; E = E->next()) {
			Voice *v = E->self();
			if (v->channel != -1)
				mixer->channel_set_volume(v->channel, fx_volume_scale.load() * v->volume);
		}
		return;
	}
	// Relies on CMD_CHANGE_ALL_FX_VOLUMES being the highest command type: a type added after it
	// would be dropped here.
	if (p_command.type == VoiceRBSW::CMD_NONE || p_command.type > VoiceRBSW::CMD_CHANGE_ALL_FX_VOLUMES)
		return;
	// Commands for voices freed since they were queued are dropped silently.
	if (!voice_owner.owns(p_command.voice))
		return;
	Voice *v = voice_owner.get(p_command.voice);
	// This is the id from before the command. After an allocation, CMD_PLAY has to use
	// `v->channel`, because this copy still names the old channel.
	const AudioMixer::ChannelID ch = (AudioMixer::ChannelID)v->channel;
	const VoiceRBSW::Command::Param *p = p_command.param;

	switch (p_command.type) {
		case VoiceRBSW::CMD_PLAY: {
			// A voice owns one channel at a time, so playing it again cuts off the sound it was
			// playing.
			if (v->channel != -1)
				mixer->channel_free(ch);
			// The sample may have been freed while the command waited in the ring, so it is looked
			// up at the last moment.
			if (!sample_manager->is_sample(p_command.sample))
				break;
			v->channel = (int32_t)mixer->channel_alloc(p_command.sample);
			// Each play starts from full volume. A volume meant for the new sound must therefore
			// be queued after the play command, not before it.
			v->volume = 1.0f;
			mixer->channel_set_volume(v->channel, fx_volume_scale.load());
			// No channel was available. A voice still listed from an earlier play is unlinked at
			// the end of this chunk, where the id -1 is tested.
			if (v->channel == -1) {
				v->active = false;
			} else {
				v->active = true;
				// A voice played again while still listed must not be linked a second time.
				if (!v->active_item.in_list())
					active_list.add(&v->active_item);
			}
		} break;
		case VoiceRBSW::CMD_STOP:
			if (v->channel == -1) {
				v->active = false;
			} else {
				// The freed id stays in `v->channel`. An id holds a check value besides its slot,
				// so a later allocation of the same slot can be told apart from it.
				mixer->channel_free(ch);
				if (v->active_item.in_list())
					active_list.remove(&v->active_item);
				v->active = false;
			}
			break;
		case VoiceRBSW::CMD_SET_VOLUME:
			// Without a channel the setting is dropped, not stored for later; the setters below
			// behave the same way.
			if (v->channel != -1) {
				// The unscaled volume is kept so that a change of the global scale can be worked
				// out afresh. A volume of 0.8 at scale 0.5 reaches the mixer as 0.4, and as 0.8
				// once the scale returns to 1.
				v->volume = p[0].f;
				mixer->channel_set_volume(ch, p[0].f * fx_volume_scale.load());
			}
			break;
		case VoiceRBSW::CMD_SET_PAN:
			if (v->channel != -1)
				mixer->channel_set_pan(ch, p[0].f, p[1].f, p[2].f);
			break;
		case VoiceRBSW::CMD_SET_FILTER:
			if (v->channel != -1)
				mixer->channel_set_filter(ch, (AudioMixer::FilterType)p[0].i, p[1].f, p[2].f, p[3].f);
			break;
		case VoiceRBSW::CMD_SET_CHORUS:
			if (v->channel != -1)
				mixer->channel_set_chorus(ch, p[0].f);
			break;
		case VoiceRBSW::CMD_SET_REVERB:
			if (v->channel != -1)
				mixer->channel_set_reverb(ch, (AudioMixer::ReverbRoomType)p[1].i, p[0].f);
			break;
		case VoiceRBSW::CMD_SET_MIX_RATE:
			if (v->channel != -1)
				mixer->channel_set_mix_rate(ch, p[0].i);
			break;
		case VoiceRBSW::CMD_SET_POSITIONAL:
			if (v->channel != -1)
				mixer->channel_set_positional(ch, p[0].b);
			break;
		default:
			break;
	}
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

RID AudioServerSW::audio_stream_create(AudioStream *p_stream) {
	CHECK_NULL_V(p_stream, RID());
	_driver_lock();
	Stream *s = memnew(Stream);
	s->audio_stream = p_stream;
	// The stream learns the output rate before it can be activated and mixed. Without a driver
	// that rate is 0.
	p_stream->set_mix_rate(get_default_mix_rate());
	RID rid = stream_owner.make_rid(s);
	_driver_unlock();
	if (!rid.is_valid())
		memdelete(s);
	return rid;
}

RID AudioServerSW::event_stream_create(EventStream *p_stream) {
	CHECK_NULL_V(p_stream, RID());
	_driver_lock();
	Stream *s = memnew(Stream);
	// An event stream delivers no samples. Its `audio_stream` is left unset, which makes the
	// mixing and refill loops pass it over, and `_mixer_callback` drives it instead.
	s->event_stream = p_stream;
	RID rid = stream_owner.make_rid(s);
	_driver_unlock();
	if (!rid.is_valid())
		memdelete(s);
	return rid;
}

void AudioServerSW::stream_set_active(RID p_stream, bool p_active) {
	Stream *s = stream_owner.get(p_stream);
	CHECK_COND(!s);
	// Leaving early when nothing changes keeps a stream from being listed twice or its list
	// element from being erased twice.
	if (s->active.load() == p_active)
		return;
	// Driver lock first, `stream_mutex` second: other code that needs both must take them in this
	// order, or two threads could wait for each other.
	_driver_lock();
	stream_mutex.lock();
	s->active = p_active;
	if (p_active) {
		// The list element is kept so that deactivation can remove the stream without a search.
		s->active_item = active_audio_streams.push_back(s);
	} else {
		active_audio_streams.erase(s->active_item);
		s->active_item = nullptr;
	}
	// Counts streams that need decoding. Event streams are left out, so they alone do not cause
	// the stream thread to be woken after a driver request.
	if (s->audio_stream)
		active_audio_stream_count += p_active ? 1 : -1;
	stream_mutex.unlock();
	_driver_unlock();
	// A stream fills its buffer before its first mix.
	if (p_active && s->audio_stream)
		_wake_stream_thread();
}

bool AudioServerSW::stream_is_active(RID p_stream) const {
	const Stream *s = stream_owner.get(p_stream);
	CHECK_COND_V(!s, false);
	return s->active.load();
}

void AudioServerSW::stream_set_volume_scale(RID p_stream, float p_scale) {
	Stream *s = stream_owner.get(p_stream);
	CHECK_COND(!s);
	// An atomic store without a command: the mixing thread reads the scale for every chunk, so it
	// takes effect with the next one.
	s->volume_scale = p_scale;
}

// The overload without a scale argument reads the current value back.
float AudioServerSW::stream_set_volume_scale(RID p_stream) const {
	const Stream *s = stream_owner.get(p_stream);
	CHECK_COND_V(!s, 0);
	return s->volume_scale.load();
}

// Finds out what the handle belongs to by asking each owner in turn: voices, streams, then
// samples. A handle that none of them knows is ignored.
void AudioServerSW::free(RID p_id) {
	if (voice_owner.owns(p_id)) {
		_driver_lock();
		Voice *v = voice_owner.get(p_id);
		// The channel ends together with its voice; otherwise the sound would play on with no
		// voice left to stop it.
		if (mixer)
			mixer->channel_free((AudioMixer::ChannelID)v->channel);
		voice_owner.free(p_id);
		// The list node is part of the voice record, so it must be unlinked before the record is
		// deleted.
		if (v->active_item.in_list())
			active_list.remove(&v->active_item);
		memdelete(v);
		_driver_unlock();
	} else if (stream_owner.owns(p_id)) {
		Stream *s = stream_owner.get(p_id);
		// Deactivating takes the stream off the shared list under both locks, so no walk of that
		// list can reach the record once it is deleted.
		if (s->active.load())
			stream_set_active(p_id, false);
		stream_owner.free(p_id);
		memdelete(s);
	} else if (sample_manager && sample_manager->is_sample(p_id)) {
		_driver_lock();
		sample_manager->free(p_id);
		_driver_unlock();
	}
}

// ---------------------------------------------------------------------------
// Processing
// ---------------------------------------------------------------------------

void AudioServerSW::init() {
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	CHECK_NULL(driver);
	CHECK_NULL(sample_manager);
	// A second `init` without a `finish` in between is refused, since it would replace buffers and
	// a mixer still in use.
	CHECK_COND(mixer != nullptr);
	const int rate = driver->get_mix_rate();
	CHECK_COND(rate < 1);

	int latency = GLOBAL_DEF("audio/mixer_latency", 10);
	internal_buffer_channels = 2;
	// Both buffers have a fixed size whatever the driver asks for; `driver_process` cuts longer
	// requests into pieces that fit.
	internal_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_MAX_FRAMES * 2);
	stream_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_MAX_FRAMES * STREAM_BUFFER_CHANNELS);
	CHECK_COND(!internal_buffer || !stream_buffer);
	memset(internal_buffer, 0, sizeof(int32_t) * INTERNAL_BUFFER_MAX_FRAMES * 2);
	memset(stream_buffer, 0, sizeof(int32_t) * INTERNAL_BUFFER_MAX_FRAMES * STREAM_BUFFER_CHANNELS);

	AudioDriverSW::OutputFormat format = driver->get_output_format();
	// Quad and 5.1 outputs make the mixer work with four channels internally. It still hands out
	// two values per frame, which is why `internal_buffer_channels` stays 2.
	AudioMixerSW::MixChannels mix_chans = (format == AudioDriverSW::OUTPUT_QUAD || format == AudioDriverSW::OUTPUT_5_1) ? AudioMixerSW::MIX_QUAD : AudioMixerSW::MIX_STEREO;
	mixer = memnew(AudioMixerSW(sample_manager, latency, rate, mix_chans, mixer_use_fx, mixer_interp, _mixer_callback, this));
	// Stored before the driver starts, because `_mixer_callback` passes this duration to the event
	// streams.
	mixer_step_usecs = mixer->get_step_usecs();

	stream_volume = 0.3f;
	output_delay = 0;

	// From here on the driver may call `driver_process` at any moment, so the buffers, the mixer
	// and the stream volume must be ready by now.
	driver->start();

	// Cleared before the thread exists; a flag left set by an earlier `finish` would end the new
	// thread at once.
	exit_update_thread = false;
	thread = Thread::create(_thread_func, this);
}

void AudioServerSW::finish() {
	{
		// The flag is set under the mutex the thread waits with. Set outside it, the change could
		// fall between the thread's test and its sleep, the wake-up would be lost and the join
		// below would never return.
		std::lock_guard<std::mutex> guard(wake_mutex);
	exit_update_thread = true;
	}
	wake_cond.notify_one();
	if (thread) {
		Thread::wait_to_finish(thread);
		memdelete(thread);
		thread = nullptr;
	}

	// The driver stops before the buffers and the mixer go, because its callback writes to them.
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->finish();

	if (internal_buffer) {
		memdelete_arr(internal_buffer);
		internal_buffer = nullptr;
	}
	if (stream_buffer) {
		memdelete_arr(stream_buffer);
		stream_buffer = nullptr;
	}
	if (mixer) {
		memdelete(mixer);
		mixer = nullptr;
	}
}

void AudioServerSW::update() {
	_update_streams(false);
}

// Each stream says through `can_update_mt` whether the stream thread or the game's `update` call
// may decode it, and `p_thread` picks the matching group. The mutex keeps the list unchanged
// during the walk.
void AudioServerSW::_update_streams(bool p_thread) {
	stream_mutex.lock();
	for (List<Stream *>::Element *E = active_audio_streams.front(); E; E = E->next()) {
		AudioStream *as = E->get()->audio_stream;
		if (as && as->can_update_mt() == p_thread)
			as->update();
	}
	stream_mutex.unlock();
}

void AudioServerSW::_wake_stream_thread() {
	{
		std::lock_guard<std::mutex> guard(wake_mutex);
		// A flag rather than a counter: several wake-ups before the thread gets to run merge into
		// one pass, which visits all active streams anyway.
		wake_pending = true;
	}
	wake_cond.notify_one();
}

void AudioServerSW::_thread_func(void *p_udata) {
	AudioServerSW *server = (AudioServerSW *)p_udata;
	while (true) {
		{
			std::unique_lock<std::mutex> guard(server->wake_mutex);
			// The condition covers both a wake-up sent before the wait began and a wake-up without
			// cause.
			server->wake_cond.wait(guard, [server]() { return server->wake_pending || server->exit_update_thread.load(); });
			server->wake_pending = false;
		}
		if (server->exit_update_thread.load())
			break;
		// Decoding runs outside `wake_mutex`, so the mixing thread is not held up when it sets the
		// next wake-up.
		server->_update_streams(true);
	}
}

// Given to the mixer as its step callback. Each call advances the active event streams by the
// duration of one mixer chunk; at 44100 Hz and 10 ms latency a chunk is 512 frames, about 11610
// microseconds.
void AudioServerSW::_mixer_callback(void *p_udata) {
	AudioServerSW *server = (AudioServerSW *)p_udata;
	for (List<Stream *>::Element *E = server->active_audio_streams.front(); E; E = E->next()) {
		Stream *s = E->get();
		if (s->active.load() && s->event_stream)
			s->event_stream->update(server->mixer_step_usecs);
	}
}

void AudioServerSW::driver_process(int p_frames, int32_t *p_buffer) {
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	const int rate = driver ? driver->get_mix_rate() : 0;
	// The delay is the playing time of this request: 1024 frames at 48000 Hz give about 0.021
	// seconds. An unknown rate or an empty request gives 0.
	output_delay = (p_frames > 0 && rate > 0) ? (double)p_frames / rate : 0.0;
	if (!mixer || p_frames <= 0)
		return;
	while (p_frames > 0) {
		int chunk = p_frames < INTERNAL_BUFFER_MAX_FRAMES ? p_frames : (int)INTERNAL_BUFFER_MAX_FRAMES;
		driver_process_chunk(chunk, p_buffer);
		// Advances by values, not frames, hence the factor of two channels; the product is taken
		// in 64 bits.
		p_buffer += (int64_t)chunk * internal_buffer_channels;
		p_frames -= chunk;
	}
	// The streams' buffers have room again.
	if (active_audio_stream_count.load() > 0)
		_wake_stream_thread();
}

// Stream gain applied in 64 bits: a volume scale above 1 would overflow the
// 32-bit product.
static inline int32_t _stream_scaled(int64_t p_sample, int64_t p_gain) {
	// The gain has 8 fractional bits, so 256 leaves a sample as it is and 512 turns 1000 into
	// 2000. Results beyond 32 bits stop at the limit instead of wrapping.
	int64_t v = (p_sample * p_gain) >> 8;
	return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? (int32_t)(-0x7FFFFFFF - 1) : (int32_t)v);
}

// Adds in 64 bits and stops at the 32-bit limits, so loud streams piled on top of each other
// distort but do not flip sign.
static inline int32_t _sat_add(int32_t p_a, int32_t p_b) {
	int64_t s = (int64_t)p_a + p_b;
	return s > 0x7FFFFFFF ? 0x7FFFFFFF : (s < -0x7FFFFFFF - 1 ? (int32_t)(-0x7FFFFFFF - 1) : (int32_t)s);
}

// Produces one chunk in a fixed order: apply commands, mix voices, add streams, retire ended
// voices, convert to the driver's scale. `p_frames` must not exceed INTERNAL_BUFFER_MAX_FRAMES,
// which `driver_process` ensures.
void AudioServerSW::driver_process_chunk(int p_frames, int32_t *p_buffer) {
	const int todo = p_frames * internal_buffer_channels;
	memset(internal_buffer, 0, sizeof(int32_t) * todo);

	VoiceRBSW::Command cmd;
	// The ring is emptied completely, so everything queued up to this point is heard in this
	// chunk.
	while (voice_rb.pop_command(&cmd))
		_apply_command(cmd);

	mixer->mix(internal_buffer, p_frames);

	for (List<Stream *>::Element *E = active_audio_streams.front(); E; E = E->next()) {
		Stream *s = E->get();
		CHECK_CONTINUE(!E->get()->active);
		if (!s->audio_stream)
			continue;
		const int channels = s->audio_stream->get_channel_count();
		// Checked before mixing: the scratch buffer holds four channels.
		if (channels != 1 && channels != 2 && channels != 4)
			continue;
		// A stream with nothing to read may leave the scratch buffer alone. It could then still
		// hold the previous stream's frames, so it must not be added.
		if (!s->audio_stream->mix(stream_buffer, p_frames))
			continue;

		float gf = stream_volume_scale.load() * stream_volume * s->volume_scale.load() * STREAM_GAIN_UNIT;
		// A NaN fails the comparison with itself and counts as silence, as does a product beyond
		// the limits; converting either kind of value unchecked could be undefined.
		int64_t g = (gf == gf && gf < 2e9f && gf > -2e9f) ? (int64_t)gf : 0;
		const int32_t *sb = stream_buffer;
		int32_t *o = internal_buffer;
		switch (channels) {
			case 1:
				for (int i = 0; i < p_frames; i++) {
					// A 16-bit sample s from the resampler arrives as s << 16 and becomes s * 16
					// here. A gain of 4096 then brings it to s * 256, the scale of the mixer's
					// output.
					int32_t add = _stream_scaled(sb[i] >> 12, g);
					o[i * 2] = _sat_add(o[i * 2], add);
					o[i * 2 + 1] = _sat_add(o[i * 2 + 1], add);
				}
				break;
			case 2:
				for (int j = 0; j < p_frames * 2; j++)
					o[j] = _sat_add(o[j], _stream_scaled(sb[j] >> 12, g));
				break;
			case 4:
				for (int i = 0; i < p_frames; i++) {
					// Folds four channels into two: values 0 and 2 go to the first output, 1 and 3
					// to the second. The sum is taken in 64 bits, and shifting by 13 instead of 12
					// halves it into an average.
					o[i * 2] = _sat_add(o[i * 2], _stream_scaled(((int64_t)sb[i * 4] + sb[i * 4 + 2]) >> 13, g));
					o[i * 2 + 1] = _sat_add(o[i * 2 + 1], _stream_scaled(((int64_t)sb[i * 4 + 1] + sb[i * 4 + 3]) >> 13, g));
				}
				break;
		}
	}

	// Voices whose channel the mixer ended leave the active list.
	SelfList<Voice> *E = active_list.first();
	while (E) {
		// Fetched before the removal below, which unlinks the node.
		SelfList<Voice> *next = E->next();
		Voice *v = E->self();
		// This is where a voice whose sample has run out becomes inactive, as nobody queues a stop
		// for it.
		if (v->channel == -1 || !mixer->channel_is_valid((AudioMixer::ChannelID)v->channel)) {
			active_list.remove(E);
			v->active = false;
		}
		E = next;
	}

	// The largest magnitude in the mixer's 24-bit scale, taken before clamping. A value above
	// 8388608 therefore means that the output was cut.
	uint32_t peak = 0;
	int i = 0;
#ifdef __SSE2__
	// The usual chunk needs no clamp: then four values at a time, the peak
	// taken in floats (exact within 2^24). A chunk with any value past 24
	// bits goes through the loop below from its start.
	{
		// Adding 2^23 maps the 24-bit range onto 0..2^24 - 1: 8388607 becomes 0x00FFFFFF, while
		// 8388608 becomes 0x01000000 and sets a high bit. A value below the range wraps to a
		// number with high bits set too.
		const __m128i bias = _mm_set1_epi32(8388608);
		const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
		__m128i wide = _mm_setzero_si128(); // any v + 2^23 outside 0..2^24 - 1 sets a bit of the top 8
		__m128 top = _mm_setzero_ps();
		// Stops before an incomplete group of four; the scalar loop handles the remaining values
		// and adds them to the peak.
		for (; i + 4 <= todo; i += 4) {
			const __m128i v = _mm_loadu_si128((const __m128i *)(internal_buffer + i));
			wide = _mm_or_si128(wide, _mm_add_epi32(v, bias));
			// Clearing the sign bit of the float gives the magnitude.
			top = _mm_max_ps(top, _mm_and_ps(_mm_cvtepi32_ps(v), magnitude));
			_mm_storeu_si128((__m128i *)(p_buffer + i), _mm_slli_epi32(v, 8));
		}
		int32_t w[4];
		float t[4];
		_mm_storeu_si128((__m128i *)w, _mm_srli_epi32(wide, 24));
		_mm_storeu_ps(t, top);
		if (w[0] | w[1] | w[2] | w[3]) {
			// Something was out of range, so the scalar loop starts over and replaces the
			// unclamped values already stored. `peak` is still 0 here, because the vector maximum
			// is not used in this case.
			i = 0;
		} else {
			for (int k = 0; k < 4; k++) {
				if ((uint32_t)t[k] > peak)
					peak = (uint32_t)t[k];
			}
		}
	}
#endif
	for (; i < todo; i++) {
		int32_t v = internal_buffer[i];
		// Negated as unsigned, so the lowest 32-bit value yields 2147483648 instead of
		// overflowing.
		uint32_t mag = v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v;
		if (mag > peak)
			peak = mag;
		if (v > 8388607)
			v = 8388607;
		else if (v < -8388608)
			v = -8388608;
		// Moves the 24-bit value to the top of 32 bits: 8388607 becomes 2147483392. The shift is
		// done as unsigned because the value may be negative.
		p_buffer[i] = (int32_t)((uint32_t)v << 8);
	}
	if (peak > max_peak.load())
		max_peak = peak;
}

uint32_t AudioServerSW::read_output_peak() const {
	// Reads and resets in a single atomic step, so each call reports the loudest value since the
	// previous call. Two separate readers would take peaks away from each other.
	return max_peak.exchange(0);
}

double AudioServerSW::get_mix_time() const {
	return AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_mix_time() : 0.0;
}

double AudioServerSW::get_output_delay() const {
	return output_delay.load();
}

int AudioServerSW::get_default_channel_count() const {
	return internal_buffer_channels;
}

int AudioServerSW::get_default_mix_rate() const {
	return AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_mix_rate() : 0;
}

void AudioServerSW::set_stream_global_volume_scale(float p_scale) {
	stream_volume_scale = p_scale;
}

void AudioServerSW::set_fx_global_volume_scale(float p_scale) {
	// Stored before the command is queued, because the mixing thread reads the scale from here
	// when it handles that command.
	fx_volume_scale = p_scale;
	_push(VoiceRBSW::CMD_CHANGE_ALL_FX_VOLUMES, RID(), p_scale);
}

void AudioServerSW::set_event_voice_global_volume_scale(float p_scale) {
	event_voice_volume_scale = p_scale;
}

float AudioServerSW::get_stream_global_volume_scale() const {
	return stream_volume_scale.load();
}

float AudioServerSW::get_fx_global_volume_scale() const {
	return fx_volume_scale.load();
}

float AudioServerSW::get_event_voice_global_volume_scale() const {
	return event_voice_volume_scale.load();
}

void AudioServerSW::set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_fx) {
	// Neither setting reaches a mixer that already exists; `init` passes both on when it builds
	// one.
	mixer_interp = p_interp;
	mixer_use_fx = p_use_fx;
}

AudioServerSW::AudioServerSW(SampleManagerSW *p_sample_manager)
    : sample_manager(p_sample_manager) {
	singleton = this;
	max_peak = 0;

	String interp = GLOBAL_DEF("audio/mixer_interp", "linear");
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("audio/mixer_interp", PropertyInfo(Variant::STRING, "audio/mixer_interp", PROPERTY_HINT_ENUM, "raw,linear,cubic"));
	// An unrecognised name falls back to linear. The choice is kept here until `init` creates the
	// mixer.
	if (interp == "raw")
		mixer_interp = AudioMixerSW::INTERPOLATION_RAW;
	else if (interp == "cubic")
		mixer_interp = AudioMixerSW::INTERPOLATION_CUBIC;
	else
		mixer_interp = AudioMixerSW::INTERPOLATION_LINEAR;
	mixer_use_fx = GLOBAL_DEF("audio/use_chorus_reverb", true);
	stream_volume_scale = (float)GLOBAL_DEF("audio/stream_volume_scale", 1.0);
	fx_volume_scale = (float)GLOBAL_DEF("audio/fx_volume_scale", 1.0);
	event_voice_volume_scale = (float)GLOBAL_DEF("audio/event_voice_volume_scale", 0.5);
}

AudioServerSW::~AudioServerSW() {
	// Cleared only by the registered instance, so destroying an older server leaves a newer one in
	// place.
	if (singleton == this)
		singleton = nullptr;
	// Voices still playing are unlinked so the list's destructor finds it
	// empty only when the game freed them; the records stay the caller's.
}

// ---------------------------------------------------------------------------
// Driver interface and manager
// ---------------------------------------------------------------------------

AudioDriverSW *AudioDriverSW::singleton = nullptr;

// Records how many frames have been mixed in total and when that was last updated; `get_mix_time`
// estimates the time in between from these two.
void AudioDriverSW::update_mix_time(int p_frames) {
	_mix_amount += (uint64_t)(int64_t)p_frames;
	_last_mix_time = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

double AudioDriverSW::get_mix_time() const {
	uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	int rate = get_mix_rate();
	double mixed = rate > 0 ? (double)_mix_amount.load() / rate : 0.0;
	// The clock keeps running between two driver requests: 48000 frames at 48000 Hz and an update
	// 5000 microseconds ago give 1.005 seconds.
	return mixed + (double)(now - _last_mix_time.load()) * 0.000001;
}

// The entry point for a driver that needs its next frames. Without a server it writes silence, two
// values per frame, so the device does not play whatever the buffer held before.
void AudioDriverSW::audio_server_process(int p_frames, int32_t *p_buffer, bool p_update_mix_time) {
	if (p_update_mix_time)
		update_mix_time(p_frames);
	if (AudioServerSW::get_singleton()) {
		AudioServerSW::get_singleton()->driver_process(p_frames, p_buffer);
	} else if (p_frames > 0) {
		memset(p_buffer, 0, sizeof(int32_t) * (size_t)p_frames * 2);
	}
}

AudioDriverSW::AudioDriverSW() {
	_last_mix_time = 0;
	_mix_amount = 0;
}

AudioDriverSW::~AudioDriverSW() {
	if (singleton == this)
		singleton = nullptr;
}

AudioDriverSW *AudioDriverManagerSW::drivers[MAX_DRIVERS];
int AudioDriverManagerSW::driver_count = 0;

// Drivers are kept in the order they are added, and that position is the index `get_driver` takes.
// Once MAX_DRIVERS are registered, further ones are refused.
void AudioDriverManagerSW::add_driver(AudioDriverSW *p_driver) {
	// clang-format off
	CHECK_COND(driver_count>=MAX_DRIVERS);
	// clang-format on
	drivers[driver_count++] = p_driver;
}

int AudioDriverManagerSW::get_driver_count() {
	return driver_count;
}

AudioDriverSW *AudioDriverManagerSW::get_driver(int p_driver) {
	CHECK_INDEX_V(p_driver, driver_count, nullptr);
	return drivers[p_driver];
}
