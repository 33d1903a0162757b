/*
 * Implements the scene graph: ordered children, owners, groups, pause, paths, and copying or
 * replacing branches. add_child names and links a child and, inside a tree, sends it through
 * _set_tree, which walks the branch once to enter (parents first) and once for ready (children
 * first); remove_child runs the leaving walk before it unlinks. Two counters guard this:
 * data.blocked refuses changes to a child list being walked, and data.in_callback refuses deletion
 * of a node whose callback runs. The notification walks keep their own stacks, so deep branches do
 * not use up the call stack.
 */
#include "scene/main/node.h"

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"

#include <vector>

// Chooses how clashing names are resolved in _validate_child_name: true gives readable names like
// "Enemy 2", false gives "@" names numbered from the counter below.
bool Node::node_hrcr = false;
std::atomic<int32_t> Node::node_hrcr_count(0);

// The child at an index the caller has checked; no copy-on-write test.
static _FORCE_INLINE_ Node *_child_at(const Vector<Node *> &p_children, int p_index) {
	return p_children.ptr()[p_index];
}

static bool _is_packed_scene(const RES &p_res) {
	return p_res.is_valid() && p_res->is_type("PackedScene");
}

static Node *_instance_packed_scene(const RES &p_res) {
	const Ref<PackedScene> scene = p_res;
	return scene.is_valid() ? scene->instance(false) : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Notifications, construction and deletion
// ---------------------------------------------------------------------------

void Node::_notify_callback(int p_notification, bool p_reversed) {
	// The count, unlike a flag, survives nesting: a callback may trigger another on the same node,
	// and deletion stays refused until the outermost one has returned.
	data.in_callback++;
	notification(p_notification, p_reversed);
	data.in_callback--;
}

// Prefixes of the viewport groups through which each kind of input arrives.
static const char *const VP_INPUT = "_vp_input";
static const char *const VP_UNHANDLED_INPUT = "_vp_unhandled_input";
static const char *const VP_UNHANDLED_KEY_INPUT = "_vp_unhandled_key_input";

void Node::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_process_delta_time();
				const Variant *ptr[1] = { &time };
				// The script call bypasses _notify_callback, so it raises the count itself;
				// otherwise the script could free the node it is running on.
				data.in_callback++;
				get_script_instance()->call_multilevel(SceneStringNames::singleton->_process, ptr, 1);
				data.in_callback--;
			}
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (get_script_instance()) {
				Variant time = get_fixed_process_delta_time();
				const Variant *ptr[1] = { &time };
				data.in_callback++;
				get_script_instance()->call_multilevel(SceneStringNames::singleton->_fixed_process, ptr, 1);
				data.in_callback--;
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// A script may send these by hand to a node outside any tree:
			// there is no tree or viewport to join or leave then.
			if (!data.tree) {
				break;
			}
			// Parents enter first, so the parent's pause_owner is already settled here. A node
			// with a mode of its own becomes the owner for the inheriting nodes below it; an
			// inheriting root has none.
			if (data.pause_mode == PAUSE_MODE_INHERIT) {
				data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
			} else {
				data.pause_owner = this;
			}
			// The group name contains the viewport's instance ID, which is known only inside a
			// tree, so the flag set earlier turns into a group membership here and is undone on
			// leaving.
			if (data.input_on) {
				add_to_group(_viewport_input_group(VP_INPUT));
			}
			if (data.unhandled_input_on) {
				add_to_group(_viewport_input_group(VP_UNHANDLED_INPUT));
			}
			if (data.unhandled_key_input_on) {
				add_to_group(_viewport_input_group(VP_UNHANDLED_KEY_INPUT));
			}
			get_tree()->node_count++;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (!data.tree) {
				break;
			}
			// Guarded by the same tree test as the increment, so a notification sent by hand
			// outside a tree cannot upset the count.
			get_tree()->node_count--;
			if (data.input_on) {
				remove_from_group(_viewport_input_group(VP_INPUT));
			}
			if (data.unhandled_input_on) {
				remove_from_group(_viewport_input_group(VP_UNHANDLED_INPUT));
			}
			if (data.unhandled_key_input_on) {
				remove_from_group(_viewport_input_group(VP_UNHANDLED_KEY_INPUT));
			}
		} break;
		case NOTIFICATION_READY: {
			if (get_script_instance()) {
				data.in_callback++;
				get_script_instance()->call_multilevel_reversed(SceneStringNames::singleton->_ready, nullptr, 0);
				data.in_callback--;
			}
		} break;
		case NOTIFICATION_POSTINITIALIZE: {
			// Ends the phase in which added children are marked parent_owned by
			// _add_child_nocheck.
			data.in_constructor = false;
		} break;
		case NOTIFICATION_PREDELETE: {
			// Cancelling has to come before anything is taken apart: a refused deletion leaves the
			// node with its owner, parent and children as they were.
			if (!_can_be_deleted()) {
				cancel_delete();
				return;
			}
			// Owner links go first, in both directions, because the later steps detach nodes
			// without checking owners.
			set_owner(nullptr);
			// set_owner(nullptr) erases the entry from this very list, so the list shrinks by one
			// each round and the loop ends.
			while (data.owned.size()) {
				data.owned.front()->get()->set_owner(nullptr);
			}
			if (data.parent) {
				// Leaving the parent takes the whole branch out of the tree while its nodes still
				// exist, so exit callbacks can still reach their children.
				data.parent->remove_child(this);
			}
			_delete_children();
		} break;
	}
}

bool Node::_can_be_deleted() const {
	// The parent's count matters too: deletion calls remove_child on the parent, which refuses
	// while its children are being walked, and the node would then die with its parent still
	// pointing at it.
	if (data.in_callback > 0 || data.blocked > 0 || (data.parent && data.parent->data.blocked > 0)) {
		EXPLAIN("Can't free a node while one of its callbacks runs or while it or its parent walks children; use queue_free() instead.");
		CHECK_COND_V(true, false);
	}
	// The tree frees its root itself, once the root has left it (finish).
	if (data.tree && data.tree->get_root() == (const Node *)this) {
		EXPLAIN("Can't free the root of a running scene tree.");
		CHECK_COND_V(true, false);
	}
	return true;
}

// Nested deletions past this depth are handed to the outermost one, so that
// deleting a very deep branch does not recurse once per level.
static const int MAX_NESTED_DELETES = 256;
// Counts the _delete_children calls active on this thread; memdelete of a child leads back into
// _delete_children through NOTIFICATION_PREDELETE.
static thread_local int nested_deletes = 0;
// Created by the first deletion that goes too deep, and released by the outermost _delete_children
// once it is empty.
static thread_local std::vector<Node *> *deferred_deletes = nullptr;

void Node::_delete_children() {
	nested_deletes++;
	// Runs again while callbacks keep adding children to this node, until the list stays empty.
	while (data.children.size()) {
		// The list is emptied in one step and its children are then detached
		// and freed first to last: taking them off the front one by one would
		// shift and renumber the rest each time, quadratic in their number.
		// A waiting child keeps its parent (and gets the same callbacks as
		// from remove_child) until its turn; its position is -1, since it is
		// no longer in the list. Callbacks may remove or free waiting
		// children, so they are looked up by instance ID.
		std::vector<uint32_t> waiting;
		// Instance IDs are stored instead of pointers, because a freed child's pointer could not
		// be tested, while a lookup by ID can report that the object is gone.
		waiting.reserve(data.children.size());
		for (int i = 0; i < data.children.size(); i++) {
			Node *child = _child_at(data.children, i);
			child->data.pos = -1;
			waiting.push_back(child->get_instance_ID());
		}
		data.children.clear();
		// Tells _remove_child that a child missing from the list may still belong to this node, so
		// a callback can remove it without an error.
		data.children_waiting++;
		for (uint32_t id : waiting) {
			Object *obj = ObjectDB::get_instance(id);
			Node *child = obj ? obj->cast_to<Node>() : nullptr;
			// A waiting child is this node's and out of the list (-1); one
			// that a callback removed, freed or added back is not waiting.
			if (!child || child->data.parent != this || child->data.pos != -1) {
				continue;
			}
			// No owner walk: the child's branch is deleted next, and every
			// owner above it has already let go of what it owned (step 1 of
			// deletion), so no link can dangle. Walking it at each level
			// would cost time quadratic in the depth.
			child->_set_tree(nullptr);
			remove_child_notify(child);
			child->notification(NOTIFICATION_UNPARENTED);
			// The three callbacks above may have freed this child, removed it or added it
			// elsewhere; it is deleted only if it is still waiting here.
			if (ObjectDB::get_instance(id) != child || child->data.parent != this || child->data.pos != -1) {
				continue;
			}
			child->data.parent = nullptr;
			child->data.pos = -1;
			// With the limit of 256, a child handled at the 257th nested level is detached but not
			// freed yet. It has no parent any more, so the list of deferred nodes is what keeps
			// hold of it.
			if (nested_deletes > MAX_NESTED_DELETES) {
				if (!deferred_deletes) {
					deferred_deletes = new std::vector<Node *>();
				}
				deferred_deletes->push_back(child);
			} else {
				memdelete(child);
			}
		}
		data.children_waiting--;
		// Children added by the callbacks meanwhile go the same way.
	}
	nested_deletes--;
	if (nested_deletes == 0 && deferred_deletes) {
		// Holding the count at 1 while draining keeps the nested calls from reaching zero, which
		// would make them delete the list this loop is using. Very deep branches may append more
		// nodes meanwhile, and the loop takes those as well.
		nested_deletes++;
		while (!deferred_deletes->empty()) {
			Node *n = deferred_deletes->back();
			deferred_deletes->pop_back();
			memdelete(n);
		}
		nested_deletes--;
		delete deferred_deletes;
		deferred_deletes = nullptr;
	}
}

