#pragma once

// CollisionObject: the base of every 3D node that owns one object of the 3D
// physics server, a body or an area. The subclass creates the server object
// and hands its RID to the constructor; the node frees it on destruction.
//
// Invariant: while `rid` is valid, after every change of `shapes` the server
// object holds exactly the entries that have a shape, in list order, each at
// its transform; for a body the entries marked as triggers are triggers in
// the server too. Every change clears and re-adds the whole list, inside
// the call that made it: nothing is queued.
//
// Two numberings: an entry's list index is its position in `shapes`; its
// server index counts only the entries with a shape before it (entries
// without one are never sent). Trigger calls name the server index, so an
// empty entry early in the list does not shift the flags onto the wrong
// shape. The two agree whenever no empty entry comes before another.
//
// The server object follows the node: its global transform on entering the
// world (sent before the space, so the object never appears at a stale
// place) and on every transform notification, the world's space while the
// node is in a world, none outside. Picking rays may hit the object while
// `ray_pickable` is set and the node is visible.
//
// The list is also the node's stored form: "shape_count", then for each
// entry "shapes/<i>/shape", ".../transform" and ".../trigger". The count
// comes first so that a loader sizes the list before filling it.

#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject : public Spatial {
	OV_CLASS(CollisionObject, Spatial);

public:
	// The largest "shape_count" a stored file may ask for; more is refused
	// rather than allocated.
	static constexpr int MAX_STORED_SHAPES = 65536;

private:
	struct ShapeData {
		Transform transform;
		Ref<Shape> shape;
		bool trigger = false; // for a body the server holds the same mark; an area keeps it here only
	};

	bool area = false;
	RID rid;
	bool capture_input_on_drag = false;
	bool ray_pickable = true;
	bool shape_child_reported = false; // the warning below, once per node
	Vector<ShapeData> shapes;

	void _update_transform();
	void _set_space(RID p_space);

protected:
	CollisionObject(RID p_rid, bool p_area);

	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

	void _update_pickable();

public:
	bool is_area() const { return area; }

	// A CollisionShape or CollisionPolygon child tied to entry p_index of
	// the list, holding p_shape (null for a polygon): one that names no
	// entry and whose shape the list does not hold adds nothing outside an
	// editor, so the body would collide with nothing without a word. Warned
	// once per node.
	void _check_shape_child(const Node *p_child, int p_index, const Ref<Shape> &p_shape);

	// Pushes the whole list to the server object.
	void _update_shapes();
	// Empties the list, then asks each child, in child order, to add its
	// entries ("_add_to_collision_object" with this object).
	void _update_shapes_from_children();

	// The viewport's picking hooks: the script's method of the same name
	// first, then the signal.
	virtual void _input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	// A null shape is stored as an entry without a shape (the server never
	// sees it).
	void add_shape(const Ref<Shape> &p_shape, const Transform &p_transform = Transform());
	int get_shape_count() const { return shapes.size(); }
	void set_shape(int p_shape_idx, const Ref<Shape> &p_shape);
	void set_shape_transform(int p_shape_idx, const Transform &p_transform);
	// Sends one trigger call for a body (none for an area); no push.
	void set_shape_as_trigger(int p_shape_idx, bool p_trigger);
	Ref<Shape> get_shape(int p_shape_idx) const;
	Transform get_shape_transform(int p_shape_idx) const;
	bool is_shape_set_as_trigger(int p_shape_idx) const;
	void remove_shape(int p_shape_idx);
	void clear_shapes();

	// Between the two numberings (see the top): the server index of list
	// entry p_shape_idx (-1 when it has no shape), and the list index of the
	// server's shape p_server_idx, as the server's reports name it (-1 when
	// the server has no such shape).
	int get_server_shape_index(int p_shape_idx) const;
	int get_list_shape_index(int p_server_idx) const;

	void set_ray_pickable(bool p_ray_pickable);
	bool is_ray_pickable() const { return ray_pickable; }

	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	RID get_rid() const { return rid; }

	// No server object: the list is kept and never sent.
	CollisionObject();
	~CollisionObject();
};
