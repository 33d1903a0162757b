// Shader graph regeneration at 10, 100 and 1,000 nodes (plus 10,000 to show
// the growth), on three shapes of fragment graph:
// - Layered: scalar operators, each reading two earlier nodes, ids in the
//   order of the data flow (what an editor builds).
// - Reversed: one chain whose ids run against the data flow, the worst case
//   of the ordering passes.
// - Cyclic: the layered graph with two nodes that feed each other.
// Goal: time linear in nodes plus connections in every shape. There is no
// outside implementation of this; the figure beside it is the engine's own
// shader compiler parsing the text a layered graph generates, so the ratio
// says what the regeneration costs next to the compile it feeds.

#include <benchmark/benchmark.h>

#include "core/object_type_db.h"
#include "scene/resources/shader_graph.h"
#include "servers/visual/shader_language.h"
#include "tests/scene/resources/resource_test_server.h"

namespace {

typedef ShaderGraph SG;

// The tests' server: it keeps the code a shader is given, for the compile.
// Made again when it is no longer the current server: other benchmarks in
// this executable make and free servers of their own, and may run in
// between (random interleaving).
ResourceTestServer *sg_bench_server = nullptr;

void shader_graph_bench_setup() {
	if (VisualServer::get_singleton() != sg_bench_server || !sg_bench_server) {
		if (sg_bench_server)
			memdelete(sg_bench_server);
		sg_bench_server = memnew(ResourceTestServer);
	}
	static bool done = false;
	if (done)
		return;
	done = true;
	if (!ObjectTypeDB::type_exists("Resource")) {
		ObjectTypeDB::register_type<Object>();
		ObjectTypeDB::register_type<Reference>();
		ObjectTypeDB::register_type<Resource>();
	}
	ObjectTypeDB::register_virtual_type<Texture>();
	ObjectTypeDB::register_type<ImageTexture>();
	ObjectTypeDB::register_virtual_type<Shader>();
	ObjectTypeDB::register_virtual_type<ShaderGraph>();
	ObjectTypeDB::register_type<MaterialShaderGraph>();
}

enum GraphShape {
	GRAPH_LAYERED,
	GRAPH_REVERSED,
	GRAPH_CYCLIC,
};

void sg_push_node(Array &r_data, int p_id, SG::NodeType p_type, const Variant &p_param1, const Array &p_conns) {
	r_data.push_back(p_id);
	r_data.push_back(int(p_type));
	r_data.push_back(Vector2());
	r_data.push_back(p_param1);
	r_data.push_back(Variant());
	r_data.push_back(p_conns);
}

Array sg_conns_of(std::initializer_list<int> p_triples) {
	Array a;
	for (int v : p_triples)
		a.push_back(v);
	return a;
}

// A fragment graph of p_nodes nodes besides the output node.
Ref<ShaderGraph> sg_make_graph(int p_nodes, GraphShape p_shape) {
	shader_graph_bench_setup();
	Array frag;
	int last = 0;
	if (p_shape == GRAPH_REVERSED) {
		// Node p_nodes is the constant; node k reads node k + 1.
		for (int id = 1; id <= p_nodes; id++) {
			if (id == p_nodes)
				sg_push_node(frag, id, SG::NODE_SCALAR_CONST, 0.5, Array());
			else
				sg_push_node(frag, id, SG::NODE_SCALAR_FUNC, int(SG::SCALAR_FUNC_SIN), sg_conns_of({ 0, id + 1, 0 }));
		}
		last = 1;
	} else {
		uint32_t seed = 12345;
		sg_push_node(frag, 1, SG::NODE_SCALAR_CONST, 0.5, Array());
		sg_push_node(frag, 2, SG::NODE_SCALAR_CONST, 0.25, Array());
		for (int id = 3; id <= p_nodes; id++) {
			seed = seed * 1664525u + 1013904223u;
			int a = 1 + int((seed >> 8) % uint32_t(id - 1));
			int b = 1 + int((seed >> 20) % uint32_t(id - 1));
			int cycle_partner = (p_shape == GRAPH_CYCLIC && id == p_nodes) ? p_nodes - 1 : 0;
			if (cycle_partner)
				a = cycle_partner;
			Array c = sg_conns_of({ 0, a, 0, 1, b, 0 });
			sg_push_node(frag, id, SG::NODE_SCALAR_OP, int(id % SG::SCALAR_MAX_OP), c);
		}
		if (p_shape == GRAPH_CYCLIC) {
			// Node p_nodes - 1 reads node p_nodes, which reads it back.
			int at = (p_nodes - 1 - 1) * 6 + 5;
			frag[at] = sg_conns_of({ 0, p_nodes, 0, 1, 1, 0 });
		}
		last = p_nodes;
	}
	sg_push_node(frag, 0, SG::NODE_OUTPUT, Variant(), sg_conns_of({ 1, last, 0 }));
	Array shaders;
	shaders.push_back(Array());
	shaders.push_back(frag);
	shaders.push_back(Array());
	Dictionary d;
	d["shaders"] = shaders;
	Ref<ShaderGraph> g = memnew(MaterialShaderGraph);
	g->_set_data(d);
	return g;
}

void BM_ShaderGraph_Regenerate(benchmark::State &state, GraphShape p_shape) {
	Ref<ShaderGraph> g = sg_make_graph(int(state.range(0)), p_shape);
	const SG::GraphError want = p_shape == GRAPH_CYCLIC ? SG::GRAPH_ERROR_CYCLIC : SG::GRAPH_OK;
	if (g->get_graph_error(SG::SHADER_TYPE_FRAGMENT) != want) {
		state.SkipWithError("unexpected graph error");
		return;
	}
	for (auto _ : state) {
		g->_update_shader();
		benchmark::DoNotOptimize(g.ptr());
		sg_bench_server->clear_calls();
	}
	state.SetComplexityN(state.range(0));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ShaderGraph_Layered(benchmark::State &state) {
	BM_ShaderGraph_Regenerate(state, GRAPH_LAYERED);
}
void BM_ShaderGraph_Reversed(benchmark::State &state) {
	BM_ShaderGraph_Regenerate(state, GRAPH_REVERSED);
}
void BM_ShaderGraph_Cyclic(benchmark::State &state) {
	BM_ShaderGraph_Regenerate(state, GRAPH_CYCLIC);
}

// The reference figure: the compiler on the layered graph's text.
void BM_ShaderLanguage_CompileLayeredText(benchmark::State &state) {
	Ref<ShaderGraph> g = sg_make_graph(int(state.range(0)), GRAPH_LAYERED);
	String text = g->get_fragment_code();
	if (text.length() < state.range(0) * 10) {
		state.SkipWithError("no generated text");
		return;
	}
	for (auto _ : state) {
		String err;
		int line = 0, col = 0;
		Error e = ShaderLanguage::compile(text, ShaderLanguage::SHADER_MATERIAL_FRAGMENT, nullptr, nullptr, &err, &line, &col);
		if (e != OK) {
			state.SkipWithError("the generated text did not compile");
			return;
		}
	}
	state.SetComplexityN(state.range(0));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ShaderGraph_Layered)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_ShaderGraph_Reversed)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_ShaderGraph_Cyclic)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(BM_ShaderLanguage_CompileLayeredText)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

} // namespace
