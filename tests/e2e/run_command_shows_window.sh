#!/usr/bin/env bash
# The README's run command, proven: in a private X server with a window
# manager (scripts/with-xvfb), scripts/run installs, builds and starts the
# program; once its window shows it is ended and the check passes. Fails
# when no window titled Fokulator shows within 20 minutes (a build included).
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
if [[ -z "${FOK_RUN_CHECK_INSIDE:-}" ]]; then
  FOK_RUN_CHECK_INSIDE=1 exec "$repo/scripts/with-xvfb" "$0"
fi
"$repo/scripts/run" &
run=$!
if ! timeout 1200 xdotool search --sync --onlyvisible --name '^Fokulator$' >/dev/null; then
  echo "run_command_shows_window: scripts/run showed no Fokulator window" >&2
  kill "$run" 2>/dev/null
  exit 1
fi
echo "run_command_shows_window: scripts/run built and showed the program"
kill "$run"
wait "$run"
exit 0