Node::Node() {
}

Node::~Node() {
	data.grouped.clear();
	data.owned.clear();
	data.children.clear();
	// A node destroyed while it still has a parent would leave a dangling pointer in that parent's
	// list, hence the report.
	CHECK_COND(data.parent);
}

// ---------------------------------------------------------------------------
// [SECTION] Child management
// ---------------------------------------------------------------------------

void Node::add_child_notify(Node *p_child) {
}

void Node::remove_child_notify(Node *p_child) {
}

void Node::move_child_notify(Node *p_child) {
}

void Node::set_human_readable_collision_renaming(bool p_enabled) {
	node_hrcr = p_enabled;
}

void Node::init_node_hrcr() {
	// The counter scheme counts from 1 after this call. Until then the counter is 0 and each
	// generated name would end in 0, so this has to run before such names are needed.
	node_hrcr_count.store(1);
}

// Next number of the counter scheme; 0 while the counter was never set up.
static int32_t _next_hrcr_number(std::atomic<int32_t> &p_counter) {
	// A lock-free increment that refuses to leave zero. When another thread changes the counter
	// first, the failed exchange reloads value and the loop tries again. Starting from 1, the
	// first caller gets 2 and the next gets 3.
	int32_t value = p_counter.load();
	while (value != 0 && !p_counter.compare_exchange_weak(value, value + 1)) {
	}
	return value == 0 ? 0 : value + 1;
}

void Node::_validate_child_name(Node *p_child) {
	// Readable scheme: with "Enemy" and "Enemy 2" present, a new "Enemy" becomes "Enemy 3". An
	// empty name starts from the type name. The number is appended to the name as given, so a
	// second "Enemy 2" becomes "Enemy 2 2".
	if (node_hrcr) {
		String name = p_child->data.name;
		if (name == "") {
			name = p_child->get_type();
		}
		for (int n = 1;; n++) {
			String candidate = n == 1 ? name : name + " " + itos(n);
			bool taken = false;
			for (int i = 0; i < data.children.size(); i++) {
				Node *c = _child_at(data.children, i);
				// The child itself is left out of the comparison, because set_name calls this for
				// a node that is already in the list.
				if (c != p_child && String(c->data.name) == candidate) {
					taken = true;
					break;
				}
			}
			if (!taken) {
				p_child->data.name = candidate;
				return;
			}
		}
	}

	bool unique = true;
	// A name starting with "@" was generated, so it gets a fresh number here without a search
	// through the siblings. The test for the empty name comes first because the second test reads
	// the first character.
	if (p_child->data.name == StringName() || p_child->data.name.operator String()[0] == '@') {
		unique = false;
	} else {
		for (int i = 0; i < data.children.size(); i++) {
			Node *c = _child_at(data.children, i);
			if (c != p_child && c->data.name == p_child->data.name) {
				unique = false;
				break;
			}
		}
	}
	if (!unique) {
		int32_t number = _next_hrcr_number(node_hrcr_count);
		p_child->data.name = "@" + String(p_child->get_type_name()) + itos(number);
	}
}

String Node::validate_child_name(const String &p_name) const {
	// Unlike _validate_child_name, this returns a free name without renaming anything, and it
	// compares with all children, since it gets no child to leave out. An empty name comes back
	// unchanged.
	if (p_name == "") {
		return p_name;
	}
	for (int n = 1;; n++) {
		String candidate = n == 1 ? p_name : p_name + " " + itos(n);
		bool taken = false;
		for (int i = 0; i < data.children.size(); i++) {
			if (String(_child_at(data.children, i)->data.name) == candidate) {
				taken = true;
				break;
			}
		}
		if (!taken) {
			return candidate;
		}
	}
}

void Node::add_child(Node *p_child) {
	// The checks run before the first change, so a refused child keeps its name and stays
	// unattached.
	CHECK_NULL(p_child);
	if (p_child == this) {
		EXPLAIN("Can't add child " + String(p_child->get_name()) + " to itself.");
		// clang-format off
		CHECK_COND(p_child==this);
		// clang-format on
	}
	if (p_child->data.parent) {
		EXPLAIN("Can't add child, already has a parent");
		CHECK_COND(p_child->data.parent);
	}
	// A node inside a tree without a parent is that tree's root: the tree
	// owns and frees it, so it can be nobody's child.
	if (p_child->data.inside_tree) {
		EXPLAIN("Can't add child " + String(p_child->get_name()) + ": it is the root of a scene tree.");
		CHECK_COND(p_child->data.inside_tree);
	}
	// A node can't become a child of one of its own descendants: the tree
	// would turn into a cycle that every walk follows forever. The child has
	// no parent here, so only a child with children of its own, added below
	// a node outside any tree or being itself a tree's root, can be such an
	// ancestor; the walk up is skipped otherwise (building a long chain stays
	// linear).
	if (p_child->data.children.size() && (!data.inside_tree || p_child->data.inside_tree) && p_child->is_a_parent_of(this)) {
		EXPLAIN("Can't add child " + String(p_child->get_name()) + ": it is an ancestor of the new parent.");
		CHECK_COND(p_child->is_a_parent_of(this));
	}
	if (data.blocked > 0) {
		EXPLAIN("Can't add child while a notification is happening");
		CHECK_COND(data.blocked > 0);
	}
	_validate_child_name(p_child);
	_add_child_nocheck(p_child, p_child->data.name);
}

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	p_child->data.name = p_name;
	// Set before push_back, so the old size is the new child's index.
	p_child->data.pos = data.children.size();
	data.children.push_back(p_child);
	p_child->data.parent = this;
	// The parent link is in place before the child enters the tree, because _enter_tree_self reads
	// the tree, depth and viewport from the parent.
	p_child->notification(NOTIFICATION_PARENTED);
	if (data.tree) {
		p_child->_set_tree(data.tree);
	}
	// Marks children added while this node is still being constructed. Creating another node of
	// the type builds them again, so duplicate skips them to avoid having them twice.
	p_child->data.parent_owned = data.in_constructor;
	add_child_notify(p_child);
}

void Node::remove_child(Node *p_child) {
	_remove_child(p_child, true);
}

