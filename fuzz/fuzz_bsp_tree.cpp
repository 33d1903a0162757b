// BSP trees from outside parts (node list, plane list, box) and from faces:
// construction must refuse trees whose walk would never end, and every point
// test must end, whatever the indices.
//
// Input: byte 0 picks the form (even: parts, odd: faces). Parts: a node
// count, then 3 × uint16 per node (plane, under, over; values ≥ 0xFFF0 map to
// the leaf markers so that leaves are common), a plane count, 4 × int16 per
// plane; then query points. Faces: a face count (at most 24), 9 × int16 per
// face in units of 0.01; then query points.

#include "core/math/bsp_tree.h"
#include "fuzz/fuzz_core_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_core_setup();
	FuzzReader in(data, size);
	auto vec = [&]() { real_t x = in.i16() * 0.01f, y = in.i16() * 0.01f; return Vector3(x, y, in.i16() * 0.01f); };

	BSP_Tree tree;
	if (in.u8() & 1) {
		int face_count = in.u8() % 25;
		DVector<Face3> faces;
		for (int i = 0; i < face_count; i++) {
			Vector3 a = vec(), b = vec();
			faces.push_back(Face3(a, b, vec()));
		}
		tree = BSP_Tree(faces, 0.1f);
	} else {
		auto child = [&]() -> uint16_t {
			uint16_t v = in.u16();
			if (v >= 0xFFF0) {
				return (v & 1) ? BSP_Tree::LEAF_INSIDE : BSP_Tree::LEAF_OUTSIDE;
			}
			return v % 64;
		};
		int node_count = in.u8();
		Vector<BSP_Tree::Node> nodes;
		for (int i = 0; i < node_count; i++) {
			BSP_Tree::Node n;
			n.plane = in.u16() % 16;
			n.under = child();
			n.over = child();
			nodes.push_back(n);
		}
		int plane_count = in.u8() % 16;
		Vector<Plane> planes;
		for (int i = 0; i < plane_count; i++) {
			real_t a = in.i16() * 0.01f, b = in.i16() * 0.01f, c = in.i16() * 0.01f;
			planes.push_back(Plane(Vector3(a, b, c), in.i16() * 0.01f));
		}
		tree = BSP_Tree(nodes, planes, AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)));
	}

	Vector3 points[8];
	int count = 0;
	while (in.remaining() && count < 8) {
		points[count] = vec();
		tree.point_is_inside(points[count]);
		count++;
	}
	tree.get_points_inside(points, count);
	return 0;
}
