// Navigation: linking, path queries and closest-point queries on the same
// meshes, ours (3D and 2D) beside Detour (findNearestPoly + findPath +
// findStraightPath for a path; findNearestPoly + closestPointOnPoly for a
// closest point).
//
// Meshes: an open N x N grid of unit quads on y = 0, and a serpentine
// corridor on the same grid (every other row open, joined at alternating
// ends), the worst case for the search's open list. Detour gets the same
// quads in the same order and winding (nvp 4; wound the other way its
// string pulling takes every portal corner and zigzags along the grid
// lines), cell size 1, so its vertices are the grid's integer corners; one
// tile holds at most 65535 vertices, so N stops at 240. The 2D rows take
// the same grids with quads of 16 units (a tile's size; the 2D graph's
// cells are one unit), beside the same Detour rows. The paths are checked
// once against Detour's (path_fault below).
//
// The link. Ours finds every polygon's neighbours itself, from the vertex
// positions. Detour's link (dtCreateNavMeshData + dtNavMesh::init) is handed
// them, so BM_Detour_BuildAndLink first does what a mesh build does before
// it, from the float vertices and index lists our link reads: weld the
// vertices by their cell through a hash and match the polygons' edges
// through per-vertex edge lists. BM_Detour_CreateNavMeshData is the link
// step alone, neighbours given.
//
// The tile-map pattern (10,000 one-quad registrations added and removed) has
// no Detour counterpart of the same shape and runs alone.
//
// Moving queries (the "Moving" rows) ask a new point or a new pair of ends
// every iteration, from 256 drawn once (a fixed seed), on four shapes: the
// open grid, a maze of one-cell corridors (a depth-first maze on the even
// cells, its walls on the odd ones), a grid with a quarter of its cells
// missing at random, and rooms of 7 x 7 cells behind walls one cell thick,
// each wall between two rooms with a door of one cell at a place drawn at
// random (a level of rooms: wide floors joined through narrow gaps); and two
// more: a grid with 40% of its cells missing at random (near where the open
// cells stop joining up: one winding part with dead ends and islands beside
// it), and long corridors one cell wide, every other row joined to the next
// at alternating ends (the serpentine above, whose paths run up to half the
// grid's cells). Points lie half a unit above open cells; path ends are open
// cells' centres; both in the largest connected part (the first in scan
// order of equal ones). Both sides' answers are checked once: the same
// closest points, paths from one end to the other.

#include "scene/2d/navigation2d.h"
#include "scene/3d/navigation.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Cells of an N x N grid: all, or the serpentine corridor.
struct NavGrid {
	int n = 0;
	bool serpentine = false;
	std::vector<char> open; // n * n, x + z * n

	NavGrid(int p_n, bool p_serpentine)
	    : n(p_n), serpentine(p_serpentine), open(p_n * p_n, 1) {
		if (!p_serpentine)
			return;
		for (int z = 0; z < n; z++)
			for (int x = 0; x < n; x++)
				open[x + z * n] = (z % 2 == 0) || (z % 4 == 1 && x == n - 1) || (z % 4 == 3 && x == 0);
	}
	bool is_open(int x, int z) const { return x >= 0 && z >= 0 && x < n && z < n && open[x + z * n]; }
	// Start: the first cell; end: the first open cell of the last row (the
	// corridor's two ends).
	Vector3 start() const { return Vector3(0.5f, 0, 0.5f); }
	// On the open grid the end is off the diagonal, so that the straight
	// line does not run through every grid corner.
	Vector3 end() const {
		int x = 0;
		while (x < n - 1 && !is_open(x, n - 1))
			x++;
		if (x == 0 && is_open(n - 1, n - 1) && is_open(n / 2, n - 2))
			return Vector3(n - 0.5f, 0, n * 0.77f);
		return Vector3(x + 0.5f, 0, n - 0.5f);
	}
	int vertex(int x, int z) const { return x + z * (n + 1); }
};

// The quad of cell (x, z), counter-clockwise seen from +y.
void quad(const NavGrid &g, int x, int z, int r[4]) {
	r[0] = g.vertex(x, z);
	r[1] = g.vertex(x, z + 1);
	r[2] = g.vertex(x + 1, z + 1);
	r[3] = g.vertex(x + 1, z);
}

// The grid's quads as resource R over vertices V, corner (x, z) at
// p_corner(x, z).
template <class R, class V, class F>
Ref<R> grid_resource(const NavGrid &g, const F &p_corner) {
	Ref<R> res = memnew(R);
	DVector<V> v;
	v.resize((g.n + 1) * (g.n + 1));
	{
		typename DVector<V>::Write w = v.write();
		for (int z = 0; z <= g.n; z++)
			for (int x = 0; x <= g.n; x++)
				w[g.vertex(x, z)] = p_corner(x, z);
	}
	res->set_vertices(v);
	for (int z = 0; z < g.n; z++)
		for (int x = 0; x < g.n; x++) {
			if (!g.is_open(x, z))
				continue;
			int q[4];
			quad(g, x, z, q);
			Vector<int> p;
			for (int k = 0; k < 4; k++)
				p.push_back(q[k]);
			res->add_polygon(p);
		}
	return res;
}

Ref<NavigationMesh> our_mesh(const NavGrid &g) {
	return grid_resource<NavigationMesh, Vector3>(g, [](int x, int z) { return Vector3(x, 0, z); });
}

// The same quads in 2D, 16 units a side, in the same order and winding
// (x to x, z to y).
const float kTile = 16;

Ref<NavigationPolygon> our_polygons(const NavGrid &g) {
	return grid_resource<NavigationPolygon, Vector2>(g, [](int x, int z) { return Vector2(x, z) * kTile; });
}

