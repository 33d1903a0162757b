// The GLX context on a private Xvfb display with Mesa's software GL: window
// creation, a context that really draws (a cleared frame reads back), and the
// singleton rule of the context base.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include "platform/x11/context_gl_x11.h"
#include "tests/support/core_test_support.h"
#include "tests/support/machine_requirements.h"
#include "tests/support/x11_test_display.h"

namespace {

// Each test runs against its own Xvfb server and Xlib connection. SetUp has to start the server
// before it opens the display, because a null display name makes Xlib take the address from the
// DISPLAY variable. The contexts are locals of the test bodies, so they are destroyed before
// TearDown closes the connection they use. They share the ContextGL singleton, which the first one
// constructed holds.
class GlxTest : public ::testing::Test {
protected:
	X11TestDisplay server;
	Display *display = nullptr;

	void SetUp() override {
		REQUIRE_MACHINE_PROGRAM("Xvfb");
		ASSERT_TRUE(server.start(800, 600));
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr);
	}

	void TearDown() override {
		// TearDown also runs when SetUp failed, and then the display may still be null, which
		// XCloseDisplay does not accept.
		if (display)
			XCloseDisplay(display);
	}
};

TEST_F(GlxTest, CreatesMappedWindowAndCurrentContextThatDraws) {
	Window window = 0;
	ContextGL_X11 context(display, window, OS::VideoMode(320, 200), false);
	EXPECT_EQ(ContextGL::get_singleton(), &context);
	ASSERT_EQ(context.initialize(), OK);
	// The constructor was given this variable while it was still 0; initialize is what stores the
	// created window in it.
	ASSERT_NE(window, 0u);
	EXPECT_TRUE(context.has_context());

	XWindowAttributes xwa;
	ASSERT_TRUE(XGetWindowAttributes(display, window, &xwa));
	EXPECT_EQ(xwa.map_state, IsViewable);
	// No window manager runs here, so the window keeps the asked-for size.
	EXPECT_EQ(context.get_window_width(), 320);
	EXPECT_EQ(context.get_window_height(), 200);

	glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	unsigned char pixel[4] = { 0, 0, 0, 0 };
	// The pixel is read before swap_buffers, since a swap leaves the back buffer undefined. The
	// array starts at zero, so a read that did nothing fails the check for 255.
	glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	EXPECT_EQ(pixel[0], 255);
	EXPECT_EQ(pixel[1], 0);
	EXPECT_EQ(pixel[2], 0);
	context.swap_buffers();

	context.release_current();
	context.make_current();
	glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	// Blue was 0 in the first read, so 255 here proves that drawing works again after the release.
	EXPECT_EQ(pixel[2], 255);
	context.release_current();
}

TEST_F(GlxTest, VersionThreeContextOrCleanRefusal) {
	Window window = 0;
	ContextGL_X11 context(display, window, OS::VideoMode(64, 64), true);
	ErrorCapture errors;
	Error err = context.initialize();
	if (err == OK) {
		EXPECT_TRUE(context.has_context());
		EXPECT_EQ(errors.count(), 0u);
	} else {
		// A driver may lack such a context; then exactly one report with this error code is
		// accepted.
		EXPECT_EQ(err, ERR_UNCONFIGURED);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !p->glx_context ' is true. returned: ERR_UNCONFIGURED");
	}
	context.release_current();
}

TEST_F(GlxTest, SecondContextIsNotTheSingleton) {
	Window w1 = 0, w2 = 0;
	ContextGL_X11 first(display, w1, OS::VideoMode(16, 16), false);
	ErrorCapture errors;
	{
		ContextGL_X11 second(display, w2, OS::VideoMode(16, 16), false);
		EXPECT_EQ(ContextGL::get_singleton(), &first);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' singleton ' is true.");
	}
	// Destroying the second context must not clear a singleton it never held.
	EXPECT_EQ(ContextGL::get_singleton(), &first);
}

} // namespace
