/*
 * Shows a gallery of controls for trying out by hand. The entry only allocates the tree; the
 * controls come into being when init runs, laid out at fixed positions under one panel that
 * follows the window. Most samples stand alone, but the scroll bar, spin box and progress bar
 * share one range, and the second sprite hangs under the first. Nothing is checked or printed, so
 * the result is judged by eye.
 */
#include "main/tests/test_gui.h"

#include "scene/2d/sprite.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/panel.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

// A scene tree whose init builds, in code, one window-filling panel with a
// sample of every kind of control and two sprites. From then on it is an
// ordinary scene tree: the controls take input and the window's close
// request ends it.

namespace TestGUI {

// The controls and sprites made in init are not freed here: each is attached to a parent with
// add_child, and the tree items are made by the tree itself.
class TestMainLoop : public SceneTree {
public:
	virtual void request_quit() { quit(); }

	void init() override {
		// Comes first because the panel is later added under get_root(), which belongs to the base
		// class.
		SceneTree::init();

		Panel *frame = memnew(Panel);
		// With the right and bottom edges anchored to the parent's end, the end point (0, 0) below
		// is an offset from the far corner. Without the anchors it would mean the top left corner
		// and leave the panel no area.
		frame->set_anchor(MARGIN_RIGHT, Control::ANCHOR_END);
		frame->set_anchor(MARGIN_BOTTOM, Control::ANCHOR_END);
		frame->set_end(Point2(0, 0));
		Ref<Theme> t = memnew(Theme);
		frame->set_theme(t);
		get_root()->add_child(frame);

		Label *label = memnew(Label);
		label->set_pos(Point2(80, 90));
		label->set_size(Point2(170, 80));
		label->set_align(Label::ALIGN_FILL);
		label->set_text("There was once upon a time a beautiful unicorn that loved to play with little girls...");
		frame->add_child(label);

		Button *button = memnew(Button);
		button->set_pos(Point2(20, 20));
		// A size of 1 asks for less than the caption takes; here and below it means that no
		// fitting size is worked out in this code.
		button->set_size(Point2(1, 1));
		button->set_text("This is a biggie button");
		frame->add_child(button);

		Tree *tree = memnew(Tree);
		tree->set_columns(2);
		tree->set_pos(Point2(230, 210));
		tree->set_size(Point2(150, 250));
		// The first item is created without a parent and becomes the root, which get_root()
		// returns for the items below.
		TreeItem *item = tree->create_item();
		item->set_editable(0, true);
		item->set_text(0, "root");
		item = tree->create_item(tree->get_root());
		item->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
		item->set_editable(0, true);
		item->set_text(0, "check");
		item->set_cell_mode(1, TreeItem::CELL_MODE_CHECK);
		item->set_editable(1, true);
		item->set_text(1, "check2");
		item = tree->create_item(tree->get_root());
		item->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
		item->set_editable(0, true);
		// Range 0 to 20 in steps of 0.1, set before the value so that the 2 is placed in the final
		// range. Column 1 gets the same range and starts at 3.
		item->set_range_config(0, 0, 20, 0.1);
		item->set_range(0, 2);
		item->add_button(0, Theme::get_default()->get_icon("folder", "FileDialog"));
		item->set_cell_mode(1, TreeItem::CELL_MODE_RANGE);
		item->set_editable(1, true);
		item->set_range_config(1, 0, 20, 0.1);
		item->set_range(1, 3);
		item = tree->create_item(tree->get_root());
		item->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
		item->set_editable(0, true);
		// In a range cell, comma-separated text is a list of choices; value 2, counted from 0,
		// picks "Several".
		item->set_text(0, "Have,Many,Several,Options!");
		item->set_range(0, 2);
		// The argument is read before the assignment, so the parent is the choice item just made
		// and this one sits a level deeper than the others.
		item = tree->create_item(item);
		item->set_editable(0, true);
		item->set_text(0, "Gershwin!");
		frame->add_child(tree);

		LineEdit *line_edit = memnew(LineEdit);
		line_edit->set_pos(Point2(30, 190));
		line_edit->set_size(Point2(180, 1));
		frame->add_child(line_edit);

		HScrollBar *hscroll = memnew(HScrollBar);
		hscroll->set_pos(Point2(30, 290));
		hscroll->set_size(Point2(180, 1));
		// A page of 4 in a range of 10 makes the grabber stand for two fifths of the track.
		hscroll->set_max(10);
		hscroll->set_page(4);
		frame->add_child(hscroll);

		SpinBox *spin = memnew(SpinBox);
		spin->set_pos(Point2(30, 260));
		spin->set_size(Point2(120, 1));
		frame->add_child(spin);
		// Both share calls, this one and the one for the progress bar, go out from the scroll bar,
		// whose limits are set above. The three then hold one value, and moving one moves the
		// others.
		hscroll->share(spin);

		ProgressBar *progress = memnew(ProgressBar);
		progress->set_pos(Point2(30, 330));
		progress->set_size(Point2(120, 1));
		frame->add_child(progress);
		hscroll->share(progress);

		MenuButton *menu_button = memnew(MenuButton);
		menu_button->set_text("I'm a menu!");
		menu_button->set_pos(Point2(30, 380));
		menu_button->set_size(Point2(1, 1));
		frame->add_child(menu_button);
		PopupMenu *popup = menu_button->get_popup();
		popup->add_item("Hello, testing");
		popup->add_item("My Dearest");
		popup->add_separator();
		popup->add_item("Popup");
		popup->add_check_item("Check Popup");
		// The index counts the separator: the two greetings are 0 and 1, the separator 2, "Popup"
		// 3 and the check item 4.
		popup->set_item_checked(4, true);

		OptionButton *options = memnew(OptionButton);
		options->add_item("Hello, testing");
		options->add_item("My Dearest");
		options->set_pos(Point2(230, 180));
		options->set_size(Point2(1, 1));
		frame->add_child(options);

		RichTextLabel *richtext = memnew(RichTextLabel);
		richtext->set_pos(Point2(600, 210));
		richtext->set_size(Point2(180, 250));
		// Ties the right edge to 20 units inside the panel's right edge, so the width follows the
		// window and no longer stays 180. In a panel 1024 wide the label runs from 600 to 1004.
		richtext->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, 20);
		frame->add_child(richtext);
		richtext->add_text("Hello, My Friends!\n\nWelcome to the amazing world of ");
		richtext->add_newline();
		richtext->add_newline();
		// Formatting works as a stack: a push holds for the text added after it until its pop. A
		// missing pop would let the colour run on into the rest.
		richtext->push_color(Color(1, 0.5, 0.5));
		richtext->add_text("leprechauns");
		richtext->pop();
		richtext->add_text(" and ");
		richtext->push_color(Color(0, 1.0, 0.5));
		richtext->add_text("faeries.\n");
		richtext->pop();
		richtext->add_text("In this new episode, we will attemp to ");
		richtext->push_font(richtext->get_font("mono_font", "Fonts"));
		richtext->push_color(Color(0.7, 0.5, 1.0));
		richtext->add_text("deliver something nice");
		// Two pops, since both a font and a colour were pushed; the colour, pushed last, goes
		// first.
		richtext->pop();
		richtext->pop();
		richtext->add_text(" to all the viewers! Unfortunately, I need to ");
		richtext->push_underline();
		richtext->add_text("keep writing a lot of text");
		richtext->pop();
		richtext->add_text(" so the label control overflows and the scrollbar appears.\n");
		richtext->push_meta("http://www.example.invalid/scrolling");
		richtext->add_text("This allows to test for the scrolling capabilities ");
		richtext->pop();
		richtext->add_text("of the rich text label for huge text (not like this text will really be huge but, you know).\n"
						   "As long as it is so long that it will work nicely for a test/demo, then it's welcomed in my book...\n"
						   "Changing subject, the day is cloudy today and I'm wondering if I'll get che chance to travel somewhere nice. "
						   "Sometimes, watching the clouds from satellite images may give a nice insight about how pressure zones in our "
						   "planet work, althogh it also makes it pretty obvious to see why most weather forecasts get it wrong so often.\n"
						   "Clouds are so difficult to predict!\n"
						   "But it's pretty cool how our civilization has adapted to having water falling from the sky each time it rains...");

