#include "tests/support/x11_test_display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *XVFB_PATHS[] = { "/usr/bin/Xvfb", "/usr/local/bin/Xvfb" };

// Mesa's software driver makes one-time allocations (the GLSL compiler's
// type tables) that only its own globals point at. When the driver is
// unloaded with the last display, the leak check would report them; kept
// loaded for the whole process, they stay reachable.
static void keep_software_gl_driver_loaded() {
	static bool done = false;
	if (done)
		return;
	done = true;
	static const char *paths[] = { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so" };
	for (const char *path : paths) {
		if (access(path, R_OK) == 0 && dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
			return;
	}
}

bool X11TestDisplay::start(int p_width, int p_height) {
	stop();
	keep_software_gl_driver_loaded();
	const char *xvfb = nullptr;
	for (const char *path : XVFB_PATHS) {
		if (access(path, X_OK) == 0) {
			xvfb = path;
			break;
		}
	}
	if (!xvfb) {
		fprintf(stderr, "X11TestDisplay: no Xvfb\n");
		return false;
	}

	int fds[2];
	if (pipe(fds) != 0)
		return false;

	char screen[64];
	snprintf(screen, sizeof(screen), "%dx%dx24", p_width, p_height);
	char fd_text[16];
	snprintf(fd_text, sizeof(fd_text), "%d", fds[1]);

	pid = fork();
	if (pid == 0) {
		// The server goes with the test process, however that ends.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		close(fds[0]);
		int devnull = open("/dev/null", O_RDWR);
		if (devnull >= 0) {
			dup2(devnull, 0);
			dup2(devnull, 1);
			dup2(devnull, 2);
		}
		execl(xvfb, xvfb, "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp", "+extension", "GLX", "-noreset", (char *)nullptr);
		_exit(127);
	}
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		return false;
	}

	// The server writes its display number and a newline once it accepts
	// connections.
	std::string number;
	for (;;) {
		pollfd pfd = { fds[0], POLLIN, 0 };
		if (poll(&pfd, 1, 30000) <= 0)
			break;
		char c;
		if (read(fds[0], &c, 1) != 1)
			break;
		if (c == '\n')
			break;
		number += c;
	}
	close(fds[0]);
	if (number.empty()) {
		fprintf(stderr, "X11TestDisplay: Xvfb did not start\n");
		stop();
		return false;
	}

	const char *old = getenv("DISPLAY");
	had_display = old != nullptr;
	old_display = old ? old : "";
	display = ":" + number;
	setenv("DISPLAY", display.c_str(), 1);
	return true;
}

void X11TestDisplay::stop() {
	if (pid > 0) {
		// A server stalled on its way out (seen once under heavy load: the
		// test waited nine minutes) would hold the whole run: after a bound,
		// the polite request becomes a kill.
		kill(pid, SIGTERM);
		int status;
		bool gone = false;
		for (int i = 0; i < 1000 && !gone; i++) {
			gone = waitpid(pid, &status, WNOHANG) == pid;
			if (!gone) {
				timespec pause = { 0, 10 * 1000 * 1000 };
				nanosleep(&pause, nullptr);
			}
		}
		if (!gone) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
		pid = -1;
		if (had_display)
			setenv("DISPLAY", old_display.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}
}
