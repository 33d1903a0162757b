/*
 * Evaluates chains of cubic Bezier segments in 2D and 3D: directly by segment and parameter, by
 * distance along evenly spaced baked points, or as an adaptive polyline. Edits check their input,
 * change the point list and raise bake_dirty. The first baked query after that runs the bake,
 * which fills the baked arrays, the length and the lookup lists that later queries share, so const
 * getters may write those members. Direct evaluation and tesselation read the control points alone
 * and neither need nor cause a bake.
 */
#include "scene/resources/curve.h"

#include <cmath>

#include "core/dictionary.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"

// The 2D and 3D curves share every algorithm; the templates below take the
// vector type V and the point record P (with fields in, out, pos).

namespace {

// Edits and loads refuse bad coordinates with this. A NaN distance compares false against the
// interval, so bake_walk would pass over the segment without baking a point.
bool curve_is_finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

bool curve_is_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// One cubic Bezier, summed in this order, each product formed left to right,
// all in 32-bit floats: baked positions depend on the exact rounding.
template <class V>
V bezier_interp(real_t p_t, const V &p_start, const V &p_control_1, const V &p_control_2, const V &p_end) {
	// At t = 0.5 the four weights come to 0.125, 0.375, 0.375 and 0.125; at 0 and 1 just the start
	// or the end point is left.
	real_t omt = 1.0f - p_t;
	real_t omt2 = omt * omt;
	real_t omt3 = omt2 * omt;
	real_t t2 = p_t * p_t;
	real_t t3 = t2 * p_t;
	return p_start * omt3 + p_control_1 * omt2 * p_t * 3.0f + p_control_2 * omt * t2 * 3.0f + p_end * t3;
}

// The four control points of segment i.
template <class V>
struct Segment {
	// The ends are a and d; b and c are the handles as absolute positions, not as the offsets that
	// the point records store.
	V a, b, c, d;
	V at(real_t p_t) const { return bezier_interp(p_t, a, b, c, d); }
};

// Handles are stored relative to their own point, so they are added to it here. It reads p_index +
// 1, so callers must keep p_index between 0 and the point count minus 2. The in handle of the
// first point and the out handle of the last belong to no segment.
template <class V, class P>
Segment<V> segment_of(const P *p_points, int p_index) {
	const P &from = p_points[p_index];
	const P &to = p_points[p_index + 1];
	return Segment<V>{ from.pos, from.pos + from.out, to.pos + to.in, to.pos };
}

// The parameter walk of a bake: along each segment in steps of at most 0.1,
// bisecting (10 times) for the parameter whose point lies one interval from
// the last baked point. p_emit(point, segment, parameter) receives each baked
// point and returns false to stop (the point cap); the walk returns false
// then. The walk always advances: should the bisection collapse onto the
// current parameter (adjacent floats), the step is taken whole.
template <class V, class P, class Emit>
bool bake_walk(const P *p_points, int p_count, float p_interval, V &r_last_baked, Emit p_emit) {
	// r_last_baked carries over from one segment to the next, so an interval may begin in one and
	// end in another. Inner control points are therefore not baked as such, and corners may be cut
	// slightly.
	for (int i = 0; i < p_count - 1; i++) {
		Segment<V> s = segment_of<V>(p_points, i);
		float p = 0;
		while (p < 1) {
			// Distance is measured straight from the last baked point, not along the curve. Short
			// steps make it less likely that the curve leaves the interval and comes back between
			// two probes.
			float np = p + 0.1f;
			if (np > 1.0f) {
				np = 1.0f;
			}
			V q = s.at(np);
			float d = r_last_baked.distance_to(q);
			if (d > p_interval) {
				// low stands for a parameter still within the interval and hi for one beyond it.
				// Ten halvings narrow a step of 0.1 to about 0.0001.
				float low = p;
				float hi = np;
				float mid = low + (hi - low) * 0.5f;
				for (int j = 0; j < 10; j++) {
					q = s.at(mid);
					d = r_last_baked.distance_to(q);
					if (d > p_interval) {
						hi = mid;
					} else {
						low = mid;
					}
					mid = low + (hi - low) * 0.5f;
				}
				// The next interval is measured from the point found here, not from an ideal
				// position.
				r_last_baked = q;
				p = mid > p ? mid : np;
				// The point has been handed over and r_last_baked updated before the walk stops,
				// so the caller can still measure the remaining gap to the end.
				if (!p_emit(q, i, p)) {
					return false;
				}
			} else {
				// Still within reach of the last baked point: advance without baking. Several
				// short segments can pass this way and leave no baked point at all.
				p = np;
			}
		}
	}
	return true;
}

// Where a distance along the baked points falls: before the start, past the
// end, or between baked points idx and idx + 1 at fraction frac (0..1).
struct BakedSpot {
	// idx and frac carry meaning only for BETWEEN. A spot left untouched reads as FIRST, which the
	// early returns of locate_baked rely on.
	enum Kind {
		FIRST,
		LAST,
		BETWEEN,
	} kind = FIRST;
	int idx = 0;
	float frac = 0;
};

// Baked points stand one interval apart except for the closing gap, so a division finds the index
// without a search. With interval 5 and length 12, four points stand at 0, 5, 10 and 12: offset 7
// gives index 1 and fraction 0.4, offset 11 gives index 2 and fraction 0.5. Callers rule out a
// count of zero beforehand.
BakedSpot locate_baked(float p_offset, float p_length, float p_interval, int p_count) {
	BakedSpot spot;
	// A lone point has no gap to interpolate in. Offsets that are not finite count as the start,
	// plus infinity included.
	if (p_count == 1 || !std::isfinite(p_offset) || p_offset < 0) {
		return spot;
	}
	// Equality belongs here too, so offset 0 on a curve whose two points coincide, with length 0,
	// answers with the last point.
	if (p_offset >= p_length) {
		spot.kind = BakedSpot::LAST;
		return spot;
	}
	// The index and the fraction come from one computation: the quotient in
	// doubles, floored, and the remainder of that same index. A float
	// quotient rounds up at whole multiples of an interval such as 0.2 (not
	// exact in binary) while an exact remainder stays just under one
	// interval, and the pair would then name the point one interval further.
	double quotient = Math::floor((double)p_offset / (double)p_interval);
	int64_t idx = real_to_int64(quotient);
	double rem = (double)p_offset - quotient * (double)p_interval;
	if (rem < 0) {
		rem = 0;
	} else if (rem > p_interval) {
		rem = p_interval;
	}
	float frac = (float)rem;
	// Callers read idx + 1, so idx may be at most p_count - 2. It can come out higher when the
	// point cap ended the walk early and left a closing gap longer than one interval.
	if (idx >= p_count - 1) {
		spot.kind = BakedSpot::LAST;
		return spot;
	}
	if (idx < 0) {
		return spot;
	}
	float span = p_interval;
	if (idx == p_count - 2) {
		// The last, shorter interval. A baked length that is a whole multiple
		// of the interval leaves no remainder (or a rounding residue): that
		// last interval is then a full one.
		float last = (float)Math::fmod(p_length, p_interval);
		if (last > p_interval * 1e-4f) {
			span = last;
		}
	}
	frac /= span;
	spot.kind = BakedSpot::BETWEEN;
	spot.idx = (int)idx;
	// The clamp keeps linear interpolation between its two points should rounding carry the
	// quotient past 1.
	spot.frac = frac < 0 ? 0 : (frac > 1 ? 1 : frac);
	return spot;
}

// Adaptive tesselation of one segment: every dyadic midpoint down to
// p_max_depth is probed, and a midpoint is kept where the chords on its two
// sides turn by more than the tolerance. The recursion runs left subtree,
// midpoint, right subtree, so the kept midpoints come out in ascending
// parameter order and need no sorting.
template <class V>
void tesselate_segment(Vector<V> &r_out, const Segment<V> &p_s, float p_begin, float p_end, const V &p_begin_point, const V &p_end_point, int p_depth, int p_max_depth, float p_cos_tolerance) {
	// The ends were evaluated by the caller: one Bezier evaluation per probe.
	float mp = p_begin + (p_end - p_begin) * 0.5f;
	V mid = p_s.at(mp);
	if (p_depth < p_max_depth) {
		// Goes down even where this midpoint is flat: the middle of an S-shaped segment can lie on
		// its chord while both halves bend. The price is a fixed number of probes, 63 per segment
		// at 5 stages.
		tesselate_segment(r_out, p_s, p_begin, mp, p_begin_point, mid, p_depth + 1, p_max_depth, p_cos_tolerance);
	}
	// With both chords at unit length, their dot product is the cosine of the turn at the
	// midpoint.
	V na = (mid - p_begin_point).normalized();
	V nb = (p_end_point - mid).normalized();
	float dp = na.dot(nb);
	// A smaller cosine is a sharper turn. At a tolerance of 4 degrees the bound is about 0.9976: a
	// turn of 3 degrees (0.9986) drops the midpoint, one of 5 degrees (0.9962) keeps it.
	if (dp < p_cos_tolerance) {
		r_out.push_back(mid);
	}
	if (p_depth < p_max_depth) {
		tesselate_segment(r_out, p_s, mp, p_end, mid, p_end_point, p_depth + 1, p_max_depth, p_cos_tolerance);
	}
}

// Control points go in whatever the tolerance; only the points between them depend on it. A
// two-point curve with zero handles is straight and gives just its two ends at the default
// tolerance.
template <class V, class P>
Vector<V> tesselate_points(const Vector<P> &p_points, int p_max_stages, float p_tolerance) {
	Vector<V> out;
	int n = p_points.size();
	if (n == 0) {
		return out;
	}
	// Probes double with each stage, so the count is capped; the limit of Curve2D serves both
	// curve kinds. Stage 0 still probes the one midpoint of each segment.
	if (p_max_stages < 0) {
		p_max_stages = 0;
	} else if (p_max_stages > Curve2D::MAX_TESSELATE_STAGES) {
		p_max_stages = Curve2D::MAX_TESSELATE_STAGES;
	}
	// Converted once, so that each probe compares a dot product and needs no inverse cosine.
	float cos_tolerance = (float)Math::cos(Math::deg2rad(p_tolerance));
	const P *pts = p_points.ptr();
	out.push_back(pts[0].pos);
	for (int i = 0; i < n - 1; i++) {
		Segment<V> seg = segment_of<V>(pts, i);
		tesselate_segment(out, seg, 0.0f, 1.0f, seg.at(0.0f), seg.at(1.0f), 0, p_max_stages, cos_tolerance);
		out.push_back(pts[i + 1].pos);
	}
	return out;
}

template <class V>
DVector<V> to_dvector(const Vector<V> &p_from) {
	DVector<V> out;
	int n = p_from.size();
	// A failed allocation comes back as an empty array, which _bake detects by comparing sizes.
	if (out.resize(n) != OK) {
		return DVector<V>();
	}
	if (n) {
		// The write access ends with this block, before out is returned.
		typename DVector<V>::Write w = out.write();
		const V *r = p_from.ptr();
		for (int i = 0; i < n; i++) {
			w[i] = r[i];
		}
	}
	return out;
}

const char *const MSG_TOO_MANY_BAKED = "The curve bakes to more than 2^20 points; its bake interval is too small for its length.";

} // namespace

