#ifndef ORVANE_SCENE_3D_NAVIGATION_GRAPH_H
#define ORVANE_SCENE_3D_NAVIGATION_GRAPH_H

// NavigationGraph<K>: the registry, the graph and the spatial index that
// Navigation (3D, K = Navigation3DKind) and Navigation2D (K =
// Navigation2DKind) keep. The kind gives the vector, transform, resource and
// vertex-key types, the texts and function names of the reports, and where
// they are printed; the node builds each polygon's keys, centre, winding and
// boxes (Navigation::_build_polygon, Navigation2D::_build_polygon) and runs
// its own queries over what is kept here.
//
// Records. `meshes` holds the registrations by id (ids only grow). A linked
// record owns its polygons in one array (their boxes in another beside it)
// and all their edges in a third, each sized once by the link and never
// grown, so a polygon's address and its edges' stay fixed until the record
// is unlinked. The queries' scan order is (record id, place in the record's
// array, triangle or edge index), and every query answers what a scan in
// that order would answer, ties going to the earlier element.
//
// Connections. `connections` holds one entry per distinct edge key (the two
// vertex keys of an edge, the smaller first) among the linked polygons'
// edges:
//   - every edge of a linked polygon is named by its key's entry exactly
//     once: as `first`, as `second`, or in `pending` (then its
//     `pending_element` is that record);
//   - `first` and `second` point at each other through their edges'
//     `connected`/`connected_edge` and their links (which also hold the
//     distance between the two polygons' centres); pending edges are
//     unconnected, with empty links;
//   - an entry without `second` has no `pending` list, and a list is never
//     empty.
// Of more than two polygons on one edge the first two to arrive (in order of
// linking, then of polygon index, then of edge index) are joined and the rest
// wait in arrival order; unlinking one of the joined two promotes the oldest
// waiting one. The entries live in a hash map with pooled entries: a link
// costs one lookup per edge whatever the graph's size.
//
// The spatial index. Each linked record with at least one polygon with edges
// keeps a bounding-volume tree over those polygons (`nodes`, built once by the
// link: the polygons along a Morton curve of their centres, halved down to
// leaves of up to four), filed under each polygon's `bound_min`/`bound_max`. The records'
// root boxes are the leaves of one dynamic tree (`top`), a record inserted at
// its link and removed at its unlink, kept balanced by rotations. walk()
// descends both levels, nearer boxes first, and skips a box whose lower bound
// is beyond the caller's limit; the callers keep a slack above their best
// distance that is far above the rounding of any distance they compare (see
// slack()), so no element that a full scan could pick is skipped. In 3D a
// record of many polygons also files them in a uniform grid of cells (see
// Cells), through which walk_in_box() hands a query confined to a small box
// the polygons under it without descending the record's tree.
//
// Path searches. Each linked polygon has a `number` (reused after its unlink)
// and under it a Block in `blocks`: all that a search reads or writes of the
// polygon in one place, one cache line in 3D and two in 2D. Its Mark is
// `stamp`, which numbers the searches, and what the search keeps of the
// polygon (cost so far, the estimate's remaining distance; in 3D the polygon
// and link it was reached through, in 2D where the route entered it and the
// polygon's centre); beside it the polygon's edge count and, for up to four
// edges, its links (more edges: a pointer to their place in its record's
// `long_links`): a link is kept in that one place only. A polygon whose stamp
// is not the current one has not been reached by the running search, so no
// search walks the whole graph to reset it. The search reads the block of
// the polygon it expands and writes its neighbours' blocks; in 3D the
// open-list entries take the eight bytes the block has left and the centres
// (read when a polygon is first reached) stand in `centers`, in 2D the
// open-list entries and the routes stand in `asides`; no record is read
// until the route found writes its entry edges into the records of its
// polygons, for the funnel.
// Numbers are handed out in each record's order, so that a mesh built in order
// keeps neighbours' blocks near each other.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "scene/3d/navigation_open_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// A vertex's cell on one axis: Math::floor(p_v / p_cell), the quotient taken
// in float and floored in double, written out. False when the floor leaves
// 32 bits (exactly when the quotient lies outside [-2^31, 2^31)) or is not a
// number. Below 2^24 the quotient's truncation is exact; above, the quotient
// is a whole number already.
inline bool navigation_cell(float p_v, float p_cell, int32_t &r_cell) {
	const float q = p_v / p_cell;
	if (!(q >= -2147483648.0f && q < 2147483648.0f)) {
		return false;
	}
	int32_t i = (int32_t)q;
	if ((double)i > (double)q) {
		i--;
	}
	r_cell = i;
	return true;
}

// Where a graph's registration reports come from: the node's operations and
// the text naming its registry.
struct NavigationGraphNames {
	const char *create;
	const char *set_transform;
	const char *remove;
	const char *link;
	const char *unlink;
	const char *unregistered; // the failed check of an id without a record
};

template <class K>
class NavigationGraph {
public:
	typedef typename K::Vec Vec;
	typedef typename K::Xform Xform;
	typedef typename K::Resource Resource;
	typedef typename K::VertexKey VertexKey;
	static constexpr int DIM = K::DIM;

	struct NavMesh;
	struct Polygon;

	struct ConnectionPending {
		Polygon *polygon = nullptr;
		int edge = -1;
	};

	// The polygon's record: 64 bytes on a line of its own. Its boxes live
	// beside it in its record's `bounds`.
	struct alignas(64) Polygon {
		struct Edge {
			Polygon *connected = nullptr;
			int connected_edge = -1;
			VertexKey vertex_key;
			typename List<ConnectionPending>::Element *pending_element = nullptr;
		};
		// The polygon's slice of its record's edge array.
		struct Edges {
			Edge *e = nullptr;
			int n = 0;
			int size() const { return n; }
			Edge &operator[](int p_i) { return e[p_i]; }
			const Edge &operator[](int p_i) const { return e[p_i]; }
			Edge *ptr() { return e; }
			const Edge *ptr() const { return e; }
		};

		int entry_edge = -1; // the edge the last route found entered it through
		uint32_t number = 0; // its place in the graph's `blocks` (from 1 on)
		bool clockwise = false;
		bool unbounded = false; // 2D: no box bounds where its containment test passes
		Edges edges;
		Vec center;
		NavMesh *owner_mesh = nullptr;
	};
	static_assert(sizeof(Polygon) == 64, "a polygon's record fills one cache line");

	// What the path search and the queries read of an edge, in its polygon's
	// block (see Block), beside the number of the polygon across it: what the
	// kind keeps of the edge (3D: the distance between the two polygons'
	// centres; 2D: its corners).
	struct Link : K::LinkScratch {
		// The number across an unconnected edge. Number 0 is no polygon's:
		// its mark reads as reached at a cost of -inf by every search, so
		// that the search skips an unconnected edge by the rule that skips
		// a neighbour reached already.
		static constexpr uint32_t none = 0;
	};

	// How the search reached a polygon, which only route() reads back.
	struct Route {
		uint32_t parent = Link::none; // the polygon it was reached from
		uint32_t via = 0; // the link of `parent` it was reached through
	};
	// The polygon's centre, kept in its mark (K::center_in_block).
	struct CenterEntry {
		Vec center;
	};
	// A polygon's search state: what the kind keeps (2D: the entry point),
	// its centre where the kind keeps it here (else its route is here), then
	// the rest.
	struct Mark : K::MarkScratch, std::conditional_t<K::center_in_block, CenterEntry, Route> {
		uint32_t stamp = 0; // the search that last reached it
		float distance = 0; // route cost so far
		float rest = 0; // from its centre to the search's end point
		uint32_t n = 0; // its edge count
	};

