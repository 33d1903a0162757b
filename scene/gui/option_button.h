#ifndef ORVANE_SCENE_GUI_OPTION_BUTTON_H
#define ORVANE_SCENE_GUI_OPTION_BUTTON_H

// OptionButton: a drop-down selector. The items live in an owned PopupMenu
// (a child node, held by instance ID); the button keeps the selected index and
// shows that item's text and icon. Invariant after a selection: exactly the
// selected item carries a check mark.

#include "scene/gui/button.h"

class PopupMenu;

class OptionButton : public Button {
	OV_CLASS(OptionButton, Button);

	uint32_t popup_id = 0;
	int current = -1;
	// A "selected" restored before "items" (scene properties load in list
	// order): applied once the items exist.
	int pending_select = -1;

	void _selected(int p_id);
	void _select_int(int p_idx);
	void _set_items(const Array &p_items);
	Array _get_items() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	PopupMenu *get_popup() const;
	void add_item(const String &p_label, int p_ID = -1);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID);
	void set_item_text(int p_idx, const String &p_text);
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	void set_item_disabled(int p_idx, bool p_disabled);
	void set_item_ID(int p_idx, int p_ID);
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	String get_item_text(int p_idx) const;
	Ref<Texture> get_item_icon(int p_idx) const;
	int get_item_ID(int p_idx) const;
	Variant get_item_metadata(int p_idx) const;
	bool is_item_disabled(int p_idx) const;
	int get_item_count() const;
	void add_separator();
	void clear();
	void select(int p_idx) { _select(p_idx, false); }
	int get_selected() const { return current; }
	int get_selected_ID() const;
	Variant get_selected_metadata() const;
	void remove_item(int p_idx);
	void _select(int p_idx, bool p_emit);

	void pressed() override;
	Size2 get_minimum_size() const override;
	void get_translatable_strings(List<String> *p_strings) const override;

	OptionButton();
};

#endif // ORVANE_SCENE_GUI_OPTION_BUTTON_H
