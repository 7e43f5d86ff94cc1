# The shell tests' checks, sourced by each: `check NAME CONDITION...` runs the condition and
# counts it; `summary` prints the counts as "N passed, M failed", computed, never written.
# Set CHECK_QUIET=1 before a run of many checks to print the failures only.
passed=0
failures=0
check() {  # check NAME CONDITION...
    local name=$1
    shift
    if "$@"; then
        [ "${CHECK_QUIET:-0}" = 1 ] || echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failures=$((failures + 1))
    fi
}
summary() { echo "$passed passed, $failures failed"; }
