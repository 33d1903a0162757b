// Random operations on the 3D physics nodes inside a running scene tree over
// the real 3D physics server: nodes made by name and put anywhere in the
// tree, properties set and methods called with arbitrary values (wrong
// types, NaN, infinities, huge numbers), the stored shape list written with
// bad names and counts ("shape_count", "shapes/N/..."), shapes added and
// removed, transforms that are NaN or infinite, nodes freed, moved and taken
// out of the tree, bodies freed from inside the server's force-integration
// callback (in the middle of a step's query flush), the editor and
// debug-collision hints switched, joints between any two nodes (bodies or
// not, freed afterwards or not) with parameters of any index and value, and
// at least 30 fixed steps.
//
// Oracle, after every operation and every step:
// - every live collision object's server object holds exactly the entries
//   of its list that have a shape, in order, with a body's trigger flags;
// - the engine writes no non-finite transform into a node: a node whose
//   global transform was finite before a step is finite after it;
// - a joint node outside the tree holds no server joint;
// - after a step every body's velocities are finite, unless the input gave
//   a number past the bound given at note_number.
// Nothing may crash, hang or leak.
//
// Vehicles: operation bytes from VEHICLE_OPS up make vehicles and wheels
// (radius 0, negative or NaN, any mount), set their settings by name to any
// value, re-mount wheels and call the vehicle's step by name with anything;
// every vehicle's wheel list must hold exactly its wheel children inside
// the tree.
//
// Input: one operation per byte (run_op's switch), then its operand bytes;
// node picks are one byte each, modulo the pool. The other 3D physics nodes
// join by their names in the lists (a class the build does not register is
// skipped, a method a node lacks is not called) and, where they need one,
// an operation of their own.

#include "fuzz/fuzz_scene_setup.h"
#include "core/math/geometry.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/vehicle_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const class_names[] = {
	"StaticBody", "RigidBody", "CollisionShape", "CollisionPolygon", "MeshInstance", "Spatial",
	"PinJoint", "HingeJoint", "SliderJoint", "ConeTwistJoint", "Generic6DOFJoint",
};
const char *const methods[] = {
	"add_shape", "set_shape", "set_shape_transform", "set_shape_as_trigger", "remove_shape", "clear_shapes",
	"get_shape", "get_shape_transform", "is_shape_set_as_trigger", "set_ray_pickable", "set_capture_input_on_drag",
	"_update_shapes_from_children", "set_layer_mask", "add_collision_exception_with", "remove_collision_exception_with",
	"set_constant_linear_velocity", "set_constant_angular_velocity", "set_friction", "set_bounce",
	"set_trigger", "_add_to_collision_object", "make_convex_from_brothers", "_set_update_shape_index",
	"set_polygon", "set_depth", "set_build_mode", "_set_shape_range", "set_mesh", "set_transform",
	"set_global_transform", "set_translation", "set_scale", "hide", "show",
	"set_node_a", "set_node_b", "set_solver_priority", "set_param", "set_flag", "set_param_x", "set_flag_z",
	"_set_upper_limit", "_set_lower_limit_angular", "_set_swing_span", "_set_twist_span", "_set_angular_hi_limit_y",
};
const char *const stored_names[] = {
	"shape_count", "shapes/", "shapes/0", "shapes/0/shape", "shapes/1/transform", "shapes/2/trigger", "shapes/x/shape",
	"shapes/-1/trigger", "shapes/99999999999/shape", "shapes/0/foo", "shapes//shape", "_update_shape_index", "shape_range",
};
const char *const paths[] = { "", ".", "..", "../n0", "/root/n1", "n2" };
const char *const vehicle_settings[] = {
	"type/traction", "type/steering", "wheel/radius", "wheel/rest_length", "wheel/friction_slip",
	"suspension/travel", "suspension/stiffness", "suspension/max_force", "damping/compression", "damping/relaxation",
	"motion/engine_force", "motion/brake", "motion/steering", "body/mass", "body/friction",
};
// Operation bytes from here up are the vehicles' (the seeds of the other
// operations stay below it).
const uint8_t VEHICLE_OPS = 244;
const int POOL_MAX = 16;
const int STEPS_MAX = 160;
const int MIN_FIXED_STEPS = 30;

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "3D physics node sweep: %s\n", p_what);
		abort();
	}
}