Vector2 flat(const Vector3 &p_v) {
	return Vector2(p_v.x, p_v.z) * kTile;
}

// A 2D node makes a canvas item: a visual server that draws nothing, while
// the benchmark runs.
struct Scene2DServer {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	Scene2DServer() {
		if (!VisualServer::get_singleton()) {
			vs = memnew(VisualServerRaster(&rasterizer));
			vs->init();
		}
	}
	~Scene2DServer() {
		if (vs) {
			vs->finish();
			memdelete(vs);
		}
	}
};

// Detour's tile data for the same quads, neighbours included.
struct DetourMesh {
	dtNavMesh *mesh = nullptr;
	dtNavMeshQuery *query = nullptr;
	dtQueryFilter filter;
	int tiles = 1;

	// The tile of cells [x0, x0 + side) x [z0, z0 + side) at grid place
	// (tx, tz) (the whole grid: all 0 and side n).
	struct Tile {
		int x0 = 0;
		int z0 = 0;
		int side = 0;
		int tx = 0;
		int tz = 0;
	};

	// The tile data from vertex cells, polygons of nvp 4 and their
	// neighbours (0xffff for none).
	static bool create(const Tile &t, const std::vector<unsigned short> &verts, const std::vector<unsigned short> &polys, int count, unsigned char **r_data, int *r_size) {
		std::vector<unsigned short> flags(count, 1);
		std::vector<unsigned char> areas(count, 0);
		dtNavMeshCreateParams params;
		memset(&params, 0, sizeof(params));
		params.verts = verts.data();
		params.vertCount = (int)verts.size() / 3;
		params.polys = polys.data();
		params.polyFlags = flags.data();
		params.polyAreas = areas.data();
		params.polyCount = count;
		params.nvp = 4;
		params.tileX = t.tx;
		params.tileY = t.tz;
		params.bmin[0] = (float)t.x0;
		params.bmin[1] = -1;
		params.bmin[2] = (float)t.z0;
		params.bmax[0] = (float)(t.x0 + t.side);
		params.bmax[1] = 1;
		params.bmax[2] = (float)(t.z0 + t.side);
		params.walkableHeight = 2;
		params.walkableRadius = 0;
		params.walkableClimb = 1;
		params.cs = 1;
		params.ch = 1;
		params.buildBvTree = true;
		return dtCreateNavMeshData(&params, r_data, r_size);
	}

	// The grid's quads, their neighbours worked out from the grid.
	static bool build(const NavGrid &g, unsigned char **r_data, int *r_size) {
		return build_tile(g, Tile{ 0, 0, g.n, 0, 0 }, r_data, r_size) > 0;
	}

	// The open cells of tile t, its vertices counted from its corner. An
	// edge towards an open cell of another tile is a portal (0x8000 and the
	// side: 0 x-, 1 z+, 2 x+, 3 z-), which the mesh links when it adds the
	// tiles. The tile's polygon count (0: no data made).
	static int build_tile(const NavGrid &g, const Tile &t, unsigned char **r_data, int *r_size) {
		const int nvp = 4;
		const int side = t.side;
		std::vector<unsigned short> verts;
		for (int z = 0; z <= side; z++)
			for (int x = 0; x <= side; x++) {
				verts.push_back((unsigned short)x);
				verts.push_back(1); // bmin y is -1
				verts.push_back((unsigned short)z);
			}
		const auto inside = [&](int x, int z) { return x >= t.x0 && z >= t.z0 && x < t.x0 + side && z < t.z0 + side; };
		std::vector<int> index(side * side, -1);
		int count = 0;
		for (int z = t.z0; z < t.z0 + side; z++)
			for (int x = t.x0; x < t.x0 + side; x++)
				if (g.is_open(x, z))
					index[(x - t.x0) + (z - t.z0) * side] = count++;
		if (!count)
			return 0;
		std::vector<unsigned short> polys;
		for (int z = t.z0; z < t.z0 + side; z++)
			for (int x = t.x0; x < t.x0 + side; x++) {
				if (!g.is_open(x, z))
					continue;
				// Local corners, in the order and winding of quad().
				const int v[4] = { (x - t.x0) + (z - t.z0) * (side + 1), (x - t.x0) + (z - t.z0 + 1) * (side + 1), (x - t.x0 + 1) + (z - t.z0 + 1) * (side + 1), (x - t.x0 + 1) + (z - t.z0) * (side + 1) };
				// Neighbour across edge k (from v[k] to v[k+1]).
				const int nx[4] = { x - 1, x, x + 1, x };
				const int nz[4] = { z, z + 1, z, z - 1 };
				for (int k = 0; k < nvp; k++)
					polys.push_back((unsigned short)v[k]);
				for (int k = 0; k < nvp; k++) {
					unsigned short across = 0xffff;
					if (g.is_open(nx[k], nz[k]))
						across = inside(nx[k], nz[k]) ? (unsigned short)index[(nx[k] - t.x0) + (nz[k] - t.z0) * side] : (unsigned short)(0x8000 | k);
					polys.push_back(across);
				}
			}
		return create(t, verts, polys, count, r_data, r_size) ? count : 0;
	}

