// Curves and colour ramps.
//
// - interpolate_baked: the distance lookup is index arithmetic on evenly
//   spaced points, so its cost must not grow with the curve. Reference: the
//   usual arc-length table, std::lower_bound over cumulative lengths of the
//   same points, then a lerp. Both run on a short and a 100 times longer
//   curve.
// - tesselate: flattening cubic Beziers for drawing, beside cairo's
//   cairo_copy_path_flat on the same segments. Point counts differ by design
//   (ours refines by angle, cairo by distance), so each side reports its
//   maximum deviation from the true curve as a counter, measured once.
// - get_color_at_offset with 2 to 32 points, beside std::upper_bound over the
//   same offsets and a lerp.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"

namespace {

// A wavy curve of p_segments segments, each about 100 units long.
Ref<Curve2D> make_curve(int p_segments) {
	Ref<Curve2D> c = memnew(Curve2D);
	for (int i = 0; i <= p_segments; i++) {
		float y = (i & 1) ? 40 : -40;
		c->add_point(Vector2(i * 100.0f, y), Vector2(-40, 0), Vector2(40, 0));
	}
	c->set_bake_interval(1);
	return c;
}

std::vector<float> query_offsets(float p_length) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> d(0, p_length);
	std::vector<float> q(4096);
	for (float &v : q)
		v = d(rng);
	return q;
}

void BM_Curve2D_InterpolateBaked(benchmark::State &state) {
	Ref<Curve2D> c = make_curve((int)state.range(0));
	float len = c->get_baked_length();
	std::vector<float> q = query_offsets(len);
	size_t i = 0;
	for (auto _ : state) {
		Vector2 p = c->interpolate_baked(q[i++ & 4095]);
		benchmark::DoNotOptimize(p);
	}
	state.counters["baked_points"] = c->get_baked_points().size();
}
BENCHMARK(BM_Curve2D_InterpolateBaked)->Arg(2)->Arg(200);

// The arc-length table of the same baked points.
void BM_StdLowerBound_ArcLength(benchmark::State &state) {
	Ref<Curve2D> c = make_curve((int)state.range(0));
	Vector2Array baked = c->get_baked_points();
	std::vector<Vector2> pts(baked.size());
	std::vector<float> cum(baked.size());
	for (int k = 0; k < baked.size(); k++) {
		pts[k] = baked[k];
		cum[k] = k ? cum[k - 1] + pts[k].distance_to(pts[k - 1]) : 0;
	}
	std::vector<float> q = query_offsets(cum.back());
	// Checked once, in the first interval (chord lengths drift from the
	// interval by the bisection's precision, so farther along the two
	// parametrisations part): both give the same point.
	{
		float ofs = cum[1] * 0.5f;
		size_t k = std::lower_bound(cum.begin(), cum.end(), ofs) - cum.begin();
		k = std::max<size_t>(k, 1);
		float t = (ofs - cum[k - 1]) / (cum[k] - cum[k - 1]);
		Vector2 ref = pts[k - 1].linear_interpolate(pts[k], t);
		if (ref.distance_to(c->interpolate_baked(ofs)) > 0.05f)
			state.SkipWithError("the reference disagrees with interpolate_baked");
	}
	size_t i = 0;
	for (auto _ : state) {
		float ofs = q[i++ & 4095];
		size_t k = std::lower_bound(cum.begin(), cum.end(), ofs) - cum.begin();
		k = std::max<size_t>(k, 1);
		float t = (ofs - cum[k - 1]) / (cum[k] - cum[k - 1]);
		Vector2 p = pts[k - 1].linear_interpolate(pts[k], t);
		benchmark::DoNotOptimize(p);
	}
	state.counters["baked_points"] = (double)pts.size();
}
BENCHMARK(BM_StdLowerBound_ArcLength)->Arg(2)->Arg(200);

// Largest distance from a densely sampled true curve to a polyline.
double max_deviation(const Ref<Curve2D> &p_curve, const std::vector<Vector2> &p_poly) {
	auto dist_to_poly = [&](Vector2 p) {
		double best = 1e300;
		for (size_t k = 1; k < p_poly.size(); k++) {
			Vector2 a = p_poly[k - 1], b = p_poly[k];
			Vector2 ab = b - a;
			float l2 = ab.length_squared();
			float t = l2 > 0 ? std::clamp((p - a).dot(ab) / l2, 0.0f, 1.0f) : 0;
			best = std::min(best, (double)p.distance_to(a + ab * t));
		}
		return best;
	};
	double worst = 0;
	for (int s = 0; s < p_curve->get_point_count() - 1; s++)
		for (int k = 0; k <= 200; k++)
			worst = std::max(worst, dist_to_poly(p_curve->interpolate(s, k / 200.0f)));
	return worst;
}

