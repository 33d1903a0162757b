/*
 * Scene node in front of a particle object that lives in the VisualServer and is reached through
 * the `particles` RID. The setters pass their value to the server and keep a copy for the getters,
 * with two exceptions: emission points are read back from the server, and the emit timeout stays
 * in the node. A child Timer can end emission by calling set_emitting(false) when it runs out. The
 * constructor creates the server object before it uses the setters for the defaults, and the
 * destructor frees it. The visibility box and the spread also shape the editing gizmo, so changing
 * either one refreshes it.
 */
#include "scene/3d/particles.h"

#include <cmath>

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual_server.h"

void Particles::set_amount(int p_amount) {
	CHECK_INDEX(p_amount, 4096); // MAX_AMOUNT, named by its value in the report
	amount = p_amount;
	VisualServer::get_singleton()->particles_set_amount(particles, p_amount);
}

// Also the target of the timer's timeout, with false. Passing true again while already emitting is
// not a no-op: it goes through setup_timer() and starts the countdown anew.
void Particles::set_emitting(bool p_emitting) {
	emitting = p_emitting;
	VisualServer::get_singleton()->particles_set_emitting(particles, p_emitting);
	setup_timer();
}

void Particles::set_visibility_aabb(const AABB &p_aabb) {
	visibility_aabb = p_aabb;
	VisualServer::get_singleton()->particles_set_visibility_aabb(particles, p_aabb);
	// The gizmo draws this box.
	update_gizmo();
}

void Particles::set_emission_half_extents(const Vector3 &p_half_extents) {
	emission_half_extents = p_half_extents;
	VisualServer::get_singleton()->particles_set_emission_half_extents(particles, p_half_extents);
}

void Particles::set_emission_base_velocity(const Vector3 &p_base_velocity) {
	emission_base_velocity = p_base_velocity;
	VisualServer::get_singleton()->particles_set_emission_base_velocity(particles, p_base_velocity);
}

// Only the fact that there are points is kept here; the array itself goes to the server. An empty
// array clears the flag, and get_emission_points() then answers without a server call.
void Particles::set_emission_points(const DVector<Vector3> &p_points) {
	using_points = p_points.size() > 0;
	VisualServer::get_singleton()->particles_set_emission_points(particles, p_points);
}

DVector<Vector3> Particles::get_emission_points() const {
	if (!using_points) {
		return DVector<Vector3>();
	}
	return VisualServer::get_singleton()->particles_get_emission_points(particles);
}

void Particles::set_gravity_normal(const Vector3 &p_normal) {
	gravity_normal = p_normal;
	VisualServer::get_singleton()->particles_set_gravity_normal(particles, p_normal);
}

// The index is checked before it reaches the array. The cast to the server's enum goes by number,
// so both enums must list the variables with the same values.
void Particles::set_variable(Variable p_variable, float p_value) {
	CHECK_INDEX(p_variable, VAR_MAX);
	var[p_variable] = p_value;
	VisualServer::get_singleton()->particles_set_variable(particles, (VisualServer::ParticleVariable)p_variable, p_value);
	// The spread is the one variable that the gizmo's cone is built from.
	if (p_variable == VAR_SPREAD) {
		update_gizmo();
	}
}

float Particles::get_variable(Variable p_variable) const {
	// The -1 for a bad index is also a value that some variables may hold (gravity's range is -48
	// to 48), so a caller cannot tell the two apart by the result.
	CHECK_INDEX_V(p_variable, VAR_MAX, -1);
	return var[p_variable];
}

void Particles::set_randomness(Variable p_variable, float p_randomness) {
	CHECK_INDEX(p_variable, VAR_MAX);
	var_random[p_variable] = p_randomness;
	VisualServer::get_singleton()->particles_set_randomness(particles, (VisualServer::ParticleVariable)p_variable, p_randomness);
}

float Particles::get_randomness(Variable p_variable) const {
	CHECK_INDEX_V(p_variable, VAR_MAX, -1);
	return var_random[p_variable];
}

// Changes only the count: the stored positions and colors of the phases stay as they are.
void Particles::set_color_phases(int p_phases) {
	color_phase_count = p_phases;
	VisualServer::get_singleton()->particles_set_color_phases(particles, p_phases);
}

void Particles::set_color_phase_pos(int p_phase, float p_pos) {
	// The bound is the size of the phase table, not color_phase_count, so a phase can be prepared
	// before the count includes it. The constructor does this while the count is 0.
	CHECK_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	color_phase[p_phase].pos = p_pos;
	VisualServer::get_singleton()->particles_set_color_phase_pos(particles, p_phase, p_pos);
}

