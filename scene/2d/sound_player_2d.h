#pragma once

// SoundPlayer2D: the base of the 2D positional sound nodes. While the node is
// inside the tree it owns one source in the 2D spatial sound server, in the
// sound space of its World2D, kept at the node's global transform and given
// the five source parameters. Entering the tree creates the source and sends
// the parameters (index order) and the transform; leaving frees it. Without a
// source, set_param only stores.
//
// Enter-tree runs base class first, so a derived class finds the source made;
// exit-tree runs derived first, so it still has it there.

#include "scene/2d/node_2d.h"

class SoundPlayer2D : public Node2D {
	OV_CLASS(SoundPlayer2D, Node2D);

public:
	enum Param : int {
		PARAM_VOLUME_DB,
		PARAM_PITCH_SCALE,
		PARAM_ATTENUATION_MIN_DISTANCE,
		PARAM_ATTENUATION_MAX_DISTANCE,
		PARAM_ATTENUATION_DISTANCE_EXP,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];

protected:
	RID source_rid; // valid exactly while inside the tree

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	SoundPlayer2D();
};