// ---------------------------------------------------------------------------
// Curve2D
// ---------------------------------------------------------------------------

int Curve2D::get_point_count() const {
	return points.size();
}

// p_in and p_out are offsets from p_pos. An index within the list inserts before the point now
// there; others, such as -1 or the current count, append.
void Curve2D::add_point(const Vector2 &p_pos, const Vector2 &p_in, const Vector2 &p_out, int p_atpos) {
	EXPLAIN("Curve points must be finite.");
	// Tested before anything changes, so a refused point leaves the list and the bake as they
	// were.
	CHECK_COND(!curve_is_finite(p_pos) || !curve_is_finite(p_in) || !curve_is_finite(p_out));
	Point n;
	n.pos = p_pos;
	n.in = p_in;
	n.out = p_out;
	if (p_atpos >= 0 && p_atpos < points.size()) {
		points.insert(p_atpos, n);
	} else {
		points.push_back(n);
	}
	// Raised before the signal, so that a listener reading baked data during emit_changed gets a
	// new bake and not the old one.
	bake_dirty = true;
	emit_changed();
}

void Curve2D::set_point_pos(int p_index, const Vector2 &p_pos) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_pos));
	points[p_index].pos = p_pos;
	bake_dirty = true;
	emit_changed();
}

Vector2 Curve2D::get_point_pos(int p_index) const {
	// A bad index yields the zero vector, which looks the same as a point at the origin.
	CHECK_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].pos;
}