	// A polygon's block in `blocks`: its mark, its open-list entry where the
	// kind has room for it (3D), the numbers across its edges and its links
	// (edge i's are numbers_ptr()[i] and links_ptr()[i]). The numbers come
	// first, so that they lie in the block's first line with the mark: the
	// search reads them when it first reaches the polygon, to ask for its
	// neighbours' blocks long before it expands it.
	struct OpenEntry {
		uint64_t open = 0;
	};
	struct NoOpenEntry {};
	static constexpr uint32_t block_links = 4;
	struct alignas(64) Block : Mark, std::conditional_t<K::open_in_block, OpenEntry, NoOpenEntry> {
		struct Elsewhere {
			uint32_t *numbers;
			Link *links;
		};
		union Across {
			uint32_t own[block_links]; // n <= block_links: the numbers themselves
			Elsewhere elsewhere; // else: both in its record's `long_numbers` and `long_links`
			Across()
			    : own() {}
		} across;
		Link own_links[block_links]; // n <= block_links
		const uint32_t *numbers_ptr() const { return this->n <= block_links ? across.own : across.elsewhere.numbers; }
		uint32_t *numbers_ptr() { return this->n <= block_links ? across.own : across.elsewhere.numbers; }
		const Link *links_ptr() const { return this->n <= block_links ? own_links : across.elsewhere.links; }
		Link *links_ptr() { return this->n <= block_links ? own_links : across.elsewhere.links; }
	};
	static_assert(sizeof(Block) == (DIM == 3 ? 64 : 128), "a polygon's block fills one cache line in 3D and two in 2D");
	static_assert(sizeof(Mark) + (K::open_in_block ? sizeof(OpenEntry) : 0) + sizeof(typename Block::Across) <= 64, "the numbers lie in the block's first line");

	struct PolygonBounds {
		// Bounds of the key positions: no point of the polygon lies nearer to
		// a query point than this box does.
		Vec box_min;
		Vec box_max;
		// The box the index files it under: the key box (3D), or the region
		// where the 2D containment test can pass (see navigation2d.cpp).
		Vec bound_min;
		Vec bound_max;
	};

	struct EdgeKey {
		VertexKey lo;
		VertexKey hi;
		EdgeKey() {}
		EdgeKey(const VertexKey &p_a, const VertexKey &p_b) {
			if (p_b < p_a) {
				lo = p_b;
				hi = p_a;
			} else {
				lo = p_a;
				hi = p_b;
			}
		}
		bool operator<(const EdgeKey &p_k) const {
			if (lo == p_k.lo) {
				return hi < p_k.hi;
			}
			return lo < p_k.lo;
		}
		bool operator==(const EdgeKey &p_k) const { return lo == p_k.lo && hi == p_k.hi; }
	};

	struct EdgeKeyHasher {
		static uint32_t hash(const EdgeKey &p_k) { return hash_one_uint64(p_k.lo.hash() * 0x9e3779b97f4a7c15ull ^ p_k.hi.hash()); }
	};

	struct Connection {
		Polygon *first = nullptr;
		int first_edge = -1;
		Polygon *second = nullptr;
		int second_edge = -1;
		// Further edges with the key, in arrival order; made for the first
		// one that waits and freed when the last one leaves, so that an
		// entry is plain data (the map's storage goes back without a walk).
		List<ConnectionPending> *pending = nullptr;
	};

	typedef HashMap<EdgeKey, Connection, EdgeKeyHasher, 3, 1, true> ConnectionMap;

	struct Box {
		float min[DIM];
		float max[DIM];
	};

	// A node of a record's tree: children `a` and `b`, or (a < 0) the leaf
	// of the `b` polygons listed in `order` from ~a on.
	struct Node {
		Box box;
		int32_t a;
		int32_t b;
	};

	// A uniform grid over a record's filed boxes, for queries confined to a
	// small box (walk_in_box). Each polygon of the index is filed in the one
	// cell that holds its box's centre, and `reach` is how far any of those
	// boxes reaches past its centre on each axis: the cells a query box
	// widened by `reach` spans hold every polygon whose box meets it. A
	// polygon reaching farther than a cell's side is kept in `wide`, which
	// every such query visits. No cells (`first` empty): the record's tree
	// answers every query.
	struct Cells {
		float origin[DIM] = {};
		float inverse[DIM] = {}; // cells per unit
		float reach[DIM] = {};
		int dims[DIM] = {};
		std::vector<uint32_t> first; // by cell, and one more: where its polygons start in `items`
		std::vector<uint32_t> items; // places in `polygons`
		std::vector<uint32_t> wide;

		// The cell of coordinate p_v on axis k, clamped to the grid: never
		// decreasing in p_v, so that a box's cells are those between its
		// corners' cells.
		int cell_on(int k, float p_v) const {
			const float t = (p_v - origin[k]) * inverse[k];
			if (!(t > 0)) {
				return 0; // also NaN
			}
			if (t >= float(dims[k] - 1)) {
				return dims[k] - 1;
			}
			return int(t);
		}
		int cell_of(const Vec &p_v) const {
			int c = 0;
			for (int k = DIM - 1; k >= 0; k--) {
				c = c * dims[k] + cell_on(k, p_v[k]);
			}
			return c;
		}
	};

	struct NavMesh {
		int id = 0;
		uint32_t owner = 0; // instance ID; 0 for none
		Xform xform;
		bool linked = false;
		Ref<Resource> mesh;
		std::vector<Polygon> polygons;
		std::vector<PolygonBounds> bounds; // beside `polygons`
		std::vector<typename Polygon::Edge> edges;
		// The numbers across the edges and the links of its polygons of more
		// than `block_links` edges, in the polygons' order (the others' are
		// in their blocks).
		std::vector<uint32_t> long_numbers;
		std::vector<Link> long_links;
		std::vector<Node> nodes;     // the tree; nodes[0] is the root
		std::vector<uint32_t> order; // polygon indices in leaf order
		// Polygons no box bounds for the containment test (2D): every
		// containment query tests them.
		std::vector<uint32_t> unbounded;
		int leaf = -1; // its leaf in `top`, while linked with polygons filed
		Cells cells; // kinds with K::cell_index, records of many polygons
	};

private:
	// A node of the top tree: a record's leaf (mesh set) or the parent of two.
	struct TopNode {
		Box box;
		int parent = -1;
		int child1 = -1;
		int child2 = -1;
		int height = 0;
		NavMesh *mesh = nullptr;
	};

	struct WalkEntry {
		const NavMesh *mesh; // null for a node of the top tree
		int node;
		float bound;
	};

	Map<int, NavMesh> meshes;
	ConnectionMap connections;
	int next_id = 1;
	int polygon_count = 0;
	int pending_lists = 0; // entries with a pending list
	uint32_t stamp = 0;
	// By polygon number, entry Link::none for none: the blocks, the centres,
	// the open-list entries and the records.
	std::vector<Block> blocks = std::vector<Block>(1);
	std::vector<Vec> centers = std::vector<Vec>(K::center_in_block ? 0 : 1); // unless in the blocks
	// What a block has no room for when it holds the centre (2D): the
	// open-list entry and the route, side by side.
	struct Aside {
		uint64_t open = 0;
		Route route;
	};
	static_assert(K::open_in_block != K::center_in_block, "a block holds either its open-list entry and route or its centre");
	std::vector<Aside> asides = std::vector<Aside>(K::open_in_block ? 0 : 1); // unless in the blocks
	std::vector<Polygon *> numbered = std::vector<Polygon *>(1);
	const Route &_route_of(uint32_t p_number) const {
		if constexpr (K::center_in_block) {
			return asides[p_number].route;
		} else {
			return blocks[p_number];
		}
	}
	uint64_t &_open_of(uint32_t p_number) {
		if constexpr (K::open_in_block) {
			return blocks[p_number].open;
		} else {
			return asides[p_number].open;
		}
	}
	static constexpr size_t open_stride = K::open_in_block ? sizeof(Block) : sizeof(Aside);
	NavigationOpenList<false, open_stride> open_list;
	NavigationOpenList<true, open_stride> plain_list; // the reference mode
	std::vector<uint32_t> free_numbers;

	std::vector<TopNode> top;
	int top_root = -1;
	int top_free = -1; // free nodes chained through `parent`
	// Meshes with unbounded polygons, by id, so that they are tested in scan
	// order.
	Map<int, const NavMesh *> with_unbounded;
	mutable std::vector<WalkEntry> walk_stack;

	static void _report(const char *p_function, int p_line, const char *p_text) { K::report(p_function, p_line, p_text); }

	// -----------------------------------------------------------------------
	// Boxes
	// -----------------------------------------------------------------------

