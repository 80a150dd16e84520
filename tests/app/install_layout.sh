#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program in bin/, the UI description where the
# installed program finds it (it starts its window from there), a valid desktop entry and the
# 48x48 icon in the hicolor theme, and the presets where the program finds them. Arguments: the
# build directory.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/sonaxis-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in bin/sonaxis2 share/sonaxis2/sonaxis2.glade share/applications/sonaxis2.desktop \
         share/icons/hicolor/48x48/apps/sonaxis2.png share/sonaxis2/presets/sleep.sonaxis \
         share/sonaxis2/presets/meditation.sonaxis share/sonaxis2/presets/relaxation.sonaxis \
         share/sonaxis2/presets/focus.sonaxis share/sonaxis2/presets/40hz.sonaxis; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; fail=1; }
done
desktop-file-validate "$prefix/share/applications/sonaxis2.desktop" || fail=1
identify -format '%wx%h\n' "$prefix/share/icons/hicolor/48x48/apps/sonaxis2.png" | grep -qx 48x48 ||
  { echo "the icon is not 48x48" >&2; fail=1; }
# The installed program finds its presets from bin/, wherever the prefix lies.
listed=$(cd /tmp && "$prefix/bin/sonaxis2" --preset list | cut -f1 | tr '\n' ' ')
[ "$listed" = "40hz focus meditation relaxation sleep " ] ||
  { echo "the installed program lists the presets as: $listed" >&2; fail=1; }
# The installed program, started from an empty directory, opens its window and keeps running.
run=$(mktemp -d "$prefix/run.XXXXXX")
(cd "$run" && exec "$prefix/bin/sonaxis2" 2>"$run/err") &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"; wait "$pid" 2>/dev/null || true
else
  wait "$pid" || true
  echo "the installed program did not open its window:" >&2; cat "$run/err" >&2; fail=1
fi
exit $fail
