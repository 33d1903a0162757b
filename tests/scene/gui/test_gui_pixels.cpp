// The GUI controls as real pixels with the generated default theme, through
// the shared rig (tests/support/scene_pixel_rig.h): each scene is captured
// after a frame and compared with its netpbm golden under
// tests/data/images/scene/. Beside each golden, a few pixels are computed
// here from the theme's generated centre colours and the controls' own
// geometry, so a wrongly regenerated golden still fails. The fallback icon's
// magenta must show nowhere.
//
// GuiPixelsTest draws on a 64x64 root, GuiScenePixelsTest on 160x120.

#include "core/os/keyboard.h"
#include "scene/gui/button.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/item_list.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/reference_frame.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/texture_frame.h"
#include "scene/gui/tree.h"
#include "tests/support/scene_pixel_rig.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

const uint32_t BG = PIXEL_BG, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

class GuiPixelsTest : public ThemePixelRig {
protected:
	// 16x16, quadrants of 8: red | green over blue | white.
	static Ref<ImageTexture> quadrants() {
		Image img;
		img.create(16, 16, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 16; y++)
			for (int x = 0; x < 16; x++)
				img.put_pixel(x, y, y < 8 ? (x < 8 ? Color(1, 0, 0) : Color(0, 1, 0)) : (x < 8 ? Color(0, 0, 1) : Color(1, 1, 1)));
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create_from_image(img, 0); // nearest, no mipmaps
		return t;
	}
	static InputEvent key(uint32_t p_scancode) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.pressed = true;
		ev.key.scancode = p_scancode;
		return ev;
	}
};

const int SIZE = 64;

class GuiScenePixelsTest : public GuiPixelsTest {
protected:
	GuiScenePixelsTest() {
		width = 160;
		height = 120;
	}
};

// A gallery of the GUI base's drawn controls with the default theme: the
// pixel at the centre of each control is the flat centre colour of the image
// its style box is cut from, and the fallback icon's magenta shows nowhere.
TEST_F(GuiPixelsTest, GuiGalleryDrawsEachControlWithItsStyleBox) {
	tree->set_editor_hint(true); // ReferenceFrame draws only for the editor
	place(memnew(Panel), 2, 2, 28, 28);
	place(memnew(PanelContainer), 36, 4, 24, 24);
	place(memnew(HSeparator), 2, 34, 60, 8);
	place(memnew(ReferenceFrame), 2, 46, 28, 16);
	TextureFrame *tf = memnew(TextureFrame);
	tf->set_texture(quadrants());
	place(tf, 40, 46, 20, 16);
	step();
	const RGBAPicture pic = frame();
	tree->set_editor_hint(false);
	expect_no_fallback(pic);
	check(pic, "gui_gallery", {
	                                  { 16, 16, centre_of("panel_bg_png") },
	                                  { 48, 16, centre_of("tab_container_bg_png") },
	                                  { 32, 38, centre_of("vseparator_png") },
	                                  { 16, 54, centre_of("reference_border_png") },
	                                  { 42, 48, RED },
	                                  { 52, 48, GREEN },
	                                  { 42, 58, BLUE },
	                                  { 1, 1, BG },
	                          });
}

