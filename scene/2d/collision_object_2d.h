#pragma once

// CollisionObject2D: the base of every 2D node that owns one object of the
// 2D physics server, a body or an area. The subclass creates the server
// object and hands its RID here; the node frees it on destruction.
//
// Invariant: `shapes` and the server object's shape list are identical,
// index for index. A shape's index is its position in the list; the server
// reports the same index in contacts, overlaps and picking. add_shape
// appends, remove_shape moves the later entries down by one, and the
// rebuild from the children renumbers from 0.
//
// The server object follows the node: its transform on entering the tree
// and on every transform-changed notification, its space (the node's
// World2D) while the node is in the tree, none outside it. The shape list
// is also a set of properties ("shapes/<i>/shape", ".../transform",
// ".../trigger") through which scenes store and restore it.

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionObject2D : public Node2D {
	OV_CLASS(CollisionObject2D, Node2D);

	struct ShapeData {
		Matrix32 transform;
		Ref<Shape2D> shape;
		bool trigger = false; // for a body the server keeps the same mark; an area keeps it here only
	};

	bool area;
	RID rid;
	bool pickable = true;
	// Set while the node is being freed: its shape children, deleted one by
	// one, would each rebuild the list from the others (quadratic work for
	// nothing).
	bool freeing = false;
	Vector<ShapeData> shapes;

	// Every server call below goes to the area or the body operation.
	void _server_add_shape(const ShapeData &p_data);
	void _server_clear_shapes();
	void _update_transform();

protected:
	CollisionObject2D(RID p_rid, bool p_area);

	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

	bool is_area() const { return area; }

	// The monitors of bodies and areas keep their shape pairs as sorted
	// arrays: where p_pair is, or would go.
	template <class P>
	static int _pair_lower_bound(const Vector<P> &p_pairs, const P &p_pair) {
		int lo = 0;
		int hi = p_pairs.size();
		while (lo < hi) {
			const int mid = (lo + hi) / 2;
			if (p_pairs[mid] < p_pair) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		}
		return lo;
	}
	template <class P>
	static bool _pair_equal(const P &p_a, const P &p_b) { return !(p_a < p_b) && !(p_b < p_a); }

public:
	void _update_shapes_from_children();
	void _update_shapes();
	void _update_pickable();

	// The viewport's picking hooks: the script's method of the same name
	// first, then the signal.
	virtual void _input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	void add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform = Matrix32());
	int get_shape_count() const { return shapes.size(); }
	void set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape);
	void set_shape_transform(int p_shape_idx, const Matrix32 &p_transform);
	void set_shape_as_trigger(int p_shape_idx, bool p_trigger);
	Ref<Shape2D> get_shape(int p_shape_idx) const;
	Matrix32 get_shape_transform(int p_shape_idx) const;
	bool is_shape_set_as_trigger(int p_shape_idx) const;
	void remove_shape(int p_shape_idx);
	void clear_shapes();

	RID get_rid() const { return rid; }

	void set_pickable(bool p_enabled);
	bool is_pickable() const { return pickable; }

	~CollisionObject2D();
};
