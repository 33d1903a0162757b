/*
 * Evaluates a graph of named blend nodes and applies the result to the scene nodes that the
 * animation tracks point at; it also edits, saves and loads that graph. Records live in node_map
 * and refer to their inputs by name, so evaluation starts at the output record and pulls from its
 * inputs. On a processed frame, _process_animation() rebuilds the track cache if caches_dirty is
 * set, _process_node() advances times, sets track weights and links the reached animations into
 * anim_list, and the weighted tracks are then gathered and applied. Link edits update last_error,
 * and frames are skipped while it is not CONNECT_OK, which lets the recursive walks rely on a
 * complete graph without cycles. Track references point into track_cache, so changes to animations
 * or target paths have to mark the caches dirty.
 */
#include "scene/animation/animation_tree_player.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"

// Indexed by NodeType, so the order must follow the enum. These words are also written as the
// "type" of stored nodes and matched again on load, so changing one makes scenes saved with the
// old word fail to load.
static const char *_type_names[AnimationTreePlayer::NODE_MAX] = {
	"output", "animation", "oneshot", "mix", "blend2", "blend3", "blend4", "timescale", "timeseek", "transition"
};

// Same order as NodeType; used for the text of the wrong-kind report in _node_of().
static const char *_type_constants[AnimationTreePlayer::NODE_MAX] = {
	"NODE_OUTPUT", "NODE_ANIMATION", "NODE_ONESHOT", "NODE_MIX", "NODE_BLEND2", "NODE_BLEND3", "NODE_BLEND4",
	"NODE_TIMESCALE", "NODE_TIMESEEK", "NODE_TRANSITION"
};

/* Stored form */

// A value that holds no Animation gives no animation.
static Ref<Animation> _animation_of(const Variant &p_value) {
	Object *o = p_value;
	return Ref<Animation>(o ? o->cast_to<Animation>() : nullptr);
}

// Gives null both for a null object and for an object that is not a Spatial, so callers need one
// test.
static Spatial *_spatial_of(Object *p_object) {
	return p_object ? p_object->cast_to<Spatial>() : nullptr;
}

// Restores the graph from the dictionary that _get() builds. The order matters: nodes first, then
// their settings, then the links, because connect() refuses names and input indices that do not
// exist yet. Returning false means the property is not handled here or the data is malformed; in
// the second case the nodes restored before the bad entry stay in the graph.
bool AnimationTreePlayer::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) == "base_path") {
		set_base_path(p_value);
		return true;
	}
	if (String(p_name) == "master_player") {
		set_master_player(p_value);
		return true;
	}
	if (String(p_name) != "data") {
		return false;
	}

	Dictionary data = p_value;
	Array nodes = data.get_valid("nodes");
	for (int i = 0; i < nodes.size(); i++) {
		Dictionary node = nodes[i];
		StringName id = node.get_valid("id");
		Point2 pos = node.get_valid("pos");
		String type_text = node.get_valid("type");

		// NODE_MAX doubles as "no match": it stays in place if the loop finds no known type word,
		// and the check after the loop then rejects the data.
		NodeType nt = NODE_MAX;
		for (int j = 0; j < NODE_MAX; j++) {
			if (type_text == _type_names[j]) {
				nt = NodeType(j);
				break;
			}
		}
		// clang-format off
		CHECK_COND_V(nt==NODE_MAX, false);
		// clang-format on

		if (nt != NODE_OUTPUT) {
			// The constructor has already made the output node and add_node() refuses that kind,
			// so for it just the position is restored.
			add_node(nt, id);
		}
		node_set_pos(id, pos);

		switch (nt) {
			case NODE_ANIMATION: {
				// A stored source name is resolved later, when the master player is set at the end
				// of the load; otherwise the animation itself was stored with the node.
				if (node.has("from")) {
					animation_node_set_master_animation(id, node.get_valid("from"));
				} else {
					animation_node_set_animation(id, _animation_of(node.get_valid("animation")));
				}
			} break;
			case NODE_ONESHOT: {
				oneshot_node_set_fadein_time(id, node.get_valid("fade_in"));
				oneshot_node_set_fadeout_time(id, node.get_valid("fade_out"));
				oneshot_node_set_mix_mode(id, node.get_valid("mix"));
				oneshot_node_set_autorestart(id, node.get_valid("autorestart"));
				oneshot_node_set_autorestart_delay(id, node.get_valid("autorestart_delay"));
				oneshot_node_set_autorestart_random_delay(id, node.get_valid("autorestart_random_delay"));
				Array filters = node.get_valid("filter");
				for (int k = 0; k < filters.size(); k++) {
					oneshot_node_set_filter_path(id, filters[k], true);
				}
			} break;
			case NODE_MIX: {
				mix_node_set_amount(id, node.get_valid("mix"));
			} break;
			case NODE_BLEND2: {
				blend2_node_set_amount(id, node.get_valid("blend"));
				Array filters = node.get_valid("filter");
				for (int k = 0; k < filters.size(); k++) {
					blend2_node_set_filter_path(id, filters[k], true);
				}
			} break;
			case NODE_BLEND3: {
				blend3_node_set_amount(id, node.get_valid("blend"));
			} break;
			case NODE_BLEND4: {
				blend4_node_set_amount(id, node.get_valid("blend"));
			} break;
			case NODE_TIMESCALE: {
				timescale_node_set_scale(id, node.get_valid("scale"));
			} break;
			case NODE_TRANSITION: {
				transition_node_set_xfade_time(id, node.get_valid("xfade"));
				Array transitions = node.get_valid("transitions");
				// The count has to be set before the flags, since
				// transition_node_set_input_auto_advance() checks its index against the current
				// number of inputs.
				transition_node_set_input_count(id, transitions.size());
				for (int k = 0; k < transitions.size(); k++) {
					Dictionary d = transitions[k];
					transition_node_set_input_auto_advance(id, k, d.get_valid("auto_advance"));
				}
			} break;
			default: {
			}
		}
	}

	// Links are stored as a flat list of source, destination and input index, so the length must
	// be a multiple of three.
	Array connections = data.get_valid("connections");
	// clang-format off
	CHECK_COND_V(connections.size()%3, false);
	// clang-format on
	for (int i = 0; i < connections.size() / 3; i++) {
		// Six entries make two links: i = 1 reads entries 3, 4 and 5. The result is ignored
		// because connect() reports an unfinished graph until the last needed link is in place.
		connect(connections[i * 3 + 0], connections[i * 3 + 1], connections[i * 3 + 2]);
	}

	active = data.get_valid("active");
	set_process(active);
	// Comes after the nodes exist, so that _update_sources() can find the animation nodes that
	// carry a source name. Outside the tree the lookup is put off until the ready notification.
	set_master_player(data.get_valid("master"));
	return true;
}

// Flattens the filter to its paths. The stored bool carries no information, as a path counts as
// filtered by being present.
static Array _filter_array(const HashMap<NodePath, bool> &p_filter) {
	List<NodePath> keys;
	p_filter.get_key_list(&keys);
	Array ret;
	for (List<NodePath>::Element *E = keys.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

// Builds the dictionary that _set() reads. It holds the layout and settings of the graph; playback
// times, running fades and pending seeks are not written, so a loaded graph does not resume where
// the saved one was.
bool AnimationTreePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) == "base_path") {
		r_ret = base_path;
		return true;
	}
	if (String(p_name) == "master_player") {
		r_ret = master;
		return true;
	}
	if (String(p_name) != "data") {
		return false;
	}

	Dictionary data;
	Array nodes;
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *n = E->get();
		Dictionary node;
		node["id"] = String(E->key());
		node["pos"] = n->pos;
		node["type"] = _type_names[n->type];
		switch (n->type) {
			case NODE_ANIMATION: {
				AnimationNode *an = static_cast<AnimationNode *>(n);
				// With a master player and a source name, just the name is stored and the
				// animation is fetched again on load. Without a master, the animation itself is
				// stored, even if a source name is set.
				if (master != NodePath() && an->from != "") {
					node["from"] = an->from;
				} else {
					node["animation"] = an->animation;
				}
			} break;
			case NODE_ONESHOT: {
				OneShotNode *osn = static_cast<OneShotNode *>(n);
				node["fade_in"] = osn->fade_in;
				node["fade_out"] = osn->fade_out;
				node["mix"] = osn->mix;
				node["autorestart"] = osn->autorestart;
				node["autorestart_delay"] = osn->autorestart_delay;
				node["autorestart_random_delay"] = osn->autorestart_random_delay;
				node["filter"] = _filter_array(osn->filter);
			} break;
			case NODE_MIX: {
				node["mix"] = static_cast<MixNode *>(n)->amount;
			} break;
			case NODE_BLEND2: {
				Blend2Node *bn = static_cast<Blend2Node *>(n);
				node["blend"] = bn->value;
				node["filter"] = _filter_array(bn->filter);
			} break;
			case NODE_BLEND3: {
				node["blend"] = static_cast<Blend3Node *>(n)->value;
			} break;
			case NODE_BLEND4: {
				node["blend"] = static_cast<Blend4Node *>(n)->value;
			} break;
			case NODE_TIMESCALE: {
				node["scale"] = static_cast<TimeScaleNode *>(n)->scale;
			} break;
			case NODE_TRANSITION: {
				TransitionNode *tn = static_cast<TransitionNode *>(n);
				node["xfade"] = tn->xfade;
				Array transitions;
				for (int i = 0; i < tn->input_data.size(); i++) {
					Dictionary d;
					d["auto_advance"] = tn->input_data[i].auto_advance;
					transitions.push_back(d);
				}
				node["transitions"] = transitions;
			} break;
			default: {
			}
		}
		nodes.push_back(node);
	}
	data["nodes"] = nodes;

	List<Connection> connections;
	// The same list serves editors and storage; it contains connected inputs only, so empty inputs
	// take no space in the saved data.
	get_connection_list(&connections);
	Array connections_arr;
	for (List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		connections_arr.push_back(String(E->get().src_node));
		connections_arr.push_back(String(E->get().dst_node));
		connections_arr.push_back(E->get().dst_input);
	}
	data["connections"] = connections_arr;
	data["active"] = active;
	data["master"] = master;

	r_ret = data;
	return true;
}

void AnimationTreePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::NODE_PATH, "base_path"));
	p_list->push_back(PropertyInfo(Variant::NODE_PATH, "master_player"));
	// Storage and network usage without the editor flag: the graph is saved with the scene but
	// does not show up as an editable property.
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
}

/* Frames */

void AnimationTreePlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			// Paths can be resolved from here on. Anything cached earlier may refer to other
			// nodes, and a master path set outside the tree has not been looked up yet, since
			// _update_sources() returns early there.
			caches_dirty = true;
			if (master != NodePath()) {
				_update_sources();
			}
		} break;
		case NOTIFICATION_PROCESS: {
			_process_animation();
		} break;
	}
}

// Walks the graph from p_node down to the animations. p_time is a step to add, or a position to
// jump to when p_seek is true. p_weight is the product of the blend factors met on the way down,
// while tracks whose path is in p_filter take p_filter_weight instead, with a negative value
// meaning silence. r_prev_anim is the tail of anim_list, shared by the whole walk. The result is
// the time left in the branch, which one-shot and transition nodes use for their timing.
float AnimationTreePlayer::_process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_weight, float p_time, bool p_seek,
		const Filter *p_filter, float p_filter_weight) {
	CHECK_COND_V(!node_map.has(p_node), 0);
	NodeBase *nb = node_map[p_node];

	switch (nb->type) {
		case NODE_OUTPUT: {
			NodeOut *on = static_cast<NodeOut *>(nb);
			return _process_node(on->inputs[0].node, r_prev_anim, p_weight, p_time, p_seek);
		}
		case NODE_ANIMATION: {
			AnimationNode *an = static_cast<AnimationNode *>(nb);
			if (an->animation.is_valid()) {
				// A seek sets the position and leaves a step of 0; a normal frame moves the
				// position and records how far it moved, which the discrete value and method
				// tracks later use to find the keys passed.
				if (p_seek) {
					an->time = p_time;
					an->step = 0;
				} else {
					an->time += p_time;
					an->step = p_time;
				}
				float anim_len = an->animation->get_length();
				if (an->animation->has_loop()) {
					// The modulo needs a length other than 0. With length 2.0, a time of 2.3 wraps
					// to 0.3 and a time of -0.5 wraps to 1.5.
					if (anim_len) {
						an->time = (float)Math::fposmod((double)an->time, (double)anim_len);
					}
				} else if (an->time > anim_len) {
					// An animation that does not loop holds its last pose, and the time left
					// reported below becomes 0.
					an->time = anim_len;
				}
				// Starts as skipped and is cleared by the first track with a weight above
				// CMP_EPSILON, so an animation with no resolved tracks or no weight costs nothing
				// when the tracks are gathered. Its time has still moved on, which keeps it in
				// step with the others.
				an->skip = true;
				for (List<AnimationNode::TrackRef>::Element *E = an->track_refs.front(); E; E = E->next()) {
					if (p_filter && p_filter->has(an->animation->track_get_path(E->get().local_track))) {
						// The sign test survives the blend factors applied on the way down: -1
						// passed through a blend factor of 0.75 becomes -0.75 and still silences
						// the track.
						E->get().weight = p_filter_weight < 0 ? 0 : p_filter_weight;
					} else {
						E->get().weight = p_weight;
					}
					if (E->get().weight > CMP_EPSILON) {
						an->skip = false;
					}
				}
			}
			// Appends this node to anim_list. A null tail means that it is the first animation of
			// the walk. The order of the list matters later, because rotations are multiplied in
			// that order and a later value overwrites an earlier one.
			if (*r_prev_anim) {
				(*r_prev_anim)->next_anim = an;
			} else {
				anim_list = an;
			}
			an->next_anim = nullptr;
			*r_prev_anim = an;
			// For a looping animation this is the time until it wraps. A node without an animation
			// reports 0, so an auto-advancing transition with a fade time above 0 moves past it at
			// once.
			return an->animation.is_valid() ? an->animation->get_length() - an->time : 0;
		}
		case NODE_ONESHOT: {
			OneShotNode *osn = static_cast<OneShotNode *>(nb);
			// An idle one-shot is transparent: the main input gets the weight and filter
			// unchanged, and the second input is not visited, so its time stands still.
			if (!osn->active) {
				return _process_node(osn->inputs[0].node, r_prev_anim, p_weight, p_time, p_seek, p_filter, p_filter_weight);
			}
			if (p_seek) {
				osn->time = p_time;
			}
			float blend;
			// Tested first because remaining still holds the value of the previous run until the
			// second input has been processed below.
			if (osn->start_pending) {
				osn->time = 0;
				blend = osn->fade_in > 0 ? 0 : 1;
			} else if (osn->time < osn->fade_in) {
				// Share of the one-shot input. With fade_in 0.5 and time 0.2 it is 0.4; later,
				// with fade_out 0.4 and 0.1 left, it is 0.25. Fading in is tested before fading
				// out, so it wins when a short shot would be doing both.
				blend = osn->fade_in > 0 ? osn->time / osn->fade_in : 0;
			} else if (osn->remaining < osn->fade_out) {
				blend = osn->fade_out != 0 ? osn->remaining / osn->fade_out : 1;
			} else {
				blend = 1;
			}
			// In mix mode the shot is added on top and the main input keeps its weight; otherwise
			// the main input gives up what the shot takes. With weight 1 and blend 0.4 the main
			// input gets 1 or 0.6.
			float main_weight = osn->mix ? p_weight : p_weight * (1.0f - blend);
			float main_rem;
			float os_rem;
			if (!osn->filter.empty()) {
				// Filtered paths stay with the main input at the full p_weight, and the -1 passed
				// to the shot silences them there, so the shot moves just the unfiltered tracks.
				main_rem = _process_node(osn->inputs[0].node, r_prev_anim, main_weight, p_time, p_seek, &osn->filter, p_weight);
				os_rem = _process_node(osn->inputs[1].node, r_prev_anim, p_weight * blend, p_time, p_seek, &osn->filter, -1);
			} else {
				main_rem = _process_node(osn->inputs[0].node, r_prev_anim, main_weight, p_time, p_seek);
				os_rem = _process_node(osn->inputs[1].node, r_prev_anim, p_weight * blend, p_time, p_seek);
			}
			if (osn->start_pending) {
				// The time left is known only once the second input has been evaluated, which is
				// why the pending flag is cleared here and not where the blend is chosen.
				osn->remaining = os_rem;
				osn->start_pending = false;
			}
			// A seek uses up no playing time, so it cannot end the shot. The shot ends when the
			// time left drops below 0, and from the next frame the main input plays alone.
			if (!p_seek) {
				osn->time += p_time;
				osn->remaining -= p_time;
				if (osn->remaining < 0) {
					osn->active = false;
				}
			}
			return MAX(main_rem, osn->remaining);
		}
		case NODE_MIX: {
			MixNode *mn = static_cast<MixNode *>(nb);
			// The first input keeps its full weight and the second is added in proportion to
			// amount, so the two can sum to more than p_weight. The time left follows the first
			// input.
			float rem = _process_node(mn->inputs[0].node, r_prev_anim, p_weight, p_time, p_seek, p_filter, p_filter_weight);
			_process_node(mn->inputs[1].node, r_prev_anim, p_weight * mn->amount, p_time, p_seek, p_filter, p_filter_weight);
			return rem;
		}
		case NODE_BLEND2: {
			Blend2Node *bn = static_cast<Blend2Node *>(nb);
			float rem;
			// A node with its own filter uses it in place of the one passed in. At value 0.3 and
			// weight 1, unfiltered tracks get 0.7 from input 0 and 0.3 from input 1, while
			// filtered ones get 1 and 0.
			if (!bn->filter.empty()) {
				rem = _process_node(bn->inputs[0].node, r_prev_anim, p_weight * (1.0f - bn->value), p_time, p_seek, &bn->filter, p_weight);
				_process_node(bn->inputs[1].node, r_prev_anim, p_weight * bn->value, p_time, p_seek, &bn->filter, -1);
			} else {
				// Without a filter of its own, the node splits both the normal and the filtered
				// weight by the same ratio, so a filter set higher up keeps its effect. The time
				// left is that of input 0, whatever the ratio.
				rem = _process_node(bn->inputs[0].node, r_prev_anim, p_weight * (1.0f - bn->value), p_time, p_seek, p_filter, p_filter_weight * (1.0f - bn->value));
				_process_node(bn->inputs[1].node, r_prev_anim, p_weight * bn->value, p_time, p_seek, p_filter, p_filter_weight * bn->value);
			}
			return rem;
		}
		case NODE_BLEND3: {
			Blend3Node *bn = static_cast<Blend3Node *>(nb);
			// Input 1 is the middle, reached at 0; negative values fade towards input 0 and
			// positive ones towards input 2. At -0.25 the middle gets 0.75 and input 0 gets 0.25.
			// The input on the other side is not visited, so its time does not advance.
			float blend = bn->value;
			if (blend == 0) {
				return _process_node(bn->inputs[1].node, r_prev_anim, p_weight, p_time, p_seek, p_filter, p_filter_weight);
			}
			float rem = _process_node(bn->inputs[1].node, r_prev_anim, p_weight * (1.0f - Math::abs(blend)), p_time, p_seek, p_filter,
					p_filter_weight * (1.0f - Math::abs(blend)));
			_process_node(bn->inputs[blend > 0 ? 2 : 0].node, r_prev_anim, p_weight * Math::abs(blend), p_time, p_seek, p_filter,
					p_filter_weight * Math::abs(blend));
			return rem;
		}
		case NODE_BLEND4: {
			Blend4Node *bn = static_cast<Blend4Node *>(nb);
			// Two independent pairs: x blends inputs 0 and 1, y blends inputs 2 and 3, and both
			// pairs receive the full weight. With x = 0.2 and y = 0.5 the weights are 0.8, 0.2,
			// 0.5 and 0.5. The time left is the longer of inputs 0 and 2.
			float rem = _process_node(bn->inputs[0].node, r_prev_anim, p_weight * (1.0f - bn->value.x), p_time, p_seek, p_filter,
					p_filter_weight * (1.0f - bn->value.x));
			_process_node(bn->inputs[1].node, r_prev_anim, p_weight * bn->value.x, p_time, p_seek, p_filter, p_filter_weight * bn->value.x);
			float rem2 = _process_node(bn->inputs[2].node, r_prev_anim, p_weight * (1.0f - bn->value.y), p_time, p_seek, p_filter,
					p_filter_weight * (1.0f - bn->value.y));
			_process_node(bn->inputs[3].node, r_prev_anim, p_weight * bn->value.y, p_time, p_seek, p_filter, p_filter_weight * bn->value.y);
			return MAX(rem, rem2);
		}
		case NODE_TIMESCALE: {
			TimeScaleNode *tsn = static_cast<TimeScaleNode *>(nb);
			// A seek carries a position, not a step, so it passes through unscaled; scaling
			// applies to steps only. With scale 2, a step of 0.1 becomes 0.2.
			if (p_seek) {
				return _process_node(tsn->inputs[0].node, r_prev_anim, p_weight, p_time, true, p_filter, p_filter_weight);
			}
			return _process_node(tsn->inputs[0].node, r_prev_anim, p_weight, p_time * tsn->scale, false, p_filter, p_filter_weight);
		}
		case NODE_TIMESEEK: {
			TimeSeekNode *tsn = static_cast<TimeSeekNode *>(nb);
			// A position of 0 or more is a seek waiting to be done. It replaces the time passed in
			// for this one walk, and -1 then marks it as used; otherwise the branch would be held
			// at that position on each frame.
			if (tsn->seek_pos >= 0) {
				float res = _process_node(tsn->inputs[0].node, r_prev_anim, p_weight, tsn->seek_pos, true, p_filter, p_filter_weight);
				tsn->seek_pos = -1;
				return res;
			}
			return _process_node(tsn->inputs[0].node, r_prev_anim, p_weight, p_time, p_seek);
		}
		case NODE_TRANSITION: {
			TransitionNode *tn = static_cast<TransitionNode *>(nb);
			// A negative prev means that no fade is running and just the current input is
			// evaluated.
			if (tn->prev < 0) {
				float rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_weight, p_time, p_seek, p_filter, p_filter_weight);
				// The switch starts while the playing input still has less than the fade time
				// left, so it can move during the fade. With xfade 0.5, the fade begins in the
				// frame where the time left is, for example, 0.4. After the last input the index
				// wraps to 0.
				if (tn->input_data[tn->current].auto_advance && rem < tn->xfade) {
					tn->prev = tn->current;
					tn->current++;
					if (tn->current >= tn->inputs.size()) {
						tn->current = 0;
					}
					tn->xfade_left = tn->xfade;
					tn->switched = true;
				}
				return rem;
			}
			// Share of the outgoing input, falling from 1 to 0. With xfade 0.5 and 0.2 left it is
			// 0.4, and the current input gets 0.6. A fade time of 0 gives 1 instead of dividing by
			// zero.
			float blend = tn->xfade ? tn->xfade_left / tn->xfade : 1;
			float rem;
			if (p_seek) {
				rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_weight * (1.0f - blend), p_time, true, p_filter,
						p_filter_weight * (1.0f - blend));
				tn->switched = false;
				// During a seek the outgoing input gets a step of 0: it keeps its place and its
				// weight, and the fade itself does not advance either.
				_process_node(tn->inputs[tn->prev].node, r_prev_anim, p_weight * blend, 0, false, p_filter, p_filter_weight * blend);
			} else {
				if (tn->switched) {
					// The first frame after an automatic advance takes the new input to its start,
					// in place of the normal step; the flag is cleared right after, so later
					// frames play on from there.
					rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_weight * (1.0f - blend), 0, true, p_filter,
							p_filter_weight * (1.0f - blend));
				} else {
					rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_weight * (1.0f - blend), p_time, false, p_filter,
							p_filter_weight * (1.0f - blend));
				}
				tn->switched = false;
				_process_node(tn->inputs[tn->prev].node, r_prev_anim, p_weight * blend, p_time, false, p_filter, p_filter_weight * blend);
				// The fade clock runs on the step given to this node, so a time scale above it
				// changes the length of the fade. Dropping below 0 ends the fade, and the old
				// input is no longer evaluated.
				tn->xfade_left -= p_time;
				if (tn->xfade_left < 0) {
					tn->prev = -1;
				}
			}
			return rem;
		}
		default: {
		}
	}
	return 0;
}