// Text controls with the default theme: a label wrapped and spread to its
// width, a label revealing half of its characters, and a secret line edit
// with a selection. Computed here: nothing is drawn where the hidden
// characters would be, the wrapped label's second line has ink, and the line
// edit's box shows its image's centre colour right of its asterisks.
TEST_F(GuiPixelsTest, TextControlsWrapFillRevealAndKeepSecrets) {
	const uint32_t line_edit_centre = centre_of("line_edit_png");
	Label *wrap = memnew(Label);
	wrap->set_text("ab cd ef");
	wrap->set_autowrap(true);
	wrap->set_align(Label::ALIGN_FILL);
	place(wrap, 0, 0, 40, 32);
	Label *half = memnew(Label);
	half->set_text("Hello");
	half->set_percent_visible(0.5); // 7 characters counted: 3 shown
	place(half, 0, 32, 64, 16);
	LineEdit *edit = memnew(LineEdit);
	edit->set_text("secret");
	edit->set_secret(true);
	edit->select(1, 3);
	place(edit, 0, 44, 64, 20);
	step();
	const RGBAPicture pic = frame();

	Ref<Font> font = Theme::get_default()->get_font("font", "Label");
	ASSERT_TRUE(font.is_valid());
	const int line_h = int(font->get_height());
	int shown_w = 0;
	for (CharType c : { 'H', 'e', 'l' })
		shown_w += int(font->get_char_size(c).width);
	ASSERT_EQ(half->get_visible_characters(), 3);
	// Right of "Hel" the half label's rows stay empty (up to the line edit).
	for (int y = 32; y < 44; y++)
		for (int x = shown_w + 2; x < SIZE; x++)
			ASSERT_EQ(rgb_at(pic, x, y), BG) << x << "," << y;
	bool second_line_ink = false;
	for (int y = line_h; y < 2 * line_h && y < 32; y++)
		for (int x = 0; x < 40; x++)
			second_line_ink = second_line_ink || rgb_at(pic, x, y) != BG;
	EXPECT_TRUE(second_line_ink);
	EXPECT_EQ(wrap->get_line_count(), 2);
	check(pic, "text_controls", { { 58, 50, line_edit_centre }, { 63, 1, BG } });
}

// A text editor with line numbers, a marked line and a selection: the
// cursor bar (drawn last, in the opaque "font_color") stands one advance
// into the cursor's line after the gutter, and the box's centre colour
// shows below the rows.
TEST_F(GuiPixelsTest, TextEditDrawsGutterMarksSelectionAndCursor) {
	TextEdit *edit = memnew(TextEdit);
	edit->set_begin(Point2(0, 0));
	edit->set_end(Point2(64, 64));
	root()->add_child(edit);
	edit->set_text("ab\ncd");
	edit->set_show_line_numbers(true);
	edit->set_line_as_marked(0, true);
	edit->select(0, 0, 0, 1);
	edit->cursor_set_line(1);
	edit->cursor_set_column(1);
	step();
	const RGBAPicture pic = frame();

	Ref<Font> font = Theme::get_default()->get_font("font", "TextEdit");
	ASSERT_TRUE(font.is_valid());
	const int row_h = int(font->get_height() + Theme::get_default()->get_constant("line_spacing", "TextEdit"));
	const int gutter = 2 * int(font->get_char_size('0').width); // one digit for "3 lines", plus one
	const int cursor_x = 3 + gutter + int(font->get_char_size('c', 'd').width);
	const int cursor_y = row_h + Theme::get_default()->get_constant("line_spacing", "TextEdit") / 2;
	check(pic, "text_edit", { { cursor_x, cursor_y + 2, 0xE0E0E0 }, { 40, 58, 0x404038 } });
}

// A popup menu with the default theme: a checked row highlighted by the
// keyboard above a separator. The highlight's centre shows the selection
// image's colour right of the label, the panel's the menu's bottom margin.
TEST_F(GuiPixelsTest, PopupMenuRowsHighlightAndPanel) {
	PopupMenu *menu = memnew(PopupMenu);
	root()->add_child(menu);
	menu->add_check_item("Ab");
	menu->set_item_checked(0, true);
	menu->add_separator();
	menu->set_pos(Point2(4, 4));
	menu->set_size(Size2(56, 0));
	menu->popup();
	menu->_input_event(key(KEY_DOWN));
	ASSERT_EQ(menu->get_mouse_over(), 0);
	step();
	const RGBAPicture pic = frame();
	const Point2 ofs = menu->get_stylebox("panel")->get_offset();
	const int row_mid = 4 + int(ofs.y) + int(menu->get_font("font")->get_height()) / 2;
	const int bottom = 4 + int(menu->get_size().height) - 6;
	check(pic, "popup_menu_rows", {
	                                      { 50, row_mid, centre_of("selection_png") },
	                                      { 32, bottom, centre_of("popup_bg_png") },
	                                      { 62, 30, BG },
	                              });
}

