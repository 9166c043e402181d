# Shared by the stages that try an installed tester (test-install.sh,
# test-package.sh); sourced, not run.

# The model that the reference engine listens with unless told otherwise,
# and Debian's PocketSphinx model, which chooses the other back end.
default_model=facebook/wav2vec2-base-960h
pocketsphinx_model=/usr/share/pocketsphinx/model/en-us/en-us

# fetch_model VOKT_MODEL: fetches the default model with the installed
# vokt-model program VOKT_MODEL, in this environment (which reaches the hub),
# into this user's cache, as the README tells a user to; where it is there
# already, only the hub's latest revision is looked up. Then sets no_env to
# what a run with no environment needs for the engine to find it: nothing,
# unless this environment moves the user's cache away from the home folder's
# (HF_HUB_CACHE, HF_HOME, XDG_CACHE_HOME), which env -i drops; then that
# cache, as HF_HUB_CACHE.
fetch_model() {
    local snapshot status=0
    # Its progress goes to a log in the stage's scratch folder, $work.
    snapshot=$("$1" fetch "$default_model" </dev/null 2>"$work/fetch.log") || status=$?
    if [ "$status" -ne 0 ] || [ ! -f "$snapshot/config.json" ]; then
        cat "$work/fetch.log" >&2
        echo "FAILED: $1 fetch $default_model (exit status $status) fetched no model" >&2
        return 1
    fi
    no_env=()
    if ! env -i "$1" where "$default_model" >/dev/null 2>&1; then
        no_env=("HF_HUB_CACHE=${snapshot%/*/*/*}")
        echo "-- note: this environment keeps models in ${snapshot%/*/*/*}, which a run with no environment is told"
    fi
}

# make_speech FOLDER: a sentence spoken by espeak-ng, turned by sox into the
# 16 kHz mono wave a recording would give, and a candidate list holding it.
make_speech() {
    espeak-ng -v en-us -s 150 -w "$1/spoken.wav" "turn left at the next traffic light"
    sox -q "$1/spoken.wav" -r 16000 -c 1 -b 16 "$1/hello.wav"
    printf 'Good morning\nTurn left at the next traffic light\nWe need more milk\n' > "$1/list.txt"
}

# take_transcripts BUILD: copies the build tree BUILD's vokt-test-transcript,
# which prints the tester's dialogues as the test suites expect them (one
# copy of their text, tests/support/transcripts.cpp), into the stage's
# scratch folder, $work, so that the checks have it once the build tree is
# out of the way; sets transcript to that copy.
take_transcripts() {
    if [ ! -x "$1/tests/support/vokt-test-transcript" ]; then
        echo "FAILED: the build tree $1 has no tests/support/vokt-test-transcript (is BUILD_TESTING off?)" >&2
        return 1
    fi
    cp "$1/tests/support/vokt-test-transcript" "$work/vokt-test-transcript"
    transcript=$work/vokt-test-transcript
}

# check_recog FOLDER COMMAND...: runs COMMAND Recog hello.wav list.txt in
# FOLDER with standard input closed and compares its whole output with the
# dialogue that recognises the sentence, as $transcript (take_transcripts)
# prints it.
check_recog() {
    local folder=$1 out status=0
    shift
    out=$(cd "$folder" && "$@" Recog hello.wav list.txt </dev/null 2>&1) || status=$?
    local expected
    expected=$("$transcript" Recog hello.wav list.txt 'Turn left at the next traffic light' \
        'Good morning' 'Turn left at the next traffic light' 'We need more milk' '')
    if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
        echo "FAILED: $* Recog hello.wav list.txt (exit status $status); its output:" >&2
        printf '%s\n' "$out" >&2
        return 1
    fi
}

# check_assess FOLDER COMMAND...: COMMAND Assess scores the sentence that was
# spoken high (80 or more; the reference engine gives it 99.98 with its
# default model and 96.7 with PocketSphinx's) and another of the list low (20
# or less; 0.007 and 0.00001), each exiting 0: an engine that answers any
# score, or the same for every sentence, fails.
check_assess() {
    local folder=$1
    shift
    assess_scores "$folder" "Turn left at the next traffic light" '>= 80' "$@" &&
        assess_scores "$folder" "We need more milk" '<= 20' "$@"
}

