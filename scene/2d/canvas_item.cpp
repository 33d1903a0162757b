/*
 * Implements 2D drawable nodes and their material as thin owners of VisualServer objects: setters
 * keep a local copy of a value and pass it on to the server. Drawing is deferred: update() queues
 * _update_callback(), which clears the server item and calls out to whoever draws, and the draw_*
 * methods add commands only during that time. Entering the tree attaches an item either to a
 * canvas, as a root, or to its parent item, and leaving detaches it. Visibility and global
 * transforms depend on the chain of parent items, so both are cached and recomputed on demand.
 * Code that changes the hidden flag, the top-level flag or tree membership must also start a new
 * visibility generation.
 */
#include "scene/2d/canvas_item.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/real_to_int.h"
#include "core/script_language.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// CanvasItemMaterial
// ---------------------------------------------------------------------------

CanvasItemMaterial::CanvasItemMaterial() {
	// The server object belongs to this resource: it is created here, freed in the destructor, and
	// get_rid() only lends out its handle.
	material = VisualServer::get_singleton()->canvas_item_material_create();
}

CanvasItemMaterial::~CanvasItemMaterial() {
	VisualServer::get_singleton()->free(material);
}

// A null shader is accepted and detaches the current one by sending an empty RID to the server. A
// shader of another mode is rejected before anything changes, so the local reference and the
// server stay in step.
void CanvasItemMaterial::set_shader(const Ref<Shader> &p_shader) {
	// clang-format off
	CHECK_COND(p_shader.is_valid() && p_shader->get_mode()!=Shader::MODE_CANVAS_ITEM);
	// clang-format on
	shader = p_shader;
	RID rid = shader.is_valid() ? shader->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_material_set_shader(material, rid);
	emit_changed();
}

Ref<Shader> CanvasItemMaterial::get_shader() const {
	return shader;
}

void CanvasItemMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	VisualServer::get_singleton()->canvas_item_material_set_shader_param(material, p_param, p_value);
}

Variant CanvasItemMaterial::get_shader_param(const StringName &p_param) const {
	return VisualServer::get_singleton()->canvas_item_material_get_shader_param(material, p_param);
}

void CanvasItemMaterial::set_shading_mode(ShadingMode p_mode) {
	shading_mode = p_mode;
	// The number is cast straight to the server's enum, so both enums must give the same value to
	// the same mode.
	VisualServer::get_singleton()->canvas_item_material_set_shading_mode(material, VisualServer::CanvasItemShadingMode(p_mode));
}

CanvasItemMaterial::ShadingMode CanvasItemMaterial::get_shading_mode() const {
	return shading_mode;
}

RID CanvasItemMaterial::get_rid() const {
	return material;
}

// The two fixed names are tried first, then the shader is asked to translate the name. Without a
// shader a parameter name is refused with false, so the shader has to be set before its
// parameters.
bool CanvasItemMaterial::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == SceneStringNames::get_singleton()->shader_shader) {
		set_shader(p_value);
		return true;
	}
	if (p_name == SceneStringNames::get_singleton()->shader_shading_mode) {
		set_shading_mode(ShadingMode(p_value.operator int()));
		return true;
	}
	if (shader.is_null()) {
		return false;
	}
	StringName pr = shader->param_for_property(p_name);
	if (!pr) {
		String n = p_name;
		// The prefix is 6 characters long, so "param/glow" gives "glow". A name in this form is
		// not looked up in the shader: whatever follows the prefix is passed on. A bare "param/"
		// leaves the name empty and is refused below.
		if (n.find("param/") == 0) { // the older name form
			pr = n.substr(6, n.length());
		}
	}
	if (!pr) {
		return false;
	}
	VisualServer::get_singleton()->canvas_item_material_set_shader_param(material, pr, p_value);
	return true;
}

// Reads the same names as _set(), except that the "param/" form is not understood here. Parameter
// values come from the server, as no local copy of them is kept.
bool CanvasItemMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == SceneStringNames::get_singleton()->shader_shader) {
		r_ret = get_shader();
		return true;
	}
	if (p_name == SceneStringNames::get_singleton()->shader_shading_mode) {
		r_ret = shading_mode;
		return true;
	}
	if (shader.is_null()) {
		return false;
	}
	StringName pr = shader->param_for_property(p_name);
	if (!pr) {
		return false;
	}
	r_ret = VisualServer::get_singleton()->canvas_item_material_get_shader_param(material, pr);
	return true;
}

void CanvasItemMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::OBJECT, "shader/shader", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemShader,CanvasItemShaderGraph"));
	// The position of each label is its stored number, so the labels must stay in the order of the
	// ShadingMode values.
	p_list->push_back(PropertyInfo(Variant::INT, "shader/shading_mode", PROPERTY_HINT_ENUM, "Normal,Unshaded,Light Only"));
	if (shader.is_valid()) {
		shader->get_param_list(p_list);
	}
}

void CanvasItemMaterial::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	String f = p_function.operator String();
	// Only the first argument of the two parameter methods is a parameter name. Suggestions are
	// quoted and lose their prefix: "shader_param/glow" is offered as "glow" inside quotes, the
	// form those methods take.
	if ((f == "get_shader_param" || f == "set_shader_param") && p_idx == 0 && shader.is_valid()) {
		List<PropertyInfo> pl;
		shader->get_param_list(&pl);
		for (List<PropertyInfo>::Element *E = pl.front(); E; E = E->next()) {
			r_options->push_back("\"" + E->get().name.replace_first("shader_param/", "") + "\"");
		}
	}
	Resource::get_argument_options(p_function, p_idx, r_options);
}

void CanvasItemMaterial::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_shader", "shader:Shader"), &CanvasItemMaterial::set_shader);
	ObjectTypeDB::bind_method(_MD("get_shader:Shader"), &CanvasItemMaterial::get_shader);
	ObjectTypeDB::bind_method(_MD("set_shader_param", "param", "value"), &CanvasItemMaterial::set_shader_param);
	ObjectTypeDB::bind_method(_MD("get_shader_param", "param"), &CanvasItemMaterial::get_shader_param);
	ObjectTypeDB::bind_method(_MD("set_shading_mode", "mode"), &CanvasItemMaterial::set_shading_mode);
	ObjectTypeDB::bind_method(_MD("get_shading_mode"), &CanvasItemMaterial::get_shading_mode);

	BIND_CONSTANT(SHADING_NORMAL);
	BIND_CONSTANT(SHADING_UNSHADED);
	BIND_CONSTANT(SHADING_ONLY_LIGHT);
}

