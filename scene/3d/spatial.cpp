#include "scene/3d/spatial.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

#include <cmath>
#include <vector>

// The exact 32-bit factors between radians and degrees: the float just
// below 180/pi and the float just above pi/180.
static const float RAD_TO_DEG = 57.2957763671875f;
static const float DEG_TO_RAD = 0.01745329424738884f;

// Scratch of the propagation and the global-transform walk. Neither calls
// out while it is in use, so one buffer per thread serves every node; it
// keeps its capacity, so a change allocates nothing once it has grown.
struct PropagationFrame {
	Spatial *node;
	void *next; // List<Spatial *>::Element * of the next child to visit
};
static thread_local std::vector<PropagationFrame> propagation_stack;
static thread_local std::vector<const Spatial *> global_chain;

// Transforms and vectors from scripts and files may hold NaN or infinity:
// the setters refuse those, so every cached transform stays finite as long
// as the products of finite ones do.
static bool _is_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

static bool _is_finite(const Transform &p_t) {
	return _is_finite(p_t.basis[0]) && _is_finite(p_t.basis[1]) && _is_finite(p_t.basis[2]) && _is_finite(p_t.origin);
}

Spatial::Spatial()
    : transform_change_entry(this) {}

// The list element unlinks itself when destroyed.
Spatial::~Spatial() {}

// ---------------------------------------------------------------------------
// [SECTION] The two local forms
// ---------------------------------------------------------------------------

void Spatial::_update_local_matrix() const {
	if (!(stale_flags & STALE_LOCAL_MATRIX)) {
		return;
	}
	local_transform.basis.set_euler(rotation);
	local_transform.basis.scale(scale_v);
	stale_flags &= ~STALE_LOCAL_MATRIX;
}

void Spatial::_update_rotation_and_scale() const {
	if (!(stale_flags & STALE_ROTATION_SCALE)) {
		return;
	}
	scale_v = local_transform.basis.get_scale();
	rotation = local_transform.basis.get_euler();
	stale_flags &= ~STALE_ROTATION_SCALE;
}

Transform Spatial::get_transform() const {
	_update_local_matrix();
	return local_transform;
}

// Every local setter ends here.
void Spatial::_local_changed() {
	if (is_inside_tree()) {
		_propagate_transform_changed();
	}
	if (notify_local) {
		notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
	}
}

void Spatial::set_transform(const Transform &p_local) {
	CHECK_COND(!_is_finite(p_local));
	local_transform = p_local;
	stale_flags = (stale_flags | STALE_ROTATION_SCALE) & ~STALE_LOCAL_MATRIX;
	_local_changed();
}

void Spatial::set_translation(const Vector3 &p_translation) {
	CHECK_COND(!_is_finite(p_translation));
	local_transform.origin = p_translation;
	_local_changed();
}

Vector3 Spatial::get_rotation() const {
	_update_rotation_and_scale();
	return rotation;
}

// Rotation and scale read back from an extreme matrix (columns whose
// lengths overflow, a basis the Euler decomposition cannot read) may not
// be finite; a write that would rebuild such a matrix is refused and
// leaves everything as it was.
// The basis is rebuilt at once (a few dozen operations) to know it is
// finite before anything is stored.
static bool _rotation_and_scale_basis(const Vector3 &p_rotation, const Vector3 &p_scale, Matrix3 &r_basis) {
	r_basis.set_euler(p_rotation);
	r_basis.scale(p_scale);
	if (!_is_finite(r_basis[0]) || !_is_finite(r_basis[1]) || !_is_finite(r_basis[2])) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !_is_finite(basis) ' is true.");
		return false;
	}
	return true;
}

void Spatial::set_rotation(const Vector3 &p_radians) {
	CHECK_COND(!_is_finite(p_radians));
	const Vector3 s = (stale_flags & STALE_ROTATION_SCALE) ? local_transform.basis.get_scale() : scale_v;
	Matrix3 m;
	if (!_rotation_and_scale_basis(p_radians, s, m)) {
		return;
	}
	rotation = p_radians;
	scale_v = s;
	local_transform.basis = m;
	stale_flags &= ~(STALE_ROTATION_SCALE | STALE_LOCAL_MATRIX);
	_local_changed();
}

