#pragma once

// SamplePlayer2D: plays samples of a library on the voices of its 2D source
// (see SoundPlayer2D), with an optional random pitch. Voice ids are the
// source's voice indices; the server checks them. The rules are those of
// positional_sample_voices.h.

#include "scene/2d/sound_player_2d.h"
#include "scene/resources/sample_library.h"

class SamplePlayer2D : public SoundPlayer2D {
	OV_CLASS(SamplePlayer2D, SoundPlayer2D);

public:
	enum {
		INVALID_VOICE = -1,
		NEXT_VOICE = -2,
	};

private:
	Ref<SampleLibrary> library;
	int polyphony = 1; // as requested, 0 to 64
	String played_name;
	float random_pitch_scale = 0; // 0: off

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_sample_library(const Ref<SampleLibrary> &p_library) { library = p_library; }
	Ref<SampleLibrary> get_sample_library() const { return library; }

	void set_polyphony(int p_voice_count);
	int get_polyphony() const { return polyphony; }

	int play(const String &p_sample, int p_voice = NEXT_VOICE);
	void voice_set_pitch_scale(int p_voice, float p_pitch_scale);
	void voice_set_volume_scale_db(int p_voice, float p_volume_db);
	bool is_voice_active(int p_voice) const;
	void stop_voice(int p_voice);
	void stop_all();

	void set_random_pitch_scale(float p_scale) { random_pitch_scale = p_scale; }
	float get_random_pitch_scale() const { return random_pitch_scale; }

	SamplePlayer2D() {}
};