// ---------------------------------------------------------------------------
// CanvasItem: visibility
// ---------------------------------------------------------------------------

CanvasItem::CanvasItem()
    : xform_change(this) {
	// One server item lives exactly as long as this node, inside or outside the tree. Entering and
	// leaving a canvas only changes its parent on the server.
	canvas_item = VisualServer::get_singleton()->canvas_item_create();
}

CanvasItem::~CanvasItem() {
	VisualServer::get_singleton()->free(canvas_item);
}

// is_visible() depends on every item up the chain: over a chain of N items,
// the first draw of each would walk N^2/2 items. Answers are remembered
// until something that can change one happens (an item is shown or hidden,
// enters or leaves the tree, or changes its top-level flag), which starts a
// new generation; a remembered answer of an older generation is not used.
// Entries are keyed by address: every item leaves the tree, which starts a
// new generation, before its address can be reused.
struct CanvasVisibilityAnswer {
	// Value of canvas_visibility_generation when the answer was stored; the answer counts only
	// while the two are equal.
	uint64_t generation;
	bool visible;
};
static uint64_t canvas_visibility_generation = 1;

// The map is a static inside the function, so it is built at first use and does not depend on the
// order in which global objects are initialized.
static std::unordered_map<const CanvasItem *, CanvasVisibilityAnswer> &canvas_visibility_answers() {
	static std::unordered_map<const CanvasItem *, CanvasVisibilityAnswer> answers;
	return answers;
}

// Makes every remembered answer stale in constant time by advancing one counter, without looking
// for the items affected. Call it after the change; an answer computed between the call and the
// change would carry the new generation with the old state.
static void canvas_visibility_changed() {
	canvas_visibility_generation++;
	// Old answers are only dead weight: dropped once they are many (each
	// drop follows as many answers as it removes, so this stays linear).
	std::unordered_map<const CanvasItem *, CanvasVisibilityAnswer> &answers = canvas_visibility_answers();
	// The counter has just moved on, so no entry still counts and clearing the whole map loses
	// nothing of use.
	if (answers.size() > 65536) {
		answers.clear();
	}
}

// Walks up until it meets a hidden item, a current answer or the top of the chain, and then stores
// the result for the items it passed. With A over B over C and nothing remembered, asking C stores
// true for all three, and a later question from a child of C stops after two steps. Outside the
// tree the answer is false and nothing is stored.
bool CanvasItem::is_visible() const {
	if (!is_inside_tree()) {
		return false;
	}
	std::unordered_map<const CanvasItem *, CanvasVisibilityAnswer> &answers = canvas_visibility_answers();
	std::vector<const CanvasItem *> chain;
	bool visible = true;
	for (const CanvasItem *p = this; p; p = p->get_parent_item()) {
		// The flag is tested before the cache, so a hidden item needs no entry. If B is hidden in
		// A over B over C, asking C stores false for C alone.
		if (p->hidden) {
			visible = false;
			break;
		}
		auto found = answers.find(p);
		if (found != answers.end() && found->second.generation == canvas_visibility_generation) {
			visible = found->second.visible;
			break;
		}
		chain.push_back(p);
	}
	// None of the items passed is hidden itself, so they all share the answer found where the walk
	// stopped.
	for (const CanvasItem *c : chain) {
		answers[c] = CanvasVisibilityAnswer{ canvas_visibility_generation, visible };
	}
	return visible;
}

// Returns false once the item has been freed by its own notification or by a signal handler. The
// caller must then not touch the item again, not even its flags.
bool CanvasItem::_notify_visibility_changed() {
	uint32_t id = get_instance_ID();
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	// The check goes through the saved id because the pointer may already be dangling, and reading
	// a member of a freed item would be undefined.
	if (!ObjectDB::get_instance(id)) {
		return false;
	}
	// Emitted once every class has taken the change in.
	emit_signal(SceneStringNames::get_singleton()->visibility_changed);
	return ObjectDB::get_instance(id) != nullptr;
}

// Called after the flag, the generation and the server state have been changed, so watchers that
// ask is_visible() get the new answer. Returns whether this item itself survived the walk.
bool CanvasItem::_propagate_visibility_changed(bool p_visible) {
	// Pre-order over the shown items of the subtree, without recursion: a
	// chain of items may be any number deep. Watchers may free any item:
	// after each call out an item is looked up again; a freed one ends its
	// part of the walk (its parent, if alive, goes on with its next child).
	struct Frame {
		// Kept next to the pointer so that the item can be looked up before the pointer is used.
		uint32_t id;
		CanvasItem *item;
		// Index of the child to visit next.
		int next;
	};
	std::vector<Frame> stack;
	const uint32_t self_id = get_instance_ID();
	auto enter = [&stack, p_visible](CanvasItem *p_item) {
		const uint32_t id = p_item->get_instance_ID();
		// When the item is gone no frame is pushed, so the walk simply continues with the next
		// child of its parent.
		if (!p_item->_notify_visibility_changed()) {
			return;
		}
		if (p_visible) {
			p_item->update();
		} else {
			p_item->emit_signal(SceneStringNames::get_singleton()->hide);
			if (!ObjectDB::get_instance(id)) {
				return;
			}
		}
		// Matched by _unblock() once the children are done. The pair is skipped for an item that
		// no longer exists, as its frame is dropped without touching it.
		p_item->_block();
		stack.push_back(Frame{ id, p_item, 0 });
	};
	enter(this);
	while (!stack.empty()) {
		Frame &f = stack.back();
		if (!ObjectDB::get_instance(f.id)) {
			stack.pop_back();
			continue;
		}
		CanvasItem *n = f.item;
		// The count is read again at each step, because a handler may have added or removed
		// children since the last one.
		if (f.next < n->get_child_count()) {
			// The index moves on before enter() is called: pushing a frame may reallocate the
			// vector and leave f pointing to old memory.
			CanvasItem *c = n->get_child(f.next++)->cast_to<CanvasItem>();
			// A child with its own hidden flag set was invisible before and stays so, hence it and
			// what lies below it are not told.
			if (c && !c->hidden) {
				enter(c); // f is invalid from here
			}
			continue;
		}
		n->_unblock();
		stack.pop_back();
	}
	return ObjectDB::get_instance(self_id) != nullptr;
}

