/*
 * Turns the positions and parameters of sources into settings on the audio server's voices. Most
 * setters only store values; update walks active_voices, asks the derived server for the room and
 * the levels, and sends out what changed. Streams take a second path: update leaves their levels
 * in stream_mix, and one internal audio stream mixes all of them when the audio server asks for
 * sound. init creates that internal stream, and finish removes it before it frees the remaining
 * records. Records refer to each other by RID, and the sets in a space mirror the space field of
 * its members, so both sides must change together.
 */
#pragma once

// The records and RID book-keeping shared by the 2D and 3D software
// positional sound servers: spaces, rooms, sources, listeners, their
// parameters, sample voices and freeing. Each server derives from one
// instance over its own types and adds what differs: the room acting on a
// source and the levels its listeners give it.
//
// Traits gives `Vec` (positions and pans), `Xform` (transforms), `Bounds`
// (a room's bounds), `pan_depth` (the pan's third coordinate) and the
// parameter defaults `room_defaults`, `source_defaults` and
// `listener_defaults`.

#include <cstdint>
#include <set>
#include <vector>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/os/thread_safe.h"
#include "core/print_string.h"
#include "core/set.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/spatial_stream_mix.h"
#include "servers/audio_server.h"

template <class Base, class Traits>
class SpatialSoundServerCommonSW : public Base {
public:
	using Vec = typename Traits::Vec;
	using Xform = typename Traits::Xform;
	using Bounds = typename Traits::Bounds;
	using typename Base::ListenerParam;
	using typename Base::RoomParam;
	using typename Base::RoomReverb;
	using typename Base::SourceParam;
	using Base::LISTENER_PARAM_MAX;
	using Base::ROOM_PARAM_ATTENUATION_REVERB_SCALE;
	using Base::ROOM_PARAM_MAX;
	using Base::ROOM_PARAM_PITCH_SCALE;
	using Base::ROOM_PARAM_REVERB_SEND;
	using Base::ROOM_PARAM_VOLUME_SCALE_DB;
	using Base::ROOM_REVERB_HALL;
	using Base::ROOM_REVERB_SMALL;
	using Base::SOURCE_INVALID_VOICE;
	using Base::SOURCE_NEXT_VOICE;
	using Base::SOURCE_PARAM_MAX;
	using Base::SOURCE_PARAM_PITCH_SCALE;
	using Base::SOURCE_PARAM_VOLUME_DB;

	// One per source. update rewrites everything except filter_history, which belongs to the
	// running filter and is reset only when a stream is set.
	struct StreamMixState {
		Vec pan; // the direction in the listener's frame (see each server)
		RoomReverb reverb_room = ROOM_REVERB_HALL;
		float reverb_send = 0;
		float volume = 1; // linear
		float filter_gain = 1; // linear high-shelf gain
		float filter_cutoff = 5000; // Hz
		AudioMixerSW::FilterHistory filter_history[4];
	};

	// The buffer size counts int32_t values, not frames: 16384 values are 4096 frames of four
	// channels. The warning in source_set_polyphony spells out 32, so it has to change along with
	// MAX_VOICES.
	enum {
		INTERNAL_BUFFER_SIZE = 4096 * 4,
		MAX_VOICES = 32,
	};

protected:
	// Guards the streaming set and the stream pointers against the stream thread. Where both locks
	// are needed, the audio server's lock is taken first.
	ThreadSafe server_lock;

	// The default room is listed in `rooms` as well, since space_create places it through
	// room_set_space.
	struct Space {
		RID default_room;
		Set<RID> rooms;
		Set<RID> sources;
		Set<RID> listeners;
	};

	struct Room {
		RID space;
		Xform transform;
		// Kept in step by room_set_transform; writing `transform` directly would leave it stale.
		Xform inverse_transform;
		Bounds bounds;
		RoomReverb reverb = ROOM_REVERB_HALL;
		float params[ROOM_PARAM_MAX];
		bool force_params_to_all_sources = false;
		int level = -1;
		RID default_of; // the space whose default room this is; it is freed with that space only
		Room() {
			for (int i = 0; i < ROOM_PARAM_MAX; i++)
				params[i] = Traits::room_defaults[i];
		}
	};