// Runs one frame in three stages: walk the graph to set times and weights, gather what the tracks
// yield, then apply it to the targets. Inactive players, graphs with a connection error and calls
// made while sets are being applied return at once.
void AnimationTreePlayer::_process_animation() {
	if (!active || last_error != CONNECT_OK || processing) {
		return;
	}
	// Placed after the last_error test because the rebuild follows the inputs recursively and
	// needs a graph that is complete and free of cycles.
	if (caches_dirty) {
		_recompute_caches();
	}

	AnimationNode *prev = nullptr;
	anim_list = nullptr;
	// A reset is a seek to 0 through the whole walk, done in place of this frame's step.
	if (reset_request) {
		_process_node(out_name, &prev, 1.0, 0, true);
		reset_request = false;
	} else {
		_process_node(out_name, &prev, 1.0, get_process_delta_time());
	}

	// The accumulators start from zero because the gathering below adds to them. Scale is kept as
	// an offset from 1, so zero means unscaled.
	for (TrackMap::Element *E = track_cache.front(); E; E = E->next()) {
		Track &t = E->get();
		t.loc = Vector3();
		t.rot = Quat();
		t.scale = Vector3();
		t.transformed = false;
	}

	// A target freed since the cache was built is skipped, and the cache
	// is rebuilt at the next frame.
	auto target_of = [this](Track *p_track) -> Object * {
		Object *o = ObjectDB::get_instance(p_track->object_id);
		if (!o) {
			caches_dirty = true;
		}
		return o;
	};

	// Nothing outside the player runs during the walk: value sets, transforms
	// and method keys are gathered, then applied. A setter or a transform
	// notification may edit the graph, rebuild the caches or free this
	// player, so what is applied never points into the player's records, and
	// each step looks the player up again first.
	struct ValueSet {
		uint32_t object_id;
		StringName property;
		Variant value;
	};
	struct TransformSet {
		uint32_t object_id;
		Transform xform;
		int bone_idx; // a bone of the target Skeleton, or -1 for the node itself
	};
	List<ValueSet> values;
	List<TransformSet> transforms;
	List<MethodCall> calls;
	// Blocks a nested run, for instance when a setter leads back to a process notification of this
	// player. It is cleared before the method calls.
	processing = true;
	for (AnimationNode *an = anim_list; an; an = an->next_anim) {
		if (!an->animation.is_valid() || an->skip) {
			continue;
		}
		Ref<Animation> a = an->animation;
		for (List<AnimationNode::TrackRef>::Element *E = an->track_refs.front(); E; E = E->next()) {
			const AnimationNode::TrackRef &tr = E->get();
			// The weight test is per track, since an animation that is not skipped as a whole can
			// still hold silenced tracks.
			if (!tr.track || tr.local_track < 0 || tr.weight < CMP_EPSILON) {
				continue;
			}
			switch (a->track_get_type(tr.local_track)) {
				case Animation::TYPE_TRANSFORM: {
					Vector3 loc;
					Quat rot;
					Vector3 scale;
					// A failed interpolation adds nothing and leaves the track unmarked, so a
					// target with no other contribution keeps its present transform.
					if (a->transform_track_interpolate(tr.local_track, an->time, &loc, &rot, &scale) != OK) {
						break;
					}
					tr.track->loc += loc * tr.weight;
					// Weighting the distance from 1 keeps absent weight neutral: scale 3 at weight
					// 0.5 adds 1, which ends as scale 2. Weighting the scale itself would shrink
					// targets whose weights do not reach 1.
					tr.track->scale += (scale - Vector3(1.0, 1.0, 1.0)) * tr.weight;
					// Takes the weighted part of the rotation, starting from no rotation, and
					// multiplies it onto what is there: a 90 degree turn at weight 0.5 adds 45
					// degrees. The product depends on the order of anim_list.
					tr.track->rot = tr.track->rot * Quat().slerp(rot, tr.weight);
					tr.track->transformed = true;
				} break;
				case Animation::TYPE_VALUE: {
					if (!target_of(tr.track)) {
						break;
					}
					// Values are not blended by weight. A track above the weight threshold sets
					// its full value, and if several animations drive the same property the last
					// one in the list stands. Continuous tracks give a value each frame, the
					// others just for the keys picked by the time and step.
					if (a->value_track_is_continuous(tr.local_track)) {
						values.push_back(ValueSet{ tr.track->object_id, tr.track->property, a->value_track_interpolate(tr.local_track, an->time) });
					} else {
						List<int> indices;
						a->value_track_get_key_indices(tr.local_track, an->time, an->step, &indices);
						for (List<int>::Element *F = indices.front(); F; F = F->next()) {
							values.push_back(ValueSet{ tr.track->object_id, tr.track->property, a->track_get_key_value(tr.local_track, F->get()) });
						}
					}
				} break;
				case Animation::TYPE_METHOD: {
					List<int> indices;
					a->method_track_get_key_indices(tr.local_track, an->time, an->step, &indices);
					for (List<int>::Element *F = indices.front(); F; F = F->next()) {
						// The key is copied into a record of its own, so the call can be made
						// after the walk is over. Keys that do not hold exactly five arguments are
						// reported and dropped, because the call below reads args[0] to args[4].
						MethodCall call;
						call.object_id = tr.track->object_id;
						call.method = a->method_track_get_name(tr.local_track, F->get());
						call.args = a->method_track_get_params(tr.local_track, F->get());
						// clang-format off
						CHECK_CONTINUE(call.args.size()!=5);
						// clang-format on
						calls.push_back(call);
					}
				} break;
			}
		}
	}

	for (TrackMap::Element *E = track_cache.front(); E; E = E->next()) {
		Track &t = E->get();
		// A target that received no transform this frame is left as it is; writing the empty
		// accumulators would move it to the origin.
		if (!t.transformed || !t.spatial) {
			continue;
		}
		Transform xform;
		xform.basis = Matrix3(t.rot);
		xform.origin = t.loc;
		// Adds back the 1 that was taken off while gathering.
		xform.basis.scale(t.scale + Vector3(1.0, 1.0, 1.0));
		// A path to the Skeleton itself, with no matching bone, has bone_idx -1 and so moves the
		// node and not a bone.
		transforms.push_back(TransformSet{ t.object_id, xform, t.skeleton ? t.bone_idx : -1 });
	}

	// Copied to a local because the object may be gone when it is needed; looking up the id does
	// not touch the player's own memory.
	const uint32_t self_id = get_instance_ID();
	for (List<ValueSet>::Element *E = values.front(); E; E = E->next()) {
		// Looked up again for each set, since an earlier setter may have freed this target after
		// the values were gathered.
		Object *target = ObjectDB::get_instance(E->get().object_id);
		if (!target) {
			caches_dirty = true;
			continue;
		}
		target->set(E->get().property, E->get().value);
		if (!ObjectDB::get_instance(self_id)) {
			return; // a setter freed the player
		}
	}
	for (List<TransformSet>::Element *E = transforms.front(); E; E = E->next()) {
		Object *target = ObjectDB::get_instance(E->get().object_id);
		if (!target) {
			caches_dirty = true;
			continue;
		}
		// The pose is set on the bone, and the loop moves on so that the same record does not also
		// move the Skeleton node.
		if (E->get().bone_idx >= 0) {
			Skeleton *skeleton = target->cast_to<Skeleton>();
			if (skeleton) {
				skeleton->set_bone_pose(E->get().bone_idx, E->get().xform);
			}
			if (!ObjectDB::get_instance(self_id)) {
				return; // a pose notification freed the player
			}
			continue;
		}
		Spatial *spatial = _spatial_of(target);
		if (!spatial) {
			continue;
		}
		spatial->set_transform(E->get().xform);
		if (!ObjectDB::get_instance(self_id)) {
			return; // a transform notification freed the player
		}
	}
	// Reached only while the player is known to exist, as the returns above leave without touching
	// its fields. Methods called from here on may run the player again.
	processing = false;

	// Method keys come last, so the called code finds the values and transforms of this frame
	// already in place.
	for (List<MethodCall>::Element *E = calls.front(); E; E = E->next()) {
		Object *target = ObjectDB::get_instance(E->get().object_id);
		if (!target) {
			continue;
		}
		const Vector<Variant> &args = E->get().args;
		target->call(E->get().method, args[0], args[1], args[2], args[3], args[4]);
		if (!ObjectDB::get_instance(self_id)) {
			return; // a callee freed the player
		}
	}
}