	static Box _box_of(const Vec &p_min, const Vec &p_max) {
		Box b;
		for (int k = 0; k < DIM; k++) {
			b.min[k] = p_min[k];
			b.max[k] = p_max[k];
		}
		return b;
	}
	static void _merge(Box &r_box, const Box &p_with) {
		for (int k = 0; k < DIM; k++) {
			r_box.min[k] = MIN(r_box.min[k], p_with.min[k]);
			r_box.max[k] = MAX(r_box.max[k], p_with.max[k]);
		}
	}
	static Box _union(const Box &p_a, const Box &p_b) {
		Box b = p_a;
		_merge(b, p_b);
		return b;
	}
	// Surface (3D) or perimeter (2D), the cost of a box in the top tree.
	static float _cost(const Box &p_b) {
		float s = 0;
		if (DIM == 3) {
			const float x = p_b.max[0] - p_b.min[0];
			const float y = p_b.max[1] - p_b.min[1];
			const float z = p_b.max[DIM - 1] - p_b.min[DIM - 1];
			s = x * y + y * z + z * x;
		} else {
			for (int k = 0; k < DIM; k++) {
				s += p_b.max[k] - p_b.min[k];
			}
		}
		return 2 * s;
	}

	// -----------------------------------------------------------------------
	// A record's tree
	// -----------------------------------------------------------------------

	// Spreads the low 10 (3D) or 16 (2D) bits of v so that DIM of them
	// interleave into one Morton code.
	static uint32_t _spread(uint32_t v) {
		if (DIM == 3) {
			v &= 0x3ff;
			v = (v | (v << 16)) & 0x030000ff;
			v = (v | (v << 8)) & 0x0300f00f;
			v = (v | (v << 4)) & 0x030c30c3;
			v = (v | (v << 2)) & 0x09249249;
		} else {
			v &= 0xffff;
			v = (v | (v << 8)) & 0x00ff00ff;
			v = (v | (v << 4)) & 0x0f0f0f0f;
			v = (v | (v << 2)) & 0x33333333;
			v = (v | (v << 1)) & 0x55555555;
		}
		return v;
	}

	// The tree over `order`: the polygons sorted along a Morton curve of
	// their bound centres (ties by polygon index), then split where the
	// codes' highest differing bit changes, down to leaves of four: each
	// node then covers one cell of the curve's own subdivision, so that on a
	// mesh with holes (a maze, missing cells) siblings' boxes do not overlap
	// as halves by count would, and a query point lies in few of them. One
	// sort and one pass, so that a link costs little more than its
	// polygons.
	void _build_tree(NavMesh &nm) {
		const int n = (int)nm.order.size();
		if (n <= 4) {
			nm.nodes.resize(1);
			_build_node(nm, 0, 0, n); // one leaf: nothing to sort
			return;
		}
		const PolygonBounds *bounds = nm.bounds.data();
		Box all = _box_of(bounds[nm.order[0]].bound_min, bounds[nm.order[0]].bound_max);
		for (int i = 1; i < n; i++) {
			_merge(all, _box_of(bounds[nm.order[i]].bound_min, bounds[nm.order[i]].bound_max));
		}
		const float cells = DIM == 3 ? 1023.0f : 65535.0f;
		float scale[DIM];
		for (int k = 0; k < DIM; k++) {
			const float extent = all.max[k] - all.min[k];
			scale[k] = extent > 0 ? cells / extent : 0;
		}
		std::vector<uint64_t> keyed(n);
		for (int i = 0; i < n; i++) {
			const uint32_t idx = nm.order[i];
			uint32_t code = 0;
			for (int k = 0; k < DIM; k++) {
				const float c = (bounds[idx].bound_min[k] + bounds[idx].bound_max[k]) * 0.5f;
				float q = (c - all.min[k]) * scale[k];
				q = q < 0 ? 0 : (q > cells ? cells : q); // also NaN to 0
				code |= _spread((uint32_t)q) << k;
			}
			keyed[i] = ((uint64_t)code << 32) | idx;
		}
		std::sort(keyed.begin(), keyed.end());
		for (int i = 0; i < n; i++) {
			nm.order[i] = (uint32_t)keyed[i];
		}
		nm.nodes.reserve(n / 2 + 2);
		nm.nodes.push_back(Node());
		_build_node(nm, 0, 0, n, keyed.data());
	}

	// Node p_node over order[p_from, p_to), its children below it. p_keyed:
	// the sorted codes (high 32 bits) of `order`, or null (halves by count).
	void _build_node(NavMesh &nm, int p_node, int p_from, int p_to, const uint64_t *p_keyed = nullptr) {
		const int count = p_to - p_from;
		if (count <= 4) {
			const PolygonBounds *bounds = nm.bounds.data();
			Box box = _box_of(bounds[nm.order[p_from]].bound_min, bounds[nm.order[p_from]].bound_max);
			for (int i = p_from + 1; i < p_to; i++) {
				_merge(box, _box_of(bounds[nm.order[i]].bound_min, bounds[nm.order[i]].bound_max));
			}
			nm.nodes[p_node].box = box;
			nm.nodes[p_node].a = ~p_from;
			nm.nodes[p_node].b = count;
			return;
		}
		int mid = p_from + count / 2;
		if (p_keyed) {
			const uint32_t first = uint32_t(p_keyed[p_from] >> 32);
			const uint32_t last = uint32_t(p_keyed[p_to - 1] >> 32);
			if (first != last) {
				// The first code with the highest differing bit set: the
				// codes are sorted, so it lies in (p_from, p_to).
				const uint32_t bit = uint32_t(1) << (31 - __builtin_clz(first ^ last));
				int lo = p_from + 1, hi = p_to - 1;
				while (lo < hi) {
					const int m = lo + (hi - lo) / 2;
					if (uint32_t(p_keyed[m] >> 32) & bit) {
						hi = m;
					} else {
						lo = m + 1;
					}
				}
				mid = lo;
			}
		}
		const int left = (int)nm.nodes.size();
		nm.nodes.push_back(Node());
		nm.nodes.push_back(Node());
		nm.nodes[p_node].a = left;
		nm.nodes[p_node].b = left + 1;
		_build_node(nm, left, p_from, mid, p_keyed);
		_build_node(nm, left + 1, mid, p_to, p_keyed);
		nm.nodes[p_node].box = _union(nm.nodes[left].box, nm.nodes[left + 1].box);
	}

	// The record's cells (see Cells), over records of at least
	// cells_from polygons in the index: at most two cells a polygon and 64
	// more, and none when they would not serve (below).
	static constexpr size_t cells_from = 64;
	void _build_cells(NavMesh &nm) {
		const size_t n = nm.order.size();
		if (n < cells_from) {
			return;
		}
		const PolygonBounds *bounds = nm.bounds.data();
		const Box &all = nm.nodes[0].box;
		double extent[DIM];
		double widest = 0;
		for (int k = 0; k < DIM; k++) {
			extent[k] = double(all.max[k]) - double(all.min[k]);
			widest = MAX(widest, extent[k]);
		}
		if (!(widest > 0) || !std::isfinite(widest)) {
			return; // all at one point: nothing to sort them by
		}
		// The side: the longest box side that nine polygons in ten do not
		// exceed (among a thousand or so taken evenly along the curve), so
		// that a few large ones do not make every cell crowded.
		const size_t stride = MAX(size_t(1), n / 1024);
		std::vector<float> sides;
		sides.reserve(n / stride + 1);
		for (size_t i = 0; i < n; i += stride) {
			const PolygonBounds &b = bounds[nm.order[i]];
			float longest = 0;
			for (int k = 0; k < DIM; k++) {
				longest = MAX(longest, b.bound_max[k] - b.bound_min[k]);
			}
			sides.push_back(longest);
		}
		const size_t tenth = sides.size() * 9 / 10;
		std::nth_element(sides.begin(), sides.begin() + tenth, sides.end());
		double side = sides[tenth];
		if (!(side > widest * 1e-4)) {
			side = widest / std::sqrt(double(n));
		}
		const double most = 2.0 * double(n) + 64;
		int dims[DIM];
		for (;;) {
			double cells = 1;
			for (int k = 0; k < DIM; k++) {
				const double d = std::floor(extent[k] / side) + 1;
				dims[k] = d < most ? int(d) : int(most);
				cells *= d;
			}
			if (cells <= most) {
				break;
			}
			side *= 1.25;
		}
		Cells &c = nm.cells;
		int count = 1;
		for (int k = 0; k < DIM; k++) {
			c.origin[k] = all.min[k];
			c.inverse[k] = float(1.0 / side);
			c.dims[k] = dims[k];
			c.reach[k] = 0;
			count *= dims[k];
		}
		const float wide = float(side);
		std::vector<int> cell_of(n, -1);
		c.first.assign(size_t(count) + 1, 0);
		for (size_t i = 0; i < n; i++) {
			const PolygonBounds &b = bounds[nm.order[i]];
			bool is_wide = false;
			Vec center;
			float reach[DIM];
			for (int k = 0; k < DIM; k++) {
				center[k] = (b.bound_min[k] + b.bound_max[k]) * 0.5f;
				reach[k] = MAX(center[k] - b.bound_min[k], b.bound_max[k] - center[k]);
				is_wide = is_wide || !(reach[k] <= wide);
			}
			if (is_wide) {
				c.wide.push_back(nm.order[i]);
				continue;
			}
			for (int k = 0; k < DIM; k++) {
				c.reach[k] = MAX(c.reach[k], reach[k]);
			}
			cell_of[i] = c.cell_of(center);
			c.first[cell_of[i] + 1]++;
		}
		// Many wide polygons, which every lookup visits, or crowded cells
		// (polygons of very different sizes): the tree serves better.
		int used = 0;
		for (int i = 0; i < count; i++) {
			used += c.first[i + 1] != 0;
		}
		if (c.wide.size() > MAX(size_t(16), n / 32) || n - c.wide.size() > size_t(used) * 8) {
			nm.cells = Cells();
			return;
		}
		for (int i = 0; i < count; i++) {
			c.first[i + 1] += c.first[i];
		}
		c.items.resize(c.first[count]);
		std::vector<uint32_t> fill(c.first.begin(), c.first.end() - 1);
		for (size_t i = 0; i < n; i++) {
			if (cell_of[i] != -1) {
				c.items[fill[cell_of[i]]++] = nm.order[i];
			}
		}
	}

