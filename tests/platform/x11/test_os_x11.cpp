// The X11 OS object on a private Xvfb display: set-up and its failure, input
// from the X server (xdotool and events queued by the test) reaching the input
// state and the main loop, window-manager requests with openbox running, the
// clipboard against a second client, cursors, screens and joysticks.
//
// Every wait here is a bounded poll for something to arrive, never a check of
// how long it took.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "platform/x11/os_x11.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/image_golden.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/object_test_support.h"
#include "tests/support/x11_test_display.h"

namespace {

class RecordingMainLoop : public MainLoop {
	OV_CLASS(RecordingMainLoop, MainLoop);

public:
	std::vector<InputEvent> events;
	std::vector<int> notifications;

	void input_event(const InputEvent &p_event) override { events.push_back(p_event); }
	void _notification(int p_what) {
		if (p_what >= NOTIFICATION_WM_MOUSE_ENTER)
			notifications.push_back(p_what);
	}

	bool has_notification(int p_what) const {
		for (int n : notifications) {
			if (n == p_what)
				return true;
		}
		return false;
	}
	std::vector<InputEvent> of_type(int p_type) const {
		std::vector<InputEvent> out;
		for (const InputEvent &e : events) {
			if (e.type == p_type)
				out.push_back(e);
		}
		return out;
	}
};

// The X11 OS object with a clock the tests can hold: while use_fake_clock is
// on, its ticks are fake_ticks_usec (double clicks are timed by the ticks).
// Both are atomic: the sound thread reads the clock while a test sets it.
class ClockedOS_X11 : public OS_X11 {
public:
	std::atomic<bool> use_fake_clock{ false };
	std::atomic<uint64_t> fake_ticks_usec{ 0 };
	uint64_t get_ticks_usec() const override { return use_fake_clock ? fake_ticks_usec.load() : OS_X11::get_ticks_usec(); }
};

// One OS object per process: it replaces the test OS object as the OS
// singleton and registers its ALSA driver with the driver manager, so it is
// made once and set up and torn down per test.
ClockedOS_X11 *x11_os() {
	static ClockedOS_X11 *os = new ClockedOS_X11;
	return os;
}

int run_quiet(const std::string &p_command) {
	return std::system((p_command + " >/dev/null 2>&1").c_str());
}

class OSX11Test : public ObjectTest {
protected:
	X11TestDisplay server;
	ClockedOS_X11 *os = nullptr;
	Display *peer = nullptr; // the test's own client connection
	RecordingMainLoop *loop = nullptr;
	pid_t wm_pid = -1;

	virtual OS::VideoMode mode() const { return OS::VideoMode(320, 240, false, true); }

	void SetUp() override {
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ObjectTest::SetUp();
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<MainLoop>();
			ObjectTypeDB::register_type<RecordingMainLoop>();
			registered = true;
		}
		ASSERT_TRUE(server.start(1024, 768));
		os = x11_os();
		{
			// No sound card here: the audio failure report is expected.
			ErrorCapture quiet;
			ASSERT_EQ(os->initialize(mode(), 0, 0), OK);
		}
		loop = memnew(RecordingMainLoop);
		os->set_main_loop(loop);
		peer = XOpenDisplay(nullptr);
		ASSERT_NE(peer, nullptr);
		pump_until([] { return false; }, 100);
		// What set-up asked of the server is done before the peer looks.
		XSync(os->get_x11_display(), False);
		loop->events.clear();
		loop->notifications.clear();
	}

	void TearDown() override {
		if (peer)
			XCloseDisplay(peer);
		if (os) {
			os->use_fake_clock = false;
			os->finalize();
		}
		stop_wm();
		server.stop();
		ObjectTest::TearDown();
	}