void Node::_remove_child(Node *p_child, bool p_validate_owners) {
	CHECK_NULL(p_child);
	// Refused while this node's children are being walked: removing an entry would shift the
	// indices the walk relies on.
	CHECK_COND(data.blocked > 0);

	int idx = -1;
	for (int i = 0; i < data.children.size(); i++) {
		if (_child_at(data.children, i) == p_child) {
			idx = i;
			break;
		}
	}
	// A child waiting to be freed with this node is no longer in the list,
	// but still this node's child.
	const bool waiting = idx == -1 && data.children_waiting > 0 && p_child->data.parent == this;
	if (!waiting) {
		CHECK_COND(idx == -1);
	}

	// The child leaves the tree while it is still linked, so its exit callbacks can still find the
	// parent and siblings.
	p_child->_set_tree(nullptr);
	remove_child_notify(p_child);
	p_child->notification(NOTIFICATION_UNPARENTED);

	// The callbacks above may have moved things around; look again.
	idx = data.children.find(p_child);
	if (idx >= 0) {
		data.children.remove(idx);
		// Restores the rule that data.pos equals the index: removing index 1 of four children
		// turns positions 2 and 3 into 1 and 2.
		for (int i = idx; i < data.children.size(); i++) {
			_child_at(data.children, i)->data.pos = i;
		}
	}
	p_child->data.parent = nullptr;
	p_child->data.pos = -1;
	if (p_validate_owners) {
		// Done after unlinking, because it looks for owners by climbing the parents. Owners
		// outside the detached branch are dropped, those inside it stay.
		p_child->_propagate_validate_owner();
	}
}

void Node::move_child(Node *p_child, int p_pos) {
	CHECK_NULL(p_child);
	if (p_pos < 0 || p_pos >= data.children.size()) {
		EXPLAIN("Invalid new child position: " + itos(p_pos));
		CHECK_INDEX(p_pos, data.children.size());
	}
	if (p_child->data.parent != this) {
		EXPLAIN("child is not a child of this node.");
		CHECK_COND(p_child->data.parent != this);
	}
	CHECK_COND(data.blocked > 0);
	// A child waiting to be freed with this node is out of the list.
	CHECK_COND(p_child->data.pos < 0);

	// p_pos counts in the list without the child: moving A to 2 in A, B, C, D first gives B, C, D
	// and then B, C, A, D.
	data.children.remove(p_child->data.pos);
	data.children.insert(p_pos, p_child);

	if (data.tree) {
		data.tree->tree_changed();
	}

	// Positions are all corrected before the first callback can read one, and the block keeps the
	// list fixed until the last child has been notified.
	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		_child_at(data.children, i)->data.pos = i;
	}
	move_child_notify(p_child);
	for (int i = 0; i < data.children.size(); i++) {
		_child_at(data.children, i)->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
	data.blocked--;
}

void Node::raise() {
	if (!data.parent) {
		return;
	}
	data.parent->move_child(this, data.parent->data.children.size() - 1);
}

Node *Node::get_child(int p_index) const {
	CHECK_INDEX_V(p_index, data.children.size(), nullptr);
	return _child_at(data.children, p_index);
}

void Node::set_name(const String &p_name) {
	// ":" and "/" separate the parts of a NodePath and "@" marks generated names, so "a/b:c" is
	// stored as "abc". A name made up of these characters alone ends up empty and is refused.
	String name = p_name.replace(":", "").replace("/", "").replace("@", "");
	CHECK_COND(name == "");
	data.name = name;
	if (data.parent) {
		// The new name may clash with a sibling's, in which case the stored name differs from the
		// one passed in.
		data.parent->_validate_child_name(this);
	}
	if (is_inside_tree()) {
		emit_signal("renamed");
		get_tree()->tree_changed();
	}
}

void Node::_set_owner_nocheck(Node *p_owner) {
	// The list element is remembered, so that giving up the owner erases it directly instead of
	// searching the owner's list.
	data.owner = p_owner;
	data.owned_entry = p_owner->data.owned.push_back(this);
}

void Node::set_owner(Node *p_owner) {
	// The old owner is let go before the new one is checked, so a refused call leaves the node
	// without an owner.
	if (data.owner) {
		data.owner->data.owned.erase(data.owned_entry);
		data.owned_entry = nullptr;
		data.owner = nullptr;
	}
	CHECK_COND(p_owner == this);
	if (!p_owner) {
		return;
	}
	Node *check = get_parent();
	bool owner_valid = false;
	// An owner has to be an ancestor, direct or further up. This is why callers attach a node
	// first and set its owner afterwards.
	while (check) {
		if (check == p_owner) {
			owner_valid = true;
			break;
		}
		check = check->data.parent;
	}
	CHECK_COND(!owner_valid);
	_set_owner_nocheck(p_owner);
}

void Node::_propagate_validate_owner() {
	std::vector<Node *> stack;
	stack.push_back(this);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		// Example: in a branch taken out of scene S, nodes owned by S lose their owner, while
		// nodes owned by a node within the branch keep theirs.
		if (n->data.owner) {
			bool found = false;
			for (Node *parent = n->data.parent; parent; parent = parent->data.parent) {
				if (parent == n->data.owner) {
					found = true;
					break;
				}
			}
			if (!found) {
				n->data.owner->data.owned.erase(n->data.owned_entry);
				n->data.owned_entry = nullptr;
				n->data.owner = nullptr;
			}
		}
		// Children pushed last first, so they are visited first to last.
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			stack.push_back(_child_at(n->data.children, i));
		}
	}
}

void Node::get_owned_by(Node *p_by, List<Node *> *p_owned) {
	std::vector<Node *> stack;
	stack.push_back(this);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		// The starting node is tested as well, so the result can include it. Nodes come out
		// parents first, siblings in order.
		if (n->data.owner == p_by) {
			p_owned->push_back(n);
		}
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			stack.push_back(_child_at(n->data.children, i));
		}
	}
}

