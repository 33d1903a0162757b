// A property and call sweep over the 2D physics nodes (collision objects,
// shape and polygon children, static, kinematic and rigid bodies, ray
// casts, joints, areas): instance them by name, set their properties and
// call their methods with arbitrary values (wrong types, NaN, infinities,
// huge numbers, shape ranges, bit numbers), build them into a running scene
// tree, feed the monitors reports and contacts that name live, freed and
// non-node objects, let signal handlers free nodes, switch monitoring and
// take nodes out of the tree, and run at least 30 fixed steps.
//
// Oracle: no signal reports a freed object. Every signal argument that is
// an object is either null or a live object; a shape signal whose instance
// ID names an object that is gone carries a null object. Nothing may crash,
// hang or leak. And after every step, every body's velocities and transform
// on the server are finite, unless a number the input gave lay outside what
// the engine's results are finite for: NaN or infinite, or a magnitude past
// 1e6 or below 1e-6 but not 0.
//
// Input: one operation per byte ([op u8]) followed by its operand bytes;
// node picks are one byte each, modulo the pool.

#include "fuzz/fuzz_scene_setup.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const class_names[] = {
	"StaticBody2D", "KinematicBody2D", "RigidBody2D", "Area2D", "CollisionShape2D", "CollisionPolygon2D",
	"RayCast2D", "PinJoint2D", "GrooveJoint2D", "DampedSpringJoint2D", "Node2D"
};
const char *const methods[] = {
	"add_shape", "set_shape", "set_shape_transform", "set_shape_as_trigger", "remove_shape", "clear_shapes",
	"set_pickable", "set_collision_mask_bit", "set_layer_mask_bit", "get_layer_mask_bit", "add_collision_exception_with",
	"remove_collision_exception_with", "move", "move_to", "test_move", "revert_motion", "get_collider",
	"set_collision_margin", "set_mass", "set_weight", "set_friction", "set_bounce", "set_axis_velocity",
	"apply_impulse", "set_contact_monitor", "set_mode", "get_colliding_bodies", "test_motion", "_body_enter_tree",
	"_body_exit_tree", "_area_enter_tree", "_area_exit_tree", "set_enable_monitoring", "set_monitorable",
	"set_priority", "get_overlapping_bodies", "get_overlapping_areas", "overlaps_body", "overlaps_area",
	"add_exception", "remove_exception", "set_cast_to", "set_enabled", "set_node_a", "set_node_b", "set_bias",
	"set_length", "set_rest_length", "_set_shape_range", "_set_update_shape_index", "set_polygon",
	"set_build_mode", "set_trigger", "_add_to_collision_object", "_update_shapes_from_children"
};
const char *const paths[] = { "", ".", "..", "../n0", "../n1", "/root/n2", "n3" };
const int POOL_MAX = 14;
const int STEPS_MAX = 128;
const int MIN_FIXED_STEPS = 30;

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "2D physics node sweep: %s\n", p_what);
		abort();
	}
}

std::vector<StringName> creatable;
std::vector<Ref<Resource>> shapes;
std::vector<uint32_t> pool; // every node made, alive or not
FuzzReader *reader = nullptr;
// Handlers act only when called straight from a monitor call the sweep
// made itself (depth 1): deeper, the emitter or the node whose signal led
// there may be in the middle of its own code, which the object model does
// not let anything free.
bool handlers_act = false;
int handler_depth = 0;
bool wild = false; // a number given lay outside the finite results' bound

void note_number(double p_v) {
	const double a = std::fabs(p_v);
	if (!(p_v == 0 || (a >= 1e-6 && a <= 1e6))) // true for NaN
		wild = true;
}

float any_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.9f, 100.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 2e9f, 31.0f, 32.0f };
	const uint8_t k = r.u8();
	const float v = k < 200 ? special[k % 15] : r.f32();
	note_number(v);
	return v;
}

Vector2 any_vector2(FuzzReader &r) {
	const float x = any_real(r);
	return Vector2(x, any_real(r));
}

Object *pool_object(FuzzReader &r) {
	if (pool.empty()) {
		return nullptr;
	}
	return ObjectDB::get_instance(pool[r.u8() % pool.size()]);
}

