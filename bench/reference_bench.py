#!/usr/bin/env python3
"""Measures the reference engine's back ends through the built product, on synthetic speech.

The engine has two acoustic back ends behind one interface, chosen by the
model that VOKT_REFERENCE_MODEL names: a neural CTC model (wav2vec2, by hub
name or folder; the default) and PocketSphinx (a model folder holding its
mdef). --models A,B runs everything once for each of them, in that order
(default: the neural model, then PocketSphinx), with VOKT_REFERENCE_MODEL set
to each; every table gets one column group per back end, side by side. The
speech is made once and shared; each back end's manifest, results,
vokt-eval summary and HTML report are kept in a folder of its own,
<work>/<back end>/.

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
  three sentences read in a row against one of them. The targets hold for
  every back end, and the neural one is to be no worse than PocketSphinx on
  each of them;
- Recog top-1 with 5 and 20 candidates, and with 5 candidates that differ
  from the spoken sentence by one word;
- speed and peak memory on one core, for each back end (the neural one in
  int8 and in fp32, VOKT_REFERENCE_PRECISION), one thread: runs of Assess and
  of Recog among 20 over clips of 2 to 10 s (synthetic, and speechocean762
  train/ with --speed-speechocean762), one `vokt-eval` process with one
  worker per run, model loading included once; and audio of 5 to 600 s made
  of many readings in a row, one `vokt-tester` process per measurement;
- with --peer-python (an interpreter with transformers and torch), the peer:
  the same network in transformers on the same clips, one thread, model
  loading left out on both sides, the engine's whole Assess against the
  peer's forward pass alone, clip by clip.

It prints the tables of figures against their targets, writes them as
markdown (figures.md) and draws the score distributions by number of words
changed, clean and noisy, one row per back end and set (scores.png), in the
work folder. --quick is the tuning run: 12 sentences of the tuning set, clean
and noisy, speed at 5 and 30 s and on 6 clips of each kind.

--speechocean762 DIR measures real learners' speech instead: train/ of a local
copy of speechocean762 (an extracted folder, or a git snapshot of the
repository, read with `git show`), split by speaker into a tuning half and a
check half, --per-half utterances of each (test/ is never read). It prints the
table of its figures for both halves, children and adults apart, for each
back end, and draws its plot (scores-speechocean762.png) in the work folder;
--update-docs writes them into the engine's README and docs/.

Usage: bench/reference_bench.py [--build build/default] [--models A,B] [--sets tuning,evaluation]
           [--jobs N] [--work DIR] [--limit N] [--quick] [--no-speed | --speed-only] [--report FILE.html]
           [--speed-speechocean762 DIR] [--peer-python PYTHON [--peer-model DIR]] [--update-docs]
       bench/reference_bench.py --speechocean762 DIR [--models A,B] [--per-half N] [--jobs N] [--work DIR]
           [--update-docs]
"""

import argparse
import concurrent.futures
import glob
import hashlib
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
DEBIAN_PYTHON = "/usr/bin/python3"


def peer_worker(argv):
    """The peer's side of the comparison, run by the interpreter that has transformers (which may lack what the rest
    of the bench imports, so this comes first): loads Wav2Vec2ForCTC from the model folder on one thread, and for
    each clip (16 kHz mono 16-bit, read as the engine reads it and scaled by 1/32768) times `repeat` forward passes
    after one untimed pass on that clip; the feature extractor's normalisation is done before, outside the timing.
    Writes the processor and wall-clock seconds of each pass as JSON."""
    folder, clips_path, repeat, out_path = argv[0], argv[1], int(argv[2]), argv[3]
    import numpy as np
    import torch
    import transformers
    from transformers import Wav2Vec2FeatureExtractor, Wav2Vec2ForCTC
    transformers.logging.set_verbosity_error()
    torch.set_num_threads(1)
    model = Wav2Vec2ForCTC.from_pretrained(folder).eval()
    extractor = Wav2Vec2FeatureExtractor.from_pretrained(folder)
    with open(clips_path, encoding="utf-8") as f:
        clips = json.load(f)
    timed = []
    with torch.inference_mode():
        for path in clips:
            with wave.open(path, "rb") as w:
                samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
            values = extractor(samples.astype(np.float32) / 32768.0, sampling_rate=16000,
                               return_tensors="pt").input_values
            model(values)
            cpu, wall = [], []
            for _ in range(repeat):
                c, w0 = time.process_time(), time.perf_counter()
                model(values)
                cpu.append(time.process_time() - c)
                wall.append(time.perf_counter() - w0)
            timed.append({"audio": path, "cpu": cpu, "wall": wall})
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        json.dump({"transformers": transformers.__version__, "torch": torch.__version__,
                   "threads": torch.get_num_threads(), "clips": timed}, f)
    os.replace(out_path + ".tmp", out_path)
    return 0


if __name__ == "__main__" and sys.argv[1:2] == ["--peer-worker"]:
    sys.exit(peer_worker(sys.argv[2:]))

try:
    import numpy
    import matplotlib