	struct Source {
		// `restart` means a play was requested and not yet sent; `active` means update has sent
		// it. The last_ fields hold what the audio server was last told, so that unchanged values
		// are not sent again.
		struct Voice {
			RID voice_rid;
			RID sample_rid;
			bool active = false;
			bool restart = false;
			float pitch_scale = 1;
			float volume_scale_db = 0;
			// The rate given to source_play_sample, before any pitch factor is applied.
			int sample_mix_rate = 0;
			float last_volume = 0;
			float last_filter_gain = 0;
			float last_filter_cutoff = 0;
			Vec last_pan;
			int last_mix_rate = 0;
			RoomReverb last_reverb_room = ROOM_REVERB_HALL;
			float last_reverb_send = 0;
		};

		StreamMixState stream_mix;
		RID space;
		RID self; // orders the active set by handle, never by address
		Xform transform;
		float params[SOURCE_PARAM_MAX];
		// Not owned: the stream is never deleted here, so the caller must keep it alive until it
		// is detached or the source is freed.
		AudioServer::AudioStream *stream = nullptr;
		std::vector<Voice> voices;
		int last_voice = 0;
		Source() {
			for (int i = 0; i < SOURCE_PARAM_MAX; i++)
				params[i] = Traits::source_defaults[i];
		}
	};

	// A new listener belongs to no space until listener_set_space puts it in one.
	struct Listener {
		RID space;
		Xform transform;
		float params[LISTENER_PARAM_MAX];
		Listener() {
			for (int i = 0; i < LISTENER_PARAM_MAX; i++)
				params[i] = Traits::listener_defaults[i];
		}
	};

	using Voice = typename Source::Voice;

	// {source, voice}: voice -1 is the source's stream. Ordered by voice
	// first (streams before every sample voice), then by the source's handle.
	struct ActiveVoice {
		// A raw pointer that the comparison follows, so entries must leave the set before their
		// source is deleted. The voice is an index, which stays good when the voice vector
		// reallocates.
		Source *source;
		int voice;
		bool operator<(const ActiveVoice &p_other) const {
			// Two sources A and B with two voices each sort as A -1, B -1, A 0, B 0, A 1, B 1.
			if (voice != p_other.voice)
				return voice < p_other.voice;
			return source->self.get_id() < p_other.source->self.get_id();
		}
	};

	mutable RID_Owner<Space> space_owner;
	mutable RID_Owner<Room> room_owner;
	mutable RID_Owner<Source> source_owner;
	mutable RID_Owner<Listener> listener_owner;

	// By handle, so that sources are mixed in the same order on every run.
	struct SourceOrder {
		bool operator()(const Source *p_a, const Source *p_b) const { return p_a->self.get_id() < p_b->self.get_id(); }
	};
	// Ordered through `self`, so a source needs its handle before it can be inserted.
	std::set<Source *, SourceOrder> streaming_sources;
	std::set<ActiveVoice> active_voices;

	// The levels of one source, weighted over its space's listeners.
	struct Levels {
		// The zero default means that a source is silent if _get_levels adds nothing.
		float volume = 0;
		float filter_gain = 0;
		float filter_cutoff = 0;
		float pitch = 1; // a factor of the voices' mix rates
		Vec pan;
	};
	// The room whose acoustics act on p_source; null leaves it alone this update.
	virtual Room *_get_source_room(Space *p_space, Source *p_source) = 0;
	// Called by update for each active entry, so a source with three sounding voices is evaluated
	// three times in one update.
	virtual void _get_levels(Source *p_source, Space *p_space, Room *p_room, Levels &r_levels) = 0;

	// A source's distance attenuation exponent, kept within [0.001, 16].
	static float _get_distance_exp(const Source *p_source) {
		float e = p_source->params[Base::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP];
		// Written as a negated test so that NaN, which fails every comparison, also ends up at
		// 0.001.
		if (!(e >= 0.001f))
			e = 0.001f;
		if (e > 16)
			e = 16;
		return e;
	}

	// The single stream through which the streams of all sources reach the audio server.
	class InternalAudioStream : public AudioServer::AudioStream {
	public:
		SpatialSoundServerCommonSW *server = nullptr;
		int get_channel_count() const override {
			return AudioServer::get_singleton() ? AudioServer::get_singleton()->get_default_channel_count() : 0;
		}
		bool mix(int32_t *p_buffer, int p_frames) override {
			// With no streaming source the buffer is left untouched.
			if (server->streaming_sources.empty())
				return false;
			return server->internal_buffer_mix(p_buffer, p_frames);
		}
		void update() override {
			server->_update_sources();
		}
		// Nothing to do: source_set_audio_stream gives each source's stream its rate directly.
		void set_mix_rate(int p_rate) override {}
	};

