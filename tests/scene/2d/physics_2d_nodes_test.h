#pragma once

// Shared by the 2D physics node tests: a running scene tree (Tree2DTest)
// whose 2D physics server records what the nodes tell it (one text per
// call, on top of the software server, which keeps the values so that tests
// can also read them back), with a scripted motion test and ray query; a
// direct body state whose contacts a test writes; and a receiver that logs
// the nodes' signals as "<tag> <args>" and may run a test's action on each.

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/tree_2d_test.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

typedef std::vector<std::string> PhysLog;

// A value as the logs write it: numbers with %g, vectors as (x,y), objects
// by node name ("null" for none).
inline std::string phys_text(const Variant &p_v) {
	char buf[160];
	switch (p_v.get_type()) {
		case Variant::NIL:
			return "nil";
		case Variant::BOOL:
			return bool(p_v) ? "true" : "false";
		case Variant::INT:
			return std::to_string(int64_t(p_v));
		case Variant::REAL:
			snprintf(buf, sizeof(buf), "%g", double(p_v));
			return buf;
		case Variant::VECTOR2: {
			const Vector2 v = p_v;
			snprintf(buf, sizeof(buf), "(%g,%g)", v.x + 0.0, v.y + 0.0);
			return buf;
		}
		case Variant::MATRIX32: {
			const Matrix32 m = p_v;
			snprintf(buf, sizeof(buf), "[(%g,%g)(%g,%g)(%g,%g)]", m.cols[0].x + 0.0, m.cols[0].y + 0.0, m.cols[1].x + 0.0,
			         m.cols[1].y + 0.0, m.cols[2].x + 0.0, m.cols[2].y + 0.0);
			return buf;
		}
		case Variant::OBJECT: {
			Object *o = p_v;
			if (!o) {
				return "null";
			}
			Node *n = o->cast_to<Node>();
			return n ? std::string(String(n->get_name()).utf8().get_data()) : std::string(String(o->get_type()).utf8().get_data());
		}
		default:
			return String(p_v).utf8().get_data();
	}
}

class RecordingPhysics2D : public Physics2DServerSW {
	std::set<uint32_t> joints;

public:
	PhysLog calls;
	// Answers body_test_motion when set.
	std::function<bool(RID, const Vector2 &, float, MotionResult *)> test_motion;
	// Answers space_get_direct_state when set.
	Physics2DDirectSpaceState *space_state = nullptr;

