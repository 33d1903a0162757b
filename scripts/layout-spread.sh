#!/bin/bash
# How much of a timed figure is code placement: the release build's
# bench_modules linked again several times with the engine's code moved, then
# the chosen benchmarks timed on each link in interleaved rounds on one pinned
# core. Every link runs the same instructions; only where the linker puts
# them differs, so the spread of a row across the links is what placement
# alone does to it, and a change measured by time should be read against it.
#
# A move is padding linked in at one place:
#   front:N  N bytes before the engine's libraries, in .text and again in
#            .text.unlikely (the whole engine moves, as when the benchmarks'
#            own code or any cold code grows)
#   mid:N    N bytes of .text between the script module and the libraries
#            after it (core, servers: the interpreter and the code it calls
#            move apart, as when a function is added to one of them)
#   0        no padding (the build as it is)
# The release build lays the interpreter's hot code out in a block of its own
# before all of these (modules/ovscript/hot_code.ld), which no pad moves: its
# links differ only in the code outside the block. A build configured with
# -DORVANE_HOT_CODE_LAYOUT=OFF shows what placement does without it.
# With SIM=1 each link also runs one benchmark (SIM_FILTER) once under
# callgrind's cache simulation, which is deterministic: the first-level
# instruction cache misses it counts tell links apart without timing noise
# (a model of the cache, not the processor's own).
#
#   usage: scripts/layout-spread.sh [rounds] [moves...]
#          (default 2 rounds; moves "0 front:16 front:1040 mid:48 mid:2064")
#   env:   BUILD=build/release  CORE=2  REPS=3
#          FILTER=<benchmark regex> (default: the game rows and tuned shapes
#          that placement moves most)
#          ORVANE_GAMES_DIR as for bench_modules; BIN=bench_modules|orvane
#          (orvane: links only, for scripts/script-vs-lua.sh ENGINE=...)
#   output: build/layout_spread/<move>/<binary>, the table on stdout
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-2}
shift || true
if [ $# -gt 0 ]; then MOVES=("$@"); else MOVES=(0 front:16 front:1040 mid:48 mid:2064); fi
BUILD=${BUILD:-build/release}
CORE=${CORE:-2}
REPS=${REPS:-3}
BIN=${BIN:-bench_modules}
FILTER=${FILTER:-'BM_OVScript/(game_(yrobin|ypipe|ygen|lookup|strcache|enemies|commands|arrays)_|fib$|fib_27|numeric_loop_1e6|while_loop_1e6|range_loop_alone_1e6)'}
SIM=${SIM:-0}
SIM_FILTER=${SIM_FILTER:-'BM_OVScript/game_ypipe_300000$'}
case $BIN in
bench_modules) target=bench/modules/bench_modules ;;
orvane) target=orvane ;;
*) echo "BIN is bench_modules or orvane" >&2; exit 1 ;;
esac
[ -f "$BUILD/build.ninja" ] || { echo "missing $BUILD: configure the release build first" >&2; exit 1; }
ninja -C "$BUILD" "$target" >/dev/null

work=$PWD/build/layout_spread
mkdir -p "$work"
link_cmd=$(ninja -C "$BUILD" -t commands "$target" | tail -1 | sed 's/^: && //; s/ && :$//')
case $link_cmd in
*" -o $target "*"modules/libmodules.a "*) ;;
*) echo "unexpected link line for $target: $link_cmd" >&2; exit 1 ;;
esac

# pad_object NAME BYTES SECTIONS...: an object holding BYTES of int3 in each
# section named.
pad_object() {
	local name=$1 bytes=$2
	shift 2
	{
		for s in "$@"; do printf '.section %s,"ax",@progbits\n.skip %d, 0xcc\n' "$s" "$bytes"; done
		printf '.section .note.GNU-stack,"",@progbits\n'
	} >"$work/$name.s"
	as "$work/$name.s" -o "$work/$name.o"
}

