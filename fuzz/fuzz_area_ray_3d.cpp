// Areas and ray casts in a running scene tree on the real 3D physics server:
// static bodies, areas and ray casts made by name, their properties set and
// methods called with arbitrary values (wrong types, NaN, infinities, huge
// numbers, shape indices, objects that are gone), nodes moved into and out
// of each other's shapes, taken out of the tree, reparented and freed, the
// monitors fed reports that name live, freed and non-node objects, and
// signal handlers that free nodes (the emitting area included), switch
// monitoring and take nodes out of the tree, both inside the server's query
// flush and inside reports called directly. At least 30 fixed steps run.
//
// Oracle: every object a signal or a ray cast reports is null or alive; a
// shape signal whose instance ID names an object that is gone carries a
// null object; a ray cast that reports a hit reports a finite point when
// its own transform is finite. Nothing may crash, hang or leak.
//
// Input: one operation per byte ([op u8]) followed by its operand bytes;
// node picks are one byte each, modulo the pool.

#include "fuzz/fuzz_scene_setup.h"
#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const class_names[] = { "StaticBody", "Area", "RayCast", "Spatial", "RigidBody", "KinematicBody" };
const char *const methods[] = {
	"add_shape", "set_shape", "set_shape_transform", "remove_shape", "clear_shapes", "set_ray_pickable",
	"set_space_override_mode", "set_gravity_is_point", "set_gravity_distance_scale", "set_gravity_vector",
	"set_gravity", "set_angular_damp", "set_linear_damp", "set_priority", "set_monitorable",
	"set_enable_monitoring", "get_overlapping_bodies", "get_overlapping_areas", "overlaps_body", "overlaps_area",
	"_body_enter_tree", "_body_exit_tree", "_area_enter_tree", "_area_exit_tree", "_body_inout", "_area_inout",
	"set_enabled", "set_cast_to", "is_colliding", "get_collider", "add_exception_rid", "add_exception",
	"remove_exception_rid", "remove_exception", "clear_exceptions", "set_translation", "set_rotation",
	"set_global_transform", "set_scale", "hide", "show", "queue_free"
};
const int POOL_MAX = 14;
const int STEPS_MAX = 160;
const int MIN_FIXED_STEPS = 30;

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "3D area and ray sweep: %s\n", p_what);
		abort();
	}
}

std::vector<StringName> creatable;
std::vector<Ref<Resource>> shapes;
std::vector<uint32_t> pool; // every node made, alive or not
FuzzReader *reader = nullptr;
// Handlers act only when an area signal is the first one on the stack
// (depth 1), reached from a server flush or from a report the sweep called
// directly: deeper, the node whose signal led there may be in the middle of
// its own code, which the object model does not let anything free.
bool handlers_act = false;
int handler_depth = 0;

float any_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.25f, 2.9f, 100.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, 2e9f, 3.0f };
	const uint8_t k = r.u8();
	return k < 200 ? special[k % 15] : r.f32();
}

// Mostly small steps, so nodes slide into and out of each other.
Vector3 small_vector3(FuzzReader &r) {
	const uint8_t k = r.u8();
	if (k >= 240) {
		const float x = any_real(r), y = any_real(r);
		return Vector3(x, y, any_real(r));
	}
	return Vector3(float(int(k % 9) - 4) * 0.5f, float(int((k / 9) % 5) - 2) * 0.5f, 0);
}

Vector3 any_vector3(FuzzReader &r) {
	const float x = any_real(r);
	const float y = any_real(r);
	return Vector3(x, y, any_real(r));
}

Object *pool_object(FuzzReader &r) {
	if (pool.empty()) {
		return nullptr;
	}
	return ObjectDB::get_instance(pool[r.u8() % pool.size()]);
}

