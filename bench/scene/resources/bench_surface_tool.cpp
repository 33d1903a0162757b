// Mesh tools at scale.
//
// - SurfaceTool::index at 10^4 to 10^6 vertices (a grid's triangle list, each
//   position used six times) beside meshoptimizer's
//   meshopt_generateVertexRemap + meshopt_remapVertexBuffer over the same
//   vertex records: both find the same distinct records in the same order
//   (checked once). Goal: within 2x of the reference, linear growth.
// - deindex and commit on the same surfaces: linear growth, one allocation
//   per array (vertex records hold their bone lists inline).
// - generate_tangents at 10^5 and 10^6 triangles (a wavy grid with smooth
//   normals). The reference generator is the published library built to
//   WebAssembly (npm "mikktspace"): bench/scene/resources/tangent_reference.js
//   times it on the same grid under Node.
// - MeshDataTool create_from_surface and commit_to_surface at 10^5 faces,
//   beside a std::unordered_map edge build over the same index list.

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/object_type_db.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

struct MeshBenchServer {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	MeshBenchServer() {
		rasterizer.recording = false;
		vs = memnew(VisualServerRaster(&rasterizer));
	}
	~MeshBenchServer() { memdelete(vs); }
	MeshBenchServer(const MeshBenchServer &) = delete;
	MeshBenchServer &operator=(const MeshBenchServer &) = delete;
};

// Made again when it is no longer the current server: other benchmarks in
// this executable make and free servers of their own, and may run in
// between (random interleaving).
void mesh_bench_server() {
	static MeshBenchServer *server = nullptr;
	static bool registered = false;
	if (server && VisualServer::get_singleton() != server->vs) {
		delete server;
		server = nullptr;
	}
	if (!server)
		server = new MeshBenchServer;
	if (!registered) {
		registered = true;
		if (!ObjectTypeDB::type_exists("Resource")) {
			ObjectTypeDB::register_type<Object>();
			ObjectTypeDB::register_type<Reference>();
			ObjectTypeDB::register_type<Resource>();
		}
		ObjectTypeDB::register_type<Mesh>();
		ObjectTypeDB::register_type<SurfaceTool>();
		ObjectTypeDB::register_type<MeshDataTool>();
	}
}

// A grid of about p_vertices / 6 cells as a plain triangle list (two
// triangles per cell), with normals and uv: about p_vertices corners.
Ref<SurfaceTool> grid_tool(int p_vertices) {
	const int cells = MAX(1, p_vertices / 6);
	const int side = MAX(1, (int)std::sqrt((double)cells));
	Ref<SurfaceTool> st = memnew(SurfaceTool);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_normal(Vector3(0, 1, 0));
	st->add_uv(Vector2());
	auto corner = [&](int x, int z) {
		const float h = 0.25f * std::sin(x * 0.3f) * std::cos(z * 0.2f);
		st->add_normal(Vector3(-0.075f * std::cos(x * 0.3f), 1, 0.05f * std::sin(z * 0.2f)).normalized());
		st->add_uv(Vector2(x / (float)side, z / (float)side));
		st->add_vertex(Vector3(x, h, z));
	};
	for (int z = 0; z < side; z++) {
		for (int x = 0; x < side; x++) {
			corner(x, z);
			corner(x + 1, z + 1);
			corner(x + 1, z);
			corner(x, z);
			corner(x, z + 1);
			corner(x + 1, z + 1);
		}
	}
	return st;
}