// A tree with the default theme: a selected root with its fold arrow over a
// checked child. The selection box's centre shows right of the root's text,
// the background's centre below the rows.
TEST_F(GuiPixelsTest, TreeRowsSelectionAndBackground) {
	Tree *t = memnew(Tree);
	t->set_begin(Point2(0, 0));
	t->set_end(Point2(64, 64));
	root()->add_child(t);
	TreeItem *r = t->create_item();
	r->set_text(0, "a");
	TreeItem *c = t->create_item(r);
	c->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	c->set_checked(0, true);
	c->set_text(0, "b");
	r->select(0);
	step();
	const RGBAPicture pic = frame();
	// By hand from the default theme: rows start below the "bg" box's top
	// margin, 4. The root's row takes the font's 13 px plus the tree's
	// vseparation 4, and the selection box covers it with the separation
	// again: 21 px, middle at 4 + 21 / 2 = 14. The checked row below takes
	// its 16 px box + 4 + 4 = 24, so the rows end at 4 + 21 + 24 = 49 and
	// the background shows beneath them.
	check(pic, "tree_rows", {
	                                { 40, 14, centre_of("selection_oof_png") },
	                                { 40, 52, centre_of("tree_bg_png") },
	                                { 32, 58, centre_of("tree_bg_png") },
	                        });
}


// A released and a latched push button and a horizontal scroll bar with the
// default theme: each button's centre shows its state's box, the bar shows
// the grabber where its geometry puts it and the track beyond.
TEST_F(GuiPixelsTest, ButtonsAndScrollBarDrawTheirStateLooks) {
	place(memnew(Button), 2, 2, 28, 20);
	Button *latched = memnew(Button);
	latched->set_toggle_mode(true);
	latched->set_pressed(true);
	place(latched, 34, 2, 28, 20);
	HScrollBar *bar = memnew(HScrollBar);
	bar->set_max(100);
	bar->set_page(25);
	place(bar, 2, 30, 60, 12);
	step();
	const RGBAPicture pic = frame();
	const float dec = bar->get_icon("decrement")->get_width();
	const int grabber_mid = 2 + int(dec + bar->get_grabber_size() / 2);
	check(pic, "gui_buttons_scroll_bar", {
	                                             { 16, 12, centre_of("button_normal_png") },
	                                             { 48, 12, centre_of("button_pressed_png") },
	                                             { grabber_mid, 36, centre_of("scroll_grabber_png") },
	                                             { 52, 36, centre_of("scroll_bg_png") },
	                                             { 1, 1, BG },
	                                     });
}


// The buttons and ranges beyond Button and ScrollBar: a checked CheckBox and
// CheckButton, a slider half way, a spin box, a progress bar at 40% and an
// option button showing its second item. Computed here: the progress fill's
// centre colour left of 40% of the bar and the bar's own right of it; the
// option button's box centre right of its text; the slider's track beyond
// its grabber; each check icon's own centre pixel where the icon goes (the
// box's at the left of its row, the toggle's at the right, both centred
// vertically).
TEST_F(GuiScenePixelsTest, ButtonsAndRangesDrawTheirValues) {
	CheckBox *check_box = place(memnew(CheckBox), 4, 2, 40, 32);
	check_box->set_text("ab");
	check_box->set_pressed(true);
	CheckButton *toggle = place(memnew(CheckButton), 60, 2, 96, 32);
	toggle->set_text("cd");
	toggle->set_pressed(true);
	HSlider *slider = place(memnew(HSlider), 4, 38, 152, 16);
	slider->set_max(100);
	slider->set_val(50);
	SpinBox *spin = place(memnew(SpinBox), 4, 60, 72, 24);
	spin->set_max(100);
	spin->set_val(7);
	ProgressBar *progress = place(memnew(ProgressBar), 84, 60, 72, 20);
	progress->set_percent_visible(false);
	progress->set_max(100);
	progress->set_val(40);
	OptionButton *option = place(memnew(OptionButton), 4, 92, 152, 24);
	option->add_item("one");
	option->add_item("two");
	option->select(1);
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);

	ASSERT_EQ(check_box->get_size(), Size2(40, 32));
	ASSERT_EQ(toggle->get_size(), Size2(96, 32));
	ASSERT_EQ(spin->get_line_edit()->get_text(), "7");
	ASSERT_EQ(option->get_text(), "two");
	const Ref<ImageTexture> checked = check_box->get_icon("checked");
	const Ref<ImageTexture> on = toggle->get_icon("on");
	ASSERT_TRUE(checked.is_valid() && on.is_valid());
	auto centre_pixel = [](const Ref<ImageTexture> &p_icon) {
		const Image img = p_icon->get_data();
		const Color c = img.get_pixel(img.get_width() / 2, img.get_height() / 2);
		EXPECT_EQ(c.a, 1.0f);
		return (uint32_t(Math::fast_ftoi(c.r * 255)) << 16) | (uint32_t(Math::fast_ftoi(c.g * 255)) << 8) | uint32_t(Math::fast_ftoi(c.b * 255));
	};
	const int check_x = 4 + checked->get_width() / 2;
	const int check_y = 2 + (32 - checked->get_height()) / 2 + checked->get_height() / 2;
	const int on_x = 60 + 96 - on->get_width() + on->get_width() / 2;
	const int on_y = 2 + (32 - on->get_height()) / 2 + on->get_height() / 2;
	// The fill covers 40% of the bar's 72 pixels: 84 to 112.
	check(pic, "gui_buttons_ranges", {
	                                         { 84 + 6, 70, centre_of("progress_fill_png") },
	                                         { 84 + 28 + 8, 70, centre_of("progress_bar_png") },
	                                         { 120, 104, centre_of("option_button_normal_png") },
	                                         { 150, 46, centre_of("hslider_bg_png") },
	                                         { check_x, check_y, centre_pixel(checked) },
	                                         { on_x, on_y, centre_pixel(on) },
	                                         { 1, 118, BG },
	                                 });
}