	// -----------------------------------------------------------------------
	// The top tree
	// -----------------------------------------------------------------------

	int _top_alloc() {
		if (top_free != -1) {
			const int n = top_free;
			top_free = top[n].parent;
			top[n] = TopNode();
			return n;
		}
		top.push_back(TopNode());
		return (int)top.size() - 1;
	}
	void _top_release(int p_node) {
		top[p_node] = TopNode();
		top[p_node].parent = top_free;
		top[p_node].height = -1;
		top_free = p_node;
	}
	bool _top_is_leaf(int p_node) const { return top[p_node].child1 == -1; }
	void _top_refit(int p_node) {
		TopNode &n = top[p_node];
		n.box = _union(top[n.child1].box, top[n.child2].box);
		n.height = 1 + MAX(top[n.child1].height, top[n.child2].height);
	}
	void _top_replace_child(int p_parent, int p_old, int p_new) {
		if (p_parent == -1) {
			top_root = p_new;
		} else if (top[p_parent].child1 == p_old) {
			top[p_parent].child1 = p_new;
		} else {
			top[p_parent].child2 = p_new;
		}
	}

	// Lifts the taller grandchild when A's children differ in height by more
	// than one; returns the node now in A's place.
	int _top_balance(int p_a) {
		TopNode &A = top[p_a];
		if (_top_is_leaf(p_a) || A.height < 2) {
			return p_a;
		}
		const int b = A.child1;
		const int c = A.child2;
		const int balance = top[c].height - top[b].height;
		if (balance > 1 || balance < -1) {
			// up: the taller child; keep: the other.
			const bool right = balance > 1;
			const int up = right ? c : b;
			const int f = top[up].child1;
			const int g = top[up].child2;
			top[up].parent = A.parent;
			_top_replace_child(A.parent, p_a, up);
			top[up].child1 = p_a;
			A.parent = up;
			// The taller of up's children stays under up; the other goes to A
			// in up's old place.
			const bool f_taller = top[f].height > top[g].height;
			const int stay = f_taller ? f : g;
			const int move = f_taller ? g : f;
			top[up].child2 = stay;
			if (right) {
				A.child2 = move;
			} else {
				A.child1 = move;
			}
			top[move].parent = p_a;
			_top_refit(p_a);
			_top_refit(up);
			return up;
		}
		return p_a;
	}

	void _top_fix_upwards(int p_node) {
		int i = p_node;
		while (i != -1) {
			i = _top_balance(i);
			_top_refit(i);
			i = top[i].parent;
		}
	}

	void _top_insert(NavMesh &nm) {
		const int leaf = _top_alloc();
		top[leaf].box = nm.nodes[0].box;
		top[leaf].mesh = &nm;
		nm.leaf = leaf;
		if (top_root == -1) {
			top_root = leaf;
			return;
		}
		const Box &lb = top[leaf].box;
		int i = top_root;
		while (!_top_is_leaf(i)) {
			const TopNode &n = top[i];
			const float area = _cost(n.box);
			const float combined = _cost(_union(n.box, lb));
			const float here = 2 * combined;
			const float inherited = 2 * (combined - area);
			float costs[2];
			const int kids[2] = { n.child1, n.child2 };
			for (int k = 0; k < 2; k++) {
				const float u = _cost(_union(top[kids[k]].box, lb));
				costs[k] = (_top_is_leaf(kids[k]) ? u : u - _cost(top[kids[k]].box)) + inherited;
			}
			if (here < costs[0] && here < costs[1]) {
				break;
			}
			i = costs[0] < costs[1] ? kids[0] : kids[1];
		}
		const int sibling = i;
		const int old_parent = top[sibling].parent;
		const int parent = _top_alloc();
		top[parent].parent = old_parent;
		top[parent].child1 = sibling;
		top[parent].child2 = leaf;
		_top_replace_child(old_parent, sibling, parent);
		top[sibling].parent = parent;
		top[leaf].parent = parent;
		_top_fix_upwards(parent);
	}

	void _top_remove(NavMesh &nm) {
		const int leaf = nm.leaf;
		nm.leaf = -1;
		if (leaf == top_root) {
			top_root = -1;
			_top_release(leaf);
			return;
		}
		const int parent = top[leaf].parent;
		const int grand = top[parent].parent;
		const int sibling = top[parent].child1 == leaf ? top[parent].child2 : top[parent].child1;
		_top_replace_child(grand, parent, sibling);
		top[sibling].parent = grand;
		_top_release(parent);
		_top_release(leaf);
		if (grand != -1) {
			_top_fix_upwards(grand);
		}
	}

	// -----------------------------------------------------------------------
	// Joining and releasing one edge
	// -----------------------------------------------------------------------

	// Link e of polygon p names polygon p_number across, at distance p_d
	// between the centres.
	void _set_link(Polygon *p, int e, uint32_t p_number, float p_d) {
		Block &b = blocks[p->number];
		b.numbers_ptr()[e] = p_number;
		if constexpr (K::center_steps) {
			b.links_ptr()[e].center_distance = p_d;
		}
	}

	void _connect(Polygon *p_a, int p_ea, Polygon *p_b, int p_eb) {
		typename Polygon::Edge &ea = p_a->edges[p_ea];
		typename Polygon::Edge &eb = p_b->edges[p_eb];
		const float d = K::center_steps ? p_a->center.distance_to(p_b->center) : 0.0f;
		ea.connected = p_b;
		ea.connected_edge = p_eb;
		eb.connected = p_a;
		eb.connected_edge = p_ea;
		_set_link(p_a, p_ea, p_b->number, d);
		_set_link(p_b, p_eb, p_a->number, d);
	}

	// Edge j of polygon p, whose edge key is p_key, enters the map: it
	// becomes the key's `first`, or its `second` (joined to `first`), or
	// waits in `pending`.
	void _join_edge(const EdgeKey &p_key, Polygon *p, int j) {
		Connection &c = connections[p_key];
		if (!c.first) {
			c.first = p;
			c.first_edge = j;
		} else if (!c.second) {
			c.second = p;
			c.second_edge = j;
			_connect(c.first, c.first_edge, p, j);
		} else {
			ConnectionPending pending;
			pending.polygon = p;
			pending.edge = j;
			if (!c.pending) {
				c.pending = memnew(List<ConnectionPending>);
				pending_lists++;
			}
			p->edges[j].pending_element = c.pending->push_back(pending);
		}
	}

	// Edge e of polygon p leaves its connection.
	void _disconnect(Polygon *p, int e) {
		typename Polygon::Edge &edge = p->edges[e];
		edge.connected = nullptr;
		edge.connected_edge = -1;
		_set_link(p, e, Link::none, 0);
	}

