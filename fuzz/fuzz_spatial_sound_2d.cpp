// The 2D and the 3D positional sound servers, each driven by the same
// arbitrary call sequence over the real audio server: spaces, rooms and
// listeners freed while sources use them (default rooms included),
// listeners placed exactly on a source, NaN and infinite transforms and
// parameters, polyphony changes, streams of 0 to 8 channels that deliver or
// not, and an update plus a mixed block after every call.
//
// Oracles: every mixer channel the update drives keeps a finite volume
// within 0..3 and a pan within -1..1; the stream mix answers false exactly
// when no source has a stream; everything is released at the end (the
// sanitizer's leak check).
//
// For the 2D server a model written here follows every call: its own
// records of spaces, sources, voices and listeners with their parameters,
// and the levels an update gives a source, worked out from them: listener
// weights by distance (a listener on the source counts as 0.1 away), the
// distance attenuation and its curve, the high-shelf gain and cutoff, the
// pan scaled within the pan range, the pitch, the room's volume and reverb
// send. After each update:
// - every command the server sent to an audio server voice is for a voice
//   of a source the model holds, with the model's values (within rounding:
//   the model sums in its own way);
// - a voice started in the update gets every value with its play, unless
//   its mix rate comes out 0 or less, when it gets nothing but the play;
// - every streaming source's stream levels are the model's;
// - calls the server answers (sources made, voices played) answer as the
//   model does, and stored transforms are the given ones made orthonormal.
// Inputs the model does not follow exactly (non-finite or huge values, and
// equal attenuation distances, whose handling is the server's own choice)
// are skipped by the value checks, not by the bookkeeping ones.

#include "fuzz/fuzz_core_setup.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/servers/audio/capture_audio_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

class SpatialFuzzStream : public AudioServer::AudioStream {
public:
	int channels = 1;
	bool deliver = true;
	int get_channel_count() const override { return channels; }
	void set_mix_rate(int p_rate) override {}
	bool mix(int32_t *p_buffer, int p_frames) override {
		for (int i = 0; i < p_frames * channels; i++)
			p_buffer[i] = (i * 7919) << 8;
		return deliver;
	}
	void update() override {}
};

float spatial_fuzz_real(FuzzReader &p_in) {
	uint8_t kind = p_in.u8();
	switch (kind % 6) {
		case 0:
			return NAN;
		case 1:
			return (kind & 8) ? INFINITY : -1e9f;
		case 2:
			return p_in.f32();
		default:
			return (int(p_in.u8()) - 128) * 2.0f;
	}
}

RID spatial_fuzz_pick(FuzzReader &p_in, const std::vector<RID> &p_list) {
	return p_list.empty() ? RID() : p_list[p_in.u8() % p_list.size()];
}

void spatial_fuzz_check(bool p_ok) {
	if (!p_ok)
		abort();
}

// The audio server as the fuzz target sees it: the real one, also noting
// the voices made and the commands each voice got since the last clear.
class SpatialFuzzAudioServer : public AudioServerSW {
public:
	struct Sent {
		bool play = false, volume = false, mix_rate = false, filter = false, pan = false, reverb = false;
		float volume_value = 0, cutoff = 0, resonance = 0, gain = 0, pan_x = 0, pan_y = 0, pan_z = 0, send = 0;
		int rate_value = 0;
		FilterType filter_type = FILTER_NONE;
	};
	std::map<uint32_t, Sent> sent;
	std::vector<RID> created;

	explicit SpatialFuzzAudioServer(SampleManagerSW *p_samples) :
			AudioServerSW(p_samples) {}