void Curve2D::set_point_in(int p_index, const Vector2 &p_in) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_in));
	points[p_index].in = p_in;
	// The handle shapes at most the segment ending at this point, yet the whole bake is dropped,
	// because the spacing of baked points runs on across segments.
	bake_dirty = true;
	emit_changed();
}

Vector2 Curve2D::get_point_in(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].in;
}

// Bends the segment that starts at this point; on the last point it has no effect on the shape
// until another point follows.
void Curve2D::set_point_out(int p_index, const Vector2 &p_out) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_out));
	points[p_index].out = p_out;
	bake_dirty = true;
	emit_changed();
}

Vector2 Curve2D::get_point_out(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].out;
}

void Curve2D::remove_point(int p_index) {
	CHECK_INDEX(p_index, points.size());
	// Later points move down one index, and the two neighbours are now joined by a segment made
	// from their own handles.
	points.remove(p_index);
	bake_dirty = true;
	emit_changed();
}

Vector2 Curve2D::interpolate(int p_index, float p_offset) const {
	int pc = points.size();
	// clang-format off
	CHECK_COND_V(pc==0, Vector2());
	// clang-format on
	if (p_index >= pc - 1) {
		return points[pc - 1].pos;
	}
	if (p_index < 0) {
		return points[0].pos;
	}
	return segment_of<Vector2>(points.ptr(), p_index).at(p_offset);
}

