// Navigation graphs under hostile meshes and queries, 3D and 2D: meshes and
// polygons with NaN, infinite, huge and out-of-range-of-the-keys
// coordinates, polygons of 0 to 7 indices with repeats and negative or
// out-of-range indices, grids of up to 10^5 vertices, random create, move and
// remove sequences, hostile query points; stored-form polygons of any value
// kind; outlines (self-crossing, duplicate points, stray holes, NaN) through
// the convex partition.
//
// Oracles, after every operation (on a big graph only at the end, so that a
// run stays fast):
// - the link invariants: every edge of every linked polygon is named exactly
//   once by its key's entry (first, second or one pending record), first and
//   second point at each other, pending edges are unconnected, an entry
//   without second has no pending records, no pending list is kept empty;
// - every point a query returns is finite;
// - every query answers, to the bit, what the full scans answer (the
//   reference mode);
// - after removing everything the connection map is empty.
//
// Input: the first byte picks 3D or 2D; then one operation per byte, each
// followed by the operand bytes it reads.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/rid.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

void setup() {
	fuzz_core_setup();
	static bool done = false;
	if (done)
		return;
	done = true;
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	// 2D nodes make canvas items: a visual server with a renderer that
	// draws nothing.
	RID_OwnerBase::init_rid();
	static RecordingRasterizer rasterizer;
	memnew(VisualServerRaster(&rasterizer));
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_virtual_type<Node>();
	ObjectTypeDB::register_type<Spatial>();
	ObjectTypeDB::register_virtual_type<CanvasItem>();
	ObjectTypeDB::register_type<Node2D>();
	ObjectTypeDB::register_type<NavigationMesh>();
	ObjectTypeDB::register_type<Navigation>();
	ObjectTypeDB::register_type<NavigationPolygon>();
	ObjectTypeDB::register_type<Navigation2D>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

void fail(const char *p_what) {
	fprintf(stderr, "navigation fuzz: %s\n", p_what);
	abort();
}

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}
bool finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

// A coordinate: small integers (so edges meet), hostile constants, or raw.
float coord(FuzzReader &r) {
	static const float hostile[] = { NAN, INFINITY, -INFINITY, 1e19f, -1e38f, 1e38f, 20971.52f, 2147483648.0f, -3e9f, 0.005f, 1e-30f, 10485.76f };
	const uint8_t k = r.u8();
	if (k < 200)
		return (float)(k % 9) - 2.0f;
	if (k < 240)
		return hostile[k % (sizeof(hostile) / sizeof(hostile[0]))];
	return r.f32();
}

// Vectors of coordinates, read x first. A call's arguments are evaluated in
// the compiler's order, so they are never read inside one argument list:
// the same input must drive the same calls in every build.
Vector3 coord3(FuzzReader &r) {
	const float x = coord(r);
	const float y = coord(r);
	return Vector3(x, y, coord(r));
}

Vector2 coord2(FuzzReader &r, float p_scale) {
	const float x = coord(r) * p_scale;
	return Vector2(x, coord(r) * p_scale);
}

Vector<int> indices(FuzzReader &r, int p_vcount) {
	Vector<int> p;
	const int n = r.u8() % 8;
	for (int i = 0; i < n; i++) {
		const uint8_t k = r.u8();
		p.push_back(k >= 250 ? (k == 255 ? -1 : p_vcount + (k - 250)) : (p_vcount ? k % p_vcount : k));
	}
	return p;
}

