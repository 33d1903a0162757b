// Polygon partition operations on fuzzed polygon lists.
//
// Input: an operation byte, a mode byte, then polygons. Each polygon is a
// header byte (low 6 bits: point count, bit 6: hole flag) followed by its
// points. Mode bit 0 clear: a point is two signed bytes, small integers, so
// every area below is exact in double. Mode bit 0 set: a point is two raw
// little-endian floats (NaN, infinities, huge values).
//
// Every operation must return; on success with integer points the pieces'
// signed areas add up exactly to the input's (each algorithm only ever cuts
// along chords between ring vertices, or bridges rings, which keeps the
// shoelace sum). Non-finite input must be refused with nothing appended.

#include "core/error_macros.h"
#include "core/math/triangulator.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static const int MAX_POINTS = 96; // The optimal algorithms are cubic.

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static double area_of(const TriangulatorPoly &p_poly) {
	double area = 0;
	const int n = p_poly.GetNumPoints();
	for (int i = 0; i < n; i++) {
		const Vector2 &a = p_poly[i];
		const Vector2 &b = p_poly[(i + 1) % n];
		area += (double)a.x * b.y - (double)a.y * b.x;
	}
	return area * 0.5;
}

static double area_of(const List<TriangulatorPoly> &p_list) {
	double area = 0;
	for (const List<TriangulatorPoly>::Element *E = p_list.front(); E; E = E->next()) {
		area += area_of(E->get());
	}
	return area;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 2) {
		return 0;
	}
	const int operation = data[0] % 12;
	const bool raw = data[1] & 1;
	const size_t point_size = raw ? 8 : 2;
	size_t at = 2;

	List<TriangulatorPoly> polys;
	int total = 0;
	bool all_finite = true;
	bool first_finite = true;
	while (at < size && total < MAX_POINTS) {
		const int header = data[at++];
		int count = header & 63;
		if (count > MAX_POINTS - total) {
			count = MAX_POINTS - total;
		}
		if ((size - at) / point_size < (size_t)count) {
			count = (int)((size - at) / point_size);
		}
		TriangulatorPoly poly;
		poly.Init(count);
		for (int i = 0; i < count; i++, at += point_size) {
			if (raw) {
				float x, y;
				memcpy(&x, data + at, 4);
				memcpy(&y, data + at + 4, 4);
				const bool finite = std::isfinite(x) && std::isfinite(y);
				all_finite = all_finite && finite;
				if (polys.empty()) {
					first_finite = first_finite && finite;
				}
				poly[i] = Vector2(x, y);
			} else {
				poly[i] = Vector2((real_t)(int8_t)data[at], (real_t)(int8_t)data[at + 1]);
			}
		}
		poly.SetHole(header & 64);
		polys.push_back(poly);
		total += count;
	}
	if (polys.empty()) {
		return 0;
	}

	TriangulatorPartition tp;
	const TriangulatorPoly *first = &polys.front()->get();
	List<TriangulatorPoly> out;
	int ok = 0;
	bool single = true; // The operation reads only the first polygon.
	switch (operation) {
		case 0: ok = tp.Triangulate_EC(first, &out); break;
		case 1: ok = tp.Triangulate_EC(&polys, &out); single = false; break;
		case 2: ok = tp.ConvexPartition_HM(first, &out); break;
		case 3: ok = tp.ConvexPartition_HM(&polys, &out); single = false; break;
		case 4: ok = tp.Triangulate_OPT(first, &out); break;
		case 5: ok = tp.ConvexPartition_OPT(first, &out); break;
		case 6: ok = tp.MonotonePartition(&polys, &out); single = false; break;
		case 7: ok = tp.TriangulateMonotone(first, &out); break;
		case 8: ok = tp.Triangulate_MONO(&polys, &out); single = false; break;
		case 9: ok = tp.Triangulate_MONO(first, &out); break;
		case 10: ok = tp.RemoveHoles(&polys, &out); single = false; break;
		default: {
			// Predicates and orientation on the first polygon's points.
			TriangulatorPoly copy = *first;
			copy.SetOrientation(TriangulatorPoly::ORIENTATION_CCW);
			const int n = copy.GetNumPoints();
			for (int i = 0; i + 3 < n; i++) {
				tp.Intersects(copy[i], copy[i + 1], copy[i + 2], copy[i + 3]);
				tp.InCone(copy[i], copy[i + 1], copy[i + 2], copy[i + 3]);
				tp.IsInside(copy[i], copy[i + 1], copy[i + 2], copy[i + 3]);
				tp.Normalize(copy[i] - copy[i + 1]);
			}
			return 0;
		}
	}

	if (ok != 0 && ok != 1) {
		abort();
	}
	if (!(single ? first_finite : all_finite) && (ok || !out.empty())) {
		abort();
	}
	if (!ok || raw) {
		return 0;
	}
	const double expected = single ? area_of(*first) : area_of(polys);
	if (area_of(out) != expected) {
		abort();
	}
	return 0;
}
