#!/usr/bin/env bash
# Cross-builds the Win64 VST3 bundle and kd-host.exe, checks the DLL's exports
# and imports, and runs the Windows build under wine: load, parameters,
# layouts, prepare and process, render, state save and restore, the editor,
# the platform tests and the media formats they read. Where the Linux build
# exists (scripts/test.sh runs first in CI) the wine results are compared with
# the Linux build's.
#
#   bash scripts/windows-test.sh                # setup, build, checks
#   bash scripts/windows-test.sh --checks-only  # checks on the existing build-win
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

if [ "${1:-}" != "--checks-only" ] && [ "${1:-}" != "--under-display" ]; then
  started=$(date +%s)
  bash scripts/windows-setup.sh
  set_up=$(date +%s)
  bash scripts/windows-build.sh
  built=$(date +%s)
  status=0
  bash scripts/with-xvfb.sh bash "$0" --under-display || status=$?
  checked=$(date +%s)
  echo "windows-test: setup $((set_up - started)) s, build $((built - set_up)) s, wine checks $((checked - built)) s"
  exit $status
fi

if [ "${1:-}" = "--checks-only" ]; then
  exec bash scripts/with-xvfb.sh bash "$0" --under-display
fi

# ---- From here on: under a private X display, with build-win/ built. ----

cache_root="${KD_CACHE_DIR:-$HOME/.cache/kestreldune}"
export WINEPREFIX="${KD_WINEPREFIX:-$cache_root/wine64}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="

bundle="$root/build-win/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3"
dll="$bundle/Contents/x86_64-win/KestrelDune.vst3"
host="$root/build-win/kd-host.exe"
platform_tests="$root/build-win/kd_platform_tests.exe"
linux_bundle="$root/build/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3"
linux_host="$root/build/kd-host"
work="$root/build-win/wine-checks"
run_timeout="${KD_WINE_TIMEOUT:-300}" # seconds for one program run under wine
rm -rf "$work"
mkdir -p "$work"

failures=0
pass() { echo "  ok    $*"; }
fail() { echo "  FAIL  $*"; failures=$((failures + 1)); }

# Wine maps drive Z: to the Unix root.
winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

# Runs kd-host.exe under wine; output (CR LF turned to LF) goes to $work/NAME.out.
# Returns the exit code. The wineserver is let go between runs: a JUCE
# program started while the previous one's wineserver winds down can crash.
wine_run() {
  local name="$1"; shift
  local rc=0
  (cd "$work" && timeout -k 10 "$run_timeout" wine "$@") > "$work/$name.raw" 2>&1 || rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "kd-host: timed out after $run_timeout s under wine" >> "$work/$name.raw"
    wineserver -k || true
  fi
  timeout 120 wineserver -w || wineserver -k || true
  tr -d '\r' < "$work/$name.raw" > "$work/$name.out"
  return $rc
}
wine_host() { local name="$1"; shift; wine_run "$name" "$host" "$@"; }

linux_available() { [ -x "$linux_host" ] && [ -d "$linux_bundle" ]; }

# The value of a "name: value" line of a run's output.
figure() { sed -n "s/^$2: //p" "$work/$1.out" | head -n 1; }

near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && b != "" && d <= t) }'; }

echo "windows-test: the bundle's files"
if [ -f "$dll" ]; then pass "bundle holds Contents/x86_64-win/KestrelDune.vst3"; else fail "no DLL at $dll"; fi

exports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ { print $NF }')
for symbol in GetPluginFactory InitDll ExitDll; do
  if grep -qx "$symbol" <<< "$exports"; then pass "exports $symbol"; else fail "does not export $symbol"; fi
done

