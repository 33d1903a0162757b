// One executable holds every fuzz target. Each fuzz_<name>.cpp is compiled
// with its two entry points renamed (orvane_fuzz_run_<name> and, when it has
// one, orvane_fuzz_init_<name>), and fuzz_targets.gen.inc, written by CMake,
// lists them. The target is chosen by the name the program is started under:
// the build folder holds a link fuzz_<name> to the executable for every
// target, so each still runs as a program of its own name.
//
// Two builds share this file:
// - with libFuzzer (the clang "Fuzz" configuration), libFuzzer's main calls
//   the two entry points below, which forward to the chosen target;
// - without it (the sanitized test configuration), the main below replays
//   inputs the way libFuzzer does with "-runs=1": each file named on the
//   command line, or each file of a folder named there, once, with
//   "-timeout=N" as the limit per input in seconds of the process's CPU
//   time (not of the clock, so a loaded machine does not fail a replay).
//   Other "-flag=value" arguments are libFuzzer's and are ignored.
// Linking every target once instead of once each is what keeps the fuzz
// build cheap: the engine's libraries dominate each link.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using FuzzRun = int (*)(const uint8_t *, size_t);
using FuzzInit = int (*)(int *, char ***);

struct FuzzTarget {
	const char *name;
	FuzzRun run;
	FuzzInit init; // null when the target has no set-up of its own
};

#include "fuzz_targets.gen.inc"

static const FuzzTarget *fuzz_selected = nullptr;

// "fuzz_json", "/x/y/fuzz_json" and "json" all name the target "json".
static const FuzzTarget *fuzz_find(const char *p_program) {
	const char *base = strrchr(p_program, '/');
	base = base ? base + 1 : p_program;
	if (strncmp(base, "fuzz_", 5) == 0) {
		base += 5;
	}
	for (const FuzzTarget &t : fuzz_targets) {
		if (strcmp(t.name, base) == 0) {
			return &t;
		}
	}
	return nullptr;
}

static void fuzz_list_and_exit(const char *p_program) {
	fprintf(stderr, "%s: start this program as fuzz_<name> (a link to it), one of:\n", p_program);
	for (const FuzzTarget &t : fuzz_targets) {
		fprintf(stderr, "  fuzz_%s\n", t.name);
	}
	exit(2);
}

extern "C" int LLVMFuzzerInitialize(int *p_argc, char ***p_argv) {
	fuzz_selected = fuzz_find((*p_argv)[0]);
	if (!fuzz_selected) {
		fuzz_list_and_exit((*p_argv)[0]);
	}
	return fuzz_selected->init ? fuzz_selected->init(p_argc, p_argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_selected->run(p_data, p_size);
}

#ifndef ORVANE_LIBFUZZER

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

static const char *fuzz_current_input = "";

static void fuzz_on_timeout(int) {
	// Only async-signal-safe calls here.
	const char msg[] = "fuzz replay: an input ran past its CPU time limit: ";
	(void)!write(2, msg, sizeof(msg) - 1);
	(void)!write(2, fuzz_current_input, strlen(fuzz_current_input));
	(void)!write(2, "\n", 1);
	_exit(70);
}

// Arms (or, at 0, disarms) the CPU-time limit of the current input.
static void fuzz_cpu_limit(int p_seconds) {
	itimerval limit = {};
	limit.it_value.tv_sec = p_seconds;
	setitimer(ITIMER_PROF, &limit, nullptr);
}

static bool fuzz_read_file(const char *p_path, std::vector<uint8_t> &r_data) {
	FILE *f = fopen(p_path, "rb");
	if (!f) {
		return false;
	}
	r_data.clear();
	uint8_t buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
		r_data.insert(r_data.end(), buf, buf + n);
	}
	const bool ok = !ferror(f);
	fclose(f);
	return ok;
}

static void fuzz_collect(const std::string &p_path, std::vector<std::string> &r_files) {
	struct stat st;
	if (stat(p_path.c_str(), &st) != 0) {
		fprintf(stderr, "fuzz replay: cannot read %s\n", p_path.c_str());
		exit(2);
	}
	if (!S_ISDIR(st.st_mode)) {
		r_files.push_back(p_path);
		return;
	}
	DIR *dir = opendir(p_path.c_str());
	if (!dir) {
		fprintf(stderr, "fuzz replay: cannot list %s\n", p_path.c_str());
		exit(2);
	}
	std::vector<std::string> names;
	while (dirent *e = readdir(dir)) {
		if (e->d_name[0] != '.') {
			names.push_back(e->d_name);
		}
	}
	closedir(dir);
	for (const std::string &name : names) {
		fuzz_collect(p_path + "/" + name, r_files);
	}
}

int main(int argc, char **argv) {
	int timeout = 0;
	std::vector<std::string> files;
	for (int i = 1; i < argc; i++) {
		if (argv[i][0] == '-') {
			if (strncmp(argv[i], "-timeout=", 9) == 0) {
				timeout = atoi(argv[i] + 9);
			}
			continue;
		}
		fuzz_collect(argv[i], files);
	}
	LLVMFuzzerInitialize(&argc, &argv);
	signal(SIGPROF, fuzz_on_timeout);
	std::vector<uint8_t> data;
	for (const std::string &path : files) {
		if (!fuzz_read_file(path.c_str(), data)) {
			fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
			return 2;
		}
		fuzz_current_input = path.c_str();
		if (timeout > 0) {
			fuzz_cpu_limit(timeout);
		}
		// A copy of exactly the input's size, so a read past its end is
		// caught by AddressSanitizer as it is under libFuzzer.
		uint8_t *copy = (uint8_t *)malloc(data.size() ? data.size() : 1);
		if (!data.empty()) {
			memcpy(copy, data.data(), data.size());
		}
		LLVMFuzzerTestOneInput(copy, data.size());
		free(copy);
		fuzz_cpu_limit(0);
	}
	printf("fuzz_%s: executed %zu inputs\n", fuzz_selected->name, files.size());
	return 0;
}

#endif
