#!/usr/bin/env bash
# Shows the tester and vokt-eval with the reference engine on a fresh Debian
# 12 machine: installs what is missing, builds, fetches the engine's acoustic
# model from the hub (once: a machine that has it only looks the hub's
# revision up), makes a few spoken sentences with espeak-ng, runs the Recog
# and Assess dialogues on them, then runs vokt-eval over the same sentences
# with an HTML report. Needs no standard input (each dialogue's waits end at
# once) and runs as root or with sudo. Each stage says what it does; the
# tools' own output goes to a log, shown only when the stage fails.
#
#   VOKT_DEMO_BUILD_DIR  the build tree (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VOKT_DEMO_BUILD_DIR:-build/default}
logs=$(mktemp -d /tmp/vokt-demo.XXXXXX)
trap 'rm -rf "$logs"' EXIT

# stage NAME COMMAND...: runs COMMAND with its output in a log; on failure
# shows the log and the stage, and ends the demo.
stage() {
    local name=$1 log
    shift
    log="$logs/$(tr -c 'a-z0-9\n' '-' <<<"$name").log"
    echo "demo: $name..."
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "demo: failed while $name (its output is above)" >&2
        exit 1
    fi
}

build_tester() {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --target vokt-tester vokt-eval vokt-model vokt_reference -j "$(nproc)"
    [ -f "$build/reference.registry" ] || { echo "the reference engine was not built" >&2; return 1; }
}

# The engine's default model, into this user's cache of the hub. A model that
# the operator chose with VOKT_REFERENCE_MODEL is theirs to have set up.
fetch_model() {
    if [ -z "${VOKT_REFERENCE_MODEL:-}" ]; then
        "$build/vokt-model" fetch facebook/wav2vec2-base-960h
    else
        echo "VOKT_REFERENCE_MODEL=$VOKT_REFERENCE_MODEL chooses the model; nothing fetched"
    fi
}

demo=$build/demo
say() {  # say FILE VOICE SPEED TEXT
    espeak-ng -v "$2" -s "$3" -w "$demo/$1" "$4"
}
make_speech() {
    mkdir -p "$demo"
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
    # The corpus for vokt-eval: each recording scored against the sentence
    # read, the sentence with one word changed and an unrelated one, and
    # recognised among the candidates. Paths are taken from its folder.
    {
        printf 'operation\taudio\ttext\texpected\tvoice\n'
        item() { printf '%s\t%s\t%s\t%s\t%s\n' "$@"; }
        item Assess bicycle.wav "My sister bought a new red bicycle." exact en-us
        item Assess bicycle.wav "My sister bought a new red umbrella." changed en-us
        item Assess bicycle.wav "We need more milk and bread for breakfast." unrelated en-us
        item Recog bicycle.wav candidates.txt "My sister bought a new red bicycle." en-us
        item Assess umbrella.wav "He forgot his umbrella at the office." exact en-gb
        item Assess umbrella.wav "He forgot his bicycle at the office." changed en-gb
        item Assess umbrella.wav "Please close the window before you leave." unrelated en-gb
        item Recog umbrella.wav candidates.txt "He forgot his umbrella at the office." en-gb
        item Assess traffic.wav "Turn left at the next traffic light!" exact en-us
        item Assess traffic.wav "Turn right at the next traffic light!" changed en-us
        item Assess traffic.wav "My sister bought a new red bicycle." unrelated en-us
        item Recog traffic.wav candidates.txt "Turn left at the next traffic light!" en-us
    } > "$demo/manifest.tsv"
}

stage "installing packages (apt-get)" bash scripts/install-deps.sh core speech
stage "building the tester, vokt-eval and the reference engine" build_tester
stage "fetching the acoustic model (vokt-model fetch facebook/wav2vec2-base-960h, 378 MB)" fetch_model
stage "making speech with espeak-ng" make_speech
echo "demo: running the dialogues"
echo

export COMRT_REGISTRY=$build/reference.registry
tester=$build/vokt-tester
run() {
    local shown="" arg
    for arg in "$@"; do
        case "$arg" in *" "*) shown+=" \"$arg\"" ;; *) shown+=" $arg" ;; esac
    done
    echo "\$ vokt-tester$shown"
    local status=0
    "$tester" "$@" </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "demo: failed while running vokt-tester$shown (exit status $status)" >&2
        exit 1
    fi
    echo
}
for wav in bicycle umbrella traffic; do
    run Recog "$demo/$wav.wav" "$demo/candidates.txt"
done
run Assess "$demo/bicycle.wav" "My sister bought a new red bicycle."
run Assess "$demo/bicycle.wav" "My sister bought a new red umbrella."
run Assess "$demo/bicycle.wav" "We need more milk and bread for breakfast."

# The same sentences as a corpus. A results file left by an earlier demo is
# removed first, so that this run starts afresh.
rm -f "$demo/results.jsonl"
echo "demo: running vokt-eval over the same sentences"
echo
echo "\$ vokt-eval --out $demo/results.jsonl --report $demo/report.html $demo/manifest.tsv"
status=0
"$build/vokt-eval" --out "$demo/results.jsonl" --report "$demo/report.html" "$demo/manifest.tsv" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
    echo "demo: failed while running vokt-eval (exit status $status)" >&2
    exit 1
fi
echo
echo "demo: the report is $(cd "$demo" && pwd)/report.html (one page, open it in a browser)"
echo "demo: a score is out of 100, higher for a closer reading; compare a recording's scores with each other (exact, one word changed, unrelated), not one score with a fixed mark"
