#pragma once

// Spatial: the base of every 3D node. It gives a node of the tree
//
// - a local transform relative to its nearest Spatial parent, kept in two
//   forms: the matrix, and Euler rotation (radians, X then Y then Z) with a
//   per-axis scale. Whichever form was written last is the true one; the
//   other is rebuilt lazily when read (STALE_ROTATION_SCALE and
//   STALE_LOCAL_MATRIX are never set together). The origin is always current.
// - a global transform computed when read and cached until this node or an
//   ancestor it follows changes (STALE_GLOBAL).
// - change notification: a change marks the subtree stale at once and
//   queues each affected node once on the scene tree, which sends
//   NOTIFICATION_TRANSFORM_CHANGED at its next flush point. However often a
//   node moves between two flush points, it hears of it once.
// - membership of the World of its nearest Viewport ancestor, announced by
//   NOTIFICATION_ENTER_WORLD (sent from inside enter-tree, so every derived
//   class hears it before its own enter-tree handler) and
//   NOTIFICATION_EXIT_WORLD (sent reversed from inside exit-tree, after the
//   derived classes' exit-tree handlers).
// - a visibility flag inherited from the Spatial ancestors, and a top-level
//   option that detaches the transform from the parent.
//
// `parent`, `spatial_children` and `child_entry` are meaningful only inside
// the tree: a node is in its parent's list exactly while both are inside.
// Outside the tree a node has no Spatial ancestors at all.
//
// Propagation and the global-transform walk are loops over explicit stacks,
// so a chain of any depth costs no native stack; both reuse one scratch
// buffer, so a change allocates nothing once the buffer has grown.

#include "core/list.h"
#include "core/math/transform.h"
#include "core/reference.h"
#include "core/self_list.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"

class Viewport;

// Editor gizmos: nothing in the run time calls these, and Spatial ignores
// any gizmo handed to it. The class exists as the declared type of the
// gizmo methods.
class SpatialGizmo : public Reference {
	OV_CLASS(SpatialGizmo, Reference);

public:
	virtual void create() = 0;
	virtual void transform() = 0;
	virtual void clear() = 0;
	virtual void redraw() = 0;
	virtual void destroy() = 0;

	SpatialGizmo() {}
};

class Spatial : public Node {
	OV_CLASS(Spatial, Node);

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
		NOTIFICATION_VISIBILITY_CHANGED = 43,
		// Sent at once by the local setters when enabled; not exported.
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 44,
	};

private:
	enum {
		STALE_ROTATION_SCALE = 1, // the matrix was written
		STALE_LOCAL_MATRIX = 2,   // rotation or scale was written
		STALE_GLOBAL = 4,         // global_transform must be recomputed
	};

	mutable SelfList<Node> transform_change_entry;
	mutable Transform global_transform;
	mutable Transform local_transform;
	mutable Vector3 rotation; // radians
	mutable Vector3 scale_v = Vector3(1, 1, 1);
	mutable int stale_flags = 0;
	Viewport *viewport = nullptr; // nearest Viewport ancestor, inside a world
	bool toplevel_applied = false;
	bool toplevel = false;
	bool inside_world = false;
	Spatial *parent = nullptr;
	List<Spatial *> spatial_children;
	List<Spatial *>::Element *child_entry = nullptr;
	bool ignore_notification = false;
	bool notify_local = false;
	bool visible = true;

	void _update_local_matrix() const;
	void _update_rotation_and_scale() const;
	void _update_global() const;
	void _local_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Transform get_transform() const;
	void set_transform(const Transform &p_local);
	Vector3 get_translation() const { return local_transform.origin; }
	void set_translation(const Vector3 &p_translation);
	Vector3 get_rotation() const;
	void set_rotation(const Vector3 &p_radians);
	Vector3 _get_rotation_deg() const;
	void _set_rotation_deg(const Vector3 &p_degrees);
	Vector3 get_scale() const;
	void set_scale(const Vector3 &p_scale);

	Transform get_global_transform() const;
	void set_global_transform(const Transform &p_global);
	Transform get_relative_transform(const Node *p_ancestor) const;

	Spatial *get_parent_spatial() const { return parent; }
	Ref<World> get_world() const;
	bool is_inside_world() const { return inside_world; }

	void rotate(const Vector3 &p_normal, float p_radians);
	void rotate_x(float p_radians);
	void rotate_y(float p_radians);
	void rotate_z(float p_radians);
	void global_rotate(const Vector3 &p_normal, float p_radians);
	void translate(const Vector3 &p_offset);
	void global_translate(const Vector3 &p_offset);
	void scale(const Vector3 &p_ratio);
	void orthonormalize();
	void set_identity();
	void look_at(const Vector3 &p_target, const Vector3 &p_up);
	void look_at_from_pos(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up);

	void show();
	void hide();
	void _set_visible_(bool p_visible);
	bool is_visible() const;
	bool is_hidden() const { return !visible; }
	bool _is_visible_() const { return visible; }

	void set_as_toplevel(bool p_enabled);
	bool is_set_as_toplevel() const { return toplevel; }

	void set_notify_local_transform(bool p_enable) { notify_local = p_enable; }
	bool is_local_transform_notification_enabled() const { return notify_local; }
	void set_ignore_transform_notification(bool p_ignore) { ignore_notification = p_ignore; }

	void update_gizmo() {}
	void set_gizmo(const Ref<SpatialGizmo> &p_gizmo) {}
	Ref<SpatialGizmo> get_gizmo() const { return Ref<SpatialGizmo>(); }

	void _notify_dirty();
	void _propagate_transform_changed();
	void _propagate_visibility_changed();

	Spatial();
	~Spatial();
};
