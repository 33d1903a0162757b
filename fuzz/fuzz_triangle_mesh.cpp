// Triangle meshes from arbitrary corner lists, then segment, ray and
// area-normal queries against them: every call must end without reading
// outside the mesh, whatever the coordinates (NaN and infinities included).
//
// Input: byte 0 picks the coordinate form (even: int16 in units of 0.01, odd:
// raw float bits); byte 1 the number of corners (any count, so bad counts are
// exercised); then the corners; the rest drives queries, 6 coordinates each.

#include "core/math/triangle_mesh.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_core_setup();
	FuzzReader in(data, size);
	const bool raw = in.u8() & 1;
	auto coord = [&]() -> real_t { return raw ? in.f32() : in.i16() * 0.01f; };
	auto vec = [&]() { real_t x = coord(), y = coord(); return Vector3(x, y, coord()); };

	int corners = in.u8();
	DVector<Vector3> faces;
	for (int i = 0; i < corners; i++) {
		faces.push_back(vec());
	}

	TriangleMesh mesh;
	mesh.create(faces);
	if (mesh.is_valid() != (corners > 0 && corners % 3 == 0)) {
		abort();
	}
	if (mesh.is_valid() && mesh.get_faces().size() != corners / 3) {
		abort();
	}

	for (int q = 0; q < 16 && in.remaining(); q++) {
		Vector3 a = vec();
		Vector3 b = vec();
		Vector3 point, normal;
		if (mesh.intersect_segment(a, b, point, normal)) {
			if (normal.dot(b - a) > 1e-3 * (b - a).length()) {
				abort(); // the normal must face against the travel
			}
		}
		mesh.intersect_ray(a, b - a, point, normal);
		mesh.get_area_normal(AABB(a, (b - a).abs()));
	}
	return 0;
}
