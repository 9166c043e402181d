#!/usr/bin/env python3
"""Measures the reference engine through the built tester, on espeak-ng speech.

For each sentence set (tuning, evaluation) it synthesises every sentence in
the set's voices and speeds, then measures:

- Recog top-1 with five-candidate lists, through `vokt-tester Recog`, and the
  PocketSphinx command-line decoder's top-1 with a JSGF grammar of the same
  five candidates on the same 16 kHz files;
- the whole-process time of both, run one after the other on each file, as a
  ratio of their totals;
- Assess: how often the right sentence outscores a wrong one, how often the
  exact sentence outscores the same sentence with one word changed, and the
  median score of each group.

The engine was tuned on the tuning set only; the evaluation set has its own
sentences, voices, speeds and replacement words, and shows how the figures
hold on speech the engine was not tuned on.

Usage: bench/reference_bench.py [--build build/default] [--sets tuning,evaluation]
                                [--jobs N] [--work DIR] [--limit N]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

SETS = {
    "tuning": {
        "sentences": "tuning_sentences.txt",
        "voices": ["en-us", "en-gb+f2", "en-us+m3", "en-gb-scotland+m1", "en-us+f5", "en-gb-x-gbcwmd+m2"],
        "speeds": [130, 170, 210],
        "replacements": ["garden", "yellow", "quickly", "doctor", "seven", "window", "happy", "silver",
                         "paper", "orange", "monday", "careful", "number", "summer", "pocket", "river"],
        "seed": 11,
    },
    "evaluation": {
        "sentences": "evaluation_sentences.txt",
        "voices": ["en-029+f4", "en-gb-x-rp+m7", "en-us-nyc+f3"],
        "speeds": [125, 195],
        "replacements": ["basket", "purple", "slowly", "teacher", "eleven", "mirror", "angry", "golden",
                         "ticket", "banana", "thursday", "gentle", "letter", "autumn", "hammer", "forest"],
        "seed": 23,
    },
}

CLI_DECODER = "pocketsphinx_continuous"


def words(text):
    return re.findall(r"[a-z']+", text.lower())


def run(command, env=None):
    """Runs a command with stdin closed; answers (stdout, stderr, status, seconds)."""
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, check=False)
    return (done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"), done.returncode,
            time.perf_counter() - start)


def synthesise(utterances, jobs):
    def one(u):
        if os.path.exists(u["wav16"]):
            return
        subprocess.run(["espeak-ng", "-v", u["voice"], "-s", str(u["speed"]), "-w", u["wav"], u["text"]],
                       check=True, stdin=subprocess.DEVNULL)
        subprocess.run(["sox", "-q", "-G", u["wav"], "-r", "16000", "-b", "16", "-c", "1", u["wav16"]],
                       check=True, stdin=subprocess.DEVNULL)
        os.remove(u["wav"])

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, utterances))


def build_set(name, spec, work, limit):
    sentences = [s.strip() for s in open(os.path.join(HERE, spec["sentences"]), encoding="utf-8") if s.strip()]
    if limit:
        sentences = sentences[:limit]
    rng = random.Random(spec["seed"])
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    utterances = []
    for i, text in enumerate(sentences):
        for voice in spec["voices"]:
            for speed in spec["speeds"]:
                base = os.path.join(folder, "s%02d_%s_%d" % (i, voice.replace("+", "_"), speed))
                others = [s for s in sentences if s != text]
                candidates = rng.sample(others, 4) + [text]
                rng.shuffle(candidates)
                wrong = rng.choice(others)
                sentence_words = text.split()
                position = rng.randrange(len(sentence_words))
                replacement = rng.choice([w for w in spec["replacements"] if w != sentence_words[position]])
                changed = " ".join(sentence_words[:position] + [replacement] + sentence_words[position + 1:])
                with open(base + ".list", "w", encoding="utf-8") as f:
                    f.write("".join(c + "\n" for c in candidates))
                with open(base + ".jsgf", "w", encoding="utf-8") as f:
                    f.write("#JSGF V1.0;\ngrammar candidates;\npublic <sentence> = %s;\n" % " | ".join(candidates))
                utterances.append({"text": text, "voice": voice, "speed": speed, "wav": base + ".22k.wav",
                                   "wav16": base + ".wav", "list": base + ".list", "jsgf": base + ".jsgf",
                                   "wrong": wrong, "changed": changed})
    return utterances


def recog_result(stdout, wav):
    prefix = '" %s " is ' % wav
    for line in stdout.splitlines():
        if line.startswith(prefix):
            return line[len(prefix):]
    return None


def score_result(stdout):
    m = re.search(r"^The Score is (\S+)$", stdout, re.M)
    return float(m.group(1)) if m else None


def measure(name, utterances, tester, env, jobs):
    # Recognition and its timing: one process after the other, nothing else
    # running, the tester and the command-line decoder in turn on each file.
    tester_times, cli_times = [], []
    tester_right = cli_right = cli_empty = 0
    failures = []
    misses = []
    for u in utterances:
        out, err, status, seconds = run([tester, "Recog", u["wav16"], u["list"]], env)
        tester_times.append(seconds)
        answer = recog_result(out, u["wav16"])
        if status != 0 or answer is None:
            failures.append("Recog %s: status %d %s" % (u["wav16"], status, err.strip()))
        elif words(answer) == words(u["text"]):
            tester_right += 1
        else:
            misses.append("%s: answered %r" % (os.path.basename(u["wav16"]), answer))
        out, err, status, seconds = run([CLI_DECODER, "-infile", u["wav16"], "-jsgf", u["jsgf"]])
        cli_times.append(seconds)
        hypothesis = words(" ".join(out.split("\n")))
        if not hypothesis:
            cli_empty += 1
        elif hypothesis == words(u["text"]):
            cli_right += 1

    # Assessment: independent runs, in parallel.
    def assess(job):
        u, kind = job
        sentence = {"right": u["text"], "wrong": u["wrong"], "changed": u["changed"]}[kind]
        out, err, status, _ = run([tester, "Assess", u["wav16"], sentence], env)
        score = score_result(out)
        if status != 0 or score is None:
            failures.append("Assess %s %r: status %d %s" % (u["wav16"], sentence, status, err.strip()))
        return score

    jobs_list = [(u, kind) for u in utterances for kind in ("right", "wrong", "changed")]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        scores = list(pool.map(assess, jobs_list))
    by_kind = {"right": [], "wrong": [], "changed": []}
    for (u, kind), score in zip(jobs_list, scores):
        by_kind[kind].append(score if score is not None else float("nan"))
    right, wrong, changed = by_kind["right"], by_kind["wrong"], by_kind["changed"]
    n = len(utterances)
    return {
        "set": name,
        "utterances": n,
        "recog_top1": tester_right / n,
        "cli_top1": cli_right / n,
        "cli_empty": cli_empty / n,
        "tester_seconds": sum(tester_times),
        "cli_seconds": sum(cli_times),
        "tester_median": statistics.median(tester_times),
        "cli_median": statistics.median(cli_times),
        "right_over_wrong": sum(r > w for r, w in zip(right, wrong)) / n,
        "right_over_changed": sum(r > c for r, c in zip(right, changed)) / n,
        "median_right": statistics.median(right),
        "median_changed": statistics.median(changed),
        "median_wrong": statistics.median(wrong),
        "failures": failures,
        "misses": misses,
    }


def report(r):
    ratio = r["tester_seconds"] / r["cli_seconds"]
    lines = [
        "== %s set: %d utterances" % (r["set"], r["utterances"]),
        "Recog top-1 (five candidates)            %6.1f %%   target >= 98 %%" % (100 * r["recog_top1"]),
        "command-line decoder top-1 (JSGF)        %6.1f %%   (empty answers %.1f %%)"
        % (100 * r["cli_top1"], 100 * r["cli_empty"]),
        "Assess: right > wrong sentence           %6.1f %%   target >= 98 %%" % (100 * r["right_over_wrong"]),
        "Assess: exact > one word changed         %6.1f %%   target >= 90 %%" % (100 * r["right_over_changed"]),
        "median score, right sentence             %6.1f     target >= 70" % r["median_right"],
        "median score, one word changed           %6.1f" % r["median_changed"],
        "median score, wrong sentence             %6.1f     target <= 30" % r["median_wrong"],
        "Recog run time, tester / decoder         %6.2f     target <= 1.5 (totals %.1f s / %.1f s; "
        "medians %.3f s / %.3f s)" % (ratio, r["tester_seconds"], r["cli_seconds"], r["tester_median"],
                                      r["cli_median"]),
    ]
    for miss in r["misses"][:10]:
        lines.append("Recog miss " + miss)
    for failure in r["failures"][:10]:
        lines.append("FAILED " + failure)
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "default"))
    parser.add_argument("--sets", default="tuning,evaluation")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--work", default=None, help="folder for the speech (default: <build>/bench)")
    parser.add_argument("--limit", type=int, default=0, help="use only the first N sentences of each set")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tester = os.path.join(build, "vokt-tester")
    registry = os.path.join(build, "reference.registry")
    for path in (tester, registry):
        if not os.path.exists(path):
            sys.exit("reference_bench: %s is missing; build the project first" % path)
    for tool in ("espeak-ng", "sox", CLI_DECODER):
        if not shutil.which(tool):
            sys.exit("reference_bench: %s is missing (scripts/install-deps.sh speech)" % tool)
    env = dict(os.environ, COMRT_REGISTRY=registry)
    work = os.path.abspath(args.work or os.path.join(build, "bench"))

    results = []
    for name in args.sets.split(","):
        utterances = build_set(name, SETS[name], work, args.limit)
        synthesise(utterances, args.jobs)
        results.append(measure(name, utterances, tester, env, args.jobs))
        print(report(results[-1]), flush=True)
    return 0 if all(not r["failures"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
