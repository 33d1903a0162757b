#!/bin/bash
# Whole processes: the engine running OVScript programs beside the lua5.4
# program running their Lua twins, each work done once per process, and
# LuaJIT (the luajit program) running the same Lua as the far mark.
#
# Cases (the same work on every side; every program prints one checksum),
# most at three sizes:
#   fib32, fib34, fib36        recursive fib(n)
#   while1e7, while3e7, while8e7
#                              a `while` loop of n steps / Lua's `while`
#   range1e7, range3e7, range8e7
#                              `for i in range(n)`, the same body / Lua's
#                              numeric `for`
#   methods1e7, methods2e7, methods3e7
#                              n method calls on an object of an inner class
#                              / on a table with a metatable
#   sort        2e6 pseudo-random ints appended, sorted and sampled /
#               appends to a table and table.sort
#   strings     5e4 one-character appends to a string / `..`
#   dict        3e6 int keys filled, then looked up / a table
#   dict_loops  the dict case's two loops with the dictionary taken out (a
#               local written and read instead): what the loops alone cost
#   dict_str    2e5 string keys ("k" .. i) filled, then looked up
#   empty       prints 0 and ends: each side's start-up and shutdown
#   games       every workload of bench/modules/ovscript/games at its three
#               sizes (see GAME_CASES below)
# The engine runs an `extends MainLoop` script given with -script, which does
# its work in _initialize and ends at the first iteration, on one private
# Xvfb (the engine always opens a window), sound to ALSA's null sink when the
# machine has no sound card. Each process is pinned to one core (CORE, 2 by
# default; Xvfb is left unpinned); its CPU time (all threads, user and
# system), wall-clock time, peak resident memory and minor page faults are
# taken. Rounds interleave the sides and every case; a side's figure for a
# case is the median over rounds of (case - that round's empty figure of the
# same side). A round's empty figure is the median of EMPTY_RUNS empty runs
# (5 by default) made at the round's start, the sides alternating: the
# engine's empty process costs about as much as a small case's work, and one
# run of it varied by a third from round to round, which one run per round
# put whole into every case's figure. On a busy machine the CPU figures are
# the steadier ones. A second CPU table takes minima instead: each side's
# fastest run of a case less its fastest empty run, the least load the
# rounds saw on either. The memory table gives what each case adds to the
# empty process: for the two dictionary cases, its bytes per key.
# Before timing, each case's printed checksums are compared; a side that
# differs is reported and the script exits 1 at the end.
#   usage: scripts/script-vs-lua.sh [rounds] [cases...]   (default 5 rounds,
#          every case; after cmake --build build/release --target orvane;
#          LUAJIT= leaves LuaJIT out; EMPTY_RUNS=n empty runs per side and
#          round; BASE_ENGINE=path/to/orvane adds an
#          earlier engine build as a fourth side, alternating with the others,
#          so a change is measured against its base in the same rounds;
#          GAMES_DIR=folder takes the games workloads from another folder:
#          bench/modules/ovscript/games/scene holds those that need the scene
#          classes, which the in-process bench does not have)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
shift || true
CORE=${CORE:-2}
EMPTY_RUNS=${EMPTY_RUNS:-5}
ENGINE=${ENGINE:-build/release/orvane}
LUAJIT=${LUAJIT-luajit}
BASE_ENGINE=${BASE_ENGINE:-}
[ -z "$BASE_ENGINE" ] || [ -x "$BASE_ENGINE" ] || { echo "missing $BASE_ENGINE" >&2; exit 1; }
[ -x "$ENGINE" ] || { echo "missing $ENGINE: build the release engine first" >&2; exit 1; }
command -v lua5.4 >/dev/null || { echo "missing lua5.4: scripts/install-deps.sh all installs it" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (GNU time): scripts/install-deps.sh all installs it" >&2; exit 1; }
if [ -n "$LUAJIT" ] && ! command -v "$LUAJIT" >/dev/null; then
	echo "no $LUAJIT (scripts/install-deps.sh all installs it): LuaJIT left out" >&2
	LUAJIT=
fi
ALL_CASES=(fib32 fib34 fib36 while1e7 while3e7 while8e7 range1e7 range3e7 range8e7 methods1e7 methods2e7 methods3e7 sort strings dict dict_loops dict_str)
if [ $# -gt 0 ]; then CASES=("$@"); else CASES=("${ALL_CASES[@]}"); fi

work=build/script_vs_lua
mkdir -p "$work"
printf '[application]\nname="Script beside Lua"\n[display]\nwidth=64\nheight=64\n' >"$work/engine.cfg"

# ov_program NAME BODY: an engine program whose _initialize runs BODY
# (lines indented one tab, ending with `print(...)`), with the helpers all
# programs share.
ov_program() {
	cat >"$work/$1.ov" <<EOF
extends MainLoop

class Acc:
	var total = 0
	func add(v):
		total = (total + v) % 1000003

func fib(n):
	if n < 2:
		return n
	return fib(n - 1) + fib(n - 2)

func _initialize():
$2

func _iteration(delta):
	return true
EOF
}

# The Lua twin, for lua5.4 and LuaJIT alike (every value stays an integer
# below 2^53, so both print the same digits).
lua_program() {
	cat >"$work/$1.lua" <<EOF
local function fib(n)
	if n < 2 then return n end
	return fib(n - 1) + fib(n - 2)
end
local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v) self.total = (self.total + v) % 1000003 end
$2
EOF
}

ov_program empty '	print(0)'
lua_program empty 'print(0)'

for n in 32 34 36; do
	ov_program "fib$n" "	print(fib($n))"
	lua_program "fib$n" "print(fib($n))"
done

# size 3e7: the count as digits.
size() { python3 -c "import sys; print(int(float(sys.argv[1])))" "$1"; }

for n in 1e7 3e7 8e7; do
	ov_program "while$n" "	var s = 0
	var i = 0
	while i < $(size "$n"):
		s = (s + i % 1000 * 7 + i % 13) % 1000003
		i += 1
	print(s)"
	lua_program "while$n" "local s = 0
local i = 0
while i < $(size "$n") do
	s = (s + i % 1000 * 7 + i % 13) % 1000003
	i = i + 1
end
print(s)"

	ov_program "range$n" "	var s = 0
	for i in range($(size "$n")):
		s = (s + i % 1000 * 7 + i % 13) % 1000003
	print(s)"
	lua_program "range$n" "local s = 0
for i = 0, $(size "$n") - 1 do
	s = (s + i % 1000 * 7 + i % 13) % 1000003
end
print(s)"
done

for n in 1e7 2e7 3e7; do
	ov_program "methods$n" "	var o = Acc.new()
	for i in range($(size "$n")):
		o.add(i)
	print(o.total)"
	lua_program "methods$n" "local o = Acc.new()
for i = 0, $(size "$n") - 1 do o:add(i) end
print(o.total)"
done

ov_program sort '	var n = 2000000
	var a = []
	var x = 12345
	for i in range(n):
		x = (x * 1103 + 12345) % 65536
		a.push_back(x)
	a.sort()
	var s = 0
	for i in range(0, n, 7):
		s = (s + a[i] * (i % 13)) % 1000003
	print(s)'
lua_program sort 'local n = 2000000
local a = {}
local x = 12345
for i = 0, n - 1 do
	x = (x * 1103 + 12345) % 65536
	a[#a + 1] = x
end
table.sort(a)
local s = 0
for i = 0, n - 1, 7 do s = (s + a[i + 1] * (i % 13)) % 1000003 end
print(s)'

ov_program strings '	var s = ""
	for i in range(50000):
		s += str(i % 10)
	print(s.length())'
lua_program strings 'local s = ""
for i = 0, 50000 - 1 do s = s .. tostring(i % 10) end
print(#s)'

ov_program dict '	var n = 3000000
	var d = {}
	for i in range(n):
		d[i] = i * 2
	var s = 0
	for i in range(n):
		s = (s + d[i]) % 1000003
	print(s)'
lua_program dict 'local n = 3000000
local d = {}
for i = 0, n - 1 do d[i] = i * 2 end
local s = 0
for i = 0, n - 1 do s = (s + d[i]) % 1000003 end
print(s)'

ov_program dict_loops '	var n = 3000000
	var d = 0
	for i in range(n):
		d = i * 2
	var s = 0
	for i in range(n):
		s = (s + d) % 1000003
	print(s)'
lua_program dict_loops 'local n = 3000000
local d = 0
for i = 0, n - 1 do d = i * 2 end
local s = 0
for i = 0, n - 1 do s = (s + d) % 1000003 end
print(s)'

ov_program dict_str '	var n = 200000
	var d = {}
	for i in range(n):
		d["k" + str(i)] = i
	var s = 0
	for i in range(n):
		s = (s + d["k" + str(i)]) % 1000003
	print(s)'
lua_program dict_str 'local n = 200000
local d = {}
for i = 0, n - 1 do d["k" .. i] = i end
local s = 0
for i = 0, n - 1 do s = (s + d["k" .. i]) % 1000003 end
print(s)'

# The workloads of the kinds of code games run (bench/modules/ovscript/games,
# also run in process by bench_modules): each NAME.ov and NAME.lua defines
# run(n), which returns a checksum; the case NAME_SIZE runs it once at each
# size of the .ov file's "# sizes:" line. The case name `games` stands for
# all of them.
GAMES_DIR=${GAMES_DIR:-bench/modules/ovscript/games}
GAME_CASES=()
for ov in "$GAMES_DIR"/*.ov; do
	name=$(basename "$ov" .ov)
	for n in $(sed -n 's/^# sizes: //p' "$ov"); do
		c="${name}_$n"
		GAME_CASES+=("$c")
		{
			echo "extends MainLoop"
			cat "$ov"
			printf '\nfunc _initialize():\n\tprint(run(%s))\n\nfunc _iteration(delta):\n\treturn true\n' "$n"
		} >"$work/$c.ov"
		{
			cat "${ov%.ov}.lua"
			echo "print(run($n))"
		} >"$work/$c.lua"
	done
done
expanded=()
for c in "${CASES[@]}"; do
	if [ "$c" = games ]; then expanded+=("${GAME_CASES[@]}"); else expanded+=("$c"); fi
done
CASES=("${expanded[@]}")

# Keys of the two dictionary cases, for their bytes per key.
declare -A KEYS=([dict]=3000000 [dict_str]=200000)

# run_timed CMD...: prints "CPU_US WALL_US MAXRSS_KB MINFLT CHECKSUM" for one
# pinned process: its CPU time (user + system, all threads) and wall-clock
# time in microseconds, its peak resident memory and minor page faults, and
# the program's last output line that is a bare number. The memory figures
# are GNU time's for the program alone: the kernel's count for a child of
# this script would include the script's own pages, which the child holds
# until it starts the program.
run_timed() {
	python3 - "$CORE" "$@" <<'PY'
import os, re, subprocess, sys, tempfile, time
core, cmd = sys.argv[1], sys.argv[2:]
with tempfile.NamedTemporaryFile("r") as mem:
    t0 = time.monotonic()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M %R", "-o", mem.name, "taskset", "-c", core] + cmd,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, _, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - t0
    maxrss, minflt = mem.read().split()[-2:]
cpu = usage.ru_utime + usage.ru_stime
nums = [l for l in out.decode("utf-8", "replace").splitlines() if re.fullmatch(r"-?[0-9]+", l)]
print(int(cpu * 1e6), int(wall * 1e6), maxrss, minflt, nums[-1] if nums else "")
PY
}
# run SIDE NAME
run() {
	case "$1" in
		ov) run_timed "$ENGINE" -path "$work" -script "res://$2.ov" ;;
		lua) run_timed lua5.4 "$work/$2.lua" ;;
		jit) run_timed "$LUAJIT" "$work/$2.lua" ;;
		base) run_timed "$BASE_ENGINE" -path "$work" -script "res://$2.ov" ;;
	esac
}

# Whole units (us, KB, faults): awk's plain print of a mean of two counts
# past 10^6 would give six digits in exponent form.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	export LP_NUM_THREADS=0 vblank_mode=0
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	local sides=(ov lua)
	[ -n "$LUAJIT" ] && sides+=(jit)
	[ -n "$BASE_ENGINE" ] && sides+=(base)
	local failed=0 c r s
	declare -A sum checksum
	for c in empty "${CASES[@]}"; do
		for s in "${sides[@]}"; do
			read -r _ _ _ _ sum[$s] <<<"$(run "$s" "$c")"
		done
		for s in "${sides[@]}"; do
			if [ -z "${sum[$s]}" ] || [ "${sum[$s]}" != "${sum[lua]}" ]; then
				echo "$c: checksums differ: $s '${sum[$s]}', Lua '${sum[lua]}'" >&2
				failed=1
			fi
		done
		checksum[$c]=${sum[lua]}
	done
	# Per round: the case minus the same round's empty run of that side.
	declare -A cpu wall rss flt e_cpu e_wall e_rss e_flt each_empty whole
	local tc tw tr tf
	for r in $(seq "$ROUNDS"); do
		declare -A r_cpu=() r_wall=() r_rss=() r_flt=()
		for _ in $(seq "$EMPTY_RUNS"); do
			for s in "${sides[@]}"; do
				read -r tc tw tr tf _ <<<"$(run "$s" empty)"
				r_cpu[$s]+="$tc "
				r_wall[$s]+="$tw "
				r_rss[$s]+="$tr "
				r_flt[$s]+="$tf "
				each_empty[$s]+="$tc "
			done
		done
		for s in "${sides[@]}"; do
			e_cpu[$s]=$(printf '%s\n' ${r_cpu[$s]} | median)
			e_wall[$s]=$(printf '%s\n' ${r_wall[$s]} | median)
			e_rss[$s]=$(printf '%s\n' ${r_rss[$s]} | median)
			e_flt[$s]=$(printf '%s\n' ${r_flt[$s]} | median)
			cpu[$s,empty]+="${e_cpu[$s]} "
			wall[$s,empty]+="${e_wall[$s]} "
			rss[$s,empty]+="${e_rss[$s]} "
			flt[$s,empty]+="${e_flt[$s]} "
		done
		for c in "${CASES[@]}"; do
			for s in "${sides[@]}"; do
				read -r tc tw tr tf _ <<<"$(run "$s" "$c")"
				whole[$s,$c]+="$tc "
				cpu[$s,$c]+="$((tc - e_cpu[$s])) "
				wall[$s,$c]+="$((tw - e_wall[$s])) "
				rss[$s,$c]+="$((tr - e_rss[$s])) "
				flt[$s,$c]+="$((tf - e_flt[$s])) "
			done
		done
	done
	med() { printf '%s\n' $1 | median; }
	ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1000 }'; }
	ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
	echo "$ROUNDS rounds on core $CORE; ms of work per case (the process minus the same round's empty process), medians over rounds:"
	printf '%-19s %9s %9s %6s   %9s %9s %6s' case "OV cpu" "Lua cpu" ratio "OV wall" "Lua wall" ratio
	[ -n "$LUAJIT" ] && printf '   %9s %9s' "JIT cpu" "JIT wall"
	[ -n "$BASE_ENGINE" ] && printf '   %9s %6s %6s' "base cpu" "b/Lua" "OV/b"
	printf '   %s\n' checksum
	local a b aw bw
	for c in empty "${CASES[@]}"; do
		a=$(med "${cpu[ov,$c]}")
		b=$(med "${cpu[lua,$c]}")
		aw=$(med "${wall[ov,$c]}")
		bw=$(med "${wall[lua,$c]}")
		if [ "$c" = empty ]; then
			printf '%-19s %9s %9s %6s   %9s %9s %6s' "$c" "$(ms "$a")" "$(ms "$b")" - "$(ms "$aw")" "$(ms "$bw")" -
		else
			printf '%-19s %9s %9s %6s   %9s %9s %6s' "$c" "$(ms "$a")" "$(ms "$b")" "$(ratio "$a" "$b")" \
				"$(ms "$aw")" "$(ms "$bw")" "$(ratio "$aw" "$bw")"
		fi
		[ -n "$LUAJIT" ] && printf '   %9s %9s' "$(ms "$(med "${cpu[jit,$c]}")")" "$(ms "$(med "${wall[jit,$c]}")")"
		if [ -n "$BASE_ENGINE" ]; then
			local bc
			bc=$(med "${cpu[base,$c]}")
			printf '   %9s %6s %6s' "$(ms "$bc")" "$( [ "$c" != empty ] && ratio "$bc" "$b" || echo -)" "$( [ "$c" != empty ] && ratio "$a" "$bc" || echo -)"
		fi
		printf '   %s\n' "${checksum[$c]}"
	done
	echo "(the empty row is the whole empty process: the median over rounds of each round's median of $EMPTY_RUNS runs)"
	# Each round's own ratio, its two sides measured minutes apart at most:
	# steadier than the ratio of medians while the machine's load drifts.
	paired() {
		awk -v a="$1" -v b="$2" 'BEGIN {
			n = split(a, x, " "); split(b, y, " "); k = 0
			for (i = 1; i <= n; i++) if (y[i] > 0) r[++k] = x[i] / y[i]
			if (k == 0) { printf "-"; exit }
			for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
			m = (k % 2) ? r[(k + 1) / 2] : (r[k / 2] + r[k / 2 + 1]) / 2
			printf "%.2f [%.2f-%.2f]", m, r[1], r[k]
		}'
	}
	echo "CPU ratios of each round, median [min-max] over rounds:"
	printf '%-19s %20s' case "OV/Lua"
	[ -n "$BASE_ENGINE" ] && printf ' %20s %20s' "base/Lua" "OV/base"
	printf '\n'
	for c in "${CASES[@]}"; do
		printf '%-19s %20s' "$c" "$(paired "${cpu[ov,$c]}" "${cpu[lua,$c]}")"
		[ -n "$BASE_ENGINE" ] && printf ' %20s %20s' "$(paired "${cpu[base,$c]}" "${cpu[lua,$c]}")" "$(paired "${cpu[ov,$c]}" "${cpu[base,$c]}")"
		printf '\n'
	done
	for s in "${sides[@]}"; do
		printf '  every empty run of %s, CPU ms: min %s, median %s, max %s; the rounds'"'"' empty figures: %s\n' "$s" \
			"$(ms "$(printf '%s\n' ${each_empty[$s]} | sort -n | head -1)")" "$(ms "$(printf '%s\n' ${each_empty[$s]} | median)")" \
			"$(ms "$(printf '%s\n' ${each_empty[$s]} | sort -n | tail -1)")" "$(for v in ${cpu[$s,empty]}; do printf '%s ' "$(ms "$v")"; done)"
	done
	# Load on the machine only ever adds time, so each side's fastest case
	# run less its fastest empty run is the work with the least of it: for
	# a case whose work is smaller than the empty process's spread from
	# run to run, a steadier figure than the medians above.
	smallest() { printf '%s\n' $1 | sort -n | head -1; }
	echo "CPU ms of work by minima (each side's fastest run of the case less its fastest empty run):"
	printf '%-19s %9s %9s %6s' case "OV cpu" "Lua cpu" ratio
	[ -n "$LUAJIT" ] && printf '   %9s' "JIT cpu"
	[ -n "$BASE_ENGINE" ] && printf '   %9s %6s %6s' "base cpu" "b/Lua" "OV/b"
	printf '\n'
	local mo ml mb
	for c in "${CASES[@]}"; do
		mo=$(($(smallest "${whole[ov,$c]}") - $(smallest "${each_empty[ov]}")))
		ml=$(($(smallest "${whole[lua,$c]}") - $(smallest "${each_empty[lua]}")))
		printf '%-19s %9s %9s %6s' "$c" "$(ms "$mo")" "$(ms "$ml")" "$(ratio "$mo" "$ml")"
		[ -n "$LUAJIT" ] && printf '   %9s' "$(ms "$(($(smallest "${whole[jit,$c]}") - $(smallest "${each_empty[jit]}")))")"
		if [ -n "$BASE_ENGINE" ]; then
			mb=$(($(smallest "${whole[base,$c]}") - $(smallest "${each_empty[base]}")))
			printf '   %9s %6s %6s' "$(ms "$mb")" "$(ratio "$mb" "$ml")" "$(ratio "$mo" "$mb")"
		fi
		printf '\n'
	done
	echo "memory each case adds to the empty process, medians over rounds: peak resident MB, minor page faults (bytes per key for the dictionaries):"
	printf '%-19s %9s %9s %6s   %9s %9s %6s   %s\n' case "OV MB" "Lua MB" ratio "OV flt" "Lua flt" ratio "B/key OV, Lua"
	local ro rl fo fl keys
	for c in empty "${CASES[@]}"; do
		ro=$(med "${rss[ov,$c]}")
		rl=$(med "${rss[lua,$c]}")
		fo=$(med "${flt[ov,$c]}")
		fl=$(med "${flt[lua,$c]}")
		keys=${KEYS[$c]:-}
		# Ratios only of what a case adds that is well above the rounds' spread.
		printf '%-19s %9s %9s %6s   %9s %9s %6s   %s\n' "$c" "$(awk -v v="$ro" 'BEGIN { printf "%.1f", v / 1024 }')" \
			"$(awk -v v="$rl" 'BEGIN { printf "%.1f", v / 1024 }')" "$( [ "$c" != empty ] && [ "$rl" -gt 4096 ] && ratio "$ro" "$rl" || echo -)" \
			"$fo" "$fl" "$( [ "$c" != empty ] && [ "$fl" -gt 1000 ] && ratio "$fo" "$fl" || echo -)" \
			"$( [ -n "$keys" ] && awk -v a="$ro" -v b="$rl" -v k="$keys" 'BEGIN { printf "%.1f, %.1f", a * 1024 / k, b * 1024 / k }')${BASE_ENGINE:+   base $(med "${rss[base,$c]}") KB, $(med "${flt[base,$c]}") flt}"
	done
	echo "per round, CPU us (OVScript | Lua${LUAJIT:+ | LuaJIT}${BASE_ENGINE:+ | base}):"
	for c in empty "${CASES[@]}"; do
		echo "  $c: ${cpu[ov,$c]}| ${cpu[lua,$c]}${LUAJIT:+| ${cpu[jit,$c]}}${BASE_ENGINE:+| ${cpu[base,$c]}}"
	done
	return "$failed"
}

if [ -n "${ORVANE_SCRIPT_VS_LUA_INNER:-}" ]; then
	measure
else
	ORVANE_SCRIPT_VS_LUA_INNER=1 xvfb-run -a -s "-screen 0 640x480x24" "$0" "$ROUNDS" "${CASES[@]}"
fi
