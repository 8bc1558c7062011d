#!/usr/bin/env bash
# The whole fokulator.exe under wine in the X server of scripts/with-xvfb,
# closed by the user while its save dialog is open: "Aktivität beim Schließen
# speichern" ticked, "Speichern" pressed, the dialog up, then the main window
# closed through the window manager. The exit takes the dialog away and waits
# for its worker before the process ends: exit status 0, the exit report
# written whole, no "Panik" line in panic_log.txt, no dialog and no process
# left behind, and nothing said about a dialog that would not close. A second
# run does the same while the dialog asks whether to replace a file that is
# there already (its full name typed into the name field, then Return): the
# question goes with the dialog, and the file stays as it was.
#   tests/wine/exit_with_dialog_open.sh <fokulator.exe> <empty working folder>
# Needs WINEPREFIX set to a booted prefix. Prints "N passed, N failed".
set -uo pipefail
exe=$1
workdir=$2
# shellcheck source=tests/wine/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
program_pid=
finish() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
  if ((failed > 0)) && [[ -s "${log:-}" ]]; then
    echo "--- $log (last lines)"
    tail -n 15 "$log"
  fi
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit $?
}
trap finish EXIT
wait_windows() { # name regex, how many, seconds
  for _ in $(seq $(($3 * 5))); do
    (($(xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l) >= $2)) && return 0
    sleep 0.2
  done
  return 1
}
# Wine 8's tasklist lists nothing; winedbg's process list names every
# process of this prefix.
wine_has_process() { # image name
  winedbg --command "info process" 2>/dev/null | awk -v image="'$1'" '$NF == image { found = 1 } END { exit !found }'
}
no_process() { ! wine_has_process "$1"; }
# The dialog's title in the prefix's language (wine 8: "Save").
dialog_title='^(Save|Save As|Speichern|Speichern unter)$'

# One run in a folder of its own: start, tick, "Speichern", optionally pick a
# file that is there already so that the dialog asks, close the main window.
close_with_dialog_open() { # label, folder, "ask" to have the dialog ask
  local label=$1 folder=$2 asked=$3
  mkdir -p "$folder"
  cd "$folder" || exit 1
  wine "$exe" >"$folder/program.log" 2>&1 &
  program_pid=$!
  log=$folder/program.log
  window=$(wait_window '^Fokulator$' 60)
  check "$label: window titled Fokulator appears" test -n "$window"
  [[ -n "$window" ]] || exit
  sleep 2
  # Places in the client area with the toolkit's built-in font, which the
  # program uses under wine: the check box's label, then "Speichern" in the
  # top bar.
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool mousemove --window "$window" 120 130 click 1
  sleep 1
  local day_before
  day_before=$(date +%Y%m%d)
  xdotool mousemove --window "$window" 56 34 click 1
  local dialog
  dialog=$(wait_window "$dialog_title" 60)
  check "$label: the save dialog opens" test -n "$dialog"
  [[ -n "$dialog" ]] || exit
  sleep 1
  local existing=$folder/vorhanden.txt
  if [[ -n "$asked" ]]; then
    echo "schon da" >"$existing"
    xdotool windowactivate --sync "$dialog" key --clearmodifiers ctrl+a type "$(winepath -w "$existing")"
    sleep 0.5
    xdotool key --clearmodifiers Return
    # Wine's question bears the dialog's title: a second window of that name.
    check "$label: the dialog asks whether to replace $(basename "$existing")" wait_windows "$dialog_title" 2 30
    sleep 1
  fi
  import -window root "$folder/dialog-open.png" 2>/dev/null

  # Closed as a user closes it: the main window active, the window manager's
  # close (openbox closes the active window on Alt+F4, which wine hands to
  # the program as WM_CLOSE).
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  local status=
  for _ in $(seq 150); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
      wait "$program_pid"
      status=$?
      program_pid=
      break
    fi
    sleep 0.2
  done
  check "$label: program exits with the dialog open" test -n "$status"
  check "$label: exit status 0 (was ${status:-none})" test "${status:-1}" = 0
  check "$label: no \"Panik\" line in panic_log.txt" bash -c '! grep -q Panik panic_log.txt 2>/dev/null'
  [[ -f panic_log.txt ]] && { echo "--- panic_log.txt"; cat panic_log.txt; echo "---"; }
  check "$label: the dialog closed when asked (nothing said about it)" bash -c '! grep -q "Speichern-Dialog ließ sich nicht schließen" "$0"' "$log"

  local report= day
  for day in "$day_before" "$(date +%Y%m%d)"; do
    [[ -f "$folder/${day}_Aktivität.txt" ]] && report="$folder/${day}_Aktivität.txt"
  done
  check "$label: exit report written" test -n "$report"
  if [[ -n "$report" ]]; then
    echo "--- $(basename "$report")"
    cat "$report"
    echo "---"
    # Whole: the total first, then one line per title, each with its time,
    # the last one ended. Each line and the total are cut to whole seconds on
    # their own, so the lines may come short of the total by less than a
    # second each.
    check "$label: exit report is whole, its lines adding up to the total" awk '
      function secs(t, a) { split(t, a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
      NR == 1 { if ($0 !~ /^Gesamtzeit: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/) bad = 1; total = secs($2); next }
      { if ($0 !~ /: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/) bad = 1; sum += secs(substr($0, length($0) - 7)) }
      END { exit bad || NR < 2 || sum > total || total - sum >= NR - 1 }' "$report"
    check "$label: exit report ends with a line break" test "$(tail -c 1 "$report" | od -An -c | tr -d ' ')" = '\n'
    check "$label: exit report has the program's own window" \
      grep -q '^Fokulator: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' "$report"
  fi
  check "$label: no dialog or question left on the screen" bash -c "! xdotool search --onlyvisible --name '$dialog_title' >/dev/null 2>&1"
  if [[ -n "$asked" ]]; then
    check "$label: $(basename "$existing") was not replaced" test "$(cat "$existing")" = "schon da"
  fi
  check "$label: no fokulator.exe left in wine" no_process fokulator.exe
}

close_with_dialog_open "dialog open" "$workdir/open" ""
close_with_dialog_open "dialog asking to replace" "$workdir/asking" ask
