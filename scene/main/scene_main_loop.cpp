/*
 * Drives the running scene: start, fixed steps, idle frames, input, deletion and shutdown. Both
 * kinds of step signal first, then notify the processing nodes of a group, and end by flushing
 * postponed unique calls, transform notifications and the deletion queue. Group walks go over a
 * copy of the member list; call_lock counts the walks in progress and call_skip collects nodes
 * removed meanwhile, so a callback may remove nodes the walk has yet to reach. The live-editing
 * part repeats a debugger command on the running instances of the edited scene, addressing them by
 * object ID because one step may delete the next instance.
 */
#include "scene/main/scene_main_loop.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort.h"
#include "scene/main/viewport.h"
#include "scene/resources/mesh.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

#include <cmath>
#include <vector>

SceneTree *SceneTree::singleton = nullptr;

namespace {

// The names every frame and every fixed step signals and notifies by,
// interned once instead of looked up from their text each time.
struct SceneTreeFrameNames {
	StaticStringName fixed_frame{ "fixed_frame" };
	StaticStringName fixed_process{ "fixed_process" };
	StaticStringName idle_frame{ "idle_frame" };
	StaticStringName idle_process{ "idle_process" };
};
SceneTreeFrameNames frame_names;

} // namespace

static bool _tree_is_packed_scene(const RES &p_res) {
	return p_res.is_valid() && p_res->is_type("PackedScene");
}

static Node *_tree_instance_packed_scene(const RES &p_res) {
	const Ref<PackedScene> scene = p_res;
	return scene.is_valid() ? scene->instance(false) : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Main loop
// ---------------------------------------------------------------------------

void SceneTree::tree_changed() {
	// A new version makes the stored order of the groups stale, and _update_group_order sorts a
	// group again when it is next used. A burst of changes to the tree thus costs one sort per
	// group used afterwards.
	tree_version++;
	emit_signal(tree_changed_name);
}

void SceneTree::node_removed(Node *p_node) {
	if (current_scene == p_node) {
		current_scene = nullptr;
	}
	emit_signal(node_removed_name, p_node);
	// Running walks still hold the pointer in their copied lists, so the node is marked to be
	// skipped. The mark stays until the outermost walk ends: a node taken out and put back during
	// a walk is left out for the rest of it.
	if (call_lock > 0) {
		call_skip.insert(p_node);
	}
}

void SceneTree::init() {
	input_handled = false;
	pause = false;
	root->_set_tree(this);
	MainLoop::init();
}

bool SceneTree::iteration(float p_time) {
	current_frame++;
	_flush_transform_notifications();
	// The script's answer is not the tree's; but a script that gave no
	// instance leaves no game to run (its exit code was set then).
	MainLoop::iteration(p_time);
	if (init_has_failed()) {
		return true;
	}
	fixed_process_time = p_time;
	emit_signal(frame_names.fixed_frame.get());
	_notify_group_pause(frame_names.fixed_process.get(), Node::NOTIFICATION_FIXED_PROCESS);
	// Unique calls come before the second transform flush because the methods they run may move
	// nodes, and those moves should be delivered before update_worlds is called.
	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, SceneStringNames::get_singleton()->_viewports, SceneStringNames::get_singleton()->update_worlds);
	// Deletion comes last, so an object queued by a callback stays usable through the rest of the
	// step. The quit flag is read after it, so a quit requested during the step lets the step
	// finish.
	_flush_delete_queue();
	return _quit;
}

bool SceneTree::idle(float p_time) {
	MainLoop::idle(p_time);
	idle_process_time = p_time;
	emit_signal(frame_names.idle_frame.get());
	_flush_transform_notifications();
	_notify_group_pause(frame_names.idle_process.get(), Node::NOTIFICATION_PROCESS);

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	Size2 win_size = Size2(vm.width, vm.height);
	if (win_size != last_screen_size) {
		// last_screen_size is updated first because _update_root_rect reads it, and the signal
		// comes after both, so its receivers find the root already fitted to the new window.
		last_screen_size = win_size;
		_update_root_rect();
		emit_signal("screen_resized");
	}

	_flush_ugc();
	_flush_transform_notifications();
	call_group(GROUP_CALL_REALTIME, SceneStringNames::get_singleton()->_viewports, SceneStringNames::get_singleton()->update_worlds);
	_flush_delete_queue();
	return _quit;
}

void SceneTree::input_text(const String &p_text) {
	// The text goes in the method-name position with no arguments; which
	// method of the members takes it is not settled.
	call_group(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, "input", p_text);
}

void SceneTree::input_event(const InputEvent &p_event) {
	if (is_editor_hint() && (p_event.type == InputEvent::JOYSTICK_MOTION || p_event.type == InputEvent::JOYSTICK_BUTTON)) {
		return;
	}
	// Cleared for each event. Once it is set, _call_input_pause stops its walk and the unhandled
	// pass below is left out.
	input_handled = false;

	InputEvent ev = p_event;
	ev.ID = ++last_id;

	MainLoop::input_event(ev);

	// One boxed copy for both passes: boxing an event allocates.
	const Variant boxed = ev;
	call_group(GROUP_CALL_REALTIME, SceneStringNames::get_singleton()->_viewports, SceneStringNames::get_singleton()->_vp_input, boxed);

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->is_remote()) {
		if (ev.type == InputEvent::KEY && ev.key.pressed && !ev.key.echo && ev.key.scancode == KEY_F8) {
			debugger->request_quit();
		}
	}

	// Calls postponed by the handlers run before the flag is tested, so a handler that marks the
	// event as handled in a deferred call still keeps it from the unhandled pass.
	_flush_ugc();
	MessageQueue::get_singleton()->flush();

	if (input_handled) {
		return;
	}
	call_group(GROUP_CALL_REALTIME, SceneStringNames::get_singleton()->_viewports, SceneStringNames::get_singleton()->_vp_unhandled_input, boxed);
	input_handled = true;
	_flush_ugc();
	MessageQueue::get_singleton()->flush();
}

void SceneTree::finish() {
	// Queued objects go while the tree is still whole, then postponed calls run, and the base
	// class finishes before root is taken out of the tree and freed.
	_flush_delete_queue();
	_flush_ugc();
	MainLoop::finish();
	if (root) {
		root->_set_tree(nullptr);
		memdelete(root);
		root = nullptr;
	}
}

