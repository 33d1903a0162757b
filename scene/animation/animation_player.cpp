#include "scene/animation/animation_player.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_main_loop.h"

#include <cmath>

AnimationPlayer::~AnimationPlayer() {
}

// Library.

Error AnimationPlayer::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
	EXPLAIN("Invalid animation name: " + String(p_name));
	CHECK_COND_V(String(p_name).find("/")!=-1 || String(p_name).find(":")!=-1 || String(p_name).find(",")!=-1 || String(p_name).find("[")!=-1, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);

	Map<StringName, AnimationData>::Element *E = animation_set.find(p_name);
	if (E) {
		_unref_anim(E->get().animation);
		E->get().animation = p_animation;
		clear_caches();
	} else {
		AnimationData ad;
		ad.name = p_name;
		ad.animation = p_animation;
		animation_set.insert(p_name, ad);
	}
	_ref_anim(p_animation);
	return OK;
}

void AnimationPlayer::remove_animation(const StringName &p_name) {
	CHECK_COND(!animation_set.has(p_name));
	stop_all();
	_unref_anim(animation_set.find(p_name)->get().animation);
	animation_set.erase(p_name);
	clear_caches();
}

void AnimationPlayer::rename_animation(const StringName &p_name, const StringName &p_new_name) {
	CHECK_COND(!animation_set.has(p_name));
	CHECK_COND(String(p_new_name).find("/")!=-1 || String(p_new_name).find(":")!=-1);
	CHECK_COND(animation_set.has(p_new_name));

	stop_all();
	AnimationData ad = animation_set.find(p_name)->get();
	ad.name = p_new_name;
	animation_set.erase(p_name);
	animation_set.insert(p_new_name, ad);

	List<BlendKey> to_erase;
	Map<BlendKey, float> to_insert;
	for (const Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
		BlendKey bk = E->key();
		BlendKey new_bk = bk;
		bool erase = false;
		if (bk.from == p_name) {
			new_bk.from = p_new_name;
			erase = true;
		}
		if (bk.to == p_name) {
			new_bk.to = p_new_name;
			erase = true;
		}
		if (erase) {
			to_erase.push_back(bk);
			to_insert.insert(new_bk, E->get());
		}
	}
	for (const List<BlendKey>::Element *E = to_erase.front(); E; E = E->next()) {
		blend_times.erase(E->get());
	}
	for (const Map<BlendKey, float>::Element *E = to_insert.front(); E; E = E->next()) {
		blend_times.insert(E->key(), E->get());
	}
	if (autoplay == String(p_name)) {
		autoplay = p_new_name;
	}
	clear_caches();
}

bool AnimationPlayer::has_animation(const StringName &p_name) const {
	return animation_set.has(p_name);
}

Ref<Animation> AnimationPlayer::get_animation(const StringName &p_name) const {
	CHECK_COND_V(!animation_set.has(p_name), Ref<Animation>());
	return animation_set.find(p_name)->get().animation;
}

StringName AnimationPlayer::find_animation(const Ref<Animation> &p_animation) const {
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		if (E->get().animation == p_animation) {
			return E->key();
		}
	}
	return StringName();
}

void AnimationPlayer::get_animation_list(List<StringName> *p_animations) const {
	Vector<String> names;
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		names.push_back(String(E->key()));
	}
	names.sort();
	for (int i = 0; i < names.size(); i++) {
		p_animations->push_back(names[i]);
	}
}

