#pragma once

// SamplePlayer: plays samples of a SampleLibrary by name on a fixed pool of
// audio-server voices, without a position in space.
//
// A play takes the voice after the one taken last (whatever it is doing),
// configures it from the library entry and the player's defaults, starts it
// and answers a voice id: bits 16-31 the play's serial (16 bits, wrapping),
// bits 0-15 the voice's index. Later calls name the sound by that id:
//   - an index at or past the pool size is refused with an error;
//   - a serial that no longer matches (the voice was reused or cleared) is a
//     stale id: the call does nothing and answers 0, silently;
//   - the current id of a voice stopped with stop draws the inactive-voice
//     error.
// Ids reach scripts as signed 32-bit ints, so serials from 32768 read as
// negative numbers and come back unchanged.
//
// The pool holds 1 to 65534 voices (index 65535, and so INVALID_VOICE_ID,
// never names one); each record owns its server voice, made with the record,
// so nothing is created at play time. Getters answer from the record and
// never ask the server; only is_voice_active and is_active do.
//
// Volumes in decibels become linear as exp(dB * 0.11512925464970228) and
// back as ln(v) * 8.685889638065037, in double precision; no guard: a
// volume of 0 reads as -inf dB.

#include "scene/main/node.h"
#include "scene/resources/sample_library.h"

class SamplePlayer : public Node {
	OV_CLASS(SamplePlayer, Node);

public:
	// The audio server's own numbers.
	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF,
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL,
	};

	typedef uint32_t VoiceID;
	static constexpr VoiceID INVALID_VOICE_ID = 0xFFFFFFFF;

	// Linear volume of a level in decibels, and back.
	static double db_to_linear(double p_db);
	static double linear_to_db(double p_linear);

private:
	struct Voice {
		RID voice_rid;       // owned
		uint32_t serial = 0; // 16 bits; 0 once cleared
		bool active = false;
		int sample_mix_rate = 0; // Hz
		int mix_rate = 44100;    // Hz
		float volume = 1;
		float pan = 0;
		float pan_depth = 0;
		float pan_height = 0;
		FilterType filter_type = FILTER_NONE;
		float filter_cutoff = 0; // Hz
		float filter_resonance = 0;
		float filter_gain = 0;
		float chorus_send = 0;
		ReverbRoomType reverb_room = REVERB_HALL;
		float reverb_send = 0;

		void clear();
		Voice();
		~Voice();
	};

	Ref<SampleLibrary> library;
	Vector<Voice *> voices; // owned; the size is the polyphony
	float default_reverb_send = 0;
	float default_pitch_scale = 1;
	float default_volume_db = 0;
	float default_pan = 0;
	float default_pan_depth = 0;
	float default_pan_height = 0;
	FilterType default_filter_type = FILTER_NONE;
	float default_filter_cutoff = 5000; // Hz
	float default_filter_resonance = 1;
	float default_filter_gain = 1;
	float default_chorus_send = 0;
	ReverbRoomType default_reverb_room = REVERB_LARGE;
	uint32_t last_voice = 0;
	uint16_t play_serial = 0;
	String played_name;

	// The record an id names, or null (reported as the rules above say).
	Voice *_resolve(VoiceID p_voice, const char *p_function, const char *p_inactive_text) const;

	struct DefaultProperty;
	static const DefaultProperty *_default_properties();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void set_sample_library(const Ref<SampleLibrary> &p_library);
	Ref<SampleLibrary> get_sample_library() const { return library; }

	// 1 to 65534.
	void set_polyphony(int p_voice_count);
	int get_polyphony() const { return voices.size(); }

	VoiceID play(const String &p_name, bool p_unique = false);
	void stop(VoiceID p_voice);
	void stop_all();
	bool is_voice_active(VoiceID p_voice) const;
	bool is_active() const;

	void set_mix_rate(VoiceID p_voice, int p_mix_rate);
	void set_pitch_scale(VoiceID p_voice, float p_pitch_scale);
	void set_volume(VoiceID p_voice, float p_volume);
	void set_volume_db(VoiceID p_voice, float p_db);
	void set_pan(VoiceID p_voice, float p_pan, float p_depth = 0, float p_height = 0);
	void set_filter(VoiceID p_voice, FilterType p_filter, float p_cutoff, float p_resonance, float p_gain = 0);
	void set_chorus(VoiceID p_voice, float p_send);
	void set_reverb(VoiceID p_voice, ReverbRoomType p_room, float p_send);

	int get_mix_rate(VoiceID p_voice) const;
	float get_pitch_scale(VoiceID p_voice) const;
	float get_volume(VoiceID p_voice) const;
	float get_volume_db(VoiceID p_voice) const;
	float get_pan(VoiceID p_voice) const;
	float get_pan_depth(VoiceID p_voice) const;
	float get_pan_height(VoiceID p_voice) const;
	FilterType get_filter_type(VoiceID p_voice) const;
	float get_filter_cutoff(VoiceID p_voice) const;
	float get_filter_resonance(VoiceID p_voice) const;
	float get_filter_gain(VoiceID p_voice) const;
	float get_chorus(VoiceID p_voice) const;
	ReverbRoomType get_reverb_room(VoiceID p_voice) const;
	float get_reverb(VoiceID p_voice) const;

	void set_default_pitch_scale(float p_pitch_scale) { default_pitch_scale = p_pitch_scale; }
	void set_default_volume(float p_volume) { default_volume_db = linear_to_db(p_volume); }
	void set_default_volume_db(float p_db) { default_volume_db = p_db; }
	void set_default_pan(float p_pan, float p_depth = 0, float p_height = 0);
	void set_default_filter(FilterType p_filter, float p_cutoff, float p_resonance, float p_gain = 0);
	void set_default_chorus(float p_send) { default_chorus_send = p_send; }
	void set_default_reverb(ReverbRoomType p_room, float p_send);

	float get_default_pitch_scale() const { return default_pitch_scale; }
	float get_default_volume() const { return db_to_linear(default_volume_db); }
	float get_default_volume_db() const { return default_volume_db; }
	float get_default_pan() const { return default_pan; }
	float get_default_pan_depth() const { return default_pan_depth; }
	float get_default_pan_height() const { return default_pan_height; }
	FilterType get_default_filter_type() const { return default_filter_type; }
	float get_default_filter_cutoff() const { return default_filter_cutoff; }
	float get_default_filter_resonance() const { return default_filter_resonance; }
	float get_default_filter_gain() const { return default_filter_gain; }
	float get_default_chorus() const { return default_chorus_send; }
	ReverbRoomType get_default_reverb_room() const { return default_reverb_room; }
	float get_default_reverb() const { return default_reverb_send; }

	SamplePlayer();
	~SamplePlayer();
};
