#!/usr/bin/env python3
"""Measures the reference engine through the built product, on synthetic speech.

Each sentence set (tuning, evaluation) has its own sentences (3 to 12 words)
and its own voices (flite and espeak-ng); no sentence and no voice is in both,
and no constant of the engine is fitted on the evaluation set. Each sentence
is read in three of its set's voices, taken in turn, and every reading is
copied with white and pink noise at 10 dB SNR (the speech level taken over
its active frames only); every fourth reading also slower and faster,
reverberated, at telephone bandwidth (8 kHz, resampled back to 16 kHz), 30 dB
quieter, and with long silence before and after. All audio is made with sox,
16 kHz mono 16-bit, the same in every run.

The corpus is written as a manifest and run through `vokt-eval` (one engine
per worker, results as JSON Lines, its summary and HTML report beside them);
the bench keeps only what is particular to the reference engine: making the
speech, and the figures and targets:

- Assess, exact sentence against one, two and three words changed: how often
  the exact sentence wins, what one wrong word costs against its share of the
  sentence (100/n points), Spearman's rho between the score and the number of
  words changed; median scores of the exact sentence, of an unrelated
  sentence, of the first half of the audio against the whole sentence, and of
  three sentences read in a row against one of them;
- Recog top-1 with 5 and 20 candidates, and with 5 candidates that differ
  from the spoken sentence by one word;
- speed and peak memory on one core, for audio of 5 to 600 s made of many
  readings in a row, one `vokt-tester` process per measurement.

It prints the table of figures against their targets, writes it as markdown
(figures.md) and draws the score distributions by number of words changed,
clean and noisy (scores.png), in the work folder, beside the manifest, the
results, vokt-eval's summary (vokt-eval-summary.txt) and its HTML report
(report.html). --quick is the tuning run:
12 sentences of the tuning set, clean and noisy, speed at 5 and 30 s.

--speechocean762 DIR measures real learners' speech instead: train/ of a local
copy of speechocean762 (an extracted folder, or a git snapshot of the
repository, read with `git show`), split by speaker into a tuning half and a
check half, --per-half utterances of each (test/ is never read). It prints the
table of its figures for both halves, children and adults apart, and draws its
plot (scores-speechocean762.png) in the work folder; --update-docs writes
them into the engine's README and docs/.

Usage: bench/reference_bench.py [--build build/default] [--sets tuning,evaluation]
           [--jobs N] [--work DIR] [--limit N] [--quick] [--no-speed | --speed-only] [--report FILE.html]
           [--update-docs]
       bench/reference_bench.py --speechocean762 DIR [--per-half N] [--jobs N] [--work DIR] [--update-docs]
"""

import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
DEBIAN_PYTHON = "/usr/bin/python3"

try:
    import numpy
    import matplotlib
except ImportError:  # another interpreter first on PATH: Debian's has the packages
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and os.path.exists(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit("reference_bench: numpy or matplotlib is missing (scripts/install-deps.sh bench)")

# A voice is (synthesiser, voice name, words a minute for espeak-ng).
SETS = {
    "tuning": {
        "sentences": "tuning_sentences.txt",
        "voices": [("flite", "kal16", 0), ("flite", "awb", 0), ("espeak", "en-us+m3", 160),
                   ("espeak", "en-gb-scotland+f2", 175), ("espeak", "en-gb-x-gbcwmd+m1", 145)],
        "replacements": ["garden", "yellow", "quickly", "doctor", "seven", "window", "happy", "silver",
                         "paper", "orange", "monday", "careful", "number", "summer", "pocket", "river"],
        "seed": 11,
    },
    "evaluation": {
        "sentences": "evaluation_sentences.txt",
        "voices": [("flite", "rms", 0), ("flite", "slt", 0), ("espeak", "en-029+f4", 150),
                   ("espeak", "en-gb-x-rp+m7", 185), ("espeak", "en-us-nyc+f3", 165)],
        "replacements": ["basket", "purple", "slowly", "teacher", "eleven", "mirror", "angry", "golden",
                         "ticket", "banana", "thursday", "gentle", "letter", "autumn", "hammer", "forest"],
        "seed": 23,
    },
}

NOISY = ["white10", "pink10"]
# Conditions that every utterance of a set gets in full, and those that only
# every fourth utterance gets (exact, one change, five candidates): tempo,
# room, bandwidth and level are known to matter less than noise.
OTHER_CONDITIONS = ["slow", "fast", "reverb", "8k", "quiet", "pad"]
SNR_DB = 10.0
READERS = 3  # voices that read each sentence
SPEED_LENGTHS = [5, 30, 120, 600]
SPEED_VOICE = ("flite", "slt", 0)
STOP_WORDS = {"the", "a", "an", "to", "of", "in", "on", "at", "and", "is", "i", "you", "my", "for", "by"}


def words(text):
    return re.findall(r"[a-z0-9']+", text.lower())


# sox dithers whatever it writes with random noise, and draws its noise anew,
# unless asked to repeat itself: with -R every run makes the same corpus, so
# that two runs' figures differ by the engine alone.
SOX_ENVIRONMENT = dict(os.environ, SOX_OPTS=(os.environ.get("SOX_OPTS", "") + " -R").strip())


def sh(command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, env=SOX_ENVIRONMENT)


def parallel(function, items, jobs):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(function, items))


