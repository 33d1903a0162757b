/*
 * Connects scripts to the physics engine: it registers methods and constants with ObjectTypeDB and
 * turns script-friendly arguments and answers into the engine's own forms. A shape query starts
 * with a script filling a PhysicsShapeQueryParameters; a PhysicsDirectSpaceState wrapper unpacks
 * it, runs the engine's query into a local buffer or record, and copies the hits into an Array or
 * Dictionary. Body states add a default step for gravity and damping. Two things are shared: the
 * table of answer keys, made on first use, and the server singleton, which the constructor claims
 * and the destructor gives up. The last function is the test behind the refusal of a script's
 * "free".
 */
#include "servers/physics_server.h"

#include "core/object_type_db.h"

// [SECTION] Direct body state

Object *PhysicsDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	// An id of 0 stands for no object, so it skips the lookup and gives null. Any other id is
	// resolved in ObjectDB at the time of the call, which also gives null once the collider has
	// been deleted, so callers must be ready for null even when the contact exists.
	uint32_t id = get_contact_collider_id(p_contact_idx);
	return id ? ObjectDB::get_instance(id) : nullptr;
}

// Advances both velocities by one step from gravity and damping, then writes them back through the
// setters. Positions are not touched, and forces given to add_force are not read here.
void PhysicsDirectBodyState::integrate_forces() {
	float step = get_step();
	Vector3 lv = get_linear_velocity();
	// Gravity goes in before damping, so the speed gained in this step is damped too. From rest,
	// with gravity -10 on y, a step of 0.1 and a linear damp of 1, y becomes -1 here and -0.9
	// after the factor 1 - 0.1 * 1. Swapping the two steps would leave it at -1.
	lv += get_total_gravity() * step;
	Vector3 av = get_angular_velocity();

	// !(x >= 0) also catches a factor that is not a number.
	float linear_damp = 1.0f - step * get_total_linear_damp();
	// Strong damping or a long step can push the factor below zero, which would turn the body
	// around instead of stopping it: a step of 0.1 with a damp of 20 gives 1 - 2 = -1, held at 0
	// here. There is no upper bound, so a negative damp gives a factor above 1 and speeds the body
	// up.
	if (!(linear_damp >= 0))
		linear_damp = 0;
	// The same rule for spin, with its own factor: a body can have its rotation stopped within one
	// step while it still moves on.
	float angular_damp = 1.0f - step * get_total_angular_damp();
	if (!(angular_damp >= 0))
		angular_damp = 0;

	// One factor scales the whole vector, so damping shortens a velocity without changing its
	// direction.
	lv *= linear_damp;
	av *= angular_damp;
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// The texts given to _MD are the names scripts call, separate from the C++ names, so changing one
// breaks scripts that use it. The argument names must stay in the order of the C++ parameters. A
// part after a colon, as in "get_space_state:PhysicsDirectSpaceState", is a type hint and not part
// of the name to call.
void PhysicsDirectBodyState::_bind_methods() {
	typedef PhysicsDirectBodyState S;
	ObjectTypeDB::bind_method(_MD("get_total_gravity"), &S::get_total_gravity);
	ObjectTypeDB::bind_method(_MD("get_total_linear_damp"), &S::get_total_linear_damp);
	ObjectTypeDB::bind_method(_MD("get_total_angular_damp"), &S::get_total_angular_damp);
	ObjectTypeDB::bind_method(_MD("get_inverse_mass"), &S::get_inverse_mass);
	ObjectTypeDB::bind_method(_MD("get_inverse_inertia"), &S::get_inverse_inertia);
	ObjectTypeDB::bind_method(_MD("set_linear_velocity", "velocity"), &S::set_linear_velocity);
	ObjectTypeDB::bind_method(_MD("get_linear_velocity"), &S::get_linear_velocity);
	ObjectTypeDB::bind_method(_MD("set_angular_velocity", "velocity"), &S::set_angular_velocity);
	ObjectTypeDB::bind_method(_MD("get_angular_velocity"), &S::get_angular_velocity);
	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &S::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &S::get_transform);
	ObjectTypeDB::bind_method(_MD("add_force", "force", "pos"), &S::add_force);
	ObjectTypeDB::bind_method(_MD("apply_impulse", "pos", "j"), &S::apply_impulse);
	ObjectTypeDB::bind_method(_MD("set_sleep_state", "enabled"), &S::set_sleep_state);
	ObjectTypeDB::bind_method(_MD("is_sleeping"), &S::is_sleeping);
	ObjectTypeDB::bind_method(_MD("get_contact_count"), &S::get_contact_count);
	ObjectTypeDB::bind_method(_MD("get_contact_local_pos", "contact_idx"), &S::get_contact_local_pos);
	ObjectTypeDB::bind_method(_MD("get_contact_local_normal", "contact_idx"), &S::get_contact_local_normal);
	ObjectTypeDB::bind_method(_MD("get_contact_local_shape", "contact_idx"), &S::get_contact_local_shape);
	ObjectTypeDB::bind_method(_MD("get_contact_collider", "contact_idx"), &S::get_contact_collider);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_pos", "contact_idx"), &S::get_contact_collider_pos);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_id", "contact_idx"), &S::get_contact_collider_id);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_object", "contact_idx"), &S::get_contact_collider_object);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_shape", "contact_idx"), &S::get_contact_collider_shape);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_velocity_at_pos", "contact_idx"), &S::get_contact_collider_velocity_at_pos);
	ObjectTypeDB::bind_method(_MD("get_step"), &S::get_step);
	ObjectTypeDB::bind_method(_MD("integrate_forces"), &S::integrate_forces);
	ObjectTypeDB::bind_method(_MD("get_space_state:PhysicsDirectSpaceState"), &S::get_space_state);
}

