#!/usr/bin/env python3
"""Measures vokt-eval itself: what running a corpus in long-lived workers
buys over one vokt-tester process per recording, how it scales with workers,
what it costs per item, and whether a worker's memory stays flat.

- Reference engine, one worker: a corpus of espeak-ng speech (Assess with the
  sentence read, Recog with five candidates) run by `vokt-eval -j 1` against
  a shell loop of `vokt-tester` runs over the same manifest
  (target: at least 3 times faster).
- Reference engine, -j N for N = 1, 2, 4, ... up to the number of cores:
  throughput against N times that of -j 1 (target: at least 0.8 N). The
  figure means something only on an otherwise idle machine; the bench prints
  the load average beside it.
- Scripted engine (which answers at once), one worker: the time per item
  beyond the engine's, from the slope between a short and a long run
  (target: at most 1 ms).
- Scripted engine, 10,000 items: the worker's resident memory, sampled as the
  run goes, once the first 1,000 items are done and at the last sample
  before the end, each labelled with the items done when it was taken
  (target: flat, less than 1 MiB of growth); and the parent's peak for
  10,000 and 100,000 items.

Every run that is timed or watched must have made every item of its
manifest with status ok (and every vokt-tester run of the loop must exit 0):
a run whose items failed was quick for the wrong reason, so the bench stops
with the first item that did not succeed.

Prints the figures against their targets and writes them as markdown
(figures.md) in the work folder. Run by hand, never by CTest:

    bench/eval_bench.py [--build build/default] [--work DIR] [--max-jobs N]
                        [--scripted-items 10000] [--no-reference] [--quick]
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
VOICES = [("en-us", 160), ("en-gb", 175)]


def fail(message):
    sys.exit("eval_bench: " + message)


def sh(command, **kwargs):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, **kwargs)


# ---------------------------------------------------------------------------
# Corpora

def speech_corpus(work, count):
    """`count` sentences of the tuning set, each read in each voice, at 16 kHz;
    returns the manifest's rows (operation, audio, text, expected, voice)."""
    folder = os.path.join(work, "speech")
    os.makedirs(folder, exist_ok=True)
    sentences = [line.strip() for line in open(os.path.join(HERE, "tuning_sentences.txt"), encoding="utf-8")
                 if line.strip()][:max(count, 5)]
    rows = []
    for index, sentence in enumerate(sentences[:count]):
        # Five candidates: the sentence read and the next four of the set.
        candidates = [sentence] + [sentences[(index + k) % len(sentences)] for k in range(1, 5)]
        listing = os.path.join(folder, "list%02d.txt" % index)
        with open(listing, "w", encoding="utf-8") as out:
            out.write("\n".join(candidates) + "\n")
        for voice, rate in VOICES:
            wav = os.path.join(folder, "s%02d-%s.wav" % (index, voice))
            if not os.path.exists(wav):
                raw = wav + ".raw.wav"
                sh(["espeak-ng", "-v", voice, "-s", str(rate), "-w", raw, sentence])
                sh(["sox", "-q", raw, "-r", "16000", "-b", "16", "-c", "1", wav + ".tmp.wav", "gain", "-n", "-3"])
                os.replace(wav + ".tmp.wav", wav)
                os.remove(raw)
            rows.append(("Assess", os.path.relpath(wav, work), sentence, "exact", voice))
            rows.append(("Recog", os.path.relpath(wav, work), os.path.relpath(listing, work), sentence, voice))
    return rows


def write_manifest(path, rows):
    with open(path, "w", encoding="utf-8") as out:
        out.write("operation\taudio\ttext\texpected\tvoice\n")
        for row in rows:
            out.write("\t".join(row) + "\n")


def silent_wav(path):
    """A tenth of a second of silence; the scripted engine never reads it."""
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes(b"\0\0" * 1600)


def scripted_manifest(work, items):
    path = os.path.join(work, "scripted-%d.tsv" % items)
    if not os.path.exists(path):
        silent_wav(os.path.join(work, "silence.wav"))
        write_manifest(path, [("Assess", "silence.wav", "Hello world", "exact", "v%d" % (i % 4)) for i in range(items)])
    return path


# ---------------------------------------------------------------------------
# Running