except ImportError:  # another interpreter first on PATH: Debian's has the packages
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and os.path.exists(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit("reference_bench: numpy or matplotlib is missing (scripts/install-deps.sh bench)")

# ---------------------------------------------------------------------------
# Back ends

NEURAL_MODEL = "facebook/wav2vec2-base-960h"
POCKETSPHINX_MODEL = "/usr/share/pocketsphinx/model/en-us/en-us"
DEFAULT_MODELS = [NEURAL_MODEL, POCKETSPHINX_MODEL]
PRECISIONS = ["int8", "fp32"]


def names_pocketsphinx_model(model):
    """The engine's own choice of back end for a model: a folder holding mdef is PocketSphinx's, a folder holding
    config.json or a hub name ("org/name") is a neural model, and any other path is left to PocketSphinx."""
    if os.path.exists(os.path.join(model, "mdef")):
        return True
    if os.path.exists(os.path.join(model, "config.json")):
        return False
    return model[:1] in ("/", ".", "~") or os.path.isdir(model)


class BackEnd:
    """One model the engine is run with, and for a neural model its precision (VOKT_REFERENCE_PRECISION, int8 unless
    the environment says otherwise)."""

    def __init__(self, model, precision=None):
        self.model = model
        self.neural = not names_pocketsphinx_model(model)
        self.precision = (precision or os.environ.get("VOKT_REFERENCE_PRECISION") or "int8") if self.neural else None
        name = os.path.basename(os.path.normpath(model)) or model
        self.label = "%s %s" % (name, self.precision) if self.neural else "PocketSphinx %s" % name
        self.slug = re.sub(r"[^a-z0-9.]+", "-", self.label.lower()).strip("-")

    def env(self, base, threads=None):
        env = dict(base, VOKT_REFERENCE_MODEL=self.model)
        if self.neural:
            env["VOKT_REFERENCE_PRECISION"] = self.precision
        if threads:
            env["VOKT_REFERENCE_THREADS"] = str(threads)
        return env


def unique(backends):
    """Back ends with labels and folders of their own, however alike the models' names."""
    seen = {}
    for b in backends:
        n = seen.get(b.label, 0) + 1
        seen[b.label] = n
        if n > 1:
            b.label += " #%d" % n
            b.slug += "-%d" % n
    return backends


def parse_models(text):
    models = [m.strip() for m in (text or "").split(",") if m.strip()]
    if not models:
        sys.exit("reference_bench: --models needs at least one model")
    return unique([BackEnd(m) for m in models])


def speed_backends(backends):
    """What the speed is measured for: each PocketSphinx model, and each neural model in both precisions."""
    out = []
    for b in backends:
        if b.neural:
            out += [BackEnd(b.model, p) for p in PRECISIONS]
        else:
            out.append(BackEnd(b.model))
    return unique(out)


def head(backends, backend, text):
    """A column's heading: with one back end as it always was, with several its back end first."""
    return text if len(backends) == 1 else "%s: %s" % (backend.label, text)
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


def write_lists(corpus):
    for lst, cands in corpus.lists.items():
        os.makedirs(os.path.dirname(lst), exist_ok=True)
        with open(lst, "w", encoding="utf-8") as f:
            f.write("".join(c + "\n" for c in cands))


def write_manifest(corpus, path):
    """The corpus as a manifest at `path`; its audio and candidate lists (kept in the work folder, shared by every
    back end) are written relative to the manifest's own folder, as vokt-eval reads them."""
    folder = os.path.dirname(path)

    def rebase(relative):
        return os.path.relpath(os.path.join(corpus.work, relative), folder)
    tag_names = sorted({k for item in corpus.items for k in item["tags"]})
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\t".join(["operation", "audio", "text", "expected"] + tag_names) + "\n")
        for item in corpus.items:
            text = rebase(item["text"]) if item["operation"] == "Recog" else item["text"]
            f.write("\t".join([item["operation"], rebase(item["audio"]), text, item["expected"]]
                              + [item["tags"].get(t, "") for t in tag_names]) + "\n")
    os.replace(path + ".tmp", path)


# ---------------------------------------------------------------------------
# Running the manifest

def run_manifest(evaluator, env, manifest, results, jobs, folder, report, suffix, label):
    """Runs the manifest through vokt-eval; its summary and report go beside the results."""
    if os.path.exists(results):
        os.remove(results)
    summary = os.path.join(folder, "vokt-eval-summary%s.txt" % suffix)
    command = [evaluator, "-j", str(jobs), "--out", results] + (["--report", report] if report else [])
    for tag in ("set", "condition", "kind", "voice", "words"):
        command += ["--by", tag]
    with open(summary, "w", encoding="utf-8") as out:
        status = subprocess.run(command + [manifest], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                check=False).returncode
    # Status 3 is vokt-eval failing after the run (its report, say): the results are whole, so go on.
    if status == 3:
        print("reference_bench: %s: vokt-eval ended with status 3 after the run (its reason is above)" % label,
              file=sys.stderr)
    elif status != 0:
        sys.exit("reference_bench: %s: %s ended with status %d (summary in %s)"
                 % (label, " ".join(command), status, summary))


def report_path(report, backends, backend, folder, suffix):
    """Where vokt-eval writes a back end's HTML report: --report as given for one back end, with the back end's
    name before its extension for several; by default in the back end's folder."""
    if not report:
        return os.path.join(folder, "report%s.html" % suffix)
    report = os.path.abspath(report)
    if len(backends) == 1:
        return report
    stem, extension = os.path.splitext(report)
    return "%s-%s%s" % (stem, backend.slug, extension or ".html")


def run_corpus(corpus, evaluator, env, folder, jobs, report, suffix, label):
    """Writes the corpus as <folder>/manifest<suffix>.tsv, runs it, and answers its result objects."""
    os.makedirs(folder, exist_ok=True)
    manifest = os.path.join(folder, "manifest%s.tsv" % suffix)
    results_path = os.path.join(folder, "results%s.jsonl" % suffix)
    write_manifest(corpus, manifest)
    print("reference_bench: %s: %d items in %s..." % (label, len(corpus.items), manifest), file=sys.stderr,
          flush=True)
    run_manifest(evaluator, env, manifest, results_path, jobs, folder, report, suffix, label)
    return [json.loads(line) for line in open(results_path, encoding="utf-8") if line.strip()]


def run_backends(corpus, evaluator, env, backends, jobs, report, suffix=""):
    """The corpus through vokt-eval once for each back end, one after the other, each with every job: answers the
    results and the run's seconds of each, by label."""
    write_lists(corpus)
    results, seconds = {}, {}
    for b in backends:
        folder = os.path.join(corpus.work, b.slug)
        started = time.perf_counter()
        results[b.label] = run_corpus(corpus, evaluator, b.env(env), folder, jobs,
                                      report_path(report, backends, b, folder, suffix), suffix, b.label)
        seconds[b.label] = time.perf_counter() - started
        failed = sum(1 for r in results[b.label] if r["status"] != "ok")
        print("reference_bench: %s: %d items, %d not ok, %.0f s" % (b.label, len(results[b.label]), failed,
                                                                   seconds[b.label]), file=sys.stderr, flush=True)
    return results, seconds


def runs_line(backends, results, seconds):
    """Each back end's run: its model, items, items not ok and seconds."""
    parts = []
    for b in backends:
        failed = sum(1 for r in results[b.label] if r["status"] != "ok")
        parts.append("%s (`VOKT_REFERENCE_MODEL=%s`%s): %d items, %d not ok, %.0f s" % (
            b.label, b.model, ", `VOKT_REFERENCE_PRECISION=%s`" % b.precision if b.neural else "",
            len(results[b.label]), failed, seconds[b.label]))
    return "; ".join(parts)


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
    # Each word's score (IWordScores): the replaced word flagged, and the words read as written not.
    replaced_low, replaced_lowest, as_written_good = [], [], []
    for utt, rs in by_utt.items():
        scored = [r for r in rs if r["operation"] == "Assess" and r["status"] == "ok"]
        for r in scored:
            kinds.setdefault(r["tags"]["kind"], []).append(r["score"])
        exact_records = [r for r in scored if r["tags"]["kind"] == "exact"]
        if not exact_records:
            continue
        exact = exact_records[0]["score"]
        for r in exact_records[:1]:
            as_written_good += [w["score"] >= 50 for w in r.get("words", [])]
        for r in scored:
            if r["tags"]["kind"] != "changed1" or not r.get("words"):
                continue
            spoken, written = exact_records[0]["text"].split(), r["text"].split()
            places = [i for i, (a, b) in enumerate(zip(spoken, written)) if a != b]
            if len(places) != 1 or len(r["words"]) != len(written):
                continue
            word_scores = [w["score"] for w in r["words"]]
            replaced_low.append(word_scores[places[0]] < 50)
            replaced_lowest.append(min(range(len(word_scores)), key=word_scores.__getitem__) == places[0])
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
        "replaced_low": share(replaced_low),
        "replaced_lowest": share(replaced_lowest),
        "as_written_good": share(as_written_good),
    }