	// What a mesh build does before the link (see the top of the file), from
	// the float vertices and index lists of our mesh: each vertex welded to
	// the first one in its cell, then each polygon edge matched with the
	// reversed edge of another.
	static bool build_from(const NavGrid &g, const Ref<NavigationMesh> &p_mesh, unsigned char **r_data, int *r_size) {
		const DVector<Vector3> vsrc = p_mesh->get_vertices();
		DVector<Vector3>::Read r = vsrc.read();
		const int vcount = vsrc.size();
		const int bits = 1 + (int)std::log2((double)vcount * 2);
		const uint32_t mask = (1u << bits) - 1;
		std::vector<int> bucket(mask + 1, -1);
		std::vector<int> next;
		std::vector<unsigned short> verts;
		std::vector<int> weld(vcount);
		for (int i = 0; i < vcount; i++) {
			const int cx = (int)std::floor(r[i].x);
			const int cy = (int)std::floor(r[i].y) + 1; // bmin y is -1
			const int cz = (int)std::floor(r[i].z);
			const uint32_t h = ((uint32_t)cx * 73856093u ^ (uint32_t)cy * 19349663u ^ (uint32_t)cz * 83492791u) & mask;
			int found = -1;
			for (int j = bucket[h]; j != -1; j = next[j])
				if (verts[j * 3] == cx && verts[j * 3 + 1] == cy && verts[j * 3 + 2] == cz) {
					found = j;
					break;
				}
			if (found == -1) {
				found = (int)verts.size() / 3;
				verts.push_back((unsigned short)cx);
				verts.push_back((unsigned short)cy);
				verts.push_back((unsigned short)cz);
				next.push_back(bucket[h]);
				bucket[h] = found;
			}
			weld[i] = found;
		}
		const int count = p_mesh->get_polygon_count();
		const int nvp = 4;
		const int stride = nvp * 2;
		std::vector<unsigned short> polys(count * stride, 0xffff);
		for (int i = 0; i < count; i++) {
			const Vector<int> p = p_mesh->get_polygon(i);
			for (int k = 0; k < nvp && k < p.size(); k++)
				polys[i * stride + k] = (unsigned short)weld[p[k]];
		}
		// Edges from the lower vertex to the higher, listed at the lower;
		// an edge running the other way finds its partner there.
		struct Edge {
			int to, poly, k, next;
		};
		std::vector<Edge> edges;
		edges.reserve(count * nvp);
		std::vector<int> first(verts.size() / 3, -1);
		for (int i = 0; i < count; i++)
			for (int k = 0; k < nvp; k++) {
				const int a = polys[i * stride + k];
				const int b = polys[i * stride + (k + 1) % nvp];
				if (a < b) {
					edges.push_back(Edge{ b, i, k, first[a] });
					first[a] = (int)edges.size() - 1;
				}
			}
		for (int i = 0; i < count; i++)
			for (int k = 0; k < nvp; k++) {
				const int a = polys[i * stride + k];
				const int b = polys[i * stride + (k + 1) % nvp];
				if (a > b)
					for (int e = first[b]; e != -1; e = edges[e].next)
						if (edges[e].to == a && polys[edges[e].poly * stride + nvp + edges[e].k] == 0xffff) {
							polys[i * stride + nvp + k] = (unsigned short)edges[e].poly;
							polys[edges[e].poly * stride + nvp + edges[e].k] = (unsigned short)i;
							break;
						}
			}
		return create(Tile{ 0, 0, g.n, 0, 0 }, verts, polys, count, r_data, r_size);
	}

	// One tile links no polygon numbered from 32768 on (a neighbour number
	// with the top bit set names a portal to another tile), so a grid of more
	// open cells is cut into tiles x tiles tiles, as a large map is: the
	// fewest that hold it, unless p_tiles asks for more.
	static int tiles_for(const NavGrid &g) {
		if (std::count(g.open.begin(), g.open.end(), 1) <= 32767)
			return 1;
		int k = 2;
		while (((g.n + k - 1) / k) * ((g.n + k - 1) / k) > 32767)
			k++;
		return k;
	}

	explicit DetourMesh(const NavGrid &g, int p_tiles = 0) {
		tiles = MAX(p_tiles, tiles_for(g));
		if (tiles == 1) {
			unsigned char *data = nullptr;
			int size = 0;
			if (!build(g, &data, &size))
				return;
			mesh = dtAllocNavMesh();
			mesh->init(data, size, DT_TILE_FREE_DATA);
		} else {
			const int side = (g.n + tiles - 1) / tiles;
			dtNavMeshParams params;
			memset(&params, 0, sizeof(params));
			params.orig[1] = -1;
			params.tileWidth = (float)side;
			params.tileHeight = (float)side;
			params.maxTiles = tiles * tiles;
			params.maxPolys = side * side;
			mesh = dtAllocNavMesh();
			if (dtStatusFailed(mesh->init(&params))) {
				dtFreeNavMesh(mesh);
				mesh = nullptr;
				return;
			}
			for (int tz = 0; tz < tiles; tz++)
				for (int tx = 0; tx < tiles; tx++) {
					unsigned char *data = nullptr;
					int size = 0;
					if (build_tile(g, Tile{ tx * side, tz * side, side, tx, tz }, &data, &size) && dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr)))
						dtFree(data);
				}
		}
		query = dtAllocNavMeshQuery();
		query->init(mesh, 65535);
	}
	~DetourMesh() {
		dtFreeNavMeshQuery(query);
		dtFreeNavMesh(mesh);
	}

	// Nearest polygons, the corridor and the string-pulled path; the number
	// of straight-path points.
	int path(const Vector3 &p_from, const Vector3 &p_to, std::vector<dtPolyRef> &polys, std::vector<float> &straight) const {
		const float ext[3] = { 1, 1, 1 };
		const float a[3] = { p_from.x, p_from.y, p_from.z };
		const float b[3] = { p_to.x, p_to.y, p_to.z };
		dtPolyRef ra = 0, rb = 0;
		float na[3], nb[3];
		query->findNearestPoly(a, ext, &filter, &ra, na);
		query->findNearestPoly(b, ext, &filter, &rb, nb);
		int count = 0;
		query->findPath(ra, rb, na, nb, &filter, polys.data(), &count, (int)polys.size());
		int scount = 0;
		query->findStraightPath(na, nb, polys.data(), count, straight.data(), nullptr, nullptr, &scount, (int)straight.size() / 3);
		return scount;
	}
};