// [SECTION] Direct space state: the script wrappers

// The keys of the answers, made once: a key built from text for every hit
// costs an allocation.
struct QueryKeys3D {
	// These texts are what scripts index the answers with, so they are part of the script
	// interface. The answers do not share one set of keys: a ray hit has "position", while rest
	// info has "point" and "linear_velocity" and no "collider", only "collider_id".
	const Variant position = "position";
	const Variant normal = "normal";
	const Variant collider_id = "collider_id";
	const Variant collider = "collider";
	const Variant shape = "shape";
	const Variant rid = "rid";
	const Variant point = "point";
	const Variant linear_velocity = "linear_velocity";
};

// Made on first use and never destroyed: a static object's destructor
// would free its strings at exit, after the memory pool is gone.
static const QueryKeys3D &_query_keys_3d() {
	// A function-local static is initialised once, even if two threads arrive together, and later
	// calls just return the same table. Since it is made through memnew, the first call has to
	// come after the engine's memory is set up, which holds for calls made by queries.
	static const QueryKeys3D *keys = memnew(QueryKeys3D);
	return *keys;
}

// The record count a script asked for, as the engine gets it: negative is an
// error (no room for results), above the cap is clamped.
static int _script_result_count(int p_max_results) {
	// Returning 0 rather than the negative number matters because the callers use the result as a
	// buffer size: -1 becomes 0 and the query can report nothing. A request of 0 gives the same
	// result without an error. A request at or below the cap comes back unchanged.
	CHECK_COND_V(p_max_results < 0, 0);
	return MIN(p_max_results, PhysicsDirectSpaceState::SCRIPT_MAX_RESULTS);
}

// Casts a ray and returns the single hit as a Dictionary, or an empty Dictionary when nothing is
// hit. Scripts must therefore test for an empty answer before they read a key.
Dictionary PhysicsDirectSpaceState::_intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Vector<RID> &p_exclude,
                                                   uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// The engine's query takes a Set, while scripts can pass only a list. Copying it over also
	// drops duplicates, and an empty list excludes nothing.
	Set<RID> exclude;
	for (int i = 0; i < p_exclude.size(); i++)
		exclude.insert(p_exclude[i]);

	// Filled by the engine and read only after intersect_ray returns true; on a miss its contents
	// are never looked at.
	RayResult inters;
	if (!intersect_ray(p_from, p_to, inters, exclude, p_layer_mask, p_object_type_mask))
		return Dictionary(true);

	// Fetched only after a hit, so a ray that misses does no work on the keys.
	const QueryKeys3D &k = _query_keys_3d();
	Dictionary d(true);
	d[k.position] = inters.position;
	d[k.normal] = inters.normal;
	d[k.collider_id] = inters.collider_id;
	d[k.collider] = inters.collider;
	d[k.shape] = inters.shape;
	d[k.rid] = inters.rid;
	return d;
}

// Finds the objects that a shape touches and returns one Dictionary per hit, at most as many as
// the clamped count allows. No hits, a null query and a negative count all end in an empty Array;
// the last two also report an error.
Array PhysicsDirectSpaceState::_intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	const QueryKeys3D &k = _query_keys_3d();
	CHECK_COND_V(p_shape_query.is_null(), Array());
	// The first star takes the plain pointer out of the Ref and the second dereferences it, which
	// is why the null test has to come first. q is only an alias: the caller's Ref keeps the
	// object alive for the length of the call.
	const PhysicsShapeQueryParameters &q = **p_shape_query;
	int max = _script_result_count(p_max_results);
	Vector<ShapeResult> sr;
	// The buffer gets its full size up front because the engine writes through a raw pointer and
	// cannot grow it. The size here and the limit passed to intersect_shape must stay the same
	// number, or the engine could write past the end.
	sr.resize(max);
	int rc = intersect_shape(q.shape, q.transform, q.margin, sr.ptr(), max, q.exclude, q.layer_mask, q.object_type_mask);
	// The returned count steers the reads from sr below, so it is held to what the buffer has room
	// for. With max at 32, an answer of 40 is cut to 32 and an answer of -1 becomes 0.
	rc = CLAMP(rc, 0, max);
	Array ret;
	ret.resize(rc);
	for (int i = 0; i < rc; i++) {
		// Declared inside the loop so that each hit gets a Dictionary of its own; one declared
		// outside could end up shared by the entries of the Array.
		Dictionary d;
		d[k.rid] = sr[i].rid;
		d[k.collider_id] = sr[i].collider_id;
		d[k.collider] = sr[i].collider;
		d[k.shape] = sr[i].shape;
		ret[i] = d;
	}
	return ret;
}