Variant any_value(FuzzReader &r) {
	switch (r.u8() % 11) {
		case 0:
			return Variant();
		case 1:
			return Variant(bool(r.u8() & 1));
		case 2: {
			const int64_t ints[] = { -1, 0, 1, 2, 3, 31, 32, 1000, 1 << 30, INT64_MAX, -(1LL << 40) };
			return Variant(ints[r.u8() % 11]);
		}
		case 3:
			return Variant(any_real(r));
		case 4:
			return Variant(small_vector3(r));
		case 5:
			return Variant(any_vector3(r));
		case 6: {
			Transform t;
			t.origin = small_vector3(r);
			if (r.u8() & 1) {
				const Vector3 x = any_vector3(r), y = any_vector3(r);
				t.basis = Matrix3(x, y, any_vector3(r));
			}
			return Variant(t);
		}
		case 7: {
			const uint8_t k = r.u8();
			return k % 4 == 3 ? Variant(Ref<Resource>()) : Variant(shapes[k % shapes.size()]);
		}
		case 8:
			return Variant(pool_object(r));
		case 9: // an instance ID of the pool, maybe of a freed node
			return pool.empty() ? Variant(0) : Variant(pool[r.u8() % pool.size()]);
		default: {
			Object *o = pool_object(r);
			CollisionObject *co = o ? o->cast_to<CollisionObject>() : nullptr;
			return co ? Variant(co->get_rid()) : Variant(RID());
		}
	}
}

void check_object(const Variant &p_v) {
	if (p_v.get_type() != Variant::OBJECT) {
		return;
	}
	Object *o = p_v;
	check(!o || ObjectDB::instance_validate(o), "a signal reports a freed object");
}

// Receives every area signal, checks its arguments, and may act on the
// nodes from inside the handler.
class AreaSweepReceiver : public Object {
	OV_CLASS(AreaSweepReceiver, Object);

	void _act(uint32_t p_emitter) {
		if (!handlers_act || handler_depth != 1 || !reader || !reader->remaining()) {
			return;
		}
		FuzzReader &r = *reader;
		Object *emitter = ObjectDB::get_instance(p_emitter);
		switch (r.u8() % 8) {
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
					emitter->call("set_monitorable", bool(r.u8() & 1));
				}
				break;
			case 3: { // take a node out of the tree
				Object *o = (r.u8() & 1) ? emitter : pool_object(r);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				}
			} break;
			case 4: { // change a node's shapes
				Object *o = pool_object(r);
				CollisionObject *co = o ? o->cast_to<CollisionObject>() : nullptr;
				if (co) {
					if (r.u8() & 1) {
						co->clear_shapes();
					} else {
						co->add_shape(shapes[r.u8() % shapes.size()]);
					}
				}
			} break;
			default:
				break;
		}
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "a", "emitter"), &AreaSweepReceiver::on1);
		ObjectTypeDB::bind_method(_MD("on4", "id", "a", "b", "c", "emitter"), &AreaSweepReceiver::on4);
	}