void SceneTree::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_WM_QUIT_REQUEST: {
			// The nodes hear of the request even when accept_quit is off, which lets a game ask
			// the player and call quit itself. The flag set below is read at the end of a step or
			// idle frame, so the loop does not stop at once.
			get_root()->propagate_notification(p_notification);
			if (accept_quit) {
				_quit = true;
			}
		} break;
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING: {
			get_root()->propagate_notification(p_notification);
		} break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST: {
			notify_group(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, "input", NOTIFICATION_WM_UNFOCUS_REQUEST);
		} break;
		default:
			break;
	}
}

void SceneTree::queue_delete(Object *p_object) {
	MutexLock lock(tree_lock);
	CHECK_NULL(p_object);
	// A reference-counted object is freed by its last reference: freeing it
	// here as well would leave those references dangling.
	if (p_object->cast_to<Reference>()) {
		EXPLAIN("Can't queue a reference-counted object for deletion.");
		CHECK_COND(p_object->cast_to<Reference>());
	}
	p_object->_set_queued_for_deletion(true);
	// The queue keeps the ID, not the pointer: an object freed by other means before the flush, or
	// queued twice, is no longer found by its ID and is skipped.
	delete_queue.push_back(p_object->get_instance_ID());
}

void SceneTree::_flush_delete_queue() {
	MutexLock lock(tree_lock);
	// The size is read again each round, so objects queued by a destructor during the flush are
	// deleted in the same flush.
	while (delete_queue.size()) {
		Object *obj = ObjectDB::get_instance(delete_queue.front()->get());
		if (obj) {
			memdelete(obj);
		}
		delete_queue.pop_front();
	}
}

void SceneTree::_flush_transform_notifications() {
	transform_flush_count++;
	// Notification 29 is the transform-changed notification of 2D and 3D
	// nodes. A marker put at the front first splits the list: what lies
	// behind it is this flush's, and a node changed while it delivers is
	// queued in front of it, for the next flush (so a node that moves itself
	// from its own notification cannot keep the flush going), while one
	// still waiting behind it keeps its place. The element behind the
	// marker is read again each time: a node notified may free the node that
	// followed it, which unlinks itself as it goes. A marker met (a flush
	// run from inside a notification) ends the walk.
	SelfList<Node> marker(nullptr);
	xform_change_list.add(&marker);
	while (SelfList<Node> *n = marker.next()) {
		Node *node = n->self();
		if (!node) {
			break;
		}
		// Taken out of the list before the notification, so that a further move from inside it can
		// queue the node again.
		xform_change_list.remove(n);
		// The walk is bound by memory reads with many nodes: the next node's
		// first lines (its class table and object fields) are asked for
		// while this one is notified.
		if (SelfList<Node> *after = marker.next()) {
			const char *next_node = reinterpret_cast<const char *>(after->self());
			__builtin_prefetch(next_node);
			__builtin_prefetch(next_node + 64);
		}
		node->notification(29);
	}
	// The marker lives in this stack frame and must be unlinked before the function returns.
	xform_change_list.remove(&marker);
}

// ---------------------------------------------------------------------------
// [SECTION] Groups and group calls
// ---------------------------------------------------------------------------

void SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E) {
		E = group_map.insert(p_group, Group());
	}
	if (E->get().nodes.find(p_node) != -1) {
		EXPLAIN("Already in group: " + String(p_group));
		FAIL_NOW();
	}
	E->get().nodes.push_back(p_node);
	// Version 0 cannot match tree_version, which starts at 1 and counts up, so the next use sorts
	// the group. A new member goes at the end of the list, which may not be its place in the tree.
	E->get().last_tree_version = 0;
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	CHECK_COND(!E);
	int idx = E->get().nodes.find(p_node);
	if (idx != -1) {
		E->get().nodes.remove(idx);
	}
	if (E->get().nodes.empty()) {
		group_map.erase(E);
	}
}

void SceneTree::_update_group_order(Group &g) {
	if (g.last_tree_version == tree_version) {
		return;
	}
	if (g.nodes.empty()) {
		return;
	}
	SortArray<Node *, Node::Comparator> sorter;
	sorter.sort(g.nodes.ptr(), g.nodes.size());
	g.last_tree_version = tree_version;
}

// Prepares a walk: sorts the group, shares its member list with the caller and counts the walk in
// call_lock. On true the caller must finish with _end_walk, on false it must not; a missing call
// would leave nodes in call_skip for later walks, and a surplus one would bring the count below
// zero.
bool SceneTree::_copy_group(const StringName &p_group, Vector<Node *> &r_nodes) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E) {
		return false;
	}
	Group &g = E->get();
	if (g.nodes.empty()) {
		return false;
	}
	_update_group_order(g);
	r_nodes = g.nodes; // shared until the group changes
	call_lock++;
	return true;
}

void SceneTree::_end_walk() {
	call_lock--;
	// Walks nest when a callback calls another group. The skipped nodes are forgotten only at the
	// end of the outermost walk, since an outer list may still hold pointers to them.
	if (call_lock == 0) {
		call_skip.clear();
	}
}