# The targets hold for every back end, and beside them the neural back end is to be no worse than PocketSphinx on
# each (table() marks where it is worse).
TARGET_ROWS = [
    # (condition, label, key, target text, test)
    ("clean", "exact outscores each one-word change", ("exact_wins",), "≥ 99 %", lambda v: v >= 99),
    ("clean", "one wrong word costs ≥ 50/n points", ("cost_met",), "≥ 90 %", lambda v: v >= 90),
    ("clean", "median cost of one wrong word, % of 100/n", ("cost_share",), "≥ 75 %", lambda v: v >= 75),
    ("clean", "Spearman ρ, score vs words changed (0–3)", ("rho",), "≤ −0.9", lambda v: v <= -0.9),
    ("clean", "median score, exact", ("median", "exact"), "≥ 85", lambda v: v >= 85),
    ("clean", "word scores: the replaced word below 50, %", ("replaced_low",), "", None),
    ("clean", "word scores: the replaced word the lowest of its sentence, %", ("replaced_lowest",), "", None),
    ("clean", "word scores: words read as written at 50 or more, %", ("as_written_good",), "", None),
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


NEURAL_NOTE = ("The targets hold for every back end; on each figure with a target the neural back end is to be no "
               "worse than PocketSphinx on the same set, and ↓ marks one where it is.")


def worse(value, other, target):
    """Whether `value` misses what `target` asks for by more than `other` does (≥: lower, ≤: higher)."""
    if any(v is None or (isinstance(v, float) and math.isnan(v)) for v in (value, other)):
        return False
    return value < other if target.startswith("≥") else value > other if target.startswith("≤") else False


def pocketsphinx_of(backends):
    return next((b for b in backends if not b.neural), None)


def compares(backends):
    return pocketsphinx_of(backends) is not None and any(b.neural for b in backends)


def table(sets, figures, backends, targets_only=False):
    columns = [(b, n) for b in backends for n in sets if n in figures[b.label]]
    heads = [head(backends, b, "%s (%d readings)" % (n.capitalize(), figures[b.label][n]["clean"]["utterances"]))
             for b, n in columns]
    lines = ["| Figure | Target | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(columns)]
    base = pocketsphinx_of(backends)
    for condition, label, key, target, test in TARGET_ROWS:
        if targets_only and test is None:
            continue
        values = []
        for b, n in columns:
            value = lookup(figures[b.label][n].get(condition, {}), key)
            text = cell(value, key, test)
            if test is not None and b.neural and base is not None and n in figures[base.label]:
                if worse(value, lookup(figures[base.label][n].get(condition, {}), key), target):
                    text += " ↓"
            values.append(text)
        lines.append("| %s | %s | %s |" % (label, target, " | ".join(values)))
    if compares(backends):
        lines += ["", NEURAL_NOTE]
    return "\n".join(lines)


def condition_table(sets, figures, backends):
    columns = [(b, n) for b in backends for n in sets if n in figures[b.label]]
    conditions = [c for c in ["clean"] + NOISY + OTHER_CONDITIONS
                  if any(c in figures[b.label][n] for b, n in columns)]
    heads = [head(backends, b, "%s: exact > change, Recog 5, median exact" % n.capitalize()) for b, n in columns]
    lines = ["| Condition | " + " | ".join(heads) + " |", "|---|" + "---|" * len(columns)]
    for c in conditions:
        values = []
        for b, n in columns:
            f = figures[b.label][n].get(c)
            if not f:
                values.append("–")
                continue
            values.append("%.1f %%, %.1f %%, %.1f" % (f["exact_wins"], f["recog"].get("recog5", float("nan")),
                                                       f["median"].get("exact", float("nan"))))
        lines.append("| %s | %s |" % (CONDITION_NAMES[c], " | ".join(values)))
    return "\n".join(lines)


VOICE_FIGURES = ["exact > change", "cost ≥ 50/n", "median exact", "median one changed", "Recog 5",
                 "white noise 10 dB: exact > change"]


def voice_table(results, sets, backends):
    """Clean figures by voice: how much each voice's fit to the model moves the scores."""
    heads = [h for b in backends for h in [head(backends, b, VOICE_FIGURES[0])] + VOICE_FIGURES[1:]]
    lines = ["| Set | Voice | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(heads)]
    for name in sets:
        voices = dict.fromkeys(r["tags"]["voice"] for b in backends for r in results[b.label]
                               if r["tags"].get("set") == name)
        for voice in voices:
            values = []
            for b in backends:
                theirs = [r for r in results[b.label] if r["tags"].get("set") == name and r["tags"]["voice"] == voice]
                clean, noisy = figures_of(theirs, "clean"), figures_of(theirs, "white10")
                values += ["%.1f %%" % clean["exact_wins"], "%.1f %%" % clean["cost_met"],
                           "%.1f" % clean["median"].get("exact", float("nan")),
                           "%.1f" % clean["median"].get("changed1", float("nan")),
                           "%.1f %%" % clean["recog"].get("recog5", float("nan")), "%.1f %%" % noisy["exact_wins"]]
            lines.append("| %s | %s | %s |" % (name, voice, " | ".join(values)))
    return "\n".join(lines)


def picture(sets, figures, backends, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    rows = [(b, n) for b in backends for n in sets if n in figures[b.label]]
    groups = [("exact", "0"), ("changed1", "1"), ("changed2", "2"), ("changed3", "3"), ("unrelated", "unrelated")]
    fig, axes = plt.subplots(len(rows), 2, figsize=(8, 3.0 * len(rows)), squeeze=False, sharey=True)
    for row, (b, name) in enumerate(rows):
        for col, (title, conditions) in enumerate((("clean", ["clean"]), ("white and pink noise, 10 dB SNR", NOISY))):
            ax = axes[row][col]
            data = []
            for kind, _ in groups:
                values = []
                for c in conditions:
                    values += figures[b.label][name].get(c, {}).get("scores", {}).get(kind, [])
                data.append(values or [float("nan")])
            ax.boxplot(data, labels=[g[1] for g in groups], whis=(5, 95), showfliers=True,
                       flierprops={"markersize": 2, "alpha": 0.4})
            ax.set_title("%s: %s set\n%s" % (b.label, name, title), fontsize=9)
            ax.set_ylim(-3, 103)
            ax.grid(axis="y", alpha=0.3)
            if col == 0:
                ax.set_ylabel("Assess score")
            if row == len(rows) - 1:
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


def so762_wave(read, folder, u):
    """The utterance's wave file, copied out of the corpus once."""
    audio = os.path.join(folder, u["utt"] + ".wav")
    if not os.path.exists(audio):
        with open(audio + ".tmp", "wb") as f:
            f.write(read(u["wav"]))
        os.replace(audio + ".tmp", audio)
    return audio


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
            audio = so762_wave(read, os.path.join(folder, "wav"), u)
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
    ("median score against a sentence of the corpus that shares no word", "≤ 5", lambda v: v <= 5,
     lambda f: median(f["scores"].get("unrelated", []))),
    ("90th percentile of that", "≤ 20", lambda v: v <= 20,
     lambda f: percentile(f["scores"].get("unrelated", []), 90)),
    ("the sentence as read beats it with one word replaced", "≥ 98 %", lambda v: v >= 98,
     lambda f: f["exact_wins"]),
    ("that one replaced word costs ≥ half its share (50/n)", "≥ 92 %", lambda v: v >= 92, lambda f: f["cost_met"]),
    ("median score of the sentence as read", "≥ 85", lambda v: v >= 85, lambda f: f["median"].get("exact")),
    ("word scores: the replaced word below 50, %", "", lambda v: True, lambda f: f["replaced_low"]),
    ("word scores: the replaced word the lowest of its sentence, %", "", lambda v: True, lambda f: f["replaced_lowest"]),
    ("word scores: words of the sentence as read at 50 or more, %", "", lambda v: True, lambda f: f["as_written_good"]),
    ("median score of the first half of the audio", "≤ 20", lambda v: v <= 20, lambda f: f["median"].get("half")),
    ("Recog among 5 sentences of the corpus", "≥ 99.5 %", lambda v: v >= 99.5, lambda f: f["recog"].get("recog5")),
    ("Recog among 20", "≥ 99 %", lambda v: v >= 99, lambda f: f["recog"].get("recog20")),
    ("Recog among the sentence and 4 one-word variants", "≥ 96 %", lambda v: v >= 96,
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


def so762_table_text(figures, backends):
    """Both halves, children and adults apart, for each back end side by side; ✗ on a half as a whole."""
    columns = []
    heads = []
    for b in backends:
        for h in SO762_HALVES:
            if h not in figures[b.label]:
                continue
            f = figures[b.label][h]
            heads += [head(backends, b, "%s half (%d: %d children, %d adults)" % (
                h.capitalize(), f["all"]["utterances"], f["children"]["utterances"], f["adults"]["utterances"])),
                "children", "adults"]
            columns += [(b, h, part) for part in ("all", "children", "adults")]
    lines = ["| Figure | Target | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(heads)]
    for label, target, test, get in SO762_ROWS:
        values = []
        for b, h, part in columns:
            v = get(figures[b.label][h][part])
            if v is None or (isinstance(v, float) and math.isnan(v)):
                values.append("–")
            else:
                values.append("%.1f%s%s" % (v, " %" if "%" in target else "",
                                            " ✗" if part == "all" and not test(v) else ""))
        lines.append("| %s | %s | %s |" % (label, target, " | ".join(values)))
    return "\n".join(lines)


def so762_picture(figures, backends, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    rows = [(b, h) for b in backends for h in SO762_HALVES if h in figures[b.label]]
    groups = [("exact", "as read"), ("changed1", "one word\nreplaced"), ("half", "first half\nof the audio"),
              ("unrelated", "another\nsentence")]
    fig, axes = plt.subplots(len(rows), 2, figsize=(8, 2.8 * len(rows)), squeeze=False, sharey=True)
    for row, (b, half) in enumerate(rows):
        for col, part in enumerate(("children", "adults")):
            ax = axes[row][col]
            f = figures[b.label][half][part]
            ax.boxplot([f["scores"].get(k) or [float("nan")] for k, _ in groups], labels=[g[1] for g in groups],
                       whis=(5, 95), showfliers=True, flierprops={"markersize": 2, "alpha": 0.4})
            ax.set_title("%s: %s half, %s (%d)" % (b.label, half, part, f["utterances"]), fontsize=9)
            ax.set_ylim(-3, 103)
            ax.grid(axis="y", alpha=0.3)
            ax.tick_params(axis="x", labelsize=8)
            if col == 0:
                ax.set_ylabel("Assess score")
    fig.suptitle("Assess scores on real learners' speech, speechocean762 train/; boxes: quartiles, whiskers: 5th to "
                 "95th percentile", fontsize=9)
    fig.tight_layout()
    fig.savefig(path, dpi=72)
    plt.close(fig)


# ---------------------------------------------------------------------------
# Speed and memory
SPEED_CLIPS = 20  # clips of each kind for the runs of short calls and the peer (--quick: 6)
QUICK_SPEED_CLIPS = 6
CLIP_SECONDS = (2.0, 10.0)
SPEED_THREADS = 1
PEER_REPEAT = 4  # warm calls of each clip, on both sides of the peer comparison

# The neural back end's targets on one core, processor seconds over audio seconds (model loading included once per
# run) and peak resident memory; PocketSphinx is measured beside it, against none of them.
NEURAL_SPEED_TARGETS = {"clips Assess": (0.10, "≤ 0.10 × (aim 0.06)"), "clips Recog 20": (0.12, "≤ 0.12 ×"),
                        "long": (0.15, "≤ 0.15 ×"), "peak short": (400, "≤ 400 MB"), "peak long": (600, "≤ 600 MB")}
PEER_TARGET = 0.7


def speed_corpus(work, jobs, lengths):
    """Readings of every sentence of both sets in one voice, joined into audio of each length."""
    folder = os.path.join(work, "speed")
    os.makedirs(folder, exist_ok=True)
    sentences, paths = speed_readings(work, jobs)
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


def speed_readings(work, jobs):
    """Every sentence of both sets read by the speed voice, made once."""
    folder = os.path.join(work, "speed")
    os.makedirs(folder, exist_ok=True)
    sentences = []
    for spec in SETS.values():
        sentences += [s.strip() for s in open(os.path.join(HERE, spec["sentences"]), encoding="utf-8") if s.strip()]
    paths = [os.path.join(folder, "r%02d.wav" % i) for i in range(len(sentences))]
    parallel(lambda job: synthesise(SPEED_VOICE, job[0], job[1]), list(zip(sentences, paths)), jobs)
    return sentences, paths


def spread(clips, count):
    """`count` of the clips of 2 to 10 s, taken evenly through them in order of length, shortest and longest kept."""
    fitting = sorted((c for c in clips if CLIP_SECONDS[0] <= c["seconds"] <= CLIP_SECONDS[1]),
                     key=lambda c: (c["seconds"], c["name"]))
    if len(fitting) <= count:
        return fitting
    return [fitting[round(k * (len(fitting) - 1) / max(1, count - 1))] for k in range(count)]


def with_lists(clips, sentences, folder):
    """Each clip's list of 20 candidates: its own text and 19 other sentences of its corpus, drawn by the clip's
    name."""
    os.makedirs(folder, exist_ok=True)
    for c in clips:
        rng = random.Random("%s %s 20" % (c["source"], c["name"]))
        cands = rng.sample([s for s in sentences if s != c["text"]], 19) + [c["text"]]
        rng.shuffle(cands)
        c["list"] = os.path.join(folder, "%s_%s_r20.txt" % (c["source"], c["name"]))
        with open(c["list"], "w", encoding="utf-8") as f:
            f.write("".join(s + "\n" for s in cands))
        c["key"] = "%s %s" % (c["source"], c["name"])
    return clips


def synthetic_clips(work, jobs, count):
    """The speed voice's readings of 2 to 10 s, spread over their lengths."""
    sentences, paths = speed_readings(work, jobs)
    clips = [dict(source="synthetic", name="r%02d" % i, audio=p, text=s, seconds=duration(p))
             for i, (s, p) in enumerate(zip(sentences, paths))]
    return with_lists(spread(clips, count), sentences, os.path.join(work, "speed", "clips"))


def so762_clips(work, source, count):
    """speechocean762 train/ utterances of 2 to 10 s, of both halves (those the bench's speechocean762 run takes),
    spread over their lengths."""
    read = so762_reader(os.path.abspath(source))
    halves, texts = so762_halves(read, SO762_PER_HALF)
    sentences = sorted({t.lower() for t in texts.values()})
    folder = os.path.join(work, SO762_NAME, "wav")
    os.makedirs(folder, exist_ok=True)
    clips = []
    for half in SO762_HALVES:
        for u in halves[half]:
            audio = so762_wave(read, folder, u)
            clips.append(dict(source=SO762_NAME, name=u["utt"], audio=audio, text=u["text"], seconds=duration(audio)))
    return with_lists(spread(clips, count), sentences, os.path.join(work, "speed", "clips"))


def clip_manifest(path, operation, clips, repeat=1):
    """A manifest of each clip's call, `repeat` times in a row, audio and lists by absolute path."""
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("operation\taudio\ttext\texpected\tclip\n")
        for c in clips:
            for _ in range(repeat):
                if operation == "Assess":
                    f.write("Assess\t%s\t%s\t\t%s\n" % (c["audio"], c["text"], c["key"]))
                else:
                    f.write("Recog\t%s\t%s\t%s\t%s\n" % (c["audio"], c["list"], c["text"], c["key"]))
    os.replace(path + ".tmp", path)


def measure_process(command, env, cpu, timeout, log=None):
    """Runs one process on one core (its children, such as vokt-eval's worker, inherit the core); answers (status,
    wall seconds, cpu seconds, peak RSS in MB) of the process and its children together. Its standard error goes to
    `log` when given."""
    def pin():
        os.sched_setaffinity(0, {cpu})
    start = time.perf_counter()
    errors = open(log, "wb") if log else subprocess.DEVNULL
    try:
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors, preexec_fn=pin)
    finally:
        if log:
            errors.close()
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


def hub_snapshot(model):
    """The folder of a model's files: the model itself when it is a folder, else its snapshot in the hub's cache
    (the one its main branch names, or the newest)."""
    if os.path.isfile(os.path.join(model, "config.json")):
        return os.path.abspath(model)
    cache = os.environ.get("HF_HUB_CACHE") or os.path.join(
        os.environ.get("HF_HOME") or os.path.join(os.path.expanduser("~"), ".cache", "huggingface"), "hub")
    repo = os.path.join(cache, "models--" + model.replace("/", "--"))
    try:
        commit = open(os.path.join(repo, "refs", "main"), encoding="utf-8").read().strip()
        if os.path.isfile(os.path.join(repo, "snapshots", commit, "config.json")):
            return os.path.join(repo, "snapshots", commit)
    except OSError:
        pass
    snapshots = [s for s in glob.glob(os.path.join(repo, "snapshots", "*")) if os.path.isfile(
        os.path.join(s, "config.json"))]
    return max(snapshots, key=os.path.getmtime) if snapshots else None


def peer_setup(args, backends):
    """What the peer needs (its interpreter, the model folder, the model it stands beside), or None and why not."""
    if not args.peer_python:
        return None, "no --peer-python given"
    neural = next((b for b in backends if b.neural), None)
    if neural is None:
        return None, "no neural model among --models"
    folder = args.peer_model or hub_snapshot(neural.model)
    if not folder or not os.path.isfile(os.path.join(folder, "config.json")):
        return None, "no folder of %s's files found (give it with --peer-model DIR)" % neural.model
    probe = subprocess.run([args.peer_python, "-c", "import torch, transformers"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if probe.returncode != 0:
        return None, "%s cannot import torch and transformers: %s" % (
            args.peer_python, (probe.stderr.decode(errors="replace").strip().splitlines() or ["no reason given"])[-1])
    return {"python": args.peer_python, "folder": os.path.abspath(folder), "model": neural.model}, None


def speed(build, env, backends, work, jobs, lengths, timeout, clips, peer):
    """Every measurement of every back end, each process on a core of its own, the longest first. Answers the rows
    by (back end label, what, key) and the peer's timings (or None)."""
    tester = os.path.join(build, "vokt-tester")
    evaluator = os.path.join(build, "vokt-eval")
    cases = speed_corpus(work, jobs, lengths)
    folder = os.path.join(work, "speed")
    # Start-up: loading the engine and its model, on a word too short to
    # matter (silence would be refused before the model is loaded).
    short = os.path.join(folder, "yes.wav")
    if not os.path.exists(short):
        synthesise(SPEED_VOICE, "yes", short)
    manifests = {}
    for source, mine in clips.items():
        for what, operation in (("clips Assess", "Assess"), ("clips Recog 20", "Recog")):
            path = os.path.join(folder, "clips-%s-%s.tsv" % (source, operation.lower()))
            clip_manifest(path, operation, mine)
            manifests[(what, source)] = path
    every_clip = [c for mine in clips.values() for c in mine]
    if peer:
        os.makedirs(os.path.join(folder, "peer"), exist_ok=True)
        for c in every_clip:
            for n in (1, 1 + PEER_REPEAT):
                c["peer manifest %d" % n] = os.path.join(folder, "peer", "%s-%s-x%d.tsv" % (c["source"], c["name"], n))
                clip_manifest(c["peer manifest %d" % n], "Assess", [c], n)
    measurements = []
    for b in backends:
        e = b.env(env, threads=SPEED_THREADS)
        out = os.path.join(work, b.slug, "speed")
        os.makedirs(out, exist_ok=True)

        def add(what, key, seconds, command, results=None):
            if results and os.path.exists(results):
                os.remove(results)
            measurements.append({"backend": b.label, "what": what, "key": key, "seconds": seconds,
                                 "command": command, "env": e, "results": results})
        add("startup", 0, duration(short), [tester, "Assess", short, "yes"])
        for length, audio, text, lists in cases:
            actual = duration(audio)
            add("Assess", length, actual, [tester, "Assess", audio, text])
            add("Recog 5", length, actual, [tester, "Recog", audio, lists[5]])
            add("Recog 20", length, actual, [tester, "Recog", audio, lists[20]])
        for (what, source), manifest in manifests.items():
            results = os.path.join(out, os.path.basename(manifest)[:-4] + ".jsonl")
            add(what, source, sum(c["seconds"] for c in clips[source]),
                [evaluator, "-j", "1", "--out", results, manifest], results)
        if peer and b.neural and b.model == peer["model"]:
            for c in every_clip:
                for n in (1, 1 + PEER_REPEAT):
                    results = os.path.join(out, "peer-%s-%s-x%d.jsonl" % (c["source"], c["name"], n))
                    add("peer x%d" % n, c["key"], c["seconds"] * n,
                        [evaluator, "-j", "1", "--out", results, c["peer manifest %d" % n]], results)
    if peer:
        clip_list = os.path.join(folder, "peer", "clips.json")
        with open(clip_list, "w", encoding="utf-8") as f:
            json.dump([c["audio"] for c in every_clip], f)
        peer_out = os.path.join(work, "peer-transformers.json")
        if os.path.exists(peer_out):
            os.remove(peer_out)
        measurements.append({"backend": "transformers", "what": "peer", "key": "", "results": peer_out,
                             "log": os.path.join(work, "peer-transformers.log"),
                             "seconds": sum(c["seconds"] for c in every_clip) * (2 + PEER_REPEAT),
                             "command": [peer["python"], os.path.abspath(__file__), "--peer-worker", peer["folder"],
                                         clip_list, str(PEER_REPEAT), peer_out],
                             "env": dict(env, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")})
    cpus = sorted(os.sched_getaffinity(0))
    order = sorted(range(len(measurements)), key=lambda i: -measurements[i]["seconds"])
    slots = cpus[: max(1, min(jobs, len(cpus)))]
    free = list(slots)
    done = {}
    print("reference_bench: %d speed measurements on %d cores..." % (len(measurements), len(slots)),
          file=sys.stderr, flush=True)
    with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
        def one(i):
            cpu = free.pop()
            try:
                done[i] = measure_process(measurements[i]["command"], measurements[i]["env"], cpu, timeout,
                                          measurements[i].get("log"))
            finally:
                free.append(cpu)
        list(pool.map(one, order))
    rows = {}
    peer_timings = None
    for i, m in enumerate(measurements):
        code, wall, cpu_seconds, peak = done[i]
        row = {"status": code, "wall": wall, "cpu": cpu_seconds, "peak": peak, "seconds": m["seconds"],
               "failed": 0, "items": []}
        if m["what"] == "peer":
            if code == 0 and os.path.exists(m["results"]):
                peer_timings = json.load(open(m["results"], encoding="utf-8"))
            else:
                print("reference_bench: the peer ended with status %s (its messages in %s): %s" % (
                    code, m["log"], " ".join(m["command"])), file=sys.stderr)
            continue
        if m["results"]:
            if os.path.exists(m["results"]):
                row["items"] = [json.loads(line) for line in open(m["results"], encoding="utf-8") if line.strip()]
            row["failed"] = sum(1 for r in row["items"] if r["status"] != "ok")
            if code != 0 or row["failed"]:
                print("reference_bench: %s: %s %s ended with status %s, %d items not ok" % (
                    m["backend"], m["what"], m["key"], code, row["failed"]), file=sys.stderr)
        rows[(m["backend"], m["what"], m["key"])] = row
    return rows, peer_timings


def speed_cell(r, timeout, target=None):
    """× real time (processor seconds / audio seconds), with processor and wall-clock seconds."""
    if r is None:
        return "–"
    ratio = r["cpu"] / r["seconds"]
    text = "%s%.3f (%.2f / %.2f s)" % ("> " if r["status"] is None else "", ratio, r["cpu"], r["wall"])
    if r["status"] is None:
        text += " (stopped after %d s)" % timeout
    elif r["status"] != 0:
        text += " (status %d)" % r["status"]
    if r["failed"]:
        text += " (%d not ok)" % r["failed"]
    if target is not None and (r["status"] is None or ratio > target):
        text += " ✗"
    return text


def peak_cell(rs, target=None):
    rs = [r for r in rs if r is not None]
    if not rs:
        return "–"
    peak = max(r["peak"] for r in rs)
    stopped = any(r["status"] is None for r in rs)
    return "%s%.0f%s" % ("≥ " if stopped else "", peak, " ✗" if target is not None and peak > target else "")


def blas_kernels():
    """OpenBLAS's choice of kernels as the environment leaves it: the network's matrix products run on them on both
    sides of the peer comparison, and a core type that the environment forces can slow them."""
    forced = ["%s=%s" % (k, os.environ[k]) for k in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE") if os.environ.get(k)]
    return "as the environment sets them (%s)" % ", ".join(forced) if forced else "its own choice for this processor"


def speed_targets_table(backends, rows, clips, lengths, timeout):
    """The speed and memory against the neural back end's targets, each back end a column."""
    heads = [b.label for b in backends]
    lines = ["One core, one thread (`VOKT_REFERENCE_THREADS=1`); × real time = processor seconds (user and system, "
             "which the machine's other load does not inflate) / audio seconds, model loading included once per run, "
             "with processor / wall-clock seconds in brackets. Runs of clips: one `vokt-eval` process with one "
             "worker per run; long audio: one `vokt-tester` process per measurement. OpenBLAS's kernels: %s. The "
             "targets are the neural back end's (✗ marks a miss, in either precision); PocketSphinx is measured "
             "beside it." % blas_kernels(), "",
             "| Measurement | Target (neural) | " + " | ".join(heads) + " |", "|---|---|" + "---|" * len(heads)]

    def get(b, what, key):
        return rows.get((b.label, what, key))

    def add(label, target, cells):
        lines.append("| %s | %s | %s |" % (label, target, " | ".join(cells)))
    for what, name in (("clips Assess", "Assess"), ("clips Recog 20", "Recog among 20")):
        limit, target = NEURAL_SPEED_TARGETS[what]
        for source, mine in clips.items():
            kind = "speechocean762 train/" if source == SO762_NAME else "synthetic (flite slt)"
            add("%s, %d %s clips of %.0f–%.0f s (%.0f s in all)" % (
                name, len(mine), kind, CLIP_SECONDS[0], CLIP_SECONDS[1], sum(c["seconds"] for c in mine)), target,
                [speed_cell(get(b, what, source), timeout, limit if b.neural else None) for b in backends])
    longest = max(lengths)
    limit, target = NEURAL_SPEED_TARGETS["long"]
    if longest != 600:
        limit, target = None, "(at 600 s: %s)" % target
    for what, name in (("Assess", "Assess"), ("Recog 20", "Recog among 20")):
        add("%s, %d s of readings" % (name, longest), target,
            [speed_cell(get(b, what, longest), timeout, limit if b.neural else None) for b in backends])
    shortest = min(lengths)
    limit, target = NEURAL_SPEED_TARGETS["peak short"]
    if shortest != 5:
        limit, target = None, "(at 5 s: %s)" % target
    add("peak MB, %d s (Assess, Recog among 5 and 20)" % shortest, target,
        [peak_cell([get(b, w, shortest) for w in ("Assess", "Recog 5", "Recog 20")], limit if b.neural else None)
         for b in backends])
    add("peak MB, the runs of clips (%s calls each)" % " and ".join(sorted({str(len(c)) for c in clips.values()})), "",
        [peak_cell([get(b, w, s) for w in ("clips Assess", "clips Recog 20") for s in clips]) for b in backends])
    limit, target = NEURAL_SPEED_TARGETS["peak long"]
    if longest != 600:
        limit, target = None, "(at 600 s: %s)" % target
    add("peak MB, %d s (Assess, Recog among 5 and 20)" % longest, target,
        [peak_cell([get(b, w, longest) for w in ("Assess", "Recog 5", "Recog 20")], limit if b.neural else None)
         for b in backends])
    startup = []
    for b in backends:
        r = get(b, "startup", 0)
        startup.append("–" if r is None else "%.2f s, %.0f MB%s" % (
            r["cpu"], r["peak"], "" if r["status"] == 0 else " (status %s)" % r["status"]))
    add("start-up: a process on 0.5 s of audio, processor seconds and peak MB", "", startup)
    return "\n".join(lines)


def speed_lengths_table(backends, rows, lengths, timeout):
    """Each length's processes, each back end a column group: processor / wall-clock seconds, × real time, and the
    peak of the three."""
    heads = []
    for b in backends:
        heads += [head(backends, b, "Assess"), "Recog 5", "Recog 20", "peak MB"]
    lines = ["One `vokt-tester` process per measurement on readings joined into audio of each length, start-up "
             "included: × real time (processor / wall-clock seconds).", "",
             "| Audio | " + " | ".join(heads) + " |", "|---|" + "---|" * len(heads)]
    for length in sorted(lengths):
        cells = []
        for b in backends:
            rs = [rows.get((b.label, w, length)) for w in ("Assess", "Recog 5", "Recog 20")]
            cells += [speed_cell(r, timeout) for r in rs] + [peak_cell(rs)]
        lines.append("| %d s | %s |" % (length, " | ".join(cells)))
    return "\n".join(lines)


def peer_figures(backends, rows, clips, timings):
    """Per clip: the engine's warm Assess for each precision of the peer's model (processor seconds: a process of
    1 + R calls less one of 1 call, over R) and the median in-call wall-clock seconds of those R calls as vokt-eval
    timed them; the peer's mean forward pass."""
    peer_of = {c["audio"]: c for c in timings["clips"]}
    mine = [b for b in backends if any((b.label, "peer x1", c["key"]) in rows for s in clips.values() for c in s)]
    out = []
    for source, cs in clips.items():
        for c in cs:
            entry = {"clip": c, "engine": {}, "wall": {}, "peer": None}
            p = peer_of.get(c["audio"])
            if p:
                entry["peer"] = statistics.fmean(p["cpu"])
                entry["peer wall"] = statistics.fmean(p["wall"])
            for b in mine:
                one, many = rows.get((b.label, "peer x1", c["key"])), rows.get(
                    (b.label, "peer x%d" % (1 + PEER_REPEAT), c["key"]))
                if not one or not many or one["status"] != 0 or many["status"] != 0 or one["failed"] or many["failed"]:
                    continue
                entry["engine"][b.label] = (many["cpu"] - one["cpu"]) / PEER_REPEAT
                entry["wall"][b.label] = median([r["seconds"] for r in sorted(many["items"],
                                                                              key=lambda r: r["line"])[1:]])
            out.append(entry)
    return mine, out


def peer_table(backends, rows, clips, timings):
    """The engine's whole Assess against the peer's forward pass, clip by clip, then over every clip."""
    mine, entries = peer_figures(backends, rows, clips, timings)
    default = next((b for b in mine if b.precision == "int8"), mine[0] if mine else None)
    lines = ["The same network in transformers %s (Wav2Vec2ForCTC, fp32, inference mode, torch %s, %d thread), on "
             "the same clips and one core; model loading left out on both sides. The engine: its whole Assess (the "
             "wave file read, the network and the score), processor seconds of a `vokt-eval` process of %d calls "
             "of the clip less those of a process of 1 call, over %d (the first call, which loads the model, is in "
             "both), and the median wall-clock seconds of those calls as vokt-eval timed them inside the worker. "
             "The peer: its forward pass alone, processor seconds, the mean of %d after one untimed pass. Target: "
             "engine / transformers ≤ %.1f for the default precision (%s), ✗ marks a miss." % (
                 timings["transformers"], timings["torch"], timings["threads"], 1 + PEER_REPEAT, PEER_REPEAT,
                 PEER_REPEAT, PEER_TARGET, default.precision if default else "int8"), ""]
    heads = ["Clip", "Audio s"]
    for b in mine:
        heads += ["%s Assess s" % b.label, "in-call wall s"]
    heads += ["transformers forward s"] + ["%s / transformers" % b.precision for b in mine]
    lines += ["| " + " | ".join(heads) + " |", "|" + "---|" * len(heads)]

    def ratio_cell(value, b):
        return "%.2f%s" % (value, " ✗" if b is default and value > PEER_TARGET else "")
    totals = {b.label: [0.0, 0.0] for b in mine}
    ratios = {b.label: [] for b in mine}
    for e in entries:
        c = e["clip"]
        cells = ["%s %s" % (c["source"], c["name"]), "%.2f" % c["seconds"]]
        for b in mine:
            v = e["engine"].get(b.label)
            cells += ["–" if v is None else "%.3f" % v, "–" if v is None else "%.3f" % e["wall"][b.label]]
        cells.append("–" if e["peer"] is None else "%.3f" % e["peer"])
        for b in mine:
            v = e["engine"].get(b.label)
            if v is None or not e["peer"]:
                cells.append("–")
                continue
            totals[b.label][0] += v
            totals[b.label][1] += e["peer"]
            ratios[b.label].append(v / e["peer"])
            cells.append(ratio_cell(v / e["peer"], b))
        lines.append("| " + " | ".join(cells) + " |")
    summary = []
    cells = ["all %d clips, summed" % len(entries), "%.1f" % sum(e["clip"]["seconds"] for e in entries)]
    for b in mine:
        cells += ["%.2f" % totals[b.label][0], ""]
    cells.append("%.2f" % (totals[mine[0].label][1] if mine else 0))
    for b in mine:
        t = totals[b.label]
        cells.append(ratio_cell(t[0] / t[1], b) if t[1] else "–")
        if t[1]:
            summary.append("%s %.2f (median of the clips %.2f)" % (b.precision, t[0] / t[1], median(ratios[b.label])))
    lines.append("| " + " | ".join(cells) + " |")
    cells = ["median of the clips' ratios", ""] + ["", ""] * len(mine) + [""]
    cells += [ratio_cell(median(ratios[b.label]), b) if ratios[b.label] else "–" for b in mine]
    lines.append("| " + " | ".join(cells) + " |")
    summary_line = ("Against the same network in transformers on %d clips of %.0f–%.0f s, one core, one thread, model "
                    "loading left out: the engine's whole Assess / transformers' forward pass alone = %s; target ≤ "
                    "%.1f." % (len(entries), CLIP_SECONDS[0], CLIP_SECONDS[1], ", ".join(summary), PEER_TARGET))
    return "\n".join(lines), summary_line


def speed_texts(args, build, env, backends, work):
    """Measures the speed, and the peer where it can; answers the summary's text and the details' text."""
    lengths = SPEED_LENGTHS[:2] if args.quick else SPEED_LENGTHS
    count = QUICK_SPEED_CLIPS if args.quick else SPEED_CLIPS
    clips = {}
    if args.speed_speechocean762:
        clips[SO762_NAME] = so762_clips(work, args.speed_speechocean762, count)
    clips["synthetic"] = synthetic_clips(work, args.jobs, count)
    peer, why_not = peer_setup(args, backends)
    measured = speed_backends(backends)
    print("reference_bench: speed and memory of %s at %s s and on %s clips%s..." % (
        ", ".join(b.label for b in measured), ", ".join(map(str, lengths)),
        " and ".join("%d %s" % (len(c), s) for s, c in clips.items()),
        ", with the peer" if peer else " (no peer: %s)" % why_not), file=sys.stderr, flush=True)
    started = time.perf_counter()
    rows, timings = speed(build, env, measured, work, args.jobs, lengths, args.speed_timeout, clips, peer)
    print("reference_bench: speed measured in %.0f s" % (time.perf_counter() - started), file=sys.stderr)
    targets = speed_targets_table(measured, rows, clips, lengths, args.speed_timeout)
    by_length = speed_lengths_table(measured, rows, lengths, args.speed_timeout)
    summary = [targets]
    details = [targets, "", "By length:", "", by_length]
    if peer and timings:
        table_text, line = peer_table(measured, rows, clips, timings)
        summary += ["", line]
        details += ["", "Against transformers:", "", table_text]
    elif peer:
        summary += ["", "The peer (transformers) did not run to its end; see the messages above."]
        details += ["", "The peer (transformers) did not run to its end; see the messages above."]
    else:
        details += ["", "No comparison with transformers: %s." % why_not]
    if not args.speed_speechocean762:
        details += ["", "No speechocean762 clips: --speed-speechocean762 DIR was not given."]
    return "\n".join(summary), "\n".join(details)


# ---------------------------------------------------------------------------

DOCS = {
    os.path.join("docs", "reference-engine-figures.md"): "summary",
    os.path.join("engines", "reference", "README.md"): "details",
}
PICTURE = os.path.join("docs", "reference-scores.png")
PICTURE_TITLE = "Assess scores by number of words changed, clean and in noise, tuning and evaluation sets, by back end"


def replace_between_markers(path, name, body):
    begin = "<!-- reference_bench --update-docs: %s begins -->" % name
    end = "<!-- reference_bench --update-docs: %s ends -->" % name
    text = open(path, encoding="utf-8").read()
    if begin not in text or end not in text:
        sys.exit("reference_bench: %s lacks the lines %s and %s" % (path, begin, end))
    first, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(first + begin + "\n" + body.strip("\n") + "\n" + end + tail)
    os.replace(path + ".tmp", path)


def write_figures(out, failed, path):
    """Prints the figures' lines, with the first items of each back end that were not ok, and writes them to
    `path`."""
    for label, rs in failed.items():
        for r in rs[:10]:
            out.append("\nnot ok (%s): line %d %s %s %r: %s %s" % (label, r["line"], r["operation"], r["audio"],
                                                                  r["text"], r["status"], r.get("description", "")))
    text = "\n".join(out) + "\n"
    print(text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def update_docs(sets, figures, results, backends, speed_summary, speed_details, picture_path, provenance):
    """Writes the figures into their pages (between their markers) and the picture into docs/."""
    root = os.path.dirname(HERE)
    shutil.copyfile(picture_path, os.path.join(root, PICTURE))
    parts = {
        "summary": [provenance, "", table(sets, figures, backends, targets_only=True), "", speed_summary, "",
                    "![%s](%s)" % (PICTURE_TITLE, os.path.basename(PICTURE))],
        "details": [provenance, "", table(sets, figures, backends), "",
                    "By condition (exact outscores a one-word change; Recog top-1 with 5 candidates; median score of "
                    "the exact sentence; the conditions after pink noise on every fourth reading):", "",
                    condition_table(sets, figures, backends), "", "By voice, clean unless said:", "",
                    voice_table(results, sets, backends), "", "Speed and memory:", "", speed_details, "",
                    "![%s](../../%s)" % (PICTURE_TITLE, PICTURE.replace(os.sep, "/"))],
    }
    for path, name in DOCS.items():
        replace_between_markers(os.path.join(root, path), name, "\n".join(parts[name]))
        print("reference_bench: wrote the figures into %s" % path, file=sys.stderr)


def commit_line():
    try:
        return subprocess.run(["git", "-C", HERE, "log", "-1", "--format=%h (%cs)"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()
    except (OSError, subprocess.CalledProcessError):
        return "an unknown commit"


def command_line(args, backends, extra=""):
    models = "" if [b.model for b in backends] == DEFAULT_MODELS else " --models %s" % ",".join(
        b.model for b in backends)
    return "bench/reference_bench.py%s%s --jobs %d" % (extra, models, args.jobs)


def provenance_line(args, backends, results, seconds):
    return ("Measured on %s by `%s` through vokt-eval%s: %s; ✗ marks a missed target."
            % (commit_line(), command_line(args, backends, " --quick" if args.quick else ""),
               each_on_its_own(backends), runs_line(backends, results, seconds)))


def each_on_its_own(backends):
    return ", each back end on its own" if len(backends) > 1 else ""


SO762_PICTURE = os.path.join("docs", "reference-scores-speechocean762.png")


def check_build(build, names):
    for name in names:
        if not os.path.exists(os.path.join(build, name)):
            sys.exit("reference_bench: %s is missing; build the project first" % os.path.join(build, name))


def main_so762(args, backends):
    if args.quick or args.limit or args.speed_only or args.sets or args.speed_speechocean762:
        sys.exit("reference_bench: --speechocean762 takes none of --quick, --limit, --sets, --speed-only and "
                 "--speed-speechocean762")
    build = os.path.abspath(args.build)
    evaluator = os.path.join(build, "vokt-eval")
    check_build(build, ["vokt-eval", "reference.registry"])
    if not shutil.which("sox"):
        sys.exit("reference_bench: sox is missing (scripts/install-deps.sh bench)")
    env = dict(os.environ, COMRT_REGISTRY=os.path.join(build, "reference.registry"))
    work = os.path.abspath(args.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    corpus = Corpus(work)
    print("reference_bench: reading speechocean762 train/ from %s..." % args.speechocean762, file=sys.stderr,
          flush=True)
    build_so762(corpus, os.path.abspath(args.speechocean762), args.per_half)
    parallel(lambda job: job(), corpus.derived, args.jobs)
    results, seconds = run_backends(corpus, evaluator, env, backends, args.jobs, args.report, "-" + SO762_NAME)
    failed = {b.label: [r for r in results[b.label] if r["status"] != "ok"] for b in backends}
    figures = {b.label: so762_figures(results[b.label]) for b in backends}
    table_text = so762_table_text(figures, backends)
    out = ["# The reference engine on speechocean762 train/", "",
           "Measured on %s by `%s` through vokt-eval%s: %s. train/ is split by speaker (in "
           "order of age, to the halves in turn); constants are tuned on the tuning half only, the check half is "
           "never fitted; ✗ marks a missed target." % (
               commit_line(), command_line(args, backends, " --speechocean762 DIR --per-half %d" % args.per_half),
               each_on_its_own(backends), runs_line(backends, results, seconds)), "", table_text]
    write_figures(out, failed, os.path.join(work, "figures-speechocean762.md"))
    picture_path = os.path.join(work, "scores-speechocean762.png")
    so762_picture(figures, backends, picture_path)
    print("reference_bench: wrote %s and %s" % (os.path.join(work, "figures-speechocean762.md"), picture_path),
          file=sys.stderr)
    if args.update_docs:
        root = os.path.dirname(HERE)
        shutil.copyfile(picture_path, os.path.join(root, SO762_PICTURE))
        body = [out[2], "", table_text, "",
                "![Assess scores on speechocean762 train/, children and adults, tuning and check halves, by back end]"
                "(../../%s)" % SO762_PICTURE.replace(os.sep, "/")]
        replace_between_markers(os.path.join(root, "engines", "reference", "README.md"), SO762_NAME, "\n".join(body))
        print("reference_bench: wrote the figures into engines/reference/README.md", file=sys.stderr)
    return 0 if not any(failed.values()) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "default"))
    parser.add_argument("--models", default=",".join(DEFAULT_MODELS),
                        help="comma-separated values of VOKT_REFERENCE_MODEL, each run on its own and shown side by "
                             "side (default: %(default)s)")
    parser.add_argument("--sets", default=None, help="comma-separated: tuning,evaluation (--quick: tuning)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--work", default=None, help="folder for the speech and results (default: <build>/bench)")
    parser.add_argument("--limit", type=int, default=0, help="use N sentences of each set, of every length")
    parser.add_argument("--quick", action="store_true",
                        help="a few minutes: 12 sentences, clean and noisy only, speed at 5 and 30 s and on 6 clips")
    parser.add_argument("--report", default=None,
                        help="where vokt-eval writes its HTML report of the corpus (default: <work>/<back end>/"
                             "report.html; with several back ends, each back end's name goes before .html)")
    parser.add_argument("--no-speed", action="store_true", help="skip the speed and memory measurements")
    parser.add_argument("--speed-only", action="store_true",
                        help="only the speed and memory measurements (--quick: at 5 and 30 s)")
    parser.add_argument("--update-docs", action="store_true",
                        help="after a whole run, write its figures into their pages and its picture into docs/")
    parser.add_argument("--speed-timeout", type=float, default=420,
                        help="wall-clock seconds before a speed run is stopped (default 420: seven times what 600 s "
                             "may take)")
    parser.add_argument("--speed-speechocean762", metavar="DIR", default=None,
                        help="a local copy of speechocean762 (as for --speechocean762) whose train/ clips of 2 to "
                             "10 s the speed and the peer also use")
    parser.add_argument("--peer-python", metavar="PYTHON", default=None,
                        help="an interpreter with transformers and torch: the speed run then times the same network "
                             "in transformers on the same clips against the engine's Assess")
    parser.add_argument("--peer-model", metavar="DIR", default=None,
                        help="the folder of the neural model's files for the peer (default: its snapshot in the "
                             "hub's cache)")
    parser.add_argument("--speechocean762", metavar="DIR", default=None,
                        help="instead of the synthetic sets, real learners' speech: train/ of a local copy of "
                             "speechocean762 (an extracted folder, or a git snapshot of its repository), split by "
                             "speaker into a tuning and a check half")
    parser.add_argument("--per-half", type=int, default=SO762_PER_HALF,
                        help="utterances of each half of speechocean762 train/ (default %d)" % SO762_PER_HALF)
    args = parser.parse_args()
    backends = parse_models(args.models)

    if args.speechocean762:
        return main_so762(args, backends)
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
    evaluator = os.path.join(build, "vokt-eval")
    check_build(build, ["vokt-tester", "vokt-eval", "reference.registry"])
    for tool in ("espeak-ng", "sox", "flite"):
        if not shutil.which(tool):
            sys.exit("reference_bench: %s is missing (scripts/install-deps.sh bench)" % tool)
    env = dict(os.environ, COMRT_REGISTRY=os.path.join(build, "reference.registry"))
    work = os.path.abspath(args.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    if args.speed_only:
        _, details = speed_texts(args, build, env, backends, work)
        print("# The reference engine's speed and memory\n\n" + details)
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
    print("reference_bench: the speech made in %.0f s" % (time.perf_counter() - started), file=sys.stderr)
    results, seconds = run_backends(corpus, evaluator, env, backends, args.jobs, args.report)

    failed = {b.label: [r for r in results[b.label] if r["status"] != "ok"] for b in backends}
    figures = {}
    for b in backends:
        figures[b.label] = {}
        for name in sets:
            mine = [r for r in results[b.label] if r["tags"].get("set") == name]
            figures[b.label][name] = {c: figures_of(mine, c) for c in ["clean"] + NOISY + OTHER_CONDITIONS
                                      if any(r["tags"].get("condition") == c for r in mine)}

    provenance = provenance_line(args, backends, results, seconds)
    out = ["# The reference engine's figures", "", provenance, "",
           table(sets, figures, backends), "",
           "By condition (the conditions after pink noise on every fourth reading):", "",
           condition_table(sets, figures, backends), "", "By voice, clean unless said:", "",
           voice_table(results, sets, backends)]
    speed_summary = speed_details = None
    if not args.no_speed:
        speed_summary, speed_details = speed_texts(args, build, env, backends, work)
        out += ["", "## Speed and memory", "", speed_details]
    write_figures(out, failed, os.path.join(work, "figures.md"))
    picture(sets, figures, backends, os.path.join(work, "scores.png"))
    print("reference_bench: wrote %s and %s" % (os.path.join(work, "figures.md"), os.path.join(work, "scores.png")),
          file=sys.stderr)
    if args.update_docs:
        update_docs(sets, figures, results, backends, speed_summary, speed_details, os.path.join(work, "scores.png"),
                    provenance)
    return 0 if not any(failed.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
