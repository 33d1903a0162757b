#include "platform/x11/os_x11.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <poll.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "main/input_default.h"
#include "platform/x11/key_mapping_x11.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/physics_server_wrap_mt.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_wrap_mt.h"

// The frame iteration and the redraw request belong to the start-up unit.
// Builds without it (the platform alone, its tests) let the main loop's own
// fixed step be the frame. The build defines ORVANE_X11_HAS_MAIN when the
// unit exists: a compile flag, unlike a test for the header, changes the
// object's cache key when the unit appears.
#ifdef ORVANE_X11_HAS_MAIN
#include "main/main.h"
#endif

namespace {

// Every event kind from key press through owner-grab-button, except
// pointer-motion-hint and resize-redirect.
constexpr long WINDOW_EVENT_MASK = 0x1FBFF7F;

// XIMPreeditNothing | XIMStatusNothing: the only input style used.
constexpr XIMStyle WANTED_XIM_STYLE = 0x408;

// Engine mouse buttons (core/os/input_event.h) are the X numbers with 2 and
// 3 exchanged.

// The largest window side X can carry (sizes are 16-bit on the wire).
constexpr int X11_MAX_WINDOW_SIZE = 32767;

constexpr uint64_t DOUBLE_CLICK_MSEC = 400;
constexpr float DOUBLE_CLICK_DISTANCE = 5.0f;
// A release followed this closely (in ms) by a press of the same keysym is
// the server's auto-repeat.
constexpr unsigned int AUTO_REPEAT_MSEC = 4;

// Theme image per OS::CursorShape, in shape order.
const char *const cursor_image_names[OS::CURSOR_MAX] = {
	"left_ptr",
	"xterm",
	"hand2",
	"cross",
	"watch",
	"left_ptr_watch",
	"fleur",
	"hand1",
	"X_cursor",
	"sb_v_double_arrow",
	"sb_h_double_arrow",
	"size_bdiag",
	"size_fdiag",
	"hand1",
	"sb_v_double_arrow",
	"sb_h_double_arrow",
	"question_arrow",
};

// The user-directory program's name per OS::SystemDir.
const char *const system_dir_names[] = {
	"DESKTOP",
	"PICTURES",
	"DOCUMENTS",
	"DOWNLOAD",
	"VIDEOS",
	"MUSIC",
	"PICTURES",
	"MUSIC",
};

template <class T>
void delete_owned(T *&p_object) {
	if (p_object) {
		memdelete(p_object);
		p_object = nullptr;
	}
}

// Servers are stopped before they are deleted.
template <class T>
void finish_and_delete(T *&p_server) {
	if (p_server) {
		p_server->finish();
		delete_owned(p_server);
	}
}

bool is_motion_event(Display *p_display) {
	XEvent next;
	XPeekEvent(p_display, &next);
	return next.type == MotionNotify;
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Set-up, servers and run loop
// ---------------------------------------------------------------------------

int OS_X11::get_audio_driver_count() const {
	return AudioDriverManagerSW::get_driver_count();
}

const char *OS_X11::get_audio_driver_name(int p_driver) const {
	AudioDriverSW *driver = AudioDriverManagerSW::get_driver(p_driver);
	CHECK_COND_V(!driver, "");
	return driver->get_name();
}

Error OS_X11::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	last_button_state = 0;
	xmbstring = nullptr;
	xmblen = 0;
	event_id = 0;
	x11_window = 0;
	last_click_ms = 0;
	current_videomode = p_desired;
	main_loop = nullptr;
	last_mouse_pos_valid = false;

	// The size comes from the settings file or the command line. X carries
	// window sizes in 16 bits, so a size it cannot hold is replaced before
	// the window exists; the GL limit is checked once a context can tell it.
	max_window_size = X11_MAX_WINDOW_SIZE;
	if (!_window_size_fits(current_videomode.width, current_videomode.height)) {
		EXPLAIN(_fall_back_to_default_size());
		PRINT_ERROR("Invalid window size.");
	}

	if (get_render_thread_mode() == RENDER_SEPARATE_THREAD)
		XInitThreads();

	x11_display = XOpenDisplay(nullptr);
	if (!x11_display) {
		EXPLAIN("Cannot open the X display (is DISPLAY set?).");
		CHECK_COND_V(!x11_display, ERR_UNAVAILABLE);
	}

	char *modifiers = XSetLocaleModifiers("@im=none");
	if (modifiers == nullptr) {
		_release_servers();
		CHECK_COND_V(modifiers == nullptr, ERR_UNAVAILABLE);
	}

	xim = XOpenIM(x11_display, nullptr, nullptr, nullptr);
	xim_style = 0;
	if (xim) {
		XIMStyles *styles = nullptr;
		if (XGetIMValues(xim, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles) {
			fprintf(stderr, "Input method doesn't support any styles\n");
		}
		if (styles) {
			for (int i = 0; i < styles->count_styles; i++) {
				if (styles->supported_styles[i] == WANTED_XIM_STYLE) {
					xim_style = styles->supported_styles[i];
					break;
				}
			}
			XFree(styles);
		}
	} else {
		PRINT_WARNING("XOpenIM failed");
	}

	// The GL's limits are read before the window exists: a window larger
	// than the GL can draw overruns the driver's buffers at the first frame.
	context_gl = memnew(ContextGL_X11(x11_display, x11_window, current_videomode, false));
	Error gl_err = context_gl->create_context();
	if (gl_err == OK) {
		int gl_max = context_gl->get_max_drawable_size();
		if (gl_max > 0 && gl_max < max_window_size)
			max_window_size = gl_max;
		if (!_window_size_fits(current_videomode.width, current_videomode.height)) {
			EXPLAIN(_fall_back_to_default_size());
			PRINT_ERROR("Invalid window size.");
		}
		gl_err = context_gl->create_window(current_videomode.width, current_videomode.height);
	}
	if (gl_err != OK || x11_window == 0 || !context_gl->has_context()) {
		_release_servers();
		EXPLAIN("Cannot create the window and its GL context.");
		FAIL_NOW_V(ERR_UNAVAILABLE);
	}

	rasterizer = memnew(RasterizerGLES2(false, true, true, false));
	visual_server = memnew(VisualServerRaster(rasterizer));
	if (get_render_thread_mode() != RENDER_THREAD_UNSAFE)
		visual_server = memnew(VisualServerWrapMT(visual_server, get_render_thread_mode() == RENDER_SEPARATE_THREAD));

	if (current_videomode.fullscreen) {
		Atom motif_hints = XInternAtom(x11_display, "_MOTIF_WM_HINTS", True);
		if (motif_hints != None) {
			// flags 2: only the decorations value is given, and it is 0.
			long hints[5] = { 2, 0, 0, 0, 0 };
			XChangeProperty(x11_display, x11_window, motif_hints, motif_hints, 32, PropModeReplace, (unsigned char *)hints, 5);
		}
		XMapRaised(x11_display, x11_window);
		XWindowAttributes root_attrs;
		XGetWindowAttributes(x11_display, DefaultRootWindow(x11_display), &root_attrs);
		XMoveResizeWindow(x11_display, x11_window, 0, 0, root_attrs.width, root_attrs.height);
		set_wm_fullscreen(true);
	}

	if (!current_videomode.resizable) {
		int width, height;
		if (current_videomode.fullscreen) {
			XWindowAttributes root_attrs;
			XGetWindowAttributes(x11_display, DefaultRootWindow(x11_display), &root_attrs);
			width = root_attrs.width;
			height = root_attrs.height;
		} else {
			width = context_gl->get_window_width();
			height = context_gl->get_window_height();
		}
		XSizeHints *hints = XAllocSizeHints();
		hints->flags = PMinSize | PMaxSize;
		hints->min_width = hints->max_width = width;
		hints->min_height = hints->max_height = height;
		XSetWMNormalHints(x11_display, x11_window, hints);
		XFree(hints);
	}

	// Audio: the requested driver, else the first other one that starts.
	AudioDriverSW *requested = AudioDriverManagerSW::get_driver(p_audio_driver);
	bool audio_ok = false;
	if (requested) {
		requested->set_singleton();
		audio_ok = requested->init() == OK;
	}
	if (!audio_ok) {
		for (int i = 0; i < AudioDriverManagerSW::get_driver_count(); i++) {
			if (i == p_audio_driver)
				continue;
			AudioDriverSW *driver = AudioDriverManagerSW::get_driver(i);
			driver->set_singleton();
			if (driver->init() == OK) {
				audio_ok = true;
				print_line(String("Audio Driver Failed: ") + (requested ? requested->get_name() : ""));
				print_line(String("Using alternate audio driver: ") + driver->get_name());
				break;
			}
		}
	}
	if (!audio_ok)
		PRINT_ERROR("Initializing audio failed.");

	sample_manager = memnew(SampleManagerMallocSW);
	audio_server = memnew(AudioServerSW(sample_manager));
	audio_server->init();
	spatial_sound_server = memnew(SpatialSoundServerSW);
	spatial_sound_server->init();
	spatial_sound_2d_server = memnew(SpatialSound2DServerSW);
	spatial_sound_2d_server->init();

	XSelectInput(x11_display, x11_window, WINDOW_EVENT_MASK);

	XStoreName(x11_display, x11_window, "Orvane");
	XClassHint *class_hint = XAllocClassHint();
	if (class_hint) {
		class_hint->res_name = (char *)"Orvane";
		class_hint->res_class = (char *)"Orvane";
		XSetClassHint(x11_display, x11_window, class_hint);
		XFree(class_hint);
	}

	// Created when missing: on a display where nobody named it yet, a lookup
	// alone gives None, and the window would then neither offer the protocol
	// nor recognise the close request.
	wm_delete = XInternAtom(x11_display, "WM_DELETE_WINDOW", False);
	XSetWMProtocols(x11_display, x11_window, &wm_delete, 1);

	if (xim && xim_style) {
		xic = XCreateIC(xim, XNInputStyle, xim_style, XNClientWindow, x11_window, XNFocusWindow, x11_window, (char *)nullptr);
	} else {
		xic = nullptr;
		PRINT_WARNING("XCreateIC couldn't create xic");
	}

	XcursorSetTheme(x11_display, "default");
	cursor_size = XcursorGetDefaultSize(x11_display);
	char *theme = XcursorGetTheme(x11_display);
	if (!theme) {
		printf("not found theme\n");
		theme = (char *)"default";
	}
	cursor_theme = theme;
	for (int i = 0; i < CURSOR_MAX; i++)
		cursors[i] = 0;
	current_cursor = CURSOR_ARROW;
	for (int i = 0; i < CURSOR_MAX; i++) {
		XcursorImage *img = XcursorLibraryLoadImage(cursor_image_names[i], theme, cursor_size);
		if (img) {
			cursors[i] = XcursorImageLoadCursor(x11_display, img);
			XcursorImageDestroy(img);
		} else if (is_stdout_verbose()) {
			print_line(String("failed cursor: ") + cursor_image_names[i]);
		}
	}

	{
		Pixmap cursormask = XCreatePixmap(x11_display, RootWindow(x11_display, DefaultScreen(x11_display)), 1, 1, 1);
		XGCValues xgc;
		xgc.function = GXclear;
		GC gc = XCreateGC(x11_display, cursormask, GCFunction, &xgc);
		XFillRectangle(x11_display, cursormask, gc, 0, 0, 1, 1);
		XColor col;
		memset(&col, 0, sizeof(col));
		null_cursor = XCreatePixmapCursor(x11_display, cursormask, cursormask, &col, &col, 0, 0);
		XFreePixmap(x11_display, cursormask);
		XFreeGC(x11_display, gc);
		if (null_cursor == None)
			PRINT_ERROR("FAILED CREATING CURSOR");
	}

	set_cursor_shape(CURSOR_BUSY);

	visual_server->init();

	physics_server = PhysicsServerWrapMT::init_server<PhysicsServerSW>();
	physics_server->init();
	physics_2d_server = Physics2DServerWrapMT::init_server<Physics2DServerSW>();
	physics_2d_server->init();

	input = memnew(InputDefault);

	probe_joystick(-1);

	_ensure_data_dir();

	net_wm_icon = XInternAtom(x11_display, "_NET_WM_ICON", False);
	return OK;
}

bool OS_X11::_window_size_fits(int p_width, int p_height) const {
	return p_width >= 1 && p_height >= 1 && p_width <= max_window_size && p_height <= max_window_size;
}

String OS_X11::_fall_back_to_default_size() {
	VideoMode fallback = get_default_video_mode();
	String why = "Window size " + itos(current_videomode.width) + "x" + itos(current_videomode.height) +
			" cannot be drawn (1 to " + itos(max_window_size) + " pixels a side); using " +
			itos(fallback.width) + "x" + itos(fallback.height) + ".";
	current_videomode.width = fallback.width;
	current_videomode.height = fallback.height;
	return why;
}

// Deletes what initialize made, in the reverse order of dependence; safe on a
// half-made set-up (a failed initialize) and idempotent.
void OS_X11::_release_servers() {
	delete_owned(main_loop);
	finish_and_delete(spatial_sound_server);
	finish_and_delete(spatial_sound_2d_server);
	finish_and_delete(audio_server);
	delete_owned(sample_manager);
	finish_and_delete(visual_server);
	delete_owned(rasterizer);
	finish_and_delete(physics_server);
	finish_and_delete(physics_2d_server);
	delete_owned(input);
	delete_owned(context_gl);
	if (x11_display) {
		if (xic) {
			XDestroyIC(xic);
			xic = nullptr;
		}
		if (xim) {
			XCloseIM(xim);
			xim = nullptr;
		}
		XCloseDisplay(x11_display);
		x11_display = nullptr;
	}
	x11_window = 0;
	null_cursor = 0;
	for (int i = 0; i < CURSOR_MAX; i++)
		cursors[i] = 0;
	if (xmbstring) {
		memfree(xmbstring);
		xmbstring = nullptr;
		xmblen = 0;
	}
}

void OS_X11::finalize() {
	_release_servers();
	// Text held past this point would outlive the memory pools, which core
	// finalisation takes down before this object is destroyed.
	cursor_theme = String();
}

void OS_X11::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
	if (input)
		input->set_main_loop(p_main_loop);
}

MainLoop *OS_X11::get_main_loop() const {
	return main_loop;
}

void OS_X11::delete_main_loop() {
	if (main_loop)
		memdelete(main_loop);
	main_loop = nullptr;
	if (input)
		input->set_main_loop(nullptr);
}

void OS_X11::run() {
	if (!main_loop)
		return;
	main_loop->init();
	while (true) {
		process_xevents();
		process_joysticks();
#ifdef ORVANE_X11_HAS_MAIN
		if (Main::iteration())
			break;
#else
		if (main_loop->iteration(1.0f / get_iterations_per_second()))
			break;
#endif
	}
	main_loop->finish();
}

void OS_X11::joy_connection_changed(int p_device, bool p_connected, const String &p_name) {
	if (input)
		input->joy_connection_changed(p_device, p_connected, p_name);
}

void OS_X11::joy_button(int p_device, int p_button, bool p_pressed) {
	InputEvent event;
	event.ID = ++event_id;
	event.type = InputEvent::JOYSTICK_BUTTON;
	event.device = p_device;
	event.joy_button.button_index = p_button;
	event.joy_button.pressed = p_pressed;
	_deliver(event);
}

void OS_X11::joy_motion(int p_device, int p_axis, float p_value) {
	InputEvent event;
	event.ID = ++event_id;
	event.type = InputEvent::JOYSTICK_MOTION;
	event.device = p_device;
	event.joy_motion.axis = p_axis;
	event.joy_motion.axis_value = p_value;
	_deliver(event);
}

OS_X11::OS_X11() :
		joystick(this) {
	current_videomode = VideoMode(640, 480, false, true);
	AudioDriverManagerSW::add_driver(&driver_alsa);
}

OS_X11::~OS_X11() {
	_release_servers();
	joystick.close_joystick(-1);
}

// ---------------------------------------------------------------------------
// [SECTION] Event processing and keys
// ---------------------------------------------------------------------------

InputModifierState OS_X11::get_key_modifier_state(unsigned int p_x11_state) {
	InputModifierState state;
	state.shift = (p_x11_state & ShiftMask);
	state.control = (p_x11_state & ControlMask);
	state.alt = (p_x11_state & Mod1Mask);
	state.meta = (p_x11_state & Mod4Mask);
	return state;
}

unsigned int OS_X11::get_mouse_button_state(unsigned int p_x11_state) {
	unsigned int state = 0;
	if (p_x11_state & Button1Mask)
		state |= 1 << 0;
	if (p_x11_state & Button3Mask)
		state |= 1 << 1;
	if (p_x11_state & Button2Mask)
		state |= 1 << 2;
	if (p_x11_state & Button4Mask)
		state |= 1 << 3;
	if (p_x11_state & Button5Mask)
		state |= 1 << 4;
	last_button_state = state;
	return state;
}

InputEvent OS_X11::_new_event(InputEvent::Type p_type, unsigned int p_state) {
	InputEvent event;
	event.ID = ++event_id;
	event.type = p_type;
	event.device = 0;
	InputModifierState mod = get_key_modifier_state(p_state);
	switch (p_type) {
		case InputEvent::KEY:
			event.key.mod = mod;
			break;
		case InputEvent::MOUSE_BUTTON:
			event.mouse_button.mod = mod;
			break;
		case InputEvent::MOUSE_MOTION:
			event.mouse_motion.mod = mod;
			break;
		default:
			break;
	}
	return event;
}

void OS_X11::_deliver(const InputEvent &p_event) {
	if (input)
		input->parse_input_event(p_event);
}

void OS_X11::_notify_main_loop(int p_notification) {
	if (main_loop)
		main_loop->notification(p_notification);
}

void OS_X11::handle_key_event(XKeyEvent *p_event, bool p_echo) {
	// The plain keysym decides the key; the input method only adds the text.
	char str[256 + 1];
	KeySym keysym_keycode = 0;
	XLookupString(p_event, str, 256, &keysym_keycode, nullptr);

	if (!xmbstring) {
		xmblen = 8;
		xmbstring = (char *)memalloc(xmblen);
	}

	KeySym keysym_unicode = 0;
	bool have_unicode_keysym = false;
	if (p_event->type == KeyPress && xic) {
		Status status = 0;
		int len = XmbLookupString(xic, p_event, xmbstring, xmblen - 1, &keysym_unicode, &status);
		xmbstring[len > 0 && len < xmblen ? len : 0] = 0;
		if (status == XBufferOverflow) {
			xmblen = len + 1;
			xmbstring = (char *)memrealloc(xmbstring, xmblen);
			len = XmbLookupString(xic, p_event, xmbstring, xmblen - 1, &keysym_unicode, &status);
			xmbstring[len > 0 && len < xmblen ? len : 0] = 0;
		}
		have_unicode_keysym = (status == XLookupKeySym || status == XLookupBoth);
	}

	unsigned int keycode = KeyMappingX11::get_keycode(keysym_keycode);
	unsigned int unicode = have_unicode_keysym ? KeyMappingX11::get_unicode_from_keysym(keysym_unicode) : 0;

	if (p_event->type == KeyPress && xic) {
		if (XFilterEvent((XEvent *)p_event, x11_window))
			return;
	}

	if (keycode == 0 && unicode == 0)
		return;

	// Auto-repeat reaches us as a release immediately followed by a press of
	// the same key: drop the release and deliver the press as an echo.
	if (p_event->type == KeyRelease && XEventsQueued(x11_display, QueuedAfterReading)) {
		XEvent peek;
		XPeekEvent(x11_display, &peek);
		if (peek.type == KeyPress) {
			unsigned int tdiff = (unsigned int)(peek.xkey.time - p_event->time);
			KeySym peek_keysym = 0;
			char peek_str[256 + 1];
			XLookupString(&peek.xkey, peek_str, 256, &peek_keysym, nullptr);
			if (tdiff <= AUTO_REPEAT_MSEC && peek_keysym == keysym_keycode) {
				XEvent press;
				XNextEvent(x11_display, &press);
				handle_key_event(&press.xkey, true);
				return;
			}
		}
	}

	InputEvent event = _new_event(InputEvent::KEY, p_event->state);
	event.key.pressed = p_event->type == KeyPress;
	if (keycode >= 'a' && keycode <= 'z')
		keycode -= 'a' - 'A';
	if (keycode == KEY_BACKTAB) {
		keycode = KEY_TAB;
		event.key.mod.shift = true;
	}
	event.key.scancode = keycode;
	event.key.unicode = unicode;
	event.key.echo = p_echo;
	_deliver(event);
}

void OS_X11::_handle_mouse_button(XEvent &p_event) {
	if (mouse_mode == MOUSE_MODE_CAPTURED) {
		p_event.xbutton.x = last_mouse_pos.x;
		p_event.xbutton.y = last_mouse_pos.y;
	}

	InputEvent event = _new_event(InputEvent::MOUSE_BUTTON, p_event.xbutton.state);
	InputEventMouseButton &mb = event.mouse_button;
	mb.button_mask = (int)get_mouse_button_state(p_event.xbutton.state);
	mb.x = p_event.xbutton.x;
	mb.y = p_event.xbutton.y;
	mb.global_x = mb.x;
	mb.global_y = mb.y;
	mb.pressed = p_event.type == ButtonPress;
	mb.button_index = (int)p_event.xbutton.button;
	if (mb.button_index == 2)
		mb.button_index = BUTTON_MIDDLE;
	else if (mb.button_index == 3)
		mb.button_index = BUTTON_RIGHT;

	if (mb.button_index == BUTTON_LEFT && mb.pressed) {
		uint64_t now = get_ticks_usec() / 1000;
		uint64_t diff = now - last_click_ms;
		Point2 pos(mb.x, mb.y);
		Point2 last(last_click_pos.x, last_click_pos.y);
		if (diff < DOUBLE_CLICK_MSEC && pos.distance_to(last) < DOUBLE_CLICK_DISTANCE) {
			// A double click takes a number of its own.
			mb.doubleclick = true;
			event.ID = ++event_id;
			last_click_ms = 0;
			last_click_pos = Point2i(-100, -100);
		} else {
			last_click_ms = now;
			last_click_pos = Point2i(mb.x, mb.y);
		}
	}
	_deliver(event);
}

void OS_X11::_handle_mouse_motion(XEvent &p_event) {
	const Point2i window_center(current_videomode.width / 2, current_videomode.height / 2);

	// Only the last of a run of motion events counts; with the pointer
	// captured, the echo of our own warp to the centre is dropped.
	while (true) {
		if (mouse_mode == MOUSE_MODE_CAPTURED && p_event.xmotion.x == window_center.x && p_event.xmotion.y == window_center.y) {
			center = window_center;
			// The warp echo: drop it, but a motion right behind it still
			// counts.
			if (XPending(x11_display) > 0 && is_motion_event(x11_display)) {
				XNextEvent(x11_display, &p_event);
				continue;
			}
			return;
		}
		if (XPending(x11_display) > 0 && is_motion_event(x11_display)) {
			XNextEvent(x11_display, &p_event);
			continue;
		}
		break;
	}

	Point2i pos(p_event.xmotion.x, p_event.xmotion.y);
	if (mouse_mode == MOUSE_MODE_CAPTURED) {
		Point2i moved(last_mouse_pos.x + (pos.x - center.x), last_mouse_pos.y + (pos.y - center.y));
		center = pos;
		do_mouse_warp = true;
		pos = moved;
	}

	if (!last_mouse_pos_valid) {
		last_mouse_pos = pos;
		last_mouse_pos_valid = true;
	}
	Point2i rel(pos.x - last_mouse_pos.x, pos.y - last_mouse_pos.y);

	InputEvent event = _new_event(InputEvent::MOUSE_MOTION, p_event.xmotion.state);
	InputEventMouseMotion &mm = event.mouse_motion;
	mm.button_mask = (int)get_mouse_button_state(p_event.xmotion.state);
	mm.x = pos.x;
	mm.y = pos.y;
	if (input)
		input->set_mouse_pos(Point2(pos.x, pos.y));
	mm.global_x = pos.x;
	mm.global_y = pos.y;
	Point2 speed = input ? input->get_mouse_speed() : Point2();
	mm.speed_x = speed.x;
	mm.speed_y = speed.y;
	mm.relative_x = rel.x;
	mm.relative_y = rel.y;

	last_mouse_pos = pos;
	_deliver(event);
}

void OS_X11::process_xevents() {
	CHECK_NULL(x11_display);
	do_mouse_warp = false;

	while (XPending(x11_display) > 0) {
		XEvent event;
		XNextEvent(x11_display, &event);

		switch (event.type) {
			case KeyPress:
			case KeyRelease:
				handle_key_event(&event.xkey);
				break;
			case ButtonPress:
			case ButtonRelease:
				_handle_mouse_button(event);
				break;
			case MotionNotify:
				_handle_mouse_motion(event);
				break;
			case EnterNotify:
				if (main_loop && mouse_mode != MOUSE_MODE_CAPTURED)
					_notify_main_loop(MainLoop::NOTIFICATION_WM_MOUSE_ENTER);
				if (input)
					input->set_mouse_in_window(true);
				break;
			case LeaveNotify:
				if (main_loop && mouse_mode != MOUSE_MODE_CAPTURED)
					_notify_main_loop(MainLoop::NOTIFICATION_WM_MOUSE_EXIT);
				if (input)
					input->set_mouse_in_window(false);
				break;
			case FocusIn:
				minimized = false;
				_notify_main_loop(MainLoop::NOTIFICATION_WM_FOCUS_IN);
				if (mouse_mode == MOUSE_MODE_CAPTURED)
					_grab_pointer();
				break;
			case FocusOut:
				_notify_main_loop(MainLoop::NOTIFICATION_WM_FOCUS_OUT);
				if (mouse_mode == MOUSE_MODE_CAPTURED)
					XUngrabPointer(x11_display, CurrentTime);
				break;
			case Expose:
#ifdef ORVANE_X11_HAS_MAIN
				Main::force_redraw();
#endif
				break;
			case NoExpose:
				minimized = true;
				break;
			case VisibilityNotify:
				minimized = event.xvisibility.state == VisibilityFullyObscured;
				break;
			case ConfigureNotify:
				if (event.xconfigure.width != current_videomode.width || event.xconfigure.height != current_videomode.height) {
					current_videomode.width = event.xconfigure.width;
					current_videomode.height = event.xconfigure.height;
				}
				break;
			case ClientMessage:
				if ((Atom)event.xclient.data.l[0] == wm_delete)
					_notify_main_loop(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
				break;
			case SelectionRequest:
				_handle_selection_request(event.xselectionrequest);
				break;
			default:
				break;
		}
	}

	XFlush(x11_display);

	if (do_mouse_warp) {
		XWarpPointer(x11_display, None, x11_window, 0, 0, 0, 0, current_videomode.width / 2, current_videomode.height / 2);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Window, screens and cursors
// ---------------------------------------------------------------------------

void OS_X11::_grab_pointer() {
	int result = XGrabPointer(x11_display, x11_window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
			GrabModeAsync, GrabModeAsync, x11_window, None, CurrentTime);
	if (result != GrabSuccess)
		PRINT_ERROR("NO GRAB");
}

void OS_X11::set_mouse_mode(MouseMode p_mode) {
	CHECK_NULL(x11_display);
	if (p_mode == mouse_mode)
		return;

	if (mouse_mode == MOUSE_MODE_CAPTURED)
		XUngrabPointer(x11_display, CurrentTime);

	if (p_mode == MOUSE_MODE_VISIBLE) {
		// The shape the game set meanwhile shows again. Undefined, the
		// window would show its parent's cursor, and a request for the
		// same shape would not bring the shape back.
		if (!_define_cursor(current_cursor))
			XUndefineCursor(x11_display, x11_window);
		mouse_mode = MOUSE_MODE_VISIBLE;
		do_mouse_warp = false;
		return;
	}

	if (mouse_mode == MOUSE_MODE_VISIBLE)
		XDefineCursor(x11_display, x11_window, null_cursor);

	mouse_mode = p_mode;
	if (p_mode == MOUSE_MODE_HIDDEN) {
		do_mouse_warp = false;
		return;
	}

	// Captured: drop pending motion (it belongs to the old mode), grab,
	// and start from the centre.
	while (XPending(x11_display) > 0 && is_motion_event(x11_display)) {
		XEvent discard;
		XNextEvent(x11_display, &discard);
	}
	_grab_pointer();
	center = Point2i(current_videomode.width / 2, current_videomode.height / 2);
	XWarpPointer(x11_display, None, x11_window, 0, 0, 0, 0, center.x, center.y);
	if (input)
		input->set_mouse_pos(Point2(center.x, center.y));
}

void OS_X11::warp_mouse_pos(const Point2 &p_to) {
	if (mouse_mode == MOUSE_MODE_CAPTURED) {
		last_mouse_pos = Point2i((int)p_to.x, (int)p_to.y);
		return;
	}
	CHECK_NULL(x11_display);
	XWarpPointer(x11_display, None, x11_window, 0, 0, 0, 0, (int)p_to.x, (int)p_to.y);
}

// Shows the shape's cursor in the window, or the arrow's when the theme had
// no image for it; false when neither exists.
bool OS_X11::_define_cursor(CursorShape p_shape) {
	::Cursor cursor = cursors[p_shape] != None ? cursors[p_shape] : cursors[CURSOR_ARROW];
	if (cursor == None)
		return false;
	XDefineCursor(x11_display, x11_window, cursor);
	return true;
}

void OS_X11::set_cursor_shape(CursorShape p_shape) {
	CHECK_INDEX(p_shape, CURSOR_MAX);
	if (p_shape == current_cursor)
		return;
	if (mouse_mode == MOUSE_MODE_VISIBLE && x11_display)
		_define_cursor(p_shape);
	current_cursor = p_shape;
}

void OS_X11::set_window_title(const String &p_title) {
	CHECK_NULL(x11_display);
	CharString utf8 = p_title.utf8();
	XStoreName(x11_display, x11_window, utf8.get_data());
	// Window managers that read the EWMH name get the same text as UTF-8.
	Atom net_wm_name = XInternAtom(x11_display, "_NET_WM_NAME", False);
	Atom utf8_string = XInternAtom(x11_display, "UTF8_STRING", False);
	XChangeProperty(x11_display, x11_window, net_wm_name, utf8_string, 8, PropModeReplace, (const unsigned char *)utf8.get_data(), (int)strlen(utf8.get_data()));
}

void OS_X11::set_icon(const Image &p_icon) {
	CHECK_NULL(x11_display);
	if (p_icon.empty()) {
		XDeleteProperty(x11_display, x11_window, net_wm_icon);
		XFlush(x11_display);
		return;
	}

	// Uncompressed grey, grey-alpha, RGB and RGBA images give their base level
	// directly; other formats are refused.
	int channels = 0;
	switch (p_icon.get_format()) {
		case Image::FORMAT_GRAYSCALE:
		case Image::FORMAT_INTENSITY:
			channels = 1;
			break;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			channels = 2;
			break;
		case Image::FORMAT_RGB:
			channels = 3;
			break;
		case Image::FORMAT_RGBA:
			channels = 4;
			break;
		default:
			break;
	}
	CHECK_COND(channels == 0);

	const int width = p_icon.get_width();
	const int height = p_icon.get_height();
	DVector<uint8_t> data = p_icon.get_data();
	CHECK_COND((int64_t)data.size() < (int64_t)width * height * channels);

	// One 32-bit property unit per item, held in a long by Xlib: width,
	// height, then ARGB pixels row by row.
	Vector<long> pd;
	pd.resize(2 + width * height);
	long *w = pd.ptr();
	w[0] = width;
	w[1] = height;
	DVector<uint8_t>::Read r = data.read();
	for (int i = 0; i < width * height; i++) {
		const uint8_t *px = &r[i * channels];
		uint32_t red, green, blue, alpha;
		switch (channels) {
			case 1:
				red = green = blue = px[0];
				alpha = p_icon.get_format() == Image::FORMAT_INTENSITY ? px[0] : 255;
				break;
			case 2:
				red = green = blue = px[0];
				alpha = px[1];
				break;
			case 3:
				red = px[0];
				green = px[1];
				blue = px[2];
				alpha = 255;
				break;
			default:
				red = px[0];
				green = px[1];
				blue = px[2];
				alpha = px[3];
				break;
		}
		w[2 + i] = (long)((alpha << 24) | (red << 16) | (green << 8) | blue);
	}
	XChangeProperty(x11_display, x11_window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)w, pd.size());
	XFlush(x11_display);
}

bool OS_X11::_get_screen_rect(int p_screen, int *r_x, int *r_y, int *r_width, int *r_height) const {
	if (!x11_display)
		return false;
	int event_base, error_base;
	if (!XineramaQueryExtension(x11_display, &event_base, &error_base))
		return false;
	int count = 0;
	XineramaScreenInfo *xsi = XineramaQueryScreens(x11_display, &count);
	bool found = false;
	if (xsi && p_screen >= 0 && p_screen < count) {
		*r_x = xsi[p_screen].x_org;
		*r_y = xsi[p_screen].y_org;
		*r_width = xsi[p_screen].width;
		*r_height = xsi[p_screen].height;
		found = true;
	}
	if (xsi)
		XFree(xsi);
	return found;
}

int OS_X11::get_screen_count() const {
	if (!x11_display)
		return 0;
	int event_base, error_base;
	if (!XineramaQueryExtension(x11_display, &event_base, &error_base))
		return 0;
	int count = 0;
	XineramaScreenInfo *xsi = XineramaQueryScreens(x11_display, &count);
	if (xsi)
		XFree(xsi);
	return count;
}

int OS_X11::get_current_screen() const {
	CHECK_NULL_V(x11_display, 0);
	int x, y;
	Window child;
	XTranslateCoordinates(x11_display, x11_window, DefaultRootWindow(x11_display), 0, 0, &x, &y, &child);
	int count = get_screen_count();
	for (int i = 0; i < count; i++) {
		int sx, sy, sw, sh;
		if (_get_screen_rect(i, &sx, &sy, &sw, &sh) && x >= sx && x < sx + sw && y >= sy && y < sy + sh)
			return i;
	}
	return 0;
}

void OS_X11::set_current_screen(int p_screen) {
	CHECK_NULL(x11_display);
	if (p_screen < 0 || p_screen >= get_screen_count())
		return;
	int sx, sy, sw, sh;
	if (!_get_screen_rect(p_screen, &sx, &sy, &sw, &sh))
		return;
	if (current_videomode.fullscreen) {
		XMoveResizeWindow(x11_display, x11_window, sx, sy, sw, sh);
	} else if (p_screen != get_current_screen()) {
		XMoveWindow(x11_display, x11_window, sx, sy);
	}
}

Point2 OS_X11::get_screen_position(int p_screen) const {
	int x, y, w, h;
	if (!_get_screen_rect(p_screen, &x, &y, &w, &h))
		return Point2();
	return Point2(x, y);
}

Size2 OS_X11::get_screen_size(int p_screen) const {
	int x, y, w, h;
	if (!_get_screen_rect(p_screen, &x, &y, &w, &h))
		return Size2();
	return Size2(w, h);
}

Point2 OS_X11::get_window_position() const {
	CHECK_NULL_V(x11_display, Point2());
	int x, y;
	Window child;
	XTranslateCoordinates(x11_display, x11_window, DefaultRootWindow(x11_display), 0, 0, &x, &y, &child);
	Point2 screen = get_screen_position(get_current_screen());
	return Point2(x - screen.x, y - screen.y);
}

void OS_X11::set_window_position(const Point2 &p_position) {
	CHECK_NULL(x11_display);
	XMoveWindow(x11_display, x11_window, (int)p_position.x, (int)p_position.y);
}

Size2 OS_X11::get_window_size() const {
	if (!x11_display)
		return Size2();
	XWindowAttributes xwa;
	if (!XGetWindowAttributes(x11_display, x11_window, &xwa))
		return Size2();
	return Size2(xwa.width, xwa.height);
}

void OS_X11::set_window_size(const Size2 p_size) {
	CHECK_NULL(x11_display);
	// Sizes from scripts: refuse what is not a window size, or one larger
	// than the GL can draw.
	CHECK_COND(!(p_size.x >= 1 && p_size.y >= 1 && p_size.x <= max_window_size && p_size.y <= max_window_size));
	XResizeWindow(x11_display, x11_window, (unsigned int)p_size.x, (unsigned int)p_size.y);
}

void OS_X11::_send_wm_request(const char *p_type, long p_first, long p_second, long p_third) {
	XEvent xev;
	memset(&xev, 0, sizeof(xev));
	xev.type = ClientMessage;
	xev.xclient.window = x11_window;
	xev.xclient.message_type = XInternAtom(x11_display, p_type, False);
	xev.xclient.format = 32;
	xev.xclient.data.l[0] = p_first;
	xev.xclient.data.l[1] = p_second;
	xev.xclient.data.l[2] = p_third;
	XSendEvent(x11_display, DefaultRootWindow(x11_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &xev);
}

void OS_X11::set_wm_fullscreen(bool p_enabled) {
	CHECK_NULL(x11_display);
	_send_wm_request("_NET_WM_STATE", p_enabled ? 1 : 0, (long)XInternAtom(x11_display, "_NET_WM_STATE_FULLSCREEN", False));
}

void OS_X11::set_window_fullscreen(bool p_enabled) {
	CHECK_NULL(x11_display);
	set_wm_fullscreen(p_enabled);
	current_videomode.fullscreen = p_enabled;
	if (visual_server)
		visual_server->init();
}

void OS_X11::set_window_resizable(bool p_enabled) {
	CHECK_NULL(x11_display);
	XSizeHints *hints = XAllocSizeHints();
	hints->flags = 0;
	if (!p_enabled) {
		XWindowAttributes xwa;
		XGetWindowAttributes(x11_display, x11_window, &xwa);
		hints->flags = PMinSize | PMaxSize;
		hints->min_width = hints->max_width = xwa.width;
		hints->min_height = hints->max_height = xwa.height;
	}
	XSetWMNormalHints(x11_display, x11_window, hints);
	XFree(hints);
	current_videomode.resizable = p_enabled;
}

void OS_X11::set_window_minimized(bool p_enabled) {
	CHECK_NULL(x11_display);
	// IconicState 3, NormalState 1.
	_send_wm_request("WM_CHANGE_STATE", p_enabled ? 3 : 1, 0);
	_send_wm_request("_NET_WM_STATE", p_enabled ? 1 : 0, (long)XInternAtom(x11_display, "_NET_WM_STATE_HIDDEN", False));
}

bool OS_X11::is_window_minimized() const {
	if (!x11_display)
		return false;
	Atom wm_state = XInternAtom(x11_display, "WM_STATE", True);
	if (wm_state == None)
		return false;
	Atom type;
	int format;
	unsigned long len, remaining;
	unsigned char *data = nullptr;
	int result = XGetWindowProperty(x11_display, x11_window, wm_state, 0, 32, False, AnyPropertyType, &type, &format, &len, &remaining, &data);
	bool iconic = false;
	if (result == Success && data) {
		if (len >= 1 && format == 32)
			iconic = ((long *)data)[0] == 3;
		XFree(data);
	}
	return iconic;
}

void OS_X11::set_window_maximized(bool p_enabled) {
	CHECK_NULL(x11_display);
	_send_wm_request("_NET_WM_STATE", p_enabled ? 1 : 0,
			(long)XInternAtom(x11_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
			(long)XInternAtom(x11_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
}

bool OS_X11::is_window_maximized() const {
	if (!x11_display)
		return false;
	Atom property = XInternAtom(x11_display, "_NET_WM_STATE", False);
	Atom horz = XInternAtom(x11_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
	Atom vert = XInternAtom(x11_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
	Atom type;
	int format;
	unsigned long len, remaining;
	unsigned char *data = nullptr;
	int result = XGetWindowProperty(x11_display, x11_window, property, 0, 1024, False, XA_ATOM, &type, &format, &len, &remaining, &data);
	bool found_horz = false;
	bool found_vert = false;
	if (result == Success && data) {
		if (format == 32) {
			Atom *atoms = (Atom *)data;
			for (unsigned long i = 0; i < len; i++) {
				found_horz = found_horz || atoms[i] == horz;
				found_vert = found_vert || atoms[i] == vert;
			}
		}
		XFree(data);
	}
	return found_horz && found_vert;
}

void OS_X11::move_window_to_foreground() {
	CHECK_NULL(x11_display);
	XRaiseWindow(x11_display, x11_window);
}

void OS_X11::make_rendering_thread() {
	if (context_gl)
		context_gl->make_current();
}

void OS_X11::release_rendering_thread() {
	if (context_gl)
		context_gl->release_current();
}

void OS_X11::swap_buffers() {
	if (context_gl)
		context_gl->swap_buffers();
}

// ---------------------------------------------------------------------------
// [SECTION] Clipboard
// ---------------------------------------------------------------------------

void OS_X11::set_clipboard(const String &p_text) {
	OS::set_clipboard(p_text);
	CHECK_NULL(x11_display);
	XSetSelectionOwner(x11_display, XA_PRIMARY, x11_window, CurrentTime);
	XSetSelectionOwner(x11_display, XInternAtom(x11_display, "CLIPBOARD", False), x11_window, CurrentTime);
}

// Errors caused by answering another client's selection request: the
// requestor's window may be gone by the time the answer is written.
static int x11_selection_answer_error(Display *p_display, XErrorEvent *p_error) {
	return 0;
}

void OS_X11::_handle_selection_request(const XSelectionRequestEvent &p_request) {
	XSelectionEvent respond;
	memset(&respond, 0, sizeof(respond));
	respond.type = SelectionNotify;
	respond.display = p_request.display;
	respond.requestor = p_request.requestor;
	respond.selection = p_request.selection;
	respond.target = p_request.target;
	respond.time = p_request.time;

	Atom utf8_string = XInternAtom(x11_display, "UTF8_STRING", False);
	Atom compound_text = XInternAtom(x11_display, "COMPOUND_TEXT", False);
	Atom targets = XInternAtom(x11_display, "TARGETS", False);
	// A requestor that names no property (an obsolete client) gets the
	// answer in the property named after the target. Written to no property
	// at all, the request fails and Xlib ends the program.
	const Atom property = p_request.property != None ? p_request.property : p_request.target;
	// Another client's window is outside input: an error from writing to it
	// must not end the program through Xlib's default handler, so errors
	// are caught until the server has done the answer's requests (and only
	// theirs: earlier requests are done first).
	XSync(x11_display, False);
	XErrorHandler previous = XSetErrorHandler(x11_selection_answer_error);

	if (p_request.target == XA_STRING || p_request.target == compound_text || p_request.target == utf8_string) {
		CharString text = OS::get_clipboard().utf8();
		XChangeProperty(x11_display, p_request.requestor, property, p_request.target, 8, PropModeReplace,
				(const unsigned char *)text.get_data(), (int)strlen(text.get_data()));
		respond.property = property;
	} else if (p_request.target == targets) {
		Atom data[2] = { utf8_string, XA_STRING };
		XChangeProperty(x11_display, p_request.requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char *)data, 2);
		respond.property = property;
	} else {
		printf("No String %x\n", (unsigned int)p_request.target);
		respond.property = None;
	}

	XSendEvent(x11_display, p_request.requestor, False, NoEventMask, (XEvent *)&respond);
	XSync(x11_display, False);
	XSetErrorHandler(previous);
}

String OS_X11::_get_selection(Atom p_selection) const {
	Window owner = XGetSelectionOwner(x11_display, p_selection);
	if (owner == x11_window) {
		printf("returning internal clipboard\n");
		return OS::get_clipboard();
	}
	if (owner == None)
		return String();

	// The answer lands in our own window's property named PRIMARY.
	Atom property = XA_PRIMARY;
	XConvertSelection(x11_display, p_selection, XA_STRING, property, x11_window, CurrentTime);
	XFlush(x11_display);

	// Only the SelectionNotify is taken from the queue: every other event
	// stays for process_xevents. An owner that never answers costs at most
	// clipboard_timeout_msec.
	const uint64_t deadline = get_ticks_usec() / 1000 + clipboard_timeout_msec;
	XEvent event;
	bool answered = false;
	while (!answered) {
		if (XCheckTypedWindowEvent(x11_display, x11_window, SelectionNotify, &event)) {
			if (event.xselection.selection == p_selection) {
				answered = true;
				break;
			}
			continue;
		}
		uint64_t now = get_ticks_usec() / 1000;
		if (now >= deadline)
			break;
		struct pollfd pfd;
		pfd.fd = ConnectionNumber(x11_display);
		pfd.events = POLLIN;
		pfd.revents = 0;
		uint64_t wait = deadline - now;
		poll(&pfd, 1, wait > 50 ? 50 : (int)wait);
		// Reads what arrived into the queue without taking anything out.
		XEventsQueued(x11_display, QueuedAfterReading);
	}
	if (!answered)
		return String();
	if (event.xselection.property == None)
		return String();

	Atom type;
	int format;
	unsigned long len, bytes_left;
	unsigned char *data = nullptr;
	XGetWindowProperty(x11_display, x11_window, property, 0, 0, False, AnyPropertyType, &type, &format, &len, &bytes_left, &data);
	if (data) {
		XFree(data);
		data = nullptr;
	}
	String ret;
	if (bytes_left > 0) {
		unsigned long dummy;
		int result = XGetWindowProperty(x11_display, x11_window, property, 0, (long)((bytes_left + 3) / 4), False, AnyPropertyType, &type, &format, &len, &dummy, &data);
		// The text's length in bytes, which the UTF-8 decoder takes as an int.
		uint64_t text_bytes = (uint64_t)len * (format == 32 ? 4 : (format == 16 ? 2 : 1));
		if (result == Success && data && text_bytes > (uint64_t)INT_MAX) {
			printf("FAIL\n");
		} else if (result == Success && data && format == 32) {
			// Xlib hands out 32-bit items as one long each, whatever the
			// size of a long: the text is the low four bytes of every item.
			Vector<char> bytes;
			bytes.resize((int)(len * 4));
			char *w = bytes.ptr();
			for (unsigned long i = 0; i < len; i++) {
				uint32_t item = (uint32_t)((const unsigned long *)data)[i];
				memcpy(w + i * 4, &item, 4);
			}
			ret.parse_utf8(w, bytes.size());
		} else if (result == Success && data) {
			// Items of 8 or 16 bits lie packed as they came.
			ret.parse_utf8((const char *)data, (int)text_bytes);
		} else {
			printf("FAIL\n");
		}
		if (data)
			XFree(data);
	}
	return ret;
}

String OS_X11::get_clipboard() const {
	if (!x11_display)
		return OS::get_clipboard();
	String ret = _get_selection(XInternAtom(x11_display, "CLIPBOARD", False));
	if (ret.empty())
		ret = _get_selection(XA_PRIMARY);
	return ret;
}

// ---------------------------------------------------------------------------
// [SECTION] Desktop programs
// ---------------------------------------------------------------------------

// Programs run by absolute path only (never looked up in the working
// directory), and an argument that starts with "-" is turned into something
// the program cannot read as an option.

Error OS_X11::shell_open(String p_uri) {
	// A path starting with "-" names a file in the working directory.
	if (p_uri.begins_with("-"))
		p_uri = "./" + p_uri;
	Error err = ERR_CANT_OPEN;
	for (const std::string &opener : shell_openers) {
		List<String> args;
		args.push_back(p_uri);
		err = execute(String::utf8(opener.c_str()), args, false);
		if (err == OK)
			return OK;
	}
	return err;
}

String OS_X11::get_system_dir(SystemDir p_dir) const {
	String name;
	if ((int)p_dir >= 0 && (int)p_dir < (int)(sizeof(system_dir_names) / sizeof(system_dir_names[0])))
		name = system_dir_names[p_dir];
	List<String> args;
	args.push_back(name);
	String pipe;
	// execute is not const: it may reap children.
	Error err = const_cast<OS_X11 *>(this)->execute("/usr/bin/xdg-user-dir", args, true, nullptr, &pipe);
	if (err != OK)
		return ".";
	return pipe.strip_edges();
}

void OS_X11::alert(const String &p_alert, const String &p_title) {
	// Also on standard error, first: nobody may be at the screen (a batch
	// run, a server without a desktop), and the window waits for a click.
	fprintf(stderr, "%s: %s\n", p_title.utf8().get_data(), p_alert.utf8().get_data());
	fflush(stderr);
	List<String> args;
	args.push_back("-center");
	args.push_back("-title");
	args.push_back(p_title);
	// The message is the one free argument: a leading space keeps a text that
	// starts with "-" from being read as an option.
	args.push_back(p_alert.begins_with("-") ? " " + p_alert : p_alert);
	execute("/usr/bin/xmessage", args, true);
}