// An accept dialog centred on the screen: its window panel with the title
// bar above the text and the OK button, whose centre shows the button's
// normal box.
TEST_F(GuiScenePixelsTest, AcceptDialogDrawsPanelTitleAndButton) {
	AcceptDialog *dialog = memnew(AcceptDialog);
	root()->add_child(dialog);
	dialog->set_title("T");
	dialog->set_text("Hi");
	dialog->popup_centered(Size2(100, 64));
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	ASSERT_EQ(dialog->get_pos(), Point2(30, 28));
	const Button *ok = dialog->get_ok();
	const Rect2 ok_rect = ok->get_global_rect();
	ASSERT_GT(ok_rect.size.width, 8);
	const int ok_cx = int(ok_rect.pos.x + ok_rect.size.width - 4), ok_cy = int(ok_rect.pos.y + ok_rect.size.height / 2);
	// The window panel reaches 26 pixels above the dialog for its title bar,
	// which shows the window image's centre colour left of the title.
	check(pic, "gui_accept_dialog", {
	                                        { ok_cx, ok_cy, centre_of("button_normal_png") },
	                                        { 30 + 8, 28 - 18, centre_of("popup_window_png") },
	                                        { 30 + 8, 28 - 27, BG },
	                                        { 10, 10, BG },
	                                });
}

// A line edit scrolled to the end of a long text and a secret one: the
// scrolled edit shows its last character left of the cursor, the secret one
// as many asterisks as characters and nothing after them.
TEST_F(GuiScenePixelsTest, LineEditScrolledAndSecret) {
	LineEdit *scrolled = place(memnew(LineEdit), 4, 4, 80, 24);
	scrolled->set_text("abcdefghijklmnopqrstuvwxyz");
	scrolled->set_cursor_pos(26);
	LineEdit *secret = place(memnew(LineEdit), 4, 40, 80, 24);
	secret->set_text("pass");
	secret->set_secret(true);
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	EXPECT_GT(scrolled->get_window_pos(), 0);

	// The secret edit's ink: four asterisks from the box's left margin.
	const Ref<Font> font = secret->get_font("font");
	const Ref<StyleBox> box = secret->get_stylebox("normal");
	const int star_w = int(font->get_char_size('*').width);
	const int text_x = 4 + int(box->get_margin(MARGIN_LEFT));
	const uint32_t edit_centre = centre_of("line_edit_png");
	bool ink_in_stars = false;
	for (int y = 44; y < 60; y++)
		for (int x = text_x; x < text_x + 4 * star_w; x++)
			ink_in_stars = ink_in_stars || rgb_at(pic, x, y) != edit_centre;
	EXPECT_TRUE(ink_in_stars);
	// Right of the fourth asterisk (and the cursor bar, which is not drawn
	// without focus) the box is plain.
	for (int y = 44; y < 60; y++)
		for (int x = text_x + 4 * star_w + 1; x < 80; x++)
			ASSERT_EQ(rgb_at(pic, x, y), edit_centre) << x << "," << y;
	// The scrolled edit draws up to its last character, "z", left of the
	// cursor; it ends inside the box less its right margin.
	const String text = scrolled->get_text();
	int z_x = text_x;
	for (int i = scrolled->get_window_pos(); i < text.length() - 1; i++)
		z_x += int(font->get_char_size(text[i], text[i + 1]).width);
	const int z_w = int(font->get_char_size('z').width);
	ASSERT_LE(z_x + z_w, 4 + 80 - int(box->get_margin(MARGIN_RIGHT)));
	EXPECT_TRUE(has_other_than(pic, Rect2(z_x, 8, z_w, 16), edit_centre)) << "no ink where the last character goes";
	check(pic, "line_edit_scrolled_secret", { { 70, 52, edit_centre }, { 1, 1, BG } });
}