// Calls a method on the members in tree order, or backwards with GROUP_CALL_REVERSE.
// GROUP_CALL_REALTIME calls at once, GROUP_CALL_UNIQUE without it stores a single call for
// _flush_ugc, and with neither flag one message per member goes on the queue. An unknown or empty
// group is ignored without a report.
void SceneTree::call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
                           const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
                           const Variant &p_arg5) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E) {
		return;
	}
	Group &g = E->get();
	if (g.nodes.empty()) {
		return;
	}
	_update_group_order(g);

	if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
		// Unique calls are refused while _flush_ugc runs, so its loop cannot be kept going by
		// methods that ask for themselves again.
		CHECK_COND(ugc_locked);
		UGCall ug;
		ug.call = p_function;
		ug.group = p_group;
		// The key is filled with group and method only, so of several requests before a flush the
		// first one's arguments count: a call with 1 and then one with 2 run once, with 1.
		if (unique_group_calls.has(ug)) {
			return;
		}
		Vector<Variant> args;
		const Variant *all[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
		for (const Variant *a : all) {
			// The first nil ends the list, so (5, nil, 7) is stored as (5), and the flush fills
			// the other places with nil.
			if (a->get_type() == Variant::NIL) {
				break;
			}
			args.push_back(*a);
		}
		unique_group_calls[ug] = args;
		return;
	}

	Vector<Node *> nodes = g.nodes;
	call_lock++;
	const int count = nodes.size();
	Node *const *ptr = nodes.ptr();
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	for (int k = 0; k < count; k++) {
		Node *n = ptr[reverse ? count - 1 - k : k];
		if (call_lock && call_skip.has(n)) {
			continue;
		}
		if (p_call_flags & GROUP_CALL_REALTIME) {
			if (p_call_flags & GROUP_CALL_MULTILEVEL) {
				n->call_multilevel(p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
			} else {
				n->call(p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
			}
		} else {
			MessageQueue::get_singleton()->push_call(n, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
		}
	}
	_end_walk();
}

void SceneTree::notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	Vector<Node *> nodes;
	if (!_copy_group(p_group, nodes)) {
		return;
	}
	const int count = nodes.size();
	Node *const *ptr = nodes.ptr();
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	for (int k = 0; k < count; k++) {
		Node *n = ptr[reverse ? count - 1 - k : k];
		if (call_skip.has(n)) {
			continue;
		}
		if (p_call_flags & GROUP_CALL_REALTIME) {
			// Goes through _notify_callback, under which the node refuses deletion, so a callback
			// that tries to delete its own node cannot pull the memory from under the walk.
			n->_notify_callback(p_notification);
		} else {
			MessageQueue::get_singleton()->push_notification(n, p_notification);
		}
	}
	_end_walk();
}

void SceneTree::set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	Vector<Node *> nodes;
	if (!_copy_group(p_group, nodes)) {
		return;
	}
	const int count = nodes.size();
	Node *const *ptr = nodes.ptr();
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	for (int k = 0; k < count; k++) {
		Node *n = ptr[reverse ? count - 1 - k : k];
		if (call_skip.has(n)) {
			continue;
		}
		if (p_call_flags & GROUP_CALL_REALTIME) {
			n->set(p_name, p_value);
		} else {
			MessageQueue::get_singleton()->push_set(n, p_name, p_value);
		}
	}
	_end_walk();
}

// Delivers one input event to a group, the last node in tree order first. The walk ends as soon as
// a handler sets input_handled, so the nodes earlier in the tree then do not get the event. Nodes
// whose can_process is false are left out.
void SceneTree::_call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input) {
	Vector<Node *> nodes;
	if (!_copy_group(p_group, nodes)) {
		return;
	}
	Variant ev = p_input;
	const Variant *v[1] = { &ev };
	const int count = nodes.size();
	Node *const *ptr = nodes.ptr();
	for (int i = count - 1; i >= 0; i--) {
		if (input_handled) {
			break;
		}
		Node *n = ptr[i];
		if (call_skip.has(n)) {
			continue;
		}
		if (!n->can_process()) {
			continue;
		}
		// The raised count makes the node refuse its own deletion during the call, so the
		// decrement afterwards still touches a living node.
		n->data.in_callback++;
		n->call_multilevel(p_method, v, 1);
		n->data.in_callback--;
	}
	_end_walk();
}

void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	Vector<Node *> nodes;
	if (!_copy_group(p_group, nodes)) {
		return;
	}
	const int count = nodes.size();
	Node *const *ptr = nodes.ptr();
	for (int i = 0; i < count; i++) {
		Node *n = ptr[i];
		if (call_skip.has(n)) {
			continue;
		}
		// Asked at each node's turn, not before the walk, so a change made by one callback already
		// counts for the nodes after it.
		if (!n->can_process()) {
			continue;
		}
		n->_notify_callback(p_notification);
	}
	_end_walk();
}

// Runs the stored unique calls in map order until none is left. Each goes out with
// GROUP_CALL_REALTIME, so the members have been called by the time this returns. Key and arguments
// are copied out first, because the entry is erased before its call.
void SceneTree::_flush_ugc() {
	ugc_locked = true;
	while (unique_group_calls.size()) {
		Map<UGCall, Vector<Variant>>::Element *E = unique_group_calls.front();
		Variant v[5];
		for (int i = 0; i < E->get().size() && i < 5; i++) {
			v[i] = E->get()[i];
		}
		UGCall key = E->key();
		unique_group_calls.erase(E);
		call_group(GROUP_CALL_REALTIME, key.group, key.call, v[0], v[1], v[2], v[3], v[4]);
	}
	ugc_locked = false;
}

