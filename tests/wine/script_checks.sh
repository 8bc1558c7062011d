# What the whole-program scripts under wine share; sourced, not run. Counts
# the checks (passed, failed), finds windows in the X server of
# scripts/with-xvfb, waits for a program to end, sets wine's DPI and reads a
# report's lines.
# shellcheck shell=bash
passed=0
failed=0
check() { # name, command...
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}
wait_window() { # name regex, seconds -> window id on stdout
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
wait_exit() { # pid; sets status (empty: it did not end within 30 s)
  status=
  for _ in $(seq 150); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      status=$?
      return
    fi
    sleep 0.2
  done
}
wait_program_exit() { # the same for program_pid, which it clears once ended
  wait_exit "$program_pid"
  [[ -n "$status" ]] && program_pid=
  return 0
}
set_dpi() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
# Whether a report has the line "<title>: HH:MM:SS" with at least that many seconds.
title_time_at_least() { # file, title, seconds
  awk -v t="$2" -v min="$3" 'index($0, t ": ") == 1 { split(substr($0, length(t) + 3), a, ":"); if (a[1] * 3600 + a[2] * 60 + a[3] >= min) found = 1 } END { exit !found }' "$1"
}