std::vector<Ref<Resource>> resources; // shapes, then a mesh
std::vector<uint32_t> pool; // every node made, alive or not
FuzzReader *reader = nullptr;
int callback_depth = 0;

// The bound of the velocity oracle: the engine keeps every body's
// velocities finite while each finite number the input gives is 0 or
// between 1e-6 and 1e6 in magnitude and no damping is negative (which makes
// velocities grow by a factor each step). An input that gives one past it
// is not checked: its values may take sums past the float range. Numbers
// that are not finite are refused where they reach the server.
const float VELOCITY_BOUND = 1e6f;
bool beyond_bound = false;

void note_number(double p_value) {
	const double m = std::fabs(p_value);
	if (std::isfinite(p_value) && (m > VELOCITY_BOUND || (m != 0 && m < 1 / VELOCITY_BOUND))) {
		beyond_bound = true;
	}
}

// A value set under p_name: a negative damping is past the bound too.
void note_setting(const String &p_name, const Variant &p_value) {
	if ((p_value.get_type() == Variant::REAL || p_value.get_type() == Variant::INT) && p_name.find("damp") >= 0 && double(p_value) < 0) {
		beyond_bound = true;
	}
}

// A value given to a joint: its gains (softness, restitution, damping,
// bias, relaxation) scale its impulses, and past 1 they can make its own
// solve grow its bodies' velocities step by step without end, as a
// negative damping does. The target does not tell the gains from the
// limits, so any number past 1 in magnitude given to a joint is past the
// bound.
void note_joint_value(const Node *p_node, const Variant &p_value) {
	if (p_node && p_node->cast_to<Joint>() && (p_value.get_type() == Variant::REAL || p_value.get_type() == Variant::INT) && std::fabs(double(p_value)) > 1) {
		beyond_bound = true;
	}
}

float any_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.9f, 100.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 2e9f, 3.0f, 1e7f };
	const uint8_t k = r.u8();
	const float value = k < 200 ? special[k % 15] : r.f32();
	note_number(value);
	return value;
}

Vector3 any_vector3(FuzzReader &r) {
	const float x = any_real(r);
	const float y = any_real(r);
	return Vector3(x, y, any_real(r));
}

Transform any_transform(FuzzReader &r) {
	Transform t;
	if (r.u8() & 1) {
		const Vector3 x = any_vector3(r), y = any_vector3(r);
		t.basis = Matrix3(x, y, any_vector3(r));
	}
	t.origin = any_vector3(r);
	return t;
}

Object *pool_object(FuzzReader &r) {
	if (pool.empty()) {
		return nullptr;
	}
	return ObjectDB::get_instance(pool[r.u8() % pool.size()]);
}

Node *pool_node(FuzzReader &r) {
	Object *o = pool_object(r);
	return o ? o->cast_to<Node>() : nullptr;
}

Variant any_value(FuzzReader &r) {
	switch (r.u8() % 12) {
		case 0:
			return Variant();
		case 1:
			return Variant(bool(r.u8() & 1));
		case 2: {
			const int64_t ints[] = { -1, 0, 1, 2, 3, 255, 256, 65536, 65537, 1 << 30, INT64_MAX, -(1LL << 40) };
			const int64_t value = ints[r.u8() % 12];
			note_number(double(value));
			return Variant(value);
		}
		case 3:
			return Variant(any_real(r));
		case 4:
			return Variant(any_vector3(r));
		case 5:
			return Variant(any_transform(r));
		case 6:
			return Variant(NodePath(paths[r.u8() % 6]));
		case 7: {
			const uint8_t k = r.u8();
			return k % 5 == 4 ? Variant(Ref<Resource>()) : Variant(resources[k % resources.size()]);
		}
		case 8:
			return Variant(pool_object(r));
		case 9: {
			DVector<Vector2> points;
			const int n = r.u8() % 7;
			for (int i = 0; i < n; i++) {
				const float x = any_real(r);
				points.push_back(Vector2(x, any_real(r)));
			}
			return Variant(points);
		}
		case 10: {
			const float x = any_real(r);
			return Variant(Vector2(x, any_real(r)));
		}
		default:
			return Variant(String(stored_names[r.u8() % (sizeof(stored_names) / sizeof(stored_names[0]))]));
	}
}

