#include "scene/gui/box_container.h"

#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "scene/scene_string_names.h"

#include <vector>

namespace {
// One taking-part child of a layout.
struct BoxSlot {
	Control *child;
	int min_size;
	int final_size;
	bool will_stretch;
	float ratio;
};
} // namespace

void BoxContainer::_resort() {
	const Size2 fsize = get_size();
	const int size[2] = { control_float_to_int(fsize.x), control_float_to_int(fsize.y) };
	const int axis = vertical ? 1 : 0;
	const int sep = get_constant(SceneStringNames::singleton->separation);

	std::vector<BoxSlot> slots;
	slots.reserve(get_child_count());
	int64_t stretch_min = 0;
	int64_t stretch_avail = 0;
	float stretch_ratio_total = 0;
	for (int i = 0; i < get_child_count(); i++) {
		Node *n = get_child(i);
		Control *c = n->is_gui_control() ? static_cast<Control *>(n) : nullptr;
		if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 ms = c->get_combined_minimum_size();
		const int m = control_float_to_int(axis ? ms.y : ms.x);
		BoxSlot s;
		s.child = c;
		s.min_size = m;
		s.final_size = m;
		s.ratio = c->get_stretch_ratio();
		s.will_stretch = ((axis ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
		stretch_min += m;
		if (s.will_stretch) {
			stretch_avail += m;
			stretch_ratio_total += s.ratio;
		}
		slots.push_back(s);
	}
	const int count = int(slots.size());
	if (count == 0) {
		return;
	}
	int64_t stretch_diff = (int64_t)size[axis] - (int64_t)(count - 1) * sep - stretch_min;
	if (stretch_diff < 0) {
		stretch_diff = 0;
	}
	stretch_avail += stretch_diff;

	int64_t ofs = 0;
	if (stretch_ratio_total > 0) {
		bool restart = true;
		while (restart && stretch_ratio_total > 0) {
			restart = false;
			const float per_ratio = stretch_avail / stretch_ratio_total;
			for (int i = 0; i < count; i++) {
				BoxSlot &s = slots[i];
				if (!s.will_stretch) {
					continue;
				}
				const int share = control_float_to_int(s.ratio * per_ratio);
				if (share < s.min_size) {
					s.will_stretch = false;
					stretch_ratio_total -= s.ratio;
					stretch_avail -= s.min_size;
					s.final_size = s.min_size;
					restart = true;
					break;
				}
				s.final_size = share;
			}
		}
	} else if (align == ALIGN_CENTER) {
		ofs = stretch_diff / 2;
	} else if (align == ALIGN_END) {
		ofs = stretch_diff;
	}

	// Placing a child can run scripts that free its siblings.
	std::vector<uint32_t> ids;
	ids.reserve(count);
	for (int i = 0; i < count; i++) {
		ids.push_back(slots[i].child->get_instance_ID());
	}
	for (int i = 0; i < count; i++) {
		const BoxSlot &s = slots[i];
		if (i > 0) {
			ofs += sep;
		}
		const int64_t from = ofs;
		int64_t to = ofs + s.final_size;
		if (s.will_stretch && i == count - 1) {
			to = size[axis];
		}
		Object *o = ObjectDB::get_instance(ids[i]);
		Control *c = o ? o->cast_to<Control>() : nullptr;
		if (c && c->get_parent() == this) {
			const Rect2 slot = vertical ? Rect2(0, from, size[0], to - from) : Rect2(from, 0, to - from, size[1]);
			fit_child_in_rect(c, slot);
		}
		ofs = to;
	}
}

Size2 BoxContainer::get_minimum_size() const {
	const int sep = get_constant(SceneStringNames::singleton->separation);
	int64_t axis_total = 0;
	int cross_max = 0;
	bool first = true;
	for (int i = 0; i < get_child_count(); i++) {
		Node *n = get_child(i);
		const Control *c = n->is_gui_control() ? static_cast<const Control *>(n) : nullptr;
		if (!c || c->is_hidden() || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 ms = c->get_combined_minimum_size();
		const int along = control_float_to_int(vertical ? ms.y : ms.x);
		const int across = control_float_to_int(vertical ? ms.x : ms.y);
		axis_total += int64_t(along) + (first ? 0 : sep);
		cross_max = MAX(cross_max, across);
		first = false;
	}
	return vertical ? Size2(cross_max, axis_total) : Size2(axis_total, cross_max);
}

void BoxContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_SORT_CHILDREN) {
		_resort();
	}
}

void BoxContainer::set_alignment(AlignMode p_align) {
	align = p_align;
	_resort();
}

void BoxContainer::add_spacer(bool p_begin) {
	Control *c = memnew(Control);
	if (vertical) {
		c->set_v_size_flags(SIZE_EXPAND_FILL);
	} else {
		c->set_h_size_flags(SIZE_EXPAND_FILL);
	}
	add_child(c);
	if (p_begin) {
		move_child(c, 0);
	}
}

void BoxContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_alignment"), &BoxContainer::get_alignment);
	ObjectTypeDB::bind_method(_MD("set_alignment", "alignment"), &BoxContainer::set_alignment);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "ALIGN_BEGIN", ALIGN_BEGIN);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "ALIGN_CENTER", ALIGN_CENTER);
	ObjectTypeDB::bind_integer_constant(get_type_static(), "ALIGN_END", ALIGN_END);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "alignment", PROPERTY_HINT_ENUM, "Begin,Center,End"), "set_alignment", "get_alignment");
}

BoxContainer::BoxContainer(bool p_vertical) {
	vertical = p_vertical;
	set_stop_mouse(false);
}

MarginContainer *VBoxContainer::add_margin_child(const String &p_label, Control *p_control, bool p_expand) {
	Label *l = memnew(Label);
	l->set_text(p_label);
	add_child(l);
	MarginContainer *mc = memnew(MarginContainer);
	mc->add_child(p_control);
	add_child(mc);
	if (p_expand) {
		mc->set_v_size_flags(SIZE_EXPAND_FILL);
	}
	return mc;
}