void CanvasItem::show() {
	if (!hidden) {
		return;
	}
	hidden = false;
	canvas_visibility_changed();
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, true);
	if (!is_inside_tree()) {
		return;
	}
	// Under a hidden ancestor nothing appears on screen yet, so nobody is told. The items are
	// reached later, when that ancestor is shown and its walk finds this one no longer hidden.
	if (is_visible()) {
		_propagate_visibility_changed(true);
	}
}

void CanvasItem::hide() {
	if (hidden) {
		return;
	}
	// Must be worked out before the flag is set, since is_visible() is false from then on. An item
	// already invisible through an ancestor is hidden without telling anyone.
	bool propagate = is_inside_tree() && is_visible();
	hidden = true;
	canvas_visibility_changed();
	VisualServer::get_singleton()->canvas_item_set_visible(canvas_item, false);
	if (propagate) {
		_propagate_visibility_changed(false);
	}
}

void CanvasItem::_set_visible_(bool p_visible) {
	if (p_visible) {
		show();
	} else {
		hide();
	}
}

// Reports the item's own flag, unlike is_visible(), so the "visibility/visible" property does not
// change when an ancestor is hidden.
bool CanvasItem::_is_visible_() const {
	return !hidden;
}

// ---------------------------------------------------------------------------
// Redraw
// ---------------------------------------------------------------------------

void CanvasItem::update() {
	// Several calls before the queue is flushed lead to one redraw: the first queues the callback
	// and the others return here. Outside the tree nothing is queued, because _enter_canvas() asks
	// for a redraw on entry.
	if (!is_inside_tree() || pending_update) {
		return;
	}
	// Marked only once queued: a full queue refuses the call, and a mark set
	// regardless would block every later redraw.
	if (MessageQueue::get_singleton()->push_call(this, SceneStringNames::get_singleton()->_update_callback) == OK) {
		pending_update = true;
	}
}

void CanvasItem::_update_callback() {
	// The item may have left the tree between the queueing and this call.
	if (!is_inside_tree()) {
		pending_update = false;
		return;
	}
	// Old commands are dropped even when the item is invisible. Nothing is lost by that, as
	// becoming visible again runs update() through _propagate_visibility_changed().
	VisualServer::get_singleton()->canvas_item_clear(get_canvas_item());
	if (is_visible()) {
		// Entering the tree does not announce visibility at once; the announcement is made here,
		// just before the first draw that finds the item visible.
		if (first_draw) {
			if (!_notify_visibility_changed()) {
				return;
			}
			first_draw = false;
		}
		// Whoever draws may free this item or an ancestor: look it up again
		// after each call out and stop once it is gone.
		uint32_t id = get_instance_ID();
		// Opens the period in which the draw_* methods accept commands. The class draws first,
		// then the handlers of the signal, then the script, and commands are added in that order.
		// On the early returns the flag is left alone, since the object holding it is gone.
		drawing = true;
		notification(NOTIFICATION_DRAW);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
		emit_signal(SceneStringNames::get_singleton()->draw);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
		if (get_script_instance()) {
			get_script_instance()->call_multilevel_reversed(SceneStringNames::get_singleton()->_draw, nullptr, 0);
			if (!ObjectDB::get_instance(id)) {
				return;
			}
		}
		drawing = false;
	}
	// Cleared last, so update() calls made while the item draws queue nothing.
	pending_update = false;
}

void CanvasItem::item_rect_changed() {
	// This only queues the redraw, so handlers of the signal below run before the item is drawn
	// again.
	update();
	emit_signal(SceneStringNames::get_singleton()->item_rect_changed);
}

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

Matrix32 CanvasItem::get_global_transform() const {
	// The cache is filled from this const method, and leaving the tree or _notify_transform()
	// makes it stale.
	if (!global_invalid) {
		return global_transform;
	}
	// Up to the nearest item whose cache is valid (or the top of the chain),
	// then down again: no recursion, so chains of any depth are safe.
	Vector<const CanvasItem *> chain;
	const CanvasItem *ci = this;
	while (ci && ci->global_invalid) {
		chain.push_back(ci);
		ci = ci->get_parent_item();
	}
	// The chain runs from this item upwards, so going backwards means each parent is valid before
	// its child uses it. With A valid and B and C stale below it, the chain is C, B: first B
	// becomes A * B, then C becomes that result * C. An item without a parent item, which includes
	// a top-level one, uses its own transform alone.
	for (int i = chain.size() - 1; i >= 0; i--) {
		const CanvasItem *c = chain[i];
		const CanvasItem *pi = c->get_parent_item();
		c->global_transform = pi ? pi->global_transform * c->get_transform() : c->get_transform();
		c->global_invalid = false;
	}
	return global_transform;
}

// Multiplies from this item up to its root without using the caches: for A over B over C the
// result is A * B * C. The layer is taken from the last item reached, because _enter_canvas()
// records it on root items. Without a layer, the viewport's canvas transform is not included.
Matrix32 CanvasItem::get_global_transform_with_canvas() const {
	const CanvasItem *ci = this;
	Matrix32 xform;
	const CanvasItem *last_valid = nullptr;
	while (ci) {
		last_valid = ci;
		xform = ci->get_transform() * xform;
		ci = ci->get_parent_item();
	}
	if (last_valid && last_valid->canvas_layer) {
		return last_valid->canvas_layer->get_transform() * xform;
	}
	return xform;
}

