#pragma once

// SceneTree: the default main loop. The OS drives it (init, then per frame
// any number of fixed steps and one idle frame, input events, window-manager
// notifications, finish); the tree turns those calls into node callbacks.
//
// It owns the root viewport "root", under which every scene lives; delivers
// fixed-process and process notifications through the groups "fixed_process"
// and "idle_process" (members in tree order, only those that can process);
// hands input and the world update to the viewports through the group
// "_viewports"; runs the deferred and unique group calls; frees the nodes
// queued for deletion after every step (by instance ID, so an object freed
// meanwhile is simply not found); and reports the quit request to the OS.
//
// Group walks copy their member list first and skip nodes that leave the
// tree while any walk runs (the skip set), so called methods may add, remove
// or free nodes. Main thread only, except queue_delete, which takes the tree
// lock (recursive) that also covers the whole flush of the deletion queue.
//
// Sections: main loop; groups and group calls; scenes, pause and stretch;
// live editing and debugger hooks; debug visuals; script interface.

#include "core/color.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/self_list.h"
#include "core/set.h"
#include "scene/main/node.h"
#include "scene/resources/material.h"

class Mesh;

class Viewport;

class SceneTree : public MainLoop {
	OV_CLASS(SceneTree, MainLoop);

public:
	enum StretchMode : int {
		STRETCH_MODE_DISABLED,
		STRETCH_MODE_2D,
		STRETCH_MODE_VIEWPORT,
	};

	enum StretchAspect : int {
		STRETCH_ASPECT_IGNORE,
		STRETCH_ASPECT_KEEP,
		STRETCH_ASPECT_KEEP_WIDTH,
		STRETCH_ASPECT_KEEP_HEIGHT,
	};

	enum CallGroupFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		GROUP_CALL_MULTILEVEL = 8,
	};

	struct Group {
		Vector<Node *> nodes;
		uint64_t last_tree_version = 0; // 0: sort at the next walk
	};

	// A pending unique call: group first, then method, each by identity.
	struct UGCall {
		StringName group;
		StringName call;
		bool operator<(const UGCall &p_with) const {
			return group == p_with.group ? call < p_with.call : group < p_with.group;
		}
	};

