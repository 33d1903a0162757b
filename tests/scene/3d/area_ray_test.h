#pragma once

// Shared by the Area and RayCast tests: a running scene tree on the real 3D
// physics server (which also records the area calls the nodes make),
// stepped in the main loop's order (query flush, the tree's fixed step, the
// server's step), static bodies and areas with box or sphere shapes, and a
// receiver that logs the area signals as "<tag> <args>" and may run a
// test's action on each.

#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_3d_nodes_test.h"

#include <functional>
#include <string>
#include <vector>

typedef std::vector<std::string> SignalLog;

// Arrays as [a,b], objects by node name ("null" for none, the type for objects that are no
// nodes), numbers as integers.
inline std::string area_test_text(const Variant &p_v) {
	if (p_v.get_type() == Variant::ARRAY) {
		const Array a = p_v;
		std::string out = "[";
		for (int i = 0; i < a.size(); i++) {
			out += (i ? "," : "") + area_test_text(a[i]);
		}
		return out + "]";
	}
	if (p_v.get_type() == Variant::OBJECT) {
		Object *o = p_v;
		if (!o) {
			return "null";
		}
		Node *n = o->cast_to<Node>();
		return String(n ? String(n->get_name()) : o->get_type()).utf8().get_data();
	}
	return String(p_v).utf8().get_data();
}

class AreaSignalLog : public Object {
	OV_CLASS(AreaSignalLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "a", "tag"), &AreaSignalLog::on1);
		ObjectTypeDB::bind_method(_MD("on4", "a", "b", "c", "d", "tag"), &AreaSignalLog::on4);
	}

public:
	SignalLog entries;
	// Runs after each entry is logged; it may free anything.
	std::function<void(const std::string &)> hook;

	void record(const std::string &p_text) {
		entries.push_back(p_text);
		if (hook) {
			hook(p_text);
		}
	}
	void on1(const Variant &p_a, const String &p_tag) { record(std::string(p_tag.utf8().get_data()) + " " + area_test_text(p_a)); }
	void on4(const Variant &p_a, const Variant &p_b, const Variant &p_c, const Variant &p_d, const String &p_tag) {
		// The instance ID is left out: it differs between runs.
		record(std::string(p_tag.utf8().get_data()) + " " + area_test_text(p_b) + " " + area_test_text(p_c) + " " + area_test_text(p_d));
	}
	// Connects the eight signals of p_area, tagged "<p_name> <signal>".
	void watch(Object *p_area, const std::string &p_name) {
		for (const char *s : { "body_enter", "body_exit", "area_enter", "area_exit" }) {
			Vector<Variant> binds;
			binds.push_back(String((p_name + " " + s).c_str()));
			p_area->connect(s, this, "on1", binds);
		}
		for (const char *s : { "body_enter_shape", "body_exit_shape", "area_enter_shape", "area_exit_shape" }) {
			Vector<Variant> binds;
			binds.push_back(String((p_name + " " + s).c_str()));
			p_area->connect(s, this, "on4", binds);
		}
	}
	SignalLog take() {
		SignalLog out;
		out.swap(entries);
		return out;
	}
};

template <class T>
inline void area_test_register() {
	if (!ObjectTypeDB::type_exists(T::get_type_static())) {
		ObjectTypeDB::register_type<T>();
	}
}

class AreaRecordingPhysics : public RecordingPhysics3D {
public:
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		log("area_set_param", { int(p_param), p_value });
		RecordingPhysics3D::area_set_param(p_area, p_param, p_value);
	}
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override {
		log("area_set_space_override_mode", { int(p_mode) });
		RecordingPhysics3D::area_set_space_override_mode(p_area, p_mode);
	}
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		log("area_set_monitor_callback", { p_receiver, String(p_method) });
		RecordingPhysics3D::area_set_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		log("area_set_area_monitor_callback", { p_receiver, String(p_method) });
		RecordingPhysics3D::area_set_area_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_monitorable(RID p_area, bool p_monitorable) override {
		log("area_set_monitorable", { p_monitorable });
		RecordingPhysics3D::area_set_monitorable(p_area, p_monitorable);
	}
};

class AreaRayTest : public Physics3DNodesTest {
protected:
	AreaSignalLog *signals = nullptr;

	PhysicsServerSW *make_physics_server() override {
		rec = memnew(AreaRecordingPhysics);
		return rec;
	}
	void SetUp() override {
		Physics3DNodesTest::SetUp();
		area_test_register<Area>();
		area_test_register<RayCast>();
		area_test_register<AreaSignalLog>();
		signals = memnew(AreaSignalLog);
		// The server steps only once started, as the main loop starts it.
		ps->init();
		ps->set_active(true);
	}
	void TearDown() override {
		end_tree();
		ps->finish();
		memdelete(signals);
		Physics3DNodesTest::TearDown();
	}
	// One fixed step in the main loop's order, then an idle step.
	void step() {
		ps->sync();
		ps->flush_queries();
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		ps->step(1 / 60.0f);
		tree->idle(1 / 60.0f);
	}
	using Physics3DNodesTest::box;
	static Ref<BoxShape> box(const Vector3 &p_extents) {
		Ref<BoxShape> s = memnew(BoxShape);
		s->set_extents(p_extents);
		return s;
	}
	template <class T>
	T *with_box(Node *p_parent, const char *p_name, const Vector3 &p_pos, const Vector3 &p_extents) {
		T *n = add<T>(p_parent, p_name, p_pos);
		n->add_shape(box(p_extents));
		return n;
	}
};