	RID voice_create() override {
		RID rid = AudioServerSW::voice_create();
		created.push_back(rid);
		return rid;
	}
	void voice_play(RID p_voice, RID p_sample) override {
		AudioServerSW::voice_play(p_voice, p_sample);
		sent[p_voice.get_id()].play = true;
	}
	void voice_set_volume(RID p_voice, float p_volume) override {
		AudioServerSW::voice_set_volume(p_voice, p_volume);
		Sent &s = sent[p_voice.get_id()];
		s.volume = true;
		s.volume_value = p_volume;
	}
	void voice_set_mix_rate(RID p_voice, int p_rate) override {
		AudioServerSW::voice_set_mix_rate(p_voice, p_rate);
		Sent &s = sent[p_voice.get_id()];
		s.mix_rate = true;
		s.rate_value = p_rate;
	}
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override {
		AudioServerSW::voice_set_filter(p_voice, p_type, p_cutoff, p_resonance, p_gain);
		Sent &s = sent[p_voice.get_id()];
		s.filter = true;
		s.filter_type = p_type;
		s.cutoff = p_cutoff;
		s.resonance = p_resonance;
		s.gain = p_gain;
	}
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override {
		AudioServerSW::voice_set_pan(p_voice, p_pan, p_depth, p_height);
		Sent &s = sent[p_voice.get_id()];
		s.pan = true;
		s.pan_x = p_pan;
		s.pan_y = p_depth;
		s.pan_z = p_height;
	}
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room, float p_send) override {
		AudioServerSW::voice_set_reverb(p_voice, p_room, p_send);
		Sent &s = sent[p_voice.get_id()];
		s.reverb = true;
		s.send = p_send;
	}
};

// The model of the 2D server (see the top of the file).
class SpatialModel2D {
	typedef SpatialSound2DServer S;

	struct Voice {
		uint32_t rid;
		int sample_mix_rate = 0;
	};
	struct Source {
		RID rid;
		uint32_t space = 0;
		Matrix32 transform;
		float params[S::SOURCE_PARAM_MAX] = { 0, 1, 1, 100, 1 };
		std::vector<Voice> voices;
		int last_voice = 0;
		bool stream = false;
	};
	struct Listener {
		uint32_t space = 0;
		Matrix32 transform;
		float params[S::LISTENER_PARAM_MAX] = { 0, 1, 1, 128 };
	};
	struct Space {
		float room[S::ROOM_PARAM_MAX] = { 1, 0, 0, 0, 1, 5000, -24, 1, 0 };
	};

	std::map<uint32_t, Space> spaces;
	std::map<uint32_t, Source> sources;
	std::map<uint32_t, Listener> listeners;

	// What an update gives one source before its own and its voices' gains;
	// each *_size is the sum of the magnitudes of the terms, the scale of
	// the rounding a different order of sums may bring.
	struct Levels {
		bool known = true;
		float volume = 0, filter_gain = 0, cutoff = 0, pitch = 0;
		float volume_size = 0, gain_size = 0, cutoff_size = 0, pitch_size = 0, pan_size = 0;
		Vector2 pan;
	};

	static bool sane(float p_v) { return std::isfinite(p_v) && std::fabs(p_v) < 1e12f; }
	static bool sane(const Vector2 &p_v) { return sane(p_v.x) && sane(p_v.y); }
	static bool sane(const Matrix32 &p_m) { return sane(p_m.cols[0]) && sane(p_m.cols[1]) && sane(p_m.cols[2]); }

	static bool near(float p_got, float p_want, float p_size) {
		if (!std::isfinite(p_want) || !std::isfinite(p_size) || std::fabs(p_want) > 1e30f || p_size > 1e30f)
			return true; // beyond what the model follows
		return std::fabs(p_got - p_want) <= 1e-4f * p_size + 1e-30f;
	}

	// A given transform as the server keeps it: its origin as given, its
	// axes made unit and square (the target only gives rotations, so they
	// barely move).
	static void check_stored(const Matrix32 &p_given, const Matrix32 &p_stored) {
		if (!sane(p_given))
			return;
		spatial_fuzz_check(p_stored.cols[2] == p_given.cols[2]);
		for (int i = 0; i < 2; i++) {
			const float len = p_given.cols[i].length();
			if (std::fabs(len - 1) < 1e-3f)
				spatial_fuzz_check((p_stored.cols[i] - p_given.cols[i]).length() < 1e-3f);
		}
	}