bool Node::is_a_parent_of(const Node *p_node) const {
	CHECK_NULL_V(p_node, false);
	// Climbs from p_node, so the cost depends on its depth and not on the size of this branch. A
	// node does not count as its own parent.
	for (Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

// The position chain of a node: its depth's worth of indices, the root's
// (-1) first. Kept on the stack up to a modest depth, on the heap beyond.
namespace {
struct PosChain {
	int local[64];
	std::vector<int> heap;
	// ptr may point into this same object, so a copied PosChain would go on pointing at the
	// source's array.
	int *ptr = local;

	bool build(const Node *p_node, int p_depth) {
		if (p_depth > 64) {
			heap.resize(p_depth);
			ptr = heap.data();
		}
		int idx = p_depth - 1;
		const Node *n = p_node;
		while (n) {
			// The chain must have exactly p_depth nodes; a longer or shorter one returns false,
			// and nothing is written before the start of the array.
			if (idx < 0) {
				return false;
			}
			ptr[idx--] = n->get_index();
			n = n->get_parent();
		}
		return idx == -1;
	}
};
} // namespace

bool Node::is_greater_than(const Node *p_node) const {
	CHECK_NULL_V(p_node, false);
	CHECK_COND_V(!data.inside_tree, false);
	CHECK_COND_V(!p_node->data.inside_tree, false);
	// clang-format off
	CHECK_COND_V(data.depth<0, false);
	// clang-format on
	// clang-format off
	CHECK_COND_V(p_node->data.depth<0, false);
	// clang-format on

	PosChain mine;
	PosChain theirs;
	CHECK_COND_V(!mine.build(this, data.depth), false);
	CHECK_COND_V(!theirs.build(p_node, p_node->data.depth), false);

	// Compares the positions from the root down; the first difference decides. A chain that has
	// ended counts as -2, below the root's -1, so a node is greater than its ancestors: -1, 0, 2
	// against -1, 0 is decided by 2 > -2. Identical chains give false.
	for (int i = 0;; i++) {
		int a = i < data.depth ? mine.ptr[i] : -2;
		int b = i < p_node->data.depth ? theirs.ptr[i] : -2;
		if (a == -2 && b == -2) {
			return false;
		}
		if (a > b) {
			return true;
		}
		if (a < b) {
			return false;
		}
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Entering and leaving the tree
// ---------------------------------------------------------------------------

SceneTree *Node::get_tree() const {
	CHECK_COND_V(!data.tree, __null); // the report reads "returned: __null"
	return data.tree;
}

void Node::_set_tree(SceneTree *p_tree) {
	SceneTree *tree_changed_a = nullptr;
	SceneTree *tree_changed_b = nullptr;

	// A node that is already in a tree leaves it completely before it enters the next one; a null
	// p_tree means leaving alone.
	if (data.tree) {
		_propagate_exit_tree();
		tree_changed_a = data.tree;
	}
	data.tree = p_tree;
	if (data.tree) {
		_propagate_enter_tree();
		_propagate_ready();
		tree_changed_b = data.tree;
	}
	(void)tree_changed_a;
	// Only entering is announced here: on leaving, _exit_tree_self has already called tree_changed
	// for the nodes of the branch.
	if (tree_changed_b) {
		tree_changed_b->tree_changed();
	}
}

// Steps 1 to 7 of entering, on one node (its parent entered already).
void Node::_enter_tree_self() {
	if (data.parent) {
		data.tree = data.parent->data.tree;
		data.depth = data.parent->data.depth + 1;
	} else {
		data.depth = 1;
	}
	// A Viewport is its own viewport and becomes that of the nodes below it, down to the next
	// Viewport.
	data.viewport = cast_to<Viewport>();
	if (!data.viewport && data.parent) {
		data.viewport = data.parent->data.viewport;
	}
	data.inside_tree = true;

	// Groups joined outside the tree are registered now. This has to precede the notification,
	// whose handler adds input groups through add_to_group, which registers them with the tree
	// itself; this loop would register those a second time.
	for (const StringName *k = data.grouped.next(nullptr); k; k = data.grouped.next(k)) {
		data.tree->add_to_group(*k, this);
	}

	_notify_callback(NOTIFICATION_ENTER_TREE);

	if (get_script_instance()) {
		data.in_callback++;
		get_script_instance()->call_multilevel_reversed(SceneStringNames::singleton->_enter_tree, nullptr, 0);
		data.in_callback--;
	}

	data.in_callback++;
	emit_signal(SceneStringNames::singleton->enter_tree);
	data.in_callback--;
}

void Node::_propagate_enter_tree() {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	stack.push_back({ this, -1 });
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		if (f.next == -1) {
			n->_enter_tree_self();
			// Blocked after the node's own callbacks, so a node may add children to itself while
			// it enters, but its children cannot change its list while they enter.
			n->data.blocked++;
			f.next = 0;
		}
		// The count is read again at every step: handlers may attach children
		// to nodes below, which entered during add_child and are skipped.
		while (f.next < n->data.children.size() && _child_at(n->data.children, f.next)->data.inside_tree) {
			f.next++;
		}
		if (f.next < n->data.children.size()) {
			Node *c = _child_at(n->data.children, f.next++);
			stack.push_back({ c, -1 }); // f is invalid from here
			continue;
		}
		// The whole branch has entered by now, so live editing is told about an instanced scene
		// once it is complete.
		n->data.blocked--;
		if (ScriptDebugger::get_singleton() && n->data.filename != String()) {
			n->data.tree->_live_edit_add_instance(n);
		}
		stack.pop_back();
	}
}

void Node::_propagate_ready() {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	stack.push_back({ this, 0 });
	data.blocked++;
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		if (f.next < n->data.children.size()) {
			Node *c = _child_at(n->data.children, f.next++);
			c->data.blocked++;
			stack.push_back({ c, 0 });
			continue;
		}
		// Unblocked before its own ready callback, so a node may add or remove its children there.
		// The parent is still blocked, since its remaining children have yet to be visited.
		n->data.blocked--;
		stack.pop_back();
		n->_notify_callback(NOTIFICATION_READY);
	}
}

// Steps 3 to 10 of leaving, on one node (its children left already).
void Node::_exit_tree_self() {
	if (get_script_instance()) {
		data.in_callback++;
		get_script_instance()->call_multilevel(SceneStringNames::singleton->_exit_tree, nullptr, 0);
		data.in_callback--;
	}
	data.in_callback++;
	// Script, signal and notification run while the tree and viewport are still set: the handler
	// of the notification needs both to leave the input groups.
	emit_signal(SceneStringNames::singleton->exit_tree);
	data.in_callback--;

	_notify_callback(NOTIFICATION_EXIT_TREE, true);

	if (data.tree) {
		data.tree->node_removed(this);
	}

	// The tree forgets the node, but data.grouped keeps the names, so entering again joins the
	// same groups.
	for (const StringName *k = data.grouped.next(nullptr); k; k = data.grouped.next(k)) {
		data.tree->remove_from_group(*k, this);
	}

	data.viewport = nullptr;
	if (data.tree) {
		data.tree->tree_changed();
	}
	// Cleared last, because the steps above still use data.tree. The depth of -1 marks the value
	// as meaningless outside a tree.
	data.inside_tree = false;
	data.tree = nullptr;
	data.depth = -1;
}

void Node::_propagate_exit_tree() {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	auto push = [&stack](Node *p_node) {
		if (ScriptDebugger::get_singleton() && p_node->data.filename != String() && p_node->data.tree) {
			p_node->data.tree->_live_edit_remove_instance(p_node);
		}
		p_node->data.blocked++;
		stack.push_back({ p_node, p_node->data.children.size() - 1 });
	};
	push(this);
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		// Children are visited last to first. A callback may have shortened the list, so the index
		// is brought back to the last child that exists.
		if (f.next >= n->data.children.size()) {
			f.next = n->data.children.size() - 1;
		}
		if (f.next >= 0) {
			Node *c = _child_at(n->data.children, f.next--);
			push(c);
			continue;
		}
		// The node's children have left by now, and unblocking before its own exit callbacks lets
		// them change its child list.
		n->data.blocked--;
		stack.pop_back();
		n->_exit_tree_self();
	}
}

void Node::propagate_notification(int p_notification) {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	auto push = [&stack, p_notification](Node *p_node) {
		// Blocked before the node's own callback, unlike on entering: the handler of a propagated
		// notification cannot add or remove children of its node.
		p_node->data.blocked++;
		p_node->_notify_callback(p_notification);
		stack.push_back({ p_node, 0 });
	};
	push(this);
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		if (f.next < n->data.children.size()) {
			Node *c = _child_at(n->data.children, f.next++);
			push(c);
			continue;
		}
		n->data.blocked--;
		stack.pop_back();
	}
}

void Node::_propagate_reverse_notification(int p_notification) {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	auto push = [&stack](Node *p_node) {
		p_node->data.blocked++;
		stack.push_back({ p_node, p_node->data.children.size() - 1 });
	};
	push(this);
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		if (f.next >= n->data.children.size()) {
			f.next = n->data.children.size() - 1;
		}
		if (f.next >= 0) {
			Node *c = _child_at(n->data.children, f.next--);
			push(c);
			continue;
		}
		// The notification comes after the children's and with the block still held, so this
		// handler cannot change the node's child list either.
		stack.pop_back();
		n->_notify_callback(p_notification, true);
		n->data.blocked--;
	}
}

