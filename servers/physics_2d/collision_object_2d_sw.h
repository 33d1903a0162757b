#pragma once

// The base of 2D bodies and areas: kind, handle, instance ID, the shape
// list with placements, the world transform and its inverse, the space,
// the masks and the static flag.
//
// While the object is in a space, every shape entry owns one broad-phase
// element registered under (object, entry index) whose bounds the object
// keeps equal to the shape's world bounding rectangle (grown by 2.5% of its
// width plus height on each side, or swept by a motion). Outside a space no
// entry has an element. Each entry counts once among its shape's owners.
// serial orders objects in sets by creation rather than by address.

#include "core/vector.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

class Space2DSW;

class CollisionObject2DSW : public ShapeOwner2DSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	uint32_t instance_id = 0;
	bool pickable = true;
	uint64_t serial;
	// One more at every change of the shapes: added, replaced, moved on
	// the object, removed, or their own data changed.
	uint32_t shapes_version = 0;

	struct Shape {
		Matrix32 xform;
		Matrix32 xform_inv;
		BroadPhase2DSW::ID bpid = 0;
		Rect2 aabb_cache; // world bounds given to the broad phase at the last update
		Rect2 local_aabb; // the shape's own bounds, kept in step by _shape_changed: an update reads the entry alone
		Shape2DSW *shape = nullptr;
		Variant metadata;
		bool trigger = false;
		bool xform_identity = true; // xform is Matrix32(): the shape sits at the object's origin, unturned

		// p_transform times xform, without the product at the origin.
		_FORCE_INLINE_ Matrix32 placed_by(const Matrix32 &p_transform) const { return xform_identity ? p_transform : p_transform * xform; }
	};

	Vector<Shape> shapes;
	Space2DSW *space = nullptr;
	Matrix32 transform;
	Matrix32 inv_transform;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	bool _static = true;

	void _update_shapes();
	void _remove_elements_from(int p_index);
	// The entries, for a loop that writes every one: a shared block is made
	// this object's own first, as the writable operator[] would, but the
	// test for one is made here, inline, and not by a call at every entry.
	// Null when there are none, or when that copy failed (operator[]
	// reported it).
	_FORCE_INLINE_ Shape *_writable_shapes() {
		if (_ERR_UNLIKELY(shapes.is_shared()) && &shapes[0] != shapes.ptr())
			return nullptr;
		return shapes.ptr();
	}

protected:
	void _update_shapes_with_motion(const Vector2 &p_motion);
	void _unregister_shapes();

	_FORCE_INLINE_ void _set_transform(const Matrix32 &p_transform, bool p_update_shapes = true) {
		transform = p_transform;
		if (p_update_shapes)
			_update_shapes();
	}
	_FORCE_INLINE_ void _set_inv_transform(const Matrix32 &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	virtual void _shapes_changed() = 0;
	void _shapes_edited() {
		shapes_version++;
		_shapes_changed();
	}
	void _set_space(Space2DSW *p_space);

	CollisionObject2DSW(Type p_type);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ uint64_t get_serial() const { return serial; }
	_FORCE_INLINE_ uint32_t get_shapes_version() const { return shapes_version; }

	_FORCE_INLINE_ void set_instance_id(uint32_t p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ uint32_t get_instance_id() const { return instance_id; }

	void _shape_changed() override;

	_FORCE_INLINE_ Type get_type() const { return type; }
	void add_shape(Shape2DSW *p_shape, const Matrix32 &p_transform = Matrix32());
	void set_shape(int p_index, Shape2DSW *p_shape);
	void set_shape_transform(int p_index, const Matrix32 &p_transform);
	void set_shape_metadata(int p_index, const Variant &p_metadata);

	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Matrix32 &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Matrix32 &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	// The shape, p_transform times its transform (p_transform itself for a
	// shape at the origin, unturned, the most common case, without the
	// product) and whether it is a trigger, from one look-up of its entry:
	// for a contact pair's set-up.
	_FORCE_INLINE_ Shape2DSW *get_shape_placed(int p_index, const Matrix32 &p_transform, Matrix32 &r_xform, bool &r_trigger) const {
		const Shape &s = shapes[p_index];
		r_xform = s.placed_by(p_transform);
		r_trigger = s.trigger;
		return s.shape;
	}
	_FORCE_INLINE_ bool is_shape_transform_identity(int p_index) const { return shapes[p_index].xform_identity; }
	_FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ const Variant &get_shape_metadata(int p_index) const { return shapes[p_index].metadata; }
	_FORCE_INLINE_ BroadPhase2DSW::ID get_shape_bpid(int p_index) const { return shapes[p_index].bpid; }

	// The step asks for the shape entries a little before the update that
	// reads them, then for their broad-phase records (the entries in cache
	// by then), then for the records' lists.
	_FORCE_INLINE_ void prefetch_shapes() const {
		const Shape *s = shapes.ptr();
		if (s) {
			__builtin_prefetch(s);
			__builtin_prefetch(reinterpret_cast<const char *>(s) + 64);
		}
	}
	void prefetch_elements(bool p_lists) const;

	_FORCE_INLINE_ const Matrix32 &get_transform() const { return transform; }
	_FORCE_INLINE_ const Matrix32 &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	_FORCE_INLINE_ void set_shape_as_trigger(int p_idx, bool p_enable) { shapes[p_idx].trigger = p_enable; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger(int p_idx) const { return shapes[p_idx].trigger; }

	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
	_FORCE_INLINE_ void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_layer_mask() const { return layer_mask; }

	// Symmetric: either object's layers meet the other's collision mask.
	_FORCE_INLINE_ bool masks_meet(const CollisionObject2DSW *p_other) const {
		return (layer_mask & p_other->collision_mask) || (p_other->layer_mask & collision_mask);
	}

	void remove_shape(Shape2DSW *p_shape) override;
	void remove_shape(int p_index);
	// Drops every entry with one pass over the list.
	void clear_shapes();

	virtual void set_space(Space2DSW *p_space) = 0;

	_FORCE_INLINE_ bool is_static() const { return _static; }

	void set_pickable(bool p_pickable) { pickable = p_pickable; }
	_FORCE_INLINE_ bool is_pickable() const { return pickable; }

	virtual ~CollisionObject2DSW() {}
};

// Orders object sets by creation.
struct CollisionObject2DSWCmp {
	_FORCE_INLINE_ bool operator()(const CollisionObject2DSW *a, const CollisionObject2DSW *b) const { return a->get_serial() < b->get_serial(); }
};
