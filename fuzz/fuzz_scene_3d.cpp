// Operation sequences over a tree of 3D nodes in a running scene tree: add,
// remove, reparent, free; local transforms with NaN, infinite and huge
// components; translate, rotate and scale; top-level toggles; hiding;
// camera projections with zero, negative, NaN and reversed values and the
// projection queries; proximity radii and path offsets; frames.
//
// The oracle, after every frame: each Spatial inside the tree has a finite
// global transform equal to the product of the local transforms up its
// chain (stopping at a top-level node), computed here in double precision,
// whenever that product is finite and within float range. A setter given a
// non-finite value must leave the local transform as it was.
//
// Input: one operation per byte, each followed by the operand bytes it
// reads (node picks are one byte each, modulo the pool).

#include "fuzz/fuzz_scene_setup.h"
#include "scene/3d/camera.h"
#include "scene/3d/path.h"
#include "scene/3d/portal.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/room_instance.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "3D scene invariant broken: %s\n", p_what);
		abort();
	}
}

// Values that find the edges: a byte picks a special value or a small one.
float value(FuzzReader &r) {
	const uint8_t k = r.u8();
	switch (k % 12) {
		case 0: return NAN;
		case 1: return INFINITY;
		case 2: return -INFINITY;
		case 3: return 1e30f;
		case 4: return -1e30f;
		case 5: return 0;
		case 6: return r.f32();
		default: return (float)r.i16() / 256.0f;
	}
}

Vector3 vec(FuzzReader &r) {
	const float x = value(r), y = value(r), z = value(r);
	return Vector3(x, y, z);
}

bool finite(const Transform &t) {
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			if (!std::isfinite(t.basis[i][j]))
				return false;
	return std::isfinite(t.origin.x) && std::isfinite(t.origin.y) && std::isfinite(t.origin.z);
}

// The model: the product of the locals in double precision.
struct DTransform {
	double b[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	double o[3] = { 0, 0, 0 };
	static DTransform from(const Transform &t) {
		DTransform d;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++)
				d.b[i][j] = t.basis[i][j];
			d.o[i] = t.origin[i];
		}
		return d;
	}
	DTransform operator*(const DTransform &q) const {
		DTransform r;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++)
				r.b[i][j] = b[i][0] * q.b[0][j] + b[i][1] * q.b[1][j] + b[i][2] * q.b[2][j];
			r.o[i] = b[i][0] * q.o[0] + b[i][1] * q.o[1] + b[i][2] * q.o[2] + o[i];
		}
		return r;
	}
	double magnitude() const {
		double m = 0;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++)
				m = std::isnan(b[i][j]) ? INFINITY : std::fmax(m, std::fabs(b[i][j]));
			m = std::isnan(o[i]) ? INFINITY : std::fmax(m, std::fabs(o[i]));
		}
		return m;
	}
};

void check_globals(Node *p_root) {
	std::vector<Node *> stack;
	stack.push_back(p_root);
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		for (int i = 0; i < n->get_child_count(); i++)
			stack.push_back(n->get_child(i));
		Spatial *s = n->cast_to<Spatial>();
		if (!s)
			continue;
		// The chain top-down; a claim is made only where no float term of
		// the products can overflow: each step's parent magnitude times the
		// local's, three terms a sum, stays within float range.
		std::vector<Spatial *> chain;
		for (Spatial *p = s; p; p = p->is_set_as_toplevel() ? nullptr : p->get_parent_spatial())
			chain.push_back(p);
		DTransform model;
		bool in_range = true;
		for (size_t k = chain.size(); k-- > 0;) {
			const DTransform local = DTransform::from(chain[k]->get_transform());
			if (!(std::fmax(model.magnitude(), 1.0) * local.magnitude() * 3 < 1e37))
				in_range = false;
			model = model * local;
		}
		const double m = model.magnitude();
		if (!in_range || !(m < 1e30))
			continue;
		const Transform g = s->get_global_transform();
		check(finite(g), "a global transform within range is finite");
		const double tolerance = 1e-3 * std::fmax(1.0, m);
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++)
				check(std::fabs(g.basis[i][j] - model.b[i][j]) <= tolerance, "global basis is the product of the locals");
			check(std::fabs(g.origin[i] - model.o[i]) <= tolerance, "global origin is the product of the locals");
		}
	}
}

void setup() {
	FuzzScene scene;
	scene.input_map = true;
	fuzz_scene_setup(scene);
}

