/*
 * Gives physics server bodies their scene nodes. Settings of static and rigid bodies are kept in
 * the node and sent to the server under the body's RID. For a rigid body the server calls back
 * _direct_state_changed, which compares reported contacts with recorded ones, emits enter and exit
 * signals, then copies the simulated state into the node and runs the script's
 * "_integrate_forces". Signal handlers may free objects or switch the monitor, so objects are
 * found again by instance ID and monitor changes wait for the pass to end. A kinematic body has no
 * callback: move queries the space itself and stores what it hit.
 */
#include "scene/3d/physics_body.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

#include <cmath>

// ---------------------------------------------------------------------------
// PhysicsBody

PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode) :
		CollisionObject(PhysicsServer::get_singleton()->body_create(p_mode, false), false) {
}

// The base class has no velocity of its own to report. StaticBody's constant velocities are read
// through separate getters, not through this one.
Vector3 PhysicsBody::get_linear_velocity() const {
	return Vector3();
}

Vector3 PhysicsBody::get_angular_velocity() const {
	return Vector3();
}

// An inverse mass of 0 stands for a body that no impulse can accelerate, as if its mass were
// infinite.
float PhysicsBody::get_inverse_mass() const {
	return 0;
}

// The node's copy is more than a cache: KinematicBody passes get_layer_mask() to its own space
// queries, so both values have to change together.
void PhysicsBody::set_layer_mask(uint32_t p_mask) {
	layer_mask = p_mask;
	PhysicsServer::get_singleton()->body_set_layer_mask(get_rid(), p_mask);
}

void PhysicsBody::add_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	// EXPLAIN only supplies the reason for the failure; control goes on to the CHECK_COND below,
	// which is what leaves the method for a node of another type.
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	PhysicsServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
	CHECK_NULL(p_node);
	PhysicsBody *physics_body = p_node->cast_to<PhysicsBody>();
	if (!physics_body) {
		EXPLAIN("Collision exception only works between two objects of PhysicsBody type");
	}
	CHECK_COND(!physics_body);
	PhysicsServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "mask"), &PhysicsBody::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &PhysicsBody::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("add_collision_exception_with", "body:PhysicsBody"), &PhysicsBody::add_collision_exception_with);
	ObjectTypeDB::bind_method(_MD("remove_collision_exception_with", "body:PhysicsBody"), &PhysicsBody::remove_collision_exception_with);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}

// ---------------------------------------------------------------------------
// StaticBody

StaticBody::StaticBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
}

// Kept in the node for the getter and sent as the body's velocity state; the body itself stays in
// static mode.
void StaticBody::set_constant_linear_velocity(const Vector3 &p_vel) {
	constant_linear_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_vel) {
	constant_angular_velocity = p_vel;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

void StaticBody::set_friction(float p_friction) {
	if (p_friction < 0 || p_friction > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_friction<0 || p_friction>1 ' is true.");
		return;
	}
	// NaN needs its own test, because both comparisons above are false for it. The infinities are
	// already caught by the range. The same pair of tests guards the other friction and bounce
	// setters.
	CHECK_COND(std::isnan(p_friction));
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, p_friction);
}

void StaticBody::set_bounce(float p_bounce) {
	if (p_bounce < 0 || p_bounce > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bounce<0 || p_bounce>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_bounce));
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, p_bounce);
}

void StaticBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_constant_linear_velocity", "vel"), &StaticBody::set_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_constant_angular_velocity", "vel"), &StaticBody::set_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_linear_velocity"), &StaticBody::get_constant_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_constant_angular_velocity"), &StaticBody::get_constant_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &StaticBody::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &StaticBody::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &StaticBody::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &StaticBody::get_bounce);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"), "set_constant_linear_velocity", "get_constant_linear_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"), "set_constant_angular_velocity", "get_constant_angular_velocity");
}

// ---------------------------------------------------------------------------
// RigidBody

static bool _rigid_node_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// The server holds only the entries that have a shape, so its shape
// indices skip the empty ones: the entry of p_obj's list that the server's
// index p_server_idx names (unchanged when p_obj is no collision object or
// the index is beyond its list).
static int _physics_body_list_shape_index(Object *p_obj, int p_server_idx) {
	// Example: with a list of shape, empty, shape, server index 1 counts past the first shape,
	// skips the empty entry and returns 2. A null object, as for a collider that has been freed,
	// gets its index back untouched.
	CollisionObject *co = p_obj ? p_obj->cast_to<CollisionObject>() : nullptr;
	if (!co || p_server_idx < 0) {
		return p_server_idx;
	}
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

RigidBody::RigidBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	// The server reaches the callback by this name, so it must match the one bound in
	// _bind_methods.
	ps->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
	// A server body starts unable to sleep while the node starts able to:
	// the node's value goes over now, or a body that nobody set would stay
	// awake for ever while reporting that it may sleep.
	ps->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, can_sleep);
}

RigidBody::~RigidBody() {
	// The object model drops this node's connections with it.
	if (contact_monitor) {
		// Only the records are freed here. _discard_contact_monitor, which also disconnects from
		// each recorded node, is for a node that lives on.
		memdelete(contact_monitor);
	}
}

void RigidBody::set_mode(Mode p_mode) {
	mode = p_mode;
	// Indexed by the mode, so the rows must stay in the order of the Mode enum: rigid, static,
	// character, kinematic. The range test below keeps the index inside the four rows.
	static const PhysicsServer::BodyMode server_mode[] = {
		PhysicsServer::BODY_MODE_RIGID,
		PhysicsServer::BODY_MODE_STATIC,
		PhysicsServer::BODY_MODE_CHARACTER,
		PhysicsServer::BODY_MODE_KINEMATIC,
	};
	// Any other value is kept and nothing is sent.
	if (p_mode >= MODE_RIGID && p_mode <= MODE_KINEMATIC) {
		PhysicsServer::get_singleton()->body_set_mode(get_rid(), server_mode[p_mode]);
	}
}