def load_average():
    return os.getloadavg()[0]


def children_cpu():
    """CPU seconds of every process this one has waited for, and theirs."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def manifest_items(manifest):
    with open(manifest, encoding="utf-8") as f:
        return sum(1 for line in f) - 1


def check_results(out, manifest):
    """Fails unless `out` holds each item of `manifest` once, every one ok."""
    expected = manifest_items(manifest)
    seen, unsuccessful, first = set(), 0, None
    try:
        with open(out, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                try:
                    record = json.loads(text)
                    line, status = record["line"], record["status"]
                except (ValueError, KeyError, TypeError):
                    fail("%s:%d is no results line: %r" % (out, number, text[:200]))
                if line in seen:
                    fail("%s holds manifest line %d twice" % (out, line))
                seen.add(line)
                if status != "ok":
                    unsuccessful += 1
                    if first is None:
                        first = record
    except OSError as error:
        fail("cannot read %s: %s" % (out, error))
    if unsuccessful:
        fail("%d of the %d items of %s did not succeed, so its time means nothing; the first, manifest line %d: "
             "%s %s %s" % (unsuccessful, expected, manifest, first["line"], first["status"], first.get("hresult", ""),
                           first.get("description", "")))
    if len(seen) != expected:
        fail("%s holds %d of the %d items of %s" % (out, len(seen), expected, manifest))


def run_eval(build, env, manifest, out, jobs, extra=(), cpu=None):
    if os.path.exists(out):
        os.remove(out)
    command = [os.path.join(build, "vokt-eval"), "-j", str(jobs), "--out", out] + list(extra) + [manifest]
    start, start_cpu = time.perf_counter(), children_cpu()
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if cpu is not None:
        cpu.append(children_cpu() - start_cpu)
    if done.returncode != 0:
        fail("%s exited with %d:\n%s" % (" ".join(command), done.returncode, done.stderr.decode(errors="replace")))
    check_results(out, manifest)
    return seconds


def run_loop(build, env, work, rows):
    """The shell loop a tester would write: one vokt-tester run per line."""
    items = os.path.join(work, "loop-items.tsv")
    with open(items, "w", encoding="utf-8") as out:
        for operation, audio, text, _, _ in rows:
            text = os.path.join(work, text) if operation == "Recog" else text
            out.write("\t".join((operation, os.path.join(work, audio), text)) + "\n")
    # A run that does not succeed ends the loop: its time would not be a
    # call's.
    script = ('while IFS="$(printf \'\\t\')" read -r operation audio text; do\n'
              '  "$TESTER" "$operation" "$audio" "$text" </dev/null >/dev/null ||\n'
              '    { echo "vokt-tester $operation $audio exited with $?" >&2; exit 1; }\n'
              'done < "$1"\n')
    loop_env = dict(env, TESTER=os.path.join(build, "vokt-tester"))
    start = time.perf_counter()
    done = subprocess.run(["bash", "-c", script, "loop", items], env=loop_env, stdin=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        fail("the loop of vokt-tester runs stopped: %s" % done.stderr.decode(errors="replace").strip())
    return seconds


def best_of(times, function):
    return min(function() for _ in range(times))


# ---------------------------------------------------------------------------
# Memory

def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def count_lines(path, state):
    """Lines in a growing file, reading only what was added since last time."""
    try:
        with open(path, "rb") as f:
            f.seek(state["offset"])
            data = f.read()
    except OSError:
        return state["lines"]
    state["offset"] += len(data)
    state["lines"] += data.count(b"\n")
    return state["lines"]


def watch_memory(build, env, manifest, out, jobs):
    """Runs vokt-eval, sampling the worker's and the parent's resident memory
    against the items done. Returns (seconds, samples, parent peak KiB)."""
    if os.path.exists(out):
        os.remove(out)
    command = [os.path.join(build, "vokt-eval"), "-j", str(jobs), "--out", out, manifest]
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    samples, state, peak = [], {"offset": 0, "lines": 0}, [0]

    def sample():
        while process.poll() is None:
            workers = children(process.pid)
            done = count_lines(out, state)
            rss = [status_kib(w, "VmRSS") for w in workers]
            rss = [r for r in rss if r]
            if rss:
                samples.append((done, max(rss)))
            hwm = status_kib(process.pid, "VmHWM")
            if hwm:
                peak[0] = max(peak[0], hwm)
            time.sleep(0.02)

    thread = threading.Thread(target=sample)
    thread.start()
    _, stderr = process.communicate()
    thread.join()
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        fail("%s exited with %d:\n%s" % (" ".join(command), process.returncode, stderr.decode(errors="replace")))
    check_results(out, manifest)
    return seconds, samples, peak[0]


def sample_after(samples, items):
    """The first sample (items done, worker KiB) taken once at least `items`
    were done, or None. Its own count is what it is after: a run goes on
    between samples."""
    for done, rss in samples:
        if done >= items:
            return done, rss
    return None


def last_sample(samples):
    """The last sample (items done, worker KiB), or None."""
    return samples[-1] if samples else None


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "default"))
    parser.add_argument("--work", default=None, help="folder for the corpora and results (default: BUILD/eval-bench)")
    parser.add_argument("--max-jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--scripted-items", type=int, default=10000)
    parser.add_argument("--parent-items", type=int, default=100000)
    parser.add_argument("--sentences", type=int, default=12, help="sentences of the speech corpus (two voices each)")
    parser.add_argument("--no-reference", action="store_true", help="skip the reference engine's figures")
    parser.add_argument("--quick", action="store_true", help="smaller runs, for a try")
    args = parser.parse_args()
    if args.quick:
        args.scripted_items, args.parent_items, args.sentences = 2000, 10000, 6

    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "eval-bench"))
    os.makedirs(work, exist_ok=True)
    for path in ("vokt-eval", "vokt-tester", "scripted.registry"):
        if not os.path.exists(os.path.join(build, path)):
            fail("%s is not built in %s" % (path, build))
    figures = []  # (figure, target, value, met)

    def figure(name, target, value, met):
        figures.append((name, target, value, met))
        print("%-58s %-12s %-22s %s" % (name, target, value, "" if met is None else ("met" if met else "NOT MET")),
              flush=True)

    print("eval_bench: %d cores, load average %.1f at the start" % (os.cpu_count(), load_average()))

    # The reference engine.
    reference_registry = os.path.join(build, "reference.registry")
    if not args.no_reference:
        if not os.path.exists(reference_registry):
            fail("the reference engine is not built (reference.registry missing); --no-reference skips it")
        for tool in ("espeak-ng", "sox"):
            if not shutil.which(tool):
                fail("%s is missing (scripts/install-deps.sh speech)" % tool)
        env = dict(os.environ, COMRT_REGISTRY=reference_registry)
        rows = speech_corpus(work, args.sentences)
        manifest = os.path.join(work, "speech.tsv")
        write_manifest(manifest, rows)
        out = os.path.join(work, "speech.jsonl")
        loop = best_of(2, lambda: run_loop(build, env, work, rows))
        single = best_of(2, lambda: run_eval(build, env, manifest, out, 1))
        figure("reference, %d items: shell loop of vokt-tester / -j 1" % len(rows), ">= 3x",
               "%.2f s / %.2f s = %.2fx" % (loop, single, loop / single), loop / single >= 3)
        # Where the time goes: a tester process per item costs the call plus
        # starting, creating the engine and loading its model.
        figure("reference: per item, -j 1 / loop (the difference: a process)", "",
               "%.0f ms / %.0f ms (%.0f ms)" % (single / len(rows) * 1000, loop / len(rows) * 1000,
                                               (loop - single) / len(rows) * 1000), None)
        recog_rows = [row for row in rows if row[0] == "Recog"]
        recog_manifest = os.path.join(work, "speech-recog.tsv")
        write_manifest(recog_manifest, recog_rows)
        loop = best_of(2, lambda: run_loop(build, env, work, recog_rows))
        single = best_of(2, lambda: run_eval(build, env, recog_manifest, out, 1))
        figure("reference, %d Recog items only: loop / -j 1" % len(recog_rows), "",
               "%.2f s / %.2f s = %.2fx" % (loop, single, loop / single), None)

        # Scaling: each worker gets the same share of a corpus made of the
        # speech corpus repeated.
        per_worker = 3 * len(rows) // 2 if not args.quick else len(rows)
        jobs_list = [1]
        while jobs_list[-1] * 2 <= args.max_jobs:
            jobs_list.append(jobs_list[-1] * 2)
        if jobs_list[-1] != args.max_jobs:
            jobs_list.append(args.max_jobs)
        base = None
        for jobs in jobs_list:
            items = per_worker * jobs
            scaled = os.path.join(work, "speech-x%d.tsv" % jobs)
            write_manifest(scaled, [rows[i % len(rows)] for i in range(items)])
            load = load_average()
            cpu = []
            seconds = run_eval(build, env, scaled, os.path.join(work, "speech-x%d.jsonl" % jobs), jobs, cpu=cpu)
            throughput = items / seconds
            cpu_per_item = cpu[0] / items
            if base is None:
                base, base_cpu = throughput, cpu_per_item
                figure("reference -j 1: throughput (%d items)" % items, "",
                       "%.1f items/s, %.0f ms CPU an item" % (throughput, cpu_per_item * 1000), None)
                continue
            ratio = throughput / base
            figure("reference -j %d: throughput / -j 1 (load %.0f before)" % (jobs, load), ">= %.1f" % (0.8 * jobs),
                   "%.1f items/s = %.2fx" % (throughput, ratio), ratio >= 0.8 * jobs)
            # CPU time an item does not depend on how busy the machine is: if
            # it stays as at -j 1, the workers do not get in each other's way
            # and the throughput is bounded by the free cores alone.
            figure("reference -j %d: CPU time an item / -j 1's" % jobs, "", "%.2f" % (cpu_per_item / base_cpu), None)

    # The scripted engine.
    env = dict(os.environ, COMRT_REGISTRY=os.path.join(build, "scripted.registry"), SCRIPTED_ENGINE_SCORE="87.5")
    short_items = max(200, args.scripted_items // 50)
    short = scripted_manifest(work, short_items)
    long = scripted_manifest(work, args.scripted_items)
    out = os.path.join(work, "scripted.jsonl")
    t_short = best_of(3, lambda: run_eval(build, env, short, out, 1))
    t_long = best_of(3, lambda: run_eval(build, env, long, out, 1))
    overhead = (t_long - t_short) / (args.scripted_items - short_items) * 1000
    figure("scripted -j 1: time per item (%d vs %d items)" % (args.scripted_items, short_items), "<= 1 ms",
           "%.3f ms (start %.0f ms)" % (overhead, (t_short - short_items * overhead / 1000) * 1000), overhead <= 1)

    _, samples, parent_small = watch_memory(build, env, long, out, 1)
    early, late = sample_after(samples, min(1000, args.scripted_items // 10)), last_sample(samples)
    if early is None or late is None or late[0] <= early[0]:
        figure("scripted -j 1: worker memory", "flat", "not sampled (the run was too quick)", None)
    else:
        # Each figure says the items done when its sample was taken, not the
        # count it was meant for.
        figure("scripted -j 1: worker RSS after %d / %d of %d items" % (early[0], late[0], args.scripted_items),
               "< 1 MiB more", "%d / %d KiB (%+d KiB)" % (early[1], late[1], late[1] - early[1]),
               late[1] - early[1] < 1024)
    if args.parent_items:
        big = scripted_manifest(work, args.parent_items)
        jobs = min(4, args.max_jobs)
        _, _, parent_big = watch_memory(build, env, big, os.path.join(work, "scripted-big.jsonl"), jobs)
        figure("parent peak RSS, %d / %d items" % (args.scripted_items, args.parent_items), "",
               "%d / %d KiB" % (parent_small, parent_big), None)

    print("eval_bench: load average %.1f at the end" % load_average())
    with open(os.path.join(work, "figures.md"), "w", encoding="utf-8") as md:
        md.write("| Figure | Target | Measured |\n|---|---|---|\n")
        for name, target, value, _ in figures:
            md.write("| %s | %s | %s |\n" % (name, target, value))
    print("eval_bench: figures written to %s" % os.path.join(work, "figures.md"))
    return 0 if all(met is not False for _, _, _, met in figures) else 1


if __name__ == "__main__":
    sys.exit(main())
