#pragma once

// The base of 3D bodies and areas: kind, handle, instance ID, the shape
// list with placements, the world transform and its inverse, the space,
// the layer mask, the ray-pickable flag and the static flag.
//
// While the object is in a space, every shape entry owns one broad-phase
// element registered under (object, entry index) whose box the object
// keeps equal to the shape's world box (grown by 2.5% of its x plus y size
// on each side, or swept by a motion). Outside a space no entry has an
// element. Each entry counts once among its shape's owners. serial orders
// objects in sets by creation rather than by address.
//
// Transforms are checked at the door: one with a non-finite component, or
// an origin farther than 10,000,000 units from the world origin, is
// refused and the object keeps its old one.

#include "core/vector.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/shape_sw.h"

class SpaceSW;

class CollisionObjectSW : public ShapeOwnerSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	uint32_t instance_id = 0;
	uint32_t layer_mask = 1;
	bool ray_pickable = true;
	uint64_t serial;

	struct Shape {
		// What filing the entry after a move reads and writes comes first,
		// in one cache line's worth.
		BroadPhaseSW::ID bpid = 0;
		bool trigger = false;
		// xform equals the identity: the shape's world transform is the
		// object's own (composing with the identity changes no value, at
		// most the sign of a zero, which a box grown by a non-zero margin
		// does not keep).
		bool identity = false;
		// The broad phase refused aabb_cache at its door (too large or too
		// far; a box that is not finite is kept from it, see unplaced) and
		// said so: the same refusal is not sent again.
		bool box_refused = false;
		// aabb_cache is not finite (a placement of infinities or not a
		// number): the shape has no element, so it pairs with nothing, and
		// that was said once.
		bool unplaced = false;
		ShapeSW *shape = nullptr;
		AABB local_aabb; // the shape's own bounds, taken again whenever the shape tells of a change
		AABB aabb_cache; // world box given to the broad phase at the last update
		Transform xform;
		Transform xform_inv;
	};

	Vector<Shape> shapes;
	SpaceSW *space = nullptr;
	Transform transform;
	Transform inv_transform;
	bool _static = true;

	void _remove_elements_from(int p_index);

protected:
	void _update_shape(int p_index); // files one shape in the broad phase with its current box
	// p_passes: the shape's box passes the broad phase's door.
	static bool _box_refused_again(Shape &r_shape, bool p_passes);
	bool _unplaced(Shape &r_shape);
	void _file_box(Shape &r_shape, int p_index, BroadPhaseSW *p_bp);
	void _update_shapes();
	void _update_shapes_with_motion(const Vector3 &p_motion);
	void _unregister_shapes();

	// False (with an error) when the transform is refused.
	bool _set_transform(const Transform &p_transform, bool p_update_shapes = true);
	_FORCE_INLINE_ void _set_inv_transform(const Transform &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);

	virtual void _shapes_changed() = 0;
	void _set_space(SpaceSW *p_space);

	CollisionObjectSW(Type p_type);

public:
	static constexpr double MAX_ORIGIN_DISTANCE = 10000000.0;
	static bool is_transform_acceptable(const Transform &p_transform);

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ uint64_t get_serial() const { return serial; }

	_FORCE_INLINE_ void set_instance_id(uint32_t p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ uint32_t get_instance_id() const { return instance_id; }

	void _shape_changed() override;

	_FORCE_INLINE_ Type get_type() const { return type; }
	void add_shape(ShapeSW *p_shape, const Transform &p_transform = Transform());
	void set_shape(int p_index, ShapeSW *p_shape);
	void set_shape_transform(int p_index, const Transform &p_transform);

	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ ShapeSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Transform &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Transform &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	_FORCE_INLINE_ const AABB &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ BroadPhaseSW::ID get_shape_bpid(int p_index) const { return shapes[p_index].bpid; }

	_FORCE_INLINE_ void prefetch_space() const { __builtin_prefetch(&space); }
	// Starts loading the shape list's first entry and the list's size.
	_FORCE_INLINE_ void prefetch_shapes() const {
		const char *first = reinterpret_cast<const char *>(shapes.ptr());
		if (first) {
			__builtin_prefetch(first - 8);
			__builtin_prefetch(first + 63);
		}
	}
	// Starts loading the first two lines of shape p_index (its kind and,
	// for the small shapes, their size); the entry must be loaded by then
	// (prefetch_shapes, a turn before). Nothing for an index out of range or
	// an empty entry.
	_FORCE_INLINE_ void prefetch_shape(int p_index) const {
		if (uint32_t(p_index) < uint32_t(shapes.size()) && shapes.ptr()[p_index].shape) {
			const char *shape = reinterpret_cast<const char *>(shapes.ptr()[p_index].shape);
			__builtin_prefetch(shape);
			__builtin_prefetch(shape + 64);
		}
	}

	_FORCE_INLINE_ const Transform &get_transform() const { return transform; }
	_FORCE_INLINE_ const Transform &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ SpaceSW *get_space() const { return space; }

	_FORCE_INLINE_ void set_shape_as_trigger(int p_idx, bool p_enable) { shapes[p_idx].trigger = p_enable; }
	_FORCE_INLINE_ bool is_shape_set_as_trigger(int p_idx) const { return shapes[p_idx].trigger; }

	_FORCE_INLINE_ void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_layer_mask() const { return layer_mask; }

	void remove_shape(ShapeSW *p_shape) override;
	void remove_shape(int p_index);
	// Drops every entry with one pass over the list.
	void clear_shapes();

	virtual void set_space(SpaceSW *p_space) = 0;

	_FORCE_INLINE_ bool is_static() const { return _static; }

	void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
	_FORCE_INLINE_ bool is_ray_pickable() const { return ray_pickable; }

	virtual ~CollisionObjectSW() {}
};

// Orders object sets by creation.
struct CollisionObjectSWCmp {
	_FORCE_INLINE_ bool operator()(const CollisionObjectSW *a, const CollisionObjectSW *b) const { return a->get_serial() < b->get_serial(); }
};
