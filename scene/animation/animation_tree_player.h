#ifndef ORVANE_SCENE_ANIMATION_ANIMATION_TREE_PLAYER_H
#define ORVANE_SCENE_ANIMATION_ANIMATION_TREE_PLAYER_H

// AnimationTreePlayer: plays animations mixed through a graph of named
// blend nodes (animation, one-shot, mix, blend 2/3/4, time scale, time seek,
// transition) that ends in the output node "out".
//
// Each idle frame, while active and while the graph is complete and without
// cycles, the graph is evaluated from the output down: the clocks of the
// reached nodes advance or seek, every track of every reached animation gets
// its weight, and the reached animation nodes form a chain. The chain is then
// applied: transform tracks accumulate by weight per target and are applied
// once, value tracks set their property (the last in the chain wins),
// method keys are called after the transforms, in chain order.
//
// Targets are resolved from the base path once per cache rebuild and kept by
// instance ID: a target freed since is skipped and the cache rebuilt at the
// next frame. A graph deeper than MAX_DEPTH nodes counts as incomplete, so
// the recursive walks stay shallow whatever a stored scene holds.
//
// On a Skeleton, a track path's property part that names a bone drives
// that bone's pose; one that names no bone makes a property track.

#include "core/hash_map.h"
#include "core/map.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class AnimationTreePlayer : public Node {
	OV_CLASS(AnimationTreePlayer, Node);

public:
	enum NodeType : int {
		NODE_OUTPUT,
		NODE_ANIMATION,
		NODE_ONESHOT,
		NODE_MIX,
		NODE_BLEND2,
		NODE_BLEND3,
		NODE_BLEND4,
		NODE_TIMESCALE,
		NODE_TIMESEEK,
		NODE_TRANSITION,
		NODE_MAX,
	};

	enum ConnectError {
		CONNECT_OK,
		CONNECT_INCOMPLETE,
		CONNECT_CYCLE
	};

	// Graphs nested deeper than this count as incomplete.
	static constexpr int MAX_DEPTH = 1024;

	struct Connection {
		StringName src_node;
		StringName dst_node;
		int dst_input = 0;
	};

