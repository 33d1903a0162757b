#include "core/math/bsp_tree.h"

#include "core/dictionary.h"
#include "core/error_macros.h"

bool BSP_Tree::_is_acyclic(const Vector<Node> &p_nodes) {
	int node_count = p_nodes.size();
	if (node_count == 0) {
		return true;
	}
	int root = node_count - 1;
	if (root == LEAF_INSIDE || root == LEAF_OUTSIDE) {
		return true; // The walk stops before touching any node.
	}

	// Depth-first search from the root; a child that is still on the current
	// path (state 1) closes a cycle. An entry ~i on the stack marks leaving
	// node i. Children the walk would refuse anyway (out of range) and leaf
	// markers end a path.
	Vector<uint8_t> state;
	state.resize(node_count);
	uint8_t *statew = &state[0];
	for (int i = 0; i < node_count; i++) {
		statew[i] = 0;
	}
	const Node *nodesr = p_nodes.ptr();
	Vector<int> stack;
	stack.push_back(root);
	while (stack.size()) {
		int v = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (v < 0) {
			statew[~v] = 2;
			continue;
		}
		if (statew[v] == 2) {
			continue;
		}
		statew[v] = 1;
		stack.push_back(~v);
		const int children[2] = { nodesr[v].under, nodesr[v].over };
		for (int i = 0; i < 2; i++) {
			int child = children[i];
			if (child >= MAX_NODES || child >= node_count) {
				continue;
			}
			if (statew[child] == 1) {
				return false;
			}
			if (statew[child] == 0) {
				stack.push_back(child);
			}
		}
	}
	return true;
}

BSP_Tree::BSP_Tree(const Vector<Node> &p_nodes, const Vector<Plane> &p_planes, const AABB &p_aabb, real_t p_error_radius) {
	// clang-format off
	CHECK_COND(!_is_acyclic(p_nodes));
	// clang-format on
	nodes = p_nodes;
	planes = p_planes;
	aabb = p_aabb;
	error_radius = p_error_radius;
}

BSP_Tree::BSP_Tree(const Variant &p_variant) {
	Dictionary d = p_variant;
	// clang-format off
	CHECK_COND(!d.has("nodes"));
	CHECK_COND(!d.has("planes"));
	CHECK_COND(!d.has("aabb"));
	CHECK_COND(!d.has("error_radius"));
	// clang-format on

	DVector<int> src_nodes = d["nodes"];
	// clang-format off
	CHECK_COND(src_nodes.size()%3);
	// clang-format on
	// Counted before anything is allocated: every index of a tree lies below
	// the leaf markers.
	int node_count = src_nodes.size() / 3;
	CHECK_COND(node_count > MAX_NODES);

	Vector<Plane> read_planes;
	if (d["planes"].get_type() == Variant::REAL_ARRAY) {
		DVector<real_t> src_planes = d["planes"];
		int plane_count = src_planes.size();
		// clang-format off
		CHECK_COND(plane_count%4);
		// clang-format on
		CHECK_COND(read_planes.resize(plane_count / 4) != OK);
		DVector<real_t>::Read r = src_planes.read();
		for (int i = 0; i < plane_count / 4; i++) {
			read_planes[i] = Plane(Vector3(r[i * 4 + 0], r[i * 4 + 1], r[i * 4 + 2]), r[i * 4 + 3]);
		}
	} else {
		read_planes = d["planes"];
	}

	Vector<Node> read_nodes;
	CHECK_COND(read_nodes.resize(node_count) != OK);
	{
		DVector<int>::Read r = src_nodes.read();
		for (int i = 0; i < node_count; i++) {
			read_nodes[i].over = (uint16_t)r[i * 3 + 0];
			read_nodes[i].under = (uint16_t)r[i * 3 + 1];
			read_nodes[i].plane = (uint16_t)r[i * 3 + 2];
		}
	}
	CHECK_COND(!_is_acyclic(read_nodes));

	nodes = read_nodes;
	planes = read_planes;
	aabb = d["aabb"];
	error_radius = d["error_radius"];
}

