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
import json, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

# The test programs are left out: the clang fuzz build does not compile them.
commands = [c for c in json.load(open(sys.argv[1])) if "/tests/" not in c["file"]]
jobs = int(sys.argv[2])

def check(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop the cache launcher and the output and dependency-file options.
    while args and not args[0].endswith(("clang", "clang++")):
        args.pop(0)
    # A precompiled header is made at build time: the header it is made
    # from is included as text instead.
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] == "-include-pch":
            i += 4
            continue
        if a not in ("-MD", "-MMD", "-Winvalid-pch"):
            out.append(a)
        i += 1
    out.append("-fsyntax-only")
    r = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True, errors="replace")
    return entry["file"], r.returncode, r.stderr

failed = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, code, err in pool.map(check, commands):
        if code != 0:
            failed += 1
            sys.stderr.write(f"== {name}\n{err}")
print(f"clang-check: {len(commands)} sources, {failed} failed")
sys.exit(1 if failed else 0)
EOF