float Particles::get_color_phase_pos(int p_phase) const {
	CHECK_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, -1);
	return color_phase[p_phase].pos;
}

void Particles::set_color_phase_color(int p_phase, const Color &p_color) {
	CHECK_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	color_phase[p_phase].color = p_color;
	VisualServer::get_singleton()->particles_set_color_phase_color(particles, p_phase, p_color);
}

Color Particles::get_color_phase_color(int p_phase) const {
	CHECK_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, Color());
	return color_phase[p_phase].color;
}

void Particles::set_material(const Ref<Material> &p_material) {
	if (material != p_material) {
		material = p_material;
	}
	// Sent even when the material is the same as before; without a valid material the server gets
	// an empty RID.
	VisualServer::get_singleton()->particles_set_material(particles, material.is_valid() ? material->get_rid() : RID(), false);
}

// While emitting, a new positive timeout restarts the countdown at its full length; otherwise the
// value waits for the next set_emitting(true).
void Particles::set_emit_timeout(float p_timeout) {
	emit_timeout = p_timeout;
	setup_timer();
}

void Particles::set_height_from_velocity(bool p_enable) {
	height_from_velocity = p_enable;
	VisualServer::get_singleton()->particles_set_height_from_velocity(particles, p_enable);
}

void Particles::set_use_local_coordinates(bool p_use) {
	local_coordinates = p_use;
	VisualServer::get_singleton()->particles_set_use_local_coordinates(particles, p_use);
}

// The timer is an ordinary child node, which other code may delete, so it is kept by instance id
// and looked up at each use. The result is null once it is gone, and callers must test for that.
Timer *Particles::get_emit_timer() const {
	Object *obj = ObjectDB::get_instance(emit_timer_id);
	return obj ? obj->cast_to<Timer>() : nullptr;
}

// Starts the countdown that ends emission. With a timeout of 2, set_emitting(true) starts the
// timer with a wait of 2; its timeout calls set_emitting(false), which comes back here and leaves
// at the first test.
void Particles::setup_timer() {
	// Zero means emission without a time limit. Written as a negated comparison, the test turns
	// away NaN as well as zero and negative values.
	if (!emitting || !(emit_timeout > 0)) {
		return;
	}
	Timer *timer = get_emit_timer();
	if (!timer) {
		return;
	}
	// The wait time is set before the start so that this countdown already uses it.
	timer->set_wait_time(emit_timeout);
	timer->start();
	timer->set_one_shot(true);
}