	// Runs event processing until p_done holds or p_msec passes.
	bool pump_until(const std::function<bool()> &p_done, int p_msec = 5000) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_msec);
		while (std::chrono::steady_clock::now() < deadline) {
			os->process_xevents();
			if (p_done())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		os->process_xevents();
		return p_done();
	}

	std::string window_id() const { return std::to_string(os->get_x11_window()); }

	// Puts events at the front of the OS object's queue in the given order.
	void queue_events(std::vector<XEvent> p_events) {
		for (auto it = p_events.rbegin(); it != p_events.rend(); ++it)
			XPutBackEvent(os->get_x11_display(), &*it);
	}

	XEvent key_event(int p_type, KeySym p_keysym, unsigned int p_state, Time p_time) {
		XEvent ev;
		memset(&ev, 0, sizeof(ev));
		ev.xkey.type = p_type;
		ev.xkey.display = os->get_x11_display();
		ev.xkey.window = os->get_x11_window();
		ev.xkey.root = DefaultRootWindow(os->get_x11_display());
		ev.xkey.time = p_time;
		ev.xkey.state = p_state;
		ev.xkey.keycode = XKeysymToKeycode(os->get_x11_display(), p_keysym);
		ev.xkey.same_screen = True;
		return ev;
	}

	XEvent button_event(int p_type, unsigned int p_button, int p_x, int p_y) {
		XEvent ev;
		memset(&ev, 0, sizeof(ev));
		ev.xbutton.type = p_type;
		ev.xbutton.display = os->get_x11_display();
		ev.xbutton.window = os->get_x11_window();
		ev.xbutton.button = p_button;
		ev.xbutton.x = p_x;
		ev.xbutton.y = p_y;
		return ev;
	}

	XEvent motion_event(int p_x, int p_y) {
		XEvent ev;
		memset(&ev, 0, sizeof(ev));
		ev.xmotion.type = MotionNotify;
		ev.xmotion.display = os->get_x11_display();
		ev.xmotion.window = os->get_x11_window();
		ev.xmotion.x = p_x;
		ev.xmotion.y = p_y;
		return ev;
	}

	// A fatal failure when openbox cannot be started; the callers require
	// the program first.
	void start_wm() {
		wm_pid = fork();
		ASSERT_GE(wm_pid, 0);
		if (wm_pid == 0) {
			int null_fd = open("/dev/null", O_WRONLY);
			dup2(null_fd, 1);
			dup2(null_fd, 2);
			execl("/usr/bin/openbox", "openbox", "--sm-disable", (char *)nullptr);
			_exit(127);
		}
		// The window manager is up once it has announced itself on the root.
		Atom check = XInternAtom(peer, "_NET_SUPPORTING_WM_CHECK", False);
		bool up = false;
		for (int i = 0; i < 500 && !up; i++) {
			Atom type;
			int format;
			unsigned long len, left;
			unsigned char *data = nullptr;
			if (XGetWindowProperty(peer, DefaultRootWindow(peer), check, 0, 1, False, XA_WINDOW, &type, &format, &len, &left, &data) == Success && data) {
				up = len == 1;
				XFree(data);
			}
			if (!up)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		ASSERT_TRUE(up);
	}

	void stop_wm() {
		if (wm_pid > 0) {
			kill(wm_pid, SIGTERM);
			waitpid(wm_pid, nullptr, 0);
			wm_pid = -1;
		}
	}

	bool net_wm_state_has(const char *p_atom) {
		Atom property = XInternAtom(peer, "_NET_WM_STATE", False);
		Atom wanted = XInternAtom(peer, p_atom, False);
		Atom type;
		int format;
		unsigned long len, left;
		unsigned char *data = nullptr;
		bool found = false;
		if (XGetWindowProperty(peer, os->get_x11_window(), property, 0, 1024, False, XA_ATOM, &type, &format, &len, &left, &data) == Success && data) {
			for (unsigned long i = 0; i < len; i++)
				found = found || ((Atom *)data)[i] == wanted;
			XFree(data);
		}
		return found;
	}
};

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, WindowOpensWithRequestedSizeTitleAndClassHint) {
	Window window = os->get_x11_window();
	ASSERT_NE(window, 0u);
	XWindowAttributes xwa;
	ASSERT_TRUE(XGetWindowAttributes(peer, window, &xwa));
	EXPECT_EQ(xwa.width, 320);
	EXPECT_EQ(xwa.height, 240);
	EXPECT_EQ(xwa.map_state, IsViewable);
	EXPECT_EQ(os->get_window_size(), Size2(320, 240));

	char *name = nullptr;
	ASSERT_TRUE(XFetchName(peer, window, &name));
	EXPECT_STREQ(name, "Orvane");
	XFree(name);

	XClassHint hint;
	ASSERT_TRUE(XGetClassHint(peer, window, &hint));
	EXPECT_STREQ(hint.res_name, "Orvane");
	EXPECT_STREQ(hint.res_class, "Orvane");
	XFree(hint.res_name);
	XFree(hint.res_class);

	Atom *protocols = nullptr;
	int count = 0;
	ASSERT_TRUE(XGetWMProtocols(peer, window, &protocols, &count));
	ASSERT_EQ(count, 1);
	EXPECT_EQ(protocols[0], XInternAtom(peer, "WM_DELETE_WINDOW", False));
	XFree(protocols);

	// A resizable window carries no size limits.
	XSizeHints hints;
	long supplied = 0;
	memset(&hints, 0, sizeof(hints));
	XGetWMNormalHints(peer, window, &hints, &supplied);
	EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), 0);

	os->set_window_title(String::utf8("Größe"));
	XSync(os->get_x11_display(), False);
	ASSERT_TRUE(XFetchName(peer, window, &name));
	EXPECT_STREQ(name, "Gr\xc3\xb6\xc3\x9f"
	                   "e");
	XFree(name);

	// The servers and the input singleton exist; the busy cursor shows.
	EXPECT_NE(VisualServer::get_singleton(), nullptr);
	EXPECT_NE(os->get_input(), nullptr);
	EXPECT_EQ(os->get_cursor_shape(), OS::CURSOR_BUSY);
	EXPECT_TRUE(os->can_draw());
	EXPECT_STREQ(os->get_video_driver_name(0), "GLES2");
	EXPECT_EQ(os->get_name(), "X11");

	// Through the base interface, as servers and scripts ask: the window's
	// mode whatever the screen, and no other modes to offer.
	OS *base = os;
	base->set_video_mode(OS::VideoMode(100, 100, true, false), 0);
	OS::VideoMode current = base->get_video_mode(3);
	EXPECT_EQ(current.width, 320);
	EXPECT_EQ(current.height, 240);
	EXPECT_FALSE(current.fullscreen);
	EXPECT_TRUE(current.resizable);
	List<OS::VideoMode> modes;
	base->get_fullscreen_mode_list(&modes, 0);
	EXPECT_EQ(modes.size(), 0);
}

