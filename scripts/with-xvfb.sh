#!/usr/bin/env bash
# Runs a command against a private Xvfb display. Without a window manager the
# window-manager atoms JUCE asks for do not exist, so they are created first.
# KD_XVFB_SCREEN sets the display's size and depth (default 1600x1400x24).
set -euo pipefail

display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X${display_number}-lock" ]; do
  display_number=$(( display_number + 1 ))
done

Xvfb ":${display_number}" -screen 0 "${KD_XVFB_SCREEN:-1600x1400x24}" -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT

export DISPLAY=":${display_number}"
# The server is waited for as long as a loaded machine may need (a minute),
# unless it has exited.
for _ in $(seq 1 600); do
  if xprop -root >/dev/null 2>&1; then break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done

for atom in WM_PROTOCOLS WM_STATE WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE _NET_WM_PING; do
  xprop -root -f "$atom" 32c -set "$atom" 0
done

"$@"