// A cone of the spread's opening and the visibility box, for editing tools.
RES Particles::_get_gizmo_geometry() const {
	// One SurfaceTool builds both surfaces in turn: the cone is committed to a new mesh, then the
	// box lines are begun with their own material and added to that mesh.
	Ref<SurfaceTool> surface_tool(memnew(SurfaceTool));
	Ref<FixedMaterial> mat(memnew(FixedMaterial));
	mat->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.0, 0.6, 0.7, 0.2));
	mat->set_parameter(FixedMaterial::PARAM_EMISSION, Color(0.5, 0.7, 0.8));
	mat->set_blend_mode(Material::BLEND_MODE_ADD);
	mat->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	surface_tool->begin(Mesh::PRIMITIVE_TRIANGLES);
	surface_tool->set_material(mat);

	const int rings = 24;
	// Tied to the M_PI / 8 in rot_z: 16 sectors of that angle make one full turn, so a change to
	// either needs the other.
	const int sectors = 16;
	// A spread of 1 opens to pi, a whole sphere. The default of 0.2 gives 36 degrees from the
	// axis, cut by the 24 rings into steps of 1.5 degrees.
	const float opening = float(var[VAR_SPREAD] * M_PI);
	const float step = opening / rings;
	// Tilts the -Z axis by p_k steps around X. The points have length 1, so the rings lie on a
	// unit sphere around the origin, and rot_z then carries each point around the axis.
	auto ring_point = [&](int p_k) { return Matrix3(Vector3(1, 0, 0), p_k * step).xform(Vector3(0, 0, -1)); };
	auto rot_z = [&](int p_j, const Vector3 &p_v) { return Matrix3(Vector3(0, 0, 1), float(p_j * M_PI / 8)).xform(p_v); };
	auto add = [&](const Vector3 &p_v, const Vector3 &p_n) {
		surface_tool->add_normal(p_n);
		surface_tool->add_vertex(p_v);
	};
	// Guards the normalization against a zero-length vector.
	auto unit = [](const Vector3 &p_v) { return p_v.length() > 0 ? p_v.normalized() : Vector3(); };
	for (int k = 0; k < rings; k++) {
		for (int j = 0; j < sectors; j++) {
			// The corners of one patch: a and b on ring k, c and d on ring k + 1, split into the
			// triangles a-b-c and a-c-d. On ring 0 the point is the pole, which rot_z does not
			// move, so a equals b there and the first triangle has no area.
			const Vector3 a = rot_z(j, ring_point(k));
			const Vector3 b = rot_z(j + 1, ring_point(k));
			const Vector3 c = rot_z(j + 1, ring_point(k + 1));
			const Vector3 d = rot_z(j, ring_point(k + 1));
			add(a, unit(a));
			add(b, unit(b));
			add(c, unit(c));
			add(a, unit(a));
			add(c, unit(c));
			add(d, unit(d));
			// Past the last ring, each sector's rim edge is joined to the origin. These triangles
			// are the sides of the cone; the patches above form its rounded cap.
			if (k == rings - 1) {
				add(d, unit(d));
				add(c, unit(c));
				add(Vector3(), Vector3(0, 0, 1));
			}
		}
	}
	Ref<Mesh> mesh = surface_tool->commit();

	Ref<FixedMaterial> mat_aabb(memnew(FixedMaterial));
	mat_aabb->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.8, 0.8, 0.9, 0.7));
	mat_aabb->set_line_width(3);
	mat_aabb->set_flag(Material::FLAG_UNSHADED, true);
	surface_tool->begin(Mesh::PRIMITIVE_LINES);
	surface_tool->set_material(mat_aabb);
	// A box has 12 edges, and a line list takes two vertices for each, 24 in all.
	for (int i = 0; i < 12; i++) {
		Vector3 f, t;
		visibility_aabb.get_edge(i, f, t);
		surface_tool->add_vertex(f);
		surface_tool->add_vertex(t);
	}
	// Passing the mesh adds the lines to it as a second surface beside the cone.
	return surface_tool->commit(mesh);
}

