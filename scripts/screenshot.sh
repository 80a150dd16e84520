#!/usr/bin/env bash
# Makes docs/window.png, the README's picture of the window with the default schedule: the
# program from build/ in an empty directory under a private X server and sound server,
# photographed with
# ImageMagick's import. Build first (scripts/run.sh or cmake --build build).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${SONAXIS_SCREENSHOT_INNER:-}" ]; then
  SONAXIS_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1200x760x24 -nolisten tcp" "$0" "$@"
fi
# A private sound server, so the window shows a working sound output.
. "$top/scripts/sound-server.sh"
sonaxis_sound_start
work=$(mktemp -d /tmp/sonaxis-shot.XXXXXX)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"; sonaxis_sound_stop' EXIT
cd "$work"
"$top/build/src/app/sonaxis2" 2>/dev/null &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Sonaxis2$' | head -1)
xdotool mousemove 1199 759  # no tooltip in the picture
sleep 2
mkdir -p "$top/docs"
import -window "$window" "$top/docs/window.png"
echo "wrote $top/docs/window.png"
