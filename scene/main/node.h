#pragma once

// Node: the element of every scene. A named object with an ordered list of
// children, at most one parent, an optional owner, a table of groups, a pause
// mode and five processing switches.
//
// Invariants (checked by the tree fuzzer after every operation):
// - a node is in P's children exactly when its parent is P, and then its pos
//   is its index there; sibling names are unique after add_child/set_name;
// - owner, when set, is a proper ancestor, and the node stands once in the
//   owner's owned list, at owned_entry;
// - outside a tree: tree null, inside_tree false, depth -1, viewport null;
//   inside: depth is the parent's + 1 (1 for the tree's root), every group of
//   `grouped` is registered with the tree, and the tree counts the node;
// - a parent owns its children (deleting a node deletes its subtree); an
//   owner only records.
//
// Structural changes of a node's children (attach, detach, move) are refused
// while that node walks its children (`blocked` above 0). A node is never
// deleted while it, or its parent, walks children, or while one of its own
// callbacks runs: the deletion is refused with a report pointing at
// queue_free, so no walk is left holding a dangling pointer.
//
// The engine's own walks over a subtree (entering, ready, leaving,
// notification propagation, owner validation, deletion) keep an explicit
// stack on the heap, so trees of any depth are safe.
//
// Sections: data; child management; entering and leaving the tree;
// processing, pause and groups; paths; duplication and instance state;
// script interface.

#include "core/map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/resource.h"

class Viewport;
class SceneTree;

class Node : public Object {
	OV_CLASS(Node, Object);

public:
	enum PauseMode : int {
		PAUSE_MODE_INHERIT,
		PAUSE_MODE_STOP,
		PAUSE_MODE_PROCESS,
	};

	struct GroupData {
		bool persistent = false;
	};

	struct GroupInfo {
		String name;
		bool persistent = false;
	};

	// Tree order, the earlier first.
	struct Comparator {
		bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
	};

	enum {
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_FIXED_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20, // sent to the root of a new scene instance
	};

private:
	struct Data {
		String filename;
		Dictionary instance_state;
		Vector<StringName> instance_groups;
		Vector<Connection> instance_connections;

		Node *parent = nullptr;
		Node *owner = nullptr;
		Vector<Node *> children;
		// Set once by the Control constructor: walks over children that
		// look only at GUI controls (the pointer search, the containers)
		// tell them apart by this byte, next to `children`, instead of a
		// virtual type query per child.
		bool gui_control = false;
		int pos = -1;
		int depth = -1;
		int blocked = 0; // walks over `children` in progress
		// Above 0 while the node frees its children: the list is empty then,
		// and children that still name this node as parent wait their turn.
		int children_waiting = 0;
		StringName name;
		SceneTree *tree = nullptr;
		bool inside_tree = false;
		Viewport *viewport = nullptr;

		HashMap<StringName, GroupData, StringNameHasher> grouped;
		List<Node *>::Element *owned_entry = nullptr;
		List<Node *> owned;

		PauseMode pause_mode = PAUSE_MODE_INHERIT;
		Node *pause_owner = nullptr;

		bool fixed_process_on = false;
		bool idle_process_on = false;
		bool input_on = false;
		bool unhandled_input_on = false;
		bool unhandled_key_input_on = false;

		bool parent_owned = false;
		bool in_constructor = true;

		// Callbacks of this node running now (notifications the engine sends
		// it, its script's life-cycle calls); deletion is refused meanwhile.
		int in_callback = 0;
	} data;

	void _print_tree(const Node *p_base) const;
	Node *_duplicate_and_reown_node(Node *p_new_parent, const Map<Node *, Node *> &p_reown_map) const;
	void _duplicate_signals(const Node *p_original, Node *p_copy) const;
	void _propagate_reverse_notification(int p_notification);
	void _propagate_deferred_notification(int p_notification, bool p_reverse);
	void _propagate_enter_tree();
	// The group of this node's viewport that delivers one kind of input
	// ("_vp_input", "_vp_unhandled_input", "_vp_unhandled_key_input" + the
	// viewport's instance ID), and switching membership of it.
	String _viewport_input_group(const char *p_prefix) const;
	void _set_viewport_input(bool &r_flag, bool p_enable, const char *p_prefix);
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_validate_owner();
	void _propagate_pause_owner(Node *p_owner);
	void _enter_tree_self();
	void _exit_tree_self();
	void _print_stray_nodes();
	Array _get_children() const;
	Array _get_groups() const;
	Array _get_node_and_resource(const NodePath &p_path);
	void _set_tree(SceneTree *p_tree);
	void _remove_child(Node *p_child, bool p_validate_owners);
	void _delete_children();
	bool _can_be_deleted() const;

