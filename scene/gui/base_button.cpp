/*
 * Turns input events into a press state and, when a press completes, into a table-driven sequence
 * of hooks, script calls and signals. _input_event tracks the press and picks the route, and
 * _activate runs that route's steps. Notifications and set_disabled drop a press that can no
 * longer complete, and get_draw_mode derives the look from the resulting flags. Handlers may free
 * the button, so code that runs after an activation must first know that it is still alive.
 */
#include "scene/gui/base_button.h"

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/gui/button_group.h"

namespace {

// HOOK steps call the virtual methods, SCRIPT steps call the script's underscore methods directly,
// and EMIT steps send signals. STEP_END has to stay zero: the unfilled tail of each table row is
// zero too and so also reads as an end.
enum ActivationStep : uint8_t {
	STEP_END,
	STEP_FLIP,
	STEP_HOOK_PRESSED,
	STEP_SCRIPT_PRESSED,
	STEP_EMIT_PRESSED,
	STEP_HOOK_TOGGLED,
	STEP_SCRIPT_TOGGLED,
	STEP_EMIT_TOGGLED,
};

// One row per BaseButton::ActivationRoute. The toggled state is read again at
// every step, so a "pressed" handler that re-presses the button (a radio
// group) changes what the later steps report.
const ActivationStep activation_steps[][8] = {
	{ STEP_HOOK_PRESSED, STEP_EMIT_PRESSED, STEP_END },
	{ STEP_HOOK_PRESSED, STEP_SCRIPT_PRESSED, STEP_EMIT_PRESSED, STEP_END },
	{ STEP_FLIP, STEP_HOOK_PRESSED, STEP_EMIT_PRESSED, STEP_HOOK_TOGGLED, STEP_SCRIPT_TOGGLED, STEP_EMIT_TOGGLED, STEP_END },
	{ STEP_FLIP, STEP_HOOK_PRESSED, STEP_EMIT_PRESSED, STEP_HOOK_TOGGLED, STEP_EMIT_TOGGLED, STEP_SCRIPT_TOGGLED, STEP_END },
	{ STEP_FLIP, STEP_HOOK_PRESSED, STEP_SCRIPT_PRESSED, STEP_EMIT_PRESSED, STEP_HOOK_TOGGLED, STEP_EMIT_TOGGLED, STEP_END },
};

} // namespace

// p_route indexes the table directly, so the rows must keep the order of the ActivationRoute enum.
// For a button that is off, ROUTE_TOGGLE_MOUSE_RELEASE first turns it on, then runs the pressed
// hook and signal, and finally reports toggled as true to the hook, the signal and the script. The
// ID is copied at the start because the member cannot be read once the button is gone.
bool BaseButton::_activate(ActivationRoute p_route) {
	const uint32_t id = get_instance_ID();
	for (const ActivationStep *step = activation_steps[p_route]; *step != STEP_END; step++) {
		switch (*step) {
			case STEP_FLIP:
				toggled_on = !toggled_on;
				continue; // calls out to nobody
			case STEP_HOOK_PRESSED:
				pressed();
				break;
			case STEP_SCRIPT_PRESSED:
				if (get_script_instance()) {
					get_script_instance()->call("_pressed");
				}
				break;
			case STEP_EMIT_PRESSED:
				emit_signal("pressed");
				break;
			case STEP_HOOK_TOGGLED:
				toggled(toggled_on);
				break;
			case STEP_SCRIPT_TOGGLED:
				if (get_script_instance()) {
					get_script_instance()->call("_toggled", toggled_on);
				}
				break;
			case STEP_EMIT_TOGGLED:
				emit_signal("toggled", toggled_on);
				break;
			case STEP_END:
				break;
		}
		// A handler may have freed an ancestor, and this button with it.
		if (!ObjectDB::get_instance(id)) {
			return false;
		}
	}
	return true;
}

// Calls the script's "pressed", which is distinct from the "_pressed" called by
// STEP_SCRIPT_PRESSED. A subclass that overrides this hook without calling the base loses the
// former call.
void BaseButton::pressed() {
	if (get_script_instance()) {
		get_script_instance()->call("pressed");
	}
}