TEST_F(OSX11Test, DrawnFrameShowsInTheWindow) {
	// The default render thread model wraps the raster server, without a
	// thread of its own.
	VisualServerWrapMT *wrap = VisualServer::get_singleton()->cast_to<VisualServerWrapMT>();
	ASSERT_NE(wrap, nullptr);
	EXPECT_FALSE(wrap->has_render_thread());
	EXPECT_NE(wrap->get_wrapped_server()->cast_to<VisualServerRaster>(), nullptr);

	// A viewport on the screen is what gets cleared to the clear colour.
	RID viewport = VisualServer::get_singleton()->viewport_create();
	VisualServer::get_singleton()->viewport_attach_to_screen(viewport, 0);
	VisualServer::get_singleton()->set_default_clear_color(Color(0, 1, 0));
	VisualServer::get_singleton()->draw();
	XSync(os->get_x11_display(), False);
	bool green = false;
	for (int i = 0; i < 100 && !green; i++) {
		XImage *image = XGetImage(peer, os->get_x11_window(), 10, 10, 1, 1, AllPlanes, ZPixmap);
		ASSERT_NE(image, nullptr);
		green = XGetPixel(image, 0, 0) == 0x00FF00;
		XDestroyImage(image);
		if (!green)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(green);
	VisualServer::get_singleton()->free(viewport);
}

// The engine's own window, end to end: canvas items drawn by the visual
// server through the GLES2 renderer, read back from the window by a second X
// client. The scene is lopsided on purpose (a red band along the top, a green
// one along the bottom, a blue bar at the left, and a nearest-filtered 2x2
// texture whose rows differ), so the golden catches a picture upside down or
// mirrored, in the framebuffer or in the texture upload. Unlit and nearest:
// compared exactly. Rewritten with ORVANE_UPDATE_GOLDENS=1, then checked by eye.
class OSX11CanvasTest : public OSX11Test {
protected:
	OS::VideoMode mode() const override { return OS::VideoMode(64, 48, false, false); }

	// The window's pixels as RGBA, through XGetImage (TrueColor, 8 bits a
	// channel on the test server).
	RGBAPicture capture() {
		XWindowAttributes xwa;
		XGetWindowAttributes(peer, os->get_x11_window(), &xwa);
		RGBAPicture pic;
		XImage *image = XGetImage(peer, os->get_x11_window(), 0, 0, xwa.width, xwa.height, AllPlanes, ZPixmap);
		if (!image)
			return pic;
		pic.width = xwa.width;
		pic.height = xwa.height;
		for (int y = 0; y < pic.height; y++) {
			for (int x = 0; x < pic.width; x++) {
				unsigned long p = XGetPixel(image, x, y);
				const uint8_t rgba[4] = { uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255 };
				pic.rgba.insert(pic.rgba.end(), rgba, rgba + 4);
			}
		}
		XDestroyImage(image);
		return pic;
	}
};

TEST_F(OSX11CanvasTest, CanvasDrawnThroughTheServerShowsInTheWindow) {
	VisualServer *vs = VisualServer::get_singleton();
	RID viewport = vs->viewport_create();
	VisualServer::ViewportRect rect;
	rect.width = 64;
	rect.height = 48;
	vs->viewport_set_rect(viewport, rect);
	vs->viewport_attach_to_screen(viewport, 0);
	RID canvas = vs->canvas_create();
	vs->viewport_attach_canvas(viewport, canvas);
	vs->set_default_clear_color(Color(0.25, 0.25, 0.25));

	RID item = vs->canvas_item_create();
	vs->canvas_item_set_parent(item, canvas);
	vs->canvas_item_add_rect(item, Rect2(0, 0, 64, 8), Color(1, 0, 0));
	vs->canvas_item_add_rect(item, Rect2(0, 40, 64, 8), Color(0, 1, 0));
	vs->canvas_item_add_rect(item, Rect2(0, 8, 8, 32), Color(0, 0, 1));
	// Texture rows top first: white, yellow | magenta, cyan.
	DVector<uint8_t> texels;
	for (uint8_t b : { 255, 255, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255 })
		texels.push_back(b);
	RID texture = vs->texture_create();
	vs->texture_allocate(texture, 2, 2, Image::FORMAT_RGB, 0);
	vs->texture_set_data(texture, Image(2, 2, 0, Image::FORMAT_RGB, texels));
	vs->canvas_item_add_texture_rect(item, Rect2(24, 12, 32, 24), texture, false);

	RGBAPicture pic;
	auto top_left_is_red = [&]() {
		vs->draw();
		XSync(os->get_x11_display(), False);
		pic = capture();
		return !pic.rgba.empty() && pic.rgba[0] == 255 && pic.rgba[1] == 0 && pic.rgba[2] == 0;
	};
	EXPECT_TRUE(pump_until(top_left_is_red, 2000));
	ASSERT_EQ(pic.width, 64);
	ASSERT_EQ(pic.height, 48);
	// Beside the golden, the row order spelled out: green at the bottom, the
	// texture's white row above its magenta row.
	auto rgb_at = [&](int p_x, int p_y) {
		const uint8_t *p = &pic.rgba[(p_y * pic.width + p_x) * 4];
		return (p[0] << 16) | (p[1] << 8) | p[2];
	};
	EXPECT_EQ(rgb_at(0, 47), 0x00FF00);
	EXPECT_EQ(rgb_at(30, 14), 0xFFFFFF);
	EXPECT_EQ(rgb_at(30, 33), 0xFF00FF);
	Image shown = rgba_to_image(pic);
	if (getenv("ORVANE_UPDATE_GOLDENS"))
		write_pam(image_fixture_path("platform/window_canvas.pam"), pic);
	else
		EXPECT_TRUE(matches_golden(shown, "platform/window_canvas.pam"));

	vs->free(texture);
	vs->free(item);
	vs->free(canvas);
	vs->free(viewport);
}

class OSX11FixedSizeTest : public OSX11Test {
protected:
	OS::VideoMode mode() const override { return OS::VideoMode(300, 200, false, false); }
};

TEST_F(OSX11FixedSizeTest, FixedWindowGetsEqualLimitsUntilMadeResizable) {
	XSizeHints hints;
	long supplied = 0;
	memset(&hints, 0, sizeof(hints));
	ASSERT_TRUE(XGetWMNormalHints(peer, os->get_x11_window(), &hints, &supplied));
	EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
	EXPECT_EQ(hints.min_width, 300);
	EXPECT_EQ(hints.max_width, 300);
	EXPECT_EQ(hints.min_height, 200);
	EXPECT_EQ(hints.max_height, 200);
	EXPECT_FALSE(os->is_window_resizable());

	os->set_window_resizable(true);
	XSync(os->get_x11_display(), False);
	memset(&hints, 0, sizeof(hints));
	ASSERT_TRUE(XGetWMNormalHints(peer, os->get_x11_window(), &hints, &supplied));
	EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), 0);
	EXPECT_TRUE(os->is_window_resizable());
}

TEST(OSX11SetUp, MissingDisplayFailsSetUpAndLeavesNothingBehind) {
	object_test_setup();
	const char *old = getenv("DISPLAY");
	std::string saved = old ? old : "";
	// A display number nobody serves.
	setenv("DISPLAY", ":4711", 1);
	OS_X11 *os = x11_os();
	Error err;
	std::vector<std::string> texts;
	{
		ErrorCapture errors;
		err = os->initialize(OS::VideoMode(), 0, 0);
		texts = errors.texts();
	}
	if (old)
		setenv("DISPLAY", saved.c_str(), 1);
	else
		unsetenv("DISPLAY");
	EXPECT_NE(err, OK);
	ASSERT_FALSE(texts.empty());
	EXPECT_EQ(texts[0], "Condition ' !x11_display ' is true. returned: ERR_UNAVAILABLE");
	EXPECT_EQ(os->get_x11_display(), nullptr);
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	EXPECT_EQ(os->get_input(), nullptr);
	os->finalize(); // harmless after a failed set-up
}