public:
	void on1(const Variant &p_object, uint32_t p_emitter) {
		check_object(p_object);
		handler_depth++;
		_act(p_emitter);
		handler_depth--;
	}
	void on4(uint32_t p_id, const Variant &p_object, int p_other_shape, int p_own_shape, uint32_t p_emitter) {
		check_object(p_object);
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

AreaSweepReceiver *receiver = nullptr;

bool transform_finite(const Transform &p_t) {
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

void check_rays() {
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		RayCast *ray = o ? o->cast_to<RayCast>() : nullptr;
		if (!ray) {
			continue;
		}
		Object *collider = ray->get_collider();
		check(!collider || ObjectDB::instance_validate(collider), "a ray cast reports a freed object");
		if (ray->is_colliding() && ray->is_inside_tree() && transform_finite(ray->get_global_transform()) && ray->get_cast_to().length() < 1e6f) {
			const Vector3 p = ray->get_collision_point();
			check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a ray cast reports a non-finite point");
		}
	}
}

void setup() {
	FuzzScene scene;
	scene.stepped_physics = 3;
	fuzz_scene_setup(scene);
	ObjectTypeDB::register_type<AreaSweepReceiver>();
	receiver = memnew(AreaSweepReceiver);

	for (const char *c : class_names) {
		if (ObjectTypeDB::can_instance(c)) {
			creatable.push_back(c);
		}
	}
	Ref<BoxShape> box;
	box.instance();
	box->set_extents(Vector3(1, 1, 1));
	shapes.push_back(box);
	Ref<SphereShape> sphere;
	sphere.instance();
	sphere->set_radius(0.75f);
	shapes.push_back(sphere);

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
	PhysicsServer *ps = PhysicsServer::get_singleton();
	pool.clear();
	auto pick = [&]() -> Node * {
		Object *o = pool_object(r);
		return o ? o->cast_to<Node>() : nullptr;
	};
	int fixed_steps = 0;
	auto frame = [&]() {
		ps->sync();
		handlers_act = true;
		ps->flush_queries();
		handlers_act = false;
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		ps->step(1 / 60.0f);
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		fixed_steps++;
		check_rays();
	};

	for (int step = 0; step < STEPS_MAX && r.remaining(); step++) {
		switch (r.u8() % 9) {
			case 0: { // make a node with a shape, under a pool node or the root
				if ((int)pool.size() >= POOL_MAX || creatable.empty()) {
					break;
				}
				Object *o = ObjectTypeDB::instance(creatable[r.u8() % creatable.size()]);
				Node *n = o ? o->cast_to<Node>() : nullptr;
				check(n, "the 3D physics classes make nodes");
				n->set_name("n" + itos(pool.size()));
				pool.push_back(n->get_instance_ID());
				receiver->watch(n);
				if (CollisionObject *co = n->cast_to<CollisionObject>()) {
					co->add_shape(shapes[r.u8() % shapes.size()]);
				}
				if (RayCast *ray = n->cast_to<RayCast>()) {
					ray->set_enabled(true);
				}
				if (Spatial *s = n->cast_to<Spatial>()) {
					s->set_translation(small_vector3(r));
				}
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
			case 2: { // call a method with up to five arbitrary arguments
				Node *n = pick();
				if (!n) {
					break;
				}
				const StringName method = methods[r.u8() % (sizeof(methods) / sizeof(methods[0]))];
				if (!n->has_method(method)) {
					break;
				}
				const Variant a = any_value(r), b = any_value(r), c = any_value(r), d = any_value(r), e = any_value(r);
				n->call(method, a, b, c, d, e);
			} break;
			case 3:
				frame();
				break;
			case 4: { // a monitor report to an area, called directly
				Node *picked = pick();
				Area *area = picked ? picked->cast_to<Area>() : nullptr;
				if (!area) {
					break;
				}
				const int status = r.u8() % 3;
				const Variant id = any_value(r);
				const uint32_t instance = id.get_type() == Variant::INT ? uint32_t(int64_t(id)) : 0;
				handlers_act = true;
				const bool body = r.u8() & 1;
				const int shape = r.u8() % 4, area_shape = r.u8() % 4;
				if (body) {
					area->_body_inout(status, RID(), instance, shape, area_shape);
				} else {
					area->_area_inout(status, RID(), instance, shape, area_shape);
				}
				handlers_act = false;
			} break;
			case 5: { // take a node out of its parent, or put it back under the root
				Node *n = pick();
				if (n && n->get_parent()) {
					n->get_parent()->remove_child(n);
				} else if (n) {
					root->add_child(n);
				}
			} break;
			case 6: { // free a node (with what is below it)
				Node *n = pick();
				if (n) {
					memdelete(n);
				}
			} break;
			case 7: { // move a node under another one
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
			case 8: { // slide a node, then step
				Node *n = pick();
				Spatial *s = n ? n->cast_to<Spatial>() : nullptr;
				if (s) {
					s->set_translation(s->get_translation() + small_vector3(r));
				}
				frame();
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