Vector3 Spatial::_get_rotation_deg() const {
	return get_rotation() * RAD_TO_DEG;
}

void Spatial::_set_rotation_deg(const Vector3 &p_degrees) {
	set_rotation(p_degrees * DEG_TO_RAD);
}

Vector3 Spatial::get_scale() const {
	_update_rotation_and_scale();
	return scale_v;
}

void Spatial::set_scale(const Vector3 &p_scale) {
	CHECK_COND(!_is_finite(p_scale));
	const Vector3 r = (stale_flags & STALE_ROTATION_SCALE) ? local_transform.basis.get_euler() : rotation;
	Matrix3 m;
	if (!_rotation_and_scale_basis(r, p_scale, m)) {
		return;
	}
	rotation = r;
	scale_v = p_scale;
	local_transform.basis = m;
	stale_flags &= ~(STALE_ROTATION_SCALE | STALE_LOCAL_MATRIX);
	_local_changed();
}

// ---------------------------------------------------------------------------
// [SECTION] Global transform
// ---------------------------------------------------------------------------

// Recomputes this node's global transform and every stale one above it
// that it depends on, top-down, each ancestor once.
void Spatial::_update_global() const {
	const Spatial *up = (parent && !toplevel_applied) ? parent : nullptr;
	if (!up || !(up->stale_flags & STALE_GLOBAL)) {
		_update_local_matrix();
		global_transform = up ? up->global_transform * local_transform : local_transform;
		stale_flags &= ~STALE_GLOBAL;
		return;
	}
	std::vector<const Spatial *> &chain = global_chain;
	chain.clear();
	for (const Spatial *n = this; n && (n->stale_flags & STALE_GLOBAL); n = n->toplevel_applied ? nullptr : n->parent) {
		chain.push_back(n);
	}
	for (size_t i = chain.size(); i-- > 0;) {
		const Spatial *n = chain[i];
		n->_update_local_matrix();
		const Spatial *p = (n->parent && !n->toplevel_applied) ? n->parent : nullptr;
		n->global_transform = p ? p->global_transform * n->local_transform : n->local_transform;
		n->stale_flags &= ~STALE_GLOBAL;
	}
}

Transform Spatial::get_global_transform() const {
	CHECK_COND_V(!is_inside_tree(), Transform());
	if (stale_flags & STALE_GLOBAL) {
		_update_global();
	}
	return global_transform;
}

void Spatial::set_global_transform(const Transform &p_global) {
	if (parent && !toplevel_applied) {
		set_transform(parent->get_global_transform().affine_inverse() * p_global);
	} else {
		set_transform(p_global);
	}
}

Transform Spatial::get_relative_transform(const Node *p_ancestor) const {
	// Iterative: the product is built from this node upwards. A chain that
	// breaks (no Spatial parent) before reaching the ancestor is reported and
	// answers the product of the local transforms below the break.
	Transform t;
	const Spatial *n = this;
	while (n != p_ancestor) {
		if (!n->parent) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !data.parent ' is true. returned: Transform()");
			return t;
		}
		t = n->get_transform() * t;
		if (n->parent == p_ancestor) {
			break;
		}
		n = n->parent;
	}
	return t;
}

// ---------------------------------------------------------------------------
// [SECTION] Propagation and queuing
// ---------------------------------------------------------------------------

void Spatial::_notify_dirty() {
	if (!ignore_notification && !transform_change_entry.in_list()) {
		get_tree()->xform_change_list.add(&transform_change_entry);
	}
}