DVector<String> AnimationPlayer::_get_animation_list() const {
	List<StringName> animations;
	get_animation_list(&animations);
	DVector<String> ret;
	for (const List<StringName>::Element *E = animations.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

void AnimationPlayer::animation_set_next(const StringName &p_animation, const StringName &p_next) {
	CHECK_COND(!animation_set.has(p_animation));
	animation_set.find(p_animation)->get().next = p_next;
}

StringName AnimationPlayer::animation_get_next(const StringName &p_animation) const {
	const Map<StringName, AnimationData>::Element *E = animation_set.find(p_animation);
	return E ? E->get().next : StringName();
}

void AnimationPlayer::set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time) {
	CHECK_COND(p_time<0);
	CHECK_COND(!std::isfinite(p_time));
	BlendKey bk;
	bk.from = p_animation1;
	bk.to = p_animation2;
	if (p_time == 0) {
		blend_times.erase(bk);
	} else {
		blend_times.insert(bk, p_time);
	}
}

float AnimationPlayer::get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const {
	BlendKey bk;
	bk.from = p_animation1;
	bk.to = p_animation2;
	const Map<BlendKey, float>::Element *E = blend_times.find(bk);
	return E ? E->get() : 0;
}

void AnimationPlayer::_ref_anim(const Ref<Animation> &p_anim) {
	Map<Ref<Animation>, int>::Element *E = used_anims.find(p_anim);
	if (E) {
		E->get()++;
	} else {
		used_anims.insert(p_anim, 1);
		Ref<Animation>(p_anim)->connect("changed", this, "_animation_changed");
	}
}

void AnimationPlayer::_unref_anim(const Ref<Animation> &p_anim) {
	Map<Ref<Animation>, int>::Element *E = used_anims.find(p_anim);
	CHECK_COND(!used_anims.has(p_anim));
	if (E->get() == 1) {
		Ref<Animation>(p_anim)->disconnect("changed", this, "_animation_changed");
		used_anims.erase(E);
	} else {
		E->get()--;
	}
}

void AnimationPlayer::_animation_changed() {
	clear_caches();
}

void AnimationPlayer::queue(const StringName &p_name) {
	if (!is_playing()) {
		play(p_name);
	} else {
		queued.push_back(p_name);
	}
}

void AnimationPlayer::clear_queue() {
	queued.clear();
}

// Caches.

void AnimationPlayer::clear_caches() {
	cache_generation++;
	track_caches.clear();
	for (Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		E->get().node_cache.clear();
	}
	cache_update_size = 0;
	cache_update_prop_size = 0;
}

void AnimationPlayer::_node_removed(Node *p_node) {
	clear_caches();
}

void AnimationPlayer::set_root(const NodePath &p_root) {
	root = p_root;
	clear_caches();
}

void AnimationPlayer::_generate_node_caches(AnimationData *p_anim) {
	Node *parent = get_node(root);
	CHECK_COND(!parent);
	Animation *a = p_anim->animation.ptr();
	p_anim->node_cache.resize(a->get_track_count());
	for (int i = 0; i < a->get_track_count(); i++) {
		p_anim->node_cache[i] = nullptr;
		RES resource;
		NodePath path = a->track_get_path(i);
		Node *child = parent->get_node_and_resource(path, resource);
		EXPLAIN("On Animation: '" + p_anim->name + "', couldn't resolve track:  '" + String(path) + "'");
		CHECK_CONTINUE(!child);

		const StringName bone_name = path.get_property();
		Skeleton *skeleton = child->cast_to<Skeleton>();
		int bone_idx = -1;
		if (skeleton && bone_name != StringName()) {
			bone_idx = skeleton->find_bone(bone_name);
			if (bone_idx == -1) {
				continue;
			}
		}

		if (!child->is_connected("exit_tree", this, "_node_removed")) {
			child->connect("exit_tree", this, "_node_removed", varray(child), CONNECT_ONESHOT);
		}

		TrackNodeCacheKey key;
		key.instance_id = resource.is_valid() ? resource->get_instance_ID() : child->get_instance_ID();
		key.bone_idx = bone_idx;
		Map<TrackNodeCacheKey, TrackNodeCache>::Element *E = track_caches.find(key);
		if (!E) {
			TrackNodeCache cache;
			cache.node_id = child->get_instance_ID();
			cache.resource = resource;
			E = track_caches.insert(key, cache);
		}
		TrackNodeCache &nc = E->get();
		if (a->track_get_type(i) == Animation::TYPE_TRANSFORM) {
			nc.spatial = child->cast_to<Spatial>() != nullptr;
			nc.skeleton = skeleton && bone_name != StringName();
			nc.bone_idx = bone_idx;
		}
		p_anim->node_cache[i] = &nc;

		if (a->track_get_type(i) == Animation::TYPE_VALUE) {
			StringName property = path.get_property();
			if (!nc.property_anims.has(property)) {
				PropertyAnim pa;
				pa.property = property;
				pa.object_id = resource.is_valid() ? resource->get_instance_ID() : child->get_instance_ID();
				nc.property_anims.insert(property, pa);
			}
		}
	}
}

bool AnimationPlayer::_animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_allow_discrete) {
	if (p_anim->node_cache.size() != p_anim->animation->get_track_count()) {
		_generate_node_caches(p_anim);
	}
	CHECK_COND_V(p_anim->node_cache.size() != p_anim->animation->get_track_count(), true);

	const uint32_t self_id = get_instance_ID();
	const uint64_t generation = cache_generation;
	const bool can_call = is_inside_tree() && !get_tree()->is_editor_hint();
	Animation *a = p_anim->animation.ptr();
	for (int i = 0; i < a->get_track_count(); i++) {
		TrackNodeCache *nc = p_anim->node_cache[i];
		if (!nc || a->track_get_key_count(i) == 0) {
			continue;
		}
		switch (a->track_get_type(i)) {
			case Animation::TYPE_TRANSFORM: {
				if (!nc->spatial) {
					continue;
				}
				Vector3 loc;
				Quat rot;
				Vector3 scale;
				if (a->transform_track_interpolate(i, p_time, &loc, &rot, &scale) != OK) {
					continue;
				}
				if (nc->accum_pass != accum_pass) {
					CHECK_CONTINUE(cache_update_size >= NODE_CACHE_UPDATE_MAX);
					cache_update[cache_update_size++] = nc;
					nc->accum_pass = accum_pass;
					nc->accum_loc = loc;
					nc->accum_rot = rot;
					nc->accum_scale = scale;
				} else {
					nc->accum_loc = nc->accum_loc + (loc - nc->accum_loc) * p_interp;
					nc->accum_rot = nc->accum_rot.slerp(rot, p_interp);
					nc->accum_scale = nc->accum_scale + (scale - nc->accum_scale) * p_interp;
				}
			} break;
			case Animation::TYPE_VALUE: {
				Map<StringName, PropertyAnim>::Element *E = nc->property_anims.find(a->track_get_path(i).get_property());
				CHECK_CONTINUE(!E);
				PropertyAnim *pa = &E->get();
				if (a->value_track_is_continuous(i) || p_delta == 0) {
					Variant value = a->value_track_interpolate(i, p_time);
					if (p_delta == 0 && value.get_type() == Variant::STRING) {
						continue; // a seek leaves text alone
					}
					if (pa->accum_pass != accum_pass) {
						CHECK_CONTINUE(cache_update_prop_size >= NODE_CACHE_UPDATE_MAX);
						cache_update_prop[cache_update_prop_size++] = pa;
						pa->accum_value = value;
						pa->accum_pass = accum_pass;
					} else {
						Variant::interpolate(pa->accum_value, value, p_interp, pa->accum_value);
					}
				} else if (p_allow_discrete) {
					List<int> indices;
					a->value_track_get_key_indices(i, p_time, p_delta, &indices);
					const uint32_t object_id = pa->object_id;
					const StringName property = pa->property;
					for (const List<int>::Element *F = indices.front(); F; F = F->next()) {
						Object *object = ObjectDB::get_instance(object_id);
						if (!object) {
							break;
						}
						object->set(property, a->track_get_key_value(i, F->get()));
						// The setter may have freed the player or dropped the
						// records this pass holds.
						if (!ObjectDB::get_instance(self_id) || cache_generation != generation) {
							return false;
						}
					}
				}
			} break;
			case Animation::TYPE_METHOD: {
				if (p_delta == 0 || !p_allow_discrete) {
					continue;
				}
				List<int> indices;
				a->method_track_get_key_indices(i, p_time, p_delta, &indices);
				for (const List<int>::Element *F = indices.front(); F; F = F->next()) {
					StringName method = a->method_track_get_name(i, F->get());
					Vector<Variant> params = a->method_track_get_params(i, F->get());
					int s = params.size();
					CHECK_CONTINUE(s > 5);
					if (can_call) {
						MessageQueue::get_singleton()->push_call(nc->node_id, method,
								s >= 1 ? params[0] : Variant(), s >= 2 ? params[1] : Variant(), s >= 3 ? params[2] : Variant(),
								s >= 4 ? params[3] : Variant(), s >= 5 ? params[4] : Variant());
					}
				}
			} break;
		}
	}
	return true;
}