void BM_Curve2D_Tesselate(benchmark::State &state) {
	Ref<Curve2D> c = make_curve(16);
	Vector2Array t = c->tesselate(5, 4);
	std::vector<Vector2> poly;
	for (int k = 0; k < t.size(); k++)
		poly.push_back(t[k]);
	for (auto _ : state) {
		Vector2Array r = c->tesselate(5, 4);
		benchmark::DoNotOptimize(r);
	}
	state.counters["segments/s"] = benchmark::Counter(16.0 * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["points"] = (double)poly.size();
	state.counters["max_deviation"] = max_deviation(c, poly);
}
BENCHMARK(BM_Curve2D_Tesselate);

void BM_Cairo_CopyPathFlat(benchmark::State &state) {
	Ref<Curve2D> c = make_curve(16);
	cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
	cairo_t *cr = cairo_create(surface);
	// cairo's default tolerance, 0.1 units.
	auto flatten = [&]() {
		cairo_new_path(cr);
		Vector2 p0 = c->get_point_pos(0);
		cairo_move_to(cr, p0.x, p0.y);
		for (int s = 0; s < c->get_point_count() - 1; s++) {
			Vector2 a = c->get_point_pos(s) + c->get_point_out(s);
			Vector2 b = c->get_point_pos(s + 1) + c->get_point_in(s + 1);
			Vector2 e = c->get_point_pos(s + 1);
			cairo_curve_to(cr, a.x, a.y, b.x, b.y, e.x, e.y);
		}
		return cairo_copy_path_flat(cr);
	};
	std::vector<Vector2> poly;
	{
		cairo_path_t *path = flatten();
		for (int k = 0; k < path->num_data; k += path->data[k].header.length)
			poly.push_back(Vector2(path->data[k + 1].point.x, path->data[k + 1].point.y));
		cairo_path_destroy(path);
	}
	for (auto _ : state) {
		cairo_path_t *path = flatten();
		benchmark::DoNotOptimize(path->num_data);
		cairo_path_destroy(path);
	}
	state.counters["segments/s"] = benchmark::Counter(16.0 * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["points"] = (double)poly.size();
	state.counters["max_deviation"] = max_deviation(c, poly);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
}
BENCHMARK(BM_Cairo_CopyPathFlat);

Ref<ColorRamp> make_ramp(int p_points, std::vector<float> *r_offsets, std::vector<Color> *r_colors) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> d(0, 1);
	RealArray ofs;
	ColorArray cols;
	for (int i = 0; i < p_points; i++) {
		ofs.push_back(i / float(p_points - 1));
		cols.push_back(Color(d(rng), d(rng), d(rng), 1));
		r_offsets->push_back(ofs[i]);
		r_colors->push_back(cols[i]);
	}
	r->set_offsets(ofs);
	r->set_colors(cols);
	return r;
}

void BM_ColorRamp_GetColorAtOffset(benchmark::State &state) {
	std::vector<float> ofs;
	std::vector<Color> cols;
	Ref<ColorRamp> r = make_ramp((int)state.range(0), &ofs, &cols);
	std::vector<float> q = query_offsets(1);
	size_t i = 0;
	for (auto _ : state) {
		Color c = r->get_color_at_offset(q[i++ & 4095]);
		benchmark::DoNotOptimize(c);
	}
}
BENCHMARK(BM_ColorRamp_GetColorAtOffset)->Arg(2)->Arg(8)->Arg(32);

void BM_StdUpperBound_Gradient(benchmark::State &state) {
	std::vector<float> ofs;
	std::vector<Color> cols;
	Ref<ColorRamp> r = make_ramp((int)state.range(0), &ofs, &cols);
	std::vector<float> q = query_offsets(1);
	auto sample = [&](float x) {
		size_t k = std::upper_bound(ofs.begin(), ofs.end(), x) - ofs.begin();
		if (k == 0)
			return cols.front();
		if (k == ofs.size())
			return cols.back();
		float t = (x - ofs[k - 1]) / (ofs[k] - ofs[k - 1]);
		const Color &c1 = cols[k - 1], &c2 = cols[k];
		return Color(c1.r + (c2.r - c1.r) * t, c1.g + (c2.g - c1.g) * t, c1.b + (c2.b - c1.b) * t, c1.a + (c2.a - c1.a) * t);
	};
	Color a = sample(q[9]), b = r->get_color_at_offset(q[9]);
	if (std::fabs(a.r - b.r) > 1e-5f || std::fabs(a.g - b.g) > 1e-5f)
		state.SkipWithError("the reference disagrees with get_color_at_offset");
	size_t i = 0;
	for (auto _ : state) {
		Color c = sample(q[i++ & 4095]);
		benchmark::DoNotOptimize(c);
	}
}
BENCHMARK(BM_StdUpperBound_Gradient)->Arg(2)->Arg(8)->Arg(32);

} // namespace