// A path in the 3D rows' space (the 2D rows' points unscaled, y to z).
typedef std::vector<Vector3> PathPoints;

double path_length(const PathPoints &p_path) {
	double l = 0;
	for (size_t i = 1; i < p_path.size(); i++) {
		const double dx = (double)p_path[i].x - p_path[i - 1].x;
		const double dy = (double)p_path[i].y - p_path[i - 1].y;
		const double dz = (double)p_path[i].z - p_path[i - 1].z;
		l += std::sqrt(dx * dx + dy * dy + dz * dz);
	}
	return l;
}

PathPoints path_points(const Vector<Vector3> &p_path) {
	return PathPoints(p_path.ptr(), p_path.ptr() + p_path.size());
}

PathPoints path_points(const Vector<Vector2> &p_path) {
	PathPoints r;
	for (int i = 0; i < p_path.size(); i++)
		r.push_back(Vector3(p_path[i].x, 0, p_path[i].y) / kTile);
	return r;
}

PathPoints path_points(const std::vector<float> &p_straight, int p_count) {
	PathPoints r;
	for (int i = 0; i < p_count; i++)
		r.push_back(Vector3(p_straight[3 * i], p_straight[3 * i + 1], p_straight[3 * i + 2]));
	return r;
}

bool near(const Vector3 &a, const Vector3 &b) {
	return a.distance_to(b) < 1e-3f;
}

// Whether p_path runs through p_corners in their order.
bool passes_through(const PathPoints &p_path, const PathPoints &p_corners) {
	size_t k = 0;
	for (size_t i = 0; i < p_path.size() && k < p_corners.size(); i++)
		k += near(p_path[i], p_corners[k]);
	return k == p_corners.size();
}

// Checked once beside Detour's path: every path runs from the start to the
// end. On the serpentine corridor, where every route takes the same
// polygons, ours are Detour's: they run through its corners in order and
// are as long (to rounding), so they add points only on its segments (the
// 3D path adds where it crosses shared edges). On the open grid the routes
// differ: Detour's costs run between edge midpoints, the 3D graph's between
// centres (on this grid every staircase of cells costs the same) and the 2D
// graph's between the nearest points of the shared edges, so each string is
// pulled through other cells; the rows' `length` counters give the lengths.
const char *path_fault(const NavGrid &g, const PathPoints &p_detour, const PathPoints &p_3d, const PathPoints &p_2d) {
	for (const PathPoints *p : { &p_detour, &p_3d, &p_2d })
		if (p->size() < 2 || !near(p->front(), g.start()) || !near(p->back(), g.end()))
			return "a path does not run from the start to the end";
	const double length = path_length(p_detour);
	if (g.serpentine)
		for (const PathPoints *p : { &p_3d, &p_2d })
			if (!passes_through(*p, p_detour) || std::fabs(path_length(*p) - length) > 1e-6 * length)
				return "a path along the corridor differs from Detour's";
	return nullptr;
}

const int kSizes[] = { 16, 64, 128, 240 };

void grid_sizes(benchmark::internal::Benchmark *b) {
	for (int n : kSizes)
		b->Arg(n);
}

// ---------------------------------------------------------------------------
// Link
// ---------------------------------------------------------------------------

void BM_Navigation_NavmeshCreate(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	Ref<NavigationMesh> nm = our_mesh(g);
	_print_line_enabled = false;
	for (auto _ : state) {
		Navigation *nav = memnew(Navigation);
		benchmark::DoNotOptimize(nav->navmesh_create(nm, Transform()));
		memdelete(nav);
	}
	_print_line_enabled = true;
	state.SetItemsProcessed(state.iterations() * nm->get_polygon_count() * 4); // edges
}
BENCHMARK(BM_Navigation_NavmeshCreate)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

void BM_Detour_CreateNavMeshData(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	for (auto _ : state) {
		unsigned char *data = nullptr;
		int size = 0;
		DetourMesh::build(g, &data, &size);
		dtNavMesh *mesh = dtAllocNavMesh();
		mesh->init(data, size, DT_TILE_FREE_DATA);
		dtFreeNavMesh(mesh);
	}
	state.SetItemsProcessed(state.iterations() * g.n * g.n * 4);
}
BENCHMARK(BM_Detour_CreateNavMeshData)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

void BM_Detour_BuildAndLink(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	Ref<NavigationMesh> nm = our_mesh(g);
	// Checked once: the neighbours found are the grid's.
	unsigned char *given = nullptr;
	unsigned char *found = nullptr;
	int given_size = 0;
	int found_size = 0;
	DetourMesh::build(g, &given, &given_size);
	DetourMesh::build_from(g, nm, &found, &found_size);
	const bool same = given_size == found_size && !memcmp(given, found, given_size);
	dtFree(given);
	dtFree(found);
	if (!same) {
		state.SkipWithError("the neighbours found differ from the grid's");
		return;
	}
	for (auto _ : state) {
		unsigned char *data = nullptr;
		int size = 0;
		DetourMesh::build_from(g, nm, &data, &size);
		dtNavMesh *mesh = dtAllocNavMesh();
		mesh->init(data, size, DT_TILE_FREE_DATA);
		dtFreeNavMesh(mesh);
	}
	state.SetItemsProcessed(state.iterations() * g.n * g.n * 4);
}
BENCHMARK(BM_Detour_BuildAndLink)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