void BaseButton::toggled(bool p_pressed) {
	if (get_script_instance()) {
		get_script_instance()->call("toggled", p_pressed);
	}
}

void BaseButton::_input_event(const InputEvent &p_event) {
	if (disabled) {
		return;
	}
	switch (p_event.type) {
		case InputEvent::KEY:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::ACTION: {
			// Key repeats are ignored, and so is "ui_accept" while a mouse press is under way,
			// which shows as an active press with a hold count of 0.
			if (p_event.is_echo() || (press_active && accept_hold_count == 0) || !p_event.is_action("ui_accept")) {
				return;
			}
			if (p_event.is_pressed()) {
				// With two accept keys down the count is 2: the first release lowers it to 1 and
				// returns, the second reaches 0 and activates the button.
				accept_hold_count++;
				press_active = true;
				pointer_inside = true;
				accept_event();
				update();
				return;
			}
			// A release whose press was dropped, for instance by disabling the button, is consumed
			// without activating anything.
			if (!press_active) {
				accept_event();
				update();
				return;
			}
			if (accept_hold_count > 0) {
				accept_hold_count--;
				if (accept_hold_count > 0) {
					return; // another "ui_accept" is still held
				}
			}
			// The state is cleared before the activation, since a handler may free the button or
			// ask for its state.
			press_active = false;
			pointer_inside = false;
			accept_event();
			update();
			_activate(toggle_mode ? ROUTE_TOGGLE_ACCEPT : ROUTE_PLAIN_ACCEPT);
		} break;
		case InputEvent::MOUSE_MOTION: {
			// Pointer movement matters to a mouse press alone; an accept press keeps
			// pointer_inside true wherever the pointer is.
			if (!press_active || accept_hold_count != 0) {
				return;
			}
			const bool inside = has_point(Point2(p_event.mouse_motion.x, p_event.mouse_motion.y));
			if (inside != pointer_inside) {
				pointer_inside = inside;
				update();
			}
		} break;
		case InputEvent::MOUSE_BUTTON: {
			if (p_event.mouse_button.button_index != BUTTON_LEFT || accept_hold_count != 0) {
				return;
			}
			// The press ends before the activation runs: a handler may free
			// or disable the button, and nothing here touches it afterwards.
			const uint32_t id = get_instance_ID();
			bool alive = true;
			if (p_event.mouse_button.pressed) {
				// A toggle button activated on press never sets press_active here, so the matching
				// release finds no press and emits no "released".
				if (click_on_press && toggle_mode) {
					alive = _activate(ROUTE_TOGGLE_MOUSE_PRESS);
				} else {
					press_active = true;
					pointer_inside = true;
					if (click_on_press) {
						alive = _activate(ROUTE_PLAIN_MOUSE);
					}
				}
			} else {
				// Read before press_active is cleared. Letting go outside the button cancels the
				// press: no activation and no "released".
				const bool over = press_active && pointer_inside;
				press_active = false;
				if (over) {
					if (click_on_press) {
						emit_signal("released");
						alive = ObjectDB::get_instance(id) != nullptr;
					} else {
						alive = _activate(toggle_mode ? ROUTE_TOGGLE_MOUSE_RELEASE : ROUTE_PLAIN_MOUSE);
					}
				}
			}
			// update is a member call, so it is skipped when a handler has freed the button.
			if (alive) {
				update();
			}
		} break;
		default:
			break;
	}
}

void BaseButton::_reset_press() {
	press_active = false;
	pointer_inside = false;
	accept_hold_count = 0;
}

void BaseButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The nearest ButtonGroup ancestor wins, at any depth; the group is told again on
			// leaving the tree, so that it keeps no pointer to a departed button.
			for (CanvasItem *item = get_parent_item(); item; item = item->get_parent_item()) {
				if (ButtonGroup *bg = item->cast_to<ButtonGroup>()) {
					group = bg;
					group->_add_button(this);
					break;
				}
			}
		} break;
		case NOTIFICATION_EXIT_TREE:
			if (group) {
				group->_remove_button(this);
				group = nullptr;
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			// Hiding drops the press without any signal. A toggle button keeps its on state.
			if (!is_visible()) {
				if (!toggle_mode) {
					toggled_on = false;
				}
				hover = false;
				_reset_press();
			}
			break;
		case NOTIFICATION_MOUSE_ENTER:
			hover = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			hover = false;
			update();
			break;
		case NOTIFICATION_FOCUS_EXIT:
			// Losing focus ends an accept press, whose release may go to another control, but
			// leaves a mouse press running.
			if (accept_hold_count != 0 && press_active) {
				press_active = false;
				accept_hold_count = 0;
			}
			break;
	}
}

