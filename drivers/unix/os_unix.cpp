#include "drivers/unix/os_unix.h"

#include "core/os/main_loop.h"

#include <cassert>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/memory_pool_static_malloc.h"
#include "drivers/unix/mutex_posix.h"
#include "drivers/unix/packet_peer_udp_posix.h"
#include "drivers/unix/semaphore_posix.h"
#include "drivers/unix/stream_peer_tcp_posix.h"
#include "drivers/unix/tcp_server_posix.h"
#include "drivers/unix/thread_posix.h"

// Made in initialize_core, held only to be destroyed in finalize_core.
static MemoryPoolStaticMalloc *mempool_static = nullptr;
static MemoryPoolDynamicStatic *mempool_dynamic = nullptr;

void OS_Unix::initialize_core() {
	ThreadPosix::make_default();
	SemaphorePosix::make_default();
	MutexPosix::make_default();

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	TCPServerPosix::make_default();
	StreamPeerTCPPosix::make_default();
	PacketPeerUDPPosix::make_default();
	IP_Unix::make_default();

	// No pool exists yet, so the static pool itself comes from the language
	// allocator.
	mempool_static = new MemoryPoolStaticMalloc;
	// Its chunk table lives in the static pool.
	mempool_dynamic = memnew(MemoryPoolDynamicStatic);

	ticks_start = 0;
	ticks_start = get_ticks_usec();
}

void OS_Unix::finalize_core() {
	clear_last_error();
	if (mempool_dynamic) {
		memdelete(mempool_dynamic);
		mempool_dynamic = nullptr;
	}
	delete mempool_static;
	mempool_static = nullptr;
}

// The broken-down time of now, in UTC or local time.
static struct tm _now_tm(bool p_utc) {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc) {
		gmtime_r(&t, &lt);
	} else {
		localtime_r(&t, &lt);
	}
	return lt;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	struct tm lt = _now_tm(p_utc);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.minute = lt.tm_min;
	ret.second = lt.tm_sec;
	return ret;
}

uint64_t OS_Unix::get_ticks_usec() const {
	// The monotonic clock: ticks never run backwards when the wall clock is
	// set back.
	struct timespec tv_now;
	clock_gettime(CLOCK_MONOTONIC, &tv_now);
	uint64_t longtime = (uint64_t)tv_now.tv_nsec / 1000 + (uint64_t)tv_now.tv_sec * 1000000L;
	return longtime - ticks_start;
}

// Flushed at once, as vprint is: standard output to a file or a pipe is
// block-buffered, and a reader would see nothing until the buffer filled or
// the game ended (or nothing at all if it crashed or was ended by a signal).
void OS_Unix::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

void OS_Unix::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	if (p_stderr) {
		vfprintf(stderr, p_format, p_list);
		fflush(stderr);
	} else {
		vprintf(p_format, p_list);
		fflush(stdout);
	}
}

void OS_Unix::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!_print_error_enabled) {
		return;
	}
	const char *err_details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	print("\33[1;31;40mERROR: %s: \33[1;37;40m%s\n", p_function, err_details);
	print("\33[0;31;40m   At: %s:%i.\33[0;0;37m\n", p_file, p_line);
}

String OS_Unix::user_data_dir_for(const String &p_home, const String &p_name, bool p_shared, const String &p_resource_dir) {
	if (p_name == "" || p_home == "") {
		return p_resource_dir;
	}
	// The name comes from the project's settings: it must stay one directory
	// below the home, whatever it holds.
	String name;
	bool only_dots = true;
	for (int i = 0; i < p_name.length(); i++) {
		CharType c = p_name[i];
		if (c == '/' || c == '\\' || c < 32 || c == 127) {
			c = '_';
		}
		if (c != '.') {
			only_dots = false;
		}
		name += c;
	}
	if (only_dots) {
		return p_resource_dir;
	}
	if (p_shared) {
		return p_home + "/.orvane/app_userdata/" + name;
	}
	return p_home + "/." + name;
}

String OS_Unix::get_data_dir() const {
	const char *home = getenv("HOME");
	String name;
	bool shared = true;
	if (Globals::get_singleton()) {
		name = Globals::get_singleton()->get("application/name");
		shared = Globals::get_singleton()->get("application/use_shared_user_dir");
	}
	return user_data_dir_for(home ? String(home) : String(), name, shared, get_resource_dir());
}

String OS_Unix::get_stdin_string(bool p_block) {
	if (!p_block) {
		return "";
	}
	char buff[1024];
	if (!fgets(buff, sizeof(buff), stdin)) {
		return "";
	}
	return String(buff);
}

bool OS_Unix::is_stdin_at_end() const {
	return feof(stdin) || ferror(stdin);
}

