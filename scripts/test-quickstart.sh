#!/usr/bin/env bash
# Runs the README's quick start as it is written there (cut out of it by
# scripts/lib/readme.sh): the acoustic model fetched with vokt-model (into
# this user's cache, where a machine that has it already only looks the
# hub's revision up), speech made with espeak-ng and sox, a candidate list,
# the tester's Recog and Assess on them, and vokt-eval over a manifest of
# the same with one result's words, all from the build tree with its
# registration of the reference engine and its default model. It runs in a
# scratch folder where build/default is the real build tree, so that the
# README's relative paths hold and nothing is left in the source tree.
#
#   VOKT_QUICKSTART_BUILD_DIR  the build tree (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
source scripts/lib/readme.sh

build=${VOKT_QUICKSTART_BUILD_DIR:-build/default}
# The engine's default model, as a reader of the README who has set nothing
# gets it.
unset VOKT_REFERENCE_MODEL
bash scripts/install-deps.sh core speech
configure_build "$build"
# Configuring writes the registry when it builds the engine at all.
[ -f "$build/reference.registry" ] ||
  { echo "test-quickstart: the reference engine is not built (scripts/install-deps.sh speech)" >&2; exit 1; }
cmake --build "$build" --target vokt-tester vokt-eval vokt-model vokt_reference vokt-test-transcript -j "$(nproc)" \
  >/dev/null
build=$(cd "$build" && pwd)

# What to look for in the dialogues, as the test suites expect them
# (vokt-test-transcript): Recog's answer, the line by which its dialogue
# differs from the one with no answer, and what precedes the score in
# Assess's.
transcript=$build/tests/support/vokt-test-transcript
recognised=$(diff <("$transcript" Recog try/bicycle.wav list 'My sister bought a new red bicycle.') \
                  <("$transcript" Recog try/bicycle.wav list '') | sed -n 's/^< //p') || true
score_line=$("$transcript" Assess try/bicycle.wav sentence @score@ | grep -F @score@) || true
score_before=${score_line%@score@*}
[ -n "$recognised" ] && [ -n "$score_before" ] ||
  { echo "test-quickstart: $transcript printed no dialogue" >&2; exit 1; }

blocks=()
for name in model speech list tester eval words; do
  blocks+=("$(readme_block test-quickstart.sh "$name")")
done

work=$(mktemp -d /tmp/vokt-quickstart.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
ln -s "$build" "$work/build/default"
fail() { echo "test-quickstart: $*" >&2; exit 1; }

# run N: the README's block N, in the scratch folder, standard input closed
# (the tester's waits end at once).
run() {
  local out
  out=$(cd "$work" && bash -euo pipefail -c "${blocks[$1]}" </dev/null 2>&1) ||
    fail "the README's commands failed:"$'\n'"${blocks[$1]}"$'\n'"Their output:"$'\n'"$out"
  printf '%s\n' "$out"
}
run 0 >/dev/null
"$build/vokt-model" where facebook/wav2vec2-base-960h >/dev/null ||
  fail "the README's vokt-model fetch left no model where the engine looks"
run 1 >/dev/null
run 2 >/dev/null
out=$(run 3)
grep -qxF -- "$recognised" <<<"$out" ||
  fail "the README's Recog did not recognise the sentence read:"$'\n'"$out"
score=$(while IFS= read -r line; do
  if [[ $line == "$score_before"* ]]; then printf '%s\n' "${line#"$score_before"}"; fi
done <<<"$out")
# The sentence read scores near 100; 50 leaves room and still tells it from
# a failure or an unrelated sentence (both far lower).
awk -v s="$score" 'BEGIN { exit !(s + 0 >= 50 && s + 0 <= 100) }' ||
  fail "the README's Assess of the sentence read scored \"$score\", not 50 to 100:"$'\n'"$out"

out=$(run 4)
grep -qx 'Items: 3 (Assess 2, Recog 1)' <<<"$out" && grep -q '^Recog accuracy: 100.0% (1 of 1 matched)' <<<"$out" ||
  fail "the README's vokt-eval run did not sum up its 3 items:"$'\n'"$out"
[ "$(grep -c '"status":"ok"' "$work/try/results.jsonl")" -eq 3 ] ||
  fail "the README's vokt-eval run did not write 3 ok results:"$'\n'"$(cat "$work/try/results.jsonl")"
grep -q '</html>' "$work/try/report.html" || fail "the README's vokt-eval run wrote no whole report"

# The word the text has in place of the one read is the one marked.
out=$(run 5)
grep -Eq '^ +7 +umbrella +[0-9.]+ .* (mispronounced|missing) ' <<<"$out" &&
  ! grep -Eq '^ +[1-6] .* (mispronounced|missing) ' <<<"$out" ||
  fail "the README's words of the changed reading do not mark \"umbrella\" alone:"$'\n'"$out"
echo "-- test-quickstart: the README's quick start ran as written"