private:
	struct TrackKey {
		uint32_t object_id = 0;
		StringName property;
		int bone_idx = -1;

		bool operator<(const TrackKey &p_right) const {
			if (object_id != p_right.object_id) {
				return object_id < p_right.object_id;
			}
			if (bone_idx != p_right.bone_idx) {
				return bone_idx < p_right.bone_idx;
			}
			return property < p_right.property;
		}
	};

	struct Track {
		uint32_t object_id = 0;
		int bone_idx = -1;
		StringName property;
		bool spatial = false; // the target was a 3D node when resolved
		bool skeleton = false; // the target was a Skeleton and bone_idx one of its bones
		Vector3 loc;
		Quat rot;
		Vector3 scale;
		bool transformed = false; // a transform track reached it this frame
	};

	typedef Map<TrackKey, Track> TrackMap;
	typedef HashMap<NodePath, bool> Filter;

	struct Input {
		StringName node;
	};

	struct NodeBase {
		bool cycle_mark = false;
		NodeType type = NODE_OUTPUT;
		Point2 pos;
		Vector<Input> inputs;

		virtual ~NodeBase() {}
	};

	struct NodeOut : public NodeBase {
		NodeOut() {
			type = NODE_OUTPUT;
			inputs.resize(1);
		}
	};

	struct AnimationNode : public NodeBase {
		Ref<Animation> animation;

		struct TrackRef {
			int local_track = 0;
			Track *track = nullptr;
			float weight = 0;
		};

		List<TrackRef> track_refs;
		AnimationNode *next_anim = nullptr;
		float time = 0;
		float step = 0;
		String from;
		bool skip = false;

		AnimationNode() { type = NODE_ANIMATION; }
	};

	struct OneShotNode : public NodeBase {
		bool active = false;
		bool start_pending = false;
		float fade_in = 0;
		float fade_out = 0;
		bool autorestart = false;
		float autorestart_delay = 1;
		float autorestart_random_delay = 0;
		bool mix = false;
		float time = 0;
		float remaining = 0;
		Filter filter;

		OneShotNode() {
			type = NODE_ONESHOT;
			inputs.resize(2);
		}
	};

	struct MixNode : public NodeBase {
		float amount = 0;
		MixNode() {
			type = NODE_MIX;
			inputs.resize(2);
		}
	};

	struct Blend2Node : public NodeBase {
		float value = 0;
		Filter filter;
		Blend2Node() {
			type = NODE_BLEND2;
			inputs.resize(2);
		}
	};

	struct Blend3Node : public NodeBase {
		float value = 0;
		Blend3Node() {
			type = NODE_BLEND3;
			inputs.resize(3);
		}
	};

	struct Blend4Node : public NodeBase {
		Point2 value;
		Blend4Node() {
			type = NODE_BLEND4;
			inputs.resize(4);
		}
	};

	struct TimeScaleNode : public NodeBase {
		float scale = 1;
		TimeScaleNode() {
			type = NODE_TIMESCALE;
			inputs.resize(1);
		}
	};

	struct TimeSeekNode : public NodeBase {
		float seek_pos = -1;
		TimeSeekNode() {
			type = NODE_TIMESEEK;
			inputs.resize(1);
		}
	};

	struct TransitionNode : public NodeBase {
		struct InputData {
			bool auto_advance = false;
		};

		Vector<InputData> input_data;
		float prev_time = 0;
		float xfade_left = 0;
		int prev = -1;
		bool switched = false;
		float time = 0;
		int current = 0;
		float xfade = 0;

		TransitionNode() {
			type = NODE_TRANSITION;
			inputs.resize(1);
			input_data.resize(1);
		}
		// Keeps current and prev valid indices after the inputs shrank.
		void clamp_indices() {
			if (current >= inputs.size()) {
				current = inputs.size() - 1;
			}
			if (prev >= inputs.size() || prev == current) {
				prev = -1;
			}
		}
	};

	// A method key passed in a frame, called once the transforms are set.
	struct MethodCall {
		uint32_t object_id;
		StringName method;
		Vector<Variant> args;
	};

	TrackMap track_cache;
	StringName out_name;
	NodeOut *out = nullptr;
	NodePath base_path;
	NodePath master;
	ConnectError last_error = CONNECT_INCOMPLETE;
	AnimationNode *anim_list = nullptr;
	bool active = false;
	bool caches_dirty = true;
	Map<StringName, NodeBase *> node_map;
	bool reset_request = false;
	bool processing = false; // inside a frame: a nested one is refused

	void _clear_cycle_test();
	ConnectError _cycle_test(const StringName &p_at_node, int p_depth);
	void _check_graph();
	void _update_sources();
	Track *_find_track(const NodePath &p_path);
	void _recompute_caches();
	void _recompute_caches(const StringName &p_node);
	float _process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_weight, float p_step, bool p_seek = false,
			const Filter *p_filter = nullptr, float p_filter_weight = 0);
	void _process_animation();
	DVector<String> _get_node_list();

	// The record of p_node when it is of kind p_type, else null after the
	// accessors' report: a missing name, or a record of another kind.
	// p_returned: the text of a getter's neutral value, null for a setter;
	// p_function: the accessor's name for the report.
	NodeBase *_node_of(const StringName &p_node, NodeType p_type, const char *p_returned, const char *p_function) const;
	template <class T>
	T *_typed(const StringName &p_node, NodeType p_type, const char *p_returned, const char *p_function) const {
		return static_cast<T *>(_node_of(p_node, p_type, p_returned, p_function));
	}

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_node(NodeType p_type, const StringName &p_node);
	bool node_exists(const StringName &p_name) const;
	Error node_rename(const StringName &p_node, const StringName &p_new_name);
	int node_get_input_count(const StringName &p_node) const;
	StringName node_get_input_source(const StringName &p_node, int p_input) const;

	void animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation);
	Ref<Animation> animation_node_get_animation(const StringName &p_node) const;
	void animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation);
	String animation_node_get_master_animation(const StringName &p_node) const;

	void oneshot_node_set_fadein_time(const StringName &p_node, float p_time);
	void oneshot_node_set_fadeout_time(const StringName &p_node, float p_time);
	float oneshot_node_get_fadein_time(const StringName &p_node) const;
	float oneshot_node_get_fadeout_time(const StringName &p_node) const;
	void oneshot_node_set_autorestart(const StringName &p_node, bool p_active);
	void oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time);
	void oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time);
	bool oneshot_node_has_autorestart(const StringName &p_node) const;
	float oneshot_node_get_autorestart_delay(const StringName &p_node) const;
	float oneshot_node_get_autorestart_random_delay(const StringName &p_node) const;
	void oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix);
	bool oneshot_node_get_mix_mode(const StringName &p_node) const;
	void oneshot_node_start(const StringName &p_node);
	void oneshot_node_stop(const StringName &p_node);
	bool oneshot_node_is_active(const StringName &p_node) const;
	void oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
	void oneshot_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const;
	bool oneshot_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const;

	void mix_node_set_amount(const StringName &p_node, float p_amount);
	float mix_node_get_amount(const StringName &p_node) const;

	void blend2_node_set_amount(const StringName &p_node, float p_amount);
	float blend2_node_get_amount(const StringName &p_node) const;
	void blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
	void blend2_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const;
	bool blend2_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const;

	void blend3_node_set_amount(const StringName &p_node, float p_amount);
	float blend3_node_get_amount(const StringName &p_node) const;

	void blend4_node_set_amount(const StringName &p_node, const Point2 &p_amount);
	Point2 blend4_node_get_amount(const StringName &p_node) const;

	void timescale_node_set_scale(const StringName &p_node, float p_scale);
	float timescale_node_get_scale(const StringName &p_node) const;

	void timeseek_node_seek(const StringName &p_node, float p_pos);

	void transition_node_set_input_count(const StringName &p_node, int p_inputs);
	int transition_node_get_input_count(const StringName &p_node) const;
	void transition_node_delete_input(const StringName &p_node, int p_input);
	void transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance);
	bool transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const;
	void transition_node_set_xfade_time(const StringName &p_node, float p_time);
	float transition_node_get_xfade_time(const StringName &p_node) const;
	void transition_node_set_current(const StringName &p_node, int p_current);
	int transition_node_get_current(const StringName &p_node) const;

	void node_set_pos(const StringName &p_node, const Vector2 &p_pos);
	Vector2 node_get_pos(const StringName &p_node) const;

	void remove_node(const StringName &p_node);
	Error connect(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input);
	bool is_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const;
	void disconnect(const StringName &p_node, int p_input);

	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const;
	void set_master_player(const NodePath &p_path);
	NodePath get_master_player() const;

	void get_connection_list(List<Connection> *p_connections) const;

	void set_active(bool p_active);
	bool is_active() const;

	void reset();
	void recompute_caches();

	void get_node_list(List<StringName> *p_node_list) const;
	NodeType node_get_type(const StringName &p_node) const;
	ConnectError get_last_error() const;

	AnimationTreePlayer();
	~AnimationTreePlayer();
};


#endif // ORVANE_SCENE_ANIMATION_ANIMATION_TREE_PLAYER_H
