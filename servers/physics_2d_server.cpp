/*
 * Gives scripts their way into 2D physics: it registers methods and constants with ObjectTypeDB
 * and holds the adapters that sit between script types and the engine's virtual queries. A script
 * query enters through an underscore-named wrapper, which unpacks its arguments, calls the
 * engine's query with a plain buffer or record, and packs the answer into a Dictionary or Array.
 * Result objects work the other way round, holding plain records that bounds-checked getters read
 * out. The direct body state adds a default force integration written against its own getters and
 * setters, and the server keeps the pointer to the current instance.
 */
#include "servers/physics_2d_server.h"

#include "core/object_type_db.h"

// [SECTION] Direct body state

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	// The id decides: 0 stands for no object and skips the lookup, and another id is resolved
	// through ObjectDB on each call instead of through a stored pointer.
	uint32_t id = get_contact_collider_id(p_contact_idx);
	return id ? ObjectDB::get_instance(id) : nullptr;
}

// Reads velocities, gravity and damping through the state's getters, works on local copies, and
// writes both velocities back at the end. Position is not touched, and no torque is added: the
// angular velocity is only damped.
void Physics2DDirectBodyState::integrate_forces() {
	float step = get_step();
	Vector2 lv = get_linear_velocity();
	// Gravity goes in before the damping, so the damping also scales what this step adds. From
	// rest, with gravity 100, a step of 0.1 and a damp of 1, the speed becomes 10 and then 10 *
	// 0.9 = 9; in the other order it would stay 10.
	lv += get_total_gravity() * step;
	float av = get_angular_velocity();

	// A linear approximation of exponential decay, which is why it can pass below zero. A step of
	// 0.5 with a damp of 3 gives 1 - 1.5 = -0.5, and multiplying by that would turn the body
	// around instead of slowing it.
	float damp = 1.0f - step * get_total_linear_damp();
	if (damp < 0) // at 0 and no lower: a heavily damped body stops
		damp = 0;
	lv *= damp;

	// The same variable now holds the angular factor, so the linear velocity must have been scaled
	// by this point. The negative case sets the spin to zero directly, with the same outcome as
	// the clamp above.
	damp = 1.0f - step * get_total_angular_damp();
	if (damp < 0)
		av = 0;
	else
		av *= damp;

	// Written once, after both results are final, so the setters see finished values and no
	// half-integrated velocity.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

// The strings are the names and argument names that scripts see, so renaming a C++ method leaves
// scripts alone while changing a string breaks them. Text after a colon, as in get_space_state,
// names a type and is not part of the method's name.
void Physics2DDirectBodyState::_bind_methods() {
	typedef Physics2DDirectBodyState S;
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
	ObjectTypeDB::bind_method(_MD("get_contact_collider_shape_metadata:var", "contact_idx"), &S::get_contact_collider_shape_metadata);
	ObjectTypeDB::bind_method(_MD("get_contact_collider_velocity_at_pos", "contact_idx"), &S::get_contact_collider_velocity_at_pos);
	ObjectTypeDB::bind_method(_MD("get_step"), &S::get_step);
	// Bound so that a script that takes over the integration can still call the default one and
	// add to it.
	ObjectTypeDB::bind_method(_MD("integrate_forces"), &S::integrate_forces);
	ObjectTypeDB::bind_method(_MD("get_space_state:Physics2DDirectSpaceState"), &S::get_space_state);
}

// [SECTION] Direct space state: the script wrappers

// The keys of the answers, made once: a key built from text for every hit
// costs an allocation.
struct QueryKeys2D {
	// Held as Variant, the type a Dictionary is keyed by, so the conversion from text is done once
	// for each key. The text is what scripts index the answers with and has to stay as it is.
	const Variant position = "position";
	const Variant normal = "normal";
	const Variant collider_id = "collider_id";
	const Variant collider = "collider";
	const Variant shape = "shape";
	const Variant rid = "rid";
	const Variant metadata = "metadata";
	// This key and linear_velocity are used only by the rest info answer. The ray answer reports
	// its hit place under position instead, so the two kinds of answer are not interchangeable.
	const Variant point = "point";
	const Variant linear_velocity = "linear_velocity";
};

// Made on first use and never destroyed: a static object's destructor
// would free its strings at exit, after the memory pool is gone.
static const QueryKeys2D &_query_keys_2d() {
	// A local static is initialised once even if several threads arrive together: the language
	// makes the later ones wait until the first has built the keys.
	static const QueryKeys2D *keys = memnew(QueryKeys2D);
	return *keys;
}

// The record count a script asked for, as the engine gets it: negative is an
// error (no room for results), above the cap is clamped.
static int _script_result_count_2d(int p_max_results) {
	// Zero passes this test and is returned as zero: the query then runs with no room for results.
	// Only a negative count is reported.
	CHECK_COND_V(p_max_results < 0, 0);
	// The cap bounds the buffer a wrapper allocates before the query runs, so a huge count from a
	// script cannot turn into a huge allocation.
	return MIN(p_max_results, Physics2DDirectSpaceState::SCRIPT_MAX_RESULTS);
}

// Turns the script's list into the set the engine's queries take. Duplicates collapse into one
// entry, and an empty list gives an empty set, which excludes nothing.
static Set<RID> _exclude_set(const Vector<RID> &p_exclude) {
	Set<RID> set;
	for (int i = 0; i < p_exclude.size(); i++)
		set.insert(p_exclude[i]);
	return set;
}

// Reads exactly p_count records and does not know how long the buffer is, so the caller must pass
// a count already limited to what it allocated. A count of 0 gives an empty array.
static Array _shape_results_to_array(const Physics2DDirectSpaceState::ShapeResult *p_results, int p_count) {
	const QueryKeys2D &k = _query_keys_2d();
	Array ret;
	ret.resize(p_count);
	for (int i = 0; i < p_count; i++) {
		// Made anew for each record. A Dictionary declared outside the loop could be shared
		// between the array's elements, and each hit would then overwrite the one before.
		Dictionary d;
		d[k.rid] = p_results[i].rid;
		d[k.collider_id] = p_results[i].collider_id;
		d[k.collider] = p_results[i].collider;
		d[k.shape] = p_results[i].shape;
		d[k.metadata] = p_results[i].metadata;
		ret[i] = d;
	}
	return ret;
}

// Reports the one hit the engine writes into a RayResult. A miss is an empty Dictionary, so
// scripts test for emptiness and do not look for a particular key.
Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Vector<RID> &p_exclude,
                                                     uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	RayResult inters;
	// The exclusion set is a temporary that lives until the end of this full expression, long
	// enough for the query but no longer. The record is read only after a true return.
	if (!intersect_ray(p_from, p_to, inters, _exclude_set(p_exclude), p_layer_mask, p_object_type_mask))
		return Dictionary(true);

	const QueryKeys2D &k = _query_keys_2d();
	Dictionary d(true);
	d[k.position] = inters.position;
	d[k.normal] = inters.normal;
	d[k.collider_id] = inters.collider_id;
	d[k.collider] = inters.collider;
	d[k.shape] = inters.shape;
	d[k.rid] = inters.rid;
	d[k.metadata] = inters.metadata;
	return d;
}

Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int p_max_results, const Vector<RID> &p_exclude,
                                                  uint32_t p_layer_mask, uint32_t p_object_type_mask) {
	// From here on this limited count, not the script's own number, sizes the buffer, tells the
	// engine how much room it has and bounds the answer. The three must agree.
	int max = _script_result_count_2d(p_max_results);
	Vector<ShapeResult> results;
	results.resize(max);
	int n = intersect_point(p_point, results.ptr(), max, _exclude_set(p_exclude), p_layer_mask, p_object_type_mask);
	// The returned count is clamped to the buffer before it is used as a length. With room for 32,
	// a return of 40 would give 32 rows and a return of -1 none, so the packing loop stays inside
	// the buffer.
	return _shape_results_to_array(results.ptr(), CLAMP(n, 0, max));
}