void Node::_propagate_deferred_notification(int p_notification, bool p_reverse) {
	CHECK_COND(!is_inside_tree());
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	auto push = [&stack, p_notification, p_reverse](Node *p_node) {
		p_node->data.blocked++;
		// Nothing is delivered here; the messages are queued in walk order. Without p_reverse a
		// parent is queued before its children, with it after them; siblings go first to last both
		// ways.
		if (!p_reverse) {
			MessageQueue::get_singleton()->push_notification(p_node, p_notification);
		}
		stack.push_back({ p_node, 0 });
	};
	push(this);
	while (!stack.empty()) {
		Frame &f = stack.back();
		Node *n = f.node;
		if (f.next < n->data.children.size()) {
			Node *c = _child_at(n->data.children, f.next++);
			push(c);
			continue;
		}
		if (p_reverse) {
			MessageQueue::get_singleton()->push_notification(n, p_notification);
		}
		n->data.blocked--;
		stack.pop_back();
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Processing, pause and groups
// ---------------------------------------------------------------------------

void Node::set_fixed_process(bool p_process) {
	// Flag and group membership change together. Returning early for an equal value matters when
	// switching off, since remove_from_group reports an error for a group the node is not in.
	if (data.fixed_process_on == p_process) {
		return;
	}
	data.fixed_process_on = p_process;
	if (p_process) {
		// Not persistent: the membership follows from the flag and is left out of the groups
		// collected by generate_instance_state.
		add_to_group("fixed_process", false);
	} else {
		remove_from_group("fixed_process");
	}
}

float Node::get_fixed_process_delta_time() const {
	return data.tree ? data.tree->get_fixed_process_time() : 0;
}

void Node::set_process(bool p_idle_process) {
	if (data.idle_process_on == p_idle_process) {
		return;
	}
	data.idle_process_on = p_idle_process;
	if (p_idle_process) {
		add_to_group("idle_process", false);
	} else {
		remove_from_group("idle_process");
	}
}

float Node::get_process_delta_time() const {
	// Outside a tree there is no frame to measure, so the result is 0.
	return data.tree ? data.tree->get_idle_process_time() : 0;
}

String Node::_viewport_input_group(const char *p_prefix) const {
	// A viewport with instance ID 57 gives "_vp_input57", which keeps the nodes of different
	// viewports in separate groups.
	return p_prefix + itos(get_viewport()->get_instance_ID());
}

void Node::_set_viewport_input(bool &r_flag, bool p_enable, const char *p_prefix) {
	if (p_enable == r_flag) {
		return;
	}
	r_flag = p_enable;
	// Outside the tree the flag alone is stored; NOTIFICATION_ENTER_TREE joins the group later.
	// r_flag refers to a field of data, so one function serves the three kinds of input.
	if (!is_inside_tree()) {
		return;
	}
	if (p_enable) {
		add_to_group(_viewport_input_group(p_prefix));
	} else {
		remove_from_group(_viewport_input_group(p_prefix));
	}
}

void Node::set_process_input(bool p_enable) {
	_set_viewport_input(data.input_on, p_enable, VP_INPUT);
}

void Node::set_process_unhandled_input(bool p_enable) {
	_set_viewport_input(data.unhandled_input_on, p_enable, VP_UNHANDLED_INPUT);
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	_set_viewport_input(data.unhandled_key_input_on, p_enable, VP_UNHANDLED_KEY_INPUT);
}

bool Node::can_process() const {
	CHECK_COND_V(!is_inside_tree(), false);
	// The pause modes matter only in a paused tree. There the node's own mode decides first, an
	// inheriting node follows its pause owner, and one without an owner stops.
	if (!get_tree()->is_paused()) {
		return true;
	}
	if (data.pause_mode == PAUSE_MODE_STOP) {
		return false;
	}
	if (data.pause_mode == PAUSE_MODE_PROCESS) {
		return true;
	}
	if (!data.pause_owner) {
		return false;
	}
	return data.pause_owner->data.pause_mode != PAUSE_MODE_STOP;
}

void Node::set_pause_mode(PauseMode p_mode) {
	if (data.pause_mode == p_mode) {
		return;
	}
	bool prev_inherits = data.pause_mode == PAUSE_MODE_INHERIT;
	data.pause_mode = p_mode;
	if (!is_inside_tree()) {
		return;
	}
	if (prev_inherits == (p_mode == PAUSE_MODE_INHERIT)) {
		return;
	}
	if (p_mode == PAUSE_MODE_INHERIT) {
		// Back to inheriting, the node takes over the pause owner its parent uses, and the
		// inheriting nodes below follow.
		_propagate_pause_owner(data.parent ? data.parent->data.pause_owner : nullptr);
	}
}

void Node::_propagate_pause_owner(Node *p_owner) {
	std::vector<Node *> stack;
	stack.push_back(this);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		n->data.pause_owner = p_owner;
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			Node *c = _child_at(n->data.children, i);
			// A child with a mode of its own is the pause owner of its branch, so the walk does
			// not go below it.
			if (c->data.pause_mode == PAUSE_MODE_INHERIT) {
				stack.push_back(c);
			}
		}
	}
}

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	CHECK_COND(!p_identifier.operator String().length());
	// A node already in the group keeps its entry as it is, so a second call cannot change whether
	// the membership is persistent.
	if (data.grouped.has(p_identifier)) {
		return;
	}
	if (data.tree) {
		data.tree->add_to_group(p_identifier, this);
	}
	GroupData gd;
	// Outside a tree the entry alone is stored, and _enter_tree_self registers it with the tree.
	gd.persistent = p_persistent;
	data.grouped[p_identifier] = gd;
}

void Node::remove_from_group(const StringName &p_identifier) {
	CHECK_COND(!data.grouped.has(p_identifier));
	if (data.tree) {
		data.tree->remove_from_group(p_identifier, this);
	}
	data.grouped.erase(p_identifier);
}

bool Node::is_in_group(const StringName &p_identifier) const {
	return data.grouped.has(p_identifier);
}

void Node::get_groups(List<GroupInfo> *p_groups) const {
	for (const StringName *k = data.grouped.next(nullptr); k; k = data.grouped.next(k)) {
		GroupInfo gi;
		gi.name = *k;
		gi.persistent = data.grouped.get(*k).persistent;
		p_groups->push_back(gi);
	}
}

void Node::queue_delete() {
	// The tree keeps the queue, so a node outside a tree cannot be queued.
	CHECK_COND(!is_inside_tree());
	get_tree()->queue_delete(this);
}

// ---------------------------------------------------------------------------
// [SECTION] Paths and lookup
// ---------------------------------------------------------------------------

Node *Node::_get_node(const NodePath &p_path) const {
	// An absolute path starts at the tree's root, so it has no meaning for a detached node.
	CHECK_COND_V(!data.inside_tree && p_path.is_absolute(), nullptr);

	// A null current stands for the place above the root, where an absolute path begins.
	// "/root/Main" therefore first matches "root" against the root's own name and then looks for
	// "Main" among its children. An absolute path without names ends as null.
	Node *current = nullptr;
	Node *root = nullptr;
	if (!p_path.is_absolute()) {
		current = const_cast<Node *>(this);
	} else {
		root = const_cast<Node *>(this);
		while (root->data.parent) {
			root = root->data.parent;
		}
	}

	const StringName &dot = SceneStringNames::singleton->dot;
	const StringName &doubledot = SceneStringNames::singleton->doubledot;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		Node *next = nullptr;
		if (name == dot) {
			next = current;
		} else if (name == doubledot) {
			// Going up past the root gives null, without a report from this function.
			if (current == nullptr || !current->data.parent) {
				return nullptr;
			}
			next = current->data.parent;
		} else if (current == nullptr) {
			if (name == root->get_name()) {
				next = root;
			}
		} else {
			for (int j = 0; j < current->data.children.size(); j++) {
				Node *child = _child_at(current->data.children, j);
				if (child->data.name == name) {
					next = child;
					break;
				}
			}
			if (next == nullptr) {
				return nullptr;
			}
		}
		// A "." before the root has been named keeps current at null and is allowed; elsewhere a
		// null result means that the name was not found.
		if (name != dot && next == nullptr) {
			return nullptr;
		}
		current = next;
	}
	return current;
}

Node *Node::get_node(const NodePath &p_path) const {
	Node *node = _get_node(p_path);
	// Adds the report that _get_node leaves out; has_node uses _get_node directly, so that asking
	// is not an error.
	if (!node) {
		EXPLAIN("Node not found: " + p_path.operator String());
		CHECK_COND_V(!node, nullptr);
	}
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return _get_node(p_path) != nullptr;
}

Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	// Depth first, a child's branch before its next sibling; the frame keeps
	// the next child index of each level.
	struct Frame {
		const Node *node;
		int next;
	};
	std::vector<Frame> stack;
	stack.push_back({ this, 0 });
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (f.next >= f.node->data.children.size()) {
			stack.pop_back();
			continue;
		}
		Node *c = _child_at(f.node->data.children, f.next++);
		// With p_owned, a child without an owner is passed over together with its branch. The node
		// the search starts from is never compared with the mask.
		if (p_owned && !c->data.owner) {
			continue;
		}
		if (String(c->data.name).match(p_mask)) {
			return c;
		}
		if (p_recursive) {
			stack.push_back({ c, 0 });
		}
	}
	return nullptr;
}

NodePath Node::get_path() const {
	CHECK_COND_V(!is_inside_tree(), NodePath());
	Vector<StringName> path;
	// The names are collected from the node upwards and inverted afterwards, so the root's name
	// comes first.
	for (const Node *n = this; n; n = n->data.parent) {
		path.push_back(n->get_name());
	}
	path.invert();
	return NodePath(path, true);
}

