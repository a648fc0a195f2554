# shellcheck shell=bash
# The checks of a package test, sourced by tests/package/*_package_test.sh once they have made
# their scratch directory ($scratch):
#   check WHAT COMMAND [ARGUMENTS...]   runs the command, prints "ok: WHAT", or "FAIL: WHAT"
#                                       with the command's output on standard error
#   checks_done NAME                    ends the test: exit 1 when any check failed
failures=0
check() {
  local what=$1
  shift
  if "$@" >"${scratch:?}/check.log" 2>&1; then
    echo "ok: $what"
  else
    echo "FAIL: $what" >&2
    sed 's/^/  /' "${scratch:?}/check.log" >&2
    failures=$((failures + 1))
  fi
}

checks_done() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures checks failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}