void BM_Navigation2D_NavpolyCreate(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	Ref<NavigationPolygon> np = our_polygons(g);
	Scene2DServer server;
	_print_line_enabled = false;
	for (auto _ : state) {
		Navigation2D *nav = memnew(Navigation2D);
		benchmark::DoNotOptimize(nav->navpoly_create(np, Matrix32()));
		memdelete(nav);
	}
	_print_line_enabled = true;
	state.SetItemsProcessed(state.iterations() * np->get_polygon_count() * 4); // edges
}
BENCHMARK(BM_Navigation2D_NavpolyCreate)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

// The tile-map pattern: one quad registered and removed next to 10,000
// others, 10,000 times per iteration.
void BM_Navigation2D_OneQuadAddRemove(benchmark::State &state) {
	Ref<NavigationPolygon> np = memnew(NavigationPolygon);
	DVector<Vector2> v;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(16, 0), Vector2(16, 16), Vector2(0, 16) })
		v.push_back(p);
	np->set_vertices(v);
	Vector<int> q;
	for (int i = 0; i < 4; i++)
		q.push_back(i);
	np->add_polygon(q);
	Scene2DServer server;
	_print_line_enabled = false;
	Navigation2D *nav = memnew(Navigation2D);
	for (int y = 0; y < 100; y++)
		for (int x = 0; x < 100; x++)
			nav->navpoly_create(np, Matrix32(0, Vector2(x * 16, y * 16)));
	for (auto _ : state) {
		for (int i = 0; i < 10000; i++) {
			const int id = nav->navpoly_create(np, Matrix32(0, Vector2((i % 100) * 16, 1600)));
			nav->navpoly_remove(id);
		}
	}
	memdelete(nav);
	_print_line_enabled = true;
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Navigation2D_OneQuadAddRemove)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

// With 180 the largest open grid whose polygons one Detour tile links (240
// takes four tiles: see DetourMesh).
void path_args(benchmark::internal::Benchmark *b) {
	for (int serp : { 0, 1 })
		for (int n : { 16, 64, 128, 180, 240 })
			b->Args({ n, serp });
}

void BM_Navigation_GetSimplePath(benchmark::State &state) {
	const NavGrid g((int)state.range(0), state.range(1) != 0);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	Vector<Vector3> path;
	for (auto _ : state) {
		path = nav->get_simple_path(g.start(), g.end(), true);
		benchmark::DoNotOptimize(path.ptr());
	}
	state.counters["points"] = path.size();
	state.counters["length"] = path_length(path_points(path));
	memdelete(nav);
}
BENCHMARK(BM_Navigation_GetSimplePath)->Apply(path_args)->Unit(benchmark::kMicrosecond);

void BM_Navigation_GetSimplePathNoOptimize(benchmark::State &state) {
	const NavGrid g((int)state.range(0), state.range(1) != 0);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	for (auto _ : state) {
		const Vector<Vector3> p = nav->get_simple_path(g.start(), g.end(), false);
		benchmark::DoNotOptimize(p.ptr());
	}
	memdelete(nav);
}
BENCHMARK(BM_Navigation_GetSimplePathNoOptimize)->Apply(path_args)->Unit(benchmark::kMicrosecond);

void BM_Detour_FindPath(benchmark::State &state) {
	const NavGrid g((int)state.range(0), state.range(1) != 0);
	DetourMesh d(g);
	std::vector<dtPolyRef> polys(g.n * g.n);
	std::vector<float> straight(3 * g.n * g.n);
	int points = d.path(g.start(), g.end(), polys, straight);
	// Checked once where one tile holds the grid: the same grid cut into
	// tiles (as the grids too large for one tile are) gives the same path.
	if (d.tiles == 1) {
		DetourMesh tiled(g, 2);
		std::vector<float> tiled_straight(straight.size());
		const int tiled_points = tiled.path(g.start(), g.end(), polys, tiled_straight);
		bool same = tiled_points == points;
		for (int i = 0; same && i < points; i++)
			same = near(path_points(straight, points)[i], path_points(tiled_straight, tiled_points)[i]);
		if (!same) {
			state.SkipWithError("the path on tiles differs from the path on one tile");
			return;
		}
	}
	state.counters["tiles"] = d.tiles * d.tiles;
	{
		Scene2DServer server;
		_print_line_enabled = false;
		Navigation *nav = memnew(Navigation);
		Navigation2D *nav_2d = memnew(Navigation2D);
		nav->navmesh_create(our_mesh(g), Transform());
		nav_2d->navpoly_create(our_polygons(g), Matrix32());
		_print_line_enabled = true;
		const char *fault = path_fault(g, path_points(straight, points), path_points(nav->get_simple_path(g.start(), g.end(), true)), path_points(nav_2d->get_simple_path(flat(g.start()), flat(g.end()), true)));
		memdelete(nav);
		memdelete(nav_2d);
		if (fault) {
			state.SkipWithError(fault);
			return;
		}
	}
	for (auto _ : state) {
		points = d.path(g.start(), g.end(), polys, straight);
		benchmark::DoNotOptimize(straight.data());
	}
	state.counters["points"] = points;
	state.counters["length"] = path_length(path_points(straight, points));
}
BENCHMARK(BM_Detour_FindPath)->Apply(path_args)->Unit(benchmark::kMicrosecond);