private:
	Mutex *tree_lock = nullptr;
	Viewport *root = nullptr;

	uint64_t tree_version = 1;
	float fixed_process_time = 1;
	float idle_process_time = 1;
	bool accept_quit = true;
	uint32_t last_id = 1;

	bool editor_hint = false;
	bool debug_collisions_hint = false;
	bool debug_navigation_hint = false;
	bool pause = false;

	Map<StringName, Group> group_map;
	bool _quit = false;
	bool input_handled = false;
	Size2 last_screen_size;
	StringName tree_changed_name = "tree_changed";
	StringName node_removed_name = "node_removed";

	int64_t current_frame = 0;
	uint64_t transform_flush_count = 0;
	int node_count = 0;

	int call_lock = 0;
	Set<Node *> call_skip;

	StretchMode stretch_mode = STRETCH_MODE_DISABLED;
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
	int stretch_min_w = 0;
	int stretch_min_h = 0;

	List<uint32_t> delete_queue;

	Map<UGCall, Vector<Variant>> unique_group_calls;
	bool ugc_locked = false;

	Node *current_scene = nullptr;

	// 3D nodes whose global transform changed since the last flush; each
	// carries its own element and links itself in.
	SelfList<Node>::List xform_change_list;

	Color debug_collisions_color;
	Color debug_collision_contact_color;
	Color debug_navigation_color;
	Color debug_navigation_disabled_color;
	int collision_debug_contacts = 0;
	Ref<Material> navigation_material;
	Ref<Material> navigation_disabled_material;
	Ref<Material> collision_material;
	Ref<Mesh> debug_contact_mesh;

	Ref<Material> _debug_line_material(Ref<Material> &r_slot, const Color &p_color);

	// Live editing (only used while a script debugger exists).
	NodePath live_edit_root;
	String live_edit_scene;
	Map<int, NodePath> live_edit_node_path_cache;
	Map<int, String> live_edit_resource_cache;
	Map<String, Set<Node *>> live_scene_edit_cache;
	Map<Node *, Map<uint32_t, Node *>> live_edit_remove_list;
	ScriptDebugger::LiveEditFuncs live_edit_funcs;

	void _flush_ugc();
	void _flush_delete_queue();
	void _update_group_order(Group &g);
	void _update_root_rect();

	Array _get_nodes_in_group(const StringName &p_group);
	Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	void _change_scene(Node *p_to);

	// The walk prologue every group operation shares: null when the group is
	// missing or empty, else its sorted members copied into r_nodes.
	bool _copy_group(const StringName &p_group, Vector<Node *> &r_nodes);
	void _end_walk();

	friend class Node;
	friend class Viewport;
	friend class CanvasItem; // queues itself on xform_change_list
	friend class Spatial;    // the same

	void tree_changed();
	void node_removed(Node *p_node);

	void _live_edit_add_instance(Node *p_node);
	void _live_edit_remove_instance(Node *p_node);

	// Nodes of the edited scene's live instances below the edited root, as
	// instance IDs (a step may delete instances).
	void _live_edit_instances(Vector<uint32_t> &r_ids);
	// The node at the path cached under p_id in each live instance, looked up
	// again by instance ID before each is handed to p_apply (a step may
	// free instances).
	template <class F>
	void _live_edit_each_node(int p_id, F p_apply);
	// The resource cached under p_id, when it is still loaded.
	RES _live_edit_resource(int p_id) const;

	static void _debugger_request_tree(void *p_ud);
	static void _fill_array(Node *p_node, Array &r_array, int p_level);

	static void _live_edit_node_path_funcs(void *p_self, const NodePath &p_path, int p_id) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_node_path_func(p_path, p_id); }
	static void _live_edit_res_path_funcs(void *p_self, const String &p_path, int p_id) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_res_path_func(p_path, p_id); }
	static void _live_edit_node_set_funcs(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_node_set_func(p_id, p_prop, p_value); }
	static void _live_edit_node_set_res_funcs(void *p_self, int p_id, const StringName &p_prop, const String &p_value) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_node_set_res_func(p_id, p_prop, p_value); }
	static void _live_edit_node_call_funcs(void *p_self, int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_node_call_func(p_id, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5); }
	static void _live_edit_res_set_funcs(void *p_self, int p_id, const StringName &p_prop, const Variant &p_value) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_res_set_func(p_id, p_prop, p_value); }
	static void _live_edit_res_set_res_funcs(void *p_self, int p_id, const StringName &p_prop, const String &p_value) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_res_set_res_func(p_id, p_prop, p_value); }
	static void _live_edit_res_call_funcs(void *p_self, int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_res_call_func(p_id, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5); }
	static void _live_edit_root_funcs(void *p_self, const NodePath &p_scene_path, const String &p_scene_from) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_root_func(p_scene_path, p_scene_from); }
	static void _live_edit_create_node_funcs(void *p_self, const NodePath &p_parent, const String &p_type, const String &p_name) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_create_node_func(p_parent, p_type, p_name); }
	static void _live_edit_instance_node_funcs(void *p_self, const NodePath &p_parent, const String &p_path, const String &p_name) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_instance_node_func(p_parent, p_path, p_name); }
	static void _live_edit_remove_node_funcs(void *p_self, const NodePath &p_at) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_remove_node_func(p_at); }
	static void _live_edit_remove_and_keep_node_funcs(void *p_self, const NodePath &p_at, uint32_t p_keep_id) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_remove_and_keep_node_func(p_at, p_keep_id); }
	static void _live_edit_restore_node_funcs(void *p_self, uint32_t p_id, const NodePath &p_at, int p_at_pos) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_restore_node_func(p_id, p_at, p_at_pos); }
	static void _live_edit_duplicate_node_funcs(void *p_self, const NodePath &p_at, const String &p_new_name) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_duplicate_node_func(p_at, p_new_name); }
	static void _live_edit_reparent_node_funcs(void *p_self, const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos) { reinterpret_cast<SceneTree *>(p_self)->_live_edit_reparent_node_func(p_at, p_new_place, p_new_name, p_at_pos); }

protected:
	void _notification(int p_notification);
	static void _bind_methods();

