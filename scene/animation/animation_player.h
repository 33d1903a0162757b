#ifndef ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H
#define ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H

// AnimationPlayer: a library of named animations played on the nodes and
// resources under a root path.
//
// A pass advances the current animation and every animation still fading
// out of it; each samples its tracks into per-target records shared by all
// animations of the library (the first writer of a pass sets a record, later
// ones move it toward their own value by their weight), and the records are
// applied once at the end of the pass. Discrete value keys are set while
// sampling, method keys are queued on the message queue; both only for the
// current animation.
//
// Records resolve their targets once and keep them by instance ID; anything
// the records depend on changing (an animated node leaving the tree, an
// animation of the library edited, the root path set) drops them, and they
// are resolved again at the next pass. A discrete key's setter may drop them
// or free the player in the middle of a pass: the pass stops there.
//
// On a Skeleton, a path's property part names a bone: a transform track with
// one writes that bone's pose, one without moves the skeleton node, and a
// track whose bone the skeleton lacks stays inert without a message.

#include "core/list.h"
#include "core/map.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class AnimationPlayer : public Node {
	OV_CLASS(AnimationPlayer, Node);

public:
	enum AnimationProcessMode : int {
		ANIMATION_PROCESS_FIXED,
		ANIMATION_PROCESS_IDLE,
	};

private:
	enum {
		NODE_CACHE_UPDATE_MAX = 1024,
	};

	struct TrackNodeCacheKey {
		uint32_t instance_id = 0;
		int bone_idx = -1;
		bool operator<(const TrackNodeCacheKey &p_right) const {
			if (instance_id != p_right.instance_id) {
				return instance_id < p_right.instance_id;
			}
			return bone_idx < p_right.bone_idx;
		}
	};

	struct PropertyAnim {
		StringName property;
		uint32_t object_id = 0; // the resource when the path reaches one, else the node
		Variant accum_value;
		uint64_t accum_pass = 0;
	};

	struct TrackNodeCache {
		RES resource;
		uint32_t node_id = 0;
		bool spatial = false; // the node is a Spatial and a transform track drives it
		bool skeleton = false; // a transform track drives bone bone_idx of this Skeleton
		int bone_idx = -1;
		Vector3 accum_loc;
		Quat accum_rot;
		Vector3 accum_scale;
		uint64_t accum_pass = 0;
		Map<StringName, PropertyAnim> property_anims;
	};

	struct AnimationData {
		String name;
		StringName next;
		Vector<TrackNodeCache *> node_cache;
		Ref<Animation> animation;
	};

	struct BlendKey {
		StringName from;
		StringName to;
		bool operator<(const BlendKey &p_right) const {
			if (from == p_right.from) {
				return to < p_right.to;
			}
			return from < p_right.from;
		}
	};

	struct PlaybackData {
		AnimationData *from = nullptr;
		float pos = 0;
		float speed_scale = 1;
	};

	struct Blend {
		PlaybackData data;
		float blend_time = 0;
		float blend_left = 0;
	};

	struct Playback {
		List<Blend> blend;
		PlaybackData current;
		StringName assigned;
	};

	Map<TrackNodeCacheKey, TrackNodeCache> track_caches;
	TrackNodeCache *cache_update[NODE_CACHE_UPDATE_MAX];
	int cache_update_size = 0;
	PropertyAnim *cache_update_prop[NODE_CACHE_UPDATE_MAX];
	int cache_update_prop_size = 0;
	Map<Ref<Animation>, int> used_anims;
	uint64_t accum_pass = 1;
	float speed_scale = 1;
	float default_blend_time = 0;
	Map<StringName, AnimationData> animation_set;
	Map<BlendKey, float> blend_times;
	Playback playback;
	List<StringName> queued;
	bool end_reached = false;
	String autoplay;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	bool processing = false;
	bool active = true;
	NodePath root = NodePath("..");
	bool playing = false;
	// Counts clear_caches calls: a pass that sees it change stops using the
	// records it holds.
	uint64_t cache_generation = 0;

	void _generate_node_caches(AnimationData *p_anim);
	// False when the caches were dropped or the player freed while sampling.
	bool _animation_process_animation(AnimationData *p_anim, float p_time, float p_delta, float p_interp, bool p_allow_discrete = true);
	bool _animation_process_data(PlaybackData &cd, float p_delta, float p_blend);
	bool _animation_process2(float p_delta);
	void _animation_update_transforms();
	void _animation_process(float p_delta);

	void _node_removed(Node *p_node);
	void _ref_anim(const Ref<Animation> &p_anim);
	void _unref_anim(const Ref<Animation> &p_anim);
	void _animation_changed();
	void _set_process(bool p_process, bool p_force = false);
	DVector<String> _get_animation_list() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

	static void _bind_methods();

public:
	Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
	void remove_animation(const StringName &p_name);
	void rename_animation(const StringName &p_name, const StringName &p_new_name);
	bool has_animation(const StringName &p_name) const;
	Ref<Animation> get_animation(const StringName &p_name) const;
	StringName find_animation(const Ref<Animation> &p_animation) const;
	void get_animation_list(List<StringName> *p_animations) const;

	void animation_set_next(const StringName &p_animation, const StringName &p_next);
	StringName animation_get_next(const StringName &p_animation) const;

	void set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time);
	float get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const;
	// Blend times must be finite: an infinite one would fade for good.
	void set_default_blend_time(float p_default);
	float get_default_blend_time() const { return default_blend_time; }

	void play(const StringName &p_name = StringName(), float p_custom_blend = -1, float p_custom_scale = 1.0, bool p_from_end = false);
	void play_backwards(const StringName &p_name = StringName(), float p_custom_blend = -1);
	void queue(const StringName &p_name);
	void clear_queue();
	void stop(bool p_reset = true);
	void stop_all();
	bool is_playing() const { return playing; }
	void set_current_animation(const String &p_anim);
	String get_current_animation() const { return String(playback.assigned); }
	bool is_valid() const { return playback.current.from != nullptr; }

	void set_active(bool p_active);
	bool is_active() const { return active; }

	// Speeds and times must be finite: a NaN position would stick.
	void set_speed(float p_speed);
	float get_speed() const { return speed_scale; }

	void set_autoplay(const String &p_name) { autoplay = p_name; }
	String get_autoplay() const { return autoplay; }

	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const { return animation_process_mode; }

	void seek(float p_time, bool p_update = false);
	void seek_delta(float p_time, float p_delta);
	float get_current_animation_pos() const;
	float get_current_animation_length() const;

	void advance(float p_time);

	void set_root(const NodePath &p_root);
	NodePath get_root() const { return root; }

	void clear_caches();

	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	AnimationPlayer() {}
	~AnimationPlayer();
};

#endif // ORVANE_SCENE_ANIMATION_ANIMATION_PLAYER_H