// Takes its settings from a parameter object instead of a long argument list. The exclusions are
// already a set there, so no conversion is needed as in the point and ray queries.
Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	CHECK_COND_V(p_shape_query.is_null(), Array());
	// A reference to the caller's object, not a copy. The caller's Ref keeps it alive for the
	// duration of the call, and the null test above has to come before this dereference.
	const Physics2DShapeQueryParameters &q = **p_shape_query;
	int max = _script_result_count_2d(p_max_results);
	Vector<ShapeResult> results;
	results.resize(max);
	int n = intersect_shape(q.shape, q.transform, q.motion, q.margin, results.ptr(), max, q.exclude, q.layer_mask,
	                        q.object_type_mask);
	return _shape_results_to_array(results.ptr(), CLAMP(n, 0, max));
}

// Answers with an array of exactly two numbers, the safe one first and the unsafe one second, or
// with an empty array when the query is null or the engine returns false. Scripts should check the
// size before indexing.
Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	CHECK_COND_V(p_shape_query.is_null(), Array());
	const Physics2DShapeQueryParameters &q = **p_shape_query;
	// Neither variable has a value until cast_motion fills it, so they are read only on the path
	// where it returned true.
	float closest_safe, closest_unsafe;
	if (!cast_motion(q.shape, q.transform, q.motion, q.margin, closest_safe, closest_unsafe, q.exclude, q.layer_mask,
	                 q.object_type_mask))
		return Array();
	Array ret(true);
	ret.resize(2);
	ret[0] = closest_safe;
	ret[1] = closest_unsafe;
	return ret;
}