void BM_SurfaceTool_Index(benchmark::State &state) {
	mesh_bench_server();
	Ref<SurfaceTool> st = grid_tool(state.range(0));
	const int n = st->get_vertex_array().size();
	for (auto _ : state) {
		state.PauseTiming();
		st->deindex();
		state.ResumeTiming();
		st->index();
		benchmark::DoNotOptimize(st->get_index_array().size());
	}
	state.counters["unique"] = st->get_vertex_array().size();
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_Meshopt_RemapVertices(benchmark::State &state) {
	mesh_bench_server();
	Ref<SurfaceTool> st = grid_tool(state.range(0));
	const Vector<SurfaceTool::Vertex> &v = st->get_vertex_array();
	const size_t n = v.size();
	const SurfaceTool::Vertex *src = &v[0];
	std::vector<unsigned int> remap(n);
	std::vector<SurfaceTool::Vertex> out(n);
	size_t unique = 0;
	for (auto _ : state) {
		unique = meshopt_generateVertexRemap(remap.data(), nullptr, n, src, n, sizeof(SurfaceTool::Vertex));
		meshopt_remapVertexBuffer(out.data(), src, n, sizeof(SurfaceTool::Vertex), remap.data());
		benchmark::DoNotOptimize(out.data());
	}
	// Same answer as ours.
	st->index();
	if ((size_t)st->get_vertex_array().size() != unique)
		state.SkipWithError("unique counts differ");
	for (size_t i = 0; i < n; i++) {
		if ((unsigned)st->get_index_array()[i] != remap[i]) {
			state.SkipWithError("remaps differ");
			break;
		}
	}
	state.counters["unique"] = unique;
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_SurfaceTool_Deindex(benchmark::State &state) {
	mesh_bench_server();
	Ref<SurfaceTool> st = grid_tool(state.range(0));
	const int n = st->get_vertex_array().size();
	for (auto _ : state) {
		state.PauseTiming();
		st->index();
		state.ResumeTiming();
		st->deindex();
	}
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_SurfaceTool_Commit(benchmark::State &state) {
	mesh_bench_server();
	Ref<SurfaceTool> st = grid_tool(state.range(0));
	st->index();
	const int n = st->get_index_array().size();
	for (auto _ : state) {
		Ref<Mesh> m = st->commit();
		benchmark::DoNotOptimize(m.ptr());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

void BM_SurfaceTool_GenerateTangents(benchmark::State &state) {
	mesh_bench_server();
	Ref<SurfaceTool> st = grid_tool(state.range(0) * 3);
	const int n = st->get_vertex_array().size();
	for (auto _ : state) {
		st->generate_tangents();
		benchmark::DoNotOptimize(st->get_vertex_array().size());
	}
	state.counters["triangles"] = n / 3;
	state.SetItemsProcessed(state.iterations() * (n / 3));
}

Ref<Mesh> faces_mesh(int p_faces) {
	Ref<SurfaceTool> st = grid_tool(p_faces * 3);
	st->index();
	return st->commit();
}

void BM_MeshDataTool_Create(benchmark::State &state) {
	mesh_bench_server();
	Ref<Mesh> m = faces_mesh(state.range(0));
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	for (auto _ : state) {
		t->create_from_surface(m, 0);
		benchmark::DoNotOptimize(t->get_edge_count());
	}
	state.counters["edges"] = t->get_edge_count();
	state.SetItemsProcessed(state.iterations() * t->get_face_count());
}

void BM_MeshDataTool_Commit(benchmark::State &state) {
	mesh_bench_server();
	Ref<Mesh> m = faces_mesh(state.range(0));
	Ref<MeshDataTool> t = memnew(MeshDataTool);
	t->create_from_surface(m, 0);
	for (auto _ : state) {
		Ref<Mesh> out = memnew(Mesh);
		t->commit_to_surface(out);
		benchmark::DoNotOptimize(out.ptr());
	}
	state.SetItemsProcessed(state.iterations() * t->get_face_count());
}

// The baseline of the adjacency build: edges by std::unordered_map, face
// and vertex lists as vectors of vectors.
void BM_StdUnorderedMap_EdgeBuild(benchmark::State &state) {
	mesh_bench_server();
	Ref<Mesh> m = faces_mesh(state.range(0));
	const DVector<int> idx = m->surface_get_arrays(0)[Mesh::ARRAY_INDEX];
	const int vcount = m->surface_get_array_len(0);
	std::vector<int> indices;
	for (int i = 0; i < idx.size(); i++)
		indices.push_back(idx[i]);
	size_t edges = 0;
	for (auto _ : state) {
		std::unordered_map<uint64_t, int> map;
		std::vector<std::vector<int>> edge_faces, vertex_faces(vcount), vertex_edges(vcount);
		for (size_t j = 0; j < indices.size(); j += 3) {
			const int f = (int)(j / 3);
			for (int k = 0; k < 3; k++) {
				const int a = indices[j + k], b = indices[j + (k + 1) % 3];
				const uint64_t key = ((uint64_t)(uint32_t)MIN(a, b) << 32) | (uint32_t)MAX(a, b);
				auto it = map.emplace(key, (int)edge_faces.size());
				if (it.second)
					edge_faces.emplace_back();
				edge_faces[it.first->second].push_back(f);
				vertex_faces[a].push_back(f);
				vertex_edges[a].push_back(it.first->second);
			}
		}
		edges = edge_faces.size();
		benchmark::DoNotOptimize(edges);
	}
	state.counters["edges"] = edges;
	state.SetItemsProcessed(state.iterations() * (indices.size() / 3));
}

} // namespace

BENCHMARK(BM_SurfaceTool_Index)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Meshopt_RemapVertices)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTool_Deindex)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTool_Commit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceTool_GenerateTangents)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshDataTool_Create)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshDataTool_Commit)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_EdgeBuild)->Arg(100000)->Unit(benchmark::kMillisecond);