Variant any_value(FuzzReader &r) {
	switch (r.u8() % 12) {
		case 0:
			return Variant();
		case 1:
			return Variant(bool(r.u8() & 1));
		case 2: {
			const int64_t ints[] = { -1, 0, 1, 2, 3, 31, 32, 1000, 1 << 30, INT64_MAX, -(1LL << 40) };
			const int64_t v = ints[r.u8() % 11];
			note_number(double(v));
			return Variant(v);
		}
		case 3:
			return Variant(any_real(r));
		case 4:
			return Variant(any_vector2(r));
		case 5: {
			Matrix32 m;
			m.cols[0] = any_vector2(r);
			m.cols[1] = any_vector2(r);
			m.cols[2] = any_vector2(r);
			return Variant(m);
		}
		case 6:
			return Variant(NodePath(paths[r.u8() % 7]));
		case 7: {
			const uint8_t k = r.u8();
			return k % 4 == 3 ? Variant(Ref<Resource>()) : Variant(shapes[k % shapes.size()]);
		}
		case 8:
			return Variant(pool_object(r));
		case 9: {
			DVector<Vector2> points;
			const int n = r.u8() % 7;
			for (int i = 0; i < n; i++) {
				points.push_back(any_vector2(r));
			}
			return Variant(points);
		}
		case 10: { // an instance ID of the pool, maybe of a freed node
			const uint32_t id = pool.empty() ? 0 : pool[r.u8() % pool.size()];
			note_number(id);
			return pool.empty() ? Variant(0) : Variant(id);
		}
		default:
			return Variant(String("shapes/" + itos(r.u8() % 4) + "/shape"));
	}
}

// The direct state handed to rigid bodies: contacts that name pool objects,
// alive or not, and shapes.
class SweepBodyState : public Physics2DDirectBodyState {
	OV_CLASS(SweepBodyState, Physics2DDirectBodyState);

public:
	struct Contact {
		uint32_t id;
		int collider_shape;
		int local_shape;
	};
	std::vector<Contact> contacts;
	Matrix32 transform;
	Vector2 velocity;

	Vector2 get_total_gravity() const override { return Vector2(); }
	float get_total_linear_damp() const override { return 0; }
	float get_total_angular_damp() const override { return 0; }
	float get_inverse_mass() const override { return 1; }
	float get_inverse_inertia() const override { return 1; }
	void set_linear_velocity(const Vector2 &p_velocity) override { velocity = p_velocity; }
	Vector2 get_linear_velocity() const override { return velocity; }
	void set_angular_velocity(float) override {}
	float get_angular_velocity() const override { return 0; }
	void set_transform(const Matrix32 &p_transform) override { transform = p_transform; }
	Matrix32 get_transform() const override { return transform; }
	void set_sleep_state(bool) override {}
	bool is_sleeping() const override { return false; }
	int get_contact_count() const override { return (int)contacts.size(); }
	Vector2 get_contact_local_pos(int) const override { return Vector2(); }
	Vector2 get_contact_local_normal(int) const override { return Vector2(); }
	int get_contact_local_shape(int p_idx) const override { return contacts[p_idx].local_shape; }
	RID get_contact_collider(int) const override { return RID(); }
	Vector2 get_contact_collider_pos(int) const override { return Vector2(); }
	uint32_t get_contact_collider_id(int p_idx) const override { return contacts[p_idx].id; }
	int get_contact_collider_shape(int p_idx) const override { return contacts[p_idx].collider_shape; }
	Variant get_contact_collider_shape_metadata(int) const override { return Variant(); }
	Vector2 get_contact_collider_velocity_at_pos(int) const override { return Vector2(); }
	float get_step() const override { return 1 / 60.0f; }
	Physics2DDirectSpaceState *get_space_state() override { return nullptr; }
};

// Receives every signal of the physics nodes, checks its arguments, and may
// act on the nodes from inside the handler.
class SweepReceiver : public Object {
	OV_CLASS(SweepReceiver, Object);

	static void _check_object(const Variant &p_v) {
		if (p_v.get_type() != Variant::OBJECT) {
			return;
		}
		Object *o = p_v;
		check(!o || ObjectDB::instance_validate(o), "a signal reports a freed object");
	}