// Link invariants over any of the two graphs.
template <class NAV, class MAP>
void check_graph(const NAV *p_nav, const MAP &p_meshes) {
	const auto &cm = p_nav->get_connection_map();
	for (const auto *K = cm.next(nullptr); K; K = cm.next(K)) {
		const auto &c = *cm.getptr(*K);
		if (!c.first)
			fail("entry without first");
		if (c.second) {
			if (c.first->edges[c.first_edge].connected != c.second || c.first->edges[c.first_edge].connected_edge != c.second_edge)
				fail("first does not point at second");
			if (c.second->edges[c.second_edge].connected != c.first || c.second->edges[c.second_edge].connected_edge != c.first_edge)
				fail("second does not point at first");
		} else if (c.pending) {
			fail("pending without second");
		}
		if (c.pending && c.pending->empty())
			fail("empty pending list kept");
		for (auto P = c.pending ? c.pending->front() : nullptr; P; P = P->next()) {
			const auto &e = P->get().polygon->edges[P->get().edge];
			if (e.pending_element != P || e.connected)
				fail("bad pending record");
		}
	}
	for (auto M = p_meshes.front(); M; M = M->next()) {
		if (!M->get().linked && M->get().polygons.size())
			fail("unlinked mesh with polygons");
		for (const auto &p : M->get().polygons) {
			const int n = p.edges.size();
			for (int j = 0; j < n; j++) {
				// Looked up through the key, as the unlink does.
				const auto *E = cm.getptr(typename NAV::EdgeKey(p.edges[j].vertex_key, p.edges[(j + 1) % n].vertex_key));
				if (!E)
					fail("edge without entry");
				const bool named_first = E->first == &p && E->first_edge == j;
				const bool named_second = E->second == &p && E->second_edge == j;
				const int named = named_first + named_second + (p.edges[j].pending_element != nullptr);
				if (named != 1)
					fail("edge named other than once");
			}
		}
	}
}

// The same bits, NaN equal to NaN.
bool same(const Vector3 &a, const Vector3 &b) {
	return !memcmp(&a, &b, sizeof(a));
}
bool same(const Vector2 &a, const Vector2 &b) {
	return !memcmp(&a, &b, sizeof(a));
}
template <class V>
bool same(const Vector<V> &a, const Vector<V> &b) {
	if (a.size() != b.size())
		return false;
	for (int i = 0; i < a.size(); i++)
		if (!same(a[i], b[i]))
			return false;
	return true;
}

