#!/usr/bin/env bash
# Makes the speech that the reference engine's tests listen to, in the folder
# given: sentences spoken by espeak-ng (22,050 Hz mono, as it writes them),
# one of them again as 44.1 kHz stereo, silence, the raw 16 kHz input of the
# test capture device, candidate lists, and a HOME whose .asoundrc defines
# that capture device as ALSA's default.
set -euo pipefail
out=${1:?usage: make_speech_fixtures.sh OUTPUT_FOLDER}
mkdir -p "$out/home"
cd "$out"

speak() { espeak-ng -v en-us -s 150 -w "$1" "$2"; }
speak fox.wav "the quick brown fox jumps over the lazy dog"
speak shells.wav "she sells sea shells by the sea shore"
speak stitch.wav "a stitch in time saves nine"
sox -q -G fox.wav -r 44100 -c 2 -e floating-point fox-stereo-float.wav
sox -q -n -r 16000 -c 1 -b 16 silence.wav trim 0 3
sox -q -n -r 16000 -c 1 -b 16 empty.wav trim 0 0

# The capture device's input: speech, then silence beyond any recording.
sox -q -G shells.wav -t raw -r 16000 -c 1 -b 16 -e signed-integer shells.raw pad 0 8

printf 'The quick brown fox jumps over the lazy dog.\r\nShe sells sea shells, by the sea shore!\r\n\r\nA STITCH IN TIME SAVES NINE\r\nWe will meet again next summer\r\nTurn off the lights when you go to bed\r\n' > candidates.txt
printf '\n   \n...\n' > blank-candidates.txt
printf 'the quick brown fox jumps over the lazy dogz\nshe sells sea shellz\n' > unknown-candidates.txt

cat > home/.asoundrc <<ASOUNDRC
pcm.!default {
    type file
    slave.pcm { type null }
    file "/dev/null"
    infile "$out/shells.raw"
    format "raw"
}
pcm.testmic {
    type file
    slave.pcm { type null }
    file "/dev/null"
    infile "$out/shells.raw"
    format "raw"
}
ASOUNDRC
