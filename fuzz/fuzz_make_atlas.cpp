// Atlas packing of arbitrary rectangle lists: when a layout comes back, every
// rectangle lies inside the reported size and no two overlap; when none does,
// the outputs are untouched.
//
// Input: 2 bytes per rectangle (width, height), with 0xFF as a width meaning
// "read a full int16 instead", so huge and negative sizes appear too.

#include "core/math/geometry.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	fuzz_core_setup();
	FuzzReader in(data, size);
	Vector<Point2i> rects;
	while (in.remaining() >= 2 && rects.size() < 200) {
		int w = in.u8();
		int h = in.u8();
		if (w == 0xFF) {
			w = in.i16() * 4;
			h = in.i16() * 4;
		}
		rects.push_back(Point2i(w, h));
	}

	Vector<Point2i> result;
	result.push_back(Point2i(-7, -7));
	Point2i atlas(-9, -9);
	Geometry::make_atlas(rects, result, atlas);

	if (atlas == Point2i(-9, -9)) {
		if (result.size() != 1 || result[0] != Point2i(-7, -7)) {
			abort(); // refused, yet an output was written
		}
		return 0;
	}
	if (result.size() != rects.size()) {
		abort();
	}
	for (int i = 0; i < rects.size(); i++) {
		const Point2i &p = result[i];
		const Point2i &s = rects[i];
		if (p.x < 0 || p.y < 0 || (int64_t)p.x + s.x > atlas.x || (int64_t)p.y + s.y > atlas.y) {
			abort();
		}
		if (s.x == 0 || s.y == 0) {
			continue; // an empty rectangle overlaps nothing
		}
		for (int j = 0; j < i; j++) {
			const Point2i &q = result[j];
			const Point2i &t = rects[j];
			if (t.x == 0 || t.y == 0) {
				continue;
			}
			if (p.x < q.x + t.x && q.x < p.x + s.x && p.y < q.y + t.y && q.y < p.y + s.y) {
				abort();
			}
		}
	}
	return 0;
}