// Methods are bound first, and the properties then name their setter and getter by those same
// strings, so renaming a bound method means changing its properties too. The "set_emitting" in the
// constructor's connect() depends on these names as well.
void Particles::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_amount", "amount"), &Particles::set_amount);
	ObjectTypeDB::bind_method(_MD("get_amount"), &Particles::get_amount);
	ObjectTypeDB::bind_method(_MD("set_emitting", "enabled"), &Particles::set_emitting);
	ObjectTypeDB::bind_method(_MD("is_emitting"), &Particles::is_emitting);
	ObjectTypeDB::bind_method(_MD("set_visibility_aabb", "aabb"), &Particles::set_visibility_aabb);
	ObjectTypeDB::bind_method(_MD("get_visibility_aabb"), &Particles::get_visibility_aabb);
	ObjectTypeDB::bind_method(_MD("set_emission_half_extents", "half_extents"), &Particles::set_emission_half_extents);
	ObjectTypeDB::bind_method(_MD("get_emission_half_extents"), &Particles::get_emission_half_extents);
	ObjectTypeDB::bind_method(_MD("set_emission_base_velocity", "base_velocity"), &Particles::set_emission_base_velocity);
	ObjectTypeDB::bind_method(_MD("get_emission_base_velocity"), &Particles::get_emission_base_velocity);
	ObjectTypeDB::bind_method(_MD("set_emission_points", "points"), &Particles::set_emission_points);
	ObjectTypeDB::bind_method(_MD("get_emission_points"), &Particles::get_emission_points);
	ObjectTypeDB::bind_method(_MD("set_gravity_normal", "normal"), &Particles::set_gravity_normal);
	ObjectTypeDB::bind_method(_MD("get_gravity_normal"), &Particles::get_gravity_normal);
	ObjectTypeDB::bind_method(_MD("set_variable", "variable", "value"), &Particles::set_variable);
	ObjectTypeDB::bind_method(_MD("get_variable", "variable"), &Particles::get_variable);
	ObjectTypeDB::bind_method(_MD("set_randomness", "variable", "randomness"), &Particles::set_randomness);
	ObjectTypeDB::bind_method(_MD("get_randomness"), &Particles::get_randomness);
	ObjectTypeDB::bind_method(_MD("set_color_phase_pos", "phase", "pos"), &Particles::set_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("get_color_phase_pos", "phase"), &Particles::get_color_phase_pos);
	ObjectTypeDB::bind_method(_MD("set_color_phase_color", "phase", "color"), &Particles::set_color_phase_color);
	ObjectTypeDB::bind_method(_MD("get_color_phase_color", "phase"), &Particles::get_color_phase_color);
	ObjectTypeDB::bind_method(_MD("set_material", "material:Material"), &Particles::set_material);
	ObjectTypeDB::bind_method(_MD("get_material:Material"), &Particles::get_material);
	ObjectTypeDB::bind_method(_MD("set_emit_timeout"), &Particles::set_emit_timeout);
	ObjectTypeDB::bind_method(_MD("get_emit_timeout"), &Particles::get_emit_timeout);
	ObjectTypeDB::bind_method(_MD("set_height_from_velocity", "enable"), &Particles::set_height_from_velocity);
	ObjectTypeDB::bind_method(_MD("has_height_from_velocity"), &Particles::has_height_from_velocity);
	ObjectTypeDB::bind_method(_MD("set_use_local_coordinates", "enable"), &Particles::set_use_local_coordinates);
	ObjectTypeDB::bind_method(_MD("is_using_local_coordinates"), &Particles::is_using_local_coordinates);
	ObjectTypeDB::bind_method(_MD("set_color_phases", "count"), &Particles::set_color_phases);
	ObjectTypeDB::bind_method(_MD("get_color_phases"), &Particles::get_color_phases);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "Material"), "set_material", "get_material");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_RANGE, "1,4096,1"), "set_amount", "get_amount");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::_AABB, "visibility"), "set_visibility_aabb", "get_visibility_aabb");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "emission_extents"), "set_emission_half_extents", "get_emission_half_extents");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "emission_base_velocity"), "set_emission_base_velocity", "get_emission_base_velocity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3_ARRAY, "emission_points"), "set_emission_points", "get_emission_points");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "gravity_normal"), "set_gravity_normal", "get_gravity_normal");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates", "is_using_local_coordinates");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "emit_timeout", PROPERTY_HINT_RANGE, "0,256,0.01"), "set_emit_timeout", "get_emit_timeout");

	// One row of the table below. Its order sets only the order in which the properties are added,
	// because each row carries its own variable index. Property names need not follow the enum:
	// "vars/radial_accel" stands for VAR_DRAG.
	struct VarProperty {
		const char *name;
		const char *range; // null: the height-from-velocity flag goes here
		int var;
	};
	const VarProperty vars[] = {
		{ "vars/lifetime", "0.1,60,0.01", VAR_LIFETIME },
		{ "vars/spread", "0,1,0.01", VAR_SPREAD },
		{ "vars/gravity", "-48,48,0.01", VAR_GRAVITY },
		{ "vars/linear_vel", "-100,100,0.01", VAR_LINEAR_VELOCITY },
		{ "vars/angular_vel", "-100,100,0.01", VAR_ANGULAR_VELOCITY },
		{ "vars/linear_accel", "-100,100,0.01", VAR_LINEAR_ACCELERATION },
		{ "vars/radial_accel", "-100,100,0.01", VAR_DRAG },
		{ "vars/tan_accel", "-100,100,0.01", VAR_TANGENTIAL_ACCELERATION },
		{ "vars/damping", "0,128,0.01", VAR_DAMPING },
		{ "vars/initial_size", "0,100,0.01", VAR_INITIAL_SIZE },
		{ "vars/final_size", "0,100,0.01", VAR_FINAL_SIZE },
		{ "vars/initial_angle", "0,1,0.01", VAR_INITIAL_ANGLE },
		{ "vars/height_from_velocity", nullptr, 0 },
		{ "vars/height", "0,4096,0.01", VAR_HEIGHT },
		{ "vars/height_speed_scale", "0,4096,0.01", VAR_HEIGHT_SPEED_SCALE },
	};
	for (const VarProperty &v : vars) {
		// This row marks a place in the order only; its var of 0 is not read.
		if (!v.range) {
			ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, v.name), "set_height_from_velocity", "has_height_from_velocity");
		} else {
			// The last argument is the index given to set_variable and get_variable, which lets
			// one pair of accessors serve all the rows that have a range.
			ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, v.name, PROPERTY_HINT_RANGE, v.range), "set_variable", "get_variable", v.var);
		}
	}
	// Unlike the table above, this one is indexed by the enum value, so the names must stand in
	// enum order. A variable added before VAR_MAX without a name here would leave a null pointer
	// at the end.
	static const char *const rand_names[VAR_MAX] = {
		"rand/lifetime", "rand/spread", "rand/gravity", "rand/linear_vel", "rand/angular_vel",
		"rand/linear_accel", "rand/radial_accel", "rand/tan_accel", "rand/damping", "rand/initial_size",
		"rand/final_size", "rand/initial_angle", "rand/height", "rand/height_speed_scale"
	};
	for (int i = 0; i < VAR_MAX; i++) {
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, rand_names[i], PROPERTY_HINT_RANGE, "-16.0,16.0,0.01"), "set_randomness", "get_randomness", i);
	}
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "color_phases/count", PROPERTY_HINT_RANGE, "0,4,1"), "set_color_phases", "get_color_phases");
	for (int i = 0; i < VisualServer::MAX_PARTICLE_COLOR_PHASES; i++) {
		// For i = 1 this gives "phase_1/pos" and "phase_1/color", both handled by accessors that
		// receive index 1.
		const String phase = "phase_" + itos(i) + "/";
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, phase + "pos", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_color_phase_pos", "get_color_phase_pos", i);
		ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, phase + "color"), "set_color_phase_color", "get_color_phase_color", i);
	}

	BIND_CONSTANT(VAR_LIFETIME);
	BIND_CONSTANT(VAR_SPREAD);
	BIND_CONSTANT(VAR_GRAVITY);
	BIND_CONSTANT(VAR_LINEAR_VELOCITY);
	BIND_CONSTANT(VAR_ANGULAR_VELOCITY);
	BIND_CONSTANT(VAR_LINEAR_ACCELERATION);
	BIND_CONSTANT(VAR_DRAG);
	BIND_CONSTANT(VAR_TANGENTIAL_ACCELERATION);
	BIND_CONSTANT(VAR_INITIAL_SIZE);
	BIND_CONSTANT(VAR_FINAL_SIZE);
	BIND_CONSTANT(VAR_INITIAL_ANGLE);
	BIND_CONSTANT(VAR_HEIGHT);
	BIND_CONSTANT(VAR_HEIGHT_SPEED_SCALE);
	BIND_CONSTANT(VAR_MAX);
}