Vector2 Curve2D::interpolatef(real_t p_findex) const {
	// NaN counts as before the start, +inf as past the end.
	if (!(p_findex >= 0) || points.size() == 0) {
		p_findex = 0;
	} else if (p_findex >= points.size()) {
		// The clamp keeps the value small enough for the integer conversion; interpolate answers
		// such an index with the last point.
		p_findex = points.size();
	}
	// The whole part picks the segment and the fraction its parameter: 2.25 is segment 2 at 0.25.
	// An empty curve arrives as 0 and is left to the check in interpolate.
	return interpolate(real_to_int32(p_findex), (float)Math::fmod(p_findex, 1.0));
}

void Curve2D::set_bake_interval(float p_distance) {
	EXPLAIN("The bake interval must be finite and above zero.");
	// The interval is a divisor in locate_baked, and with NaN the distance test in bake_walk would
	// never succeed.
	CHECK_COND(!std::isfinite(p_distance) || p_distance <= 0);
	bake_interval = p_distance;
	bake_dirty = true;
	emit_changed();
}

float Curve2D::get_bake_interval() const {
	return bake_interval;
}

void Curve2D::_bake() const {
	if (!bake_dirty) {
		return;
	}
	// Reset ahead of the early returns, so a curve that has lost its points ends with length 0 and
	// empty arrays instead of its former bake.
	baked_length = 0;
	// Lowered up front, so a bake that fails to allocate also counts as done; the next attempt
	// comes with the next change.
	bake_dirty = false;
	baked_points = Vector2Array();
	baked_lookup = Vector<Vector2>();

	int n = points.size();
	if (n == 0) {
		return;
	}
	// With one point there is no segment to walk; it is its own bake, of length 0.
	if (n == 1) {
		baked_points.push_back(points[0].pos);
		baked_lookup.push_back(points[0].pos);
		return;
	}

	Vector<Vector2> list;
	Vector2 last_baked = points[0].pos;
	list.push_back(last_baked);
	bool complete = bake_walk(points.ptr(), n, bake_interval, last_baked, [&list](const Vector2 &p_q, int, float) {
		list.push_back(p_q);
		// The list already holds the start point. Stopping one short of the cap leaves room for
		// the end point added below.
		return list.size() < MAX_BAKED_POINTS - 1;
	});
	if (!complete) {
		// Reported but not fatal: the points so far are kept, and a single straight gap joins them
		// to the end.
		PRINT_ERROR(MSG_TOO_MANY_BAKED);
	}
	Vector2 end = points[n - 1].pos;
	float rem = last_baked.distance_to(end);
	// Each gap before the last counts as one interval, so this is the length of the baked
	// polyline, not of the true curve. Five listed points at interval 5 with a remainder of 2 give
	// 4 * 5 + 2 = 22.
	baked_length = (list.size() - 1) * bake_interval + rem;
	// Added whatever the remainder, so there are at least two baked points here and the last is
	// exactly the final control point.
	list.push_back(end);
	baked_points = to_dvector(list);
	// Filled only when the copy succeeded, so the lookup and baked_points hold the same points or
	// are both empty.
	baked_lookup = baked_points.size() == list.size() ? list : Vector<Vector2>();
}

float Curve2D::get_baked_length() const {
	// Has to come first: baked_length is out of date while bake_dirty is set.
	_bake();
	return baked_length;
}

Vector2 Curve2D::interpolate_baked(float p_offset, bool p_cubic) const {
	_bake();
	int pc = baked_lookup.size();
	if (pc == 0) {
		EXPLAIN("No points in Curve2D");
	}
	// clang-format off
	CHECK_COND_V(pc==0, Vector2());
	// clang-format on
	const Vector2 *r = baked_lookup.ptr();
	BakedSpot spot = locate_baked(p_offset, baked_length, bake_interval, pc);
	if (spot.kind == BakedSpot::FIRST) {
		return r[0];
	}
	if (spot.kind == BakedSpot::LAST) {
		return r[pc - 1];
	}
	int idx = spot.idx;
	if (!p_cubic) {
		return r[idx] + (r[idx + 1] - r[idx]) * spot.frac;
	}
	// The cubic needs a neighbour on each side of the pair; at either end of the list the nearer
	// point of the pair stands in. With 4 baked points and idx 2 there is no r[4], so r[3] serves
	// twice.
	Vector2 pre = idx > 0 ? r[idx - 1] : r[idx];
	Vector2 post = idx < pc - 2 ? r[idx + 2] : r[idx + 1];
	return r[idx].cubic_interpolate(r[idx + 1], pre, post, spot.frac);
}