TEST_F(OSX11Test, MainLoopIsOwnedUntilDeletedOnce) {
	EXPECT_EQ(os->get_main_loop(), loop);
	os->delete_main_loop();
	EXPECT_EQ(os->get_main_loop(), nullptr);
	loop = nullptr;
	// Without a main loop there is nothing to run.
	os->run();
	// finalize (in TearDown) must not delete it again; the leak checker and
	// ASan see to both halves.
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, XdotoolInputReachesInputStateAndMainLoop) {
	REQUIRE_MACHINE_PROGRAM("xdotool");
	const std::string id = window_id();
	ASSERT_EQ(run_quiet("xdotool mousemove --window " + id + " 40 50"), 0);
	ASSERT_TRUE(pump_until([&] { return !loop->of_type(InputEvent::MOUSE_MOTION).empty(); }));
	InputEvent motion = loop->of_type(InputEvent::MOUSE_MOTION).back();
	EXPECT_EQ(motion.mouse_motion.x, 40);
	EXPECT_EQ(motion.mouse_motion.y, 50);
	EXPECT_EQ(static_cast<OS *>(os)->get_mouse_pos(), Point2(40, 50));
	EXPECT_EQ(os->get_input()->get_mouse_pos(), Point2(40, 50));

	ASSERT_EQ(run_quiet("xdotool mousemove --window " + id + " 45 52"), 0);
	ASSERT_TRUE(pump_until([&] { return loop->of_type(InputEvent::MOUSE_MOTION).back().mouse_motion.x == 45; }));
	motion = loop->of_type(InputEvent::MOUSE_MOTION).back();
	EXPECT_EQ(motion.mouse_motion.relative_x, 5);
	EXPECT_EQ(motion.mouse_motion.relative_y, 2);

	// The pointer is inside the window, so the keyboard goes there.
	ASSERT_EQ(run_quiet("xdotool keydown a keyup a"), 0);
	ASSERT_TRUE(pump_until([&] { return loop->of_type(InputEvent::KEY).size() >= 2; }));
	std::vector<InputEvent> keys = loop->of_type(InputEvent::KEY);
	EXPECT_EQ(keys[0].key.scancode, (uint32_t)'A');
	EXPECT_TRUE(keys[0].key.pressed);
	EXPECT_FALSE(keys[0].key.echo);
	EXPECT_EQ(keys[0].key.unicode, (uint32_t)'a');
	EXPECT_EQ(keys[1].key.scancode, (uint32_t)'A');
	EXPECT_FALSE(keys[1].key.pressed);
	EXPECT_EQ(keys[1].key.unicode, 0u); // releases carry no text

	struct ButtonCase {
		int x_button;
		int engine_button;
	};
	const ButtonCase buttons[] = { { 1, 1 }, { 2, 3 }, { 3, 2 }, { 4, 4 }, { 5, 5 } };
	for (const ButtonCase &b : buttons) {
		SCOPED_TRACE(b.x_button);
		loop->events.clear();
		ASSERT_EQ(run_quiet("xdotool click " + std::to_string(b.x_button)), 0);
		ASSERT_TRUE(pump_until([&] { return loop->of_type(InputEvent::MOUSE_BUTTON).size() >= 2; }));
		std::vector<InputEvent> presses = loop->of_type(InputEvent::MOUSE_BUTTON);
		EXPECT_EQ(presses[0].mouse_button.button_index, b.engine_button);
		EXPECT_TRUE(presses[0].mouse_button.pressed);
		EXPECT_EQ(presses[0].mouse_button.x, 45);
		EXPECT_EQ(presses[0].mouse_button.y, 52);
		EXPECT_EQ(presses[1].mouse_button.button_index, b.engine_button);
		EXPECT_FALSE(presses[1].mouse_button.pressed);
	}

	// Every event took the next number of one counter.
	uint32_t last = 0;
	for (const InputEvent &e : loop->events) {
		EXPECT_GT(e.ID, last);
		last = e.ID;
	}
	EXPECT_EQ(last, os->get_last_event_id());
}

TEST_F(OSX11Test, AutoRepeatFoldsIntoEchoPresses) {
	// Held key: press, release+press 2 ms apart (repeat), release+press
	// 4 ms apart (repeat), final release. A release and press 5 ms apart are
	// two real events.
	queue_events({
	    key_event(KeyPress, XK_b, 0, 1000),
	    key_event(KeyRelease, XK_b, 0, 1100),
	    key_event(KeyPress, XK_b, 0, 1102),
	    key_event(KeyRelease, XK_b, 0, 1200),
	    key_event(KeyPress, XK_b, 0, 1204),
	    key_event(KeyRelease, XK_b, 0, 1300),
	    key_event(KeyPress, XK_b, 0, 1305),
	    key_event(KeyRelease, XK_b, 0, 1400),
	    // Same timing, other key: not a repeat.
	    key_event(KeyPress, XK_c, 0, 1401),
	});
	os->process_xevents();

	struct Expected {
		bool pressed;
		bool echo;
		uint32_t code;
	};
	const Expected expected[] = {
		{ true, false, 'B' },
		{ true, true, 'B' },
		{ true, true, 'B' },
		{ false, false, 'B' },
		{ true, false, 'B' },
		{ false, false, 'B' },
		{ true, false, 'C' },
	};
	std::vector<InputEvent> keys = loop->of_type(InputEvent::KEY);
	ASSERT_EQ(keys.size(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < keys.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(keys[i].key.pressed, expected[i].pressed);
		EXPECT_EQ(keys[i].key.echo, expected[i].echo);
		EXPECT_EQ(keys[i].key.scancode, expected[i].code);
	}
	EXPECT_TRUE(os->get_input()->is_key_pressed('C'));
	EXPECT_FALSE(os->get_input()->is_key_pressed('B'));
}

TEST_F(OSX11Test, KeyCodesAndModifiers) {
	struct Case {
		KeySym keysym;
		unsigned int state;
		uint32_t code;
		bool shift, control, alt, meta;
	};
	const Case cases[] = {
		{ XK_a, ShiftMask, 'A', true, false, false, false }, // "A" and "a": one code
		{ XK_a, ControlMask | Mod1Mask, 'A', false, true, true, false },
		{ XK_Tab, ShiftMask, KEY_TAB, true, false, false, false }, // ISO_Left_Tab
		{ XK_Tab, 0, KEY_TAB, false, false, false, false },
		{ XK_Escape, Mod4Mask, KEY_ESCAPE, false, false, false, true },
		{ XK_F5, 0, KEY_F5, false, false, false, false },
	};
	Time t = 5000;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keysym);
		loop->events.clear();
		queue_events({ key_event(KeyPress, c.keysym, c.state, t) });
		t += 100;
		os->process_xevents();
		std::vector<InputEvent> keys = loop->of_type(InputEvent::KEY);
		ASSERT_EQ(keys.size(), 1u);
		EXPECT_EQ(keys[0].key.scancode, c.code);
		EXPECT_EQ(keys[0].key.mod.shift, c.shift);
		EXPECT_EQ(keys[0].key.mod.control, c.control);
		EXPECT_EQ(keys[0].key.mod.alt, c.alt);
		EXPECT_EQ(keys[0].key.mod.meta, c.meta);
	}
}

