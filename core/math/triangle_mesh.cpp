#include "core/math/triangle_mesh.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/sort.h"
#include "core/vector.h"

// Builds the hierarchy over p_refs[p_from .. p_from + p_count) and returns
// the index of its top node. Inner nodes are appended at r_node_counter after
// both their subtrees.
int TriangleMesh::_create_bvh(BVH *p_nodes, BVH **p_refs, int p_from, int p_count, int p_depth, int &r_node_counter) {
	if (p_depth > tree_depth) {
		tree_depth = p_depth;
	}
	if (p_count == 1) {
		return p_refs[p_from] - p_nodes;
	} else if (p_count == 0) {
		return -1;
	}

	AABB box = p_refs[p_from]->bounds;
	for (int i = 1; i < p_count; i++) {
		box.merge_with(p_refs[p_from + i]->bounds);
	}

	int li = box.get_longest_axis_index();
	switch (li) {
		case Vector3::AXIS_X: {
			SortArray<BVH *, BVHCmpX> sort_x;
			sort_x.select_nth(p_from, p_from + p_count, p_from + p_count / 2, p_refs);
		} break;
		case Vector3::AXIS_Y: {
			SortArray<BVH *, BVHCmpY> sort_y;
			sort_y.select_nth(p_from, p_from + p_count, p_from + p_count / 2, p_refs);
		} break;
		default: {
			SortArray<BVH *, BVHCmpZ> sort_z;
			sort_z.select_nth(p_from, p_from + p_count, p_from + p_count / 2, p_refs);
		} break;
	}

	int lower = _create_bvh(p_nodes, p_refs, p_from, p_count / 2, p_depth + 1, r_node_counter);
	int upper = _create_bvh(p_nodes, p_refs, p_from + p_count / 2, p_count - p_count / 2, p_depth + 1, r_node_counter);

	int index = r_node_counter++;
	BVH *node = &p_nodes[index];
	node->bounds = box;
	node->middle = box.pos + box.size * 0.5;
	node->triangle = -1;
	node->lower_child = lower;
	node->upper_child = upper;
	return index;
}

void TriangleMesh::create(const DVector<Vector3> &p_faces) {
	created = false;

	int fc = p_faces.size();
	// clang-format off
	CHECK_COND(!fc || ((fc%3) != 0));
	// clang-format on
	fc /= 3;
	// Node indices must fit the 29 index bits of a query stack word.
	CHECK_COND(fc > MAX_TRIANGLES);

	triangle_records.resize(fc);
	nodes.resize(fc * 3); // Room to spare; the hierarchy needs 2n − 1.

	Map<Vector3, int> db;
	int node_counter = fc;
	{
		DVector<Vector3>::Read r = p_faces.read();
		DVector<Triangle>::Write w = triangle_records.write();
		DVector<BVH>::Write bw = nodes.write();
		const Vector3 *facesr = r.ptr();
		Triangle *trianglesw = w.ptr();
		BVH *bvhw = bw.ptr();

		for (int i = 0; i < fc; i++) {
			Triangle &f = trianglesw[i];
			const Vector3 *v = &facesr[i * 3];

			for (int j = 0; j < 3; j++) {
				Vector3 vs = v[j].snapped(0.0001);
				int vidx;
				Map<Vector3, int>::Element *E = db.find(vs);
				if (E) {
					vidx = E->get();
				} else {
					vidx = db.size();
					db[vs] = vidx;
				}
				f.corner_indices[j] = vidx;
				if (j == 0) {
					bvhw[i].bounds.pos = vs;
					bvhw[i].bounds.size = Vector3();
				} else {
					bvhw[i].bounds.expand_to(vs);
				}
			}

			f.unit_normal = Face3(v[0], v[1], v[2]).get_plane().normal;

			bvhw[i].lower_child = -1;
			bvhw[i].upper_child = -1;
			bvhw[i].triangle = i;
			bvhw[i].middle = bvhw[i].bounds.pos + bvhw[i].bounds.size * 0.5;
		}

		merged_vertices.resize(db.size());
		DVector<Vector3>::Write vw = merged_vertices.write();
		Vector3 *verticesw = vw.ptr();
		for (Map<Vector3, int>::Element *E = db.front(); E; E = E->next()) {
			verticesw[E->get()] = E->key();
		}

		Vector<BVH *> refs;
		refs.resize(fc);
		BVH **refsw = &refs[0];
		for (int i = 0; i < fc; i++) {
			refsw[i] = &bvhw[i];
		}

		tree_depth = 0;
		_create_bvh(bvhw, refsw, 0, fc, 1, node_counter);
	}
	nodes.resize(node_counter); // The accessors above are released by now.

	created = true;
}

