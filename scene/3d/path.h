#pragma once

// Path: a 3D node that owns a Curve3D whose points lie in the path's space.
//
// PathFollow: as a direct child of a Path, places itself on the baked curve
// at its offset (a distance along it), turned to look along the curve as its
// rotation mode says and shifted along its own X and Y axes by the h and v
// offsets. The transform is recomputed when the offsets or the mode are
// written and on entering the tree, never when the curve changes. On a
// stretch where the direction along the curve is parallel to the up vector
// (a vertical curve) the side axis is kept from the previous transform, so
// the basis never collapses.

#include "scene/3d/spatial.h"
#include "scene/resources/curve.h"

class Path : public Spatial {
	OV_CLASS(Path, Spatial);

	Ref<Curve3D> curve;

	void _curve_changed();

protected:
	static void _bind_methods();

public:
	void set_curve(const Ref<Curve3D> &p_curve);
	Ref<Curve3D> get_curve() const { return curve; }

	Path();
};

class PathFollow : public Spatial {
	OV_CLASS(PathFollow, Spatial);

public:
	enum RotationMode : int {
		ROTATION_NONE,
		ROTATION_Y,
		ROTATION_XY,
		ROTATION_XYZ,
	};

private:
	Path *path = nullptr; // the parent, while inside the tree
	float offset = 0;
	float h_offset = 0;
	float v_offset = 0;
	float lookahead = 0.1f;
	bool cubic = true;
	bool loop = true;
	RotationMode rotation_mode = ROTATION_XYZ;

	void _update_transform();

protected:
	void _notification(int p_what);
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_offset(float p_offset);
	float get_offset() const { return offset; }
	void set_h_offset(float p_h_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_v_offset);
	float get_v_offset() const { return v_offset; }
	void set_unit_offset(float p_unit_offset);
	float get_unit_offset() const;
	void set_lookahead(float p_lookahead) { lookahead = p_lookahead; }
	float get_lookahead() const { return lookahead; }
	void set_rotation_mode(RotationMode p_rotation_mode);
	RotationMode get_rotation_mode() const { return rotation_mode; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }
	void set_cubic_interpolation(bool p_enable) { cubic = p_enable; }
	bool get_cubic_interpolation() const { return cubic; }

	PathFollow() {}
};

