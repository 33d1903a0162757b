#include "scene/3d/visibility_notifier.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"

// ---------------------------------------------------------------------------
// VisibilityNotifier
// ---------------------------------------------------------------------------

void VisibilityNotifier::_enter_camera(Camera *p_camera) {
	CHECK_COND(cameras.has(p_camera));
	cameras.insert(p_camera);
	// Receivers may free this notifier or the camera: both are looked up
	// again after every call out.
	const uint32_t id = get_instance_ID();
	const uint32_t camera_id = p_camera->get_instance_ID();
	if (cameras.size() == 1) {
		emit_signal(SceneStringNames::get_singleton()->enter_screen);
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
		_screen_enter();
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
	if (ObjectDB::get_instance(camera_id) != p_camera) {
		return;
	}
	emit_signal(SceneStringNames::get_singleton()->enter_camera, Variant(p_camera));
}

void VisibilityNotifier::_exit_camera(Camera *p_camera) {
	CHECK_COND(!cameras.has(p_camera));
	cameras.erase(p_camera);
	const uint32_t id = get_instance_ID();
	emit_signal(SceneStringNames::get_singleton()->exit_camera, Variant(p_camera));
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	if (cameras.size() == 0) {
		emit_signal(SceneStringNames::get_singleton()->exit_screen);
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
		_screen_exit();
	}
}

void VisibilityNotifier::set_aabb(const AABB &p_aabb) {
	if (aabb == p_aabb) {
		return;
	}
	aabb = p_aabb;
	if (registered_world.is_valid()) {
		registered_world->_update_notifier(this, _world_box());
	}
	update_gizmo();
}

void VisibilityNotifier::_leave_registered_world() {
	if (registered_world.is_valid()) {
		Ref<World> world = registered_world;
		registered_world = Ref<World>();
		world->_remove_notifier(this);
	}
}

void VisibilityNotifier::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Ref<World> world = get_world();
			CHECK_COND(world.is_null());
			_leave_registered_world();
			registered_world = world;
			world->_register_notifier(this, _world_box());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			CHECK_COND(registered_world.is_null());
			registered_world->_update_notifier(this, _world_box());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			CHECK_COND(registered_world.is_null());
			_leave_registered_world();
		} break;
	}
}

VisibilityNotifier::~VisibilityNotifier() {
	_leave_registered_world();
}

void VisibilityNotifier::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_aabb", "rect"), &VisibilityNotifier::set_aabb);
	ObjectTypeDB::bind_method(_MD("get_aabb"), &VisibilityNotifier::get_aabb);
	ObjectTypeDB::bind_method(_MD("is_on_screen"), &VisibilityNotifier::is_on_screen);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::_AABB, "aabb"), "set_aabb", "get_aabb");

	ObjectTypeDB::add_signal(cls, MethodInfo("enter_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal(cls, MethodInfo("exit_camera", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ObjectTypeDB::add_signal(cls, MethodInfo("enter_screen"));
	ObjectTypeDB::add_signal(cls, MethodInfo("exit_screen"));
}

// ---------------------------------------------------------------------------
// VisibilityEnabler
// ---------------------------------------------------------------------------

void VisibilityEnabler::_find_nodes(Node *p_node) {
	// Depth first, a node before its children; the roots of instanced scenes
	// below the search root are left to their own enablers.
	std::vector<Node *> stack;
	stack.push_back(p_node);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		bool add = false;
		if (enabler[ENABLER_FREEZE_BODIES]) {
			RigidBody *rb = n->cast_to<RigidBody>();
			if (rb && (rb->get_mode() == RigidBody::MODE_CHARACTER || (rb->get_mode() == RigidBody::MODE_RIGID && !rb->is_able_to_sleep()))) {
				add = true;
			}
		}
		if (!add && enabler[ENABLER_PAUSE_ANIMATIONS] && n->cast_to<AnimationPlayer>()) {
			add = true;
		}
		if (add) {
			Vector<Variant> binds;
			binds.push_back(Variant(n));
			n->connect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed", binds, CONNECT_ONESHOT);
			nodes.insert(n->get_instance_ID(), n);
			_change_node_state(n, false);
		}
		for (int i = n->get_child_count() - 1; i >= 0; i--) {
			Node *c = n->get_child(i);
			if (c->get_filename() == String()) {
				stack.push_back(c);
			}
		}
	}
}

