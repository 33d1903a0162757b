#include "scene/resources/color_ramp.h"

#include "core/object_type_db.h"

ColorRamp::ColorRamp() {
	points.resize(2);
	points[0].offset = 0;
	points[0].color = Color(0, 0, 0, 1);
	points[1].offset = 1;
	points[1].color = Color(1, 1, 1, 1);
}

void ColorRamp::set_points(const Vector<Point> &p_points) {
	points = p_points;
	is_sorted = false;
}

void ColorRamp::set_offset(int p_index, float p_offset) {
	CHECK_COND(p_index < 0);
	if (p_index >= points.size()) {
		CHECK_COND(points.resize(p_index + 1) != OK);
	}
	points[p_index].offset = p_offset;
	is_sorted = false;
}

float ColorRamp::get_offset(int p_index) const {
	CHECK_COND_V(p_index < 0, 0);
	if (p_index >= points.size()) {
		return 0;
	}
	return points[p_index].offset;
}

void ColorRamp::set_color(int p_index, const Color &p_color) {
	CHECK_COND(p_index < 0);
	if (p_index >= points.size()) {
		CHECK_COND(points.resize(p_index + 1) != OK);
		is_sorted = false;
	}
	points[p_index].color = p_color;
}

Color ColorRamp::get_color(int p_index) const {
	CHECK_COND_V(p_index < 0, Color(0, 0, 0, 1));
	if (p_index >= points.size()) {
		return Color(0, 0, 0, 1);
	}
	return points[p_index].color;
}

void ColorRamp::set_offsets(const RealArray &p_offsets) {
	int n = p_offsets.size();
	CHECK_COND(points.resize(n) != OK);
	RealArray::Read r = p_offsets.read();
	for (int i = 0; i < n; i++) {
		points[i].offset = r[i];
	}
	is_sorted = false;
}

RealArray ColorRamp::get_offsets() const {
	RealArray out;
	CHECK_COND_V(out.resize(points.size()) != OK, RealArray());
	if (points.size()) {
		RealArray::Write w = out.write();
		for (int i = 0; i < points.size(); i++) {
			w[i] = points[i].offset;
		}
	}
	return out;
}

void ColorRamp::set_colors(const ColorArray &p_colors) {
	int n = p_colors.size();
	if (n > points.size()) {
		is_sorted = false;
	}
	CHECK_COND(points.resize(n) != OK);
	ColorArray::Read r = p_colors.read();
	for (int i = 0; i < n; i++) {
		points[i].color = r[i];
	}
}

ColorArray ColorRamp::get_colors() const {
	ColorArray out;
	CHECK_COND_V(out.resize(points.size()) != OK, ColorArray());
	if (points.size()) {
		ColorArray::Write w = out.write();
		for (int i = 0; i < points.size(); i++) {
			w[i] = points[i].color;
		}
	}
	return out;
}

Color ColorRamp::get_color_at_offset(float p_offset) {
	int count = points.size();
	if (count == 0) {
		return Color(0, 0, 0, 1);
	}
	if (!is_sorted) {
		points.sort();
		is_sorted = true;
	}
	const Point *pts = points.ptr();

	// Binary search; an exact offset (or an x that compares with nothing,
	// NaN) answers that point's colour at once.
	int low = 0;
	int high = count - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		const Point &p = pts[middle];
		if (p.offset > p_offset) {
			high = middle - 1;
		} else if (p.offset < p_offset) {
			low = middle + 1;
		} else {
			return p.color;
		}
	}
	// NaN point offsets sort last: the search above meets one only when x
	// lies beyond every number, and answers its colour, the last point's.
	if (pts[middle].offset > p_offset) {
		middle--;
	}
	int first = middle;
	int second = middle + 1;
	if (second >= count) {
		return pts[count - 1].color;
	}
	if (first < 0) {
		return pts[0].color;
	}
	const Point &a = pts[first];
	const Point &b = pts[second];
	float t = (p_offset - a.offset) / (b.offset - a.offset);
	return Color(a.color.r + (b.color.r - a.color.r) * t,
	             a.color.g + (b.color.g - a.color.g) * t,
	             a.color.b + (b.color.b - a.color.b) * t,
	             a.color.a + (b.color.a - a.color.a) * t);
}

void ColorRamp::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_offsets", "offsets"), &ColorRamp::set_offsets);
	ObjectTypeDB::bind_method(_MD("get_offsets"), &ColorRamp::get_offsets);
	ObjectTypeDB::bind_method(_MD("set_colors", "colors"), &ColorRamp::set_colors);
	ObjectTypeDB::bind_method(_MD("get_colors"), &ColorRamp::get_colors);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL_ARRAY, "offsets"), "set_offsets", "get_offsets");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::COLOR_ARRAY, "colors"), "set_colors", "get_colors");
}
