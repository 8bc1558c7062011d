#!/usr/bin/env bash
# The whole fokulator.exe under wine in the X server of scripts/with-xvfb:
# its window "Fokulator" appears, it tracks wine's notepad brought to the
# front, and closing it through the window manager with "Aktivität beim
# Schließen speichern" ticked writes YYYYMMDD_Aktivität.txt into its working
# directory and ends with exit status 0. A second run in the same folder,
# ended by the end of the Windows session (wineboot --end-session sends
# WM_QUERYENDSESSION and WM_ENDSESSION), writes its own report beside the
# first: "YYYYMMDD_Aktivität (2).txt". A third run with wine's DPI at 144
# (150 %) draws its text 1.5 times as tall as the first, as a per-monitor DPI
# aware program does (an unaware one would be drawn at 96 DPI). A run killed
# without warning after two and a half rewrite periods still leaves its
# report, kept on disk while the box is ticked, at most one rewrite old.
#   tests/wine/program_under_wine.sh <fokulator.exe> <empty working folder>
# Needs WINEPREFIX set to a booted prefix and FOK_REWRITE_SECONDS (as
# scripts/test-windows sets it). Prints "N passed, N failed".
set -uo pipefail
exe=$1
workdir=$2
# KeptReport::k_rewrite_every, as CMake read it.
rewrite_every_s=${FOK_REWRITE_SECONDS:?needs FOK_REWRITE_SECONDS, as scripts/test-windows reads it from test_timings.env}
# shellcheck source=tests/wine/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
finish() {
  if ((failed > 0)); then
    for log in "$workdir"/program*.log; do
      [[ -s "$log" ]] && { echo "--- $(basename "$log") (last lines)"; tail -n 15 "$log"; }
    done
  fi
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit $?
}

program_pid=
notepad_pid=
stop_all() {
  [[ -n "$notepad_pid" ]] && kill "$notepad_pid" 2>/dev/null
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
}
trap stop_all EXIT

# Starts the program (log: program<suffix>.log), waits for its window and
# ticks "Aktivität beim Schließen speichern"; sets program_pid and window.
start_ticked() { # name of this run, log suffix
  wine "$exe" >"$workdir/program$2.log" 2>&1 &
  program_pid=$!
  window=$(wait_window '^Fokulator$' 60)
  check "$1: window titled Fokulator appears" test -n "$window"
  [[ -n "$window" ]] || finish
  sleep 2
  # On the check box's label in the client area, in the interface font wine
  # serves as its message font (DejaVu Sans from the host); the label is
  # long enough that the toolkit's built-in font would put it there too.
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool mousemove --window "$window" 120 130 click 1
  sleep 1
}

# Prints a report and checks that its first line is the total.
show_report() { # file, what it is
  echo "--- $(basename "$1")"
  cat "$1"
  echo "---"
  check "$2 starts with the total" grep -q '^Gesamtzeit: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' <(head -1 "$1")
}


# Waits up to 30 s for the program to end; sets status (empty: it did not).

cd "$workdir" || exit 1
start_ticked "first run" ""
import -window root "$workdir/ticked.png" 2>/dev/null

# Another program's window in front, with input going on so no pause starts.
wine notepad >/dev/null 2>&1 &
notepad_pid=$!
notepad=$(wait_window 'Notepad|Editor' 60)
check "notepad window appears" test -n "$notepad"
if [[ -n "$notepad" ]]; then
  xdotool windowactivate --sync "$notepad" 2>/dev/null
  for i in $(seq 10); do
    xdotool mousemove --window "$notepad" $((40 + i * 10)) 60
    sleep 0.5
  done
fi
notepad_title=$(xdotool getwindowname "$notepad" 2>/dev/null)
xdotool windowactivate --sync "$window" 2>/dev/null
sleep 2
import -window root "$workdir/tracking.png" 2>/dev/null
import -window "$window" "$workdir/dpi-96.png" 2>/dev/null

# Close through the window manager (openbox closes the active window on Alt+F4).
day_before=$(date +%Y%m%d)
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_program_exit
check "program exits after the window manager closes it" test -n "$status"
check "exit status 0 (was ${status:-none})" test "${status:-1}" = 0

day_after=$(date +%Y%m%d)
report=
for day in "$day_before" "$day_after"; do
  [[ -f "$workdir/${day}_Aktivität.txt" ]] && report="$workdir/${day}_Aktivität.txt"
done
check "exit report ${day_after}_Aktivität.txt written" test -n "$report"
if [[ -n "$report" ]]; then
  show_report "$report" "report"
  check "report has a line for the program's own window" grep -q '^Fokulator: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' "$report"
  check "report has a line for notepad (\"$notepad_title\") with at least 3 s" \
    title_time_at_least "$report" "$notepad_title" 3
fi
[[ -n "$notepad_pid" ]] && kill "$notepad_pid" 2>/dev/null
notepad_pid=

