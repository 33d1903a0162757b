/*
 * Builds the default theme in one pass and installs it, with a fallback icon, style box and font,
 * as the defaults held by Theme. make_default_theme opens the texture cache, turns the compiled-in
 * glyph tables into three fonts, and has fill_theme write the items by item name and type name.
 * The small factories in the unnamed namespace decode the images and set the margins; those that
 * make style boxes from images depend on the cache being open. Many items point at the same style
 * box or font object, so a change to one such object shows in every type that uses it.
 * clear_default_theme lets the four defaults go again.
 */
#include "scene/resources/default_theme/default_theme.h"

#include "core/map.h"
#include "scene/resources/theme.h"

#include "scene/resources/default_theme/default_theme_fonts.h"
#include "scene/resources/default_theme/default_theme_images.h"

// Margins below are left, top, right, bottom. A style box on an image shares
// that image's texture with every other style box on it (the cache below,
// keyed by the array's address, lives only while the theme is built); icons
// get a texture each. Images are decoded with their compiled-in length.

namespace {

// Null except while make_default_theme runs. make_stylebox uses it without a check, so that
// function can only be called between the creation and the deletion of the map.
Map<const void *, Ref<ImageTexture>> *tex_cache = nullptr;

// Expands to two arguments, the array and its byte count, so PNG(focus) becomes focus_png,
// (int)sizeof(focus_png). It needs the array itself in scope, because sizeof on a pointer would
// give the pointer's size. The name is pasted, not evaluated, so a local variable called focus or
// selection does not get in the way.
#define PNG(m_name) m_name##_png, (int)sizeof(m_name##_png)

// Decodes anew on every call and does not look in the cache. The image "checked", for example, is
// used by CheckBox, PopupMenu and Tree and ends up in three separate textures.
Ref<Texture> make_icon(const unsigned char *p_png, int p_size) {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(Image(p_png, p_size), Texture::FLAG_FILTER);
	return texture;
}

// Returns a new style box each time, even when the texture comes from the cache, so margins set
// for one item never reach another. The first four numbers are the texture margins and the next
// four the content margins, both as left, top, right, bottom. A content margin left out is handed
// to set_default_margin as -1. For example 5, 5, 5, 5, 4, 4, 22, 5 gives texture margins of 5 all
// round and a right content margin of 22.
Ref<StyleBoxTexture> make_stylebox(const unsigned char *p_png, int p_size, float p_left, float p_top, float p_right, float p_bottom, float p_content_left = -1, float p_content_top = -1, float p_content_right = -1, float p_content_bottom = -1, bool p_draw_center = true) {
	Ref<ImageTexture> texture;
	// The key is the address of the array and not its content, so two arrays with equal bytes
	// would get two textures. The size plays no part in the lookup.
	if (const Map<const void *, Ref<ImageTexture>>::Element *e = tex_cache->find(p_png)) {
		texture = e->get();
	} else {
		// The explicit Ref takes ownership of the new texture at once. The map entry and the style
		// box then add references of their own.
		texture = Ref<ImageTexture>(memnew(ImageTexture));
		texture->create_from_image(Image(p_png, p_size), Texture::FLAG_FILTER);
		(*tex_cache)[p_png] = texture;
	}
	Ref<StyleBoxTexture> style = memnew(StyleBoxTexture);
	style->set_texture(texture);
	style->set_margin_size(MARGIN_LEFT, p_left);
	style->set_margin_size(MARGIN_TOP, p_top);
	style->set_margin_size(MARGIN_RIGHT, p_right);
	style->set_margin_size(MARGIN_BOTTOM, p_bottom);
	style->set_default_margin(MARGIN_LEFT, p_content_left);
	style->set_default_margin(MARGIN_TOP, p_content_top);
	style->set_default_margin(MARGIN_RIGHT, p_content_right);
	style->set_default_margin(MARGIN_BOTTOM, p_content_bottom);
	style->set_draw_center(p_draw_center);
	return style;
}

// Changes the style box it is given and returns that same object; the by-value Ref copies only the
// reference. Use it on a box fresh from make_stylebox. Applied to a shared box it would move the
// edges of every item that uses the box.
Ref<StyleBoxTexture> expanded(Ref<StyleBoxTexture> p_style, float p_left, float p_top, float p_right, float p_bottom) {
	p_style->set_expand_margin_size(MARGIN_LEFT, p_left);
	p_style->set_expand_margin_size(MARGIN_TOP, p_top);
	p_style->set_expand_margin_size(MARGIN_RIGHT, p_right);
	p_style->set_expand_margin_size(MARGIN_BOTTOM, p_bottom);
	return p_style;
}

// A style box that draws nothing and only carries content margins. It reserves space around a
// control's content, for example 22 on the left for a check mark.
Ref<StyleBox> make_empty_stylebox(float p_left, float p_top, float p_right, float p_bottom) {
	Ref<StyleBox> style = memnew(StyleBoxEmpty);
	style->set_default_margin(MARGIN_LEFT, p_left);
	style->set_default_margin(MARGIN_TOP, p_top);
	style->set_default_margin(MARGIN_RIGHT, p_right);
	style->set_default_margin(MARGIN_BOTTOM, p_bottom);
	return style;
}

// The four text colours a button-like type shares.
void set_button_colors(Theme *p_t, const char *p_type, const Color &p_normal, const Color &p_pressed, const Color &p_hover, const Color &p_disabled) {
	// The arguments come as normal, pressed, hover, disabled. Pressed stands before hover, and as
	// all four are colours the compiler does not notice a swap.
	p_t->set_color("font_color", p_type, p_normal);
	p_t->set_color("font_color_pressed", p_type, p_pressed);
	p_t->set_color("font_color_hover", p_type, p_hover);
	p_t->set_color("font_color_disabled", p_type, p_disabled);
}

// Writes items into a theme the caller owns; the raw pointer is only borrowed for the call.
// tex_cache must be open, and the objects that several types share are made first. A style box
// made inside a set_stylebox call belongs to that one item, while a named one is shared by all
// items it is passed to.
void fill_theme(Theme *t, const Ref<Font> &default_font, const Ref<Font> &source_font, const Ref<Font> &large_font) {
	const Color text_normal = Color::html("e0e0e0");
	const Color text_dim = Color::html("b0b0b0");
	const Color text_light = Color::html("f0f0f0");
	const Color text_white = Color::html("ffffff");
	const Color text_selection = Color::html("7d7d7d");

	// Shared objects.
	Ref<StyleBox> focus = expanded(make_stylebox(PNG(focus), 5, 5, 5, 5, 4, 4, 22, 5), 2, 2, 2, 2);
	// Left, top, right, bottom: 22 on the left leaves room for the check icon and 4 on the right
	// is plain padding. The toggle spacer below does the reverse, with 70 on the right for the
	// wider on/off icon.
	Ref<StyleBox> check_spacer = make_empty_stylebox(22, 4, 4, 5);
	Ref<StyleBox> toggle_spacer = make_empty_stylebox(6, 4, 70, 4);
	// One object for the "panelf" panel, TabContainer and PanelContainer. The expansion lets it
	// draw 2 beyond the control's rectangle on each side without changing the content margins.
	Ref<StyleBox> tab_panel = expanded(make_stylebox(PNG(tab_container_bg), 4, 4, 4, 4, 4, 8, 4, 4), 2, 2, 2, 2);
	// Shared by the completion list of TextEdit and the focused selection of Tree. Types that need
	// other margins on the same image build a box of their own.
	Ref<StyleBox> selection = make_stylebox(PNG(selection), 4, 4, 4, 4, 8, 0, 8, 0);
	// A texture object without an image. It fills icon slots that have to exist but should show
	// nothing.
	Ref<Texture> empty_icon = memnew(ImageTexture);

	// Panel
	t->set_stylebox("panel", "Panel", make_stylebox(PNG(panel_bg), 0, 0, 0, 0));
	// The four -1 values are the defaults written out, because the last argument can only be
	// reached by position. The false turns the centre off, so only the border of the image is
	// drawn.
	t->set_stylebox("panelnc", "Panel", make_stylebox(PNG(full_panel_bg), 8, 8, 8, 8, -1, -1, -1, -1, false));
	t->set_stylebox("panelf", "Panel", tab_panel);

	// Button
	t->set_stylebox("normal", "Button", make_stylebox(PNG(button_normal), 4, 4, 4, 4, 8, 4, 8, 4));
	// The content margins are given for the normal state only; pressed, hover and disabled pass -1
	// on all four sides. To change the padding of a button, look at the normal box first.
	t->set_stylebox("pressed", "Button", make_stylebox(PNG(button_pressed), 4, 4, 4, 4));
	t->set_stylebox("hover", "Button", make_stylebox(PNG(button_hover), 4, 4, 4, 4));
	t->set_stylebox("disabled", "Button", make_stylebox(PNG(button_disabled), 4, 4, 4, 4));
	t->set_stylebox("focus", "Button", focus);
	t->set_font("font", "Button", default_font);
	set_button_colors(t, "Button", text_normal, text_white, text_light, Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "Button", 2);

	// ColorPickerButton
	t->set_stylebox("normal", "ColorPickerButton", make_stylebox(PNG(button_normal), 4, 4, 4, 4));
	t->set_stylebox("pressed", "ColorPickerButton", make_stylebox(PNG(button_pressed), 4, 4, 4, 4));
	t->set_stylebox("hover", "ColorPickerButton", make_stylebox(PNG(button_hover), 4, 4, 4, 4));
	t->set_stylebox("disabled", "ColorPickerButton", make_stylebox(PNG(button_disabled), 4, 4, 4, 4));
	t->set_stylebox("focus", "ColorPickerButton", focus);
	t->set_font("font", "ColorPickerButton", default_font);
	set_button_colors(t, "ColorPickerButton", Color(1, 1, 1, 1), Color(0.8, 0.8, 0.8, 1), Color(1, 1, 1, 1), Color(0.9, 0.9, 0.9, 0.3));
	t->set_constant("hseparation", "ColorPickerButton", 2);

	// ToolButton
	t->set_stylebox("normal", "ToolButton", make_empty_stylebox(8, 4, 8, 4));
	t->set_stylebox("pressed", "ToolButton", make_stylebox(PNG(button_pressed), 4, 4, 4, 4));
	t->set_stylebox("hover", "ToolButton", make_stylebox(PNG(button_normal), 4, 4, 4, 4));
	t->set_stylebox("disabled", "ToolButton", make_empty_stylebox(4, 4, 4, 4));
	t->set_stylebox("focus", "ToolButton", focus);
	t->set_font("font", "ToolButton", default_font);
	set_button_colors(t, "ToolButton", text_normal, text_white, text_light, Color(0.9, 0.95, 1, 0.3));
	t->set_constant("hseparation", "ToolButton", 0);

	// OptionButton
	t->set_stylebox("normal", "OptionButton", make_stylebox(PNG(option_button_normal), 5, 5, 21, 5, 8, 4, 8, 4));
	t->set_stylebox("pressed", "OptionButton", make_stylebox(PNG(option_button_pressed), 5, 5, 21, 5));
	t->set_stylebox("hover", "OptionButton", make_stylebox(PNG(option_button_hover), 5, 5, 21, 5));
	t->set_stylebox("disabled", "OptionButton", make_stylebox(PNG(option_button_disabled), 5, 5, 21, 5));
	t->set_stylebox("focus", "OptionButton", focus);
	t->set_icon("arrow", "OptionButton", make_icon(PNG(option_arrow)));
	t->set_font("font", "OptionButton", default_font);
	set_button_colors(t, "OptionButton", text_normal, text_white, text_light, Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "OptionButton", 2);
	t->set_constant("arrow_margin", "OptionButton", 2);

	// MenuButton
	t->set_stylebox("normal", "MenuButton", make_stylebox(PNG(button_normal), 4, 4, 4, 4, 8, 4, 8, 4));
	t->set_stylebox("pressed", "MenuButton", make_stylebox(PNG(tool_button_pressed), 4, 4, 4, 4));
	// Hover and normal use the same image with different content margins, so the frame itself does
	// not change under the pointer; the text colour does.
	t->set_stylebox("hover", "MenuButton", make_stylebox(PNG(button_normal), 4, 4, 4, 4));
	t->set_stylebox("disabled", "MenuButton", make_empty_stylebox(0, 0, 0, 0));
	t->set_font("font", "MenuButton", default_font);
	set_button_colors(t, "MenuButton", text_normal, text_white, text_light, Color(1, 1, 1, 0.3));
	t->set_constant("hseparation", "MenuButton", 3);

	// CheckBox and CheckButton
	for (const char *state : { "normal", "pressed", "disabled", "hover" }) {
		// One spacer serves all four states, so the content keeps its place when the state
		// changes. The states differ in icon and text colour, not in the box.
		t->set_stylebox(state, "CheckBox", check_spacer);
		t->set_stylebox(state, "CheckButton", toggle_spacer);
	}
	t->set_stylebox("focus", "CheckBox", focus);
	t->set_icon("checked", "CheckBox", make_icon(PNG(checked)));
	t->set_icon("unchecked", "CheckBox", make_icon(PNG(unchecked)));
	t->set_icon("radio_checked", "CheckBox", make_icon(PNG(radio_checked)));
	t->set_icon("radio_unchecked", "CheckBox", make_icon(PNG(radio_unchecked)));
	t->set_font("font", "CheckBox", default_font);
	set_button_colors(t, "CheckBox", text_normal, text_white, text_light, Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "CheckBox", 4);
	t->set_constant("check_vadjust", "CheckBox", 0);

	// Drawn from the shared focus box, whose right content margin of 22 belongs to that box and
	// not to the toggle spacer.
	t->set_stylebox("focus", "CheckButton", focus);
	t->set_icon("on", "CheckButton", make_icon(PNG(toggle_on)));
	t->set_icon("off", "CheckButton", make_icon(PNG(toggle_off)));
	t->set_font("font", "CheckButton", default_font);
	set_button_colors(t, "CheckButton", text_normal, text_white, text_light, Color(0.9, 0.9, 0.9, 0.2));
	t->set_constant("hseparation", "CheckButton", 4);
	t->set_constant("check_vadjust", "CheckButton", 0);

	// Label
	t->set_font("font", "Label", default_font);
	t->set_color("font_color", "Label", Color(1, 1, 1, 1));
	// Alpha 0 makes the shadow invisible by default. The offsets of 1 below are ready for a theme
	// or control that overrides only this colour.
	t->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
	t->set_constant("shadow_offset_x", "Label", 1);
	t->set_constant("shadow_offset_y", "Label", 1);
	t->set_constant("shadow_as_outline", "Label", 0);

	// LineEdit
	t->set_stylebox("normal", "LineEdit", make_stylebox(PNG(line_edit), 5, 5, 5, 5));
	t->set_stylebox("focus", "LineEdit", focus);
	// Texture margins are 6 here and 5 on the editable box. With no content margins given, both
	// pass -1 for these.
	t->set_stylebox("read_only", "LineEdit", make_stylebox(PNG(line_edit_disabled), 6, 6, 6, 6));
	t->set_font("font", "LineEdit", default_font);
	t->set_color("font_color", "LineEdit", text_normal);
	t->set_color("font_color_selected", "LineEdit", Color(0, 0, 0, 1));
	t->set_color("cursor_color", "LineEdit", text_light);
	t->set_color("selection_color", "LineEdit", text_selection);
	t->set_constant("minimum_spaces", "LineEdit", 12);

	// ProgressBar
	t->set_stylebox("bg", "ProgressBar", make_stylebox(PNG(progress_bar), 4, 4, 4, 4, 0, 0, 0, 0));
	t->set_stylebox("fg", "ProgressBar", make_stylebox(PNG(progress_fill), 6, 6, 6, 6, 2, 1, 2, 1));
	t->set_font("font", "ProgressBar", default_font);
	t->set_color("font_color", "ProgressBar", text_light);
	t->set_color("font_color_shadow", "ProgressBar", Color(0, 0, 0, 1));

	// TextEdit
	t->set_stylebox("normal", "TextEdit", make_stylebox(PNG(tree_bg), 3, 3, 3, 3));
	t->set_stylebox("focus", "TextEdit", focus);
	// Looks the same as the normal box and shares its texture, but is a separate object, so the
	// completion popup can be restyled without touching the editor's background.
	t->set_stylebox("completion", "TextEdit", make_stylebox(PNG(tree_bg), 3, 3, 3, 3));
	t->set_stylebox("completion_selected", "TextEdit", selection);
	t->set_icon("tab", "TextEdit", make_icon(PNG(tab)));
	t->set_font("font", "TextEdit", default_font);
	t->set_color("completion_scroll_color", "TextEdit", text_white);
	t->set_color("completion_existing", "TextEdit", text_normal);
	t->set_color("font_color", "TextEdit", text_normal);
	t->set_color("font_color_selected", "TextEdit", Color(0, 0, 0, 1));
	t->set_color("selection_color", "TextEdit", text_selection);
	// The alpha values keep these line markers see-through: 0.4 for a marked line, 0.2 for a
	// breakpoint and 0.8 for the current line.
	t->set_color("mark_color", "TextEdit", Color(1.0, 0.4, 0.4, 0.4));
	t->set_color("breakpoint_color", "TextEdit", Color(0.8, 0.8, 0.4, 0.2));
	t->set_color("current_line_color", "TextEdit", Color(0.25, 0.25, 0.26, 0.8));
	t->set_color("cursor_color", "TextEdit", text_normal);
	t->set_color("symbol_color", "TextEdit", text_light);
	t->set_color("brace_mismatch_color", "TextEdit", Color(1, 0.2, 0.2, 1));
	t->set_constant("completion_lines", "TextEdit", 7);
	t->set_constant("completion_max_width", "TextEdit", 50);
	t->set_constant("completion_scroll_width", "TextEdit", 3);
	t->set_constant("line_spacing", "TextEdit", 4);

	// HScrollBar and VScrollBar
	for (const char *type : { "HScrollBar", "VScrollBar" }) {
		t->set_stylebox("scroll", type, make_stylebox(PNG(scroll_bg), 3, 3, 3, 3, 0, 0, 0, 0));
		// Same image and margins as "scroll", so focus makes no visible difference on a scroll
		// bar. Over both passes of the loop four boxes are made on scroll_bg, and the image is
		// decoded once.
		t->set_stylebox("scroll_focus", type, make_stylebox(PNG(scroll_bg), 3, 3, 3, 3, 0, 0, 0, 0));
		t->set_stylebox("grabber", type, make_stylebox(PNG(scroll_grabber), 3, 3, 3, 3, 2, 2, 2, 2));
		t->set_stylebox("grabber_hilite", type, make_stylebox(PNG(scroll_grabber_hl), 3, 3, 3, 3, 2, 2, 2, 2));
		// The arrow slots all get the one blank texture, four names for each of the two types, so
		// no arrow is drawn.
		for (const char *icon : { "increment", "increment_hilite", "decrement", "decrement_hilite" })
			t->set_icon(icon, type, empty_icon);
	}

	// HSlider
	t->set_stylebox("slider", "HSlider", make_stylebox(PNG(hslider_bg), 4, 4, 4, 4));
	// "grabber_hilite" exists twice for a slider, here as a style box and below as an icon. Items
	// of different kinds are set through different calls and do not replace one another. The image
	// is decoded for each, as icons bypass the cache.
	t->set_stylebox("grabber_hilite", "HSlider", make_stylebox(PNG(hslider_grabber_hl), 6, 6, 6, 6));
	t->set_stylebox("focus", "HSlider", focus);
	t->set_icon("grabber", "HSlider", make_icon(PNG(hslider_grabber)));
	t->set_icon("grabber_hilite", "HSlider", make_icon(PNG(hslider_grabber_hl)));
	t->set_icon("tick", "HSlider", make_icon(PNG(hslider_tick)));

	// VSlider
	t->set_stylebox("slider", "VSlider", make_stylebox(PNG(vslider_bg), 4, 4, 4, 4));
	t->set_stylebox("grabber_hilite", "VSlider", make_stylebox(PNG(vslider_grabber_hl), 6, 6, 6, 6));
	t->set_stylebox("focus", "VSlider", focus);
	t->set_icon("grabber", "VSlider", make_icon(PNG(vslider_grabber)));
	t->set_icon("grabber_hilite", "VSlider", make_icon(PNG(vslider_grabber_hl)));
	t->set_icon("tick", "VSlider", make_icon(PNG(vslider_tick)));

	// SpinBox
	t->set_icon("updown", "SpinBox", make_icon(PNG(spinbox_updown)));

	// WindowDialog
	t->set_stylebox("panel", "WindowDialog", expanded(make_stylebox(PNG(popup_window), 6, 28, 6, 7), 3, 26, 3, 3));
	t->set_icon("close", "WindowDialog", make_icon(PNG(close)));
	t->set_icon("close_hilite", "WindowDialog", make_icon(PNG(close_hl)));
	t->set_font("title_font", "WindowDialog", large_font);
	t->set_color("title_color", "WindowDialog", Color(0, 0, 0, 1));
	// The panel box above is expanded by 26 at the top and by 3 on the other sides, which puts the
	// title strip outside the dialog's own rectangle. Adjust these title sizes together with that
	// expansion.
	t->set_constant("close_h_ofs", "WindowDialog", 22);
	t->set_constant("close_v_ofs", "WindowDialog", 20);
	t->set_constant("titlebar_height", "WindowDialog", 18);
	t->set_constant("title_height", "WindowDialog", 20);

	// PopupPanel
	t->set_stylebox("panel", "PopupPanel", make_stylebox(PNG(popup_bg), 4, 4, 4, 4, 8, 8, 8, 8));

	// PopupMenu
	t->set_stylebox("panel", "PopupMenu", make_stylebox(PNG(popup_bg), 4, 4, 4, 4, 10, 10, 10, 10));
	t->set_stylebox("panel_disabled", "PopupMenu", make_stylebox(PNG(popup_bg_disabled), 4, 4, 4, 4));
	// Made from the selection image anew and not from the shared selection box: expanded would
	// otherwise grow the selection of Tree and TextEdit by 2 as well.
	t->set_stylebox("hover", "PopupMenu", expanded(make_stylebox(PNG(selection), 6, 6, 6, 6), 2, 2, 2, 2));
	t->set_stylebox("separator", "PopupMenu", make_stylebox(PNG(vseparator), 3, 3, 3, 3));
	t->set_icon("checked", "PopupMenu", make_icon(PNG(checked)));
	t->set_icon("unchecked", "PopupMenu", make_icon(PNG(unchecked)));
	t->set_icon("submenu", "PopupMenu", make_icon(PNG(submenu)));
	t->set_font("font", "PopupMenu", default_font);
	t->set_color("font_color", "PopupMenu", text_normal);
	t->set_color("font_color_accel", "PopupMenu", Color(0.7, 0.7, 0.7, 0.8));
	t->set_color("font_color_disabled", "PopupMenu", Color(0.4, 0.4, 0.4, 0.8));
	// Equal to the normal colour, so the hovered entry stands out by its box alone.
	t->set_color("font_color_hover", "PopupMenu", text_normal);
	t->set_constant("hseparation", "PopupMenu", 4);
	t->set_constant("vseparation", "PopupMenu", 4);

	// GraphNode
	t->set_stylebox("frame", "GraphNode", make_stylebox(PNG(graph_node), 6, 24, 6, 5, 16, 24, 16, 5));
	t->set_icon("port", "GraphNode", make_icon(PNG(graph_port)));
	t->set_icon("close", "GraphNode", make_icon(PNG(graph_node_close)));
	t->set_font("title_font", "GraphNode", default_font);
	t->set_color("title_color", "GraphNode", Color(0, 0, 0, 1));
	t->set_constant("separation", "GraphNode", 1);
	// Both 18s lie within the 24 that the frame above keeps at its top as texture and content
	// margin. Change the three together.
	t->set_constant("title_offset", "GraphNode", 18);
	t->set_constant("close_offset", "GraphNode", 18);
	t->set_constant("port_offset", "GraphNode", 3);

	// Tree
	t->set_stylebox("bg", "Tree", make_stylebox(PNG(tree_bg), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "Tree", focus);
	// Has the same margins as the shared selection box, 4 all round and 8, 0, 8, 0 for the
	// content. Only the image differs, so row content stays in place when the tree gains or loses
	// focus.
	t->set_stylebox("selected", "Tree", make_stylebox(PNG(selection_oof), 4, 4, 4, 4, 8, 0, 8, 0));
	t->set_stylebox("selected_focus", "Tree", selection);
	// The cursor uses the same box with and without focus, and the focused background uses it too.
	t->set_stylebox("cursor", "Tree", focus);
	t->set_stylebox("cursor_unfocused", "Tree", focus);
	t->set_stylebox("button_pressed", "Tree", make_stylebox(PNG(button_pressed), 4, 4, 4, 4));
	t->set_stylebox("title_button_normal", "Tree", make_stylebox(PNG(tree_title), 4, 4, 4, 4));
	t->set_stylebox("title_button_pressed", "Tree", make_stylebox(PNG(tree_title_pressed), 4, 4, 4, 4));
	t->set_stylebox("title_button_hover", "Tree", make_stylebox(PNG(tree_title), 4, 4, 4, 4));
	t->set_icon("checked", "Tree", make_icon(PNG(checked)));
	t->set_icon("unchecked", "Tree", make_icon(PNG(unchecked)));
	t->set_icon("updown", "Tree", make_icon(PNG(updown)));
	t->set_icon("select_arrow", "Tree", make_icon(PNG(dropdown)));
	t->set_icon("arrow", "Tree", make_icon(PNG(arrow_down)));
	t->set_icon("arrow_collapsed", "Tree", make_icon(PNG(arrow_right)));
	t->set_font("title_button_font", "Tree", default_font);
	t->set_font("font", "Tree", default_font);
	t->set_color("title_button_color", "Tree", text_normal);
	t->set_color("font_color", "Tree", text_dim);
	t->set_color("font_color_selected", "Tree", text_white);
	t->set_color("selection_color", "Tree", Color(0.1, 0.1, 1, 0.8));
	t->set_color("cursor_color", "Tree", Color(0, 0, 0, 1));
	t->set_color("guide_color", "Tree", Color(0, 0, 0, 0.1));
	t->set_constant("hseparation", "Tree", 4);
	t->set_constant("vseparation", "Tree", 4);
	t->set_constant("guide_width", "Tree", 2);
	t->set_constant("item_margin", "Tree", 12);
	t->set_constant("button_margin", "Tree", 4);

	// ItemList
	t->set_stylebox("bg", "ItemList", make_stylebox(PNG(tree_bg), 4, 4, 4, 5));
	t->set_stylebox("bg_focus", "ItemList", focus);
	t->set_stylebox("selected", "ItemList", make_stylebox(PNG(selection_oof), 4, 4, 4, 4, 8, 2, 8, 2));
	// Not the shared selection box, since list entries want 2 above and below the content where
	// that box has 0. The unfocused box above matches these numbers, so text does not jump when
	// focus changes.
	t->set_stylebox("selected_focus", "ItemList", make_stylebox(PNG(selection), 4, 4, 4, 4, 8, 2, 8, 2));
	t->set_stylebox("cursor", "ItemList", focus);
	t->set_stylebox("cursor_unfocused", "ItemList", focus);
	t->set_font("font", "ItemList", default_font);
	t->set_color("font_color", "ItemList", text_dim);
	t->set_color("font_color_selected", "ItemList", text_white);
	t->set_color("guide_color", "ItemList", Color(0, 0, 0, 0.1));
	t->set_constant("hseparation", "ItemList", 4);
	t->set_constant("vseparation", "ItemList", 2);
	t->set_constant("icon_margin", "ItemList", 4);
	t->set_constant("line_separation", "ItemList", 2);

	// TabContainer and Tabs
	for (const char *type : { "TabContainer", "Tabs" }) {
		t->set_stylebox("tab_fg", type, make_stylebox(PNG(tab_current), 4, 4, 4, 4, 16, 4, 16, 4));
		// The top content margin is 6 here and 4 on the front tab, and label_valign_bg is 2
		// against 0 for the front one. A tab in the background therefore sits slightly lower than
		// the current one.
		t->set_stylebox("tab_bg", type, make_stylebox(PNG(tab_behind), 4, 4, 4, 4, 16, 6, 16, 4));
		t->set_font("font", type, default_font);
		t->set_color("font_color_fg", type, text_light);
		t->set_color("font_color_bg", type, text_dim);
		t->set_constant("top_margin", type, 24);
		t->set_constant("label_valign_fg", type, 0);
		t->set_constant("label_valign_bg", type, 2);
		t->set_constant("hseparation", type, 4);
	}
	// The same object as "panelf" of Panel and "panel" of PanelContainer. Tabs below gets its own
	// box on this image, without the expansion and with -1 for the content margins.
	t->set_stylebox("panel", "TabContainer", tab_panel);
	t->set_icon("increment", "TabContainer", make_icon(PNG(scroll_button_right)));
	t->set_icon("increment_hilite", "TabContainer", make_icon(PNG(scroll_button_right_hl)));
	t->set_icon("decrement", "TabContainer", make_icon(PNG(scroll_button_left)));
	t->set_icon("decrement_hilite", "TabContainer", make_icon(PNG(scroll_button_left_hl)));
	t->set_icon("menu", "TabContainer", make_icon(PNG(tab_menu)));
	t->set_icon("menu_hilite", "TabContainer", make_icon(PNG(tab_menu_hl)));
	t->set_constant("side_margin", "TabContainer", 8);
	t->set_stylebox("panel", "Tabs", make_stylebox(PNG(tab_container_bg), 4, 4, 4, 4));
	t->set_stylebox("button_pressed", "Tabs", make_stylebox(PNG(button_pressed), 4, 4, 4, 4));
	t->set_stylebox("button", "Tabs", make_stylebox(PNG(button_normal), 4, 4, 4, 4));

	// Separators: each draws the other one's image.
	t->set_stylebox("separator", "HSeparator", make_stylebox(PNG(vseparator), 3, 3, 3, 3));
	t->set_constant("separation", "HSeparator", 4);
	t->set_stylebox("separator", "VSeparator", make_stylebox(PNG(hseparator), 3, 3, 3, 3));
	t->set_constant("separation", "VSeparator", 4);

	// Icons, Fonts, Dialogs
	t->set_icon("close", "Icons", make_icon(PNG(icon_close)));
	t->set_icon("logo", "Icons", make_icon(PNG(logo)));
	// Looked up under the type name "Fonts" instead of a control's name. This is the one item that
	// carries the source font; the other controls here use the default or the large font.
	t->set_font("source", "Fonts", source_font);
	t->set_font("normal", "Fonts", default_font);
	t->set_font("large", "Fonts", large_font);
	t->set_constant("margin", "Dialogs", 8);
	t->set_constant("button_margin", "Dialogs", 32);

	// FileDialog
	t->set_icon("folder", "FileDialog", make_icon(PNG(icon_folder)));
	t->set_color("files_disabled", "FileDialog", Color(0, 0, 0, 0.7));

	// ColorPicker
	t->set_constant("value_height", "ColorPicker", 23);
	t->set_constant("value_width", "ColorPicker", 50);
	t->set_constant("color_width", "ColorPicker", 100);
	t->set_constant("label_width", "ColorPicker", 20);
	t->set_constant("hseparator", "ColorPicker", 4);

	// Tooltips
	t->set_stylebox("panel", "TooltipPanel", expanded(make_stylebox(PNG(tooltip_bg), 4, 4, 4, 4), 4, 4, 4, 4));
	t->set_font("font", "TooltipLabel", default_font);
	t->set_color("font_color", "TooltipLabel", Color(0, 0, 0, 1));
	t->set_color("font_color_shadow", "TooltipLabel", Color(0, 0, 0, 0.1));
	t->set_constant("shadow_offset_x", "TooltipLabel", 1);
	t->set_constant("shadow_offset_y", "TooltipLabel", 1);

	// RichTextLabel
	t->set_stylebox("focus", "RichTextLabel", focus);
	// All five names get the same font, so bold, italic and monospaced text looks like normal text
	// until a theme or control supplies other fonts.
	for (const char *font : { "normal_font", "bold_font", "italics_font", "bold_italics_font", "mono_font" })
		t->set_font(font, "RichTextLabel", default_font);
	t->set_color("default_color", "RichTextLabel", text_normal);
	t->set_color("font_color_selected", "RichTextLabel", text_selection);
	t->set_color("selection_color", "RichTextLabel", Color(0.1, 0.1, 1, 0.8));
	t->set_constant("line_separation", "RichTextLabel", 1);

	// Split containers
	t->set_stylebox("bg", "VSplitContainer", make_stylebox(PNG(vsplit_bg), 1, 1, 1, 1));
	t->set_icon("grabber", "VSplitContainer", make_icon(PNG(vsplitter)));
	t->set_constant("separation", "VSplitContainer", 12);
	t->set_constant("autohide", "VSplitContainer", 1);
	t->set_stylebox("bg", "HSplitContainer", make_stylebox(PNG(hsplit_bg), 1, 1, 1, 1));
	t->set_icon("grabber", "HSplitContainer", make_icon(PNG(hsplitter)));
	t->set_constant("separation", "HSplitContainer", 12);
	t->set_constant("autohide", "HSplitContainer", 1);

	// Other containers
	t->set_constant("separation", "HBoxContainer", 4);
	t->set_constant("separation", "VBoxContainer", 4);
	t->set_constant("margin", "MarginContainer", 8);
	t->set_constant("hseparation", "GridContainer", 4);
	t->set_constant("vseparation", "GridContainer", 4);

	// HButtonArray and VButtonArray
	for (const char *type : { "HButtonArray", "VButtonArray" }) {
		// Left content margin 0 and right 22, for the normal and the selected box alike, so a
		// button keeps its layout when it becomes the selected one.
		t->set_stylebox("normal", type, make_stylebox(PNG(button_normal), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("selected", type, make_stylebox(PNG(button_pressed), 4, 4, 4, 4, 0, 4, 22, 4));
		t->set_stylebox("hover", type, make_stylebox(PNG(button_hover), 4, 4, 4, 4));
		t->set_stylebox("focus", type, focus);
		t->set_font("font", type, default_font);
		t->set_font("font_selected", type, default_font);
		t->set_color("font_color", type, text_dim);
		t->set_color("font_color_selected", type, text_light);
		t->set_constant("icon_separator", type, 4);
		t->set_constant("button_separator", type, 8);
	}

	// ReferenceFrame and PanelContainer
	t->set_stylebox("border", "ReferenceFrame", make_stylebox(PNG(reference_border), 4, 4, 4, 4));
	t->set_stylebox("panel", "PanelContainer", tab_panel);
}

} // namespace

// Works in the order the font needs: pixels to image, image to texture, texture into the font,
// then the glyphs that refer to it. The arrays are only read during the call and the pixels are
// copied, so the caller keeps ownership of its data.
Ref<Font> make_font2(int p_height, int p_ascent, int p_charcount, const int *p_chars, int p_kerning_count, const int *p_kernings, int p_img_width, int p_img_height, const unsigned char *p_img) {
	Ref<Font> font = memnew(Font);
	DVector<uint8_t> pixels;
	// Two bytes a pixel, grey and alpha: an image of 128 x 64 takes 16384 bytes. p_img must hold
	// at least that many, since the copy below reads them all.
	const int bytes = p_img_width * p_img_height * 2;
	if (pixels.resize(bytes) == OK) {
		// The write access ends with the enclosing braces, before the array is handed to the
		// image.
		DVector<uint8_t>::Write w = pixels.write();
		memcpy(w.ptr(), p_img, bytes);
	}
	Image image(p_img_width, p_img_height, 0, Image::FORMAT_GRAYSCALE_ALPHA, pixels);
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	font->add_texture(texture);
	for (int i = 0; i < p_charcount; i++) {
		// A record {65, 10, 20, 7, 9, 3, 1, 8} gives character 65 the 7 x 9 rectangle at (10, 20),
		// the offset (1, 3) and an advance of 8. The 0 passed below refers to the one texture
		// added above.
		const int *c = &p_chars[i * 8];
		// Records keep the vertical offset before the horizontal one.
		font->add_char(c[0], 0, Rect2(c[1], c[2], c[3], c[4]), Vector2(c[6], c[5]), c[7]);
	}
	// Records of three ints, taken in order. With a count of 0 the loop does not run and the
	// pointer is never followed.
	for (int i = 0; i < p_kerning_count; i++) {
		const int *k = &p_kernings[i * 3];
		font->add_kerning_pair(k[0], k[1], k[2]);
	}
	font->set_height(p_height);
	font->set_ascent(p_ascent);
	return font;
}

// Pastes the font's name into its array names, so normal reads _builtin_normal_font_height and so
// on. &...[0][0] flattens the two-dimensional tables into the int pointers that make_font2 steps
// through by 8 and by 3. The kerning count is a fixed 0, so the pairs are passed but have no
// effect.
#define BUILTIN_FONT(m_name) make_font2(_builtin_##m_name##_font_height, _builtin_##m_name##_font_ascent, _builtin_##m_name##_font_charcount, &_builtin_##m_name##_font_charrects[0][0], 0, &_builtin_##m_name##_font_kerning_pairs[0][0], _builtin_##m_name##_font_img_width, _builtin_##m_name##_font_img_height, _builtin_##m_name##_font_img_data)

// The cache has to be open before fill_theme and stay open until the fallback style box has been
// made, which is the last use of make_stylebox.
void make_default_theme() {
	// The inner parentheses keep the comma of the map type from splitting the argument of the
	// memnew macro.
	tex_cache = memnew((Map<const void *, Ref<ImageTexture>>));
	Ref<Theme> theme = memnew(Theme);
	Ref<Font> default_font = BUILTIN_FONT(normal);
	Ref<Font> source_font = BUILTIN_FONT(source);
	Ref<Font> large_font = BUILTIN_FONT(large);
	fill_theme(theme.ptr(), default_font, source_font, large_font);

	Theme::set_default(theme);
	// The error image is decoded twice, once here for the icon and once below for the style box,
	// because make_icon does not use the cache.
	Theme::set_default_icon(make_icon(PNG(error_icon)));
	Theme::set_default_style(make_stylebox(PNG(error_icon), 2, 2, 2, 2));
	Theme::set_default_font(default_font);
	// Drops only the cache's own references. Each texture lives on through the style boxes that
	// hold it. Resetting the pointer afterwards lets a later call start with a new map.
	memdelete(tex_cache);
	tex_cache = nullptr;
}

// Lets go of the references Theme holds. An object that something else still refers to stays alive
// until that reference goes too.
void clear_default_theme() {
	Theme::set_default(Ref<Theme>());
	Theme::set_default_icon(Ref<Texture>());
	Theme::set_default_style(Ref<StyleBox>());
	Theme::set_default_font(Ref<Font>());
}

// r_count is written without a check and must not be null. The count is the table's byte size over
// the size of one entry, which works only while the table is visible as an array. The caller gets
// a pointer to the table itself, not a copy, and must not free it.
const DefaultThemeImage *get_default_theme_images(int *r_count) {
	*r_count = (int)(sizeof(default_theme_image_table) / sizeof(default_theme_image_table[0]));
	return default_theme_image_table;
}

#undef BUILTIN_FONT
#undef PNG