bool AnimationPlayer::_animation_process_data(PlaybackData &cd, float p_delta, float p_blend) {
	float delta = p_delta * speed_scale * cd.speed_scale;
	float next_pos = cd.pos + delta;
	float len = cd.from->animation->get_length();
	bool loop = cd.from->animation->has_loop();
	if (loop) {
		// A looping animation of length 0 has nowhere to wrap to.
		next_pos = len > 0 ? Math::fposmod(next_pos, len) : 0;
	} else {
		if (next_pos < 0) {
			next_pos = 0;
		} else if (next_pos > len) {
			next_pos = len;
		}
		bool backwards = delta < 0;
		if (&cd == &playback.current) {
			if (!backwards && cd.pos < len && next_pos == len) {
				end_reached = true;
			}
			if (backwards && cd.pos > 0 && next_pos == 0) {
				end_reached = true;
			}
		}
		delta = next_pos - cd.pos;
	}
	cd.pos = next_pos;
	return _animation_process_animation(cd.from, cd.pos, delta, p_blend, &cd == &playback.current);
}

bool AnimationPlayer::_animation_process2(float p_delta) {
	accum_pass++;
	float blend = 1.0;
	// Newest fade first; each hands its progress on as the next one's weight.
	List<Blend>::Element *first_expired = nullptr;
	for (List<Blend>::Element *E = playback.blend.back(); E; E = E->prev()) {
		Blend &b = E->get();
		if (!_animation_process_data(b.data, p_delta, blend)) {
			return false;
		}
		blend = 1.0 - b.blend_left / b.blend_time;
		b.blend_left -= Math::abs(speed_scale * p_delta);
		if (b.blend_left < 0) {
			first_expired = E;
		}
	}
	// The oldest expired fade goes with every fade after it.
	while (first_expired) {
		List<Blend>::Element *next = first_expired->next();
		playback.blend.erase(first_expired);
		first_expired = next;
	}
	return _animation_process_data(playback.current, p_delta, blend);
}

