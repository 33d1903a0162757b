#include "scene/gui/button_group.h"

#include "core/object_type_db.h"
#include "scene/gui/base_button.h"

int ButtonGroup::_find(BaseButton *p_button) const {
	for (int i = 0; i < buttons.size(); i++) {
		if (buttons[i] == p_button) {
			return i;
		}
	}
	return -1;
}

void ButtonGroup::_add_button(BaseButton *p_button) {
	CHECK_NULL(p_button);
	if (_find(p_button) < 0) {
		int at = 0;
		while (at < buttons.size() && buttons[at]->get_instance_ID() < p_button->get_instance_ID()) {
			at++;
		}
		buttons.insert(at, p_button);
	}
	p_button->set_toggle_mode(true);
	p_button->set_click_on_press(true);
	Vector<Variant> binds;
	binds.push_back(Variant(static_cast<Object *>(p_button)));
	p_button->connect("pressed", this, "_pressed", binds);
}

void ButtonGroup::_remove_button(BaseButton *p_button) {
	CHECK_NULL(p_button);
	const int at = _find(p_button);
	if (at >= 0) {
		buttons.remove(at);
	}
	p_button->disconnect("pressed", this, "_pressed");
}

void ButtonGroup::_pressed(Object *p_button) {
	CHECK_NULL(p_button);
	BaseButton *b = p_button->cast_to<BaseButton>();
	CHECK_COND(!b);
	// set_pressed emits nothing, so the member list cannot change here.
	for (int i = 0; i < buttons.size(); i++) {
		buttons[i]->set_pressed(buttons[i] == b);
	}
}

void ButtonGroup::set_pressed_button(BaseButton *p_button) {
	_pressed(p_button);
}

void ButtonGroup::get_button_list(List<BaseButton *> *r_buttons) const {
	for (int i = 0; i < buttons.size(); i++) {
		r_buttons->push_back(buttons[i]);
	}
}

BaseButton *ButtonGroup::get_pressed_button() const {
	for (int i = 0; i < buttons.size(); i++) {
		if (buttons[i]->is_pressed()) {
			return buttons[i];
		}
	}
	return nullptr;
}

BaseButton *ButtonGroup::get_focused_button() const {
	for (int i = 0; i < buttons.size(); i++) {
		if (buttons[i]->has_focus()) {
			return buttons[i];
		}
	}
	return nullptr;
}

namespace {
struct TreeOrder {
	bool operator()(const BaseButton *p_a, const BaseButton *p_b) const { return p_b->is_greater_than(p_a); }
};
} // namespace

void ButtonGroup::_tree_ordered(List<BaseButton *> *r_list) const {
	get_button_list(r_list);
	r_list->sort_custom<TreeOrder>();
}

int ButtonGroup::get_pressed_button_index() const {
	CHECK_COND_V(!is_inside_tree(), 0);
	BaseButton *pressed = get_pressed_button();
	if (!pressed) {
		return -1;
	}
	List<BaseButton *> list;
	_tree_ordered(&list);
	int idx = 0;
	for (const List<BaseButton *>::Element *E = list.front(); E; E = E->next(), idx++) {
		if (E->get() == pressed) {
			return idx;
		}
	}
	return -1;
}

Array ButtonGroup::_get_button_list() const {
	List<BaseButton *> list;
	_tree_ordered(&list);
	Array arr(false);
	arr.resize(list.size());
	int idx = 0;
	for (const List<BaseButton *>::Element *E = list.front(); E; E = E->next(), idx++) {
		arr[idx] = Variant(static_cast<Object *>(E->get()));
	}
	return arr;
}

void ButtonGroup::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_pressed_button:BaseButton"), &ButtonGroup::get_pressed_button);
	ObjectTypeDB::bind_method(_MD("get_pressed_button_index"), &ButtonGroup::get_pressed_button_index);
	ObjectTypeDB::bind_method(_MD("get_focused_button:BaseButton"), &ButtonGroup::get_focused_button);
	ObjectTypeDB::bind_method(_MD("get_button_list"), &ButtonGroup::_get_button_list);
	ObjectTypeDB::bind_method(_MD("_pressed"), &ButtonGroup::_pressed);
	ObjectTypeDB::bind_method(_MD("set_pressed_button", "button:BaseButton"), &ButtonGroup::_pressed);
}