	void log(const std::string &p_call, std::initializer_list<Variant> p_args) {
		std::string s = p_call + "(";
		bool first = true;
		for (const Variant &v : p_args) {
			s += (first ? "" : ",") + phys_text(v);
			first = false;
		}
		calls.push_back(s + ")");
	}
	// The calls that begin with p_prefix, in order.
	PhysLog filtered(const std::string &p_prefix) const {
		PhysLog out;
		for (const std::string &c : calls) {
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}

	void body_set_pickable(RID p_body, bool p_pickable) override {
		log("body_set_pickable", { p_pickable });
		Physics2DServerSW::body_set_pickable(p_body, p_pickable);
	}
	void area_set_pickable(RID p_area, bool p_pickable) override {
		log("area_set_pickable", { p_pickable });
		Physics2DServerSW::area_set_pickable(p_area, p_pickable);
	}
	void body_add_shape(RID p_body, RID p_shape, const Matrix32 &p_xform) override {
		log("body_add_shape", {});
		Physics2DServerSW::body_add_shape(p_body, p_shape, p_xform);
	}
	void body_set_shape_as_trigger(RID p_body, int p_idx, bool p_enable) override {
		log("body_set_shape_as_trigger", { p_idx, p_enable });
		Physics2DServerSW::body_set_shape_as_trigger(p_body, p_idx, p_enable);
	}
	void body_set_shape_transform(RID p_body, int p_idx, const Matrix32 &p_xform) override {
		log("body_set_shape_transform", { p_idx, p_xform });
		Physics2DServerSW::body_set_shape_transform(p_body, p_idx, p_xform);
	}
	void area_set_shape_transform(RID p_area, int p_idx, const Matrix32 &p_xform) override {
		log("area_set_shape_transform", { p_idx, p_xform });
		Physics2DServerSW::area_set_shape_transform(p_area, p_idx, p_xform);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		log("body_set_state", { int(p_state), p_value });
		Physics2DServerSW::body_set_state(p_body, p_state, p_value);
	}
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override {
		log("body_set_param", { int(p_param), p_value });
		Physics2DServerSW::body_set_param(p_body, p_param, p_value);
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		log("body_set_mode", { int(p_mode) });
		Physics2DServerSW::body_set_mode(p_body, p_mode);
	}
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override {
		log("body_set_layer_mask", { int64_t(p_mask) });
		Physics2DServerSW::body_set_layer_mask(p_body, p_mask);
	}
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		log("body_set_collision_mask", { int64_t(p_mask) });
		Physics2DServerSW::body_set_collision_mask(p_body, p_mask);
	}
	void body_add_collision_exception(RID p_body, RID p_other) override {
		log("body_add_collision_exception", {});
		Physics2DServerSW::body_add_collision_exception(p_body, p_other);
	}
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis) override {
		log("body_set_axis_velocity", { p_axis });
		Physics2DServerSW::body_set_axis_velocity(p_body, p_axis);
	}
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override {
		log("body_set_force_integration_callback", { String(p_method) });
		Physics2DServerSW::body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
	}
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		log("area_set_param", { int(p_param), p_value });
		Physics2DServerSW::area_set_param(p_area, p_param, p_value);
	}
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		log("area_set_monitor_callback", { String(p_method) });
		Physics2DServerSW::area_set_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		log("area_set_area_monitor_callback", { String(p_method) });
		Physics2DServerSW::area_set_area_monitor_callback(p_area, p_receiver, p_method);
	}
	bool body_test_motion(RID p_body, const Vector2 &p_motion, float p_margin, MotionResult *r_result) override {
		log("body_test_motion", { p_motion, p_margin });
		return test_motion ? test_motion(p_body, p_motion, p_margin, r_result) : Physics2DServerSW::body_test_motion(p_body, p_motion, p_margin, r_result);
	}
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override {
		return space_state ? space_state : Physics2DServerSW::space_get_direct_state(p_space);
	}
	RID pin_joint_create(const Vector2 &p_anchor, RID p_a, RID p_b) override {
		log("pin_joint_create", { p_anchor, p_b.is_valid() });
		RID j = Physics2DServerSW::pin_joint_create(p_anchor, p_a, p_b);
		joints.insert(j.get_id());
		return j;
	}
	RID groove_joint_create(const Vector2 &p_g1, const Vector2 &p_g2, const Vector2 &p_anchor, RID p_a, RID p_b) override {
		log("groove_joint_create", { p_g1, p_g2, p_anchor });
		RID j = Physics2DServerSW::groove_joint_create(p_g1, p_g2, p_anchor, p_a, p_b);
		joints.insert(j.get_id());
		return j;
	}
	RID damped_spring_joint_create(const Vector2 &p_a_anchor, const Vector2 &p_b_anchor, RID p_a, RID p_b) override {
		log("damped_spring_joint_create", { p_a_anchor, p_b_anchor });
		RID j = Physics2DServerSW::damped_spring_joint_create(p_a_anchor, p_b_anchor, p_a, p_b);
		joints.insert(j.get_id());
		return j;
	}
	void joint_set_param(RID p_joint, JointParam p_param, float p_value) override {
		log("joint_set_param", { int(p_param), p_value });
		Physics2DServerSW::joint_set_param(p_joint, p_param, p_value);
	}
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override {
		log("damped_string_joint_set_param", { int(p_param), p_value });
		Physics2DServerSW::damped_string_joint_set_param(p_joint, p_param, p_value);
	}
	void free(RID p_rid) override {
		if (joints.erase(p_rid.get_id())) {
			log("free_joint", {});
		}
		Physics2DServerSW::free(p_rid);
	}
};

// The direct state a test hands to RigidBody2D::_direct_state_changed.
class FakeBodyState : public Physics2DDirectBodyState {
	OV_CLASS(FakeBodyState, Physics2DDirectBodyState);

public:
	struct Contact {
		uint32_t id;
		int collider_shape;
		int local_shape;
	};
	std::vector<Contact> contacts;
	Matrix32 transform;
	Vector2 linear_velocity;
	float angular_velocity = 0;
	bool sleeping = false;

	Vector2 get_total_gravity() const override { return Vector2(); }
	float get_total_linear_damp() const override { return 0; }
	float get_total_angular_damp() const override { return 0; }
	float get_inverse_mass() const override { return 1; }
	float get_inverse_inertia() const override { return 1; }
	void set_linear_velocity(const Vector2 &p_velocity) override { linear_velocity = p_velocity; }
	Vector2 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(float p_velocity) override { angular_velocity = p_velocity; }
	float get_angular_velocity() const override { return angular_velocity; }
	void set_transform(const Matrix32 &p_transform) override { transform = p_transform; }
	Matrix32 get_transform() const override { return transform; }
	void set_sleep_state(bool p_enable) override { sleeping = p_enable; }
	bool is_sleeping() const override { return sleeping; }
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

// Logs signals as "<tag> <arg> <arg>...", the tag being bound at connection.
class PhysicsSignalLog : public Object {
	OV_CLASS(PhysicsSignalLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "a", "tag"), &PhysicsSignalLog::on1);
		ObjectTypeDB::bind_method(_MD("on4", "a", "b", "c", "d", "tag"), &PhysicsSignalLog::on4);
	}