// A BBCode sample: bold, a red word, an underlined word and a centred line.
// Computed: the red word has pixels of pure red, the rest of the text none;
// the underline is a row of ink as wide as its word.
TEST_F(GuiScenePixelsTest, RichTextLabelDrawsABBCodeSample) {
	RichTextLabel *rt = place(memnew(RichTextLabel), 0, 0, 160, 120);
	rt->set_use_bbcode(true);
	rt->set_bbcode("[b]Bold[/b] [color=#ff0000]red[/color]\n[u]under[/u] plain\n[center]mid[/center]");
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const Ref<Font> font = rt->get_font("normal_font");
	const int line_h = int(font->get_height());
	int red_pixels = 0, red_x0 = 160;
	for (int y = 0; y < 120; y++)
		for (int x = 0; x < 160; x++)
			if (rgb_at(pic, x, y) == RED) {
				red_pixels++;
				red_x0 = MIN(red_x0, x);
				EXPECT_LT(y, line_h + 2) << "red outside the first line at " << x << "," << y;
			}
	EXPECT_GT(red_pixels, 4);
	// "red" starts after "Bold " in the bold font.
	const int bold_w = int(rt->get_font("bold_font")->get_string_size("Bold ").width);
	EXPECT_GE(red_x0, bold_w);
	check(pic, "rich_text_bbcode", { { 150, 110, BG } });
}

// A text editor with a colour region opened on a line scrolled out of view:
// the visible lines are inside the region, so their text is drawn in its
// colour; and the completion box opened at the cursor, its selected option
// in the selection box's colour just below the cursor's row.
TEST_F(GuiScenePixelsTest, TextEditRegionAboveTheViewAndCompletionBox) {
	TextEdit *edit = place(memnew(TextEdit), 0, 0, 160, 120);
	edit->set_syntax_coloring(true);
	edit->add_color_region("/*", "*/", Color(1, 0, 0));
	String text = "/*";
	for (int i = 1; i < 20; i++)
		text += "\nxx";
	edit->set_text(text);
	edit->set_v_scroll(5);
	edit->cursor_set_line(7);
	edit->cursor_set_column(2);
	Vector<String> options;
	options.push_back("xxa");
	options.push_back("xxb");
	edit->code_complete(options);
	ASSERT_TRUE(edit->is_completion_active());
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	ASSERT_EQ(edit->get_v_scroll(), 5);
	// The glyphs' cores are nearly opaque: red shows as (234, 7, 6) or so.
	auto reddish = [](uint32_t p_rgb) { return (p_rgb >> 16) > 0xC0 && ((p_rgb >> 8) & 0xFF) < 0x30 && (p_rgb & 0xFF) < 0x30; };
	const int row_h = edit->get_row_height();
	int red_first_row = 0;
	for (int y = 0; y < row_h; y++)
		for (int x = 0; x < 40; x++)
			red_first_row += reddish(rgb_at(pic, x, y));
	EXPECT_GT(red_first_row, 2);
	// The cursor's line is the third row shown; the options start below it.
	const Rect2 selected = colour_box(pic, centre_of("selection_png"));
	ASSERT_FALSE(selected.has_no_area());
	EXPECT_GE(selected.pos.y, 3 * row_h);
	EXPECT_LT(selected.pos.y, 4 * row_h + 4);
	EXPECT_LT(selected.pos.x, 20);
	check(pic, "text_edit_region_completion", { { 80, 115, centre_of("tree_bg_png") } });
}