/* Graph */

void AnimationTreePlayer::add_node(NodeType p_type, const StringName &p_node) {
	CHECK_COND(p_type == NODE_OUTPUT);
	CHECK_COND(node_map.has(p_node));
	// A kind from a stored scene or a script may be anything.
	CHECK_INDEX(p_type, NODE_MAX);

	NodeBase *n = nullptr;
	switch (p_type) {
		case NODE_ANIMATION:
			n = memnew(AnimationNode);
			break;
		case NODE_ONESHOT:
			n = memnew(OneShotNode);
			break;
		case NODE_MIX:
			n = memnew(MixNode);
			break;
		case NODE_BLEND2:
			n = memnew(Blend2Node);
			break;
		case NODE_BLEND3:
			n = memnew(Blend3Node);
			break;
		case NODE_BLEND4:
			n = memnew(Blend4Node);
			break;
		case NODE_TIMESCALE:
			n = memnew(TimeScaleNode);
			break;
		case NODE_TIMESEEK:
			n = memnew(TimeSeekNode);
			break;
		case NODE_TRANSITION:
			n = memnew(TransitionNode);
			break;
		default:
			return;
	}
	node_map[p_node] = n;
}

// An empty name stands for an unconnected input as well as for a failed lookup; only the failure
// is reported.
StringName AnimationTreePlayer::node_get_input_source(const StringName &p_node, int p_input) const {
	CHECK_COND_V(!node_map.has(p_node), StringName());
	CHECK_INDEX_V(p_input, node_map[p_node]->inputs.size(), StringName());
	return node_map[p_node]->inputs[p_input].node;
}

int AnimationTreePlayer::node_get_input_count(const StringName &p_node) const {
	CHECK_COND_V(!node_map.has(p_node), -1);
	return node_map[p_node]->inputs.size();
}

// Shared lookup for the accessors. It returns null after a report if the name is unknown or the
// node is of another kind, so a record is not treated as the wrong subclass. p_function puts the
// accessor's name in the report, and p_returned is the text of the value that the accessor gives
// back, or null if it returns nothing.
AnimationTreePlayer::NodeBase *AnimationTreePlayer::_node_of(const StringName &p_node, NodeType p_type, const char *p_returned, const char *p_function) const {
	const String returned = p_returned ? String(" returned: ") + p_returned : String();
	if (!node_map.has(p_node)) {
		_err_print_error(p_function, __FILE__, __LINE__, "Condition ' !node_map.has(p_node) ' is true." + returned);
		return nullptr;
	}
	NodeBase *n = node_map[p_node];
	if (n->type != p_type) {
		// The text first: building it would clear the detail.
		const String text = String("Condition ' node_map[p_node]->type!=") + _type_constants[p_type] + " ' is true." + returned;
		EXPLAIN("Invalid parameter for node type.");
		_err_print_error(p_function, __FILE__, __LINE__, text);
		return nullptr;
	}
	return n;
}