# --- The session ends (logoff, shutdown) while the program runs ----------------
first_report_bytes=$( [[ -n "$report" ]] && cat "$report")
start_ticked "second run" 2
sleep 2
wineboot --end-session >/dev/null 2>&1
wait_program_exit
check "second run ends with the session (status ${status:-none})" test "${status:-1}" = 0
day=$(date +%Y%m%d)
second="$workdir/${day}_Aktivität (2).txt"
check "end of session wrote ${day}_Aktivität (2).txt" test -f "$second"
if [[ -f "$second" ]]; then
  show_report "$second" "second report"
  check "second report counted the run (at least 2 s)" \
    awk 'NR == 1 { split($2, a, ":"); exit !(a[1] * 3600 + a[2] * 60 + a[3] >= 2) }' "$second"
fi
if [[ -n "$report" ]]; then
  check "the first report of the day is untouched" test "$(cat "$report")" = "$first_report_bytes"
fi

# --- Killed without warning --------------------------------------------------------
# Such an end runs none of the program's code, so what survives is the report
# it keeps on disk while ticked: claimed at the tick, rewritten at most every
# rewrite period. In a folder of its own, so it takes the day's first name there.
# The kill is TerminateProcess, as Task Manager's "End task" on a process:
# `wine taskkill /F /PID` (no WM_CLOSE, no end of session). Wine 8's tasklist
# lists nothing, so the Windows PID comes from winedbg's process list.
windows_pid_of() { # image name -> decimal PID of its one process
  local hex
  hex=$(winedbg --command "info process" 2>/dev/null | awk -v image="'$1'" '$NF == image { print $1 }')
  [[ "$hex" =~ ^[0-9a-fA-F]+$ ]] && echo $((16#$hex))
}
killed_dir=$workdir/killed
mkdir -p "$killed_dir"
cd "$killed_dir" || finish
day_before=$(date +%Y%m%d)
start_ticked "killed run" -killed
kept=
for _ in $(seq 25); do
  for day in "$day_before" "$(date +%Y%m%d)"; do
    [[ -f "$killed_dir/${day}_Aktivität.txt" ]] && kept="$killed_dir/${day}_Aktivität.txt"
  done
  [[ -n "$kept" ]] && break
  sleep 0.2
done
check "killed run: report claimed on disk once ticked" test -n "$kept"
winpid=$(windows_pid_of fokulator.exe)
check "killed run: fokulator.exe in wine's process list (PID ${winpid:-none})" test -n "$winpid"

wine notepad >/dev/null 2>&1 &
notepad_pid=$!
notepad=$(wait_window 'Notepad|Editor' 60)
check "killed run: notepad window appears" test -n "$notepad"
[[ -n "$notepad" && -n "$winpid" ]] || finish
notepad_title=$(xdotool getwindowname "$notepad" 2>/dev/null)
xdotool windowactivate --sync "$notepad" 2>/dev/null
# Two and a half periods, so that the kill comes between two rewrites.
stretch_ns=$((rewrite_every_s * 5 / 2 * 1000000000))
stretch_start=$(date +%s%N)
i=0
while (($(date +%s%N) - stretch_start < stretch_ns)); do
  i=$((i + 1))
  xdotool mousemove --window "$notepad" $((40 + i % 10 * 10)) 60
  sleep 0.5
done
stretch_ms=$((($(date +%s%N) - stretch_start) / 1000000))
wine taskkill /F /PID "$winpid" >/dev/null 2>&1
wait_program_exit
check "killed run: taskkill /F ends the program" test -n "$status"
kill "$notepad_pid" 2>/dev/null
notepad_pid=

if [[ -n "$kept" && -f "$kept" ]]; then
  show_report "$kept" "killed run's report"
  # Lost at most: the time since the last rewrite (a period), the poll that
  # noticed notepad in front, and a rewrite that waited for a frame.
  least=$((stretch_ms / 1000 - rewrite_every_s - 2))
  check "killed run's report has notepad (\"$notepad_title\") with at least $least s of the $((stretch_ms / 1000)) s" \
    title_time_at_least "$kept" "$notepad_title" "$least"
else
  check "killed run's report is still there after the kill" false
fi
cd "$workdir" || finish

# --- A desktop at 150 % ------------------------------------------------------------
# Wine takes the DPI from LogPixels when a program starts.
set_dpi 144
wine "$exe" >"$workdir/program3.log" 2>&1 &
program_pid=$!
window=$(wait_window '^Fokulator$' 60)
check "150 %: window titled Fokulator appears" test -n "$window"
if [[ -n "$window" ]]; then
  sleep 3
  import -window "$window" "$workdir/dpi-144.png" 2>/dev/null
  at_96=$("$(dirname "$0")/tallest_text.py" "$workdir/dpi-96.png")
  at_144=$("$(dirname "$0")/tallest_text.py" "$workdir/dpi-144.png")
  echo "tallest text: ${at_96:-?} px at 96 DPI, ${at_144:-?} px at 144 DPI"
  check "150 %: text 1.5 times as tall (${at_96:-?} -> ${at_144:-?} px)" \
    awk -v a="${at_96:-0}" -v b="${at_144:-0}" 'BEGIN { exit !(a >= 8 && b / a >= 1.35 && b / a <= 1.65) }'
fi
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
set_dpi 96
finish