	InternalAudioStream *internal_audio_stream = nullptr;
	RID internal_audio_stream_rid;
	int32_t *internal_buffer = nullptr;
	int internal_buffer_channels = 0;

	void _clean_up_owner(RID_OwnerBase *p_owner, const char *p_type) {
		List<RID> rids;
		// The owner is recognised by its address because the lists come from the typed owners;
		// anything other than the first three is taken as the space owner.
		if (p_owner == &source_owner)
			source_owner.get_owned_list(&rids);
		else if (p_owner == &listener_owner)
			listener_owner.get_owned_list(&rids);
		else if (p_owner == &room_owner)
			room_owner.get_owned_list(&rids);
		else
			space_owner.get_owned_list(&rids);
		rids.sort();
		for (List<RID>::Element *E = rids.front(); E; E = E->next()) {
			if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose())
				print_line(String("Leaked RID (") + itos(E->get().get_id()) + ") of type " + p_type);
			// free refuses a room that is still some space's default, so the mark is removed
			// first. Rooms are cleaned up before spaces, which makes this the normal case for
			// default rooms.
			if (p_owner == &room_owner && room_owner.owns(E->get()))
				room_owner.get(E->get())->default_of = RID();
			free(E->get());
		}
	}

	void _voice_create(Voice &r_voice) {
		// Overwrites the whole record, so a voice handle already held must be released beforehand.
		// Without an audio server the new handle stays invalid.
		r_voice = Voice();
		if (AudioServer::get_singleton())
			r_voice.voice_rid = AudioServer::get_singleton()->voice_create();
	}

	void _voice_release(Voice &r_voice) {
		if (AudioServer::get_singleton() && r_voice.voice_rid.is_valid())
			AudioServer::get_singleton()->free(r_voice.voice_rid);
		r_voice.voice_rid = RID();
	}

	// A space RID stands for its default room.
	Room *_room_or_default(RID p_room) const {
		if (space_owner.owns(p_room)) {
			Space *space = space_owner.get(p_room);
			// The default room can already be gone during shutdown, when rooms are freed ahead of
			// their spaces.
			if (!room_owner.owns(space->default_room))
				return nullptr;
			return room_owner.get(space->default_room);
		}
		return room_owner.get(p_room);
	}