NodePath Node::get_path_to(const Node *p_node) const {
	CHECK_NULL_V(p_node, NodePath());
	if (this == p_node) {
		return NodePath(".");
	}
	// This node and its ancestors go into a set; the first ancestor of p_node found in it, p_node
	// included, is the deepest one they share. Nodes in separate trees share none, which gives an
	// empty path.
	Set<const Node *> visited;
	for (const Node *n = this; n; n = n->data.parent) {
		visited.insert(n);
	}
	const Node *common_parent = p_node;
	while (common_parent) {
		if (visited.has(common_parent)) {
			break;
		}
		common_parent = common_parent->data.parent;
	}
	CHECK_COND_V(!common_parent, NodePath());

	// Built backwards: with C below B below A, and D below A, the path from C to D collects D,
	// "..", ".." and is inverted to "../../D".
	Vector<StringName> path;
	for (const Node *n = p_node; n != common_parent; n = n->data.parent) {
		path.push_back(n->get_name());
	}
	for (const Node *n = this; n != common_parent; n = n->data.parent) {
		path.push_back(SceneStringNames::singleton->doubledot);
	}
	path.invert();
	return NodePath(path, false);
}

Node *Node::get_node_and_resource(const NodePath &p_path, RES &r_res) const {
	Node *node = get_node(p_path);
	r_res = RES();
	if (!node) {
		return nullptr;
	}
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		// The first subname is a property of the node, each further one a property of the resource
		// just reached. A value that is not a resource ends the walk with a report, returning the
		// node and an empty r_res.
		Variant value = i == 0 ? node->get(p_path.get_subname(i)) : r_res->get(p_path.get_subname(i));
		r_res = RES(value);
		CHECK_COND_V(r_res.is_null(), node);
	}
	return node;
}

bool Node::has_node_and_resource(const NodePath &p_path) const {
	if (!has_node(p_path)) {
		return false;
	}
	// The same walk as in get_node_and_resource, but a missing step answers false without a
	// report.
	Node *node = _get_node(p_path);
	RES res;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		Variant value = i == 0 ? node->get(p_path.get_subname(i)) : res->get(p_path.get_subname(i));
		res = RES(value);
		if (res.is_null()) {
			return false;
		}
	}
	return true;
}

Array Node::_get_node_and_resource(const NodePath &p_path) {
	RES res;
	Node *node = get_node_and_resource(p_path, res);
	Array result;
	// The array has two entries in either case, so a script can index it without checking its
	// size; what was not found is nil.
	if (node) {
		result.push_back(node);
	} else {
		result.push_back(Variant());
	}
	if (res.is_valid()) {
		result.push_back(res);
	} else {
		result.push_back(Variant());
	}
	return result;
}

// ---------------------------------------------------------------------------
// [SECTION] Duplication, replacement and instance state
// ---------------------------------------------------------------------------

static void _copy_stored_properties(const Node *p_from, Node *p_to) {
	List<PropertyInfo> plist;
	p_from->get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		// Properties not meant for storage are skipped, as they may be derived or exist for
		// display alone.
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		String name = E->get().name;
		p_to->set(name, p_from->get(name));
	}
}

Node *Node::duplicate(bool p_use_instancing) const {
	Node *node = nullptr;
	bool instanced = false;

	// With instancing, a node that has a scene file is made by loading that scene, which brings
	// its own children along; otherwise a bare node of the same type is created.
	if (p_use_instancing && get_filename() != String()) {
		RES res = ResourceLoader::load(get_filename());
		CHECK_COND_V(!_is_packed_scene(res), nullptr);
		node = _instance_packed_scene(res);
		CHECK_COND_V(!node, nullptr);
		instanced = true;
	} else {
		Object *obj = ObjectTypeDB::instance(get_type());
		CHECK_COND_V(!obj, nullptr);
		node = obj->cast_to<Node>();
		if (!node) {
			memdelete(obj);
		}
		CHECK_COND_V(!node, nullptr);
	}

	if (get_filename() != "") {
		node->set_filename(get_filename());
	}
	_copy_stored_properties(this, node);
	node->set_name(get_name());

	for (int i = 0; i < get_child_count(); i++) {
		Node *child = _child_at(data.children, i);
		// Created by the parent's constructor, so the copy already has its own.
		if (child->data.parent_owned) {
			continue;
		}
		if (instanced && child->data.owner == this) {
			continue; // the instanced scene made this one already
		}
		Node *dup = child->duplicate(p_use_instancing);
		if (!dup) {
			// One failed child fails the whole copy. Deleting the partial copy also frees the
			// children added to it so far.
			memdelete(node);
			return nullptr;
		}
		node->add_child(dup);
	}
	return node;
}

// A new node of the source's class by name; null (reported) when none can be
// made.
static Node *_create_same_type(const Node *p_source) {
	Object *obj = ObjectTypeDB::instance(p_source->get_type());
	if (!obj) {
		print_line("could not duplicate: " + String(p_source->get_type()));
	}
	// The line printed above names the type, which this report does not contain.
	CHECK_COND_V(!obj, nullptr);
	Node *node = obj->cast_to<Node>();
	if (!node) {
		memdelete(obj);
	}
	CHECK_COND_V(!node, nullptr);
	return node;
}

Node *Node::duplicate_and_reown(const Map<Node *, Node *> &p_reown_map) const {
	// The root of the copy must not come from a scene file; nodes below it may, and are instanced
	// by _duplicate_and_reown_node.
	CHECK_COND_V(get_filename() != "", nullptr);
	Node *node = _create_same_type(this);
	if (!node) {
		return nullptr;
	}
	node->set_name(get_name());
	_copy_stored_properties(this, node);
	for (int i = 0; i < get_child_count(); i++) {
		_child_at(data.children, i)->_duplicate_and_reown_node(node, p_reown_map);
	}
	// Signals come last, because both ends of a connection are looked up by path in the finished
	// copy.
	_duplicate_signals(this, node);
	return node;
}

Node *Node::_duplicate_and_reown_node(Node *p_new_parent, const Map<Node *, Node *> &p_reown_map) const {
	// A node whose owner differs from its parent's is left out with its branch. Example: scene
	// root R is owned by S and its child X by R. X is skipped here, since the instance made for R
	// already contains it.
	if (get_owner() != get_parent()->get_owner()) {
		return nullptr;
	}
	Node *node = nullptr;
	if (get_filename() != "") {
		RES res = ResourceLoader::load(get_filename());
		CHECK_COND_V(!_is_packed_scene(res), nullptr);
		node = _instance_packed_scene(res);
		CHECK_COND_V(!node, nullptr);
	} else {
		node = _create_same_type(this);
		if (!node) {
			return nullptr;
		}
	}
	_copy_stored_properties(this, node);
	node->set_name(get_name());
	// Attached before its owner is set, since set_owner accepts only an ancestor.
	p_new_parent->add_child(node);

	Node *owner = get_owner();
	if (owner) {
		const Map<Node *, Node *>::Element *E = p_reown_map.find(owner);
		if (E) {
			owner = E->get();
		}
	}
	if (owner) {
		// The path from the original to the (possibly remapped) owner is followed from the copy,
		// so the owner is the node at the same relative place. If nothing is found there, the copy
		// stays without an owner.
		NodePath p = get_path_to(owner);
		if (owner != this) {
			Node *new_owner = node->get_node(p);
			if (new_owner) {
				node->set_owner(new_owner);
			}
		}
	}
	for (int i = 0; i < get_child_count(); i++) {
		_child_at(data.children, i)->_duplicate_and_reown_node(node, p_reown_map);
	}
	return node;
}

void Node::_duplicate_signals(const Node *p_original, Node *p_copy) const {
	// Only the original and the nodes it owns pass on their connections; other nodes are skipped
	// with everything below them.
	if (this != p_original && get_owner() != p_original) {
		return;
	}
	List<Connection> conns;
	get_all_signal_connections(&conns);
	for (List<Connection>::Element *E = conns.front(); E; E = E->next()) {
		const Connection &c = E->get();
		if (!(c.flags & CONNECT_PERSIST)) {
			continue;
		}
		// Both ends are expressed relative to the original and resolved from the copy, so a
		// connection between two copied nodes links the copies and not the originals.
		NodePath p = p_original->get_path_to(this);
		Node *copy = p_copy->_get_node(p);
		Node *target = c.target ? c.target->cast_to<Node>() : nullptr;
		if (!target) {
			continue;
		}
		NodePath ptarget = p_original->get_path_to(target);
		Node *copytarget = p_copy->_get_node(ptarget);
		if (copy && copytarget) {
			copy->connect(c.signal, copytarget, c.method, c.binds, CONNECT_PERSIST);
		}
	}
	for (int i = 0; i < get_child_count(); i++) {
		_child_at(data.children, i)->_duplicate_signals(p_original, p_copy);
	}
}