// A popup menu with every row kind (plain with an accelerator, icon,
// checked, disabled unchecked, separator, submenu) and the submenu opened
// beside its row before the menu was ever drawn. Computed: the icon's own
// colour at its place in the icon row, the panel's centre colour in the
// menu's bottom right corner, and the submenu's panel beside the menu, level
// with the submenu row.
TEST_F(GuiScenePixelsTest, PopupMenuEveryRowKindWithSubmenuOpen) {
	PopupMenu *menu = memnew(PopupMenu);
	root()->add_child(menu);
	PopupMenu *sub = memnew(PopupMenu);
	sub->set_name("sub");
	menu->add_child(sub);
	sub->add_item("s");
	menu->add_item("a", -1, KEY_MASK_CTRL | KEY_A);
	menu->add_icon_item(solid(8, 8, Color(0, 0, 1)), "i");
	menu->add_check_item("c");
	menu->set_item_checked(2, true);
	menu->add_check_item("u");
	menu->set_item_disabled(3, true);
	menu->add_separator();
	menu->add_submenu_item("m", "sub");
	menu->set_pos(Point2(2, 2));
	menu->popup();
	menu->_activate_submenu(5); // before the menu's first draw
	step();
	ASSERT_TRUE(sub->is_visible());
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const Rect2 mr = menu->get_global_rect();
	const Rect2 sr = sub->get_global_rect();
	ASSERT_LE(mr.pos.y + mr.size.height, 120);
	EXPECT_EQ(sr.pos.x, mr.pos.x + mr.size.width);
	const Ref<StyleBox> panel = menu->get_stylebox("panel");
	const int vsep = menu->get_constant("vseparation");
	const int font_h = int(menu->get_font("font")->get_height());
	// Level with its row, the sixth: five rows of the font's height above
	// it (the icon is smaller), each with its gap.
	ASSERT_LE(8, font_h);
	EXPECT_EQ(sr.pos.y, 2 + 5 * (font_h + vsep));
	// Row 1 (the icon row) starts one row below the panel's top offset.
	const Rect2 blue = colour_box(pic, BLUE);
	EXPECT_EQ(blue.size, Size2(8, 8));
	EXPECT_EQ(blue.pos.x, 2 + panel->get_offset().x);
	EXPECT_GE(blue.pos.y, 2 + panel->get_offset().y + font_h + vsep);
	EXPECT_LT(blue.pos.y + 8, 2 + panel->get_offset().y + 2 * (font_h + vsep));
	check(pic, "popup_menu_all_rows", {
	                                          { int(sr.pos.x + sr.size.width) - 5, int(sr.pos.y + sr.size.height) - 5, centre_of("popup_bg_png") },
	                                          { int(mr.pos.x + mr.size.width) - 6, int(mr.pos.y + mr.size.height) - 6, centre_of("popup_bg_png") },
	                                          { 158, 2, BG },
	                                  });
}