public:
	// ------------------------------------------------------------------------
	// Spaces and rooms
	// ------------------------------------------------------------------------

	RID space_create() override {
		Space *space = memnew(Space);
		RID rid = space_owner.make_rid(space);
		if (!rid.is_valid()) {
			memdelete(space);
			return rid;
		}
		// The space needs its handle before the room can join it. default_of is set last and makes
		// free reject the room on its own from then on.
		space->default_room = room_create();
		room_set_space(space->default_room, rid);
		if (room_owner.owns(space->default_room))
			room_owner.get(space->default_room)->default_of = rid;
		return rid;
	}

	RID room_create() override {
		Room *room = memnew(Room);
		RID rid = room_owner.make_rid(room);
		if (!rid.is_valid())
			memdelete(room);
		return rid;
	}

	void room_set_space(RID p_room, RID p_space) override {
		Room *room = room_owner.get(p_room);
		CHECK_COND(!room);
		// The room leaves its old space before it joins the new one. An invalid p_space just takes
		// it out, and an unknown one also ends with the room in no space.
		if (room->space.is_valid() && space_owner.owns(room->space))
			space_owner.get(room->space)->rooms.erase(p_room);
		room->space = RID();
		if (!p_space.is_valid())
			return;
		Space *space = space_owner.get(p_space);
		CHECK_COND(!space);
		space->rooms.insert(p_room);
		room->space = p_space;
	}

	RID room_get_space(RID p_room) const override {
		const Room *room = room_owner.get(p_room);
		CHECK_COND_V(!room, RID());
		return room->space;
	}

	void room_set_bounds(RID p_room, const Bounds &p_bounds) override {
		// Looks the room up directly: unlike the transform and parameter setters, this one does
		// not let a space stand for its default room.
		Room *room = room_owner.get(p_room);
		CHECK_COND(!room);
		room->bounds = p_bounds;
	}


	void room_set_transform(RID p_room, const Xform &p_transform) override {
		Room *room = _room_or_default(p_room);
		CHECK_COND(!room);
		room->transform = p_transform;
		// Inverted once here rather than at each use. The transform keeps its scale, unlike those
		// of sources and listeners, so the full affine inverse is needed.
		room->inverse_transform = p_transform.affine_inverse();
	}


	void room_set_param(RID p_room, RoomParam p_param, float p_value) override {
		CHECK_INDEX(p_param, ROOM_PARAM_MAX);
		Room *room = _room_or_default(p_room);
		CHECK_COND(!room);
		room->params[p_param] = p_value;
	}

	float room_get_param(RID p_room, RoomParam p_param) const override {
		CHECK_INDEX_V(p_param, ROOM_PARAM_MAX, 0);
		const Room *room = _room_or_default(p_room);
		CHECK_COND_V(!room, 0);
		return room->params[p_param];
	}

	void room_set_reverb(RID p_room, RoomReverb p_reverb) override {
		Room *room = _room_or_default(p_room);
		CHECK_COND(!room);
		room->reverb = p_reverb;
	}

	RoomReverb room_get_reverb(RID p_room) const override {
		const Room *room = _room_or_default(p_room);
		CHECK_COND_V(!room, ROOM_REVERB_SMALL);
		return room->reverb;
	}

	void room_set_level(RID p_room, int p_level) override {
		// Takes a real room only, with no step from a space to its default room.
		Room *room = room_owner.get(p_room);
		CHECK_COND(!room);
		room->level = p_level;
	}

	int room_get_level(RID p_room) const override {
		const Room *room = room_owner.get(p_room);
		CHECK_COND_V(!room, 0);
		return room->level;
	}

	void room_set_force_params_to_all_sources(RID p_room, bool p_force) override {
		Room *room = _room_or_default(p_room);
		CHECK_COND(!room);
		room->force_params_to_all_sources = p_force;
	}

	bool room_is_forcing_params_to_all_sources(RID p_room) const override {
		const Room *room = _room_or_default(p_room);
		CHECK_COND_V(!room, false);
		return room->force_params_to_all_sources;
	}

	// ------------------------------------------------------------------------
	// Sources
	// ------------------------------------------------------------------------

	RID source_create(RID p_space) override {
		Space *space = space_owner.get(p_space);
		CHECK_COND_V(!space, RID());
		Source *source = memnew(Source);
		source->space = p_space;
		// Every source starts with one voice, and source_set_polyphony refuses to go below that,
		// so the voice vector is never empty.
		source->voices.resize(1);
		_voice_create(source->voices[0]);
		RID rid = source_owner.make_rid(source);
		// Undoes the creation by hand, since the source is in no table or set yet.
		if (!rid.is_valid()) {
			_voice_release(source->voices[0]);
			memdelete(source);
			return rid;
		}
		// Must be set before the source can play or stream, because both ordered sets compare by
		// it.
		source->self = rid;
		space->sources.insert(rid);
		return rid;
	}

	void source_set_transform(RID p_source, const Xform &p_transform) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		source->transform = p_transform;
		// Removes scale and skew and keeps the position and the orientation.
		source->transform.orthonormalize();
	}


	void source_set_polyphony(RID p_source, int p_voice_count) override {
		// clang-format off
		CHECK_COND(p_voice_count<=0);
		// clang-format on
		if (p_voice_count > MAX_VOICES) {
			PRINT_WARNING("Voices will be clipped to 32");
			p_voice_count = MAX_VOICES;
		}
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		const int old = (int)source->voices.size();
		// Surplus voices leave the active set and give back their handles before resize drops the
		// records. Going from 4 to 2 releases voices 2 and 3, while 0 and 1 play on.
		for (int i = p_voice_count; i < old; i++) {
			active_voices.erase(ActiveVoice{ source, i });
			_voice_release(source->voices[i]);
		}
		source->voices.resize(p_voice_count);
		for (int i = old; i < p_voice_count; i++)
			_voice_create(source->voices[i]);
	}

	int source_get_polyphony(RID p_source) const override {
		const Source *source = source_owner.get(p_source);
		CHECK_COND_V(!source, -1);
		return (int)source->voices.size();
	}

	void source_set_param(RID p_source, SourceParam p_param, float p_value) override {
		CHECK_INDEX(p_param, SOURCE_PARAM_MAX);
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		source->params[p_param] = p_value;
	}

	float source_get_param(RID p_source, SourceParam p_param) const override {
		CHECK_INDEX_V(p_param, SOURCE_PARAM_MAX, 0);
		const Source *source = source_owner.get(p_source);
		CHECK_COND_V(!source, 0);
		return source->params[p_param];
	}

	void source_set_audio_stream(RID p_source, AudioServer::AudioStream *p_stream) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		AudioServer *as = AudioServer::get_singleton();
		if (as)
			as->lock();
		// The mix reads the stream under the audio server's lock, the stream
		// thread's update under the server lock: it changes under both.
		server_lock.lock();
		source->stream = p_stream;
		if (p_stream) {
			// Inserting an entry that is already present changes nothing, so one stream can be
			// replaced by another without detaching first.
			streaming_sources.insert(source);
			active_voices.insert(ActiveVoice{ source, -1 });
			// A fresh history keeps the old stream's filter state out of the new sound.
			for (int i = 0; i < 4; i++)
				source->stream_mix.filter_history[i] = AudioMixerSW::FilterHistory();
			if (as)
				p_stream->set_mix_rate(as->get_default_mix_rate());
		} else {
			streaming_sources.erase(source);
			active_voices.erase(ActiveVoice{ source, -1 });
		}
		// Read while the lock is held and used after it is released.
		const bool streaming = !streaming_sources.empty();
		server_lock.unlock();
		// Outside the server lock: the stream thread takes the audio
		// server's stream lock, then this one.
		if (as && internal_audio_stream)
			as->stream_set_active(internal_audio_stream_rid, streaming);
		if (as)
			as->unlock();
	}

	int source_play_sample(RID p_source, RID p_sample, int p_mix_rate, int p_voice = SOURCE_NEXT_VOICE) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND_V(!source, SOURCE_INVALID_VOICE);
		int to_play = p_voice;
		if (to_play == SOURCE_NEXT_VOICE) {
			// Voices are taken in turn, whether or not the next one is still sounding: with four
			// voices, 3 is followed by 0. The wrap also covers a last_voice left beyond the end
			// after the polyphony was reduced.
			to_play = source->last_voice + 1;
			if (to_play >= (int)source->voices.size())
				to_play = 0;
		}
		CHECK_INDEX_V(to_play, source->voices.size(), SOURCE_INVALID_VOICE);
		Voice &v = source->voices[to_play];
		// Nothing sounds yet; the next update sends the play.
		v.restart = true;
		v.sample_rid = p_sample;
		v.sample_mix_rate = p_mix_rate;
		// Both scales return to neutral with each play, so per-voice pitch and volume must be set
		// after this call.
		v.pitch_scale = 1;
		v.volume_scale_db = 0;
		source->last_voice = to_play;
		active_voices.insert(ActiveVoice{ source, to_play });
		return to_play;
	}

	void source_voice_set_pitch_scale(RID p_source, int p_voice, float p_pitch_scale) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		CHECK_INDEX(p_voice, source->voices.size());
		// Only stored here; the next update works it into the voice's mix rate.
		source->voices[p_voice].pitch_scale = p_pitch_scale;
	}

	void source_voice_set_volume_scale_db(RID p_source, int p_voice, float p_volume) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		CHECK_INDEX(p_voice, source->voices.size());
		source->voices[p_voice].volume_scale_db = p_volume;
	}

	bool source_is_voice_active(RID p_source, int p_voice) const override {
		const Source *source = source_owner.get(p_source);
		CHECK_COND_V(!source, false);
		CHECK_INDEX_V(p_voice, source->voices.size(), false);
		// A requested play counts as active, so a caller does not see the voice as idle between
		// the play call and the next update.
		return source->voices[p_voice].active || source->voices[p_voice].restart;
	}

	void source_stop_voice(RID p_source, int p_voice) override {
		Source *source = source_owner.get(p_source);
		CHECK_COND(!source);
		CHECK_INDEX(p_voice, source->voices.size());
		Voice &v = source->voices[p_voice];
		// A voice that is only waiting to start has nothing to stop on the server; clearing
		// `restart` below cancels its play.
		if (v.active && AudioServer::get_singleton())
			AudioServer::get_singleton()->voice_stop(v.voice_rid);
		v.active = false;
		v.restart = false;
		// Removed together with the flags, because update reports an entry that is neither active
		// nor waiting.
		active_voices.erase(ActiveVoice{ source, p_voice });
	}

	// ------------------------------------------------------------------------
	// Listeners
	// ------------------------------------------------------------------------

	RID listener_create() override {
		Listener *listener = memnew(Listener);
		RID rid = listener_owner.make_rid(listener);
		if (!rid.is_valid())
			memdelete(listener);
		return rid;
	}

	void listener_set_space(RID p_listener, RID p_space) override {
		Listener *listener = listener_owner.get(p_listener);
		CHECK_COND(!listener);
		// The old space's set is updated first, so a listener is never listed in two spaces. An
		// invalid p_space leaves it in none.
		if (listener->space.is_valid()) {
			Space *lspace = space_owner.get(listener->space);
			CHECK_COND(!lspace);
			lspace->listeners.erase(p_listener);
		}
		listener->space = RID();
		if (!p_space.is_valid())
			return;
		Space *space = space_owner.get(p_space);
		CHECK_COND(!space);
		listener->space = p_space;
		space->listeners.insert(p_listener);
	}

	void listener_set_transform(RID p_listener, const Xform &p_transform) override {
		Listener *listener = listener_owner.get(p_listener);
		CHECK_COND(!listener);
		listener->transform = p_transform;
		// Only position and orientation count for a listener, so scale is removed.
		listener->transform.orthonormalize();
	}


	void listener_set_param(RID p_listener, ListenerParam p_param, float p_value) override {
		CHECK_INDEX(p_param, LISTENER_PARAM_MAX);
		Listener *listener = listener_owner.get(p_listener);
		CHECK_COND(!listener);
		listener->params[p_param] = p_value;
	}

	float listener_get_param(RID p_listener, ListenerParam p_param) const override {
		CHECK_INDEX_V(p_param, LISTENER_PARAM_MAX, 0);
		const Listener *listener = listener_owner.get(p_listener);
		CHECK_COND_V(!listener, 0);
		return listener->params[p_param];
	}

	// ------------------------------------------------------------------------
	// Freeing, start and shutdown
	// ------------------------------------------------------------------------

	void free(RID p_id) override {
		if (space_owner.owns(p_id)) {
			Space *space = space_owner.get(p_id);
			// Clearing the mark lets the nested call accept the default room. Of the other
			// members, sources are freed with the space, while listeners and remaining rooms are
			// only detached and stay valid.
			if (room_owner.owns(space->default_room)) {
				room_owner.get(space->default_room)->default_of = RID();
				free(space->default_room);
			}
			// Detaching erases the front entry from this same set, which is what ends the loop.
			while (!space->listeners.empty())
				listener_set_space(space->listeners.front()->get(), RID());
			while (!space->sources.empty()) {
				// Copied out of the set because freeing the source erases the element it came
				// from.
				RID source = space->sources.front()->get();
				free(source);
				space->sources.erase(source); // a source that could not be freed must not loop
			}
			while (!space->rooms.empty())
				room_set_space(space->rooms.front()->get(), RID());
			space_owner.free(p_id);
			memdelete(space);
		} else if (source_owner.owns(p_id)) {
			Source *source = source_owner.get(p_id);
			// Detaching goes through the setter so that the source leaves the streaming set under
			// both locks, before the stream thread or the mix could meet a deleted record.
			if (source->stream)
				source_set_audio_stream(p_id, nullptr);
			Space *space = space_owner.get(source->space);
			CHECK_COND(!space);
			space->sources.erase(p_id);
			for (int i = 0; i < (int)source->voices.size(); i++) {
				// Has to come before the delete, as comparing entries reads the source's handle.
				active_voices.erase(ActiveVoice{ source, i });
				_voice_release(source->voices[i]);
			}
			source_owner.free(p_id);
			memdelete(source);
		} else if (listener_owner.owns(p_id)) {
			Listener *listener = listener_owner.get(p_id);
			if (listener->space.is_valid()) {
				Space *space = space_owner.get(listener->space);
				CHECK_COND(!space);
				space->listeners.erase(p_id);
			}
			listener_owner.free(p_id);
			memdelete(listener);
		} else if (room_owner.owns(p_id)) {
			Room *room = room_owner.get(p_id);
			// The update reads every source's default room: it goes with its
			// space only.
			EXPLAIN("A space's default room is freed with its space.");
			CHECK_COND(room->default_of.is_valid());
			if (room->space.is_valid()) {
				Space *space = space_owner.get(room->space);
				CHECK_COND(!space);
				space->rooms.erase(p_id);
			}
			room_owner.free(p_id);
			memdelete(room);
		} else {
			PRINT_ERROR("Attempt to free invalid ID");
		}
	}

	// ------------------------------------------------------------------------
	// Start, shutdown and update
	// ------------------------------------------------------------------------

	void init() override {
		internal_buffer = memnew_arr(int32_t, INTERNAL_BUFFER_SIZE);
		AudioServer *as = AudioServer::get_singleton();
		// Without an audio server init ends here. Records can still be created and changed, but
		// voices get no handle and update drops them.
		CHECK_NULL(as);
		// Kept for internal_buffer_mix, which passes it on with the scratch buffer.
		internal_buffer_channels = as->get_default_channel_count();
		internal_audio_stream = memnew(InternalAudioStream);
		internal_audio_stream->server = this;
		// Active only while a source streams (source_set_audio_stream): an
		// idle server leaves the audio server's stream thread asleep.
		internal_audio_stream_rid = as->audio_stream_create(internal_audio_stream);
	}

	void finish() override {
		AudioServer *as = AudioServer::get_singleton();
		// Goes first and leaves a null pointer, so that the sources freed below, which detach
		// their streams, do not switch a stream that no longer exists.
		if (internal_audio_stream) {
			if (as)
				as->free(internal_audio_stream_rid);
			memdelete(internal_audio_stream);
			internal_audio_stream = nullptr;
		}
		// Sources go before spaces because freeing a source looks up its space to take itself off
		// the list.
		_clean_up_owner(&source_owner, "Source");
		_clean_up_owner(&listener_owner, "Listener");
		_clean_up_owner(&room_owner, "Room");
		_clean_up_owner(&space_owner, "Space");
		if (internal_buffer) {
			memdelete_arr(internal_buffer);
			internal_buffer = nullptr;
		}
	}

	// By now the derived part is destroyed, so calls to free run this class's version and not a
	// further override. After finish the owners are empty and these passes find nothing.
	~SpatialSoundServerCommonSW() {
		// A server destroyed without finish (tools, tests) still releases what
		// it holds rather than leaking the records and their audio voices.
		_clean_up_owner(&source_owner, "Source");
		_clean_up_owner(&listener_owner, "Listener");
		_clean_up_owner(&room_owner, "Room");
		_clean_up_owner(&space_owner, "Space");
		if (internal_buffer)
			memdelete_arr(internal_buffer);
		active_voices.clear();
		streaming_sources.clear();
	}

	const StreamMixState *get_stream_mix(RID p_source) const {
		const Source *source = source_owner.get(p_source);
		CHECK_COND_V(!source, nullptr);
		// Points into the source's record and is valid only until the source is freed.
		return &source->stream_mix;
	}

	RID get_default_room(RID p_space) const {
		const Space *space = space_owner.get(p_space);
		CHECK_COND_V(!space, RID());
		return space->default_room;
	}

	void update(float p_delta) override {
		AudioServer *as = AudioServer::get_singleton();
		// Finished entries are collected and erased after the loop, since erasing the current
		// element would break the walk over the set.
		std::vector<ActiveVoice> to_remove;

		for (const ActiveVoice &E : active_voices) {
			Source *source = E.source;
			if (E.voice != -1) {
				const Voice &cv = source->voices[E.voice];
				CHECK_CONTINUE(!cv.active && !cv.restart);
			}
			Space *space = space_owner.owns(source->space) ? space_owner.get(source->space) : nullptr;
			Room *room = space ? _get_source_room(space, source) : nullptr;
			// The entry stays in the set, so a waiting play is tried again in the next update.
			if (!room)
				continue;

			Levels l;
			_get_levels(source, space, room, l);
			float volume = l.volume;
			const float filter_gain = l.filter_gain, filter_cutoff = l.filter_cutoff;
			const Vec pan = l.pan;

			volume *= (float)Math::db2linear(room->params[ROOM_PARAM_VOLUME_SCALE_DB]);
			const RoomReverb reverb_room = room->reverb;
			// The scale chooses how far the send follows the volume: 0 ignores it and 1 multiplies
			// by it. With a send of 0.5, a volume of 0.4 and a scale of 0.5 the result is 0.5 * (1
			// - 0.6 * 0.5) = 0.35.
			float reverb_send = room->params[ROOM_PARAM_REVERB_SEND] * (1 + (volume - 1) * room->params[ROOM_PARAM_ATTENUATION_REVERB_SCALE]);

			// A stream has no voice on the audio server; its levels are left here for the mix to
			// read.
			if (E.voice == -1) {
				StreamMixState &m = source->stream_mix;
				m.pan = pan;
				m.reverb_room = reverb_room;
				m.volume = volume * (float)Math::db2linear(source->params[SOURCE_PARAM_VOLUME_DB]);
				m.reverb_send = reverb_send;
				m.filter_gain = filter_gain;
				m.filter_cutoff = filter_cutoff;
				if (!source->stream)
					to_remove.push_back(E);
				continue;
			}

			Voice &v = source->voices[E.voice];
			// Multiplying linear gains adds the decibels: -20 dB on the voice and -20 dB on the
			// source give 0.01. Volume and send get the same factor, so their balance holds.
			const float k = (float)(Math::db2linear(v.volume_scale_db) * Math::db2linear(source->params[SOURCE_PARAM_VOLUME_DB]));
			volume *= k;
			reverb_send *= k;
			const double rate_f = (double)v.sample_mix_rate * source->params[SOURCE_PARAM_PITCH_SCALE] * room->params[ROOM_PARAM_PITCH_SCALE] * v.pitch_scale * l.pitch;
			// Tested as a double before the cast, because converting an out-of-range value to int
			// is undefined. NaN fails both comparisons and becomes 0. A 44100 Hz sample with a
			// total pitch factor of 1.5 plays at 66150.
			const int mix_rate = (rate_f > 0 && rate_f < 2147483647.0) ? (int)rate_f : 0;
			// Checked before the play goes out: a voice with no valid rate must
			// not start at full volume, untracked.
			if (mix_rate <= 0) {
				PRINT_ERROR("Invalid mix rate for voice (0) check for invalid pitch_scale param.");
				to_remove.push_back(E);
				continue;
			}
			if (!as) {
				to_remove.push_back(E);
				continue;
			}
			const bool restart = v.restart;
			// A restart sends every setting again, even when it equals the last one, because the
			// last_ values describe the previous play.
			if (restart)
				as->voice_play(v.voice_rid, v.sample_rid);
			if (restart || volume != v.last_volume)
				as->voice_set_volume(v.voice_rid, volume);
			if (restart || mix_rate != v.last_mix_rate)
				as->voice_set_mix_rate(v.voice_rid, mix_rate);
			if (restart || filter_gain != v.last_filter_gain || filter_cutoff != v.last_filter_cutoff)
				as->voice_set_filter(v.voice_rid, AudioServer::FILTER_HIGH_SHELF, filter_cutoff, 1.0f, filter_gain);
			if (restart || pan != v.last_pan)
				as->voice_set_pan(v.voice_rid, pan.x, pan.y, Traits::pan_depth(pan));
			if (restart || reverb_room != v.last_reverb_room || reverb_send != v.last_reverb_send)
				as->voice_set_reverb(v.voice_rid, (AudioServer::ReverbRoomType)reverb_room, reverb_send);
			v.last_mix_rate = mix_rate;
			v.last_volume = volume;
			v.last_reverb_room = reverb_room;
			v.last_pan = pan;
			v.last_filter_gain = filter_gain;
			v.last_filter_cutoff = filter_cutoff;
			v.last_reverb_send = reverb_send;
			v.restart = false;
			v.active = true;
			// This is where a sample that has run to its end is noticed, which makes
			// source_is_voice_active turn false.
			if (!as->voice_is_active(v.voice_rid))
				to_remove.push_back(E);
		}

		for (const ActiveVoice &E : to_remove) {
			if (E.voice >= 0) {
				// Clears the flags together with the entry, so a later play starts from a clean
				// state; stream entries, with voice -1, have no flags.
				E.source->voices[E.voice].active = false;
				E.source->voices[E.voice].restart = false;
			}
			active_voices.erase(E);
		}
	}

	bool internal_buffer_mix(int32_t *p_buffer, int p_frames) {
		// Does not take server_lock; the set stays still because source_set_audio_stream also
		// holds the audio server's lock when it changes it.
		return spatial_stream_mix(streaming_sources, internal_buffer, internal_buffer_channels, p_buffer, p_frames);
	}

	void _update_sources() {
		// Held for the whole walk, so a source being freed on another thread waits here before its
		// stream is detached. A stream's update must not attach or detach streams itself, as that
		// would change the set under the loop.
		server_lock.lock();
		for (Source *s : streaming_sources) {
			CHECK_CONTINUE(!s->stream);
			s->stream->update();
		}
		server_lock.unlock();
	}
};
