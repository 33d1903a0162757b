# Shared by the scripts' checks (sourced): `check NAME CONDITION...` counts
# the condition as passed or failed, naming a failure on stderr, and
# `checks_end` prints the counts and fails when any check failed.
passed=0
failed=0
check() {
	local name=$1
	shift
	if "$@"; then
		passed=$((passed + 1))
	else
		failed=$((failed + 1))
		echo "FAILED: $name" >&2
	fi
}
checks_end() {
	echo "$passed passed, $failed failed"
	[ "$failed" -eq 0 ]
}
