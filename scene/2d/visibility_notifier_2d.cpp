/*
 * Turns the indexer's viewport callbacks into signals and, in the enabler, into switching nodes on
 * and off. Tree notifications keep the global rectangle registered with the world; the callbacks
 * keep the `viewports` set, and its first and last member also trigger the virtual _screen_enter
 * and _screen_exit. The enabler overrides those two with _switch_all, which works on the `nodes`
 * map filled by _find_nodes on entering the tree. Signals and switched nodes can run code that
 * frees objects, so instance IDs are checked again after such calls before members are touched.
 */
#include "scene/2d/visibility_notifier_2d.h"

#include "core/object_type_db.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"

// ---------------------------------------------------------------------------
// VisibilityNotifier2D
// ---------------------------------------------------------------------------

Rect2 VisibilityNotifier2D::_global_rect() const {
	// A rotated or scaled rectangle yields the box around its corners, so the registered area can
	// be larger than the shape itself.
	return get_global_transform().xform(rect);
}

// The viewport is stored before the first signal, so is_on_screen already answers true in the
// handlers. On a first viewport the order is enter_screen, _screen_enter, enter_viewport; for a
// second one only enter_viewport goes out. Entering twice without an exit between is refused.
void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
	CHECK_COND(viewports.has(p_viewport));
	viewports.insert(p_viewport);
	// Receivers may free this notifier or the viewport: both are looked up
	// again after every call out.
	const uint32_t id = get_instance_ID();
	const uint32_t vp_id = p_viewport->get_instance_ID();
	if (viewports.size() == 1) {
		emit_signal(SceneStringNames::get_singleton()->enter_screen);
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
		_screen_enter();
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
	// The pointer is about to be handed to receivers, so it must still name the same living
	// viewport.
	if (ObjectDB::get_instance(vp_id) != p_viewport) {
		return;
	}
	emit_signal(SceneStringNames::get_singleton()->enter_viewport, Variant(p_viewport));
}

// Mirrors _enter_viewport in reverse order: exit_viewport first, then exit_screen and _screen_exit
// if no viewport is left. With two viewports entered, the first exit sends exit_viewport only and
// the second sends both signals.
void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
	CHECK_COND(!viewports.has(p_viewport));
	viewports.erase(p_viewport);
	const uint32_t id = get_instance_ID();
	emit_signal(SceneStringNames::get_singleton()->exit_viewport, Variant(p_viewport));
	// The set belongs to this object, so it may be read below only if the handlers left the
	// notifier alive.
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	if (viewports.empty()) {
		emit_signal(SceneStringNames::get_singleton()->exit_screen);
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
		_screen_exit();
	}
}

// Outside the tree the rectangle is just stored, because NOTIFICATION_ENTER_TREE registers
// whatever value it finds then. Inside the tree the indexer holds its own rectangle and has to be
// told of the change.
void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	if (!is_inside_tree()) {
		return;
	}
	Ref<World2D> world = get_world_2d();
	if (world.is_valid()) {
		world->_update_notifier(this, _global_rect());
	}
	// The rectangle is drawn in the editor only, so only there is a redraw needed.
	if (get_tree()->is_editor_hint()) {
		update();
		item_rect_changed();
	}
}

// Registration lasts from entering to leaving the tree, and each move of the node in between sends
// the rectangle again, as the indexer is given global coordinates.
void VisibilityNotifier2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Ref<World2D> world = get_world_2d();
			CHECK_COND(world.is_null());
			world->_register_notifier(this, _global_rect());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			Ref<World2D> world = get_world_2d();
			CHECK_COND(world.is_null());
			world->_update_notifier(this, _global_rect());
		} break;
		case NOTIFICATION_EXIT_TREE: {
			Ref<World2D> world = get_world_2d();
			CHECK_COND(world.is_null());
			world->_remove_notifier(this);
		} break;
		case NOTIFICATION_DRAW: {
			if (get_tree()->is_editor_hint()) {
				draw_rect(rect, Color(1, 0.5, 1, 0.2));
			}
		} break;
	}
}

