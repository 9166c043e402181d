#!/usr/bin/env bash
# Shows the tester with the reference engine on a fresh Debian 12 machine:
# installs what is missing, builds, makes a few spoken sentences with
# espeak-ng, and runs the Recog and Assess dialogues on them. Needs no
# standard input (each dialogue's waits end at once) and runs as root or
# with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh core speech

build=build/default
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vokt-tester vokt_reference -j "$(nproc)" >/dev/null
[ -f "$build/reference.registry" ] || { echo "demo: the reference engine was not built" >&2; exit 1; }

demo=$build/demo
mkdir -p "$demo"
say() {  # say FILE VOICE SPEED TEXT
    espeak-ng -v "$2" -s "$3" -w "$demo/$1" "$4"
}
say bicycle.wav en-us 150 "my sister bought a new red bicycle"
say umbrella.wav en-gb+f2 160 "he forgot his umbrella at the office"
say traffic.wav en-us+m3 140 "turn left at the next traffic light"

cat > "$demo/candidates.txt" <<'LIST'
Please close the window before you leave.
My sister bought a new red bicycle.
Turn left at the next traffic light!
He forgot his umbrella at the office.
We need more milk and bread for breakfast.
LIST

export COMRT_REGISTRY=$build/reference.registry
tester=$build/vokt-tester
run() {
    local shown="" arg
    for arg in "$@"; do
        case "$arg" in *" "*) shown+=" \"$arg\"" ;; *) shown+=" $arg" ;; esac
    done
    echo "\$ vokt-tester$shown"
    "$tester" "$@" </dev/null
    echo
}
for wav in bicycle umbrella traffic; do
    run Recog "$demo/$wav.wav" "$demo/candidates.txt"
done
run Assess "$demo/bicycle.wav" "My sister bought a new red bicycle."
run Assess "$demo/bicycle.wav" "My sister bought a new red umbrella."
run Assess "$demo/bicycle.wav" "We need more milk and bread for breakfast."
