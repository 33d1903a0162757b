#ifndef ORVANE_SCENE_RESOURCES_CURVE_H
#define ORVANE_SCENE_RESOURCES_CURVE_H

// Curve2D and Curve3D: paths of cubic Bezier segments.
//
// A curve is a list of points, each a position with two handles stored
// relative to it. Segment i runs from point i to point i + 1 with the control
// points pos[i], pos[i] + out[i], pos[i + 1] + in[i + 1], pos[i + 1]; the
// first point's `in` and the last point's `out` belong to no segment but are
// kept and saved.
//
// Distance queries read a cache of "baked" points lying one bake interval
// apart (straight-line distance from the previous baked point), from the
// curve's start to its end; the last gap is at most one interval. The cache
// describes the points only while `bake_dirty` is false: every edit sets the
// flag and the first distance query after it rebuilds the cache (inside a
// const call, without locking: a curve is used from one thread at a time).
//
// Invariants kept against outside data: every stored coordinate and tilt is
// finite, the bake interval is finite and positive, and a bake stops at
// MAX_BAKED_POINTS points, so a curve loaded from a file can neither make a
// bake run forever nor fill memory.

#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/resource.h"

class Curve2D : public Resource {
	OV_CLASS(Curve2D, Resource);

public:
	struct Point {
		Vector2 in;
		Vector2 out;
		Vector2 pos;
	};

	// Baking stops here with an error; about 4 MB of Vector2s.
	static constexpr int MAX_BAKED_POINTS = 1 << 20;
	// A tesselation probes 2^(stages + 1) - 1 midpoints per segment.
	static constexpr int MAX_TESSELATE_STAGES = 16;

private:
	Vector<Point> points;

	mutable bool bake_dirty = false;
	mutable Vector2Array baked_points;
	mutable float baked_length = 0;

	float bake_interval = 5.0;

	void _bake() const;

protected:
	static void _bind_methods();

public:
	int get_point_count() const;
	void add_point(const Vector2 &p_pos, const Vector2 &p_in = Vector2(), const Vector2 &p_out = Vector2(), int p_atpos = -1);
	void set_point_pos(int p_index, const Vector2 &p_pos);
	Vector2 get_point_pos(int p_index) const;
	void set_point_in(int p_index, const Vector2 &p_in);
	Vector2 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector2 &p_out);
	Vector2 get_point_out(int p_index) const;
	void remove_point(int p_index);

	Vector2 interpolate(int p_index, float p_offset) const;
	Vector2 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_distance);
	float get_bake_interval() const;

	float get_baked_length() const;
	Vector2 interpolate_baked(float p_offset, bool p_cubic = false) const;
	Vector2Array get_baked_points() const;

	Vector2Array tesselate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve2D() {}
};

class Curve3D : public Resource {
	OV_CLASS(Curve3D, Resource);

public:
	struct Point {
		Vector3 in;
		Vector3 out;
		Vector3 pos;
		float tilt = 0;
	};

	static constexpr int MAX_BAKED_POINTS = Curve2D::MAX_BAKED_POINTS;
	static constexpr int MAX_TESSELATE_STAGES = Curve2D::MAX_TESSELATE_STAGES;

private:
	Vector<Point> points;

	mutable bool bake_dirty = false;
	mutable Vector3Array baked_points;
	mutable RealArray baked_tilts; // one per baked point
	mutable float baked_length = 0;

	float bake_interval = 0.2;

	void _bake() const;

protected:
	static void _bind_methods();

public:
	int get_point_count() const;
	void add_point(const Vector3 &p_pos, const Vector3 &p_in = Vector3(), const Vector3 &p_out = Vector3(), int p_atpos = -1);
	void set_point_pos(int p_index, const Vector3 &p_pos);
	Vector3 get_point_pos(int p_index) const;
	void set_point_tilt(int p_index, float p_tilt);
	float get_point_tilt(int p_index) const;
	void set_point_in(int p_index, const Vector3 &p_in);
	Vector3 get_point_in(int p_index) const;
	void set_point_out(int p_index, const Vector3 &p_out);
	Vector3 get_point_out(int p_index) const;
	void remove_point(int p_index);

	Vector3 interpolate(int p_index, float p_offset) const;
	Vector3 interpolatef(real_t p_findex) const;

	void set_bake_interval(float p_distance);
	float get_bake_interval() const;

	float get_baked_length() const;
	Vector3 interpolate_baked(float p_offset, bool p_cubic = false) const;
	// Not for scripts: the 3D path follower's roll along the curve.
	float interpolate_baked_tilt(float p_offset) const;
	Vector3Array get_baked_points() const;
	RealArray get_baked_tilts() const;

	Vector3Array tesselate(int p_max_stages = 5, float p_tolerance = 4) const;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	Curve3D() {}
};

#endif // ORVANE_SCENE_RESOURCES_CURVE_H