public:
	PhysLog entries;
	// Runs after each entry is logged; it may free anything.
	std::function<void(const std::string &)> hook;

	void record(const std::string &p_text) {
		entries.push_back(p_text);
		if (hook) {
			hook(p_text);
		}
	}
	void on1(const Variant &p_a, const String &p_tag) { record(std::string(p_tag.utf8().get_data()) + " " + phys_text(p_a)); }
	void on4(const Variant &p_a, const Variant &p_b, const Variant &p_c, const Variant &p_d, const String &p_tag) {
		// The instance ID is left out: it differs between runs.
		record(std::string(p_tag.utf8().get_data()) + " " + phys_text(p_b) + " " + phys_text(p_c) + " " + phys_text(p_d));
	}
	// Connects the body signals (and, for an area, the area signals) of
	// p_emitter, tagged "<p_name> <signal>".
	void watch(Object *p_emitter, const std::string &p_name, bool p_area_signals = false) {
		std::vector<const char *> one = { "body_enter", "body_exit" };
		std::vector<const char *> four = { "body_enter_shape", "body_exit_shape" };
		if (p_area_signals) {
			one.insert(one.end(), { "area_enter", "area_exit" });
			four.insert(four.end(), { "area_enter_shape", "area_exit_shape" });
		}
		for (const char *s : one) {
			Vector<Variant> binds;
			binds.push_back(String((p_name + " " + s).c_str()));
			p_emitter->connect(s, this, "on1", binds);
		}
		for (const char *s : four) {
			Vector<Variant> binds;
			binds.push_back(String((p_name + " " + s).c_str()));
			p_emitter->connect(s, this, "on4", binds);
		}
	}
	PhysLog take() {
		PhysLog out;
		out.swap(entries);
		return out;
	}
};

template <class T>
inline void phys_register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_type<T>();
	}
}
template <class T>
inline void phys_register_virtual_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_virtual_type<T>();
	}
}

class Physics2DNodesTest : public Tree2DTest {
protected:
	RecordingPhysics2D *rec = nullptr;
	PhysicsSignalLog *signals = nullptr;

	Physics2DServerSW *make_physics_2d_server() override {
		rec = memnew(RecordingPhysics2D);
		return rec;
	}
	void SetUp() override {
		Tree2DTest::SetUp();
		phys_register_virtual_once<Shape2D>();
		phys_register_once<RectangleShape2D>();
		phys_register_once<CircleShape2D>();
		phys_register_once<ConvexPolygonShape2D>();
		phys_register_once<ConcavePolygonShape2D>();
		phys_register_virtual_once<CollisionObject2D>();
		phys_register_virtual_once<PhysicsBody2D>();
		phys_register_once<StaticBody2D>();
		phys_register_once<KinematicBody2D>();
		phys_register_once<RigidBody2D>();
		phys_register_once<Area2D>();
		phys_register_once<CollisionShape2D>();
		phys_register_once<CollisionPolygon2D>();
		phys_register_once<RayCast2D>();
		phys_register_virtual_once<Joint2D>();
		phys_register_once<PinJoint2D>();
		phys_register_once<GrooveJoint2D>();
		phys_register_once<DampedSpringJoint2D>();
		phys_register_once<PhysicsSignalLog>();
		signals = memnew(PhysicsSignalLog);
	}
	void TearDown() override {
		memdelete(signals);
		Tree2DTest::TearDown();
	}
	static Ref<RectangleShape2D> box(float p_extent = 10) {
		Ref<RectangleShape2D> s = memnew(RectangleShape2D);
		s->set_extents(Vector2(p_extent, p_extent));
		return s;
	}
	// The server's view of an object's shape list: "rid-id@origin[T]" per shape.
	std::vector<std::string> server_shapes(CollisionObject2D *p_object, bool p_area) {
		std::vector<std::string> out;
		const RID r = p_object->get_rid();
		const int n = p_area ? rec->area_get_shape_count(r) : rec->body_get_shape_count(r);
		for (int i = 0; i < n; i++) {
			const RID shape = p_area ? rec->area_get_shape(r, i) : rec->body_get_shape(r, i);
			const Matrix32 xf = p_area ? rec->area_get_shape_transform(r, i) : rec->body_get_shape_transform(r, i);
			std::string s = std::to_string(shape.get_id()) + "@" + phys_text(xf.get_origin());
			if (!p_area && rec->body_is_shape_set_as_trigger(r, i)) {
				s += "T";
			}
			out.push_back(s);
		}
		return out;
	}
	static std::string sid(const Ref<Shape2D> &p_shape) { return std::to_string(p_shape->get_rid().get_id()); }
};
