// Ear-clipping triangulation of fuzzed contours.
//
// Input: one mode byte, then the points. Mode bit 0 clear: each point is two
// signed bytes (small integers, so every area below is exact in double and
// the sums must match exactly). Mode bit 0 set: each point is two raw
// little-endian floats (NaN, infinities, denormals, huge values), checked for
// termination, index range and refusal of non-finite points only.
//
// On success the result holds 3 * (n - 2) indices into the contour, and the
// triangles, each of positive area, add up to the contour's absolute area:
// cutting an ear removes exactly the ear's area from the shoelace sum.

#include "core/error_macros.h"
#include "core/math/triangulate.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static const int MAX_POINTS = 300; // Keeps the cubic worst case fast.

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static double cross(const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	return ((double)b.x - a.x) * ((double)c.y - a.y) - ((double)b.y - a.y) * ((double)c.x - a.x);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	const bool raw = data[0] & 1;
	data++;
	size--;

	Vector<Vector2> contour;
	bool finite = true;
	if (raw) {
		for (size_t at = 0; at + 8 <= size && contour.size() < MAX_POINTS; at += 8) {
			float x, y;
			memcpy(&x, data + at, 4);
			memcpy(&y, data + at + 4, 4);
			finite = finite && std::isfinite(x) && std::isfinite(y);
			contour.push_back(Vector2(x, y));
		}
	} else {
		for (size_t at = 0; at + 2 <= size && contour.size() < MAX_POINTS; at += 2) {
			contour.push_back(Vector2((real_t)(int8_t)data[at], (real_t)(int8_t)data[at + 1]));
		}
	}

	const int n = contour.size();
	Vector<int> result;
	const bool ok = Triangulate::triangulate(contour, result);

	for (int i = 0; i < result.size(); i++) {
		if (result[i] < 0 || result[i] >= n) {
			abort();
		}
	}
	if (result.size() % 3 != 0) {
		abort();
	}
	if (!ok) {
		return 0;
	}
	if (!finite || result.size() != 3 * (n - 2)) {
		abort();
	}
	if (raw) {
		return 0;
	}

	double area = 0;
	for (int i = 0; i < n; i++) {
		const Vector2 &a = contour[i];
		const Vector2 &b = contour[(i + 1) % n];
		area += (double)a.x * b.y - (double)a.y * b.x;
	}
	double sum = 0;
	for (int t = 0; t < result.size(); t += 3) {
		const double twice = cross(contour[result[t]], contour[result[t + 1]], contour[result[t + 2]]);
		if (!(twice > 0)) {
			abort();
		}
		sum += twice;
	}
	if (sum != std::fabs(area)) {
		abort();
	}
	return 0;
}
