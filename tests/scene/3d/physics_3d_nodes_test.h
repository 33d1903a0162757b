/*
 * Turns physics server traffic and node signals into plain strings that a test can compare with a
 * fixed list. The fixture installs the recording server through its make_physics_server hook and
 * keeps a second pointer to it in `rec`. An overridden call is first written to `calls` and then
 * carried out by the software server, so a test can check both the request and the resulting
 * state. Calls and signal arguments pass through the same text function, which keeps their formats
 * alike.
 */
#pragma once

// Shared by the 3D physics node tests: a running scene tree (Tree3DTest)
// whose 3D physics server records what the nodes tell it (one text per
// call, on top of the software server, which carries every call out so that
// tests can also read the server's state back), and a receiver that logs
// the nodes' signals as "<tag> <args>".
//
// A record is "name(args)": booleans as true/false, numbers with %g, vectors
// as (x,y,z), transforms as their origin, RIDs as "#<id>" ("#0" for none).
// The object's own RID is left out; a test that has several objects reads
// the server back or clears the log around the one it looks at.

#include "scene/3d/collision_object.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <string>
#include <vector>

typedef std::vector<std::string> Phys3DLog;

inline std::string phys3d_text(const Variant &p_v) {
	char buf[160];
	switch (p_v.get_type()) {
		case Variant::NIL:
			return "nil";
		case Variant::BOOL:
			return bool(p_v) ? "true" : "false";
		case Variant::INT:
			return std::to_string(int64_t(p_v));
		case Variant::REAL:
			// %g keeps six significant digits, which hides float rounding: 9.8f widens to about
			// 9.80000019 and still prints 9.8.
			snprintf(buf, sizeof(buf), "%g", double(p_v));
			return buf;
		case Variant::VECTOR3: {
			const Vector3 v = p_v;
			// Adding 0.0 turns a negative zero into a plain one, so (-0,-1,0) prints as (0,-1,0).
			// The REAL case does not do this.
			snprintf(buf, sizeof(buf), "(%g,%g,%g)", v.x + 0.0, v.y + 0.0, v.z + 0.0);
			return buf;
		}
		case Variant::TRANSFORM:
			// Goes back through the VECTOR3 case. The basis is dropped, so two transforms that
			// differ only in rotation or scale give the same text.
			return phys3d_text(Transform(p_v).origin);
		case Variant::_RID:
			return "#" + std::to_string(RID(p_v).get_id());
		case Variant::OBJECT: {
			Object *o = p_v;
			if (!o) {
				return "null";
			}
			Node *n = o->cast_to<Node>();
			// A node whose name is still empty gives an empty text, so a call with it as first
			// argument reads "name(,...)".
			return n ? std::string(String(n->get_name()).utf8().get_data()) : std::string(String(o->get_type()).utf8().get_data());
		}
		default:
			return String(p_v).utf8().get_data();
	}
}

// Overrides log before they forward, so a call that the server then refuses is still in the list.
// Server methods without an override here work as usual but leave no record.
class RecordingPhysics3D : public PhysicsServerSW {
public:
	Phys3DLog calls;
	// While false, calls are still carried out and only the logging stops.
	bool recording = true;

