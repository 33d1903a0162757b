// BSP trees from outside data, through the dictionary form that scripts and
// resources pass, and from faces: reading must refuse trees whose walk would
// never end, every point test must end whatever the indices, and a tree built
// from faces must come back whole from its own dictionary form.
//
// Input: byte 0 picks the form (mod 3).
//   0: a dictionary made from parts: a flags byte (bit i set drops key i of
//      "nodes", "planes", "aabb", "error_radius"; bit 4: planes as an array of
//      Plane values; bit 5: one node value and one plane value cut off), a
//      node count, 3 × uint16 per node (plane, under, over; values ≥ 0xFFF0
//      map to the leaf markers so that leaves are common), a plane count,
//      4 × int16 per plane.
//   1: a face count (at most 24), 9 × int16 per face in units of 0.01.
//   2: any value in the engine's binary encoding (the rest of the input;
//      no query points).
// Then query points, 3 × int16 each in units of 0.01.

#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/math/bsp_tree.h"
#include "core/os/mutex.h"
#include "core/string_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>

static Variant _dictionary_from_parts(FuzzReader &in) {
	uint8_t flags = in.u8();
	auto child = [&]() -> int {
		uint16_t v = in.u16();
		if (v >= 0xFFF0) {
			return (v & 1) ? BSP_Tree::LEAF_INSIDE : BSP_Tree::LEAF_OUTSIDE;
		}
		return v % 64;
	};
	int node_count = in.u8();
	DVector<int> nodes;
	for (int i = 0; i < node_count; i++) {
		int plane = in.u16() % 16;
		int under = child();
		int over = child();
		nodes.push_back(over);
		nodes.push_back(under);
		nodes.push_back(plane);
	}
	int plane_count = in.u8() % 16;
	DVector<real_t> plane_values;
	Array plane_array;
	for (int i = 0; i < plane_count; i++) {
		real_t a = in.i16() * 0.01f, b = in.i16() * 0.01f, c = in.i16() * 0.01f, d = in.i16() * 0.01f;
		plane_values.push_back(a);
		plane_values.push_back(b);
		plane_values.push_back(c);
		plane_values.push_back(d);
		plane_array.push_back(Plane(Vector3(a, b, c), d));
	}
	if (flags & 32) {
		if (nodes.size()) {
			nodes.resize(nodes.size() - 1);
		}
		if (plane_values.size()) {
			plane_values.resize(plane_values.size() - 1);
		}
	}

	Dictionary dict;
	if (!(flags & 1)) {
		dict["nodes"] = nodes;
	}
	if (!(flags & 2)) {
		dict["planes"] = (flags & 16) ? Variant(plane_array) : Variant(plane_values);
	}
	if (!(flags & 4)) {
		dict["aabb"] = AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200));
	}
	if (!(flags & 8)) {
		dict["error_radius"] = 0.5;
	}
	return Variant(dict);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup(); // also the name table: decoded values may hold names and node paths
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	FuzzReader in(data, size);
	auto vec = [&]() { real_t x = in.i16() * 0.01f, y = in.i16() * 0.01f; return Vector3(x, y, in.i16() * 0.01f); };

	BSP_Tree tree;
	switch (in.u8() % 3) {
		case 0: {
			tree = BSP_Tree(_dictionary_from_parts(in));
		} break;
		case 1: {
			int face_count = in.u8() % 25;
			DVector<Face3> faces;
			for (int i = 0; i < face_count; i++) {
				Vector3 a = vec(), b = vec();
				faces.push_back(Face3(a, b, vec()));
			}
			tree = BSP_Tree(faces, 0.1f);
			BSP_Tree back = BSP_Tree(Variant(tree));
			if (back.get_nodes().size() != tree.get_nodes().size() || back.get_planes().size() != tree.get_planes().size()) {
				fprintf(stderr, "BSP_Tree: the dictionary form lost parts of a built tree\n");
				abort();
			}
		} break;
		default: {
			Variant v;
			if (decode_variant(v, data + in.pos, (int)in.remaining()) == OK) {
				tree = BSP_Tree(v);
			}
			in.pos = size;
		} break;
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