void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
	Map<StringName, Group>::Element *E = group_map.find(p_group);
	if (!E) {
		return;
	}
	_update_group_order(E->get());
	const int nc = E->get().nodes.size();
	Node *const *ptr = E->get().nodes.ptr();
	for (int i = 0; i < nc; i++) {
		p_list->push_back(ptr[i]);
	}
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Array ret;
	List<Node *> nodes;
	get_nodes_in_group(p_group, &nodes);
	for (List<Node *>::Element *E = nodes.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

// Script form of call_group. Flags, group and method are required; up to five further arguments
// are passed on and more are ignored. With six arguments, the last three go to v[0], v[1] and
// v[2], while v[3] and v[4] stay nil. The flags may also come as a real number, which is
// converted.
Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	CHECK_COND_V(p_argcount < 3, Variant());
	CHECK_COND_V(p_args[0]->get_type() != Variant::INT && p_args[0]->get_type() != Variant::REAL, Variant());
	CHECK_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());
	CHECK_COND_V(p_args[2]->get_type() != Variant::STRING, Variant());

	int flags = *p_args[0];
	StringName group = *p_args[1];
	StringName method = *p_args[2];
	Variant v[5];
	for (int i = 0; i < MIN(p_argcount - 3, 5); i++) {
		v[i] = *p_args[i + 3];
	}
	call_group(flags, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

// ---------------------------------------------------------------------------
// [SECTION] Scenes, pause and screen stretch
// ---------------------------------------------------------------------------

void SceneTree::set_current_scene(Node *p_scene) {
	CHECK_COND(p_scene && p_scene->get_parent() != root);
	current_scene = p_scene;
}

void SceneTree::add_current_scene(Node *p_current) {
	current_scene = p_current;
	root->add_child(p_current);
}

Error SceneTree::change_scene(const String &p_path) {
	RES res = ResourceLoader::load(p_path);
	if (!_tree_is_packed_scene(res)) {
		return ERR_CANT_OPEN;
	}
	return change_scene_to(res);
}

// A null scene is allowed and leads to no current scene. A valid resource that cannot be instanced
// gives ERR_CANT_CREATE, and the present scene stays.
Error SceneTree::change_scene_to(const RES &p_scene) {
	Node *new_scene = nullptr;
	if (p_scene.is_valid()) {
		new_scene = _tree_instance_packed_scene(p_scene);
		CHECK_COND_V(!new_scene, ERR_CANT_CREATE);
	}
	// The swap waits for the message queue because the caller may be a script inside the scene to
	// be deleted, and Node refuses deletion while one of its callbacks runs. OK means that the
	// swap is queued, not that it is done.
	call_deferred("_change_scene", new_scene);
	return OK;
}

void SceneTree::_change_scene(Node *p_to) {
	// The old scene goes before the new one is added, so that the new scene's top node can take
	// the same name under root.
	if (current_scene) {
		memdelete(current_scene);
		current_scene = nullptr;
	}
	if (p_to) {
		// Set before add_child, so that nodes entering the tree already find the new current
		// scene.
		current_scene = p_to;
		root->add_child(p_to);
	}
}

Error SceneTree::reload_current_scene() {
	CHECK_COND_V(!current_scene, ERR_UNCONFIGURED);
	String fname = current_scene->get_filename();
	return change_scene(fname);
}

void SceneTree::set_pause(bool p_enabled) {
	if (p_enabled == pause) {
		return;
	}
	pause = p_enabled;
	// Bodies stop moving while the game is paused.
	if (PhysicsServer::get_singleton()) {
		PhysicsServer::get_singleton()->set_active(!p_enabled);
	}
	if (Physics2DServer::get_singleton()) {
		Physics2DServer::get_singleton()->set_active(!p_enabled);
	}
	get_root()->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
}

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	// Truncation toward zero; out-of-range values (NaN, huge) become 0, which
	// the root rectangle update treats as no stretch.
	stretch_min_w = (std::isfinite(p_minsize.x) && std::fabs(p_minsize.x) < 1e9f) ? (int)p_minsize.x : 0;
	stretch_min_h = (std::isfinite(p_minsize.y) && std::fabs(p_minsize.y) < 1e9f) ? (int)p_minsize.y : 0;
	_update_root_rect();
}

