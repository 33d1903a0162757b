#include "scene/animation/animation_player.h"

#include "core/object_type_db.h"

void AnimationPlayer::_set_process(bool p_process) {
	processing = p_process;
	const bool on = processing && active;
	if (animation_process_mode == ANIMATION_PROCESS_FIXED) {
		set_fixed_process(on);
	} else {
		set_process(on);
	}
}

void AnimationPlayer::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	active_changes++;
	_set_process(processing);
}

void AnimationPlayer::play() {
	_set_process(true);
}

void AnimationPlayer::stop() {
	_set_process(false);
}

void AnimationPlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &AnimationPlayer::set_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &AnimationPlayer::is_active);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AnimationPlayer::is_playing);
}