void VisibilityEnabler::_change_node_state(Node *p_node, bool p_enabled) {
	if (!nodes.has(p_node->get_instance_ID())) {
		PRINT_ERROR("Condition ' !nodes.has(p_node) ' is true.");
		return;
	}
	RigidBody *rb = p_node->cast_to<RigidBody>();
	if (rb) {
		rb->set_sleeping(!p_enabled);
	}
	AnimationPlayer *ap = p_node->cast_to<AnimationPlayer>();
	if (ap) {
		ap->set_active(p_enabled);
	}
}

void VisibilityEnabler::_switch_all(bool p_enabled) {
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
		if (!E || ObjectDB::get_instance(ids[i]) != E->get()) {
			continue;
		}
		_change_node_state(E->get(), p_enabled);
	}
	if (ObjectDB::get_instance(id) == this) {
		visible = p_enabled;
	}
}

void VisibilityEnabler::_screen_enter() {
	_switch_all(true);
}

void VisibilityEnabler::_screen_exit() {
	_switch_all(false);
}

// Reached through the node's one-shot "exit_tree" connection, during that
// emission: the connection is cut here only while it still stands, and the
// emitter then finds it gone and leaves it.
void VisibilityEnabler::_node_removed(Node *p_node) {
	CHECK_NULL(p_node);
	if (!visible) {
		_change_node_state(p_node, true);
	}
	if (p_node->is_connected(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed")) {
		p_node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed");
	}
	nodes.erase(p_node->get_instance_ID());
}

void VisibilityEnabler::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (get_tree()->is_editor_hint()) {
				break;
			}
			// The nearest node at or above this one that was instanced from
			// a scene file, else the topmost node.
			Node *from = this;
			while (from->get_parent() && from->get_filename() == String()) {
				from = from->get_parent();
			}
			_find_nodes(from);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (get_tree()->is_editor_hint()) {
				break;
			}
			Map<uint32_t, Node *> left = nodes;
			for (Map<uint32_t, Node *>::Element *E = left.front(); E; E = E->next()) {
				if (ObjectDB::get_instance(E->key()) != E->get()) {
					continue;
				}
				if (!visible) {
					_change_node_state(E->get(), true);
				}
				if (E->get()->is_connected(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed")) {
					E->get()->disconnect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed");
				}
			}
			nodes.clear();
		} break;
	}
}

void VisibilityEnabler::set_enabler(Enabler p_enabler, bool p_enable) {
	CHECK_INDEX(p_enabler, ENABLER_MAX);
	enabler[p_enabler] = p_enable;
}

bool VisibilityEnabler::is_enabler_enabled(Enabler p_enabler) const {
	CHECK_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enabler[p_enabler];
}

void VisibilityEnabler::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_enabler", "enabler", "enabled"), &VisibilityEnabler::set_enabler);
	ObjectTypeDB::bind_method(_MD("is_enabler_enabled", "enabler"), &VisibilityEnabler::is_enabler_enabled);
	ObjectTypeDB::bind_method(_MD("_node_removed"), &VisibilityEnabler::_node_removed);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/pause_animations"), "set_enabler", "is_enabler_enabled", ENABLER_PAUSE_ANIMATIONS);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabler/freeze_bodies"), "set_enabler", "is_enabler_enabled", ENABLER_FREEZE_BODIES);

	BIND_CONSTANT(ENABLER_FREEZE_BODIES);
	BIND_CONSTANT(ENABLER_PAUSE_ANIMATIONS);
	BIND_CONSTANT(ENABLER_MAX);
}