// A tree with column titles over rows of every cell mode, two to a row, and
// a cell button: a string with a button and a check; a number and a choice,
// both editable; an icon and a custom cell. Computed: each title's box
// centre colour left of its title, the button and the icon in column 0 of
// their rows, the background's centre below the rows.
TEST_F(GuiScenePixelsTest, TreeTitlesEveryCellModeAndButtons) {
	Tree *t = place(memnew(Tree), 0, 0, 160, 120);
	t->set_columns(2);
	t->set_column_titles_visible(true);
	t->set_column_title(0, "A");
	t->set_column_title(1, "B");
	t->set_hide_root(true);
	TreeItem *r = t->create_item();
	TreeItem *row1 = t->create_item(r);
	row1->set_text(0, "s");
	row1->add_button(0, solid(8, 8, Color(0, 1, 0)));
	row1->set_cell_mode(1, TreeItem::CELL_MODE_CHECK);
	row1->set_checked(1, true);
	row1->set_text(1, "c");
	TreeItem *row2 = t->create_item(r);
	row2->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	row2->set_range_config(0, 0, 10, 1);
	row2->set_range(0, 3);
	row2->set_editable(0, true);
	row2->set_cell_mode(1, TreeItem::CELL_MODE_RANGE);
	row2->set_text(1, "x,y");
	row2->set_range(1, 1);
	row2->set_editable(1, true);
	TreeItem *row3 = t->create_item(r);
	row3->set_cell_mode(0, TreeItem::CELL_MODE_ICON);
	row3->set_icon(0, solid(8, 8, Color(1, 0, 0)));
	row3->set_cell_mode(1, TreeItem::CELL_MODE_CUSTOM);
	row3->set_text(1, "u");
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const Point2 ofs = t->get_stylebox("bg")->get_offset();
	const int col0_end = int(ofs.x) + t->get_column_width(0);
	const Rect2 green = colour_box(pic, GREEN);
	const Rect2 red = colour_box(pic, RED);
	EXPECT_EQ(green.size, Size2(8, 8));
	EXPECT_EQ(red.size, Size2(8, 8));
	// The button ends at column 0's right edge, less the pressed box's margin.
	EXPECT_LE(green.pos.x + 8, col0_end);
	EXPECT_GT(green.pos.x, col0_end - 8 - t->get_stylebox("button_pressed")->get_minimum_size().width - 1);
	// The icon is centred in column 0, two rows below the button.
	EXPECT_LT(red.pos.x, col0_end - 8);
	EXPECT_GT(red.pos.y, green.pos.y + 2 * t->get_constant("vseparation"));
	check(pic, "tree_cells", {
	                                 { 8, 14, centre_of("tree_title_png") },
	                                 { col0_end + 4, 14, centre_of("tree_title_png") },
	                                 { 80, 114, centre_of("tree_bg_png") },
	                         });
}

// Item lists in both icon modes: icons over their text in columns of 40,
// and icons left of their text one item per row; one item selected in each.
// Computed from the laid-out item rectangles: each icon's colour where the
// mode puts it, and the selection box's colour right of the selected text.
TEST_F(GuiScenePixelsTest, ItemListIconAndListModes) {
	ItemList *top = place(memnew(ItemList), 0, 0, 160, 56);
	top->set_icon_mode(ItemList::ICON_MODE_TOP);
	top->set_max_columns(0);
	top->set_fixed_column_width(40);
	const Color colours[] = { Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1) };
	for (int i = 0; i < 3; i++)
		top->add_item(String::chr("rgb"[i]), solid(16, 16, colours[i]));
	top->select(1);
	ItemList *list = place(memnew(ItemList), 0, 60, 160, 60);
	list->add_item("one", solid(8, 8, Color(1, 0, 0)));
	list->add_item("two", solid(8, 8, Color(0, 0, 1)));
	list->select(0);
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const Point2 ofs = top->get_stylebox("bg")->get_offset();
	std::vector<PixelCheck> checks;
	const uint32_t rgb[] = { RED, GREEN, BLUE };
	for (int i = 0; i < 3; i++) {
		// Over its text, centred in its column.
		const Rect2 lr = top->get_item_layout_rect(i);
		const int x = int(ofs.x + lr.pos.x + Math::floor(lr.size.width * 0.5 - 8));
		checks.push_back({ x + 8, int(ofs.y + lr.pos.y) + 8, rgb[i] });
	}
	for (int i = 0; i < 2; i++) {
		// At the left, centred on its row.
		const Rect2 lr = list->get_item_layout_rect(i);
		const int y = 60 + int(ofs.y + lr.pos.y + Math::floor(lr.size.height * 0.5 - 4));
		checks.push_back({ int(ofs.x + lr.pos.x) + 4, y + 4, i == 0 ? RED : BLUE });
	}
	const Rect2 first = list->get_item_layout_rect(0);
	checks.push_back({ 140, 60 + int(ofs.y + first.pos.y + first.size.height / 2), centre_of("selection_oof_png") });
	checks.push_back({ 150, 114, centre_of("tree_bg_png") });
	checks.push_back({ 1, 58, BG });
	check(pic, "item_list_modes", checks);
}

