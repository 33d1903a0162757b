#ifndef ORVANE_SCENE_RESOURCES_COLOR_RAMP_H
#define ORVANE_SCENE_RESOURCES_COLOR_RAMP_H

// ColorRamp: a colour gradient, a list of (offset, colour) points.
//
// The list is kept in the order it was given; `is_sorted` says whether it is
// known to be in ascending offset order. Sampling sorts it in place first when
// it is not (so sampling is not const, and indices follow the sorted order
// afterwards). Offsets are not range-checked; a NaN offset sorts after every
// number, so a ramp holding one still samples its other points in order.
// Points added by growing the list are opaque black at offset 0.

#include "core/color.h"
#include "core/resource.h"

class ColorRamp : public Resource {
	OV_CLASS(ColorRamp, Resource);

public:
	struct Point {
		float offset = 0;
		Color color = Color(0, 0, 0, 1);
		// Ascending offset; NaN after every number.
		bool operator<(const Point &p_other) const {
			if (p_other.offset != p_other.offset) {
				return offset == offset;
			}
			return offset < p_other.offset;
		}
	};

private:
	Vector<Point> points;
	bool is_sorted = true;

protected:
	static void _bind_methods();

public:
	// Engine-side access: the particle emitter resizes the list here.
	Vector<Point> &get_points() { return points; }
	void set_points(const Vector<Point> &p_points);

	int get_points_count() const { return points.size(); }
	void set_offset(int p_index, float p_offset);
	float get_offset(int p_index) const;
	void set_color(int p_index, const Color &p_color);
	Color get_color(int p_index) const;

	void set_offsets(const RealArray &p_offsets);
	RealArray get_offsets() const;
	void set_colors(const ColorArray &p_colors);
	ColorArray get_colors() const;

	Color get_color_at_offset(float p_offset);

	ColorRamp();
};

#endif // ORVANE_SCENE_RESOURCES_COLOR_RAMP_H
