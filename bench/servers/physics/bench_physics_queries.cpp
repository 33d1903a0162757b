// What the script faces of the physics queries cost on top of the query
// itself: a shape query and a point query called by name through
// Object::call, as scripts do, against a space state that answers two hits
// at once (so the figure is the wrapper: argument checks, the exclusion set
// built from the script's list, the result buffer, one Dictionary per hit).
// Cases: exclusion lists of 0, 10 and 1,000 handles; max_results 32 and
// 1,024 with the same two hits.
// Reference: the direct virtual call an engine node makes, with its own
// exclusion set and a fixed buffer of 32 records. Both are checked once to
// find the same hits.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"

namespace {

constexpr int HITS = 2;

class TwoHitSpace : public Physics2DDirectSpaceState {
	OV_CLASS(TwoHitSpace, Physics2DDirectSpaceState);

	static int _hits(ShapeResult *r_results, int p_max) {
		int n = MIN(HITS, p_max);
		for (int i = 0; i < n; i++) {
			r_results[i].collider_id = 10 + i;
			r_results[i].shape = i;
		}
		return n;
	}

public:
	bool intersect_ray(const Vector2 &, const Vector2 &, RayResult &, const Set<RID> &, uint32_t, uint32_t) override {
		return false;
	}
	int intersect_point(const Vector2 &, ShapeResult *r_results, int p_max, const Set<RID> &, uint32_t, uint32_t) override {
		return _hits(r_results, p_max);
	}
	int intersect_shape(const RID &, const Matrix32 &, const Vector2 &, float, ShapeResult *r_results, int p_max,
	                    const Set<RID> &, uint32_t, uint32_t) override {
		return _hits(r_results, p_max);
	}
	bool cast_motion(const RID &, const Matrix32 &, const Vector2 &, float, float &, float &, const Set<RID> &, uint32_t,
	                 uint32_t) override {
		return false;
	}
	bool collide_shape(RID, const Matrix32 &, const Vector2 &, float, Vector2 *, int, int &, const Set<RID> &, uint32_t,
	                   uint32_t) override {
		return false;
	}
	bool rest_info(RID, const Matrix32 &, const Vector2 &, float, ShapeRestInfo *, const Set<RID> &, uint32_t,
	               uint32_t) override {
		return false;
	}
};

struct Fixture {
	RID_Owner<int> owner;
	int dummy = 0;
	TwoHitSpace *space;
	Array exclude[3]; // 0, 10, 1000 handles
	Set<RID> exclude_set[3];
	Ref<Physics2DShapeQueryParameters> query[3];

	Fixture() {
		ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();
		space = memnew(TwoHitSpace);
		const int counts[3] = { 0, 10, 1000 };
		for (int k = 0; k < 3; k++) {
			Vector<RID> rids;
			for (int i = 0; i < counts[k]; i++) {
				RID rid = owner.make_rid(&dummy);
				exclude[k].push_back(rid);
				exclude_set[k].insert(rid);
				rids.push_back(rid);
			}
			query[k] = Ref<Physics2DShapeQueryParameters>(memnew(Physics2DShapeQueryParameters));
			query[k]->set_exclude(rids);
		}
		// The wrapper and the direct call find the same hits.
		Physics2DDirectSpaceState::ShapeResult direct[32];
		int n = space->intersect_shape(RID(), Matrix32(), Vector2(), 0, direct, 32, exclude_set[1], 1, 15);
		Array wrapped = space->_intersect_shape(query[1], 32);
		if (n != wrapped.size() || int(Dictionary(wrapped[1])["collider_id"]) != (int)direct[1].collider_id)
			abort();
	}
};

Fixture &fixture() {
	static Fixture f;
	return f;
}

int exclude_index(int64_t p_count) {
	return p_count == 0 ? 0 : (p_count == 10 ? 1 : 2);
}

void BM_ScriptIntersectShape(benchmark::State &state) {
	Fixture &f = fixture();
	Variant query = f.query[exclude_index(state.range(0))];
	Variant max = (int)state.range(1);
	const Variant *args[2] = { &query, &max };
	StringName method = "intersect_shape";
	for (auto _ : state) {
		Variant::CallError err;
		Variant ret = f.space->call(method, args, 2, err);
		benchmark::DoNotOptimize(ret);
	}
}
BENCHMARK(BM_ScriptIntersectShape)->ArgsProduct({ { 0, 10, 1000 }, { 32, 1024 } });

void BM_DirectIntersectShape(benchmark::State &state) {
	Fixture &f = fixture();
	const Set<RID> &exclude = f.exclude_set[exclude_index(state.range(0))];
	for (auto _ : state) {
		Physics2DDirectSpaceState::ShapeResult results[32];
		int n = f.space->intersect_shape(RID(), Matrix32(), Vector2(), 0, results, 32, exclude, 0x7FFFFFFF, 15);
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(results);
	}
}
BENCHMARK(BM_DirectIntersectShape)->Arg(0)->Arg(10)->Arg(1000);

// The point query takes its exclusions as a script list on every call.
void BM_ScriptIntersectPoint(benchmark::State &state) {
	Fixture &f = fixture();
	Variant point = Vector2(1, 2);
	Variant max = (int)state.range(1);
	Variant exclude = f.exclude[exclude_index(state.range(0))];
	const Variant *args[3] = { &point, &max, &exclude };
	StringName method = "intersect_point";
	for (auto _ : state) {
		Variant::CallError err;
		Variant ret = f.space->call(method, args, 3, err);
		benchmark::DoNotOptimize(ret);
	}
}
BENCHMARK(BM_ScriptIntersectPoint)->ArgsProduct({ { 0, 10, 1000 }, { 32, 1024 } });

void BM_DirectIntersectPoint(benchmark::State &state) {
	Fixture &f = fixture();
	const Set<RID> &exclude = f.exclude_set[exclude_index(state.range(0))];
	for (auto _ : state) {
		Physics2DDirectSpaceState::ShapeResult results[32];
		int n = f.space->intersect_point(Vector2(1, 2), results, 32, exclude, 0x7FFFFFFF, 15);
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(results);
	}
}
BENCHMARK(BM_DirectIntersectPoint)->Arg(0)->Arg(10)->Arg(1000);

} // namespace