// Changes the state silently: neither the toggled hook nor a signal runs, unlike a flip made by
// _activate.
void BaseButton::set_pressed(bool p_pressed) {
	if (!toggle_mode || toggled_on == p_pressed) {
		return;
	}
	toggled_on = p_pressed;
	update();
}

bool BaseButton::is_pressed() const {
	return toggle_mode ? toggled_on : press_active;
}

void BaseButton::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	if (disabled) {
		// A button disabled mid-press (often by its own handler) would
		// otherwise keep its pressed look and ignore "ui_accept" until some
		// later release.
		_reset_press();
	}
	update();
	set_focus_mode(disabled ? FOCUS_NONE : FOCUS_ALL);
}

BaseButton::DrawMode BaseButton::get_draw_mode() const {
	if (disabled) {
		return DRAW_DISABLED;
	}
	if (press_active) {
		// Previews the result of letting go. A button that is on looks normal while pressed inside
		// and pressed again once the pointer is dragged out; one that is off does the reverse.
		return pointer_inside != toggled_on ? DRAW_PRESSED : DRAW_NORMAL;
	}
	if (hover) {
		return toggled_on ? DRAW_PRESSED : DRAW_HOVER;
	}
	return toggled_on ? DRAW_PRESSED : DRAW_NORMAL;
}

void BaseButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &BaseButton::_input_event);
	ObjectTypeDB::bind_method(_MD("set_pressed", "pressed"), &BaseButton::set_pressed);
	ObjectTypeDB::bind_method(_MD("is_pressed"), &BaseButton::is_pressed);
	ObjectTypeDB::bind_method(_MD("is_hovered"), &BaseButton::is_hovered);
	ObjectTypeDB::bind_method(_MD("set_toggle_mode", "enabled"), &BaseButton::set_toggle_mode);
	ObjectTypeDB::bind_method(_MD("is_toggle_mode"), &BaseButton::is_toggle_mode);
	ObjectTypeDB::bind_method(_MD("set_disabled", "disabled"), &BaseButton::set_disabled);
	ObjectTypeDB::bind_method(_MD("is_disabled"), &BaseButton::is_disabled);
	ObjectTypeDB::bind_method(_MD("set_click_on_press", "enable"), &BaseButton::set_click_on_press);
	ObjectTypeDB::bind_method(_MD("get_click_on_press"), &BaseButton::get_click_on_press);
	ObjectTypeDB::bind_method(_MD("get_draw_mode"), &BaseButton::get_draw_mode);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("pressed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("released"));
	ObjectTypeDB::add_signal(cls, MethodInfo("toggled", PropertyInfo(Variant::BOOL, "pressed")));

	const int zero = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO;
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled", PROPERTY_HINT_NONE, "", zero), "set_disabled", "is_disabled");
	// Registered ahead of "is_pressed" because set_pressed ignores writes while toggle mode is
	// off; properties applied in this order keep a saved on state.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode", "is_toggle_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "is_pressed", PROPERTY_HINT_NONE, "", zero), "set_pressed", "is_pressed");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "click_on_press", PROPERTY_HINT_NONE, "", zero), "set_click_on_press", "get_click_on_press");

	ObjectTypeDB::bind_integer_constant(cls, "DRAW_NORMAL", DRAW_NORMAL);
	ObjectTypeDB::bind_integer_constant(cls, "DRAW_PRESSED", DRAW_PRESSED);
	ObjectTypeDB::bind_integer_constant(cls, "DRAW_HOVER", DRAW_HOVER);
	ObjectTypeDB::bind_integer_constant(cls, "DRAW_DISABLED", DRAW_DISABLED);
}

// Keyboard and joystick accept need focus, and set_disabled(false) restores this same mode.
BaseButton::BaseButton() {
	set_focus_mode(FOCUS_ALL);
}
