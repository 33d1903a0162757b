#ifndef ORVANE_SCENE_2D_PARTICLES_2D_H
#define ORVANE_SCENE_2D_PARTICLES_2D_H

// Particles2D: a 2D particle emitter.
// FIXME: stand-in until the 2D particles land. It keeps the emission switch
// with its side effects (per-frame processing on, emit-timeout countdown
// restarted) and counts the switches, which is what visibility enablers use
// of it; no particle is simulated or drawn yet.

#include "scene/2d/node_2d.h"

class Particles2D : public Node2D {
	OV_CLASS(Particles2D, Node2D);

	bool emitting = false;
	float emit_timeout = 0;
	float emit_time_left = 0;
	int emitting_changes = 0;

protected:
	static void _bind_methods();

public:
	// Nothing when the state is unchanged; turning emission on also turns
	// per-frame processing on and restarts the emit-timeout countdown.
	void set_emitting(bool p_emitting);
	bool is_emitting() const { return emitting; }
	void set_emit_timeout(float p_timeout);
	float get_emit_timeout() const { return emit_timeout; }

	// For tests: how often set_emitting changed the state.
	int get_emitting_changes() const { return emitting_changes; }

	Particles2D();
};

#endif // ORVANE_SCENE_2D_PARTICLES_2D_H
