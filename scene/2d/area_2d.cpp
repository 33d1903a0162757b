/*
 * Keeps a 2D area in step with its physics server counterpart and turns the server's overlap
 * reports into enter and exit signals. Reports arrive in _body_inout or _area_inout and go on to
 * _inout, which keeps a record per overlapping object with its shape pairs; _tree_changed signals
 * from that record when the object enters or leaves the scene tree. A signal handler can free this
 * area or the other object or change the records, so these are looked up again by instance ID
 * after emitting. While _inout runs, locked refuses clearing, and clear_pending postpones it.
 */
#include "scene/2d/area_2d.h"

#include "core/object_type_db.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"

#include <climits>
#include <cmath>

Area2D::Area2D() :
		CollisionObject2D(Physics2DServer::get_singleton()->area_create(), true) {
	// The server area starts with the other values; these two differ.
	set_gravity(98);
	// Set through the setters so that the server area receives the values along with the members.
	set_gravity_vector(Vector2(0, 1));
	set_enable_monitoring(true);
	set_monitorable(true);
}

Area2D::~Area2D() {
	// No signal: an area in the tree cleared its records on leaving it, and
	// the object model drops the connections.
}

// Bundles what differs between bodies and areas: the record map, the four signals and the two
// methods connected to the tree signals. _inout, _tree_changed and _clear_monitoring are thus
// written once for both. Any kind other than KIND_BODY gets the area set.
Area2D::MonitorKind Area2D::_kind(int p_kind) const {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_kind == KIND_BODY) {
		return MonitorKind{ &Area2D::body_map, sn->body_enter, sn->body_exit, sn->body_enter_shape, sn->body_exit_shape,
			                sn->_body_enter_tree, sn->_body_exit_tree };
	}
	return MonitorKind{ &Area2D::area_map, sn->area_enter, sn->area_exit, sn->area_enter_shape, sn->area_exit_shape,
		                sn->_area_enter_tree, sn->_area_exit_tree };
}

// ---------------------------------------------------------------------------
// Parameters

void Area2D::set_space_override_mode(SpaceOverride p_mode) {
	space_override = p_mode;
	// The mode is cast by number, so SpaceOverride and the server's enumeration must keep the same
	// values in the same order.
	Physics2DServer::get_singleton()->area_set_space_override_mode(get_rid(), Physics2DServer::AreaSpaceOverrideMode(p_mode));
}