// Fits the root viewport to the window. viewport_size is the visible area in design units,
// screen_size the part of the window it covers, and what remains becomes black bars. The examples
// below use a design size of 800x400, which has aspect 2.
void SceneTree::_update_root_rect() {
	if (stretch_mode == STRETCH_MODE_DISABLED) {
		root->set_rect(Rect2(Point2(), last_screen_size));
		return;
	}

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	Size2 desired_res(stretch_min_w, stretch_min_h);
	Size2 video_mode(vm.width, vm.height);

	// A design size or window without area gives no aspect to keep: the
	// root then follows the window as with stretching off.
	if (desired_res.x <= 0 || desired_res.y <= 0 || video_mode.x <= 0 || video_mode.y <= 0) {
		root->set_rect(Rect2(Point2(), last_screen_size));
		return;
	}

	float viewport_aspect = desired_res.x / desired_res.y;
	float video_mode_aspect = video_mode.x / video_mode.y;

	Size2 viewport_size;
	Size2 screen_size;
	if (stretch_aspect == STRETCH_ASPECT_IGNORE || std::fabs(viewport_aspect - video_mode_aspect) < 0.00001f) {
		viewport_size = desired_res;
		screen_size = video_mode;
	} else if (viewport_aspect < video_mode_aspect) {
		// The window is relatively wider.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT) {
			// The height stays and the width grows: a 1600x640 window (aspect 2.5) gives a
			// viewport of 1000x400 that fills the window.
			viewport_size = Size2(desired_res.y * video_mode_aspect, desired_res.y);
			screen_size = video_mode;
		} else {
			// STRETCH_ASPECT_KEEP comes here, and so does KEEP_WIDTH when the window is wider: the
			// 1600x640 window shows 800x400 on 1280x640 pixels, leaving 320 columns for bars.
			viewport_size = desired_res;
			screen_size = Size2(video_mode.y * viewport_aspect, video_mode.y);
		}
	} else {
		// The window is relatively taller.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH) {
			// The width stays and the height grows: a 1000x800 window (aspect 1.25) gives a
			// viewport of 800x640.
			viewport_size = Size2(desired_res.x, desired_res.x / video_mode_aspect);
			screen_size = video_mode;
		} else {
			// The 1000x800 window shows 800x400 on 1000x500 pixels, leaving 300 rows for bars;
			// KEEP_HEIGHT ends here as well.
			viewport_size = desired_res;
			screen_size = Size2(video_mode.x, video_mode.x / viewport_aspect);
		}
	}

	screen_size = screen_size.floor();
	viewport_size = viewport_size.floor();

	Size2 margin;
	Size2 offset;
	VisualServer *vs = VisualServer::get_singleton();
	// At most one axis falls short of the window. With 1280 of 1600 columns in use the margin is
	// 160 on each side, and offset moves the picture by the same amount.
	if (screen_size.x < video_mode.x) {
		margin.x = Math::round((video_mode.x - screen_size.x) / 2.0);
		if (vs) {
			vs->black_bars_set_margins(margin.x, 0, margin.x, 0);
		}
		offset.x = Math::round(margin.x);
	} else if (screen_size.y < video_mode.y) {
		margin.y = Math::round((video_mode.y - screen_size.y) / 2.0);
		if (vs) {
			vs->black_bars_set_margins(0, margin.y, 0, margin.y);
		}
		offset.y = Math::round(margin.y);
	} else if (vs) {
		// The picture fills the window; the zeros clear bars that a former window size may have
		// left.
		vs->black_bars_set_margins(0, 0, 0, 0);
	}

	switch (stretch_mode) {
		// The root is drawn at window resolution on screen_size pixels, while the size override
		// lets its content keep working in viewport_size units.
		case STRETCH_MODE_2D: {
			root->set_as_render_target(false);
			root->set_rect(Rect2(offset, screen_size));
			root->set_size_override_stretch(true);
			root->set_size_override(true, viewport_size);
		} break;
		// The root is drawn off screen at viewport_size and the finished image is scaled to the
		// screen rectangle: in the 1600x640 example with the aspect kept, an 800x400 picture is
		// enlarged to 1280x640.
		case STRETCH_MODE_VIEWPORT: {
			root->set_rect(Rect2(Point2(), viewport_size));
			root->set_size_override_stretch(false);
			root->set_size_override(false, Size2());
			root->set_as_render_target(true);
			root->set_render_target_update_mode(Viewport::RENDER_TARGET_UPDATE_ALWAYS);
			root->set_render_target_to_screen_rect(Rect2(offset, screen_size));
		} break;
		default:
			break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Live editing and debugger hooks
// ---------------------------------------------------------------------------

void SceneTree::_live_edit_add_instance(Node *p_node) {
	// Instances are filed under their scene file name. The name must still be the same when
	// _live_edit_remove_instance runs, which looks the set up by it again.
	Map<String, Set<Node *>>::Element *E = live_scene_edit_cache.find(p_node->get_filename());
	if (!E) {
		E = live_scene_edit_cache.insert(p_node->get_filename(), Set<Node *>());
	}
	E->get().insert(p_node);
}

void SceneTree::_live_edit_remove_instance(Node *p_node) {
	Map<String, Set<Node *>>::Element *E = live_scene_edit_cache.find(p_node->get_filename());
	if (E) {
		E->get().erase(p_node);
		if (E->get().size() == 0) {
			live_scene_edit_cache.erase(E);
		}
	}
	// Nodes that were removed but kept for this instance are outside the tree and have no parent
	// to free them, so they are freed here together with the entry.
	Map<Node *, Map<uint32_t, Node *>>::Element *F = live_edit_remove_list.find(p_node);
	if (F) {
		// Taken out of the table first: deleting a kept node must not find
		// its way back here.
		Map<uint32_t, Node *> kept = F->get();
		live_edit_remove_list.erase(F);
		for (Map<uint32_t, Node *>::Element *G = kept.front(); G; G = G->next()) {
			memdelete(G->get());
		}
	}
}

// Collects the IDs of the running instances of live_edit_scene. When live_edit_root resolves,
// instances that are not below it are left out; when it does not, all instances of the scene are
// taken.
void SceneTree::_live_edit_instances(Vector<uint32_t> &r_ids) {
	Node *base = nullptr;
	if (root->has_node(live_edit_root)) {
		base = root->get_node(live_edit_root);
	}
	Map<String, Set<Node *>>::Element *E = live_scene_edit_cache.find(live_edit_scene);
	if (!E) {
		return;
	}
	for (Set<Node *>::Element *F = E->get().front(); F; F = F->next()) {
		Node *n = F->get();
		if (base && !base->is_a_parent_of(n)) {
			continue;
		}
		r_ids.push_back(n->get_instance_ID());
	}
}

// The node of a live instance by ID, or null when it is gone (an earlier step
// of the same walk may have deleted it) or is no node.
static Node *_live_node(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<Node>() : nullptr;
}

void SceneTree::_live_edit_node_path_func(const NodePath &p_path, int p_id) {
	live_edit_node_path_cache[p_id] = p_path;
}

void SceneTree::_live_edit_res_path_func(const String &p_path, int p_id) {
	live_edit_resource_cache[p_id] = p_path;
}

// Applies p_apply to the node at the stored path in each running instance of the scene. An unknown
// number does nothing, and an instance that is gone or lacks the path is skipped without a report.
// The path is resolved from the instance, so one command reaches the matching node in several
// copies.
template <class F>
void SceneTree::_live_edit_each_node(int p_id, F p_apply) {
	if (!live_edit_node_path_cache.has(p_id)) {
		return;
	}
	NodePath np = live_edit_node_path_cache[p_id];
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(np)) {
			continue;
		}
		p_apply(n->get_node(np));
	}
}

// Looks in the resource cache only and loads nothing: a resource that is not loaded has no live
// object to edit, and the null reference makes the callers drop the command.
RES SceneTree::_live_edit_resource(int p_id) const {
	if (!live_edit_resource_cache.has(p_id)) {
		return RES();
	}
	String resp = live_edit_resource_cache[p_id];
	if (!ResourceCache::has(resp)) {
		return RES();
	}
	return ResourceCache::get(resp);
}

void SceneTree::_live_edit_node_set_func(int p_id, const StringName &p_prop, const Variant &p_value) {
	_live_edit_each_node(p_id, [&](Node *p_node) { p_node->set(p_prop, p_value); });
}

void SceneTree::_live_edit_node_set_res_func(int p_id, const StringName &p_prop, const String &p_value) {
	RES r = ResourceLoader::load(p_value);
	if (r.is_null()) {
		return;
	}
	_live_edit_node_set_func(p_id, p_prop, r);
}

void SceneTree::_live_edit_node_call_func(int p_id, const StringName &p_method, const Variant &p_arg1,
                                          const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	_live_edit_each_node(p_id, [&](Node *p_node) { p_node->call(p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5); });
}

void SceneTree::_live_edit_res_set_func(int p_id, const StringName &p_prop, const Variant &p_value) {
	RES r = _live_edit_resource(p_id);
	if (r.is_valid()) {
		r->set(p_prop, p_value);
	}
}

void SceneTree::_live_edit_res_set_res_func(int p_id, const StringName &p_prop, const String &p_value) {
	RES r = ResourceLoader::load(p_value);
	if (r.is_null()) {
		return;
	}
	_live_edit_res_set_func(p_id, p_prop, r);
}