void CanvasItem::_notify_transform(CanvasItem *p_node) {
	SceneTree *tree = get_tree();
	// Marks an item stale and queues it; false when it was already both,
	// and so is its subtree.
	const auto mark = [tree](CanvasItem *n) {
		// Both conditions are needed. An item whose transform was read since the last change is
		// still queued but valid again, so it must be marked stale once more; one that is stale
		// but no longer queued must be queued again.
		if (n->xform_change.in_list() && n->global_invalid) {
			return false;
		}
		n->global_invalid = true;
		// An item that blocks notifications or is outside the tree still becomes stale; it is just
		// not queued for one.
		if (!n->xform_change.in_list() && !n->block_transform_notify && n->is_inside_tree() && tree) {
			tree->xform_change_list.add(&n->xform_change);
		}
		return true;
	};
	// Pushed in reverse so the children are visited in list order.
	const auto push_children = [](CanvasItem *n, Vector<CanvasItem *> &r_stack) {
		for (List<CanvasItem *>::Element *E = n->children_items.back(); E; E = E->prev()) {
			CanvasItem *ci = E->get();
			// A top-level child ignores its parent's transform, so neither it nor its subtree
			// changes.
			if (!ci->toplevel) {
				r_stack.push_back(ci);
			}
		}
	};
	// A leaf (each of a crowd of sprites moved every frame) needs no stack.
	if (!mark(p_node) || p_node->children_items.empty()) {
		return;
	}
	// Iterative, so a deep chain of items cannot exhaust the stack.
	Vector<CanvasItem *> stack;
	push_children(p_node, stack);
	while (stack.size()) {
		CanvasItem *n = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (mark(n)) {
			push_children(n, stack);
		}
	}
}

// ---------------------------------------------------------------------------
// Canvas membership
// ---------------------------------------------------------------------------

void CanvasItem::_raise_self() {
	// A former root item stays in its old "root_canvas" group (leaving the
	// canvas does not take it out); once it is a child item its group name is
	// empty and it must not jump above its siblings.
	if (!is_inside_tree() || group == "") {
		return;
	}
	// Each member of the group raises itself in turn, so the order in which the group is called
	// becomes the drawing order of the root items.
	VisualServer::get_singleton()->canvas_item_raise(canvas_item);
}

// An item is a root of its canvas when its parent is not an item or when it is top-level;
// otherwise it hangs below its parent's server item. The flag must already have its new value, as
// it decides the branch.
void CanvasItem::_enter_canvas() {
	if ((!get_parent() || !get_parent()->cast_to<CanvasItem>()) || toplevel) {
		canvas_layer = nullptr;
		// The nearest layer wins, and the search ends at the viewport, so a layer beyond that
		// viewport is not picked up.
		for (Node *n = this; n; n = n->get_parent()) {
			if (n->cast_to<Viewport>()) {
				break;
			}
			if (!canvas_layer) {
				canvas_layer = n->cast_to<CanvasLayer>();
			}
		}
		// Has to follow the search above, because _find_canvas() looks at canvas_layer.
		RID canvas = _find_canvas();
		VisualServer::get_singleton()->canvas_item_set_parent(canvas_item, canvas);

		// Roots of one canvas share a group: canvas id 7 gives "root_canvas7". A non-empty name
		// also serves as the mark of a root item in _raise_self(), _sort_children() and
		// NOTIFICATION_MOVED_IN_PARENT.
		group = "root_canvas" + itos(canvas.get_id());
		add_to_group(group);
		get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, group, "_raise_self");
	} else {
		CanvasItem *parent = get_parent_item();
		VisualServer::get_singleton()->canvas_item_set_parent(canvas_item, parent->get_canvas_item());
		parent->_queue_sort_children();
	}

	// A mark left from before the item was attached here would make update() return at once, and
	// the item would stay undrawn.
	pending_update = false;
	update();
	notification(NOTIFICATION_ENTER_CANVAS);
}

void CanvasItem::_exit_canvas() {
	// Sent while the item is still attached, so handlers can still use its canvas and layer.
	notification(NOTIFICATION_EXIT_CANVAS, true);
	VisualServer::get_singleton()->canvas_item_set_parent(canvas_item, RID());
	canvas_layer = nullptr;
	group = "";
}

void CanvasItem::_queue_sort_children() {
	if (pending_children_sort) {
		return;
	}
	// As in update(), several requests become one call and the mark is set only when the queue
	// took it. The name must be bound in _bind_methods(), because the call is made by name.
	if (MessageQueue::get_singleton()->push_call(this, "_sort_children") == OK) {
		pending_children_sort = true;
	}
}

void CanvasItem::_sort_children() {
	// Cleared before the work, so that a later change can queue another sort.
	pending_children_sort = false;
	if (!is_inside_tree()) {
		return;
	}
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *ci = get_child(i)->cast_to<CanvasItem>();
		// Items with a group name are ordered among the roots of their canvas, not among their
		// siblings.
		if (!ci || ci->toplevel || ci->group != "") {
			continue;
		}
		// Raising puts an item above the others, so doing it in child order leaves the last child
		// on top: A, B, C end up drawn in that order.
		VisualServer::get_singleton()->canvas_item_raise(ci->canvas_item);
	}
}

void CanvasItem::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			canvas_visibility_changed();
			first_draw = true;
			// A mark from an earlier stay in the tree would prevent every new sort request.
			pending_children_sort = false;
			if (get_parent()) {
				CanvasItem *ci = get_parent()->cast_to<CanvasItem>();
				if (ci) {
					// The list element is kept so that leaving the tree can erase it without a
					// search. Top-level items are listed too; _notify_transform() skips them by
					// their flag, so changing the flag needs no change to the list.
					C = ci->children_items.push_back(this);
				}
			}
			_enter_canvas();
			// The place in the tree affects the global transform, so the item is queued as changed
			// unless it blocks notifications.
			if (!block_transform_notify && !xform_change.in_list()) {
				get_tree()->xform_change_list.add(&xform_change);
			}
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (group != "") {
				get_tree()->call_group(SceneTree::GROUP_CALL_UNIQUE, group, "_raise_self");
			} else {
				// An empty group name inside the tree means _enter_canvas() took the child branch,
				// so a parent item is expected here.
				CanvasItem *p = get_parent_item();
				CHECK_COND(!p);
				p->_queue_sort_children();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			canvas_visibility_changed();
			// Unlinked here so that the tree's list does not keep pointing into an item that has
			// left, and may soon be freed.
			if (xform_change.in_list()) {
				get_tree()->xform_change_list.remove(&xform_change);
			}
			_exit_canvas();
			if (C) {
				// C was set only when the parent is an item, so the cast succeeds whenever this
				// branch runs.
				get_parent()->cast_to<CanvasItem>()->children_items.erase(C);
				C = nullptr;
			}
			// The item may come back under another parent, where the cached value would be wrong.
			global_invalid = true;
		} break;
	}
}