void AnimationPlayer::_animation_update_transforms() {
	for (int i = 0; i < cache_update_size; i++) {
		TrackNodeCache *nc = cache_update[i];
		CHECK_CONTINUE(nc->accum_pass!=accum_pass);
		Transform t;
		t.origin = nc->accum_loc;
		t.basis = Matrix3(nc->accum_rot);
		t.basis.scale(nc->accum_scale);
		Object *object = ObjectDB::get_instance(nc->node_id);
		Skeleton *skeleton = nc->skeleton && object ? object->cast_to<Skeleton>() : nullptr;
		Spatial *spatial = object ? object->cast_to<Spatial>() : nullptr;
		if (skeleton && nc->bone_idx >= 0) {
			skeleton->set_bone_pose(nc->bone_idx, t);
		} else if (spatial) {
			spatial->set_transform(t);
		}
	}
	cache_update_size = 0;

	const uint32_t self_id = get_instance_ID();
	const uint64_t generation = cache_generation;
	for (int i = 0; i < cache_update_prop_size; i++) {
		PropertyAnim *pa = cache_update_prop[i];
		CHECK_CONTINUE(pa->accum_pass!=accum_pass);
		Object *object = ObjectDB::get_instance(pa->object_id);
		if (!object) {
			continue;
		}
		object->set(pa->property, pa->accum_value);
		if (!ObjectDB::get_instance(self_id) || cache_generation != generation) {
			return;
		}
	}
	cache_update_prop_size = 0;
}