	Levels levels_of(const Source &p_source) const {
		Levels l;
		const Space &space = spaces.at(p_source.space);
		const Vector2 at = p_source.transform.cols[2];
		l.known = sane(at);
		for (int i = 0; i < S::SOURCE_PARAM_MAX; i++)
			l.known = l.known && sane(p_source.params[i]);
		for (float v : space.room)
			l.known = l.known && sane(v);
		float total = 0;
		for (const auto &e : listeners) {
			const Listener &listener = e.second;
			if (listener.space != p_source.space)
				continue;
			l.known = l.known && sane(listener.transform);
			for (float v : listener.params)
				l.known = l.known && sane(v);
			const Vector2 d = listener.transform.cols[2] - at;
			const float dist = std::sqrt(d.x * d.x + d.y * d.y);
			total += dist == 0 ? 0.1f : dist;
		}
		if (!l.known || total == 0)
			return l;
		for (const auto &e : listeners) {
			const Listener &listener = e.second;
			if (listener.space != p_source.space)
				continue;
			const Vector2 rel = at - listener.transform.cols[2];
			const Vector2 local(listener.transform.cols[0].x * rel.x + listener.transform.cols[0].y * rel.y,
					listener.transform.cols[1].x * rel.x + listener.transform.cols[1].y * rel.y);
			const float len = std::sqrt(local.x * local.x + local.y * local.y);
			const float w = (len == 0 ? 0.1f : len) * (1.0f / total);

			const float scale = space.room[S::ROOM_PARAM_ATTENUATION_SCALE] * listener.params[S::LISTENER_PARAM_ATTENUATION_SCALE];
			const float min_d = p_source.params[S::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE] * scale;
			const float max_d = p_source.params[S::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE] * scale;
			float att = 1, d = len;
			if (max_d > 0) {
				if (min_d == max_d) {
					l.known = false; // the server's own choice
					return l;
				}
				d = len < min_d ? min_d : std::min(len, max_d);
				float e = p_source.params[S::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP];
				e = e >= 0.001f ? std::min(e, 16.0f) : 0.001f;
				// Crossed distances: 1 up to the minimum, 0 from it on.
				att = std::pow(1.0f + (d - min_d) / (min_d - max_d), e);
			}
			const float floor_db = space.room[S::ROOM_PARAM_ATTENUATION_HF_FLOOR_DB];
			const float g = (float)std::pow(10.0, (floor_db - std::pow(att, space.room[S::ROOM_PARAM_ATTENUATION_HF_RATIO_EXP]) * floor_db) / 20.0);
			Vector2 dir = len > 0 ? Vector2(local.x / len, -local.y / len) : Vector2();
			const float range = listener.params[S::LISTENER_PARAM_PAN_RANGE];
			if (d < range)
				dir = dir * (d / range);
			const float lv = att * (float)std::pow(10.0, listener.params[S::LISTENER_PARAM_VOLUME_SCALE_DB] / 20.0);
			l.volume += lv * w;
			l.volume_size += std::fabs(lv * w);
			l.filter_gain += g * w;
			l.gain_size += std::fabs(g * w);
			l.cutoff += space.room[S::ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w;
			l.cutoff_size += std::fabs(space.room[S::ROOM_PARAM_ATTENUATION_HF_CUTOFF] * w);
			l.pan = l.pan + dir * w;
			l.pan_size += (std::fabs(dir.x) + std::fabs(dir.y)) * w;
			l.pitch += listener.params[1] * w;
			l.pitch_size += std::fabs(listener.params[1] * w);
		}
		return l;
	}

public:
	void space_made(RID p_space) {
		if (p_space.is_valid())
			spaces[p_space.get_id()] = Space();
	}

	void source_made(RID p_source, RID p_space, const std::vector<RID> &p_voices) {
		const bool expected = p_space.is_valid() && spaces.count(p_space.get_id());
		spatial_fuzz_check(p_source.is_valid() == expected);
		if (!p_source.is_valid())
			return;
		spatial_fuzz_check(p_voices.size() == 1);
		Source &s = sources[p_source.get_id()];
		s.rid = p_source;
		s.space = p_space.get_id();
		s.voices.push_back(Voice{ p_voices[0].get_id() });
	}

	void listener_made(RID p_listener) {
		if (p_listener.is_valid())
			listeners[p_listener.get_id()] = Listener();
	}

	void listener_space(RID p_listener, RID p_space) {
		auto l = listeners.find(p_listener.get_id());
		if (l == listeners.end())
			return;
		l->second.space = (p_space.is_valid() && spaces.count(p_space.get_id())) ? p_space.get_id() : 0;
	}

	void source_transform(RID p_source, const Matrix32 &p_given, const Matrix32 &p_stored) {
		auto s = sources.find(p_source.get_id());
		if (s == sources.end())
			return;
		check_stored(p_given, p_stored);
		s->second.transform = p_stored;
	}

	void listener_transform(RID p_listener, const Matrix32 &p_given, const Matrix32 &p_stored) {
		auto l = listeners.find(p_listener.get_id());
		if (l == listeners.end())
			return;
		check_stored(p_given, p_stored);
		l->second.transform = p_stored;
	}

	void source_param(RID p_source, int p_param, float p_value) {
		auto s = sources.find(p_source.get_id());
		if (s != sources.end() && p_param < S::SOURCE_PARAM_MAX)
			s->second.params[p_param] = p_value;
	}

	// Rooms other than default ones are not heard: only a space (standing
	// for its default room) matters.
	void room_param(RID p_target, int p_param, float p_value) {
		auto s = spaces.find(p_target.get_id());
		if (s != spaces.end() && p_param < S::ROOM_PARAM_MAX)
			s->second.room[p_param] = p_value;
	}

	void listener_param(RID p_listener, int p_param, float p_value) {
		auto l = listeners.find(p_listener.get_id());
		if (l != listeners.end() && p_param < S::LISTENER_PARAM_MAX)
			l->second.params[p_param] = p_value;
	}

	void polyphony(RID p_source, int p_count, const std::vector<RID> &p_made) {
		auto s = sources.find(p_source.get_id());
		if (p_count <= 0 || s == sources.end()) {
			spatial_fuzz_check(p_made.empty());
			return;
		}
		std::vector<Voice> &voices = s->second.voices;
		const size_t count = (size_t)std::min(p_count, 32);
		spatial_fuzz_check(p_made.size() == (count > voices.size() ? count - voices.size() : 0));
		voices.resize(std::min(count, voices.size()));
		for (RID r : p_made)
			voices.push_back(Voice{ r.get_id() });
	}

	void play(RID p_source, int p_mix_rate, int p_voice, int p_answer) {
		auto s = sources.find(p_source.get_id());
		int to_play = -1;
		if (s != sources.end()) {
			to_play = p_voice;
			if (to_play == S::SOURCE_NEXT_VOICE) {
				to_play = s->second.last_voice + 1;
				if (to_play >= (int)s->second.voices.size())
					to_play = 0;
			}
			if (to_play < 0 || to_play >= (int)s->second.voices.size())
				to_play = -1;
		}
		spatial_fuzz_check(p_answer == to_play);
		if (to_play < 0)
			return;
		s->second.voices[to_play].sample_mix_rate = p_mix_rate;
		s->second.last_voice = to_play;
	}

	void stream(RID p_source, bool p_attached) {
		auto s = sources.find(p_source.get_id());
		if (s != sources.end())
			s->second.stream = p_attached;
	}

	void freed(RID p_id) {
		const uint32_t id = p_id.get_id();
		if (spaces.count(id)) {
			for (auto i = sources.begin(); i != sources.end();)
				i = i->second.space == id ? sources.erase(i) : std::next(i);
			for (auto &l : listeners) {
				if (l.second.space == id)
					l.second.space = 0;
			}
			spaces.erase(id);
		} else {
			sources.erase(id);
			listeners.erase(id);
		}
	}

	// After an update: see the top of the file.
	void check(const SpatialFuzzAudioServer &p_audio, SpatialSound2DServerSW &p_server) const {
		std::map<uint32_t, std::pair<const Source *, const Voice *>> voice_of;
		for (const auto &e : sources) {
			for (const Voice &v : e.second.voices)
				voice_of[v.rid] = { &e.second, &v };
		}
		for (const auto &e : p_audio.sent) {
			auto owner = voice_of.find(e.first);
			spatial_fuzz_check(owner != voice_of.end());
			const Source &source = *owner->second.first;
			const SpatialFuzzAudioServer::Sent &sent = e.second;
			const Space &space = spaces.at(source.space);
			const Levels l = levels_of(source);
			if (!l.known)
				continue;
			const float room_gain = (float)std::pow(10.0, space.room[S::ROOM_PARAM_VOLUME_SCALE_DB] / 20.0);
			const float source_gain = (float)std::pow(10.0, source.params[S::SOURCE_PARAM_VOLUME_DB] / 20.0);
			const float volume = l.volume * room_gain;
			const float send = space.room[S::ROOM_PARAM_REVERB_SEND] * (1 + (volume - 1) * space.room[S::ROOM_PARAM_ATTENUATION_REVERB_SCALE]);
			const double rate = (double)owner->second.second->sample_mix_rate * source.params[S::SOURCE_PARAM_PITCH_SCALE] * space.room[S::ROOM_PARAM_PITCH_SCALE] * l.pitch;
			const double rate_slack = 1e-4 * (double)owner->second.second->sample_mix_rate * std::fabs(source.params[S::SOURCE_PARAM_PITCH_SCALE] * space.room[S::ROOM_PARAM_PITCH_SCALE]) * l.pitch_size + 1e-3;
			const bool plays = rate - rate_slack >= 1 && rate + rate_slack < 2147483000.0;
			const bool refused = rate + rate_slack < 1 || rate - rate_slack > 2147484000.0;
			const bool any_value = sent.volume || sent.mix_rate || sent.filter || sent.pan || sent.reverb;
			if (refused)
				spatial_fuzz_check(!any_value);
			if (plays && sent.play)
				spatial_fuzz_check(sent.volume && sent.mix_rate && sent.filter && sent.pan && sent.reverb);
			if (sent.volume)
				spatial_fuzz_check(near(sent.volume_value, volume * source_gain, l.volume_size * room_gain * source_gain));
			if (sent.mix_rate && plays)
				spatial_fuzz_check(std::fabs(sent.rate_value - rate) <= 1 + rate_slack);
			if (sent.filter) {
				spatial_fuzz_check(sent.filter_type == AudioServer::FILTER_HIGH_SHELF && sent.resonance == 1.0f);
				spatial_fuzz_check(near(sent.gain, l.filter_gain, l.gain_size));
				spatial_fuzz_check(near(sent.cutoff, l.cutoff, l.cutoff_size));
			}
			if (sent.pan) {
				spatial_fuzz_check(near(sent.pan_x, l.pan.x, l.pan_size) && near(sent.pan_y, l.pan.y, l.pan_size) && sent.pan_z == 0);
			}
			if (sent.reverb) {
				const float send_size = std::fabs(space.room[S::ROOM_PARAM_REVERB_SEND]) * (1 + (l.volume_size * room_gain + 1) * std::fabs(space.room[S::ROOM_PARAM_ATTENUATION_REVERB_SCALE]));
				spatial_fuzz_check(near(sent.send, send * source_gain, send_size * source_gain));
			}
		}
		for (const auto &e : sources) {
			const Source &source = e.second;
			if (!source.stream)
				continue;
			const SpatialSound2DServerSW::StreamMixState *m = p_server.get_stream_mix(source.rid);
			spatial_fuzz_check(m != nullptr);
			const Levels l = levels_of(source);
			if (!l.known)
				continue;
			const Space &space = spaces.at(source.space);
			const float room_gain = (float)std::pow(10.0, space.room[S::ROOM_PARAM_VOLUME_SCALE_DB] / 20.0);
			const float source_gain = (float)std::pow(10.0, source.params[S::SOURCE_PARAM_VOLUME_DB] / 20.0);
			const float volume = l.volume * room_gain;
			const float send = space.room[S::ROOM_PARAM_REVERB_SEND] * (1 + (volume - 1) * space.room[S::ROOM_PARAM_ATTENUATION_REVERB_SCALE]);
			const float send_size = std::fabs(space.room[S::ROOM_PARAM_REVERB_SEND]) * (1 + (l.volume_size * room_gain + 1) * std::fabs(space.room[S::ROOM_PARAM_ATTENUATION_REVERB_SCALE]));
			spatial_fuzz_check(near(m->volume, volume * source_gain, l.volume_size * room_gain * source_gain));
			spatial_fuzz_check(near(m->reverb_send, send, send_size));
			spatial_fuzz_check(near(m->filter_gain, l.filter_gain, l.gain_size) && near(m->filter_cutoff, l.cutoff, l.cutoff_size));
			spatial_fuzz_check(near(m->pan.x, l.pan.x, l.pan_size) && near(m->pan.y, l.pan.y, l.pan_size));
		}
	}
};

// The 3D server has no model: its hooks do nothing.
struct SpatialNoModel {
	template <class... A>
	void space_made(A &&...) {}
	template <class... A>
	void source_made(A &&...) {}
	template <class... A>
	void listener_made(A &&...) {}
	template <class... A>
	void listener_space(A &&...) {}
	template <class... A>
	void source_transform(A &&...) {}
	template <class... A>
	void listener_transform(A &&...) {}
	template <class... A>
	void source_param(A &&...) {}
	template <class... A>
	void room_param(A &&...) {}
	template <class... A>
	void listener_param(A &&...) {}
	template <class... A>
	void polyphony(A &&...) {}
	template <class... A>
	void play(A &&...) {}
	template <class... A>
	void stream(A &&...) {}
	template <class... A>
	void freed(A &&...) {}
	template <class... A>
	void check(A &&...) const {}
};

// What differs between the two servers: the transform type, the enums and
// the model. Every value is read in order, left to right.
struct SpatialFuzz2D {
	typedef SpatialSound2DServerSW Server;
	typedef SpatialSound2DServer Base;
	typedef Matrix32 Xform;
	typedef SpatialModel2D Model;
	static Xform read(FuzzReader &p_in) {
		const float rotation = spatial_fuzz_real(p_in);
		const float x = spatial_fuzz_real(p_in);
		const float y = spatial_fuzz_real(p_in);
		return Matrix32(rotation, Vector2(x, y));
	}
};

struct SpatialFuzz3D {
	typedef SpatialSoundServerSW Server;
	typedef SpatialSoundServer Base;
	typedef Transform Xform;
	typedef SpatialNoModel Model;
	static Xform read(FuzzReader &p_in) {
		const float angle = spatial_fuzz_real(p_in);
		Matrix3 basis(Vector3(std::cos(angle), 0, std::sin(angle)), Vector3(0, 1, 0), Vector3(-std::sin(angle), 0, std::cos(angle)));
		const float x = spatial_fuzz_real(p_in);
		const float y = spatial_fuzz_real(p_in);
		const float z = spatial_fuzz_real(p_in);
		return Transform(basis, Vector3(x, y, z));
	}
};

template <class T>
void spatial_fuzz_run(const uint8_t *p_data, size_t p_size) {
	typedef typename T::Base Base;
	FuzzReader in(p_data, p_size);

	CaptureAudioDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW *samples = memnew(SampleManagerMallocSW);
	// On the stack: memnew would register the classes' script methods.
	SpatialFuzzAudioServer server(samples);
	server.init();
	typename T::Server ss;
	ss.init();
	typename T::Model model;

	RID sample = server.sample_create(AS::SAMPLE_FORMAT_PCM16, false, 256);
	DVector<uint8_t> bytes;
	bytes.resize(512);
	{
		DVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < 512; i++)
			w[i] = (uint8_t)(i * 13);
	}
	server.sample_set_data(sample, bytes);

