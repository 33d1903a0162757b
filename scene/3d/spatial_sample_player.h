#pragma once

// SpatialSamplePlayer: plays samples of a library on the voices of its 3D
// source (see SpatialPlayer). Voice ids are the source's voice indices; the
// server checks them. The rules are those of positional_sample_voices.h, the
// 2D player's too (without its random pitch).

#include "scene/3d/spatial_player.h"
#include "scene/resources/sample_library.h"

class SpatialSamplePlayer : public SpatialPlayer {
	OV_CLASS(SpatialSamplePlayer, SpatialPlayer);

public:
	enum {
		INVALID_VOICE = -1,
		NEXT_VOICE = -2,
	};

private:
	Ref<SampleLibrary> library;
	int polyphony = 1; // as requested, 0 to 64
	String played_name;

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

	SpatialSamplePlayer() {}
};
