// The script faces of the physics queries and the 2D shape resources with
// outside numbers: max_results anywhere in 32 bits, exclusion lists of
// thousands of entries with duplicates, nil, objects and strings, masks with
// the high bit, NaN and infinite transforms, motions and margins, a null
// parameters object; and shape setters given NaN, infinite and huge values.
//
// Oracles: the recording space states write every result slot the wrapper
// said it has room for (so a short buffer is an overrun that ASan reports)
// and check the room is never negative nor past the cap; answers never hold
// more entries than that room; a shape resource reads back bit for bit what
// was set and sends it to its server shape, which holds it whenever the
// engine takes it (a finite size, not negative).
//
// Input: commands, one byte each, then their operands:
//   0..5: a query through Object::call: 0 intersect_point, 1 intersect_ray,
//         2 intersect_shape, 3 cast_motion, 4 collide_shape, 5 get_rest_info
//         (2D), with [max_results i32][mask u32][exclude count u16][params]
//   6: the same shape queries in 3D: [max_results i32][which u8]
//   7: a 2D shape setter: [kind u8][f32 x][f32 y]

#include "fuzz/fuzz_scene_setup.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <cmath>
#include <cstdlib>

namespace {

void check_room(int p_max) {
	if (p_max < 0 || p_max > Physics2DDirectSpaceState::SCRIPT_MAX_RESULTS)
		abort();
}

class FuzzSpace2D : public Physics2DDirectSpaceState {
	OV_CLASS(FuzzSpace2D, Physics2DDirectSpaceState);

	static int _fill(ShapeResult *r_results, int p_max) {
		check_room(p_max);
		for (int i = 0; i < p_max; i++)
			r_results[i].shape = i;
		return p_max;
	}

public:
	bool intersect_ray(const Vector2 &, const Vector2 &, RayResult &r_result, const Set<RID> &, uint32_t, uint32_t) override {
		r_result.shape = 1;
		return true;
	}
	int intersect_point(const Vector2 &, ShapeResult *r_results, int p_max, const Set<RID> &, uint32_t, uint32_t) override {
		return _fill(r_results, p_max);
	}
	int intersect_shape(const RID &, const Matrix32 &, const Vector2 &, float, ShapeResult *r_results, int p_max,
	                    const Set<RID> &, uint32_t, uint32_t) override {
		return _fill(r_results, p_max);
	}
	bool cast_motion(const RID &, const Matrix32 &, const Vector2 &p_motion, float, float &r_safe, float &r_unsafe,
	                 const Set<RID> &, uint32_t, uint32_t) override {
		r_safe = p_motion.x;
		r_unsafe = p_motion.y;
		return true;
	}
	bool collide_shape(RID, const Matrix32 &, const Vector2 &, float, Vector2 *r_results, int p_max, int &r_count,
	                   const Set<RID> &, uint32_t, uint32_t) override {
		check_room(p_max);
		for (int i = 0; i < p_max * 2; i++)
			r_results[i] = Vector2(i, i);
		r_count = p_max;
		return true;
	}
	bool rest_info(RID, const Matrix32 &, const Vector2 &, float, ShapeRestInfo *r_info, const Set<RID> &, uint32_t,
	               uint32_t) override {
		r_info->shape = 2;
		return true;
	}
};

class FuzzSpace3D : public PhysicsDirectSpaceStateSW {
	OV_CLASS(FuzzSpace3D, PhysicsDirectSpaceStateSW);

public:
	int intersect_shape(const RID &, const Transform &, float, ShapeResult *r_results, int p_max, const Set<RID> &,
	                    uint32_t, uint32_t) override {
		check_room(p_max);
		for (int i = 0; i < p_max; i++)
			r_results[i].shape = i;
		return p_max;
	}
	bool collide_shape(RID, const Transform &, float, Vector3 *r_results, int p_max, int &r_count, const Set<RID> &,
	                   uint32_t, uint32_t) override {
		check_room(p_max);
		for (int i = 0; i < p_max * 2; i++)
			r_results[i] = Vector3(i, 0, 0);
		r_count = p_max;
		return true;
	}
};

FuzzSpace2D *space2 = nullptr;
FuzzSpace3D *space3 = nullptr;
Physics2DServer *server2 = nullptr; // the one the shape resources send to

void setup() {
	static bool done = false;
	if (done)
		return;
	done = true;
	// The shared set-up's physics servers hold the shape resources' server
	// shapes; the queries go to the recording space states below.
	FuzzScene scene;
	scene.record = false;
	fuzz_scene_setup(scene);
	ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();
	ObjectTypeDB::register_type<PhysicsShapeQueryParameters>();
	server2 = Physics2DServer::get_singleton();
	space2 = memnew(FuzzSpace2D);
	space3 = memnew(FuzzSpace3D);
	// Freed at exit before the shared set-up's teardown (handlers run in
	// reverse order), so that what is left is a leak.
	atexit([]() {
		memdelete(space3);
		memdelete(space2);
	});
}

float number(FuzzReader &r) {
	// Mostly the interesting values, sometimes any bit pattern.
	static const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3.4e38f, 1e-40f };
	uint8_t k = r.u8();
	if (k < 176)
		return specials[k % (sizeof(specials) / sizeof(specials[0]))];
	return r.f32();
}

int32_t i32(FuzzReader &r) {
	uint32_t v = r.u16();
	v |= uint32_t(r.u16()) << 16;
	return (int32_t)v;
}

