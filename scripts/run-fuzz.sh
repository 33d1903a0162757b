#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR.
#   run-fuzz.sh BUILD_DIR regress      each seed of fuzz/corpus/<name>/ once
#   run-fuzz.sh BUILD_DIR SECONDS      fuzz each target for SECONDS, starting
#                                      from a scratch copy of its seeds
#   run-fuzz.sh BUILD_DIR MODE NAME    the same for the target NAME alone
#
# BUILD_DIR is the clang fuzz build (build/fuzz, with libFuzzer) or the test
# build (build/test), whose fuzz executable replays seeds without libFuzzer
# and so serves the regress mode only.
#
# The parsers that build dictionaries get inputs of up to 64 KB and a short
# per-input timeout in both modes: their seeds hold one value of thousands of
# keys (scripts/make_dictionary_seeds.py), so a cost per key that grows with
# the keys already stored fails the run instead of passing unnoticed. The
# replay (regress mode) counts the limit in CPU time, so a machine busy with
# other work does not fail it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
large_input_targets=" json decode_variant packet_peer_get_var settings_load_text settings_load_binary config_file "
large_input_timeout=5
build=$1
mode=${2:-regress}
only=${3:-}
status=0
count=0
# Leaks of the system decoder libraries on malformed files are theirs (see
# the file); anything of the engine's is still reported.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan-suppressions.txt"
shopt -s nullglob
for src in "$root"/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  name=${name#fuzz_}
  [ "$name" = main ] && continue
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  bin="$build/fuzz/fuzz_$name"
  corpus="$root/fuzz/corpus/$name"
  if [ ! -x "$bin" ]; then
    echo "run-fuzz: $bin was not built" >&2
    status=1
    continue
  fi
  count=$((count + 1))
  regress_limits=()
  fuzz_limits=(-timeout=10)
  if [[ "$large_input_targets" == *" $name "* ]]; then
    regress_limits=(-timeout="$large_input_timeout")
    fuzz_limits=(-timeout="$large_input_timeout" -max_len=65536)
  fi
  seeds=()
  [ -d "$corpus" ] && while IFS= read -r f; do seeds+=("$f"); done < <(find "$corpus" -type f | sort)
  if [ "$mode" = regress ]; then
    if [ ${#seeds[@]} -eq 0 ]; then
      echo "run-fuzz: $name has no seeds" >&2
      status=1
      continue
    fi
    if "$bin" -runs=1 ${regress_limits[@]+"${regress_limits[@]}"} "${seeds[@]}" >"$build/fuzz_$name.log" 2>&1; then
      echo "fuzz_$name: ${#seeds[@]} seeds ok"
    else
      cat "$build/fuzz_$name.log"
      echo "fuzz_$name: failed" >&2
      status=1
    fi
  else
    work=$(mktemp -d)
    [ ${#seeds[@]} -gt 0 ] && cp "${seeds[@]}" "$work"/
    "$bin" -max_total_time="$mode" "${fuzz_limits[@]}" -rss_limit_mb=2048 -print_final_stats=1 "$work" \
      >"$build/fuzz_$name.log" 2>&1 || { tail -n 60 "$build/fuzz_$name.log"; status=1; }
    echo "fuzz_$name: $(grep -c '' "$build/fuzz_$name.log") log lines, $(ls "$work" | wc -l) corpus entries"
    rm -rf "$work"
  fi
done
[ -n "$only" ] && [ "$count" -eq 0 ] && { echo "run-fuzz: no target $only" >&2; status=1; }
echo "run-fuzz: $count targets"
exit $status
