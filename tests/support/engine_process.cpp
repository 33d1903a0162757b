/*
 * Looks at the engine from outside, through the X server on $DISPLAY, and prepares the keyboard
 * map and selections for tests. Apart from xdotool, which goes through a shell, the helpers each
 * open a connection of their own and close it before returning, so a window passes between calls
 * as a plain id. A test gets that id from find_engine_window and hands it to the pixel, grab and
 * pointer reads.
 */
#include "tests/support/engine_process.h"

#include <cstdlib>

// Last: its macros (None, Status, ...) and types (Font) would clash with the
// engine's names.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

// Top-level windows come and go while a test lists them (xclip's selection
// windows, a second engine starting): one that is destroyed between
// XQueryTree and the reads of its name gives BadWindow, which Xlib's default
// handler answers by ending the whole test program. During the walk an error
// only means that window is gone.
static int ignore_vanished_window(Display *, XErrorEvent *) {
	return 0;
}

EngineWindow find_engine_window(const std::string &p_title, int p_ms) {
	EngineWindow info;
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return info;
	// The handler belongs to the whole process, not to dpy, so the old one is kept and put back
	// after the close.
	int (*old_handler)(Display *, XErrorEvent *) = XSetErrorHandler(ignore_vanished_window);
	// Counts the sleeps, not the time the requests take: p_ms 250 looks three times (at 0, 100 and
	// 200), and p_ms 0 never looks and gives id 0.
	for (int waited = 0; waited < p_ms && !info.id; waited += 100) {
		Window root_return, parent_return, *children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent_return, &children, &count)) {
			for (unsigned int i = 0; i < count && !info.id; i++) {
				char *name = nullptr;
				if (XFetchName(dpy, children[i], &name) && name) {
					XWindowAttributes attrs;
					// The title must match exactly. The id is set only once the attributes are
					// read, so a window that vanishes in between leaves it 0 and the search goes
					// on.
					if (p_title == name && XGetWindowAttributes(dpy, children[i], &attrs)) {
						info.id = children[i];
						info.width = attrs.width;
						info.height = attrs.height;
					}
					XFree(name);
				}
			}
			if (children)
				XFree(children);
		}
		if (!info.id)
			usleep(100000);
	}
	// Errors of this connection arrive by the time it is closed.
	XCloseDisplay(dpy);
	XSetErrorHandler(old_handler);
	return info;
}

bool xdotool(const std::string &p_args) {
	std::string cmd = "xdotool " + p_args + " >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

uint32_t engine_window_pixel(unsigned long p_window, int p_x, int p_y) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return 0xFFFFFFFFu;
	uint32_t rgb = 0xFFFFFFFFu;
	XImage *img = XGetImage(dpy, p_window, p_x, p_y, 1, 1, AllPlanes, ZPixmap);
	if (img) {
		unsigned long px = XGetPixel(img, 0, 0);
		// With masks 0xFF0000, 0xFF00 and 0xFF, px 0xFF336699 gives 0x336699: the top byte is
		// dropped, so a pixel that was read cannot equal the failure value.
		rgb = (uint32_t)((((px & img->red_mask) >> 16) << 16) | (((px & img->green_mask) >> 8) << 8) | (px & img->blue_mask));
		XDestroyImage(img);
	}
	XCloseDisplay(dpy);
	return rgb;
}

RGBAPicture engine_window_grab(unsigned long p_window, int p_x, int p_y, int p_w, int p_h) {
	RGBAPicture pic;
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return pic;
	XImage *img = XGetImage(dpy, p_window, p_x, p_y, p_w, p_h, AllPlanes, ZPixmap);
	if (img) {
		pic.width = p_w;
		pic.height = p_h;
		pic.rgba.resize((size_t)p_w * p_h * 4);
		for (int y = 0; y < p_h; y++) {
			for (int x = 0; x < p_w; x++) {
				unsigned long px = XGetPixel(img, x, y);
				uint8_t *o = &pic.rgba[((size_t)y * p_w + x) * 4];
				o[0] = (uint8_t)((px & img->red_mask) >> 16);
				o[1] = (uint8_t)((px & img->green_mask) >> 8);
				o[2] = (uint8_t)(px & img->blue_mask);
				o[3] = 255;
			}
		}
		XDestroyImage(img);
	}
	XCloseDisplay(dpy);
	return pic;
}