BSP_Tree::operator Variant() const {
	Dictionary d;
	d["error_radius"] = error_radius;

	DVector<real_t> plane_values;
	plane_values.resize(planes.size() * 4);
	{
		DVector<real_t>::Write w = plane_values.write();
		for (int i = 0; i < planes.size(); i++) {
			w[i * 4 + 0] = planes[i].normal.x;
			w[i * 4 + 1] = planes[i].normal.y;
			w[i * 4 + 2] = planes[i].normal.z;
			w[i * 4 + 3] = planes[i].d;
		}
	}
	d["planes"] = plane_values;

	DVector<int> node_values;
	node_values.resize(nodes.size() * 3);
	{
		DVector<int>::Write w = node_values.write();
		for (int i = 0; i < nodes.size(); i++) {
			w[i * 3 + 0] = nodes[i].over;
			w[i * 3 + 1] = nodes[i].under;
			w[i * 3 + 2] = nodes[i].plane;
		}
	}
	d["nodes"] = node_values;
	d["aabb"] = aabb;
	return Variant(d);
}

namespace {

// One pending call of the node builder: the builder runs on an explicit
// stack because its depth can reach the face count.
struct _BSPFrame {
	enum {
		STAGE_SPLIT,
		STAGE_OVER,
		STAGE_WAIT_OVER,
		STAGE_UNDER,
		STAGE_WAIT_UNDER,
		STAGE_FINISH,
	};
	Vector<int> indices;
	Vector<int> faces_over;
	Vector<int> faces_under;
	Plane divisor;
	int over_idx = BSP_Tree::LEAF_OUTSIDE;
	int under_idx = BSP_Tree::LEAF_INSIDE;
	int stage = STAGE_SPLIT;
};

} // namespace