# Windows' own DLLs that a JUCE plug-in may import; anything else (libstdc++,
# libgcc, libwinpthread, zlib ...) would have to be shipped beside it.
system_dlls="kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comdlg32 comctl32 imm32 shlwapi version wininet
winmm ws2_32 wsock32 dxgi d2d1 dwrite d3d11 dcomp dwmapi uxtheme opengl32 rpcrt4 msvcrt ucrtbase setupapi crypt32 bcrypt"
for binary in "$dll" "$host"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u)
  foreign=""
  for name in $imports; do
    case " $(echo $system_dlls) " in *" $name "*) ;; *) case "$name" in api-ms-win-*) ;; *) foreign="$foreign $name" ;; esac ;; esac
  done
  if [ -z "$foreign" ]; then
    pass "$(basename "$binary") imports only system DLLs ($(echo $imports))"
  else
    fail "$(basename "$binary") imports non-system DLLs:$foreign"
  fi
done

echo "windows-test: wine prefix $WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 600 wineboot --init > "$work/wineboot.log" 2>&1 || true
  timeout 120 wineserver -w || wineserver -k || true
fi

echo "windows-test: kd-host.exe under wine"

# Loading and the parameter list.
if wine_host params params "$(winpath "$dll")"; then
  count=$(tail -n +2 "$work/params.out" | grep -c $'\t' || true)
  if [ "$count" -eq 200 ]; then pass "loads and lists 200 parameters"; else fail "lists $count parameters, not 200"; fi
  if linux_available; then
    "$linux_host" params "$linux_bundle" > "$work/params-linux.out" 2>&1
    if diff -u "$work/params-linux.out" "$work/params.out" > "$work/params.diff"; then
      pass "parameter table (IDs, names, labels, defaults, steps, flags) equals the Linux build's"
    else
      fail "parameter table differs from the Linux build's (see $work/params.diff)"
    fi
  fi
else
  fail "params: $(cat "$work/params.out")"
fi

if wine_host params-json params "$(winpath "$dll")" --json \
   && grep -q '"count": 200' "$work/params-json.out"; then
  pass "params --json reports 200"
else
  fail "params --json: $(head -c 300 "$work/params-json.out")"
fi

# Bus layouts.
if wine_host layouts layouts "$(winpath "$dll")"; then
  if [ "$(figure layouts 'layout stereo>stereo')" = accepted ] && [ "$(figure layouts 'layout mono>mono')" = accepted ] \
     && [ "$(figure layouts 'layout 5.1>5.1')" = refused ]; then
    pass "takes mono and stereo, refuses 5.1"
  else
    fail "layouts: $(cat "$work/layouts.out")"
  fi
  if linux_available; then
    "$linux_host" layouts "$linux_bundle" > "$work/layouts-linux.out" 2>&1
    if diff -q "$work/layouts-linux.out" "$work/layouts.out" > /dev/null; then pass "layouts equal the Linux build's"
    else fail "layouts differ from the Linux build's"; fi
  fi
else
  fail "layouts: $(cat "$work/layouts.out")"
fi

# Prepare and process at the extreme rates and block sizes.
for rate in 22050 48000 192000; do
  for block in 1 512; do
    name="info-$rate-$block"
    if wine_host "$name" info "$(winpath "$dll")" --rate "$rate" --block "$block" \
       && [ "$(figure "$name" finite)" = 1 ] && [ "$(figure "$name" block)" = "$block" ]; then
      pass "prepares and processes at $rate Hz, block $block"
    else
      fail "info at $rate Hz, block $block: $(cat "$work/$name.out")"
    fi
  done
done

