#!/usr/bin/env bash
# scripts/apt-lock.sh against real locks held by other processes on lock
# files of the test's own: a flock(1) lock and an fcntl lock (the kind apt
# and dpkg take, held here by Python's fcntl.lockf). The waiter is steered by
# what the holders and the waiter print, never by sleeping.
set -uo pipefail
cd "$(dirname "$0")/../.."
. scripts/apt-lock.sh

dir=$(mktemp -d /tmp/orvane_apt_lock_XXXXXX)
holder=
cleanup() {
	[ -n "$holder" ] && kill "$holder" 2>/dev/null
	rm -rf "$dir"
}
trap cleanup EXIT
. tests/scripts/checks.sh

lock=$dir/lock-frontend
other=$dir/lock
touch "$lock" "$other"

# Starts a process holding a lock on $lock of kind $1 (flock or fcntl)
# until a line comes on $dir/release; returns once it holds it.
hold() {
	rm -f "$dir/release" "$dir/held"
	mkfifo "$dir/release" "$dir/held"
	case $1 in
	flock) flock "$lock" -c "echo held >'$dir/held'; read -r _ <'$dir/release'" & ;;
	fcntl) python3 -c "
import fcntl, sys
f = open(sys.argv[1], 'w')
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], 'w').write('held\n')
open(sys.argv[3]).readline()" "$lock" "$dir/held" "$dir/release" & ;;
	esac
	holder=$!
	timeout 20 head -n 1 "$dir/held" >/dev/null
}
release() {
	echo go >"$dir/release"
	wait "$holder"
	holder=
}

# Free: no wait, no word.
out=$(wait_for_apt_locks 5 "$lock" "$other" "$dir/missing" 2>&1)
check "free locks pass at once" [ $? -eq 0 ]
check "free locks say nothing" [ -z "$out" ]

for kind in flock fcntl; do
	hold "$kind"
	check "$kind: the held file is seen" [ "$(apt_locks_held "$other" "$lock")" = "$lock" ]
	check "$kind: another file is free" [ -z "$(apt_locks_held "$other")" ]

	# The waiter says what it waits for; the holder lets go; the waiter
	# goes on with 0.
	rm -f "$dir/said"
	mkfifo "$dir/said"
	wait_for_apt_locks 60 "$other" "$lock" 2>"$dir/said" &
	waiter=$!
	said=$(timeout 20 head -n 1 "$dir/said")
	check "$kind: the waiter says what it waits for" [ "$said" = "install-deps: waiting (up to 60 s) for another package manager to finish: $lock" ]
	release
	timeout 20 tail --pid="$waiter" -f /dev/null
	wait "$waiter"
	check "$kind: the waiter goes on once the lock is free" [ $? -eq 0 ]
done

# Held past the bound: 1, and why.
hold flock
out=$(wait_for_apt_locks 1 "$lock" 2>&1)
status=$?
check "past the bound: 1" [ $status -eq 1 ]
check "past the bound: the reason" [ "$(echo "$out" | tail -n 1)" = "install-deps: still locked after 1 s: $lock" ]
release

checks_end
