#pragma once

// CanvasLayer: gives the 2D items below it a canvas of their own in the
// nearest Viewport, drawn in the order of `layer` (the viewport's own canvas
// stays at layer 0, so the default 1 draws in front of it and a negative
// layer behind) and with the layer's own transform.
//
// The canvas is that of the layer's own World2D, made at construction and
// held for the layer's life. While the layer is in the tree the canvas is
// attached to the viewport found on entering (`viewport_rid` set) and every
// change of layer or transform reaches the visual server at once; while it is
// detached the values only wait for the next entering.
//
// The transform is kept two ways: as `transform` (what the server gets) and
// as offset, rotation (radians) and scale. Unless `locrotscale_stale` is set,
// transform = rotation and scale composed, origin at the offset. After
// set_transform the components are derived again on first use; the derived
// scale is never negative, the rotation comes from the y axis alone, and a
// skew has no component, so setting a component afterwards drops it.

#include "core/math/math_2d.h"
#include "core/rid.h"
#include "scene/main/node.h"
#include "scene/resources/world_2d.h"

class Viewport;

class CanvasLayer : public Node {
	OV_CLASS(CanvasLayer, Node);

	bool locrotscale_stale = false;
	Vector2 offset;
	Vector2 scale = Vector2(1, 1);
	float rotation = 0; // radians
	int layer = 1;
	Matrix32 transform;
	Ref<World2D> world_2d;
	RID viewport_rid;       // empty while detached
	Viewport *vp = nullptr; // found on entering; kept after leaving

	void _update_xform();
	void _update_locrotscale();

	// The "rotation" property is in degrees.
	void _set_rotationd(float p_rotation);
	float _get_rotationd() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Stored as given: the range hint bounds editing only.
	void set_layer(int p_xform);
	int get_layer() const { return layer; }

	void set_transform(const Matrix32 &p_xform);
	Matrix32 get_transform() const { return transform; }

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const;
	void set_rotation(float p_radians);
	float get_rotation() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const;

	Ref<World2D> get_world_2d() const { return world_2d; }
	// (1, 1) outside the tree; inside, the viewport's visible size.
	Size2 get_viewport_size() const;
	// The attached visual-server viewport; empty while detached.
	RID get_viewport() const { return viewport_rid; }

	CanvasLayer();
	~CanvasLayer();
};
