# The README's commands. Each configuration has its own folder under build/.
NPROC := $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE := cmake -G Ninja -S .
FUZZ_SECONDS ?= 30

.PHONY: run test test-tsan clang-check bench fuzz deps deps-run build-test build-bench build-fuzz format clean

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

# A subset of the tests (tests/core/CMakeLists.txt) under ThreadSanitizer,
# Mesa's threads suppressed (scripts/tsan.supp): a new data race or lock-order
# inversion in the core fails it.
test-tsan: deps
	@$(CMAKE) -B build/tsan -DCMAKE_BUILD_TYPE=Thread -DORVANE_WERROR=ON -DORVANE_TESTS=ON >/dev/null
	@cmake --build build/tsan --target core_tsan_tests
	@cd build/tsan && ctest --output-on-failure --timeout 600 -R '^tsan:'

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