Vector2Array Curve2D::get_baked_points() const {
	_bake();
	return baked_points;
}

// Independent of the bake interval: points gather where the curve bends instead of at even
// distances.
Vector2Array Curve2D::tesselate(int p_max_stages, float p_tolerance) const {
	return to_dvector(tesselate_points<Vector2>(points, p_max_stages, p_tolerance));
}

// Packs three vectors per point in the order in, out, pos, so two points take six entries.
// _set_data reads the same order, and the two must change together.
Dictionary Curve2D::_get_data() const {
	Dictionary dc;
	Vector2Array d;
	d.resize(points.size() * 3);
	if (points.size()) {
		Vector2Array::Write w = d.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 3 + 0] = points[i].in;
			w[i * 3 + 1] = points[i].out;
			w[i * 3 + 2] = points[i].pos;
		}
	}
	dc["points"] = d;
	return dc;
}

// Fills a local list and assigns it once the checks have passed, so refused data leaves the curve
// as it was. Unlike the edits, it emits no changed signal.
void Curve2D::_set_data(const Dictionary &p_data) {
	// clang-format off
	CHECK_COND(!p_data.has("points"));
	// clang-format on
	Vector2Array rp = p_data["points"];
	// The count must be a multiple of three. An empty array passes and leaves a curve without
	// points.
	int pc = rp.size();
	// clang-format off
	CHECK_COND(pc%3!=0);
	// clang-format on
	Vector<Point> loaded;
	if (pc) {
		Vector2Array::Read r = rp.read();
		for (int i = 0; i < pc; i++) {
			EXPLAIN("Curve points must be finite.");
			CHECK_COND(!curve_is_finite(r[i]));
		}
		CHECK_COND(loaded.resize(pc / 3) != OK);
		Point *w = loaded.ptr();
		for (int i = 0; i < pc / 3; i++) {
			w[i].in = r[i * 3 + 0];
			w[i].out = r[i * 3 + 1];
			w[i].pos = r[i * 3 + 2];
		}
	}
	points = loaded;
	bake_dirty = true;
}

void Curve2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_point_count"), &Curve2D::get_point_count);
	// With the defaults, a position alone appends a point with zero handles, which makes for
	// straight segments.
	ObjectTypeDB::bind_method(_MD("add_point", "pos", "in", "out", "atpos"), &Curve2D::add_point, DEFVAL(Vector2()), DEFVAL(Vector2()), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("set_point_pos", "idx", "pos"), &Curve2D::set_point_pos);
	ObjectTypeDB::bind_method(_MD("get_point_pos", "idx"), &Curve2D::get_point_pos);
	ObjectTypeDB::bind_method(_MD("set_point_in", "idx", "pos"), &Curve2D::set_point_in);
	ObjectTypeDB::bind_method(_MD("get_point_in", "idx"), &Curve2D::get_point_in);
	ObjectTypeDB::bind_method(_MD("set_point_out", "idx", "pos"), &Curve2D::set_point_out);
	ObjectTypeDB::bind_method(_MD("get_point_out", "idx"), &Curve2D::get_point_out);
	ObjectTypeDB::bind_method(_MD("remove_point", "idx"), &Curve2D::remove_point);
	ObjectTypeDB::bind_method(_MD("interpolate", "idx", "t"), &Curve2D::interpolate);
	ObjectTypeDB::bind_method(_MD("interpolatef", "fofs"), &Curve2D::interpolatef);
	ObjectTypeDB::bind_method(_MD("set_bake_interval", "distance"), &Curve2D::set_bake_interval);
	ObjectTypeDB::bind_method(_MD("get_bake_interval"), &Curve2D::get_bake_interval);
	ObjectTypeDB::bind_method(_MD("get_baked_length"), &Curve2D::get_baked_length);
	ObjectTypeDB::bind_method(_MD("interpolate_baked", "offset", "cubic"), &Curve2D::interpolate_baked, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_baked_points"), &Curve2D::get_baked_points);
	ObjectTypeDB::bind_method(_MD("tesselate", "max_stages", "tolerance_degrees"), &Curve2D::tesselate, DEFVAL(5), DEFVAL(4));
	// Bound because the _data property below refers to both accessors by name.
	ObjectTypeDB::bind_method(_MD("_get_data"), &Curve2D::_get_data);
	ObjectTypeDB::bind_method(_MD("_set_data"), &Curve2D::_set_data);

	// The range is a hint for editing; the setter itself takes any finite value above zero.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	// Points travel as one block for storage and network. The bake interval is a property of its
	// own and not part of it.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
}

