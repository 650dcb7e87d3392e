#!/usr/bin/env bash
# Builds the plug-in, installs it to ~/.vst3 and renders a demo voice through
# one of its factory presets with kd-host, then prints before/after figures and
# writes spectrograms of both. The voice is spoken by espeak-ng and dressed by
# sox with what a home recording brings (mains hum, hiss, breaths, mouth
# clicks), so nothing is downloaded.
#
# KD_DEMO_PRESET picks another factory preset (any case); `build/kd-host
# presets ~/.vst3/KestrelDune.vst3` lists them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Only the plug-in and the host that renders through it; the tests and
# benchmarks build in scripts/test.sh and scripts/build.sh.
KD_BUILD_TARGETS="KestrelDune_VST3 kd-host" bash scripts/build.sh

bundle="build/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KestrelDune.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/KestrelDune.vst3"

# Intimate Podcast: a spoken-word preset whose automatic gate and input
# high-pass lower the room (hum and hiss) around the speech.
preset="${KD_DEMO_PRESET:-Intimate Podcast}"
demo="build/demo"
parts="$demo/parts"
rm -rf "$parts"
mkdir -p "$parts"
rate=48000

# Two spoken phrases, each normalised to -6 dBFS.
speak() {
  espeak-ng -s 150 -w "$parts/$1-raw.wav" "$2"
  sox "$parts/$1-raw.wav" -r "$rate" -c 1 "$parts/$1.wav" norm -6
}
speak phrase1 "Welcome to KestrelDune. This is a short test of a spoken voice."
speak phrase2 "Recorded in a small room, with a little hum and hiss."

# A breath: pink noise kept to the band a breath fills, faded in and out.
sox -n -r "$rate" -c 1 "$parts/breath.wav" synth 0.45 pinknoise vol 0.08 sinc 400-2500 fade q 0.15 0.45 0.2
sox -n -r "$rate" -c 1 "$parts/gap.wav" trim 0 0.15

# Room first (0.6 s), phrase, breath, phrase, room at the end (0.6 s).
sox "$parts/phrase1.wav" "$parts/breath.wav" "$parts/gap.wav" "$parts/phrase2.wav" "$parts/speech.wav" pad 0.6 0.6
duration=$(soxi -D "$parts/speech.wav")

# Three 2 ms square mouth clicks.
sox -n -r "$rate" -c 1 "$parts/click.wav" synth 0.002 square 500 vol 0.35
click_files=()
for at in 1.7 3.1 4.6; do
  sox "$parts/click.wav" "$parts/click-$at.wav" pad "$at"
  click_files+=(-v 1 "$parts/click-$at.wav")
done

# Mains hum (60 Hz and its third harmonic) and broadband hiss under
# everything: a room about 50 dB below full scale, as a home recording has.
sox -n -r "$rate" -c 1 "$parts/hum60.wav" synth "$duration" sine 60 vol 0.004
sox -n -r "$rate" -c 1 "$parts/hum180.wav" synth "$duration" sine 180 vol 0.0012
sox -n -r "$rate" -c 1 "$parts/hiss.wav" synth "$duration" whitenoise vol 0.0015

# -v 1 on every input keeps sox from scaling the mix down by the input count.
sox -m -v 1 "$parts/speech.wav" -v 1 "$parts/hum60.wav" -v 1 "$parts/hum180.wav" -v 1 "$parts/hiss.wav" \
  "${click_files[@]}" -b 24 "$demo/voice.wav" trim 0 "$duration"

figures="$parts/render.txt"
build/kd-host render "$HOME/.vst3/KestrelDune.vst3" "$demo/voice.wav" "$demo/voice-processed.wav" \
  --preset "$preset" --compensate > "$figures"

figure() { sed -n "s/^$1: //p" "$figures"; }
# RMS of the first 0.4 s: the room alone, before anyone speaks.
room_db() { sox "$1" -n trim 0 0.4 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

echo
echo "preset: $preset"
printf '%-22s %10s %10s\n' "" "input" "output"
printf '%-22s %10s %10s\n' "peak (dBFS)" "$(figure peak_in_db)" "$(figure peak_out_db)"
printf '%-22s %10s %10s\n' "RMS (dBFS)" "$(figure rms_in_db)" "$(figure rms_out_db)"
if grep -q '^lufs_in: ' "$figures"; then
  printf '%-22s %10s %10s\n' "loudness (LUFS)" "$(figure lufs_in)" "$(figure lufs_out)"
fi
printf '%-22s %10s %10s\n' "room before speech" "$(room_db "$demo/voice.wav")" "$(room_db "$demo/voice-processed.wav")"
echo "latency: $(figure latency) samples at $(figure rate) Hz (compensated in the output)"

sox -V1 "$demo/voice.wav" -n spectrogram -o "$demo/voice-spectrogram.png"
sox -V1 "$demo/voice-processed.wav" -n spectrogram -o "$demo/voice-processed-spectrogram.png"

echo
echo "input: $demo/voice.wav"
echo "output: $demo/voice-processed.wav"
echo "input spectrogram: $demo/voice-spectrogram.png"
echo "output spectrogram: $demo/voice-processed-spectrogram.png"
