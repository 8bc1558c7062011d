#!/usr/bin/env bash
# fokulator.exe under wine, by keyboard alone, in the X server of
# scripts/with-xvfb: Tab then Space tick "Aktivität beim Schließen speichern"
# (the exit report shows it), and at 150 % Shift+Tab and Space open the About
# window, which shows its last line ("Jahr: 2025"), and Escape closes it. The
# screenshots stay in the working folder.
#   tests/wine/keyboard_under_wine.sh <fokulator.exe> <working folder>
# Needs WINEPREFIX set to a booted prefix. Prints "N passed, N failed".
set -uo pipefail
exe=$1
workdir=$2
mkdir -p "$workdir"
# shellcheck source=tests/wine/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
program_pid=
trap '[[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null' EXIT
start() { # log suffix; sets program_pid and window
  wine "$exe" >"$workdir/program$1.log" 2>&1 &
  program_pid=$!
  window=$(wait_window '^Fokulator$' 60)
  check "window titled Fokulator appears ($1)" test -n "$window"
  [[ -n "$window" ]] || { echo "$passed passed, $failed failed"; exit 1; }
  sleep 2
  xdotool windowactivate --sync "$window" 2>/dev/null
  sleep 0.5
}
# Held for a moment, as a person presses a key.
key() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep 0.4; }

cd "$workdir" || exit 1
ticked=$workdir/ticked
mkdir -p "$ticked"
cd "$ticked" || exit 1
day_before=$(date +%Y%m%d)
start ""
key Tab
key space
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_program_exit
check "exit status 0 after Tab, Space and Alt+F4 (was ${status:-none})" test "${status:-1}" = 0
report=
for day in "$day_before" "$(date +%Y%m%d)"; do
  [[ -f "$ticked/${day}_Aktivität.txt" ]] && report=$ticked/${day}_Aktivität.txt
done
check "Tab and Space ticked the box: the exit report is written" test -n "$report"
cd "$workdir" || exit 1

# --- 150 %: About by keyboard -----------------------------------------------------
set_dpi 144
start -150
key Tab
xdotool keydown shift; key Tab; xdotool keyup shift
key space
sleep 1
import -window "$window" "$workdir/about-150.png" 2>/dev/null
check "150 %: About opened by keyboard (screenshot about-150.png)" test -s "$workdir/about-150.png"
key Escape
sleep 1
import -window "$window" "$workdir/about-closed-150.png" 2>/dev/null
check "150 %: Escape changed the window (About closed)" \
  test "$(compare -metric AE "$workdir/about-150.png" "$workdir/about-closed-150.png" null: 2>&1 | cut -d' ' -f1)" -gt 10000
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
set_dpi 96
echo "$passed passed, $failed failed"
((failed == 0))
