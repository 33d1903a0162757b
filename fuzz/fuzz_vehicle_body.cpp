// Operation sequences on ray-cast vehicles in a running scene tree on the
// real 3D physics engine: vehicles and wheels made, wheels mounted with any
// basis (zero columns, huge scales), moved to other parents, taken out of
// the tree and freed; every wheel and vehicle setting set by its property
// name to 0, negative, NaN, infinite or huge values (radius, rest length,
// travel, stiffness, damping, slip, max force, engine force, brake,
// steering, mass, friction); ground bodies (static and rigid boxes) added
// and freed; the step called by name with arguments that are no body state;
// and the step run by hand on a chassis state of any transform and velocity
// over ground hit anywhere along each ray, its two ends included, with any
// normal.
//
// Oracle, after every operation: each vehicle's wheel list holds exactly its
// VehicleWheel children inside the tree, once each, and every vehicle and
// wheel node has a finite transform. Nothing may crash, hang or leak.
//
// Input: one operation per byte ([op u8]) followed by its operand bytes;
// node picks are one byte each, modulo the pool.

#include "fuzz/fuzz_scene_setup.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/vehicle_body.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/fake_physics_states_3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int POOL_MAX = 16;
const int OPS_MAX = 160;

const char *const wheel_settings[] = {
	"type/traction", "type/steering", "wheel/radius", "wheel/rest_length", "wheel/friction_slip",
	"suspension/travel", "suspension/stiffness", "suspension/max_force", "damping/compression", "damping/relaxation"
};
const char *const vehicle_settings[] = {
	"motion/engine_force", "motion/brake", "motion/steering", "body/mass", "body/friction"
};

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "vehicle invariant broken: %s\n", p_what);
		abort();
	}
}

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

bool finite(const Transform &p_t) {
	return finite(p_t.basis[0]) && finite(p_t.basis[1]) && finite(p_t.basis[2]) && finite(p_t.origin);
}

float any_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.15f, -0.5f, 10.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 1e-40f, 6000.0f, 5.88f };
	const uint8_t k = r.u8();
	return k < 224 ? special[k % 16] : r.f32();
}

Vector3 any_vector3(FuzzReader &r) {
	const float x = any_real(r);
	const float y = any_real(r);
	return Vector3(x, y, any_real(r));
}

// A wheel mount: mostly sensible, sometimes degenerate.
Transform any_mount(FuzzReader &r) {
	Transform t;
	const int8_t x = int8_t(r.u8()), y = int8_t(r.u8()), z = int8_t(r.u8());
	t.origin = Vector3(float(x) / 32, float(y) / 64, float(z) / 32);
	switch (r.u8() % 6) {
		case 0: // a zero Y column: no wheel direction
			t.basis.set_axis(1, Vector3());
			break;
		case 1:
			t.basis = Matrix3(Vector3(), Vector3(), Vector3());
			break;
		case 2:
			t.basis = Matrix3(Vector3(0, 0, 1), float(r.u8()) / 16);
			break;
		case 3: {
			const int axis = r.u8() % 3;
			t.basis.set_axis(axis, any_vector3(r));
		} break;
		default:
			break;
	}
	return t;
}

std::vector<uint32_t> pool; // every node made, alive or not
Ref<BoxShape> chassis_box, ground_box;

Object *pool_object(FuzzReader &r) {
	if (pool.empty()) {
		return nullptr;
	}
	return ObjectDB::get_instance(pool[r.u8() % pool.size()]);
}

template <class T>
T *pick(FuzzReader &r) {
	Object *o = pool_object(r);
	return o ? o->cast_to<T>() : nullptr;
}

// Every ray hits, at a chosen fraction of its length, with a chosen normal.
class SweepGround : public FakeSpaceState3D {
	OV_CLASS(SweepGround, FakeSpaceState3D);

public:
	float fraction = 0.5f;
	Vector3 normal = Vector3(0, 1, 0);
	uint32_t collider_id = 0;
	bool hits = true;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &, uint32_t, uint32_t) override {
		if (!hits) {
			return false;
		}
		r_result.position = p_from + (p_to - p_from) * fraction;
		r_result.normal = normal;
		r_result.collider_id = collider_id;
		return true;
	}
};

void check_vehicles() {
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (!o) {
			continue;
		}
		if (Spatial *s = o->cast_to<Spatial>()) {
			check(finite(s->get_transform()), "a node has a transform that is not finite");
		}
		VehicleBody *car = o->cast_to<VehicleBody>();
		if (!car) {
			continue;
		}
		int children = 0;
		if (car->is_inside_tree()) {
			for (int i = 0; i < car->get_child_count(); i++) {
				if (car->get_child(i)->cast_to<VehicleWheel>()) {
					children++;
				}
			}
		}
		check(car->get_wheel_count() == children, "the wheel list is not the vehicle's wheel children");
		for (int i = 0; i < car->get_wheel_count(); i++) {
			VehicleWheel *w = car->get_wheel(i);
			check(ObjectDB::instance_validate(w), "a listed wheel is gone");
			check(w->get_parent() == car && w->is_inside_tree(), "a listed wheel is no child of the vehicle in the tree");
		}
	}
}

