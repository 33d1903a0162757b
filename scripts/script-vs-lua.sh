#!/bin/bash
# Whole processes: the engine running OVScript programs beside the lua5.4
# program running their Lua twins, each work done once per process.
#
# Cases (the same work on both sides; every program prints one checksum):
#   fib         recursive fib(32)
#   while       a `while` loop of 3e7 steps / Lua's `while`
#   range_for   `for i in range(n)`, n = 3e7, same body / Lua's numeric `for`
#   methods     1e7 method calls on an object of an inner class / on a table
#               with a metatable
#   sort        2e6 pseudo-random ints appended, sorted and sampled /
#               appends to a table and table.sort
#   strings     5e4 one-character appends to a string / `..`
#   dict        3e6 int keys filled, then looked up / a table
#   dict_loops  the dict case's two loops with the dictionary taken out (a
#               local written and read instead): what the loops alone cost
#   dict_str    2e5 string keys ("k" .. i) filled, then looked up
#   empty       prints 0 and ends: each side's start-up and shutdown
# The engine runs an `extends MainLoop` script given with -script, which does
# its work in _initialize and ends at the first iteration, on one private
# Xvfb (the engine always opens a window), sound to ALSA's null sink when the
# machine has no sound card. Each process is pinned to one core (CORE, 2 by
# default; Xvfb is left unpinned); its CPU time (all threads, user and
# system) and wall-clock time are taken. Rounds interleave the two sides and
# every case; a side's figure for a case is the median over rounds of (case
# - that round's empty run of the same side). On a busy machine the CPU
# figures are the steadier ones.
# Before timing, each pair's printed checksums are compared; a pair that
# differs is reported and the script exits 1 at the end.
#   usage: scripts/script-vs-lua.sh [rounds] [cases...]   (default 5 rounds,
#          every case; after cmake --build build/release --target orvane)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
shift || true
CORE=${CORE:-2}
ENGINE=${ENGINE:-build/release/orvane}
[ -x "$ENGINE" ] || { echo "missing $ENGINE: build the release engine first" >&2; exit 1; }
command -v lua5.4 >/dev/null || { echo "missing lua5.4: scripts/install-deps.sh all installs it" >&2; exit 1; }
ALL_CASES=(fib while range_for methods sort strings dict dict_loops dict_str)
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

ov_program fib '	print(fib(32))'
lua_program fib 'print(fib(32))'

ov_program while '	var s = 0
	var i = 0
	while i < 30000000:
		s = (s + i % 1000 * 7 + i % 13) % 1000003
		i += 1
	print(s)'
lua_program while 'local s = 0
local i = 0
while i < 30000000 do
	s = (s + i % 1000 * 7 + i % 13) % 1000003
	i = i + 1
end
print(s)'

ov_program range_for '	var s = 0
	for i in range(30000000):
		s = (s + i % 1000 * 7 + i % 13) % 1000003
	print(s)'
lua_program range_for 'local s = 0
for i = 0, 30000000 - 1 do
	s = (s + i % 1000 * 7 + i % 13) % 1000003
end
print(s)'

ov_program methods '	var o = Acc.new()
	for i in range(10000000):
		o.add(i)
	print(o.total)'
lua_program methods 'local o = Acc.new()
for i = 0, 10000000 - 1 do o:add(i) end
print(o.total)'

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

# run_ov NAME / run_lua NAME: prints "CPU_US WALL_US CHECKSUM" for one
# pinned process: its CPU time (user + system, all threads, from the
# kernel's count of the waited-for child) and wall-clock time in
# microseconds, and the program's last output line that is a bare number.
run_timed() {
	python3 - "$CORE" "$@" <<'PY'
import os, re, resource, subprocess, sys, time
core, cmd = sys.argv[1], sys.argv[2:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.monotonic()
out = subprocess.run(["taskset", "-c", core] + cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
wall = time.monotonic() - t0
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
nums = [l for l in out.decode("utf-8", "replace").splitlines() if re.fullmatch(r"-?[0-9]+", l)]
print(int(cpu * 1e6), int(wall * 1e6), nums[-1] if nums else "")
PY
}
run_ov() { run_timed "$ENGINE" -path "$work" -script "res://$1.ov"; }
run_lua() { run_timed lua5.4 "$work/$1.lua"; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	export LP_NUM_THREADS=0 vblank_mode=0
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	local failed=0 c r ov lua
	declare -A ov_sum lua_sum
	for c in empty "${CASES[@]}"; do
		read -r _ _ ov <<<"$(run_ov "$c")"
		read -r _ _ lua <<<"$(run_lua "$c")"
		if [ -z "$ov" ] || [ "$ov" != "$lua" ]; then
			echo "$c: checksums differ: OVScript '${ov}', Lua '${lua}'" >&2
			failed=1
		fi
		ov_sum[$c]=$ov
		lua_sum[$c]=$lua
	done
	# Microseconds of work per round: case minus the same round's empty run,
	# CPU time and wall-clock time.
	declare -A ov_cpu lua_cpu ov_wall lua_wall
	local e_ovc e_ovw e_luac e_luaw tc tw
	for r in $(seq "$ROUNDS"); do
		read -r e_ovc e_ovw _ <<<"$(run_ov empty)"
		read -r e_luac e_luaw _ <<<"$(run_lua empty)"
		ov_cpu[empty]+="$e_ovc "
		lua_cpu[empty]+="$e_luac "
		ov_wall[empty]+="$e_ovw "
		lua_wall[empty]+="$e_luaw "
		for c in "${CASES[@]}"; do
			read -r tc tw _ <<<"$(run_ov "$c")"
			ov_cpu[$c]+="$((tc - e_ovc)) "
			ov_wall[$c]+="$((tw - e_ovw)) "
			read -r tc tw _ <<<"$(run_lua "$c")"
			lua_cpu[$c]+="$((tc - e_luac)) "
			lua_wall[$c]+="$((tw - e_luaw)) "
		done
	done
	ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1000 }'; }
	echo "$ROUNDS rounds on core $CORE; ms of work per case (the process minus the same round's empty process), medians over rounds:"
	printf '%-10s %10s %10s %7s   %10s %10s %7s   %s\n' case "OV cpu" "Lua cpu" ratio "OV wall" "Lua wall" ratio checksum
	local a b aw bw
	for c in empty "${CASES[@]}"; do
		[ "$c" = empty ] && ratio() { echo -; } || ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
		a=$(printf '%s\n' ${ov_cpu[$c]} | median)
		b=$(printf '%s\n' ${lua_cpu[$c]} | median)
		aw=$(printf '%s\n' ${ov_wall[$c]} | median)
		bw=$(printf '%s\n' ${lua_wall[$c]} | median)
		printf '%-10s %10s %10s %7s   %10s %10s %7s   %s\n' "$c" "$(ms "$a")" "$(ms "$b")" "$(ratio "$a" "$b")" \
			"$(ms "$aw")" "$(ms "$bw")" "$(ratio "$aw" "$bw")" "${ov_sum[$c]}"
	done
	echo "(the empty row is the whole empty process)"
	echo "per round, CPU us (OVScript | Lua):"
	for c in empty "${CASES[@]}"; do
		echo "  $c: ${ov_cpu[$c]}| ${lua_cpu[$c]}"
	done
	return "$failed"
}

if [ -n "${ORVANE_SCRIPT_VS_LUA_INNER:-}" ]; then
	measure
else
	ORVANE_SCRIPT_VS_LUA_INNER=1 xvfb-run -a -s "-screen 0 640x480x24" "$0" "$ROUNDS" "${CASES[@]}"
fi