	// The text is built at once, so freeing an argument later cannot change an entry. Index 0 and
	// true give "body_set_shape_as_trigger(0,true)"; an empty list gives "name()".
	void log(const std::string &p_call, std::initializer_list<Variant> p_args) {
		if (!recording) {
			return;
		}
		std::string s = p_call + "(";
		bool first = true;
		for (const Variant &v : p_args) {
			s += (first ? "" : ",") + phys3d_text(v);
			first = false;
		}
		calls.push_back(s + ")");
	}
	// The calls that begin with p_prefix, in order.
	Phys3DLog filtered(const std::string &p_prefix) const {
		Phys3DLog out;
		for (const std::string &c : calls) {
			// An entry shorter than the prefix simply does not match. "body_add" finds both added
			// shapes and added exceptions; end the prefix with "(" to select a single method.
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
	Phys3DLog take() {
		Phys3DLog out;
		// The swap empties the log, so the next take() returns only what was recorded since this
		// one.
		out.swap(calls);
		return out;
	}

	void body_attach_object_instance_ID(RID p_body, uint32_t p_id) override {
		// The ID stays out of the text because instance IDs differ between runs.
		log("body_attach_object_instance_ID", {});
		PhysicsServerSW::body_attach_object_instance_ID(p_body, p_id);
	}
	void area_attach_object_instance_ID(RID p_area, uint32_t p_id) override {
		log("area_attach_object_instance_ID", {});
		PhysicsServerSW::area_attach_object_instance_ID(p_area, p_id);
	}
	void body_clear_shapes(RID p_body) override {
		log("body_clear_shapes", {});
		PhysicsServerSW::body_clear_shapes(p_body);
	}
	void area_clear_shapes(RID p_area) override {
		log("area_clear_shapes", {});
		PhysicsServerSW::area_clear_shapes(p_area);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_xform) override {
		log("body_add_shape", { p_shape, p_xform });
		PhysicsServerSW::body_add_shape(p_body, p_shape, p_xform);
	}
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_xform) override {
		log("area_add_shape", { p_shape, p_xform });
		PhysicsServerSW::area_add_shape(p_area, p_shape, p_xform);
	}
	void body_set_shape_as_trigger(RID p_body, int p_idx, bool p_enable) override {
		log("body_set_shape_as_trigger", { p_idx, p_enable });
		PhysicsServerSW::body_set_shape_as_trigger(p_body, p_idx, p_enable);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		log("body_set_state", { int(p_state), p_value });
		PhysicsServerSW::body_set_state(p_body, p_state, p_value);
	}
	void area_set_transform(RID p_area, const Transform &p_xform) override {
		log("area_set_transform", { p_xform });
		PhysicsServerSW::area_set_transform(p_area, p_xform);
	}
	void body_set_space(RID p_body, RID p_space) override {
		log("body_set_space", { p_space });
		PhysicsServerSW::body_set_space(p_body, p_space);
	}
	void area_set_space(RID p_area, RID p_space) override {
		log("area_set_space", { p_space });
		PhysicsServerSW::area_set_space(p_area, p_space);
	}
	void body_set_ray_pickable(RID p_body, bool p_enable) override {
		log("body_set_ray_pickable", { p_enable });
		PhysicsServerSW::body_set_ray_pickable(p_body, p_enable);
	}
	void area_set_ray_pickable(RID p_area, bool p_enable) override {
		log("area_set_ray_pickable", { p_enable });
		PhysicsServerSW::area_set_ray_pickable(p_area, p_enable);
	}
	void body_set_layer_mask(RID p_body, uint32_t p_mask) override {
		// Widened so that a mask with its top bit set stays positive: 0xFFFFFFFF prints as
		// 4294967295.
		log("body_set_layer_mask", { int64_t(p_mask) });
		PhysicsServerSW::body_set_layer_mask(p_body, p_mask);
	}
	void body_set_param(RID p_body, BodyParameter p_param, float p_value) override {
		log("body_set_param", { int(p_param), p_value });
		PhysicsServerSW::body_set_param(p_body, p_param, p_value);
	}
	void body_add_collision_exception(RID p_body, RID p_other) override {
		// Here the body's own RID is logged too, ahead of the other one, so the direction of the
		// exception can be checked.
		log("body_add_collision_exception", { p_body, p_other });
		PhysicsServerSW::body_add_collision_exception(p_body, p_other);
	}
	void body_remove_collision_exception(RID p_body, RID p_other) override {
		log("body_remove_collision_exception", { p_body, p_other });
		PhysicsServerSW::body_remove_collision_exception(p_body, p_other);
	}
	void free(RID p_rid) override {
		log("free", { p_rid });
		PhysicsServerSW::free(p_rid);
	}
};

// Logs the picking signals as "signal <args>"; the tests put their own
// entries (the script's) into the same log.
class PhysicsSignalLog3D : public Object {
	OV_CLASS(PhysicsSignalLog3D, Object);

public:
	Phys3DLog log;