// The list invariant: the server object holds exactly the entries that have
// a shape, in order, each at its transform, and a body's trigger flags.
void check_shapes(CollisionObject *p_co) {
	const RID rid = p_co->get_rid();
	if (!rid.is_valid()) {
		return;
	}
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const bool area = p_co->is_area();
	const int server_count = area ? ps->area_get_shape_count(rid) : ps->body_get_shape_count(rid);
	int s = 0;
	for (int i = 0; i < p_co->get_shape_count(); i++) {
		const Ref<Shape> shape = p_co->get_shape(i);
		if (shape.is_null()) {
			continue;
		}
		check(s < server_count, "the server holds fewer shapes than the list");
		const RID held = area ? ps->area_get_shape(rid, s) : ps->body_get_shape(rid, s);
		check(held == shape->get_rid(), "a server shape differs from its list entry");
		if (!area) {
			check(ps->body_is_shape_set_as_trigger(rid, s) == p_co->is_shape_set_as_trigger(i), "a trigger flag differs from its list entry");
		}
		s++;
	}
	check(s == server_count, "the server holds more shapes than the list");
}

void check_all_shapes() {
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		CollisionObject *co = o ? o->cast_to<CollisionObject>() : nullptr;
		if (co) {
			check_shapes(co);
		}
		Joint *joint = o ? o->cast_to<Joint>() : nullptr;
		if (joint) {
			check(joint->is_inside_tree() || !joint->get_joint().is_valid(), "a joint outside the tree holds a server joint");
		}
	}
}

bool is_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

bool is_finite(const Transform &p_t) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!std::isfinite(p_t.basis[i][j])) {
				return false;
			}
		}
		if (!std::isfinite(p_t.origin[i])) {
			return false;
		}
	}
	return true;
}

// Receives the server's force-integration callbacks of the pool's bodies and
// acts from inside them, as a script could: frees a node (this body or
// another), takes one out of the tree or changes a body's shapes.
class SweepReceiver3D : public Object {
	OV_CLASS(SweepReceiver3D, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_state", "state", "body"), &SweepReceiver3D::on_state);
	}

public:
	void on_state(Object *p_state, uint32_t p_body) {
		if (!reader || !reader->remaining() || callback_depth > 0) {
			return;
		}
		callback_depth++;
		FuzzReader &r = *reader;
		Object *body = ObjectDB::get_instance(p_body);
		switch (r.u8() % 5) {
			case 0:
				if (body) {
					memdelete(body);
				}
				break;
			case 1: {
				Node *n = pool_node(r);
				if (n) {
					memdelete(n);
				}
			} break;
			case 2: {
				Node *n = pool_node(r);
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				}
			} break;
			case 3: {
				CollisionObject *co = body ? body->cast_to<CollisionObject>() : nullptr;
				if (co) {
					const Ref<Shape> s = resources[r.u8() % 3];
					co->add_shape(s, any_transform(r));
					if (r.u8() & 1) {
						co->remove_shape(0);
					}
				}
			} break;
			default:
				break;
		}
		callback_depth--;
	}
};

SweepReceiver3D *receiver = nullptr;

// Every polygon is one convex piece, so that the collision polygon's build
// has pieces to make prisms of.
Vector<Vector<Vector2>> one_piece(const Vector<Vector2> &p_polygon) {
	Vector<Vector<Vector2>> out;
	out.push_back(p_polygon);
	return out;
}

