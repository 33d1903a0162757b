#ifndef ORVANE_SCENE_2D_PATH_2D_H
#define ORVANE_SCENE_2D_PATH_2D_H

// Path2D: a Node2D holding a Curve2D in its local coordinates (drawn as an
// outline only under the editor hint). PathFollow2D: a direct child of a
// Path2D that places itself at a distance along the baked curve, optionally
// turned along the direction of travel and shifted along or across it. It
// re-places itself only when its offsets or rotate flag are set or when it
// enters the tree; it does not follow curve edits.

#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"

class Path2D : public Node2D {
	OV_CLASS(Path2D, Node2D);

	Ref<Curve2D> curve;

	void _curve_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_curve(const Ref<Curve2D> &p_curve);
	Ref<Curve2D> get_curve() const;

	Path2D();
	~Path2D();
};

class PathFollow2D : public Node2D {
	OV_CLASS(PathFollow2D, Node2D);

	Path2D *path = nullptr;
	real_t offset = 0;
	real_t h_offset = 0;
	real_t v_offset = 0;
	real_t lookahead = 4;
	bool cubic = true;
	bool loop = true;
	bool rotate = true;

	void _update_transform();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_offset(float p_offset);
	float get_offset() const;
	void set_h_offset(float p_h_offset);
	float get_h_offset() const;
	void set_v_offset(float p_v_offset);
	float get_v_offset() const;
	void set_unit_offset(float p_unit_offset);
	float get_unit_offset() const;
	void set_lookahead(float p_lookahead);
	float get_lookahead() const;
	void set_loop(bool p_loop);
	bool has_loop() const;
	void set_rotate(bool p_enabled);
	bool is_rotating() const;
	void set_cubic_interpolation(bool p_enable);
	bool get_cubic_interpolation() const;

	PathFollow2D() {}
};

#endif // ORVANE_SCENE_2D_PATH_2D_H