// Moves the shape along p_motion and returns two numbers, the safe one at index 0 and the unsafe
// one at index 1. If the query fails the Array is empty, so scripts must check its size before
// they index it.
Array PhysicsDirectSpaceState::_cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion) {
	CHECK_COND_V(p_shape_query.is_null(), Array());
	const PhysicsShapeQueryParameters &q = **p_shape_query;
	// Neither float has a value yet. They are read only after cast_motion returns true, so an
	// implementation must set both before it reports success.
	float closest_safe, closest_unsafe;
	// The motion sits between the transform and the margin here, unlike in the other shape
	// queries, where the margin follows the transform directly. The optional last output is passed
	// as null because this wrapper returns only the two numbers.
	if (!cast_motion(q.shape, q.transform, p_motion, q.margin, closest_safe, closest_unsafe, q.exclude, q.layer_mask,
	                 q.object_type_mask, nullptr))
		return Array();
	Array ret(true);
	ret.resize(2);
	ret[0] = closest_safe;
	ret[1] = closest_unsafe;
	return ret;
}

// Returns the contact points of a shape as a flat Array of Vector3. p_max_results counts pairs,
// not points, so the default of 32 can give up to 64 entries.
Array PhysicsDirectSpaceState::_collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	CHECK_COND_V(p_shape_query.is_null(), Array());
	const PhysicsShapeQueryParameters &q = **p_shape_query;
	// Two points per pair; the cap keeps the product small, and the engine
	// is given the pair count the buffer really holds.
	int max = _script_result_count(p_max_results);
	// If the clamped count is 0, the buffer is empty and collide_shape is still called, with a
	// limit of 0. An implementation must accept that and write nothing.
	Vector<Vector3> points;
	points.resize(max * 2);
	// Starts at 0 so that a query which returns true without setting the count gives an empty
	// Array.
	int count = 0;
	if (!collide_shape(q.shape, q.transform, q.margin, points.ptr(), max, count, q.exclude, q.layer_mask,
	                   q.object_type_mask))
		return Array();
	// Clamped while it still counts pairs, before the doubling below. With max at 32, a count of
	// 40 becomes 32, and 32 * 2 = 64 is exactly the size of points; a count of 3 copies 6 points,
	// in the order the engine wrote them.
	count = CLAMP(count, 0, max);
	Array ret;
	ret.resize(count * 2);
	for (int i = 0; i < count * 2; i++)
		ret[i] = points[i];
	return ret;
}

// Describes one contact of a resting shape. The Dictionary is made before the query so that a
// failed query can return it empty; it is filled only when rest_info returns true. The collider is
// given by id alone, so a script that wants the object has to look it up itself.
Dictionary PhysicsDirectSpaceState::_get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query) {
	const QueryKeys3D &k = _query_keys_3d();
	CHECK_COND_V(p_shape_query.is_null(), Dictionary(true));
	const PhysicsShapeQueryParameters &q = **p_shape_query;
	ShapeRestInfo sri;
	Dictionary d(true);
	if (!rest_info(q.shape, q.transform, q.margin, &sri, q.exclude, q.layer_mask, q.object_type_mask))
		return d;
	d[k.point] = sri.point;
	d[k.normal] = sri.normal;
	d[k.rid] = sri.rid;
	d[k.collider_id] = sri.collider_id;
	d[k.shape] = sri.shape;
	d[k.linear_velocity] = sri.linear_velocity;
	return d;
}

// Publishes the wrappers under names without the leading underscore. Scripts thus reach the
// versions that take Ref, Vector and Dictionary types, while engine code calls the plain queries
// with their raw buffers.
void PhysicsDirectSpaceState::_bind_methods() {
	typedef PhysicsDirectSpaceState S;
	// Defaults belong to the last parameters, so "from" and "to" must be given and the other three
	// may be left out. Without them the ray excludes nothing and uses a layer mask with the lower
	// 31 bits set; bit 31 is off, so a script must pass its own mask to include that layer. The
	// cast to int lets the enum value be stored as a plain integer.
	ObjectTypeDB::bind_method(_MD("intersect_ray:Dictionary", "from", "to", "exclude", "layer_mask", "type_mask"),
	                          &S::_intersect_ray, DEFVAL(Array()), DEFVAL(0x7FFFFFFF), DEFVAL((int)TYPE_MASK_COLLISION));
	// The default goes through _script_result_count like any number a script passes, so the cap
	// applies to it as well.
	ObjectTypeDB::bind_method(_MD("intersect_shape", "shape:PhysicsShapeQueryParameters", "max_results"),
	                          &S::_intersect_shape, DEFVAL(32));
	ObjectTypeDB::bind_method(_MD("cast_motion", "shape:PhysicsShapeQueryParameters", "motion"), &S::_cast_motion);
	ObjectTypeDB::bind_method(_MD("collide_shape", "shape:PhysicsShapeQueryParameters", "max_results"),
	                          &S::_collide_shape, DEFVAL(32));
	ObjectTypeDB::bind_method(_MD("get_rest_info", "shape:PhysicsShapeQueryParameters"), &S::_get_rest_info);

	// BIND_CONSTANT uses the enumerator's own spelling as the script name, so renaming one in C++
	// renames it for scripts too. The values can be combined with a bitwise or to form "type_mask"
	// or an object type mask.
	BIND_CONSTANT(TYPE_MASK_STATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_KINEMATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_RIGID_BODY);
	BIND_CONSTANT(TYPE_MASK_CHARACTER_BODY);
	BIND_CONSTANT(TYPE_MASK_AREA);
	BIND_CONSTANT(TYPE_MASK_COLLISION);
}

