#!/usr/bin/env bash
# scripts/stage-includes itself, against a program folder it staged before: modes, a record
# it cannot read, a copy that fails, names with backslashes and line breaks, links.
#   StageIncludesTest.sh SOURCE_ROOT
set -uo pipefail
script="$1/scripts/stage-includes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/Checks.sh"
same() { cmp -s "$1" "$2"; }
mode() { stat -c %a "$1"; }
stage() { bash "$script" "$work/app" "$work/ship" 2>"$work/said"; }
inc="$work/app/INCLUDE"
record="$inc/.staged-sha256"
# A fresh shipped folder, and a program folder staged from it once (unless "empty").
fresh() {
  rm -rf "$work/ship" "$work/app" "$work/nowhere"
  mkdir -p "$work/ship" "$inc"
  printf '#PRODUCT\nLU2957\n' >"$work/ship/LU2957.INC"
  printf '#PRODUCT\n52T40\n' >"$work/ship/52T40.INC"
  printf 'LU2957\n52T40\n' >"$work/ship/LuSel.INC"
  [ "${1:-}" = empty ] || stage >/dev/null
}

# A first staging, with a umask that leaves others nothing, and names to be taken as they
# are: a backslash is no escape (A\101.INC is not AA.INC), a line break is refused. A link
# the user put in INCLUDE/ stays a link, dangling or not.
fresh empty
printf 'A\n' >"$work/ship/AA.INC"
printf 'B\n' >"$work/ship/A\\101.INC"
printf 'C\n' >"$work/ship/tab\\tname.INC"
printf 'D\n' >"$work/ship/line"$'\n'"break.INC"
ln -s "$work/nowhere" "$inc/LuSel.INC"
(umask 077 && stage)
check "a newly staged description is readable by all" test "$(mode "$inc/LU2957.INC")" = 644
check "a dangling link the user put there stays a link" test -L "$inc/LuSel.INC"
check "nothing is made where it leads" test ! -e "$work/nowhere"
check "a name with a line break is refused with a message" grep -q "line break" "$work/said"
check "a name with a line break is not staged" test ! -e "$inc/line"$'\n'"break.INC"
check "names with backslashes are staged" same "$inc/A\\101.INC" "$work/ship/A\\101.INC"
# A program folder without INCLUDE/: the folder the script makes is open to all, as the
# descriptions in it are.
rm -rf "$inc"
(umask 077 && stage)
check "a folder INCLUDE/ it makes is open to all" test "$(mode "$inc")" = 755
check "and holds the descriptions" same "$inc/LU2957.INC" "$work/ship/LU2957.INC"
# The project updates; the user made a staged description private.
chmod 0600 "$inc/LU2957.INC"
for f in LU2957.INC 'A\101.INC' 'tab\tname.INC'; do printf '; a later version\n' >>"$work/ship/$f"; done
stage
rc=$?
check "a second run succeeds" test "$rc" -eq 0
check "an update brings the staged description up to date" same "$inc/LU2957.INC" "$work/ship/LU2957.INC"
check "an update keeps the mode the user set" test "$(mode "$inc/LU2957.INC")" = 600
check "a staged name with a backslash is updated" same "$inc/A\\101.INC" "$work/ship/A\\101.INC"
check "another staged name with a backslash is updated" same "$inc/tab\\tname.INC" "$work/ship/tab\\tname.INC"
check "the name that looks like it stays" same "$inc/AA.INC" "$work/ship/AA.INC"
check "no name with a backslash is said to be changed" test -z "$(grep 'kept.*\\' "$work/said")"

# Records it cannot read: set aside with one message, and the files judged by content.
fresh
cp -a "$work/app" "$work/staged"
cp -a "$work/ship" "$work/shipped"
for kind in "lines ended by CR LF" "a folder" "a dangling link"; do
  rm -rf "$work/app" "$work/ship"
  cp -a "$work/staged" "$work/app"
  cp -a "$work/shipped" "$work/ship"
  printf '; mine\n' >>"$inc/52T40.INC"
  cp "$inc/52T40.INC" "$work/mine"
  case "$kind" in
    "lines ended by CR LF") sed -i 's/$/\r/' "$record" ;;
    "a folder") rm "$record" && mkdir "$record" && touch "$record/inside" ;;
    "a dangling link") rm "$record" && ln -s "$work/nowhere" "$record" ;;
  esac
  printf '; a later version\n' >>"$work/ship/52T40.INC"
  rm "$inc/LuSel.INC"
  stage
  rc=$?
  check "a record that is $kind: the run succeeds" test "$rc" -eq 0
  check "a record that is $kind: one message sets it aside" \
    test "$(grep -c 'set .*aside' "$work/said")" -eq 1
  check "a record that is $kind: it is set aside, not removed" \
    test "$(find "$inc" -maxdepth 1 -name '.staged-sha256.set-aside.*' | wc -l)" -eq 1
  check "a record that is $kind: a fresh record is written" test -f "$record" -a ! -L "$record"
  check "a record that is $kind: a missing description is staged" same "$inc/LuSel.INC" "$work/ship/LuSel.INC"
  check "a record that is $kind: the user's edit stays" same "$inc/52T40.INC" "$work/mine"
  check "a record that is $kind: nothing is made where a link led" test ! -e "$work/nowhere"
  [ "$kind" = "lines ended by CR LF" ] || continue
  # Judged by content: what equals the shipped version is now recorded as staged, and an
  # update of it goes through.
  printf '; yet another version\n' >>"$work/ship/LU2957.INC"
  stage
  check "a record that is $kind: next time a staged description is updated" \
    same "$inc/LU2957.INC" "$work/ship/LU2957.INC"
  check "a record that is $kind: next time nothing more is set aside" \
    test "$(find "$inc" -maxdepth 1 -name '.staged-sha256.set-aside.*' | wc -l)" -eq 1
done

# A copy that fails (a file-size limit stands for a full disk): nothing of it stays, the
# staged file and the record are as they were.
fresh
head -c 200000 /dev/urandom | base64 >>"$work/ship/LU2957.INC"
cp "$inc/LU2957.INC" "$work/before"
cp "$record" "$work/record-before"
(ulimit -f 64 && stage)
rc=$?
check "a failed copy fails the run" test "$rc" -ne 0
check "a failed copy leaves no part of it" test -z "$(find "$inc" -name '.staging.*')"
check "a failed copy leaves the staged file as it was" same "$inc/LU2957.INC" "$work/before"
check "a failed copy leaves the record as it was" same "$record" "$work/record-before"
check "a failed copy leaves no new record behind" test "$(find "$inc" -name '.staged-sha256*' | wc -l)" -eq 1

Checked
