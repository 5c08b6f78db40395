#!/bin/sh
# Runs one desktop test program as a user's session runs the program: on a
# virtual X server of a laptop's screen size, with a window manager that places
# and decorates the windows.
#   run_on_x_server.sh PROGRAM [ARGUMENTS...]
set -eu
# Programs started side by side try different server numbers first.
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1366x768x24 -nolisten tcp" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # Windows shown before the window manager has the screen stay where they are.
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    [ "$tries" -gt 200 ] && break
    sleep 0.05
  done
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"' run_on_x_server "$@"