// The accessors' shared head: the record, or a return after the report.
#define GET_NODE(m_type, m_class, m_neutral, m_retval)                               \
	m_class *n = _typed<m_class>(p_node, m_type, m_neutral, __FUNCTION__);           \
	if (!n) {                                                                        \
		return m_retval;                                                             \
	}
// For functions that return nothing, including const ones that fill a list; the null text leaves
// the "returned" part out of the report.
#define SET_NODE(m_type, m_class)                                  \
	m_class *n = _typed<m_class>(p_node, m_type, nullptr, __FUNCTION__); \
	if (!n) {                                                      \
		return;                                                    \
	}

// The track references belong to the old animation, so they are rebuilt before the next
// evaluation. A source name set on the node stays, and the next _update_sources() then replaces
// this animation with the one from the master.
void AnimationTreePlayer::animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation) {
	SET_NODE(NODE_ANIMATION, AnimationNode);
	n->animation = p_animation;
	caches_dirty = true;
}

// Without a master player the name is just remembered; the animation is looked up when a master is
// set or at the ready notification.
void AnimationTreePlayer::animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation) {
	SET_NODE(NODE_ANIMATION, AnimationNode);
	n->from = p_master_animation;
	caches_dirty = true;
	if (master != NodePath()) {
		_update_sources();
	}
}

// Time in seconds over which the shot rises to full weight; 0 gives it full weight from its first
// frame.
void AnimationTreePlayer::oneshot_node_set_fadein_time(const StringName &p_node, float p_time) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_in = p_time;
}

// Counted back from the end of the shot: the fade begins when less than this time is left, so it
// does not make the shot longer.
void AnimationTreePlayer::oneshot_node_set_fadeout_time(const StringName &p_node, float p_time) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_out = p_time;
}

void AnimationTreePlayer::oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->mix = p_mix;
}

void AnimationTreePlayer::oneshot_node_set_autorestart(const StringName &p_node, bool p_active) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart = p_active;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_delay = p_time;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_random_delay = p_time;
}

// Takes effect at the next processed frame. Starting a shot that is already running puts its fade
// clock back to 0, so it fades in again.
void AnimationTreePlayer::oneshot_node_start(const StringName &p_node) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->active = true;
	n->start_pending = true;
}

// Cuts the shot without a fade-out: from the next evaluation the main input has the full weight.
void AnimationTreePlayer::oneshot_node_stop(const StringName &p_node) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	n->active = false;
}

// Disabling removes the path instead of storing false, because lookups and saving go by presence
// alone. Removing it also keeps empty() accurate, which decides whether the blend uses the filter.
static void _set_filter_path(HashMap<NodePath, bool> &r_filter, const NodePath &p_path, bool p_enable) {
	if (p_enable) {
		r_filter[p_path] = true;
	} else {
		r_filter.erase(p_path);
	}
}

static void _list_filter(const HashMap<NodePath, bool> &p_filter, List<NodePath> *r_paths) {
	p_filter.get_key_list(r_paths);
}

void AnimationTreePlayer::oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable) {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	_set_filter_path(n->filter, p_filter, p_enable);
}

void AnimationTreePlayer::oneshot_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const {
	SET_NODE(NODE_ONESHOT, OneShotNode);
	_list_filter(n->filter, r_paths);
}

bool AnimationTreePlayer::oneshot_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", false);
	return n->filter.has(p_path);
}

// The amount is used as given, without a limit. At 0 the second input is silent but its time still
// advances.
void AnimationTreePlayer::mix_node_set_amount(const StringName &p_node, float p_amount) {
	SET_NODE(NODE_MIX, MixNode);
	n->amount = p_amount;
}

// 0 plays input 0 and 1 plays input 1. The value is not clamped, so staying in that range is up to
// the caller; outside it one of the weights becomes negative.
void AnimationTreePlayer::blend2_node_set_amount(const StringName &p_node, float p_amount) {
	SET_NODE(NODE_BLEND2, Blend2Node);
	n->value = p_amount;
}

void AnimationTreePlayer::blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable) {
	SET_NODE(NODE_BLEND2, Blend2Node);
	_set_filter_path(n->filter, p_filter, p_enable);
}

void AnimationTreePlayer::blend2_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const {
	SET_NODE(NODE_BLEND2, Blend2Node);
	_list_filter(n->filter, r_paths);
}

bool AnimationTreePlayer::blend2_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const {
	GET_NODE(NODE_BLEND2, Blend2Node, "0", false);
	return n->filter.has(p_path);
}

// Meant for -1 to 1, where -1 is input 0, 0 is input 1 and 1 is input 2. The value is stored
// without clamping.
void AnimationTreePlayer::blend3_node_set_amount(const StringName &p_node, float p_amount) {
	SET_NODE(NODE_BLEND3, Blend3Node);
	n->value = p_amount;
}

// x and y are separate ratios, one for inputs 0 and 1 and one for inputs 2 and 3.
void AnimationTreePlayer::blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount) {
	SET_NODE(NODE_BLEND4, Blend4Node);
	n->value = p_amount;
}

// Multiplies the steps passed down: 0 freezes the branch and 2 advances it twice as fast.
void AnimationTreePlayer::timescale_node_set_scale(const StringName &p_node, float p_scale) {
	SET_NODE(NODE_TIMESCALE, TimeScaleNode);
	n->scale = p_scale;
}

// Stores a request that the next walk through this node carries out once. A negative position
// counts as no request, and a second call before that walk replaces the first.
void AnimationTreePlayer::timeseek_node_seek(const StringName &p_node, float p_pos) {
	SET_NODE(NODE_TIMESEEK, TimeSeekNode);
	n->seek_pos = p_pos;
}

// The inputs and their settings are parallel arrays and must be resized together, since one index
// is used for both. Added inputs start unconnected, which leaves a graph that reaches this node
// incomplete until they are linked.
void AnimationTreePlayer::transition_node_set_input_count(const StringName &p_node, int p_inputs) {
	SET_NODE(NODE_TRANSITION, TransitionNode);
	// clang-format off
	CHECK_COND(p_inputs<1);
	// clang-format on
	n->inputs.resize(p_inputs);
	n->input_data.resize(p_inputs);
	n->clamp_indices();
	_check_graph();
}

// Removes one input and keeps the playing state on the inputs it named. With current 2 and prev 0,
// deleting input 0 gives current 1 and prev -1, which ends the fade because its outgoing input is
// gone. The last remaining input is kept, without a report, as evaluation needs one to read.
void AnimationTreePlayer::transition_node_delete_input(const StringName &p_node, int p_input) {
	SET_NODE(NODE_TRANSITION, TransitionNode);
	CHECK_INDEX(p_input, n->inputs.size());
	if (n->inputs.size() <= 1) {
		return;
	}
	n->inputs.remove(p_input);
	n->input_data.remove(p_input);
	// The inputs after the deleted one moved down a place; so do the
	// indices that named them.
	if (n->current > p_input) {
		n->current--;
	}
	if (n->prev == p_input) {
		n->prev = -1;
	} else if (n->prev > p_input) {
		n->prev--;
	}
	n->clamp_indices();
	_check_graph();
}

void AnimationTreePlayer::transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance) {
	SET_NODE(NODE_TRANSITION, TransitionNode);
	CHECK_INDEX(p_input, n->input_data.size());
	n->input_data[p_input].auto_advance = p_auto_advance;
}

void AnimationTreePlayer::transition_node_set_xfade_time(const StringName &p_node, float p_time) {
	SET_NODE(NODE_TRANSITION, TransitionNode);
	n->xfade = p_time;
}

void AnimationTreePlayer::transition_node_set_current(const StringName &p_node, int p_current) {
	SET_NODE(NODE_TRANSITION, TransitionNode);
	CHECK_INDEX(p_current, n->inputs.size());
	// Choosing the playing input again changes nothing; going on would start a fade from the input
	// to itself.
	if (n->current == p_current) {
		return;
	}
	// The old index must be saved before current is overwritten, as it names the input that fades
	// out.
	n->prev = n->current;
	n->xfade_left = n->xfade;
	n->current = p_current;
	n->prev_time = n->time;
	n->time = 0;
}

void AnimationTreePlayer::node_set_pos(const StringName &p_node, const Vector2 &p_pos) {
	CHECK_COND(!node_map.has(p_node));
	node_map[p_node]->pos = p_pos;
}

// An unknown name also gives NODE_OUTPUT, after a report, so callers that must tell the two apart
// can ask node_exists() first.
AnimationTreePlayer::NodeType AnimationTreePlayer::node_get_type(const StringName &p_node) const {
	CHECK_COND_V(!node_map.has(p_node), NODE_OUTPUT);
	return node_map[p_node]->type;
}

