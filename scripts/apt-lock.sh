# Waiting for the package manager's locks (sourced by install-deps.sh).
#
# apt and dpkg hold fcntl locks on a few files while they work; a second
# apt-get started meanwhile fails at once ("Could not get lock"). A fresh
# machine often runs its own updates just after boot, so install-deps.sh
# waits for them, within a bound, instead of failing.
#
# A lock is seen in /proc/locks, which lists every held lock (fcntl and
# flock alike) by device and inode: "1: POSIX  ADVISORY  WRITE 512 08:01:1234
# 0 EOF". Only the inode is compared, as the device number of a file on an
# overlay or in a container need not be the one /proc/locks shows.

# The lock files (of those that exist) that some process holds a
# lock on, one per line. (A process waiting for a lock shows as a line
# with "->" before the lock's kind; the holder has its own line.)
apt_locks_held() {
	local file ino
	for file in "$@"; do
		[ -e "$file" ] || continue
		ino=$(stat -c %i "$file") || continue
		if awk -v ino="$ino" '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) { split($i, f, ":"); if (f[3] == ino) found = 1 } } END { exit !found }' /proc/locks 2>/dev/null; then
			echo "$file"
		fi
	done
}

# wait_for_apt_locks SECONDS FILE...: returns 0 once no FILE is locked, 1
# when one still is after SECONDS (the caller goes on and lets apt report).
# Says once what it waits for.
wait_for_apt_locks() {
	local bound=$1 start=$SECONDS said= held
	shift
	while held=$(apt_locks_held "$@") && [ -n "$held" ]; do
		if [ -z "$said" ]; then
			echo "install-deps: waiting (up to ${bound} s) for another package manager to finish: $(echo $held)" >&2
			said=1
		fi
		if [ $((SECONDS - start)) -ge "$bound" ]; then
			echo "install-deps: still locked after ${bound} s: $(echo $held)" >&2
			return 1
		fi
		sleep 0.2
	done
	return 0
}