// Returns a flat list of points in which entries 2i and 2i + 1 belong to pair i. Its length is
// therefore twice the number of pairs, and p_max_results counts pairs, not points.
Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results) {
	CHECK_COND_V(p_shape_query.is_null(), Array());
	const Physics2DShapeQueryParameters &q = **p_shape_query;
	// Two points per pair; the cap keeps the product small, and the engine
	// is given the pair count the buffer really holds.
	int max = _script_result_count_2d(p_max_results);
	Vector<Vector2> points;
	// Room is counted in points here and in pairs in the call below: a max of 32 makes 64 vectors
	// while the engine is told 32. Passing the size of the vector instead would promise twice the
	// room there is.
	points.resize(max * 2);
	int count = 0;
	if (!collide_shape(q.shape, q.transform, q.motion, q.margin, points.ptr(), max, count, q.exclude, q.layer_mask,
	                   q.object_type_mask))
		return Array();
	// Still a number of pairs, so it is held against max and not against the vector's size. A
	// count of 3 then copies 6 points.
	count = CLAMP(count, 0, max);
	Array ret;
	ret.resize(count * 2);
	for (int i = 0; i < count * 2; i++)
		ret[i] = points[i];
	return ret;
}

// The answer for a single resting contact. It carries the contact's linear velocity but, unlike
// the ray answer, no collider object: a script gets collider_id and rid to identify what was
// touched.
Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	const QueryKeys2D &k = _query_keys_2d();
	CHECK_COND_V(p_shape_query.is_null(), Dictionary(true));
	const Physics2DShapeQueryParameters &q = **p_shape_query;
	ShapeRestInfo sri;
	Dictionary d(true);
	// On false the still empty Dictionary is returned and sri is never read, so whatever it holds
	// at that point does not matter.
	if (!rest_info(q.shape, q.transform, q.motion, q.margin, &sri, q.exclude, q.layer_mask, q.object_type_mask))
		return d;
	d[k.point] = sri.point;
	d[k.normal] = sri.normal;
	d[k.rid] = sri.rid;
	d[k.collider_id] = sri.collider_id;
	d[k.shape] = sri.shape;
	d[k.linear_velocity] = sri.linear_velocity;
	d[k.metadata] = sri.metadata;
	return d;
}

void Physics2DDirectSpaceState::_bind_methods() {
	typedef Physics2DDirectSpaceState S;
	// Defaults belong to the last arguments: four of them for five arguments leave only the point
	// required. The layer default sets the low 31 bits, the largest value a signed 32-bit integer
	// holds, so bit 31 is left out unless a script passes its own mask.
	ObjectTypeDB::bind_method(_MD("intersect_point", "point", "max_results", "exclude", "layer_mask", "type_mask"),
	                          &S::_intersect_point, DEFVAL(32), DEFVAL(Array()), DEFVAL(0x7FFFFFFF), DEFVAL((int)TYPE_MASK_COLLISION));
	ObjectTypeDB::bind_method(_MD("intersect_ray:Dictionary", "from", "to", "exclude", "layer_mask", "type_mask"),
	                          &S::_intersect_ray, DEFVAL(Array()), DEFVAL(0x7FFFFFFF), DEFVAL((int)TYPE_MASK_COLLISION));
	// Mask and exclusions do not appear as arguments here or in the next three bindings, because
	// they travel inside the query parameters object.
	ObjectTypeDB::bind_method(_MD("intersect_shape", "shape:Physics2DShapeQueryParameters", "max_results"),
	                          &S::_intersect_shape, DEFVAL(32));
	ObjectTypeDB::bind_method(_MD("cast_motion", "shape:Physics2DShapeQueryParameters"), &S::_cast_motion);
	ObjectTypeDB::bind_method(_MD("collide_shape", "shape:Physics2DShapeQueryParameters", "max_results"),
	                          &S::_collide_shape, DEFVAL(32));
	ObjectTypeDB::bind_method(_MD("get_rest_info", "shape:Physics2DShapeQueryParameters"), &S::_get_rest_info);

	// These are for the type_mask arguments above. Scripts refer to them by these names, so an
	// entry dropped from this list disappears from the script side even though the enum still has
	// it.
	BIND_CONSTANT(TYPE_MASK_STATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_KINEMATIC_BODY);
	BIND_CONSTANT(TYPE_MASK_RIGID_BODY);
	BIND_CONSTANT(TYPE_MASK_CHARACTER_BODY);
	BIND_CONSTANT(TYPE_MASK_AREA);
	BIND_CONSTANT(TYPE_MASK_COLLISION);
}

