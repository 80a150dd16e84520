#!/usr/bin/env bash
# Runs a front-door script of the window in its own D-Bus session with the accessibility
# bridge loaded into GTK; the session and its accessibility bus end with the script.
# Arguments: the script, then its arguments.
set -euo pipefail
export GTK_MODULES=gail:atk-bridge
export NO_AT_BRIDGE=0
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- /usr/bin/python3 "$@"