	void _drop_empty_pending(Connection &c) {
		if (c.pending->empty()) {
			memdelete(c.pending);
			c.pending = nullptr;
			pending_lists--;
		}
	}

	// Edge j of polygon p leaves its entry: a waiting edge just leaves the
	// pending list; a joined one frees its place for the oldest waiting edge
	// (`first` moves to the survivor); the only edge erases the entry.
	void _release_edge(const EdgeKey &p_key, Connection &c, Polygon *p, int j) {
		typename Polygon::Edge &edge = p->edges[j];
		if (edge.pending_element) {
			c.pending->erase(edge.pending_element);
			edge.pending_element = nullptr;
			_drop_empty_pending(c);
		} else if (c.second) {
			_disconnect(c.second, c.second_edge);
			_disconnect(c.first, c.first_edge);
			if (c.first == p) {
				c.first = c.second;
				c.first_edge = c.second_edge;
			}
			c.second = nullptr;
			c.second_edge = -1;
			if (c.pending) {
				const ConnectionPending cp = c.pending->front()->get();
				c.pending->pop_front();
				_drop_empty_pending(c);
				c.second = cp.polygon;
				c.second_edge = cp.edge;
				cp.polygon->edges[cp.edge].pending_element = nullptr;
				_connect(c.first, c.first_edge, cp.polygon, cp.edge);
			}
		} else {
			connections.erase(p_key);
		}
	}

	// A number for a polygon of p_n edges, its block cleared (the last one
	// given back first).
	uint32_t _take_number(int p_n) {
		uint32_t number;
		if (free_numbers.size()) {
			number = free_numbers.back();
			free_numbers.pop_back();
		} else {
			number = (uint32_t)blocks.size();
			blocks.emplace_back();
			if constexpr (K::center_in_block) {
				asides.emplace_back();
			} else {
				centers.emplace_back();
			}
			numbered.push_back(nullptr);
		}
		blocks[number] = Block();
		blocks[number].n = (uint32_t)p_n;
		return number;
	}
	void _give_back_number(uint32_t p_number) {
		blocks[p_number] = Block();
		numbered[p_number] = nullptr;
		free_numbers.push_back(p_number);
	}

	static EdgeKey _edge_key(const Polygon &p, int j) {
		return EdgeKey(p.edges[j].vertex_key, p.edges[j + 1 == p.edges.n ? 0 : j + 1].vertex_key);
	}

public:
	// -----------------------------------------------------------------------
	// Registration
	// -----------------------------------------------------------------------

	// The link of a record: `p_node->_build_polygon(p, bounds, edges, links,
	// indices, n, vertices, count)` fills the polygon's keys, centre, winding,
	// boxes and its links' corners from its n indices and says whether it is
	// valid.
	template <class NavNode>
	void link(int p_id, const NavNode *p_node) {
		typename Map<int, NavMesh>::Element *E = meshes.find(p_id);
		if (!E) {
			_report(K::names.link, __LINE__, K::names.unregistered);
			return;
		}
		NavMesh &nm = E->get();
		if (nm.linked) {
			_report(K::names.link, __LINE__, "Condition ' nm.linked ' is true.");
			return;
		}

		print_line("LINK");

		const DVector<Vec> vertices = nm.mesh->get_vertices();
		const int len = vertices.size();
		if (len == 0) {
			return;
		}
		typename DVector<Vec>::Read r = vertices.read();

		// Nothing below calls out, so the resource cannot change under the
		// loop: its polygon count holds throughout. The edges grow with the
		// polygons; the polygons take their slices once all are in.
		const Resource &res = *nm.mesh.ptr();
		const int count = res.get_polygon_count();
		nm.polygons.reserve(count);
		nm.bounds.reserve(count);
		nm.edges.reserve((size_t)count * 4);

		// Numbers in the record's order, the arrays by number grown at most
		// once (and at least twofold), so that each polygon is built into its
		// block where it stays.
		if (free_numbers.size() < (size_t)count) {
			const size_t needed = blocks.size() + count - free_numbers.size();
			if (needed > blocks.capacity()) {
				const size_t numbers = MAX(needed, blocks.capacity() * 2);
				blocks.reserve(numbers);
				if constexpr (K::center_in_block) {
					asides.reserve(numbers);
				} else {
					centers.reserve(numbers);
				}
				numbered.reserve(numbers);
			}
		}

		for (int i = 0; i < count; i++) {
			const Vector<int> &poly = res.get_polygon_indices(i);
			const int plen = poly.size();
			const size_t used = nm.edges.size();
			const size_t used_long = nm.long_links.size();
			nm.edges.resize(used + plen);
			nm.polygons.push_back(Polygon());
			nm.bounds.push_back(PolygonBounds());
			Polygon &p = nm.polygons.back();
			p.owner_mesh = &nm;
			p.edges.e = nm.edges.data() + used; // until the array grows again
			p.edges.n = plen;
			p.number = _take_number(plen);
			Link *links = blocks[p.number].own_links;
			if (plen > (int)block_links) {
				nm.long_numbers.resize(used_long + plen);
				nm.long_links.resize(used_long + plen);
				links = nm.long_links.data() + used_long; // until the array grows again
			}
			if (!p_node->_build_polygon(p, nm.bounds.back(), p.edges.e, links, poly.ptr(), plen, r.ptr(), len)) {
				_give_back_number(p.number);
				nm.polygons.pop_back();
				nm.bounds.pop_back();
				nm.edges.resize(used);
				nm.long_numbers.resize(used_long);
				nm.long_links.resize(used_long);
				_report(K::names.link, __LINE__, "Condition ' !valid ' is true. Continuing..:");
				continue;
			}
		}
		size_t first_edge = 0; // the valid polygons' edges follow each other
		size_t first_long = 0;
		for (Polygon &p : nm.polygons) {
			p.edges.e = nm.edges.data() + first_edge;
			first_edge += p.edges.n;
			if (p.edges.n > (int)block_links) {
				blocks[p.number].across.elsewhere = typename Block::Elsewhere{ nm.long_numbers.data() + first_long, nm.long_links.data() + first_long };
				first_long += p.edges.n;
			}
			if constexpr (K::center_in_block) {
				blocks[p.number].center = p.center;
			} else {
				centers[p.number] = p.center;
			}
			numbered[p.number] = &p;
		}
		polygon_count += (int)nm.polygons.size();

		// The index over the polygons with edges.
		for (uint32_t i = 0; i < nm.polygons.size(); i++) {
			if (nm.polygons[i].edges.n) {
				nm.order.push_back(i);
			}
			if (nm.polygons[i].unbounded) {
				nm.unbounded.push_back(i);
			}
		}
		if (nm.order.size()) {
			_build_tree(nm);
			if constexpr (K::cell_index) {
				_build_cells(nm);
			}
			_top_insert(nm);
		}
		if (nm.unbounded.size()) {
			with_unbounded[nm.id] = &nm;
		}

		for (Polygon &p : nm.polygons) {
			for (int j = 0; j < p.edges.n; j++) {
				_join_edge(_edge_key(p, j), &p, j);
			}
		}

		nm.linked = true;
	}

	void unlink(int p_id) {
		typename Map<int, NavMesh>::Element *E = meshes.find(p_id);
		if (!E) {
			_report(K::names.unlink, __LINE__, K::names.unregistered);
			return;
		}
		NavMesh &nm = E->get();
		if (!nm.linked) {
			_report(K::names.unlink, __LINE__, "Condition ' !nm.linked ' is true.");
			return;
		}

		print_line("UNLINK");

		for (Polygon &p : nm.polygons) {
			for (int j = 0; j < p.edges.n; j++) {
				const EdgeKey ek = _edge_key(p, j);
				Connection *C = connections.getptr(ek);
				if (!C) {
					_report(K::names.unlink, __LINE__, "Condition ' !C ' is true. Continuing..:");
					continue;
				}
				_release_edge(ek, *C, &p, j);
			}
		}

		if (nm.leaf != -1) {
			_top_remove(nm);
		}
		if (nm.unbounded.size()) {
			with_unbounded.erase(nm.id);
		}
		polygon_count -= (int)nm.polygons.size();
		for (const Polygon &p : nm.polygons) {
			free_numbers.push_back(p.number);
			blocks[p.number] = Block();
			numbered[p.number] = nullptr;
		}
		nm.polygons = std::vector<Polygon>();
		nm.bounds = std::vector<PolygonBounds>();
		nm.edges = std::vector<typename Polygon::Edge>();
		nm.long_numbers = std::vector<uint32_t>();
		nm.long_links = std::vector<Link>();
		nm.nodes = std::vector<Node>();
		nm.order = std::vector<uint32_t>();
		nm.cells = Cells();
		nm.unbounded = std::vector<uint32_t>();
		nm.linked = false;
	}

