# The README's commands. Each configuration has its own folder under build/.
NPROC := $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE := cmake -G Ninja -S .
FUZZ_SECONDS ?= 30

.PHONY: run test bench fuzz deps build-test build-bench build-fuzz format clean

deps:
	@bash scripts/install-deps.sh

# A one-line project and the built-in string test: the window opens, 90 fixed
# steps run (about 1.5 s) and the engine quits with exit code 0. Without a
# DISPLAY it runs on a private Xvfb, without a sound card on ALSA's null sink.
RUN_PROJECT := build/run_project
RUN_X := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX")
RUN_SOUND := $(if $(wildcard /dev/snd/pcmC*),,ALSA_CONFIG_PATH=$(CURDIR)/scripts/alsa-null.conf)
run: deps
	@$(CMAKE) -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release --target orvane
	@mkdir -p $(RUN_PROJECT) && printf '[application]\nname="Orvane"\n[display]\nwidth=640\nheight=480\n' > $(RUN_PROJECT)/engine.cfg
	$(RUN_SOUND) $(RUN_X) ./build/release/orvane -path $(RUN_PROJECT) -test string

build-test: deps
	@$(CMAKE) -B build/test -DCMAKE_BUILD_TYPE=Sanitize -DORVANE_WERROR=ON -DORVANE_TESTS=ON >/dev/null
	@cmake --build build/test

# ctest's summary is the last thing printed and its exit code is ours.
test: build-test
	@cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j$(NPROC)

build-bench: deps
	@$(CMAKE) -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON -DORVANE_BENCH=ON >/dev/null
	@cmake --build build/bench --target benchmarks

bench: build-bench
	@set -e; for b in $$(find build/bench/bench -maxdepth 2 -type f -name "bench_*" -perm -u+x | sort); do echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true; done

build-fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -B build/fuzz -DCMAKE_BUILD_TYPE=Fuzz -DORVANE_WERROR=ON -DORVANE_FUZZ=ON >/dev/null
	@cmake --build build/fuzz --target fuzzers

fuzz: build-fuzz
	@bash scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