bins=()
for m in "${MOVES[@]}"; do
	front="" mid=""
	case $m in
	0) ;;
	front:*) pad_object "pad_$m" "${m#front:}" .text .text.unlikely; front="$work/pad_$m.o" ;;
	mid:*) pad_object "pad_$m" "${m#mid:}" .text; mid="$work/pad_$m.o" ;;
	*) echo "unknown move $m (0, front:N or mid:N)" >&2; exit 1 ;;
	esac
	mkdir -p "$work/$m"
	out="$work/$m/$BIN"
	cmd=${link_cmd/ -o $target / $front -o $out }
	cmd=${cmd/ modules\/libmodules.a / modules/libmodules.a $mid }
	(cd "$BUILD" && eval "$cmd")
	bins+=("$out")
	call=$(nm "$out" | awk '/ T _ZN10OVFunction5_callEP10OVInstance/ { print $1 }')
	clear=$(nm "$out" | awk '/ T _ZN7Variant5clearEv$/ { print $1 }')
	# The sizes of the loop's hot part and of the part GCC moved to
	# .text.unlikely (the blocks it takes as never run).
	parts=$(nm -S "$out" | while read -r _ size _ sym; do
		case $sym in
		_ZN10OVFunction5_callEP10OVInstance*.cold) printf ', cold part %d bytes' $((16#$size)) ;;
		_ZN10OVFunction5_callEP10OVInstance*) printf 'hot part %d bytes' $((16#$size)) ;;
		esac
	done)
	echo "link $m: the dispatch loop at 0x$call ($parts), Variant::clear at 0x$clear" >&2
done
[ "$BIN" = bench_modules ] || exit 0

python3 - "$ROUNDS" "$REPS" "$CORE" "$FILTER" "$SIM" "$SIM_FILTER" "${bins[@]}" <<'PY'
import collections, csv, io, os, random, re, statistics, subprocess, sys
rounds, reps, core, filt, sim, sim_filter = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] == '1', sys.argv[6]
bins = sys.argv[7:]
scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}
times = collections.defaultdict(list)
for r in range(rounds):
    order = bins[:]
    random.shuffle(order)
    for b in order:
        p = subprocess.run(['taskset', '-c', core, b, '--benchmark_filter=' + filt,
                            '--benchmark_enable_random_interleaving=true', '--benchmark_repetitions=%d' % reps,
                            '--benchmark_report_aggregates_only=true', '--benchmark_format=csv'],
                           capture_output=True, text=True, check=True)
        for row in csv.DictReader(io.StringIO(p.stdout[p.stdout.find('name,'):])):
            if row['name'].endswith('_median'):
                times[(row['name'][:-7], b)].append(float(row['cpu_time']) * scale[row['time_unit']])
        print('round %d: %s' % (r + 1, b), file=sys.stderr)
moves = [b.split('/')[-2] for b in bins]
rows = sorted({k[0] for k in times})
print('CPU ms, median over rounds of each round\'s median; spread = (max - min) / min')
print('%-36s' % 'row' + ''.join('%12s' % m for m in moves) + '%9s' % 'spread')
for row in rows:
    med = [statistics.median(times[(row, b)]) for b in bins]
    print('%-36s' % row.replace('BM_OVScript/', '') + ''.join('%12.2f' % v for v in med) + '%8.1f%%' % (100 * (max(med) - min(med)) / min(med)))
if sim:
    print('\ncallgrind cache simulation, %s: first-level instruction cache misses' % sim_filter)
    for m, b in zip(moves, bins):
        out = b + '.callgrind'
        subprocess.run(['valgrind', '--tool=callgrind', '--cache-sim=yes', '--callgrind-out-file=' + out, b,
                        '--benchmark_filter=' + sim_filter, '--benchmark_min_time=0.01', '--benchmark_repetitions=1'],
                       capture_output=True, check=True, env=os.environ)
        ann = subprocess.run(['callgrind_annotate', '--show=Ir,I1mr', out], capture_output=True, text=True).stdout
        total = loop = 0
        for line in ann.splitlines():
            f = re.match(r'\s*([\d,]+)\s+(?:\([^)]*\)\s+)?([\d,]+)\s+(?:\([^)]*\)\s+)?(.*)', line)
            if not f:
                continue
            misses = int(f.group(2).replace(',', ''))
            if 'PROGRAM TOTALS' in f.group(3):
                total = misses
            elif 'OVFunction::_call(OVInstance' in f.group(3):
                loop += misses
        print('%-12s %12d in all, %12d in the dispatch loop' % (m, total, loop))
PY