namespace {
struct _NodeReplaceByPair {
	String name;
	Variant value;
};
} // namespace

void Node::replace_by(Node *p_node, bool p_keep_data) {
	CHECK_NULL(p_node);
	CHECK_COND(p_node->data.parent);
	// The replacement takes this node's place and children: one of its own
	// ancestors there would make a cycle.
	if (p_node == this || p_node->is_a_parent_of(this)) {
		EXPLAIN("Can't replace a node by itself or by one of its ancestors.");
		CHECK_COND(p_node == this || p_node->is_a_parent_of(this));
	}

	// Owner links are recorded before anything moves, because remove_child drops owners that are
	// no longer ancestors.
	List<Node *> owned = data.owned;
	List<Node *> owned_by_owner;
	Node *owner = data.owner;

	// Values are also read up front, while this node still has its place and children.
	List<_NodeReplaceByPair> replace_data;
	if (p_keep_data) {
		List<PropertyInfo> plist;
		get_property_list(&plist);
		for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
			if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
				continue;
			}
			_NodeReplaceByPair rd;
			rd.name = E->get().name;
			rd.value = get(rd.name);
			replace_data.push_back(rd);
		}
	}

	if (owner) {
		for (int i = 0; i < get_child_count(); i++) {
			_child_at(data.children, i)->get_owned_by(owner, &owned_by_owner);
		}
	}

	Node *parent = data.parent;
	// remove_child resets data.pos to -1, so the position is saved first. add_child appends at the
	// end and move_child then puts the replacement there.
	int pos_in_parent = data.pos;
	if (data.parent) {
		parent->remove_child(this);
		parent->add_child(p_node);
		parent->move_child(p_node, pos_in_parent);
	}

	while (get_child_count()) {
		Node *child = _child_at(data.children, 0);
		remove_child(child);
		// A refused removal leaves the child where it is; without this break the loop would take
		// the same first child forever.
		if (child->data.parent) {
			break;
		}
		p_node->add_child(child);
	}

	// The replacement and the children are in place now, so the ancestor test in set_owner can
	// find the recorded owners. Nodes this node owned pass to the replacement; those of its owner
	// return to that owner.
	p_node->set_owner(owner);
	for (List<Node *>::Element *E = owned.front(); E; E = E->next()) {
		E->get()->set_owner(p_node);
	}
	for (List<Node *>::Element *E = owned_by_owner.front(); E; E = E->next()) {
		E->get()->set_owner(owner);
	}

	p_node->set_filename(get_filename());

	// Set last, so the property setters run with the parent, children and owners already in place.
	// This node is left detached and is not freed.
	for (List<_NodeReplaceByPair>::Element *E = replace_data.front(); E; E = E->next()) {
		p_node->set(E->get().name, E->get().value);
	}
}

void Node::remove_and_skip() {
	// Lifts the owned children of this node up to its parent and then detaches the node. Children
	// without an owner stay with it, and the node is not freed.
	CHECK_COND(!data.parent);

	Node *new_owner = get_owner();
	List<Node *> children;

	// Each removal shifts the list and may run callbacks that change it, so the scan starts over
	// after it. The loop ends after a pass that removed nothing.
	while (true) {
		bool clear = true;
		for (int i = 0; i < data.children.size(); i++) {
			Node *c = _child_at(data.children, i);
			if (!c->get_owner()) {
				continue;
			}
			remove_child(c);
			if (c->data.parent) {
				continue; // refused, reported
			}
			c->_propagate_replace_owner(this, nullptr);
			children.push_back(c);
			clear = false;
			break;
		}
		if (clear) {
			break;
		}
	}

	while (!children.empty()) {
		Node *c = children.front()->get();
		data.parent->add_child(c);
		// Nodes in the moved branch that have no owner now get the owner of the skipped node. This
		// must follow add_child, because the new owner has to be an ancestor.
		c->_propagate_replace_owner(nullptr, new_owner);
		children.pop_front();
	}

	data.parent->remove_child(this);
}

void Node::_propagate_replace_owner(Node *p_owner, Node *p_by_owner) {
	// Passing nullptr as p_owner selects the nodes without an owner, which is how remove_and_skip
	// gives them a new one.
	if (get_owner() == p_owner) {
		set_owner(p_by_owner);
	}
	data.blocked++;
	for (int i = 0; i < data.children.size(); i++) {
		_child_at(data.children, i)->_propagate_replace_owner(p_owner, p_by_owner);
	}
	data.blocked--;
}

void Node::generate_instance_state() {
	List<PropertyInfo> properties;
	get_property_list(&properties);

	data.instance_state.clear();
	for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		const uint32_t mask = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NO_INSTANCE_STATE;
		// Takes properties that have both the storage and the editor bit and lack the
		// NO_INSTANCE_STATE bit; one comparison covers all three, since an extra or a missing bit
		// makes the masked value differ.
		if ((pi.usage & mask) != (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR)) {
			continue;
		}
		data.instance_state[pi.name] = get(pi.name);
	}

	List<GroupInfo> groups;
	get_groups(&groups);
	for (List<GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		if (E->get().persistent) {
			data.instance_groups.push_back(E->get().name);
		}
	}

	List<MethodInfo> signal_list;
	get_signal_list(&signal_list);
	for (List<MethodInfo>::Element *E = signal_list.front(); E; E = E->next()) {
		List<Connection> connections;
		get_signal_connection_list(E->get().name, &connections);
		for (List<Connection>::Element *F = connections.front(); F; F = F->next()) {
			// Connections made without CONNECT_PERSIST belong to the running program and are left
			// out.
			if (F->get().flags & CONNECT_PERSIST) {
				data.instance_connections.push_back(F->get());
			}
		}
	}
}

Vector<Variant> Node::make_binds(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                                 const Variant &p_arg4, const Variant &p_arg5) {
	Vector<Variant> binds;
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (const Variant *arg : args) {
		// The first nil ends the list, so nil cannot be bound and what follows it is dropped: (1,
		// nil, 3) gives just 1.
		if (arg->get_type() == Variant::NIL) {
			break;
		}
		binds.push_back(*arg);
	}
	return binds;
}

void Node::clear_internal_tree_resource_paths() {
	clear_internal_resource_paths();
	for (int i = 0; i < data.children.size(); i++) {
		_child_at(data.children, i)->clear_internal_tree_resource_paths();
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Script interface
// ---------------------------------------------------------------------------

Array Node::_get_children() const {
	Array arr;
	int cc = get_child_count();
	arr.resize(cc);
	for (int i = 0; i < cc; i++) {
		arr[i] = _child_at(data.children, i);
	}
	return arr;
}

Array Node::_get_groups() const {
	Array groups;
	List<GroupInfo> gi;
	get_groups(&gi);
	for (List<GroupInfo>::Element *E = gi.front(); E; E = E->next()) {
		groups.push_back(E->get().name);
	}
	return groups;
}

void Node::print_tree() {
	_print_tree(this);
}

void Node::_print_tree(const Node *p_base) const {
	struct Frame {
		const Node *node;
		int next;
	};
	std::vector<Frame> stack;
	// The base prints as "." and the nodes below it as paths relative to it, each parent before
	// its children.
	print_line(String(p_base->get_path_to(this)));
	stack.push_back({ this, 0 });
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (f.next >= f.node->data.children.size()) {
			stack.pop_back();
			continue;
		}
		const Node *c = _child_at(f.node->data.children, f.next++);
		print_line(String(p_base->get_path_to(c)));
		stack.push_back({ c, 0 });
	}
}

static void _Node_debug_sn(Object *p_obj) {
	Node *n = p_obj->cast_to<Node>();
	if (!n) {
		return;
	}
	// A stray node is one outside any tree. The nodes of a detached branch are reported one by
	// one, with the path from the branch's top node, such as "Branch/Leaf".
	if (n->is_inside_tree()) {
		return;
	}
	Node *p = n;
	while (p->get_parent()) {
		p = p->get_parent();
	}
	String path;
	if (p == n) {
		path = n->get_name();
	} else {
		path = String(p->get_name()) + "/" + String(p->get_path_to(n));
	}
	print_line(itos(p_obj->get_instance_ID()) + "- Stray Node: " + path + " (Type: " + n->get_type() + ")");
}

void Node::_print_stray_nodes() {
	print_stray_nodes();
}

void Node::print_stray_nodes() {
	ObjectDB::debug_objects(_Node_debug_sn);
}

static void _add_nodes_to_options(const Node *p_base, const Node *p_node, List<String> *r_options) {
	// The base is offered even without an owner; other nodes without one are left out with their
	// branches.
	if (p_node != p_base && !p_node->get_owner()) {
		return;
	}
	String n = p_base->get_path_to(p_node);
	// Quoted, so that the option can stand as a string argument in a script.
	r_options->push_back("\"" + n + "\"");
	for (int i = 0; i < p_node->get_child_count(); i++) {
		_add_nodes_to_options(p_base, p_node->get_child(i), r_options);
	}
}

void Node::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String pf = p_function;
	// Paths are offered for the first argument of these two methods alone; the base class adds its
	// own options in each case.
	if ((pf == "has_node" || pf == "get_node") && p_idx == 0) {
		_add_nodes_to_options(this, this, r_options);
	}
	Object::get_argument_options(p_function, p_idx, r_options);
}

