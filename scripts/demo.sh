#!/usr/bin/env bash
# Builds the plug-in, installs it to ~/.vst3 and renders a demo voice through it
# with kd-host. The voice is spoken by espeak-ng and mixed with mains hum and
# hiss by sox, so nothing is downloaded.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

bundle="build/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KestrelDune.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/KestrelDune.vst3"

demo="build/demo"
mkdir -p "$demo"
espeak-ng -s 150 -w "$demo/speech.wav" \
  "Welcome to KestrelDune. This is a short test of a spoken voice, recorded in a small room with a little hum and hiss."
sox "$demo/speech.wav" -r 48000 -c 1 "$demo/speech48.wav" pad 0.3 0.5
duration=$(soxi -D "$demo/speech48.wav")
sox -n -r 48000 -c 1 "$demo/hum.wav" synth "$duration" sine 60 vol 0.02
sox -n -r 48000 -c 1 "$demo/hiss.wav" synth "$duration" whitenoise vol 0.004
sox -m "$demo/speech48.wav" "$demo/hum.wav" "$demo/hiss.wav" -c 2 "$demo/voice.wav"

build/kd-host render "$HOME/.vst3/KestrelDune.vst3" "$demo/voice.wav" "$demo/voice-processed.wav"
echo "input: $demo/voice.wav"
echo "output: $demo/voice-processed.wav"