void BM_Navigation2D_GetSimplePath(benchmark::State &state) {
	const NavGrid g((int)state.range(0), state.range(1) != 0);
	Scene2DServer server;
	_print_line_enabled = false;
	Navigation2D *nav = memnew(Navigation2D);
	nav->navpoly_create(our_polygons(g), Matrix32());
	_print_line_enabled = true;
	Vector<Vector2> path;
	for (auto _ : state) {
		path = nav->get_simple_path(flat(g.start()), flat(g.end()), true);
		benchmark::DoNotOptimize(path.ptr());
	}
	state.counters["points"] = path.size();
	state.counters["length"] = path_length(path_points(path));
	memdelete(nav);
}
BENCHMARK(BM_Navigation2D_GetSimplePath)->Apply(path_args)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Moving queries on other shapes
// ---------------------------------------------------------------------------

enum MovingShape {
	SHAPE_OPEN,
	SHAPE_MAZE,
	SHAPE_HOLES,
	SHAPE_ROOMS,
	SHAPE_SPARSE,
	SHAPE_CORRIDORS,
};

// A small fixed generator, so that both sides get the same draws.
struct BenchRandom {
	uint64_t state;
	explicit BenchRandom(uint64_t p_seed)
	    : state(p_seed) {}
	uint32_t next() {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return uint32_t(state >> 33);
	}
	int below(int p_n) { return int(next() % uint32_t(p_n)); }
};

NavGrid moving_grid(int p_n, int p_shape) {
	NavGrid g(p_n, false);
	BenchRandom rng(17);
	if (p_shape == SHAPE_MAZE) {
		std::fill(g.open.begin(), g.open.end(), 0);
		const int rooms = (p_n + 1) / 2;
		std::vector<char> seen(rooms * rooms, 0);
		std::vector<int> stack = { 0 };
		seen[0] = 1;
		g.open[0] = 1;
		while (!stack.empty()) {
			const int c = stack.back();
			const int cx = c % rooms, cz = c / rooms;
			int options[4];
			int count = 0;
			const int dx[4] = { 1, -1, 0, 0 }, dz[4] = { 0, 0, 1, -1 };
			for (int k = 0; k < 4; k++) {
				const int x = cx + dx[k], z = cz + dz[k];
				if (x >= 0 && z >= 0 && x < rooms && z < rooms && 2 * x < p_n && 2 * z < p_n && !seen[x + z * rooms])
					options[count++] = k;
			}
			if (!count) {
				stack.pop_back();
				continue;
			}
			const int k = options[rng.below(count)];
			const int x = cx + dx[k], z = cz + dz[k];
			seen[x + z * rooms] = 1;
			g.open[(2 * cx + dx[k]) + (2 * cz + dz[k]) * p_n] = 1;
			g.open[2 * x + 2 * z * p_n] = 1;
			stack.push_back(x + z * rooms);
		}
	} else if (p_shape == SHAPE_HOLES) {
		for (char &c : g.open)
			c = rng.below(4) != 0;
		g.open[0] = 1;
	} else if (p_shape == SHAPE_SPARSE) {
		for (char &c : g.open)
			c = rng.below(100) >= 40;
	} else if (p_shape == SHAPE_CORRIDORS) {
		for (int z = 0; z < p_n; z++)
			for (int x = 0; x < p_n; x++)
				g.open[x + z * p_n] = (z % 2 == 0) || (z % 4 == 1 && x == p_n - 1) || (z % 4 == 3 && x == 0);
	} else if (p_shape == SHAPE_ROOMS) {
		// Walls on every eighth row and column; a door through each wall
		// piece between two rooms.
		const int pitch = 8;
		for (int z = 0; z < p_n; z++)
			for (int x = 0; x < p_n; x++)
				g.open[x + z * p_n] = x % pitch != pitch - 1 && z % pitch != pitch - 1;
		for (int wall = pitch - 1; wall < p_n - 1; wall += pitch)
			for (int room = 0; room * pitch < p_n; room++) {
				const int across = MIN(room * pitch + rng.below(pitch - 1), p_n - 1);
				g.open[wall + across * p_n] = 1;
				g.open[across + wall * p_n] = 1;
			}
	}
	return g;
}

// The open cells joined to p_start, breadth first (p_seen marks them).
std::vector<int> joined_cells(const NavGrid &g, int p_start, std::vector<char> &p_seen) {
	std::vector<int> out = { p_start };
	p_seen[p_start] = 1;
	for (size_t i = 0; i < out.size(); i++) {
		const int x = out[i] % g.n, z = out[i] / g.n;
		const int nx[4] = { x - 1, x + 1, x, x }, nz[4] = { z, z, z - 1, z + 1 };
		for (int k = 0; k < 4; k++)
			if (g.is_open(nx[k], nz[k]) && !p_seen[nx[k] + nz[k] * g.n]) {
				p_seen[nx[k] + nz[k] * g.n] = 1;
				out.push_back(nx[k] + nz[k] * g.n);
			}
	}
	return out;
}

// The largest connected part's open cells (the first in scan order of equal
// ones), in a fixed draw order.
std::vector<int> reachable_cells(const NavGrid &g) {
	std::vector<char> seen(g.n * g.n, 0);
	std::vector<int> best;
	for (int c = 0; c < g.n * g.n; c++)
		if (g.open[c] && !seen[c]) {
			std::vector<int> part = joined_cells(g, c, seen);
			if (part.size() > best.size())
				best.swap(part);
		}
	return best;
}

const int kMovingQueries = 256;

// Points half a unit above open cells, at places inside them drawn too.
std::vector<Vector3> moving_points(const NavGrid &g) {
	const std::vector<int> cells = reachable_cells(g);
	BenchRandom rng(29);
	std::vector<Vector3> out;
	for (int i = 0; i < kMovingQueries; i++) {
		const int c = cells[rng.below((int)cells.size())];
		out.push_back(Vector3(c % g.n + 0.1f + 0.8f * rng.below(1000) / 1000.0f, 0.5f, c / g.n + 0.1f + 0.8f * rng.below(1000) / 1000.0f));
	}
	return out;
}

