#pragma once

// SoundRoomParams: sets the acoustics of a sound room of the 3D spatial sound
// server: eleven parameters, a reverb mode and whether the parameters are
// forced onto every source. It keeps its own copy of everything and owns no
// server object: inside the tree it borrows the room of the nearest enclosing
// room node (the walk stops at a Viewport) or else the sound space of its
// viewport's world, which the server reads as that space's default room. On
// entering the tree it sends the full set (parameters 0 to 10, the reverb,
// the flag, in that order); while it has a room every change is sent at once.

#include "scene/main/node.h"

class SoundRoomParams : public Node {
	OV_CLASS(SoundRoomParams, Node);

public:
	enum Params : int {
		PARAM_SPEED_OF_SCALE,
		PARAM_DOPPLER_FACTOR,
		PARAM_PITCH_SCALE,
		PARAM_VOLUME_SCALE_DB,
		PARAM_REVERB_SEND,
		PARAM_CHORUS_SEND,
		PARAM_ATTENUATION_SCALE,
		PARAM_ATTENUATION_HF_CUTOFF,
		PARAM_ATTENUATION_HF_FLOOR_DB,
		PARAM_ATTENUATION_HF_RATIO_EXP,
		PARAM_ATTENUATION_REVERB_SCALE,
		PARAM_MAX
	};

	enum Reverb : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL
	};

private:
	RID room; // borrowed while inside the tree
	float params[PARAM_MAX];
	Reverb reverb_mode = REVERB_HALL;
	bool force_params_to_all_sources = false;

	void _update_sound_room();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Params p_param, float p_value);
	float get_param(Params p_param) const;
	void set_reverb_mode(Reverb p_mode);
	Reverb get_reverb_mode() const { return reverb_mode; }
	void set_force_params_to_all_sources(bool p_force);
	bool is_forcing_params_to_all_sources() const { return force_params_to_all_sources; }

	SoundRoomParams();
};