	SpatialFuzzStream streams[2];
	std::vector<RID> spaces, rooms, sources, listeners;
	std::vector<int32_t> out;
	for (int step = 0; step < 64 && in.remaining(); step++) {
		uint8_t op = in.u8();
		server.created.clear();
		switch (op % 15) {
			case 0:
				spaces.push_back(ss.space_create());
				model.space_made(spaces.back());
				break;
			case 1:
				rooms.push_back(ss.room_create());
				ss.room_set_space(rooms.back(), spatial_fuzz_pick(in, spaces));
				break;
			case 2: {
				const RID space = spatial_fuzz_pick(in, spaces);
				RID s = ss.source_create(space);
				model.source_made(s, space, server.created);
				if (s.is_valid())
					sources.push_back(s);
			} break;
			case 3: {
				listeners.push_back(ss.listener_create());
				model.listener_made(listeners.back());
				const RID space = spatial_fuzz_pick(in, spaces);
				ss.listener_set_space(listeners.back(), space);
				model.listener_space(listeners.back(), space);
			} break;
			case 4: {
				const RID source = spatial_fuzz_pick(in, sources);
				const typename T::Xform xform = T::read(in);
				ss.source_set_transform(source, xform);
				model.source_transform(source, xform, ss.source_get_transform(source));
			} break;
			case 5: {
				const RID listener = spatial_fuzz_pick(in, listeners);
				const typename T::Xform xform = T::read(in);
				ss.listener_set_transform(listener, xform);
				model.listener_transform(listener, xform, ss.listener_get_transform(listener));
			} break;
			case 6: {
				const RID source = spatial_fuzz_pick(in, sources);
				const int param = in.u8() % 8;
				const float value = spatial_fuzz_real(in);
				ss.source_set_param(source, (typename Base::SourceParam)param, value);
				model.source_param(source, param, value);
			} break;
			case 7: {
				RID target = (in.u8() & 1) ? spatial_fuzz_pick(in, spaces) : spatial_fuzz_pick(in, rooms);
				const int param = in.u8() % 16;
				const float value = spatial_fuzz_real(in);
				ss.room_set_param(target, (typename Base::RoomParam)param, value);
				model.room_param(target, param, value);
			} break;
			case 8: {
				const RID listener = spatial_fuzz_pick(in, listeners);
				const int param = in.u8() % 8;
				const float value = spatial_fuzz_real(in);
				ss.listener_set_param(listener, (typename Base::ListenerParam)param, value);
				model.listener_param(listener, param, value);
			} break;
			case 9: {
				const RID source = spatial_fuzz_pick(in, sources);
				const int count = (int)(in.u8() % 40) - 2;
				ss.source_set_polyphony(source, count);
				model.polyphony(source, count, server.created);
			} break;
			case 10: {
				const RID source = spatial_fuzz_pick(in, sources);
				const RID what = (in.u8() & 3) ? sample : RID();
				const int rate = (int)in.u16() * 2;
				const int voice = (int)(in.u8() % 6) - 2;
				model.play(source, rate, voice, ss.source_play_sample(source, what, rate, voice));
			} break;
			case 11: {
				SpatialFuzzStream &st = streams[in.u8() & 1];
				st.channels = in.u8() % 9;
				st.deliver = in.u8() & 1;
				const RID source = spatial_fuzz_pick(in, sources);
				const bool attach = in.u8() & 3;
				ss.source_set_audio_stream(source, attach ? &st : nullptr);
				model.stream(source, attach);
			} break;
			case 12: {
				// Frees anything, default rooms and twice-freed handles included.
				std::vector<RID> *lists[] = { &spaces, &rooms, &sources, &listeners };
				std::vector<RID> &list = *lists[in.u8() % 4];
				if (!list.empty()) {
					size_t i = in.u8() % list.size();
					ss.free(list[i]);
					model.freed(list[i]);
					if (in.u8() & 1)
						list.erase(list.begin() + i);
				}
				if (!spaces.empty() && (in.u8() & 1)) {
					const RID room = ss.get_default_room(spaces[in.u8() % spaces.size()]);
					ss.free(room); // refused: it goes with its space
				}
			} break;
			case 13: {
				const RID source = spatial_fuzz_pick(in, sources);
				ss.source_stop_voice(source, (int)(in.u8() % 6) - 1);
			} break;
			case 14: {
				// A listener exactly where a source is: no distance to divide by.
				RID listener = spatial_fuzz_pick(in, listeners);
				RID source = spatial_fuzz_pick(in, sources);
				const typename T::Xform xform = ss.source_get_transform(source);
				ss.listener_set_transform(listener, xform);
				model.listener_transform(listener, xform, ss.listener_get_transform(listener));
			} break;
		}
		server.sent.clear();
		ss.update(1.0f / 60);
		model.check(server, ss);
		out = driver.process(128);

		AudioMixer *mixer = server.get_mixer();
		for (uint32_t slot = 0; slot < 64; slot++) {
			for (uint32_t check = 1; check < 64; check++) {
				uint32_t id = slot + (check << 6);
				if (!mixer->channel_is_valid(id))
					continue;
				float v = mixer->channel_get_volume(id);
				float p = mixer->channel_get_pan(id);
				if (!(v >= 0 && v <= 3) || !(p >= -1 && p <= 1))
					abort();
			}
		}
	}

	ss.finish();
	server.free(sample);
	server.finish();
	memdelete(samples);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	static bool rid_ready = false;
	if (!rid_ready) {
		RID_OwnerBase::init_rid();
		rid_ready = true;
	}
	spatial_fuzz_run<SpatialFuzz2D>(p_data, p_size);
	spatial_fuzz_run<SpatialFuzz3D>(p_data, p_size);
	return 0;
}
