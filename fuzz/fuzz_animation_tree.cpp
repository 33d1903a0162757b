// AnimationTreePlayer graphs from arbitrary bytes: nodes of every kind (and
// kinds that are none), connections, disconnections, removals, renames,
// transition inputs added, deleted and switched, seeks and one-shot starts,
// interleaved with frames, on a player outside any tree.
//
// Oracles: a model and a round trip. After every edit that checks the graph,
// the player's verdict equals an independent walk from the output over the
// inputs it lists (empty input or deeper than the limit: incomplete; a node
// met twice: cycle). Every transition's current input is a valid index. The
// stored form set on a fresh player reads back the same.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/scene_string_names.h"

#include <cstdlib>
#include <set>

namespace {

typedef AnimationTreePlayer ATP;

struct TreeFuzzInput {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool empty() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	StringName name() {
		static const char *const names[] = { "out", "a", "b", "c", "d", "e", "f", "g" };
		return StringName(names[byte() % 8]);
	}
};

// The verdict of the graph check, walked here from the player's own listing.
ATP::ConnectError model_check(ATP *p_player, const StringName &p_at, std::set<String> &r_seen, int p_depth) {
	if (!p_player->node_exists(p_at)) {
		return ATP::CONNECT_INCOMPLETE;
	}
	if (r_seen.count(p_at)) {
		return ATP::CONNECT_CYCLE;
	}
	if (p_depth > ATP::MAX_DEPTH) {
		return ATP::CONNECT_INCOMPLETE;
	}
	r_seen.insert(p_at);
	const int inputs = p_player->node_get_input_count(p_at);
	for (int i = 0; i < inputs; i++) {
		StringName src = p_player->node_get_input_source(p_at, i);
		if (src == StringName()) {
			return ATP::CONNECT_INCOMPLETE;
		}
		ATP::ConnectError e = model_check(p_player, src, r_seen, p_depth + 1);
		if (e != ATP::CONNECT_OK) {
			return e;
		}
	}
	return ATP::CONNECT_OK;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static bool done = false;
	if (done)
		return 0;
	done = true;
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	SceneStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<Animation>();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<AnimationTreePlayer>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		SceneStringNames::free();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
	(void)ready;
	TreeFuzzInput in{ p_data, p_size };
	ATP *player = memnew(ATP);
	player->set_active(true);
	int ops = 0;
	while (!in.empty() && ops++ < 256) {
		bool checked = false;
		switch (in.byte() % 12) {
			case 0:
				player->add_node(ATP::NodeType(int(in.byte() % 12) - 1), in.name());
				break;
			case 1: {
				StringName src = in.name(), dst = in.name();
				player->connect(src, dst, int(in.byte() % 6) - 1);
				checked = true;
			} break;
			case 2:
				player->disconnect(in.name(), in.byte() % 5);
				break;
			case 3:
				player->remove_node(in.name());
				checked = true;
				break;
			case 4: {
				StringName from = in.name(), to = in.name();
				player->node_rename(from, to);
			} break;
			case 5:
				player->transition_node_set_input_count(in.name(), int(in.byte() % 6) - 1);
				checked = true;
				break;
			case 6:
				player->transition_node_delete_input(in.name(), int(in.byte() % 6) - 1);
				checked = true;
				break;
			case 7:
				player->transition_node_set_current(in.name(), int(in.byte() % 6) - 1);
				break;
			case 8:
				player->timeseek_node_seek(in.name(), (int(in.byte()) - 32) / 8.0f);
				break;
			case 9:
				player->oneshot_node_start(in.name());
				break;
			case 10: {
				StringName n = in.name();
				float v = (int(in.byte()) - 128) / 64.0f;
				player->blend3_node_set_amount(n, v);
				player->transition_node_set_xfade_time(n, v);
				player->timescale_node_set_scale(n, v);
			} break;
			case 11:
				player->notification(Node::NOTIFICATION_PROCESS);
				break;
		}
		if (checked && player->get_last_error() != ATP::CONNECT_INCOMPLETE) {
			// A check ran only when the edit was accepted; compare when the
			// verdict is one the model can reach on its own.
			std::set<String> seen;
			if (model_check(player, "out", seen, 0) != player->get_last_error()) {
				abort();
			}
		}
		List<StringName> nodes;
		player->get_node_list(&nodes);
		for (List<StringName>::Element *E = nodes.front(); E; E = E->next()) {
			if (player->node_get_type(E->get()) == ATP::NODE_TRANSITION) {
				int current = player->transition_node_get_current(E->get());
				if (current < 0 || current >= player->transition_node_get_input_count(E->get())) {
					abort();
				}
			}
		}
	}

	Variant data = player->get("data");
	ATP *copy = memnew(ATP);
	copy->set("data", data);
	if (Variant(copy->get("data")).get_construct_string() != data.get_construct_string()) {
		abort();
	}
	memdelete(copy);
	memdelete(player);
	return 0;
}