void SceneTree::_live_edit_res_call_func(int p_id, const StringName &p_method, const Variant &p_arg1,
                                         const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	RES r = _live_edit_resource(p_id);
	if (r.is_valid()) {
		r->call(p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	}
}

void SceneTree::_live_edit_root_func(const NodePath &p_scene_path, const String &p_scene_from) {
	live_edit_root = p_scene_path;
	live_edit_scene = p_scene_from;
}

void SceneTree::_live_edit_create_node_func(const NodePath &p_parent, const String &p_type, const String &p_name) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_parent)) {
			continue;
		}
		Node *n2 = n->get_node(p_parent);
		Object *obj = ObjectTypeDB::instance(p_type);
		if (!obj) {
			continue;
		}
		// A class that is no node is freed and the instance skipped.
		Node *no = obj->cast_to<Node>();
		if (!no) {
			if (!obj->cast_to<Reference>()) {
				memdelete(obj);
			}
			continue;
		}
		no->set_name(p_name);
		n2->add_child(no);
	}
}

void SceneTree::_live_edit_instance_node_func(const NodePath &p_parent, const String &p_path, const String &p_name) {
	RES ps = ResourceLoader::load(p_path);
	if (!_tree_is_packed_scene(ps)) {
		return;
	}
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_parent)) {
			continue;
		}
		Node *n2 = n->get_node(p_parent);
		Node *no = _tree_instance_packed_scene(ps);
		if (!no) {
			continue;
		}
		no->set_name(p_name);
		n2->add_child(no);
	}
}

void SceneTree::_live_edit_remove_node_func(const NodePath &p_at) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_at)) {
			continue;
		}
		Node *n2 = n->get_node(p_at);
		// Deletes the whole subtree. Instances of the same scene inside it are gone too, and their
		// IDs, still in the list, then give null in _live_node.
		memdelete(n2);
	}
}

// Takes the node out of the tree without freeing it and files it under the instance and p_keep_id,
// so that _live_edit_restore_node_func can put it back. Until then live_edit_remove_list owns it,
// and removing the instance or destroying the tree frees it.
void SceneTree::_live_edit_remove_and_keep_node_func(const NodePath &p_at, uint32_t p_keep_id) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_at)) {
			continue;
		}
		Node *n2 = n->get_node(p_at);
		if (!n2->get_parent() || n2 == n) {
			continue; // the instance itself can't be kept inside its own entry
		}
		n2->get_parent()->remove_child(n2);
		// remove_child gives no result; a parent still set shows that it was refused, as it is
		// while that parent walks its children. A node still in the tree must not be filed as
		// kept.
		if (n2->get_parent()) {
			continue; // refused (reported)
		}
		Map<uint32_t, Node *> &kept = live_edit_remove_list[n];
		// A node kept earlier under the same ID would otherwise be lost
		// without being freed.
		Map<uint32_t, Node *>::Element *old = kept.find(p_keep_id);
		if (old && old->get() != n2) {
			memdelete(old->get());
		}
		kept[p_keep_id] = n2;
	}
}

void SceneTree::_live_edit_restore_node_func(uint32_t p_id, const NodePath &p_at, int p_at_pos) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_at)) {
			continue;
		}
		Node *n2 = n->get_node(p_at);
		Map<Node *, Map<uint32_t, Node *>>::Element *EN = live_edit_remove_list.find(n);
		if (!EN) {
			continue;
		}
		Map<uint32_t, Node *>::Element *FN = EN->get().find(p_id);
		if (!FN) {
			continue;
		}
		// Once attached, the node belongs to its new parent again. Its entry goes, since otherwise
		// both the parent and this table would free it.
		n2->add_child(FN->get());
		EN->get().erase(FN);
		if (EN->get().size() == 0) {
			live_edit_remove_list.erase(EN);
		}
	}
}

void SceneTree::_live_edit_duplicate_node_func(const NodePath &p_at, const String &p_new_name) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_at)) {
			continue;
		}
		Node *n2 = n->get_node(p_at);
		if (!n2->get_parent()) {
			continue;
		}
		Node *dup = n2->duplicate(true);
		if (!dup) {
			continue;
		}
		dup->set_name(p_new_name);
		n2->get_parent()->add_child(dup);
	}
}

void SceneTree::_live_edit_reparent_node_func(const NodePath &p_at, const NodePath &p_new_place, const String &p_new_name, int p_at_pos) {
	Vector<uint32_t> ids;
	_live_edit_instances(ids);
	for (int i = 0; i < ids.size(); i++) {
		Node *n = _live_node(ids[i]);
		if (!n || !n->has_node(p_at) || !n->has_node(p_new_place)) {
			continue;
		}
		Node *nfrom = n->get_node(p_at);
		Node *nto = n->get_node(p_new_place);
		// A node can't move below itself; it would be left detached.
		if (!nfrom->get_parent() || nfrom == nto || nfrom->is_a_parent_of(nto)) {
			continue;
		}
		// The move is a removal followed by an addition, and either may be refused while the
		// parent concerned walks its children, so the parent is read back after both.
		nfrom->get_parent()->remove_child(nfrom);
		if (nfrom->get_parent()) {
			continue;
		}
		nfrom->set_name(p_new_name);
		nto->add_child(nfrom);
		if (nfrom->get_parent() != nto) {
			continue; // refused (a cycle); the node stays detached and reported
		}
		if (p_at_pos >= 0) {
			nto->move_child(nfrom, p_at_pos);
		}
	}
}

// Writes the subtree in preorder, three entries per node: level, name, type. A root with children
// A and C, where A has a child B, gives the levels 0, 1, 2, 1, from which the nesting can be
// rebuilt. The stack is on the heap, so a deep tree does not exhaust the call stack.
void SceneTree::_fill_array(Node *p_node, Array &r_array, int p_level) {
	struct Frame {
		Node *node;
		int next;
	};
	std::vector<Frame> stack;
	auto emit = [&r_array](Node *p_n, int p_depth) {
		r_array.push_back(p_depth);
		r_array.push_back(String(p_n->get_name()));
		r_array.push_back(p_n->get_type());
	};
	emit(p_node, p_level);
	stack.push_back({ p_node, 0 });
	while (!stack.empty()) {
		// The reference is valid until the push_back below, which may move the frames. It is
		// therefore fetched anew each round, and next is advanced before the push.
		Frame &f = stack.back();
		if (f.next >= f.node->get_child_count()) {
			stack.pop_back();
			continue;
		}
		Node *c = f.node->get_child(f.next++);
		emit(c, p_level + (int)stack.size());
		stack.push_back({ c, 0 });
	}
}

