#ifndef ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H
#define ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H

// AnimationPlayer: plays animations on the nodes of its scene.
// FIXME: stand-in until animation playback lands. It keeps the active switch
// and the processing it implies (an inactive player does not process), and
// counts the switches, which is what visibility enablers use of it; no
// animation is held or played yet.

#include "scene/main/node.h"

class AnimationPlayer : public Node {
	OV_CLASS(AnimationPlayer, Node);

public:
	enum AnimationProcessMode : int {
		ANIMATION_PROCESS_FIXED,
		ANIMATION_PROCESS_IDLE,
	};

private:
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	bool processing = false; // an animation is playing
	bool active = true;
	int active_changes = 0;

	void _set_process(bool p_process);

protected:
	static void _bind_methods();

public:
	// On a change, stores the switch and re-applies the processing of the
	// player's process mode: on only while active and playing.
	void set_active(bool p_active);
	bool is_active() const { return active; }

	// Playing without animations: only the processing it switches.
	void play();
	void stop();
	bool is_playing() const { return processing; }

	// For tests: how often set_active changed the state.
	int get_active_changes() const { return active_changes; }

	AnimationPlayer() {}
};

#endif // ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H
