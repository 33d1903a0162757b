/*
 * Collects reasons to lay out again into one queued sort and gives subclasses the tool to place a
 * child. Child signals and the container's own notifications lead to queue_sort; the queued
 * _sort_children then notifies the subclass, which calls fit_child_in_rect for its children.
 */
#include "scene/gui/container.h"

#include <cmath>

#include "core/message_queue.h"
#include "scene/scene_string_names.h"

void Container::_child_minsize_changed() {
	const Size2 ms = get_combined_minimum_size();
	// The request goes further up only when the container no longer fits its own children; the
	// children are sorted again in either case.
	if (ms.x > get_size().x || ms.y > get_size().y) {
		minimum_size_changed();
	}
	queue_sort();
}

void Container::add_child_notify(Node *p_child) {
	Control *control = p_child->cast_to<Control>();
	if (!control) {
		return;
	}
	control->connect(SceneStringNames::singleton->size_flags_changed, this, "queue_sort");
	control->connect(SceneStringNames::singleton->minimum_size_changed, this, "_child_minsize_changed");
	control->connect(SceneStringNames::singleton->visibility_changed, this, "_child_minsize_changed");
	queue_sort();
}

void Container::remove_child_notify(Node *p_child) {
	Control *control = p_child->cast_to<Control>();
	if (!control) {
		return;
	}
	// Mirrors add_child_notify connection by connection; the two lists must stay the same.
	control->disconnect(SceneStringNames::singleton->size_flags_changed, this, "queue_sort");
	control->disconnect(SceneStringNames::singleton->minimum_size_changed, this, "_child_minsize_changed");
	control->disconnect(SceneStringNames::singleton->visibility_changed, this, "_child_minsize_changed");
	queue_sort();
}

void Container::_sort_children() {
	if (!is_inside_tree()) {
		return;
	}
	const uint32_t id = get_instance_ID();
	notification(NOTIFICATION_SORT_CHILDREN);
	if (!ObjectDB::get_instance(id)) {
		return;
	}
	emit_signal(SceneStringNames::singleton->sort_children);
	// The flag is cleared only after the handlers ran, so requests raised by placing the children
	// are dropped instead of queuing a sort after every sort.
	if (ObjectDB::get_instance(id)) {
		pending_sort = false;
	}
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
	// A null child is reported as any child of another node is.
	if (!p_child) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' p_child->get_parent()!=this ' is true.");
		return;
	}
	// clang-format off
	CHECK_COND(p_child->get_parent()!=this);
	// clang-format on
	const Size2 minsize = p_child->get_combined_minimum_size();
	Rect2 r = p_rect;
	// Without SIZE_FILL the child keeps its minimum and is centred: a 100 wide rectangle and a
	// minimum of 41 shift it by floor(29.5) = 29.
	if (!(p_child->get_h_size_flags() & SIZE_FILL)) {
		r.size.x = minsize.x;
		r.pos.x += std::floor((p_rect.size.x - minsize.x) * 0.5);
	}
	if (!(p_child->get_v_size_flags() & SIZE_FILL)) {
		r.size.y = minsize.y;
		r.pos.y += std::floor((p_rect.size.y - minsize.y) * 0.5);
	}
	// With every anchor at ANCHOR_BEGIN the margins are plain coordinates in the container.
	for (int i = 0; i < 4; i++) {
		p_child->set_anchor(Margin(i), ANCHOR_BEGIN);
	}
	p_child->set_pos(r.pos);
	p_child->set_size(r.size);
}

// A full message queue refuses the call: the flag stays clear so that the
// next request tries again.
void Container::queue_sort() {
	if (!is_inside_tree() || pending_sort) {
		return;
	}
	if (MessageQueue::get_singleton()->push_call(this, SceneStringNames::singleton->_sort_children) == OK) {
		pending_sort = true;
	}
}

void Container::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A sort that was queued before the container left the tree returned early and left
			// the flag set; without this reset no later request would get through.
			pending_sort = false;
			queue_sort();
			break;
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_THEME_CHANGED:
			queue_sort();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (is_visible()) {
				queue_sort();
			}
			break;
	}
}

void Container::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_sort_children"), &Container::_sort_children);
	ObjectTypeDB::bind_method(_MD("_child_minsize_changed"), &Container::_child_minsize_changed);
	ObjectTypeDB::bind_method(_MD("queue_sort"), &Container::_queue_sort);
	ObjectTypeDB::bind_method(_MD("fit_child_in_rect", "child:Control", "rect"), &Container::fit_child_in_rect);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "NOTIFICATION_SORT_CHILDREN", NOTIFICATION_SORT_CHILDREN);
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("sort_children"));
}

Container::Container() {
}