# assess_scores FOLDER SENTENCE CONDITION COMMAND...: COMMAND Assess hello.wav
# SENTENCE exits 0, its whole output the dialogue as $transcript prints it,
# with a score for which the awk CONDITION holds.
assess_scores() {
    local folder=$1 sentence=$2 condition=$3 out status=0 score=
    shift 3
    out=$(cd "$folder" && "$@" Assess hello.wav "$sentence" </dev/null 2>&1) || status=$?
    local expected before after
    expected=$("$transcript" Assess hello.wav "$sentence" @score@)
    before=${expected%%@score@*}
    after=${expected#*@score@}
    if [[ $out == "$before"*"$after" ]]; then
        score=${out#"$before"}
        score=${score%"$after"}
        [[ $score =~ ^[-0-9.eE+]+$ ]] || score=
    fi
    if [ "$status" -ne 0 ] || [ -z "$score" ] || ! awk -v s="$score" "BEGIN { exit !(s + 0 $condition) }"; then
        echo "FAILED: $* Assess hello.wav \"$sentence\" (exit status $status; the score must be $condition);" \
             "its output, then the dialogue expected around the score:" >&2
        printf '%s\n' "$out" "---" "$expected" >&2
        return 1
    fi
}

# check_unregistered FOLDER COMMAND...: COMMAND finds no engine (exit status 2).
check_unregistered() {
    local folder=$1 out status=0
    shift
    out=$(cd "$folder" && "$@" Recog hello.wav list.txt </dev/null 2>&1) || status=$?
    if [ "$status" -ne 2 ]; then
        echo "FAILED: $* found an engine where none is registered (exit status $status); its output:" >&2
        printf '%s\n' "$out" >&2
        return 1
    fi
}

# check_eval FOLDER COMMAND...: COMMAND (vokt-eval) runs a corpus of the
# spoken sentence, once through Recog and once through Assess, in one
# worker; both items must end ok and the recognition gate must hold.
check_eval() {
    local folder=$1 out status=0
    shift
    printf 'operation\taudio\ttext\texpected\tvoice\n' > "$folder/manifest.tsv"
    printf 'Recog\thello.wav\tlist.txt\tTurn left at the next traffic light\ten-us\n' >> "$folder/manifest.tsv"
    printf 'Assess\thello.wav\tTurn left at the next traffic light\texact\ten-us\n' >> "$folder/manifest.tsv"
    rm -f "$folder/results.jsonl"
    out=$(cd "$folder" && "$@" --out results.jsonl -j 1 --min-accuracy 1 --max-failed 0 manifest.tsv \
          </dev/null 2>&1) || status=$?
    if [ "$status" -ne 0 ] || [ "$(grep -c '"status":"ok"' "$folder/results.jsonl" 2>/dev/null)" != 2 ]; then
        echo "FAILED: $* on a two-item corpus (exit status $status); its output:" >&2
        printf '%s\n' "$out" >&2
        cat "$folder/results.jsonl" >&2 2>/dev/null || true
        return 1
    fi
}

# check_doc_links DOCDIR: every local link and image of every installed
# Markdown page in DOCDIR names a file installed in DOCDIR. Lines are joined
# first, so that a link whose text spans a line break is found too.
check_doc_links() {
    local doc page reference target missing=0
    doc=$(realpath "$1")
    [ -f "$doc/README.md" ] || { echo "FAILED: no README.md installed in $doc" >&2; return 1; }
    while IFS= read -r -d '' page; do
        while IFS= read -r reference; do
            reference=${reference%%[?#]*}
            [ -n "$reference" ] && [ "${reference#/}" = "$reference" ] || continue
            [[ $reference =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
            target=$(realpath -m "$(dirname "$page")/$reference")
            if [ "${target#"$doc"/}" = "$target" ] || [ ! -f "$target" ]; then
                echo "FAILED: the installed ${page#"$doc"/} links $reference, which is not installed" >&2
                missing=1
            fi
        done < <(tr '\n' ' ' <"$page" | grep -oE '\[[^]]*\]\([^) ]+|<(img|a)[^>]*(src|href)="[^"]+"' |
                 sed -E -e 's/^\[[^]]*\]\(//' -e 's/^<(img|a)[^>]*(src|href)="([^"]+)"$/\3/')
    done < <(find "$doc" -name '*.md' -print0)
    return "$missing"
}