	void _act(uint32_t p_emitter) {
		if (!handlers_act || handler_depth != 1 || !reader || !reader->remaining()) {
			return;
		}
		FuzzReader &r = *reader;
		const uint8_t k = r.u8();
		Object *emitter = ObjectDB::get_instance(p_emitter);
		switch (k % 8) {
			case 0: { // free another node of the pool
				Object *o = pool_object(r);
				if (o && o->get_instance_ID() != p_emitter) {
					memdelete(o);
				}
			} break;
			case 1:
				if (emitter) {
					memdelete(emitter);
				}
				break;
			case 2:
				if (emitter) {
					emitter->call("set_enable_monitoring", bool(r.u8() & 1));
					emitter->call("set_contact_monitor", bool(r.u8() & 1));
				}
				break;
			case 3: { // take a node out of the tree
				Object *o = (r.u8() & 1) ? emitter : pool_object(r);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				}
			} break;
			default:
				break;
		}
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "a", "emitter"), &SweepReceiver::on1);
		ObjectTypeDB::bind_method(_MD("on4", "id", "a", "b", "c", "emitter"), &SweepReceiver::on4);
	}

public:
	void on1(const Variant &p_object, uint32_t p_emitter) {
		_check_object(p_object);
		handler_depth++;
		_act(p_emitter);
		handler_depth--;
	}
	void on4(uint32_t p_id, const Variant &p_object, int p_other_shape, int p_own_shape, uint32_t p_emitter) {
		_check_object(p_object);
		if (!ObjectDB::get_instance(p_id)) {
			check(p_object.get_type() != Variant::OBJECT || (Object *)p_object == nullptr, "a shape signal carries an object that is gone");
		}
		handler_depth++;
		_act(p_emitter);
		handler_depth--;
	}
	void watch(Object *p_node) {
		Vector<Variant> binds;
		binds.push_back(p_node->get_instance_ID());
		for (const char *s : { "body_enter", "body_exit", "area_enter", "area_exit" }) {
			if (ObjectTypeDB::has_signal(p_node->get_type_name(), s)) {
				p_node->connect(s, this, "on1", binds);
			}
		}
		for (const char *s : { "body_enter_shape", "body_exit_shape", "area_enter_shape", "area_exit_shape" }) {
			if (ObjectTypeDB::has_signal(p_node->get_type_name(), s)) {
				p_node->connect(s, this, "on4", binds);
			}
		}
	}
};

SweepReceiver *receiver = nullptr;