# Rendering: mono and stereo files at two rates, in random block sizes.
for channels in 1 2; do
  for rate in 44100 96000; do
    name="render-$channels-$rate"
    in="$work/$name-in.wav"
    out="$work/$name-out.wav"
    sox -r "$rate" -c "$channels" -n -b 16 "$in" synth 20000s sine 440 vol 0.5
    if wine_host "$name" render "$(winpath "$dll")" "$(winpath "$in")" "$(winpath "$out")" --random-blocks --block 700; then
      out_rate=$(soxi -r "$out" 2>/dev/null); out_channels=$(soxi -c "$out" 2>/dev/null); out_samples=$(soxi -s "$out" 2>/dev/null)
      out_bits=$(soxi -b "$out" 2>/dev/null); out_encoding=$(soxi -e "$out" 2>/dev/null)
      if near "$(figure "$name" peak_in_db)" -6.02 0.05 && [ "$out_rate" = "$rate" ] && [ "$out_channels" = "$channels" ] \
         && [ "$out_samples" = 20000 ] && [ "$out_bits" = 32 ] \
         && [[ "$out_encoding" == *Floating* ]] && [ "$(figure "$name" latency)" != "" ] \
         && [ "$(figure "$name" tail)" != "" ]; then
        pass "renders $channels channel(s) at $rate Hz into 32-bit float WAV of the same rate, channels and length"
      else
        fail "render $channels ch $rate Hz: rate $out_rate, channels $out_channels, samples $out_samples, $out_bits-bit $out_encoding; $(cat "$work/$name.out")"
      fi
      if linux_available; then
        "$linux_host" render "$linux_bundle" "$in" "$work/$name-linux.wav" --random-blocks --block 700 > "$work/$name-linux.out" 2>&1
        ok=1
        for f in peak_out_db rms_out_db latency; do
          near "$(figure "$name" $f)" "$(figure "$name-linux" $f)" 0.01 || ok=0
        done
        if [ $ok = 1 ]; then pass "output level and latency match the Linux build's"
        else fail "output differs from the Linux build's: $(paste -d' ' "$work/$name.out" "$work/$name-linux.out" | tr '\n' ';')"; fi
      fi
    else
      fail "render $channels ch $rate Hz: $(cat "$work/$name.out")"
    fi
  done
done

# State: save after a render, restore into a new instance and render again.
in="$work/render-2-48000-in.wav"
sox -r 48000 -c 2 -n -b 16 "$in" synth 9600s sine 440 vol 0.5
if wine_host save-state render "$(winpath "$dll")" "$(winpath "$in")" "$(winpath "$work/saved.wav")" \
     --set inputGainDb=-6 --save-state "$(winpath "$work/state.bin")" \
   && [ -s "$work/state.bin" ]; then
  pass "render --save-state writes $(stat -c %s "$work/state.bin") bytes of state"
  if wine_host restore-state render "$(winpath "$dll")" "$(winpath "$in")" "$(winpath "$work/restored.wav")" \
       --state "$(winpath "$work/state.bin")"; then
    pass "render --state restores it without error"
  else
    fail "render --state: $(cat "$work/restore-state.out")"
  fi
  if linux_available; then
    if "$linux_host" render "$linux_bundle" "$in" "$work/restored-linux.wav" --state "$work/state.bin" > "$work/restore-linux.out" 2>&1; then
      pass "the Linux build restores the state saved on Windows"
    else
      fail "the Linux build cannot restore the Windows state: $(cat "$work/restore-linux.out")"
    fi
  fi
else
  fail "render --save-state: $(cat "$work/save-state.out")"
fi

# Errors come back as messages and a non-zero exit code.
if ! wine_host missing params "$(winpath "$work/missing.vst3")" && grep -q "bundle not found" "$work/missing.out"; then
  pass "reports a missing bundle"
else
  fail "missing bundle: $(cat "$work/missing.out")"
fi

# The editor on the X display while audio runs.
if wine_host editor editor "$(winpath "$dll")" --seconds 1 \
   && [ -n "$(figure editor editor_opened)" ] && [ "$(figure editor editor_closed)" = 1 ] \
   && [ "$(figure editor blocks)" -gt 0 ]; then
  pass "editor opens ($(figure editor editor_opened)) and closes while audio runs"
else
  fail "editor: $(cat "$work/editor.out")"
fi