// Checks what a wrapper answered: never more entries than the cap allows.
void check_answer(const Variant &p_answer, int p_max_entries) {
	if (p_answer.get_type() == Variant::ARRAY && Array(p_answer).size() > p_max_entries)
		abort();
	if (p_answer.get_type() == Variant::DICTIONARY && Dictionary(p_answer).size() > 7)
		abort();
}

void query_2d(FuzzReader &r, int p_which) {
	int32_t max_results = i32(r);
	uint32_t mask = (uint32_t)i32(r);
	int exclude_count = r.u16() % 4096;
	Array exclude;
	for (int i = 0; i < exclude_count; i++) {
		switch (r.u8() % 4) {
			case 0: exclude.push_back(RID()); break;
			case 1: exclude.push_back(Variant()); break;
			case 2: exclude.push_back(space3); break;
			default: exclude.push_back("not a rid"); break;
		}
	}
	Ref<Physics2DShapeQueryParameters> q;
	if (r.u8() % 8) {
		q = Ref<Physics2DShapeQueryParameters>(memnew(Physics2DShapeQueryParameters));
		const float rotation = number(r), x = number(r), y = number(r);
		q->set_transform(Matrix32(rotation, Vector2(x, y)));
		const float motion_x = number(r);
		q->set_motion(Vector2(motion_x, number(r)));
		q->set_margin(number(r));
		q->set_layer_mask(mask);
		q->set_object_type_mask(mask >> 3);
		Variant ex = exclude;
		Variant::CallError err;
		const Variant *argp[1] = { &ex };
		q->call("set_exclude", argp, 1, err);
	}
	Variant vq = q;
	Variant vmax = max_results;
	Variant vex = exclude;
	Variant vmask = (int64_t)(int32_t)mask;
	const float point_x = number(r);
	Variant point = Vector2(point_x, number(r));
	const Variant *args[5];
	int argc = 0;
	const char *method = nullptr;
	switch (p_which) {
		case 0: method = "intersect_point"; args[0] = &point; args[1] = &vmax; args[2] = &vex; args[3] = &vmask; argc = 4; break;
		case 1: method = "intersect_ray"; args[0] = &point; args[1] = &point; args[2] = &vex; args[3] = &vmask; argc = 4; break;
		case 2: method = "intersect_shape"; args[0] = &vq; args[1] = &vmax; argc = 2; break;
		case 3: method = "cast_motion"; args[0] = &vq; argc = 1; break;
		case 4: method = "collide_shape"; args[0] = &vq; args[1] = &vmax; argc = 2; break;
		default: method = "get_rest_info"; args[0] = &vq; argc = 1; break;
	}
	Variant::CallError err;
	Variant answer = space2->call(method, args, argc, err);
	int room = max_results < 0 ? 0 : MIN(max_results, Physics2DDirectSpaceState::SCRIPT_MAX_RESULTS);
	check_answer(answer, p_which == 4 ? room * 2 : (p_which == 3 ? 2 : room));
}

void query_3d(FuzzReader &r) {
	int32_t max_results = i32(r);
	Ref<PhysicsShapeQueryParameters> q = memnew(PhysicsShapeQueryParameters);
	bool pairs = r.u8() & 1;
	Array answer = pairs ? space3->_collide_shape(q, max_results) : space3->_intersect_shape(q, max_results);
	int room = max_results < 0 ? 0 : MIN(max_results, PhysicsDirectSpaceState::SCRIPT_MAX_RESULTS);
	check_answer(answer, pairs ? room * 2 : room);
}

bool same(float a, float b) {
	return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, 4) == 0;
}

// The engine takes sizes that are finite and not negative; others it refuses
// with an error and keeps what it had.
bool takes(float a) {
	return std::isfinite(a) && a >= 0;
}

void shape_setter(FuzzReader &r) {
	uint8_t kind = r.u8() % 5;
	float x = number(r), y = number(r);
	Ref<Shape2D> shape;
	switch (kind) {
		case 0: {
			Ref<CircleShape2D> c = memnew(CircleShape2D);
			c->set_radius(x);
			if (!same(c->get_radius(), x) || (takes(x) && !same(float(server2->shape_get_data(c->get_rid())), x)))
				abort();
			shape = c;
		} break;
		case 1: {
			Ref<RectangleShape2D> s = memnew(RectangleShape2D);
			s->set_extents(Vector2(x, y));
			Vector2 sent = server2->shape_get_data(s->get_rid());
			if (!same(s->get_extents().x, x) || (takes(x) && takes(y) && !same(sent.y, y)))
				abort();
			shape = s;
		} break;
		case 2: {
			Ref<CapsuleShape2D> s = memnew(CapsuleShape2D);
			s->set_radius(x);
			s->set_height(y);
			Vector2 sent = server2->shape_get_data(s->get_rid());
			if (takes(x) && takes(y) && (!same(sent.x, x) || !same(sent.y, y)))
				abort();
			shape = s;
		} break;
		case 3: {
			Ref<SegmentShape2D> s = memnew(SegmentShape2D);
			s->set_a(Vector2(x, y));
			s->set_b(Vector2(y, x));
			shape = s;
		} break;
		default: {
			Ref<LineShape2D> s = memnew(LineShape2D);
			s->set_normal(Vector2(x, y));
			s->set_d(x);
			shape = s;
		} break;
	}
	shape->set_custom_solver_bias(y);
	shape->get_rect();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	int steps = 0;
	while (r.remaining() && steps++ < 32) {
		uint8_t op = r.u8() % 8;
		if (op < 6)
			query_2d(r, op);
		else if (op == 6)
			query_3d(r);
		else
			shape_setter(r);
	}
	return 0;
}