void Node::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_name", "name"), &Node::set_name);
	ObjectTypeDB::bind_method(_MD("get_name"), &Node::get_name);
	ObjectTypeDB::bind_method(_MD("add_child", "node:Node"), &Node::add_child);
	ObjectTypeDB::bind_method(_MD("remove_child", "node:Node"), &Node::remove_child);
	ObjectTypeDB::bind_method(_MD("get_child_count"), &Node::get_child_count);
	// Scripts get Array-returning wrappers here and for get_groups and get_node_and_resource,
	// whose C++ forms fill an output parameter, which the bound versions return instead.
	ObjectTypeDB::bind_method(_MD("get_children"), &Node::_get_children);
	ObjectTypeDB::bind_method(_MD("get_child:Node", "idx"), &Node::get_child);
	ObjectTypeDB::bind_method(_MD("has_node", "path"), &Node::has_node);
	ObjectTypeDB::bind_method(_MD("get_node:Node", "path"), &Node::get_node);
	ObjectTypeDB::bind_method(_MD("get_parent:Parent"), &Node::get_parent);
	ObjectTypeDB::bind_method(_MD("find_node:Node", "mask", "recursive", "owned"), &Node::find_node, DEFVAL(true), DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("has_node_and_resource", "path"), &Node::has_node_and_resource);
	ObjectTypeDB::bind_method(_MD("get_node_and_resource", "path"), &Node::_get_node_and_resource);

	ObjectTypeDB::bind_method(_MD("is_inside_tree"), &Node::is_inside_tree);
	ObjectTypeDB::bind_method(_MD("is_a_parent_of", "node:Node"), &Node::is_a_parent_of);
	ObjectTypeDB::bind_method(_MD("is_greater_than", "node:Node"), &Node::is_greater_than);
	ObjectTypeDB::bind_method(_MD("get_path"), &Node::get_path);
	ObjectTypeDB::bind_method(_MD("get_path_to", "node:Node"), &Node::get_path_to);
	ObjectTypeDB::bind_method(_MD("add_to_group", "group"), &Node::add_to_group, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("remove_from_group", "group"), &Node::remove_from_group);
	ObjectTypeDB::bind_method(_MD("is_in_group", "group"), &Node::is_in_group);
	ObjectTypeDB::bind_method(_MD("move_child", "child_node:Node", "to_pos"), &Node::move_child);
	ObjectTypeDB::bind_method(_MD("get_groups"), &Node::_get_groups);
	ObjectTypeDB::bind_method(_MD("raise"), &Node::raise);
	ObjectTypeDB::bind_method(_MD("set_owner", "owner:Node"), &Node::set_owner);
	ObjectTypeDB::bind_method(_MD("get_owner:Node"), &Node::get_owner);
	ObjectTypeDB::bind_method(_MD("remove_and_skip"), &Node::remove_and_skip);
	ObjectTypeDB::bind_method(_MD("get_index"), &Node::get_index);
	ObjectTypeDB::bind_method(_MD("print_tree"), &Node::print_tree);
	ObjectTypeDB::bind_method(_MD("set_filename", "filename"), &Node::set_filename);
	ObjectTypeDB::bind_method(_MD("get_filename"), &Node::get_filename);
	ObjectTypeDB::bind_method(_MD("propagate_notification", "what"), &Node::propagate_notification);
	ObjectTypeDB::bind_method(_MD("set_fixed_process", "enable"), &Node::set_fixed_process);
	ObjectTypeDB::bind_method(_MD("get_fixed_process_delta_time"), &Node::get_fixed_process_delta_time);
	ObjectTypeDB::bind_method(_MD("is_fixed_processing"), &Node::is_fixed_processing);
	ObjectTypeDB::bind_method(_MD("set_process", "enable"), &Node::set_process);
	ObjectTypeDB::bind_method(_MD("get_process_delta_time"), &Node::get_process_delta_time);
	ObjectTypeDB::bind_method(_MD("is_processing"), &Node::is_processing);
	ObjectTypeDB::bind_method(_MD("set_process_input", "enable"), &Node::set_process_input);
	ObjectTypeDB::bind_method(_MD("is_processing_input"), &Node::is_processing_input);
	ObjectTypeDB::bind_method(_MD("set_process_unhandled_input", "enable"), &Node::set_process_unhandled_input);
	ObjectTypeDB::bind_method(_MD("is_processing_unhandled_input"), &Node::is_processing_unhandled_input);
	ObjectTypeDB::bind_method(_MD("set_process_unhandled_key_input", "enable"), &Node::set_process_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("is_processing_unhandled_key_input"), &Node::is_processing_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("set_pause_mode", "mode"), &Node::set_pause_mode);
	ObjectTypeDB::bind_method(_MD("get_pause_mode"), &Node::get_pause_mode);
	ObjectTypeDB::bind_method(_MD("can_process"), &Node::can_process);
	ObjectTypeDB::bind_method(_MD("print_stray_nodes"), &Node::_print_stray_nodes);
	ObjectTypeDB::bind_method(_MD("get_position_in_parent"), &Node::get_position_in_parent);
	ObjectTypeDB::bind_method(_MD("get_tree:SceneTree"), &Node::get_tree);
	ObjectTypeDB::bind_method(_MD("duplicate:Node", "use_instancing"), &Node::duplicate, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("replace_by", "node:Node", "keep_data"), &Node::replace_by, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_viewport"), &Node::get_viewport);
	// The script name differs from the C++ one: queue_free calls queue_delete.
	ObjectTypeDB::bind_method(_MD("queue_free"), &Node::queue_delete);

	BIND_CONSTANT(NOTIFICATION_ENTER_TREE);
	BIND_CONSTANT(NOTIFICATION_EXIT_TREE);
	BIND_CONSTANT(NOTIFICATION_MOVED_IN_PARENT);
	BIND_CONSTANT(NOTIFICATION_READY);
	BIND_CONSTANT(NOTIFICATION_FIXED_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PARENTED);
	BIND_CONSTANT(NOTIFICATION_UNPARENTED);
	BIND_CONSTANT(NOTIFICATION_PAUSED);
	BIND_CONSTANT(NOTIFICATION_UNPAUSED);
	BIND_CONSTANT(PAUSE_MODE_INHERIT);
	BIND_CONSTANT(PAUSE_MODE_STOP);
	BIND_CONSTANT(PAUSE_MODE_PROCESS);

	ObjectTypeDB::add_signal("Node", MethodInfo("renamed"));
	ObjectTypeDB::add_signal("Node", MethodInfo("enter_tree"));
	ObjectTypeDB::add_signal("Node", MethodInfo("exit_tree"));

	// The names in the hint stand for 0, 1 and 2 in this order, so they have to follow the order
	// of the PauseMode values.
	ObjectTypeDB::add_property("Node",
	                           PropertyInfo(Variant::INT, "process/pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process",
	                                        PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO),
	                           StringName("set_pause_mode"), StringName("get_pause_mode"));
}