uint64_t OS_Unix::get_unix_time() const {
	return (uint64_t)time(nullptr);
}

uint64_t OS_Unix::get_system_time_msec() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	return (uint64_t)tv_now.tv_sec * 1000 + (uint64_t)tv_now.tv_usec / 1000;
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	struct tm lt = _now_tm(p_utc);
	Date ret;
	ret.year = 1900 + lt.tm_year;
	ret.month = (Month)lt.tm_mon;
	ret.day = lt.tm_mday;
	ret.weekday = (Weekday)lt.tm_wday;
	ret.dst = lt.tm_isdst != 0;
	return ret;
}

int OS_Unix::zone_bias_from_offset(int p_hhmm) {
	int sign = p_hhmm < 0 ? -1 : 1;
	int v = p_hhmm < 0 ? -p_hhmm : p_hhmm;
	return sign * ((v / 100) * 60 + v % 100);
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
	struct tm lt = _now_tm(false);
	char name[16];
	strftime(name, 16, "%Z", &lt);
	name[15] = 0;
	char offset[16];
	strftime(offset, 16, "%z", &lt);
	offset[15] = 0;

	TimeZoneInfo ret;
	ret.name = name;
	ret.bias = zone_bias_from_offset(atoi(offset));
	return ret;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	usleep(p_usec);
}

// Children started without waiting. Each execute and kill reaps those that
// have ended, so they do not linger as zombies; only these children are
// waited for, never other children of the process.
static Vector<pid_t> background_children;

static void _reap_ended_children() {
	_GlobalLock lock;
	for (int i = background_children.size() - 1; i >= 0; i--) {
		pid_t r = waitpid(background_children[i], nullptr, WNOHANG);
		if (r == background_children[i] || (r < 0 && errno == ECHILD)) {
			background_children.remove(i);
		}
	}
}

static void _forget_child(pid_t p_pid) {
	_GlobalLock lock;
	for (int i = 0; i < background_children.size(); i++) {
		if (background_children[i] == p_pid) {
			background_children.remove(i);
			return;
		}
	}
}

Error OS_Unix::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id, String *r_pipe, int *r_exitcode) {
	// Everything the child needs is built before fork: after fork only
	// async-signal-safe calls are allowed in the child.
	Vector<CharString> cs;
	cs.push_back(p_path.utf8());
	for (const List<String>::Element *E = p_arguments.front(); E; E = E->next()) {
		cs.push_back(E->get().utf8());
	}
	Vector<char *> args;
	for (int i = 0; i < cs.size(); i++) {
		args.push_back((char *)cs[i].get_data());
	}
	args.push_back(nullptr);
	CharString path_utf8 = p_path.utf8();
	const char *path = path_utf8.get_data();

	if (p_blocking && r_pipe) {
		// Output captured without a shell: the path and each argument reach
		// the program unchanged as single arguments; a path without a slash is
		// searched in PATH.
		int fds[2];
		CHECK_COND_V(pipe2(fds, O_CLOEXEC) != 0, ERR_CANT_OPEN);
		pid_t pid = fork();
		if (pid < 0) {
			close(fds[0]);
			close(fds[1]);
		}
		// clang-format off
		CHECK_COND_V(pid<0, ERR_CANT_FORK);
		// clang-format on
		if (pid == 0) {
			dup2(fds[1], STDOUT_FILENO);
			int devnull = open("/dev/null", O_WRONLY);
			if (devnull >= 0) {
				dup2(devnull, STDERR_FILENO);
			}
			execvp(path, &args[0]);
			_exit(127);
		}
		close(fds[1]);
		char buf[65535];
		ssize_t got;
		while ((got = read(fds[0], buf, sizeof(buf) - 1)) != 0) {
			if (got < 0) {
				if (errno == EINTR) {
					continue;
				}
				break;
			}
			buf[got] = 0;
			// One character per byte, as the program wrote them.
			for (ssize_t i = 0; i < got; i++) {
				(*r_pipe) += (CharType)(uint8_t)buf[i];
			}
		}
		close(fds[0]);
		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		if (r_exitcode) {
			*r_exitcode = status;
		}
		return OK;
	}

	// A close-on-exec pipe tells the parent whether exec succeeded: it closes
	// without data on success, and carries the child's errno on failure.
	int status_fds[2];
	CHECK_COND_V(pipe2(status_fds, O_CLOEXEC) != 0, ERR_CANT_OPEN);
	pid_t pid = fork();
	if (pid < 0) {
		close(status_fds[0]);
		close(status_fds[1]);
	}
	// clang-format off
	CHECK_COND_V(pid<0, ERR_CANT_FORK);
	// clang-format on

	if (pid == 0) {
		close(status_fds[0]);
		execv(path, &args[0]);
		int e = errno;
		ssize_t w = write(status_fds[1], &e, sizeof(e));
		(void)w;
		static const char msg[] = "**ERROR** OS_Unix::execute - Could not create child process while executing: ";
		w = write(STDERR_FILENO, msg, sizeof(msg) - 1);
		w = write(STDERR_FILENO, path, strlen(path));
		w = write(STDERR_FILENO, "\n", 1);
		_exit(127);
	}

	close(status_fds[1]);
	int child_errno = 0;
	ssize_t got;
	while ((got = read(status_fds[0], &child_errno, sizeof(child_errno))) < 0 && errno == EINTR) {
	}
	close(status_fds[0]);
	if (got > 0) {
		// exec failed; the child has exited: reap it.
		while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
		}
		EXPLAIN("Could not start the program: " + p_path);
		CHECK_COND_V(got > 0, ERR_CANT_OPEN);
	}

	if (p_blocking) {
		int status = 0;
		pid_t rv;
		while ((rv = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
		}
		if (r_exitcode) {
			*r_exitcode = WEXITSTATUS(status);
		}
		print("returned: %i, waiting for: %i\n", (int)rv, (int)pid);
	} else {
		_reap_ended_children();
		{
			_GlobalLock lock;
			background_children.push_back(pid);
		}
		if (r_child_id) {
			*r_child_id = pid;
		}
	}
	return OK;
}