void CanvasItem::set_as_toplevel(bool p_toplevel) {
	if (toplevel == p_toplevel) {
		return;
	}
	canvas_visibility_changed();
	if (!is_inside_tree()) {
		// Outside the tree the flag is enough; _enter_canvas() reads it when the item enters.
		toplevel = p_toplevel;
		return;
	}
	// The item leaves under the old flag and enters under the new one, which moves it between the
	// canvas and its parent's server item.
	_exit_canvas();
	toplevel = p_toplevel;
	// Needed a second time: handlers of the exit notification may have asked is_visible() while
	// the old flag was in force, and those answers were stored under the generation started above.
	canvas_visibility_changed();
	_enter_canvas();
}

CanvasItem *CanvasItem::get_parent_item() const {
	// This cuts a top-level item off from its node parent for visibility, transforms and the
	// canvas alike. A parent that is a plain node also ends the chain, since the cast then gives
	// null.
	if (toplevel) {
		return nullptr;
	}
	Node *parent = get_parent();
	if (!parent) {
		return nullptr;
	}
	return parent->cast_to<CanvasItem>();
}

// Never returns null: an item that is top-level or has no item above it returns itself.
CanvasItem *CanvasItem::get_toplevel() const {
	CanvasItem *ci = const_cast<CanvasItem *>(this);
	while (!ci->toplevel && ci->get_parent() && ci->get_parent()->cast_to<CanvasItem>()) {
		ci = ci->get_parent()->cast_to<CanvasItem>();
	}
	return ci;
}

// ---------------------------------------------------------------------------
// Server state
// ---------------------------------------------------------------------------

void CanvasItem::set_opacity(float p_opacity) {
	// The value is passed on as given; the range of 0 to 1 in _bind_methods() is a hint on the
	// property and does not clamp.
	opacity = p_opacity;
	VisualServer::get_singleton()->canvas_item_set_opacity(canvas_item, opacity);
}

void CanvasItem::set_self_opacity(float p_self_opacity) {
	self_opacity = p_self_opacity;
	VisualServer::get_singleton()->canvas_item_set_self_opacity(canvas_item, self_opacity);
}

void CanvasItem::set_blend_mode(BlendMode p_blend_mode) {
	// The five modes are numbered 0 to 4, and the number is cast to the server's enum, so a new
	// mode needs a new limit here, a new label in the property hint and the same number on the
	// server.
	CHECK_INDEX(p_blend_mode, 5);
	blend_mode = p_blend_mode;
	VisualServer::get_singleton()->canvas_item_set_blend_mode(canvas_item, VisualServer::MaterialBlendMode(blend_mode));
}

void CanvasItem::set_light_mask(int p_light_mask) {
	light_mask = p_light_mask;
	VisualServer::get_singleton()->canvas_item_set_light_mask(canvas_item, p_light_mask);
}

void CanvasItem::set_draw_behind_parent(bool p_enable) {
	if (behind == p_enable) {
		return;
	}
	behind = p_enable;
	// The server holds the opposite sense: drawing behind the parent sends false for being on top.
	VisualServer::get_singleton()->canvas_item_set_on_top(canvas_item, !behind);
}

void CanvasItem::_set_on_top(bool p_on_top) {
	set_draw_behind_parent(!p_on_top);
}

bool CanvasItem::_is_on_top() const {
	return !is_draw_behind_parent_enabled();
}

void CanvasItem::set_material(const Ref<CanvasItemMaterial> &p_material) {
	// Holding the reference keeps the material, and with it the server object behind the RID,
	// alive while this item uses it. A null material sends an empty RID.
	material = p_material;
	RID rid = material.is_valid() ? material->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_set_material(canvas_item, rid);
}

void CanvasItem::set_use_parent_material(bool p_use_parent_material) {
	use_parent_material = p_use_parent_material;
	VisualServer::get_singleton()->canvas_item_set_use_parent_material(canvas_item, p_use_parent_material);
}

// ---------------------------------------------------------------------------
// Drawing commands
// ---------------------------------------------------------------------------

bool CanvasItem::_check_drawing() const {
	if (drawing) {
		return true;
	}
	EXPLAIN("Drawing is only allowed inside NOTIFICATION_DRAW, _draw() function or 'draw' signal.");
	_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed.");
	return false;
}

// Returns from the calling method, so it fits only methods without a result; draw_char() has to
// return a value and makes the test itself. The do/while form makes it a single statement that
// takes a semicolon.
#define CHECK_DRAWING()        \
	do {                       \
		if (!_check_drawing()) \
			return;            \
	} while (0)

void CanvasItem::draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width) {
	CHECK_DRAWING();
	VisualServer::get_singleton()->canvas_item_add_line(canvas_item, p_from, p_to, p_color, p_width);
}

void CanvasItem::draw_rect(const Rect2 &p_rect, const Color &p_color) {
	CHECK_DRAWING();
	VisualServer::get_singleton()->canvas_item_add_rect(canvas_item, p_rect, p_color);
}

void CanvasItem::draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color) {
	CHECK_DRAWING();
	VisualServer::get_singleton()->canvas_item_add_circle(canvas_item, p_pos, p_radius, p_color);
}

void CanvasItem::draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos) {
	CHECK_DRAWING();
	// The texture does the drawing itself here, so null must be refused. The primitive and polygon
	// methods only need a handle and accept null as untextured, sending an empty RID.
	CHECK_COND(p_texture.is_null());
	p_texture->draw(canvas_item, p_pos);
}

void CanvasItem::draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) {
	CHECK_DRAWING();
	CHECK_COND(p_texture.is_null());
	p_texture->draw_rect(canvas_item, p_rect, p_tile, p_modulate, p_transpose);
}

void CanvasItem::draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	CHECK_DRAWING();
	CHECK_COND(p_texture.is_null());
	p_texture->draw_rect_region(canvas_item, p_rect, p_src_rect, p_modulate, p_transpose);
}