// Pairs of open cells' centres, start i at 2i and its end at 2i + 1.
std::vector<Vector3> moving_ends(const NavGrid &g) {
	const std::vector<int> cells = reachable_cells(g);
	BenchRandom rng(31);
	std::vector<Vector3> out;
	for (int i = 0; i < 2 * kMovingQueries; i++) {
		const int c = cells[rng.below((int)cells.size())];
		out.push_back(Vector3(c % g.n + 0.5f, 0, c / g.n + 0.5f));
	}
	return out;
}

void moving_args(benchmark::internal::Benchmark *b) {
	for (int shape : { SHAPE_OPEN, SHAPE_MAZE, SHAPE_HOLES, SHAPE_ROOMS, SHAPE_SPARSE, SHAPE_CORRIDORS })
		for (int n : { 64, 240 })
			b->Args({ shape, n });
}

Vector3 detour_closest(const DetourMesh &d, const Vector3 &p_point) {
	const float p[3] = { p_point.x, p_point.y, p_point.z };
	const float ext[3] = { 2, 2, 2 };
	dtPolyRef ref = 0;
	float nearest[3];
	float closest[3] = { 0, 0, 0 };
	d.query->findNearestPoly(p, ext, &d.filter, &ref, nearest);
	d.query->closestPointOnPoly(ref, p, closest, nullptr);
	return Vector3(closest[0], closest[1], closest[2]);
}

void BM_Navigation_ClosestPointMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> points = moving_points(g);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	{
		const DetourMesh d(g);
		for (const Vector3 &p : points)
			if (!near(nav->get_closest_point(p), detour_closest(d, p))) {
				state.SkipWithError("a closest point differs from Detour's");
				break;
			}
	}
	size_t i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(nav->get_closest_point(points[i++ % points.size()]));
	memdelete(nav);
}
BENCHMARK(BM_Navigation_ClosestPointMoving)->Apply(moving_args)->Unit(benchmark::kMicrosecond);

void BM_Detour_ClosestPointMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> points = moving_points(g);
	const DetourMesh d(g);
	size_t i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(detour_closest(d, points[i++ % points.size()]));
}
BENCHMARK(BM_Detour_ClosestPointMoving)->Apply(moving_args)->Unit(benchmark::kMicrosecond);