void Area2D::set_gravity_is_point(bool p_enabled) {
	gravity_is_point = p_enabled;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area2D::set_gravity_distance_scale(float p_scale) {
	// A NaN or infinite value is refused before anything is stored, so the member and the server
	// keep agreeing on the last good value. The other real parameters follow the same rule.
	CHECK_COND(!std::isfinite(p_scale));
	gravity_distance_scale = p_scale;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
}

void Area2D::set_gravity_vector(const Vector2 &p_vec) {
	CHECK_COND(!std::isfinite(p_vec.x) || !std::isfinite(p_vec.y));
	gravity_vec = p_vec;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area2D::set_gravity(float p_gravity) {
	CHECK_COND(!std::isfinite(p_gravity));
	gravity = p_gravity;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area2D::set_linear_damp(float p_linear_damp) {
	CHECK_COND(!std::isfinite(p_linear_damp));
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area2D::set_angular_damp(float p_angular_damp) {
	CHECK_COND(!std::isfinite(p_angular_damp));
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
}

void Area2D::set_priority(float p_priority) {
	// The truncation of a non-finite or out-of-range real is undefined.
	CHECK_COND(!std::isfinite(p_priority));
	// Clamping is done in double because float cannot hold INT_MAX: it would round up to
	// 2147483648, which no longer fits an int. So 1e10 becomes 2147483647, and 3.9 becomes 3. The
	// server receives p_priority itself, not the truncated member.
	priority = (int)CLAMP((double)p_priority, (double)INT_MIN, (double)INT_MAX);
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_PRIORITY, p_priority);
}

void Area2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	Physics2DServer::get_singleton()->area_set_collision_mask(get_rid(), p_mask);
}

void Area2D::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	Physics2DServer::get_singleton()->area_set_layer_mask(get_rid(), p_mask);
}

void Area2D::set_collision_mask_bit(int p_bit, bool p_value) {
	// Bits run from 0 to 31; shifting a 32-bit value by 32 or more, or by a negative count, is
	// undefined.
	CHECK_INDEX(p_bit, 32);
	// Goes through set_collision_mask so that the server learns of the change. With mask 5,
	// setting bit 1 gives 7 and clearing bit 0 gives 4. The unsigned 1u keeps bit 31 clear of the
	// sign bit.
	set_collision_mask(p_value ? collision_mask | (1u << p_bit) : collision_mask & ~(1u << p_bit));
}

bool Area2D::get_collision_mask_bit(int p_bit) const {
	CHECK_INDEX_V(p_bit, 32, false);
	// The masked value turns into true when it is not zero, so bit 31 reads as well as bit 0.
	return collision_mask & (1u << p_bit);
}

void Area2D::set_layer_mask_bit(int p_bit, bool p_value) {
	CHECK_INDEX(p_bit, 32);
	set_layer_mask(p_value ? layer_mask | (1u << p_bit) : layer_mask & ~(1u << p_bit));
}

bool Area2D::get_layer_mask_bit(int p_bit) const {
	CHECK_INDEX_V(p_bit, 32, false);
	return layer_mask & (1u << p_bit);
}

// ---------------------------------------------------------------------------
// Monitoring

void Area2D::set_enable_monitoring(bool p_enable) {
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	// Switching off clears the records, which must not happen while _inout is working on one;
	// hence the refusal while a server report is being handled.
	CHECK_COND(locked);
	if (p_enable == monitoring) {
		return;
	}
	monitoring = p_enable;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (monitoring) {
		// The server is given method names, not pointers, so _body_inout and _area_inout have to
		// stay bound in _bind_methods under these names.
		ps->area_set_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_body_inout);
		ps->area_set_area_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_area_inout);
	} else {
		// The callbacks are removed before the records are cleared; the exit signals sent by the
		// clearing thus go out with monitoring already off.
		ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

void Area2D::set_monitorable(bool p_enable) {
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	CHECK_COND(locked);
	if (p_enable == monitorable) {
		return;
	}
	monitorable = p_enable;
	Physics2DServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

void Area2D::_body_inout(int p_status, const RID &p_body, uint32_t p_instance, int p_body_shape, int p_area_shape) {
	const bool body_in = p_status == Physics2DServer::AREA_BODY_ADDED;
	// A removal can come for an object without a record, for instance when the records were
	// cleared after it was added. It is reported and dropped, so _inout may count on a record for
	// each removal. The message is fixed text and does not follow changes to the test.
	if (!body_in && !body_map.find(p_instance)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !body_in && !E ' is true.");
		return;
	}
	_inout(KIND_BODY, p_status, p_instance, p_body_shape, p_area_shape);
}

// The area counterpart of _body_inout: the other area's shape comes first and this area's own
// second, the order _inout expects.
void Area2D::_area_inout(int p_status, const RID &p_area, uint32_t p_instance, int p_area_shape, int p_self_shape) {
	const bool area_in = p_status == Physics2DServer::AREA_BODY_ADDED;
	if (!area_in && !area_map.find(p_instance)) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !area_in && !E ' is true.");
		return;
	}
	_inout(KIND_AREA, p_status, p_instance, p_area_shape, p_self_shape);
}

// One report of the server for a pair (other shape, own shape): status 0
// added, anything else removed. The removal of an unknown object was
// refused by the caller.
void Area2D::_inout(int p_kind, int p_status, uint32_t p_instance, int p_other_shape, int p_self_shape) {
	const MonitorKind k = _kind(p_kind);
	ObjectMap &map = this->*k.map;
	const bool added = p_status == Physics2DServer::AREA_BODY_ADDED;
	// Kept in a local because a handler may free this area; after each signal the ID is looked up,
	// and if it is gone the method returns without touching a member.
	const uint32_t self = get_instance_ID();
	Object *obj = ObjectDB::get_instance(p_instance);
	// Null when the object is already freed or is no Node. Its pairs are then only counted, not
	// listed, and its shape signals carry a null node.
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	ObjectMap::Element *E = map.find(p_instance);

	// A handler may call a monitor callback itself: the outer one keeps the
	// lock.
	const bool was_locked = locked;
	locked = true;

	ShapePair sp;
	sp.body_shape = p_other_shape;
	sp.area_shape = p_self_shape;

	// Example with a body of two shapes in the tree: adding (0,0) creates the record and emits
	// enter and enter_shape; adding (1,0) emits enter_shape only. Removing (0,0) emits exit_shape;
	// removing (1,0) brings the count to 0, emits exit and then exit_shape, and erases the record.
	if (added) {
		if (!E) {
			// The record exists before the enter signal, so a handler that calls overlaps_body
			// already gets true.
			E = map.insert(p_instance, ObjectState());
			E->get().in_tree = node && node->is_inside_tree();
			if (node) {
				// Connected even when the node is outside the tree, since its later entry is what
				// makes _tree_changed send the withheld enter signals. The bound ID tells the
				// method which record is meant.
				node->connect(SceneStringNames::get_singleton()->enter_tree, this, k.enter_tree_method, make_binds(p_instance));
				node->connect(SceneStringNames::get_singleton()->exit_tree, this, k.exit_tree_method, make_binds(p_instance));
				if (E->get().in_tree) {
					emit_signal(k.enter, node);
					if (!ObjectDB::get_instance(self)) {
						return;
					}
					// The handler may have freed the node, so the pointer is fetched anew before
					// it is passed to the next signal.
					obj = ObjectDB::get_instance(p_instance);
					node = obj ? obj->cast_to<Node>() : nullptr;
				}
			}
		}
		// A report handled inside the enter signal may have erased the record, which would leave
		// the old element pointer dangling.
		E = map.find(p_instance);
		if (E) {
			// The count, not the list of pairs, decides when the record goes: it also covers
			// objects without a node and pairs reported twice.
			E->get().pair_count++;
			if (node) {
				Vector<ShapePair> &pairs = E->get().shapes;
				// The pair goes in at its lower bound, which keeps the list sorted, and an equal
				// pair is not stored again. The size test comes first so that nothing is read past
				// the end.
				const int at = _pair_lower_bound(pairs, sp);
				if (at == pairs.size() || !_pair_equal(pairs[at], sp)) {
					pairs.insert(at, sp);
				}
			}
			// A node outside the tree gets no shape signal now; its pair is stored, and
			// _tree_changed emits the signal when the node enters.
			if (!node || E->get().in_tree) {
				emit_signal(k.enter_shape, p_instance, node, p_other_shape, p_self_shape);
				if (!ObjectDB::get_instance(self)) {
					return;
				}
			}
		}
	} else if (E) {
		E->get().pair_count--;
		if (node) {
			Vector<ShapePair> &pairs = E->get().shapes;
			const int at = _pair_lower_bound(pairs, sp);
			if (at < pairs.size() && _pair_equal(pairs[at], sp)) {
				pairs.remove(at);
			}
		}
		// Decided before any signal goes out, as a handler may alter or remove the record.
		const bool erase = E->get().pair_count == 0;
		if (erase && node) {
			// Disconnected before the exit signal: a handler that takes the node out of the tree
			// would otherwise reach _tree_changed and cause a second exit.
			node->disconnect(SceneStringNames::get_singleton()->enter_tree, this, k.enter_tree_method);
			node->disconnect(SceneStringNames::get_singleton()->exit_tree, this, k.exit_tree_method);
			if (E->get().in_tree) {
				emit_signal(k.exit, obj);
				if (!ObjectDB::get_instance(self)) {
					return;
				}
			}
		}
		// The record normally stays in the map through both exit signals, so overlaps_body still
		// answers true inside their handlers. It is looked up again because a nested report may
		// have removed it.
		E = map.find(p_instance);
		if (!node || (E && E->get().in_tree)) {
			emit_signal(k.exit_shape, p_instance, ObjectDB::get_instance(p_instance), p_other_shape, p_self_shape);
			if (!ObjectDB::get_instance(self)) {
				return;
			}
		}
		if (erase) {
			// Erased by key, not by element, since the element found earlier may no longer exist
			// after the signal.
			map.erase(p_instance);
		}
	}

	// Only the outermost call gets back to unlocked here, so a postponed clear waits until all
	// nested reports are done.
	locked = was_locked;
	if (!locked && clear_pending) {
		// Taken out of the tree by a handler: clear now.
		clear_pending = false;
		_clear_monitoring();
	}
}

// Follows a recorded object in and out of the scene tree while the server still counts its pairs.
// The record stays; its flag flips, and the object signal is sent, followed by one shape signal
// per stored pair. A node with pairs (0,0) and (1,0) that leaves gives exit and two exit_shape,
// and on return enter and two enter_shape.
void Area2D::_tree_changed(int p_kind, uint32_t p_id, bool p_entered) {
	const MonitorKind k = _kind(p_kind);
	ObjectMap &map = this->*k.map;
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	CHECK_COND(!node);
	ObjectMap::Element *E = map.find(p_id);
	CHECK_COND(!E);
	// The flag must really change: entering twice or leaving twice is refused, so enter and exit
	// signals alternate.
	if (p_entered) {
		CHECK_COND(E->get().in_tree);
	} else {
		CHECK_COND(!E->get().in_tree);
	}
	// Set before the signals so that overlaps_body, called from a handler, already gives the new
	// state.
	E->get().in_tree = p_entered;

	const uint32_t self = get_instance_ID();
	emit_signal(p_entered ? k.enter : k.exit, node);
	// The loop ends when this area is gone, the record is gone or the pairs run out. All three are
	// tested before each signal, because the handler of the previous one may have caused any of
	// them.
	for (int i = 0;; i++) {
		if (!ObjectDB::get_instance(self)) {
			return;
		}
		E = map.find(p_id);
		if (!E || i >= E->get().shapes.size()) {
			return;
		}
		// Copied out of the vector, which a handler may change while the signal is being
		// delivered.
		const ShapePair sp = E->get().shapes[i];
		emit_signal(p_entered ? k.enter_shape : k.exit_shape, p_id, ObjectDB::get_instance(p_id), sp.body_shape, sp.area_shape);
	}
}

// Forgets the overlaps of both kinds and sends the exit signals still owed. Here the shape signals
// precede the object's exit, while _inout and _tree_changed send the object's exit first.
void Area2D::_clear_monitoring() {
	if (locked) {
		EXPLAIN("This function can't be used during the in/out signal.");
	}
	CHECK_COND(locked);
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const uint32_t self = get_instance_ID();
	// Counting from one kind to the other relies on KIND_BODY and KIND_AREA being neighbouring
	// values in this order.
	for (int kind = KIND_BODY; kind <= KIND_AREA; kind++) {
		const MonitorKind k = _kind(kind);
		// The map is empty before the first signal goes out.
		const ObjectMap records = this->*k.map;
		(this->*k.map).clear();
		for (const ObjectMap::Element *E = records.front(); E; E = E->next()) {
			const uint32_t id = E->key();
			Object *obj = ObjectDB::get_instance(id);
			Node *node = obj ? obj->cast_to<Node>() : nullptr;
			// An object freed meanwhile has neither a node to report nor connections to cut, so
			// its record is just dropped.
			CHECK_CONTINUE(!node);
			// A node outside the tree has no enter signal outstanding, so it gets no exit; its two
			// tree connections are still cut below.
			if (E->get().in_tree) {
				const Vector<ShapePair> &pairs = E->get().shapes;
				for (int i = 0; i < pairs.size(); i++) {
					emit_signal(k.exit_shape, id, ObjectDB::get_instance(id), pairs[i].body_shape, pairs[i].area_shape);
					if (!ObjectDB::get_instance(self)) {
						return;
					}
				}
				emit_signal(k.exit, ObjectDB::get_instance(id));
				if (!ObjectDB::get_instance(self)) {
					return;
				}
			}
			// The exit handlers may have freed the node, so it is looked up once more before
			// disconnecting.
			obj = ObjectDB::get_instance(id);
			node = obj ? obj->cast_to<Node>() : nullptr;
			if (node) {
				node->disconnect(sn->enter_tree, this, k.enter_tree_method);
				node->disconnect(sn->exit_tree, this, k.exit_tree_method);
			}
		}
	}
}

void Area2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		if (locked) {
			// Happens when a handler takes this area out of the tree during a server report;
			// clearing now would be refused by the lock.
			clear_pending = true; // cleared when the monitor callback ends
		} else {
			_clear_monitoring();
		}
	}
}