void CanvasItem::draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect) {
	CHECK_DRAWING();
	CHECK_COND(p_style_box.is_null());
	p_style_box->draw(canvas_item, p_rect);
}

void CanvasItem::draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, Ref<Texture> p_texture, float p_width) {
	CHECK_DRAWING();
	RID rid = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_primitive(canvas_item, p_points, p_colors, p_uvs, rid, p_width);
}

void CanvasItem::draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, Ref<Texture> p_texture) {
	CHECK_DRAWING();
	RID rid = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_polygon(canvas_item, p_points, p_colors, p_uvs, rid);
}

void CanvasItem::draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color, const Vector<Point2> &p_uvs, Ref<Texture> p_texture) {
	CHECK_DRAWING();
	Vector<Color> colors;
	// A list of one color is sent however many points there are, in contrast to draw_polygon(),
	// where the caller supplies the list.
	colors.push_back(p_color);
	RID rid = p_texture.is_valid() ? p_texture->get_rid() : RID();
	VisualServer::get_singleton()->canvas_item_add_polygon(canvas_item, p_points, colors, p_uvs, rid);
}

void CanvasItem::draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) {
	CHECK_DRAWING();
	CHECK_COND(p_font.is_null());
	p_font->draw(canvas_item, p_pos, p_text, p_modulate, p_clip_w);
}

float CanvasItem::draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next, const Color &p_modulate) {
	if (!drawing) {
		EXPLAIN("Drawing is only allowed inside NOTIFICATION_DRAW, _draw() function or 'draw' signal.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Method/Function Failed, returning: 0");
		return 0;
	}
	// clang-format off
	CHECK_COND_V(p_char.length()!=1, 0);
	// clang-format on
	CHECK_COND_V(p_font.is_null(), 0);
	// Returns the font's result, or 0 when a check above failed. p_char must hold exactly one
	// character, while p_next may be empty: "A" followed by "V" passes both characters, and the
	// last letter of a text passes 0 as the next one.
	return p_font->draw_char(canvas_item, p_pos, p_char[0], p_next.length() ? p_next[0] : 0, p_modulate);
}

void CanvasItem::draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale) {
	CHECK_DRAWING();
	// The scale is applied to the basis only, so the offset stays as given. The result is added as
	// a command of this item; get_transform() does not change, and the next redraw clears it with
	// the other commands.
	Matrix32 xform(p_rot, p_offset);
	xform.scale_basis(p_scale);
	VisualServer::get_singleton()->canvas_item_add_set_transform(canvas_item, xform);
}

#undef CHECK_DRAWING

// ---------------------------------------------------------------------------
// Editing and coordinate queries
// ---------------------------------------------------------------------------

Variant CanvasItem::edit_get_state() const {
	// The base item has nothing to save for editing: it returns an empty Variant, and the setters
	// below do nothing.
	return Variant();
}

void CanvasItem::edit_set_state(const Variant &p_state) {
}

void CanvasItem::edit_set_rect(const Rect2 &p_edit_rect) {
}

void CanvasItem::edit_rotate(float p_rot) {
}

Size2 CanvasItem::edit_get_minimum_size() const {
	return Size2(-1, -1);
}

// The canvas of the own layer's world when the item is a root under a
// CanvasLayer, else that of the viewport's world.
RID CanvasItem::_find_canvas() const {
	if (canvas_layer) {
		return canvas_layer->get_world_2d()->get_canvas();
	}
	Viewport *vp = get_viewport();
	Ref<World2D> w = vp ? vp->find_world_2d() : Ref<World2D>();
	// Without a viewport or a world the result is an empty RID, which leaves the item attached to
	// no canvas.
	return w.is_valid() ? w->get_canvas() : RID();
}

Matrix32 CanvasItem::get_canvas_transform() const {
	CHECK_COND_V(!is_inside_tree(), Matrix32());
	if (canvas_layer) {
		return canvas_layer->get_transform();
	}
	return get_viewport() ? get_viewport()->get_canvas_transform() : Matrix32();
}

Matrix32 CanvasItem::get_viewport_transform() const {
	CHECK_COND_V(!is_inside_tree(), Matrix32());
	Viewport *vp = get_viewport();
	if (canvas_layer) {
		// The right-hand factor applies first: the canvas transform, then the viewport's own final
		// transform.
		return vp ? vp->get_final_transform() * canvas_layer->get_transform() : canvas_layer->get_transform();
	}
	return vp ? vp->get_final_transform() * vp->get_canvas_transform() : Matrix32();
}

Rect2 CanvasItem::get_viewport_rect() const {
	CHECK_COND_V(!is_inside_tree(), Rect2());
	return get_viewport() ? get_viewport()->get_visible_rect() : Rect2();
}

RID CanvasItem::get_viewport_rid() const {
	CHECK_COND_V(!is_inside_tree(), RID());
	return get_viewport() ? get_viewport()->get_viewport() : RID();
}

Ref<World2D> CanvasItem::get_world_2d() const {
	CHECK_COND_V(!is_inside_tree(), Ref<World2D>());
	// The layer is recorded on root items, so the world is looked up through the root and not
	// through this item.
	CanvasItem *tl = get_toplevel();
	if (tl->canvas_layer) {
		return tl->canvas_layer->get_world_2d();
	}
	return tl->get_viewport() ? tl->get_viewport()->find_world_2d() : Ref<World2D>();
}

RID CanvasItem::get_canvas() const {
	CHECK_COND_V(!is_inside_tree(), RID());
	return _find_canvas();
}

Point2 CanvasItem::get_global_mouse_pos() const {
	// The inverse leads from the screen back to the canvas: with a canvas shifted by (100, 0) and
	// nothing else, a mouse at (150, 20) gives (50, 20).
	return get_viewport_transform().affine_inverse().xform(Input::get_singleton()->get_mouse_pos());
}

Point2 CanvasItem::get_local_mouse_pos() const {
	// The item's global transform is undone as well: in the same case an item placed at (30, 5)
	// gets (20, 15).
	return (get_viewport_transform() * get_global_transform()).affine_inverse().xform(Input::get_singleton()->get_mouse_pos());
}