// [SECTION] Query parameters and results

void Physics2DShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
	// A null resource leaves the shape set earlier in place; it does not clear it.
	CHECK_COND(p_shape.is_null());
	// Only the RID is taken from the resource and no reference to it is stored here, so the
	// caller's own reference is what keeps the resource alive until the query has run.
	shape = p_shape->get_rid();
}

// Replaces the earlier exclusions instead of adding to them, so passing an empty list removes them
// all. A RID given twice is kept once.
void Physics2DShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	exclude.clear();
	for (int i = 0; i < p_exclude.size(); i++)
		exclude.insert(p_exclude[i]);
}

// Copies the set out in the set's own order, which need not be the order given to set_exclude.
// Three RIDs set with one of them repeated come back as two.
Vector<RID> Physics2DShapeQueryParameters::get_exclude() const {
	Vector<RID> ret;
	// Sized before the walk, since the loop writes by index. The walk visits each element once, so
	// idx ends equal to the size.
	ret.resize(exclude.size());
	int idx = 0;
	for (const Set<RID>::Element *E = exclude.front(); E; E = E->next())
		ret[idx++] = E->get();
	return ret;
}

void Physics2DShapeQueryParameters::_bind_methods() {
	typedef Physics2DShapeQueryParameters P;
	// Two ways to name the shape: set_shape takes a resource and extracts its RID, set_shape_rid
	// takes the RID itself. There is no getter for the resource, only for the RID.
	ObjectTypeDB::bind_method(_MD("set_shape", "shape:Shape2D"), &P::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_rid", "shape"), &P::set_shape_rid);
	ObjectTypeDB::bind_method(_MD("get_shape_rid"), &P::get_shape_rid);
	ObjectTypeDB::bind_method(_MD("set_transform", "transform"), &P::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &P::get_transform);
	ObjectTypeDB::bind_method(_MD("set_motion", "motion"), &P::set_motion);
	ObjectTypeDB::bind_method(_MD("get_motion"), &P::get_motion);
	ObjectTypeDB::bind_method(_MD("set_margin", "margin"), &P::set_margin);
	ObjectTypeDB::bind_method(_MD("get_margin"), &P::get_margin);
	ObjectTypeDB::bind_method(_MD("set_layer_mask", "layer_mask"), &P::set_layer_mask);
	ObjectTypeDB::bind_method(_MD("get_layer_mask"), &P::get_layer_mask);
	ObjectTypeDB::bind_method(_MD("set_object_type_mask", "object_type_mask"), &P::set_object_type_mask);
	ObjectTypeDB::bind_method(_MD("get_object_type_mask"), &P::get_object_type_mask);
	ObjectTypeDB::bind_method(_MD("set_exclude", "exclude"), &P::set_exclude);
	ObjectTypeDB::bind_method(_MD("get_exclude"), &P::get_exclude);
}

RID Physics2DShapeQueryResult::get_result_rid(int p_idx) const {
	// An index outside the results yields an empty RID. The getters below follow the same pattern,
	// each with the neutral value of its own type.
	CHECK_INDEX_V(p_idx, result.size(), RID());
	return result[p_idx].rid;
}

uint32_t Physics2DShapeQueryResult::get_result_object_id(int p_idx) const {
	// The fallback 0 matches the convention used elsewhere here, where an id of 0 means no object.
	CHECK_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].collider_id;
}

Object *Physics2DShapeQueryResult::get_result_object(int p_idx) const {
	// Hands out the pointer recorded with the result; no lookup by id takes place here, unlike in
	// the motion result's get_collider.
	CHECK_INDEX_V(p_idx, result.size(), nullptr);
	return result[p_idx].collider;
}

int Physics2DShapeQueryResult::get_result_object_shape(int p_idx) const {
	// The fallback 0 is also the index of a first shape, so a caller cannot tell the two apart
	// from the value alone and should keep the index below get_result_count.
	CHECK_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].shape;
}

