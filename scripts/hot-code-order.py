#!/usr/bin/env python3
"""Writes modules/ovscript/hot_code.ld, the order in which the release build
lays out the script interpreter's hot code, from callgrind profiles.

    hot-code-order.py [--cut SHARE] [--loop-offset OFFSET] ENGINE OUT.ld PROFILE...

Each PROFILE is a callgrind output of one workload, made with
`valgrind --tool=callgrind --demangle=no` (mangled names are what the
linker matches). Every workload counts alike: a function's weight in one
profile is its share of that profile's instructions, and its rank is the sum
of its weights over all of them. A function is laid out when its weight in
at least one profile reaches SHARE (0.0005 by default), so a helper that only
one kind of script reaches still lands beside the others. Functions not
defined in ENGINE (the benchmarks' own code, shared libraries) are left out.

The dispatch loop comes first, OFFSET bytes (48 by default) past the block's
page boundary, then the rest by rank, hottest first. Where the loop starts
within a 64-byte line moves how its handlers fall into the processor's fetch
windows, and with that loop-bound scripts by up to a tenth (all four 16-byte
positions measured on the loop as it stood: 0 and 16 were the slow ones);
measure again, with scripts/layout-spread.sh and the rows it names, when the
loop has changed much. A
function's parts that the compiler took as never run (its ".cold" part, in
.text.unlikely) stay with the rest of the cold code.

To refresh the list after the interpreter changed (names that no longer
exist are harmless: the linker matches nothing for them), profile a broad set
of workloads, for example the smallest size of every game of bench_modules:

    for row in $(build/release/bench/modules/bench_modules --benchmark_list_tests \\
                 | grep '^BM_OVScript/game_' | awk -F_ '{n=$0; sub(/_[0-9]+$/, "", n);
                   if (!(n in s)) { s[n] = 1; print }}'); do
      valgrind --tool=callgrind --demangle=no --toggle-collect='*run_game_ov*' \\
        --callgrind-out-file=/tmp/prof/${row#BM_OVScript/}.cg \\
        build/release/bench/modules/bench_modules --benchmark_filter="^$row\\$" \\
        --benchmark_min_time=0.001
    done
    scripts/hot-code-order.py build/release/orvane modules/ovscript/hot_code.ld /tmp/prof/*.cg
"""

import argparse
import collections
import re
import subprocess
import sys

LOOP = '_ZN10OVFunction5_callEP10OVInstancePPK7VariantiRNS2_9CallErrorEPNS_9CallStateEPKNS_4LentE'
LINE = re.compile(r'^\s*([\d,]+)\s+\([^)]*\)\s+(\S+)\s+\[([^\]]*)\]\s*$')


def engine_functions(engine):
    """{function: every name at its address}: a constructor or destructor
    is profiled under one of its names (C1, D1) while its section carries
    another (C2, D2), of which the first is an alias."""
    out = subprocess.run(['nm', '--defined-only', engine], capture_output=True, text=True, check=True).stdout
    at = collections.defaultdict(set)
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'tTwW':
            at[parts[0]].add(parts[2].split('.')[0])
    known = {}
    for names in at.values():
        for n in names:
            known[n] = sorted(set(known.get(n, [])) | names)
    return known


def self_costs(profile):
    """{function: instructions} of one profile, clones folded into their
    function, .cold parts left out."""
    out = subprocess.run(['callgrind_annotate', '--threshold=100', profile], capture_output=True, text=True, check=True).stdout
    costs = collections.Counter()
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        name = re.sub(r"'\d+$", '', m.group(2).rsplit(':', 1)[-1])
        if name.endswith('.cold'):
            continue
        costs[name.split('.')[0]] += int(m.group(1).replace(',', ''))
    return costs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cut', type=float, default=0.0005)
    ap.add_argument('--loop-offset', type=int, default=48)
    ap.add_argument('engine')
    ap.add_argument('out')
    ap.add_argument('profiles', nargs='+')
    args = ap.parse_args()
    known = engine_functions(args.engine)
    rank = collections.Counter()
    peak = collections.Counter()
    for p in args.profiles:
        costs = self_costs(p)
        total = sum(costs.values())
        if not total:
            continue
        for name, c in costs.items():
            if name not in known:
                continue
            w = c / total
            rank[name] += w
            peak[name] = max(peak[name], w)
    order = [n for n, _ in sorted(rank.items(), key=lambda kv: (-kv[1], kv[0])) if peak[n] >= args.cut and n != LOOP]
    with open(args.out, 'w') as f:
        f.write('/* The script interpreter\'s hot code, in the order the release build lays\n'
                '   it out: the dispatch loop (%d bytes into its page), then the functions\n'
                '   it reaches on every step or call, hottest first. Written by\n'
                '   scripts/hot-code-order.py from callgrind profiles of %d workloads\n'
                '   (%d functions); see there to refresh it. This script only adds to the\n'
                '   linker\'s default one: the block goes before .text, on a page boundary,\n'
                '   so its place in the instruction cache does not move when unrelated\n'
                '   code grows or the link order changes. A name that matches nothing is\n'
                '   harmless. */\n' % (args.loop_offset, len(args.profiles), len(order) + 1))
        f.write('SECTIONS\n{\n  .text.interp ALIGN(4096) :\n  {\n')
        if args.loop_offset:
            f.write('    . = . + %d;\n' % args.loop_offset)
        for n in [LOOP] + order:
            f.write('    *(%s)\n' % ' '.join('.text.%s .text.%s.*' % (a, a) for a in known.get(n, [n])))
        f.write('  }\n}\nINSERT BEFORE .text;\n')
    print('%d functions' % (len(order) + 1), file=sys.stderr)


if __name__ == '__main__':
    main()