// Works on a copy, so p_event stays as it was; outside the tree it is returned unchanged.
InputEvent CanvasItem::make_input_local(const InputEvent &p_event) const {
	CHECK_COND_V(!is_inside_tree(), p_event);
	InputEvent ev = p_event;
	Matrix32 local_matrix = (get_canvas_transform() * get_global_transform()).affine_inverse();
	// For positions, where the item's offset counts. With the item at (100, 50) and scaled by 2,
	// the point (140, 70) becomes (20, 10).
	auto xf = [&](int &r_x, int &r_y) {
		Vector2 g = local_matrix.xform(Vector2(r_x, r_y));
		r_x = real_to_int32(g.x);
		r_y = real_to_int32(g.y);
	};
	// For movements, which have a direction and length but no place, so the offset is left out.
	// With the same item, a motion of (10, 4) becomes (5, 2).
	auto bxf = [&](int &r_x, int &r_y) {
		Vector2 g = local_matrix.basis_xform(Vector2(r_x, r_y));
		r_x = real_to_int32(g.x);
		r_y = real_to_int32(g.y);
	};
	// Speeds are stored as floats and keep their fractions, so they skip the integer conversion.
	auto bxf_real = [&](float &r_x, float &r_y) {
		Vector2 g = local_matrix.basis_xform(Vector2(r_x, r_y));
		r_x = g.x;
		r_y = g.y;
	};
	switch (ev.type) {
		case InputEvent::MOUSE_BUTTON: {
			xf(ev.mouse_button.x, ev.mouse_button.y);
			// The global fields go through the same matrix as the local ones, so after the call
			// they are relative to this item too.
			xf(ev.mouse_button.global_x, ev.mouse_button.global_y);
		} break;
		case InputEvent::MOUSE_MOTION: {
			xf(ev.mouse_motion.x, ev.mouse_motion.y);
			xf(ev.mouse_motion.global_x, ev.mouse_motion.global_y);
			bxf(ev.mouse_motion.relative_x, ev.mouse_motion.relative_y);
			bxf_real(ev.mouse_motion.speed_x, ev.mouse_motion.speed_y);
		} break;
		case InputEvent::SCREEN_TOUCH: {
			xf(ev.screen_touch.x, ev.screen_touch.y);
		} break;
		case InputEvent::SCREEN_DRAG: {
			xf(ev.screen_drag.x, ev.screen_drag.y);
			bxf(ev.screen_drag.relative_x, ev.screen_drag.relative_y);
			bxf_real(ev.screen_drag.speed_x, ev.screen_drag.speed_y);
		} break;
		// Events without a position pass through unchanged.
		default:
			break;
	}
	return ev;
}

