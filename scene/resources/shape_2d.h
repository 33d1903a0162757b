#ifndef ORVANE_SCENE_RESOURCES_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_SHAPE_2D_H

// Shape2D: the base of the 2D collision shape resources. Each kind creates
// one shape of the 2D physics server in its constructor and hands the handle
// here; the handle never changes, the server shape is freed with the
// resource, and every change of the kind's parameters is sent to it. With
// no 2D physics server the handle is empty and nothing is sent.
//
// The kinds save under the type "Shape2D"; they override draw (into a canvas
// item of the visual server) and get_rect (the bounding rectangle in the
// shape's own coordinates).

#include "core/color.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "servers/physics_2d_server.h"

class Shape2D : public Resource {
	OV_CLASS(Shape2D, Resource);

	RID shape;
	float custom_solver_bias = 0;

	Variant _collide(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape,
	                 const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion, bool p_contacts);

protected:
	static void _bind_methods();

	// A new server shape of the kind, or an empty handle without a server.
	static RID _create_shape(Physics2DServer::ShapeType p_type);
	// The kind's whole parameter set, to the server shape.
	void _send_data(const Variant &p_data);

	explicit Shape2D(const RID &p_rid);

public:
	String get_save_type() const override { return "Shape2D"; }
	RID get_rid() const override { return shape; }

	virtual void draw(const RID &p_to_rid, const Color &p_color) {}
	virtual Rect2 get_rect() const { return Rect2(); }

	void set_custom_solver_bias(float p_bias);
	float get_custom_solver_bias() const { return custom_solver_bias; }

	// Tests through the server's shape_collide, this shape as shape A. The
	// contact forms answer an Array of point pairs (this shape's point
	// first), at most 16 pairs, or nil when the shapes do not touch.
	bool collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform);
	bool collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape,
	                         const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion);
	Variant collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape,
	                                 const Matrix32 &p_shape_xform);
	Variant collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion,
	                                             const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform,
	                                             const Vector2 &p_shape_motion);

	~Shape2D();
};

#endif // ORVANE_SCENE_RESOURCES_SHAPE_2D_H
