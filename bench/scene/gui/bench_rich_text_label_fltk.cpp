// FLTK's Fl_Help_View, the rich-text outside reference of
// bench_text_controls.cpp, in a file of its own: FLTK's headers bring X11's
// names, which clash with the engine's, so this file includes nothing of the
// engine and stays out of the unity batches.
//
// The help view parses its HTML and lays every line out when given its
// value, measuring each word with X fonts: the work RichTextLabel does for
// BBCode. Both widgets need an X display.

#include <FL/Fl.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/x.H>

#include <cstdlib>
#include <string>

// Opens FLTK's connection once; false when no X server answers (FLTK's own
// opening would end the program then).
bool bench_fltk_display_open() {
	if (fl_display) {
		return true;
	}
	if (!getenv("DISPLAY")) {
		return false;
	}
	Display *display = XOpenDisplay(nullptr);
	if (!display) {
		return false;
	}
	fl_open_display(display);
	return true;
}

void *bench_fltk_help_view_make(int p_w, int p_h) {
	Fl_Help_View *view = new Fl_Help_View(0, 0, p_w, p_h);
	view->textfont(FL_COURIER);
	view->textsize(12);
	return view;
}

void bench_fltk_help_view_free(void *p_view) {
	delete static_cast<Fl_Help_View *>(p_view);
}

// Sets the document; answers its laid-out height in pixels.
int bench_fltk_help_view_set(void *p_view, const std::string &p_html) {
	Fl_Help_View *view = static_cast<Fl_Help_View *>(p_view);
	view->value(p_html.c_str());
	return view->size();
}

// FLTK's text display over a buffer, the follow-mode reference: p_lines
// appended lines, the view moved to the end after every p_every of them (the
// display keeps the starts of its visible lines, measured with X fonts).
// Answers the top line shown at the end.
int bench_fltk_text_display_follow(const std::string *p_lines, int p_count, int p_every) {
	Fl_Text_Buffer buffer;
	Fl_Text_Display display(0, 0, 800, 600);
	display.textfont(FL_COURIER);
	display.textsize(12);
	display.buffer(&buffer);
	for (int i = 0; i < p_count; i++) {
		buffer.append(p_lines[i].c_str());
		if (i % p_every == p_every - 1) {
			display.insert_position(buffer.length());
			display.show_insert_position();
		}
	}
	const int top = display.count_lines(0, display.insert_position(), true);
	display.buffer(nullptr);
	return top;
}

// Resizes the view, which lays the document out again; answers its height.
int bench_fltk_help_view_resize(void *p_view, int p_w, int p_h) {
	Fl_Help_View *view = static_cast<Fl_Help_View *>(p_view);
	view->resize(0, 0, p_w, p_h);
	return view->size();
}