void CanvasItem::_bind_methods() {
	// These first three are reached by name, through the message queue or a group call, so they
	// must stay bound under exactly these names.
	ObjectTypeDB::bind_method(_MD("_sort_children"), &CanvasItem::_sort_children);
	ObjectTypeDB::bind_method(_MD("_raise_self"), &CanvasItem::_raise_self);
	ObjectTypeDB::bind_method(_MD("_update_callback"), &CanvasItem::_update_callback);
	ObjectTypeDB::bind_method(_MD("_set_visible_"), &CanvasItem::_set_visible_);
	ObjectTypeDB::bind_method(_MD("_is_visible_"), &CanvasItem::_is_visible_);

	ObjectTypeDB::bind_method(_MD("edit_set_state", "state"), &CanvasItem::edit_set_state);
	ObjectTypeDB::bind_method(_MD("edit_get"), &CanvasItem::_edit_get_state);
	ObjectTypeDB::bind_method(_MD("edit_set_rect", "rect"), &CanvasItem::edit_set_rect);
	ObjectTypeDB::bind_method(_MD("edit_rotate", "degrees"), &CanvasItem::edit_rotate);

	ObjectTypeDB::bind_method(_MD("get_item_rect"), &CanvasItem::get_item_rect);
	ObjectTypeDB::bind_method(_MD("get_canvas_item"), &CanvasItem::get_canvas_item);
	ObjectTypeDB::bind_method(_MD("is_visible"), &CanvasItem::is_visible);
	ObjectTypeDB::bind_method(_MD("is_hidden"), &CanvasItem::is_hidden);
	ObjectTypeDB::bind_method(_MD("show"), &CanvasItem::show);
	ObjectTypeDB::bind_method(_MD("hide"), &CanvasItem::hide);
	ObjectTypeDB::bind_method(_MD("update"), &CanvasItem::update);
	ObjectTypeDB::bind_method(_MD("set_as_toplevel", "enable"), &CanvasItem::set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("is_set_as_toplevel"), &CanvasItem::is_set_as_toplevel);
	ObjectTypeDB::bind_method(_MD("set_blend_mode", "blend_mode"), &CanvasItem::set_blend_mode);
	ObjectTypeDB::bind_method(_MD("get_blend_mode"), &CanvasItem::get_blend_mode);
	ObjectTypeDB::bind_method(_MD("set_light_mask", "light_mask"), &CanvasItem::set_light_mask);
	ObjectTypeDB::bind_method(_MD("get_light_mask"), &CanvasItem::get_light_mask);
	ObjectTypeDB::bind_method(_MD("set_opacity", "opacity"), &CanvasItem::set_opacity);
	ObjectTypeDB::bind_method(_MD("get_opacity"), &CanvasItem::get_opacity);
	ObjectTypeDB::bind_method(_MD("set_self_opacity", "self_opacity"), &CanvasItem::set_self_opacity);
	ObjectTypeDB::bind_method(_MD("get_self_opacity"), &CanvasItem::get_self_opacity);
	ObjectTypeDB::bind_method(_MD("set_draw_behind_parent", "enable"), &CanvasItem::set_draw_behind_parent);
	ObjectTypeDB::bind_method(_MD("is_draw_behind_parent_enabled"), &CanvasItem::is_draw_behind_parent_enabled);
	ObjectTypeDB::bind_method(_MD("_set_on_top", "on_top"), &CanvasItem::_set_on_top);
	ObjectTypeDB::bind_method(_MD("_is_on_top"), &CanvasItem::_is_on_top);

	// Defaults belong to the last arguments, in order: here 1.0 is the width, and in
	// draw_texture_rect the two values are modulate and transpose.
	ObjectTypeDB::bind_method(_MD("draw_line", "from", "to", "color", "width"), &CanvasItem::draw_line, DEFVAL(1.0));
	ObjectTypeDB::bind_method(_MD("draw_rect", "rect", "color"), &CanvasItem::draw_rect);
	ObjectTypeDB::bind_method(_MD("draw_circle", "pos", "radius", "color"), &CanvasItem::draw_circle);
	ObjectTypeDB::bind_method(_MD("draw_texture", "texture:Texture", "pos"), &CanvasItem::draw_texture);
	ObjectTypeDB::bind_method(_MD("draw_texture_rect", "texture:Texture", "rect", "tile", "modulate", "transpose"), &CanvasItem::draw_texture_rect, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_texture_rect_region", "texture:Texture", "rect", "src_rect", "modulate", "transpose"), &CanvasItem::draw_texture_rect_region, DEFVAL(Color(1, 1, 1)), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("draw_style_box", "style_box:StyleBox", "rect"), &CanvasItem::draw_style_box);
	ObjectTypeDB::bind_method(_MD("draw_primitive", "points", "colors", "uvs", "texture:Texture", "width"), &CanvasItem::draw_primitive, DEFVAL(Array()), DEFVAL(Ref<Texture>()), DEFVAL(1.0));
	ObjectTypeDB::bind_method(_MD("draw_polygon", "points", "colors", "uvs", "texture:Texture"), &CanvasItem::draw_polygon, DEFVAL(Array()), DEFVAL(Ref<Texture>()));
	ObjectTypeDB::bind_method(_MD("draw_colored_polygon", "points", "color", "uvs", "texture:Texture"), &CanvasItem::draw_colored_polygon, DEFVAL(Array()), DEFVAL(Ref<Texture>()));
	ObjectTypeDB::bind_method(_MD("draw_string", "font:Font", "pos", "text", "modulate", "clip_w"), &CanvasItem::draw_string, DEFVAL(Color(1, 1, 1)), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("draw_char", "font:Font", "pos", "char", "next", "modulate"), &CanvasItem::draw_char, DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("draw_set_transform", "pos", "rot", "scale"), &CanvasItem::draw_set_transform);

	ObjectTypeDB::bind_method(_MD("get_transform"), &CanvasItem::get_transform);
	ObjectTypeDB::bind_method(_MD("get_global_transform"), &CanvasItem::get_global_transform);
	ObjectTypeDB::bind_method(_MD("get_global_transform_with_canvas"), &CanvasItem::get_global_transform_with_canvas);
	ObjectTypeDB::bind_method(_MD("get_viewport_transform"), &CanvasItem::get_viewport_transform);
	ObjectTypeDB::bind_method(_MD("get_viewport_rect"), &CanvasItem::get_viewport_rect);
	ObjectTypeDB::bind_method(_MD("get_canvas_transform"), &CanvasItem::get_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_local_mouse_pos"), &CanvasItem::get_local_mouse_pos);
	ObjectTypeDB::bind_method(_MD("get_global_mouse_pos"), &CanvasItem::get_global_mouse_pos);
	ObjectTypeDB::bind_method(_MD("get_canvas"), &CanvasItem::get_canvas);
	ObjectTypeDB::bind_method(_MD("get_world_2d:World2D"), &CanvasItem::get_world_2d);

	ObjectTypeDB::bind_method(_MD("set_material", "material:CanvasItemMaterial"), &CanvasItem::set_material);
	ObjectTypeDB::bind_method(_MD("get_material:CanvasItemMaterial"), &CanvasItem::get_material);
	ObjectTypeDB::bind_method(_MD("set_use_parent_material", "enable"), &CanvasItem::set_use_parent_material);
	ObjectTypeDB::bind_method(_MD("get_use_parent_material"), &CanvasItem::get_use_parent_material);
	ObjectTypeDB::bind_method(_MD("make_input_local", "event"), &CanvasItem::make_input_local);

	const String cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "visibility/visible", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "_set_visible_", "_is_visible_");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "visibility/opacity", PROPERTY_HINT_RANGE, "0,1,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_opacity", "get_opacity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "visibility/self_opacity", PROPERTY_HINT_RANGE, "0,1,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_self_opacity", "get_self_opacity");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "visibility/behind_parent", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_draw_behind_parent", "is_draw_behind_parent_enabled");
	// Sets the same flag as behind_parent in the opposite sense; only behind_parent carries the
	// default usage flags.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "visibility/on_top", PROPERTY_HINT_NONE, "", 0), "_set_on_top", "_is_on_top");
	// The labels stand for the numbers 0 to 4 and must follow the order of the BlendMode values.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "visibility/blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul,PMAlpha", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_blend_mode", "get_blend_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "visibility/light_mask", PROPERTY_HINT_ALL_FLAGS, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ONE), "set_light_mask", "get_light_mask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "material/material", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemMaterial", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_material", "get_material");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "material/use_parent", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_use_parent_material", "get_use_parent_material");

	ObjectTypeDB::add_signal(cls, MethodInfo("draw"));
	ObjectTypeDB::add_signal(cls, MethodInfo("visibility_changed"));
	// Emitted for each item that a hide() makes invisible, not just for the one it was called on,
	// and after that item's visibility_changed.
	ObjectTypeDB::add_signal(cls, MethodInfo("hide"));
	ObjectTypeDB::add_signal(cls, MethodInfo("item_rect_changed"));

	BIND_CONSTANT(BLEND_MODE_MIX);
	BIND_CONSTANT(BLEND_MODE_ADD);
	BIND_CONSTANT(BLEND_MODE_SUB);
	BIND_CONSTANT(BLEND_MODE_MUL);
	BIND_CONSTANT(BLEND_MODE_PREMULT_ALPHA);
	BIND_CONSTANT(NOTIFICATION_DRAW);
	BIND_CONSTANT(NOTIFICATION_VISIBILITY_CHANGED);
	BIND_CONSTANT(NOTIFICATION_ENTER_CANVAS);
	BIND_CONSTANT(NOTIFICATION_EXIT_CANVAS);
	BIND_CONSTANT(NOTIFICATION_TRANSFORM_CHANGED);
}
