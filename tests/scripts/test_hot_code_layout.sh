#!/usr/bin/env bash
# modules/ovscript/hot_code.ld with the system's default linker, as the
# release build uses it: a small program whose functions carry the names of
# the script's first entries (and one it does not name) is linked with
# -ffunction-sections and the script, and the layout is read back. Catches a
# script the linker refuses or reads differently (the block missing, not on
# its page, entries out of order, or the rest of the code pulled in).
set -uo pipefail
cd "$(dirname "$0")/../.."
ld_script=$PWD/modules/ovscript/hot_code.ld

dir=$(mktemp -d /tmp/orvane_hot_code_XXXXXX)
trap 'rm -rf "$dir"' EXIT
. tests/scripts/checks.sh

# The first three names the script lays out, and the page offset of the first.
mapfile -t names < <(sed -n 's/^ *\*(\.text\.\([^ ]*\) .*/\1/p' "$ld_script" | head -3)
offset=$(sed -n 's/^ *\. = \. + \([0-9]*\);/\1/p' "$ld_script" | head -1)
check "the script names at least three functions" [ ${#names[@]} -eq 3 ]
check "the script gives the loop's offset" [ -n "$offset" ]

# Defined in reverse order, so that only the script can put them in order.
{
	echo '#include <stdio.h>'
	for i in 2 1 0; do
		printf 'int f%d(int) __asm__("%s");\n' $i "${names[$i]}"
		printf '__attribute__((noinline)) int f%d(int x) { return x * %d + printf("%%d", x); }\n' $i $((i + 3))
	done
	echo '__attribute__((noinline)) int other(int x) { return x + printf("-"); }'
	echo 'int main(int argc, char **argv) { (void)argv; return f0(argc) + f1(argc) + f2(argc) + other(argc) > 0 ? 0 : 1; }'
} >"$dir/p.c"
gcc -O2 -ffunction-sections -fno-pie -no-pie "$dir/p.c" -o "$dir/p" -Wl,-T,"$ld_script" 2>"$dir/link.err"
check "the program links with the script" [ $? -eq 0 ]
cat "$dir/link.err"
check "the program runs" "$dir/p" >/dev/null

addr() { nm "$dir/p" | awk -v n="$1" '$3 == n { print $1 }'; }
a0=$(addr "${names[0]}")
a1=$(addr "${names[1]}")
a2=$(addr "${names[2]}")
ao=$(addr other)
check "every function is in the program" [ -n "$a0" -a -n "$a1" -a -n "$a2" -a -n "$ao" ]
block=$(readelf -SW "$dir/p" | awk '$2 == ".text.interp" { print $4 }')
text=$(readelf -SW "$dir/p" | awk '$2 == ".text" { print $4 }')
check "the block is a section of its own" [ -n "$block" ]
check "the block starts on a page" [ $((16#${block:-1} % 4096)) -eq 0 ]
check "the block comes before the rest of the code" [ $((16#${block:-1})) -lt $((16#${text:-0})) ]
check "the loop starts at its offset in the page" [ $((16#${a0:-1} - 16#${block:-0})) -eq "${offset:-0}" ]
check "the entries follow in the script's order" [ $((16#${a0:-0})) -lt $((16#${a1:-0})) -a $((16#${a1:-0})) -lt $((16#${a2:-0})) ]
check "a function the script does not name stays out" [ $((16#${ao:-0})) -ge $((16#${text:-1})) ]

checks_end