// Only a child started here without waiting, and not yet reaped, is
// signalled: 0 names the engine's own process group and -1 every process of
// the user, and any other pid belongs to someone else. Both are refused
// before any signal is sent. The list is held while signalling, so the pid
// cannot be reaped and reused in between.
Error OS_Unix::kill(const ProcessID &p_pid) {
	CHECK_COND_V(p_pid <= 0 || p_pid > INT_MAX, ERR_INVALID_PARAMETER);
	{
		_GlobalLock lock;
		bool ours = false;
		for (int i = 0; i < background_children.size(); i++) {
			ours = ours || background_children[i] == (pid_t)p_pid;
		}
		if (!ours || ::kill((pid_t)p_pid, SIGKILL) != 0) {
			return ERR_INVALID_PARAMETER;
		}
	}
	while (waitpid((pid_t)p_pid, nullptr, 0) < 0 && errno == EINTR) {
	}
	_forget_child((pid_t)p_pid);
	_reap_ended_children();
	return OK;
}

int OS_Unix::get_process_ID() const {
	return getpid();
}

bool OS_Unix::is_process_running(const ProcessID &p_pid) const {
	// Signal 0 only checks: a process of another user still exists (EPERM).
	return p_pid > 0 && (::kill((pid_t)p_pid, 0) == 0 || errno == EPERM);
}

int OS_Unix::get_processor_count() const {
	return (int)sysconf(_SC_NPROCESSORS_CONF);
}

Error OS_Unix::set_cwd(const String &p_cwd) {
	if (chdir(p_cwd.utf8().get_data()) != 0) {
		return ERR_CANT_OPEN;
	}
	return OK;
}

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *v = getenv(p_var.utf8().get_data());
	return v ? String(v) : String();
}

String OS_Unix::get_locale() const {
	if (!has_environment("LANG")) {
		return "en";
	}
	String locale = get_environment("LANG");
	int tp = locale.find(".");
	if (tp != -1) {
		locale = locale.substr(0, tp);
	}
	return locale;
}

String OS_Unix::read_link(const char *p_path) {
	// readlink says nothing of a target cut to the buffer: a result that
	// fills the buffer is read again with twice the room.
	std::string buf(256, '\0');
	while (true) {
		ssize_t len = readlink(p_path, &buf[0], buf.size());
		if (len <= 0) {
			return String();
		}
		if ((size_t)len < buf.size()) {
			String target;
			target.parse_utf8(buf.data(), (int)len);
			return target;
		}
		// Beyond PATH_MAX no path can be opened anyway.
		if (buf.size() >= (size_t)PATH_MAX * 16) {
			return String();
		}
		buf.resize(buf.size() * 2);
	}
}

String OS_Unix::get_executable_path() const {
	String b = read_link("/proc/self/exe");
	if (b == "") {
		PRINT_WARNING("Couldn't get executable path from /proc/self/exe, using argv[0]");
		return OS::get_executable_path();
	}
	return b;
}

void OS_Unix::alert(const String &p_alert, const String &p_title) {
	fprintf(stderr, "ERROR: %s\n", p_alert.utf8().get_data());
}

void OS_Unix::debug_break() {
	assert(false);
}

void OS_Unix::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
}

void OS_Unix::delete_main_loop() {
	if (main_loop) {
		memdelete(main_loop);
	}
	main_loop = nullptr;
}
