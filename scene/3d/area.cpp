/*
 * Mirrors an area's settings to the physics server and turns the server's overlap reports into
 * signals. Reports arrive at _body_inout or _area_inout and meet in _inout, which keeps one record
 * per overlapping object, keyed by instance ID, in body_map or area_map. A record counts the
 * touching shape pairs and notes whether the node is in the tree; _tree_changed replays the
 * signals when that changes, and _clear_monitoring ends all overlaps at once. While _inout runs,
 * `locked` refuses changes to monitoring and postpones clearing through clear_pending. Handlers
 * may free the area, so its own ID is checked after emissions.
 */
#include "scene/3d/area.h"

#include "core/object_type_db.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"

#include <climits>
#include <cmath>

Area::Area() :
		CollisionObject(PhysicsServer::get_singleton()->area_create(), true) {
	// A new server area holds the other defaults already; its gravity is
	// 9.80665, so these two are sent.
	set_gravity(9.8f);
	set_gravity_vector(Vector3(0, -1, 0));
	set_ray_pickable(false);
	// The setter does nothing when the value is unchanged, so this call registers the server
	// callbacks only because it goes through the setter and not by assigning the field.
	set_enable_monitoring(true);
	set_monitorable(true);
}

Area::~Area() {
	// No signal: an area in the tree dropped its records on leaving it, and
	// the object model drops the connections.
}

// Describes one kind of overlap, bodies or areas, so that the code below is written once for both.
// It holds a pointer to the member map, the four signal names, the two methods connected to a
// node's tree signals, and whether shape signals go out for an object that is no live node. A
// value other than KIND_BODY selects areas.
Area::MonitorKind Area::_kind(int p_kind) const {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_kind == KIND_BODY) {
		return MonitorKind{ &Area::body_map, sn->body_enter, sn->body_exit, sn->body_enter_shape, sn->body_exit_shape,
			                sn->_body_enter_tree, sn->_body_exit_tree, false };
	}
	return MonitorKind{ &Area::area_map, sn->area_enter, sn->area_exit, sn->area_enter_shape, sn->area_exit_shape,
		                sn->_area_enter_tree, sn->_area_exit_tree, true };
}

// Gives null both for an ID whose object is gone and for an object that is not a Node.
static Node *_area_find_node(uint32_t p_id) {
	Object *obj = ObjectDB::get_instance(p_id);
	return obj ? obj->cast_to<Node>() : nullptr;
}

// The server numbers only the entries of a collision object that have a
// shape; the signals name the entry in the node's list, so that
// get_shape(index) answers the shape that overlaps. Other objects, and
// indices past the list, keep the server's number.
static int _area_list_index(const Object *p_owner, int p_server_idx) {
	const CollisionObject *co = p_owner ? p_owner->cast_to<CollisionObject>() : nullptr;
	// Without a collision object there is no list to search, and a negative number matches no
	// entry.
	if (!co || p_server_idx < 0) {
		return p_server_idx;
	}
	// Counts entries that have a shape until the server's number is reached. With the list (null,
	// A, B) and server number 1, the null is skipped, A is number 0 and B is number 1, so the
	// result is 2.
	int seen = 0;
	for (int i = 0; i < co->get_shape_count(); i++) {
		if (co->get_shape(i).is_null()) {
			continue;
		}
		if (seen == p_server_idx) {
			return i;
		}
		seen++;
	}
	return p_server_idx;
}

// The pair is stored in the server's numbers and translated here, at each emission, against the
// shape lists as they are then. The other object's shape goes first and this area's own second.
// With a null object the other number is passed on untranslated.
void Area::_emit_shape(const StringName &p_signal, uint32_t p_id, Object *p_object, const ShapePair &p_pair) {
	emit_signal(p_signal, p_id, p_object, _area_list_index(p_object, p_pair.other_shape), _area_list_index(this, p_pair.self_shape));
}

// ---------------------------------------------------------------------------
// Parameters

void Area::set_space_override_mode(SpaceOverride p_mode) {
	// The cast hands the number over unchanged, so SpaceOverride has to use the same values as the
	// server's enumeration.
	space_override = p_mode;
	PhysicsServer::get_singleton()->area_set_space_override_mode(get_rid(), PhysicsServer::AreaSpaceOverrideMode(p_mode));
}

void Area::set_gravity_is_point(bool p_enable) {
	gravity_point = p_enable;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, p_enable);
}