// [SECTION] Query parameters and results

void PhysicsShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
	// A null resource is reported and leaves the previously set shape in place; it does not clear
	// it.
	CHECK_COND(p_shape.is_null());
	// Only the RID is stored, not a reference to the resource. Whoever sets the shape must keep
	// the resource alive until the queries that use it have run.
	shape = p_shape->get_rid();
}

// Replaces the whole list. Without the clear, RIDs from an earlier call would stay excluded when
// the object is reused for another query.
void PhysicsShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	exclude.clear();
	for (int i = 0; i < p_exclude.size(); i++)
		exclude.insert(p_exclude[i]);
}

// Rebuilds a list from the set, so it need not match what set_exclude was given: duplicates are
// gone and the order is the set's own. A list of three RIDs in which one appears twice comes back
// with two entries.
Vector<RID> PhysicsShapeQueryParameters::get_exclude() const {
	Vector<RID> ret;
	ret.resize(exclude.size());
	int idx = 0;
	// The list was sized from the same set, so idx ends exactly at its length and the writes stay
	// in range.
	for (const Set<RID>::Element *E = exclude.front(); E; E = E->next())
		ret[idx++] = E->get();
	return ret;
}

// Scripts can set the shape as a resource or directly by RID, but can read back only the RID,
// since set_shape does not keep the resource.
void PhysicsShapeQueryParameters::_bind_methods() {
	typedef PhysicsShapeQueryParameters P;
	ObjectTypeDB::bind_method(_MD("set_shape", "shape:Shape"), &P::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_rid", "shape"), &P::set_shape_rid);
	ObjectTypeDB::bind_method(_MD("get_shape_rid"), &P::get_shape_rid);
	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &P::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &P::get_transform);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin"), &P::set_margin);
	ObjectTypeDB::bind_method(_MD("get_margin"), &P::get_margin);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "layer_mask"), &P::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &P::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_object_type_mask", "object_type_mask"), &P::set_object_type_mask);
	ObjectTypeDB::bind_method(_MD("get_object_type_mask"), &P::get_object_type_mask);
	ObjectTypeDB::bind_method(_MD("set_exclude", "exclude"), &P::set_exclude);
	ObjectTypeDB::bind_method(_MD("get_exclude"), &P::get_exclude);
}

// Valid indexes run from 0 to get_result_count() - 1. Anything else, negative numbers included,
// reports an error and returns an empty RID instead of reading outside the list; the three getters
// below follow the same pattern with their own fallback values.
RID PhysicsShapeQueryResult::get_result_rid(int p_idx) const {
	CHECK_INDEX_V(p_idx, result.size(), RID());
	return result[p_idx].rid;
}

// The fallback of 0 is the id that get_contact_collider_object above also treats as no object.
uint32_t PhysicsShapeQueryResult::get_result_object_id(int p_idx) const {
	CHECK_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].collider_id;
}

// Returns the pointer recorded with the hit. Unlike get_contact_collider_object, it makes no
// ObjectDB lookup at the time of the call.
Object *PhysicsShapeQueryResult::get_result_object(int p_idx) const {
	CHECK_INDEX_V(p_idx, result.size(), nullptr);
	return result[p_idx].collider;
}

// An error also returns 0, which can be a real shape index, so the value alone does not tell a bad
// p_idx from a hit on shape 0. Callers should stay below get_result_count.
int PhysicsShapeQueryResult::get_result_object_shape(int p_idx) const {
	CHECK_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].shape;
}

// The list itself is not exposed; scripts loop over the count and ask for one field of one hit at
// a time.
void PhysicsShapeQueryResult::_bind_methods() {
	typedef PhysicsShapeQueryResult R;
	ObjectTypeDB::bind_method(_MD("get_result_count"), &R::get_result_count);
	ObjectTypeDB::bind_method(_MD("get_result_rid", "idx"), &R::get_result_rid);
	ObjectTypeDB::bind_method(_MD("get_result_object_id", "idx"), &R::get_result_object_id);
	ObjectTypeDB::bind_method(_MD("get_result_object", "idx"), &R::get_result_object);
	ObjectTypeDB::bind_method(_MD("get_result_object_shape", "idx"), &R::get_result_object_shape);
}