bool engine_window_pointer(unsigned long p_window, int &r_x, int &r_y) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return false;
	Window root, child;
	int root_x, root_y;
	unsigned int mask;
	// False when the pointer is on another screen than the window; Xlib then sets r_x and r_y to
	// 0.
	bool ok = XQueryPointer(dpy, p_window, &root, &child, &root_x, &root_y, &r_x, &r_y, &mask);
	XCloseDisplay(dpy);
	return ok;
}

bool bind_spare_keycodes(const std::vector<char32_t> &p_latin1) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return false;
	int min_code = 0, max_code = 0, per_code = 0;
	XDisplayKeycodes(dpy, &min_code, &max_code);
	KeySym *map = XGetKeyboardMapping(dpy, (KeyCode)min_code, max_code - min_code + 1, &per_code);
	size_t next = 0;
	for (int code = max_code; code >= min_code && map && next < p_latin1.size(); code--) {
		bool empty = true;
		// Each code has a row of per_code keysyms, counted from min_code: with min_code 8 and
		// per_code 7, code 250 starts at 242 * 7 = 1694. A single keysym there marks the code as
		// used.
		for (int i = 0; i < per_code; i++)
			empty = empty && map[(code - min_code) * per_code + i] == NoSymbol;
		if (!empty)
			continue;
		// Latin-1 keysyms are the characters' own codes.
		KeySym both[2] = { (KeySym)p_latin1[next], (KeySym)p_latin1[next] };
		// The same keysym without and with Shift, so the character comes out in either state.
		XChangeKeyboardMapping(dpy, code, 2, both, 1);
		next++;
	}
	if (map)
		XFree(map);
	XSync(dpy, False);
	XCloseDisplay(dpy);
	return next == p_latin1.size();
}

std::vector<std::string> shown_theme_cursors(const std::vector<std::string> &p_images) {
	std::vector<std::string> found;
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return found;
	int event_base = 0, error_base = 0, major = 0, minor = 0;
	XFixesCursorImage *shown = nullptr;
	// The version exchange has to come before other XFixes requests, which the server may
	// otherwise refuse.
	if (XFixesQueryExtension(dpy, &event_base, &error_base) && XFixesQueryVersion(dpy, &major, &minor))
		shown = XFixesGetCursorImage(dpy);
	if (shown) {
		const int size = XcursorGetDefaultSize(dpy);
		for (const std::string &name : p_images) {
			if (shown->name && name == shown->name) {
				found.push_back(name);
				continue;
			}
			XcursorImage *img = XcursorLibraryLoadImage(name.c_str(), "default", size);
			if (!img)
				continue;
			// Sizes are compared first, so the pixel loop only runs where the index fits both
			// images.
			bool same = img->width == shown->width && img->height == shown->height && img->xhot == shown->xhot && img->yhot == shown->yhot;
			// XFixes hands each ARGB pixel out in an unsigned long.
			for (size_t i = 0; same && i < (size_t)img->width * img->height; i++)
				same = (uint32_t)shown->pixels[i] == (uint32_t)img->pixels[i];
			if (same)
				found.push_back(name);
			XcursorImageDestroy(img);
		}
		XFree(shown);
	}
	XCloseDisplay(dpy);
	return found;
}

bool clear_selection_owner(const std::string &p_selection) {
	Display *dpy = XOpenDisplay(nullptr);
	if (!dpy)
		return false;
	XSetSelectionOwner(dpy, XInternAtom(dpy, p_selection.c_str(), False), None, CurrentTime);
	// Waits until the server has handled the request, so the owner is gone before this returns.
	XSync(dpy, False);
	XCloseDisplay(dpy);
	return true;
}