void VisibilityNotifier2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &VisibilityNotifier2D::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &VisibilityNotifier2D::get_rect);
	ObjectTypeDB::bind_method(_MD("is_on_screen"), &VisibilityNotifier2D::is_on_screen);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");

	ObjectTypeDB::add_signal(cls, MethodInfo("enter_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal(cls, MethodInfo("exit_viewport", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport")));
	ObjectTypeDB::add_signal(cls, MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal(cls, MethodInfo("exit_screen"));
}

// ---------------------------------------------------------------------------
// VisibilityEnabler2D
// ---------------------------------------------------------------------------

void VisibilityEnabler2D::_find_nodes(Node *p_node) {
	// One flag gathers the three tests, so a node is connected and recorded once however many of
	// them match.
	bool add = false;
	if (enabler[ENABLER_FREEZE_BODIES]) {
		RigidBody2D *rb = p_node->cast_to<RigidBody2D>();
		// Picks character bodies and those rigid bodies that are not allowed to sleep; a rigid
		// body that may sleep, or one in another mode, is left alone.
		if (rb && (rb->get_mode() == RigidBody2D::MODE_CHARACTER || (rb->get_mode() == RigidBody2D::MODE_RIGID && !rb->is_able_to_sleep()))) {
			add = true;
		}
	}
	if (enabler[ENABLER_PAUSE_ANIMATIONS] && p_node->cast_to<AnimationPlayer>()) {
		add = true;
	}
	if (enabler[ENABLER_PAUSE_PARTICLES] && p_node->cast_to<Particles2D>()) {
		add = true;
	}

	if (add) {
		Vector<Variant> binds;
		binds.push_back(Variant(p_node));
		// The node is bound as the argument of _node_removed, and the one-shot connection ends
		// itself when it fires.
		p_node->connect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed", binds, CONNECT_ONESHOT);
		// The record has to exist before the next call, since _change_node_state refuses a node
		// missing from the map. Nodes start switched off and wait for _screen_enter.
		nodes.insert(p_node->get_instance_ID(), p_node);
		_change_node_state(p_node, false);
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		Node *c = p_node->get_child(i);
		if (c->get_filename() != String()) {
			continue; // the root of an instanced scene: its own enabler's business
		}
		_find_nodes(c);
	}
}

// Guarded form of _apply_state, for nodes that must still be under control.
void VisibilityEnabler2D::_change_node_state(Node *p_node, bool p_enabled) {
	if (!nodes.has(p_node->get_instance_ID())) {
		PRINT_ERROR("Condition ' !nodes.has(p_node) ' is true.");
		return;
	}
	_apply_state(p_node, p_enabled);
}

void VisibilityEnabler2D::_apply_state(Node *p_node, bool p_enabled) {
	RigidBody2D *rb = p_node->cast_to<RigidBody2D>();
	if (rb) {
		// Sleeping is the inverse of enabled, unlike the two switches below.
		rb->set_sleeping(!p_enabled);
	}
	AnimationPlayer *ap = p_node->cast_to<AnimationPlayer>();
	if (ap) {
		ap->set_active(p_enabled);
	}
	Particles2D *ps = p_node->cast_to<Particles2D>();
	if (ps) {
		ps->set_emitting(p_enabled);
	}
}

void VisibilityEnabler2D::_switch_all(bool p_enabled) {
	// The nodes switched may run scripts that free this enabler or other
	// controlled nodes: walk a copy of the IDs and look each one up again.
	const uint32_t id = get_instance_ID();
	Vector<uint32_t> ids;
	for (Map<uint32_t, Node *>::Element *E = nodes.front(); E; E = E->next()) {
		ids.push_back(E->key());
	}
	for (int i = 0; i < ids.size(); i++) {
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
		Map<uint32_t, Node *>::Element *E = nodes.find(ids[i]);
		// Skips a node released by an earlier step of this loop, and one whose ID no longer leads
		// to the recorded pointer.
		if (!E || ObjectDB::get_instance(ids[i]) != E->get()) {
			continue;
		}
		_change_node_state(E->get(), p_enabled);
	}
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	// The parent is not in `nodes` for these flags, so its processing is switched separately,
	// after the controlled nodes.
	if (enabler[ENABLER_PARENT_FIXED_PROCESS] && get_parent()) {
		get_parent()->set_fixed_process(p_enabled);
	}
	if (enabler[ENABLER_PARENT_PROCESS] && get_parent()) {
		get_parent()->set_process(p_enabled);
	}
	on_screen = p_enabled;
}