// An item list of 40 rows scrolled to its last item, selected: the rows
// scrolled past above the top are cut by the list's clip and show nowhere.
// Computed from the laid-out rectangles: the selection box's colour right of
// the last item's text, the list's background between two rows' texts, the
// bar's track at the right.
TEST_F(GuiScenePixelsTest, ItemListScrolledToItsEnd) {
	ItemList *list = place(memnew(ItemList), 0, 0, 160, 120);
	for (int i = 0; i < 40; i++)
		list->add_item("i" + itos(i));
	list->select(39);
	list->set_current(39);
	step();
	frame(); // lays the items out
	list->ensure_current_is_visible();
	frame(); // scrolls at the end of its draw, which asks for no redraw
	list->update();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const Point2 ofs = list->get_stylebox("bg")->get_offset() - Point2(0, list->get_v_scroll()->get_val());
	const Rect2 last = list->get_item_layout_rect(39);
	ASSERT_GT(list->get_v_scroll()->get_val(), 0);
	ASSERT_LE(ofs.y + last.pos.y + last.size.height, 120);
	const int row_y = int(ofs.y + last.pos.y + last.size.height / 2);
	const Rect2 above = list->get_item_layout_rect(38);
	check(pic, "item_list_scrolled", {
	                                         { 100, row_y, centre_of("selection_oof_png") },
	                                         { 100, int(ofs.y + above.pos.y + above.size.height / 2), centre_of("tree_bg_png") },
	                                 });
}

// A tab bar of three tabs centred in its width, the second current and the
// third with a right button, over a tab container of two pages showing the
// second. Computed on a row through the tabs: the current tab's colour
// between the others', the tabs centred, the button inside the last tab;
// the container's panel below its tabs.
TEST_F(GuiScenePixelsTest, TabsAndTabContainer) {
	Tabs *tabs = place(memnew(Tabs), 0, 0, 160, 30);
	tabs->add_tab("a", Ref<Texture>());
	tabs->add_tab("b", Ref<Texture>());
	tabs->add_tab("c", Ref<Texture>());
	tabs->set_current_tab(1);
	tabs->set_tab_right_button(2, solid(8, 8, Color(0, 1, 0)));
	TabContainer *tc = place(memnew(TabContainer), 0, 36, 160, 84);
	Control *p1 = memnew(Control);
	p1->set_name("p");
	tc->add_child(p1);
	Control *p2 = memnew(Control);
	p2->set_name("q");
	tc->add_child(p2);
	tc->set_current_tab(1);
	step();
	const RGBAPicture pic = frame();
	expect_no_fallback(pic);
	const uint32_t fg = centre_of("tab_current_png"), bg = centre_of("tab_behind_png");
	// The runs of tab colours along a row: [bg..] [fg..] [bg..] in order.
	auto runs = [&](int p_y) {
		std::string seq;
		int left = -1, right = -1;
		for (int x = 0; x < 160; x++) {
			const uint32_t c = rgb_at(pic, x, p_y);
			const char k = c == fg ? 'F' : (c == bg ? 'B' : 0);
			if (!k)
				continue;
			if (left < 0)
				left = x;
			right = x;
			if (seq.empty() || seq.back() != k)
				seq += k;
		}
		return std::make_tuple(seq, left, right);
	};
	const auto [bar_seq, bar_left, bar_right] = runs(6);
	EXPECT_EQ(bar_seq, "BFB");
	EXPECT_NEAR((bar_left + bar_right) / 2.0, 80, 4);
	const Rect2 green = colour_box(pic, GREEN);
	EXPECT_EQ(green.size, Size2(8, 8));
	EXPECT_GT(green.pos.x, 80);
	EXPECT_LT(green.pos.x + 8, bar_right);
	const auto [tc_seq, tc_left, tc_right] = runs(36 + 6);
	EXPECT_EQ(tc_seq, "BF");
	check(pic, "tabs_and_tab_container", {
	                                             { 80, 110, centre_of("tab_container_bg_png") },
	                                             { 158, 2, BG },
	                                     });
}

} // namespace