	template <class NavNode>
	int create(const Ref<Resource> &p_mesh, const Xform &p_xform, Object *p_owner, const NavNode *p_node) {
		if (p_mesh.is_null()) {
			_report(K::names.create, __LINE__, "Condition ' p_mesh.is_null() ' is true. returned: -1");
			return -1;
		}
		const int id = next_id++;
		NavMesh &nm = meshes[id];
		nm.id = id;
		nm.owner = p_owner ? p_owner->get_instance_ID() : 0;
		nm.xform = p_xform;
		nm.mesh = p_mesh;
		link(id, p_node);
		return id;
	}

	template <class NavNode>
	void set_transform(int p_id, const Xform &p_xform, const NavNode *p_node) {
		typename Map<int, NavMesh>::Element *E = meshes.find(p_id);
		if (!E) {
			_report(K::names.set_transform, __LINE__, K::names.unregistered);
			return;
		}
		if (E->get().xform == p_xform) {
			return;
		}
		unlink(p_id);
		E->get().xform = p_xform;
		link(p_id, p_node);
	}

	void remove(int p_id) {
		if (!meshes.has(p_id)) {
			_report(K::names.remove, __LINE__, K::names.unregistered);
			return;
		}
		unlink(p_id);
		meshes.erase(p_id);
	}

	const Map<int, NavMesh> &get_meshes() const { return meshes; }
	const ConnectionMap &get_connections() const { return connections; }
	int get_polygon_count() const { return polygon_count; }

	// -----------------------------------------------------------------------
	// Queries
	// -----------------------------------------------------------------------

	// Calls p_visit(polygon) for every linked polygon in scan order.
	template <class Visit>
	void scan(const Visit &p_visit) const {
		for (const typename Map<int, NavMesh>::Element *E = meshes.front(); E; E = E->next()) {
			if (E->get().linked) {
				for (const Polygon &p : E->get().polygons) {
					p_visit(p);
				}
			}
		}
	}

	// The largest magnitude of any filed coordinate (0 for none).
	float extent() const {
		if (top_root == -1) {
			return 0;
		}
		float m = 0;
		for (int k = 0; k < DIM; k++) {
			m = MAX(m, MAX(std::fabs(top[top_root].box.min[k]), std::fabs(top[top_root].box.max[k])));
		}
		return m;
	}

	// How far above its best distance a query keeps looking: a box whose
	// lower bound is no more than this far above the best may hold an
	// element that ties or beats it once both are rounded. Distances between
	// points of magnitude up to p_scale carry rounding errors of a few units
	// in the last place of p_scale (about 1.2e-7 of it each) and of the
	// best; the slack is some five hundred such units.
	static float slack(float p_best, float p_scale) { return (p_best + p_scale) * 6e-5f + 1e-6f; }

	// Depth first over both levels, nearer boxes first: p_bound(box) is a
	// lower bound of whatever the box holds (NaN to pass it by),
	// p_limit() the current limit (a box whose bound exceeds it is passed
	// by), p_visit(polygon) handles each polygon of a leaf whose box was
	// not passed by, with its bounds. Polygons come in no particular order:
	// the visitor breaks ties by scan order itself.
	template <class Bound, class Limit, class Visit>
	void walk(const Bound &p_bound, const Limit &p_limit, const Visit &p_visit) const {
		_walk(p_bound, p_limit, p_visit, nullptr);
	}

	// walk() for a query that looks only at polygons whose filed boxes meet
	// p_in: a record with cells (see Cells) whose cells under p_in are few
	// hands the polygons filed there, and its wide ones, to p_visit instead
	// of descending its tree, whatever their bounds. So p_visit must pass by
	// itself the polygons it has no use for, and may be handed ones whose
	// boxes miss p_in.
	template <class Bound, class Limit, class Visit>
	void walk_in_box(const Box &p_in, const Bound &p_bound, const Limit &p_limit, const Visit &p_visit) const {
		_walk(p_bound, p_limit, p_visit, &p_in);
	}

	// The polygons of nm's cells under p_in, and its wide ones, to p_visit;
	// false (nothing visited) when those cells are more than a few.
	template <class Visit>
	bool _visit_cells(const NavMesh &nm, const Box &p_in, const Visit &p_visit) const {
		const Cells &c = nm.cells;
		int lo[DIM];
		int hi[DIM];
		int count = 1;
		for (int k = 0; k < DIM; k++) {
			// Widened by the reach, and by far more than the rounding of
			// the box's and the centres' sums.
			const float margin = c.reach[k] + (std::fabs(p_in.min[k]) + std::fabs(p_in.max[k]) + c.reach[k]) * 1e-6f;
			lo[k] = c.cell_on(k, p_in.min[k] - margin);
			hi[k] = c.cell_on(k, p_in.max[k] + margin);
			count *= hi[k] - lo[k] + 1;
			if (count > 64) {
				return false;
			}
		}
		const uint32_t *first = c.first.data();
		const uint32_t *items = c.items.data();
		const Polygon *polygons = nm.polygons.data();
		const PolygonBounds *bounds = nm.bounds.data();
		const auto visit_cell = [&](int p_cell) {
			for (uint32_t i = first[p_cell], end = first[p_cell + 1]; i < end; i++) {
				p_visit(polygons[items[i]], bounds[items[i]]);
			}
		};
		if constexpr (DIM == 3) {
			for (int z = lo[2]; z <= hi[2]; z++) {
				for (int y = lo[1]; y <= hi[1]; y++) {
					const int row = (z * c.dims[1] + y) * c.dims[0];
					for (int x = lo[0]; x <= hi[0]; x++) {
						visit_cell(row + x);
					}
				}
			}
		} else {
			for (int y = lo[1]; y <= hi[1]; y++) {
				for (int x = lo[0]; x <= hi[0]; x++) {
					visit_cell(y * c.dims[0] + x);
				}
			}
		}
		for (uint32_t i : c.wide) {
			p_visit(polygons[i], bounds[i]);
		}
		return true;
	}

	template <class Bound, class Limit, class Visit>
	void _walk(const Bound &p_bound, const Limit &p_limit, const Visit &p_visit, const Box *p_in) const {
		if (top_root == -1) {
			return;
		}
		// The stack's entries are kept through a local pointer and count:
		// the visitor's stores could reach a member vector's own ends,
		// which would then be read again and written back at every step.
		// Each step takes one entry and puts back at most two; the storage
		// doubles when two more might not fit, and is kept for the next
		// walk.
		std::vector<WalkEntry> &storage = walk_stack;
		if (storage.size() < 4) {
			storage.resize(4);
		}
		WalkEntry *stack = storage.data();
		size_t room = storage.size();
		size_t size = 0;
		const float root_bound = p_bound(top[top_root].box);
		if (!(root_bound <= p_limit())) {
			return;
		}
		stack[size++] = WalkEntry{ nullptr, top_root, root_bound };
		while (size) {
			const WalkEntry w = stack[--size];
			if (!(w.bound <= p_limit())) {
				continue;
			}
			if (size + 2 > room) {
				storage.resize(room * 2);
				stack = storage.data();
				room = storage.size();
			}
			const Box *ca;
			const Box *cb;
			WalkEntry ea;
			WalkEntry eb;
			if (!w.mesh) {
				const TopNode &n = top[w.node];
				if (n.mesh) {
					stack[size++] = WalkEntry{ n.mesh, 0, w.bound };
					continue;
				}
				ca = &top[n.child1].box;
				cb = &top[n.child2].box;
				ea = WalkEntry{ nullptr, n.child1, 0 };
				eb = WalkEntry{ nullptr, n.child2, 0 };
			} else {
				if constexpr (K::cell_index) {
					if (p_in && w.node == 0 && !w.mesh->cells.first.empty() && _visit_cells(*w.mesh, *p_in, p_visit)) {
						continue;
					}
				}
				const Node &n = w.mesh->nodes[w.node];
				if (n.a < 0) {
					const uint32_t *order = w.mesh->order.data() + ~n.a;
					for (int i = 0; i < n.b; i++) {
						p_visit(w.mesh->polygons[order[i]], w.mesh->bounds[order[i]]);
					}
					continue;
				}
				ca = &w.mesh->nodes[n.a].box;
				cb = &w.mesh->nodes[n.b].box;
				ea = WalkEntry{ w.mesh, n.a, 0 };
				eb = WalkEntry{ w.mesh, n.b, 0 };
			}
			ea.bound = p_bound(*ca);
			eb.bound = p_bound(*cb);
			const float limit = p_limit();
			const bool take_a = ea.bound <= limit;
			const bool take_b = eb.bound <= limit;
			// The nearer one last, so that it comes off first.
			if (take_a && take_b) {
				if (ea.bound < eb.bound) {
					stack[size++] = eb;
					stack[size++] = ea;
				} else {
					stack[size++] = ea;
					stack[size++] = eb;
				}
			} else if (take_a) {
				stack[size++] = ea;
			} else if (take_b) {
				stack[size++] = eb;
			}
		}
	}

