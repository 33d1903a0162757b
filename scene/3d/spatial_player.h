#pragma once

// SpatialPlayer: the base of the 3D positional sound nodes. While the node is
// inside a world it owns one source in the 3D spatial sound server, in the
// world's sound space, given the seven source parameters and kept at the
// node's global transform. Entering a world creates the source and sends the
// parameters in index order (the transform follows with the first transform
// notification); leaving the world frees it. Without a source, set_param only
// stores.
//
// Enter-world runs base class first, so a derived class finds the source
// made; exit-tree and exit-world run derived first, so it still has it there.
//
// An editor draws the node as the mesh _get_gizmo_geometry makes: a cap of
// the unit sphere spanning the emission cone about -Z, closed by a fan to the
// origin (16 segments x 24 rings, 784 triangles, added blend), and a speaker
// turned from a profile of 8 points in 10 steps (140 triangles).
//
// The source follows the node through NOTIFICATION_TRANSFORM_CHANGED. The
// gizmo fills the mesh's arrays itself.

#include "scene/3d/spatial.h"

class SpatialPlayer : public Spatial {
	OV_CLASS(SpatialPlayer, Spatial);

public:
	enum Param : int {
		PARAM_VOLUME_DB,
		PARAM_PITCH_SCALE,
		PARAM_ATTENUATION_MIN_DISTANCE,
		PARAM_ATTENUATION_MAX_DISTANCE,
		PARAM_ATTENUATION_DISTANCE_EXP,
		PARAM_EMISSION_CONE_DEGREES,
		PARAM_EMISSION_CONE_ATTENUATION_DB,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];

protected:
	RID source_rid; // valid exactly while inside a world

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;

	// An editor must not scale the gizmo.
	virtual bool _can_gizmo_scale() const { return false; }
	virtual RES _get_gizmo_geometry() const;

	SpatialPlayer();
};