// Segments through the moving points: third argument 0, straight down
// through the floor (the crossing); 1, level half a unit above it from one
// point to the next (no crossing: the nearest outline point). Detour's
// queries have no segment's nearest point; beside the crossing runs the way
// its users find the floor a straight-down segment meets, the nearest
// polygon in the box the segment spans (its nearest point is the floor
// under the segment). The level segment has no such counterpart.
void BM_Navigation_ClosestPointToSegmentMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> points = moving_points(g);
	const bool level = state.range(2) != 0;
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	const auto segment = [&](size_t i, Vector3 &r_from, Vector3 &r_to) {
		const Vector3 &p = points[i % points.size()];
		r_from = level ? p : p + Vector3(0, 0.5f, 0);
		r_to = level ? points[(i + 1) % points.size()] : p - Vector3(0, 1.5f, 0);
	};
	for (size_t i = 0; !level && i < points.size(); i++) {
		Vector3 from, to;
		segment(i, from, to);
		if (!near(nav->get_closest_point_to_segment(from, to, true), Vector3(from.x, 0, from.z))) {
			state.SkipWithError("a segment's crossing is not the point below it");
			break;
		}
	}
	size_t i = 0;
	for (auto _ : state) {
		Vector3 from, to;
		segment(i++, from, to);
		benchmark::DoNotOptimize(nav->get_closest_point_to_segment(from, to, false));
	}
	memdelete(nav);
}
BENCHMARK(BM_Navigation_ClosestPointToSegmentMoving)->ArgsProduct({ { SHAPE_OPEN, SHAPE_MAZE, SHAPE_HOLES, SHAPE_ROOMS, SHAPE_SPARSE, SHAPE_CORRIDORS }, { 64, 240 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

// The nearest polygon to the middle of a straight-down segment within the
// box it spans, and that polygon's point nearest to the middle.
Vector3 detour_crossing(const DetourMesh &d, const Vector3 &p_from, const Vector3 &p_to) {
	const Vector3 mid = (p_from + p_to) * 0.5f;
	const float c[3] = { mid.x, mid.y, mid.z };
	const float ext[3] = { MAX(std::fabs(p_to.x - p_from.x) * 0.5f, 1e-3f), std::fabs(p_to.y - p_from.y) * 0.5f, MAX(std::fabs(p_to.z - p_from.z) * 0.5f, 1e-3f) };
	dtPolyRef ref = 0;
	float nearest[3] = { 0, 0, 0 };
	d.query->findNearestPoly(c, ext, &d.filter, &ref, nearest);
	return Vector3(nearest[0], nearest[1], nearest[2]);
}

void BM_Detour_ClosestPointToSegmentMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> points = moving_points(g);
	const DetourMesh d(g);
	const auto segment = [&](size_t i, Vector3 &r_from, Vector3 &r_to) {
		const Vector3 &p = points[i % points.size()];
		r_from = p + Vector3(0, 0.5f, 0);
		r_to = p - Vector3(0, 1.5f, 0);
	};
	{
		// Checked once: the same points as ours.
		_print_line_enabled = false;
		Navigation *nav = memnew(Navigation);
		nav->navmesh_create(our_mesh(g), Transform());
		_print_line_enabled = true;
		for (size_t i = 0; i < points.size(); i++) {
			Vector3 from, to;
			segment(i, from, to);
			if (!near(detour_crossing(d, from, to), nav->get_closest_point_to_segment(from, to, false))) {
				state.SkipWithError("a crossing differs from ours");
				break;
			}
		}
		memdelete(nav);
	}
	size_t i = 0;
	for (auto _ : state) {
		Vector3 from, to;
		segment(i++, from, to);
		benchmark::DoNotOptimize(detour_crossing(d, from, to));
	}
}
BENCHMARK(BM_Detour_ClosestPointToSegmentMoving)->ArgsProduct({ { SHAPE_OPEN, SHAPE_MAZE, SHAPE_HOLES, SHAPE_ROOMS, SHAPE_SPARSE, SHAPE_CORRIDORS }, { 64, 240 }, { 0 } })->Unit(benchmark::kMicrosecond);

void BM_Navigation_PathMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> ends = moving_ends(g);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	for (size_t k = 0; k < ends.size(); k += 2) {
		const PathPoints p = path_points(nav->get_simple_path(ends[k], ends[k + 1], true));
		if (p.empty() || !near(p.front(), ends[k]) || !near(p.back(), ends[k + 1])) {
			state.SkipWithError("a path does not run from its start to its end");
			break;
		}
	}
	size_t i = 0;
	double points = 0;
	for (auto _ : state) {
		const size_t k = 2 * (i++ % kMovingQueries);
		const Vector<Vector3> p = nav->get_simple_path(ends[k], ends[k + 1], true);
		points += p.size();
		benchmark::DoNotOptimize(p.ptr());
	}
	state.counters["points"] = points / double(state.iterations());
	memdelete(nav);
}
BENCHMARK(BM_Navigation_PathMoving)->Apply(moving_args)->Unit(benchmark::kMicrosecond);

void BM_Detour_PathMoving(benchmark::State &state) {
	const NavGrid g = moving_grid((int)state.range(1), (int)state.range(0));
	const std::vector<Vector3> ends = moving_ends(g);
	const DetourMesh d(g);
	std::vector<dtPolyRef> polys(g.n * g.n);
	std::vector<float> straight(3 * g.n * g.n);
	for (size_t k = 0; k < ends.size(); k += 2) {
		const int count = d.path(ends[k], ends[k + 1], polys, straight);
		const PathPoints p = path_points(straight, count);
		if (p.empty() || !near(p.front(), ends[k]) || !near(p.back(), ends[k + 1])) {
			state.SkipWithError("a path does not run from its start to its end");
			break;
		}
	}
	size_t i = 0;
	double points = 0;
	for (auto _ : state) {
		const size_t k = 2 * (i++ % kMovingQueries);
		points += d.path(ends[k], ends[k + 1], polys, straight);
		benchmark::DoNotOptimize(straight.data());
	}
	state.counters["points"] = points / double(state.iterations());
}
BENCHMARK(BM_Detour_PathMoving)->Apply(moving_args)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Closest points
// ---------------------------------------------------------------------------

void BM_Navigation_GetClosestPoint(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	const Vector3 p(g.n * 0.37f, 0.5f, g.n * 0.61f);
	for (auto _ : state)
		benchmark::DoNotOptimize(nav->get_closest_point(p));
	state.SetItemsProcessed(state.iterations() * g.n * g.n * 2); // triangles
	memdelete(nav);
}
BENCHMARK(BM_Navigation_GetClosestPoint)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

// A point whose squared distances leave float's range: the grid's far
// corner, found through the index as a near point's polygon is (Detour's
// query takes a search box around the point and has no such row).
void BM_Navigation_GetClosestPointFar(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	_print_line_enabled = false;
	Navigation *nav = memnew(Navigation);
	nav->navmesh_create(our_mesh(g), Transform());
	_print_line_enabled = true;
	const Vector3 p(1e20f, 0, 1e20f);
	if (nav->get_closest_point(p) != Vector3(g.n, 0, g.n))
		state.SkipWithError("the far point's answer is not the grid's far corner");
	for (auto _ : state)
		benchmark::DoNotOptimize(nav->get_closest_point(p));
	memdelete(nav);
}
BENCHMARK(BM_Navigation_GetClosestPointFar)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

// The 3D rows' point seen from above: inside a quad.
void BM_Navigation2D_GetClosestPoint(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	Scene2DServer server;
	_print_line_enabled = false;
	Navigation2D *nav = memnew(Navigation2D);
	nav->navpoly_create(our_polygons(g), Matrix32());
	_print_line_enabled = true;
	const Vector2 p = flat(Vector3(g.n * 0.37f, 0, g.n * 0.61f));
	for (auto _ : state)
		benchmark::DoNotOptimize(nav->get_closest_point(p));
	memdelete(nav);
}
BENCHMARK(BM_Navigation2D_GetClosestPoint)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

void BM_Detour_ClosestPointOnPoly(benchmark::State &state) {
	const NavGrid g((int)state.range(0), false);
	DetourMesh d(g);
	const float p[3] = { g.n * 0.37f, 0.5f, g.n * 0.61f };
	const float ext[3] = { 2, 2, 2 };
	for (auto _ : state) {
		dtPolyRef ref = 0;
		float nearest[3];
		float closest[3];
		d.query->findNearestPoly(p, ext, &d.filter, &ref, nearest);
		d.query->closestPointOnPoly(ref, p, closest, nullptr);
		benchmark::DoNotOptimize(closest[0]);
	}
}
BENCHMARK(BM_Detour_ClosestPointOnPoly)->Apply(grid_sizes)->Unit(benchmark::kMicrosecond);

} // namespace
