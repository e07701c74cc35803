#!/usr/bin/env bash
# scripts/run against a program folder whose INCLUDE/ was staged before and then changed by
# the user: run in a copy of the repository's scripts, with the build and the program
# stood in for (a cmake that notes its arguments, a program that says where it started and
# saves a file there as the save dialogs propose), it must keep every description the user
# added or edited, put back a shipped one that is missing, and bring up to date only what
# it staged itself and no one changed since. The program starts in its own folder, writes
# nothing into the source tree, and the build takes JOBS parallel jobs.
#   RunStagesIncludesTest.sh SOURCE_ROOT
set -uo pipefail
src="$1"
repo="$(mktemp -d)"
out="$(mktemp -d)"  # what the test keeps: outside the source tree it watches
trap 'rm -rf "$repo" "$out"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/Checks.sh"

mkdir -p "$repo/scripts" "$repo/INCLUDE" "$repo/build/release/app" "$repo/bin"
cp "$src/scripts/run" "$repo/scripts/"
cp "$src/scripts/stage-includes" "$repo/scripts/" 2>/dev/null || true
cp "$src/INCLUDE/"* "$repo/INCLUDE/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps"
printf '#!/bin/sh\necho "$*" >>"%s/cmake-args"\n' "$out" >"$repo/bin/cmake"
for p in Lu2957HID Lu2957HID-sim; do
  printf '#!/bin/sh\necho "started %s in $(pwd -P)"\necho results >LuADC.CSV\n' "$p" >"$repo/build/release/app/$p"
done
chmod +x "$repo/scripts/deps" "$repo/bin/cmake" "$repo/build/release/app/"*
app="$repo/build/release/app"
appdir="$(cd "$app" && pwd -P)"
run() { PATH="$repo/bin:$PATH" "$repo/scripts/run" "$@" 2>"$out/said"; }
same() { cmp -s "$1" "$2"; }
# The source tree, less the build folder: what scripts/run must leave as it was.
tree() { (cd "$repo" && find . -path ./build -prune -o -print | LC_ALL=C sort); }

# A folder the earlier scripts/run staged (no record of it), where the user then added a
# description and edited a shipped one.
mkdir -p "$app/INCLUDE"
cp "$repo/INCLUDE/"* "$app/INCLUDE/"
printf '#PRODUCT\nMY CHIP\n' >"$app/INCLUDE/MYCHIP.INC"
printf '; tuned on the bench\n' >>"$app/INCLUDE/52T40.INC"
cp "$app/INCLUDE/52T40.INC" "$out/edited"
tree >"$out/tree-before"
check "scripts/run starts the program in its own folder" test "$(run)" = "started Lu2957HID in $appdir"
check "scripts/run --sim starts the simulated one there" test "$(run --sim)" = "started Lu2957HID-sim in $appdir"
tree >"$out/tree-after"
check "nothing is written into the source tree" same "$out/tree-before" "$out/tree-after"
check "what the program saves lands in its folder" test -f "$app/LuADC.CSV"
check "the user's own description stays" test "$(cat "$app/INCLUDE/MYCHIP.INC" 2>/dev/null)" = "$(printf '#PRODUCT\nMY CHIP')"
check "the user's edit of a shipped description stays" same "$app/INCLUDE/52T40.INC" "$out/edited"
check "it says it kept it" grep -q "52T40.INC" "$out/said"
check "the other shipped descriptions are there" same "$app/INCLUDE/LU2957.INC" "$repo/INCLUDE/LU2957.INC"
check "the build takes every core by default" grep -qx -- "--build --preset release -j $(nproc)" "$out/cmake-args"
: >"$out/cmake-args"
check "JOBS limits the build's parallel jobs" test "$(JOBS=2 run)" = "started Lu2957HID in $appdir"
check "the build takes JOBS jobs" grep -qx -- "--build --preset release -j 2" "$out/cmake-args"
: >"$out/cmake-args"
check "a JOBS that is no number of jobs is refused" test "$(JOBS=all run)" = ""
check "and it says why" grep -q "JOBS" "$out/said"
check "and builds nothing" test ! -s "$out/cmake-args"

# The project changes two shipped descriptions, one of them the user's edited one; the user
# deletes a shipped one.
printf '; a later version\n' >>"$repo/INCLUDE/LU2957.INC"
printf '; a later version\n' >>"$repo/INCLUDE/52T40.INC"
rm "$app/INCLUDE/LuSel.INC"
run >/dev/null
check "a staged description no one changed is brought up to date" same "$app/INCLUDE/LU2957.INC" "$repo/INCLUDE/LU2957.INC"
check "the user's edit stays over a later shipped version" same "$app/INCLUDE/52T40.INC" "$out/edited"
check "it says the project ships another version" grep -q "52T40.INC.*another version" "$out/said"
check "a missing shipped description is put back" same "$app/INCLUDE/LuSel.INC" "$repo/INCLUDE/LuSel.INC"
check "the user's own description still stays" test -f "$app/INCLUDE/MYCHIP.INC"

# Once the user edits a description staged by this script, it is theirs.
printf '; mine now\n' >>"$app/INCLUDE/LU2957.INC"
cp "$app/INCLUDE/LU2957.INC" "$out/edited2"
printf '; yet another version\n' >>"$repo/INCLUDE/LU2957.INC"
run >/dev/null
check "an edit of a description the script staged stays" same "$app/INCLUDE/LU2957.INC" "$out/edited2"

# A symbolic link the user put there is not followed.
ln -sf "$out/elsewhere" "$app/INCLUDE/LuSel.INC"
printf 'the user'"'"'s\n' >"$out/elsewhere"
run >/dev/null
check "a link the user put in its place stays a link" test -L "$app/INCLUDE/LuSel.INC"
check "what it leads to is not written" test "$(cat "$out/elsewhere")" = "the user's"

Checked
