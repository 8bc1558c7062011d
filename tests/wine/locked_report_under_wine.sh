#!/usr/bin/env bash
# The kept report held open by another program, with the whole fokulator.exe
# under wine in the X server of scripts/with-xvfb. With "Aktivität beim
# Schließen speichern" ticked the program keeps YYYYMMDD_Aktivität.txt on
# disk; about two rewrites into the run a holder (file_holder_win32.exe:
# read access, sharing read only, as a spreadsheet or a virus scanner opens
# a file) takes it and keeps it until after the program has ended through
# the window manager. The run must go on under the next free name,
# "YYYYMMDD_Aktivität (2).txt", whose final report has the total and every
# title and loses no second of the run, while the held file stays as the
# holder found it and the panic log says where the report went. Twice: once
# ended the moment the file is held (the exit finds it refused), once after
# a rewrite has met the holder (the run moves before its end).
#   tests/wine/locked_report_under_wine.sh <fokulator.exe> <build's tests/wine folder> <empty working folder (made if missing)>
# Needs WINEPREFIX set to a booted prefix and FOK_REWRITE_SECONDS (as
# scripts/test-windows sets it). Prints "N passed, N failed".
set -uo pipefail
exe=$1
tests=$2
workdir=$3
mkdir -p "$workdir" || exit 1
holder_exe=$tests/file_holder_win32.exe
# KeptReport::k_rewrite_every, as CMake read it (scripts/test-windows passes it on).
rewrite_every_s=${FOK_REWRITE_SECONDS:?needs FOK_REWRITE_SECONDS, as scripts/test-windows reads it from test_timings.env}
# shellcheck source=tests/wine/script_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_checks.sh"
finish() {
  if ((failed > 0)); then
    for log in "$workdir"/*/program.log "$workdir"/*/holder.log; do
      [[ -s "$log" ]] && { echo "--- $log (last lines)"; tail -n 15 "$log"; }
    done
  fi
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit $?
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_of() { # "HH:MM:SS" -> seconds
  awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' <<<"$1"
}
total_of() { # report -> its total in seconds
  seconds_of "$(sed -n '1s/^Gesamtzeit: //p' "$1")"
}

program_pid=
notepad_pid=
holder_pid=
stop_all() {
  [[ -n "$holder_pid" ]] && kill "$holder_pid" 2>/dev/null
  [[ -n "$notepad_pid" ]] && kill "$notepad_pid" 2>/dev/null
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
}
trap stop_all EXIT

# Waits up to 30 s for a process of ours to end; sets status (empty: it did not).

# Keeps notepad in front with input going on (no pause) until the given time.
work_in_notepad_until() { # ms
  local i=0
  xdotool windowactivate --sync "$notepad" 2>/dev/null
  while (($(now_ms) < $1)); do
    i=$((i + 1))
    xdotool mousemove --window "$notepad" $((40 + i % 10 * 10)) 60
    sleep 0.5
  done
}

locked_run() { # name, seconds the program goes on after the file is held
  local name=$1 more=$2
  local dir=$workdir/$name
  mkdir -p "$dir" || finish
  cd "$dir" || finish
  local day_before
  day_before=$(date +%Y%m%d)
  wine "$exe" >"$dir/program.log" 2>&1 &
  program_pid=$!
  window=$(wait_window '^Fokulator$' 60)
  check "$name: window titled Fokulator appears" test -n "$window"
  [[ -n "$window" ]] || finish
  local started
  started=$(now_ms)
  sleep 2
  # The check box's place in the client area (as in program_under_wine.sh).
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool mousemove --window "$window" 120 130 click 1
  local kept=
  for _ in $(seq 25); do
    for day in "$day_before" "$(date +%Y%m%d)"; do
      [[ -f "$dir/${day}_Aktivität.txt" ]] && kept=${day}_Aktivität.txt
    done
    [[ -n "$kept" ]] && break
    sleep 0.2
  done
  check "$name: report kept on disk once ticked" test -n "$kept"
  [[ -n "$kept" ]] || finish
  local moved="${kept%.txt} (2).txt"

  wine notepad >/dev/null 2>&1 &
  notepad_pid=$!
  notepad=$(wait_window 'Notepad|Editor' 60)
  check "$name: notepad window appears" test -n "$notepad"
  [[ -n "$notepad" ]] || finish
  local notepad_title notepad_from
  notepad_title=$(xdotool getwindowname "$notepad" 2>/dev/null)
  notepad_from=$(now_ms)
  work_in_notepad_until $((started + 2 * rewrite_every_s * 1000))

  # The holder takes the file as the program keeps it; what it finds then
  # is what must stay.
  rm -f held.mark let-go.mark
  wine "$holder_exe" "$kept" held.mark let-go.mark >"$dir/holder.log" 2>&1 &
  holder_pid=$!
  for _ in $(seq 150); do
    [[ -f held.mark ]] && break
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.2
  done
  check "$name: the holder has the kept file open" test -f held.mark
  [[ -f held.mark ]] || finish
  local held_at
  held_at=$(now_ms)
  cp -p "$kept" "$workdir/$name-as-held.txt"
  check "$name: the file the holder took is a report with its total" \
    grep -q '^Gesamtzeit: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' <(head -1 "$workdir/$name-as-held.txt")
  local held_total
  held_total=$(total_of "$kept")

  work_in_notepad_until $((held_at + more * 1000))
  local notepad_ms=$(($(now_ms) - notepad_from))
  # Ended the way a user ends it: the window manager closes the window.
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  local ended
  ended=$(now_ms)
  wait_exit "$program_pid"
  check "$name: exit status 0 (was ${status:-none})" test "${status:-1}" = 0
  [[ -n "$status" ]] && program_pid=
  kill "$notepad_pid" 2>/dev/null
  notepad_pid=

  check "$name: the held file is untouched" cmp -s "$kept" "$workdir/$name-as-held.txt"
  check "$name: the final report is under the next free name, $moved" test -f "$moved"
  if [[ -f "$moved" ]]; then
    echo "--- $moved"
    cat "$moved"
    echo "---"
    check "$name: it starts with the total" grep -q '^Gesamtzeit: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' <(head -1 "$moved")
    check "$name: it has a line for the program's own window" \
      grep -q '^Fokulator: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' "$moved"
    # Whole seconds on both sides: a second each for rounding.
    check "$name: it has notepad (\"$notepad_title\") for the $((notepad_ms / 1000)) s it was in front" \
      title_time_at_least "$moved" "$notepad_title" $((notepad_ms / 1000 - 2))
    local moved_total
    moved_total=$(total_of "$moved")
    # What the run counted after the holder came is all in it: nothing of
    # the run lies only in the held file.
    check "$name: its total ($moved_total s) holds the held file's ($held_total s) and the $(((ended - held_at) / 1000)) s after" \
      test "$moved_total" -ge $((held_total + (ended - held_at) / 1000 - 2))
    check "$name: its total covers the run from the window's start ($(((ended - started) / 1000)) s)" \
      test "$moved_total" -ge $(((ended - started) / 1000 - 2))
  fi
  check "$name: no other report was made" \
    test "$(find . -maxdepth 1 -name '*Aktivität*.txt' | wc -l)" = 2
  check "$name: no temporary file was left" test -z "$(find . -maxdepth 1 -name '.fokulator-*.tmp')"
  check "$name: the panic log says the file would not be replaced and where the report went" \
    grep -qF "Fehler beim Ersetzen der Datei $kept: " panic_log.txt
  grep -F "Fehler beim Ersetzen der Datei $kept: " panic_log.txt
  check "$name: ... and names $moved" grep -qF "; der Bericht steht ab jetzt in $moved" panic_log.txt

  # The holder lets go only now, after the program's end.
  touch let-go.mark
  wait_exit "$holder_pid"
  check "$name: the holder held the file to the end and let go (status ${status:-none})" test "${status:-1}" = 0
  [[ -n "$status" ]] && holder_pid=
  cd "$workdir" || finish
}

# Ended the moment the file is held: the final report meets the holder.
locked_run "ended-at-once" 0
# Ended after a rewrite has met the holder: the run moved first.
locked_run "ended-later" $((rewrite_every_s * 3 / 2))
finish