// Builds the subtree of the faces p_indices, appending planes and nodes
// (children before parents); returns the index of its top node or -1. A
// vertex counts for a plane only beyond ±p_tolerance. A child subtree that
// fails becomes a leaf (LEAF_OUTSIDE over, LEAF_INSIDE under).
static int _bsp_create_node(const Face3 *p_faces, const Vector<int> &p_indices, Vector<Plane> &p_planes, Vector<BSP_Tree::Node> &p_nodes, double p_tolerance) {
	Vector<_BSPFrame> stack;
	{
		_BSPFrame root;
		root.indices = p_indices;
		stack.push_back(root);
	}

	int ret = -1;
	bool returned = false;

	while (stack.size()) {
		const int top = stack.size() - 1;
		_BSPFrame *fr = &stack[top];

		if (returned) {
			returned = false;
			if (fr->stage == _BSPFrame::STAGE_WAIT_OVER) {
				if (ret >= 0) {
					fr->over_idx = ret;
				}
				fr->stage = _BSPFrame::STAGE_UNDER;
			} else {
				if (ret >= 0) {
					fr->under_idx = ret;
				}
				fr->stage = _BSPFrame::STAGE_FINISH;
			}
		}

		switch (fr->stage) {
			case _BSPFrame::STAGE_SPLIT: {
				// Every frame on the stack, this one included, appends its node
				// when it finishes: a subtree starts only while those still fit,
				// so no node index reaches the leaf markers (nor wraps in the
				// nodes' 16-bit links), and the ancestors above a subtree that
				// hit the limit keep their nodes.
				if (p_nodes.size() + stack.size() > BSP_Tree::MAX_NODES) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_nodes.size() == BSP_Tree::MAX_NODES ' is true. returned: -1");
					ret = -1;
					returned = true;
					stack.resize(top);
					continue;
				}
				if (fr->indices.size() == 0) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_indices.size() == 0 ' is true. returned: -1");
					ret = -1;
					returned = true;
					stack.resize(top);
					continue;
				}

				// The divisor that splits the others most evenly; spanning
				// faces do not count. The first of equal candidates wins.
				const int ic = fr->indices.size();
				const int *indices = fr->indices.ptr();
				int divisor_idx = -1;
				float best = 1e20;
				for (int i = 0; i < ic; i++) {
					Plane p = p_faces[indices[i]].get_plane();
					int num_over = 0, num_under = 0;
					for (int j = 0; j < ic; j++) {
						if (i == j) {
							continue;
						}
						const Face3 &f = p_faces[indices[j]];
						int over = 0, under = 0;
						for (int k = 0; k < 3; k++) {
							real_t d = p.distance_to(f.vertices[k]);
							if (d > p_tolerance) {
								over++;
							} else if (d < -p_tolerance) {
								under++;
							}
						}
						if (over && under) {
							continue; // spanning
						} else if (over) {
							num_over++;
						} else {
							num_under++;
						}
					}
					float relation = (float)(num_over > num_under ? num_over - num_under : num_under - num_over) / (float)ic;
					if (relation < best) {
						best = relation;
						divisor_idx = i;
					}
				}
				if (divisor_idx < 0) {
					_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' divisor_idx<0 ' is true. returned: -1");
					ret = -1;
					returned = true;
					stack.resize(top);
					continue;
				}

				fr->divisor = p_faces[indices[divisor_idx]].get_plane();
				for (int i = 0; i < ic; i++) {
					if (i == divisor_idx) {
						continue;
					}
					const Face3 &f = p_faces[indices[i]];
					int over = 0, under = 0;
					for (int k = 0; k < 3; k++) {
						real_t d = fr->divisor.distance_to(f.vertices[k]);
						if (d > p_tolerance) {
							over++;
						} else if (d < -p_tolerance) {
							under++;
						}
					}
					if (over) {
						fr->faces_over.push_back(indices[i]);
					}
					if (under) {
						fr->faces_under.push_back(indices[i]);
					}
					// A face within the tolerance of the divisor is dropped.
				}
				fr->indices.clear();
				fr->stage = _BSPFrame::STAGE_OVER;
			} break;

			case _BSPFrame::STAGE_OVER: {
				if (fr->faces_over.size()) {
					_BSPFrame child;
					child.indices = fr->faces_over;
					fr->faces_over.clear();
					fr->stage = _BSPFrame::STAGE_WAIT_OVER;
					stack.push_back(child); // May move the frames: fr is stale now.
				} else {
					fr->stage = _BSPFrame::STAGE_UNDER;
				}
			} break;

			case _BSPFrame::STAGE_UNDER: {
				if (fr->faces_under.size()) {
					_BSPFrame child;
					child.indices = fr->faces_under;
					fr->faces_under.clear();
					fr->stage = _BSPFrame::STAGE_WAIT_UNDER;
					stack.push_back(child);
				} else {
					fr->stage = _BSPFrame::STAGE_FINISH;
				}
			} break;

			case _BSPFrame::STAGE_FINISH: {
				int divisor_plane_idx = -1;
				for (int i = 0; i < p_planes.size(); i++) {
					if (p_planes[i].is_almost_like(fr->divisor)) {
						divisor_plane_idx = i;
						break;
					}
				}
				if (divisor_plane_idx == -1) {
					if (p_planes.size() == BSP_Tree::MAX_PLANES) {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_planes.size() == BSP_Tree::MAX_PLANES ' is true. returned: -1");
						ret = -1;
						returned = true;
						stack.resize(top);
						continue;
					}
					divisor_plane_idx = p_planes.size();
					p_planes.push_back(fr->divisor);
				}

				BSP_Tree::Node node;
				node.plane = divisor_plane_idx;
				node.under = fr->under_idx;
				node.over = fr->over_idx;
				p_nodes.push_back(node);
				ret = p_nodes.size() - 1;
				returned = true;
				stack.resize(top);
			} break;

			default: {
				// STAGE_WAIT_* without a returned child cannot happen.
				FAIL_NOW_V(-1);
			}
		}
	}
	return ret;
}