void AnimationPlayer::_animation_process(float p_delta) {
	if (!playback.current.from) {
		_set_process(false);
		return;
	}
	const uint32_t self_id = get_instance_ID();
	end_reached = false;
	if (!_animation_process2(p_delta)) {
		if (!ObjectDB::get_instance(self_id)) {
			return;
		}
		// The records went in the middle of the pass: apply nothing of it.
		cache_update_size = 0;
		cache_update_prop_size = 0;
	} else {
		_animation_update_transforms();
		if (!ObjectDB::get_instance(self_id)) {
			return;
		}
	}
	if (end_reached) {
		if (queued.size()) {
			String old = playback.assigned;
			play(queued.front()->get());
			String new_name = playback.assigned;
			queued.pop_front();
			end_reached = false;
			emit_signal("animation_changed", old, new_name);
		} else {
			playing = false;
			_set_process(false);
			end_reached = false;
			emit_signal("finished");
		}
	}
}

// Playback.

void AnimationPlayer::play(const StringName &p_name, float p_custom_blend, float p_custom_scale, bool p_from_end) {
	StringName name = p_name;
	if (String(name) == "") {
		name = playback.assigned;
	}
	if (!animation_set.has(name)) {
		EXPLAIN("Animation not found: " + String(name));
		FAIL_NOW();
	}
	// A NaN speed would leave the position NaN for good, an infinite blend
	// fade with a NaN weight for good.
	CHECK_COND(!std::isfinite(p_custom_scale) || !std::isfinite(p_custom_blend));
	Playback &c = playback;
	if (c.current.from) {
		float blend_time = 0;
		if (p_custom_blend >= 0) {
			blend_time = p_custom_blend;
		} else {
			BlendKey bk;
			bk.from = c.current.from->name;
			bk.to = name;
			const Map<BlendKey, float>::Element *E = blend_times.find(bk);
			if (!E) {
				bk.from = "*";
				E = blend_times.find(bk);
			}
			if (!E) {
				bk.from = c.current.from->name;
				bk.to = "*";
				E = blend_times.find(bk);
			}
			if (E) {
				blend_time = E->get();
			}
		}
		if (p_custom_blend < 0 && blend_time == 0 && default_blend_time) {
			blend_time = default_blend_time;
		}
		if (blend_time > 0) {
			Blend b;
			b.data = c.current;
			b.blend_time = b.blend_left = blend_time;
			c.blend.push_back(b);
		}
	}
	AnimationData *entry = &animation_set.find(name)->get();
	c.current.from = entry;
	c.current.pos = p_from_end ? entry->animation->get_length() : 0;
	c.current.speed_scale = p_custom_scale;
	c.assigned = name;
	if (!end_reached) {
		queued.clear();
	}
	_set_process(true);
	playing = true;
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		return;
	}
	StringName next = entry->next;
	if (String(next) != "" && animation_set.has(next)) {
		queue(next);
	}
}

void AnimationPlayer::play_backwards(const StringName &p_name, float p_custom_blend) {
	play(p_name, p_custom_blend, -1, true);
}

void AnimationPlayer::stop(bool p_reset) {
	playback.blend.clear();
	if (p_reset) {
		playback.current.from = nullptr;
	}
	_set_process(false);
	queued.clear();
	playing = false;
}