// The server refuses a mass that is not above 0 or whose inverse is not
// finite; the node refuses the same, so that both hold one mass.
void RigidBody::set_mass(float p_mass) {
	if (p_mass <= 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_mass<=0 ' is true.");
		return;
	}
	// Catches NaN and infinity, which pass the test above, and masses so small that the inverse
	// overflows a float: 1e-39 is above 0, but its inverse is beyond the largest float.
	CHECK_COND(!std::isfinite(p_mass) || !std::isfinite(1.0f / p_mass));
	mass = p_mass;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

// Weight is not stored separately: it is turned into a mass, and set_mass does the checking. The
// factor is 1/9.8, so a weight of 98 gives a mass of about 10.
void RigidBody::set_weight(float p_weight) {
	set_mass(p_weight * 0.10204081632653061);
}

void RigidBody::set_friction(float p_friction) {
	if (p_friction < 0 || p_friction > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_friction<0 || p_friction>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_friction));
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, friction);
}

void RigidBody::set_bounce(float p_bounce) {
	if (p_bounce < 0 || p_bounce > 1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_bounce<0 || p_bounce>1 ' is true.");
		return;
	}
	CHECK_COND(std::isnan(p_bounce));
	bounce = p_bounce;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, bounce);
}

void RigidBody::set_gravity_scale(float p_gravity_scale) {
	CHECK_COND(!std::isfinite(p_gravity_scale));
	gravity_scale = p_gravity_scale;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void RigidBody::set_linear_damp(float p_linear_damp) {
	// -1 itself is accepted and is the lowest value, matching the lower end of the property's
	// range. NaN and positive infinity pass this test and are refused by the next one.
	if (p_linear_damp < -1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_linear_damp<-1 ' is true.");
		return;
	}
	CHECK_COND(!std::isfinite(p_linear_damp));
	linear_damp = p_linear_damp;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody::set_angular_damp(float p_angular_damp) {
	if (p_angular_damp < -1) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_angular_damp<-1 ' is true.");
		return;
	}
	CHECK_COND(!std::isfinite(p_angular_damp));
	angular_damp = p_angular_damp;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

void RigidBody::set_linear_velocity(const Vector3 &p_velocity) {
	CHECK_COND(!_rigid_node_finite(p_velocity));
	linear_velocity = p_velocity;
	// A non-null state means that the server's callback is running, so the value goes to the live
	// state object. Outside the callback it goes to the server by RID. set_angular_velocity makes
	// the same choice.
	if (state) {
		state->set_linear_velocity(linear_velocity);
	} else {
		PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
	}
}

void RigidBody::set_angular_velocity(const Vector3 &p_velocity) {
	CHECK_COND(!_rigid_node_finite(p_velocity));
	angular_velocity = p_velocity;
	if (state) {
		state->set_angular_velocity(angular_velocity);
	} else {
		PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
	}
}

// Replaces the velocity's component along p_axis by p_axis itself.
void RigidBody::set_axis_velocity(const Vector3 &p_axis) {
	CHECK_COND(!_rigid_node_finite(p_axis));
	Vector3 v = state ? state->get_linear_velocity() : linear_velocity;
	const real_t len = p_axis.length();
	// A zero vector has no direction and would divide by 0. With a zero axis the formula below
	// leaves the velocity unchanged.
	const Vector3 axis = len > 0 ? p_axis / len : Vector3();
	// Example: v (3, 1, 0) and p_axis (0, 5, 0) give the axis (0, 1, 0) and a dot product of 1, so
	// the result is (3, 5, 0): the sideways part stays and the 1 is replaced by 5.
	v = v + p_axis - axis * axis.dot(v);
	if (state) {
		set_linear_velocity(v);
	} else {
		// The server is given the axis and not the finished vector, so it works from its own
		// current velocity. The node's copy is worked out from the copy it already had.
		PhysicsServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis);
		linear_velocity = v;
	}
}

// Nothing is kept in the node: the effect shows in the velocities that a later server callback
// copies back. Both vectors must be finite, or the call is refused with an error.
void RigidBody::apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse) {
	CHECK_COND(!_rigid_node_finite(p_pos) || !_rigid_node_finite(p_impulse));
	PhysicsServer::get_singleton()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

void RigidBody::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody::set_can_sleep(bool p_can_sleep) {
	can_sleep = p_can_sleep;
	PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, can_sleep);
}

void RigidBody::set_use_continuous_collision_detection(bool p_enable) {
	ccd = p_enable;
	PhysicsServer::get_singleton()->body_set_enable_continuous_collision_detection(get_rid(), p_enable);
}

void RigidBody::set_axis_lock(AxisLock p_lock) {
	axis_lock = p_lock;
	PhysicsServer::get_singleton()->body_set_axis_lock(get_rid(), PhysicsServer::BodyAxisLock(p_lock));
}