	// Calls p_visit(polygon) for the polygons of the meshes with unbounded
	// polygons (see NavMesh::unbounded).
	template <class Visit>
	void visit_unbounded(const Visit &p_visit) const {
		for (const typename Map<int, const NavMesh *>::Element *E = with_unbounded.front(); E; E = E->next()) {
			for (uint32_t i : E->get()->unbounded) {
				p_visit(E->get()->polygons[i]);
			}
		}
	}

	// Whether polygon a comes before b in scan order.
	static bool before(const Polygon *a, const Polygon *b) {
		if (!b) {
			return true;
		}
		if (a->owner_mesh != b->owner_mesh) {
			return a->owner_mesh->id < b->owner_mesh->id;
		}
		return a < b; // one record's array
	}

	// The path search from p_begin until p_end is first reached: the first
	// ring takes every connected edge of p_begin (a polygon reached twice
	// keeps the later values), then the open list picks the polygon of least
	// cost (route cost so far plus the distance from its centre to
	// p_end_point) and looks at its neighbours: a neighbour not reached yet
	// takes the route and enters the open list, one reached already takes it
	// when it is shorter (strictly), and reaching p_end ends the search at
	// once. p_step(mark of p, link i of p, link i + 1 (link 0 after the last),
	// base, entry) is the route cost to the polygon across link i of p when
	// p's is `base`, and sets where the route enters it (2D); p_enter(mark,
	// entry) keeps that, first with p_begin_entry for p_begin.
	// p_floor(mark of p, link i, link i + 1, base) is no more than p_step
	// gives for the same links and base, in float: a polygon reached already
	// at no more than that is passed by without the step. False when the
	// end cannot be reached. p_plain picks with the plain list (see
	// navigation_open_list.h) and takes every step, so that the tests hold
	// the floor to the full steps. The route found goes to r_chain (see
	// route()).
	template <class Step, class Floor, class Enter>
	bool search(Polygon *p_begin, Polygon *p_end, const Vec &p_end_point, const Vec &p_begin_entry, bool p_plain, const Step &p_step, const Floor &p_floor, const Enter &p_enter, Vector<Polygon *> &r_chain) {
		begin_search();
		const auto no_floor = [](const Mark &, const Link &, const Link &, float p_base) { return p_base; };
		const bool found = p_plain ? _search(plain_list, p_begin, p_end, p_end_point, p_begin_entry, p_step, no_floor, p_enter) : _search(open_list, p_begin, p_end, p_end_point, p_begin_entry, p_step, p_floor, p_enter);
		return found && route(p_end, p_begin, r_chain);
	}

	// The search itself over the given open list.
	template <class List, class Step, class Floor, class Enter>
	bool _search(List &p_list, Polygon *p_begin, Polygon *p_end, const Vec &p_end_point, const Vec &p_begin_entry, const Step &p_step, const Floor &p_floor, const Enter &p_enter) {
		Block *const bk = blocks.data();
		const Vec *const ct = centers.data();
		Aside *const as = asides.data();
		const uint32_t current = stamp;
		const auto cost = [bk](uint32_t p_number) { return bk[p_number].distance + bk[p_number].rest; };
		// First reached by the running search: no open-list entry, its
		// estimate's remaining distance.
		// The reference mode reads the centre from the polygon's record, so
		// that the tests that hold the searches to each other also hold the
		// copy the search reads to the record.
		const auto center = [&](uint32_t p_number, const Mark &m) -> const Vec & {
			if constexpr (std::is_same_v<List, decltype(plain_list)>) {
				return numbered[p_number]->center;
			} else if constexpr (K::center_in_block) {
				return m.center;
			} else {
				return ct[p_number];
			}
		};
		const auto set_route = [&](uint32_t p_number, Mark &m, uint32_t p_parent, uint32_t p_via) {
			if constexpr (K::center_in_block) {
				as[p_number].route = Route{ p_parent, p_via };
			} else {
				m.parent = p_parent;
				m.via = p_via;
			}
		};
		const auto reach = [this, current, &center, &p_end_point](uint32_t p_number, Mark &m) {
			if (m.stamp != current) {
				m.stamp = current;
				_open_of(p_number) = List::none;
				m.rest = distance(center(p_number, m), p_end_point);
			}
		};
		// Each polygon is appended at most once after the first ring, which
		// appends one entry per edge of p_begin.
		p_list.reset(&_open_of(0), blocks.size() + bk[p_begin->number].n);
		const uint32_t end = p_end->number;
		bool found = false;
		bool top = false; // see NavigationOpenList::pick()
		Vec entry;
		p_enter(bk[p_begin->number], p_begin_entry);

		// With K::ask_at_reach, a polygon's neighbours' blocks are asked for
		// when it is first reached, while its block's first line (its mark
		// and its numbers) is at hand. It is expanded later, on a wide mesh
		// much later (on open grids of 128 to 240 cells a side, some 130 to
		// 250 expansions on, on average), and its tests then find those
		// blocks in the cache even when they came from memory. Else they are
		// asked for at its expansion, some 20 instructions before the first
		// test, which costs fewer instructions and is enough when the blocks
		// come from a nearer cache. Numbers past the last (of fewer than
		// block_links) are 0, whose block every search reads anyway. The rest
		// of a reached polygon's own block (its links) comes in beside the
		// line.
		const auto ask_neighbours = [bk](const Block &b) {
			if (__builtin_expect(b.n <= block_links, 1)) {
				for (uint32_t k = 0; k < block_links; k++) {
					__builtin_prefetch(&bk[b.across.own[k]]);
				}
			}
		};
		const auto ask_ahead = [&](const Block &b) {
			if constexpr (K::ask_at_reach) {
				ask_neighbours(b);
			}
			if constexpr (sizeof(Block) > 64) {
				__builtin_prefetch(reinterpret_cast<const char *>(&b) + 64);
			}
		};

		const Block &begin_block = bk[p_begin->number];
		const uint32_t *begin_numbers = begin_block.numbers_ptr();
		const Link *begin_links = begin_block.links_ptr();
		for (uint32_t i = 0; i < begin_block.n; i++) {
			const uint32_t across = begin_numbers[i];
			if (across == Link::none) {
				continue;
			}
			Block &m = bk[across];
			if (m.stamp != current) {
				ask_ahead(m);
			}
			reach(across, m);
			set_route(across, m, p_begin->number, i);
			m.distance = p_step(begin_block, begin_links[i], begin_links[i + 1 == begin_block.n ? 0 : i + 1], 0.0f, entry);
			p_enter(m, entry);
			p_list.cost_changed(across, cost(across), top);
			p_list.append(across, cost(across), top);
			found = found || across == end;
		}

		while (!found) {
			// Nothing left, or nothing with a cost below 1e30 (non-finite
			// centres or entries): no route.
			uint32_t number = 0;
			if (p_list.is_empty() || !p_list.pick(cost, number)) {
				return false;
			}
			top = true;
			const Block &pb = bk[number];
			const float base = pb.distance;
			const uint32_t n = pb.n;
			if constexpr (!K::ask_at_reach) {
				ask_neighbours(pb);
			}
			// The neighbour across edge i, when the first test has not passed
			// it by: true when it is the end.
			const auto relax = [&](uint32_t i, uint32_t across, const Link *links) __attribute__((always_inline)) {
				Block &m = bk[across];
				const Link &link = links[i];
				const Link &next = links[i + 1 == n ? 0 : i + 1];
				// Most of the rest that were reached already are reached as
				// short again, not shorter (routes of equal length on a grid).
				if (m.stamp == current && !(p_floor(pb, link, next, base) < m.distance)) {
					return false;
				}
				const float distance = p_step(pb, link, next, base, entry);
				if (m.stamp != current) {
					ask_ahead(m);
					m.stamp = current;
					m.rest = NavigationGraph::distance(center(across, m), p_end_point);
					set_route(across, m, number, i);
					m.distance = distance;
					p_enter(m, entry);
					p_list.append_first(across, cost(across), top);
					return across == end;
				}
				if (distance < m.distance) {
					m.distance = distance;
					set_route(across, m, number, i);
					p_enter(m, entry);
					p_list.cost_changed(across, cost(across), top);
				}
				return false;
			};
			// A step adds a cost of at least 0 (or NaN) to the base, so a
			// polygon reached already at no more than the base is not reached
			// shorter through p (nor is none, at -inf). About half the
			// neighbours leave at this test.
			const auto passed_by = [&](uint32_t across) __attribute__((always_inline)) {
				const Mark &m = bk[across];
				return m.stamp == current && !(base < m.distance);
			};
			if (__builtin_expect(n <= block_links, 1)) {
				// All block_links places, unrolled, each at its own offset in
				// the block: a place past the last edge names number 0, which
				// the first test passes by.
#pragma GCC unroll 4
				for (uint32_t i = 0; i < block_links; i++) {
					const uint32_t across = pb.across.own[i];
					if (__builtin_expect(!passed_by(across), 0) && relax(i, across, pb.own_links)) {
						found = true;
						break;
					}
				}
			} else {
				const uint32_t *const numbers = pb.across.elsewhere.numbers;
				const Link *const links = pb.across.elsewhere.links;
				for (uint32_t i = 0; i < n; i++) {
					const uint32_t across = numbers[i];
					if (!passed_by(across) && relax(i, across, links)) {
						found = true;
						break;
					}
				}
			}
			if (!found) {
				p_list.remove(number, cost, top);
			}
		}
		return true;
	}

