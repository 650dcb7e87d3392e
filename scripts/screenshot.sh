#!/usr/bin/env bash
# Opens the plug-in's editor through kd-host and the VST3 layer on a private
# Xvfb display, saves a picture of its window and closes it: a look at the
# real editor in one command. Needs a build (scripts/build.sh) and
# ImageMagick's import (scripts/setup.sh installs it).
#
#   bash scripts/screenshot.sh OUT.png [--scale S] [--seconds N] [--press-fx]
#
# --scale S: the content scale the host gives the plug-in's view, as a DAW
#            on a high-density screen does (default 1).
# --seconds N: how long the editor stays open before the picture (default 3).
# --press-fx: clicks the header's FX button once the editor has settled, so
#             the Vocal Tools window opens; the picture is then of the whole
#             screen, both windows on it.
#
# KD_BUILD_DIR names another build tree than build/ (the tests pass their own).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${KD_BUILD_DIR:-$root/build}"

usage() { echo "usage: bash scripts/screenshot.sh OUT.png [--scale S] [--seconds N] [--press-fx]" >&2; exit 2; }

# The FX button's centre in editor pixels at scale 1.
fx_button="781,68"

if [ "${1:-}" = "--under-display" ]; then
  shift
  out="$1" scale="$2" seconds="$3" press_fx="$4"
  bundle="$build/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3"
  log="$(mktemp)"
  click=()
  if [ "$press_fx" = 1 ]; then
    click=(--click "$fx_button")
  fi
  "$build/kd-host" editor "$bundle" --scale "$scale" "${click[@]}" \
    --seconds "$(awk -v s="$seconds" 'BEGIN { print s + 4 }')" > "$log" 2>&1 &
  host_pid=$!

  # The window the host shows may be replaced by another of the same name
  # while it is set up, so the newest (topmost) one is looked up again right
  # before each try.
  find_window() { xwininfo -root -tree 2>/dev/null | awk '/"kd-host editor"/ { id = $1 } END { print id }'; }

  window=""
  for _ in $(seq 1 100); do
    window=$(find_window)
    [ -n "$window" ] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "screenshot: the editor window did not appear" >&2
    cat "$log" >&2
    kill "$host_pid" 2>/dev/null || true
    exit 1
  fi

  sleep "$seconds"
  # import asks for a click when the window has gone; the time limit turns
  # that wait into a failed try.
  status=1
  for _ in 1 2 3; do
    window=$(find_window)
    [ -n "$window" ] || break
    target="$window"
    [ "$press_fx" = 1 ] && target=root
    if timeout 20 import -window "$target" "$out"; then status=0; break; fi
    sleep 0.5
  done
  wait "$host_pid" || status=$?
  grep -E '^editor_(opened|closed|clicked|click_failed):' "$log" || true
  rm -f "$log"
  [ $status -eq 0 ] && echo "screenshot: $out ($(identify -format '%wx%h' "$out"))"
  exit $status
fi

[ $# -ge 1 ] || usage
out="$1"; shift
scale=1
seconds=3
press_fx=0
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) [ $# -ge 2 ] || usage; scale="$2"; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds="$2"; shift 2 ;;
    --press-fx) press_fx=1; shift ;;
    *) usage ;;
  esac
done

if [ ! -x "$build/kd-host" ] || [ ! -d "$build/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3" ]; then
  echo "screenshot: no build found: run scripts/build.sh first" >&2
  exit 1
fi
command -v import >/dev/null || { echo "screenshot: ImageMagick's import is missing: run scripts/setup.sh" >&2; exit 1; }

case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
exec bash scripts/with-xvfb.sh bash "$0" --under-display "$out" "$scale" "$seconds" "$press_fx"