void RigidBody::set_max_contacts_reported(int p_amount) {
	max_contacts_reported = p_amount;
	PhysicsServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody::set_use_custom_integrator(bool p_enable) {
	// Writing the value already held sends nothing to the server.
	if (custom_integrator == p_enable) {
		return;
	}
	custom_integrator = p_enable;
	PhysicsServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

void RigidBody::set_contact_monitor(bool p_enabled) {
	// Compared with the wanted setting and not with the pointer, because during a contact pass the
	// two can differ until the reset is carried out.
	if (p_enabled == monitor_wanted) {
		return;
	}
	monitor_wanted = p_enabled;
	// The pass holds references into the monitor's map, so deleting it from a signal handler would
	// leave them dangling. The request is noted and _contact_pass carries it out when its loops
	// are done.
	if (in_contact_pass) {
		monitor_reset_pending = true;
		return;
	}
	if (p_enabled) {
		contact_monitor = memnew(ContactMonitor);
	} else {
		_discard_contact_monitor();
	}
}

// Drops every record without a signal, with the tree connections of the
// records whose node still exists.
void RigidBody::_discard_contact_monitor() {
	if (!contact_monitor) {
		return;
	}
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	for (Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		// Records are keyed by instance ID and not by pointer, so a node freed in the meantime is
		// found to be missing instead of being touched.
		Object *obj = ObjectDB::get_instance(E->key());
		Node *node = obj ? obj->cast_to<Node>() : nullptr;
		// The two tree connections are made and dropped together, so testing one answers for both.
		// A record made for an ID that had no node has neither.
		if (node && node->is_connected(sn->enter_tree, this, sn->_body_enter_tree)) {
			node->disconnect(sn->enter_tree, this, sn->_body_enter_tree);
			node->disconnect(sn->exit_tree, this, sn->_body_exit_tree);
		}
	}
	memdelete(contact_monitor);
	contact_monitor = nullptr;
}

Array RigidBody::get_colliding_bodies() const {
	// Without a monitor there are no records to answer from, so the call reports an error and
	// returns an empty array.
	CHECK_COND_V(!contact_monitor, Array());
	Array ret;
	ret.resize(contact_monitor->body_map.size());
	int idx = 0;
	for (const Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (!obj) {
			// Each record whose object is gone shortens the array by one and leaves idx where it
			// is, so the result has no holes. Example: three records with the middle one freed
			// give an array of 2.
			ret.resize(ret.size() - 1);
			continue;
		}
		ret[idx++] = obj;
	}
	return ret;
}

// Binary search for the first pair that is not less than p_sp, or the size when all are less. The
// list must be sorted; _body_inout inserts at this index to keep it so. Example: four pairs with
// p_sp between the second and third go from 0..4 to 0..2 to 2..2, and the answer is 2.
int RigidBody::_pair_lower_bound(const Vector<ShapePair> &p_pairs, const ShapePair &p_sp) {
	int lo = 0;
	int hi = p_pairs.size();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (p_pairs[mid] < p_sp) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	return lo;
}

int RigidBody::_pair_find(const Vector<ShapePair> &p_pairs, const ShapePair &p_sp) {
	const int at = _pair_lower_bound(p_pairs, p_sp);
	// The lower bound is already not less than p_sp; if p_sp is not less than it either, the two
	// are equal. The size test comes first, since the bound may be one past the end.
	if (at < p_pairs.size() && !(p_sp < p_pairs[at])) {
		return at;
	}
	return -1;
}

// Records one shape pair as begun (p_status 1) or ended (any other value) and emits the matching
// signals. A body's record is made with its first pair and erased with its last. The return value
// says whether this node still exists: after false the caller must not touch any member.
bool RigidBody::_body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape) {
	CHECK_COND_V(!contact_monitor, true);
	const bool body_in = p_status == 1;
	// Taken before any emission: once a handler has freed this node, only the local copy of the ID
	// can still be used to find that out.
	const uint32_t self = get_instance_ID();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	Map<uint32_t, BodyState>::Element *E = contact_monitor->body_map.find(p_instance);
	// An ended contact without a record has nothing to undo. It is reported as an error, but the
	// result is true because this node is intact.
	if (!body_in && !E) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !body_in && !E ' is true.");
		return true;
	}

	ShapePair sp;
	sp.body_shape = p_body_shape;
	sp.local_shape = p_local_shape;

	if (body_in) {
		if (!E) {
			E = contact_monitor->body_map.insert(p_instance, BodyState());
			if (node) {
				// in_tree decides whether signals go out for this body. For a node outside the
				// tree the record is kept silently, and its enter_tree connection announces it
				// later through _body_tree_change.
				E->get().in_tree = node->is_inside_tree();
				// The ID is bound to both connections, because the callbacks need it to find the
				// right record.
				node->connect(sn->enter_tree, this, sn->_body_enter_tree, make_binds(p_instance));
				node->connect(sn->exit_tree, this, sn->_body_exit_tree, make_binds(p_instance));
				if (E->get().in_tree) {
					emit_signal(sn->body_enter, node);
					if (!ObjectDB::get_instance(self)) {
						return false;
					}
					// A handler that switched the monitor has made this record obsolete, so the
					// pair is not added and no shape signal follows.
					if (monitor_reset_pending || !contact_monitor) {
						return true;
					}
					E = contact_monitor->body_map.find(p_instance);
					if (!E) {
						return true;
					}
					// The handler may have freed the body, so the old pointer must not be used.
					// With a null node the pair below is still recorded, but nothing is emitted
					// for it.
					obj = ObjectDB::get_instance(p_instance);
					node = obj ? obj->cast_to<Node>() : nullptr;
				}
			}
		}
		// The pair is kept whatever the object is, so that it leaves again
		// and the record goes with its last pair.
		Vector<ShapePair> &pairs = E->get().shapes;
		const int at = _pair_lower_bound(pairs, sp);
		// Inserted only when the pair is not there yet, since two contact points can share the
		// same two shapes. Inserting at the lower bound keeps the list sorted for the searches.
		if (at == pairs.size() || sp < pairs[at]) {
			pairs.insert(at, sp);
		}
		// One emission per reported contact, also for a pair already there.
		if (node && E->get().in_tree) {
			emit_signal(sn->body_enter_shape, p_instance, node, p_body_shape, p_local_shape);
		}
		return ObjectDB::get_instance(self) != nullptr;
	}

	Vector<ShapePair> &pairs = E->get().shapes;
	const int at = _pair_find(pairs, sp);
	if (at >= 0) {
		pairs.remove(at);
	}
	// Copied out now, because erasing the record below would invalidate E.
	const bool in_tree = E->get().in_tree;
	if (pairs.empty()) {
		// Erased before the signals, so a handler that calls get_colliding_bodies no longer finds
		// this body. The connections go with the record; otherwise the node's later tree changes
		// would call back for a record that does not exist.
		contact_monitor->body_map.erase(E);
		if (node) {
			node->disconnect(sn->enter_tree, this, sn->_body_enter_tree);
			node->disconnect(sn->exit_tree, this, sn->_body_exit_tree);
			if (in_tree) {
				emit_signal(sn->body_exit, obj);
				if (!ObjectDB::get_instance(self)) {
					return false;
				}
				// The handler may have freed the object: look it up again.
				obj = ObjectDB::get_instance(p_instance);
				node = obj ? obj->cast_to<Node>() : nullptr;
			}
		}
	}
	// Nothing is emitted for a body outside the tree: _body_tree_change already sent its exit
	// signals when it left.
	if (node && in_tree) {
		emit_signal(sn->body_exit_shape, p_instance, obj, p_body_shape, p_local_shape);
	}
	return ObjectDB::get_instance(self) != nullptr;
}