public:
	static SceneTree *singleton;
	static SceneTree *get_singleton() { return singleton; }

	// ---- main loop
	void input_text(const String &p_text) override;
	void input_event(const InputEvent &p_event) override;
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	void finish() override;

	void queue_delete(Object *p_object);
	void _flush_transform_notifications();

	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }
	uint32_t get_last_event_id() const { return last_id; }

	void quit() { _quit = true; }
	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	void set_editor_hint(bool p_enabled) { editor_hint = p_enabled; }
	bool is_editor_hint() const { return editor_hint; }

	Viewport *get_root() const { return root; }
	int64_t get_frame() const { return current_frame; }
	// Counts the flushes of the transform-change list: nodes that react to
	// a transform change by changing another node's use it to act at most
	// once per flush.
	uint64_t get_transform_flush_count() const { return transform_flush_count; }
	int get_node_count() const { return node_count; }
	uint64_t get_tree_version() const { return tree_version; }

	float get_fixed_process_time() const { return fixed_process_time; }
	float get_idle_process_time() const { return idle_process_time; }

	// ---- groups and group calls
	void call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
	                const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
	                const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	void set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value);
	void _call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input);
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);
	bool has_group(const StringName &p_group) const { return group_map.has(p_group); }

	// ---- scenes, pause and stretch
	void set_current_scene(Node *p_scene);
	Node *get_current_scene() const { return current_scene; }
	void add_current_scene(Node *p_current);
	Error change_scene(const String &p_path);
	Error change_scene_to(const RES &p_scene);
	Error reload_current_scene();

	void set_pause(bool p_enabled);
	bool is_paused() const { return pause; }

	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize);

	// ---- live editing
	void _live_edit_node_path_func(const NodePath &p_path, int p_id);
	void _live_edit_res_path_func(const String &p_path, int p_id);
	void _live_edit_node_set_func(int p_id, const StringName &p_prop, const Variant &p_value);
	void _live_edit_node_set_res_func(int p_id, const StringName &p_prop, const String &p_value);
	void _live_edit_node_call_func(int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);
	void _live_edit_res_set_func(int p_id, const StringName &p_prop, const Variant &p_value);
	void _live_edit_res_set_res_func(int p_id, const StringName &p_prop, const String &p_value);
	void _live_edit_res_call_func(int p_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);
	void _live_edit_root_func(const NodePath &p_scene_path, const String &p_scene_from);
	void _live_edit_create_node_func(const NodePath &p_parent, const String &p_type, const String &p_name);
	void _live_edit_instance_node_func(const NodePath &p_parent, const String &p_path, const String &p_name);
	void _live_edit_remove_node_func(const NodePath &p_at);
	void _live_edit_remove_and_keep_node_func(const NodePath &p_at, uint32_t p_keep_id);
	void _live_edit_restore_node_func(uint32_t p_id, const NodePath &p_at, int p_at_pos);
	void _live_edit_duplicate_node_func(const NodePath &p_at, const String &p_new_name);
	void _live_edit_reparent_node_func(const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos);
	const ScriptDebugger::LiveEditFuncs *get_live_edit_funcs() const { return &live_edit_funcs; }

	// ---- debug visuals
	void set_debug_collisions_hint(bool p_enabled) { debug_collisions_hint = p_enabled; }
	bool is_debugging_collisions_hint() const { return debug_collisions_hint; }
	void set_debug_navigation_hint(bool p_enabled) { debug_navigation_hint = p_enabled; }
	bool is_debugging_navigation_hint() const { return debug_navigation_hint; }

	void set_debug_collisions_color(const Color &p_color) { debug_collisions_color = p_color; }
	Color get_debug_collisions_color() const { return debug_collisions_color; }
	void set_debug_collision_contact_color(const Color &p_color) { debug_collision_contact_color = p_color; }
	Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
	void set_debug_navigation_color(const Color &p_color) { debug_navigation_color = p_color; }
	Color get_debug_navigation_color() const { return debug_navigation_color; }
	void set_debug_navigation_disabled_color(const Color &p_color) { debug_navigation_disabled_color = p_color; }
	Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }
	int get_collision_debug_contacts() const { return collision_debug_contacts; }
	// Shared unshaded line materials, and the contact marker (an octahedron
	// 0.2 across, unlit in the contact colour), built on first request with
	// the colour of that moment.
	Ref<Material> get_debug_navigation_material();
	Ref<Material> get_debug_navigation_disabled_material();
	Ref<Material> get_debug_collision_material();
	Ref<Mesh> get_debug_contact_mesh();

	SceneTree();
	~SceneTree();
};