// Double clicks are timed by the OS object's ticks, held here at the press
// times of the table.
TEST_F(OSX11Test, SecondQuickClickIsADoubleClickAndAThirdStartsOver) {
	struct Press {
		uint64_t msec;
		int x, y;
		bool doubleclick;
	};
	const Press presses[] = {
		{ 1000, 10, 10, false },
		{ 1399, 13, 13, true },  // 399 ms and 4.2 pixels after the first
		{ 1400, 13, 13, false }, // a third press starts over
		{ 1800, 13, 13, false }, // 400 ms: too late
		{ 1810, 18, 13, false }, // 5 pixels: too far
		{ 1820, 18, 13, true },
		{ 5000, 18, 13, false },
	};
	os->use_fake_clock = true;
	for (const Press &p : presses) {
		SCOPED_TRACE(p.msec);
		loop->events.clear();
		os->fake_ticks_usec = p.msec * 1000;
		uint32_t before = os->get_last_event_id();
		queue_events({ button_event(ButtonPress, 1, p.x, p.y), button_event(ButtonRelease, 1, p.x, p.y) });
		os->process_xevents();
		std::vector<InputEvent> buttons = loop->of_type(InputEvent::MOUSE_BUTTON);
		ASSERT_EQ(buttons.size(), 2u);
		EXPECT_EQ(buttons[0].mouse_button.doubleclick, p.doubleclick);
		// A double click takes a second number.
		EXPECT_EQ(buttons[0].ID, before + (p.doubleclick ? 2 : 1));
		EXPECT_EQ(buttons[1].ID, buttons[0].ID + 1);
	}
	// The other buttons never make one.
	os->fake_ticks_usec = 6000 * 1000;
	loop->events.clear();
	queue_events({ button_event(ButtonPress, 3, 18, 13), button_event(ButtonPress, 3, 18, 13) });
	os->process_xevents();
	for (const InputEvent &e : loop->of_type(InputEvent::MOUSE_BUTTON))
		EXPECT_FALSE(e.mouse_button.doubleclick);
}

TEST_F(OSX11Test, MotionRunsCoalesceIntoTheLastEvent) {
	queue_events({ motion_event(5, 5), motion_event(6, 6), motion_event(9, 7) });
	os->process_xevents();
	std::vector<InputEvent> motions = loop->of_type(InputEvent::MOUSE_MOTION);
	ASSERT_EQ(motions.size(), 1u);
	EXPECT_EQ(motions[0].mouse_motion.x, 9);
	EXPECT_EQ(motions[0].mouse_motion.y, 7);
}

TEST_F(OSX11Test, CapturedPointerMovesRelativelyAndDropsTheWarpEcho) {
	queue_events({ motion_event(100, 100) });
	os->process_xevents();
	os->set_mouse_mode(OS::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_CAPTURED);
	// Let the grab's and warp's own events pass.
	pump_until([] { return false; }, 100);
	loop->events.clear();

	// The echo of the warp to the centre (160, 120): no event.
	queue_events({ motion_event(160, 120) });
	os->process_xevents();
	EXPECT_TRUE(loop->of_type(InputEvent::MOUSE_MOTION).empty());

	// 7 right and 3 up of the centre: the logical position moves by that.
	Point2 start = os->get_mouse_pos();
	queue_events({ motion_event(167, 117) });
	os->process_xevents();
	std::vector<InputEvent> motions = loop->of_type(InputEvent::MOUSE_MOTION);
	ASSERT_EQ(motions.size(), 1u);
	EXPECT_EQ(motions[0].mouse_motion.relative_x, 7);
	EXPECT_EQ(motions[0].mouse_motion.relative_y, -3);
	EXPECT_EQ(os->get_mouse_pos(), start + Point2(7, -3));

	// warp_mouse_pos only moves the logical position while captured.
	os->warp_mouse_pos(Point2(20, 30));
	EXPECT_EQ(os->get_mouse_pos(), Point2(20, 30));

	os->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_VISIBLE);
}

TEST_F(OSX11Test, CloseRequestIsOnlyANotification) {
	XEvent ev;
	memset(&ev, 0, sizeof(ev));
	ev.xclient.type = ClientMessage;
	ev.xclient.window = os->get_x11_window();
	ev.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
	ev.xclient.format = 32;
	ev.xclient.data.l[0] = (long)XInternAtom(peer, "WM_DELETE_WINDOW", False);
	ev.xclient.data.l[1] = CurrentTime;
	XSendEvent(peer, os->get_x11_window(), False, NoEventMask, &ev);
	XFlush(peer);
	ASSERT_TRUE(pump_until([&] { return loop->has_notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST); }));
	XWindowAttributes xwa;
	ASSERT_TRUE(XGetWindowAttributes(peer, os->get_x11_window(), &xwa));
	EXPECT_EQ(xwa.map_state, IsViewable);
}