		TabContainer *tabc = memnew(TabContainer);
		// Each direct child of the container is one page, known by its name. The first page stays
		// empty, the second gets a label and the third a button.
		Control *ctl = memnew(Control);
		ctl->set_name("tab 1");
		tabc->add_child(ctl);
		ctl = memnew(Control);
		ctl->set_name("tab 2");
		tabc->add_child(ctl);
		label = memnew(Label);
		label->set_text("Some Label");
		label->set_pos(Point2(20, 20));
		ctl->add_child(label);
		ctl = memnew(Control);
		ctl->set_name("tab 3");
		button = memnew(Button);
		button->set_text("Some Button");
		button->set_pos(Point2(30, 50));
		ctl->add_child(button);
		tabc->add_child(ctl);
		frame->add_child(tabc);
		// Fits between its neighbours: the tree ends at x 380 and the rich text starts at 600,
		// which leaves 20 on either side of 400 to 580.
		tabc->set_pos(Point2(400, 210));
		tabc->set_size(Point2(180, 250));

		Ref<ImageTexture> text = memnew(ImageTexture);
		text->load("test_data/concave.png");

		Sprite *sprite = memnew(Sprite);
		sprite->set_texture(text);
		sprite->set_pos(Point2(300, 300));
		frame->add_child(sprite);
		sprite->show();

		Sprite *sprite2 = memnew(Sprite);
		sprite2->set_texture(text);
		sprite->add_child(sprite2);
		// Relative to the first sprite, its parent: 300 + 50 puts it at (350, 350) in the panel,
		// and it moves along with that sprite.
		sprite2->set_pos(Point2(50, 50));
		sprite2->show();
	}
};

MainLoop *test() {
	return memnew(TestMainLoop);
}

} // namespace TestGUI