	// Process-wide renaming state.
	static bool node_hrcr;
	static std::atomic<int32_t> node_hrcr_count;

	friend class SceneTree;
	friend class Viewport;

protected:
	void _block() { data.blocked++; }
	void _unblock() { data.blocked--; }
	void _set_gui_control() { data.gui_control = true; }
	// The children in order, for a walk that reads the count itself and
	// makes no structural change; valid until the children change.
	Node *const *_get_children_ptr() const { return data.children.ptr(); }

	void _notification(int p_notification);

	virtual void add_child_notify(Node *p_child);
	virtual void remove_child_notify(Node *p_child);
	virtual void move_child_notify(Node *p_child);

	bool _use_builtin_script() const override { return true; }

	static void _bind_methods();

public:
	// Unchecked forms for scene instancing, which builds trees whose names
	// and owners are known already: no validation, no signal, no ancestry
	// check.
	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _set_owner_nocheck(Node *p_owner);
	void _set_name_nocheck(const StringName &p_name) { data.name = p_name; }

	// A notification the engine sends this node as one of its callbacks
	// (deletion of the node is refused while it runs).
	void _notify_callback(int p_notification, bool p_reversed = false);

	// ---- data model and child management
	StringName get_name() const { return data.name; }
	void set_name(const String &p_name);

	void add_child(Node *p_child);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();

	int get_child_count() const { return data.children.size(); }
	bool is_gui_control() const { return data.gui_control; }
	// Where `children` and the control flag lie, for walks that prefetch.
	const void *_get_children_hint() const { return &data.children; }
	Node *get_child(int p_index) const;
	Node *get_parent() const { return data.parent; }
	int get_index() const { return data.pos; }
	int get_position_in_parent() const { return data.pos; }

	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	void get_owned_by(Node *p_by, List<Node *> *p_owned);

	bool is_a_parent_of(const Node *p_node) const;
	bool is_greater_than(const Node *p_node) const;

	String validate_child_name(const String &p_name) const;
	void _validate_child_name(Node *p_child);

	static void set_human_readable_collision_renaming(bool p_enabled);
	static void init_node_hrcr();

	// ---- the tree
	bool is_inside_tree() const { return data.inside_tree; }
	SceneTree *get_tree() const;
	Viewport *get_viewport() const { return data.viewport; }
	int get_depth() const { return data.depth; }

	void propagate_notification(int p_notification);

	// ---- processing, pause and groups
	void set_fixed_process(bool p_process);
	float get_fixed_process_delta_time() const;
	bool is_fixed_processing() const { return data.fixed_process_on; }

	void set_process(bool p_idle_process);
	float get_process_delta_time() const;
	bool is_processing() const { return data.idle_process_on; }

	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.input_on; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.unhandled_input_on; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.unhandled_key_input_on; }

	void set_pause_mode(PauseMode p_mode);
	PauseMode get_pause_mode() const { return data.pause_mode; }
	bool can_process() const;

	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const;
	void get_groups(List<GroupInfo> *p_groups) const;

	void queue_delete();

	// ---- paths
	bool has_node(const NodePath &p_path) const;
	Node *get_node(const NodePath &p_path) const;
	Node *_get_node(const NodePath &p_path) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	bool has_node_and_resource(const NodePath &p_path) const;
	Node *get_node_and_resource(const NodePath &p_path, RES &r_res) const;
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;

	// ---- duplication, replacement and instance state
	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }

	void generate_instance_state();
	Dictionary get_instance_state() const { return data.instance_state; }
	Vector<StringName> get_instance_groups() const { return data.instance_groups; }
	Vector<Connection> get_instance_connections() const { return data.instance_connections; }

	Node *duplicate(bool p_use_instancing = false) const;
	Node *duplicate_and_reown(const Map<Node *, Node *> &p_reown_map) const;
	void replace_by(Node *p_node, bool p_keep_data = false);
	void remove_and_skip();
	void _propagate_replace_owner(Node *p_owner, Node *p_by_owner);

	static Vector<Variant> make_binds(const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
	                                  const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());

	void clear_internal_tree_resource_paths();

	// ---- script interface helpers
	void print_tree();
	static void print_stray_nodes();
	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	Node();
	~Node();
};