// Works out the difference between the contacts reported now and the recorded pairs, then applies
// it through _body_inout. Both lists are complete before the first signal, because handlers can
// change the map while it would still be walked. Needs a monitor and a state, and returns false
// when a handler freed this node.
bool RigidBody::_contact_pass() {
	Map<uint32_t, BodyState> &body_map = contact_monitor->body_map;
	int pair_count = 0;
	for (Map<uint32_t, BodyState>::Element *E = body_map.front(); E; E = E->next()) {
		Vector<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++) {
			// Tags from the previous pass are cleared first. A pair still untagged after the
			// contacts have been read is one that ended.
			pairs[i].tagged = false;
		}
		pair_count += pairs.size();
	}

	// The scratch lists only grow: a steady pile allocates nothing here.
	const int contact_count = MAX(state->get_contact_count(), 0);
	if (added_scratch.size() < contact_count) {
		added_scratch.resize(contact_count);
	}
	if (removed_scratch.size() < pair_count) {
		removed_scratch.resize(pair_count);
	}
	int added = 0;
	int removed = 0;

	for (int i = 0; i < contact_count; i++) {
		const uint32_t id = state->get_contact_collider_id(i);
		ShapePair sp;
		// Server indices are turned into list positions on both sides before the comparison,
		// because the recorded pairs and the signals use list positions.
		sp.body_shape = _physics_body_list_shape_index(ObjectDB::get_instance(id), state->get_contact_collider_shape(i));
		sp.local_shape = _physics_body_list_shape_index(this, state->get_contact_local_shape(i));
		Map<uint32_t, BodyState>::Element *E = body_map.find(id);
		if (E) {
			const int at = _pair_find(E->get().shapes, sp);
			if (at >= 0) {
				E->get().shapes[at].tagged = true;
				continue;
			}
		}
		// Not recorded at this point, so several contact points of one new pair are each listed,
		// and each later emits its own "body_enter_shape".
		added_scratch[added++] = AddedContact{ id, sp.body_shape, sp.local_shape };
	}

	for (Map<uint32_t, BodyState>::Element *E = body_map.front(); E; E = E->next()) {
		const Vector<ShapePair> &pairs = E->get().shapes;
		for (int i = 0; i < pairs.size(); i++) {
			if (!pairs[i].tagged) {
				// The pair is copied with its body's ID, so the entry stays valid when _body_inout
				// removes the pair from the record.
				removed_scratch[removed++] = RemovedContact{ E->key(), pairs[i] };
			}
		}
	}

	// Removals always come before additions. A handler may replace the
	// scratch lists' contents only through a nested pass, which is refused.
	in_contact_pass = true;
	// The loop stops as soon as a handler switches the monitor: the records are about to be
	// dropped, so the remaining changes no longer matter.
	for (int i = 0; i < removed && !monitor_reset_pending; i++) {
		const RemovedContact r = removed_scratch[i];
		if (!_body_inout(0, r.id, r.pair.body_shape, r.pair.local_shape)) {
			// The members, in_contact_pass included, are gone together with the node, so there is
			// nothing to reset.
			return false;
		}
	}
	for (int i = 0; i < added && !monitor_reset_pending; i++) {
		const AddedContact a = added_scratch[i];
		if (!_body_inout(1, a.id, a.body_shape, a.local_shape)) {
			return false;
		}
	}
	in_contact_pass = false;

	// Switching off and on again within one pass ends here too: the old records are dropped and an
	// empty monitor takes their place. Contacts that last are then reported as new in the next
	// pass.
	if (monitor_reset_pending) {
		monitor_reset_pending = false;
		_discard_contact_monitor();
		if (monitor_wanted) {
			contact_monitor = memnew(ContactMonitor);
		}
	}
	return true;
}

