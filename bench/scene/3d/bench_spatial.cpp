// Spatial transform propagation beside a flat array pass. Each iteration
// moves the root of a tree of N Spatials, runs one flush of the transform
// notifications and reads every global transform. The reference is the
// floor the node tree can hope for: the same transforms in arrays in
// top-down order, global[i] = global[parent[i]] * local[i], one pass.
// Shapes: a chain N deep, N siblings under the root, a balanced tree with
// eight children per node. Both sides are checked once to give the same
// transforms.

#include "core/object_type_db.h"
#include "core/os/memory.h"
#include "scene/3d/spatial.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

enum Shape {
	CHAIN,
	SIBLINGS,
	BALANCED,
};

// The parent index of node i (-1 for the top) in top-down order.
int parent_of(Shape p_shape, int p_index) {
	if (p_index == 0)
		return -1;
	switch (p_shape) {
		case CHAIN: return p_index - 1;
		case SIBLINGS: return 0;
		default: return (p_index - 1) / 8;
	}
}

Transform local_of(int p_index) {
	Transform t;
	t.basis.set_euler(Vector3(0.001f * (p_index % 7), 0.002f * (p_index % 5), 0));
	t.origin = Vector3(0.01f, 0.02f * (p_index % 3), 0);
	return t;
}

void setup() {
	static std::once_flag once;
	// The OS object, class database, core names and message queue come from
	// bench_scene_setup.cpp, shared by the scene benchmarks.
	std::call_once(once, []() {
		SceneStringNames::create();
		Node::init_node_hrcr();
		if (!ObjectTypeDB::type_exists("Node"))
			ObjectTypeDB::register_type<Node>();
		if (!ObjectTypeDB::type_exists("Viewport"))
			ObjectTypeDB::register_type<Viewport>();
		if (!ObjectTypeDB::type_exists("SceneTree"))
			ObjectTypeDB::register_type<SceneTree>();
		if (!ObjectTypeDB::type_exists("Spatial"))
			ObjectTypeDB::register_type<Spatial>();
	});
}

bool near(const Transform &a, const Transform &b) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			if (std::fabs(a.basis[i][j] - b.basis[i][j]) > 1e-3f)
				return false;
		if (std::fabs(a.origin[i] - b.origin[i]) > 1e-3f * std::fmax(1.0f, std::fabs(b.origin[i])))
			return false;
	}
	return true;
}

// The flat pass over arrays; returns the globals.
void flat_pass(const std::vector<int> &p_parent, const std::vector<Transform> &p_local, std::vector<Transform> &r_global) {
	const int n = (int)p_local.size();
	for (int i = 0; i < n; i++)
		r_global[i] = p_parent[i] < 0 ? p_local[i] : r_global[p_parent[i]] * p_local[i];
}

void BM_Spatial_MoveFlushRead(benchmark::State &state) {
	setup();
	const Shape shape = Shape(state.range(0));
	const int n = (int)state.range(1);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	std::vector<Spatial *> nodes;
	nodes.reserve(n);
	for (int i = 0; i < n; i++) {
		Spatial *s = memnew(Spatial);
		s->set_transform(local_of(i));
		if (i == 0)
			tree->get_root()->add_child(s);
		else
			nodes[parent_of(shape, i)]->add_child(s);
		nodes.push_back(s);
	}
	tree->_flush_transform_notifications();

	// Once: the same answer as the flat pass.
	{
		nodes[0]->translate(Vector3(1, 0, 0));
		tree->_flush_transform_notifications();
		std::vector<int> parent(n);
		std::vector<Transform> local(n), global(n);
		for (int i = 0; i < n; i++) {
			parent[i] = parent_of(shape, i);
			local[i] = nodes[i]->get_transform();
		}
		flat_pass(parent, local, global);
		for (int i = 0; i < n; i += std::max(1, n / 1000)) {
			if (!near(nodes[i]->get_global_transform(), global[i])) {
				state.SkipWithError("the global transforms differ from the flat pass");
				break;
			}
		}
	}

	float sum = 0;
	for (auto _ : state) {
		nodes[0]->translate(Vector3(0.001f, 0, 0));
		tree->_flush_transform_notifications();
		for (Spatial *s : nodes)
			sum += s->get_global_transform().origin.x;
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * n);

	tree->get_root()->remove_child(nodes[0]);
	memdelete(nodes[0]);
	tree->finish();
	memdelete(tree);
}

void BM_FlatArray_GlobalPass(benchmark::State &state) {
	const Shape shape = Shape(state.range(0));
	const int n = (int)state.range(1);
	std::vector<int> parent(n);
	std::vector<Transform> local(n), global(n);
	for (int i = 0; i < n; i++) {
		parent[i] = parent_of(shape, i);
		local[i] = local_of(i);
	}
	float sum = 0;
	for (auto _ : state) {
		local[0].origin.x += 0.001f;
		flat_pass(parent, local, global);
		for (int i = 0; i < n; i++)
			sum += global[i].origin.x;
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * n);
}

void shapes(benchmark::internal::Benchmark *b) {
	for (int shape : { CHAIN, SIBLINGS, BALANCED })
		b->Args({ shape, 100000 });
	b->ArgNames({ "shape", "n" });
	b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Spatial_MoveFlushRead)->Apply(shapes);
BENCHMARK(BM_FlatArray_GlobalPass)->Apply(shapes);

} // namespace