void AnimationPlayer::stop_all() {
	stop();
	_set_process(false);
}

void AnimationPlayer::set_current_animation(const String &p_anim) {
	if (is_playing()) {
		play(p_anim);
		return;
	}
	CHECK_COND(!animation_set.has(p_anim));
	playback.current.pos = 0;
	playback.current.from = &animation_set.find(p_anim)->get();
	playback.assigned = p_anim;
}

void AnimationPlayer::seek(float p_time, bool p_update) {
	CHECK_COND(!std::isfinite(p_time));
	if (!playback.current.from && String(playback.assigned) != "") {
		set_current_animation(playback.assigned);
	}
	CHECK_COND(!playback.current.from);
	playback.current.pos = p_time;
	if (p_update) {
		_animation_process(0);
	}
}

void AnimationPlayer::seek_delta(float p_time, float p_delta) {
	CHECK_COND(!std::isfinite(p_time) || !std::isfinite(p_delta));
	if (!playback.current.from && String(playback.assigned) != "") {
		set_current_animation(playback.assigned);
	}
	CHECK_COND(!playback.current.from);
	playback.current.pos = p_time - p_delta;
	if (speed_scale != 0) {
		p_delta /= speed_scale;
	}
	_animation_process(p_delta);
}

float AnimationPlayer::get_current_animation_pos() const {
	CHECK_COND_V(!playback.current.from, 0);
	return playback.current.pos;
}

float AnimationPlayer::get_current_animation_length() const {
	CHECK_COND_V(!playback.current.from, 0);
	return playback.current.from->animation->get_length();
}

void AnimationPlayer::advance(float p_time) {
	CHECK_COND(!std::isfinite(p_time));
	_animation_process(p_time);
}

void AnimationPlayer::set_default_blend_time(float p_default) {
	CHECK_COND(!std::isfinite(p_default));
	default_blend_time = p_default;
}

void AnimationPlayer::set_speed(float p_speed) {
	CHECK_COND(!std::isfinite(p_speed));
	speed_scale = p_speed;
}

void AnimationPlayer::_set_process(bool p_process, bool p_force) {
	if (processing == p_process && !p_force) {
		return;
	}
	switch (animation_process_mode) {
		case ANIMATION_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

void AnimationPlayer::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	_set_process(processing, true);
}

void AnimationPlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	if (animation_process_mode == p_mode) {
		return;
	}
	bool pr = processing;
	if (pr) {
		_set_process(false);
	}
	animation_process_mode = p_mode;
	if (pr) {
		_set_process(true);
	}
}

void AnimationPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
			clear_caches();
			break;
		case NOTIFICATION_READY:
			if (!get_tree()->is_editor_hint() && animation_set.has(autoplay)) {
				play(autoplay);
			}
			break;
		case NOTIFICATION_PROCESS:
			if (animation_process_mode != ANIMATION_PROCESS_FIXED && processing) {
				_animation_process(get_process_delta_time());
			}
			break;
		case NOTIFICATION_FIXED_PROCESS:
			if (animation_process_mode != ANIMATION_PROCESS_IDLE && processing) {
				_animation_process(get_fixed_process_delta_time());
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			clear_caches();
			break;
	}
}

// Properties.

bool AnimationPlayer::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (p_name == StringName("playback/speed") || p_name == StringName("speed")) {
		set_speed(p_value);
	} else if (p_name == StringName("playback/active")) {
		set_active(p_value);
	} else if (name.begins_with("playback/play")) {
		String which = p_value;
		if (which == "[stop]") {
			stop();
		} else {
			play(which);
		}
	} else if (name.begins_with("anims/")) {
		String which = name.get_slicec('/', 1);
		add_animation(which, p_value);
	} else if (name.begins_with("next/")) {
		String which = name.get_slicec('/', 1);
		animation_set_next(which, p_value);
	} else if (p_name == StringName("blend_times")) {
		Array array = p_value;
		int len = array.size();
		CHECK_COND_V(len%3, false);
		for (int i = 0; i < len / 3; i++) {
			StringName from = array[i * 3 + 0];
			StringName to = array[i * 3 + 1];
			float time = array[i * 3 + 2];
			set_blend_time(from, to, time);
		}
	} else if (p_name == StringName("autoplay")) {
		autoplay = p_value;
	} else {
		return false;
	}
	return true;
}