void Physics2DShapeQueryResult::_bind_methods() {
	typedef Physics2DShapeQueryResult R;
	ObjectTypeDB::bind_method(_MD("get_result_count"), &R::get_result_count);
	ObjectTypeDB::bind_method(_MD("get_result_rid", "idx"), &R::get_result_rid);
	ObjectTypeDB::bind_method(_MD("get_result_object_id", "idx"), &R::get_result_object_id);
	ObjectTypeDB::bind_method(_MD("get_result_object", "idx"), &R::get_result_object);
	ObjectTypeDB::bind_method(_MD("get_result_object_shape", "idx"), &R::get_result_object_shape);
}

// The record keeps an id, which is resolved at each call, so the answer reflects what ObjectDB
// holds when the script asks and not when the motion was tested. An id of 0, meaning nothing was
// hit, gives null.
Object *Physics2DTestMotionResult::get_collider() const {
	return result.collider_id ? ObjectDB::get_instance(result.collider_id) : nullptr;
}

void Physics2DTestMotionResult::_bind_methods() {
	typedef Physics2DTestMotionResult R;
	ObjectTypeDB::bind_method(_MD("get_motion"), &R::get_motion);
	ObjectTypeDB::bind_method(_MD("get_motion_remainder"), &R::get_motion_remainder);
	ObjectTypeDB::bind_method(_MD("get_collision_point"), &R::get_collision_point);
	ObjectTypeDB::bind_method(_MD("get_collision_normal"), &R::get_collision_normal);
	ObjectTypeDB::bind_method(_MD("get_collider_velocity"), &R::get_collider_velocity);
	ObjectTypeDB::bind_method(_MD("get_collider_id"), &R::get_collider_id);
	ObjectTypeDB::bind_method(_MD("get_collider_rid"), &R::get_collider_rid);
	ObjectTypeDB::bind_method(_MD("get_collider"), &R::get_collider);
	ObjectTypeDB::bind_method(_MD("get_collider_shape"), &R::get_collider_shape);
}

// [SECTION] The server

Physics2DServer *Physics2DServer::singleton = nullptr;

// Adapts the engine's raw result pointer to a script's result object. The object is optional: with
// a null Ref the engine is handed a null pointer and the script gets just the true or false
// answer.
bool Physics2DServer::_body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin,
                                        const Ref<Physics2DTestMotionResult> &p_result) {
	MotionResult *r = nullptr;
	if (p_result.is_valid()) {
		// The Ref arrives as const, so its pointer is const too, yet filling the object is the
		// purpose of the argument. The reset that follows keeps values from an earlier test from
		// showing through when one object is reused across calls.
		r = const_cast<Physics2DTestMotionResult *>(p_result.ptr())->get_result_ptr();
		*r = MotionResult();
	}
	return body_test_motion(p_body, p_motion, p_margin, r);
}

