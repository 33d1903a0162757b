#pragma once

// SpatialStreamPlayer: a StreamPlayer heard from a place in 3D space. The
// stream machinery is StreamPlayerCore's (see scene/audio/stream_player.h);
// the one difference is where the stream is mixed: play attaches it to the
// node's source in the 3D spatial sound server, which positions and
// attenuates it, and stop detaches it. The audio-server stream made at
// construction is never activated, so the node's own volume does not reach
// the spatial mix: the source's "params/volume_db" governs loudness.

#include "scene/3d/spatial_player.h"
#include "scene/audio/stream_player.h"

class SpatialStreamPlayer : public SpatialPlayer, public StreamPlayerCore {
	OV_CLASS(SpatialStreamPlayer, SpatialPlayer);
	STREAM_PLAYER_METHODS

protected:
	void _start_mixing() override;
	void _stop_mixing() override;
	Node *_get_node() override { return this; }
	// Exit-tree reaches this class before the base frees the source.
	void _notification(int p_what) { _core_notification(p_what); }
	static void _bind_methods();

public:
	SpatialStreamPlayer() {}
};
