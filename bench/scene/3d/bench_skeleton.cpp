// A skeleton loaded from its stored form: N bones given as a scene file
// gives them, "bones/<i>/name", ".../parent", ".../rest" and ".../enabled"
// in order, through Object::set (the property names are made beforehand, as
// the loader holds them in its string table). Bone i's parent is (i - 1) / 4.
// Goal: time linear in the bones. There is no outside implementation; the
// figure beside it is the floor, the same values stored into a plain array
// of records. Both are checked once to hold the same parents.

#include <benchmark/benchmark.h>

#include "core/object_type_db.h"
#include "scene/3d/skeleton.h"
#include "scene/scene_string_names.h"
#include "tests/scene/resources/resource_test_server.h"

#include <cstdlib>
#include <vector>

namespace {

// The server the skeleton's handle comes from; made again when it is no
// longer the current one (other benchmarks in this executable make and free
// servers of their own, and may run in between).
ResourceTestServer *skeleton_bench_server = nullptr;

void skeleton_bench_setup() {
	if (VisualServer::get_singleton() != skeleton_bench_server || !skeleton_bench_server) {
		if (skeleton_bench_server)
			memdelete(skeleton_bench_server);
		skeleton_bench_server = memnew(ResourceTestServer);
	}
	static bool done = false;
	if (done)
		return;
	done = true;
	SceneStringNames::create();
	if (!ObjectTypeDB::type_exists("Node"))
		ObjectTypeDB::register_type<Node>();
	if (!ObjectTypeDB::type_exists("Spatial"))
		ObjectTypeDB::register_type<Spatial>();
	if (!ObjectTypeDB::type_exists("Skeleton"))
		ObjectTypeDB::register_type<Skeleton>();
}

struct StoredBone {
	StringName name_key, parent_key, rest_key, enabled_key;
	String name;
	int parent;
	Transform rest;
};

std::vector<StoredBone> stored_bones(int p_count) {
	std::vector<StoredBone> out(p_count);
	for (int i = 0; i < p_count; i++) {
		const String prefix = "bones/" + itos(i) + "/";
		StoredBone &b = out[i];
		b.name_key = prefix + "name";
		b.parent_key = prefix + "parent";
		b.rest_key = prefix + "rest";
		b.enabled_key = prefix + "enabled";
		b.name = "bone_" + itos(i);
		b.parent = i == 0 ? -1 : (i - 1) / 4;
		b.rest = Transform(Matrix3(), Vector3(0, 0.1f, 0));
	}
	return out;
}

void BM_Skeleton_LoadStoredBones(benchmark::State &state) {
	skeleton_bench_setup();
	const std::vector<StoredBone> bones = stored_bones(state.range(0));
	for (auto _ : state) {
		Skeleton *s = memnew(Skeleton);
		for (const StoredBone &b : bones) {
			s->set(b.name_key, b.name);
			s->set(b.parent_key, b.parent);
			s->set(b.rest_key, b.rest);
			s->set(b.enabled_key, true);
		}
		if (s->get_bone_count() != (int)bones.size() || s->get_bone_parent(s->get_bone_count() - 1) != bones.back().parent)
			abort();
		benchmark::DoNotOptimize(s);
		memdelete(s);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct PlainBone {
	String name;
	int parent = -1;
	Transform rest;
	bool enabled = false;
};

void BM_PlainArray_StoreBones(benchmark::State &state) {
	const std::vector<StoredBone> bones = stored_bones(state.range(0));
	for (auto _ : state) {
		std::vector<PlainBone> out;
		for (const StoredBone &b : bones) {
			PlainBone p;
			p.name = b.name;
			p.parent = b.parent;
			p.rest = b.rest;
			p.enabled = true;
			out.push_back(p);
		}
		if (out.back().parent != bones.back().parent)
			abort();
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Skeleton_LoadStoredBones)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArray_StoreBones)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