namespace {

// A query stack word: visit state in the top three bits, node index below.
enum {
	TEST_AABB_BIT = 0,
	VISIT_LEFT_BIT = 1,
	VISIT_RIGHT_BIT = 2,
	VISIT_DONE_BIT = 3,
	VISITED_BIT_SHIFT = 29,
	NODE_IDX_MASK = (1 << VISITED_BIT_SHIFT) - 1,
	VISITED_BIT_MASK = ~NODE_IDX_MASK,
};

// Walks the hierarchy depth first, lower subtree before upper. p_test(node)
// says whether a node's box is hit; p_leaf(triangle) handles a hit leaf.
template <class TestFunc, class LeafFunc>
void _walk(const TriangleMesh::BVH *p_nodes, int p_node_count, int p_depth, TestFunc p_test, LeafFunc p_leaf) {
	if (p_node_count == 0 || p_depth <= 0 || p_depth > TriangleMesh::MAX_DEPTH) {
		return; // Never created: no root to start from.
	}
	uint32_t stack[TriangleMesh::MAX_DEPTH];
	int level = 0;
	stack[0] = (p_node_count - 1) | (TEST_AABB_BIT << VISITED_BIT_SHIFT);

	while (true) {
		uint32_t node = stack[level] & NODE_IDX_MASK;
		const TriangleMesh::BVH &b = p_nodes[node];
		bool done = false;

		switch (stack[level] >> VISITED_BIT_SHIFT) {
			case TEST_AABB_BIT: {
				if (!p_test(b)) {
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else if (b.triangle >= 0) {
					p_leaf(b.triangle);
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else {
					stack[level] = (VISIT_LEFT_BIT << VISITED_BIT_SHIFT) | node;
				}
				continue;
			}
			case VISIT_LEFT_BIT: {
				stack[level] = (VISIT_RIGHT_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = b.lower_child | (TEST_AABB_BIT << VISITED_BIT_SHIFT);
				level++;
				continue;
			}
			case VISIT_RIGHT_BIT: {
				stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = b.upper_child | (TEST_AABB_BIT << VISITED_BIT_SHIFT);
				level++;
				continue;
			}
			case VISIT_DONE_BIT: {
				if (level == 0) {
					done = true;
					break;
				}
				level--;
				continue;
			}
		}
		if (done) {
			break;
		}
	}
}

// The hit nearest along p_dir among the faces whose boxes p_box_hit accepts;
// p_face_hit intersects one face. The normal faces against p_dir. p_far is
// the distance a first hit must beat.
template <class BoxHit, class FaceHit>
bool _nearest_hit(const DVector<TriangleMesh::Triangle> &p_triangles, const DVector<Vector3> &p_vertices, const DVector<TriangleMesh::BVH> &p_nodes, int p_depth, const Vector3 &p_dir, real_t p_far, BoxHit p_box_hit, FaceHit p_face_hit, Vector3 &r_point, Vector3 &r_normal) {
	real_t d = p_far;
	bool inters = false;

	DVector<TriangleMesh::Triangle>::Read trianglesr = p_triangles.read();
	DVector<Vector3>::Read verticesr = p_vertices.read();
	DVector<TriangleMesh::BVH>::Read bvhr = p_nodes.read();
	const TriangleMesh::Triangle *triangleptr = trianglesr.ptr();
	const Vector3 *vertexptr = verticesr.ptr();

	_walk(bvhr.ptr(), p_nodes.size(), p_depth, p_box_hit, [&](int t) {
		const TriangleMesh::Triangle &s = triangleptr[t];
		Face3 f3(vertexptr[s.corner_indices[0]], vertexptr[s.corner_indices[1]], vertexptr[s.corner_indices[2]]);
		Vector3 res;
		if (p_face_hit(f3, &res)) {
			real_t nd = p_dir.dot(res);
			if (nd < d) {
				d = nd;
				r_point = res;
				r_normal = f3.get_plane().normal;
				inters = true;
			}
		}
	});

	if (inters && p_dir.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

} // namespace

bool TriangleMesh::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	const Vector3 rel = p_end - p_begin;
	Vector3 dir = rel.normalized();
	// A segment shorter than about 1e-19 squares to zero, and so did its
	// direction, which left the normal of a hit (on a triangle large enough
	// to be hit by it) facing either way: it is scaled up by 2^100 first.
	if (dir == Vector3() && rel != Vector3()) {
		dir = (rel * 1267650600228229401496703205376.0f).normalized();
	}
	return _nearest_hit(
			triangle_records, merged_vertices, nodes, tree_depth, dir, 1e10,
			[&](const BVH &b) { return b.bounds.intersects_segment(p_begin, p_end); },
			[&](const Face3 &f, Vector3 *r_res) { return f.intersects_segment(p_begin, p_end, r_res); },
			r_point, r_normal);
}

bool TriangleMesh::intersect_ray(const Vector3 &p_begin, const Vector3 &p_dir, Vector3 &r_point, Vector3 &r_normal) const {
	return _nearest_hit(
			triangle_records, merged_vertices, nodes, tree_depth, p_dir, 1e20,
			[&](const BVH &b) { return b.bounds.intersects_ray(p_begin, p_dir); },
			[&](const Face3 &f, Vector3 *r_res) { return f.intersects_ray(p_begin, p_dir, r_res); },
			r_point, r_normal);
}

Vector3 TriangleMesh::get_area_normal(const AABB &p_aabb) const {
	Vector3 n;
	int n_count = 0;

	DVector<Triangle>::Read trianglesr = triangle_records.read();
	DVector<BVH>::Read bvhr = nodes.read();
	const Triangle *triangleptr = trianglesr.ptr();

	_walk(
			bvhr.ptr(), nodes.size(), tree_depth,
			[&](const BVH &b) { return b.bounds.intersects(p_aabb); },
			[&](int t) {
				n += triangleptr[t].unit_normal;
				n_count++;
			});

	if (n_count > 0) {
		n *= 1.0 / n_count;
	}
	return n;
}

DVector<Face3> TriangleMesh::get_faces() const {
	if (!created) {
		return DVector<Face3>();
	}
	DVector<Face3> faces;
	int ts = triangle_records.size();
	faces.resize(ts);

	DVector<Face3>::Write w = faces.write();
	DVector<Triangle>::Read r = triangle_records.read();
	DVector<Vector3>::Read rv = merged_vertices.read();
	for (int i = 0; i < ts; i++) {
		for (int j = 0; j < 3; j++) {
			w[i].vertices[j] = rv[r[i].corner_indices[j]];
		}
	}
	return faces;
}
