#ifndef ORVANE_SCENE_2D_SCREEN_BUTTON_H
#define ORVANE_SCENE_2D_SCREEN_BUTTON_H

// TouchScreenButton: an on-screen button for touch input.
//
// It follows one finger at a time: held exactly while `finger_pressed` is
// not -1. A finger is on the button when its position, carried into the
// button's local space, lies on a set bit of the bit mask, or without a bit
// mask inside the normal texture's rectangle [0, w) x [0, h). Pressing and
// releasing emit "pressed" and "released" and, with a defined input action,
// press and release that action in the Input singleton and feed an ACTION
// event of it to the scene tree.
//
// Holding survives leaving the tree (a later touch-up of the same finger
// releases); a button freed while held releases the action it pressed, so
// the action does not stay down in the Input singleton.

#include "scene/2d/node_2d.h"
#include "scene/resources/bit_mask.h"
#include "scene/resources/texture.h"

class TouchScreenButton : public Node2D {
	OV_CLASS(TouchScreenButton, Node2D);

public:
	enum VisibilityMode : int {
		VISIBILITY_ALWAYS,
		VISIBILITY_TOUCHSCREEN_ONLY
	};

private:
	Ref<Texture> texture;
	Ref<Texture> texture_pressed;
	Ref<BitMap> bitmask;
	StringName action;
	bool passby_press = false;
	int32_t finger_pressed = -1;
	int32_t action_id = -1;
	VisibilityMode visibility = VISIBILITY_ALWAYS;
	// The action that Press pressed in the Input singleton and no Release
	// has released yet; empty otherwise.
	StringName pressed_action;

	void _resolve_action();
	bool _is_suppressed() const;
	bool _is_point_inside(const Point2 &p_point) const;
	void _press(int p_finger);
	void _release();
	// Feeds an ACTION event of action_id to the scene tree; false when the
	// button was freed by what the event reached.
	bool _feed_action(bool p_pressed);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_pressed(const Ref<Texture> &p_texture_pressed);
	Ref<Texture> get_texture_pressed() const { return texture_pressed; }
	void set_bitmask(const Ref<BitMap> &p_bitmask) { bitmask = p_bitmask; }
	Ref<BitMap> get_bitmask() const { return bitmask; }
	void set_action(const String &p_action);
	String get_action() const { return action; }
	void set_visibility_mode(VisibilityMode p_mode);
	VisibilityMode get_visibility_mode() const { return visibility; }
	void set_passby_press(bool p_enable) { passby_press = p_enable; }
	bool is_passby_press_enabled() const { return passby_press; }
	bool is_pressed() const { return finger_pressed != -1; }

	void _input(const InputEvent &p_event);

	Rect2 get_item_rect() const override;

	TouchScreenButton() {}
	~TouchScreenButton();
};

#endif // ORVANE_SCENE_2D_SCREEN_BUTTON_H