// ---------------------------------------------------------------------------
// Window manager
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, WindowManagerRequests) {
	REQUIRE_MACHINE_PROGRAM("openbox");
	REQUIRE_MACHINE_PROGRAM("wmctrl");
	ASSERT_NO_FATAL_FAILURE(start_wm());
	EXPECT_FALSE(os->is_window_maximized());
	EXPECT_FALSE(os->is_window_minimized());

	os->set_window_maximized(true);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(pump_until([&] { return os->is_window_maximized(); }));
	os->set_window_maximized(false);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(pump_until([&] { return !os->is_window_maximized(); }));

	os->set_window_fullscreen(true);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(os->is_window_fullscreen());
	EXPECT_TRUE(pump_until([&] { return net_wm_state_has("_NET_WM_STATE_FULLSCREEN"); }));
	EXPECT_TRUE(pump_until([&] { return os->get_video_mode().width == 1024 && os->get_video_mode().height == 768; }));
	os->set_window_fullscreen(false);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(pump_until([&] { return !net_wm_state_has("_NET_WM_STATE_FULLSCREEN"); }));

	// The close button of the window manager: a request, the window stays.
	ASSERT_EQ(run_quiet("wmctrl -i -c " + window_id()), 0);
	EXPECT_TRUE(pump_until([&] { return loop->has_notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST); }));

	os->set_window_minimized(true);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(pump_until([&] { return os->is_window_minimized(); }));
	os->set_window_minimized(false);
	XFlush(os->get_x11_display());
	EXPECT_TRUE(pump_until([&] { return !os->is_window_minimized(); }));
}

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

// A second client that owns CLIPBOARD and answers requests on a thread of its
// own (or stays silent).
class SelectionOwner {
	Display *display = nullptr;
	Window window = 0;
	std::thread thread;
	std::atomic<bool> stop{ false };

public:
	std::string text;
	bool answer = true;
	// Item size of the answer, in bits: 8, 16 or 32. The text's bytes are
	// packed into the items as they lie in memory; Xlib takes 16-bit items
	// as shorts and 32-bit items as one long each.
	int format = 8;

	void start(const char *p_selection) {
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
		window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
		Atom selection = XInternAtom(display, p_selection, False);
		XSetSelectionOwner(display, selection, window, CurrentTime);
		XSync(display, False);
		ASSERT_EQ(XGetSelectionOwner(display, selection), window);
		thread = std::thread([this] {
			while (!stop) {
				while (XPending(display)) {
					XEvent ev;
					XNextEvent(display, &ev);
					if (ev.type != SelectionRequest || !answer)
						continue;
					XSelectionRequestEvent &req = ev.xselectionrequest;
					if (format == 32) {
						std::vector<long> items((text.size() + 3) / 4);
						for (size_t i = 0; i < items.size(); i++) {
							uint32_t item = 0;
							memcpy(&item, text.data() + i * 4, std::min<size_t>(4, text.size() - i * 4));
							items[i] = (long)item;
						}
						XChangeProperty(display, req.requestor, req.property, req.target, 32, PropModeReplace, (const unsigned char *)items.data(), (int)items.size());
					} else {
						int count = format == 16 ? (int)text.size() / 2 : (int)text.size();
						XChangeProperty(display, req.requestor, req.property, req.target, format, PropModeReplace, (const unsigned char *)text.data(), count);
					}
					XEvent reply;
					memset(&reply, 0, sizeof(reply));
					reply.xselection.type = SelectionNotify;
					reply.xselection.requestor = req.requestor;
					reply.xselection.selection = req.selection;
					reply.xselection.target = req.target;
					reply.xselection.property = req.property;
					reply.xselection.time = req.time;
					XSendEvent(display, req.requestor, False, NoEventMask, &reply);
					XFlush(display);
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		});
	}

	~SelectionOwner() {
		stop = true;
		if (thread.joinable())
			thread.join();
		if (display)
			XCloseDisplay(display);
	}
};

TEST_F(OSX11Test, ClipboardOwnTextComesBackWithoutAskingTheServer) {
	os->set_clipboard("x");
	EXPECT_EQ(os->get_clipboard(), "x");
	XSync(os->get_x11_display(), False);
	EXPECT_EQ(XGetSelectionOwner(peer, XInternAtom(peer, "CLIPBOARD", False)), os->get_x11_window());
	EXPECT_EQ(XGetSelectionOwner(peer, XA_PRIMARY), os->get_x11_window());
}

TEST_F(OSX11Test, ClipboardReadsAnotherClientsSelection) {
	// Eight bytes: whole items in every format.
	const char *text = "h\xc3\xa9llo!!";
	for (int format : { 8, 16, 32 }) {
		SCOPED_TRACE(format);
		SelectionOwner owner;
		owner.text = text;
		owner.format = format;
		owner.start("CLIPBOARD");
		EXPECT_STREQ(os->get_clipboard().utf8().get_data(), text);
	}
}

TEST_F(OSX11Test, EmptyClipboardFallsBackToPrimary) {
	SelectionOwner owner;
	owner.text = "from primary";
	owner.start("PRIMARY");
	EXPECT_EQ(os->get_clipboard(), "from primary");
}

TEST_F(OSX11Test, SilentSelectionOwnerTimesOutWithoutLosingEvents) {
	SelectionOwner owner;
	owner.answer = false;
	owner.start("CLIPBOARD");
	// An event is on its way before the wait starts.
	XEvent ev;
	memset(&ev, 0, sizeof(ev));
	ev.xclient.type = ClientMessage;
	ev.xclient.window = os->get_x11_window();
	ev.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
	ev.xclient.format = 32;
	ev.xclient.data.l[0] = (long)XInternAtom(peer, "WM_DELETE_WINDOW", False);
	XSendEvent(peer, os->get_x11_window(), False, NoEventMask, &ev);
	XSync(peer, False);

	os->set_clipboard_timeout_msec(200);
	EXPECT_EQ(os->get_clipboard(), "");
	os->process_xevents();
	EXPECT_TRUE(loop->has_notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST));
	os->set_clipboard_timeout_msec(2000);
}

TEST_F(OSX11Test, AnswersOtherClientsRequestsForItsClipboard) {
	os->set_clipboard(String::utf8("z\xc3\xbcrich"));
	XSync(os->get_x11_display(), False);
	Window requestor = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
	Atom property = XInternAtom(peer, "ORVANE_TEST", False);

	struct Case {
		const char *target;
		bool answered;
		// A requestor that names no property (an obsolete client) is
		// answered in the property named after the target.
		bool no_property;
		// The requestor's window is gone before the answer: the engine
		// goes on, and the next request is answered.
		bool requestor_gone;
	};
	const Case cases[] = { { "UTF8_STRING", true, false, false }, { "TARGETS", true, false, false }, { "image/png", false, false, false }, { "UTF8_STRING", true, true, false }, { "TARGETS", true, true, false }, { "UTF8_STRING", true, false, true }, { "UTF8_STRING", true, false, false } };
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.target) + (c.no_property ? ", no property" : "") + (c.requestor_gone ? ", requestor gone" : ""));
		Atom target = XInternAtom(peer, c.target, False);
		const Atom asked = c.no_property ? (Atom)None : property;
		const Atom answer = c.no_property ? target : property;
		if (c.requestor_gone) {
			Window gone = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
			XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), target, asked, gone, CurrentTime);
			XDestroyWindow(peer, gone);
			XSync(peer, False);
			pump_until([] { return false; }, 100);
			continue;
		}
		XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), target, asked, requestor, CurrentTime);
		XFlush(peer);
		XEvent reply;
		bool got = false;
		pump_until([&] {
			got = XCheckTypedWindowEvent(peer, requestor, SelectionNotify, &reply);
			return got;
		});
		ASSERT_TRUE(got);
		if (!c.answered) {
			EXPECT_EQ(reply.xselection.property, (Atom)None);
			continue;
		}
		ASSERT_EQ(reply.xselection.property, answer);
		Atom type;
		int format;
		unsigned long len, left;
		unsigned char *data = nullptr;
		ASSERT_EQ(XGetWindowProperty(peer, requestor, answer, 0, 1024, True, AnyPropertyType, &type, &format, &len, &left, &data), Success);
		ASSERT_NE(data, nullptr);
		if (std::string(c.target) == "TARGETS") {
			ASSERT_EQ(len, 2u);
			EXPECT_EQ(((Atom *)data)[0], XInternAtom(peer, "UTF8_STRING", False));
			EXPECT_EQ(((Atom *)data)[1], XA_STRING);
		} else {
			EXPECT_EQ(std::string((const char *)data, len), "z\xc3\xbcrich");
		}
		XFree(data);
	}
}

