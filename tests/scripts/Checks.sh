# Sourced by the script tests: check "what" command... runs the command and counts it as
# passed or failed; Checked ends the test with the counts.
passed=0 failed=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
Checked() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