void setup() {
	FuzzScene scene;
	scene.stepped_physics = 3;
	fuzz_scene_setup(scene);

	chassis_box.instance();
	chassis_box->set_extents(Vector3(1.2f, 0.2f, 3.5f));
	ground_box.instance();
	ground_box->set_extents(Vector3(50, 0.5f, 50));

	atexit([]() {
		chassis_box.unref();
		ground_box.unref();
	});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	pool.clear();
	auto frame = [&]() {
		ps->sync();
		ps->flush_queries();
		tree->iteration(1 / 60.0f);
		ps->step(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};
	auto keep = [&](Node *p_node) {
		pool.push_back(p_node->get_instance_ID());
		p_node->set_name("n" + itos(pool.size()));
	};

	for (int op = 0; op < OPS_MAX && r.remaining(); op++) {
		switch (r.u8() % 12) {
			case 0: { // a vehicle with a chassis box
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				VehicleBody *car = memnew(VehicleBody);
				car->add_shape(chassis_box);
				const int8_t x = int8_t(r.u8());
				const uint8_t y = r.u8();
				const int8_t z = int8_t(r.u8());
				car->set_translation(Vector3(float(x) / 16, float(y) / 64, float(z) / 16));
				keep(car);
				root->add_child(car);
			} break;
			case 1: { // a wheel under a vehicle, another node or nothing
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				VehicleWheel *w = memnew(VehicleWheel);
				w->set_transform(any_mount(r));
				keep(w);
				Node *parent = pick<Node>(r);
				if (parent) {
					parent->add_child(w);
				} else if (r.u8() & 1) {
					root->add_child(w);
				}
			} break;
			case 2: { // ground: a static or a rigid box
				if ((int)pool.size() >= POOL_MAX) {
					break;
				}
				PhysicsBody *ground = (r.u8() & 1) ? static_cast<PhysicsBody *>(memnew(StaticBody)) : static_cast<PhysicsBody *>(memnew(RigidBody));
				ground->add_shape(ground_box);
				ground->set_translation(Vector3(0, -0.5f - float(r.u8()) / 64, 0));
				keep(ground);
				root->add_child(ground);
			} break;
			case 3: { // a wheel setting
				VehicleWheel *w = pick<VehicleWheel>(r);
				const char *name = wheel_settings[r.u8() % 10];
				const float v = any_real(r);
				if (w) {
					w->set(name, v);
				}
			} break;
			case 4: { // a vehicle setting
				VehicleBody *car = pick<VehicleBody>(r);
				const char *name = vehicle_settings[r.u8() % 5];
				const float v = any_real(r);
				if (car) {
					car->set(name, v);
				}
			} break;
			case 5: { // free a node
				Object *o = pool_object(r);
				if (o) {
					memdelete(o);
				}
			} break;
			case 6: { // take a node out of the tree, or move it under another
				Node *n = pick<Node>(r);
				Node *to = pick<Node>(r);
				if (!n || !n->get_parent()) {
					break;
				}
				n->get_parent()->remove_child(n);
				if (to && to != n && !n->is_a_parent_of(to) && (r.u8() & 1)) {
					to->add_child(n);
				}
			} break;
			case 7: { // re-mount a wheel: a new local transform, then out and back in
				VehicleWheel *w = pick<VehicleWheel>(r);
				const Transform t = any_mount(r);
				if (w) {
					w->set_transform(t);
					Node *parent = w->get_parent();
					if (parent) {
						parent->remove_child(w);
						parent->add_child(w);
					}
				}
			} break;
			case 8: { // the step by name, with something that is no body state
				VehicleBody *car = pick<VehicleBody>(r);
				Object *arg = pool_object(r);
				if (car) {
					Variant v = (r.u8() & 1) ? Variant(arg) : Variant(int64_t(r.u8()));
					const Variant *args[1] = { &v };
					Variant::CallError ce;
					car->call("_direct_state_changed", args, 1, ce);
				}
			} break;
			case 9: { // the step by hand over ground hit anywhere along the rays
				VehicleBody *car = pick<VehicleBody>(r);
				SweepGround ground;
				const uint8_t k = r.u8();
				const float fractions[] = { 0.0f, 1.0f, 0.5f, 0.999f, 1e-7f, NAN };
				ground.fraction = k < 192 ? fractions[k % 6] : float(k - 192) / 63;
				ground.hits = (r.u8() % 8) != 0;
				ground.normal = (r.u8() & 1) ? Vector3(0, 1, 0) : any_vector3(r);
				Object *g = pool_object(r);
				ground.collider_id = g ? g->get_instance_ID() : r.u16();
				FakeBodyState3D state;
				state.space = &ground;
				state.transform.origin = any_vector3(r);
				if (r.u8() & 1) {
					state.transform.basis = Matrix3(Vector3(0, 1, 0), any_real(r));
				}
				state.linear = any_vector3(r);
				state.angular = (r.u8() & 1) ? Vector3() : any_vector3(r);
				state.inverse_mass = any_real(r);
				if (car && car->is_inside_tree()) {
					for (int i = 0, n = 1 + r.u8() % 3; i < n; i++) {
						car->_direct_state_changed(&state);
					}
				}
			} break;
			default: { // frames on the real engine
				const int n = 1 + r.u8() % 8;
				for (int i = 0; i < n; i++) {
					frame();
				}
			} break;
		}
		check_vehicles();
	}
	for (int i = 0; i < 4; i++) {
		frame();
	}
	check_vehicles();

	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	for (uint32_t id : pool) {
		if (Object *o = ObjectDB::get_instance(id)) {
			memdelete(o); // made but never put into the tree
		}
	}
	pool.clear();
	return 0;
}