bool AnimationPlayer::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "playback/speed") {
		r_ret = speed_scale;
	} else if (name == "playback/active") {
		r_ret = is_active();
	} else if (name == "playback/play") {
		if (is_active() && is_playing()) {
			r_ret = String(playback.assigned);
		} else {
			r_ret = "[stop]";
		}
	} else if (name.begins_with("anims/")) {
		String which = name.get_slicec('/', 1);
		r_ret = get_animation(which).get_ref_ptr();
	} else if (name.begins_with("next/")) {
		String which = name.get_slicec('/', 1);
		r_ret = animation_get_next(which);
	} else if (name == "blend_times") {
		Array array;
		array.resize(blend_times.size() * 3);
		int idx = 0;
		for (const Map<BlendKey, float>::Element *E = blend_times.front(); E; E = E->next()) {
			array.set(idx * 3 + 0, E->key().from);
			array.set(idx * 3 + 1, E->key().to);
			array.set(idx * 3 + 2, E->get());
			idx++;
		}
		r_ret = array;
	} else if (name == "autoplay") {
		r_ret = autoplay;
	} else {
		return false;
	}
	return true;
}

void AnimationPlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	List<String> names;
	for (const Map<StringName, AnimationData>::Element *E = animation_set.front(); E; E = E->next()) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "anims/" + String(E->key()), PROPERTY_HINT_RESOURCE_TYPE, "Animation", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
		if (String(E->get().next) != "") {
			p_list->push_back(PropertyInfo(Variant::STRING, "next/" + String(E->key()), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
		}
	}
	List<StringName> sorted;
	get_animation_list(&sorted);
	String hint = "[stop]";
	for (const List<StringName>::Element *E = sorted.front(); E; E = E->next()) {
		hint += "," + String(E->get());
	}
	p_list->push_back(PropertyInfo(Variant::STRING, "playback/play", PROPERTY_HINT_ENUM, hint, PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
	p_list->push_back(PropertyInfo(Variant::ARRAY, "blend_times", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
	p_list->push_back(PropertyInfo(Variant::STRING, "autoplay", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
}

void AnimationPlayer::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String f = p_function;
	if (f == "play" || f == "remove_animation" || f == "has_animation" || f == "queue") {
		List<StringName> names;
		get_animation_list(&names);
		for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
			r_options->push_back("\"" + String(E->get()) + "\"");
		}
	}
	Node::get_argument_options(p_function, p_idx, r_options);
}

void AnimationPlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_node_removed"), &AnimationPlayer::_node_removed);
	ObjectTypeDB::bind_method(_MD("_animation_changed"), &AnimationPlayer::_animation_changed);
	ObjectTypeDB::bind_method(_MD("add_animation", "name", "animation:Animation"), &AnimationPlayer::add_animation);
	ObjectTypeDB::bind_method(_MD("remove_animation", "name"), &AnimationPlayer::remove_animation);
	ObjectTypeDB::bind_method(_MD("rename_animation", "name", "newname"), &AnimationPlayer::rename_animation);
	ObjectTypeDB::bind_method(_MD("has_animation", "name"), &AnimationPlayer::has_animation);
	ObjectTypeDB::bind_method(_MD("get_animation:Animation", "name"), &AnimationPlayer::get_animation);
	ObjectTypeDB::bind_method(_MD("get_animation_list"), &AnimationPlayer::_get_animation_list);
	ObjectTypeDB::bind_method(_MD("set_blend_time", "anim_from", "anim_to", "sec"), &AnimationPlayer::set_blend_time);
	ObjectTypeDB::bind_method(_MD("get_blend_time", "anim_from", "anim_to"), &AnimationPlayer::get_blend_time);
	ObjectTypeDB::bind_method(_MD("set_default_blend_time", "sec"), &AnimationPlayer::set_default_blend_time);
	ObjectTypeDB::bind_method(_MD("get_default_blend_time"), &AnimationPlayer::get_default_blend_time);
	ObjectTypeDB::bind_method(_MD("play", "name", "custom_blend", "custom_speed", "from_end"), &AnimationPlayer::play, DEFVAL(""), DEFVAL(-1), DEFVAL(1.0), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("play_backwards", "name", "custom_blend"), &AnimationPlayer::play_backwards, DEFVAL(""), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("stop", "reset"), &AnimationPlayer::stop, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("stop_all"), &AnimationPlayer::stop_all);
	ObjectTypeDB::bind_method(_MD("is_playing"), &AnimationPlayer::is_playing);
	ObjectTypeDB::bind_method(_MD("set_current_animation", "anim"), &AnimationPlayer::set_current_animation);
	ObjectTypeDB::bind_method(_MD("get_current_animation"), &AnimationPlayer::get_current_animation);
	ObjectTypeDB::bind_method(_MD("queue", "name"), &AnimationPlayer::queue);
	ObjectTypeDB::bind_method(_MD("clear_queue"), &AnimationPlayer::clear_queue);
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &AnimationPlayer::set_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &AnimationPlayer::is_active);
	ObjectTypeDB::bind_method(_MD("set_speed", "speed"), &AnimationPlayer::set_speed);
	ObjectTypeDB::bind_method(_MD("get_speed"), &AnimationPlayer::get_speed);
	ObjectTypeDB::bind_method(_MD("set_autoplay", "name"), &AnimationPlayer::set_autoplay);
	ObjectTypeDB::bind_method(_MD("get_autoplay"), &AnimationPlayer::get_autoplay);
	ObjectTypeDB::bind_method(_MD("set_root", "path"), &AnimationPlayer::set_root);
	ObjectTypeDB::bind_method(_MD("get_root"), &AnimationPlayer::get_root);
	ObjectTypeDB::bind_method(_MD("seek", "pos_sec", "update"), &AnimationPlayer::seek, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_pos"), &AnimationPlayer::get_current_animation_pos);
	ObjectTypeDB::bind_method(_MD("find_animation", "animation:Animation"), &AnimationPlayer::find_animation);
	ObjectTypeDB::bind_method(_MD("clear_caches"), &AnimationPlayer::clear_caches);
	ObjectTypeDB::bind_method(_MD("set_animation_process_mode", "mode"), &AnimationPlayer::set_animation_process_mode);
	ObjectTypeDB::bind_method(_MD("get_animation_process_mode"), &AnimationPlayer::get_animation_process_mode);
	ObjectTypeDB::bind_method(_MD("get_current_animation_pos"), &AnimationPlayer::get_current_animation_pos);
	ObjectTypeDB::bind_method(_MD("get_current_animation_length"), &AnimationPlayer::get_current_animation_length);
	ObjectTypeDB::bind_method(_MD("advance", "delta"), &AnimationPlayer::advance);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_animation_process_mode", "get_animation_process_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "playback/default_blend_time", PROPERTY_HINT_RANGE, "0,4096,0.01"), "set_default_blend_time", "get_default_blend_time");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "root/root"), "set_root", "get_root");

	ObjectTypeDB::add_signal(cls, MethodInfo("finished"));
	ObjectTypeDB::add_signal(cls, MethodInfo("animation_changed", PropertyInfo(Variant::STRING, "old_name"), PropertyInfo(Variant::STRING, "new_name")));

	BIND_CONSTANT(ANIMATION_PROCESS_FIXED);
	BIND_CONSTANT(ANIMATION_PROCESS_IDLE);
}