Point2 AnimationTreePlayer::node_get_pos(const StringName &p_node) const {
	CHECK_COND_V(!node_map.has(p_node), Point2());
	return node_map[p_node]->pos;
}

// Like the getters below, this gives back a neutral value after a report if the name is unknown or
// the node is of another kind. A returned 0, false or empty value is therefore no proof that the
// node exists.
Ref<Animation> AnimationTreePlayer::animation_node_get_animation(const StringName &p_node) const {
	GET_NODE(NODE_ANIMATION, AnimationNode, "Ref<Animation>()", Ref<Animation>());
	return n->animation;
}

String AnimationTreePlayer::animation_node_get_master_animation(const StringName &p_node) const {
	GET_NODE(NODE_ANIMATION, AnimationNode, "String()", String());
	return n->from;
}

float AnimationTreePlayer::oneshot_node_get_fadein_time(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->fade_in;
}

float AnimationTreePlayer::oneshot_node_get_fadeout_time(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->fade_out;
}

bool AnimationTreePlayer::oneshot_node_get_mix_mode(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", false);
	return n->mix;
}

bool AnimationTreePlayer::oneshot_node_has_autorestart(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", false);
	return n->autorestart;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_delay(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->autorestart_delay;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_random_delay(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->autorestart_random_delay;
}

bool AnimationTreePlayer::oneshot_node_is_active(const StringName &p_node) const {
	GET_NODE(NODE_ONESHOT, OneShotNode, "0", false);
	return n->active;
}

float AnimationTreePlayer::mix_node_get_amount(const StringName &p_node) const {
	GET_NODE(NODE_MIX, MixNode, "0", 0);
	return n->amount;
}

float AnimationTreePlayer::blend2_node_get_amount(const StringName &p_node) const {
	GET_NODE(NODE_BLEND2, Blend2Node, "0", 0);
	return n->value;
}

float AnimationTreePlayer::blend3_node_get_amount(const StringName &p_node) const {
	GET_NODE(NODE_BLEND3, Blend3Node, "0", 0);
	return n->value;
}

Vector2 AnimationTreePlayer::blend4_node_get_amount(const StringName &p_node) const {
	GET_NODE(NODE_BLEND4, Blend4Node, "Vector2()", Vector2());
	return n->value;
}

float AnimationTreePlayer::timescale_node_get_scale(const StringName &p_node) const {
	GET_NODE(NODE_TIMESCALE, TimeScaleNode, "0", 0);
	return n->scale;
}

int AnimationTreePlayer::transition_node_get_input_count(const StringName &p_node) const {
	GET_NODE(NODE_TRANSITION, TransitionNode, "0", 0);
	return n->inputs.size();
}

// The index is checked against the inputs but used on input_data, which is correct as long as both
// arrays are resized together.
bool AnimationTreePlayer::transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const {
	GET_NODE(NODE_TRANSITION, TransitionNode, "false", false);
	CHECK_INDEX_V(p_input, n->inputs.size(), false);
	return n->input_data[p_input].auto_advance;
}

float AnimationTreePlayer::transition_node_get_xfade_time(const StringName &p_node) const {
	GET_NODE(NODE_TRANSITION, TransitionNode, "0", 0);
	return n->xfade;
}

// -1 marks a failed lookup, because 0 is a valid input index.
int AnimationTreePlayer::transition_node_get_current(const StringName &p_node) const {
	GET_NODE(NODE_TRANSITION, TransitionNode, "-1", -1);
	return n->current;
}

#undef GET_NODE
#undef SET_NODE

// Fetches the animations of nodes with a source name from the master player. Callers mark the
// caches dirty themselves, since the track references may belong to the replaced animations.
// Outside the tree it does nothing and keeps the path for a later try.
void AnimationTreePlayer::_update_sources() {
	if (master == NodePath() || !is_inside_tree()) {
		return;
	}
	Node *m = _get_node(master);
	if (!m) {
		// Cleared before the check, because the check reports and returns. A path that leads
		// nowhere, or to a node that is not an AnimationPlayer, is thus forgotten and not tried
		// again.
		master = NodePath();
		CHECK_COND(!m);
	}
	AnimationPlayer *ap = m->cast_to<AnimationPlayer>();
	if (!ap) {
		master = NodePath();
		CHECK_COND(!ap);
	}
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		if (E->get()->type == NODE_ANIMATION) {
			AnimationNode *an = static_cast<AnimationNode *>(E->get());
			if (an->from != "") {
				an->animation = ap->get_animation(an->from);
			}
		}
	}
}

bool AnimationTreePlayer::node_exists(const StringName &p_name) const {
	return node_map.has(p_name);
}

// Renames a node and keeps its links. Inputs refer to their source by name, so those that read
// from this node are updated too. The output name is fixed because evaluation starts from it, and
// the empty name is refused because it marks an unconnected input.
Error AnimationTreePlayer::node_rename(const StringName &p_node, const StringName &p_new_name) {
	if (p_new_name == p_node) {
		return OK;
	}
	CHECK_COND_V(!node_map.has(p_node), ERR_ALREADY_EXISTS);
	CHECK_COND_V(node_map.has(p_new_name), ERR_ALREADY_EXISTS);
	// clang-format off
	CHECK_COND_V(p_new_name==StringName(), ERR_INVALID_DATA);
	CHECK_COND_V(p_node==out_name, ERR_INVALID_DATA);
	CHECK_COND_V(p_new_name==out_name, ERR_INVALID_DATA);
	// clang-format on

	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_node) {
				nb->inputs[i].node = p_new_name;
			}
		}
	}
	// The record itself is moved to the new key, not copied, so its playback state and track
	// references stay valid and the caches need no rebuild.
	node_map[p_new_name] = node_map[p_node];
	node_map.erase(p_node);
	return OK;
}

// Links a source to one input and drops whatever link the source had before. A node holds one
// playback time and one place in anim_list, so feeding two inputs would advance it twice in a
// frame. The link is kept even if an error comes back: while a graph is being built,
// ERR_UNCONFIGURED is the normal answer until the inputs reached from the output are filled.
Error AnimationTreePlayer::connect(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) {
	CHECK_COND_V(!node_map.has(p_src_node), ERR_INVALID_PARAMETER);
	CHECK_COND_V(!node_map.has(p_dst_node), ERR_INVALID_PARAMETER);
	// clang-format off
	CHECK_COND_V(p_src_node==p_dst_node, ERR_INVALID_PARAMETER);
	// clang-format on
	NodeBase *dst = node_map[p_dst_node];
	CHECK_INDEX_V(p_dst_input, dst->inputs.size(), ERR_INVALID_PARAMETER);

	// A node's output feeds one input only.
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_src_node) {
				nb->inputs[i].node = StringName();
			}
		}
	}
	// Comes after the old links are cleared; the other way round, the loop would remove the new
	// link as well. A source already in this input simply loses its link.
	dst->inputs[p_dst_input].node = p_src_node;

	_check_graph();
	if (last_error == CONNECT_INCOMPLETE) {
		return ERR_UNCONFIGURED;
	}
	if (last_error == CONNECT_CYCLE) {
		return ERR_CYCLIC_LINK;
	}
	caches_dirty = true;
	return OK;
}

// Asks about one particular input; a link from the same source to another input of the node gives
// false.
bool AnimationTreePlayer::is_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const {
	CHECK_COND_V(!node_map.has(p_src_node), false);
	CHECK_COND_V(!node_map.has(p_dst_node), false);
	// clang-format off
	CHECK_COND_V(p_src_node==p_dst_node, false);
	// clang-format on
	NodeBase *dst = node_map[p_dst_node];
	CHECK_INDEX_V(p_dst_input, dst->inputs.size(), false);
	return dst->inputs[p_dst_input].node == p_src_node;
}

// Sets the incomplete state directly instead of walking the graph, which stops evaluation until a
// later edit checks the graph again.
void AnimationTreePlayer::disconnect(const StringName &p_node, int p_input) {
	CHECK_COND(!node_map.has(p_node));
	NodeBase *dst = node_map[p_node];
	CHECK_INDEX(p_input, dst->inputs.size());
	dst->inputs[p_input].node = StringName();
	last_error = CONNECT_INCOMPLETE;
	caches_dirty = true;
}

// Derives the links from the inputs, which are the one place where they are kept. Links of nodes
// that do not lead to the output are listed too, so saving preserves unfinished parts of a graph.
void AnimationTreePlayer::get_connection_list(List<Connection> *p_connections) const {
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		const NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node != StringName()) {
				Connection c;
				c.src_node = nb->inputs[i].node;
				c.dst_node = E->key();
				c.dst_input = i;
				p_connections->push_back(c);
			}
		}
	}
}

