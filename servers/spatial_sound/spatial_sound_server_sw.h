#pragma once

// The software 3D positional sound server.
//
// Spaces (one per 3D world), rooms, sources and listeners live behind RIDs.
// Every space owns a default room. A source takes its acoustics from the
// room of highest level whose BSP bounds contain it (the first by handle on
// equal levels), else from its space's default room. Each sample voice of a
// source owns one
// audio server voice; all sources that play a stream are mixed into one
// internal audio stream registered with the audio server by `init`.
//
// Once per frame `update` turns every requested or playing voice and every
// attached stream into levels: a listener-weighted distance attenuation
// (1 at the minimum distance, 0 at the maximum), a high-shelf filter that
// darkens distant sources and sounds outside the emission and reception
// cones, a direction in the listener's frame (pan, depth, height) and a
// reverb send. Voices receive only the values that changed; streams
// read theirs from `stream_mix` on the mixing thread.
//
// Locks: attaching or detaching a stream takes the audio server's lock, then
// this server's; the mixing thread already holds the audio server's lock
// when it mixes the internal stream, and the stream thread takes this
// server's lock to update the streams.

#include "core/math/bsp_tree.h"
#include "core/set.h"
#include "servers/audio/spatial_sound_server_common_sw.h"
#include "servers/spatial_sound_server.h"

// The types and parameter defaults of this server's records.
struct SpatialSound3DTypes {
	using Vec = Vector3;
	using Xform = Transform;
	using Bounds = BSP_Tree;
	// The third pan coordinate handed to the audio server.
	static float pan_depth(const Vector3 &p_pan) { return p_pan.z; }
	static const float room_defaults[SpatialSoundServer::ROOM_PARAM_MAX];
	static const float source_defaults[SpatialSoundServer::SOURCE_PARAM_MAX];
	static const float listener_defaults[SpatialSoundServer::LISTENER_PARAM_MAX];
};

// The shared records are compiled once, in the server's own file, rather
// than in every file that makes or uses a server.
extern template class SpatialSoundServerCommonSW<SpatialSoundServer, SpatialSound3DTypes>;

// StreamMixState::pan: the listener-frame direction: x right, y up, z behind.
class SpatialSoundServerSW : public SpatialSoundServerCommonSW<SpatialSoundServer, SpatialSound3DTypes> {
	OV_CLASS(SpatialSoundServerSW, SpatialSoundServer);

	Room *_find_room(Space *p_space, const Vector3 &p_pos);
	Room *_get_source_room(Space *p_space, Source *p_source) override;
	void _get_levels(Source *p_source, Space *p_space, Room *p_room, Levels &r_levels) override;

public:
	BSP_Tree room_get_bounds(RID p_room) const override;
	Transform room_get_transform(RID p_room) const override;
	Transform source_get_transform(RID p_source) const override;
	Transform listener_get_transform(RID p_listener) const override;

	// The gain of a direction whose angle to a cone's axis has the cosine
	// p_cosine.
	static float _get_attenuation(float p_cosine, float p_cone_degrees, float p_cone_attenuation_db);

	SpatialSoundServerSW() {}
};