// The order matters: the setters below send to the server object, so it comes first, and the
// timer's id must be known before set_emitting() looks the timer up.
Particles::Particles() {
	particles = VisualServer::get_singleton()->particles_create();
	Timer *timer = memnew(Timer);
	emit_timer_id = timer->get_instance_ID();
	add_child(timer);
	// Assigned before set_emitting(true), whose setup_timer() reads it. At 0 the timer is not
	// started, so a new node emits without a limit.
	emit_timeout = 0;
	set_amount(64);
	set_emitting(true);
	set_visibility_aabb(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	for (int i = 0; i < VAR_MAX; i++) {
		set_randomness(Variable(i), 0);
	}
	// In enum order, like rand_names: lifetime 5, spread 0.2, gravity 9.8, linear velocity 0.2,
	// then both sizes and the height at 1 and the rest at 0. A new variable needs its value at the
	// matching place, or the later ones shift.
	static const float defaults[VAR_MAX] = { 5.0f, 0.2f, 9.8f, 0.2f, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0, 1.0f, 0 };
	for (int i = 0; i < VAR_MAX; i++) {
		set_variable(Variable(i), defaults[i]);
	}
	// Only the member is set, as for height_from_velocity and local_coordinates below: no server
	// call goes out for these three, and the server object keeps the values it was created with.
	color_phase_count = 0;
	// The phases get usable values although the count is 0: white at position 0, and black at
	// position 1 for the other three.
	set_color_phase_pos(0, 0.0f);
	set_color_phase_pos(1, 1.0f);
	set_color_phase_pos(2, 1.0f);
	set_color_phase_pos(3, 1.0f);
	set_color_phase_color(0, Color(1, 1, 1));
	set_color_phase_color(1, Color(0, 0, 0));
	set_color_phase_color(2, Color(0, 0, 0));
	set_color_phase_color(3, Color(0, 0, 0));
	set_gravity_normal(Vector3(0, -1, 0));
	set_emission_half_extents(Vector3(0.1f, 0.1f, 0.1f));
	height_from_velocity = false;
	// The timeout signal brings no argument of its own, so the bound false becomes the parameter
	// of set_emitting().
	timer->connect("timeout", this, "set_emitting", varray(false));
	set_base(particles);
	local_coordinates = false;
}

// The node owns the server object it created, so any copy of the RID held elsewhere stops being
// valid here.
Particles::~Particles() {
	VisualServer::get_singleton()->free(particles);
}