void Area::set_gravity_distance_scale(float p_scale) {
	// A NaN or infinity is refused before anything is stored, so the field and the server both
	// keep the former value. The setters below follow the same rule.
	CHECK_COND(!std::isfinite(p_scale));
	gravity_distance_scale = p_scale;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

void Area::set_gravity_vector(const Vector3 &p_vec) {
	// One non-finite component refuses the whole vector. The length is not normalized.
	CHECK_COND(!std::isfinite(p_vec.x) || !std::isfinite(p_vec.y) || !std::isfinite(p_vec.z));
	gravity_vec = p_vec;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area::set_gravity(float p_gravity) {
	CHECK_COND(!std::isfinite(p_gravity));
	gravity = p_gravity;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area::set_angular_damp(float p_angular_damp) {
	CHECK_COND(!std::isfinite(p_angular_damp));
	angular_damp = p_angular_damp;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
}

void Area::set_linear_damp(float p_linear_damp) {
	CHECK_COND(!std::isfinite(p_linear_damp));
	linear_damp = p_linear_damp;
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area::set_priority(float p_priority) {
	// Truncating a non-finite or out-of-range real to an integer is
	// undefined.
	CHECK_COND(!std::isfinite(p_priority));
	// The bounds are compared as double because float cannot hold INT_MAX: it would round up to
	// 2147483648, which no longer fits an int. A priority of 3e9 is stored as 2147483647, and 2.7
	// as 2.
	priority = (int)CLAMP((double)p_priority, (double)INT_MIN, (double)INT_MAX);
	PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_PRIORITY, p_priority);
}

// ---------------------------------------------------------------------------
// Monitoring

void Area::set_enable_monitoring(bool p_enable) {
	// The explanation is set before the check that fails, so that the error carries it.
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	CHECK_COND(locked);
	// An unchanged value returns here, so enabling twice does not register the callbacks again and
	// disabling twice does not clear again.
	if (p_enable == monitoring) {
		return;
	}
	monitoring = p_enable;
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (monitoring) {
		// The server calls back by object and method name, hence the bindings of _body_inout and
		// _area_inout in _bind_methods.
		ps->area_set_monitor_callback(get_rid(), this, sn->_body_inout);
		ps->area_set_area_monitor_callback(get_rid(), this, sn->_area_inout);
	} else {
		// Both callbacks are removed before the records are cleared, so no further report is
		// directed here while the exit signals of _clear_monitoring go out.
		ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

void Area::set_monitorable(bool p_enable) {
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	// Refused during the signals like set_enable_monitoring, but this setting leaves the area's
	// own records untouched.
	CHECK_COND(locked);
	if (p_enable == monitorable) {
		return;
	}
	monitorable = p_enable;
	PhysicsServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

// Server callback for bodies. An unknown ID is normal on entering, since _inout then makes the
// record, but a leaving report has to match a record and is otherwise dropped with an error. The
// arguments are the other object's shape, then this area's.
void Area::_body_inout(int p_status, const RID &p_body, uint32_t p_instance, int p_body_shape, int p_area_shape) {
	const bool body_in = p_status == PhysicsServer::AREA_BODY_ADDED;
	if (!body_in && !body_map.find(p_instance)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !body_in && !E ' is true.");
		return;
	}
	_inout(KIND_BODY, p_status, p_instance, p_body_shape, p_area_shape);
}

// The same gate for areas, checked against area_map.
void Area::_area_inout(int p_status, const RID &p_area, uint32_t p_instance, int p_area_shape, int p_self_shape) {
	const bool area_in = p_status == PhysicsServer::AREA_BODY_ADDED;
	if (!area_in && !area_map.find(p_instance)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !area_in && !E ' is true.");
		return;
	}
	_inout(KIND_AREA, p_status, p_instance, p_area_shape, p_self_shape);
}

// One report of the server for a pair (other shape, own shape): status 0
// entered, anything else left. A leaving report for an unknown object was
// refused by the caller.
//
// Whether the object was a live node is decided once, at the report; the
// object passed to each signal is looked up again after every emission,
// since a handler may have freed it.
void Area::_inout(int p_kind, int p_status, uint32_t p_instance, int p_other_shape, int p_self_shape) {
	const MonitorKind k = _kind(p_kind);
	// A reference to the member map itself, so that insertions and erasures below change the
	// area's records.
	ObjectMap &map = this->*k.map;
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const bool entered = p_status == PhysicsServer::AREA_BODY_ADDED;
	// Kept in a local because after an emission the area may be gone; the early returns below then
	// leave without touching a member, the lock included.
	const uint32_t self = get_instance_ID();
	Node *node = _area_find_node(p_instance);
	const bool was_node = node != nullptr;
	// Bodies emit shape signals for nodes in the tree only; areas also for
	// objects that are no live nodes.
	const bool without_node = k.shape_signals_without_node && !was_node;
	ObjectMap::Element *E = map.find(p_instance);

	// A handler may call a monitor callback itself: the outer call keeps the
	// lock.
	const bool was_locked = locked;
	locked = true;

	ShapePair sp;
	sp.other_shape = p_other_shape;
	sp.self_shape = p_self_shape;

	if (entered) {
		if (!E) {
			// The first shape pair of an object makes its record; later pairs find it and skip the
			// connections and the enter signal.
			E = map.insert(p_instance, ObjectState());
			if (node) {
				E->get().in_tree = node->is_inside_tree();
				// The instance ID is bound rather than the pointer, so the tree handlers can look
				// the node up and find its record.
				node->connect(sn->enter_tree, this, k.enter_tree_method, make_binds(p_instance));
				node->connect(sn->exit_tree, this, k.exit_tree_method, make_binds(p_instance));
				// A node outside the tree gets its record without a signal; _tree_changed emits
				// enter and the shape signals once it comes in.
				if (E->get().in_tree) {
					emit_signal(k.enter, node);
					if (!ObjectDB::get_instance(self)) {
						return;
					}
					node = _area_find_node(p_instance);
				}
			}
		}
		// Searched again because a handler of the enter signal may have caused the record to be
		// erased.
		E = map.find(p_instance);
		if (E) {
			// Counts shape pairs, not objects. A body in the tree with two shapes touching one
			// area shape brings two reports: the first emits enter and enter_shape with the count
			// at 1, the second only enter_shape with the count at 2. On leaving, 2 to 1 emits
			// exit_shape alone, and 1 to 0 emits exit, then exit_shape, and drops the record.
			E->get().contact_count++;
			if (node) {
				// The pair is remembered so that _tree_changed and _clear_monitoring can repeat
				// its shape signal later. It is kept for live nodes only.
				E->get().shapes.insert(sp);
			}
			if (E->get().in_tree || without_node) {
				_emit_shape(k.enter_shape, p_instance, node, sp);
				if (!ObjectDB::get_instance(self)) {
					return;
				}
			}
		}
	} else if (E) {
		E->get().contact_count--;
		if (was_node) {
			E->get().shapes.erase(sp);
		}
		// Decided before any signal, as handlers may change the count.
		const bool last = E->get().contact_count == 0;
		if (last && was_node) {
			// The tree connections go before the exit signal, so a handler that moves the node in
			// or out of the tree does not set off _tree_changed for an overlap that is ending.
			if (node->is_connected(sn->enter_tree, this, k.enter_tree_method)) {
				node->disconnect(sn->enter_tree, this, k.enter_tree_method);
			}
			if (node->is_connected(sn->exit_tree, this, k.exit_tree_method)) {
				node->disconnect(sn->exit_tree, this, k.exit_tree_method);
			}
			if (E->get().in_tree) {
				emit_signal(k.exit, node);
				if (!ObjectDB::get_instance(self)) {
					return;
				}
			}
		}
		E = map.find(p_instance);
		// For a node the record must still exist and be in the tree after the exit handlers. An
		// area whose object is no longer a live node still reports the lost shape, with whatever
		// the ID finds, possibly null.
		if ((was_node && E && E->get().in_tree) || without_node) {
			_emit_shape(k.exit_shape, p_instance, ObjectDB::get_instance(p_instance), sp);
			if (!ObjectDB::get_instance(self)) {
				return;
			}
		}
		if (last) {
			E = map.find(p_instance);
			// The count is read again: if a handler led to a new entering report for this object,
			// the record is in use and stays.
			if (E && E->get().contact_count <= 0) {
				map.erase(E);
			}
		}
	}

	// Restores the former value rather than false, so a nested call leaves the lock on and only
	// the outermost one goes on to the pending clear. The lock has to be off by then, or
	// _clear_monitoring would refuse.
	locked = was_locked;
	if (!locked && clear_pending) {
		// Taken out of the tree by a handler: the records go now.
		clear_pending = false;
		_clear_monitoring();
	}
}

// Runs when a recorded node enters or leaves the tree while its shapes still overlap. The record
// and its count stay; only in_tree changes and the matching signals are sent. A node with two
// stored pairs that leaves the tree gives one exit and two exit_shape signals, and the opposite
// ones if it comes back.
void Area::_tree_changed(int p_kind, uint32_t p_id, bool p_entered) {
	const MonitorKind k = _kind(p_kind);
	ObjectMap &map = this->*k.map;
	Node *node = _area_find_node(p_id);
	CHECK_COND(!node);
	ObjectMap::Element *E = map.find(p_id);
	CHECK_COND(!E);
	if (p_entered) {
		// A notice that repeats the recorded state is refused, which keeps enter and exit signals
		// alternating.
		CHECK_COND(E->get().in_tree);
	} else {
		CHECK_COND(!E->get().in_tree);
	}
	// Changed before the signals, so overlaps_body and overlaps_area already give the new answer
	// in the handlers.
	E->get().in_tree = p_entered;

	const uint32_t self = get_instance_ID();
	// A copy, since a handler can alter the stored pairs or drop the whole record during the loop.
	const VSet<ShapePair> pairs = E->get().shapes;
	emit_signal(p_entered ? k.enter : k.exit, node);
	for (int i = 0; i < pairs.size(); i++) {
		// Must come before the map is searched, because the map is part of this object.
		if (!ObjectDB::get_instance(self)) {
			return;
		}
		// A handler that dropped the record, or moved the node across the
		// tree's edge again, has had its own signals.
		E = map.find(p_id);
		if (!E || E->get().in_tree != p_entered) {
			return;
		}
		_emit_shape(p_entered ? k.enter_shape : k.exit_shape, p_id, ObjectDB::get_instance(p_id), pairs[i]);
	}
}

// Ends every recorded overlap: exit signals for nodes in the tree, then the tree connections are
// dropped. It is reached when monitoring is switched off, when the area leaves the tree, and from
// _inout for a postponed clear.
void Area::_clear_monitoring() {
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	CHECK_COND(locked);
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const uint32_t self = get_instance_ID();
	// Bodies first, then areas; the loop needs the two kinds to be consecutive values.
	for (int kind = KIND_BODY; kind <= KIND_AREA; kind++) {
		const MonitorKind k = _kind(kind);
		// The map is empty before the first signal goes out.
		const ObjectMap records = this->*k.map;
		(this->*k.map).clear();
		for (const ObjectMap::Element *E = records.front(); E; E = E->next()) {
			const uint32_t id = E->key();
			Node *node = _area_find_node(id);
			// An object that is gone, or is not a Node, has no tree connections to undo, so its
			// record is dropped without signals.
			CHECK_CONTINUE(!node);
			// A node outside the tree has no open enter signal to answer: either none was sent or
			// _tree_changed has already sent the exit.
			if (E->get().in_tree) {
				const VSet<ShapePair> &pairs = E->get().shapes;
				for (int i = 0; i < pairs.size(); i++) {
					// Here the shape signals come before the exit signal, the reverse of the order
					// in _inout and _tree_changed.
					_emit_shape(k.exit_shape, id, ObjectDB::get_instance(id), pairs[i]);
					if (!ObjectDB::get_instance(self)) {
						return;
					}
				}
				emit_signal(k.exit, ObjectDB::get_instance(id));
				if (!ObjectDB::get_instance(self)) {
					return;
				}
				// The exit handlers may have freed the node, so the old pointer cannot be used for
				// disconnecting.
				node = _area_find_node(id);
			}
			// Left connected, the node's next tree change would call _tree_changed for a record
			// that no longer exists.
			if (node && node->is_connected(sn->enter_tree, this, k.enter_tree_method)) {
				node->disconnect(sn->enter_tree, this, k.enter_tree_method);
			}
			if (node && node->is_connected(sn->exit_tree, this, k.exit_tree_method)) {
				node->disconnect(sn->exit_tree, this, k.exit_tree_method);
			}
		}
	}
}

void Area::_notification(int p_what) {
	// Monitoring and the server callbacks are left as they are; only the records are dropped. With
	// the lock held, a handler of an in/out signal is what took the area out of the tree.
	if (p_what == NOTIFICATION_EXIT_TREE) {
		if (locked) {
			clear_pending = true; // done when the monitor callback ends
		} else {
			_clear_monitoring();
		}
	}
}

// With monitoring off the call fails with an empty array. Otherwise it lists the recorded bodies
// that are still alive; in_tree is not tested here, unlike in overlaps_body.
Array Area::get_overlapping_bodies() const {
	CHECK_COND_V(!monitoring, Array());
	Array ret;
	for (const ObjectMap::Element *E = body_map.front(); E; E = E->next()) {
		// A record can outlive its object until the leaving report arrives, so IDs that find
		// nothing are passed over.
		if (Object *obj = ObjectDB::get_instance(E->key())) {
			ret.push_back(obj);
		}
	}
	return ret;
}

Array Area::get_overlapping_areas() const {
	CHECK_COND_V(!monitoring, Array());
	Array ret;
	for (const ObjectMap::Element *E = area_map.front(); E; E = E->next()) {
		if (Object *obj = ObjectDB::get_instance(E->key())) {
			ret.push_back(obj);
		}
	}
	return ret;
}

// True only while the body is both recorded and in the tree. With monitoring off the maps have
// been cleared, so the answer is false without a separate check.
bool Area::overlaps_body(Node *p_body) const {
	CHECK_NULL_V(p_body, false);
	const ObjectMap::Element *E = body_map.find(p_body->get_instance_ID());
	return E && E->get().in_tree;
}

bool Area::overlaps_area(Node *p_area) const {
	CHECK_NULL_V(p_area, false);
	const ObjectMap::Element *E = area_map.find(p_area->get_instance_ID());
	return E && E->get().in_tree;
}

void Area::_bind_methods() {
	// The four tree handlers are connected by name to the signals of overlapping nodes, so they
	// are bound although they are internal.
	ObjectTypeDB::bind_method(_MD("_body_enter_tree", "id"), &Area::_body_enter_tree);
	ObjectTypeDB::bind_method(_MD("_body_exit_tree", "id"), &Area::_body_exit_tree);
	ObjectTypeDB::bind_method(_MD("_area_enter_tree", "id"), &Area::_area_enter_tree);
	ObjectTypeDB::bind_method(_MD("_area_exit_tree", "id"), &Area::_area_exit_tree);
	ObjectTypeDB::bind_method(_MD("set_space_override_mode", "enable"), &Area::set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("get_space_override_mode"), &Area::get_space_override_mode);
	ObjectTypeDB::bind_method(_MD("set_gravity_is_point", "enable"), &Area::set_gravity_is_point);
	ObjectTypeDB::bind_method(_MD("is_gravity_a_point"), &Area::is_gravity_a_point);
	ObjectTypeDB::bind_method(_MD("set_gravity_distance_scale", "distance_scale"), &Area::set_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_distance_scale"), &Area::get_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("set_gravity_vector", "vector"), &Area::set_gravity_vector);
	ObjectTypeDB::bind_method(_MD("get_gravity_vector"), &Area::get_gravity_vector);
	ObjectTypeDB::bind_method(_MD("set_gravity", "gravity"), &Area::set_gravity);
	ObjectTypeDB::bind_method(_MD("get_gravity"), &Area::get_gravity);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &Area::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &Area::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &Area::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &Area::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_priority", "priority"), &Area::set_priority);
	ObjectTypeDB::bind_method(_MD("get_priority"), &Area::get_priority);
	ObjectTypeDB::bind_method(_MD("set_monitorable", "enable"), &Area::set_monitorable);
	ObjectTypeDB::bind_method(_MD("is_monitorable"), &Area::is_monitorable);
	ObjectTypeDB::bind_method(_MD("set_enable_monitoring", "enable"), &Area::set_enable_monitoring);
	ObjectTypeDB::bind_method(_MD("is_monitoring_enabled"), &Area::is_monitoring_enabled);
	ObjectTypeDB::bind_method(_MD("get_overlapping_bodies"), &Area::get_overlapping_bodies);
	ObjectTypeDB::bind_method(_MD("get_overlapping_areas"), &Area::get_overlapping_areas);
	ObjectTypeDB::bind_method(_MD("overlaps_body:PhysicsBody", "body"), &Area::overlaps_body);
	ObjectTypeDB::bind_method(_MD("overlaps_area:Area", "area"), &Area::overlaps_area);
	ObjectTypeDB::bind_method(_MD("_body_inout"), &Area::_body_inout);
	ObjectTypeDB::bind_method(_MD("_area_inout"), &Area::_area_inout);

	const StringName cls = get_type_static();
	const auto area_arg = [] { return PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area"); };
	// The argument order of the shape signals has to match _emit_shape: ID, object, the object's
	// shape, this area's shape.
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter", PropertyInfo(Variant::OBJECT, "body")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit", PropertyInfo(Variant::OBJECT, "body")));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_enter_shape", PropertyInfo(Variant::INT, "area_id"), area_arg(), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_exit_shape", PropertyInfo(Variant::INT, "area_id"), area_arg(), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_enter", area_arg()));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_exit", area_arg()));

	// The names stand for the values 0, 1 and 2 in that order, so they must follow the order of
	// SpaceOverride.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Replace"), "set_space_override_mode", "get_space_override_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point", "is_gravity_a_point");
	// The range hints guide the editor only; the setters accept finite values outside them.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_gravity_distance_scale", "get_gravity_distance_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.01"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_angular_damp", "get_angular_damp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority", "get_priority");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_enable_monitoring", "is_monitoring_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
}