def read_samples(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1, path
        return numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(numpy.float64), w.getframerate()


def duration(path):
    with wave.open(path, "rb") as w:
        return w.getnframes() / float(w.getframerate())


def active_rms(samples, rate):
    """RMS over the frames that hold speech: 20 ms frames within 35 dB of the loudest."""
    n = int(rate * 0.02)
    frames = samples[: len(samples) // n * n].reshape(-1, n)
    energy = (frames ** 2).mean(axis=1)
    if energy.max() <= 0:
        return 0.0
    active = energy >= energy.max() * 10 ** (-35 / 10.0)
    return math.sqrt(energy[active].mean())


# ---------------------------------------------------------------------------
# Speech and conditions

def synthesise(voice, text, out):
    if os.path.exists(out):
        return
    engine, name, rate = voice
    raw = out + ".raw.wav"
    if engine == "flite":
        sh(["flite", "-voice", name, "-t", text, "-o", raw])
    else:
        sh(["espeak-ng", "-v", name, "-s", str(rate), "-w", raw, text])
    # Same peak level for every voice, so that "quiet" means 30 dB below it.
    sh(["sox", "-q", raw, "-r", "16000", "-b", "16", "-c", "1", out + ".tmp.wav", "gain", "-n", "-3"])
    os.replace(out + ".tmp.wav", out)
    os.remove(raw)


def noise_source(work, kind):
    """Sixty seconds of sox's white or pink noise, the same on every run."""
    path = os.path.join(work, "noise_%s.wav" % kind)
    if not os.path.exists(path):
        sh(["sox", "-n", "-r", "16000", "-b", "16", "-c", "1", path + ".tmp.wav", "synth", "60", kind + "noise"])
        os.replace(path + ".tmp.wav", path)
    return path


def add_noise(clean, out, noise, seed):
    speech, rate = read_samples(clean)
    length = len(speech) / float(rate)
    offset = random.Random(seed).uniform(0, 60 - length - 0.1)
    piece = out + ".noise.wav"
    sh(["sox", "-q", noise, piece, "trim", "%.4f" % offset, "%.4f" % length])
    noise_samples, _ = read_samples(piece)
    noise_rms = math.sqrt((noise_samples ** 2).mean())
    factor = active_rms(speech, rate) / (noise_rms * 10 ** (SNR_DB / 20.0))
    # -G keeps the mix from clipping by lowering both alike: the SNR holds.
    sh(["sox", "-q", "-G", "-m", "-v", "1", clean, "-v", "%.6f" % factor, piece, "-b", "16", out + ".tmp.wav"])
    os.replace(out + ".tmp.wav", out)
    os.remove(piece)


CONDITION_NAMES = {"clean": "clean", "white10": "white noise 10 dB", "pink10": "pink noise 10 dB",
                   "slow": "tempo 0.85", "fast": "tempo 1.2", "reverb": "reverberation", "8k": "8 kHz bandwidth",
                   "quiet": "30 dB quieter", "pad": "silence around"}

CONDITION_EFFECTS = {
    "slow": ["tempo", "0.85"],
    "fast": ["tempo", "1.2"],
    "reverb": ["reverb", "50"],
    "8k": ["rate", "8000", "rate", "16000"],
    "quiet": ["gain", "-30"],
    "pad": ["pad", "1.5", "2.0"],
}


def make_condition(clean, condition, out, work, seed):
    if os.path.exists(out):
        return
    os.makedirs(os.path.dirname(out), exist_ok=True)
    if condition in NOISY:
        add_noise(clean, out, noise_source(work, condition[:-2]), seed)
    else:
        sh(["sox", "-q", "-G", clean, "-r", "16000", "-b", "16", "-c", "1", out + ".tmp.wav"]
           + CONDITION_EFFECTS[condition])
        os.replace(out + ".tmp.wav", out)


def first_half(clean, out):
    if not os.path.exists(out):
        sh(["sox", "-q", clean, out + ".tmp.wav", "trim", "0", "%.4f" % (duration(clean) / 2)])
        os.replace(out + ".tmp.wav", out)


def concatenate(parts, out, pause=0.3, length=None):
    """Readings one after the other, with a short pause between them, and silence up to `length` seconds."""
    if os.path.exists(out):
        return
    silence = out + ".silence.wav"
    sh(["sox", "-n", "-r", "16000", "-b", "16", "-c", "1", silence, "trim", "0", str(pause)])
    inputs = []
    for p in parts:
        inputs += [p, silence]
    # sox takes its inputs on the command line; 600 s of readings is a few hundred files.
    sh(["sox", "-q"] + inputs[:-1] + [out + ".tmp.wav"]
       + (["pad", "0", "%.4f" % max(0.0, length - sum(duration(p) + pause for p in parts) + pause)] if length else []))
    os.replace(out + ".tmp.wav", out)
    os.remove(silence)


# ---------------------------------------------------------------------------
# The corpus as manifest items

def pick_sentences(sentences, limit):
    """The first `limit` of the sentences taken evenly through the file, so that a short run keeps every length."""
    if not limit or limit >= len(sentences):
        return sentences
    by_length = sorted(range(len(sentences)), key=lambda i: (len(sentences[i].split()), i))
    chosen = sorted(by_length[round(k * (len(sentences) - 1) / max(1, limit - 1))] for k in range(limit))
    return [sentences[i] for i in sorted(set(chosen))]


def change_words(text, count, rng, replacements):
    """The sentence with `count` of its words (at distinct places while there are enough) replaced."""
    ws = text.split()
    places = rng.sample(range(len(ws)), min(count, len(ws)))
    while len(places) < count:
        places.append(rng.randrange(len(ws)))
    for place in places:
        ws[place] = rng.choice([r for r in replacements if r != ws[place] and r not in ws])
    return " ".join(ws)


def unrelated_to(text, others, rng):
    mine = set(words(text)) - STOP_WORDS
    overlap = lambda s: len((set(words(s)) - STOP_WORDS) & mine)
    best = min(overlap(s) for s in others)
    return rng.choice([s for s in others if overlap(s) == best])


def voice_id(voice):
    return voice[1].replace("+", "_")


class Corpus:
    def __init__(self, work):
        self.work = work
        self.items = []  # dicts: operation, audio, text, expected, tags
        self.lists = {}
        self.readings = []  # functions that make a clean reading
        self.derived = []  # functions that make a wave file from clean readings

    def add(self, operation, audio, text, expected, **tags):
        self.items.append({"operation": operation, "audio": os.path.relpath(audio, self.work), "text": text,
                           "expected": expected, "tags": {k: str(v) for k, v in tags.items()}})

    def candidate_list(self, path, candidates):
        self.lists[path] = candidates
        return os.path.relpath(path, self.work)


def build_set(corpus, name, spec, limit, quick):
    work = corpus.work
    all_sentences = [s.strip() for s in open(os.path.join(HERE, spec["sentences"]), encoding="utf-8") if s.strip()]
    sentences = pick_sentences(all_sentences, limit)
    # The speech is kept by file name and made only when missing, so each
    # choice of sentences (a --limit run, a whole run) has a folder of its
    # own: the same name in another choice is another sentence.
    chosen = hashlib.sha1("\n".join(sentences).encode("utf-8")).hexdigest()[:10]
    folder = os.path.join(work, "%s-%s" % (name, chosen))
    voices = spec["voices"]
    changes_clean, changes_noisy = (2, 1)
    made = set()

    def reading(v, i):
        """The clean reading of sentence i in voice v, made once."""
        path = os.path.join(folder, "clean", voice_id(voices[v]), "s%02d.wav" % i)
        if path not in made:
            made.add(path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            corpus.readings.append(lambda voice=voices[v], text=sentences[i], p=path: synthesise(voice, text, p))
        return path

    for i, text in enumerate(sentences):
        # Each sentence in a few of the set's voices, taken in turn, so that every voice reads as many.
        for v in sorted((i + k) % len(voices) for k in range(min(READERS, len(voices)))):
            voice = voices[v]
            vid = voice_id(voice)
            clean = reading(v, i)
            utt = "%s/%s/s%02d" % (name, vid, i)
            n = len(text.split())
            # Distractors come from the whole set, so that a short run still lists 5 and 20 candidates.
            others = [s for s in all_sentences if s != text]
            base = dict(set=name, voice=voice[1], utt=utt, words=n)
            conditions = ["clean"] + NOISY
            if not quick and (i + v) % 4 == 0:
                conditions += OTHER_CONDITIONS
            for condition in conditions:
                if condition == "clean":
                    audio = clean
                else:
                    audio = os.path.join(folder, condition, vid, "s%02d.wav" % i)
                    seed = "%s %s %s" % (utt, condition, spec["seed"])
                    corpus.derived.append(lambda c=clean, cond=condition, a=audio, s=seed:
                                          make_condition(c, cond, a, work, s))
                tags = dict(base, condition=condition)
                # Each reading and condition draws its own changes and candidates, so that adding a case to the
                # corpus leaves every other as it was.
                rng = random.Random("%s %s %s" % (spec["seed"], utt, condition))
                corpus.add("Assess", audio, text, "exact", kind="exact", changes=0, **tags)
                ones = 1 if condition in OTHER_CONDITIONS else changes_clean if condition == "clean" else changes_noisy
                for _ in range(ones):
                    corpus.add("Assess", audio, change_words(text, 1, rng, spec["replacements"]), "changed1",
                               kind="changed1", changes=1, **tags)
                if condition in OTHER_CONDITIONS:
                    lst = os.path.join(folder, "lists", "%s_%02d_%s_r5.txt" % (vid, i, condition))
                    cands = rng.sample(others, 4) + [text]
                    rng.shuffle(cands)
                    corpus.add("Recog", audio, corpus.candidate_list(lst, cands), text, kind="recog5", **tags)
                    continue
                for k in (2, 3):
                    corpus.add("Assess", audio, change_words(text, k, rng, spec["replacements"]), "changed%d" % k,
                               kind="changed%d" % k, changes=k, **tags)
                for size in (5, 20):
                    lst = os.path.join(folder, "lists", "%s_%02d_%s_r%d.txt" % (vid, i, condition, size))
                    cands = rng.sample(others, min(size - 1, len(others))) + [text]
                    rng.shuffle(cands)
                    corpus.add("Recog", audio, corpus.candidate_list(lst, cands), text, kind="recog%d" % size, **tags)
                corpus.add("Assess", audio, unrelated_to(text, others, rng), "unrelated", kind="unrelated", **tags)
                lst = os.path.join(folder, "lists", "%s_%02d_%s_near.txt" % (vid, i, condition))
                cands = [text]
                while len(cands) < 5:
                    c = change_words(text, 1, rng, spec["replacements"])
                    if c not in cands:
                        cands.append(c)
                rng.shuffle(cands)
                corpus.add("Recog", audio, corpus.candidate_list(lst, cands), text, kind="recognear", **tags)
                if condition != "clean":
                    continue
                half = os.path.join(folder, "half", vid, "s%02d.wav" % i)
                os.makedirs(os.path.dirname(half), exist_ok=True)
                corpus.derived.append(lambda c=clean, h=half: first_half(c, h))
                corpus.add("Assess", half, text, "half", kind="half", **tags)
                three = [(i + k) % len(sentences) for k in range(3)]
                target = three[i % 3]
                joined = os.path.join(folder, "three", vid, "s%02d.wav" % i)
                os.makedirs(os.path.dirname(joined), exist_ok=True)
                corpus.derived.append(lambda parts=[reading(v, k) for k in three], j=joined: concatenate(parts, j))
                corpus.add("Assess", joined, sentences[target], "three", kind="three", **tags)


def write_manifest(corpus, path):
    tag_names = sorted({k for item in corpus.items for k in item["tags"]})
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\t".join(["operation", "audio", "text", "expected"] + tag_names) + "\n")
        for item in corpus.items:
            f.write("\t".join([item["operation"], item["audio"], item["text"], item["expected"]]
                              + [item["tags"].get(t, "") for t in tag_names]) + "\n")
    os.replace(path + ".tmp", path)
    for lst, cands in corpus.lists.items():
        os.makedirs(os.path.dirname(lst), exist_ok=True)
        with open(lst, "w", encoding="utf-8") as f:
            f.write("".join(c + "\n" for c in cands))


# ---------------------------------------------------------------------------
# Running the manifest

def run_manifest(evaluator, env, manifest, results, jobs, work, report):
    """Runs the manifest through vokt-eval; its summary and report go beside the results."""
    if os.path.exists(results):
        os.remove(results)
    summary = os.path.join(work, "vokt-eval-summary.txt")
    command = [evaluator, "-j", str(jobs), "--out", results] + (["--report", report] if report else [])
    for tag in ("set", "condition", "kind", "voice", "words"):
        command += ["--by", tag]
    with open(summary, "w", encoding="utf-8") as out:
        status = subprocess.run(command + [manifest], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                check=False).returncode
    # Status 3 is vokt-eval failing after the run (its report, say): the results are whole, so go on.
    if status == 3:
        print("reference_bench: vokt-eval ended with status 3 after the run (its reason is above)", file=sys.stderr)
    elif status != 0:
        sys.exit("reference_bench: %s ended with status %d (summary in %s)" % (" ".join(command), status, summary))


def run_corpus(corpus, evaluator, env, work, jobs, report, suffix=""):
    """Writes the corpus as <work>/manifest<suffix>.tsv, runs it, and answers its result objects."""
    manifest = os.path.join(work, "manifest%s.tsv" % suffix)
    results_path = os.path.join(work, "results%s.jsonl" % suffix)
    write_manifest(corpus, manifest)
    print("reference_bench: %d items in %s..." % (len(corpus.items), manifest), file=sys.stderr, flush=True)
    run_manifest(evaluator, env, manifest, results_path, jobs, work,
                 os.path.abspath(report) if report else os.path.join(work, "report%s.html" % suffix))
    return [json.loads(line) for line in open(results_path, encoding="utf-8") if line.strip()]


# ---------------------------------------------------------------------------
# Figures

def spearman(xs, ys):
    def ranks(values):
        order = sorted(range(len(values)), key=lambda i: values[i])
        r = [0.0] * len(values)
        i = 0
        while i < len(order):
            j = i
            while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
                j += 1
            for k in range(i, j + 1):
                r[order[k]] = (i + j) / 2.0 + 1
            i = j + 1
        return r
    rx, ry = ranks(xs), ranks(ys)
    mx, my = statistics.fmean(rx), statistics.fmean(ry)
    cov = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sx = math.sqrt(sum((a - mx) ** 2 for a in rx))
    sy = math.sqrt(sum((b - my) ** 2 for b in ry))
    return cov / (sx * sy) if sx and sy else float("nan")


def median(values):
    return statistics.median(values) if values else float("nan")


def share(flags):
    return 100.0 * sum(flags) / len(flags) if flags else float("nan")


def figures_of(results, condition):
    """The figures of one set under one condition, from its result objects."""
    mine = [r for r in results if r["tags"].get("condition") == condition]
    by_utt = {}
    for r in mine:
        by_utt.setdefault(r["tags"]["utt"], []).append(r)
    wins, costs_met, cost_shares = [], [], []
    rho_scores, rho_changes = [], []
    kinds = {}
    for utt, rs in by_utt.items():
        scored = [r for r in rs if r["operation"] == "Assess" and r["status"] == "ok"]
        for r in scored:
            kinds.setdefault(r["tags"]["kind"], []).append(r["score"])
        exact = [r["score"] for r in scored if r["tags"]["kind"] == "exact"]
        if not exact:
            continue
        exact = exact[0]
        n = int(rs[0]["tags"]["words"])
        ones = [r["score"] for r in scored if r["tags"]["kind"] == "changed1"]
        for one in ones:
            wins.append(exact > one)
            costs_met.append(exact - one >= 50.0 / n)
            cost_shares.append(100.0 * (exact - one) / (100.0 / n))
        # One utterance of each number of changes, so that every number weighs the same.
        for k in range(4):
            first = [r["score"] for r in scored if r["tags"].get("changes") == str(k)]
            if first:
                rho_scores.append(first[0])
                rho_changes.append(k)
    recog = {}
    for r in mine:
        if r["operation"] == "Recog":
            recog.setdefault(r["tags"]["kind"], []).append(r["status"] == "ok" and r["matched"])
    return {
        "exact_wins": share(wins),
        "cost_met": share(costs_met),
        "cost_share": median(cost_shares),
        "rho": spearman(rho_scores, rho_changes) if len(set(rho_changes)) > 1 else float("nan"),
        "median": {k: median(v) for k, v in kinds.items()},
        "scores": kinds,
        "recog": {k: share(v) for k, v in recog.items()},
        "cases": len(wins),
        "utterances": len(by_utt),
    }


TARGET_ROWS = [
    # (condition, label, key, target text, test)
    ("clean", "exact outscores each one-word change", ("exact_wins",), "≥ 99 %", lambda v: v >= 99),
    ("clean", "one wrong word costs ≥ 50/n points", ("cost_met",), "≥ 90 %", lambda v: v >= 90),
    ("clean", "median cost of one wrong word, % of 100/n", ("cost_share",), "≥ 75 %", lambda v: v >= 75),
    ("clean", "Spearman ρ, score vs words changed (0–3)", ("rho",), "≤ −0.9", lambda v: v <= -0.9),
    ("clean", "median score, exact", ("median", "exact"), "≥ 85", lambda v: v >= 85),
    ("clean", "median score, one word changed", ("median", "changed1"), "", None),
    ("clean", "median score, two words changed", ("median", "changed2"), "", None),
    ("clean", "median score, three words changed", ("median", "changed3"), "", None),
    ("clean", "median score, unrelated sentence", ("median", "unrelated"), "≤ 15", lambda v: v <= 15),
    ("clean", "median score, first half of the audio", ("median", "half"), "≤ 50", lambda v: v <= 50),
    ("clean", "median score, three sentences vs one", ("median", "three"), "≤ 40", lambda v: v <= 40),
    ("clean", "Recog top-1, 5 candidates", ("recog", "recog5"), "≥ 99 %", lambda v: v >= 99),
    ("clean", "Recog top-1, 20 candidates", ("recog", "recog20"), "≥ 99 %", lambda v: v >= 99),
    ("clean", "Recog top-1, 5 candidates one word apart", ("recog", "recognear"), "≥ 98 %", lambda v: v >= 98),
]
for _noise, _label in (("white10", "white noise 10 dB"), ("pink10", "pink noise 10 dB")):
    TARGET_ROWS += [
        (_noise, _label + ": exact outscores a one-word change", ("exact_wins",), "≥ 95 %", lambda v: v >= 95),
        (_noise, _label + ": Spearman ρ", ("rho",), "≤ −0.75", lambda v: v <= -0.75),
        (_noise, _label + ": one wrong word costs ≥ 50/n points", ("cost_met",), "", None),
        (_noise, _label + ": median cost of one wrong word, % of 100/n", ("cost_share",), "", None),
        (_noise, _label + ": median score, exact", ("median", "exact"), "", None),
        (_noise, _label + ": median score, one word changed", ("median", "changed1"), "", None),
        (_noise, _label + ": median score, unrelated sentence", ("median", "unrelated"), "", None),
        (_noise, _label + ": Recog top-1, 5 candidates", ("recog", "recog5"), "≥ 97 %", lambda v: v >= 97),
        (_noise, _label + ": Recog top-1, 20 candidates", ("recog", "recog20"), "≥ 95 %", lambda v: v >= 95),
        (_noise, _label + ": Recog top-1, 5 candidates one word apart", ("recog", "recognear"), "", None),
    ]


def lookup(figures, key):
    value = figures
    for k in key:
        value = value.get(k, float("nan")) if isinstance(value, dict) else float("nan")
    return value


def cell(value, key, test):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "–"
    text = ("%.2f" % value).replace("-", "−") if key == ("rho",) else ("%.1f %%" % value if key[0] in ("exact_wins", "cost_met",
                                                     "cost_share", "recog") else "%.1f" % value)
    if test is not None and not test(value):
        text += " ✗"
    return text


def table(sets, figures, targets_only=False):
    names = [s for s in sets if s in figures]
    heads = ["%s (%d readings)" % (n.capitalize(), figures[n]["clean"]["utterances"]) for n in names]
    lines = ["| Figure | Target | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(names)]
    for condition, label, key, target, test in TARGET_ROWS:
        if targets_only and test is None:
            continue
        values = [cell(lookup(figures[n].get(condition, {}), key), key, test) for n in names]
        lines.append("| %s | %s | %s |" % (label, target, " | ".join(values)))
    return "\n".join(lines)


def condition_table(sets, figures):
    names = [s for s in sets if s in figures]
    conditions = [c for c in ["clean"] + NOISY + OTHER_CONDITIONS if any(c in figures[n] for n in names)]
    head = "| Condition | " + " | ".join("%s: exact > change, Recog 5, median exact" % n.capitalize()
                                         for n in names) + " |"
    lines = [head, "|---|" + "---|" * len(names)]
    for c in conditions:
        values = []
        for n in names:
            f = figures[n].get(c)
            if not f:
                values.append("–")
                continue
            values.append("%.1f %%, %.1f %%, %.1f" % (f["exact_wins"], f["recog"].get("recog5", float("nan")),
                                                       f["median"].get("exact", float("nan"))))
        lines.append("| %s | %s |" % (CONDITION_NAMES[c], " | ".join(values)))
    return "\n".join(lines)


def voice_table(results, sets):
    """Clean figures by voice: how much each voice's fit to the model moves the scores."""
    lines = ["| Set | Voice | exact > change | cost ≥ 50/n | median exact | median one changed | Recog 5 | "
             "white noise 10 dB: exact > change |", "|---|---|---|---|---|---|---|---|"]
    for name in sets:
        mine = [r for r in results if r["tags"].get("set") == name]
        for voice in dict.fromkeys(r["tags"]["voice"] for r in mine):
            theirs = [r for r in mine if r["tags"]["voice"] == voice]
            clean, noisy = figures_of(theirs, "clean"), figures_of(theirs, "white10")
            lines.append("| %s | %s | %.1f %% | %.1f %% | %.1f | %.1f | %.1f %% | %.1f %% |" % (
                name, voice, clean["exact_wins"], clean["cost_met"], clean["median"].get("exact", float("nan")),
                clean["median"].get("changed1", float("nan")), clean["recog"].get("recog5", float("nan")),
                noisy["exact_wins"]))
    return "\n".join(lines)


def picture(sets, figures, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    names = [s for s in sets if s in figures]
    groups = [("exact", "0"), ("changed1", "1"), ("changed2", "2"), ("changed3", "3"), ("unrelated", "unrelated")]
    fig, axes = plt.subplots(len(names), 2, figsize=(8, 2.8 * len(names)), squeeze=False, sharey=True)
    for row, name in enumerate(names):
        for col, (title, conditions) in enumerate((("clean", ["clean"]), ("white and pink noise, 10 dB SNR", NOISY))):
            ax = axes[row][col]
            data = []
            for kind, _ in groups:
                values = []
                for c in conditions:
                    values += figures[name].get(c, {}).get("scores", {}).get(kind, [])
                data.append(values or [float("nan")])
            ax.boxplot(data, labels=[g[1] for g in groups], whis=(5, 95), showfliers=True,
                       flierprops={"markersize": 2, "alpha": 0.4})
            ax.set_title("%s set, %s" % (name, title), fontsize=9)
            ax.set_ylim(-3, 103)
            ax.grid(axis="y", alpha=0.3)
            if col == 0:
                ax.set_ylabel("Assess score")
            if row == len(names) - 1:
                ax.set_xlabel("words changed")
    fig.suptitle("Assess scores by words changed; boxes: quartiles, whiskers: 5th to 95th percentile", fontsize=9)
    fig.tight_layout()
    fig.savefig(path, dpi=72)
    plt.close(fig)


# ---------------------------------------------------------------------------
# Real learners' speech: speechocean762

SO762_NAME = "speechocean762"
SO762_HALVES = ["tuning", "check"]
SO762_PER_HALF = 150
SO762_SEED = 762


def so762_reader(source):
    """A function that answers a file of the corpus as bytes: from a folder, or from a git snapshot's objects."""
    if os.path.isdir(os.path.join(source, "train")):
        return lambda name: open(os.path.join(source, name), "rb").read()
    git_dir = source
    for candidate in (source, os.path.join(source, ".git")):
        if os.path.exists(os.path.join(candidate, "HEAD")) and os.path.isdir(os.path.join(candidate, "objects")):
            git_dir = candidate
            break
    else:
        sys.exit("reference_bench: %s is neither a copy of speechocean762 (with train/) nor a git snapshot of it"
                 % source)

    def read(name):
        done = subprocess.run(["git", "--git-dir", git_dir, "show", "HEAD:" + name], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, check=False)
        if done.returncode != 0:
            sys.exit("reference_bench: cannot read %s from the snapshot %s: %s"
                     % (name, git_dir, done.stderr.decode(errors="replace").strip()))
        return done.stdout
    return read


def so762_table(read, name):
    return [line.split(None, 1) for line in read("train/" + name).decode("utf-8").splitlines() if line.strip()]


def so762_halves(read, per_half):
    """train/ split by speaker: speakers in order of age (then id) go to the halves in turn, so that children and
    adults are in both; then `per_half` utterances of each half, every k-th in speaker order, so that they spread
    over its speakers. test/ is never read."""
    ages = {spk: int(age) for spk, age in so762_table(read, "spk2age")}
    texts = dict((utt, text.strip()) for utt, text in so762_table(read, "text"))
    where = dict((utt, path.strip()) for utt, path in so762_table(read, "wav.scp"))
    speaker_of = dict((utt, spk.strip()) for utt, spk in so762_table(read, "utt2spk"))
    speakers = sorted(ages, key=lambda s: (ages[s], s))
    half_of = {spk: SO762_HALVES[i % 2] for i, spk in enumerate(speakers)}
    halves = {}
    for half in SO762_HALVES:
        utts = sorted((u for u in texts if half_of.get(speaker_of.get(u)) == half), key=lambda u: (speaker_of[u], u))
        step = max(1, len(utts) / float(per_half))
        chosen = [utts[int(k * step)] for k in range(min(per_half, len(utts)))]
        halves[half] = [dict(utt=u, speaker=speaker_of[u], age=ages[speaker_of[u]], text=texts[u].lower(),
                             wav=where[u]) for u in chosen]
    return halves, texts


def build_so762(corpus, source, per_half):
    """Per utterance: Assess of the text as read, of the text with one word replaced by another word of the corpus,
    of a sentence of the corpus that shares no word with it, and of the first half of the audio against the whole
    text; Recog among 5 and 20 sentences of the corpus, and among the text and 4 one-word variants."""
    read = so762_reader(source)
    halves, texts = so762_halves(read, per_half)
    sentences = sorted({t.lower() for t in texts.values()})
    vocabulary = sorted({w for s in sentences for w in s.split()})
    folder = os.path.join(corpus.work, SO762_NAME)
    os.makedirs(os.path.join(folder, "wav"), exist_ok=True)
    os.makedirs(os.path.join(folder, "half"), exist_ok=True)
    for half, utts in halves.items():
        for u in utts:
            audio = os.path.join(folder, "wav", u["utt"] + ".wav")
            if not os.path.exists(audio):
                with open(audio + ".tmp", "wb") as f:
                    f.write(read(u["wav"]))
                os.replace(audio + ".tmp", audio)
            text = u["text"]
            mine = set(text.split())
            n = len(text.split())
            rng = random.Random("%s %s" % (SO762_SEED, u["utt"]))
            tags = dict(set=SO762_NAME + "-" + half, condition="clean", voice="age %d" % u["age"],
                        speaker=u["speaker"], age=u["age"], utt=u["utt"], words=n)
            corpus.add("Assess", audio, text, "exact", kind="exact", changes=0, **tags)
            others = [w for w in vocabulary if w not in mine]
            corpus.add("Assess", audio, change_words(text, 1, rng, others), "changed1", kind="changed1", changes=1,
                       **tags)
            unrelated = [s for s in sentences if not set(s.split()) & mine]
            corpus.add("Assess", audio, rng.choice(unrelated), "unrelated", kind="unrelated", **tags)
            halved = os.path.join(folder, "half", u["utt"] + ".wav")
            corpus.derived.append(lambda c=audio, h=halved: first_half(c, h))
            corpus.add("Assess", halved, text, "half", kind="half", **tags)
            distractors = [s for s in sentences if s != text]
            for size in (5, 20):
                lst = os.path.join(folder, "lists", "%s_r%d.txt" % (u["utt"], size))
                cands = rng.sample(distractors, size - 1) + [text]
                rng.shuffle(cands)
                corpus.add("Recog", audio, corpus.candidate_list(lst, cands), text, kind="recog%d" % size, **tags)
            lst = os.path.join(folder, "lists", "%s_near.txt" % u["utt"])
            cands = [text]
            for _ in range(100):
                if len(cands) == 5:
                    break
                c = change_words(text, 1, rng, others)
                if c not in cands:
                    cands.append(c)
            rng.shuffle(cands)
            corpus.add("Recog", audio, corpus.candidate_list(lst, cands), text, kind="recognear", **tags)
    return halves


SO762_ROWS = [
    # (label, target text, test, function of the half's figures)
    ("median score against a sentence of the corpus that shares no word", "≤ 10", lambda v: v <= 10,
     lambda f: median(f["scores"].get("unrelated", []))),
    ("90th percentile of that", "≤ 30", lambda v: v <= 30,
     lambda f: percentile(f["scores"].get("unrelated", []), 90)),
    ("the sentence as read beats it with one word replaced", "≥ 95 %", lambda v: v >= 95,
     lambda f: f["exact_wins"]),
    ("that one replaced word costs ≥ 50/n", "≥ 85 %", lambda v: v >= 85, lambda f: f["cost_met"]),
    ("median score of the sentence as read", "≥ 85", lambda v: v >= 85, lambda f: f["median"].get("exact")),
    ("median score of the first half of the audio", "≤ 40", lambda v: v <= 40, lambda f: f["median"].get("half")),
    ("Recog among 5 sentences of the corpus", "≥ 99 %", lambda v: v >= 99, lambda f: f["recog"].get("recog5")),
    ("Recog among 20", "≥ 97 %", lambda v: v >= 97, lambda f: f["recog"].get("recog20")),
    ("Recog among the sentence and 4 one-word variants", "≥ 92 %", lambda v: v >= 92,
     lambda f: f["recog"].get("recognear")),
]


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    at = (len(ordered) - 1) * p / 100.0
    low = int(math.floor(at))
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (at - low)


def so762_figures(results):
    figures = {}
    for half in SO762_HALVES:
        mine = [r for r in results if r["tags"].get("set") == SO762_NAME + "-" + half]
        if mine:
            figures[half] = {"all": figures_of(mine, "clean"),
                             "children": figures_of([r for r in mine if int(r["tags"]["age"]) < 13], "clean"),
                             "adults": figures_of([r for r in mine if int(r["tags"]["age"]) >= 13], "clean")}
    return figures


def so762_table_text(figures):
    halves = [h for h in SO762_HALVES if h in figures]
    heads = []
    for h in halves:
        f = figures[h]
        heads += ["%s half (%d: %d children, %d adults)" % (h.capitalize(), f["all"]["utterances"],
                                                             f["children"]["utterances"], f["adults"]["utterances"]),
                  "children", "adults"]
    lines = ["| Figure | Target | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(heads)]
    for label, target, test, get in SO762_ROWS:
        values = []
        for h in halves:
            for part in ("all", "children", "adults"):
                v = get(figures[h][part])
                if v is None or (isinstance(v, float) and math.isnan(v)):
                    values.append("–")
                else:
                    values.append("%.1f%s%s" % (v, " %" if "%" in target else "",
                                                " ✗" if part == "all" and not test(v) else ""))
        lines.append("| %s | %s | %s |" % (label, target, " | ".join(values)))
    return "\n".join(lines)


def so762_picture(figures, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    halves = [h for h in SO762_HALVES if h in figures]
    groups = [("exact", "as read"), ("changed1", "one word\nreplaced"), ("half", "first half\nof the audio"),
              ("unrelated", "another\nsentence")]
    fig, axes = plt.subplots(len(halves), 2, figsize=(8, 2.8 * len(halves)), squeeze=False, sharey=True)
    for row, half in enumerate(halves):
        for col, part in enumerate(("children", "adults")):
            ax = axes[row][col]
            scores = figures[half][part]["scores"]
            ax.boxplot([scores.get(k) or [float("nan")] for k, _ in groups], labels=[g[1] for g in groups],
                       whis=(5, 95), showfliers=True, flierprops={"markersize": 2, "alpha": 0.4})
            ax.set_title("speechocean762 train/, %s half, %s (%d)" % (half, part, figures[half][part]["utterances"]),
                         fontsize=9)
            ax.set_ylim(-3, 103)
            ax.grid(axis="y", alpha=0.3)
            ax.tick_params(axis="x", labelsize=8)
            if col == 0:
                ax.set_ylabel("Assess score")
    fig.suptitle("Assess scores on real learners' speech; boxes: quartiles, whiskers: 5th to 95th percentile",
                 fontsize=9)
    fig.tight_layout()
    fig.savefig(path, dpi=72)
    plt.close(fig)


# ---------------------------------------------------------------------------
# Speed and memory

def speed_corpus(work, jobs, lengths):
    """Readings of every sentence of both sets in one voice, joined into audio of each length."""
    folder = os.path.join(work, "speed")
    os.makedirs(folder, exist_ok=True)
    sentences = []
    for spec in SETS.values():
        sentences += [s.strip() for s in open(os.path.join(HERE, spec["sentences"]), encoding="utf-8") if s.strip()]
    paths = [os.path.join(folder, "r%02d.wav" % i) for i in range(len(sentences))]
    parallel(lambda job: synthesise(SPEED_VOICE, job[0], job[1]), list(zip(sentences, paths)), jobs)
    lengths_of = [duration(p) + 0.3 for p in paths]
    rng = random.Random(5)
    order = list(range(len(sentences)))
    cases = []
    for length in lengths:
        # Readings while they fit, then silence up to the length: the engine takes at most 600 s.
        chosen, total = [], 0.0
        while True:
            if not order:
                order = list(range(len(sentences)))
            i = order.pop(rng.randrange(len(order)))
            if total + lengths_of[i] > length:
                break
            chosen.append(i)
            total += lengths_of[i]
        audio = os.path.join(folder, "long_%d.wav" % length)
        concatenate([paths[i] for i in chosen], audio, length=length)
        text = " ".join(sentences[i] for i in chosen)
        lists = {}
        for size in (5, 20):
            lst = os.path.join(folder, "long_%d_r%d.txt" % (length, size))
            cands = [sentences[chosen[0]]] + random.Random(length * size).sample(
                [s for s in sentences if s != sentences[chosen[0]]], size - 1)
            with open(lst, "w", encoding="utf-8") as f:
                f.write("".join(c + "\n" for c in cands))
            lists[size] = lst
        cases.append((length, audio, text, lists))
    return cases


def measure_process(command, env, cpu, timeout):
    """Runs one process on one core; answers (status, wall seconds, cpu seconds, peak RSS in MB)."""
    def pin():
        os.sched_setaffinity(0, {cpu})
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=pin)
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() > deadline:
            process.kill()
            pid, status, usage = os.wait4(process.pid, 0)
            status = None
            break
        time.sleep(0.02)
    wall = time.perf_counter() - start
    code = None if status is None else os.waitstatus_to_exitcode(status)
    process.returncode = -9 if code is None else code  # reaped here already
    return code, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def speed(build, env, work, jobs, lengths, timeout):
    tester = os.path.join(build, "vokt-tester")
    cases = speed_corpus(work, jobs, lengths)
    cpus = sorted(os.sched_getaffinity(0))
    measurements = []
    # Start-up: loading the engine and its model, on a word too short to
    # matter (silence would be refused before the model is loaded).
    short = os.path.join(work, "speed", "yes.wav")
    if not os.path.exists(short):
        synthesise(SPEED_VOICE, "yes", short)
    measurements.append(("startup", duration(short), [tester, "Assess", short, "yes"]))
    for length, audio, text, lists in cases:
        actual = duration(audio)
        measurements.append(("Assess", actual, [tester, "Assess", audio, text]))
        measurements.append(("Recog 5", actual, [tester, "Recog", audio, lists[5]]))
        measurements.append(("Recog 20", actual, [tester, "Recog", audio, lists[20]]))
    # The longest first, so that the run ends soonest; each on a core of its own.
    order = sorted(range(len(measurements)), key=lambda i: -measurements[i][1])
    slots = cpus[: max(1, min(jobs, len(cpus)))]
    free = list(slots)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
        def one(i):
            cpu = free.pop()
            try:
                results[i] = measure_process(measurements[i][2], env, cpu, timeout)
            finally:
                free.append(cpu)
        list(pool.map(one, order))
    rows = []
    for i, (what, length, _) in enumerate(measurements):
        code, wall, cpu_seconds, peak = results[i]
        rows.append({"what": what, "length": length, "status": code, "wall": wall, "cpu": cpu_seconds, "peak": peak})
    return rows


def speed_table(rows, timeout):
    startup = [r for r in rows if r["what"] == "startup"][0]
    lines = ["One `vokt-tester` process per measurement, pinned to one core. Seconds are the process's processor time "
             "(user and system), which the machine's other load does not inflate, with its wall-clock time after the "
             "slash; × real time = processor seconds / audio seconds, start-up included (%.2f s and %.0f MB for a "
             "process on 0.5 s of audio)." % (startup["cpu"], startup["peak"]), "",
             "| Audio | Assess s | Assess × RT | Assess peak MB | Recog 5 s | Recog 5 × RT | Recog 5 peak MB "
             "| Recog 20 s | Recog 20 / Recog 5 |",
             "|---|---|---|---|---|---|---|---|---|"]
    by = {}
    for r in rows:
        by[(r["what"], round(r["length"]))] = r

    def seconds(r):
        if r["status"] is None:
            return "> %d (stopped)" % timeout
        return "%.2f / %.2f%s" % (r["cpu"], r["wall"], "" if r["status"] == 0 else " (status %d)" % r["status"])

    # A stopped run had taken at least this long and this much memory.
    def rt(r):
        ratio = r["cpu"] / r["length"]
        return ("> " if r["status"] is None else "") + "%.3f" % ratio + (
            " ✗" if r["status"] is None or ratio > 0.1 else "")

    def mb(r):
        return ("≥ " if r["status"] is None else "") + "%.0f" % r["peak"] + (
            " ✗" if r["length"] > 500 and r["peak"] > 150 else "")

    for length in sorted({round(r["length"]) for r in rows if r["what"] != "startup"}):
        a, r5, r20 = by[("Assess", length)], by[("Recog 5", length)], by[("Recog 20", length)]
        lines.append("| %.0f s | %s | %s | %s | %s | %s | %s | %s | %.2f |" % (
            a["length"], seconds(a), rt(a), mb(a), seconds(r5), rt(r5), mb(r5), seconds(r20),
            r20["cpu"] / r5["cpu"] if r5["cpu"] else float("nan")))
    lines.append("")
    lines.append("Targets: ≤ 0.1 × real time from 5 s to 600 s; peak ≤ 150 MB at 600 s.")
    return "\n".join(lines)


# ---------------------------------------------------------------------------

DOCS = {
    os.path.join("docs", "reference-engine-figures.md"): "summary",
    os.path.join("engines", "reference", "README.md"): "details",
}
PICTURE = os.path.join("docs", "reference-scores.png")


def replace_between_markers(path, name, body):
    begin = "<!-- reference_bench --update-docs: %s begins -->" % name
    end = "<!-- reference_bench --update-docs: %s ends -->" % name
    text = open(path, encoding="utf-8").read()
    if begin not in text or end not in text:
        sys.exit("reference_bench: %s lacks the lines %s and %s" % (path, begin, end))
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(head + begin + "\n" + body.strip("\n") + "\n" + end + tail)
    os.replace(path + ".tmp", path)


def write_figures(out, failed, path):
    """Prints the figures' lines, with the first items that were not ok, and
    writes them to `path`."""
    for r in failed[:10]:
        out.append("\nnot ok: line %d %s %s %r: %s %s" % (r["line"], r["operation"], r["audio"], r["text"],
                                                          r["status"], r.get("description", "")))
    text = "\n".join(out) + "\n"
    print(text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def update_docs(sets, figures, results, speed_text, picture_path, provenance):
    """Writes the figures into their pages (between their markers) and the picture into docs/."""
    root = os.path.dirname(HERE)
    shutil.copyfile(picture_path, os.path.join(root, PICTURE))
    parts = {
        "summary": [provenance, "", table(sets, figures, targets_only=True), "", speed_text, "",
                    "![Assess scores by number of words changed, clean and in noise, tuning and evaluation sets]"
                    "(%s)" % os.path.basename(PICTURE)],
        "details": [provenance, "", table(sets, figures), "",
                    "By condition (exact outscores a one-word change; Recog top-1 with 5 candidates; median score of "
                    "the exact sentence; the conditions after pink noise on every fourth reading):", "",
                    condition_table(sets, figures), "", "By voice, clean unless said:", "",
                    voice_table(results, sets), "", "Speed and memory:", "", speed_text, "",
                    "![Assess scores by number of words changed, clean and in noise, tuning and evaluation sets]"
                    "(../../%s)" % PICTURE.replace(os.sep, "/")],
    }
    for path, name in DOCS.items():
        replace_between_markers(os.path.join(root, path), name, "\n".join(parts[name]))
        print("reference_bench: wrote the figures into %s" % path, file=sys.stderr)


def provenance_line(items, failed, seconds, jobs):
    try:
        commit = subprocess.run(["git", "-C", HERE, "log", "-1", "--format=%h (%cs)"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()
    except (OSError, subprocess.CalledProcessError):
        commit = "an unknown commit"
    return ("Measured on %s by `bench/reference_bench.py --jobs %d` through vokt-eval: %d items, %d not ok, "
            "%.0f s; ✗ marks a missed target." % (commit, jobs, items, failed, seconds))


SO762_PICTURE = os.path.join("docs", "reference-scores-speechocean762.png")


def main_so762(args):
    if args.quick or args.limit or args.speed_only or args.sets:
        sys.exit("reference_bench: --speechocean762 takes none of --quick, --limit, --sets and --speed-only")
    build = os.path.abspath(args.build)
    evaluator = os.path.join(build, "vokt-eval")
    registry = os.path.join(build, "reference.registry")
    for path in (evaluator, registry):
        if not os.path.exists(path):
            sys.exit("reference_bench: %s is missing; build the project first" % path)
    if not shutil.which("sox"):
        sys.exit("reference_bench: sox is missing (scripts/install-deps.sh bench)")
    env = dict(os.environ, COMRT_REGISTRY=registry)
    work = os.path.abspath(args.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    started = time.perf_counter()
    corpus = Corpus(work)
    print("reference_bench: reading speechocean762 train/ from %s..." % args.speechocean762, file=sys.stderr,
          flush=True)
    build_so762(corpus, os.path.abspath(args.speechocean762), args.per_half)
    parallel(lambda job: job(), corpus.derived, args.jobs)
    results = run_corpus(corpus, evaluator, env, work, args.jobs, args.report, "-" + SO762_NAME)
    seconds = time.perf_counter() - started
    failed = [r for r in results if r["status"] != "ok"]
    figures = so762_figures(results)
    table_text = so762_table_text(figures)
    out = ["# The reference engine on speechocean762 train/", "",
           "Measured by `bench/reference_bench.py --speechocean762` through vokt-eval: %d items, %d not ok, %.0f s "
           "with %d jobs. train/ is split by speaker (in order of age, to the halves in turn); constants are tuned "
           "on the tuning half only; ✗ marks a missed target." % (len(results), len(failed), seconds, args.jobs),
           "", table_text]
    write_figures(out, failed, os.path.join(work, "figures-speechocean762.md"))
    picture_path = os.path.join(work, "scores-speechocean762.png")
    so762_picture(figures, picture_path)
    print("reference_bench: wrote %s and %s" % (os.path.join(work, "figures-speechocean762.md"), picture_path),
          file=sys.stderr)
    if args.update_docs:
        root = os.path.dirname(HERE)
        shutil.copyfile(picture_path, os.path.join(root, SO762_PICTURE))
        body = [out[2], "", table_text, "",
                "![Assess scores on speechocean762 train/, children and adults, tuning and check halves]"
                "(../../%s)" % SO762_PICTURE.replace(os.sep, "/")]
        replace_between_markers(os.path.join(root, "engines", "reference", "README.md"), SO762_NAME, "\n".join(body))
        print("reference_bench: wrote the figures into engines/reference/README.md", file=sys.stderr)
    return 0 if not failed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "default"))
    parser.add_argument("--sets", default=None, help="comma-separated: tuning,evaluation (--quick: tuning)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--work", default=None, help="folder for the speech and results (default: <build>/bench)")
    parser.add_argument("--limit", type=int, default=0, help="use N sentences of each set, of every length")
    parser.add_argument("--quick", action="store_true",
                        help="a minute or two: 12 sentences, clean and noisy only, speed at 5 and 30 s")
    parser.add_argument("--report", default=None,
                        help="where vokt-eval writes its HTML report of the corpus (default: <work>/report.html)")
    parser.add_argument("--no-speed", action="store_true", help="skip the speed and memory measurements")
    parser.add_argument("--speed-only", action="store_true",
                        help="only the speed and memory measurements (--quick: at 5 and 30 s)")
    parser.add_argument("--update-docs", action="store_true",
                        help="after a whole run, write its figures into their pages and its picture into docs/")
    parser.add_argument("--speed-timeout", type=float, default=420,
                        help="wall-clock seconds before a speed run is stopped (default 420: seven times what 600 s "
                             "may take)")
    parser.add_argument("--speechocean762", metavar="DIR", default=None,
                        help="instead of the synthetic sets, real learners' speech: train/ of a local copy of "
                             "speechocean762 (an extracted folder, or a git snapshot of its repository), split by "
                             "speaker into a tuning and a check half")
    parser.add_argument("--per-half", type=int, default=SO762_PER_HALF,
                        help="utterances of each half of speechocean762 train/ (default %d)" % SO762_PER_HALF)
    args = parser.parse_args()

    if args.speechocean762:
        return main_so762(args)
    sets = (args.sets or ("tuning" if args.quick else "tuning,evaluation")).split(",")
    for name in sets:
        if name not in SETS:
            sys.exit("reference_bench: unknown set %r (tuning, evaluation)" % name)
    limit = args.limit or (12 if args.quick else 0)
    if args.no_speed and args.speed_only:
        sys.exit("reference_bench: --no-speed and --speed-only exclude each other")
    if args.update_docs and (args.quick or args.limit or args.no_speed or args.speed_only
                             or sorted(sets) != sorted(SETS)):
        sys.exit("reference_bench: --update-docs takes a whole run (both sets, no --quick, --limit or --no-speed)")
    build = os.path.abspath(args.build)
    tester = os.path.join(build, "vokt-tester")
    evaluator = os.path.join(build, "vokt-eval")
    registry = os.path.join(build, "reference.registry")
    for path in (tester, evaluator, registry):
        if not os.path.exists(path):
            sys.exit("reference_bench: %s is missing; build the project first" % path)
    for tool in ("espeak-ng", "sox", "flite"):
        if not shutil.which(tool):
            sys.exit("reference_bench: %s is missing (scripts/install-deps.sh bench)" % tool)
    env = dict(os.environ, COMRT_REGISTRY=registry)
    work = os.path.abspath(args.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    if args.speed_only:
        lengths = SPEED_LENGTHS[:2] if args.quick else SPEED_LENGTHS
        print("reference_bench: speed and memory at %s s..." % ", ".join(map(str, lengths)), file=sys.stderr,
              flush=True)
        text = speed_table(speed(build, env, work, args.jobs, lengths, args.speed_timeout), args.speed_timeout)
        print("# The reference engine's speed and memory\n\n" + text)
        return 0

    started = time.perf_counter()
    corpus = Corpus(work)
    for name in sets:
        build_set(corpus, name, SETS[name], limit, args.quick)
    print("reference_bench: making %d wave files..." % (len(corpus.readings) + len(corpus.derived)),
          file=sys.stderr, flush=True)
    parallel(lambda job: job(), corpus.readings, args.jobs)
    for kind in NOISY:
        noise_source(work, kind[:-2])
    parallel(lambda job: job(), corpus.derived, args.jobs)
    results = run_corpus(corpus, evaluator, env, work, args.jobs, args.report)
    accuracy_seconds = time.perf_counter() - started

    failed = [r for r in results if r["status"] != "ok"]
    figures = {}
    for name in sets:
        mine = [r for r in results if r["tags"].get("set") == name]
        figures[name] = {c: figures_of(mine, c) for c in ["clean"] + NOISY + OTHER_CONDITIONS
                         if any(r["tags"].get("condition") == c for r in mine)}

    out = ["# The reference engine's figures", "",
           "Measured by `bench/reference_bench.py%s` through vokt-eval: %d items, %d not ok, %.0f s with %d jobs." % (
               " --quick" if args.quick else "", len(results), len(failed), accuracy_seconds, args.jobs), "",
           table(sets, figures), "", "By condition (the conditions after pink noise on every fourth reading):", "",
           condition_table(sets, figures), "", "By voice, clean unless said:", "", voice_table(results, sets)]
    speed_text = None
    if not args.no_speed:
        lengths = SPEED_LENGTHS[:2] if args.quick else SPEED_LENGTHS
        print("reference_bench: speed and memory at %s s..." % ", ".join(map(str, lengths)), file=sys.stderr,
              flush=True)
        rows = speed(build, env, work, args.jobs, lengths, args.speed_timeout)
        speed_text = speed_table(rows, args.speed_timeout)
        out += ["", "## Speed and memory", "", speed_text]
    write_figures(out, failed, os.path.join(work, "figures.md"))
    picture(sets, figures, os.path.join(work, "scores.png"))
    print("reference_bench: wrote %s and %s" % (os.path.join(work, "figures.md"), os.path.join(work, "scores.png")),
          file=sys.stderr)
    if args.update_docs:
        update_docs(sets, figures, results, speed_text, os.path.join(work, "scores.png"),
                    provenance_line(len(results), len(failed), accuracy_seconds, args.jobs))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
