#!/usr/bin/env python3
"""Picks this folder's slice of speechocean762 and writes its tables.

    select_fixture.py CORPUS_GIT_DIR OUT_DIR

CORPUS_GIT_DIR is a clone (or a bare snapshot) of the corpus's repository;
the audio is read from its git objects, so no work tree is needed. Only
`train/` is read, and of it only speakers with an even number (`test/` is
never read). One utterance a speaker, half children (12 and under) and half adults,
of every length the corpus has. The choice is seeded, so a rerun writes the
same files.

It writes the WAVs, `text` (id, the sentence as the corpus spells it) and
`cases.tsv`: for each utterance, its speaker's age, a fixture sentence that shares no word with
it (of the nearest length), and four variants of its own sentence, each with
one word replaced by another word of the corpus whose pronunciation is far
from the one it replaces.
"""
import collections
import os
import random
import subprocess
import sys

DICT = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
PER_GROUP = 16          # children, and as many adults
MAX_BYTES = 200_000     # about 6 s of 16 kHz 16-bit audio: the fixture stays small and quick
NUMBERS = set("ZERO ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN".split())
LENGTH_BINS = [(2, 3), (4, 5), (6, 7), (8, 9), (10, 10)]


def git(corpus, path):
    return subprocess.run(["git", "-C", corpus, "show", "HEAD:" + path], check=True,
                          capture_output=True).stdout


def table(corpus, path):
    return [line.split(None, 1) for line in git(corpus, path).decode().splitlines() if line.strip()]


def pronunciations():
    prons = {}
    with open(DICT) as f:
        for line in f:
            word, *phones = line.split()
            if "(" not in word:
                prons[word.upper()] = tuple(p.rstrip("012") for p in phones)
    return prons


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (x != y))
    return row[-1]


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    rng = random.Random(762)
    prons = pronunciations()
    text = dict(table(corpus, "train/text"))
    age = {s: int(a) for s, a in table(corpus, "train/spk2age")}
    wav = dict(table(corpus, "train/wav.scp"))
    sizes = {}
    for line in subprocess.run(["git", "-C", corpus, "ls-tree", "-r", "-l", "HEAD", "WAVE"], check=True,
                               capture_output=True, text=True).stdout.splitlines():
        meta, path = line.split("\t")
        sizes[path] = int(meta.split()[3])
    by_speaker = collections.defaultdict(list)
    speaker = dict(table(corpus, "train/utt2spk"))
    for utt, spk in speaker.items():
        words = text[utt].split()
        if (int(spk) % 2 == 0 and all(w in prons for w in words) and not set(words) <= NUMBERS
                and sizes[wav[utt]] <= MAX_BYTES and len(words) >= 2):
            by_speaker[spk].append(utt)
    chosen = []
    for group in (lambda a: a <= 12, lambda a: a > 12):
        speakers = sorted(s for s in by_speaker if group(age[s]))
        rng.shuffle(speakers)
        for k, spk in enumerate(speakers[:PER_GROUP]):
            low, high = LENGTH_BINS[k % len(LENGTH_BINS)]
            fits = [u for u in by_speaker[spk] if low <= len(text[u].split()) <= high] or by_speaker[spk]
            chosen.append(rng.choice(sorted(fits)))
    chosen.sort()
    vocabulary = sorted({w for s in text.values() for w in s.split() if w in prons and len(prons[w]) >= 2 and len(w) >= 3 and w.isalpha()})

    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "text"), "w") as f:
        for utt in chosen:
            f.write("%s\t%s\n" % (utt, text[utt]))
            with open(os.path.join(out, utt + ".WAV"), "wb") as w:
                w.write(git(corpus, wav[utt]))
    used = collections.Counter()
    with open(os.path.join(out, "cases.tsv"), "w") as f:
        f.write("id\tage\tunrelated\tvariant1\tvariant2\tvariant3\tvariant4\n")
        for utt in chosen:
            words = text[utt].split()
            others = [o for o in chosen if o != utt and not set(text[o].split()) & set(words)]
            unrelated = min(others, key=lambda o: (abs(len(text[o].split()) - len(words)) + used[o], o))
            used[unrelated] += 1
            variants = []
            start = rng.randrange(len(words))
            for k in range(4):
                at = (start + k * max(1, len(words) // 4)) % len(words)
                said = prons[words[at]]
                far = [v for v in vocabulary if v not in words
                       and distance(prons[v], said) >= max(2, (max(len(said), len(prons[v])) + 1) // 2)]
                variant = list(words)
                variant[at] = rng.choice(far)
                while " ".join(variant) in variants:
                    variant[at] = rng.choice(far)
                variants.append(" ".join(variant))
            f.write("\t".join([utt, str(age[speaker[utt]]), text[unrelated]] + variants) + "\n")


if __name__ == "__main__":
    main()