// Depth first over `spatial_children` in list order, skipping top-level
// children; each node is queued after its whole subtree, so a flush
// notifies a node before its descendants.
void Spatial::_propagate_transform_changed() {
	if (!is_inside_tree()) {
		return;
	}
	SelfList<Node>::List &queue = get_tree()->xform_change_list;
	std::vector<PropagationFrame> &stack = propagation_stack;
	const size_t base = stack.size(); // a nested call (none today) stays separate
	stack.push_back({ this, spatial_children.front() });
	while (stack.size() > base) {
		PropagationFrame &f = stack.back();
		List<Spatial *>::Element *E = static_cast<List<Spatial *>::Element *>(f.next);
		while (E && E->get()->toplevel_applied) {
			E = E->next();
		}
		if (E) {
			f.next = E->next();
			Spatial *c = E->get();
			stack.push_back({ c, c->spatial_children.front() }); // f is invalid from here
			continue;
		}
		Spatial *n = f.node;
		stack.pop_back();
		if (!n->ignore_notification && !n->transform_change_entry.in_list()) {
			queue.add(&n->transform_change_entry);
		}
		n->stale_flags |= STALE_GLOBAL;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Transform helpers
// ---------------------------------------------------------------------------

void Spatial::rotate(const Vector3 &p_normal, float p_radians) {
	Transform t = get_transform();
	t.basis = t.basis * Matrix3(p_normal, p_radians);
	set_transform(t);
}

void Spatial::rotate_x(float p_radians) {
	rotate(Vector3(1, 0, 0), p_radians);
}

void Spatial::rotate_y(float p_radians) {
	rotate(Vector3(0, 1, 0), p_radians);
}

void Spatial::rotate_z(float p_radians) {
	rotate(Vector3(0, 0, 1), p_radians);
}

void Spatial::global_rotate(const Vector3 &p_normal, float p_radians) {
	Transform t = get_global_transform();
	t.basis = Matrix3(p_normal, p_radians) * t.basis;
	set_global_transform(t);
}

void Spatial::translate(const Vector3 &p_offset) {
	Transform t = get_transform();
	t.translate(p_offset);
	set_transform(t);
}

void Spatial::global_translate(const Vector3 &p_offset) {
	Transform t = get_global_transform();
	t.origin += p_offset;
	set_global_transform(t);
}

void Spatial::scale(const Vector3 &p_ratio) {
	Transform t = get_transform();
	t.basis.scale(p_ratio);
	set_transform(t);
}

void Spatial::orthonormalize() {
	Transform t = get_transform();
	t.orthonormalize();
	set_transform(t);
}

void Spatial::set_identity() {
	set_transform(Transform());
}

void Spatial::look_at(const Vector3 &p_target, const Vector3 &p_up) {
	Transform t;
	t.origin = get_global_transform().origin;
	set_global_transform(t.looking_at(p_target, p_up));
}

void Spatial::look_at_from_pos(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up) {
	Transform t;
	t.origin = p_pos;
	set_global_transform(t.looking_at(p_target, p_up));
}

// ---------------------------------------------------------------------------
// [SECTION] Visibility and top-level
// ---------------------------------------------------------------------------

bool Spatial::is_visible() const {
	for (const Spatial *n = this; n; n = n->parent) {
		if (!n->visible) {
			return false;
		}
	}
	return true;
}

void Spatial::show() {
	if (visible) {
		return;
	}
	visible = true;
	if (!is_inside_tree()) {
		return;
	}
	for (const Spatial *p = parent; p; p = p->parent) {
		if (!p->visible) {
			return;
		}
	}
	_propagate_visibility_changed();
}

void Spatial::hide() {
	if (!visible) {
		return;
	}
	const bool was_visible = is_visible();
	visible = false;
	if (!parent || was_visible) {
		_propagate_visibility_changed();
	}
}

void Spatial::_set_visible_(bool p_visible) {
	if (p_visible) {
		show();
	} else {
		hide();
	}
}

// Calls out (notification, signal) at every node: the walk re-finds each
// node by instance ID before touching it, and snapshots the children.
void Spatial::_propagate_visibility_changed() {
	const uint32_t id = get_instance_ID();
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	emit_signal(SceneStringNames::get_singleton()->visibility_changed);
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	Vector<uint32_t> children;
	for (List<Spatial *>::Element *E = spatial_children.front(); E; E = E->next()) {
		children.push_back(E->get()->get_instance_ID());
	}
	for (int i = 0; i < children.size(); i++) {
		Object *o = ObjectDB::get_instance(children[i]);
		Spatial *c = o ? o->cast_to<Spatial>() : nullptr;
		if (c && c->visible && c->parent == this) {
			c->_propagate_visibility_changed();
		}
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
}

void Spatial::set_as_toplevel(bool p_enabled) {
	if (toplevel == p_enabled) {
		return;
	}
	if (is_inside_tree() && !get_tree()->is_editor_hint()) {
		if (p_enabled) {
			set_transform(get_global_transform());
		} else if (parent) {
			set_transform(parent->get_global_transform().affine_inverse() * get_global_transform());
		}
		toplevel = p_enabled;
		toplevel_applied = p_enabled;
		// The node follows its parent again, or stops following it, even
		// when the setter above refused a transform out of range.
		_propagate_transform_changed();
	} else {
		toplevel = p_enabled;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Tree and world
// ---------------------------------------------------------------------------

Ref<World> Spatial::get_world() const {
	CHECK_COND_V(!is_inside_world(), Ref<World>());
	return viewport ? viewport->find_world() : Ref<World>();
}

void Spatial::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *p = get_parent();
			parent = p ? p->cast_to<Spatial>() : nullptr;
			child_entry = parent ? parent->spatial_children.push_back(this) : nullptr;
			// The cached global transform is from the node's last stay in a
			// tree: it is stale whatever the top-level option says.
			if (toplevel && !get_tree()->is_editor_hint()) {
				if (parent) {
					// A product out of float range is refused: the local
					// transform is then taken as the global one unchanged.
					const Transform g = parent->get_global_transform() * get_transform();
					if (_is_finite(g)) {
						local_transform = g;
						stale_flags = STALE_ROTATION_SCALE;
					} else {
						_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !_is_finite(global) ' is true.");
					}
				}
				toplevel_applied = true;
			}
			stale_flags |= STALE_GLOBAL;
			_notify_dirty();
			notification(NOTIFICATION_ENTER_WORLD);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			notification(NOTIFICATION_EXIT_WORLD, true);
			if (transform_change_entry.in_list()) {
				get_tree()->xform_change_list.remove(&transform_change_entry);
			}
			if (child_entry) {
				parent->spatial_children.erase(child_entry);
			}
			parent = nullptr;
			child_entry = nullptr;
			toplevel_applied = false;
		} break;
		case NOTIFICATION_ENTER_WORLD: {
			inside_world = true;
			// The nearest Viewport ancestor, as the node recorded it on
			// entering: no walk up, so deep chains enter in linear time.
			viewport = get_viewport();
			if (!viewport) {
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !data.viewport ' is true.");
				return;
			}
			if (get_script_instance()) {
				get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_enter_world, nullptr, 0);
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (get_script_instance()) {
				get_script_instance()->call_multilevel(SceneStringNames::get_singleton()->_exit_world, nullptr, 0);
			}
			viewport = nullptr;
			inside_world = false;
		} break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Scripting interface
// ---------------------------------------------------------------------------

void Spatial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_transform", "local"), &Spatial::set_transform);
	ObjectTypeDB::bind_method(_MD("get_transform"), &Spatial::get_transform);
	ObjectTypeDB::bind_method(_MD("set_translation", "translation"), &Spatial::set_translation);
	ObjectTypeDB::bind_method(_MD("get_translation"), &Spatial::get_translation);
	ObjectTypeDB::bind_method(_MD("set_rotation", "rotation"), &Spatial::set_rotation);
	ObjectTypeDB::bind_method(_MD("get_rotation"), &Spatial::get_rotation);
	ObjectTypeDB::bind_method(_MD("set_scale", "scale"), &Spatial::set_scale);
	ObjectTypeDB::bind_method(_MD("get_scale"), &Spatial::get_scale);
	ObjectTypeDB::bind_method(_MD("set_global_transform", "global"), &Spatial::set_global_transform);
	ObjectTypeDB::bind_method(_MD("get_global_transform"), &Spatial::get_global_transform);
	ObjectTypeDB::bind_method(_MD("get_parent_spatial"), &Spatial::get_parent_spatial);
	ObjectTypeDB::bind_method(_MD("set_ignore_transform_notification", "enabled"), &Spatial::set_ignore_transform_notification);
	ObjectTypeDB::bind_method(_MD("set_as_toplevel", "enable"), &Spatial::set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("is_set_as_toplevel"), &Spatial::is_set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("_set_rotation_deg", "rotation_deg"), &Spatial::_set_rotation_deg);
	ObjectTypeDB::bind_method(_MD("_get_rotation_deg"), &Spatial::_get_rotation_deg);
	ObjectTypeDB::bind_method(_MD("get_world:World"), &Spatial::get_world);
	ObjectTypeDB::bind_method(_MD("update_gizmo"), &Spatial::update_gizmo);
	ObjectTypeDB::bind_method(_MD("set_gizmo", "gizmo:SpatialGizmo"), &Spatial::set_gizmo);
	ObjectTypeDB::bind_method(_MD("get_gizmo:SpatialGizmo"), &Spatial::get_gizmo);
	ObjectTypeDB::bind_method(_MD("show"), &Spatial::show);
	ObjectTypeDB::bind_method(_MD("hide"), &Spatial::hide);
	ObjectTypeDB::bind_method(_MD("is_visible"), &Spatial::is_visible);
	ObjectTypeDB::bind_method(_MD("is_hidden"), &Spatial::is_hidden);
	ObjectTypeDB::bind_method(_MD("_set_visible_"), &Spatial::_set_visible_);
	ObjectTypeDB::bind_method(_MD("_is_visible_"), &Spatial::_is_visible_);
	ObjectTypeDB::bind_method(_MD("set_notify_local_transform", "enable"), &Spatial::set_notify_local_transform);
	ObjectTypeDB::bind_method(_MD("is_local_transform_notification_enabled"), &Spatial::is_local_transform_notification_enabled);
	ObjectTypeDB::bind_method(_MD("rotate", "normal", "radians"), &Spatial::rotate);
	ObjectTypeDB::bind_method(_MD("global_rotate", "normal", "radians"), &Spatial::global_rotate);
	ObjectTypeDB::bind_method(_MD("rotate_x", "radians"), &Spatial::rotate_x);
	ObjectTypeDB::bind_method(_MD("rotate_y", "radians"), &Spatial::rotate_y);
	ObjectTypeDB::bind_method(_MD("rotate_z", "radians"), &Spatial::rotate_z);
	ObjectTypeDB::bind_method(_MD("translate", "offset"), &Spatial::translate);
	ObjectTypeDB::bind_method(_MD("global_translate", "offset"), &Spatial::global_translate);
	ObjectTypeDB::bind_method(_MD("orthonormalize"), &Spatial::orthonormalize);
	ObjectTypeDB::bind_method(_MD("set_identity"), &Spatial::set_identity);
	ObjectTypeDB::bind_method(_MD("look_at", "target", "up"), &Spatial::look_at);
	ObjectTypeDB::bind_method(_MD("look_at_from_pos", "pos", "target", "up"), &Spatial::look_at_from_pos);

	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_WORLD);
	BIND_CONSTANT(NOTIFICATION_EXIT_WORLD);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("visibility_changed"));

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform/local", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_transform", "get_transform");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "transform/translation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_translation", "get_translation");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "transform/rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "_set_rotation_deg", "_get_rotation_deg");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "transform/rotation_rad", PROPERTY_HINT_NONE, "", 0), "set_rotation", "get_rotation");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "transform/scale", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_scale", "get_scale");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "visibility/visible", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "_set_visible_", "_is_visible_");
}
