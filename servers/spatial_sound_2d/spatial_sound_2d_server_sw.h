#pragma once

// The software 2D positional sound server.
//
// Spaces (one per 2D world), rooms, sources and listeners live behind RIDs.
// Every space owns a default room; only that room's reverb and parameters
// act on the sound of the space's sources (other rooms are stored and
// returned, nothing reads them). Each sample voice of a source owns one
// audio server voice; all sources that play a stream are mixed into one
// internal audio stream registered with the audio server by `init`.
//
// Once per frame `update` turns every requested or playing voice and every
// attached stream into levels: a listener-weighted distance attenuation
// (1 at the minimum distance, 0 at the maximum), a high-shelf filter that
// darkens distant sources, a left-right and front-rear pan, a pitch factor
// and a reverb send. Voices receive only the values that changed; streams
// read theirs from `stream_mix` on the mixing thread.
//
// Locks: attaching or detaching a stream takes the audio server's lock, then
// this server's; the mixing thread already holds the audio server's lock
// when it mixes the internal stream, and the stream thread takes this
// server's lock to update the streams.

#include "core/set.h"
#include "servers/audio/spatial_sound_server_common_sw.h"
#include "servers/spatial_sound_2d_server.h"

// The types and parameter defaults of this server's records.
struct SpatialSound2DTypes {
	using Vec = Vector2;
	using Xform = Matrix32;
	using Bounds = DVector<Vector2>;
	// The third pan coordinate handed to the audio server.
	static float pan_depth(const Vector2 &p_pan) { return 0; }
	static const float room_defaults[SpatialSound2DServer::ROOM_PARAM_MAX];
	static const float source_defaults[SpatialSound2DServer::SOURCE_PARAM_MAX];
	static const float listener_defaults[SpatialSound2DServer::LISTENER_PARAM_MAX];
};

// The shared records are compiled once, in the server's own file, rather
// than in every file that makes or uses a server.
extern template class SpatialSoundServerCommonSW<SpatialSound2DServer, SpatialSound2DTypes>;

// StreamMixState::pan: x: -1 left .. 1 right; y: -1 front .. 1 rear.
class SpatialSound2DServerSW : public SpatialSoundServerCommonSW<SpatialSound2DServer, SpatialSound2DTypes> {
	OV_CLASS(SpatialSound2DServerSW, SpatialSound2DServer);

	Room *_get_source_room(Space *p_space, Source *p_source) override;
	void _get_levels(Source *p_source, Space *p_space, Room *p_room, Levels &r_levels) override;

public:
	DVector<Vector2> room_get_bounds(RID p_room) const override;
	Matrix32 room_get_transform(RID p_room) const override;
	Matrix32 source_get_transform(RID p_source) const override;
	Matrix32 listener_get_transform(RID p_listener) const override;

	SpatialSound2DServerSW() {}
};