// ---------------------------------------------------------------------------
// Cursors, screens, icon
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, CursorShapes) {
	for (int shape = 0; shape < OS::CURSOR_MAX; shape++) {
		os->set_cursor_shape((OS::CursorShape)shape);
		EXPECT_EQ(os->get_cursor_shape(), shape);
	}
	{
		ErrorCapture errors;
		os->set_cursor_shape(OS::CURSOR_MAX);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Index p_shape out of size (CURSOR_MAX).");
	}
	EXPECT_EQ(os->get_cursor_shape(), OS::CURSOR_HELP);
	// Hidden mode keeps the shape for when the pointer shows again.
	os->set_mouse_mode(OS::MOUSE_MODE_HIDDEN);
	os->set_cursor_shape(OS::CURSOR_IBEAM);
	EXPECT_EQ(os->get_cursor_shape(), OS::CURSOR_IBEAM);
	os->set_mouse_mode(OS::MOUSE_MODE_VISIBLE);
}

TEST_F(OSX11Test, ScreensOfTheTestServer) {
	// Xvfb reports its one screen through Xinerama.
	ASSERT_EQ(os->get_screen_count(), 1);
	EXPECT_EQ(os->get_current_screen(), 0);
	EXPECT_EQ(os->get_screen_size(0), Size2(1024, 768));
	EXPECT_EQ(os->get_screen_position(0), Point2());
	// Out of range: nothing.
	EXPECT_EQ(os->get_screen_size(1), Size2());
	EXPECT_EQ(os->get_screen_position(-1), Point2());

	os->set_window_position(Point2(30, 40));
	XSync(os->get_x11_display(), False);
	EXPECT_EQ(os->get_window_position(), Point2(30, 40));
	// Already on screen 0, and screen 3 does not exist: the window stays.
	os->set_current_screen(0);
	os->set_current_screen(3);
	XSync(os->get_x11_display(), False);
	EXPECT_EQ(os->get_window_position(), Point2(30, 40));

	os->set_window_size(Size2(200.7f, 100.2f));
	XSync(os->get_x11_display(), False);
	EXPECT_EQ(os->get_window_size(), Size2(200, 100));
	{
		ErrorCapture errors;
		os->set_window_size(Size2(NAN, 10));
		os->set_window_size(Size2(-5, 10));
		EXPECT_EQ(errors.count(), 2u);
	}
	XSync(os->get_x11_display(), False);
	EXPECT_EQ(os->get_window_size(), Size2(200, 100));
}

TEST_F(OSX11Test, IconPropertyHoldsSizeThenArgbPixels) {
	DVector<uint8_t> pixels;
	const uint8_t rgba[] = { 0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0xFF };
	for (uint8_t b : rgba)
		pixels.push_back(b);
	os->set_icon(Image(2, 1, 0, Image::FORMAT_RGBA, pixels));
	// Our own connection's requests must reach the server before the peer
	// asks: a flush alone does not order two clients.
	XSync(os->get_x11_display(), False);
	Atom icon = XInternAtom(peer, "_NET_WM_ICON", False);
	Atom type;
	int format;
	unsigned long len, left;
	unsigned char *data = nullptr;
	ASSERT_EQ(XGetWindowProperty(peer, os->get_x11_window(), icon, 0, 16, False, XA_CARDINAL, &type, &format, &len, &left, &data), Success);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(len, 4u);
	const long *items = (const long *)data;
	EXPECT_EQ(items[0], 2);
	EXPECT_EQ(items[1], 1);
	// Xlib widens 32-bit items to long with their sign.
	EXPECT_EQ((uint32_t)items[2], 0x40102030u);
	EXPECT_EQ((uint32_t)items[3], 0xFFFF0080u);
	XFree(data);

	os->set_icon(Image());
	XSync(os->get_x11_display(), False);
	data = nullptr;
	ASSERT_EQ(XGetWindowProperty(peer, os->get_x11_window(), icon, 0, 16, False, AnyPropertyType, &type, &format, &len, &left, &data), Success);
	EXPECT_EQ(type, (Atom)None);
	if (data)
		XFree(data);
}