void setup() {
	FuzzScene scene;
	scene.stepped_physics = 3;
	fuzz_scene_setup(scene);
	ObjectTypeDB::register_type<SweepReceiver3D>();
	receiver = memnew(SweepReceiver3D);
	Geometry::_decompose_func = one_piece;

	Ref<BoxShape> box;
	box.instance();
	box->set_extents(Vector3(1, 1, 1));
	resources.push_back(box);
	Ref<SphereShape> sphere;
	sphere.instance();
	sphere->set_radius(0.5f);
	resources.push_back(sphere);
	Ref<ConvexPolygonShape> hull;
	hull.instance();
	DVector<Vector3> points;
	for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) }) {
		points.push_back(p);
	}
	hull->set_points(points);
	resources.push_back(hull);
	Ref<Mesh> mesh;
	mesh.instance();
	Array arrays;
	arrays.resize(VisualServer::ARRAY_MAX);
	arrays[VisualServer::ARRAY_VERTEX] = points;
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	resources.push_back(mesh);

	atexit([]() {
		memdelete(receiver);
		resources.clear();
	});
}

struct Sweep {
	FuzzReader &r;
	SceneTree *tree;
	Viewport *root;
	std::vector<StringName> creatable;
	int fixed_steps = 0;

	// One fixed step as the main loop runs it, then an idle step; no node
	// whose transform was finite may come out of it with a non-finite one.
	void frame() {
		std::vector<uint32_t> finite;
		for (uint32_t id : pool) {
			Object *o = ObjectDB::get_instance(id);
			Spatial *s = o ? o->cast_to<Spatial>() : nullptr;
			if (s && s->is_inside_tree() && is_finite(s->get_global_transform())) {
				finite.push_back(id);
			}
		}
		PhysicsServer *ps = PhysicsServer::get_singleton();
		ps->sync();
		ps->flush_queries();
		tree->iteration(1 / 60.0f);
		ps->step(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		fixed_steps++;
		for (uint32_t id : finite) {
			Object *o = ObjectDB::get_instance(id);
			Spatial *s = o ? o->cast_to<Spatial>() : nullptr;
			if (s) {
				check(is_finite(s->get_transform()), "a step wrote a non-finite transform into a node");
			}
		}
		if (!beyond_bound) {
			for (uint32_t id : pool) {
				Object *o = ObjectDB::get_instance(id);
				PhysicsBody *b = o ? o->cast_to<PhysicsBody>() : nullptr;
				if (b && b->get_rid().is_valid()) {
					const Vector3 v = ps->body_get_state(b->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
					const Vector3 w = ps->body_get_state(b->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
					check(is_finite(v) && is_finite(w), "a step left a body's velocity not finite");
				}
			}
		}
	}

	void check_vehicles() {
		for (uint32_t id : pool) {
			Object *o = ObjectDB::get_instance(id);
			VehicleBody *car = o ? o->cast_to<VehicleBody>() : nullptr;
			if (!car) {
				continue;
			}
			int children = 0;
			for (int i = 0; car->is_inside_tree() && i < car->get_child_count(); i++) {
				children += car->get_child(i)->cast_to<VehicleWheel>() ? 1 : 0;
			}
			check(car->get_wheel_count() == children, "a vehicle's wheel list is not its wheel children");
			for (int i = 0; i < car->get_wheel_count(); i++) {
				const VehicleWheel *w = car->get_wheel(i);
				check(w->get_parent() == car && w->is_inside_tree(), "a listed wheel is no child of its vehicle in the tree");
			}
		}
	}

	void vehicle_op(int p_op) {
		switch (p_op % 6) {
			case 0: { // a vehicle with a chassis shape
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				VehicleBody *car = memnew(VehicleBody);
				car->set_name("n" + itos(pool.size()));
				pool.push_back(car->get_instance_ID());
				car->add_shape(resources[0]);
				car->set_translation(Vector3(0, float(r.u8()) / 32, 0));
				root->add_child(car);
			} break;
			case 1: { // a wheel, maybe without a radius, under any node
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				VehicleWheel *w = memnew(VehicleWheel);
				w->set_name("n" + itos(pool.size()));
				pool.push_back(w->get_instance_ID());
				const float radii[] = { 0.5f, 0.0f, -0.5f, NAN };
				w->set_radius(radii[r.u8() % 4]);
				w->set_transform(any_transform(r));
				Node *parent = pool_node(r);
				if (parent && parent != w) {
					parent->add_child(w);
				}
			} break;
			case 2: { // a setting by name, any value
				Node *n = pool_node(r);
				const char *name = vehicle_settings[r.u8() % (sizeof(vehicle_settings) / sizeof(vehicle_settings[0]))];
				const Variant v = (r.u8() & 1) ? Variant(any_real(r)) : any_value(r);
				note_setting(name, v);
				if (n) {
					n->set(name, v);
				}
			} break;
			case 3: { // re-mount a wheel where it is
				Node *n = pool_node(r);
				Node *parent = n ? n->get_parent() : nullptr;
				if (parent) {
					parent->remove_child(n);
					parent->add_child(n);
				}
			} break;
			case 4: { // the vehicle's step by name, with any argument
				Node *n = pool_node(r);
				const Variant v = any_value(r);
				if (n && n->has_method("_direct_state_changed")) {
					const Variant *args[1] = { &v };
					Variant::CallError ce;
					n->call("_direct_state_changed", args, 1, ce);
				}
			} break;
			default:
				frame();
				break;
		}
	}

	void run_op() {
		const uint8_t op = r.u8();
		if (op >= VEHICLE_OPS) {
			vehicle_op(op - VEHICLE_OPS);
			check_all_shapes();
			check_vehicles();
			return;
		}
		switch (op % 13) {
			case 0: { // make a node, under a pool node or the root
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				Object *o = ObjectTypeDB::instance(creatable[r.u8() % creatable.size()]);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				check(n, "the physics classes make nodes");
				n->set_name("n" + itos(pool.size()));
				pool.push_back(n->get_instance_ID());
				Node *parent = (r.u8() & 1) ? pool_node(r) : root;
				if (parent && parent != n) {
					parent->add_child(n);
				}
			} break;
			case 1: { // set a listed property
				Node *n = pool_node(r);
				if (!n) {
					break;
				}
				List<PropertyInfo> props;
				n->get_property_list(&props);
				if (props.empty()) {
					break;
				}
				const PropertyInfo pi = props[r.u8() % props.size()];
				const Variant v = any_value(r);
				note_setting(pi.name, v);
				note_joint_value(n, v);
				n->set(pi.name, v);
			} break;
			case 2: { // call a method with up to three arbitrary arguments
				Node *n = pool_node(r);
				if (!n) {
					break;
				}
				const StringName method = methods[r.u8() % (sizeof(methods) / sizeof(methods[0]))];
				if (!n->has_method(method)) {
					break;
				}
				const Variant a = any_value(r), b = any_value(r), c = any_value(r);
				note_setting(method, a);
				note_setting(method, b);
				note_joint_value(n, a);
				note_joint_value(n, b);
				note_joint_value(n, c);
				n->call(method, a, b, c);
			} break;
			case 3:
				frame();
				break;
			case 4: { // the stored shape list, with bad names and values
				Node *n = pool_node(r);
				if (!n) {
					break;
				}
				const char *name = stored_names[r.u8() % (sizeof(stored_names) / sizeof(stored_names[0]))];
				n->set(name, any_value(r));
				Variant back;
				back = n->get(name);
			} break;
			case 5: { // a shape with a transform that may be NaN or infinite
				Node *n = pool_node(r);
				CollisionObject *co = n ? n->cast_to<CollisionObject>() : nullptr;
				if (!co) {
					break;
				}
				const uint8_t k = r.u8();
				const Ref<Shape> s = k % 4 == 3 ? Ref<Shape>() : Ref<Shape>(resources[k % 3]);
				co->add_shape(s, any_transform(r));
				if (r.u8() & 1) {
					co->set_shape_as_trigger(co->get_shape_count() - 1, true);
				}
			} break;
			case 6: { // a node's own transform, maybe not finite
				Node *n = pool_node(r);
				Spatial *s = n ? n->cast_to<Spatial>() : nullptr;
				if (s) {
					s->set_transform(any_transform(r));
				}
			} break;
			case 7: { // take a node out of its parent, or put it back under the root
				Node *n = pool_node(r);
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				} else if (n) {
					root->add_child(n);
				}
			} break;
			case 8: { // free a node (with what is below it)
				Node *n = pool_node(r);
				if (n) {
					memdelete(n);
				}
			} break;
			case 9: { // move a node under another one
				Node *n = pool_node(r);
				Node *to = pool_node(r);
				if (!n || !to || n == to || n->is_a_parent_of(to)) {
					break;
				}
				if (n->get_parent()) {
					n->get_parent()->remove_child(n);
				}
				to->add_child(n);
			} break;
			case 10: { // a body that acts from inside the step's query flush
				Node *n = pool_node(r);
				CollisionObject *co = n ? n->cast_to<CollisionObject>() : nullptr;
				if (co && !co->is_area() && co->get_rid().is_valid()) {
					PhysicsServer::get_singleton()->body_set_force_integration_callback(co->get_rid(), receiver, "on_state", co->get_instance_ID());
				}
			} break;
			case 11: { // the tree's hints: shapes rebuilt in the editor, debug meshes
				const uint8_t k = r.u8();
				tree->set_editor_hint(k & 1);
				tree->set_debug_collisions_hint(k & 2);
			} break;
			case 12: { // a joint between two pool nodes, a parameter of any index and value, maybe a body freed
				Node *n = pool_node(r);
				Joint *joint = n ? n->cast_to<Joint>() : nullptr;
				if (!joint) {
					break;
				}
				for (int side = 0; side < 2; side++) {
					Node *to = pool_node(r);
					const NodePath path = to && to->is_inside_tree() && joint->is_inside_tree() ? joint->get_path_to(to) : NodePath(paths[r.u8() % 6]);
					if (side == 0) {
						joint->set_node_a(path);
					} else {
						joint->set_node_b(path);
					}
				}
				const char *const setters[] = { "set_param", "set_flag", "set_param_x", "set_param_y", "set_param_z", "set_flag_x", "set_flag_y", "set_flag_z" };
				const StringName setter = setters[r.u8() % 8];
				const int index = int(r.u8() % 32) - 4; // the kinds' ranges and past both ends
				if (joint->has_method(setter)) {
					const float value = any_real(r);
					note_joint_value(joint, value);
					joint->call(setter, index, value);
				}
				joint->set_solver_priority(int(r.u8()) - 128);
				const uint8_t k = r.u8();
				Node *body = pool_node(r);
				if ((k & 1) && body && body->cast_to<PhysicsBody>()) {
					memdelete(body); // the server takes the joint with it; the node still names it
				}
			} break;
		}
		check_all_shapes();
		check_vehicles();
	}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	reader = &r;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	pool.clear();
	beyond_bound = false;
	Sweep sweep{ r, tree, tree->get_root(), {}, 0 };
	for (const char *c : class_names) {
		if (ObjectTypeDB::can_instance(c)) {
			sweep.creatable.push_back(c);
		}
	}
	for (int step = 0; step < STEPS_MAX && r.remaining(); step++) {
		sweep.run_op();
	}
	while (sweep.fixed_steps < MIN_FIXED_STEPS) {
		sweep.frame();
	}
	reader = nullptr;
	check_all_shapes();

	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (o && !o->cast_to<Node>()->get_parent()) {
			memdelete(o);
		}
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
