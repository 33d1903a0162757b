# The README's commands. Each configuration has its own folder under build/.
NPROC := $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE := cmake -G Ninja -S .
FUZZ_SECONDS ?= 30

.PHONY: run test check-threaded-tests test-tsan test-tsan-all clang-check bench fuzz deps deps-run build-test build-bench build-fuzz format clean

# Everything: the engine's build and every test, benchmark and fuzzing
# reference. `make run` installs only what building and playing needs.
deps:
	@bash scripts/install-deps.sh all

deps-run:
	@bash scripts/install-deps.sh run

# The demo game (demo/, see the README). With a DISPLAY it opens the game's
# window and plays until the window is closed or Escape is pressed. Without
# one it plays a few scripted seconds on a private Xvfb, saves a screenshot
# as build/demo-screenshot.png, prints its path and exits with the game's
# exit code (0). Without a sound card the sound goes to ALSA's null sink.
run: deps-run
	@$(CMAKE) -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release --target orvane
	@bash scripts/run-demo.sh

build-test: deps
	@$(CMAKE) -B build/test -DCMAKE_BUILD_TYPE=Sanitize -DORVANE_WERROR=ON -DORVANE_TESTS=ON >/dev/null
	@cmake --build build/test

# ctest's summary is the last thing printed and its exit code is ours.
# --timeout is the limit of the entries that set none of their own (the fuzz
# seed replays and the benchmark listings): a hang fails in minutes.
# Mesa's software renderer draws on the calling thread (LP_NUM_THREADS=0):
# the same pixels, no worker threads for the leak checker to stop at exit,
# and no eight rendering threads per test process competing with the other
# tests for the cores.
# intercept_tls_get_addr=0: the leak check reads the threads' dynamic TLS
# from the loader's own tables instead of tracking __tls_get_addr; the
# tracking kept a stale slot in the GL test processes (Mesa's driver and its
# display opened and closed in-process) and its walk at exit crashed them.
test: build-test
	@cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 LP_NUM_THREADS=0 \
		ctest --output-on-failure --timeout 300 -j$(NPROC)

# After `make test`: fails when a test file whose tests start threads is
# missing from tests/threaded_tests.cmake (the ThreadSanitizer subset).
check-threaded-tests: build-test
	@bash scripts/list-threaded-tests.sh --check build/test

# ThreadSanitizer: the engine and the tests that start threads
# (tests/threaded_tests.cmake: the sound, stream, physics, render, script,
# remote debugger and file system threads, the demo's processes) in
# build/tsan, as CI runs them; `make test-tsan-all` builds and runs every
# test in build/tsan-all. Mesa's own threads are suppressed
# (scripts/tsan.supp); a report ends its process (halt_on_error) and fails
# the test.
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" LP_NUM_THREADS=0
test-tsan: deps
	@$(CMAKE) -B build/tsan -DCMAKE_BUILD_TYPE=Thread -DORVANE_WERROR=ON -DORVANE_TESTS=ON -DORVANE_TSAN_THREADED_ONLY=ON >/dev/null
	@cmake --build build/tsan
	@cd build/tsan && $(TSAN_ENV) ctest --output-on-failure --timeout 900 -j$(NPROC)

test-tsan-all: deps
	@$(CMAKE) -B build/tsan-all -DCMAKE_BUILD_TYPE=Thread -DORVANE_WERROR=ON -DORVANE_TESTS=ON -DORVANE_TSAN_THREADED_ONLY=OFF >/dev/null
	@cmake --build build/tsan-all
	@cd build/tsan-all && $(TSAN_ENV) ctest --output-on-failure --timeout 900 -j$(NPROC)

# The engine, benchmarks and fuzz targets through clang's front end, warnings
# as errors, so the clang fuzz build stays clean.
clang-check: deps
	@bash scripts/clang-check.sh

# The benchmarks share the release engine build with `make run`.
build-bench: deps
	@$(CMAKE) -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANE_BENCH=ON >/dev/null
	@cmake --build build/release --target benchmarks

bench: build-bench
	@set -e; for b in $$(find build/release/bench -maxdepth 2 -type f -name "bench_*" -perm -u+x | sort); do echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true; done

build-fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -B build/fuzz -DCMAKE_BUILD_TYPE=Fuzz -DORVANE_WERROR=ON -DORVANE_FUZZ=ON >/dev/null
	@cmake --build build/fuzz --target fuzzers

fuzz: build-fuzz
	@bash scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