void fuzz_3d(FuzzReader &r) {
	Navigation *nav = memnew(Navigation);
	Node *owner = memnew(Node);
	std::vector<int> ids;
	int grids = 0;
	for (int step = 0; step < 64 && r.remaining(); step++) {
		switch (r.u8() % 9) {
			case 0:
			case 1: { // a small hostile mesh
				Ref<NavigationMesh> nm = memnew(NavigationMesh);
				DVector<Vector3> v;
				const int vc = r.u8() % 12;
				for (int i = 0; i < vc; i++)
					v.push_back(coord3(r));
				nm->set_vertices(v);
				const int pc = r.u8() % 6;
				for (int i = 0; i < pc; i++)
					nm->add_polygon(indices(r, vc));
				ids.push_back(nav->navmesh_create(nm, Transform(), (r.u8() & 1) ? owner : nullptr));
			} break;
			case 2: { // a grid of quads, up to 10^5 vertices, one per input
				const int n = grids++ ? 2 + r.u8() % 8 : 2 + (r.u16() % 315);
				Ref<NavigationMesh> nm = memnew(NavigationMesh);
				DVector<Vector3> v;
				v.resize(n * n);
				{
					DVector<Vector3>::Write w = v.write();
					for (int i = 0; i < n * n; i++)
						w[i] = Vector3(i % n, 0, i / n);
				}
				nm->set_vertices(v);
				for (int z = 0; z + 1 < n; z += 1 + (n > 40) * 8)
					for (int x = 0; x + 1 < n; x++) {
						Vector<int> q;
						q.push_back(z * n + x);
						q.push_back((z + 1) * n + x);
						q.push_back((z + 1) * n + x + 1);
						q.push_back(z * n + x + 1);
						nm->add_polygon(q);
					}
				const float x = coord(r);
				ids.push_back(nav->navmesh_create(nm, Transform(Matrix3(), Vector3(x, 0, coord(r)))));
			} break;
			case 3: { // stored-form polygons of any kind
				Ref<NavigationMesh> nm = memnew(NavigationMesh);
				DVector<Vector3> v;
				v.push_back(Vector3());
				v.push_back(Vector3(1, 0, 0));
				v.push_back(Vector3(0, 0, 1));
				nm->set_vertices(v);
				Array a;
				const int k = r.u8() % 4;
				for (int i = 0; i < k; i++) {
					switch (r.u8() % 4) {
						case 0:
							a.push_back(Variant(r.i16()));
							break;
						case 1:
							a.push_back(Variant(indices(r, 3)));
							break;
						case 2:
							a.push_back(Variant(String("x")));
							break;
						default:
							a.push_back(Variant(v));
							break;
					}
				}
				nm->set("polygons", a);
				nm->get_debug_mesh();
				ids.push_back(nav->navmesh_create(nm, Transform()));
			} break;
			case 4:
				if (!ids.empty()) {
					Transform t;
					t.origin = coord3(r);
					t.basis.set_axis(0, Vector3(coord(r), 0, 0));
					nav->navmesh_set_transform(ids[r.u8() % ids.size()], t);
				}
				break;
			case 5:
				if (!ids.empty()) {
					const size_t i = r.u8() % ids.size();
					nav->navmesh_remove(ids[i]);
					ids.erase(ids.begin() + i);
				}
				break;
			case 6:
				nav->set_up_vector(coord3(r));
				break;
			default: { // queries, through the index and by the full scans
				const Vector3 a = coord3(r);
				const Vector3 b = coord3(r);
				const bool optimize = r.u8() & 1;
				const bool collide = r.u8() & 1;
				const Vector<Vector3> path = nav->get_simple_path(a, b, optimize);
				for (int i = 0; i < path.size(); i++)
					if (!finite(path[i]))
						fail("3D path point not finite");
				const Vector3 c = nav->get_closest_point(a);
				const Vector3 cn = nav->get_closest_point_normal(a);
				const Vector3 cs = nav->get_closest_point_to_segment(a, b, collide);
				if (!finite(c) || !finite(cn) || !finite(cs))
					fail("3D closest point not finite");
				Object *o = nav->get_closest_point_owner(b);
				if (o && o != owner)
					fail("3D owner not a registrant");
				nav->set_reference_open_list(true);
				if (!same(path, nav->get_simple_path(a, b, optimize)))
					fail("3D path differs from the full scan's");
				if (!same(c, nav->get_closest_point(a)) || !same(cn, nav->get_closest_point_normal(a)) || !same(cs, nav->get_closest_point_to_segment(a, b, collide)))
					fail("3D closest point differs from the full scan's");
				if (o != nav->get_closest_point_owner(b))
					fail("3D owner differs from the full scan's");
				nav->set_reference_open_list(false);
			} break;
		}
		if (nav->get_connection_map().size() < 4096)
			check_graph(nav, nav->get_navmesh_map());
	}
	check_graph(nav, nav->get_navmesh_map());
	for (int id : ids)
		nav->navmesh_remove(id);
	if (nav->get_connection_map().size())
		fail("3D connections left after removing everything");
	memdelete(nav);
	memdelete(owner);
}