// Resolves a track path to its shared Track, creating it on first use. Animations that move the
// same target get the same Track, which is what lets their weighted transforms add up. An
// unresolved path gives null with a message, and the caller leaves that track out.
AnimationTreePlayer::Track *AnimationTreePlayer::_find_track(const NodePath &p_path) {
	Node *parent = _get_node(base_path);
	if (!parent) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !parent ' is true. returned: __null");
		return nullptr;
	}
	Node *child = parent->_get_node(p_path);
	if (!child) {
		String path = p_path;
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Animation track references unknown Node: '" + path + "'.", HANDLER_TYPE_WARNING);
		return nullptr;
	}

	// Two tracks share an entry if object, property and bone all agree. The object goes in as an
	// instance id and not as a pointer, so a freed target can be recognised later.
	TrackKey key;
	key.object_id = child->get_instance_ID();
	key.property = p_path.get_property();
	key.bone_idx = -1;
	Skeleton *skeleton = child->cast_to<Skeleton>();
	if (skeleton && key.property != StringName()) {
		const int bone = skeleton->find_bone(key.property);
		if (bone != -1) {
			// On a Skeleton the property part of the path may be a bone name. If it is, the bone
			// index identifies the track and the property is emptied; if not, it stays an ordinary
			// property.
			key.bone_idx = bone;
			key.property = StringName();
		}
	}

	TrackMap::Element *E = track_cache.find(key);
	if (!E) {
		Track tr;
		tr.object_id = key.object_id;
		tr.spatial = child->cast_to<Spatial>() != nullptr;
		tr.skeleton = skeleton != nullptr;
		tr.bone_idx = key.bone_idx;
		tr.property = key.property;
		E = track_cache.insert(key, tr);
	}
	// References keep this address, which stays valid while further entries are added to the map
	// but not after the cache is cleared.
	return &E->get();
}

// Clearing the cache invalidates the Track pointers held by the animation nodes, so the walk that
// follows has to renew the references of the nodes reached from the output.
void AnimationTreePlayer::_recompute_caches() {
	track_cache.clear();
	_recompute_caches(out_name);
	caches_dirty = false;
}

// Rebuilds the references of one node, then those of its inputs. There is no guard against cycles
// here; the recursion ends because callers run it only after the graph check has passed.
void AnimationTreePlayer::_recompute_caches(const StringName &p_node) {
	CHECK_COND(!node_map.has(p_node));
	NodeBase *nb = node_map[p_node];
	if (nb->type == NODE_ANIMATION) {
		AnimationNode *an = static_cast<AnimationNode *>(nb);
		an->track_refs.clear();
		if (an->animation.is_valid()) {
			Ref<Animation> a = an->animation;
			for (int i = 0; i < a->get_track_count(); i++) {
				Track *tr = _find_track(a->track_get_path(i));
				if (!tr) {
					continue;
				}
				AnimationNode::TrackRef ref;
				// The index is kept next to the shared Track because skipped tracks leave gaps:
				// the second reference can belong to track 2 of the animation.
				ref.local_track = i;
				ref.track = tr;
				ref.weight = 0;
				an->track_refs.push_back(ref);
			}
		}
	}
	for (int i = 0; i < nb->inputs.size(); i++) {
		_recompute_caches(nb->inputs[i].node);
	}
}

// For changes that the player does not notice by itself, such as tracks added to an animation or
// nodes replaced under the base path. The rebuild waits for the next processed frame, so repeated
// calls cost one rebuild.
void AnimationTreePlayer::recompute_caches() {
	caches_dirty = true;
}

// Must run before each test, since marks left by the previous one would be taken for a cycle.
void AnimationTreePlayer::_clear_cycle_test() {
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		E->get()->cycle_mark = false;
	}
}

// Walks the inputs depth first and returns the first problem found: a missing node or empty input,
// a node met twice, or too deep a nesting. Marks are not removed on the way back up, so a node
// shared by two branches would count as a cycle as well; connect() rules out such sharing by
// giving a source one destination.
AnimationTreePlayer::ConnectError AnimationTreePlayer::_cycle_test(const StringName &p_at_node, int p_depth) {
	CHECK_COND_V(!node_map.has(p_at_node), CONNECT_INCOMPLETE);
	NodeBase *nb = node_map[p_at_node];
	if (nb->cycle_mark) {
		return CONNECT_CYCLE;
	}
	if (p_depth > MAX_DEPTH) {
		// Deeper graphs would make every walk over them recurse as deep.
		PRINT_ERROR("The animation graph is nested deeper than 1024 nodes: it is not evaluated.");
		return CONNECT_INCOMPLETE;
	}
	nb->cycle_mark = true;
	for (int i = 0; i < nb->inputs.size(); i++) {
		if (nb->inputs[i].node == StringName()) {
			return CONNECT_INCOMPLETE;
		}
		ConnectError err = _cycle_test(nb->inputs[i].node, p_depth + 1);
		if (err != CONNECT_OK) {
			return err;
		}
	}
	return CONNECT_OK;
}

// The walk starts at the output, so loose nodes that do not lead there have no effect on the
// result and may have empty inputs.
void AnimationTreePlayer::_check_graph() {
	_clear_cycle_test();
	last_error = _cycle_test(out_name, 0);
}

// Deletes a node and empties the inputs that read from it, so that no input keeps a name without a
// record. If the output depended on the node, the graph is incomplete afterwards and playing stops
// until the gap is filled.
void AnimationTreePlayer::remove_node(const StringName &p_node) {
	CHECK_COND(!node_map.has(p_node));
	if (p_node == out_name) {
		EXPLAIN("Node 0 (output) can't be removed.");
	}
	CHECK_COND(p_node == out_name);

	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_node) {
				nb->inputs[i].node = StringName();
			}
		}
	}
	// The record is freed through the map entry, so the entry has to be erased after it and not
	// before.
	memdelete(node_map[p_node]);
	node_map.erase(p_node);
	_check_graph();
	caches_dirty = true;
}

AnimationTreePlayer::ConnectError AnimationTreePlayer::get_last_error() const {
	return last_error;
}

// Records a request that the next evaluated frame carries out. If the player is inactive or its
// graph incomplete, the request waits until frames are processed again.
void AnimationTreePlayer::reset() {
	reset_request = true;
}

// Track paths are resolved from this node, so the cached targets no longer apply. The path itself
// is not checked until the rebuild.
void AnimationTreePlayer::set_base_path(const NodePath &p_path) {
	base_path = p_path;
	caches_dirty = true;
}

NodePath AnimationTreePlayer::get_base_path() const {
	return base_path;
}

// Setting the same path again returns early and does not fetch the animations anew. Inside the
// tree, a path that cannot be resolved to an AnimationPlayer leaves the master empty.
void AnimationTreePlayer::set_master_player(const NodePath &p_path) {
	if (p_path == master) {
		return;
	}
	master = p_path;
	_update_sources();
	caches_dirty = true;
}

NodePath AnimationTreePlayer::get_master_player() const {
	return master;
}