// [SECTION] The server

PhysicsServer *PhysicsServer::singleton = nullptr;

// Registers the server's script interface. Scripts hold shapes, spaces, areas, bodies and joints
// as RIDs: a create call hands one out, the other calls take it as their first argument, and
// free_rid gives it back. A new server method or constant stays out of reach of scripts until it
// gets a line here.
void PhysicsServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("shape_create", "type"), &PhysicsServer::shape_create);
	ObjectTypeDB::bind_method(_MD("shape_set_data", "shape", "data"), &PhysicsServer::shape_set_data);
	ObjectTypeDB::bind_method(_MD("shape_get_type", "shape"), &PhysicsServer::shape_get_type);
	ObjectTypeDB::bind_method(_MD("shape_get_data", "shape"), &PhysicsServer::shape_get_data);
	ObjectTypeDB::bind_method(_MD("space_create"), &PhysicsServer::space_create);
	ObjectTypeDB::bind_method(_MD("space_set_active", "space", "active"), &PhysicsServer::space_set_active);
	ObjectTypeDB::bind_method(_MD("space_is_active", "space"), &PhysicsServer::space_is_active);
	ObjectTypeDB::bind_method(_MD("space_set_param", "space", "param", "value"), &PhysicsServer::space_set_param);
	ObjectTypeDB::bind_method(_MD("space_get_param", "space", "param"), &PhysicsServer::space_get_param);
	ObjectTypeDB::bind_method(_MD("space_get_direct_state:PhysicsDirectSpaceState", "space"), &PhysicsServer::space_get_direct_state);
	ObjectTypeDB::bind_method(_MD("area_create"), &PhysicsServer::area_create);
	ObjectTypeDB::bind_method(_MD("area_set_space", "area", "space"), &PhysicsServer::area_set_space);
	ObjectTypeDB::bind_method(_MD("area_get_space", "area"), &PhysicsServer::area_get_space);
	ObjectTypeDB::bind_method(_MD("area_set_space_override_mode", "area", "mode"), &PhysicsServer::area_set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("area_get_space_override_mode", "area"), &PhysicsServer::area_get_space_override_mode);
	// With the transform left out, the shape is added with the identity, that is, without offset
	// or rotation relative to its area. body_add_shape has the same default.
	ObjectTypeDB::bind_method(_MD("area_add_shape", "area", "shape", "transform"), &PhysicsServer::area_add_shape, DEFVAL(Transform()));
	ObjectTypeDB::bind_method(_MD("area_set_shape", "area", "shape_idx", "shape"), &PhysicsServer::area_set_shape);
	ObjectTypeDB::bind_method(_MD("area_set_shape_transform", "area", "shape_idx", "transform"), &PhysicsServer::area_set_shape_transform);
	ObjectTypeDB::bind_method(_MD("area_get_shape_count", "area"), &PhysicsServer::area_get_shape_count);
	ObjectTypeDB::bind_method(_MD("area_get_shape", "area", "shape_idx"), &PhysicsServer::area_get_shape);
	ObjectTypeDB::bind_method(_MD("area_get_shape_transform", "area", "shape_idx"), &PhysicsServer::area_get_shape_transform);
	ObjectTypeDB::bind_method(_MD("area_remove_shape", "area", "shape_idx"), &PhysicsServer::area_remove_shape);
	ObjectTypeDB::bind_method(_MD("area_clear_shapes", "area"), &PhysicsServer::area_clear_shapes);
	ObjectTypeDB::bind_method(_MD("area_set_param", "area", "param", "value"), &PhysicsServer::area_set_param);
	ObjectTypeDB::bind_method(_MD("area_set_transform", "area", "transform"), &PhysicsServer::area_set_transform);
	ObjectTypeDB::bind_method(_MD("area_get_param", "area", "param"), &PhysicsServer::area_get_param);
	ObjectTypeDB::bind_method(_MD("area_get_transform", "area"), &PhysicsServer::area_get_transform);
	ObjectTypeDB::bind_method(_MD("area_attach_object_instance_ID", "area", "id"), &PhysicsServer::area_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("area_get_object_instance_ID", "area"), &PhysicsServer::area_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("area_set_monitor_callback", "area", "receiver", "method"), &PhysicsServer::area_set_monitor_callback);
	ObjectTypeDB::bind_method(_MD("area_set_ray_pickable", "area", "enable"), &PhysicsServer::area_set_ray_pickable);
	ObjectTypeDB::bind_method(_MD("area_is_ray_pickable", "area"), &PhysicsServer::area_is_ray_pickable);
	// Both arguments are optional: a bare body_create() makes a rigid body that starts awake. The
	// enum default is cast to int for the same reason as the mask in intersect_ray.
	ObjectTypeDB::bind_method(_MD("body_create", "mode", "init_sleeping"), &PhysicsServer::body_create, DEFVAL((int)BODY_MODE_RIGID), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("body_set_space", "body", "space"), &PhysicsServer::body_set_space);
	ObjectTypeDB::bind_method(_MD("body_get_space", "body"), &PhysicsServer::body_get_space);
	ObjectTypeDB::bind_method(_MD("body_set_mode", "body", "mode"), &PhysicsServer::body_set_mode);
	ObjectTypeDB::bind_method(_MD("body_get_mode", "body"), &PhysicsServer::body_get_mode);
	ObjectTypeDB::bind_method(_MD("body_add_shape", "body", "shape", "transform"), &PhysicsServer::body_add_shape, DEFVAL(Transform()));
	ObjectTypeDB::bind_method(_MD("body_set_shape", "body", "shape_idx", "shape"), &PhysicsServer::body_set_shape);
	ObjectTypeDB::bind_method(_MD("body_set_shape_transform", "body", "shape_idx", "transform"), &PhysicsServer::body_set_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_get_shape_count", "body"), &PhysicsServer::body_get_shape_count);
	ObjectTypeDB::bind_method(_MD("body_get_shape", "body", "shape_idx"), &PhysicsServer::body_get_shape);
	ObjectTypeDB::bind_method(_MD("body_get_shape_transform", "body", "shape_idx"), &PhysicsServer::body_get_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_remove_shape", "body", "shape_idx"), &PhysicsServer::body_remove_shape);
	ObjectTypeDB::bind_method(_MD("body_clear_shapes", "body"), &PhysicsServer::body_clear_shapes);
	ObjectTypeDB::bind_method(_MD("body_attach_object_instance_ID", "body", "id"), &PhysicsServer::body_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("body_get_object_instance_ID", "body"), &PhysicsServer::body_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("body_set_enable_continuous_collision_detection", "body", "enable"), &PhysicsServer::body_set_enable_continuous_collision_detection);
	ObjectTypeDB::bind_method(_MD("body_is_continuous_collision_detection_enabled", "body"), &PhysicsServer::body_is_continuous_collision_detection_enabled);
	ObjectTypeDB::bind_method(_MD("body_set_param", "body", "param", "value"), &PhysicsServer::body_set_param);
	ObjectTypeDB::bind_method(_MD("body_get_param", "body", "param"), &PhysicsServer::body_get_param);
	ObjectTypeDB::bind_method(_MD("body_set_state", "body", "state", "value"), &PhysicsServer::body_set_state);
	ObjectTypeDB::bind_method(_MD("body_get_state", "body", "state"), &PhysicsServer::body_get_state);
	ObjectTypeDB::bind_method(_MD("body_apply_impulse", "body", "pos", "impulse"), &PhysicsServer::body_apply_impulse);
	ObjectTypeDB::bind_method(_MD("body_set_axis_velocity", "body", "axis_velocity"), &PhysicsServer::body_set_axis_velocity);
	ObjectTypeDB::bind_method(_MD("body_set_axis_lock", "body", "axis"), &PhysicsServer::body_set_axis_lock);
	ObjectTypeDB::bind_method(_MD("body_get_axis_lock", "body"), &PhysicsServer::body_get_axis_lock);
	ObjectTypeDB::bind_method(_MD("body_add_collision_exception", "body", "excepted_body"), &PhysicsServer::body_add_collision_exception);
	ObjectTypeDB::bind_method(_MD("body_remove_collision_exception", "body", "excepted_body"), &PhysicsServer::body_remove_collision_exception);
	ObjectTypeDB::bind_method(_MD("body_set_max_contacts_reported", "body", "amount"), &PhysicsServer::body_set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("body_get_max_contacts_reported", "body"), &PhysicsServer::body_get_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("body_set_omit_force_integration", "body", "enable"), &PhysicsServer::body_set_omit_force_integration);
	ObjectTypeDB::bind_method(_MD("body_is_omitting_force_integration", "body"), &PhysicsServer::body_is_omitting_force_integration);
	// The userdata defaults to an empty Variant, so a script that needs no extra value can pass
	// just the receiver and the method name.
	ObjectTypeDB::bind_method(_MD("body_set_force_integration_callback", "body", "receiver", "method", "userdata"), &PhysicsServer::body_set_force_integration_callback, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("body_set_ray_pickable", "body", "enable"), &PhysicsServer::body_set_ray_pickable);
	ObjectTypeDB::bind_method(_MD("body_is_ray_pickable", "body"), &PhysicsServer::body_is_ray_pickable);

	BIND_CONSTANT(JOINT_PIN);
	BIND_CONSTANT(JOINT_HINGE);
	BIND_CONSTANT(JOINT_SLIDER);
	BIND_CONSTANT(JOINT_CONE_TWIST);
	BIND_CONSTANT(JOINT_6DOF);

	ObjectTypeDB::bind_method(_MD("joint_create_pin", "body_A", "local_A", "body_B", "local_B"), &PhysicsServer::joint_create_pin);
	ObjectTypeDB::bind_method(_MD("pin_joint_set_param", "joint", "param", "value"), &PhysicsServer::pin_joint_set_param);
	ObjectTypeDB::bind_method(_MD("pin_joint_get_param", "joint", "param"), &PhysicsServer::pin_joint_get_param);
	ObjectTypeDB::bind_method(_MD("pin_joint_set_local_A", "joint", "local_A"), &PhysicsServer::pin_joint_set_local_A);
	ObjectTypeDB::bind_method(_MD("pin_joint_get_local_A", "joint"), &PhysicsServer::pin_joint_get_local_A);
	ObjectTypeDB::bind_method(_MD("pin_joint_set_local_B", "joint", "local_B"), &PhysicsServer::pin_joint_set_local_B);
	ObjectTypeDB::bind_method(_MD("pin_joint_get_local_B", "joint"), &PhysicsServer::pin_joint_get_local_B);

	// The param constants are specific to a kind of joint and belong with the setter of the same
	// prefix: PIN_JOINT_ values go to pin_joint_set_param and HINGE_JOINT_ values to
	// hinge_joint_set_param. The HINGE_JOINT_FLAG_ values are for hinge_joint_set_flag, which
	// switches something on or off instead of setting a number.
	BIND_CONSTANT(PIN_JOINT_BIAS);
	BIND_CONSTANT(PIN_JOINT_DAMPING);
	BIND_CONSTANT(PIN_JOINT_IMPULSE_CLAMP);
	BIND_CONSTANT(HINGE_JOINT_BIAS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_UPPER);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_LOWER);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_BIAS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_SOFTNESS);
	BIND_CONSTANT(HINGE_JOINT_LIMIT_RELAXATION);
	BIND_CONSTANT(HINGE_JOINT_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(HINGE_JOINT_MOTOR_MAX_IMPULSE);
	BIND_CONSTANT(HINGE_JOINT_FLAG_USE_LIMIT);
	BIND_CONSTANT(HINGE_JOINT_FLAG_ENABLE_MOTOR);

	ObjectTypeDB::bind_method(_MD("joint_create_hinge", "body_A", "hinge_A", "body_B", "hinge_B"), &PhysicsServer::joint_create_hinge);
	ObjectTypeDB::bind_method(_MD("hinge_joint_set_param", "joint", "param", "value"), &PhysicsServer::hinge_joint_set_param);
	ObjectTypeDB::bind_method(_MD("hinge_joint_get_param", "joint", "param"), &PhysicsServer::hinge_joint_get_param);
	ObjectTypeDB::bind_method(_MD("hinge_joint_set_flag", "joint", "flag", "enabled"), &PhysicsServer::hinge_joint_set_flag);
	ObjectTypeDB::bind_method(_MD("hinge_joint_get_flag", "joint", "flag"), &PhysicsServer::hinge_joint_get_flag);
	ObjectTypeDB::bind_method(_MD("joint_create_slider", "body_A", "local_ref_A", "body_B", "local_ref_B"), &PhysicsServer::joint_create_slider);
	ObjectTypeDB::bind_method(_MD("slider_joint_set_param", "joint", "param", "value"), &PhysicsServer::slider_joint_set_param);
	ObjectTypeDB::bind_method(_MD("slider_joint_get_param", "joint", "param"), &PhysicsServer::slider_joint_get_param);

	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_UPPER);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_LOWER);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_UPPER);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_LOWER);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION);
	BIND_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING);
	BIND_CONSTANT(SLIDER_JOINT_MAX);

	ObjectTypeDB::bind_method(_MD("joint_create_cone_twist", "body_A", "local_ref_A", "body_B", "local_ref_B"), &PhysicsServer::joint_create_cone_twist);
	ObjectTypeDB::bind_method(_MD("cone_twist_joint_set_param", "joint", "param", "value"), &PhysicsServer::cone_twist_joint_set_param);
	ObjectTypeDB::bind_method(_MD("cone_twist_joint_get_param", "joint", "param"), &PhysicsServer::cone_twist_joint_get_param);

	BIND_CONSTANT(CONE_TWIST_JOINT_SWING_SPAN);
	BIND_CONSTANT(CONE_TWIST_JOINT_TWIST_SPAN);
	BIND_CONSTANT(CONE_TWIST_JOINT_BIAS);
	BIND_CONSTANT(CONE_TWIST_JOINT_SOFTNESS);
	BIND_CONSTANT(CONE_TWIST_JOINT_RELAXATION);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_LOWER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_UPPER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_RESTITUTION);
	BIND_CONSTANT(G6DOF_JOINT_LINEAR_DAMPING);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_LOWER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_UPPER_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_DAMPING);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_RESTITUTION);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_FORCE_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_ERP);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY);
	BIND_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
	BIND_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_MOTOR);

	ObjectTypeDB::bind_method(_MD("joint_get_type", "joint"), &PhysicsServer::joint_get_type);
	ObjectTypeDB::bind_method(_MD("joint_set_solver_priority", "joint", "priority"), &PhysicsServer::joint_set_solver_priority);
	ObjectTypeDB::bind_method(_MD("joint_get_solver_priority", "joint"), &PhysicsServer::joint_get_solver_priority);
	ObjectTypeDB::bind_method(_MD("joint_create_generic_6dof", "body_A", "local_ref_A", "body_B", "local_ref_B"), &PhysicsServer::joint_create_generic_6dof);
	// These setters and getters take an axis besides the param or flag, unlike those of the other
	// joints. One constant therefore serves several axes, and a limit wanted on three axes takes
	// three calls.
	ObjectTypeDB::bind_method(_MD("generic_6dof_joint_set_param", "joint", "axis", "param", "value"), &PhysicsServer::generic_6dof_joint_set_param);
	ObjectTypeDB::bind_method(_MD("generic_6dof_joint_get_param", "joint", "axis", "param"), &PhysicsServer::generic_6dof_joint_get_param);
	ObjectTypeDB::bind_method(_MD("generic_6dof_joint_set_flag", "joint", "axis", "flag", "enable"), &PhysicsServer::generic_6dof_joint_set_flag);
	ObjectTypeDB::bind_method(_MD("generic_6dof_joint_get_flag", "joint", "axis", "flag"), &PhysicsServer::generic_6dof_joint_get_flag);

	// The script name differs from the C++ name on purpose of meaning: "free" is the object
	// model's deletion call, which physics servers refuse. Under "free_rid" the call passes that
	// test and releases the thing behind the RID, not the server.
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &PhysicsServer::free);
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &PhysicsServer::set_active);
	ObjectTypeDB::bind_method(_MD("get_process_info"), &PhysicsServer::get_process_info);

	// The order of these lines does not affect the values, which come from the enums themselves.
	BIND_CONSTANT(SHAPE_PLANE);
	BIND_CONSTANT(SHAPE_RAY);
	BIND_CONSTANT(SHAPE_SPHERE);
	BIND_CONSTANT(SHAPE_BOX);
	BIND_CONSTANT(SHAPE_CAPSULE);
	BIND_CONSTANT(SHAPE_CONVEX_POLYGON);
	BIND_CONSTANT(SHAPE_CONCAVE_POLYGON);
	BIND_CONSTANT(SHAPE_HEIGHTMAP);
	BIND_CONSTANT(SHAPE_CUSTOM);
	BIND_CONSTANT(AREA_PARAM_GRAVITY);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_VECTOR);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_IS_POINT);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	BIND_CONSTANT(AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	BIND_CONSTANT(AREA_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(AREA_PARAM_PRIORITY);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_DISABLED);
	BIND_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE);
	BIND_CONSTANT(BODY_MODE_STATIC);
	BIND_CONSTANT(BODY_MODE_KINEMATIC);
	BIND_CONSTANT(BODY_MODE_RIGID);
	BIND_CONSTANT(BODY_MODE_CHARACTER);
	BIND_CONSTANT(BODY_PARAM_BOUNCE);
	BIND_CONSTANT(BODY_PARAM_FRICTION);
	BIND_CONSTANT(BODY_PARAM_MASS);
	BIND_CONSTANT(BODY_PARAM_GRAVITY_SCALE);
	BIND_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_MAX);
	BIND_CONSTANT(BODY_STATE_TRANSFORM);
	BIND_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_SLEEPING);
	BIND_CONSTANT(BODY_STATE_CAN_SLEEP);
	BIND_CONSTANT(AREA_BODY_ADDED);
	BIND_CONSTANT(AREA_BODY_REMOVED);
	BIND_CONSTANT(INFO_ACTIVE_OBJECTS);
	BIND_CONSTANT(INFO_COLLISION_PAIRS);
	BIND_CONSTANT(INFO_ISLAND_COUNT);
}

