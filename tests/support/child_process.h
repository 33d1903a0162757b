#pragma once

// A helper program run by a test (a loopback server): started with its
// standard input and output on pipes, read line by line with a deadline, and
// ended with its standard input closed, then SIGTERM to its own pid, then a
// wait. Nothing else is signalled.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

class ChildProcess {
	pid_t pid = -1;
	int to_child = -1;
	int from_child = -1;
	std::string pending;

public:
	// p_stderr_to_null: drop the program's diagnostics.
	bool start(const std::vector<std::string> &p_argv, const std::string &p_cwd = std::string(), bool p_stderr_to_null = true) {
		int in[2], out[2];
		if (pipe(in) != 0)
			return false;
		if (pipe(out) != 0) {
			::close(in[0]);
			::close(in[1]);
			return false;
		}
		pid = fork();
		if (pid == 0) {
			dup2(in[0], 0);
			dup2(out[1], 1);
			if (p_stderr_to_null) {
				int null_fd = open("/dev/null", O_WRONLY);
				dup2(null_fd, 2);
			}
			::close(in[1]);
			::close(out[0]);
			if (!p_cwd.empty() && chdir(p_cwd.c_str()) != 0)
				_exit(126);
			std::vector<char *> args;
			for (const std::string &a : p_argv)
				args.push_back(const_cast<char *>(a.c_str()));
			args.push_back(nullptr);
			execvp(args[0], args.data());
			_exit(127);
		}
		::close(in[0]);
		::close(out[1]);
		to_child = in[1];
		from_child = out[0];
		return pid > 0;
	}

	// The next line of the program's output, without its end; false when none
	// came within p_timeout_ms or the output ended.
	bool read_line(std::string &r_line, int p_timeout_ms = 10000) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_timeout_ms);
		while (true) {
			size_t nl = pending.find('\n');
			if (nl != std::string::npos) {
				r_line = pending.substr(0, nl);
				pending.erase(0, nl + 1);
				return true;
			}
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
				return false;
			struct pollfd pfd = { from_child, POLLIN, 0 };
			if (poll(&pfd, 1, left) <= 0)
				return false;
			char buf[512];
			ssize_t n = ::read(from_child, buf, sizeof(buf));
			if (n <= 0)
				return false;
			pending.append(buf, (size_t)n);
		}
	}

	// Reads lines until one contains p_text; false at the deadline.
	bool wait_for_line(const std::string &p_text, int p_timeout_ms = 10000) {
		std::string line;
		while (read_line(line, p_timeout_ms)) {
			if (line.find(p_text) != std::string::npos)
				return true;
		}
		return false;
	}

	// Closes the program's input and waits for it to end by itself; its exit
	// status, or -1.
	int wait() {
		if (to_child >= 0) {
			::close(to_child);
			to_child = -1;
		}
		int status = -1;
		if (pid > 0) {
			waitpid(pid, &status, 0);
			pid = -1;
		}
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	void stop() {
		if (to_child >= 0) {
			::close(to_child);
			to_child = -1;
		}
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
			pid = -1;
		}
		if (from_child >= 0) {
			::close(from_child);
			from_child = -1;
		}
	}

	~ChildProcess() { stop(); }
};

// The source tree, for helper programs and data kept under tests/: ctest
// passes it in ORVANE_SOURCE_DIR; run by hand from build/<config> it is two
// levels up.
inline std::string test_source_dir() {
	const char *dir = getenv("ORVANE_SOURCE_DIR");
	return dir && dir[0] ? std::string(dir) : std::string("../..");
}
