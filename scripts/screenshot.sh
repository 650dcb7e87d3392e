#!/usr/bin/env bash
# Opens the plug-in's editor through kd-host and the VST3 layer on a private
# Xvfb display, saves a picture of its window and closes it: a look at the
# real editor in one command. Needs a build (scripts/build.sh) and
# ImageMagick's import (scripts/setup.sh installs it).
#
#   bash scripts/screenshot.sh OUT.png [--scale S] [--seconds N] [--press-fx]
#
# --scale S: the content scale the host gives the plug-in's view, as a DAW
#            on a high-density screen does (default 1). The private display is
#            made large enough for the whole scaled window (1680 x 2280 at 2).
# --seconds N: how many seconds of audio the host plays with the editor open
#            before the picture (default 3); the picture is then taken once
#            the window has painted.
# --press-fx: clicks the header's FX button once the editor has painted, so
#             the Vocal Tools window opens; the picture is then of the whole
#             screen, both windows on it, once both have painted.
#
# KD_BUILD_DIR names another build tree than build/ (the tests pass their own).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${KD_BUILD_DIR:-$root/build}"

usage() { echo "usage: bash scripts/screenshot.sh OUT.png [--scale S] [--seconds N] [--press-fx]" >&2; exit 2; }

# The FX button's centre in editor pixels at scale 1.
fx_button="781,68"

# The bundle of the build tree, whichever configuration built it (Release
# here, RelWithDebInfo in the sanitizer run).
bundle="$(ls -d "$build"/KestrelDune_artefacts/*/VST3/KestrelDune.vst3 2>/dev/null | head -n 1 || true)"

if [ "${1:-}" = "--under-display" ]; then
  shift
  out="$1" scale="$2" seconds="$3" press_fx="$4"
  log="$(mktemp)"
  click=()
  if [ "$press_fx" = 1 ]; then
    click=(--click "$fx_button")
  fi
  # The host keeps the editor open well past the picture (however slowly a
  # loaded machine runs it) and is ended once the picture is taken.
  "$build/kd-host" editor "$bundle" --scale "$scale" "${click[@]}" \
    --seconds "$(awk -v s="$seconds" 'BEGIN { print s + 600 }')" > "$log" 2>&1 &
  host_pid=$!

  # The window the host shows may be replaced by another of the same name
  # while it is set up, so the newest (topmost) one is looked up again right
  # before each try.
  find_window() { xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\"" 'index($0, name) { id = $1 } END { print id }'; }

  # A window that has not painted yet is one flat colour; a painted editor
  # or Vocal Tools window has thousands. import asks for a click when the
  # window has gone; the time limit turns that wait into a failed try.
  painted() {
    local capture="$shot_dir/check.png"
    timeout 20 import -window "$1" "$capture" 2>/dev/null && [ "$(identify -format '%k' "$capture")" -ge 64 ]
  }

  window=""
  for _ in $(seq 1 1200); do
    window=$(find_window "kd-host editor")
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

  # The editor shows while the host plays the given seconds of audio: waited
  # for as the host reports them, not by the clock, so a slow machine still
  # shows the meters after that much audio.
  want=$(awk -v s="$seconds" 'BEGIN { w = int (s); if (w < s) w++; print w }')
  for _ in $(seq 1 3000); do
    [ "$want" -le 0 ] && break
    grep -qx "editor_audio_seconds: $want" "$log" && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=1
  shot_dir="$(mktemp -d)"
  for _ in $(seq 1 150); do
    kill -0 "$host_pid" 2>/dev/null || break
    window=$(find_window "kd-host editor")
    target="$window"
    ready=0
    if [ -n "$window" ] && painted "$window"; then
      ready=1
      if [ "$press_fx" = 1 ]; then
        tools=$(find_window "Vocal Tools")
        target=root
        [ -n "$tools" ] && painted "$tools" || ready=0
      fi
    fi
    if [ "$ready" = 1 ] && timeout 20 import -window "$target" "$out"; then status=0; break; fi
    sleep 0.2
  done
  rm -rf "$shot_dir"
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  grep -E '^editor_(opened|clicked|click_failed):' "$log" || true
  [ $status -ne 0 ] && { echo "screenshot: no painted picture of the window" >&2; cat "$log" >&2; }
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

if [ ! -x "$build/kd-host" ] || [ -z "$bundle" ]; then
  echo "screenshot: no build found: run scripts/build.sh first" >&2
  exit 1
fi
command -v import >/dev/null || { echo "screenshot: ImageMagick's import is missing: run scripts/setup.sh" >&2; exit 1; }

case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
# A display with room for the whole scaled 840 x 1140 window and its frame.
export KD_XVFB_SCREEN
KD_XVFB_SCREEN="$(awk -v s="$scale" 'BEGIN {
  w = int (840 * s + 0.999) + 64; h = int (1140 * s + 0.999) + 160
  if (w < 1600) w = 1600; if (h < 1400) h = 1400
  printf "%dx%dx24", w, h }')"
exec bash scripts/with-xvfb.sh bash "$0" --under-display "$out" "$scale" "$seconds" "$press_fx"