void VisibilityEnabler2D::_screen_enter() {
	_switch_all(true);
}

void VisibilityEnabler2D::_screen_exit() {
	_switch_all(false);
}

// Runs when a controlled node leaves the tree. A node switched off while out of view is switched
// on again first, so that it does not stay frozen once nobody controls it; the record goes last
// because _change_node_state needs it.
void VisibilityEnabler2D::_node_removed(Node *p_node) {
	CHECK_NULL(p_node);
	if (!on_screen) {
		_change_node_state(p_node, true);
	}
	nodes.erase(p_node->get_instance_ID());
}

void VisibilityEnabler2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// In the editor nothing is collected, so edited scenes keep their bodies, animations
			// and particles as they are.
			if (get_tree()->is_editor_hint()) {
				break;
			}
			// The nearest node at or above this one that was instanced from
			// a scene file, else the topmost node.
			Node *from = this;
			// For an enabler inside an instanced enemy scene inside a level scene, the climb stops
			// at the enemy's root, so only that enemy's nodes are searched.
			while (from->get_parent() && from->get_filename() == String()) {
				from = from->get_parent();
			}
			_find_nodes(from);

			if (enabler[ENABLER_PARENT_FIXED_PROCESS] && get_parent()) {
				get_parent()->set_fixed_process(false);
			}
			if (enabler[ENABLER_PARENT_PROCESS] && get_parent()) {
				get_parent()->set_process(false);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (get_tree()->is_editor_hint()) {
				break;
			}
			// Every node under control is left switched on and released.
			Map<uint32_t, Node *> left = nodes;
			// The map is emptied before any node is switched, which is why the loop calls
			// _apply_state: _change_node_state would refuse these nodes.
			nodes.clear();
			for (Map<uint32_t, Node *>::Element *E = left.front(); E; E = E->next()) {
				if (ObjectDB::get_instance(E->key()) != E->get()) {
					continue;
				}
				if (!on_screen) {
					_apply_state(E->get(), true);
				}
				E->get()->disconnect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed");
			}
		} break;
	}
}

// Only stores the flag. The three node kinds are read when nodes are collected, so a later change
// does not add or release nodes until the next tree entry; the two parent flags are read at every
// switch.
void VisibilityEnabler2D::set_enabler(Enabler p_enabler, bool p_enable) {
	CHECK_INDEX(p_enabler, ENABLER_MAX);
	enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler2D::is_enabler_enabled(Enabler p_enabler) const {
	CHECK_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enabler[p_enabler];
}

void VisibilityEnabler2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabler", "enabler", "enabled"), &VisibilityEnabler2D::set_enabler);
	ObjectTypeDB::bind_method(_MD("is_enabler_enabled", "enabler"), &VisibilityEnabler2D::is_enabler_enabled);
	// The exit_tree connection names this method by string, so it has to be bound.
	ObjectTypeDB::bind_method(_MD("_node_removed"), &VisibilityEnabler2D::_node_removed);

	const StringName cls = get_type_static();
	// The five properties share one setter and getter; the last argument is the index passed to
	// them as the enabler.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/pause_animations"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_ANIMATIONS);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/freeze_bodies"), "set_enabler", "is_enabler_enabled", ENABLER_FREEZE_BODIES);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/pause_particles"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_PARTICLES);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/process_parent"), "set_enabler", "is_enabler_enabled", ENABLER_PARENT_PROCESS);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/fixed_process_parent"), "set_enabler", "is_enabler_enabled", ENABLER_PARENT_FIXED_PROCESS);

	BIND_CONSTANT(ENABLER_FREEZE_BODIES);
	BIND_CONSTANT(ENABLER_PAUSE_ANIMATIONS);
	BIND_CONSTANT(ENABLER_PAUSE_PARTICLES);
	BIND_CONSTANT(ENABLER_PARENT_PROCESS);
	BIND_CONSTANT(ENABLER_PARENT_FIXED_PROCESS);
	BIND_CONSTANT(ENABLER_MAX);
}