Spatial *make_node(uint8_t p_kind) {
	switch (p_kind % 8) {
		case 0: return memnew(Camera);
		case 1: return memnew(VisibilityNotifier);
		case 2: return memnew(VisibilityEnabler);
		case 3: return memnew(ProximityGroup);
		case 4: return memnew(Path);
		case 5: return memnew(PathFollow);
		case 6: return memnew(Room);
		default: return memnew(Spatial);
	}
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
	root->set_rect(Rect2(0, 0, 320, 240));

	std::vector<uint32_t> pool; // every node made, alive or not
	auto pick = [&]() -> Spatial * {
		if (pool.empty())
			return nullptr;
		Object *o = ObjectDB::get_instance(pool[r.u8() % pool.size()]);
		return o ? o->cast_to<Spatial>() : nullptr;
	};
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		check_globals(root);
	};

	int steps = 0;
	while (r.remaining() && steps++ < 400) {
		const uint8_t op = r.u8();
		switch (op % 14) {
			case 0: { // add under the root or a node
				Spatial *n = make_node(r.u8());
				pool.push_back(n->get_instance_ID());
				Spatial *parent = pick();
				if (parent && parent->is_inside_tree() && r.u8() & 1)
					parent->add_child(n);
				else
					root->add_child(n);
			} break;
			case 1: { // remove from its parent
				Spatial *n = pick();
				if (n && n->get_parent())
					n->get_parent()->remove_child(n);
			} break;
			case 2: { // reparent
				Spatial *n = pick();
				Spatial *to = pick();
				if (!n || !to || n == to || n->is_a_parent_of(to))
					break;
				if (n->get_parent())
					n->get_parent()->remove_child(n);
				to->add_child(n);
			} break;
			case 3: { // a local transform, possibly not finite
				Spatial *n = pick();
				if (!n)
					break;
				const Vector3 x = vec(r), y = vec(r), z = vec(r);
				Transform t(Matrix3(x, y, z), vec(r));
				const Transform before = n->get_transform();
				n->set_transform(t);
				if (!finite(t))
					check(n->get_transform() == before, "a non-finite transform is refused");
			} break;
			case 4: {
				Spatial *n = pick();
				if (!n)
					break;
				switch (r.u8() % 6) {
					case 0: n->translate(vec(r)); break;
					case 1: {
						const Vector3 axis = vec(r).normalized();
						n->rotate(axis, value(r));
					} break;
					case 2: n->set_scale(vec(r)); break;
					case 3: n->set_rotation(vec(r)); break;
					case 4: n->global_translate(vec(r)); break;
					default: n->look_at(vec(r), Vector3(0, 1, 0)); break;
				}
			} break;
			case 5: {
				Spatial *n = pick();
				if (n)
					n->set_as_toplevel(!n->is_set_as_toplevel());
			} break;
			case 6: { // camera settings
				Spatial *n = pick();
				Camera *c = n ? n->cast_to<Camera>() : nullptr;
				if (!c)
					break;
				const float a = value(r), b = value(r), d = value(r);
				switch (r.u8() % 5) {
					case 0: c->set_perspective(a, b, d); break;
					case 1: c->set_orthogonal(a, b, d); break;
					case 2: c->make_current(); break;
					case 3: c->set_keep_aspect_mode(Camera::KeepAspect(r.u8() & 1)); break;
					default: c->set("fov", a); break;
				}
			} break;
			case 7: { // projection queries
				Spatial *n = pick();
				Camera *c = n ? n->cast_to<Camera>() : nullptr;
				if (!c)
					break;
				const float x = value(r);
				const Point2 p(x, value(r));
				c->project_ray_normal(p);
				c->project_ray_origin(p);
				c->project_position(p);
				c->unproject_position(vec(r));
				c->is_position_behind(vec(r));
				const Vector<Plane> f = c->is_inside_world() ? c->get_frustum() : Vector<Plane>();
				for (int i = 0; i < f.size(); i++)
					check(std::isfinite(f[i].d) && std::isfinite(f[i].normal.x), "a frustum is finite or none");
			} break;
			case 8: frame(); break;
			case 9: {
				Spatial *n = pick();
				if (n)
					n->_set_visible_(r.u8() & 1);
			} break;
			case 10: { // free a node outside the tree
				Spatial *n = pick();
				if (n && !n->get_parent())
					memdelete(n);
			} break;
			case 11: {
				Spatial *n = pick();
				if (!n)
					break;
				if (ProximityGroup *g = n->cast_to<ProximityGroup>()) {
					g->set_grid_radius(vec(r));
					g->set_cell_size(value(r));
					g->broadcast("x", 1);
				} else if (PathFollow *f = n->cast_to<PathFollow>()) {
					f->set_rotation_mode(PathFollow::RotationMode(r.u8() % 4));
					f->set_offset(value(r));
				} else if (Path *p = n->cast_to<Path>()) {
					const Vector3 v = vec(r);
					if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.length() < 1e6f)
						p->get_curve()->add_point(v);
				}
			} break;
			case 12: {
				Spatial *n = pick();
				if (VisibilityNotifier *v = n ? n->cast_to<VisibilityNotifier>() : nullptr) {
					const Vector3 pos = vec(r);
					v->set_aabb(AABB(pos, vec(r)));
				}
			} break;
			default: {
				Spatial *n = pick();
				if (Room *room = n ? n->cast_to<Room>() : nullptr)
					room->set_simulate_acoustics(r.u8() & 1);
			} break;
		}
	}
	frame();

	while (root->get_child_count())
		root->remove_child(root->get_child(root->get_child_count() - 1));
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (VisibilityNotifier *v = o ? o->cast_to<VisibilityNotifier>() : nullptr)
			check(!v->is_on_screen(), "a notifier outside the tree is not on screen");
	}
	for (uint32_t id : pool) {
		Object *o = ObjectDB::get_instance(id);
		if (o && !o->cast_to<Node>()->get_parent())
			memdelete(o);
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