// ---------------------------------------------------------------------------
// Joysticks
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, JoystickEventsTakeNumbersFromTheSameCounter) {
	char tmpl[] = "/tmp/orvane_osjs_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	std::string dir = tmpl;
	std::string pattern = dir + "/js%d";
	std::string missing = dir + "/none%d";
	std::string fifo = dir + "/js2";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// Holding the write end open keeps the reader from seeing an end.
	int writer_keepalive = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
	ASSERT_GE(writer, 0);
	os->set_joystick_device_paths(missing.c_str(), pattern.c_str());

	queue_events({ key_event(KeyPress, XK_q, 0, 9000) });
	os->process_xevents();
	uint32_t key_id = os->get_last_event_id();

	os->process_joysticks();
	EXPECT_EQ(os->get_input()->get_joy_name(2), "error"); // a FIFO has no name

	JoystickRecord records[2] = { { 1, 1, JoystickX11::RECORD_BUTTON, 3 }, { 2, -32768, JoystickX11::RECORD_AXIS, 1 } };
	ASSERT_EQ(write(writer, records, sizeof(records)), (ssize_t)sizeof(records));
	os->process_joysticks();

	std::vector<InputEvent> buttons = loop->of_type(InputEvent::JOYSTICK_BUTTON);
	std::vector<InputEvent> motions = loop->of_type(InputEvent::JOYSTICK_MOTION);
	ASSERT_EQ(buttons.size(), 1u);
	ASSERT_EQ(motions.size(), 1u);
	EXPECT_EQ(buttons[0].ID, key_id + 1);
	EXPECT_EQ(buttons[0].device, 2);
	EXPECT_EQ(buttons[0].joy_button.button_index, 3);
	EXPECT_TRUE(buttons[0].joy_button.pressed);
	EXPECT_EQ(motions[0].ID, key_id + 2);
	EXPECT_EQ(motions[0].joy_motion.axis, 1);
	EXPECT_EQ(motions[0].joy_motion.axis_value, -1.0f);
	EXPECT_TRUE(os->get_input()->is_joy_button_pressed(2, 3));

	os->close_joystick(-1);
	os->set_joystick_device_paths("/dev/input/js%d", "/dev/js%d");
	close(writer);
	close(writer_keepalive);
	unlink(fifo.c_str());
	rmdir(dir.c_str());
}

// ---------------------------------------------------------------------------
// Desktop programs
// ---------------------------------------------------------------------------

TEST_F(OSX11Test, SystemDirAsksTheUserDirectoryProgram) {
	REQUIRE_MACHINE_PROGRAM("xdg-user-dir");
	// Without a configuration the program answers the home directory for
	// every name; its line end is stripped.
	char tmpl[] = "/tmp/orvane_home_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const char *old = getenv("HOME");
	std::string saved = old ? old : "";
	setenv("HOME", tmpl, 1);
	String dir = os->get_system_dir(OS::SYSTEM_DIR_DCIM);
	if (old)
		setenv("HOME", saved.c_str(), 1);
	rmdir(tmpl);
	EXPECT_EQ(dir, String(tmpl));
}

// Openers planted in a temporary folder: one that records its arguments,
// and paths where nothing is.
TEST_F(OSX11Test, ShellOpenStartsTheFirstOpenerThatRuns) {
	char tmpl[] = "/tmp/orvane_opener_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const std::string dir = tmpl;
	const std::string opener = dir + "/opener";
	const std::string seen = dir + "/seen";
	{
		FILE *f = fopen(opener.c_str(), "w");
		ASSERT_NE(f, nullptr);
		// Written to a side name and renamed: the test never reads half.
		fprintf(f, "#!/bin/sh\nprintf '%%s|' \"$@\" > '%s.part' && mv '%s.part' '%s'\n", seen.c_str(), seen.c_str(), seen.c_str());
		fclose(f);
		ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
	}
	const std::string missing_a = dir + "/missing-a";
	const std::string missing_b = dir + "/missing-b";

	struct Case {
		std::vector<std::string> openers;
		const char *uri;
		Error result;
		const char *arguments; // what the opener got; "" when none ran
	} cases[] = {
		{ { missing_a, missing_b }, "https://example.org/", ERR_CANT_OPEN, "" },
		{ {}, "https://example.org/", ERR_CANT_OPEN, "" },
		{ { missing_a, opener, missing_b }, "https://example.org/a b", OK, "https://example.org/a b|" },
		// A leading "-" cannot pass for an option of the opener.
		{ { opener }, "-x", OK, "./-x|" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.uri);
		unlink(seen.c_str());
		os->set_shell_openers(c.openers);
		{
			ErrorCapture quiet; // the missing programs are reported
			EXPECT_EQ(os->shell_open(c.uri), c.result);
		}
		if (c.result != OK)
			continue;
		// The opener runs on its own: wait for its record.
		std::string got;
		for (int i = 0; i < 500 && got.empty(); i++) {
			FILE *f = fopen(seen.c_str(), "r");
			if (f) {
				char buf[256] = {};
				got = fgets(buf, sizeof(buf), f) ? buf : "";
				fclose(f);
			} else {
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
		}
		EXPECT_EQ(got, c.arguments);
	}
	os->set_shell_openers({ "/usr/bin/xdg-open", "/usr/bin/gnome-open", "/usr/bin/kde-open" });
	run_quiet("rm -rf '" + dir + "'");
}

} // namespace