BSP_Tree::BSP_Tree(const DVector<Face3> &p_faces, real_t p_error_radius) {
	int face_count = p_faces.size();
	DVector<Face3>::Read r = p_faces.read();
	const Face3 *faces = r.ptr();

	Vector<int> indices;
	bool first = true;
	for (int i = 0; i < face_count; i++) {
		const Face3 &f = faces[i];
		if (f.is_degenerate()) {
			continue;
		}
		for (int j = 0; j < 3; j++) {
			if (first) {
				aabb.pos = f.vertices[0];
				first = false;
			} else {
				aabb.expand_to(f.vertices[j]);
			}
		}
		indices.push_back(i);
	}

	CHECK_COND(aabb.has_no_area());

	double tolerance = aabb.get_longest_axis_size() * 0.0001;
	int top = _bsp_create_node(faces, indices, planes, nodes, tolerance);
	if (top < 0) {
		nodes.clear();
		planes.clear();
		CHECK_COND(top < 0);
	}
	error_radius = p_error_radius;
}

void BSP_Tree::from_aabb(const AABB &p_aabb) {
	planes.clear();
	for (int i = 0; i < 3; i++) {
		Vector3 n;
		n.set_axis(i, 1);
		planes.push_back(Plane(n, p_aabb.pos.get_axis(i) + p_aabb.size.get_axis(i)));
		n.set_axis(i, -1);
		planes.push_back(Plane(n, -p_aabb.pos.get_axis(i)));
	}

	nodes.clear();
	for (int i = 0; i < 6; i++) {
		Node n;
		n.plane = i;
		n.under = (i == 0) ? LEAF_INSIDE : i - 1;
		n.over = LEAF_OUTSIDE;
		nodes.push_back(n);
	}

	aabb = p_aabb;
	error_radius = 0;
}

bool BSP_Tree::point_is_inside(const Vector3 &p_point) const {
	if (!aabb.has_point(p_point)) {
		return false;
	}
	int node_count = nodes.size();
	if (node_count == 0) {
		return false;
	}
	const Node *nodesptr = nodes.ptr();
	const Plane *planesptr = planes.ptr();
	int plane_count = planes.size();

	int idx = node_count - 1;
	while (true) {
		if (idx == LEAF_OUTSIDE) {
			return false;
		}
		if (idx == LEAF_INSIDE) {
			return true;
		}
		uint16_t plane = nodesptr[idx].plane;
		CHECK_INDEX_V(plane, plane_count, false);
		bool over = planesptr[plane].is_point_over(p_point);
		idx = over ? nodesptr[idx].over : nodesptr[idx].under;
		// clang-format off
		CHECK_COND_V(idx<MAX_NODES && idx>=node_count, false);
		// clang-format on
	}
}

int BSP_Tree::get_points_inside(const Vector3 *p_points, int p_point_count) const {
	int node_count = nodes.size();
	if (node_count == 0) {
		return 0;
	}
	const Node *nodesptr = nodes.ptr();
	const Plane *planesptr = planes.ptr();
	int plane_count = planes.size();

	int pass_count = 0;
	for (int i = 0; i < p_point_count; i++) {
		const Vector3 &point = p_points[i];
		if (!aabb.has_point(point)) {
			continue;
		}
		int idx = node_count - 1;
		bool pass = false;
		while (true) {
			if (idx == LEAF_OUTSIDE) {
				break;
			}
			if (idx == LEAF_INSIDE) {
				pass = true;
				break;
			}
			uint16_t plane = nodesptr[idx].plane;
			CHECK_INDEX_V(plane, plane_count, 0);
			bool over = planesptr[plane].is_point_over(point);
			idx = over ? nodesptr[idx].over : nodesptr[idx].under;
			// clang-format off
			CHECK_COND_V(idx<MAX_NODES && idx>=node_count, 0);
			// clang-format on
		}
		if (pass) {
			pass_count++;
		}
	}
	return pass_count;
}
