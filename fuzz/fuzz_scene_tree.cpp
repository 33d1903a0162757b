// Operation sequences over a running scene tree: add, remove, move, raise,
// replace, duplicate, free, queue_free, owners, groups, processing switches,
// pause modes and frames, on a pool of nodes named by instance ID. After
// every step the tree invariants are checked (abort on a breach): parent and
// child links with their indices, depths, sibling names, owners as
// ancestors, the tree's node count, group members inside the tree. Refused
// operations are expected (they report); nothing may crash, hang or leak.
//
// Input: one operation per byte ([op u8]), each followed by the operand
// bytes it reads (node picks are one byte each, modulo the pool).

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "fuzz/fuzz_scene_setup.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const group_names[] = { "a", "b", "fixed_process", "idle_process" };

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "scene tree invariant broken: %s\n", p_what);
		abort();
	}
}

// Walks the whole tree from the root without recursion.
int check_tree(SceneTree *p_tree) {
	int count = 0;
	std::vector<Node *> stack;
	stack.push_back(p_tree->get_root());
	check(p_tree->get_root()->get_depth() == 1, "root depth");
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		count++;
		check(n->is_inside_tree(), "inside flag");
		check(n->get_tree() == p_tree, "tree pointer");
		if (n->get_owner()) {
			check(n->get_owner()->is_a_parent_of(n), "owner is an ancestor");
		}
		for (int i = 0; i < n->get_child_count(); i++) {
			Node *c = n->get_child(i);
			check(c->get_parent() == n, "parent link");
			check(c->get_index() == i, "index");
			check(c->get_depth() == n->get_depth() + 1, "depth");
			for (int j = 0; j < i; j++) {
				check(n->get_child(j)->get_name() != c->get_name(), "unique sibling names");
			}
			stack.push_back(c);
		}
	}
	check(count == p_tree->get_node_count(), "node count");
	for (const char *g : group_names) {
		List<Node *> members;
		p_tree->get_nodes_in_group(g, &members);
		for (List<Node *>::Element *E = members.front(); E; E = E->next()) {
			check(E->get()->is_inside_tree() && E->get()->is_in_group(g), "group member");
		}
	}
	return count;
}

Node *pick(const std::vector<uint32_t> &p_ids, uint8_t p_byte) {
	if (p_ids.empty()) {
		return nullptr;
	}
	Object *obj = ObjectDB::get_instance(p_ids[p_byte % p_ids.size()]);
	return obj ? obj->cast_to<Node>() : nullptr;
}

const char *const names[] = { "A", "B", "@x", "", "A 2", "C" };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	FuzzScene scene;
	scene.record = false;
	fuzz_scene_setup(scene);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	std::vector<uint32_t> ids; // every node made, alive or not
	ids.push_back(tree->get_root()->get_instance_ID());

	int steps = 0;
	while (r.remaining() && steps++ < 256) {
		uint8_t op = r.u8() % 20;
		Node *a = pick(ids, r.u8());
		Node *b = pick(ids, r.u8());
		switch (op) {
			case 0:
			case 1: {
				if (ids.size() < 64) {
					Node *n = memnew(Node);
					n->set_name(names[r.u8() % 6]);
					ids.push_back(n->get_instance_ID());
					if (a) {
						a->add_child(n);
					}
				}
			} break;
			case 2:
				if (a && b) {
					a->add_child(b);
				}
				break;
			case 3:
				if (a && b) {
					a->remove_child(b);
				}
				break;
			case 4:
				if (a && a->get_parent()) {
					a->get_parent()->move_child(a, (int)r.u8() - 8);
				}
				break;
			case 5:
				if (a) {
					a->raise();
				}
				break;
			case 6:
				if (a && b && b != tree->get_root()) {
					a->replace_by(b, r.u8() & 1);
				}
				break;
			case 7:
				if (a && ids.size() < 64) {
					Node *d = a->duplicate();
					if (d) {
						if (d->cast_to<Viewport>()) {
							memdelete(d); // a second root-like viewport adds nothing
						} else {
							ids.push_back(d->get_instance_ID());
						}
					}
				}
				break;
			case 8:
				if (a && a != tree->get_root()) {
					memdelete(a);
				}
				break;
			case 9:
				if (a && a != tree->get_root()) {
					a->queue_delete();
				}
				break;
			case 10:
				if (a) {
					a->set_owner(b);
				}
				break;
			case 11:
				if (a) {
					const char *group = group_names[r.u8() % 2];
					a->add_to_group(group, r.u8() & 1);
				}
				break;
			case 12:
				if (a) {
					a->remove_from_group(group_names[r.u8() % 2]);
				}
				break;
			case 13:
				if (a) {
					a->set_process(r.u8() & 1);
				}
				break;
			case 14:
				if (a) {
					a->set_fixed_process(r.u8() & 1);
				}
				break;
			case 15:
				if (a) {
					a->set_pause_mode((Node::PauseMode)(r.u8() % 3));
				}
				break;
			case 16:
				tree->set_pause(r.u8() & 1);
				break;
			case 17:
				tree->iteration(0.01f);
				tree->idle(0.01f);
				break;
			case 18:
				if (a && a != tree->get_root()) {
					a->remove_and_skip();
				}
				break;
			case 19:
				tree->call_group(SceneTree::GROUP_CALL_REALTIME, group_names[r.u8() % 4], "queue_free");
				break;
		}
		MessageQueue::get_singleton()->flush();
		check_tree(tree);
	}

	// Free the branches left outside the tree (their tops), then the tree.
	for (uint32_t id : ids) {
		Object *obj = ObjectDB::get_instance(id);
		Node *n = obj ? obj->cast_to<Node>() : nullptr;
		if (n && !n->is_inside_tree() && !n->get_parent() && n != tree->get_root()) {
			memdelete(n);
		}
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