// ---------------------------------------------------------------------------
// Curve3D
// ---------------------------------------------------------------------------

int Curve3D::get_point_count() const {
	return points.size();
}

// Takes no tilt: the new point keeps the default of its record until set_point_tilt is called.
void Curve3D::add_point(const Vector3 &p_pos, const Vector3 &p_in, const Vector3 &p_out, int p_atpos) {
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_pos) || !curve_is_finite(p_in) || !curve_is_finite(p_out));
	Point n;
	n.pos = p_pos;
	n.in = p_in;
	n.out = p_out;
	if (p_atpos >= 0 && p_atpos < points.size()) {
		points.insert(p_atpos, n);
	} else {
		points.push_back(n);
	}
	bake_dirty = true;
	emit_changed();
}

void Curve3D::set_point_pos(int p_index, const Vector3 &p_pos) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_pos));
	points[p_index].pos = p_pos;
	bake_dirty = true;
	emit_changed();
}

Vector3 Curve3D::get_point_pos(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].pos;
}

void Curve3D::set_point_tilt(int p_index, float p_tilt) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve tilts must be finite.");
	CHECK_COND(!std::isfinite(p_tilt));
	points[p_index].tilt = p_tilt;
	// Tilt does not move the curve, but baked tilts are made in the same pass as baked positions,
	// so both are redone.
	bake_dirty = true;
	emit_changed();
}

float Curve3D::get_point_tilt(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), 0);
	return points[p_index].tilt;
}

void Curve3D::set_point_in(int p_index, const Vector3 &p_in) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_in));
	points[p_index].in = p_in;
	bake_dirty = true;
	emit_changed();
}

Vector3 Curve3D::get_point_in(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].in;
}

void Curve3D::set_point_out(int p_index, const Vector3 &p_out) {
	CHECK_INDEX(p_index, points.size());
	EXPLAIN("Curve points must be finite.");
	CHECK_COND(!curve_is_finite(p_out));
	points[p_index].out = p_out;
	bake_dirty = true;
	emit_changed();
}

Vector3 Curve3D::get_point_out(int p_index) const {
	CHECK_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].out;
}

void Curve3D::remove_point(int p_index) {
	CHECK_INDEX(p_index, points.size());
	// The tilt sits in the same record and goes with the point.
	points.remove(p_index);
	bake_dirty = true;
	emit_changed();
}

// Clamps indices as the 2D version does. Tilt plays no part here; between points it is available
// by distance, through interpolate_baked_tilt.
Vector3 Curve3D::interpolate(int p_index, float p_offset) const {
	int pc = points.size();
	// clang-format off
	CHECK_COND_V(pc==0, Vector3());
	// clang-format on
	if (p_index >= pc - 1) {
		return points[pc - 1].pos;
	}
	if (p_index < 0) {
		return points[0].pos;
	}
	return segment_of<Vector3>(points.ptr(), p_index).at(p_offset);
}

Vector3 Curve3D::interpolatef(real_t p_findex) const {
	// NaN counts as before the start, +inf as past the end.
	if (!(p_findex >= 0) || points.size() == 0) {
		p_findex = 0;
	} else if (p_findex >= points.size()) {
		p_findex = points.size();
	}
	return interpolate(real_to_int32(p_findex), (float)Math::fmod(p_findex, 1.0));
}

void Curve3D::set_bake_interval(float p_distance) {
	EXPLAIN("The bake interval must be finite and above zero.");
	CHECK_COND(!std::isfinite(p_distance) || p_distance <= 0);
	bake_interval = p_distance;
	bake_dirty = true;
	emit_changed();
}

float Curve3D::get_bake_interval() const {
	return bake_interval;
}

