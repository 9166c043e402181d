#!/usr/bin/env python3
"""How the CTC back end's score was tuned, on real learners' speech, and how to tune it again.

The engine's scorer (engines/reference/ctc/score.cpp) reads a CTC model's
emissions and nothing of the network, so it can be tuned on emissions made
once: this script makes them with transformers' Wav2Vec2ForCTC (the reference
implementation that the engine's own forward pass agrees with, fp32) for
speechocean762 train/, split by speaker as bench/reference_bench.py splits it
(speakers in order of age, to the tuning and the check half in turn). The
tuning half is used whole (about 1,260 utterances); the check half only as
the bench takes it (150 utterances, every k-th in speaker order), and never
for fitting. test/ is never read.

It then scores each utterance exactly as the engine does, in numpy (the
Viterbi alignment, each word against a free slot between its neighbours, the
likeness of what was heard, the completeness alignment with priced free
slots, and Recog by each candidate's forward sum), against the text as read,
the text with one word replaced, a sentence that shares no word with it, and
the first half of the audio against the whole text, and prints the figures
of both halves, children and adults apart. --grid searches the scale's
constants on the tuning half only and prints the best points, with the check
half's figures beside them for the record, not for choosing.

Needs transformers and torch (a venv with PyPI's transformers over Debian's
python3-torch serves), numpy, and a model folder (the hub's snapshot that
`vokt-model fetch facebook/wav2vec2-base-960h` makes; `vokt-model where`
prints it).

Usage: bench/ctc_tuning.py --speechocean762 REPO --model FOLDER [--work DIR] [--jobs N] [--grid]
"""

import argparse
import io
import itertools
import json
import os
import random
import subprocess
import sys
import wave
from multiprocessing import Pool

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 762  # the bench's, so that the replaced words and other sentences are drawn alike
PER_HALF = 150

# The engine's scale (engines/reference/ctc/include/vokt/reference/ctc/score.h).
SCALE = dict(likeness=15.0, midpoint=-12.0, spread=3.0, said_midpoint=0.3, said_spread=0.1)
SPARE_PRICE = 2.0     # nats a free slot of the completeness alignment pays for a letter's frame
SHORTEST_UNACCOUNTED = 5  # letters' frames in one run of it that count

# ---------------------------------------------------------------------------
# The corpus

GIT_DIR = None


def read(name):
    return subprocess.run(["git", "--git-dir", GIT_DIR, "show", "HEAD:" + name], stdout=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, check=True).stdout


def corpus():
    table = lambda name: [l.split(None, 1) for l in read("train/" + name).decode().splitlines() if l.strip()]
    ages = {s: int(a) for s, a in table("spk2age")}
    texts = {u: t.strip().lower() for u, t in table("text")}
    where = {u: p.strip() for u, p in table("wav.scp")}
    speaker = {u: s.strip() for u, s in table("utt2spk")}
    order = sorted(ages, key=lambda s: (ages[s], s))
    half_of = {s: ("tuning", "check")[i % 2] for i, s in enumerate(order)}
    meta = {u: dict(text=texts[u], age=ages[speaker[u]], half=half_of[speaker[u]], wav=where[u], speaker=speaker[u])
            for u in texts}
    tuning = sorted(u for u in meta if meta[u]["half"] == "tuning")
    check = sorted((u for u in meta if meta[u]["half"] == "check"), key=lambda u: (meta[u]["speaker"], u))
    step = max(1, len(check) / float(PER_HALF))
    check = [check[int(k * step)] for k in range(min(PER_HALF, len(check)))]
    return meta, {"tuning": tuning, "check": check}


# ---------------------------------------------------------------------------
# Emissions, made once with the reference implementation

MODEL = None
WORK = None