void setup() {
	FuzzScene scene;
	scene.stepped_physics = 2;
	fuzz_scene_setup(scene);
	ObjectTypeDB::register_type<SweepReceiver>();
	receiver = memnew(SweepReceiver);

	for (const char *c : class_names) {
		if (ObjectTypeDB::can_instance(c)) {
			creatable.push_back(c);
		}
	}
	Ref<RectangleShape2D> rect;
	rect.instance();
	rect->set_extents(Vector2(8, 8));
	shapes.push_back(rect);
	Ref<CircleShape2D> circle;
	circle.instance();
	circle->set_radius(5);
	shapes.push_back(circle);

	atexit([]() {
		memdelete(receiver);
		shapes.clear();
	});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	reader = &r;
	handlers_act = false;
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	Physics2DServer *ps2 = Physics2DServer::get_singleton();
	pool.clear();
	auto pick = [&]() -> Node * {
		Object *o = pool_object(r);
		return o ? o->cast_to<Node>() : nullptr;
	};
	int fixed_steps = 0;
	wild = false;
	auto finite = [](const Vector2 &p_v) { return std::isfinite(p_v.x) && std::isfinite(p_v.y); };
	auto check_motion = [&]() {
		if (wild) {
			return;
		}
		for (uint32_t id : pool) {
			Object *o = ObjectDB::get_instance(id);
			PhysicsBody2D *body = o ? o->cast_to<PhysicsBody2D>() : nullptr;
			if (!body) {
				continue;
			}
			const RID rid = body->get_rid();
			const Matrix32 xform = ps2->body_get_state(rid, Physics2DServer::BODY_STATE_TRANSFORM);
			const Vector2 v = ps2->body_get_state(rid, Physics2DServer::BODY_STATE_LINEAR_VELOCITY);
			const float w = ps2->body_get_state(rid, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY);
			check(finite(xform.cols[0]) && finite(xform.cols[1]) && finite(xform.cols[2]) && finite(v) && std::isfinite(w), "a body's velocity or transform is not finite");
		}
	};
	auto frame = [&]() {
		ps2->sync();
		ps2->flush_queries();
		tree->iteration(1 / 60.0f);
		ps2->end_sync();
		ps2->step(1 / 60.0f);
		check_motion();
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		fixed_steps++;
	};

	SweepBodyState state;
	for (int step = 0; step < STEPS_MAX && r.remaining(); step++) {
		switch (r.u8() % 9) {
			case 0: { // make a node, under a pool node or the root
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				Object *o = ObjectTypeDB::instance(creatable[r.u8() % creatable.size()]);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				check(n, "the physics classes make nodes");
				n->set_name("n" + itos(pool.size()));
				pool.push_back(n->get_instance_ID());
				receiver->watch(n);
				Node *parent = (r.u8() & 1) ? pick() : root;
				if (parent && parent != n) {
					parent->add_child(n);
				}
			} break;
			case 1: { // set a property
				Node *n = pick();
				if (!n) {
					break;
				}
				List<PropertyInfo> props;
				n->get_property_list(&props);
				if (props.empty()) {
					break;
				}
				const PropertyInfo &pi = props[r.u8() % props.size()];
				n->set(pi.name, any_value(r));
			} break;
			case 2: { // call a method with up to three arbitrary arguments
				Node *n = pick();
				if (!n) {
					break;
				}
				const StringName method = methods[r.u8() % (sizeof(methods) / sizeof(methods[0]))];
				if (!n->has_method(method)) {
					break;
				}
				const Variant a = any_value(r), b = any_value(r), c = any_value(r);
				n->call(method, a, b, c);
			} break;
			case 3:
				frame();
				break;
			case 4: { // a monitor report to an area, called directly
				Node *picked = pick();
				Area2D *area = picked ? picked->cast_to<Area2D>() : nullptr;
				if (!area) {
					break;
				}
				handlers_act = true;
				const int status = r.u8() % 3;
				const Variant id = any_value(r);
				const uint32_t instance = id.get_type() == Variant::INT ? uint32_t(int64_t(id)) : 0;
				const bool body = r.u8() & 1;
				const int other_shape = r.u8() % 4;
				const int own_shape = r.u8() % 4;
				if (body) {
					area->_body_inout(status, RID(), instance, other_shape, own_shape);
				} else {
					area->_area_inout(status, RID(), instance, other_shape, own_shape);
				}
				handlers_act = false;
			} break;
			case 5: { // a step's contacts to a rigid body, called directly
				Node *picked = pick();
				RigidBody2D *body = picked ? picked->cast_to<RigidBody2D>() : nullptr;
				if (!body) {
					break;
				}
				state.contacts.clear();
				const int n = r.u8() % 9;
				for (int i = 0; i < n; i++) {
					const Variant id = any_value(r);
					const uint32_t instance = id.get_type() == Variant::INT ? uint32_t(int64_t(id)) : 0;
					state.contacts.push_back({ instance, r.u8() % 3, r.u8() % 3 });
				}
				state.transform = Matrix32(0, any_vector2(r));
				handlers_act = true;
				body->_direct_state_changed(&state);
				handlers_act = false;
			} break;
			case 6: { // take a node out of its parent, or put it back under the root
				Node *n = pick();
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				} else if (n) {
					root->add_child(n);
				}
			} break;
			case 7: { // free a node (with what is below it)
				Node *n = pick();
				if (n) {
					memdelete(n);
				}
			} break;
			case 8: { // move a node under another one
				Node *n = pick();
				Node *to = pick();
				if (!n || !to || n == to || n->is_a_parent_of(to)) {
					break;
				}
				if (n->get_parent()) {
					n->get_parent()->remove_child(n);
				}
				to->add_child(n);
			} break;
		}
	}
	reader = nullptr;
	while (fixed_steps < MIN_FIXED_STEPS) {
		frame();
	}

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