// The server's callback for this body. The order matters: contact signals first, then the node's
// copies, then the script, so "_integrate_forces" finds the node already updated. While state is
// set, the velocity setters write to it; clearing it at the end sends them back to the server.
void RigidBody::_direct_state_changed(Object *p_state) {
	// Scripts can call this too: anything but a direct body state is
	// refused before it is read.
	PhysicsDirectBodyState *direct = p_state ? p_state->cast_to<PhysicsDirectBodyState>() : nullptr;
	CHECK_COND(!direct);
	// A handler or "_integrate_forces" calling this again would reuse the
	// pass's scratch lists and end the outer call's state early.
	CHECK_COND(state);
	const uint32_t self = get_instance_ID();
	state = direct;

	if (contact_monitor && !_contact_pass()) {
		return; // freed by a handler
	}

	// The transform comes from the server, so the node must not react to this write as if the user
	// had moved it. Notifications stay off during the script call as well.
	set_ignore_transform_notification(true);
	set_global_transform(state->get_transform());
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	sleeping = state->is_sleeping();
	if (get_script_instance()) {
		get_script_instance()->call("_integrate_forces", state);
		// The script may free the node. After that even the two resetting lines below would write
		// to freed memory.
		if (!ObjectDB::get_instance(self)) {
			return;
		}
	}
	set_ignore_transform_notification(false);
	state = nullptr;
}

// Emits "body_enter" (or "body_exit") for the node of p_id, then the
// "_shape" form for each of its recorded pairs. Returns false when this
// node was freed by a handler.
bool RigidBody::_body_tree_change(uint32_t p_id, bool p_entered) {
	Object *obj = ObjectDB::get_instance(p_id);
	Node *node = obj ? obj->cast_to<Node>() : nullptr;
	if (!node) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !node ' is true.");
		return true;
	}
	// The monitor may be off or the record gone; both end in the error below, and the node goes
	// on.
	Map<uint32_t, BodyState>::Element *E = contact_monitor ? contact_monitor->body_map.find(p_id) : nullptr;
	if (!E) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !E ' is true.");
		return true;
	}
	// The two tests let only real changes through, so enter and exit signals stay in pairs for
	// each recorded body.
	if (p_entered && E->get().in_tree) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' E->get().in_tree ' is true.");
		return true;
	}
	if (!p_entered && !E->get().in_tree) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !E->get().in_tree ' is true.");
		return true;
	}
	// Updated before the first emission, so a handler that moves the body in or out of the tree
	// again meets the new state and not the old one.
	E->get().in_tree = p_entered;

	const uint32_t self = get_instance_ID();
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	emit_signal(p_entered ? sn->body_enter : sn->body_exit, node);
	// Each emission may free anything: the record is found again, by
	// position, before every pair.
	for (int i = 0;; i++) {
		if (!ObjectDB::get_instance(self)) {
			return false;
		}
		if (!contact_monitor) {
			return true;
		}
		E = contact_monitor->body_map.find(p_id);
		if (!E || i >= E->get().shapes.size()) {
			return true;
		}
		const ShapePair sp = E->get().shapes[i];
		// The object is looked up anew for each emission and not reused from above, since an
		// earlier handler may have freed it. The pair was copied for the same reason: the list may
		// change during the call.
		emit_signal(p_entered ? sn->body_enter_shape : sn->body_exit_shape, p_id, ObjectDB::get_instance(p_id), sp.body_shape, sp.local_shape);
	}
}

void RigidBody::_body_enter_tree(uint32_t p_id) {
	// The result can be dropped, because nothing touches this node after the call. The same holds
	// for leaving the tree.
	_body_tree_change(p_id, true);
}

void RigidBody::_body_exit_tree(uint32_t p_id) {
	_body_tree_change(p_id, false);
}

void RigidBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &RigidBody::set_mode);
	ObjectTypeDB::bind_method(_MD("get_mode"), &RigidBody::get_mode);
	ObjectTypeDB::bind_method(_MD("set_mass", "mass"), &RigidBody::set_mass);
	ObjectTypeDB::bind_method(_MD("get_mass"), &RigidBody::get_mass);
	ObjectTypeDB::bind_method(_MD("set_weight", "weight"), &RigidBody::set_weight);
	ObjectTypeDB::bind_method(_MD("get_weight"), &RigidBody::get_weight);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &RigidBody::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &RigidBody::get_friction);
	ObjectTypeDB::bind_method(_MD("set_bounce", "bounce"), &RigidBody::set_bounce);
	ObjectTypeDB::bind_method(_MD("get_bounce"), &RigidBody::get_bounce);
	ObjectTypeDB::bind_method(_MD("set_linear_velocity", "linear_velocity"), &RigidBody::set_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_linear_velocity"), &RigidBody::get_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_angular_velocity", "angular_velocity"), &RigidBody::set_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_angular_velocity"), &RigidBody::get_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_gravity_scale", "gravity_scale"), &RigidBody::set_gravity_scale);
	ObjectTypeDB::bind_method(_MD("get_gravity_scale"), &RigidBody::get_gravity_scale);
	ObjectTypeDB::bind_method(_MD("set_linear_damp", "linear_damp"), &RigidBody::set_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_linear_damp"), &RigidBody::get_linear_damp);
	ObjectTypeDB::bind_method(_MD("set_angular_damp", "angular_damp"), &RigidBody::set_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_angular_damp"), &RigidBody::get_angular_damp);
	ObjectTypeDB::bind_method(_MD("set_max_contacts_reported", "amount"), &RigidBody::set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("get_max_contacts_reported"), &RigidBody::get_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("set_use_custom_integrator", "enable"), &RigidBody::set_use_custom_integrator);
	ObjectTypeDB::bind_method(_MD("is_using_custom_integrator"), &RigidBody::is_using_custom_integrator);
	ObjectTypeDB::bind_method(_MD("set_contact_monitor", "enabled"), &RigidBody::set_contact_monitor);
	ObjectTypeDB::bind_method(_MD("is_contact_monitor_enabled"), &RigidBody::is_contact_monitor_enabled);
	ObjectTypeDB::bind_method(_MD("set_use_continuous_collision_detection", "enable"), &RigidBody::set_use_continuous_collision_detection);
	ObjectTypeDB::bind_method(_MD("is_using_continuous_collision_detection"), &RigidBody::is_using_continuous_collision_detection);
	ObjectTypeDB::bind_method(_MD("set_axis_velocity", "axis_velocity"), &RigidBody::set_axis_velocity);
	ObjectTypeDB::bind_method(_MD("apply_impulse", "pos", "impulse"), &RigidBody::apply_impulse);
	ObjectTypeDB::bind_method(_MD("set_sleeping", "sleeping"), &RigidBody::set_sleeping);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &RigidBody::is_sleeping);
	ObjectTypeDB::bind_method(_MD("set_can_sleep", "able_to_sleep"), &RigidBody::set_can_sleep);
	ObjectTypeDB::bind_method(_MD("is_able_to_sleep"), &RigidBody::is_able_to_sleep);
	// This method and the two below it are bound because they are called by name: the first by the
	// server's callback, the others by the signal connections to the recorded nodes.
	ObjectTypeDB::bind_method(_MD("_direct_state_changed"), &RigidBody::_direct_state_changed);
	ObjectTypeDB::bind_method(_MD("_body_enter_tree"), &RigidBody::_body_enter_tree);
	ObjectTypeDB::bind_method(_MD("_body_exit_tree"), &RigidBody::_body_exit_tree);
	ObjectTypeDB::bind_method(_MD("set_axis_lock", "axis_lock"), &RigidBody::set_axis_lock);
	ObjectTypeDB::bind_method(_MD("get_axis_lock"), &RigidBody::get_axis_lock);
	ObjectTypeDB::bind_method(_MD("get_colliding_bodies"), &RigidBody::get_colliding_bodies);

	const StringName cls = get_type_static();
	// The names must keep the order of the enum, which is also the order of the table in set_mode,
	// because the property holds the integer.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"), "set_mode", "get_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"), "set_mass", "get_mass");
	// Editor only: weight is another view of "mass", which is the value that needs storing.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR), "set_weight", "get_weight");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction", "get_friction");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce", "get_bounce");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"), "set_gravity_scale", "get_gravity_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator", "is_using_custom_integrator");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "continuous_cd"), "set_use_continuous_collision_detection", "is_using_continuous_collision_detection");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "contacts_reported"), "set_max_contacts_reported", "get_max_contacts_reported");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor", "is_contact_monitor_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "axis_lock", PROPERTY_HINT_ENUM, "Disabled,Lock X,Lock Y,Lock Z"), "set_axis_lock", "get_axis_lock");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "velocity/linear"), "set_linear_velocity", "get_linear_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "velocity/angular"), "set_angular_velocity", "get_angular_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "damp_override/linear", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_linear_damp", "get_linear_damp");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "damp_override/angular", PROPERTY_HINT_RANGE, "-1,128,0.01"), "set_angular_damp", "get_angular_damp");

	// The arguments have to stay in the order in which _body_inout and _body_tree_change emit
	// them. The ID goes along because the body can be null once it has been freed.
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit_shape", PropertyInfo(Variant::INT, "body_id"), PropertyInfo(Variant::OBJECT, "body"), PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_enter", PropertyInfo(Variant::OBJECT, "body")));
	ObjectTypeDB::add_signal(cls, MethodInfo("body_exit", PropertyInfo(Variant::OBJECT, "body")));

	BIND_CONSTANT(MODE_STATIC);
	BIND_CONSTANT(MODE_KINEMATIC);
	BIND_CONSTANT(MODE_RIGID);
	BIND_CONSTANT(MODE_CHARACTER);
}

// ---------------------------------------------------------------------------
// KinematicBody

KinematicBody::KinematicBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_KINEMATIC) {
}

// Builds the body types that the space queries may report from the four collide_with switches.
// With all of them off the mask is 0.
uint32_t KinematicBody::_type_mask() const {
	uint32_t mask = 0;
	if (collide_static) {
		mask |= PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY;
	}
	if (collide_kinematic) {
		mask |= PhysicsDirectSpaceState::TYPE_MASK_KINEMATIC_BODY;
	}
	if (collide_rigid) {
		mask |= PhysicsDirectSpaceState::TYPE_MASK_RIGID_BODY;
	}
	if (collide_character) {
		mask |= PhysicsDirectSpaceState::TYPE_MASK_CHARACTER_BODY;
	}
	return mask;
}

// An entry without a shape takes no part (it has no server shape to ask
// about), nor does a trigger.
bool KinematicBody::_shape_takes_part(int p_idx) const {
	return get_shape(p_idx).is_valid() && !is_shape_set_as_trigger(p_idx);
}