def emissions(u, meta):
    path = os.path.join(WORK, u + ".npz")
    if os.path.exists(path):
        return np.load(path)
    global MODEL
    import torch
    torch.set_num_threads(1)
    if MODEL is None:
        from transformers import Wav2Vec2ForCTC
        MODEL = Wav2Vec2ForCTC.from_pretrained(MODEL_FOLDER).eval()
    w = wave.open(io.BytesIO(read(meta[u]["wav"])))
    x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
    out = {}
    for name, signal in (("full", x), ("half", x[: len(x) // 2])):
        s = (signal - signal.mean()) / np.sqrt(signal.var() + 1e-7)
        with torch.no_grad():
            out[name] = torch.log_softmax(MODEL(torch.from_numpy(s)[None]).logits[0], -1).numpy()
    np.savez_compressed(path + ".tmp.npz", **out)
    os.replace(path + ".tmp.npz", path)
    return np.load(path)


# ---------------------------------------------------------------------------
# The scorer, as the engine computes it

VOCAB = None  # token -> id, from the model's vocab.json
BLANK, FREE = 0, -1


def spell(word):
    return [VOCAB[c] for c in word.upper() if c in VOCAB and len(c) == 1 and (c.isalpha() or c == "'")]


def spells(label):
    return INV[label].isalpha() or INV[label] == "'" if label in INV and len(INV[label]) == 1 else False


def graph(units):
    """States: a blank, then each unit and a blank after it; each state's predecessors, starts and ends."""
    k = len(units)
    label = np.zeros(2 * k + 1, dtype=np.int64)
    label[1::2] = [u[0] for u in units]
    preds = [[0]]
    for t in range(1, k + 1):
        p = [2 * t - 1, 2 * t - 2]
        j = t - 1
        while j >= 1:
            if units[j - 1][0] != units[t - 1][0] or units[j - 1][0] == FREE:
                p.append(2 * j - 1)
            if not units[j - 1][1]:
                break
            p.append(2 * j - 2)
            j -= 1
        preds += [p, [2 * t, 2 * t - 1]]
    starts = [0]
    for t in range(1, k + 1):
        starts.append(2 * t - 1)
        if not units[t - 1][1]:
            break
    ends = [2 * k]
    for t in range(k, 0, -1):
        ends.append(2 * t - 1)
        if not units[t - 1][1]:
            break
        ends.append(2 * t - 2)
    table = np.full((len(preds), max(map(len, preds))), -1, dtype=np.int64)
    for s, p in enumerate(preds):
        table[s, :len(p)] = p
    return label, table, np.array(sorted(set(starts))), np.array(sorted(set(ends)))


def text_units(words, free=None, free_edges=False):
    delimiter = VOCAB.get("|")
    units = [(FREE, True, -1)] if free_edges else []
    units.append((delimiter, True, -1))
    for i, w in enumerate(words):
        if i:
            units.append((delimiter, True, -1))
        units += [(FREE, True, i)] if i == free else [(l, False, i) for l in w]
    units.append((delimiter, True, -1))
    if free_edges:
        units.append((FREE, True, -1))
    return units


def spare_units(words):
    delimiter = VOCAB.get("|")
    units = [(FREE, True, -1), (delimiter, True, -1)]
    for i, w in enumerate(words):
        if i:
            units += [(delimiter, True, -1), (FREE, True, -1), (delimiter, True, -1)]
        units += [(l, False, i) for l in w]
    return units + [(delimiter, True, -1), (FREE, True, -1)]


@np.errstate(invalid="ignore", divide="ignore")
def search(lp, units, keep_path=False, price=0.0, total=False):
    label, preds, starts, ends = graph(units)
    best_label = lp.argmax(1)
    e = lp[:, np.where(label >= 0, label, 0)].copy()
    free = label == FREE
    e[:, free] = (lp.max(1) - price * np.array([spells(l) for l in best_label]))[:, None]
    valid = preds >= 0
    a = np.full(len(label), -np.inf)
    a[starts] = e[0, starts]
    back = np.zeros((len(lp), len(label)), dtype=np.int32) if keep_path else None
    for t in range(1, len(lp)):
        came = np.where(valid, a[np.where(valid, preds, 0)], -np.inf)
        if total:
            m = came.max(1)
            a = np.where(np.isfinite(m), m + np.log(np.exp(came - m[:, None]).sum(1)), -np.inf) + e[t]
        else:
            k = came.argmax(1)
            a = came[np.arange(len(label)), k] + e[t]
            if keep_path:
                back[t] = preds[np.arange(len(label)), k]
    if total:
        m = a[ends].max()
        return m + np.log(np.exp(a[ends] - m).sum()) if np.isfinite(m) else None
    s = ends[a[ends].argmax()]
    if not np.isfinite(a[s]):
        return None
    if not keep_path:
        return a[s]
    states = np.zeros(len(lp), dtype=np.int64)
    states[-1] = s
    for t in range(len(lp) - 1, 0, -1):
        s = back[t, s]
        states[t - 1] = s
    return a[states[-1]], states, label


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[:], i
        for j, y in enumerate(b, 1):
            row[j] = min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (x != y))
    return row[-1]


def evidence(lp, text):
    """Each word's (ratio, likeness), and the completeness: what the scale turns into a score."""
    words = [spell(w) for w in text.split()]
    found = search(lp, text_units(words), keep_path=True)
    if found is None:
        return None
    _, states, label = found
    units = text_units(words)
    word_of = np.full(len(label), -1)
    word_of[1::2] = [u[2] for u in units]
    spans = []
    for i in range(len(words)):
        frames = np.where((word_of[states] == i) & (states % 2 == 1))[0]
        spans.append((int(frames[0]), int(frames[-1])))
    best = lp.argmax(1)
    out = []
    for i, w in enumerate(words):
        first = spans[i - 1][1] + 1 if i else 0
        end = spans[i + 1][0] if i + 1 < len(words) else len(lp)
        part = lp[first:end]
        ratio = min(0.0, search(part, text_units([w], free_edges=True)) -
                    search(part, text_units([w], free=0, free_edges=True)))
        heard, previous = [], -1
        for l in best[first:end]:
            if l != previous and l != BLANK:
                heard.append(int(l))
            previous = l
        letters = [l for l in heard if spells(l)]
        out.append((ratio, 1 - edit_distance(letters, w) / max(len(letters), len(w), 1)))
    _, spared, spare_label = search(lp, spare_units(words), keep_path=True, price=SPARE_PRICE)
    in_free = spare_label[spared] == FREE
    letter = np.array([spells(l) for l in best])
    unaccounted, t = 0, 0
    while t < len(lp):
        if in_free[t]:
            u = t
            while u < len(lp) and in_free[u]:
                u += 1
            if letter[t:u].sum() >= SHORTEST_UNACCOUNTED:
                unaccounted += letter[t:u].sum()
            t = u
        else:
            t += 1
    completeness = 1 - unaccounted / letter.sum() if letter.sum() else 1.0
    return np.array([r for r, _ in out]), np.array([s for _, s in out]), completeness


def score(ev, scale=SCALE):
    ratio, likeness, completeness = ev
    sig = lambda x: 1 / (1 + np.exp(-x))
    accuracy = 100 * sig((ratio + scale["likeness"] * likeness - scale["midpoint"]) / scale["spread"])
    below = np.mean(accuracy < 50)
    said = sig((scale["said_midpoint"] - below) / scale["said_spread"]) / sig(
        scale["said_midpoint"] / scale["said_spread"])
    return float(np.clip(said * completeness * accuracy.mean(), 0, 100))


# ---------------------------------------------------------------------------
# The bench's items for one utterance

def change_words(text, rng, replacements):
    ws = text.split()
    place = rng.sample(range(len(ws)), 1)[0]
    ws[place] = rng.choice([r for r in replacements if r != ws[place] and r not in ws])
    return " ".join(ws)


def items(u):
    meta = META
    lp = emissions(u, meta)
    text = meta[u]["text"]
    mine = set(text.split())
    rng = random.Random("%s %s" % (SEED, u))
    others = [w for w in VOCABULARY if w not in mine]
    changed = change_words(text, rng, others)
    unrelated = rng.choice([s for s in SENTENCES if not set(s.split()) & mine])
    near = [text]
    for _ in range(100):
        if len(near) == 5:
            break
        c = change_words(text, rng, others)
        if c not in near:
            near.append(c)
    twenty = [text] + rng.sample([s for s in SENTENCES if s != text], 19)
    recog = lambda cands: int(np.argmax([search(lp["full"], text_units([spell(w) for w in c.split()]), total=True)
                                         for c in cands])) == 0
    return dict(utt=u, age=meta[u]["age"], n=len(text.split()), exact=evidence(lp["full"], text),
                changed=evidence(lp["full"], changed), unrelated=evidence(lp["full"], unrelated),
                half=evidence(lp["half"], text), recog5=recog(twenty[:5]), recog20=recog(twenty), near=recog(near))


def figures(rows, scale=SCALE):
    s = lambda key: np.array([score(r[key], scale) if r[key] is not None else 0.0 for r in rows])
    exact, changed, unrelated, half = s("exact"), s("changed"), s("unrelated"), s("half")
    n = np.array([r["n"] for r in rows])
    return [("another sentence, median", "≤ 5", np.median(unrelated)),
            ("another sentence, 90th percentile", "≤ 20", np.percentile(unrelated, 90)),
            ("the text beats a one-word change, %", "≥ 98", 100 * np.mean(exact > changed)),
            ("that word costs ≥ half its share, %", "≥ 92", 100 * np.mean(exact - changed >= 50 / n)),
            ("median, text as read", "≥ 85", np.median(exact)),
            ("median, first half of the audio", "≤ 20", np.median(half)),
            ("Recog among 5, %", "≥ 99.5", 100 * np.mean([r["recog5"] for r in rows])),
            ("Recog among 20, %", "≥ 99", 100 * np.mean([r["recog20"] for r in rows])),
            ("Recog among the text and 4 one-word variants, %", "≥ 96", 100 * np.mean([r["near"] for r in rows]))]


def print_table(halves):
    parts = [(h, p) for h in halves for p in ("all", "children", "adults")]
    pick = lambda rows, p: rows if p == "all" else [r for r in rows if (r["age"] < 13) == (p == "children")]
    columns = {(h, p): figures(pick(halves[h], p)) for h, p in parts}
    print("| Figure | Target | " + " | ".join("%s %s (%d)" % (h, p, len(pick(halves[h], p))) for h, p in parts) + " |")
    print("|---|---|" + "---|" * len(parts))
    for i, (name, target, _) in enumerate(columns[parts[0]]):
        print("| %s | %s | %s |" % (name, target, " | ".join("%.1f" % columns[k][i][2] for k in parts)))


def main():
    global GIT_DIR, WORK, MODEL_FOLDER, VOCAB, INV, META, SENTENCES, VOCABULARY
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--speechocean762", required=True, help="a git snapshot of the corpus (its git folder)")
    parser.add_argument("--model", required=True, help="the model's folder (vokt-model where prints it)")
    parser.add_argument("--work", default=os.path.join(HERE, "..", "build", "ctc-tuning"))
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--grid", action="store_true", help="search the scale on the tuning half")
    args = parser.parse_args()
    GIT_DIR, WORK, MODEL_FOLDER = args.speechocean762, os.path.abspath(args.work), args.model
    os.makedirs(WORK, exist_ok=True)
    VOCAB = json.load(open(os.path.join(MODEL_FOLDER, "vocab.json")))
    INV = {v: k for k, v in VOCAB.items()}
    META, halves = corpus()
    SENTENCES = sorted({m["text"] for m in META.values()})
    VOCABULARY = sorted({w for s in SENTENCES for w in s.split()})
    with Pool(args.jobs) as pool:
        rows = {h: pool.map(items, us, chunksize=4) for h, us in halves.items()}
    print_table(rows)
    if args.grid:
        # Chosen on the tuning half alone: the sum of the two figures that a
        # wrong word decides, among points that keep a reading's median and
        # another sentence's 90th percentile within their targets.
        found = []
        for likeness, midpoint, spread, said_spread in itertools.product(
                [10, 15, 20], [-8, -10, -12, -14], [2, 3, 4], [0.1, 0.15]):
            scale = dict(likeness=likeness, midpoint=midpoint, spread=spread, said_midpoint=0.3,
                         said_spread=said_spread)
            f = {name: value for name, _, value in figures(rows["tuning"], scale)}
            if f["median, text as read"] < 88 or f["another sentence, 90th percentile"] > 18:
                continue
            found.append((f["the text beats a one-word change, %"] + f["that word costs ≥ half its share, %"], scale, f))
        for total, scale, f in sorted(found, key=lambda x: -x[0])[:10]:
            check = {name: value for name, _, value in figures(rows["check"], scale)}
            print("%s  tuning: beats %.1f cost %.1f  (check: beats %.1f cost %.1f)"
                  % (scale, f["the text beats a one-word change, %"], f["that word costs ≥ half its share, %"],
                     check["the text beats a one-word change, %"], check["that word costs ≥ half its share, %"]))


if __name__ == "__main__":
    main()