// Creates the material on first use and keeps it in r_slot. The colour is read just that once, so
// changing it later does not alter a material already made.
Ref<Material> SceneTree::_debug_line_material(Ref<Material> &r_slot, const Color &p_color) {
	if (r_slot.is_valid()) {
		return r_slot;
	}
	Ref<FixedMaterial> line_material = Ref<FixedMaterial>(memnew(FixedMaterial));
	line_material->set_flag(Material::FLAG_UNSHADED, true);
	line_material->set_line_width(3.0);
	line_material->set_fixed_flag(FixedMaterial::FLAG_USE_ALPHA, true);
	line_material->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
	line_material->set_parameter(FixedMaterial::PARAM_DIFFUSE, p_color);
	r_slot = line_material;
	return r_slot;
}

Ref<Material> SceneTree::get_debug_navigation_material() {
	return _debug_line_material(navigation_material, debug_navigation_color);
}

Ref<Material> SceneTree::get_debug_navigation_disabled_material() {
	return _debug_line_material(navigation_disabled_material, debug_navigation_disabled_color);
}

Ref<Material> SceneTree::get_debug_collision_material() {
	return _debug_line_material(collision_material, debug_collisions_color);
}

Ref<Mesh> SceneTree::get_debug_contact_mesh() {
	if (debug_contact_mesh.is_valid())
		return debug_contact_mesh;
	debug_contact_mesh = Ref<Mesh>(memnew(Mesh));

	Ref<FixedMaterial> mat = Ref<FixedMaterial>(memnew(FixedMaterial));
	mat->set_flag(Material::FLAG_UNSHADED, true);
	mat->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	mat->set_fixed_flag(FixedMaterial::FLAG_USE_ALPHA, true);
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, debug_collision_contact_color);

	// Corners 0 and 1 lie on the x axis, 2 and 3 on y, 4 and 5 on z. Each face joins one corner
	// from each axis, which gives 2 * 2 * 2 = 8 triangles. The factor 0.1 below puts the corners
	// 0.1 from the centre.
	const Vector3 diamond[6] = { Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 1) };
	// The winding differs from face to face; the material draws both sides.
	const int diamond_faces[8 * 3] = { 0, 2, 4, 0, 3, 4, 1, 2, 4, 1, 3, 4, 0, 2, 5, 0, 3, 5, 1, 2, 5, 1, 3, 5 };
	DVector<Vector3> vertices;
	for (int i = 0; i < 6; i++)
		vertices.push_back(diamond[i] * 0.1);
	DVector<int> indices;
	for (int i = 0; i < 8 * 3; i++)
		indices.push_back(diamond_faces[i]);

	Array arr;
	arr.resize(Mesh::ARRAY_MAX);
	arr[Mesh::ARRAY_VERTEX] = vertices;
	arr[Mesh::ARRAY_INDEX] = indices;
	debug_contact_mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
	debug_contact_mesh->surface_set_material(0, mat);
	return debug_contact_mesh;
}

// The constructor registers this function together with the tree pointer, which comes back as
// p_ud; being static, the function finds its tree that way.
void SceneTree::_debugger_request_tree(void *p_ud) {
	SceneTree *sml = reinterpret_cast<SceneTree *>(p_ud);
	Array arr;
	_fill_array(sml->root, arr, 0);
	ScriptDebugger::get_singleton()->send_message("scene_tree", arr);
}

// ---------------------------------------------------------------------------
// [SECTION] Script interface, construction
// ---------------------------------------------------------------------------

void SceneTree::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("notify_group", "call_flags", "group", "notification"), &SceneTree::notify_group);
	ObjectTypeDB::bind_method(_MD("set_group", "call_flags", "group", "property", "value"), &SceneTree::set_group);
	ObjectTypeDB::bind_method(_MD("get_nodes_in_group"), &SceneTree::_get_nodes_in_group);
	ObjectTypeDB::bind_method(_MD("get_root:Viewport"), &SceneTree::get_root);
	ObjectTypeDB::bind_method(_MD("set_auto_accept_quit", "enabled"), &SceneTree::set_auto_accept_quit);
	ObjectTypeDB::bind_method(_MD("set_editor_hint", "enable"), &SceneTree::set_editor_hint);
	ObjectTypeDB::bind_method(_MD("is_editor_hint"), &SceneTree::is_editor_hint);
	ObjectTypeDB::bind_method(_MD("set_debug_collisions_hint", "enable"), &SceneTree::set_debug_collisions_hint);
	ObjectTypeDB::bind_method(_MD("is_debugging_collisions_hint"), &SceneTree::is_debugging_collisions_hint);
	ObjectTypeDB::bind_method(_MD("set_debug_navigation_hint", "enable"), &SceneTree::set_debug_navigation_hint);
	ObjectTypeDB::bind_method(_MD("is_debugging_navigation_hint"), &SceneTree::is_debugging_navigation_hint);
	ObjectTypeDB::bind_method(_MD("set_pause", "enable"), &SceneTree::set_pause);
	ObjectTypeDB::bind_method(_MD("is_paused"), &SceneTree::is_paused);
	ObjectTypeDB::bind_method(_MD("set_input_as_handled"), &SceneTree::set_input_as_handled);
	ObjectTypeDB::bind_method(_MD("get_node_count"), &SceneTree::get_node_count);
	ObjectTypeDB::bind_method(_MD("get_frame"), &SceneTree::get_frame);
	ObjectTypeDB::bind_method(_MD("quit"), &SceneTree::quit);
	ObjectTypeDB::bind_method(_MD("set_screen_stretch", "mode", "aspect", "minsize"), &SceneTree::set_screen_stretch);
	ObjectTypeDB::bind_method(_MD("queue_delete", "obj"), &SceneTree::queue_delete);

	MethodInfo mi;
	mi.name = "call_group";
	mi.arguments.push_back(PropertyInfo(Variant::INT, "flags"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "group"));
	mi.arguments.push_back(PropertyInfo(Variant::STRING, "method"));
	// The five trailing arguments default to nil, so a script may give from three to eight
	// arguments.
	Vector<Variant> defargs;
	for (int i = 0; i < 5; i++) {
		mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
		defargs.push_back(Variant());
	}
	ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, mi, defargs);

	ObjectTypeDB::bind_method(_MD("set_current_scene", "child_node:Node"), &SceneTree::set_current_scene);
	ObjectTypeDB::bind_method(_MD("get_current_scene:Node"), &SceneTree::get_current_scene);
	ObjectTypeDB::bind_method(_MD("change_scene", "path"), &SceneTree::change_scene);
	ObjectTypeDB::bind_method(_MD("change_scene_to", "packed_scene:PackedScene"), &SceneTree::change_scene_to);
	ObjectTypeDB::bind_method(_MD("reload_current_scene"), &SceneTree::reload_current_scene);
	ObjectTypeDB::bind_method(_MD("_change_scene"), &SceneTree::_change_scene);

	ObjectTypeDB::add_signal("SceneTree", MethodInfo("tree_changed"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("screen_resized"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("idle_frame"));
	ObjectTypeDB::add_signal("SceneTree", MethodInfo("fixed_frame"));

	BIND_CONSTANT(GROUP_CALL_DEFAULT);
	BIND_CONSTANT(GROUP_CALL_REVERSE);
	BIND_CONSTANT(GROUP_CALL_REALTIME);
	BIND_CONSTANT(GROUP_CALL_UNIQUE);
	BIND_CONSTANT(STRETCH_MODE_DISABLED);
	BIND_CONSTANT(STRETCH_MODE_2D);
	BIND_CONSTANT(STRETCH_MODE_VIEWPORT);
	BIND_CONSTANT(STRETCH_ASPECT_IGNORE);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_WIDTH);
	BIND_CONSTANT(STRETCH_ASPECT_KEEP_HEIGHT);
}