// Moves the body by p_motion as far as it can go and returns the part not travelled, so a caller
// can slide along the collision normal with the rest. It runs in three steps: push out of
// overlaps, sweep the shapes along the motion, then ask for details of the hit. The push is not
// part of the returned remainder. Outside the tree, with a motion that is not finite or without a
// space state, it reports an error and returns zero.
Vector3 KinematicBody::move(const Vector3 &p_motion) {
	// Cleared before the checks, so a refused move does not leave the previous collision standing.
	colliding = false;
	CHECK_COND_V(!is_inside_tree(), Vector3());
	CHECK_COND_V(!_rigid_node_finite(p_motion), Vector3());
	PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(get_world()->get_space());
	CHECK_COND_V(!dss, Vector3());

	const int max_pairs = 32;
	// Two points for each pair: pair j lies at j * 2 and j * 2 + 1, which makes 64 vectors for 32
	// pairs.
	Vector3 points[max_pairs * 2];
	Set<RID> exclude;
	// Without this the queries would find the body's own shapes.
	exclude.insert(get_rid());
	const float margin = collision_margin;
	const uint32_t layer_mask = get_layer_mask();
	const uint32_t type_mask = _type_mask();
	const int shape_count = get_shape_count();

	// Depenetration: each attempt gathers the contact pairs of every shape
	// (up to 32 in all) and pushes the body out along them by a damped
	// estimate; it ends when nothing touches, when the push is zero, or
	// when every pair is within half the margin.
	bool touched = false;
	for (int attempt = 0; attempt < 4; attempt++) {
		int pair_count = 0;
		// Read again on each attempt, since the previous one has moved the body.
		const Transform gt = get_global_transform();
		for (int i = 0; i < shape_count && pair_count < max_pairs; i++) {
			if (!_shape_takes_part(i)) {
				continue;
			}
			int got = 0;
			// Each shape writes behind the pairs already gathered and is told how much room is
			// left, so all shapes share one buffer without overrunning it.
			if (dss->collide_shape(get_shape(i)->get_rid(), gt * get_shape_transform(i), margin, points + pair_count * 2,
			                       max_pairs - pair_count, got, exclude, layer_mask, type_mask)) {
				touched = true;
				pair_count += CLAMP(got, 0, max_pairs - pair_count);
			}
		}
		// touched keeps its value between attempts. Once something has touched, a later attempt
		// that finds no pairs leaves through the zero push below instead.
		if (!touched) {
			break;
		}

		Vector3 recover;
		bool all_outside = true;
		for (int pass = 0; pass < 8; pass++) {
			for (int j = 0; j < pair_count; j++) {
				const Vector3 a = points[j * 2];
				const Vector3 b = points[j * 2 + 1];
				const float d = float(std::sqrt(double(a.distance_squared_to(b))));
				// Points this close give no usable direction, and dividing by d could blow up. The
				// negated form also skips NaN.
				if (!(d > 0.00001)) {
					continue;
				}
				const Vector3 n = (b - a) / d;
				// Only the distance not yet covered along n counts, and 0.4 of it is added per
				// pass. Example: a single pair 1 apart gives 0.4, then 0.64, and about 0.98 after
				// eight passes. Pairs with the same direction thus share one push instead of
				// adding up, and the lower bound of 0 stops a pair from pulling the body back.
				const float push = MAX(d - n.dot(recover), 0.0f) * 0.4f;
				recover += n * push;
				// Tests the distance as it was before this push. One pair beyond half the margin
				// is enough to ask for another attempt, within the limit of four.
				if (d > 0.5 * margin) {
					all_outside = false;
				}
			}
		}
		if (recover == Vector3()) {
			break;
		}
		Transform moved = get_global_transform();
		moved.origin += recover;
		set_global_transform(moved);
		if (all_outside) {
			break;
		}
	}

	// The sweep: the shape that meets something first decides how far the
	// body goes, a hundredth of the motion short of the contact.
	float safe = 1;
	// Both are fractions of p_motion: safe is how far the body may go, unsafe is where the contact
	// is looked for. 1 means that the way is free.
	float unsafe = 1;
	int best = -1;
	{
		const Transform gt = get_global_transform();
		for (int i = 0; i < shape_count; i++) {
			if (!_shape_takes_part(i)) {
				continue;
			}
			float lsafe = 1;
			float lunsafe = 1;
			// A failed cast means that no part of the motion can be used: the body stays where it
			// is, this shape is taken as the one that hit, and the other shapes are not asked.
			if (!dss->cast_motion(get_shape(i)->get_rid(), gt * get_shape_transform(i), p_motion, 0, lsafe, lunsafe, exclude,
			                      layer_mask, type_mask)) {
				safe = 0;
				unsafe = 0;
				best = i;
				break;
			}
			if (lsafe == 1 || lsafe >= safe) {
				continue;
			}
			// Example: a cast that is free up to 0.5 gives 0.49, and one free up to 0.005 gives 0
			// and not a negative step.
			safe = lsafe < 0.01 ? 0.0f : float(lsafe - 0.01);
			unsafe = lunsafe;
			best = i;
		}
	}

	if (safe < 1) {
		colliding = true;
		Transform at = get_global_transform();
		// The hit is looked up at the unsafe position, where the shape reaches the obstacle; at
		// the safe one it stops short of it. The body itself is not placed there.
		at.origin += p_motion * unsafe;
		PhysicsDirectSpaceState::ShapeRestInfo rest;
		if (dss->rest_info(get_shape(best)->get_rid(), at * get_shape_transform(best), margin, &rest, exclude, layer_mask, type_mask)) {
			collision_pos = rest.point;
			collision_normal = rest.normal;
			collider_id = rest.collider_id;
			collider_vel = rest.linear_velocity;
			// Turned into a position in the collider's own list, so that scripts can use it with
			// that object's shape methods.
			collider_shape = _physics_body_list_shape_index(ObjectDB::get_instance(rest.collider_id), rest.shape);
		} else {
			// Without details there is nothing for the getters to return, so no collision is
			// reported. The motion is cut short all the same.
			colliding = false;
		}
	}

	// Example: a motion of (10, 0, 0) with safe at 0.49 moves the body by 4.9 and returns about
	// (5.1, 0, 0).
	const Vector3 made = p_motion * safe;
	Transform gt = get_global_transform();
	gt.origin += made;
	set_global_transform(gt);
	return p_motion - made;
}

// Turns the target into a motion from the current origin and leaves the rest to move, so the
// result is the part not travelled and not a position.
Vector3 KinematicBody::move_to(const Vector3 &p_position) {
	return move(p_position - get_global_transform().origin);
}