Array Area2D::get_overlapping_bodies() const {
	// With monitoring off the call is reported as an error and gives an empty array.
	CHECK_COND_V(!monitoring, Array());
	Array ret;
	for (const ObjectMap::Element *E = body_map.front(); E; E = E->next()) {
		// Objects freed since their last report are left out. Those outside the tree are included,
		// whereas overlaps_body answers false for them.
		if (Object *obj = ObjectDB::get_instance(E->key())) {
			ret.push_back(obj);
		}
	}
	return ret;
}

Array Area2D::get_overlapping_areas() const {
	CHECK_COND_V(!monitoring, Array());
	Array ret;
	for (const ObjectMap::Element *E = area_map.front(); E; E = E->next()) {
		if (Object *obj = ObjectDB::get_instance(E->key())) {
			ret.push_back(obj);
		}
	}
	return ret;
}

bool Area2D::overlaps_body(Node *p_body) const {
	// A null node gives false. Monitoring need not be tested, because switching it off empties the
	// map and the search then finds nothing.
	CHECK_NULL_V(p_body, false);
	const ObjectMap::Element *E = body_map.find(p_body->get_instance_ID());
	return E && E->get().in_tree;
}

bool Area2D::overlaps_area(Node *p_area) const {
	CHECK_NULL_V(p_area, false);
	const ObjectMap::Element *E = area_map.find(p_area->get_instance_ID());
	return E && E->get().in_tree;
}