// Follows the 2D bake, with a tilt pushed for each position, so that one index names the same
// baked point in both lists. The tilt queries depend on that pairing.
void Curve3D::_bake() const {
	if (!bake_dirty) {
		return;
	}
	baked_length = 0;
	bake_dirty = false;
	baked_points = Vector3Array();
	baked_tilts = RealArray();
	baked_lookup = Vector<Vector3>();
	baked_tilt_lookup = Vector<real_t>();

	int n = points.size();
	if (n == 0) {
		return;
	}
	if (n == 1) {
		baked_points.push_back(points[0].pos);
		baked_tilts.push_back(points[0].tilt);
		baked_lookup.push_back(points[0].pos);
		baked_tilt_lookup.push_back(points[0].tilt);
		return;
	}

	Vector<Vector3> list;
	Vector<real_t> tilts;
	const Point *pts = points.ptr();
	Vector3 last_baked = pts[0].pos;
	list.push_back(last_baked);
	tilts.push_back(pts[0].tilt);
	bool complete = bake_walk(pts, n, bake_interval, last_baked, [&](const Vector3 &p_q, int p_segment, float p_t) {
		list.push_back(p_q);
		float t0 = pts[p_segment].tilt;
		float t1 = pts[p_segment + 1].tilt;
		// Linear in the segment's parameter, not in distance: from tilt 0 to 90, parameter 0.25
		// gives 22.5.
		tilts.push_back(t0 + (t1 - t0) * p_t);
		return list.size() < MAX_BAKED_POINTS - 1;
	});
	if (!complete) {
		PRINT_ERROR(MSG_TOO_MANY_BAKED);
	}
	Vector3 end = pts[n - 1].pos;
	float rem = last_baked.distance_to(end);
	baked_length = (list.size() - 1) * bake_interval + rem;
	list.push_back(end);
	tilts.push_back(pts[n - 1].tilt);
	baked_points = to_dvector(list);
	baked_tilts = to_dvector(tilts);
	// One failure empties both arrays, and the lookups are still empty from the reset above, so
	// positions and tilts cannot differ in number.
	if (baked_points.size() != list.size() || baked_tilts.size() != list.size()) { // an allocation failed
		baked_points = Vector3Array();
		baked_tilts = RealArray();
		return;
	}
	baked_lookup = list;
	baked_tilt_lookup = tilts;
}

float Curve3D::get_baked_length() const {
	_bake();
	return baked_length;
}

Vector3 Curve3D::interpolate_baked(float p_offset, bool p_cubic) const {
	_bake();
	int pc = baked_lookup.size();
	if (pc == 0) {
		EXPLAIN("No points in Curve3D");
	}
	// clang-format off
	CHECK_COND_V(pc==0, Vector3());
	// clang-format on
	const Vector3 *r = baked_lookup.ptr();
	BakedSpot spot = locate_baked(p_offset, baked_length, bake_interval, pc);
	if (spot.kind == BakedSpot::FIRST) {
		return r[0];
	}
	if (spot.kind == BakedSpot::LAST) {
		return r[pc - 1];
	}
	int idx = spot.idx;
	if (!p_cubic) {
		return r[idx] + (r[idx + 1] - r[idx]) * spot.frac;
	}
	Vector3 pre = idx > 0 ? r[idx - 1] : r[idx];
	Vector3 post = idx < pc - 2 ? r[idx + 2] : r[idx + 1];
	return r[idx].cubic_interpolate(r[idx + 1], pre, post, spot.frac);
}

// Locates the offset with the same length and interval as interpolate_baked, so a position and a
// tilt asked for at one offset belong together. There is no cubic form.
float Curve3D::interpolate_baked_tilt(float p_offset) const {
	_bake();
	int pc = baked_tilt_lookup.size();
	if (pc == 0) {
		EXPLAIN("No tilts in Curve3D");
	}
	// clang-format off
	CHECK_COND_V(pc==0, 0);
	// clang-format on
	const real_t *r = baked_tilt_lookup.ptr();
	BakedSpot spot = locate_baked(p_offset, baked_length, bake_interval, pc);
	if (spot.kind == BakedSpot::FIRST) {
		return r[0];
	}
	if (spot.kind == BakedSpot::LAST) {
		return r[pc - 1];
	}
	// Between baked tilts 10 and 20, a fraction of 0.4 gives 14.
	return r[spot.idx] + (r[spot.idx + 1] - r[spot.idx]) * spot.frac;
}

Vector3Array Curve3D::get_baked_points() const {
	_bake();
	return baked_points;
}

// Entry i belongs to entry i of get_baked_points.
RealArray Curve3D::get_baked_tilts() const {
	_bake();
	return baked_tilts;
}

Vector3Array Curve3D::tesselate(int p_max_stages, float p_tolerance) const {
	return to_dvector(tesselate_points<Vector3>(points, p_max_stages, p_tolerance));
}

// Tilts go in an array of their own, one per point, beside the three vectors per point: two points
// give six vectors and two tilts.
Dictionary Curve3D::_get_data() const {
	Dictionary dc;
	Vector3Array d;
	RealArray t;
	d.resize(points.size() * 3);
	t.resize(points.size());
	if (points.size()) {
		Vector3Array::Write w = d.write();
		RealArray::Write wt = t.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 3 + 0] = points[i].in;
			w[i * 3 + 1] = points[i].out;
			w[i * 3 + 2] = points[i].pos;
			wt[i] = points[i].tilt;
		}
	}
	dc["points"] = d;
	dc["tilts"] = t;
	return dc;
}