void fuzz_2d(FuzzReader &r) {
	Navigation2D *nav = memnew(Navigation2D);
	Node *owner = memnew(Node);
	std::vector<int> ids;
	int grids = 0;
	for (int step = 0; step < 64 && r.remaining(); step++) {
		switch (r.u8() % 8) {
			case 0:
			case 1: {
				Ref<NavigationPolygon> np = memnew(NavigationPolygon);
				DVector<Vector2> v;
				const int vc = r.u8() % 12;
				for (int i = 0; i < vc; i++)
					v.push_back(coord2(r, 4));
				np->set_vertices(v);
				const int pc = r.u8() % 6;
				for (int i = 0; i < pc; i++)
					np->add_polygon(indices(r, vc));
				ids.push_back(nav->navpoly_create(np, Matrix32(), (r.u8() & 1) ? owner : nullptr));
			} break;
			case 2: { // outlines through the partition
				Ref<NavigationPolygon> np = memnew(NavigationPolygon);
				const int oc = 1 + r.u8() % 3;
				for (int o = 0; o < oc; o++) {
					DVector<Vector2> ol;
					const int pc = r.u8() % 24;
					for (int i = 0; i < pc; i++)
						ol.push_back(coord2(r, 3));
					np->add_outline(ol);
				}
				np->make_polygons_from_outlines();
				const DVector<Vector2> v = np->get_vertices();
				for (int i = 0; i < np->get_polygon_count(); i++) {
					const Vector<int> p = np->get_polygon(i);
					for (int k = 0; k < p.size(); k++)
						if (p[k] < 0 || p[k] >= v.size())
							fail("partition index outside the vertices");
				}
				ids.push_back(nav->navpoly_create(np, Matrix32()));
			} break;
			case 3: { // one grid per input, as in 3D
				const int n = grids++ ? 2 + r.u8() % 8 : 2 + (r.u16() % 315);
				Ref<NavigationPolygon> np = memnew(NavigationPolygon);
				DVector<Vector2> v;
				v.resize(n * n);
				{
					DVector<Vector2>::Write w = v.write();
					for (int i = 0; i < n * n; i++)
						w[i] = Vector2(i % n, i / n) * 4;
				}
				np->set_vertices(v);
				for (int y = 0; y + 1 < n; y += 1 + (n > 40) * 8)
					for (int x = 0; x + 1 < n; x++) {
						Vector<int> q;
						q.push_back(y * n + x);
						q.push_back(y * n + x + 1);
						q.push_back((y + 1) * n + x + 1);
						q.push_back((y + 1) * n + x);
						np->add_polygon(q);
					}
				const float rotation = coord(r);
				ids.push_back(nav->navpoly_create(np, Matrix32(rotation, coord2(r, 1))));
			} break;
			case 4:
				if (!ids.empty()) {
					const float rotation = coord(r);
					const float x = coord(r) * 100;
					Matrix32 t(rotation, Vector2(x, coord(r)));
					t.cols[0] *= coord(r);
					nav->navpoly_set_transform(ids[r.u8() % ids.size()], t);
				}
				break;
			case 5:
				if (!ids.empty()) {
					const size_t i = r.u8() % ids.size();
					nav->navpoly_remove(ids[i]);
					ids.erase(ids.begin() + i);
				}
				break;
			default: { // queries, through the index and by the full scans
				const Vector2 a = coord2(r, 4);
				const Vector2 b = coord2(r, 4);
				const bool optimize = r.u8() & 1;
				const Vector<Vector2> path = nav->get_simple_path(a, b, optimize);
				for (int i = 0; i < path.size(); i++)
					if (!finite(path[i]))
						fail("2D path point not finite");
				const Vector2 c = nav->get_closest_point(a);
				if (!finite(c))
					fail("2D closest point not finite");
				Object *o = nav->get_closest_point_owner(b);
				if (o && o != owner)
					fail("2D owner not a registrant");
				nav->set_reference_open_list(true);
				if (!same(path, nav->get_simple_path(a, b, optimize)))
					fail("2D path differs from the full scan's");
				if (!same(c, nav->get_closest_point(a)))
					fail("2D closest point differs from the full scan's");
				if (o != nav->get_closest_point_owner(b))
					fail("2D owner differs from the full scan's");
				nav->set_reference_open_list(false);
			} break;
		}
		if (nav->get_connection_map().size() < 4096)
			check_graph(nav, nav->get_navpoly_map());
	}
	check_graph(nav, nav->get_navpoly_map());
	for (int id : ids)
		nav->navpoly_remove(id);
	if (nav->get_connection_map().size())
		fail("2D connections left after removing everything");
	memdelete(nav);
	memdelete(owner);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	setup();
	FuzzReader r(p_data, p_size);
	if (r.u8() & 1)
		fuzz_2d(r);
	else
		fuzz_3d(r);
	return 0;
}
