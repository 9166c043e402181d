#!/usr/bin/env bash
# Makes the speech that the reference engine's tests listen to, in the folder
# given: sentences spoken by espeak-ng (22,050 Hz mono, as it writes them),
# one of them again as 44.1 kHz stereo, padded with silence, cut in half, its
# file cut short, and read after others, silence, the raw 16 kHz input of the
# test capture device, candidate lists, and a HOME whose .asoundrc defines
# that capture device as ALSA's default.
set -euo pipefail
out=${1:?usage: make_speech_fixtures.sh OUTPUT_FOLDER}
mkdir -p "$out/home"
cd "$out"
# sox dithers whatever it writes with random noise unless asked to repeat
# itself; the same fixtures every time keep the scores the tests check the
# same every time.
export SOX_OPTS="${SOX_OPTS:+$SOX_OPTS }-R"

speak() { espeak-ng -v en-us -s 150 -w "$1" "$2"; }
speak fox.wav "the quick brown fox jumps over the lazy dog"
speak shells.wav "she sells sea shells by the sea shore"
speak stitch.wav "a stitch in time saves nine"
speak okonkwo.wav "doctor okonkwo will see you now"
speak hello.wav "hello world"
# A voice whose pauses between words are digital silence long enough to
# fill whole frames.
espeak-ng -v en-us+m3 -s 140 -w traffic.wav "turn left at the next traffic light"
sox -q -G fox.wav -r 44100 -c 2 -e floating-point fox-stereo-float.wav
# The same reading with long silences around it, its first half, and three
# readings in a row, with pauses between them.
sox -q stitch.wav stitch-padded.wav pad 2 2
sox -q fox.wav fox-half.wav trim 0 "$(soxi -D fox.wav | awk '{ print $1 / 2 }')"
sox -q -n -r 22050 -c 1 -b 16 pause.wav trim 0 0.8
# Its first 2 s (32,000 samples at 16 kHz) cut to half the file's bytes,
# with the header still giving the whole length.
sox -q fox.wav -r 16000 fox-2s.wav trim 0 2
head -c "$(($(stat -c %s fox-2s.wav) / 2))" fox-2s.wav > fox-cut.wav
rm fox-2s.wav
sox -q shells.wav pause.wav stitch.wav pause.wav fox.wav three.wav
sox -q shells.wav pause.wav stitch.wav two.wav
sox -q -n -r 16000 -c 1 -b 16 silence.wav trim 0 3
sox -q -n -r 16000 -c 1 -b 16 empty.wav trim 0 0
# No speech: digital silence (not dithered), and the faint steady hiss of an
# input with nobody speaking; and speech 30 dB quieter than the rest.
sox -q -D -n -r 16000 -c 1 -b 16 digital-silence.wav trim 0 2
sox -q -n -r 16000 -c 1 -b 16 hiss.wav synth 3 whitenoise vol 0.003
sox -q shells.wav shells-quiet.wav gain -30

# The capture device's input: speech, then silence beyond any recording.
sox -q -G shells.wav -t raw -r 16000 -c 1 -b 16 -e signed-integer shells.raw pad 0 8
# A muted microphone's input.
sox -q -D -n -t raw -r 16000 -c 1 -b 16 -e signed-integer muted.raw trim 0 8

printf 'The quick brown fox jumps over the lazy dog.\r\nShe sells sea shells, by the sea shore!\r\n\r\nA STITCH IN TIME SAVES NINE\r\nWe will meet again next summer\r\nTurn off the lights when you go to bed\r\n' > candidates.txt
printf '\n   \n...\n' > blank-candidates.txt
# The list as Notepad saves it: UTF-8 with a byte-order mark, and "Unicode".
{ printf '\xef\xbb\xbf'; cat candidates.txt; } > candidates-bom.txt
iconv -f UTF-8 -t UTF-16LE candidates.txt | { printf '\xff\xfe'; cat; } > candidates-utf16.txt
printf 'the quick brown fox jumps over the lazy \xd1\x81\xd0\xbe\xd0\xb1\xd0\xb0\xd0\xba\xd0\xb0\nshe sells sea \xe4\xb8\xad\xe6\x96\x87\n' > unknown-candidates.txt

cat > home/.asoundrc <<ASOUNDRC
pcm.!default {
    type file
    slave.pcm { type null }
    file "/dev/null"
    infile "$out/shells.raw"
    format "raw"
}
pcm.mutedmic {
    type file
    slave.pcm { type null }
    file "/dev/null"
    infile "$out/muted.raw"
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