// The first server stays the singleton: a second one is a mistake.
PhysicsServer::PhysicsServer() {
	// The check only leaves the constructor early. The second server still exists as an object,
	// but it is never registered, and the singleton keeps pointing to the first.
	CHECK_COND(singleton != nullptr);
	singleton = this;
}

PhysicsServer::~PhysicsServer() {
	// The test is needed because a server turned away by the constructor runs this destructor too.
	// If A is registered and a later B is destroyed, the singleton must still point to A; only the
	// end of A clears it, after which a new server can register.
	if (singleton == this)
		singleton = nullptr;
}

#include "core/core_string_names.h"

// Compares the name with the object model's own deletion name and returns true when the call must
// be stopped. Only an exact match counts, so "free_rid" gets through. On false, r_error is left
// untouched and the overrides that use this test go on to Object, which reports its own outcome.
bool physics_refuse_script_free(const StringName &p_method, Variant::CallError &r_error) {
	if (p_method != CoreStringNames::get_singleton()->free_func)
		return false;
	// Filled in before the macro at the end, since that one returns from the function. The call
	// override hands this error back to its caller; call_multilevel has only a local one that it
	// drops, so there the reported message is the only sign of the refusal.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	r_error.argument = 0;
	// The explanation has to be given before FAIL_NOW_V, as nothing after that macro runs. The
	// true it returns means the call was refused, not that it succeeded.
	EXPLAIN("The physics engine owns this object: scripts can't 'free' it.");
	FAIL_NOW_V(true);
}