bool KinematicBody::can_move_to(const Vector3 &p_position, bool p_discrete) {
	CHECK_COND_V(!is_inside_tree(), false);
	CHECK_COND_V(!_rigid_node_finite(p_position), false);
	PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(get_world()->get_space());
	CHECK_COND_V(!dss, false);

	Transform xform = get_global_transform();
	xform.origin = xform.origin + (p_position - xform.origin);
	Set<RID> exclude;
	exclude.insert(get_rid());
	const uint32_t layer_mask = get_layer_mask();
	const uint32_t type_mask = _type_mask();
	for (int i = 0; i < get_shape_count(); i++) {
		if (!_shape_takes_part(i)) {
			continue;
		}
		PhysicsDirectSpaceState::ShapeResult result;
		// One result is enough, because any overlap settles the answer. The margin is 0, so only
		// the shapes themselves count, and the body is not moved.
		if (dss->intersect_shape(get_shape(i)->get_rid(), xform * get_shape_transform(i), 0, &result, 1, exclude, layer_mask, type_mask) > 0) {
			return false;
		}
	}
	return true;
}

bool KinematicBody::is_colliding() const {
	CHECK_COND_V(!is_inside_tree(), false);
	return colliding;
}

Vector3 KinematicBody::get_collision_pos() const {
	// The members keep the values of an earlier hit after a free move, so they may be read only
	// while colliding is set. The getters below are guarded in the same way, each with its own
	// neutral answer.
	CHECK_COND_V(!colliding, Vector3());
	return collision_pos;
}

Vector3 KinematicBody::get_collision_normal() const {
	CHECK_COND_V(!colliding, Vector3());
	return collision_normal;
}

uint32_t KinematicBody::get_collider() const {
	CHECK_COND_V(!colliding, 0);
	return collider_id;
}

int KinematicBody::get_collider_shape() const {
	CHECK_COND_V(!colliding, -1);
	return collider_shape;
}

// Backs the script method "get_collider", which hands out the object, whereas the C++ get_collider
// returns its instance ID. The ID is resolved at the time of the call, so a collider freed since
// the move gives nil.
Variant KinematicBody::_get_collider() const {
	// The script's face answers nil, with the message of get_collider.
	if (!colliding) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !colliding ' is true. returned: 0");
		return Variant();
	}
	Object *obj = collider_id ? ObjectDB::get_instance(collider_id) : nullptr;
	if (!obj) {
		return Variant();
	}
	// A reference-counted object is returned through its reference, so that the script's value
	// takes part in the counting.
	if (Reference *ref = obj->cast_to<Reference>()) {
		return Variant(REF(ref).get_ref_ptr());
	}
	return Variant(obj);
}

void KinematicBody::set_collision_margin(float p_margin) {
	// Only NaN and infinity are refused. The property's range is a hint for the editor and is not
	// enforced here.
	CHECK_COND(!std::isfinite(p_margin));
	collision_margin = p_margin;
}

void KinematicBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("move", "rel_vec"), &KinematicBody::move);
	ObjectTypeDB::bind_method(_MD("move_to", "position"), &KinematicBody::move_to);
	ObjectTypeDB::bind_method(_MD("can_move_to", "position"), &KinematicBody::can_move_to);
	ObjectTypeDB::bind_method(_MD("is_colliding"), &KinematicBody::is_colliding);
	ObjectTypeDB::bind_method(_MD("get_collision_pos"), &KinematicBody::get_collision_pos);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &KinematicBody::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("get_collider_velocity"), &KinematicBody::get_collider_velocity);
	ObjectTypeDB::bind_method(_MD("get_collider:Object"), &KinematicBody::_get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &KinematicBody::get_collider_shape);
	ObjectTypeDB::bind_method(_MD("set_collide_with_static_bodies", "enable"), &KinematicBody::set_collide_with_static_bodies);
	ObjectTypeDB::bind_method(_MD("can_collide_with_static_bodies"), &KinematicBody::can_collide_with_static_bodies);
	ObjectTypeDB::bind_method(_MD("set_collide_with_kinematic_bodies", "enable"), &KinematicBody::set_collide_with_kinematic_bodies);
	ObjectTypeDB::bind_method(_MD("can_collide_with_kinematic_bodies"), &KinematicBody::can_collide_with_kinematic_bodies);
	ObjectTypeDB::bind_method(_MD("set_collide_with_rigid_bodies", "enable"), &KinematicBody::set_collide_with_rigid_bodies);
	ObjectTypeDB::bind_method(_MD("can_collide_with_rigid_bodies"), &KinematicBody::can_collide_with_rigid_bodies);
	ObjectTypeDB::bind_method(_MD("set_collide_with_character_bodies", "enable"), &KinematicBody::set_collide_with_character_bodies);
	ObjectTypeDB::bind_method(_MD("can_collide_with_character_bodies"), &KinematicBody::can_collide_with_character_bodies);
	ObjectTypeDB::bind_method(_MD("set_collision_margin", "pixels"), &KinematicBody::set_collision_margin);
	ObjectTypeDB::bind_method(_MD("get_collision_margin"), &KinematicBody::get_collision_margin);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with/static"), "set_collide_with_static_bodies", "can_collide_with_static_bodies");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with/kinematic"), "set_collide_with_kinematic_bodies", "can_collide_with_kinematic_bodies");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with/rigid"), "set_collide_with_rigid_bodies", "can_collide_with_rigid_bodies");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with/character"), "set_collide_with_character_bodies", "can_collide_with_character_bodies");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "collision/margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"), "set_collision_margin", "get_collision_margin");
}