	// The event itself is not logged. A hit on shape 0 reads "signal input_event cam (0,0,1)
	// (0,0,1) 0".
	void on_input_event(Object *p_camera, const InputEvent &p_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
		log.push_back("signal input_event " + phys3d_text(p_camera) + " " + phys3d_text(p_pos) + " " + phys3d_text(p_normal) + " " + std::to_string(p_shape));
	}
	void on_mouse(const String &p_tag) { log.push_back("signal " + std::string(p_tag.utf8().get_data())); }

	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_input_event", "camera", "event", "pos", "normal", "shape"), &PhysicsSignalLog3D::on_input_event);
		ObjectTypeDB::bind_method(_MD("on_mouse", "tag"), &PhysicsSignalLog3D::on_mouse);
	}
};

// SetUp runs before each test, so the check keeps a type from being registered twice.
template <class T>
inline void phys3d_register_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_type<T>();
	}
}
template <class T>
inline void phys3d_register_virtual_once() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_virtual_type<T>();
	}
}

class Physics3DNodesTest : public Tree3DTest {
protected:
	RecordingPhysics3D *rec = nullptr;

	// A derived fixture that returns its own server must also set `rec`, since server_shapes()
	// reads through it.
	PhysicsServerSW *make_physics_server() override {
		rec = memnew(RecordingPhysics3D);
		return rec;
	}
	void SetUp() override {
		// Must come first: it builds the running tree and server that the rest relies on. Below,
		// base types are registered ahead of the types derived from them.
		Tree3DTest::SetUp();
		phys3d_register_virtual_once<Shape>();
		phys3d_register_once<BoxShape>();
		phys3d_register_once<SphereShape>();
		phys3d_register_virtual_once<CollisionObject>();
		phys3d_register_virtual_once<PhysicsBody>();
		phys3d_register_once<StaticBody>();
		phys3d_register_once<PhysicsSignalLog3D>();
	}
	// Extents are half sizes, so box(1) is 2 units wide.
	static Ref<BoxShape> box(float p_extent = 1) {
		Ref<BoxShape> s = memnew(BoxShape);
		s->set_extents(Vector3(p_extent, p_extent, p_extent));
		return s;
	}
	static Ref<SphereShape> sphere(float p_radius = 1) {
		Ref<SphereShape> s = memnew(SphereShape);
		s->set_radius(p_radius);
		return s;
	}
	// Matches how phys3d_text() writes a RID, so expected records can be put together from it.
	static std::string sid(const Ref<Shape> &p_shape) { return "#" + std::to_string(p_shape->get_rid().get_id()); }
	std::string space() { return "#" + std::to_string(root()->get_world()->get_space().get_id()); }

	// The server's view of an object's shape list: "#<shape>@origin" per
	// shape, with "T" after a body's trigger shapes.
	Phys3DLog server_shapes(CollisionObject *p_object) {
		Phys3DLog out;
		const RID r = p_object->get_rid();
		const bool area = p_object->is_area();
		// Counts the server's shapes, not the node's entries: a node list of one empty entry and
		// one box gives a single line here.
		const int n = area ? rec->area_get_shape_count(r) : rec->body_get_shape_count(r);
		for (int i = 0; i < n; i++) {
			const RID shape = area ? rec->area_get_shape(r, i) : rec->body_get_shape(r, i);
			const Transform xf = area ? rec->area_get_shape_transform(r, i) : rec->body_get_shape_transform(r, i);
			std::string s = phys3d_text(shape) + "@" + phys3d_text(xf.origin);
			// The area test comes first so that an area's RID is never passed to a body query. A
			// trigger shape at x = 1 reads like "#12@(1,0,0)T".
			if (!area && rec->body_is_shape_set_as_trigger(r, i)) {
				s += "T";
			}
			out.push_back(s);
		}
		return out;
	}
};
