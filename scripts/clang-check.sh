#!/usr/bin/env bash
# Compiles every source of the engine, its benchmarks and its fuzz targets
# (the test configuration's, without the test programs) with clang and the
# project's warnings as errors, front end only: clang's own warnings
# (-Wchar-subscripts and the like) fail here rather than first in
# `make build-fuzz`. No objects are written, so it costs a fraction of a
# build.
#   clang-check.sh [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/clang-check"
jobs=${1:-$(nproc)}
CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug \
	-DORVANE_WERROR=ON -DORVANE_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The batches CMake's unity build compiles are written at build time; the
# configure step above writes them too, so the commands below find them.
python3 - "$dir/compile_commands.json" "$jobs" <<'EOF'
import json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

# The test programs are left out: the clang fuzz build does not compile them.
commands = [c for c in json.load(open(sys.argv[1])) if "/tests/" not in c["file"]]
jobs = int(sys.argv[2])
# A precompiled header is made first, as the build makes it (its sources
# parse the header once and instantiate its templates once); the sources
# that use it then read it rather than the headers' text.
# A source that uses a test program's header (an engine file a test program
# compiles itself) includes that header as text instead.
headers = [c for c in commands if c["file"].endswith("cmake_pch.hxx.cxx")]
commands = [c for c in commands if c not in headers]
made = {os.path.join(c["directory"], c["file"][:-len(".cxx")] + ".pch") for c in headers}

def check(entry, make_pch=False):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop the cache launcher and the dependency-file options, and the output
    # unless this makes a precompiled header.
    while args and not args[0].endswith(("clang", "clang++")):
        args.pop(0)
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-MF", "-MT", "-MQ") or (a == "-o" and not make_pch):
            i += 2
            continue
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include-pch" \
                and os.path.join(entry["directory"], args[i + 3]) not in made:
            i += 4
            continue
        if a not in ("-MD", "-MMD", "-Winvalid-pch"):
            out.append(a)
        i += 1
    if not make_pch:
        out.append("-fsyntax-only")
    r = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True, errors="replace")
    return entry["file"], r.returncode, r.stderr

failed = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, code, err in pool.map(lambda e: check(e, True), headers):
        if code != 0:
            failed += 1
            sys.stderr.write(f"== {name}\n{err}")
    for name, code, err in pool.map(check, commands):
        if code != 0:
            failed += 1
            sys.stderr.write(f"== {name}\n{err}")
print(f"clang-check: {len(commands)} sources, {failed} failed")
sys.exit(1 if failed else 0)
EOF
