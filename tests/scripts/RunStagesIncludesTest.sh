#!/usr/bin/env bash
# scripts/run against a program folder whose INCLUDE/ was staged before and then changed by
# the user: run in a copy of the repository's scripts, with the build and the program
# stood in for (a cmake that does nothing, a program that says it started), it must keep
# every description the user added or edited, put back a shipped one that is missing, and
# bring up to date only what it staged itself and no one changed since.
#   RunStagesIncludesTest.sh SOURCE_ROOT
set -uo pipefail
src="$1"
repo="$(mktemp -d)"
trap 'rm -rf "$repo"' EXIT
passed=0 failed=0
check() {  # check "what" command...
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

mkdir -p "$repo/scripts" "$repo/INCLUDE" "$repo/build/release/app" "$repo/bin"
cp "$src/scripts/run" "$repo/scripts/"
cp "$src/scripts/stage-includes" "$repo/scripts/" 2>/dev/null || true
cp "$src/INCLUDE/"* "$repo/INCLUDE/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps"
printf '#!/bin/sh\nexit 0\n' >"$repo/bin/cmake"
for p in Lu2957HID Lu2957HID-sim; do printf '#!/bin/sh\necho "started %s"\n' "$p" >"$repo/build/release/app/$p"; done
chmod +x "$repo/scripts/deps" "$repo/bin/cmake" "$repo/build/release/app/"*
app="$repo/build/release/app"
run() { PATH="$repo/bin:$PATH" "$repo/scripts/run" "$@" 2>"$repo/said"; }
same() { cmp -s "$1" "$2"; }

# A folder the earlier scripts/run staged (no record of it), where the user then added a
# description and edited a shipped one.
mkdir -p "$app/INCLUDE"
cp "$repo/INCLUDE/"* "$app/INCLUDE/"
printf '#PRODUCT\nMY CHIP\n' >"$app/INCLUDE/MYCHIP.INC"
printf '; tuned on the bench\n' >>"$app/INCLUDE/52T40.INC"
cp "$app/INCLUDE/52T40.INC" "$repo/edited"
check "scripts/run starts the program" test "$(run)" = "started Lu2957HID"
check "scripts/run --sim starts the simulated one" test "$(run --sim)" = "started Lu2957HID-sim"
check "the user's own description stays" test "$(cat "$app/INCLUDE/MYCHIP.INC" 2>/dev/null)" = "$(printf '#PRODUCT\nMY CHIP')"
check "the user's edit of a shipped description stays" same "$app/INCLUDE/52T40.INC" "$repo/edited"
check "it says it kept it" grep -q "52T40.INC" "$repo/said"
check "the other shipped descriptions are there" same "$app/INCLUDE/LU2957.INC" "$repo/INCLUDE/LU2957.INC"

# The project changes two shipped descriptions, one of them the user's edited one; the user
# deletes a shipped one.
printf '; a later version\n' >>"$repo/INCLUDE/LU2957.INC"
printf '; a later version\n' >>"$repo/INCLUDE/52T40.INC"
rm "$app/INCLUDE/LuSel.INC"
run >/dev/null
check "a staged description no one changed is brought up to date" same "$app/INCLUDE/LU2957.INC" "$repo/INCLUDE/LU2957.INC"
check "the user's edit stays over a later shipped version" same "$app/INCLUDE/52T40.INC" "$repo/edited"
check "it says the project ships another version" grep -q "52T40.INC.*another version" "$repo/said"
check "a missing shipped description is put back" same "$app/INCLUDE/LuSel.INC" "$repo/INCLUDE/LuSel.INC"
check "the user's own description still stays" test -f "$app/INCLUDE/MYCHIP.INC"

# Once the user edits a description staged by this script, it is theirs.
printf '; mine now\n' >>"$app/INCLUDE/LU2957.INC"
cp "$app/INCLUDE/LU2957.INC" "$repo/edited2"
printf '; yet another version\n' >>"$repo/INCLUDE/LU2957.INC"
run >/dev/null
check "an edit of a description the script staged stays" same "$app/INCLUDE/LU2957.INC" "$repo/edited2"

# A symbolic link the user put there is not followed.
ln -sf "$repo/elsewhere" "$app/INCLUDE/LuSel.INC"
printf 'the user'"'"'s\n' >"$repo/elsewhere"
run >/dev/null
check "a link the user put in its place stays a link" test -L "$app/INCLUDE/LuSel.INC"
check "what it leads to is not written" test "$(cat "$repo/elsewhere")" = "the user's"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