	// The route a search found, end to begin: from a polygon the next is the
	// one it was reached from, and its entry edge, which goes into its record
	// for the funnel, the edge across from that polygon's link it was reached
	// through. Every polygon appears at most once on a sound chain; the bound
	// stops a chain that non-finite costs might have bent into a loop (false
	// then).
	bool route(Polygon *p_end, Polygon *p_begin, Vector<Polygon *> &r_chain) {
		for (Polygon *p = p_end; p != p_begin;) {
			const Route &m = _route_of(p->number);
			Polygon *from = numbered[m.parent];
			if (r_chain.size() > polygon_count || !from) {
				return false;
			}
			p->entry_edge = from->edges[m.via].connected_edge;
			if (p->entry_edge < 0) {
				return false;
			}
			r_chain.push_back(p);
			p = from;
		}
		r_chain.push_back(p_begin);
		return true;
	}

	// The path without straightening: the end point, the middles of the
	// chain's entry edges (p_vertex(polygon, i) giving corner i), the begin
	// point; then reversed, begin first.
	template <class V>
	static Vector<Vec> midpoint_path(const Vector<Polygon *> &p_chain, const Vec &p_end, const Vec &p_begin, const V &p_vertex) {
		Vector<Vec> path;
		path.push_back(p_end);
		for (int i = 0; i < p_chain.size() - 1; i++) {
			const Polygon *p = p_chain[i];
			const int e = p->entry_edge;
			path.push_back((p_vertex(*p, e) + p_vertex(*p, (e + 1) % p->edges.size())) * 0.5);
		}
		path.push_back(p_begin);
		path.invert();
		return path;
	}

	// String pulling over a route's portals from the end back to the begin,
	// appended to r_path and then reversed (begin first). Portal of chain
	// polygon P: for the begin polygon (the chain's last) both sides are the
	// begin point; else its entry edge's corners, swapped when P is
	// clockwise. The kind gives p_f.vertex(polygon, i), p_f.side(a, b, c),
	// p_f.at_apex(portal, apex) (a portal that has not left the apex),
	// p_f.close(path, apex polygon, new apex, its polygon) (what the funnel
	// appends when it closes on a portal point) and p_f.finish(path, begin).
	// Positions along the chain are chain indices, so a restart at an apex
	// goes back to the portal's polygon without pointers.
	template <class F>
	static void pull_string(const Vector<Polygon *> &p_chain, const Vec &p_end, const Vec &p_begin, const F &p_f, Vector<Vec> &r_path) {
		r_path.push_back(p_end);
		Vec apex_point = p_end;
		Vec portal_left = apex_point;
		Vec portal_right = apex_point;
		int left_poly = 0;
		int right_poly = 0;
		int apex_poly = 0;
		const int last = p_chain.size() - 1;
		for (int pi = 0; pi <= last;) {
			const Polygon *p = p_chain[pi];
			Vec left;
			Vec right;
			if (pi == last) {
				left = p_begin;
				right = p_begin;
			} else {
				const int e = p->entry_edge;
				left = p_f.vertex(*p, e);
				right = p_f.vertex(*p, (e + 1) % p->edges.size());
				if (p->clockwise) {
					SWAP(left, right);
				}
			}

			bool skip_right = false;
			if (p_f.side(apex_point, portal_left, left) >= 0) {
				if (p_f.at_apex(portal_left, apex_point) || p_f.side(apex_point, left, portal_right) > 0) {
					portal_left = left;
					left_poly = pi;
				} else {
					p_f.close(r_path, p_chain[apex_poly], portal_right, p_chain[right_poly]);
					apex_point = portal_right;
					pi = right_poly;
					apex_poly = right_poly;
					left_poly = right_poly;
					portal_left = apex_point;
					skip_right = true;
				}
			}
			if (!skip_right && p_f.side(apex_point, portal_right, right) <= 0) {
				if (p_f.at_apex(portal_right, apex_point) || p_f.side(apex_point, right, portal_left) < 0) {
					portal_right = right;
					right_poly = pi;
				} else {
					p_f.close(r_path, p_chain[apex_poly], portal_left, p_chain[left_poly]);
					apex_point = portal_left;
					pi = left_poly;
					apex_poly = left_poly;
					right_poly = left_poly;
					portal_right = apex_point;
				}
			}
			if (pi == last) {
				break;
			}
			pi++;
		}
		p_f.finish(r_path, p_begin);
		r_path.invert();
	}

	// a.distance_to(b), its root taken in float: the float root of a float
	// is the double root rounded to float, so the bits are the same. With
	// SSE the root is the instruction itself, which sets no errno, so it
	// needs no test of its argument around it; it is taken in the value's
	// own register (through a vector, the compiler first clears the lanes
	// above the value by way of a general register: two more instructions).
	static float distance(const Vec &a, const Vec &b) { return root(a.distance_squared_to(b)); }
	static float root(float p_v) {
#if defined(__SSE2__) && defined(__GNUC__)
		__asm__("sqrtss %0, %0"
		        : "+x"(p_v));
		return p_v;
#else
		return std::sqrt(p_v);
#endif
	}

	// Starts a path search: no polygon counts as reached.
	void begin_search() {
		stamp++;
		if (stamp == 0) {
			// Wrapped: clear every stamp once.
			for (Block &b : blocks) {
				b.stamp = 0;
			}
			stamp = 1;
		}
		blocks[Link::none].stamp = stamp;
		blocks[Link::none].distance = -std::numeric_limits<float>::infinity();
	}
	// The polygon's links, edge by edge.
	const Link *links_of(const Polygon *p) const { return blocks[p->number].links_ptr(); }

	NavigationGraph() {}
	~NavigationGraph() {
		for (const EdgeKey *k = pending_lists ? connections.next(nullptr) : nullptr; k; k = connections.next(k)) {
			Connection *c = connections.getptr(*k);
			if (c->pending) {
				memdelete(c->pending);
			}
		}
	}
	NavigationGraph(const NavigationGraph &) = delete;
	NavigationGraph &operator=(const NavigationGraph &) = delete;
};

#endif // ORVANE_SCENE_3D_NAVIGATION_GRAPH_H