// Form for scripts, as it returns an array of strings; get_node_list() fills an engine List
// instead.
DVector<String> AnimationTreePlayer::_get_node_list() {
	List<StringName> nl;
	get_node_list(&nl);
	DVector<String> ret;
	for (List<StringName>::Element *E = nl.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

void AnimationTreePlayer::get_node_list(List<StringName> *p_node_list) const {
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		p_node_list->push_back(E->key());
	}
}

// Keeps the per-frame notification in step with the flag, so an inactive player does not get
// called each frame. The playback state is left alone, and activating again goes on from where it
// stopped.
void AnimationTreePlayer::set_active(bool p_active) {
	active = p_active;
	set_process(active);
}

bool AnimationTreePlayer::is_active() const {
	return active;
}

// Publishes the methods to scripts under the names given here. Scripts refer to those names, so
// they have to stay stable even if a C++ method is renamed; a suffix such as ":Animation" states
// the type of an argument or result.
void AnimationTreePlayer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_node", "type", "id"), &AnimationTreePlayer::add_node);
	ObjectTypeDB::bind_method(_MD("node_exists", "node"), &AnimationTreePlayer::node_exists);
	ObjectTypeDB::bind_method(_MD("node_rename", "node", "new_name"), &AnimationTreePlayer::node_rename);
	ObjectTypeDB::bind_method(_MD("node_get_type", "id"), &AnimationTreePlayer::node_get_type);
	ObjectTypeDB::bind_method(_MD("node_get_input_count", "id"), &AnimationTreePlayer::node_get_input_count);
	ObjectTypeDB::bind_method(_MD("node_get_input_source", "id", "idx"), &AnimationTreePlayer::node_get_input_source);

	ObjectTypeDB::bind_method(_MD("animation_node_set_animation", "id", "animation:Animation"), &AnimationTreePlayer::animation_node_set_animation);
	ObjectTypeDB::bind_method(_MD("animation_node_get_animation:Animation", "id"), &AnimationTreePlayer::animation_node_get_animation);
	ObjectTypeDB::bind_method(_MD("animation_node_set_master_animation", "id", "source"), &AnimationTreePlayer::animation_node_set_master_animation);
	ObjectTypeDB::bind_method(_MD("animation_node_get_master_animation", "id"), &AnimationTreePlayer::animation_node_get_master_animation);

	ObjectTypeDB::bind_method(_MD("oneshot_node_set_fadein_time", "id", "time_sec"), &AnimationTreePlayer::oneshot_node_set_fadein_time);
	ObjectTypeDB::bind_method(_MD("oneshot_node_get_fadein_time", "id"), &AnimationTreePlayer::oneshot_node_get_fadein_time);
	ObjectTypeDB::bind_method(_MD("oneshot_node_set_fadeout_time", "id", "time_sec"), &AnimationTreePlayer::oneshot_node_set_fadeout_time);
	ObjectTypeDB::bind_method(_MD("oneshot_node_get_fadeout_time", "id"), &AnimationTreePlayer::oneshot_node_get_fadeout_time);
	ObjectTypeDB::bind_method(_MD("oneshot_node_set_autorestart", "id", "enable"), &AnimationTreePlayer::oneshot_node_set_autorestart);
	ObjectTypeDB::bind_method(_MD("oneshot_node_set_autorestart_delay", "id", "delay_sec"), &AnimationTreePlayer::oneshot_node_set_autorestart_delay);
	ObjectTypeDB::bind_method(_MD("oneshot_node_set_autorestart_random_delay", "id", "rand_sec"), &AnimationTreePlayer::oneshot_node_set_autorestart_random_delay);
	ObjectTypeDB::bind_method(_MD("oneshot_node_has_autorestart", "id"), &AnimationTreePlayer::oneshot_node_has_autorestart);
	ObjectTypeDB::bind_method(_MD("oneshot_node_get_autorestart_delay", "id"), &AnimationTreePlayer::oneshot_node_get_autorestart_delay);
	ObjectTypeDB::bind_method(_MD("oneshot_node_get_autorestart_random_delay", "id"), &AnimationTreePlayer::oneshot_node_get_autorestart_random_delay);
	ObjectTypeDB::bind_method(_MD("oneshot_node_start", "id"), &AnimationTreePlayer::oneshot_node_start);
	ObjectTypeDB::bind_method(_MD("oneshot_node_stop", "id"), &AnimationTreePlayer::oneshot_node_stop);
	ObjectTypeDB::bind_method(_MD("oneshot_node_is_active", "id"), &AnimationTreePlayer::oneshot_node_is_active);
	ObjectTypeDB::bind_method(_MD("oneshot_node_set_filter_path", "id", "path", "enable"), &AnimationTreePlayer::oneshot_node_set_filter_path);

	ObjectTypeDB::bind_method(_MD("mix_node_set_amount", "id", "ratio"), &AnimationTreePlayer::mix_node_set_amount);
	ObjectTypeDB::bind_method(_MD("mix_node_get_amount", "id"), &AnimationTreePlayer::mix_node_get_amount);
	ObjectTypeDB::bind_method(_MD("blend2_node_set_amount", "id", "blend"), &AnimationTreePlayer::blend2_node_set_amount);
	ObjectTypeDB::bind_method(_MD("blend2_node_get_amount", "id"), &AnimationTreePlayer::blend2_node_get_amount);
	ObjectTypeDB::bind_method(_MD("blend2_node_set_filter_path", "id", "path", "enable"), &AnimationTreePlayer::blend2_node_set_filter_path);
	ObjectTypeDB::bind_method(_MD("blend3_node_set_amount", "id", "blend"), &AnimationTreePlayer::blend3_node_set_amount);
	ObjectTypeDB::bind_method(_MD("blend3_node_get_amount", "id"), &AnimationTreePlayer::blend3_node_get_amount);
	ObjectTypeDB::bind_method(_MD("blend4_node_set_amount", "id", "blend"), &AnimationTreePlayer::blend4_node_set_amount);
	ObjectTypeDB::bind_method(_MD("blend4_node_get_amount", "id"), &AnimationTreePlayer::blend4_node_get_amount);

	ObjectTypeDB::bind_method(_MD("timescale_node_set_scale", "id", "scale"), &AnimationTreePlayer::timescale_node_set_scale);
	ObjectTypeDB::bind_method(_MD("timescale_node_get_scale", "id"), &AnimationTreePlayer::timescale_node_get_scale);
	ObjectTypeDB::bind_method(_MD("timeseek_node_seek", "id", "pos_sec"), &AnimationTreePlayer::timeseek_node_seek);

	ObjectTypeDB::bind_method(_MD("transition_node_set_input_count", "id", "count"), &AnimationTreePlayer::transition_node_set_input_count);
	ObjectTypeDB::bind_method(_MD("transition_node_get_input_count", "id"), &AnimationTreePlayer::transition_node_get_input_count);
	ObjectTypeDB::bind_method(_MD("transition_node_delete_input", "id", "input_idx"), &AnimationTreePlayer::transition_node_delete_input);
	ObjectTypeDB::bind_method(_MD("transition_node_set_input_auto_advance", "id", "input_idx", "enable"), &AnimationTreePlayer::transition_node_set_input_auto_advance);
	ObjectTypeDB::bind_method(_MD("transition_node_has_input_auto_advance", "id", "input_idx"), &AnimationTreePlayer::transition_node_has_input_auto_advance);
	ObjectTypeDB::bind_method(_MD("transition_node_set_xfade_time", "id", "time_sec"), &AnimationTreePlayer::transition_node_set_xfade_time);
	ObjectTypeDB::bind_method(_MD("transition_node_get_xfade_time", "id"), &AnimationTreePlayer::transition_node_get_xfade_time);
	ObjectTypeDB::bind_method(_MD("transition_node_set_current", "id", "input_idx"), &AnimationTreePlayer::transition_node_set_current);
	ObjectTypeDB::bind_method(_MD("transition_node_get_current", "id"), &AnimationTreePlayer::transition_node_get_current);

	ObjectTypeDB::bind_method(_MD("node_set_pos", "id", "screen_pos"), &AnimationTreePlayer::node_set_pos);
	ObjectTypeDB::bind_method(_MD("node_get_pos", "id"), &AnimationTreePlayer::node_get_pos);

	ObjectTypeDB::bind_method(_MD("remove_node", "id"), &AnimationTreePlayer::remove_node);
	ObjectTypeDB::bind_method(_MD("connect", "id", "dst_id", "dst_input_idx"), &AnimationTreePlayer::connect);
	ObjectTypeDB::bind_method(_MD("is_connected", "id", "dst_id", "dst_input_idx"), &AnimationTreePlayer::is_connected);
	ObjectTypeDB::bind_method(_MD("disconnect", "id", "dst_input_idx"), &AnimationTreePlayer::disconnect);

	ObjectTypeDB::bind_method(_MD("set_active", "enabled"), &AnimationTreePlayer::set_active);
	ObjectTypeDB::bind_method(_MD("is_active"), &AnimationTreePlayer::is_active);

	ObjectTypeDB::bind_method(_MD("set_base_path", "path"), &AnimationTreePlayer::set_base_path);
	ObjectTypeDB::bind_method(_MD("get_base_path"), &AnimationTreePlayer::get_base_path);

	ObjectTypeDB::bind_method(_MD("set_master_player", "nodepath"), &AnimationTreePlayer::set_master_player);
	ObjectTypeDB::bind_method(_MD("get_master_player"), &AnimationTreePlayer::get_master_player);

	// The public name is bound to the array version, since the C++ method of that name works
	// through a List pointer.
	ObjectTypeDB::bind_method(_MD("get_node_list"), &AnimationTreePlayer::_get_node_list);

	ObjectTypeDB::bind_method(_MD("reset"), &AnimationTreePlayer::reset);
	ObjectTypeDB::bind_method(_MD("recompute_caches"), &AnimationTreePlayer::recompute_caches);

	BIND_CONSTANT(NODE_OUTPUT);
	BIND_CONSTANT(NODE_ANIMATION);
	BIND_CONSTANT(NODE_ONESHOT);
	BIND_CONSTANT(NODE_MIX);
	BIND_CONSTANT(NODE_BLEND2);
	BIND_CONSTANT(NODE_BLEND3);
	BIND_CONSTANT(NODE_BLEND4);
	BIND_CONSTANT(NODE_TIMESCALE);
	BIND_CONSTANT(NODE_TIMESEEK);
	BIND_CONSTANT(NODE_TRANSITION);
}

// Creates the output node directly, as add_node() refuses that kind. It is entered in node_map
// like the others, so lookups, saving and the destructor need no special case for it. The default
// base path ".." resolves track paths from the parent of the player.
AnimationTreePlayer::AnimationTreePlayer() {
	out = memnew(NodeOut);
	out_name = "out";
	out->pos = Point2(40, 40);
	base_path = String("..");
	node_map.insert(out_name, out);
}

// The map owns the records, including the output node, so out must not be freed separately. Each
// record is deleted before its entry is erased, because the entry holds the pointer to it.
AnimationTreePlayer::~AnimationTreePlayer() {
	while (node_map.size()) {
		memdelete(node_map.front()->get());
		node_map.erase(node_map.front());
	}
}