SceneTree::SceneTree() {
	// Recursive, because an object deleted while _flush_delete_queue holds the lock may itself
	// call queue_delete on the same thread.
	tree_lock = Mutex::create(true);
	singleton = this;

	editor_hint = false;
	debug_collisions_hint = false;
	debug_navigation_hint = false;
	debug_collisions_color = GLOBAL_DEF("debug/collision_shape_color", Color(0.0, 0.6, 0.7, 0.5));
	debug_collision_contact_color = GLOBAL_DEF("debug/collision_contact_color", Color(1.0, 0.2, 0.1, 0.8));
	debug_navigation_color = GLOBAL_DEF("debug/navigation_geometry_color", Color(0.1, 1.0, 0.7, 0.4));
	debug_navigation_disabled_color = GLOBAL_DEF("debug/navigation_disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
	collision_debug_contacts = GLOBAL_DEF("debug/collision_max_contacts_displayed", 10000);

	// Starts above 0, the version that add_to_group writes to mark a group as unsorted.
	tree_version = 1;
	fixed_process_time = 1;
	idle_process_time = 1;
	last_id = 1;
	current_frame = 0;
	node_count = 0;

	// The root exists from here on but enters the tree in init, so nodes can be added under it
	// before the loop starts.
	root = memnew(Viewport);
	root->set_name("root");
	root->set_world(Ref<World>(memnew(World)));
	root->set_as_audio_listener(true);
	root->set_as_audio_listener_2d(true);
	current_scene = nullptr;
	stretch_mode = STRETCH_MODE_DISABLED;
	stretch_aspect = STRETCH_ASPECT_IGNORE;

	OS::VideoMode vm = OS::get_singleton()->get_video_mode();
	last_screen_size = Size2(vm.width, vm.height);
	root->set_rect(Rect2(Point2(), last_screen_size));

	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_request_scene_tree_message_func(_debugger_request_tree, this);
	}

	root->set_physics_object_picking(GLOBAL_DEF("physics/enable_object_picking", true));

	// The table is a member and the debugger is given its address, so it must stay in place while
	// registered; the destructor withdraws it.
	live_edit_funcs.udata = this;
	live_edit_funcs.node_path_func = _live_edit_node_path_funcs;
	live_edit_funcs.res_path_func = _live_edit_res_path_funcs;
	live_edit_funcs.node_set_func = _live_edit_node_set_funcs;
	live_edit_funcs.node_set_res_func = _live_edit_node_set_res_funcs;
	live_edit_funcs.node_call_func = _live_edit_node_call_funcs;
	live_edit_funcs.res_set_func = _live_edit_res_set_funcs;
	live_edit_funcs.res_set_res_func = _live_edit_res_set_res_funcs;
	live_edit_funcs.res_call_func = _live_edit_res_call_funcs;
	live_edit_funcs.root_func = _live_edit_root_funcs;
	live_edit_funcs.tree_create_node_func = _live_edit_create_node_funcs;
	live_edit_funcs.tree_instance_node_func = _live_edit_instance_node_funcs;
	live_edit_funcs.tree_remove_node_func = _live_edit_remove_node_funcs;
	live_edit_funcs.tree_remove_and_keep_node_func = _live_edit_remove_and_keep_node_funcs;
	live_edit_funcs.tree_restore_node_func = _live_edit_restore_node_funcs;
	live_edit_funcs.tree_duplicate_node_func = _live_edit_duplicate_node_funcs;
	live_edit_funcs.tree_reparent_node_func = _live_edit_reparent_node_funcs;
	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_live_edit_funcs(&live_edit_funcs);
	}
	live_edit_root = NodePath("/root");
}

SceneTree::~SceneTree() {
	// The debugger holds pointers to this object and its table, so they are withdrawn before
	// anything is freed; a later request would otherwise reach freed memory.
	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_request_scene_tree_message_func(nullptr, nullptr);
		ScriptDebugger::get_singleton()->set_live_edit_funcs(nullptr);
	}
	for (Map<Node *, Map<uint32_t, Node *>>::Element *E = live_edit_remove_list.front(); E; E = E->next()) {
		for (Map<uint32_t, Node *>::Element *F = E->get().front(); F; F = F->next()) {
			memdelete(F->get());
		}
	}
	// A tree made later may have taken the place, and its pointer must stay.
	if (singleton == this) {
		singleton = nullptr;
	}
	memdelete(tree_lock);
}