# The platform seam's tests, Windows side.
if [ -x "$platform_tests" ] || [ -f "$platform_tests" ]; then
  rc=0
  wine_run platform-tests "$platform_tests" || rc=$?
  if [ $rc -eq 0 ] && grep -q "PASSED" "$work/platform-tests.out"; then
    pass "platform tests: $(grep -E '^\[  PASSED  \]' "$work/platform-tests.out")"
  else
    fail "platform tests:"; cat "$work/platform-tests.out"
  fi
else
  fail "no $platform_tests"
fi

# The media formats. The platform tests above read a FLAC, an Ogg Vorbis and
# an MP3 fixture through the media reader and print which reader took each
# (MediaFormats). They run again with the system's Windows Media reader
# switched off, as on a Windows without its media components, so that the
# framework's MP3 decoder behind it reads the MP3. Each reading by a decoder
# the Linux build also has must match the Linux build's reading of the same
# item: the same sample count and start of the tone, and the same distance
# from the tone within 0.5 dB. A reading by the system's reader, which Linux
# lacks, has only the test's own bounds.
readings() { sed -n 's/^  \(.* read by ".*": [0-9]* samples, .*\)$/\1/p' "$1"; }
reading_fields() { sed 's/^\(.*\) read by "\(.*\)": \([0-9]*\) samples, the tone from sample \([0-9]*\), \(.*\) dB from it$/\1|\2|\3|\4|\5/'; }
compare_readings() {
  local label="$1" windows="$2" linux="$3"
  local -a win_lines linux_lines
  mapfile -t win_lines < <(readings "$windows" | reading_fields)
  mapfile -t linux_lines < <(readings "$linux" | reading_fields)
  if [ ${#win_lines[@]} -eq 0 ] || [ ${#win_lines[@]} -ne ${#linux_lines[@]} ]; then
    fail "$label: ${#win_lines[@]} readings, the Linux build ${#linux_lines[@]}"
    return
  fi
  local i win lin
  for i in "${!win_lines[@]}"; do
    IFS='|' read -r -a win <<< "${win_lines[$i]}"
    IFS='|' read -r -a lin <<< "${linux_lines[$i]}"
    if [ "${win[1]}" = "Windows Media" ]; then
      pass "$label: ${win[0]} read by the system's Windows Media reader (${win[2]} samples, the tone from sample ${win[3]}, ${win[4]} dB from it)"
    elif [ "${win[0]}|${win[1]}|${win[2]}|${win[3]}" = "${lin[0]}|${lin[1]}|${lin[2]}|${lin[3]}" ] && near "${win[4]}" "${lin[4]}" 0.5; then
      pass "$label: ${win[0]} read by \"${win[1]}\" as the Linux build reads it (${win[2]} samples, the tone from sample ${win[3]})"
    else
      fail "$label: ${win_lines[$i]} where the Linux build read ${linux_lines[$i]}"
    fi
  done
}

rc=0
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;wmvcore=d" wine_run media-fallback "$platform_tests" --gtest_filter='MediaFormats.*' || rc=$?
if [ $rc -eq 0 ] && grep -q "PASSED" "$work/media-fallback.out" && grep -q 'mp3 read by "MP3 file"' "$work/media-fallback.out"; then
  pass "without the system's Windows Media reader the framework's MP3 decoder reads the MP3"
else
  fail "media formats without the Windows Media reader:"; cat "$work/media-fallback.out"
fi
if [ -x "$root/build/kd_tests" ]; then
  "$root/build/kd_tests" --gtest_filter='MediaFormats.*' > "$work/media-linux.out" 2>&1 || true
  compare_readings "media" "$work/platform-tests.out" "$work/media-linux.out"
  compare_readings "media without Windows Media" "$work/media-fallback.out" "$work/media-linux.out"
else
  readings "$work/platform-tests.out" | while read -r line; do echo "  info  $line"; done
  readings "$work/media-fallback.out" | while read -r line; do echo "  info  without Windows Media: $line"; done
fi

if [ "$failures" -gt 0 ]; then
  echo "windows-test: $failures check(s) failed"
  exit 1
fi
echo "windows-test: all checks passed"