// Binds the server's interface for scripts. Most entries go straight to the method of the same
// name; those that need script types or a range check go to a wrapper instead. Argument names are
// listed in the order of the C++ parameters, and trailing DEFVALs fill in the last of them.
void Physics2DServer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("shape_create", "type"), &Physics2DServer::shape_create);
	ObjectTypeDB::bind_method(_MD("shape_set_data", "shape", "data"), &Physics2DServer::shape_set_data);
	ObjectTypeDB::bind_method(_MD("shape_get_type", "shape"), &Physics2DServer::shape_get_type);
	ObjectTypeDB::bind_method(_MD("shape_get_data", "shape"), &Physics2DServer::shape_get_data);
	ObjectTypeDB::bind_method(_MD("space_create"), &Physics2DServer::space_create);
	ObjectTypeDB::bind_method(_MD("space_set_active", "space", "active"), &Physics2DServer::space_set_active);
	ObjectTypeDB::bind_method(_MD("space_is_active", "space"), &Physics2DServer::space_is_active);
	ObjectTypeDB::bind_method(_MD("space_set_param", "space", "param", "value"), &Physics2DServer::space_set_param);
	ObjectTypeDB::bind_method(_MD("space_get_param", "space", "param"), &Physics2DServer::space_get_param);
	ObjectTypeDB::bind_method(_MD("space_get_direct_state:Physics2DDirectSpaceState", "space"), &Physics2DServer::space_get_direct_state);
	ObjectTypeDB::bind_method(_MD("area_create"), &Physics2DServer::area_create);
	ObjectTypeDB::bind_method(_MD("area_set_space", "area", "space"), &Physics2DServer::area_set_space);
	ObjectTypeDB::bind_method(_MD("area_get_space", "area"), &Physics2DServer::area_get_space);
	ObjectTypeDB::bind_method(_MD("area_set_space_override_mode", "area", "mode"), &Physics2DServer::area_set_space_override_mode);
	ObjectTypeDB::bind_method(_MD("area_get_space_override_mode", "area"), &Physics2DServer::area_get_space_override_mode);
	ObjectTypeDB::bind_method(_MD("area_add_shape", "area", "shape", "transform"), &Physics2DServer::area_add_shape, DEFVAL(Matrix32()));
	ObjectTypeDB::bind_method(_MD("area_set_shape", "area", "shape_idx", "shape"), &Physics2DServer::area_set_shape);
	ObjectTypeDB::bind_method(_MD("area_set_shape_transform", "area", "shape_idx", "transform"), &Physics2DServer::area_set_shape_transform);
	ObjectTypeDB::bind_method(_MD("area_get_shape_count", "area"), &Physics2DServer::area_get_shape_count);
	ObjectTypeDB::bind_method(_MD("area_get_shape", "area", "shape_idx"), &Physics2DServer::area_get_shape);
	ObjectTypeDB::bind_method(_MD("area_get_shape_transform", "area", "shape_idx"), &Physics2DServer::area_get_shape_transform);
	ObjectTypeDB::bind_method(_MD("area_remove_shape", "area", "shape_idx"), &Physics2DServer::area_remove_shape);
	ObjectTypeDB::bind_method(_MD("area_clear_shapes", "area"), &Physics2DServer::area_clear_shapes);
	ObjectTypeDB::bind_method(_MD("area_set_layer_mask", "area", "mask"), &Physics2DServer::area_set_layer_mask);
	ObjectTypeDB::bind_method(_MD("area_set_collision_mask", "area", "mask"), &Physics2DServer::area_set_collision_mask);
	ObjectTypeDB::bind_method(_MD("area_set_param", "area", "param", "value"), &Physics2DServer::area_set_param);
	ObjectTypeDB::bind_method(_MD("area_set_transform", "area", "transform"), &Physics2DServer::area_set_transform);
	ObjectTypeDB::bind_method(_MD("area_get_param", "area", "param"), &Physics2DServer::area_get_param);
	ObjectTypeDB::bind_method(_MD("area_get_transform", "area"), &Physics2DServer::area_get_transform);
	ObjectTypeDB::bind_method(_MD("area_attach_object_instance_ID", "area", "id"), &Physics2DServer::area_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("area_get_object_instance_ID", "area"), &Physics2DServer::area_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("area_set_monitor_callback", "area", "receiver", "method"), &Physics2DServer::area_set_monitor_callback);
	// Both arguments are optional, so a bare body_create() makes a rigid body that starts awake.
	// The enum is cast to int because a default is stored as a Variant.
	ObjectTypeDB::bind_method(_MD("body_create", "mode", "init_sleeping"), &Physics2DServer::body_create, DEFVAL((int)BODY_MODE_RIGID), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("body_set_space", "body", "space"), &Physics2DServer::body_set_space);
	ObjectTypeDB::bind_method(_MD("body_get_space", "body"), &Physics2DServer::body_get_space);
	ObjectTypeDB::bind_method(_MD("body_set_mode", "body", "mode"), &Physics2DServer::body_set_mode);
	ObjectTypeDB::bind_method(_MD("body_get_mode", "body"), &Physics2DServer::body_get_mode);
	ObjectTypeDB::bind_method(_MD("body_add_shape", "body", "shape", "transform"), &Physics2DServer::body_add_shape, DEFVAL(Matrix32()));
	ObjectTypeDB::bind_method(_MD("body_set_shape", "body", "shape_idx", "shape"), &Physics2DServer::body_set_shape);
	ObjectTypeDB::bind_method(_MD("body_set_shape_transform", "body", "shape_idx", "transform"), &Physics2DServer::body_set_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_set_shape_metadata", "body", "shape_idx", "metadata"), &Physics2DServer::body_set_shape_metadata);
	ObjectTypeDB::bind_method(_MD("body_get_shape_count", "body"), &Physics2DServer::body_get_shape_count);
	ObjectTypeDB::bind_method(_MD("body_get_shape", "body", "shape_idx"), &Physics2DServer::body_get_shape);
	ObjectTypeDB::bind_method(_MD("body_get_shape_transform", "body", "shape_idx"), &Physics2DServer::body_get_shape_transform);
	ObjectTypeDB::bind_method(_MD("body_get_shape_metadata", "body", "shape_idx"), &Physics2DServer::body_get_shape_metadata);
	ObjectTypeDB::bind_method(_MD("body_remove_shape", "body", "shape_idx"), &Physics2DServer::body_remove_shape);
	ObjectTypeDB::bind_method(_MD("body_clear_shapes", "body"), &Physics2DServer::body_clear_shapes);
	ObjectTypeDB::bind_method(_MD("body_set_shape_as_trigger", "body", "shape_idx", "enable"), &Physics2DServer::body_set_shape_as_trigger);
	ObjectTypeDB::bind_method(_MD("body_is_shape_set_as_trigger", "body", "shape_idx"), &Physics2DServer::body_is_shape_set_as_trigger);
	ObjectTypeDB::bind_method(_MD("body_attach_object_instance_ID", "body", "id"), &Physics2DServer::body_attach_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("body_get_object_instance_ID", "body"), &Physics2DServer::body_get_object_instance_ID);
	ObjectTypeDB::bind_method(_MD("body_set_continuous_collision_detection_mode", "body", "mode"), &Physics2DServer::body_set_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("body_get_continuous_collision_detection_mode", "body"), &Physics2DServer::body_get_continuous_collision_detection_mode);
	ObjectTypeDB::bind_method(_MD("body_set_layer_mask", "body", "mask"), &Physics2DServer::body_set_layer_mask);
	ObjectTypeDB::bind_method(_MD("body_get_layer_mask", "body"), &Physics2DServer::body_get_layer_mask);
	ObjectTypeDB::bind_method(_MD("body_set_collision_mask", "body", "mask"), &Physics2DServer::body_set_collision_mask);
	ObjectTypeDB::bind_method(_MD("body_get_collision_mask", "body"), &Physics2DServer::body_get_collision_mask);
	ObjectTypeDB::bind_method(_MD("body_set_param", "body", "param", "value"), &Physics2DServer::body_set_param);
	ObjectTypeDB::bind_method(_MD("body_get_param", "body", "param"), &Physics2DServer::body_get_param);
	ObjectTypeDB::bind_method(_MD("body_set_state", "body", "state", "value"), &Physics2DServer::body_set_state);
	ObjectTypeDB::bind_method(_MD("body_get_state", "body", "state"), &Physics2DServer::body_get_state);
	ObjectTypeDB::bind_method(_MD("body_apply_impulse", "body", "pos", "impulse"), &Physics2DServer::body_apply_impulse);
	ObjectTypeDB::bind_method(_MD("body_set_axis_velocity", "body", "axis_velocity"), &Physics2DServer::body_set_axis_velocity);
	ObjectTypeDB::bind_method(_MD("body_add_collision_exception", "body", "excepted_body"), &Physics2DServer::body_add_collision_exception);
	ObjectTypeDB::bind_method(_MD("body_remove_collision_exception", "body", "excepted_body"), &Physics2DServer::body_remove_collision_exception);
	ObjectTypeDB::bind_method(_MD("body_set_max_contacts_reported", "body", "amount"), &Physics2DServer::body_set_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("body_get_max_contacts_reported", "body"), &Physics2DServer::body_get_max_contacts_reported);
	ObjectTypeDB::bind_method(_MD("body_set_one_way_collision_direction", "body", "normal"), &Physics2DServer::body_set_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("body_get_one_way_collision_direction", "body"), &Physics2DServer::body_get_one_way_collision_direction);
	ObjectTypeDB::bind_method(_MD("body_set_one_way_collision_max_depth", "body", "depth"), &Physics2DServer::body_set_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("body_get_one_way_collision_max_depth", "body"), &Physics2DServer::body_get_one_way_collision_max_depth);
	ObjectTypeDB::bind_method(_MD("body_set_omit_force_integration", "body", "enable"), &Physics2DServer::body_set_omit_force_integration);
	ObjectTypeDB::bind_method(_MD("body_is_omitting_force_integration", "body"), &Physics2DServer::body_is_omitting_force_integration);
	ObjectTypeDB::bind_method(_MD("body_set_force_integration_callback", "body", "receiver", "method", "userdata"), &Physics2DServer::body_set_force_integration_callback);
	// Bound to the wrapper because scripts cannot pass a MotionResult pointer. The empty Variant
	// default turns into a null Ref, which the wrapper takes as no result wanted.
	ObjectTypeDB::bind_method(_MD("body_test_motion", "body", "motion", "margin", "result:Physics2DTestMotionResult"), &Physics2DServer::_body_test_motion, DEFVAL(0.08), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("joint_set_param", "joint", "param", "value"), &Physics2DServer::joint_set_param);
	ObjectTypeDB::bind_method(_MD("joint_get_param", "joint", "param"), &Physics2DServer::joint_get_param);
	// Only body_b may be left out here, and the same holds for the damped spring below; the groove
	// joint has defaults for both bodies. An omitted body is passed on as an empty RID.
	ObjectTypeDB::bind_method(_MD("pin_joint_create", "anchor", "body_a", "body_b"), &Physics2DServer::pin_joint_create, DEFVAL(RID()));
	ObjectTypeDB::bind_method(_MD("groove_joint_create", "groove1_a", "groove2_a", "anchor_b", "body_a", "body_b"), &Physics2DServer::groove_joint_create, DEFVAL(RID()), DEFVAL(RID()));
	ObjectTypeDB::bind_method(_MD("damped_spring_joint_create", "anchor_a", "anchor_b", "body_a", "body_b"), &Physics2DServer::damped_spring_joint_create, DEFVAL(RID()));
	// The parameter calls say string where the create call above says spring. Both spellings are
	// what scripts use, so neither can change without breaking them.
	ObjectTypeDB::bind_method(_MD("damped_string_joint_set_param", "joint", "param", "value"), &Physics2DServer::damped_string_joint_set_param);
	ObjectTypeDB::bind_method(_MD("damped_string_joint_get_param", "joint", "param"), &Physics2DServer::damped_string_joint_get_param);
	ObjectTypeDB::bind_method(_MD("joint_get_type", "joint"), &Physics2DServer::joint_get_type);
	// The script name differs from the C++ name free, so it does not collide with the free that
	// scripts already have on objects.
	ObjectTypeDB::bind_method(_MD("free_rid", "rid"), &Physics2DServer::free);
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &Physics2DServer::set_active);
	// Goes through the checked version, since a script can pass any integer where the C++ method
	// expects a ProcessInfo value.
	ObjectTypeDB::bind_method(_MD("get_process_info"), &Physics2DServer::get_process_info_checked);

	BIND_CONSTANT(SHAPE_LINE);
	BIND_CONSTANT(SHAPE_SEGMENT);
	BIND_CONSTANT(SHAPE_CIRCLE);
	BIND_CONSTANT(SHAPE_RECTANGLE);
	BIND_CONSTANT(SHAPE_CAPSULE);
	BIND_CONSTANT(SHAPE_CONVEX_POLYGON);
	BIND_CONSTANT(SHAPE_CONCAVE_POLYGON);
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
	BIND_CONSTANT(BODY_PARAM_LINEAR_DAMP);
	BIND_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
	// Bound along with the real parameters although it is the end marker of the enum, not
	// something to set or read.
	BIND_CONSTANT(BODY_PARAM_MAX);

	BIND_CONSTANT(BODY_STATE_TRANSFORM);
	BIND_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
	BIND_CONSTANT(BODY_STATE_SLEEPING);
	BIND_CONSTANT(BODY_STATE_CAN_SLEEP);

	BIND_CONSTANT(JOINT_PIN);
	BIND_CONSTANT(JOINT_GROOVE);
	BIND_CONSTANT(JOINT_DAMPED_SPRING);

	BIND_CONSTANT(DAMPED_STRING_REST_LENGTH);
	BIND_CONSTANT(DAMPED_STRING_STIFFNESS);
	BIND_CONSTANT(DAMPED_STRING_DAMPING);

	BIND_CONSTANT(CCD_MODE_DISABLED);
	BIND_CONSTANT(CCD_MODE_CAST_RAY);
	BIND_CONSTANT(CCD_MODE_CAST_SHAPE);

	BIND_CONSTANT(AREA_BODY_ADDED);
	BIND_CONSTANT(AREA_BODY_REMOVED);

	// These are the values get_process_info accepts from scripts. The first and last of them are
	// also the limits of its range check.
	BIND_CONSTANT(INFO_ACTIVE_OBJECTS);
	BIND_CONSTANT(INFO_COLLISION_PAIRS);
	BIND_CONSTANT(INFO_ISLAND_COUNT);
}

int Physics2DServer::get_process_info_checked(int p_info) {
	// The test relies on INFO_ACTIVE_OBJECTS being the lowest and INFO_ISLAND_COUNT the highest
	// value, with no gaps between. A value added past the end would be answered with 0 until this
	// limit is moved.
	if (p_info < INFO_ACTIVE_OBJECTS || p_info > INFO_ISLAND_COUNT) {
		return 0;
	}
	// The cast comes after the range test, so implementations of get_process_info receive only
	// values inside the enum from this path.
	return get_process_info(ProcessInfo(p_info));
}

Physics2DServer::Physics2DServer() {
	singleton = this; // the newest wins: a wrapper is built after the engine it wraps
}

// Clears the pointer only if it still refers to this server. With an engine built first and its
// wrapper second, destroying the engine leaves the wrapper in place as singleton; destroying the
// wrapper sets it to null and does not bring the engine back.
Physics2DServer::~Physics2DServer() {
	if (singleton == this)
		singleton = nullptr;
}