void Curve3D::_set_data(const Dictionary &p_data) {
	// clang-format off
	CHECK_COND(!p_data.has("points"));
	CHECK_COND(!p_data.has("tilts"));
	// clang-format on
	Vector3Array rp = p_data["points"];
	int pc = rp.size();
	// clang-format off
	CHECK_COND(pc%3!=0);
	// clang-format on
	RealArray rt = p_data["tilts"];
	EXPLAIN("The curve data holds fewer tilts than points.");
	// The loops below read one tilt per point, so six vectors need at least two. Surplus tilts are
	// accepted and ignored.
	CHECK_COND(rt.size() < pc / 3);
	Vector<Point> loaded;
	if (pc) {
		Vector3Array::Read r = rp.read();
		RealArray::Read rtr = rt.read();
		for (int i = 0; i < pc; i++) {
			EXPLAIN("Curve points must be finite.");
			CHECK_COND(!curve_is_finite(r[i]));
		}
		for (int i = 0; i < pc / 3; i++) {
			EXPLAIN("Curve tilts must be finite.");
			CHECK_COND(!std::isfinite(rtr[i]));
		}
		CHECK_COND(loaded.resize(pc / 3) != OK);
		Point *w = loaded.ptr();
		for (int i = 0; i < pc / 3; i++) {
			w[i].in = r[i * 3 + 0];
			w[i].out = r[i * 3 + 1];
			w[i].pos = r[i * 3 + 2];
			w[i].tilt = rtr[i];
		}
	}
	// Reached only after the vectors and the tilts in use have passed, so positions and tilts are
	// replaced together.
	points = loaded;
	bake_dirty = true;
}

void Curve3D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_point_count"), &Curve3D::get_point_count);
	ObjectTypeDB::bind_method(_MD("add_point", "pos", "in", "out", "atpos"), &Curve3D::add_point, DEFVAL(Vector3()), DEFVAL(Vector3()), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("set_point_pos", "idx", "pos"), &Curve3D::set_point_pos);
	ObjectTypeDB::bind_method(_MD("get_point_pos", "idx"), &Curve3D::get_point_pos);
	ObjectTypeDB::bind_method(_MD("set_point_tilt", "idx", "tilt"), &Curve3D::set_point_tilt);
	ObjectTypeDB::bind_method(_MD("get_point_tilt", "idx"), &Curve3D::get_point_tilt);
	ObjectTypeDB::bind_method(_MD("set_point_in", "idx", "pos"), &Curve3D::set_point_in);
	ObjectTypeDB::bind_method(_MD("get_point_in", "idx"), &Curve3D::get_point_in);
	ObjectTypeDB::bind_method(_MD("set_point_out", "idx", "pos"), &Curve3D::set_point_out);
	ObjectTypeDB::bind_method(_MD("get_point_out", "idx"), &Curve3D::get_point_out);
	ObjectTypeDB::bind_method(_MD("remove_point", "idx"), &Curve3D::remove_point);
	ObjectTypeDB::bind_method(_MD("interpolate", "idx", "t"), &Curve3D::interpolate);
	ObjectTypeDB::bind_method(_MD("interpolatef", "fofs"), &Curve3D::interpolatef);
	ObjectTypeDB::bind_method(_MD("set_bake_interval", "distance"), &Curve3D::set_bake_interval);
	ObjectTypeDB::bind_method(_MD("get_bake_interval"), &Curve3D::get_bake_interval);
	ObjectTypeDB::bind_method(_MD("get_baked_length"), &Curve3D::get_baked_length);
	ObjectTypeDB::bind_method(_MD("interpolate_baked", "offset", "cubic"), &Curve3D::interpolate_baked, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_baked_points"), &Curve3D::get_baked_points);
	ObjectTypeDB::bind_method(_MD("get_baked_tilts"), &Curve3D::get_baked_tilts);
	ObjectTypeDB::bind_method(_MD("tesselate", "max_stages", "tolerance_degrees"), &Curve3D::tesselate, DEFVAL(5), DEFVAL(4));
	ObjectTypeDB::bind_method(_MD("_get_data"), &Curve3D::_get_data);
	ObjectTypeDB::bind_method(_MD("_set_data"), &Curve3D::_set_data);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	// This block carries the tilts as well as the points.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_data", "_get_data");
}
