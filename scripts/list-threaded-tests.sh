#!/usr/bin/env bash
# Prints the test files whose suites start a thread of their own: the list
# tests/threaded_tests.cmake keeps for the ThreadSanitizer build CI runs.
#
# Runs every ctest entry of a built sanitized tree (build/test by default,
# after `make build-test`) once with a small preloaded library that notes
# the first thread each test process starts whose entry point is not in
# Mesa's driver (its shader and disk-cache threads are not the engine's),
# then maps the suites that did to the files that define them. With --check
# it prints nothing else and fails, naming them, when a file it finds is not
# in tests/threaded_tests.cmake (CI runs it so, `make check-threaded-tests`).
#   usage: scripts/list-threaded-tests.sh [--check] [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
build="$(cd "${1:-$root/build/test}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/first_thread.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int noted = 0;

int pthread_create(pthread_t *p_thread, const pthread_attr_t *p_attr, void *(*p_start)(void *), void *p_arg) {
	static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
	if (!real)
		real = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(RTLD_NEXT, "pthread_create");
	Dl_info info;
	const char *module = dladdr((void *)p_start, &info) && info.dli_fname ? info.dli_fname : "";
	int mesa = strstr(module, "dri") || strstr(module, "gallium") || strstr(module, "LLVM") || strstr(module, "libGL");
	const char *log = getenv("FIRST_THREAD_LOG");
	if (!mesa && log && !__atomic_exchange_n(&noted, 1, __ATOMIC_SEQ_CST)) {
		char cmdline[4096];
		int fd = open("/proc/self/cmdline", O_RDONLY);
		ssize_t n = fd >= 0 ? read(fd, cmdline, sizeof(cmdline) - 2) : 0;
		if (fd >= 0)
			close(fd);
		if (n < 0)
			n = 0;
		for (ssize_t i = 0; i < n; i++)
			if (!cmdline[i])
				cmdline[i] = ' ';
		cmdline[n] = '\n';
		int out = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
		if (out >= 0) {
			ssize_t ignored = write(out, cmdline, n + 1);
			(void)ignored;
			close(out);
		}
	}
	return real(p_thread, p_attr, p_start, p_arg);
}
EOF
cc -shared -fPIC -O1 -o "$work/first_thread.so" "$work/first_thread.c" -ldl

# The sanitizers' run-time must come first among the libraries unless told
# otherwise; leaks are not what this run is about.
(cd "$build" && FIRST_THREAD_LOG="$work/log" LD_PRELOAD="$work/first_thread.so" \
  ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:intercept_tls_get_addr=0 \
  LP_NUM_THREADS=0 CI=true ctest --timeout 600 -j"$(nproc)" >"$work/ctest.log" 2>&1) || true

# "<exe> --gtest_filter=Suite.*" or "=Suite.Test"; a parameterised suite is
# "Prefix/Suite", a typed one "Suite/0".
touch "$work/log"
{ grep -o -- '_tests --gtest_filter=[^ .]*' "$work/log" || true; } | sed 's/.*=//' |
  awk -F/ '{ name = ""; for (i = 1; i <= NF; i++) if ($i !~ /^[0-9]+$/) name = $i; print name }' | sort -u |
  while read -r suite; do
    grep -rlE "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(${suite}," "$root/tests" --include='*.cpp' || true
  done | sed "s|^$root/tests/||" | sort -u >"$work/threaded"

if ! $check; then
  cat "$work/threaded"
  exit 0
fi
# The list's entries: the indented paths of ORVANE_THREADED_TESTS.
sed -n 's/^[[:space:]]\+\([^[:space:]#]*\.cpp\)[[:space:]]*$/\1/p' "$root/tests/threaded_tests.cmake" | sort -u >"$work/listed"
missing=$(comm -23 "$work/threaded" "$work/listed")
if [ -n "$missing" ]; then
  for file in $missing; do
    echo "tests/$file starts threads and is not in tests/threaded_tests.cmake" >&2
  done
  exit 1
fi
echo "every test file that starts threads is in tests/threaded_tests.cmake ($(wc -l <"$work/threaded") files)"