void Area2D::_bind_methods() {
	// The four tree methods and the two inout methods further down are called by name, through
	// signal connections and server callbacks; the names bound here must match those in
	// SceneStringNames.
	ObjectTypeDB::bind_method(_MD("_body_enter_tree", "id"), &Area2D::_body_enter_tree);
	ObjectTypeDB::bind_method(_MD("_body_exit_tree", "id"), &Area2D::_body_exit_tree);
	ObjectTypeDB::bind_method(_MD("_area_enter_tree", "id"), &Area2D::_area_enter_tree);
	ObjectTypeDB::bind_method(_MD("_area_exit_tree", "id"), &Area2D::_area_exit_tree);
	ObjectTypeDB::bind_method(_MD("set_space_override_mode", "enable"), &Area2D::set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("get_space_override_mode"), &Area2D::get_space_override_mode);
	ObjectTypeDB::bind_method(_MD("set_gravity_is_point", "enable"), &Area2D::set_gravity_is_point);
	ObjectTypeDB::bind_method(_MD("is_gravity_a_point"), &Area2D::is_gravity_a_point);
	ObjectTypeDB::bind_method(_MD("set_gravity_distance_scale", "distance_scale"), &Area2D::set_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_distance_scale"), &Area2D::get_gravity_distance_scale);
	ObjectTypeDB::bind_method(_MD("set_gravity_vector", "vector"), &Area2D::set_gravity_vector);
	ObjectTypeDB::bind_method(_MD("get_gravity_vector"), &Area2D::get_gravity_vector);
	ObjectTypeDB::bind_method(_MD("set_gravity", "gravity"), &Area2D::set_gravity);
	ObjectTypeDB::bind_method(_MD("get_gravity"), &Area2D::get_gravity);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &Area2D::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &Area2D::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &Area2D::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &Area2D::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_priority", "priority"), &Area2D::set_priority);
	ObjectTypeDB::bind_method(_MD("get_priority"), &Area2D::get_priority);
	ObjectTypeDB::bind_method(_MD("set_collision_mask", "collision_mask"), &Area2D::set_collision_mask);
	ObjectTypeDB::bind_method(_MD("get_collision_mask"), &Area2D::get_collision_mask);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "layer_mask"), &Area2D::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &Area2D::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_collision_mask_bit", "bit", "value"), &Area2D::set_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_collision_mask_bit", "bit"), &Area2D::get_collision_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_layer_mask_bit", "bit", "value"), &Area2D::set_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("get_layer_mask_bit", "bit"), &Area2D::get_layer_mask_bit);
	ObjectTypeDB::bind_method(_MD("set_enable_monitoring", "enable"), &Area2D::set_enable_monitoring);
	ObjectTypeDB::bind_method(_MD("is_monitoring_enabled"), &Area2D::is_monitoring_enabled);
	ObjectTypeDB::bind_method(_MD("set_monitorable", "enable"), &Area2D::set_monitorable);
	ObjectTypeDB::bind_method(_MD("is_monitorable"), &Area2D::is_monitorable);
	ObjectTypeDB::bind_method(_MD("get_overlapping_bodies"), &Area2D::get_overlapping_bodies);
	ObjectTypeDB::bind_method(_MD("get_overlapping_areas"), &Area2D::get_overlapping_areas);
	ObjectTypeDB::bind_method(_MD("overlaps_body:PhysicsBody2D", "body"), &Area2D::overlaps_body);
	ObjectTypeDB::bind_method(_MD("overlaps_area:Area2D", "area"), &Area2D::overlaps_area);
	ObjectTypeDB::bind_method(_MD("_body_inout"), &Area2D::_body_inout);
	ObjectTypeDB::bind_method(_MD("_area_inout"), &Area2D::_area_inout);

	const StringName cls = get_type_static();
	// Builds the object argument shared by the body signals; area_arg does the same for the area
	// signals.
	const auto body_arg = [] { return PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsBody2D"); };
	const auto area_arg = [] { return PropertyInfo(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D"); };
	// The argument order is that of the emit_signal calls: ID, object, the other's shape, own
	// shape. The ID is sent along because the object can be null when it has been freed.
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), body_arg(), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), body_arg(), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter", body_arg()));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit", body_arg()));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_enter_shape", PropertyInfo(Variant::INT, "area_id"), area_arg(), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_exit_shape", PropertyInfo(Variant::INT, "area_id"), area_arg(), PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "area_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_enter", area_arg()));
	ObjectTypeDB::add_signal(cls, MethodInfo("area_exit", area_arg()));

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM, "Disabled,Combine,Replace"), "set_space_override_mode", "get_space_override_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point", "is_gravity_a_point");
	// The range is only a hint: the setter refuses non-finite values and nothing else, so code can
	// pass a negative scale. The same goes for gravity and the two damps.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_gravity_distance_scale", "get_gravity_distance_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.01"), "set_gravity", "get_gravity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,1024,0.001"), "set_angular_damp", "get_angular_damp");
	// Likewise, the setter takes values outside 0 to 128 and clamps only to what an int can hold.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority", "get_priority");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_enable_monitoring", "is_monitoring_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
}
